/*
 * Keeps a machine's combat target on its walking body. The node poses are composed first, because
 * the box that yields the target's centre is measured from those same poses. Position, aim and
 * agent sphere come straight from the walker's place and rotation at the body's clock, so they
 * hold even when no box is found.
 */
#include "world/robot_fire.hpp"

#include <cmath>
#include <limits>

#include <glm/gtc/quaternion.hpp>

#include "sim/walker.hpp"

namespace halvore::world {

std::optional<SphereBox> target_sphere_box(const sim::Target& target) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The box starts inside out, so the first sphere sets both ends, and an axis no sphere reached
    // stays inverted for the test at the end.
    glm::vec3 lo(inf), hi(-inf);
    for (const sim::Part& part : target.parts) {
        if (!part.mesh) continue;
        const formats::Mesh& mesh = *part.mesh;
        const std::size_t count = std::min(part.nodes.size(), mesh.nodes.size());
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint16_t slot = mesh.nodes[k].part_slots[0];
            if (slot == formats::kNoIndex || slot >= mesh.parts.size()) continue;
            const formats::MeshPart& sphere = mesh.parts[slot];
            // Part scale applies before the pose and to the radius as well: at scale 2, a radius
            // of 3 reaches 6 each way.
            const glm::vec3 c(formats::apply_pose(part.nodes[k], glm::dvec3(sphere.centre * part.scale)));
            const float r = sphere.radius * part.scale;
            for (int a = 0; a < 3; ++a) {
                // fmin and fmax pass over a value that is not a number.
                lo[a] = std::fmin(lo[a], c[a] - r);
                hi[a] = std::fmax(hi[a], c[a] + r);
            }
        }
    }
    if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z)) return std::nullopt;
    return SphereBox{lo, hi};
}

void settle_hero_pose(const Robot& body, sim::Target& target) {
    const glm::vec3 position = sim::walker_position_at(body.walker, body.time_ms).first;
    const glm::quat rotation = sim::walker_rotation_at(body.walker, body.time_ms);
    const formats::Pose world = robot_pose(body);
    for (std::size_t j = 0; j < target.parts.size(); ++j) {
        sim::Part& part = target.parts[j];
        const std::size_t count = part.mesh ? part.mesh->nodes.size() : 0;
        // A part without a mesh ends with no poses.
        part.nodes.resize(count);
        for (std::size_t k = 0; k < count; ++k) part.nodes[k] = formats::compose_poses(world, unit_node_pose(body, j, k));
    }
    // Without a box the centre keeps its previous value.
    if (const auto box = target_sphere_box(target)) target.centre = (box->lo + box->hi) * 0.5f;
    target.position = position;
    target.aim = rotation * body.bound.centre + position;
    target.aim_radius = body.bound.radius;
    target.agent_sphere = {rotation * body.collision.centre + position, body.collision.radius};
}

}  // namespace halvore::world
