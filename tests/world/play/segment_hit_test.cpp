#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "sim/solid.hpp"
#include "tests/world/mesh_fixture.hpp"
#include "world/play/play_solids.hpp"

namespace halvore::world {
namespace {

using test_mesh::node_showing;

// Three boxes of twelve triangles, each a mesh part of its own size, shown by four nodes; with the
// mesh's own normals unless `normals` is false.
std::shared_ptr<const formats::Mesh> boxes_mesh(bool normals) {
    auto m = std::make_shared<formats::Mesh>();
    const std::array<std::array<std::uint16_t, 4>, 6> sides{{{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                              {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
    for (int box = 0; box < 3; ++box) {
        const auto base = static_cast<std::uint16_t>(m->positions.size());
        const glm::vec3 half(0.5f + 0.25f * static_cast<float>(box), 0.5f, 1.0f - 0.25f * static_cast<float>(box));
        for (int k = 0; k < 8; ++k)
            m->positions.push_back({k & 1 ? half.x : -half.x, k & 2 ? half.y : -half.y, k & 4 ? 2 * half.z : 0.0f});
        m->parts.push_back({.first_triangle = static_cast<std::uint16_t>(m->triangles.size()), .triangle_count = 12,
                            .centre = {0, 0, half.z}, .radius = 2.0f});
        for (const auto& q : sides) {
            m->triangles.push_back({static_cast<std::uint16_t>(base + q[0]), static_cast<std::uint16_t>(base + q[1]),
                                    static_cast<std::uint16_t>(base + q[2])});
            m->triangles.push_back({static_cast<std::uint16_t>(base + q[0]), static_cast<std::uint16_t>(base + q[2]),
                                    static_cast<std::uint16_t>(base + q[3])});
        }
    }
    if (normals)
        for (const auto& t : m->triangles)
            m->triangle_normals.push_back(glm::normalize(
                glm::cross(m->positions[t[1]] - m->positions[t[0]], m->positions[t[2]] - m->positions[t[0]])));
    m->nodes = {node_showing(0), node_showing(1), node_showing(2), node_showing(1)};
    return m;
}

// A random rotation; `by` other than 1 makes it no unit, which leaves no reach from the pose.
formats::Quat random_turn(std::mt19937& random, double by = 1.0) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    formats::Quat q{unit(random), unit(random), unit(random), unit(random)};
    const double length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z) / by;
    return {q.w / length, q.x / length, q.y / length, q.z / length};
}

struct Hit {
    std::size_t solid = 0, face = 0;
    std::uint32_t t = 0;
    bool operator==(const Hit&) const = default;
};

// The rule as it stood before any node was passed by: every face of every present solid, its
// corners placed, in order, the first of the nearest.
std::optional<Hit> every_face_hit(const std::vector<sim::Solid>& solids, glm::vec3 start, glm::vec3 end) {
    std::optional<Hit> best;
    float nearest = 2.0f;
    const glm::vec3 d = end - start;
    for (std::size_t s = 0; s < solids.size(); ++s) {
        if (!solids[s].present) continue;
        sim::Solid placed = solids[s];
        sim::place_all_corners(placed);
        for (std::size_t i = 0; i < placed.faces.size(); ++i) {
            const sim::SolidFace& face = placed.faces[i];
            const float along = glm::dot(face.normal, d);
            if (!(std::abs(along) > 0)) continue;
            const float t = glm::dot(face.normal, face.a - start) / along;
            if (!(t >= 0 && t <= 1 && t < nearest)) continue;
            if (!sim::inside_triangle(start + t * d, face.a, face.b, face.c, face.normal)) continue;
            nearest = t;
            best = Hit{s, i, std::bit_cast<std::uint32_t>(t)};
        }
    }
    return best;
}

std::optional<Hit> passing_hit(const std::vector<sim::Solid>& solids, glm::vec3 start, glm::vec3 end) {
    std::optional<Hit> best;
    float nearest = 2.0f;
    for (std::size_t s = 0; s < solids.size(); ++s) {
        if (!solids[s].present) continue;
        if (const auto face = sim::segment_hit_solid(solids[s], start, end, nearest))
            best = Hit{s, *face, std::bit_cast<std::uint32_t>(nearest)};
    }
    return best;
}

// The segment test that passes nodes by their reaches meets the face a walk of every face meets,
// to the bit: among machines re-posed with late corners and reaches from the pose, buildings with
// reaches from their faces or none yet, a node too flat to bound, a solid whose nodes do not
// cover its faces in order and one that is not present; for segments through corners, along
// edges and axes, ending on a face, of no length, not finite and too far to bound.
TEST(SegmentHit, PassingNodesByTheirReachesMeetsWhatEveryFaceMeets) {
    std::mt19937 random(17);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    std::vector<std::vector<sim::Part>> machines(4, std::vector<sim::Part>(1));
    for (auto& parts : machines) {
        parts[0].mesh = boxes_mesh(true);
        parts[0].nodes.assign(4, formats::Pose{});
        parts[0].scale = 1.0f + 0.5f * static_cast<float>(below(3));
    }
    std::vector<sim::Solid> solids(machines.size());
    for (sim::Solid& solid : solids) solid.present = true;  // which a rebuild keeps
    // Buildings, whose normals come from their corners: their reaches only from the faces.
    for (int b = 0; b < 3; ++b) {
        std::vector<sim::Part> parts(1);
        parts[0].mesh = boxes_mesh(false);
        for (int k = 0; k < 4; ++k)
            parts[0].nodes.push_back({glm::dvec3(4.0 * b + 1.5 * k, -3.0 + b, 0.25 * k), random_turn(random)});
        if (b == 0) parts[0].nodes[3] = parts[0].nodes[1];  // the same faces twice: a tie
        parts[0].scale = 1.5f;
        solids.push_back(solid_from_parts(parts, {}, 1, true));
    }
    // A flat node that no reach bounds, and two nodes over the same faces.
    {
        auto flat = std::make_shared<formats::Mesh>(*boxes_mesh(false));
        flat->positions[1] = 0.5f * (flat->positions[0] + flat->positions[3]);
        std::vector<sim::Part> parts(1);
        parts[0].mesh = flat;
        parts[0].nodes.assign(4, formats::Pose{glm::dvec3(1, 1, 0), random_turn(random)});
        parts[0].scale = 2;
        solids.push_back(solid_from_parts(parts, {}, 1, true));
        sim::Solid doubled = solids.back();
        for (sim::SolidNode& node : doubled.nodes) node.faces = {0, std::min<std::size_t>(node.faces.second, 24)};
        solids.push_back(doubled);
        sim::Solid gone = solids[machines.size()];
        gone.present = false;
        solids.push_back(gone);
        solids.push_back(solids[machines.size() + 1]);  // each face tied with an earlier solid's
    }
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    int hits = 0, left = 0, asked = 0;
    for (int round = 0; round < 30; ++round) {
        for (std::size_t m = 0; m < machines.size(); ++m) {
            for (formats::Pose& pose : machines[m][0].nodes) {
                if (below(4) == 0) continue;  // stands still
                pose.translation = glm::dvec3(unit(random), unit(random), unit(random)) * 3.0 + glm::dvec3(8.0 * static_cast<double>(m), 6, 0);
                if (below(3) != 0) pose.rotation = random_turn(random, below(8) == 0 ? 1.2 : 1.0);
            }
            rebuild_standing_from_parts(solids[m], machines[m], {}, 1, false);
        }
        // Some reaches worked out from the faces, as the sweeps leave them.
        for (sim::Solid& solid : solids)
            for (const sim::SolidNode& node : solid.nodes)
                if (below(3) == 0) sim::node_reach(solid, node);
        for (int k = 0; k < 80; ++k) {
            const sim::Solid& aim = solids[below(static_cast<std::uint32_t>(solids.size()))];
            sim::Solid placed = aim;
            sim::place_all_corners(placed);
            const sim::SolidFace& f = placed.faces[below(static_cast<std::uint32_t>(placed.faces.size()))];
            // A corner, a point of an edge or one inside.
            const std::array<float, 3> weights{0.0f, 1.0f, static_cast<float>(unit(random) * 0.5 + 0.5)};
            const float u = weights[below(3)], v = weights[below(3)] * (1.0f - u);
            const glm::vec3 at = f.a + u * (f.b - f.a) + v * (f.c - f.a);
            glm::vec3 d(unit(random), unit(random), unit(random));
            if (k % 4 == 1) {  // along an axis
                d = glm::vec3(0.0f);
                d[below(3)] = below(2) ? 2.0f : -2.0f;
            }
            if (k % 4 == 2) d = f.b - f.a;  // along an edge
            glm::vec3 start = at - d * static_cast<float>(unit(random) + 1.5), end = k % 8 == 3 ? at : at + d;
            const auto anywhere = [&] { return glm::vec3(unit(random), unit(random), unit(random)) * 12.0f; };
            if (k % 16 == 5) end = start;
            if (k % 16 == 11) start = anywhere(), end = anywhere();
            // Last in the round, as they place every corner: not finite, and beyond the reaches' range.
            if (k >= 64 && k % 8 == 7) (below(2) ? start : end)[below(3)] = below(2) ? nan : inf;
            if (k >= 64 && k % 8 == 1) start.x += 2e4f, end.x += 2e4f;
            const auto want = every_face_hit(solids, start, end);
            std::size_t stale_before = 0, stale_after = 0;
            for (const sim::Solid& solid : solids)
                for (const sim::SolidNode& node : solid.nodes) stale_before += node.corners_stale;
            const auto got = passing_hit(solids, start, end);
            for (const sim::Solid& solid : solids)
                for (const sim::SolidNode& node : solid.nodes) stale_after += node.corners_stale;
            ASSERT_EQ(got, want) << round << " " << k;
            hits += want.has_value();
            left += stale_after > 0;  // a walk of every face would have placed them
            ++asked;
        }
    }
    EXPECT_GT(hits, asked / 2);
    EXPECT_GT(left, asked / 2);
}

}  // namespace
}  // namespace halvore::world
