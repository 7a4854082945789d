#pragma once
// The wingman panel in the HUD's top-left corner (one row per wingman with its lamp, icons, life
// gauge and name, and the list of orders while the wingman menu waits for one), and the small
// drawers of an object row that the satellite map's bar and the commander pages share.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "world/cockpit/cockpit.hpp"
#include "world/play/play_orders.hpp"

namespace halvore::world {

// The rows and order lines come from `wingman_menu_view`: an order line is lit only when the
// current target allows its order for the chosen wingmen.
void wingman_panel(const Cockpit& cockpit, UiPainter& painter, const Play& play);

struct IconSlot {
    bool icon = false;
    UiPoint cell{};  // on page ui_menu
};
struct IconCells {
    std::array<IconSlot, 2> slots;
    std::uint32_t tint = 0xFFFFFFFFu;
};
IconCells unit_icon_cells(const Play& play, std::uint64_t object);
std::string object_status_text(const Cockpit& cockpit, const Play& play, std::uint64_t object);
void draw_object_gauge(const Cockpit& cockpit, UiPainter& painter, const Play& play, std::uint64_t object, float x0,
                       float y0, float x1);
void draw_ui_menu_icon(const Cockpit& cockpit, UiPainter& painter, UiPoint cell, UiPoint at, std::uint32_t argb);

}  // namespace halvore::world
