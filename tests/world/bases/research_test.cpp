#include "world/bases/research.hpp"
#include "world/bases/research_work.hpp"

#include <gtest/gtest.h>

#include "world/play/play.hpp"

namespace halvore::world {
namespace {

constexpr std::uint8_t kOpen = sim::kItemEnabled | sim::kItemAvailable;

// Items: 0 free of cost, 1 costing 10 power and 4 ore, 2 needing 1 first.
ClanTree tree() {
    std::vector<formats::Item> items(3);
    items[0].name = "Alpha";
    items[0].category = kOpen;
    items[1].name = "Beta";
    items[1].category = kOpen;
    items[1].values = {10, 4, 0, 0};
    items[1].unlocks = {2};
    items[2].name = "Gamma";
    items[2].category = sim::kItemEnabled;
    items[2].values = {10, 4, 0, 0};
    items[2].requirements = {1};
    ClanTree t{items, sim::build_research_tree(items)};
    return t;
}

// Institutes 0 and 2 are the player's (clan 0), 1 is clan 1's; both clans have a tree.
Play research_world() {
    Play play;
    play.clans.resize(2);
    play.player_clan = 0;
    for (const std::int64_t clan : {0, 1, 0}) play.units.push_back(Unit{.clan = clan, .type_word = kInstituteWord, .kind = 0});
    play.battle.combat.targets.resize(3);
    play.research.trees = {tree(), tree()};
    register_research_centres(play);
    return play;
}

TEST(Research, AProjectWithoutCostsFinishesAfterItsTimeAndIsAnnounced) {
    Play play = research_world();
    play.progression.emplace();
    play.progression->strings = formats::StringTable{{2010, "Research complete"}};
    play.commander.researched = std::array<bool, 7>{};
    play.construction.costs[7] = 1.0f;
    play.research.centres[0].orders = {0};
    for (const double now : {0.0, 1000.0}) {
        research_tick(play, now);
        research_complete(play);
        EXPECT_EQ(play.research.version, 0u);
    }
    EXPECT_FLOAT_EQ(play.research.trees[0]->state.progress[0], 0.5f);
    research_tick(play, 2000.0);
    EXPECT_EQ(play.research.version, 1u);
    EXPECT_FALSE(play.commander.researched);
    EXPECT_TRUE(play.construction.costs.empty());
    EXPECT_TRUE(play.research.trees[0]->state.states[0] & sim::kItemResearched);
    research_complete(play);
    EXPECT_TRUE(play.research.centres[0].orders.empty());
    EXPECT_EQ(play.research.reported, 1u);
    ASSERT_FALSE(play.voice_cues.empty());
    EXPECT_EQ(play.voice_cues[0].text, "Research complete (Alpha)");
}

TEST(Research, OreComesFromTheSiteAndWhatTheStepCannotUseIsLost) {
    Play play = research_world();
    Site site;
    site.target = 1;
    site.use_ore = 2;
    site.use_power = 5;
    site.efficiency = 0.5f;
    site.takt_due = true;
    play.economy.sites.push_back(site);
    play.research.centres[1].orders = {1};
    research_tick(play, 0.0);  // starts the task: nothing gathered in no time
    play.economy.ore[1] = OreStock{100.0f, 0.0f};
    research_tick(play, 1000.0);
    const Centre& c = play.research.centres[1];
    ASSERT_TRUE(c.task && c.task->current);
    EXPECT_FLOAT_EQ(c.task->current->got[1], 1.0f);  // 2 x 0.5 x 1 s of the 100 offered
    EXPECT_FLOAT_EQ(c.task->current->got[2], 2.5f);  // 5 x 0.5 x 1 s of power
    EXPECT_EQ(play.economy.ore.at(1), (OreStock{0.0f, 3.0f}));  // the rest asked for
    EXPECT_EQ(play.economy.sites[0].usage, 5.0f);

    // A takt that is not due leaves the centre alone, its clock included.
    play.economy.sites[0].takt_due = false;
    research_tick(play, 1500.0);
    EXPECT_EQ(play.research.centres[1].started_ms, 1000.0);
}

TEST(Research, AFreeTechnologyCostsNothingAndUnlocksTheNext) {
    Play play = research_world();
    Centre& c = play.research.centres[0];
    c.grants.free_technologies = 1;
    c.orders = {1, 2};
    for (const double now : {0.0, 2000.0}) research_tick(play, now);
    EXPECT_EQ(play.research.centres[0].grants.free_technologies, 0);
    const auto& states = play.research.trees[0]->state.states;
    EXPECT_TRUE(states[1] & sim::kItemResearched);
    EXPECT_TRUE(states[2] & sim::kItemAvailable);
    // The next step finds its project researched: the order goes and the building idles.
    play.economy.ore[0] = OreStock{3.0f, 4.0f};
    research_tick(play, 2100.0);
    EXPECT_EQ(play.research.centres[0].orders, (std::vector<std::uint64_t>{2}));
    EXPECT_FALSE(play.research.centres[0].task);
    EXPECT_EQ(play.economy.ore.at(0), OreStock{});
}

TEST(Research, DeadBuildingsAndClansWithoutATreeAreSkipped) {
    Play play = research_world();
    play.research.trees[1].reset();
    play.battle.combat.targets[0].alive = false;
    play.research.centres[0].orders = {1};
    play.research.centres[1].orders = {1};
    research_tick(play, 0.0);
    EXPECT_FALSE(play.research.centres[0].task);
    ASSERT_TRUE(play.research.centres[1].task);  // given a task, then skipped
    EXPECT_FALSE(play.research.centres[1].task->current);
}

TEST(Research, TheCockpitQueuesOnThePlayersLeastBusyCentre) {
    Play play = research_world();
    EXPECT_TRUE(queue_research(play, 1));
    EXPECT_FALSE(queue_research(play, 1));  // queued already
    EXPECT_TRUE(research_queued(play, 1));
    EXPECT_TRUE(queue_research(play, 2));  // the other player centre has fewer orders
    EXPECT_EQ(play.research.centres[0].orders, (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(play.research.centres[2].orders, (std::vector<std::uint64_t>{2}));
    EXPECT_TRUE(play.research.centres[1].orders.empty());  // clan 1's is never touched

    play.research.trees[0]->state.states[0] |= sim::kItemResearched;
    EXPECT_FALSE(queue_research(play, 0));

    // A centre being built takes nothing; with both being built there is no room.
    play.construction.spheres.push_back(ConstructionSphere{.target = 0});
    unqueue_research(play, 1);
    EXPECT_FALSE(research_queued(play, 1));
    EXPECT_TRUE(queue_research(play, 1));
    EXPECT_EQ(play.research.centres[2].orders, (std::vector<std::uint64_t>{2, 1}));
    play.construction.spheres.push_back(ConstructionSphere{.target = 2});
    play.research.trees[0]->state.states[0] &= static_cast<std::uint8_t>(~sim::kItemResearched);
    EXPECT_FALSE(queue_research(play, 0));

    play.economy.ore[2] = OreStock{5.0f, 6.0f};
    clear_player_research(play);
    EXPECT_TRUE(play.research.centres[2].orders.empty());
    EXPECT_EQ(play.economy.ore.at(2), OreStock{});
}

}  // namespace
}  // namespace halvore::world
