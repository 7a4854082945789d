#pragma once
// Build orders: the build list of BuildDat.lst (read once a mission), what a building kind costs
// the player's clan (kept until research changes it), and the order that sends a builder off to
// put a building up.
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/lines.hpp"

namespace halvore::world {

struct Play;

// The mission's build list; a missing or unreadable file gives an empty list for the mission.
const std::vector<formats::BuildScheme>& load_build_lists(Play& play);
// The first build-list entry of the kind; null when the list names none.
const formats::BuildScheme* find_build_scheme(Play& play, std::uint32_t type_word);
// Whether the player's clan may build the kind, and its ore cost: the sum over the first level's
// components, each researched and available in the player clan's tree.
std::pair<bool, float> building_cost(Play& play, std::uint32_t type_word);
// The robot `unit` sent to put up a building of the kind at `position`, facing `yaw`; false,
// with nothing changed, for a kind that cannot be built or a unit that is no robot.
bool order_build(Play& play, std::uint64_t unit, std::uint32_t type_word, glm::vec3 position, float yaw);

}  // namespace halvore::world
