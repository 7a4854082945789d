#pragma once
// The game menu over a running mission and its save-slot dialog, drawn each frame in the centred
// 640 x 480 space; the program hands clicks and typed characters to the three input functions and
// acts on what they answer. Also the camera of the cockpit's 3-D previews.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "world/cockpit/cockpit.hpp"

namespace halvore::world {

// Menu actions: 0 back to play, 1 the save-slot dialog, 2 to the menus, 3 leave the mission, 4
// (the program's own fifth row, when shown) play the mission again; none under the point.
inline constexpr std::uint8_t kNoMenuItem = 255;
inline constexpr std::uint8_t kMenuAgainItem = 4;

struct SlotCancel {
    bool operator==(const SlotCancel&) const = default;
};
struct SlotConfirm {
    std::string name;  // empty: the mission's title names the save
    std::uint64_t slot = 0;
    bool operator==(const SlotConfirm&) const = default;
};
using SlotClick = std::variant<std::monostate, SlotCancel, SlotConfirm>;

void draw_title_bar(const Cockpit& cockpit, UiPainter& painter, UiPoint at, std::string_view text,
                    std::uint32_t argb);
void draw_menu_button(const Cockpit& cockpit, UiPainter& painter, UiRect rect, std::string_view text, bool enabled,
                      bool hovered);
void game_menu_frame(Cockpit& cockpit, UiPainter& painter, const Play& play);

// Points are in the centred interface space. Items 1 and 2 answer nothing in a training mission;
// the fifth row answers only when `again_row` is set.
std::uint8_t game_menu_item_at(const Play& play, UiPoint point, bool again_row = false);
// A first click on a slot row chooses it, a second on the same row starts typing its name.
SlotClick game_menu_slot_click(SlotDialog& dialog, UiPoint point);
// A typed code point (8 backspace, 13 enter) while the chosen name is being typed.
std::optional<SlotConfirm> game_menu_input(SlotDialog& dialog, std::uint32_t code);

struct PreviewCamera {
    std::array<float, 16> view_proj{};  // column vectors, stored column by column
    std::array<float, 16> transform{};
};
// A model whose bounding sphere is (centre, radius), turned by `angle` about its upright axis and
// tipped toward the camera, framed in a viewport (x, y, width, height; only the size is read).
PreviewCamera model_preview_camera(std::array<float, 3> centre, float radius, float angle,
                                   std::array<float, 4> viewport);

}  // namespace halvore::world
