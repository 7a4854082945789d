#pragma once
// Phase 15 of the world step: the economy steps, paused or not; then, unless paused, every factory
// advances its build (a factory with a site only on its site's takts), a finished build walks out
// of the factory's exit as a new robot told to leave, and the next build starts: the finished
// design again on a batch run, else the first order of the queue that the clan may build. Then the
// research centres step and the player's finished projects are announced.
//
// Ore a build did not take stays in the factory's stock, and a factory without a build keeps its
// stock: the stock is the economy's, and wiping it would lose ore that nothing else accounts for.
#include <optional>

#include "world/bases/factory.hpp"

namespace halvore::world {

struct Play;

// One gauge step of the running build by `x` seconds, offered `ore` (what the build takes is taken
// from it): time and work advance, the stock fills toward its need, and `request` says what the
// next step wants. The build, taken off the factory, once all three are complete.
std::optional<FactoryBuild> advance_gauge(Factory& factory, float x, float& ore);

void economy_phase(Play& play, double now_ms, float dt_s);

}  // namespace halvore::world
