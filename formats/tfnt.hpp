#pragma once
// Tfnt bitmap fonts and their Ipol palette file.
// Tfnt (little-endian): 0 "Tfnt", 4/8/12/16 four header words, 20 a table of 256 glyph records
// of four u32 each (one per character code), 4116 an embedded Texm holding the glyph atlas.
// Palette file: 1024 bytes of 256 B, G, R, x entries, "Ipol" at 1024, then a table of at least
// 65536 bytes.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/reader.hpp"
#include "formats/texm.hpp"

namespace halvore::formats {

struct TfntFont {
    std::array<std::array<std::uint32_t, 4>, 256> glyphs{};  // bit for bit: left, right, top (f32), advance (i32)
    std::vector<std::uint8_t> texm;
    std::uint32_t word4 = 0;
    std::uint32_t word8 = 0;
    std::uint32_t word12 = 0;
    std::uint32_t word16 = 0;
};

struct IpolPalette {
    std::vector<std::uint8_t> palette;  // 1024 bytes
    std::vector<std::uint8_t> table;
};

FormatResult<TfntFont> read_tfnt(Bytes bytes, std::string_view file);
FormatResult<IpolPalette> read_ipol_palette(Bytes bytes, std::string_view file);
FormatResult<TexmImage> decode_tfnt_texture(const TfntFont& font, std::string_view file, const IpolPalette& palette);

}  // namespace halvore::formats
