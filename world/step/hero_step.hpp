#pragma once
// Phase 9, also while paused: the hero's machine carries the world clock, which every later phase
// reads. A hero who is down, or aboard a machine, only moves the clock on (aboard, his walker's
// step timing with it, so his pose stays). On foot his controls (no look while driving by
// telepresence), clock, guns, devices and engine are stepped; his body is pushed out of the
// standing solids it walked into and his walker takes its step; his chassis effects follow their
// nodes and his footfalls restart the chassis effects that the ground under him asks for. His
// combat target follows him and is alive exactly while he is not down.
#include <cstdint>
#include <utility>
#include <vector>

#include "world/step/step.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

struct Play;

// The gun aims he asked for go to `shots`, for the third firing pass.
void hero_phase(Play& play, const StepState& state, std::vector<GunShot>* shots = nullptr);

// (effect number, level) of each restart that the hero's footfalls since the last step ask for,
// in footfall order: the restart references of each footfall's contact group that are active on
// the surface under him. The footfalls are taken from his walker; a level below 0 is the
// template's own.
std::vector<std::pair<std::int32_t, std::int32_t>> hero_footstep_starts(Play& play);

}  // namespace halvore::world
