#pragma once
// Texm textures. Layout (little-endian u32 words):
//   0 "Texm", 4 width, 8 height, 12 mip count (0 means 1), 16 header word, 20 flags
//   (bit 24: colour index 0 is transparent), 24 unused, 28 pixel format (0, 2, 565, 4444, 888,
//   8888 as decimal numbers).
//   Format 0 carries a 256-entry B,G,R,x palette at 32..1055 and its pixels from 1056; the other
//   formats start their pixels at 32. Mip levels follow each other without gaps, level m being
//   max(1, width >> m) x max(1, height >> m) pixels. An optional "Page" chunk (count, then
//   rectangles of four u16) follows the last level.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/reader.hpp"

namespace halvore::formats {

// A page rectangle: the words at record offsets 0, 4, 2 and 6, in that order.
struct PageRect {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t w = 0;
    std::uint16_t h = 0;
    bool operator==(const PageRect&) const = default;
};

struct TexmImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;
    std::uint32_t mip_count = 0;  // as stored; 0 reads as one level
    std::uint32_t header_word = 0;
    std::uint32_t flags = 0;
    std::vector<std::vector<std::uint8_t>> levels;  // level 0 first, R, G, B, A per pixel
    std::vector<PageRect> pages;
};

// Levels beyond this many are never read: a 2^31-pixel-wide texture has 32, so only a damaged
// file asks for more, and reading on would only turn single bytes into separate levels.
inline constexpr std::uint32_t max_texm_levels = 32;

// `palette` (4-byte B, G, R, x entries) is used by format 2 only; without one, format 2 uses a
// grey ramp. Entries beyond a short palette decode as black.
FormatResult<TexmImage> read_texm(Bytes bytes, std::string_view file, std::optional<Bytes> palette = std::nullopt);

}  // namespace halvore::formats
