#include "world/bases/cdt.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/panic.hpp"

namespace halvore::world {
namespace {

using Ring = std::vector<glm::vec2>;
using Tris = std::vector<CdtTriangle>;

glm::dvec2 at(const Ring& outline, const Ring& hole, std::size_t i) {
    return i < outline.size() ? glm::dvec2(outline[i]) : glm::dvec2(hole[i - outline.size()]);
}

double signed_area(const Ring& ring) {
    double s = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const glm::dvec2 a(ring[i]), b(ring[(i + 1) % ring.size()]);
        s += a.x * b.y - a.y * b.x;
    }
    return s / 2;
}

double orient(glm::dvec2 p, glm::dvec2 q, glm::dvec2 r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); }

double in_circle(glm::dvec2 a, glm::dvec2 b, glm::dvec2 c, glm::dvec2 p) {
    const glm::dvec2 A = a - p, B = b - p, C = c - p;
    const double a2 = A.x * A.x + A.y * A.y, b2 = B.x * B.x + B.y * B.y, c2 = C.x * C.x + C.y * C.y;
    return A.x * (B.y * c2 - C.y * b2) - A.y * (B.x * c2 - C.x * b2) + a2 * (B.x * C.y - C.x * B.y);
}

// Checks a simple outline with an optional simple hole inside it against what any constrained
// Delaunay triangulation of that region must satisfy.
void expect_sound(const Ring& outline, const Ring& hole, const Tris& tris) {
    const std::size_t a = outline.size(), b = hole.size(), n = a + b;
    // Euler: a polygon with h holes and n boundary points has n + 2h - 2 triangles.
    EXPECT_EQ(tris.size(), b >= 3 ? n : n - 2);
    double area = 0;
    std::map<std::pair<std::size_t, std::size_t>, std::vector<std::size_t>> opposite;  // directed edge -> vertex
    for (const CdtTriangle& t : tris) {
        const glm::dvec2 p0 = at(outline, hole, t[0]), p1 = at(outline, hole, t[1]), p2 = at(outline, hole, t[2]);
        const double o = orient(p0, p1, p2);
        EXPECT_GT(o, 0) << "clockwise or flat triangle";
        area += o / 2;
        for (int e = 0; e < 3; ++e) opposite[{t[e], t[(e + 1) % 3]}].push_back(t[(e + 2) % 3]);
    }
    const double want = std::abs(signed_area(outline)) - (b >= 3 ? std::abs(signed_area(hole)) : 0.0);
    EXPECT_NEAR(area, want, 1e-6 * std::max(1.0, want));
    std::set<std::pair<std::size_t, std::size_t>> constraints;
    for (std::size_t i = 0; i < a; ++i) constraints.insert(std::minmax(i, (i + 1) % a));
    for (std::size_t j = 0; b >= 3 && j < b; ++j) constraints.insert(std::minmax(a + j, a + (j + 1) % b));
    for (const auto& [u, v] : constraints)
        EXPECT_TRUE(opposite.contains({u, v}) || opposite.contains({v, u})) << "edge " << u << "-" << v << " missing";
    for (const auto& [edge, across] : opposite) {
        EXPECT_EQ(across.size(), 1u) << "overlapping triangles";
        const auto [u, v] = edge;
        if (constraints.contains(std::minmax(u, v))) continue;
        const auto other = opposite.find({v, u});
        ASSERT_NE(other, opposite.end()) << "free edge on the boundary";
        const double value = in_circle(at(outline, hole, u), at(outline, hole, v), at(outline, hole, across[0]),
                                       at(outline, hole, other->second[0]));
        EXPECT_LE(value, 1e-9) << "edge " << u << "-" << v << " is not locally Delaunay";
    }
}

TEST(Cdt, ExamplesGiveTheirTriangles) {
    EXPECT_TRUE(cdt_triangulate({}, {}).empty());
    EXPECT_TRUE(cdt_triangulate(Ring{{0, 0}}, Ring{{0, 0}, {1, 0}, {0, 1}}).empty());
    EXPECT_TRUE(cdt_triangulate(Ring{{0, 0}, {1, 0}}, {}).empty());
    EXPECT_TRUE(cdt_triangulate(Ring{{0, 0}, {1, 1}, {2, 2}}, {}).empty());
    EXPECT_EQ(cdt_triangulate(Ring{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {}), (Tris{{0, 1, 2}, {0, 2, 3}}));
    EXPECT_EQ(cdt_triangulate(Ring{{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {}), (Tris{{1, 0, 2}, {2, 0, 3}}));

    const Ring square{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, hole{{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    const Tris framed = cdt_triangulate(square, hole);
    EXPECT_EQ(framed.size(), 8u);
    for (const CdtTriangle& t : framed) {
        const glm::dvec2 c = (at(square, hole, t[0]) + at(square, hole, t[1]) + at(square, hole, t[2])) / 3.0;
        EXPECT_FALSE(c.x > 1 && c.x < 3 && c.y > 1 && c.y < 3);
    }
    expect_sound(square, hole, framed);

    const Ring notch{{0, 0}, {2, 0}, {2, 2}, {1, 1}, {0, 2}};
    const Tris concave = cdt_triangulate(notch, {});
    EXPECT_EQ(concave.size(), 3u);
    expect_sound(notch, {}, concave);

    // Below 1e-9 in extent the half-extent is 0.5e-9, so the points are still told apart.
    const Ring tiny{{0, 0}, {1e-10f, 0}, {1e-10f, 1e-10f}, {0, 1e-10f}};
    EXPECT_EQ(cdt_triangulate(tiny, {}).size(), 2u);
}

TEST(Cdt, WindingAndHoleOfTooFewPoints) {
    // A clockwise hole is cut out too; a hole of two points adds vertices but no edges.
    const Ring square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    expect_sound(square, Ring{{1, 1}, {1, 3}, {3, 3}, {3, 1}}, cdt_triangulate(square, Ring{{1, 1}, {1, 3}, {3, 3}, {3, 1}}));
    const Tris two = cdt_triangulate(square, Ring{{1, 1}, {3, 3}});
    double area = 0;
    for (const CdtTriangle& t : two)
        area += orient(at(square, Ring{{1, 1}, {3, 3}}, t[0]), at(square, Ring{{1, 1}, {3, 3}}, t[1]),
                       at(square, Ring{{1, 1}, {3, 3}}, t[2])) / 2;
    EXPECT_NEAR(area, 16.0, 1e-9);
    EXPECT_EQ(two.size(), 6u);
}

Ring star(std::mt19937& random, std::size_t count, float lo, float hi, glm::vec2 centre) {
    std::uniform_real_distribution<float> radius(lo, hi), jitter(-0.3f, 0.3f);
    Ring ring;
    for (std::size_t i = 0; i < count; ++i) {
        const float angle = (static_cast<float>(i) + jitter(random)) * 2.0f * std::numbers::pi_v<float> / static_cast<float>(count);
        const float r = radius(random);
        ring.emplace_back(centre.x + r * std::cos(angle), centre.y + r * std::sin(angle));
    }
    return ring;
}

TEST(Cdt, RandomRegionsPassTheOracle) {
    std::mt19937 random(27);
    for (int round = 0; round < 200; ++round) {
        std::uniform_int_distribution<std::size_t> count(3, 40);
        const glm::vec2 centre(static_cast<float>(round) * 13.5f, -7.25f * static_cast<float>(round));
        const float scale = round % 3 == 0 ? 0.01f : round % 3 == 1 ? 1.0f : 250.0f;
        // With a hole, six or more outline points keep every outline edge clear of it.
        const std::size_t corners = std::max<std::size_t>(count(random), round % 2 == 1 ? 6 : 3);
        Ring outline = star(random, corners, 0.6f * scale, 1.0f * scale, centre);
        Ring hole;
        if (round % 2 == 1) hole = star(random, count(random), 0.1f * scale, 0.3f * scale, centre);
        if (round % 4 == 3) std::reverse(outline.begin(), outline.end());
        SCOPED_TRACE(round);
        expect_sound(outline, hole, cdt_triangulate(outline, hole));
    }
}

TEST(Cdt, RepeatedPointsDoNotOverlap) {
    // A closing point equal to the first, and a doubled corner, as building footprints have them.
    const Ring closed{{0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
    const Tris tris = cdt_triangulate(closed, {});
    double area = 0;
    for (const CdtTriangle& t : tris) {
        for (std::size_t i : t) EXPECT_LT(i, closed.size());
        area += orient(at(closed, {}, t[0]), at(closed, {}, t[1]), at(closed, {}, t[2])) / 2;
    }
    EXPECT_NEAR(area, 4.0, 1e-9);
    EXPECT_EQ(tris.size(), 2u);
}

TEST(Cdt, DegenerateInputEndsWithAnAnswer) {
    const std::vector<std::pair<Ring, Ring>> cases{
        {Ring(12, glm::vec2(3, 3)), {}},                                     // one point, repeated
        {Ring{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, {}},         // collinear
        {Ring{{0, 0}, {2, 2}, {2, 0}, {0, 2}}, {}},                         // a crossing outline
        {Ring{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, Ring{{-1, 2}, {5, 2}, {2, 5}}},  // a hole crossing it
        {Ring{{0, 0}, {4, 0}, {0, 0}, {4, 0}}, Ring{{2, 2}, {2, 2}, {2, 2}}},
        {Ring{{0, 0}, {NAN, 1}, {1, 1}, {1, INFINITY}}, {}},
    };
    for (const auto& [outline, hole] : cases) {
        const Tris tris = cdt_triangulate(outline, hole);
        for (const CdtTriangle& t : tris)
            for (std::size_t i : t) EXPECT_LT(i, outline.size() + hole.size());
    }
    EXPECT_TRUE(cdt_triangulate(Ring{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {}).empty());
}

TEST(Cdt, PointsOnASmallLatticeAnswerSoundly) {
    // Repeats, collinear runs, crossings and cocircular points all at once.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> coordinate(-3, 3), corners(3, 9), holes(0, 5);
    for (int round = 0; round < 400; ++round) {
        Ring outline, hole;
        for (int i = corners(random); i > 0; --i) outline.emplace_back(coordinate(random), coordinate(random));
        for (int i = holes(random); i > 0; --i) hole.emplace_back(coordinate(random) * 0.5f, coordinate(random) * 0.5f);
        for (const CdtTriangle& t : cdt_triangulate(outline, hole)) {
            for (std::size_t i : t) ASSERT_LT(i, outline.size() + hole.size());
            EXPECT_GT(orient(at(outline, hole, t[0]), at(outline, hole, t[1]), at(outline, hole, t[2])), 0) << round;
        }
    }
}

TEST(Cdt, SymmetricRegionsStayCheap) {
    // Regular polygons about the box centre, with concentric holes: cocircular points everywhere.
    for (std::size_t count : {4u, 6u, 8u, 16u, 32u}) {
        Ring outer, inner;
        for (std::size_t i = 0; i < count; ++i) {
            const double angle = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count);
            outer.emplace_back(static_cast<float>(10 * std::cos(angle)), static_cast<float>(10 * std::sin(angle)));
            inner.emplace_back(static_cast<float>(5 * std::cos(angle)), static_cast<float>(5 * std::sin(angle)));
        }
        const Tris plain = cdt_triangulate(outer, {});
        EXPECT_EQ(plain.size(), count - 2);
        const Tris framed = cdt_triangulate(outer, inner);
        EXPECT_EQ(framed.size(), 2 * count) << count;
    }
    // A grid of points on the outline's edges: many cocircular quadruples.
    Ring grid;
    for (int i = 0; i < 8; ++i) grid.emplace_back(static_cast<float>(i), 0.0f);
    for (int i = 0; i < 8; ++i) grid.emplace_back(8.0f, static_cast<float>(i));
    for (int i = 8; i > 0; --i) grid.emplace_back(static_cast<float>(i), 8.0f);
    for (int i = 8; i > 0; --i) grid.emplace_back(0.0f, static_cast<float>(i));
    const Tris tris = cdt_triangulate(grid, {});
    double area = 0;
    for (const CdtTriangle& t : tris) area += orient(at(grid, {}, t[0]), at(grid, {}, t[1]), at(grid, {}, t[2])) / 2;
    EXPECT_NEAR(area, 64.0, 1e-9);
}

TEST(Cdt, FlipsThatComeBackEndAsTheirLastPassWould) {
    // This quadrilateral with one loose point inside sends the legalisation round a cycle of four
    // passes; run out to the pass cap it ends with these triangles.
    const Ring quad{{-2, -2}, {0, -2}, {1, 3}, {-3, 1}}, point{{-0.5f, 0}};
    EXPECT_EQ(cdt_triangulate(quad, point), (Tris{{0, 1, 4}, {3, 0, 4}, {1, 2, 4}, {2, 3, 4}}));
}

TEST(Cdt, APlaceMetAgainIsOnePoint) {
    // Two lobes touching at (2, 2), listed twice: the second listing is the first point.
    const Ring lobes{{0, 0}, {2, 2}, {4, 0}, {4, 4}, {2, 2}, {0, 4}};
    const Tris tris = cdt_triangulate(lobes, {});
    double area = 0;
    for (const CdtTriangle& t : tris) {
        EXPECT_NE(t[0], 4u);
        EXPECT_NE(t[1], 4u);
        EXPECT_NE(t[2], 4u);
        area += orient(at(lobes, {}, t[0]), at(lobes, {}, t[1]), at(lobes, {}, t[2])) / 2;
    }
    EXPECT_NEAR(area, 8.0, 1e-9);
    // A hole corner on the outline's corner is the outline's point.
    const Ring square{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, corner{{0, 0}, {2, 1}, {1, 2}};
    for (const CdtTriangle& t : cdt_triangulate(square, corner))
        for (std::size_t i : t) EXPECT_NE(i, 4u);
}

TEST(Cdt, RoundOutlinesOfManyPoints) {
    // Hundreds of nearly cocircular points: in-circle values fall inside the tolerance.
    Ring outer, inner;
    for (int i = 0; i < 256; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / 256;
        outer.emplace_back(static_cast<float>(30 * std::cos(angle)), static_cast<float>(30 * std::sin(angle)));
    }
    for (int i = 0; i < 64; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / 64;
        inner.emplace_back(static_cast<float>(9 * std::cos(angle)), static_cast<float>(9 * std::sin(angle)));
    }
    expect_sound(outer, inner, cdt_triangulate(outer, inner));
}

TEST(Cdt, TooManyPointsGiveNothing) {
    Ring big;
    for (std::size_t i = 0; i <= kMaxCdtPoints; ++i) big.emplace_back(static_cast<float>(i), static_cast<float>(i % 2));
    EXPECT_TRUE(cdt_triangulate(big, {}).empty());
}

TEST(Cdt, OutlineSlope) {
    const std::vector<glm::vec3> level{{0, 0, 5}, {4, 0, 5}, {4, 4, 5}, {0, 4, 5}};
    EXPECT_EQ(triangulate_outline({}, level), 1.0f);
    EXPECT_EQ(triangulate_outline({}, {}), 1.0f);
    EXPECT_EQ(triangulate_outline({}, std::vector<glm::vec3>{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}), 1.0f);
    const float theta = 0.3f;
    std::vector<glm::vec3> tilted;
    for (const glm::vec3& p : level) tilted.emplace_back(p.x, p.y, p.x * std::tan(theta));
    EXPECT_NEAR(triangulate_outline({}, tilted), std::cos(theta), 1e-6);
}

// Star-shaped rings of lattice points (exact in every float type), in angle order.
Ring lattice_star(std::mt19937& random, std::size_t count, int lo, int hi, float step) {
    std::uniform_int_distribution<int> coordinate(-hi, hi);
    std::vector<std::pair<int, int>> points;
    while (points.size() < count) {
        const int x = coordinate(random), y = coordinate(random);
        if (x * x + y * y < lo * lo || x * x + y * y > hi * hi) continue;
        points.emplace_back(x, y);
    }
    const auto upper = [](std::pair<int, int> p) { return p.second > 0 || (p.second == 0 && p.first > 0); };
    std::sort(points.begin(), points.end(), [&](auto p, auto q) {
        if (upper(p) != upper(q)) return upper(p);
        const long cross = static_cast<long>(p.first) * q.second - static_cast<long>(p.second) * q.first;
        return cross != 0 ? cross > 0 : p < q;
    });
    Ring ring;
    for (const auto& [x, y] : points) ring.emplace_back(static_cast<float>(x) * step, static_cast<float>(y) * step);
    return ring;
}

// The triangle lists of many random regions, folded into one number: a change in any list's
// triangles or their order shows. The number is what the triangulation gave before its work lists
// were made cheaper.
TEST(Cdt, RandomRegionsKeepTheirTriangleLists) {
    std::mt19937 random(41);
    std::uint64_t fold = 1469598103934665603ull;
    std::size_t triangles = 0;
    for (int round = 0; round < 300; ++round) {
        std::uniform_int_distribution<std::size_t> count(3, round % 5 == 0 ? 120 : 40);
        const float step = round % 3 == 0 ? 0.125f : round % 3 == 1 ? 1.0f : 8.0f;
        Ring outline = lattice_star(random, count(random), 20, 40, step);
        Ring hole;
        if (round % 2 == 1) hole = lattice_star(random, count(random), 3, 12, step);
        if (round % 4 == 3) std::reverse(outline.begin(), outline.end());
        for (const CdtTriangle& t : cdt_triangulate(outline, hole)) {
            for (const std::size_t i : t) fold = (fold ^ i) * 1099511628211ull;
            ++triangles;
        }
        fold = (fold ^ 0xFFu) * 1099511628211ull;
    }
    EXPECT_EQ(triangles, 11661u);
    EXPECT_EQ(fold, 13198977924536788909ull);
}

TEST(Cdt, InCircleFlagsFollowTheDeterminantAndLeaveTheCircleOut) {
    // Three points on the unit circle, counter-clockwise and clockwise; a triangle of a larger circle.
    // The test presumes counter-clockwise triangles: a clockwise one marks the points outside it.
    const std::vector<glm::dvec2> points{{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {3, 0}, {0, 3}, {-3, 0}};
    const Tris triangles{{0, 1, 2}, {2, 1, 0}, {4, 5, 6}};
    struct Case {
        const char* name;
        glm::dvec2 p;
        std::vector<bool> flags;
    };
    const std::vector<Case> cases{
        {"the centre", {0, 0}, {true, false, true}},
        {"on the unit circle", {0, -1}, {false, false, true}},
        {"between the circles", {0, -2}, {false, true, true}},
        {"outside both", {0, -3.5}, {false, true, false}},
        {"on the large circle", {0, -3}, {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(in_circle_flags(triangles, points, c.p), c.flags);
    }
    EXPECT_TRUE(in_circle_flags({}, points, {0, 0}).empty());
    const Tris outside{{0, 1, 7}};
    EXPECT_THROW(in_circle_flags(outside, points, {0, 0}), platform::Panic);
}

TEST(Cdt, OutlineTrianglesKeepTheirOrderAndPassTheFilters) {
    // A 4x4 square with a 2x2 hole; points 8 to 11 are further points of the outline's list, 12 is a
    // vertex of the enclosing triangle.
    const std::vector<glm::dvec2> points{{0, 0}, {4, 0}, {4, 4}, {0, 4},     {1, 1},         {3, 1},         {3, 3},
                                         {1, 3}, {1, 0}, {0.5, 1e-12}, {0.5, 2e-12}, {6, 2}, {2, 2}};
    const std::size_t n = 12;
    const Tris triangles{
        {0, 1, 5},   // kept
        {0, 5, 1},   // clockwise
        {4, 5, 6},   // in the hole
        {0, 8, 9},   // cross product exactly 1e-12
        {0, 8, 10},  // cross product 2e-12: kept
        {1, 11, 2},  // centroid outside the outline
        {0, 1, 12},  // an enclosing vertex, inside and counter-clockwise
        {2, 3, 7},   // kept
        {0, 1, 5},   // met again: kept again, in its place
    };
    const std::vector<std::size_t> square{0, 1, 2, 3}, turned{3, 2, 1, 0}, hole{4, 5, 6, 7}, two{4, 5};
    struct Case {
        const char* name;
        std::vector<std::size_t> outline, hole;
        Tris kept;
    };
    const std::vector<Case> cases{
        {"outline and hole", square, hole, {{0, 1, 5}, {0, 8, 10}, {2, 3, 7}, {0, 1, 5}}},
        {"a clockwise ring", turned, hole, {{0, 1, 5}, {0, 8, 10}, {2, 3, 7}, {0, 1, 5}}},
        {"a hole of two points is none", square, two, {{0, 1, 5}, {4, 5, 6}, {0, 8, 10}, {2, 3, 7}, {0, 1, 5}}},
        {"no outline", {}, hole, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collect_outline_triangles(triangles, n, points, c.outline, c.hole), c.kept);
    }
    EXPECT_TRUE(collect_outline_triangles({}, n, points, square, hole).empty());
    const std::vector<std::size_t> beyond{0, 1, 13};
    EXPECT_THROW(collect_outline_triangles(triangles, 14, points, square, hole), platform::Panic);
    EXPECT_THROW(collect_outline_triangles(triangles, n, points, beyond, hole), platform::Panic);
}

}  // namespace
}  // namespace halvore::world
