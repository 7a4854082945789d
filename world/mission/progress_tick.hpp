#pragma once
// The mission progress of every world step: the timers of the progress units, the takts of the
// player clan and of the computer clans (planner sweep, problem handlers, the planner's own
// handler, new problems), and the "Mission" handler every 2000 ms. Handlers act only through the
// script host; their notices come back to the caller, which turns them into messages and voices.
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "sim/progression.hpp"
#include "world/mission/progress.hpp"
#include "world/mission/script_host.hpp"

namespace halvore::world {

inline constexpr double kMissionHandlerPeriodMs = 2000.0;
inline constexpr std::uint32_t kTaktClockStepS = 7;
inline constexpr int kMaxStartRounds = 64;

// Logical id -> current position (x, z), ascending by id, one entry per id.
using UnitPositions = std::vector<std::pair<std::int32_t, glm::vec2>>;
// The position of `id`, or none.
const glm::vec2* find_unit_position(const UnitPositions& positions, std::int32_t id);

// Whether a takt is due now (a NaN time counts as due); when it is, moves it on: the next one
// comes 7000 to 7999 ms later and the script clock gains 7 s.
bool advance_takt(ScriptTakt& takt, double now_ms);

std::vector<sim::ProgressNotice> progress_tick(Progression& progression, double now_ms, const UnitPositions& positions);
void step_progress_units(sim::MissionProgress& progress, double now_ms, const UnitPositions& positions);

// The entries below share `budget` with the other runs of the same step; the overloads without
// one start a fresh budget.
std::vector<sim::ProgressNotice> run_named_handler(Progression& progression, std::string_view name,
                                                   ScriptBudget& budget);
std::vector<sim::ProgressNotice> run_named_handler(Progression& progression, std::string_view name);
std::vector<sim::ProgressNotice> run_sender_handler(Progression& progression, std::int64_t clan, std::string_view name,
                                                    std::uint32_t offset, std::uint32_t set_sender,
                                                    std::uint32_t sender, ScriptBudget& budget);
// `index` is ignored for the player clan (computer false).
std::vector<sim::ProgressNotice> run_clan_takt(Progression& progression, bool computer, std::size_t index,
                                               ScriptBudget& budget);
// Runs handler `name` of a computer clan's script (an index into `others`) with that clan's host.
std::vector<sim::ProgressNotice> run_clan_handler(Progression& progression, std::size_t index, std::string_view name,
                                                  ScriptBudget& budget);

std::vector<std::int32_t> collect_planner_units(const sim::Planner& planner);
std::uint32_t clan_random(Progression& progression, std::int64_t clan);

}  // namespace halvore::world
