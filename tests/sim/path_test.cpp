#include "sim/path.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "tests/sim/nav_fixture.hpp"

namespace halvore::sim {
namespace {

using test::areal;
using test::ArealMapFixture;
using test::navigation_of;
using Ground = NavNode::Ground;
using Hall = NavNode::Hall;

// A random source that counts its draws and returns a fixed value.
struct Draws {
    float value = 0;
    int count = 0;
    RandomSource source() {
        return [this] {
            ++count;
            return value;
        };
    }
};

// Two 10 x 10 squares side by side, linked both ways.
Navigation pair_of_squares() {
    ArealMapFixture map;
    map.areals.push_back(areal({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}));
    map.areals.push_back(areal({{10, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10, 10, 0}}));
    test::link(map, 0, 1, 1, 3);
    return navigation_of(map);
}

// A straight hallway of `count` points 1 apart along x, linked in a chain.
HallwayGraph chain(std::size_t count, glm::vec3 at = glm::vec3(0.0f), std::uint32_t flags = kHallAnySize) {
    HallwayGraph g;
    for (std::size_t i = 0; i < count; ++i) {
        g.points.push_back(at + glm::vec3(static_cast<float>(i), 0, 0));
        g.flags.push_back(flags);
        if (i > 0) g.links.emplace_back(static_cast<std::uint32_t>(i - 1), static_cast<std::uint32_t>(i));
    }
    return g;
}

TEST(WalkRandom, IsOneXorshiftStepScaledTo24Bits) {
    std::uint32_t state = 1;
    const float r = walk_random(state);
    EXPECT_EQ(state, 270369u);  // 1 ^ 1 << 13 = 8193; ^ >> 17 = 8193; ^ << 5 = 270369
    EXPECT_EQ(r, static_cast<float>(270369u >> 8) * 0x1p-24f);
    state = 0xFFFFFFFFu;
    for (int i = 0; i < 100; ++i) {
        const float v = walk_random(state);
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
}

TEST(FindRoute, StartEqualToGoalDrawsNothing) {
    const Navigation nav = pair_of_squares();
    Draws draws;
    const auto route = find_route(nav, NavNode{Ground{0}}, NavNode{Ground{0}}, {}, 0, draws.source());
    ASSERT_TRUE(route);
    EXPECT_EQ(route->places, std::vector<NavNode>{NavNode{Ground{0}}});
    EXPECT_EQ(route->cost, 0);
    EXPECT_EQ(draws.count, 0);
}

TEST(FindRoute, NeighbouringAreasCostTheirDistanceTimesTheRandomFactor) {
    const Navigation nav = pair_of_squares();
    const double d = glm::length(nav.nodes[0].centre - nav.nodes[1].centre);
    for (const float r : {0.0f, 0.5f, 0.99999994f}) {
        Draws draws{r};
        const auto route = find_route(nav, NavNode{Ground{0}}, NavNode{Ground{1}}, {}, 0, draws.source());
        ASSERT_TRUE(route);
        EXPECT_EQ(route->places, (std::vector<NavNode>{NavNode{Ground{0}}, NavNode{Ground{1}}}));
        EXPECT_NEAR(route->cost, (d + 1) * (1 + 0.7 * r), 1e-5);
        EXPECT_EQ(draws.count, 1);
    }
}

TEST(FindRoute, ExpansionLimitIs2048Places) {
    const Navigation nav = build_navigation({});
    const std::vector<HallwayGraph> halls{chain(2100)};
    Draws draws;
    // Reaching point k of a chain takes k expansions.
    EXPECT_TRUE(find_route(nav, NavNode{Hall{0, 0}}, NavNode{Hall{0, 2048}}, halls, 0, draws.source()));
    EXPECT_FALSE(find_route(nav, NavNode{Hall{0, 0}}, NavNode{Hall{0, 2049}}, halls, 0, draws.source()));
    // Places that do not exist are refused.
    EXPECT_FALSE(find_route(nav, NavNode{Hall{0, 0}}, NavNode{Hall{0, 5000}}, halls, 0, draws.source()));
    EXPECT_FALSE(find_route(nav, NavNode{Ground{3}}, NavNode{Hall{0, 1}}, halls, 0, draws.source()));
}

TEST(FindRoute, HallwayPointsAdmitBySizeAndOccupancy) {
    const Navigation nav = build_navigation({});
    struct Case {
        std::uint32_t flags;
        std::uint8_t limit, size;
        std::uint8_t occupied;
        bool route;
    };
    const Case cases[] = {
        {0, 0, 2, 0, true},
        {0, 0, 3, 0, false},
        {kHallAnySize, 0, 9, 0, true},
        {kHallLimitedSize, 4, 4, 0, true},
        {kHallLimitedSize, 4, 5, 0, false},
        {kHallAnySize, 0, 0, 1, false},
    };
    for (const auto& c : cases) {
        std::vector<HallwayGraph> halls{chain(3)};
        halls[0].flags[1] = halls[0].flags[2] = c.flags;
        halls[0].size_limit = c.limit;
        halls[0].occupied = {0, 0, c.occupied};
        Draws draws;
        const auto route = find_route(nav, NavNode{Hall{0, 0}}, NavNode{Hall{0, 2}}, halls, c.size, draws.source());
        EXPECT_EQ(route.has_value(), c.route) << c.flags << " " << int(c.size);
    }
}

TEST(FindRoute, LinkCostsAndTransferPoints) {
    const Navigation nav = build_navigation({});
    Draws draws;
    // A slow point makes its links cost 10; others cost 3 × length + 5.
    std::vector<HallwayGraph> halls{chain(3)};
    halls[0].flags[2] |= kHallSlow;
    auto route = find_route(nav, NavNode{Hall{0, 0}}, NavNode{Hall{0, 2}}, halls, 0, draws.source());
    ASSERT_TRUE(route);
    EXPECT_FLOAT_EQ(static_cast<float>(route->cost), 8 + 10);
    // Transfer points of two hallways join below 50 apart.
    for (const auto& [gap, joined] : {std::pair{49.9f, true}, std::pair{50.0f, false}}) {
        halls = {chain(2, {0, 0, 0}, kHallAnySize | kHallTransfer), chain(2, {1 + gap, 0, 0}, kHallAnySize | kHallTransfer)};
        route = find_route(nav, NavNode{Hall{0, 0}}, NavNode{Hall{1, 1}}, halls, 0, draws.source());
        EXPECT_EQ(route.has_value(), joined) << gap;
        if (route) {
            EXPECT_EQ(route->places, (std::vector<NavNode>{NavNode{Hall{0, 0}}, NavNode{Hall{0, 1}}, NavNode{Hall{1, 0}},
                                                            NavNode{Hall{1, 1}}}));
            EXPECT_NEAR(route->cost, 8 + 0.1 + 8, 1e-5);
        }
    }
}

// An n x n grid of 10 m squares, each linked to its neighbours east and north.
ArealMapFixture linked_squares(int n) {
    ArealMapFixture map;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float x = 10.0f * static_cast<float>(i), y = 10.0f * static_cast<float>(j);
            map.areals.push_back(areal({{x, y, 0}, {x + 10, y, 0}, {x + 10, y + 10, 0}, {x, y + 10, 0}}));
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            if (i + 1 < n) test::link(map, j * n + i, 1, j * n + i + 1, 3);
            if (j + 1 < n) test::link(map, j * n + i, 2, (j + 1) * n + i, 0);
        }
    return map;
}

TEST(FindRoute, SameSeedSameRouteAndTheDrawsFollowTheSearch) {
    // A 6 x 6 grid of squares, all linked: many routes of nearly equal cost.
    const int n = 6;
    const ArealMapFixture map = linked_squares(n);
    const Navigation nav = navigation_of(map);
    auto run = [&](std::uint32_t seed) {
        RandomSource random = [&seed] { return walk_random(seed); };
        auto route = find_route(nav, NavNode{Ground{0}}, NavNode{Ground{n * n - 1}}, {}, 0, random);
        return std::pair{route.value().places, seed};
    };
    EXPECT_EQ(run(12345), run(12345));
    bool differs = false;
    for (std::uint32_t seed = 1; seed < 20 && !differs; ++seed) differs = run(seed).first != run(12345).first;
    EXPECT_TRUE(differs);
}

TEST(FindRoute, AKeptIndexGivesEverySearchTheRouteOfAFreshOne) {
    // A 4 x 4 grid of linked squares, and three hallways whose doors stand on the ground and whose
    // transfer points join the first two. The third hallway's end is occupied: no route reaches
    // it. Three more reach no door: one longer than a search may expand, one that lets in only
    // the small classes and one with a link twice and a link to itself. A kept index answers a
    // search that cannot reach its goal from the parts of the places, with the same draws.
    const int n = 4;
    const ArealMapFixture map = linked_squares(n);
    const Navigation nav = navigation_of(map);
    std::vector<HallwayGraph> halls{chain(4, {2, 5, 0}),     chain(3, {31, 35, 0}),   chain(3, {15, 21, 0}),
                                    chain(2100, {60, 60, 0}), chain(5, {25, 25, 0}, 0), chain(3, {5, 35, 0})};
    halls[0].flags[0] |= kHallDoor;
    halls[0].flags[3] |= kHallTransfer;
    halls[1].flags[2] |= kHallDoor;
    halls[1].flags[0] |= kHallTransfer;
    halls[2].flags[0] |= kHallDoor;
    halls[2].occupied = {0, 0, 1};
    halls[4].flags[0] |= kHallDoor;
    halls[5].links.insert(halls[5].links.end(), {{1, 1}, {0, 1}});
    const std::vector<std::pair<NavNode, NavNode>> searches{
        {NavNode{Ground{0}}, NavNode{Hall{1, 1}}},  {NavNode{Ground{15}}, NavNode{Hall{0, 2}}},
        {NavNode{Hall{2, 1}}, NavNode{Hall{2, 2}}}, {NavNode{Hall{0, 0}}, NavNode{Ground{10}}},
        {NavNode{Ground{5}}, NavNode{Ground{12}}},  {NavNode{Hall{1, 0}}, NavNode{Hall{0, 1}}},
        {NavNode{Ground{3}}, NavNode{Hall{2, 2}}},  {NavNode{Hall{2, 2}}, NavNode{Hall{5, 0}}},
        {NavNode{Hall{2, 2}}, NavNode{Ground{6}}},  {NavNode{Hall{5, 2}}, NavNode{Ground{4}}},
        {NavNode{Hall{3, 5}}, NavNode{Ground{0}}},  {NavNode{Ground{1}}, NavNode{Hall{3, 7}}},
        {NavNode{Ground{2}}, NavNode{Hall{4, 3}}},  {NavNode{Hall{4, 4}}, NavNode{Ground{9}}},
        {NavNode{Ground{5}}, NavNode{Hall{5, 0}}},  {NavNode{Ground{0}}, NavNode{Ground{5}}},
    };
    // The searches told the walk state draw as those given a plain source over it.
    auto run_all = [&](const Navigation& over, const RouteIndex* index, bool walk_state = false) {
        std::uint32_t seed = 777;
        const RandomSource random = walk_state ? RandomSource(seed) : RandomSource([&seed] { return walk_random(seed); });
        std::vector<std::optional<Route>> out;
        for (int round = 0; round < 2; ++round)
            for (const std::uint8_t size_class : {0, 3})
                for (const auto& [from, to] : searches)
                    out.push_back(find_route(over, from, to, halls, size_class, random, index));
        return std::pair{out, seed};
    };
    auto expect_same = [&](const Navigation& over, const RouteIndex* index) {
        const auto fresh = run_all(over, nullptr);
        for (const bool walk_state : {false, true}) {
            const auto kept = run_all(over, index, walk_state);
            EXPECT_EQ(fresh.second, kept.second);
            ASSERT_EQ(fresh.first.size(), kept.first.size());
            for (std::size_t i = 0; i < fresh.first.size(); ++i) {
                ASSERT_EQ(fresh.first[i].has_value(), kept.first[i].has_value()) << i;
                if (!fresh.first[i]) continue;
                EXPECT_EQ(fresh.first[i]->places, kept.first[i]->places) << i;
                EXPECT_EQ(fresh.first[i]->cost, kept.first[i]->cost) << i;
            }
        }
    };
    const auto index = index_routes(nav, halls);
    ASSERT_TRUE(index);
    expect_same(nav, &*index);
    const auto fresh = run_all(nav, nullptr);
    EXPECT_EQ(std::count_if(fresh.first.begin(), fresh.first.end(), [](const auto& r) { return r.has_value(); }), 32);
    // An index made for other lists is passed over.
    const auto other = index_routes(nav, {chain(2)});
    ASSERT_TRUE(other);
    expect_same(nav, &*other);
    // A ground node that names a neighbour which does not name it back: its steps are not paired
    // and every search runs.
    Navigation one_way = nav;
    one_way.nodes[0].neighbours.push_back(15);
    const auto unpaired = index_routes(one_way, halls);
    ASSERT_TRUE(unpaired);
    expect_same(one_way, &*unpaired);
    // A ground node no other names, as the battle's closed areals: only a search from it
    // reaches it, and it has no part.
    Navigation unnamed = nav;
    for (auto& node : unnamed.nodes) std::erase(node.neighbours, 5u);
    const auto start_only = index_routes(unnamed, halls);
    ASSERT_TRUE(start_only);
    expect_same(unnamed, &*start_only);
}

TEST(LocateNavNode, HintGapAndNoTriangle) {
    ArealMapFixture map;
    map.areals.push_back(areal({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}));
    Navigation nav = navigation_of(map);
    cut_navigation(nav, {{{40, 40}, {60, 40}, {60, 60}, {40, 60}}});
    const std::vector<HallwayGraph> halls{chain(2)};
    EXPECT_EQ(locate_nav_node(nav, 10, 10, halls, std::nullopt).value(), NavNode{Ground{0}});
    EXPECT_EQ(locate_nav_node(nav, 50, 50, halls, std::nullopt).error(), 2);
    EXPECT_EQ(locate_nav_node(nav, 500, 50, halls, std::nullopt).error(), 1);
    EXPECT_EQ(locate_nav_node(nav, 500, 50, halls, NavNode{Hall{0, 1}}).value(), (NavNode{Hall{0, 1}}));
    EXPECT_EQ(locate_nav_node(nav, 500, 50, halls, NavNode{Hall{0, 2}}).error(), 1);
    Draws draws;
    EXPECT_EQ(route_cost_to(nav, 10, 10, 1, 0, halls, std::nullopt, 0, draws.source()).error(), 0);
    EXPECT_EQ(route_cost_to(nav, 10, 10, 0, 2, halls, std::nullopt, 0, draws.source()).error(), 0);
    EXPECT_EQ(route_cost_to(nav, 50, 50, 0, 1, halls, std::nullopt, 0, draws.source()).error(), 2);
    EXPECT_EQ(route_cost_to(nav, 10, 10, 0, 1, halls, std::nullopt, 0, draws.source()).error(), 3);
    EXPECT_FLOAT_EQ(route_cost_to(nav, 10, 10, 0, 1, halls, NavNode{Hall{0, 0}}, 0, draws.source()).value(), 8);
}

// --- Waypoints ---------------------------------------------------------------------------------

TEST(Waypoints, ClearLineOrNearTargetGivesTheEndAlone) {
    const Navigation nav = pair_of_squares();
    Draws draws;
    for (const glm::vec3 to : {glm::vec3(8, 8, 0), glm::vec3(2.00005f, 2, 0)}) {
        const auto w = route_from_point(nav, {2, 2, 0}, to, {}, std::nullopt, kRouteClearance, 0, draws.source());
        ASSERT_TRUE(w);
        ASSERT_EQ(w->size(), 1u);
        EXPECT_EQ(w->back().position, to);
    }
}

TEST(Waypoints, CrossingBetweenUncutAreasFollowsTheLineOrAnInsetEnd) {
    const Navigation nav = pair_of_squares();
    Draws draws;
    // The line from (2, 2) to (18, 8) crosses x = 10 at y = 5.
    auto w = route_from_point(nav, {2, 2, 0}, {18, 8, 0}, {}, std::nullopt, kRouteClearance, 0, draws.source());
    ASSERT_TRUE(w);
    ASSERT_EQ(w->size(), 2u);
    EXPECT_NEAR((*w)[0].position.x, 10, 1e-5);
    EXPECT_NEAR((*w)[0].position.y, 5, 1e-5);
    // A route whose line misses the shared edge: the end of the edge moved 3.0 inward.
    Route route{{NavNode{Ground{0}}, NavNode{Ground{1}}}, 0};
    glm::vec3 c{2, 2, 0};
    const auto out = route_waypoints(nav, route, c, Waypoint{Waypoint::Ground{}, {30, 40, 0}}, {}, kRouteClearance);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0].position, glm::vec3(10, 7, 0));
    EXPECT_EQ(c, glm::vec3(10, 7, 0));
}

TEST(Waypoints, CornerOfAnLShapedAreaIsPassedAtTheClearance) {
    ArealMapFixture map;
    map.areals.push_back(areal({{0, 0, 0}, {100, 0, 0}, {100, 20, 0}, {20, 20, 0}, {20, 100, 0}, {0, 100, 0}}));
    const Navigation nav = navigation_of(map);
    std::vector<Waypoint> out;
    FunnelTrace trace;
    const Waypoint end{Waypoint::Ground{}, {90, 10, 0}};
    walk_across_node_traced(nav, out, {10, 90}, end, 0, kRouteClearance, &trace);
    ASSERT_EQ(out.size(), 2u) << test::write_nav_svg("l-corner", nav, out, &trace, {10, 90, 0});
    EXPECT_NEAR(glm::length(glm::vec2(out[0].position) - glm::vec2(20, 20)), kRouteClearance, 1e-4);
    EXPECT_TRUE(areal_open_at(nav, out[0].position.x, out[0].position.y));
    EXPECT_EQ(out[1], end);
    // Without clearance the string touches the corner itself.
    out.clear();
    walk_across_node(nav, out, {10, 90}, end, 0, 0.0f);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].position, glm::vec3(20, 20, 0));
}

// --- Destinations ------------------------------------------------------------------------------

TEST(Destinations, RandomDestinationTriesAndDraws) {
    const Navigation nav = pair_of_squares();
    // Every try from far outside fails: 157 radii of 50 tries, two draws each.
    Draws draws{0.5f};
    EXPECT_FALSE(random_destination(nav, {500, 500, 7}, false, draws.source()));
    EXPECT_EQ(draws.count, 157 * 50 * 2);
    Draws wide{0.5f};
    EXPECT_FALSE(random_destination(nav, {500, 500, 7}, true, wide.source()));
    EXPECT_EQ(wide.count, 50 * 2);
    // r = 0.5 lands on the position itself, with the triangle's height.
    Draws centre{0.5f};
    EXPECT_EQ(random_destination(nav, {5, 5, 7}, false, centre.source()), glm::vec3(5, 5, 0));
    EXPECT_EQ(centre.count, 2);
    // Wide: the first try is at radius 60, never 30. r = 0.75 is 0.5 R away: (35, 35) misses the map.
    Draws far{0.75f};
    EXPECT_FALSE(random_destination(nav, {5, 5, 7}, true, far.source()));
}

TEST(Destinations, RandomPointNearAdvancesTheSeedTwicePerTry) {
    std::uint32_t seed = 99;
    int asked = 0;
    auto yes = [&](float, float) {
        ++asked;
        return true;
    };
    std::uint32_t expected = 99;
    walk_random(expected);
    walk_random(expected);
    // Bounds spanning 200 on x: nothing is accepted and the test is never asked.
    EXPECT_FALSE(random_point_near(seed, {100, 500, 3}, {0, 0}, {200, 1000}, 150, yes));
    EXPECT_EQ(seed, expected);
    EXPECT_EQ(asked, 0);
    std::uint32_t a = 7, b = 7;
    const auto p = random_point_near(a, {500, 500, 3}, {0, 0}, {1000, 1000}, 150, yes);
    const auto q = random_point_near(b, {500, 500, 3}, {0, 0}, {1000, 1000}, 150, yes);
    ASSERT_TRUE(p);
    EXPECT_EQ(p, q);
    EXPECT_EQ(p->z, 3);
    EXPECT_LE(std::abs(p->x - 500), 150);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(random_point_near(a, {500, 500, 3}, {0, 0}, {1000, 1000}, 150, [](float, float) { return false; }));
}

TEST(Destinations, NearestPointOutsideStepsOutAlongTheCornerNormals) {
    ArealMapFixture map;
    map.areals.push_back(areal({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}));
    Navigation nav = navigation_of(map);
    cut_navigation(nav, {{{40, 40}, {60, 40}, {60, 60}, {40, 60}}});
    EXPECT_FALSE(nearest_point_outside(nav, {10, 10, 0}));
    const auto out = nearest_point_outside(nav, {42, 43, 0});
    ASSERT_TRUE(out);
    EXPECT_NEAR(out->x, 35, 1e-5);
    EXPECT_NEAR(out->y, 35, 1e-5);
    EXPECT_NEAR(glm::length(glm::vec2(*out) - glm::vec2(40, 40)), 5 * std::sqrt(2.0f), 1e-4);
}

TEST(Destinations, NearestPointOutsideAnswersAlikeWithTheOutlinesRows) {
    ArealMapFixture map;
    map.areals.push_back(areal({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}));
    Navigation nav = navigation_of(map);
    cut_navigation(nav, {{{40, 40}, {60, 40}, {60, 60}, {40, 60}}, {{70, 10}, {90, 30}, {70, 50}}});
    const std::vector<OutlineRows> rows = outline_rows(nav);
    ASSERT_EQ(rows.size(), nav.outlines.size());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Inside each, on and beside the rows' edges, outside both, and a place that is not a number.
    const glm::vec3 points[] = {{42, 43, 0}, {80, 30, 0}, {50, 40, 0}, {50, 60, 0}, {50, 39.999f, 0},
                                {50, 59.999f, 0}, {75, 10, 0}, {75, 49.999f, 0}, {10, 10, 0}, {nan, 45, 0},
                                {50, nan, 0}};
    for (const glm::vec3 p : points) {
        const auto plain = nearest_point_outside(nav, p);
        const auto banded = nearest_point_outside(nav, p, rows);
        ASSERT_EQ(banded.has_value(), plain.has_value()) << p.x << ", " << p.y;
        if (plain) {
            EXPECT_EQ(*banded, *plain) << p.x << ", " << p.y;
        }
    }
    // An outline with a height that is not a number is never passed over.
    nav.outlines.back()[1].y = nan;
    EXPECT_EQ(outline_rows(nav).back().low, -std::numeric_limits<float>::infinity());
}

}  // namespace
}  // namespace halvore::sim

namespace halvore::sim {
namespace {

TEST(PortalEdges, ArealEdgesAndTriangleEdges) {
    formats::Areal a;
    a.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}};
    a.links = {{-1, -1}, {2, 0}, {5, 1}, {2, 3}};
    const auto edges = areal_portal_edges(a, 0, 4, 2);
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[0].from, glm::vec3(4, 0, 0));
    EXPECT_EQ(edges[1].to, glm::vec3(0, 0, 0));  // the last edge closes the outline
    EXPECT_EQ(edges[1].weight, 3.0f);
    EXPECT_EQ(areal_portal_edges(a, 2, 3, 2).size(), 0u);

    Navigation nav;
    NavTriangle t0, t1;
    t0.corners = {glm::vec3(0, 0, 0), glm::vec3(3, 4, 1), glm::vec3(0, 4, 0)};
    t0.neighbours = {1u, std::nullopt, 7u};  // slot 2 names a triangle past the node table
    t1.corners = {glm::vec3(0, 0, 0), glm::vec3(3, 0, 0), glm::vec3(3, 4, 0)};
    t1.neighbours = {0u, 0u, std::nullopt};
    nav.triangles = {t0, t1};
    nav.triangle_node = {0, 1};
    const auto crossing = triangle_portal_edges(nav, {0, 1, 9}, 1);
    ASSERT_EQ(crossing.size(), 1u);
    EXPECT_EQ(crossing[0].to, glm::vec3(3, 4, 1));
    EXPECT_FLOAT_EQ(crossing[0].weight, 0.2f * 5);  // the planar length only
    EXPECT_EQ(triangle_portal_edges(nav, {1}, 0).size(), 2u);
}

}  // namespace
}  // namespace halvore::sim
