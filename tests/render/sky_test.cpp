// The sky's parts on the processor: the sun and moon quads, the clouds' vertex light and the lens
// flare's ghosts.
#include <gtest/gtest.h>

#include <cmath>

#include "render/body.hpp"
#include "render/dome.hpp"
#include "render/flare.hpp"
#include "render/renderer.hpp"

namespace halvore::render {
namespace {

void expect_near(const Vec3& a, const Vec3& b, float tolerance = 1e-2f) {
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tolerance) << k;
}

TEST(SkyBodies, QuadsFaceTheEyeAndAnOverheadBodyTakesTheXAxis) {
    platform::SkyBody body;
    body.width = body.height = 1;
    body.direction = {0, 0, 2};
    const float w = 10000 * std::tan(0.1625f);
    const auto q = body_quad(body, {1, 2, 3});
    expect_near(q[0], {1 - w, 2 - w, 10003});  // right (1, 0, 0), up = right × d = (0, -1, 0)
    expect_near(q[2], {1 + w, 2 + w, 10003});
    body.direction = {0, 1, 0};
    body.height = 2;
    const auto r = body_quad(body, {0, 0, 0});
    const float h = 10000 * std::tan(0.325f);
    expect_near(r[0], {-w, 10000, h});  // right (1, 0, 0), up (0, 0, 1)
    expect_near(r[3], {-w, 10000, -h});
}

TEST(SkyDome, CloudsFadeWithTheirOwnFogAndTurnGreenUnderInfrared) {
    platform::SceneLighting lighting;
    lighting.sun_direction = {0, 0, -1};
    lighting.sun_colour = {1, 1, 1};
    lighting.second_colour = {0, 0, 0};
    lighting.scene_colour = {0, 0, 0};
    const auto [top, top_spill] = shade_cloud_vertex({0, 0, 10000}, {0.5f, 0.5f, 0.5f}, lighting);
    EXPECT_EQ(top_spill[3], 1.0f);  // 5000 above the lowered eye: no fog
    EXPECT_GT(top[0], 0.2f);
    const auto [rim, rim_spill] = shade_cloud_vertex({24142.13f, 0, 0}, {0.5f, 0.5f, 0.5f}, lighting);
    EXPECT_EQ(rim_spill[3], 0.0f);  // beyond the clouds' fog: only the fog colour shows
    (void)rim;
    lighting.infrared = true;
    const auto [green, spill] = shade_cloud_vertex({0, 0, 10000}, {0.5f, 0.5f, 0.5f}, lighting);
    EXPECT_EQ(green[0], 0.0f);
    EXPECT_EQ(green[2], 0.0f);
    EXPECT_GT(green[1], 0.0f);
    (void)spill;
    const Mat4 moved = translated(kIdentity, {1, 2, 3});
    EXPECT_EQ(moved[12], 1);
    EXPECT_EQ(moved[14], 3);
}

// Looking along +y from the origin with a plain perspective (depth reversed, no far plane).
Mat4 looking_north() {
    const float f = 1.0f;  // 90° across
    // Columns: x → x, z → y (up), y → -w (forward).
    return {f, 0, 0, 0, 0, 0, 0, 1, 0, f, 0, 0, 0, 0, 0.1f, 0};
}

TEST(LensFlare, GhostsFollowTheSunThroughTheCentre) {
    const Mat4 vp = looking_north();
    platform::FlareInput input;
    input.sun_direction = {0, 1, 0};
    input.brightness = 1;
    auto centred = place_lens_flare(vp, input, 2.0f);
    ASSERT_EQ(centred.draws.size(), kFlareGhosts);
    ASSERT_EQ(centred.vertices.size(), kFlareGhosts * 6 * 8);
    // The sun at the centre: every ghost is centred there, twice as high as wide in NDC.
    for (size_t k = 0; k < kFlareGhosts; ++k) {
        const float* a = &centred.vertices[k * 48];
        const float* c = &centred.vertices[k * 48 + 16];
        EXPECT_NEAR(a[0] + c[0], 0, 1e-4f);
        EXPECT_NEAR(a[1] + c[1], 0, 1e-4f);
        EXPECT_NEAR((a[1] - c[1]) / (c[0] - a[0]), 2.0f, 1e-3f);
        EXPECT_NEAR(a[7], kFlareTable[k].argb[0] / 255.0f, 1e-5f);  // full glare
        EXPECT_EQ(centred.draws[k].first, 6 * k);
    }
    // No input, a sun outside the cone, a sun behind: nothing; a brightness of 0: clear ghosts.
    EXPECT_TRUE(place_lens_flare(vp, std::nullopt, 1).draws.empty());
    input.sun_direction = {1, 1, 0};
    EXPECT_TRUE(place_lens_flare(vp, input, 1).draws.empty());
    input.sun_direction = {0, -1, 0};
    EXPECT_TRUE(place_lens_flare(vp, input, 1).draws.empty());
    input.sun_direction = {0.1f, 1, 0.05f};
    input.brightness = 0;
    const auto faint = place_lens_flare(vp, input, 1);
    ASSERT_EQ(faint.draws.size(), kFlareGhosts);
    EXPECT_EQ(faint.vertices[7], 0.0f);
    // Off centre, ghost 4 (t = 0) stays at the centre and ghost 0 (t = 1.2) lies beyond the sun.
    input.brightness = 1;
    const auto off = place_lens_flare(vp, input, 1);
    const float* g0 = &off.vertices[0];
    const float* g4 = &off.vertices[4 * 48];
    EXPECT_NEAR(g4[0] + g4[16], 0, 1e-4f);
    EXPECT_NEAR((g0[0] + g0[16]) / 2, 1.2f * 0.1f, 1e-3f);
}

}  // namespace
}  // namespace halvore::render
