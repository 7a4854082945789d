/*
 * Checks the camera mathematics by projecting points whose place on the screen can be worked out
 * by hand. A view is built from an eye or from yaw and pitch, ndc() applies its matrix and
 * divides, and the result is compared with the expected position and depth. The world has +Z up,
 * and a camera at yaw 0 looks along +Y.
 */
#include "app/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace halvore::app {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

std::array<float, 3> ndc(const Mat4& m, const Vec3& p) {
    // The division needs a w other than 0, so the point must not lie in the plane through the eye.
    const auto clip = transform(m, {p[0], p[1], p[2], 1});
    return {clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]};
}

TEST(Camera, EyeProjectionHasReversedDepthAndNoFarPlane) {
    Eye eye{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, kPi / 2, 1.0f, 100.0f};
    const Mat4 m = camera_view_projection(eye, 1.0f);
    // With the near plane at 1, z stays 1 while w is the distance, so this point gets depth 1 /
    // 10.
    const auto far_point = transform(m, {0, 10, 0, 1});
    EXPECT_NEAR(far_point[0], 0, 1e-6);
    EXPECT_NEAR(far_point[1], 0, 1e-6);
    EXPECT_NEAR(far_point[2], 1, 1e-6);
    EXPECT_NEAR(far_point[3], 10, 1e-6);
    EXPECT_NEAR(ndc(m, {0, 1, 0})[2], 1.0f, 1e-6);                // the near plane is depth 1
    EXPECT_NEAR(ndc(m, {0, 1e6f, 0})[2], 1e-6f, 1e-9);            // far away tends to 0, never below
    EXPECT_NEAR(ndc(m, {10, 10, 0})[0], 1.0f, 1e-5);              // 45° to the right: the edge
    EXPECT_NEAR(ndc(m, {0, 10, 10})[1], 1.0f, 1e-5);              // +Z is up on the screen
    Eye farther = eye;
    farther.far = 5.0f;
    EXPECT_EQ(camera_view_projection(farther, 1.0f), m);          // far never changes the matrix
}

TEST(Camera, WideAspectKeepsTheHorizontalField) {
    Eye eye{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, kPi / 2, 1.0f, 100.0f};
    const Mat4 m = camera_view_projection(eye, 2.0f);
    EXPECT_NEAR(m[0], 1.0f, 1e-6);  // w
    // The field is 90 degrees wide, so the width factor is 1 / tan(45°) = 1, and the height factor
    // is that times the aspect of 2.
    EXPECT_NEAR(m[9], 2.0f, 1e-6);  // h: the view maps world Z to view Y, column 2 row 1
    EXPECT_NEAR(ndc(m, {10, 10, 0})[0], 1.0f, 1e-5);
}

TEST(Camera, FreeCameraLooksAlongYawAndPitch) {
    struct Case {
        float yaw, pitch;
        Vec3 forward, right;
    };
    const Case cases[] = {
        {0, 0, {0, 1, 0}, {1, 0, 0}},
        {kPi / 2, 0, {-1, 0, 0}, {0, 1, 0}},
        {0, 0.5f, {0, std::cos(0.5f), std::sin(0.5f)}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        FreeCamera cam{0, 0, 0, c.yaw, c.pitch};
        const Vec3 f = free_camera_forward(cam);
        const Vec3 r = free_camera_right(cam);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(f[i], c.forward[i], 1e-6) << c.yaw << " " << c.pitch;
            EXPECT_NEAR(r[i], c.right[i], 1e-6) << c.yaw << " " << c.pitch;
        }
        const Vec3 flat = free_camera_flat(cam);
        EXPECT_NEAR(flat[2], 0, 1e-7);
    }
    // A point straight ahead lands at the screen centre with depth near / distance.
    FreeCamera cam{1, 2, 3, 0, 0};
    // The point lies 12 - 2 = 10 ahead, so a depth of 0.01 means a near plane at 0.1.
    const auto p = ndc(yaw_pitch_view_projection(cam, 1.5f), {1, 12, 3});
    EXPECT_NEAR(p[0], 0, 1e-6);
    EXPECT_NEAR(p[1], 0, 1e-6);
    EXPECT_NEAR(p[2], 0.01f, 1e-7);
}

TEST(Camera, BriefingEye) {
    // Eye and target coincide here, which leaves no direction to look in, so +Y is taken.
    const Eye same = briefing_eye({5, 5, 5}, {5, 5, 5}, 0.0);
    EXPECT_EQ(same.forward, (Vec3{0, 1, 0}));
    EXPECT_EQ(same.up, (Vec3{0, 0, 1}));
    EXPECT_FLOAT_EQ(same.fov_x, 1.04f);
    // The field narrows evenly from 1.04 to 0.2, so halfway it is 0.62.
    EXPECT_FLOAT_EQ(briefing_eye({0, 0, 0}, {1, 0, 0}, 0.5).fov_x, 0.62f);
    EXPECT_FLOAT_EQ(briefing_eye({0, 0, 0}, {1, 0, 0}, 1.0).fov_x, 0.2f);
    const Eye down = briefing_eye({0, 0, 10}, {0, 10, 0}, 0.0);
    EXPECT_NEAR(down.up[1], std::sqrt(0.5f), 1e-6);  // the part of +Z square to the forward
    EXPECT_NEAR(down.up[2], std::sqrt(0.5f), 1e-6);
    EXPECT_EQ(down.near, 3.0f);
    EXPECT_EQ(down.far, 700.0f);
}

TEST(Camera, ViewFrameFallsBackOnDegenerateVectors) {
    Eye eye{{1, 2, 3}, {0, 0, 0}, {0, 0, 1}, 1.2f, 1, 100};
    const ViewFrame frame = view_frame_of(eye, 800, 600);
    EXPECT_EQ(frame.forward, (Vec3{0, 1, 0}));
    EXPECT_EQ(frame.right, (Vec3{1, 0, 0}));
    EXPECT_EQ(frame.up, (Vec3{0, 0, 1}));
    // A height of 0 counts as 1, which avoids a division by zero.
    EXPECT_EQ(aspect_of(800, 0), 800.0f);
}

}  // namespace
}  // namespace halvore::app
