/*
 * Lays out a texture file from a fixture: header, palette for format 0, mip levels, then an
 * optional page table.
 */
#include "tests/support/texm_writer.hpp"

#include "tests/support/byte_writer.hpp"

namespace halvore::test {

std::vector<std::uint8_t> write_texm(const TexmFixture& spec) {
    ByteWriter w;
    w.raw("Texm").u32(spec.width).u32(spec.height).u32(spec.mip_count).u32(spec.header_word).u32(spec.flags);
    w.u32(0).u32(spec.format);
    if (spec.format == 0) {
        w.raw(spec.palette);
        // A short palette is padded to 1024 bytes so that the levels start at the same place.
        if (spec.palette.size() < 1024) w.zeros(1024 - spec.palette.size());
    }
    for (const auto& level : spec.levels) w.raw(level);
    if (spec.pages) {
        // A set page_count replaces the real number, so the two can differ.
        w.raw("Page").u32(spec.page_count.value_or(static_cast<std::uint32_t>(spec.pages->size())));
        for (const auto& r : *spec.pages)
            for (auto v : r) w.u16(v);
    }
    return w.take();
}

std::vector<std::uint8_t> texm_level(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixel) {
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t{width} * height * pixel.size());
    // Counted in 64 bits: 65536 by 65536 would wrap to 0 in 32.
    for (std::uint64_t i = 0; i < std::uint64_t{width} * height; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

}  // namespace halvore::test
