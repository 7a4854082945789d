/*
 * Fills a font from the same texel predicate the tests can call, so drawn pixels can be compared
 * with it one by one.
 */
#include "tests/support/bitmap_font_fixture.hpp"

namespace halvore::test {

bool synthetic_glyph_texel(std::uint32_t x, std::uint32_t y) { return x < 4 && (x + y) % 3 != 0; }

platform::BitmapFont synthetic_bitmap_font() {
    platform::BitmapFont font;
    font.atlas_width = 16;
    font.atlas_height = 8;
    font.atlas.assign(16 * 8 * 4, 0);
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 16; ++x)
            if (synthetic_glyph_texel(x, y))
                for (std::uint32_t c = 0; c < 4; ++c) font.atlas[(y * 16 + x) * 4 + c] = 0xFF;
    // One slot per byte value, so a character code indexes the table directly.
    font.glyphs.resize(256);
    // 0.25 of the 16-texel width is 4, the cell's right edge.
    font.glyphs['A'] = {0.0f, 0.25f, 0.0f, 5};
    font.glyphs[' '] = {0.5f, 0.5f, 0.0f, 5};
    font.line_height = 8;
    font.glyph_height = 1.0f;
    font.spacing = 1;
    return font;
}

}  // namespace halvore::test
