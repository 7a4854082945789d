#pragma once
// Construction of a running mission: where every building stands, the buildings being put up or
// upgraded, the mission's ore lodes, and the caches of the build list, outlines, costs, hallways
// and exits that fill on first use.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/hallway.hpp"
#include "formats/lines.hpp"
#include "formats/mission.hpp"
#include "sim/ground.hpp"
#include "world/bases/buildings.hpp"

namespace halvore::world {

struct PlanOutline {
    std::vector<glm::vec3> inner;
    std::vector<glm::vec3> outer;
};

struct Placement {
    glm::vec3 position{0.0f};
    float yaw = 0;  // radians
    bool operator==(const Placement&) const = default;
};

// Which of the three constant phase lists a sphere runs.
enum class PhaseList : std::uint8_t { NewBuilding = 0, Upgrade = 1, Upgraded = 2 };

// One step of putting a building up. A goal of 777 keeps the machine's current goal.
struct BuildPhase {
    std::optional<std::int32_t> machine_goal;
    double seconds = 0;
    bool clear_site = false;
    std::int8_t stage = 0;  // -1 decides nothing about the building's outline
};
std::span<const BuildPhase> build_phases(PhaseList list);

struct ConstructionSphere {
    std::uint64_t target = 0;
    glm::vec3 centre{0.0f};
    float radius = 0;
    PhaseList phases = PhaseList::NewBuilding;
    std::uint64_t phase = 0;
    double phase_ms = 0;
    std::vector<std::pair<std::int32_t, std::string>> effects;  // (component number, effect name)
};

struct Upgrading {
    std::uint64_t builder = 0;
    std::uint64_t building = 0;
    double since_ms = 0;
    std::optional<std::uint64_t> made;
};

struct Lode {
    glm::vec3 position{0.0f};
    float amount = 0;
    bool operator==(const Lode&) const = default;
};

struct Ways {
    std::unordered_map<std::string, std::shared_ptr<const formats::HallWay>> hall_ways;
    std::unordered_map<std::uint64_t, std::optional<double>> leaving;
};

struct Unplaced {
    std::optional<sim::Cut> cut;
    std::vector<BuildingEffects> effects;
};

struct Construction {
    std::optional<std::vector<formats::BuildScheme>> schemes;
    std::unordered_map<std::string, PlanOutline> plans;
    std::map<std::uint64_t, Placement> placements;
    std::vector<ConstructionSphere> spheres;
    std::vector<Upgrading> upgrades;
    std::vector<Lode> lodes;
    std::unordered_map<std::uint32_t, std::optional<float>> costs;
    Ways ways;
    std::unordered_map<std::string, std::optional<std::vector<glm::vec3>>> exits;
    std::unordered_map<std::uint64_t, Unplaced> unplaced;
    std::unordered_map<std::uint64_t, BuildingMachine> machines;
    std::set<std::uint64_t> hidden;
};

// `object_of_id` maps each object id to its mission object; every building object (mission kind
// 0) gets its placement, and every ore lode of the mission its lode.
Construction new_construction(std::span<const std::size_t> object_of_id, const formats::MissionData& mission);

// The outline state that a sphere's phases decide: the stage of the latest phase, looking back
// from the current one, whose stage byte is not 255; none when every such phase leaves it open.
std::optional<std::uint8_t> sphere_outline_state(const ConstructionSphere& sphere);

}  // namespace halvore::world
