#pragma once
// The machine the player controls and what the commands and the modes share about it: its key
// state under the auto-driver's help levels, its guns locked on the pilot's target, the
// auto-driver setting and the acknowledgement voices.
//
// The controlled machine is the robot of `driving` while the hero drives one; otherwise, when the
// stack begins [OnFoot, Driving(r)], robot r; otherwise the hero. A robot is looked up in the
// robots, then the emplacements; when neither holds it the hero stands in for it.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/machine.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

struct Play;

// The robot id by the rule above (also when no record has it); none for the hero.
std::optional<std::uint64_t> controlled_robot_id(const Play& play);
Robot& controlled_machine(Play& play);
const Robot& controlled_machine(const Play& play);
glm::vec3 pilot_position(const Play& play);

// Who drives a robot that the hero sits in: its auto-driver setting when 0 or 1, otherwise 2
// while the sensors are taken and 3 when they are not.
std::uint8_t effective_driver(const Robot& robot);

// Runs `op` on the controls against the robot's walking body, aim and look; the parts that the
// effective driver owns are scratch copies, and the switches it owns come back as they were.
template <class Op>
void with_driven_parts(sim::MachineControls& controls, Robot& robot, Op&& op) {
    const std::uint8_t driver = effective_driver(robot);
    sim::WalkerBody scratch = robot.walker.body;
    glm::vec3 aim(robot.rig.aim[0], robot.rig.aim[1], robot.rig.aim[2]);
    glm::vec3 look(robot.rig.look[0], robot.rig.look[1], robot.rig.look[2]);
    const sim::ControlSwitches before = controls.switches;
    op(sim::MachineTargets{driver >= 1 ? scratch : robot.walker.body, aim, look});
    if (driver < 2) robot.rig.aim = {aim.x, aim.y, aim.z};
    if (driver < 3) robot.rig.look = {look.x, look.y, look.z};
    if (driver >= 2) controls.switches.camouflage = before.camouflage;
    if (driver == 3) {
        controls.switches.repair = before.repair;
        controls.switches.infrared = before.infrared;
    }
}

// Runs `op` on the hero's own controls against his walking body, aim and look.
template <class Op>
void with_hero_parts(sim::MachineControls& controls, Robot& body, Op&& op) {
    glm::vec3 aim(body.rig.aim[0], body.rig.aim[1], body.rig.aim[2]);
    glm::vec3 look(body.rig.look[0], body.rig.look[1], body.rig.look[2]);
    op(sim::MachineTargets{body.walker.body, aim, look});
    body.rig.aim = {aim.x, aim.y, aim.z};
    body.rig.look = {look.x, look.y, look.z};
}

// Every held key of the hero's own controls let go.
void release_hero_keys(Play& play);
// Every held key of the machine he controls let go: his own on foot, the driven machine's
// (with the effective driver's copies) while driving; a driven machine in neither list keeps its keys.
void release_machine_keys(Play& play);

// The turret's offset goes into the walker's lead and the aim is centred; the aiming aids go.
void recentre_aim(Robot& robot);

// Every gun takes the pilot's current target (a gun without lock-on takes none), with its lock
// and report reset.
void aim_guns_at(Robot& robot, std::optional<std::uint64_t> target);
// The driven robot's guns (else the hero's) on the pilot's target, and the target voice.
void lock_guns_on_target(Play& play);
// The robot at `index` of `robots` takes its auto-driver setting.
void apply_auto_driver(Play& play, std::size_t index);
// One of five acknowledgements, never the same twice in a row, sized by the unit's size class.
void acknowledge_order(Play& play, std::uint8_t size_class);

// A voice of the mission's sounds queued with the cue kind (1 behind the others, 2 at once);
// nothing without a progression or when the sounds do not list it.
bool queue_voice(Play& play, std::string_view name, std::uint8_t kind);

// The unit alone is selected, buildings unselected; its voice when it was not selected before.
void select_robot(Play& play, std::uint64_t id);
// The building alone is selected, the commander's units unselected; its voice when it was not
// selected before.
void select_building(Play& play, std::uint64_t id);

}  // namespace halvore::world
