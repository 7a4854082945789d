// A game saved in the thick of play, taken up again each way the program takes a save up: the
// text run's quick keys, the text run's --load of a slot file, and the window's play session. The
// save is made while the hero drives a robot with its keys held, a strike of the storm is due and
// a laser's flash sounds its loop; the loaded world must go on as the saved world goes on once
// it is cut the way a load cuts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_main.hpp"
#include "app/mission_data.hpp"
#include "app/play_session.hpp"
#include "app/runs.hpp"
#include "app/slots.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/app/synthetic_game_suite.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/save/loaded_play.hpp"
#include "world/play/modes.hpp"
#include "world/play/readings.hpp"
#include "world/play/views.hpp"
#include "world/save/play_record.hpp"
#include "world/step/play_step.hpp"

namespace halvore::app {
namespace {

namespace fs = std::filesystem;

// The skirmish: its sky brings a storm with lightning, and it is no training mission, which
// would refuse the save.
constexpr std::string_view kMission = test_support::kSkirmish;
constexpr int kStepsAfterLoad = 600;
constexpr int kStepsBetweenSaveAndLoad = 20;

// One world step as the text run's ticks and the play frame take it: the held keys act first.
void step(world::Play& play) {
    world::update_machine_keys(play);
    world::play_step(play, kPlayStepMs, {});
}

bool loop_sounding(const world::Play& play) {
    return std::any_of(play.fx.instances.begin(), play.fx.instances.end(),
                       [](const world::FxEntry& e) { return !e.instance.looping.empty(); });
}

bool strike_due(const world::Play& play) {
    return play.weather && play.weather->storm.phase == sim::WeatherPhase::Due &&
           play.weather->storm.time_ms > play.hero.robot.time_ms;
}

using Press = std::function<void(std::string_view key, bool down)>;

// The day moves on to just before the storm (the machines' clocks with it), and the world steps
// until a strike is a while off; then the hero boards a strider as --drive boards one, holds its
// walk and fire keys down through `press`, and the world steps until a laser's flash sounds its loop.
void play_into_the_storm(world::Play& play, const MissionRecord& mission, const Press& press) {
    constexpr double kToTheStorm = 88000.0;
    play.hero.robot.time_ms += kToTheStorm;
    for (auto& [id, robot] : play.robots) robot.time_ms += kToTheStorm;
    for (auto& [id, emplacement] : play.emplacements) emplacement.time_ms += kToTheStorm;
    const auto strike_later = [&] {
        return strike_due(play) && play.weather->storm.time_ms > play.hero.robot.time_ms + 500.0;
    };
    for (int i = 0; i < 1200 && !strike_later(); ++i) step(play);
    ASSERT_TRUE(strike_later());

    Options drive;
    drive.drive = "UNITS\\UNITS\\AI\\strider.dat";
    run_text_play(play, mission, drive);
    ASSERT_TRUE(play.driving);
    press("SCAN_W", true);
    press("SCAN_LMOUSE", true);
    for (int i = 0; i < 20 && !loop_sounding(play); ++i) step(play);
    ASSERT_TRUE(loop_sounding(play));
    ASSERT_TRUE(strike_due(play));
    ASSERT_TRUE(play.driving);
    EXPECT_EQ(play.driving->pilot.held, (std::vector<std::string>{"SCAN_W", "SCAN_LMOUSE"}));
    EXPECT_GT(play.robots.back().second.walker.body.command[1], 0.0f);
}

// How a save is taken up: the text run's copy in memory, a slot file read into the text run, or a
// slot file read into a play session, whose scene fills the round pools again.
enum class TakenUp { FromMemory, FromFile, IntoScene };

// The saved world as the load leaves it: the mode stack cleared (every key let go of, every loop
// to be started again); a slot file also leaves it without the state the scene keeps, which a
// play session's scene fills again as the running one's did.
world::Play cut_as_loaded(const world::Play& saved, TakenUp how) {
    world::Play cut = saved;
    world::clear_mode_stack(cut);
    if (how == TakenUp::FromFile) world::reset_transient_state(cut);
    if (how == TakenUp::IntoScene) {
        cut.added.clear();
        cut.reskinned.clear();
        cut.killed.clear();
    }
    return cut;
}

// The loaded world starts on foot, out of the strider (the last robot made) and with no key held
// on either, and no loop sounding; then it and the unsaved world step on together, their digests
// the same every tenth step, the due strike falling and the loops sounding again.
void expect_goes_on_as_unsaved(world::Play& loaded, world::Play& unsaved) {
    EXPECT_EQ(loaded.modes, std::vector<world::Mode>{world::Mode{}});
    EXPECT_FALSE(loaded.driving);
    EXPECT_TRUE(loaded.hero.pilot.held.empty());
    ASSERT_FALSE(loaded.robots.empty());
    const world::Robot& strider = loaded.robots.back().second;
    EXPECT_EQ(strider.walker.body.command, glm::vec3(0.0f));
    EXPECT_FALSE(loop_sounding(loaded));
    EXPECT_TRUE(strike_due(loaded));
    ASSERT_EQ(world::save::digest_saved_play(loaded), world::save::digest_saved_play(unsaved))
        << test::differing_fields(unsaved, loaded);
    bool struck = false, sounded = false;
    for (int i = 1; i <= kStepsAfterLoad; ++i) {
        step(loaded);
        step(unsaved);
        struck = struck || loaded.weather->storm.phase == sim::WeatherPhase::Rest;
        sounded = sounded || loop_sounding(loaded);
        if (i % 10 != 0) continue;
        ASSERT_EQ(world::save::digest_saved_play(loaded), world::save::digest_saved_play(unsaved))
            << "step " << i << ": " << test::differing_fields(unsaved, loaded);
    }
    EXPECT_TRUE(struck);
    EXPECT_TRUE(sounded);
}

class PlayAfterLoad : public test_support::SyntheticGameSuite {
protected:
    // A session in the storm, its keys pressed as the window's keys are.
    std::unique_ptr<PlaySession> session_in_the_storm() {
        auto s = start_mission(*game_, options(), std::string(kMission), std::nullopt, [](std::uint8_t) {});
        EXPECT_TRUE(s) << s.error().report();
        if (!s) return nullptr;
        PlaySession& session = **s;
        session.save_folder = saves_;
        fs::create_directories(saves_);
        play_into_the_storm(*session.play, session.mission,
                            [&](std::string_view key, bool down) { play_key(session, key, down); });
        if (::testing::Test::HasFatalFailure()) return nullptr;
        return std::move(*s);
    }
};

// F7 copies the world into the run's slot, F8 takes the copy up again twenty steps on.
TEST_F(PlayAfterLoad, TheTextRunsQuickKeys) {
    auto mission = load_mission_data(*game_, kMission);
    ASSERT_TRUE(mission) << mission.error().report();
    auto made = make_text_play(*game_, *mission, {}, std::nullopt);
    ASSERT_TRUE(made && *made);
    TextPlay& play = **made;
    const world::keys::KeyBindings bindings = play.assembly.key_maps;
    std::vector<std::string> held;
    std::optional<TextPlay> slot;
    const Press press = [&](std::string_view key, bool down) {
        press_named_key(play, bindings, held, &slot, key, down, 1.0f);
    };
    play_into_the_storm(play, *mission, press);
    ASSERT_FALSE(HasFatalFailure());
    press("SCAN_F7", true);
    ASSERT_TRUE(slot);
    world::Play unsaved = cut_as_loaded(play, TakenUp::FromMemory);
    for (int i = 0; i < kStepsBetweenSaveAndLoad; ++i) step(play);
    press("SCAN_F8", true);
    EXPECT_TRUE(held.empty());
    expect_goes_on_as_unsaved(play, unsaved);
}

// The window's quick save written to slot 7, taken up by the text run's --load 7: in this process,
// then by the program.
TEST_F(PlayAfterLoad, TheTextRunsLoadOfASlotFile) {
    auto s = session_in_the_storm();
    ASSERT_TRUE(s);
    play_key(*s, "SCAN_F7", true);
    ASSERT_TRUE(fs::is_regular_file(saves_ / "slot7.sav"));
    world::Play unsaved = cut_as_loaded(*s->play, TakenUp::FromFile);
    s.reset();

    const test::ScopedEnv env({{"ZEMVAR_USER_DIR", user_.path().string().c_str()}, {"APPDATA", nullptr}});
    auto save = load_save_slot(7);
    ASSERT_TRUE(save) << save.error().report();
    auto mission = load_mission_data(*game_, save->head.mission);
    ASSERT_TRUE(mission) << mission.error().report();
    auto loaded = make_text_play(*game_, *mission, {}, *save);
    ASSERT_TRUE(loaded) << loaded.error().report();
    ASSERT_TRUE(*loaded);
    const std::string taken_up = status_lines(**loaded);
    expect_goes_on_as_unsaved(**loaded, unsaved);

    // The program itself prints the save's mission line, then the status of the world it took up.
    const std::string command = "env -u APPDATA ZEMVAR_USER_DIR='" + user_.path().string() + "' " + HALVORE_EXE +
                                " --game '" + game_->string() + "' --headless --load 7 2>&1";
    const auto [status, out] = test::run_command(command);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find(std::string(kMission) + ": map "), std::string::npos) << out;
    EXPECT_NE(out.find(taken_up), std::string::npos) << out << taken_up;
}

// F7 and F8 in the window's play session: the slot written, the load asked for, and the session
// taken up again from the slot as the program does after the frame.
TEST_F(PlayAfterLoad, ThePlaySessionsQuickSaveAndLoad) {
    auto s = session_in_the_storm();
    ASSERT_TRUE(s);
    play_key(*s, "SCAN_F7", true);
    world::Play unsaved = cut_as_loaded(*s->play, TakenUp::IntoScene);
    for (int i = 0; i < kStepsBetweenSaveAndLoad; ++i) step(*s->play);
    play_key(*s, "SCAN_F8", true);
    ASSERT_TRUE(s->pending_load);
    auto slot = world::save::read_slot(saves_, s->pending_load_slot);
    ASSERT_TRUE(slot);
    auto again = restart_play(*game_, options(), std::move(*slot), std::nullopt, [](std::uint8_t) {});
    ASSERT_TRUE(again) << again.error().report();
    ASSERT_TRUE((*again)->play);
    EXPECT_TRUE((*again)->held_scan_names.empty());
    // The scene built for the loaded world numbers its instances anew, the strider's among them
    // before the pools': the pools hold other numbers for the same hidden instances.
    unsaved.battle.pools = (*again)->play->battle.pools;
    expect_goes_on_as_unsaved(*(*again)->play, unsaved);
}

}  // namespace
}  // namespace halvore::app
