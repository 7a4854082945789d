#pragma once
// Starting the effects that parts carry: the hero's turret and chassis effects when a world is
// built, and the effects of building and unit parts (their records in `building_effects`), which
// start when a world is built, when a unit is made and when a building is set into the ground.
#include <cstdint>
#include <string_view>

#include "sim/effects.hpp"
#include "world/bases/buildings.hpp"
#include "world/play/play.hpp"
#include "world/play/play_setup.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

// At the centroid of the body's three turret mount points named by the entry, facing the
// triangle's normal, scale 1; a point the body does not have stands at the origin. The world tick
// moves the turret effects with this too.
sim::Placement turret_effect_frame(const Robot& body, const TurretEffect& entry);

// Each turret effect at its frame, owned by Turret(id); its instances are silent when their
// template says so (kFxSilentOnTurret).
void start_turret_effects(Play& play);
// Each chassis effect at its node of the hero's body, facing the node's forward axis.
void start_chassis_effects(Play& play);
// Each running chassis effect taken to where its node of the hero's body now stands.
void follow_chassis_effects(Play& play);

// Spawns the record's placed effects, owned by Building(target, effect number), then restarts the
// effects its starts name with their modes. Nothing when the target or its part does not exist.
void start_part_effects(Play& play, const BuildingEffects& record, double now_ms);
// Starts every record of `building_effects` again, in order, at the hero's clock.
void restart_building_effects(Play& play);
// The part effect records of a unit just made as object `id`: each started at the hero's clock
// and appended to `building_effects`.
void start_new_unit_effects(Play& play, std::uint64_t id, std::uint32_t kind, std::string_view type_path);

}  // namespace halvore::world
