#pragma once
// The fixed tables of the key bindings: the commands with their default keys, pages and help
// texts, and the key names that bindings may use with their labels.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace halvore::world::keys {

inline constexpr std::string_view kNoKey = "SCAN_NULL";

// The control page of a command decides when it is active and what it can clash with.
enum class Page : std::uint8_t { Human, Warbots, HqMode, Miscellaneous };

struct PageInfo {
    std::string_view name, caption, button;
};
PageInfo page_info(Page page);

struct CommandRow {
    std::string_view name;
    std::string_view keys[2];  // the first default key, and a further one or empty
    Page page;
    std::string_view help;

    std::span<const std::string_view> default_keys() const { return {keys, keys[1].empty() ? 1u : 2u}; }
};

std::span<const CommandRow> command_table();
// The row of that name, or none: a command without a row takes part in no binding.
const CommandRow* command_row(std::string_view name);

// The hold key of a command's default keys: Alt for the page commands, none for the others.
std::string_view default_hold_key(std::string_view command);

struct KeyLabel {
    std::string_view name, label;
};
// The 100 keys that bindings may use, in their order.
std::span<const KeyLabel> key_label_table();
// The label of a key of the table, or none.
std::optional<std::string_view> table_key_label(std::string_view name);

// The short help texts of the program's own commands.
std::optional<std::string_view> own_short_help(std::string_view command);

}  // namespace halvore::world::keys
