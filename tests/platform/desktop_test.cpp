/*
 * Checks the desktop helpers by changing the environment they look at: the display variables and
 * PATH. Shell scripts take the place of the folder picker and the file manager, and log their
 * arguments so that the tests can compare them exactly. The last test covers path text, the
 * program's own path, the registry readers and the backtrace.
 */
#include "platform/desktop.hpp"

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::platform {
namespace {

namespace fs = std::filesystem;

// A stand-in for a desktop program: writes each argument it was given on a line of `log` and
// prints `answer`.
void write_fake_program(const test::TempDir& dir, const char* name, const fs::path& log, const std::string& answer) {
    // The log path and the answer are pasted between single quotes, so neither may contain one.
    // Arguments are logged one to a line, which shows where each begins and ends.
    const auto path = dir.write(std::string("bin/") + name,
                                "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log.string() +
                                    "'\nprintf '%s\\n' '" + answer + "'\n");
    // Without the execute permission the script could not be started by name.
    fs::permissions(path, static_cast<fs::perms>(0755));
}

TEST(Desktop, WithoutADisplayBoxesGoToStandardError) {
    test::ScopedEnv env{{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}};
    testing::internal::CaptureStderr();
    // No one can answer without a display, so even a yes-or-no question returns false.
    EXPECT_FALSE(show_message_box(MessageLevel::Error, MessageButtons::YesNo, "Title", "the text"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "halvore: Title\n\nthe text\n");
    EXPECT_EQ(pick_folder("Choose"), std::nullopt);
}

TEST(Desktop, PickerRunsZenityWithItsArgumentsAsGiven) {
    test::TempDir dir;
    const fs::path args = dir.path() / "args.txt";
    write_fake_program(dir, "zenity", args, "/games/My Game");
    const std::string path = (dir.path() / "bin").string() + ":/usr/bin:/bin";
    // The test's own folder comes first in PATH, so the script is found before an installed
    // zenity.
    test::ScopedEnv env{{"DISPLAY", ":99"}, {"PATH", path.c_str()}};
    // Nothing in the title reaches a shell.
    EXPECT_EQ(pick_folder("A \"quoted\" $(touch x) title"), fs::path("/games/My Game"));
    EXPECT_EQ(test::read_file_text(args), "--file-selection\n--directory\n--title=A \"quoted\" $(touch x) title\n");
    // Had a shell run the title, touch would have made this file in the current folder.
    EXPECT_FALSE(fs::exists("x"));

    // A picker that is cancelled (status 1) gives none.
    const auto cancel = dir.write("bin/zenity", "#!/bin/sh\nexit 1\n");
    fs::permissions(cancel, static_cast<fs::perms>(0755));
    EXPECT_EQ(pick_folder("Choose"), std::nullopt);
}

TEST(Desktop, PickerAndFileManagerAreNeverLookedUpInRelativeFolders) {
    test::TempDir dir;
    write_fake_program(dir, "zenity", dir.path() / "args.txt", "/x");
    const std::string relative = "bin";
    const auto cwd = fs::current_path();
    // From here the relative entry bin does lead to a working script, so getting no folder shows
    // that the entry was skipped and not that nothing was there.
    fs::current_path(dir.path());
    {
        test::ScopedEnv env{{"DISPLAY", ":99"}, {"PATH", relative.c_str()}};
        EXPECT_EQ(pick_folder("Choose"), std::nullopt);
    }
    // The current folder belongs to the whole process, and later tests would inherit the change.
    fs::current_path(cwd);
}

TEST(Desktop, FileManagerOpensTheLogsFolder) {
    test::TempDir dir;
    const fs::path args = dir.path() / "args.txt";
    write_fake_program(dir, "xdg-open", args, "");
    const std::string path = (dir.path() / "bin").string() + ":/usr/bin:/bin";
    test::ScopedEnv env{{"PATH", path.c_str()}};
    // The file manager is handed the folder that holds the file, not the file itself.
    show_file_in_file_manager(dir.path() / "user/halvore.log");
    // The file manager runs on its own, so the log may appear after the call returns. The loop
    // waits up to 300 * 10 ms, about three seconds.
    for (int i = 0; i < 300 && test::read_file_text(args).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test::read_file_text(args), (dir.path() / "user").string() + "\n");
}

TEST(Desktop, PathsTextAndTheProgram) {
    EXPECT_EQ(path_to_utf8(fs::path("/a/\xC3\xA9")), "/a/\xC3\xA9");
    // A lone FF byte is not valid UTF-8: the strict conversion gives none, while the display form
    // puts U+FFFD in its place.
    EXPECT_EQ(path_to_utf8(fs::path("/a/\xff")), std::nullopt);
    EXPECT_EQ(path_display(fs::path("/a/\xff")), "/a/\xEF\xBF\xBD");
    EXPECT_EQ(path_from_utf8("/a/b"), fs::path("/a/b"));
    const auto exe = program_file_path();
    ASSERT_TRUE(exe);
    // This is the name of the test binary itself, so renaming that target breaks the check.
    EXPECT_EQ(exe->filename(), "test_platform");
    EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"), std::nullopt);
    EXPECT_EQ(registry_subkey_names(RegistryRoot::LocalMachine, "SOFTWARE"), std::nullopt);
    EXPECT_NE(capture_backtrace().find("0: "), std::string::npos);
}

}  // namespace
}  // namespace halvore::platform
