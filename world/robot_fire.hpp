#pragma once
// A machine's combat target kept in step with the machine: every node of the target's parts takes
// the world pose it has on the machine's body at the body's clock, and the target's centre, place,
// aim and shield bubble follow the walking body.
#include <optional>

#include <glm/vec3.hpp>

#include "sim/combat.hpp"
#include "world/robot.hpp"

namespace halvore::world {

struct SphereBox {
    glm::vec3 lo{0.0f};
    glm::vec3 hi{0.0f};
};

// The box around the bound spheres of every node of the target's parts, each centre placed by the
// node's pose. A node outside its mesh's node list, or without a sphere, adds nothing, and values
// that are not numbers are passed over; none when no sphere reaches every axis.
std::optional<SphereBox> target_sphere_box(const sim::Target& target);

// Part j of the target is part j of the body; a part holds one pose per node of its mesh.
void settle_hero_pose(const Robot& body, sim::Target& target);

}  // namespace halvore::world
