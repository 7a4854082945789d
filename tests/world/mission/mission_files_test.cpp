/*
 * Covers the readers of a mission's text files: sound keys, objectives, script lines, messages
 * with their texts and voices, text resources, archive members and the briefing settings. The
 * tests write small game folders and read them back, mostly through the functions the game uses.
 * One distinction runs through them: an optional file that is absent gives an empty result, while
 * one that is there but cannot be read, or a text library that is needed and missing, gives an
 * error.
 */
#include "world/mission/mission_files.hpp"

#include <gtest/gtest.h>

#include "formats/gamefolder.hpp"
#include "platform/desktop.hpp"
#include "tests/support/cfg_writer.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/text_install_writer.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::world {
namespace {

using test::CfgFixtureObject;
using test::write_cfg_text;

// The "desc" pair goes in first and marks the entry as a resource. TextResourceErrors shows that
// an entry without it is refused.
CfgFixtureObject resource(std::string name, std::vector<std::pair<std::string, std::string>> pairs) {
    pairs.insert(pairs.begin(), {"desc", "resource"});
    return {std::move(name), std::move(pairs)};
}

std::string display(const std::filesystem::path& p) { return platform::path_display(p); }

// A game folder with one mission: sounds in the game's and the mission's resources, messages with
// texts and voices.
struct Folders {
    // The three members must stay in this order, as each path is built from the member before it.
    test::TempDir dir;
    std::filesystem::path game = dir.path() / "game";
    std::filesystem::path mission = game / "MISSIONS" / "M1";

    // Some keys lead nowhere on purpose: S_GONE names a file that is not written, and the "quiet"
    // message asks for a text and a voice that nothing defines. The script has the key c1 twice.
    // Mission.cfg has a capital letter here, while the readers' own error names mission.cfg, so
    // the file must be found without regard to case.
    Folders() {
        dir.write("game/SOUND/shot.wav", "s");
        dir.write("game/SOUND/welcome.wav", "v");
        dir.write("game/ui/Game_Resources.cfg",
                  write_cfg_text({resource("sounds", {{"S_SHOT", "SOUND/shot.wav"}, {"S_GONE", "SOUND/gone.wav"}})}));
        dir.write("game/MISSIONS/M1/Mission.cfg",
                  write_cfg_text({{"primary_objectives", {{"obj_a", "Hold the hill."}, {"obj_b", "Take the mine."}}},
                                  {"bonus_objectives", {{"obj_c", "Spare the bridge."}}},
                                  {"script", {{"c1", "create 1 2"}, {"c2", "death 3"}, {"c1", "again"}}},
                                  resource("voices", {{"V_WELCOME", "SOUND/welcome.wav"}, {"s_shot", "/"}})}));
        dir.write("game/MISSIONS/M1/messages.cfg",
                  write_cfg_text({{"welcome", {{"message_index", "4"}, {"text_resource", "msg_welcome"},
                                               {"voice_resource", "V_WELCOME"}}},
                                  {"quiet", {{"message_index", "5"}, {"text_resource", "msg_none"},
                                             {"voice_resource", "V_NONE"}, {"info_system", "true"}}}}));
        // Joins the text key to its string in two steps: msg_welcome stands for number 3, and
        // string 3 is "Welcome."
        test::write_text_install(game, {.names = {{"msg_welcome", 3}}, .strings = {{3, "Welcome."}}});
    }
};

TEST(MissionFiles, SoundKeysResolveThroughTheFirstEntryThatHasThem) {
    Folders f;
    auto cfg = open_sound_cfg(f.game, f.mission);
    ASSERT_TRUE(cfg) << cfg.error().report();
    // The mission's "voices" come before the game's "sounds", and this order is the precedence:
    // the first entry with the key decides, even when it leads to no file.
    ASSERT_EQ(cfg->entries.size(), 2u);
    EXPECT_EQ(cfg->entries[0].name, "voices");

    const auto welcome = cfg_file_path(*cfg, "v_welcome");
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->second, "SOUND/welcome.wav");
    // Compares the files on disk and not the spelling of the paths, which may differ in case or
    // separators.
    EXPECT_TRUE(std::filesystem::equivalent(welcome->first, f.game / "SOUND" / "welcome.wav"));
    // The mission's entry has the key in another case, so its "/" decides over the exact key below.
    EXPECT_FALSE(cfg_file_path(*cfg, "S_SHOT"));
    EXPECT_FALSE(cfg_file_path(*cfg, "S_GONE"));  // names a file that is not there
    EXPECT_FALSE(cfg_file_path(*cfg, "S_NONE"));
    // A key is resolved once while its cfg is open: a voice asked again lists no folders.
    std::filesystem::remove(welcome->first);
    EXPECT_EQ(cfg_file_path(*cfg, "v_welcome"), welcome);

    // A separate cfg without the mission's entry. The "/" that hid the key is gone, so s_shot now
    // reaches the game's S_SHOT and its file.
    FolderCfg only_game{cfg->entries, f.game};
    only_game.entries.erase(only_game.entries.begin());
    EXPECT_TRUE(cfg_file_path(only_game, "s_shot"));
}

TEST(MissionFiles, EmptyGamePathsNeverTouchTheDisk) {
    Folders f;
    // The last path is backslash, slash, backslash: separators with no name between them count as
    // no path at all.
    for (const char* path : {"", "/", "\\/\\"}) EXPECT_FALSE(resolve_named_game_file(f.game, path)) << path;
    // A doubled separator inside the path does no harm and the case of the letters does not
    // matter, but the same file with a separator in front is refused.
    EXPECT_TRUE(resolve_named_game_file(f.game, "ui//game_resources.cfg"));
    EXPECT_FALSE(resolve_named_game_file(f.game, "/ui/game_resources.cfg"));  // rooted
}

TEST(MissionFiles, ObjectivesScriptLinesAndMessages) {
    Folders f;
    auto objectives = read_mission_objectives(f.mission);
    ASSERT_TRUE(objectives);
    // The two primary objectives come first and the bonus one last, each group in the order of its
    // section.
    ASSERT_EQ(objectives->size(), 3u);
    EXPECT_EQ((*objectives)[0].text, "Hold the hill.");
    EXPECT_FALSE((*objectives)[1].bonus);
    EXPECT_TRUE((*objectives)[2].bonus);

    auto lines = read_script_lines(f.mission);
    ASSERT_TRUE(lines);
    // The repeated c1 stays a line of its own in its old place. Reading the section into a map
    // would lose one of the two.
    EXPECT_EQ(*lines, (std::vector<ScriptLine>{{"c1", "create 1 2"}, {"c2", "death 3"}, {"c1", "again"}}));

    auto messages = load_mission_messages(f.game, f.mission);
    ASSERT_TRUE(messages) << messages.error().report();
    ASSERT_EQ(messages->size(), 2u);
    EXPECT_EQ((*messages)[0].entry.message_index, 4);
    EXPECT_EQ((*messages)[0].text, std::optional<std::string>("Welcome."));
    ASSERT_TRUE((*messages)[0].voice);
    EXPECT_TRUE(std::filesystem::equivalent(*(*messages)[0].voice, f.game / "SOUND" / "welcome.wav"));
    // Keys that resolve to nothing leave the text and the voice empty; the message itself is kept
    // and the load does not fail.
    EXPECT_FALSE((*messages)[1].text);
    EXPECT_FALSE((*messages)[1].voice);
    EXPECT_TRUE((*messages)[1].entry.info_system);
}

TEST(MissionFiles, AbsentFilesGiveEmptyResults) {
    test::TempDir dir;
    const auto mission = dir.path() / "M";
    std::filesystem::create_directories(mission);
    // The result is dereferenced unchecked: a mission without mission.cfg must give an empty list
    // and not an error.
    EXPECT_TRUE(read_mission_objectives(mission)->empty());
    EXPECT_TRUE(read_script_lines(mission)->empty());
    auto cfg = open_sound_cfg(dir.path(), mission);
    ASSERT_TRUE(cfg);
    EXPECT_TRUE(cfg->entries.empty());
    // Without messages.cfg neither the text resources (absent here) nor the sounds are read.
    auto messages = load_mission_messages(dir.path(), mission);
    ASSERT_TRUE(messages);
    EXPECT_TRUE(messages->empty());
}

TEST(MissionFiles, FilesThatCannotBeReadAreErrors) {
    test::TempDir dir;
    const auto mission = dir.path() / "M";
    std::filesystem::create_directories(mission / "mission.cfg");  // there, but no file to read
    auto objectives = read_mission_objectives(mission);
    ASSERT_FALSE(objectives);
    EXPECT_EQ(objectives.error().message(), "cannot read " + display(mission / "mission.cfg"));
    // The message names only the file; the reason it could not be read is kept below it as a
    // cause.
    EXPECT_FALSE(objectives.error().causes().empty());
    EXPECT_FALSE(read_script_lines(mission));
    // A folder is not a file of resources.
    EXPECT_TRUE(cfg_file_resources(mission / "mission.cfg")->empty());
    EXPECT_TRUE(cfg_file_resources(std::nullopt)->empty());
}

TEST(MissionFiles, TextResourceErrors) {
    test::TempDir dir;
    const auto& game = dir.path();
    EXPECT_EQ(load_text_resources(game).error().message(), "the install has no DATA/TextRes.cfg");
    EXPECT_EQ(read_game_dll(game).error().message(), "the install has no grey3d.dll");

    // One message is enough to make the text resources necessary, so their absence, which did not
    // matter without messages.cfg, is now an error.
    dir.write("M/messages.cfg", write_cfg_text({{"m", {{"message_index", "1"}}}}));
    EXPECT_EQ(load_mission_messages(game, game / "M").error().message(), "the install has no DATA/TextRes.cfg");

    // A plain entry lacking the "desc" pair that resource() adds. The path returned by write is
    // kept because the error begins with it.
    const auto text_res = dir.write("DATA/TextRes.cfg", write_cfg_text({{"texts", {{"library", "grey3d.dll"}}}}));
    EXPECT_EQ(load_text_resources(game).error().message(), display(text_res) + ": no resource descriptor");

    // Each round rewrites the file, and the error must repeat the library as the cfg writes it,
    // for instance "no library /".
    for (const char* library : {"", "/", "missing.dll"}) {
        dir.write("DATA/TextRes.cfg", write_cfg_text({resource("texts", {{"library", library}})}));
        EXPECT_EQ(load_text_resources(game).error().message(), std::string("no library ") + library);
    }

    dir.write("DATA/TextRes.cfg", write_cfg_text({resource("texts", {{"library", "grey3d.dll"}, {"hello", "7"}})}));
    // The library is found now, but its bytes are no program image, so both readers must fail on
    // the content.
    dir.write("grey3d.dll", test::bytes_of("MZ not a program"));
    EXPECT_FALSE(load_text_resources(game));
    EXPECT_FALSE(read_game_dll(game));

    // The text key goes through the cfg to a number and from there to the string: hello gives 7,
    // and 7 gives "Hello." read_game_dll skips the keys and is asked by number.
    dir.write("grey3d.dll", test::write_string_image({{7, "Hello."}}));
    auto table = load_text_resources(game);
    ASSERT_TRUE(table) << table.error().report();
    EXPECT_EQ(formats::lookup_text(*table, "hello"), std::optional<std::string_view>("Hello."));
    auto strings = read_game_dll(game);
    ASSERT_TRUE(strings);
    EXPECT_EQ(strings->at(7), "Hello.");
}

TEST(MissionFiles, ArchiveMembersAreCopiedOut) {
    test::TempDir dir;
    // Stored as "Panel" and asked for as "panel", so members are matched without regard to case.
    const auto path = dir.write("ui.lib", test::write_vtar({{"Panel", 0, test::bytes_of("panel bytes")}}));
    auto bytes = read_archive_member(path, "panel");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, test::bytes_of("panel bytes"));
    EXPECT_FALSE(read_archive_member(path, "absent"));
    EXPECT_FALSE(read_archive_member(dir.path() / "none.lib", "panel"));
}

TEST(MissionFiles, TheSyntheticMissionReadsWhole) {
    test::TempDir dir;
    const auto game = test::make_synthetic_install(dir.path() / "game");
    // Dereferenced unchecked, since the synthetic install has to contain its own mission; the
    // resolved path is the one found on disk.
    const auto mission = *formats::resolve_game_path(game, test::kSyntheticMission);

    auto objectives = read_mission_objectives(mission);
    ASSERT_TRUE(objectives);
    ASSERT_EQ(objectives->size(), 2u);
    EXPECT_TRUE(objectives->back().bonus);
    EXPECT_EQ(read_script_lines(mission)->size(), 1u);

    auto messages = load_mission_messages(game, mission);
    ASSERT_TRUE(messages) << messages.error().report();
    ASSERT_EQ(messages->size(), 2u);
    EXPECT_EQ((*messages)[0].text, std::optional<std::string>("Welcome to the frontier."));
    ASSERT_TRUE((*messages)[0].voice && (*messages)[1].voice);
    EXPECT_EQ((*messages)[0].voice->filename(), "v_welcome.wav");  // the mission's own sounds
    EXPECT_EQ((*messages)[1].voice->filename(), "v_enemy.wav");    // the game's

    auto strings = read_game_dll(game);
    ASSERT_TRUE(strings);
    EXPECT_EQ(strings->at(1), "Grey Frontier");
}

// The briefing's track and the briefing-alone flag as mission.cfg writes them.
TEST(MissionFiles, BriefingTrackAndBriefingAlone) {
    // The two halves of a row are independent: cd_track and track belong to one reader, only and
    // alone to the other.
    struct Case {
        const char* cd_track;
        std::optional<std::uint64_t> track;
        const char* only;
        bool alone;
    };
    // The track may have blanks around it and a plus in front. 18446744073709551615 is the largest
    // 64-bit number; one more gives no track instead of wrapping round to 0. A minus, a letter
    // after the digits or a plus alone gives none either. The flag is the whole word true in any
    // case, with blanks allowed around it, so "1", "yes" and "truely" are false.
    const Case cases[] = {
        {"2", 2, "true", true},
        {" +7 ", 7, " TRUE ", true},
        {"18446744073709551615", 18446744073709551615ull, "True", true},
        {"18446744073709551616", std::nullopt, "yes", false},
        {"-2", std::nullopt, "1", false},
        {"3a", std::nullopt, "false", false},
        {"+", std::nullopt, "", false},
        {"", std::nullopt, "truely", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cd_track);
        test::TempDir dir;
        dir.write("M/mission.cfg", write_cfg_text({{"mission", {{"only_briefing", c.only}}},
                                                   {"briefing", {{"filename", "b.cfg"}, {"cd_track", c.cd_track}}}}));
        EXPECT_EQ(read_briefing_cd_track(dir.path() / "M"), c.track);
        EXPECT_EQ(read_only_briefing(dir.path() / "M"), c.alone);
    }
    test::TempDir none;
    // Without a mission.cfg there is no track and the flag is false; neither reader reports an
    // error.
    EXPECT_FALSE(read_briefing_cd_track(none.path()));
    EXPECT_FALSE(read_only_briefing(none.path()));
}

}  // namespace
}  // namespace halvore::world
