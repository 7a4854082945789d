#pragma once
// The contents of each shell screen, rebuilt from the `Shell` at every use: titles, rows with their
// captions, styles and actions, the button bar and the frame's place in the 640 x 480 space.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "world/shell/shell.hpp"

namespace halvore::world {

struct MenuEntry {
    std::string caption;
    std::optional<ShellAction> action;
};

ShellMenu build_shell_menu(const Shell& shell);
ShellMenu build_list_screen(std::uint64_t scroll, std::string_view background, std::string title,
                            const std::vector<MenuEntry>& entries, ShellAction back);
// Every "%s" replaced by the value, left to right.
std::string fill_caption_placeholder(std::string_view caption, std::string_view value);

// A saved-game slot as the load screen lists it. The kind says whether the slot can be taken up
// (6) or not (7); the number is the slot the item stands for.
struct SlotItem {
    std::string label;
    std::uint8_t kind = 0;
    std::uint64_t number = 0;
};
inline constexpr std::uint8_t kSlotLoadable = 6;
// One item per entry, numbered from `first`: an entry's state 1 (loadable) or 2 (not) gives its kind
// as (state - 1) | 6, and an empty label shows "empty".
std::vector<SlotItem> slot_items(std::span<const SlotEntry> entries, std::uint64_t first);

// A row placed at y, enabled exactly when it has an action.
ShellRow plain_row(std::string caption, std::optional<ShellAction> action, float y);

}  // namespace halvore::world
