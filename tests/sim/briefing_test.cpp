#include "sim/briefing.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "formats/cfg.hpp"
#include "tests/support/cfg_writer.hpp"

namespace halvore::sim {
namespace {

constexpr double kPi = std::numbers::pi;

// The three-step tour, as a briefing cfg writes it: a spline edge, a jump edge, and an orbit that
// waits 3000 before its (linear) edge to nowhere.
std::vector<BriefingEntry> three_steps() {
    const auto cfg = test::write_cfg_text({
        {"step0",
         {{"CameraX", "0"}, {"CameraY", "0"}, {"CameraZ", "100"}, {"TargetX", "0"}, {"TargetY", "100"},
          {"EdgeType", "spline"}, {"EdgeTime", "2000"}, {"FadePercent", "100"}, {"FadeTime", "1000"},
          {"TextResID", "t0"}, {"SoundResID", "snd0"}}},
        {"step1",
         {{"CameraX", "1000"}, {"CameraZ", "100"}, {"TargetX", "1000"}, {"TargetY", "100"}, {"EdgeType", "jump"},
          {"EdgeTime", "2000"}, {"FadePercent", "0"}, {"FadeTime", "500"}, {"TextResID", "t1"}}},
        {"step2",
         {{"CameraX", "2000"}, {"CameraZ", "100"}, {"TargetX", "2000"}, {"TargetY", "100"}, {"EdgeType", "linear"},
          {"WaitType", "flyaround"}, {"RotateTime", "4000"}, {"WaitForTime", "true"}, {"WaypointTime", "3000"},
          {"EdgeTime", "1000"}, {"FadePercent", "50"}, {"SoundResID", "snd2"}}},
    });
    return formats::read_briefing_entries(formats::read_cfg_text(cfg));
}

void expect_near(glm::dvec3 got, glm::dvec3 want) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1e-9) << "component " << c;
}

TEST(Briefing, ThreeStepsGiveTheirPathsAndFadesOverTime) {
    BriefingState s = new_briefing_state(three_steps());
    EXPECT_EQ(s.fade, 1.0);
    EXPECT_FALSE(s.current);
    struct Case {
        double now;
        std::size_t current;
        glm::dvec3 camera, target;
        double fade;
        std::vector<std::string> cues;
    };
    const std::vector<std::string> first{"snd0"}, all{"snd0", "snd2"};
    const Case cases[] = {
        {0, 0, {0, 0, 100}, {0, 100, 0}, 1.0, first},
        // Spline without tangents: smoothstep 3u^2 - 2u^3 = 0.15625 at a quarter; fading in.
        {500, 0, {156.25, 0, 100}, {156.25, 100, 0}, 0.5, first},
        {1000, 0, {500, 0, 100}, {500, 100, 0}, 0.0, first},
        // Reached at 2000: the jump starts and fades out for half its time...
        {2000, 1, {1000, 0, 100}, {1000, 100, 0}, 0.0, first},
        {2500, 1, {1000, 0, 100}, {1000, 100, 0}, 0.5, first},
        // ...cuts in the middle and fades back to the next step's fade.
        {3000, 1, {2000, 0, 100}, {2000, 100, 0}, 1.0, first},
        {3500, 1, {2000, 0, 100}, {2000, 100, 0}, 0.75, first},
        // The orbit starts where the camera stands, a quarter turn per 1000.
        {4000, 2, {2000, 0, 100}, {2000, 100, 0}, 0.5, all},
        {5000, 2, {2100, 100, 100}, {2000, 100, 0}, 0.5, all},
        {6000, 2, {2000, 200, 100}, {2000, 100, 0}, 0.5, all},
        {7000, 2, {1900, 100, 100}, {2000, 100, 0}, 0.5, all},  // the wait ends; an edge to itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        step_briefing_state(s, c.now);
        ASSERT_EQ(s.current, c.current);
        expect_near(s.camera, c.camera);
        expect_near(s.target, c.target);
        EXPECT_NEAR(s.fade, c.fade, 1e-12);
        EXPECT_EQ(s.cues, c.cues);
        EXPECT_FALSE(s.finished);
    }
    EXPECT_EQ(current_briefing_text(s), "");
    step_briefing_state(s, 7999);
    EXPECT_FALSE(s.finished);
    step_briefing_state(s, 8000);
    EXPECT_TRUE(s.finished);
    expect_near(s.camera, {1900, 100, 100});
    EXPECT_EQ(s.cues, all);
}

TEST(Briefing, SplineVelocityAndOrbitVelocity) {
    BriefingState s = new_briefing_state(three_steps());
    step_briefing_state(s, 0);
    step_briefing_state(s, 1000);
    // d/du of smoothstep at u = 0.5 is 1.5, over 2000 time units for 1000 units of x.
    expect_near(s.camera_velocity, {0.75, 0, 0});
    EXPECT_EQ(current_briefing_text(s), "t0");
    step_briefing_state(s, 2000);
    expect_near(s.camera_velocity, {0, 0, 0});  // jump edges have none
    step_briefing_state(s, 4000);
    expect_near(s.camera_velocity, {2 * kPi / 4000 * 100, 0, 0});
}

BriefingEntry step(double x, std::string edge, double edge_time, std::string wait = "") {
    BriefingEntry e;
    e.camera_x = x;
    e.target_y = 100;
    e.edge_type = std::move(edge);
    e.edge_time = edge_time;
    e.wait_type = std::move(wait);
    return e;
}

TEST(Briefing, SplineArrivesWithTheVelocityOfTheWayOn) {
    struct Case {
        const char* name;
        std::vector<BriefingEntry> entries;
        glm::dvec3 end_tangent;
    };
    auto orbit_next = std::vector{step(0, "spline", 10), step(100, "linear", 10, "flyaround"), step(300, "linear", 10)};
    orbit_next[1].rotate_time = 2 * kPi;  // one radian per time unit; camera (100, 0) around (0, 100)
    const Case cases[] = {
        {"orbit", orbit_next, glm::dvec3{100, 100, 0} * 10.0},
        {"continuous linear", {step(0, "spline", 10), step(100, "linear", 20, "continuous"), step(300, "linear", 1)},
         glm::dvec3{10, 0, 0} * 10.0},
        // Two legs of 100 and 200 over 10 + 20 time units, straight on: 10 per unit along x.
        {"continuous spline", {step(0, "spline", 10), step(100, "spline", 20, "continuous"), step(300, "linear", 1)},
         glm::dvec3{10, 0, 0} * 10.0},
        {"continuous at the end", {step(0, "spline", 10), step(100, "spline", 20, "continuous")}, {0, 0, 0}},
        {"continuous linear of no time",
         {step(0, "spline", 10), step(100, "linear", 0, "continuous"), step(300, "linear", 1)}, {0, 0, 0}},
        {"plain", {step(0, "spline", 10), step(100, "linear", 20), step(300, "linear", 1)}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BriefingState s = new_briefing_state(c.entries);
        step_briefing_state(s, 0);
        ASSERT_TRUE(s.edge_set_up);
        expect_near(s.end_tangent, c.end_tangent);
        expect_near(s.start_tangent, {0, 0, 0});
    }
}

TEST(Briefing, EdgesOfNoTimeEndAtOnce) {
    // A spline of no time jumps to its end like a linear one; the next step, reached at once with no
    // time and no wait, ends the briefing in the same call.
    BriefingState s = new_briefing_state({step(0, "spline", 0), step(500, "linear", 0), step(900, "linear", 100)});
    step_briefing_state(s, 10);
    EXPECT_TRUE(s.finished);
    EXPECT_EQ(s.current, 1u);
    expect_near(s.camera, {900, 0, 0});
    expect_near(s.camera_velocity, {0, 0, 0});

    // A jump of no time (or of no number at all) cuts at once and shows the next fade.
    for (double time : {0.0, -5.0, std::nan("")}) {
        auto entries = std::vector{step(0, "jump", time), step(500, "linear", 100)};
        entries[1].fade_percent = 30;
        BriefingState j = new_briefing_state(entries);
        step_briefing_state(j, 0);
        EXPECT_EQ(j.current, 1u) << time;
        expect_near(j.camera, {500, 0, 0});
        EXPECT_NEAR(j.fade, 0.3, 1e-12) << time;
        EXPECT_FALSE(j.finished);
    }

    // A linear edge of NaN time ends at once with no speed.
    auto waiting = std::vector{step(0, "linear", std::nan("")), step(500, "linear", 100)};
    waiting[1].wait_for_time = true;  // so that the next step leaves the velocity alone
    waiting[1].waypoint_time = 1000;
    BriefingState n = new_briefing_state(waiting);
    step_briefing_state(n, 0);
    EXPECT_EQ(n.current, 1u);
    EXPECT_EQ(n.camera_velocity, glm::dvec3(0));
}

TEST(Briefing, LoopsPlayForeverAndCuesQueueOncePerEntry) {
    auto entries = std::vector{step(0, "linear", 100), step(100, "linear", 100)};
    entries[0].sound_res_id = "a";
    entries[1].sound_res_id = "b";
    entries[1].loop_index = 0;
    BriefingState s = new_briefing_state(entries);
    for (int t = 0; t <= 1000; t += 50) step_briefing_state(s, t);
    EXPECT_FALSE(s.finished);
    EXPECT_EQ(s.cues, (std::vector<std::string>{"a", "b", "a", "b", "a", "b", "a", "b", "a", "b", "a"}));
    // Linear speed sits in all three components.
    expect_near(s.camera_velocity, {1, 1, 1});

    // A loop index out of range means no next step.
    entries[1].loop_index = 2;
    BriefingState out = new_briefing_state(entries);
    for (int t = 0; t <= 300; t += 50) step_briefing_state(out, t);
    EXPECT_TRUE(out.finished);
}

TEST(Briefing, WaitsHoldTheCameraStillOrOrbiting) {
    auto entries = std::vector{step(0, "linear", 100), step(100, "linear", 100)};
    entries[0].wait_for_time = true;
    entries[0].waypoint_time = 3000;
    BriefingState s = new_briefing_state(entries);
    step_briefing_state(s, 0);
    step_briefing_state(s, 2999);
    EXPECT_FALSE(s.edge_set_up);
    expect_near(s.camera, {0, 0, 0});
    step_briefing_state(s, 3050);
    EXPECT_EQ(s.edge_began, 3050.0);
    expect_near(s.camera, {0, 0, 0});
    step_briefing_state(s, 3100);
    expect_near(s.camera, {50, 0, 0});

    // An orbit without a turn time (or with one of 0) stands still.
    for (double rotate : {0.0, 1e-320}) {
        auto orbit = entries;
        orbit[0].wait_type = "flyby";
        orbit[0].rotate_time = rotate;
        BriefingState o = new_briefing_state(orbit);
        step_briefing_state(o, 0);
        step_briefing_state(o, 1000);
        expect_near(o.camera, {0, 0, 0});
    }
}

TEST(Briefing, NoEntriesIsFinishedFromTheStart) {
    BriefingState s = new_briefing_state({});
    EXPECT_TRUE(s.finished);
    EXPECT_EQ(s.camera, glm::dvec3(0, 0, 0));
    EXPECT_EQ(s.target, glm::dvec3(0, 1, 0));
    EXPECT_EQ(s.fade, 1.0);
    step_briefing_state(s, 100);
    EXPECT_FALSE(s.current);
    EXPECT_EQ(current_briefing_text(s), std::nullopt);
}

}  // namespace
}  // namespace halvore::sim
