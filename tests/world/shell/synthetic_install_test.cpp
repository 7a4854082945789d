// The synthetic install through the world's readers of the game's ini, key tables and music.
#include <algorithm>

#include <gtest/gtest.h>

#include "formats/objects.hpp"
#include "world/keys/bindings.hpp"
#include "world/keys/machine_keys.hpp"
#include "world/keys/settings.hpp"
#include "world/shell/missions.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::world {
namespace {

// One binding for the command is enough, whatever its key.
bool has_command(const std::vector<keys::KeyBinding>& list, std::string_view command) {
    return std::any_of(list.begin(), list.end(), [&](const keys::KeyBinding& b) { return b.command == command; });
}

TEST(SyntheticInstall, KeyTablesIniAndMusicRead) {
    test::TempDir dir;
    const auto game = test::make_synthetic_install(dir.path() / "game");

    // Both loaders below add to this one list, so the single check that it is empty covers the key
    // tables and the user interface's key maps together.
    std::vector<std::string> faults;
    const auto tables = keys::load_game_key_tables(game, faults);
    for (const char* command : {"CMD_OBJ_MOVE_FORWARD", "CMD_FIRE_SELECTED_CONT", "CMD_SELECT_WEAPON_1",
                                "CMD_TURRET_CENTER", "CMD_CAMERA_INFRARED", "CMD_PAGER"})
        EXPECT_TRUE(has_command(tables.base, command)) << command;
    const auto ui = keys::load_ui_key_maps(game, faults);
    EXPECT_TRUE(ui.base_is_built_in);  // the maps and their _d copies agree
    EXPECT_EQ(faults, std::vector<std::string>{});
    const auto texts = keys::read_scan_and_command_tables(game);
    EXPECT_EQ(texts.scan_labels.at("SCAN_LMOUSE"), "Left mouse button");
    EXPECT_EQ(texts.command_texts.at("CMD_QUICK_SAVE"), "Quick save");

    // The object library is needed first, because a chassis finds its input table through it:
    // hero_legs leads to hero.tbl.
    const auto objects = formats::read_objects_library(game / "objects.rlb").value();
    EXPECT_EQ(keys::input_table_name(&objects, "hero_legs"), "hero.tbl");
    for (const char* chassis : {"hero_legs", "r_t_scout", "r_b_strider", "r_b_goliath"}) {
        // The shared key tables go in with the chassis, so a problem in those tables would show up
        // here for all four. The message names the chassis and gives the reader's own error.
        const auto table = keys::load_input_table(game, &objects, chassis, tables);
        ASSERT_TRUE(table) << chassis << ": " << table.error().one_line();
        EXPECT_FALSE(table->actions.empty()) << chassis;
        EXPECT_EQ(table->mouse_sensitivity, 100.0f);
    }

    EXPECT_EQ(read_game_level(game), 1u);
    EXPECT_EQ(level_ratio_of(game, 2), 1.5f);
    EXPECT_TRUE(read_play_cd_music(game));
    EXPECT_FALSE(read_full_research_flag(game));
    const auto tracks = music_folder_tracks(game);
    ASSERT_EQ(tracks.size(), 2u);
    // A track's place in the list can be empty, so the count alone would not prove that both were
    // found.
    EXPECT_TRUE(tracks[0] && tracks[1]);
    // Nothing is complete in a fresh install, so what is open at the end follows from the rules
    // alone and not from saved progress.
    const auto progress = read_dispatcher(game_dispatcher_path(game));
    EXPECT_TRUE(progress.completed.empty());
    EXPECT_FALSE(progress.all_available);

    const auto lists = load_mission_lists(game, progress);
    ASSERT_EQ(lists.campaigns.size(), 2u);
    EXPECT_EQ(lists.campaigns[0].title, "Synthetic campaign");
    ASSERT_EQ(lists.campaigns[0].missions.size(), 1u);
    // The paths are compared with the constants that other tests use to start these missions, so
    // the lists and the install must agree on the spelling.
    EXPECT_EQ(lists.campaigns[0].missions[0].path, test::kSyntheticMission);
    EXPECT_EQ(lists.campaigns[1].title, "The frontier");
    ASSERT_EQ(lists.campaigns[1].missions.size(), 1u);
    EXPECT_EQ(lists.campaigns[1].missions[0].title, "The tower");
    EXPECT_EQ(lists.campaigns[1].missions[0].path, test::kSyntheticTowerMission);
    ASSERT_EQ(lists.singles.size(), 1u);
    EXPECT_EQ(lists.singles[0].path, "MISSIONS/Single.01");
    // Availability of a mission is judged within its own campaign: the second campaign's first
    // mission is open although the first campaign is not complete. Whether a campaign itself can
    // be entered is a separate question for campaign_available.
    EXPECT_TRUE(mission_available(lists, 0, 0));
    EXPECT_TRUE(mission_available(lists, 1, 0));  // each campaign opens with its first mission
}

}  // namespace
}  // namespace halvore::world
