#include "render/renderer.hpp"

#include <gtest/gtest.h>

#include "tests/render/gpu_fixture.hpp"

namespace halvore::render {
namespace {

class RendererTest : public test::GpuTest {};

TEST_F(RendererTest, CapturesTheClearColourAndATriangle) {
    Renderer renderer = Renderer::create(gpu(), wgpu::texture_format::RGBA8UnormSrgb);
    EXPECT_EQ(renderer.target_format(), wgpu::texture_format::RGBA8Unorm);
    // Two red triangles over the left half of clip space (x < 0), depth 0.5. A pixel centre on
    // x = 0 (width 65) lies on the quad's right edge and is left out.
    const DebugVertex triangle[] = {{{-1, -1, 0.5f}, {1, 0, 0}}, {{0, -1, 0.5f}, {1, 0, 0}},
                                    {{0, 1, 0.5f}, {1, 0, 0}},   {{-1, -1, 0.5f}, {1, 0, 0}},
                                    {{0, 1, 0.5f}, {1, 0, 0}},   {{-1, 1, 0.5f}, {1, 0, 0}}};
    renderer.set_debug_triangles(gpu(), triangle);
    for (uint32_t width : {1u, 64u, 65u}) {
        SCOPED_TRACE(width);
        auto frame = renderer.capture_frame(gpu(), width, 3, kIdentity);
        ASSERT_TRUE(frame) << frame.error().report();
        ASSERT_EQ(frame->rgba.size(), size_t{width} * 3 * 4);
        for (uint32_t y = 0; y < 3; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = &frame->rgba[(size_t{y} * width + x) * 4];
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
    EXPECT_EQ(frame->rgba[2], 51);
}

TEST(PaddedRow, RoundsToTheCopyAlignment) {
    EXPECT_EQ(padded_row_bytes(1), 256u);
    EXPECT_EQ(padded_row_bytes(64), 256u);
    EXPECT_EQ(padded_row_bytes(65), 512u);
}

}  // namespace
}  // namespace halvore::render
