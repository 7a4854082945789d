/*
 * Turns UTF-8 text into positioned glyph quads for a bitmap font. Each character becomes a byte
 * code, the code picks a glyph, and the glyph's advance plus the font's spacing moves the pen.
 * Layout first breaks the run into lines, then places each line. Measuring, wrapping and drawing
 * share one glyph lookup, so they agree on which characters take up width. No state outlives a
 * call.
 */
#include "platform/font.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/text.hpp"

namespace halvore::platform {
namespace {

std::uint8_t cp866_code(char32_t c) {
    if (c < 0x80) return static_cast<std::uint8_t>(c);
    // The lower-case Cyrillic letters are split in CP866: U+0410 to U+043F land on 0x80 to 0xAF,
    // while U+0440 to U+044F resume at 0xE0, hence the two offsets.
    if (c >= 0x410 && c <= 0x43F) return static_cast<std::uint8_t>(c - 0x390);
    if (c >= 0x440 && c <= 0x44F) return static_cast<std::uint8_t>(c - 0x360);
    if (c == 0x401) return 0xF0;
    if (c == 0x451) return 0xF1;
    return 0;
}

std::uint8_t cp1251_code(char32_t c) {
    if (c < 0x80) return static_cast<std::uint8_t>(c);
    for (unsigned b = 0x80; b <= 0xFF; ++b)
        if (cp1251_high_char(static_cast<std::uint8_t>(b)) == c) return static_cast<std::uint8_t>(b);
    return 0;
}

// The glyph of a character, or none when its code lies beyond the font's table.
const Glyph* glyph_of(const BitmapFont& font, char32_t c) {
    const std::uint8_t code = font_code(font, c);
    // A short or empty glyph table yields null, which callers treat as no width and no quad.
    return code < font.glyphs.size() ? &font.glyphs[code] : nullptr;
}

// Pieces of `text` between the separators, empty ones included.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            // The rest after the last separator is always a piece, so empty text gives one empty
            // piece and a blank line survives wrapping.
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

void wrap_piece(const BitmapFont& font, std::string_view piece, float limit, std::vector<std::string>& lines) {
    std::string current;
    for (const std::string_view word : split(piece, ' ')) {
        // An empty line takes the word without measuring it, so a word wider than the limit stands
        // uncut on its own line, and leading spaces vanish.
        if (current.empty()) {
            current = word;
            continue;
        }
        std::string candidate = current;
        candidate += ' ';
        candidate += word;
        if (measure_text_width(font, candidate) > limit) {
            lines.push_back(std::move(current));
            current = word;
        } else {
            current = std::move(candidate);
        }
    }
    lines.push_back(std::move(current));
}

}  // namespace

std::uint8_t font_code(const BitmapFont& font, char32_t c) { return font.cp866 ? cp866_code(c) : cp1251_code(c); }

float measure_text_width(const BitmapFont& font, std::string_view text) {
    float width = 0.0f;
    for (std::size_t i = 0; i < text.size();) {
        if (const Glyph* g = glyph_of(font, next_code_point(text, i))) width += static_cast<float>(g->advance) + font.spacing;
    }
    return width;
}

std::vector<std::string> wrap_text_lines(const BitmapFont& font, const TextRun& run) {
    std::vector<std::string> lines;
    const auto pieces = split(run.text, '\n');
    if (!run.wrap) {
        for (const auto piece : pieces) lines.emplace_back(piece);
        return lines;
    }
    // Measuring is unscaled, so the limit is brought to the same units: a wrap of 300 at scale 2
    // allows 150. The epsilon keeps a zero scale from dividing by zero.
    const float limit = *run.wrap / std::max(run.scale, std::numeric_limits<float>::epsilon());
    for (const auto piece : pieces) wrap_piece(font, piece, limit, lines);
    return lines;
}

std::vector<GlyphQuad> layout_text_glyphs(const BitmapFont& font, const TextRun& run) {
    std::vector<GlyphQuad> quads;
    const auto lines = wrap_text_lines(font, run);
    const float height = font.line_height * run.scale;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const float y = std::round(static_cast<float>(n) * font.line_height * run.scale);
        float pen = 0.0f;
        switch (run.align) {
            case TextAlign::Left: break;
            // Half the scaled width to the left of the anchor, on a whole pixel: a width of 101
            // starts at -51.
            case TextAlign::Centre: pen = std::round(-0.5f * measure_text_width(font, line) * run.scale); break;
            case TextAlign::Right: pen = -(measure_text_width(font, line) * run.scale); break;
        }
        for (std::size_t i = 0; i < line.size();) {
            const Glyph* g = glyph_of(font, next_code_point(line, i));
            // Skipped without moving the pen, just as measuring adds nothing for it; otherwise
            // centred and right-aligned lines would shift.
            if (!g) continue;
            if (g->right - g->left > kGlyphPictureMinWidth) {
                quads.push_back({.uv_left = g->left,
                                 .uv_top = g->top,
                                 .uv_right = g->right,
                                 .uv_bottom = g->top + font.glyph_height,
                                 .x = pen,
                                 .y = y,
                                 .width = (g->right - g->left) * static_cast<float>(font.atlas_width) * run.scale,
                                 .height = height});
            }
            pen += (static_cast<float>(g->advance) + font.spacing) * run.scale;
        }
    }
    return quads;
}

std::vector<std::string> wrap_page_text(const BitmapFont& font, std::string_view text) {
    return wrap_text_lines(font, TextRun{.text = std::string(text), .wrap = 612.0f});
}

}  // namespace halvore::platform
