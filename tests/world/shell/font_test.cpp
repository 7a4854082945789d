/*
 * Checks the two ways a bitmap font is loaded: the game font with its separate palette from an
 * archive, and the menu fonts that a resource cfg picks by window size and key. Small fonts,
 * palettes and libraries are built in memory, written to a temporary folder and read back through
 * the loaders. Failure tables damage one ingredient at a time and compare the error text. The last
 * test loads the fonts of a whole synthetic install.
 */
#include "world/shell/font.hpp"

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/numbers.hpp"
#include "tests/support/cfg_writer.hpp"
#include "tests/support/odd_files.hpp"
#include "tests/support/rsli_writer.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/texm_writer.hpp"
#include "tests/support/tfnt_writer.hpp"
#include "tests/support/vtar_writer.hpp"
#include "world/shell/skin.hpp"

namespace halvore::world {
namespace {

using Buf = std::vector<std::uint8_t>;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using testing::HasSubstr;

// Line height word 13 (14 pixels), glyph height 0.5, spacing -1; 'A' a cell with advance -2.
Buf font_file(std::uint32_t texm_format = 2) {
    // The header and glyph fields are 32-bit words, so floats and negative integers go in as their
    // bit patterns.
    test::TfntFixture font{.words = {7, 13, std::bit_cast<std::uint32_t>(0.5f), std::bit_cast<std::uint32_t>(-1)}};
    font.glyphs['A'] = {std::bit_cast<std::uint32_t>(0.25f), std::bit_cast<std::uint32_t>(0.5f),
                        std::bit_cast<std::uint32_t>(0.125f), std::bit_cast<std::uint32_t>(-2)};
    // Format 2 holds one palette index per texel, here 0 and 1, and needs a palette to become
    // colours; format 8888 holds four bytes per texel and needs none.
    font.texm = texm_format == 2 ? test::write_texm({.width = 2, .height = 1, .format = 2, .levels = {{0, 1}}})
                                 : test::write_texm({.width = 1, .height = 1, .format = 8888, .levels = {{9, 8, 7, 6}}});
    return test::write_tfnt(font);
}

Buf palette_file() {
    Buf palette(1024, 0);
    // Entries are four bytes each, so entry 1 begins at byte 4.
    palette[4] = 30, palette[5] = 20, palette[6] = 10;  // entry 1: B, G, R
    return test::write_ipol_palette(palette);
}

Buf game_font_archive(std::vector<test::RsLiMemberFixture> members) { return test::write_rsli({.members = std::move(members)}); }

TEST(GameFont, LoadsTheFontWithItsPalette) {
    test::TempDir dir;
    dir.write("GameFont.RLB", game_font_archive({{.name = "ARIALTEX.TFT", .method = 0x40, .data = font_file()},
                                                 {.name = "PAL.PAL", .method = 0x100, .data = palette_file()}}));
    const auto font = load_game_font(dir.path()).value();
    EXPECT_TRUE(font.cp866);
    EXPECT_EQ(font.line_height, 14.0f);
    EXPECT_EQ(font.glyph_height, 0.5f);
    EXPECT_EQ(font.spacing, -1.0f);
    ASSERT_EQ(font.glyphs.size(), 256u);
    EXPECT_EQ(font.glyphs['A'], (platform::Glyph{0.25f, 0.5f, 0.125f, -2}));
    EXPECT_EQ(font.atlas_width, 2u);
    EXPECT_EQ(font.atlas_height, 1u);
    // Two texels of four bytes: bytes 4 to 7 are the second texel in R, G, B, A order, which
    // reverses the palette's 30, 20, 10.
    EXPECT_EQ(font.atlas.size(), 8u);
    EXPECT_EQ(font.atlas[4], 10);  // index 1 through the palette's red
    EXPECT_EQ(font.atlas[6], 30);
}

TEST(GameFont, Failures) {
    struct Case {
        std::vector<test::RsLiMemberFixture> members;
        std::string error;
    };
    Buf cut = font_file();
    // One byte fewer than the 4120 kept in DamagedLibraryEntriesFail; at this length the member is
    // refused as not being a Tfnt.
    cut.resize(4119);
    const Case cases[] = {
        {{{.name = "PAL.PAL", .data = palette_file()}}, "no member named ARIALTEX.TFT"},
        {{{.name = "ARIALTEX.TFT", .data = font_file()}}, "no member named PAL.PAL"},
        {{{.name = "ARIALTEX.TFT", .data = cut}, {.name = "PAL.PAL", .data = palette_file()}}, "ARIALTEX.TFT: not a Tfnt"},
        {{{.name = "ARIALTEX.TFT", .data = font_file()}, {.name = "PAL.PAL", .data = Buf(100)}},
         "PAL.PAL: 100 bytes, want 66564"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        dir.write("gamefont.rlb", game_font_archive(c.members));
        const auto font = load_game_font(dir.path());
        ASSERT_FALSE(font) << c.error;
        EXPECT_THAT(font.error().one_line(), HasSubstr(c.error));
    }
    test::TempDir empty;
    EXPECT_EQ(load_game_font(empty.path()).error().one_line(), "no gamefont.rlb");
    // A file that exists but is no archive must also end in an error; its wording is left open
    // here.
    empty.write("gamefont.rlb", Buf{'V', 'Q'});
    EXPECT_FALSE(load_game_font(empty.path()));
}

// A game folder with ui/menu_resources.cfg from `objects` and ui/fonts.lib holding a palette file
// and then the menu font.
std::filesystem::path menu_folder(const test::TempDir& dir, const std::vector<test::CfgFixtureObject>& objects) {
    // The returned path belongs to `dir`, which must outlive its use. The palette is library entry
    // 0 and the font entry 1, so an index that is off by one hits a member that is no font.
    dir.write("UI/Menu_Resources.cfg", test::write_cfg_text(objects));
    dir.write("UI/Fonts.lib", test::write_vtar({{"PAL.PAL", test::vtar_code("PAL0"), palette_file()},
                                                {"SMALL.TFT", test::vtar_code("TFNT"), font_file(8888)}}));
    return dir.path();
}

// The values stay text, so a case can pass quotes, blanks or malformed numbers exactly as a cfg
// might hold them.
test::CfgFixtureObject substitute(std::string name, std::string w, std::string h, Pairs keys) {
    Pairs pairs{{"desc", "font-substitute"}, {"dimension_x", std::move(w)}, {"dimension_y", std::move(h)}};
    pairs.insert(pairs.end(), keys.begin(), keys.end());
    return {std::move(name), pairs};
}

test::CfgFixtureObject fonts(Pairs pairs) { return {"fonts", std::move(pairs)}; }

TEST(MenuFonts, FindsTheFontForTheSize) {
    test::TempDir dir;
    // For 640x480, s1 has another size and "other" another desc. s2 matches once its blanks and
    // quotes are stripped, and comes before s3. Its "small" leads to "+1", read as entry 1, the
    // font. Had s3 been taken, "big" would lead to entry 0, the palette, and the load would fail.
    const auto game = menu_folder(dir, {substitute("s1", "800", "600", {{"MENU_FONT", "big"}}),
                                        {"other", {{"desc", "resource"}, {"dimension_x", "640"}, {"dimension_y", "480"}}},
                                        substitute("s2", " \"640\"", "480", {{"MENU_FONT", " \"small\" "}}),
                                        substitute("s3", "640", "480", {{"MENU_FONT", "big"}}),
                                        fonts({{"library", "\"UI\\fonts.lib\""}, {"small", "+1"}, {"big", "0"}})});
    const auto font = load_menu_fonts_640x480(game, "MENU_FONT").value();
    EXPECT_FALSE(font.cp866);
    EXPECT_EQ(font.line_height, 14.0f);
    EXPECT_EQ(font.atlas, (Buf{7, 8, 9, 6}));  // stored B, G, R, A
    // Entry 0 is no font.
    EXPECT_THAT(load_menu_fonts(game, "MENU_FONT", 800, 600).error().one_line(), HasSubstr("PAL.PAL: not a Tfnt"));
}

TEST(MenuFonts, Failures) {
    struct Case {
        std::vector<test::CfgFixtureObject> objects;
        std::string error;
    };
    const auto lib = Pairs{{"library", "ui/fonts.lib"}};
    const auto with = [&](Pairs more) {
        Pairs p = lib;
        p.insert(p.end(), more.begin(), more.end());
        return fonts(p);
    };
    const auto menu = substitute("s4", "640", "480", {{"MENU_FONT", "small"}});
    // Sizes are compared as text, so "0640" is not 640. The first substitute of the right size
    // settles the search: s6 lacks MENU_FONT and s7 is not tried. After that come the fonts
    // resource, the entry number with its three parse errors, the library path, where "/" and
    // "../fonts.lib" are reported as absent, and an index of 2 in a library of two members.
    const Case cases[] = {
        {{substitute("s5", "0640", "480", {{"MENU_FONT", "small"}}), with({{"small", "1"}})}, "no 640x480 substitute for MENU_FONT"},
        {{substitute("s6", "640", "480", {{"GAME_FONT", "small"}}), substitute("s7", "640", "480", {{"MENU_FONT", "small"}}),
          with({{"small", "1"}})},
         "no 640x480 substitute for MENU_FONT"},
        {{menu}, "no fonts resource"},
        {{menu, with({{"big", "1"}})}, "no font small"},
        {{menu, with({{"small", "-3"}})}, platform::kIntInvalid},
        {{menu, with({{"small", ""}})}, platform::kIntEmpty},
        {{menu, with({{"small", "99999999999999999999"}})}, platform::kIntTooLarge},
        {{menu, fonts({{"small", "1"}})}, "the fonts name no library"},
        {{menu, fonts({{"library", "ui/gone.lib"}, {"small", "1"}})}, "no ui/gone.lib"},
        {{menu, fonts({{"library", "/"}, {"small", "1"}})}, "no /"},
        {{menu, fonts({{"library", "../fonts.lib"}, {"small", "1"}})}, "no ../fonts.lib"},
        {{menu, with({{"small", "2"}})}, "no font 2 in ui/fonts.lib"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto font = load_menu_fonts_640x480(menu_folder(dir, c.objects), "MENU_FONT");
        ASSERT_FALSE(font) << c.error;
        EXPECT_EQ(font.error().one_line(), c.error);
    }
    test::TempDir empty;
    EXPECT_EQ(load_menu_fonts_640x480(empty.path(), "MENU_FONT").error().one_line(), "no ui/menu_resources.cfg");
}

// A resource cfg that is there but does not read is the error, naming it: never "no fonts
// resource" or "no textures resource" over an empty text.
TEST(MenuResources, ACfgThatDoesNotReadIsNamed) {
    // A load that succeeds gives an empty chain, which then fails the comparison below instead of
    // reading an error that is not there.
    const auto chain = [](const auto& result) { return result ? std::vector<std::string>{} : result.error().chain(); };
    test::TempDir dir;
    const auto game = menu_folder(dir, {});
    dir.write("UI/Game_Resources.cfg", "");
    // The loads are kept as functions because each may run only after its cfg has been replaced by
    // a folder in the loop.
    const std::vector<std::pair<std::string, std::function<std::vector<std::string>()>>> loads{
        {"UI/Menu_Resources.cfg", [&] { return chain(load_menu_fonts_640x480(game, "MENU_FONT")); }},
        {"UI/Menu_Resources.cfg", [&] { return chain(load_menu_textures(game)); }},
        {"UI/Game_Resources.cfg", [&] { return chain(load_game_ui_textures(game)); }},
    };
    for (const auto& [cfg, load] : loads) {
        SCOPED_TRACE(cfg);
        // The message contains the path as text, so the separators must be the platform's own for
        // the strings to match.
        const auto path = game / std::filesystem::path(cfg).make_preferred();
        test::make_odd_file(path, test::OddFile::Folder);
        // Reading the folder directly yields the platform's own reason, so the test holds no
        // system message of its own.
        const auto reason = platform::read_file(path, 1).error().message();
        EXPECT_EQ(load(), (std::vector<std::string>{"cannot read " + platform::path_display(path), reason}));
    }
}

TEST(MenuFonts, DamagedLibraryEntriesFail) {
    test::TempDir dir;
    const auto game = dir.path();
    // The library name has no folder part and is found in the game folder itself, not beside the
    // cfg under ui.
    dir.write("ui/menu_resources.cfg",
              test::write_cfg_text({substitute("s8", "640", "480", {{"MENU_FONT", "f"}}), fonts({{"library", "f.lib"}, {"f", "0"}})}));
    Buf texm_cut = font_file(8888);
    texm_cut.resize(4120);
    // One member is ten zero bytes, the other a font cut short at 4120 bytes. Both errors must
    // name the member, and the second write replaces the first library.
    for (const Buf& member : {Buf(10, 0), texm_cut}) {
        dir.write("f.lib", test::write_vtar({{"F.TFT", test::vtar_code("TFNT"), member}}));
        const auto font = load_menu_fonts_640x480(game, "MENU_FONT");
        ASSERT_FALSE(font);
        EXPECT_THAT(font.error().one_line(), HasSubstr("F.TFT: "));
    }
}

TEST(Fonts, TheSyntheticInstallServesEveryFont) {
    test::TempDir dir;
    const auto game = test::make_synthetic_install(dir.path() / "game");
    const auto font = load_game_font(game).value();
    // Four letters at 9 pixels each make 36. Counting the eight UTF-8 bytes instead would give
    // twice that.
    EXPECT_EQ(platform::measure_text_width(font, "Ёлка"), 36.0f);
    for (const auto& [w, h] : {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}})
        for (const char* key : {"MENU_FONT", "GAME_FONT", "TOOL_FONT"})
            EXPECT_TRUE(load_menu_fonts(game, key, w, h)) << key << " " << w;
}

}  // namespace
}  // namespace halvore::world
