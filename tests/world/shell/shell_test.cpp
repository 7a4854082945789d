/*
 * Drives the game's menu shell as plain data, with no window: a Shell value takes keys, pointer
 * moves and actions, changes its own state, and queues events that shell_tick hands out. The
 * mission lists come first, because they decide what the shell opens with and which rows can be
 * chosen. Menus are snapshots made by build_shell_menu from the current state, so a test builds a
 * new one after changing the shell. Times are absolute milliseconds and come in through creation
 * and the ticks alone, so many tests tick once just to empty the queue and set the clock before
 * the step they measure.
 */
#include <cmath>
#include <tuple>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "world/keys/bindings.hpp"
#include "world/keys/keymap.hpp"
#include "world/shell/controls.hpp"
#include "world/shell/menu.hpp"
#include "world/shell/missions.hpp"
#include "world/shell/shell.hpp"
#include "world/shell/stats.hpp"
#include "world/shell/video.hpp"

namespace halvore::world {
namespace {

using test::TempDir;
using Kind = ShellWidgetId::Kind;
namespace ev = shell_event;

// ---- Mission lists -----------------------------------------------------------------------------

void write_mission_folder(const TempDir& game, const std::string& folder, std::string_view descr) {
    // The title comes from the folder's descr file, so this single file is enough for a folder to
    // be listed.
    game.write(folder + "/descr", descr);
}

// Campaigns are counted from 00, missions and single missions from 01, and a list stops at the
// first number without a descr. Folders after a gap stay hidden even if they are complete.
TEST(MissionLists, NumberedFoldersTitlesAndGaps) {
    TempDir game;
    // Only the first line counts, with its blanks and carriage return trimmed: this text becomes
    // "First war".
    write_mission_folder(game, "MISSIONS/CAMPAIGN/CAMPAIGN.00", "  First war  \r\nmore");
    write_mission_folder(game, "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01", "One\n");
    // The folder is in lower case on disk, yet the entry's path reads Mission.02. The listed path
    // is built from the number, not copied from the disk's spelling.
    write_mission_folder(game, "MISSIONS/CAMPAIGN/CAMPAIGN.00/mission.02", "Two");
    write_mission_folder(game, "MISSIONS/CAMPAIGN/campaign.01", "Second");  // found without regard to case
    std::filesystem::create_directories(game.path() / "MISSIONS/CAMPAIGN/CAMPAIGN.02");  // no descr: the list ends
    write_mission_folder(game, "MISSIONS/CAMPAIGN/CAMPAIGN.03", "Hidden");
    // Titles are cut at 127 characters, so 200 come back as 127. Single.02 is missing, which ends
    // the singles before Single.03.
    write_mission_folder(game, "MISSIONS/Single.01", std::string(200, 'x'));
    write_mission_folder(game, "MISSIONS/Single.03", "Hidden");

    // The progress is not checked against the folders: "a_" names no mission here and still
    // arrives unchanged in the lists' completed set.
    const auto lists = load_mission_lists(game.path(), CampaignProgress{{"a_"}, false});
    ASSERT_EQ(lists.campaigns.size(), 2u);
    EXPECT_EQ(lists.campaigns[0].title, "First war");
    EXPECT_EQ(lists.campaigns[0].missions,
              (std::vector<MissionEntry>{{"One", "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01"},
                                         {"Two", "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.02"}}));
    // A campaign without any mission folder is still listed, so later campaigns keep their index.
    EXPECT_TRUE(lists.campaigns[1].missions.empty());
    ASSERT_EQ(lists.singles.size(), 1u);
    EXPECT_EQ(lists.singles[0].title, std::string(127, 'x'));
    EXPECT_EQ(lists.singles[0].path, "MISSIONS/Single.01");
    EXPECT_EQ(lists.completed, std::set<std::string>{"a_"});
    // A folder that is not there reads as an empty text, not as an error.
    EXPECT_EQ(read_mission_descr(game.path() / "nowhere"), "");
}

// Each campaign entry keeps its place and title; its folder's missions follow, none for a
// folder that is not there.
TEST(MissionLists, CampaignMissionsPairEachEntryWithItsFolders) {
    TempDir game;
    write_mission_folder(game, "A/Mission.01", "One");
    write_mission_folder(game, "A/Mission.02", "Two");
    write_mission_folder(game, "B/Mission.02", "Hidden");  // no Mission.01: the list is empty
    // The result keeps the order given, not the folders' order, and " Second " keeps its blanks,
    // unlike a title read from descr. "../A" gets no missions although A has two, because the path
    // leaves the game folder.
    const std::vector<Campaign> campaigns =
        campaign_missions(game.path(), {{" Second ", "B"}, {"First", "A"}, {"Gone", "C"}, {"Out", "../A"}});
    EXPECT_EQ(campaigns, (std::vector<Campaign>{{" Second ", {}},
                                                {"First", {{"One", "A/Mission.01"}, {"Two", "A/Mission.02"}}},
                                                {"Gone", {}},
                                                {"Out", {}}}));
    EXPECT_TRUE(campaign_missions(game.path(), {}).empty());
}

// Three campaigns in spite of the name: two with missions and an empty one between them. Tests use
// the indexes 0 to 2 directly, so adding or moving an entry here changes what they check.
MissionLists two_campaigns() {
    MissionLists lists;
    const auto mission = [](int c, int m) {
        return MissionEntry{"M" + std::to_string(m), "MISSIONS/CAMPAIGN/CAMPAIGN.0" + std::to_string(c) + "/Mission.0" +
                                                         std::to_string(m)};
    };
    lists.campaigns = {{"A", {mission(0, 1), mission(0, 2)}}, {"Empty", {}}, {"C", {mission(2, 1)}}};
    lists.singles = {{"S1", "MISSIONS/Single.01"}, {"S2", "MISSIONS/Single.02"}};
    return lists;
}

// A mission opens when the one before it is complete, and a campaign when the campaigns before it
// are. An index one past the end is a question of its own: it asks whether the whole list is
// complete.
TEST(MissionLists, WhatIsOpen) {
    auto lists = two_campaigns();
    EXPECT_TRUE(campaign_available(lists, 0));
    EXPECT_FALSE(campaign_available(lists, 1));
    EXPECT_FALSE(mission_available(lists, 0, 1));
    EXPECT_TRUE(mission_available(lists, 0, 0));
    EXPECT_EQ(campaign_next_mission(lists, 0), 0u);
    // An empty campaign has no mission to offer, so there is no index to return.
    EXPECT_EQ(campaign_next_mission(lists, 1), std::nullopt);

    // Completed missions are stored as keys made by path_to_lower_key. A raw path put into the set
    // would match nothing.
    lists.completed = {path_to_lower_key("MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01")};
    EXPECT_TRUE(mission_available(lists, 0, 1));
    EXPECT_FALSE(mission_available(lists, 0, 2));  // the whole campaign is not complete
    EXPECT_EQ(campaign_next_mission(lists, 0), 1u);
    // Lower case and a trailing slash make the same key as the listed path, so this marks the
    // second mission complete. Index 2, false above, now answers true.
    lists.completed.insert(path_to_lower_key("missions/campaign/campaign.00/mission.02/"));
    EXPECT_TRUE(mission_available(lists, 0, 2));
    EXPECT_FALSE(mission_available(lists, 0, 3));
    EXPECT_TRUE(campaign_available(lists, 1));
    EXPECT_TRUE(campaign_available(lists, 2));  // the empty campaign holds nothing back
    // There are three campaigns, so 3 is the index one past the end. It stays false because
    // campaign C's mission is not complete, and 4 lies outside the list altogether.
    EXPECT_FALSE(campaign_available(lists, 3));  // not every campaign is complete
    EXPECT_FALSE(campaign_available(lists, 4));
    EXPECT_EQ(campaign_next_mission(lists, 0), 0u);  // all complete: the first again

    MissionLists all = two_campaigns();
    // The flag opens every entry that exists without any progress, but index 3 has no campaign
    // behind it and stays closed.
    all.all_available = true;
    EXPECT_TRUE(campaign_available(all, 2));
    EXPECT_TRUE(mission_available(all, 0, 1));
    EXPECT_FALSE(mission_available(all, 3, 0));
}

TEST(MissionLists, FindingAndMarking) {
    const auto lists = two_campaigns();
    // The search ignores case, the kind of slash, and a slash at either end. The result tells a
    // single mission from a campaign mission, with indexes counted from 0, so Single.02 is index
    // 1.
    EXPECT_EQ(find_mission(lists, "missions\\single.02\\"), (std::optional<MissionPlace>{SingleMission{1}}));
    EXPECT_EQ(find_mission(lists, "/MISSIONS/CAMPAIGN/CAMPAIGN.02/MISSION.01"),
              (std::optional<MissionPlace>{CampaignMission{2, 0}}));
    EXPECT_EQ(find_mission(lists, "MISSIONS/Single.09"), std::nullopt);
    CampaignProgress progress;
    mark_mission_complete(progress, "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01");
    // Another spelling of the same path must not add a second entry. In the key, slashes,
    // backslashes and dots become underscores, letters become lower case, and one underscore
    // closes it.
    mark_mission_complete(progress, "MISSIONS\\CAMPAIGN\\CAMPAIGN.00\\Mission.01\\");
    EXPECT_EQ(progress.completed, std::set<std::string>{"missions_campaign_campaign_00_mission_01_"});
}

// ---- The shell ---------------------------------------------------------------------------------

ShellDisplay display() {
    ShellDisplay d;
    d.adapter_name = "Test adapter";
    // 600x800 has as many pixels as 800x600, 480000 in both. The video test needs this pair to
    // show that stepping through the sizes passes over such a tie.
    d.display_modes = {{640, 480}, {800, 600}, {600, 800}, {1024, 768}};
    d.window_size = {800, 600};
    d.video = {800, 600, false, true, true};
    return d;
}

// A shell whose opening wipe (seed 4: both sweeps, 1500 ms) is over and whose queue is empty.
Shell idle_shell(MissionLists lists = two_campaigns(), std::optional<LastMission> last = std::nullopt,
                 GameSettings settings = {}) {
    // Seed 4 and start time 0 are fixed so that the length of the wipe is known.
    Shell s = create_shell({}, std::move(lists), settings, display(), last, 4, 0);
    // The events returned here, the opening sound among them, are dropped on purpose. The clock
    // now stands at 2000, so tests go on from there with later times.
    shell_tick(s, 2000);
    return s;
}

// Keeps the names of the sounds in the order they were queued and passes over other events, so a
// test can check what is heard without listing everything else.
std::vector<std::string_view> sounds(const std::vector<ShellEvent>& events) {
    std::vector<std::string_view> out;
    for (const auto& e : events)
        if (const auto* p = std::get_if<ev::PlaySound>(&e)) out.push_back(p->name);
    return out;
}

// The middle of a row lies clear of the arrows at its two ends, so a click here means the row
// itself.
glm::vec2 row_point(const ShellMenu& m, std::size_t row) { return {(m.left + m.right) / 2, m.rows[row].y + 5}; }

TEST(Shell, CreationPlacesTheLastMission) {
    // The seed picks the sweeps and the wipe's length: 12 gives the same 1500 ms as 4, while seed
    // 1 at the end of this test gives 1500 - 533.3, about 967 ms.
    Shell fresh = create_shell({}, two_campaigns(), {}, display(), std::nullopt, 8 + 4, 10);
    EXPECT_EQ(fresh.screen.kind, ShellScreenKind::Main);
    EXPECT_TRUE(fresh.focus.is_none());
    EXPECT_EQ(fresh.events, (std::vector<ShellEvent>{ev::PlaySound{kSoundMissionStart}}));
    EXPECT_EQ(fresh.transition_start, 10.0);
    EXPECT_EQ(std::pair(fresh.sweep_y, fresh.sweep_x), (std::pair<std::uint8_t, std::uint8_t>{0, 0}));
    EXPECT_DOUBLE_EQ(shell_wipe_ms(fresh), 1500.0);

    struct Case {
        std::optional<LastMission> last;
        ShellScreen screen;
        std::size_t focus_row;
    };
    auto lists = two_campaigns();
    // With the first mission complete the second is open, but the campaign is not finished and the
    // next one stays closed. The cases below rest on this state.
    lists.completed = {path_to_lower_key(lists.campaigns[0].missions[0].path)};
    // The bool says whether the mission was won. A lost mission is focused again, so Mission.02
    // lost gives row 1; a won one passes the focus on, so Mission.01 won gives row 1 as well.
    const Case cases[] = {
        {LastMission{"MISSIONS/Single.02", false}, {ShellScreenKind::Singles}, 1},
        {LastMission{"MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.02", false}, {ShellScreenKind::Missions, 0}, 1},
        {LastMission{"MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01", true}, {ShellScreenKind::Missions, 0}, 1},
        // The campaign's last mission won but the next campaign is not open: the same list.
        {LastMission{"MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.02", true}, {ShellScreenKind::Missions, 0}, 1},
    };
    for (const auto& c : cases) {
        const Shell s = create_shell({}, lists, {}, display(), c.last, 0, 0);
        EXPECT_EQ(s.screen, c.screen) << c.last->path;
        EXPECT_EQ(s.focus, ShellWidgetId::row(c.focus_row)) << c.last->path;
    }
    // Now the whole campaign is complete, so winning its last mission leads to the campaign list
    // with the next campaign focused. That campaign has no missions, and it is not skipped for
    // that.
    lists.completed.insert(path_to_lower_key(lists.campaigns[0].missions[1].path));
    const Shell next = create_shell({}, lists, {}, display(), LastMission{lists.campaigns[0].missions[1].path, true}, 0, 0);
    EXPECT_EQ(next.screen.kind, ShellScreenKind::Campaigns);
    EXPECT_EQ(next.focus, ShellWidgetId::row(1));
    // A path that is in none of the lists gives no place to return to, so the shell opens on the
    // main screen.
    const Shell nowhere = create_shell({}, lists, {}, display(), LastMission{"MISSIONS/Else", true}, 1, 0);
    EXPECT_EQ(nowhere.screen.kind, ShellScreenKind::Main);
    EXPECT_DOUBLE_EQ(shell_wipe_ms(nowhere), 1500.0 - 16 * 100.0 / 3);
}

TEST(Shell, HitTest) {
    Shell s = idle_shell();
    const ShellMenu main = build_shell_menu(s);
    EXPECT_EQ(shell_widget_at(main, row_point(main, 1)), ShellWidgetId::row(1));
    EXPECT_TRUE(shell_widget_at(main, row_point(main, 0)).is_none());  // disabled
    // Rows end at the menu's left edge: one unit outside it nothing is hit, although the height is
    // right.
    EXPECT_TRUE(shell_widget_at(main, {main.left - 1, main.rows[1].y}).is_none());
    EXPECT_TRUE(shell_widget_at(main, {-50, -50}).is_none());

    s.screen = {ShellScreenKind::Start};
    const ShellMenu start = build_shell_menu(s);
    const float y = start.rows[3].y + 1;
    // The arrows lie 58 units in from the sides. Both are part of row 3, so they are tested before
    // the row: at left + 58 the arrow answers, at left + 92 the row.
    EXPECT_EQ(shell_widget_at(start, {start.left + 58, y}), ShellWidgetId::left_arrow(3));
    EXPECT_EQ(shell_widget_at(start, {start.right - 59, y}), ShellWidgetId::right_arrow(3));
    EXPECT_EQ(shell_widget_at(start, {start.left + 92, y}), ShellWidgetId::row(3));
    // A button is 34 units wide, counted from its first column: offset 33 still hits and offset 34
    // misses. Downwards it has ended by 25 units below the top of the bar.
    EXPECT_EQ(shell_widget_at(start, {start.left + 58 + 33, start.bar_top + 1}), ShellWidgetId::button(0, 0));
    EXPECT_EQ(shell_widget_at(start, {start.left + 58 + 34, start.bar_top + 1}), ShellWidgetId::none());
    EXPECT_EQ(shell_widget_at(start, {start.left + 58, start.bar_top + 25}), ShellWidgetId::none());

    // Audio's two left buttons overlap by one unit: the lower index wins.
    s.screen = {ShellScreenKind::Audio};
    const ShellMenu audio = build_shell_menu(s);
    EXPECT_EQ(shell_widget_at(audio, {audio.left + 58 + 33, audio.bar_top}), ShellWidgetId::button(0, 0));
    EXPECT_EQ(shell_widget_at(audio, {audio.left + 58 + 34, audio.bar_top}), ShellWidgetId::button(0, 1));
    EXPECT_EQ(widget_action(audio, ShellWidgetId::button(0, 1)), (std::optional<ShellAction>{shell_action::AudioCancel{}}));
    // An id with no action behind it gives no action instead of failing, so a caller may ask about
    // any id it holds.
    EXPECT_EQ(widget_action(audio, ShellWidgetId::row(9)), std::nullopt);
    EXPECT_EQ(widget_action(audio, ShellWidgetId::button(1, 0)), std::nullopt);
}

TEST(Shell, HoldingAVolumeArrowRepeatsEvery100Ms) {
    Shell s = idle_shell();
    s.screen = {ShellScreenKind::Audio};
    const ShellMenu audio = build_shell_menu(s);
    // The arrow starts at left + 58, so 60 falls just inside it.
    const glm::vec2 left_arrow{audio.left + 60, audio.rows[0].y + 2};
    shell_mouse_button(s, left_arrow, true);
    // The press itself takes the first step, from 100 to 99, without waiting for a tick.
    EXPECT_EQ(s.edited_settings.sfx_volume, 99);
    EXPECT_EQ(s.events.size(), 3u);  // HILIGHT, AudioChanged, BUTTON_CLICK
    EXPECT_EQ(s.events[1], ShellEvent{ev::AudioChanged{s.edited_settings}});
    EXPECT_EQ(sounds(s.events), (std::vector<std::string_view>{kSoundHighlight, kSoundClick}));
    // The press carries no time, so the wait counts from the last tick at 2000. Nothing is due at
    // 2050; the ticks at 2100 and 2200 take one step each, giving 97.
    shell_tick(s, 2050);
    EXPECT_EQ(s.edited_settings.sfx_volume, 99);
    shell_tick(s, 2100);
    shell_tick(s, 2200);
    EXPECT_EQ(s.edited_settings.sfx_volume, 97);
    // Leaving the arrow stops the repeat although the button is still held down.
    shell_pointer_move(s, {left_arrow.x + 200, left_arrow.y});  // off the arrow
    shell_tick(s, 2400);
    EXPECT_EQ(s.edited_settings.sfx_volume, 97);
    // The screen works on edited_settings and announces each change so that it can be heard at
    // once, while settings keeps the accepted 100.
    EXPECT_EQ(s.settings.sfx_volume, 100);  // only accepting keeps it
    shell_key_input(s, ShellKey::Back);      // cancel: the previewed volume returns
    const auto events = shell_tick(s, 2500);
    // Cancelling has to send the accepted settings again, since whoever played the previews still
    // has volume 97.
    EXPECT_EQ(events.back(), ShellEvent{ev::AudioChanged{s.settings}});
    EXPECT_EQ(s.screen.kind, ShellScreenKind::Options);

    // A level arrow acts once, and is saved at once.
    s.screen = {ShellScreenKind::Start};
    const ShellMenu start = build_shell_menu(s);
    // The right arrow lies between 92 and 58 units from the right side, so 70 is well inside. The
    // change goes straight into settings, with no edited copy to accept.
    shell_mouse_button(s, {start.right - 70, start.rows[3].y + 2}, true);
    EXPECT_EQ(s.settings.level, 2u);
    // The button has been down for 500 ms by now, long enough for several repeats if this arrow
    // had them.
    shell_tick(s, 3000);
    EXPECT_EQ(s.settings.level, 2u);
}

TEST(Shell, KeysWalkTheMenusAndQuit) {
    Shell s = idle_shell();
    shell_key_input(s, ShellKey::Up);  // no focus: the last entry
    // The main menu has six rows, so the last is row 5. Going down from it passes over row 0,
    // which is disabled.
    EXPECT_EQ(s.focus, ShellWidgetId::row(5));
    shell_key_input(s, ShellKey::Down);  // wraps to the first enabled row
    EXPECT_EQ(s.focus, ShellWidgetId::row(1));
    shell_key_input(s, ShellKey::Left);  // no arrows here
    // Two moves give two highlight sounds, and the Left key adds none. This tick also sets the
    // clock to 2100, from which the closing wipe further down is timed.
    EXPECT_EQ(sounds(shell_tick(s, 2100)), (std::vector<std::string_view>{kSoundHighlight, kSoundHighlight}));

    // Back on the main screen asks whether to quit, and Back on that question returns. The third
    // press opens the question again so that it can be answered.
    shell_key_input(s, ShellKey::Back);
    EXPECT_EQ(s.screen.kind, ShellScreenKind::Quit);
    shell_key_input(s, ShellKey::Back);
    EXPECT_EQ(s.screen.kind, ShellScreenKind::Main);
    shell_key_input(s, ShellKey::Back);
    shell_key_input(s, ShellKey::Down);
    shell_key_input(s, ShellKey::Activate);  // "Yes"
    // Activating "Yes" does not quit yet: the answer is kept in choice while the wipe covers the
    // screen, and it becomes an event when the wipe is over.
    ASSERT_TRUE(s.choice);
    EXPECT_TRUE(s.transition_cover);
    EXPECT_EQ(std::pair(s.sweep_y, s.sweep_x), (std::pair<std::uint8_t, std::uint8_t>{1, 1}));
    // Empties the queue of the menu sounds, so the empty tick below also proves that the blocked
    // key and click queued nothing.
    shell_tick(s, 2200);
    shell_key_input(s, ShellKey::Back);  // blocked now
    shell_mouse_button(s, {100, 200}, true);
    EXPECT_EQ(s.screen.kind, ShellScreenKind::Quit);
    // The cover began at 2100 and lasts 1500 ms: at 3599 nothing comes out, at 3600 the quit event
    // does. The later tick at 9000 shows that it is given once.
    EXPECT_TRUE(shell_tick(s, 2100 + 1499).empty());
    EXPECT_EQ(shell_tick(s, 2100 + 1500), (std::vector<ShellEvent>{ev::QuitGame{}}));
    EXPECT_TRUE(shell_tick(s, 9000).empty());
}

TEST(Shell, OpeningACampaignFocusesItsNextMission) {
    auto lists = two_campaigns();
    lists.completed = {path_to_lower_key(lists.campaigns[0].missions[0].path)};
    Shell s = idle_shell(lists);
    s.screen = {ShellScreenKind::Campaigns};
    s.focus = ShellWidgetId::row(0);
    shell_key_input(s, ShellKey::Activate);
    EXPECT_EQ(s.screen, (ShellScreen{ShellScreenKind::Missions, 0}));
    // The first mission is complete, so the focus goes to the second, row 1, which is what
    // campaign_next_mission gives for these lists.
    EXPECT_EQ(s.focus, ShellWidgetId::row(1));
    const ShellMenu menu = build_shell_menu(s);
    EXPECT_EQ(menu.title, "Campaign : A");
    EXPECT_EQ(menu.background, "Pl00");
    // The closed campaign is a disabled row.
    s.screen = {ShellScreenKind::Campaigns};
    // Campaign A has one of its two missions complete, which keeps C in row 2 closed.
    EXPECT_FALSE(build_shell_menu(s).rows[2].enabled);
}

TEST(Shell, ListScreensScrollAndSlots) {
    // The action is just a filler: an entry needs one for its row to be enabled.
    std::vector<MenuEntry> six(6, MenuEntry{"x", shell_action::Scroll{0}});
    const ShellAction back = shell_action::GoTo{{ShellScreenKind::Main}};
    // Six rows fit on the screen, so a start of 3 is pulled back to 0 and neither scroll button
    // has an action.
    const ShellMenu m6 = build_list_screen(3, "Main", "t", six, back);
    EXPECT_EQ(m6.rows.size(), 6u);
    EXPECT_FALSE(m6.buttons->second[0].action);
    EXPECT_FALSE(m6.buttons->second[1].action);
    // The sum is 244 for six rows; the empty list checked further down puts the bar at 76.
    EXPECT_EQ(m6.bar_top, 42 + 31 + 28 * 5 + 31);
    auto seven = six;
    // An entry without an action becomes a disabled row but still takes its place in the list.
    seven.push_back({"last", std::nullopt});
    const ShellMenu m7 = build_list_screen(0, "Main", "t", seven, back);
    EXPECT_TRUE(m7.buttons->second[1].action);
    // Seven entries with six in view leave 1 as the last possible start, so 50 becomes 1. The last
    // entry is then visible, and scrolling up is possible.
    const ShellMenu end = build_list_screen(50, "Main", "t", seven, back);  // clamped from above
    EXPECT_EQ(end.rows.back().caption, "last");
    EXPECT_FALSE(end.rows.back().enabled);
    EXPECT_TRUE(end.buttons->second[0].action);
    EXPECT_EQ(build_list_screen(0, "Main", "t", {}, back).bar_top, 76);

    Shell s = idle_shell();
    // The bool says whether the slot can be loaded. A damaged save keeps its place with its text,
    // so the position of a row stays the number of its slot: row 1 loads slot 1.
    set_saved_games_list(s, {{"", false}, {"Mission 2, day 3", true}, {"the save is damaged", false}});
    s.screen = {ShellScreenKind::Load};
    const ShellMenu load = build_shell_menu(s);
    EXPECT_EQ(load.rows[0].caption, "empty");
    EXPECT_FALSE(load.rows[0].enabled);
    EXPECT_EQ(load.rows[1].action, (std::optional<ShellAction>{shell_action::LoadGame{1}}));
    EXPECT_FALSE(load.rows[2].enabled);

    // The second argument is the number of the first slot, so the third gets 20 + 2 = 22. The kind
    // tells an empty slot, 7, from one that can be loaded, 6.
    const auto items = slot_items(s.saved_games, 20);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].label, "empty");
    EXPECT_EQ(items[0].kind, 7);
    EXPECT_EQ(items[1].kind, 6);
    EXPECT_EQ(items[2].number, 22u);
    EXPECT_TRUE(slot_items({}, 0).empty());
}

TEST(Shell, CaptionsFromTheGamesTable) {
    Shell s = idle_shell();
    // A text in the table wins even when it is empty, which leaves row 1 without a caption. Ids
    // that are not in the table, such as the one for row 2, fall back to the built-in English.
    s.texts = {{6115, ""}, {6135, "Hauptmenü"}};
    const ShellMenu main = build_shell_menu(s);
    EXPECT_EQ(main.title, "Hauptmenü");
    EXPECT_EQ(main.rows[1].caption, "");
    EXPECT_EQ(main.rows[2].caption, "Load game");
    EXPECT_EQ(main.rows[5].y, 251);
    EXPECT_EQ(fill_caption_placeholder("%s and %s", "x"), "x and x");
    EXPECT_EQ(fill_caption_placeholder("none", "x"), "none");
    // A doubled percent sign is not an escape: the first one stays as it is, the "%s" after it is
    // replaced, and the last "s" is left over.
    EXPECT_EQ(fill_caption_placeholder("%%ss", "x"), "%xs");
    // Customize controls waits for the key bindings.
    s.screen = {ShellScreenKind::Options};
    EXPECT_FALSE(build_shell_menu(s).rows[2].enabled);
    refresh_controls_screen(s, keys::add_extra_defaults(keys::built_in_bindings()), {});
    EXPECT_TRUE(build_shell_menu(s).rows[2].enabled);
}

TEST(Shell, VideoScreenPreviewsAndCancels) {
    Shell s = idle_shell();
    s.screen = {ShellScreenKind::Video};
    ShellMenu menu = build_shell_menu(s);
    EXPECT_EQ(menu.rows[1].caption, "800x600x32");
    // From 800x600 there is a smaller size, 640x480, and a larger one, 1024x768, so both arrows
    // work. At either end of the list the arrow pointing outwards loses its action.
    EXPECT_TRUE(menu.rows[1].left_action && menu.rows[1].right_action);
    EXPECT_EQ(menu.rows[8].y, 300);
    EXPECT_EQ(menu.bar_top, 331);
    activate_shell_item(s, shell_action::VideoEdit{VideoAction::ResolutionUp});  // 600x800 ties: skipped
    EXPECT_EQ(std::pair(s.edited_video.width, s.edited_video.height), (std::pair<std::uint32_t, std::uint32_t>{1024, 768}));
    EXPECT_FALSE(build_shell_menu(s).rows[1].right_action);
    // Two steps down go from 1024x768 over 800x600 to 640x480, passing over the tie in this
    // direction too.
    activate_shell_item(s, shell_action::VideoEdit{VideoAction::ResolutionDown});
    activate_shell_item(s, shell_action::VideoEdit{VideoAction::ResolutionDown});
    EXPECT_EQ(s.edited_video.width, 640u);
    EXPECT_FALSE(build_shell_menu(s).rows[1].left_action);
    // In full screen the row for the window's size is disabled.
    activate_shell_item(s, shell_action::VideoEdit{VideoAction::ToggleFullscreen});
    EXPECT_FALSE(build_shell_menu(s).rows[1].enabled);
    // Empties the queue of the previews made so far, since the events are counted next.
    shell_tick(s, 2100);

    // Toggling reflections twice and cancelling queues nothing but the previews.
    s.edited_video = s.video;
    activate_shell_item(s, shell_action::VideoEdit{VideoAction::ToggleReflections});
    activate_shell_item(s, shell_action::VideoEdit{VideoAction::ToggleReflections});
    activate_shell_item(s, shell_action::VideoEdit{VideoAction::Cancel});
    // One preview for each toggle. After two toggles the edited video equals the accepted one, so
    // Cancel has nothing to take back and adds no event.
    EXPECT_EQ(shell_tick(s, 2200).size(), 2u);
    EXPECT_EQ(s.screen.kind, ShellScreenKind::Options);

    s.screen = {ShellScreenKind::Video};
    const ShellMenu video = build_shell_menu(s);
    shell_mouse_button(s, row_point(video, 7), true);  // a check box plays its own sound
    EXPECT_EQ(sounds(shell_tick(s, 2300)), (std::vector<std::string_view>{kSoundHighlight, kSoundCheckbox}));
    // Accept copies the edited video over the accepted one and then sends it. Calling
    // activate_shell_item directly plays no click, so this is the single event of the tick.
    activate_shell_item(s, shell_action::VideoEdit{VideoAction::Accept});
    EXPECT_FALSE(s.video.subtitles);
    EXPECT_EQ(shell_tick(s, 2400), (std::vector<ShellEvent>{ev::VideoAccepted{s.video}}));
}

TEST(Shell, TheSameScriptGivesTheSameEventsAndStates) {
    const auto run = [] {
        Shell s = idle_shell();
        refresh_controls_screen(s, keys::add_extra_defaults(keys::built_in_bindings()), {});
        std::vector<ShellEvent> events;
        // The keys visit several screens, change values, and go back, so that leftover state from
        // one screen would show in the next.
        const ShellKey script[] = {ShellKey::Down, ShellKey::Down, ShellKey::Down, ShellKey::Activate, ShellKey::Down,
                                   ShellKey::Activate, ShellKey::Right, ShellKey::Right, ShellKey::Back,
                                   ShellKey::Down, ShellKey::Down, ShellKey::Activate, ShellKey::Left, ShellKey::Back,
                                   ShellKey::Back, ShellKey::Up, ShellKey::Activate, ShellKey::Down, ShellKey::Activate};
        double now = 2000;
        for (const ShellKey key : script) {
            shell_key_input(s, key);
            // The pointer moves down by two units for each key, from 80 to 116, so it competes
            // with the keys for the focus.
            shell_pointer_move(s, {200, static_cast<float>(now) / 20 - 20});
            now += 40;
            for (auto& e : shell_tick(s, now)) events.push_back(std::move(e));
        }
        // Sixty more ticks of 40 ms cover 2400 ms, longer than a 1500 ms wipe, so a choice made by
        // the last keys still comes out as an event.
        for (int i = 0; i < 60; ++i, now += 40)
            for (auto& e : shell_tick(s, now)) events.push_back(std::move(e));
        return std::tuple(events, s.screen, s.focus, s.settings, s.edited_video, s.controls.working);
    };
    const auto first = run();
    EXPECT_EQ(first, run());
    // Without this check, two runs that did nothing would count as equal.
    EXPECT_FALSE(std::get<0>(first).empty());
}

// ---- Controls ----------------------------------------------------------------------------------

Shell controls_shell() {
    Shell s = idle_shell();
    // The bindings are filled in before the screen is set by hand, because the Options row that
    // leads here stays disabled without them. They hold no user keys, so any found later were
    // bound by the test.
    refresh_controls_screen(s, keys::add_extra_defaults(keys::built_in_bindings()), {});
    s.screen = {ShellScreenKind::Controls};
    return s;
}

TEST(Controls, ScreenRowsTabsAndButtons) {
    Shell s = controls_shell();
    ShellMenu menu = build_shell_menu(s);
    ASSERT_EQ(menu.rows.size(), 6u);  // five commands and the tabs
    EXPECT_EQ(menu.rows[0].style, RowStyle::KeyRow);
    EXPECT_EQ(menu.rows[0].caption, "Sidestep left");
    EXPECT_EQ(menu.rows[5].style, RowStyle::Tabs);
    EXPECT_EQ(menu.rows[5].slots.size(), 4u);
    EXPECT_TRUE(menu.rows[5].slots[0].current);
    EXPECT_FALSE(menu.buttons->first[2].action);  // no own keys yet
    EXPECT_EQ(controls_status_text(s), "HUMAN CONTROLS");
    // The last of the four tabs, one unit inside its left edge: 58 units of margin and 34 of width
    // from the right side.
    const glm::vec2 tab3{menu.right - 58 - 34 + 1, 43};
    EXPECT_EQ(shell_widget_at(menu, tab3), ShellWidgetId::slot(5, 3));
    // Pointing at a tab shows its name in the status line without changing the page; the press
    // below does that.
    shell_pointer_move(s, tab3);
    EXPECT_EQ(controls_status_text(s), "Miscellaneous");
    shell_mouse_button(s, tab3, true);
    EXPECT_EQ(s.controls.page, 3u);
    menu = build_shell_menu(s);
    // Six commands and the tabs. The page has more commands than fit, so the button for scrolling
    // down has an action.
    EXPECT_EQ(menu.rows.size(), 7u);
    EXPECT_TRUE(menu.buttons->second[1].action);
    EXPECT_EQ(controls_status_text(Shell{}), std::nullopt);
}

TEST(Controls, ARowIsUnboundWhenAnyOfItsCommandsHasNoKeyInForce) {
    keys::KeyBindings bindings = keys::built_in_bindings();
    // The key is looked up instead of written out, so the test still takes away the right one if
    // the built-in bindings change.
    const std::string left = keys::command_bindings(bindings, "CMD_OBJ_MOVE_LEFT").front().key;
    const std::vector<ControlsRowSource> rows = {
        {"walk", {"CMD_OBJ_MOVE_LEFT", "CMD_OBJ_MOVE_RIGHT"}}, {"none", {}}, {"nowhere", {"NO_SUCH_COMMAND"}}};
    // The second argument marks the current row, here "nowhere"; the call further down passes
    // none, and no row is marked.
    auto shown = control_rows(rows, 2, bindings);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].label, "walk");
    EXPECT_FALSE(shown[0].unbound);
    EXPECT_FALSE(shown[1].unbound);  // no command, none without a key
    EXPECT_TRUE(shown[2].unbound);
    EXPECT_TRUE(shown[2].current);
    EXPECT_FALSE(shown[0].current);

    // The user's binding that takes the left key away leaves the left command without one; a user
    // binding to SCAN_NULL gives no key either.
    bindings.user.push_back(keys::KeyBinding{"CMD_OBJ_MOVE_RIGHT", "SCAN_NULL", left});
    bindings.user.push_back(keys::KeyBinding{"CMD_OBJ_MOVE_LEFT", "SCAN_NULL", "SCAN_NULL"});
    shown = control_rows(rows, std::nullopt, bindings);
    // The right command still has a key, but one command without a key is enough to mark the whole
    // row.
    EXPECT_TRUE(shown[0].unbound);
    EXPECT_FALSE(shown[2].current);
}

TEST(Controls, CapturingAndBindingAKey) {
    Shell s = controls_shell();
    shell_key_input(s, ShellKey::Down);
    shell_key_input(s, ShellKey::Activate);  // capture the first command
    ASSERT_EQ(s.controls.capture, "CMD_OBJ_MOVE_LEFT");
    EXPECT_EQ(controls_status_text(s), "Press a key for: Sidestep left. Esc leaves it as it is.");
    shell_pointer_move(s, {300, 300});  // ignored while capturing
    EXPECT_EQ(s.focus, ShellWidgetId::row(0));
    shell_key_input(s, ShellKey::Down);  // ignored
    EXPECT_EQ(s.focus, ShellWidgetId::row(0));

    const auto before = command_key_labels(s.controls, "CMD_OBJ_MOVE_RIGHT");
    ASSERT_TRUE(before);
    // Taking a key that already serves another command is what brings up the message checked
    // below.
    const std::string right_key = keys::command_bindings(s.controls.working, "CMD_OBJ_MOVE_RIGHT").front().key;
    assign_key_on_controls_screen(s, right_key, std::string_view("SCAN_LALT"));  // the human page keeps no hold key
    EXPECT_FALSE(s.controls.capture);
    ASSERT_TRUE(s.controls.message);
    // Only the fixed words are compared, since the names of the keys come from the bindings.
    EXPECT_NE(s.controls.message->find(" was for: Sidestep right. That has "), std::string::npos) << *s.controls.message;
    EXPECT_TRUE(s.controls.message->ends_with(" now."));
    EXPECT_TRUE(build_shell_menu(s).buttons->first[2].action);  // own keys now

    // Escape while waiting leaves the keys; a second Escape cancels and drops every edit.
    shell_key_input(s, ShellKey::Activate);
    shell_key_input(s, ShellKey::Back);
    EXPECT_FALSE(s.controls.capture);
    EXPECT_EQ(s.screen.kind, ShellScreenKind::Controls);
    shell_key_input(s, ShellKey::Back);
    EXPECT_EQ(s.screen.kind, ShellScreenKind::Options);
    // Cancel replaces the working copy with the committed one, which also drops the key bound
    // above.
    EXPECT_EQ(s.controls.working, s.controls.committed);
    EXPECT_TRUE(s.controls.working.user.empty());
}

TEST(Controls, AcceptDefaultsPagesAndScrolling) {
    Shell s = controls_shell();
    // The edit starts the capture directly, so the command need not be on the visible page.
    // bind_captured_key then needs that capture to know which command gets the key.
    activate_shell_item(s, shell_action::ControlsEdit{controls_edit::Capture{"CMD_HELP"}});
    bind_captured_key(s.controls, "SCAN_F12", std::nullopt);
    activate_shell_item(s, shell_action::ControlsEdit{controls_edit::Defaults{}});
    EXPECT_TRUE(s.controls.working.user.empty());
    // Defaults has just removed the first binding, so the key is bound again to give Accept
    // something to commit.
    activate_shell_item(s, shell_action::ControlsEdit{controls_edit::Capture{"CMD_HELP"}});
    bind_captured_key(s.controls, "SCAN_F12", std::nullopt);
    shell_tick(s, 2100);
    activate_shell_item(s, shell_action::ControlsEdit{controls_edit::Accept{}});
    const auto events = shell_tick(s, 2200);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<ev::KeysChanged>(events[0]).bindings, s.controls.committed);
    EXPECT_FALSE(s.controls.committed.user.empty());

    s.screen = {ShellScreenKind::Controls};
    // The four pages form a ring: Left from page 0 leads to 3, Right from 3 back to 0. Changing
    // the page puts the focus on the first row.
    shell_key_input(s, ShellKey::Left);  // page 0 -> 3
    EXPECT_EQ(s.controls.page, 3u);
    EXPECT_EQ(s.focus, ShellWidgetId::row(0));
    shell_key_input(s, ShellKey::Right);
    EXPECT_EQ(s.controls.page, 0u);
    activate_shell_item(s, shell_action::ControlsEdit{controls_edit::Page{3}});
    // Page 3 shows six commands with the tabs below them, so row 5 is the last visible command.
    // Down moves the list under the focus, which stays on row 5.
    s.focus = ShellWidgetId::row(5);
    shell_key_input(s, ShellKey::Down);  // the sixth visible command scrolls the list
    EXPECT_EQ(s.scroll, 1u);
    EXPECT_EQ(s.focus, ShellWidgetId::row(5));
    scroll_controls_list(s, 1000);
    // Scrolling stops with the last six commands in view: 30 above them and 6 shown make 36. In
    // the other direction it stops at 0.
    EXPECT_EQ(s.scroll, 30u);
    scroll_controls_list(s, -1000);
    EXPECT_EQ(s.scroll, 0u);
}

// ---- Design statistics -------------------------------------------------------------------------

TEST(DesignStats, Texts) {
    // Weights are divided by 1000 and halves go to the even number, so 1.5 and 2.5 both show as 2.
    // The speed is multiplied by 3.6, so 10 gives 36. The fourth value is placed in 20 to 80, (50
    // - 20) / 60 = 50 %, and the fifth in 0 to 100.
    const auto t = format_design_stats({1500, 2500, 10, 50, 25, 0, 0, 7.5f}, 0, 100, 20, 80);
    EXPECT_EQ(t, (std::array<std::string, 5>{"2 / 2 t", "36 kph", "50 %", "25 %", "8 m"}));
    // A value that is not a number shows as 0 instead of reaching the text. The two percentages
    // sit exactly on the ends of their ranges, 20 of 20 to 80 and 100 of 0 to 100.
    const auto ends = format_design_stats({0, 0, NAN, 20, 100, 0, 0, NAN}, 0, 100, 20, 80);
    EXPECT_EQ(ends[1], "0 kph");
    EXPECT_EQ(ends[2], "0 %");
    EXPECT_EQ(ends[3], "100 %");
    EXPECT_EQ(ends[4], "0 m");
    // With the bounds the wrong way round, the first one decides: 5 and 9 lie below 10 and give 0
    // %, while 11 in the next check lies above it and gives 100 %.
    const auto reversed = format_design_stats({0, 0, 0, 5, 9, 0, 0, 0}, 10, 2, 10, 2);
    EXPECT_EQ(reversed[2], "0 %");
    EXPECT_EQ(reversed[3], "0 %");
    EXPECT_EQ(format_design_stats({0, 0, 0, 11, 0, 0, 0, 0}, 0, 1, 10, 2)[2], "100 %");
}

}  // namespace
}  // namespace halvore::world
