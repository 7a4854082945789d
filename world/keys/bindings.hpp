#pragma once
// Key bindings: which key (with which key held) runs which command, merged from the game's key
// tables or the built-in defaults, the further defaults, and the user's own keys, in that order.
//
// The game's ScanCode.dsc and Command.dsc are CP1251 text, one entry a line: a name, white space,
// and the rest of the line as its label or help text.
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/lines.hpp"
#include "world/keys/tables.hpp"

namespace halvore::world::keys {

struct KeyBinding {
    std::string command;
    std::string hold;  // the key to hold, or SCAN_NULL
    std::string key;   // the key to press, or SCAN_NULL
    bool operator==(const KeyBinding&) const = default;
};

struct KeyBindings {
    std::vector<KeyBinding> base;   // the game's tables, or the built-in first keys
    std::vector<KeyBinding> extra;  // the built-in further keys that fit `base`
    std::vector<KeyBinding> user;   // keys.man and rebinding
    bool base_is_built_in = false;
    bool operator==(const KeyBindings&) const = default;
};

// The game's own names of keys and help texts of commands.
struct KeyTexts {
    std::map<std::string, std::string> scan_labels;
    std::map<std::string, std::string> command_texts;
};

// Different commands on the same keys, on pages that can be active together.
bool bindings_clash(const KeyBinding& a, const KeyBinding& b);
// For a binding of `base` or `extra`: no user binding of its command or clashing with it.
bool binding_live(const KeyBindings& bindings, const KeyBinding& b);
// As `binding_live`, or the user list holds the same binding.
bool binding_fits(const KeyBindings& bindings, const KeyBinding& b);
bool fits_list(const std::vector<KeyBinding>& list, const KeyBinding& b);

// One binding per command row, of its first default key.
KeyBindings built_in_bindings();
// `extra` filled with the further default keys that fit `base`.
KeyBindings add_extra_defaults(KeyBindings bindings);

// The live bindings of the command in `base`, then in `extra`, then its user bindings with a key.
std::vector<KeyBinding> command_bindings(const KeyBindings& bindings, std::string_view command);

// The command a key press runs, or none; Human-page commands never answer (the machines' key
// tables act on them).
std::optional<std::string> key_command_of_scan(const KeyBindings& bindings, std::string_view key,
                                               const std::vector<std::string>& held, bool in_hq_mode);

std::string key_label(const KeyTexts& texts, std::string_view key);
std::string binding_label(const KeyTexts& texts, const KeyBinding& b);
std::optional<std::string> command_key_label(const KeyTexts& texts, const KeyBindings& bindings,
                                             std::string_view command);
// (command, key label) for each command in order; a command without a label is left out.
std::vector<std::pair<std::string, std::string>> collect_command_key_labels(const KeyTexts& texts,
                                                                            const KeyBindings& bindings,
                                                                            std::span<const std::string_view> commands);
std::string command_help_text(const KeyTexts& texts, const CommandRow& row);

// Why the binding is not allowed, or none.
std::optional<std::string> validate_binding(const KeyBinding& b);

// A .dsc table's text (already decoded) as a map; the later of two lines of one name wins.
std::map<std::string, std::string> parse_dsc_table(std::string_view text);
// The file found under the game folder, decoded as CP1251; a missing file gives an empty map.
std::map<std::string, std::string> read_dsc_table(const std::filesystem::path& game_folder, std::string_view name);
KeyTexts read_scan_and_command_tables(const std::filesystem::path& game_folder);

// ---- The game's key files. Faults (a table or map that does not parse) are added to `faults`
// for the caller to log; missing files are skipped without a word.

// The command row an action of a game key table stands for: none for a release action, a mouse
// axis, or a note that names no command of the table.
const CommandRow* action_command_row(const formats::Action& action);

// A key map of the game folder, or none when it is missing, unreadable or malformed.
std::optional<std::vector<KeyBinding>> read_key_map_file(const std::filesystem::path& game_folder,
                                                         std::string_view name, std::vector<std::string>& faults);

// `base` from hero.tbl, m1.tbl, m2.tbl, addition.man and the program's own commands' defaults.
KeyBindings load_game_key_tables(const std::filesystem::path& game_folder, std::vector<std::string>& faults);

// The built-in first keys, unless a pair of the game's interface maps (ui_*.man and their _d
// copies) differ, which means the player changed the game's keys: then the game's tables. `extra`
// is filled either way.
KeyBindings load_ui_key_maps(const std::filesystem::path& game_folder, std::vector<std::string>& faults);

}  // namespace halvore::world::keys
