// The painter's frame drawn by the renderer: quads and text placed in the 640 × 480 interface
// space land on the window pixels the mapping gives, at the window sizes and anchors of play.
#include "app/ui_frame.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "render/png.hpp"
#include "tests/render/gpu_fixture.hpp"
#include "tests/support/bitmap_font_fixture.hpp"

namespace halvore::app {
namespace {

using Pixel = std::array<uint8_t, 4>;
constexpr Pixel kClear{13, 15, 20, 255};

class UiFrameTest : public render::test::GpuTest {};

Pixel at(const render::CapturedFrame& f, uint32_t x, uint32_t y) {
    const uint8_t* p = &f.rgba[(size_t{y} * f.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST_F(UiFrameTest, PaintedQuadsAndTextLandWhereTheMappingPutsThem) {
    struct Case {
        const char* name;
        float w, h;
        bool stretch;
        world::UiPoint anchor;
    };
    // 1280 × 720: s = 1.5, or (2, 1.5) stretched; 960 × 720 keeps 4:3 at s = 1.5 for any anchor.
    const Case cases[] = {{"painter_720_centre", 1280, 720, false, {0.5f, 0.5f}},
                          {"painter_720_right", 1280, 720, false, {1.0f, 0.0f}},
                          {"painter_720_stretch", 1280, 720, true, {0.0f, 1.0f}},
                          {"painter_480", 640, 480, false, {0.5f, 0.5f}}};
    const platform::BitmapFont font = halvore::test::synthetic_bitmap_font();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        render::Renderer renderer = render::Renderer::create(gpu(), render::wgpu::texture_format::RGBA8UnormSrgb);
        renderer.set_ui_pages(gpu(), {});
        renderer.set_font(gpu(), kGameTextSlot, font);
        renderer.set_font(gpu(), kMenuTextSlot, font);
        world::UiPainter painter = world::new_ui_painter({c.w, c.h, c.stretch}, &font, &font);
        painter.anchor = c.anchor;
        // A flat quad over interface (100, 40)..(140, 60), a game text at (200, 100) and a menu
        // text at (260, 100).
        const world::Rgba red{1, 0, 0, 1};
        world::push_gradient_quad(painter, 0, {{{100, 40}, {140, 40}, {140, 60}, {100, 60}}}, {red, red, red, red});
        world::emit_text(painter, "A", {200, 100}, 0xFFFF00FF);
        world::emit_menu_text(painter, "A", {260, 100}, 0xFF00FFFF);
        show_ui_painter(renderer, gpu(), painter);

        const auto w = static_cast<uint32_t>(c.w), h = static_cast<uint32_t>(c.h);
        auto frame = renderer.capture_frame(gpu(), w, h, render::kIdentity);
        ASSERT_TRUE(frame) << frame.error().report();
        const auto dir = std::filesystem::path(HALVORE_EXE).parent_path() / "captures";
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(render::write_screenshot_png(dir / (std::string(c.name) + ".png"), w, h, frame->rgba));

        const auto screen = painter.screen;
        auto px = [&](world::UiPoint p) { return world::ui_point_to_pixel(screen, p, c.anchor[0], c.anchor[1]); };
        const auto q0 = px({100, 40}), q1 = px({140, 60});
        // Every pixel whose centre is inside the mapped quad is red, its neighbours outside are not.
        for (uint32_t y = static_cast<uint32_t>(q0[1]); y < static_cast<uint32_t>(q1[1]); ++y)
            for (uint32_t x = static_cast<uint32_t>(q0[0]); x < static_cast<uint32_t>(q1[0]); ++x)
                ASSERT_EQ(at(*frame, x, y), (Pixel{255, 0, 0, 255})) << x << "," << y;
        EXPECT_EQ(at(*frame, static_cast<uint32_t>(q1[0]), static_cast<uint32_t>(q0[1])), kClear);
        EXPECT_EQ(at(*frame, static_cast<uint32_t>(q0[0]) - 1, static_cast<uint32_t>(q0[1])), kClear);
        EXPECT_EQ(at(*frame, static_cast<uint32_t>(q0[0]), static_cast<uint32_t>(q1[1])), kClear);

        // Text is scaled by H / 480: its glyph texel (1, 0) covers pixels from the anchor's
        // pixel plus the scale on, for both slots, each in its own colour.
        const float scale = c.h / 480.0f;
        for (auto [point, colour] : {std::pair{world::UiPoint{200, 100}, Pixel{255, 0, 255, 255}},
                                     std::pair{world::UiPoint{260, 100}, Pixel{0, 255, 255, 255}}}) {
            const auto anchor = px(point);
            const auto x = static_cast<uint32_t>(std::floor(anchor[0] + 1.5f * scale));
            const auto y = static_cast<uint32_t>(std::floor(anchor[1] + 0.5f * scale));
            EXPECT_EQ(at(*frame, x, y), colour) << x << "," << y;
            // Texel (0, 0) is background: the pixel stays clear.
            EXPECT_EQ(at(*frame, static_cast<uint32_t>(anchor[0]), static_cast<uint32_t>(anchor[1])), kClear);
        }
    }
}

}  // namespace
}  // namespace halvore::app
