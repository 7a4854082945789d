/*
 * Finds the machine that the player's input acts on and changes its held keys, aim, gun locks and
 * auto-driver setting. A change of that setting first settles the aim, then hands the guns the
 * pilot's current target or none. Selections, gun locks and acknowledged orders also ask for a
 * voice, which joins the cue list only when the progression yields a sound for it. All lasting
 * state, including that of the acknowledgement picks, lives in the Play or Robot passed in.
 */
#include "world/play/control.hpp"

#include <array>
#include <cmath>
#include <string>

#include "sim/wizard.hpp"
#include "world/mission/progress.hpp"
#include "world/play/play.hpp"

namespace halvore::world {

std::optional<std::uint64_t> controlled_robot_id(const Play& play) {
    if (play.driving) return play.driving->target;
    const auto& modes = play.modes;
    if (modes.size() >= 2 && modes[0].tag == ModeTag::OnFoot && modes[1].tag == ModeTag::Driving) return modes[1].object;
    return std::nullopt;
}

Robot& controlled_machine(Play& play) {
    if (const auto id = controlled_robot_id(play))
        if (Robot* robot = find_robot(play, *id)) return *robot;
    return play.hero.robot;
}

const Robot& controlled_machine(const Play& play) {
    if (const auto id = controlled_robot_id(play))
        if (const Robot* robot = find_robot(play, *id)) return *robot;
    return play.hero.robot;
}

glm::vec3 pilot_position(const Play& play) { return controlled_machine(play).walker.body.position; }

std::uint8_t effective_driver(const Robot& robot) {
    if (robot.auto_driver <= 1) return robot.auto_driver;
    return robot.sensors_taken ? 2 : 3;
}

void release_hero_keys(Play& play) {
    with_hero_parts(play.hero.pilot, play.hero.robot,
                    [&](sim::MachineTargets parts) { sim::release_all_keys(play.hero.pilot, parts); });
}

void release_machine_keys(Play& play) {
    // Only `driving` counts here: when just the mode stack names a robot, the hero's own keys are
    // released.
    if (!play.driving) return release_hero_keys(play);
    Robot* robot = find_robot(play, play.driving->target);
    if (!robot) return;
    sim::MachineControls& controls = play.driving->pilot;
    with_driven_parts(controls, *robot, [&](sim::MachineTargets parts) { sim::release_all_keys(controls, parts); });
}

void recentre_aim(Robot& robot) {
    sim::Rig& rig = robot.rig;
    // A traced x takes precedence over the plain aim, and both must be read before the resets
    // below wipe them.
    const float across = rig.traced_x ? *rig.traced_x : rig.aim[0];
    const float v = robot.walker.body.lead + 0.5f - across;
    // Wraps the lead into 0 up to 1: lead 0.9 with across 0.2 gives 1.2, stored as 0.2.
    robot.walker.body.lead = v - std::floor(v);
    rig.aim = {0.5f, 0.5f, 0.0f};
    rig.traced.reset();
    rig.traced_x.reset();
    rig.wanted.reset();
}

void aim_guns_at(Robot& robot, std::optional<std::uint64_t> target) {
    for (sim::Gun& gun : robot.guns) {
        gun.target = gun.gate.lock_s >= 0 ? target : std::nullopt;
        gun.lock = gun.gate.lock_s;
        gun.report = 2;
    }
}

void lock_guns_on_target(Play& play) {
    Robot* robot = play.driving ? find_robot(play, play.driving->target) : nullptr;
    Robot& machine = robot ? *robot : play.hero.robot;
    machine.fire_part.reset();
    aim_guns_at(machine, play.targets.current);
    queue_voice(play, "TARGET_SELECTED", 2);
}

void apply_auto_driver(Play& play, std::size_t index) {
    if (index >= play.robots.size()) return;
    Robot& robot = play.robots[index].second;
    // Settings above 2 are cut to 2. A setting of 0 or 1 marks the sensors as taken, and nothing
    // here clears that, so a later setting of 2 makes effective_driver give 2, not 3.
    if (robot.auto_driver < 2) robot.sensors_taken = true;
    else robot.auto_driver = 2;
    switch (robot.auto_driver) {
        case 0:
            // Whatever tasks were queued give way to a single Stop, and the order, drive and walk
            // goal go with them.
            robot.behaviour.tasks.assign(1, sim::task::Stop{});
            robot.order.reset();
            robot.walker.drive.reset();
            sim::set_walk_goal(robot.trail, std::nullopt);
            recentre_aim(robot);
            break;
        case 1: recentre_aim(robot); break;
        // The aim itself stays where it was; only the trace is dropped.
        default: robot.rig.traced.reset(); break;
    }
    robot.walker.body.turret_lock = robot.auto_driver == 0;
    robot.fire_target.reset();
    robot.fire_part.reset();
    if (robot.auto_driver == 2) aim_guns_at(robot, std::nullopt);
    else aim_guns_at(robot, play.targets.current);
}

namespace {

constexpr std::array<std::string_view, 5> kAcknowledgements = {"VOICE_ACKNOWLEDGE", "VOICE_AFFIRMATIVE",
                                                               "VOICE_YES_SIR", "VOICE_OK", "VOICE_EXECUTE"};

// A 16-bit xorshift; the casts cut off what integer promotion would keep. Each step is reversible,
// so a state other than 0 never becomes 0. From 1 it goes 129, 129, 33153, and 33153 % 5 picks
// entry 3.
std::uint16_t step_voice_state(std::uint16_t x) {
    x = static_cast<std::uint16_t>(x ^ (x << 7));
    x = static_cast<std::uint16_t>(x ^ (x >> 9));
    x = static_cast<std::uint16_t>(x ^ (x << 8));
    return x;
}

std::string_view size_suffix(std::uint8_t size_class) {
    if (size_class == 1 || size_class == 2) return "_S";
    if (size_class == 4 || size_class == 5) return "_B";
    return "";
}

}  // namespace

void acknowledge_order(Play& play, std::uint8_t size_class) {
    VoicePick& pick = play.voice_pick;
    std::uint16_t x = step_voice_state(pick.state);
    std::uint64_t choice = x % 5;
    // A state of 0 stays 0 and would repeat its choice for ever: it gives up after one round.
    for (int guard = 0; pick.last && choice == *pick.last && guard < 0x10000; ++guard) {
        x = step_voice_state(x);
        choice = x % 5;
    }
    // The state is stored after any redraws, so the next call continues from the accepted draw.
    pick.state = x;
    pick.last = choice;
    // Entry 3 for size class 4 asks for VOICE_OK_B; class 3 adds no suffix.
    queue_voice(play, std::string(kAcknowledgements[choice]) + std::string(size_suffix(size_class)), 1);
}

bool queue_voice(Play& play, std::string_view name, std::uint8_t kind) {
    if (!play.progression) return false;
    auto file = play_sound_path(*play.progression, name);
    if (!file) return false;
    play.voice_cues.push_back(ResultCue{.kind = kind, .text_class = 0, .text = {}, .voice = std::move(file->first), .value = std::move(file->second)});
    return true;
}

void select_robot(Play& play, std::uint64_t id) {
    const auto& units = play.commander.units;
    // Must be taken before the assignment below. Selecting the same lone unit again stays silent
    // but still clears the buildings.
    const bool was = units.size() == 1 && units.front() == id;
    play.commander.units.assign(1, id);
    play.selected.clear();
    if (!was) queue_voice(play, "VOICE_SELECTED", 1);
}

void select_building(Play& play, std::uint64_t id) {
    const bool was = play.selected.size() == 1 && play.selected.front() == id;
    play.selected.assign(1, id);
    play.commander.units.clear();
    if (!was) queue_voice(play, "VOICE_SELECTED", 1);
}

}  // namespace halvore::world
