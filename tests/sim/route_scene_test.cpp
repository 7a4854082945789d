// A small synthetic mission ground written as Land.map: an L-shaped corridor around a blocked
// areal, a yard beside it holding a building with a door and a ramp hallway, and an island that
// nothing joins.
#include <cmath>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "sim/path.hpp"
#include "tests/sim/nav_fixture.hpp"

namespace halvore::sim {
namespace {

using test::areal;
using Hall = NavNode::Hall;

constexpr glm::vec2 kHouseLo{140, 30}, kHouseHi{180, 70};

test::ArealMapFixture scene_map() {
    test::ArealMapFixture map;
    map.columns = 4;
    map.rows = 2;
    map.areals.push_back(areal({{0, 0, 0}, {100, 0, 0}, {100, 20, 0}, {20, 20, 0}, {20, 100, 0}, {0, 100, 0}}));
    map.areals.push_back(areal({{20, 20, 0}, {100, 20, 0}, {100, 100, 0}, {20, 100, 0}}, false));
    map.areals.push_back(areal({{100, 0, 0}, {200, 0, 0}, {200, 100, 0}, {100, 100, 0}, {100, 20, 0}}));
    map.areals.push_back(areal({{300, 0, 0}, {340, 0, 0}, {340, 40, 0}, {300, 40, 0}}));
    test::link(map, 0, 2, 1, 0);
    test::link(map, 0, 3, 1, 3);
    test::link(map, 0, 1, 2, 4);
    test::link(map, 1, 1, 2, 3);
    return map;
}

// The door on the west wall, a point inside and the ramp's top, whose links are slow.
std::vector<HallwayGraph> scene_halls() {
    const std::uint32_t any = kHallAnySize;
    return {test::hallway_graph({{{-2, 20, 0}, any | kHallDoor, 1}, {{5, 20, 0}, any, 99}, {{30, 20, 10}, any | kHallSlow, 99}},
                                {{0, 1}, {1, 2}}, {kHouseLo, 0})};
}

Outline house() { return {kHouseLo, {kHouseHi.x, kHouseLo.y}, kHouseHi, {kHouseLo.x, kHouseHi.y}}; }

bool inside_house(glm::vec2 p, float margin) {
    return p.x > kHouseLo.x + margin && p.x < kHouseHi.x - margin && p.y > kHouseLo.y + margin &&
           p.y < kHouseHi.y - margin;
}

// True when the walk from start along the waypoints passes through the house.
bool passes_through_house(glm::vec3 start, const std::vector<Waypoint>& w) {
    glm::vec2 c{start};
    for (const auto& p : w) {
        for (int i = 0; i <= 100; ++i)
            if (inside_house(c + (glm::vec2(p.position) - c) * (static_cast<float>(i) / 100), 0.5f)) return true;
        c = glm::vec2(p.position);
    }
    return false;
}

RandomSource zero() {
    return [] { return 0.0f; };
}

TEST(RouteScene, CuttingTheHouseReroutesAroundIt) {
    Navigation nav = test::navigation_of(scene_map());
    const glm::vec3 from{150, 10, 0}, to{160, 90, 0};
    auto before = route_from_point(nav, from, to, {}, std::nullopt, kRouteClearance, 0, zero());
    ASSERT_TRUE(before);
    EXPECT_EQ(before->size(), 1u);  // one node, a clear line
    cut_navigation(nav, {house()});
    auto after = route_from_point(nav, from, to, {}, std::nullopt, kRouteClearance, 0, zero());
    ASSERT_TRUE(after);
    EXPECT_GT(after->size(), 1u);
    EXPECT_FALSE(passes_through_house(from, *after)) << test::write_nav_svg("scene-around-house", nav, *after, nullptr, from);
    EXPECT_EQ(after->back().position, to);
}

TEST(RouteScene, IntoTheBuildingThroughItsApproachAndDoor) {
    Navigation nav = test::navigation_of(scene_map());
    cut_navigation(nav, {house()});
    const auto halls = scene_halls();
    const glm::vec3 from{10, 90, 0};
    // With every draw 0 the search is plain best-first; the cost adds up the edges: ground
    // centres (40, 40) and (140, 44), the door's 1, the door link 3 × 7 + 5, the slow ramp 10.
    const float cost = route_cost_to(nav, from.x, from.y, 0, 2, halls, std::nullopt, 0, zero()).value();
    EXPECT_FLOAT_EQ(cost, glm::length(glm::vec2(100, 4)) + 1 + 1 + 26 + 10);
    const auto w = route_to_hallway_point(nav, from, 0, 2, halls, std::nullopt, kRouteClearance, 0, zero());
    ASSERT_TRUE(w);
    const std::string svg = test::write_nav_svg("scene-into-house", nav, *w, nullptr, from);
    ASSERT_EQ(w->size(), 7u) << svg;
    // The corner of the L, passed at the clearance.
    EXPECT_NEAR(glm::length(glm::vec2((*w)[0].position) - glm::vec2(20, 20)), kRouteClearance, 1e-4) << svg;
    // The crossing into the yard: the line to the goal misses the shared edge, so its nearer end
    // moved in by a fifth of the edge (the yard is cut).
    EXPECT_EQ((*w)[1].position, glm::vec3(100, 16, 0)) << svg;
    const Waypoint approach{Waypoint::Ground{}, {135, 50, 0}, 0, 1};
    const Waypoint door{Hall{0, 0}, {138, 50, 0}, 0, 1};
    const Waypoint inner{Hall{0, 1}, {145, 50, 0}, 0, 0};
    const Waypoint top{Hall{0, 2}, {170, 50, 10}, 0, 0};
    EXPECT_EQ((*w)[2], approach);
    EXPECT_EQ((*w)[3], door);
    EXPECT_EQ((*w)[4], inner);
    EXPECT_EQ((*w)[5], top);
    EXPECT_EQ((*w)[6], top);
}

TEST(RouteScene, UnreachableGoalsGiveTheirCodes) {
    Navigation nav = test::navigation_of(scene_map());
    cut_navigation(nav, {house()});
    auto halls = scene_halls();
    auto from_point = [&](glm::vec3 a, glm::vec3 b) {
        return route_from_point(nav, a, b, halls, std::nullopt, kRouteClearance, 0, zero()).error();
    };
    EXPECT_EQ(from_point({10, 10, 0}, {50, 50, 0}), 0);    // the blocked areal
    EXPECT_EQ(from_point({10, 10, 0}, {500, 50, 0}), 0);   // off the map
    EXPECT_EQ(from_point({-50, 10, 0}, {150, 10, 0}), 1);  // the start off the map
    EXPECT_EQ(from_point({160, 50, 0}, {150, 10, 0}), 2);  // the start inside the house
    EXPECT_EQ(from_point({10, 10, 0}, {320, 20, 0}), 3);   // the island
    auto to_hall = [&](std::size_t h, std::size_t p, std::uint8_t size) {
        return route_to_hallway_point(nav, {10, 10, 0}, h, p, halls, std::nullopt, kRouteClearance, size, zero())
            .error();
    };
    EXPECT_EQ(to_hall(1, 0, 0), 0);
    EXPECT_EQ(to_hall(0, 3, 0), 0);
    halls[0].occupied[1] = 1;
    EXPECT_EQ(to_hall(0, 2, 0), 3);
    halls[0].occupied[1] = 0;
    halls[0].flags[1] = 0;  // no size bits: only size classes below 3
    EXPECT_EQ(to_hall(0, 2, 3), 3);
}

TEST(RouteScene, SameSeedSameWaypoints) {
    Navigation nav = test::navigation_of(scene_map());
    cut_navigation(nav, {house()});
    const auto halls = scene_halls();
    auto run = [&](std::uint32_t seed) {
        RandomSource random = [&seed] { return walk_random(seed); };
        auto w = route_to_hallway_point(nav, {10, 90, 0}, 0, 2, halls, std::nullopt, kRouteClearance, 0, random);
        return std::pair{w.value(), seed};
    };
    EXPECT_EQ(run(2024), run(2024));
}

}  // namespace
}  // namespace halvore::sim
