// A gun tower manned by hand on the synthetic tower mission: the hero takes the raiders' tower,
// which puts him at its guns, and the look of each step turns its turret and the gun on it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <glm/geometric.hpp>

#include "tests/world/synthetic_game_fixture.hpp"
#include "world/bases/mechanisms.hpp"
#include "world/play/modes.hpp"
#include "world/play/play.hpp"
#include "world/step/building_step.hpp"
#include "world/step/play_step.hpp"

namespace halvore::world {
namespace {

using ManualGun = test_game::SyntheticTowerMission;

constexpr std::int32_t kTower = 6;

// Where the tower's first gun node stands in the world, as the emplacement pass last posed it.
glm::dvec3 gun_point(const Play& play, std::uint64_t tower) {
    const Robot& machine = *find_robot(play, tower);
    const auto at = machine.gun_nodes.at(0);
    EXPECT_TRUE(at);
    return play.battle.combat.targets[tower].parts.at(at->first).nodes.at(at->second).translation;
}

double heading(glm::dvec3 from, glm::dvec3 to) { return std::atan2(to.y - from.y, to.x - from.x); }

TEST_F(ManualGun, TakingTheTowerMansItsGunsAndTheLookTurnsThem) {
    Play play = build_play();
    const std::uint64_t tower = by_logical_id(play, kTower);
    ASSERT_TRUE(find_robot(play, tower));
    ASSERT_NE(play.units[tower].clan, play.player_clan);

    // The world's capture path: the hero takes the tower, and with it its guns.
    apply_capture(play, Capture{pod_occupant::Hero{}, tower});
    EXPECT_EQ(play.units[tower].clan, play.player_clan);
    ASSERT_EQ(play.modes.back(), (Mode{ModeTag::Manual, tower}));
    ASSERT_TRUE(play.driving);
    EXPECT_EQ(play.driving->target, tower);

    // The recentred aim: the turret comes round to it and stays.
    for (int s = 0; s < 240; ++s) play_step(play, kStepMs, {});
    const glm::dvec3 post = play.battle.combat.targets[tower].parts.at(0).nodes.at(0).translation;
    const float aim_before = find_robot(play, tower)->rig.aim[0];
    const glm::dvec3 before = gun_point(play, tower);
    // Left alone, the manned gun stays where the player left it.
    for (int s = 0; s < 30; ++s) play_step(play, kStepMs, {});
    EXPECT_LT(glm::length(gun_point(play, tower) - before), 1e-4);

    // The mouse to one side for half a second: the turret and its gun swing about the post.
    for (int s = 0; s < 30; ++s) play_step(play, kStepMs, StepLook{.horizontal = 20, .vertical = 0});
    for (int s = 0; s < 30; ++s) play_step(play, kStepMs, {});
    EXPECT_EQ(play.modes.back(), (Mode{ModeTag::Manual, tower}));  // the step's mode check keeps it
    const Robot& machine = *find_robot(play, tower);
    EXPECT_NE(machine.rig.aim[0], aim_before);
    const glm::dvec3 after = gun_point(play, tower);
    EXPECT_GT(glm::length(after - before), 0.1);
    EXPECT_GT(std::fabs(std::remainder(heading(post, after) - heading(post, before), 2 * std::numbers::pi)), 0.05);
    EXPECT_NEAR(post.z, play.battle.combat.targets[tower].parts.at(0).nodes.at(0).translation.z, 1e-9);

    // Leaving the mode gives the guns back to the tower itself.
    EXPECT_TRUE(leave_current_mode(play));
    EXPECT_FALSE(play.driving);
    EXPECT_EQ(play.modes, (std::vector<Mode>{Mode{}}));
}

}  // namespace
}  // namespace halvore::world
