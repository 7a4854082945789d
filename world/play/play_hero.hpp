#pragma once
// The hero's side of a world: its combat target, its controls centred as a mission starts, the
// player's keys and the controls built from them, god mode, and the mission's weather.
#include <filesystem>
#include <optional>

#include "formats/mission.hpp"
#include "platform/error.hpp"
#include "sim/combat.hpp"
#include "sim/weather.hpp"
#include "world/units/assembly.hpp"
#include "world/keys/bindings.hpp"
#include "world/play/play.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

// The hero's combat target, its parts the body's part models, brought up to date from the body;
// its radius is half the diagonal of the box around its nodes' bound spheres (0 without one).
sim::Target make_hero_target(Assembly& assembly, const formats::MissionObject& hero_object, const Robot& body);

// The turret's offset from straight ahead goes into the walker's lead, and the aim is centred.
void centre_hero_controls(Robot& body);

// Refreshes the hero's combat target, when there is one, and whether it counts as alive: not with
// a dead chassis, nor while the hero, on foot, drives a machine.
void update_hero_target(Play& play);

// Keeps the bindings in the assembly and rebuilds the hero's controls from its chassis' input
// table; on an error the old controls stay.
platform::Status install_hero_controls(Play& play, keys::KeyBindings bindings);

// Once: faster strides and ten times the life of every node of the hero.
void enable_god_mode(Play& play);

// The sky of the mission folder's sky.ske with the names of its sky.wea; none when sky.ske is
// missing or does not read. A sky.wea that is missing or does not read gives no names.
std::optional<sim::Weather> load_sky_weather(const std::filesystem::path& mission_folder);

// Replaces the weather with the mission's, and loads the effect templates that its day cycle names.
void install_weather(Play& play, const std::filesystem::path& mission_folder);

}  // namespace halvore::world
