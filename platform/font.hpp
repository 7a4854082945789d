#pragma once
// Bitmap fonts as the interface and the renderer share them: the glyph table and atlas of one
// font, the text runs handed to the renderer, and the layout that turns a run into glyph quads.
// Pure arithmetic on plain records, so the world's drawers and the renderer lay text out alike.
//
// A character becomes one byte code by the font's code page (CP866 for the game font, CP1251 for
// the menu fonts); a character the page lacks becomes code 0 and is drawn as glyph 0.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvore::platform {

// One glyph cell, as the font file stores it. The edges are fractions of the atlas size.
struct Glyph {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    std::int32_t advance = 0;
    bool operator==(const Glyph&) const = default;
};

// Narrower cells than this hold no picture: they only advance.
inline constexpr float kGlyphPictureMinWidth = 0.00390625f;

struct BitmapFont {
    std::vector<Glyph> glyphs;       // by font code; 256 for every font read from a file
    std::vector<std::uint8_t> atlas; // R, G, B, A per texel, rows from the top
    std::uint32_t atlas_width = 0;
    std::uint32_t atlas_height = 0;
    float line_height = 0.0f;   // pixels from line to line, and the height of every glyph quad
    float glyph_height = 0.0f;  // a cell's height as a fraction of the atlas height
    float spacing = 0.0f;       // pixels added to every advance
    bool cp866 = false;         // true: CP866 codes (the game font); false: CP1251
};

enum class TextAlign : std::uint8_t { Left = 0, Centre = 1, Right = 2 };

// One text to draw.
struct TextRun {
    std::string text;                 // UTF-8; "\n" breaks lines
    std::optional<float> wrap;        // wrap width in screen pixels, already scaled
    std::array<float, 2> anchor{};    // normalised device coordinates, y up
    std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};
    float scale = 1.0f;               // factor on every pixel metric of the font
    TextAlign align = TextAlign::Left;
    bool operator==(const TextRun&) const = default;
};

// One glyph to draw: its atlas rectangle and its place in screen pixels relative to the run's
// anchor (x right, y down).
struct GlyphQuad {
    float uv_left = 0.0f;
    float uv_top = 0.0f;
    float uv_right = 0.0f;
    float uv_bottom = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool operator==(const GlyphQuad&) const = default;
};

std::uint8_t font_code(const BitmapFont& font, char32_t c);
// Unscaled.
float measure_text_width(const BitmapFont& font, std::string_view text);
std::vector<std::string> wrap_text_lines(const BitmapFont& font, const TextRun& run);
std::vector<GlyphQuad> layout_text_glyphs(const BitmapFont& font, const TextRun& run);
// The help and objectives pages' breaking: 612 pixels at scale 1.
std::vector<std::string> wrap_page_text(const BitmapFont& font, std::string_view text);

}  // namespace halvore::platform
