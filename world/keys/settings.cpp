/*
 * Reads and edits ini text, and builds on that the game's settings, research data, music track
 * list and campaign progress. Lookups split a text into lines and scan for a section and key; the
 * record readers try the user's text first and, for some keys, the game folder's ini next, then a
 * default. Writers turn a record into a chain of single-key edits, which write_ini_file applies to
 * the current file and stores atomically. Reading is lenient and takes an unreadable ini as empty,
 * while writing stops with an error, since the edit would otherwise replace the user's keys.
 */
#include "world/keys/settings.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "formats/gamefolder.hpp"
#include "formats/lines.hpp"
#include "formats/log.hpp"
#include "formats/reader.hpp"
#include "formats/research.hpp"
#include "platform/arith.hpp"
#include "platform/desktop.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "sim/research.hpp"
#include "world/mission/mission_start.hpp"
#include "world/play/play.hpp"
#include "world/shell/missions.hpp"

namespace halvore::world {
namespace {

using platform::ascii_iequals;

constexpr auto trim = [](std::string_view s) { return formats::trim_standard_space(s); };

// One line of a text, its end ("\n", "\r\n", or "" for a last line without one) kept apart.
struct Line {
    // Both parts are views, so the text they were cut from, or the string put in its place, must
    // outlive the line.
    std::string_view body;
    std::string_view end;
};

// "a\r\nb" gives "a" with the end "\r\n" and "b" with an empty end. A text that ends in a line
// feed gets no extra empty line after it, and body plus end of all lines is again the whole text.
std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back({text.substr(start), {}});
            break;
        }
        // The test against start comes first, so that a text beginning with a line feed is not
        // read before its first character.
        const bool cr = lf > start && text[lf - 1] == '\r';
        const auto body_end = cr ? lf - 1 : lf;
        lines.push_back({text.substr(start, body_end - start), text.substr(body_end, lf + 1 - body_end)});
        start = lf + 1;
    }
    return lines;
}

// The section name of a header line, or none.
std::optional<std::string_view> header_name(std::string_view line) {
    // Only the outside is trimmed: "[ CS ]" names the section " CS ", which does not equal "CS". A
    // line with text after the bracket is no header.
    const auto t = trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
    return t.substr(1, t.size() - 2);
}

bool entry_key_is(std::string_view line, std::string_view key) {
    const auto eq = line.find('=');
    return eq != std::string_view::npos && ascii_iequals(trim(line.substr(0, eq)), key);
}

// Far beyond any ini the game or the program writes; a larger file does not read.
constexpr std::uint64_t kIniFileCap = 16u << 20;

// For reading only. The replaced bytes would be lost if this text were written back, so
// write_ini_file loads the file by another way.
std::string ini_file_text(const fs::path& path) {
    const auto bytes = platform::read_file(path, kIniFileCap);
    if (!bytes) return {};
    return platform::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

template <class T>
std::optional<T> value_of(const platform::Result<T>& parsed) {
    return parsed ? std::optional<T>(*parsed) : std::nullopt;
}

float level_ratio_by_name(const fs::path& folder, std::int64_t level) {
    struct Ratio {
        const char* key;
        float fallback;
    };
    // Every level other than 0 and 1 counts as hard, negative ones included.
    const Ratio ratio = level == 0 ? Ratio{"EASY", 0.5f} : level == 1 ? Ratio{"MEDIUM", 0.7f} : Ratio{"HARD", 1.0f};
    const auto value = ini_get_value(folder, "LEVEL_RATIO", ratio.key);
    if (!value) return ratio.fallback;
    return ini_decimal(*value).value_or(ratio.fallback);
}

// Absent and unparsable look the same to the caller, which then falls back in both cases.
std::optional<std::int64_t> user_int(std::string_view user_text, std::string_view key) {
    const auto value = ini_find_key(user_text, "CS", key);
    return value ? parse_ini_int(*value) : std::nullopt;
}

std::optional<std::uint32_t> user_u32(std::string_view user_text, std::string_view key) {
    const auto value = ini_find_key(user_text, "CS", key);
    return value ? read_ini_u32(*value) : std::nullopt;
}

// The user's integer, else the game folder's, else the default.
std::int64_t int_with_fallback(std::string_view user_text, const fs::path& game_folder, std::string_view key,
                               std::int64_t fallback) {
    // A user value that does not parse does not end the search; the game folder's value is tried
    // next.
    if (const auto mine = user_int(user_text, key)) return *mine;
    if (const auto game = ini_get_value(game_folder, "CS", key))
        if (const auto v = parse_ini_int(*game)) return *v;
    return fallback;
}

// Clamps before narrowing; a plain cast would turn 300 into 44.
std::uint8_t percent(std::int64_t v) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 100)); }

}  // namespace

// ---- The text format

std::optional<std::string> ini_find_key(std::string_view text, std::string_view section, std::string_view key) {
    // Set anew at each header, so several sections of the same name are all searched and the first
    // matching entry wins. Entries before the first header are never found.
    bool inside = false;
    for (const auto& line : split_lines(text)) {
        if (const auto name = header_name(line.body)) {
            inside = ascii_iequals(*name, section);
            continue;
        }
        if (!inside) continue;
        const auto t = trim(line.body);
        // Splits at the first equals sign, so "A=B=C" is the key A with the value "B=C". A line
        // such as "; A=1" has the key "; A" and is thereby passed over.
        const auto eq = t.find('=');
        if (eq == std::string_view::npos) continue;
        if (ascii_iequals(trim(t.substr(0, eq)), key)) return std::string(trim(t.substr(eq + 1)));
    }
    return std::nullopt;
}

// Finds and reads the file anew on each call, so a change on disk shows at the next lookup.
std::optional<std::string> ini_get_value(const fs::path& folder, std::string_view section, std::string_view key) {
    const auto path = formats::resolve_game_path(folder, kGameIni);
    if (!path) return std::nullopt;
    return ini_find_key(ini_file_text(*path), section, key);
}

// Changes or adds one entry and keeps the bodies of all other lines. It works on the first section
// of the name, the one ini_find_key reaches first, so the new value is the one found even when
// later sections repeat the key.
std::string ini_set_value(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value) {
    auto lines = split_lines(text);
    // New lines take the ending of the first line that has one, so a CRLF file stays CRLF; a text
    // without endings gets LF.
    std::string_view eol = "\n";
    for (const auto& line : lines)
        if (!line.end.empty()) {
            eol = line.end;
            break;
        }
    // The lines hold views of these two strings, so both have to live until the output is put
    // together.
    const std::string entry = fmt::format("{}={}", key, value);
    const std::string header = fmt::format("[{}]", section);

    // lines.size() stands for "not found", here for the section and below for the key.
    std::size_t first = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = header_name(lines[i].body);
        if (name && ascii_iequals(*name, section)) {
            first = i;
            break;
        }
    }
    if (first == lines.size()) {
        // Sets the new section apart with a blank line, unless the text is empty or already ends
        // in one.
        if (!lines.empty() && !trim(lines.back().body).empty()) lines.push_back({{}, {}});
        lines.push_back({header, {}});
        lines.push_back({entry, {}});
    } else {
        // The section runs up to the next header or the end of the text.
        std::size_t end = first + 1;
        while (end < lines.size() && !header_name(lines[end].body)) ++end;
        std::size_t at = lines.size();
        for (std::size_t i = first + 1; i < end; ++i)
            if (entry_key_is(lines[i].body, key)) {
                // Only the body is replaced, so the line keeps its own ending. Later duplicates in
                // the section stay as they are, since lookups stop at this one.
                lines[i].body = entry;
                at = i;
                break;
            }
        if (at == lines.size()) {
            // Starts at the header, so an empty section gets the entry right below it. Otherwise
            // the entry follows the last line with content: in "[A]", "x=1", "", "[B]" it goes
            // after "x=1", and the blank line still separates the sections.
            std::size_t after = first;
            for (std::size_t i = first + 1; i < end; ++i)
                if (!trim(lines[i].body).empty()) after = i;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after + 1), Line{entry, {}});
        }
    }
    std::string out;
    out.reserve(text.size() + entry.size() + header.size() + 8);
    for (const auto& line : lines) {
        out.append(line.body);
        // A last line without an ending gets one here; without it, lines added after it would run
        // on from it.
        out.append(line.end.empty() ? eol : line.end);
    }
    return out;
}

std::optional<std::uint64_t> ini_unsigned(std::string_view text) { return value_of(platform::parse_u64(text)); }
std::optional<std::int64_t> parse_ini_int(std::string_view text) { return value_of(platform::parse_i64(text)); }
std::optional<std::int32_t> ini_int32(std::string_view text) { return value_of(platform::parse_i32(text)); }
std::optional<std::uint32_t> read_ini_u32(std::string_view text) { return value_of(platform::parse_u32(text)); }

// Any number but zero is true, negative ones too. No number gives no answer, which leaves the
// default to the caller.
std::optional<bool> ini_flag(std::string_view text) {
    const auto v = parse_ini_int(text);
    return v ? std::optional(*v != 0) : std::nullopt;
}

bool ini_leading_flag(std::string_view text) {
    // At most one sign is skipped. "10abc" and "-1" are true, "0x1" is false because the scan
    // stops at the x, and an empty text is false.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    // Only whether sign times magnitude is zero matters, so the saturation of the magnitude does not.
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        if (c != '0') return true;
    }
    return false;
}

std::optional<float> ini_decimal(std::string_view text) { return value_of(platform::parse_f32(text)); }

// ---- Readers of single keys

std::uint64_t read_game_level(const fs::path& folder) {
    // Level 1 stands in for a missing or unparsable value. The number is not clamped here, unlike
    // in game_settings_from, so a caller can get one above 2.
    const auto value = ini_get_value(folder, "CS", "GAME_LEVEL");
    return value ? ini_unsigned(*value).value_or(1) : 1;
}

float read_level_ratio(const fs::path& folder) {
    const auto value = ini_get_value(folder, "CS", "GAME_LEVEL");
    // An unparsable level is treated like a missing one and takes the medium ratio.
    const auto level = value ? ini_int32(*value) : std::nullopt;
    return level_ratio_by_name(folder, level.value_or(1));
}

float level_ratio_of(const fs::path& folder, std::int64_t level) { return level_ratio_by_name(folder, level); }

bool read_force_software_cursor(const fs::path& folder) {
    const auto value = ini_get_value(folder, "CS", "FORCE_SOFTWARE_CURSOR");
    // A missing key means off. This key alone goes through the leading-digits reading, so trailing
    // text does not invalidate it.
    return value && ini_leading_flag(*value);
}

bool read_play_cd_music(const fs::path& folder) {
    const auto value = ini_get_value(folder, "CS", "PLAY_CD_MUSIC");
    // On unless the value is a readable zero.
    return !value || ini_flag(*value).value_or(true);
}

bool read_full_research_flag(const fs::path& folder) {
    const auto value = ini_get_value(folder, "CS", "FULL_RESEARCH_TREE");
    return value && ini_flag(*value).value_or(false);
}

platform::Result<std::optional<ClanTree>> read_clan_research_tree(const fs::path& folder, const formats::Clan& clan) {
    const auto path = formats::resolve_game_path(folder, clan.behaviour);
    // Success with an empty optional means that the folder has no such file; a file that is found
    // but fails to read or parse is an error.
    if (!path) return std::optional<ClanTree>{};
    HV_TRY_ASSIGN(const auto bytes, formats::read_whole_file(*path, kMaxResearchFileBytes));
    HV_TRY_ASSIGN(auto table, formats::read_research_tables(bytes, clan.behaviour));
    ClanTree tree;
    // Has to come before the move on the next line, which takes the items away.
    tree.state = sim::build_research_tree(table.items);
    tree.tree = std::move(table.items);
    return std::optional(std::move(tree));
}

// Folds the error into "no tree", for callers that go on without one either way.
std::optional<ClanTree> load_clan_research_tree(const fs::path& folder, const formats::Clan& clan) {
    auto tree = read_clan_research_tree(folder, clan);
    return tree ? std::move(*tree) : std::nullopt;
}

std::vector<std::optional<ClanTree>> collect_research_trees(const fs::path& folder, std::span<const formats::Clan> clans) {
    std::vector<std::optional<ClanTree>> trees;
    trees.reserve(clans.size());
    // Adds an entry even when a clan has no tree, so that the index of a tree stays the index of
    // its clan.
    for (const formats::Clan& clan : clans) trees.push_back(load_clan_research_tree(folder, clan));
    return trees;
}

Research read_full_research_tree(const fs::path& folder, const formats::MissionData& mission,
                                 std::span<const Unit> units, std::span<const std::size_t> object_of_id) {
    Research research;
    research.trees = collect_research_trees(folder, mission.clans);
    research.full = read_full_research_flag(folder);
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Only units with the institute type word and kind 0 become research centres.
        if (units[i].type_word != kInstituteWord || units[i].kind != 0) continue;
        Centre centre;
        // The index into units, not into the mission's objects; the two are linked through
        // object_of_id.
        centre.target = i;
        // Both the map and the object index in it are checked. A unit without a valid object still
        // becomes a centre, with its grants left at their defaults.
        if (i < object_of_id.size() && object_of_id[i] < mission.objects.size()) {
            const formats::MissionObject& object = mission.objects[object_of_id[i]];
            if (const formats::ObjectParam* p = formats::find_object_param(object, "FreeTechnoNum")) {
                // The parameter may be stored as an integer or a float, and the two grants need
                // opposite conversions: the count is an integer, the time a float.
                const formats::ParamValue& v = p->values[0];
                centre.grants.free_technologies = v.is_integer ? v.as_int() : platform::saturate_cast<std::int32_t>(v.as_float());
            }
            if (const formats::ObjectParam* p = formats::find_object_param(object, "FreeResearchTime")) {
                const formats::ParamValue& v = p->values[0];
                centre.grants.free_time = v.is_integer ? static_cast<float>(v.as_int()) : v.as_float();
            }
        }
        research.centres.push_back(std::move(centre));
    }
    return research;
}

std::vector<std::optional<fs::path>> music_folder_tracks(const fs::path& folder) {
    std::vector<std::optional<fs::path>> tracks;
    const auto music = formats::resolve_game_path(folder, "MUSIC");
    if (!music) return tracks;
    // Entry n - 1 belongs to track n, so gaps stay as empty entries. With only tracks 2 and 4
    // present, the list has four entries, the first and third empty; the loop below cuts just the
    // empty tail.
    for (int n = 1; n <= 99; ++n) tracks.push_back(formats::resolve_game_path(*music, fmt::format("Track{:02}.ogg", n)));
    while (!tracks.empty() && !tracks.back()) tracks.pop_back();
    return tracks;
}

// ---- Campaign progress

CampaignProgress parse_dispatcher(std::string_view text) {
    CampaignProgress progress;
    // True while inside a COMPLETE section, of which there may be several.
    bool complete = false;
    for (const auto& line : split_lines(text)) {
        if (const auto name = header_name(line.body)) {
            complete = ascii_iequals(*name, "COMPLETE");
            continue;
        }
        if (!complete) continue;
        const auto t = trim(line.body);
        const auto eq = t.find('=');
        if (eq == std::string_view::npos) continue;
        // Entries are only added: a zero or unreadable flag skips the line, but does not take back
        // a mission that another line marked complete. Keys are stored in lower case, so lookups
        // need lower case too.
        if (ini_flag(trim(t.substr(eq + 1))).value_or(false))
            progress.completed.insert(platform::ascii_lower(trim(t.substr(0, eq))));
    }
    const auto all = ini_find_key(text, "COMMON", "ALL_AVAILABLE");
    progress.all_available = all && ini_flag(*all).value_or(false);
    return progress;
}

fs::path game_dispatcher_path(const fs::path& game_folder) {
    if (auto found = formats::resolve_game_path(game_folder, kDispatcherIni)) return *found;
    // Still answers a path when no file is found, which gives a writer a place to create it.
    return game_folder / "MISSIONS" / "dispatcher.ini";
}

CampaignProgress read_dispatcher(const std::optional<fs::path>& path) {
    // Without a path or a readable file this is the parse of an empty text: nothing completed and
    // not all available.
    return parse_dispatcher(path ? ini_file_text(*path) : std::string());
}

platform::Result<std::string> set_complete_key(std::string_view text, std::string_view key) {
    // Accepts only keys that parse_dispatcher would give back unchanged. "a=b", for instance,
    // would be written as "a=b=1" and read as the key "a"; outer spaces would be trimmed and
    // capitals lowered.
    const bool keeps = !key.empty() && trim(key) == key && key.find_first_of("=\r\n") == std::string_view::npos &&
                       platform::ascii_lower(key) == key;
    if (!keeps) return platform::fail(fmt::format("the mission key \"{}\" cannot be kept in dispatcher.ini", key));
    return ini_set_value(text, "COMPLETE", key, "1");
}

platform::Status mark_complete_in_ini(const std::optional<fs::path>& dispatcher, std::string_view mission_path,
                                      const platform::AtomicWriteSeam* seam) {
    const std::string key = path_to_lower_key(mission_path);
    // Refused before anything is touched, so that no file is made for a key that cannot be kept.
    HV_TRY(set_complete_key("", key));
    return write_ini_file(
        dispatcher, [&](std::string text) { return ini_set_value(text, "COMPLETE", key, "1"); }, seam);
}

// ---- Settings records

GameSettings game_settings_from(std::string_view user_text, const fs::path& game_folder) {
    GameSettings s;
    // Clamped as a signed number before the cast, so -1 becomes 0 and not a huge level; 7 becomes
    // 2.
    s.level = static_cast<std::uint64_t>(std::clamp<std::int64_t>(
        int_with_fallback(user_text, game_folder, "GAME_LEVEL", 1), 0, 2));
    // The volumes come from the user's text alone, with 100 as the default; the level and the
    // music switch also look in the game folder.
    s.sfx_volume = percent(user_int(user_text, "SFX_VOLUME").value_or(100));
    s.music_volume = percent(user_int(user_text, "CD_VOLUME").value_or(100));
    s.music_on = int_with_fallback(user_text, game_folder, "PLAY_CD_MUSIC", 1) != 0;
    return s;
}

bool read_ini_flag(std::string_view user_text, const fs::path& game_folder, std::string_view key) {
    auto value = ini_find_key(user_text, "CS", key);
    // The game folder is asked only when the user has no such key. A user value that is there but
    // unreadable gives true at the end, even if the game's value is 0, which differs from
    // int_with_fallback.
    if (!value) value = ini_get_value(game_folder, "CS", key);
    if (!value) return true;
    return ini_flag(*value).value_or(true);
}

DisplaySettings display_settings_from(std::string_view user_text, const fs::path& game_folder) {
    DisplaySettings s;
    const auto width = user_u32(user_text, "DISPLAY_WIDTH");
    const auto height = user_u32(user_text, "DISPLAY_HEIGHT");
    // Width and height count only as a pair; with one missing or unreadable, both keep the
    // record's defaults.
    if (width && height) {
        s.width = *width;
        s.height = *height;
    }
    // An absent or unreadable mode does not equal 0, so it means windowed.
    s.fullscreen = user_u32(user_text, "WINDOW_MODE") == 0u;
    s.reflections = read_ini_flag(user_text, game_folder, "REFLECTIONS");
    s.subtitles = read_ini_flag(user_text, game_folder, "SUBTITLES");
    return s;
}

WindowSettings window_settings_from(std::string_view user_text) {
    WindowSettings s;
    const auto width = user_u32(user_text, "DISPLAY_WIDTH");
    const auto height = user_u32(user_text, "DISPLAY_HEIGHT");
    if (width && height) s.size = WindowSize{*width, *height};
    // Unlike display_settings_from, this leaves an absent mode at the record's default, so the
    // caller can tell it from a chosen one. Any number but 0 is windowed.
    if (const auto mode = user_u32(user_text, "WINDOW_MODE"))
        s.mode = *mode == 0 ? WindowSettings::kFullScreen : WindowSettings::kWindowed;
    return s;
}

std::string read_ini_text(const fs::path& path) { return ini_file_text(path); }

// ---- Writers

std::string write_error_context(const fs::path& path) { return fmt::format("cannot write {}", platform::path_display(path)); }
std::string read_error_context(const fs::path& path) { return fmt::format("cannot read {}", platform::path_display(path)); }

// An empty optional in a success means there are no contents to keep, and the caller may start
// from an empty text. An error means the caller must not write.
platform::Result<std::optional<std::vector<std::uint8_t>>> read_user_file(const fs::path& path, std::uint64_t cap) {
    auto bytes = platform::read_existing_file(path, cap);
    if (bytes) return bytes;
    // A folder in the file's place holds nothing to lose, and the write itself says what is wrong.
    if (platform::is_folder(path)) return std::optional<std::vector<std::uint8_t>>{};
    return std::unexpected(std::move(bytes).error().context(read_error_context(path)));
}

// Reads, edits and replaces the file in one go. Keys that set_keys does not touch survive because
// it is given the current text, not a fresh one.
platform::Status write_ini_file(const std::optional<fs::path>& target,
                                const std::function<std::string(std::string)>& set_keys,
                                const platform::AtomicWriteSeam* seam) {
    if (!target) return platform::fail(std::string(kNoUserFolder));
    // The edit works on the file's own bytes, so that lines in another code page are written back
    // as they were rather than with their bytes replaced. A file that is there but does not read
    // is left alone: writing over it would lose every key of the user's.
    std::string text;
    // An error returns here, before any folder is made or anything is written.
    HV_TRY_ASSIGN(const auto bytes, read_user_file(*target, kIniFileCap));
    if (bytes) text.assign(bytes->begin(), bytes->end());
    // A bare file name has an empty parent, for which there is no folder to create.
    if (const auto folder = target->parent_path(); !folder.empty()) HV_TRY(platform::create_folders(folder));
    text = set_keys(std::move(text));
    HV_TRY_CTX(platform::write_file_atomic(*target, text, seam), write_error_context(*target));
    return {};
}

std::string set_ini_u32(std::string text, std::string_view key, std::uint32_t value) {
    return ini_set_value(text, "CS", key, std::to_string(value));
}

std::string set_window_keys(std::string text, std::uint8_t mode, const std::optional<WindowSize>& size) {
    // "Not set" leaves the stored mode alone. The numbers match the readers: 0 is full screen, 1
    // is windowed.
    if (mode != WindowSettings::kNotSet)
        text = set_ini_u32(std::move(text), "WINDOW_MODE", mode == WindowSettings::kFullScreen ? 0 : 1);
    // Both keys are written together, since the readers ignore a width without a height.
    if (size) {
        text = set_ini_u32(std::move(text), "DISPLAY_WIDTH", size->first);
        text = set_ini_u32(std::move(text), "DISPLAY_HEIGHT", size->second);
    }
    return text;
}

std::string set_game_settings(std::string text, const GameSettings& s) {
    // Each edit returns a new text that the next one starts from; dropping an assignment would
    // lose that key. The numbers go through std::to_string, which prints the byte-sized volumes as
    // digits and not as characters.
    text = ini_set_value(text, "CS", "GAME_LEVEL", std::to_string(s.level));
    text = ini_set_value(text, "CS", "SFX_VOLUME", std::to_string(s.sfx_volume));
    text = ini_set_value(text, "CS", "CD_VOLUME", std::to_string(s.music_volume));
    return ini_set_value(text, "CS", "PLAY_CD_MUSIC", s.music_on ? "1" : "0");
}

std::string set_video_settings(std::string text, const DisplaySettings& s) {
    // Passes a definite mode and size, so this writes all three window keys each time, unlike a
    // call with the mode not set.
    text = set_window_keys(std::move(text), s.fullscreen ? WindowSettings::kFullScreen : WindowSettings::kWindowed,
                           WindowSize{s.width, s.height});
    text = ini_set_value(text, "CS", "REFLECTIONS", s.reflections ? "1" : "0");
    return ini_set_value(text, "CS", "SUBTITLES", s.subtitles ? "1" : "0");
}

platform::Status write_game_settings_to(const std::optional<fs::path>& target, const GameSettings& settings) {
    return write_ini_file(target, [&](std::string text) { return set_game_settings(std::move(text), settings); });
}

platform::Status write_video_settings_to(const std::optional<fs::path>& target, const DisplaySettings& settings) {
    return write_ini_file(target, [&](std::string text) { return set_video_settings(std::move(text), settings); });
}

platform::Status write_window_settings_to(const std::optional<fs::path>& target, std::uint8_t mode,
                                          const std::optional<WindowSize>& size) {
    // With nothing to store this succeeds before the target is looked at, so a missing user folder
    // is no error and no file is created.
    if (mode == WindowSettings::kNotSet && !size) return {};
    return write_ini_file(target,
                          [&](std::string text) { return set_window_keys(std::move(text), mode, size); });
}

// ---- Over the user's copy

std::string read_user_ini_text() {
    const auto path = formats::user_path(kGameIni);
    // Without a user folder the text is empty, and the record readers go on to the game folder's
    // values or the defaults.
    return path ? ini_file_text(*path) : std::string();
}

GameSettings read_game_settings(const fs::path& game_folder) {
    return game_settings_from(read_user_ini_text(), game_folder);
}

DisplaySettings read_display_settings(const fs::path& game_folder) {
    return display_settings_from(read_user_ini_text(), game_folder);
}

WindowSettings read_window_settings() { return window_settings_from(read_user_ini_text()); }

platform::Status write_game_settings(const GameSettings& settings) {
    return write_game_settings_to(formats::user_path(kGameIni), settings);
}

platform::Status write_video_settings(const DisplaySettings& settings) {
    return write_video_settings_to(formats::user_path(kGameIni), settings);
}

platform::Status write_window_settings(std::uint8_t mode, const std::optional<WindowSize>& size) {
    // The same test as in write_window_settings_to, made here before the user folder is even asked
    // for.
    if (mode == WindowSettings::kNotSet && !size) return {};
    return write_window_settings_to(formats::user_path(kGameIni), mode, size);
}

std::optional<fs::path> dispatcher_path(const fs::path& game_folder, bool save_to_game) {
    // The game folder's path is always present, while the user path below may be empty;
    // read_dispatcher then reads no progress and write_ini_file fails.
    if (save_to_game) return game_dispatcher_path(game_folder);
    return formats::user_path(kDispatcherIni);
}

}  // namespace halvore::world
