/*
 * Checks what being hurt does to a robot and its clan, and who appears in the lists of agents and
 * seen objects that units work from. The tests hurt a scout or a goliath of the synthetic mission,
 * directly or through a list of events, then read the robot's tasks, its remembered attacker and
 * the clan's attitude. The later tests follow the hero in and out of those lists as he boards a
 * robot or loses his chassis.
 */
#include <array>
#include <optional>
#include <variant>

#include <gtest/gtest.h>

#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play.hpp"
#include "world/play/play_digest.hpp"
#include "world/play/play_filters.hpp"
#include "world/step/behaviour_lists.hpp"
#include "world/step/dispatch.hpp"
#include "world/step/play_step.hpp"

namespace halvore::world {
namespace {

// Robots go by two numbers here. Calls take the index into the play's units, kept in scout_ and
// goliath_, while tasks and the remembered attacker hold the logical id, 2 or 4.
class HurtReaction : public test_game::SyntheticMission {
protected:
    void SetUp() override {
        play_ = build_play();
        for (std::uint64_t id = 0; id < play_.units.size(); ++id) {
            if (play_.units[id].logical_id == 2) scout_ = id;
            if (play_.units[id].logical_id == 4) goliath_ = id;
        }
        // Taken once, so the grudge is still read against this clan after a test moves the goliath
        // to another. A goliath without a clan would fall back to 0, which is why the first test
        // asserts that it has one.
        raiders_ = static_cast<std::size_t>(play_.units[goliath_].clan.value_or(0));
    }
    Robot& scout() { return *find_robot(play_, scout_); }
    // How far the attitude of the scout's clan towards the goliath's has gone down. It reads the
    // scout's clan without a check, so the scout must have one, and a pair outside the table
    // throws.
    float grudge() const {
        const auto t = static_cast<std::size_t>(*play_.units[scout_].clan);
        return play_.attitudes.pairs.at(t).at(raiders_).down;
    }
    Play play_;
    std::uint64_t scout_ = 0, goliath_ = 0;
    std::size_t raiders_ = 0;
};

TEST_F(HurtReaction, AHurtRobotTurnsOnItsAttackerAtOnceAndItsClanBearsAGrudge) {
    ASSERT_TRUE(play_.units[scout_].clan && play_.units[goliath_].clan);
    const float before = grudge();
    update_robot_behaviour(play_, scout_, goliath_);
    EXPECT_FALSE(scout().behaviour.hurt_by) << "answered at once, not left for the next task step";
    ASSERT_FALSE(scout().behaviour.tasks.empty());
    // The reaction is looked for at the end of the task list. Its target is the goliath's logical
    // id, 4, and not its index.
    const auto* attack = std::get_if<sim::task::Attack>(&scout().behaviour.tasks.back());
    ASSERT_TRUE(attack);
    EXPECT_EQ(attack->target, 4);
    // One hurt adds 0.004 to the grudge.
    EXPECT_FLOAT_EQ(grudge(), before + 0.004f);
}

TEST_F(HurtReaction, TheHurtRobotsOfOneEventListAnswerAsEachWouldAlone) {
    // Copied before anything happens, so both plays start equal and a difference at the end comes
    // from how the events were handled.
    Play alone = play_;
    // With its tasks cleared in both plays, a task the goliath holds afterwards must come from
    // being hurt, and the comparison cannot pass on two untouched lists.
    for (Play* p : {&play_, &alone}) find_robot(*p, goliath_)->behaviour.tasks.clear();
    // The scout is hurt twice with the goliath's turns in between, and one event has no owner, so
    // both repeats and order have to match the one-by-one run.
    const std::vector<sim::Event> events{sim::event::Hurt{scout_, goliath_}, sim::event::Hurt{goliath_, scout_},
                                         sim::event::Hurt{goliath_, std::nullopt}, sim::event::Hurt{scout_, goliath_}};
    EXPECT_TRUE(dispatch_events(play_, events).empty());
    for (const sim::Event& e : events) {
        const auto& hurt = std::get<sim::event::Hurt>(e);
        update_robot_behaviour(alone, hurt.target, hurt.owner);
    }
    EXPECT_EQ(scout().behaviour.tasks, find_robot(alone, scout_)->behaviour.tasks);
    ASSERT_FALSE(find_robot(play_, goliath_)->behaviour.tasks.empty()) << "the goliath turned on someone";
    EXPECT_EQ(find_robot(play_, goliath_)->behaviour.tasks, find_robot(alone, goliath_)->behaviour.tasks);
    // The digest widens the comparison beyond the two robots' tasks.
    EXPECT_EQ(digest_play(play_), digest_play(alone));
}

TEST_F(HurtReaction, ARobotThePlayerDrivesWithHelpOnlyRemembersItsAttacker) {
    // The driving mode lies on top of the mode list and names the scout, which makes it the robot
    // the player sits in.
    play_.modes = {Mode{}, Mode{ModeTag::Driving, scout_}};
    scout().auto_driver = 1;
    const auto tasks = scout().behaviour.tasks;
    update_robot_behaviour(play_, scout_, goliath_);
    EXPECT_EQ(scout().behaviour.hurt_by, 4);
    EXPECT_EQ(scout().behaviour.tasks, tasks);

    // Cleared so that the final check sees what the second call leaves and not the 4 remembered
    // from the first.
    scout().behaviour.hurt_by.reset();
    scout().auto_driver = 2;
    scout().sensors_taken = false;  // left to drive itself
    update_robot_behaviour(play_, scout_, goliath_);
    EXPECT_FALSE(scout().behaviour.hurt_by);
}

// An index past the units names no attacker, and clan 64 has no place in the attitude table; in
// both cases the grudge stays as it was.
TEST_F(HurtReaction, AnAttackerOfNoUnitOrAClanPastTheTableChangesNoAttitude) {
    const float before = grudge();
    update_robot_behaviour(play_, scout_, play_.units.size() + 5);
    EXPECT_FLOAT_EQ(grudge(), before);
    play_.units[goliath_].clan = 64;
    update_robot_behaviour(play_, scout_, goliath_);
    EXPECT_FLOAT_EQ(grudge(), before);
}

TEST_F(HurtReaction, TheHeroIsAmongTheWorldsAgentsUnlessHeIsDownOrAboard) {
    // Searches a freshly built list at every call, so it reflects whatever the test has just
    // changed in the play. It returns a copy, because the list is gone when the lambda ends.
    const auto hero_agent = [&]() -> std::optional<Agent> {
        for (const Agent& a : world_agents(play_))
            if (a.object == sim::hero_index(play_.battle.combat)) return a;
        return std::nullopt;
    };
    const auto agent = hero_agent();
    ASSERT_TRUE(agent);
    EXPECT_EQ(world_agents(play_).back().object, agent->object) << "the hero comes last";
    EXPECT_EQ(agent->logical_id, play_.hero_id);
    EXPECT_EQ(agent->type_word, 0x1020000u);
    EXPECT_EQ(agent->position, play_.hero.robot.walker.body.position);
    EXPECT_EQ(agent->radius, play_.hero.robot.collision.radius);
    EXPECT_EQ(agent->flags, (std::array<std::uint8_t, 2>{0, 1}));
    EXPECT_EQ(agent->clan, play_.player_clan);
    EXPECT_GT(agent->max_hit_points, 0.0f);

    play_.modes = {Mode{}, Mode{ModeTag::Driving, scout_}};
    EXPECT_FALSE(hero_agent()) << "sitting in a robot";
    // Back on foot first, so that his absence below can be blamed on the dead chassis alone.
    play_.modes = {Mode{}};
    auto& chassis = play_.hero.lives.at(play_.hero.robot.chassis_part);
    ASSERT_TRUE(chassis);
    chassis->dead = true;
    EXPECT_FALSE(hero_agent()) << "his chassis dead";
}

TEST_F(HurtReaction, WhatUnitsSeeIsTheLiveObjectsThenTheHeroAsTheContactsPhaseLeavesIt) {
    const auto ids = [](const std::vector<SeenRow>& rows) {
        std::vector<std::uint64_t> out;
        for (const SeenRow& r : rows) out.push_back(r.id);
        return out;
    };
    std::vector<std::uint64_t> expected = ids(collect_visible_objects(play_));
    ASSERT_FALSE(expected.empty());
    // The hero has no entry among the visible objects; he is added at the end under his combat
    // index, the order the later comparisons expect.
    expected.push_back(sim::hero_index(play_.battle.combat));
    EXPECT_EQ(ids(visible_objects_for(play_)), expected);

    // The contacts phase leaves the step's lists ready for the robot pass.
    StepState state;
    MachineStepLists lists;
    (void)run_play_phase(play_, StepPhase::Contacts, state, lists);
    EXPECT_TRUE(lists.ready);
    EXPECT_EQ(ids(lists.seen), expected);
    // There are as many agents as seen rows, the hero included in both.
    EXPECT_EQ(lists.agents.all().size(), expected.size());
    EXPECT_EQ(lists.candidates.size(), target_entries_with_hero(play_).size());

    play_.modes = {Mode{}, Mode{ModeTag::Driving, scout_}};
    // The hero was added last, so dropping the last id gives the list expected while he drives.
    expected.pop_back();
    EXPECT_EQ(ids(visible_objects_for(play_)), expected) << "sitting in a robot, he is not seen";
}

TEST_F(HurtReaction, ARobotHurtByTheHeroTurnsOnHim) {
    Robot& goliath = *find_robot(play_, goliath_);
    goliath.behaviour.tasks.clear();
    // A hurt without an owner is put down to the hero, so the attack aims at his id. The tasks
    // were emptied first, so the attack found must be new.
    update_robot_behaviour(play_, goliath_, std::nullopt);
    ASSERT_FALSE(goliath.behaviour.tasks.empty());
    const auto* attack = std::get_if<sim::task::Attack>(&goliath.behaviour.tasks.back());
    ASSERT_TRUE(attack);
    EXPECT_EQ(attack->target, play_.hero_id);
}

}  // namespace
}  // namespace halvore::world
