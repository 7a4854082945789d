/*
 * Writes a small synthetic install to disk and checks how unit definitions become placed part
 * rows, part trees, component lists, bounding shapes and node lives. The Install fixture supplies
 * the libraries and unit files; its assembly() opens the folder, and the lookups then load
 * resources on demand and keep what they found, which the reads counters make visible. The tests
 * write or damage their files before they call assembly(). Most expected numbers are worked out
 * from the fixture's meshes, controllers and node tables, so a change to one of those values
 * shifts the results of several tests at once.
 */
#include "world/units/assembly.hpp"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "formats/unitdef.hpp"
#include "formats/vtar.hpp"
#include "tests/support/control_writer.hpp"
#include "tests/support/exp_writer.hpp"
#include "tests/support/mesh_writer.hpp"
#include "tests/support/ndp_writer.hpp"
#include "tests/support/odd_files.hpp"
#include "tests/support/objects_writer.hpp"
#include "tests/support/script_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unitdef_writer.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::world {
namespace {

using formats::Pose;
using test::CtlComponentFixture;
using test::MeshFixture;
using test::MeshKeyRecord;
using test::MeshNodeRecord;
using test::UnitComponentFixture;

// In a node record this stands for an absent parent, default pose or sphere slot. Zero cannot do
// so, because 0 is a valid index for all three.
constexpr std::uint16_t kNone = 0xFFFF;
// Cosine and sine of 45 degrees. A quaternion holds half the angle, so a quarter turn has this
// value both in w and on its axis.
constexpr double kHalfRoot = 0.70710678118654752;

// The three levels land in slots 0, 5 and 10 of the record. Their number later becomes a node's
// stage count: the base's {0, 0, 0} gives 3 and {0, 0, kNone} gives 2.
MeshNodeRecord node(std::uint16_t parent, std::uint16_t pose, std::uint16_t flags = 0,
                    std::array<std::uint16_t, 3> levels = {kNone, kNone, kNone}) {
    MeshNodeRecord n{.flags = flags, .parent = parent, .default_pose = pose};
    n.part_slots[0] = levels[0];
    n.part_slots[5] = levels[1];
    n.part_slots[10] = levels[2];
    return n;
}

// Rotations are 16-bit fractions of 32767 in the order w, x, y, z, so the default is no turn. The
// sign is opposite to that of the resulting pose: a key with z = -23170 comes out as kQuarter,
// whose z is positive. The tests compare to 1e-9, closer than 23170 / 32767 comes to the half
// root, so the pose must have been normalised on the way.
MeshKeyRecord at(float x, float y, float z, std::array<std::int16_t, 4> rotation = {32767, 0, 0, 0}) {
    return {.translation = {x, y, z}, .rotation = rotation};
}

test::MeshPartRecord sphere(float x, float y, float z, float r) { return {.centre = {x, y, z}, .radius = r}; }

// Bit a of the corner number k chooses the high or low bound on axis a. For the base's box, corner
// 5 (binary 101) takes high x, low y and high z, which is (4, -2, 3).
std::array<float, 24> box(std::array<float, 3> lo, std::array<float, 3> hi) {
    std::array<float, 24> v{};
    for (int k = 0; k < 8; ++k)
        for (int a = 0; a < 3; ++a) v[3 * k + a] = (k >> a) & 1 ? hi[a] : lo[a];
    return v;
}

std::vector<std::uint8_t> controller(std::vector<CtlComponentFixture> components) {
    return test::write_controller({.components = std::move(components)});
}

// The defaults leave a component with zero values, no power and no resource, enough for tests that
// look just at its type and node.
CtlComponentFixture component(std::int32_t type, std::int32_t node, std::array<float, 16> values = {},
                              float power = 0, std::string member = "") {
    return {.type_id = type, .node = node, .power = power, .values = values, .member = std::move(member)};
}

test::VtarMember member(std::string name, std::vector<std::uint8_t> data) { return {std::move(name), 0, std::move(data)}; }

// Variable files take their values as raw 32-bit words, so a float goes in by its bit pattern. A
// plain conversion would turn 7.9 into the word 7 and lose what the chassis type test needs.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// A robot (chassis, turret, two guns, an armour plate and a shield generator), a building (base
// and hallway), a hero, and objects that point at each other or at nothing.
struct Install {
    // Each Install owns its folder, so a test may overwrite or damage files without touching what
    // another test reads. The folder must outlive the lookups of an Assembly made from it.
    test::TempDir dir;

    // The whole install is written on construction. A test that needs a different library writes
    // it over the one made here, as DamagedLibrariesAndMembers does with objects.rlb.
    Install() {
        // Chassis: node 1, the turret seat, stands 2 up and turned a quarter about z.
        MeshFixture chassis{.nodes = {node(kNone, kNone, 0, {0, kNone, kNone}), node(0, 1)},
                            .bounds = std::array<float, 4>{0, 0, 1, 3},
                            .parts = {sphere(0, 0, 0, 2)},
                            .keys = {at(0, 0, 0), at(0, 0, 2, {23170, 0, 0, -23170})}};
        // Turret: its root sits 0.5 up; gun seats at x = 1 and x = -1; node 2 stays out of the shapes.
        MeshFixture turret{.nodes = {node(kNone, 0, 0, {0, kNone, kNone}), node(0, 1, 0, {1, kNone, kNone}),
                                     node(0, 2, 1, {1, kNone, kNone})},
                           .bounds = std::array<float, 4>{0, 0, 0, 1.5f},
                           .parts = {sphere(0, 0, 0, 9), sphere(0, 0, 0, 1)},
                           .keys = {at(0, 0, 0.5f), at(1, 0, 0), at(-1, 0, 0)}};
        // The sphere sits 0.5 along y from node 1, which is itself 1 along y from the gun's root.
        // On the left gun, placed at (0, 1, 2) and turned a quarter, it therefore lies at (-1.5,
        // 1, 2).
        MeshFixture gun{.nodes = {node(kNone, kNone), node(0, 0, 0, {0, kNone, kNone})},
                        .parts = {sphere(0, 0.5f, 0, 0.5f)},
                        .keys = {at(0, 1, 0)}};
        // Node flags 0x200 and 0x100 are what the life test reads back as a vital and a fixed
        // node. Node 1 lies at x = 6, outside the base's own box, so that the hallway hung there
        // lengthens the building's hull.
        MeshFixture base{.nodes = {node(kNone, kNone, 0x200, {0, 0, 0}), node(0, 0, 0x100, {0, 0, kNone})},
                         .header_values = box({-4, -2, 0}, {4, 2, 3}),
                         .parts = {sphere(0, 0, 0, 1)},
                         .keys = {at(6, 0, 0)}};
        MeshFixture hallway{.nodes = {node(kNone, kNone), node(0, 0)},
                            .header_values = box({-1, -1, 0}, {1, 1, 1}),
                            .parts = {sphere(0, 0, 0, 1)},
                            .keys = {at(0, 1, 0)}};
        // Node 1 fills its first and third levels but not the second. The gap is deliberate: the
        // life test expects one stage for it, so counting has to stop at the first empty level.
        MeshFixture hero{.nodes = {node(kNone, kNone, 0, {0, 0, 0}), node(0, kNone, 0, {0, kNone, 0}),
                                   node(0, kNone)},
                         .parts = {sphere(0, 0, 1, 1)}};

        // The chassis's own shield values. On the robot the fitted generator's 200, 7 and 4 take
        // their place; the building's base uses them as they are.
        std::array<float, 16> shield{100, 5, 2};
        std::array<float, 16> deflector{1, 1, 1, 1, 0.5f, 0.5f};
        std::array<float, 16> battery{50};
        // Negative on purpose. The chassis carries +50 in a component of the same type, so the
        // designation test can tell the two signs apart.
        std::array<float, 16> drain{-5};
        std::array<float, 16> fitted{200, 7, 4};
        // These tables hold one record per mesh node, in node order. The non-zero first words mark
        // the records that read_unit_ndp is expected to list.
        const std::vector<test::NodeRecordFixture> chassis_ndp{{.node_value = 80}, {.first_word = 0x10, .node_value = 20}};
        const std::vector<test::NodeRecordFixture> gun_ndp{{.first_word = 0x40, .node_value = 5}};

        // The members cover good and bad input side by side: broken.ctl is present but cannot be
        // parsed, while absent.msh, named by NOMESH, is not in this library at all.
        write("parts.rlb",
              test::write_vtar({member("chassis.msh", test::write_mesh(chassis)),
                                member("chassis.wea", test::bytes_of("0 LIGHTMAPS 1 0 glow")),
                                member("turret.msh", test::write_mesh(turret)), member("gun.msh", test::write_mesh(gun)),
                                member("chassis.ctl", controller({component(9, 1, shield, 3, "shield.fx"),
                                                                  component(21, 0, deflector, 2), component(19, -1, battery),
                                                                  component(15, 0)})),
                                member("turret.ctl", controller({component(5, 1), component(10, 0)})),
                                member("gun.ctl", controller({component(19, 1, drain)})),
                                member("shgen.ctl", controller({component(9, 5, fitted, 6, "big.fx")})),
                                member("armour.ctl", controller({component(2, 3)})),
                                member("broken.ctl", test::bytes_of("not a controller")),
                                member("chassis.ndp", test::write_ndp_table(chassis_ndp)),
                                member("gun.ndp", test::write_ndp_table(gun_ndp))}));
        // Of the base's two records, the first names an explosion without a library and the second
        // a library without a member. Just the first leads to an explosion.
        write("bld.rlb",
              test::write_vtar({member("base.msh", test::write_mesh(base)), member("hall.msh", test::write_mesh(hallway)),
                                member("base.ctl", controller({component(9, 0, shield)})),
                                member("base.ndp", test::write_ndp_table({{.node_value = 100, .member = "boom.exp"},
                                                                          {.node_value = 50, .library = "bld.rlb"}})),
                                member("boom.exp", test::write_explosion({.kind = 3, .damage = 40, .radius = 5}))}));
        // The explosion member is one byte shorter than the format's fixed size, so it is found
        // but has to be refused.
        write("hero.rlb", test::write_vtar({member("hero.msh", test::write_mesh(hero)),
                                            member("hero.ndp", test::write_ndp_table({{.node_value = 10, .library = "hero.rlb", .member = "short.exp"},
                                                                                      {.first_word = 0x20, .node_value = 4}})),
                                            member("short.exp", std::vector<std::uint8_t>(formats::explosion_size - 1))}));
        // The chassis type is given twice in different letter case, with 7.9 first and 1 second.
        // The designation test expects 7: names match in any case, the first entry wins and the
        // fraction is cut off, not rounded.
        write("behpsp.res", test::write_vtar({member("chassis.var", test::write_var_file({{"Speed", 3, {bits(2)}},
                                                                                          {"CHASSISTYPE", 3, {bits(7.9f)}},
                                                                                          {"ChassisType", 3, {bits(1)}}}))}));
        // Objects map a name to its resources. An entry that points back into objects.rlb is a
        // reference to another object: ALIAS makes one step, LOOPA and LOOPB point at each other,
        // and R1 to R5 form a chain that ends in a mesh.
        write("objects.rlb",
              test::write_objects_library({
                  {"CHMrobot", "EXTO", {{"parts.rlb", "chassis.msh"}, {"parts.rlb", "chassis.ctl"},
                                        {"parts.rlb", "chassis.ndp"}, {"behpsp.res", "chassis.var"}}},
                  {"TURtop", "EXTO", {{"parts.rlb", "turret.msh"}, {"parts.rlb", "turret.ctl"}}},
                  {"GUNa", "EXTO", {{"parts.rlb", "gun.msh"}, {"parts.rlb", "gun.ctl"}, {"parts.rlb", "gun.ndp"}}},
                  {"SHgen", "INTO", {{"parts.rlb", "shgen.ctl"}}},
                  {"ARMx", "INTO", {{"parts.rlb", "armour.ctl"}}},
                  {"BROKEN", "INTO", {{"parts.rlb", "broken.ctl"}}},
                  {"BLDbase", "FORT", {{"bld.rlb", "base.msh"}, {"bld.rlb", "base.ctl"}, {"bld.rlb", "base.ndp"}}},
                  {"HALLway", "FORT", {{"bld.rlb", "hall.msh"}}},
                  {"HERO", "EXTO", {{"hero.rlb", "hero.msh"}, {"hero.rlb", "hero.ndp"}}},
                  {"ALIAS", "EXTO", {{"objects.rlb", "CHMROBOT"}}},
                  {"LOOPA", "EXTO", {{"objects.rlb", "LOOPB"}}},
                  {"LOOPB", "EXTO", {{"objects.rlb", "LOOPA"}}},
                  {"R1", "EXTO", {{"objects.rlb", "R2"}}},
                  {"R2", "EXTO", {{"objects.rlb", "R3"}}},
                  {"R3", "EXTO", {{"objects.rlb", "R4"}}},
                  {"R4", "EXTO", {{"objects.rlb", "R5"}}},
                  {"R5", "EXTO", {{"parts.rlb", "gun.msh"}}},
                  {"NOMESH", "EXTO", {{"parts.rlb", "absent.msh"}}},
                  {"NOLIB", "EXTO", {{"nolib.rlb", "x.msh"}}},
              }));
        write("UNITS/Robot.def", robot());
        // The hallway hangs on the base's node 1, so its row is placed at (6, 0, 0).
        write("UNITS/Building.def", test::write_unit_definition({{.object = "BLDbase", .class_ = 0, .children = 1},
                                                                 {.object = "HALLway", .parent_node = 1, .class_ = 1}}));
    }

    // Components stand parent first, and each states how many children follow it. The turret's
    // three take the two guns and the armour, so the shield generator after them is the chassis's
    // second child. Moving a line or changing a count gives other parents to all that follow.
    // parent_node is the node, or for a fitting the slot, on that parent.
    static std::vector<std::uint8_t> robot() {
        return test::write_unit_definition({
            {.name = "c", .object = "CHMrobot", .parent_node = 0, .second_name = "x", .class_ = 0, .children = 2},
            {.object = "TURtop", .parent_node = 1, .class_ = 1, .children = 3},
            {.object = "GUNa", .parent_node = 1, .class_ = 4},
            {.object = "GUNa", .parent_node = 2, .class_ = 4},
            {.object = "ARMx", .parent_node = 0, .class_ = 2},
            {.object = "SHgen", .parent_node = 0, .class_ = 3},
        });
    }

    void write(std::string_view name, const std::vector<std::uint8_t>& bytes) const { dir.write(name, bytes); }

    // Opens the folder as it stands at the call. objects.rlb has to be readable by then; other
    // libraries and unit files are opened when a lookup first needs them.
    Assembly assembly() const {
        auto a = new_assembly(dir.path());
        EXPECT_TRUE(a) << a.error().report();
        return std::move(*a);
    }
};

// Quaternions are compared component by component, so a result with all four signs flipped fails
// although it is the same rotation. The trace text names the pose, since one test checks several.
void expect_pose(const Pose& pose, glm::dvec3 t, formats::Quat q, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(pose.translation.x, t.x, 1e-9);
    EXPECT_NEAR(pose.translation.y, t.y, 1e-9);
    EXPECT_NEAR(pose.translation.z, t.z, 1e-9);
    EXPECT_NEAR(pose.rotation.w, q.w, 1e-9);
    EXPECT_NEAR(pose.rotation.x, q.x, 1e-9);
    EXPECT_NEAR(pose.rotation.y, q.y, 1e-9);
    EXPECT_NEAR(pose.rotation.z, q.z, 1e-9);
}

// The tolerance is wider than for poses because these shapes are held in single precision.
void expect_vec(glm::vec3 v, glm::vec3 want, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(v.x, want.x, 1e-5);
    EXPECT_NEAR(v.y, want.y, 1e-5);
    EXPECT_NEAR(v.z, want.z, 1e-5);
}

// A quarter turn about z: it takes (1, 0, 0) to (0, 1, 0), which is how the turret's seat at x = 1
// becomes the left gun's place at y = 1.
constexpr formats::Quat kQuarter{kHalfRoot, 0, 0, kHalfRoot};

TEST(Assembly, RobotRowsTreeAndAttachments) {
    Install install;
    Assembly a = install.assembly();
    const auto rows = assemble_parts(a, kRobotKind, "UNITS/Robot.def");
    // Six components give four rows: the armour plate and the shield generator are fittings and
    // come back from part_attachments instead.
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::string> names{"CHMrobot", "TURtop", "GUNa", "GUNa"};
    // Parents are row numbers and nodes are nodes of the parent's mesh; -1 in both marks the root.
    // Both guns hang on row 1, at its nodes 1 and 2.
    const std::vector<std::int32_t> parents{-1, 0, 1, 1}, nodes{-1, 1, 1, 2};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, names[i]);
        EXPECT_EQ(rows[i].parent, parents[i]);
        EXPECT_EQ(rows[i].node, nodes[i]);
    }
    EXPECT_EQ(rows[1].mesh, (formats::ResourceRef{"parts.rlb", "turret.msh"}));
    expect_pose(rows[0].pose, {0, 0, 0}, {}, "chassis");
    // The chassis seat stands at z = 2 and the turret's own root is 0.5 up in its mesh. The part
    // is placed so that root and seat meet, hence 2 - 0.5 = 1.5.
    expect_pose(rows[1].pose, {0, 0, 1.5}, kQuarter, "turret");
    // In the turret's mesh the seat is at (1, 0, 0.5). The quarter turn makes that (0, 1, 0.5),
    // and the turret's 1.5 lifts it to z = 2.
    expect_pose(rows[2].pose, {0, 1, 2}, kQuarter, "left gun");
    expect_pose(rows[3].pose, {0, -1, 2}, kQuarter, "right gun");

    // part is the row that carries the fitting. The order is that of the definition, so the armour
    // on row 1 comes before the generator on row 0.
    const auto fittings = part_attachments(a, "UNITS/Robot.def");
    ASSERT_EQ(fittings.size(), 2u);
    EXPECT_EQ(fittings[0].part, 1u);
    EXPECT_EQ(fittings[0].slot, 0);
    EXPECT_EQ(fittings[0].name, "ARMx");
    EXPECT_EQ(fittings[1].part, 0u);
    EXPECT_EQ(fittings[1].name, "SHgen");

    const auto def = read_unit_definition(a, "UNITS/Robot.def");
    ASSERT_TRUE(def);
    const auto tree = build_part_tree(*def);
    ASSERT_TRUE(tree);
    std::vector<std::string> order;
    for (const DesignNode* n : flatten_part_tree(*tree)) order.push_back(n->name);
    // Flattening visits a node before its children and so gives back the order of the definition,
    // fittings included.
    EXPECT_EQ(order, (std::vector<std::string>{"CHMrobot", "TURtop", "GUNa", "GUNa", "ARMx", "SHgen"}));
    ASSERT_EQ(tree->children.size(), 2u);
    EXPECT_EQ(tree->children[0].children.size(), 3u);
    // The slot is the component's parent_node, here the right gun's seat, and kind is its class.
    EXPECT_EQ(tree->children[0].children[1].slot, 2);
    EXPECT_EQ(tree->children[0].children[2].kind, 2);
    EXPECT_EQ(read_unit_components(a, "UNITS/Robot.def"),
              (std::vector<std::string>{"CHMrobot", "TURtop", "GUNa", "GUNa", "ARMx", "SHgen"}));
}

TEST(Assembly, ValidIndicesDropTheAbsentMarkerAndRecordNamesAreTheObjects) {
    // Not just -1 but the lowest 32-bit value too is dropped. What remains keeps its order and its
    // duplicates, as the two fives show.
    const std::vector<std::pair<std::vector<std::int32_t>, std::vector<std::size_t>>> cases{
        {{3, -1, 0}, {3, 0}},
        {{}, {}},
        {{-1, -2147483647 - 1}, {}},
        {{2147483647, 5, 5}, {2147483647, 5, 5}},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(collect_valid_indices(in), out);

    const std::vector<formats::UnitComponent> rows{{.name = "c", .object = "CHMrobot"}, {.object = "GUNa"}, {}};
    // The object field is taken, not the component's own name "c". An empty object still yields an
    // entry, so the list stays in step with the rows.
    EXPECT_EQ(collect_record_names(rows), (std::vector<std::string>{"CHMrobot", "GUNa", ""}));
}

TEST(Assembly, MeshesAreSharedAndOpenedOnceInAnyLetterCase) {
    Install install;
    Assembly a = install.assembly();
    const auto rows = assemble_parts(a, kRobotKind, "UNITS/Robot.def");
    ASSERT_EQ(rows.size(), 4u);
    const AssemblyReads first = a.reads;
    EXPECT_EQ(first.libraries, 1u);
    // Four rows need three meshes, because both guns use the same one. The single library read is
    // parts.rlb; opening objects.rlb is not in this count.
    EXPECT_EQ(first.meshes, 3u);
    EXPECT_EQ(first.definitions, 1u);

    // Slash direction and letter case both differ from the first call, yet the definition must not
    // be read again. The counters below are compared with the copy taken in first.
    const auto again = assemble_parts(a, kRobotKind, "units\\ROBOT.DEF");
    EXPECT_EQ(again.size(), 4u);
    const MeshHandle upper = assembly_mesh(a, {"PARTS.RLB", "Chassis.MSH"});
    const MeshHandle lower = assembly_mesh(a, {"parts.rlb", "chassis.msh"});
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper.get(), lower.get());
    EXPECT_EQ(upper->wea.lightmaps, (std::vector<std::string>{"glow"}));
    const std::shared_ptr<const formats::Mesh> held = shared_mesh(upper);
    EXPECT_EQ(held.get(), &upper->mesh);
    // The mesh pointer shares ownership with the whole loaded entry instead of copying the mesh
    // out. Equal use counts show this, and holding the mesh alone keeps its entry alive.
    EXPECT_EQ(held.use_count(), upper.use_count());
    EXPECT_EQ(assemble_parts(a, 3, "alias").size(), 1u);
    ASSERT_TRUE(part_controller(a, "chmROBOT"));
    ASSERT_TRUE(part_controller(a, "CHMrobot"));
    EXPECT_EQ(a.reads.libraries, first.libraries);
    EXPECT_EQ(a.reads.meshes, first.meshes);
    EXPECT_EQ(a.reads.definitions, first.definitions);
    // Two spellings of one object give one controller read, and the part rows made earlier needed
    // none.
    EXPECT_EQ(a.reads.controllers, 1u);

    // A member missing from its library, and a library that is not there, are tried once.
    EXPECT_FALSE(assembly_mesh(a, {"parts.rlb", "absent.msh"}));
    EXPECT_FALSE(assembly_mesh(a, {"parts.rlb", "ABSENT.msh"}));
    EXPECT_FALSE(assembly_mesh(a, {"nolib.rlb", "x.msh"}));
    EXPECT_FALSE(assembly_library(a, "NOLIB.rlb"));
    // The absent member is counted once for its two spellings, and the mesh in the library that
    // does not exist adds nothing. A library counts when its file is there to read, so NOLIB
    // leaves that counter alone.
    EXPECT_EQ(a.reads.meshes, first.meshes + 1);
    EXPECT_EQ(a.reads.libraries, first.libraries);

    // A clone shares what is loaded.
    Assembly clone = a;
    // The same pointer from both shows that a copied Assembly takes over the loaded meshes, and
    // the equal counters show that neither had to load again.
    EXPECT_EQ(assembly_mesh(clone, {"parts.rlb", "gun.msh"}).get(), assembly_mesh(a, {"parts.rlb", "gun.msh"}).get());
    EXPECT_EQ(clone.reads.meshes, a.reads.meshes);
}

TEST(Assembly, UnitDefinitionsInMemoryAndOnFile) {
    Install install;
    Assembly a = install.assembly();
    add_unit_definition(a, "MEM\\Design.def", Install::robot());
    EXPECT_EQ(assemble_parts(a, kRobotKind, "MEM/Design.def").size(), 4u);
    EXPECT_TRUE(unit_definition_bytes(a, "MEM\\Design.def"));
    // Definitions in memory accept either slash but just the exact letter case, while paths on
    // disk are found in any case. Line by line, the three lookups here show that difference.
    EXPECT_FALSE(unit_definition_bytes(a, "mem/design.def"));
    EXPECT_TRUE(unit_definition_bytes(a, "units/robot.def"));
    EXPECT_EQ(a.reads.definitions, 1u);  // the robot file; the other case names no file

    // An in-memory definition shadows the file of its path, also after the file's rows were made.
    EXPECT_EQ(assemble_parts(a, kRobotKind, "UNITS/Robot.def").size(), 4u);
    EXPECT_EQ(part_attachments(a, "UNITS/Robot.def").size(), 2u);
    // The call replaces the whole set of in-memory definitions, so MEM/Design.def is gone below.
    // Rows and fittings already made from the robot's file must be dropped as well, or the next
    // two checks would still see four rows and two fittings.
    set_unit_definitions(a, {{"UNITS/Robot.def", test::write_unit_definition({{.object = "GUNa", .class_ = 0}})}});
    EXPECT_EQ(assemble_parts(a, kRobotKind, "UNITS\\Robot.def").size(), 1u);
    EXPECT_TRUE(part_attachments(a, "UNITS/Robot.def").empty());
    // This spelling does not match the in-memory name by case, so it reaches the file on disk and
    // its four rows.
    EXPECT_EQ(assemble_parts(a, kRobotKind, "units/robot.def").size(), 4u);
    // Names are stored with backslashes, whichever slash the caller used.
    EXPECT_TRUE(a.unit_definitions.contains("UNITS\\Robot.def"));
    EXPECT_FALSE(unit_definition_bytes(a, "MEM/Design.def"));
}

TEST(Assembly, SingleModelsAndReferenceChains) {
    Install install;
    Assembly a = install.assembly();
    // For a single model the row takes the name as the caller wrote it, not as the objects library
    // spells it.
    const auto hero = assemble_parts(a, 2, "hero");
    ASSERT_EQ(hero.size(), 1u);
    EXPECT_EQ(hero[0].name, "hero");
    EXPECT_EQ(hero[0].parent, -1);
    EXPECT_EQ(hero[0].node, -1);
    EXPECT_EQ(hero[0].pose, Pose{});
    const auto alias = assemble_parts(a, 3, "ALIAS");
    ASSERT_EQ(alias.size(), 1u);
    // The row carries the mesh at the end of the reference, not the alias's own entry. The alias
    // names CHMROBOT in capitals, so references are followed in any letter case.
    EXPECT_EQ(alias[0].mesh, (formats::ResourceRef{"parts.rlb", "chassis.msh"}));
    EXPECT_TRUE(assemble_parts(a, 3, "LOOPA").empty());      // a ring of references ends
    EXPECT_TRUE(assemble_parts(a, 3, "R1").empty());         // five levels are too deep
    EXPECT_EQ(assemble_parts(a, 3, "R2").size(), 1u);        // four are not
    EXPECT_TRUE(assemble_parts(a, 2, "SHgen").empty());      // no mesh
    EXPECT_TRUE(assemble_parts(a, 2, "nothing").empty());
    // A definition that does not exist gives no rows, just like an unknown object; the caller gets
    // no error from this call.
    EXPECT_TRUE(assemble_parts(a, kRobotKind, "UNITS/none.def").empty());
}

// A unit file or library that is left out is said once, in one line naming it and why (on standard
// error here, where no log is open); the robot it would have made is still skipped.
TEST(Assembly, SkippedFilesAreSaidOnceEach) {
    // One way of spoiling one file. damage gets the full path and runs before the folder is
    // opened.
    struct Case {
        std::string what;
        std::string file;  // on disk, under the install
        std::function<void(const std::filesystem::path&)> damage;
    };
    std::vector<Case> cases{
        {"missing unit file", "UNITS/Robot.def", [](const auto& p) { std::filesystem::remove(p); }},
        {"cut unit file", "UNITS/Robot.def", [](const auto& p) { std::filesystem::resize_file(p, 9); }},
        {"library cut", "parts.rlb", [](const auto& p) { std::filesystem::resize_file(p, 20); }},
    };
    // Every odd kind of file is put in place of the unit file and of the library, since the two
    // are read by different code.
    for (const auto kind : test::odd_files()) {
        cases.push_back({std::string(test::odd_file_name(kind)) + " for a unit file", "UNITS/Robot.def",
                         [kind](const auto& p) { test::make_odd_file(p, kind); }});
        cases.push_back({std::string(test::odd_file_name(kind)) + " for a library", "parts.rlb",
                         [kind](const auto& p) { test::make_odd_file(p, kind); }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Install install;
        const auto path = install.dir.path() / std::filesystem::path(c.file).make_preferred();
        c.damage(path);
        const bool unit = c.file.starts_with("UNITS");
        // The expected line names a unit file with backslashes, although the lookup below uses a
        // forward slash.
        const std::string name = unit ? "UNITS\\Robot.def" : c.file;
        std::string why = "not in the game folder";
        // The link itself is examined, not what it points at. A link that leads nowhere thus
        // counts as present, and the reason has to come from trying to read it.
        if (std::filesystem::exists(std::filesystem::symlink_status(path))) {
            if (unit) {
                // The expected reason is taken from the same readers that the assembly relies on,
                // so this test does not fix their wording. A file that cannot be read gives the
                // read error; one that can be read must then fail to parse.
                const auto bytes = formats::read_whole_file(path, formats::kMaxSmallFileBytes);
                why = bytes ? formats::parse_unit_definition(*bytes, name).error().to_string() : bytes.error().to_string();
            } else {
                why = formats::open_vtar_archive(path).error().to_string();
            }
        }
        Assembly a = install.assembly();
        // Capture starts after the assembly is open, so the text holds just what the lookups say.
        testing::internal::CaptureStderr();
        // The second round asks for the same thing again and has to stay silent.
        for (int twice = 0; twice < 2; ++twice) {
            if (unit) {
                EXPECT_TRUE(assemble_parts(a, kRobotKind, "UNITS/Robot.def").empty());
            } else {
                EXPECT_FALSE(assembly_library(a, "parts.rlb"));
            }
        }
        const std::string said = testing::internal::GetCapturedStderr();
        // Comparing the whole output, not searching in it, is what proves that there is one line
        // and no more.
        EXPECT_EQ(said, "skipped " + name + ": " + why + "\n");
        EXPECT_EQ(skipped_file(a, name), why);
    }
}

TEST(Assembly, DamagedDefinitionsGiveNothing) {
    Install install;
    Assembly a = install.assembly();
    // Makes a single line of nested components: each but the last has one child. With depth 1 the
    // front is also the back, so its child count must be 0.
    auto chain = [](std::size_t depth) {
        std::vector<UnitComponentFixture> c(depth, {.object = "SHgen", .class_ = 3, .children = 1});
        c.front() = {.object = "CHMrobot", .class_ = 0, .children = depth > 1 ? 1 : 0};
        c.back().children = 0;
        return test::write_unit_definition(c);
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    const std::vector<Case> cases{
        {"children still owed", test::write_unit_definition({{.object = "CHMrobot", .children = 2}, {.object = "TURtop", .class_ = 1}}),
         "children still owed"},
        {"a component without a parent",
         test::write_unit_definition({{.object = "CHMrobot"}, {.object = "TURtop", .parent_node = 1, .class_ = 1}}),
         "component 1 has no parent"},
        {"too deep", chain(kMaxPartDepth + 1), "the part tree is more than 64 levels deep"},
        {"far too deep", chain(30000), "the part tree is more than 64 levels deep"},
        {"not a definition", test::write_unit_definition({{.object = "CHMrobot"}}, 0, 0x1234), "not a unit definition"},
        {"cut short", {0xF1, 0xF0, 0, 0, 0, 0, 0, 0, 1}, "components do not divide the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same name is used for all cases, so each new definition has to replace the plan kept
        // for the one before it.
        add_unit_definition(a, "bad.def", c.bytes);
        EXPECT_TRUE(assemble_parts(a, kRobotKind, "bad.def").empty());
        EXPECT_TRUE(part_attachments(a, "bad.def").empty());
        EXPECT_TRUE(unit_components(a, kRobotKind, "bad.def", {9}).empty());
        EXPECT_FALSE(unit_shield(a, kRobotKind, "bad.def", 1));
        // A bad definition still yields a plan. The plan holds the error in place of the parents,
        // and it may hold a definition as well: the file can parse while its child counts make no
        // tree.
        const PlanHandle plan = unit_plan(a, "bad.def");
        ASSERT_TRUE(plan);
        ASSERT_FALSE(plan->parents);
        EXPECT_NE(plan->parents.error().one_line().find(c.error), std::string::npos) << plan->parents.error().one_line();
        if (plan->definition) {
            EXPECT_FALSE(build_part_tree(*plan->definition));
        }
    }
    // Exactly at the limit the tree is accepted. Just one row results, because the 63 components
    // below the chassis are fittings, yet the flattened tree holds all of them.
    add_unit_definition(a, "deep.def", chain(kMaxPartDepth));
    EXPECT_EQ(assemble_parts(a, kRobotKind, "deep.def").size(), 1u);
    EXPECT_EQ(flatten_part_tree(*build_part_tree(*read_unit_definition(a, "deep.def"))).size(), kMaxPartDepth);
    // Without components there is no root, and so no tree.
    EXPECT_FALSE(build_part_tree(formats::UnitDefinition{}));
}

TEST(Assembly, PartsHangThroughFittingsAndBadParentsAreDropped) {
    Install install;
    Assembly a = install.assembly();
    // A gun below a fitting hangs on no row but keeps its slot, placed through the fitting.
    add_unit_definition(a, "f.def", test::write_unit_definition({{.object = "CHMrobot", .children = 1},
                                                                 {.object = "SHgen", .parent_node = 1, .class_ = 3, .children = 1},
                                                                 {.object = "GUNa", .parent_node = 1, .class_ = 4}}));
    const auto rows = assemble_parts(a, kRobotKind, "f.def");
    ASSERT_EQ(rows.size(), 2u);
    // The parent is -1 because it counts rows and the generator has none. The pose is that of the
    // chassis, at the origin.
    EXPECT_EQ(rows[1].parent, -1);
    EXPECT_EQ(rows[1].node, 1);
    EXPECT_EQ(rows[1].pose, Pose{});

    // A slot outside the parent's nodes keeps the parent's placement.
    add_unit_definition(a, "s.def", test::write_unit_definition({{.object = "CHMrobot", .children = 1},
                                                                 {.object = "TURtop", .parent_node = 7, .class_ = 1}}));
    const auto far = assemble_parts(a, kRobotKind, "s.def");
    ASSERT_EQ(far.size(), 2u);
    EXPECT_EQ(far[1].pose, Pose{});
    // The row keeps the slot as written, even though the chassis has just nodes 0 and 1.
    EXPECT_EQ(far[1].node, 7);

    // Parents that do not name an earlier component drop the component, and what hangs on it
    // hangs on nothing.
    const auto def = *read_unit_definition(a, "UNITS/Robot.def");
    // The turret's parent 9 names nothing earlier, so it is dropped. Both guns still name
    // component 1 and become rows without a parent, which leaves the chassis and two guns.
    const std::vector<std::int32_t> parents{-1, 9, 1, 1, 1, 0};
    const auto dropped = assemble_definition_parts(a, def, parents);
    ASSERT_EQ(dropped.size(), 3u);
    EXPECT_EQ(dropped[1].name, "GUNa");
    EXPECT_EQ(dropped[1].parent, -1);
    EXPECT_EQ(dropped[1].pose, Pose{});
    const auto tree = build_part_tree(def, parents);
    ASSERT_TRUE(tree);
    // The tree holds what can be reached from the root: the chassis and the generator. The guns,
    // which stayed as rows above, hang on the dropped turret and are lost here.
    EXPECT_EQ(flatten_part_tree(*tree).size(), 2u);
    // Component 2 has -1 as its parent. That is allowed for the root alone, so the tree is
    // refused.
    EXPECT_FALSE(build_part_tree(def, {-1, 0, -1, 1, 1, 0}));
    // An empty list of parents gives no rows at all, not a unit without links.
    EXPECT_EQ(assemble_definition_parts(a, def, {}).size(), 0u);
}

TEST(Assembly, LoadedMeshesInByteOrder) {
    Install install;
    const auto mesh = test::write_mesh(test::strip_mesh(1));
    install.write("a", test::write_vtar({member("b", mesh), member("bb", mesh)}));
    install.write("ab", test::write_vtar({member("a", mesh)}));
    Assembly a = install.assembly();
    // The meshes are asked for out of order and partly in capitals, and "c" does not exist. The
    // listing has to sort them, use lower case and leave out the failed one.
    for (const auto& [lib, m] : std::vector<std::pair<std::string, std::string>>{{"AB", "A"}, {"a", "BB"}, {"a", "b"}, {"a", "c"}})
        assembly_mesh(a, {lib, m});
    std::vector<std::pair<std::string, std::string>> listed;
    for (const LoadedMesh& m : loaded_meshes(a)) listed.emplace_back(m.library, m.member);
    // Library and member are compared as separate names. Joined together, "a" + "bb" would be
    // "abb" and sort after "ab" + "a", which is "aba".
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{{"a", "b"}, {"a", "bb"}, {"ab", "a"}}));
}

TEST(Assembly, ObjectsLibraryMissingOrDamaged) {
    test::TempDir dir;
    auto none = new_assembly(dir.path());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "no objects.rlb");
    // The file name is in capitals, so the second failure also shows that the library is found in
    // any letter case and then refused for its content.
    dir.write("OBJECTS.RLB", test::bytes_of("Vtar but not much"));
    auto damaged = new_assembly(dir.path());
    ASSERT_FALSE(damaged);
    EXPECT_NE(damaged.error().message(), "no objects.rlb");
}

TEST(Assembly, DamagedLibrariesAndMembers) {
    Install install;
    install.write("bad.rlb", test::bytes_of("Vtar, but only in name"));
    install.write("odd.rlb", test::write_vtar({member("m.msh", test::bytes_of("no mesh")),
                                               member("m.ndp", test::write_ndp_table({{.node_value = 1}}, 3))}));
    // This replaces the objects library of the fixture, which is why it comes before assembly().
    install.write("objects.rlb", test::write_objects_library({{"BAD", "EXTO", {{"bad.rlb", "m.msh"}, {"bad.rlb", "m.ndp"}}},
                                                              {"ODD", "EXTO", {{"odd.rlb", "m.msh"}, {"odd.rlb", "m.ndp"}}}}));
    Assembly a = install.assembly();
    for (const char* name : {"BAD", "ODD"}) {
        SCOPED_TRACE(name);
        const auto rows = assemble_parts(a, 3, name);
        ASSERT_EQ(rows.size(), 1u);  // the resource is named; it just does not load
        EXPECT_FALSE(assembly_mesh(a, rows[0].mesh));
        // A mesh that does not load leaves the shape empty instead of failing the call.
        EXPECT_EQ(aim_sphere(a, rows).radius, 0);
        EXPECT_FALSE(read_part_ndp(a, name));
        EXPECT_TRUE(read_unit_ndp(a, 3, name).empty());
    }
    EXPECT_FALSE(assembly_library(a, "bad.rlb"));
    EXPECT_TRUE(assembly_library(a, "odd.rlb"));
    // Two files were there to be read, and each counts once for all the requests above, including
    // bad.rlb, which could not be used.
    EXPECT_EQ(a.reads.libraries, 2u);
}

TEST(PartBuilders, ComponentsWithFittingsShieldAndDevices) {
    Install install;
    Assembly a = install.assembly();
    // The list of types is a filter. The chassis gives three components, the turret one and each
    // gun one; the chassis's type 15 and the turret's type 10 are left out.
    const auto all = unit_components(a, kRobotKind, "UNITS/Robot.def", {9, 21, 5, 19});
    ASSERT_EQ(all.size(), 6u);
    // The shield generator's slot takes the fitting's component but keeps its own type and node.
    EXPECT_EQ(all[0].part, 0u);
    EXPECT_EQ(all[0].index, 0u);
    EXPECT_EQ(all[0].component.type_id, 9);
    EXPECT_EQ(all[0].component.node, 1);
    // The value 200 is the fitting's, where the chassis has 100. Node 1 above is the chassis's,
    // where the fitting says 5.
    EXPECT_EQ(all[0].component.values[0], 200);
    EXPECT_EQ(all[0].component.resource.member, "big.fx");
    // The armour plate's first component is of another type: the turret's slot stays.
    EXPECT_EQ(all[3].part, 1u);
    EXPECT_EQ(all[3].component.type_id, 5);
    EXPECT_EQ(all[3].component.node, 1);
    EXPECT_EQ(all[4].part, 2u);
    EXPECT_EQ(all[5].part, 3u);

    // No filter applies here, but a component must sit on a node: the chassis's type 19 has node
    // -1 and is not listed, while the guns' type 19 on node 1 is.
    const auto devices = controller_components(a, kRobotKind, "UNITS/Robot.def");
    std::vector<std::tuple<std::uint64_t, std::int32_t, std::uint64_t>> listed;
    for (const auto& d : devices) listed.emplace_back(d.part, d.type_id, d.node);
    EXPECT_EQ(listed, (std::vector<std::tuple<std::uint64_t, std::int32_t, std::uint64_t>>{
                          {0, 9, 1}, {0, 21, 0}, {0, 15, 0}, {1, 5, 1}, {1, 10, 0}, {2, 19, 1}, {3, 19, 1}}));

    // The factor scales the capacity alone: 200 * 1.5 = 300. Recharge 7 and cost 4 stay as the
    // fitting gives them.
    const auto shield = unit_shield(a, kRobotKind, "UNITS/Robot.def", 1.5f);
    ASSERT_TRUE(shield);
    EXPECT_EQ(shield->max, 300);
    EXPECT_EQ(shield->recharge, 7);
    EXPECT_EQ(shield->cost, 4);
    EXPECT_EQ(shield->shield_power, 6);
    // The deflector's power and six coefficients come from the chassis's type 21 component, not
    // from the generator.
    EXPECT_EQ(shield->deflector_power, 2);
    EXPECT_EQ(shield->coefficients, (std::array<float, 6>{1, 1, 1, 1, 0.5f, 0.5f}));
    EXPECT_EQ(shield->fills, (std::array<float, 6>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(shield->effect, "big.fx");
    // The generator's effect is used, but at the node of the chassis's own component.
    EXPECT_EQ(shield->shield_node, (sim::NodeRef{0, 1}));
    EXPECT_EQ(shield->deflector_node, (sim::NodeRef{0, 0}));
    EXPECT_EQ(shield->level, 1);
    EXPECT_EQ(shield->shield_condition, 1);
    EXPECT_EQ(shield->deflector_condition, 1);
    // A generator without a deflector is no shield.
    EXPECT_FALSE(unit_shield(a, kBuildingKind, "UNITS/Building.def", 1));
}

TEST(PartBuilders, Controllers) {
    Install install;
    Assembly a = install.assembly();
    const auto broken = part_controller(a, "BROKEN");
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().message().find("broken.ctl"), std::string::npos);
    EXPECT_FALSE(part_controller(a, "broken"));  // remembered
    EXPECT_EQ(a.reads.controllers, 1u);
    // An object without a controller is a success that holds null, to be told apart from the error
    // of a damaged controller. Callers have to check both.
    const auto none = part_controller(a, "HALLway");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    const auto first = part_controller(a, "GUNa");
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(first->get(), part_controller(a, "guna")->get());
    const auto missing = member_bytes(a, "nolib.rlb", "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "no archive nolib.rlb");
    EXPECT_FALSE(member_bytes(a, "parts.rlb", "nothing"));
    // The raw bytes are available even though the same member fails to parse as a controller.
    EXPECT_EQ(member_bytes(a, "PARTS.rlb", "BROKEN.ctl").value(), test::bytes_of("not a controller"));
}

TEST(PartBuilders, Designation) {
    Install install;
    Assembly a = install.assembly();
    const formats::VtarArchive* behaviour = assembly_library(a, "behpsp.res");
    ASSERT_TRUE(behaviour);
    const Designation d = designate_unit(a, behaviour, kRobotKind, "UNITS/Robot.def");
    // The size class 3 comes from the M in CHMrobot. Two guns have a negative type 19 value and
    // the field still reads 1, so it is a flag and not a count.
    EXPECT_EQ(d, (Designation{.size_class = 3, .chassis_type = 7, .battery = 1, .negative_battery = 1, .shielded = 1,
                              .repair = 1, .detection_shield = 1}));
    // Without the behaviour library there is nowhere to read the chassis type from, and it falls
    // back to 0.
    EXPECT_EQ(designate_unit(a, nullptr, kRobotKind, "UNITS/Robot.def").chassis_type, 0);
    EXPECT_EQ(designate_unit(a, behaviour, kRobotKind, "UNITS/none.def"), Designation{});
    const Designation building = designate_unit(a, behaviour, kBuildingKind, "UNITS/Building.def");
    // The base has a type 9 component but no type 21. As with unit_shield, one without the other
    // does not count as shielded.
    EXPECT_EQ(building.shielded, 0);
    EXPECT_EQ(building.size_class, 0);
    // The third letter decides, in either case: B is 4, M is 3, H and L are 2, T is 1. Other
    // letters and names shorter than three give 0.
    for (const auto& [name, size] : std::vector<std::pair<std::string, int>>{
             {"CHB", 4}, {"chh", 2}, {"xxL", 2}, {"..m", 3}, {"abT", 1}, {"abz", 0}, {"ab", 0}})
        EXPECT_EQ(size_class_of(name), size) << name;
}

TEST(PartBuilders, BoundingShapes) {
    Install install;
    Assembly a = install.assembly();
    const auto robot = assemble_parts(a, kRobotKind, "UNITS/Robot.def");
    // Spheres: chassis node 0 (r 2 at the origin), chassis node 1 (r 0 at its seat), turret node 1
    // (r 1 at (0, 1, 2)); turret node 2 is left out by its flag; each gun's node 1 (r 0.5).
    const sim::Sphere aim = aim_sphere(a, robot);
    // Centres are weighted by radius, with a total of 2 + 1 + 0.5 + 0.5 = 4. For x the guns give 2
    // * 0.5 * -1.5 = -1.5, and -1.5 / 4 = -0.375. The turret's root sphere of radius 9 does not
    // enter; with it the centre would move far off.
    expect_vec(aim.centre, {-0.375f, 0.25f, 1.0f}, "aim centre");
    // The farthest reach from that centre is to the chassis's sphere: the distance to the origin
    // plus its radius of 2.
    EXPECT_NEAR(aim.radius, 2 + std::sqrt(1.203125), 1e-5);

    const auto agent = agent_sphere(a, robot);
    ASSERT_TRUE(agent);
    // This shape uses the meshes' own bounds: radius 3 at z = 1 and radius 1.5 at z = 1.5, again
    // weighted, so (3 + 2.25) / 4.5. The chassis then reaches 1/6 + 3.
    expect_vec(agent->centre, {0, 0, 5.25f / 4.5f}, "agent centre");
    EXPECT_NEAR(agent->radius, 3 + 1.0 / 6, 1e-5);

    const auto hull = hull_cylinder(a, assemble_parts(a, kBuildingKind, "UNITS/Building.def"));
    ASSERT_TRUE(hull);
    // The hallway's box reaches from x = 5 to 7, so the joint box is 11 long, 4 wide and 3 high.
    // The axis follows the longest side, through the middle of the other two.
    expect_vec(hull->end_one, {7, 0, 1.5f}, "end one");
    expect_vec(hull->end_two, {-4, 0, 1.5f}, "end two");
    // Half the diagonal of the cross-section: the root of 4 * 4 + 3 * 3 is 5, and half of it 2.5.
    EXPECT_NEAR(hull->radius, 2.5f, 1e-6);

    // No meshes: the empty shapes.
    const std::vector<PartRow> nothing{{"x", {"nolib.rlb", "x.msh"}, {}, -1, -1}};
    EXPECT_EQ(aim_sphere(a, nothing).radius, 0);
    EXPECT_FALSE(agent_sphere(a, nothing));
    EXPECT_FALSE(hull_cylinder(a, nothing));
}

TEST(PartBuilders, ShapeEdgeCases) {
    Install install;
    MeshFixture lone{.nodes = {node(kNone, 0)}, .keys = {at(3, 4, 0)}};
    MeshFixture one{.bounds = std::array<float, 4>{0, 0, 0, 1}, .header_values = box({0, 0, 0}, {2, 4, 4}),
                    .parts = {sphere(0, 0, 0, 1)}};
    MeshFixture three{.bounds = std::array<float, 4>{4, 0, 0, 3}, .parts = {sphere(0, 0, 0, 1)}};
    // Nodes that are their own grandparents, a parent past the end, a sphere slot past the spheres.
    MeshFixture knotted{.nodes = {node(1, 0, 0, {7, kNone, kNone}), node(0, 1), node(40, kNone)},
                        .parts = {sphere(0, 0, 0, 1)},
                        .keys = {at(1, 0, 0), at(0, 1, 0)}};
    install.write("e.rlb", test::write_vtar({member("lone.msh", test::write_mesh(lone)),
                                             member("one.msh", test::write_mesh(one)),
                                             member("three.msh", test::write_mesh(three)),
                                             member("knot.msh", test::write_mesh(knotted))}));
    Assembly a = install.assembly();
    const sim::Sphere lone_aim = aim_sphere(a, {{"l", {"e.rlb", "lone.msh"}, {}, -1, -1}});
    // With no sphere all weights are zero, so there is no average to take and the centre stays at
    // the origin. The node's point still counts for the radius: its distance is 5.
    expect_vec(lone_aim.centre, {0, 0, 0}, "lone centre");
    EXPECT_FLOAT_EQ(lone_aim.radius, 5);
    const auto two = agent_sphere(a, {{"a", {"e.rlb", "one.msh"}, {}, -1, -1}, {"b", {"e.rlb", "three.msh"}, {}, 0, 0}});
    ASSERT_TRUE(two);
    // (1 * 0 + 3 * 4) / 4 = 3. From there both spheres reach exactly 4: 3 + 1 for the first and 1
    // + 3 for the second.
    EXPECT_FLOAT_EQ(two->centre.x, 3);
    EXPECT_FLOAT_EQ(two->radius, 4);
    const sim::Sphere knot = aim_sphere(a, {{"k", {"e.rlb", "knot.msh"}, {}, -1, -1}});
    // Following parents has to end although nodes 0 and 1 name each other. A slot past the spheres
    // counts as radius 0, so the centre is the origin here too.
    EXPECT_FLOAT_EQ(knot.radius, std::sqrt(2.0f));  // three points: (1, 1, 0) twice and the origin
    const auto tie = hull_cylinder(a, {{"a", {"e.rlb", "one.msh"}, {}, -1, -1}});
    ASSERT_TRUE(tie);
    // The box is 4 long in both y and z; on a tie the later axis, z, is taken.
    expect_vec(tie->end_one, {1, 2, 4}, "tie end one");
    expect_vec(tie->end_two, {1, 2, 0}, "tie end two");
    EXPECT_FLOAT_EQ(tie->radius, std::sqrt(20.0f) / 2);
}

// The twist is the turn about z measured against the second argument. It is removed from the
// rotation, and the translation is never changed.
TEST(PartBuilders, StripTwist) {
    const formats::Quat about_x{kHalfRoot, kHalfRoot, 0, 0};
    const Pose p{{1, 2, 3}, kQuarter};
    expect_pose(strip_twist(p, kQuarter), {1, 2, 3}, kQuarter, "p = q");
    expect_pose(strip_twist(p, {}), {1, 2, 3}, {1, 0, 0, 0}, "a pure twist goes");
    expect_pose(strip_twist({{}, about_x}, {}), {0, 0, 0}, about_x, "no twist stays");
    const Pose half_turn{{5, 0, 0}, {0, 1, 0, 0}};
    // A half turn about x has zero in both w and z. The twist is made from those two, so it has no
    // length to normalise and the pose comes back as it was.
    EXPECT_EQ(strip_twist(half_turn, {}), half_turn);  // no twist part to measure
}

TEST(PartLives, BuildingHeroAndGear) {
    Install install;
    Assembly a = install.assembly();
    const auto rows = assemble_parts(a, kBuildingKind, "UNITS/Building.def");
    ASSERT_EQ(rows.size(), 2u);
    const MeshHandle base = assembly_mesh(a, rows[0].mesh);
    ASSERT_TRUE(base);
    const PartLife life = build_part_life(a, rows[0], base->mesh, 8, 0.5f, true);
    ASSERT_TRUE(life.life);
    const sim::Life& l = *life.life;
    ASSERT_EQ(l.nodes.size(), 2u);
    // The record's value times both factors: 100 * 8 * 0.5 = 400, and 50 * 4 = 200 for the second
    // node. Life, maximum and checked value start out equal.
    EXPECT_EQ(l.nodes[0].life, 400);
    EXPECT_EQ(l.nodes[0].max, 400);
    EXPECT_EQ(l.nodes[0].checked, 400);
    EXPECT_EQ(l.nodes[0].status, sim::kNodeVital);
    EXPECT_EQ(l.nodes[0].stages, 3);
    EXPECT_EQ(l.nodes[1].life, 200);
    EXPECT_EQ(l.nodes[1].status, sim::kNodeFixed);
    EXPECT_EQ(l.nodes[1].stages, 2);
    EXPECT_EQ(l.parents, (std::vector<std::optional<std::uint64_t>>{std::nullopt, 0}));
    EXPECT_EQ(l.vital, (std::vector<bool>{true, false}));
    EXPECT_TRUE(l.building);
    EXPECT_FALSE(l.marked || l.dead || l.armour || !l.flights.empty());
    // An empty library names the mesh's own; an empty member names nothing.
    ASSERT_EQ(life.explosions.size(), 2u);
    ASSERT_TRUE(life.explosions[0]);
    EXPECT_EQ(life.explosions[0]->kind, 3);
    EXPECT_EQ(life.explosions[0]->damage, 40);
    EXPECT_FALSE(life.explosions[1]);
    // A part without node records has no life.
    EXPECT_FALSE(build_part_life(a, rows[1], assembly_mesh(a, rows[1].mesh)->mesh, 1, 1, true).life);

    // The hero: three nodes, two records; the third node has no life and one stage; an explosion
    // one byte short is none.
    const auto hero = assemble_parts(a, 2, "HERO");
    const PartLife h = build_part_life(a, hero[0], assembly_mesh(a, hero[0].mesh)->mesh, 1, 1, false);
    ASSERT_TRUE(h.life);
    ASSERT_EQ(h.life->nodes.size(), 3u);
    EXPECT_EQ(h.life->nodes[1].life, 4);
    // Its levels are {0, kNone, 0}: the third is not counted, because the second is empty.
    EXPECT_EQ(h.life->nodes[1].stages, 1);
    EXPECT_EQ(h.life->nodes[2].max, 0);
    EXPECT_EQ(h.life->nodes[2].stages, 1);
    EXPECT_FALSE(h.life->building);
    // Explosions go by node record and not by mesh node, so there are two for three nodes. An
    // index into nodes may lie past the end of this list.
    EXPECT_EQ(h.explosions.size(), 2u);
    EXPECT_FALSE(h.explosions[0]);
    // The pairs are row and record. Record 0, with its first word left at the default, is not
    // listed.
    EXPECT_EQ(read_unit_ndp(a, 2, "HERO"), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 1}}));

    // The turret has no node records; the guns' rows keep their numbers.
    EXPECT_EQ(read_unit_ndp(a, kRobotKind, "UNITS/Robot.def"),
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 1}, {2, 0}, {3, 0}}));
    EXPECT_EQ(read_part_ndp(a, "GUNa").get(), read_part_ndp(a, "guna").get());
    // The four tables are those of the base, the hero, the chassis and the gun. Objects without a
    // table add nothing, and asking again by another spelling does not either.
    EXPECT_EQ(a.reads.node_tables, 4u);
    EXPECT_FALSE(read_part_ndp(a, "TURtop"));
    EXPECT_FALSE(read_explosion_resource(a, {"", "boom.exp"}));
    EXPECT_TRUE(read_explosion_resource(a, {"BLD.rlb", "BOOM.exp"}));
    EXPECT_FALSE(read_resource_bytes(a, {"nolib.rlb", "boom.exp"}));
    EXPECT_EQ(read_resource_bytes(a, {"bld.rlb", "boom.exp"})->size(), formats::explosion_size);
}

}  // namespace
}  // namespace halvore::world
