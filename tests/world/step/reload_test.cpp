// A robot of the synthetic mission whose guns run dry goes to its clan's service place before the
// factory's door on its own, and the place fills its guns again.
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play.hpp"
#include "world/play/robot_view.hpp"
#include "world/step/play_step.hpp"

namespace halvore::world {
namespace {

using ReloadTest = test_game::SyntheticMission;

constexpr std::int32_t kScout = 2, kFactory = 11;

bool reloading(const Robot& robot) {
    return !robot.behaviour.tasks.empty() && std::holds_alternative<sim::task::Reload>(robot.behaviour.tasks.back());
}

TEST_F(ReloadTest, ARobotLowOnAmmunitionReloadsAtItsClansServicePlace) {
    Play play = build_started_play();
    const std::uint64_t scout = by_logical_id(play, kScout);
    const std::uint64_t factory = by_logical_id(play, kFactory);
    const auto places = service_places_for(play, scout);
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].building, kFactory);
    Robot* robot = find_robot(play, scout);
    ASSERT_TRUE(robot);
    ASSERT_FALSE(robot->guns.empty());
    for (sim::Gun& gun : robot->guns) gun.rounds = 0;
    EXPECT_TRUE(unit_life_and_energy(play, scout).low);

    bool went = false;
    int step = 0;
    for (; step < 60 * 60; ++step) {
        play_step(play, kStepMs, {});
        robot = find_robot(play, scout);
        went = went || reloading(*robot);
        if (robot->guns.front().rounds == robot->guns.front().magazine) break;
    }
    EXPECT_TRUE(went);
    for (const sim::Gun& gun : robot->guns) EXPECT_EQ(gun.rounds, gun.magazine) << "after " << step << " steps";
    EXPECT_FALSE(unit_life_and_energy(play, scout).low);
    const glm::vec3 at = robot->walker.body.position, door = places[0].position;
    EXPECT_LT(std::hypot(at.x - door.x, at.y - door.y), 10.0f) << "the factory is object " << factory;
}

}  // namespace
}  // namespace halvore::world
