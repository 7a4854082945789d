/*
 * Checks the font reader against files built in memory, then against a font taken from a generated
 * install. The font and its palette are read separately and joined by the decoder, because the
 * font carries its texture still undecoded, with texels that are palette indices. The error cases
 * start from one good file and spoil a single thing at a time.
 */
#include "formats/tfnt.hpp"

#include <bit>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "formats/gamefolder.hpp"
#include "formats/rsli.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/texm_writer.hpp"
#include "tests/support/tfnt_writer.hpp"

namespace halvore::formats {
namespace {

using Buf = std::vector<std::uint8_t>;

TEST(Tfnt, ReadsGlyphsAndDecodesTheAtlasWithThePalette) {
    test::TfntFixture spec{.words = {1, 12, 3, 4}};
    spec.glyphs['A'] = {10, 20, 30, std::bit_cast<std::uint32_t>(6.5f)};
    // The two texels are palette indices 0 and 5. Entry 5 starts at byte 5 * 4 = 20, which is why
    // palette bytes 20 to 22 are set below.
    spec.texm = test::write_texm({.width = 2, .format = 2, .levels = {{0, 5}}});
    const auto font = read_tfnt(test::write_tfnt(spec), "ARIALTEX.TFT").value();
    EXPECT_EQ(font.word4, 1u);
    EXPECT_EQ(font.word8, 12u);
    EXPECT_EQ(font.word16, 4u);
    EXPECT_EQ(std::bit_cast<float>(font.glyphs['A'][3]), 6.5f);
    EXPECT_EQ(font.glyphs['A'][0], 10u);

    Buf palette(1024, 0);
    palette[20] = 1, palette[21] = 2, palette[22] = 3;
    const auto pal = read_ipol_palette(test::write_ipol_palette(palette), "PAL.PAL").value();
    EXPECT_EQ(pal.table.size(), 65536u);
    const auto atlas = decode_tfnt_texture(font, "ARIALTEX.TFT", pal).value();
    // Colour bytes come out in reverse of their stored order, so 1, 2, 3 becomes 3, 2, 1, and
    // alpha is 255 although the fourth palette byte is 0.
    EXPECT_EQ(atlas.levels[0], (Buf{0, 0, 0, 255, 3, 2, 1, 255}));
}

TEST(Tfnt, Errors) {
    auto ok = test::write_tfnt({.texm = {'T', 'e', 'x', 'm'}});
    ASSERT_EQ(ok.size(), 4120u);
    const auto font = read_tfnt(ok, "f").value();
    // The font reader is content with the texture's tag, so a bare four-byte Texm passes it and
    // fails later in read_texm.
    EXPECT_EQ(read_texm(font.texm, "f").error().to_string(), "f: short header");
    EXPECT_EQ(read_tfnt(Bytes(ok).first(4119), "f").error().to_string(), "f: not a Tfnt");
    auto bad = ok;
    bad[0] = 'X';
    EXPECT_EQ(read_tfnt(bad, "f").error().to_string(), "f: not a Tfnt");
    bad = ok;
    // The texture tag starts at 4116, so this spoils its second byte.
    bad[4117] = 'X';
    EXPECT_EQ(read_tfnt(bad, "f").error().to_string(), "f: no Texm at 4116");

    const auto pal = test::write_ipol_palette({});
    // 66564 is 1024 palette bytes, a 4-byte tag and the 65536-byte table.
    EXPECT_EQ(read_ipol_palette(Bytes(pal).first(66563), "p").error().to_string(), "p: 66563 bytes, want 66564");
    auto untagged = pal;
    untagged[1024] = 'X';
    EXPECT_EQ(read_ipol_palette(untagged, "p").error().to_string(), "p: no Ipol tag");
    for (std::size_t n = 0; n < ok.size(); ++n) EXPECT_FALSE(read_tfnt(Bytes(ok).first(n), "f")) << n;
}

}  // namespace
}  // namespace halvore::formats

namespace halvore::formats {
namespace {

TEST(Tfnt, TheMiniInstallsGameFontReads) {
    test::TempDir dir;
    const auto game = test::make_synthetic_install(dir.path() / "game");
    const auto archive = open_rsli_archive(resolve_game_path(game, "GAMEFONT.RLB").value()).value();
    const auto font = read_tfnt(rsli_member_by_name(archive, "ARIALTEX.TFT").value(), "ARIALTEX.TFT").value();
    const auto palette = read_ipol_palette(rsli_member_by_name(archive, "PAL.PAL").value(), "PAL.PAL").value();
    const auto atlas = decode_tfnt_texture(font, "ARIALTEX.TFT", palette).value();
    EXPECT_EQ(atlas.width, 128u);
    // Through the palette, the top row of "A" (".###.") is opaque white ink on see-through ground.
    const auto texel = [&](std::uint32_t x, std::uint32_t y) {
        // Decoded texels take four bytes each and lie row by row, so the byte offset is (row *
        // width + column) * 4.
        const std::size_t at = (std::size_t{64 + test::kTableFontInkTop + y} * atlas.width + 8 + test::kTableFontInkLeft + x) * 4;
        return std::vector<std::uint8_t>(atlas.levels[0].begin() + at, atlas.levels[0].begin() + at + 4);
    };
    EXPECT_EQ(texel(1, 0), (std::vector<std::uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(texel(0, 0)[3], 0);
    EXPECT_EQ(static_cast<std::int32_t>(font.glyphs['a'][3]), 8);  // the advance, an i32
}

}  // namespace
}  // namespace halvore::formats
