#pragma once
// The player's own machine: built from the mission's hero object, stepped every tick from the
// player's controls, with the weapon selections and the fire mode applied to its guns; and the
// same controls driving any robot the player sits in, with four levels of automatic help.
//
// The walker's ground comes as the robot clock takes it (a sim::Ground): the robot clock is where
// the walker's machine steps run.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "formats/exp.hpp"
#include "formats/mission.hpp"
#include "platform/error.hpp"
#include "sim/damage.hpp"
#include "sim/ground.hpp"
#include "sim/machine.hpp"
#include "world/units/assembly.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

// Saved as robot, pilot, fire_held, lives, blasts.
struct Hero {
    Robot robot;
    sim::MachineControls pilot;  // from the chassis part's input table
    // One per part row of the hero object whose mesh loaded, in row order: the indices of the
    // robot's parts.
    std::vector<std::optional<sim::Life>> lives;
    std::vector<std::vector<std::optional<formats::Explosion>>> blasts;  // parallel to lives
    std::uint8_t fire_held = 0;  // the fire mode last applied to the guns
};

// The first object whose type text holds \HERO\ (in any ASCII case).
std::optional<std::size_t> find_hero_object(const formats::MissionData& mission);
bool is_hero_path(std::string_view path);

// None when the mission has no hero object.
platform::Result<std::optional<Hero>> create_hero(Assembly& assembly, const formats::MissionData& mission);

std::optional<Eye> hero_turret_camera(const Hero& hero);

// Cover commands of the turret rig's arms: swing out (open), swing in (closed); bit 5 keeps the
// rig driving the cover.
inline constexpr std::uint32_t kCoverOut = 1;
inline constexpr std::uint32_t kCoverIn = 2;
inline constexpr std::uint32_t kCoverAllOut = 0x21;

// Empties the controls' weapon queue into the guns, then carries a changed fire mode to the
// selected guns; `store` is the fire mode last applied.
void apply_weapon_toggles(Robot& robot, sim::MachineControls& controls, std::uint8_t& store);

// Once per tick: gun and radar damage from the lives, the mouse look, the clock, the weapon
// queue, the gun aims (returned) and the devices.
std::vector<GunShot> step_hero_robot(Hero& hero, double dt_ms, glm::vec2 mouse, const sim::Ground& ground);

// Help levels of a driven robot: 0 none; 1 the robot walks itself; 2 it also aims, and keeps its
// camouflage and its weapons; 3 it also looks, and keeps repair and infrared. Above 3 acts as 2.
std::vector<GunShot> drive_robot_controls(Robot& robot, sim::MachineControls& controls, std::uint8_t& store,
                                          double dt_ms, glm::vec2 mouse, const sim::Ground& ground,
                                          std::uint8_t mode);

// MOUSE_SENS of the game ini's CS section; 100 when missing or not a number.
float read_mouse_sensitivity(const std::filesystem::path& game_folder);

}  // namespace halvore::world
