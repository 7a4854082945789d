#pragma once
// Writes Tfnt fonts (header words, 256 glyph records, then the given Texm bytes) and Ipol
// palette files.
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

}  // namespace halvore::test
