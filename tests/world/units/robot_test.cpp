/*
 * Exercises the robot code from the bottom up: pose walks over small hand-made meshes, then robots
 * assembled from installs written to a temporary directory, then their poses, cameras, aiming,
 * clock and load figures. Many tests take a fresh walker from RobotHouse, set a few fields
 * directly and compare the result with numbers worked out by hand. Others compare two routes to
 * one result, such as kept poses with fresh ones or a kit with a lone assembly, often bit for bit.
 * RobotHouse's object, the world helper and the aim target share one placement, so they have to
 * change together.
 */
#include "world/units/robot.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "platform/math.hpp"
#include "sim/turret.hpp"
#include "sim/walker.hpp"
#include "tests/support/robot_install.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/synthetic_models.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/save/combat.hpp"
#include "world/save/robot.hpp"

namespace halvore::world {
namespace {

using formats::Pose;
constexpr float kPi = std::numbers::pi_v<float>;
// Milliseconds in one frame at 60 a second; 120 of them add up to the 2000 ms that the run of the
// synthetic machines expects.
constexpr double kTick = 1000.0 / 60.0;

void expect_vec(glm::vec3 got, glm::vec3 want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}
// Narrows a double position to float first, so one tolerance serves poses, which are kept in
// double, and world positions alike.
void expect_vec(glm::dvec3 got, glm::vec3 want, float tolerance = 1e-4f) { expect_vec(glm::vec3(got), want, tolerance); }

// ---- Node pose walks

formats::Mesh chain_mesh(const std::vector<std::pair<std::uint16_t, glm::vec3>>& nodes) {
    formats::Mesh mesh;
    // Node i takes key pose i as its default pose, so the key table starts with one rest pose per
    // node. Tests that add animation push their keys behind these and count on it: in a mesh of
    // two nodes the next key is number 2.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        mesh.nodes.push_back({.name = "n", .parent = nodes[i].first, .default_pose = static_cast<std::uint16_t>(i)});
        mesh.key_poses.push_back({.translation = nodes[i].second});
    }
    return mesh;
}

// Hands the walk the rest pose as each node's own pose. With no animation involved, the result
// depends only on which nodes the walk visits and in which order it composes them.
Pose rest_walk(const formats::Mesh& mesh, std::size_t node) {
    return walk_node_pose(mesh, node, [&](std::size_t i) { return formats::node_rest_pose(mesh, i); });
}

TEST(NodePoseWalk, ChainsEndAtRootsBadParentsAndLoops) {
    // The lengths are distinct powers of two, so each result shows which nodes went into it: 1 and
    // 2 for node 1, 8 and 16 for the loop. A node taken twice or left out would change the sum.
    const auto mesh = chain_mesh({{formats::kNoIndex, {1, 0, 0}}, {0, {0, 2, 0}}, {9, {0, 0, 4}}, {4, {8, 0, 0}},
                                  {3, {0, 16, 0}}});
    expect_vec(rest_walk(mesh, 0).translation, {1, 0, 0});   // a root: its own pose
    expect_vec(rest_walk(mesh, 1).translation, {1, 2, 0});
    expect_vec(rest_walk(mesh, 2).translation, {0, 0, 4});   // its parent is past the node table
    expect_vec(rest_walk(mesh, 3).translation, {8, 16, 0});  // 3 -> 4 -> 3: each once
    expect_vec(rest_walk(mesh, 4).translation, {8, 16, 0});
    EXPECT_EQ(rest_walk(mesh, 5), Pose{});                    // no such node
}

TEST(NodePoseWalk, ALongLoopingChainVisitsEveryNodeOnce) {
    std::vector<std::pair<std::uint16_t, glm::vec3>> nodes;
    constexpr std::uint16_t n = 40;
    // Node i has node i + 1 as its parent and the last one node 0, a ring of 40 without a root.
    // Each node adds 1 in x, so a walk that starts at node 7 and stops after one round ends at x =
    // 40.
    for (std::uint16_t i = 0; i < n; ++i) nodes.push_back({static_cast<std::uint16_t>((i + 1) % n), {1, 0, 0}});
    const auto mesh = chain_mesh(nodes);
    // Counts how often the walk asks for a node's own pose. The sum alone would not show a pose
    // that was asked for and then dropped.
    int asked = 0;
    const Pose pose = walk_node_pose(mesh, 7, [&](std::size_t i) {
        ++asked;
        return formats::node_rest_pose(mesh, i);
    });
    EXPECT_EQ(asked, n);
    expect_vec(pose.translation, {static_cast<float>(n), 0, 0});
}

TEST(NodePoseWalk, BuildingPartsTakeTheFirstChannelOnTheirNode) {
    formats::Mesh mesh = chain_mesh({{formats::kNoIndex, {0, 0, 0}}, {0, {1, 0, 0}}});
    // Node 1 is keyed from (1, 0, 0) at frame 0 to (1, 0, 4) at frame 1.
    mesh.key_poses.push_back({.translation = {1, 0, 0}, .time = 0});
    mesh.key_poses.push_back({.translation = {1, 0, 4}, .time = 1});
    mesh.nodes[1].animation_slot = 0;
    mesh.nodes[1].default_pose = 4;
    mesh.key_poses.push_back({.translation = {1, 0, 0}});
    mesh.key_poses[0] = {};
    // Keys 0 and 1 came from chain_mesh, 2 and 3 are the two frames and 4 is node 1's rest pose.
    // The map lists keys by frame, starting at the node's animation_slot, so slot 0 with two
    // frames reads keys 2 and 3.
    mesh.animation_map = {2, 3};
    mesh.frame_count = 2;
    const formats::Channel other{.node = 0, .first = 0, .last = 1}, drive{.node = 1, .first = 0, .last = 1};
    // The first group drives only node 0, which has no animation. In the second, both channels
    // drive node 1 and the first one's value counts: 0.25 of the way from z = 0 to z = 4 is 1,
    // where the second's 0.75 would give 3.
    const std::vector<ChannelGroup> groups{{{other}, {0.9f}}, {{drive, drive}, {0.25f, 0.75f}}};
    expect_vec(node_pose_walk(mesh, 1, groups).translation, {1, 0, 1});
    // With no channel on the node the walk falls back to its default pose, key 4. The timed walk
    // below takes the time from the caller instead, and 0.5 puts the node half-way, at z = 2.
    expect_vec(node_pose_walk(mesh, 1, {}).translation, {1, 0, 0});
    expect_vec(node_pose_walk_timed(mesh, 1, [](std::size_t i) { return i == 1 ? std::optional(0.5) : std::nullopt; })
                   .translation,
               {1, 0, 2});
}

TEST(NodePoseWalk, ASteadyChassisKeepsOnlyTheSwingOfItsRoot) {
    // Node 0's animation turns it a quarter about z and tilts it; its rest pose is level.
    formats::Mesh mesh = chain_mesh({{formats::kNoIndex, {0, 0, 0}}});
    // c and s belong to a turn about z with a half angle of pi / 8. The rotation below, with w
    // first, is that turn multiplied by a tilt of 0.4 radians about x, so both parts are known and
    // the test can tell which of them was removed.
    const double c = std::cos(kPi / 8), s = std::sin(kPi / 8);
    mesh.key_poses.push_back({.time = 0});
    mesh.key_poses.push_back(
        {.rotation = {c * std::cos(0.2), c * std::sin(0.2), s * std::sin(0.2), s * std::cos(0.2)}, .time = 1});
    mesh.key_poses.push_back({});
    mesh.nodes[0].animation_slot = 0;
    mesh.nodes[0].default_pose = 3;
    // Key 0 is chain_mesh's, 1 and 2 are the two frames and 3 is the level rest pose. The rest
    // pose has to be a key of its own, because strip_twist below measures against its rotation.
    mesh.animation_map = {1, 2};
    mesh.frame_count = 2;
    Robot robot;
    const Pose animated = formats::animated_node_pose(mesh, 0, 1, 1, 1);
    // While steady is off the walk returns the animated pose unchanged. Checking this first shows
    // that the difference seen after setting the flag comes from the flag alone.
    EXPECT_EQ(chassis_node_pose_walk(mesh, 0, robot, 1, 1, 1), animated);
    robot.steady = true;
    const Pose steady = chassis_node_pose_walk(mesh, 0, robot, 1, 1, 1);
    EXPECT_EQ(steady, strip_twist(animated, formats::node_rest_pose(mesh, 0).rotation));
    // The quarter turn about z is gone; the tilt stays.
    EXPECT_NEAR(steady.rotation.z, 0, 1e-9);
    EXPECT_GT(std::fabs(steady.rotation.x) + std::fabs(steady.rotation.y), 0.1);
}

// ---- The walker of the robot install

struct RobotHouse {
    // Declared before the assembly on purpose: make() runs while the assembly is being initialised
    // and writes into the directory, so the directory has to exist by then. It is also destroyed
    // after the assembly for the same reason of order.
    test::TempDir dir;
    Assembly assembly;

    RobotHouse() : assembly(make()) {}
    Assembly make() {
        test::write_robot_install(dir);
        auto a = new_assembly(dir.path());
        EXPECT_TRUE(a) << a.error().report();
        return std::move(*a);
    }

    static formats::MissionObject object(std::string name, std::uint32_t kind = kRobotKind) {
        formats::MissionObject o;
        o.kind = kind;
        o.type_name = std::move(name);
        // This place and the quarter turn below are written out again in the world helper, which
        // turns model coordinates into world ones. The model's forward (0, 1, 0) becomes the
        // direction (-1, 0, 0), and the model point (0, 0, 2.5) becomes (10, 20, 2.5).
        o.position = {10, 20, 0};
        o.yaw = kPi / 2;
        return o;
    }

    // The result has three outcomes: an error when assembling fails, an empty optional when the
    // object is no machine, and a robot otherwise. Callers have to check the outer result before
    // they look into the optional.
    platform::Result<std::optional<Robot>> build(std::string name, std::uint32_t kind = kRobotKind, std::uint64_t id = 1) {
        return assemble_robot(assembly, object(std::move(name), kind), id);
    }
    // Assembles a new robot on each call, with object id 1, so a test may change its walker freely
    // and ask for another one in the built state.
    Robot walker() {
        auto r = build("UNITS/Walker.def");
        EXPECT_TRUE(r && *r);
        return std::move(**r);
    }
};

// The model frame turned a quarter about z and moved to (10, 20, 0).
glm::vec3 world(glm::vec3 model) { return {10 - model.y, 20 + model.x, model.z}; }

TEST(RobotAssembly, TheWalkersRecord) {
    RobotHouse house;
    const Robot robot = house.walker();
    // LOST's mesh does not load: it has no part, and the gun still hangs on the turret.
    ASSERT_EQ(robot.parts.size(), 3u);
    EXPECT_EQ(robot.parts[0].record, "CHM");
    EXPECT_EQ(robot.parts[1].record, "TUR");
    EXPECT_EQ(robot.parts[2].record, "GUN");
    // A host is an index into parts, with -1 for the chassis, which hangs on nothing. The part's
    // node is a node of its host's mesh, so the gun sits on node 2 of the turret.
    EXPECT_EQ(robot.parts[0].host, -1);
    EXPECT_EQ(robot.parts[1].host, 0);
    EXPECT_EQ(robot.parts[2].host, 1);
    EXPECT_EQ(robot.parts[2].node, 2);
    EXPECT_EQ(robot.chassis_part, 0u);
    EXPECT_EQ(robot.turret_part, 1u);
    EXPECT_EQ(robot.socket, 1u);
    EXPECT_EQ(robot.size_class, 3);
    EXPECT_EQ(robot.object, 1u);
    // The seed that belongs to object id 1. Id 0 is the special case, checked in the next test,
    // because a seed of 0 is not kept.
    EXPECT_EQ(robot.behaviour.seed, 0x9E3779B1u);
    ASSERT_TRUE(robot.camera);
    EXPECT_EQ(robot.camera->first.name, "eye");
    EXPECT_EQ(robot.camera->second.name, "aim");
    EXPECT_EQ(robot.points.size(), 4u);
    // The chassis' radar stands; the turret's, being the turret's, does not replace it.
    EXPECT_EQ(robot.radar.range, 500);
    EXPECT_EQ(robot.radar.period_ms, 1000);
    EXPECT_EQ(robot.radar.sensitivity, glm::vec3(0.1f, 0.2f, 0.3f));
    // Minus infinity lies before every time the robot's clock can show, so no start time of the
    // clock needs a case of its own.
    EXPECT_EQ(robot.radar.next_ms, -std::numeric_limits<double>::infinity());
    // A NodeAt is a part and then a node. The radar's figures are the chassis' while its node is
    // node 3 of part 1, the turret, so figures and place have to be checked separately.
    EXPECT_EQ(robot.radar_node, (NodeAt{1, 3}));
    EXPECT_EQ(robot.chassis_devices.size(), 1u);
    EXPECT_TRUE(robot.turret_devices.empty());
    EXPECT_FALSE(robot.power);  // no battery
    EXPECT_FALSE(robot.flyer);
    EXPECT_TRUE(robot.walk_done);
    EXPECT_TRUE(robot.guns.empty());
    EXPECT_EQ(robot.time_ms, 0);
    // The agent sphere of radius 12 gives a walker radius of 7.5.
    EXPECT_EQ(robot.collision.radius, 12);
    EXPECT_EQ(robot.walker.radius, 7.5f);
    EXPECT_EQ(robot.walker.sphere_radius, 12);
    EXPECT_GT(robot.bound.radius, 7.5f);
    // Without a mark on the object, the pair sphere and the walker's node radius are both just the
    // bounding radius. The caps on them are the subject of the next test.
    EXPECT_EQ(robot.pair.radius, robot.bound.radius);
    EXPECT_EQ(robot.walker.node_radius, robot.bound.radius);
    EXPECT_EQ(robot.heft.payload, test::kChassisPayload);
}

TEST(RobotAssembly, ATypeWithBit24CapsThePairSphere) {
    RobotHouse house;
    // The two values lie on either side of bit 24. 16777216 is 2^24, given here as a float to show
    // that the parameter may be stored that way, and 16777215 has all 24 bits below it set but not
    // bit 24 itself.
    for (const auto& [is_integer, bits, marked] :
         {std::tuple{false, std::bit_cast<std::uint32_t>(16777216.0f), true}, std::tuple{true, 16777215u, false}}) {
        formats::MissionObject o = RobotHouse::object("UNITS/Walker.def");
        o.params.push_back({.kind = 0, .values = {formats::ParamValue{is_integer, bits}}, .name = "Type"});
        const auto robot = assemble_robot(house.assembly, o, 0);
        ASSERT_TRUE(robot && *robot);
        // Checks both directions at once: the marked robot has to have the capped radius of 7.5,
        // and the unmarked one must not have it.
        EXPECT_EQ((*robot)->pair.radius == 7.5f, marked);
        // The aim sphere's radius is 30: the walker's node radius is capped below 20 only.
        EXPECT_EQ((*robot)->bound.radius, 30);
        EXPECT_EQ((*robot)->walker.node_radius, 30);
        EXPECT_EQ((*robot)->behaviour.seed, 1u);  // seed 0 becomes 1
    }
}

TEST(RobotAssembly, WhatIsNoMachineAndWhatFails) {
    RobotHouse house;
    // The kind of the object decides as well as its definition: the same Fort.def gives a robot
    // when placed as a building and none when placed with the default robot kind in the loop
    // below.
    const auto fort = house.build("UNITS/Fort.def", kBuildingKind);
    ASSERT_TRUE(fort && *fort);
    EXPECT_EQ((*fort)->walker.controller.states.size(), 1u);  // the default controller
    EXPECT_TRUE((*fort)->walker.controller.components.empty());
    for (const auto* none : {"UNITS/Fort.def", "UNITS/Plain.def", "UNITS/Missing.def"}) {
        // These succeed with an empty optional. A definition that is missing counts as no machine
        // here, not as an error, so one such object does not make the call fail.
        const auto robot = house.build(none);
        ASSERT_TRUE(robot) << none;
        EXPECT_FALSE(*robot) << none;
    }
    for (const auto& [unit, words] : {std::pair{"UNITS/BadChassis.def", "bad.ctl"}, {"UNITS/BadTurret.def", "bad.ctl"},
                                      {"UNITS/BadPoints.def", "bad.cpt"}, {"UNITS/NoLibrary.def", "no archive gone.rlb"},
                                      {"UNITS/TurretGone.def", "the turret mesh does not load"}}) {
        // These definitions do describe a machine but name something that cannot be loaded. The
        // report has to contain the given words, so that the message leads to the file or mesh
        // concerned.
        const auto robot = house.build(unit);
        ASSERT_FALSE(robot) << unit;
        EXPECT_NE(robot.error().report().find(words), std::string::npos) << robot.error().report();
    }
}

TEST(RobotAssembly, TheTurretIsTheCameraPartElseTheFirstDrive) {
    RobotHouse house;
    // In the first unit a part with a camera comes after one with a drive, and the camera decides.
    // In the second no camera does, so the first drive in order becomes the turret.
    for (const auto& [unit, record, socket] : {std::tuple{"UNITS/DriveThenCamera.def", "TUR", 2u},
                                              std::tuple{"UNITS/TwoDrives.def", "DRIVE", 1u}}) {
        const auto robot = house.build(unit);
        ASSERT_TRUE(robot && *robot) << unit;
        const Robot& r = **robot;
        EXPECT_EQ(r.parts[r.turret_part].record, record) << unit;
        EXPECT_EQ(r.socket, socket) << unit;
        // The socket is the chassis node that carries the turret, so it has to agree with the
        // turret part's own node. The pose code reads both, and a mismatch would hang the turret
        // in two places.
        EXPECT_EQ(r.parts[r.turret_part].node, static_cast<std::int32_t>(socket)) << unit;
    }
    // A chassis with its own turret drive is its own turret.
    const auto solo = house.build("UNITS/Solo.def");
    ASSERT_TRUE(solo && *solo);
    const Robot& r = **solo;
    // With one part in both roles, chassis and turret share index, mesh and node numbers. The
    // camera mount then is node 1 of part 0 itself, and a node's pose within the unit is the plain
    // chassis walk.
    EXPECT_EQ(r.chassis_part, 0u);
    EXPECT_EQ(r.turret_part, 0u);
    EXPECT_EQ(r.socket, 0u);
    EXPECT_EQ(r.chassis, r.turret);
    EXPECT_EQ(r.turret_controller.components.size(), 1u);
    EXPECT_EQ(camera_mount(r), (NodeAt{0, 1}));
    EXPECT_EQ(unit_node_pose(r, 0, 3), robot_node_pose(r, 3));
}

TEST(RobotAssembly, TheSyntheticInstallsMachinesAssembleAndRun) {
    test::TempDir dir;
    test::make_synthetic_install(dir.path());
    auto assembly = new_assembly(dir.path());
    ASSERT_TRUE(assembly) << assembly.error().report();
    int robots = 0;
    for (const test::DesignFixture& design : test::synthetic_catalogue().designs) {
        formats::MissionObject object = RobotHouse::object(design.path, design.kind);
        object.position = {100, 100, 0};
        auto robot = assemble_robot(*assembly, object, 5);
        ASSERT_TRUE(robot) << design.path << ": " << robot.error().report();
        // An empty optional is a design that is no machine. It is skipped, and the count at the
        // end makes sure that the loop has not skipped everything.
        if (!*robot) continue;
        Robot& r = **robot;
        ++robots;
        EXPECT_EQ(r.parts[r.chassis_part].record, design.chassis) << design.path;
        EXPECT_EQ(r.chassis, r.parts[r.chassis_part].mesh) << design.path;
        EXPECT_EQ(r.turret, r.parts[r.turret_part].mesh) << design.path;
        // Each host comes before the parts that hang on it, with -1 for none. Following hosts
        // therefore moves to lower indices and ends, and poses can be worked out in one pass from
        // the front.
        for (std::size_t p = 0; p < r.parts.size(); ++p) EXPECT_LT(r.parts[p].host, static_cast<std::int32_t>(p));
        sim::Ground ground;
        ground.bounds_max = glm::vec3(512, 512, 100);
        // The order within a tick matters. The clock moves the walker first, the target is then
        // placed relative to where it now stands, the aim sets the goals of the channels, and
        // update_gun_aims turns the channels towards these goals.
        for (int tick = 0; tick < 120; ++tick) {
            advance_robot_time(r, kTick, ground);
            aim_turret_nodes(r, r.walker.body.position + glm::vec3(30, 40, 5));
            update_gun_aims(r, kTick);
            // One entry per part, each empty. A part without a life counts as undamaged, so
            // devices and engines run at full strength.
            step_robot_devices(r, std::vector<std::optional<sim::Life>>(r.parts.size()));
            engine_output(r, std::vector<std::optional<sim::Life>>(r.parts.size()));
        }
        EXPECT_NEAR(r.time_ms, 2000, 1e-9);
        EXPECT_GT(r.walker.machine.clock_ms, 0) << design.path;
        // The poses of one UnitPoses, asked backwards and twice, are the walks node by node.
        UnitPoses poses(r);
        // The second round finds everything already worked out, and going from the last part to
        // the first asks for hung parts before their hosts. Neither may change a pose.
        for (int round = 0; round < 2; ++round)
            for (std::size_t p = r.parts.size(); p-- > 0;) {
                const std::size_t nodes = r.parts[p].mesh ? r.parts[p].mesh->mesh.nodes.size() : 0;
                // Starts at k = nodes, one past the last node, so the answer for a node that does
                // not exist is compared too. A part without a mesh is asked for node 0 only.
                for (std::size_t k = nodes + 1; k-- > 0;) {
                    const Pose got = poses.node_pose(p, k);
                    EXPECT_EQ(got, unit_node_pose(r, p, k)) << design.path << " part " << p << " node " << k;
                    if (p == r.chassis_part) {
                        // The walk is composed with an identity pose because a node's pose within
                        // the unit has passed through that composition as well. Both sides then go
                        // through the same arithmetic and can be compared exactly.
                        EXPECT_EQ(got, formats::compose_poses(robot_node_pose(r, k), Pose{}));
                    } else if (p == r.turret_part) {
                        EXPECT_EQ(got, formats::compose_poses(turret_node_pose(r, k), Pose{}));
                    }
                }
            }
    }
    EXPECT_GE(robots, 4);  // the hero's body and the three walkers at least
}

// A type's robots placed from one kit, refit once, are the robots assembled and refit alone: at
// other places, headings and ids, marked or not, with the battle's round kinds in the same order.
TEST(RobotAssembly, OneKitPlacesEachObjectAsAssemblingItAloneDoes) {
    test::TempDir dir;
    test::make_synthetic_install(dir.path());
    // Two assemblies of the same install, and two battles below, keep the routes apart: nothing
    // loaded or registered for the kit can help the lone robot, or the other way round.
    auto kit_assembly = new_assembly(dir.path());
    auto lone_assembly = new_assembly(dir.path());
    ASSERT_TRUE(kit_assembly && lone_assembly);
    RobotKits kits;
    Battle kit_battle, lone_battle;
    int placed = 0;
    // Both routes see the designs and ids in the same order, which the comparison of the two
    // battles at the end depends on. Within a design, id 3 comes first and id 8 then reuses the
    // kit made for it.
    for (const test::DesignFixture& design : test::synthetic_catalogue().designs)
        for (const std::uint64_t id : {3u, 8u}) {
            formats::MissionObject object = RobotHouse::object(design.path, design.kind);
            // Id 3 stands at (30, 7, 1) with a heading of 0.9 and id 8 at (80, 7, 1) with 2.4. A
            // place or heading left over from the first robot of a kit would show in the second.
            object.position = {10.0f * static_cast<float>(id), 7, 1};
            object.yaw = 0.3f * static_cast<float>(id);
            if (id == 8)  // marked
                object.params.push_back({.kind = 0, .values = {formats::ParamValue{true, 1u << 24}}, .name = "Type"});
            // The fitted robot comes back already refit against its battle. The lone one is only
            // assembled here and needs the refit_robot call further down before the two can be
            // compared.
            auto fitted = assemble_fitted_robot(kits, *kit_assembly, kit_battle, object, id);
            auto lone = assemble_robot(*lone_assembly, object, id);
            ASSERT_TRUE(fitted && lone) << design.path;
            ASSERT_EQ(fitted->has_value(), lone->has_value()) << design.path;
            // Reached only when both routes agree that there is no robot, as the line above has
            // just checked.
            if (!*lone) continue;
            refit_robot(**lone, lone_battle, *lone_assembly);
            // An empty string means that the two dumps are the same. Comparing dumps covers the
            // whole saved state, so a field copied from the kit but not placed anew is found
            // without being named here.
            EXPECT_EQ(save::dump_difference(**lone, **fitted), "") << design.path << ", object " << id;
            const Robot& r = **fitted;
            // The dumps agreeing would not reveal a mistake made by both routes, so the fields
            // that depend on the object are checked against the object itself too.
            EXPECT_EQ(r.object, id);
            EXPECT_EQ(r.walker.body.position, object.position);
            EXPECT_EQ(r.walker.body.yaw, object.yaw);
            // The position and heading the walker comes from have to be those of the object as
            // well. Left at the kit's values, they would let the robot begin its first step
            // somewhere else.
            EXPECT_EQ(r.walker.from.position, object.position);
            EXPECT_EQ(r.walker.from_heading, object.yaw);
            EXPECT_EQ(r.pair.radius, id == 8 ? std::min(r.bound.radius, 7.5f) : r.bound.radius) << design.path;
            ++placed;
        }
    EXPECT_GE(placed, 8);
    EXPECT_EQ(save::dump_difference(kit_battle, lone_battle), "");
}

// ---- Poses and cameras

TEST(RobotPoses, TurretGunAndCameraAtRest) {
    RobotHouse house;
    Robot robot = house.walker();
    // In the model's frame, not the world's: the turret sits 2 above the chassis origin. The yaw
    // origin lies another 0.5 up, which gives the 2.5 in the lines below.
    expect_vec(robot_turret_transform(robot).translation, {0, 0, 2});
    const auto origin = gun_fire_ray(robot, 0), barrel = gun_fire_ray(robot, 1);
    ASSERT_TRUE(origin && barrel);
    expect_vec(origin->position, world({0, 0, 2.5f}));
    expect_vec(barrel->position, world({0, 1.5f, 2.5f}));
    expect_vec(barrel->direction, {-1, 0, 0});
    // The walker has four points, numbered 0 to 3, so 4 is the first index without a ray.
    EXPECT_FALSE(gun_fire_ray(robot, 4));

    // The gun hangs on the turret's pitch node although the row before it was dropped.
    expect_vec(unit_node_pose(robot, 2, 1).translation, {0, 2.5f, 2.5f});
    // The middle value of a is the gun node that carries the point. Point 0 lies on node 1, point
    // 1 on node -5, stored through an unsigned cast, and point 2 on node 1 again but moved by 1 in
    // x. The three span the triangle used for the effect further down.
    robot.gun_parts = {GunPart{.part = 2,
                               .points = {{.a = {0, 1, 0}, .direction = {0, 0, 1}},
                                          {.a = {0, static_cast<std::uint32_t>(-5), 0}},
                                          {.a = {0, 1, 0}, .position = {1, 0, 0}}}}};
    const auto muzzle = mount_world_pose(robot, 0, 0);
    ASSERT_TRUE(muzzle);
    expect_vec(muzzle->position, world({0, 2.5f, 2.5f}));
    expect_vec(muzzle->direction, {0, 0, 1});
    expect_vec(mount_world_pose(robot, 0, 1)->position, world({0, 0.5f, 2.5f}));  // node -5 is node 0
    // The gun has three mount points and the robot one gun, so point 3 and gun 1 are the first
    // indices past each list. Both give no pose.
    EXPECT_FALSE(mount_world_pose(robot, 0, 3));
    EXPECT_FALSE(mount_world_pose(robot, 1, 0));
    // Effects anchored on the gun: on its muzzle node, facing the node's forward axis, or on the
    // triangle of three mount points, facing its normal.
    const auto on_node = anchor_pose(robot, 0, GunEffect::Node{1});
    ASSERT_TRUE(on_node);
    expect_vec(on_node->position, world({0, 2.5f, 2.5f}));
    expect_vec(on_node->axes[0], {-1, 0, 0});
    EXPECT_FALSE(anchor_pose(robot, 0, GunEffect::Node{2}));
    const auto on_points = anchor_pose(robot, 0, GunEffect::Points{{0, 1, 2}});
    ASSERT_TRUE(on_points);
    // The middle of the corners (0, 2.5, 2.5), (0, 0.5, 2.5) and (1, 2.5, 2.5) is (1/3, 5.5/3,
    // 2.5). The edges from the first corner, (0, -2, 0) and (1, 0, 0), have the cross product (0,
    // 0, 2), so this order of points makes the effect face up.
    expect_vec(on_points->position, world({1 / 3.0f, 5.5f / 3, 2.5f}));
    expect_vec(on_points->axes[0], {0, 0, 1});
    EXPECT_FALSE(anchor_pose(robot, 0, GunEffect::Points{{0, 0, 1}}));  // no area
    EXPECT_FALSE(anchor_pose(robot, 0, GunEffect::Points{{0, 1, 3}}));
    Robot unhosted = robot;
    unhosted.parts[2].host = 2;  // a host not below the part's own index is none
    // Without a host only the gun's own chain is left, (0, 2, 0). The hosted gun had its node at
    // (0, 2.5, 2.5), so the mount accounts for (0, 0.5, 2.5).
    expect_vec(unit_node_pose(unhosted, 2, 1).translation, {0, 2, 0});
    // The robot has parts 0 to 2. Asking for a part past them gives the identity pose, just as a
    // node past the mesh does.
    EXPECT_EQ(unit_node_pose(unhosted, 3, 0), Pose{});

    EXPECT_EQ(camera_mount(robot), (NodeAt{0, 1}));  // the turret's drive on its node 0: where it is mounted
    auto eye = turret_camera_pose(robot);
    ASSERT_TRUE(eye);
    expect_vec(eye->position, world({0, 0, 2.8f}));
    expect_vec(eye->forward, {-1, 0, 0});
    expect_vec(eye->up, {0, 0, 1});
    EXPECT_FLOAT_EQ(eye->fov_x, 1.2f);
    EXPECT_FLOAT_EQ(eye->near, 0.5f);
    EXPECT_FLOAT_EQ(eye->far, 900);
    // A zoom replaces the camera's own field of view of 1.2 with the first value of the pair; it
    // does not scale it.
    robot.zoom.field = std::pair{0.3f, 0.2f};
    EXPECT_FLOAT_EQ(turret_camera_pose(robot)->fov_x, 0.3f);

    expect_vec(robot_pose(robot).translation, {10, 20, 0});
    // Node 3 of the chassis lies 30 ahead of the origin in the model, which is (-20, 20, 0) in the
    // world. The direction is the node's forward axis turned with the robot.
    const WorldRay mast = robot_forward_pose(robot, 3);
    expect_vec(mast.position, world({0, 30, 0}));
    expect_vec(mast.direction, {-1, 0, 0});
}

TEST(RobotPoses, ChassisDevicesDriveTheirNodes) {
    RobotHouse house;
    Robot robot = house.walker();
    ASSERT_EQ(robot.chassis_devices.size(), 1u);
    sim::Item& device = robot.chassis_devices[0];
    // The device drives node 2, whose animation lifts it by 1 in z, so half the phase puts it at
    // 0.5. The value is found by part and node: node 1 has no device and gives none.
    device.now = {0.5f};
    EXPECT_EQ(chassis_node_channel(robot, 2), 0.5f);
    expect_vec(robot_node_pose(robot, 2).translation, {1, 0, 0.5f});
    EXPECT_EQ(device_value(robot, 0, 2), 0.5f);
    EXPECT_FALSE(device_value(robot, 0, 1));
    EXPECT_FALSE(robot_device_flagged(robot, 0, 2));

    // A walker rotation placed on the node turns it and leaves it where the device put it.
    robot.walker.placed = {{2, glm::angleAxis(kPi / 2, glm::vec3(0, 0, 1))}};
    const Pose placed = robot_node_pose(robot, 2);
    expect_vec(placed.translation, {1, 0, 0.5f});
    EXPECT_NEAR(placed.rotation.z, std::sqrt(0.5), 1e-6);

    device.channels[0].flags = 0x4 | 0x10;  // no time for the node; drawn flagged
    EXPECT_FALSE(chassis_node_channel(robot, 2));
    // Without a time from the device the node goes back to its rest pose at z = 0, although the
    // device's phase is still 0.5.
    expect_vec(robot_node_pose(robot, 2).translation, {1, 0, 0});
    EXPECT_TRUE(robot_device_flagged(robot, 0, 2));
    // Chassis devices are looked up for the chassis part only. Node 2 of the turret has the same
    // number but is another node.
    EXPECT_FALSE(robot_device_flagged(robot, 1, 2));
}

// Every node's pose from a robot whose pose memo holds what earlier poses worked out has the bits
// of the walks made afresh, after each change of what a node's own pose is made of.
TEST(RobotPoses, ThePoseMemoGivesTheWalksAfterEachChange) {
    RobotHouse house;
    Robot robot = house.walker();
    ASSERT_EQ(robot.chassis_devices.size(), 1u);
    // Compares bytes, since == takes -0 and 0 for equal. A memo that treated them alike would hand
    // back a pose whose signs differ from those of the fresh walk.
    const auto same_bits = [](const Pose& a, const Pose& b) { return std::memcmp(&a, &b, sizeof(Pose)) == 0; };
    // The frame a settle composes the parts' node poses with: kept over most changes.
    Pose world{{3, -4, 1.5}, {0.5, 0.5, -0.5, 0.5}};
    const auto expect_walks = [&](const char* after) {
        const Robot fresh = robot;  // a copy's memo starts empty
        UnitPoses kept(robot), made(fresh);
        // Goes one part past the end, with no mesh and so no nodes. The node loops likewise run to
        // k = nodes, which keeps the answers for missing parts and nodes under test.
        for (std::size_t p = 0; p <= robot.parts.size(); ++p) {
            const auto& mesh = p < robot.parts.size() ? robot.parts[p].mesh : MeshHandle{};
            const std::size_t nodes = mesh ? mesh->mesh.nodes.size() : 0;
            std::vector<Pose> placed(nodes + 1);
            // The world poses are asked for first and the node poses afterwards from the same
            // object, so the second request meets whatever the first one left in the memo.
            kept.world_node_poses(p, world, placed);
            for (std::size_t k = 0; k <= nodes; ++k)
                EXPECT_TRUE(same_bits(placed[k], formats::compose_poses(world, made.node_pose(p, k))))
                    << after << ": in the world, part " << p << " node " << k;
            for (std::size_t k = 0; k <= nodes; ++k) {
                const Pose got = kept.node_pose(p, k);
                EXPECT_TRUE(same_bits(got, made.node_pose(p, k))) << after << ": part " << p << " node " << k;
                if (p == robot.chassis_part) {
                    EXPECT_TRUE(same_bits(got, formats::compose_poses(robot_node_pose(robot, k), Pose{}))) << after;
                } else if (p == robot.turret_part) {
                    EXPECT_TRUE(same_bits(got, formats::compose_poses(turret_node_pose(robot, k), Pose{}))) << after;
                }
            }
        }
    };
    std::vector<sim::Item> devices;
    std::vector<sim::FootPlacement> feet;
    // The changes below address the channels by index: 0 is the yaw, 1 the pitch and 2 the camera.
    // A rig of another size would make them change something else.
    ASSERT_EQ(robot.rig.channels.size(), 3u);
    ASSERT_EQ(robot.rig.values.size(), 3u);
    const formats::Channel camera = robot.rig.channels[2];  // times no node
    // Each change acts on the robot as the one before left it, and the memo lives on through all
    // of them. Order therefore matters: devices and feet are put aside by one change and put back
    // by a later one, and a change inserted in between alters the state in which the rest are
    // tried.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"at rest", [] {}},
        {"a device's phase", [&] { robot.chassis_devices[0].now = {0.5f}; }},
        {"a foot placed", [&] { robot.walker.placed = {{2, glm::angleAxis(kPi / 2, glm::vec3(0, 0, 1))}}; }},
        {"the device gives no time", [&] { robot.chassis_devices[0].channels[0].flags |= 0x4; }},
        {"steady", [&] { robot.steady = true; }},
        {"the yaw turned", [&] { robot.rig.values[0] = 0.7f; }},
        {"the pitch at -0", [&] { robot.rig.values[1] = -0.0f; }},
        {"the pitch at 0", [&] { robot.rig.values[1] = 0.0f; }},
        {"the yaw and the pitch turned together", [&] { robot.rig.values[0] = 0.3f, robot.rig.values[1] = 0.6f; }},
        {"the camera's value", [&] { robot.rig.values[2] = 0.25f; }},
        {"a second channel on the pitch's node",
         [&] { robot.rig.channels[2] = robot.rig.channels[1], robot.rig.values[2] = 0.9f; }},
        {"the second channel's value", [&] { robot.rig.values[2] = 0.1f; }},
        {"the pitch under it", [&] { robot.rig.values[1] = 0.2f; }},
        {"a channel off the mesh", [&] { robot.rig.channels[2].node = 99; }},
        {"its value", [&] { robot.rig.values[2] = 0.4f; }},
        {"the camera channel back", [&] { robot.rig.channels[2] = camera; }},
        {"a strafe", [&] { robot.rig.strafe = 0.25f; }},
        {"the clock", [&] { robot.time_ms += 400; }},
        {"the turret on the device's node", [&] { robot.socket = 2; }},
        {"the device gives time again", [&] { robot.chassis_devices[0].channels[0].flags &= ~0x4; }},
        {"the device's phase under the turret", [&] { robot.chassis_devices[0].now = {0.25f}; }},
        {"the frame moved", [&] { world.translation.x += 1; }},
        {"the frame moved again", [&] { world.translation.y -= 2.5; }},
        {"the frame moved to -0", [&] { world.translation.z = -0.0; }},
        {"the frame moved as the yaw turned", [&] { world.translation.x -= 0.5, robot.rig.values[0] = 0.45f; }},
        {"the frame turned", [&] { world.rotation = {0.5, -0.5, 0.5, 0.5}; }},
        {"the frame moved after it turned", [&] { world.translation.y += 1.25; }},
        {"the gun on another turret node", [&] { robot.parts[2].node = 3; }},
        {"no devices", [&] { devices = std::exchange(robot.chassis_devices, {}); }},
        {"the clock without devices", [&] { robot.time_ms += 250; }},
        {"steady without devices", [&] { robot.steady = false; }},
        {"no foot placed", [&] { feet = std::exchange(robot.walker.placed, {}); }},
        {"the clock without devices or feet", [&] { robot.time_ms += 250; }},
        {"steady without devices or feet", [&] { robot.steady = true; }},
        {"the turret on another node", [&] { robot.socket = 1; }},
        {"a foot under the turret", [&] { robot.walker.placed = {{1, glm::angleAxis(kPi / 3, glm::vec3(1, 0, 0))}}; }},
        {"the foot off again", [&] { robot.walker.placed.clear(); }},
        {"another turret mesh", [&] { robot.turret = robot.chassis; }},
        {"the turret's mesh, socket and feet back", [&] {
             // An earlier change pointed the turret at the chassis mesh, so it is fetched again
             // from its part. The feet are those put aside when they were taken off, which turn
             // node 2, the node the turret now hangs on.
             robot.turret = robot.parts[robot.turret_part].mesh;
             robot.socket = 2;
             robot.walker.placed = feet;
             robot.steady = false;
         }},
        {"the walker's spans blended", [&] { robot.walker.machine.q = 0.5f; }},
        {"the clock between the spans", [&] { robot.time_ms += 100; }},
        {"one span again", [&] { robot.walker.machine.q = robot.walker.machine.q_prev = 1.0f; }},
        {"the devices back", [&] { robot.chassis_devices = devices; }},
        {"the chassis mesh as the turret", [&] { robot.turret = robot.chassis; }},
        {"a chassis of one chain too long to keep",
         [&] {
             // Twenty nodes in one line, each the child of the one before, so the pose of the last
             // one takes all twenty. The walks have to come out the same when the memo does not
             // hold such a chain.
             std::vector<std::pair<std::uint16_t, glm::vec3>> nodes{{formats::kNoIndex, {1, 0, 0}}};
             for (std::uint16_t i = 1; i < 20; ++i) nodes.push_back({static_cast<std::uint16_t>(i - 1), {0, 1, 0.5f}});
             auto entry = std::make_shared<MeshEntry>();
             entry->mesh = chain_mesh(nodes);
             // The handle on the robot and the one in its part have to name the same mesh, as they
             // do after assembly. Changing only one would make the chassis walk and the unit's
             // walk read different nodes.
             robot.chassis = robot.parts[robot.chassis_part].mesh = entry;
         }},
        // Nodes without animation, keyed by rotations a little longer than a unit's: a blend of the
        // spans, which normalises them, poses them otherwise than one span does, alike at every weight.
        {"a chassis of keys a little long",
         [&] {
             auto entry = std::make_shared<MeshEntry>();
             entry->mesh = chain_mesh({{formats::kNoIndex, {-0.0f, 1, 0}}, {0, {2, -0.0f, 0.5f}}, {1, {0, 0, -0.0f}}});
             // The length is the root of 1.0001² + 0.01², about 1.00015. Normalising changes such
             // a rotation in its low bits, so it matters whether a pose was made from a blend or
             // from one span. The negative zeros put the signs to the test too.
             for (formats::KeyPose& key : entry->mesh.key_poses) key.rotation = {1.0001, -0.0, 0.01, -0.0};
             robot.chassis = robot.parts[robot.chassis_part].mesh = entry;
         }},
        {"its spans blended",
         [&] {
             robot.walker.machine.q = 0.5f;
             // Makes sure that the case is really reached: the third value has to lie strictly
             // between 0 and 1 for two spans to be mixed. Without this check the step could pass
             // while posing from a single span.
             const auto blend = sim::channel_values_at(robot.walker, robot.time_ms);
             EXPECT_TRUE(blend[2] > 0 && blend[2] < 1 && blend[0] >= 0 && blend[1] >= 0);
         }},
        {"its blend moved", [&] { robot.walker.machine.q = 0.25f; }},
        {"it steady while blended", [&] { robot.steady = true; }},
        {"it on one span", [&] { robot.walker.machine.q = robot.walker.machine.q_prev = 1.0f; }},
    };
    // One change is made and then everything is compared, so a failure names the first change
    // after which the memo went wrong. Later failures may only be its consequences.
    for (const auto& [after, change] : changes) {
        change();
        expect_walks(after);
    }
    // Within one UnitPoses, a rig change made known gives the new walks, and going back the first.
    robot.turret = robot.parts[robot.turret_part].mesh;
    UnitPoses poses(robot);
    const Pose first = poses.turret_pose(1);
    const float yaw = robot.rig.values[0];
    robot.rig.values[0] = 0.2f;
    // A UnitPoses keeps the turret poses it has worked out and does not watch the rig. Whoever
    // changes a rig value while it is in use has to call this before asking for a pose again.
    poses.rig_changed();
    const Pose turned = poses.turret_pose(1);
    EXPECT_TRUE(same_bits(turned, turret_node_pose(robot, 1)));
    // Shows that the yaw does move node 1. If it did not, a stale pose would pass the comparison
    // above.
    EXPECT_FALSE(same_bits(turned, first));
    robot.rig.values[0] = yaw;
    poses.rig_changed();
    EXPECT_TRUE(same_bits(poses.turret_pose(1), first));
}

// The world node poses kept for a part are those of its givens as the next settle finds them,
// though another state made them anew meanwhile: a foot placed while the node poses alone were
// asked for, and taken off before the frame turned.
TEST(RobotPoses, KeptWorldPosesFollowTheGivensMadeMeanwhile) {
    RobotHouse house;
    Robot robot = house.walker();
    const auto same_bits = [](const Pose& a, const Pose& b) { return std::memcmp(&a, &b, sizeof(Pose)) == 0; };
    Pose world{{3, -4, 1.5}, {0.5, 0.5, -0.5, 0.5}};
    const std::size_t nodes = robot.parts[robot.chassis_part].mesh->mesh.nodes.size();
    std::vector<Pose> placed(nodes);
    // Each of these calls makes a UnitPoses of its own, so what is kept from one to the next lives
    // in the robot's memo and in the vector passed in.
    UnitPoses(robot).world_node_poses(robot.chassis_part, world, placed);
    robot.walker.placed = {{2, glm::angleAxis(kPi / 2, glm::vec3(0, 0, 1))}};
    (void)UnitPoses(robot).node_pose(robot.chassis_part, 2);
    // The foot is gone before the next request, so the robot is back in the state of the first
    // one. Only the node poses made in between belong to the other state, and the turned frame
    // forces the world poses to be made again from the right ones.
    robot.walker.placed.clear();
    world.rotation = {0.5, -0.5, 0.5, 0.5};
    UnitPoses(robot).world_node_poses(robot.chassis_part, world, placed);
    const Robot fresh = robot;  // a copy's memo starts empty
    UnitPoses made(fresh);
    for (std::size_t k = 0; k < nodes; ++k)
        EXPECT_TRUE(same_bits(placed[k], formats::compose_poses(world, made.node_pose(robot.chassis_part, k)))) << k;
}

TEST(RobotPoses, KeptWorldPosesRestoreANodeChangedOutside) {
    RobotHouse house;
    Robot robot = house.walker();
    const auto same_bits = [](const Pose& a, const Pose& b) { return std::memcmp(&a, &b, sizeof(Pose)) == 0; };
    const Pose world{{3, -4, 1.5}, {0.5, 0.5, -0.5, 0.5}};
    const std::size_t nodes = robot.parts[robot.chassis_part].mesh->mesh.nodes.size();
    // The test changes entry 1 of the vector by hand, so the chassis needs at least two nodes.
    ASSERT_GE(nodes, 2u);
    std::vector<Pose> placed(nodes);
    UnitPoses(robot).world_node_poses(robot.chassis_part, world, placed);
    // Copied before the vector is changed, as the call below writes into the same vector and has
    // to bring back exactly these values.
    const std::vector<Pose> first = placed;
    // The same world pose again finds the rest as it left them, but must store this one anew.
    placed[1].translation.x += 1;
    // Robot and frame are unchanged, so a memo could take the vector for up to date. It has to
    // compare what the caller's vector holds with what it kept, or write the entries again.
    UnitPoses(robot).world_node_poses(robot.chassis_part, world, placed);
    for (std::size_t k = 0; k < nodes; ++k) EXPECT_TRUE(same_bits(placed[k], first[k])) << k;
}

TEST(RobotPoses, KeptWorldPosesAfterMakingsNoneReused) {
    RobotHouse house;
    Robot robot = house.walker();
    const auto same_bits = [](const Pose& a, const Pose& b) { return std::memcmp(&a, &b, sizeof(Pose)) == 0; };
    const std::size_t nodes = robot.parts[robot.chassis_part].mesh->mesh.nodes.size();
    const Robot fresh = robot;  // a copy's memo starts empty
    UnitPoses made(fresh);
    // Turned each time, then held still: the poses go unheld and are held again, right throughout.
    using formats::Quat;
    // The last three rotations are the same. The frame turns in each of rounds 0 to 3, stands
    // still in round 4 and only moves, by 1 in z, in round 5, so kept poses are useless at first
    // and useful at the end.
    const std::array<Quat, 6> turns{Quat{0.5, 0.5, -0.5, 0.5}, Quat{0.5, -0.5, 0.5, 0.5}, Quat{0.5, 0.5, 0.5, -0.5},
                                    Quat{0.5, -0.5, -0.5, 0.5}, Quat{0.5, -0.5, -0.5, 0.5}, Quat{0.5, -0.5, -0.5, 0.5}};
    for (std::size_t i = 0; i < turns.size(); ++i) {
        const Pose world{{3, -4, 1.5 + (i == 5 ? 1.0 : 0.0)}, turns[i]};
        // A new vector each round holds none of the earlier results, so each entry has to be
        // written even when the frame has not changed.
        std::vector<Pose> placed(nodes);
        UnitPoses(robot).world_node_poses(robot.chassis_part, world, placed);
        for (std::size_t k = 0; k < nodes; ++k)
            EXPECT_TRUE(same_bits(placed[k], formats::compose_poses(world, made.node_pose(robot.chassis_part, k))))
                << i << " " << k;
    }
}

TEST(RobotPoses, CameraMountOnTheChassisFirst) {
    RobotHouse house;
    Robot robot = house.walker();
    // The added drive names no node, so it cannot carry the camera, and the turret's drive on node
    // 3 is used. Once the same drive names node 2, the chassis goes before the turret.
    robot.walker.controller.components.push_back({.type_id = 1, .node = -1});
    robot.turret_controller.components[0].node = 3;
    EXPECT_EQ(camera_mount(robot), (NodeAt{1, 3}));
    robot.walker.controller.components.back().node = 2;
    EXPECT_EQ(camera_mount(robot), (NodeAt{0, 2}));
    // The walker has four points, so 4 lies past the list and -1 before it. One bad index of the
    // two is enough to give no camera.
    EXPECT_FALSE(pick_camera_points(robot.points, 0, 4));
    EXPECT_FALSE(pick_camera_points(robot.points, -1, 0));
}

// ---- Aiming, gun rays and the clock

// The turret's origin sits at world (10, 20, 2.5); this target lies 45 degrees to the robot's left
// and 22.5 degrees up, so both channels want 0.75.
glm::vec3 aim_target() {
    // The target is 10 to the left and 10 ahead, so its flat distance is the root of 200, about
    // 14.14. The rise for 22.5 degrees is 14.14 times 0.414, about 5.86, added to the 2.5 of the
    // turret's origin.
    const float flat = std::sqrt(200.0f), rise = flat * std::tan(kPi / 8);
    return world({-10, 10, 2.5f + rise});
}

TEST(RobotAim, TheTurretTurnsOntoTheTargetAtItsRates) {
    RobotHouse house;
    Robot robot = house.walker();
    const glm::vec3 target = aim_target();
    aim_turret_nodes(robot, target);
    ASSERT_TRUE(robot.rig.wanted && robot.rig.traced);
    // Both channels start at 0.5, facing ahead and level. The yaw covers 180 degrees over its
    // travel and the pitch 90, so 45 and 22.5 degrees are each a quarter of it, and 0.5 + 0.25 =
    // 0.75.
    EXPECT_NEAR(robot.rig.wanted->first, 0.75f, 1e-3f);
    EXPECT_NEAR(robot.rig.wanted->second, 0.75f, 1e-3f);
    EXPECT_NEAR(robot.rig.aim[0], 0.75f, 1e-3f);
    EXPECT_NEAR(robot.rig.aim[1], 0.75f, 1e-3f);
    expect_vec(*robot.rig.traced, target - world({0, 0, 2.5f}));
    EXPECT_EQ(robot.rig.traced_x, target.x);
    EXPECT_EQ(robot.rig.values[0], 0.5f);  // aiming only sets where the channels go

    std::vector<float> yaw, pitch;
    for (int tick = 0; tick < 32; ++tick) {
        update_gun_aims(robot, kTick);
        yaw.push_back(robot.rig.values[0]);
        pitch.push_back(robot.rig.values[1]);
    }
    EXPECT_NEAR(yaw[0], 0.5f + test::kTurretYawRate / 60, 1e-6f);
    EXPECT_NEAR(pitch[0], 0.5f + test::kTurretPitchRate / 60, 1e-6f);
    // Entry i is the value after i + 1 ticks. The yaw is short of its goal after 14 ticks and on
    // it after 16, the pitch after 29 and 31. The checks leave out the tick between, where
    // rounding decides.
    EXPECT_LT(yaw[13], robot.rig.aim[0]);
    EXPECT_NEAR(yaw[15], robot.rig.aim[0], 1e-6f);
    EXPECT_LT(pitch[28], robot.rig.aim[1]);
    EXPECT_NEAR(pitch[30], robot.rig.aim[1], 1e-6f);
    // The barrel now points along the line from the turret's origin to the target.
    const auto barrel = gun_fire_ray(robot, 1);
    expect_vec(barrel->direction, glm::normalize(*robot.rig.traced), 2e-3f);

    // The pitch is level at 0.5 and covers 90 degrees, so its lowest end is 45 degrees down. The
    // robot is passed in changeable form and its pitch is moved for the measurement, which is why
    // the value is checked again below.
    const auto lowest = lowest_gun_elevation(robot);
    ASSERT_TRUE(lowest);
    EXPECT_NEAR(*lowest, -kPi / 4, 1e-3f);
    EXPECT_NEAR(robot.rig.values[1], 0.75f, 1e-3f);  // put back
}

TEST(RobotAim, LoopingUprightAndDeadChannels) {
    RobotHouse house;
    // Heading -135 degrees in the world, 225 to the left of the robot's: the yaw wants 1.25.
    const glm::vec3 target = world({0, 0, 2.5f}) + glm::vec3(10, -10, 0);
    // The target lies 135 degrees from the heading once the angle is wrapped, 0.75 of the yaw's
    // 180 degrees, hence 0.5 + 0.75 = 1.25. Without looping the aim stops at 1 while wanted keeps
    // 1.25. A looping channel drops the whole turn to 0.25, and upright sends the aim to 0.75
    // without touching wanted.
    struct Case {
        bool loops, upright;
        float aim, wanted;
    };
    for (const Case c : {Case{false, false, 1.0f, 1.25f}, Case{true, false, 0.25f, 0.25f}, Case{true, true, 0.75f, 0.25f}}) {
        Robot robot = house.walker();
        if (c.loops) robot.rig.channels[0].flags |= 1;
        robot.rig.upright = c.upright;
        aim_turret_nodes(robot, target);
        EXPECT_NEAR(robot.rig.aim[0], c.aim, 1e-3f) << c.loops << c.upright;
        EXPECT_NEAR(robot.rig.wanted->first, c.wanted, 1e-3f) << c.loops << c.upright;
    }
    // A pitch channel near its top is nudged downwards, where its travel still turns the barrel.
    Robot high = house.walker();
    high.rig.values[1] = 0.995f;
    // The target is straight ahead at the height of the turret's origin, so both channels want
    // their middle, 0.5, although the pitch starts almost at its end.
    aim_turret_nodes(high, world({0, 10, 2.5f}));
    EXPECT_NEAR(high.rig.aim[1], 0.5f, 1e-3f);
    EXPECT_NEAR(high.rig.aim[0], 0.5f, 1e-3f);
    // A yaw channel that moves nothing keeps its aim, and `wanted` holds its value.
    Robot robot = house.walker();
    // Node 99 is not in the turret's mesh, so nudging the yaw does not turn the barrel. With no
    // rate to divide by, no goal can be worked out for it; the pitch is still aimed as before.
    robot.rig.channels[0].node = 99;
    robot.rig.aim[0] = 0.1f;
    aim_turret_nodes(robot, aim_target());
    EXPECT_EQ(robot.rig.aim[0], 0.1f);
    EXPECT_EQ(robot.rig.wanted->first, 0.5f);
    EXPECT_NEAR(robot.rig.wanted->second, 0.75f, 1e-3f);
    // Without the barrel's point there is nothing to aim with.
    robot = house.walker();
    robot.rig.channels[1].point = 7;
    aim_turret_nodes(robot, aim_target());
    EXPECT_FALSE(robot.rig.wanted);
    EXPECT_FALSE(lowest_gun_elevation(robot));
}

TEST(RobotAim, SightsAndTheReadinessOfFallingRounds) {
    RobotHouse house;
    Robot robot = house.walker();
    sim::Gun turret_gun;  // on the turret: its barrel is the pitch channel
    turret_gun.barrels = {{.channel = 1}};
    turret_gun.target = 7;
    sim::Gun part_gun;
    part_gun.barrels = {{.channel = 0}};
    part_gun.falls = true;
    part_gun.round_speed = 50;
    // guns and gun_parts run in parallel: gun 0 has no part of its own and uses the rig, gun 1 is
    // mounted on part 2. Setting one list without the other would pair guns with the wrong mounts.
    robot.guns = {turret_gun, part_gun};
    robot.gun_parts = {std::nullopt, GunPart{.part = 2,
                                             .channels = {{.point = 0}},
                                             .points = {{.a = {0, 1, 0}, .direction = {0, 0, 1}}}}};
    robot.target_point = glm::vec3(1, 2, 3);
    const sim::GunSight first = gun_sight(robot, 0), second = gun_sight(robot, 1);
    EXPECT_EQ(first.target, robot.target_point);
    expect_vec(first.barrel, {-1, 0, 0});
    EXPECT_EQ(first.unit, glm::vec3(10, 20, 0));
    // The robot has a target point, but this gun follows no target, so it gets none.
    EXPECT_FALSE(second.target);
    expect_vec(second.barrel, {0, 0, 1});
    robot.gun_parts[1]->channels[0].point = -1;
    // With no point for the barrel the sight falls back to a plain (0, 1, 0). It is not turned
    // with the robot, whose own forward is (-1, 0, 0) in the world.
    expect_vec(gun_sight(robot, 1).barrel, {0, 1, 0});

    // Speed 50: a level target 100 away is in reach, one straight above beyond 125 is not.
    for (const auto& [traced, ready] : {std::pair{glm::vec3(100, 0, 0), true}, {glm::vec3(0, 0, 130), false},
                                        {glm::vec3(0, 0, 0), false}}) {
        robot.rig.traced = traced;
        // Set to the opposite of what is expected, so the check passes only if update_gun_aims
        // writes the flag. A target at no distance counts as not in reach.
        robot.guns[1].ready = !ready;
        update_gun_aims(robot, kTick);
        EXPECT_EQ(robot.guns[1].ready, ready) << traced.z;
        EXPECT_TRUE(robot.guns[0].ready);  // guns on the turret keep theirs
    }
    // The falling gun's aim lifts the rig by the height of the yaw origin's direction.
    EXPECT_NEAR(robot.rig.center_up, gun_fire_ray(robot, 0)->direction.z, 1e-6f);
}

// The aim leaves the yaw origin's pose kept for the turning of the guns that follows; a change of
// any of what it is made of in between is seen, as by a robot that kept nothing.
TEST(RobotAim, TheKeptYawOriginSeesEveryChange) {
    RobotHouse house;
    // The barrel as the yaw origin, pitched up: its direction rises.
    const auto barrel_origin = [](Robot& r) {
        // Moves the yaw's origin onto the barrel's point, which the pitch turns. Only then does
        // the origin depend on the rig's values, as the last three cases need.
        r.rig.channels[0].origin = 1;
        r.rig.values[1] = 0.6f;
    };
    struct Case {
        const char* name;
        std::function<void(Robot&)> before, change;  // before the aim, and between it and the guns' turn
        bool moves;                                  // whether the change moves the rig's center_up
    };
    const auto none = [](Robot&) {};
    const std::vector<Case> cases{
        {"nothing", none, none, false},
        {"the walker moved", none, [](Robot& r) { r.walker.body.position.x += 3; }, false},
        {"the walker tilted", none, [](Robot& r) { r.walker.body.tilt = r.walker.from_tilt = {0.3f, 0.0f}; }, true},
        {"the origin point turned", none, [](Robot& r) { r.points[0].direction = {0.6f, 0.0f, 0.8f}; }, true},
        {"another origin point", barrel_origin, [](Robot& r) { r.rig.channels[0].origin = 0; }, true},
        {"the pitch turned under the origin", barrel_origin, [](Robot& r) { r.rig.values[1] = 0.8f; }, true},
        {"a strafe", barrel_origin, [](Robot& r) { r.rig.strafe = 0.25f; }, false},
    };
    const auto center_up_after = [&](const Case& c, bool kept) {
        Robot robot = house.walker();
        sim::Gun gun;
        gun.barrels = {{.channel = 1}};
        gun.falls = true;
        robot.guns = {gun};
        robot.gun_parts = {std::nullopt};
        c.before(robot);
        aim_turret_nodes(robot, aim_target());
        c.change(robot);
        // Emptying the memo after the change makes the following turn work out the origin from
        // nothing. That run is the reference for the one that keeps what the aim left behind.
        if (!kept) robot.pose_memo = {};
        update_gun_aims(robot, kTick);
        return std::bit_cast<std::uint32_t>(robot.rig.center_up);
    };
    for (const Case& c : cases) {
        // The same case without a kept pose has to give the same bits. The second check compares
        // it with a run in which nothing changed, which proves that a change marked as moving
        // really has an effect; otherwise a stale origin would go unnoticed.
        const std::uint32_t fresh = center_up_after(c, false);
        EXPECT_EQ(center_up_after(c, true), fresh) << c.name;
        EXPECT_EQ(fresh != center_up_after({"", c.before, none, false}, false), c.moves) << c.name;
    }
}

// The aim's trial nudges walk the barrel's chain themselves; each channel's rate and wanted value
// are still those of the turret's rays as gun_fire_ray gives them, bit for bit.
TEST(RobotAim, TheTrialNudgesSeeTheTurretsRays) {
    RobotHouse house;
    // Brings an angle into the range from -pi up to but not including pi. For 225 degrees, (225 +
    // 180) / 360 rounds down to 1, so 360 is taken off and -135 is left.
    const auto angle_wrap = [](float d) { return d - std::floor((d + kPi) / (2 * kPi)) * (2 * kPi); };
    // A vector that points straight up or down may have no heading; it counts as 0 here.
    const auto heading = [](glm::vec3 v) { return sim::flat_heading(glm::vec2(v.x, v.y)).value_or(0.0f); };
    // Uses the platform's atan2, as the results are compared bit for bit and another one may round
    // differently.
    const auto elevation = [](glm::vec3 v) { return platform::math::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)); };
    // What the aim wants of each channel, worked out from the rays alone.
    const auto wanted_of_rays = [&](Robot robot, glm::vec3 target) {
        sim::Rig& rig = robot.rig;
        const auto barrel = [&] { return gun_fire_ray(robot, static_cast<std::uint64_t>(rig.channels[*rig.pitch].point)); };
        const glm::vec3 d = target - gun_fire_ray(robot, static_cast<std::uint64_t>(rig.channels[*rig.yaw].origin))->position;
        const glm::vec3 d0 = barrel()->direction;
        std::array<float, 2> w{rig.values[*rig.yaw], rig.values[*rig.pitch]};
        // Each channel is nudged, measured and put back before the other is tried, so both are
        // measured from the same position of the turret.
        for (std::size_t slot = 0; slot < 2; ++slot) {
            const std::uint64_t c = slot == 0 ? *rig.yaw : *rig.pitch;
            const float u = rig.values[c];
            // Close to the top the nudge goes down: from 0.995 a step of 0.01 up would leave the
            // channel's travel. The rate is divided by the signed step, so it comes out the same
            // way round.
            const float step = u > 0.99f ? -0.01f : 0.01f;
            rig.values[c] = u + step;
            const glm::vec3 d1 = barrel()->direction;
            rig.values[c] = u;
            const auto angle = [&](glm::vec3 v) { return slot == 0 ? heading(v) : elevation(v); };
            // Radians per unit of the channel. For the yaw at rest that is pi, and a target 45
            // degrees to the left wants 0.5 + (pi / 4) / pi = 0.75. Below a rate of 0.001 the
            // channel does not turn the barrel and keeps its value.
            const float r = angle_wrap(angle(d1) - angle(d0)) / step;
            if (std::fabs(r) >= 0.001f) w[slot] = u + angle_wrap(angle(d) - angle(d0)) / r;
        }
        return w;
    };
    struct Case {
        const char* name;
        std::function<void(Robot&)> set;
    };
    const std::vector<Case> cases{
        {"as built", [](Robot&) {}},
        {"turned", [](Robot& r) { r.rig.values[0] = 0.3f, r.rig.values[1] = 0.62f; }},
        {"the pitch near its top", [](Robot& r) { r.rig.values[1] = 0.995f; }},
        {"a strafe", [](Robot& r) { r.rig.strafe = 0.25f; }},
        {"the walker tilted", [](Robot& r) { r.walker.body.tilt = r.walker.from_tilt = {0.3f, 0.1f}; }},
        {"the socket turned",
         [](Robot& r) { r.walker.placed = {{r.socket, glm::angleAxis(0.4f, glm::normalize(glm::vec3(1, 1, 0)))}}; }},
        {"the yaw on the pitch's node", [](Robot& r) { r.rig.channels[0].node = r.rig.channels[1].node; }},
        {"the yaw on no node", [](Robot& r) { r.rig.channels[0].node = 99; }},
        {"the barrel as the origin", [](Robot& r) { r.rig.channels[0].origin = 1; }},
    };
    for (const Case& c : cases) {
        Robot robot = house.walker();
        c.set(robot);
        const glm::vec3 target = aim_target();
        const std::array<float, 2> want = wanted_of_rays(robot, target);
        aim_turret_nodes(robot, target);
        ASSERT_TRUE(robot.rig.wanted) << c.name;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(robot.rig.wanted->first), std::bit_cast<std::uint32_t>(want[0])) << c.name;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(robot.rig.wanted->second), std::bit_cast<std::uint32_t>(want[1])) << c.name;
    }
}

// One aim input per gun, in gun order: a target only for a gun that follows one (and only while the
// robot has a point), the mount through the gun's own part or the rig, and the forward direction
// where the barrel or its mount is missing.
TEST(RobotAim, AimInputsArePerGunInOrder) {
    RobotHouse house;
    Robot robot = house.walker();
    robot.guns.clear();
    robot.gun_parts.clear();
    // A robot without guns gives an empty list, which the loop over the cases further down could
    // not show.
    EXPECT_TRUE(gun_aim_inputs(robot).empty());
    struct Case {
        const char* name;
        std::uint64_t channel;
        // The index of the barrel in use. A gun below has a single barrel, so 1 already points
        // past its list and the sight falls back to the forward direction.
        std::uint64_t current;
        bool follows;
        bool own_part;
        bool target;
        glm::vec3 barrel;
    };
    const std::vector<Case> cases{
        {"on the turret, following", 1, 0, true, false, true, {-1, 0, 0}},
        {"on its own part", 0, 0, false, true, false, {0, 0, 1}},
        {"a barrel past the list", 1, 1, true, false, true, {0, 1, 0}},
        {"a channel past the rig", 99, 0, false, false, false, {0, 1, 0}},
        {"a channel past its part", 5, 0, true, true, true, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        sim::Gun gun;
        gun.barrels = {{.channel = c.channel}};
        gun.current = c.current;
        if (c.follows) gun.target = 3;
        robot.guns.push_back(gun);
        // An entry is added for each gun, empty for those on the turret, because the two lists are
        // matched by index.
        if (c.own_part)
            robot.gun_parts.push_back(GunPart{
                .part = 2, .channels = {{.point = 0}}, .points = {{.a = {0, 1, 0}, .direction = {0, 0, 1}}}});
        else
            robot.gun_parts.emplace_back();
    }
    // The second round takes the robot's target point away. The guns that follow a target then get
    // none either, while barrels and positions stay as they were.
    for (const bool has_point : {true, false}) {
        robot.target_point = has_point ? std::optional(glm::vec3(1, 2, 3)) : std::nullopt;
        const std::vector<sim::GunSight> sights = gun_aim_inputs(robot);
        ASSERT_EQ(sights.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            EXPECT_EQ(sights[i].target, cases[i].target && has_point ? robot.target_point : std::nullopt);
            EXPECT_EQ(sights[i].unit, glm::vec3(10, 20, 0));
            expect_vec(sights[i].barrel, cases[i].barrel);
        }
    }
}

TEST(RobotClock, StepsTheMachineAndCatchesUpAtMostTwoThousandSteps) {
    RobotHouse house;
    Robot robot = house.walker();
    advance_robot_time(robot, kTick, sim::Ground{});
    EXPECT_EQ(robot.time_ms, kTick);
    // The clock of the machine is the end of the step it is in. One tick of 16.7 ms already starts
    // the first step, so it stands at 100 while the robot's time is far from there.
    EXPECT_EQ(robot.walker.machine.clock_ms, 100);  // the still state's steps last 100 ms
    robot.walker.body.turret_lock = true;
    robot.walker.body.lead = 0.3f;
    robot.walker.body.lead_step = 0.5f;
    advance_robot_time(robot, kTick, sim::Ground{});
    // After two ticks the time is 33.3 ms, a third of the way through the step. The lead there is
    // 0.3 - 2/3 * 0.5, about -0.033, and taking off its floor of -1 wraps it to 0.967, the aim a
    // locked turret has to follow.
    const float f = static_cast<float>(2 * kTick / 100);
    const float r = 0.3f - (1 - f) * 0.5f;
    EXPECT_NEAR(robot.rig.aim[0], r - std::floor(r), 1e-6f);

    // A pause of 2,500 due steps: 2,000 run, the rest wait for the next call.
    Robot paused = house.walker();
    advance_robot_time(paused, 250'000, sim::Ground{});
    // The robot's time takes the whole pause at once; only the machine lags behind. 2000 steps of
    // 100 ms bring it to 200,000, the last of them having started at 199,900.
    EXPECT_EQ(paused.time_ms, 250'000);
    EXPECT_EQ(paused.walker.machine.clock_ms, 200'000);
    EXPECT_EQ(paused.walker.machine.step_start_ms, 199'900);
    advance_robot_time(paused, 10, sim::Ground{});
    // The time is now 250,010. The 500 steps left over and the one just begun make 501, and
    // 200,000 + 50,100 = 250,100.
    EXPECT_EQ(paused.walker.machine.clock_ms, 250'100);
}

// ---- Engine output, devices and unit figures

TEST(EngineOutput, DamageAndLoadLimitTheSpeeds) {
    RobotHouse house;
    Robot robot = house.walker();
    const formats::Controller& controller = robot.walker.controller;
    // One empty entry for each of the three parts, which stands for no damage.
    const std::vector<std::optional<sim::Life>> intact(3);

    robot.heft = Heft{.payload = 0};
    // A value that no calculation gives, so it shows whether engine_output wrote the limits at
    // all.
    robot.walker.limits.top_speed = glm::vec3(-7.0f);
    engine_output(robot, intact);
    EXPECT_EQ(robot.walker.limits.top_speed, glm::vec3(-7.0f));  // nothing to say

    robot.heft = Heft{.payload = 100, .devices = 30, .engines = {{50, 1}}};
    engine_output(robot, intact);
    // The 0.7 is what the load leaves of the payload: 100 less 30 for devices, over 100. The
    // engine's strength of 50 goes in whole, as nothing is damaged.
    const sim::MachineLimits free = sim::machine_speeds(controller, 50, 0.7f, 1);
    EXPECT_EQ(robot.walker.limits.top_speed, free.top_speed);
    EXPECT_EQ(robot.walker.limits.acceleration, free.acceleration);

    // Chassis node 1 at half life halves the engine on it and the mean of the 0x20 nodes; a hidden
    // root node gives back its area and device terms only.
    sim::Life life;
    life.nodes.resize(3, sim::NodeLife{.life = 10, .max = 10});
    life.nodes[1].life = 5;
    life.nodes[2].status = sim::kNodeHidden;
    std::vector<std::optional<sim::Life>> damaged(3);
    damaged[0] = life;
    // Node 1 counts 20 + 1 * 2 = 22 and node 2 counts 10 + 2 * 2 + 3 = 17, the terms of the sum
    // below. The engine of 40 sits on node 1.
    robot.heft = Heft{.payload = 100,
                      .nodes = {{.part = 0, .node = 1, .weight = 20, .area = 1, .flags = kEngineGroupA, .root = true},
                                {.part = 0, .node = 2, .weight = 10, .area = 2, .devices = 3, .root = true}},
                      .per_area = 2,
                      .devices = 5,
                      .engines = {{40, 1}}};
    engine_output(robot, damaged);
    // total = 22 + 17, roots = 30: M = (30 + 100) - (5 + 39) = 86, + 17 - 10 for the hidden root.
    const sim::MachineLimits hurt = sim::machine_speeds(controller, 20 * (0.5f + 1) * 0.5f, 0.93f, 1);
    EXPECT_EQ(robot.walker.limits.top_speed, hurt.top_speed);
    EXPECT_EQ(robot.walker.limits.turn, hurt.turn);
}

TEST(EngineOutput, LoadWeighsTheNodesLeftAndGivesTheSpeedsLater) {
    RobotHouse house;
    sim::Target target;
    target.parts.resize(1);
    target.parts[0].life = sim::Life{.nodes = {{.life = 10, .max = 10}, {.life = 5, .max = 10}, {.status = sim::kNodeHidden}}};
    const std::vector<HeftNode> nodes{{.part = 0, .node = 1, .weight = 20, .area = 1, .flags = kEngineGroupA, .root = true},
                                      {.part = 0, .node = 2, .weight = 10, .area = 2, .devices = 3, .root = true},
                                      {.part = 5, .node = 1, .weight = 8}};  // a part without a life hides nothing
    // The weight is the payload plus the nodes still there: 20 + 1 * 2 = 22 for the damaged one,
    // nothing for the hidden one and 8 for the one without a life. The devices of 5 are not part
    // of it. Only the case with neither payload nor engines sets no speeds.
    struct Case {
        Heft heft;
        bool set;
        float weight;
    };
    const Case cases[] = {
        {Heft{.payload = 0, .nodes = nodes, .per_area = 2}, false, 22 + 8},
        {Heft{.payload = 100, .nodes = nodes, .per_area = 2, .devices = 5, .engines = {{40, 1}}}, true, 100 + 22 + 8},
        {Heft{.payload = 0, .nodes = nodes, .per_area = 2, .engines = {{40, 1}}}, true, 22 + 8},
    };
    for (const Case& c : cases) {
        Robot robot = house.walker();
        robot.heft = c.heft;
        robot.walker.limits.top_speed = glm::vec3(-7.0f);
        const EngineLoad load = engine_load(robot, target);
        EXPECT_EQ(load.set, c.set);
        EXPECT_EQ(load.weight, c.weight);
        // The copy takes the direct route and the robot the two steps of working out the load and
        // applying it later. Both have to end with the same limits, and these stay at -7 exactly
        // when the load says that there is nothing to set.
        Robot direct = robot;
        engine_output(direct, target);
        apply_engine_load(robot, load);
        EXPECT_EQ(robot.walker.limits.top_speed, direct.walker.limits.top_speed);
        EXPECT_EQ(robot.walker.limits.turn, direct.walker.limits.turn);
        EXPECT_EQ(robot.walker.limits.top_speed == glm::vec3(-7.0f), !c.set);
    }
}

TEST(EngineOutput, UnitFigures) {
    const Heft heft{.nodes = {{.part = 0, .node = 0, .weight = 4, .area = 1, .volume = 2},
                              {.part = 0, .node = 1, .weight = 6, .area = 3, .volume = 5}},
                    .per_area = 1,
                    .devices = 2};
    // The first figure is the devices' 2 plus weight and area of each node, 4 + 1 and 6 + 3. The
    // other two stay 0 without a power state.
    EXPECT_EQ(heft_totals(heft, nullptr, nullptr, 1), (std::array<float, 3>{2 + 5 + 9, 0, 0}));
    sim::Target target;
    target.parts.resize(1);
    target.parts[0].life = sim::Life{.nodes = {{}, {.status = sim::kNodeHidden}}};
    Power power;
    power.cuts = {0.5f, 0.25f, 0.5f, 0.5f};
    power.asks = {1, 0, 1, 1, 1, 1};
    // Node 1 is hidden, so only node 0 counts: 2 + 5 = 7 for the first figure, its area of 1 for
    // the second and its volume of 2 for the third.
    EXPECT_EQ(heft_totals(heft, &target, &power, 1), (std::array<float, 3>{7 * 0.5f, 3 * 1 * 0.75f, 3 * 2 * 0.5f}));
    power.camouflaged = true;
    // Camouflage halves all three figures: 3.5 becomes 1.75, 2.25 becomes 1.125 and 3 becomes 1.5.
    EXPECT_EQ(heft_totals(heft, &target, &power, 1), (std::array<float, 3>{7 * 0.25f, 0.5f * 3 * 0.75f, 0.5f * 3 * 2 * 0.5f}));

    // Each node is hidden by its own part's life, whatever part the node before it was of.
    const Heft mixed{.nodes = {{.part = 1, .node = 1, .weight = 6, .area = 3},
                               {.part = 0, .node = 1, .weight = 4, .area = 1},
                               {.part = 1, .node = 0, .weight = 1, .area = 1},
                               {.part = 2, .node = 1, .weight = 8}},
                     .per_area = 1,
                     .devices = 2};
    // Growing the list keeps part 0's life, in which node 1 is hidden, while part 1 gets one with
    // both nodes present. Node 1 of part 1 therefore counts 9 and node 1 of part 0 nothing. Part 2
    // is past the list, so its node counts in full.
    target.parts.resize(2);
    target.parts[1].life = sim::Life{.nodes = {{}, {}}};
    EXPECT_EQ(heft_totals(mixed, &target, nullptr, 1), (std::array<float, 3>{2 + 9 + 2 + 8, 0, 0}));
}

TEST(EngineOutput, TurretDevicesFeedTheRig) {
    RobotHouse house;
    Robot robot = house.walker();
    sim::Item device = sim::new_device_state(2, robot.turret_controller.components[2], robot.turret_controller.channels);
    // entries, channels and now run in parallel: the device's first value goes to rig channel 1
    // and the second would go to channel 40.
    device.entries = {1, 40};
    device.channels = {robot.turret_controller.channels[1], robot.turret_controller.channels[0]};
    device.now = {0.25f, 0.5f};
    // Start and goal are both the present value, so stepping the device does not move it and 0.25
    // is what should reach the rig.
    device.from = device.to = device.now;
    robot.turret_devices = {device};
    robot.time_ms = 100;
    const std::vector<std::optional<sim::Life>> intact(3);
    step_robot_devices(robot, intact);
    // Compared with the device's value after the step, as that is what has to be handed on. The
    // size check below shows that the rig was not grown to make room for index 40.
    EXPECT_EQ(robot.rig.values[1], robot.turret_devices[0].now[0]);
    EXPECT_EQ(robot.rig.values.size(), 3u);  // index 40 names no channel
}

}  // namespace
}  // namespace halvore::world
