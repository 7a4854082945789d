#pragma once
// A walker between its machine steps: its pose at any time interpolated from the step's start by
// the step fraction, and the per-tick contact with the ground that lifts or drops the body, tilts
// the next step, settles the feet and records which of them are planted.
#include <array>
#include <utility>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "sim/ground.hpp"
#include "sim/machine.hpp"

namespace halvore::sim {

// The rate at which a walker without support falls, units per second squared.
inline constexpr float kFallAcceleration = 10.0f;

// Inline, as the poses ask them several times a step and most callers want the position alone.
inline double step_fraction(const Walker& walker, double t) {
    const auto& m = walker.machine;
    if (!(m.step_ms > 0)) return 1.0;
    const double f = (t - m.step_start_ms) / m.step_ms;
    if (!(f > 0)) return 0.0;
    return f > 1 ? 1.0 : f;
}
inline std::pair<glm::vec3, float> walker_position_at(const Walker& walker, double t) {
    const float f = static_cast<float>(step_fraction(walker, t));
    return {walker.from.position + walker.travel * f,
            walker.from.heading + wrap_angle(walker.body.yaw - walker.from.heading) * f};
}
glm::quat walker_rotation_at(const Walker& walker, double t);
// Time in span A, time in span B and the blend between them, for posing the chassis mesh.
std::array<float, 3> channel_values_at(const Walker& walker, double t);
float strafe_offset_at(const Walker& walker, double t);
glm::vec3 walker_centre_world(const Walker& walker);

void settle_walker(Walker& walker, const Ground& ground);
// With `shared`, the feet's chains are looked up in, and added to, the walkers' shared ones.
void step_machine(Walker& walker, double now_ms, float dt_s, const Ground& ground, SharedFootChains* shared = nullptr);

// The rotation that turns unit vector a onto unit vector b along the shorter arc.
glm::quat shortest_arc(glm::vec3 a, glm::vec3 b);

}  // namespace halvore::sim
