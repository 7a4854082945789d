/*
 * Builds turret rigs from a hand-made controller, steps them, and checks the resulting channel
 * values, arms and gun readiness. Each test writes the aim or other rig fields directly, then
 * calls step_rig, which moves the values toward the aim and sets `ready` on the guns passed in.
 * The node time, alignment and cone checks read a rig without stepping it. Shake and look-frame
 * tests need no rig. Rates and steps are chosen so that the expected numbers can be worked out by
 * hand.
 */
#include "sim/turret.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace halvore::sim {
namespace {

formats::Channel channel(float initial, float rate, std::int32_t flags = 0, float span = 1, std::int32_t node = -1) {
    formats::Channel c;
    c.initial = initial;
    c.rate = rate;
    c.flags = flags;
    c.span = span;
    c.node = node;
    c.first = 0;
    c.last = 1;
    return c;
}

formats::Component component(std::int32_t type, std::vector<std::uint32_t> entries = {}, std::uint32_t flags = 0) {
    formats::Component c;
    c.type_id = type;
    c.entries = std::move(entries);
    c.flags = flags;
    return c;
}

// Yaw (looping) 0, pitch 1, two mount channels 2 and 4 with a slaved 3, a camera 5; components:
// the drive, a gun of kind 30, an arm, a gun of kind 2, the camera.
formats::Controller turret(std::uint32_t drive_flags = 0) {
    formats::Controller t;
    // The first two initial values lie outside 0 to 1 on purpose: the looping 1.25 wraps to 0.25,
    // while the 1.5 beside it is clamped to 1.
    t.channels = {channel(1.25f, 2, 1), channel(1.5f, 1), channel(0.1f, 10, 8, 2), channel(0, 1, 8 | 64),
                  channel(0.3f, 10, 8), channel(0.5f, 1)};
    // Order matters here: the first mount channel takes the gun at index 1 and the arm after it,
    // the second takes the gun at index 3 and no arm. Of the arm's entries, -1 is dropped, but 7
    // is kept although there are only six channels.
    t.components = {component(1, {0, 1}, drive_flags), component(30), component(24, {2, static_cast<std::uint32_t>(-1), 7}),
                    component(2), component(4, {5})};
    t.components[4].values[3] = 42;
    return t;
}

// The number is the gun's index in the controller's component list, the same one a mount stores,
// so 1 and 3 match the two mounts above.
Gun gun_of(std::uint64_t component) {
    Gun g;
    g.component = component;
    return g;
}

TEST(TurretRig, BuiltFromTheTurretController) {
    const Rig rig = new_turret_rig(turret(0x4000000u));
    EXPECT_EQ(rig.values, (std::vector<float>{0.25f, 1.0f, 0.1f, 0, 0.3f, 0.5f}));
    EXPECT_EQ(rig.yaw, 0u);
    EXPECT_EQ(rig.pitch, 1u);
    EXPECT_EQ(rig.camera, 5u);
    EXPECT_EQ(rig.camera_values[3], 42);
    EXPECT_TRUE(rig.upright);
    EXPECT_FALSE(rig.hq);
    // The starting aim is not a copy of the values: yaw 0.25 and pitch 1.0 give 0.75 and 0.
    EXPECT_EQ(rig.aim, (std::array<float, 3>{0.75f, 0.0f, 0.5f}));
    ASSERT_EQ(rig.arms.size(), 1u);
    EXPECT_EQ(rig.arms[0].component, 2u);
    EXPECT_EQ(rig.arms[0].channels, (std::vector<std::uint64_t>{2, 7}));
    ASSERT_EQ(rig.mounts.size(), 2u);
    EXPECT_EQ(rig.mounts[0].channel, 2u);
    EXPECT_EQ(rig.mounts[0].gun, 1u);
    EXPECT_EQ(rig.mounts[0].arm, 0u);
    EXPECT_EQ(rig.mounts[1].channel, 4u);
    EXPECT_EQ(rig.mounts[1].gun, 3u);
    EXPECT_EQ(rig.mounts[1].arm, std::nullopt);

    const Rig bare = new_turret_rig({});
    EXPECT_EQ(bare.aim, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(bare.look, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
}

TEST(TurretRig, ALoopingYawTakesTheShortWayAcrossTheSeam) {
    Rig rig = new_turret_rig(turret());
    rig.values[0] = 0.95f;
    rig.aim[0] = 0.05f;
    rig.aim[1] = 0.9f;
    step_rig(rig, 0.1f, {});
    // Across the seam the gap is 0.1, within the 0.2 that rate 2 allows in this step; the long way
    // round would be 0.9.
    EXPECT_NEAR(rig.values[0], 0.05f, 1e-6f);
    EXPECT_FLOAT_EQ(rig.values[1], 0.9f);  // pitch 1.0 to 0.9 in a step of 0.1
    rig.aim[0] = 0.5f;
    step_rig(rig, 0.1f, {});
    // Now the gap is 0.45, so the rate limits the move to 0.05 + 0.2.
    EXPECT_NEAR(rig.values[0], 0.25f, 1e-6f);
}

TEST(TurretRig, ArmsSwingAndHoldTheirGunsBack) {
    Rig rig = new_turret_rig(turret());
    std::vector<Gun> guns{gun_of(1), gun_of(3)};
    rig.aim[1] = 0.8f;
    rig.arms[0].progress = 0.5f;  // half out, still
    // Ten at rate 10 is far more than any gap, so the mounts arrive in a single step and only
    // their targets are tested.
    step_rig(rig, 10, guns);
    EXPECT_FLOAT_EQ(rig.values[2], 0.45f);  // halfway between the aim 0.8 and the initial 0.1
    EXPECT_FLOAT_EQ(rig.values[3], 0.45f);  // slaved to the channel before it
    EXPECT_FALSE(guns[0].ready);
    EXPECT_TRUE(guns[1].ready);
    EXPECT_FLOAT_EQ(rig.values[4], 0.8f);

    rig.arms[0] = {2, {2}, 0, 1, 0};
    rig.channels[2].rate = 1;
    rig.values[2] = 0;
    step_rig(rig, 0.1f, {});
    EXPECT_FLOAT_EQ(rig.arms[0].progress, 0.45f);
    EXPECT_FLOAT_EQ(rig.arms[0].wait, 0.35f);  // |0.45 - 0| / 1 less the step
    // The wait falls through 0.25, 0.15 and 0.05 and runs out in the fourth step, which lets the
    // progress gain its second 0.45.
    for (int k = 0; k < 4; ++k) step_rig(rig, 0.1f, {});
    EXPECT_FLOAT_EQ(rig.arms[0].progress, 0.9f);

    Rig free = new_turret_rig(turret());
    // With no channels there is no travel to wait for, so even a very short step finishes the
    // swing.
    free.arms[0].channels.clear();
    free.arms[0].state = 1;
    step_rig(free, 0.01f, {});
    EXPECT_EQ(free.arms[0].progress, 1.0f);
    EXPECT_EQ(free.arms[0].state, 0u);
    EXPECT_EQ(free.arms[0].wait, 0.0f);
}

TEST(TurretRig, FallingRoundsLiftTheMountOrHoldTheGun) {
    Rig rig = new_turret_rig(turret());
    rig.arms.clear();
    // The mount's arm index must go along with the arms, or it would refer to an entry that has
    // been removed.
    rig.mounts[0].arm.reset();
    std::vector<Gun> guns{gun_of(1), gun_of(3)};
    guns[0].falls = true;
    guns[0].round_speed = 20;
    rig.aim[1] = 0.2f;
    rig.traced = glm::vec3(0, 10, 0);
    step_rig(rig, 10, guns);
    // This is the high arc under gravity 10 to a level point 10 away at speed 20. The root is of
    // 400 squared less 100 squared, and the tangent is (400 + 387.3) / 100 = 7.87, an angle of
    // about 1.444.
    const double k = 8 + std::sqrt(150000.0) * 0.02;
    const double angle = std::atan2(5 * k, 10.0);
    // The angle is scaled and divided by the channel's span of 2, adding about 0.599 to the aim of
    // 0.2. With center_up at -1 the same amount is subtracted instead.
    EXPECT_NEAR(rig.values[2], 0.2 + angle * 0.83 / 2, 1e-5);
    EXPECT_TRUE(guns[0].ready);

    rig.center_up = -1;
    rig.values[2] = 0.5f;
    rig.aim[1] = 0.9f;
    step_rig(rig, 10, guns);
    EXPECT_NEAR(rig.values[2], std::max(0.0, 0.9 - angle * 0.83 / 2), 1e-5);

    guns[0].round_speed = 5;  // 25 - 0 squared is below 100 x 100: out of reach
    step_rig(rig, 10, guns);
    EXPECT_FALSE(guns[0].ready);
    // An unreachable point holds the gun back, yet the mount still follows the plain aim.
    EXPECT_FLOAT_EQ(rig.values[2], 0.9f);

    rig.channels[2].span = 0;  // no correction, no division
    guns[0].round_speed = 20;
    step_rig(rig, 10, guns);
    EXPECT_TRUE(guns[0].ready);
    EXPECT_FLOAT_EQ(rig.values[2], 0.9f);
}

TEST(TurretRig, NodeTimesAlignmentAndCone) {
    Rig rig = new_turret_rig(turret());
    rig.channels[0].node = 3;
    rig.channels[0].span = 4;
    rig.channels[0].last = 2;
    rig.strafe = 0.4f;
    // Strafe 0.4 over span 4 takes 0.1 off the yaw, and the remaining 0.15 is scaled by the
    // channel's last frame, 2, giving 0.3.
    EXPECT_NEAR(*rig_node_time(rig, 3), 2 * (0.25f - 0.1f), 1e-6f);  // strafe against the yaw
    rig.channels[0].span = 0;
    EXPECT_NEAR(*rig_node_time(rig, 3), 0.5f, 1e-6f);
    rig.channels[0].flags |= 4;
    EXPECT_EQ(rig_node_time(rig, 3), std::nullopt);
    EXPECT_EQ(rig_node_time(rig, 99), std::nullopt);

    constexpr float pi = std::numbers::pi_v<float>;
    // No direction is wanted yet, which counts as the worst alignment and the widest cone.
    EXPECT_EQ(aim_alignment(rig), 0);
    EXPECT_EQ(aim_cone_angle(rig), pi);
    rig.wanted = {{0.25f, 1.0f}};
    EXPECT_EQ(aim_alignment(rig), 1);
    EXPECT_EQ(aim_cone_angle(rig), 0);
    rig.wanted = {{0.35f, 1.0f}};  // the looping yaw counts double
    EXPECT_NEAR(aim_alignment(rig), 0.8f, 1e-6f);
    EXPECT_NEAR(aim_cone_angle(rig), (1 - 0.88f) * pi, 1e-5f);
}

TEST(TurretRig, ShakeBlendsThenRings) {
    Shake shake;
    shake_kick(shake, {0.29f, 0, 0}, 1);  // too small
    EXPECT_FALSE(shake.blending);
    shake_kick(shake, {1, 0, 0}, 1);
    EXPECT_TRUE(shake.blending);
    EXPECT_EQ(shake.target, glm::vec3(0.5f, 0, 0));
    EXPECT_NEAR(shake_offset(shake, 2.25).x, 0.25f * 0.02f, 1e-7f);
    // Even a zero kick has an effect during a blend: it stops the blend where it stands, halfway
    // to 0.5, and the ringing starts from there.
    shake_kick(shake, {0, 0, 0}, 2.25);
    EXPECT_TRUE(shake.ringing);
    EXPECT_FALSE(shake.blending);
    EXPECT_FLOAT_EQ(shake.current.x, 0.25f);
    // 4.712389 is three quarters of a full turn, so the cosine is almost 0 and the offset is
    // passing through rest.
    EXPECT_NEAR(shake_offset(shake, 3.25).x, 0.25f * std::cos(4.712389f) / 8 * 0.02f, 1e-7f);
    shake.current = {30, 40, 0};
    // The vector's length of 50 is capped at 1 before the 0.02 scale.
    EXPECT_NEAR(glm::length(shake_offset(shake, 2.25)), 0.02f, 1e-7f);
}

TEST(TurretRig, LookFrameAndFlatHeading) {
    const LookFrame still = look_frame({0, 2, 0}, {0, 0, 1}, {0.5f, 0.5f, 0.5f});
    EXPECT_NEAR(still.forward.y, 1, 1e-6f);
    EXPECT_NEAR(still.up.z, 1, 1e-6f);
    const LookFrame side = look_frame({0, 1, 0}, {0, 0, 1}, {0.75f, 0.5f, 0.5f});
    EXPECT_NEAR(side.forward.x, -1, 1e-6f);
    const LookFrame down = look_frame({0, 1, 0}, {0, 0, 1}, {0.5f, 1.0f, 0.5f});
    EXPECT_NEAR(std::fabs(down.forward.z), 1, 1e-6f);
    // Forward parallel to up leaves no sideways axis from a cross product; normalising that zero
    // vector would give NaN.
    const LookFrame straight_up = look_frame({0, 0, 1}, {0, 0, 1}, {0.5f, 0.5f, 0.5f});
    EXPECT_NEAR(straight_up.forward.z, 1, 1e-6f);
    EXPECT_FALSE(std::isnan(straight_up.up.x));

    EXPECT_EQ(flat_heading({0, 0.0005f}), std::nullopt);
    EXPECT_NEAR(*flat_heading({-1, 0}), std::numbers::pi_v<float> / 2, 1e-6f);
}

TEST(TurretRig, HostileFiguresStepWithoutFault) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Rig rig = new_turret_rig(turret());
    rig.arms[0].channels.push_back(1u << 30);
    rig.arms[0].state = 1;
    // These indices lie beyond the rig's lists, as do the arm channel and yaw set around them.
    rig.mounts.push_back({99, 5, 77});
    rig.yaw = 1u << 20;
    std::vector<Gun> guns{gun_of(1), gun_of(3)};
    guns[0].falls = true;
    // Nothing is asserted: the test passes if every call returns. The NaNs are written again on
    // each pass because a step may have replaced them.
    for (const float dt : {nan, 1e30f, -1.0f, 0.0f}) {
        rig.aim = {nan, nan, nan};
        rig.traced = glm::vec3(nan, 0, 0);
        rig.arms[0].progress = nan;
        guns[0].round_speed = nan;
        step_rig(rig, dt, guns);
        rig_node_time(rig, -1);
        aim_alignment(rig);
    }
    Shake shake;
    shake_kick(shake, {nan, 0, 0}, nan);
    shake_offset(shake, nan);
    look_frame({nan, 0, 0}, {0, 0, 0}, {nan, nan, nan});
}

}  // namespace
}  // namespace halvore::sim
