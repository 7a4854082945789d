/*
 * Picks the eye the world is seen from, steps the command camera and the controlled machine's
 * controls, tests points against standing objects and sets the hero down in new places. The eye
 * functions only read Play, so they show what the update functions and placements last wrote
 * there. The pilot's eye comes from the command camera or a turret, and the outer camera's eye is
 * derived from it, keeping its directions. Every placement ends in place_hero, which keeps the
 * walker, the hero's pose and his combat target in step.
 */
#include "world/play/views.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "platform/math.hpp"
#include "platform/panic.hpp"
#include "sim/combat.hpp"
#include "sim/walker.hpp"
#include "world/bases/mechanisms.hpp"
#include "world/play/command_camera.hpp"
#include "world/play/control.hpp"
#include "world/play/modes.hpp"
#include "world/play/play.hpp"
#include "world/play/robot_fire.hpp"
#include "world/units/hero.hpp"

namespace halvore::world {

Eye command_camera_eye(float yaw, float tilt, float field, glm::vec3 position) {
    // Tilt is measured from straight down, so e is the angle below the horizon. Tilt 0 gives
    // forward (0, 0, -1) with up along the yaw; tilt pi/2 gives a level forward with up (0, 0, 1).
    const float e = std::numbers::pi_v<float> / 2 - tilt;
    const float cy = platform::math::cos(yaw), sy = platform::math::sin(yaw), ce = platform::math::cos(e), se = platform::math::sin(e);
    return Eye{.position = position,
               .forward = {cy * ce, sy * ce, -se},
               .up = {cy * se, sy * se, ce},
               .fov_x = field,
               .near = 3.0f,
               .far = 700.0f};
}

Eye pilot_eye(const Play& play) {
    const ModeTag active = active_mode(play).tag;
    if (active == ModeTag::HqCommand || active == ModeTag::Command) {
        const CommandCamera& c = play.command;
        return command_camera_eye(c.yaw, c.tilt, c.field, c.position);
    }
    // A controlled machine that yields no turret pose falls back to the hero's own turret camera;
    // with neither there is no eye to return, and the program panics.
    if (const auto eye = turret_camera_pose(controlled_machine(play))) return *eye;
    if (const auto eye = hero_turret_camera(play.hero)) return *eye;
    platform::panic("the hero's machine has no turret camera");
}

namespace {

// On foot and in the game menu the object is ignored, so two such modes match by tag alone; every
// other mode must also name the same object.
bool same_mode(const Mode& a, const Mode& b) {
    if (a.tag != b.tag) return false;
    return a.tag == ModeTag::OnFoot || a.tag == ModeTag::GameMenu || a.object == b.object;
}

// In world units: the shortest offset worth a ray, how far the ray runs past the camera, and how
// far the camera is set off the surface it hits.
constexpr float kOuterLeast = 0.1f, kOuterBeyond = 0.5f, kOuterPushOut = 0.75f;

}  // namespace

Eye outer_camera_eye(const OuterCamera& outer, const Eye& pilot, float size, std::optional<std::uint64_t> followed,
                     const Play& play) {
    const glm::vec3 p = pilot.position;
    const glm::vec3 f = pilot.forward;
    // The angle is added to the pilot's heading in the plane, so the camera swings round with him.
    // With heading and angle 0, size 4 and now.z 3, it sits 12 behind him along x.
    const float theta = platform::math::atan2(f.y, f.x) + outer.now.x;
    const float distance = size * outer.now.z;
    glm::vec3 q(p.x - platform::math::cos(theta) * distance, p.y - platform::math::sin(theta) * distance,
                p.z - outer.now.y * size);
    const glm::vec3 offset = q - p;
    const float length = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    // Besides skipping a needless ray, this keeps the division by length below away from zero.
    if (length > kOuterLeast) {
        // The ray runs half a unit past the camera, so a wall just behind it is found too and the
        // eye does not end up touching it.
        const glm::vec3 beyond = q + offset / length * kOuterBeyond;
        const sim::RayHit hit = sim::ray_hit_world(play.battle.combat, play.ground, followed, p, beyond, 0.0f);
        if (hit.kind != sim::kRayHitNothing) q = hit.point + hit.normal * kOuterPushOut;
    }
    return Eye{.position = q, .forward = pilot.forward, .up = pilot.up, .fov_x = 1.3f, .near = 0.5f, .far = 700.0f};
}

Eye current_eye(const Play& play) {
    // Tested before pilot_eye is called, so a fallen hero needs no turret camera and cannot reach
    // its panic.
    if (play.fallen) return *play.fallen;
    const Eye pilot = pilot_eye(play);
    // The outer camera counts only in the mode it was recorded for; after a change of mode the
    // pilot's eye returns, though play.outer is still set.
    if (!play.outer || !same_mode(play.outer_mode, active_mode(play))) return pilot;
    const OuterCamera& outer = *play.outer;
    const Robot* subject = outer.unit ? find_robot(play, *outer.unit) : nullptr;
    // A followed unit that is no longer found lends no size, and the hero's cylinder stands in for
    // it.
    const float size = (subject ? *subject : play.hero.robot).cylinder;
    return outer_camera_eye(outer, pilot, size, outer.unit, play);
}

void update_command_camera(Play& play, double now, const CameraEdges& edges) {
    const Mode top = top_mode(play);
    if (top.tag != ModeTag::HqCommand && top.tag != ModeTag::Command) return;
    CommandCamera& camera = play.command;
    const auto& targets = play.battle.combat.targets;
    // The followed point is refreshed before the step so that the step works with this frame's
    // position. An object id outside the targets leaves the last point in place.
    if (top.tag == ModeTag::HqCommand && camera.follows && top.object < targets.size())
        camera.follows->at = targets[top.object].position;
    step_command_camera(camera, now, edges, command_camera_limit(play.ground), play.ground);
}

void update_machine_keys(Play& play) {
    // Controls advance by the clock of the machine they move, the hero's or the driven robot's,
    // never by a common time.
    if (!play.driving) {
        sim::MachineControls& controls = play.hero.pilot;
        const double now = play.hero.robot.time_ms;
        with_hero_parts(controls, play.hero.robot,
                        [&](sim::MachineTargets parts) { sim::step_machine_controls(controls, now, parts); });
        return;
    }
    Robot* robot = find_robot(play, play.driving->target);
    if (!robot) return;
    sim::MachineControls& controls = play.driving->pilot;
    const double now = robot->time_ms;
    with_driven_parts(controls, *robot, [&](sim::MachineTargets parts) { sim::step_machine_controls(controls, now, parts); });
}

namespace {

// The point in the box of one node of the parts, each node's box the one of the piece shown at
// its damage stage, carried into the node's frame.
bool inside_part_nodes(glm::vec3 point, std::span<const sim::Part> parts) {
    for (const sim::Part& part : parts) {
        if (!part.mesh) continue;
        const formats::Mesh& mesh = *part.mesh;
        for (std::size_t k = 0; k < mesh.nodes.size() && k < part.nodes.size(); ++k) {
            // A node with no piece to show at its damage stage, or with an index beyond the mesh,
            // has no box and cannot contain the point.
            const auto piece = sim::part_stage_node(part, k);
            if (!piece || *piece >= mesh.parts.size()) continue;
            // The point is taken into the node's frame instead of turning the box into the world,
            // so the test stays a plain comparison along three axes.
            const glm::vec3 local(formats::apply_pose(formats::invert_pose(part.nodes[k]), glm::dvec3(point)));
            const glm::vec3 a = mesh.parts[*piece].box_min * part.scale, b = mesh.parts[*piece].box_max * part.scale;
            // A negative scale swaps the corners: 1 to 3 scaled by -1 becomes -1 to -3. Sorting
            // them again keeps the range test valid.
            const glm::vec3 lo = glm::min(a, b), hi = glm::max(a, b);
            if (local.x >= lo.x && local.x <= hi.x && local.y >= lo.y && local.y <= hi.y && local.z >= lo.z &&
                local.z <= hi.z)
                return true;
        }
    }
    return false;
}

}  // namespace

bool point_inside_object(const Play& play, glm::vec3 point) {
    const auto& targets = play.battle.combat.targets;
    const auto& standing = play.ground.standing;
    // Targets and standing are parallel lists indexed by object id, so the walk stops at the
    // shorter one.
    for (std::size_t id = 0; id < targets.size() && id < standing.size(); ++id) {
        if (!standing[id].ground || !standing[id].present) continue;
        const sim::Target& target = targets[id];
        const glm::vec3 d = point - target.centre;
        // Cheap rejection by the bounding sphere, in squares to avoid a root. A node box reaching
        // outside that sphere is not detected there.
        if (!(glm::dot(d, d) <= target.radius * target.radius)) continue;
        if (inside_part_nodes(point, target.parts)) return true;
    }
    return false;
}

// Moves the hero without any travel: the body and the state it moves from are both set to the new
// place, and leftover motion is cleared before settling.
void place_hero(Play& play, glm::vec3 point, float yaw) {
    sim::Walker& walker = play.hero.robot.walker;
    walker.body.position = point;
    walker.from.position = point;
    walker.travel = glm::vec3(0.0f);
    walker.body.yaw = yaw;
    sim::settle_walker(walker, play.ground);
    // Copied again after settling, so that the start of the next movement agrees with wherever the
    // body now stands.
    walker.from = {walker.body.position, walker.body.yaw};
    walker.from_heading = walker.body.yaw;
    if (!play.battle.combat.hero) return;
    settle_hero_pose(play.hero.robot, *play.battle.combat.hero);
    const auto part = play.hero.robot.chassis_part;
    // A chassis part without a life entry counts as not dead.
    const bool dead = part < play.hero.lives.size() && play.hero.lives[part] && play.hero.lives[part]->dead;
    // While he sits in a machine, Driving directly above OnFoot in the mode stack, his own combat
    // target stays not alive even after being placed.
    const bool seated = play.modes.size() >= 2 && play.modes[0].tag == ModeTag::OnFoot &&
                        play.modes[1].tag == ModeTag::Driving;
    play.battle.combat.hero->alive = !dead && !seated;
}

bool place_hero_at(Play& play, float x, float y, float limit, float yaw) {
    const auto ground = sim::ground_contact(play.ground, x, y, limit);
    // Without ground below the limit the hero is left untouched.
    if (!ground) return false;
    place_hero(play, glm::vec3(x, y, ground->point.z + 2.0f), yaw);
    return true;
}

bool place_hero_near(Play& play, std::uint64_t id, float radius, float angle) {
    const auto& targets = play.battle.combat.targets;
    if (id >= targets.size()) return false;
    const glm::vec3 t = targets[id].position;
    for (int i = 0; i < 16; ++i) {
        // Sixteen steps of 22.5 degrees starting at `angle`; i = 4 is a quarter turn further.
        const float a = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> * 0.0625f + angle;
        const glm::vec2 p(t.x + platform::math::cos(a) * radius, t.y + platform::math::sin(a) * radius);
        const auto ground = sim::ground_contact(play.ground, p.x, p.y, 1000.0f);
        // For an object at height 50, ground at 41 is refused and ground at 41.5 accepted, which
        // rules out points down a drop beside it.
        if (!ground || !(ground->point.z > t.z - 9.0f)) continue;
        glm::vec2 d(p.x - t.x, t.y - p.y);
        const float length = platform::math::hypot(d.x, d.y);
        if (length > 0) d /= length;
        // The height is taken from the object, not from the ground found. The yaw comes out a
        // quarter turn ahead of a: at a = 0, d is (1, 0) and atan2(1, 0) is pi/2.
        place_hero(play, glm::vec3(p, t.z + 20.0f), platform::math::atan2(d.x, d.y));
        return true;
    }
    return false;
}

bool place_hero_at_building(Play& play, std::uint64_t id) {
    const auto building = std::find_if(play.buildings.begin(), play.buildings.end(),
                                       [&](const Building& b) { return b.target == id; });
    const auto& targets = play.battle.combat.targets;
    if (building == play.buildings.end() || id >= targets.size()) return false;
    if (building->part >= targets[id].parts.size() || !building->zone) return false;
    const glm::vec3 at = building->zone->centre;
    const auto floor = part_floor_range(*building, targets[id].parts[building->part]);
    // Read before the first placement, since place_hero writes the body's yaw, and used for both
    // placements.
    const float yaw = play.hero.robot.walker.body.yaw;
    place_hero(play, glm::vec3(at.x, at.y, at.z + 4.0f), yaw);
    // Dropped where the pod's floor is not, the hero stands again on the first ground below its top.
    const Robot& hero = play.hero.robot;
    const float h = body_sphere_at(hero, hero.time_ms).z;
    // The range includes its lower end but not its upper: with 10 to 16, a height of 16 triggers
    // the second placement, which looks for ground below 15.5. If that finds none, he stays where
    // the first one put him and the result is still true.
    if (floor && !(h >= floor->first && h < floor->second))
        place_hero_at(play, at.x, at.y, floor->second - 0.5f, yaw);
    return true;
}

}  // namespace halvore::world
