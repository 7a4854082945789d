// The cockpit's frame dispatch by the mode stack, its upkeep, Esc, the tooltip, the result text and
// the cockpit's commands, over a bare world.
#include "world/cockpit/cockpit.hpp"

#include <gtest/gtest.h>

#include "tests/support/bitmap_font_fixture.hpp"
#include "world/cockpit/messages.hpp"
#include "world/play/modes.hpp"

namespace halvore::world {
namespace {

constexpr UiScreen kScreen{640, 480, false};
constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Cockpit new_cockpit() {
    Cockpit c;
    c.game_font = c.menu_font = c.tool_font = test::synthetic_bitmap_font();
    c.texts = {{1541, "Message"}, {3062, "OBJ"}, {6169, "Close"}};
    return c;
}

Play world_in(std::initializer_list<Mode> modes) {
    Play play;
    play.modes = modes;
    return play;
}

bool shows_hint_box(const CockpitFrame& f) {
    return std::any_of(f.game_text.begin(), f.game_text.end(), [](const auto& r) { return r.text == "Message"; });
}

TEST(CockpitFrame, TheTopModeChoosesTheDrawers) {
    struct Case {
        ModeTag top;
        bool hint_box;
    };
    const Case cases[] = {{ModeTag::OnFoot, true},    {ModeTag::Driving, true}, {ModeTag::Manual, true},
                          {ModeTag::HqCommand, true}, {ModeTag::Command, true}, {ModeTag::Factory, true},
                          {ModeTag::GameMenu, false}};
    for (const Case& c : cases) {
        Cockpit cockpit = new_cockpit();
        add_message(cockpit, 0, "Hello.", 0);
        Play play = world_in({Mode{}, Mode{c.top, 0}});
        const CockpitFrame frame = build_cockpit_frame(cockpit, play, kScreen, kIdentity);
        EXPECT_EQ(shows_hint_box(frame), c.hint_box) << static_cast<int>(c.top);
    }
    // With the objectives open only they are drawn, in every mode but the game menu.
    for (const ModeTag top : {ModeTag::OnFoot, ModeTag::HqCommand, ModeTag::Factory, ModeTag::GameMenu}) {
        Cockpit cockpit = new_cockpit();
        add_message(cockpit, 0, "Hello.", 0);
        cockpit.objectives_open = true;
        Play play = world_in({Mode{}, Mode{top, 0}});
        const CockpitFrame frame = build_cockpit_frame(cockpit, play, kScreen, kIdentity);
        EXPECT_FALSE(shows_hint_box(frame));
        EXPECT_EQ(!frame.menu_text.empty() && frame.menu_text[0].text == "OBJ", top != ModeTag::GameMenu);
    }
}

// The interface's own pointer (layer 3, from page "new_ui1") over every screen that hides the
// system's: the game menu, the help screen, the factory and research screens, the designer and
// the commander pages; the play HUD has none. The designer gives way to the game menu.
TEST(CockpitFrame, ThePointerIsDrawnOnEveryFreeCursorScreen) {
    struct Case {
        const char* what;
        ModeTag top;
        bool help, designer;
        bool cursor;
    };
    const Case cases[] = {{"game menu", ModeTag::GameMenu, false, false, true},
                          {"help", ModeTag::GameMenu, true, false, true},
                          {"factory", ModeTag::Factory, false, false, true},
                          {"designer", ModeTag::Factory, false, true, true},
                          {"designer in command", ModeTag::Command, false, true, true},
                          {"commander", ModeTag::Command, false, false, true},
                          {"on foot", ModeTag::OnFoot, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cockpit cockpit = new_cockpit();
        cockpit.page_index["new_ui1"] = 7;
        cockpit.pointer = std::array<float, 2>{100, 100};
        cockpit.help.open = c.help;
        if (c.designer) cockpit.designer.state.emplace();
        Play play = world_in({Mode{}, Mode{c.top, 0}});
        const CockpitFrame frame = build_cockpit_frame(cockpit, play, kScreen, kIdentity);
        const bool cursor = std::any_of(frame.batches.begin(), frame.batches.end(), [](const platform::UiBatch& b) {
            return b.layer == 3 && !b.vertices.empty() && b.vertices[0].page == 7;
        });
        EXPECT_EQ(cursor, c.cursor);
    }
    // With the menu or the objectives over it the designer waits, drawn no more.
    Cockpit cockpit = new_cockpit();
    cockpit.texts[1107] = "Choose a chassis";
    cockpit.designer.state.emplace();
    const auto designer_drawn = [&](const Play& play) {
        const CockpitFrame frame = build_cockpit_frame(cockpit, play, kScreen, kIdentity);
        return std::any_of(frame.game_text.begin(), frame.game_text.end(),
                           [](const auto& r) { return r.text == "Choose a chassis"; });
    };
    EXPECT_TRUE(designer_drawn(world_in({Mode{}, Mode{ModeTag::Factory, 0}})));
    EXPECT_FALSE(designer_drawn(world_in({Mode{}, Mode{ModeTag::Factory, 0}, Mode{ModeTag::GameMenu, 0}})));
    cockpit.objectives_open = true;
    EXPECT_FALSE(designer_drawn(world_in({Mode{}, Mode{ModeTag::Factory, 0}})));
    EXPECT_TRUE(cockpit.designer.state) << "still open under them";
}

TEST(CockpitFrame, TheHelpScreenLivesOnlyOverTheGameMenu) {
    Cockpit cockpit = new_cockpit();
    cockpit.help.open = true;
    cockpit.help.held_since = 5.0;
    Play menu = world_in({Mode{}, Mode{ModeTag::GameMenu, 0}});
    const CockpitFrame frame = build_cockpit_frame(cockpit, menu, kScreen, kIdentity);
    EXPECT_FALSE(frame.batches.empty());
    EXPECT_TRUE(cockpit.help.open);
    Play walking = world_in({Mode{}});
    cockpit.slot_dialog.emplace();
    build_cockpit_frame(cockpit, walking, kScreen, kIdentity);
    EXPECT_FALSE(cockpit.help.open);
    EXPECT_FALSE(cockpit.help.held_since);
    EXPECT_FALSE(cockpit.slot_dialog);
}

TEST(CockpitUpdate, FactoryScreenAndCommandPages) {
    Cockpit cockpit = new_cockpit();
    Play play = world_in({Mode{}, Mode{ModeTag::Factory, 1}});
    play.units.resize(3);
    play.units[1].type_word = kFactoryType;
    play.units[2].type_word = 0x80000020u;  // a store
    play.buildings.resize(2);
    play.buildings[0].target = 1;
    play.buildings[1].target = 2;
    play.factories.resize(1);
    play.factories[0].target = 1;
    play.factories[0].selected = 3;
    play.factories[0].build.emplace();
    update_cockpit(cockpit, play, 0);
    EXPECT_TRUE(cockpit.factory_shown);
    EXPECT_EQ(cockpit.factory_object, 1u);
    EXPECT_FALSE(play.factories[0].selected);
    play.factories[0].selected = 0;
    update_cockpit(cockpit, play, 0);  // the same factory again: its choice stays
    EXPECT_EQ(play.factories[0].selected, 0u);
    play.modes.back().object = 2;
    update_cockpit(cockpit, play, 0);
    EXPECT_FALSE(cockpit.factory_shown);  // a store's screen is not a factory's
    // Entering a command mode closes the commander's page.
    cockpit.commander.page = 3;
    play.modes.back() = Mode{ModeTag::HqCommand, 0};
    update_cockpit(cockpit, play, 0);
    EXPECT_EQ(cockpit.commander.page, 0u);
    // Staying in it, a page stays open only while its kind has units: no builder closes the third.
    cockpit.commander.page = 3;
    update_cockpit(cockpit, play, 0);
    EXPECT_EQ(cockpit.commander.page, 0u);
    cockpit.commander.page = 9;  // no page of the bar: left as it is
    update_cockpit(cockpit, play, 0);
    EXPECT_EQ(cockpit.commander.page, 9u);
}

TEST(Escape, WhatItDoesInEachMode) {
    // On foot: a fresh message is hidden first, then the wingman menu closes, then the key is not
    // the cockpit's (the program opens the game menu).
    Cockpit c = new_cockpit();
    Play walking = world_in({Mode{}});
    add_message(c, 0, "Hello.", 0);
    walking.selector.state = sim::SelectorState::Picking;
    EXPECT_TRUE(escape_key(c, walking));
    EXPECT_TRUE(c.message_hidden);
    EXPECT_TRUE(escape_key(c, walking));
    EXPECT_EQ(walking.selector.state, sim::SelectorState::Off);
    EXPECT_FALSE(escape_key(c, walking));
    // Driving: a message older than 20 s is not hidden by the key.
    Play driving = world_in({Mode{}, Mode{ModeTag::Driving, 1}});
    driving.hero.robot.time_ms = 20001;
    c.message_hidden = false;
    EXPECT_FALSE(escape_key(c, driving));
    // HQ: the map, then the page; then the program leaves the mode.
    Play hq = world_in({Mode{}, Mode{ModeTag::HqCommand, 1}});
    hq.hero.robot.time_ms = 30000;
    c.map.shown = true;
    c.map.alpha_changed_ms = 1.0;
    c.commander.page = 2;
    EXPECT_TRUE(escape_key(c, hq));
    EXPECT_FALSE(c.map.shown);
    EXPECT_FALSE(c.map.alpha_changed_ms);
    EXPECT_TRUE(escape_key(c, hq));
    EXPECT_EQ(c.commander.page, 0u);
    EXPECT_FALSE(escape_key(c, hq));
    // A building ghost is dropped in any mode but the menu.
    hq.commander.pick_mode = PickMode::Building;
    EXPECT_TRUE(escape_key(c, hq));
    EXPECT_EQ(hq.commander.pick_mode, PickMode::Free);
    // The objectives close first; the game menu swallows the key only while its slot dialog is open.
    c.objectives_open = c.objectives_auto_close = true;
    Play factory = world_in({Mode{}, Mode{ModeTag::Factory, 1}});
    factory.hero.robot.time_ms = 30000;
    EXPECT_TRUE(escape_key(c, factory));
    EXPECT_FALSE(c.objectives_open || c.objectives_auto_close);
    EXPECT_FALSE(escape_key(c, factory));
    Play menu = world_in({Mode{}, Mode{ModeTag::GameMenu, 0}});
    c.objectives_open = true;
    EXPECT_FALSE(escape_key(c, menu));
    EXPECT_TRUE(c.objectives_open);
    c.slot_dialog.emplace();
    EXPECT_TRUE(escape_key(c, menu));
}

// A build order waiting for its ghost (PlaceFb, PlaceFm), a standing ghost or the capture pick:
// Esc drops the order itself in every mode but the menu, says so, and a later click builds nothing.
TEST(Escape, CancelsABuildingPlacementInEveryMode) {
    struct Placing {
        PickMode pick;
        bool ghost;
    };
    const Placing placings[] = {{PickMode::PlaceFb, false}, {PickMode::PlaceFm, false}, {PickMode::PlaceFb, true},
                                {PickMode::Building, false}, {PickMode::Free, true}};
    for (const ModeTag top : {ModeTag::OnFoot, ModeTag::Driving, ModeTag::Manual, ModeTag::HqCommand,
                              ModeTag::Command, ModeTag::Factory, ModeTag::GameMenu}) {
        for (const Placing& placing : placings) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(top) << " " << static_cast<int>(placing.pick));
            Cockpit c = new_cockpit();
            Play play = world_in({Mode{}, Mode{top, 0}});
            play.progression.emplace();
            play.progression->strings = formats::StringTable{{6207, "Building cancelled."}};
            play.commander.pick_mode = placing.pick;
            play.commander.pending = pending::Build{1, 0x80000010u};
            if (placing.ghost) play.commander.ghost.emplace();
            const bool menu = top == ModeTag::GameMenu;
            EXPECT_EQ(escape_key(c, play), !menu);
            EXPECT_EQ(play.commander.pending.has_value(), menu);
            EXPECT_EQ(play.commander.ghost.has_value(), menu && placing.ghost);
            EXPECT_EQ(play.commander.pick_mode, menu ? placing.pick : PickMode::Free);
            ASSERT_EQ(play.voice_cues.size(), menu ? 0u : 1u);
            if (!menu) {
                EXPECT_EQ(play.voice_cues[0].text, "Building cancelled.");
            }
        }
    }
}

// Esc closes the wingman menu from each of its states while the player is in a machine, and
// leaves it alone in the command modes.
TEST(Escape, ClosesTheWingmanMenuFromEachState) {
    struct State {
        sim::SelectorState state;
        std::vector<std::uint64_t> chosen;
    };
    const State states[] = {{sim::SelectorState::Picking, {}},
                            {sim::SelectorState::Picking, {0, 2}},
                            {sim::SelectorState::Ordering, {1}}};
    for (const ModeTag top : {ModeTag::OnFoot, ModeTag::Driving, ModeTag::Manual, ModeTag::HqCommand}) {
        for (const State& st : states) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(top) << " " << static_cast<int>(st.state)
                                            << " chosen " << st.chosen.size());
            Cockpit c = new_cockpit();
            Play play = top == ModeTag::OnFoot ? world_in({Mode{}}) : world_in({Mode{}, Mode{top, 0}});
            play.selector.state = st.state;
            play.selector.chosen = st.chosen;
            const bool machine = top != ModeTag::HqCommand;
            EXPECT_EQ(escape_key(c, play), machine);
            EXPECT_EQ(play.selector.state, machine ? sim::SelectorState::Off : st.state);
            EXPECT_EQ(play.selector.chosen.empty(), machine || st.chosen.empty());
        }
    }
}

TEST(Escape, UnusedItLeavesTheModeOrOpensTheMenuOnFoot) {
    Cockpit c = new_cockpit();
    Play play = world_in({Mode{}});
    escape_pressed(c, play);
    EXPECT_EQ(play.modes.back().tag, ModeTag::GameMenu);
    escape_pressed(c, play);
    EXPECT_EQ(play.modes.size(), 1u);
    c.slot_dialog.emplace();
    toggle_game_menu(play);
    escape_pressed(c, play);  // swallowed by the slot dialog
    EXPECT_EQ(play.modes.back().tag, ModeTag::GameMenu);
}

TEST(Tooltip, RestsTwoHundredFiftyMillisecondsAndFlipsAtTheEdges) {
    Cockpit c = new_cockpit();
    c.pointer = std::array<float, 2>{600, 300};
    Play menu = world_in({Mode{}, Mode{ModeTag::GameMenu, 0}});
    c.help.open = true;
    const auto frame_at = [&](double now) {
        c.pointer = std::array<float, 2>{600, 10};  // over the help screen's exit button
        build_cockpit_frame(c, menu, kScreen, kIdentity);
        return draw_tooltip(c, kScreen, now);
    };
    EXPECT_TRUE(frame_at(0).text.empty());    // came to rest
    EXPECT_TRUE(frame_at(250).text.empty());
    const TooltipFrame shown = frame_at(251);
    ASSERT_EQ(shown.text.size(), 1u);
    EXPECT_EQ(shown.text[0].text, "Close");
    c.objectives_open = true;
    EXPECT_TRUE(frame_at(400).text.empty());

    // A 100-unit box at (600, 300) flips to the left of the pointer.
    const auto font = test::synthetic_bitmap_font();
    const std::string text = "AAAAAAAAAAAAAAAA";
    const float w = platform::measure_text_width(font, text) + 8;
    const TooltipFrame box = tooltip_box(kScreen, {600, 300}, text, font, 12);
    EXPECT_EQ(box.batches[0].vertices[0].x, 600 - w - 1);
    EXPECT_EQ(box.batches[0].vertices[0].y, 312);
    EXPECT_EQ(box.batches[0].layer, 2);
}

TEST(Result, WonAndLostTexts) {
    EXPECT_FALSE(mission_result_text(std::nullopt));
    std::optional<Progression> p;
    p.emplace();
    EXPECT_FALSE(mission_result_text(p));
    p->strings = formats::StringTable{{1013, "Lost"}, {5082, "Over"}, {3076, "Again"}};
    p->progress.outcome = false;
    const auto lost = mission_result_text(p);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->lines, (std::vector<std::string>{"Over", "", "Again"}));
    p->progress.outcome = true;
    EXPECT_EQ(mission_result_text(p)->title, "");
}

TEST(CockpitCommands, HelpMenuPagerMapAndObjectives) {
    Cockpit c = new_cockpit();
    Play play = world_in({Mode{}});
    add_message(c, 0, "Fresh.", 0);
    EXPECT_TRUE(cockpit_command(c, play, "CMD_HELP"));
    EXPECT_EQ(play.modes.back().tag, ModeTag::GameMenu);
    EXPECT_TRUE(c.help.open);
    EXPECT_EQ(c.help.tab, 2u);
    EXPECT_TRUE(c.help.follow_end);
    EXPECT_TRUE(cockpit_command(c, play, "CMD_GAME_MENU"));  // ignored while the help screen is open
    EXPECT_EQ(play.modes.back().tag, ModeTag::GameMenu);
    EXPECT_TRUE(cockpit_command(c, play, "CMD_HELP"));
    EXPECT_EQ(play.modes.size(), 1u);
    // Over an open menu the help screen opens in its place.
    cockpit_command(c, play, "CMD_GAME_MENU");
    cockpit_command(c, play, "CMD_HELP");
    EXPECT_EQ(play.modes.back().tag, ModeTag::GameMenu);
    EXPECT_TRUE(c.help.open);
    cockpit_command(c, play, "CMD_HELP");
    EXPECT_EQ(play.modes.size(), 1u);
    EXPECT_TRUE(cockpit_command(c, play, "CMD_PAGER"));
    EXPECT_TRUE(c.message_hidden);
    c.map.alpha_changed_ms = 3.0;
    cockpit_command(c, play, "CMD_PILOT_SATELLITE_MAP");
    cockpit_command(c, play, "CMD_PILOT_SATELLITE_MAP");
    EXPECT_FALSE(c.map.shown || c.map.alpha_changed_ms);
    EXPECT_FALSE(cockpit_command(c, play, "CMD_PILOT_WINGMAN_MENU"));
    c.objectives_auto_close = true;
    cockpit_command(c, play, "CMD_PILOT_MISSION_OBJ");
    EXPECT_TRUE(cockpit_command(c, play, "CMD_PILOT_WINGMAN_MENU"));  // swallowed while the objectives show
    cockpit_command(c, play, "CMD_PILOT_MISSION_OBJ");
    EXPECT_FALSE(c.objectives_open || c.objectives_auto_close);
    EXPECT_FALSE(cockpit_command(c, play, "CMD_OBJ_STOP"));
}

}  // namespace
}  // namespace halvore::world
