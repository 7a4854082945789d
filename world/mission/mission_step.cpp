/*
 * Carries data both ways between the running world and the mission's progression. One step maps
 * unit positions, moves the next ids forward, runs the progress tick, drops the reservations the
 * tick swept and turns the notices into result cues. World events take a shorter path: they run
 * one handler in a clan's script and collect cues the same way. Other functions copy clan values
 * and research from the world into the progression. Without a progression the step and the event
 * reports return no cues.
 */
#include "world/mission/mission_step.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "world/play/play.hpp"
#include "world/play/play_orders.hpp"

namespace halvore::world {

namespace {

// Tries three sources in order: the driven robot, the combat hero, then the hero's own walker. The
// robot counts only with Driving directly above OnFoot and its object still found; otherwise the
// search falls through to the next source.
glm::vec2 hero_place(const Play& play) {
    const auto& modes = play.modes;
    if (modes.size() >= 2 && modes[0].tag == ModeTag::OnFoot && modes[1].tag == ModeTag::Driving)
        if (const Robot* driven = find_robot(play, modes[1].object)) {
            // The place lies one bounding radius below the robot's centre along y: a body at (10,
            // 20) with radius 3 gives (10, 17).
            const glm::vec3 at = driven->walker.body.position;
            return glm::vec2(at.x, at.y - driven->bound.radius);
        }
    if (play.battle.combat.hero) return glm::vec2(play.battle.combat.hero->position);
    return glm::vec2(play.hero.robot.walker.centre);
}

// Whether step_progress_units reads a position this step: some listed unit's takt is due. Most
// steps none is, and the positions are not mapped.
bool unit_takt_due(const sim::MissionProgress& progress, double now_ms) {
    // A dead unit is never due. With the next takt at 500, a time of 499 is too early and 500 is
    // due; a NaN time makes any living unit due.
    for (const auto& unit : progress.units)
        if (!(!unit.alive || (!std::isnan(now_ms) && now_ms < unit.next_takt_ms))) return true;
    return false;
}

}  // namespace

UnitPositions map_unit_positions(const Play& play) {
    // Unit k and target k belong together by index, so units beyond the shorter list get no
    // position.
    const auto& targets = play.battle.combat.targets;
    const std::size_t n = std::min(play.units.size(), targets.size());
    // Each id's last k (k = n for the hero, who comes after every unit), ascending by id. Ids
    // are mostly drawn in sequence, so a table over their range does; a wider range is sorted.
    std::vector<std::pair<std::int32_t, std::size_t>> last;
    // The range is kept in 64 bits because plain and generated ids can lie nearly 2^32 apart,
    // which would overflow a 32-bit difference.
    std::int64_t lo = play.hero_id, hi = play.hero_id;
    for (std::size_t k = 0; k < n; ++k) {
        lo = std::min<std::int64_t>(lo, play.units[k].logical_id);
        hi = std::max<std::int64_t>(hi, play.units[k].logical_id);
    }
    const auto id_of = [&](std::size_t k) { return k < n ? play.units[k].logical_id : play.hero_id; };
    // With 10 units the table is used up to a spread of 4136; the limit keeps its memory in
    // proportion to the unit count.
    if (static_cast<std::uint64_t>(hi - lo) <= 4 * std::uint64_t{n} + 4096) {
        // The value n + 1 marks a slot with no id, since n itself stands for the hero.
        std::vector<std::size_t> table(static_cast<std::size_t>(hi - lo) + 1, n + 1);
        // Ascending k lets a later unit overwrite an earlier one with the same id, and the hero
        // overwrite both.
        for (std::size_t k = 0; k <= n; ++k) table[static_cast<std::size_t>(id_of(k) - lo)] = k;
        for (std::size_t slot = 0; slot < table.size(); ++slot)
            if (table[slot] <= n) last.emplace_back(static_cast<std::int32_t>(lo + static_cast<std::int64_t>(slot)), table[slot]);
    } else {
        for (std::size_t k = 0; k <= n; ++k) last.emplace_back(id_of(k), k);
        // Pairs sort by id and then by k, so the last of each run of equal ids is the one to keep:
        // (5,0), (5,3), (7,1) becomes (5,3), (7,1).
        std::sort(last.begin(), last.end());
        std::size_t kept = 0;
        for (std::size_t i = 0; i < last.size(); ++i)
            if (i + 1 == last.size() || last[i + 1].first != last[i].first) last[kept++] = last[i];
        last.resize(kept);
    }
    UnitPositions positions;
    positions.reserve(last.size());
    for (const auto& [id, k] : last) positions.emplace_back(id, k < n ? glm::vec2(targets[k].position) : hero_place(play));
    return positions;
}

NextIds world_next_ids(const Play& play) {
    std::vector<std::int32_t> ids;
    ids.reserve(play.units.size() + 1);
    // Units without a combat target count here too, unlike in the position map, because their ids
    // are taken all the same.
    for (const Unit& u : play.units) ids.push_back(u.logical_id);
    ids.push_back(play.hero_id);
    return first_next_ids(ids);
}

void clear_swept_reservations(Play& play) {
    if (!play.progression) return;
    // The exchange empties the swept list as it is read, so one sweep cannot erase a reservation
    // made later.
    for (const std::int64_t clan : std::exchange(play.progression->swept, {})) play.reserved.erase(clan);
}

void report_clan_values(Play& play) {
    if (!play.progression) return;
    Progression& p = *play.progression;
    // Each list is checked against its own length, as they need not match the world's clan count.
    for (std::size_t c = 0; c < play.clans.size(); ++c) {
        const auto clan = static_cast<std::int64_t>(c);
        if (c < p.free_minds.size()) p.free_minds[c] = free_robot_slots(play, clan);
        if (c < p.reserved.size()) {
            const auto r = play.reserved.find(clan);
            p.reserved[c] = r == play.reserved.end() ? 0 : r->second;
        }
        if (c < p.power.size()) {
            const auto power = play.economy.power.find(clan);
            // Power reported is what is in use: 100 produced with 30 free gives 70.
            p.power[c] = power == play.economy.power.end() ? 0.0f : power->second.produced - power->second.free;
        }
    }
}

void copy_research_to_desk(Progression& progression, std::int64_t clan, const sim::TreeState& state) {
    const auto slot = clan_slot(progression.desks.size(), clan);
    if (slot && progression.desks[*slot]) progression.desks[*slot]->book = state;
}

void refresh_research_desks(Play& play) {
    // The version check makes this cheap to call when nothing changed. A clan without a tree
    // leaves its desk's book as it was.
    if (!play.progression || play.research.version == play.progression->desks_version) return;
    play.progression->desks_version = play.research.version;
    for (std::size_t c = 0; c < play.research.trees.size(); ++c)
        if (play.research.trees[c])
            copy_research_to_desk(*play.progression, static_cast<std::int64_t>(c), play.research.trees[c]->state);
}

std::vector<ResultCue> mission_progress_step(Play& play, double now_ms) {
    if (!play.progression) return {};
    const UnitPositions positions =
        unit_takt_due(play.progression->progress, now_ms) ? map_unit_positions(play) : UnitPositions{};
    // Never back: ids drawn for console calls not yet carried out are not yet anyone's.
    play.progression->next_ids = later_next_ids(play.progression->next_ids, world_next_ids(play));
    // The tick comes after the ids are moved on, so ids drawn during it start beyond those already
    // in the world.
    const auto notices = progress_tick(*play.progression, now_ms, positions);
    clear_swept_reservations(play);
    return collect_result_cues(*play.progression, notices);
}

std::vector<ResultCue> report_generator_found(Play& play, std::int64_t clan, ScriptBudget& budget) {
    if (!play.progression) return {};
    const auto notices = run_sender_handler(*play.progression, clan, "Mech_GeneratorFound", 3, 0, 0, budget);
    return collect_result_cues(*play.progression, notices);
}

std::vector<ResultCue> report_fort_task_complete(Play& play, std::int64_t clan, std::int32_t logical_id,
                                                 ScriptBudget& budget) {
    if (!play.progression) return {};
    // The id is passed as its 32 bits, so a negative generated id keeps its pattern.
    const auto notices = run_sender_handler(*play.progression, clan, "Fort_Task_Complete", 1, 1,
                                            static_cast<std::uint32_t>(logical_id), budget);
    return collect_result_cues(*play.progression, notices);
}

}  // namespace halvore::world
