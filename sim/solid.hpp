#pragma once
// Standing solids: the collision shapes of buildings, objects and machines, as triangles in world
// space grouped by the mesh node they came from. The ground's contact queries stand on them, the
// world re-poses them when their parts move, and moving bodies are swept against them.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/pose.hpp"
#include "sim/combat.hpp"

namespace halvore::sim {

inline constexpr std::uint32_t kNoFaceLink = 0xFFFFFFFF;
// Normals with a z at or below this are steeper than 80 degrees: no footing.
inline constexpr float kSteepNormalZ = 0.173648f;

// SolidFace::batch_flags bits.
inline constexpr std::uint32_t kBatchTwoSided = 0x0002;  // culling and, with kTriangleSweepPair, the sweep
inline constexpr std::uint32_t kBatchNoSweep = 0x0008;   // left out of the sweep and the ground contacts
inline constexpr std::uint32_t kBatchNoContact = 0x0200;  // left out of the ground contacts
// SolidFace::triangle_flags bits.
inline constexpr std::uint16_t kTriangleNoSweep = 0x0004;
inline constexpr std::uint16_t kTriangleLooseSweep = 0x0002;  // left out of the sweep unless it is strict
inline constexpr std::uint16_t kTriangleNoContact = 0x0008;
inline constexpr std::uint16_t kTriangleSweepPair = 0x0020;  // with kBatchTwoSided: left out of the sweep
// The faces the ground's contact queries stand on leave out these bits.
inline constexpr std::uint32_t kContactBatchMask = kBatchNoSweep | kBatchNoContact;
inline constexpr std::uint16_t kContactTriangleMask = kTriangleNoContact;

struct SolidFace {
    glm::vec3 a{0.0f}, b{0.0f}, c{0.0f};
    glm::vec3 normal{0.0f};
    std::uint16_t triangle_flags = 0;
    std::uint32_t batch_flags = 0;
    std::optional<std::uint8_t> surface;
    float damage_rate = 0;
    std::optional<std::pair<std::uint8_t, std::uint16_t>> skin;  // the part index and the batch's material slot
    std::array<std::uint32_t, 3> links{kNoFaceLink, kNoFaceLink, kNoFaceLink};  // across a-b, b-c, c-a
};

struct SolidNode {
    glm::vec3 centre{0.0f};
    float radius = 0;
    std::pair<std::size_t, std::size_t> faces{0, 0};  // first and end index in the solid's faces
    std::size_t part = 0;
    std::size_t node = 0;
    bool open = false;
    // The mesh part the node's faces were made from, as its source has it (SolidSource::piece):
    // a machine's re-pose tells by it, without the source, whether the node still shows that part.
    // Set by the build that makes the sources; not saved, as a loaded solid has none. It fills the
    // padding after `open`, so the node keeps its size.
    std::uint16_t piece = 0;
    std::optional<formats::Pose> pose;  // none until the first update
    // A box that holds every point where the sweep's crossing test can meet one of the node's faces
    // (bound_node_reach); unbounded until it is worked out, empty when no face can be met. A re-pose
    // only marks it stale (mark_reach_stale: a NaN, which no worked-out box holds). Working it out
    // costs some ten times a sweep's plain tests of the node's faces, so the sweeps test the faces
    // of a stale node and only the kReachAsks-th to meet it since the pose works it out (node_reach
    // at once); until then reach_max.x counts them. A solid that moves each step and meets few
    // sweeps costs no more than its faces' tests; hence mutable, as the sweep sees a const solid.
    mutable glm::vec3 reach_min{-std::numeric_limits<float>::infinity()};
    mutable glm::vec3 reach_max{std::numeric_limits<float>::infinity()};
    // A machine's re-pose leaves the faces' corners, and their normals when it turned the node, at
    // an earlier pose, to be placed at `pose` when something first reads them (place_corners; the
    // reach from the pose turns the normals alone): most nodes meet no sweep, ray or contact query
    // before they move again. Stale normals come only with stale corners.
    mutable bool corners_stale = false;
    mutable bool normals_stale = false;
    // Whether every normal as it stands passes bound_node_reach's tests on normals, worked out as
    // they are turned; while they are stale, whether those the pose gives will; none when it is not known.
    mutable std::optional<bool> normals_bounded;
    // How far from the pose's origin the stale reach can reach (ray_passes_pose), worked out at the
    // first sweep to ask after a pose; not a number till then, negative when the pose leaves it unknown.
    mutable double pass_radius = std::numeric_limits<double>::quiet_NaN();
};

// A mesh part's faces in its own frame at the part's scale, worked out from the mesh's corners and
// normals, for a reach that needs only the pose (bound_posed_reach).
struct LocalFaces {
    glm::vec3 lo{0.0f}, hi{0.0f};  // the corners' box
    float off = 0;                 // the most an edge runs along its face's unit normal
    float longest = 0;             // the longest edge
    float shortest = 0;            // the shortest of the faces' longest edges
    float flat = 0;                // the least of the faces' seen areas (times two) over their longest edge squared
    // For passing a node by without its reach: the corners' farthest reach from the frame's origin
    // (|m|, m the box's farthest reach on each axis); the greatest `far` (a pose origin's greatest
    // coordinate plus 1.003 |m|) for which bound_posed_reach's tests hold at any stray up to a
    // thousandth, -1 for none; and a bound on that function's slack, base + per_far (1 + far).
    double spread = 0, far_limit = -1, slack_base = 0, slack_per_far = 0;
};

// A mesh part's normals with each one (by its bits) listed once, in double, side by side: the
// last is repeated to fill the lanes, four at a time. Faces that share a normal share its turning.
struct DistinctNormals {
    std::vector<double> x, y, z;
    std::vector<std::uint32_t> of_face;  // which of them each face has
};

// A run of a mesh's vertices, from `first` on, at a part's scale (each local * scale, in float) in
// double by axis: the last is repeated to fill the lanes, four at a time. The corners' posing
// starts from these.
struct ScaledRun {
    std::uint32_t first = 0, count = 0;
    std::vector<double> x, y, z;
};

// What one node's faces were made from: the part's mesh, the mesh part and the part's scale.
struct SolidSource {
    std::shared_ptr<const formats::Mesh> mesh;
    std::size_t piece = 0;
    float scale = 0;
    // None when the faces' corners and normals are not all from the mesh, or too uneven to bound.
    std::optional<LocalFaces> local;
    // None when a face has no normal of the mesh's, or too few faces share one to pay.
    std::shared_ptr<const DistinctNormals> normals;
    // The least and greatest vertex that the faces name (named_vertices), for their posing; none
    // when it is to be found there.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> vertices;
    // Those vertices at the scale, when the faces are placed as a run of them (scaled_run).
    std::shared_ptr<const ScaledRun> run;
};

struct Solid {
    glm::vec3 centre{0.0f};
    float radius = 0;
    bool ground = false;
    bool present = false;
    float mass = 0;
    std::vector<SolidFace> faces;
    std::vector<SolidNode> nodes;
    // One per node when a machine's own rebuild made the faces, so that the next one re-poses only
    // the nodes that moved; none when they came from anywhere else.
    std::optional<std::vector<SolidSource>> sources;
};

// Whether a solid's node ranges all lie within its faces: the operations below skip the nodes
// whose ranges do not.
inline bool node_faces_valid(const Solid& solid, const SolidNode& node) {
    return node.faces.first <= node.faces.second && node.faces.second <= solid.faces.size();
}

// Works out the node's reach from its faces as they stand now: left unbounded when a face is too
// thin or its normal too far from its own to bound.
void bound_node_reach(const Solid& solid, const SolidNode& node);
// Leaves the node's reach to be worked out from its faces when the sweeps have met it often enough.
inline void mark_reach_stale(SolidNode& node) {
    node.reach_min.x = std::numeric_limits<float>::quiet_NaN();
    node.reach_max.x = 0;
    node.pass_radius = std::numeric_limits<double>::quiet_NaN();
}
inline constexpr unsigned kReachAsks = 8;
// The node's reach, worked out first (from its faces) when it is stale.
const SolidNode& node_reach(const Solid& solid, const SolidNode& node);

// What the mesh part's faces (triangles [first, first + count) of the mesh) are in its frame at
// the scale; none when a triangle has no normal of the mesh's own, a corner is missing or the
// faces are too thin to bound.
std::optional<LocalFaces> local_faces(const formats::Mesh& mesh, std::size_t first, std::size_t count, float scale);
// The distinct normals of mesh triangles [first, first + count), as SolidSource keeps them.
std::shared_ptr<const DistinctNormals> distinct_normals(const formats::Mesh& mesh, std::size_t first, std::size_t count);
// The least and greatest vertex that mesh triangles [first, first + count) name; (0xFFFF, 0) for none.
std::pair<std::uint32_t, std::uint32_t> named_vertices(const formats::Mesh& mesh, std::size_t first, std::size_t count);
// Vertices `lowest` to `highest` of the mesh at the scale, when `count` faces that name them are
// placed as a run (pose_faces does so when they leave few out); none otherwise, or when a vertex is
// beyond the mesh's.
std::shared_ptr<const ScaledRun> scaled_run(const formats::Mesh& mesh, std::uint32_t lowest, std::uint32_t highest,
                                            std::size_t count, float scale);
// Works out the node's reach from its pose, its faces' normals and its source's local faces,
// without their corners: a box that holds the one bound_node_reach would give. False, with the
// reach untouched, when the pose or the normals leave it unknown. The solid's next stale nodes may
// get theirs with it, each as it would alone.
bool bound_posed_reach(const Solid& solid, const SolidNode& node);

// The faces of node triangles [first, first + faces.size()) of the mesh at the pose: their corners
// and, unless `turned` says that they already stand for this pose's rotation, their normals; only
// the normals with `normals_only`, which asks that every triangle have a normal of the mesh's.
// True when every normal it wrote passes bound_node_reach's tests on normals.
bool pose_faces(std::span<SolidFace> faces, const formats::Mesh& mesh, std::size_t first, const formats::Pose& pose,
                float scale, bool turned, bool normals_only = false);
// A point of a mesh part's frame at the part's scale placed by the pose, as the faces' corners are.
inline glm::vec3 posed_point(const formats::Pose& pose, glm::vec3 local, float scale) {
    return glm::vec3(formats::apply_pose(pose, glm::dvec3(local * scale)));
}
// Places the node's corners, and turns its normals, at its pose when they are stale. Every reader
// of the faces' corners or normals goes through this (or place_all_corners) first; the flags and
// surfaces are always current.
void place_corners(const Solid& solid, const SolidNode& node);
void place_all_corners(const Solid& solid);

// Edges count as inside, with no tolerance.
bool inside_triangle(glm::vec3 p, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 n);

struct FaceUnder {
    std::size_t face = 0;
    float height = 0;
};
// The face nearest to the point's height on the asked side; a point up to 0.5 beyond a face's
// first failing edge stands on that edge.
std::optional<FaceUnder> solid_face_under(const Solid& solid, glm::vec3 point, bool above, std::uint32_t batch_mask,
                                          std::uint16_t triangle_mask);

// The mesh part that shows node `node` of the target part at its damage level, or none (the node
// is gone, its level is above 2, or the slot is empty or beyond the mesh's parts). Inline: a
// machine's re-pose asks it of every node each step.
inline std::optional<std::size_t> current_node_part(const formats::Mesh& mesh, const Life* life, std::size_t node) {
    if (node >= mesh.nodes.size()) return std::nullopt;
    unsigned level = 0;
    if (life && node < life->nodes.size()) {
        const NodeLife& n = life->nodes[node];
        if (n.status & kNodeHidden) return std::nullopt;
        const unsigned last = n.stages == 0 ? 0u : n.stages - 1u;
        level = std::min<unsigned>(n.stage, last);
        if (level > 2) return std::nullopt;
    }
    const std::uint16_t slot = mesh.nodes[node].part_slots[level * 5];
    if (slot == formats::kNoIndex || slot >= mesh.parts.size()) return std::nullopt;
    return slot;
}
inline std::optional<std::size_t> current_node_part(const Part& part, std::size_t node) {
    if (!part.mesh) return std::nullopt;
    return current_node_part(*part.mesh, part.life ? &*part.life : nullptr, node);
}

// Re-poses every node whose pose changed since the last update; a node that stands still costs one
// pose comparison.
void update_standing_solids(Solid& solid, const std::vector<Part>& parts);

// The correction to add to `end` so that a sphere moved from `start` does not pass through or sink
// into the solid; never longer than four radii beyond the base displacement.
glm::vec3 sweep_solids(glm::vec3 start, glm::vec3 end, float radius, const Solid& solid, bool strict_faces);

// Whether a face takes part in the sphere sweep: not marked 0x4 (nor 0x2 unless `strict_faces`),
// not in a batch left out of the sweep, and not a two-sided batch's paired face.
bool passes_sweep_filter(const SolidFace& face, bool strict_faces);

// Whether the point lies inside a closed node mesh of one of the parts (node 0 never counts).
bool point_inside_parts(const std::vector<Part>& parts, glm::vec3 point);

// The first of the solid's faces that the segment from `start` to `end` meets nearer than
// `nearest`, a fraction of the way: a face whose normal is not square to the segment, crossed
// at a fraction from 0 to 1 inside its triangle. Its index, with `nearest` lowered to that
// fraction; none when no face is met nearer. Nodes whose reach the segment misses are passed by
// with their corners unplaced.
std::optional<std::size_t> segment_hit_solid(const Solid& solid, glm::vec3 start, glm::vec3 end, float& nearest);

}  // namespace halvore::sim
