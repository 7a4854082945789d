/*
 * Tests how robots walk in a synthetic mission: routes over open ground, into and out of building
 * hallways, their costs, and the steps that put a robot on a hallway or drop its route. The
 * fixture builds a Play for each test and finds a scout robot and an HQ in it; the tests then edit
 * that Play directly and call the walk functions on it. Route searches draw from play_.walk_seed,
 * so tests that compare two ways of asking rewind the seed between them and check that both leave
 * it at the same value.
 */
#include "world/play/walk.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "tests/world/synthetic_game_fixture.hpp"
#include "world/cockpit/build_lists.hpp"
#include "world/play/capture.hpp"
#include "world/play/hallways.hpp"
#include "world/play/play.hpp"

namespace halvore::world {
namespace {

// Two kinds of index are in use: scout_ is a position in play_.robots, while hq_ and scout_id()
// are positions in play_.units. Functions that take a unit, such as route_into_building, need
// scout_id(); walk_toward_goal and walk_unit take scout_.
class Walking : public test_game::SyntheticMission {
protected:
    void SetUp() override {
        play_ = build_play();
        // A robot entry holds its unit's index and the Robot, and the logical id sits on the unit,
        // so the match goes through play_.units with a bounds check. The last match wins, and with
        // no match scout_ stays 0.
        for (std::size_t i = 0; i < play_.robots.size(); ++i)
            if (play_.robots[i].first < play_.units.size() && play_.units[play_.robots[i].first].logical_id == 2) scout_ = i;
        for (std::uint64_t id = 0; id < play_.units.size(); ++id)
            if (play_.units[id].logical_id == 10) hq_ = id;
    }
    Robot& scout() { return play_.robots[scout_].second; }
    std::uint64_t scout_id() const { return play_.robots[scout_].first; }
    // The scout standing on a face of the HQ's standing solid that belongs to `node` of part 0.
    void stand_on_hq_node(std::size_t node) {
        // A failed ASSERT or FAIL returns from this helper alone; the calling test still runs on,
        // with the failure recorded.
        ASSERT_LT(hq_, play_.ground.standing.size());
        for (const sim::SolidNode& n : play_.ground.standing[hq_].nodes)
            if (n.part == 0 && n.node == node && n.faces.first < n.faces.second) {
                // The hit names a solid and one of its faces. Node ranges are half open, so the
                // check above makes faces.first a real face, and any face of the node will do.
                scout().walker.ground = sim::Hit{.solid = std::pair{static_cast<std::size_t>(hq_), n.faces.first}};
                return;
            }
        FAIL() << "the HQ's solid has no faces on node " << node;
    }
    Play play_;
    std::size_t scout_ = 0;
    std::uint64_t hq_ = 0;
};

TEST_F(Walking, ARobotOrderedToAPointGetsARouteThatEndsThere) {
    ASSERT_TRUE(play_.navigation);
    const glm::vec3 goal(300, 280, 0);
    walk_toward_goal(play_, scout_, sim::walk::To{goal, 1.0f});
    EXPECT_FALSE(scout().walk_refused);
    ASSERT_FALSE(scout().trail.places.empty());
    const glm::vec3 last = scout().trail.places.back().position;
    // Only x and y are compared, so the height of the ground at the goal does not matter.
    EXPECT_LT(glm::length(glm::vec2(last) - glm::vec2(goal)), 1.0f);
    EXPECT_GE(scout().trail.speed, 2.0f);
}

TEST_F(Walking, ARobotWalksIntoABuildingsInteriorAndOutAgain) {
    const auto context = walk_context(play_, scout());
    ASSERT_TRUE(context);
    const auto hq = std::find(context->buildings.begin(), context->buildings.end(), hq_);
    ASSERT_NE(hq, context->buildings.end()) << "the HQ's hallway is placed in the world";
    // The context's buildings and hallways run in parallel: the HQ's position in one is the index
    // of its graph in the other.
    const auto& graph = context->hallways[static_cast<std::size_t>(hq - context->buildings.begin())];
    ASSERT_FALSE(graph.points.empty());
    const glm::vec3 inside = graph.points.back();

    // The goal names the building by logical id, 10, whereas the spot on the finished route
    // carries the unit index, hq_. The two numbers are not interchangeable.
    walk_toward_goal(play_, scout_, sim::walk::Inside{10, inside, 1.0f});
    EXPECT_FALSE(scout().walk_refused);
    ASSERT_FALSE(scout().trail.places.empty());
    const auto& end = scout().trail.places.back();
    ASSERT_TRUE(end.on) << "the route ends on the HQ's hallway";
    EXPECT_EQ(end.on->first, hq_);

    // Standing inside at that point, it walks back out onto open ground.
    scout().walker.body.position = inside;
    // Position and hallway spot are set together, so the robot's state agrees with having reached
    // the last place of the route in. The spot is copied before the next call replaces the places
    // that end refers to.
    scout().trail.on = end.on;
    walk_toward_goal(play_, scout_, sim::walk::To{{300, 280, 0}, 1.0f});
    EXPECT_FALSE(scout().walk_refused);
    ASSERT_FALSE(scout().trail.places.empty());
    // A place without a hallway spot lies on open ground, so the route has left the building by
    // its end.
    EXPECT_FALSE(scout().trail.places.back().on);
}

TEST_F(Walking, AnInsideGoalNamingNoBuildingWalksStraightThereLevelled) {
    walk_toward_goal(play_, scout_, sim::walk::Inside{777, {250, 250, 5}, 1.0f});
    // With no interior to search, the route is a single place, marked level.
    ASSERT_EQ(scout().trail.places.size(), 1u);
    EXPECT_TRUE(scout().trail.places.front().level);
}

TEST_F(Walking, RouteCostsIntoABuildingAreMeasuredOnlyWhereARouteCanBeFound) {
    const auto context = walk_context(play_, scout());
    ASSERT_TRUE(context);
    const auto hq = std::find(context->buildings.begin(), context->buildings.end(), hq_);
    ASSERT_NE(hq, context->buildings.end());
    const glm::vec3 inside = context->hallways[static_cast<std::size_t>(hq - context->buildings.begin())].points.back();

    // The pair says whether a route was found and what it costs. Every failure in this test comes
    // out as false with cost 0, so a cost means something only when the first member is true.
    const auto [reachable, cost] = route_cost_into_building(play_, scout_id(), hq_, inside);
    EXPECT_TRUE(reachable);
    EXPECT_GT(cost, 0.0f);

    // The result has two layers. An empty outer optional means that no search applies; a filled
    // one without places means that the question was taken up but gave no route, with failure
    // holding the reason.
    const auto into = route_into_building(play_, scout_id(), hq_, scout().walker.body.position, inside);
    ASSERT_TRUE(into && into->places);
    ASSERT_TRUE(into->places->back().on);
    EXPECT_EQ(into->places->back().on->first, hq_);

    // A robot is no building to enter: no route, reason 0, and no cost.
    const auto robot = route_into_building(play_, scout_id(), scout_id(), scout().walker.body.position, inside);
    // The outer optional must be filled here, unlike in the cases below, where there is no robot
    // or no navigation.
    ASSERT_TRUE(robot);
    EXPECT_FALSE(robot->places);
    EXPECT_EQ(robot->failure, 0);
    EXPECT_EQ(route_cost_into_building(play_, scout_id(), scout_id(), inside), std::pair(false, 0.0f));
    // Nobody to ask for, or no navigation: no search applies.
    EXPECT_FALSE(planned_route_of(play_, 9999, {0, 0, 0}, inside));
    EXPECT_EQ(route_cost_into_building(play_, 9999, hq_, inside), std::pair(false, 0.0f));
    // Done last because it takes navigation away from the Play for the rest of the test.
    play_.navigation.reset();
    EXPECT_FALSE(route_into_building(play_, scout_id(), hq_, scout().walker.body.position, inside));
    EXPECT_EQ(route_cost_into_building(play_, scout_id(), hq_, inside), std::pair(false, 0.0f));
}

// The pass's kept graphs plan every robot's routes as graphs made for each route would, with the
// same draws of the walk seed: into the HQ, out of it, and for a flyer inside it.
TEST_F(Walking, RoutesOverKeptWalkGraphsAreTheRoutesOverFreshOnes) {
    const auto placed = hallway_of_object(play_, hq_);
    ASSERT_TRUE(placed && !placed->vertices.empty());
    const glm::vec3 inside = placed->vertices.back().point;
    // Compares both layers of the result, then each place exactly, with no tolerance: kept graphs
    // must reproduce the fresh routes to the last bit, not merely come close.
    const auto same = [](const std::optional<PlannedRoute>& a, const std::optional<PlannedRoute>& b) {
        if (a.has_value() != b.has_value()) return false;
        if (!a) return true;
        if (a->failure != b->failure || a->places.has_value() != b->places.has_value()) return false;
        if (!a->places) return true;
        if (a->places->size() != b->places->size()) return false;
        for (std::size_t k = 0; k < a->places->size(); ++k) {
            const auto &p = (*a->places)[k], &q = (*b->places)[k];
            if (p.position != q.position || p.level != q.level || p.on != q.on) return false;
        }
        return true;
    };
    // One set of graphs serves all robots and both flyer settings, so later queries run on graphs
    // already made for earlier ones, which is where a wrong reuse would show.
    WalkGraphs kept;
    std::size_t routes = 0;
    for (const bool flyer : {false, true})
        for (std::size_t i = 0; i < play_.robots.size(); ++i) {
            const std::uint64_t id = play_.robots[i].first;
            Robot& r = play_.robots[i].second;
            r.flyer = flyer;
            // A flyer in the open gets no search from planned_route_of, so flyers are set on
            // vertex 0 of the HQ's hallway. Walkers get no spot, which also clears what an earlier
            // test step may have left.
            r.trail.on = flyer ? std::optional(sim::HallwaySpot{hq_, 0}) : std::nullopt;
            const glm::vec3 from = r.walker.body.position;
            const std::uint32_t seed = play_.walk_seed;
            const auto fresh_in = route_into_building(play_, id, hq_, from, inside);
            const auto fresh_out = planned_route_of(play_, id, inside, {300, 280, 0});
            const auto fresh_cost = route_cost_into_building(play_, id, hq_, inside);
            const std::uint32_t after = play_.walk_seed;
            // Rewinds to the seed the fresh queries began with. The kept queries then have to run
            // in the same order as the fresh ones, since each may draw from the seed and so shift
            // the next one's draws.
            play_.walk_seed = seed;
            EXPECT_TRUE(same(route_into_building(play_, id, hq_, from, inside, &kept), fresh_in)) << id << " " << flyer;
            EXPECT_TRUE(same(planned_route_of(play_, id, inside, {300, 280, 0}, &kept), fresh_out)) << id << " " << flyer;
            EXPECT_EQ(route_cost_into_building(play_, id, hq_, inside, &kept), fresh_cost) << id << " " << flyer;
            EXPECT_EQ(play_.walk_seed, after) << "the same draws";
            // Counts real routes, because two searches that both found nothing also compare equal
            // and the loop could pass without testing any route.
            routes += fresh_in && fresh_in->places ? 1 : 0;
        }
    EXPECT_GT(routes, 0u) << "some robot walks into the HQ";
}

// Costs asked for together come out as when asked one after another, with the same draws; a goal
// that is no building fails alone.
TEST_F(Walking, RouteCostsAskedTogetherAreThoseAskedOneByOne) {
    const auto placed = hallway_of_object(play_, hq_);
    ASSERT_TRUE(placed && !placed->vertices.empty());
    // The middle goal is the scout's own unit, which is no building, with a valid goal on each
    // side. A failure that ended the batch or shifted its answers would spoil the third result.
    const std::vector<BuildingGoal> goals{
        {hq_, placed->vertices.back().point}, {scout_id(), placed->vertices.back().point}, {hq_, placed->vertices.front().point}};
    WalkGraphs kept;
    std::size_t reached = 0;
    for (const auto& [id, robot] : play_.robots) {
        const std::uint32_t seed = play_.walk_seed;
        std::vector<std::pair<bool, float>> alone;
        for (const BuildingGoal& g : goals) alone.push_back(route_cost_into_building(play_, id, g.building, g.to));
        const std::uint32_t after = play_.walk_seed;
        play_.walk_seed = seed;
        // The batch answers in the order of the goals, one pair for each, so it can be compared
        // directly with the list built one by one.
        EXPECT_EQ(route_costs_into_buildings(play_, id, goals, &kept), alone) << id;
        EXPECT_EQ(play_.walk_seed, after) << "the same draws";
        EXPECT_EQ(alone[1], std::pair(false, 0.0f));
        reached += alone[0].first ? 1 : 0;
    }
    EXPECT_GT(reached, 0u);
    // An unknown robot still gets one answer per goal, here three times false and 0, rather than
    // an empty list.
    EXPECT_EQ(route_costs_into_buildings(play_, 9999, goals), std::vector(goals.size(), std::pair(false, 0.0f)));
}

// The interiors a world keeps from one pass to the next answer as fresh ones would after what they
// are made from changed, and their index is made again then alone: nothing changed, the HQ's
// hallway damaged, a new navigation of the same map, the HQ moved, its hallway read again the
// same and then changed, the HQ gone.
TEST_F(Walking, KeptInteriorsAnswerAsFreshOnesAfterWhatTheyAreMadeFromChanged) {
    const auto placed = hallway_of_object(play_, hq_);
    ASSERT_TRUE(placed && !placed->vertices.empty());
    const glm::vec3 inside = placed->vertices.back().point;
    // The searches the kept index has served: one more on a kept index, one on a new one.
    const auto searches = [&] { return play_.walk_interiors.kept[0]->interiors.index->tables.search; };
    const auto both = [&] {
        const std::uint32_t seed = play_.walk_seed;
        // The fresh cost is asked without a WalkGraphs, and the seed is then put back so that the
        // second query starts from the same draws.
        const auto fresh = route_cost_into_building(play_, scout_id(), hq_, inside);
        play_.walk_seed = seed;
        // A new WalkGraphs for each call, so anything reused from one call to the next comes from
        // play_.walk_interiors and not from this object.
        WalkGraphs pass;
        EXPECT_EQ(route_cost_into_building(play_, scout_id(), hq_, inside, &pass), fresh);
        // The kept graphs are the fresh ones, whatever of them was kept or made again.
        const auto made = walk_context(play_, scout());
        const auto& kept = play_.walk_interiors.kept[0]->interiors;
        EXPECT_EQ(kept.buildings, made->buildings);
        EXPECT_TRUE(std::equal(kept.hallways.begin(), kept.hallways.end(), made->hallways.begin(), made->hallways.end(),
                               [](const sim::HallwayGraph& a, const sim::HallwayGraph& b) {
                                   return a.points == b.points && a.flags == b.flags && a.links == b.links &&
                                          a.joints == b.joints && a.occupied == b.occupied && a.size_limit == b.size_limit;
                               }));
        return fresh;
    };
    // This first call fills slot 0 of the kept interiors. searches() dereferences that slot and
    // its index without a check, so it may run only after this call and the assert that follows.
    EXPECT_TRUE(both().first);
    ASSERT_TRUE(play_.walk_interiors.kept[0] && play_.walk_interiors.kept[0]->interiors.index);
    const auto first = searches();
    // The HQ's kept hallway in the world's cache for a changed copy of it.
    const auto swap_hallway = [&](Play& p, auto change) {
        const auto kept = hallway_of_object(p, hq_)->hallway;
        for (auto& [key, hallway] : p.construction.ways.hall_ways)
            if (hallway == kept) {
                // Changes a copy, so the hallway that placed still points to stays as it was. The
                // cache entry gets a new pointer even when the change does nothing, so the case
                // that reads the same hallway again shows that contents decide, not the pointer.
                auto copy = std::make_shared<formats::HallWay>(*kept);
                change(*copy);
                hallway = std::move(copy);
            }
    };
    const struct {
        const char* change;
        std::function<void(Play&)> apply;
        std::optional<std::uint32_t> searches;  // on a new index; none: the index kept
    } cases[] = {
        {"nothing", [](Play&) {}, std::nullopt},
        {"the hallway damaged",
         [&](Play& p) {
             // Damage is set on the life nodes that the hallway's vertices hang on, found through
             // each vertex's joint; joints beyond the life nodes are skipped.
             auto& life = *p.battle.combat.targets[hq_].parts.front().life;
             for (const auto& v : placed->hallway->vertices)
                 if (v.joint < life.nodes.size()) life.nodes[v.joint].stages = 2, life.nodes[v.joint].stage = 1;
         },
         1u},
        {"a new navigation", [](Play& p) { p.navigation = std::make_shared<const sim::Navigation>(*p.navigation); }, 1u},
        {"the HQ moved",
         [&](Play& p) {
             // Every node of the HQ's first part shifts by the same 0.5, so the part moves as a
             // whole and keeps its shape.
             for (auto& node : p.battle.combat.targets[hq_].parts.front().nodes) node.translation.x += 0.5;
         },
         1u},
        {"the hallway read again the same", [&](Play& p) { swap_hallway(p, [](formats::HallWay&) {}); }, std::nullopt},
        {"the hallway changed", [&](Play& p) { swap_hallway(p, [](formats::HallWay& h) { h.vertices[0].position.y += 0.5f; }); },
         1u},
        // No search: a building that is gone has no way in.
        {"the HQ gone", [&](Play& p) { p.battle.combat.targets[hq_].alive = false; }, 0u},
    };
    // The cases build on one another, as each one changes the same Play and nothing is undone. The
    // HQ's removal therefore has to stay last.
    std::uint32_t before = first;
    for (const auto& c : cases) {
        c.apply(play_);
        (void)both();
        // A kept index adds one to the previous count and a new one starts again. After the HQ
        // moves the count is 1, reading the same hallway again makes it 2, changing the hallway
        // brings it back to 1, and the HQ's removal leaves 0.
        EXPECT_EQ(searches(), c.searches.value_or(before + 1)) << c.change;
        before = searches();
    }
    EXPECT_FALSE(both().first) << "no way into a building that is gone";
}

TEST_F(Walking, TheFirstBuildingByLogicalIdIsTheUnitsFirstAndFollowsUnitsAdded) {
    // Each id's first building by a walk over the units.
    auto first_of = [&](std::int32_t logical) -> std::optional<std::uint64_t> {
        // Kind 0 is what counts as a building here. Walking upwards gives the lowest index when
        // several buildings share a logical id.
        for (std::uint64_t b = 0; b < play_.units.size(); ++b)
            if (play_.units[b].kind == 0 && play_.units[b].logical_id == logical) return b;
        return std::nullopt;
    };
    WalkGraphs graphs;
    auto expect_all = [&] {
        for (const Unit& unit : play_.units) EXPECT_EQ(graphs.first_building(play_, unit.logical_id), first_of(unit.logical_id));
        EXPECT_EQ(graphs.first_building(play_, 987654), std::nullopt);
    };
    ASSERT_TRUE(first_of(10));
    EXPECT_EQ(graphs.first_building(play_, 2), std::nullopt);  // the scout is no building
    // Asks for every id before units are added, so the calls further down show that answers
    // already given do not hide units appended later.
    expect_all();
    // A second building with the HQ's id stands after it; a new id is found once added.
    play_.units.push_back(play_.units[hq_]);
    Unit other = play_.units[hq_];
    other.logical_id = 987654;
    play_.units.push_back(other);
    // The copy appended above has the same logical id but a higher index, so the original HQ must
    // remain the answer.
    EXPECT_EQ(graphs.first_building(play_, 10), hq_);
    EXPECT_EQ(graphs.first_building(play_, 987654), play_.units.size() - 1);
    // After clearing, the answer has to be worked out again from the units and must not change.
    graphs.clear();
    EXPECT_EQ(graphs.first_building(play_, 987654), play_.units.size() - 1);
}

TEST_F(Walking, ABuildingsInteriorIsWholeOrNone) {
    const auto graph = building_walk_graph(play_, hq_, false);
    ASSERT_TRUE(graph);
    // One point for each of the three vertices of the HQ's hallway.
    EXPECT_EQ(graph->points.size(), 3u);
    EXPECT_EQ(graph->size_limit, building_level(play_, hq_));
    EXPECT_EQ(graph->occupied, (std::vector<std::uint8_t>{0, 0, 0})) << "an undamaged building";
    const auto robot = building_walk_graph(play_, scout_id(), false);
    // Either form of having no interior is accepted: no graph at all or a graph without points.
    EXPECT_TRUE(!robot || robot->points.empty()) << "a robot has no hallway";

    // One vertex that cannot be placed in the world spoils the whole interior.
    auto& cache = play_.construction.ways.hall_ways;
    const auto kept = hallway_of_object(play_, hq_)->hallway;
    // The entry is found by the hallway it points to, so the test needs no knowledge of how the
    // cache's keys are made.
    const auto entry = std::find_if(cache.begin(), cache.end(), [&](const auto& e) { return e.second == kept; });
    ASSERT_NE(entry, cache.end());
    auto lost = std::make_shared<formats::HallWay>(*kept);
    // The other two vertices stay valid, yet the graph has to be refused as a whole rather than
    // returned with two points.
    lost->vertices[1].joint = 999;
    entry->second = lost;
    EXPECT_FALSE(building_walk_graph(play_, hq_, false));
}

TEST_F(Walking, AFlyerInTheOpenHasNoRouteSearchButOneIntoABuilding) {
    scout().flyer = true;
    const glm::vec3 from = scout().walker.body.position;
    EXPECT_FALSE(planned_route_of(play_, scout_id(), from, {300, 280, 0}));
    // Checks only that a search applies; whether it found places is left open.
    EXPECT_TRUE(route_into_building(play_, scout_id(), hq_, from, {150, 250, 0}));
}

TEST_F(Walking, TheApproachPutsARobotOnTheNearestHallwayVertexOfItsNode) {
    const auto placed = hallway_of_object(play_, hq_);
    ASSERT_TRUE(placed && placed->hallway->vertices.size() == 3);
    // Vertices 0 and 2 hang on the hall (node 0), vertex 1 on the door (node 2).
    scout().walker.body.position = placed->vertices[2].point + glm::vec3(0.5f, 0, 0);
    // Cleared so that the true expected after a successful approach can only have been set by that
    // approach, and so that the refusals can be seen to leave it alone.
    scout().walk_done = false;
    EXPECT_FALSE(capture_approach(play_, scout_, hq_, 1, 0)) << "only the first part carries the hallway";
    EXPECT_FALSE(capture_approach(play_, scout_, hq_, 0, 1)) << "no vertex hangs on the roof";
    EXPECT_FALSE(scout().walk_done);

    // The last two arguments are part and node. Vertices 0 and 2 both hang on node 0; the robot
    // stands 0.5 from vertex 2, so that one is chosen.
    ASSERT_TRUE(capture_approach(play_, scout_, hq_, 0, 0));
    EXPECT_EQ(scout().walker.body.position, placed->vertices[2].point);
    EXPECT_EQ(scout().walker.from.position, placed->vertices[2].point);
    EXPECT_EQ(scout().trail.on, sim::HallwaySpot(hq_, 2));
    EXPECT_TRUE(scout().walk_done);

    // The robot still stands at vertex 2, but only vertex 1 hangs on node 2, so the node decides
    // before distance does.
    ASSERT_TRUE(capture_approach(play_, scout_, hq_, 0, 2));
    EXPECT_EQ(scout().trail.on, sim::HallwaySpot(hq_, 1));
}

TEST_F(Walking, ARobotStuckOnABuildingsFloorIsPutOnItsHallwayOnTheSecondTick) {
    stand_on_hq_node(0);
    scout().trail.records.assign(1, sim::TrailRecord{});
    // The trail point is put 50 to the side of the body, which makes this tick count as one off
    // the trail.
    scout().trail.records[0].point.position = scout().walker.body.position + glm::vec3(50, 0, 0);
    walk_unit(play_, scout_);
    EXPECT_EQ(scout().trail.off, 1u);
    EXPECT_FALSE(scout().trail.on) << "not stuck after one tick";

    // The record is laid again from the body's present position, so the second tick meets the same
    // gap of 50 wherever the first tick left the robot.
    scout().trail.records.assign(1, sim::TrailRecord{});
    scout().trail.records[0].point.position = scout().walker.body.position + glm::vec3(50, 0, 0);
    walk_unit(play_, scout_);
    ASSERT_TRUE(scout().trail.on);
    EXPECT_EQ(scout().trail.on->first, hq_);
}

TEST_F(Walking, ARobotLetGoOnAFloorIsToldToLeaveTheBuildingElsewhereItsRouteIsDropped) {
    stand_on_hq_node(0);
    const std::size_t queued = scout().behaviour.tasks.size();
    settle_robot_walk(play_, scout_id());
    EXPECT_EQ(scout().behaviour.tasks.size(), queued + 1) << "the leave order goes to the end";
    EXPECT_TRUE(scout().trail.on);
    ASSERT_TRUE(play_.construction.ways.leaving.contains(scout_id()));
    // The entry exists but holds a false value. Its presence is asserted first because at() throws
    // on a missing key.
    EXPECT_FALSE(play_.construction.ways.leaving.at(scout_id()));

    // Off the floor: the route goes, nothing is queued.
    play_.construction.ways.leaving.clear();
    // A copy taken after the leave order was queued, so the comparison below shows that the second
    // call neither adds nor removes a task.
    const auto tasks = scout().behaviour.tasks;
    // Without a ground hit the robot no longer stands on the HQ's floor, which turns the same call
    // from ordering it out to dropping its route. The hallway spot set by the first call must go
    // as well.
    scout().walker.ground.reset();
    scout().trail.places.assign(1, sim::TrailPlace{{300, 280, 0}});
    settle_robot_walk(play_, scout_id());
    EXPECT_TRUE(scout().trail.places.empty());
    EXPECT_FALSE(scout().trail.on);
    EXPECT_EQ(scout().behaviour.tasks, tasks);
    EXPECT_TRUE(play_.construction.ways.leaving.empty());
    settle_robot_walk(play_, 9999);  // no such robot: nothing happens
}

TEST(PassableLinks, FirstEndsAlwaysSecondEndsOnlyForFlyers) {
    std::vector<formats::Link> links(3);
    // Link 0 has only its second value set, to -1, and passes for everyone; link 1 has only its
    // sixth set, to 1, and passes for flyers alone; link 2 has none set and passes for nobody.
    links[0] = {1, 2, {0, -1, 0, 0, 0, 0, 0, 0}};
    links[1] = {3, 4, {0, 0, 0, 0, 0, 1, 0, 0}};
    links[2] = {5, 6, {}};
    using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    EXPECT_EQ(collect_passable_links(links, false), (Pairs{{1, 2}}));
    EXPECT_EQ(collect_passable_links(links, true), (Pairs{{1, 2}, {3, 4}}));
}

}  // namespace
}  // namespace halvore::world
