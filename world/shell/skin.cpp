/*
 * Loads the menu art from a game folder and lays it out as textured quads and texts for the shell.
 * Resource sections name pages in texture libraries, and skin files then cut named elements out of
 * those pages, so textures have to be loaded before elements. Drawing starts from a view that fits
 * the 640 x 480 space into the window; pictures and texts pushed afterwards collect in a painter.
 * Quads are placed relative to the view's area and need its offset added at the end, while texts
 * carry the offset from the start.
 */
#include "world/shell/skin.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "formats/cfg.hpp"
#include "formats/gamefolder.hpp"
#include "formats/reader.hpp"
#include "formats/texm.hpp"
#include "formats/vtar.hpp"
#include "platform/arith.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "world/shell/shell.hpp"

namespace halvore::world {
namespace {

using platform::Result;

constexpr Rgba kWhite{1.0f, 1.0f, 1.0f, 1.0f};

std::unexpected<platform::Error> no_file(std::string_view name) { return platform::fail(fmt::format("no {}", name)); }

// The path goes through the game folder lookup first; a failed lookup is reported under the path
// as asked for, and the read is capped at the small-file limit.
Result<formats::CfgText> read_game_cfg(const std::filesystem::path& game, std::string_view cfg_path) {
    const auto path = formats::resolve_game_path(game, cfg_path);
    if (!path) return no_file(cfg_path);
    HV_TRY_ASSIGN(const auto bytes, formats::read_whole_file(*path, formats::kMaxSmallFileBytes));
    return formats::read_cfg_text(formats::Bytes(bytes));
}

// The pages of one library, appended in directory order.
platform::Status append_library_pages(const std::filesystem::path& library, std::vector<platform::UiPage>& pages) {
    HV_TRY_ASSIGN(const formats::VtarArchive archive, formats::open_vtar_archive(library));
    for (const formats::VtarEntry& entry : archive.entries) {
        HV_TRY_ASSIGN(const formats::Bytes bytes, formats::vtar_entry_data(archive, entry));
        HV_TRY_ASSIGN(formats::TexmImage image, formats::read_texm(bytes, entry.name));
        // Checked before `front()`, which is undefined on an empty list. Only the first level is
        // kept, so the page has the image's full width and height.
        if (image.levels.empty()) return platform::fail(fmt::format("{}: the texture has no picture", entry.name));
        pages.push_back({.name = entry.name, .rgba = std::move(image.levels.front()), .width = image.width,
                         .height = image.height});
    }
    return {};
}

// The first line whose key matches without regard to case, unquoted.
std::optional<std::string_view> element_value(const formats::CfgObject& object, std::string_view key) {
    // The result is a view, so the parsed file has to stay alive while it is used. When a key is
    // repeated, the first line wins.
    for (const auto& [k, v] : object.lines)
        if (platform::ascii_iequals(k, key)) return formats::cfg_unquoted(v);
    return std::nullopt;
}

// An absent key and a value that is no number both give nullopt, so callers treat them alike.
std::optional<float> element_number(const formats::CfgObject& object, std::string_view key) {
    const auto value = element_value(object, key);
    if (!value) return std::nullopt;
    const auto number = platform::parse_f32(*value);
    if (!number) return std::nullopt;
    return *number;
}

// Rounds degrees to the nearest quarter turn and wraps into 0 to 3. `fmod` keeps the sign, hence
// the added 4: -90 gives -1, then 3; 450 gives 5, then 1.
std::uint8_t quarter_turns(float rotate) {
    float turns = std::fmod(std::round(rotate / 90.0f), 4.0f);
    if (turns < 0.0f) turns += 4.0f;
    return platform::saturate_cast<std::uint8_t>(turns);
}

// The target is always one row high, so an element of another height is scaled to 25 units. The
// texture width is separate from the element's own so that a caller can show only its left part.
void push_element(ShellPainter& painter, const SkinElement& e, float x0, float x1, float y, float texture_width) {
    push_page_picture(painter, e.page, {e.x, e.y, texture_width, e.height}, {x0, y, x1, y + kRowHeight});
}

}  // namespace

Result<UiTextures> load_ui_textures(const std::filesystem::path& game, std::string_view cfg_path,
                                    std::span<const std::string_view> sections) {
    HV_TRY_ASSIGN(const formats::CfgText cfg, read_game_cfg(game, cfg_path));
    UiTextures textures;
    for (const std::string_view section : sections) {
        const formats::CfgObject* object = formats::find_cfg_object(cfg, section);
        if (!object) return platform::fail(fmt::format("no {} resource", section));
        const auto library_value = formats::cfg_value(*object, "library");
        if (!library_value) return platform::fail(fmt::format("the {} name no library", section));
        const std::string_view library = formats::cfg_unquoted(*library_value);
        const auto library_path = formats::resolve_cfg_path(game, library);
        if (!library_path) return no_file(library);
        // Indices in a section count from the start of its own library, while `names` holds
        // positions in the joint page list. With 10 pages already loaded, index 3 of the next
        // library becomes page 13.
        const std::size_t base = textures.pages.size();
        HV_TRY(append_library_pages(*library_path, textures.pages));
        const std::size_t entries = textures.pages.size() - base;
        for (const auto& [key, value] : object->lines) {
            if (key == "type") continue;
            const auto index = platform::parse_u64(formats::cfg_unquoted(value));
            // Values that are no number or lie past the library's end are skipped without failing
            // the load. A key repeated in a later section replaces the earlier page.
            if (index && *index < entries) textures.names[key] = base + static_cast<std::size_t>(*index);
        }
    }
    return textures;
}

Result<UiTextures> load_game_ui_textures(const std::filesystem::path& game) {
    constexpr std::array<std::string_view, 1> sections{"textures"};
    return load_ui_textures(game, "ui/game_resources.cfg", sections);
}

Result<SkinElements> load_skin_elements(const std::filesystem::path& game, const UiTextures& textures,
                                        std::span<const std::string_view> cfg_paths) {
    SkinElements elements;
    for (const std::string_view cfg_path : cfg_paths) {
        HV_TRY_ASSIGN(const formats::CfgText cfg, read_game_cfg(game, cfg_path));
        for (const formats::CfgObject& object : cfg.objects) {
            const auto texture = element_value(object, "texture");
            const auto x = element_number(object, "offset_x");
            const auto y = element_number(object, "offset_y");
            const auto w = element_number(object, "width");
            const auto h = element_number(object, "height");
            // An object lacking any of these five values is not a drawable element; it is passed
            // over and the rest of the file still loads.
            if (!texture || !x || !y || !w || !h) continue;
            const auto page = textures.names.find(*texture);
            // A page beyond what an element can name is no page of its.
            if (page == textures.names.end() || page->second > std::numeric_limits<std::uint16_t>::max()) continue;
            // Stored under the lower-case name because the drawing lookup lowers its name too. An
            // element defined again, in the same or a later file, replaces the former one.
            elements[platform::ascii_lower(object.name)] = {
                .x = *x, .y = *y, .width = *w, .height = *h, .page = static_cast<std::uint16_t>(page->second),
                .quarter_turns = quarter_turns(element_number(object, "rotate").value_or(0.0f))};
        }
    }
    return elements;
}

Result<MenuTextures> load_menu_textures(const std::filesystem::path& game) {
    constexpr std::array<std::string_view, 2> sections{"textures", "backgrounds"};
    constexpr std::array<std::string_view, 1> skins{kShellControls};
    MenuTextures art;
    HV_TRY_ASSIGN(art.textures, load_ui_textures(game, kMenuResources, sections));
    // Elements store page indices into `art.textures`, so the textures must already be filled and
    // the two must stay together.
    HV_TRY_ASSIGN(art.elements, load_skin_elements(game, art.textures, skins));
    if (!art.elements.contains("tile")) return platform::fail(fmt::format("{} has no {}", kShellControls, "tile"));
    return art;
}

// Without stretching, the smaller of the two ratios keeps the 4:3 shape and the rest becomes bars.
// A 1920 x 1080 window gives scale 2.25, area 1440 x 1080 and offset 240, 0. Rounding keeps the
// offset on whole pixels.
ShellView shell_view(float window_width, float window_height, bool stretch) {
    ShellView view{.offset = {0.0f, 0.0f}, .window = {window_width, window_height}, .area = {window_width, window_height},
                   .stretch = stretch};
    if (!stretch) {
        const float scale = std::min(window_width / 640.0f, window_height / 480.0f);
        view.area = {640.0f * scale, 480.0f * scale};
        view.offset = {std::round((window_width - view.area[0]) / 2.0f), std::round((window_height - view.area[1]) / 2.0f)};
    }
    return view;
}

UiPoint shell_view_scale(const ShellView& view) { return ui_scale({view.area[0], view.area[1], view.stretch}); }

// Picks the layout by the height of the area, not of the window. The scale stays 1 from 480 up to
// 1440 pixels and grows beyond: 2160 gives 1.5. Below 480 it shrinks instead, so 240 gives 0.5.
ShellLayout shell_layout_size(const ShellView& view) {
    const float h = view.area[1];
    if (h >= 768.0f) return {1024, 768, std::max(h / 1440.0f, 1.0f)};
    if (h >= 600.0f) return {800, 600, 1.0f};
    if (h >= 480.0f) return {640, 480, 1.0f};
    return {640, 480, h / 480.0f};
}

// Inverse of `shell_to_window_coords`. A point in the left or top bar comes out negative.
UiPoint window_to_shell_coords(const ShellView& view, UiPoint point) {
    const auto [sx, sy] = shell_view_scale(view);
    return {(point[0] - view.offset[0]) / sx, (point[1] - view.offset[1]) / sy};
}

UiPoint shell_to_window_coords(const ShellView& view, UiPoint point) {
    const auto [sx, sy] = shell_view_scale(view);
    return {point[0] * sx + view.offset[0], point[1] * sy + view.offset[1]};
}

// Divides by the whole window, so the pixel must already include the view's offset. The y axis
// flips: pixel row 0 becomes 1 and the bottom edge -1.
std::array<float, 2> window_pixel_to_ndc(const ShellView& view, UiPoint pixel) {
    return {pixel[0] / view.window[0] * 2.0f - 1.0f, 1.0f - pixel[1] / view.window[1] * 2.0f};
}

UiPainter begin_shell_painter(const ShellView& view) {
    UiPainter painter = new_ui_painter({view.area[0], view.area[1], view.stretch}, nullptr, nullptr);
    painter.anchor = {0.0f, 0.0f};
    painter.layer = 0;
    // The window's corners are taken back into interface units, reaching past the 640 x 480 space
    // where there are bars. Once `move_by_offset` has run, the black quad covers the full window.
    // It is pushed first so that later pictures come after it.
    const UiPoint a = window_to_shell_coords(view, {0.0f, 0.0f});
    const UiPoint b = window_to_shell_coords(view, view.window);
    const std::array<UiPoint, 4> corners{{{a[0], a[1]}, {b[0], a[1]}, {b[0], b[1]}, {a[0], b[1]}}};
    push_ui_quad(painter, 0, corners, {}, 0, 0, {0.0f, 0.0f, 0.0f, 1.0f});
    return painter;
}

// The painter keeps the addresses of the textures and the font, so both must outlive it.
ShellPainter new_shell_painter(const MenuTextures& textures, const platform::BitmapFont* font, const ShellView& view) {
    return {.ui = begin_shell_painter(view), .texts = {}, .menu_textures = &textures, .font = font, .view = view,
            .ui_scale = shell_layout_size(view).ui_scale};
}

void push_page_picture(ShellPainter& painter, std::size_t page, UiBox source, UiRect target) {
    // The quad stores its page in 16 bits; a larger index would wrap round to some other page.
    if (page > std::numeric_limits<std::uint16_t>::max()) return;
    const auto [sx, sy] = shell_view_scale(painter.view);
    // Half a window pixel expressed in interface units: at scale 2 it is 0.25, which scaling turns
    // back into 0.5.
    const float dx = 0.5f / sx, dy = 0.5f / sy;
    const float left = target.left + dx, right = target.right + dx, top = target.top + dy, bottom = target.bottom + dy;
    const std::array<UiPoint, 4> corners{{{left, top}, {right, top}, {right, bottom}, {left, bottom}}};
    const float u0 = source.x + 0.5f, v0 = source.y + 0.5f, u1 = source.x + source.w, v1 = source.y + source.h;
    const std::array<UiPoint, 4> texels{{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}};
    push_ui_quad(painter.ui, 0, corners, texels, 1, static_cast<std::uint16_t>(page), kWhite);
}

void push_skin_element(ShellPainter& painter, std::string_view name, float x0, float x1, float y) {
    // An infinite limit makes the `min` in the cut version yield the element's own width.
    push_skin_element_cut(painter, name, x0, x1, y, std::numeric_limits<float>::infinity());
}

// Limits the texels read, not the space filled: a 64 wide element with limit 16 spreads its first
// 16 texels over x0 to x1, so the caller has to shorten x1 to avoid stretching. Unknown names draw
// nothing.
void push_skin_element_cut(ShellPainter& painter, std::string_view name, float x0, float x1, float y, float max_width) {
    if (!painter.menu_textures) return;
    const auto& elements = painter.menu_textures->elements;
    const auto it = elements.find(platform::ascii_lower(name));
    if (it == elements.end()) return;
    push_element(painter, it->second, x0, x1, y, std::min(it->second.width, max_width));
}

void push_row_text(ShellPainter& painter, std::string_view text, float x, platform::TextAlign align, float y,
                   std::uint32_t argb) {
    const auto [sx, sy] = shell_view_scale(painter.view);
    const float line_height = painter.font ? painter.font->line_height : 0.0f;
    // Centres the line in its row, 12.5 being half the row height. With y 100, scale 2, no offset,
    // line height 20 and text scale 1, the top is 225 - 10 = 215. Without a font the height counts
    // as 0. The offset is included here, so texts must not be moved again.
    const UiPoint pixel{std::round(painter.view.offset[0] + x * sx),
                        std::round(painter.view.offset[1] + (y + 12.5f) * sy - 0.5f * line_height * painter.ui_scale)};
    painter.texts.push_back({.text = std::string(text),
                             .wrap = std::nullopt,
                             .anchor = window_pixel_to_ndc(painter.view, pixel),
                             .colour = unpack_argb(argb),
                             .scale = painter.ui_scale,
                             .align = align});
}

// Call it once, after the last quad is pushed: a second call would shift the same vertices again,
// and quads pushed later would miss the offset.
void move_by_offset(std::vector<platform::UiBatch>& batches, const ShellView& view) {
    for (auto& batch : batches)
        for (auto& v : batch.vertices) {
            v.x += view.offset[0];
            v.y += view.offset[1];
        }
}

}  // namespace halvore::world
