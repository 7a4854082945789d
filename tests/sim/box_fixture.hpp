#pragma once
// An in-memory box mesh for the solid and hit tests: node 0 is the root, node 1 (flags 0x5, a
// closed collision node) shows part 0, the twelve outward-facing triangles of [-1, 1]^3.
#include <memory>

#include <glm/geometric.hpp>

#include "formats/mesh.hpp"
#include "sim/solid.hpp"

namespace halvore::test {

inline std::shared_ptr<formats::Mesh> box_mesh() {
    auto mesh = std::make_shared<formats::Mesh>();
    for (int i = 0; i < 8; ++i)
        mesh->positions.emplace_back((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            std::array<std::uint16_t, 4> quad{};
            int k = 0;
            for (std::uint16_t v = 0; v < 8; ++v)
                if (((v >> axis) & 1) == side) quad[k++] = v;
            // quad holds the face's corners in index order: (0, 1, 3) and (0, 3, 2) cover it.
            for (const auto& tri : {std::array<std::uint16_t, 3>{quad[0], quad[1], quad[3]},
                                    std::array<std::uint16_t, 3>{quad[0], quad[3], quad[2]}}) {
                auto t = tri;
                const glm::vec3 a = mesh->positions[t[0]], b = mesh->positions[t[1]], c = mesh->positions[t[2]];
                glm::vec3 outward(0.0f);
                outward[axis] = side ? 1.0f : -1.0f;
                if (glm::dot(glm::cross(b - a, c - a), outward) < 0) std::swap(t[1], t[2]);
                mesh->triangles.push_back(t);
            }
        }
    }
    formats::MeshNode root, body;
    root.part_slots.fill(formats::kNoIndex);
    body.part_slots.fill(formats::kNoIndex);
    body.flags = 0x5;
    body.parent = 0;
    body.part_slots[0] = 0;
    mesh->nodes = {root, body};
    formats::MeshPart part;
    part.first_triangle = 0;
    part.triangle_count = 12;
    part.box_min = glm::vec3(-1.0f);
    part.box_max = glm::vec3(1.0f);
    part.radius = 1.7320508f;
    mesh->parts = {part};
    return mesh;
}

inline formats::Pose translation(glm::dvec3 t) { return formats::Pose{t, formats::Quat{}}; }

// One target part showing the box with node 1 at `at`.
inline sim::Part box_part(glm::dvec3 at, float scale = 1.0f) {
    sim::Part part;
    part.mesh = box_mesh();
    part.nodes = {formats::Pose{}, translation(at)};
    part.scale = scale;
    return part;
}

// A standing solid of the box's node 1, posed once from `part`.
inline sim::Solid box_solid_of(const sim::Part& part) {
    sim::Solid solid;
    solid.ground = solid.present = true;
    solid.faces.resize(12);
    sim::SolidNode node;
    node.part = 0;
    node.node = 1;
    node.faces = {0, 12};
    node.radius = 1.7320508f * part.scale;
    solid.nodes.push_back(node);
    sim::update_standing_solids(solid, {part});
    solid.centre = solid.nodes[0].centre;
    solid.radius = node.radius;
    return solid;
}

}  // namespace halvore::test
