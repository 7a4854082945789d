#pragma once
// Devices: the moving pieces of a machine or building that a controller component animates
// (wheels, dishes, doors, pods). Each keeps one phase per channel it drives; the phases travel in
// timed segments toward targets that the device's drive computes from the machine's motion.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/control.hpp"

namespace halvore::sim {

// One update runs at most this many segments. A device that is further behind skips to the
// update's time; times that are not numbers end here too.
inline constexpr int kDeviceSegmentsPerUpdate = 1024;

// Drive modes: bits 0-1 the direction, bits 2-3 what happens at the ends.
inline constexpr std::uint32_t kDeviceForward = 1;
inline constexpr std::uint32_t kDeviceBackward = 2;
inline constexpr std::uint32_t kDeviceWraps = 4;
inline constexpr std::uint32_t kDeviceReverses = 8;

struct Item {
    std::uint64_t component = 0;
    std::uint32_t flags = 0;  // phase source, two drive inputs, threshold bit
    std::array<float, 2> gains{};
    std::vector<std::uint64_t> entries;
    std::vector<formats::Channel> channels;
    std::uint32_t state = 0;
    float progress = 0;
    double start_ms = 0;
    double end_ms = 0;
    bool started = false;
    std::vector<float> now;
    std::vector<float> from;
    std::vector<float> to;
};

struct DeviceInputs {
    glm::vec3 spin{0.0f};
    glm::vec3 auxiliary{0.0f};
    glm::vec3 velocity{0.0f};
    glm::vec3 reference{0.0f};
};

Item new_device_state(std::uint64_t component_index, const formats::Component& component,
                      const std::vector<formats::Channel>& channels);
double update_device(Item& item, double now_ms, const DeviceInputs& inputs, bool active);
float device_drive(const Item& item, const DeviceInputs& inputs);
double device_interpolate(Item& item, double now_ms);

}  // namespace halvore::sim
