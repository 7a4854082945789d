#include "formats/pose.hpp"

#include <cmath>
#include <cstring>
#include <numbers>

#include <gtest/gtest.h>

#include "formats/key_arc.hpp"
#include "formats/mesh.hpp"
#include "tests/support/mesh_writer.hpp"

namespace halvore::formats {
namespace {

constexpr double kEps = 1e-12;
const double kHalf = std::sqrt(0.5);

void expect_near(const glm::dvec3& a, const glm::dvec3& b, double eps = kEps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
void expect_near(const Quat& a, const Quat& b, double eps = kEps) {
    EXPECT_NEAR(a.w, b.w, eps);
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
void expect_pose(const Pose& p, glm::dvec3 t, Quat r = {}, double eps = kEps) {
    expect_near(p.translation, t, eps);
    expect_near(p.rotation, r, eps);
}

const Quat kQuarterZ{kHalf, 0, 0, kHalf};

TEST(Pose, ApplyInvertCompose) {
    EXPECT_EQ(apply_pose({{1, 2, 3}, {0, 0, 0, 1}}, {1, 0, 0}), glm::dvec3(0, 2, 3));
    expect_near(apply_pose({{0, 0, 0}, kQuarterZ}, {1, 0, 0}), {0, 1, 0});
    const Pose p{{1, -2, 0.5}, {0.5, 0.5, -0.5, 0.5}};
    const Pose id = compose_poses(p, invert_pose(p));
    expect_pose(id, {0, 0, 0});
    // Rotating (0, 1, 0) a quarter turn about z gives (-1, 0, 0), and the outer shift cancels it.
    expect_pose(compose_poses({{1, 0, 0}, kQuarterZ}, {{0, 1, 0}, {}}), {0, 0, 0}, kQuarterZ);
    const Pose a{{1, 2, 3}, kQuarterZ}, b{{-1, 0, 4}, {0.5, 0.5, 0.5, 0.5}};
    const glm::dvec3 v(0.25, -3, 7);
    expect_near(apply_pose(compose_poses(a, b), v), apply_pose(a, apply_pose(b, v)));
}

TEST(Pose, Slerp) {
    const Quat q{0.5, 0.5, -0.5, 0.5}, minus_q{-0.5, -0.5, 0.5, -0.5};
    for (double t : {0.0, 0.3, 1.0, 2.0}) expect_near(slerp_rotation(q, minus_q, t), q);
    const Quat eighth{std::cos(std::numbers::pi / 8), 0, 0, std::sin(std::numbers::pi / 8)};
    expect_near(slerp_rotation({}, kQuarterZ, 0.5), eighth);
    expect_near(slerp_rotation({}, kQuarterZ, 0), Quat{});
    expect_near(slerp_rotation({}, kQuarterZ, 1), kQuarterZ);
    // b is taken on the short arc: -b comes back.
    expect_near(slerp_rotation({}, {-kHalf, 0, 0, -kHalf}, 1), kQuarterZ);
    // Nearly equal rotations are mixed linearly, then normalised; zero length stays zero.
    const Quat z = slerp_rotation({1, 0, 0, 0}, {0.9999, 0.01, 0, 0}, 0.5);
    EXPECT_NEAR(z.w * z.w + z.x * z.x, 1.0, kEps);
    const Pose mid = blend_poses({{0, 0, 0}, {}}, {{10, -4, 2}, kQuarterZ}, 0.5);
    expect_pose(mid, {5, -2, 1}, eighth);
}

TEST(Pose, DecodeKeyRotation) {
    EXPECT_EQ(decode_key_rotation(32767, 0, 0, 0), (Quat{1, 0, 0, 0}));
    EXPECT_EQ(decode_key_rotation(0, 32767, 0, 0), (Quat{0, -1, 0, 0}));
    EXPECT_EQ(decode_key_rotation(0, 0, 0, 0), Quat{});
    EXPECT_EQ(decode_key_rotation(16384, 0, 0, 0), Quat{});  // short, but no axis
    // Length about 0.5 at half a turn: the turn shrinks to nothing.
    const Quat q = decode_key_rotation(0, 16384, 0, 0);
    EXPECT_NEAR(q.w, 1, 1e-9);
    EXPECT_NEAR(q.x, 0, 1e-4);
    // A unit key a quarter turn about z, with the stored vector part negated.
    expect_near(decode_key_rotation(23170, 0, 0, 23170), {kHalf, 0, 0, -kHalf}, 1e-4);
    // Length 0.5 at a quarter turn (θ = π/2): φ = atan2(0.25, 0.75).
    const Quat r = decode_key_rotation(11585, 0, 0, 11585);
    const double r0 = 11585 / 32767.0, n2 = 2 * r0 * r0;
    const double phi = std::atan2(n2 * std::sin(std::numbers::pi / 2), n2 * std::cos(std::numbers::pi / 2) + 1 - n2);
    EXPECT_NEAR(r.w, std::cos(phi / 2), 1e-9);
    EXPECT_NEAR(r.z, -std::sin(phi / 2), 1e-9);
}

// Keys: 0 at time 0 (0, 0, 5), 1 at time 1 (10, 0, 0), 2 at time 2 (20, 0, 0) half a turn
// about z, 3 (1, 2, 3), the default pose of node 0.
// Node 0: root, animation slot 0 over the map 0, 1, 2, 3 frames. Node 1: child of 0, rest key 2.
// Node 2: child of 1, rest key 1. Node 3: its own parent, no key.
Mesh animated_mesh() {
    test::MeshFixture f;
    f.keys = {{{0, 0, 5}, 0}, {{10, 0, 0}, 1}, {{20, 0, 0}, 2, {0, 0, 0, 32767}}, {{1, 2, 3}, 0}};
    f.animation_map = {0, 1, 2};
    f.frame_count = 3;
    f.nodes = {{.animation_slot = 0, .default_pose = 3},
               {.parent = 0, .default_pose = 2},
               {.parent = 1, .default_pose = 1},
               {.parent = 3}};
    const auto bytes = test::write_mesh(f);
    return read_mesh(bytes, "anim.msh").value();
}

const Quat kHalfZ{0, 0, 0, -1};

TEST(NodePoses, RestAndModel) {
    const Mesh m = animated_mesh();
    expect_pose(node_rest_pose(m, 0), {0, 0, 5});
    expect_pose(node_rest_pose(m, 1), {20, 0, 0}, kHalfZ);
    expect_pose(node_model_pose(m, 1), {20, 0, 5}, kHalfZ);
    // (10, 0, 0) turned half about z is (-10, 0, 0), plus node 1's (20, 0, 0) and node 0's height.
    expect_pose(node_model_pose(m, 2), {10, 0, 5}, kHalfZ);
    expect_pose(node_model_pose(m, 3), {0, 0, 0});
    expect_pose(root_node_pose(m), {0, 0, 5});
    expect_pose(node_rest_pose(m, 99), {0, 0, 0});
    EXPECT_EQ(root_node_pose(Mesh{}), Pose{});
}

TEST(NodePoses, Sampled) {
    const Mesh m = animated_mesh();
    expect_pose(sample_node_pose(m, 0, 0.5), {5, 0, 2.5});
    expect_pose(sample_node_pose(m, 0, 1.0), {10, 0, 0});
    expect_pose(sample_node_pose(m, 0, 1.5), {15, 0, 0}, {kHalf, 0, 0, -kHalf});
    // Past the frames, before them, or NaN: the default pose.
    for (double t : {3.0, -0.5, std::nan("")}) expect_pose(sample_node_pose(m, 0, t), {1, 2, 3});
    // Node 1 has no animation slot.
    expect_pose(sample_node_pose(m, 1, 0.5), {20, 0, 0}, kHalfZ);
}

// One arc kept over samples that go from one pair of keys to another and back gives each sample's
// bits.
TEST(NodePoses, SampledWithAKeptArc) {
    const Mesh m = animated_mesh();
    KeyArc arc;
    for (const double t : {1.5, 1.25, 2.5, 2.75, 1.75, 0.5, 1.5, 3.0, 2.25, -0.5, 1.0}) {
        const Pose kept = sample_node_pose(m, 0, t, arc), made = sample_node_pose(m, 0, t);
        EXPECT_EQ(std::memcmp(&kept, &made, sizeof(Pose)), 0) << "at " << t;
    }
    EXPECT_EQ(arc.key, 2u);  // frame 2 blends keys 2 and 3, the last arc asked for
}

TEST(NodePoses, KeyAtOrPastTheDefaultUsesTheDefault) {
    Mesh m = animated_mesh();
    m.animation_map = {3, 1, 2};
    expect_pose(sample_node_pose(m, 0, 0.5), {1, 2, 3});
    m.nodes[0].default_pose = 40;  // no such key: identity on both paths
    m.animation_map = {30, 1, 2};
    expect_pose(sample_node_pose(m, 0, 0.5), {0, 0, 0});
    m.animation_map = {50, 1, 2};
    expect_pose(sample_node_pose(m, 0, 0.5), {0, 0, 0});
    // The last key is taken unblended.
    m.animation_map = {3, 1, 2};
    expect_pose(sample_node_pose(m, 0, 0.5), {1, 2, 3});
}

TEST(NodePoses, Blended) {
    const Mesh m = animated_mesh();
    expect_pose(blend_node_pose(m, 0, 0.5, 1.0, 0.5), {7.5, 0, 1.25});
    expect_pose(blend_node_pose(m, 0, -1, 1.0, 0.5), {10, 0, 0});
    expect_pose(blend_node_pose(m, 0, 0.5, -1, 0.5), {5, 0, 2.5});
    expect_pose(blend_node_pose(m, 0, 0.5, 1.0, 1.0), {10, 0, 0});
    expect_pose(blend_node_pose(m, 0, -2, -1, 1.0), {0, 0, 5});  // s(max(time_a, 0))
    expect_pose(blend_node_pose(m, 0, 0.5, 1.0, 0.0), {5, 0, 2.5});
    expect_pose(blend_node_pose(m, 0, std::nan(""), 1.0, std::nan("")), {0, 0, 5});
    const Pose root = animated_node_pose(m, 0, 1.5, 1.5, 0.5);
    expect_pose(root, {0, 0, 0}, {kHalf, 0, 0, -kHalf});
    EXPECT_EQ(animated_node_pose(m, 1, 0.5, 1.0, 0.5), blend_node_pose(m, 1, 0.5, 1.0, 0.5));
}

}  // namespace
}  // namespace halvore::formats
