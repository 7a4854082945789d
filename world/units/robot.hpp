#pragma once
// A machine of the world (a robot, an emplacement, a building that acts as a machine, the hero's
// body): its record, how it is assembled from a world object, the poses of its nodes, mounts,
// turret and camera at its own clock, its aiming and gun rays, its clock with the walker's machine
// steps, and what its heft and damage make of its engines and devices.
//
// Part numbering: `parts` holds only the part rows whose mesh loaded, and `host` names a part of
// that list (not a row), so that a row dropped for its mesh shifts nothing that the poses read. A
// part whose host row was dropped hangs on nothing and stands at the model origin.
//
// Node pose walks carry a node's own pose through its ancestors'; every walk visits each node at
// most once, so a parent chain that loops, or runs out of the node table, ends there.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "formats/control.hpp"
#include "formats/cpt.hpp"
#include "formats/mesh.hpp"
#include "formats/mission.hpp"
#include "formats/pose.hpp"
#include "platform/error.hpp"
#include "sim/combat.hpp"
#include "sim/damage.hpp"
#include "sim/device.hpp"
#include "sim/effects.hpp"
#include "sim/ground.hpp"
#include "sim/guns.hpp"
#include "sim/machine.hpp"
#include "sim/targeting.hpp"
#include "sim/tasks.hpp"
#include "sim/turret.hpp"
#include "sim/wizard.hpp"
#include "world/units/assembly.hpp"
#include "world/units/battle.hpp"
#include "world/units/power.hpp"

namespace halvore::world {

struct RobotPart {
    std::string record;      // the part's object in objects.rlb
    MeshHandle mesh;         // shared with the assembly's cache
    std::int32_t host = -1;  // the part it hangs on; -1 for the root, or when its row has no part
    std::int32_t node = -1;  // the host's mesh node it hangs on; -1 for the root
};

using NodeAt = std::pair<std::uint64_t, std::uint64_t>;  // (part index, node)
using CameraPoints = std::pair<formats::ControlPoint, formats::ControlPoint>;  // eye, aim

struct GroundDamage {
    float rate = 0;
};

struct Zoom {
    bool on = false;
    std::optional<std::pair<float, float>> field;
};

// What the robot's node poses were last worked out from, kept from one UnitPoses to the next (its
// insides are robot.cpp's). A cache: a copy starts empty, and it is no part of the robot's state,
// neither saved nor in the digest.
class PoseMemo {
public:
    struct Data;
    PoseMemo();
    PoseMemo(const PoseMemo&);
    PoseMemo(PoseMemo&&) noexcept;
    PoseMemo& operator=(const PoseMemo&);
    PoseMemo& operator=(PoseMemo&&) noexcept;
    ~PoseMemo();
    Data& data() const;

private:
    mutable std::unique_ptr<Data> data_;
};

// Saved in this order, under these names, but for the pose memo.
struct Robot {
    std::uint64_t object = 0;
    std::vector<RobotPart> parts;
    std::uint64_t chassis_part = 0;
    std::uint64_t turret_part = 0;
    std::uint8_t size_class = 0;
    std::optional<sim::Order> order;
    sim::Walker walker;
    sim::Rig rig;
    MeshHandle chassis;
    MeshHandle turret;
    std::uint64_t socket = 0;
    std::optional<CameraPoints> camera;
    formats::Controller turret_controller;
    std::vector<formats::ControlPoint> points;
    std::vector<sim::Gun> guns;
    std::vector<std::optional<std::uint64_t>> rounds;
    std::vector<std::optional<GunPart>> gun_parts;
    std::vector<std::optional<NodeAt>> gun_nodes;
    bool flyer = false;
    sim::Wizard wizard;
    sim::Trail trail;
    bool walk_done = true;
    bool walk_refused = false;
    std::optional<sim::Walk> walk;
    bool walking_out = false;
    std::optional<sim::Walk> walk_parked;
    std::uint8_t auto_driver = 0;
    bool sensors_taken = false;
    sim::Behaviour behaviour;
    std::vector<double> next_shot_ms;
    std::optional<std::uint64_t> fire_target;
    std::optional<NodeAt> fire_part;
    sim::Radar radar;
    std::optional<NodeAt> radar_node;
    std::optional<Power> power;
    float powered_share = 1;  // of its power record's last tick that ran; 1 without one
    sim::Sphere collision;
    sim::Sphere bound;
    float cylinder = 0;
    sim::Sphere pair;
    std::optional<glm::vec3> target_point;
    bool steady = false;
    glm::vec3 velocity{0.0f};
    double time_ms = 0;
    GroundDamage ground_damage;
    std::vector<sim::Item> chassis_devices;
    std::vector<sim::Item> turret_devices;
    Heft heft;
    Zoom zoom;
    std::uint32_t wait_seed = 1;  // xorshift32 state of an ore carrier's waiting-spot draws alone
    PoseMemo pose_memo;
};

// ---- Node pose walks

// `visit(i)` for the node and then each of its ancestors, each once; nothing for a node outside
// the mesh.
template <class Visit>
void visit_node_chain(const formats::Mesh& mesh, std::size_t node, Visit&& visit);
// The own poses `own(i)` of a chain that `chain(visit)` visits from its node up, each carried
// through the poses of the nodes after it; the identity for an empty chain.
template <class Chain, class Own>
formats::Pose chain_pose(Chain&& chain, Own&& own);
// A node's own pose carried through its ancestors' (those visit_node_chain visits); `own(i)`
// gives the own pose of node i. A start node outside the mesh gives the identity.
template <class Own>
formats::Pose walk_node_pose(const formats::Mesh& mesh, std::size_t node, Own&& own);

// A part's controller channels that pose nodes of its model, each paired with its phase (the pairs
// run to the shorter list).
struct ChannelGroup {
    std::vector<formats::Channel> channels;
    std::vector<float> phases;
};

// A building's own model: `node_time(i)` answers the time its controller channel gives node i, or none.
template <class NodeTime>
formats::Pose node_pose_walk_timed(const formats::Mesh& mesh, std::size_t node, NodeTime&& node_time);
// A part attached to a building; an empty list poses every node at rest.
formats::Pose node_pose_walk(const formats::Mesh& mesh, std::size_t node, std::span<const ChannelGroup> groups);
formats::Pose turret_node_pose_walk(const formats::Mesh& mesh, std::size_t node, const Robot& robot);
// The times and weight are the walker's blend, worked out once by the caller.
formats::Pose chassis_node_pose_walk(const formats::Mesh& mesh, std::size_t node, const Robot& robot,
                                     double first_time, double second_time, double weight);

// ---- Poses and cameras

struct WorldRay {
    glm::vec3 position{0.0f};
    glm::vec3 direction{0.0f};
};

// The world's camera view record.
struct Eye {
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f, 1.0f, 0.0f};
    glm::vec3 up{0.0f, 0.0f, 1.0f};
    float fov_x = 0;
    float near = 0;
    float far = 0;
};

formats::Pose robot_pose(const Robot& robot);
// robot_pose from the walker's rotation and position at the robot's clock.
formats::Pose frame_pose(const glm::quat& rotation, glm::vec3 position);
formats::Pose robot_node_pose(const Robot& robot, std::uint64_t node);
std::optional<float> chassis_node_channel(const Robot& robot, std::uint64_t node);
formats::Pose robot_turret_transform(const Robot& robot);
formats::Pose robot_node_transform(const Robot& robot, const formats::Pose& turret_placement, std::uint64_t node);
formats::Pose turret_node_pose(const Robot& robot, std::uint64_t node);
formats::Pose unit_node_pose(const Robot& robot, std::uint64_t part, std::uint64_t node);
// The box about a part's bound spheres as its world node poses place them, kept beside those
// poses (UnitPoses::world_node_poses_kept): a cache, like the pose memo.
struct PartSphereBox {
    struct Sphere {
        glm::vec3 centre{0.0f};  // in mesh units times the scale: a float product, widened to place it
        float radius = 0;        // times the scale
        std::uint32_t node = 0;
    };
    // Of the part's mesh and scale: each node's bound sphere, in node order.
    std::shared_ptr<const formats::Mesh> mesh;
    float scale = 0;
    std::vector<Sphere> spheres;
    // lo, hi and loose are those of the poses kept beside the box.
    bool placed = false;
    glm::vec3 lo{0.0f}, hi{0.0f};
    bool loose = false;  // a value that is not a number was met
};

// unit_node_pose of one robot that does not change meanwhile, for many nodes: each chassis and
// turret node's pose and the turret's placement are worked out once, the same values. Only the
// turret rig's values may change meanwhile, when rig_changed says so. A node's own pose is sampled
// again only when the bits of its inputs changed since the robot's pose memo last sampled it, and
// its walk is made again only when an own pose on its chain changed.
class UnitPoses {
public:
    explicit UnitPoses(const Robot& robot);
    formats::Pose node_pose(std::uint64_t part, std::uint64_t node);
    // compose_poses(world, node_pose(part, k)) of each node k below out.size(), into out[k].
    void world_node_poses(std::uint64_t part, const formats::Pose& world, std::span<formats::Pose> out);
    // robot_turret_transform, and robot_node_transform with it.
    const formats::Pose& turret_placement();
    formats::Pose turret_pose(std::uint64_t node);
    // After the rig's values change.
    void rig_changed();
    // world_node_poses, keeping the poses made of a side's nodes (or of a part hung on one) with the
    // bits of the world pose and the numbers of the givens they were made of: the same again are
    // copied. The part's box comes with them, no longer placed once they are made anew.
    PartSphereBox& world_node_poses_kept(std::uint64_t part, const formats::Pose& world, std::span<formats::Pose> out);

private:
    formats::Pose chassis_pose(std::uint64_t node);
    // A side's entries checked in this state's round, for a mesh the memo keeps; then a kept
    // node's given in it (the turret's once the placement is worked out).
    void sync_chassis(const formats::Mesh& mesh);
    void sync_turret(const formats::Mesh& mesh);
    const formats::Pose& chassis_given(const formats::Mesh& mesh, std::uint64_t node);
    const formats::Pose& turret_given(const formats::Mesh& mesh, std::uint64_t node);
    const Robot& robot_;
    PoseMemo::Data& memo_;
    // What the memo's entries were checked in: the robot's state as this object sees it.
    std::uint64_t chassis_round_ = 0, turret_round_ = 0;
    std::optional<std::array<float, 3>> blend_;  // the walker's channel values
    std::optional<formats::Pose> placement_;

public:
    // For a walk of the turret's rotations alone, of the rig as this state's round finds it: the
    // node's chain from it up and every node's own pose, as the memo keeps them; none when it keeps
    // no entries for the turret's mesh or no chain of the node.
    struct TurretChain {
        std::span<const std::uint32_t> nodes;
        std::span<const formats::Pose> own;
    };
    std::optional<TurretChain> turret_chain(std::uint64_t node);
    // A node of a turret_chain's mesh at its own pose of rig time t: the same bits as the memo's
    // own pose of t, sampled with its kept arc.
    formats::Pose turret_own_at(std::uint64_t node, const std::optional<float>& t);
};
std::optional<WorldRay> mount_world_pose(const Robot& robot, std::uint64_t row, std::uint64_t column);
std::optional<sim::Placement> anchor_pose(const Robot& robot, std::uint64_t row,
                                          const std::variant<GunEffect::Node, GunEffect::Points>& anchor);
WorldRay robot_forward_pose(const Robot& robot, std::uint64_t node);
std::optional<NodeAt> camera_mount(const Robot& robot);
std::optional<Eye> turret_camera_pose(const Robot& robot);
std::optional<float> device_value(const Robot& robot, std::uint64_t part, std::uint64_t node);
bool robot_device_flagged(const Robot& robot, std::uint64_t part, std::uint64_t node);
std::optional<CameraPoints> pick_camera_points(const std::vector<formats::ControlPoint>& points, std::int32_t eye,
                                               std::int32_t aim);

// ---- Assembly

// The control points of the object's own cpt resource; empty without one, an error when it does
// not read.
platform::Result<std::vector<formats::ControlPoint>> own_control_points(Assembly& assembly, std::string_view object);

// What assembling makes of a unit type alone, before an object places it: the robot as it would
// stand at the origin for object 0, unmarked, with the shapes that a mark caps.
struct RobotKit {
    Robot robot;
    std::optional<sim::Sphere> agent;
    sim::Sphere aim;
    std::optional<HullCylinder> hull;
    bool fitted = false;  // refit (refit_robot) for the battle its objects are placed in
};
// Kits by object kind and type name: objects of one type are assembled once.
using RobotKits = std::map<std::pair<std::uint32_t, std::string>, platform::Result<std::optional<RobotKit>>>;

// An error when a controller or control-point resource exists but cannot be read, or the turret's
// mesh does not load; none when the type is not a machine.
platform::Result<std::optional<RobotKit>> robot_kit(Assembly& assembly, std::uint32_t kind, std::string_view name);
Robot placed_robot(const RobotKit& kit, const formats::MissionObject& object, std::uint64_t id);
// What placed_robot gives, made of `robot`, a copy of the kit's robot already where it is to stay:
// a robot moved costs an allocation for each of its queues.
void place_robot(const RobotKit& kit, const formats::MissionObject& object, std::uint64_t id, Robot& robot);
platform::Result<std::optional<Robot>> assemble_robot(Assembly& assembly, const formats::MissionObject& object,
                                                      std::uint64_t id);
// Assembled and refit for `battle`, with the type's kit kept in `kits` for the next object of its
// type. A refit depends on the type alone, so the kit is refit once, when its first robot would be:
// the battle's round kinds are added in the same order.
platform::Result<std::optional<Robot>> assemble_fitted_robot(RobotKits& kits, Assembly& assembly, Battle& battle,
                                                             const formats::MissionObject& object, std::uint64_t id);
// The kit assemble_fitted_robot places its robot from, refit as it would be; none when the type
// is not a machine.
platform::Result<const RobotKit*> fitted_robot_kit(RobotKits& kits, Assembly& assembly, Battle& battle,
                                                   const formats::MissionObject& object);

// ---- Refit

// Gives a freshly assembled robot its guns from the controllers of its turret and of its other
// parts, with their round kinds (added to the battle as they are first asked for), the parts that
// carry guns and the gun nodes. Never fails: what cannot be read leaves a gun with fewer settings.
void refit_robot(Robot& robot, Battle& battle, Assembly& assembly);

// ---- Aiming, gun rays and the clock

// One of the turret's control points as a ray in the world; none for a point outside the list or
// on a negative node.
std::optional<WorldRay> gun_fire_ray(const Robot& robot, std::uint64_t point);
void aim_turret_nodes(Robot& robot, glm::vec3 target);
std::optional<float> lowest_gun_elevation(Robot& robot);
sim::GunSight gun_sight(const Robot& robot, std::uint64_t gun);
// One sight per gun, in order: the robot's target point when the gun follows a target, the
// robot's position, and the direction of the current barrel's mount (through the gun's own part
// when it has one, else the rig's channel); a barrel or mount that is not there leaves the forward
// direction (0, 1, 0).
std::vector<sim::GunSight> gun_aim_inputs(const Robot& robot);

// A falling round (gravity 10) launched at `speed` toward the point d away: the square of its time
// of flight, when it can reach the point.
std::optional<float> falling_round_term(glm::vec3 d, float speed);

struct GunShot {
    std::uint64_t gun = 0;
    sim::Shot shot;
};
std::vector<GunShot> update_gun_aims(Robot& robot, double dt_ms);

// A catch-up runs at most this many machine steps per call; the rest wait for the next.
inline constexpr int kMaxRobotMachineSteps = 2000;
void advance_robot_time(Robot& robot, double dt_ms, const sim::Ground& ground);

// ---- Engine output, devices and unit figures

// (mass, area term, volume term).
std::array<float, 3> heft_totals(const Heft& heft, const sim::Target* target, const Power* power, float factor);
// The damage is read from one optional life per part, or from the robot's combat target.
void engine_output(Robot& robot, std::span<const std::optional<sim::Life>> lives);
void engine_output(Robot& robot, const sim::Target& target);
// engine_output in two halves, with the machine's weight (the payload and its nodes that are not
// hidden) from the same walk over the nodes: a step reads them before the machine moves, and its
// lives stay as they were until the speeds are given.
struct EngineLoad {
    bool set = false;  // false leaves the speeds as they are
    float power = 0;
    float margin = 0;
    float weight = 0;
};
EngineLoad engine_load(const Robot& robot, const sim::Target& target);
void apply_engine_load(Robot& robot, const EngineLoad& load);
void step_robot_devices(Robot& robot, std::span<const std::optional<sim::Life>> lives);
void step_robot_devices(Robot& robot, const sim::Target& target);

// ---- Templates

template <class Visit>
void visit_node_chain(const formats::Mesh& mesh, std::size_t node, Visit&& visit_node) {
    const std::size_t count = mesh.nodes.size();
    if (node >= count) return;
    // Chains are short: a few entries searched in place; a long chain switches to one flag per node.
    std::array<std::size_t, 16> few{};
    std::size_t used = 0;
    std::vector<bool> many;
    auto visit = [&](std::size_t i) {
        if (!many.empty()) {
            if (many[i]) return false;
            many[i] = true;
            return true;
        }
        for (std::size_t k = 0; k < used; ++k)
            if (few[k] == i) return false;
        if (used < few.size()) {
            few[used++] = i;
            return true;
        }
        many.assign(count, false);
        for (const std::size_t v : few) many[v] = true;
        many[i] = true;
        return true;
    };
    visit(node);
    visit_node(node);
    for (std::size_t parent = mesh.nodes[node].parent; parent != formats::kNoIndex && parent < count && visit(parent);
         parent = mesh.nodes[parent].parent)
        visit_node(parent);
}

template <class Chain, class Own>
formats::Pose chain_pose(Chain&& chain, Own&& own) {
    formats::Pose pose;
    bool first = true;
    chain([&](std::size_t i) {
        pose = first ? own(i) : formats::compose_poses(own(i), pose);
        first = false;
    });
    return pose;
}

template <class Own>
formats::Pose walk_node_pose(const formats::Mesh& mesh, std::size_t node, Own&& own) {
    return chain_pose([&](auto&& visit) { visit_node_chain(mesh, node, visit); }, own);
}

template <class NodeTime>
formats::Pose node_pose_walk_timed(const formats::Mesh& mesh, std::size_t node, NodeTime&& node_time) {
    return walk_node_pose(mesh, node, [&](std::size_t i) {
        const std::optional<double> t = node_time(i);
        return t ? formats::sample_node_pose(mesh, i, *t) : formats::node_rest_pose(mesh, i);
    });
}

}  // namespace halvore::world
