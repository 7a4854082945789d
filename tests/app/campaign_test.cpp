// The synthetic campaign played through the text run's own inputs: left alone, no mission is won
// in ten minutes; the base mission saved at minute five and taken up again with --load goes on as
// the uninterrupted run does.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "app/runs.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/bases/economy.hpp"
#include "world/bases/research_work.hpp"
#include "world/mission/fingerprint.hpp"
#include "world/mission/mission_start.hpp"
#include "world/play/modes.hpp"
#include "world/play/play_orders.hpp"
#include "world/play/play_queries.hpp"
#include "world/save/slots.hpp"

namespace halvore::app {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kTicksPerMinute = 3600;

class Campaign : public world::test_game::SyntheticGame {
protected:
    static MissionRecord mission(std::string_view folder) {
        auto m = load_mission_data(game_, folder);
        EXPECT_TRUE(m) << m.error().report();
        return m ? std::move(*m) : MissionRecord{};
    }
    static TextPlay start(const MissionRecord& m, const Options& o) {
        auto made = make_text_play(game_, m, o, std::nullopt);
        EXPECT_TRUE(made && *made);
        return made && *made ? std::move(**made) : TextPlay{};
    }
    // The text run's standard output, played on from `play`.
    static std::string run(TextPlay& play, const MissionRecord& m, const Options& o) {
        testing::internal::CaptureStdout();
        run_text_play(play, m, o);
        return testing::internal::GetCapturedStdout();
    }
    static Options headless(std::uint32_t ticks) {
        Options o;
        o.headless = true;
        o.skip_briefing = true;
        o.ticks = ticks;
        return o;
    }
    static std::uint64_t unit_of(const TextPlay& play, std::int32_t logical_id) {
        for (std::uint64_t i = 0; i < play.units.size(); ++i)
            if (play.units[i].logical_id == logical_id) return i;
        ADD_FAILURE() << "no unit " << logical_id;
        return 0;
    }
    static float ore_of(const TextPlay& play, std::uint64_t id) {
        const auto it = play.economy.ore.find(id);
        return it == play.economy.ore.end() ? 0.0f : it->second.amount;
    }
    // The world as the run leaves it.
    static TextPlay left_alone_for_ten_minutes(std::string_view folder) {
        const MissionRecord m = mission(folder);
        const Options o = headless(10 * kTicksPerMinute);
        TextPlay play = start(m, o);
        const std::string out = run(play, m, o);
        EXPECT_EQ(out.find("mission won"), std::string::npos) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
        EXPECT_TRUE(play.progression);
        if (play.progression) {
            EXPECT_NE(play.progression->progress.outcome, std::optional<bool>(true));
        }
        return play;
    }
};

TEST_F(Campaign, FirstLightIsNotWonInTenMinutesWithoutThePlayer) { left_alone_for_ten_minutes(test::kSyntheticMission); }

// The raiders keep a base of their own meanwhile: their mine digs its lode, their planner has
// their builder put a storage up beside it (the mission places none of theirs), has their factory
// build robots and sends them against the headquarters.
TEST_F(Campaign, TheTowerIsNotWonInTenMinutesWithoutThePlayer) {
    const TextPlay play = left_alone_for_ten_minutes(test::kSyntheticTowerMission);
    EXPECT_GT(ore_of(play, unit_of(play, 46)), 0.0f);
    EXPECT_GT(world::clan_ore_totals(play, 1).ore, 0u);
    const auto raiders = [&](std::uint64_t id) { return play.units[id].clan == std::optional<std::int64_t>(1); };
    std::vector<std::uint64_t> storages;
    for (std::uint64_t id = 0; id < play.units.size(); ++id)
        if (play.units[id].type_word == world::kStorageWord && raiders(id) && play.battle.combat.targets[id].alive)
            storages.push_back(id);
    ASSERT_EQ(storages.size(), 1u) << "the raiders built no storage";
    EXPECT_NEAR(play.battle.combat.targets[storages[0]].position.x, 425.0f, 1.0f);
    EXPECT_NEAR(play.battle.combat.targets[storages[0]].position.y, 90.0f, 1.0f);
    EXPECT_TRUE(play.construction.spheres.empty()) << "still going up";
    // Robots the mission did not place: the raiders' factory built them, and the raid went out.
    const sim::Order raid{3, 0, sim::order_target::LogicId{10}};
    std::size_t built = 0, raided = 0;
    for (const auto& [id, robot] : play.robots) {
        if (!raiders(id) || play.units[id].logical_id <= 47) continue;
        ++built;
        if (robot.order == raid) ++raided;
    }
    EXPECT_GE(built, 2u) << "the raiders' factory built no robots";
    EXPECT_GE(raided, 1u) << "no raid on the headquarters";
}

TEST_F(Campaign, TheSkirmishIsNotWonInTenMinutesWithoutThePlayer) { left_alone_for_ten_minutes("MISSIONS/Single.01"); }

// --build sends the base's builder to the free lode: a mine goes up there, stands, and digs the
// lode, as the base's own mine digs the lode by it; the carrier the script sets to work takes the
// mine's ore to the storage; the clan's ore total grows.
TEST_F(Campaign, TheTowersBuilderPutsAMineUpAtTheFreeLode) {
    const MissionRecord m = mission(test::kSyntheticTowerMission);
    Options o = headless(3 * kTicksPerMinute);
    o.headless = false;
    o.build = Point2{test::kSyntheticFreeLode[0], test::kSyntheticFreeLode[1]};
    TextPlay play = start(m, o);
    const std::size_t units = play.units.size();
    const world::OreTotals before = world::clan_ore_totals(play, 0);
    const auto site_of = [&](std::uint64_t id) {
        const auto it = std::find_if(play.economy.sites.begin(), play.economy.sites.end(),
                                     [&](const world::Site& s) { return s.target == id; });
        return it == play.economy.sites.end() ? nullptr : &*it;
    };
    const world::Site* own = site_of(unit_of(play, 12));
    ASSERT_TRUE(own && own->mine && own->digging);
    EXPECT_EQ(own->mine->to_mine, 4000.0f);
    const std::uint64_t storage = unit_of(play, 44), carrier = unit_of(play, 43);
    EXPECT_EQ(ore_of(play, storage), 0.0f);
    run(play, m, o);
    // The carrier is on its round, and what the storage holds came from the base's mine.
    EXPECT_TRUE(play.economy.rounds.contains(carrier));
    EXPECT_GT(ore_of(play, storage), 500.0f);
    // The raiders' storage is made first, as their script starts.
    ASSERT_EQ(play.units.size(), units + 2) << "no building made";
    EXPECT_EQ(play.units[units].type_word, world::kStorageWord);
    const std::uint64_t made = units + 1;
    EXPECT_EQ(play.units[made].type_word, world::kMineWord);
    EXPECT_EQ(play.units[made].clan, std::optional<std::int64_t>(0));
    const glm::vec3 at = play.battle.combat.targets[made].position;
    EXPECT_NEAR(at.x, test::kSyntheticFreeLode[0], 1.0f);
    EXPECT_NEAR(at.y, test::kSyntheticFreeLode[1], 1.0f);
    EXPECT_TRUE(play.construction.spheres.empty()) << "still going up after three minutes";
    const world::Site* site = site_of(made);
    ASSERT_TRUE(site && site->mine);
    EXPECT_TRUE(site->digging);
    // What the new mine holds came out of its lode.
    EXPECT_GT(ore_of(play, made), 0.0f);
    EXPECT_NEAR(site->mine->to_mine + ore_of(play, made), 3000.0f, 0.01f);
    EXPECT_LT(site_of(unit_of(play, 12))->mine->to_mine, 4000.0f);
    EXPECT_GT(world::clan_ore_totals(play, 0).ore, before.ore);
}

// The base mission's HQ robot stands ready for --hq, whose command view reaches the factory and
// research pages.
TEST_F(Campaign, TheTowersHqRobotCanBeTaken) {
    const MissionRecord m = mission(test::kSyntheticTowerMission);
    Options o = headless(1);
    o.headless = false;
    o.hq = true;
    TextPlay play = start(m, o);
    testing::internal::CaptureStderr();
    run(play, m, o);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("--hq"), std::string::npos) << err;
    EXPECT_EQ(world::top_mode(play).tag, world::ModeTag::HqCommand);
}

// The tower, saved by the program's save writer at minute five and taken up again by the built
// program with --load, prints the same status lines for the next minute as the run that went on.
TEST_F(Campaign, TheTowerSavedAtMinuteFiveGoesOnAsTheUninterruptedRun) {
    const MissionRecord m = mission(test::kSyntheticTowerMission);
    Options quiet = headless(5 * kTicksPerMinute);
    quiet.headless = false;  // plays without printing
    TextPlay play = start(m, quiet);
    run(play, m, quiet);
    ASSERT_FALSE(play.training);
    ASSERT_TRUE(play.progression);
    ASSERT_FALSE(play.progression->progress.outcome.has_value()) << "decided before minute five";

    test::TempDir user;
    const fs::path saves = user.path() / "SAVE";
    fs::create_directories(saves);
    const auto install = world::hash_mission_install(game_, std::string(test::kSyntheticTowerMission));
    ASSERT_TRUE(install);
    const world::save::SlotSave where{.save_folder = saves, .mission = std::string(test::kSyntheticTowerMission),
                                      .level = play.level, .install = *install};
    const auto saved = world::save::save_to_slot(where, 6, &play, {}, "minute five");
    ASSERT_TRUE(saved) << saved.error().report();

    const std::string went_on = run(play, m, headless(kTicksPerMinute));
    const std::string command = "env -u APPDATA ZEMVAR_USER_DIR='" + user.path().string() + "' " + HALVORE_EXE +
                                " --game '" + game_.string() + "' --headless --load 7 --ticks " +
                                std::to_string(kTicksPerMinute) + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string loaded;
    std::array<char, 4096> buf;
    while (const auto n = std::fread(buf.data(), 1, buf.size(), pipe)) loaded.append(buf.data(), n);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << loaded;
    // The program's run begins with the mission's line and ends with the last status line.
    const std::string line = std::string(test::kSyntheticTowerMission) + ": map ";
    ASSERT_TRUE(loaded.starts_with(line)) << loaded;
    loaded.erase(0, loaded.find('\n') + 1);
    ASSERT_FALSE(went_on.empty());
    EXPECT_TRUE(loaded.starts_with(went_on)) << "went on:\n" << went_on << "\nloaded:\n" << loaded;
    EXPECT_NE(went_on.find("t 301.00 s"), std::string::npos) << went_on;
}

// First light's factory builds its first project when its page's build button is pressed, and its
// research centre finishes the strider's chassis queued from the research page: the mine hands
// them its ore and their batteries their power.
TEST_F(Campaign, FirstLightsFactoryBuildsARobotAndItsResearchFinishesAProject) {
    const MissionRecord m = mission(test::kSyntheticMission);
    Options o = headless(60);
    o.headless = false;
    TextPlay play = start(m, o);
    run(play, m, o);
    const std::uint64_t plant = unit_of(play, 11);
    const auto factory = std::find_if(play.factories.begin(), play.factories.end(),
                                      [&](const world::Factory& f) { return f.target == plant; });
    ASSERT_NE(factory, play.factories.end());
    const std::size_t robots = play.robots.size();
    // The factory page's first project, then its build button.
    world::factory_order(play, plant, 3, 0);
    world::factory_order(play, plant, 1, 0);
    ASSERT_TRUE(factory->build);
    ASSERT_TRUE(play.research.trees[static_cast<std::size_t>(play.player_clan)]);
    const world::ClanTree& tree = *play.research.trees[static_cast<std::size_t>(play.player_clan)];
    const auto strider = std::find_if(tree.tree.begin(), tree.tree.end(),
                                      [](const auto& item) { return item.code == "CH_STRIDER"; });
    ASSERT_NE(strider, tree.tree.end());
    const auto item = static_cast<std::uint64_t>(strider - tree.tree.begin());
    EXPECT_EQ(tree.state.states[item] & 2, 0);
    ASSERT_TRUE(world::queue_research(play, item));  // the research page's row button
    run(play, m, headless(15 * 60));
    EXPECT_NE(tree.state.states[item] & 2, 0) << "not researched";
    EXPECT_FALSE(world::research_queued(play, item));
    EXPECT_EQ(play.research.reported, 1u);
    EXPECT_FALSE(factory->build) << factory->build->construct.ore << " of " << factory->build->construct.ore_cost;
    ASSERT_EQ(play.robots.size(), robots + 1);
    EXPECT_EQ(play.units[play.robots.back().first].clan, std::optional<std::int64_t>(play.player_clan));
}

}  // namespace
}  // namespace halvore::app
