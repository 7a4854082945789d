#pragma once
// Phase 25: the world reports to the mission progress and runs its tick. Every listed unit's
// condition and order, the clans' slots, reservations and power, the research when it changed and
// where every unit stands go to the progression; then the progress tick runs, its notices become
// message and voice cues, and the orders and console calls the scripts queued are carried out.
#include <cstdint>
#include <optional>

#include "sim/progression.hpp"

namespace halvore::world {

struct Play;

// What the progression learns of unit `id` this step: its strength and full strength scaled by
// the ammunition it carries, its speed, size class and the order it works on.
sim::UnitSummary unit_report(const Play& play, std::uint64_t id);
// Reports every unit with a logical id other than -1 to the progress lists, in unit order.
void report_units(Play& play);

// The whole phase; nothing while paused or without a progression.
void mission_reporting_phase(Play& play);

// The mission's result once the progress decided it: true won, false lost.
std::optional<bool> mission_outcome(const Play& play);

}  // namespace halvore::world
