/*
 * Checks where the log is kept, what is hidden in it and how its entries are written. Environment
 * variables decide both the folder and the redaction list, so each test sets its own through
 * ScopedEnv. The LogFile fixture opens a real log in a temporary folder, and its tests write
 * entries and read the file back. The last tests cover the pure text helpers for the Windows
 * version and the command line.
 */
#include "formats/log.hpp"

#include <regex>

#include <gtest/gtest.h>

#include "platform/diagnostics.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::formats {
namespace {

namespace fs = std::filesystem;

using test::ScopedEnv;

// Counts on a newline after every line, the last one included: "a\nb\n" gives two lines and no
// empty third.
std::vector<std::string> lines_of(const fs::path& file) {
    std::vector<std::string> lines;
    std::string text = test::read_file_text(file);
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The entries' texts without their time stamps; continuation lines stay as written.
std::vector<std::string> texts_of(const fs::path& file) {
    std::vector<std::string> out;
    // A stamp is nine characters wide with two spaces after it, and a continuation line is
    // indented by the same eleven, so one cut serves both.
    for (const auto& line : lines_of(file)) out.push_back(line.size() >= 11 ? line.substr(11) : line);
    return out;
}

TEST(UserFolder, ComesFromTheEnvironment) {
    {
        // ZEMVAR_USER_DIR wins and is used as it stands, with no subfolder added.
        ScopedEnv env{{"ZEMVAR_USER_DIR", "/u/zem"}, {"APPDATA", "/u/appdata"}};
        EXPECT_EQ(user_folder(), fs::path("/u/zem"));
    }
    {
        // An empty variable counts as unset. APPDATA is shared with other programs, so a folder of
        // our own is added under it.
        ScopedEnv env{{"ZEMVAR_USER_DIR", ""}, {"APPDATA", "/u/appdata"}};
        EXPECT_EQ(user_folder(), fs::path("/u/appdata/halvore"));
        EXPECT_EQ(log_path(), fs::path("/u/appdata/halvore/halvore.log"));
    }
    {
        // With no folder to be had, the path functions return nothing and open_log gives an error
        // in place of a path.
        ScopedEnv env{{"ZEMVAR_USER_DIR", nullptr}, {"APPDATA", ""}};
        EXPECT_EQ(user_folder(), std::nullopt);
        EXPECT_EQ(user_path("keys.man"), std::nullopt);
        const auto opened = open_log();
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().one_line(), "the system names no folder to keep it in");
    }
}

TEST(UserFolder, JoinRelativeTakesPlainNamesOnly) {
    const fs::path base = "/u";
    // Both slashes separate, and empty or "." parts vanish. A leading slash does not make the name
    // absolute, where the plain path operator would drop the base. A ".." part or a drive letter
    // gives nullopt, so the result stays under the base.
    const std::pair<const char*, std::optional<fs::path>> cases[] = {
        {"MISSIONS/dispatcher.ini", fs::path("/u/MISSIONS/dispatcher.ini")},
        {"MISSIONS\\dispatcher.ini", fs::path("/u/MISSIONS/dispatcher.ini")},
        {"./keys.man", fs::path("/u/keys.man")},
        {"a//b\\.\\c", fs::path("/u/a/b/c")},
        {"/SAVE", fs::path("/u/SAVE")},
        {"", base},
        {"/./\\", base},
        {"../keys.man", std::nullopt},
        {"SAVE/../../x", std::nullopt},
        {"C:\\Windows", std::nullopt},
        {"C:", std::nullopt},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(join_relative(base, name), expected) << name;
}

TEST(LogRedaction, HidesTheProfileFolder) {
    ScopedEnv env{{"USERPROFILE", "C:\\Users\\Bob"}};
    const auto list = log_redactions();
    // Matching ignores case but must end at a name boundary: a following letter, underscore or
    // hyphen means another folder, and so does a letter beyond ASCII. A dash that is punctuation,
    // a full stop or the end of the text does not. Doubled backslashes and forward slashes match
    // as well, as paths appear in quoted text and in portable code.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Users\\Bob\\AppData", "~\\AppData"},
        {"c:\\users\\bob", "~"},
        {"C:\\Users\\Bobby", "C:\\Users\\Bobby"},
        {"C:\\Users\\Bob_x", "C:\\Users\\Bob_x"},
        {"C:\\Users\\Bob-x", "C:\\Users\\Bob-x"},
        {"C:\\Users\\Bob\xC3\xA9", "C:\\Users\\Bob\xC3\xA9"},  // a letter beyond ASCII
        {"C:\\Users\\Bob\xE2\x80\x94x", "~\xE2\x80\x94x"},     // a dash that is punctuation
        {"C:/Users/Bob/x", "~/x"},
        {"\"C:\\\\Users\\\\Bob\\\\x\"", "\"~\\\\x\""},
        {"/media/Bob/disk", "(media)/disk"},
        {"/run/media/bob/disk", "(media)/disk"},
        {"at C:\\Users\\Bob and C:\\Users\\Bob.", "at ~ and ~."},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(redact_log_text(text, list), expected) << text;
    // The short form takes no list and works from the environment in force.
    EXPECT_EQ(redact_text("C:\\Users\\Bob\\x"), "~\\x");
}

TEST(LogRedaction, ListOfForms) {
    {
        // The long-path prefix stands here twice and the path ends in both kinds of slash; all of
        // that must be gone before the forms are made.
        ScopedEnv env{{"USERPROFILE", "\\\\?\\\\\\?\\C:\\Users\\Bob\\/"}};
        // /run/media stands before /media because it contains it: the other way round,
        // "/run/media/x" would turn into "/run(media)".
        const std::vector<LogRedaction> expected = {
            {"C:\\Users\\Bob", "~"},       {"C:\\\\Users\\\\Bob", "~"}, {"C:/Users/Bob", "~"},
            {"/run/media/Bob", "(media)"}, {"/media/Bob", "(media)"},
        };
        EXPECT_EQ(log_redactions(), expected);
    }
    {
        // No backslashes: the three forms are one; the canonical form of a real folder joins it.
        test::TempDir dir;
        const fs::path real = dir.path() / "home";
        fs::create_directories(real);
        fs::create_directory_symlink(real, dir.path() / "link");
        const std::string link = (dir.path() / "link").string();
        ScopedEnv env{{"USERPROFILE", link.c_str()}};
        // The media entries use the last part of the path as it was set, "link", and not that of
        // the resolved folder.
        const std::vector<LogRedaction> expected = {
            {link, "~"},
            {fs::canonical(real).string(), "~"},
            {"/run/media/link", "(media)"},
            {"/media/link", "(media)"},
        };
        EXPECT_EQ(log_redactions(), expected);
    }
    // A root or ".." names no user, and replacing "/" or "C:\" would blot out nearly every path. A
    // profile that is not valid UTF-8 also gives an empty list.
    for (const char* profile : {static_cast<const char*>(nullptr), "C:\\", "/", "C:\\Users\\..", "C:\\x\xFF"}) {
        ScopedEnv env{{"USERPROFILE", profile}};
        EXPECT_TRUE(log_redactions().empty()) << (profile ? profile : "(unset)");
    }
    // Without a profile there is no name to look for, so media paths stay as they are too.
    ScopedEnv env{{"USERPROFILE", nullptr}};
    EXPECT_EQ(redact_text("/media/Bob/disk C:\\Users\\Bob"), "/media/Bob/disk C:\\Users\\Bob");
}

// The environment is optional because its values depend on the temporary folder and can only be
// set in SetUp. Members are destroyed in reverse order, so it goes before the folder does.
class LogFile : public ::testing::Test {
protected:
    test::TempDir dir;
    std::optional<ScopedEnv> env;
    fs::path path;

    void SetUp() override {
        const std::string folder = (dir.path() / "user").string();
        env.emplace(std::initializer_list<std::pair<const char*, const char*>>{
            {"ZEMVAR_USER_DIR", folder.c_str()}, {"USERPROFILE", "/home/bob"}});
        // The "user" folder has not been made at this point, so open_log has to create it. A fatal
        // failure here keeps the test body from running.
        auto opened = open_log();
        ASSERT_TRUE(opened) << opened.error().one_line();
        path = *opened;
    }
};

TEST_F(LogFile, EntriesAreStampedFoldedAndIndented) {
    EXPECT_EQ(path, dir.path() / "user" / "halvore.log");
    // A repeat is only counted; the note about it is written when a different text arrives. Three
    // times "a" gives the entry and "2 times", and twice "c" gives the note without a number.
    for (const char* text : {"a", "a", "a", "b", "c", "c", "d"}) log_line("{}", text);
    // Blanks and line ends at the end of an entry are trimmed, while the newline inside it starts
    // an indented line.
    log_line("two {}\nlines  \t\n", 2);
    log_line("under /home/bob/x");
    log_line("z");
    log_line("z");  // a repeat at the end never appears
    const auto lines = lines_of(path);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"( {4}0\.\d{3}  a)"))) << lines[0];
    for (const auto& line : lines)
        EXPECT_TRUE(std::regex_match(line, std::regex(R"( *\d+\.\d{3}  .*| {11}.*)"))) << line;
    const std::vector<std::string> expected = {
        "a", "(the same again, 2 times)", "b", "c", "(the same again)", "d", "two 2", "lines", "under ~/x", "z",
    };
    EXPECT_EQ(texts_of(path), expected);
    EXPECT_EQ(lines[7], std::string(11, ' ') + "lines");
}

TEST_F(LogFile, StopsAtTheCapButKeepsPanicEntries) {
    // The number in front makes every entry different; equal blocks would be folded and the file
    // would never fill.
    const std::string block(1000, 'x');
    std::uint64_t written = 0;
    int n = 0;
    while (written <= kLogCap) {
        log_line("{} {}", n, block);
        // Adds up the bytes the log should have written. A stamp of 0.0 will do because the field
        // stays nine wide up to 99999.999 seconds.
        written += fmt::format("{:>9.3f}  {} {}\n", 0.0, n, block).size();
        ++n;
    }
    // The first entry past the cap is replaced by the notice, and the second leaves nothing at
    // all.
    log_line("dropped");
    log_line("dropped");
    log_line_try("panic on the main thread");
    const auto texts = texts_of(path);
    // The n blocks, the notice and the panic entry.
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(n) + 2);
    EXPECT_EQ(texts[n - 1], fmt::format("{} {}", n - 1, block));  // the crossing line is whole
    EXPECT_EQ(texts[n], "The log is full: what comes next is not in it.");
    EXPECT_EQ(texts[n + 1], "panic on the main thread");
}

TEST_F(LogFile, TheRunBeforesLogIsKept) {
    log_line("first run");
    log_fault("went wrong");
    // Opening again moves the current file to halvore.previous.log and starts an empty one at the
    // same path.
    ASSERT_TRUE(open_log());
    log_line("second run");
    EXPECT_EQ(texts_of(dir.path() / "user" / "halvore.previous.log"),
              (std::vector<std::string>{"first run", "fault: went wrong"}));
    EXPECT_EQ(texts_of(path), std::vector<std::string>{"second run"});
}

TEST_F(LogFile, DiagnosticsOfErrorsAndWarnings) {
    install_diagnostics_sink();
    install_diagnostics_sink();  // a second installation changes nothing
    // Info is left out. If the second installation had added another sink, the list below would
    // have more than two lines.
    platform::diagnostic(platform::DiagnosticLevel::Error, "wgpu_core", "lost");
    platform::diagnostic(platform::DiagnosticLevel::Info, "wgpu_core", "fine");
    platform::diagnostic(platform::DiagnosticLevel::Warning, "audio", "late");
    EXPECT_EQ(texts_of(path), (std::vector<std::string>{"ERROR of wgpu_core: lost", "WARN of audio: late"}));
}

TEST(LogHeader, WindowsLine) {
    EXPECT_EQ(windows_text(std::nullopt), "Windows");
    // Build 22000 is where Windows 11 begins. The build is printed as stored, so "+22000" passes
    // as a number and keeps its sign, while "22000a" is no number and falls to the older name. An
    // empty release name leaves two spaces.
    EXPECT_EQ(windows_text(WindowsVersion{"22631", "23H2"}), "Windows 11 23H2 (build 22631)");
    EXPECT_EQ(windows_text(WindowsVersion{"+22000", ""}), "Windows 11  (build +22000)");
    EXPECT_EQ(windows_text(WindowsVersion{"21999", "21H2"}), "Windows 10 or older 21H2 (build 21999)");
    EXPECT_EQ(windows_text(WindowsVersion{"22000a", ""}), "Windows 10 or older  (build 22000a)");
    EXPECT_EQ(windows_text(WindowsVersion{"", ""}), "Windows 10 or older  (build )");
}

TEST(LogHeader, CommandLineIsQuoted) {
    EXPECT_EQ(command_line_text({}), "nothing");
    const std::vector<std::string> args = {"--game", "C:\\Games\\Z", "say \"hi\"\t\r\n", std::string("a\0b", 3),
                                           "\x1b\x7f", "é"};
    EXPECT_EQ(command_line_text(args),
              "[\"--game\", \"C:\\\\Games\\\\Z\", \"say \\\"hi\\\"\\t\\r\\n\", \"a\\0b\", \"\\u{1b}\\u{7f}\", \"é\"]");
}

}  // namespace
}  // namespace halvore::formats
