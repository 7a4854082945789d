#include "sim/wizard.hpp"

#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace halvore::sim {
namespace {

// A host over flat ground at height 0 with open passages unless told otherwise.
struct FakeHost : WalkerHost {
    std::uint8_t passage = 2;
    int worked = 0;
    bool taken = false;
    std::optional<glm::vec3> hall_point;
    float ground_height_under(glm::vec3, float) override { return 15; }
    std::uint8_t passage_state(std::uint64_t, std::uint64_t, std::uint64_t) override { return passage; }
    void work_passage(std::uint64_t, std::uint64_t, std::uint64_t) override { ++worked; }
    bool hallway_point_taken(std::uint64_t, std::uint64_t) override { return taken; }
    std::optional<glm::vec3> hallway_point_position(std::uint64_t, std::uint64_t) override { return hall_point; }
};

WalkerUnit standing_at(glm::vec3 p, glm::vec3 facing = {0, 1, 0}, float turn_rate = 1) {
    return WalkerUnit{1000, p, glm::vec3(0.0f), facing, turn_rate};
}

TrailPlace ground_place(glm::vec3 p, bool level = true) { return TrailPlace{p, level, false, std::nullopt}; }
TrailPlace hall_place(glm::vec3 p, std::uint64_t point) { return TrailPlace{p, true, false, HallwaySpot{0, point}}; }

TEST(StepWizard, HoldsWithNothingToFollowAndRetargetsAPastStop) {
    Wizard w;
    auto drive = step_wizard(w, 0, {1, 2, 3}, {0, 1, 0}, 0);
    EXPECT_EQ(drive.flags, kDriveHold);
    EXPECT_FALSE(drive.heading);
    EXPECT_EQ(drive.velocity, glm::vec3(0.0f));
    EXPECT_TRUE(w.holding);
    w.stop = Point{{0, 0, 0}, {}, {0, 1, 0}, 50, 1};
    w.cut = true;
    step_wizard(w, 100, {0, 0, 0}, {0, 1, 0}, 0);
    EXPECT_FALSE(w.holding);
    EXPECT_EQ(w.segment->to.time_ms, 1100);
    step_wizard(w, 1200, {0, 0, 0}, {0, 1, 0}, 0);
    EXPECT_EQ(w.segment->to.time_ms, 2200);
}

TEST(StepWizard, SkipsPastPointsAndDrivesAlongTheCurve) {
    Wizard w;
    w.points = {Point{{5, 0, 0}, {}, {1, 0, 0}, 500, 0}, Point{{0, 10, 0}, {0, 5, 0}, {0, 1, 0}, 3000, 0}};
    const auto drive = step_wizard(w, 1000, {0, 0, 0}, {0, 1, 0}, 0);
    EXPECT_EQ(w.points.size(), 1u);
    EXPECT_EQ(w.segment->to.position, glm::vec3(0, 10, 0));
    // At s = 0 the Hermite curve leaves with the start velocity (zero).
    EXPECT_NEAR(glm::length(drive.velocity), 0, 1e-5);
    ASSERT_TRUE(drive.heading);
    EXPECT_NEAR(*drive.heading, 0, 1e-6);  // facing (0, 1): yaw 0
    // Halfway the velocity is 1.5 × the mean speed of a rest-to-5 curve: 10 / 2 s × 1.5 - 5 / 4.
    const auto mid = step_wizard(w, 2000, {0, 5, 0}, {0, 1, 0}, 0);
    EXPECT_NEAR(mid.velocity.y, 1.5f * 5 - 0.25f * 5, 1e-4);
    // A segment whose target time is now uses D = 0.001 s and lands on the target.
    Wizard z;
    z.points = {Point{{1, 0, 0}, {}, {1, 0, 0}, 100.5, 0}};
    const auto now = step_wizard(z, 100, {0, 0, 0}, {1, 0, 0}, 0);
    ASSERT_TRUE(now.heading);
    EXPECT_NEAR(*now.heading, -std::numbers::pi_v<float> / 2, 1e-6);  // facing (1, 0)
}

TEST(PlanWalkerSteps, TurnsFirstThenWalksAndCapsAtThreeRecords) {
    for (const float rate : {1.0f, 0.0f}) {
        Trail trail;
        trail.speed = 5;
        Wizard wizard;
        FakeHost host;
        // Facing away from the first place: a quarter turn, 2 t / r seconds.
        for (std::uint64_t i = 1; i <= 5; ++i) trail.places.push_back(hall_place({10.0f * i, 0, 0}, i));
        plan_walker_steps(trail, wizard, standing_at({0, 0, 0}, {0, 1, 0}, rate), false, true, host);
        const auto& turn = trail.records[0].point;
        EXPECT_EQ(turn.flags, kPointBlendFacing);
        EXPECT_EQ(turn.heading, glm::vec3(1, 0, 0));
        EXPECT_EQ(turn.time_ms, 1000 + (rate > 0 ? std::trunc(std::numbers::pi_v<float> * 1000) : 200));
        // Then the place, 3.5 short of it at speed: 10 units at (5 + 5) / 2, no turn left to make.
        EXPECT_EQ(trail.records[1].point.position, glm::vec3(6.5f, 0, 0));
        EXPECT_EQ(trail.records[1].point.time_ms, turn.time_ms + 2000);
        // A second pass (two records are fewer than three) plans the corner and the next place.
        EXPECT_EQ(trail.records[2].point.position, glm::vec3(13.5f, 0, 0));
        EXPECT_EQ(trail.records[2].point.time_ms, trail.records[1].point.time_ms + 1400);
        EXPECT_EQ(trail.records.size(), 4u);
        EXPECT_EQ(trail.places.size(), 3u);
        // The wizard got the records, each with the forward-axis rule.
        ASSERT_EQ(wizard.points.size(), 4u);
        EXPECT_EQ(wizard.points[1].flags, kDriveForwardOnly);
        EXPECT_FALSE(wizard.stop);
        // Nothing more until the wizard consumes a record.
        plan_walker_steps(trail, wizard, standing_at({0, 0, 0}), false, true, host);
        EXPECT_EQ(trail.places.size(), 3u);
    }
}

TEST(PlanWalkerSteps, FreeAxesCutOpenGroundIntoPiecesOf20) {
    for (const auto& [distance, records] : {std::pair{45.0f, 2u}, std::pair{39.0f, 1u}}) {
        Trail trail;
        trail.speed = 5;
        Wizard wizard;
        FakeHost host;
        trail.places.push_back(ground_place({0, distance, 0}, false));
        trail.places.push_back(ground_place({0, 200, 0}));
        WalkerUnit unit = standing_at({0, 0, 0});
        unit.velocity = {0, 5, 0};  // walking already: no turn record
        plan_walker_steps(trail, wizard, unit, true, true, host);
        // One pass per place; the first place's records come first.
        std::size_t first = 0;
        while (first < trail.records.size() && trail.records[first].point.position.y <= distance + 0.01f) ++first;
        EXPECT_EQ(first, records) << distance;
        if (records == 2) {
            EXPECT_EQ(trail.records[0].point.position, glm::vec3(0, distance / 2, 15));
        }
        EXPECT_EQ(trail.records[records - 1].point.position, glm::vec3(0, distance, 15));
    }
}

TEST(PlanWalkerSteps, RestingPlaceGetsTwoLaterCopies) {
    Trail trail;
    trail.speed = 5;
    Wizard wizard;
    FakeHost host;
    trail.places.push_back(ground_place({0, 30, 0}));
    WalkerUnit unit = standing_at({0, 0, 0});
    unit.velocity = {0, 5, 0};
    plan_walker_steps(trail, wizard, unit, false, false, host);  // go_on false: the last place rests
    ASSERT_EQ(trail.records.size(), 3u);
    const double t = trail.records[0].point.time_ms;
    EXPECT_EQ(t, 1000 + 12000);  // 2 × 30 / max(5 + 0, 2) seconds
    EXPECT_EQ(trail.records[1].point.time_ms, t + 500);
    EXPECT_EQ(trail.records[2].point.time_ms, t + 700);
    EXPECT_EQ(trail.records[0].point.velocity, glm::vec3(0.0f));
    EXPECT_EQ(trail.records[0].point.heading, glm::vec3(0, 1, 0));
}

TEST(PlanWalkerSteps, HallwayPlaceAtSpeedStopsShortAndTurnsThroughItsCorner) {
    Trail trail;
    trail.speed = 4;
    Wizard wizard;
    FakeHost host;
    trail.places.push_back(hall_place({0, 20, 0}, 0));
    trail.places.push_back(hall_place({20, 20, 0}, 1));
    trail.places.push_back(hall_place({20, 40, 0}, 2));
    WalkerUnit unit = standing_at({0, 0, 0});
    unit.velocity = {0, 4, 0};
    plan_walker_steps(trail, wizard, unit, false, true, host);
    ASSERT_GE(trail.records.size(), 3u);
    EXPECT_EQ(trail.records[0].point.position, glm::vec3(0, 16.5f, 0));
    EXPECT_EQ(trail.records[0].corner, glm::vec3(0, 20, 0));
    // The next move first plans a point 3.5 past the corner toward the next place.
    EXPECT_EQ(trail.records[1].point.position, glm::vec3(3.5f, 20, 0));
    EXPECT_EQ(trail.records[1].point.flags, kPointBlendFacing);
    EXPECT_EQ(trail.records[2].point.position, glm::vec3(16.5f, 20, 0));
    EXPECT_TRUE(trail_uses(trail, 0, 2));
    EXPECT_TRUE(trail_uses(trail, 0, 1));
    EXPECT_FALSE(trail_uses(trail, 0, 7));
    // A taken hallway place ends planning for the call.
    Trail blocked;
    blocked.places.push_back(hall_place({0, 20, 0}, 0));
    host.taken = true;
    Wizard w2;
    plan_walker_steps(blocked, w2, unit, false, true, host);
    EXPECT_TRUE(blocked.records.empty());
    EXPECT_EQ(blocked.places.size(), 1u);
}

TEST(PlanWalkerSteps, ClosedPassageIsWorkedAndWaitedAt) {
    Trail trail;
    trail.speed = 4;
    trail.on = HallwaySpot{0, 3};
    Wizard wizard;
    FakeHost host;
    host.passage = 0;
    host.hall_point = glm::vec3(10, 0, 2);
    trail.places.push_back(hall_place({10, 10, 1}, 4));
    plan_walker_steps(trail, wizard, standing_at({0, 0, 0}), true, true, host);
    EXPECT_EQ(host.worked, 1);
    ASSERT_EQ(trail.records.size(), 1u);
    EXPECT_EQ(trail.records[0].point.position, glm::vec3(10, 0, 0));
    EXPECT_EQ(trail.records[0].on, (HallwaySpot{0, 3}));
    EXPECT_EQ(trail.places.size(), 1u);
    // With a record planned the passage is not worked again, and nothing more is planned.
    plan_walker_steps(trail, wizard, standing_at({0, 0, 0}), true, true, host);
    EXPECT_EQ(host.worked, 1);
    EXPECT_EQ(trail.records.size(), 1u);
    // Once open, the place is walked to.
    host.passage = 2;
    plan_walker_steps(trail, wizard, standing_at({0, 0, 0}), true, true, host);
    EXPECT_TRUE(trail.places.empty());
}

TEST(Trail, ClearRewindAndReset) {
    Trail trail;
    Wizard wizard;
    trail.on = HallwaySpot{1, 1};
    trail.records = {TrailRecord{Point{{1, 0, 0}}, HallwaySpot{0, 5}, {}}, TrailRecord{Point{{2, 0, 0}}, {}, {}},
                     TrailRecord{Point{{3, 0, 0}}, {}, {}}};
    wizard.points = {Point{{3, 0, 0}}};
    const auto r = rewind_trail(trail, wizard);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, glm::vec3(2, 0, 0));
    EXPECT_TRUE(r->second);  // the previous `on` was set
    EXPECT_FALSE(trail.on);
    EXPECT_EQ(trail.records.size(), 1u);
    EXPECT_FALSE(rewind_trail(trail, wizard));
    clear_trail(trail);
    EXPECT_TRUE(trail.records.empty() && trail.places.empty() && trail.emptied);
    // An emptied trail makes the wizard start over at a stop where the robot will be.
    FakeHost host;
    plan_walker_steps(trail, wizard, standing_at({4, 0, 0}), false, true, host);
    EXPECT_TRUE(wizard.points.empty());
    EXPECT_TRUE(wizard.cut);
    ASSERT_TRUE(wizard.stop);
    EXPECT_EQ(wizard.stop->position, glm::vec3(4, 0, 0));
    EXPECT_EQ(wizard.stop->flags, kDriveForwardOnly + 1);
    reset_wizard(wizard);
    EXPECT_FALSE(wizard.stop);
}

TEST(Trail, ANewWalkGoalDropsThePlannedWalk) {
    Trail trail;
    trail.places.resize(3);
    trail.records.resize(2);
    trail.speed = 4;
    trail.due = {5, 6};
    trail.off = 9;
    set_walk_goal(trail, HallwaySpot{2, 7});
    EXPECT_EQ(trail.on, (HallwaySpot{2, 7}));
    EXPECT_TRUE(trail.places.empty());
    EXPECT_TRUE(trail.records.empty());
    EXPECT_TRUE(trail.emptied);
    EXPECT_EQ(trail.off, 0u);
    EXPECT_EQ(trail.due, (std::array<double, 2>{0, 6}));
    EXPECT_EQ(trail.speed, 4);
    set_walk_goal(trail, std::nullopt);
    EXPECT_FALSE(trail.on);
}

}  // namespace
}  // namespace halvore::sim
