#pragma once
// The game's ini files and the program's settings records.
//
// Grey_3D.ini and MISSIONS/dispatcher.ini are UTF-8 text (invalid bytes become U+FFFD) in lines
// ended by LF or CRLF. A trimmed line "[name]" starts a section that runs to the next such line; a
// section name may occur more than once; lines before the first header belong to none. Inside a
// section a line holding "=" is an entry: the key is the trimmed text before the first "=", the
// value the trimmed text after it. Section names and keys match without regard to ASCII case;
// there is no comment syntax. The user's copy of Grey_3D.ini (in the user folder) is read first and
// is the only one written; the game folder's copy is read only, as the fallback of some keys.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/mission.hpp"
#include "platform/error.hpp"
#include "platform/files.hpp"
#include "world/bases/research.hpp"

namespace halvore::world {

namespace fs = std::filesystem;

inline constexpr std::string_view kGameIni = "Grey_3D.ini";
inline constexpr std::string_view kDispatcherIni = "MISSIONS/dispatcher.ini";
inline constexpr std::string_view kNoUserFolder = "the system names no folder to keep it in";

// ---- The text format

// The value of the first entry, in text order, whose key matches `key` inside any section named
// `section`.
std::optional<std::string> ini_find_key(std::string_view text, std::string_view section, std::string_view key);

// `ini_find_key` over the game folder's Grey_3D.ini, read afresh at every call; none when the file
// is missing or does not read.
std::optional<std::string> ini_get_value(const fs::path& folder, std::string_view section, std::string_view key);

// The text with `key` set to `value` in `section`: the first matching entry line is replaced by
// "key=value", or the line is added after the section's last line that is not blank, or the section
// is appended. Every other line stays byte for byte, its own line end included; added lines take the
// text's first line end (LF when it has none), and a last line without an end gets one.
std::string ini_set_value(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value);

// Number syntaxes of the values (the text is trimmed by the caller).
std::optional<std::uint64_t> ini_unsigned(std::string_view text);  // optional "+", digits, 64 bits
std::optional<std::int64_t> parse_ini_int(std::string_view text);  // optional sign, digits, 64 bits
std::optional<std::int32_t> ini_int32(std::string_view text);
std::optional<std::uint32_t> read_ini_u32(std::string_view text);  // optional "+", digits, 32 bits
std::optional<bool> ini_flag(std::string_view text);               // a signed 64-bit number, not 0
bool ini_leading_flag(std::string_view text);                      // sign and leading digits, not 0
std::optional<float> ini_decimal(std::string_view text);

// ---- Readers of single keys of the game folder's Grey_3D.ini

std::uint64_t read_game_level(const fs::path& folder);
float read_level_ratio(const fs::path& folder);
float level_ratio_of(const fs::path& folder, std::int64_t level);
bool read_force_software_cursor(const fs::path& folder);
// PLAY_CD_MUSIC as a flag: true when missing, empty or not a number.
bool read_play_cd_music(const fs::path& folder);
// FULL_RESEARCH_TREE as a flag: false when missing or not a number.
bool read_full_research_flag(const fs::path& folder);

struct Unit;
// A clan's research tree from the tables its mission entry names; none when they are missing or
// do not read.
std::optional<ClanTree> load_clan_research_tree(const fs::path& folder, const formats::Clan& clan);
// The same, with the error of tables that are there but cannot be read or parsed.
platform::Result<std::optional<ClanTree>> read_clan_research_tree(const fs::path& folder, const formats::Clan& clan);
// One tree per clan, in the clans' order; none for a clan whose tables are missing or do not read.
std::vector<std::optional<ClanTree>> collect_research_trees(const fs::path& folder, std::span<const formats::Clan> clans);
// The world's first research: a tree per clan, FULL_RESEARCH_TREE, and a centre for every research
// building with the grants of its mission object (`object_of_id` maps a unit to it).
Research read_full_research_tree(const fs::path& folder, const formats::MissionData& mission,
                                 std::span<const Unit> units, std::span<const std::size_t> object_of_id);

// The track slots of the game's MUSIC folder: Track01.ogg to Track99.ogg, slot i holding track
// i + 1 or none; empty slots at the end are dropped, so the list ends at the last track there is.
std::vector<std::optional<fs::path>> music_folder_tracks(const fs::path& folder);

// ---- Campaign progress (MISSIONS/dispatcher.ini)

struct CampaignProgress {
    std::set<std::string> completed;  // mission keys, ASCII lower-cased
    bool all_available = false;
};

CampaignProgress parse_dispatcher(std::string_view text);

// With --save-to-game: the game folder's MISSIONS/dispatcher.ini, found without regard to case, or
// that name joined to the folder when there is none.
fs::path game_dispatcher_path(const fs::path& game_folder);

// The file's text (empty when there is no path or it does not read), parsed.
CampaignProgress read_dispatcher(const std::optional<fs::path>& path);

// The text with the mission key marked complete. A key that would not read back as itself (empty,
// blanks at its ends, "=", a line break, upper case) is refused rather than written wrongly.
platform::Result<std::string> set_complete_key(std::string_view text, std::string_view key);

platform::Status mark_complete_in_ini(const std::optional<fs::path>& dispatcher, std::string_view mission_path,
                                      const platform::AtomicWriteSeam* seam = nullptr);

// ---- Settings records, all in section [CS] of Grey_3D.ini

struct GameSettings {
    std::uint64_t level = 1;  // 0 easy, 1 medium, 2 hard
    std::uint8_t sfx_volume = 100;    // percent
    std::uint8_t music_volume = 100;  // percent
    bool music_on = true;
    bool operator==(const GameSettings&) const = default;
};

struct DisplaySettings {
    std::uint32_t width = 640;
    std::uint32_t height = 480;
    bool fullscreen = false;
    bool reflections = true;
    bool subtitles = true;
    bool operator==(const DisplaySettings&) const = default;
};

using WindowSize = std::pair<std::uint32_t, std::uint32_t>;

// The window's own view of the display keys.
struct WindowSettings {
    static constexpr std::uint8_t kWindowed = 0;
    static constexpr std::uint8_t kFullScreen = 1;
    static constexpr std::uint8_t kNotSet = 2;
    std::uint8_t mode = kNotSet;
    std::optional<WindowSize> size;
    bool operator==(const WindowSettings&) const = default;
};

// The readers over the user's text (as `read_user_ini_text` gives it) and the game folder.
GameSettings game_settings_from(std::string_view user_text, const fs::path& game_folder);
DisplaySettings display_settings_from(std::string_view user_text, const fs::path& game_folder);
WindowSettings window_settings_from(std::string_view user_text);

// The user's value when the key is present, else the game folder's; true unless it reads as 0.
bool read_ini_flag(std::string_view user_text, const fs::path& game_folder, std::string_view key);

// A file's text as the ini readers take it: empty when it is missing or does not read.
std::string read_ini_text(const fs::path& path);

// The writers' shared sequence: the current bytes of `target` (empty when missing), its folder made,
// `set_keys` applied, the result written atomically. No target: "the system names no folder to
// keep it in"; a failed write: "cannot write {path}" over the system's error.
platform::Status write_ini_file(const std::optional<fs::path>& target,
                                const std::function<std::string(std::string)>& set_keys,
                                const platform::AtomicWriteSeam* seam = nullptr);
std::string write_error_context(const fs::path& path);
// "cannot read {path}", over the error of a user's file that is there but does not read.
std::string read_error_context(const fs::path& path);
// The bytes of a file of the user's that a write is about to edit or replace; none when there is
// nothing to keep (no file, or a folder in its place). A file that is there but does not read is
// "cannot read {path}" over the system's error, and the writer leaves it alone.
platform::Result<std::optional<std::vector<std::uint8_t>>> read_user_file(const fs::path& path, std::uint64_t cap);

std::string set_ini_u32(std::string text, std::string_view key, std::uint32_t value);
std::string set_window_keys(std::string text, std::uint8_t mode, const std::optional<WindowSize>& size);

std::string set_game_settings(std::string text, const GameSettings& settings);
std::string set_video_settings(std::string text, const DisplaySettings& settings);

// ---- Over the user's copy in the user folder

// The user's Grey_3D.ini, or an empty text (no user folder, no file, a read error).
std::string read_user_ini_text();
GameSettings read_game_settings(const fs::path& game_folder);
DisplaySettings read_display_settings(const fs::path& game_folder);
WindowSettings read_window_settings();
platform::Status write_game_settings(const GameSettings& settings);
platform::Status write_video_settings(const DisplaySettings& settings);
platform::Status write_window_settings(std::uint8_t mode, const std::optional<WindowSize>& size);

// Where the campaign progress lies: the game folder's file with --save-to-game, else the user
// folder's (none when there is no user folder).
std::optional<fs::path> dispatcher_path(const fs::path& game_folder, bool save_to_game);

// The writers with their target given (the user's Grey_3D.ini).
platform::Status write_game_settings_to(const std::optional<fs::path>& target, const GameSettings& settings);
platform::Status write_video_settings_to(const std::optional<fs::path>& target, const DisplaySettings& settings);
platform::Status write_window_settings_to(const std::optional<fs::path>& target, std::uint8_t mode,
                                          const std::optional<WindowSize>& size);

}  // namespace halvore::world
