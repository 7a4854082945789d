#pragma once
// Writes Tfnt fonts (header words, 256 glyph records, then the given Texm bytes) and Ipol
// palette files, and makes the readable font of the synthetic install.
#include <array>
#include <cstdint>
#include <vector>

namespace halvore::test {

struct TfntFixture {
    std::array<std::uint32_t, 4> words{};  // the header words at 4, 8, 12 and 16
    std::array<std::array<std::uint32_t, 4>, 256> glyphs{};
    std::vector<std::uint8_t> texm;        // written from 4116 as it is
};

std::vector<std::uint8_t> write_tfnt(const TfntFixture& spec);
// `palette` padded to 1024 bytes, "Ipol", then `table_size` bytes of table.
std::vector<std::uint8_t> write_ipol_palette(const std::vector<std::uint8_t>& palette, std::size_t table_size = 65536);

// The font of the glyph table (tests/support/glyph_table.hpp) that the synthetic install carries:
// 256 cells of 8 x 16 pixels, 16 to a row of a 128 x 256 atlas of format 2 in which index 0 is
// see-through and index 255 is ink, each code's picture 1 pixel in from its cell's left and 4 down
// from its top. Line height 16, spacing 1 and an advance of 8 for every code; the controls and the
// space have no picture. The same bytes read with CP866 codes (the game font) and CP1251 codes (the
// menu fonts): only ASCII has pictures, every other code draws a box.
inline constexpr std::uint32_t kTableFontCellWidth = 8, kTableFontCellHeight = 16;
inline constexpr std::uint32_t kTableFontInkLeft = 1, kTableFontInkTop = 4;
inline constexpr std::uint8_t kTableFontInk = 255;
TfntFixture glyph_table_tfnt();

}  // namespace halvore::test
