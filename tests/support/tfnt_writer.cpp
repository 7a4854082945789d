/*
 * Turns a font description into file bytes, pads palettes for the Ipol form, and draws a complete
 * 256-code test font whose glyph records and atlas follow one cell grid. The drawn font is
 * returned as a fixture, so a test can alter its words or records before writing it.
 */
#include "tests/support/tfnt_writer.hpp"

#include <bit>

#include "tests/support/byte_writer.hpp"
#include "tests/support/glyph_table.hpp"
#include "tests/support/texm_writer.hpp"

namespace halvore::test {

std::vector<std::uint8_t> write_tfnt(const TfntFixture& spec) {
    ByteWriter w;
    w.raw("Tfnt");
    for (auto v : spec.words) w.u32(v);
    for (const auto& g : spec.glyphs)
        for (auto v : g) w.u32(v);
    // The texture starts at 4 + 4 x 4 + 256 x 16 = 4116.
    w.raw(spec.texm);
    return w.take();
}

std::vector<std::uint8_t> write_ipol_palette(const std::vector<std::uint8_t>& palette, std::size_t table_size) {
    ByteWriter w;
    w.raw(palette);
    // A palette over 1024 bytes is not cut, so the tag then moves back.
    if (palette.size() < 1024) w.zeros(1024 - palette.size());
    w.raw("Ipol").fill(table_size, 7);
    return w.take();
}

TfntFixture glyph_table_tfnt() {
    constexpr std::uint32_t columns = 16, rows = 16;
    constexpr std::uint32_t width = columns * kTableFontCellWidth, height = rows * kTableFontCellHeight;
    constexpr std::uint32_t see_through_index_0 = 1u << 24;
    TfntFixture font{.words = {0, kTableFontCellHeight - 1, std::bit_cast<std::uint32_t>(1.0f / rows), 1}};
    std::vector<std::uint8_t> atlas(std::size_t{width} * height, 0);
    for (std::uint32_t code = 0; code < 256; ++code) {
        const std::uint32_t left = code % columns * kTableFontCellWidth, top = code / columns * kTableFontCellHeight;
        // Codes up to 0x20 get u1 equal to u0, a picture of no width, but keep their advance.
        const bool picture = code > 0x20;
        // Powers of two: the fractions are exact.
        const float u0 = static_cast<float>(left) / width;
        // Code 65 has its cell at (8, 64): u runs from 0.0625 to 0.125 and v0 is 0.25.
        const float u1 = static_cast<float>(left + (picture ? kTableFontCellWidth : 0)) / width;
        const float v0 = static_cast<float>(top) / height;
        font.glyphs[code] = {std::bit_cast<std::uint32_t>(u0), std::bit_cast<std::uint32_t>(u1),
                             std::bit_cast<std::uint32_t>(v0), kTableFontCellWidth};
        if (!picture) continue;
        for (std::uint32_t y = 0; y < kGlyphPictureHeight; ++y)
            for (std::uint32_t x = 0; x < kGlyphPictureWidth; ++x)
                if (glyph_picture_ink(static_cast<unsigned char>(code), x, y))
                    atlas[std::size_t{top + kTableFontInkTop + y} * width + left + kTableFontInkLeft + x] = kTableFontInk;
    }
    font.texm = write_texm({.width = width, .height = height, .flags = see_through_index_0, .format = 2, .levels = {atlas}});
    return font;
}

}  // namespace halvore::test
