#pragma once
// Phases 1 and 2 of the world step: the controls of the body the player steers, and the player's
// targeting with its detection voices.
#include <cstdint>
#include <optional>

#include "world/play/control.hpp"
#include "world/step/step.hpp"

namespace halvore::world {

struct Play;
struct Robot;
struct Mode;

// The controlled robot, its machine and who drives it are the control module's
// (controlled_robot_id, controlled_machine, effective_driver).
// The topmost mode that is not the game menu; OnFoot when there is none.
Mode current_mode(const Play& play);

// Phase 1: after a final win every held key of the pilot is let go (the auto-driver's inputs and
// switches stay its own) and the step's look is dropped; the pilot's mouse sensitivity is set.
void pilot_controls_phase(Play& play, StepState& state);
// Phase 2: the controlled body's radar contacts, the target choice and gun lock, the enemy and
// neutral-robot detection voices, and the aim point of the current target in the driven body.
// The target candidates it made are left in `kept`.
void targeting_phase(Play& play, std::optional<std::vector<TargetEntry>>* kept = nullptr);

// Game string of the neutral-robot detection message.
inline constexpr std::uint32_t kStringUnitDetected = 3040;

}  // namespace halvore::world
