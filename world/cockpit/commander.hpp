#pragma once
// The commander cockpit of the two command modes: a page bar down the left edge (the hero button,
// eight page buttons, chat, map and system), the open page beside it (pages 1 to 3 list the
// player's robots of one kind with the orders the selection takes, 5 to 8 the player's buildings
// of one kind), the top bar, the satellite map, the hint box, the drag box and the cursor. The
// clicks on this geometry are world/cockpit/commander_input's; both read the tables here.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "world/cockpit/cockpit.hpp"

namespace halvore::world {

enum class PageBarAction : std::uint8_t { Hero = 0, Page = 1, Chat = 2, Map = 3, System = 4 };

struct PageBarRow {
    bool separator = false;
    PageBarAction action = PageBarAction::Hero;
    std::uint8_t page = 0;
    float top = 0.0f;
    std::uint32_t tooltip = 0;
    std::string_view icon;
};
extern const std::array<PageBarRow, 16> kPageBar;

struct CommanderPageInfo {
    std::uint8_t bar_row = 0;
    std::uint32_t mask = 0;
    bool exact = false;
    std::uint32_t title = 0;
    float first_row = 0.0f;
};
// Pages 1 to 8; none for another number.
std::optional<CommanderPageInfo> commander_page(std::uint8_t page);

// Keeps, for the masks of the research centre and the factory, only units of exactly that type
// word; any other mask keeps every unit. Order kept.
void keep_exact_building_type(std::vector<std::uint64_t>& units, std::uint32_t mask, const Play& play);
// The first selected building when it is a factory.
std::optional<std::uint64_t> selected_factory(std::optional<std::uint64_t> first, const Play& play);

// The rows of a robot page (1 to 3) and of a building page (4 to 8).
std::vector<std::uint64_t> commander_page_units(const Play& play, std::uint8_t page);
// How many order rows fit below the order header at y.
std::size_t commander_order_rows(const CommanderView& view, float header_y);

// Once a frame in a command mode, before drawing: row flags, the page bar's motion, the open
// page's upkeep and the order list of the selection.
void update_commander_view(Cockpit& cockpit, Play& play, double now_ms);
// The preview requests of the frame (the building ghost's).
std::vector<PreviewRequest> commander_panel(Cockpit& cockpit, UiPainter& painter, const Play& play, double now_ms,
                                            const std::array<float, 16>& camera);
void draw_cursor(const Cockpit& cockpit, UiPainter& painter, std::uint8_t kind, double now_ms);

}  // namespace halvore::world
