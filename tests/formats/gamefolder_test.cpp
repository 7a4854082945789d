#include "formats/gamefolder.hpp"

#include <cstdlib>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/desktop.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::formats {
namespace {

namespace fs = std::filesystem;

// Sets or clears the variables the search reads and puts the old values back at the end.
class SearchEnv {
public:
    // Clearing the variables as well as saving them keeps the settings of the machine that runs
    // the tests out of the results.
    SearchEnv() {
        for (const char* name : {"ZEMVAR_DIR", "ZEMVAR_USER_DIR", "APPDATA", "APPIMAGE", "ProgramFiles(x86)",
                                 "ProgramFiles"}) {
            saved_[name] = test::get_env(name);
            test::set_env(name, nullptr);
        }
    }
    ~SearchEnv() {
        for (const auto& [name, value] : saved_) {
            // A variable that was not set is saved as no value and is cleared again here, not set
            // to an empty string.
            test::set_env(name.c_str(), value ? value->c_str() : nullptr);
        }
    }
    // The destructor restores only the names listed in the constructor, so a variable set here
    // under another name would keep its value into later tests. Add new names to that list first.
    void set(const char* name, const fs::path& value) { test::set_env(name, value); }
    void unset(const char* name) { test::set_env(name, nullptr); }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Names that Windows would open though no such entry is listed: devices, names with trailing dots
// or spaces, and short aliases.
TEST(ResolveGamePath, OnlyListedNamesResolve) {
    test::TempDir dir;
    // DATA and the long folder do exist, so several of the names below would open something on
    // Windows. They must fail because no entry is listed under that exact spelling.
    dir.write("DATA/Long Folder Name/x.txt", "x");
    for (const char* name : {"NUL", "con", "COM1", "DATA/aux", "DATA.", "DATA ", "DATA/LONGFO~1/x.txt", "DATA/x.txt::$DATA"})
        EXPECT_EQ(resolve_game_path(dir.path(), name), std::nullopt) << name;
}

// Names are UTF-8 inside the program; only ASCII letters match without case.
TEST(ResolveGamePath, NamesBeyondAscii) {
    test::TempDir dir;
    const std::string missions = "\xD0\x9C\xD0\xB8\xD1\x81\xD1\x81\xD0\xB8\xD0\xB8";  // Миссии
    dir.write(missions + "/Brief.txt", "x");
    // The folder is spelled exactly and only the ASCII file name differs in case, so this
    // resolves. In the next check the folder's first letter is D0 BC instead of D0 9C, which
    // counts as another name.
    EXPECT_EQ(resolve_game_path(dir.path(), missions + "/BRIEF.TXT"), dir.path() / platform::path_from_utf8(missions + "/Brief.txt"));
    EXPECT_EQ(resolve_game_path(dir.path(), "\xD0\xBC\xD0\xB8\xD1\x81\xD1\x81\xD0\xB8\xD0\xB8/Brief.txt"), std::nullopt);  // миссии
}

TEST(ResolveGamePath, MatchesEachComponentWithoutCase) {
    test::TempDir dir;
    dir.write("DATA/Maps/Land.msh", "x");
    dir.write("UI/UI_BACK.LIB", "x");
    // Backslashes separate components as slashes do, and the empty component between two slashes
    // is skipped. The path returned has the spelling on disk, not the one asked for.
    const auto found = resolve_game_path(dir.path(), "data\\MAPS//land.MSH");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, dir.path() / "DATA/Maps/Land.msh");
    EXPECT_EQ(resolve_game_path(dir.path(), "ui/ui_back.lib"), dir.path() / "UI/UI_BACK.LIB");
    // A component of a single dot is dropped, and an empty name gives the base itself, so a result
    // may be a folder as well as a file.
    EXPECT_EQ(resolve_game_path(dir.path(), "./DATA/./Maps"), dir.path() / "DATA/Maps");
    EXPECT_EQ(resolve_game_path(dir.path(), ""), dir.path());
    EXPECT_FALSE(resolve_game_path(dir.path(), "DATA/none"));
}

TEST(ResolveGamePath, RefusesNamesThatLeaveTheBase) {
    test::TempDir dir;
    dir.write("game/DATA/a", "x");
    dir.write("secret", "x");
    // The file secret really exists next to the base, so the names that climb with two dots are
    // refused for leaving it and not because nothing is there.
    const auto base = dir.path() / "game";
    for (const char* name : {"../secret", "DATA/../../secret", "/etc/passwd", "\\secret", "C:\\x", "C:secret",
                             "\\\\server\\share"})
        EXPECT_FALSE(resolve_game_path(base, name)) << name;
    // The length of 8 keeps the zero byte and the b after it. Cut at the zero, the name would be
    // DATA/a, which exists and would resolve.
    EXPECT_FALSE(resolve_game_path(base, std::string_view("DATA/a\0b", 8)));
}

TEST(IsGameFolder, NeedsTheThreeEntriesInAnyCase) {
    test::TempDir dir;
    dir.write("lower/textures.lib", "");
    fs::create_directories(dir.path() / "lower/missions");
    fs::create_directories(dir.path() / "lower/data");
    // This folder lacks only Textures.lib, so two of the three entries are not enough.
    fs::create_directories(dir.path() / "partial/DATA");
    fs::create_directories(dir.path() / "partial/MISSIONS");
    EXPECT_TRUE(is_game_folder(dir.path() / "lower"));
    EXPECT_FALSE(is_game_folder(dir.path() / "partial"));
    EXPECT_FALSE(is_game_folder(dir.path() / "absent"));
}

// A tree with a game in every kind of place; each round spoils the folder found last, so the search
// must then find the next one in its order.
TEST(FindGameFolder, TriesEveryPlaceInOrder) {
    SearchEnv env;
    test::TempDir dir;
    const fs::path root = dir.path();
    // The first five places come from ZEMVAR_DIR, from game-folder.txt and from the folder of the
    // AppImage; the others are those of the candidates below that hold a game. Paths compare by
    // their spelling, so the place above bin has to keep its two dots to match.
    const std::vector<fs::path> order = {
        root / "env",
        root / "remembered",
        root / "bin",
        root / "bin/Zemvar Grey Frontier",
        root / "bin/../Zemvar Grey Frontier",
        root / "pf86/Steam/steamapps/common/Game",
        root / "lib2/steamapps/common/Game",
        root / "pf/Steam/steamapps/common/Game",
        root / "pf86/GOG Galaxy/Games/Game",
        root / "pf86/ZGame",
        root / "pf/GOG Galaxy/Games/Game",
        root / "pf/ZGame",
    };
    for (const auto& folder : order) test::make_synthetic_install(folder);
    // New layout: libraries in numbered blocks, the root itself named again, one library twice.
    dir.write("pf86/Steam/steamapps/libraryfolders.vdf",
              "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + (root / "pf86/Steam").string() +
                  "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + (root / "lib2").string() +
                  "\"\r\n\t\t\"label\"\t\t\"\"\n\t}\n\t\"2\"\n\t{\n\t\t\"path\"\t\t\"" + (root / "lib2").string() +
                  "\"\n\t}\n}\n");
    // Old layout: numbered keys with the folders as values, beside numbers that are no folders.
    dir.write("pf/Steam/steamapps/libraryfolders.vdf",
              "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n\t\"1\"\t\t\"" +
                  (root / "lib2").string() + "\"\n\t\"2\"\t\t\"17\"\n}\n");
    dir.write("user/game-folder.txt", (root / "remembered").string() + "\n");
    env.set("ZEMVAR_DIR", root / "env");
    env.set("ZEMVAR_USER_DIR", root / "user");
    // The variable names the AppImage file itself, so the search has to look in the folder around
    // it and next to that folder.
    env.set("APPIMAGE", root / "bin/halvore.AppImage");
    env.set("ProgramFiles(x86)", root / "pf86");
    env.set("ProgramFiles", root / "pf");

    // Candidates are not yet checked for a game: GOG Galaxy and Steam are listed merely as
    // subfolders of a program folder. The library lib2 is named three times in the two files but
    // appears once, at its first place.
    const std::vector<fs::path> expected_candidates = {
        root / "pf86/Steam/steamapps/common/Game", root / "lib2/steamapps/common/Game",
        root / "pf/Steam/steamapps/common/Game",   root / "pf86/GOG Galaxy/Games/Game",
        root / "pf86/GOG Galaxy",                  root / "pf86/Steam",
        root / "pf86/ZGame",                       root / "pf/GOG Galaxy/Games/Game",
        root / "pf/GOG Galaxy",                    root / "pf/Steam",
        root / "pf/ZGame",
    };
    EXPECT_EQ(list_game_folder_candidates(), expected_candidates);

    for (const auto& folder : order) {
        EXPECT_EQ(find_game_folder(std::nullopt), folder);
        // Without this file is_game_folder refuses the folder, while its other entries stay. After
        // the last round no place holds a game, so the final search must come back empty.
        fs::remove(folder / "Textures.lib");
    }
    EXPECT_EQ(find_game_folder(std::nullopt), std::nullopt);
}

TEST(FindGameFolder, GameOptionIsTheOnlyPlaceTried) {
    SearchEnv env;
    test::TempDir dir;
    test::make_synthetic_install(dir.path() / "good");
    fs::create_directories(dir.path() / "wrong");
    env.set("ZEMVAR_DIR", dir.path() / "good");
    // ZEMVAR_DIR names a good game, but a wrong explicit folder must give nothing and not fall
    // back to it.
    EXPECT_EQ(find_game_folder(dir.path() / "wrong"), std::nullopt);
    EXPECT_EQ(find_game_folder(dir.path() / "good"), dir.path() / "good");
}

TEST(FindGameFolder, EmptyVariableDoesNotNameTheCurrentFolder) {
    SearchEnv env;
    test::TempDir dir;
    test::make_synthetic_install(dir.path());
    const auto cwd = fs::current_path();
    // The current folder is now a complete game, so an empty variable taken as a relative path
    // would find it.
    fs::current_path(dir.path());
    test::set_env("ZEMVAR_DIR", "");
    const auto found = find_game_folder(std::nullopt);
    // Goes back before the check and before dir is destroyed: the current folder belongs to the
    // whole process, and Windows will not remove a folder that is current.
    fs::current_path(cwd);
    EXPECT_EQ(found, std::nullopt);
}

TEST(RememberedGameFolder, ReadsOnlyAUsableFirstLine) {
    SearchEnv env;
    test::TempDir dir;
    env.set("ZEMVAR_USER_DIR", dir.path());
    // Blanks around the first line are trimmed and later lines are ignored. A blank first line
    // gives nothing even when a path follows on the second, and so does a line that is not valid
    // UTF-8, as with the byte 0xFF.
    const struct {
        std::string text;
        std::optional<fs::path> expected;
    } cases[] = {
        {"  /games/zemvar \r\nsecond\n", fs::path("/games/zemvar")},
        {"/games/zemvar", fs::path("/games/zemvar")},
        {" \t\n/games/zemvar\n", std::nullopt},
        {"", std::nullopt},
        {"/games/\xff\n", std::nullopt},
    };
    for (const auto& c : cases) {
        dir.write("game-folder.txt", c.text);
        EXPECT_EQ(remembered_game_folder(), c.expected) << c.text;
    }
    fs::remove(dir.path() / "game-folder.txt");
    EXPECT_EQ(remembered_game_folder(), std::nullopt);
    env.unset("ZEMVAR_USER_DIR");
    EXPECT_EQ(remembered_game_folder(), std::nullopt);
}

TEST(RememberGameFolder, WritesTheFolderAndReadsItBack) {
    SearchEnv env;
    test::TempDir dir;
    // Neither user nor nested exists yet, so remembering a folder has to create both levels.
    const fs::path user = dir.path() / "user/nested";
    env.set("ZEMVAR_USER_DIR", user);
    const fs::path game = dir.path() / "my games/zemvar";
    ASSERT_TRUE(remember_game_folder(game));
    EXPECT_EQ(test::read_file_text(user / "game-folder.txt"), game.string() + "\n");
    EXPECT_EQ(remembered_game_folder(), game);
    ASSERT_TRUE(remember_game_folder(dir.path() / "other"));
    EXPECT_EQ(remembered_game_folder(), dir.path() / "other");
    // Only the file itself is left in the folder: the temporary file was renamed over it.
    EXPECT_EQ(std::distance(fs::directory_iterator(user), fs::directory_iterator()), 1);

    // The user folder is still set here, so the refusal can only come from the name. The file
    // holds text, and a path that is not text could not be read back from it unchanged.
    const auto not_text = remember_game_folder(test::path_not_text("/games"));
    ASSERT_FALSE(not_text);
    EXPECT_EQ(not_text.error().message(), "the folder's name is not text");
    env.unset("ZEMVAR_USER_DIR");
    const auto nowhere = remember_game_folder(game);
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().message(), "the system names no folder to keep it in");
}

TEST(CheckGameDataFiles, ReportsEachProblemInTheOrderOfTheNames) {
    test::TempDir dir;
    const fs::path game = test::make_synthetic_install(dir.path() / "game");
    EXPECT_EQ(check_game_data_files(game), std::vector<std::string>{});

    dir.write("game/Material.lib", "Vtar\x01\0\0\0\0\0");  // 10 bytes
    // A library declares its length in the little-endian word at offset 12. Here that is 0x10, or
    // 16, which matches the file, so only the wrong first letter makes it damaged. In bases.rlb
    // the word is 0x64, which asks for 100 bytes where there are 16.
    dir.write("game/Palettes.lib", std::string("Xtar\x01\0\0\0\0\0\0\0\x10\0\0\0", 16));
    dir.write("game/bases.rlb", std::string("Vtar\x01\0\0\0\0\0\0\0\x64\0\0\0", 16));  // declares 100
    fs::remove(game / "Textures.lib");
    // A folder in place of the file is reported differently from a missing file, because an entry
    // with that name exists.
    fs::create_directories(game / "Textures.lib");
    fs::remove(game / "ui/font.lib");
    // The lower-case file has to go first. Where the disk tells case apart, both would otherwise
    // exist and the intact one could be found.
    fs::remove(game / "ui/ui_back.lib");
    dir.write("game/ui/UI_BACK.LIB", "");  // found without regard to case, then too short
    fs::remove(game / "hero.tbl");
    dir.write("game/sounds.lib", std::string("Vtar\x01\0\0\0\0\0\0\0\x10\0\0\0tail", 20));  // longer is fine
    EXPECT_EQ(check_game_data_files(game), (std::vector<std::string>{
                                               "Material.lib is cut short",
                                               "Palettes.lib is damaged",
                                               "Textures.lib is not to be read",
                                               "bases.rlb is cut short",
                                               "ui/font.lib is missing",
                                               "ui/ui_back.lib is cut short",
                                               "hero.tbl is missing",
                                           }));
}

TEST(LibraryFoldersInVdf, TakesPathLinesAndNumberedFolders) {
    // A line counts when its key is path, in any case, or a number with a folder as its value. The
    // empty key, the key x1, the value that is only digits and the line with text after the last
    // quote are passed over.
    const std::string text =
        "\"libraryfolders\"\r\n{\r\n"
        "  \"0\" { \"path\" \"C:\\\\Program Files (x86)\\\\Steam\" }\r\n"  // not four pieces with a final quote
        "\t\"path\"\t\t\"D:\\\\Games\\\\Steam\"\r\n"
        "\t\"PATH\"\t\"/mnt/lib\"\n"
        "\t\"1\"\t\t\"E:\\\\Lib\"\n"
        "\t\"2\"\t\t\"1700000000\"\n"
        "\t\"\"\t\t\"/empty/key\"\n"
        "\t\"x1\"\t\t\"/not/numbered\"\n"
        "\t\"path\"\t\"/trailing\" extra\n"
        "\t\"path\" \"\xff/lossy\"\n";
    // Doubled backslashes come back single. The byte 0xFF is not valid UTF-8 and turns into
    // U+FFFD, the bytes EF BF BD, so the line is kept, whereas remembered_game_folder gives
    // nothing for such text.
    EXPECT_EQ(library_folders_in_vdf(text),
              (std::vector<std::string>{"D:\\Games\\Steam", "/mnt/lib", "E:\\Lib", "\xEF\xBF\xBD/lossy"}));
    EXPECT_EQ(library_folders_in_vdf(""), std::vector<std::string>{});
}

TEST(FolderScans, SubfoldersFollowLinksAndSort) {
    test::TempDir dir;
    dir.write("top/b/x", "");
    dir.write("top/a/x", "");
    dir.write("top/file", "");
    dir.write("elsewhere/x", "");
    // A link to a folder is listed under the link's own path, not its target's. The broken link
    // and the plain file are left out without an error.
    fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "top/link");
    fs::create_directory_symlink(dir.path() / "gone", dir.path() / "top/broken");
    EXPECT_EQ(list_subfolders(dir.path() / "top"),
              (std::vector<fs::path>{dir.path() / "top/a", dir.path() / "top/b", dir.path() / "top/link"}));
    EXPECT_EQ(list_subfolders(dir.path() / "top/a"), std::vector<fs::path>{});
    EXPECT_EQ(list_subfolders(dir.path() / "none"), std::vector<fs::path>{});
}

TEST(FolderScans, FirstGameFolderUpward) {
    test::TempDir dir;
    const fs::path game = test::make_synthetic_install(dir.path() / "game");
    fs::create_directories(game / "DATA/Maps");
    EXPECT_EQ(first_game_folder_upward(game / "DATA/Maps"), game);
    // The trailing slash gives the path an empty last component, which must not show in the
    // result.
    EXPECT_EQ(first_game_folder_upward(game / "DATA/"), game);
    EXPECT_EQ(first_game_folder_upward(game), game);
    EXPECT_EQ(first_game_folder_upward(dir.path()), std::nullopt);
    // The parent of the root is the root itself, so the climb has to notice this and stop, or it
    // would never end.
    EXPECT_EQ(first_game_folder_upward("/"), std::nullopt);
}

TEST(GameFolderInChoice, AcceptsTheGameOrAFolderJustAboveIt) {
    test::TempDir dir;
    const fs::path root = dir.path();
    test::make_synthetic_install(root / "direct");
    test::make_synthetic_install(root / "library/b-game");
    // Sorts before b-game and holds no game, so the search must go on past the first subfolder.
    fs::create_directories(root / "library/a-other");
    test::make_synthetic_install(root / "steam/common/Game");
    test::make_synthetic_install(root / "steamroot/steamapps/common/Game");
    // As deep as the game under steamroot, but not below steamapps/common, so a choice is not
    // searched to that depth under other names.
    test::make_synthetic_install(root / "deep/one/two/Game");
    EXPECT_EQ(game_folder_in_choice(root / "direct"), root / "direct");
    EXPECT_EQ(game_folder_in_choice(root / "library"), root / "library/b-game");
    EXPECT_EQ(game_folder_in_choice(root / "steam"), root / "steam/common/Game");
    EXPECT_EQ(game_folder_in_choice(root / "steamroot"), root / "steamroot/steamapps/common/Game");
    EXPECT_EQ(game_folder_in_choice(root / "deep"), std::nullopt);
}

// Stands in for the desktop: answers the picker from a script and records what was shown.
class ScriptedQuestion final : public FolderQuestionUi {
public:
    explicit ScriptedQuestion(std::vector<std::optional<fs::path>> answers) : answers_(std::move(answers)) {}
    void show_box(platform::MessageLevel level, std::string_view title, std::string_view text) override {
        shown.push_back(std::string(title) + "|" + std::string(text));
    }
    std::optional<fs::path> pick_folder(std::string_view title) override {
        titles.emplace_back(title);
        // When the script runs out the picker answers as if cancelled, which ends a loop that asks
        // until it gets a game.
        if (next_ >= answers_.size()) return std::nullopt;
        return answers_[next_++];
    }
    std::vector<std::string> shown;
    std::vector<std::string> titles;

private:
    std::vector<std::optional<fs::path>> answers_;
    std::size_t next_ = 0;
};

TEST(ChooseGameFolder, AsksAgainAfterAWrongFolderAndRemembersTheGame) {
    SearchEnv env;
    test::TempDir dir;
    env.set("ZEMVAR_USER_DIR", dir.path() / "user");
    test::make_synthetic_install(dir.path() / "steamapps/common/Game");
    fs::create_directories(dir.path() / "wrong");
    // The third answer is not the game but a folder above it. The folder returned and remembered
    // must be the game found inside.
    ScriptedQuestion ui({dir.path() / "wrong", dir.path() / "wrong", dir.path()});
    EXPECT_EQ(choose_game_folder(ui), dir.path() / "steamapps/common/Game");
    EXPECT_EQ(remembered_game_folder(), dir.path() / "steamapps/common/Game");

    const std::string wrong = "The game is not in that folder|" + (dir.path() / "wrong").string() +
                              " has no Zemvar: Grey Frontier in it.\n\nChoose the folder with grey_3d.exe, and the "
                              "folders DATA and MISSIONS, in it. In Steam: right-click the game, Manage, Browse "
                              "local files.";
    // One box comes before the first pick and one after each wrong folder; the good answer adds
    // none.
    EXPECT_EQ(ui.shown, (std::vector<std::string>{
                            "Where is Zemvar: Grey Frontier?|halvore plays the game from your own copy of it, and "
                            "none was found on this computer.\n\nIf you have it, choose its folder next: the one "
                            "with grey_3d.exe in it. If not, Steam and GOG both sell it.",
                            wrong, wrong}));
    const std::string again = "The game is not in that folder. Choose the folder of Zemvar: Grey Frontier";
    // From the second pick on, the title itself says what went wrong with the last answer.
    EXPECT_EQ(ui.titles,
              (std::vector<std::string>{"Choose the folder of Zemvar: Grey Frontier", again, again}));
}

TEST(ChooseGameFolder, CancelAfterAWrongFolderGivesNone) {
    SearchEnv env;
    test::TempDir dir;
    env.set("ZEMVAR_USER_DIR", dir.path() / "user");
    // The only answer is a folder without a game, so the second pick is the cancel.
    ScriptedQuestion ui({dir.path()});
    // Capturing has to start before the call, since the hint about the other ways to name a folder
    // goes to stderr and not into a box.
    testing::internal::CaptureStderr();
    EXPECT_EQ(choose_game_folder(ui), std::nullopt);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "no folder was chosen for the game: --game DIR or ZEMVAR_DIR names one too"),
              std::string::npos);
    // The opening box and the one for the wrong folder; cancelling shows no third, and nothing is
    // written to the user folder.
    EXPECT_EQ(ui.shown.size(), 2u);
    EXPECT_FALSE(fs::exists(dir.path() / "user/game-folder.txt"));
}

}  // namespace
}  // namespace halvore::formats
