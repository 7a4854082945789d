/*
 * Checks how robot designs are rated, priced, classified and named. A DesignRater is read from the
 * ini file and a research tree, and then passed with an Assembly and a tree of DesignNodes to the
 * rating and naming functions. Cost and type word need only the tree, so those tests fill the
 * rater by hand. The expected figures are written as the sums they come from, which keeps each
 * contribution visible.
 */
#include "world/units/ratings.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "tests/world/rating_fixture.hpp"

namespace halvore::world {
namespace {

using test_fixture::rated_design;
using test_fixture::RatingInstall;
using test_fixture::rating_tree;
using test_fixture::tree_item;

TEST(DesignRatings, RangeFromTheGameIni) {
    struct Case {
        const char* ini;
        std::array<float, 4> range;  // offence min, max, defence min, max
    };
    // Exactly "0" for NORMALIZE turns the ini's limits off and gives 0 to 100, whereas "00" does
    // not. Section and key names ignore case in the keys, a value that is no number leaves the
    // default, and exponents are read, so -2.5e1 is -25. Keys in another section have no effect.
    const Case cases[] = {
        {"[TEMP]\nNORMALIZE=0\nOFFENCE_MIN=5\nOFFENCE_MAX=9\n", {0, 100, 0, 100}},
        {"[TEMP]\nNORMALIZE=00\nOFFENCE_MIN=5\n", {5, 6550, 0, 24400}},
        {"[TEMP]\nnormalize=1\noffence_max=abc\nDEFENCE_MIN=-2.5e1\n", {0, 6550, -25, 24400}},
        {"[TEMP]\nDEFENCE_MAX=300\n", {0, 6550, 0, 300}},
        {"[OTHER]\nNORMALIZE=0\n", {0, 6550, 0, 24400}},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        dir.write("Grey_3D.ini", std::string_view(c.ini));
        const DesignRater rater = read_design_ratings(dir.path(), rating_tree(), 3);
        EXPECT_EQ((std::array{rater.offence_min, rater.offence_max, rater.defence_min, rater.defence_max}), c.range)
            << c.ini;
        // The chassis count is passed through from the caller, and no part is loaded yet.
        EXPECT_EQ(rater.chassis_sizes, 3u);
        EXPECT_TRUE(rater.parts.empty());
    }
    // Without an ini file the same defaults apply as for an ini without the section.
    test::TempDir none;
    const DesignRater rater = read_design_ratings(none.path(), rating_tree(), 4);
    EXPECT_EQ(rater.offence_max, 6550);
    EXPECT_EQ(rater.defence_max, 24400);
}

// Rates a chassis with its turret and gun, then repeats the rating to show that it needs no
// further reads.
TEST(DesignRatings, StatisticsOfAWholeDesign) {
    RatingInstall install;
    Assembly assembly = install.assembly();
    DesignRater rater = read_design_ratings(install.dir.path(), rating_tree(), 4);
    const auto stats = compute_design_stats(rater, assembly, rated_design());
    ASSERT_TRUE(stats);
    // Figures 4 x 1 + 2 x 3, 4 x 0.5 + 1 x 4 and (turret) 4 x 2 + 3 x 1; parts 1020.
    EXPECT_FLOAT_EQ(stats->mass, 1047);
    // The spare payload is 963, and the speed below uses it as a share of the payload of 2000: 20
    // * 0.5 * 0.5 * 1.4815 is about 7.41.
    EXPECT_FLOAT_EQ(stats->spare_payload, 10 + 2000 - 1047);
    EXPECT_FLOAT_EQ(stats->speed, 20 * 0.5f * 0.5f * (1 + 963.0f / 2000));
    EXPECT_FLOAT_EQ(stats->defence, 100 / 2.0f + 0.5f * 10);
    // Damage 10 at one shot every 250 ms makes four shots a second, so 40.
    EXPECT_FLOAT_EQ(stats->firepower, 10 * 1000 / 250.0f);
    EXPECT_FLOAT_EQ(stats->guns, 10);
    // This comes to 85 + 30 = 115.
    EXPECT_FLOAT_EQ(stats->hit_points, (100 + 50 + 20) / 2.0f + 6 * 0.5f * 10);
    EXPECT_FLOAT_EQ(stats->sensor_range, 150);
    // Pins the position of the sensor range in the flat list of values, which callers reach by
    // index.
    EXPECT_EQ(design_stats_values(*stats)[7], 150);

    // Rating again reads nothing from the archives.
    const AssemblyReads reads = assembly.reads;
    ASSERT_TRUE(compute_design_stats(rater, assembly, rated_design()));
    EXPECT_EQ(assembly.reads.libraries + assembly.reads.meshes + assembly.reads.controllers + assembly.reads.node_tables,
              reads.libraries + reads.meshes + reads.controllers + reads.node_tables);

    // An unknown root part gives no statistics at all, not zeros.
    EXPECT_FALSE(compute_design_stats(rater, assembly, DesignNode{"tur_missing", {}, -1, 0}));
}

// Drives the formulas into their zero divisors and caps with a single chassis that carries its own
// gun mount.
TEST(DesignRatings, GunsArmourAndSpeedLimits) {
    RatingInstall install;
    // The gun's mount fires every 0 ms and holds 0.9 rounds; the armour's divisor is 0.
    auto mount = test_fixture::labelled(test_fixture::part(2, 0, 0, {0.9f, 0, 0, 0}), "");
    // The round is found by this name in the objects library, which is why "rnd" is listed there
    // below.
    mount.member = "rnd";
    test::ControllerFixture chassis{.payload = 0,
                                    .components = {test_fixture::part(5, 0, 0, {100}), test_fixture::part(27, -1, 0, {1, 0}), mount}};
    chassis.triples[2] = {0, 20, 0};
    install.write("fast.rlb", test::write_vtar({test_fixture::member("fast.ctl", test::write_controller(chassis)),
                                                test_fixture::member("chassis.msh", test::write_mesh({.nodes = {test_fixture::mesh_node(test_fixture::kNone, 0)}, .keys = {test_fixture::figure_key(1, 1)}})),
                                                test_fixture::member("chassis.ndp", test::write_ndp_table({test_fixture::ndp(30, 1)}))}));
    install.write("objects.rlb",
                  test::write_objects_library({{"fast", "EXTO", {{"fast.rlb", "chassis.msh"}, {"fast.rlb", "fast.ctl"}, {"fast.rlb", "chassis.ndp"}}},
                                               {"rnd", "EXTO", {{"parts.rlb", "round.ctl"}, {"parts.rlb", "round.ndp"}}}}));
    // Made after the files are written, so that it works on the objects library with "fast" and
    // "rnd".
    Assembly assembly = install.assembly();
    DesignRater rater = read_design_ratings(install.dir.path(), rating_tree(), 4);
    const auto stats = compute_design_stats(rater, assembly, DesignNode{"fast", {}, -1, 0});
    ASSERT_TRUE(stats);
    EXPECT_FLOAT_EQ(stats->firepower, 10 * 1000);  // an interval of 0 counts as 1
    EXPECT_EQ(stats->guns, 0);                     // 0.9 rounds make no gun
    EXPECT_EQ(stats->speed, 20);                   // capped at the top speed; payload 0 gives factor 1
    // The division by the zero divisor is let through as infinity for the defence, but the hit
    // points are held at the largest finite float.
    EXPECT_EQ(stats->defence, std::numeric_limits<float>::infinity());
    EXPECT_EQ(stats->hit_points, std::numeric_limits<float>::max());
}

// Sums the costs over the whole design tree, while a single item that can't be built makes the
// whole design unavailable.
TEST(DesignRatings, CostCountsItemsAndAvailability) {
    DesignRater rater;
    rater.tree = rating_tree();
    const DesignCost cost = design_cost(rater, rated_design());
    EXPECT_EQ(cost.ore, 200 + 70 + 20);
    EXPECT_EQ(cost.power, 100 + 50 + 10);
    EXPECT_FALSE(cost.available);  // the gun is researched but not buildable

    DesignNode built = rated_design();
    // Dropping the turret's child removes the gun, and with it 20 ore and the only obstacle to
    // availability.
    built.children[0].children.clear();
    EXPECT_TRUE(design_cost(rater, built).available);
    // An item that is not in the tree adds no cost, so the ore stays at 200 + 70, but it still
    // blocks the design.
    built.children.push_back({"no_item", {}, 3, 3});
    const DesignCost missing = design_cost(rater, built);
    EXPECT_EQ(missing.ore, 270);
    EXPECT_FALSE(missing.available);
    rater.tree = rating_tree(true);  // a full tree does not make the cost available
    EXPECT_FALSE(design_cost(rater, rated_design()).available);
}

TEST(DesignRatings, TypeWordFromTheTurretItem) {
    struct Case {
        std::array<std::uint8_t, 6> tail;
        std::uint32_t word;
    };
    // The first three bytes select the word together: with 0 and 8 the third byte decides, and
    // only for 17 does the fifth byte choose further. With 9 and 33 the first byte decides, and
    // not in rising order, since 7 gives a lower word than 5. Any combination not matched gives 0.
    const Case cases[] = {
        {{0, 8, 16, 0, 0, 0}, 0x80000040}, {{0, 8, 17, 0, 1, 0}, 0x80010000}, {{0, 8, 17, 0, 3, 0}, 0x80040000},
        {{0, 8, 17, 0, 4, 0}, 0},          {{0, 8, 18, 0, 0, 0}, 0x80000400}, {{0, 8, 19, 0, 0, 0}, 0x80000004},
        {{0, 8, 20, 0, 0, 0}, 0x80000010}, {{0, 8, 21, 0, 0, 0}, 0x80000008}, {{0, 8, 24, 0, 0, 0}, 0x80000200},
        {{0, 8, 25, 0, 0, 0}, 0x80001000}, {{0, 8, 26, 0, 0, 0}, 0x80000002}, {{0, 8, 29, 0, 0, 0}, 0x80100000},
        {{0, 8, 30, 0, 0, 0}, 0x80200000}, {{0, 8, 22, 0, 0, 0}, 0},          {{3, 9, 33, 0, 0, 0}, 0x01002000},
        {{4, 9, 33, 0, 0, 0}, 0x01004000}, {{5, 9, 33, 0, 0, 0}, 0x01010000}, {{6, 9, 33, 0, 0, 0}, 0x01020000},
        {{7, 9, 33, 0, 0, 0}, 0x01008000}, {{3, 9, 32, 0, 0, 0}, 0},          {{3, 7, 33, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        formats::ResearchTable table;
        table.items = {tree_item("t", 0, {}, c.tail)};
        // The spelling differs from the "TUR" in the design on purpose: part ids are matched
        // without regard to case.
        table.part_ids = {"Tur"};
        table.part_items = {0};
        DesignRater rater;
        rater.tree = collect_tree_items(table, false);
        // The turret is the child whose last field is 1, wherever it stands; the armour before it
        // must be skipped.
        const DesignNode design{"chs", {{"armour", {}, 0, 2}, {"TUR", {}, 1, 1}}, -1, 0};
        EXPECT_EQ(design_type_mask(rater, design), c.word) << int(c.tail[0]) << " " << int(c.tail[2]);
        // With this chassis name the result is kAirDesign, whatever word the turret would give.
        EXPECT_EQ(design_type_mask(rater, DesignNode{"Ab", design.children, -1, 0}), kAirDesign);
        EXPECT_EQ(design_type_mask(rater, DesignNode{"chs", {{"TUR", {}, 1, 2}}, -1, 0}), 0u);  // no turret
    }
    // Classes lie 0x2000 apart from 0x01002000 on, so 0x01020000 is 0x1E000 / 0x2000 = 15, the
    // last one. The next step would be 16, and 0x01003000 falls between two classes, so neither
    // has an index.
    EXPECT_EQ(robot_class_index(0x01002000), 0u);
    EXPECT_EQ(robot_class_index(0x01020000), 15u);
    EXPECT_EQ(robot_class_index(0x01022000), std::nullopt);
    EXPECT_EQ(robot_class_index(0x01003000), std::nullopt);
    EXPECT_EQ(robot_class_index(0x01000000), std::nullopt);  // below the first class: wraps far past 15
}

TEST(DesignRatings, ChassisCodeAndDisplayName) {
    RatingInstall install;
    Assembly assembly = install.assembly();
    DesignRater rater = read_design_ratings(install.dir.path(), rating_tree(), 4);
    const formats::StringTable strings{{6201, "Builder"}, {6205, "Unknown"}};
    // "m" third, ChassisType 3 from behpsp.res (though the object names other.res), a builder turret.
    EXPECT_EQ(chassis_code(rater, assembly, rated_design()), "MWB");
    // A number of 0 is shown as X, and the class name follows from the string table. With an empty
    // table the name ends in the space after the number.
    EXPECT_EQ(design_display_name(rater, assembly, rated_design(), 0, strings), "MWB-X Builder");
    EXPECT_EQ(design_display_name(rater, assembly, rated_design(), 1207, {}), "MWB-1207 ");

    // The letter in the name is not the code's letter: "r_b" gives L and "r_l" gives S. A name of
    // only two characters has no third letter and gets a question mark.
    struct Case {
        const char* chassis;
        const char* code;
    };
    // Sizes by the third letter; an unknown part has no var member; no turret is no robot class.
    for (const Case& c : {Case{"r_b", "L??"}, Case{"x_H1", "S??"}, Case{"r_l", "S??"}, Case{"r_T", "T??"},
                          Case{"r_z", "???"}, Case{"r_", "???"}})
        EXPECT_EQ(chassis_code(rater, assembly, DesignNode{c.chassis, {}, -1, 0}), c.code) << c.chassis;
    EXPECT_EQ(design_display_name(rater, assembly, DesignNode{"ab", {}, -1, 0}, 3, strings), "?\?\?-3 Unknown");
}

}  // namespace
}  // namespace halvore::world
