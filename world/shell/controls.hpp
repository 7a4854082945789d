#pragma once
// The controls screen: the commands of four pages with their keys, a key captured for the picked
// command, the report of which command lost it, and the edited bindings handed to the program on
// acceptance. The bindings, their labels and the binding rule are the key-binding module's.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "world/shell/shell.hpp"

namespace halvore::world {

// The commands of one page, in display order.
std::span<const std::string_view> controls_page_commands(std::uint64_t page);

ControlsState new_controls_state(keys::KeyBindings bindings, keys::KeyTexts names);
void refresh_controls_screen(Shell& shell, keys::KeyBindings bindings, keys::KeyTexts names);

ShellMenu controls_screen(const Shell& shell);
void controls_action(Shell& shell, const ControlsAction& action);
// The keys the controls screen takes before the general handling; true when it took this one.
bool controls_key_input(Shell& shell, ShellKey key);
void assign_key_on_controls_screen(Shell& shell, std::string_view key, std::optional<std::string_view> hold);
void scroll_controls_list(Shell& shell, std::int64_t lines);
std::optional<std::string> controls_status_text(const Shell& shell);

// A row of the controls screen: its label, whether it is the row the screen is on, and whether a
// command of it has no key in force (`command_bindings` finds none).
struct ControlsRowSource {
    std::string label;
    std::vector<std::string_view> commands;
};
struct ControlRow {
    std::string label;
    bool current = false;
    bool unbound = false;
};
std::vector<ControlRow> control_rows(std::span<const ControlsRowSource> rows, std::optional<std::size_t> cursor,
                                     const keys::KeyBindings& bindings);

// The effective bindings' labels joined with ", ", or none.
std::optional<std::string> command_key_labels(const ControlsState& state, std::string_view command);
void bind_captured_key(ControlsState& state, std::string_view key, std::optional<std::string_view> hold);

}  // namespace halvore::world
