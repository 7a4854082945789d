// A play session without a window: its fixed steps, its start and start again, the game menu and
// the way a decided mission ends.
#include "app/play_session.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/audio.hpp"
#include "app/program.hpp"
#include "tests/app/synthetic_game_suite.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/cockpit/cockpit.hpp"
#include "world/play/area_kill.hpp"
#include "world/play/modes.hpp"
#include "world/play/play_digest.hpp"
#include "world/step/play_step.hpp"

namespace halvore::app {
namespace {

TEST(PlaySteps, TheAccumulatorIsCappedAndOnlyTheFirstStepIsFirst) {
    struct Case {
        double acc, elapsed;
        std::uint32_t steps;
        double left;
    };
    const Case cases[] = {
        {0.0, 1000.0, 15, kStepCapMs - 15 * kPlayStepMs},  // a stall: the cap holds
        {0.0, 1e9, 15, kStepCapMs - 15 * kPlayStepMs},
        {10.0, 10.0, 1, 20.0 - kPlayStepMs},
        {5.0, 5.0, 0, 10.0},
        {5.0, -40.0, 0, 5.0},  // a clock that went back hands nothing
        {5.0, std::numeric_limits<double>::quiet_NaN(), 0, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        double acc = c.acc;
        std::uint32_t firsts = 0, calls = 0;
        const std::uint32_t steps = run_fixed_steps(acc, c.elapsed, [&](bool first) {
            if (first) {
                EXPECT_EQ(calls, 0u);
            }
            firsts += first;
            ++calls;
        });
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(calls, c.steps);
        EXPECT_EQ(firsts, c.steps > 0 ? 1u : 0u);
        EXPECT_NEAR(acc, c.left, 1e-9);
        EXPECT_LT(acc, kPlayStepMs);
    }
}

class PlaySessionTest : public test_support::SyntheticGameSuite {
protected:
    std::unique_ptr<PlaySession> start(Options options = skipping()) {
        std::vector<std::uint8_t> stages;
        auto s = start_mission(*game_, options, "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01", std::nullopt,
                               [&](std::uint8_t stage) { stages.push_back(stage); });
        EXPECT_TRUE(s) << s.error().report();
        if (!s) return nullptr;
        EXPECT_FALSE(stages.empty());
        EXPECT_EQ(stages.front(), 0);
        EXPECT_EQ(stages.back(), 10);
        return std::move(*s);
    }
    static Options skipping() {
        Options o;
        o.skip_briefing = true;
        o.silent = true;
        return o;
    }
    static void step(PlaySession& s, double ms) {
        run_fixed_steps(s.step_acc_ms, ms, [&](bool) { world::play_step(*s.play, kPlayStepMs, {}); });
    }
};

// The mission's music: the MUSIC folder's tracks for the CD music, and the ambient variations of
// its mission.cfg, the day list picked while the sun is up.
TEST_F(PlaySessionTest, AMissionHasItsMusicAndPicksItsAmbientVariationByDay) {
    auto s = start();
    ASSERT_TRUE(s && s->play);
    ASSERT_TRUE(s->cd_music && s->ambient);
    EXPECT_FALSE(s->cd_music->tracks.empty());
    ASSERT_TRUE(s->ambient->theme);
    EXPECT_EQ(s->ambient->theme->value, "MUSIC/Track02.ogg");
    EXPECT_EQ(s->ambient->day_tracks.size(), 1u);
    step_session_music(*s);
    EXPECT_FALSE(s->ambient->current);  // no change is due at the mission's first instant
    step(*s, 100.0);
    step_session_music(*s);
    EXPECT_EQ(s->ambient->current, 0u);
    EXPECT_GE(s->ambient->next_change_ms, 10000.0);
    EXPECT_TRUE(s->cd_music->playing);  // a track was chosen, silently
}

TEST_F(PlaySessionTest, StartedAgainTheWorldIsTheOneItStartedWith) {
    auto s = start();
    ASSERT_TRUE(s && s->play);
    EXPECT_EQ(outcome_text(*s), "neither won nor lost, 0 s into it");
    const std::uint64_t at_start = world::digest_play(*s->play);
    step(*s, 1000.0);
    EXPECT_NE(world::digest_play(*s->play), at_start);
    s->step_acc_ms = 7.0;
    ASSERT_TRUE(play_mission_again(*s));
    EXPECT_EQ(world::digest_play(*s->play), at_start);
    EXPECT_EQ(s->step_acc_ms, 0.0);
    // A second session of the same mission is the same world too.
    auto other = start();
    ASSERT_TRUE(other && other->play);
    EXPECT_EQ(world::digest_play(*other->play), at_start);
}

TEST_F(PlaySessionTest, EscapeOpensTheGameMenuWhoseRowsChooseAndADecidedMissionEnds) {
    auto s = start();
    ASSERT_TRUE(s && s->play);
    EXPECT_FALSE(game_menu_key(*s, ShellKey::Down));  // no menu yet
    play_escape(*s);
    ASSERT_FALSE(s->play->modes.empty());
    EXPECT_EQ(s->play->modes.back().tag, world::ModeTag::GameMenu);
    // The world stands still under the menu.
    const std::uint64_t frozen = world::digest_play(*s->play);
    step(*s, 200.0);
    EXPECT_EQ(world::digest_play(*s->play), frozen);
    // The first row closes it; Escape opens it again.
    EXPECT_TRUE(game_menu_key(*s, ShellKey::Enter));
    EXPECT_TRUE(s->play->modes.empty() || s->play->modes.back().tag != world::ModeTag::GameMenu);
    play_escape(*s);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(game_menu_key(*s, ShellKey::Down));
    EXPECT_EQ(chosen_item(s->menu), GameMenuItem::Again);
    // A training mission is neither saved nor left to the menus: those rows do nothing.
    for (const GameMenuItem refused : {GameMenuItem::ToMenus, GameMenuItem::Save}) {
        while (chosen_item(s->menu) != refused) EXPECT_TRUE(game_menu_key(*s, ShellKey::Up));
        EXPECT_TRUE(game_menu_key(*s, ShellKey::Enter));
        EXPECT_FALSE(s->finished);
        EXPECT_EQ(s->play->modes.back().tag, world::ModeTag::GameMenu);
    }
    EXPECT_TRUE(game_menu_key(*s, ShellKey::Down));
    EXPECT_TRUE(game_menu_key(*s, ShellKey::Down));
    EXPECT_EQ(chosen_item(s->menu), GameMenuItem::Quit);
    EXPECT_TRUE(game_menu_key(*s, ShellKey::Enter));
    EXPECT_TRUE(s->finished);
    EXPECT_FALSE(s->to_shell);

    Options won = skipping();
    won.outcome = true;
    auto decided = start(won);
    ASSERT_TRUE(decided && decided->play);
    EXPECT_EQ(play_outcome(*decided), true);
    play_escape(*decided);
    EXPECT_TRUE(decided->finished);
    EXPECT_FALSE(decided->to_shell);
    EXPECT_EQ(outcome_text(*decided), "won, 0 s into it");
}

// The open help screen takes Tab and the arrows, and whole lines of wheel turn: two lines a
// notch, turning toward the user scrolls down; the part of a notch waits for the next turn.
TEST_F(PlaySessionTest, TheOpenHelpScreenTakesItsKeysAndTheWheel) {
    auto s = start();
    ASSERT_TRUE(s && s->play);
    world::HelpState& help = s->cockpit.emplace().help;
    help.open = true;
    help.max = 10;
    const auto wheel = [&](double lines) {
        WindowEvent e{WindowEventKind::MouseWheel};
        e.wheel = lines;
        s->window_event(e);
    };
    const auto key = [&](SDL_Scancode code) {
        WindowEvent e{WindowEventKind::KeyboardInput};
        e.scancode = code;
        e.flag = true;
        s->window_event(e);
    };
    wheel(-1.5);
    EXPECT_EQ(help.pos[0], 2u);
    wheel(-0.5);
    EXPECT_EQ(help.pos[0], 4u);
    wheel(std::numeric_limits<double>::quiet_NaN());
    wheel(9.0);
    EXPECT_EQ(help.pos[0], 0u);
    key(SDL_SCANCODE_TAB);
    EXPECT_EQ(help.tab, 1u);
    key(SDL_SCANCODE_LEFT);
    key(SDL_SCANCODE_LEFT);
    EXPECT_EQ(help.tab, 2u);
    // Closed, the wheel scrolls nothing.
    help.open = false;
    wheel(-3.0);
    EXPECT_EQ(help.pos[2], 0u);
}

TEST_F(PlaySessionTest, AStallHandsTheWorldAQuarterOfASecondAndNoMore) {
    auto s = start();
    ASSERT_TRUE(s && s->play);
    const double before = s->play->hero.robot.time_ms;
    s->last_frame_at = Clock::now() - std::chrono::seconds(3);
    play_frame(*s);
    EXPECT_NEAR(s->play->hero.robot.time_ms - before, 15 * kPlayStepMs, 1e-3);
    EXPECT_LT(s->step_acc_ms, 1.0);
}

TEST_F(PlaySessionTest, TheBriefingHoldsTheWorldAndKeysUntilEscapeSkipsIt) {
    Options options;
    options.silent = true;
    auto s = start(options);
    ASSERT_TRUE(s && s->play);
    ASSERT_TRUE(s->briefing);
    EXPECT_TRUE(s->play->paused);
    const auto menu_on_top = [&] {
        return !s->play->modes.empty() && s->play->modes.back().tag == world::ModeTag::GameMenu;
    };
    play_key(*s, "SCAN_F3", true);  // the game menu's key does nothing yet
    EXPECT_FALSE(menu_on_top());
    play_escape(*s);
    EXPECT_TRUE(s->briefing);  // until the frame sees the skip
    play_frame(*s);
    EXPECT_FALSE(s->briefing);
    EXPECT_FALSE(s->play->paused);
    play_key(*s, "SCAN_F3", true);
    EXPECT_TRUE(menu_on_top());
}

// The briefing plays its own track (cd_track 2 of the synthetic mission) until it ends; a mission
// that is its briefing alone ends when the briefing is skipped, the briefing left on the screen.
TEST_F(PlaySessionTest, TheBriefingHasItsTrackAndABriefingAloneEndsWithIt) {
    Options options;
    options.silent = true;
    auto s = start(options);
    ASSERT_TRUE(s && s->briefing && s->cd_music);
    EXPECT_EQ(s->cd_music->current, 1u);
    EXPECT_EQ(s->cd_music->mode, 1);
    EXPECT_FALSE(s->only_briefing);
    s->only_briefing = true;
    play_escape(*s);
    play_frame(*s);
    EXPECT_TRUE(s->finished);
    EXPECT_TRUE(s->briefing);
}

// The briefing's first step speaks its sound through the voice queue and its subtitles come from
// the game's texts; a sound name the resources do not hold is logged once and skipped; a skip
// silences the voices.
TEST_F(PlaySessionTest, TheBriefingSpeaksItsStepsAndHasItsSubtitles) {
    Options options;
    options.silent = true;
    std::optional<SoundSystem> sound = load_sound_bank(
        *game_, [] { return platform::Result<std::unique_ptr<AudioEngine>>(AudioEngine::without_device()); });
    ASSERT_TRUE(sound);
    auto started = start_mission(*game_, options, "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01", std::move(sound),
                                 [](std::uint8_t) {});
    ASSERT_TRUE(started) << started.error().report();
    PlaySession& s = **started;
    ASSERT_TRUE(s.briefing && s.sound);
    EXPECT_TRUE(s.briefing_subtitles);
    ASSERT_TRUE(s.briefing_texts);
    EXPECT_TRUE(formats::lookup_text(*s.briefing_texts, "msg_welcome"));
    EXPECT_FALSE(s.sound->current_voice);
    play_frame(s);
    EXPECT_TRUE(s.briefing->cues.empty());
    EXPECT_TRUE(s.sound->current_voice) << "the first step's V_WELCOME";
    s.briefing->cues = {"V_NOWHERE", "V_NOWHERE"};
    play_frame(s);
    EXPECT_EQ(s.briefing_unheard, std::set<std::string>{"V_NOWHERE"});
    EXPECT_TRUE(s.briefing->cues.empty());
    // Skipped, the briefing's voice stops mid-sentence and nothing waits to be said.
    ASSERT_TRUE(s.sound->current_voice);
    play_escape(s);
    play_frame(s);
    EXPECT_FALSE(s.briefing);
    EXPECT_FALSE(s.sound->current_voice);
    EXPECT_TRUE(s.sound->voice_queue.empty());
    // Played again, the mission's briefing is read again.
    ASSERT_TRUE(play_mission_again(s));
    EXPECT_TRUE(s.briefing && s.briefing_texts);
}

// With --trace the keys are told by their positions' names, and the modifier sets as they come;
// a key the keyboard does not identify is not told.
TEST_F(PlaySessionTest, TheTraceTellsTheKeysAndTheModifiers) {
    auto s = start();
    ASSERT_TRUE(s && s->play);
    s->trace = true;
    testing::internal::CaptureStderr();
    const auto key = [&](SDL_Scancode code, bool pressed, bool repeat) {
        WindowEvent e{WindowEventKind::KeyboardInput};
        e.scancode = code;
        e.flag = pressed;
        e.repeat = repeat;
        s->window_event(e);
    };
    key(SDL_SCANCODE_W, true, false);
    key(SDL_SCANCODE_W, true, true);
    key(SDL_SCANCODE_W, false, false);
    key(SDL_SCANCODE_UNKNOWN, true, false);
    key(SDL_SCANCODE_RSHIFT, true, false);
    WindowEvent mods{WindowEventKind::ModifiersChanged};
    mods.modifiers = kShift | kAlt;
    s->window_event(mods);
    mods.modifiers = 0;
    s->window_event(mods);
    key(SDL_SCANCODE_KP_ENTER, false, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "window: KeyW Pressed\nwindow: KeyW Pressed repeat\nwindow: KeyW Released\nwindow: ShiftRight Pressed\n"
              "window: modifiers shift+alt\nwindow: modifiers none\nwindow: NumpadEnter Released\n");
    // The cleared shift let go of the right shift key that was held.
    EXPECT_TRUE(s->held_scan_names.empty());
}

// The voices that the trace says were heard, in order.
std::vector<std::string> voices_heard(const std::string& err) {
    std::vector<std::string> names;
    const std::string mark = "sound: voice ";
    for (auto at = err.find(mark); at != std::string::npos; at = err.find(mark, at + 1))
        names.push_back(err.substr(at + mark.size(), err.find('\n', at) - at - mark.size()));
    return names;
}

// The mission's voices go through the sound table to the mixer, one at a time: a wingman's
// acknowledgement of its order, and once the raiders' tower has fallen the objective's voice and
// then the mission-complete voice, which waits its turn.
TEST_F(PlaySessionTest, TheMissionsVoicesAreHeardOneAfterAnother) {
    Options options = skipping();
    options.wingmen = true;
    options.trace = true;
    std::optional<SoundSystem> sound = load_sound_bank(
        *game_, [] { return platform::Result<std::unique_ptr<AudioEngine>>(AudioEngine::without_device()); });
    ASSERT_TRUE(sound);
    auto started = start_mission(*game_, options, std::string(test::kSyntheticMission), std::move(sound),
                                 [](std::uint8_t) {});
    ASSERT_TRUE(started) << started.error().report();
    PlaySession& s = **started;
    ASSERT_TRUE(s.play && s.sound);
    // A quarter of a second of the world; with `mix`, a second of the output after it.
    const auto frame = [&](bool mix) {
        s.last_frame_at = Clock::now() - std::chrono::milliseconds(250);
        play_frame(s);
        std::vector<float> out(2 * kOutputRate);
        if (mix) s.sound->mixer().mix(out);
    };
    // Frames until every voice queued has been said; the voices heard meanwhile.
    const auto said = [&] {
        testing::internal::CaptureStderr();
        for (int i = 0; i < 20; ++i) {
            frame(true);
            if (s.sound->voice_queue.empty() && s.sound->mixer().finished(*s.sound->current_voice)) break;
        }
        return voices_heard(testing::internal::GetCapturedStderr());
    };
    said();
    for (const bool down : {true, false}) play_key(s, "SCAN_TILDA", down);
    for (const bool down : {true, false}) play_key(s, "SCAN_W_1", down);  // the first row: hold on
    const auto acknowledged = said();
    EXPECT_EQ(acknowledged, std::vector<std::string>{"v_yes.wav"});

    std::vector<std::uint64_t> tower;
    for (std::uint64_t id = 0; id < s.play->units.size(); ++id)
        if (s.play->units[id].logical_id == 6) tower.push_back(id);
    ASSERT_EQ(tower.size(), 1u);
    for (auto& event : world::collect_kill_events(*s.play, tower)) s.play->pending_events.push_back(std::move(event));
    testing::internal::CaptureStderr();
    for (int i = 0; i < 40 && !play_outcome(s); ++i) frame(false);
    const auto before = voices_heard(testing::internal::GetCapturedStderr());
    ASSERT_EQ(play_outcome(s), std::optional<bool>(true));
    // The mission's voice waits behind the objective's.
    ASSERT_FALSE(s.sound->voice_queue.empty());
    EXPECT_EQ(s.sound->voice_queue.back().name, "v_complete.wav");
    auto won = said();
    won.insert(won.begin(), before.begin(), before.end());
    ASSERT_GE(won.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(won.end() - 2, won.end()), (std::vector<std::string>{"v_ready.wav", "v_complete.wav"}))
        << testing::PrintToString(won);
}

TEST_F(PlaySessionTest, WithoutAWorldTheFreeCameraFliesAtMostATenthOfASecondAFrame) {
    Options options = skipping();
    options.fly = true;
    auto s = start(options);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->play);
    const FreeCamera at = s->free_camera;
    EXPECT_NEAR(at.pitch, -0.3f, 1e-6f);
    WindowEvent w{WindowEventKind::KeyboardInput};
    w.flag = true;
    w.scancode = SDL_SCANCODE_W;
    s->window_event(w);
    s->last_frame_at = Clock::now() - std::chrono::milliseconds(300);
    play_frame(*s);
    const float moved = std::hypot(s->free_camera.x - at.x, s->free_camera.y - at.y);
    EXPECT_NEAR(moved, 3.0f, 1e-3f);  // 30 units a second, for 0.1 s
    play_escape(*s);
    EXPECT_TRUE(s->finished);
}

TEST(LoadingStages, AreDrawnAtLeast29MillisecondsApart) {
    using std::chrono::milliseconds;
    const Clock::time_point last = Clock::now();
    EXPECT_EQ(loading_stage_wait(last, last), milliseconds(29));  // two stages at once
    EXPECT_EQ(loading_stage_wait(last, last + milliseconds(10)), milliseconds(19));
    EXPECT_EQ(loading_stage_wait(last, last + milliseconds(29)), Clock::duration::zero());
    EXPECT_EQ(loading_stage_wait(last, last + milliseconds(40)), Clock::duration::zero());
}

TEST(PlayOptions, ARestartDropsTheOneTimeSwitchesAndKeepsTheRest) {
    Options o;
    o.ticks = 40;
    o.hold = {"SCAN_W"};
    o.outcome = true;
    o.hq = true;
    o.outer = 2;
    o.keys.push_back({100, key_action::Press{"SCAN_W"}});
    o.mouse = {1, 2};
    const Options r = options_for_restart(o, 2);
    EXPECT_EQ(r.level, 2u);
    EXPECT_TRUE(r.skip_briefing);
    EXPECT_FALSE(r.outcome);
    EXPECT_FALSE(r.hq);
    EXPECT_EQ(r.ticks, 0u);
    EXPECT_EQ(r.outer, 0u);
    EXPECT_TRUE(r.hold.empty());
    EXPECT_EQ(r.keys, o.keys);
    EXPECT_EQ(r.mouse.y, 2.0f);
}

}  // namespace
}  // namespace halvore::app
