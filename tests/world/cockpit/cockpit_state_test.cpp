// The cockpit state of the synthetic mission, and its key pages, labels and settings.
#include "world/cockpit/cockpit_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/keys/tables.hpp"

namespace halvore::world {
namespace {

using keys::KeyBinding;

// The second base row has SCAN_NULL in both places: it adds no label but does not end the list
// either, so F4 from the user rows still follows F1. An empty text for a scan code does end it.
TEST(CockpitKeys, LabelsOfEveryBindingUpToTheFirstWithoutOne) {
    keys::KeyBindings b;
    b.base = {{"CMD_HELP", "SCAN_NULL", "SCAN_F1"}, {"CMD_HELP", "SCAN_NULL", "SCAN_NULL"}, {"CMD_PAGER", "SCAN_NULL", "SCAN_F2"}};
    b.user = {{"CMD_HELP", "SCAN_NULL", "SCAN_F4"}};
    EXPECT_EQ(command_labels({}, b, "CMD_HELP"), (std::vector<std::string>{"F1", "F4"}));
    keys::KeyTexts silent;
    silent.scan_labels["SCAN_F1"] = "";
    EXPECT_TRUE(command_labels(silent, b, "CMD_HELP").empty());  // F4 is not shown after an unlabelled F1

    const auto rows = key_page_rows({}, silent, b);
    EXPECT_EQ(rows[0], (HelpRow{"FREQUENTLY USED KEYS", std::nullopt, 0xFFFFFF00, 1.0f}));
    EXPECT_EQ(rows[2].text, "To Save, Load or Quit use Esc key.");
    EXPECT_EQ(rows[4].text, "HUMAN CONTROLS");
    // Command rows carry an extra and headings do not, so counting the extras counts the commands.
    // The walk command has to appear twice.
    std::size_t walk_rows = 0, commands = 0;
    for (const HelpRow& row : rows) {
        commands += row.extra.has_value();
        walk_rows += row.text == keys::command_help_text(silent, *keys::command_row("OWN_WALK_STRAIGHT"));
    }
    EXPECT_EQ(walk_rows, 2u);
    EXPECT_EQ(commands, 64u);  // 5 + 10 + 13 + 36
    // Finds the first row with this text. The blank F1 label ends the label list at once, so the
    // row shows the placeholder although F4 is bound as well.
    const auto help = std::find_if(rows.begin(), rows.end(), [&](const HelpRow& r) {
        return r.text == keys::command_help_text(silent, *keys::command_row("CMD_HELP"));
    });
    ASSERT_NE(help, rows.end());
    EXPECT_EQ(help->extra, "< empty >");
    EXPECT_EQ(help->spacing, 1.5f);
}

TEST(CockpitKeys, MapAlphaSetting) {
    // Numbers are held to a range: 12 is raised to 30 and 300 lowered to 255. Text that is no
    // number, or one too large for 32 bits, gives the same 128 as no setting, not the nearest
    // limit.
    const std::pair<std::optional<std::string_view>, std::int32_t> cases[] = {
        {"12", 30}, {"300", 255}, {"abc", 128}, {"+200", 200}, {std::nullopt, 128}, {"", 128}, {"99999999999", 128}};
    for (const auto& [value, alpha] : cases) EXPECT_EQ(map_alpha_setting(value), alpha) << value.value_or("(none)");
}

class CockpitState : public test_game::SyntheticGame {};

TEST_F(CockpitState, BuiltFromTheSyntheticMission) {
    const auto folder = game_ / test::kSyntheticMission;
    const auto bytes = test::read_file_bytes(folder / "data.tma");
    const auto mission = formats::read_mission_file(bytes, "data.tma");
    ASSERT_TRUE(mission);
    auto built = play_from_mission(game_, *mission, folder / "data.tma", {}, {});
    ASSERT_TRUE(built && *built);
    Play& play = **built;
    std::vector<std::string> faults;
    // The key maps must be in the play before the cockpit is built, since its key labels and help
    // rows are made from them.
    play.assembly.key_maps = keys::load_ui_key_maps(game_, faults);
    const auto pages = load_game_ui_textures(game_);
    ASSERT_TRUE(pages);
    const auto cockpit = build_cockpit_state(game_, *pages, play);
    ASSERT_TRUE(cockpit) << cockpit.error().report();
    EXPECT_EQ(cockpit->texts.at(1541), "Message");
    EXPECT_TRUE(find_sprite(cockpit->skin, "CCRES_FRAME_CORNER_1"));
    EXPECT_TRUE(find_sprite(cockpit->skin, "hq_page_mark"));
    EXPECT_EQ(cockpit->key_labels.at("CMD_HELP"), "F1");
    EXPECT_EQ(cockpit->page_index.at("ccres"), 4);
    EXPECT_EQ(cockpit->map.alpha, 128);
    EXPECT_TRUE(cockpit->hardware_cursor);
    EXPECT_EQ(cockpit->water_level, test::kSyntheticWaterLevel);
    // F3 comes from the loaded key maps; the first test's bindings have no key for this row, and
    // there it names Esc.
    EXPECT_EQ(cockpit->help.rows[1][2].text, "To Save, Load or Quit use F3 key.");

    // The skin is the one part the cockpit cannot go without.
    std::filesystem::remove(game_ / "ui/hq.cfg");
    // The pages and the play are already loaded, so it is the build itself that misses the file.
    // This stays last because it changes the game folder.
    EXPECT_FALSE(build_cockpit_state(game_, *pages, play));
}

}  // namespace
}  // namespace halvore::world
