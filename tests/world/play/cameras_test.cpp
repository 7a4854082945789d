// The HQ camera's step (ramps, zoom, glide, limits), the outer camera's eye and the aim cone.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "sim/ground.hpp"
#include "tests/sim/ground_fixture.hpp"
#include "world/play/command_camera.hpp"
#include "world/play/commands.hpp"
#include "world/play/play.hpp"
#include "world/play/views.hpp"

namespace halvore::world {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr double kFrame = 1.0 / 60.0;

// A flat map 1000 across at height 10.
const sim::Ground& flat_map() {
    // Built on the first call and then shared by every test that asks for it; 20 steps of 50 give
    // the 1000 that the tests pass as the limit.
    static const sim::Ground ground = sim::build_ground(test::heightfield(20, 50.0f, [](float, float) { return 10.0f; }));
    return ground;
}

CommandCamera camera_at(glm::vec3 position) {
    CommandCamera c;
    c.position = position;
    return c;
}

TEST(CommandCamera, TheMapSizeIsTheSmallerExtent) {
    EXPECT_FLOAT_EQ(command_camera_limit(flat_map()), 1000.0f);
    sim::Ground g;
    // The x extent is 300 and y is NaN. An ordered comparison with NaN is false, so a minimum
    // depends on the order of its operands; here the finite extent has to win.
    g.bounds_max = glm::vec3(300.0f, std::nanf(""), 0.0f);
    EXPECT_FLOAT_EQ(command_camera_limit(g), 300.0f);
}

// Full speed comes after 0.5 s of pushing, counted from since, so 0.25 s gives 125 x 0.25 / 0.5 =
// 62.5. A rate let go fits value x (0.5 - step): 62.5 x (0.5 - 0.1) = 25, and a step of 0.5 s
// brings it to 0.
TEST(CommandCamera, RampsGrowInHalfASecondAndFadeWhenLetGo) {
    CameraRate rate;
    step_camera_rate(rate, 1, 125.0f, 10.0, 0.0);
    EXPECT_EQ(rate.push, 1);
    EXPECT_EQ(rate.since, 10.0);
    EXPECT_FLOAT_EQ(rate.value, 0.0f);
    step_camera_rate(rate, 1, 125.0f, 10.25, 0.25);
    EXPECT_FLOAT_EQ(rate.value, 62.5f);
    step_camera_rate(rate, 0, 125.0f, 10.35, 0.1);
    EXPECT_FLOAT_EQ(rate.value, 25.0f);
    step_camera_rate(rate, 0, 125.0f, 10.85, 0.5);
    EXPECT_FLOAT_EQ(rate.value, 0.0f);
    // The push the other way starts its own ramp at 11.0 from 0. One second later it has had twice
    // the time it needs, so the value is held at -125.
    step_camera_rate(rate, -1, 125.0f, 11.0, 0.15);
    step_camera_rate(rate, -1, 125.0f, 12.0, 1.0);
    EXPECT_FLOAT_EQ(rate.value, -125.0f);
}

TEST(CommandCamera, TheFirstStepDoesNotMoveAndHalvesALetGoRamp) {
    CommandCamera c = camera_at({500, 500, 100});
    c.keys[2] = true;  // forward
    // A leftover sideways rate with no key behind it. The first step has no earlier time to
    // measure from, so its length counts as 0: the fade is 40 x 0.5 = 20 and nothing moves.
    c.rates[kRateSide] = {.value = 40.0f, .push = 0, .since = 0};
    step_command_camera(c, 5.0, {}, 1000.0f, flat_map());
    EXPECT_EQ(c.moved, 5.0);
    EXPECT_EQ(c.position, glm::vec3(500, 500, 100));
    EXPECT_FLOAT_EQ(c.rates[kRateSide].value, 20.0f);
    // After a quarter second the forward rate is 62.5 and the sideways one 20 x (0.5 - 0.25) = 5.
    // The camera moves by these new rates, not by those from before the step.
    step_command_camera(c, 5.25, {}, 1000.0f, flat_map());
    // Forward is (cos yaw, sin yaw) = +y; at 62.5 for a quarter second.
    EXPECT_NEAR(c.position.y, 500.0f + 62.5f * 0.25f, 1e-3f);
    EXPECT_NEAR(c.position.x, 500.0f + 0.25f * 5.0f, 1e-3f);  // the sideways rate let go: 20 x 0.25
}

TEST(CommandCamera, ZoomEasesInNineSteps) {
    CommandCamera c = camera_at({500, 500, 100});
    c.zoomed = true;
    std::vector<float> fields;
    for (int i = 0; i < 10; ++i) {
        // Stored before the step, so fields[i] is the field after i steps: fields[8] is the last
        // value above the goal, and fields[9] shows that the ninth step lands on 0.2 without
        // passing it.
        fields.push_back(c.field);
        step_command_camera(c, i * kFrame, {}, 1000.0f, flat_map());
    }
    EXPECT_NEAR(fields[8], 0.24f, 1e-5f);
    EXPECT_FLOAT_EQ(fields[9], 0.2f);
    EXPECT_GT(fields[8], 0.2f);
}

TEST(CommandCamera, AnEdgeTurnsFromTheNextStepOnAndTiltStopsShortOfItsEnds) {
    CommandCamera c = camera_at({500, 500, 100});
    const float yaw = c.yaw;
    // The step at 0.0 notes the edge, the one at 0.1 starts the push from rest, and the one at 0.2
    // is the first that turns the camera.
    step_command_camera(c, 0.0, {.left = true}, 1000.0f, flat_map());
    step_command_camera(c, 0.1, {.left = true}, 1000.0f, flat_map());
    EXPECT_EQ(c.rates[kRateTurn].since, 0.1);  // pushed only now, from no speed
    EXPECT_FLOAT_EQ(c.yaw, yaw);
    step_command_camera(c, 0.2, {.left = true}, 1000.0f, flat_map());
    // 0.1 s after the push began, a full turn rate of 1.5 has grown to 1.5 x 0.1 / 0.5 = 0.3, and
    // 0.3 x 0.1 s adds 0.03 to the yaw.
    EXPECT_FLOAT_EQ(c.rates[kRateTurn].value, 1.5f * 0.2f);
    EXPECT_FLOAT_EQ(c.yaw, yaw + 0.3f * 0.1f);

    for (const auto& [edges, start] : {std::pair{CameraEdges{.top = true}, kPi / 2 - 0.01f},
                                       std::pair{CameraEdges{.bottom = true}, 0.01f}}) {
        CommandCamera t = camera_at({500, 500, 100});
        t.tilt = start;
        for (int i = 0; i < 120; ++i) step_command_camera(t, i * kFrame, edges, 1000.0f, flat_map());
        // Steps that would reach an end are refused: it creeps up to it and stays short.
        EXPECT_GT(t.tilt, 0.0f);
        EXPECT_LT(t.tilt, kPi / 2);
        EXPECT_NE(t.tilt, start);
        // The smaller gap is the one to the end being pushed at; below 0.01 means the tilt came
        // closer to it than it started.
        EXPECT_LT(std::min(t.tilt, kPi / 2 - t.tilt), 0.01f);
    }
}

TEST(CommandCamera, HeightStaysBetween36And236AboveTheGround) {
    for (const float z : {1000.0f, 0.0f}) {
        CommandCamera c = camera_at({500, 500, z});
        step_command_camera(c, 0.0, {}, 1000.0f, flat_map());
        // With the ground at 10, the start at 1000 comes down to 10 + 236 = 246 and the start at 0
        // goes up to 10 + 36 = 46, both in the very first step.
        EXPECT_FLOAT_EQ(c.position.z, z > 100 ? 246.0f : 46.0f);
    }
}

TEST(CommandCamera, AHeldCameraStaysWithin200OfItsPoint) {
    sim::Ground far = sim::build_ground(test::heightfield(30, 100.0f, [](float, float) { return 0.0f; }));
    CommandCamera c = camera_at({1000, 1000, 100});
    c.held = glm::vec3(1000, 1000, 0);
    c.keys[1] = true;  // right: along (sin yaw, -cos yaw) = +x
    // Ten seconds at up to 125 a second would carry the camera more than 1000 units, so it is the
    // hold that stops it at 1200, not the map's edge at 3000. The point lies 100 below the camera,
    // and that height takes nothing off the 200.
    for (int i = 0; i < 600; ++i) step_command_camera(c, i * kFrame, {}, 3000.0f, far);
    EXPECT_FLOAT_EQ(c.position.x, 1200.0f);
    c.keys[1] = false;
    c.keys[0] = true;
    for (int i = 600; i < 1800; ++i) step_command_camera(c, i * kFrame, {}, 3000.0f, far);
    EXPECT_FLOAT_EQ(c.position.x, 800.0f);
}

TEST(CommandCamera, TheGlideDistanceGrowsToOneAboveTheReach) {
    CommandCamera c = camera_at({500, 500, 100});
    c.follows = CameraFollow{.at = {500, 500, 10}, .reach = 50};
    c.distance = 20;
    for (int i = 0; i < 40; ++i) step_command_camera(c, i * kFrame, {}, 1000.0f, flat_map());
    EXPECT_FLOAT_EQ(c.distance, 51.0f);
}

TEST(CommandCamera, TheGlideReachesItsGoalAndLetsTheKeysGo) {
    CommandCamera c = camera_at({400, 400, 100});
    c.follows = CameraFollow{.at = {500, 500, 10}, .reach = 0};
    c.distance = 0;
    for (int i = 0; i < 600; ++i) step_command_camera(c, i * kFrame, {}, 1000.0f, flat_map());
    EXPECT_NEAR(c.position.x, 500.0f, 3.0f);
    EXPECT_NEAR(c.position.y, 500.0f, 3.0f);
    // The test presses no key, so one that is down here would have been pressed by the glide
    // itself.
    EXPECT_FALSE(c.keys[0] || c.keys[1] || c.keys[2] || c.keys[3]);
}

// Pushed towards every corner, zoomed and not, and following points at and beyond each corner,
// the camera stays over the map and between its heights above the ground.
TEST(CommandCamera, StaysInsideTheMapAtEveryCornerZoomAndFollowTarget) {
    const float limit = command_camera_limit(flat_map());
    const glm::vec2 corners[4] = {{5, 5}, {995, 5}, {5, 995}, {995, 995}};
    for (const bool zoomed : {false, true})
        for (const bool follow : {false, true})
            for (int k = 0; k < 4; ++k)
                for (const float yaw : {0.0f, kPi / 2, kPi, -kPi / 2, 0.8f}) {
                    SCOPED_TRACE(testing::Message() << "corner " << k << " yaw " << yaw << " zoomed " << zoomed
                                                    << " follow " << follow);
                    const glm::vec2 corner = corners[k];
                    CommandCamera c = camera_at({500, 500, 100});
                    c.yaw = yaw;
                    c.zoomed = zoomed;
                    if (follow) {
                        // The followed point lies 400 further out on the diagonal: for the corner
                        // (5, 5) that is about (-278, -278), off the map, so the camera cannot
                        // arrive at it.
                        const glm::vec2 beyond = corner + glm::normalize(corner - glm::vec2(500)) * 400.0f;
                        c.follows = CameraFollow{.at = {beyond, 10}, .reach = 30};
                    } else {
                        // Left, right, forward and back, picked for a camera that faces +y. With
                        // the other yaws the same keys push towards other sides, so the edges are
                        // met from several headings.
                        c.keys = {corner.x < 500, corner.x > 500, corner.y > 500, corner.y < 500, true, false};
                    }
                    for (int i = 0; i < 900; ++i) {
                        const CameraEdges edges{.left = i % 200 < 50, .top = i % 300 < 20};
                        step_command_camera(c, i * kFrame, edges, limit, flat_map());
                        // Checked after each step, because a camera that leaves the map for one
                        // frame and comes back would pass a check at the end. x and y stay
                        // strictly inside; the heights may equal their limits.
                        ASSERT_GT(c.position.x, 0.0f) << i;
                        ASSERT_LT(c.position.x, limit) << i;
                        ASSERT_GT(c.position.y, 0.0f) << i;
                        ASSERT_LT(c.position.y, limit) << i;
                        ASSERT_GE(c.position.z, 10.0f + kCameraLowest) << i;
                        ASSERT_LE(c.position.z, 10.0f + kCameraHighest) << i;
                        ASSERT_GT(c.tilt, 0.0f);
                        ASSERT_LT(c.tilt, kPi / 2);
                    }
                    if (follow) {  // drawn to the corner, it waits at the edge of the map
                        EXPECT_LT(std::fabs(c.position.x - corner.x), 150.0f);
                        EXPECT_LT(std::fabs(c.position.y - corner.y), 150.0f);
                    }
                }
}

// ---- The outer camera's eye

Eye pilot_along_x(glm::vec3 at) {
    return Eye{.position = at, .forward = {1, 0, 0}, .up = {0, 0, 1}, .fov_x = 1.0f, .near = 3.0f, .far = 500.0f};
}

TEST(OuterCameraEye, BehindBelowOrAboveAndPulledInFrontOfTheGround) {
    Play play;
    play.ground = flat_map();
    struct Case {
        glm::vec3 now;
        float size;
        glm::vec3 expected;
    };
    // now holds angle, height and distance, the last two multiplied by the size: 2.5 x 2 = 5 puts
    // the eye at 495. In the last case the eye would be at z = 50 - 60 = -10. The line from the
    // pilot meets the ground after 40 of those 60, at x = 500 - 0.2 x 2/3, and the eye is set 0.75
    // above that.
    const Case cases[] = {
        {{0, 0, 2.5f}, 2.0f, {495, 500, 50}},                // d · s behind along x, at the pilot's height
        {{0, -0.45f, 2.5f}, 2.0f, {495, 500, 50.9f}},        // a negative height is above
        {{kPi / 2, 0, 2.0f}, 1.0f, {500, 498, 50}},          // the angle turns it about the heading
        {{0, 0, 0}, 3.0f, {500, 500, 50}},                   // no offset: the pilot's own place
        {{0, 30.0f, 0.1f}, 2.0f, {499.8667f, 500, 10.75f}},  // below the ground: 0.75 above it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.y);
        OuterCamera outer;
        outer.now = c.now;
        const Eye eye = outer_camera_eye(outer, pilot_along_x({500, 500, 50}), c.size, std::nullopt, play);
        EXPECT_NEAR(eye.position.x, c.expected.x, 2e-3f);
        EXPECT_NEAR(eye.position.y, c.expected.y, 2e-3f);
        EXPECT_NEAR(eye.position.z, c.expected.z, 2e-3f);
        EXPECT_EQ(eye.forward, glm::vec3(1, 0, 0));
        EXPECT_EQ(eye.up, glm::vec3(0, 0, 1));
        EXPECT_FLOAT_EQ(eye.fov_x, 1.3f);
        EXPECT_FLOAT_EQ(eye.near, 0.5f);
        EXPECT_FLOAT_EQ(eye.far, 700.0f);
    }
    // Ground within half a unit beyond the camera point pulls it in too.
    OuterCamera outer;
    // 0.4 x 0.5 = 0.2 below 10.3 is 10.1: above the ground at 10, but by less than half a unit, so
    // it ends at 10.75 like a point underground.
    outer.now = {0, 0.4f, 0};
    const Eye eye = outer_camera_eye(outer, pilot_along_x({500, 500, 10.3f}), 0.5f, std::nullopt, play);
    EXPECT_NEAR(eye.position.z, 10.75f, 1e-3f);
}

// ---- The aim cone

struct ConeScene {
    std::vector<TargetEntry> entries;
    Targets targets;
    AimCone cone;
};

TargetEntry entry(glm::vec3 centre, float radius, bool building = false) {
    TargetEntry e;
    e.position = centre;
    e.centre = centre;
    e.radius = radius;
    e.present = true;
    e.building = building;
    return e;
}

// An eye at the origin looking along +y, near 2, far 300.
ConeScene cone_scene(std::vector<TargetEntry> entries) {
    ConeScene s;
    s.entries = std::move(entries);
    // Every entry is listed in order, so the ids in the cases are indices into entries.
    for (std::uint64_t i = 0; i < s.entries.size(); ++i) s.targets.listed.push_back(i);
    const glm::mat4 view = glm::lookAt(glm::vec3(0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1));
    s.cone = AimCone{.from = {0, 0, 0}, .eye = {0, 0, 0}, .direction = {0, 1, 0}, .near = 2, .clearance = 1, .far = 300,
                     .view_projection = glm::perspective(1.0f, 1.0f, 1.0f, 700.0f) * view};
    return s;
}

TEST(AimCone, TakesTheNearestInTheConeElseTheOneNearestTheScreenCentre) {
    struct Case {
        const char* name;
        std::vector<TargetEntry> entries;
        std::optional<std::uint64_t> current;
        std::optional<std::uint64_t> chosen;
        bool changed;
    };
    const Case cases[] = {
        {"two on the axis: the nearer", {entry({0, 80, 0}, 2), entry({0, 40, 0}, 2)}, std::nullopt, 1, true},
        {"off the axis by 0.5 R: a robot is in the cone, a building not",
         {entry({-10, 60, 8}, 4), entry({1, 100, 0}, 2, true), entry({1, 200, 0}, 2)}, std::nullopt, 2, true},
        {"none in the cone: nearest the screen centre", {entry({-15, 60, 0}, 1), entry({5, 60, 0}, 1)}, std::nullopt, 1,
         true},
        {"one in view, off the cone", {entry({-15, 60, 0}, 1), entry({0, -50, 0}, 1)}, std::nullopt, 0, true},
        {"behind the eye and beyond far: nothing in view", {entry({0, -50, 0}, 1)}, std::nullopt, std::nullopt, false},
        {"the current one alone in view is let go", {entry({0, 50, 0}, 1)}, 0, std::nullopt, true},
        {"touching the machine: not from the cone", {entry({0, 2, 0}, 2), entry({0, 100, 0}, 1)}, std::nullopt, 1, true},
        {"touching the machine: by the screen rule", {entry({0, 2, 0}, 2), entry({12, 60, 0}, 1)}, std::nullopt, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConeScene s = cone_scene(c.entries);
        s.targets.current = c.current;
        // The result tells whether current changed: false when there was no target and none is
        // found, true when the current one is let go.
        EXPECT_EQ(target_in_aim_cone(s.targets, s.cone, s.entries), c.changed);
        EXPECT_EQ(s.targets.current, c.chosen);
    }
    ConeScene s = cone_scene({entry({0, 50, 0}, 1)});
    // A near beyond far leaves no range at all. The entry at 50 is in the middle of the screen,
    // yet the screen rule does not take it either.
    s.cone.near = 400;
    EXPECT_FALSE(target_in_aim_cone(s.targets, s.cone, s.entries));
    EXPECT_FALSE(s.targets.current);
}

TEST(AimCone, ASphereOnScreenOrOutsideAPlane) {
    const ConeScene s = cone_scene({});
    EXPECT_NEAR(sphere_on_screen(s.cone.view_projection, {0, 50, 0}, 1)->x, 0.0f, 1e-6f);
    EXPECT_FALSE(sphere_on_screen(s.cone.view_projection, {0, -50, 0}, 1));
    EXPECT_FALSE(sphere_on_screen(s.cone.view_projection, {200, 50, 0}, 1));
    // Half the view's width at depth 50 is 50 x tan(0.5), about 27. A centre at 60 is outside, but
    // a radius of 40 reaches back to 20.
    EXPECT_TRUE(sphere_on_screen(s.cone.view_projection, {60, 50, 0}, 40));  // reaches into the view
}

}  // namespace
}  // namespace halvore::world
