#pragma once
// A bitmap font made in memory for drawing tests: a 16 × 8 atlas whose glyph "A" is the 4 × 8 cell
// at its left, opaque white where (x + y) % 3 != 0 and background (alpha 0) elsewhere; " " has no
// picture. Advances 5, spacing 1, lines 8 pixels high.
#include <cstdint>

#include "platform/font.hpp"

namespace halvore::test {

platform::BitmapFont synthetic_bitmap_font();
// Whether texel (x, y) of the atlas belongs to the glyph "A".
bool synthetic_glyph_texel(std::uint32_t x, std::uint32_t y);

}  // namespace halvore::test
