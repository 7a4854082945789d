#pragma once
// The mission's share of the world step: where the listed units stand and which ids come next,
// the progress tick with the reservations it sweeps, the result cues of its notices, and the
// handlers that world events run in a clan's script.
#include <cstdint>
#include <vector>

#include "world/mission/mission_results.hpp"
#include "world/mission/progress.hpp"
#include "world/mission/progress_tick.hpp"
#include "world/mission/script_host.hpp"

namespace halvore::world {

struct Play;

// Each unit's logical id to its combat target's place in the plane (a later unit with the same id
// wins), and the hero under its own id.
UnitPositions map_unit_positions(const Play& play);
// The next plain and generated ids after every unit's logical id and the hero's.
NextIds world_next_ids(const Play& play);
// Takes the swept clans out of the progression and drops their entries of the world's reserved map.
void clear_swept_reservations(Play& play);

// What each clan may still build and has reserved, as the scripts read them; its power is 0 while
// the economy keeps no per-clan power.
void report_clan_values(Play& play);
// Replaces desk `clan`'s research state by a copy of `state`, when the clan has a desk.
void copy_research_to_desk(Progression& progression, std::int64_t clan, const sim::TreeState& state);
// After research changed, every clan's desk sees its clan's research.
void refresh_research_desks(Play& play);

// The progress tick over the world, nothing without a progression: the positions and next ids
// first, the swept reservations after, and the cues of every notice in order.
std::vector<ResultCue> mission_progress_step(Play& play, double now_ms);

// A clan's robot found a generator: its script's handler three past "Mech_GeneratorFound".
std::vector<ResultCue> report_generator_found(Play& play, std::int64_t clan, ScriptBudget& budget);
// A clan lost a fortification: its script's handler after "Fort_Task_Complete", with the building
// as the sender.
std::vector<ResultCue> report_fort_task_complete(Play& play, std::int64_t clan, std::int32_t logical_id,
                                                 ScriptBudget& budget);

}  // namespace halvore::world
