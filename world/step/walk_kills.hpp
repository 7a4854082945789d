#pragma once
// Phase 16 of the world step: each machine's ground-damage rate follows the surface its walker
// stands on, and units ordered to self-destruct die once their order is more than 600 ms old
// (a robot being upgraded inside a building is spared). The phase's events are the kills'.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sim/combat.hpp"
#include "sim/machine.hpp"

namespace halvore::world {

struct Play;
class LayerMaterials;

inline constexpr double kSelfDestructDelayMs = 600.0;

// The damage rate of the surface the walker still touches: a ground face's material rate, or a
// standing solid face's own; none when it stands on nothing, is out of reach of its face, or the
// face's material is unknown.
std::optional<float> follow_walk_segment(const Play& play, const sim::Walker& walker);
std::optional<float> follow_walk_segment(const Play& play, const sim::Walker& walker, LayerMaterials& materials);

// The entries older than the delay at now, and the others, each in list order.
using SelfDestructs = std::vector<std::pair<std::uint64_t, double>>;
std::pair<SelfDestructs, SelfDestructs> split_by_deadline(const SelfDestructs& list, double now_ms);

std::vector<sim::Event> walk_surfaces_and_kills(Play& play);

}  // namespace halvore::world
