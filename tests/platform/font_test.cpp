/*
 * Checks how text is handled with a bitmap font: turning characters into code page bytes,
 * measuring widths, breaking lines and placing glyph quads. The tests share a recipe for a made-up
 * font whose advances are round numbers, so expected widths can be added up by hand, and the line
 * breaks and quad positions follow from those same widths. A test that uses a font builds its own,
 * with another code page or a shorter glyph table where needed, so no state passes between tests.
 */
#include "platform/font.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace halvore::platform {
namespace {

using Lines = std::vector<std::string>;

// Every glyph a 4-pixel cell (of a 64-texel atlas) advancing 10; the space has no picture and
// advances 5, glyph 0 advances 3, 'W' advances 101.
BitmapFont test_font(bool cp866 = false, std::size_t glyph_count = 256) {
    // The glyph width comes from the texture coordinates: (0.3125 - 0.25) * 64 = 4 texels. The
    // atlas pixels stay empty, since the results checked here need the atlas width but no picture.
    BitmapFont font{.glyphs = std::vector<Glyph>(glyph_count, Glyph{0.25f, 0.3125f, 0.5f, 10}),
                    .atlas = {},
                    .atlas_width = 64,
                    .atlas_height = 32,
                    .line_height = 14.0f,
                    .glyph_height = 0.25f,
                    .spacing = 0.0f,
                    .cp866 = cp866};
    font.glyphs[0].advance = 3;
    // The guards allow a table too short for these codes: ' ' is 32 and 'W' is 87, so a table of
    // 100 has both but lacks 'z' at 122. Glyph 0 is set without a guard, so glyph_count must be at
    // least 1.
    if (glyph_count > ' ') font.glyphs[' '] = {0.5f, 0.5f, 0.0f, 5};
    if (glyph_count > 'W') font.glyphs['W'].advance = 101;
    return font;
}

TEST(Font, CodePages) {
    // Code 0 means that the page lacks the character, as for 'é' in both. CP866 splits the small
    // letters, with 'п' at 0xAF and 'р' at 0xE0, while CP1251 runs straight on from 0xEF to 0xF0,
    // so both sides of that gap are tested.
    struct Case {
        char32_t c;
        std::uint8_t cp866, cp1251;
    };
    const Case cases[] = {
        {U'A', 0x41, 0x41},   {U'\n', 0x0A, 0x0A},  {U'Ё', 0xF0, 0xA8},     {U'л', 0xAB, 0xEB},
        {U'к', 0xAA, 0xEA},   {U'а', 0xA0, 0xE0},   {U'А', 0x80, 0xC0},     {U'п', 0xAF, 0xEF},
        {U'р', 0xE0, 0xF0},   {U'я', 0xEF, 0xFF},   {U'ё', 0xF1, 0xB8},     {U'é', 0, 0},
        {U'€', 0, 0x88},      {U'\uFFFD', 0, 0x98}, {U'\u00A0', 0, 0xA0},   {U'😀', 0, 0},
    };
    const BitmapFont game = test_font(true), menu = test_font(false);
    for (const auto& c : cases) {
        EXPECT_EQ(font_code(game, c.c), c.cp866) << static_cast<std::uint32_t>(c.c);
        EXPECT_EQ(font_code(menu, c.c), c.cp1251) << static_cast<std::uint32_t>(c.c);
    }
}

TEST(Font, Measuring) {
    BitmapFont font = test_font();
    EXPECT_EQ(measure_text_width(font, ""), 0.0f);
    EXPECT_EQ(measure_text_width(font, "ab"), 20.0f);
    EXPECT_EQ(measure_text_width(font, "a b"), 25.0f);
    EXPECT_EQ(measure_text_width(font, "é"), 3.0f);          // the replacement glyph
    // The literal is in two parts because the hex escape would otherwise take the 'a' as another
    // digit.
    EXPECT_EQ(measure_text_width(font, "\xFF" "a"), 20.0f);  // broken UTF-8 is U+FFFD, code 0x98
    font.spacing = 1.0f;
    // Spacing follows the last glyph too: 10 + 5 + 10 plus three times 1 makes 28, not 27.
    EXPECT_EQ(measure_text_width(font, "a b"), 28.0f);
    // Codes beyond a short table add nothing.
    EXPECT_EQ(measure_text_width(test_font(false, 100), "aza"), 20.0f);
}

TEST(Font, Wrapping) {
    struct Case {
        std::string text;
        std::optional<float> wrap;
        float scale;
        Lines lines;
    };
    const std::string six = "aaaaaa";  // 60 pixels
    // A break swallows one space, so of two spaces the first stays on the upper line. Wrapping
    // also drops leading spaces, but never splits a word: 15 letters stay whole at 150 pixels. At
    // scale 2 a wrap of 200 leaves 100 font pixels, less than the 125 that both words need; scale
    // 0 turns wrapping off.
    const Case cases[] = {
        {"", std::nullopt, 1, {""}},
        {"", 100, 1, {""}},
        {"\n", std::nullopt, 1, {"", ""}},
        {"ab\n", 100, 1, {"ab", ""}},
        {"a\r\nb", std::nullopt, 1, {"a\r", "b"}},
        {six + " " + six, 100, 1, {six, six}},
        {six + " " + six, std::nullopt, 1, {six + " " + six}},
        {std::string(15, 'a'), 100, 1, {std::string(15, 'a')}},
        {"  a  b", 100, 1, {"a  b"}},
        {"  a  b", std::nullopt, 1, {"  a  b"}},
        {six + "  " + six, 100, 1, {six + " ", six}},
        {six + " " + six + " ", 100, 1, {six, six + " "}},
        {"aaaa aaaa", 85, 1, {"aaaa aaaa"}},  // exactly the limit still fits
        {"aaaa aaaa", 84.9f, 1, {"aaaa", "aaaa"}},
        {six + " " + six, 200, 2, {six, six}},  // the wrap width is in screen pixels
        {six + " " + six, 100, 0, {six + " " + six}},
        {"aa aa\naa aa", 30, 1, {"aa", "aa", "aa", "aa"}},
    };
    const BitmapFont font = test_font();
    for (const auto& c : cases) {
        const TextRun run{.text = c.text, .wrap = c.wrap, .scale = c.scale};
        EXPECT_EQ(wrap_text_lines(font, run), c.lines) << '"' << c.text << "\" wrap " << c.wrap.value_or(-1);
    }
}

TEST(Font, PageTextWrapsAt612) {
    const BitmapFont font = test_font();
    const std::string word(30, 'a');  // 300 pixels
    // Two words and a space take 300 + 5 + 300 = 605 pixels and fit; a third would make it 910.
    EXPECT_EQ(wrap_page_text(font, word + " " + word + " " + word), (Lines{word + " " + word, word}));
}

TEST(Font, LayoutPlacesGlyphs) {
    const BitmapFont font = test_font();
    const auto quads = layout_text_glyphs(font, {.text = "a b"});
    ASSERT_EQ(quads.size(), 2u);  // the space only advances
    EXPECT_EQ(quads[0], (GlyphQuad{0.25f, 0.5f, 0.3125f, 0.75f, 0, 0, 4, 14}));
    EXPECT_EQ(quads[1].x, 15.0f);

    const auto scaled = layout_text_glyphs(font, {.text = "a\nb\nc", .scale = 1.5f});
    ASSERT_EQ(scaled.size(), 3u);
    // The line height grows with the scale, 14 * 1.5 = 21 for each line down.
    EXPECT_EQ(scaled[1].y, 21.0f);
    EXPECT_EQ(scaled[2].y, 42.0f);
    EXPECT_EQ(scaled[2].width, 6.0f);
    EXPECT_EQ(scaled[2].height, 21.0f);

    // Line 1 at scale 0.75 lies at 10.5, rounded away from zero.
    EXPECT_EQ(layout_text_glyphs(font, {.text = "a\nb", .scale = 0.75f})[1].y, 11.0f);

    EXPECT_TRUE(layout_text_glyphs(font, {.text = ""}).empty());
    EXPECT_TRUE(layout_text_glyphs(font, {.text = "\n"}).empty());
    EXPECT_TRUE(layout_text_glyphs(font, {.text = "   "}).empty());
    // 'z' lies beyond the table of 100 and gives neither quad nor advance, so index 1 is the
    // second 'a', at 10.
    EXPECT_EQ(layout_text_glyphs(test_font(false, 100), {.text = "aza"})[1].x, 10.0f);
}

TEST(Font, LayoutAlignsEachLine) {
    const BitmapFont font = test_font();
    struct Case {
        TextAlign align;
        float scale;
        std::string text;
        std::vector<float> starts;  // x of each line's first quad
    };
    // Each line is shifted by its own width: centred at scale 2, "ab" is 40 wide and starts at
    // -20, "a" is 20 wide and starts at -10.
    const Case cases[] = {
        {TextAlign::Left, 1, "W", {0}},
        {TextAlign::Centre, 1, "W", {-51}},  // round(-50.5)
        {TextAlign::Right, 1, "W", {-101}},
        {TextAlign::Right, 0.5f, "W", {-50.5f}},  // not rounded
        {TextAlign::Centre, 2, "ab\na", {-20, -10}},
        {TextAlign::Right, 1, "ab\na", {-20, -10}},
    };
    for (const auto& c : cases) {
        const auto quads = layout_text_glyphs(font, {.text = c.text, .scale = c.scale, .align = c.align});
        std::vector<float> starts;
        float last_y = -1;
        for (const auto& q : quads) {
            // A new y marks a new line; last_y starts at -1 so that the first line, at y 0, is
            // noticed too.
            if (q.y != last_y) starts.push_back(q.x);
            last_y = q.y;
        }
        EXPECT_EQ(starts, c.starts) << c.text << " align " << static_cast<int>(c.align);
    }
}

TEST(Font, LongTextLaysOutEveryGlyph) {
    const BitmapFont font = test_font();
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "aaaa ";
    // Spaces give no quads, so 2000 words of four letters make 8000. A fourteenth word on a line
    // would need 625 pixels, so the lines number 2000 / 13 rounded up, 154.
    const auto quads = layout_text_glyphs(font, {.text = text, .wrap = 612.0f});
    EXPECT_EQ(quads.size(), 8000u);
    // 13 words of 40 pixels and their spaces fill 580 of 612 pixels.
    EXPECT_EQ(wrap_text_lines(font, {.text = text, .wrap = 612.0f}).size(), 154u);
}

}  // namespace
}  // namespace halvore::platform
