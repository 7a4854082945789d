#pragma once
// The guns of the body the player drives locked on the player's current target, with its sound.
#include "world/play/play.hpp"

namespace halvore::world {

// The robot or emplacement of `driving`, when it is found; else the hero's machine.
Robot& driven_body(Play& play);

// The driven body's fired part is cleared and every gun takes the current target (a gun with no
// lock-on gets none); with a progression the "TARGET_SELECTED" sound is queued.
void lock_guns_on_target(Play& play);

// The voice or sound of that name queued on the world's cue queue (kind 1 a voice, 2 a sound),
// only with a progression whose sounds know the name; whether one was queued.
bool queue_named_cue(Play& play, std::string_view name, std::uint8_t kind);

}  // namespace halvore::world
