// The synthetic mission stepped as a battle: hostile robots find each other, close in and fire;
// the mission reporting phase tells the progression of every listed unit and keeps still while
// paused.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/mission/mission_start.hpp"
#include "world/play/play.hpp"
#include "world/step/mission_reporting.hpp"
#include "world/step/play_step.hpp"

namespace halvore::world {
namespace {

using BattleTest = test_game::SyntheticMission;

// Both ids index the combat targets directly with no bounds check, so each must be below the size
// of that list. z is left out of the distance.
float planar_distance(const Play& play, std::uint64_t a, std::uint64_t b) {
    const glm::vec3 p = play.battle.combat.targets[a].position, q = play.battle.combat.targets[b].position;
    return std::hypot(p.x - q.x, p.y - q.y);
}

// Takes the smallest gap between the two sides before and after the run. The closest pair at the
// end may be a different pair from the one at the start.
TEST_F(BattleTest, HostileRobotsCloseInAndTheirRoundsLeaveTheGuns) {
    Play play = build_started_play();
    std::vector<std::uint64_t> ours, theirs;
    for (const auto& [id, robot] : play.robots) {
        const auto clan = play.units[id].clan;
        // A robot without a clan ends the test here, before the optional is dereferenced to pick
        // its side.
        ASSERT_TRUE(clan);
        (*clan == play.player_clan ? ours : theirs).push_back(id);
    }
    ASSERT_FALSE(ours.empty());
    ASSERT_FALSE(theirs.empty());
    // Captures by reference, so each call measures the positions of that moment. With either list
    // empty it would return the float maximum, which the two asserts above rule out.
    const auto nearest = [&] {
        float best = std::numeric_limits<float>::max();
        for (const std::uint64_t a : ours)
            for (const std::uint64_t b : theirs) best = std::min(best, planar_distance(play, a, b));
        return best;
    };
    const float start = nearest();
    std::set<std::uint64_t> shooters;
    std::vector<sim::Event> events;
    for (int t = 0; t < 2400; ++t) {
        play_step_into(play, kStepMs, {}, events);
        // Rounds are sampled after every step because the list may change from one step to the
        // next; the set keeps each owner once. The owner is checked against the unit count because
        // it indexes play.units further down.
        for (const sim::Round& round : play.battle.combat.rounds)
            if (round.owner && *round.owner < play.units.size()) shooters.insert(*round.owner);
    }
    EXPECT_LT(nearest(), start - 5.0f);
    // Needs one shooter of the player's clan and one of another. The loops visit every ordered
    // pair, so the order of the ids in the set doesn't matter.
    bool both_sides = false;
    for (const std::uint64_t a : shooters)
        for (const std::uint64_t b : shooters)
            both_sides = both_sides || (play.units[a].clan == play.player_clan && play.units[b].clan != play.player_clan);
    EXPECT_TRUE(both_sides) << shooters.size() << " robots fired";
}

TEST_F(BattleTest, ReportingTellsTheProgressionOfEveryListedUnitUnlessPaused) {
    Play play = build_started_play();
    ASSERT_TRUE(play.progression);
    auto& units = play.progression->progress.units;
    ASSERT_FALSE(units.empty());
    // A marker that no expected report equals, since strengths must be above zero below; an entry
    // still at -1 was not written.
    for (auto& u : units) u.contact.strength = -1;

    play.paused = true;
    mission_reporting_phase(play);
    for (const auto& u : units) EXPECT_EQ(u.contact.strength, -1) << u.id;

    play.paused = false;
    mission_reporting_phase(play);
    for (const auto& u : units) {
        // The scan doesn't stop at a match, so when units share an id the highest index wins.
        std::optional<std::uint64_t> object;
        for (std::uint64_t i = 0; i < play.units.size(); ++i)
            if (play.units[i].logical_id == u.id) object = i;
        if (!object) continue;
        // Computed from the state the phase has just read, with no step in between, so the
        // strengths can be compared exactly.
        const sim::UnitSummary expected = unit_report(play, *object);
        EXPECT_EQ(u.contact.strength, expected.strength) << u.id;
        EXPECT_GT(u.contact.strength, 0.0f) << u.id;
    }
}

// Two units share an id (the later one's report is kept) and, in the second case, a unit has a
// generated id, far below the plain ones.
TEST_F(BattleTest, ReportingGivesEachEntryTheLastReportOfItsIdWhateverTheIds) {
    // Each case builds its own play, because the ids are overwritten below.
    for (const bool generated : {false, true}) {
        Play play = build_started_play();
        ASSERT_TRUE(play.progression);
        auto& units = play.progression->progress.units;
        const auto object_of = [&](std::int32_t id) {
            std::optional<std::uint64_t> object;
            for (std::uint64_t i = 0; i < play.units.size(); ++i)
                if (play.units[i].logical_id == id) object = i;
            return object;
        };
        std::vector<std::size_t> held;  // entries with a unit
        for (std::size_t k = 0; k < units.size(); ++k)
            if (object_of(units[k].id)) held.push_back(k);
        // Entries 0 and 1 supply the shared id, entry 2 the generated one.
        ASSERT_GE(held.size(), 3u);
        // Two units now answer to entry 0's id, and the one with the higher index must win,
        // whichever it is. Entry 1 keeps its old id but has lost the unit found for it.
        play.units[*object_of(units[held[1]].id)].logical_id = units[held[0]].id;
        if (generated) {
            // As a signed 32-bit value this is -2147483641.
            const auto id = static_cast<std::int32_t>(0x80000007u);
            // The unit is renamed before its entry: the lookup goes by the entry's old id and
            // would find nothing if the entry changed first.
            play.units[*object_of(units[held[2]].id)].logical_id = id;
            units[held[2]].id = id;
        }
        for (auto& u : units) u.contact.strength = -1;
        mission_reporting_phase(play);
        for (const auto& u : units) {
            const auto object = object_of(u.id);
            if (!object) {
                // An entry whose id matches no unit must be left unwritten, marker included.
                EXPECT_EQ(u.contact.strength, -1) << u.id;
                continue;
            }
            const sim::UnitSummary expected = unit_report(play, *object);
            EXPECT_EQ(u.contact.strength, expected.strength) << u.id;
            EXPECT_EQ(u.contact.full, expected.full) << u.id;
            EXPECT_EQ(u.contact.order, expected.order) << u.id;
        }
    }
}

TEST_F(BattleTest, AUnitReportScalesByTheAmmunitionCarried) {
    Play play = build_started_play();
    ASSERT_FALSE(play.robots.empty());
    // Binds references into the play, so the edits to the robot and its gun are what unit_report
    // sees.
    auto& [id, robot] = play.robots.front();
    // Leaves exactly one gun, so no other gun can add to the strength.
    robot.guns.resize(1);
    sim::Gun& gun = robot.guns.front();
    gun.magazine = 10;
    gun.rounds = 5;
    gun.round_damage = 0.4f;
    const float full = unit_report(play, id).strength;  // fill 0.8 + 5 * 0.04
    gun.magazine = 0;                                   // a gun without a magazine adds nothing
    const float bare = unit_report(play, id).strength;  // fill 0.8
    // The sums are 0.8 + 0.2 = 1.0 and 0.8, a ratio of 1.25. Dividing cancels any factor common to
    // both reports, so the test needn't know it.
    EXPECT_NEAR(full / bare, 1.0f / 0.8f, 1e-5f);
    robot.order = sim::Order{7, 0, sim::order_target::NotDefined{}};
    EXPECT_EQ(unit_report(play, id).order, 7);
    EXPECT_EQ(unit_report(play, id).size_class, robot.size_class);
}

}  // namespace
}  // namespace halvore::world
