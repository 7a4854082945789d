#pragma once
// The HUD's weapons: the panel in the top-right corner (one row per gun of the player's body:
// number, status lamp, rounds, charge gauge and name, with the rounds-out and charge-out voices),
// the lock brackets that close in on the current target as locking guns take aim (with their lock
// sounds), and the fixed gun sight with the dot where the turret camera points.
#include <array>
#include <string_view>
#include <vector>

#include "world/cockpit/cockpit.hpp"

namespace halvore::world {

// The painter's anchor is the caller's, (1, 0). Returns the voices of this frame.
std::vector<std::string_view> weapons_panel(Cockpit& cockpit, UiPainter& painter, const Play& play);
// Returns the lock sounds of this frame (one at most).
std::vector<std::string_view> target_lock_brackets(Cockpit& cockpit, UiPainter& painter, const Play& play,
                                                   const std::array<float, 16>& view_proj);
// Leaves the painter's anchor at the centre.
void gun_sight(const Cockpit& cockpit, UiPainter& painter, const Play& play);

}  // namespace halvore::world
