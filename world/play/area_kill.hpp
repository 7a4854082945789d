#pragma once
// The console's area kill: which placed scenery a sphere over the ground reaches, and the events
// of destroying it, in id order so that two runs give the same pending events.
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/combat.hpp"

namespace halvore::world {

struct Play;

// Enough to destroy any target at once, yet finite: the largest float over 4.
inline constexpr float kKillAmount = std::numeric_limits<float>::max() / 4.0f;

// The ids, ascending, of the live placed scenery (kinds 2 and 3) whose target sphere reaches the
// sphere at `point` with `radius`; a sphere that merely touches counts.
std::vector<std::uint64_t> collect_objects_in_sphere(const Play& play, glm::vec3 point, float radius);
// Destroys each object in turn; the events of each, in the order of `ids`.
std::vector<sim::Event> collect_kill_events(Play& play, std::span<const std::uint64_t> ids);

}  // namespace halvore::world
