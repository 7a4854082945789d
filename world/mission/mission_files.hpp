#pragma once
// A mission's cfg files and the game's text resources: mission.cfg (objectives, script lines and
// resource entries), messages.cfg, ui/game_resources.cfg, DATA/TextRes.cfg with the program file
// it names, and the string table of grey3d.dll.
//
// Missing optional files give empty results; a file that is there but cannot be read is an error
// "cannot read <path>". Every call reads its files again: nothing is cached, but for the files a
// cfg's keys were found to name.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/cfg.hpp"
#include "formats/pe.hpp"
#include "formats/texttable.hpp"
#include "platform/error.hpp"

namespace halvore::world {

// Bounds on what one file may make us read: cfg texts are small, the game's program files are
// a few megabytes.
inline constexpr std::uint64_t kMaxCfgFileBytes = 16u << 20;
inline constexpr std::uint64_t kMaxProgramFileBytes = 256u << 20;

// Resource entries and the folder their values name files under.
struct FolderCfg {
    std::vector<formats::ResourceEntry> entries;
    std::filesystem::path folder;
    // What cfg_file_path gave for each key asked, found or not: the game folder stands still
    // while its cfg is open, and a voice asked each step lists no folders again.
    mutable std::map<std::string, std::optional<std::pair<std::filesystem::path, std::string>>, std::less<>> resolved{};
};

struct ScriptLine {
    std::string key;
    std::string value;
    bool operator==(const ScriptLine&) const = default;
};

// One entry of messages.cfg with its text and its voice file.
struct MissionMessage {
    formats::MessageEntry entry;
    std::optional<std::string> text;
    std::optional<std::filesystem::path> voice;
};

// The briefing's music track number (mission.cfg, "briefing", "cd_track"): decimal digits after an
// optional "+", white space around them; none for anything else or without mission.cfg.
std::optional<std::uint64_t> read_briefing_cd_track(const std::filesystem::path& mission_folder);
// Whether the mission is a briefing alone (mission.cfg, "mission", "only_briefing" is "true").
bool read_only_briefing(const std::filesystem::path& mission_folder);

platform::Result<formats::CfgText> read_cfg_file(const std::filesystem::path& path);
// None without touching the disk when the game path has no non-empty component.
std::optional<std::filesystem::path> resolve_named_game_file(const std::filesystem::path& base,
                                                             std::string_view game_path);
platform::Result<std::vector<formats::ResourceEntry>> cfg_file_resources(
    const std::optional<std::filesystem::path>& path);
platform::Result<FolderCfg> open_cfg_with_folder(const std::filesystem::path& folder, std::string_view name);
// mission.cfg's resources, then ui/game_resources.cfg's; values name files under the game folder.
platform::Result<FolderCfg> open_sound_cfg(const std::filesystem::path& game_folder,
                                           const std::filesystem::path& mission_folder);
// The file a resource key names and the key's value. In each entry in order the key is matched
// exactly, then with ASCII upper-casing; the first entry that has it decides.
std::optional<std::pair<std::filesystem::path, std::string>> cfg_file_path(const FolderCfg& cfg,
                                                                           std::string_view key);

platform::Result<std::vector<formats::ObjectiveEntry>> read_mission_objectives(const std::filesystem::path& mission_folder);
platform::Result<std::vector<ScriptLine>> read_script_lines(const std::filesystem::path& mission_folder);
platform::Result<std::vector<MissionMessage>> load_mission_messages(const std::filesystem::path& game_folder,
                                                                    const std::filesystem::path& mission_folder);
platform::Result<formats::TextTable> load_text_resources(const std::filesystem::path& game_folder);
platform::Result<formats::StringTable> read_game_dll(const std::filesystem::path& game_folder);
platform::Result<std::vector<std::uint8_t>> read_archive_member(const std::filesystem::path& archive,
                                                                std::string_view member);

}  // namespace halvore::world
