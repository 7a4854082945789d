// Phases 6 and 7: the emplacements (declared with the robot pass).
#include <cmath>
#include <utility>

#include "sim/machine.hpp"
#include "sim/walker.hpp"
#include "world/play/play.hpp"
#include "world/step/robot_pass.hpp"
#include "world/step/step.hpp"
#include "world/units/hero.hpp"

namespace halvore::world {

namespace {

// A missing node, a part without life data or an index out of range counts as intact, so such a
// gun or radar is not marked broken.
bool node_destroyed(const sim::Target& target, const std::optional<NodeAt>& at) {
    if (!at || at->first >= target.parts.size() || !target.parts[at->first].life) return false;
    const auto& nodes = target.parts[at->first].life->nodes;
    return at->second < nodes.size() && nodes[at->second].destroyed;
}

// The player's look turns the emplacement's turret and camera; its weapon toggles reach its guns.
void pilot_emplacement(Play& play, Robot& machine, const StepState& state) {
    // The caller has to make sure that somebody is driving; nothing here checks it.
    Driving& driving = *play.driving;
    glm::vec2 look(state.look.horizontal, state.look.vertical);
    // One bad axis discards both. A value that is not finite would otherwise be written into the
    // stored angles, from which the next step starts.
    if (!std::isfinite(look.x) || !std::isfinite(look.y)) look = glm::vec2(0.0f);
    glm::vec3 turret(machine.rig.aim[0], machine.rig.aim[1], machine.rig.aim[2]);
    glm::vec3 camera(machine.rig.look[0], machine.rig.look[1], machine.rig.look[2]);
    sim::apply_mouse_look(driving.pilot, look.x, look.y, {machine.walker.body, turret, camera});
    machine.rig.aim = {turret.x, turret.y, turret.z};
    machine.rig.look = {camera.x, camera.y, camera.z};
    // The toggles work on a byte, so the held state is copied out and back around the call.
    std::uint8_t store = driving.fire_held ? 1 : 0;
    apply_weapon_toggles(machine, driving.pilot, store);
    driving.fire_held = store != 0;
}

// Its own task and target choice, with a view reduced to what a fixed gun needs.
void emplacement_thinks(Play& play, std::size_t i, MachineStepLists& lists) {
    const std::uint64_t id = play.emplacements[i].first;
    // Needs an id inside the unit list, which thinks has checked before this is called.
    const Unit& unit = play.units[id];
    sim::TaskView view;
    view.seen = machine_contacts(play, i, true, lists, unit.logical_id, unit.clan);
    Robot& machine = play.emplacements[i].second;
    view.now_ms = machine.time_ms;
    view.position = machine.walker.body.position;
    view.flyer = machine.flyer;
    view.size_class = machine.size_class;
    view.armed = !machine.guns.empty();
    // A fixed gun has no walk to wait for, so its task sees every walk as finished.
    view.walk_done = true;
    view.emplacement = true;
    const sim::Navigation* nav = play.navigation ? &*play.navigation : nullptr;
    // Without navigation data every point counts as walkable. The captured pointer leads into the
    // play, so the view must not outlive that data; here it ends with the function.
    view.walkable = [nav](float x, float y) { return !nav || sim::areal_open_at(*nav, x, y); };
    view.bounds = {play.ground.bounds_min.x, play.ground.bounds_min.y, play.ground.bounds_max.x, play.ground.bounds_max.y};
    const sim::TaskStep step = sim::step_task(machine.behaviour, view);
    choose_robot_target(machine, id, unit.type_word, TargetRequest{step.fire, false}, lists.agents, play.battle,
                        play.hero.lives, play.ground, false, play.building_fire_floor);
}

// Climbs from a part through its hosts until it meets the turret or a part without a host. With
// hosts 2 to 1 to 0 and turret part 1, parts 1 and 2 hang on the turret and part 0 does not.
bool hangs_on_turret(const Robot& machine, std::size_t part) {
    const std::size_t rows = machine.parts.size();
    std::size_t p = part;
    // The bound ends the climb when hosts form a ring, and the answer is then false.
    for (std::size_t steps = 0; steps <= rows; ++steps) {
        if (p == machine.turret_part) return true;
        if (p >= rows) return false;
        const std::int32_t parent = machine.parts[p].host;
        if (parent < 0 || static_cast<std::size_t>(parent) == p) return false;
        p = static_cast<std::size_t>(parent);
    }
    return false;
}

// Refreshes only the nodes that turn with the turret, after the aim has moved; the other parts
// keep their poses. The machine's parts and the target's parts are matched by index.
void pose_turret_nodes(const Robot& machine, sim::Target& target) {
    if (machine.parts.empty()) return;
    const formats::Pose world = robot_pose(machine);
    UnitPoses poses(machine);
    for (std::size_t p = 0; p < target.parts.size(); ++p) {
        if (!hangs_on_turret(machine, p)) continue;
        poses.world_node_poses(p, world, target.parts[p].nodes);
    }
}

// A unit without a clan, with a clan number outside the list or in a clan of kind 3 makes no
// choices of its own.
bool thinks(const Play& play, std::uint64_t id) {
    if (id >= play.units.size() || !play.units[id].clan) return false;
    const std::int64_t clan = *play.units[id].clan;
    return clan >= 0 && static_cast<std::uint64_t>(clan) < play.clans.size() &&
           play.clans[static_cast<std::size_t>(clan)].kind != 3;
}

}  // namespace

void emplacement_pass(Play& play, const StepState& state, MachineStepLists& lists) {
    prepare_machine_lists(play, lists);
    lists.emplacement_aims.clear();
    for (std::size_t i = 0; i < play.emplacements.size(); ++i) {
        const std::uint64_t id = play.emplacements[i].first;
        // A dead or unknown emplacement is skipped whole, so its clock stands still too.
        if (id >= play.battle.combat.targets.size() || !play.battle.combat.targets[id].alive) continue;
        play.emplacements[i].second.time_ms += state.step_ms;
        // The one the player drives takes its aim from the look and does not choose tasks or
        // targets itself.
        if (play.driving && play.driving->target == id) pilot_emplacement(play, play.emplacements[i].second, state);
        else if (thinks(play, id)) emplacement_thinks(play, i, lists);
        Robot& machine = play.emplacements[i].second;
        sim::Target& target = play.battle.combat.targets[id];
        const std::size_t armed = std::min(machine.guns.size(), machine.gun_nodes.size());
        // Worked out afresh in each pass from the target's nodes, so the flag also clears once a
        // node is no longer destroyed. Guns without a listed node keep their flag.
        for (std::size_t k = 0; k < armed; ++k) machine.guns[k].broken = node_destroyed(target, machine.gun_nodes[k]);
        machine.radar.broken = node_destroyed(target, machine.radar_node);
        step_robot_devices(machine, target);
        std::vector<GunShot> aims = update_gun_aims(machine, state.step_ms);
        // The place in the emplacement list is stored, not the unit id, so that list must keep its
        // order until emplacement_firing has run.
        if (!aims.empty()) lists.emplacement_aims.push_back({i, std::move(aims)});
        pose_turret_nodes(machine, target);
    }
}

// Second half of the work: turns the aims gathered by emplacement_pass into shots, once the pass
// has moved every emplacement.
void emplacement_firing(Play& play, MachineStepLists& lists) {
    for (const MachineFiring& entry : lists.emplacement_aims) {
        if (entry.index >= play.emplacements.size()) continue;
        const auto& [id, machine] = play.emplacements[entry.index];
        const std::vector<ShotRequest> shots = shots_from_requests(machine, id, play, entry.requests);
        for (const GunShot& r : entry.requests) lists.fired.push_back({id, r.gun});
        const double now = machine.time_ms;
        fire_robot_guns(play, shots, now);
    }
    // Emptied so that a second call without a new pass fires nothing again.
    lists.emplacement_aims.clear();
}

}  // namespace halvore::world
