#pragma once
// A mission's briefing as the program plays it: the camera tour of the briefing file that
// mission.cfg names, with the texts its subtitles show, the sounds its steps speak and whether
// the player wants subtitles.
#include <filesystem>
#include <optional>
#include <string>

#include "formats/texttable.hpp"
#include "platform/error.hpp"
#include "sim/briefing.hpp"
#include "world/mission/mission_files.hpp"

namespace halvore::world {

struct BriefingConfig {
    sim::BriefingState state;
    std::string descr;                      // the mission's description
    std::optional<formats::TextTable> texts;  // none when the game's texts do not load
    std::optional<FolderCfg> sounds;          // none when the sound resources do not read
    bool subtitles = true;                  // off only when the game ini's CS SUBTITLES is 0
};

// None without mission.cfg, without a briefing file named there (or found), or when that file
// does not read or has no steps; the error is mission.cfg's own when it does not read.
platform::Result<std::optional<BriefingConfig>> read_briefing_config(const std::filesystem::path& game_folder,
                                                                     const std::filesystem::path& mission_folder);

// SUBTITLES of the game ini: a signed decimal whose value 0 turns them off; anything else, a
// missing key or a value that does not read leaves them on.
bool subtitles_wanted(const std::filesystem::path& game_folder);

}  // namespace halvore::world
