/*
 * Tests how a mission's building objects become records of doors, a pod and devices, and how door
 * states then open or close nodes of a solid. Designs are put together in memory from object types
 * whose controllers differ, and the expected results follow from component types, channel nodes
 * and the order of the parts. The lookups by list position and by door state need no install and
 * work on plain values.
 */
#include "world/bases/buildings.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/support/control_writer.hpp"
#include "tests/support/mesh_writer.hpp"
#include "tests/support/objects_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unitdef_writer.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::world {
namespace {

using test::CtlChannelFixture;
using test::CtlComponentFixture;

// The entries are indices into the channels that controller() lays down. Node -1 means the
// component names no node of its own.
CtlComponentFixture part(std::int32_t type, std::vector<std::uint32_t> channels, std::int32_t node = -1) {
    return {.type_id = type, .node = node, .entries = std::move(channels)};
}

// Each controller gets the same four channels: channel 0 drives no node, and channels 1, 2 and 3
// drive nodes 3, 1 and 5. The node numbers expected below come from this table.
std::vector<std::uint8_t> controller(std::vector<CtlComponentFixture> components) {
    std::vector<CtlChannelFixture> channels{{.node = -1}, {.node = 3}, {.node = 1}, {.node = 5}};
    return test::write_controller({.channels = std::move(channels), .components = std::move(components)});
}

test::VtarMember member(std::string name, std::vector<std::uint8_t> data) { return {std::move(name), 0, std::move(data)}; }

// Building designs whose parts carry doors, pods and devices, or nothing.
struct Install {
    test::TempDir dir;
    // Optional because it can be made only after the constructor has written the archives it
    // reads.
    std::optional<Assembly> assembly;

    Install() {
        const auto mesh = test::write_mesh({.nodes = {{.parent = 0xFFFF, .default_pose = 0xFFFF}, {.parent = 0, .default_pose = 0}},
                                            .keys = {{.translation = {0, 0, 1}, .rotation = {32767, 0, 0, 0}}}});
        std::vector<test::VtarMember> members{member("m.msh", mesh)};
        const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> controllers{
            // Doors at components 0 and 2, pods at 1 and 4 (only the first is the pod), a running
            // device at 3, a device without channels at 5, and a channel-driven second pod.
            {"main.ctl", controller({part(12, {0, 1}), part(13, {0, 2}, 7), part(12, {3}), part(29, {1}),
                                     part(13, {2}), part(5, {})})},
            {"pod.ctl", controller({part(13, {0}, 4)})},
            {"bare.ctl", controller({part(5, {})})},
            {"dish.ctl", controller({part(5, {2}, 1), part(29, {1}), part(12, {3})})},
            {"gunned.ctl", controller({part(1, {}), part(5, {2})})},
        };
        for (const auto& [name, bytes] : controllers) members.push_back(member(name, bytes));
        write("bld.rlb", test::write_vtar(members));
        // An empty controller name leaves the object with its mesh alone, as PLAIN is.
        const auto object = [](std::string name, std::string ctl) {
            test::ObjectFixture o{std::move(name), "FORT", {{"bld.rlb", "m.msh"}}};
            if (!ctl.empty()) o.refs.push_back({"bld.rlb", std::move(ctl)});
            return o;
        };
        write("objects.rlb", test::write_objects_library({object("PLAIN", ""), object("MAIN", "main.ctl"),
                                                          object("POD", "pod.ctl"), object("BARE", "bare.ctl"),
                                                          object("DISH", "dish.ctl"), object("GUNNED", "gunned.ctl")}));
        // Both libraries must be on disk by now; the unit definitions are added to the assembly
        // afterwards and never written.
        auto made = new_assembly(dir.path());
        EXPECT_TRUE(made) << made.error().report();
        assembly = std::move(*made);
        // PLAIN (root) holds MAIN and POD; MAIN holds DISH, GUNNED and BARE.
        add_unit_definition(*assembly, "UNITS\\main.def",
                            test::write_unit_definition({{.object = "PLAIN", .class_ = 0, .children = 2},
                                                         {.object = "MAIN", .parent_node = 1, .class_ = 1, .children = 3},
                                                         {.object = "DISH", .parent_node = 1, .class_ = 4},
                                                         {.object = "GUNNED", .parent_node = 1, .class_ = 4},
                                                         {.object = "BARE", .parent_node = 1, .class_ = 4},
                                                         {.object = "POD", .parent_node = 1, .class_ = 1}}));
        add_unit_definition(*assembly, "UNITS\\plain.def",
                            test::write_unit_definition({{.object = "PLAIN", .class_ = 0, .children = 1},
                                                         {.object = "BARE", .parent_node = 1, .class_ = 1}}));
        add_unit_definition(*assembly, "UNITS\\pod.def", test::write_unit_definition({{.object = "POD", .class_ = 0}}));
    }

    void write(std::string_view name, const std::vector<std::uint8_t>& bytes) { dir.write(name, bytes); }
};

// All objects stand at the same place with a yaw of 1, so tests tell them apart by index, kind and
// type name.
formats::MissionData mission_of(std::vector<std::pair<std::uint32_t, std::string>> objects) {
    formats::MissionData m;
    for (auto& [kind, name] : objects) {
        formats::MissionObject o;
        o.kind = kind;
        o.type_name = std::move(name);
        o.position = {10, 20, 3};
        o.yaw = 1.0f;
        m.objects.push_back(std::move(o));
    }
    return m;
}

// Reduces items to their component indices, so a list can be compared in one step, order included.
std::vector<std::uint64_t> components_of(const std::vector<sim::Item>& items) {
    std::vector<std::uint64_t> out;
    for (const auto& i : items) out.push_back(i.component);
    return out;
}

TEST(Buildings, TheFirstPartWithMechanismsMakesTheRecord) {
    Install install;
    // The same design twice, first with kind 1 and then with kind 0, so the refusal at index 0 is
    // due to the kind alone.
    const auto mission = mission_of({{1, "UNITS\\main.def"}, {0, "UNITS\\main.def"}});
    EXPECT_FALSE(build_parts_from_design(*install.assembly, mission, 0, 0));  // not a building
    EXPECT_FALSE(build_parts_from_design(*install.assembly, mission, 2, 0));  // no such object

    const auto b = build_parts_from_design(*install.assembly, mission, 1, 42);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->target, 42u);
    // Row 0, PLAIN, has no controller and is passed over.
    EXPECT_EQ(b->part, 1u);  // MAIN, not the later POD row
    ASSERT_TRUE(b->controller);
    EXPECT_EQ(b->controller->components.size(), 6u);

    // Component 0 lists channels 0 and 1, which leaves node 3; component 2 lists channel 3, which
    // drives node 5.
    ASSERT_EQ(b->doors.size(), 2u);
    EXPECT_EQ(b->doors[0].item.component, 0u);
    EXPECT_EQ(b->doors[0].nodes, (std::vector<std::uint32_t>{3}));  // channel 0 drives no node
    EXPECT_EQ(b->doors[1].nodes, (std::vector<std::uint32_t>{5}));
    EXPECT_EQ(b->doors[0].item.state, 0u);
    EXPECT_EQ(b->doors[0].phase, kShut);

    // Component 1 lists channels 0 and 2: the first drives nothing, so the pod takes node 1 from
    // channel 2.
    ASSERT_TRUE(b->pod);
    EXPECT_EQ(b->pod->item.component, 1u);
    EXPECT_EQ(b->pod->node, 1u);  // the first channel with a node, before the component's own 7
    EXPECT_EQ(b->pod->item.state, 0u);
    // Minus infinity comes before any time, so a new pod has no recent closing.
    EXPECT_TRUE(std::isinf(b->pod->closed_ms) && b->pod->closed_ms < 0);
    EXPECT_FALSE(b->pod->occupant);

    // The running component starts at once; the second pod component runs as a device; the
    // component without channels gives none.
    EXPECT_EQ(components_of(b->running), (std::vector<std::uint64_t>{3, 4}));
    // Component 3 is of type 29, which starts in state 1, as DISH's device of that type does
    // below.
    EXPECT_EQ(b->running[0].state, 1u);

    // DISH's devices, with their nodes; GUNNED has a camera component, BARE has no channels.
    ASSERT_EQ(b->fitted.size(), 1u);
    // DISH is row 2 of the definition.
    EXPECT_EQ(b->fitted[0].part, 2u);
    // DISH's third component is of the door type and gives no device. A device's node is the
    // component's own: the second one's channel drives node 3, yet its node is empty.
    ASSERT_EQ(b->fitted[0].devices.size(), 2u);
    EXPECT_EQ(b->fitted[0].devices[0].node, std::optional<std::int32_t>(1));
    EXPECT_EQ(b->fitted[0].devices[1].node, std::nullopt);
    EXPECT_EQ(b->fitted[0].devices[1].item.state, 1u);

    EXPECT_EQ(b->place.translation, glm::dvec3(10, 20, 3));
    // A turn about z by yaw 1 is a quaternion with the half angle, 0.5, in w and z.
    EXPECT_DOUBLE_EQ(b->place.rotation.w, std::cos(0.5));
    EXPECT_DOUBLE_EQ(b->place.rotation.z, std::sin(0.5));
    EXPECT_EQ(b->place.rotation.x, 0);
    EXPECT_EQ(b->scale, 1.0f);
    EXPECT_FALSE(b->zone);
}

TEST(Buildings, PodsAloneAndDesignsWithoutMechanisms) {
    Install install;
    // The first design has no component with a channel, the second is a lone pod, and the third
    // was never added. The first and last give no record.
    const auto mission = mission_of({{0, "UNITS\\plain.def"}, {0, "UNITS\\pod.def"}, {0, "UNITS\\none.def"}});
    EXPECT_FALSE(build_parts_from_design(*install.assembly, mission, 0, 0));
    EXPECT_FALSE(build_parts_from_design(*install.assembly, mission, 2, 0));
    const auto b = build_parts_from_design(*install.assembly, mission, 1, 0);
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->pod);
    EXPECT_EQ(b->pod->node, 4u);  // its one channel drives no node: the component's own
    EXPECT_TRUE(b->doors.empty());
    EXPECT_TRUE(b->running.empty());
}

// The keys are positions in the list, not object indices. Entry 0 names object 5 and entry 2 names
// object 7, both of kind 0. Index 999 is past the mission's eight objects and object 0 is of kind
// 1, so entries 1 and 3 are left out without moving the others' keys.
TEST(Buildings, SpotsByListPosition) {
    const auto mission = mission_of({{1, "a"}, {1, "b"}, {1, "c"}, {1, "d"}, {1, "e"}, {0, "f"}, {1, "g"}, {0, "h"}});
    const std::vector<std::size_t> listed{5, 999, 7, 0};
    const auto spots = building_spots_by_order(mission, listed);
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_TRUE(spots.contains(0));
    EXPECT_TRUE(spots.contains(2));
    EXPECT_EQ(spots.at(2).first, glm::vec3(10, 20, 3));
    EXPECT_EQ(spots.at(2).second, 1.0f);
}

TEST(Buildings, OpenDoorNodes) {
    Building b;
    b.part = 2;
    b.doors.resize(2);
    b.doors[0].nodes = {3, 4};
    b.doors[0].phase = kOpen;
    b.doors[1].nodes = {5};
    // A door still on its way does not count as open.
    b.doors[1].phase = kOpening;
    EXPECT_TRUE(building_node_open(b, 2, 4));
    EXPECT_FALSE(building_node_open(b, 2, 5));
    // Node 4 is an open door's, but of part 2; the part has to match as well.
    EXPECT_FALSE(building_node_open(b, 1, 4));

    std::vector<Building> buildings(3, b);
    // Buildings 1 and 2 share target 4, and the first match decides.
    buildings[0].target = 9;
    buildings[1].target = 4;
    buildings[2].target = 4;
    buildings[2].doors[1].phase = kOpen;  // a later building of the same target does not count
    sim::Solid solid;
    for (const auto& [part, node] : std::vector<std::pair<std::size_t, std::size_t>>{{2, 4}, {2, 5}, {1, 4}, {2, 3}}) {
        sim::SolidNode n;
        n.part = part;
        n.node = node;
        // Nodes start open, so a false in the result means the call cleared it.
        n.open = true;
        solid.nodes.push_back(n);
    }
    mark_open_door_nodes(solid, buildings, 4);
    std::vector<bool> open;
    for (const auto& n : solid.nodes) open.push_back(n.open);
    // In order: an open door's node, one of a door still opening, the right node on the wrong
    // part, and the open door's other node.
    EXPECT_EQ(open, (std::vector<bool>{true, false, false, true}));
    // No building has target 5. Node 0 was left open by the call before, so this one must close
    // it.
    mark_open_door_nodes(solid, buildings, 5);
    EXPECT_FALSE(solid.nodes[0].open);
}

}  // namespace
}  // namespace halvore::world
