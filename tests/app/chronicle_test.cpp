// The chronicle of a text run: its texts, its start lines, and the change lines of a 3,000-step
// run of the synthetic mission into which a capture, a kill, a new unit and the result are put.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/chronicle.hpp"
#include "app/runs.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/step/play_step.hpp"

namespace halvore::app {
namespace {

class Chronicle : public world::test_game::SyntheticGame {
protected:
    MissionRecord mission_ = [] {
        auto m = load_mission_data(game_, test::kSyntheticMission);
        EXPECT_TRUE(m) << m.error().report();
        return m ? std::move(*m) : MissionRecord{};
    }();

    TextPlay build() const {
        auto made = make_text_play(game_, mission_, {}, std::nullopt);
        EXPECT_TRUE(made && *made);
        return made && *made ? std::move(**made) : TextPlay{};
    }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

TEST_F(Chronicle, TextsOfIdsTargetsModesAndLives) {
    TextPlay play = build();
    EXPECT_EQ(logical_id_text(-1), "-1");
    EXPECT_EQ(logical_id_text(17), "17");
    EXPECT_EQ(logical_id_text(static_cast<std::int32_t>(0x80000005u)), "B5");
    EXPECT_EQ(chronicle_target(play, 4), "4 goliath.dat");
    EXPECT_EQ(chronicle_target(play, 99), "99");  // no object has it
    EXPECT_EQ(chronicle_object(play, 2), "#2 goliath.dat clan 1 id 4 at (330, 200)");
    play.units[2].clan.reset();
    EXPECT_EQ(chronicle_object(play, 2).substr(0, 24), "#2 goliath.dat clan - id");

    const std::pair<world::Mode, const char*> modes[] = {
        {{world::ModeTag::OnFoot, 0}, "on foot"},
        {{world::ModeTag::Driving, 2}, "driving #2 goliath.dat"},
        {{world::ModeTag::HqCommand, 3}, "command view of #3 hq.dat"},
        {{world::ModeTag::Command, 3}, "command mode at #3 hq.dat"},
        {{world::ModeTag::Manual, 2}, "at the guns of #2 goliath.dat"},
        {{world::ModeTag::Factory, 12}, "factory(12)"},
        {{world::ModeTag::GameMenu, 0}, "gamemenu"},
        {{world::ModeTag::Driving, 9999}, "driving #9999 "},  // past the names: an empty name
    };
    for (const auto& [mode, text] : modes) {
        play.modes = {world::Mode{}, mode};
        EXPECT_EQ(chronicle_mode(play), text);
    }
    play.modes.clear();
    EXPECT_EQ(chronicle_mode(play), "on foot");

    sim::Target target;
    EXPECT_EQ(life_quarters(target), 4);  // nothing has a life
    target.parts.resize(2);
    target.parts[0].life = sim::Life{};
    target.parts[0].life->nodes = {{.life = 30, .max = 100}, {.life = -5, .max = 100}};
    EXPECT_EQ(life_quarters(target), 1);  // 30 of 200, rounded up
    target.parts[1].life = sim::Life{};
    target.parts[1].life->nodes = {{.life = 100, .max = 100, .destroyed = true}};
    EXPECT_EQ(life_quarters(target), 1);  // a destroyed node counts no life
    target.parts[0].life->nodes[1].life = 100;
    EXPECT_EQ(life_quarters(target), 2);  // 130 of 300, rounded up
}

// Tasks as the chronicle writes them, on the scout (object 0).
TEST_F(Chronicle, TaskTexts) {
    TextPlay play = build();
    world::Robot* scout = world::find_robot(play, 0);
    ASSERT_NE(scout, nullptr);
    namespace t = sim::task;
    const std::pair<sim::Task, const char*> tasks[] = {
        {t::Stop{}, "stop"},
        {t::Attack{.target = 4, .ordered = true}, "attack (ordered) 4 goliath.dat"},
        {t::Attack{}, "attack"},
        {t::Follow{.leader = 17}, "follow 17"},
        {t::Search{.search = sim::search::Building{10}}, "search, at 10 hq.dat"},
        {t::Search{.search = sim::search::Enemies{}}, "search"},
        {t::Go{.goal = {10.5f, 11.5f, 0}}, "go (10, 12)"},
        {t::Upgrade{.building = static_cast<std::int32_t>(0x80000005u)}, "upgrade B5"},
        {t::Patrol{}, "patrol"},
        {t::Transport{}, "transport"},
        {t::Shutdown{}, "shutdown"},
    };
    for (const auto& [task, text] : tasks) {
        scout->behaviour.tasks = {t::Stop{}, task};
        EXPECT_EQ(chronicle_task(play, 0).task, text);
    }
    scout->behaviour.tasks.clear();
    EXPECT_EQ(chronicle_task(play, 0).task, "stop");
    EXPECT_EQ(chronicle_task(play, 3).task, "");  // a building has no robot record
}

// 3,000 steps: the robots' own battle, then a capture, a kill, a unit made and the result, each
// put into the world at its tick, are told in order at their times; the mode and the objectives
// too.
TEST_F(Chronicle, AThreeThousandStepRunTellsWhatHappenedInOrder) {
    const auto run = [&] {
        TextPlay play = build();
        std::string out;
        ChronicleSnapshot snapshot = chronicle_snapshot(play, out);
        for (std::uint32_t tick = 0; tick < 3000; ++tick) {
            if (tick == 100) play.units[2].clan = play.player_clan;  // the goliath captured before it falls
            if (tick == 1000) play.battle.combat.targets[1].alive = false;  // the strider killed
            if (tick == 1500) {
                EXPECT_TRUE(world::spawn_unit(play, "UNITS\\UNITS\\AI\\scout.dat", std::nullopt, {250, 200, 0}, 0,
                                              play.player_clan, 0, std::nullopt));
            }
            if (tick == 1800) play.progression->progress.objectives[0].state = 1;
            if (tick == 2600) play.modes.push_back({world::ModeTag::GameMenu, 0});
            if (tick == 2500) play.progression->progress.outcome = true;
            world::play_step(play, world::kStepMs, {});
            chronicle_mission(snapshot, play, out);
        }
        return out;
    };
    const std::string out = run();
    EXPECT_EQ(run(), out);  // the same bytes every time
    const std::vector<std::string> lines = lines_of(out);
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[0], "       start  #0 scout.dat clan 0 id 2 at (262, 214)  stop");
    EXPECT_EQ(lines[3], "       start  #3 hq.dat clan 0 id 10 at (150, 250)  ");
    // What was put in, in this order; the world's own lines come between.
    const std::vector<std::string> told = {
        "t     1.7  taken  #2 goliath.dat clan 0 id 4 at (",
        "t    16.7  lost   #1 strider.dat clan 0 id 3 at (",
        "t    25.0  made   #18 scout.dat clan 0 id 42 at (250, 201)  stop",
        "t    30.0  objectives [0, 0] -> [1, 0]",
        "  mode   on foot -> gamemenu",
    };
    std::size_t at = 18;
    for (const std::string& line : told) {
        while (at < lines.size() && lines[at].find(line) == std::string::npos) ++at;
        EXPECT_LT(at, lines.size()) << "not told, or out of order: " << line << "\n" << out;
    }
    // The mission is won by the battle or by the outcome put in at 41.7 s, whichever comes first.
    EXPECT_NE(out.find("mission complete"), std::string::npos) << out;
    EXPECT_EQ(out.find("mission failed"), std::string::npos) << out;
}

// The edges of the comparison, one change at a time on a world that is not stepped.
TEST_F(Chronicle, ChangeLinesAtTheirEdges) {
    TextPlay play = build();
    std::string start;
    ChronicleSnapshot snapshot = chronicle_snapshot(play, start);
    const auto changes = [&] {
        std::string out;
        chronicle_mission(snapshot, play, out);
        return out;
    };
    sim::Target& goliath = play.battle.combat.targets[2];
    ASSERT_EQ(life_quarters(goliath), 4);
    const sim::Target whole = goliath;
    // Every node of the goliath at a quarter of its life, or back whole.
    const auto wound = [&](bool hurt) {
        goliath = whole;
        if (!hurt) return;
        for (sim::Part& part : goliath.parts)
            if (part.life)
                for (sim::NodeLife& n : part.life->nodes) n.life = n.max / 4;
    };
    // Taken over and given a new task in one tick: the taken line first.
    play.units[2].clan = 0;
    world::find_robot(play, 2)->behaviour.tasks = {sim::task::Patrol{}};
    const std::string object = chronicle_object(play, 2);
    EXPECT_EQ(changes(), "t     0.0  taken  " + object + "  from clan Some(1)\n"
                         "t     0.0  task   " + object + "  stop -> patrol\n");
    // A fall, a repair that says nothing, and the same fall told again.
    wound(true);
    const std::string hurt = changes();
    EXPECT_EQ(hurt, "t     0.0  hurt   " + object + "  to 1/4 of its life\n");
    wound(false);
    EXPECT_EQ(changes(), "");
    wound(true);
    EXPECT_EQ(changes(), hurt);
    // A unit made already destroyed is told as made all the same.
    ASSERT_TRUE(world::spawn_unit(play, "UNITS\\UNITS\\AI\\scout.dat", std::nullopt, {250, 200, 0}, 0,
                                  play.player_clan, 0, std::nullopt));
    play.battle.combat.targets.back().alive = false;
    const std::string made = changes();
    EXPECT_TRUE(made.starts_with("t     0.0  made   #18 scout.dat clan 0 id ")) << made;
    // Won, then undecided again: complete once, then failed.
    play.progression->progress.outcome = true;
    EXPECT_EQ(changes(), "t     0.0  mission complete\n");
    EXPECT_EQ(changes(), "");
    play.progression->progress.outcome.reset();
    EXPECT_EQ(changes(), "t     0.0  mission failed\n");
    // Without a progression the objectives and outcome stay out of it.
    play.progression.reset();
    ChronicleSnapshot bare = chronicle_snapshot(play, start);
    EXPECT_TRUE(bare.objectives.empty());
    EXPECT_EQ(bare.outcome, 2);
    std::string out;
    chronicle_mission(bare, play, out);
    EXPECT_EQ(out, "");
    // The hero hurt and lost.
    ASSERT_TRUE(play.battle.combat.hero);
    for (std::optional<sim::Life>& life : play.hero.lives)
        if (life)
            for (sim::NodeLife& n : life->nodes) n.life = 0;
    play.fallen = world::Eye{};
    chronicle_mission(bare, play, out);
    EXPECT_EQ(out, "t     0.0  hurt   the hero  to 0/4 of its life\nt     0.0  lost   the hero\n");
}

// With --headless and --log the text run prints the chronicle and the cues at their times, in
// place of the status lines; the same bytes in two runs.
TEST_F(Chronicle, TheTextRunPrintsItWithLog) {
    const auto run = [&] {
        TextPlay play = build();
        play.voice_cues.push_back({.kind = 0, .text = "Hold the ridge"});
        Options options;
        options.headless = options.log = true;
        options.ticks = 600;
        testing::internal::CaptureStdout();
        run_text_play(play, mission_, options);
        return testing::internal::GetCapturedStdout();
    };
    const std::string out = run();
    EXPECT_EQ(run(), out);
    const std::vector<std::string> lines = lines_of(out);
    ASSERT_GE(lines.size(), 19u) << out;
    EXPECT_TRUE(lines[0].starts_with("       start  #0 scout.dat")) << out;
    EXPECT_EQ(lines[18], "t     0.0  says   Hold the ridge") << out;
    EXPECT_EQ(out.find("  speed "), std::string::npos) << out;  // no status lines
    EXPECT_NE(out.find("  task   #0 scout.dat clan 0 id 2 at (262, 214)  stop -> attack 4 goliath.dat"),
              std::string::npos)
        << out;
}

}  // namespace
}  // namespace halvore::app
