// The computer clan's base on the synthetic mission at work: the raiders are handed the mine, the
// lab and, as their storage, the headquarters, with a lode by the mine and the goliath as their
// ore carrier; the economy phase alone is stepped, the carrier arriving wherever it is sent.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/world/synthetic_game_fixture.hpp"
#include "world/bases/economy.hpp"
#include "world/play/play.hpp"
#include "world/play/play_digest.hpp"
#include "world/step/economy_phase.hpp"

namespace halvore::world {
namespace {

constexpr std::int64_t kRaiders = 1;
constexpr float kLode = 2000.0f;
constexpr std::uint64_t kProject = 3;  // the turrets

class EconomyOnTheMission : public test_game::SyntheticMission {
protected:
    static Play raiders_base() {
        Play play = build_started_play();
        for (const std::int32_t id : {10, 12, 13}) play.units[by_logical_id(play, id)].clan = kRaiders;
        play.units[by_logical_id(play, 10)].type_word = kStorageWord;
        const std::uint64_t mine = by_logical_id(play, 12);
        play.construction.lodes.push_back(Lode{play.battle.combat.targets[mine].position, kLode});
        // The mine's and the storage's sites are made afresh for what they now are.
        const std::uint64_t hq = by_logical_id(play, 10);
        std::erase_if(play.economy.sites, [&](const Site& s) { return s.target == mine || s.target == hq; });
        const std::uint64_t goliath = by_logical_id(play, 4);
        for (auto& [id, robot] : play.robots)
            if (id == goliath) robot.behaviour.tasks = {sim::task::Transport{}};
        // The raiders' lab has a free project; its item, which their tables give them researched,
        // is made one they have yet to research and the tables enable.
        auto& tree = *play.research.trees[kRaiders];
        tree.state.states[kProject] = sim::kItemAvailable | sim::kItemEnabled;
        for (Centre& c : play.research.centres)
            if (c.target == by_logical_id(play, 13)) {
                c.grants.free_technologies = 1;
                c.orders = {kProject};
            }
        return play;
    }
    static void step(Play& play) {
        play.hero.robot.time_ms += 1000.0 / 60.0;
        economy_phase(play, play.hero.robot.time_ms, 1.0f / 60.0f);
        for (auto& [id, robot] : play.robots)
            if (!robot.behaviour.tasks.empty())
                if (auto* t = std::get_if<sim::task::Transport>(&robot.behaviour.tasks.back()); t && t->goal) t->arrived = true;
    }
    static float stock(const Play& play, std::uint64_t id) {
        const auto it = play.economy.ore.find(id);
        return it == play.economy.ore.end() ? 0.0f : it->second.amount;
    }
};

TEST_F(EconomyOnTheMission, TheRaidersResearchMineAndCarryOreToTheirStorage) {
    Play play = raiders_base();
    Play twin = raiders_base();
    const std::uint64_t mine = by_logical_id(play, 12);
    const std::uint64_t storage = by_logical_id(play, 10);
    const std::uint64_t carrier = by_logical_id(play, 4);
    const auto ore_held = [&] {
        const Site* s = nullptr;
        for (const Site& site : play.economy.sites)
            if (site.target == mine) s = &site;
        const float lodes = s && s->mine ? s->mine->to_mine : 0.0f;
        return lodes + stock(play, mine) + stock(play, carrier) + stock(play, storage);
    };
    for (int n = 1; n <= 1200; ++n) {
        step(play);
        step(twin);
        ASSERT_EQ(digest_play(play), digest_play(twin)) << "step " << n;
        ASSERT_NEAR(ore_held(), kLode, 0.01f) << "step " << n;
        if (n == 60) {
            EXPECT_GT(stock(play, mine) + stock(play, carrier) + stock(play, storage), 0.0f);  // dug in the first second
        }
    }
    // Twenty seconds in: the project is done and ore has reached the storage.
    EXPECT_TRUE(play.research.trees[kRaiders]->state.states[kProject] & sim::kItemResearched);
    EXPECT_GE(play.research.version, 1u);
    EXPECT_GT(stock(play, storage), 0.0f);
    ASSERT_TRUE(play.economy.rounds.contains(carrier));
}

}  // namespace
}  // namespace halvore::world
