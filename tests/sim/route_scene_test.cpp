// A small synthetic mission ground written as Land.map: an L-shaped corridor around a blocked
// areal, a yard beside it holding a building with a door and a ramp hallway, and an island that
// nothing joins.
#include <cmath>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "platform/math.hpp"
#include "sim/ground.hpp"
#include "sim/machine.hpp"
#include "sim/path.hpp"
#include "sim/walker.hpp"
#include "sim/wizard.hpp"
#include "tests/sim/digest_fixture.hpp"
#include "tests/sim/ground_fixture.hpp"
#include "tests/sim/nav_fixture.hpp"
#include "tests/sim/walker_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::sim {
namespace {

using test::areal;
using Hall = NavNode::Hall;

constexpr glm::vec2 kHouseLo{140, 30}, kHouseHi{180, 70};

// The scene moved by `o` (the walker keeps 80 off the ground's edges).
test::ArealMapFixture scene_map(glm::vec2 o = glm::vec2(0.0f)) {
    test::ArealMapFixture map;
    map.columns = 4;
    map.rows = 2;
    auto at = [&](std::vector<std::array<float, 2>> corners, bool open = true) {
        std::vector<std::array<float, 3>> c;
        for (const auto& [x, y] : corners) c.push_back({x + o.x, y + o.y, 0});
        return areal(c, open);
    };
    map.areals.push_back(at({{0, 0}, {100, 0}, {100, 20}, {20, 20}, {20, 100}, {0, 100}}));
    map.areals.push_back(at({{20, 20}, {100, 20}, {100, 100}, {20, 100}}, false));
    map.areals.push_back(at({{100, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 20}}));
    map.areals.push_back(at({{300, 0}, {340, 0}, {340, 40}, {300, 40}}));
    test::link(map, 0, 2, 1, 0);
    test::link(map, 0, 3, 1, 3);
    test::link(map, 0, 1, 2, 4);
    test::link(map, 1, 1, 2, 3);
    return map;
}

// The door on the west wall, a point inside and the ramp's top, whose links are slow.
std::vector<HallwayGraph> scene_halls(glm::vec2 o = glm::vec2(0.0f)) {
    const std::uint32_t any = kHallAnySize;
    return {test::hallway_graph({{{-2, 20, 0}, any | kHallDoor, 1}, {{5, 20, 0}, any, 99}, {{30, 20, 10}, any | kHallSlow, 99}},
                                {{0, 1}, {1, 2}}, {kHouseLo + o, 0})};
}

Outline house(glm::vec2 o = glm::vec2(0.0f)) {
    return {kHouseLo + o, glm::vec2(kHouseHi.x, kHouseLo.y) + o, kHouseHi + o, glm::vec2(kHouseLo.x, kHouseHi.y) + o};
}

bool inside_house(glm::vec2 p, float margin, glm::vec2 o = glm::vec2(0.0f)) {
    p -= o;
    return p.x > kHouseLo.x + margin && p.x < kHouseHi.x - margin && p.y > kHouseLo.y + margin &&
           p.y < kHouseHi.y - margin;
}

// True when the walk from start along the waypoints passes through the house.
bool passes_through_house(glm::vec3 start, const std::vector<Waypoint>& w, glm::vec2 o = glm::vec2(0.0f)) {
    glm::vec2 c{start};
    for (const auto& p : w) {
        for (int i = 0; i <= 100; ++i)
            if (inside_house(c + (glm::vec2(p.position) - c) * (static_cast<float>(i) / 100), 0.5f, o)) return true;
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

TEST(RouteScene, DeveloperViewDrawsTheCase) {
    Navigation nav = test::navigation_of(scene_map());
    cut_navigation(nav, {house()});
    std::vector<Waypoint> w;
    FunnelTrace trace;
    walk_across_node_traced(nav, w, {150, 10}, Waypoint{Waypoint::Ground{}, {160, 90, 0}}, nav.triangle_node[*nearest_nav_triangle(nav, 150, 10)],
                            kRouteClearance, &trace);
    EXPECT_GT(trace.portals.size(), 2u);
    EXPECT_FALSE(trace.corners.empty());
    const std::string svg = test::read_file_text(test::write_nav_svg("scene-view", nav, w, &trace, {150, 10, 0}));
    EXPECT_NE(svg.find("<polygon"), std::string::npos);
    EXPECT_NE(svg.find("<polyline"), std::string::npos);
    EXPECT_NE(svg.find("#a0f"), std::string::npos);  // the house outline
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

// --- A robot follows a route ---------------------------------------------------------------------

// The world's answers for one robot over flat ground, as the world gives them: planned points
// 15 above the ground under them, passages open, no point taken.
struct SceneHost : WalkerHost {
    const Ground& ground;
    const std::vector<HallwayGraph>& halls;
    SceneHost(const Ground& g, const std::vector<HallwayGraph>& h) : ground(g), halls(h) {}
    float ground_height_under(glm::vec3 p, float) override {
        for (const auto& [dx, dy] : {std::pair{0.0f, 0.0f}, std::pair{0.1f, 0.0f}, std::pair{0.1f, 0.1f}})
            if (const auto h = foot_height(ground, p.x + dx, p.y + dy)) return *h + 15;
        return 15;
    }
    std::uint8_t passage_state(std::uint64_t, std::uint64_t, std::uint64_t) override { return 2; }
    void work_passage(std::uint64_t, std::uint64_t, std::uint64_t) override {}
    bool hallway_point_taken(std::uint64_t, std::uint64_t) override { return false; }
    std::optional<glm::vec3> hallway_point_position(std::uint64_t b, std::uint64_t p) override {
        if (b >= halls.size() || p >= halls[b].points.size()) return std::nullopt;
        return halls[b].points[p];
    }
};

struct Followed {
    std::vector<Waypoint> route;
    std::vector<glm::vec3> trajectory;
    bool operator==(const Followed&) const = default;
};

constexpr glm::vec2 kShift{100, 100};

Followed follow_into_house(std::uint32_t seed) {
    Navigation nav = test::navigation_of(scene_map(kShift));
    cut_navigation(nav, {house(kShift)});
    const auto halls = scene_halls(kShift);
    const Ground ground = build_ground(test::heightfield(40, 10.0f, [](float, float) { return 0.0f; }));
    Walker walker = test::hexapod_walker({110, 190, 5}, 0);
    settle_walker(walker, ground);
    RandomSource random = [&seed] { return walk_random(seed); };
    Followed out;
    out.route = route_to_hallway_point(nav, walker.body.position, 0, 2, halls, std::nullopt, kRouteClearance, 0, random)
                    .value();
    Trail trail;
    trail.speed = 5;
    for (const auto& w : out.route) {
        TrailPlace place{w.position, false, false, std::nullopt};
        if (const auto* h = std::get_if<Hall>(&w.place)) {
            place.on = HallwaySpot{h->hallway, h->point};
            place.level = true;
        }
        trail.places.push_back(place);
    }
    Wizard wizard;
    SceneHost host(ground, halls);
    constexpr double kTickMs = 16.666666666666668;
    double now = 0;
    for (int tick = 0; tick < 60 * 60; ++tick) {
        now += kTickMs;
        const float yaw = walker.body.yaw;
        const glm::vec3 facing{-platform::math::sin(yaw), platform::math::cos(yaw), 0};
        const glm::vec3 right{platform::math::cos(yaw), platform::math::sin(yaw), 0};
        const glm::vec3 v = walker.body.velocity;
        const WalkerUnit unit{now, walker.body.position, right * v.x + facing * v.y + glm::vec3(0, 0, v.z), facing,
                              std::abs(walker.limits.turn.z)};
        rewind_trail(trail, wizard);
        plan_walker_steps(trail, wizard, unit, false, false, host);
        walker.drive = step_wizard(wizard, now, walker.body.position, facing, 0);
        advance_machine(walker, now, ground);
        step_machine(walker, now, static_cast<float>(kTickMs / 1000.0), ground);
        out.trajectory.push_back(walker.body.position);
        if (trail.places.empty() && wizard.points.empty() && wizard.holding) break;
    }
    return out;
}

float closest_approach(const std::vector<glm::vec3>& path, glm::vec2 p) {
    float best = 1e30f;
    for (const auto& q : path) best = std::min(best, glm::length(glm::vec2(q) - p));
    return best;
}

TEST(RouteScene, RobotWalksTheRouteIntoTheBuilding) {
    const Followed run = follow_into_house(77);
    ASSERT_FALSE(run.trajectory.empty());
    const glm::vec2 end{run.trajectory.back()};
    EXPECT_LT(glm::length(end - glm::vec2(170, 50) - kShift), 2.0f) << end.x << " " << end.y;
    // In through the approach point and the door, not through a wall of the house.
    // The approach point is passed at the walker's own turning radius; the door point closely.
    EXPECT_LT(closest_approach(run.trajectory, glm::vec2(135, 50) + kShift), 3.0f);
    EXPECT_LT(closest_approach(run.trajectory, glm::vec2(138, 50) + kShift), 1.0f);
    const glm::vec3 start{110, 190, 0};
    std::vector<Waypoint> walked;
    for (std::size_t i = 0; i < run.trajectory.size(); i += 30) {
        if (run.trajectory[i].x > kHouseLo.x + kShift.x) break;  // inside, past the door
        walked.push_back(Waypoint{Waypoint::Ground{}, run.trajectory[i]});
    }
    EXPECT_FALSE(passes_through_house(start, walked, kShift));
    EXPECT_EQ(run, follow_into_house(77));
}

// The route and the walk along it as a digest, the same in every build (tools/test-windows).
TEST(Determinism, RouteRunDigest) {
    const Followed run = follow_into_house(77);
    test::RunDigest digest;
    for (const auto& w : run.route) digest.add(w.position);
    for (const auto& p : run.trajectory) digest.add(p);
    ASSERT_FALSE(run.trajectory.empty());
    digest.print("route");
}

}  // namespace
}  // namespace halvore::sim
