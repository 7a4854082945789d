// The shared boxes, the hint box, the help screen and the objectives overlay, drawn into a painter
// over a tiny skin and the in-memory font (advance 6 per "A", lines 8 high).
#include "world/cockpit/help.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/bitmap_font_fixture.hpp"

namespace halvore::world {
namespace {

constexpr UiScreen kScreen{640, 480, false};

Cockpit cockpit_with_skin() {
    Cockpit c;
    c.game_font = test::synthetic_bitmap_font();
    c.menu_font = test::synthetic_bitmap_font();
    for (const char* name : {"ccres_frame_corner_1", "ccres_frame_corner_2", "ccres_frame_corner_3", "ccres_frame_corner_4",
                             "ccres_frame_edge_h", "ccres_frame_edge_v", "ccres_long_button_off", "ccres_long_button_normal",
                             "ccres_long_button_pressed", "scroll_up_icon", "scroll_down_icon"})
        c.skin[name] = SkinSprite{.x = 0, .y = 0, .w = 8, .h = 8, .page = 1};
    return c;
}

UiPainter painter_of(const Cockpit& c) { return new_ui_painter(kScreen, &c.game_font, &c.menu_font); }

std::size_t quads(const UiPainter& p) {
    std::size_t n = 0;
    for (const auto& b : p.batches) n += b.vertices.size() / 6;
    return n;
}

std::string as(std::size_t n) { return std::string(n, 'A'); }

TEST(FramedBox, DrawsEveryPieceTheSkinHolds) {
    Cockpit c = cockpit_with_skin();
    UiPainter p = painter_of(c);
    draw_framed_box(c, p, {10, 20, 110, 70});
    EXPECT_EQ(quads(p), 8u);
    // The top-left corner is 8 x 8 units; the bottom edge is the top edge flipped.
    const auto& v = p.batches[0].vertices;
    EXPECT_EQ(v[0].x, 10.0f);
    EXPECT_EQ(v[1].x, 18.0f);
    EXPECT_EQ(v[5 * 6 + 2].y, 65.0f);  // bottom edge's third corner: (x1 - 7, y1 - 5)
    c.skin.erase("ccres_frame_edge_v");
    UiPainter q = painter_of(c);
    draw_framed_box(c, q, {10, 20, 110, 70});
    EXPECT_EQ(quads(q), 6u);  // corners and horizontal edges only
}

TEST(HintBox, SixLinesAtMostTheLastCutWithAnEllipsis) {
    const auto font = test::synthetic_bitmap_font();
    // Eight words of four letters: one word a line at a width of 30.
    std::string text;
    for (int i = 0; i < 8; ++i) text += (i ? " " : "") + as(4);
    const HintLines seven = hint_box_lines(font, text, 30);
    EXPECT_TRUE(seven.more);
    ASSERT_EQ(seven.lines.size(), 6u);
    EXPECT_EQ(seven.lines[5], as(4) + " ...");  // one word survives whatever its width
    const HintLines fit = hint_box_lines(font, as(4) + " " + as(4), 30);
    EXPECT_FALSE(fit.more);
    EXPECT_EQ(fit.lines.size(), 2u);
}

TEST(HintBox, HeightLifeAndHiding) {
    Cockpit c = cockpit_with_skin();
    const float t = 9;  // round(8 + 1)
    const auto box_height = [&](std::string text, double now) {
        c.message = std::move(text);
        UiPainter p = painter_of(c);
        draw_hint_box(c, p, now, 0, 0, 40);  // lines of 30 units: one word each
        if (p.batches.empty()) return -1.0f;
        return p.batches[0].vertices[2].y + 5.0f;  // the background ends 5 units above the box's bottom
    };
    std::string seven;
    for (int i = 0; i < 7; ++i) seven += (i ? " " : "") + as(4);
    std::string six = seven.substr(0, 6 * 5 - 1);
    EXPECT_EQ(box_height(seven, 0), 9 * t + 16);
    EXPECT_EQ(box_height(six, 0), std::floor(t / 2) + 7 * t + 16);
    c.message_ms = 0;
    EXPECT_GT(box_height(six, 20000), 0.0f);
    EXPECT_EQ(box_height(six, 20001), -1.0f);
    EXPECT_FALSE(c.message);  // dropped
    c.message_hidden = true;
    EXPECT_EQ(box_height(six, 0), -1.0f);
}

TEST(HelpScreen, ScrollRangeFollowEndAndButtons) {
    Cockpit c = cockpit_with_skin();
    // Line step floor(7 * 1.5) = 10: 39 lines fill 390 of the 395 units, 50 lines overflow by 11.
    for (int i = 0; i < 50; ++i) c.help.rows[1].push_back({as(1), std::nullopt, 0xFFFFFFFF, 1.5f});
    c.help.tab = 1;
    UiPainter p = painter_of(c);
    help_screen(c, p);
    EXPECT_EQ(c.help.max, 11u);
    EXPECT_EQ(c.help.pos[1], 0u);
    c.help.follow_end = true;
    UiPainter q = painter_of(c);
    help_screen(c, q);
    EXPECT_EQ(c.help.pos[1], 11u);
    EXPECT_FALSE(c.help.follow_end);

    c.help.rows[1].resize(39);
    c.help.pos[1] = 0;
    UiPainter r = painter_of(c);
    help_screen(c, r);
    EXPECT_EQ(c.help.max, 0u);
    // Both scroll buttons are off: the off background and the icon in its grey tint.
    std::size_t grey_icons = 0;
    for (const auto& b : r.batches)
        for (const auto& v : b.vertices) grey_icons += v.textured && std::abs(v.colour[0] - 128.0f / 255.0f) < 1e-6f;
    EXPECT_EQ(grey_icons, 12u);
}

TEST(HelpScreen, ClicksWheelAndKeys) {
    HelpState h;
    h.max = 5;
    EXPECT_FALSE(help_screen_click(h, {600, 10}, 0));  // exit before anything else
    EXPECT_TRUE(help_screen_click(h, {250, 23}, 0));    // y 23 hits no tab
    EXPECT_EQ(h.tab, 0u);
    EXPECT_TRUE(help_screen_click(h, {250, 10}, 0));
    EXPECT_EQ(h.tab, 1u);
    // A click on the down button moves one line once; the hold repeats only after 50 ms.
    EXPECT_TRUE(help_screen_click(h, {600, 460}, 1000));
    EXPECT_EQ(h.pos[1], 1u);
    EXPECT_EQ(h.held_since, 1000.0);
    h.pos[1] = 1;
    help_screen_scroll(h, -1);
    EXPECT_EQ(h.pos[1], 0u);
    help_screen_scroll(h, 100);
    EXPECT_EQ(h.pos[1], 5u);
    help_screen_scroll(h, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(h.pos[1], 0u);
    EXPECT_TRUE(help_screen_key(h, "Left"));
    EXPECT_EQ(h.tab, 0u);
    EXPECT_TRUE(help_screen_key(h, "Tab"));
    EXPECT_TRUE(help_screen_key(h, "Tab"));
    EXPECT_EQ(h.tab, 2u);
    EXPECT_FALSE(help_screen_key(h, "Space"));
}

TEST(HelpScreen, AHeldButtonMovesOnceEveryFiftyMilliseconds) {
    Cockpit c = cockpit_with_skin();
    for (int i = 0; i < 60; ++i) c.help.rows[0].push_back({as(1), std::nullopt, 0xFFFFFFFF, 1.0f});
    UiPainter p = painter_of(c);
    help_screen(c, p);
    ASSERT_GT(c.help.max, 3u);
    help_screen_click(c.help, {600, 460}, 100);
    for (const double now : {100.0, 120.0, 149.0}) {
        c.clock_ms = now;
        UiPainter q = painter_of(c);
        help_screen(c, q);
    }
    EXPECT_EQ(c.help.pos[0], 1u);
    c.clock_ms = 150;
    UiPainter q = painter_of(c);
    help_screen(c, q);
    EXPECT_EQ(c.help.pos[0], 2u);
}

TEST(HelpScreen, HelpLinesKeepTheirEntryAndMarkItsFirstLine) {
    const auto font = test::synthetic_bitmap_font();
    // 612 units hold about a hundred letters: two words of 60 wrap onto two lines.
    const std::vector<HelpRow> rows{{.text = as(4)}, {.text = as(60) + " " + as(60)}, {.text = as(90)}};
    struct Case {
        const char* name;
        const platform::BitmapFont* font;
        std::vector<HelpRow> rows;
        std::vector<std::tuple<std::string, std::size_t, bool>> lines;  // text, entry, first
    };
    const std::vector<Case> cases{
        {"wrapped", &font, rows, {{as(4), 0, true}, {as(60), 1, true}, {as(60), 1, false}, {as(90), 2, true}}},
        {"no font: a line an entry", nullptr, rows,
         {{as(4), 0, true}, {as(60) + " " + as(60), 1, true}, {as(90), 2, true}}},
        {"no entries", &font, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::tuple<std::string, std::size_t, bool>> got;
        for (const HelpLine& line : collect_help_lines(c.font, c.rows))
            got.emplace_back(line.text, static_cast<std::size_t>(line.row - c.rows.data()), line.first);
        EXPECT_EQ(got, c.lines);
    }
}

TEST(Objectives, LabelsColoursAndSelfClosing) {
    Cockpit c = cockpit_with_skin();
    c.texts = {{1014, "done"}, {1015, "open"}, {1027, "failed"}, {3062, "OBJ"}, {3061, "BONUS"}, {1017, "close %s"}};
    Play play;
    play.progression.emplace();
    play.progression->progress.objectives = {{false, 1}, {false, 0}, {true, 0xFF}, {false, 1}};
    play.progression->objective_texts = {"a", "b", "c"};  // the fourth has no text: cut
    open_start_objectives(c);
    UiPainter p = painter_of(c);
    ASSERT_TRUE(objectives_screen(c, p, play, 1000));
    std::vector<std::string> lines;
    for (const auto& run : p.menu_text) lines.push_back(run.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"OBJ", "a : done", "b : open", "c : failed", "BONUS", "close Esc"}));
    EXPECT_EQ(p.menu_text[3].colour, unpack_argb(0xFFFF6464));
    UiPainter q = painter_of(c);
    EXPECT_TRUE(objectives_screen(c, q, play, 8000));
    UiPainter r = painter_of(c);
    EXPECT_FALSE(objectives_screen(c, r, play, 8001));
    EXPECT_FALSE(c.objectives_open);
}

}  // namespace
}  // namespace halvore::world
