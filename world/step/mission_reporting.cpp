#include "world/step/mission_reporting.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "world/mission/console.hpp"
#include "world/mission/mission_step.hpp"
#include "world/mission/script_orders.hpp"
#include "world/play/play.hpp"
#include "world/step/behaviour_lists.hpp"

namespace halvore::world {

namespace {

constexpr float kReportScale = 0.00001f;
constexpr float kBaseFill = 0.8f;
constexpr std::int32_t kBuildingOrder = 12;
constexpr std::int32_t kResearchOrder = 16;
constexpr std::int32_t kUnlisted = -1;

const Robot* robot_or_emplacement(const Play& play, std::uint64_t id) {
    for (const auto* list : {&play.robots, &play.emplacements})
        for (const auto& [object, robot] : *list)
            if (object == id) return &robot;
    return nullptr;
}

float ammunition_fill(const Robot& robot) {
    float fill = kBaseFill;
    for (const sim::Gun& gun : robot.guns) {
        if (gun.magazine == 0) continue;
        const auto magazine = static_cast<float>(static_cast<std::uint32_t>(gun.magazine));
        const auto rounds = static_cast<float>(static_cast<std::uint32_t>(gun.rounds));
        fill += rounds * (gun.round_damage / magazine);
    }
    return fill;
}

std::optional<std::int32_t> building_order(const Play& play, std::uint64_t id) {
    for (const Factory& f : play.factories)
        if (f.target == id && f.build) return kBuildingOrder;
    for (const Centre& c : play.research.centres)
        if (c.target == id && c.task) return kResearchOrder;
    return std::nullopt;
}

}  // namespace

sim::UnitSummary unit_report(const Play& play, std::uint64_t id) {
    float a = 0, b = 0;
    if (const sim::Target* target = sim::target_at(play.battle.combat, id); target && id < play.battle.combat.targets.size()) {
        const Strength s = agent_strength(target->parts, target->shield ? &*target->shield : nullptr, nullptr);
        a = s[0];
        b = s[1];
    }
    sim::UnitSummary out;
    out.speed = 0;
    out.size_class = 0;
    if (const Robot* robot = robot_or_emplacement(play, id)) {
        const float fill = ammunition_fill(*robot);
        out.strength = a * fill * kReportScale;
        out.full = b * fill * kReportScale;
        out.size_class = robot->size_class;
        out.speed = std::fabs(robot->walker.limits.top_speed[1]);
        if (robot->order) out.order = robot->order->code;
    } else {
        out.strength = a * kBaseFill * kReportScale;
        out.full = b * kBaseFill * kReportScale;
    }
    if (!out.order) out.order = building_order(play, id);
    return out;
}

void report_units(Play& play) {
    if (!play.progression) return;
    sim::MissionProgress& progress = play.progression->progress;
    for (std::uint64_t i = 0; i < play.units.size(); ++i) {
        const std::int32_t logical = play.units[i].logical_id;
        if (logical == kUnlisted) continue;
        sim::update_listed_entity(progress, logical, unit_report(play, i));
    }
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
    apply_script_orders(play);
    run_console_calls(play);
}

std::optional<bool> mission_outcome(const Play& play) {
    if (!play.progression) return std::nullopt;
    return play.progression->progress.outcome;
}

}  // namespace halvore::world
