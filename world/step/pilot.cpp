#include "world/step/pilot.hpp"

#include <cmath>
#include <vector>

#include "sim/machine.hpp"
#include "sim/targeting.hpp"
#include "world/play/control.hpp"
#include "world/play/gun_lock.hpp"
#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"
#include "world/step/radar_view.hpp"

namespace halvore::world {

namespace {

bool final_win(const Play& play) {
    return play.progression && play.progression->progress.outcome == true && play.progression->progress.win_is_final;
}

glm::vec3 vec_of(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }
void store(std::array<float, 3>& a, glm::vec3 v) { a = {v.x, v.y, v.z}; }

// The pilot's keys let go against the robot's inputs, those the auto-driver works replaced by
// copies; the switches it owns keep their values.
void release_driven_keys(sim::MachineControls& pilot, Robot& robot) {
    const std::uint8_t m = effective_driver(robot);
    sim::WalkerBody body_copy = robot.walker.body;
    glm::vec3 aim = vec_of(robot.rig.aim), look = vec_of(robot.rig.look);
    const sim::ControlSwitches before = pilot.switches;
    sim::release_all_keys(pilot, {m >= 1 ? body_copy : robot.walker.body, aim, look});
    if (m < 2) store(robot.rig.aim, aim);
    if (m < 3) store(robot.rig.look, look);
    if (m == 3) pilot.switches = before;
    if (m == 2) pilot.switches.camouflage = before.camouflage;
}

void release_hero_keys(Hero& hero) {
    glm::vec3 aim = vec_of(hero.robot.rig.aim), look = vec_of(hero.robot.rig.look);
    sim::release_all_keys(hero.pilot, {hero.robot.walker.body, aim, look});
    store(hero.robot.rig.aim, aim);
    store(hero.robot.rig.look, look);
}

bool modes_equal(const Mode& a, const Mode& b) {
    if (a.tag != b.tag) return false;
    return a.tag == ModeTag::OnFoot || a.tag == ModeTag::GameMenu || a.object == b.object;
}

float planar_distance(glm::vec3 a, glm::vec3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Neutral robots that come within the radar's reach are announced once per mission, each
// becoming the current target.
void announce_neutral_robots(Play& play, std::span<const TargetEntry> entries, glm::vec3 position, float range) {
    for (std::uint64_t i = 0; i < entries.size() && i < play.units.size(); ++i) {
        Unit& unit = play.units[i];
        if (!unit.clan || *unit.clan < 0 || static_cast<std::uint64_t>(*unit.clan) >= play.clans.size()) continue;
        if (unit.kind != 1 || play.clans[static_cast<std::size_t>(*unit.clan)].kind != 3) continue;
        if (unit.announced || !entries[i].present) continue;
        if (!(planar_distance(entries[i].position, position) <= range)) continue;
        unit.announced = true;
        const bool was = play.targets.current == i;
        play.targets.current = i;
        if (!was) lock_guns_on_target(play);
        if (!play.progression) continue;
        if (const auto& strings = play.progression->strings) {
            const auto text = strings->find(kStringUnitDetected);
            if (text != strings->end()) play.voice_cues.push_back({0, 0, text->second, {}, {}});
        }
        (void)queue_voice(play, "VOICE_UNIT_DETECTED", 1);
    }
}

std::optional<glm::vec3> current_target_point(const Play& play, std::size_t entry_count) {
    const auto i = play.targets.current;
    if (!i || *i >= entry_count) return std::nullopt;
    const sim::Combat& combat = play.battle.combat;
    const sim::Target* target = nullptr;
    if (*i < combat.targets.size()) target = &combat.targets[*i];
    else if (*i == combat.targets.size() && combat.hero) target = &*combat.hero;
    if (!target) return std::nullopt;
    // Without a part the aim point is the target's own.
    return target->aim;
}

}  // namespace

Mode current_mode(const Play& play) {
    for (auto m = play.modes.rbegin(); m != play.modes.rend(); ++m)
        if (m->tag != ModeTag::GameMenu) return *m;
    return Mode{};
}

void pilot_controls_phase(Play& play, StepState& state) {
    if (final_win(play)) {
        if (play.driving) {
            if (Robot* robot = find_robot(play, play.driving->target)) release_driven_keys(play.driving->pilot, *robot);
        } else {
            release_hero_keys(play.hero);
        }
        state.look = {};
    }
    sim::MachineControls& pilot = play.driving ? play.driving->pilot : play.hero.pilot;
    if (play.outer && modes_equal(play.outer_mode, current_mode(play))) pilot.sensitivity = play.mouse_sensitivity;
    else pilot.sensitivity = controlled_machine(play).zoom.on ? 0.5f : play.mouse_sensitivity;
}

void targeting_phase(Play& play) {
    std::vector<TargetEntry> entries = target_candidates(play);
    if (const auto id = controlled_robot_id(play); id && *id < entries.size()) entries[*id].present = false;

    Robot& body = controlled_machine(play);
    const glm::vec3 position = body.walker.body.position;
    const float range = body.radar.range;
    const std::vector<sim::TargetCandidate> candidates = radar_candidates(entries);
    const std::vector<std::uint64_t> contacts =
        refresh_target_list(body.radar, play.hero.robot.time_ms, position, candidates);

    sim::Targets targets{play.targets.listed, play.targets.current, play.targets.hostile_listed};
    const sim::TargetChoice choice = sim::choose_target(targets, position, range, contacts, candidates);
    play.targets.listed = std::move(targets.listed);
    play.targets.current = targets.current;
    play.targets.hostile_listed = targets.hostile_listed;

    if (choice.changed) lock_guns_on_target(play);
    if (choice.hostiles_appeared) (void)queue_voice(play, "VOICE_ENEMY_DETECTED", 1);
    announce_neutral_robots(play, entries, position, range);
    driven_body(play).target_point = current_target_point(play, entries.size());
}

}  // namespace halvore::world
