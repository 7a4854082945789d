#pragma once
// The campaigns and single missions the shell offers, found by walking the numbered folders of the
// game folder (each entry titled by the first line of its descr file), and the mission keys under
// which completed missions are recorded.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "world/keys/settings.hpp"

namespace halvore::world {

// Every character that is not an ASCII letter or digit becomes "_", and one "_" is appended.
std::string underscore_key(std::string_view text);

// "/" and "\" trimmed from both ends, ASCII letters lower-cased, then `underscore_key`:
// MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01 gives missions_campaign_campaign_00_mission_01_.
std::string path_to_lower_key(std::string_view path);

struct MissionEntry {
    std::string title;
    std::string path;  // game-relative, as built: "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01"
    bool operator==(const MissionEntry&) const = default;
};

struct Campaign {
    std::string title;
    std::vector<MissionEntry> missions;
    bool operator==(const Campaign&) const = default;
};

struct MissionLists {
    std::vector<Campaign> campaigns;
    std::vector<MissionEntry> singles;
    std::set<std::string> completed;
    bool all_available = false;
};

// The first line of the folder's descr file (at most 127 bytes, read as Latin-1, line ends cut);
// empty when it is missing or does not read.
std::string read_mission_descr(const std::filesystem::path& folder);

// prefix + n (two digits at least) for n = first .. last, ending at the first folder, or descr
// file in it, that is missing.
std::vector<MissionEntry> collect_mission_folders(const std::filesystem::path& game_folder, std::string_view prefix,
                                                  unsigned first, unsigned last);

// Each campaign entry, in order, with its title unchanged and the missions under its folder
// (path + "/Mission." + 01 to 99).
std::vector<Campaign> campaign_missions(const std::filesystem::path& game_folder, std::vector<MissionEntry> campaigns);

MissionLists load_mission_lists(const std::filesystem::path& game_folder, const CampaignProgress& progress);

bool campaign_available(const MissionLists& lists, std::size_t campaign);
// With `mission` equal to the campaign's mission count: whether the whole campaign is complete.
bool mission_available(const MissionLists& lists, std::size_t campaign, std::size_t mission);
std::optional<std::size_t> campaign_next_mission(const MissionLists& lists, std::size_t campaign);

struct CampaignMission {
    std::size_t campaign = 0;
    std::size_t mission = 0;
    bool operator==(const CampaignMission&) const = default;
};
struct SingleMission {
    std::size_t index = 0;
    bool operator==(const SingleMission&) const = default;
};
using MissionPlace = std::variant<CampaignMission, SingleMission>;
std::optional<MissionPlace> find_mission(const MissionLists& lists, std::string_view path);

// Records a won mission in the campaign progress.
void mark_mission_complete(CampaignProgress& progress, std::string_view mission_path);

}  // namespace halvore::world
