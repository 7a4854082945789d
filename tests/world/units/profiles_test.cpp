/*
 * Checks how building sites, carrier transfer rates and hallway places are set up from archives on
 * disk. BuildingInstall writes a small install into a temp folder, and the tests build an Assembly
 * over it for new_site and building_places, while transfer_rates takes the folder path instead.
 * Economy carries sites, ore stores, cached rates and the jitter from one call to the next, so the
 * order of calls within a test decides the expected numbers. The last tests follow hallway
 * vertices and controller references into Places, first for single objects and then for a whole
 * Play.
 */
#include "world/units/profiles.hpp"

#include <bit>

#include <gtest/gtest.h>

#include "tests/support/arealmap_writer.hpp"
#include "tests/support/script_writer.hpp"
#include "tests/world/design_fixture.hpp"
#include "world/play/play.hpp"

namespace halvore::world {
namespace {

using test_fixture::member;
using test_fixture::part;

// The value is stored as the raw bits of the float, not as a converted integer, so 5 goes in as
// 0x40A00000.
test::VarFixtureParam value(std::string name, float v) { return {std::move(name), 3, {std::bit_cast<std::uint32_t>(v)}}; }

// The two members list the transfer rates in opposite order and with different numbers, so a
// mix-up of members or of the on-board and off-board names shows in the results. The lower-case
// "use_ore" is deliberate: names are matched with their case, and the site test expects that value
// to stay 0.
std::vector<std::uint8_t> profiles() {
    return test::write_vtar(
        {member("prof_mine.var", test::write_var_file({value("Transfer_Power_Out", 5), value("Use_Power", 2),
                                                       value("use_ore", 9), value("Transfer_Ore_OffBoard", 3),
                                                       value("Transfer_Ore_OnBoard", 4)})),
         member("prof_trn.var", test::write_var_file({value("Transfer_Ore_OnBoard", 7), value("Transfer_Ore_OffBoard", 8)}))});
}

// A mine whose root controller has two batteries, an efficiency the fitting in its slot 2
// replaces, a repair unit and one working part; its mesh archive holds a hallway.
struct BuildingInstall {
    test::TempDir dir;

    BuildingInstall() {
        // Only the started side points at a reference group; -1 leaves the stopped side without
        // points.
        auto working = part(25, 1, 0);
        working.started = 0;
        working.stopped = -1;
        // The order matters: the fitting is hung on slot 2, which is the component with 0.75,
        // counting from 0. The later 0.9 stays in the list to show that the first efficiency wins.
        test::ControllerFixture mine{
            .components = {part(19, -1, 0, {100}, 20), part(19, 3, 0, {-1}, 5), part(26, 0, 0, {0.75f}),
                           part(15, -1, 0, {3, 4}, 6), working, part(26, 0, 0, {0.9f})}};
        // The point sits in the last three of the six values, so group 0 yields {7, 8, 9}, which
        // the working part reports as its started point.
        mine.groups = {{{.values = {0, 0, 0, 7, 8, 9}}}, {{.values = {0, 0, 0, 1, 2, 3}}}};
        auto mesh = test::mesh_members({.nodes = {test_fixture::mesh_node(test_fixture::kNone, 0)}});
        // One vertex for each case: 0x1 gives nothing, 0x8 and 0x4000 each give a place, and
        // 0x10000 gives the landing point. The x coordinate equals the vertex index, so a result
        // can be traced back to its vertex.
        mesh.push_back(test::hallway_member({{{0, 0, 0}, 0x1}, {{1, 0, 0}, 0x8, 4}, {{2, 0, 0}, 0x10000}, {{3, 0, 0}, 0x4000}}, {}));
        dir.write("bases.rlb",
                  test::write_vtar({member("mine.msh", test::write_vtar(mesh)), member("mine.ctl", test::write_controller(mine)),
                                    member("fit.ctl", test::write_controller({.components = {part(26, 9, 0, {0.5f})}})),
                                    member("plain.msh", test::write_mesh({.nodes = {test_fixture::mesh_node(test_fixture::kNone, 0)}}))}));
        // PLAIN shares the controller of MINEB and differs in its mesh, a bare one instead of an
        // archive with a hallway, so a refusal of PLAIN comes from the mesh.
        dir.write("objects.rlb",
                  test::write_objects_library({{"MINEB", "EXTO", {{"bases.rlb", "mine.msh"}, {"bases.rlb", "mine.ctl"}}},
                                               {"FIT", "INTO", {{"bases.rlb", "fit.ctl"}}},
                                               {"PLAIN", "EXTO", {{"bases.rlb", "plain.msh"}, {"bases.rlb", "mine.ctl"}}}}));
        dir.write("UNITS/Mine.def", test::write_unit_definition({{.name = "bases.rlb", .object = "MINEB", .children = 1},
                                                                 {.name = "bases.rlb", .object = "FIT", .parent_node = 2, .class_ = 3}}));
        dir.write("UNITS/Plain.def", test::write_unit_definition({{.name = "bases.rlb", .object = "PLAIN"}}));
        dir.write("behpsp.res", profiles());
    }

    // Every call makes a fresh assembly over the same folder, so tests share no loaded state
    // through it.
    Assembly assembly() const {
        auto a = new_assembly(dir.path());
        EXPECT_TRUE(a) << a.error().report();
        return std::move(*a);
    }
};

// Follows one Economy through three new sites and one repeated call. Each new site moves the
// jitter on, so the expected strides depend on the calls before them.
TEST(BuildingSites, ProfileBatteryRepairAndTimers) {
    BuildingInstall install;
    Assembly assembly = install.assembly();
    Economy economy;
    economy.jitter = {1, 0};
    const Site& site = new_site(economy, assembly, 42, 0x80000004, "UNITS/Mine.def", 1000);
    EXPECT_EQ(site.target, 42u);
    EXPECT_EQ(site.type_word, 0x80000004u);
    EXPECT_EQ(site.power_out, 5);
    EXPECT_EQ(site.use_power, 2);
    EXPECT_EQ(site.use_ore, 0);  // the table has it only as "use_ore"
    EXPECT_EQ(site.off_board, 3);
    EXPECT_EQ(site.on_board, 4);
    EXPECT_EQ(site.efficiency, 0.5f);  // the fitting took the first efficiency's place
    EXPECT_EQ(site.level, 1);
    EXPECT_EQ(site.battery.capacity, -1);  // one battery has a negative capacity
    // The outputs of both batteries add up, 20 + 5, while a negative capacity in one of them makes
    // the whole capacity -1.
    EXPECT_EQ(site.battery.output, 25);
    EXPECT_EQ(site.battery.charge, 1);
    // The first battery has node -1, so the node comes from the second one.
    EXPECT_EQ(site.battery_node, 3u);
    // The assertion stops the test before the optional repair unit is read.
    ASSERT_TRUE(site.repair);
    EXPECT_EQ(site.repair->unit.rate, 3);
    EXPECT_EQ(site.repair->unit.cost, 4);
    EXPECT_EQ(site.repair->unit.power, 6);
    EXPECT_EQ(site.repair->node, std::nullopt);
    // The first power time is 250 ms on, shifted by a jitter draw of 2 out of 65536: 1250 + (2 /
    // 65536 - 0.5) * 62.5 is about 1218.75.
    EXPECT_EQ(site.next_power_ms, 1000 + 250 + (2 / 65536.0 - 0.5) * 62.5);
    EXPECT_EQ(site.last_power_ms, 1000);
    EXPECT_EQ(site.next_takt_ms, 1000);
    EXPECT_EQ(site.last_takt_ms, 1000);
    // For these small values, the new first half is twice the old first xor the old second, and
    // the new second half is the old first halved xor the new first. So {1, 0} becomes {2, 2},
    // then {6, 7}, then {11, 8} over the three new sites.
    EXPECT_EQ(economy.jitter, (Stride{2, 2}));
    EXPECT_EQ(economy.ore.at(42).amount, 0);
    EXPECT_EQ(economy.ore.at(42).maximum, 500);

    // The second time the same site comes back and the jitter stays.
    EXPECT_EQ(&new_site(economy, assembly, 42, 0x80000008, "UNITS/Plain.def", 5), &economy.sites[0]);
    // The target id alone finds the site: the type word, the definition and the time all differed
    // in the second call.
    EXPECT_EQ(economy.sites.size(), 1u);
    EXPECT_EQ(economy.jitter, (Stride{2, 2}));

    // A storage keeps its ore; its profile member is missing, and the unit has no controller.
    economy.ore[7] = {120, 9};
    const Site& store = new_site(economy, assembly, 7, 0x80000008, "UNITS/None.def", 0);
    EXPECT_EQ(economy.ore.at(7).amount, 120);
    // Only the amount of 120 survives; the old maximum of 9 gives way to the one for this type
    // word.
    EXPECT_EQ(economy.ore.at(7).maximum, 4000);
    EXPECT_EQ(store.on_board, 0);
    EXPECT_EQ(store.efficiency, 1);
    EXPECT_EQ(store.battery.capacity, 0);
    EXPECT_EQ(store.battery.output, 0);
    EXPECT_EQ(store.battery_node, std::nullopt);
    EXPECT_FALSE(store.repair);
    EXPECT_EQ(economy.jitter, (Stride{4 ^ 2, 1 ^ 6}));
    // A type without a profile: all five values 0.
    const Site& other = new_site(economy, assembly, 8, 0x80000020, "UNITS/Mine.def", 0);
    EXPECT_EQ(other.power_out + other.use_power + other.use_ore + other.off_board + other.on_board, 0);
    EXPECT_EQ(economy.jitter, (Stride{12 ^ 7, 3 ^ 11}));
    EXPECT_EQ(economy.ore.at(8).maximum, 0);
}

// Rates are cached per type word in the Economy, failures included, so each scenario below needs
// its own Economy.
TEST(BuildingSites, CarrierRatesAreReadOnce) {
    BuildingInstall install;
    Economy economy;
    const CarrierRates trn = transfer_rates(economy, install.dir.path(), 0x1002000);
    EXPECT_EQ(trn.on_board, 7);
    EXPECT_EQ(trn.off_board, 8);
    const CarrierRates bld = transfer_rates(economy, install.dir.path(), 0x1004000);  // no prof_bld.var
    EXPECT_EQ(bld.on_board + bld.off_board, 0);
    EXPECT_EQ(transfer_rates(economy, install.dir.path(), 0x1008000).on_board, 0);
    // The zeros for the missing prof_bld.var count as an entry, next to the rates from
    // prof_trn.var.
    EXPECT_EQ(economy.unit_rates.size(), 2u);  // the one without a profile is not kept

    test::TempDir damaged;
    damaged.write("behpsp.res", std::string_view("not an archive"));
    Economy spoilt;
    EXPECT_EQ(transfer_rates(spoilt, damaged.path(), 0x1002000).off_board, 0);
    // An unreadable archive is remembered as zeros too, so it is not tried again for this type.
    EXPECT_EQ(spoilt.unit_rates.size(), 1u);

    test::TempDir empty;
    Economy later;
    EXPECT_EQ(transfer_rates(later, empty.path(), 0x1002000).on_board, 0);
    empty.write("behpsp.res", profiles());
    EXPECT_EQ(transfer_rates(later, empty.path(), 0x1002000).on_board, 0);  // kept from the first call
}

TEST(BuildingPlaces, PlacePointsOfOneGroupInListOrder) {
    // Only values 3 to 5 carry the point; the nines around them would show up if the wrong slice
    // were taken.
    const auto reference = [](std::int32_t group, std::uint32_t x, std::uint32_t y, std::uint32_t h) {
        formats::Reference r;
        r.group = group;
        r.values = {9, 9, 9, x, y, h, 9, 9, 9};
        return r;
    };
    formats::Controller controller;
    // Group 1 appears twice with group 2 between, which tests both the filter and the kept order.
    // The entry with group -1 must not be found even when -1 is asked for, as -1 means no group.
    controller.references = {reference(1, 10, 11, 12), reference(2, 20, 21, 22), reference(1, 30, 31, 32),
                             reference(-1, 40, 41, 42)};
    using Points = std::vector<std::array<std::uint32_t, 3>>;
    struct Case {
        std::int32_t group;
        Points points;
    };
    for (const Case& c : {Case{1, {{10, 11, 12}, {30, 31, 32}}}, Case{2, {{20, 21, 22}}}, Case{3, {}}, Case{-1, {}}})
        EXPECT_EQ(collect_place_points(controller, c.group), c.points) << c.group;
    EXPECT_TRUE(collect_place_points(formats::Controller{}, 1).empty());
}

TEST(BuildingPlaces, HallwayPlacesAndWorkingParts) {
    BuildingInstall install;
    Assembly assembly = install.assembly();
    formats::MissionData mission;
    mission.objects = {{.kind = 0, .type_name = "UNITS/Mine.def"}, {.kind = 1, .type_name = "UNITS/Mine.def"},
                       {.kind = 0, .type_name = "UNITS/Plain.def"}};
    // The third argument picks the mission object and the last is the target id, which also seeds
    // rand as 42 + 1.
    const auto places = building_places(assembly, mission, 0, 42);
    ASSERT_TRUE(places);
    EXPECT_EQ(places->target, 42u);
    EXPECT_EQ(places->part, 0u);
    ASSERT_EQ(places->places.size(), 2u);
    // The index is that of the vertex in the hallway, not a running number, so the two places are
    // 1 and 3.
    EXPECT_EQ(places->places[0].index, 1u);
    EXPECT_EQ(places->places[0].vertex.joint, 4u);
    EXPECT_EQ(places->places[1].index, 3u);
    EXPECT_TRUE(places->places[1].occupants.empty());
    ASSERT_TRUE(places->landing);
    EXPECT_EQ(places->landing->position.x, 2);
    EXPECT_EQ(places->rand, 43u);
    EXPECT_EQ(places->last_ms, std::nullopt);
    ASSERT_EQ(places->parts.size(), 1u);
    EXPECT_EQ(places->parts[0].node, 1);
    EXPECT_EQ(places->parts[0].started, (std::vector<std::array<std::uint32_t, 3>>{{7, 8, 9}}));
    EXPECT_TRUE(places->parts[0].stopped.empty());

    EXPECT_FALSE(building_places(assembly, mission, 1, 42));  // a robot
    EXPECT_FALSE(building_places(assembly, mission, 2, 42));  // a mesh without a hallway
    // Object 3 is one past the end of the mission's list and gives no places instead of an error.
    EXPECT_FALSE(building_places(assembly, mission, 3, 42));

    formats::HallWay outside;
    // Neither vertex has 0x8 or 0x4000, the bits of the two places above, and the 0x10000 bit
    // alone is not enough to get a Places.
    outside.vertices = {{{0, 0, 0}, 0x1}, {{0, 0, 0}, 0x10000 | 0x2}};
    EXPECT_FALSE(new_places(outside, 1, 0));
}

// Every object id below the number of targets is looked at through the battle's object list.
TEST(BuildingPlaces, RebuildingReplacesThePlaces) {
    BuildingInstall install;
    formats::MissionData mission;
    mission.objects = {{.kind = 0, .type_name = "UNITS/Mine.def"}, {.kind = 1, .type_name = "UNITS/Mine.def"},
                       {.kind = 0, .type_name = "UNITS/Plain.def"}};
    Play play;
    play.assembly = install.assembly();
    // The position is the object id and the value is the mission object: ids 1, 3 and 4 are mines,
    // id 0 is the plain building and id 2 the robot. The spawned entry at id 5 lies past the five
    // targets and is not looked at.
    play.battle.objects = {2, 0, 1, 0, 0, kSpawnedObjectBase};
    play.battle.combat.targets.resize(5);
    // A stale entry that must be gone after the rebuild.
    play.places = {Places{.target = 99}};
    rebuild_places(play, mission);
    std::vector<std::uint64_t> targets;
    for (const Places& p : play.places) targets.push_back(p.target);
    EXPECT_EQ(targets, (std::vector<std::uint64_t>{1, 3, 4}));
    EXPECT_EQ(play.places[0].places.size(), 2u);

    play.battle.combat.targets.resize(4);  // id 4 has no target any more
    rebuild_places(play, mission);
    EXPECT_EQ(play.places.size(), 2u);
}

}  // namespace
}  // namespace halvore::world
