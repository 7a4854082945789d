// The main function, run as the built program in a fresh user folder, and its end of a run in
// process.
#include "app/app_main.hpp"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <regex>

#include <gtest/gtest.h>

#include "formats/log.hpp"
#include "platform/text.hpp"
#include "tests/app/opened_log.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::app {
namespace {

namespace fs = std::filesystem;

// The two outputs are kept apart because the tests compare each one with a whole expected text. A
// status of -1 is one that no test here expects.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Inside single quotes the shell expands nothing. A quote in the text closes the string, adds an
// escaped quote and opens it again, so it's becomes 'it'\''s'. An empty text becomes '' and still
// counts as an argument.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// A folder for each run's user folder, and an empty ZEMVAR_DIR so that no install on the machine
// is found.
class Halvore : public ::testing::Test {
protected:
    // This has to stand before the two paths below, since members are initialised in the order of
    // their declaration and both initialisers call dir.path().
    test::TempDir dir;
    fs::path user = dir.path() / "user";
    fs::path empty = dir.path() / "empty";

    // The user folder is left uncreated on purpose, so that a test can tell by its absence that a
    // run has written nothing there.
    void SetUp() override { fs::create_directories(empty); }

    RunResult run(const std::vector<std::string>& args) const {
        // With both display variables removed, a run that wants a window ends with an error
        // instead of opening one on the tester's desktop. The rest of the environment is
        // inherited.
        std::string command = "env -u APPDATA -u USERPROFILE -u DISPLAY -u WAYLAND_DISPLAY ZEMVAR_USER_DIR=" + shell_quoted(user.string()) +
                              " ZEMVAR_DIR=" + shell_quoted(empty.string()) + " " + HALVORE_EXE;
        // Quoting each argument by itself lets spaces, commas and bytes that are no valid text
        // reach the program unchanged.
        for (const auto& arg : args) command += " " + shell_quoted(arg);
        const fs::path err_file = dir.path() / "stderr.txt";
        // The shell truncates the file at each run, so the text read back belongs to this run
        // alone. Standard output is left for run_command to collect.
        command += " 2>" + shell_quoted(err_file.string());
        auto [status, out] = test::run_command(command);
        RunResult r;
        r.status = status;
        r.out = std::move(out);
        r.err = test::read_file_text(err_file);
        return r;
    }

    fs::path log() const { return user / "halvore.log"; }

    // The log's entries without their time stamps.
    std::vector<std::string> log_texts(const fs::path& file) const {
        std::vector<std::string> out;
        const std::string text = test::read_file_text(file);
        for (std::size_t start = 0; start < text.size();) {
            const auto end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            // The stamp with its blanks takes 11 characters, which is also the indent of an
            // entry's further lines, so both kinds of line are cut alike. A line shorter than that
            // is kept whole.
            out.push_back(line.size() >= 11 ? line.substr(11) : line);
            start = end + 1;
        }
        return out;
    }

    // An empty TEXTURES.LIB and two empty folders are enough for the program to accept the folder
    // as an install. Runs on it therefore get past the install check and fail later, at the step
    // that tells which run was chosen.
    fs::path make_game_folder() const {
        const fs::path game = dir.path() / "game";
        dir.write("game/TEXTURES.LIB", "");
        fs::create_directories(game / "missions");
        fs::create_directories(game / "Data");
        return game;
    }
};

TEST_F(Halvore, VersionIsCaseSensitive) {
    // The version wins even after an unknown argument, which alone would be an error, while the
    // capital form is itself an unknown argument.
    const auto r = run({"--bogus", "--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "halvore 0.1.0-alpha.1\n");
    const auto upper = run({"--VERSION"});
    EXPECT_EQ(upper.status, 1);
    EXPECT_EQ(upper.err, "Error: unknown argument --VERSION\n");
    EXPECT_FALSE(fs::exists(user));
}

TEST_F(Halvore, MalformedCommandLinesEndBeforeTheLog) {
    // Each message is what follows "Error: " on standard error, and a lower error stands indented
    // under "Caused by:". In the --level row, -1 is taken as the option's value and fails as a
    // number; it is not read as another option.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--bogus"}, "unknown argument --bogus"},
        {{"--headless", "--size"}, "--size needs a value"},
        {{"--size", "800X600"}, "--size is WIDTHxHEIGHT"},
        {{"--level", "-1"}, "--level is easy, medium, hard or 0 to 2\n\nCaused by:\n    invalid digit found in string"},
        {{"--load", "3x"}, "--load takes a slot's number\n\nCaused by:\n    invalid digit found in string"},
        {{"--keys", "1:Up"}, "--keys: no key Up"},
        {{"--at", "1,2"}, "--at takes X,Y,YAW or X,Y,YAW,Z"},
        {{"--page", "256"}, "number too large to fit in target type"},
    };
    for (const auto& [args, message] : cases) {
        const auto r = run(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, std::string("Error: ") + message + "\n") << args[0];
        EXPECT_EQ(r.out, "");
        // All rows share one user folder, so a log left by one row would make the later rows fail
        // too.
        EXPECT_FALSE(fs::exists(log())) << args[0];
    }
}

TEST_F(Halvore, LogHasTheHeaderAndTheFault) {
    const auto r = run({"--mission", "MISSIONS/X", "--trace"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: no Zemvar install found: pass --game DIR or set ZEMVAR_DIR\n");
    // The comparison covers the whole log: three header lines and then the fault. An additional
    // line, such as "closed" after the fault, would fail the test.
    const std::vector<std::string> expected = {
        "halvore 0.1.0-alpha.1",
        "Windows, x86_64",
        "command line: [\"--mission\", \"MISSIONS/X\", \"--trace\"]",
        "fault: Error: no Zemvar install found: pass --game DIR or set ZEMVAR_DIR",
    };
    EXPECT_EQ(log_texts(log()), expected);

    // The next run keeps this log as the previous one.
    run({"--trace", "--headless", "--game"});  // a parse error opens no log
    // This run moves the existing log aside before it writes its own. Had the malformed run in
    // between opened a log, that one would now be the previous log and the first run's text would
    // be gone.
    run({"--pod", "a"});
    EXPECT_EQ(log_texts(user / "halvore.previous.log"), expected);
    EXPECT_EQ(log_texts(log())[2], "command line: [\"--pod\", \"a\"]");
}

TEST_F(Halvore, LogIsUtf8WhateverTheArgumentsHold) {
    // The bytes FF, C0 and AF can never begin a UTF-8 character and become one replacement
    // character each. E2 82 is the start of a three-byte character and becomes a single one, so
    // five bad bytes give four replacements, each written EF BF BD.
    const auto r = run({"--mission", "M\xFF\xC0\xAF/X\xE2\x82", "--trace"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(platform::is_valid_utf8(test::read_file_text(log())));
    EXPECT_EQ(log_texts(log())[2],
              "command line: [\"--mission\", \"M\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD/X\xEF\xBF\xBD\", \"--trace\"]");
}

TEST_F(Halvore, RunsWithoutAWindowWriteNoLog) {
    // The list's type is spelled out because a loop cannot deduce one from nested braces.
    for (const std::vector<std::string>& args : std::initializer_list<std::vector<std::string>>{
             {"--headless"}, {"--screenshot", "a.png"}, {"--frames", "1"}, {"--panic", "start", "--headless"}}) {
        const auto r = run(args);
        // Only the --panic row has three arguments, so the count picks out the run that must end
        // with 101. The others end with 1.
        EXPECT_EQ(r.status, args.size() == 3 ? 101 : 1) << args[0];
        EXPECT_FALSE(fs::exists(log())) << args[0];
    }
}

TEST_F(Halvore, PanicAtStartEndsWithStatus101) {
    const auto r = run({"--panic", "start", "--trace"});
    EXPECT_EQ(r.status, 101);
    ASSERT_TRUE(fs::exists(log()));
    const auto texts = log_texts(log());
    // The header takes entries 0 to 2, so the panic is entry 3. The length is asserted first
    // because reading past the end of the vector would be undefined.
    ASSERT_GE(texts.size(), 4u);
    EXPECT_TRUE(texts[3].starts_with("panic on the main thread (")) << texts[3];
    // "closed" marks an orderly end of a run, so it must not follow a panic.
    for (const auto& text : texts) EXPECT_NE(text, "closed");
    EXPECT_EQ(run({"--panic", "frame", "--headless"}).status, 1);  // fires at a redraw, not at the start
}

// --frames plays the mission into an unseen target and reports its frames after the first
// second: the adapter, the back end, the size and the count, then the three summaries in one column.
TEST_F(Halvore, TheTimedRunReportsItsFrameTimes) {
    const fs::path game = test::make_synthetic_install(dir.path() / "synthetic");
    // Long enough that a loaded machine still measures frames after the first second.
    const auto r = run({"--game", game.string(), "--frames", "4", "--size", "64x48"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The mission line is cut off because regex_match has to match the whole of the text it is
    // given. That also makes a line too many after the summaries a failure.
    const auto first = r.out.find('\n') + 1;  // after the mission line
    // The adapter and the back end differ between machines, so any text without a line break will
    // do for them. The frame count is the only captured group, and the times are checked for their
    // form alone.
    const std::regex report(
        "[^\n]+, [^\n]+, 64x48: ([0-9]+) frames in 4 s\n"
        "  a frame        median [0-9]+\\.[0-9] ms, 99 in 100 within [0-9]+\\.[0-9], worst [0-9]+\\.[0-9]\n"
        "  the processor  median [0-9]+\\.[0-9] ms, 99 in 100 within [0-9]+\\.[0-9], worst [0-9]+\\.[0-9]\n"
        "  then the card  median [0-9]+\\.[0-9] ms, 99 in 100 within [0-9]+\\.[0-9], worst [0-9]+\\.[0-9]\n");
    std::smatch m;
    const std::string report_text = r.out.substr(first);
    ASSERT_TRUE(std::regex_match(report_text, m, report)) << r.out;
    EXPECT_GT(std::stoul(m[1].str()), 0u) << r.out;
    // Half a second ends before any frame is measured.
    const auto short_run = run({"--game", game.string(), "--frames", "0.5", "--size", "64x48"});
    ASSERT_EQ(short_run.status, 0) << short_run.err;
    EXPECT_NE(short_run.out.find(": 0 frames in 0.5 s\n  a frame        median 0.0 ms, 99 in 100 within 0.0, worst 0.0\n"),
              std::string::npos)
        << short_run.out;
}

// Which run is chosen, told apart by the runs' first errors and the runs that are still to be built.
TEST_F(Halvore, FirstMatchChoosesTheRun) {
    const std::string game = make_game_folder().string();
    // This folder exists but holds no install, so naming it with --game gives a different message
    // from naming no folder at all.
    const std::string not_game = empty.string();
    // Rows with several run options show which one is looked at first: --menu beats --screenshot
    // and --frames, and --frames beats --headless. Slots run from 1 to 7, so 0 and 8 test both
    // ends. A --load is tried before the --mission beside it, since the slot's error is the one
    // reported.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--game", game, "--menu", "nowhere", "--screenshot", "s.png", "--frames", "1"}, "--menu: no screen nowhere"},
        {{"--game", game, "--frames", "-1", "--headless"}, "--frames takes a length of time in seconds, not -1"},
        {{"--game", game, "--headless", "--load", "0"}, "--load: there are slots 1 to 7"},
        {{"--game", game, "--screenshot", "s.png", "--load", "8"}, "--load: there are slots 1 to 7"},
        // The system's own words follow on why the slot cannot be read.
        {{"--game", game, "--headless", "--load", "2", "--mission", "M"}, "The saved game cannot be read: "},
        {{"--game", game, "--headless", "--screenshot", "s.png"},
         std::string("no mission ") + kDefaultMission + " under " + game},
        {{"--game", game, "--trace"}, "halvore found no screen to open its window on."},
        {{"--game", not_game, "--choose-game", "--trace"}, "no Zemvar install in " + not_game},
        {{"--game", not_game, "--headless"}, "no Zemvar install in " + not_game},
        {{"--choose-game", "--headless"}, "halvore found no screen to open its window on."},
        {{"--trace"}, "halvore found no screen to open its window on."},
        {{"--menu", "main", "--mission", "M", "--trace"}, "halvore found no screen to open its window on."},
        {{"--menu", "main", "--keys", "1:up"}, "no Zemvar install found: pass --game DIR or set ZEMVAR_DIR"},
        {{"--fly", "--trace"}, "no Zemvar install found: pass --game DIR or set ZEMVAR_DIR"},
        {{"--ticks", "3"}, "no Zemvar install found: pass --game DIR or set ZEMVAR_DIR"},
    };
    // The end of the expected message decides how it is compared. One ending in "window on." must
    // be followed by a cause, one ending in ": " is checked as a prefix because the system's words
    // come after it, and any other must be the whole error output.
    for (const auto& [args, message] : cases) {
        std::string shown;
        // The whole command line is shown on failure, since many rows begin with the same option.
        for (const auto& a : args) shown += a + " ";
        const auto r = run(args);
        EXPECT_EQ(r.status, 1) << shown;
        // Its cause is the windowing layer's own text; a windowed run has told of the game's
        // missing files before.
        if (message.ends_with("window on."))
            EXPECT_NE(r.err.find("Error: " + message + "\n\nCaused by:\n    "), std::string::npos) << shown << r.err;
        else if (message.ends_with(": "))
            EXPECT_TRUE(r.err.starts_with("Error: " + message)) << shown << r.err;
        else
            EXPECT_EQ(r.err, "Error: " + message + "\n") << shown;
    }
}

TEST(RunChoice, TestOptionsAndAttendedRuns) {
    const auto options = [](std::vector<std::string> args) { return parse_options(args).value(); };
    EXPECT_FALSE(has_test_option(options({})));
    // Options given at their neutral value do not count: zero ticks and a mouse movement of 0,-0,
    // where negative zero equals zero.
    EXPECT_FALSE(has_test_option(options({"--headless", "--mission", "M", "--ticks", "0", "--mouse", "0,-0"})));
    for (const std::vector<std::string>& args : std::initializer_list<std::vector<std::string>>{
             {"--trace"}, {"--keys", "1:up"}, {"--mouse", "0,1"}, {"--face", "a,1"}, {"--at", "1,2,3"},
             {"--pod", "p"}, {"--drive", "d"}, {"--hq"}, {"--take", "t"}, {"--build", "1,2"}, {"--capture"},
             {"--wingmen"}, {"--ticks", "1"}, {"--hold", "SCAN_W"}, {"--tap", "1:SCAN_W"}}) {
        EXPECT_TRUE(has_test_option(options(args))) << args[0];
        // All rows hold a test option, yet --trace and --mouse leave the run attended. Being
        // attended is therefore not just the absence of test options.
        EXPECT_EQ(run_is_attended(options(args)), args[0] == "--trace" || args[0] == "--mouse") << args[0];
    }
    EXPECT_FALSE(has_test_option(options({"--build", "1"})));  // one number leaves --build absent
    EXPECT_TRUE(run_is_attended(options({})));
    // --headless alone makes a run unattended, but not beside --menu. A --keys option does so even
    // there.
    EXPECT_TRUE(run_is_attended(options({"--menu", "load", "--headless"})));
    EXPECT_FALSE(run_is_attended(options({"--menu", "load", "--keys", "5:enter"})));
    for (const char* flag : {"--fly", "--headless"}) EXPECT_FALSE(run_is_attended(options({flag})));
}

TEST(EndRun, ClosedOrTheFault) {
    test::TempDir dir;
    const std::string folder = dir.path().string();
    // The folder is set before the log is opened, because opening it looks the folder up. The log
    // is also destroyed first, while the variable still holds.
    test::ScopedEnv env{{"ZEMVAR_USER_DIR", folder.c_str()}, {"USERPROFILE", nullptr}};
    const test_support::OpenedLog opened_log;
    ASSERT_TRUE(opened_log);
    platform::Error error("cannot read data.tma");
    // The context added last becomes the headline, and the earlier message moves down to be its
    // cause.
    error.context("no mission MISSIONS/X");
    EXPECT_EQ(end_run(std::unexpected(error), false), 1);
    EXPECT_EQ(end_run({}, false), 0);
    const std::string text = test::read_file_text(dir.path() / "halvore.log");
    // This is the width of the time stamp, so the further lines of an entry line up under its
    // first. The blank line inside the error gets the indent as well.
    const std::string indent(11, ' ');
    const std::string expected_tail = "  fault: Error: no mission MISSIONS/X\n" + indent + "\n" + indent +
                                      "Caused by:\n" + indent + "    cannot read data.tma\n";
    EXPECT_NE(text.find(expected_tail), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("  closed\n")) << text;
}

// The text run of the synthetic install's default mission, and of a mission without a hero.
TEST_F(Halvore, TextRunPrintsTheMissionItsStatusAndFailedSwitches) {
    const fs::path game = test::make_synthetic_install(dir.path() / "synthetic");
    // A switch that finds no target is reported on standard error and the run goes on to status 0.
    // Counted from 0, 120 ticks reach the sixtieth tick twice, at 59 and 119, which gives two
    // status lines between the first line and the last.
    const auto r = run({"--game", game.string(), "--headless", "--ticks", "120", "--pod", "nowhere.dat"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "--pod: no building nowhere.dat with a pod\n");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < r.out.size();) {
        const auto end = r.out.find('\n', at);
        lines.push_back(r.out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 4u) << r.out;  // the mission, ticks 59 and 119, the end
    EXPECT_TRUE(lines[0].starts_with(std::string(kDefaultMission) + ": map ")) << lines[0];
    for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(lines[i].starts_with("t ")) << lines[i];

    // A mission of zeros still loads, with an empty map name. Its line is printed before the hero
    // is looked for, so the failing run has text on both outputs.
    dir.write("synthetic/MISSIONS/Bare/data.tma", std::string(44, '\0'));  // every count 0
    const auto bare = run({"--game", game.string(), "--headless", "--mission", "MISSIONS/Bare"});
    EXPECT_EQ(bare.status, 1);
    EXPECT_EQ(bare.out, "MISSIONS/Bare: map , 0 objects, 0 clans\n");
    EXPECT_EQ(bare.err, "Error: the mission has no hero to play\n");
}

}  // namespace
}  // namespace halvore::app
