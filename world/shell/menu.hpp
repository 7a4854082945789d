#pragma once
// The contents of each shell screen, rebuilt from the `Shell` at every use: titles, rows with their
// captions, styles and actions, the button bar and the frame's place in the 640 x 480 space.
#include <optional>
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

// A row placed at y, enabled exactly when it has an action.
ShellRow plain_row(std::string caption, std::optional<ShellAction> action, float y);

}  // namespace halvore::world
