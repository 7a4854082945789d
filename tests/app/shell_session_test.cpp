// The program's side of the shell without a window: screen names, the interface's place in the
// window, the session built from the synthetic install, its input, events and slot labels.
#include "app/shell_session.hpp"

#include <gtest/gtest.h>

#include "app/slots.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/keys/bindings.hpp"
#include "world/save/container.hpp"
#include "world/shell/controls.hpp"
#include "world/shell/missions.hpp"
#include "formats/reader.hpp"

namespace halvore::app {
namespace {

using world::ShellScreenKind;

// Each name goes through parse_screen_name, and the test compares whether it was accepted, then
// the screen, the campaign number and the loading flag. A name with anything before or after it,
// even a space, must be refused.
TEST(ShellScreenNames, MatchWholeNamesWithoutCase) {
    // An empty kind marks a name that must be refused. The defaults let plain screens leave out
    // the campaign and the flag, yet both are still compared, so a plain name must parse to
    // campaign 0 and not loading.
    struct Case {
        std::string_view name;
        std::optional<ShellScreenKind> kind;
        std::size_t campaign = 0;
        bool loading = false;
    };
    // The number after "missions=" may carry a plus sign but needs at least one digit and nothing
    // after it. 18446744073709551616 is 2 to the power 64, one more than a 64-bit size holds, so
    // it must be refused and not wrap round to campaign 0. "Loading" gives the Main screen with
    // the flag set.
    const Case cases[] = {
        {"main", ShellScreenKind::Main},         {"VIDEO", ShellScreenKind::Video},
        {"Video", ShellScreenKind::Video},       {"controls", ShellScreenKind::Controls},
        {"quit", ShellScreenKind::Quit},         {"Loading", ShellScreenKind::Main, 0, true},
        {"missions=+3", ShellScreenKind::Missions, 3}, {"MISSIONS=0", ShellScreenKind::Missions, 0},
        {"missions=", std::nullopt},             {"missions=-1", std::nullopt},
        {"missions=3x", std::nullopt},           {"missions=+", std::nullopt},
        {"missions=18446744073709551616", std::nullopt}, {"mainx", std::nullopt},
        {"", std::nullopt},                      {" main", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        const auto parsed = parse_screen_name(c.name);
        // This stops the test on a mismatch, so past the check below both optionals hold a value
        // and can be read.
        ASSERT_EQ(parsed.has_value(), c.kind.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->screen.kind, *c.kind);
        EXPECT_EQ(parsed->screen.campaign, c.campaign);
        EXPECT_EQ(parsed->loading, c.loading);
    }
}

TEST(ShellUiScreen, CentresOrStretchesTheInterface) {
    // The interface is 640 x 480 units. The height limits the scale here: 720 / 480 = 1.5, so the
    // width is 640 * 1.5 = 960 and the remaining 320 pixels split into 160 on each side.
    const world::ShellView wide = ui_screen(1280, 720, false);
    EXPECT_FLOAT_EQ(wide.area[0], 960);
    EXPECT_FLOAT_EQ(wide.area[1], 720);
    EXPECT_FLOAT_EQ(wide.offset[0], 160);
    EXPECT_FLOAT_EQ(wide.offset[1], 0);
    const world::ShellView stretched = ui_screen(1280, 720, true);
    EXPECT_FLOAT_EQ(stretched.area[0], 1280);
    EXPECT_FLOAT_EQ(stretched.offset[0], 0);
    // 700 / 480 * 640 gives a width of 933.33, which is kept as a fraction. Half of the remaining
    // 66.67 is 33.33, but the offset is the whole pixel 33.
    const world::ShellView odd = ui_screen(1000, 700, false);
    EXPECT_NEAR(odd.area[0], 933.333f, 1e-3f);
    EXPECT_FLOAT_EQ(odd.offset[0], 33);
    // A tall window: bars above and below.
    const world::ShellView tall = ui_screen(640, 960, false);
    // The width limits the scale to 1, so the interface is 480 high and (960 - 480) / 2 = 240 is
    // left above it.
    EXPECT_FLOAT_EQ(tall.offset[1], 240);

    // The offset is taken off before the scale is divided out: (1120 - 160) / 1.5 = 640 and 720 /
    // 1.5 = 480, the bottom right corner of the interface.
    const world::UiPoint corner = world::window_to_shell_coords(wide, {1120, 720});
    EXPECT_FLOAT_EQ(corner[0], 640);
    EXPECT_FLOAT_EQ(corner[1], 480);
    // The way back multiplies first and then adds the offset: 320 * 1.5 + 160 = 640 and 240 * 1.5
    // = 360.
    const world::UiPoint back = world::shell_to_window_coords(wide, {320, 240});
    EXPECT_FLOAT_EQ(back[0], 640);
    EXPECT_FLOAT_EQ(back[1], 360);
    const world::UiPoint in_tall = world::window_to_shell_coords(tall, {320, 480});
    EXPECT_FLOAT_EQ(in_tall[1], 240);
}

// A session over the synthetic install, with a user folder of its own.
class ShellSessionTest : public ::testing::Test {
protected:
    // The install must exist before its settings are read and the shell is built from it. The last
    // argument of build_shell is false, so the session has no sound, which the music test below
    // relies on. A failed assertion here keeps the test body from running, so s() is not reached
    // with an empty session.
    void SetUp() override {
        game = test::make_synthetic_install(dir.path() / "game");
        auto built = build_shell(game, world::read_game_settings(game), VideoInfo{}, {}, std::nullopt, false, 0, false);
        ASSERT_TRUE(built) << built.error().report();
        session.emplace(std::move(*built));
        load_shell_bindings(*session);
    }
    ShellSession& s() { return *session; }
    void key(world::ShellKey k) { world::shell_key_input(s().shell, k); }

    // Members are built in this order and destroyed in reverse. The environment's value is made
    // from dir, so dir must stay first, and the session is gone before the folder is.
    test::TempDir dir;
    test::ScopedEnv env{{"ZEMVAR_USER_DIR", (dir.path() / "user").c_str()}};
    std::filesystem::path game;
    // Optional because the session can only be made in SetUp, once the install is there.
    std::optional<ShellSession> session;
};

TEST_F(ShellSessionTest, TheShellOpensOnTheMainMenuWithTheGameTexts) {
    EXPECT_EQ(s().shell.screen.kind, ShellScreenKind::Main);
    EXPECT_FALSE(s().shell.texts.empty());
    EXPECT_TRUE(s().shell.controls.available);
    EXPECT_EQ(shell_status_text(s().shell), "menus Main, on None");
}

TEST_F(ShellSessionTest, AnInstallWithoutItsStringTableCannotBuildTheShell) {
    // SetUp has already built its own session from this folder, so only the second build below
    // meets the missing file.
    std::filesystem::remove(game / "grey3d.dll");
    auto built = build_shell(game, {}, VideoInfo{}, {}, std::nullopt, false, 0, false);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message(), "the install has no grey3d.dll");
}

// Wheel turns add up in wheel_rest. Whole lines are taken out of the sum as scrolling and the
// fraction waits for the next event; a negative turn scrolls down.
TEST_F(ShellSessionTest, WheelTurnsScrollTheControlsListByWholeLines) {
    show_shell_screen(s().shell, {ShellScreenKind::Controls});
    s().shell.controls.page = 3;  // the longest page
    WindowEvent wheel{WindowEventKind::MouseWheel};
    // The first -1.5 scrolls one line and leaves -0.5. The second makes that -2.0, which scrolls
    // two lines to 3 and leaves nothing.
    wheel.wheel = -1.5;
    EXPECT_TRUE(shell_capture_input(s(), wheel));
    EXPECT_EQ(s().shell.scroll, 1u);
    EXPECT_DOUBLE_EQ(s().wheel_rest, -0.5);
    EXPECT_TRUE(shell_capture_input(s(), wheel));
    EXPECT_EQ(s().shell.scroll, 3u);
    EXPECT_DOUBLE_EQ(s().wheel_rest, 0.0);
    // Turning back by 1.5 goes up one line, from 3 to 2, and keeps 0.5.
    wheel.wheel = 1.5;
    EXPECT_TRUE(shell_capture_input(s(), wheel));
    EXPECT_EQ(s().shell.scroll, 2u);
    // On other screens the wheel is taken too, and its fractions still carry over.
    show_shell_screen(s().shell, {ShellScreenKind::Main});
    EXPECT_TRUE(shell_capture_input(s(), wheel));
    EXPECT_EQ(s().shell.scroll, 0u);
}

// Walks a capture through its ends: a key with a hold key, a mouse button, and Escape. The return
// value tells whether the event was taken or is left to the shell.
TEST_F(ShellSessionTest, KeysAreCapturedForTheControlsScreen) {
    show_shell_screen(s().shell, {ShellScreenKind::Controls});
    // A command that takes a hold key (the hero's commands take none).
    s().shell.controls.page = 3;
    const std::string command = "CMD_ENTER_STATE";
    // An assertion inside a lambda returns from the lambda alone, so a failure here is reported
    // but the test runs on.
    auto capture = [&] {
        world::controls_action(s().shell, world::controls_edit::Capture{command});
        ASSERT_TRUE(s().shell.controls.capture);
    };
    // The key code stays SDLK_a whatever scancode is pressed, so a binding to SCAN_K proves that
    // the capture goes by the scancode and not by the key code.
    auto press = [&](SDL_Scancode code, bool repeat = false) {
        WindowEvent e{WindowEventKind::KeyboardInput};
        e.flag = true;
        e.repeat = repeat;
        e.scancode = code;
        e.key = SDLK_a;
        return shell_capture_input(s(), e);
    };
    // Looks in the working copy of the bindings, the one the controls screen edits, and wants both
    // the key and the hold key to match.
    auto bound = [&](std::string_view key, std::string_view hold) {
        for (const auto& b : world::keys::command_bindings(s().shell.controls.working, command))
            if (b.key == key && b.hold == hold) return true;
        return false;
    };
    capture();
    // The modifier event is not taken, but its state is remembered: it is what makes the later K
    // bind with SCAN_ALT.
    WindowEvent alt{WindowEventKind::ModifiersChanged};
    alt.modifiers = kAlt;
    EXPECT_FALSE(shell_capture_input(s(), alt));
    EXPECT_TRUE(press(SDL_SCANCODE_LALT));  // Alt alone binds nothing
    EXPECT_TRUE(s().shell.controls.capture);
    EXPECT_TRUE(press(SDL_SCANCODE_K, true));  // a repeat neither
    EXPECT_TRUE(s().shell.controls.capture);
    // The first fresh press of an ordinary key ends the capture and makes the binding.
    EXPECT_TRUE(press(SDL_SCANCODE_K));
    EXPECT_FALSE(s().shell.controls.capture);
    EXPECT_TRUE(bound("SCAN_K", "SCAN_ALT"));

    // Alt must be let go first, or the click below would carry it as its hold key and SCAN_NULL
    // would not match.
    alt.modifiers = 0;
    shell_capture_input(s(), alt);
    capture();
    WindowEvent click{WindowEventKind::MouseInput};
    click.flag = true;
    click.button = SDL_BUTTON_RIGHT;
    EXPECT_TRUE(shell_capture_input(s(), click));
    EXPECT_TRUE(bound("SCAN_RMOUSE", "SCAN_NULL"));

    capture();
    EXPECT_TRUE(press(SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(s().shell.controls.capture);
    // Not waiting: keys and clicks pass on to the shell's own handling.
    EXPECT_FALSE(press(SDL_SCANCODE_K));
    EXPECT_FALSE(shell_capture_input(s(), click));
}

TEST_F(ShellSessionTest, PointerAndClicksMapIntoTheInterface) {
    // The Main menu's "Options" row at y 192 of the interface, in a 1280 x 720 window.
    shell_left_button(s(), true, 1280, 720);
    EXPECT_EQ(s().shell.screen.kind, ShellScreenKind::Main);  // no pointer yet: ignored
    // At scale 1.5 and offset 160, the point (200, 200) of the interface is (460, 300) in the
    // window.
    const world::UiPoint at = world::shell_to_window_coords(ui_screen(1280, 720, false), {200, 200});
    shell_pointer_moved(s(), {at[0], at[1]}, 1280, 720);
    EXPECT_TRUE(s().pointer_known);
    EXPECT_EQ(s().shell.focus, world::ShellWidgetId::row(3));
    shell_left_button(s(), true, 1280, 720);
    shell_left_button(s(), false, 1280, 720);
    // The click only queues its events; the new screen is checked after they have been applied.
    apply_shell_events_at(s(), 100000);
    EXPECT_EQ(s().shell.screen.kind, ShellScreenKind::Options);
}

// Seven events go in. The sound, audio, settings and key events are dealt with by the session, and
// the other three come back in their original order for the caller.
TEST_F(ShellSessionTest, SettingsAndKeysAreKeptAndTheRestHandedBack) {
    namespace ev = world::shell_event;
    world::GameSettings changed = s().shell.settings;
    changed.sfx_volume = 42;
    world::keys::KeyBindings keys = s().shell.controls.working;
    keys.user.push_back({"CMD_QUICK_SAVE", "SCAN_NULL", "SCAN_F5"});
    s().shell.events = {ev::PlaySound{"BUTTON_CLICK"},   ev::AudioChanged{changed}, ev::VideoPreview{},
                        ev::SettingsChanged{changed},    ev::KeysChanged{keys},     ev::StartMission{"M"},
                        ev::QuitGame{}};
    const auto kept = apply_shell_events_at(s(), 0);
    // The size is asserted first because the lines below index the list.
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<ev::VideoPreview>(kept[0]));
    EXPECT_EQ(std::get<ev::StartMission>(kept[1]).path, "M");
    EXPECT_TRUE(std::holds_alternative<ev::QuitGame>(kept[2]));
    // The files land here because ZEMVAR_USER_DIR points at this folder.
    const std::string ini = test::read_file_text(dir.path() / "user" / "Grey_3D.ini");
    EXPECT_NE(ini.find("SFX_VOLUME=42"), std::string::npos) << ini;
    const std::string keymap = test::read_file_text(dir.path() / "user" / "keys.man");
    EXPECT_NE(keymap.find("CMD_QUICK_SAVE"), std::string::npos) << keymap;
}

TEST_F(ShellSessionTest, SlotLabelsNameEachSlotOrWhyItCannotBeLoaded) {
    const auto save = dir.path() / "user" / "SAVE";
    world::save::Head head;
    head.mission = std::string(test::kSyntheticMission);
    head.name = "Before the bridge";
    head.program = std::string(world::save::program_text);
    ASSERT_TRUE(world::save::write_save_file(save / "slot1.sav", head, {}));
    // This mission is not in the install, so the label ends after the colon with no title, yet the
    // slot still counts as loadable.
    head.mission = "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.77";
    head.name = "Gone";
    ASSERT_TRUE(world::save::write_save_file(save / "slot3.sav", head, {}));
    // A head that claims more bytes than the file holds.
    const char cut[] = "HALVRSAV\x01\x00\x00\x00\x00\x10\x00\x00xxxxxxxx";
    // The length is passed because the head holds zero bytes, at which a plain C string would end;
    // the - 1 leaves out the array's own terminator.
    dir.write("user/SAVE/slot4.sav", std::string_view(cut, sizeof cut - 1));
    dir.write("user/SAVE/slot5.sav", "SLOT0001 the original game's own save");
    dir.write("user/SAVE/slot6.sav", "a letter, not a saved game");
    std::filesystem::create_directories(save / "slot7.sav");  // not a file: an empty slot

    const std::string title = world::read_mission_descr(game / test::kSyntheticMission);
    // The range leaves out its end and counts from zero, so 0 to 7 covers slot1.sav to slot7.sav
    // and labels[i] belongs to slot i + 1.
    const auto labels = fill_save_slot_labels(save, game, 0, 7);
    ASSERT_EQ(labels.size(), 7u);
    auto expect = [&](std::size_t i, std::string text, bool usable) {
        SCOPED_TRACE(i);
        EXPECT_EQ(labels[i].label, text);
        EXPECT_EQ(labels[i].loadable, usable);
    };
    expect(0, "Before the bridge : " + std::string(formats::trim_unicode(title)), true);
    expect(1, "", false);
    expect(2, "Gone : ", true);
    expect(3, "The saved game is damaged.", false);
    expect(4, "The original game's saves cannot be loaded.", false);
    expect(5, "The file is not a saved game.", false);
    expect(6, "", false);
    // Without a SAVE folder every slot is empty; a part of the range is listed alone.
    for (const auto& empty : fill_save_slot_labels(std::nullopt, game, 0, 7)) {
        EXPECT_EQ(empty.label, "");
        EXPECT_FALSE(empty.loadable);
    }
    // Indices 2 and 3 are slot3.sav and slot4.sav, so the first entry is the "Gone" save.
    const auto part = fill_save_slot_labels(save, game, 2, 4);
    ASSERT_EQ(part.size(), 2u);
    EXPECT_EQ(part[0].label, "Gone : ");
}

}  // namespace
}  // namespace halvore::app

namespace halvore::app {
namespace {

std::optional<std::size_t> music_index(const ShellSession& session) { return session.music.current; }

// Time is handed in as an argument, so the test steps past the end of a track without waiting.
TEST_F(ShellSessionTest, WithoutSoundTheMusicStillMovesOnAtItsEndTimes) {
    ASSERT_FALSE(s().sound);
    ASSERT_EQ(s().music.tracks.size(), 2u);
    const auto first = music_index(s());
    ASSERT_TRUE(first);
    EXPECT_TRUE(s().music.playing);
    const double end = s().music.end_ms;
    EXPECT_LE(end, shell_clock_ms(s()));  // no sound: the track ends as it starts
    // The next track starts only when more than 2000 ms have passed since the end: at exactly 2000
    // the track stays, at 2001 it changes.
    apply_shell_events_at(s(), end + 2000);
    EXPECT_EQ(music_index(s()), first);
    apply_shell_events_at(s(), end + 2001);
    ASSERT_TRUE(music_index(s()));
    EXPECT_NE(*music_index(s()), *first);  // two tracks with the opener: never the same twice
    // The new track has no length without sound either, so its end is the very time it was
    // started.
    EXPECT_DOUBLE_EQ(s().music.end_ms, end + 2001);
}

// A sound name is looked up without regard to case in the menu resources. A loose file is given as
// its path in archive with an empty member.
TEST_F(ShellSessionTest, MenuSoundsAreLooseFilesNamedByTheMenuResources) {
    const auto click = menu_sound(s(), "S_CLICK");
    ASSERT_TRUE(click);
    EXPECT_EQ(std::filesystem::path(click->archive), game / "SOUND" / "click.wav");
    EXPECT_TRUE(click->member.empty());
    EXPECT_EQ(menu_sound(s(), "s_click"), click);
    EXPECT_FALSE(menu_sound(s(), "S_BOOM"));
    // Without the menu resources even a name that was found before gives nothing.
    s().menu_sounds.reset();
    EXPECT_FALSE(menu_sound(s(), "S_CLICK"));
}

// Does not use the fixture, whose session is built without sound. SDL's disk driver writes the
// audio to a file, so no sound hardware is needed, but the variables must be set before
// build_shell opens the device.
TEST(ShellSessionSound, PlaysMenuSoundsAndStartsTheMusicOnTheDiskDevice) {
    test::TempDir dir;
    const std::filesystem::path raw = dir.path() / "out.raw";
    test::ScopedEnv env{{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw.c_str()},
                        {"ZEMVAR_USER_DIR", dir.path().c_str()}};
    const auto game = test::make_synthetic_install(dir.path() / "game");
    auto built = build_shell(game, world::read_game_settings(game), VideoInfo{}, {}, std::nullopt, false, 0, true);
    ASSERT_TRUE(built) << built.error().report();
    ShellSession& session = *built;
    if (!session.sound) GTEST_SKIP() << "no disk audio device";
    EXPECT_TRUE(session.sound->music);
    // The end is the start time plus the track's length, so a decoded one-second track cannot end
    // before 1000 ms.
    EXPECT_GE(session.music.end_ms, 1000);  // Track01 and Track02 last one second
    const auto click = menu_sound(session, "S_CLICK");
    ASSERT_TRUE(click);
    play_sound_once(*session.sound, *click);
    ASSERT_EQ(session.sound->file_cache.size(), 1u);
    EXPECT_TRUE(session.sound->file_cache.begin()->second);  // decoded, so it played
    // Music switched off stops the stream.
    apply_music_change(session, world::set_music_on(session.music, false), shell_clock_ms(session));
    EXPECT_FALSE(session.sound->music);
}

}  // namespace
}  // namespace halvore::app
