/*
 * Feeds each step's unit state into the mission progression, ticks it and carries out what the
 * scripts ask for. report_units builds one ReportIndex, so the lookups are not repeated for each
 * unit, while the public unit_report finds the same facts by scanning. Both end in the private
 * overload, so they share one formula. The progress lists are filled before mission_progress_step
 * runs, and the cues it returns move to play.voice_cues. Script orders and console calls follow
 * the tick and do not depend on a progression being present.
 */
#include "world/step/mission_reporting.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "world/mission/console.hpp"
#include "world/mission/mission_step.hpp"
#include "world/mission/script_orders.hpp"
#include "world/play/play.hpp"
#include "world/play/readings.hpp"
#include "world/step/behaviour_lists.hpp"

namespace halvore::world {

namespace {

constexpr float kReportScale = 0.00001f;
constexpr float kBaseFill = 0.8f;
constexpr std::int32_t kBuildingOrder = 12;
constexpr std::int32_t kResearchOrder = 16;
constexpr std::int32_t kUnlisted = -1;
constexpr std::uint32_t kNoUnit = 0xffffffffu;

// By object id, what unit_report looks up: the first robot, else the first emplacement, with the
// id, and the order a factory's build or a centre's research gives a building.
struct ReportIndex {
    std::vector<const Robot*> machine;
    std::vector<std::optional<std::int32_t>> building_order;
};

// Both lists are walked backwards and written by target id, so the entry nearest the front is
// written last and wins, as in the forward search of building_order. Centres go before factories
// for the same reason: if a centre with a task and a factory with a build both have target 3, slot
// 3 gets 16 and is then overwritten with 12.
ReportIndex report_index(const Play& play) {
    ReportIndex index;
    const std::size_t n = play.units.size();
    index.machine = machines_by_object(play);
    index.building_order.assign(n, std::nullopt);
    for (std::size_t k = play.research.centres.size(); k-- > 0;) {
        const Centre& c = play.research.centres[k];
        // A target at or past the unit count has no slot, and a centre without a task leaves its
        // building without an order.
        if (c.target < n && c.task) index.building_order[c.target] = kResearchOrder;
    }
    for (std::size_t k = play.factories.size(); k-- > 0;) {
        const Factory& f = play.factories[k];
        if (f.target < n && f.build) index.building_order[f.target] = kBuildingOrder;
    }
    return index;
}

// Starts at 0.8 and adds each gun's round damage times the loaded share of its magazine. A gun
// with 50 of 100 rounds and a round damage of 0.4 adds 50 * (0.4 / 100) = 0.2, which makes 1.0.
float ammunition_fill(const Robot& robot) {
    float fill = kBaseFill;
    for (const sim::Gun& gun : robot.guns) {
        // An empty-sized magazine would put a division by zero into the sum and spoil the fill for
        // the whole robot.
        if (gun.magazine == 0) continue;
        // Going through uint32 makes both counts unsigned before they become floats, so neither
        // can lower the fill.
        const auto magazine = static_cast<float>(static_cast<std::uint32_t>(gun.magazine));
        const auto rounds = static_cast<float>(static_cast<std::uint32_t>(gun.rounds));
        fill += rounds * (gun.round_damage / magazine);
    }
    return fill;
}

// The single-unit form of the lookup in report_index. The two must keep the same precedence,
// factory before centre, or a unit's order would depend on which unit_report was called.
std::optional<std::int32_t> building_order(const Play& play, std::uint64_t id) {
    for (const Factory& f : play.factories)
        if (f.target == id && f.build) return kBuildingOrder;
    for (const Centre& c : play.research.centres)
        if (c.target == id && c.task) return kResearchOrder;
    return std::nullopt;
}

}  // namespace

namespace {

sim::UnitSummary unit_report(const Play& play, std::uint64_t id, const Robot* robot,
                             std::optional<std::int32_t> order) {
    float a = 0, b = 0;
    // An id outside the targets list leaves both strengths at zero, whatever target_at returns for
    // it.
    if (const sim::Target* target = sim::target_at(play.battle.combat, id); target && id < play.battle.combat.targets.size()) {
        const Strength s = target_strength(*target, nullptr);
        a = s[0];
        b = s[1];
    }
    sim::UnitSummary out;
    out.speed = 0;
    out.size_class = 0;
    if (robot) {
        const float fill = ammunition_fill(*robot);
        // With a strength of 50000 and a fill of 1.0 this gives 50000 * 1.0 * 0.00001 = 0.5. Units
        // without a robot take the else branch, where the fill is the fixed 0.8.
        out.strength = a * fill * kReportScale;
        out.full = b * fill * kReportScale;
        out.size_class = robot->size_class;
        // The sign of the limit is dropped, so the reported speed is a magnitude.
        out.speed = std::fabs(robot->walker.limits.top_speed[1]);
        if (robot->order) out.order = robot->order->code;
    } else {
        out.strength = a * kBaseFill * kReportScale;
        out.full = b * kBaseFill * kReportScale;
    }
    // The robot's own order takes precedence; the building's order only fills the gap.
    if (!out.order) out.order = order;
    return out;
}

}  // namespace

sim::UnitSummary unit_report(const Play& play, std::uint64_t id) {
    return unit_report(play, id, find_robot(play, id), building_order(play, id));
}

void report_units(Play& play) {
    if (!play.progression) return;
    sim::MissionProgress& progress = play.progression->progress;
    const ReportIndex index = report_index(play);
    const std::size_t n = play.units.size();
    // Each entry keeps the report of the last unit with its id. With the ids between 0 and a few
    // times the units' count, the last unit of each id is found by a table and every entry is
    // written once, each id's report made once; else the entries are found id by id.
    std::int32_t top = -1;
    bool dense = true;
    for (const Unit& unit : play.units) {
        if (unit.logical_id == kUnlisted) continue;
        // A negative id other than -1 cannot index the table, so a single one sends the whole step
        // down the id-by-id route.
        if (unit.logical_id < 0) dense = false;
        top = std::max(top, unit.logical_id);
    }
    // The table may have up to 4 * n + 1024 slots: with 10 units the limit is 1064, so a highest
    // id of 1063 still passes. If no unit is listed, top is -1, the sum wraps to 0 and the empty
    // table is accepted.
    dense = dense && static_cast<std::size_t>(top) + 1 <= 4 * n + 1024;
    if (!dense) {
        sim::ListedEntities listed(progress);
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::int32_t logical = play.units[i].logical_id;
            if (logical == kUnlisted) continue;
            const sim::ListedEntities::Listing listing = listed.find(logical);
            // The summary is made only after an entry is found, so ids the mission does not list
            // cost a lookup and nothing more.
            if (listing.empty()) continue;
            listed.update(listing, unit_report(play, i, index.machine[i], index.building_order[i]));
        }
        return;
    }
    const auto ids = static_cast<std::size_t>(top + 1);
    std::vector<std::uint32_t> last(ids, kNoUnit);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t logical = play.units[i].logical_id;
        // Later units overwrite earlier ones: if units 2 and 5 both have logical id 7, last[7]
        // ends as 5. This matches the other route, where the later update replaces the earlier.
        if (logical >= 0) last[static_cast<std::size_t>(logical)] = static_cast<std::uint32_t>(i);
    }
    std::vector<std::optional<sim::UnitSummary>> reports(ids);
    // Returns null for an id no unit holds. The pointer goes into reports, which is not resized
    // after this point, so it stays valid through the update.
    const auto report_of = [&](std::int32_t id) -> const sim::UnitSummary* {
        if (id < 0 || static_cast<std::size_t>(id) >= ids) return nullptr;
        const std::uint32_t i = last[static_cast<std::size_t>(id)];
        if (i == kNoUnit) return nullptr;
        std::optional<sim::UnitSummary>& report = reports[static_cast<std::size_t>(id)];
        if (!report) report = unit_report(play, i, index.machine[i], index.building_order[i]);
        return &*report;
    };
    sim::update_listed_entities(progress, report_of);
}

void mission_reporting_phase(Play& play) {
    if (play.paused) return;
    if (play.progression) {
        report_units(play);
        report_clan_values(play);
        refresh_research_desks(play);
        for (ResultCue& cue : mission_progress_step(play, play.hero.robot.time_ms))
            play.voice_cues.push_back(std::move(cue));
    }
    // Stands outside the progression check, so it runs in every step that is not paused.
    apply_script_orders(play);
    run_console_calls(play);
}

// Empty both without a progression and while the progress has no outcome yet, so callers cannot
// tell these two apart.
std::optional<bool> mission_outcome(const Play& play) {
    if (!play.progression) return std::nullopt;
    return play.progression->progress.outcome;
}

}  // namespace halvore::world
