#pragma once
// Phase 24: the upkeep after the effect work of the step. Shield flashes follow their shielded
// object; the zoom of the hero's machine and of the player's machines moves towards its setting;
// the outer view is dropped when its mode or its followed unit is gone and blends towards its
// place; round effects sit on their rounds (anchored ones learn the point they left from), spent
// rounds keep theirs until they expire and those of gone rounds are dropped; the lodes' markers
// follow the buildings; the effects' sound
// cues are queued, their arms told and the finished ones removed; the step's deaths reach the
// mission's lists.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "sim/combat.hpp"
#include "world/play/play_fx.hpp"

namespace halvore::world {

struct Play;

// The queued sound cues a world keeps for a reader that never comes (a run without a window):
// the oldest go first.
inline constexpr std::size_t kMaxSoundCues = 4096;

// The unit an effect's owner stands for: buildings, guns, shots and shields carry one.
std::optional<std::uint64_t> owner_unit(const Owner& owner);

void follow_shield_flashes(Play& play);
void step_zoom(Play& play);
void step_outer_view(Play& play);
void place_round_effects(Play& play);
// Stop cues first, then each running effect's cues at the world clock.
void queue_effect_sounds(Play& play);
void tell_effect_arms(Play& play);
// With weather: the storm's strike of this step, if one falls, as the one lightning effect.
void strike_lightning(Play& play);

void effect_upkeep_phase(Play& play, std::span<const sim::Event> events);

}  // namespace halvore::world
