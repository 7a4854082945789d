/*
 * Builds the shell's screens, the loading screen and the briefing overlay without a window and
 * checks the quads and text runs they produce. Most tests load art and a font from one shared
 * synthetic install, put a shell into a known state, build a frame for a given view and turn its
 * vertices back into named rectangles. Expected positions are worked out from the 640 x 480
 * interface space, the view's scale and its offset. Other tests cover the loading of texture
 * pages, skin elements and fonts, and the cells of the wipe between screens.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/desktop.hpp"
#include "tests/support/cfg_writer.hpp"
#include "tests/support/menu_art_writer.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/texm_writer.hpp"
#include "tests/support/vtar_writer.hpp"
#include "world/shell/font.hpp"
#include "world/play/loading.hpp"
#include "world/shell/briefing_overlay.hpp"
#include "world/shell/controls.hpp"
#include "world/shell/frame.hpp"
#include "world/shell/loading_frame.hpp"
#include "world/shell/menu.hpp"
#include "world/shell/skin.hpp"

namespace halvore::world {
namespace {

using platform::BitmapFont;
using platform::TextAlign;
using platform::TextRun;
using platform::UiBatch;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// ---- Fixtures ----------------------------------------------------------------------------------

const std::filesystem::path& install() {
    // One install is written on first use and shared by the tests, so a test that changes files
    // must work on its own copy. The folder is a static too, since it has to last as long as the
    // path.
    static TempDir dir;
    static const std::filesystem::path game = test::make_synthetic_install(dir.path() / "game");
    return game;
}

const MenuTextures& menu_art() {
    // Loaded once and handed out as const; a test that needs altered art copies it first, as
    // TabsKeyRowsAndStatus does.
    static const MenuTextures art = load_menu_textures(install()).value();
    return art;
}

const BitmapFont& menu_font() {
    static const BitmapFont font = load_menu_fonts_640x480(install(), "MENU_FONT").value();
    return font;
}

// A font whose every glyph advances `advance` pixels.
BitmapFont even_font(std::int32_t advance, float line_height) {
    BitmapFont font;
    // With equal advances a text's width is simply its glyph count times the advance, which keeps
    // the expected numbers easy to work out by hand.
    font.glyphs.assign(256, {.left = 0.0f, .right = 0.5f, .top = 0.0f, .advance = advance});
    font.line_height = line_height;
    return font;
}

// A Texm page of w x h texels.
std::vector<std::uint8_t> page(std::uint32_t w, std::uint32_t h) {
    return test::write_texm({.width = w, .height = h, .format = 8888, .levels = {test::texm_level(w, h, {1, 2, 3, 4})}});
}

std::vector<std::uint8_t> library(std::size_t entries) {
    std::vector<test::VtarMember> members;
    // The member names p0, p1 and so on let a test tell which library entry became which page.
    for (std::size_t i = 0; i < entries; ++i) members.push_back({fmt::format("p{}", i), test::vtar_code("TEXM"), page(2, 2)});
    return test::write_vtar(members);
}

// One quad of a frame as a test reads it: its picture's name (an element of the synthetic skin, a
// page name, or "flat"), its layer and its first and third corners in window pixels.
struct Quad {
    std::string name;
    std::uint8_t layer = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    std::array<float, 4> colour{};
};

// Turns each run of six vertices, two triangles, back into one rectangle using vertices 0 and 2 as
// opposite corners. A mirrored quad therefore keeps x0 greater than x1. `art` supplies the page
// names and must number its pages as the art that built the batches did.
std::vector<Quad> quads(const std::vector<UiBatch>& batches, const MenuTextures& art) {
    std::vector<Quad> out;
    const std::size_t atlas = art.textures.names.at("elements");
    for (const UiBatch& batch : batches) {
        EXPECT_EQ(batch.vertices.size() % 6, 0u);
        for (std::size_t i = 0; i + 5 < batch.vertices.size(); i += 6) {
            const auto& a = batch.vertices[i];
            const auto& c = batch.vertices[i + 2];
            Quad q{.name = "flat", .layer = batch.layer, .x0 = a.x, .y0 = a.y, .x1 = c.x, .y1 = c.y,
                   .u0 = a.u, .v0 = a.v, .u1 = c.u, .v1 = c.v, .colour = a.colour};
            if (a.textured) {
                q.name = art.textures.pages.at(a.page).name;
                if (a.page == atlas) {
                    const auto& names = test::shell_skin_element_names();
                    for (std::size_t k = 0; k < names.size(); ++k) {
                        const auto r = test::shell_skin_element_rect(k);
                        // An element is recognised by its top left texel plus the half texel at
                        // which sampling starts. A quad on the atlas that starts elsewhere keeps
                        // the page's name.
                        if (r[0] + 0.5f == a.u && r[1] + 0.5f == a.v) q.name = names[k];
                    }
                }
            }
            out.push_back(q);
        }
    }
    return out;
}

// The range is half open and clipped to the list, so a frame with too few quads shows up as a
// failed comparison and not as an out of range access.
std::vector<std::string> names_of(const std::vector<Quad>& qs, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    std::vector<std::string> out;
    for (std::size_t i = from; i < std::min(to, qs.size()); ++i) out.push_back(qs[i].name);
    return out;
}

// The window pixel of a run's anchor.
std::array<float, 2> pixel_of(const TextRun& run, const ShellView& view) {
    // Anchors run from -1 to 1 with y upwards, pixels from the top left with y downwards: anchor
    // (0, 0) in a 1920 x 1080 window is pixel (960, 540).
    return {(run.anchor[0] + 1.0f) / 2.0f * view.window[0], (1.0f - run.anchor[1]) / 2.0f * view.window[1]};
}

// Drops the opening transition, the focus and the events of a new shell. Otherwise wipe cells on
// layer 3 could follow the quads whose indices the tests count.
Shell quiet_shell(ShellScreenKind screen) {
    Shell shell = create_shell({}, {}, {}, {}, std::nullopt, 0, 0);
    shell.transition_start.reset();
    shell.screen = {screen};
    shell.focus = {};
    shell.events.clear();
    return shell;
}

// ---- Texture pages and skin elements -----------------------------------------------------------

TEST(UiTextures, NamesPagesAcrossSections) {
    TempDir dir;
    dir.write("ui/a.lib", library(8));
    dir.write("ui/B.LIB", library(4));
    // The entries cover a quoted path with blanks, a backslash, a file name in another case, a
    // repeated key, a signed number, a word and two indices past the end of their library.
    dir.write("ui/art.cfg", test::write_cfg_text({{"textures",
                                                   {{"type", "3"}, {"library", " \"ui/a.lib\" "}, {"tile", "3"},
                                                    {"far", "99"}, {"plus", "+1"}, {"tile", "5"}, {"word", "x"}}},
                                                  {"backgrounds", {{"library", "ui\\b.lib"}, {"back", "2"}, {"edge", "4"}}}}));
    constexpr std::array<std::string_view, 2> sections{"textures", "backgrounds"};
    const UiTextures t = load_ui_textures(dir.path(), "ui/art.cfg", sections).value();
    ASSERT_EQ(t.pages.size(), 12u);
    EXPECT_EQ(t.pages[8].name, "p0");
    EXPECT_EQ(t.pages[0].width, 2u);
    EXPECT_EQ(t.pages[0].rgba.size(), 16u);
    // Pages are numbered across the sections: a.lib fills 0 to 7, so entry 2 of b.lib is page 10.
    // The later "tile" wins. "far", "edge" and "word" name no page and are left out without an
    // error, and "type" is not taken as a name although its value would be a valid index.
    const std::map<std::string, std::size_t, std::less<>> names{{"back", 10}, {"plus", 1}, {"tile", 5}};
    EXPECT_EQ(t.names, names);
}

TEST(UiTextures, Failures) {
    TempDir dir;
    dir.write("ui/a.lib", library(2));
    auto broken = library(2);
    broken[16 + 3] = 0;  // the first member's "Texm" magic
    dir.write("ui/broken.lib", broken);
    auto cut = library(2);
    cut.resize(40);
    dir.write("ui/cut.lib", cut);
    dir.write("ui/art.cfg",
              test::write_cfg_text({{"good", {{"library", "ui/a.lib"}}},
                                    {"bare", {{"type", "4"}}},
                                    {"lost", {{"library", "ui/none.lib"}}},
                                    {"dots", {{"library", "./"}}},
                                    {"damaged", {{"library", "ui/broken.lib"}}},
                                    {"cut", {{"library", "ui/cut.lib"}}}}));
    const auto error = [&](std::string_view cfg, std::string_view section) {
        // The good section is loaded first, so each failure also shows that one readable section
        // does not make up for a bad one.
        const std::array<std::string_view, 2> sections{"good", section};
        const auto result = load_ui_textures(dir.path(), cfg, sections);
        return result ? std::string("loaded") : result.error().one_line();
    };
    EXPECT_EQ(error("ui/none.cfg", "good"), "no ui/none.cfg");
    EXPECT_EQ(error("ui/art.cfg", "absent"), "no absent resource");
    EXPECT_EQ(error("ui/art.cfg", "bare"), "the bare name no library");
    EXPECT_EQ(error("ui/art.cfg", "lost"), "no ui/none.lib");
    EXPECT_EQ(error("ui/art.cfg", "dots"), "no ./");
    EXPECT_THAT(error("ui/art.cfg", "damaged"), HasSubstr("p0"));
    // This message carries a path in the platform's notation, so the expected text is built the
    // same way and not written with a fixed separator.
    EXPECT_THAT(error("ui/art.cfg", "cut"), HasSubstr(platform::path_display(std::filesystem::path("ui") / "cut.lib")));
    EXPECT_EQ(error("ui/art.cfg", "good"), "loaded");
    EXPECT_EQ(load_game_ui_textures(install()).value().names.at("radar"), 2u);
}

// Reads elements from two cfgs against a hand-made page table, so no libraries are needed. Element
// names are found in lower case however they were written, while texture names must match exactly.
TEST(SkinElements, ReadsElementsAndTurns) {
    TempDir dir;
    UiTextures textures;
    textures.pages.resize(3);
    textures.names = {{"art", 2}, {"Other", 1}};
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The mixed-case WIDTH and the quoted height are deliberate: they must read like the plain
    // spelling.
    const auto element = [](std::string name, std::string rotate, Pairs more = {}) {
        Pairs p{{"texture", "art"}, {"offset_x", "1.5"}, {"offset_y", "2"}, {"WIDTH", "30"}, {"height", "\"12\""}};
        if (!rotate.empty()) p.push_back({"rotate", rotate});
        p.insert(p.end(), more.begin(), more.end());
        return test::CfgFixtureObject{std::move(name), p};
    };
    dir.write("one.cfg", test::write_cfg_text({element("Plain", ""), element("left", "-90"), element("half", "45"),
                                               element("more", "135"), element("round", "450"), element("wordy", "east"),
                                               element("dup", "0"),
                                               {"tall", {{"texture", "art"}, {"offset_x", "0"}, {"offset_y", "0"},
                                                         {"width", "4"}, {"height", "high"}}},
                                               {"nameless", {{"offset_x", "0"}, {"offset_y", "0"}, {"width", "4"}, {"height", "4"}}},
                                               {"first", {{"texture", "art"}, {"offset_x", "7"}, {"OFFSET_X", "9"},
                                                          {"offset_y", "0"}, {"width", "4"}, {"height", "4"}}}}));
    dir.write("two.cfg", test::write_cfg_text({{"DUP", {{"texture", "Other"}, {"offset_x", "0"}, {"offset_y", "0"},
                                                        {"width", "1"}, {"height", "1"}}},
                                               {"wrongcase", {{"texture", "other"}, {"offset_x", "0"}, {"offset_y", "0"},
                                                              {"width", "1"}, {"height", "1"}}}}));
    constexpr std::array<std::string_view, 2> files{"one.cfg", "two.cfg"};
    const SkinElements e = load_skin_elements(dir.path(), textures, files).value();
    // Degrees are rounded to quarter turns and wrapped to 0 to 3: 45 is half a turn step and goes
    // up to 1, 135 is 1.5 and becomes 2, 450 is 5 and becomes 1, and -90 becomes 3. A rotation
    // that is no number counts as 0.
    EXPECT_EQ(e.at("plain"), (SkinElement{1.5f, 2.0f, 30.0f, 12.0f, 2, 0}));
    EXPECT_EQ(e.at("left").quarter_turns, 3);
    EXPECT_EQ(e.at("half").quarter_turns, 1);
    EXPECT_EQ(e.at("more").quarter_turns, 2);
    EXPECT_EQ(e.at("round").quarter_turns, 1);
    EXPECT_EQ(e.at("wordy").quarter_turns, 0);
    EXPECT_EQ(e.at("dup").page, 1);  // the later file's object replaces
    // Within one object the first of two equal keys counts, unlike the texture names above, where
    // the last one does.
    EXPECT_EQ(e.at("first").x, 7.0f);
    // An unreadable height, an absent texture and a texture name in the wrong case each drop the
    // element quietly; the rest of the file still loads.
    EXPECT_FALSE(e.contains("tall"));
    EXPECT_FALSE(e.contains("nameless"));
    EXPECT_FALSE(e.contains("wrongcase"));
    constexpr std::array<std::string_view, 1> missing{"three.cfg"};
    EXPECT_EQ(load_skin_elements(dir.path(), textures, missing).error().one_line(), "no three.cfg");
}

TEST(MenuTextures, TheSyntheticInstallsArt) {
    const MenuTextures& art = menu_art();
    EXPECT_EQ(art.textures.pages.size(), 11u);
    EXPECT_EQ(art.textures.names.at("new_ui1"), 1u);
    EXPECT_EQ(art.textures.names.at("Main_side"), 6u);
    EXPECT_EQ(art.elements.size(), test::shell_skin_element_names().size());
    EXPECT_EQ(art.elements.at("tile").page, 0u);

    // The shared install must stay intact, so its ui files are copied before one cfg is replaced.
    // The new cfg is valid but lacks "tile", which the menu cannot do without, so the load fails
    // and names it.
    TempDir dir;
    for (const auto& file : test::synthetic_install_files())
        if (file.path.starts_with("ui/")) dir.write(file.path, file.bytes);
    dir.write("ui/shell_ctrls.cfg", test::write_cfg_text({{"lamp_off", {{"texture", "elements"}, {"offset_x", "0"},
                                                                        {"offset_y", "0"}, {"width", "1"}, {"height", "1"}}}}));
    EXPECT_EQ(load_menu_textures(dir.path()).error().one_line(), "ui/shell_ctrls.cfg has no tile");
}

// ---- The interface space -----------------------------------------------------------------------

TEST(ShellView, AreasScalesAndLayoutSizes) {
    struct Case {
        float w, h;
        bool stretch;
        UiPoint area, offset, scale;
        ShellLayout layout;
    };
    // Unstretched, the area is the largest 4:3 rectangle, centred at a whole pixel: 800 x 400
    // gives 533.3 wide and an offset of 133. The layout size is the largest that fits the area in
    // both directions, so 1280 x 480 stretched stays at 640 x 480. Below that size the layout
    // remains 640 x 480 and ui_scale shrinks, here to 0.83.
    const Case cases[] = {
        {1920, 1080, false, {1440, 1080}, {240, 0}, {2.25f, 2.25f}, {1024, 768, 1.0f}},
        {2880, 2160, false, {2880, 2160}, {0, 0}, {4.5f, 4.5f}, {1024, 768, 1.5f}},
        {800, 400, false, {800.0f * 2 / 3, 400}, {133, 0}, {400.0f / 480, 400.0f / 480}, {640, 480, 400.0f / 480}},
        {1280, 480, true, {1280, 480}, {0, 0}, {2, 1}, {640, 480, 1.0f}},
        {1024, 700, false, {1024.0f * 700 / 768, 700}, {std::round((1024 - 1024.0f * 700 / 768) / 2), 0},
         {700.0f / 480, 700.0f / 480}, {800, 600, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}x{}", c.w, c.h));
        const ShellView v = shell_view(c.w, c.h, c.stretch);
        EXPECT_FLOAT_EQ(v.area[0], c.area[0]);
        EXPECT_FLOAT_EQ(v.area[1], c.area[1]);
        EXPECT_EQ(v.offset, c.offset);
        EXPECT_FLOAT_EQ(shell_view_scale(v)[0], c.scale[0]);
        EXPECT_FLOAT_EQ(shell_view_scale(v)[1], c.scale[1]);
        EXPECT_EQ(shell_layout_size(v).width, c.layout.width);
        EXPECT_EQ(shell_layout_size(v).height, c.layout.height);
        EXPECT_FLOAT_EQ(shell_layout_size(v).ui_scale, c.layout.ui_scale);
        // The two conversions must undo each other, or a pointer would hit something other than
        // what is drawn under it.
        const UiPoint p = window_to_shell_coords(v, shell_to_window_coords(v, {320, 100}));
        EXPECT_NEAR(p[0], 320, 1e-3);
        EXPECT_NEAR(p[1], 100, 1e-3);
    }
    // The area's corners map to the corners of the interface space: (1680 - 240) / 2.25 = 640. The
    // bars left and right lie outside it.
    const ShellView wide = shell_view(1920, 1080, false);
    EXPECT_EQ(window_to_shell_coords(wide, {240, 0}), (UiPoint{0, 0}));
    EXPECT_EQ(window_to_shell_coords(wide, {1680, 1080}), (UiPoint{640, 480}));
}

TEST(ShellPainter, BackdropElementsAndRowTexts) {
    const ShellView view = shell_view(1920, 1080, false);
    ShellPainter p = new_shell_painter(menu_art(), &menu_font(), view);
    // Going from 100 to 41 asks for a mirrored picture. The unknown name on the next line adds no
    // quad, which the count of two confirms.
    push_skin_element(p, "Lamp_Normal", 100, 41, 50);
    push_skin_element(p, "no_such_element", 0, 10, 0);
    push_row_text(p, "Row", 320, TextAlign::Centre, 50, 0x80FF4020u);
    // Quads are pushed relative to the area and reach window pixels only through this step. Text
    // anchors contain the offset from the start and are not passed here.
    move_by_offset(p.ui.batches, view);
    const auto q = quads(p.ui.batches, menu_art());
    ASSERT_EQ(q.size(), 2u);
    // The backdrop covers the whole window, letterbox bars included.
    EXPECT_EQ(q[0].name, "flat");
    EXPECT_EQ(q[0].colour, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_NEAR(q[0].x0, 0, 1e-3);
    EXPECT_NEAR(q[0].y0, 0, 1e-3);
    EXPECT_NEAR(q[0].x1, 1920, 1e-3);
    EXPECT_NEAR(q[0].y1, 1080, 1e-3);
    // Mirrored between 41 and 100 units, each corner half a pixel on.
    EXPECT_EQ(q[1].name, "lamp_normal");
    EXPECT_FLOAT_EQ(q[1].x0, 240 + 100 * 2.25f + 0.5f);
    EXPECT_FLOAT_EQ(q[1].x1, 240 + 41 * 2.25f + 0.5f);
    EXPECT_FLOAT_EQ(q[1].y0, 50 * 2.25f + 0.5f);
    EXPECT_FLOAT_EQ(q[1].y1, 75 * 2.25f + 0.5f);
    // Only the first corner is moved in by half a texel; the far corner stays at the element's
    // full width and height.
    const auto r = test::shell_skin_element_rect(1);
    EXPECT_EQ((std::array{q[1].u0, q[1].v0, q[1].u1, q[1].v1}), (std::array{r[0] + 0.5f, r[1] + 0.5f, r[0] + r[2], r[1] + r[3]}));

    ASSERT_EQ(p.texts.size(), 1u);
    const TextRun& run = p.texts[0];
    // Centred on the row: 62.5 units down, less half the 16-pixel line.
    EXPECT_NEAR(pixel_of(run, view)[0], 240 + 720, 1e-3);
    EXPECT_NEAR(pixel_of(run, view)[1], std::round(62.5f * 2.25f - 8), 1e-3);
    // The colour is packed as alpha, red, green, blue: 0x80FF4020 is alpha 128, red 255, green 64
    // and blue 32.
    EXPECT_EQ(run.colour, (std::array<float, 4>{1.0f, 64 / 255.0f, 32 / 255.0f, 128 / 255.0f}));
    EXPECT_EQ(run.align, TextAlign::Centre);
    EXPECT_FALSE(run.wrap);

    const ShellView stretched = shell_view(1280, 480, true);
    ShellPainter s = new_shell_painter(menu_art(), &menu_font(), stretched);
    // Stretched, x has a scale of its own: 320 units at 2 pixels each give 640.
    push_row_text(s, "x", 320, TextAlign::Left, 0, 0xFFFFFFFFu);
    EXPECT_NEAR(pixel_of(s.texts[0], stretched)[0], 640, 1e-3);
}

// ---- The shell screen --------------------------------------------------------------------------

TEST(ShellScreen, MainScreenFromTheSyntheticInstall) {
    Shell shell = quiet_shell(ShellScreenKind::Main);
    shell.focus = ShellWidgetId::row(1);
    const ShellView view = shell_view(1920, 1080, false);
    const ShellFrame frame = build_shell_screen(shell, menu_art(), menu_font(), view, UiPoint{300, 200});
    const auto q = quads(frame.batches, menu_art());
    // The order matters as much as the names, because later quads cover earlier ones and other
    // tests rely on the positions: one backdrop, six background pictures, three quads of title
    // bar, then three per row from index 10.
    std::vector<std::string> expected = {"flat", "Main_lu", "Main_ru", "Main_ld", "Main_rd", "Main_side", "Main_side",
                                         "title_ending_on", "title_ending_on", "tile_highlight"};
    // Autoplay (no action), Start (focused), Load, Options, Credits (no action), Quit.
    for (const auto* state : {"off", "highlight", "normal", "normal", "off", "normal"}) {
        const std::string lamp = std::string("lamp_") + state;
        const std::string tile = std::string_view(state) == "off" ? "tile_disabled"
                                 : std::string_view(state) == "normal" ? "tile" : "tile_highlight";
        expected.insert(expected.end(), {lamp, lamp, tile});
    }
    expected.push_back("new_ui1");
    EXPECT_EQ(names_of(q), expected);
    EXPECT_EQ(q.back().layer, 3);
    // Only the pointer is on layer 3, which keeps it above the rest of the screen.
    EXPECT_TRUE(std::all_of(q.begin(), q.end() - 1, [](const Quad& x) { return x.layer == 0; }));
    // The background's right half of the side picture lands on the lower right strip.
    EXPECT_FLOAT_EQ(q[6].u0, 128.5f);
    EXPECT_FLOAT_EQ(q[6].x0, 240 + 512 * 2.25f + 0.5f);
    EXPECT_FLOAT_EQ(q[6].y0, 240 * 2.25f + 0.5f);
    // The second row's right lamp runs from R back to R - 59.
    EXPECT_FLOAT_EQ(q[14].x0, 240 + 398 * 2.25f + 0.5f);
    EXPECT_FLOAT_EQ(q[14].x1, 240 + 339 * 2.25f + 0.5f);

    std::vector<std::string> texts;
    std::vector<std::uint32_t> colours;
    for (const TextRun& run : frame.texts) {
        texts.push_back(run.text);
        colours.push_back(static_cast<std::uint32_t>(std::lround(run.colour[1] * 255)));
    }
    EXPECT_THAT(texts, ElementsAre("Main menu", "Autoplay", "Start", "Load game", "Options", "Credits", "Quit"));
    // Green tells a row without an action, at 100, from the others at 255. Red then tells the
    // focused row, at 255, from an unfocused one, at 100; that is what the colour checks that
    // follow compare.
    EXPECT_THAT(colours, ElementsAre(255, 100, 255, 255, 255, 100, 255));
    EXPECT_EQ(frame.texts[2].colour, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(frame.texts[1].colour[0], 100 / 255.0f);
    EXPECT_EQ(frame.texts[3].colour[0], 100 / 255.0f);
    EXPECT_NEAR(pixel_of(frame.texts[0], view)[0], std::round(240 + 230 * 2.25f), 1e-3);
    EXPECT_TRUE(frame.game_texts.empty());
}

// The lamp of the focused row changes every 250 ms counted from focus_time: 249 is still the first
// phase, 250 the second, and 520 the third, which looks like the first. The caption does not
// blink. A row without an action keeps its dark lamp and grey caption even when focused.
TEST(ShellScreen, BlinkingByTheClock) {
    struct Case {
        double since_focus;
        bool enabled_row;
        std::string lamp;
        float caption_green;
    };
    const Case cases[] = {{0, true, "lamp_highlight", 1.0f}, {249, true, "lamp_highlight", 1.0f},
                          {250, true, "lamp_normal", 1.0f},  {520, true, "lamp_highlight", 1.0f},
                          {250, false, "lamp_off", 100 / 255.0f}};
    for (const Case& c : cases) {
        Shell shell = quiet_shell(ShellScreenKind::Main);
        shell.focus = ShellWidgetId::row(c.enabled_row ? 1 : 0);
        shell.focus_time = 1000;
        shell.now = 1000 + c.since_focus;
        const ShellFrame frame = build_shell_screen(shell, menu_art(), menu_font(), shell_view(640, 480, false), std::nullopt);
        const auto q = quads(frame.batches, menu_art());
        // Ten quads come before the rows and each row here takes three, so row 1 starts at 13.
        const std::size_t lamp = 10 + 3 * (c.enabled_row ? 1 : 0);
        EXPECT_EQ(q[lamp].name, c.lamp) << c.since_focus;
        // Text 0 is the title, so a row's caption is found one further on.
        EXPECT_EQ(frame.texts[c.enabled_row ? 2 : 1].colour[1], c.caption_green);
        if (!c.enabled_row) {
            EXPECT_EQ(frame.texts[1].colour[0], 100 / 255.0f);
        }
    }
}

TEST(ShellScreen, ArrowsSlidersAndCheckboxes) {
    Shell shell = quiet_shell(ShellScreenKind::Start);
    // At the lowest level there is nothing to the left, so the left arrow shows its disabled
    // picture while the right one can light up.
    shell.settings.level = 0;
    shell.focus = ShellWidgetId::row(3);
    const ShellView view = shell_view(640, 480, false);
    auto q = quads(build_shell_screen(shell, menu_art(), menu_font(), view, std::nullopt).batches, menu_art());
    // Start: no background key pictures besides Main's six; the level row after three plain rows.
    const auto level = names_of(q, 19, 26);
    EXPECT_THAT(level, ElementsAre("lamp1_highlight", "lamp1_highlight", "arrow_left_disable_active",
                                   "arrow_right_on_selected", "stub_on", "stub_on", "tile_highlight"));

    shell.now = 250;  // the row's arrows alternate with the blink
    // With level 1 both arrows work, and the two phases light them in turn: the left one at 250
    // ms, the right one again at 500 ms.
    shell.settings.level = 1;
    q = quads(build_shell_screen(shell, menu_art(), menu_font(), view, std::nullopt).batches, menu_art());
    EXPECT_EQ(q[21].name, "arrow_left_on_selected");
    EXPECT_EQ(q[22].name, "arrow_right_off_active");
    shell.now = 500;
    q = quads(build_shell_screen(shell, menu_art(), menu_font(), view, std::nullopt).batches, menu_art());
    EXPECT_EQ(q[21].name, "arrow_left_off_active");
    EXPECT_EQ(q[22].name, "arrow_right_on_selected");

    Shell audio = quiet_shell(ShellScreenKind::Audio);
    // This screen draws from edited_settings, the copy being changed, where the level row above
    // was set through settings.
    audio.edited_settings.sfx_volume = 50;
    audio.edited_settings.music_on = true;
    audio.focus = ShellWidgetId::left_arrow(0);
    audio.pressed = ShellWidgetId::left_arrow(0);
    // A pressed arrow blinks faster than a focused one: by the focus blink alone 130 ms would
    // still be the first phase, so the dark left arrow shows that the press decides.
    audio.now = 130;  // the press blink is odd
    q = quads(build_shell_screen(audio, menu_art(), menu_font(), view, std::nullopt).batches, menu_art());
    // Backdrop, four Opts pictures, the title bar, then the first slider row.
    EXPECT_EQ(q[10].name, "arrow_left_off_active");
    EXPECT_EQ(q[11].name, "arrow_right_off_active");
    const Quad& bar = q[15];
    EXPECT_EQ(bar.name, "flat");
    EXPECT_EQ(bar.colour, (std::array<float, 4>{50 / 255.0f, 200 / 255.0f, 50 / 255.0f, 128 / 255.0f}));
    EXPECT_EQ((std::array{bar.x0, bar.y0, bar.x1, bar.y1}), (std::array{149.0f, 77.0f, 149.0f + 166.0f, 94.0f}));
    // The checkbox row, checked and not focused; then the button bar.
    const auto box = names_of(q, 24, 32);
    EXPECT_THAT(box, ElementsAre("lamp1_normal", "lamp1_normal", "green_light_on", "tile_not_text", "stub_normal",
                                 "stub_normal", "tile", "title_not_text_ending_off"));
    EXPECT_EQ(names_of(q).back(), "cancel_button_off_active");
    EXPECT_FLOAT_EQ(q.back().x0, 42 + 58 + 33 + 0.5f);
}

TEST(ShellScreen, TabsKeyRowsAndStatus) {
    Shell shell = quiet_shell(ShellScreenKind::Controls);
    refresh_controls_screen(shell, keys::KeyBindings{}, keys::KeyTexts{});
    shell.controls.capture = std::string(controls_page_commands(0).front());
    // Built after the capture is set, so that its rows, and the key text looked up further down,
    // describe the state that the frame draws.
    const ShellMenu menu = build_shell_menu(shell);
    const std::size_t tabs = menu.rows.size() - 1;
    ASSERT_EQ(menu.rows[tabs].style, RowStyle::Tabs);
    shell.focus = ShellWidgetId::slot(tabs, 1);
    shell.now = 130;
    // A copy is widened here because the shared art is const; the element's width of 50 exceeds
    // the slot and forces the cut checked below.
    MenuTextures art = menu_art();
    art.elements.at("grbot_btn_off_selected").width = 50;
    const ShellView view = shell_view(640, 480, false);
    const ShellFrame frame = build_shell_screen(shell, art, menu_font(), view, std::nullopt);
    const auto q = quads(frame.batches, art);
    const float R = menu.right;
    // Title ends, the four tab slots right to left of R - 58, the stub and the title tile.
    const auto bar = names_of(q, 5, 13);
    // The page that is open has its tab lit and the focused second slot shows the selected
    // picture; the other two stay dark.
    EXPECT_THAT(bar, ElementsAre("title_ending_on", "title_not_text_ending_on", "hero_btn_on_alert",
                                 "grbot_btn_off_selected", "flybot_btn_off_alert", "othbot_btn_off_alert", "stub_on",
                                 "tile_highlight"));
    EXPECT_FLOAT_EQ(q[7].x0, R - 58 - 34 * 4 + 0.5f);
    EXPECT_FLOAT_EQ(q[7].x1, R - 58 - 34 * 3 + 0.5f);
    // A slot's picture is cut to 34 page pixels; a narrower one keeps its width.
    EXPECT_FLOAT_EQ(q[8].u1 - q[8].u0, 34 - 0.5f);
    EXPECT_FLOAT_EQ(q[7].u1 - q[7].u0, 32 - 0.5f);

    // The first key row captures: it blinks fast and splits at L + trunc((R - L) * 0.65).
    const float L = menu.left;
    const float split = L + std::trunc((R - L) * 0.65);
    EXPECT_EQ(q[13].name, "lamp_normal");
    EXPECT_FLOAT_EQ(q[17].x0, split + 0.5f);
    const auto texts = frame.texts;
    // The run is found by its text and not by an index, so texts added before it do not disturb
    // the check.
    const auto key_text = std::find_if(texts.begin(), texts.end(), [&](const TextRun& r) { return r.text == menu.rows[0].keys; });
    ASSERT_NE(key_text, texts.end());
    EXPECT_NEAR(pixel_of(*key_text, view)[0], split + 19, 1e-3);
    EXPECT_EQ(key_text->colour, (std::array<float, 4>{235 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1}));
    EXPECT_EQ(texts.back().text, *controls_status_text(shell));
}

// Covers what lies on top of a screen: the black of a pending choice, the cells of a running
// transition and the animated pointer.
TEST(ShellScreen, WipesChoicesAndPointer) {
    Shell shell = quiet_shell(ShellScreenKind::Quit);
    shell.choice = shell_choice::ChooseQuit{};
    const ShellView view = shell_view(1920, 1080, false);
    auto q = quads(build_shell_screen(shell, menu_art(), menu_font(), view, std::nullopt).batches, menu_art());
    EXPECT_EQ(q.back().layer, 3);
    // The cover spans the window from 0 to 1920, not just the area, so the bars beside it go black
    // as well.
    EXPECT_NEAR(q.back().x0, 0, 1e-3);
    EXPECT_NEAR(q.back().x1, 1920, 1e-3);
    EXPECT_NEAR(q.back().y1, 1080, 1e-3);
    EXPECT_EQ(q.back().colour[3], 1.0f);

    shell.transition_start = 100;
    shell.transition_cover = true;
    // A sweep value of 2 means no sweep along that axis, so the cells share one alpha and checking
    // the last one is enough.
    shell.sweep_x = shell.sweep_y = 2;
    shell.now = 100 + 400;
    q = quads(build_shell_screen(shell, menu_art(), menu_font(), view, std::nullopt).batches, menu_art());
    // The choice is still set here, yet just the 15 x 15 cells are on layer 3: a running
    // transition takes the place of the plain black cover.
    EXPECT_EQ(std::count_if(q.begin(), q.end(), [](const Quad& x) { return x.layer == 3; }), 225);
    EXPECT_FLOAT_EQ(q.back().colour[3], 12 / 15.0f);

    shell.transition_start.reset();
    shell.choice.reset();
    for (const double now : {0.0, 150.0, 449.0, 600.0, -10.0}) {
        shell.now = now;
        q = quads(build_shell_screen(shell, menu_art(), menu_font(), view, UiPoint{10, 20}).batches, menu_art());
        // Four pictures of 150 ms each. The remainder of a negative number is negative in C++, so
        // the test adds 4 before taking it again: -10 ms gives frame -1, which wraps to 3.
        const int frame = static_cast<int>(std::floor(now / 150)) % 4;
        EXPECT_EQ(q.back().name, "new_ui1");
        EXPECT_EQ(q.back().u0, 16.0f * static_cast<float>((frame + 4) % 4) + 0.5f) << now;
        EXPECT_FLOAT_EQ(q.back().x0, 240 + 10 * 2.25f + 0.5f);
        EXPECT_FLOAT_EQ(q.back().y1, 36 * 2.25f + 0.5f);
    }
    MenuTextures bare = menu_art();
    // Without the page's name no pointer is drawn and the screen is still built. The remaining
    // page numbers do not change, so the original art can go on naming the quads.
    bare.textures.names.erase("new_ui1");
    q = quads(build_shell_screen(shell, bare, menu_font(), view, UiPoint{10, 20}).batches, menu_art());
    EXPECT_NE(q.back().layer, 3);

    // A window without size, as a minimised one may report, yields no batches at all.
    EXPECT_TRUE(build_shell_screen(shell, menu_art(), menu_font(), shell_view(0, 0, false), UiPoint{1, 1}).batches.empty());
}

TEST(ShellScreen, ListScreenWithoutBackground) {
    Shell shell = quiet_shell(ShellScreenKind::Load);
    // The second entry has no name and is not set, so the list holds a used and an empty place.
    set_saved_games_list(shell, {{"one : First light", true}, {"", false}});
    const auto q = quads(build_shell_screen(shell, menu_art(), menu_font(), shell_view(800, 600, false), std::nullopt).batches,
                         menu_art());
    // Pl00 has no pictures: the backdrop, then the title bar straight away.
    EXPECT_THAT(names_of(q, 0, 3), ElementsAre("flat", "title_ending_on", "title_ending_on"));
    EXPECT_EQ(names_of(q).back(), "scroll_down_button_disable_active");
}

// The arguments are whether the screen is being covered, the sweep along x and along y, and the
// elapsed milliseconds. For a sweep, 0 starts at index 0, 1 at the other end, and 2 means none.
TEST(WipeCells, StepsAndSweeps) {
    // Neither sweep: every cell alike, full black after 15 steps (a step is a hair over 100/3 ms,
    // so 500 ms itself is still step 14).
    for (const auto& [t, alpha] :
         std::vector<std::pair<double, float>>{{0, 0}, {34, 1 / 15.0f}, {500, 14 / 15.0f}, {501, 1}, {9000, 1}}) {
        const auto cells = wipe_cells(true, 2, 2, t);
        // Cells with alpha 0 are left out and not returned as invisible ones, so a cover starts
        // from an empty list.
        EXPECT_EQ(cells.size(), alpha == 0 ? 0u : 225u);
        for (const WipeCell& c : cells) EXPECT_EQ(c.alphas, (std::array{alpha, alpha, alpha, alpha}));
    }
    // A reveal runs the other way: it begins with 225 black cells and is empty once the steps are
    // over.
    const auto reveal = wipe_cells(false, 2, 2, 0);
    ASSERT_EQ(reveal.size(), 225u);
    EXPECT_EQ(reveal.front(), (WipeCell{0, 0, 3.5f / 32, 3.5f / 32, {1, 1, 1, 1}}));
    EXPECT_EQ(reveal[1], (WipeCell{3.5f / 32, 0, 4.5f / 32, 3.5f / 32, {1, 1, 1, 1}}));
    EXPECT_TRUE(wipe_cells(false, 2, 2, 501).empty());

    // A sweep along x from index 0: at step 3 only the first cells have begun.
    const auto swept = wipe_cells(true, 2, 0, 101);
    ASSERT_GE(swept.size(), 2u);
    EXPECT_EQ(swept[0].alphas, (std::array{3 / 15.0f, 3 / 15.0f, 3 / 15.0f, 3 / 15.0f}));
    // Corners go round from the top left, so the middle two are the right-hand ones. Alpha falls
    // from 3/15 to 1/15 across this cell, which makes the sweep's edge soft.
    EXPECT_EQ(swept[1].alphas, (std::array{3 / 15.0f, 1 / 15.0f, 1 / 15.0f, 3 / 15.0f}));
    EXPECT_TRUE(std::all_of(swept.begin(), swept.end(), [](const WipeCell& c) { return c.x0 < 8.5f / 32; }));
    // Mode 1 starts at the other end.
    const auto other_end = wipe_cells(true, 2, 1, 101);
    ASSERT_FALSE(other_end.empty());
    EXPECT_TRUE(std::all_of(other_end.begin(), other_end.end(), [](const WipeCell& c) { return c.x1 > 23.5f / 32; }));
    const auto both = wipe_cells(true, 0, 0, 1500);
    EXPECT_EQ(both.size(), 225u);
    for (const WipeCell& c : both) EXPECT_EQ(c.alphas, (std::array<float, 4>{1, 1, 1, 1}));
    // With a sweep the last cell starts late: at step 28 it is still one step short of black,
    // where without a sweep 15 steps are enough. The factor 33.34 lies just above the length of a
    // step, so rounding cannot fall back to step 27.
    EXPECT_EQ(wipe_cells(true, 0, 2, 28 * 33.34).back().alphas[0], 14 / 15.0f);
    // A very long time stays at full black and does not run past 1.
    EXPECT_EQ(wipe_cells(true, 0, 2, 1e9).back().alphas[0], 1.0f);
}

// Checks two small additions to a screen: the right-aligned version line at (590, 41) and the
// notice box, which grows upwards from y 438 and must leave the menu's rows visible.
TEST(ShellScreen, VersionLineAndNoticeBox) {
    const ShellView view = shell_view(1920, 1080, false);
    const TextRun version = shell_version_text("halvore 0.1.0-alpha.1", view);
    EXPECT_NEAR(pixel_of(version, view)[0], 240 + 590 * 2.25f, 1e-3);
    EXPECT_NEAR(pixel_of(version, view)[1], 41 * 2.25f, 1e-3);
    EXPECT_EQ(version.align, TextAlign::Right);
    EXPECT_EQ(version.colour, (std::array<float, 4>{70 / 255.0f, 160 / 255.0f, 70 / 255.0f, 1}));

    const BitmapFont font = even_font(10, 20);
    ShellMenu menu;
    menu.top = 42;
    menu.rows.push_back(plain_row("a", std::nullopt, 100));
    const NoticeBox box = build_notice_box("one two\nthree", menu, font, view);
    // Two lines of 20 / 2.25 units, the box 16 units more, resting on y 438.
    const float pitch = 20.0f / 2.25f;
    const float top = 438 - (2 * pitch + 16);
    const auto q = quads(box.batches, menu_art());
    // The box itself and two edges; the last one is the bottom line, which starts one unit above
    // 438.
    ASSERT_EQ(q.size(), 3u);
    EXPECT_FLOAT_EQ(q[0].y0, top * 2.25f);
    EXPECT_FLOAT_EQ(q[0].x0, 240 + 56 * 2.25f);
    EXPECT_FLOAT_EQ(q[0].x1, 240 + 586 * 2.25f);
    EXPECT_FLOAT_EQ(q[0].colour[3], 208 / 255.0f);
    EXPECT_FLOAT_EQ(q[2].y0, 437 * 2.25f);
    EXPECT_EQ(box.text.text, "one two\nthree");
    // The text sits 8 units inside the box on each side, 64 against 56, which accounts for the 16
    // units added to the height.
    EXPECT_NEAR(pixel_of(box.text, view)[0], std::round(240 + 64 * 2.25f), 1e-3);
    EXPECT_NEAR(pixel_of(box.text, view)[1], std::round((top + 8) * 2.25f), 1e-3);

    // Ten lines under a row at 400 keep one.
    menu.rows.push_back(plain_row("b", std::nullopt, 400));
    EXPECT_EQ(build_notice_box("1\n2\n3\n4\n5\n6\n7\n8\n9\n10", menu, font, view).text.text, "1");
    // A font with a line height of 0 must still give its one line, although the number of lines
    // that fit cannot be found by dividing by that height.
    EXPECT_EQ(build_notice_box("x", menu, even_font(10, 0), view).text.text, "x");
}

// ---- The loading screen ------------------------------------------------------------------------

TEST(LoadingScreen, StagesAndTitle) {
    LoadingScreen screen = loading_title({});
    EXPECT_EQ(screen, (LoadingScreen{"Loading...", {}, 0.0f}));
    // An empty string in the table is kept as an empty line, while an id that is absent falls back
    // to the built-in English text; 4506 shows the first, the other stages the second.
    const GameStrings strings{{4506, ""}, {4504, "Welt"}, {5091, "Laden"}};
    EXPECT_EQ(loading_title(strings).title, "Laden");
    for (std::uint8_t s = 0; s < kLoadStages; ++s) push_loading_stage(screen, s, strings);
    EXPECT_EQ(screen.lines.size(), 14u);
    EXPECT_EQ(screen.lines[0], "Mission read...");
    EXPECT_EQ(screen.lines[2], "");
    EXPECT_EQ(screen.lines[5], "Welt");
    EXPECT_EQ(screen.lines[13], "World creation completed...");
    EXPECT_EQ(screen.progress, 1.0f);
    // Progress follows the stage just pushed, (12 + 1) / 14, and can therefore go back from 1.
    // Stage 14 is out of range: it adds no line and returns the progress unchanged, hence 15 lines
    // and not 16.
    EXPECT_EQ(push_loading_stage(screen, 12, {}), 13.0f / 14.0f);
    EXPECT_EQ(push_loading_stage(screen, 14, {}), 13.0f / 14.0f);
    EXPECT_EQ(screen.lines.size(), 15u);
}

TEST(LoadingFrame, StagesFromTheSyntheticInstall) {
    const ShellView view = shell_view(1920, 1080, false);
    const BitmapFont& font = menu_font();
    struct Case {
        std::uint8_t stages;
        std::size_t cells;
    };
    // The bar has eight cells: 1/14 of it is 0.57 and already shows one, 7/14 shows four and 14/14
    // all eight.
    for (const Case c : {Case{1, 1}, Case{7, 4}, Case{14, 8}}) {
        SCOPED_TRACE(c.stages);
        LoadingScreen screen = loading_title({});
        for (std::uint8_t s = 0; s < c.stages; ++s) push_loading_stage(screen, s, {});
        const LoadingFrame frame = build_loading_frame(screen, font, font, view);
        const auto q = quads(frame.batches, menu_art());
        // The backdrop, the cells, then the frame's four edges.
        ASSERT_EQ(q.size(), 1 + c.cells + 4);
        // "Loading..." is 10 glyphs of 8 + 1: 90 pixels, so n = 12 and a pitch of 13 pixels.
        const float x0 = 240 + std::round((1440 - 104) * 0.5f);
        EXPECT_NEAR(q[1].x0, x0, 1e-3);
        EXPECT_NEAR(q[1].x1, x0 + 11, 1e-3);
        EXPECT_NEAR(q[1].y0, 540, 1e-3);
        EXPECT_NEAR(q[1].y1, 540 + 36, 1e-3);
        // Quad 0 is the backdrop, so q[c.cells] is the last cell.
        EXPECT_NEAR(q[c.cells].x0, x0 + 13 * static_cast<float>(c.cells - 1), 1e-3);
        EXPECT_EQ(q[1].colour, (std::array<float, 4>{50 / 255.0f, 225 / 255.0f, 50 / 255.0f, 1}));
        // The frame's edges are one pixel thick: the top one spans 537 to 538 and reaches 3 pixels
        // left of the first cell and 2 past the bar's end.
        const Quad& top = q[1 + c.cells];
        EXPECT_NEAR(top.x0, x0 - 3, 1e-3);
        EXPECT_NEAR(top.y0, 537, 1e-3);
        EXPECT_NEAR(top.x1, x0 + 104 + 2, 1e-3);
        EXPECT_NEAR(top.y1, 538, 1e-3);
        const Quad& right = q.back();
        EXPECT_NEAR(right.x0, x0 + 105, 1e-3);
        EXPECT_NEAR(right.y1, 540 + 36 + 2, 1e-3);

        ASSERT_EQ(frame.title_texts.size(), 1u);
        EXPECT_EQ(frame.title_texts[0].text, "Loading...");
        // The title is centred by its measured width: (1440 - 90) / 2 = 675.
        EXPECT_NEAR(pixel_of(frame.title_texts[0], view)[0], 240 + 675, 1e-3);
        EXPECT_NEAR(pixel_of(frame.title_texts[0], view)[1], 540 - 22, 1e-3);
        ASSERT_EQ(frame.line_texts.size(), c.stages);
        // Lines 17 pixels apart (line height 16 + 1, over a scale of 2.25: 8 units), the last ending at 460.
        for (std::size_t j = 0; j < c.stages; ++j) {
            const TextRun& line = frame.line_texts[j];
            EXPECT_EQ(line.text, loading_stage_text(static_cast<std::uint8_t>(j), {}));
            EXPECT_NEAR(pixel_of(line, view)[0], std::round(240 + 5 * 2.25f), 1e-3);
            EXPECT_NEAR(pixel_of(line, view)[1], std::round((460 - 8.0f * static_cast<float>(c.stages - j)) * 2.25f), 1e-3);
            // Each further line is darker by two steps of 255, so the first one shown is the
            // brightest.
            const float d = 2.0f * static_cast<float>(j);
            EXPECT_EQ(line.colour, (std::array<float, 4>{(100 - d) / 255, (255 - d) / 255, (100 - d) / 255, 1}));
        }
    }
}

TEST(LoadingFrame, EdgeCases) {
    const ShellView view = shell_view(1440, 1080, false);
    // Ten glyphs of 20 pixels are 200 wide, which gives n = 200 / 8 + 1 = 26, cells of 25 and a
    // pitch of 27. The bar is 8 x 27 = 216 pixels and starts at (1440 - 216) / 2 = 612.
    LoadingScreen screen{.title = std::string(10, 'x'), .lines = {}, .progress = 0.5f};
    const BitmapFont wide = even_font(20, 16);
    auto q = quads(build_loading_frame(screen, wide, wide, view).batches, menu_art());
    ASSERT_EQ(q.size(), 1u + 4 + 4);
    EXPECT_EQ(q[1].x0, 612);
    EXPECT_EQ(q[1].x1, 637);
    EXPECT_EQ(q[2].x0, 639);
    EXPECT_EQ(q[5].x1, 612 + 216 + 2);  // the frame's top edge

    // A Cyrillic title measures one glyph per letter: 8 x 20 pixels, so n = 21.
    screen.title = "Загрузка";
    q = quads(build_loading_frame(screen, wide, wide, view).batches, menu_art());
    EXPECT_EQ(q[1].x1 - q[1].x0, 20);

    screen.progress = 0;
    EXPECT_EQ(quads(build_loading_frame(screen, wide, wide, view).batches, menu_art()).size(), 5u);
    // A progress that is not a number counts as none: only the backdrop and the four edges are
    // left.
    screen.progress = std::nanf("");
    EXPECT_EQ(quads(build_loading_frame(screen, wide, wide, view).batches, menu_art()).size(), 5u);
    // Progress above 1 stops at eight cells: 1 + 8 + 4 = 13 quads. The empty title gives n = 1,
    // which leaves the cells no width.
    screen.progress = 7;
    screen.title.clear();
    q = quads(build_loading_frame(screen, wide, wide, view).batches, menu_art());
    ASSERT_EQ(q.size(), 13u);  // cells of width 0 at a pitch of 2
    EXPECT_EQ(q[1].x1 - q[1].x0, 0);
    EXPECT_EQ(q[2].x0 - q[1].x0, 2);

    for (int i = 0; i < 20; ++i) screen.lines.push_back(fmt::format("line {}", i));
    const LoadingFrame frame = build_loading_frame(screen, wide, wide, view);
    ASSERT_EQ(frame.line_texts.size(), 17u);
    EXPECT_EQ(frame.line_texts[0].text, "line 3");
    EXPECT_EQ(frame.line_texts[0].colour, (std::array<float, 4>{100 / 255.0f, 1, 100 / 255.0f, 1}));
    EXPECT_TRUE(build_loading_frame(screen, wide, wide, shell_view(0, 600, false)).batches.empty());
}

// ---- The briefing overlay ----------------------------------------------------------------------

TEST(BriefingOverlay, FadeBandsTitleAndSubtitles) {
    // Subtitles are looked up in two steps, from the name to an id and from the id to the string,
    // so both tables need an entry.
    formats::TextTable table;
    table.ids = {{"hello", 1}, {"long", 2}, {"empty", 3}};
    table.strings = {{1, "Hello there"}, {2, std::string(60, 'w') + " " + std::string(60, 'v')}, {3, ""}};
    const BitmapFont font = even_font(10, 15.5f);
    BriefingOverlayInput in{.fade = 1.5, .title = "Briefing", .texts = &table, .shown = "hello", .subtitles = true};

    auto o = build_briefing_text_overlay(in, 1280, 960, false, font);
    ASSERT_EQ(o.quads.size(), 3u);
    EXPECT_EQ(o.quads[0].colour, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(o.quads[1].colour, (std::array<float, 4>{0, 0, 0, 1}));
    // The bands take 75 of the 480 units at the top and the bottom. Anchors span 2, so the upper
    // band ends at 1 - 2 x 75 / 480 = 0.6875 and the lower one mirrors it.
    EXPECT_FLOAT_EQ(o.quads[1].corner_b[1], 1 - 2 * 75.0f / 480);
    EXPECT_FLOAT_EQ(o.quads[2].corner_a[1], -(1 - 2 * 75.0f / 480));
    EXPECT_EQ(o.quads[2].corner_b, (std::array<float, 2>{1, -1}));
    ASSERT_EQ(o.title_runs.size(), 1u);
    // The title stands at (20, 20) units, and 960 / 480 gives the scale of 2: 2 x 20 x 2 / 1280 -
    // 1 = -0.9375.
    EXPECT_EQ(o.title_runs[0].anchor, (std::array<float, 2>{2 * 20 * 2.0f / 1280 - 1, 1 - 2 * 20 * 2.0f / 960}));
    EXPECT_EQ(o.title_runs[0].scale, 2.0f);
    EXPECT_FLOAT_EQ(o.title_runs[0].colour[0], 128 / 255.0f);
    ASSERT_EQ(o.subtitle_runs.size(), 1u);
    EXPECT_EQ(o.subtitle_runs[0].text, "Hello there");
    EXPECT_FLOAT_EQ(o.subtitle_runs[0].anchor[1], 1 - 2 * 410 * 2.0f / 960);

    // Fades outside 0 to 1 are clamped, as 1.5 was above, and one that is not a number counts as
    // 0. Half is 127.5 and rounds to 128. `in` keeps the last value afterwards, which the text
    // checks below do not depend on.
    for (const auto& [fade, alpha] : std::vector<std::pair<double, float>>{{-0.5, 0}, {0.5, 128 / 255.0f}, {std::nan(""), 0}}) {
        in.fade = fade;
        EXPECT_FLOAT_EQ(build_briefing_text_overlay(in, 1280, 960, false, font).quads[0].colour[3], alpha);
    }

    // No subtitle without the flag, for an unknown or empty text, without a table.
    for (const auto& change : std::vector<std::function<void(BriefingOverlayInput&)>>{
             [](BriefingOverlayInput& b) { b.subtitles = false; }, [](BriefingOverlayInput& b) { b.shown = "gone"; },
             [](BriefingOverlayInput& b) { b.shown = "empty"; }, [](BriefingOverlayInput& b) { b.shown.reset(); },
             [](BriefingOverlayInput& b) { b.texts = nullptr; }}) {
        // Each change is made to a fresh copy, so it alone can be the reason that the subtitle is
        // gone. The title has to stay.
        BriefingOverlayInput b = in;
        change(b);
        EXPECT_TRUE(build_briefing_text_overlay(b, 1280, 960, false, font).subtitle_runs.empty());
        EXPECT_EQ(build_briefing_text_overlay(b, 1280, 960, false, font).title_runs.size(), 1u);
    }

    // 120 glyphs and a space: 1210 font pixels. At 1280 x 720 unstretched the limit is
    // 0.98 x 1280 / 1.5 = 836 pixels, so two lines 16 units apart (the line height rounded).
    in.shown = "long";
    o = build_briefing_text_overlay(in, 1280, 720, false, font);
    ASSERT_EQ(o.subtitle_runs.size(), 2u);
    EXPECT_FLOAT_EQ(o.subtitle_runs[1].anchor[1], 1 - 2 * (410 + 16) * 1.5f / 720);
    EXPECT_FLOAT_EQ(o.subtitle_runs[1].anchor[0], 2 * 10 * 1.5f / 1280 - 1);
    // 640 pixels: one line across a 16:9 window; stretched, or at 4:3, the limit is 98 % of the
    // 640 units, 627 pixels.
    table.strings[2] = std::string(62, 'w') + " " + std::string(1, 'v');
    EXPECT_EQ(build_briefing_text_overlay(in, 1280, 720, false, font).subtitle_runs.size(), 1u);
    EXPECT_EQ(build_briefing_text_overlay(in, 1280, 720, true, font).subtitle_runs.size(), 2u);
    EXPECT_EQ(build_briefing_text_overlay(in, 640, 480, false, font).subtitle_runs.size(), 2u);
    EXPECT_TRUE(build_briefing_text_overlay(in, 0, 0, false, font).quads.empty());

    const sim::BriefingState state = sim::new_briefing_state({});
    const BriefingOverlayInput from_state = briefing_overlay_input(state, "T", &table, true);
    EXPECT_EQ(from_state.fade, state.fade);
    // A new briefing has no text to show yet, so the optional name must be empty.
    EXPECT_FALSE(from_state.shown);
}

// ---- Fonts by layout size ----------------------------------------------------------------------

TEST(ShellFonts, ReloadedWhenTheLayoutSizeChanges) {
    TempDir dir;
    // The ui files are copied because a library is deleted further down, which must not touch the
    // shared install.
    for (const auto& file : test::synthetic_install_files())
        if (file.path.starts_with("ui/")) dir.write(file.path, file.bytes);
    ShellFonts fonts;
    // The returned list holds one message for each font that failed, so empty means success.
    EXPECT_TRUE(refresh_shell_fonts(dir.path(), shell_view(640, 480, false), fonts).empty());
    ASSERT_TRUE(fonts.slots[0] && fonts.slots[1]);
    EXPECT_EQ(fonts.loaded_size, (std::array<std::uint32_t, 2>{640, 480}));
    fonts.slots[0]->line_height = 99;  // marks the loaded font
    // 700 x 500 still has a 640 x 480 layout, so nothing is reloaded and the mark of 99 survives.
    // A reload at every change of window size would have put 16 back.
    EXPECT_TRUE(refresh_shell_fonts(dir.path(), shell_view(700, 500, false), fonts).empty());
    EXPECT_EQ(fonts.slots[0]->line_height, 99);
    EXPECT_TRUE(refresh_shell_fonts(dir.path(), shell_view(1920, 1080, false), fonts).empty());
    EXPECT_EQ(fonts.slots[0]->line_height, 16);
    EXPECT_EQ(fonts.loaded_size, (std::array<std::uint32_t, 2>{1024, 768}));

    fonts.slots[1]->line_height = 77;
    std::filesystem::remove(dir.path() / "ui/font.lib");
    // Both fonts fail and are reported in slot order, yet the old ones stay in their slots, as the
    // mark of 77 shows, so there is still something to draw with.
    EXPECT_THAT(refresh_shell_fonts(dir.path(), shell_view(800, 600, false), fonts),
                ElementsAre("no MENU_FONT: no ui/font.lib", "no GAME_FONT: no ui/font.lib"));
    EXPECT_EQ(fonts.slots[1]->line_height, 77);
    // The size is recorded even though loading failed. The next call at that size therefore does
    // not try again or repeat the messages.
    EXPECT_EQ(fonts.loaded_size, (std::array<std::uint32_t, 2>{800, 600}));
    EXPECT_TRUE(refresh_shell_fonts(dir.path(), shell_view(800, 600, false), fonts).empty());
}

}  // namespace
}  // namespace halvore::world
