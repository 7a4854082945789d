// The text run on the synthetic install's first mission: the mission and status lines, the ticks
// with their cues, status lines and kills, and the start switches that fail.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include "app/options.hpp"
#include "app/runs.hpp"
#include "world/play/play.hpp"
#include "world/units/hero.hpp"
#include "tests/support/first_light_inputs.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/world/synthetic_game_fixture.hpp"

namespace halvore::app {
namespace {

class TextRun : public world::test_game::SyntheticGame {
protected:
    MissionRecord mission_ = [] {
        auto m = load_mission_data(game_, test::kSyntheticMission);
        EXPECT_TRUE(m) << m.error().report();
        return m ? std::move(*m) : MissionRecord{};
    }();

    TextPlay build(const Options& options = {}) const {
        auto made = make_text_play(game_, mission_, options, std::nullopt);
        EXPECT_TRUE(made) << made.error().report();
        EXPECT_TRUE(made && *made);
        return made && *made ? std::move(**made) : TextPlay{};
    }
};

// The run's switches as the world is built, and the loading stages up to the last one.
TEST_F(TextRun, BuildPlayAppliesTheRunSwitches) {
    Options plain;
    plain.outcome = true;
    plain.screenshot = "s.png";  // a picture keeps the mission undecided
    Options flipped;
    flipped.sway = flipped.capture_idle = flipped.fire_below = flipped.god_mode = flipped.play_on = true;
    flipped.outcome = false;
    for (const Options& options : {plain, flipped}) {
        std::vector<std::uint8_t> stages;
        auto built = build_play(game_, mission_, options, [&](std::uint8_t s) { stages.push_back(s); });
        ASSERT_TRUE(built && *built);
        const TextPlay& play = **built;
        const bool on = !options.sway;
        EXPECT_EQ(play.hero.robot.steady, on);
        EXPECT_EQ(play.capture_standby, on);
        EXPECT_EQ(play.building_fire_floor, on);
        EXPECT_EQ(play.god, !on);
        ASSERT_TRUE(play.progression);
        EXPECT_EQ(play.progression->progress.outcome, on ? std::nullopt : std::optional<bool>(false));
        EXPECT_EQ(play.progression->progress.win_is_final, on);
        EXPECT_FALSE(play.hero.pilot.rows.empty());
        EXPECT_EQ(stages, (std::vector<std::uint8_t>{5, 6, 7, 8, 9}));
    }
    MissionRecord bare = mission_;
    bare.data.objects.clear();
    const auto none = make_text_play(game_, bare, {}, std::nullopt);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST_F(TextRun, MissionLineWithAndWithoutAHero) {
    EXPECT_EQ(mission_line("MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01", mission_),
              "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01: map Mission.01, 19 objects, 3 clans, hero at (240.0, "
              "200.0, 0.2) facing 0.000\n");
    MissionRecord other = mission_;
    other.hero = HeroStart{{-0.06f, 1234.56f, 3}, -1.5707964f};
    EXPECT_EQ(mission_line("m", other), "m: map Mission.01, 19 objects, 3 clans, hero at (-0.1, 1234.6, 3.0) facing -1.571\n");
    other.hero.reset();
    other.data.objects.resize(2);
    EXPECT_EQ(mission_line("m", other), "m: map Mission.01, 2 objects, 3 clans\n");
}

// The fields of the status line, each set on the built world.
TEST_F(TextRun, StatusLineFields) {
    TextPlay play = build();
    EXPECT_EQ(status_lines(play),
              "t   0.00 s  at (240.00, 200.00, 0.18)  speed  0.00 m/s  heading +0.000  state   0  look (+0.000, +1.000, "
              "-0.004)  rounds 0  targets alive 13  target None  objectives Some(\"\\0\\0\")\n");
    struct Case {
        const char* what;
        void (*change)(TextPlay&);
        const char* shows;
    };
    const Case cases[] = {
        {"time under ten seconds", [](TextPlay& p) { p.hero.robot.time_ms = 1234.5; }, "t   1.23 s  at ("},
        {"time of a minute", [](TextPlay& p) { p.hero.robot.time_ms = 61000; }, "t  61.00 s  at ("},
        {"time wider than its field", [](TextPlay& p) { p.hero.robot.time_ms = 1234567; }, "t 1234.57 s  at ("},
        {"no heading", [](TextPlay& p) { p.hero.robot.walker.from_heading = p.hero.robot.walker.body.yaw; },
         "  heading +0.000  state "},
        {"a heading", [](TextPlay& p) { p.hero.robot.walker.from_heading = p.hero.robot.walker.body.yaw + 1.5707964f; },
         "  heading -1.571  state "},
        {"speed", [](TextPlay& p) { p.hero.robot.walker.body.velocity = {3, 0, 4}; }, "  speed  5.00 m/s  "},
        {"state", [](TextPlay& p) { p.hero.robot.walker.machine.current = 7; }, "  state   7  look ("},
        {"no target", [](TextPlay& p) { p.targets.current.reset(); }, "  target None  objectives "},
        {"a target", [](TextPlay& p) { p.targets.current = 3; }, "  target Some(3)  objectives "},
        {"no progress", [](TextPlay& p) { p.progression.reset(); }, "  objectives None\n"},
        {"objective states",
         [](TextPlay& p) {
             p.progression->progress.objectives = {{false, 0}, {false, 1}, {true, 255}};
         },
         "  objectives Some(\"\\0\\u{1}\xC3\xBF\")\n"},
        {"rounds", [](TextPlay& p) { p.battle.combat.rounds.resize(2); }, "  rounds 2  targets alive "},
    };
    for (const Case& c : cases) {
        TextPlay changed = play;
        c.change(changed);
        const std::string line = status_lines(changed);
        EXPECT_NE(line.find(c.shows), std::string::npos) << c.what << ": " << line;
        EXPECT_EQ(line.find("driving"), std::string::npos) << c.what;
    }
}

TEST_F(TextRun, TargetsAliveCountsLivingTargetsWithALife) {
    TextPlay play = build();
    auto& targets = play.battle.combat.targets;
    ASSERT_GE(targets.size(), 3u);
    const auto count = [&] {
        const std::string line = status_lines(play);
        const auto at = line.find("targets alive ");
        return std::stoul(line.substr(at + 14));
    };
    const auto before = count();
    targets[0].alive = false;
    for (auto& part : targets[1].parts) part.life.reset();
    EXPECT_EQ(count(), before - (targets[0].parts.empty() ? 0 : 1) - 1);
}

TEST_F(TextRun, DrivingLineFollowsTheDrivenRobot) {
    TextPlay play = build();
    ASSERT_FALSE(play.robots.empty());
    const std::uint64_t id = play.robots[0].first;
    play.robots[0].second.walker.body.velocity = {0, 2, 0};
    for (const world::ModeTag tag : {world::ModeTag::Driving, world::ModeTag::Manual}) {
        play.modes = {world::Mode{}, world::Mode{tag, id}};
        const std::string lines = status_lines(play);
        const auto second = lines.find('\n') + 1;
        const glm::vec3 p = play.robots[0].second.walker.body.position;
        EXPECT_EQ(lines.substr(second),
                  fmt::format("           driving object {} at ({:.2f}, {:.2f}, {:.2f})  speed  2.00 m/s  heading +0.000\n",
                              id, p.x, p.y, p.z));
    }
    play.modes = {world::Mode{}, world::Mode{world::ModeTag::HqCommand, id}};
    EXPECT_EQ(status_lines(play).find("driving"), std::string::npos);
    play.modes = {world::Mode{}, world::Mode{world::ModeTag::Driving, 9999}};  // no such robot
    EXPECT_EQ(status_lines(play).find("driving"), std::string::npos);
}

// 120 ticks: a cue queued before the run shows after the first, status lines after ticks 59 and
// 119, the kill held over into the first step ends the run's output; failing switches tell stderr.
TEST_F(TextRun, TicksPrintCuesStatusLinesAndKills) {
    TextPlay play = build();
    const std::string status = status_lines(play);
    ASSERT_FALSE(play.battle.objects.empty());
    play.voice_cues.push_back({.kind = 0, .text_class = 1, .text = "Hold the ridge"});
    play.voice_cues.push_back({.kind = 1, .text = "not a text", .voice = "v.wav"});
    play.sound_cues.emplace_back();  // no sound plays here: dropped, not kept for the whole run
    play.pending_events.push_back(sim::event::Killed{1});
    play.pending_events.push_back(sim::event::Killed{1});
    play.pending_events.push_back(sim::event::Killed{1u << 30});  // past the object list

    Options options;
    options.headless = true;
    options.ticks = 120;
    options.face = FacePlace{"turret", 5};
    options.build = Point2{10.5f, -3};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run_text_play(play, mission_, options);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    const std::string object = std::to_string(play.battle.objects[1]);
    // The hero's clock is the world's: one second every 60 ticks.
    // The hero's head turns up from its resting pitch within the first second and stays there; its
    // radar has made the raiders' goliath its target by then.
    const auto at = [&](const char* seconds) {
        const std::string looking = std::regex_replace("t   " + std::string(seconds) + status.substr(8),
                                                       std::regex("look \\([^)]*\\)"), "look (+0.000, +0.980, +0.199)");
        return std::regex_replace(looking, std::regex("target None"), "target Some(2)");
    };
    ASSERT_EQ(status.substr(0, 8), "t   0.00");
    // The robots' rounds in flight and the hero's radar target come and go with the battle; the
    // rest of each line is fixed.
    const auto rounds_masked = [](std::string text) {
        text = std::regex_replace(text, std::regex("target (None|Some\\([0-9]+\\))"), "target _");
        return std::regex_replace(text, std::regex("rounds [0-9]+"), "rounds _");
    };
    EXPECT_EQ(rounds_masked(out), rounds_masked("  says: Hold the ridge\n" + at("1.00") + at("2.00") +
                                                "killed mission objects [" + object + ", " + object + "]\n"));
    EXPECT_EQ(err,
              "--face: no place 5 from an object turret\n"
              "--build: no builder can build a mine at 10.5, -3\n");
    EXPECT_TRUE(play.voice_cues.empty());
    EXPECT_TRUE(play.sound_cues.empty());
}

// A mission the progress has decided ends the headless run after the tick that saw it, with its result.
TEST_F(TextRun, ADecidedMissionEndsTheRunWithItsResult) {
    for (const bool won : {false, true}) {
        TextPlay play = build();
        ASSERT_TRUE(play.progression);
        play.progression->progress.outcome = won;
        Options options;
        options.headless = true;
        options.ticks = 120;
        testing::internal::CaptureStdout();
        run_text_play(play, mission_, options);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, std::string("mission ") + (won ? "won" : "lost") + " after 1 ticks\n");
        EXPECT_NEAR(play.hero.robot.time_ms, world::kStepMs, 1e-9);
    }
}

// Without --headless the ticks run silently; the switches still say what failed.
TEST_F(TextRun, OnlyAHeadlessRunPrintsTheTicks) {
    TextPlay play = build();
    play.voice_cues.push_back({.kind = 0, .text = "quiet"});
    play.pending_events.push_back(sim::event::Killed{0});
    Options options;
    options.ticks = 60;
    options.capture = true;
    options.log = true;
    play.units[0].type_word = 0;  // the scout may capture no more
    play.commander.units = {1, 2};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run_text_play(play, mission_, options);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "--capture: no unit of the player's clan may capture\n");
    EXPECT_TRUE(play.commander.units.empty());
}

// With --trace a headless run tells stderr the phases of its first step, and of any later step
// whose phases differ from the step before (none here).
TEST_F(TextRun, TraceNamesThePhasesThatRan) {
    TextPlay play = build();
    Options options;
    options.headless = true;
    options.trace = true;
    options.ticks = 3;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run_text_play(play, mission_, options);
    (void)testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "tick 0 phases: 1 pilot controls; 2 targeting; 3 contacts and outlines; 4 robot pass; 5 robot firing; "
              "6 emplacement pass; 7 emplacement firing; 8 mode stack check; 9 hero; 10 relations; "
              "11 building mechanisms; 12 object solids; 13 owner changes; 14 places; "
              "15 economy, factories and research; 16 walk surfaces and due kills; 17 construction; 18 third firing pass and power; "
              "19 combat; 20 event dispatch; 21 shells, flying parts and due deaths; 22 daylight; "
              "23 building, chassis and gun effects; 24 shield flashes, views, rounds and effects; 25 mission reporting\n");
    const world::StepPhase some[] = {world::StepPhase::Targeting, world::StepPhase::Hero};
    EXPECT_EQ(phase_trace_line(7, some), "tick 7 phases: 2 targeting; 9 hero\n");
    EXPECT_EQ(phase_trace_line(7, {}), "tick 7 phases:\n");
}

// --drive spawns the named robot next to the hero (a unit file that is not there is said as
// skipped); the scout is too small for the hero to board.
TEST_F(TextRun, DriveSpawnsTheRobotOrSaysItIsNone) {
    std::string robot;
    for (const formats::MissionObject& o : mission_.data.objects)
        if (o.kind == 1 && !world::is_hero_path(o.type_name) && robot.empty()) robot = o.type_name;
    ASSERT_FALSE(robot.empty());
    const std::pair<std::string, std::string> cases[] = {
        {robot, "--drive: cannot board " + robot + "\n"},
        {"UNITS\\NOWHERE\\none",
         "skipped UNITS\\NOWHERE\\none: not in the game folder\n--drive: UNITS\\NOWHERE\\none is not a robot\n"},
    };
    for (const auto& [path, line] : cases) {
        TextPlay play = build();
        const std::size_t robots = play.robots.size();
        const glm::vec3 hero = play.hero.robot.walker.body.position;
        Options options;
        options.drive = path;
        testing::internal::CaptureStderr();
        run_text_play(play, mission_, options);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
        const bool made = line.find("board") != std::string::npos;
        ASSERT_EQ(play.robots.size(), robots + (made ? 1 : 0)) << path;
        if (!made) continue;
        EXPECT_EQ(play.robots.back().second.walker.body.position.x, hero.x + 8.0f);
        EXPECT_EQ(play.units.back().clan, play.player_clan);
    }
}

// Held keys, taps and a quick save and load through the player's bindings.
TEST_F(TextRun, KeysGoDownAndUpAndQuickSlots) {
    TextPlay play = build();
    world::keys::KeyBindings bindings;
    bindings.user = {{"CMD_QUICK_SAVE", "SCAN_NULL", "SCAN_F5"}, {"CMD_QUICK_LOAD", "SCAN_NULL", "SCAN_F9"}};
    std::vector<std::string> held;
    std::optional<TextPlay> slot;
    press_named_key(play, bindings, held, &slot, "SCAN_A", true, 1.0f);
    press_named_key(play, bindings, held, &slot, "SCAN_A", true, 1.0f);
    EXPECT_EQ(held, std::vector<std::string>{"SCAN_A"});
    press_named_key(play, bindings, held, &slot, "SCAN_F9", true, 1.0f);  // an empty slot loads nothing
    EXPECT_EQ(held, std::vector<std::string>{"SCAN_A"});

    play.training = false;
    play.progression->progress.outcome = true;  // decided: no save
    press_named_key(play, bindings, held, &slot, "SCAN_F5", true, 1.0f);
    EXPECT_FALSE(slot);
    play.progression->progress.outcome.reset();
    play.hero.robot.time_ms = 500;
    press_named_key(play, bindings, held, &slot, "SCAN_F5", true, 1.0f);
    ASSERT_TRUE(slot);
    play.hero.robot.time_ms = 900;
    play.modes.push_back({world::ModeTag::HqCommand, 1});
    press_named_key(play, bindings, held, &slot, "SCAN_F9", true, 1.0f);
    EXPECT_EQ(play.hero.robot.time_ms, 500);
    EXPECT_EQ(play.modes, std::vector<world::Mode>{world::Mode{}});
    EXPECT_TRUE(held.empty());
    press_named_key(play, bindings, held, &slot, "SCAN_A", false, 1.0f);
    EXPECT_TRUE(held.empty());
}

// --drive boards the goliath, the one robot the hero's size class fits; a --keys script's keys
// then reach the driven robot's controls, and its status line is printed every second.
TEST_F(TextRun, DriveBoardsTheGoliathAndKeysReachItsControls) {
    TextPlay play = build();
    Options options;
    options.headless = true;
    options.drive = "UNITS\\UNITS\\AI\\goliath.dat";
    options.ticks = 240;
    options.hold = {"SCAN_W"};
    options.press = 0;
    for (int i = 0; i < 4; ++i) options.keys.push_back({.at_ms = 500.0 * i, .action = key_action::Press{"SCAN_S"}});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run_text_play(play, mission_, options);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(play.modes.size(), 2u);
    EXPECT_EQ(play.modes.back(), (world::Mode{world::ModeTag::Driving, play.units.size() - 1}));
    ASSERT_TRUE(play.driving);
    EXPECT_EQ(play.driving->pilot.held, std::vector<std::string>{"SCAN_W"});  // the scripted S taps came and went
    std::size_t lines = 0;
    for (std::size_t at = out.find("driving object"); at != std::string::npos; at = out.find("driving object", at + 1)) ++lines;
    EXPECT_EQ(lines, 4u) << out;
}

// A --keys script that holds the driven robot's forward key walks it: once it has turned to where
// its own gunner last aimed (boarding centres the aim, the first second), its driving line changes
// from second to second, along its heading.
TEST_F(TextRun, ADrivenRobotWalksOnItsForwardKey) {
    TextPlay play = build();
    Options options;
    options.headless = true;
    options.drive = "UNITS\\UNITS\\AI\\goliath.dat";
    options.ticks = 300;
    options.hold = {"SCAN_W"};
    options.press = 30;
    testing::internal::CaptureStdout();
    run_text_play(play, mission_, options);
    const std::string out = testing::internal::GetCapturedStdout();
    std::vector<glm::vec2> at;
    for (std::size_t line = out.find("driving object"); line != std::string::npos; line = out.find("driving object", line + 1)) {
        float x = 0, y = 0;
        ASSERT_EQ(std::sscanf(out.c_str() + out.find(" at (", line), " at (%f, %f", &x, &y), 2) << out;
        at.emplace_back(x, y);
    }
    ASSERT_EQ(at.size(), 5u) << out;
    const world::Robot* driven = world::find_robot(play, play.modes.back().object);
    ASSERT_TRUE(driven);
    const float yaw = driven->walker.body.yaw;
    const glm::vec2 heading(-std::sin(yaw), std::cos(yaw));
    for (std::size_t i = 2; i < at.size(); ++i) EXPECT_GT(glm::dot(at[i] - at[i - 1], heading), 2.0f) << out;
}

// The player's hands on the hero, through a --keys script: the mouse turns the view by the amount
// it moved and no more, and pitches it; A sidesteps with the view kept ahead; S walks back; the
// left button fires the selected gun while held.
TEST_F(TextRun, TheMouseLooksAndTheKeysWalkSidestepAndFire) {
    const auto run = [&](std::vector<ScriptedKey> keys, std::uint32_t ticks) {
        TextPlay play = build();
        Options options;
        options.ticks = ticks;
        options.play_on = true;  // the synthetic mission may be decided meanwhile
        options.keys = std::move(keys);
        run_text_play(play, mission_, options);
        return play;
    };
    using namespace key_action;
    const auto look_of = [](const TextPlay& play) { return world::hero_turret_camera(play.hero)->forward; };
    const TextPlay still = run({}, 60);
    const glm::vec3 ahead = look_of(still);

    // 200 pixels right, then nothing: the view has turned right and stays turned.
    const TextPlay turned = run({{100, Move{200, 0}}}, 60);
    const TextPlay later = run({{100, Move{200, 0}}}, 120);
    const glm::vec3 right = look_of(turned);
    EXPECT_GT(right.x, 0.3f);
    EXPECT_LT(glm::dot(right, ahead), 0.95f);
    EXPECT_NEAR(glm::dot(look_of(later), right), 1.0f, 1e-4f);
    // Toward oneself: the view looks lower.
    EXPECT_LT(look_of(run({{100, Move{0, 100}}}, 60)).z, ahead.z - 0.05f);

    const glm::vec3 start = still.hero.robot.walker.body.position;
    const TextPlay sidestep = run({{100, Hold{"SCAN_A", true}}, {1100, Hold{"SCAN_A", false}}}, 90);
    EXPECT_LT(sidestep.hero.robot.walker.body.position.x, start.x - 2.0f);
    EXPECT_NEAR(sidestep.hero.robot.walker.body.position.y, start.y, 0.5f);
    EXPECT_GT(glm::dot(look_of(sidestep), ahead), 0.99f);
    const TextPlay back = run({{100, Hold{"SCAN_S", true}}, {1600, Hold{"SCAN_S", false}}}, 120);
    EXPECT_LT(back.hero.robot.walker.body.position.y, start.y - 2.0f);

    ASSERT_FALSE(still.hero.robot.guns.empty());
    const TextPlay fired = run({{100, Hold{"SCAN_LMOUSE", true}}}, 60);
    EXPECT_LT(fired.hero.robot.guns[0].rounds, still.hero.robot.guns[0].rounds);
}

// Next to the strider, T targets the nearest friend and Enter boards it; the mouse then turns the
// driven robot's turret and its body follows.
TEST_F(TextRun, TargetAFriendAndBoardIt) {
    TextPlay play = build();
    Options options;
    options.ticks = 30;
    options.at = AtPlace{224, 228, 0, 10000};
    options.taps = {{2, "SCAN_T"}, {6, "SCAN_W_ENTER"}};
    run_text_play(play, mission_, options);
    ASSERT_FALSE(play.modes.empty());
    EXPECT_EQ(play.modes.back().tag, world::ModeTag::Driving);
    const world::Robot* strider = world::find_robot(play, play.modes.back().object);
    ASSERT_TRUE(strider);
    EXPECT_EQ(strider->size_class, 4);
}

// "First light" is won by the player's inputs alone: the hero boards the strider and its cannon
// brings the raiders' tower down, the first objective done; with --play-on the run goes on and W
// still walks the strider after the win.
TEST_F(TextRun, FirstLightIsWonByThePlayersInputs) {
    const std::vector<std::string> args = {"--keys", std::string(test::kFirstLightWonByInputs)};
    auto parsed = parse_options(args);
    ASSERT_TRUE(parsed);
    Options options = std::move(*parsed);
    options.headless = true;
    options.play_on = true;
    options.ticks = 1080;
    TextPlay play = build(options);
    const glm::vec3 start = play.hero.robot.walker.body.position;
    testing::internal::CaptureStdout();
    run_text_play(play, mission_, options);
    const std::string out = testing::internal::GetCapturedStdout();
    const auto won = out.find("mission won after ");
    ASSERT_NE(won, std::string::npos) << out;
    EXPECT_EQ(won, out.rfind("mission won")) << out;
    ASSERT_FALSE(play.modes.empty());
    ASSERT_EQ(play.modes.back().tag, world::ModeTag::Driving);
    const world::Robot* strider = world::find_robot(play, play.modes.back().object);
    ASSERT_TRUE(strider);
    EXPECT_TRUE(play.commander.paths[play.modes.back().object].ends_with("strider.dat"));
    EXPECT_GT(glm::distance(play.hero.robot.walker.body.position, start), 20.0f);  // walked there
    ASSERT_FALSE(play.progression->progress.objectives.empty());
    EXPECT_EQ(play.progression->progress.objectives[0].state, 1u);
    // The driving lines after the win: the strider walks on.
    std::vector<float> after;
    for (auto at = out.find("driving object", won); at != std::string::npos; at = out.find("driving object", at + 1)) {
        float x = 0, y = 0;
        ASSERT_EQ(std::sscanf(out.c_str() + out.find(" at (", at), " at (%f, %f", &x, &y), 2) << out;
        after.push_back(x);
    }
    ASSERT_GE(after.size(), 3u) << out;
    EXPECT_GT(after.back(), after.front() + 5.0f) << out;
}

// With --play-on a won mission is told once and the run goes on, the keys still acting.
TEST_F(TextRun, PlayOnKeepsAWonMissionPlaying) {
    TextPlay play = build();
    ASSERT_TRUE(play.progression);
    play.progression->progress.outcome = true;
    play.progression->progress.win_is_final = false;
    Options options;
    options.headless = true;
    options.play_on = true;
    options.ticks = 120;
    options.hold = {"SCAN_W"};
    options.press = 10;
    const glm::vec3 start = play.hero.robot.walker.body.position;
    testing::internal::CaptureStdout();
    run_text_play(play, mission_, options);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("mission won after 1 ticks\n"), out.rfind("mission won")) << out;
    EXPECT_NE(out.find("mission won after 1 ticks\n"), std::string::npos) << out;
    EXPECT_NEAR(play.hero.robot.time_ms, 120 * world::kStepMs, 1e-6);
    EXPECT_GT(play.hero.robot.walker.body.position.y, start.y + 3.0f);
}

// --hq without a command robot, --take without a match, --face and --wingmen without neutral
// warbots each say what failed;
// --face near the factory puts the hero beside it.
TEST_F(TextRun, StartSwitchesPlaceTheHeroOrSayWhatFailed) {
    TextPlay play = build();
    // The mission's command robot made an ordinary one, its neutral warbots the raiders'.
    for (auto& [id, robot] : play.robots) robot.rig.hq = false;
    for (auto& unit : play.units)
        if (unit.clan == std::int64_t{2}) unit.clan = 1;
    Options options;
    options.face = FacePlace{"factory.dat", 30.0f};
    options.hq = true;
    options.take = "nothing.dat";
    options.wingmen = true;
    testing::internal::CaptureStderr();
    run_text_play(play, mission_, options);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("--face"), std::string::npos) << err;
    EXPECT_NE(err.find("--hq: no HQ unit the hero can take and board\n"), std::string::npos) << err;
    EXPECT_NE(err.find("--take: no unit ending in nothing.dat can be taken over from a command view\n"), std::string::npos);
    EXPECT_NE(err.find("--wingmen: no neutral warbot the hero can take\n"), std::string::npos) << err;
    const glm::vec3 hero = play.hero.robot.walker.body.position;
    EXPECT_NEAR(std::hypot(hero.x - 200.0f, hero.y - 310.0f), 30.0f, 1.0f);
}

}  // namespace
}  // namespace halvore::app
