/*
 * Gathers what a mission's briefing needs into one record, following the files in turn:
 * mission.cfg names the briefing file, and that file gives the steps. Only a mission.cfg that does
 * not read comes back as an error; a briefing file that is named but cannot be found or read is
 * logged and counts as no briefing.
 */
#include "world/mission/briefing_config.hpp"

#include "formats/briefing.hpp"
#include "formats/gamefolder.hpp"
#include "formats/log.hpp"
#include "platform/numbers.hpp"
#include "world/keys/settings.hpp"
#include "world/shell/missions.hpp"

namespace halvore::world {

// Looks at the game folder's ini only, so a value in the user's own copy has no effect here.
bool subtitles_wanted(const std::filesystem::path& game_folder) {
    const auto value = ini_get_value(game_folder, "CS", "SUBTITLES");
    if (!value) return true;
    const auto number = platform::parse_i64(*value);
    return !number || *number != 0;
}

platform::Result<std::optional<BriefingConfig>> read_briefing_config(const std::filesystem::path& game_folder,
                                                                     const std::filesystem::path& mission_folder) {
    const auto mission_path = formats::resolve_game_path(mission_folder, "mission.cfg");
    if (!mission_path) return std::nullopt;
    HV_TRY_ASSIGN(const formats::CfgText mission, read_cfg_file(*mission_path));
    const formats::CfgObject* object = formats::find_cfg_object(mission, "briefing");
    if (!object) return std::nullopt;
    const auto name = formats::cfg_value(*object, "filename");
    if (!name) return std::nullopt;
    const std::string_view file = formats::cfg_unquoted(*name);
    const auto path = formats::resolve_game_path(mission_folder, file);
    // A briefing file that is missing or does not read is no briefing; the mission goes on without one.
    if (!path) {
        formats::log_skipped(file, "the briefing file that mission.cfg names is not in the mission folder");
        return std::nullopt;
    }
    auto cfg = read_cfg_file(*path);
    if (!cfg) {
        formats::log_skipped(file, cfg.error().one_line());
        return std::nullopt;
    }
    std::vector<formats::BriefingEntry> entries = formats::read_briefing_entries(*cfg);
    // Checked before the entries are moved into the state, and before the texts and sounds are
    // loaded, so a mission without steps does not open those files.
    if (entries.empty()) return std::nullopt;
    BriefingConfig config;
    config.state = sim::new_briefing_state(std::move(entries));
    config.descr = read_mission_descr(mission_folder);
    // A failed load of texts or sounds is dropped here: the field stays empty and the briefing is
    // still returned.
    if (auto texts = load_text_resources(game_folder)) config.texts = std::move(*texts);
    if (auto sounds = open_sound_cfg(game_folder, mission_folder)) config.sounds = std::move(*sounds);
    config.subtitles = subtitles_wanted(game_folder);
    return config;
}

}  // namespace halvore::world
