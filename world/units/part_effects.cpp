/*
 * Places and starts effects on the hero's body and on building or unit parts, all spawned into the
 * play's one effect list. An owner tag built from an entry's id ties running instances to their
 * entry, which is how later steps find them again to silence, move or restart them. Chassis
 * effects are spawned and followed with the same frame calculation, so they do not jump on the
 * first follow.
 */
#include "world/units/part_effects.hpp"

#include <utility>
#include <vector>

#include "world/play/play_queries.hpp"

namespace halvore::world {

sim::Placement turret_effect_frame(const Robot& body, const TurretEffect& entry) {
    std::array<glm::vec3, 3> corners{};
    for (std::size_t k = 0; k < 3; ++k)
        if (const auto ray = gun_fire_ray(body, entry.points[k])) corners[k] = ray->position;
    return placement_on_triangle(corners);
}

void start_turret_effects(Play& play) {
    const Robot& body = play.hero.robot;
    for (const TurretEffect& entry : play.turret_effects) {
        const Owner owner = owner::Turret{entry.id};
        spawn_effect(play.fx, owner, entry.name, turret_effect_frame(body, entry), 1.0f, body.time_ms, false, 0);
        // The silent flag is set after the spawn by searching for the owner, so it reaches every
        // instance running under that owner.
        for (FxEntry& running : play.fx.instances)
            if (running.owner == owner)
                running.instance.silent = (sim::effect_template(running.instance).flags & kFxSilentOnTurret) != 0;
    }
}

namespace {

sim::Placement chassis_effect_frame(const Robot& body, const NodeEffect& entry) {
    const WorldRay pose = robot_forward_pose(body, static_cast<std::uint64_t>(entry.node));
    return sim::placement_facing(pose.position, pose.direction, 1.0f);
}

}  // namespace

void start_chassis_effects(Play& play) {
    const Robot& body = play.hero.robot;
    for (const NodeEffect& entry : play.chassis_effects)
        spawn_effect(play.fx, owner::Chassis{entry.id}, entry.name, chassis_effect_frame(body, entry), 1.0f,
                     body.time_ms, false, 0);
}

void follow_chassis_effects(Play& play) {
    const Robot& body = play.hero.robot;
    for (const NodeEffect& entry : play.chassis_effects) {
        // Worked out once per entry, then given to all instances of that owner.
        const sim::Placement frame = chassis_effect_frame(body, entry);
        const Owner owner = owner::Chassis{entry.id};
        for (FxEntry& running : play.fx.instances)
            if (running.owner == owner) running.instance.frame = frame;
    }
}

void start_part_effects(Play& play, const BuildingEffects& record, double now_ms) {
    const auto& targets = play.battle.combat.targets;
    if (record.target >= targets.size() || record.part >= targets[record.target].parts.size()) return;
    const sim::Part& part = targets[record.target].parts[record.part];
    for (const Placed& effect : record.effects) {
        // An effect whose point gives no position is skipped alone; the other effects and the
        // restarts below still run.
        const auto placement = effect_point_position(record, part, effect.on);
        if (!placement) continue;
        spawn_effect(play.fx, owner::Building{record.target, static_cast<std::uint32_t>(effect.id)}, effect.name,
                     *placement, 1.0f, now_ms, false, 0);
    }
    // Must come after the spawns, since a restart finds its effects by owner and may name one that
    // was only just spawned.
    for (const auto& [number, mode] : record.starts)
        restart_effects_of_owner(play.fx, owner::Building{record.target, static_cast<std::uint32_t>(number)}, now_ms,
                                 true, mode);
}

void restart_building_effects(Play& play) {
    // The list is taken out while its records are started, because the start receives the whole
    // play, and is put back afterwards in the same order.
    std::vector<BuildingEffects> records = std::exchange(play.building_effects, {});
    for (const BuildingEffects& record : records) start_part_effects(play, record, play.hero.robot.time_ms);
    play.building_effects = std::move(records);
}

void start_new_unit_effects(Play& play, std::uint64_t id, std::uint32_t kind, std::string_view type_path) {
    for (BuildingEffects& record : assemble_design_parts(play.assembly, kind, type_path, id)) {
        // Started before it is moved into the list, since the move empties the record.
        start_part_effects(play, record, play.hero.robot.time_ms);
        play.building_effects.push_back(std::move(record));
    }
}

}  // namespace halvore::world
