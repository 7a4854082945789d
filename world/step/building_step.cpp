/*
 * Moves each building's doors, pod and devices on by one step, driven by spheres that stand for
 * whoever is on its solid. The occupants are gathered once, before the first building moves, so
 * all buildings work from the same set. Each building then either has its standing solid updated
 * at once or leaves its id in the shared lists for a rebuild. object_solids_phase reads those ids,
 * so it has to run after building_mechanisms_phase and with the same lists.
 */
#include "world/step/building_step.hpp"

#include <algorithm>

#include "sim/walker.hpp"
#include "world/bases/part_poses.hpp"
#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"
#include "world/play/play_solids.hpp"
#include "world/play/readings.hpp"

namespace halvore::world {

namespace {

// The building whose standing solid the walker's ground is on.
std::optional<std::uint64_t> building_stood_in(const Play& play, const sim::Walker& walker) {
    if (!walker.ground || !walker.ground->solid) return std::nullopt;
    const std::uint64_t b = walker.ground->solid->first;
    // The solid's first value is used as an object id; one past the units, or of a unit whose kind
    // is not 0, means no building.
    if (b >= play.units.size() || play.units[b].kind != 0) return std::nullopt;
    return b;
}

OccupantProbe probe_of(const Robot& machine, double t, PodOccupant who) {
    const glm::vec3 position = sim::walker_position_at(machine.walker, t).first;
    const glm::quat rotation = sim::walker_rotation_at(machine.walker, t);
    // The collision centre is in the machine's own frame, so it is turned before the position is
    // added: unrotated at (10, 0, 0), a centre of (0, 1, 0) gives (10, 1, 0).
    return OccupantProbe{who, rotation * machine.collision.centre + position, machine.collision.radius};
}

bool target_alive(const Play& play, std::uint64_t id) {
    const sim::Target* target = sim::target_at(play.battle.combat, id);
    return target && target->alive;
}

// The pointer reaches into play.emplacements and holds only while that list is unchanged; null
// when the id has no emplacement.
const Robot* emplacement_of(const Play& play, std::uint64_t id) {
    for (const auto& [object, robot] : play.emplacements)
        if (object == id) return &robot;
    return nullptr;
}

std::vector<std::uint8_t> door_phases(const Building& b) {
    std::vector<std::uint8_t> out;
    out.reserve(b.doors.size());
    for (const Door& d : b.doors) out.push_back(d.phase);
    return out;
}

void step_building(Play& play, Building& b, std::span<const std::pair<std::uint64_t, OccupantProbe>> all,
                   BuildingStepLists& lists) {
    std::vector<OccupantProbe> probes;
    for (const auto& [building, probe] : all)
        if (building == b.target) probes.push_back(probe);
    sim::Target* target = sim::target_at(play.battle.combat, b.target);
    if (!target || b.part >= target->parts.size()) return;
    // Copied before the doors step, which may change the phases in place.
    const std::vector<std::uint8_t> before = door_phases(b);
    const double now = play.hero.robot.time_ms;
    // The pod's zone follows the building's pose.
    if (b.pod) update_pod_zone(b, target->parts[b.part]);
    const DoorStep moved = step_building_doors(b, now, target->parts[b.part], probes);
    const bool devices = step_building_devices(b, now, target->parts);
    if (moved.doors_changed || moved.running_changed || devices)
        update_building_meshes(b, target->parts, emplacement_of(play, b.target));
    // Comparing phases also catches a door whose phase changed without doors_changed being set: 0
    // before and 1 after still queues a rebuild.
    if (moved.doors_changed || door_phases(b) != before) {
        lists.rebuild.push_back(b.target);
    } else if ((moved.running_changed || devices) && b.target < play.ground.standing.size()) {
        // Reads the parts after update_building_meshes has had them, so this order matters.
        sim::update_standing_solids(play.ground.standing[b.target], target->parts);
    }
    if (moved.capture) lists.captures.push_back(*moved.capture);
}

}  // namespace

std::vector<std::pair<std::uint64_t, OccupantProbe>> building_probes(const Play& play) {
    std::vector<std::pair<std::uint64_t, OccupantProbe>> out;
    const Robot& hero = play.hero.robot;
    if (!hero_down(play) && !play.driving)
        if (const auto b = building_stood_in(play, hero.walker))
            out.emplace_back(*b, probe_of(hero, hero.time_ms, pod_occupant::Hero{}));
    // The walker's ground first: few robots stand in a building, and their targets alone are read.
    for (const auto& [id, robot] : play.robots) {
        const auto b = building_stood_in(play, robot.walker);
        if (!b || !target_alive(play, id)) continue;
        out.emplace_back(*b, probe_of(robot, robot.time_ms, pod_occupant::Robot{id}));
    }
    return out;
}

void building_mechanisms_phase(Play& play, BuildingStepLists& lists) {
    const auto probes = building_probes(play);
    for (Building& b : play.buildings) step_building(play, b, probes, lists);
}

void object_solids_phase(Play& play, const BuildingStepLists& lists) {
    // With nothing queued, the robot ids are not gathered; otherwise one set serves all the
    // rebuilds.
    if (lists.rebuild.empty()) return;
    const RobotIds robots(play);
    for (const std::uint64_t id : lists.rebuild) rebuild_object_solid(play, id, robots);
}

}  // namespace halvore::world
