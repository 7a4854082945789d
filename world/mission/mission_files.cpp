/*
 * Turns a mission's cfg files and the game's program files into the values, texts and paths the
 * rest of the mission code asks for. The readers share one course: a game path is resolved under a
 * folder, the file is read whole under a byte cap, and a parser from formats makes entries of it.
 * Resource keys are answered from a FolderCfg, which joins entries with the folder their values
 * lie under and remembers its answers. Read errors go up to the caller, except in the two briefing
 * readers, which answer none or false instead.
 */
#include "world/mission/mission_files.hpp"

#include <algorithm>

#include <system_error>

#include "formats/gamefolder.hpp"
#include "platform/numbers.hpp"
#include "formats/vtar.hpp"
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"

namespace halvore::world {

namespace {

// False for "", "/" and "\\/", which hold nothing but separators; true for "a" and "/a".
bool has_named_component(std::string_view game_path) {
    return game_path.find_first_not_of("/\\") != std::string_view::npos;
}

// The cap bounds what one file may make us load, and the added context puts the path into the
// error, so callers need not name the file again.
platform::Result<std::vector<std::uint8_t>> read_whole(const std::filesystem::path& path, std::uint64_t cap) {
    auto bytes = platform::read_file(path, cap);
    if (!bytes) return std::unexpected(std::move(bytes).error().context("cannot read " + platform::path_display(path)));
    return bytes;
}

// Two passes, so that an exact key wins over an earlier one that differs in case: with "Voice"=a
// before "VOICE"=b, asking for "VOICE" gives b, and asking for "voice" gives a. The view points
// into the entry and must not outlive it.
std::optional<std::string_view> entry_value(const formats::ResourceEntry& entry, std::string_view key) {
    for (const auto& [k, v] : entry.pairs)
        if (k == key) return std::string_view(v);
    for (const auto& [k, v] : entry.pairs)
        if (platform::ascii_iequals(k, key)) return std::string_view(v);
    return std::nullopt;
}

// An absent mission.cfg reads as an empty text.
platform::Result<formats::CfgText> read_mission_cfg(const std::filesystem::path& mission_folder) {
    const auto path = formats::resolve_game_path(mission_folder, "mission.cfg");
    if (!path) return formats::CfgText{};
    return read_cfg_file(*path);
}

}  // namespace

namespace {

std::optional<std::string_view> mission_cfg_value(const formats::CfgText& cfg, std::string_view object,
                                                  std::string_view key) {
    const formats::CfgObject* found = formats::find_cfg_object(cfg, object);
    if (!found) return std::nullopt;
    return formats::cfg_value(*found, key);
}

}  // namespace

// A mission.cfg that cannot be read gives none here, just as an absent one does. " +07 " gives 7,
// while "-3", "1.5" and "7a" give none.
std::optional<std::uint64_t> read_briefing_cd_track(const std::filesystem::path& mission_folder) {
    const auto cfg = read_mission_cfg(mission_folder);
    if (!cfg) return std::nullopt;
    const auto value = mission_cfg_value(*cfg, "briefing", "cd_track");
    if (!value) return std::nullopt;
    std::string_view digits = formats::trim_unicode(*value);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // One "+" at most has been taken off, so "++7" fails here on the second. The empty test is
    // needed because all_of holds for an empty range, which would let a lone "+" through to the
    // parser.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto number = platform::parse_u64(digits);
    if (!number) return std::nullopt;  // past the largest u64
    return *number;
}

// False is the answer for an unreadable mission.cfg and a missing value as well. "TRUE" and " true
// " count as true; "1" and "yes" do not.
bool read_only_briefing(const std::filesystem::path& mission_folder) {
    const auto cfg = read_mission_cfg(mission_folder);
    if (!cfg) return false;
    const auto value = mission_cfg_value(*cfg, "mission", "only_briefing");
    return value && platform::ascii_iequals(formats::trim_unicode(*value), "true");
}

platform::Result<formats::CfgText> read_cfg_file(const std::filesystem::path& path) {
    HV_TRY_ASSIGN(const auto bytes, read_whole(path, kMaxCfgFileBytes));
    return formats::read_cfg_text(formats::Bytes(bytes));
}

std::optional<std::filesystem::path> resolve_named_game_file(const std::filesystem::path& base,
                                                             std::string_view game_path) {
    if (!has_named_component(game_path)) return std::nullopt;
    return formats::resolve_game_path(base, game_path);
}

// No path, or a path that is not a regular file such as a folder of that name, gives an empty
// list. Only a file that exists and then fails to read is an error. The error_code overload keeps
// a failed file query from throwing, so it counts as absent.
platform::Result<std::vector<formats::ResourceEntry>> cfg_file_resources(
    const std::optional<std::filesystem::path>& path) {
    if (!path) return std::vector<formats::ResourceEntry>{};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) return std::vector<formats::ResourceEntry>{};
    HV_TRY_ASSIGN(const auto cfg, read_cfg_file(*path));
    return formats::cfg_resources(cfg);
}

platform::Result<FolderCfg> open_cfg_with_folder(const std::filesystem::path& folder, std::string_view name) {
    FolderCfg cfg;
    HV_TRY_ASSIGN(cfg.entries, cfg_file_resources(formats::resolve_game_path(folder, name)));
    cfg.folder = folder;
    return cfg;
}

// The order of the two inserts is the precedence: lookups stop at the first entry that has the
// key, so a mission's own sound replaces the game's sound of the same key. Either file may be
// absent.
platform::Result<FolderCfg> open_sound_cfg(const std::filesystem::path& game_folder,
                                           const std::filesystem::path& mission_folder) {
    FolderCfg cfg;
    HV_TRY_ASSIGN(cfg.entries, cfg_file_resources(formats::resolve_game_path(mission_folder, "mission.cfg")));
    HV_TRY_ASSIGN(auto game, cfg_file_resources(formats::resolve_game_path(game_folder, "ui/game_resources.cfg")));
    cfg.entries.insert(cfg.entries.end(), std::make_move_iterator(game.begin()), std::make_move_iterator(game.end()));
    cfg.folder = game_folder;
    return cfg;
}

namespace {

// The first entry with the key settles the answer even when its value names no file. If the
// mission gives a key an empty value and the game gives the same key a real path, the result is
// none, not the game's file.
std::optional<std::pair<std::filesystem::path, std::string>> find_cfg_file(const FolderCfg& cfg, std::string_view key) {
    for (const auto& entry : cfg.entries) {
        const auto value = entry_value(entry, key);
        if (!value) continue;
        if (!has_named_component(*value)) return std::nullopt;
        auto path = formats::resolve_game_path(cfg.folder, *value);
        if (!path) return std::nullopt;
        return std::pair{std::move(*path), std::string(*value)};
    }
    return std::nullopt;
}

}  // namespace

// The answer is stored on the first request, misses included, so entries and folder must not
// change once a key has been asked. The store is written through a const reference, so threads
// sharing one FolderCfg need a lock around this call.
std::optional<std::pair<std::filesystem::path, std::string>> cfg_file_path(const FolderCfg& cfg,
                                                                           std::string_view key) {
    if (const auto it = cfg.resolved.find(key); it != cfg.resolved.end()) return it->second;
    return cfg.resolved.emplace(std::string(key), find_cfg_file(cfg, key)).first->second;
}

platform::Result<std::vector<formats::ObjectiveEntry>> read_mission_objectives(
    const std::filesystem::path& mission_folder) {
    HV_TRY_ASSIGN(const auto cfg, read_mission_cfg(mission_folder));
    return formats::objective_entries(cfg);
}

// The "script" object's lines in the order it holds them; without that object or without
// mission.cfg the list is empty.
platform::Result<std::vector<ScriptLine>> read_script_lines(const std::filesystem::path& mission_folder) {
    HV_TRY_ASSIGN(const auto cfg, read_mission_cfg(mission_folder));
    std::vector<ScriptLine> lines;
    if (const formats::CfgObject* script = formats::find_cfg_object(cfg, "script"))
        for (const auto& [key, value] : script->lines) lines.push_back({key, value});
    return lines;
}

// Without messages.cfg the call returns before it loads the texts and sounds, so an install
// lacking those is no error for such a mission. Once messages.cfg exists, a failure in any of the
// three loads fails the whole call. A message whose text or voice is not found is still listed,
// with that field left unset.
platform::Result<std::vector<MissionMessage>> load_mission_messages(const std::filesystem::path& game_folder,
                                                                    const std::filesystem::path& mission_folder) {
    const auto path = formats::resolve_game_path(mission_folder, "messages.cfg");
    if (!path) return std::vector<MissionMessage>{};
    HV_TRY_ASSIGN(const auto texts, load_text_resources(game_folder));
    HV_TRY_ASSIGN(const auto sounds, open_sound_cfg(game_folder, mission_folder));
    HV_TRY_ASSIGN(const auto cfg, read_cfg_file(*path));
    std::vector<MissionMessage> messages;
    for (auto& entry : formats::cfg_message_entries(cfg)) {
        MissionMessage m;
        if (const auto text = formats::lookup_text(texts, entry.text_resource)) m.text = std::string(*text);
        if (auto voice = cfg_file_path(sounds, entry.voice_resource)) m.voice = std::move(voice->first);
        // Moved last, because the two lookups above still read the entry's resource names.
        m.entry = std::move(entry);
        messages.push_back(std::move(m));
    }
    return messages;
}

// Unlike the optional cfg files, each link here must hold: DATA/TextRes.cfg, a resource entry in
// it, the library that entry names and a readable string table in that library. Only the first
// entry is used, both to find the library and to build the table.
platform::Result<formats::TextTable> load_text_resources(const std::filesystem::path& game_folder) {
    const auto path = formats::resolve_game_path(game_folder, "DATA/TextRes.cfg");
    if (!path) return platform::fail("the install has no DATA/TextRes.cfg");
    HV_TRY_ASSIGN(const auto cfg, read_cfg_file(*path));
    auto entries = formats::cfg_resources(cfg);
    if (entries.empty()) return platform::fail(platform::path_display(*path) + ": no resource descriptor");
    const std::string& library = entries.front().library;
    const auto image_path = resolve_named_game_file(game_folder, library);
    if (!image_path) return platform::fail("no library " + library);
    HV_TRY_ASSIGN(const auto bytes, read_whole(*image_path, kMaxProgramFileBytes));
    auto strings = formats::read_pe_image(formats::Bytes(bytes), platform::path_display(*image_path));
    if (!strings) return std::unexpected(strings.error().to_error());
    return formats::make_text_table(entries.front(), std::move(*strings));
}

platform::Result<formats::StringTable> read_game_dll(const std::filesystem::path& game_folder) {
    const auto path = formats::resolve_game_path(game_folder, "grey3d.dll");
    if (!path) return platform::fail("the install has no grey3d.dll");
    HV_TRY_ASSIGN(const auto bytes, read_whole(*path, kMaxProgramFileBytes));
    auto strings = formats::read_pe_image(formats::Bytes(bytes), platform::path_display(*path));
    if (!strings) return std::unexpected(strings.error().to_error());
    return std::move(*strings);
}

platform::Result<std::vector<std::uint8_t>> read_archive_member(const std::filesystem::path& archive,
                                                                std::string_view member) {
    auto opened = formats::open_vtar_archive(archive);
    if (!opened) return std::unexpected(opened.error().to_error());
    const auto bytes = formats::vtar_member_by_name(*opened, member);
    if (!bytes) return std::unexpected(bytes.error().to_error());
    // The bytes are copied into a vector of their own, so the result does not depend on the
    // archive opened above, which is gone on return.
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace halvore::world
