#pragma once
// A node sampled again and again, as a turret's rig nodes are, mostly blends the same two keys: the
// angle of their arc and its sine depend on the keys alone, and are kept here for the next sample.
#include <cstddef>
#include <cstdint>

#include "formats/mesh.hpp"
#include "formats/pose.hpp"

namespace halvore::formats {

// One mesh's: an arc kept for one mesh is of no use to another.
struct KeyArc {
    static constexpr std::uint32_t kNone = UINT32_MAX;
    std::uint32_t key = kNone;  // the first of the two keys
    Arc arc;
};

// sample_node_pose, the same bits, with the arc of the keys it blends kept in `arc`.
Pose sample_node_pose(const Mesh& mesh, std::size_t node, double time, KeyArc& arc);

}  // namespace halvore::formats
