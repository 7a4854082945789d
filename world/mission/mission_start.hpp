#pragma once
// Mission start: the clans' scripts loaded from the game folder (varset.var of the script's
// folder, the compiled .scr and its .fml formulas), the `Progression` built from the mission's
// files and objects with every script's "Init" run once and the research desks the planners asked
// for, and then, on a built world, the prebuilt designs and the orders the Init handlers queued.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/log.hpp"
#include "formats/mission.hpp"
#include "platform/error.hpp"
#include "sim/script.hpp"
#include "world/mission/progress.hpp"

namespace halvore::world {

// Script files are a few kilobytes; this only keeps a damaged install from making us read gigabytes.
inline constexpr std::uint64_t kMaxScriptFileBytes = 16u << 20;
// A clan's research file holds a few hundred items.
inline constexpr std::uint64_t kMaxResearchFileBytes = 64u << 20;

// The bytes of the game file `script` + "." + `extension`: "no <path>" when it does not resolve,
// "cannot read <path>" over the system's error when it cannot be read.
platform::Result<std::vector<std::uint8_t>> script_file(const std::filesystem::path& game_folder,
                                                        std::string_view script, std::string_view extension);
// A ready interpreter for the script named `script` (a game path without extension).
platform::Result<sim::Interpreter> load_varset(const std::filesystem::path& game_folder, std::string_view script);

// fDifficulty of the game's levels 0, 1 and 2; 0.0 for any other.
float difficulty_of_level(std::uint64_t level);

// A computer clan's script holder. A script that does not load is logged and gives none.
platform::Result<ClanScript> load_clan_script(const std::filesystem::path& game_folder, float difficulty,
                                              std::int64_t clan, const formats::Clan& record);
std::optional<ClanScript> make_clan_script(const std::filesystem::path& game_folder, float difficulty,
                                           std::int64_t clan, const formats::Clan& record);

// A parameter as an integer: its 32 bits when stored as one; a float truncated toward zero
// (saturating, NaN 0) and cut to its low 32 bits; 0 when missing.
std::uint32_t object_param_word(const formats::MissionObject& object, std::string_view name);

// The research desk of a clan whose planner asked for one: its tree from the clan's behaviour file
// and its first goal among the catalogue's AI units; none when a file cannot be had.
// Files that do not read are added to `skipped` (the desk is then missing or has fewer units).
std::optional<Desk> make_research_desk(const std::filesystem::path& game_folder, std::string_view behaviour,
                                       formats::SkippedFiles* skipped = nullptr);

platform::Result<Progression> start_mission_progress(const std::filesystem::path& game_folder,
                                                     const std::filesystem::path& mission_folder,
                                                     const formats::MissionData& mission,
                                                     std::size_t player_object, std::uint64_t level);

struct Play;

// Gives a built world its mission logic; the caller reports a failure as "no mission progression".
platform::Status prepare_mission_play(Play& play, const std::filesystem::path& game_folder,
                                      const std::filesystem::path& mission_folder, const formats::MissionData& mission);

}  // namespace halvore::world
