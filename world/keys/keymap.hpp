#pragma once
// keys.man, the user's own key bindings, lying over the game's.
//
// UTF-8 text (invalid bytes become U+FFFD) in lines ended by LF, a CR before it dropped. From the
// first "//" of a line to its end is a comment. A line of three words (white space as Unicode has
// it) is a binding: the command, the key to hold or SCAN_NULL, the key or SCAN_NULL; a line of no
// words is skipped; any other line is a problem. The program writes a fixed five-line header and
// one line per user binding.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/files.hpp"
#include "world/keys/bindings.hpp"

namespace halvore::world::keys {

inline constexpr std::string_view kKeysFile = "keys.man";

// Replaces the user list with the file's bindings; answers the problems in line order. An empty
// text empties the list (the controls screen's way back to the defaults).
std::vector<std::string> read_keys_file(KeyBindings& bindings, std::string_view text);

std::string write_keys_file(const KeyBindings& bindings);

// Reads the user's file at `path` (none: no user folder) into `bindings`; answers the fault lines
// to log: the unreadable file, or its first ten problems and a count of the rest.
std::vector<std::string> read_user_keys(KeyBindings& bindings, const std::optional<std::filesystem::path>& path);

// Stores the user list at `path`, or removes the file when the list is empty.
platform::Status write_key_map(const std::optional<std::filesystem::path>& path, const KeyBindings& bindings,
                               const platform::AtomicWriteSeam* seam = nullptr);

// All bindings of a run: the game's tables alone with `game_keys_only`, else the game's tables or
// the built-in keys, the further defaults, and the user's keys.man. Faults go to the log.
KeyBindings load_key_bindings(const std::filesystem::path& game_folder, bool game_keys_only);

// `write_key_map` at the user folder's keys.man.
platform::Status write_key_map(const KeyBindings& bindings);

// Rebinds one command. Answers the commands that lost the key, or why the binding is refused (and
// then nothing changes).
std::expected<std::vector<std::string>, std::string> bind_key(KeyBindings& bindings, std::string_view command,
                                                              std::optional<std::string_view> hold,
                                                              std::string_view key);

}  // namespace halvore::world::keys
