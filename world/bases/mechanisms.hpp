#pragma once
// A building's mechanisms at work: doors that open while something is near them or when a shot
// strikes them and close 5 s after they opened once nobody is near; a pod that takes the first
// occupant standing in it, closes on it and hands the building to the occupant's side when it has
// opened with the occupant still inside; devices that run by themselves or are fitted to other
// parts. Each mechanism is a device whose channel phases move over time.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/combat.hpp"
#include "world/bases/buildings.hpp"

namespace halvore::world {

// How long an open door waits, and a closed pod rests, before the next move.
inline constexpr double kDoorHoldMs = 5000.0;

// Someone who may be near a door or stand in a pod.
struct OccupantProbe {
    PodOccupant who;
    glm::vec3 centre{0.0f};
    float radius = 0;
};

struct Capture {
    PodOccupant who;
    std::uint64_t building = 0;  // the building's object id
};

struct DoorStep {
    bool doors_changed = false;    // a door or pod channel moved
    bool running_changed = false;  // a running device's channel moved
    std::optional<Capture> capture;
};

// `root` is the building's mechanism part among its target's parts.
DoorStep step_building_doors(Building& building, double now_ms, const sim::Part& root,
                             std::span<const OccupantProbe> probes);
// The fitted devices, each alive unless the life of its part says its node is destroyed; whether
// a channel moved.
bool step_building_devices(Building& building, double now_ms, std::span<const sim::Part> target_parts);

struct StruckNode {
    std::uint64_t target = 0;
    std::uint64_t part = 0;
    std::uint64_t node = 0;
};
// The doors struck by a round (and, with a blast, those of the buildings it reaches) set opening:
// the ids of the buildings whose door started.
std::vector<std::uint64_t> open_struck_doors(std::span<Building> buildings, std::span<const sim::Target> targets,
                                             const StruckNode& struck, glm::vec3 point, bool blast,
                                             float blast_radius);

bool door_node_open(const Building& building, std::uint32_t node);
// The raw phase of the channel that drives the node of that part.
std::optional<float> building_channel_value(const Building& building, std::uint64_t part, std::int32_t node);
// The output of the channel that drives that node of the mechanism part.
std::optional<float> building_channel_output(const Building& building, std::int32_t node);

bool update_pod_zone(Building& building, const sim::Part& root);
// The heights between which an occupant stands on the floor of the pod's part: (lower, higher).
std::optional<std::pair<float, float>> part_floor_range(const Building& building, const sim::Part& root);
bool in_pod_area(const Building& building, const sim::Part& root, glm::vec3 point);

}  // namespace halvore::world
