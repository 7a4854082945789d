/*
 * Checks how mission objects become combat targets and how round objects become round kinds that
 * are drawn from pools of scene instances. One fixture writes small model, controller and object
 * libraries to a temporary directory; the tests that load content open an assembly on it, so their
 * expected numbers trace back to the values written there. A battle keeps parallel arrays, some
 * with an entry per placed object and others with one per round kind, and the tests index them by
 * position. Reordering the mission's objects or the kinds asked for therefore shifts the
 * expectations. A kind must be found first and its models loaded next before its rounds give scene
 * objects.
 */
#include "world/units/battle.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

#include "tests/support/control_writer.hpp"
#include "tests/support/cpt_writer.hpp"
#include "tests/support/exp_writer.hpp"
#include "tests/support/mesh_writer.hpp"
#include "tests/support/ndp_writer.hpp"
#include "tests/support/objects_writer.hpp"
#include "tests/support/script_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unitdef_writer.hpp"
#include "tests/support/vtar_writer.hpp"
#include "world/save/combat.hpp"

namespace halvore::world {
namespace {

using test::CtlComponentFixture;
using test::CtlReferenceFixture;
using test::MeshFixture;
using test::MeshNodeRecord;

// Stands for "no index" in a node record: no parent, no default pose or no sphere, depending on
// the argument.
constexpr std::uint16_t kNone = 0xFFFF;

// Only the first part slot is set. The pose indexes the mesh's keys and the sphere its parts, so
// node(0, 0, 1) is a child of node 0, posed by key 0, with sphere 1.
MeshNodeRecord node(std::uint16_t parent, std::uint16_t pose, std::uint16_t sphere) {
    MeshNodeRecord n{.parent = parent, .default_pose = pose};
    n.part_slots[0] = sphere;
    return n;
}
// A key that moves without turning: 32767, the largest signed 16-bit value, in the first rotation
// component gives the identity quaternion.
test::MeshKeyRecord at(float x, float y, float z) { return {.translation = {x, y, z}, .rotation = {32767, 0, 0, 0}}; }
test::MeshPartRecord sphere(float x, float y, float z, float r) { return {.centre = {x, y, z}, .radius = r}; }
test::VtarMember member(std::string name, std::vector<std::uint8_t> data) { return {std::move(name), 0, std::move(data)}; }
// The kind goes in word 3 and the four arguments in words 4 to 7. Negative arguments keep their
// two's complement bits in the unsigned words, which the -2000 and -1 below depend on.
CtlReferenceFixture ref(std::uint32_t kind, std::array<std::int32_t, 4> v = {}, std::string library = "", std::string m = "") {
    CtlReferenceFixture r{.library = std::move(library), .member = std::move(m)};
    r.values[3] = kind;
    for (std::size_t i = 0; i < 4; ++i) r.values[4 + i] = static_cast<std::uint32_t>(v[i]);
    return r;
}

// A fort (a hull with a based plinth and a tower on its node 1), a mine, a rock, a model with no
// spheres, and two rounds.
struct Install {
    // Declared before the assembly in each test, so the directory outlives the assembly opened on
    // it.
    test::TempDir dir;
    Install() {
        // Four triangles over three batches give the portal cases. Batch 0 is flagged and covers
        // indices 3 to 5, triangle 1; batch 1 is flagged but its two indices make no whole
        // triangle; batch 2 covers triangles 2 and 3 without the flag. The bounds are a sphere at
        // (0, 0, 1) of radius 3, and node 1 sits 2 above the root.
        MeshFixture hull{.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                         .normals = {{0, 0, 127}, {0, 0, 127}, {0, 0, 127}},
                         .uv1 = {{0, 0}, {0, 0}, {0, 0}},
                         .triangles = {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
                         .records = std::vector<test::MeshTriRecord>(4),
                         .nodes = {node(kNone, kNone, 0), node(0, 0, 1)},
                         .bounds = std::array<float, 4>{0, 0, 1, 3},
                         .parts = {sphere(0, 0, 0, 2), sphere(1, 0, 0, 1)},
                         .keys = {at(0, 0, 2)},
                         .batches = {{.flags = 0x08, .index_count = 3, .first_index = 3},
                                     {.flags = 0x08, .index_count = 2, .first_index = 6},
                                     {.flags = 0, .index_count = 6, .first_index = 6}}};
        MeshFixture tower{.nodes = {node(kNone, kNone, 0)}, .parts = {sphere(0, 0, 0, 1)}};
        // Node 1 has a pose but no sphere, so it shows up among the target's nodes without
        // widening the target's extent.
        MeshFixture rock{.nodes = {node(kNone, kNone, 0), node(0, 0, kNone)}, .parts = {sphere(1, 0, 0, 0.5f)}, .keys = {at(0, 0, 3)}};
        MeshFixture ghost{.nodes = {node(kNone, kNone, kNone)}};
        // Its bounds radius, 0.4, differs from both node spheres, 0.25 and 0.1, so a test can tell
        // which one a value was taken from.
        MeshFixture shell{.nodes = {node(kNone, kNone, 0), node(0, 0, 1)},
                          .bounds = std::array<float, 4>{0, 0, 0, 0.4f},
                          .parts = {sphere(0, 0.1f, 0, 0.25f), sphere(0, 0.5f, 0, 0.1f)},
                          .keys = {at(0, 1, 0)}};
        MeshFixture bare{.nodes = {node(kNone, kNone, kNone)}};

        // The top ring is 4 x 4 at height 3 and the foot ring 8 x 8 at height 0. Together they
        // span a box centred at (0, 0, 1.5), whose corners lie sqrt(16 + 16 + 2.25) = sqrt(34.25)
        // away.
        const std::vector<std::pair<float, float>> four(4);
        const auto bas = test::write_basement({{{{-2, -2, 3}, {2, -2, 3}, {2, 2, 3}, {-2, 2, 3}}, four},
                                               {{{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}}, four}});
        // Values 1 and 2 come back as the armour pair of the part's life.
        CtlComponentFixture armour{.type_id = 27, .node = -1};
        armour.values[1] = 0.25f;
        armour.values[2] = 0.75f;
        // Rows of a node table match mesh nodes by position. The hull's first row names an
        // explosion without a library, so it has to be found in the mesh's own; its second row
        // names none. The tower has a controller but no node table, hence devices without a life.
        dir.write("bld.rlb",
                  test::write_vtar({member("hull.msh", test::write_mesh(hull)), member("minehull.msh", test::write_mesh(hull)),
                                    member("tower.msh", test::write_mesh(tower)), member("rock.msh", test::write_mesh(rock)),
                                    member("ghost.msh", test::write_mesh(ghost)), member("hull.bas", bas),
                                    member("hull.ctl", test::write_controller({.death_ms = 1500, .components = {armour}})),
                                    member("tower.ctl", test::write_controller({.components = {{.type_id = 5, .node = 0},
                                                                                               {.type_id = 6, .node = 2}}})),
                                    member("hull.ndp", test::write_ndp_table({{.node_value = 100, .member = "boom.exp"},
                                                                              {.first_word = 0x10, .node_value = 50}})),
                                    member("rock.ndp", test::write_ndp_table({{.node_value = 10}, {.node_value = 4}})),
                                    member("boom.exp", test::write_explosion({.kind = 3, .damage = 40, .radius = 5}))}));

        // Value 1 is read back as the seeker's reach and value 2 as its lock time in milliseconds.
        CtlComponentFixture seeker{.type_id = 17, .node = -1};
        seeker.values[0] = 0.2f, seeker.values[1] = 80, seeker.values[2] = 400;
        // The first triple is the acceleration. The third holds the top speed in the middle, 50,
        // with the two side speeds, 4 and 6, around it. The fourth is the turn rate.
        test::ControllerFixture round{.triples = {{{1, 2, 3}, {}, {4, 50, 6}, {0.5f, 0, 0.7f}, {}, {}}},
                                      .death_ms = 2500,
                                      .mode = 3,
                                      .bounds = {300, 0},
                                      .flags = 0x11,
                                      .components = {seeker}};
        // Slots map to groups by index, and -1 means no group. Slot 0 supplies the effects and the
        // command, while slots 2 to 4 supply the three lists of end actions. Slot 3 stays at -1,
        // so the middle list must come out empty.
        round.group_slots.fill(-1);
        round.group_slots[0] = 0, round.group_slots[2] = 1, round.group_slots[4] = 2;
        // Each group mixes references that count with some that must leave no trace: a type-4
        // without a member gives no effect, and in the second group the type-10 with -1 and the
        // type-3 give no end action. The type-12 appears twice to show which one wins.
        round.groups = {{ref(4, {1, 2, 3, 4}, "fx.rlb", "trail.fx"), ref(12, {1000, -2000, 500}), ref(12, {7, 8, -9}),
                         ref(4, {5, 5, 5, 5})},
                        {ref(8, {5}), ref(10, {6, -1}), ref(10, {7, 2}), ref(18, {9}), ref(19, {11}), ref(3, {1})},
                        {ref(27, {}, "", "end.exp"), ref(8, {13})}};
        // The shell's two node rows name their explosions in both ways, without a library and with
        // one. The junk member exists but cannot be read as a controller, which is a different
        // failure from having none.
        dir.write("rounds.rlb",
                  test::write_vtar({member("shell.msh", test::write_mesh(shell)), member("bare.msh", test::write_mesh(bare)),
                                    member("shell.ctl", test::write_controller(round)),
                                    member("bare.ctl", test::write_controller({})), member("junk.ctl", test::bytes_of("junk")),
                                    member("shell.ndp", test::write_ndp_table({{.node_value = 12, .member = "hit.exp"},
                                                                               {.node_value = 3, .library = "rounds.rlb", .member = "pop.exp"}})),
                                    member("one.ndp", test::write_ndp_table({{.node_value = 6}})),
                                    member("shell.cpt", test::write_control_points({{.name = "tail", .position = {0, -1, 0}}})),
                                    member("hit.exp", test::write_explosion({.kind = 1, .damage = 7, .radius = 2})),
                                    member("pop.exp", test::write_explosion({.kind = 2, .damage = 1, .radius = 1})),
                                    member("end.exp", test::write_explosion({.kind = 4, .damage = 9, .radius = 3}))}));
        // The records after GHOST cover incomplete objects: NOMESH names a mesh that is not in its
        // library, NOCTL has no controller, and ONE has a controller and node table but no mesh.
        dir.write("objects.rlb",
                  test::write_objects_library({
                      {"HULL", "FORT", {{"bld.rlb", "hull.msh"}, {"bld.rlb", "hull.ctl"}, {"bld.rlb", "hull.ndp"}, {"bld.rlb", "hull.bas"}}},
                      {"MINE", "FORT", {{"bld.rlb", "minehull.msh"}, {"bld.rlb", "hull.bas"}}},
                      {"TOWER", "FORT", {{"bld.rlb", "tower.msh"}, {"bld.rlb", "tower.ctl"}}},
                      {"ROCK", "OBJ0", {{"bld.rlb", "rock.msh"}, {"bld.rlb", "rock.ndp"}}},
                      {"GHOST", "OBJ0", {{"bld.rlb", "ghost.msh"}}},
                      {"NOMESH", "FORT", {{"bld.rlb", "absent.msh"}}},
                      {"SHELL", "ROUND", {{"rounds.rlb", "shell.msh"}, {"rounds.rlb", "shell.ctl"}, {"rounds.rlb", "shell.ndp"},
                                          {"rounds.rlb", "shell.cpt"}}},
                      {"BARE", "ROUND", {{"rounds.rlb", "bare.msh"}, {"rounds.rlb", "bare.ctl"}}},
                      {"NOCTL", "ROUND", {{"rounds.rlb", "bare.msh"}}},
                      {"ONE", "ROUND", {{"rounds.rlb", "bare.ctl"}, {"rounds.rlb", "one.ndp"}}},
                      {"JUNK", "ROUND", {{"rounds.rlb", "junk.ctl"}}},
                  }));
        // The first row is the hull with one child; the second hangs the tower on node 1 of that
        // hull.
        dir.write("UNITS/Fort.def", test::write_unit_definition({{.object = "HULL", .class_ = 0, .children = 1},
                                                                 {.object = "TOWER", .parent_node = 1, .class_ = 1}}));
        dir.write("UNITS/Mine.def", test::write_unit_definition({{.object = "MINE"}}));
        // A tower on a hull whose mesh is missing, and a tower hung on no node of its hull.
        dir.write("UNITS/Orphan.def", test::write_unit_definition({{.object = "NOMESH", .class_ = 0, .children = 1},
                                                                   {.object = "TOWER", .parent_node = 1, .class_ = 1}}));
        // Both rows load here, unlike the orphan's, so the missing host comes from the parent node
        // of -1 alone.
        dir.write("UNITS/Loose.def", test::write_unit_definition({{.object = "HULL", .class_ = 0, .children = 1},
                                                                  {.object = "TOWER", .parent_node = -1, .class_ = 1}}));
    }
    // Each call opens a separate assembly on the same files, which lets a test compare one whose
    // loaded work is shared with another that starts fresh.
    Assembly assembly() const {
        auto a = new_assembly(dir.path());
        EXPECT_TRUE(a) << a.error().report();
        return std::move(*a);
    }
};

// The value is stored as raw bits plus a flag saying how to read them, so a float parameter must
// be passed through std::bit_cast with integer set to false.
formats::ObjectParam param(std::string name, std::uint32_t bits, bool integer = true) {
    formats::ObjectParam p{.name = std::move(name)};
    p.values[0] = {integer, bits};
    return p;
}

// The scale is set to 1 here because it multiplies radii and offsets and, cubed, the lives.
formats::MissionObject object(std::uint32_t kind, std::string type, glm::vec3 at, std::vector<formats::ObjectParam> params = {}) {
    formats::MissionObject o;
    o.kind = kind;
    o.type_name = std::move(type);
    o.position = at;
    o.scale = glm::vec3(1.0f);
    o.params = std::move(params);
    return o;
}

// A clan's id is its index in this table, while relations name the other clan. Only the player's
// side states any: 0 towards Enemy is war, 1 towards Friend is an alliance.
std::vector<formats::Clan> clans() {
    std::vector<formats::Clan> c(3);
    c[0].name = "Player", c[1].name = "Enemy", c[2].name = "Friend";
    c[0].relations = {{"Enemy", 0}, {"Friend", 1}};
    return c;
}

// Positions in this list are the object numbers that the tests expect. Object 1 is the hero, 0 and
// 3 are the same fort under an enemy and an allied clan, and 2 and 5 are the same rock under two
// kinds, so append rather than insert.
formats::MissionData mission() {
    formats::MissionData m;
    m.clans = clans();
    m.objects = {object(0, "UNITS/Fort.def", {100, 50, 10}, {param("Type", 0x1010000), param("ClanID", 1)}),
                 object(1, "UNITS/Hero.def", {0, 0, 0}, {param("ClanID", 0)}),
                 object(2, "ROCK", {0, 0, 0}),
                 object(0, "UNITS/Fort.def", {0, 0, 0}, {param("Type", 0x1010000), param("ClanID", 2)}),
                 object(3, "GHOST", {0, 0, 0}),
                 object(3, "ROCK", {5, 5, 5}),
                 object(0, "UNITS/Mine.def", {0, 0, 0})};
    // A quarter turn sends (x, y) to (-y, x), so an offset that was not turned lands visibly
    // elsewhere.
    m.objects[0].yaw = std::numbers::pi_v<float> / 2;
    m.objects[2].scale = glm::vec3(2.0f);
    return m;
}

// The trace names the vector in a failure, since the line numbers reported lie inside this helper.
void expect_vec(glm::vec3 v, glm::vec3 want, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(v.x, want.x, 1e-5);
    EXPECT_NEAR(v.y, want.y, 1e-5);
    EXPECT_NEAR(v.z, want.z, 1e-5);
}

// The ratio passed in comes back only when the type is one of those accepted and the object's clan
// is not the player's ally; otherwise the result is 1. Type 0x1010001, a missing type, a missing
// clan and a missing player clan all give 1.
TEST(Battle, LevelRatioOfAnObject) {
    const auto c = clans();
    const std::uint32_t typed = 0x1010000;
    const float truncated = 16842752.7f;  // 0x1010000 and a fraction
    struct Case {
        std::vector<formats::ObjectParam> params;
        std::optional<std::int64_t> player;
        float want;
    };
    const std::vector<Case> cases{
        {{param("Type", typed), param("ClanID", 1)}, 0, 0.5f},                  // at war
        {{param("Type", typed), param("ClanID", 2)}, 0, 1.0f},                  // allied
        {{param("Type", 0x1008000), param("ClanID", 1)}, 0, 0.5f},
        {{param("Type", 0x1020000), param("ClanID", 1)}, 0, 0.5f},
        {{param("Type", std::bit_cast<std::uint32_t>(truncated), false), param("ClanID", 1)}, 0, 0.5f},
        {{param("Type", typed)}, 0, 1.0f},                                      // no clan
        {{param("Type", typed), param("ClanID", 1)}, std::nullopt, 1.0f},       // no player clan
        {{param("Type", 0x1010001), param("ClanID", 1)}, 0, 1.0f},
        {{param("ClanID", 1)}, 0, 1.0f},
        {{param("Type", typed), param("ClanID", 7)}, 0, 0.5f},                  // outside the table
        {{param("Type", typed), param("ClanID", static_cast<std::uint32_t>(-1))}, 0, 0.5f},
    };
    // Exact comparison holds because both possible results, 0.5 and 1, are exact floats. The index
    // streamed at the end identifies the failing row.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(object_level_ratio(c, object(0, "x", {}, cases[i].params), cases[i].player, 0.5f), cases[i].want) << i;
}

TEST(Battle, TargetsOfAMission) {
    const Install install;
    Assembly a = install.assembly();
    // The 1 is the hero's object number, which is left out of the battle; the 0.5 is the level
    // ratio for objects at war with the hero's clan.
    const Battle b = build_battle(a, mission(), 1, 0.5f);
    // The hero (1) and the model without spheres (4) are not placed.
    EXPECT_EQ(b.objects, (std::vector<std::uint64_t>{0, 2, 3, 5, 6}));
    EXPECT_EQ(b.placed_kinds, (std::vector<std::uint32_t>{0, 2, 0, 3, 0}));
    // Fatal, because the checks below index up to target 4.
    ASSERT_EQ(b.combat.targets.size(), 5u);
    EXPECT_EQ(b.explosions.size(), 5u);
    EXPECT_EQ(b.wears.size(), 5u);
    EXPECT_EQ(b.meshes.size(), 5u);
    // The 1500 comes from the hull's controller. The rocks and the mine have no controller and get
    // 0.
    EXPECT_EQ(b.death_ms, (std::vector<double>{1500, 0, 1500, 0, 0}));

    // The fort, turned a quarter about z at (100, 50, 10), at war with the player.
    const sim::Target& fort = b.combat.targets[0];
    ASSERT_EQ(fort.parts.size(), 2u);
    EXPECT_EQ(fort.level_ratio, 0.5f);
    expect_vec(fort.position, {100, 50, 10}, "position");
    // The target is centred on the box around its node spheres. The hull's spheres at (0, 0, 0)
    // radius 2 and (1, 0, 2) radius 1, with the tower's at (0, 0, 2) radius 1, span 4 x 4 x 5 with
    // z from -2 to 3. That puts the centre at 0.5 above the origin.
    expect_vec(fort.centre, {100, 50, 10.5f}, "centre");
    // Half the diagonal of that box: sqrt(16 + 16 + 25) / 2.
    EXPECT_NEAR(fort.radius, 0.5f * std::sqrt(57.0f), 1e-5);
    // The node lies on the axis of the turn, so the yaw leaves it in place and only its height of
    // 2 is added to 10.
    expect_vec(glm::vec3(fort.parts[0].nodes[1].translation), {100, 50, 12}, "node 1");
    EXPECT_EQ(fort.parts[1].host, (sim::NodeRef{0, 1}));
    EXPECT_EQ(fort.parts[0].portals, (std::vector<bool>{false, true, false, false}));
    EXPECT_TRUE(fort.parts[1].portals.empty());
    ASSERT_TRUE(fort.parts[0].life);
    // Lives are scaled by the level ratio: 100 and 50 from the node table become 50 and 25.
    EXPECT_EQ(fort.parts[0].life->nodes[0].max, 50.0f);
    EXPECT_EQ(fort.parts[0].life->nodes[1].max, 25.0f);
    EXPECT_TRUE(fort.parts[0].life->building);
    EXPECT_EQ(fort.parts[0].life->armour, (std::array<float, 2>{0.25f, 0.75f}));
    EXPECT_FALSE(fort.parts[1].life);
    // Explosions are indexed by target, then part, then node. The tower's list is empty because it
    // has no node table.
    ASSERT_EQ(b.explosions[0].size(), 2u);
    ASSERT_EQ(b.explosions[0][0].size(), 2u);
    EXPECT_TRUE(b.explosions[0][0][0]);
    EXPECT_FALSE(b.explosions[0][0][1]);
    EXPECT_TRUE(b.explosions[0][1].empty());
    EXPECT_EQ(fort.gear, (std::vector<sim::NodeRef>{{0, 1}}));
    ASSERT_EQ(fort.devices.size(), 2u);
    EXPECT_EQ(fort.devices[0].class_, 5);
    EXPECT_EQ(fort.devices[0].node, (sim::NodeRef{0, 1}));  // node 0 of a mounted part is its host's
    // Nodes other than 0 stay with the part that declares them, so the reference keeps part index
    // 1.
    EXPECT_EQ(fort.devices[1].node, (sim::NodeRef{1, 2}));
    // Taken from the hull's mesh bounds, not from its node spheres: height 1 added to 10, with
    // radius 3.
    expect_vec(fort.agent_sphere.centre, {100, 50, 11}, "agent sphere");
    EXPECT_EQ(fort.agent_sphere.radius, 3.0f);
    const sim::Sphere aim = aim_sphere(a, assemble_parts(a, 0, "UNITS/Fort.def"));
    // aim_sphere works in the unit's own space, so the quarter turn is applied by hand here: x
    // takes -y and y takes x, before the position is added.
    expect_vec(fort.aim, {100 - aim.centre.y, 50 + aim.centre.x, 10 + aim.centre.z}, "aim");
    ASSERT_TRUE(fort.construction);
    expect_vec(fort.construction->centre, {100, 50, 11.5f}, "construction");
    // The plinth's half diagonal plus a margin of 5; the centre is 1.5, half the plinth's height,
    // above the fort's position.
    EXPECT_NEAR(fort.construction->radius, 5 + std::sqrt(34.25f), 1e-5);
    EXPECT_FALSE(fort.life_update.scenery);
    EXPECT_TRUE(fort.alive);

    // The allied fort keeps the full lives; the mine's plinth reaches 15 further.
    EXPECT_EQ(b.combat.targets[2].level_ratio, 1.0f);
    EXPECT_EQ(b.combat.targets[2].parts[0].life->nodes[0].max, 100.0f);
    EXPECT_NEAR(b.combat.targets[4].construction->radius, 20 + std::sqrt(34.25f), 1e-5);

    // The rock at scale 2: lives eightfold, radii and translations doubled; scenery.
    const sim::Target& rock = b.combat.targets[1];
    EXPECT_EQ(rock.parts[0].scale, 2.0f);
    // Lives grow with volume: 10 x 2 x 2 x 2 = 80.
    EXPECT_EQ(rock.parts[0].life->nodes[0].max, 80.0f);
    EXPECT_FALSE(rock.parts[0].life->building);
    expect_vec(glm::vec3(rock.parts[0].nodes[1].translation), {0, 0, 6}, "rock node 1");
    // The single sphere at (1, 0, 0) with radius 0.5 doubles to (2, 0, 0) with radius 1. Its box
    // is 2 on a side, so the half diagonal is sqrt(3).
    expect_vec(rock.centre, {2, 0, 0}, "rock centre");
    EXPECT_NEAR(rock.radius, std::sqrt(3.0f), 1e-5);
    EXPECT_TRUE(rock.life_update.scenery);
    EXPECT_FALSE(rock.shield);
    EXPECT_TRUE(rock.devices.empty());
    EXPECT_FALSE(rock.construction);
    // The rock's mesh has no bounds, which leaves the sphere's centre at zero.
    expect_vec(rock.agent_sphere.centre, {0, 0, 0}, "no agent sphere");
    EXPECT_TRUE(b.combat.targets[3].life_update.scenery);
}

// Objects of one type share the type's work: the mission's forts again, larger and at other places
// and ratios, and its rock at both kinds and scales, build the battle that placing each object
// alone builds, to the last saved bit.
TEST(Battle, ATypesObjectsTargetAsEachPlacedAlone) {
    const Install install;
    formats::MissionData m = mission();
    // Scale 1.5 copies the enemy fort, object 0, and scale 2 the allied one, object 3. They become
    // objects 7 and 8, at x = -60 and -80.
    for (const float scale : {1.5f, 2.0f}) {
        // Appending a vector's own element is allowed by the standard even when the vector has to
        // grow.
        m.objects.push_back(m.objects[scale == 2.0f ? 3 : 0]);
        m.objects.back().position = {-40 * scale, 30, 2};
        m.objects.back().scale = glm::vec3(scale);
    }
    // Object 9 is the kind-2 rock again at scale 1, so one model is placed at two scales under the
    // same kind.
    m.objects.push_back(m.objects[2]);
    m.objects.back().scale = glm::vec3(1.0f);
    Assembly shared = install.assembly();
    const Battle built = build_battle(shared, m, 1, 0.5f);
    // A second assembly keeps the one-by-one battle from drawing on anything the first one has
    // already loaded.
    Assembly alone = install.assembly();
    Battle one_by_one;
    const auto player = formats::object_clan_id(m.objects[1]);
    // The loop index is also the object number, and the hero is skipped as build_battle skips it.
    // Both battles must be filled in the same order for their arrays to match.
    for (std::size_t i = 0; i < m.objects.size(); ++i)
        if (i != 1) battle_setup(one_by_one, alone, m.clans, m.objects[i], i, player, 0.5f);
    EXPECT_EQ(built.objects, (std::vector<std::uint64_t>{0, 2, 3, 5, 6, 7, 8, 9}));
    // Compares the whole saved state, so a difference in a field that no other test looks at still
    // fails here.
    EXPECT_EQ(save::dump_difference(one_by_one, built), "");
}

TEST(Battle, PlacingOneObject) {
    const Install install;
    Assembly a = install.assembly();
    Battle b;
    const auto c = clans();
    EXPECT_FALSE(battle_setup(b, a, c, object(3, "GHOST", {}), 0, 0, 1));
    EXPECT_FALSE(battle_setup(b, a, c, object(0, "UNITS/Absent.def", {}), 0, 0, 1));
    EXPECT_FALSE(battle_setup(b, a, c, object(2, "NOCTL", {}), 0, 0, 1));  // its mesh has no sphere
    // A refused object must add nothing to any of the parallel arrays; a stray entry in one would
    // misalign the objects placed after it.
    EXPECT_TRUE(b.objects.empty() && b.combat.targets.empty() && b.meshes.empty() && b.death_ms.empty());
    // The object number is stored as given and need not be an index into a mission.
    EXPECT_TRUE(battle_setup(b, a, c, object(2, "ROCK", {}), kPlacedDuringPlay + 3, 0, 1));
    EXPECT_EQ(b.objects, (std::vector<std::uint64_t>{kPlacedDuringPlay + 3}));

    // Parts whose host row was dropped, or that hang on no node, stand without a host.
    ASSERT_TRUE(battle_setup(b, a, c, object(1, "UNITS/Orphan.def", {}), 1, 0, 1));
    // This is target 1 because the rock above took 0. With the hull gone the tower moves up to
    // part 0, so a host reference kept from the definition's rows would point at the wrong part.
    ASSERT_EQ(b.combat.targets[1].parts.size(), 1u);  // the hull's row is dropped
    EXPECT_FALSE(b.combat.targets[1].parts[0].host);
    const auto loose = assemble_parts(a, 1, "UNITS/Loose.def");
    ASSERT_EQ(loose.size(), 2u);
    EXPECT_EQ(loose[1].node, -1);
    ASSERT_TRUE(battle_setup(b, a, c, object(1, "UNITS/Loose.def", {}), 2, 0, 1));
    ASSERT_EQ(b.combat.targets[2].parts.size(), 2u);
    EXPECT_FALSE(b.combat.targets[2].parts[1].host);
}

// Per node the order is: node pose into part, scale, then placement. In the second case (1, 0, 0)
// turns to (0, 1, 0), gains the part's offset to (0, 1, 1), triples to (0, 3, 3), turns to (-3, 0,
// 3) and moves to (7, 0, 3).
TEST(Battle, PlacedNodePosesComposePartNodeScaleAndPlacement) {
    using formats::Pose;
    using formats::Quat;
    const double h = std::sqrt(0.5);
    // Components run w, x, y, z, with the cosine and sine of 45 degrees in w and z. Two such turns
    // make a half turn, {0, 0, 0, 1}.
    const Quat quarter{h, 0, 0, h};  // a quarter turn about z
    const Pose placement{{10, 0, 0}, quarter};
    struct Case {
        const char* name;
        Pose part;
        float scale;
        std::vector<Pose> nodes;
        std::vector<glm::dvec3> at;
        std::vector<Quat> turn;
    };
    const std::vector<Case> cases{
        {"the node's offset scaled, then turned and moved",
         {},
         2.0f,
         {{{1, 0, 0}, {}}, {{0, 0, 0}, quarter}},
         {{10, 2, 0}, {10, 0, 0}},
         {quarter, {0, 0, 0, 1}}},
        {"the part's offset is scaled with the node's", {{0, 0, 1}, quarter}, 3.0f, {{{1, 0, 0}, {}}}, {{7, 0, 3}}, {{0, 0, 0, 1}}},
        {"no nodes", {}, 1.0f, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Pose> poses = placed_node_poses(c.nodes, c.part, c.scale, placement);
        ASSERT_EQ(poses.size(), c.at.size());
        for (std::size_t i = 0; i < poses.size(); ++i) {
            SCOPED_TRACE(i);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(poses[i].translation[k], c.at[i][k], 1e-9);
            // The turns in the cases are all about z, so w and z are the components compared.
            const Quat& q = poses[i].rotation;
            // A rotation and its negation are one turn.
            const double sign = q.w * c.turn[i].w + q.z * c.turn[i].z < 0 ? -1.0 : 1.0;
            EXPECT_NEAR(sign * q.w, c.turn[i].w, 1e-9);
            EXPECT_NEAR(sign * q.z, c.turn[i].z, 1e-9);
        }
    }
}

TEST(RoundKinds, AKindFromItsObject) {
    const Install install;
    Assembly a = install.assembly();
    Battle b;
    const RoundKindFound found = battle_round_kind(b, a, "Shell");
    ASSERT_TRUE(found.found);
    EXPECT_EQ(found.index, 0u);
    const sim::RoundKind& k = b.combat.kinds[0];
    EXPECT_EQ(k.name, "Shell");
    // Middle value of the controller's third triple; the side speeds are the values around it.
    EXPECT_EQ(k.top_speed, 50.0f);
    EXPECT_EQ(k.side_speed, (std::array<float, 2>{4, 6}));
    EXPECT_EQ(k.acceleration, glm::vec3(1, 2, 3));
    // The integer arguments are thousandths. The expected values repeat the multiplication by
    // 0.001f because the comparison is exact.
    EXPECT_EQ(k.command, glm::vec3(7 * 0.001f, 8 * 0.001f, -9 * 0.001f));  // the last type-12 reference
    EXPECT_EQ(k.range, 300.0f);
    EXPECT_EQ(k.radius, 0.4f);
    // Node 0's row of the table stands for the round as a whole, giving its hit points and its hit
    // explosion.
    EXPECT_EQ(k.hit_points, 12.0f);
    ASSERT_TRUE(k.hit);
    EXPECT_EQ(k.hit->damage, 7.0f);  // named in the mesh's library
    ASSERT_TRUE(k.range_end);
    EXPECT_EQ(k.range_end->damage, 9.0f);  // named in the controller's library
    ASSERT_TRUE(k.seeker);
    EXPECT_EQ(k.seeker->reach, 80.0f);
    EXPECT_EQ(k.seeker->lock_ms, 400.0f);
    EXPECT_EQ(k.turn_rate, glm::vec3(0.5f, 0, 0.7f));
    EXPECT_EQ(k.mode, 3);
    EXPECT_EQ(k.lasts_ms, 2500.0f);
    // The sphere of node 0, in contrast to the radius above, which comes from the mesh bounds.
    expect_vec(k.node_sphere.centre, {0, 0.1f, 0}, "node sphere");
    EXPECT_EQ(k.node_sphere.radius, 0.25f);
    // Holds the nodes after node 0, so the two-node shell has one entry. Its centre adds the
    // node's offset of 1 to the sphere's 0.5.
    ASSERT_EQ(k.nodes.size(), 1u);
    EXPECT_EQ(k.nodes[0].hit_points, 3.0f);
    EXPECT_EQ(k.nodes[0].blast->damage, 1.0f);
    expect_vec(k.nodes[0].centre, {0, 1.5f, 0}, "round node");

    const Loaded& l = b.kinds[0];
    EXPECT_EQ(l.record, "Shell");
    EXPECT_EQ(l.effects, (std::vector<RoundEffect>{{"trail.fx", {1, 2, 3}, 4}}));
    ASSERT_EQ(l.points.size(), 1u);
    EXPECT_EQ(l.points[0].name, "tail");
    // In order, these come from the type-8, the second type-10, the type-18 and the type-19
    // references. Only the type-10 carries its second argument, 2, into the last field.
    EXPECT_EQ(l.ends[0], (std::vector<RoundEndAction>{{2, 1, 5, 0}, {0, 1, 7, 2}, {1, 1, 9, 0}, {1, 0, 11, 0}}));
    EXPECT_TRUE(l.ends[1].empty());
    EXPECT_EQ(l.ends[2], (std::vector<RoundEndAction>{{2, 1, 13, 0}}));
    EXPECT_EQ(l.death_ms, 2500.0);
    EXPECT_EQ(l.frame_flags, 0x11);
    // There is a pool per kind from the start, but it stays empty until the models are loaded.
    EXPECT_EQ(b.pools.size(), 1u);
    EXPECT_TRUE(b.pools[0].empty());

    // Any letter case names the same kind.
    EXPECT_EQ(battle_round_kind(b, a, "SHELL").index, 0u);
    EXPECT_EQ(b.combat.kinds.size(), 1u);

    const RoundKindFound bare = battle_round_kind(b, a, "bare");
    ASSERT_TRUE(bare.found);
    EXPECT_EQ(bare.index, 1u);
    const sim::RoundKind& plain = b.combat.kinds[1];
    EXPECT_EQ(plain.hit_points, 0.0f);
    EXPECT_FALSE(plain.hit);
    EXPECT_TRUE(plain.nodes.empty());
    // With neither bounds nor a node sphere in the mesh, both radii fall back to 0.1.
    EXPECT_EQ(plain.radius, 0.1f);
    EXPECT_EQ(plain.node_sphere.radius, 0.1f);
    EXPECT_EQ(plain.command, glm::vec3(0.0f));

    const RoundKindFound one = battle_round_kind(b, a, "one");
    ASSERT_TRUE(one.found);
    // The node table counts even without a mesh: its first row still gives the hit points.
    EXPECT_EQ(b.combat.kinds[one.index].hit_points, 6.0f);
    EXPECT_TRUE(b.combat.kinds[one.index].nodes.empty());
    EXPECT_EQ(b.combat.kinds[one.index].radius, 0.1f);  // no mesh at all
    EXPECT_TRUE(b.kinds[one.index].wear.empty());

    for (const char* missing : {"NOCTL", "JUNK", "ABSENT"}) EXPECT_FALSE(battle_round_kind(b, a, missing).found) << missing;
    // Failed lookups must not grow any of these arrays, nor leave a name in kind_of. Indices into
    // kinds, loaded data and pools have to stay in step.
    EXPECT_EQ(b.combat.kinds.size(), 3u);
    EXPECT_EQ(b.kinds.size(), 3u);
    EXPECT_EQ(b.pools.size(), 3u);
    EXPECT_EQ(b.kind_of.size(), 3u);
}

TEST(RoundKinds, ResourceWithExtension) {
    // The first entry matches by extension but has no library, and the second has no member, so
    // both are passed over. The third wins over the fourth by order, and its upper-case extension
    // still matches.
    const std::vector<formats::ResourceRef> refs{{"", "a.ctl"}, {"lib", ""}, {"lib", "b.CTL"}, {"lib", "c.ctl"}};
    EXPECT_EQ(resource_with_extension(refs, "ctl"), (formats::ResourceRef{"lib", "b.CTL"}));
    EXPECT_FALSE(resource_with_extension(refs, "msh"));
}

TEST(RoundKinds, ModelsAndPools) {
    const Install install;
    Assembly a = install.assembly();
    Battle b;
    battle_round_kind(b, a, "Shell");
    battle_round_kind(b, a, "Bare");
    RecordingModelBuilder recorder;
    // A model reported missing is not an error: loading succeeds and that kind keeps an empty
    // pool.
    recorder.missing = {"Bare"};
    SceneModels scene;
    ASSERT_TRUE(load_battle_models(b, a, recorder.builder(), scene));
    EXPECT_EQ(recorder.asked, (std::vector<std::pair<std::uint32_t, std::string>>{{3, "Shell"}, {3, "Bare"}}));
    ASSERT_EQ(b.pools[0].size(), kRoundPoolSize);
    EXPECT_TRUE(b.pools[1].empty());
    EXPECT_EQ(scene.instances.size(), kRoundPoolSize);
    EXPECT_EQ(scene.instances[5], (SceneInstance{0, 0, 0, 1.0f, 1}));
    EXPECT_EQ(scene.slots, std::vector<std::int64_t>(kRoundPoolSize, -1));
    // A pool holds indices into the scene's instances, and the first pool starts at 0.
    EXPECT_EQ(b.pools[0][31], 31u);

    // A filled pool is not asked for again; an error ends the walk.
    recorder.failing = {"Bare"};
    EXPECT_FALSE(load_battle_models(b, a, recorder.builder(), scene));
    // Two requests from the first walk plus one now: Shell's pool is full and skipped, while
    // Bare's is still empty, so it is asked for again and fails.
    EXPECT_EQ(recorder.asked.size(), 3u);

    // Drawing: no rounds, every instance hidden; more rounds than the pool, the first 32 drawn.
    std::vector<SceneObject> objects = battle_scene_objects(b);
    ASSERT_EQ(objects.size(), kRoundPoolSize);
    EXPECT_FALSE(objects[0].visible);
    EXPECT_EQ(objects[0].transform, glm::mat4(1.0f));
    // A blown round is not drawn and takes no instance from the pool.
    sim::Round blown{.kind = 0, .blown = true};
    b.combat.rounds.push_back(blown);
    // Kind 1 has an empty pool, so this round is passed over and the next one gets instance 0.
    b.combat.rounds.push_back({.kind = 1});
    b.combat.rounds.push_back({.kind = 0, .position = {1, 2, 3}, .forward = {0, 1, 0}});
    b.combat.rounds.push_back({.kind = 0, .forward = {0, 0, 1}});
    // With the two before them that makes 42 drawable rounds of kind 0, ten more than the pool can
    // show.
    for (int i = 0; i < 40; ++i) b.combat.rounds.push_back({.kind = 0});
    objects = battle_scene_objects(b);
    ASSERT_EQ(objects.size(), kRoundPoolSize);
    EXPECT_TRUE(std::all_of(objects.begin(), objects.end(), [](const SceneObject& o) { return o.visible; }));
    EXPECT_EQ(objects[0].instance, 0u);
    // The columns are side, forward, up and position. Forward along y gives the identity axes,
    // with (1, 2, 3) in the last column.
    EXPECT_EQ(objects[0].transform[0], glm::vec4(1, 0, 0, 0));
    EXPECT_EQ(objects[0].transform[1], glm::vec4(0, 1, 0, 0));
    EXPECT_EQ(objects[0].transform[2], glm::vec4(0, 0, 1, 0));
    EXPECT_EQ(objects[0].transform[3], glm::vec4(1, 2, 3, 1));
    EXPECT_EQ(objects[1].transform[0], glm::vec4(1, 0, 0, 0));  // straight up: no side from the cross product
    EXPECT_EQ(objects[31].instance, 31u);
}

TEST(Battle, PortalsOfManyBatchesCostOnePass) {
    formats::Mesh mesh;
    mesh.triangles.resize(100);
    EXPECT_TRUE(mesh_portal_flags(mesh).empty());
    // Each of the 50000 batches covers all 300 indices, the whole 100 triangles. Marking them
    // batch by batch would take five million steps.
    mesh.batches.resize(50000, formats::MeshBatch{.batch_flags = 0x08, .index_count = 300, .first_index = 0});
    // Starts at index 600, triangle 200, beyond the mesh's 100. It must neither lengthen the
    // result nor write past its end.
    mesh.batches.push_back({.batch_flags = 0x08, .index_count = 3, .first_index = 600});
    const auto flags = mesh_portal_flags(mesh);
    ASSERT_EQ(flags.size(), 100u);
    EXPECT_EQ(std::count(flags.begin(), flags.end(), true), 100);
}

}  // namespace
}  // namespace halvore::world
