/*
 * Splits a Tfnt font into header words, glyph records and a raw copy of its Texm, and reads the
 * palette file that goes with it. The texture is decoded only in decode_tfnt_texture, where font
 * and palette meet.
 */
#include "formats/tfnt.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace halvore::formats {
namespace {

constexpr std::size_t glyph_table_offset = 20;
// The glyph table's end: 20 + 256 records * 16 bytes = 4116.
constexpr std::size_t texm_offset = 4116;
constexpr std::size_t palette_size = 1024;
constexpr std::size_t ipol_minimum = palette_size + 4 + 65536;

}  // namespace

FormatResult<TfntFont> read_tfnt(Bytes bytes, std::string_view file) {
    ByteCursor c(bytes, file, 4, "Tfnt header");
    // At least 4120 bytes are required, so the header words, the whole glyph table and the Texm
    // tag lie inside the file.
    if (bytes.size() < texm_offset + 4 || !c.tag_at(0, "Tfnt")) return c.fail("not a Tfnt");
    TfntFont font;
    HV_TRY_ASSIGN(font.word4, c.read_u32());
    HV_TRY_ASSIGN(font.word8, c.read_u32());
    HV_TRY_ASSIGN(font.word12, c.read_u32());
    HV_TRY_ASSIGN(font.word16, c.read_u32());
    c.seek(glyph_table_offset);
    for (auto& glyph : font.glyphs) {
        for (auto& word : glyph) {
            HV_TRY_ASSIGN(word, c.read_u32());
        }
    }
    if (!c.tag_at(texm_offset, "Texm")) return c.fail(fmt::format("no Texm at {}", texm_offset));
    // The copy starts at the tag itself, since read_texm counts its offsets from there.
    c.seek(texm_offset);
    const Bytes texm = c.read_rest();
    font.texm.assign(texm.begin(), texm.end());
    return font;
}

FormatResult<IpolPalette> read_ipol_palette(Bytes bytes, std::string_view file) {
    ByteCursor c(bytes, file, 0, "palette");
    // A minimum only: a longer file is accepted and its extra bytes end up in the table.
    if (bytes.size() < ipol_minimum) return c.fail(fmt::format("{} bytes, want {}", bytes.size(), ipol_minimum));
    if (!c.tag_at(palette_size, "Ipol")) return c.fail("no Ipol tag");
    IpolPalette out;
    // The length was checked, so the palette and tag are there.
    const Bytes palette = c.read_bytes(palette_size).value();
    out.palette.assign(palette.begin(), palette.end());
    (void)c.skip(4);
    const Bytes table = c.read_rest();
    out.table.assign(table.begin(), table.end());
    return out;
}

FormatResult<TexmImage> decode_tfnt_texture(const TfntFont& font, std::string_view file, const IpolPalette& palette) {
    return read_texm(font.texm, file, Bytes(palette.palette));
}

}  // namespace halvore::formats
