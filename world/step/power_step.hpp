#pragma once
// Phase 18, its power half: the power of the hero's machine and of every robot steps about every
// 250 ms (218.75 to 281.25, drawn from the economy's jitter), each at its own clock. While paused,
// or for a machine that is down, aboard or dead, only the timestamps move on; a burning machine
// does not repair; the driving pilot's switches stand for the driven robot's and learn whether it
// is camouflaged. A tick that runs leaves the machine its powered share.
#include <cstdint>

#include "world/bases/buildings.hpp"

namespace halvore::world {

struct Play;
struct Robot;

// What drives the engines against what moves the machine: the largest drive component over the
// largest motion component, 0 at rest.
float engine_load(const Robot& machine);

void power_step(Play& play);

}  // namespace halvore::world
