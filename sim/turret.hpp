#pragma once
// The turret rig: the values of a turret controller's channels, a yaw and a pitch channel steered
// toward the aim, gun arms that swing out and back, gun mounts that follow the pitch (with a
// ballistic correction for guns whose rounds fall), channels slaved to their neighbours, and the
// camera's look frame and shake.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "formats/control.hpp"
#include "sim/guns.hpp"

namespace halvore::sim {

// An arm swings by this much of its travel per move, and makes at most this many moves a step.
inline constexpr float kArmMove = 0.45f;
inline constexpr int kArmMovesPerStep = 8;

struct Arm {
    std::uint64_t component = 0;
    std::vector<std::uint64_t> channels;
    float progress = 0;
    std::uint32_t state = 0;  // 1 swing out, 2 swing in, 0 still
    float wait = 0;           // seconds
};

struct Mount {
    std::uint64_t channel = 0;
    std::optional<std::uint64_t> gun;  // a gun component index
    std::optional<std::uint64_t> arm;  // an index into the rig's arms
};

struct Shake {
    double since = 0;  // seconds
    glm::vec3 current{0.0f};
    glm::vec3 target{0.0f};
    bool blending = false;
    bool ringing = false;
};

struct Rig {
    std::vector<formats::Channel> channels;
    std::vector<float> values;
    std::optional<std::uint64_t> yaw;
    std::optional<std::uint64_t> pitch;
    std::optional<std::uint64_t> camera;
    std::array<float, 16> camera_values{};
    bool upright = false;  // yaw and pitch run the other way
    bool hq = false;
    std::array<float, 3> aim{};
    std::array<float, 3> look{};
    std::vector<Arm> arms;
    std::vector<Mount> mounts;
    float center_up = 1;
    std::optional<glm::vec3> traced;
    std::optional<std::pair<float, float>> wanted;
    std::optional<float> traced_x;
    Shake shake;
    float strafe = 0;
};

struct LookFrame {
    glm::vec3 forward{0.0f};
    glm::vec3 up{0.0f};
};

Rig new_turret_rig(const formats::Controller& turret);
void step_rig(Rig& rig, float dt, std::span<Gun> guns);
std::optional<float> rig_node_time(const Rig& rig, std::int32_t node);
// rig_node_time of each node below times.size(), in one pass over the channels.
void rig_node_times(const Rig& rig, std::span<std::optional<float>> times);
float aim_alignment(const Rig& rig);
float aim_cone_angle(const Rig& rig);
void shake_kick(Shake& shake, glm::vec3 jolt, double now_s);
glm::vec3 shake_offset(const Shake& shake, double now_s);
LookFrame look_frame(glm::vec3 forward, glm::vec3 up, const std::array<float, 3>& look);
std::optional<float> flat_heading(glm::vec2 vector);

}  // namespace halvore::sim
