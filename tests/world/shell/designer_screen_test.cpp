// The designer screen's frame: tooltips of tabs and buttons, the scroll bar past six rows, the red
// texts for a column without lines and a design short of payload, the preview requests, the spin
// and the scan bands.
#include "world/shell/designer_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/bitmap_font_fixture.hpp"
#include "tests/world/units/designer_fixture.hpp"
#include "world/cockpit/cockpit.hpp"

namespace halvore::world {
namespace {

struct Screen : testing::Test {
    test_fixture::DesignerInstall install;
    Play play = install.play();
    DesignerArea area;
    UiPageTable pages{{"page1", 0}, {"page3", 1}, {"page4", 2}, {"page5", 3}, {"page7", 4}, {"icons", 5}};
    formats::StringTable strings{{5081, "none"}};
    platform::BitmapFont font = test::synthetic_bitmap_font();

    void SetUp() override { ASSERT_TRUE(open_designer(area, play, 0, strings, 0)); }

    std::pair<UiPainter, DesignerScreen> frame(UiPoint pointer = {0, 0}, double now = 3500) {
        UiPainter painter = new_ui_painter({1280, 720, false}, &font, &font);
        DesignerScreen s = designer_frame({pages, strings, pointer}, painter, *area.state, now);
        return {std::move(painter), std::move(s)};
    }
    static std::size_t vertices(const UiPainter& p) {
        std::size_t n = 0;
        for (const auto& b : p.batches) n += b.vertices.size();
        return n;
    }
    static std::size_t red_texts(const UiPainter& p, std::string_view text = {}) {
        return static_cast<std::size_t>(std::count_if(p.game_text.begin(), p.game_text.end(), [&](const auto& r) {
            return r.colour == std::array<float, 4>{1, 0, 0, 1} && (text.empty() || r.text == text);
        }));
    }
};

TEST_F(Screen, TooltipsOfTabsAndButtons) {
    EXPECT_EQ(frame({41, 30}).second.hot_spot, 6218u);
    EXPECT_EQ(frame({457 + 160, 30}).second.hot_spot, 6220u);
    EXPECT_EQ(frame({420, 460}).second.hot_spot, 1557u);
    EXPECT_FALSE(frame({300, 200}).second.hot_spot);
}

TEST_F(Screen, ScrollBarOnlyPastSixRows) {
    auto& items = area.state->candidates.items;
    items.assign(6, DesignerItem{"row", std::string("r_mk1"), std::nullopt});
    const std::size_t six = vertices(frame().first);
    items.push_back(items.back());
    EXPECT_EQ(vertices(frame().first), six + 6 * 6);  // marker, bar, two frames, two arrows
}

TEST_F(Screen, RedTextsForMissingLinesAndShortPayload) {
    EXPECT_EQ(red_texts(frame().first, "none"), 2u);
    DesignerState& s = *area.state;
    ASSERT_TRUE(designer_select_part(s, "r_mk1", play.assembly, strings));
    ASSERT_TRUE(s.stats);
    s.candidate_lines = s.slot_lines = {InfoLine{"a", "1", "b"}};
    s.stats->spare_payload = 0;
    EXPECT_EQ(red_texts(frame().first), 1u);
    s.stats->spare_payload = 10;
    EXPECT_EQ(red_texts(frame().first), 0u);
}

TEST_F(Screen, PreviewsSpinAndLastFrame) {
    DesignerState& s = *area.state;
    ASSERT_TRUE(designer_select_part(s, "r_mk1", play.assembly, strings));
    s.design_sphere = sim::Sphere{{0, 0, 0}, 2};
    s.candidate_sphere.reset();
    s.slot_part_sphere = sim::Sphere{{0, 0, 0}, 1};
    s.slots.items = {DesignerItem{"x", std::string("tur1"), std::nullopt}};
    s.slots.selected = 0;
    const auto [painter, screen] = frame({0, 0}, 1000);
    ASSERT_EQ(screen.previews.size(), 2u);
    EXPECT_EQ(screen.previews[0].model, s.file_name);
    EXPECT_EQ(screen.previews[0].kind, 1u);
    EXPECT_EQ(screen.previews[0].revision, s.revision);
    // 1280 x 720: scale 1.5 about the window's centre.
    EXPECT_EQ(screen.previews[0].pixels, (std::array<float, 4>{452.5f, 15, 375, 435}));
    EXPECT_EQ(screen.previews[1].model, "tur1");
    EXPECT_EQ(screen.previews[1].kind, 3u);
    EXPECT_FLOAT_EQ(s.spin, 0.75f);
    EXPECT_EQ(s.last_frame_ms, 1000);
    EXPECT_FLOAT_EQ(advance_spin(6.2f, 1000), 6.95f - 6.2831855f);
    EXPECT_FLOAT_EQ(advance_spin(1, -50), 1);
}

// While the designer is open over its factory the cockpit frame is the designer's page, its
// tooltips included.
TEST_F(Screen, TheCockpitFrameShowsAnOpenDesigner) {
    play.modes = {Mode{}, Mode{ModeTag::Factory, 0}};
    Cockpit cockpit;
    cockpit.page_index = pages;
    cockpit.designer = std::move(area);
    // The Close icon at (420, 460) about the centre; the pointer is kept from the window's corner.
    cockpit.pointer = std::array<float, 2>{420.0f + 1280.0f / 3.0f - 320.0f, 460.0f};
    const CockpitFrame frame = build_cockpit_frame(cockpit, play, {1280, 720, false}, {});
    ASSERT_FALSE(frame.batches.empty());
    EXPECT_EQ(frame.batches[0].vertices[0].colour, (std::array<float, 4>{0, 0, 0, 1}));  // the black page
    EXPECT_EQ(cockpit.hot_spot, 1557u);
    cockpit.designer.state.reset();
    cockpit.hot_spot.reset();
    build_cockpit_frame(cockpit, play, {1280, 720, false}, {});
    EXPECT_FALSE(cockpit.hot_spot);
}

TEST(DesignerScanBands, BandsAndBrightness) {
    EXPECT_FLOAT_EQ(scan_brightness(0.5f), 254);
    EXPECT_FLOAT_EQ(scan_brightness(0), 0);
    EXPECT_FALSE(scan_band(10, 304, 0));  // the band starts above the region
    const auto mid = scan_band(0, 57, 0.5f);
    ASSERT_TRUE(mid);
    EXPECT_FLOAT_EQ((*mid)[0], 26);
    EXPECT_FLOAT_EQ((*mid)[1], 31);
}

}  // namespace
}  // namespace halvore::world
