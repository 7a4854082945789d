/*
 * Walks the numbered folders of the game folder into lists of campaigns and single missions, and
 * decides from the completed keys what may be played. load_mission_lists takes a copy of the
 * progress, so a mission recorded afterwards with mark_mission_complete counts only once the lists
 * are loaded again. Missions are matched by path in two forms, an underscore key for the completed
 * set and a normalised path for lookups, and both sides of a comparison must use the same form.
 */
#include "world/shell/missions.hpp"

#include <fmt/format.h>

#include "formats/gamefolder.hpp"
#include "formats/reader.hpp"
#include "platform/text.hpp"

namespace halvore::world {

// Kept characters are one byte each, so text[i] is the whole character. Paths that differ only in
// punctuation share a key: A.1 and A-1 both give A_1_.
std::string underscore_key(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    // One "_" per character that is no ASCII letter or digit, whatever its length in bytes.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = platform::utf8_char_at(text, i);
        const bool keep = (c.code >= 'a' && c.code <= 'z') || (c.code >= 'A' && c.code <= 'Z') ||
                          (c.code >= '0' && c.code <= '9');
        out.push_back(keep ? text[i] : '_');
        i += c.size;
    }
    out.push_back('_');
    return out;
}

std::string path_to_lower_key(std::string_view path) {
    const auto first = path.find_first_not_of("/\\");
    if (first == std::string_view::npos) return underscore_key("");
    const auto last = path.find_last_not_of("/\\");
    return underscore_key(platform::ascii_lower(path.substr(first, last - first + 1)));
}

std::string read_mission_descr(const std::filesystem::path& folder) {
    const auto file = formats::resolve_game_path(folder, "descr");
    if (!file) return {};
    const auto bytes = formats::read_whole_file(*file, formats::kMaxSmallFileBytes);
    if (!bytes) return {};
    formats::Bytes line(*bytes);
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == '\n') {
            line = line.first(i);
            break;
        }
    // The limit counts bytes of the file, so it is applied before decoding; the carriage return of
    // a CR LF line end goes afterwards.
    line = line.first(std::min<std::size_t>(line.size(), 127));
    std::string text = formats::decode_latin1(line);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

std::vector<MissionEntry> collect_mission_folders(const std::filesystem::path& game_folder, std::string_view prefix,
                                                  unsigned first, unsigned last) {
    std::vector<MissionEntry> out;
    for (unsigned n = first; n <= last; ++n) {
        std::string path = fmt::format("{}{:02}", prefix, n);
        const auto folder = formats::resolve_game_path(game_folder, path);
        // Stopping at the first gap keeps an entry's index equal to n - first: with folders 01, 02
        // and 04 the list ends after two. A descr that exists but does not read still gives an
        // entry, with an empty title.
        if (!folder || !formats::resolve_game_path(*folder, "descr")) break;
        out.push_back({std::string(formats::trim_unicode(read_mission_descr(*folder))), std::move(path)});
    }
    return out;
}

std::vector<Campaign> campaign_missions(const std::filesystem::path& game_folder, std::vector<MissionEntry> campaigns) {
    std::vector<Campaign> out;
    out.reserve(campaigns.size());
    for (MissionEntry& entry : campaigns)
        out.push_back({std::move(entry.title), collect_mission_folders(game_folder, entry.path + "/Mission.", 1, 99)});
    return out;
}

MissionLists load_mission_lists(const std::filesystem::path& game_folder, const CampaignProgress& progress) {
    MissionLists lists;
    lists.campaigns =
        campaign_missions(game_folder, collect_mission_folders(game_folder, "MISSIONS/CAMPAIGN/CAMPAIGN.", 0, 99));
    lists.singles = collect_mission_folders(game_folder, "MISSIONS/Single.", 1, 99);
    lists.completed = progress.completed;
    lists.all_available = progress.all_available;
    return lists;
}

namespace {

bool completed(const MissionLists& lists, const MissionEntry& mission) {
    return lists.completed.contains(path_to_lower_key(mission.path));
}

}  // namespace

// An index equal to the campaign count is allowed and asks whether every campaign is complete,
// unless all_available answers first; create_shell uses this after a win in the last campaign. A
// campaign without missions blocks nothing.
bool campaign_available(const MissionLists& lists, std::size_t campaign) {
    if (campaign > lists.campaigns.size()) return false;
    if (campaign == 0 || lists.all_available) return true;
    for (std::size_t c = 0; c < campaign; ++c)
        for (const auto& mission : lists.campaigns[c].missions)
            if (!completed(lists, mission)) return false;
    return true;
}

bool mission_available(const MissionLists& lists, std::size_t campaign, std::size_t mission) {
    if (campaign >= lists.campaigns.size()) return false;
    const auto& missions = lists.campaigns[campaign].missions;
    if (mission > missions.size()) return false;
    if (mission == 0 || lists.all_available) return true;
    if (lists.completed.empty()) return false;
    for (std::size_t m = 0; m < mission; ++m)
        if (!completed(lists, missions[m])) return false;
    return true;
}

// Gives the first mission not yet complete: with 0 and 2 done it is 1. A finished campaign starts
// over at 0, and nullopt comes back only for an unknown campaign or one without missions.
std::optional<std::size_t> campaign_next_mission(const MissionLists& lists, std::size_t campaign) {
    if (campaign >= lists.campaigns.size() || lists.campaigns[campaign].missions.empty()) return std::nullopt;
    if (lists.all_available || lists.completed.empty()) return 0;
    const auto& missions = lists.campaigns[campaign].missions;
    for (std::size_t m = 0; m < missions.size(); ++m)
        if (!completed(lists, missions[m])) return m;
    return 0;
}

namespace {

std::string normalized(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    const auto first = out.find_first_not_of('/');
    if (first == std::string::npos) return {};
    const auto last = out.find_last_not_of('/');
    return platform::ascii_lower(std::string_view(out).substr(first, last - first + 1));
}

}  // namespace

// Campaigns are searched before singles and the first match wins. Both paths are normalised, so
// the kind of slash, letter case and outer slashes make no difference.
std::optional<MissionPlace> find_mission(const MissionLists& lists, std::string_view path) {
    const std::string wanted = normalized(path);
    for (std::size_t c = 0; c < lists.campaigns.size(); ++c)
        for (std::size_t m = 0; m < lists.campaigns[c].missions.size(); ++m)
            if (normalized(lists.campaigns[c].missions[m].path) == wanted) return CampaignMission{c, m};
    for (std::size_t i = 0; i < lists.singles.size(); ++i)
        if (normalized(lists.singles[i].path) == wanted) return SingleMission{i};
    return std::nullopt;
}

void mark_mission_complete(CampaignProgress& progress, std::string_view mission_path) {
    // Must be the same key that completed() looks up. Recording a mission twice leaves the set
    // unchanged.
    progress.completed.insert(path_to_lower_key(mission_path));
}

}  // namespace halvore::world
