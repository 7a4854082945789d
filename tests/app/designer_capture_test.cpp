// The robot designer's screen with a design open, drawn headless from the designer's own state
// (a chassis, a turret and a gun put together through the designer) over interface pages made
// here: each page one flat colour, "page1" split at u = 195 so the selected row's marker and the
// button icons show which source they took. Captures go under the build folder (captures/).
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "render/png.hpp"
#include "render/renderer.hpp"
#include "tests/render/gpu_fixture.hpp"
#include "tests/support/bitmap_font_fixture.hpp"
#include "tests/world/units/designer_fixture.hpp"
#include "world/shell/designer_screen.hpp"
#include "world/units/saved_designs.hpp"

namespace halvore {
namespace {

using Pixel = std::array<int, 4>;
constexpr std::uint32_t kW = 1280, kH = 720;

std::filesystem::path capture_dir() { return std::filesystem::path(HALVORE_EXE).parent_path() / "captures"; }

platform::UiPage flat_page(std::string name, std::array<std::uint8_t, 3> left, std::array<std::uint8_t, 3> right) {
    platform::UiPage p{std::move(name), {}, 256, 256};
    for (std::uint32_t y = 0; y < 256; ++y)
        for (std::uint32_t x = 0; x < 256; ++x) {
            const auto& c = x < 195 ? left : right;
            p.rgba.insert(p.rgba.end(), {c[0], c[1], c[2], 255});
        }
    return p;
}

Pixel at(const render::CapturedFrame& f, float ux, float uy) {
    // 1280 x 720: the interface scales by 1.5 and sits 160 pixels from the left.
    const auto x = static_cast<std::size_t>(160 + 1.5f * ux), y = static_cast<std::size_t>(1.5f * uy);
    const std::uint8_t* p = &f.rgba[(y * f.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

::testing::AssertionResult near(const Pixel& got, const Pixel& want) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > 3)
            return ::testing::AssertionFailure() << got[0] << "," << got[1] << "," << got[2] << " is not " << want[0]
                                                 << "," << want[1] << "," << want[2];
    return ::testing::AssertionSuccess();
}

class DesignerCapture : public render::test::GpuTest {
protected:
    world::test_fixture::DesignerInstall install;
    world::Play play = install.play();
    world::DesignerArea area;
    std::vector<platform::UiPage> pages{flat_page("page1", {255, 255, 0}, {255, 0, 255}),
                                        flat_page("page3", {0, 0, 120}, {0, 0, 120}),
                                        flat_page("page4", {0, 0, 255}, {0, 0, 255}),
                                        flat_page("page5", {255, 255, 255}, {255, 255, 255}),
                                        flat_page("page7", {60, 60, 60}, {60, 60, 60}),
                                        flat_page("icons", {255, 255, 255}, {255, 255, 255})};
    world::UiPageTable table{{"page1", 0}, {"page3", 1}, {"page4", 2}, {"page5", 3}, {"page7", 4}, {"icons", 5}};
    formats::StringTable strings{{3049, "AA"}, {3050, "AAA"}, {5069, "A"}, {5070, "A"}};
    platform::BitmapFont font = test::synthetic_bitmap_font();

    void SetUp() override {
        GpuTest::SetUp();
        ASSERT_TRUE(world::open_designer(area, play, 0, strings, 0));
        for (const char* part : {"r_mk1", "e_tur_main1", "E_GUN_3L"})
            ASSERT_TRUE(world::designer_select_part(*area.state, part, play.assembly, strings)) << part;
    }

    render::CapturedFrame draw(const std::string& name) {
        world::UiPainter painter = world::new_ui_painter({kW, kH, false}, &font, &font);
        const world::DesignerScreenInput input{table, strings, {0, 0}};
        // No scan band runs 3.5 s after the opening.
        world::designer_frame(input, painter, *area.state, 3500);
        auto renderer = render::Renderer::create(gpu(), render::wgpu::texture_format::RGBA8UnormSrgb);
        renderer.set_ui_pages(gpu(), pages);
        renderer.set_ui_batches(gpu(), kW, kH, painter.batches);
        renderer.set_font(gpu(), 1, font);
        renderer.set_text(gpu(), 1, painter.game_text);
        auto frame = renderer.capture_frame(gpu(), kW, kH, render::kIdentity);
        EXPECT_TRUE(frame) << frame.error().report();
        if (!frame) return {};
        std::filesystem::create_directories(capture_dir());
        const auto written = render::write_screenshot_png(capture_dir() / (name + ".png"), kW, kH, frame->rgba);
        EXPECT_TRUE(written) << written.error().report();
        return std::move(*frame);
    }
};

TEST_F(DesignerCapture, DesignOpenWithItsStatistics) {
    ASSERT_TRUE(area.state->acceptable);
    const auto f = draw("designer_design");
    ASSERT_EQ(f.width, kW);
    EXPECT_TRUE(near(at(f, -50, 240), {0, 0, 0, 255}));        // the letterbox stays black
    EXPECT_TRUE(near(at(f, 170, 67), {0, 0, 255, 255}));       // a candidate row's bar
    // The gun went into the first slot and the selection moved on to the second.
    EXPECT_TRUE(near(at(f, 457 + 8, 75 + 23), {200, 0, 200, 255}));
    EXPECT_TRUE(near(at(f, 457 + 8, 75), {200, 255, 0, 255}));
    EXPECT_TRUE(near(at(f, 8, 75), {200, 255, 0, 255}));  // the one candidate, not selected
    // Accept is available (yellow icon source, bright tint); New takes the magenta half.
    EXPECT_TRUE(near(at(f, 213, 462), {155, 155, 0, 255}));
    EXPECT_TRUE(near(at(f, 243, 462), {155, 0, 255, 255}));
    EXPECT_TRUE(near(at(f, 430, 425), {0, 0, 120, 255}));  // the statistics backdrop
}

TEST_F(DesignerCapture, LoadListOverTheDesign) {
    // Kept in memory only: the files of saved designs are the world tests' business.
    area.state->name_entry = "Tank";
    ASSERT_TRUE(world::store_saved_design(area, world::take_pending_save(*area.state)));
    world::show_load_list(*area.state, world::list_saved_designs(area));
    ASSERT_TRUE(area.state->load_list);
    const auto f = draw("designer_load_list");
    EXPECT_TRUE(near(at(f, 430, 330), {255, 0, 255, 255}));  // the entry's bar, right of u = 195
    EXPECT_TRUE(near(at(f, 430, 352), {12, 35, 12, 255}));   // no second entry: the panel's green
    // With the load list open every button looks available, Accept too.
    EXPECT_TRUE(near(at(f, 213, 462), {155, 155, 0, 255}));
    EXPECT_TRUE(near(at(f, 290, 462), {155, 155, 0, 255}));
}

}  // namespace
}  // namespace halvore
