#pragma once
// The mouse over the commander cockpit: whether a point lies over its interface (then the world
// under it is not picked), what a left press on it does, and opening a page with what it shows
// selected. Points come twice: L pinned to the window's top-left corner, R to its top-right
// (both in interface units), as the pages and the map are drawn.
#include <cstdint>
#include <variant>

#include "world/cockpit/commander.hpp"
#include "world/cockpit/factory.hpp"

namespace halvore::world {

namespace commander_click_result {
struct Handled {
    bool operator==(const Handled&) const = default;
};
struct PassToWorld {
    bool operator==(const PassToWorld&) const = default;
};
// An order button whose order waits for a place in the world: 1 a route, 6 a guard post, 10 to 16
// a building site of buildable kind button - 10, 17 to 23 an upgrade.
struct BeginOrder {
    std::uint8_t button = 0;
    bool operator==(const BeginOrder&) const = default;
};
struct FactoryOrder {
    std::uint64_t factory = 0;
    FactoryHit hit;
    bool operator==(const FactoryOrder&) const = default;
};
}  // namespace commander_click_result
using CommanderClick = std::variant<commander_click_result::Handled, commander_click_result::PassToWorld,
                                    commander_click_result::BeginOrder, commander_click_result::FactoryOrder>;

// The left and right points of a window pixel under the painter's scales.
std::array<UiPoint, 2> commander_points(const UiScreen& screen, UiPoint pixel);

bool commander_covers_point(const CommanderView& view, const Play& play, bool map_shown, UiPoint left, UiPoint right);
// A left press while no building ghost exists.
CommanderClick commander_click(CommanderView& view, Play& play, MapState& map, UiPoint left, UiPoint right, double now_ms);
void commander_open_page(CommanderView& view, Play& play, std::uint8_t page, double now_ms);
// The page keys: the page opens with the bar open.
void commander_open_page_by_key(CommanderView& view, Play& play, std::uint8_t page, double now_ms);

}  // namespace halvore::world
