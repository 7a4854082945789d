#pragma once
// The synthetic install: a small game folder made by our own writers, for end-to-end runs and for
// a person trying the program without the game. It holds every file the install check requires,
// the game's ini, key tables, string tables and fonts, interface and menu art, sounds and music,
// an objects library with the parts of a hero, three walking robots and a command robot, an
// emplacement and six building kinds, research tables for two clans, two campaigns of one mission
// each and one single mission, each with its data.tma, map (hills and a water patch), areal map,
// sky (the single mission's with rain, a storm and snow), briefing, descr, cfg files and compiled
// script. The same bytes on every run.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace halvore::test {

struct SyntheticCatalogue;

// The archives the install check requires, in its order, as game-relative names.
const std::vector<std::string_view>& synthetic_install_archives();

// The missions of the install, game-relative: the training campaign's one, the second campaign's
// one, then the single mission. The first is the hero's: the raiders' tower and a second raider
// scout stand far off in the north-east, past every sight, neutral warbots and a neutral ore mine
// near the headquarters; the raiders' scout comes against the headquarters after a few minutes.
// Each is won when the raiders' tower falls and lost when the hero dies or the headquarters falls.
inline constexpr std::string_view kSyntheticMission = "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01";
// The second campaign's mission, which saves (the training campaign's missions refuse saves): the
// first one's objects, with the second raider scout and the raiders' gun tower, an emplacement,
// close by, the player's base economy: a lode by the mine and an unarmed builder (logical id 7),
// and an HQ robot; the raiders' base has a mine by a lode of its own, a builder and a factory, and
// their planner puts buildings up, has the factory build robots and, after five minutes or so,
// sends them against the headquarters.
inline constexpr std::string_view kSyntheticTowerMission = "MISSIONS/CAMPAIGN/CAMPAIGN.01/Mission.01";
// Where the base mission's free lode lies, beyond its mine's reach: a builder may put a mine up there.
inline constexpr std::array<float, 2> kSyntheticFreeLode{320, 280};
const std::vector<std::string_view>& synthetic_missions();

// The map size: 16 x 16 cells of 32 units.
inline constexpr float kSyntheticMapSize = 512.0f;
// The surface of the water patch (the landscape dips below it around the patch's centre).
inline constexpr float kSyntheticWaterLevel = -2.0f;
// The two flat pages of the cockpit skin (R, G, B, A): frames and bars, buttons and icons.
inline constexpr std::array<std::uint8_t, 4> kCockpitAmber{200, 150, 40, 255};
inline constexpr std::array<std::uint8_t, 4> kCockpitCyan{40, 190, 210, 255};
// The HUD panels' pages (256 x 256): each flat in its ground colour, with white where the panels
// tint their art (the targeter's bars, the radar's gauges and ticks); the lamp page holds the five
// lamps side by side, 16 units each: red, amber, yellow, green, black.
inline constexpr std::array<std::uint8_t, 4> kTargeterPlate{70, 70, 80, 255};
inline constexpr std::array<std::uint8_t, 4> kRadarScope{20, 60, 20, 255};
inline constexpr std::array<std::uint8_t, 4> kLampGreen{0, 230, 0, 255};
inline constexpr std::array<std::uint8_t, 4> kLampBlack{10, 10, 10, 255};

// Writes the game folder at `path` (created if missing) and gives `path` back.
std::filesystem::path make_synthetic_install(const std::filesystem::path& path);

// The files of the install, game-relative with '/' separators, each with its bytes, in the order
// they are written.
struct SyntheticFile {
    std::string path;
    std::vector<std::uint8_t> bytes;
};
std::vector<SyntheticFile> synthetic_install_files();
// The same install over another catalogue of parts and designs (a variant for one test's needs).
std::vector<SyntheticFile> synthetic_install_files(const SyntheticCatalogue& catalogue);
std::filesystem::path make_synthetic_install(const std::filesystem::path& path, const SyntheticCatalogue& catalogue);

// The map files of a synthetic mission over `cells` x `cells` cells of 32 units (16: the
// install's own): a wider map repeats the install's land, hills and water patch, every 512 units,
// under areals of about 128 units a side.
std::vector<std::uint8_t> synthetic_landmesh(std::uint32_t cells = 16);
std::vector<std::uint8_t> synthetic_areal_map(std::uint32_t cells = 16);

// The ground height of the synthetic maps at (x, y), as the landscape's vertices sample it.
float synthetic_ground_height(float x, float y);

}  // namespace halvore::test
