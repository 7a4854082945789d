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
Palette make_palette(Bytes entries, std::string_view file, bool index0_transparent) {
    Palette out{};
    ByteCursor c(entries, file, 0, "palette");
    for (auto& colour : out) {
        const auto b = c.read_u8(), g = c.read_u8(), r = c.read_u8();
        colour = r ? Rgba{*r, *g, *b, 255} : Rgba{0, 0, 0, 255};
        (void)c.skip(1);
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

// `in` is the level as the cursor handed it out; every loop runs over its pixels and no further.
void convert_level(Bytes in, std::uint32_t format, const Palette& palette, std::vector<std::uint8_t>& out) {
    std::uint8_t* o = out.data();
    const std::uint8_t* p = in.data();
    const std::size_t n = std::min<std::size_t>(out.size() / 4, in.size() / bytes_per_pixel(format));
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
std::vector<PageRect> read_pages(ByteCursor& c) {
    std::vector<PageRect> pages;
    if (!c.tag_at(c.pos(), "Page") || !c.skip(4)) return pages;
    const auto n = c.read_u32();
    if (!n || *n == 0 || !c.fits(*n, 8)) return pages;
    pages.reserve(*n);
    for (std::uint64_t i = 0; i < *n; ++i) {
        ByteCursor r = c.record(8, "page rectangle");
        // The count was checked against the bytes, so every word is there.
        const std::uint16_t w0 = r.read_u16().value(), w2 = r.read_u16().value(), w4 = r.read_u16().value(),
                            w6 = r.read_u16().value();
        pages.push_back({w0, w4, w2, w6});
    }
    return pages;
}

}  // namespace

FormatResult<TexmImage> read_texm(Bytes bytes, std::string_view file, std::optional<Bytes> palette) {
    ByteCursor c(bytes, file, 0, "Texm header");
    if (!c.tag_at(0, "Texm")) return c.fail("not a Texm blob");
    if (!c.fits_at(0, header_size)) return c.fail("short header");
    TexmImage image;
    // The header's 32 bytes are there, so these reads cannot fail.
    image.width = c.u32_at(4).value();
    image.height = c.u32_at(8).value();
    image.mip_count = c.u32_at(12).value();
    image.header_word = c.u32_at(16).value();
    image.flags = c.u32_at(20).value();
    image.format = c.u32_at(28).value();
    const std::uint32_t bpp = bytes_per_pixel(image.format);
    if (bpp == 0) return c.fail(fmt::format("unknown pixel format {}", image.format));

    const bool index0_transparent = (image.flags & transparent_index_flag) != 0;
    Palette colours{};
    c.seek(header_size);
    if (image.format == 0) {
        if (!c.fits_at(0, palette_end)) return c.fail("short palette");
        colours = make_palette(c.read_bytes(palette_end - header_size).value(), file, index0_transparent);
    } else if (image.format == 2) {
        colours = palette ? make_palette(*palette, file, index0_transparent) : grey_ramp(index0_transparent);
    }

    const std::uint64_t declared = std::max<std::uint32_t>(1, image.mip_count);
    const std::uint32_t levels = static_cast<std::uint32_t>(std::min<std::uint64_t>(declared, max_texm_levels));
    bool whole = true;
    for (std::uint32_t m = 0; m < levels; ++m) {
        const std::uint64_t pixels = std::uint64_t{level_extent(image.width, m)} * level_extent(image.height, m);
        const auto length = platform::checked_mul(pixels, bpp);
        if (!length || !c.fits(*length)) {
            if (m == 0) return c.fail("truncated pixel data");
            whole = false;
            break;
        }
        // pixels <= bytes.size() here, so 4 x pixels cannot overflow.
        std::vector<std::uint8_t> out(pixels * 4);
        convert_level(c.read_bytes(*length).value(), image.format, colours, out);
        image.levels.push_back(std::move(out));
    }
    // Levels past the cap are single pixels that are not kept, but the page chunk still follows
    // the last of them that the bytes hold.
    if (whole && declared > levels) (void)c.skip(std::min(declared - levels, c.remaining() / bpp) * bpp);
    image.pages = read_pages(c);
    return image;
}

}  // namespace halvore::formats
