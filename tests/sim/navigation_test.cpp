/*
 * Checks the navigation mesh from polygon to cut: how areals are clipped into triangles and
 * linked, how points are looked up, and what cutting outlines does to triangles, graph and
 * lookups. Scenes are map fixtures passed through navigation_of, with square_field supplying the
 * larger ones. Several tests hold a fast structure against a slow, plain answer worked out beside
 * it, such as a scan of the near areals' triangles. Random input comes from a seeded generator, so
 * a failing round repeats. Where a lookup outlives changes, the triangles are altered and logged
 * first, then the lookup is brought up to date and asked.
 */
#include "sim/navigation.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "sim/nav_corners.hpp"
#include "sim/nav_locate.hpp"
#include "sim/nav_near.hpp"
#include "tests/sim/nav_fixture.hpp"

namespace halvore::sim {
namespace {

using test::areal;
using test::ArealMapFixture;
using test::navigation_of;

using Corners = std::vector<std::array<float, 3>>;

// Drops the heights but keeps the order of triangles and corners, so comparing two results demands
// the same list, not just the same set of triangles.
std::vector<std::array<glm::vec2, 3>> triangles_of(const Navigation& nav) {
    std::vector<std::array<glm::vec2, 3>> out;
    for (const auto& t : nav.triangles) out.push_back({glm::vec2(t.corners[0]), glm::vec2(t.corners[1]), glm::vec2(t.corners[2])});
    return out;
}

// A xorshift generator whose state is the caller's variable. The seed must not be zero, since zero
// stays zero. Dropping the low 8 bits leaves 24, which a float holds exactly, and scaling by 2^-24
// gives a value from 0 up to but not including 1; the casts to an index in the tests rely on that
// upper limit.
float walk_random_for_test(std::uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<float>(x >> 8) * 0x1p-24f;
}

// Positive when the corners run counter-clockwise in plan, negative when clockwise: (0, 0), (10,
// 0), (0, 10) gives 100 / 2 = 50.
float signed_area(const NavTriangle& t) {
    const glm::vec2 a{t.corners[0]}, b{t.corners[1]}, c{t.corners[2]};
    return ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
}

TEST(EarClipping, ChoosesEarsByShortestDiagonalThenPosition) {
    struct Case {
        const char* name;
        Corners polygon;
        std::vector<std::array<glm::vec2, 3>> triangles;
    };
    // A clipped triangle lists the corner before the ear, the ear, then the corner after it. For
    // the kite, the squared diagonal from 0 to 2 is 36 + 36 = 72, and from 1 to 3 it is 121 + 121
    // = 242. Positions 1 and 3 both cut along the shorter one, and the lower position is taken.
    const std::vector<Case> cases = {
        // A square's two ears tie: position 0 keeps its place, the diagonal runs from 3 to 1.
        {"square", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
         {{{{0, 10}, {0, 0}, {10, 0}}}, {{{10, 0}, {10, 10}, {0, 10}}}}},
        // The diagonal from 0 to 2 is the shorter one, so the ear at position 1 wins.
        {"kite", {{0, 0, 0}, {8, -3, 0}, {6, 6, 0}, {-3, 8, 0}},
         {{{{0, 0}, {8, -3}, {6, 6}}}, {{{0, 0}, {6, 6}, {-3, 8}}}}},
        // Clockwise: no ear at all, a fan from the first vertex.
        {"clockwise", {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}},
         {{{{0, 0}, {0, 10}, {10, 10}}}, {{{0, 0}, {10, 10}, {10, 0}}}}},
        {"two points", {{0, 0, 0}, {1, 0, 0}}, {}},
    };
    for (const auto& c : cases) {
        ArealMapFixture map;
        map.areals.push_back(areal(c.polygon));
        const auto nav = navigation_of(map);
        EXPECT_EQ(triangles_of(nav), c.triangles) << c.name;
    }
}

TEST(EarClipping, ConcavePolygonGivesCounterClockwiseTrianglesCoveringIt) {
    // An L and a comb with five teeth: n - 2 triangles, each counter-clockwise, areas adding up.
    Corners comb{{0, 0, 0}, {50, 0, 0}};
    // Goes from right to left, adding the top of each tooth and then the floor, at height 5, of
    // the gap to its left.
    for (int i = 4; i >= 0; --i) {
        const float x = 10.0f * static_cast<float>(i);
        comb.push_back({x + 10, 20, 0});
        comb.push_back({x + 5, 20, 0});
        comb.push_back({x + 5, 5, 0});
        comb.push_back({x, 5, 0});
    }
    // The leftmost tooth gets no gap: the floor corner (0, 5) is dropped and (5, 5) becomes (0,
    // 20). That tooth is 10 wide, with (5, 20) as a collinear corner in the middle of its top. 21
    // corners remain, so 19 triangles are expected.
    comb.pop_back();
    comb.back() = {0, 20, 0};
    // The L is 100 x 20 + 20 x 80 = 3600. The comb is a base of 50 x 5, four teeth of 5 x 15 and
    // the wide one of 10 x 15: 250 + 300 + 150 = 700.
    const std::vector<std::pair<Corners, float>> polygons = {
        {{{0, 0, 0}, {100, 0, 0}, {100, 20, 0}, {20, 20, 0}, {20, 100, 0}, {0, 100, 0}}, 3600},
        {comb, 50 * 5 + 4 * 5 * 15 + 10 * 15},
    };
    for (const auto& [polygon, area] : polygons) {
        ArealMapFixture map;
        map.areals.push_back(areal(polygon));
        const auto nav = navigation_of(map);
        ASSERT_EQ(nav.triangles.size(), polygon.size() - 2);
        float sum = 0;
        // The sum alone could hide a flipped triangle behind an overlap, so the sign of each area
        // is checked as well. It also rules out a flat triangle over the comb's collinear corner.
        for (const auto& t : nav.triangles) {
            EXPECT_GT(signed_area(t), 0);
            sum += signed_area(t);
        }
        EXPECT_FLOAT_EQ(sum, area);
    }
}

// The clipping as written: rescan every position after every clip. The navigation keeps what it
// learnt about each position instead; both must give the same triangles.
std::vector<std::array<glm::vec2, 3>> plain_ear_clipping(const Corners& polygon) {
    // The decisions are made in double, but the emitted triangles copy the polygon's own floats,
    // so the result can be compared exactly.
    std::vector<glm::dvec2> p;
    for (const auto& v : polygon) p.emplace_back(double{v[0]}, double{v[1]});
    // Indices of the corners still to be clipped, in polygon order. The positions k below refer to
    // this list and shift when an ear is removed; the indices stored in it do not.
    std::vector<std::size_t> list(p.size());
    for (std::size_t i = 0; i < list.size(); ++i) list[i] = i;
    std::vector<std::array<glm::vec2, 3>> out;
    auto emit = [&](std::size_t a, std::size_t b, std::size_t c) {
        auto at = [&](std::size_t i) { return glm::vec2(polygon[i][0], polygon[i][1]); };
        out.push_back({at(a), at(b), at(c)});
    };
    if (list.size() < 3) return out;
    auto is_ear = [&](std::size_t k) {
        const std::size_t m = list.size();
        const std::size_t ia = list[(k + m - 1) % m], ib = list[k], ic = list[(k + 1) % m];
        const glm::dvec2 a = p[ia], b = p[ib], c = p[ic];
        const double cross = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        // The cross product must exceed 1e-9 times the lengths of both edges, which asks for a
        // left turn of more than about 1e-9 radians whatever the polygon's size. A right turn and
        // a straight corner fail, and so does a repeated point, where both sides are 0. The
        // negated form refuses a NaN too.
        if (!(cross > 1e-9 * std::sqrt((c.x - b.x) * (c.x - b.x) + (c.y - b.y) * (c.y - b.y)) *
                          std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y))))
            return false;
        for (const std::size_t j : list) {
            // The ear's own corners are skipped by index, not by place. Another corner at the same
            // spot as one of them is still tested, and since the border counts as inside below, it
            // stops the ear.
            if (j == ia || j == ib || j == ic) continue;
            const glm::dvec2 q = p[j];
            if ((b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y) >= 0 &&
                (c.x - b.x) * (q.y - b.y) - (q.x - b.x) * (c.y - b.y) >= 0 &&
                (a.x - c.x) * (q.y - c.y) - (q.x - c.x) * (a.y - c.y) >= 0)
                return false;
        }
        return true;
    };
    while (list.size() > 3) {
        const std::size_t m = list.size();
        std::optional<std::size_t> best;
        double best_diag = 0;
        for (std::size_t k = 0; k < m; ++k) {
            if (!is_ear(k)) continue;
            const glm::dvec2 a = p[list[(k + m - 1) % m]], c = p[list[(k + 1) % m]];
            const double diag = (c.x - a.x) * (c.x - a.x) + (c.y - a.y) * (c.y - a.y);
            // Strictly shorter, so the lowest position stays on a tie. In the 10 x 10 square all
            // four squared diagonals are 200, position 0 is kept, and the first triangle is
            // corners 3, 0, 1.
            if (!best || diag < best_diag) {
                best = k;
                best_diag = diag;
            }
        }
        // No ear is left, as with a clockwise shape or some self-crossing ones. The remaining m
        // corners become a fan of m - 2 triangles, so the total is still the corner count less 2,
        // though triangles of the fan may be clockwise or flat.
        if (!best) {
            for (std::size_t i = 1; i + 1 < m; ++i) emit(list[0], list[i], list[i + 1]);
            return out;
        }
        emit(list[(*best + m - 1) % m], list[*best], list[(*best + 1) % m]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(*best));
    }
    // The last three corners are emitted without an ear test, starting at the lowest remaining
    // index: after the square's first clip they are 1, 2, 3.
    emit(list[0], list[1], list[2]);
    return out;
}

TEST(EarClipping, SameTrianglesAsRescanningEveryPosition) {
    // Star-shaped polygons with jagged radii, some with corners on a coarse lattice (collinear
    // and repeated points), some with their order shuffled into self-crossing shapes.
    std::uint32_t seed = 12345;
    auto next = [&] { return walk_random_for_test(seed); };
    // The three variations have periods 3, 4 and 5, so they also meet: round 57 has lattice
    // corners, swapped corners and a reversed order at once. Corner counts run from 4 to 40.
    for (int round = 0; round < 200; ++round) {
        const int n = 4 + round % 37;
        Corners polygon;
        for (int i = 0; i < n; ++i) {
            const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
            const float r = 10 + 40 * next();
            float x = r * std::cos(angle), y = r * std::sin(angle);
            if (round % 3 == 0) {
                x = std::round(x / 10) * 10;
                y = std::round(y / 10) * 10;
            }
            polygon.push_back({x, y, 0});
        }
        if (round % 4 == 1)
            for (int i = 0; i < n / 3; ++i)
                std::swap(polygon[static_cast<std::size_t>(next() * n)], polygon[static_cast<std::size_t>(next() * n)]);
        if (round % 5 == 2) std::reverse(polygon.begin(), polygon.end());
        ArealMapFixture map;
        map.areals.push_back(areal(polygon));
        EXPECT_EQ(triangles_of(navigation_of(map)), plain_ear_clipping(polygon)) << round;
    }
    // Combs of uneven teeth: the long thin triangles of a concave areal, teeth and base, and
    // corners on the cells' edges.
    for (const int teeth : {5, 14, 50}) {
        // Teeth are 4 apart and 2 wide, with tops at 50, 43 and 36 in turn.
        Corners comb{{0, 0, 0}, {4.0f * static_cast<float>(teeth), 0, 0}};
        for (int i = teeth - 1; i >= 0; --i) {
            const float x = 4.0f * static_cast<float>(i), h = 50.0f - static_cast<float>(i % 3) * 7.0f;
            for (const auto& c : {std::array<float, 3>{x + 4, h, 0}, {x + 2, h, 0}, {x + 2, 5, 0}, {x, 5, 0}})
                comb.push_back(c);
        }
        // Moves the last floor corner from (0, 5) up to (0, 50). The edge from (2, 5) then slants
        // up to it and leaves a tooth along x = 0 that narrows to a point.
        comb.back() = {0, 50, 0};
        ArealMapFixture map;
        map.areals.push_back(areal(comb));
        EXPECT_EQ(triangles_of(navigation_of(map)), plain_ear_clipping(comb)) << teeth;
    }
}

// Runs once with the link in both directions and once with areal 0 alone naming areal 1. In the
// second case the way back has to stay empty, for triangles and nodes alike: a link is not
// mirrored by the build.
TEST(Navigation, LinksTrianglesInsideAndAcrossAreals) {
    for (const bool both : {true, false}) {
        ArealMapFixture map;
        map.areals.push_back(areal({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}));
        map.areals.push_back(areal({{10, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10, 10, 0}}));
        map.areals[0].links[1] = {1, 3};
        if (both) map.areals[1].links[3] = {0, 1};
        const auto nav = navigation_of(map);
        // Slot k of a triangle's neighbours lies across the edge from its corner k to the next.
        // Triangle 0 is corners 3, 0, 1 of its areal, so slot 2 is the edge from 1 to 3. Triangles
        // 2 and 3 belong to areal 1.
        ASSERT_EQ(nav.triangles.size(), 4u);
        // Inside areal 0: triangle 0 (3, 0, 1) and 1 (1, 2, 3) share the diagonal 3-1.
        EXPECT_EQ(nav.triangles[0].neighbours[2], 1u);
        EXPECT_EQ(nav.triangles[1].neighbours[2], 0u);
        // Edge 1 of areal 0 (from 1 to 2) is edge 0 of triangle 1; areal 1's edge 3 (3 to 0) is
        // edge 0 of triangle 2 (3, 0, 1).
        EXPECT_EQ(nav.triangles[1].neighbours[0], 2u);
        EXPECT_EQ(nav.triangles[2].neighbours[0], both ? std::optional<std::uint32_t>{1} : std::nullopt);
        EXPECT_EQ(nav.nodes.size(), 2u);
        EXPECT_EQ(nav.nodes[0].neighbours, std::vector<std::uint32_t>{1});
        EXPECT_EQ(nav.nodes[1].neighbours, both ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{});
    }
}

TEST(Navigation, OutOfRangeLinksAreIgnoredAndClosedNeighboursNotListed) {
    ArealMapFixture map;
    map.areals.push_back(areal({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}));
    map.areals.push_back(areal({{10, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10, 10, 0}}, false));
    test::link(map, 0, 1, 1, 3);
    // Areal 7 does not exist, and areal 1 has edges 0 to 3, so neither of these links leads
    // anywhere. The valid link on edge 1 is missing from node 0 for another reason: areal 1 is
    // closed. The closed areal still lists its open neighbour, so it is the state of the neighbour
    // that counts.
    map.areals[0].links[0] = {7, 0};
    map.areals[0].links[2] = {1, 9};
    const auto nav = navigation_of(map);
    EXPECT_TRUE(nav.nodes[0].neighbours.empty());
    EXPECT_EQ(nav.nodes[1].neighbours, std::vector<std::uint32_t>{0});
}

TEST(Navigation, GraphKeysAndCentres) {
    ArealMapFixture map;
    map.areals.push_back(areal({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}));
    // The corners' mean is (5, 5), so the check below can tell the stored centre from a computed
    // one.
    map.areals[0].centre = {3, 4};
    // A second areal whose corner differs from (10, 0) by less than a hundredth.
    map.areals.push_back(areal({{10.004f, 0, 0}, {20, 0, 0}, {20, 10, 0}}));
    const auto nav = navigation_of(map);
    EXPECT_EQ(nav.nodes[0].centre, glm::vec2(3, 4));
    // Triangle 0 is corners 3, 0, 1, which puts corner 1 at slot 2. Triangle 2 is the second
    // areal's single triangle and starts at its corner 0. Seven corners, two of them sharing a
    // key, leave the six keys expected below.
    EXPECT_EQ(nav.triangles[0].keys[2], nav.triangles[2].keys[0]);  // (10, 0) and (10.004, 0)
    EXPECT_NE(nav.triangles[0].keys[0], nav.triangles[2].keys[2]);  // (0, 10) and (20, 10)
    EXPECT_EQ(nav.corner_keys.size(), 6u);
    for (const auto b : nav.boundary_keys) EXPECT_EQ(b, 1);  // no links across: every corner borders
}

TEST(Navigation, PointQueries) {
    ArealMapFixture map;
    // The height equals y all over this areal, which is why the height at (8, 8) is expected to be
    // 8.
    map.areals.push_back(areal({{0, 0, 0}, {10, 0, 0}, {10, 10, 10}, {0, 10, 10}}));
    map.areals.push_back(areal({{10, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10, 10, 0}}, false));
    const auto nav = navigation_of(map);
    EXPECT_EQ(areal_index_at(nav, 5, 5), 0u);
    EXPECT_TRUE(areal_open_at(nav, 5, 5));
    EXPECT_FALSE(areal_open_at(nav, 15, 5));
    EXPECT_FALSE(areal_open_at(nav, 50, 5));
    // A gap is what a cut leaves behind. Nothing has been cut here, so the open areal, the closed
    // one and the ground off the map all answer false.
    EXPECT_FALSE(nav_gap_at(nav, 5, 5));
    EXPECT_FALSE(nav_gap_at(nav, 15, 5));
    EXPECT_FALSE(nav_gap_at(nav, 50, 5));
    // On the diagonal from (0, 10) to (10, 0): inside both, the first in list order wins.
    EXPECT_EQ(nearest_nav_triangle(nav, 5, 5), 0u);
    EXPECT_EQ(nearest_nav_triangle(nav, 8, 8), 1u);
    EXPECT_FLOAT_EQ(triangle_height(nav.triangles[1], 8, 8), 8);
    // Outside every areal but inside the grid: the nearest of the cell's triangles.
    EXPECT_EQ(closest_point_on_triangle(nav.triangles[0], -5, 5), glm::vec2(0, 5));
    EXPECT_EQ(closest_point_on_triangle(nav.triangles[0], 2, 2), glm::vec2(2, 2));
}

// --- Cutting -----------------------------------------------------------------------------------

// One open 100 x 100 areal in a 4 x 4 grid, beside a closed one.
Navigation field() {
    // No cells are given, so read_map lists both areals in each of the 16 cells. The corners span
    // (0, 0) to (140, 100), which the clamping test relies on.
    ArealMapFixture map;
    map.columns = map.rows = 4;
    map.areals.push_back(areal({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}));
    map.areals.push_back(areal({{100, 0, 0}, {140, 0, 0}, {140, 100, 0}, {100, 100, 0}}, false));
    test::link(map, 0, 1, 1, 3);
    return navigation_of(map);
}

// Centroids are tested, strictly between the limits, because triangles that merely border a hole
// have corners on its edge.
bool any_centroid_inside(const Navigation& nav, glm::vec2 lo, glm::vec2 hi, bool open_only = true) {
    for (const auto& t : nav.triangles) {
        if (open_only && !areal_is_open(nav, t.areal)) continue;
        const glm::vec2 c = (glm::vec2(t.corners[0]) + glm::vec2(t.corners[1]) + glm::vec2(t.corners[2])) / 3.0f;
        if (c.x > lo.x && c.x < hi.x && c.y > lo.y && c.y < hi.y) return true;
    }
    return false;
}

// The areas are signed, so a clockwise triangle would show up as missing area.
float open_area(const Navigation& nav) {
    float sum = 0;
    for (const auto& t : nav.triangles)
        if (areal_is_open(nav, t.areal)) sum += signed_area(t);
    return sum;
}

TEST(Cutting, SquareOutlineIsCutOutInEitherOrder) {
    const Outline ccw{{40, 40}, {60, 40}, {60, 60}, {40, 60}};
    // Runs backwards from (40, 60). The cut is expected to store outlines counter-clockwise, and
    // reversing this list gives exactly ccw again, first corner included, so one comparison serves
    // both runs.
    const Outline cw{ccw.rbegin(), ccw.rend()};
    std::vector<std::vector<std::array<glm::vec2, 3>>> results;
    for (const auto& outline : {ccw, cw}) {
        Navigation nav = field();
        cut_navigation(nav, {outline});
        EXPECT_EQ(nav.cut_areals, (std::vector<std::uint8_t>{1, 0}));
        ASSERT_EQ(nav.outlines.size(), 1u);
        EXPECT_EQ(nav.outlines[0], ccw);
        EXPECT_FALSE(any_centroid_inside(nav, {40, 40}, {60, 60}));
        EXPECT_NEAR(open_area(nav), 10000 - 400, 0.01);
        EXPECT_TRUE(nav_gap_at(nav, 50, 50));
        EXPECT_FALSE(nav_gap_at(nav, 20, 20));
        // Every triangle's neighbour names it back: the splits kept the links whole.
        for (std::uint32_t t = 0; t < nav.triangles.size(); ++t)
            for (const auto& nb : nav.triangles[t].neighbours)
                if (nb && nav.triangles[*nb].areal == nav.triangles[t].areal) {
                    const auto& back = nav.triangles[*nb].neighbours;
                    EXPECT_TRUE(back[0] == t || back[1] == t || back[2] == t);
                }
        results.push_back(triangles_of(nav));
        if (HasFailure()) test::write_nav_svg("cut-square", nav);
    }
    EXPECT_EQ(results[0], results[1]);
}

TEST(Cutting, BandAcrossTheAreaSplitsItsNodeAndClampsToBounds) {
    Navigation nav = field();
    // The band runs past the map on both sides and is clamped onto the bounds.
    cut_navigation(nav, {{{-20, 45}, {160, 45}, {160, 55}, {-20, 55}}});
    EXPECT_EQ(nav.outlines[0][0], glm::vec2(0, 45));
    // These pointers hold while nav.nodes is left alone, so no further cut may follow them in this
    // test.
    std::vector<const NavGraphNode*> open;
    for (const auto& n : nav.nodes)
        if (n.areal == 0) open.push_back(&n);
    ASSERT_EQ(open.size(), 2u);
    // Each part's centre is its area-weighted centroid: the middles of the two halves.
    for (const auto* n : open) {
        // The parts left are y from 0 to 45 and from 55 to 100. Their middles are 22.5 and 77.5,
        // each 27.5 away from 50.
        EXPECT_NEAR(n->centre.x, 50, 0.01);
        EXPECT_NEAR(std::abs(n->centre.y - 50), 27.5, 0.01);
    }
    // The closed areal's triangles stay.
    EXPECT_TRUE(any_centroid_inside(nav, {100, 45}, {140, 55}, false));
    EXPECT_EQ(nav.cut_areals[1], 0);
}

TEST(Cutting, PointsSnapToCornersAndEdges) {
    Navigation nav = field();
    const auto before = nav.triangles.size();
    // Within 0.05 of a corner: that corner, nothing split.
    const auto corner = insert_nav_point(nav, 0.03f, 0.02f);
    EXPECT_TRUE(corner.found);
    EXPECT_EQ(corner.point, glm::vec3(0, 0, 0));
    EXPECT_EQ(nav.triangles.size(), before);
    // Within 0.01 of the square's diagonal (0, 100)-(100, 0): on the edge, both sides split.
    const auto edge = insert_nav_point(nav, 50.005f, 50.0f);
    EXPECT_TRUE(edge.found);
    // The point's coordinates add up to 100.005, while the diagonal is the line x + y = 100.
    // Moving it square onto the line takes 0.0025 from each coordinate.
    EXPECT_NEAR(edge.point.x, 50.0025, 1e-4);
    EXPECT_NEAR(edge.point.y, 49.9975, 1e-4);
    EXPECT_EQ(nav.triangles.size(), before + 2);
    // Inside a triangle: three triangles from one.
    const auto inner = insert_nav_point(nav, 20, 10);
    EXPECT_EQ(inner.point, glm::vec3(20, 10, 0));
    // Counted from the start: two from the edge split, where the triangle on either side became
    // two, and two from this one becoming three.
    EXPECT_EQ(nav.triangles.size(), before + 4);
    EXPECT_FALSE(insert_nav_point(nav, 300, 300).found);
}

TEST(Cutting, ShortOutlinesAndEmptyListsChangeNothing) {
    Navigation nav = field();
    const auto before = triangles_of(nav);
    cut_navigation(nav, {});
    // Two points enclose nothing, so this outline is not even recorded, unlike the three-point one
    // on the empty map below.
    cut_navigation(nav, {{{10, 10}, {20, 20}}});
    EXPECT_TRUE(nav.outlines.empty());
    EXPECT_EQ(triangles_of(nav), before);
    // A map without vertices: the bounds are an empty box; the cut records the outline and
    // changes nothing else.
    Navigation empty = build_navigation({});
    cut_navigation(empty, {{{1, 1}, {2, 1}, {2, 2}}});
    EXPECT_TRUE(empty.triangles.empty());
    EXPECT_EQ(empty.outlines.size(), 1u);
}


// --- Cutting by mending the graph against cutting by rebuilding it ------------------------------

// side x side linked squares of 10 with some closed and, when `one_way`, some linked one way only,
// in a grid of cells that each list the squares they meet.
Navigation square_field(int side, std::uint32_t seed, bool one_way = true) {
    ArealMapFixture map;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const float x = 10.0f * static_cast<float>(i), y = 10.0f * static_cast<float>(j);
            // Edges 0 to 3 are the bottom, right, top and left of a square. Heights do not match
            // where squares meet: at (10, 0) the first square is at 0 and the second at 1. The
            // condition closes about one square in eleven, and the seed shifts which ones.
            map.areals.push_back(areal({{x, y, 0.1f * x}, {x + 10, y, 0.1f * x}, {x + 10, y + 10, 0}, {x, y + 10, 0}},
                                       (i * 7 + j * 3 + static_cast<int>(seed)) % 11 != 0));
        }
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const int a = j * side + i;
            if (i + 1 < side) {
                // A one-way link goes from a square to its right neighbour with no way back. The
                // links upwards below are mutual in either mode.
                if (one_way && (a + static_cast<int>(seed)) % 13 == 0)
                    map.areals[static_cast<std::size_t>(a)].links[1] = {a + 1, 3};
                else
                    test::link(map, a, 1, a + 1, 3);
            }
            if (j + 1 < side) test::link(map, a, 2, a + side, 0);
        }
    // About three squares to a cell, with at least one cell: 12 squares a side give 4 x 4 cells of
    // 30, and 8 give 2 x 2 cells of 40.
    const auto cells = static_cast<std::uint32_t>(std::max(1, side / 3));
    map.columns = map.rows = cells;
    map.cells.assign(std::size_t{cells} * cells, {});
    const float cell = 10.0f * static_cast<float>(side) / static_cast<float>(cells);
    for (std::size_t a = 0; a < map.areals.size(); ++a) {
        const auto& v = map.areals[a].vertices;
        const auto c0 = static_cast<std::uint32_t>(v[0][0] / cell), r0 = static_cast<std::uint32_t>(v[0][1] / cell);
        // The far corner can lie on the map's edge, where the division gives an index one past the
        // end: with 6 squares a side and cells of 30, 60 / 30 = 2 is brought back to 1. A square
        // that ends on an inner grid line is listed in the cell beyond it as well.
        const auto c1 = std::min(cells - 1, static_cast<std::uint32_t>(v[2][0] / cell));
        const auto r1 = std::min(cells - 1, static_cast<std::uint32_t>(v[2][1] / cell));
        // Cells are stored column by column, and because the areals are visited by index, each
        // cell's list is ascending.
        for (std::uint32_t c = c0; c <= c1; ++c)
            for (std::uint32_t r = r0; r <= r1; ++r) map.cells[c * cells + r].push_back(static_cast<std::uint16_t>(a));
    }
    return navigation_of(map);
}

// Compares position by position and exactly, floats included, so equal meshes numbered differently
// fail. A failing ASSERT leaves just this function, so the caller has to check for a fatal failure
// itself.
void expect_same_navigation(const Navigation& a, const Navigation& b) {
    ASSERT_EQ(a.triangles.size(), b.triangles.size());
    for (std::size_t t = 0; t < a.triangles.size(); ++t) {
        const auto &x = a.triangles[t], &y = b.triangles[t];
        ASSERT_EQ(x.corners, y.corners) << t;
        ASSERT_EQ(x.neighbours, y.neighbours) << t;
        ASSERT_EQ(x.keys, y.keys) << t;
        ASSERT_EQ(x.areal, y.areal) << t;
    }
    EXPECT_EQ(a.areal_triangles, b.areal_triangles);
    EXPECT_EQ(a.cut_areals, b.cut_areals);
    EXPECT_EQ(a.outlines, b.outlines);
    EXPECT_EQ(a.triangle_node, b.triangle_node);
    EXPECT_EQ(a.corner_keys, b.corner_keys);
    EXPECT_EQ(a.boundary_keys, b.boundary_keys);
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (std::size_t n = 0; n < a.nodes.size(); ++n) {
        ASSERT_EQ(a.nodes[n].triangles, b.nodes[n].triangles) << n;
        ASSERT_EQ(a.nodes[n].neighbours, b.nodes[n].neighbours) << n;
        ASSERT_EQ(a.nodes[n].areal, b.nodes[n].areal) << n;
        ASSERT_EQ(a.nodes[n].centre, b.nodes[n].centre) << n;
    }
}

TEST(Cutting, MendedGraphEqualsTheRebuiltOne) {
    std::uint32_t seed = 777;
    auto next = [&] { return walk_random_for_test(seed); };
    // Rounds from 24 on link every pair both ways, so the cut renames links from one side only.
    for (int round = 0; round < 48; ++round) {
        const int side = 6 + round % 5;
        const float extent = 10.0f * static_cast<float>(side);
        const bool both_ways = round >= 24;
        Navigation mended = square_field(side, static_cast<std::uint32_t>(round), !both_ways);
        EXPECT_EQ(mended.links_mutual, both_ways);
        // Three cuts in a row, each of one to four outlines: rectangles on the lattice (through
        // corners and along edges), jagged polygons in either order, and outlines beyond the map.
        for (int cut = 0; cut < 3; ++cut) {
            std::vector<Outline> outlines;
            const int count = 1 + static_cast<int>(next() * 4);
            for (int k = 0; k < count; ++k) {
                const float x = next() * extent - 5, y = next() * extent - 5;
                Outline o;
                if ((round + k) % 3 == 0) {
                    // Snapped to multiples of 5 while the squares sit on multiples of 10, so the
                    // sides run along edges, through corners or through the middles of squares.
                    const float x0 = std::round(x / 5) * 5, y0 = std::round(y / 5) * 5;
                    o = {{x0, y0}, {x0 + 10, y0}, {x0 + 10, y0 + 15}, {x0, y0 + 15}};
                } else {
                    const int n = 3 + static_cast<int>(next() * 5);
                    for (int i = 0; i < n; ++i) {
                        const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
                        const float r = 3 + 9 * next();
                        o.emplace_back(x + r * std::cos(angle), y + r * std::sin(angle));
                    }
                    if (k % 2) std::reverse(o.begin(), o.end());
                }
                outlines.push_back(std::move(o));
            }
            // Copied before either cut, so both start from the same state. The mended one is
            // carried on, so the second and third cuts work on a graph that was already mended,
            // while the rebuilt copy is dropped after the comparison.
            Navigation rebuilt = mended;
            rebuilt.areal_boxes.clear();  // no boxes: the cut rebuilds the whole graph
            cut_navigation(rebuilt, outlines);
            cut_navigation(mended, outlines);
            SCOPED_TRACE(testing::Message() << "round " << round << " cut " << cut);
            expect_same_navigation(mended, rebuilt);
            EXPECT_EQ(mended.links_mutual, both_ways);
            // Further cuts would start from a graph already known to differ.
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}


// The first triangle of the near areals' lists that holds the point, as a scan finds it.
std::optional<std::uint32_t> scanned_triangle(const Navigation& nav, float x, float y) {
    // The reference for the locator. Several triangles can hold one point, as on a shared edge,
    // and then the order of the lists decides.
    for (const std::uint32_t t : nav_triangles_near(nav, x, y))
        if (triangle_contains(nav.triangles[t], x, y)) return t;
    return std::nullopt;
}

// The near areals in the order the scan meets them; areals without triangles cannot answer.
std::vector<std::uint16_t> areals_in_scan_order(const Navigation& nav, float x, float y) {
    // The locator is handed the areals in this order, so that its first find can be the scan's
    // first find. An areal appears once, at the place of its first triangle.
    std::vector<std::uint16_t> areals;
    for (const std::uint32_t t : nav_triangles_near(nav, x, y)) {
        const auto a = static_cast<std::uint16_t>(nav.triangles[t].areal);
        if (std::find(areals.begin(), areals.end(), a) == areals.end()) areals.push_back(a);
    }
    return areals;
}

// Random points over the field, then every corner and edge middle, where several triangles hold
// the point.
std::vector<glm::vec2> probe_points(const Navigation& nav, int random_count, const std::function<float()>& next) {
    std::vector<glm::vec2> points;
    // Covers -2 to 82 on both axes, so on a field 80 wide some points fall off the map. Below, a
    // triangle with a NaN corner adds NaN probes as well.
    for (int i = 0; i < random_count; ++i) points.emplace_back(next() * 84 - 2, next() * 84 - 2);
    for (const NavTriangle& t : nav.triangles)
        for (int k = 0; k < 3; ++k) {
            points.emplace_back(t.corners[k]);
            points.push_back((glm::vec2(t.corners[k]) + glm::vec2(t.corners[(k + 1) % 3])) * 0.5f);
        }
    return points;
}

TEST(Cutting, LocatorFindsWhatTheScanFinds) {
    std::uint32_t seed = 99;
    auto next = [&] { return walk_random_for_test(seed); };
    Navigation nav = square_field(8, 5);
    std::vector<Outline> outlines;
    for (int k = 0; k < 12; ++k) {
        const float x = next() * 80, y = next() * 80;
        // The second corner rises by less than 0.01 over a run of 1 to 10, which gives each
        // outline a nearly level edge.
        outlines.push_back({{x, y}, {x + 1 + next() * 9, y + next() * 0.01f}, {x + next() * 9, y + 1 + next() * 9}});
    }
    cut_navigation(nav, outlines);
    // Triangles the grid cannot bound: a sliver along a line, one turned clockwise, a NaN corner.
    const std::uint32_t areal = nav.triangles[0].areal;
    for (const std::array<glm::vec3, 3>& corners :
         {std::array<glm::vec3, 3>{glm::vec3{1, 1, 0}, {30, 1.00001f, 0}, {60, 1, 0}},
          std::array<glm::vec3, 3>{glm::vec3{2, 2, 0}, {2, 9, 0}, {9, 2, 0}},
          std::array<glm::vec3, 3>{glm::vec3{3, 3, 0}, {NAN, 4, 0}, {4, 3, 0}}}) {
        // Pushed before the triangle itself, while the size is still the number it is about to
        // get. As the highest number so far, it keeps an ascending list ascending.
        nav.areal_triangles[areal].push_back(static_cast<std::uint32_t>(nav.triangles.size()));
        nav.triangles.push_back(NavTriangle{{}, {}, areal, corners});
    }
    const TriangleLocator locator(nav);
    ASSERT_TRUE(locator.usable());
    for (const glm::vec2 p : probe_points(nav, 3000, next))
        ASSERT_EQ(locator.locate(nav, p.x, p.y, areals_in_scan_order(nav, p.x, p.y)), scanned_triangle(nav, p.x, p.y))
            << p.x << ", " << p.y;
}

// Splits that shrink triangles where they are, and rewrites that move one a step aside or make it
// a sliver elsewhere, each logged as the cut logs its rewrites.
void change_triangles(Navigation& nav, std::vector<std::uint32_t>& rewritten, const std::function<float()>& next,
                      int count) {
    for (int i = 0; i < count; ++i) {
        // The factor 0.999 keeps the index below the count. Just this index is logged; the
        // triangle that a split appends is not.
        const auto t = static_cast<std::uint32_t>(next() * static_cast<float>(nav.triangles.size()) * 0.999f);
        rewritten.push_back(t);
        // Has to come before the test on i % 7, which the same numbers also pass: 3 and 17 become
        // slivers, 10 and 24 are steps aside.
        if (i % 14 == 3) {
            const float x = next() * 80, y = next() * 80;
            // The sliver is 4 long and 1e-6 high. From y = 32 on, that height is lost in float
            // rounding and the triangle is completely flat.
            nav.triangles[t].corners = {glm::vec3{x, y, 0}, {x + 4, y, 0}, {x + 2, y + 1e-6f, 0}};
            continue;
        }
        if (i % 7 == 3) {  // a step aside, partly out of the cells it was filed in
            const glm::vec3 step{next() * 6 - 3, next() * 6 - 3, 0};
            for (glm::vec3& c : nav.triangles[t].corners) c += step;
            continue;
        }
        // Gives 0, 1 or 2. The split point lies between a fifth and four fifths of the way along
        // the edge, so neither part shrinks to nothing.
        const int k = static_cast<int>(next() * 2.999f);
        const glm::vec3 a = nav.triangles[t].corners[k], b = nav.triangles[t].corners[(k + 1) % 3];
        split_triangle_edge(nav, t, k, a + (b - a) * (0.2f + 0.6f * next()));
    }
}

TEST(Cutting, LocatorCaughtUpFindsWhatTheScanFinds) {
    std::uint32_t seed = 7;
    const std::function<float()> next = [&] { return walk_random_for_test(seed); };
    Navigation nav = square_field(8, 3);
    TriangleLocator locator(nav);
    ASSERT_TRUE(locator.usable());
    std::vector<std::uint32_t> rewritten;
    for (int batch = 0; batch < 6; ++batch) {
        change_triangles(nav, rewritten, next, 150);
        // The log is not cleared between batches, so the locator is handed the earlier entries
        // again, ahead of the new ones. It has to catch up before it is asked, as the batch has
        // moved triangles since it last looked.
        locator.catch_up(nav, rewritten);
        for (const glm::vec2 p : probe_points(nav, 1500, next))
            ASSERT_EQ(locator.locate(nav, p.x, p.y, areals_in_scan_order(nav, p.x, p.y)), scanned_triangle(nav, p.x, p.y))
                << "batch " << batch << " at " << p.x << ", " << p.y;
    }
}

// Triangles from wide to sliver-thin and from large to tiny, each probed where the loose test
// reaches farthest past it: just outside each edge's middle, and at each corner of the triangle
// grown by the allowance, which lies far out beside a sharp corner.
TEST(Cutting, LocatorHoldsThePointsJustOutsideItsTriangles) {
    std::uint32_t seed = 5;
    auto next = [&] { return static_cast<double>(walk_random_for_test(seed)); };
    Navigation nav = square_field(8, 5);
    // The map and its areals stay and the triangles alone are replaced, so scan and locator both
    // search the new ones under the old areals.
    nav.triangles.clear();
    for (auto& list : nav.areal_triangles) list.clear();
    for (int i = 0; i < 400; ++i) {
        const int column = static_cast<int>(next() * 7.99), row = static_cast<int>(next() * 7.99);
        // Lengths run from 0.02 to about 8.9, and the product of two random numbers favours short
        // ones. The height over the base goes from the full length down to 10^-6.5 of it.
        const double length = 0.02 + 8.9 * next() * next(), thin = std::pow(10.0, -6.5 * next());
        const double angle = 6.283 * next(), lean = 2 * next() - 0.5;
        const glm::dvec2 centre{10.0 * column + 5, 10.0 * row + 5}, u{std::cos(angle), std::sin(angle)};
        const glm::dvec2 n{-u.y, u.x};
        // The third corner lies to the left of the base, so the order is counter-clockwise, though
        // rounding to float can flatten the thinnest. A lean below 0 or above 1 puts that corner
        // past an end of the base and makes the triangle obtuse.
        const std::array<glm::dvec2, 3> at{centre - u * (length / 2), centre + u * (length / 2),
                                           centre + u * (length * (lean - 0.5)) + n * (length * thin)};
        NavTriangle tri;
        // The same numbering as square_field uses, so the areal is the square that holds the
        // middle of the base.
        tri.areal = static_cast<std::uint32_t>(row * 8 + column);
        for (int k = 0; k < 3; ++k) tri.corners[k] = glm::vec3(glm::vec2(at[k]), 0.0f);
        nav.areal_triangles[tri.areal].push_back(static_cast<std::uint32_t>(nav.triangles.size()));
        nav.triangles.push_back(tri);
    }
    const TriangleLocator locator(nav);
    ASSERT_TRUE(locator.usable());
    constexpr double s = 0.00099;  // an edge product just above the loose test's -0.001
    int held = 0, probes = 0;
    for (const NavTriangle& tri : nav.triangles)
        for (int k = 0; k < 3; ++k) {
            const glm::dvec2 a{tri.corners[k]}, b{tri.corners[(k + 1) % 3]}, before{tri.corners[(k + 2) % 3]};
            // (e.y, -e.x) points out of the triangle. Going s / dot(e, e) of it makes the edge
            // product -s, a distance of s / |e|: about 0.05 beside an edge of 0.02, about 0.0001
            // beside one of 9. The second probe has the product -s for both edges that meet at a;
            // the sharper that corner, the smaller cross and the farther out the probe.
            const glm::dvec2 e = b - a, f = a - before;
            const double cross = f.x * e.y - f.y * e.x;
            for (const glm::dvec2 p : {(a + b) * 0.5 + glm::dvec2(e.y, -e.x) * (s / glm::dot(e, e)),
                                       a + (f - e) * (s / cross)}) {
                const glm::vec2 q(p);
                const auto found = scanned_triangle(nav, q.x, q.y);
                ++probes;
                held += found.has_value();
                ASSERT_EQ(locator.locate(nav, q.x, q.y, areals_in_scan_order(nav, q.x, q.y)), found) << q.x << ", " << q.y;
            }
        }
    // Without this, the two could agree by finding nothing. There are 400 x 3 x 2 = 2400 probes,
    // so more than 1200 must be held by a triangle.
    EXPECT_GT(held, probes / 2);
}

// The triangles of the near areals' lists with a corner at the point, as a scan meets them.
std::vector<std::uint32_t> scanned_at_corner(const Navigation& nav, glm::vec2 c) {
    // A triangle enters once, in list order, and the index has to return the same order, not just
    // the same triangles.
    std::vector<std::uint32_t> out;
    for (const std::uint32_t t : nav_triangles_near(nav, c.x, c.y))
        if (corner_at(nav.triangles[t].corners, c) >= 0) out.push_back(t);
    return out;
}

TEST(Cutting, CornerIndexFindsWhatTheScanFinds) {
    std::uint32_t seed = 21;
    const std::function<float()> next = [&] { return walk_random_for_test(seed); };
    Navigation nav = square_field(8, 4);
    CornerIndex index(nav);
    // Just the even areals at first. The index is expected to answer for filed areals alone, which
    // the filter on a % 2 below mirrors until the odd ones join in batch 3.
    for (std::uint16_t a = 0; a < nav.areal_triangles.size(); a += 2) index.file_areal(nav, a);
    std::vector<std::uint32_t> rewritten;
    for (int batch = 0; batch < 6; ++batch) {
        change_triangles(nav, rewritten, next, 40);
        index.sync(nav, rewritten);
        // Areals filed late are read as they are now.
        for (std::uint16_t a = 1; a < nav.areal_triangles.size() && batch == 3; a += 2) index.file_areal(nav, a);
        ASSERT_TRUE(index.usable());
        for (const NavTriangle& tri : nav.triangles)
            for (const glm::vec3& corner : tri.corners) {
                const glm::vec2 c(corner);
                const std::vector<std::uint16_t> areals = areals_in_scan_order(nav, c.x, c.y);
                std::vector<std::uint32_t> expected;
                for (const std::uint32_t t : scanned_at_corner(nav, c)) {
                    const std::uint32_t a = nav.triangles[t].areal;
                    if (batch >= 3 || a % 2 == 0) expected.push_back(t);
                }
                ASSERT_EQ(index.at_corner(nav, c, areals), expected) << "batch " << batch << " at " << c.x << ", " << c.y;
            }
    }
}

TEST(Cutting, CornerIndexToldOfSplitsFindsWhatTheScanFinds) {
    std::uint32_t seed = 33;
    const std::function<float()> next = [&] { return walk_random_for_test(seed); };
    Navigation nav = square_field(8, 6);
    CornerIndex index(nav);
    for (std::uint16_t a = 0; a < nav.areal_triangles.size(); a += 2) index.file_areal(nav, a);
    std::vector<std::uint32_t> rewritten;
    for (int batch = 0; batch < 4; ++batch) {
        for (int i = 0; i < 120; ++i) {
            const auto t = static_cast<std::uint32_t>(next() * static_cast<float>(nav.triangles.size()) * 0.999f);
            // Now and then a rewrite the index is not told of: it catches up at the next sync.
            if (i % 37 == 5) {
                // Logged without a call to split, so the log is the index's one notice of the
                // move. Later splits in the same batch may hit this very triangle.
                rewritten.push_back(t);
                for (glm::vec3& c : nav.triangles[t].corners) c += glm::vec3{next() * 2 - 1, next() * 2 - 1, 0};
                continue;
            }
            const int k = static_cast<int>(next() * 2.999f);
            const glm::vec3 a = nav.triangles[t].corners[k], b = nav.triangles[t].corners[(k + 1) % 3];
            // Some split points on the corner cells' borders, so that cells carry over or not.
            const float part = i % 5 == 0 ? 0.5f : 0.2f + 0.6f * next();
            const glm::vec3 x = a + (b - a) * part;
            // The split rewrites one triangle in place and adds another. The rewrite is logged
            // before the index hears of the split, so the log passed along already includes it.
            const auto [kept, fresh] = split_triangle_edge(nav, t, k, x);
            rewritten.push_back(kept);
            index.split(nav, kept, k, fresh, glm::vec2(x), rewritten);
        }
        index.sync(nav, rewritten);
        ASSERT_TRUE(index.usable());
        for (const NavTriangle& tri : nav.triangles)
            for (const glm::vec3& corner : tri.corners) {
                const glm::vec2 c(corner);
                // The odd areals are not filed at any point in this test, so they are left out of
                // the expected list throughout.
                std::vector<std::uint32_t> expected;
                for (const std::uint32_t t : scanned_at_corner(nav, c))
                    if (nav.triangles[t].areal % 2 == 0) expected.push_back(t);
                ASSERT_EQ(index.at_corner(nav, c, areals_in_scan_order(nav, c.x, c.y)), expected)
                    << "batch " << batch << " at " << c.x << ", " << c.y;
            }
    }
}

TEST(Cutting, ShorterThanAgreesWithTheLength) {
    std::uint32_t seed = 5;
    const auto next = [&] { return walk_random_for_test(seed); };
    for (const float r : {0.05f, 0.010000001f, 0.0001f, 3.0f}) {
        // Coordinates at and about the radius, a few steps of rounding either side, and far off.
        std::vector<float> near{0.0f, -0.0f, r, -r, NAN, INFINITY, -INFINITY, 1e-30f, 1e30f};
        for (int steps = 1; steps <= 4; ++steps) {
            near.push_back(std::nextafter(r, 0.0f) * static_cast<float>(steps) / 4);
            float up = r, down = r;
            for (int i = 0; i < steps; ++i) {
                up = std::nextafter(up, INFINITY);
                down = std::nextafter(down, 0.0f);
            }
            // The last three are r times values close to 1 / sqrt(2). Paired with itself, each
            // makes a vector whose length lands on or right beside r, where a different rounding
            // would change the answer.
            near.insert(near.end(), {up, down, -up, -down, r * 0.7071067f, r * 0.70710677f, r * 0.7071068f});
        }
        for (int i = 0; i < 4000; ++i) near.push_back((next() * 2 - 1) * r * (1 + next()));
        // The inner loop takes the partners whose index agrees with i modulo 7. That still pairs
        // each value with itself, and it cuts some 16 million pairs per radius to about 2.3
        // million.
        for (std::size_t i = 0; i < near.size(); ++i)
            for (std::size_t j = i % 7; j < near.size(); j += 7) {
                const glm::vec2 v{near[i], near[j]};
                ASSERT_EQ(shorter_than(v, r), glm::length(v) < r) << v.x << ", " << v.y << " within " << r;
            }
    }
}

TEST(Cutting, NearCellsAgreeWithAFreshLook) {
    std::uint32_t seed = 17;
    const auto next = [&] { return walk_random_for_test(seed); };
    const Navigation nav = square_field(12, 2);
    ASSERT_GT(nav.map.columns, 2u);
    const auto [x0, y0, x1, y1] = nav.bounds;
    const float w = (x1 - x0) / static_cast<float>(nav.map.columns), h = (y1 - y0) / static_cast<float>(nav.map.rows);
    // On a grid line, a step of rounding either side of it, or anywhere in and around the map.
    const auto line_or_anywhere = [&](float from, float size, std::uint32_t count) {
        // Picks a grid line from the first border to the last, both included. The default case
        // below reaches one cell past the map on either side.
        const float line = from + size * static_cast<float>(static_cast<int>(next() * static_cast<float>(count + 1)));
        switch (static_cast<int>(next() * 4)) {
            case 0: return line;
            case 1: return std::nextafter(line, -INFINITY);
            case 2: return std::nextafter(line, INFINITY);
            default: return from - size + next() * size * static_cast<float>(count + 2);
        }
    };
    // Carried from step to step, while each check makes a fresh one. The two must agree whatever
    // the memo held before.
    NearCells memo;
    glm::vec2 p{x0 + 1, y0 + 1};
    for (int i = 0; i < 20000; ++i) {
        // Each 97th step leaves the map for certain, besides the random ones. The expression i /
        // 97 % 5 then picks x, so all five values, NaN included, get their turn.
        const int kind = i % 97 == 0 ? 0 : static_cast<int>(next() * 10);
        if (kind == 0) {  // off the map, on either side of it
            const std::array<float, 5> off{NAN, INFINITY, x0 - 1000, -INFINITY, x1 + 1000};
            p = {off[static_cast<std::size_t>(i / 97 % 5)], y0 + next() * (y1 - y0)};
        } else if (kind == 1) {
            p = {line_or_anywhere(x0, w, nav.map.columns), line_or_anywhere(y0, h, nav.map.rows)};
        } else {  // a walk's step, now and then across a grid line
            // Of the two coordinates, x alone can be NaN or infinite, and adding a step would
            // leave it so. The walk therefore starts again at an x inside the map.
            if (!std::isfinite(p.x)) p.x = x0 + next() * (x1 - x0);
            p += glm::vec2{next() - 0.5f, next() - 0.5f} * (kind == 2 ? 8.0f : 0.3f);
        }
        // Taken before the call, which updates the memo. The last check needs the old state:
        // changed may be false just when the memo was already filled and both axes come out as
        // they were.
        const std::array<std::optional<std::uint64_t>, 3> columns = memo.columns, rows = memo.rows;
        const bool known = memo.known;
        const std::vector<std::uint16_t> got = areals_near(nav, p.x, p.y, memo);
        NearCells fresh;
        ASSERT_EQ(got, areals_near(nav, p.x, p.y, fresh)) << p.x << ", " << p.y;
        ASSERT_EQ(memo.columns, fresh.columns) << p.x << ", " << p.y;
        ASSERT_EQ(memo.rows, fresh.rows) << p.x << ", " << p.y;
        ASSERT_EQ(memo.changed, !(known && columns == fresh.columns && rows == fresh.rows)) << p.x << ", " << p.y;
    }
}

TEST(Cutting, LocatorRefusesListsItCannotOrder) {
    Navigation nav = square_field(3, 1);
    // A list of fewer than two entries is the same when reversed, hence the expectation by size. A
    // square gives two triangles, so here the locator has to refuse.
    std::reverse(nav.areal_triangles[0].begin(), nav.areal_triangles[0].end());
    EXPECT_EQ(TriangleLocator(nav).usable(), nav.areal_triangles[0].size() < 2);
}
}  // namespace
}  // namespace halvore::sim

namespace halvore::sim {
namespace {

TEST(NavigationCuts, PolygonsAreFlattenedIntoTheBoxAndTurnedCounterClockwise) {
    // The clockwise square is expected back in reverse, from its last corner to its first. In the
    // third polygon -5 is clamped to -1 and 20 to 10, and with the second polygon left out it
    // moves up to place 1.
    const std::vector<Outline> polygons{{{0, 0}, {0, 2}, {2, 2}, {2, 0}},  // clockwise
                                        {{1, 1}, {5, 5}},
                                        {{-5, 1}, {1, 1}, {1, 20}}};
    const auto cut = cut_polygons(polygons, {-1, -1, 10, 10});
    ASSERT_EQ(cut.size(), 2u);  // the two-point polygon is left out
    EXPECT_EQ(cut[0], (Outline{{2, 0}, {2, 2}, {0, 2}, {0, 0}}));
    EXPECT_EQ(cut[1], (Outline{{-1, 1}, {1, 1}, {1, 10}}));  // onto the border; already counter-clockwise
}

// The crossing rule, every outline against every centroid: what an index over the outlines must answer.
bool inside_any(const std::vector<Outline>& outlines, glm::vec2 p) {
    // Crossings are counted afresh for each outline, so overlapping outlines do not cancel one
    // another and one hit is enough. An outline without corners skips the inner loop, so the
    // modulo by its size is not reached.
    for (const auto& v : outlines) {
        bool inside = false;
        for (std::size_t i = 1; i <= v.size(); ++i) {
            const glm::vec2 a = v[i - 1], b = v[i % v.size()];
            // An edge counts when exactly one of its ends is above the point and it passes to the
            // point's right. A level edge has both ends on the same side, so the division by the
            // height difference is not reached with zero. If x is NaN the comparison is false and
            // the edge is not counted.
            if ((a.y > p.y) != (b.y > p.y) && a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y) > p.x) inside = !inside;
        }
        if (inside) return true;
    }
    return false;
}

TEST(NavigationCuts, BlockedTrianglesAgreeWithTestingEveryOutline) {
    std::uint32_t seed = 4242;
    auto next = [&] { return walk_random_for_test(seed); };
    const Navigation nav = square_field(12, 5);
    for (int round = 0; round < 20; ++round) {
        // Many small outlines, some with corners on whole metres, some large, now and then one with a NaN.
        std::vector<Outline> outlines;
        const int count = 1 + round * 10;
        for (int i = 0; i < count; ++i) {
            // Radii run from 0.5 to 6.5, and up to 40.5 for each seventh outline. Centres lie from
            // -5 to 125 on a field 120 wide, so some outlines hang over its edge.
            const float x = next() * 130 - 5, y = next() * 130 - 5, r = 0.5f + next() * (i % 7 == 0 ? 40 : 6);
            Outline o;
            const int corners = 3 + static_cast<int>(next() * 6);
            for (int k = 0; k < corners; ++k) {
                const float angle = 6.2831853f * static_cast<float>(k) / static_cast<float>(corners);
                o.push_back({x + r * std::cos(angle), round % 3 == 0 ? std::round(y + r * std::sin(angle)) : y + r * std::sin(angle)});
            }
            outlines.push_back(std::move(o));
        }
        // The crossing rule counts neither edge at the NaN corner, but it does count the one from
        // (60, 60) to (0, 0). Centroids with y between 0 and 60 and x below y are therefore
        // inside, and the fast answer has to match that as well.
        if (round % 4 == 1) outlines.push_back({{0, 0}, {std::nanf(""), 50}, {60, 60}});
        const auto blocked = blocked_triangles(nav, outlines);
        ASSERT_EQ(blocked.size(), nav.triangles.size());
        for (std::size_t t = 0; t < nav.triangles.size(); ++t) {
            const auto& c = nav.triangles[t].corners;
            const glm::vec2 centroid = (glm::vec2(c[0]) + glm::vec2(c[1]) + glm::vec2(c[2])) / 3.0f;
            // A triangle of a closed areal is not reported as blocked, even when an outline covers
            // it.
            const bool open = nav.map.areals.at(nav.triangles[t].areal).walkable != 0;
            ASSERT_EQ(blocked[t], open && inside_any(outlines, centroid)) << "round " << round << " triangle " << t;
        }
    }
}

TEST(NavigationCuts, BlockedTrianglesOnlyInOpenAreals) {
    ArealMapFixture map{.areals = {areal({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}),
                                   areal({{10, 0, 0}, {14, 0, 0}, {14, 4, 0}, {10, 4, 0}}, false)}};
    const Navigation nav = navigation_of(map);
    // Covers both squares completely, so the open flag alone decides which triangles are blocked.
    const std::vector<Outline> everything{{{-100, -100}, {100, -100}, {100, 100}, {-100, 100}}};
    const auto blocked = blocked_triangles(nav, everything);
    ASSERT_EQ(blocked.size(), nav.triangles.size());
    for (std::size_t t = 0; t < nav.triangles.size(); ++t)
        EXPECT_EQ(blocked[t], nav.triangles[t].areal == 0) << t;
    // An outline of one point and one of none enclose nothing, so no triangle is blocked.
    EXPECT_EQ(blocked_triangles(nav, {{{20, 20}}, {}}), std::vector<bool>(nav.triangles.size(), false));

    // The areals are taken in the order asked, 1 before 0, and 7 is passed over since the map has
    // two.
    const auto near = triangles_of_areals(nav, {1, 7, 0});
    std::vector<std::uint32_t> expected = nav.areal_triangles.at(1);
    expected.insert(expected.end(), nav.areal_triangles[0].begin(), nav.areal_triangles[0].end());
    EXPECT_EQ(near, expected);
}

}  // namespace
}  // namespace halvore::sim
