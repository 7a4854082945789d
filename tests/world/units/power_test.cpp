/*
 * Checks what a unit weighs and how its power is shared out. Heft places component weights on the
 * nodes that carry them, and mass, engine power and load margin are worked out from that record,
 * leaving out hidden nodes. A tick then turns battery output into a supply for the elapsed time,
 * gathers what each class asks, and serves the classes in a fixed priority until nothing is left.
 * The last test builds the power record from a unit's controller components. Asks and levels share
 * one index order: repair at 0, device classes 1 and 2 at their own numbers, engines at 3, guns at
 * 4.
 */
#include "world/units/power.hpp"
#include "world/units/robot.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/world/design_fixture.hpp"

namespace halvore::world {
namespace {

using test_fixture::DesignInstall;
using test_fixture::part;

// Each node's term in the mass ends with its devices, so a component placed on the wrong node
// shows up once a node is hidden. The four terms 12, 22, 2 and 8 make 44, and the 0.5 without a
// node brings the mass to 44.5.
TEST(Heft, ComponentsAreWeighedOnTheNodesTheyHangOn) {
    DesignInstall install;
    Assembly assembly = install.assembly();
    const Heft heft = heft_for_unit(assembly, "UNITS/Tank.def");
    ASSERT_EQ(heft.nodes.size(), 4u);  // the chassis' three, the turret's node 1
    EXPECT_EQ(heft.nodes[3].part, 1u);
    EXPECT_EQ(heft.nodes[3].node, 1u);
    EXPECT_EQ(heft.nodes[0].weight, 6);
    EXPECT_EQ(heft.nodes[0].flags, 0x20u);
    EXPECT_TRUE(heft.nodes[0].root);
    EXPECT_FALSE(heft.nodes[3].root);
    // The shield generator in the battery's place on chassis node 0; the engine and the turret's
    // drive (on turret node 0, which hangs on chassis node 1) on chassis node 1.
    EXPECT_EQ(heft.nodes[0].devices, 4);
    EXPECT_EQ(heft.nodes[1].devices, 10 + 7);
    EXPECT_EQ(heft.nodes[2].devices, 2);
    EXPECT_EQ(heft.nodes[3].devices, 1);
    EXPECT_EQ(heft.devices, 0.5f);  // the armour component has no node
    EXPECT_EQ(heft.per_area, 2);
    EXPECT_EQ(heft.payload, 1000);
    ASSERT_EQ(heft.engines.size(), 1u);
    EXPECT_EQ(heft.engines[0].value, 50);
    EXPECT_EQ(heft.engines[0].node, 1u);

    // Terms 6 + 2 + 4, 4 + 1 + 17, 2 and 3 + 4 + 1.
    EXPECT_FLOAT_EQ(heft_mass(heft, std::vector<std::optional<sim::Life>>{}), 44.5f);
    const auto [power, margin] = heft_power(heft);
    EXPECT_EQ(power, 50);
    EXPECT_FLOAT_EQ(margin, (10 + 1000 - 44.5f) / 1000);

    // Lives are indexed by part. The chassis has none and keeps its full weight; hiding turret
    // node 1 drops the last term, 3 + 4 + 1 = 8, which leaves 36.5.
    std::vector<std::optional<sim::Life>> lives(2);
    lives[1].emplace().nodes.resize(2);
    lives[1]->nodes[1].status = sim::kNodeHidden;
    EXPECT_FLOAT_EQ(heft_mass(heft, lives), 44.5f - 8);
    // The overload that takes a target must agree with the one that takes bare lives.
    sim::Target target;
    target.parts.resize(2);
    target.parts[1].life = lives[1];
    EXPECT_FLOAT_EQ(heft_mass(heft, target), 44.5f - 8);
    EXPECT_TRUE(node_hidden(target, 1, 1));

    EXPECT_TRUE(heft_for_unit(assembly, "UNITS/None.def").nodes.empty());

    // Parts that hang on each other in a ring leave their node-0 components unplaced.
    const std::vector<RobotPart> ring{{"CHS", nullptr, -1, -1}, {"TUR", nullptr, 1, 0}};
    // The second part names index 1, itself, as its parent. The walk up to a chassis node must end
    // without one, so the turret drive's 7 joins the armour's 0.5 as loose weight.
    const Heft loose = build_heft(assembly, "UNITS/Tank.def", ring, 0);
    EXPECT_FLOAT_EQ(loose.devices, 0.5f + 7);
}

TEST(Heft, LifeRatios) {
    std::vector<std::optional<sim::Life>> lives(1);
    // In order: half alive, more life than the maximum (capped at 1), destroyed with a maximum of
    // 0 (must give 0, not a division by zero), and an untouched node, which counts as whole. So do
    // a node index past the end and a part without lives.
    lives[0].emplace().nodes = {{.life = 5, .max = 10}, {.life = 20, .max = 10}, {.max = 0, .destroyed = true}, {}};
    EXPECT_EQ(node_life_ratio(lives, 0, 0), 0.5f);
    EXPECT_EQ(node_life_ratio(lives, 0, 1), 1.0f);
    EXPECT_EQ(node_life_ratio(lives, 0, 2), 0.0f);
    EXPECT_EQ(node_life_ratio(lives, 0, 3), 1.0f);
    EXPECT_EQ(node_life_ratio(lives, 0, 9), 1.0f);
    EXPECT_EQ(node_life_ratio(lives, 4, 0), 1.0f);
    // With no nodes or engines the margin is just (10 - 4) / 10 = 0.6. A payload that is not a
    // number passes through to the margin.
    Heft empty;
    empty.payload = 10;
    empty.devices = 4;
    EXPECT_FLOAT_EQ(heft_power(empty).second, 0.6f);
    empty.payload = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(heft_power(empty).second));
}

// One battery, fully charged and tied to no node, so no damage can cut it off. Levels start at 1,
// which lets a test tell a class that was set to 0 from one left alone.
Power supply(float output, float capacity = 0) {
    Power power;
    power.batteries.push_back({{capacity, output, 1}, std::nullopt});
    power.levels.fill(1);
    return power;
}

sim::Gun gun(float capacitor, float charge, float power) {
    sim::Gun g;
    g.capacitor = capacitor;
    g.charge = charge;
    g.power = power;
    return g;
}

// Of the 10 supplied, engines (6) and repair (2) are met in full. Device class 2 asks 4 and gets
// the last 2, hence its level 0.5; class 1 and the guns get nothing, but only the guns' level
// drops to 0.
TEST(PowerTick, ClassesAreServedByPriority) {
    Power power = supply(10);
    power.engines.push_back({6, std::nullopt});
    power.repair = std::pair{RepairUnit{1, 1, 2}, std::nullopt};
    power.devices.push_back({4, 2, std::nullopt});
    power.devices.push_back({3, 1, std::nullopt});
    std::vector<sim::Gun> guns{gun(5, 0, 0)};
    power_tick(power, 1, {}, nullptr, guns, 1, kRepairWanted);
    EXPECT_EQ(power.asks, (std::array<float, 6>{2, 3, 4, 6, 5, 0}));
    EXPECT_EQ(power.levels, (std::array<float, 6>{1, 1, 0.5f, 1, 0, 1}));  // class 1 keeps its old level
    EXPECT_EQ(guns[0].charge, 0);
    EXPECT_EQ(power.batteries[0].first.charge, 1);  // no capacity: never drained
}

// An output of 0.8 leaves the unit visible and 1.0 hides it. The state does not outlast the
// request: a tick without the flag clears it.
TEST(PowerTick, CamouflageNeedsEnoughOfItsPower) {
    for (const auto& [output, hidden] : {std::pair{0.8f, false}, std::pair{1.0f, true}}) {
        Power power = supply(output);
        power.detection = Detection{1, 3, std::nullopt};
        power_tick(power, 1, {}, nullptr, {}, 1, kCamouflageWanted);
        EXPECT_EQ(power.camouflaged, hidden) << output;
        power_tick(power, 1, {}, nullptr, {}, 1, 0);
        EXPECT_FALSE(power.camouflaged);
    }
    // Without a detection unit there is nothing to pay for, so the request alone hides the unit.
    Power none = supply(1);
    power_tick(none, 1, {}, nullptr, {}, 1, kCamouflageWanted);
    EXPECT_TRUE(none.camouflaged);
}

TEST(PowerTick, GunsRepairShieldAndDrain) {
    Power power = supply(10, 20);
    power.engines.push_back({5, std::nullopt});
    // The first gun is full and asks only its running power, 2 x 0.5 = 1; the second lacks 10 - 2
    // = 8.
    std::vector<sim::Gun> guns{gun(4, 4, 2), gun(10, 2, 0)};
    power.repair = std::pair{RepairUnit{2, 3, 1}, sim::NodeRef{0, 2}};
    std::vector<std::optional<sim::Life>> lives(1);
    lives[0].emplace().nodes = {{.life = 5, .max = 10}, {.life = 0, .max = 10, .destroyed = true}, {.life = 8, .max = 8}};
    sim::Shield shield;
    shield.shield_condition = 1;
    shield.fills.fill(1);
    shield.shield_power = 1;
    power_tick(power, 0.5f, lives, &shield, guns, 1, kRepairWanted);
    // Supply 5: engines 2.5, repair 1 x 3 + 0.5 = 3.5 (of which 2.5 are left), shield 0.5, guns
    // 1 + 8 get nothing.
    EXPECT_FLOAT_EQ(power.levels[0], 2.5f / 3.5f);
    // Running power comes off first, and the remaining 2 buys life at 3 a point: node 0 goes from
    // 5 to about 5.67. The destroyed node is not repaired.
    const float spare = 2.5f - 0.5f;
    EXPECT_FLOAT_EQ(lives[0]->nodes[0].life, 5 + spare / 3);
    EXPECT_EQ(lives[0]->nodes[1].life, 0);
    EXPECT_EQ(shield.level, 0);
    EXPECT_EQ(guns[0].charge, 4);
    // Charge is a fraction of the capacity, so giving 5 out of 20 takes it from 1 to 0.75.
    EXPECT_FLOAT_EQ(power.batteries[0].first.charge, 1 - 5.0f / 20);

    // Now 100 x 0.5 = 50 covers everything, so the second gun fills and the shield rises. Asks are
    // kept per unit of time, which is why the guns' 9 is divided by the step.
    Power rich = supply(100);
    std::vector<sim::Gun> full{gun(4, 4, 2), gun(10, 2, 0)};
    power_tick(rich, 0.5f, {}, &shield, full, 1, 0);
    EXPECT_EQ(full[0].charge, 4);  // asks 1, gains nothing
    EXPECT_EQ(full[1].charge, 10);
    EXPECT_EQ(rich.asks[4], (1 + 8) / 0.5f);
    EXPECT_EQ(shield.level, 1);
}

// The battery's node is destroyed, so it neither supplies nor drains, and the engines' level falls
// to 0.
TEST(PowerTick, ABatteryOnADestroyedNodeGivesNothing) {
    Power power;
    power.batteries.push_back({{20, 10, 1}, sim::NodeRef{0, 0}});
    power.engines.push_back({5, std::nullopt});
    std::vector<std::optional<sim::Life>> lives(1);
    lives[0].emplace().nodes = {{.life = 0, .max = 10, .destroyed = true}};
    power_tick(power, 1, lives, nullptr, {}, 1, 0);
    EXPECT_EQ(power.batteries[0].first.charge, 1);
    EXPECT_EQ(power.levels[3], 0);

    // No lives means no damage to mend, so the cost per point of life never enters the ask.
    Power repair_only = supply(10);
    repair_only.repair = std::pair{RepairUnit{2, 3, 1}, std::nullopt};
    power_tick(repair_only, 1, {}, nullptr, {}, 1, kRepairWanted);
    EXPECT_EQ(repair_only.asks[0], 1);  // only its running power
}

TEST(PowerTick, ValuesThatAreNotNumbersDoNotStopTheTick) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Power power = supply(nan, nan);
    power.engines.push_back({nan, std::nullopt});
    power.repair = std::pair{RepairUnit{nan, 0, nan}, std::nullopt};
    std::vector<sim::Gun> guns{gun(nan, nan, nan)};
    std::vector<std::optional<sim::Life>> lives(1);
    lives[0].emplace().nodes = {{.life = 1, .max = nan}};
    // Zero, negative and huge steps are mixed in with the NaN values; the test passes if every
    // tick returns.
    for (const float dt : {nan, 0.0f, -1.0f, 1e30f}) power_tick(power, dt, lives, nullptr, guns, nan, 0x101);
    SUCCEED();
}

TEST(PowerRecord, MadeFromTheUnitsComponents) {
    test_fixture::DesignInstall install;
    std::array<float, 16> detection{0.1f, 0.2f, 0.3f, 0.4f, 3};
    install.write("more.rlb",
                  test::write_vtar({test_fixture::member(
                      "robot.ctl", test::write_controller({.components = {
                                                               part(19, 1, 0, {100}, 20), part(15, -1, 0, {2, 3}, 1),
                                                               part(5, 0, 0, {}, 3), part(10, 2, 0, detection, 1),
                                                               part(4, 1, 0, {}, 2, 1), part(14, 0, 0, {}, 1),
                                                               part(8, 0, 0, {}, 0), part(17, 0, 0, {}, 5, 0),
                                                               part(9, 0, 0, {}, 4), part(19, -1, 0, {50}, 5)}}))}));
    install.write("objects.rlb",
                  test::write_objects_library({{"BOT", "EXTO", {{"parts.rlb", "chassis.msh"}, {"more.rlb", "robot.ctl"}}},
                                               {"CHS", "EXTO", {{"parts.rlb", "chassis.msh"}}}}));
    install.write("UNITS/Bot.def", test::write_unit_definition({{.object = "BOT", .class_ = 0}}));
    install.write("UNITS/Dead.def", test::write_unit_definition({{.object = "CHS", .class_ = 0}}));
    Assembly assembly = install.assembly();
    // A component's node becomes a reference into part 0, and node -1 becomes no reference at all.
    // The first battery therefore depends on node 1, the second on none.
    const auto power = new_power(assembly, kRobotKind, "UNITS/Bot.def");
    ASSERT_TRUE(power);
    ASSERT_EQ(power->batteries.size(), 2u);
    EXPECT_EQ(power->batteries[0].first.capacity, 100);
    EXPECT_EQ(power->batteries[0].first.output, 20);
    EXPECT_EQ(power->batteries[0].second, (sim::NodeRef{0, 1}));
    EXPECT_EQ(power->batteries[1].second, std::nullopt);
    ASSERT_TRUE(power->repair);
    EXPECT_EQ(power->repair->first.cost, 3);
    EXPECT_EQ(power->repair->second, std::nullopt);
    EXPECT_EQ(power->engines.size(), 1u);
    ASSERT_TRUE(power->detection);
    // The five detection values are split: the first four become the cuts, the fifth the extra.
    EXPECT_EQ(power->detection->extra, 3);
    EXPECT_EQ(power->cuts, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    ASSERT_EQ(power->devices.size(), 2u);  // no power, or an index of 0, leaves a device out
    EXPECT_EQ(power->devices[0].class_, 2);
    EXPECT_EQ(power->devices[1].class_, 1);
    EXPECT_EQ(power->levels, (std::array<float, 6>{1, 1, 1, 1, 1, 1}));
    // CHS lists a mesh but no controller, so its unit gets no power record.
    EXPECT_FALSE(new_power(assembly, kRobotKind, "UNITS/Dead.def"));

    // Object names match without regard to case: "bot" finds BOT.
    EXPECT_TRUE(read_object_controller(assembly, "bot"));
    EXPECT_FALSE(read_object_controller(assembly, "CHS"));
    EXPECT_TRUE(is_flying_chassis_var("CHAS_Fly.var"));
    EXPECT_FALSE(is_flying_chassis_var("chas_fly.var2"));
    // Numbers outside the known range, negative ones included, fall back to class 0.
    EXPECT_EQ(device_class(30), 4);
    EXPECT_EQ(device_class(32), 0);
    EXPECT_EQ(device_class(-1), 0);
}

}  // namespace
}  // namespace halvore::world
