#pragma once
// Orders of the player: to his wingmen through the wingman menu, to his factories from the
// factory page; and what a clan may still build: its free robot slots and whether its research
// opens a design.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace halvore::world {

struct Play;

// The clan's minds less its living robots (the living hero counts for the player's clan) and the
// robots its factories were started on; never below 0.
std::uint64_t free_robot_slots(const Play& play, std::int64_t clan);
// Whether every component of the design at `path` is available, researched and known to the clan.
bool design_by_name_for_clan(Play& play, std::int64_t clan, std::string_view path);

// The game texts of the wingman menu's seven rows; the digit r + 1 chooses row r.
inline constexpr std::array<std::uint32_t, 7> kWingmanRows = {5000, 5008, 5002, 5003, 5004, 5005, 5007};

// A digit (1 to 9) of the wingman menu: picks a wingman, or gives the chosen ones the row's order.
// False only while the menu is off.
bool order_wingmen(Play& play, std::uint8_t digit);

struct WingmanEntry {
    std::uint64_t digit = 0;  // the wingman's number, from 1
    std::uint64_t robot = 0;
    bool chosen = false;
    bool operator==(const WingmanEntry&) const = default;
};
struct WingmanMenuView {
    std::vector<WingmanEntry> entries;                   // at most 16
    std::vector<std::pair<std::uint32_t, bool>> rows;    // (text, allowed), only while ordering
    bool picking = false;
};
// One row per order item, in order: its word and whether the current target allows the item's mode
// (its position) for the chosen wingmen (`all_small`: every one of size class 1 or 2).
std::vector<std::pair<std::uint32_t, bool>> collect_allowed_orders(std::span<const std::uint32_t> items, const Play& play,
                                                                   bool all_small);
// None without wingmen.
std::optional<WingmanMenuView> wingman_menu_view(const Play& play);

// Actions of the factory page: 0 nothing, 1 a run, 2 a batch run (each stops a running one of its
// kind), 3 select project `value`, 4 clear the selection, 5 leave the factory screen.
void factory_order(Play& play, std::uint64_t id, std::uint8_t action, std::uint64_t value);
bool start_factory_production(Play& play, std::size_t index, bool batch);

}  // namespace halvore::world
