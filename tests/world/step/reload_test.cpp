// A robot of the synthetic mission whose guns run dry goes to its clan's service place before the
// factory's door on its own, and the place fills its guns again.
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play.hpp"
#include "world/play/robot_view.hpp"
#include "world/step/machine_lists.hpp"
#include "world/step/play_step.hpp"
#include "world/step/robot_conduct.hpp"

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

// A robot's offers are kept for its clan through a pass of the robots; the next pass sees the
// buildings as they stand then.
TEST_F(ReloadTest, APassOffersTheServicePlacesStandingAtItsStart) {
    Play play = build_started_play();
    const std::uint64_t scout = by_logical_id(play, kScout);
    const std::uint64_t factory = by_logical_id(play, kFactory);
    Robot* robot = find_robot(play, scout);
    ASSERT_TRUE(robot);
    for (sim::Gun& gun : robot->guns) gun.rounds = 0;
    // Walking to a dock already chosen: the offers go unpriced.
    robot->behaviour.tasks.back() = sim::task::Reload{std::pair{kFactory, std::uint64_t{0}}, sim::Refit::Walking, 0};
    std::size_t index = 0;
    while (play.robots[index].first != scout) ++index;

    MachineStepLists lists;
    prepare_machine_lists(play, lists);
    const sim::TaskView first = task_view(play, index, lists);
    const std::vector<sim::DockOffer> offers = service_offers(service_places_for(play, scout));
    ASSERT_EQ(first.docks.size(), 1u);
    EXPECT_EQ(first.docks[0].building, offers[0].building);
    EXPECT_EQ(first.docks[0].entry_point, offers[0].entry_point);
    EXPECT_EQ(first.docks[0].route, 0u);

    play.battle.combat.targets[factory].alive = false;
    lists.walk_graphs.clear();
    EXPECT_TRUE(task_view(play, index, lists).docks.empty());
}

}  // namespace
}  // namespace halvore::world
