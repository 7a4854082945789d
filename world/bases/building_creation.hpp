#pragma once
// Buildings coming into being: the construction step (builders at their sites put their
// buildings up, builders at a building upgrade it, construction phases advance and the building
// machines run), the making of a building's world records, its phases and its placing in the
// ground when it is finished.
//
// An upgrade makes the next level before the old building goes: should the new one fail, the old
// building stays as it was and only the upgrade is dropped.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/combat.hpp"
#include "world/bases/construction.hpp"

namespace halvore::world {

struct Play;

// The upgrade's wait before the next level replaces the old building.
inline constexpr double kUpgradeMs = 50000;
// Printed when a builder's building cannot be made.
inline constexpr std::string_view kCreateBuildingFailed = "CreateBuilding() failed...\n";

namespace origin {
struct Construct {
    PhaseList phases = PhaseList::NewBuilding;
};
struct Existing {
    std::int32_t logical_id = 0;
};
}  // namespace origin
using BuildingOrigin = std::variant<origin::Construct, origin::Existing>;

// One construction step; the building machines' events.
std::vector<sim::Event> create_building(Play& play, double now_ms);
bool create_planned_building(Play& play, std::int64_t clan, std::uint32_t type_word, glm::vec3 position, float yaw,
                             double now_ms);
// (made, object id). For an existing building the position is settled on the ground and written back.
std::pair<bool, std::uint64_t> instantiate_building(Play& play, std::int64_t clan, std::uint32_t type_word,
                                                    std::string_view path, glm::vec3& position, float yaw,
                                                    double now_ms, const BuildingOrigin& origin, bool check_clear);
void start_construction(Play& play, std::uint64_t id, PhaseList phases, double now_ms);
void apply_phase(Play& play, std::size_t index, bool first);
void place_unplaced_building(Play& play, std::uint64_t id, double now_ms);
void remove_by_target_id(std::vector<ConstructionSphere>& spheres, std::uint64_t id);
// The next free logical id of a constructed building: top bit set, past every unit's and every id
// the scripts drew; none when every one is taken.
std::optional<std::int32_t> constructed_logical_id(const Play& play);

// The definition path of the building's next level; none at its last level or for no listed kind.
std::optional<std::string> build_entry_for_row(Play& play, std::uint64_t id);
bool construction_shows_unit(const Play& play, std::uint64_t id);

}  // namespace halvore::world
