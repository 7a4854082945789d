#pragma once
// The interface art: texture pages and skin elements, and the 640 x 480 interface space the shell
// draws in.
//
// A cfg section names a Vtar library ("library") whose every entry becomes one page, in directory
// order; its other lines name pages by entry number ("tile = 3"), counted from the section's first
// page. Skin element files hold one object per element: the page's texture name ("texture"), the
// rectangle ("offset_x", "offset_y", "width", "height", page pixels) and an optional "rotate" in
// degrees.
//
// The interface space keeps 4:3 in the window (letterboxed) unless stretched; its scale is the
// area height / 480 on both axes, or area width / 640 across when stretched. Quads are pushed in
// interface units and land on pixels relative to the area; the frame builders add the area's
// offset once the frame is complete.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/font.hpp"
#include "platform/ui_draw.hpp"
#include "world/cockpit/hud.hpp"

namespace halvore::world {

struct UiTextures {
    std::vector<platform::UiPage> pages;
    std::map<std::string, std::size_t, std::less<>> names;  // texture name as written to page index
};

struct SkinElement {
    float x = 0.0f;  // page pixels
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    std::uint16_t page = 0;
    std::uint8_t quarter_turns = 0;
    bool operator==(const SkinElement&) const = default;
};

// By element name in ASCII lower case.
using SkinElements = std::map<std::string, SkinElement, std::less<>>;

struct MenuTextures {
    UiTextures textures;
    SkinElements elements;
};

struct ShellView {
    UiPoint offset{};  // window pixel of the area's top-left corner
    UiPoint window{};
    UiPoint area{};
    bool stretch = false;
};

struct ShellLayout {
    std::uint32_t width = 640;
    std::uint32_t height = 480;
    float ui_scale = 1.0f;
    bool operator==(const ShellLayout&) const = default;
};

// The drawing context of one shell frame.
struct ShellPainter {
    UiPainter ui;
    std::vector<platform::TextRun> texts;
    const MenuTextures* menu_textures = nullptr;
    const platform::BitmapFont* font = nullptr;  // none measures as line height 0
    ShellView view;
    float ui_scale = 1.0f;
};

inline constexpr std::string_view kMenuResources = "ui/menu_resources.cfg";
inline constexpr std::string_view kShellControls = "ui/shell_ctrls.cfg";

platform::Result<UiTextures> load_ui_textures(const std::filesystem::path& game, std::string_view cfg_path,
                                              std::span<const std::string_view> sections);
platform::Result<UiTextures> load_game_ui_textures(const std::filesystem::path& game);
platform::Result<SkinElements> load_skin_elements(const std::filesystem::path& game, const UiTextures& textures,
                                                  std::span<const std::string_view> cfg_paths);
platform::Result<MenuTextures> load_menu_textures(const std::filesystem::path& game);

// The view of a window of that size.
ShellView shell_view(float window_width, float window_height, bool stretch);
// The interface scale (x, y).
UiPoint shell_view_scale(const ShellView& view);
ShellLayout shell_layout_size(const ShellView& view);
UiPoint window_to_shell_coords(const ShellView& view, UiPoint point);
UiPoint shell_to_window_coords(const ShellView& view, UiPoint point);
// A window pixel in normalised device coordinates.
std::array<float, 2> window_pixel_to_ndc(const ShellView& view, UiPoint pixel);

// A painter over the area whose first quad blacks out the whole window.
UiPainter begin_shell_painter(const ShellView& view);
ShellPainter new_shell_painter(const MenuTextures& textures, const platform::BitmapFont* font, const ShellView& view);

// The source rectangle of a page (page pixels) over the target (interface units), textured and
// white, each corner moved by half a window pixel as every picture of the shell is.
void push_page_picture(ShellPainter& painter, std::size_t page, UiBox source, UiRect target);
// The element stretched over a 25-unit row from x0 to x1 (mirrored when x1 < x0); nothing when the
// skin lacks it.
void push_skin_element(ShellPainter& painter, std::string_view name, float x0, float x1, float y);
// As push_skin_element, the texture's width cut to `max_width` page pixels.
void push_skin_element_cut(ShellPainter& painter, std::string_view name, float x0, float x1, float y, float max_width);
// A text whose line is centred on the 25-unit row whose top is y.
void push_row_text(ShellPainter& painter, std::string_view text, float x, platform::TextAlign align, float y,
                   std::uint32_t argb);

// Adds the view's offset to every vertex.
void move_by_offset(std::vector<platform::UiBatch>& batches, const ShellView& view);

}  // namespace halvore::world
