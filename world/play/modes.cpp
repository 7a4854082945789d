/*
 * Moves the player between modes by pushing onto and popping from one stack, and keeps the driven
 * machine, the command camera and the hero's body in step with its top. Entering checks its
 * conditions, takes or releases controls and then pushes; an entry already on the stack is mostly
 * popped back to instead. Leaving goes through pop_mode, which acts by the top's tag and may
 * refuse, so callers note the stack's size before it and compare afterwards. That size also tells
 * leave_dead_modes whether there is anything to follow up.
 */
#include "world/play/modes.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/math.hpp"
#include "sim/walker.hpp"
#include "sim/wizard.hpp"
#include "world/keys/machine_keys.hpp"
#include "world/mission/mission_results.hpp"
#include "world/play/control.hpp"
#include "world/play/robot_fire.hpp"
#include "world/play/walk.hpp"

namespace halvore::world {

namespace {

bool tag_is(const Mode& mode, std::initializer_list<ModeTag> tags) {
    return std::find(tags.begin(), tags.end(), mode.tag) != tags.end();
}

// The object of these two modes names nothing, so leave_dead_modes must not test it: a menu is
// pushed with object 0, and a dead target 0 would close it.
bool carries_object(ModeTag tag) { return tag != ModeTag::OnFoot && tag != ModeTag::GameMenu; }

// A robot's place in the list is not its id, hence the scan; units and combat targets are indexed
// by the id itself.
std::optional<std::size_t> robot_index(const Play& play, std::uint64_t id) {
    for (std::size_t i = 0; i < play.robots.size(); ++i)
        if (play.robots[i].first == id) return i;
    return std::nullopt;
}

Robot* listed_robot(Play& play, std::uint64_t id) {
    const auto i = robot_index(play, id);
    return i ? &play.robots[*i].second : nullptr;
}

// Null for an id past the end, which object_dead counts as dead.
const sim::Target* combat_target(const Play& play, std::uint64_t id) {
    const auto& targets = play.battle.combat.targets;
    return id < targets.size() ? &targets[id] : nullptr;
}

// Height is left out, so a robot hovering 100 above the hero is at distance 0 for the range tests.
float planar_distance(glm::vec3 a, glm::vec3 b) { return platform::math::hypot(a.x - b.x, a.y - b.y); }

// Searches from the bottom, so the lowest match wins when a mode is on the stack twice.
std::optional<std::size_t> find_mode(const Play& play, Mode wanted) {
    for (std::size_t k = 0; k < play.modes.size(); ++k)
        if (play.modes[k] == wanted) return k;
    return std::nullopt;
}

// Pops (leaving dead modes after each) until the entry at `k` is on top, or a pop shortens nothing.
void pop_back_to(Play& play, std::size_t k) {
    // The size is k + 1 when entry k is on top. Leaving dead modes may take entry k itself too,
    // which also ends the loop.
    while (play.modes.size() > k + 1) {
        const std::size_t before = play.modes.size();
        pop_mode(play);
        // Getting out of a robot can be refused, and without this test the loop would then never
        // end.
        if (play.modes.size() >= before) return;
        leave_dead_modes(play, before);
    }
}

// True means that the mode was found on the stack; a refused pop may still have stopped above it.
bool pop_back_to(Play& play, Mode wanted) {
    const auto k = find_mode(play, wanted);
    if (!k) return false;
    pop_back_to(play, *k);
    return true;
}

// The moving speeds stop; the turn and tilt keep theirs.
void stop_camera_moves(CommandCamera& camera) {
    for (std::size_t k = kRateSide; k <= kRateLift; ++k) camera.rates[k].value = 0;
}

// Keeps `held`, `follows` and the other keys, which clear_command_camera drops as well.
void clear_camera_motion(CommandCamera& camera) {
    camera.moved.reset();
    stop_camera_moves(camera);
    camera.keys[4] = false;
    camera.keys[5] = false;
}

void clear_command_camera(CommandCamera& camera) {
    camera.held.reset();
    camera.follows.reset();
    camera.moved.reset();
    stop_camera_moves(camera);
    camera.edges = {};
    camera.keys = {};
}

// Without a combat target the point held is the origin. With `place` false the camera keeps its
// position and yaw and only the held point changes.
void hold_camera_on(Play& play, std::uint64_t id, bool place) {
    const sim::Target* target = combat_target(play, id);
    const glm::vec3 at = target ? target->position : glm::vec3(0.0f);
    CommandCamera& camera = play.command;
    camera.held = at;
    if (place) {
        camera.position = at;
        camera.yaw = std::numbers::pi_v<float> / 2;
    }
    clear_camera_motion(camera);
}

void push_mode(Play& play, ModeTag tag, std::uint64_t object) {
    // Puts the bottom entry in first, so that the pushed mode is never the bottom itself and
    // pop_mode can leave it.
    if (play.modes.empty()) play.modes.push_back(Mode{});
    play.modes.push_back(Mode{tag, object});
}

// None when the chassis index lies outside the parts or no input table loads; callers then refuse
// the entry.
std::optional<sim::MachineControls> controls_for(Play& play, const Robot& robot) {
    if (robot.chassis_part >= robot.parts.size()) return std::nullopt;
    Assembly& assembly = play.assembly;
    auto table = keys::load_input_table(assembly.folder, assembly.objects.get(), robot.parts[robot.chassis_part].record,
                                        assembly.key_maps);
    if (!table) return std::nullopt;
    return sim::new_machine_controls(std::move(table->actions), table->mouse_sensitivity);
}

void notify_flyer(Play& play) {
    if (!play.progression) return;
    for (const sim::ProgressNotice& notice : sim::set_objective_state(play.progression->progress, 1, 100))
        for (ResultCue& cue : mission_result_voices(*play.progression, notice)) play.voice_cues.push_back(std::move(cue));
}

// A chassis without a life record counts as not dead.
bool hero_chassis_dead(const Play& play) {
    const Hero& hero = play.hero;
    const auto part = hero.robot.chassis_part;
    return part < hero.lives.size() && hero.lives[part] && hero.lives[part]->dead;
}

// Looks at the two lowest entries, not the top: with [OnFoot, Driving, HqCommand] the hero still
// sits in his robot, while in [OnFoot, HqCommand, Driving] he only drives it from afar.
bool aboard(const Play& play) {
    return play.modes.size() >= 2 && play.modes[0].tag == ModeTag::OnFoot && play.modes[1].tag == ModeTag::Driving;
}

// Puts the walker's step start where its body now stands, settled on the ground.
void settle_hero_walker(Play& play, float yaw) {
    sim::Walker& walker = play.hero.robot.walker;
    walker.from.position = walker.body.position;
    walker.travel = glm::vec3(0.0f);
    sim::settle_walker(walker, play.ground);
    // Written again because settling may have moved the body; the step's start must match where it
    // ended up.
    walker.from = {walker.body.position, yaw};
    walker.from_heading = yaw;
}

void settle_hero_target(Play& play) {
    if (!play.battle.combat.hero) return;
    settle_hero_pose(play.hero.robot, *play.battle.combat.hero);
    // While he sits in a robot the hero is no live target of his own. The mode stack must be up to
    // date before this, since aboard reads it.
    play.battle.combat.hero->alive = !hero_chassis_dead(play) && !aboard(play);
}

}  // namespace

Mode top_mode(const Play& play) { return play.modes.empty() ? Mode{} : play.modes.back(); }

Mode active_mode(const Play& play) {
    for (auto it = play.modes.rbegin(); it != play.modes.rend(); ++it)
        if (it->tag != ModeTag::GameMenu) return *it;
    return Mode{};
}

bool is_command_robot(const Play& play, std::uint64_t id) {
    return std::any_of(play.robots.begin(), play.robots.end(),
                       [&](const auto& entry) { return entry.first == id && entry.second.rig.hq; });
}

bool pilot_seat_intact(const Robot& robot, const sim::Target& target) {
    const auto seat = camera_mount(robot);
    if (!seat) return false;
    const auto [part, node] = *seat;
    // Only a node listed as destroyed spoils the seat; a part without a life record, or a node
    // beyond its list, counts as intact.
    if (part >= target.parts.size() || !target.parts[part].life) return true;
    const auto& nodes = target.parts[part].life->nodes;
    return node >= nodes.size() || !nodes[node].destroyed;
}

bool object_dead(const Play& play, std::uint64_t id) {
    const sim::Target* target = combat_target(play, id);
    return !target || !target->alive;
}

// Boarding needs a living robot of the player's clan with size class 4 and an intact seat, and the
// hero on foot close by. The id is checked against the units before it indexes them.
bool can_board_robot(const Play& play, std::uint64_t id) {
    if (id >= play.units.size()) return false;
    const auto i = robot_index(play, id);
    if (!i) return false;
    const Unit& unit = play.units[id];
    const Robot& robot = play.robots[*i].second;
    const sim::Target* target = combat_target(play, id);
    if (unit.kind != 1 || unit.clan != play.player_clan || robot.size_class != 4) return false;
    if (!target || !target->alive || !pilot_seat_intact(robot, *target)) return false;
    if (top_mode(play).tag != ModeTag::OnFoot) return false;
    // Strictly less: at exactly 20 boarding is refused, though claim_neutral_robot still accepts
    // that distance.
    return planar_distance(robot.walker.body.position, play.hero.robot.walker.body.position) < 20.0f;
}

// Both refusals come before the robot, the hero's keys or `driving` are touched. An earlier
// `driving` is overwritten without its machine being let go, so callers must have released it
// first.
bool take_robot_controls(Play& play, std::uint64_t id, bool telepresence) {
    const auto i = robot_index(play, id);
    if (!i) return false;
    auto controls = controls_for(play, play.robots[*i].second);
    if (!controls) return false;
    Robot& robot = play.robots[*i].second;
    // The switches start from the robot's present state, so that taking the controls does not
    // itself turn repair or camouflage on or off.
    controls->switches.repair = robot.behaviour.repair;
    controls->switches.camouflage = robot.power && robot.power->camouflaged;
    release_hero_keys(play);
    sim::clear_walk_path(robot.trail);
    apply_auto_driver(play, *i);
    play.driving = Driving{.target = id, .pilot = std::move(*controls), .fire_held = false, .telepresence = telepresence};
    return true;
}

void release_driving(Play& play) {
    if (!play.driving) return;
    // Taken out and reset first, so whatever is called below already finds nobody driving, and a
    // second call does nothing.
    Driving taken = std::move(*play.driving);
    play.driving.reset();
    Robot* robot = find_robot(play, taken.target);
    if (!robot) return;
    // Keys still held are released through the pilot onto the machine's parts, so their actions
    // end there before the pilot is dropped.
    with_driven_parts(taken.pilot, *robot, [&](sim::MachineTargets parts) { sim::release_all_keys(taken.pilot, parts); });
    robot->walker.body.command = glm::vec3(0.0f);
    robot->walker.body.spin_set = glm::vec3(0.0f);
    robot->sensors_taken = false;
    // The counterpart of take_robot_controls: the pilot's last camouflage setting goes back to the
    // robot.
    if (robot->power) robot->power->camouflaged = taken.pilot.switches.camouflage;
    robot->walker.body.turret_lock = false;
    robot->fire_part.reset();
    robot->target_point.reset();
    aim_guns_at(*robot, std::nullopt);
    // The hero's own guns turn back to his current target, now that he no longer fires through the
    // machine.
    play.hero.robot.fire_part.reset();
    aim_guns_at(play.hero.robot, play.targets.current);
    // Only a machine with auto_driver 0 gets its tasks reset and its walk settled. The tasks are
    // reset only for an entry of play.robots.
    if (robot->auto_driver == 0) {
        if (Robot* listed = listed_robot(play, taken.target)) reset_robot_tasks(*listed);
        settle_robot_walk(play, taken.target);
    }
}

bool enter_robot(Play& play, std::uint64_t id) {
    if (!can_board_robot(play, id) || !take_robot_controls(play, id, false)) return false;
    push_mode(play, ModeTag::Driving, id);
    const auto& units = play.commander.units;
    // Asked before the list is overwritten, because the voice is queued only when the robot was
    // not among the commanded units already.
    const bool was = std::find(units.begin(), units.end(), id) != units.end();
    play.commander.units.assign(1, id);
    play.selected.clear();
    if (!was) queue_voice(play, "VOICE_SELECTED_B", 1);
    if (const Robot* robot = listed_robot(play, id); robot && robot->flyer) notify_flyer(play);
    return true;
}

bool claim_neutral_robot(Play& play) {
    const auto id = play.targets.current;
    if (!id || *id >= play.units.size()) return false;
    Unit& unit = play.units[*id];
    // The clan indexes play.clans below, so a missing, negative or too large one is turned away
    // here.
    if (!unit.clan || *unit.clan < 0 || static_cast<std::uint64_t>(*unit.clan) >= play.clans.size()) return false;
    // Of the type word only the bits 0x0103E000 may be set: 0x00020000 passes, 0x80020000 does
    // not.
    if ((unit.type_word & 0xFEFC1FFFu) != 0 || unit.kind != 1 || play.clans[*unit.clan].kind != 3) return false;
    const sim::Target* target = combat_target(play, *id);
    if (!target || planar_distance(target->position, play.hero.robot.walker.body.position) > 20.0f) return false;
    unit.clan = play.player_clan;
    play.reskinned.push_back(*id);
    play.mindless.push_back(*id);
    if (play.progression) sim::relist_entity(play.progression->progress, unit.logical_id, play.player_clan);
    Robot* robot = find_robot(play, *id);
    // Asked after the clan has changed, since boarding requires the player's clan. The
    // acknowledgement is given only when the hero cannot board the robot at once.
    if (robot && !can_board_robot(play, *id)) acknowledge_order(play, robot->size_class);
    if (robot && play.capture_standby)
        sim::assign_task(robot->behaviour, sim::Order{.code = 21, .parameter = 0, .target = {}});
    return true;
}

void follow_with_command_camera(Play& play, std::uint64_t id) {
    const sim::Target* target = combat_target(play, id);
    if (!target) return;
    const Robot* robot = find_robot(play, id);
    // The hero's own cylinder stands in when no machine record is found. A cylinder of 3 gives a
    // reach of 24.
    const float cylinder = (robot ? *robot : play.hero.robot).cylinder;
    CommandCamera& camera = play.command;
    camera.follows = CameraFollow{.at = target->position, .reach = 8.0f * cylinder};
    camera.position = target->position;
    camera.yaw = std::numbers::pi_v<float> / 2;
    camera.distance = 0;
    camera.held.reset();
    clear_camera_motion(camera);
}

bool enter_hq_mode(Play& play, std::uint64_t id) {
    const Robot* robot = listed_robot(play, id);
    if (!robot || !robot->rig.hq || object_dead(play, id) || play.modes.empty()) return false;
    // The HQ's entry may lie further down; going back to it keeps the stack from holding it twice.
    if (pop_back_to(play, Mode{ModeTag::HqCommand, id})) return true;
    const Mode top = top_mode(play);
    if (!tag_is(top, {ModeTag::HqCommand, ModeTag::Command})) {
        // Besides a command mode, only the Driving entry of this very robot may lie beneath. Its
        // controls are let go but the entry stays, so that popping the HQ finds it and takes them
        // again.
        if (top != Mode{ModeTag::Driving, id}) return false;
        release_driving(play);
    }
    select_robot(play, id);
    follow_with_command_camera(play, id);
    push_mode(play, ModeTag::HqCommand, id);
    return true;
}

// Makes no check that the object lives; callers decide that. The hero's keys are released before
// the camera takes over.
void enter_command_mode(Play& play, std::uint64_t id) {
    if (pop_back_to(play, Mode{ModeTag::Command, id})) return;
    release_hero_keys(play);
    play.selected.assign(1, id);
    hold_camera_on(play, id, true);
    push_mode(play, ModeTag::Command, id);
}

bool enter_manual_mode(Play& play, std::uint64_t id) {
    static constexpr std::uint32_t kManned[] = {0x80010000u, 0x80020000u, 0x80040000u, 0x80100000u, 0x80200000u};
    if (id >= play.units.size() || std::find(std::begin(kManned), std::end(kManned), play.units[id].type_word) == std::end(kManned))
        return false;
    if (pop_back_to(play, Mode{ModeTag::Manual, id})) return true;
    Robot* machine = find_robot(play, id);
    const sim::Target* target = combat_target(play, id);
    if (!machine || !target || !target->alive || !pilot_seat_intact(*machine, *target)) return false;
    if (!tag_is(top_mode(play), {ModeTag::OnFoot, ModeTag::HqCommand, ModeTag::Command})) return false;
    // The last refusal: nothing of the machine or the hero's state has been changed up to here.
    auto controls = controls_for(play, *machine);
    if (!controls) return false;
    play.outer.reset();
    release_hero_keys(play);
    sim::reset_wizard(machine->wizard);
    // Set directly instead of through take_robot_controls. On the way out release_driving clears
    // the sensors' and the turret's flags again, and with auto_driver 0 it also settles the
    // machine's walk.
    machine->auto_driver = 0;
    machine->sensors_taken = true;
    recentre_aim(*machine);
    machine->walker.body.turret_lock = true;
    machine->fire_target.reset();
    machine->fire_part.reset();
    aim_guns_at(*machine, play.targets.current);
    play.driving = Driving{.target = id, .pilot = std::move(*controls), .fire_held = false, .telepresence = false};
    push_mode(play, ModeTag::Manual, id);
    return true;
}

void enter_factory_mode(Play& play, std::uint64_t id) {
    // The machine's keys are released first, so that none stays held beneath the screen.
    release_machine_keys(play);
    push_mode(play, ModeTag::Factory, id);
}

bool drive_from_hq_accepts(const Play& play, std::uint64_t id) {
    if (!tag_is(top_mode(play), {ModeTag::HqCommand, ModeTag::Command}) || id >= play.units.size()) return false;
    const auto i = robot_index(play, id);
    const Unit& unit = play.units[id];
    const sim::Target* target = combat_target(play, id);
    if (!i || unit.kind != 1 || unit.clan != play.player_clan || !target || !target->alive) return false;
    const Robot& robot = play.robots[*i].second;
    return device_node_intact(robot, target->parts) && !(robot.order && robot.order->code == 24);
}

bool viewable_from_inside(const Play& play, std::uint64_t id) {
    const Robot* machine = find_robot(play, id);
    const sim::Target* target = combat_target(play, id);
    return machine && target && target->alive && pilot_seat_intact(*machine, *target);
}

bool drive_robot_from_hq(Play& play, std::uint64_t id, std::uint8_t driver) {
    if (!drive_from_hq_accepts(play, id)) return false;
    Robot* robot = listed_robot(play, id);
    // A driver of 7 is stored as 2. release_driving reads the value later: with 0 it resets the
    // robot's tasks on letting go, with 1 or 2 it does not.
    robot->auto_driver = std::min<std::uint8_t>(driver, 2);
    // Index 1 is where the hero's own seat lies, so only an entry above it is gone back to. With
    // [OnFoot, Driving, HqCommand] for the same robot, a new remote entry is pushed on top
    // instead.
    if (const auto k = find_mode(play, Mode{ModeTag::Driving, id}); k && *k >= 2) {
        pop_back_to(play, *k);
        return true;
    }
    if (!take_robot_controls(play, id, true)) return false;
    select_robot(play, id);
    CommandCamera& camera = play.command;
    camera.held.reset();
    camera.follows.reset();
    clear_camera_motion(camera);
    push_mode(play, ModeTag::Driving, id);
    return true;
}

namespace {

// The first of eight places around the robot where the hero may step out, or none.
std::optional<glm::vec2> exit_place(const Play& play, const Robot& robot, float reach) {
    const glm::vec3 p = robot.walker.body.position;
    const auto& triangles = play.ground.landscape.triangles;
    for (int k = 0; k < 8; ++k) {
        // Steps of 45 degrees: k = 0 lies along +x, k = 2 along +y.
        const float a = static_cast<float>(k) * std::numbers::pi_v<float> / 4;
        const glm::vec3 q(p.x + reach * platform::math::cos(a), p.y + reach * platform::math::sin(a), p.z);
        const auto hit = sim::ground_contact_with_cuts(play.ground, q, false);
        if (!hit || !hit->face || *hit->face >= triangles.size()) continue;
        if ((triangles[*hit->face].flags & (0x20000u | 0x2000u)) != 0) continue;
        // A flyer must hover less than 10 above the ground found: at height 30, ground at 21 will
        // do and ground at 20 will not. Other robots have no such limit.
        if (robot.flyer && !(p.z - hit->point.z < 10.0f)) continue;
        return glm::vec2(q);
    }
    return std::nullopt;
}

// The text is left out when the strings lack it; the voice is queued either way.
void risky_area(Play& play) {
    if (!play.progression) return;
    if (const auto& strings = play.progression->strings) {
        const auto it = strings->find(6211);
        if (it != strings->end()) play.voice_cues.push_back(ResultCue{.kind = 0, .text_class = 0, .text = it->second, .voice = {}, .value = {}});
    }
    queue_voice(play, "VOICE_RISK_AREA", 1);
}

}  // namespace

// A living robot with an intact seat lets the hero out only where exit_place finds room, and
// otherwise warns and changes nothing. From a dead one, or one whose seat is gone, he gets out
// without that search, so a wreck cannot hold him.
bool get_out_of_robot(Play& play) {
    if (!play.driving) return false;
    const std::uint64_t id = play.driving->target;
    const Robot* robot = listed_robot(play, id);
    if (!robot) return false;
    const glm::vec3 p = robot->walker.body.position;
    const sim::Target* target = combat_target(play, id);
    glm::vec2 exit(p.x - 1.0f, p.y - 1.0f);
    if (target && target->alive && pilot_seat_intact(*robot, *target)) {
        const auto place = exit_place(play, *robot, robot->bound.radius + play.hero.robot.bound.radius);
        if (!place) {
            risky_area(play);
            return false;
        }
        exit = *place;
    }
    const auto under = sim::ground_contact(play.ground, exit.x, exit.y, 10000.0f);
    // Without ground under the exit the robot's own height is used.
    const float h = under ? under->point.z : p.z;
    const glm::vec2 d = exit - glm::vec2(p);
    const float length = platform::math::hypot(d.x, d.y);
    // The angle of the way out, counted from +y towards +x: an exit due +y gives 0, one due +x
    // gives pi / 2. The fallback covers a zero length, which cannot be divided by.
    const float yaw = length > 0 ? platform::math::atan2(d.x / length, d.y / length) : -std::numbers::pi_v<float>;

    release_driving(play);
    recentre_aim(play.hero.robot);
    auto& modes = play.modes;
    // Cuts the stack at the topmost Driving entry of this robot, with whatever lies above it. It
    // is cut directly because pop_mode itself calls this function for such an entry.
    for (std::size_t k = modes.size(); k-- > 0;)
        if (modes[k] == Mode{ModeTag::Driving, id}) {
            modes.resize(k);
            break;
        }
    if (modes.empty()) modes.push_back(Mode{});

    sim::WalkerBody& body = play.hero.robot.walker.body;
    body.velocity = glm::vec3(0.0f);
    // Starts 8 above the ground found and is settled from there.
    body.position = glm::vec3(exit.x, exit.y, h + 8.0f);
    body.yaw = yaw;
    settle_hero_walker(play, yaw);
    // Must follow the cut of the stack: only then is the hero no longer aboard and can his target
    // be alive again.
    settle_hero_target(play);
    release_hero_keys(play);
    return true;
}

namespace {

// Restores what the uncovered entry needs: a held or following camera for the command modes, the
// controls for Driving. It reads the top, so the HQ entry must be popped before.
void after_hq_pop(Play& play) {
    const Mode top = top_mode(play);
    if (top.tag == ModeTag::Command) return hold_camera_on(play, top.object, true);
    if (top.tag == ModeTag::HqCommand) {
        select_robot(play, top.object);
        return follow_with_command_camera(play, top.object);
    }
    if (top.tag != ModeTag::Driving) return;
    select_robot(play, top.object);
    // Exactly [OnFoot, Driving] means that the hero sits in the robot. That decides the
    // telepresence flag, and with it whether a later pop puts him on the ground or only drops the
    // remote controls.
    const bool seated = play.modes.size() == 2 && play.modes[0].tag == ModeTag::OnFoot;
    if (seated)
        if (Robot* robot = listed_robot(play, top.object)) robot->auto_driver = 0;
    take_robot_controls(play, top.object, !seated);
}

// The hero's body never left its place, so only the controls are released and no exit is sought;
// unlike getting out, this cannot be refused.
bool pop_telepresence(Play& play) {
    release_driving(play);
    if (play.modes.back().tag == ModeTag::Driving) play.modes.pop_back();
    const Mode top = top_mode(play);
    if (top.tag == ModeTag::Command) {
        play.commander.units.clear();
        play.selected.clear();
        // The camera stays where it is and only its held point moves to the object.
        hold_camera_on(play, top.object, false);
    } else if (top.tag == ModeTag::HqCommand) {
        follow_with_command_camera(play, top.object);
    }
    return true;
}

void recentre_on_foot(Play& play) {
    if (top_mode(play).tag == ModeTag::OnFoot) recentre_aim(play.hero.robot);
}

}  // namespace

bool pop_mode(Play& play) {
    // Keeps the bottom entry, whatever its tag.
    if (play.modes.size() < 2) return false;
    const Mode top = play.modes.back();
    switch (top.tag) {
        case ModeTag::OnFoot:
        case ModeTag::Factory: play.modes.pop_back(); return true;
        case ModeTag::Driving:
            if (play.driving && play.driving->telepresence) return pop_telepresence(play);
            // Pops the entry itself, and may return false with the stack unchanged.
            return get_out_of_robot(play);
        case ModeTag::HqCommand:
            play.modes.pop_back();
            clear_command_camera(play.command);
            // Runs last, because it sets up the camera that the line before has just cleared.
            after_hq_pop(play);
            return true;
        case ModeTag::Command:
            play.selected.clear();
            clear_command_camera(play.command);
            release_hero_keys(play);
            play.modes.pop_back();
            if (top_mode(play).tag == ModeTag::HqCommand) {
                select_robot(play, top_mode(play).object);
                follow_with_command_camera(play, top_mode(play).object);
            }
            recentre_on_foot(play);
            return true;
        case ModeTag::Manual:
            // The controls go first, while the Manual entry is still on the stack; the hero's keys
            // and aim are put right once he is back on top.
            release_driving(play);
            play.modes.pop_back();
            release_hero_keys(play);
            recentre_on_foot(play);
            return true;
        case ModeTag::GameMenu:
            play.modes.pop_back();
            release_machine_keys(play);
            return true;
    }
    return false;
}

void leave_dead_modes(Play& play, std::size_t before) {
    std::size_t length = play.modes.size();
    // A refused pop has not shortened the stack, so nothing is left then.
    if (length >= before) return;
    while (!play.modes.empty()) {
        const Mode top = play.modes.back();
        // With robot 7 dead, leaving Driving in [OnFoot, HqCommand 7, Driving 9] uncovers the dead
        // HQ, which goes too and leaves [OnFoot].
        if (!carries_object(top.tag) || !object_dead(play, top.object)) return;
        pop_mode(play);
        if (play.modes.size() >= length) return;
        length = play.modes.size();
    }
}

bool leave_current_mode(Play& play) {
    const std::size_t before = play.modes.size();
    const bool left = pop_mode(play);
    leave_dead_modes(play, before);
    // Tells of the first pop only, not of dead modes left after it.
    return left;
}

void clear_mode_stack(Play& play) {
    while (play.modes.size() >= 2) {
        const std::size_t before = play.modes.size();
        pop_mode(play);
        // A refused exit from a robot ends the clearing with that entry still on the stack.
        if (play.modes.size() >= before) break;
        leave_dead_modes(play, before);
    }
    if (play.modes.empty()) play.modes.push_back(Mode{});
    release_machine_keys(play);
    for (FxEntry& entry : play.fx.instances) {
        entry.instance.looping.clear();
        entry.instance.sounding.clear();
    }
}

bool toggle_game_menu(Play& play) {
    if (play.commander.ghost) return false;
    if (play.progression && play.progression->progress.outcome) return false;
    // Goes through leave_current_mode, so that a mode beneath whose object is dead is left
    // together with the menu.
    if (top_mode(play).tag == ModeTag::GameMenu) return leave_current_mode(play);
    if (tag_is(top_mode(play), {ModeTag::OnFoot, ModeTag::Driving, ModeTag::Manual})) release_machine_keys(play);
    push_mode(play, ModeTag::GameMenu, 0);
    return true;
}

}  // namespace halvore::world
