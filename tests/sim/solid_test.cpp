#include "sim/solid.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>
#include <gtest/gtest.h>

#include "platform/arith.hpp"
#include "sim/hit.hpp"
#include "sim/solid_round.hpp"
#include "tests/sim/box_fixture.hpp"

namespace halvore::sim {
namespace {

using test::box_part;
using test::box_solid_of;

// A vector's bits, for comparing results to the bit.
std::array<std::uint32_t, 3> vec_bits(glm::vec3 v) {
    return {std::bit_cast<std::uint32_t>(v.x), std::bit_cast<std::uint32_t>(v.y), std::bit_cast<std::uint32_t>(v.z)};
}

TEST(Solids, UpdatePosesFacesOnceAndSkipsGoneNodes) {
    Part part = box_part({10, 0, 0});
    Solid solid = box_solid_of(part);
    EXPECT_EQ(solid.nodes[0].centre, glm::vec3(10, 0, 0));
    for (const SolidFace& f : solid.faces) {
        EXPECT_GE(f.a.x, 9.0f);
        EXPECT_LE(f.a.x, 11.0f);
        EXPECT_NEAR(glm::length(f.normal), 1.0f, 1e-6f);
    }
    // Unmoved parts leave every face as it is.
    solid.faces[3].a = glm::vec3(-77.0f);
    update_standing_solids(solid, {part});
    EXPECT_EQ(solid.faces[3].a, glm::vec3(-77.0f));
    // A moved part whose node is gone keeps its old faces.
    part.nodes[1] = test::translation({20, 0, 0});
    part.life = Life{{NodeLife{}, NodeLife{.stages = 1, .status = kNodeHidden}}};
    update_standing_solids(solid, {part});
    EXPECT_EQ(solid.nodes[0].centre, glm::vec3(10, 0, 0));
    part.life.reset();
    update_standing_solids(solid, {part});
    EXPECT_EQ(solid.nodes[0].centre, glm::vec3(20, 0, 0));
    EXPECT_NE(solid.faces[3].a, glm::vec3(-77.0f));
    // Out-of-range node references are skipped, not followed.
    solid.nodes[0].part = 5;
    solid.nodes[0].faces = {3, 400};
    update_standing_solids(solid, {part});
    EXPECT_FALSE(solid_face_under(solid, {20, 0, 5}, false, 0, 0));
}

TEST(Solids, FaceUnderStandsOnEdgesWithinHalfAUnit) {
    const Solid solid = box_solid_of(box_part({0, 0, 0}));
    const auto top = solid_face_under(solid, {0.2f, 0.3f, 5.0f}, false, 0, 0);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->height, 1.0f);
    EXPECT_EQ(solid_face_under(solid, {1.4f, 0.0f, 5.0f}, false, 0, 0)->height, 1.0f);
    EXPECT_FALSE(solid_face_under(solid, {1.6f, 0.0f, 5.0f}, false, 0, 0));
    // From below, the bottom face is the one at or above.
    EXPECT_EQ(solid_face_under(solid, {0.2f, 0.3f, -5.0f}, true, 0, 0)->height, 1.0f);
    EXPECT_FALSE(solid_face_under(solid, {0.2f, 0.3f, -5.0f}, false, 0, 0));
    // Masked faces and steep faces never carry anything.
    Solid steep = solid;
    for (SolidFace& f : steep.faces) f.normal = glm::vec3(0.98f, 0.0f, 0.17f);
    EXPECT_FALSE(solid_face_under(steep, {0.2f, 0.3f, 5.0f}, false, 0, 0));
    Solid masked = solid;
    for (SolidFace& f : masked.faces) f.batch_flags = 0x200;
    EXPECT_FALSE(solid_face_under(masked, {0.2f, 0.3f, 5.0f}, false, 0x208, 0x8));
    // A node whose radius + 0.5 is negative holds no point, not even its centre.
    Solid shrunk = solid;
    shrunk.nodes[0].radius = -1.0f;
    EXPECT_FALSE(solid_face_under(shrunk, {0.0f, 0.0f, 5.0f}, false, 0, 0));
}

TEST(Solids, SweepStopsAtTheWallAndPushesOut) {
    const Solid solid = box_solid_of(box_part({10, 0, 0}));
    const float r = 0.5f;
    // Sinking 0.3 into the wall at x = 9: pushed back to touch it.
    const glm::vec3 end(8.8f, 0.1f, 0.2f);
    const glm::vec3 moved = end + sweep_solids({5, 0.1f, 0.2f}, end, r, solid, false);
    // The neighbouring triangle of the wall's quad adds its edge contact: a slight sideways push.
    EXPECT_NEAR(moved.x, 8.5f, 1e-3f);
    EXPECT_LE(moved.x, 8.5f + 1e-6f);
    EXPECT_NEAR(moved.y, 0.1f, 0.02f);
    // Passing through in one step: back to the start.
    const glm::vec3 through = glm::vec3(15, 0.1f, 0.2f) + sweep_solids({5, 0.1f, 0.2f}, {15, 0.1f, 0.2f}, r, solid, false);
    EXPECT_NEAR(glm::length(through - glm::vec3(5, 0.1f, 0.2f)), 0.0f, 1e-5f);
    // Standing still: only the overlap is pushed out; resting exactly on the face is no contact.
    EXPECT_NEAR(sweep_solids({8.7f, 0, 0}, {8.7f, 0, 0}, r, solid, false).x, -0.2f, 1e-5f);
    EXPECT_EQ(sweep_solids({8.5f, 0, 0}, {8.5f, 0, 0}, r, solid, false), glm::vec3(0.0f));
    // An open node takes no part.
    Solid open = solid;
    open.nodes[0].open = true;
    EXPECT_EQ(sweep_solids({5, 0, 0}, {15, 0, 0}, r, open, false), glm::vec3(0.0f));
}

TEST(Solids, SweepThroughALaterNodeDropsTheContactsAboutTheEnd) {
    // The end sinks into the first node's wall; the path passes through the second node's box.
    Solid solid = box_solid_of(box_part({20, 0, 0}));
    Solid later = box_solid_of(box_part({10, 0, 0}));
    place_all_corners(solid);
    place_all_corners(later);
    solid.sources.reset();
    for (SolidNode node : later.nodes) {
        node.faces.first += solid.faces.size();
        node.faces.second += solid.faces.size();
        solid.nodes.push_back(node);
    }
    solid.faces.insert(solid.faces.end(), later.faces.begin(), later.faces.end());
    ASSERT_EQ(solid.nodes.size(), 2u);
    const float r = 0.5f;
    const glm::vec3 s(5, 0.1f, 0.2f), e(18.8f, 0.1f, 0.2f);
    EXPECT_EQ(vec_bits(sweep_solids(s, e, r, solid, false)), vec_bits(s - e));
    // Without the second node the end is pushed out of the first one's wall.
    solid.nodes.pop_back();
    EXPECT_NEAR(sweep_solids(s, e, r, solid, false).x, -0.3f, 1e-3f);
}

TEST(Solids, PointInsidePartsCountsCrossings) {
    const std::vector<Part> parts{box_part({10, 0, 0})};
    EXPECT_TRUE(point_inside_parts(parts, {10.2f, 0.3f, 0.1f}));
    EXPECT_FALSE(point_inside_parts(parts, {10.2f, 0.3f, 3.0f}));
    // Node 0 never counts, whatever its flags.
    std::vector<Part> root_only = parts;
    auto mesh = std::make_shared<formats::Mesh>(*parts[0].mesh);
    mesh->nodes[0] = mesh->nodes[1];
    mesh->nodes[1].flags = 0;
    root_only[0].mesh = mesh;
    root_only[0].nodes[0] = root_only[0].nodes[1];
    EXPECT_FALSE(point_inside_parts(root_only, {10.2f, 0.3f, 0.1f}));
    // A NaN corner height counts on neither side: the bottom face alone is an odd count.
    std::vector<Part> damaged = parts;
    auto nan_top = std::make_shared<formats::Mesh>(*parts[0].mesh);
    nan_top->positions[7].z = NAN;
    damaged[0].mesh = nan_top;
    EXPECT_TRUE(point_inside_parts(damaged, {10.2f, 0.3f, 0.1f}));
}

TEST(RayHitNodes, NearestFrontFacePortalsAndTwoSidedFaces) {
    Part part = box_part({0, 0, 0});
    const auto& mesh = *part.mesh;
    const auto hit = ray_hit_nodes(mesh, part.nodes, 1.0f, {-5, 0.3f, 0.2f}, {5, 0.3f, 0.2f}, 0, part);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->node, 1u);
    EXPECT_NEAR(hit->point.x, -1.0f, 1e-6f);
    EXPECT_NEAR(hit->distance_sq, 16.0f, 1e-4f);
    EXPECT_NEAR(hit->normal.x, -1.0f, 1e-6f);
    // Scale 2: the box spans [-2, 2] and distances are in world units.
    const auto big = ray_hit_nodes(mesh, part.nodes, 2.0f, {-5, 0.3f, 0.2f}, {5, 0.3f, 0.2f}, 0, part);
    ASSERT_TRUE(big);
    EXPECT_NEAR(big->distance_sq, 9.0f, 1e-4f);
    // An end exactly on the plane does not hit.
    EXPECT_FALSE(ray_hit_nodes(mesh, part.nodes, 1.0f, {-5, 0.3f, 0.2f}, {-1, 0.3f, 0.2f}, 0, part));
    // Through the portals of the near face the far face is seen from behind: one-sided, no hit;
    // two-sided, a hit.
    part.portals.assign(12, false);
    part.portals[hit->triangle] = true;
    for (std::size_t t = 0; t < 12; ++t)
        if (mesh.positions[mesh.triangles[t][0]].x < 0 && mesh.positions[mesh.triangles[t][1]].x < 0 &&
            mesh.positions[mesh.triangles[t][2]].x < 0)
            part.portals[t] = true;
    EXPECT_FALSE(ray_hit_nodes(mesh, part.nodes, 1.0f, {-5, 0.3f, 0.2f}, {5, 0.3f, 0.2f}, 0, part));
    auto two_sided = mesh;
    two_sided.two_sided.assign(12, 1);
    const auto back = ray_hit_nodes(two_sided, part.nodes, 1.0f, {-5, 0.3f, 0.2f}, {5, 0.3f, 0.2f}, 0, part);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->point.x, 1.0f, 1e-6f);
    // A gone node is never hit.
    part.portals.clear();
    part.life = Life{{NodeLife{}, NodeLife{.status = kNodeHidden}}};
    EXPECT_FALSE(ray_hit_nodes(mesh, part.nodes, 1.0f, {-5, 0.3f, 0.2f}, {5, 0.3f, 0.2f}, 0, part));
}

// Meshes of odd triangles (slivers, repeated corners, stored normals that do not match the corners,
// sides met from behind) under unit and not quite unit turns: the nodes the node spheres skip are
// never ones the plain test hits, for segments through corners and edges, along faces and at random.
TEST(RayHitNodes, NodeSpheresSkipOnlyNodesThePlainTestMisses) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const auto vec = [&](float size) { return glm::vec3(unit(rng), unit(rng), unit(rng)) * size; };
    const auto same = [](const std::optional<NodeHit>& a, const std::optional<NodeHit>& b) {
        if (!a || !b) return !a && !b;
        return a->node == b->node && a->triangle == b->triangle && vec_bits(a->point) == vec_bits(b->point) &&
               std::bit_cast<std::uint32_t>(a->distance_sq) == std::bit_cast<std::uint32_t>(b->distance_sq) &&
               vec_bits(a->normal) == vec_bits(b->normal);
    };
    int hits = 0, spheres = 0;
    for (int round = 0; round < 40; ++round) {
        formats::Mesh mesh;
        for (int k = 0; k < 3; ++k) {
            const glm::vec3 middle = vec(3.0f);
            const auto first = static_cast<std::uint16_t>(mesh.triangles.size());
            for (int t = 0; t < 6; ++t) {
                const auto v = static_cast<std::uint16_t>(mesh.positions.size());
                glm::vec3 a = middle + vec(2.0f), b = middle + vec(2.0f), c = middle + vec(2.0f);
                if (rng() % 24 == 0) c = a + (b - a) * 0.3f + vec(1e-3f);  // a sliver
                if (rng() % 30 == 0) b = a;                               // a repeated corner
                mesh.positions.insert(mesh.positions.end(), {a, b, c});
                mesh.triangles.push_back({v, static_cast<std::uint16_t>(v + 1), static_cast<std::uint16_t>(v + 2)});
                const glm::vec3 n = glm::cross(b - a, c - a);
                const float length = glm::length(n);
                const int kind = static_cast<int>(rng() % 4);
                mesh.triangle_normals.push_back(kind == 0 || !(length > 0) ? glm::normalize(vec(1.0f) + 0.01f)
                                                : kind == 1              ? glm::vec3(0.0f)
                                                                         : n / length);
                mesh.two_sided.push_back(rng() % 3 == 0 ? 1 : 0);
            }
            mesh.parts.push_back({.first_triangle = first, .triangle_count = 6});
        }
        for (std::uint16_t j = 0; j < 8; ++j) {
            formats::MeshNode node;
            node.part_slots.fill(formats::kNoIndex);
            node.part_slots[0] = j % 3;
            node.part_slots[5] = j == 7 ? 0 : j % 3;  // shown once damaged
            mesh.nodes.push_back(node);
        }
        mesh.node_spheres = formats::bound_mesh_nodes(mesh);
        for (const formats::HitSphere& sphere : mesh.node_spheres) spheres += sphere.radius >= 0;
        formats::Mesh plain = mesh;
        plain.node_spheres.clear();
        std::vector<formats::Pose> poses;
        for (int j = 0; j < 8; ++j) {
            const glm::vec4 q = glm::normalize(glm::vec4(unit(rng), unit(rng), unit(rng), unit(rng)) + 0.01f);
            const double stretch = j == 7 ? 1.001 : j == 6 ? 1 + 4e-7 : 1;
            poses.push_back({glm::dvec3(vec(20.0f)), {q.w * stretch, q.x * stretch, q.y * stretch, q.z * stretch}});
        }
        const float scale = std::array{1.0f, 0.7f, 2.5f, -1.0f}[round % 4];
        Part part;
        part.life = Life{};
        for (int j = 0; j < 8; ++j) part.life->nodes.push_back(NodeLife{.stages = 2, .stage = static_cast<std::uint8_t>(j % 2)});
        for (int k = 0; k < 400; ++k) {
            glm::vec3 s = vec(30.0f), e = vec(30.0f);
            if (k % 2 == 0) {
                // Through a posed corner or a point of an edge, or along a face's plane.
                const std::size_t j = rng() % 8;
                const std::size_t t = mesh.parts[mesh.nodes[j].part_slots[j % 2 * 5]].first_triangle + rng() % 6;
                const auto& c = mesh.triangles[t];
                const float along = k % 4 == 0 ? 0.0f : (unit(rng) + 1) / 2;
                const glm::vec3 local = mesh.positions[c[0]] + (mesh.positions[c[1]] - mesh.positions[c[0]]) * along;
                const glm::vec3 at(formats::apply_pose(poses[j], glm::dvec3(local * scale)));
                glm::vec3 d = vec(6.0f);
                if (k % 8 == 0) {
                    // Square to the way out from the node's sphere centre: grazing the sphere.
                    const glm::vec3 out = at - glm::vec3(formats::apply_pose(
                                                   poses[j], mesh.node_spheres[j].centre * static_cast<double>(scale)));
                    d -= out * glm::dot(out, d) / std::max(glm::dot(out, out), 1e-6f);
                } else if (k % 6 == 0) {
                    const glm::vec3 n(formats::apply_pose({glm::dvec3(0.0), poses[j].rotation},
                                                          glm::dvec3(mesh.triangle_normals[t])));
                    d -= n * glm::dot(n, d) / std::max(glm::dot(n, n), 1e-6f) + n * 1e-4f * unit(rng);
                }
                const float before = (unit(rng) + 1) * 0.6f;
                s = at - d * before;
                e = at + d * (1.2f - before);
            }
            const auto bounded = ray_hit_nodes(mesh, poses, scale, s, e, 0, part);
            const auto whole = ray_hit_nodes(plain, poses, scale, s, e, 0, part);
            ASSERT_TRUE(same(bounded, whole)) << "round " << round << " segment " << k;
            hits += whole.has_value();
        }
    }
    EXPECT_GT(spheres, 80);
    EXPECT_GT(hits, 600);
}

Target shielded(glm::vec3 centre, float radius) {
    Target t;
    t.shield = Shield{.shield_condition = 1.0f, .deflector_condition = 1.0f};
    t.agent_sphere = {centre, radius};
    return t;
}

TEST(TargetSpheres, WhichBubblesASegmentEnters) {
    Combat combat;
    combat.targets.push_back(shielded({10, 0, 0}, 2));   // 0: struck
    combat.targets.push_back(shielded({20, 0, 0}, 2));   // 1: absent
    combat.targets.push_back(shielded({30, 0, 0}, 2));   // 2: dead
    combat.targets.push_back(shielded({40, 0, 0}, 2));   // 3: no deflector
    combat.targets.push_back(shielded({50, 0, 0}, 2));   // 4: the firer
    combat.targets.push_back(shielded({60, 0, 0}, 2));   // 5: floor above the contact
    combat.targets.push_back(Target{});                  // 6: no shield
    combat.absent = {1};
    combat.targets[2].alive = false;
    combat.targets[3].shield->deflector_condition = 0;
    combat.targets[5].bubble_floor = 1.0f;
    combat.hero = shielded({80, 0, 0}, 2);
    const auto hits = target_sphere_hits(combat, {0, 0, 0}, {100, 0, 0}, 0.5f, 3.4028235e38f, 4);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].target, 0u);
    EXPECT_NEAR(hits[0].point.x, 8.0f, 1e-4f);  // the margin's sphere touches the bubble
    EXPECT_NEAR(hits[0].distance_sq, 64.0f, 1e-2f);
    EXPECT_EQ(hits[1].target, 7u);  // the hero after every target
    // The limit is strict, a start inside the grown bubble strikes nothing, short segments neither.
    EXPECT_FALSE(sphere_contact(combat.targets[0], 0, {0, 0, 0}, {100, 0, 0}, 0.5f, hits[0].distance_sq));
    EXPECT_FALSE(sphere_contact(combat.targets[0], 0, {8.0f, 0, 0}, {100, 0, 0}, 0.5f, 1e30f));
    EXPECT_FALSE(sphere_contact(combat.targets[0], 0, {0, 0, 0}, {0.0005f, 0, 0}, 0.5f, 1e30f));
    EXPECT_FALSE(sphere_contact(combat.targets[0], 0, {0, 0, 0}, {-100, 0, 0}, 0.5f, 1e30f));
    // A construction sphere replaces the agent sphere.
    Target building = shielded({10, 0, 0}, 2);
    building.construction = Sphere{{10, 0, 0}, 5};
    EXPECT_NEAR(sphere_contact(building, 0, {0, 0, 0}, {100, 0, 0}, 0.5f, 1e30f)->point.x, 5.0f, 1e-4f);
    // An end that just touches the grown sphere counts.
    EXPECT_TRUE(sphere_contact(combat.targets[0], 0, {0, 0, 0}, {7.5f, 0, 0}, 0.5f, 1e30f));
}

}  // namespace
}  // namespace halvore::sim

namespace halvore::sim {
namespace {

TEST(SolidSweep, FaceFilter) {
    struct Case {
        std::uint16_t triangle;
        std::uint32_t batch;
        bool strict, counts;
    };
    for (const Case& c : {Case{0x2, 0, true, true}, Case{0x2, 0, false, false}, Case{0x4, 0, true, false},
                          Case{0x20, 0x2, true, false}, Case{0x20, 0, true, true}, Case{0, 0x2, false, true},
                          Case{0, 0x8, true, false}}) {
        SolidFace f;
        f.triangle_flags = c.triangle;
        f.batch_flags = c.batch;
        EXPECT_EQ(passes_sweep_filter(f, c.strict), c.counts) << c.triangle << " " << c.batch << " " << c.strict;
    }
}

// Working a reach out costs more than a few sweeps' plain face tests: a stale one is worked out
// by the sweep that meets its node the kReachAsks-th time since the pose.
TEST(SolidSweep, AStaleReachWaitsForSweepsEnoughToPay) {
    Solid solid = box_solid_of(box_part({10, 0, 0}));
    ASSERT_EQ(solid.nodes.size(), 1u);
    for (const bool repose : {false, true}) {
        if (repose) update_standing_solids(solid, {box_part({12, 0, 0})});
        else mark_reach_stale(solid.nodes[0]);
        for (unsigned k = 1; k <= kReachAsks; ++k) {
            EXPECT_TRUE(std::isnan(solid.nodes[0].reach_min.x)) << k;
            // Far from the box, it is met in the travel's test alone.
            EXPECT_EQ(sweep_solids({0, -50, 0}, {1, -50, 0}, 0.5f, solid, false), glm::vec3(0.0f));
        }
        EXPECT_GT(solid.nodes[0].reach_min.x, 8.0f);
        EXPECT_LT(solid.nodes[0].reach_max.x, 14.0f);
    }
}

// Random nodes of random faces (slivers, repeated corners, normals off the triangle's, zero,
// not finite, tiny components) swept by random spheres, many of them along a face's plane, through
// a corner or resting against a face: the nodes' reaches change nothing, to the bit.
TEST(SolidSweep, NodeReachesSkipOnlyNodesThatCannotBeMet) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const auto vec = [&](float size) { return glm::vec3(unit(rng), unit(rng), unit(rng)) * size; };
    int pushed = 0, crossed = 0, skipped = 0;
    for (int round = 0; round < 60; ++round) {
        Solid solid;
        for (int k = 0; k < 6; ++k) {
            const glm::vec3 middle = vec(8.0f);
            SolidNode node;
            node.faces.first = solid.faces.size();
            for (int t = 0; t < 8; ++t) {
                SolidFace f;
                f.a = middle + vec(2.0f), f.b = middle + vec(2.0f), f.c = middle + vec(2.0f);
                if (rng() % 20 == 0) f.c = f.a + (f.b - f.a) * 0.3f + vec(1e-4f);
                if (rng() % 30 == 0) f.b = f.a;
                const glm::vec3 n = glm::cross(f.b - f.a, f.c - f.a);
                const float length = glm::length(n);
                const int kind = static_cast<int>(rng() % 40);
                f.normal = kind == 0 || (kind >= 4 && kind < 7) || !(length > 0) ? glm::normalize(vec(1.0f) + 0.01f)
                           : kind == 1              ? glm::vec3(0.0f)
                           : kind == 2              ? glm::vec3(1e-25f, 0.0f, 1.0f)
                           : kind == 3              ? glm::vec3(NAN)
                                                    : n / length;
                f.triangle_flags = std::array<std::uint16_t, 4>{0, 0, kTriangleLooseSweep, kTriangleSweepPair}[rng() % 4];
                f.batch_flags = rng() % 3 == 0 ? kBatchTwoSided : 0;
                solid.faces.push_back(f);
            }
            node.faces.second = solid.faces.size();
            node.centre = middle;
            node.radius = rng() % 5 == 0 ? 1.0f : 5.0f;
            solid.nodes.push_back(node);
        }
        Solid plain = solid;
        // Every other round the sweeps work the reaches out as they first need them.
        for (SolidNode& node : solid.nodes) {
            if (round % 2 == 0) bound_node_reach(solid, node);
            else mark_reach_stale(node);
        }
        for (int k = 0; k < 300; ++k) {
            const float r = (unit(rng) + 1.5f) * 0.6f;
            glm::vec3 s = vec(14.0f), e = s + vec(3.0f);
            if (k % 2 == 0) {
                const SolidFace& f = solid.faces[rng() % solid.faces.size()];
                const glm::vec3 at = k % 4 == 0 ? f.a : f.a + (f.b - f.a) * ((unit(rng) + 1) / 2);
                glm::vec3 d = vec(2.0f);
                if (k % 6 == 0 && std::isfinite(f.normal.x))
                    d -= f.normal * glm::dot(f.normal, d) + f.normal * 1e-5f * unit(rng);
                const float before = (unit(rng) + 1) * 0.6f;
                s = at - d * before + (k % 8 == 0 ? f.normal * r * 0.9f : glm::vec3(0.0f));
                e = s + d * 1.2f;
            }
            if (k % 10 == 0) e = s;
            for (const bool strict : {false, true}) {
                const glm::vec3 bounded = sweep_solids(s, e, r, solid, strict);
                const glm::vec3 whole = sweep_solids(s, e, r, plain, strict);
                ASSERT_EQ(vec_bits(bounded), vec_bits(whole)) << "round " << round << " sweep " << k;
                pushed += bounded != glm::vec3(0.0f);
                crossed += glm::length(bounded - (s - e)) < 1e-6f && s != e;
            }
        }
        for (const SolidNode& node : solid.nodes) {
            SolidNode eager = node;
            bound_node_reach(solid, eager);
            EXPECT_EQ(vec_bits(node_reach(solid, node).reach_min), vec_bits(eager.reach_min)) << "round " << round;
            EXPECT_EQ(vec_bits(node.reach_max), vec_bits(eager.reach_max)) << "round " << round;
            skipped += std::isfinite(node.reach_min.x);
        }
    }
    EXPECT_GT(pushed, 5000);
    EXPECT_GT(crossed, 500);
    EXPECT_GT(skipped, 80);  // nodes with a bounded reach
}


// The sweep as each contact's face alone answered whether it hides another, from the back of the
// nearest-first list: the rule the sweep's test, which asks only the contacts the push takes, must give
// to the bit.
namespace reference {

glm::vec3 unit_or_zero(glm::vec3 v) {
    const float len = glm::length(v);
    if (!(len > 0) || !std::isfinite(len)) return glm::vec3(0.0f);
    return v / len;
}

struct Contact {
    float distance;
    glm::vec3 direction;
    std::size_t face;
};

std::optional<Contact> face_contact(const SolidFace& f, std::size_t index, glm::vec3 c, float r) {
    const float d = glm::dot(f.normal, c - f.a);
    if (!(d >= 0 && d <= r)) return std::nullopt;
    const glm::vec3 q = c - d * f.normal;
    const std::array<std::pair<glm::vec3, glm::vec3>, 3> edges{{{f.a, f.b}, {f.b, f.c}, {f.c, f.a}}};
    glm::vec3 closest = q;
    float distance = d;
    for (const auto& [e0, e1] : edges) {
        const glm::vec3 u = unit_or_zero(e1 - e0);
        const float w = glm::dot(q - e0, glm::cross(u, f.normal));
        if (!(w > 0)) continue;
        if (w * w > r * r - d * d) return std::nullopt;
        const float g = glm::dot(q - e0, u);
        const float length = glm::length(e1 - e0);
        if (g < 0 || g > length) {
            closest = g < 0 ? e0 : e1;
            distance = glm::length(c - closest);
            if (distance > r) return std::nullopt;
        } else {
            closest = e0 + g * u;
            distance = std::sqrt(d * d + w * w);
        }
        break;
    }
    if (!(distance > 1e-6f)) return std::nullopt;
    return Contact{distance, unit_or_zero(c - closest), index};
}

bool inside_seen(const SolidFace& l, glm::vec3 x) {
    const glm::vec3 m = glm::abs(l.normal);
    const int axis = (m.z > m.x && m.z > m.y) ? 2 : (m.x >= m.y ? 0 : 1);
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const std::array<glm::vec3, 3> from{l.c, l.a, l.b}, along{l.a - l.c, l.b - l.a, l.c - l.b};
    for (std::size_t e = 0; e < 3; ++e) {
        const float w = (along[e][u] * (x[v] - from[e][v]) - (x[u] - from[e][u]) * along[e][v]) * l.normal[axis];
        if (std::fabs(w) <= 1e-5f) return true;
        if (w < -1e-5f) return false;
    }
    return true;
}

bool hides(const SolidFace& l, glm::vec3 g, glm::vec3 c) {
    const glm::vec3 to_g = g - c, from_g = c - g;
    const auto dot = [](glm::vec3 n, glm::vec3 v) { return n.x * v.x + n.y * v.y + n.z * v.z; };
    const float ahead = glm::dot(l.normal, c - l.a);
    const float nd = dot(l.normal, to_g);
    if (nd < -1.1754944e-38f && ahead >= 0 && ahead < -nd) {
        const float t = ahead / -nd;
        const glm::vec3 x = c + t * to_g;
        return inside_seen(l, {x.x, x.y, x.z});
    }
    if ((l.batch_flags & kBatchTwoSided) == 0) return false;
    const float back = dot(l.normal, from_g);
    if (!(back < -1.1754944e-38f)) return false;
    const float behind = dot(l.normal, g - l.a);
    if (!(behind >= 0) || !(behind < -back)) return false;
    const float t = behind / -back;
    return inside_seen(l, g + t * from_g);
}

glm::vec3 sweep(glm::vec3 s, glm::vec3 e, float r, const Solid& solid, bool strict) {
    glm::vec3 base(0.0f), c = e;
    const glm::vec3 travel = e - s;
    if (glm::dot(travel, travel) > 0) {
        bool crossed = false;
        for (const SolidNode& node : solid.nodes) {
            if (node.open) continue;
            for (std::size_t i = node.faces.first; i < node.faces.second && !crossed; ++i) {
                const SolidFace& f = solid.faces[i];
                const float toward = glm::dot(f.normal, travel);
                if (!(toward < 0)) continue;
                const float na = glm::dot(f.normal, f.a);
                if (!(na > glm::dot(f.normal, e)) || !passes_sweep_filter(f, strict)) continue;
                const float ahead = glm::dot(f.normal, s) - na;
                if (!(ahead >= 0)) continue;
                crossed = inside_triangle(s + (ahead / -toward) * travel, f.a, f.b, f.c, f.normal);
            }
            if (crossed) break;
        }
        if (crossed) base = s - e, c = s;
    }
    std::vector<Contact> contacts;
    for (const SolidNode& node : solid.nodes) {
        if (node.open || !(glm::length(node.centre - c) <= node.radius + r)) continue;
        for (std::size_t i = node.faces.first; i < node.faces.second; ++i)
            if (auto k = face_contact(solid.faces[i], i, c, r)) contacts.push_back(*k);
    }
    std::stable_sort(contacts.begin(), contacts.end(), [](const Contact& a, const Contact& b) {
        return platform::total_order_less(a.distance, b.distance);
    });
    for (std::size_t k = contacts.size(); k-- > 0;) {
        const SolidFace& fk = solid.faces[contacts[k].face];
        const glm::vec3 g = (fk.a + fk.b + fk.c) / 3.0f;
        for (std::size_t l = 0; l < contacts.size(); ++l)
            if (l != k && hides(solid.faces[contacts[l].face], g, c)) {
                contacts.erase(contacts.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
    }
    std::erase_if(contacts, [&](const Contact& k) { return !passes_sweep_filter(solid.faces[k.face], strict); });
    glm::vec3 p(0.0f);
    for (const Contact& k : contacts) {
        const float w = glm::dot(p, k.direction);
        if (w >= r - k.distance) continue;
        const float pp = glm::dot(p, p);
        const glm::vec3 v = pp <= 1e-4f ? k.direction : k.direction - p * (w / pp);
        const float m = glm::dot(k.direction, v);
        const float x = r - k.distance - w;
        if (std::fabs(m) <= 0.002f) p += x * unit_or_zero(v);
        else p += (x / m) * v;
    }
    if (glm::length(p) > 4 * r) p = unit_or_zero(p) * (4 * r);
    return base + p;
}

}  // namespace reference

// The contacts at the centre that the walk from the back keeps although a face after them would
// hide them, because that face is dropped first: the sweep must settle those hiders before them.
std::size_t kept_behind_dropped(const Solid& solid, glm::vec3 c, float r) {
    std::vector<reference::Contact> contacts;
    for (std::size_t i = 0; i < solid.faces.size(); ++i)
        if (auto k = reference::face_contact(solid.faces[i], i, c, r)) contacts.push_back(*k);
    std::stable_sort(contacts.begin(), contacts.end(), [](const auto& a, const auto& b) {
        return platform::total_order_less(a.distance, b.distance);
    });
    const auto hides = [&](std::size_t l, std::size_t k) {
        const SolidFace& fk = solid.faces[contacts[k].face];
        return reference::hides(solid.faces[contacts[l].face], (fk.a + fk.b + fk.c) / 3.0f, c);
    };
    std::vector<bool> dropped(contacts.size(), false);
    std::size_t kept = 0;
    for (std::size_t k = contacts.size(); k-- > 0;) {
        bool by_dropped = false;
        for (std::size_t l = 0; l < contacts.size() && !dropped[k]; ++l) {
            if (l == k || !hides(l, k)) continue;
            if (l > k && dropped[l]) by_dropped = true;
            else dropped[k] = true;
        }
        kept += by_dropped && !dropped[k];
    }
    return kept;
}

// Spheres among many faces turned towards them, some behind smaller copies nearer the centre,
// some as near as others, two-sided, flagged, sliver, edge-on or with normals not their own: the
// sweep's answer is the one-face-at-a-time rule's, to the bit. The last rounds crowd more
// contacts than the sweep keeps the hiders of.
TEST(SolidSweep, HiddenContactsAsEachFaceAloneAsksThem) {
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const auto vec = [&](float size) { return glm::vec3(unit(rng), unit(rng), unit(rng)) * size; };
    std::size_t many = 0, hidden = 0, pushed = 0, behind_dropped = 0, crowded = 0;
    for (int round = 0; round < 151; ++round) {
        const glm::vec3 c = vec(20.0f);
        const float r = 0.5f + (unit(rng) + 1.0f);
        Solid solid;
        const int nodes = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < nodes; ++k) {
            SolidNode node;
            node.faces.first = solid.faces.size();
            const int count = round < 150 ? 4 + static_cast<int>(rng() % 30) : 300 / nodes;
            for (int t = 0; t < count; ++t) {
                SolidFace f;
                f.a = c + vec(1.6f * r), f.b = c + vec(1.6f * r), f.c = c + vec(1.6f * r);
                if (rng() % 15 == 0) f.c = f.a + (f.b - f.a) * 0.4f;
                // A corner shared with the face before, or the whole face twice: contacts as near.
                if (t > 0 && rng() % 2 == 0) f.a = solid.faces.back().a;
                if (t > 0 && rng() % 10 == 0) f = solid.faces.back();
                glm::vec3 n = reference::unit_or_zero(glm::cross(f.b - f.a, f.c - f.a));
                if (glm::dot(n, c - f.a) < 0 && rng() % 6 != 0) std::swap(f.b, f.c), n = -n;
                const int kind = static_cast<int>(rng() % 50);
                f.normal = kind == 0 ? glm::vec3(0.0f)
                           : kind == 1 ? glm::vec3(NAN)
                           : kind < 5  ? glm::normalize(n + vec(0.2f))
                                       : n;
                f.triangle_flags = std::array<std::uint16_t, 4>{0, 0, kTriangleLooseSweep, kTriangleSweepPair}[rng() % 4];
                f.batch_flags = rng() % 3 == 0 ? kBatchTwoSided : 0;
                solid.faces.push_back(f);
                if (rng() % 3 == 0) {  // a smaller copy between it and the centre
                    SolidFace near = f;
                    const glm::vec3 g = (f.a + f.b + f.c) / 3.0f;
                    const float shrink = 0.3f + 0.6f * (unit(rng) + 1.0f) / 2.0f, toward = (unit(rng) + 1.0f) / 2.0f;
                    for (glm::vec3* p : {&near.a, &near.b, &near.c}) *p = g + (*p - g) * shrink + (c - g) * toward;
                    solid.faces.push_back(near);
                }
            }
            node.faces.second = solid.faces.size();
            node.centre = c + vec(r);
            node.radius = 4.0f * r;
            solid.nodes.push_back(node);
        }
        for (int k = 0; k < 6; ++k) {
            const glm::vec3 e = k == 0 ? c : c + vec(0.3f * r);
            const glm::vec3 s = k < 2 ? e : e + vec(2.0f * r);
            for (const bool strict : {false, true}) {
                const glm::vec3 push = sweep_solids(s, e, r, solid, strict);
                ASSERT_EQ(vec_bits(push), vec_bits(reference::sweep(s, e, r, solid, strict)))
                    << "round " << round << " sweep " << k;
                pushed += push != glm::vec3(0.0f);
            }
        }
        // How many faces meet the sphere at the centre, and how many of them lie behind another.
        std::vector<reference::Contact> contacts;
        for (std::size_t i = 0; i < solid.faces.size(); ++i)
            if (auto k = reference::face_contact(solid.faces[i], i, c, r)) contacts.push_back(*k);
        many += contacts.size() > 32;  // sorted in merged runs
        crowded += contacts.size() > 256;
        if (round % 4 == 0) behind_dropped += kept_behind_dropped(solid, c, r);
        for (const auto& k : contacts) {
            const SolidFace& fk = solid.faces[k.face];
            const glm::vec3 g = (fk.a + fk.b + fk.c) / 3.0f;
            hidden += std::any_of(contacts.begin(), contacts.end(), [&](const reference::Contact& l) {
                return l.face != k.face && reference::hides(solid.faces[l.face], g, c);
            });
        }
    }
    EXPECT_GT(many, 40u);
    EXPECT_GT(hidden, 300u);
    EXPECT_GT(pushed, 1000u);
    EXPECT_GT(behind_dropped, 20u);
    EXPECT_EQ(crowded, 1u);
}

// Faces with an edge that has no direction: no length, one too short for its square, a corner not
// a number, or a length beyond the float range. The sweep's answer is the one-face-at-a-time
// rule's, to the bit.
TEST(SolidSweep, EdgesWithoutADirectionAsEachFaceAloneAsksThem) {
    const glm::vec3 o(0.0f), x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f);
    const float r = 1.5f;
    struct Corners {
        glm::vec3 a, b, c;
    };
    int pushed = 0;
    for (const Corners& k : {Corners{o, o, o + x}, Corners{o - x, o + x, o - x}, Corners{o, o, o},
                             Corners{o, o + 1e-30f * x, o + y}, Corners{o + y, o, o + 1e-30f * x},
                             Corners{o - x, glm::vec3(NAN), o + y}, Corners{o - x, o + 3e38f * x, o - 3e38f * x + y},
                             Corners{o - 0.5f * x, o + 0.5f * x, o + 0.2f * y}}) {
        Solid solid;
        SolidFace face;
        face.a = k.a, face.b = k.b, face.c = k.c;
        face.normal = glm::normalize(glm::vec3(0.1f, 0.2f, 1.0f));
        solid.faces.push_back(face);
        SolidNode node;
        node.faces = {0, 1};
        node.radius = 4.0f * r;
        solid.nodes.push_back(node);
        for (const glm::vec3 e : {glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.9f, -0.2f, 1.1f), glm::vec3(-1.2f, 0.3f, 0.6f),
                                  glm::vec3(0.3f, -0.4f, 0.5f), glm::vec3(-0.2f, -0.3f, 0.7f)}) {
            for (const glm::vec3 s : {e, e + glm::vec3(0.0f, 0.0f, 0.5f)}) {
                const glm::vec3 push = sweep_solids(s, e, r, solid, false);
                EXPECT_EQ(vec_bits(push), vec_bits(reference::sweep(s, e, r, solid, false)));
                pushed += push != glm::vec3(0.0f);
            }
        }
    }
    EXPECT_GT(pushed, 10);
}

}  // namespace
}  // namespace halvore::sim

namespace halvore::sim {
namespace {

// A node's faces posed one face at a time: each corner placed alone, each normal turned and made
// unit alone, each tested alone; the rule pose_faces's lanes must give to the bit.
namespace posing {

glm::vec3 unit_by_factor(glm::vec3 v) {
    const float factor = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(factor > 0.0f) || !std::isfinite(factor)) return glm::vec3(0.0f);
    return v * factor;
}

bool unfit(glm::vec3 n) {
    const float nn = n.x * n.x + n.y * n.y + n.z * n.z;
    const auto tiny = [](float v) { return v != 0.0f && std::fabs(v) < 1e-20f; };
    return (n != glm::vec3(0.0f) && !(nn >= 0.98f && nn <= 1.02f)) || tiny(n.x) || tiny(n.y) || tiny(n.z);
}

}  // namespace posing

// Random node meshes (shared and repeated corners, some faces past the mesh's normals, normals
// unit, long, short, zero, not finite or with tiny components) at random poses (rotations off
// unit, with tiny or zero components): every corner, normal and answer as the one-face rule's.
TEST(SolidPosing, LanesGiveWhatEachFaceAloneGives) {
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const auto vec = [&](float size) { return glm::vec3(unit(rng), unit(rng), unit(rng)) * size; };
    int fits = 0, unfits = 0;
    for (int round = 0; round < 400; ++round) {
        formats::Mesh mesh;
        const std::size_t vertices = 3 + rng() % 12, triangles = 1 + rng() % 14, first = rng() % 3;
        for (std::size_t v = 0; v < vertices; ++v) mesh.positions.push_back(vec(5.0f));
        for (std::size_t t = 0; t < first + triangles; ++t)
            mesh.triangles.push_back({static_cast<std::uint16_t>(rng() % vertices),
                                      static_cast<std::uint16_t>(rng() % vertices),
                                      static_cast<std::uint16_t>(rng() % vertices)});
        const std::size_t normals = round % 3 == 0 ? first + rng() % (triangles + 1) : first + triangles;
        for (std::size_t t = 0; t < normals; ++t) {
            const glm::vec3 n = glm::normalize(vec(1.0f) + 0.01f);
            switch (rng() % 12) {
            case 0: mesh.triangle_normals.push_back(glm::vec3(0.0f)); break;
            case 1: mesh.triangle_normals.push_back(glm::vec3(1e-25f, 0.0f, 1.0f)); break;
            case 2: mesh.triangle_normals.push_back(n * 1e9f); break;
            case 3: mesh.triangle_normals.push_back(n * 1e-9f); break;
            case 4: mesh.triangle_normals.push_back(glm::vec3(NAN, 0.0f, 1.0f)); break;
            case 5: mesh.triangle_normals.push_back(glm::vec3(0.0f, 0.0f, 1.0f)); break;
            default: mesh.triangle_normals.push_back(n);
            }
        }
        glm::dvec4 q(unit(rng), unit(rng), unit(rng), unit(rng));
        if (round % 5 == 0) q = {1.0, 0.0, 0.0, 0.0};
        if (round % 7 == 0) q.y = 1e-30;
        if (round % 11 == 0) q.z = 0.0;
        q /= glm::length(q) * (round % 4 == 0 ? 1.0 + 1e-4 * unit(rng) : 1.0);
        const formats::Pose pose{glm::dvec3(vec(100.0f)), formats::Quat{q.x, q.y, q.z, q.w}};
        const float scale = round % 6 == 0 ? 1.0f : 0.5f + unit(rng) * 0.25f;

        std::vector<SolidFace> expected(triangles);
        bool expected_unfit = false, corners_unfit = false;
        for (std::size_t i = 0; i < triangles; ++i) {
            SolidFace& f = expected[i];
            const auto& t = mesh.triangles[first + i];
            f.a = posed_point(pose, mesh.positions[t[0]], scale);
            f.b = posed_point(pose, mesh.positions[t[1]], scale);
            f.c = posed_point(pose, mesh.positions[t[2]], scale);
            if (first + i < mesh.triangle_normals.size()) {
                const glm::dvec3 turned = formats::apply_pose(formats::Pose{glm::dvec3(0.0), pose.rotation},
                                                              glm::dvec3(mesh.triangle_normals[first + i]));
                f.normal = posing::unit_by_factor(glm::vec3(turned));
            } else {
                f.normal = posing::unit_by_factor(glm::cross(f.b - f.a, f.c - f.a));
                corners_unfit |= posing::unfit(f.normal);
            }
            expected_unfit |= posing::unfit(f.normal);
        }
        std::vector<SolidFace> faces(triangles);
        ASSERT_EQ(pose_faces(faces, mesh, first, pose, scale, false), !expected_unfit) << round;
        for (std::size_t i = 0; i < triangles; ++i) {
            EXPECT_EQ(vec_bits(faces[i].a), vec_bits(expected[i].a)) << round << " " << i;
            EXPECT_EQ(vec_bits(faces[i].b), vec_bits(expected[i].b)) << round << " " << i;
            EXPECT_EQ(vec_bits(faces[i].c), vec_bits(expected[i].c)) << round << " " << i;
            EXPECT_EQ(vec_bits(faces[i].normal), vec_bits(expected[i].normal)) << round << " " << i;
        }
        // Normals that already stand for the rotation are kept; the answer is of those it writes.
        std::vector<SolidFace> kept = expected;
        for (SolidFace& f : kept) f.a = f.b = f.c = glm::vec3(0.0f);
        EXPECT_EQ(pose_faces(kept, mesh, first, pose, scale, true), !corners_unfit) << round;
        for (std::size_t i = 0; i < triangles; ++i) {
            EXPECT_EQ(vec_bits(kept[i].normal), vec_bits(expected[i].normal)) << round << " " << i;
            EXPECT_EQ(vec_bits(kept[i].c), vec_bits(expected[i].c)) << round << " " << i;
        }
        // The normals alone, where the mesh has one for each face.
        if (normals == first + triangles) {
            std::vector<SolidFace> turned(triangles);
            EXPECT_EQ(pose_faces(turned, mesh, first, pose, scale, false, true), !expected_unfit) << round;
            for (std::size_t i = 0; i < triangles; ++i) {
                EXPECT_EQ(vec_bits(turned[i].normal), vec_bits(expected[i].normal)) << round << " " << i;
                EXPECT_EQ(vec_bits(turned[i].a), vec_bits(glm::vec3(0.0f))) << round << " " << i;
            }
        }
        (expected_unfit ? unfits : fits) += 1;
    }
    EXPECT_GT(fits, 40);
    EXPECT_GT(unfits, 20);
}

// The least and greatest vertex named, which the posing of a machine's node keeps with its source.
TEST(SolidPosing, NamedVerticesAreTheLeastAndGreatestNamed) {
    formats::Mesh mesh;
    for (std::uint16_t t = 0; t < 9; ++t)
        mesh.triangles.push_back({static_cast<std::uint16_t>(40 + 7 * t % 11), static_cast<std::uint16_t>(3 * t + 5),
                                  static_cast<std::uint16_t>(t == 6 ? 65535 : 60 - t)});
    struct Case {
        std::size_t first, count;
        std::uint32_t lowest, highest;
    };
    for (const Case c : {Case{0, 0, 0xFFFF, 0}, Case{0, 1, 5, 60}, Case{1, 2, 8, 59}, Case{0, 6, 5, 60},
                         Case{0, 9, 5, 65535}, Case{7, 2, 26, 53}}) {
        const auto [lowest, highest] = named_vertices(mesh, c.first, c.count);
        EXPECT_EQ(lowest, c.lowest) << c.first << " " << c.count;
        EXPECT_EQ(highest, c.highest) << c.first << " " << c.count;
    }
}

// The posed reach's lanes round each value as the one-lane rule does, to the bit: the nearest
// float, and std::nextafter away from it when it lies on the wrong side.
TEST(SolidPosing, RoundingOutwardsInLanesIsTheOneLaneRule) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const auto below = [](double v) {
        const float f = static_cast<float>(v);
        return double{f} > v ? std::nextafter(f, -kInf) : f;
    };
    const auto above = [](double v) {
        const float f = static_cast<float>(v);
        return double{f} < v ? std::nextafter(f, kInf) : f;
    };
    std::vector<double> values = {0.0, -0.0, 1e-300, -1e-300, 1e-45, -1e-45, 7e-46, -7e-46, 1.0, -1.0, 0.1, -0.1,
                                  1.0 + 1e-12, -1.0 - 1e-12, std::numeric_limits<float>::max(),
                                  -std::numeric_limits<float>::max(), 3.5e38, -3.5e38, 1e300, -1e300,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 4000; ++i) values.push_back(unit(rng) * std::pow(10.0, static_cast<int>(rng() % 90) - 45));
    const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    for (std::size_t k = 0; k < values.size(); k += 4) {
        // The slack moves some values across zero and onto floats.
        const double slack = k % 3 == 0 ? 0.0 : k % 3 == 1 ? values[k] : 1e-4;
        double lo[4], hi[4];
        for (std::size_t i = 0; i < 4; ++i) lo[i] = values[(k + i) % values.size()], hi[i] = values[(k + i + 5) % values.size()];
        float down[4], up[4];
        round_outwards(lo, hi, slack, down, up);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(bits(down[i]), bits(below(lo[i] - slack))) << lo[i] << " " << slack;
            EXPECT_EQ(bits(up[i]), bits(above(hi[i] + slack))) << hi[i] << " " << slack;
        }
    }
}

}  // namespace
}  // namespace halvore::sim
