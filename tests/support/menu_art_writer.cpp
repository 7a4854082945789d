/*
 * Draws the menu's test pictures and writes the config text that points into them. families() is
 * the one source of the skin's element names: the name list, the atlas painting and the controls
 * config all follow its order, and an element's place in that order picks its cell through
 * shell_skin_element_rect. menu_texture_sections numbers the library pages by hand, so those
 * numbers and the member order in the two library functions have to change together.
 */
#include "tests/support/menu_art_writer.hpp"

#include <array>

#include "tests/support/texm_writer.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::test {
namespace {

constexpr std::uint32_t kPage = 256;
// 256 / 32 = 8 cells fit in a row and 256 / 16 = 16 rows on the page, so 128 elements is the
// limit; families() yields 71.
constexpr std::uint32_t kCellW = 32, kCellH = 16, kColumns = kPage / kCellW;

using Rgb = std::array<std::uint8_t, 3>;

// A format-0 page: one palette index per texel, the palette written B, G, R, x.
std::vector<std::uint8_t> indexed_page(const std::vector<Rgb>& colours, const std::vector<std::uint8_t>& texels) {
    std::vector<std::uint8_t> palette;
    for (const Rgb& c : colours) palette.insert(palette.end(), {c[2], c[1], c[0], 255});
    return write_texm({.width = kPage, .height = kPage, .format = 0, .palette = palette, .levels = {texels}});
}

// Families of skin elements and their colours by state (highlighted, normal, off).
struct Family {
    std::vector<std::string> names;
    Rgb colour;
};

// The order here fixes each element's number and so its cell. A family inserted in the middle
// moves the later ones, and the names, atlas and config move with it.
std::vector<Family> families() {
    const auto states = [](std::string_view a, std::string_view b, std::string_view c) {
        return std::vector<std::string>{std::string(a), std::string(b), std::string(c)};
    };
    std::vector<Family> out = {
        {states("lamp_highlight", "lamp_normal", "lamp_off"), {240, 200, 60}},
        {states("lamp1_highlight", "lamp1_normal", "lamp1_off"), {230, 150, 50}},
        {states("tile_highlight", "tile", "tile_disabled"), {80, 200, 90}},
        {states("stub_on", "stub_normal", "stub_off"), {60, 160, 200}},
        {states("tile_not_text_highlight", "tile_not_text", "tile_not_text_disabled"), {70, 140, 80}},
        {states("arrow_left_on_selected", "arrow_left_off_active", "arrow_left_disable_active"), {200, 220, 240}},
        {states("arrow_right_on_selected", "arrow_right_off_active", "arrow_right_disable_active"), {200, 220, 240}},
        {states("title_ending_on", "title_not_text_ending_on", "title_not_text_ending_off"), {150, 230, 150}},
        {states("red_light_on", "red_light_normal", "light_neytral"), {230, 50, 50}},
        {{"green_light_on", "green_light_normal"}, {50, 230, 50}},
    };
    for (const char* button : {"back_button", "ok_button", "cancel_button", "setdef_button", "scroll_up_button",
                               "scroll_down_button"}) {
        std::vector<std::string> names;
        for (const char* suffix : {"_on_selected", "_off_active", "_disable_active"}) names.push_back(std::string(button) + suffix);
        out.push_back({names, {120, 190, 230}});
    }
    for (const char* tab : {"hero_btn", "grbot_btn", "flybot_btn", "othbot_btn"}) {
        std::vector<std::string> names;
        for (const char* on : {"_on", "_off"})
            for (const char* look : {"_selected", "_active", "_alert"}) names.push_back(std::string(tab) + on + look);
        out.push_back({names, {210, 170, 240}});
    }
    return out;
}

}  // namespace

const std::vector<std::string>& shell_skin_element_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const Family& f : families()) all.insert(all.end(), f.names.begin(), f.names.end());
        return all;
    }();
    return names;
}

std::array<float, 4> shell_skin_element_rect(std::size_t index) {
    // Cells fill from left to right, then down. Element 10 is in column 10 % 8 = 2 of row 10 / 8 =
    // 1, which puts its corner at (64, 16).
    return {static_cast<float>(index % kColumns * kCellW), static_cast<float>(index / kColumns * kCellH),
            static_cast<float>(kCellW), static_cast<float>(kCellH)};
}

std::vector<CfgFixtureObject> menu_texture_sections() {
    // Each page's number is its member's position in the matching library below: elements before
    // new_ui1, and Main_side between the four Main corners and the four Opts ones.
    return {{"textures",
             {{"desc", "resource"}, {"type", "4"}, {"library", std::string(kMenuTextureLibrary)}, {"elements", "0"},
              {"new_ui1", "1"}}},
            {"backgrounds",
             {{"desc", "resource"}, {"type", "4"}, {"library", "\"" + std::string(kMenuBackgroundLibrary) + "\""},
              {"Main_lu", "0"}, {"Main_ru", "1"}, {"Main_ld", "2"}, {"Main_rd", "3"}, {"Main_side", "4"},
              {"Opts_lu", "5"}, {"Opts_ru", "6"}, {"Opts_ld", "7"}, {"Opts_rd", "8"}}}};
}

std::vector<std::uint8_t> menu_texture_library() {
    // The atlas: every element a cell of its family's colour, dimmer by state, with a dark rim.
    std::vector<Rgb> colours = {{0, 0, 0}};
    std::vector<std::uint8_t> atlas(kPage * kPage, 0);
    std::size_t index = 0;
    // index runs on across families while state restarts at 0 in each, which keeps index equal to
    // the element's place in shell_skin_element_names.
    for (const Family& f : families())
        for (std::size_t state = 0; state < f.names.size(); ++state, ++index) {
            const auto dim = [&](std::uint8_t c) { return static_cast<std::uint8_t>(c * (3 - state) / 3 + 20); };
            colours.push_back({dim(f.colour[0]), dim(f.colour[1]), dim(f.colour[2])});
            const auto code = static_cast<std::uint8_t>(colours.size() - 1);
            const auto rect = shell_skin_element_rect(index);
            const auto x0 = static_cast<std::uint32_t>(rect[0]), y0 = static_cast<std::uint32_t>(rect[1]);
            // Leaves a border of one texel on all four sides, so 30 x 14 of the cell's 32 x 16
            // texels are painted and the colours of neighbouring cells never touch.
            for (std::uint32_t y = y0 + 1; y + 1 < y0 + kCellH; ++y)
                for (std::uint32_t x = x0 + 1; x + 1 < x0 + kCellW; ++x) atlas[y * kPage + x] = code;
        }
    // The pointer: four 16 x 16 frames in the top row, an arrow whose tip brightens frame by frame.
    std::vector<Rgb> pointer_colours = {{0, 0, 0}, {255, 255, 255}, {120, 255, 120}, {60, 200, 60}, {30, 140, 30}};
    std::vector<std::uint8_t> pointer(kPage * kPage, 0);
    // Row y is y / 2 + y / 4 + 1 texels wide, from 1 at the tip to 7 + 3 + 1 = 11 in row 15, so a
    // frame stays inside its 16 columns. Frame f has its first 4 * (f + 1) rows white and the rest
    // in the three greens, so frame 3 is all white.
    for (std::uint32_t f = 0; f < 4; ++f)
        for (std::uint32_t y = 0; y < 16; ++y)
            for (std::uint32_t x = 0; x <= y / 2 + y / 4 && x < 16; ++x)
                pointer[y * kPage + 16 * f + x] = static_cast<std::uint8_t>(y < 4 * (f + 1) ? 1 : 2 + (f + y) % 3);
    return write_vtar({{"elements", vtar_code("Texm"), indexed_page(colours, atlas)},
                       {"new_ui1", vtar_code("Texm"), indexed_page(pointer_colours, pointer)}});
}

std::vector<std::uint8_t> menu_background_library() {
    std::vector<VtarMember> members;
    const auto picture = [](Rgb top, Rgb bottom, bool checks) {
        std::vector<Rgb> ramp;
        for (int i = 0; i < 256; ++i) {
            Rgb c{};
            // The channels are promoted to int, so a falling ramp can take negative steps. Green
            // from 60 to 20 at i = 127 gives 60 - 19 = 41, and i = 255 lands exactly on the bottom
            // colour.
            for (int k = 0; k < 3; ++k) c[k] = static_cast<std::uint8_t>(top[k] + (bottom[k] - top[k]) * i / 255);
            ramp.push_back(c);
        }
        std::vector<std::uint8_t> texels(kPage * kPage);
        for (std::uint32_t y = 0; y < kPage; ++y)
            for (std::uint32_t x = 0; x < kPage; ++x) {
                const bool dark = checks && ((x / 32 + y / 32) % 2 == 1);
                // The palette index is the row, which makes the vertical fade. Alternate 32-texel
                // squares take the colour from 16 rows higher; the first 16 rows have none to
                // take, so they keep their own index and show no squares.
                texels[y * kPage + x] = static_cast<std::uint8_t>(dark && y >= 16 ? y - 16 : y);
            }
        return indexed_page(ramp, texels);
    };
    for (const char* piece : {"lu", "ru", "ld", "rd"})
        members.push_back({std::string("Main_") + piece, vtar_code("Texm"), picture({20, 60, 30}, {5, 20, 10}, true)});
    members.push_back({"Main_side", vtar_code("Texm"), picture({40, 40, 70}, {10, 10, 30}, false)});
    for (const char* piece : {"lu", "ru", "ld", "rd"})
        members.push_back({std::string("Opts_") + piece, vtar_code("Texm"), picture({60, 40, 20}, {20, 10, 5}, true)});
    return write_vtar(members);
}

std::string shell_controls_cfg() {
    std::vector<CfgFixtureObject> objects;
    const auto& names = shell_skin_element_names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto r = shell_skin_element_rect(i);
        const auto number = [](float v) { return std::to_string(static_cast<int>(v)); };
        objects.push_back({names[i],
                           {{"texture", "\"elements\""}, {"offset_x", number(r[0])}, {"offset_y", number(r[1])},
                            {"width", number(r[2])}, {"height", number(r[3])}}});
    }
    return write_cfg_text(objects);
}

CfgFixtureObject game_texture_section() {
    // The digits in the names are not the values: page6 has 7 and page7 has 8, while page9 does
    // have 9.
    return {"textures",
            {{"desc", "resource"}, {"type", "4"}, {"library", "ui/ui.lib"}, {"cursor", "0"}, {"panel", "1"},
             {"radar", "2"}, {"elements", "3"}, {"ccres", "4"}, {"buttons", "5"}, {"targeter", "6"}, {"page6", "7"},
             {"page7", "8"}, {"page9", "9"}, {"ui_menu", "10"}, {"ui_menu3", "11"}, {"icons", "12"}, {"lamps", "13"}}};
}

}  // namespace halvore::test
