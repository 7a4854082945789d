// The shell's main screen and the loading screen at stages 0, 6 and 13, built from the synthetic
// install and drawn headless. Each capture is written as a PNG file under the build folder
// (captures/) for a person to look at.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "render/png.hpp"
#include "render/renderer.hpp"
#include "tests/render/gpu_fixture.hpp"
#include "tests/support/glyph_table.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/tfnt_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/shell/font.hpp"
#include "world/play/loading.hpp"
#include "world/shell/frame.hpp"
#include "world/shell/loading_frame.hpp"

namespace halvore {
namespace {

using Pixel = std::array<int, 4>;

std::filesystem::path capture_dir() { return std::filesystem::path(HALVORE_EXE).parent_path() / "captures"; }

class ShellCapture : public render::test::GpuTest {
protected:
    static void SetUpTestSuite() {
        GpuTest::SetUpTestSuite();
        game_ = new test::TempDir;
        test::make_synthetic_install(game_->path());
    }
    static void TearDownTestSuite() {
        delete game_;
        game_ = nullptr;
        GpuTest::TearDownTestSuite();
    }
    static const std::filesystem::path& game() { return game_->path(); }

    // A 1280 x 720 frame of the interface art and the two text slots, captured and written.
    render::CapturedFrame draw(const world::MenuTextures& art, const std::vector<platform::UiBatch>& batches,
                               const world::ShellFonts& fonts, const std::vector<platform::TextRun>& slot0,
                               const std::vector<platform::TextRun>& slot1, const std::string& name) {
        constexpr std::uint32_t w = 1280, h = 720;
        auto renderer = render::Renderer::create(gpu(), render::wgpu::texture_format::RGBA8UnormSrgb);
        renderer.set_ui_pages(gpu(), art.textures.pages);
        renderer.set_ui_batches(gpu(), w, h, batches);
        renderer.set_font(gpu(), 0, *fonts.slots[0]);
        renderer.set_text(gpu(), 0, slot0);
        renderer.set_font(gpu(), 1, *fonts.slots[1]);
        renderer.set_text(gpu(), 1, slot1);
        auto frame = renderer.capture_frame(gpu(), w, h, render::kIdentity);
        EXPECT_TRUE(frame) << frame.error().report();
        if (!frame) return {};
        std::filesystem::create_directories(capture_dir());
        const auto written = render::write_screenshot_png(capture_dir() / (name + ".png"), w, h, frame->rgba);
        EXPECT_TRUE(written) << written.error().report();
        return std::move(*frame);
    }

private:
    static inline test::TempDir* game_ = nullptr;
};

Pixel at(const render::CapturedFrame& f, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &f.rgba[(std::size_t{y} * f.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

bool near(const Pixel& got, const Pixel& want) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(got[k] - want[k]) > 2) return false;
    return true;
}

struct GlyphProbes {
    std::size_t glyphs = 0;    // glyphs with a picture of the glyph table
    std::size_t readable = 0;  // those whose picture the capture shows
    std::string first_fault;
};

// Whether every glyph of the runs shows its picture of the synthetic install's glyph table: each
// ink pixel of the picture in one colour, each other pixel of its 5 x 9 box in another (a block
// glyph inks them all). Each probe is the screen pixel under a texel's centre.
GlyphProbes probe_glyphs(const render::CapturedFrame& f, const platform::BitmapFont& font,
                         const std::vector<platform::TextRun>& runs) {
    GlyphProbes out;
    for (const platform::TextRun& run : runs) {
        const float bx = std::floor((run.anchor[0] + 1.0f) * 0.5f * static_cast<float>(f.width) + 0.5f);
        const float by = std::floor((1.0f - run.anchor[1]) * 0.5f * static_cast<float>(f.height) + 0.5f);
        for (const platform::GlyphQuad& q : platform::layout_text_glyphs(font, run)) {
            const auto column = static_cast<unsigned>(q.uv_left * static_cast<float>(font.atlas_width) / test::kTableFontCellWidth);
            const auto row = static_cast<unsigned>(q.uv_top * static_cast<float>(font.atlas_height) / test::kTableFontCellHeight);
            const auto code = static_cast<unsigned char>(row * 16 + column);
            if (!test::has_glyph_picture(code)) continue;
            const float sx = q.width / test::kTableFontCellWidth, sy = q.height / test::kTableFontCellHeight;
            std::optional<Pixel> ink;
            std::vector<std::pair<bool, Pixel>> probes;
            for (std::uint32_t y = 0; y < test::kGlyphPictureHeight; ++y) {
                for (std::uint32_t x = 0; x < test::kGlyphPictureWidth; ++x) {
                    const float px = bx + q.x + (static_cast<float>(test::kTableFontInkLeft + x) + 0.5f) * sx;
                    const float py = by + q.y + (static_cast<float>(test::kTableFontInkTop + y) + 0.5f) * sy;
                    if (px < 0 || py < 0 || px >= static_cast<float>(f.width) || py >= static_cast<float>(f.height)) continue;
                    const Pixel p = at(f, static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py));
                    const bool is_ink = test::glyph_picture_ink(code, x, y);
                    if (is_ink && !ink) ink = p;
                    probes.emplace_back(is_ink, p);
                }
            }
            ++out.glyphs;
            bool readable = ink.has_value();
            for (const auto& [is_ink, p] : probes)
                if (is_ink != near(p, *ink)) readable = false;
            if (readable) ++out.readable;
            else if (out.first_fault.empty()) out.first_fault = fmt::format("'{}' of \"{}\"", static_cast<char>(code), run.text);
        }
    }
    return out;
}

TEST_F(ShellCapture, MainScreen) {
    const auto art = world::load_menu_textures(game()).value();
    world::ShellFonts fonts;
    ASSERT_TRUE(world::refresh_shell_fonts(game(), world::shell_view(1280, 720, false), fonts).empty());
    world::Shell shell = world::create_shell({}, {}, {}, {}, std::nullopt, 0, 0);
    shell.transition_start.reset();
    shell.focus = world::ShellWidgetId::row(1);
    const auto view = world::shell_view(1280, 720, false);
    world::ShellFrame frame = world::build_shell_screen(shell, art, *fonts.slots[0], view, world::UiPoint{300, 150});
    frame.game_texts.push_back(world::shell_version_text("halvore 0.1.0-alpha.1", view));

    const auto picture = draw(art, frame.batches, fonts, frame.texts, frame.game_texts, "shell_main");
    ASSERT_EQ(picture.width, 1280u);
    // The letterbox bars stay black; the focused row's highlighted tile (the synthetic skin's
    // green cell) lies under the row's middle, left of its caption.
    EXPECT_TRUE(near(at(picture, 60, 360), {0, 0, 0, 255}));
    const float scale = 720.0f / 480.0f;
    const auto tile = at(picture, static_cast<std::uint32_t>(160 + 130 * scale), static_cast<std::uint32_t>(148 * scale));
    EXPECT_TRUE(near(tile, {100, 220, 110, 255})) << tile[0] << " " << tile[1] << " " << tile[2];

    // The entries are letters: the glyphs show the glyph table's pictures (but where the pointer
    // covers one), in the menu font and in the game font.
    for (const auto& [slot, texts] : {std::pair{0, &frame.texts}, std::pair{1, &frame.game_texts}}) {
        SCOPED_TRACE(slot);
        const GlyphProbes probes = probe_glyphs(picture, *fonts.slots[static_cast<std::size_t>(slot)], *texts);
        EXPECT_GE(probes.glyphs, slot == 0 ? 20u : 5u);
        EXPECT_GE(probes.readable + 1, probes.glyphs) << probes.first_fault;
    }
}

TEST_F(ShellCapture, LoadingStages) {
    const auto art = world::load_menu_textures(game()).value();
    world::ShellFonts fonts;
    const auto view = world::shell_view(1280, 720, false);
    ASSERT_TRUE(world::refresh_shell_fonts(game(), view, fonts).empty());
    for (const std::uint8_t last : {0, 6, 13}) {
        world::LoadingScreen screen = world::loading_title({});
        for (std::uint8_t s = 0; s <= last; ++s) world::push_loading_stage(screen, s, {});
        const auto frame = world::build_loading_frame(screen, *fonts.slots[0], *fonts.slots[1], view);
        const auto picture =
            draw(art, frame.batches, fonts, frame.title_texts, frame.line_texts, "loading_stage_" + std::to_string(last));
        ASSERT_EQ(picture.height, 720u);
        // The bar's first cell is lit from stage 0 on, the last (13 pixels a cell) only at stage 13.
        const float x0 = frame.batches[0].vertices[6].x, y0 = frame.batches[0].vertices[6].y;
        EXPECT_TRUE(near(at(picture, static_cast<std::uint32_t>(x0 + 2), static_cast<std::uint32_t>(y0 + 2)), {50, 225, 50, 255}));
        const auto last_cell = at(picture, static_cast<std::uint32_t>(x0 + 7 * 13 + 2), static_cast<std::uint32_t>(y0 + 2));
        EXPECT_EQ(near(last_cell, {50, 225, 50, 255}), last == 13);
    }
}

}  // namespace
}  // namespace halvore
