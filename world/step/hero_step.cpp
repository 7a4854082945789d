/*
 * Advances the hero by one step and brings his combat target into line with him. hero_phase takes
 * one of three paths, and only the one on foot runs step_on_foot, which moves the body, corrects
 * it against solids and then steps the walker. Footfalls wait in walker.landed until
 * hero_footstep_starts takes them and turns them into effect restarts.
 */
#include "world/step/hero_step.hpp"

#include <utility>

#include "sim/walker.hpp"
#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"
#include "world/play/play_fx.hpp"
#include "world/play/robot_fire.hpp"
#include "world/step/controller_effects.hpp"
#include "world/units/hero.hpp"
#include "world/units/part_effects.hpp"
#include "world/units/power.hpp"

namespace halvore::world {

namespace {

void start_footstep_effects(Play& play) {
    const double now = play.hero.robot.time_ms;
    // A negative level would wrap to a huge unsigned number, so the flag level >= 0 goes with it
    // to say whether it counts.
    for (const auto& [number, level] : hero_footstep_starts(play))
        restart_effects_of_owner(play.fx, owner::Chassis{number}, now, level >= 0, static_cast<std::uint32_t>(level));
}

std::vector<GunShot> step_on_foot(Play& play, const StepState& state) {
    Hero& hero = play.hero;
    Robot& body = hero.robot;
    // Must be read before step_hero_robot changes the body, since the push needs the place he
    // started from.
    const glm::vec3 before = body_sphere_at(body, body.time_ms);
    const glm::vec2 look = play.driving ? glm::vec2(0) : glm::vec2(state.look.horizontal, state.look.vertical);
    std::vector<GunShot> aims = step_hero_robot(hero, state.step_ms, look, play.ground);
    engine_output(body, hero.lives);
    const float heft = heft_mass(body.heft, hero.lives);
    push_out_of_solids(play.ground, std::nullopt, body, before, heft);  // he has no solid of his own
    sim::step_machine(body.walker, body.time_ms, state.step_s, play.ground);
    follow_chassis_effects(play);
    start_footstep_effects(play);
    return aims;
}

}  // namespace

std::vector<std::pair<std::int32_t, std::int32_t>> hero_footstep_starts(Play& play) {
    sim::Walker& walker = play.hero.robot.walker;
    // Empties the list even when the function returns early below, so footfalls that cannot be
    // resolved are dropped and not replayed next step.
    const std::vector<std::uint64_t> events = std::exchange(walker.landed, {});
    std::vector<std::pair<std::int32_t, std::int32_t>> starts;
    const formats::Controller& controller = walker.controller;
    if (events.empty() || walker.machine.current >= controller.states.size()) return starts;
    const formats::Switches switches = walker_surface_switches(play, walker);
    const formats::State& state = controller.states[walker.machine.current];
    for (const std::uint64_t e : events) {
        if (e >= state.contacts.size() || state.contacts[e].group < 0) continue;
        const auto group = formats::group_references(controller, state.contacts[e].group);
        // In a reference, values[3] selects the action; for a restart, values[4] is the effect
        // number and values[5] the level.
        for (const formats::Reference& r : formats::active_references(group, switches))
            if (static_cast<std::int32_t>(r.values[3]) == kRestartEffects)
                starts.emplace_back(static_cast<std::int32_t>(r.values[4]), static_cast<std::int32_t>(r.values[5]));
    }
    return starts;
}

void hero_phase(Play& play, const StepState& state, std::vector<GunShot>* shots) {
    Robot& body = play.hero.robot;
    const bool down = hero_down(play);
    if (down) {
        body.time_ms += state.step_ms;
    } else if (hero_aboard(play)) {
        body.time_ms += state.step_ms;
        // Clock and step start move by the same amount, so the time spent in the walker's step is
        // unchanged: 500 and 400 become 516 and 416 after 16 ms, still 100 apart.
        body.walker.machine.clock_ms += state.step_ms;
        body.walker.machine.step_start_ms += state.step_ms;
    } else {
        std::vector<GunShot> aims = step_on_foot(play, state);
        // The other two paths leave the caller's list as it was.
        if (shots) *shots = std::move(aims);
    }
    if (play.battle.combat.hero) {
        settle_hero_pose(body, *play.battle.combat.hero);
        play.battle.combat.hero->alive = !down;
    }
}

}  // namespace halvore::world
