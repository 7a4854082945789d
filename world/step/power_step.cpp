/*
 * Runs the power tick of the hero's machine and then of each robot, every 250 ms or so per
 * machine. Each draws a jitter value, moves its timestamps on when due, and passes the elapsed
 * time, part lives, shield, guns, engine load and wanted switches to power_tick. Afterwards the
 * camouflage state goes back to the pilot's switch and the powered share is worked out anew.
 */
#include "world/step/power_step.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"

namespace halvore::world {

namespace {

// With the spread below, r = 0 gives a period of 218.75 ms and r = 1 one of 281.25 ms, which keeps
// the machines from ticking in step.
inline constexpr double kPowerPeriodMs = 250.0;
inline constexpr double kPowerSpreadMs = 62.5;

// Not the length: (3, -4, 0) gives 4, not 5.
float largest_component(glm::vec3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

std::uint32_t power_flags(bool repair, bool camouflage) {
    return (repair ? kRepairWanted : 0u) | (camouflage ? kCamouflageWanted : 0u);
}

// Moves the record's timestamps on when it is due; the elapsed seconds when it was.
std::optional<float> due_power(Power& power, double time_ms, double r) {
    if (power.next_ms > time_ms) return std::nullopt;
    const double elapsed = time_ms - power.last_ms;
    // Moved on even if the caller then skips the tick, so paused or dead time is not made up later
    // in one large step.
    power.last_ms = time_ms;
    power.next_ms = time_ms + kPowerPeriodMs + (r - 0.5) * kPowerSpreadMs;
    return std::max(static_cast<float>(elapsed / 1000.0), 0.0f);
}

void hero_power(Play& play) {
    Robot& machine = play.hero.robot;
    const bool active = !play.paused && !hero_down(play) && !hero_aboard(play);
    // Drawn before any return, so the shared jitter sequence moves on by one draw whatever the
    // hero's state.
    const double r = draw_jitter(play.economy.jitter);
    if (!machine.power) return;
    const auto dt = due_power(*machine.power, machine.time_ms, r);
    if (!dt || !active) return;
    sim::ControlSwitches& switches = play.hero.pilot.switches;
    sim::Shield* shield = play.battle.combat.hero && play.battle.combat.hero->shield ? &*play.battle.combat.hero->shield : nullptr;
    power_tick(*machine.power, *dt, play.hero.lives, shield, machine.guns, engine_load(machine),
               power_flags(switches.repair, switches.camouflage));
    // The tick has the last word on camouflage, and the switch follows it.
    switches.camouflage = machine.power->camouflaged;
    machine.powered_share = powered_share(*machine.power, play.hero.lives);
}

void robot_power(Play& play, std::uint64_t id, Robot& robot, double r) {
    if (!robot.power) return;
    const auto dt = due_power(*robot.power, robot.time_ms, r);
    auto& targets = play.battle.combat.targets;
    if (!dt || play.paused || id >= targets.size() || !targets[id].alive) return;
    sim::Target& target = targets[id];
    const bool driven = play.driving && play.driving->target == id;
    // A driven robot obeys its pilot's switches; any other follows its behaviour and keeps the
    // camouflage state it has.
    bool repair = driven ? play.driving->pilot.switches.repair : robot.behaviour.repair;
    const bool camouflage = driven ? play.driving->pilot.switches.camouflage : robot.power->camouflaged;
    // An active critical state overrides a wish to repair, the pilot's included.
    if (target.life_update.critical && target.life_update.critical->on) repair = false;
    // The target's part lives are lent to the tick and taken back.
    std::vector<std::optional<sim::Life>> lives;
    lives.reserve(target.parts.size());
    for (sim::Part& part : target.parts) lives.push_back(std::exchange(part.life, std::nullopt));
    power_tick(*robot.power, *dt, lives, target.shield ? &*target.shield : nullptr, robot.guns, engine_load(robot),
               power_flags(repair, camouflage));
    // Must come before the checks below, which read the lives from the target's parts.
    for (std::size_t i = 0; i < lives.size(); ++i) target.parts[i].life = std::move(lives[i]);
    // A repair unsettles what it mends.
    if (!std::all_of(target.parts.begin(), target.parts.end(), [](const sim::Part& p) { return !p.life || p.life->settled; }))
        sim::stir_target_lives(target);
    if (driven) play.driving->pilot.switches.camouflage = robot.power->camouflaged;
    robot.powered_share = powered_share(*robot.power, target);
}

}  // namespace

// Drive speed over body speed, each by its largest component: 5 over 4 gives 1.25. A body at rest
// gives 0 instead of a division by zero, and so does a walker without a drive.
float engine_load(const Robot& machine) {
    const float v = largest_component(machine.walker.body.velocity);
    const float w = machine.walker.drive ? largest_component(machine.walker.drive->velocity) : 0.0f;
    return v > 0 ? w / v : 0.0f;
}

void power_step(Play& play) {
    hero_power(play);
    for (auto& [id, robot] : play.robots) {
        const double r = draw_jitter(play.economy.jitter);
        robot_power(play, id, robot, r);
    }
}

}  // namespace halvore::world
