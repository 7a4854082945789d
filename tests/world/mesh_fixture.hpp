#pragma once
// Meshes built in memory for the world's geometry tests: one triangle per mesh part, shown by
// one node each.
#include <memory>

#include "formats/mesh.hpp"

namespace halvore::world::test_mesh {

// A mesh node that shows mesh part `part` at every damage level 0 (kNoIndex: nothing).
inline formats::MeshNode node_showing(std::uint16_t part) {
    formats::MeshNode n;
    n.part_slots.fill(formats::kNoIndex);
    n.part_slots[0] = part;
    return n;
}

// One node showing one part of one triangle over the first three positions, in one batch of
// material slot 0.
inline std::shared_ptr<formats::Mesh> one_triangle(std::vector<glm::vec3> positions) {
    auto mesh = std::make_shared<formats::Mesh>();
    mesh->positions = std::move(positions);
    mesh->triangles = {{0, 1, 2}};
    mesh->nodes = {node_showing(0)};
    mesh->parts = {{.first_triangle = 0, .triangle_count = 1}};
    mesh->batches = {{.material = 0, .index_count = 3}};
    return mesh;
}

}  // namespace halvore::world::test_mesh
