/*
 * Raises panics on the main thread, on side threads and inside captured operations, then reads
 * back what the crash code made of them. A panic under guard_panics or spawn_guarded_thread
 * becomes a message that goes from None to Pending, and show_crash_message moves it on to Shown,
 * while capture_panics turns the panic into an error result and leaves that state alone. The state
 * belongs to the whole process, so the fixture resets it around each of its tests. Endings that
 * take the process down are checked from outside, by running the built program or in a death test.
 */
#include "app/crash.hpp"

#include <chrono>
#include <string>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "formats/log.hpp"
#include "tests/app/opened_log.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// For tests that raise panics in this process: a message left Pending or Shown by one test would
// decide which panic the next one sees reported.
class CrashTest : public testing::Test {
protected:
    void SetUp() override {
        install_panic_hook(true);
        detail::reset_crash_state();
    }
    void TearDown() override { detail::reset_crash_state(); }
};

// Waits (boundedly) for a side thread's panic to reach the crash message.
std::pair<CrashState, std::string> wait_for_pending() {
    // Up to 500 looks 10 ms apart, so about five seconds. If no panic arrives, the last look
    // returns None and the caller's expectation fails instead of the test hanging.
    for (int i = 0; i < 500; ++i) {
        auto state = crash_message_state();
        if (state.first != CrashState::None) return state;
        std::this_thread::sleep_for(10ms);
    }
    return crash_message_state();
}

TEST(CrashText, KeepsSixLinesAndFiveHundredCharacters) {
    std::string ten;
    // The input ends its lines with CR LF and the expected text has bare LF. The place goes after
    // the sixth line, not on a line of its own.
    for (int i = 0; i < 10; ++i) ten += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(crash_text(ten, "a.cpp", 7), "line 0\nline 1\nline 2\nline 3\nline 4\nline 5 (a.cpp:7)");
    // The limit covers the words only. The place is added after the cut, so a long message cannot
    // push it out.
    EXPECT_EQ(crash_text(std::string(2000, 'x'), "b.cpp", 1), std::string(500, 'x') + " (b.cpp:1)");
    // Characters, not bytes: 499 'é' and then the cut.
    std::string wide;
    for (int i = 0; i < 600; ++i) wide += "\xC3\xA9";
    // Each character takes two bytes, so the 500 kept of the 600 are the first 1000 bytes. A cut
    // counted in bytes would keep only 250.
    EXPECT_EQ(crash_text(wide, "c.cpp", 2), wide.substr(0, 1000) + " (c.cpp:2)");
    EXPECT_EQ(crash_text("one\ntwo", "d.cpp", 3), "one\ntwo (d.cpp:3)");
}

TEST(CrashText, BoxesAndStartFailure) {
    const auto main_box = crash_box_text(true, "boom (x.cpp:1)");
    EXPECT_EQ(main_box.title, "halvore has crashed");
    EXPECT_EQ(main_box.text, "boom (x.cpp:1)\n\nIt is a fault of halvore's and nothing you did. Please report it, "
                             "with the log and what you were doing, at " +
                                 std::string(kIssueTracker));
    // The first argument chooses between the main thread's box, where the game is over, and a side
    // thread's, where it goes on.
    const auto side_box = crash_box_text(false, "boom");
    EXPECT_EQ(side_box.title, "A part of halvore has stopped");
    EXPECT_TRUE(side_box.text.starts_with("boom\n\nThe game goes on, but something may be missing from it until you "
                                          "start it again, the sound perhaps. Please report it"));
    EXPECT_EQ(log_offer_text("msg", "/u/halvore.log"), "msg\n\nThe log is /u/halvore.log\n\nShow the log file now?");

    // The two spaces at the end of the detail are gone from the expected text.
    const auto graphics = error_graphics_failed("device lost  ");
    EXPECT_EQ(start_failure_text(graphics),
              "The graphics have failed, and the game cannot go on. Start halvore again. If this comes back, update "
              "the graphics card's driver.\n\ndevice lost");
    // The outermost context becomes the first paragraph, and the rest of the chain is joined with
    // colons from outer to inner. An error with no context, as below, gets no second paragraph.
    auto chained = platform::Error("disk on fire").context("cannot read x").context("cannot start");
    EXPECT_EQ(start_failure_text(chained), "cannot start\n\ncannot read x: disk on fire");
    EXPECT_EQ(start_failure_text(platform::Error("alone")), "alone");
}

TEST_F(CrashTest, MainThreadPanicBecomesTheCrashMessage) {
    int line = 0;
    const bool finished = guard_panics([&] {
        // The panic must stay on the line right after this one, because the expected place is
        // worked out as this line plus one.
        line = __LINE__ + 1;
        platform::panic("  boom\n");
    });
    EXPECT_FALSE(finished);
    auto [state, text] = crash_message_state();
    EXPECT_EQ(state, CrashState::Pending);
    // The blanks and the newline around the word are trimmed before the place is added.
    EXPECT_EQ(text, fmt::format("boom ({}:{})", __FILE__, line));
    EXPECT_TRUE(main_thread_panicked());
    show_crash_message();
    EXPECT_EQ(crash_message_state().first, CrashState::Shown);
    // After a shown message only the main thread's panic makes a new one.
    EXPECT_FALSE(guard_panics([] { platform::panic(""); }));
    std::tie(state, text) = crash_message_state();
    EXPECT_EQ(state, CrashState::Pending);
    EXPECT_TRUE(text.starts_with("a panic with no words (")) << text;
}

TEST_F(CrashTest, SideThreadPanicEndsOnlyItsThreadAndTheFirstMessageWins) {
    std::string first_name, second_name;
    // Joining before the next thread starts settles which panic is first, and makes the name
    // written in the thread safe to read here.
    spawn_guarded_thread("panics on purpose", [&] {
        first_name = thread_description();
        platform::panic("first");
    }).join();
    std::thread([&] {
        second_name = thread_description();
        // A plain std::thread has no guard of its own, and an exception leaving its function would
        // end the whole process.
        guard_panics([] { platform::panic("second"); });
    }).join();
    EXPECT_EQ(first_name, "the thread panics on purpose");
    EXPECT_EQ(second_name, "a thread of no name");
    EXPECT_EQ(thread_description(), "the main thread");
    const auto [state, text] = crash_message_state();
    EXPECT_EQ(state, CrashState::Pending);
    EXPECT_TRUE(text.starts_with("first (")) << text;
    EXPECT_FALSE(main_thread_panicked());
}

TEST_F(CrashTest, CapturedPanicBecomesTheOperationsError) {
    const auto result = capture_panics([]() -> platform::Status { platform::panic("bad state"); });
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message().starts_with("bad state (")) << result.error().message();
    // A captured panic must leave no message behind, since the caller already has the error to
    // report.
    EXPECT_EQ(crash_message_state().first, CrashState::None);
    EXPECT_FALSE(main_thread_panicked());
    // Unarmed again: the next panic is a crash message.
    EXPECT_FALSE(take_panic_capture());
    const auto fine = capture_panics([]() -> platform::Result<int> { return 3; });
    EXPECT_EQ(fine, 3);
}

TEST_F(CrashTest, ForeignExceptionIsReportedAsAPanic) {
    // An exception that is not a Panic is stopped as well, and its what() text is kept after a
    // fixed prefix.
    EXPECT_FALSE(guard_panics([] { throw std::runtime_error("out of range"); }));
    const auto [state, text] = crash_message_state();
    EXPECT_EQ(state, CrashState::Pending);
    EXPECT_TRUE(text.starts_with("uncaught exception: out of range (")) << text;
}

TEST_F(CrashTest, PanicSwitchFiresOnceAtItsStage) {
    const struct {
        const char* value;
        bool at_start;
        bool fires;
    } cases[] = {
        {"start", true, true},  {"start", false, false},
        {"frame", true, false}, {"frame", false, true},
        {"ab", true, false},    {"ab", false, true},
        {"longer-kind", false, true},
    };
    // Only "start" fires at the start stage; the other words in the table, unfamiliar ones
    // included, wait for the later one.
    for (const auto& c : cases) {
        std::optional<std::string> value = c.value;
        std::string message;
        try {
            run_panic_switch(value, c.at_start);
        } catch (const platform::Panic& p) {
            message = p.message;
            // This test catches the panic by hand instead of through guard_panics, so it tells the
            // crash code itself that the panic is over before the next case raises another.
            panic_handled();
        }
        EXPECT_EQ(message, c.fires ? fmt::format("asked for with --panic {}", c.value) : "") << c.value;
        // Firing empties the option, which is what keeps it from firing twice. An option that did
        // not fire keeps its value for the later stage.
        EXPECT_EQ(value.has_value(), !c.fires) << c.value;
    }
    std::optional<std::string> none;
    run_panic_switch(none, false);
}

TEST_F(CrashTest, PanicSwitchThreadPanicsOnANamedThread) {
    std::optional<std::string> value = "thread";
    run_panic_switch(value, false);
    // The option is already empty when the call returns, but the panic comes from a thread this
    // test cannot join, hence the bounded wait below.
    EXPECT_FALSE(value);
    const auto [state, text] = wait_for_pending();
    EXPECT_EQ(state, CrashState::Pending);
    EXPECT_TRUE(text.starts_with("asked for with --panic thread (")) << text;
    EXPECT_FALSE(main_thread_panicked());
}

TEST_F(CrashTest, EveryPanicIsLoggedWithItsThreadPlaceAndBacktrace) {
    // The order of these locals matters: the environment must name the folder before the log is
    // opened in it, and the folder must outlive both.
    test::TempDir dir;
    const std::string folder = dir.path().string();
    test::ScopedEnv env{{"ZEMVAR_USER_DIR", folder.c_str()}, {"USERPROFILE", nullptr}};
    const test_support::OpenedLog opened_log;
    ASSERT_TRUE(opened_log);
    guard_panics([] { platform::panic("on main"); });
    spawn_guarded_thread("panics on purpose", [] { platform::panic("on a side thread"); }).join();
    // Text of blanks alone counts as no words, and the same panic covers the thread without a
    // name.
    std::thread([] { guard_panics([] { platform::panic("   "); }); }).join();
    const std::string log = test::read_file_text(dir.path() / "halvore.log");
    for (const char* entry : {"  panic on the main thread (", "  panic on the thread panics on purpose (",
                              "  panic on a thread of no name ("})
        EXPECT_NE(log.find(entry), std::string::npos) << entry << "\n" << log;
    EXPECT_NE(log.find(fmt::format("{}:", __FILE__)), std::string::npos) << log;
    EXPECT_NE(log.find("): on main\n"), std::string::npos) << log;
    EXPECT_NE(log.find("): a panic with no words\n"), std::string::npos) << log;
    // The backtrace follows each entry on lines of its own, indented under the text.
    EXPECT_NE(log.find("\n              0: "), std::string::npos) << log;
}

TEST_F(CrashTest, ShownMessageOffersTheLogAndIsShownOnce) {
    test::TempDir dir;
    const std::string folder = dir.path().string();
    // Without a display the box goes to standard error, where the test can read it.
    test::ScopedEnv env{{"ZEMVAR_USER_DIR", folder.c_str()}, {"USERPROFILE", nullptr}, {"DISPLAY", nullptr},
                        {"WAYLAND_DISPLAY", nullptr}};
    const test_support::OpenedLog opened_log;
    ASSERT_TRUE(opened_log);
    install_panic_hook(false);
    spawn_guarded_thread("sound", [] { platform::panic("no device"); }).join();
    testing::internal::CaptureStderr();
    show_crash_message();
    // The second call finds the message already Shown and must print nothing.
    show_crash_message();
    const std::string shown = testing::internal::GetCapturedStderr();
    install_panic_hook(true);
    EXPECT_TRUE(shown.starts_with("halvore: A part of halvore has stopped\n\nno device (")) << shown;
    EXPECT_NE(shown.find("\n\nThe log is " + (dir.path() / "halvore.log").string() + "\n\nShow the log file now?\n"),
              std::string::npos)
        << shown;
    // The search starts at 1 to pass over the box's own opening, so a hit would be a second box.
    EXPECT_EQ(shown.find("halvore: ", 1), std::string::npos) << shown;
    EXPECT_EQ(crash_message_state().first, CrashState::Shown);
}

// The built program: ZEMVAR_DIR names no game, so the search goes on to the other places.
struct ProgramRun {
    int status = -1;
    std::string err;
};

// Runs the program through the shell with the machine's own folders taken out of the environment,
// so that a game installed there cannot be found. The env text goes into the command as it is,
// after the removals, so it can set one of those names again but must bring its own quotes. Each
// run in the same folder overwrites stderr.txt, which is why its text is returned.
ProgramRun run_program(const fs::path& dir, const std::string& env, const std::string& args) {
    const fs::path err = dir / "stderr.txt";
    const std::string command = fmt::format("env -u APPDATA -u USERPROFILE -u ProgramFiles -u 'ProgramFiles(x86)' "
                                            "ZEMVAR_USER_DIR='{0}/user' ZEMVAR_DIR='{0}/empty' {1} {2} {3} 2>'{4}'",
                                            dir.string(), env, HALVORE_EXE, args, err.string());
    const int status = test::run_command(command).status;
    return {status, test::read_file_text(err)};
}

TEST(CrashRun, PanicAtStartIsLoggedAndEndsWith101) {
    test::TempDir dir;
    // Only the folder without a game is made here. The program has to create user/ itself, and the
    // log is read from there.
    fs::create_directories(dir.path() / "empty");
    const auto r = run_program(dir.path(), "", "--panic start --trace");
    EXPECT_EQ(r.status, 101);
    const std::string log = test::read_file_text(dir.path() / "user/halvore.log");
    EXPECT_NE(log.find("panic on the main thread ("), std::string::npos) << log;
    EXPECT_NE(log.find("): asked for with --panic start\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("closed"), std::string::npos) << log;
}

TEST(CrashRun, HeadlessRunFindsAGameInASteamLibrary) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "empty");
    const fs::path library = dir.path() / "library";
    test::make_synthetic_install(library / "steamapps/common/Zemvar");
    dir.write("pf86/Steam/steamapps/libraryfolders.vdf",
              "\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + library.string() + "\"\n\t}\n}\n");
    // Both runs have the same files on disk and differ only in the variable. With it the search
    // goes from pf86/Steam to libraryfolders.vdf, and from the path listed there to
    // steamapps/common/Zemvar in the library.
    const auto without = run_program(dir.path(), "", "--headless");
    EXPECT_EQ(without.err, "Error: no Zemvar install found: pass --game DIR or set ZEMVAR_DIR\n");
    const auto with = run_program(dir.path(), fmt::format("'ProgramFiles(x86)={}/pf86'", dir.path().string()),
                                  "--headless");
    // This run is held only to getting past the search, not to its exit status.
    EXPECT_EQ(with.err.find("no Zemvar install"), std::string::npos) << with.err;
}

TEST(CrashDeathTest, PanicThatCannotUnwindEndsTheProcessWith101) {
    // The threadsafe style runs the test program anew for the child instead of going on from a
    // bare fork, which matters because the body starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            install_panic_hook(true);
            std::optional<std::string> value = "thread-callback";
            run_panic_switch(value, false);
            // The event loop's part: show what is pending until the side thread ends the process.
            for (int i = 0; i < 1000; ++i) {
                // After 1000 rounds of 10 ms the body exits with 0, so a side thread that never
                // ends the process fails the test instead of hanging it.
                show_crash_message();
                std::this_thread::sleep_for(10ms);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(101), "asked for in a call from C");
}

}  // namespace
}  // namespace halvore::app
