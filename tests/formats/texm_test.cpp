/*
 * Builds Texm blobs in memory with write_texm, feeds them to read_texm and compares the decoded
 * RGBA bytes, level counts, page rectangles or error text. The numbers used rest on a layout of a
 * 32-byte header, a 1024-byte palette for format 0, the pixels of the levels from largest to
 * smallest, then an optional page chunk. Trouble in the header, palette or level 0 gives an error
 * prefixed with the name passed in, while trouble further on costs levels or pages but still gives
 * an image. Several tests change one field of a spec and write it again, so their statements
 * depend on order.
 */
#include "formats/texm.hpp"

#include <gtest/gtest.h>

#include "tests/support/texm_writer.hpp"

namespace halvore::formats {
namespace {

using test::texm_level;
using test::TexmFixture;
using test::write_texm;
using Px = std::vector<std::uint8_t>;

// at(0) throws when there is no level, but the step of four bytes is unchecked, so level 0 must
// hold at least one RGBA pixel.
Px first_pixel(const TexmImage& image) { return Px(image.levels.at(0).begin(), image.levels.at(0).begin() + 4); }

TEST(Texm, EveryPixelFormatDecodesToRgba) {
    std::vector<std::uint8_t> palette(1024, 0);
    // Entry 7 starts at byte 28 and is stored blue, green, red, so it must come out as 30, 20, 10.
    palette[4 * 7 + 0] = 10, palette[4 * 7 + 1] = 20, palette[4 * 7 + 2] = 30, palette[4 * 7 + 3] = 0;
    struct Case {
        std::uint32_t format;
        Px pixel;
        std::uint32_t flags;
        Px rgba;
    };
    // Pixels are little-endian: bytes 21 F3 form 0xF321, whose nibbles are alpha 15, red 3, green
    // 2 and blue 1, and scaling by 17 gives 51, 34, 17, 255. The 565 rows use channels that are
    // full or zero, so they pin channel positions rather than rounding.
    const Case cases[] = {
        {4444, {0x21, 0xF3}, 0, {51, 34, 17, 255}},
        {565, {0xFF, 0xFF}, 0, {255, 255, 255, 255}},
        {565, {0x00, 0xF8}, 0, {255, 0, 0, 255}},
        {565, {0xE0, 0x07}, 0, {0, 255, 0, 255}},
        {888, {1, 2, 3, 4}, 0, {3, 2, 1, 255}},
        {8888, {1, 2, 3, 4}, 0, {3, 2, 1, 4}},
        {0, {7}, 0, {30, 20, 10, 255}},           // the palette's fourth byte is not alpha
        {0, {0}, 0, {0, 0, 0, 255}},
        {0, {0}, 1u << 24, {0, 0, 0, 0}},         // index 0 see-through only under the flag
        {0, {7}, 1u << 24, {30, 20, 10, 255}},
        {2, {200}, 0, {200, 200, 200, 255}},      // grey ramp without a caller palette
        {2, {0}, 1u << 24, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        TexmFixture spec{.flags = c.flags, .format = c.format, .palette = palette, .levels = {c.pixel}};
        const auto image = read_texm(write_texm(spec), "t.txm");
        // A failed ASSERT leaves the whole test, so *image is not touched after an error and the
        // remaining cases do not run.
        ASSERT_TRUE(image) << c.format << ": " << image.error().to_string();
        EXPECT_EQ(first_pixel(*image), c.rgba) << c.format;
    }
}

TEST(Texm, Format2UsesTheCallersPaletteAndBlackPastItsEnd) {
    std::vector<std::uint8_t> palette(1024, 0);
    palette[4 * 3] = 1, palette[4 * 3 + 1] = 2, palette[4 * 3 + 2] = 3;
    const auto bytes = write_texm({.width = 2, .format = 2, .levels = {{3, 200}}});
    const auto image = read_texm(bytes, "f", palette).value();
    EXPECT_EQ(image.levels[0], (Px{3, 2, 1, 255, 0, 0, 0, 255}));
    // Sixteen bytes make four entries, so index 3 is the last one present, while index 200 would
    // start at byte 800 and becomes opaque black.
    const std::vector<std::uint8_t> short_palette(16, 0xFF);
    EXPECT_EQ(read_texm(bytes, "f", short_palette).value().levels[0], (Px{255, 255, 255, 255, 0, 0, 0, 255}));
}

TEST(Texm, MipLevelsAndPages) {
    // 4 x 2 with three levels: 8, 2 and 1 pixels.
    TexmFixture spec{.width = 4, .height = 2, .mip_count = 3, .format = 4444,
                  .levels = {texm_level(4, 2, {0, 0}), texm_level(2, 1, {0, 0}), texm_level(1, 1, {0, 0})},
                  .pages = std::vector<std::array<std::uint16_t, 4>>{{1, 2, 3, 4}, {5, 6, 7, 8}}};
    const auto image = read_texm(write_texm(spec), "m").value();
    ASSERT_EQ(image.levels.size(), 3u);
    EXPECT_EQ(image.levels[0].size(), 32u);
    EXPECT_EQ(image.levels[1].size(), 8u);
    EXPECT_EQ(image.levels[2].size(), 4u);
    // The rectangle stored as 1, 2, 3, 4 is read with its middle two values swapped, as 1, 3, 2,
    // 4.
    EXPECT_EQ(image.pages, (std::vector<PageRect>{{1, 3, 2, 4}, {5, 7, 6, 8}}));

    // A count promising more rectangles than remain leaves no pages; so does a zero count.
    spec.page_count = 3;
    EXPECT_TRUE(read_texm(write_texm(spec), "m").value().pages.empty());
    spec.page_count = 0;
    EXPECT_TRUE(read_texm(write_texm(spec), "m").value().pages.empty());

    // 1 x 1 with mip count 3: three one-pixel levels; mip count 0 reads as one.
    const auto tiny = read_texm(write_texm({.mip_count = 3, .format = 8888, .levels = {Px(12, 0)}}), "m").value();
    // Halving stops at 1, so the twelve bytes supply three levels of four bytes each.
    EXPECT_EQ(tiny.levels.size(), 3u);
    const auto zero = read_texm(write_texm({.mip_count = 0, .format = 8888, .levels = {Px(4, 0)}}), "m").value();
    EXPECT_EQ(zero.levels.size(), 1u);
    // The header value is reported as stored, so mip_count can differ from levels.size().
    EXPECT_EQ(zero.mip_count, 0u);
}

TEST(Texm, ShortLaterLevelsAreDroppedAndLevelZeroIsRequired) {
    TexmFixture spec{.width = 4, .height = 4, .mip_count = 4, .format = 565,
                  .levels = {texm_level(4, 4, {0, 0}), texm_level(2, 2, {0, 0}), Px{1}}};
    // In 565 the 4 x 4 level takes 32 bytes and the 2 x 2 level 8; the next needs 2 bytes but
    // finds 1, which ends the list at two.
    EXPECT_EQ(read_texm(write_texm(spec), "m").value().levels.size(), 2u);
    spec.levels = {Px(31, 0)};
    EXPECT_EQ(read_texm(write_texm(spec), "m").error().to_string(), "m: truncated pixel data");
    // A size whose byte count overflows 64 bits is simply "truncated", never an allocation.
    spec.width = spec.height = 0xFFFFFFFF;
    // The pixel count, 2^64 - 2^33 + 1, still fits in 64 bits; the two bytes per pixel push it
    // over.
    EXPECT_EQ(read_texm(write_texm(spec), "m").error().to_string(), "m: truncated pixel data");
    // A mip count far beyond any real texture stops at the level cap.
    const auto many = read_texm(write_texm({.mip_count = 0xFFFFFFFF, .format = 8888, .levels = {Px(4 * 64, 0)}}), "m");
    // The data holds 64 one-pixel levels, more than the cap, so it is the cap and not the end of
    // the data that stops the reader.
    EXPECT_EQ(many.value().levels.size(), max_texm_levels);
}

TEST(Texm, PagesFollowTheLastDeclaredLevelPastTheCap) {
    // 40 one-pixel levels: 32 are kept, and the page chunk follows level 39, not level 31.
    TexmFixture spec{.mip_count = 40, .format = 8888, .levels = {Px(4 * 40, 0)},
                     .pages = std::vector<std::array<std::uint16_t, 4>>{{1, 2, 3, 4}}};
    const auto image = read_texm(write_texm(spec), "m").value();
    EXPECT_EQ(image.levels.size(), max_texm_levels);
    EXPECT_EQ(image.pages, (std::vector<PageRect>{{1, 3, 2, 4}}));
    // Declaring 36 levels puts the chunk's place inside the pixels: no pages.
    spec.mip_count = 36;
    // Four levels fewer makes the reader look 16 bytes early, among zero pixels where no tag
    // stands.
    EXPECT_TRUE(read_texm(write_texm(spec), "m").value().pages.empty());
    // One level more takes the chunk's tag for its pixel: no pages.
    spec.mip_count = 41;
    EXPECT_TRUE(read_texm(write_texm(spec), "m").value().pages.empty());
}

TEST(Texm, HeaderErrors) {
    // Three bytes are too short for a header as well, yet the message names the tag, so the tag
    // check has to come first.
    EXPECT_EQ(read_texm(Px{'T', 'e', 'x'}, "h").error().to_string(), "h: not a Texm blob");
    EXPECT_EQ(read_texm(Px{'T', 'e', 'x', 'n', 0, 0, 0, 0}, "h").error().to_string(), "h: not a Texm blob");
    auto bytes = write_texm({.format = 8888, .levels = {Px(4, 0)}});
    EXPECT_EQ(read_texm(Bytes(bytes).first(31), "h").error().to_string(), "h: short header");
    EXPECT_EQ(read_texm(write_texm({.format = 1555, .levels = {Px(2, 0)}}), "h").error().to_string(),
              "h: unknown pixel format 1555");
    auto pal = write_texm({.format = 0, .levels = {Px{1}}});
    // Header and palette together take 32 + 1024 = 1056 bytes, so 1055 is one short.
    EXPECT_EQ(read_texm(Bytes(pal).first(1055), "h").error().to_string(), "h: short palette");
}

TEST(Texm, EveryTruncationGivesAnErrorOrAShorterImage) {
    const auto bytes = write_texm({.width = 2, .height = 2, .mip_count = 2, .format = 0, .palette = Px(1024, 9),
                                   .levels = {Px(4, 1), Px(1, 2)},
                                   .pages = std::vector<std::array<std::uint16_t, 4>>{{1, 2, 3, 4}}});
    ASSERT_TRUE(read_texm(bytes, "t"));
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const auto image = read_texm(Bytes(bytes).first(n), "t");
        // 1060 is the 32-byte header, the 1024-byte palette and the four index bytes of the 2 x 2
        // level 0. From there on a cut can only remove level 1 or the pages, so reading must
        // succeed.
        if (n < 1060) {
            EXPECT_FALSE(image) << n;
        } else {
            EXPECT_LE(image.value().pages.size(), 1u);
        }
    }
}

}  // namespace
}  // namespace halvore::formats
