#pragma once
// Phases 4 to 7 of the world step: the robots, then the emplacements, each stepped once in list
// order, and after each pass the guns that asked to fire fire, machine by machine.
//
// A robot acts on its own (unless paused, driven without help, or of a neutral clan), then goes
// through its camouflage request, gun and radar damage, controls or aims and clock, the push out
// of the standing solids, its machine step, devices and engines, its target's node poses and its
// own standing solid. An emplacement (also while paused) advances its clock, answers its pilot
// or chooses its own target, marks its damage, steps its devices, aims its guns and poses the
// nodes that hang on its turret.
#include <cstddef>
#include <cstdint>

#include "world/step/machine_lists.hpp"

namespace halvore::world {

struct Play;
struct StepState;

// The help level of a robot: 3 when not driven; when driven its auto_driver (0 or 1), or
// 3 XOR sensors_taken from 2 up; 0 when the driven id names no machine.
std::uint8_t robot_driver_mode(const Play& play, std::uint64_t id);

void robot_pass(Play& play, const StepState& state, MachineStepLists& lists);
void robot_firing(Play& play, MachineStepLists& lists);
void emplacement_pass(Play& play, const StepState& state, MachineStepLists& lists);
void emplacement_firing(Play& play, MachineStepLists& lists);

// The shots of a machine's firing requests, in order; requests that give none are dropped.
std::vector<ShotRequest> shots_from_requests(const Robot& machine, std::uint64_t id, const Play& play,
                                             const std::vector<GunShot>& requests);

}  // namespace halvore::world
