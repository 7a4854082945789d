#include "formats/texm.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "platform/arith.hpp"

namespace halvore::formats {
namespace {

constexpr std::uint32_t transparent_index_flag = 1u << 24;
constexpr std::uint64_t header_size = 32;
constexpr std::uint64_t palette_end = 1056;

struct Rgba {
    std::uint8_t r, g, b, a;
};

using Palette = std::array<Rgba, 256>;

// Entries are B, G, R and an unused byte; index 0 is see-through only under the flag.
Palette make_palette(Bytes entries, bool index0_transparent) {
    Palette out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t at = 4 * i;
        if (at + 3 <= entries.size())
            out[i] = {entries[at + 2], entries[at + 1], entries[at], 255};
        else
            out[i] = {0, 0, 0, 255};
    }
    if (index0_transparent) out[0].a = 0;
    return out;
}

Palette grey_ramp(bool index0_transparent) {
    Palette out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        out[i] = {v, v, v, 255};
    }
    if (index0_transparent) out[0].a = 0;
    return out;
}

std::uint32_t bytes_per_pixel(std::uint32_t format) {
    switch (format) {
        case 0:
        case 2: return 1;
        case 565:
        case 4444: return 2;
        case 888:
        case 8888: return 4;
        default: return 0;
    }
}

std::uint32_t level_extent(std::uint32_t size, std::uint32_t level) {
    const std::uint32_t shifted = level < 32 ? size >> level : 0;
    return std::max<std::uint32_t>(1, shifted);
}

// Each pixel is assembled into one little-endian word and stored whole, which lets the compiler
// vectorise the loops (byte stores through uint8_t pointers may alias the input).
static_assert(std::endian::native == std::endian::little);

inline void store_rgba(std::uint8_t* o, unsigned r, unsigned g, unsigned b, unsigned a) {
    const std::uint32_t word = r | (g << 8) | (b << 16) | (a << 24);
    std::memcpy(o, &word, 4);
}

void convert_level(Bytes in, std::uint32_t format, const Palette& palette, std::vector<std::uint8_t>& out) {
    std::uint8_t* o = out.data();
    const std::uint8_t* p = in.data();
    const std::size_t n = out.size() / 4;
    switch (format) {
        case 0:
        case 2:
        {
            std::array<std::uint32_t, 256> words;
            for (std::size_t k = 0; k < words.size(); ++k) {
                const Rgba c = palette[k];
                words[k] = c.r | (c.g << 8) | (c.b << 16) | (std::uint32_t{c.a} << 24);
            }
            for (std::size_t i = 0; i < n; ++i) std::memcpy(o + 4 * i, &words[p[i]], 4);
            break;
        }
        case 565:
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned v = load_u16(p + 2 * i);
                const unsigned r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
                store_rgba(o + 4 * i, r5 * 8 + r5 / 4, g6 * 4 + g6 / 16, b5 * 8 + b5 / 4, 255);
            }
            break;
        case 4444:
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned v = load_u16(p + 2 * i);
                store_rgba(o + 4 * i, ((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17, (v >> 12) * 17);
            }
            break;
        case 888:
            for (std::size_t i = 0; i < n; ++i) store_rgba(o + 4 * i, p[4 * i + 2], p[4 * i + 1], p[4 * i], 255);
            break;
        case 8888:
            for (std::size_t i = 0; i < n; ++i) store_rgba(o + 4 * i, p[4 * i + 2], p[4 * i + 1], p[4 * i], p[4 * i + 3]);
            break;
        default: break;
    }
}

// The page chunk is optional and never an error: anything short of a whole chunk leaves no pages.
std::vector<PageRect> read_pages(Bytes bytes, std::uint64_t pos) {
    std::vector<PageRect> pages;
    if (pos > bytes.size() || bytes.size() - pos < 8) return pages;
    if (!std::equal(bytes.begin() + pos, bytes.begin() + pos + 4, "Page")) return pages;
    const std::uint64_t n = load_u32(bytes.data() + pos + 4);
    if (n == 0 || (bytes.size() - pos - 8) / 8 < n) return pages;
    pages.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint8_t* r = bytes.data() + pos + 8 + 8 * i;
        pages.push_back({load_u16(r), load_u16(r + 4), load_u16(r + 2), load_u16(r + 6)});
    }
    return pages;
}

}  // namespace

FormatResult<TexmImage> read_texm(Bytes bytes, std::string_view file, std::optional<Bytes> palette) {
    if (bytes.size() < 4 || !std::equal(bytes.begin(), bytes.begin() + 4, "Texm"))
        return format_fail(file, "not a Texm blob");
    if (bytes.size() < header_size) return format_fail(file, "short header");
    TexmImage image;
    const std::uint8_t* h = bytes.data();
    image.width = load_u32(h + 4);
    image.height = load_u32(h + 8);
    image.mip_count = load_u32(h + 12);
    image.header_word = load_u32(h + 16);
    image.flags = load_u32(h + 20);
    image.format = load_u32(h + 28);
    const std::uint32_t bpp = bytes_per_pixel(image.format);
    if (bpp == 0) return format_fail(file, fmt::format("unknown pixel format {}", image.format));

    const bool index0_transparent = (image.flags & transparent_index_flag) != 0;
    Palette colours{};
    std::uint64_t pos = header_size;
    if (image.format == 0) {
        if (bytes.size() < palette_end) return format_fail(file, "short palette");
        colours = make_palette(bytes.subspan(header_size, palette_end - header_size), index0_transparent);
        pos = palette_end;
    } else if (image.format == 2) {
        colours = palette ? make_palette(*palette, index0_transparent) : grey_ramp(index0_transparent);
    }

    const std::uint32_t levels = std::min(std::max<std::uint32_t>(1, image.mip_count), max_texm_levels);
    for (std::uint32_t m = 0; m < levels; ++m) {
        const std::uint64_t pixels = std::uint64_t{level_extent(image.width, m)} * level_extent(image.height, m);
        const auto length = platform::checked_mul(pixels, bpp);
        if (!length || *length > bytes.size() - pos) {
            if (m == 0) return format_fail(file, "truncated pixel data");
            break;
        }
        // pixels <= bytes.size() here, so 4 x pixels cannot overflow.
        std::vector<std::uint8_t> out(pixels * 4);
        convert_level(bytes.subspan(pos, *length), image.format, colours, out);
        image.levels.push_back(std::move(out));
        pos += *length;
    }
    image.pages = read_pages(bytes, pos);
    return image;
}

}  // namespace halvore::formats
