/*
 * Checks the game's ini text, from single keys up to whole settings, mission progress and music
 * tracks. The first tests work on strings: they find a key, replace or add one, and read numbers
 * from values. Later ones fill TempDir folders and compare what the readers return; the user's
 * text comes first and, for some keys, the game folder's ini next. Writers are checked by the
 * bytes they leave on disk. The last test works through ZEMVAR_USER_DIR, which the whole process
 * shares, so it must be reset afterwards.
 */
#include "world/keys/settings.hpp"

#include <gtest/gtest.h>

#include <vector>

#include <fmt/format.h>

#include "tests/support/research_writer.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/shell/missions.hpp"

namespace halvore::world {
namespace {

using test::read_file_text;
using test::TempDir;

// Cuts after each line feed and leaves the line end on its line, so a changed end shows as a
// changed line. "a\r\nb" gives "a\r\n" and "b".
std::vector<std::string> split_keeping_ends(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto lf = text.find('\n');
        const auto n = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.emplace_back(text.substr(0, n));
        text.remove_prefix(n);
    }
    return lines;
}

// Names match whatever their case, and blanks around a header, a key or a value are dropped. The
// value starts after the first '=', so 2=3 comes back whole. A section may occur again: the search
// for A finds none in the first [CS], passes over [X] and takes the first A of the later [cs], 3.
TEST(IniFindKey, SectionsKeysAndValues) {
    const struct {
        std::string_view text, section, key;
        std::optional<std::string> value;
    } cases[] = {
        {"[CS]\nA=1\n", "CS", "A", "1"},
        {"[cs]\nA=1\n", "CS", "a", "1"},
        {"  [Cs]  \r\nA=1\r\n", "CS", "A", "1"},
        {"[ CS ]\nA=1\n", "CS", "A", std::nullopt},  // blanks inside the brackets name another section
        {"[CS]\n game_level = 2 \n", "CS", "GAME_LEVEL", "2"},
        {"[CS]\nGAME_LEVEL=2=3\n", "CS", "GAME_LEVEL", "2=3"},
        {"A=1\n[CS]\nB=2\n", "CS", "A", std::nullopt},  // before the first header
        {"[CS]\nB=2\n[X]\nA=1\n[cs]\nA=3\nA=4\n", "CS", "A", "3"},
        {"[CS]\n;A=1\nA\n", "CS", "A", std::nullopt},  // no comments: ";A" is a key of its own
        {"[CS]\nAB=1\n", "CS", "A", std::nullopt},
        {"[CS]\nA=\n", "CS", "A", ""},
        {"", "CS", "A", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ini_find_key(c.text, c.section, c.key), c.value) << c.text;
}

// A CRLF file with duplicate sections and odd spacing: the edit changes exactly its line.
TEST(IniSetValue, ChangesOnlyTheTargetLineAndKeepsLineEnds) {
    // Both line ends run through the same ten lines. Two of them could be mistaken for the target:
    // index 6 is under [ CS ], which is another section, and index 8 repeats the key in a second
    // [cs].
    for (const std::string_view eol : {"\r\n", "\n"}) {
        std::string text;
        for (const auto* line : {"; written by hand", "[CS]", "GAME_LEVEL = 1", "  Sfx_Volume = 40  ", "",
                                 "[ CS ]", "SFX_VOLUME=10", "[cs]", "SFX_VOLUME=20", "\tCD_VOLUME=\t90"}) {
            text += line;
            text += eol;
        }
        const auto out = ini_set_value(text, "CS", "SFX_VOLUME", "75");
        const auto before = split_keeping_ends(text), after = split_keeping_ends(out);
        ASSERT_EQ(before.size(), after.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            // The line is rebuilt from the key and value passed in: its indent, the blanks round
            // '=' and the spelling Sfx_Volume go, while the line end stays.
            if (i == 3) EXPECT_EQ(after[i], "SFX_VOLUME=75" + std::string(eol));
            else EXPECT_EQ(after[i], before[i]) << i;
        }
    }
}

// New lines take the line end the text already uses, or a plain line feed if it has none. A new
// section is set off by one blank line: "A=1" gets its end, then the blank, then [CS], while
// "A=1\n\n" has its blank already.
TEST(IniSetValue, PlacesNewKeysAndSections) {
    const struct {
        std::string_view text, section, key, value, out;
    } cases[] = {
        {"", "CS", "A", "1", "[CS]\nA=1\n"},
        {"A=1", "CS", "B", "2", "A=1\n\n[CS]\nB=2\n"},
        {"A=1\r\n", "CS", "B", "2", "A=1\r\n\r\n[CS]\r\nB=2\r\n"},
        {"A=1\n\n", "CS", "B", "2", "A=1\n\n[CS]\nB=2\n"},
        // A missing key goes to the first section of the name, before the blank lines that follow it.
        {"[CS]\nA=1\n\n\n[X]\n[CS]\n", "cs", "B", "2", "[CS]\nA=1\nB=2\n\n\n[X]\n[CS]\n"},
        {"[CS]\n\n[X]\n", "CS", "B", "2", "[CS]\nB=2\n\n[X]\n"},
        // Only the first of duplicate keys changes; a last line without its end gets one.
        {"[CS]\nb=1\nB=1", "CS", "B", "2", "[CS]\nB=2\nB=1\n"},
        {"[CS]\r\nA=1", "CS", "B", "2", "[CS]\r\nA=1\r\nB=2\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ini_set_value(c.text, c.section, c.key, c.value), c.out) << c.text;
}

TEST(IniNumbers, Syntaxes) {
    EXPECT_EQ(parse_ini_int("+12"), 12);
    EXPECT_EQ(parse_ini_int("-12"), -12);
    // The whole text must be a number: one sign at most, then digits. 9223372036854775808 is 2^63,
    // one past the signed 64-bit range, and gives no value instead of wrapping.
    for (auto bad : {"", "+", "-", "+-1", "1x", " 1", "9223372036854775808"})
        EXPECT_EQ(parse_ini_int(bad), std::nullopt) << bad;
    EXPECT_EQ(read_ini_u32("+7"), 7u);
    EXPECT_EQ(read_ini_u32("-1"), std::nullopt);
    EXPECT_EQ(read_ini_u32("4294967296"), std::nullopt);
    EXPECT_EQ(ini_int32("-2147483648"), INT32_MIN);
    EXPECT_EQ(ini_int32("2147483648"), std::nullopt);
    // The flag asks whether the number at the start of the text is other than zero. "1abc" starts
    // with 1 and is on, "00x" starts with 0 and is off, "x1" has no number there and is off.
    // Digits too many for an integer still count as non-zero.
    const struct {
        std::string_view text;
        bool on;
    } leading[] = {{"1abc", true}, {"-0", false}, {"+", false}, {"x1", false}, {"00x", false},
                   {"-3", true}, {"99999999999999999999999", true}};
    for (const auto& c : leading) EXPECT_EQ(ini_leading_flag(c.text), c.on) << c.text;
}

TEST(IniFolderReaders, LevelRatioAndCursor) {
    // Level and ratio read the same key differently. "-1" is not unsigned, so the level falls back
    // to 1, yet the ratio takes it as a number other than 0 and 1 and uses HARD, 2.5. "2x" reads
    // as neither, so both go by level 1; MEDIUM=abc does not read either, which leaves the
    // built-in 0.7.
    const struct {
        std::string_view level;
        std::uint64_t game_level;
        float ratio;
    } cases[] = {{"-1", 1, 2.5f}, {"+2", 2, 2.5f}, {"2x", 1, 0.7f}, {"0", 0, 0.25f}, {"7", 7, 2.5f}};
    for (const auto& c : cases) {
        TempDir game;
        game.write("GREY_3D.INI", fmt::format("[CS]\nGAME_LEVEL={}\nFORCE_SOFTWARE_CURSOR=1abc\n"
                                              "[LEVEL_RATIO]\nEASY=.25\nMEDIUM=abc\nHARD=2.5\n",
                                              c.level));
        EXPECT_EQ(read_game_level(game.path()), c.game_level) << c.level;
        EXPECT_EQ(read_level_ratio(game.path()), c.ratio) << c.level;
        EXPECT_TRUE(read_force_software_cursor(game.path()));
    }
    TempDir empty;
    EXPECT_EQ(read_game_level(empty.path()), 1u);
    EXPECT_EQ(level_ratio_of(empty.path(), 0), 0.5f);
    EXPECT_EQ(level_ratio_of(empty.path(), 1), 0.7f);
    EXPECT_EQ(level_ratio_of(empty.path(), -4), 1.0f);
    EXPECT_FALSE(read_force_software_cursor(empty.path()));
}

TEST(IniFolderReaders, MusicFlagsAndTracks) {
    // Both flags get the same text but differ where it holds no number: "yes" leaves the music on
    // and the research tree off. A zero turns both off, and -1 turns both on.
    const struct {
        std::string_view value;
        bool on;
    } cases[] = {{"", true}, {"0", false}, {"00", false}, {"yes", true}, {"+", true}, {"-1", true}};
    for (const auto& c : cases) {
        TempDir game;
        game.write("Grey_3D.ini", fmt::format("[CS]\nPLAY_CD_MUSIC={}\nFULL_RESEARCH_TREE={}\n", c.value, c.value));
        EXPECT_EQ(read_play_cd_music(game.path()), c.on) << c.value;
        EXPECT_EQ(read_full_research_flag(game.path()), c.on && c.value != "" && c.value != "yes" && c.value != "+")
            << c.value;
    }
    TempDir game;
    EXPECT_TRUE(read_play_cd_music(game.path()));
    EXPECT_TRUE(music_folder_tracks(game.path()).empty());
    game.write("music/TRACK02.OGG", "");
    game.write("music/Track05.ogg", "");
    game.write("music/Track100.ogg", "");
    // A track's place is its number less one, so TRACK02 is at index 1 and Track05 at index 4.
    // Numbers without a file stay as empty entries, which keeps the others in place. Track100 has
    // three digits and is not taken, or the list would be longer than five.
    const auto tracks = music_folder_tracks(game.path());
    ASSERT_EQ(tracks.size(), 5u);
    EXPECT_FALSE(tracks[0] || tracks[2] || tracks[3]);
    EXPECT_EQ(tracks[1], game.path() / "music" / "TRACK02.OGG");
    EXPECT_EQ(tracks[4], game.path() / "music" / "Track05.ogg");
}

TEST(IniFolderReaders, ResearchTreesOnePerClanInOrderNoneWhereTheyDoNotRead) {
    TempDir game;
    game.write("RESEARCH/good.rlb", test::write_research({{.name = "Chassis", .code = "C1", .category = 6}}));
    game.write("RESEARCH/Other.RLB", test::write_research({{.name = "Gun", .code = "G1"}, {.name = "Turret", .code = "T1"}}));
    game.write("RESEARCH/broken.rlb", std::vector<std::uint8_t>{1, 2, 3});
    const auto clan = [](std::string behaviour) {
        formats::Clan c;
        c.behaviour = std::move(behaviour);
        return c;
    };
    // Trees given by their first item's name, or "-" for none.
    struct Case {
        const char* name;
        std::vector<formats::Clan> clans;
        std::vector<std::string> trees;
    };
    // The result runs parallel to the clans, so a tree that cannot be read must leave an empty
    // entry and not be dropped. In the second case four of these come first and Chassis still
    // lands fifth.
    const std::vector<Case> cases{
        {"in the clans' order, names found whatever their case",
         {clan("RESEARCH\\other.rlb"), clan("RESEARCH\\good.rlb")},
         {"Gun", "Chassis"}},
        {"missing, damaged, empty and outside the folder",
         {clan("RESEARCH\\gone.rlb"), clan("RESEARCH\\broken.rlb"), clan(""), clan("../good.rlb"), clan("RESEARCH\\good.rlb")},
         {"-", "-", "-", "-", "Chassis"}},
        {"no clans", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        for (const auto& tree : collect_research_trees(game.path(), c.clans))
            got.push_back(tree && !tree->tree.empty() ? tree->tree.front().name : "-");
        EXPECT_EQ(got, c.trees);
    }
}

TEST(Dispatcher, CompleteAndAllAvailable) {
    // A mission is complete when its value is a number other than zero: 1 and -2 count, 0 and yes
    // do not, and noentry has no '='. Sections named COMPLETE in either case are both read,
    // [other] adds nothing, and the keys come back in lower case.
    const auto p = parse_dispatcher(
        "[COMPLETE]\r\nCampaign/Mission.01 = 1\r\nCampaign/Mission.02 = 0\r\nx = yes\r\nnoentry\r\n"
        "[other]\r\nfar=1\r\n[complete]\r\nB=-2\r\n[COMMON]\r\nALL_AVAILABLE=1\r\n");
    EXPECT_EQ(p.completed, (std::set<std::string>{"b", "campaign/mission.01"}));
    EXPECT_TRUE(p.all_available);
    EXPECT_FALSE(parse_dispatcher("[COMMON]\nALL_AVAILABLE=on\n").all_available);
}

TEST(Dispatcher, MarkCompleteRoundTrips) {
    TempDir user;
    const auto path = user.path() / "MISSIONS" / "dispatcher.ini";
    ASSERT_TRUE(mark_complete_in_ini(path, "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01"));
    // Backslashes and a closing separator do not alter the key, so the lookup of
    // missions/single.02 below meets the entry made here.
    ASSERT_TRUE(mark_complete_in_ini(path, "MISSIONS\\Single.02\\"));
    EXPECT_EQ(read_file_text(path),
              "[COMPLETE]\nmissions_campaign_campaign_00_mission_01_=1\nmissions_single_02_=1\n");
    const auto progress = read_dispatcher(path);
    EXPECT_EQ(progress.completed,
              (std::set<std::string>{path_to_lower_key("MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01"),
                                     path_to_lower_key("missions/single.02")}));
    EXPECT_EQ(read_dispatcher(std::nullopt).completed.size(), 0u);
    EXPECT_EQ(mark_complete_in_ini(std::nullopt, "M").error().message(), kNoUserFolder);
}

TEST(Dispatcher, KeysThatWouldNotReadBackAreRefused) {
    // The ini would give these back changed: outer blanks are trimmed, '=' ends the key early, a
    // line feed splits the line, and the dispatcher reader lowers capitals, turning Ab into ab.
    for (auto bad : {"", " a", "a ", "a=b", "a\nb", "Ab"}) EXPECT_FALSE(set_complete_key("", bad)) << bad;
    EXPECT_EQ(set_complete_key("", "a.b/c").value(), "[COMPLETE]\na.b/c=1\n");
}

TEST(MissionKey, UnderscoresEverythingButLettersAndDigits) {
    // The key ends in one underscore whether or not the path ends in a separator, and a separator
    // at the front adds none. The accented letter is two bytes in UTF-8 but gives one underscore.
    EXPECT_EQ(path_to_lower_key("MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01"), "missions_campaign_campaign_00_mission_01_");
    EXPECT_EQ(path_to_lower_key("\\a=b c/"), "a_b_c_");
    EXPECT_EQ(path_to_lower_key("\xC3\xA9t"), "_t_");
}

// The game folder's copy of the ini for the fallback cases.
struct SettingsFolders {
    TempDir game;
    // Level 0 and music off differ from the 1 and on that a folder without an ini gives, so a
    // result shows which source it came from.
    SettingsFolders() { game.write("Grey_3D.ini", "[CS]\nGAME_LEVEL=0\nSFX_VOLUME=20\nPLAY_CD_MUSIC=0\nREFLECTIONS=0\n"); }
};

// Each key is settled by itself. Numbers out of range go to the nearest end: level 7 becomes 2,
// volume 150 becomes 100 and -5 becomes 0. A value that does not read counts as missing, so
// GAME_LEVEL=abc gives the game folder's 0.
TEST(GameSettings, PerKeyFallbacks) {
    SettingsFolders f;
    const struct {
        std::string_view user;
        GameSettings want;
    } cases[] = {
        {"", {0, 100, 100, false}},  // level and music from the game folder; volumes never
        {"[CS]\nGAME_LEVEL=7\nSFX_VOLUME=150\nCD_VOLUME=-5\nPLAY_CD_MUSIC=2\n", {2, 100, 0, true}},
        {"[CS]\nGAME_LEVEL=-3\nSFX_VOLUME=40\n", {0, 40, 100, false}},
        {"[CS]\nGAME_LEVEL=abc\nPLAY_CD_MUSIC=x\n", {0, 100, 100, false}},
        {"[CS]\nGAME_LEVEL=1\nPLAY_CD_MUSIC=1\n", {1, 100, 100, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(game_settings_from(c.user, f.game.path()), c.want) << c.user;
    TempDir none;
    EXPECT_EQ(game_settings_from("", none.path()), GameSettings{});
}

// The three flags of DisplaySettings are full screen, reflections and subtitles. Width and height
// hold as a pair: a width of 800 alone gives the display 640 by 480 and the window no size. Mode 0
// is full screen, 2 counts as windowed, and -1 as if the key were missing.
TEST(DisplaySettings, UserKeysAndFlags) {
    SettingsFolders f;
    const struct {
        std::string_view user;
        DisplaySettings display;
        WindowSettings window;
    } cases[] = {
        {"", {640, 480, false, false, true}, {WindowSettings::kNotSet, std::nullopt}},
        {"[CS]\nDISPLAY_WIDTH=800\n", {640, 480, false, false, true}, {WindowSettings::kNotSet, std::nullopt}},
        {"[CS]\nDISPLAY_WIDTH=800\nDISPLAY_HEIGHT=+600\nWINDOW_MODE=0\n", {800, 600, true, false, true},
         {WindowSettings::kFullScreen, WindowSize{800, 600}}},
        {"[CS]\nWINDOW_MODE=2\n", {640, 480, false, false, true}, {WindowSettings::kWindowed, std::nullopt}},
        {"[CS]\nWINDOW_MODE=-1\n", {640, 480, false, false, true}, {WindowSettings::kNotSet, std::nullopt}},
        // A user value that does not read gives true, without the game folder's 0.
        {"[CS]\nREFLECTIONS=off\nSUBTITLES=0\n", {640, 480, false, true, false},
         {WindowSettings::kNotSet, std::nullopt}},
        {"[CS]\nREFLECTIONS=\n", {640, 480, false, true, true}, {WindowSettings::kNotSet, std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(display_settings_from(c.user, f.game.path()), c.display) << c.user;
        EXPECT_EQ(window_settings_from(c.user), c.window) << c.user;
    }
}

TEST(SettingsWriters, CreateKeepAndRefuse) {
    TempDir user;
    const auto path = user.path() / "sub" / "Grey_3D.ini";
    ASSERT_TRUE(write_game_settings_to(path, {2, 55, 0, false}));
    EXPECT_EQ(read_file_text(path), "[CS]\nGAME_LEVEL=2\nSFX_VOLUME=55\nCD_VOLUME=0\nPLAY_CD_MUSIC=0\n");

    user.write("sub/Grey_3D.ini", "[CS]\r\nMOUSE_SENS=50\r\nWINDOW_MODE=0\r\n[LEVEL_RATIO]\r\nEASY=1\r\n");
    // WINDOW_MODE changes from 0 to 1 where it stands, and the four missing keys join the end of
    // [CS], ahead of [LEVEL_RATIO], with the file's CRLF ends. MOUSE_SENS, which this writer does
    // not handle, stays.
    ASSERT_TRUE(write_video_settings_to(path, {1024, 768, false, true, false}));
    EXPECT_EQ(read_file_text(path),
              "[CS]\r\nMOUSE_SENS=50\r\nWINDOW_MODE=1\r\nDISPLAY_WIDTH=1024\r\nDISPLAY_HEIGHT=768\r\n"
              "REFLECTIONS=1\r\nSUBTITLES=0\r\n[LEVEL_RATIO]\r\nEASY=1\r\n");
    EXPECT_EQ(window_settings_from(read_ini_text(path)), (WindowSettings{WindowSettings::kWindowed, WindowSize{1024, 768}}));

    // Mode "not set" and no size touches nothing, even where nothing could be written.
    const auto untouched = user.path() / "other" / "Grey_3D.ini";
    EXPECT_TRUE(write_window_settings_to(untouched, WindowSettings::kNotSet, std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(untouched.parent_path()));
    ASSERT_TRUE(write_window_settings_to(untouched, WindowSettings::kFullScreen, std::nullopt));
    EXPECT_EQ(read_file_text(untouched), "[CS]\nWINDOW_MODE=0\n");

    // Bytes that are not UTF-8 (a CP1251 comment line) are written back untouched.
    user.write("sub/Grey_3D.ini", "\xCA\xEE\xEC\xEC\xE5\xED\xF2\r\n[CS]\r\nSFX_VOLUME=1\r\n");
    // SFX_VOLUME is changed in place and the three missing keys follow it, which is why it comes
    // before GAME_LEVEL here but after it in the newly created file above.
    ASSERT_TRUE(write_game_settings_to(path, {1, 2, 3, true}));
    EXPECT_EQ(read_file_text(path), "\xCA\xEE\xEC\xEC\xE5\xED\xF2\r\n[CS]\r\nSFX_VOLUME=2\r\nGAME_LEVEL=1\r\n"
                                    "CD_VOLUME=3\r\nPLAY_CD_MUSIC=1\r\n");

    EXPECT_EQ(write_game_settings_to(std::nullopt, {}).error().message(), kNoUserFolder);
    // The target is a folder: the write fails with the path, the folder stays.
    std::filesystem::create_directories(user.path() / "dir.ini");
    const auto failed = write_game_settings_to(user.path() / "dir.ini", {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "cannot write " + (user.path() / "dir.ini").string());
    EXPECT_EQ(failed.error().causes().size(), 1u);
}

// The user folder from ZEMVAR_USER_DIR, for the readers and writers that find it themselves.
struct UserFolder {
    TempDir dir;
    UserFolder() { test::set_env("ZEMVAR_USER_DIR", dir.path()); }
    // Runs however the block is left, a failed ASSERT included, and before dir is destroyed, so
    // the variable does not outlast the folder it names.
    ~UserFolder() { test::set_env("ZEMVAR_USER_DIR", nullptr); }
};

TEST(SettingsInUserFolder, ReadWriteAndNoFolder) {
    SettingsFolders f;
    {
        UserFolder user;
        EXPECT_EQ(read_user_ini_text(), "");
        EXPECT_EQ(read_game_settings(f.game.path()), (GameSettings{0, 100, 100, false}));
        ASSERT_TRUE(write_game_settings({2, 10, 20, true}));
        // Both writers share one ini, so the second must keep the first one's keys; the two reads
        // below check both sets.
        ASSERT_TRUE(write_window_settings(WindowSettings::kWindowed, WindowSize{800, 600}));
        EXPECT_EQ(read_game_settings(f.game.path()), (GameSettings{2, 10, 20, true}));
        EXPECT_EQ(read_window_settings(), (WindowSettings{WindowSettings::kWindowed, WindowSize{800, 600}}));
        ASSERT_TRUE(write_video_settings({1024, 768, true, false, false}));
        EXPECT_EQ(read_display_settings(f.game.path()), (DisplaySettings{1024, 768, true, false, false}));
        // The game folder's copy is never written.
        EXPECT_EQ(read_file_text(f.game.path() / "Grey_3D.ini"),
                  "[CS]\nGAME_LEVEL=0\nSFX_VOLUME=20\nPLAY_CD_MUSIC=0\nREFLECTIONS=0\n");
        EXPECT_EQ(dispatcher_path(f.game.path(), false), user.dir.path() / "MISSIONS" / "dispatcher.ini");
    }
    test::set_env("ZEMVAR_USER_DIR", "");
    test::set_env("APPDATA", nullptr);
    // Reading still works without a user folder, here with the game folder's REFLECTIONS=0 and
    // defaults for the rest. Storing a setting is refused, but a window write with nothing to
    // store succeeds.
    EXPECT_EQ(read_display_settings(f.game.path()), (DisplaySettings{640, 480, false, false, true}));
    EXPECT_EQ(write_game_settings({}).error().message(), kNoUserFolder);
    EXPECT_TRUE(write_window_settings(WindowSettings::kNotSet, std::nullopt));
    EXPECT_EQ(dispatcher_path(f.game.path(), false), std::nullopt);
    f.game.write("missions/DISPATCHER.INI", "");
    // With true the game folder is used instead. A file already there is found whatever its case
    // and returned as spelled on disk; the bare folder below has none and gives the standard
    // spelling.
    EXPECT_EQ(dispatcher_path(f.game.path(), true), f.game.path() / "missions" / "DISPATCHER.INI");
    TempDir bare;
    EXPECT_EQ(dispatcher_path(bare.path(), true), bare.path() / "MISSIONS" / "dispatcher.ini");
    test::set_env("ZEMVAR_USER_DIR", nullptr);
}

}  // namespace
}  // namespace halvore::world
