#include "world/bases/economy.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "world/bases/transport.hpp"
#include "world/play/play.hpp"

namespace halvore::world {
namespace {

constexpr std::uint32_t kPlant = 0x80000010;

Site site(std::uint64_t id, std::uint32_t word) {
    Site s;
    s.target = id;
    s.type_word = word;
    s.battery = Battery{100.0f, 1000.0f, 1.0f};
    s.off_board = 100;
    return s;
}

// A mine (0) with 1000 ore in its lodes, a storage (1) and a plant (2) asking for 100, all clan 0;
// every site's takt and power step fall due at once.
Play ore_world() {
    Play play;
    play.clans.resize(1);
    for (const std::uint32_t word : {kMineWord, kStorageWord, kPlant})
        play.units.push_back(Unit{.clan = 0, .type_word = word, .kind = 0});
    play.battle.combat.targets.resize(3);
    for (std::size_t i = 0; i < 3; ++i) play.battle.combat.targets[i].position = {100.0f * static_cast<float>(i), 0, 0};
    play.economy.sites = {site(0, kMineWord), site(1, kStorageWord), site(2, kPlant)};
    play.economy.sites[0].mine = Mine{1000.0f, 0.0f};
    play.economy.sites[0].digging = true;
    play.economy.ore[0] = OreStock{0.0f, 500.0f};
    play.economy.ore[1] = OreStock{0.0f, 4000.0f};
    play.economy.ore[2] = OreStock{0.0f, 100.0f};
    return play;
}

float ore_in_world(const Play& play) {
    float sum = play.economy.sites[0].mine ? play.economy.sites[0].mine->to_mine : 0.0f;
    for (const auto& [id, stock] : play.economy.ore) sum += stock.amount;
    return sum;
}

TEST(Economy, MinesDigAndTheClanStepSharesTheOreWithoutMakingAny) {
    Play play = ore_world();
    for (Site& s : play.economy.sites) s.last_takt_ms = 0;
    economy_tick(play, 1000.0, 1.0f / 60);
    // The first takt digs 50 a second; the clan's first step has no time, so nothing moves.
    EXPECT_FLOAT_EQ(play.economy.ore.at(0).amount, 50.0f);
    EXPECT_FLOAT_EQ(play.economy.sites[0].mine->to_mine, 950.0f);
    EXPECT_EQ(play.economy.sites[0].level, 1.0f);
    EXPECT_FLOAT_EQ(play.economy.ore.at(2).amount, 0.0f);
    economy_tick(play, 1300.0, 1.0f / 60);
    // 15 more dug; the mine offers 100 x 0.3 s, all of it to the plant's 100 asked.
    EXPECT_FLOAT_EQ(play.economy.ore.at(2).amount, 30.0f);
    EXPECT_FLOAT_EQ(play.economy.ore.at(0).amount, 35.0f);
    EXPECT_FLOAT_EQ(ore_in_world(play), 1000.0f);
    // What left the mine's stock is not made up again: the next takt digs only its 15.
    economy_tick(play, 1600.0, 1.0f / 60);
    EXPECT_FLOAT_EQ(play.economy.sites[0].mine->to_mine, 920.0f);
    EXPECT_FLOAT_EQ(play.economy.ore.at(0).amount, 20.0f);  // 35 + 15, less the plant's 30
    EXPECT_FLOAT_EQ(ore_in_world(play), 1000.0f);
    // Ore is never made: while the mine digs its lodes and stocks hold the 1000 between them (the
    // plant's top-up within 0.01 aside), and the mine stops once its lodes hold no more than it dug.
    double now = 1900.0;
    for (; play.economy.sites[0].mine && now < 60000.0; now += 300.0) {
        economy_tick(play, now, 1.0f / 60);
        if (play.economy.sites[0].mine) {
            ASSERT_NEAR(ore_in_world(play), 1000.0f, 0.05f) << now;
        }
        ASSERT_GE(play.economy.ore.at(0).amount, 0.0f);
    }
    EXPECT_LT(now, 60000.0);
    EXPECT_FALSE(play.economy.sites[0].digging);
    EXPECT_FLOAT_EQ(play.economy.ore.at(2).amount, 100.0f);  // full, and held there
}

TEST(Economy, PausedTheMinesDigButNoOreChangesHands) {
    Play play = ore_world();
    play.paused = true;
    for (Site& s : play.economy.sites) s.last_takt_ms = 0;
    economy_tick(play, 1000.0, 0.0f);
    economy_tick(play, 1300.0, 0.0f);
    EXPECT_FLOAT_EQ(play.economy.ore.at(0).amount, 65.0f);
    EXPECT_FLOAT_EQ(play.economy.ore.at(2).amount, 0.0f);
    EXPECT_TRUE(play.economy.steps.empty());
}

TEST(Economy, AMineWithoutPowerLosesWhatItDugAndAnEmptyMineStops) {
    Play play = ore_world();
    play.economy.sites[0].use_power = 1;
    play.economy.sites[0].battery = Battery{};  // no battery: its level falls to 0
    economy_tick(play, 1000.0, 0.0f);
    EXPECT_EQ(play.economy.sites[0].level, 0.0f);
    EXPECT_EQ(play.economy.ore.at(0).amount, 0.0f);
    play = ore_world();
    play.economy.sites[0].mine->to_mine = 0;
    economy_tick(play, 1000.0, 0.0f);
    EXPECT_FALSE(play.economy.sites[0].mine);
    EXPECT_FALSE(play.economy.sites[0].digging);
}

// A carrier (3) of clan 0 on its way; the mine holds 150 ore.
Play carrier_world() {
    Play play = ore_world();
    play.economy.sites[0].digging = false;
    play.economy.ore[0].amount = 150;
    play.units.push_back(Unit{.clan = 0, .type_word = 0x01002000, .kind = 1});
    play.battle.combat.targets.resize(4);
    play.battle.combat.targets[3].position = {50, 0, 0};
    Robot robot;
    robot.behaviour.tasks = {sim::task::Transport{}};
    play.robots.emplace_back(3, std::move(robot));
    return play;
}

sim::task::Transport& task_of(Play& play) {
    return std::get<sim::task::Transport>(play.robots[0].second.behaviour.tasks.back());
}

TEST(Transport, ACarrierTakesOreFromTheMineToTheStorage) {
    Play play = carrier_world();
    play.units[0].logical_id = 7;
    transport_tick(play, 0.5f);
    ASSERT_EQ(play.economy.rounds.at(3), (OreRound{0, 1, CarrierLeg::ToMine}));
    EXPECT_EQ(task_of(play).goal, play.battle.combat.targets[0].position);
    EXPECT_EQ(task_of(play).place, 7);
    task_of(play).arrived = true;
    transport_tick(play, 0.5f);
    EXPECT_EQ(play.economy.rounds.at(3).leg, CarrierLeg::Loading);
    transport_tick(play, 0.5f);  // 50 of 150
    EXPECT_EQ(play.economy.ore.at(3).amount, 50.0f);
    transport_tick(play, 1.0f);
    transport_tick(play, 1.0f);  // the mine is empty: off to the storage
    EXPECT_EQ(play.economy.ore.at(0).amount, 0.0f);
    EXPECT_EQ(play.economy.rounds.at(3).leg, CarrierLeg::ToStorage);
    EXPECT_EQ(task_of(play).goal, play.battle.combat.targets[1].position);
    task_of(play).arrived = true;
    for (int i = 0; i < 3; ++i) transport_tick(play, 1.0f);
    EXPECT_EQ(play.economy.ore.at(1).amount, 150.0f);
    EXPECT_EQ(play.economy.ore.at(3).amount, 0.0f);
    EXPECT_EQ(play.economy.rounds.at(3).leg, CarrierLeg::ToMine);
}

TEST(Transport, AFullStorageMakesTheCarrierWaitAndABuildingBeingBuiltHoldsItsRound) {
    Play play = carrier_world();
    play.economy.ore[3] = OreStock{80.0f, 0.0f};  // carried ore: straight to the storage
    play.economy.ore[1] = OreStock{3999.95f, 4000.0f};
    transport_tick(play, 0.5f);
    EXPECT_EQ(play.economy.rounds.at(3).leg, CarrierLeg::ToStorage);
    task_of(play).arrived = true;
    transport_tick(play, 0.5f);
    transport_tick(play, 0.5f);
    // No waiting spot without a hallway: back to the mine for another round.
    EXPECT_EQ(play.economy.rounds.at(3).leg, CarrierLeg::ToMine);
    EXPECT_FLOAT_EQ(play.economy.ore.at(3).amount, 80.0f);

    play.construction.spheres.push_back(ConstructionSphere{.target = 0});
    transport_tick(play, 0.5f);
    EXPECT_EQ(play.economy.rounds.at(3).leg, CarrierLeg::Planning);
    EXPECT_FALSE(task_of(play).goal);
}

TEST(Transport, ASecondCarrierFindsTheOnlyMineLoadingAndStops) {
    Play play = carrier_world();
    play.economy.rounds[3] = OreRound{0, 1, CarrierLeg::Loading};
    play.units.push_back(Unit{.clan = 0, .type_word = 0x01002000, .kind = 1});
    play.battle.combat.targets.resize(5);
    Robot second;
    second.behaviour.tasks = {sim::task::Transport{}};
    second.order = sim::Order{};
    play.robots.emplace_back(4, std::move(second));
    transport_tick(play, 0.5f);
    EXPECT_FALSE(play.economy.rounds.contains(4));
    EXPECT_TRUE(std::holds_alternative<sim::task::Stop>(play.robots[1].second.behaviour.tasks.back()));
    EXPECT_FALSE(play.robots[1].second.order);
    EXPECT_EQ(transport_candidates(play, 0, kMineWord), (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(sorted_transport_candidates(play, 0, 0x01002000, {100, 0, 0}), (std::vector<std::uint64_t>{3, 4}));
}

// x86's default NaN carries the sign bit; either sign still sorts after every distance.
TEST(Transport, ACandidateAtANanDistanceComesLast) {
    for (const float nan : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()}) {
        Play play = ore_world();
        for (const std::uint32_t word : {kMineWord, kMineWord}) play.units.push_back(Unit{.clan = 0, .type_word = word});
        play.battle.combat.targets.resize(5);
        play.battle.combat.targets[3].position = {nan, 0, 0};
        play.battle.combat.targets[4].position = {1e30f, 0, 0};
        EXPECT_EQ(sorted_transport_candidates(play, 0, kMineWord, {0, 0, 0}), (std::vector<std::uint64_t>{0, 4, 3}))
            << std::signbit(nan);
    }
}

}  // namespace
}  // namespace halvore::world
