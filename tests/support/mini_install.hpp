#pragma once
// A small synthetic game folder for end-to-end runs: every archive the install check requires (as
// an empty Vtar archive whose header holds its true length), the folders MISSIONS and DATA, and the
// key files hero.tbl, ui_other.man and addition.man; the default mission's data.tma with its map
// (Land.msh, Land1.wea, Land2.wea) and BuildDat.lst; gamefont.rlb with a small font. Readers that
// need more add it here.
#include <filesystem>
#include <string_view>
#include <vector>

namespace halvore::test {

// The archives the install check requires, in its order, as game-relative names.
const std::vector<std::string_view>& mini_install_archives();

// The mission every default run starts, and the map folder its data.tma names, game-relative.
inline constexpr std::string_view kMiniMission = "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01";
inline constexpr std::string_view kMiniMap = "MAPS/MINI";

// Writes the game folder at `path` (created if missing) and gives `path` back.
std::filesystem::path make_mini_install(const std::filesystem::path& path);

}  // namespace halvore::test
