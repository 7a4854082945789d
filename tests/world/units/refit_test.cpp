/*
 * Checks how refit_robot rebuilds a robot's guns from its parts and registers their round kinds
 * with the battle. GunHouse holds the install, the assembly and the battle that the calls work on.
 * The per-gun lists of a robot run in parallel, so one index names the same gun in all of them:
 * the turret's three guns come first, then two that sit on parts of their own. The round kinds
 * live in the battle and outlast a single refit.
 */
#include <cmath>
#include <variant>

#include <gtest/gtest.h>

#include "tests/support/refit_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/units/battle.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {
namespace {

// The order of members matters: dir has to exist before assembly, because make() writes the
// install into it while assembly is being initialised.
struct GunHouse {
    test::TempDir dir;
    Assembly assembly;
    Battle battle;

    GunHouse() : assembly(make()) {}
    Assembly make() {
        test::write_refit_install(dir);
        auto a = new_assembly(dir.path());
        EXPECT_TRUE(a) << a.error().report();
        return std::move(*a);
    }
    // The result nests an optional in an expected, so a failed load and an object that yields no
    // robot are told apart in the message.
    Robot robot(std::string unit) {
        formats::MissionObject o;
        o.kind = kRobotKind;
        o.type_name = std::move(unit);
        auto r = assemble_robot(assembly, o, 3);
        EXPECT_TRUE(r && *r) << (r ? "no robot" : r.error().report());
        return std::move(**r);
    }
};

TEST(RobotRefit, TurretGunsAndTheirRounds) {
    GunHouse house;
    Robot robot = house.robot("UNITS/Gunner.def");
    ASSERT_EQ(robot.parts.size(), 3u);
    // Two arms for three turret guns, with a wait that is not 0, so that the reset and the gun
    // without an arm can both be seen.
    robot.rig.arms.resize(2);
    for (sim::Arm& arm : robot.rig.arms) arm.wait = 9;
    robot.guns.resize(7);  // what was there goes
    refit_robot(robot, house.battle, house.assembly);

    ASSERT_EQ(robot.guns.size(), 5u);
    ASSERT_EQ(robot.rounds.size(), 5u);
    ASSERT_EQ(robot.gun_parts.size(), 5u);
    ASSERT_EQ(robot.gun_nodes.size(), 5u);
    EXPECT_EQ(robot.next_shot_ms, std::vector<double>(5, 0.0));
    // The round kinds in the order first asked for: SHELL, SLUG; NOSUCH is none.
    ASSERT_EQ(house.battle.combat.kinds.size(), 2u);
    // Gun by gun this is SHELL, NOSUCH, SLUG, SLUG, SHELL. Kinds are shared, so five guns need
    // only two of them.
    EXPECT_EQ(robot.rounds, (std::vector<std::optional<std::uint64_t>>{0, std::nullopt, 1, 1, 0}));

    const sim::Gun& shell = robot.guns[0];
    EXPECT_EQ(shell.component, 3u);
    EXPECT_EQ(shell.interval_ms, 250);
    EXPECT_EQ(shell.round_speed, test::kShellSpeed);
    EXPECT_EQ(shell.round_flags, 3u);
    EXPECT_TRUE(shell.falls);
    EXPECT_EQ(shell.round_damage, test::kShellDamage);
    EXPECT_EQ(shell.gate.range, 600);  // the seeker's reach is shorter than the range
    EXPECT_FLOAT_EQ(shell.gate.cone_cos, std::cos(0.5f));
    EXPECT_FLOAT_EQ(shell.gate.lock_s, 1.5f);
    // The lock starts out at the gate's full lock time.
    EXPECT_FLOAT_EQ(shell.lock, 1.5f);
    EXPECT_FALSE(shell.selected);

    // A gun whose round is unknown stays in the list, so the indices of the guns after it don't
    // shift; its gate and lock keep their defaults.
    const sim::Gun& missing = robot.guns[1];
    EXPECT_EQ(missing.component, 4u);
    EXPECT_EQ(missing.round_speed, 0);
    EXPECT_EQ(missing.round_damage, 0);
    EXPECT_EQ(missing.round_flags, 0u);
    EXPECT_FALSE(missing.falls);
    EXPECT_EQ(missing.gate.range, sim::GunGate{}.range);
    EXPECT_EQ(missing.lock, sim::Gun{}.lock);

    const sim::Gun& slug = robot.guns[2];
    EXPECT_EQ(slug.round_speed, test::kSlugSpeed);
    EXPECT_EQ(slug.round_damage, 0);  // no hit explosion
    // These are the values for a round without a seeker, and they differ from the untouched
    // defaults of the missing round above.
    EXPECT_EQ(slug.gate.range, 0);
    EXPECT_EQ(slug.gate.cone_cos, -1);
    EXPECT_EQ(slug.gate.lock_s, -1);
    EXPECT_FALSE(slug.falls);

    // Covers: SHELL's kind is loaded (frame flag 4), NOSUCH has none; the third gun has no arm.
    EXPECT_EQ(robot.rig.arms[0].state, 33u);
    EXPECT_EQ(robot.rig.arms[1].state, 34u);
    EXPECT_EQ(robot.rig.arms[0].wait, 0);
    EXPECT_EQ(robot.rig.arms[1].wait, 0);

    // Guns on the turret have no GunPart; the entry stays empty to keep the lists parallel.
    for (std::size_t g = 0; g < 3; ++g) EXPECT_FALSE(robot.gun_parts[g]) << g;
    EXPECT_EQ(robot.gun_nodes[0], (NodeAt{1, 2}));
    EXPECT_FALSE(robot.gun_nodes[1]);
    EXPECT_EQ(robot.gun_nodes[2], (NodeAt{1, 3}));

    // A second refit builds the same guns and asks for no new kinds.
    const auto rounds = robot.rounds;
    refit_robot(robot, house.battle, house.assembly);
    EXPECT_EQ(robot.guns.size(), 5u);
    EXPECT_EQ(robot.rounds, rounds);
    EXPECT_EQ(house.battle.combat.kinds.size(), 2u);
}

// Looks at guns 3 and 4, which carry a GunPart with its channels, starts, effects and shot.
TEST(RobotRefit, GunsOnTheirOwnParts) {
    GunHouse house;
    Robot robot = house.robot("UNITS/Gunner.def");
    refit_robot(robot, house.battle, house.assembly);
    ASSERT_EQ(robot.guns.size(), 5u);

    const sim::Gun& slug = robot.guns[3];
    // Component numbers count within the gun's own part, so they start again at 0 here.
    EXPECT_EQ(slug.component, 0u);
    ASSERT_EQ(slug.barrels.size(), 0u);
    // Unlike the turret guns, these are selected right after the refit.
    EXPECT_TRUE(slug.selected);
    EXPECT_TRUE(slug.ready);
    EXPECT_EQ(robot.guns[4].round_damage, test::kShellDamage);
    EXPECT_TRUE(robot.guns[4].selected);
    EXPECT_EQ(robot.gun_nodes[3], (NodeAt{2, 1}));
    EXPECT_FALSE(robot.gun_nodes[4]);

    // Both optionals are checked before the references below are taken from them.
    ASSERT_TRUE(robot.gun_parts[3] && robot.gun_parts[4]);
    const GunPart& part = *robot.gun_parts[3];
    EXPECT_EQ(part.part, 2u);
    EXPECT_EQ(part.channels.size(), 1u);
    ASSERT_EQ(part.points.size(), 1u);
    EXPECT_FALSE(part.running);
    using Start = std::pair<std::uint32_t, std::optional<std::int32_t>>;
    EXPECT_EQ(part.starts, (std::vector<Start>{{3, std::nullopt}}));
    // The unnamed effect is passed over; the kind 14 reference moves "flash" to node 5.
    ASSERT_EQ(part.effects.size(), 2u);
    EXPECT_EQ(part.effects[0].name, "spark");
    EXPECT_EQ(std::get<GunEffect::Node>(part.effects[0].on).node, 1u);
    EXPECT_EQ(part.effects[0].id, 11);
    EXPECT_EQ(part.effects[0].node, 1);
    EXPECT_EQ(part.effects[1].name, "flash");
    EXPECT_EQ(std::get<GunEffect::Points>(part.effects[1].on).points, (std::array<std::uint64_t, 3>{0, 0, 1}));
    EXPECT_EQ(part.effects[1].id, 12);
    EXPECT_EQ(part.effects[1].node, 5);

    // The shot of group 1: its start, then "trail" on a point that is not there (node -1).
    ASSERT_EQ(part.shot.size(), 2u);
    // std::get throws if the variant holds another alternative, so these two lines also check that
    // the start comes before the effect.
    const auto& start = std::get<ShotStart>(part.shot[0]);
    EXPECT_EQ(start.start, 7u);
    EXPECT_EQ(start.value, 2);
    const auto& trail = std::get<ShotCreate>(part.shot[1]).effect;
    EXPECT_EQ(trail.name, "trail");
    EXPECT_EQ(std::get<GunEffect::Points>(trail.on).points, (std::array<std::uint64_t, 3>{5, 0, 0}));
    EXPECT_EQ(trail.id, 13);
    EXPECT_EQ(trail.node, -1);
    // The second gun has no shot group.
    EXPECT_TRUE(robot.gun_parts[4]->shot.empty());
    EXPECT_EQ(robot.gun_parts[4]->effects.size(), 2u);
}

// With no gun found, the lists end up empty and the battle is asked for no round kinds.
TEST(RobotRefit, AMachineWithoutGuns) {
    GunHouse house;
    Robot robot = house.robot("UNITS/Walker.def");  // GUN has no controller
    refit_robot(robot, house.battle, house.assembly);
    EXPECT_TRUE(robot.guns.empty());
    EXPECT_TRUE(robot.gun_parts.empty());
    EXPECT_TRUE(robot.next_shot_ms.empty());
    EXPECT_TRUE(house.battle.combat.kinds.empty());
}

}  // namespace
}  // namespace halvore::world
