// The raiders' gun tower of the synthetic tower mission stepped by the world: it fires at a robot
// within its guns' reach and not at one beyond it; two runs with it stay alike step by step.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "sim/walker.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play.hpp"
#include "world/play/play_digest.hpp"
#include "world/play/views.hpp"
#include "world/step/play_step.hpp"

namespace halvore::world {
namespace {

using EmplacementTest = test_game::SyntheticTowerMission;

// The logical ids of the tower mission's files.
constexpr std::int32_t kScout = 2, kStrider = 3, kTower = 6;

// Stands a robot on the ground at (x, y), going nowhere.
void stand_at(Play& play, Robot& robot, float x, float y) {
    sim::clear_trail(robot.trail);
    sim::Walker& walker = robot.walker;
    walker.body.command = glm::vec3(0.0f);
    walker.body.position = glm::vec3(x, y, test::synthetic_ground_height(x, y));
    walker.from.position = walker.body.position;
    walker.travel = glm::vec3(0.0f);
    sim::settle_walker(walker, play.ground);
    walker.from = {walker.body.position, walker.body.yaw};
}

float planar(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The rounds in flight that the object fired, by the object each one flies at.
std::multiset<std::uint64_t> rounds_of(const Play& play, std::uint64_t owner) {
    std::multiset<std::uint64_t> out;
    for (const sim::Round& round : play.battle.combat.rounds)
        if (round.owner == owner) out.insert(round.target.value_or(~0ull));
    return out;
}

TEST_F(EmplacementTest, TheTowerFiresAtARobotInRangeAndNotAtOneBeyondIt) {
    struct Case {
        std::string what;
        glm::vec2 scout;  // the tower stands at (460, 80); the strider always far beyond its reach
        bool fires;
    };
    const std::vector<Case> cases = {{"the scout in range", {380, 90}, true}, {"both beyond reach", {100, 400}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play play = build_play();
        const std::uint64_t tower = by_logical_id(play, kTower);
        const std::uint64_t scout = by_logical_id(play, kScout);
        const std::uint64_t strider = by_logical_id(play, kStrider);
        const Robot* gun = find_robot(play, tower);
        ASSERT_TRUE(gun);
        ASSERT_FALSE(gun->guns.empty());
        const glm::vec3 post = gun->walker.body.position;
        // The round's reach decides: the laser's rounds fly 250.
        stand_at(play, *find_robot(play, scout), c.scout.x, c.scout.y);
        const float scout_distance = planar(find_robot(play, scout)->walker.body.position, post);
        EXPECT_EQ(scout_distance < 250, c.fires) << scout_distance;
        stand_at(play, *find_robot(play, strider), 40, 480);
        ASSERT_TRUE(place_hero_at(play, 100, 300, 1000, 0));
        // Paused, the robots keep still and think nothing; the tower still chooses and fires.
        play.paused = true;
        std::set<std::uint64_t> aimed_at;
        std::size_t in_flight = 0;  // the tower's rounds seen in flight, summed over the steps
        for (int s = 0; s < 600; ++s) {
            play_step(play, kStepMs, {});
            const Robot& machine = *find_robot(play, tower);
            if (machine.fire_target) aimed_at.insert(*machine.fire_target);
            for (const std::uint64_t target : rounds_of(play, tower)) {
                ASSERT_EQ(target, scout) << "step " << s;
                ++in_flight;
            }
        }
        EXPECT_EQ(in_flight > 0, c.fires) << in_flight;
        // Nobody walked: the distances stood.
        EXPECT_NEAR(planar(find_robot(play, scout)->walker.body.position, post), scout_distance, 1.0f);
        EXPECT_GT(planar(find_robot(play, strider)->walker.body.position, post), 300.0f);
        EXPECT_GT(planar(play.hero.robot.walker.body.position, post), 300.0f);
        EXPECT_FALSE(aimed_at.contains(strider));
        if (c.fires) {
            EXPECT_TRUE(aimed_at.contains(scout));
        }
    }
}

// The tower and the robots fight on their own; two runs stay alike at every step, and the
// tower's rounds are among what they compare.
TEST_F(EmplacementTest, TwoRunsWithTheTowerGiveEqualDigestsAtEveryStep) {
    Play a = build_started_play();
    Play b = build_started_play();
    const std::uint64_t tower = by_logical_id(a, kTower);
    bool fired = false;
    for (int s = 0; s < 900; ++s) {
        play_step(a, kStepMs, {});
        play_step(b, kStepMs, {});
        ASSERT_EQ(digest_play(a), digest_play(b)) << "step " << s;
        fired = fired || !rounds_of(a, tower).empty();
    }
    EXPECT_TRUE(fired);
}

}  // namespace
}  // namespace halvore::world
