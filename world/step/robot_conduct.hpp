#pragma once
// What a robot does on its own in the robot pass: it takes a leave order when it stands idle on
// a building, restarts a departure that makes no progress, keeps its walking and task decisions
// on a jittered timer over the world's walk seed, steps its task with its view of the world,
// walks toward the goal the task asks for, plans its footsteps, follows its wizard and, when its
// help level lets it, picks its own target.
#include <cstddef>
#include <cstdint>

#include "sim/tasks.hpp"
#include "world/step/machine_lists.hpp"

namespace halvore::world {

struct Play;
struct StepState;

// The next due time of a walking timer from the world's seed: now + 448 + u × 448.
double next_walk_due(std::uint32_t& walk_seed, double now_ms);

// Robot `index` of the world's robots; `driver_mode` as the pass worked it out.
void robot_conduct(Play& play, std::size_t index, std::uint8_t driver_mode, const StepState& state,
                   MachineStepLists& lists);

// What robot `index` may know of the world for a task step: its condition, what it sees, the
// capture sites and service docks its task may want, and the hooks over the ground and buildings.
sim::TaskView task_view(Play& play, std::size_t index, MachineStepLists& lists);


}  // namespace halvore::world
