/*
 * Builds the player's robot from the mission's hero object and carries the player's input into it
 * on each step. create_hero joins the assembled robot, the controls and a list of part lives;
 * step_hero_robot then turns damage into broken flags before input and time move the robot.
 * drive_robot_controls takes a similar path for a robot handed to it, but a help level can
 * withhold parts of the input. Both share look_around, apply_weapon_toggles and update_gun_aims,
 * and the controls hold queued weapon selections until one of these steps takes or drops them.
 */
#include "world/units/hero.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <glm/vec3.hpp>

#include "platform/text.hpp"
#include "world/keys/machine_keys.hpp"
#include "world/keys/settings.hpp"

namespace halvore::world {

namespace {

constexpr std::string_view kHeroMark = "\\HERO\\";
constexpr std::int32_t kArmourComponent = 27;

glm::vec3 to_vec(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }
void store_vec(std::array<float, 3>& a, glm::vec3 v) { a = {v.x, v.y, v.z}; }

// A node counts as destroyed only when the part, its life and the node are all there.
bool node_destroyed(std::span<const std::optional<sim::Life>> lives, const std::optional<NodeAt>& at) {
    if (!at || at->first >= lives.size()) return false;
    const std::optional<sim::Life>& life = lives[at->first];
    return life && at->second < life->nodes.size() && life->nodes[at->second].destroyed;
}

// When a unit lists several armour components the last one gives the pair. Without one the result
// is empty, and create_hero stores that emptiness in the lives too.
std::optional<std::array<float, 2>> hero_armour(Assembly& assembly, const formats::MissionObject& object) {
    const auto components = unit_components(assembly, object.kind, object.type_name, {kArmourComponent});
    if (components.empty()) return std::nullopt;
    const auto& values = components.back().component.values;
    return std::array<float, 2>{values[1], values[2]};
}

// The look works on the robot's own walker controls and rig angles, or on copies of those the
// help level keeps from it.
void look_around(Robot& robot, sim::MachineControls& controls, glm::vec2 mouse, bool body, bool aim, bool look) {
    // A movement that is not a number would stay in the mouse filter for good: it is no movement.
    if (!std::isfinite(mouse.x) || !std::isfinite(mouse.y)) mouse = glm::vec2(0.0f);
    // The controls take the mouse movement in every case. Only the robot's body, aim and view can
    // be held back, by letting the look work on a local copy that is then dropped.
    sim::WalkerBody scratch = robot.walker.body;
    glm::vec3 turret = to_vec(robot.rig.aim), camera = to_vec(robot.rig.look);
    sim::apply_mouse_look(controls, mouse.x, mouse.y, {body ? robot.walker.body : scratch, turret, camera});
    if (aim) store_vec(robot.rig.aim, turret);
    if (look) store_vec(robot.rig.look, camera);
}

}  // namespace

std::optional<std::size_t> find_hero_object(const formats::MissionData& mission) {
    for (std::size_t i = 0; i < mission.objects.size(); ++i)
        if (is_hero_path(mission.objects[i].type_name)) return i;
    return std::nullopt;
}

// The mark includes both backslashes, so "units\Hero\a" matches while "hero\a" and "units\hero2\a"
// do not.
bool is_hero_path(std::string_view path) { return platform::ascii_upper(path).find(kHeroMark) != std::string::npos; }

platform::Result<std::optional<Hero>> create_hero(Assembly& assembly, const formats::MissionData& mission) {
    const auto index = find_hero_object(mission);
    if (!index) return std::optional<Hero>{};
    const formats::MissionObject& object = mission.objects[*index];
    HV_TRY_ASSIGN(auto robot, assemble_robot(assembly, object, *index));
    if (!robot) {
        // The hero's own unit file that did not read says why, below the fixed text.
        platform::Error error("the hero has no chassis and turret");
        if (auto why = skipped_file(assembly, unit_definition_key(object.type_name)))
            error = platform::Error(std::move(*why)).context(std::move(error).message());
        return std::unexpected(std::move(error));
    }
    if (!robot->camera) return platform::fail("the hero's turret has no camera");

    const std::string& chassis = robot->parts[robot->chassis_part].record;
    HV_TRY_ASSIGN(auto table, keys::load_input_table(assembly.folder, assembly.objects.get(), chassis, assembly.key_maps));

    Hero hero;
    hero.robot = std::move(*robot);
    hero.pilot = sim::new_machine_controls(std::move(table.actions), table.mouse_sensitivity);
    const auto armour = hero_armour(assembly, object);
    // The lives must line up with the robot's part indices, because gun and radar nodes look them
    // up by part. A row without a mesh is skipped, but a part without a life still pushes its
    // empty entry.
    for (const PartRow& row : assemble_parts(assembly, object.kind, object.type_name)) {
        const MeshHandle mesh = assembly_mesh(assembly, row.mesh);
        if (!mesh) continue;
        PartLife part = build_part_life(assembly, row, mesh->mesh, 1.0f, 1.0f, false);
        if (part.life) part.life->armour = armour;
        hero.lives.push_back(std::move(part.life));
        hero.blasts.push_back(std::move(part.explosions));
    }
    hero.fire_held = 0;
    return std::optional<Hero>{std::move(hero)};
}

std::optional<Eye> hero_turret_camera(const Hero& hero) { return turret_camera_pose(hero.robot); }

void apply_weapon_toggles(Robot& robot, sim::MachineControls& controls, std::uint8_t& store) {
    // Taking the whole queue out leaves the controls empty, so each selection is applied once.
    const std::vector<std::int32_t> queue = std::exchange(controls.selects, {});
    std::vector<sim::Arm>& covers = robot.rig.arms;
    for (const std::int32_t e : queue) {
        // A negative entry selects all guns and opens the covers; a positive one toggles the gun
        // numbered one below it. With gun 1 off, the queue 2, 2 first selects it and swings its
        // cover out, then deselects it, zeroes its state and swings the cover in.
        if (e < 0) {
            for (sim::Gun& gun : robot.guns) {
                gun.selected = true;
                gun.started = false;
            }
            for (sim::Arm& cover : covers) {
                cover.state = kCoverAllOut;
                cover.wait = 0;
            }
            continue;
        }
        if (e == 0) continue;
        const auto k = static_cast<std::size_t>(e) - 1;
        if (k >= robot.guns.size()) continue;
        sim::Gun& gun = robot.guns[k];
        const bool was = gun.selected;
        gun.selected = !was;
        if (was) gun.state = 0;
        else gun.started = false;
        if (k < covers.size()) {
            covers[k].state = was ? kCoverIn : kCoverOut;
            covers[k].wait = 0;
        }
    }
    const auto fire = static_cast<std::uint8_t>(controls.fire);
    // Compared after the queue is worked off, so a gun selected in this same call already receives
    // a changed mode. An unchanged mode leaves the gun states alone.
    if (fire == store) return;
    store = fire;
    // The mode goes into the bits from 8 up and clears the low byte: mode 1 becomes state 256.
    for (sim::Gun& gun : robot.guns)
        if (gun.selected) gun.state = static_cast<std::uint32_t>(fire) << 8;
}

std::vector<GunShot> step_hero_robot(Hero& hero, double dt_ms, glm::vec2 mouse, const sim::Ground& ground) {
    Robot& robot = hero.robot;
    const std::size_t armed = std::min(robot.guns.size(), robot.gun_nodes.size());
    // Worked out afresh on each step, so a gun whose node is no longer destroyed stops being
    // broken. The shorter of the two lists bounds the loop.
    for (std::size_t i = 0; i < armed; ++i) robot.guns[i].broken = node_destroyed(hero.lives, robot.gun_nodes[i]);
    robot.radar.broken = node_destroyed(hero.lives, robot.radar_node);
    look_around(robot, hero.pilot, mouse, true, true, true);
    advance_robot_time(robot, dt_ms, ground);
    apply_weapon_toggles(robot, hero.pilot, hero.fire_held);
    auto shots = update_gun_aims(robot, dt_ms);
    step_robot_devices(robot, hero.lives);
    return shots;
}

std::vector<GunShot> drive_robot_controls(Robot& robot, sim::MachineControls& controls, std::uint8_t& store,
                                          double dt_ms, glm::vec2 mouse, const sim::Ground& ground,
                                          std::uint8_t mode) {
    const std::uint8_t level = mode > 3 ? 2 : mode;
    // Taken before the look, which is handed the controls and may change the switches. The lines
    // below put back the ones the help level keeps.
    const sim::ControlSwitches before = controls.switches;
    // Level 0 lets the mouse reach body, aim and view, level 1 aim and view, level 2 the view
    // alone, and level 3 none of them.
    look_around(robot, controls, mouse, level == 0, level <= 1, level <= 2);
    if (level >= 2) controls.switches.camouflage = before.camouflage;
    if (level == 3) {
        controls.switches.repair = before.repair;
        controls.switches.infrared = before.infrared;
    }
    advance_robot_time(robot, dt_ms, ground);
    // At levels 2 and 3 the queue is dropped, so selections made meanwhile do not act once the
    // level falls. The store is left as it was and still names the mode last applied.
    if (level <= 1) apply_weapon_toggles(robot, controls, store);
    else controls.selects.clear();
    return update_gun_aims(robot, dt_ms);
}

float read_mouse_sensitivity(const std::filesystem::path& game_folder) {
    const auto text = ini_get_value(game_folder, "CS", "MOUSE_SENS");
    return text ? ini_decimal(*text).value_or(100.0f) : 100.0f;
}

}  // namespace halvore::world
