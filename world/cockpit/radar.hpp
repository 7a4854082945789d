#pragma once
// The radar at the HUD's bottom centre: the scope with the player's body at its middle, the
// altitude and speed gauges, the view cone and heading ticks, the pulse ring that sweeps out once
// a radar period (with its "RADAR" sound), one blip per listed target, the range and eight status
// lamps. Drawn every frame of the plain HUD; it keeps only the ring's start (`radar_ping_ms`).
#include <string_view>
#include <vector>

#include "world/cockpit/cockpit.hpp"

namespace halvore::world {

std::vector<std::string_view> radar_panel(Cockpit& cockpit, UiPainter& painter, const Play& play, float water_level);

// The altimeter's bar offset (0 full, 105 empty) of an altitude in whole units; the arithmetic is
// wide so that no altitude overflows it.
int altitude_bar_offset(std::int32_t alt);

}  // namespace halvore::world
