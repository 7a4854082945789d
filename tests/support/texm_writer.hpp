#pragma once
// Writes Texm textures: the 32-byte header, the palette of format 0, the raw pixel bytes of each
// level as given, and an optional page chunk.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace halvore::test {

struct TexmFixture {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t mip_count = 1;
    std::uint32_t header_word = 0;
    std::uint32_t flags = 0;
    std::uint32_t format = 8888;
    std::vector<std::uint8_t> palette;               // format 0: written padded to 1024 bytes
    std::vector<std::vector<std::uint8_t>> levels;   // raw pixel bytes, level 0 first
    std::optional<std::vector<std::array<std::uint16_t, 4>>> pages;  // words in file order
    std::optional<std::uint32_t> page_count;         // overrides the written count
};

std::vector<std::uint8_t> write_texm(const TexmFixture& spec);

// A width x height level of one repeated pixel of `bytes_per_pixel` bytes.
std::vector<std::uint8_t> texm_level(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixel);

}  // namespace halvore::test
