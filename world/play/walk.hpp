#pragma once
// A robot's walking goal turned into its trail: a route over the world's navigation when it is
// built (else one straight waypoint), the per-tick check that re-plans a robot that makes no
// progress, and the walk-out of a robot that no route leaves from, whose goal waits meanwhile.
//
// Not here yet: routes through building interiors (an `Inside` goal walks straight to its point)
// and the approach onto a building's floor when a robot is stuck on one.
#include <cstddef>
#include <cstdint>

#include "sim/tasks.hpp"

namespace halvore::world {

struct Play;

// The world's walk generator over `walk_seed`, in [0, 1).
float world_random(Play& play);

// Plans the route for `goal`; Keep and Clear do nothing.
void walk_toward_goal(Play& play, std::size_t robot, const sim::Walk& goal);
// Every tick of a robot that acts on its own: progress, the stuck re-plan, the end of a walk-out.
void walk_unit(Play& play, std::size_t robot);
// Reason 1: not on an open areal; 2: on no navigation triangle. True when a walk-out started.
bool walk_out(Play& play, std::size_t robot, std::uint8_t reason);

}  // namespace halvore::world
