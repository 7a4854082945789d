#pragma once
// Phase 14 of the world step, also while paused: every building's places. Each step the effect
// switches follow the health of their nodes; about every 64 to 127 ms a building's places find who
// stands on them (the hero on foot, the living robots) and act on them: ore carriers load and
// unload, machines are repaired, rearmed and recharged, robots are set on the landing pad, and the
// owning clan's script hears of a generator found.
#include <cstdint>
#include <limits>

namespace halvore::world {

struct Play;

// The hero among a place's occupants (units are listed by object id).
inline constexpr std::uint64_t kHeroOccupant = std::numeric_limits<std::uint64_t>::max();

void step_places(Play& play);

}  // namespace halvore::world
