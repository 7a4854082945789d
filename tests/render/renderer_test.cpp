/*
 * Checks drawing through captured frames on a real device, and the CPU helpers behind it without
 * one. The device tests compare frame bytes with exact colours, or expect an error for impossible
 * sizes. The others cover frame uniform packing, point light selection, format choice, overlay
 * order and viewport clipping. The packing test reads floats at fixed byte offsets, so a change to
 * that layout has to be made there too.
 */
#include "render/renderer.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/render/gpu_fixture.hpp"

namespace halvore::render {
namespace {

class RendererTest : public test::GpuTest {};

TEST_F(RendererTest, CapturesTheClearColourAndATriangle) {
    Renderer renderer = Renderer::create(gpu(), wgpu::texture_format::RGBA8UnormSrgb);
    // The sRGB format asked for is replaced by its plain twin, so the clear colour 13, 15, 20 is
    // compared below without sRGB encoding.
    EXPECT_EQ(renderer.target_format(), wgpu::texture_format::RGBA8Unorm);
    // Two red triangles over the left half of clip space (x < 0), depth 0.5. A pixel centre on
    // x = 0 (width 65) lies on the quad's right edge and is left out.
    const DebugVertex triangle[] = {{{-1, -1, 0.5f}, {1, 0, 0}}, {{0, -1, 0.5f}, {1, 0, 0}},
                                    {{0, 1, 0.5f}, {1, 0, 0}},   {{-1, -1, 0.5f}, {1, 0, 0}},
                                    {{0, 1, 0.5f}, {1, 0, 0}},   {{-1, 1, 0.5f}, {1, 0, 0}}};
    renderer.set_debug_triangles(gpu(), triangle);
    // Rows of these widths take 4, 256 and 260 bytes, which covers a heavily padded copy row, an
    // exact fit and one that spills into a second 256-byte block. The captured frame must have
    // that padding removed, hence the exact size check.
    for (uint32_t width : {1u, 64u, 65u}) {
        SCOPED_TRACE(width);
        auto frame = renderer.capture_frame(gpu(), width, 3, kIdentity);
        ASSERT_TRUE(frame) << frame.error().report();
        ASSERT_EQ(frame->rgba.size(), size_t{width} * 3 * 4);
        for (uint32_t y = 0; y < 3; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = &frame->rgba[(size_t{y} * width + x) * 4];
                // Coverage is decided at the pixel's centre. At width 64, x = 31 gives 31.5 / 64 =
                // 0.492 and is red, while x = 32 gives 0.508 and is clear. At width 1 the only
                // centre is exactly 0.5, so the whole frame is clear.
                const bool inside = (x + 0.5) / width < 0.5;
                const std::array<uint8_t, 4> want = inside ? std::array<uint8_t, 4>{255, 0, 0, 255}
                                                           : std::array<uint8_t, 4>{13, 15, 20, 255};
                ASSERT_EQ((std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]}), want) << "pixel " << x << "," << y;
            }
        }
    }
}

TEST_F(RendererTest, ClearsToTheFogColourWhenFogIsSet) {
    Renderer renderer = Renderer::create(gpu(), wgpu::texture_format::RGBA8Unorm);
    renderer.lighting.fog_colour = {1.0f, 0.0f, 0.2f};
    renderer.lighting.fog_end = 500.0f;
    auto frame = renderer.capture_frame(gpu(), 2, 2, kIdentity);
    ASSERT_TRUE(frame) << frame.error().report();
    EXPECT_EQ(frame->rgba[0], 255);
    EXPECT_EQ(frame->rgba[1], 0);
    // 0.2 x 255 = 51: the fog colour reaches the target unencoded, in place of the usual 13, 15,
    // 20.
    EXPECT_EQ(frame->rgba[2], 51);
}

TEST_F(RendererTest, RefusesSizesTheGpuCannotHold) {
    Renderer renderer = Renderer::create(gpu(), wgpu::texture_format::RGBA8Unorm);
    // Each pair breaks one bound: no width, no height, one texel more than the device's limit, and
    // the largest 32-bit height. The refusal must come back as an error value.
    for (auto [w, h] : {std::pair{0u, 10u}, std::pair{10u, 0u}, std::pair{gpu().limits.maxTextureDimension2D + 1, 1u},
                        std::pair{1u, 0xFFFFFFFFu}}) {
        auto frame = renderer.capture_frame(gpu(), w, h, kIdentity);
        ASSERT_FALSE(frame) << w << "x" << h;
        EXPECT_TRUE(frame.error().message().starts_with("cannot capture a ")) << frame.error().message();
    }
    // The renderer stays usable.
    EXPECT_TRUE(renderer.capture_frame(gpu(), 4, 4, kIdentity));
}

// WebGPU wants the row pitch of a texture-to-buffer copy to be a multiple of 256 bytes. At four
// bytes a pixel, 64 pixels fit exactly, while 65 need 260 and so take 512.
TEST(PaddedRow, RoundsToTheCopyAlignment) {
    EXPECT_EQ(padded_row_bytes(1), 256u);
    EXPECT_EQ(padded_row_bytes(64), 256u);
    EXPECT_EQ(padded_row_bytes(65), 512u);
}

}  // namespace
}  // namespace halvore::render

namespace halvore::render {
namespace {

float float_at(const std::array<uint8_t, kFrameBytes>& bytes, size_t offset) {
    float v;
    // Copying the bytes avoids reading a float through a pointer into a byte array. The offset is
    // not checked, so it must leave four bytes before kFrameBytes.
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

TEST(PackFrame, LaysOutTheFrameUniform) {
    SceneLighting lighting;
    lighting.sun_direction = {0, 0, 0};  // no usable length: straight down
    lighting.second_direction = {3, 0, 4};
    lighting.infrared = true;
    // The last slot is filled, with range and owner unlike each other, so a wrong stride or a
    // swapped field shows at the far end of the array.
    lighting.points[63] = {{1, 2, 3}, 9, {0.5f, 0.25f, 1}, {1, 2, 3}, 7};
    lighting.shared_points = 2;
    lighting.point_count = 5;
    Mat4 vp{};
    for (size_t i = 0; i < 16; ++i) vp[i] = static_cast<float>(i);
    const auto f = pack_frame(vp, lighting);
    // The matrix fills the first 64 bytes in its own element order, so element 7 sits at byte 28.
    EXPECT_EQ(float_at(f, 4 * 7), 7.0f);
    EXPECT_EQ((std::array{float_at(f, 64), float_at(f, 68), float_at(f, 72), float_at(f, 76)}),
              (std::array{0.0f, 0.0f, -1.0f, 0.0f}));
    // The direction (3, 0, 4) has length 5 and is packed normalised, as (0.6, 0, 0.8).
    EXPECT_FLOAT_EQ(float_at(f, 96), 0.6f);
    EXPECT_FLOAT_EQ(float_at(f, 104), 0.8f);
    EXPECT_EQ(float_at(f, 92), 1.0f);  // light colour w
    EXPECT_EQ(float_at(f, 164), kNoFog);
    EXPECT_EQ(float_at(f, 188), 1.3f);  // eye w: field of view
    EXPECT_EQ(float_at(f, 196), 1.0f);  // paint y: infrared
    // Both counts are set as whole numbers but stored as floats.
    EXPECT_EQ(float_at(f, 208), 2.0f);
    EXPECT_EQ(float_at(f, 212), 5.0f);
    // Lights start at byte 224 and take 48 bytes each, three groups of four floats, so slot 63
    // starts at 3248. Range closes the first group, owner the second, and the attenuation terms
    // open the third.
    const size_t last = 224 + 48 * 63;
    EXPECT_EQ(float_at(f, last + 12), 9.0f);  // range
    EXPECT_EQ(float_at(f, last + 28), 7.0f);  // owner
    EXPECT_EQ(float_at(f, last + 40), 3.0f);  // quadratic
    EXPECT_EQ(float_at(f, 224 + 32), 1.0f);   // a default entry: constant attenuation 1
}

TEST(PointLights, SharedFirstThenNearestSixtyFour) {
    std::vector<ScenePointLight> lights;
    // An owned light right at the eye, then 70 shared lights ever farther, one of range 0.
    lights.push_back({{0, 0, 0}, 5, {1, 1, 1}, {1, 0, 0}, 3});
    for (int i = 0; i < 70; ++i) lights.push_back({{100.0f + 10 * i, 0, 0}, 1, {1, 1, 1}, {1, 0, 0}, 0});
    // This light is nearer than any other shared one, but with range 0 it must not take a slot.
    // The check that slot 0 lies at x = 100 would fail if it did.
    lights.push_back({{1, 0, 0}, 0, {1, 1, 1}, {1, 0, 0}, 0});
    SceneLighting lighting;
    select_point_lights(lighting, lights, {0, 0, 0});
    EXPECT_EQ(lighting.point_count, 64u);
    EXPECT_EQ(lighting.shared_points, 64u);
    EXPECT_EQ(lighting.points[0].position[0], 100.0f);
    // The shared lights alone fill the 64 slots, the last at 100 + 10 x 63 = 730. The owned light
    // is left out although it stands at the eye.
    EXPECT_EQ(lighting.points[63].position[0], 730.0f);
    // With room for it, the owned light comes after the shared ones even though it is nearest.
    lights.resize(10);
    select_point_lights(lighting, lights, {0, 0, 0});
    EXPECT_EQ(lighting.point_count, 10u);
    EXPECT_EQ(lighting.shared_points, 9u);
    EXPECT_EQ(lighting.points[9].owner, 3u);
    // The same lighting held 64 lights after the first call, so slots past the new count must be
    // reset to their defaults and not keep old lights.
    EXPECT_EQ(lighting.points[10].range, 0.0f);
    EXPECT_EQ(lighting.points[10].attenuation[0], 1.0f);
    // Equal gaps keep the given order.
    const std::vector<ScenePointLight> tied = {{{5, 0, 0}, 10, {1, 0, 0}, {1, 0, 0}, 0},
                                               {{0, 5, 0}, 10, {0, 1, 0}, {1, 0, 0}, 0}};
    // Both lights are 5 from the eye. The red one was given first, so slot 0 must have red at 1.
    select_point_lights(lighting, tied, {0, 0, 0});
    EXPECT_EQ(lighting.points[0].colour[0], 1.0f);
}

TEST(TargetFormat, SrgbFormatsDrawThroughTheirTwin) {
    EXPECT_EQ(non_srgb_twin(wgpu::texture_format::RGBA8UnormSrgb), wgpu::texture_format::RGBA8Unorm);
    EXPECT_EQ(non_srgb_twin(wgpu::texture_format::BGRA8UnormSrgb), wgpu::texture_format::BGRA8Unorm);
    EXPECT_EQ(non_srgb_twin(wgpu::texture_format::BGRA8Unorm), wgpu::texture_format::BGRA8Unorm);
}

}  // namespace
}  // namespace halvore::render

namespace halvore::render {
namespace {

TEST(ModelViewScissor, ClipsToTheWindow) {
    struct Case {
        float x, y, w, h;
        std::optional<ScissorRect> want;
    };
    // The far edges show the clipping: -30 + 100 leaves 70 columns, and 600 + 40 reaches the
    // window's right edge at 640. Fractional positions drop to whole pixels, and a rectangle left
    // without a whole pixel gives no value.
    const Case cases[] = {
        {10, 20, 100, 50, ScissorRect{10, 20, 100, 50}},
        {-30, -10, 100, 50, ScissorRect{0, 0, 70, 40}},
        {600, 400, 100, 100, ScissorRect{600, 400, 40, 80}},
        {640, 0, 100, 100, std::nullopt},       // entirely to the right
        {10, 10, 0.5f, 100, std::nullopt},      // narrower than a pixel
        {-200, 10, 100, 100, std::nullopt},     // entirely to the left
        {10.7f, 5.2f, 20, 20, ScissorRect{10, 5, 20, 20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model_view_scissor(c.x, c.y, c.w, c.h, 640, 480), c.want) << c.x << "," << c.y;
}

// The interface layer goes directly before slot 4, or last when there are four slots or fewer. It
// is present even with no slots at all.
TEST(OverlayOrder, InterfaceLayerTwoBeforeSlotFour) {
    EXPECT_EQ(overlay_text_order(3), (std::vector<int>{0, 1, 2, kInterfaceLayer2}));
    EXPECT_EQ(overlay_text_order(6), (std::vector<int>{0, 1, 2, 3, kInterfaceLayer2, 4, 5}));
    EXPECT_EQ(overlay_text_order(5), (std::vector<int>{0, 1, 2, 3, kInterfaceLayer2, 4}));
    EXPECT_EQ(overlay_text_order(0), (std::vector<int>{kInterfaceLayer2}));
}

}  // namespace
}  // namespace halvore::render

namespace halvore::render {
namespace {

// Where a clip-space point lands in window pixels for a viewport.
std::array<float, 2> pixel_of(const std::array<float, 4>& clip, float x, float y, float w, float h) {
    // Dividing by w comes first, so w must not be zero. Clip y points up and window y down, hence
    // 1 - ny below.
    const float nx = clip[0] / clip[3], ny = clip[1] / clip[3];
    return {x + (nx + 1) / 2 * w, y + (1 - ny) / 2 * h};
}

TEST(ClipViewport, PointsKeepTheirPixels) {
    struct Case {
        float x, y, w, h;
    };
    // The first viewport overhangs the window's top left, the second its bottom right, and the
    // third lies wholly inside.
    const Case cases[] = {{-100, -50, 300, 200}, {500, 400, 300, 200}, {10, 10, 100, 100}};
    for (const Case& c : cases) {
        const auto clipped = clip_viewport(c.x, c.y, c.w, c.h, 640, 480);
        ASSERT_TRUE(clipped);
        const auto& r = clipped->rect;
        // The second point has w = 4, so a correction that shifts by a fixed amount instead of in
        // proportion to w would miss its pixel. In the first viewport, the first point belongs at
        // x = -100 + 0.75 x 300 = 125.
        for (const std::array<float, 4> clip : {std::array<float, 4>{0.5f, -0.25f, 0.3f, 1.0f},
                                                std::array<float, 4>{-2.0f, 1.0f, 0.1f, 4.0f}}) {
            const auto& m = clipped->correction;
            std::array<float, 4> corrected{};
            // The matrix is stored by columns, so a row's terms lie four elements apart.
            for (int row = 0; row < 4; ++row)
                corrected[row] = m[row] * clip[0] + m[4 + row] * clip[1] + m[8 + row] * clip[2] + m[12 + row] * clip[3];
            const auto want = pixel_of(clip, c.x, c.y, c.w, c.h);
            const auto got = pixel_of(corrected, float(r.x), float(r.y), float(r.width), float(r.height));
            EXPECT_NEAR(got[0], want[0], 1e-3) << c.x;
            EXPECT_NEAR(got[1], want[1], 1e-3) << c.y;
            // Depth and w must come through exactly, or clipping the viewport would change depth
            // tests and the perspective divide.
            EXPECT_EQ(corrected[2], clip[2]);
            EXPECT_EQ(corrected[3], clip[3]);
        }
    }
    EXPECT_FALSE(clip_viewport(700, 0, 100, 100, 640, 480));
}

}  // namespace
}  // namespace halvore::render
