#include "formats/tfnt.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace halvore::formats {
namespace {

constexpr std::size_t glyph_table_offset = 20;
constexpr std::size_t texm_offset = 4116;
constexpr std::size_t palette_size = 1024;
constexpr std::size_t ipol_minimum = palette_size + 4 + 65536;

bool tag_at(Bytes bytes, std::size_t at, std::string_view tag) {
    return at <= bytes.size() && bytes.size() - at >= tag.size() &&
           std::equal(tag.begin(), tag.end(), bytes.begin() + at);
}

}  // namespace

FormatResult<TfntFont> read_tfnt(Bytes bytes, std::string_view file) {
    if (bytes.size() < texm_offset + 4 || !tag_at(bytes, 0, "Tfnt")) return format_fail(file, "not a Tfnt");
    TfntFont font;
    font.word4 = load_u32(bytes.data() + 4);
    font.word8 = load_u32(bytes.data() + 8);
    ByteCursor c(bytes, file, 12);
    HV_TRY_ASSIGN(font.word12, c.read_u32());
    HV_TRY_ASSIGN(font.word16, c.read_u32());
    c.seek(glyph_table_offset);
    for (auto& glyph : font.glyphs) {
        for (auto& word : glyph) {
            HV_TRY_ASSIGN(word, c.read_u32());
        }
    }
    if (!tag_at(bytes, texm_offset, "Texm")) return format_fail(file, fmt::format("no Texm at {}", texm_offset));
    font.texm.assign(bytes.begin() + texm_offset, bytes.end());
    return font;
}

FormatResult<IpolPalette> read_ipol_palette(Bytes bytes, std::string_view file) {
    if (bytes.size() < ipol_minimum) return format_fail(file, fmt::format("{} bytes, want {}", bytes.size(), ipol_minimum));
    if (!tag_at(bytes, palette_size, "Ipol")) return format_fail(file, "no Ipol tag");
    IpolPalette out;
    out.palette.assign(bytes.begin(), bytes.begin() + palette_size);
    out.table.assign(bytes.begin() + palette_size + 4, bytes.end());
    return out;
}

FormatResult<TexmImage> decode_tfnt_texture(const TfntFont& font, std::string_view file, const IpolPalette& palette) {
    return read_texm(font.texm, file, Bytes(palette.palette));
}

}  // namespace halvore::formats
