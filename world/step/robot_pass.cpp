/*
 * Steps the living robots one after another and gathers what their guns ask for in
 * lists.robot_firing; robot_firing then turns those requests into shots once the whole pass has
 * moved. The entries name robots by their index in play.robots, so that list must keep its order
 * between the two calls. Within a step, decisions come first, then controls and motion, and the
 * robot's standing solid is rebuilt last from the final pose.
 */
#include "world/step/robot_pass.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "sim/machine.hpp"
#include "sim/walker.hpp"
#include "world/play/play.hpp"
#include "world/play/play_solids.hpp"
#include "world/step/robot_conduct.hpp"
#include "world/step/step.hpp"
#include "world/units/hero.hpp"

namespace halvore::world {

namespace {

// An absent address, an index out of range or a part without life counts as not destroyed, so a
// gun or radar tied to no node is not marked broken here.
bool node_destroyed(const sim::Target& target, const std::optional<NodeAt>& at) {
    if (!at || at->first >= target.parts.size() || !target.parts[at->first].life) return false;
    const auto& nodes = target.parts[at->first].life->nodes;
    return at->second < nodes.size() && nodes[at->second].destroyed;
}

void mark_damage(Robot& machine, const sim::Target& target) {
    // Guns beyond the end of gun_nodes keep the flag they have. The others are set anew each step,
    // so a node that is no longer destroyed clears its gun.
    const std::size_t armed = std::min(machine.guns.size(), machine.gun_nodes.size());
    for (std::size_t k = 0; k < armed; ++k) machine.guns[k].broken = node_destroyed(target, machine.gun_nodes[k]);
    machine.radar.broken = node_destroyed(target, machine.radar_node);
}

void replace_own_solid(Play& play, std::uint64_t id, const sim::Target& target, float weight) {
    if (id >= play.ground.standing.size()) return;
    sim::Solid& standing = play.ground.standing[id];
    rebuild_standing_from_parts(standing, target.parts, target.centre, target.radius, false);
    standing.mass = weight;
    // Refiled after the rebuild, since the solid may have moved. Robots later in the list are then
    // pushed out of this step's pose, earlier ones out of the previous one.
    sim::refile_standing(play.ground, id);
}

// A robot without a clan, or with a clan number outside play.clans, does not act on its own
// either.
bool clan_thinks(const Play& play, std::uint64_t id) {
    if (id >= play.units.size() || !play.units[id].clan) return false;
    const std::int64_t clan = *play.units[id].clan;
    return clan >= 0 && static_cast<std::uint64_t>(clan) < play.clans.size() &&
           play.clans[static_cast<std::size_t>(clan)].kind != 3;
}

void step_robot(Play& play, std::size_t i, const StepState& state, MachineStepLists& lists) {
    const std::uint64_t id = play.robots[i].first;
    const auto& targets = play.battle.combat.targets;
    if (id >= targets.size() || !targets[id].alive) return;
    const bool driven = play.driving && play.driving->target == id;
    const std::uint8_t mode = robot_driver_mode(play, id);
    if (!state.paused && mode != 0 && clan_thinks(play, id)) robot_conduct(play, i, mode, state, lists);

    // Taken after robot_conduct, which is handed the whole play and may change it.
    Robot& machine = play.robots[i].second;
    sim::Target& target = play.battle.combat.targets[id];
    // The exchange empties the request, so it is applied once. The pilot's switches take the same
    // value before the controls below read them.
    if (const auto sent = std::exchange(machine.behaviour.camouflage_sent, std::nullopt)) {
        if (machine.power) machine.power->camouflaged = *sent;
        if (driven) play.driving->pilot.switches.camouflage = *sent;
    }
    // Taken before the clock and the body move on, as the push out of solids needs the place the
    // step began from.
    const glm::vec3 before = body_sphere_at(machine, machine.time_ms);
    mark_damage(machine, target);

    std::vector<GunShot> requests;
    if (driven) {
        std::uint8_t store = play.driving->fire_held ? 1 : 0;
        requests = drive_robot_controls(machine, play.driving->pilot, store, state.step_ms,
                                        glm::vec2(state.look.horizontal, state.look.vertical), play.ground, mode);
        play.driving->fire_held = store != 0;
    } else {
        advance_robot_time(machine, state.step_ms, play.ground);
        requests = update_gun_aims(machine, state.step_ms);
    }
    // Nothing below changes the lives before the speeds are given.
    const EngineLoad load = engine_load(machine, target);
    const float weight = load.weight;
    push_out_of_solids(play.ground, id, machine, before, weight);
    sim::step_machine(machine.walker, machine.time_ms, state.step_s, play.ground, &lists.foot_chains);
    step_robot_devices(machine, target);
    apply_engine_load(machine, load);
    if (!requests.empty()) lists.robot_firing.push_back({i, std::move(requests)});
    settle_hero_pose(machine, target);
    replace_own_solid(play, id, target, weight);
}

}  // namespace

std::uint8_t robot_driver_mode(const Play& play, std::uint64_t id) {
    if (!play.driving || play.driving->target != id) return 3;
    const Robot* machine = find_robot(play, id);
    if (!machine) return 0;
    if (machine->auto_driver <= 1) return machine->auto_driver;
    // From 2 up the sensors decide: taken gives 1 ^ 3 = 2, not taken 0 ^ 3 = 3. Both let
    // robot_conduct choose a target, which mode 1 does not; mode 0 skips it altogether.
    return static_cast<std::uint8_t>((machine->sensors_taken ? 1 : 0) ^ 3);
}

std::vector<ShotRequest> shots_from_requests(const Robot& machine, std::uint64_t id, const Play& play,
                                             const std::vector<GunShot>& requests) {
    std::vector<ShotRequest> shots;
    shots.reserve(requests.size());
    for (const GunShot& r : requests)
        if (auto shot = barrel_shot(machine, Shooter::Robot, id, play.battle.combat, play.ground, r.gun, r.shot.barrel))
            shots.push_back(*shot);
    return shots;
}

void robot_pass(Play& play, const StepState& state, MachineStepLists& lists) {
    prepare_machine_lists(play, lists);
    lists.robot_firing.clear();
    // The graphs and foot chains are kept for one pass only: cleared here and again at the end, so
    // nothing worked out from an older world is reused.
    lists.walk_graphs.clear();
    lists.foot_chains.clear();
    const std::size_t n = play.robots.size();
    // The count is fixed at the start, so a robot added during the pass waits for the next one;
    // the second test covers a list that shrinks.
    for (std::size_t i = 0; i < n && i < play.robots.size(); ++i) step_robot(play, i, state, lists);
    lists.walk_graphs.clear();
    lists.foot_chains.clear();
}

void robot_firing(Play& play, MachineStepLists& lists) {
    for (const MachineFiring& entry : lists.robot_firing) {
        if (entry.index >= play.robots.size()) continue;
        const auto& [id, machine] = play.robots[entry.index];
        const std::vector<ShotRequest> shots = shots_from_requests(machine, id, play, entry.requests);
        // Every request is recorded as fired, even one for which barrel_shot gave no shot.
        for (const GunShot& r : entry.requests) lists.fired.push_back({id, r.gun});
        const double now = machine.time_ms;
        fire_robot_guns(play, shots, now);
    }
    lists.robot_firing.clear();
}

}  // namespace halvore::world
