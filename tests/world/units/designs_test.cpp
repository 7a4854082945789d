/*
 * Checks the steps that turn a robot's design into figures: finding parts in the research tree,
 * reading their entries and node figures from the install, flattening the part tree and joining
 * the parts into one machine. A DesignRater holds the tree and keeps what has been read, so later
 * lookups with the same rater reuse it, while the Assembly gives access to the install's files.
 * For a whole machine the data runs from unit-definition bytes through build_part_tree and
 * collect_design_parts to design_machine. Small hand-made tables and meshes cover lists of unequal
 * length and indices out of range.
 */
#include "world/units/designs.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <unordered_map>
#include <vector>

#include "tests/world/design_fixture.hpp"

namespace halvore::world {
namespace {

using test_fixture::DesignInstall;

// The state is stored in the item's category, where the availability checks look for it.
formats::Item item(std::string name, std::string code, std::uint8_t state) {
    formats::Item i;
    i.name = std::move(name);
    i.code = std::move(code);
    i.category = state;
    return i;
}

// The lists are uneven on purpose: "gone" points at item 9 of three, and "extra" has no index at
// all. With full set, the shield, whose state is 0, counts as available too.
ResearchTree tree(bool full = false) {
    formats::ResearchTable table;
    table.items = {item("Heavy chassis", "C1", 0x06), item("Turret", "T1", 0x02), item("Shield", "S1", 0)};
    table.part_ids = {"CHS", "Tur", "shg_DF", "gone", "extra"};
    table.part_items = {0, 1, 2, 9};
    return collect_tree_items(table, full);
}

TEST(ResearchTreeView, PartsAreFoundWhateverTheirCase) {
    const ResearchTree t = tree();
    ASSERT_NE(find_tree_item(t, "tur"), nullptr);
    EXPECT_EQ(find_tree_item(t, "tUR")->code, "T1");
    // Returns the id as the tree spells it. An id listed without a usable item still gets the
    // tree's spelling, and an unknown one comes back as given.
    EXPECT_EQ(item_name_for_part(t, "tur"), "Tur");
    EXPECT_EQ(find_tree_item(t, "gone"), nullptr);  // its item index is past the end
    EXPECT_EQ(find_tree_item(t, "extra"), nullptr);  // more ids than item indices
    EXPECT_EQ(item_name_for_part(t, "EXTRA"), "extra");
    EXPECT_EQ(item_name_for_part(t, "Unknown"), "Unknown");

    EXPECT_EQ(df_variant(t, "SHG"), std::nullopt);  // state 0: not available
    // The lookup adds "_df" to the id and ignores case; the answer is lower-cased, not the tree's
    // "shg_DF".
    EXPECT_EQ(df_variant(tree(true), "SHG"), "shg_df");
    EXPECT_EQ(df_variant(tree(true), "shg_df"), std::nullopt);  // looked up as shg_df_df
    EXPECT_TRUE(item_available(t, t.items[0]));
    // State 0x06 counts as available and 0x02 does not.
    EXPECT_FALSE(item_available(t, t.items[1]));
}

TEST(ResearchTreeView, ItemStatesPairNamesToTheShorterListUnderLowerCasedKeys) {
    using Map = std::unordered_map<std::string, std::uint64_t>;
    struct Case {
        const char* name;
        std::vector<std::string> names;
        std::vector<std::uint64_t> values;
        Map want;
    };
    // In the first case the accented letters are two-byte UTF-8 sequences and pass through
    // unchanged, since folding touches ASCII letters alone.
    const std::vector<Case> cases{
        {"ASCII letters only are folded", {"CHS", "Tur", "\xC3\x89t\xC3\xA9"}, {4, 5, 6}, {{"chs", 4}, {"tur", 5}, {"\xC3\x89t\xC3\xA9", 6}}},
        {"more names than values", {"a", "b", "c"}, {1}, {{"a", 1}}},
        {"more values than names", {"a"}, {1, 2, 3}, {{"a", 1}}},
        {"a name met again keeps its last value", {"Gun", "GUN", "x"}, {1, 2, 3}, {{"gun", 2}, {"x", 3}}},
        {"empty", {}, {7}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(research_item_states(c.names, c.values), c.want) << c.name;
}

TEST(PartEntries, EntriesAreReadOnceAndFollowFortReferences) {
    DesignInstall install;
    Assembly assembly = install.assembly();
    DesignRater rater;
    const PartEntry& chassis = part_entry(rater, assembly, "chs");
    ASSERT_TRUE(chassis.object);
    EXPECT_EQ(chassis.object->type_text, "EXTO");
    ASSERT_TRUE(chassis.controller);
    EXPECT_EQ(chassis.controller->payload, 1000);
    EXPECT_EQ(chassis.labels, (std::vector<std::string>{"hull", "tracks"}));
    // Equal addresses show that the lookup in another case returned the stored entry and did not
    // read the part a second time.
    EXPECT_EQ(&part_entry(rater, assembly, "CHS"), &chassis);

    const PartEntry& fort = part_entry(rater, assembly, "FBASE");  // its controller lies two levels down
    ASSERT_TRUE(fort.controller);
    EXPECT_EQ(fort.controller->components.at(0).type_id, 15);
    EXPECT_FALSE(part_entry(rater, assembly, "FMID").controller);  // not a fort: its own list only
    // An unknown part still gets an entry, with no object in it, so callers must test the object
    // before using it.
    EXPECT_FALSE(part_entry(rater, assembly, "nothing").object);
}

TEST(PartEntries, NodeFiguresPairMeshNodesWithNodeRecords) {
    DesignInstall install;
    Assembly assembly = install.assembly();
    DesignRater rater;
    const auto figures = part_node_figures(rater, assembly, "CHS", true);
    ASSERT_EQ(figures.size(), 3u);
    EXPECT_EQ(figures[0].flags, 0x20u);
    EXPECT_EQ(figures[0].density, 2);
    EXPECT_EQ(figures[0].volume, 3);
    EXPECT_EQ(figures[0].area, 1);
    EXPECT_EQ(figures[0].life, 100);
    EXPECT_TRUE(figures[0].root);
    // Both turret nodes are listed here; node 0 is dropped later, when design_machine joins the
    // turret to the chassis.
    EXPECT_EQ(part_node_figures(rater, assembly, "TUR", false).size(), 2u);
    EXPECT_TRUE(part_node_figures(rater, assembly, "SHG", false).empty());  // no mesh
}

// Runs the fixture's tank through the full path from bytes to flat list. Both results are
// dereferenced unchecked, so the tank must remain a readable definition.
std::vector<DesignComponent> tank_design(const DesignRater& rater) {
    const auto definition = formats::parse_unit_definition(DesignInstall::tank(), "tank");
    const auto root = build_part_tree(*definition);
    std::vector<DesignComponent> design;
    collect_design_parts(rater, *root, design);
    return design;
}

TEST(PartEntries, NodeDataRowsPairRecordsWithNodesToTheShorterList) {
    formats::Mesh mesh;
    mesh.nodes.resize(3);
    // Node 0 uses key 1, whose time 4 becomes the area and whose figure 5 becomes the volume.
    // Nodes 1 and 2 have no key to use, so both values are 0.
    mesh.nodes[0].default_pose = 1;
    mesh.nodes[1].default_pose = formats::kNoIndex;
    mesh.nodes[2].default_pose = 7;  // past the keys
    mesh.key_poses.resize(2);
    mesh.key_poses[1].time = 4.0f;
    mesh.key_poses[1].figure = 5.0f;
    const auto record = [](std::uint32_t flags, float life, float density) {
        // The record holds the density as the raw bits of a float in an integer field; an ordinary
        // conversion would store different bits.
        return formats::NodeRecord{flags, life, std::bit_cast<std::uint32_t>(density), "", ""};
    };
    // Rows as flags, life, density, area, volume.
    using Row = std::array<float, 5>;
    struct Case {
        const char* name;
        std::vector<formats::NodeRecord> records;
        std::vector<Row> rows;
    };
    const std::vector<Case> cases{
        {"fewer records than nodes", {record(0x20, 10, 2), record(1, 11, 3)}, {Row{32, 10, 2, 4, 5}, Row{1, 11, 3, 0, 0}}},
        {"more records than nodes",
         {record(0, 1, 1), record(0, 2, 2), record(0, 3, 3), record(0, 4, 4)},
         {Row{0, 1, 1, 4, 5}, Row{0, 2, 2, 0, 0}, Row{0, 3, 3, 0, 0}}},
        {"no records", {}, {}},
    };
    for (const bool root : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<Row> rows;
            for (const NodeFigure& f : node_data_rows(c.records, mesh, root)) {
                rows.push_back({static_cast<float>(f.flags), f.life, f.density, f.area, f.volume});
                EXPECT_EQ(f.root, root);
            }
            EXPECT_EQ(rows, c.rows);
        }
}

TEST(DesignMachine, MergesExternalPartsAndLaysInternalOnesIntoTheirSlots) {
    DesignInstall install;
    Assembly assembly = install.assembly();
    DesignRater rater;
    const auto design = tank_design(rater);
    ASSERT_EQ(design.size(), 4u);
    EXPECT_EQ(design[1].object, "SHG");  // internal parts before the turret
    const auto machine = design_machine(rater, assembly, design);
    ASSERT_TRUE(machine);
    std::vector<std::int32_t> types;
    for (const auto& c : machine->components) types.push_back(c.type_id);
    // The shield generator takes the battery's place; the part in slot 5 of a two-part turret
    // replaces nothing.
    EXPECT_EQ(types, (std::vector<std::int32_t>{5, 9, 2, 1, 24, 27}));
    // Owners run parallel to the six components. Entry 3 names part 2 of the design, the turret,
    // which follows the chassis and the shield generator.
    ASSERT_EQ(machine->owners.size(), 6u);
    EXPECT_EQ(machine->owners[1].part, 0u);
    EXPECT_EQ(machine->owners[1].node, 0u);
    EXPECT_EQ(machine->owners[3].part, 2u);
    // Three chassis nodes and two of the turret, less its node 0, make four; the last is the
    // turret's node 1 and so not a root.
    ASSERT_EQ(machine->figures.size(), 4u);  // three of the chassis, the turret's without its node 0
    EXPECT_EQ(machine->figures[3].density, 3);
    EXPECT_FALSE(machine->figures[3].root);
    EXPECT_EQ(machine->payload, 1000);
    EXPECT_EQ(machine->top_speed, 12);

    auto bare = design;
    bare[0].object = "BARE";  // a chassis without a controller gives no machine
    EXPECT_FALSE(design_machine(rater, assembly, bare));
    auto owed = design;
    // Three parts follow the chassis, so a count of five children cannot be met and no machine is
    // made.
    owed[0].children = 5;
    EXPECT_FALSE(design_machine(rater, assembly, owed));
}

TEST(GunFigures, DamageRangeAndReachOfARound) {
    DesignInstall install;
    Assembly assembly = install.assembly();
    DesignRater rater;
    const GunFigures figures = gun_figures(rater, assembly, "rnd");
    EXPECT_TRUE(figures.found);
    EXPECT_EQ(figures.damage, 10 + 2 + 3 + 1 + 40 + 60);
    EXPECT_EQ(figures.range, 300);
    // The 10 is the node's distance from the origin, the root of 36 + 64.
    EXPECT_FLOAT_EQ(figures.reach, 8 + 10);  // node 1 lies at (6, 8, 0)
    EXPECT_TRUE(gun_figures(rater, assembly, "CHS").found);
    EXPECT_FALSE(gun_figures(rater, assembly, "SHG").found);
    // A part without gun figures is remembered as well, so the failed SHG lookup is one of the
    // three.
    EXPECT_EQ(rater.guns.size(), 3u);
}

TEST(DesignParts, FlatteningOrdersChildrenAndTitlesParts) {
    DesignRater rater;
    rater.tree = tree();
    DesignNode root{"chs", {{"a", {}, 7, 2}, {"b", {}, 0, 4}, {"c", {}, 2, 3}, {"tur", {{"d", {}, 0, 5}}, 1, 1}}, 0, 0};
    std::vector<DesignComponent> out;
    collect_design_parts(rater, root, out);
    std::vector<std::string> names;
    for (const auto& c : out) names.push_back(c.object);
    // Kinds 2 and 3 come first, by slot, then the mounted parts b and tur. A child follows its own
    // parent directly, as d does. Names found in the tree take its spelling.
    EXPECT_EQ(names, (std::vector<std::string>{"CHS", "c", "a", "b", "Tur", "d"}));
    EXPECT_EQ(out[0].title, "Heavy chassis (C1)");
    EXPECT_EQ(out[1].title, "c");
    // Counts direct children alone: d belongs to the turret.
    EXPECT_EQ(out[0].children, 4u);
    EXPECT_EQ(out[0].library, "objects.rlb");
    EXPECT_EQ(out[4].slot, 1);
    EXPECT_EQ(out[4].kind, 1);
}

TEST(DesignParts, NameFieldsAndSlashes) {
    std::vector<std::uint8_t> out;
    push_name32(out, std::string(40, 'x'));
    push_name32(out, "\xC3\xA9");
    push_name32(out, "\xE2\x82\xAC");
    // Each name fills 32 bytes whatever its length, so the three start at 0, 32 and 64. At most 31
    // carry text and a zero follows; é becomes the single byte E9, and the euro sign, which has
    // none, becomes FF.
    ASSERT_EQ(out.size(), 96u);
    EXPECT_EQ(out[30], 'x');
    EXPECT_EQ(out[31], 0);
    EXPECT_EQ(out[32], 0xE9);
    EXPECT_EQ(out[33], 0);
    EXPECT_EQ(out[64], 0xFF);
    EXPECT_EQ(normalise_slashes("UNITS\\a\\b.def"), "UNITS/a/b.def");
}

}  // namespace
}  // namespace halvore::world
