#pragma once
// Mission keys: the names under which the completion of missions is recorded.
#include <string>
#include <string_view>

namespace halvore::world {

// Every character that is not an ASCII letter or digit becomes "_", and one "_" is appended.
std::string underscore_key(std::string_view text);

// "/" and "\" trimmed from both ends, ASCII letters lower-cased, then `underscore_key`:
// MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01 gives missions_campaign_campaign_00_mission_01_.
std::string path_to_lower_key(std::string_view path);

}  // namespace halvore::world
