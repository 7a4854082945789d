// What robots of the synthetic mission do on their own through the world step: a capture search
// heads for a building's capture point, not for one still being put up; a departure stuck on a
// building's floor starts again from its hallway; a robot walking into a building opens its door
// and stands on its floor; a robot at a capture point takes the building through its pod; a grazer
// walks in its clan's zone; a robot sent off a building site waits while the site is busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <variant>

#include "platform/text.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/bases/buildings.hpp"
#include "world/bases/construction.hpp"
#include "world/play/capture.hpp"
#include "world/play/hallways.hpp"
#include "world/play/play.hpp"
#include "world/step/play_step.hpp"
#include "world/step/walker_host.hpp"

namespace halvore::world {
namespace {

class RobotConductTest : public test_game::SyntheticMission {
protected:
    void SetUp() override {
        play_ = build_play();
        for (const auto& [id, robot] : play_.robots) play_.weights[id] = Heft{.devices = 50};  // seen by radars
        scout_ = object_of("scout.dat");
        lab_ = object_of("lab.dat");
        plant_ = object_of("factory.dat");
        hq_ = object_of("hq.dat");
    }
    std::uint64_t object_of(std::string_view path_end) const {
        for (std::uint64_t i = 0; i < play_.commander.paths.size(); ++i)
            if (play_.commander.paths[i].ends_with(path_end)) return i;
        ADD_FAILURE() << "no " << path_end;
        return 0;
    }
    Robot& scout() { return *find_robot(play_, scout_); }
    void steps(int n) {
        for (int s = 0; s < n; ++s) play_step(play_, kStepMs, {});
    }

    Play play_;
    std::uint64_t scout_ = 0, lab_ = 0, plant_ = 0, hq_ = 0;
};

// The lab taken by the Raiders: the scout's capture search walks into it, to its capture point;
// a lab still being put up is no place to capture.
TEST_F(RobotConductTest, ACaptureSearchWalksInToTheCapturePointOfAFinishedBuilding) {
    play_.units[lab_].clan = 1;
    const std::uint64_t lab[] = {lab_};
    const auto entry = capture_areas(play_, lab).front().capture_point;
    ASSERT_TRUE(entry);
    for (const bool building_site : {false, true}) {
        SCOPED_TRACE(building_site ? "under construction" : "finished");
        SetUp();
        play_.units[lab_].clan = 1;
        if (building_site) play_.construction.spheres.push_back({.target = lab_, .centre = *entry, .radius = 10});
        scout().behaviour.tasks = {sim::task::Stop{}, sim::task::Search{sim::search::Capture{0xFFFFFFFFu}}};
        // Other buildings of the mission may be taken meanwhile: only a walk into the lab counts.
        const auto into_lab = [&]() -> const sim::walk::Inside* {
            const auto* in = scout().walk ? std::get_if<sim::walk::Inside>(&*scout().walk) : nullptr;
            return in && in->building == play_.units[lab_].logical_id ? in : nullptr;
        };
        const sim::walk::Inside* inside = nullptr;
        for (int s = 0; s < 40 && !inside; ++s) {
            steps(1);
            inside = into_lab();
        }
        if (building_site) {
            EXPECT_EQ(inside, nullptr);
            continue;
        }
        ASSERT_NE(inside, nullptr);
        EXPECT_EQ(inside->building, play_.units[lab_].logical_id);
        EXPECT_EQ(inside->point, *entry);
    }
}

// The factory, the Raiders', has its pod from the mission's start; the scout that stands at its
// capture point is taken in and the factory becomes the player's.
TEST_F(RobotConductTest, ARobotAtTheCapturePointTakesTheBuilding) {
    play_.units[plant_].clan = 1;
    const auto building = std::find_if(play_.buildings.begin(), play_.buildings.end(),
                                       [&](const Building& b) { return b.target == plant_; });
    ASSERT_NE(building, play_.buildings.end());
    ASSERT_TRUE(building->zone);
    const std::uint64_t plant[] = {plant_};
    const auto entry = capture_areas(play_, plant).front().capture_point;
    ASSERT_TRUE(entry);
    EXPECT_LT(std::hypot(entry->x - building->zone->centre.x, entry->y - building->zone->centre.y), 0.01f);
    Robot& robot = scout();
    robot.walker.body.position = robot.walker.from.position = *entry;
    robot.walker.travel = glm::vec3(0.0f);
    robot.walker.ground = sim::Hit{.face = 0, .solid = std::pair<std::size_t, std::size_t>{plant_, 0}};
    robot.behaviour.tasks = {sim::task::StayGround{}};
    for (int s = 0; s < 600 && play_.units[plant_].clan == 1; ++s) steps(1);
    EXPECT_EQ(play_.units[plant_].clan, play_.units[scout_].clan);
}

// The Raiders' factory given a door on the link from its entry into its hall: the scout's capture
// search, from before the entry, opens the door, waits until it is open and walks on until it
// stands on the factory.
TEST_F(RobotConductTest, ARobotWalkingIntoABuildingOpensItsDoorAndFollowsTheFloor) {
    play_.units[plant_].clan = 1;
    const auto building = std::find_if(play_.buildings.begin(), play_.buildings.end(),
                                       [&](const Building& b) { return b.target == plant_; });
    ASSERT_NE(building, play_.buildings.end());
    ASSERT_TRUE(building->pod);
    building->doors.push_back(Door{.item = building->pod->item, .nodes = {2}});  // a device that runs its course
    const auto placed = hallway_of_object(play_, plant_);
    ASSERT_TRUE(placed && placed->hallway->links.size() == 2 && placed->vertices.size() == 3);
    auto graph = std::make_shared<formats::HallWay>(*placed->hallway);
    graph->links[0].tail = {2, 1, 0, 0, -1, -1, 0, 0};  // its first end: the door on node 2, both ways
    play_.construction.ways.hall_ways[platform::ascii_lower(play_.commander.paths[plant_])] = graph;

    Robot& robot = scout();
    const glm::vec3 entry = placed->vertices[0].point;
    robot.walker.body.position = robot.walker.from.position = entry;
    robot.walker.travel = glm::vec3(0.0f);
    robot.behaviour.tasks = {sim::task::Stop{}, sim::task::Search{sim::search::Capture{0xFFFFFFFFu}}};
    bool open = false, waited = true, on_floor = false;
    for (int s = 0; s < 800 && !on_floor; ++s) {
        steps(1);
        open = open || building->doors.back().phase == kOpen;
        const sim::Walker& walker = scout().walker;
        const glm::vec3 at = walker.body.position;
        if (!open) waited = waited && glm::length(glm::vec2(at - entry)) < 0.1f;
        on_floor = walker.ground && walker.ground->solid && walker.ground->solid->first == plant_;
    }
    EXPECT_TRUE(open);
    EXPECT_TRUE(waited) << "it walked on before its door was open";
    EXPECT_TRUE(on_floor);
}

// A Leave that has not moved for more than 20 s on the HQ's floor is put on the HQ's hallway and
// watched afresh; one watched for less is left to walk.
TEST_F(RobotConductTest, AStuckDepartureRestartsFromTheHallway) {
    for (const double watched : {30000.0, 5000.0}) {
        SCOPED_TRACE(watched);
        SetUp();
        Robot& robot = scout();
        const glm::vec3 hq = play_.battle.combat.targets[hq_].centre;
        robot.walker.body.position = robot.walker.from.position = hq;
        robot.walker.travel = glm::vec3(0.0f);
        robot.walker.ground = sim::Hit{.face = 0, .solid = std::pair<std::size_t, std::size_t>{hq_, 0}};
        ASSERT_TRUE(standing_node_at(play_, hq_, 0));
        robot.behaviour.tasks = {sim::task::Stop{}, sim::task::Leave{}};
        robot.trail.places = {sim::TrailPlace{.position = hq + glm::vec3(100, 0, 0)}};
        robot.trail.due = {robot.time_ms + 1e6, robot.time_ms + 1e6};  // no walking timer in this step
        const double now = robot.time_ms;
        play_.construction.ways.leaving[scout_] = now - watched;
        steps(1);
        const auto since = play_.construction.ways.leaving.at(scout_);
        ASSERT_TRUE(since);
        EXPECT_EQ(*since, watched < 20000 ? now - watched : now);
        PlayWalkerHost host = PlayWalkerHost::for_robot(play_, scout_);
        bool on_vertex = false;
        for (std::uint64_t v = 0; v < 3; ++v)
            if (const auto at = host.hallway_vertex(hq_, v))
                on_vertex = on_vertex || std::hypot(at->x - scout().walker.from.position.x,
                                                    at->y - scout().walker.from.position.y) < 0.01f;
        EXPECT_EQ(on_vertex, watched > 20000);
    }
}

// A grazing robot of the player's clan walks to points of the clan's zone (200, 250; outer 120),
// and the clan keeps the zone it drew for a while.
TEST_F(RobotConductTest, AGrazerWalksInItsClansZone) {
    play_.units[scout_].type_word |= kTypeAir;
    scout().behaviour.tasks = {sim::task::Migrate{}};
    const sim::walk::To* to = nullptr;
    for (int s = 0; s < 40 && !to; ++s) {
        steps(1);
        to = scout().walk ? std::get_if<sim::walk::To>(&*scout().walk) : nullptr;
    }
    ASSERT_NE(to, nullptr);
    EXPECT_LE(std::hypot(to->point.x - 200.0f, to->point.y - 250.0f), 120.0f * std::sqrt(2.0f));
    ASSERT_GE(play_.grazing.clans.size(), 1u);
    EXPECT_EQ(play_.grazing.clans[0].current, 0u);
    EXPECT_GE(play_.grazing.clans[0].until_ms, scout().time_ms + 59968.0 - 1000.0);
}

// A robot sent off the lab's site waits beside it while the lab is being put up, and is done
// once the site is clear.
TEST_F(RobotConductTest, ARobotSentOffASiteWaitsWhileTheSiteIsBusy) {
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy);
        SetUp();
        const glm::vec3 at = scout().walker.body.position;
        if (busy) play_.construction.spheres.push_back({.target = lab_, .centre = at + glm::vec3(300, 0, 0), .radius = 5});
        scout().behaviour.tasks = {sim::task::Stop{}, sim::task::Leave{play_.units[lab_].logical_id, at}};
        steps(3);
        const auto& tasks = scout().behaviour.tasks;
        EXPECT_EQ(!tasks.empty() && std::holds_alternative<sim::task::Leave>(tasks.back()), busy);
    }
}

}  // namespace
}  // namespace halvore::world
