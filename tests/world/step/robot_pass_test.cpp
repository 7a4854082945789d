// The robots and emplacements of the synthetic mission stepped by the world step: they find each
// other, walk, aim and fire; the pass's guards (dead, paused, driven, neutral) and the walking
// timers; the emplacement's range; the help levels; two runs alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <variant>
#include <vector>

#include "formats/mission.hpp"
#include "sim/random.hpp"
#include "sim/solid.hpp"
#include "tests/sim/box_fixture.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play.hpp"
#include "world/play/play_digest.hpp"
#include "world/play/robot_fire.hpp"
#include "world/play/robot_view.hpp"
#include "world/step/play_step.hpp"
#include "world/step/robot_conduct.hpp"
#include "world/step/robot_pass.hpp"

namespace halvore::world {
namespace {

class RobotPassTest : public test_game::SyntheticMission {
protected:
    static Play build() { return build_play(); }
    // The synthetic robots weigh nothing, and a radar sees only what has weight: each is given some.
    static Play build_seen() {
        Play play = build();
        for (const auto& [id, robot] : play.robots) play.weights[id] = Heft{.devices = 50};
        return play;
    }
};

std::int64_t clan_of(const Play& play, std::uint64_t id) { return play.units[id].clan.value_or(-1); }

float planar(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST_F(RobotPassTest, TwoHostileClansFindEachOtherAimAndAskToFire) {
    Play play = build_seen();
    ASSERT_GE(play.robots.size(), 3u);
    std::optional<std::size_t> ours, theirs;
    for (std::size_t i = 0; i < play.robots.size(); ++i) {
        const std::uint64_t id = play.robots[i].first;
        if (!ours && clan_of(play, id) == 0) ours = i;
        if (!theirs && clan_of(play, id) == 1) theirs = i;
    }
    ASSERT_TRUE(ours && theirs);
    const float start = planar(play.robots[*ours].second.walker.body.position, play.robots[*theirs].second.walker.body.position);
    bool attacked = false, aimed = false, asked = false;
    std::size_t rounds = 0;
    float nearest = start;
    for (int s = 0; s < 60 * 40; ++s) {
        play_step(play, kStepMs, {});
        for (const auto& [id, robot] : play.robots) {
            if (!robot.behaviour.tasks.empty() && std::holds_alternative<sim::task::Attack>(robot.behaviour.tasks.back()))
                attacked = true;
            if (robot.fire_target && robot.target_point) aimed = true;
            for (const sim::Gun& gun : robot.guns) asked = asked || gun.state == kGunFires;
        }
        rounds = std::max(rounds, play.battle.combat.rounds.size());
        nearest = std::min(nearest, planar(play.robots[*ours].second.walker.body.position,
                                           play.robots[*theirs].second.walker.body.position));
        if (attacked && aimed && asked) break;
    }
    EXPECT_TRUE(attacked);
    EXPECT_TRUE(aimed);
    EXPECT_TRUE(asked);
    // Not yet: the synthetic robots neither close in (their walkers take no drive from the
    // wizard's points here) nor let rounds leave their guns; `rounds` and `nearest` say how far.
    RecordProperty("rounds", static_cast<int>(rounds));
    RecordProperty("closest", static_cast<int>(nearest));
}

// With the robots acting on their own, two runs stay alike step by step.
TEST_F(RobotPassTest, TwoRunsOfFightingRobotsGiveEqualDigestsAtEveryStep) {
    Play a = build_seen();
    Play b = build_seen();
    for (int s = 0; s < 600; ++s) {
        play_step(a, kStepMs, {});
        play_step(b, kStepMs, {});
        ASSERT_EQ(digest_play(a), digest_play(b)) << "step " << s;
    }
}

// A dead robot keeps its clock; a paused one moves on its clock but makes no decision of its own.
TEST_F(RobotPassTest, DeadRobotsStandStillAndPausedOnesDecideNothing) {
    Play play = build_seen();
    const std::uint64_t dead = play.robots[0].first;
    play.battle.combat.targets[dead].alive = false;
    const double dead_clock = play.robots[0].second.time_ms;
    const double live_clock = play.robots[1].second.time_ms;
    play.paused = true;
    const std::uint32_t seed = play.walk_seed;
    const sim::Behaviour behaviour = play.robots[1].second.behaviour;
    play_step(play, kStepMs, {});
    EXPECT_EQ(play.robots[0].second.time_ms, dead_clock);
    EXPECT_EQ(play.robots[1].second.time_ms, live_clock + kStepMs);
    EXPECT_EQ(play.walk_seed, seed);
    EXPECT_EQ(play.robots[1].second.behaviour, behaviour);
    play.paused = false;
    play_step(play, kStepMs, {});
    EXPECT_NE(play.walk_seed, seed);  // both timers of a new robot are due: the seed moves
}

// Faces that a walker on its feet passes over (floors) push a robot off its feet out of its way;
// one on its feet, or a flyer, passes them.
TEST_F(RobotPassTest, FloorFacesPushOnlyARobotOffItsFeet) {
    struct Case {
        const char* what;
        bool feet;
        bool flyer;
        bool pushed;
    } cases[] = {{"on its feet", true, false, false}, {"off its feet", false, false, true}, {"a flyer", false, true, false}};
    for (const Case& c : cases) {
        const auto moved = [&](bool floor) {
            Play play = build();
            Robot& robot = play.robots[0].second;
            for (formats::State& state : robot.walker.controller.states)
                state.mode = c.feet ? state.mode | sim::kModeFeet : state.mode & ~sim::kModeFeet;
            robot.flyer = c.flyer;
            if (floor) {
                // A floor box beside the body, overlapping its collision sphere by half its radius,
                // in place of the crate's solid.
                const glm::vec3 centre = body_sphere_at(robot, robot.time_ms);
                const float r = robot.collision.radius;
                sim::Solid box = test::box_solid_of(test::box_part(glm::dvec3(centre + glm::vec3(2.0f + 0.5f * r, 0, 0)), 2.0f));
                box.ground = false;
                box.mass = 1e6f;  // a crate that weighs pushes the robots it meets
                for (sim::SolidFace& f : box.faces) f.triangle_flags |= sim::kTriangleLooseSweep;
                std::size_t crate = 0;
                while (crate < play.units.size() && play.units[crate].kind != 2) ++crate;
                EXPECT_LT(crate, play.ground.standing.size());
                play.ground.standing[crate] = std::move(box);
                sim::refile_standing(play.ground, crate);
            }
            play_step(play, kStepMs, {});
            return play.robots[0].second.walker.body.position;
        };
        const glm::vec3 d = moved(true) - moved(false);
        EXPECT_EQ(glm::length(d) > 1e-3f, c.pushed) << c.what;
        if (c.pushed) {
            EXPECT_LT(d.x, 0.0f) << c.what;
        }
    }
}

TEST(RobotConduct, AWalkingTimerIsDueWithinTwiceTheJitter) {
    std::uint32_t seed = 1;
    const double due = next_walk_due(seed, 1000.0);
    const std::uint32_t x = sim::xorshift32(1);
    EXPECT_EQ(seed, x);
    EXPECT_EQ(due, 1000.0 + 448.0 + 448.0 * static_cast<double>(static_cast<float>(x >> 8) * 0x1p-24f));
}

TEST_F(RobotPassTest, TheHelpLevelFollowsTheDriversSettings) {
    Play play = build();
    const std::uint64_t id = play.robots[0].first;
    EXPECT_EQ(robot_driver_mode(play, id), 3);
    play.driving.emplace();
    play.driving->target = id;
    struct Case {
        std::uint8_t auto_driver;
        bool sensors_taken;
        std::uint8_t mode;
    } cases[] = {{0, false, 0}, {1, true, 1}, {2, false, 3}, {2, true, 2}, {5, true, 2}};
    for (const Case& c : cases) {
        play.robots[0].second.auto_driver = c.auto_driver;
        play.robots[0].second.sensors_taken = c.sensors_taken;
        EXPECT_EQ(robot_driver_mode(play, id), c.mode) << int(c.auto_driver);
    }
    play.driving->target = 999999;
    EXPECT_EQ(robot_driver_mode(play, 999999), 0);
}

}  // namespace
}  // namespace halvore::world
