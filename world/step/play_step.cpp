/*
 * Routes each phase of the world step to the function that does its work, and holds the bodies for
 * the hero's shots, the relations, combat and daylight. play_step_into wraps the Play in a
 * SteppedPlay, which the step frame drives; its run_phase ends in run_play_phase. Phases hand data
 * on through the Play, the StepState and the machine lists kept by the SteppedPlay, so their order
 * matters: the contacts phase prepares the lists, and the hero phase leaves shots that a later
 * phase fires. Phases with something to report return events, the others an empty list.
 */
#include "world/step/play_step.hpp"

#include <algorithm>
#include <optional>

#include <glm/geometric.hpp>
#include <utility>

#include "sim/explosion.hpp"
#include "sim/relations.hpp"
#include "sim/sky.hpp"
#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"
#include "world/units/hero.hpp"
#include "world/play/robot_fire.hpp"
#include "world/step/building_step.hpp"
#include "world/step/contacts.hpp"
#include "world/step/controller_effects.hpp"
#include "world/step/economy_phase.hpp"
#include "world/step/effect_upkeep.hpp"
#include "world/step/dispatch.hpp"
#include "world/step/mission_reporting.hpp"
#include "world/step/pilot.hpp"
#include "world/step/power_step.hpp"
#include "world/bases/building_creation.hpp"
#include "world/step/robot_pass.hpp"
#include "world/step/shells.hpp"
#include "world/step/walk_kills.hpp"
#include "world/step/mode_check.hpp"
#include "world/step/places_step.hpp"
#include "world/step/unit_effects.hpp"

namespace halvore::world {

// SteppedPlay::has_phase answers with this, so a phase must be in kPlayPhases as well as in the
// switch below.
bool play_has_phase(StepPhase phase) {
    return std::find(kPlayPhases.begin(), kPlayPhases.end(), phase) != kPlayPhases.end();
}

// The lists start empty and die on return, so nothing gathered by an earlier phase is seen:
// ThirdFiring run this way fires no hero guns.
std::vector<sim::Event> run_play_phase(Play& play, StepPhase phase, StepState& state) {
    MachineStepLists lists;
    return run_play_phase(play, phase, state, lists);
}

std::vector<sim::Event> run_play_phase(Play& play, StepPhase phase, StepState& state, MachineStepLists& lists) {
    switch (phase) {
        case StepPhase::PilotControls: pilot_controls_phase(play, state); return {};
        case StepPhase::Targeting: targeting_phase(play, &state.candidates); return {};
        case StepPhase::Contacts:
            contacts_phase(play, state);
            // What the robot pass sees, as the contacts left the world (and its entries).
            prepare_machine_lists(play, lists, state.entries_with_hero);
            return {};
        case StepPhase::RobotPass: robot_pass(play, state, lists); return {};
        case StepPhase::RobotFiring: robot_firing(play, lists); return {};
        case StepPhase::EmplacementPass: emplacement_pass(play, state, lists); return {};
        case StepPhase::EmplacementFiring: emplacement_firing(play, lists); return {};
        case StepPhase::ModeCheck: mode_check_phase(play); return {};
        // The guns that ask to fire are only noted here; ThirdFiring turns them into shots.
        case StepPhase::Hero: hero_phase(play, state, &lists.hero_firing); return {};
        case StepPhase::Relations: refresh_relations(play); return {};
        case StepPhase::BuildingMechanisms: building_mechanisms_phase(play, lists.buildings); return {};
        case StepPhase::ObjectSolids: object_solids_phase(play, lists.buildings); return {};
        case StepPhase::OwnerChanges: owner_changes_phase(play, lists.buildings); return {};
        case StepPhase::Places: step_places(play); return {};
        case StepPhase::Economy: economy_phase(play, play.hero.robot.time_ms, state.step_s); return {};
        case StepPhase::WalkAndKills: return walk_surfaces_and_kills(play);
        case StepPhase::Construction: return create_building(play, play.hero.robot.time_ms);
        // The hero's shots come before the power step, which works on the same guns.
        case StepPhase::ThirdFiring:
            hero_firing(play, lists);
            power_step(play);
            return {};
        case StepPhase::Combat: return combat_phase(play, state.step_s, state.paused);
        case StepPhase::Dispatch: return dispatch_events(play, state.events);
        case StepPhase::ShellsAndDeaths:
            shells_flights_and_deaths(play);
            controller_effects_phase(play);
            return {};
        case StepPhase::Daylight: daylight_phase(play); return {};
        case StepPhase::BuildingEffects:
            unit_effects_phase(play, lists.fired);
            // Emptied once shown, so that a shot gives its effects only once while the lists live
            // on.
            lists.fired.clear();
            return {};
        case StepPhase::EffectsAndSounds: effect_upkeep_phase(play, state.events); return {};
        case StepPhase::MissionReporting: mission_reporting_phase(play); return {};
        default: return {};
    }
}

// Only the top of the stack counts; a game menu under another mode does not.
bool SteppedPlay::game_menu_on_top() const {
    return !play_.modes.empty() && play_.modes.back().tag == ModeTag::GameMenu;
}
bool SteppedPlay::paused() const { return play_.paused; }
// Hands out the Play's own list, so changes by the caller stay in the world.
std::vector<sim::Event>& SteppedPlay::pending_events() { return play_.pending_events; }

std::vector<sim::Event> SteppedPlay::run_phase(StepPhase phase, StepState& state) {
    // Both a null pointer and an empty function mean no trace.
    if (trace_ && *trace_) (*trace_)(phase, state);
    return run_play_phase(play_, phase, state, lists_);
}

std::vector<sim::Event> play_step(Play& play, double step_ms, StepLook look) {
    std::vector<sim::Event> list;
    play_step_into(play, step_ms, look, list);
    return list;
}

// The SteppedPlay is made anew for each step, so its machine lists never carry over into the next;
// only the storage of `list` does.
void play_step_into(Play& play, double step_ms, StepLook look, std::vector<sim::Event>& list,
                    const PhaseTrace* trace) {
    SteppedPlay world(play, trace);
    run_step_into(world, step_ms, look, list);
}

// Each noted gun and barrel is worked out against the world as it stands now, after the phases in
// between; a barrel that yields no shot is dropped.
void hero_firing(Play& play, MachineStepLists& lists) {
    std::vector<ShotRequest> shots;
    shots.reserve(lists.hero_firing.size());
    for (const GunShot& r : lists.hero_firing)
        if (auto shot = barrel_shot(play.hero.robot, Shooter::Hero, 0, play.battle.combat, play.ground, r.gun, r.shot.barrel))
            shots.push_back(*shot);
    lists.hero_firing.clear();
    fire_robot_guns(play, shots, play.hero.robot.time_ms);
}

void refresh_relations(Play& play) {
    if (play.paused) return;
    // Without a changed attitude the copies below are still right and are left alone.
    if (!sim::step_relations(play.attitudes, play.hero.robot.time_ms)) return;
    play.relations = sim::copy_relation_rows(play.attitudes);
    if (!play.progression) return;
    formats::RelationTable& table = play.progression->relations;
    const std::size_t n = play.relations.size();
    table.size = n;
    // One flat table, row after row: with n = 3, row 1 column 2 is cell 5. Cells that a short row
    // does not cover stay 0, and columns beyond n are cut off.
    table.cells.assign(n * n, 0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n && j < play.relations[i].size(); ++j) table.cells[i * n + j] = play.relations[i][j];
}

std::vector<sim::Event> combat_phase(Play& play, float step_s, bool paused) {
    sim::Combat& combat = play.battle.combat;
    const double now = play.hero.robot.time_ms;
    // The hero has no place among the targets, so index n, one past the last, stands for him in
    // the rates and the shelter flags.
    const std::uint64_t n = combat.targets.size();

    // The first site of a target sets its shield's level.
    for (auto site = play.economy.sites.rbegin(); site != play.economy.sites.rend(); ++site)
        if (site->target < n && combat.targets[site->target].shield)
            combat.targets[site->target].shield->level = site->level;

    // Read before the lives are lent, while the hero still holds his chassis life.
    const bool hero_sheltered = hero_down(play) || hero_aboard(play);

    std::vector<std::optional<sim::Life>>& lives = play.hero.lives;
    // The smaller count, as the hero's lives and his combat parts need not match in number.
    const std::size_t lent = combat.hero ? std::min(lives.size(), combat.hero->parts.size()) : 0;
    for (std::size_t i = 0; i < lent; ++i) {
        combat.hero->parts[i].life = std::move(lives[i]);
        // A moved-from optional still holds a value, so it is emptied by hand while the life is
        // lent.
        lives[i].reset();
    }

    // Walked backwards so that the first robot of an id has the last word; the hero's rate is
    // written after the robots at his own index.
    std::vector<float> rates(n + 1, 0.0f);
    for (auto robot = play.robots.rbegin(); robot != play.robots.rend(); ++robot)
        if (robot->first <= n) rates[robot->first] = robot->second.ground_damage.rate;
    rates[n] = play.hero.robot.ground_damage.rate;
    const std::vector<std::uint8_t> sheltered = upgrade_flags(play, n, n, hero_sheltered ? 1 : 0);

    // The order shows in the events: ground damage first, then rounds and hits, then the target
    // lives.
    std::vector<sim::Event> events = sim::step_ground_damage(
        combat, now, paused, [&](std::uint64_t i) { return i < rates.size() ? rates[i] : 0.0f; },
        [&](std::uint64_t i) { return i < sheltered.size() && sheltered[i] != 0; });
    sim::append_events(events, sim::step_combat(combat, step_s, play.ground));
    sim::append_events(events, sim::step_target_lives(combat, now));

    // Counted again, so the return never reaches past a hero entry that the steps removed or
    // shortened.
    const std::size_t back = combat.hero ? std::min(lent, combat.hero->parts.size()) : 0;
    for (std::size_t i = 0; i < back; ++i) {
        lives[i] = std::move(combat.hero->parts[i].life);
        combat.hero->parts[i].life.reset();
    }
    return events;
}

void daylight_phase(Play& play) {
    if (!play.weather) return;
    const sim::Atmosphere& atmosphere = play.weather->atmosphere;
    // The sky counts in seconds, the world clock in milliseconds.
    const sim::SkyPlace place = sim::sky_section_at(atmosphere, play.hero.robot.time_ms / 1000.0);
    const sim::SkySample sample = sim::sample_sky(atmosphere, place.section, place.seconds);
    // No sample means night. A colour of (0.8, 0.8, 0.4) has length 1.2 and makes day; (0.6, 0.6,
    // 0.6), at about 1.04, does not.
    const bool day = sample.present != 0 && glm::length(sample.sun_colour) > 1.1f;
    if (play.sun_told != day) {
        play.sun_told = day;
        play.daylit.clear();
        // Only units of kind 0 or 1 enter. The ids rise, so the end of the set is the right hint
        // for each insertion.
        if (day)
            for (std::uint64_t i = 0; i < play.units.size(); ++i)
                if (play.units[i].kind == 0 || play.units[i].kind == 1) play.daylit.insert(play.daylit.end(), i);
    }
    // Done on every call, not only at a change of day, so effects started since then get their
    // flag as well.
    for (FxEntry& entry : play.fx.instances) {
        const auto unit = owner_unit(entry.owner);
        entry.instance.by_day = unit && play.daylit.contains(*unit);
    }
}

}  // namespace halvore::world
