#pragma once
// A small pixel picture of every printable ASCII character, drawn for the synthetic install's
// fonts so that what they draw can be read. Each picture is 5 pixels wide and 9 high: rows 0 to 6
// stand on the baseline, rows 7 and 8 hang below it (the tails of g, j, p, q, y, "," and ";").
#include <cstdint>

namespace halvore::test {

inline constexpr std::uint32_t kGlyphPictureWidth = 5;
inline constexpr std::uint32_t kGlyphPictureHeight = 9;

// Whether pixel (x, y) of the picture of `c` is ink; a character without a picture (the space,
// the controls, every code above 0x7E) is a box: the outline of rows 0 to 6.
bool glyph_picture_ink(unsigned char c, std::uint32_t x, std::uint32_t y);
// Whether the table holds a picture of `c` (0x21 to 0x7E).
bool has_glyph_picture(unsigned char c);

}  // namespace halvore::test
