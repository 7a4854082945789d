/*
 * Builds a small game folder: a library of meshes, controllers and control points, an object
 * library that names sets of those members, and unit definitions that join objects into machines.
 * The data is tied together by index: nodes pick keys, channels pick nodes, frames and points, and
 * components pick channels, so moving an entry in one list means renumbering the others. Faulty
 * units come from a member or library that is left out, or from one filled with plain text.
 */
#include "tests/support/robot_install.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/control_writer.hpp"
#include "tests/support/cpt_writer.hpp"
#include "tests/support/mesh_writer.hpp"
#include "tests/support/objects_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unitdef_writer.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::test {
namespace {

// Stands for "no parent" on a root node and "no animation" in a node's slot.
constexpr std::uint16_t kNone = 0xFFFF;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr std::uint32_t kStill = 0x100000;

// A stored key rotation: the turn by `angle` about the axis, its vector part negated as stored.
std::array<std::int16_t, 4> key_turn(float angle, int axis) {
    // Half-angle quaternion, w first, scaled so that 1.0 is 32767; axis 0 to 2 lands in element 1
    // to 3. A turn of pi/2 about axis 2 gives {23170, 0, 0, -23170}.
    std::array<std::int16_t, 4> q{static_cast<std::int16_t>(std::lround(std::cos(angle / 2) * 32767.0f)), 0, 0, 0};
    q[static_cast<std::size_t>(axis) + 1] = static_cast<std::int16_t>(-std::lround(std::sin(angle / 2) * 32767.0f));
    return q;
}

// The default rotation is the identity, w = 1 in the stored scale.
MeshKeyRecord at(std::array<float, 3> t, float time = 0, std::array<std::int16_t, 4> r = {32767, 0, 0, 0}) {
    return {.translation = t, .time = time, .rotation = r};
}

// `rest` is an index into the mesh's keys, while `slot` is where the node's run of frames starts
// in animation_map.
MeshNodeRecord node(std::string name, std::uint16_t parent, std::uint16_t rest, std::uint16_t slot = kNone) {
    return {.name = std::move(name), .parent = parent, .animation_slot = slot, .default_pose = rest};
}

MeshFixture chassis_mesh() {
    MeshFixture m;
    m.nodes = {node("body", kNone, 0), node("socket", 0, 1), node("wheel", 0, 4, 0), node("mast", 0, 5)};
    m.keys = {at({0, 0, 0}), at({0, 0, 2}), at({1, 0, 0}, 0), at({1, 0, 1}, 1), at({1, 0, 0}), at({0, 30, 0})};
    // The wheel's slot 0 covers two entries, one per frame: frame 0 uses key 2 at height 0, frame
    // 1 uses key 3 at height 1. Its rest pose is key 4, outside the map.
    m.animation_map = {2, 3};
    m.frame_count = 2;
    m.bounds = std::array<float, 4>{0, 0, 1, 12};
    return m;
}

MeshFixture turret_mesh() {
    MeshFixture m;
    m.nodes = {node("base", kNone, 0), node("yaw", 0, 4, 0), node("pitch", 1, 8, 3), node("eye", 1, 9)};
    const std::array<float, 3> yaw_at{0, 0, 0.5f}, pitch_at{0, 0.5f, 0};
    // Keys 1 to 3 are the yaw frames at -90, 0 and +90 degrees and key 4 the yaw rest; 5 to 7 and
    // 8 do the same for pitch at -45, 0 and +45; key 9 is the eye. The map below skips the rest
    // keys, so pitch starts at slot 3, right after the three yaw frames.
    m.keys = {at({0, 0, 0}),
              at(yaw_at, 0, key_turn(-kPi / 2, 2)), at(yaw_at, 1), at(yaw_at, 2, key_turn(kPi / 2, 2)), at(yaw_at),
              at(pitch_at, 0, key_turn(-kPi / 4, 0)), at(pitch_at, 1), at(pitch_at, 2, key_turn(kPi / 4, 0)), at(pitch_at),
              at({0, 0, 0.3f})};
    m.animation_map = {1, 2, 3, 5, 6, 7};
    m.frame_count = 3;
    return m;
}

MeshFixture gun_mesh() {
    MeshFixture m;
    m.nodes = {node("root", kNone, 0), node("muzzle", 0, 1)};
    m.keys = {at({0, 0, 0}), at({0, 2, 0})};
    return m;
}

// The chassis' own controller with a turret drive on the socket: a machine that is its own turret.
std::vector<std::uint8_t> solo_controller() {
    ControllerFixture c{.payload = kChassisPayload};
    c.states = {{.mode = kStill, .length = 100}};
    c.components = {{.type_id = 1, .node = 1}};
    return write_controller(c);
}

// A turret drive and nothing else.
std::vector<std::uint8_t> drive_controller() { return write_controller({.components = {{.type_id = 1, .node = 0}}}); }

// The middle number of `a` is the turret mesh node that carries the point. The order counts: the
// turret controller's channels name these points by position, 0 and 1 for yaw and pitch, 2 and 3
// for the camera.
std::vector<ControlPointFixture> turret_points() {
    return {{.name = "origin", .a = {0, 1, 0}, .position = {0, 0, 0}, .direction = {0, 1, 0}},
            {.name = "barrel", .a = {0, 2, 0}, .position = {0, 1, 0}, .direction = {0, 1, 0}},
            {.name = "eye", .a = {0, 3, 0}, .position = {0, 0, 0}, .direction = {0, 0, 1}},
            {.name = "aim", .a = {0, 3, 0}, .position = {0, 0, 0}, .direction = {0, 1, 0}}};
}

// The type code stays 0, as the objects refer to these members by name.
VtarMember member(std::string name, std::vector<std::uint8_t> bytes) { return {std::move(name), 0, std::move(bytes)}; }

// Components are listed depth first, each followed by its children, and `children` must match what
// follows. With lost_and_gun the order is chassis (2 children), LOST, turret (1 child), GUN;
// parent_node is a node of the parent's mesh, so GUN sits on the turret's node 2. An empty turret
// gives a lone chassis and goes only with lost_and_gun false, because the chassis then declares no
// children.
std::vector<std::uint8_t> unit(std::string chassis, std::string turret, bool lost_and_gun = false) {
    std::vector<UnitComponentFixture> c{{.name = "bots.rlb", .object = chassis, .parent_node = 0, .class_ = 0,
                                         .children = turret.empty() ? 0 : (lost_and_gun ? 2 : 1)}};
    if (lost_and_gun) c.push_back({.name = "bots.rlb", .object = "LOST", .parent_node = 2, .class_ = 4});
    if (!turret.empty())
        c.push_back({.name = "bots.rlb", .object = turret, .parent_node = 1, .class_ = 1, .children = lost_and_gun ? 1 : 0});
    if (lost_and_gun) c.push_back({.name = "bots.rlb", .object = "GUN", .parent_node = 2, .class_ = 4});
    return write_unit_definition(c);
}

}  // namespace

std::vector<std::uint8_t> robot_chassis_controller(const std::vector<CtlComponentFixture>& more) {
    ControllerFixture c{.payload = kChassisPayload};
    c.states = {{.mode = kStill, .length = 100}};
    c.channels = {{.node = 2, .first = 0, .last = 1, .initial = 0, .rate = 1}};
    // `entries` holds channel positions: this component drives channel 0, the wheel's. Components
    // from `more` go last, so those listed here keep their positions.
    c.components = {{.type_id = 3, .node = 2, .entries = {0}},
                    {.type_id = 8, .node = 2, .values = {0.1f, 0.2f, 0.3f, 500, 1000}},
                    {.type_id = 5, .node = 0, .mass = 10, .values = {50}}};
    c.components.insert(c.components.end(), more.begin(), more.end());
    return write_controller(c);
}

std::vector<std::uint8_t> robot_turret_controller(const std::vector<CtlComponentFixture>& more) {
    ControllerFixture c;
    // Yaw and pitch start at 0.5, the middle frame, where both turns are zero; yaw at 0.75 would
    // be a heading of 45 degrees. A full sweep from 0 to 1 takes one second for yaw and two for
    // pitch. The third channel has no frames (-1) and just ties the camera node to its eye and aim
    // points.
    c.channels = {{.node = 1, .first = 0, .last = 2, .initial = 0.5f, .origin = 0, .point = 1, .rate = kTurretYawRate},
                  {.node = 2, .first = 0, .last = 2, .initial = 0.5f, .origin = 0, .point = 1, .rate = kTurretPitchRate},
                  {.node = 3, .first = -1, .last = -1, .origin = 2, .point = 3, .flags = 0x4}};
    c.components = {{.type_id = 1, .node = 0, .entries = {0, 1}},
                    {.type_id = 4, .node = 3, .values = {0.5f, 900, 1.2f}, .entries = {2}},
                    {.type_id = 8, .node = 3, .values = {1, 2, 3, 400, 600}}};
    c.components.insert(c.components.end(), more.begin(), more.end());
    return write_controller(c);
}

void write_robot_install(const TempDir& dir, const RobotInstallExtras& extras) {
    const auto write = [&](std::string_view name, const std::vector<std::uint8_t>& bytes) { dir.write(name, bytes); };
    // lost.msh and gone.msh are absent here on purpose, and gone.rlb is not written at all: LOST,
    // TURGONE and NOLIB depend on that. An extra member under one of those names would undo the
    // fault.
    std::vector<VtarMember> members{member("chm.msh", write_mesh(chassis_mesh())),
                                    member("chm.ctl", robot_chassis_controller()),
                                    member("tur.msh", write_mesh(turret_mesh())),
                                    member("tur.ctl", robot_turret_controller()),
                                    member("tur.cpt", write_control_points(turret_points())),
                                    member("gun.msh", write_mesh(gun_mesh())),
                                    member("bad.ctl", bytes_of("not a controller")),
                                    member("bad.cpt", bytes_of("not points")), member("solo.ctl", solo_controller()),
                                    member("drive.ctl", drive_controller())};
    members.insert(members.end(), extras.members.begin(), extras.members.end());
    write("bots.rlb", write_vtar(members));
    std::vector<ObjectFixture> objects{
        {"CHM", "EXTO", {{"bots.rlb", "chm.msh"}, {"bots.rlb", "chm.ctl"}}},
        {"TUR", "EXTO", {{"bots.rlb", "tur.msh"}, {"bots.rlb", "tur.ctl"}, {"bots.rlb", "tur.cpt"}}},
        {"GUN", "EXTO", {{"bots.rlb", "gun.msh"}}},
        {"LOST", "EXTO", {{"bots.rlb", "lost.msh"}}},
        {"BARE", "EXTO", {{"bots.rlb", "chm.msh"}}},
        {"BADCTL", "EXTO", {{"bots.rlb", "chm.msh"}, {"bots.rlb", "bad.ctl"}}},
        {"BADTUR", "EXTO", {{"bots.rlb", "tur.msh"}, {"bots.rlb", "bad.ctl"}}},
        {"BADCPT", "EXTO", {{"bots.rlb", "tur.msh"}, {"bots.rlb", "tur.ctl"}, {"bots.rlb", "bad.cpt"}}},
        {"NOLIB", "EXTO", {{"bots.rlb", "tur.msh"}, {"gone.rlb", "tur.ctl"}}},
        {"TURGONE", "EXTO", {{"bots.rlb", "gone.msh"}, {"bots.rlb", "tur.ctl"}}},
        {"SOLO", "EXTO", {{"bots.rlb", "chm.msh"}, {"bots.rlb", "solo.ctl"}}},
        {"DRIVE", "EXTO", {{"bots.rlb", "tur.msh"}, {"bots.rlb", "drive.ctl"}}},
    };
    objects.insert(objects.end(), extras.objects.begin(), extras.objects.end());
    write("objects.rlb", write_objects_library(objects));
    write("UNITS/Walker.def", unit("CHM", "TUR", true));
    write("UNITS/Fort.def", unit("BARE", "TUR"));
    write("UNITS/BadChassis.def", unit("BADCTL", "TUR"));
    write("UNITS/BadTurret.def", unit("CHM", "BADTUR"));
    write("UNITS/BadPoints.def", unit("CHM", "BADCPT"));
    write("UNITS/NoLibrary.def", unit("CHM", "NOLIB"));
    write("UNITS/TurretGone.def", unit("CHM", "TURGONE"));
    write("UNITS/Plain.def", unit("CHM", ""));
    write("UNITS/Solo.def", unit("SOLO", ""));
    // Both candidates hang on the one chassis, so only their order and objects differ. DRIVE has
    // the type 1 component alone; TUR, which comes second in DriveThenCamera.def, also has the
    // type 4 one on its camera node.
    const auto two = [](std::string first, std::string second) {
        return write_unit_definition({{.name = "bots.rlb", .object = "CHM", .class_ = 0, .children = 2},
                                      {.name = "bots.rlb", .object = first, .parent_node = 1, .class_ = 1},
                                      {.name = "bots.rlb", .object = second, .parent_node = 2, .class_ = 1}});
    };
    write("UNITS/DriveThenCamera.def", two("DRIVE", "TUR"));
    write("UNITS/TwoDrives.def", two("DRIVE", "DRIVE"));
}

}  // namespace halvore::test
