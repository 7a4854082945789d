// The commander cockpit over the synthetic mission: the page bar's rows, the robot and building
// pages, the hit test, clicks that select, order, change modes and start a factory's build, and
// the page bar's motion.
#include "world/cockpit/commander.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/bitmap_font_fixture.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/cockpit/commander_input.hpp"
#include "world/cockpit/wingmen.hpp"
#include "world/play/modes.hpp"
#include "world/play/play_orders.hpp"
#include "world/play/selection.hpp"
#include "world/step/economy_phase.hpp"
#include "world/step/step.hpp"

namespace halvore::world {
namespace {

namespace r = commander_click_result;
constexpr UiScreen kScreen{640, 480, false};
constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr std::uint32_t kWarbot = 0x1008000u;  // fits the first page's mask

class CommanderPages : public test_game::SyntheticMission {
protected:
    void SetUp() override {
        play_ = std::make_unique<Play>(build_started_play());
        Play& play = *play_;
        // The player's robots but the hero and the command robot (logical id 41).
        for (std::uint64_t id = 0; id < play.units.size(); ++id)
            if (play.units[id].kind == 1 && play.units[id].clan == play.player_clan &&
                play.units[id].logical_id != play.hero_id && play.units[id].logical_id != 41) {
                robots_.push_back(id);
                play.units[id].type_word = kWarbot;
            }
        ASSERT_EQ(robots_.size(), 2u);
        for (std::uint64_t id = 0; id < play.units.size(); ++id)
            if (play.units[id].type_word == kFactoryType && play.units[id].clan == play.player_clan) factory_ = id;
        play.modes = {Mode{}, Mode{ModeTag::Command, factory_}};
        cockpit_.game_font = cockpit_.menu_font = cockpit_.tool_font = test::synthetic_bitmap_font();
        cockpit_.texts = {{5084, "ORDERS"}, {1600, "WARBOTS"}, {1607, "PLANTS"}, {5077, "%d units"}};
    }
    double now() const { return play_->hero.robot.time_ms; }
    void update() { update_cockpit(cockpit_, *play_, now()); }
    CommanderClick click(UiPoint at) {
        const auto [l, rp] = commander_points(kScreen, at);
        return commander_click(cockpit_.commander, *play_, cockpit_.map, l, rp, now());
    }
    bool shows(const CockpitFrame& frame, const std::string& text) const {
        return std::any_of(frame.game_text.begin(), frame.game_text.end(), [&](const auto& t) { return t.text == text; });
    }
    std::unique_ptr<Play> play_;
    Cockpit cockpit_;
    std::vector<std::uint64_t> robots_;
    std::uint64_t factory_ = 0;
};

TEST_F(CommanderPages, TheUnitPageListsThePlayersRobots) {
    update();
    const CommanderView& view = cockpit_.commander;
    EXPECT_TRUE(view.row_available[0]);   // the hero
    EXPECT_TRUE(view.row_available[2]);   // the warbots
    EXPECT_FALSE(view.row_available[3]);  // no builder
    EXPECT_FALSE(view.row_available[13]);  // chat, never
    EXPECT_TRUE(view.row_available[8]);   // the plant, an exact match
    commander_open_page_by_key(cockpit_.commander, *play_, 1, now());
    EXPECT_EQ(play_->commander.units, std::vector<std::uint64_t>{robots_.front()});
    update();
    EXPECT_TRUE(view.row_current[2]);
    EXPECT_FALSE(view.orders.empty());
    EXPECT_TRUE(std::is_sorted(view.orders.begin(), view.orders.end()));
    const CockpitFrame frame = build_cockpit_frame(cockpit_, *play_, kScreen, kIdentity);
    EXPECT_TRUE(shows(frame, "WARBOTS"));
    EXPECT_TRUE(shows(frame, "ORDERS"));
    for (const std::uint64_t id : robots_) EXPECT_TRUE(shows(frame, object_status_text(cockpit_, *play_, id))) << id;
    // Two selected: the count in the header.
    play_->commander.units = robots_;
    cockpit_.commander.opened_ms.reset();
    EXPECT_TRUE(shows(build_cockpit_frame(cockpit_, *play_, kScreen, kIdentity), "2 units"));
}

TEST_F(CommanderPages, TheInterfaceHidesTheWorldUnderIt) {
    commander_open_page(cockpit_.commander, *play_, 1, now());
    update();
    CommanderView& view = cockpit_.commander;
    struct Case {
        UiPoint at;
        std::uint8_t rows_open;
        std::uint8_t page;
        bool covered;
    };
    const float header = 118.0f + 20.0f * 2;
    const float end = header + 20.0f * static_cast<float>(commander_order_rows(view, header) + 1);
    for (const Case& c : {Case{{500, 10}, 16, 0, true},  // the top bar, where nothing is drawn too
                          Case{{500, 50}, 16, 0, false}, Case{{20, 300}, 16, 0, true}, Case{{200, 50}, 16, 0, false},
                          Case{{200, 50}, 16, 1, true}, Case{{200, end}, 16, 1, true}, Case{{200, end + 1}, 16, 1, false},
                          Case{{20, 20}, 0, 1, true}, Case{{20, 100}, 0, 1, false}, Case{{200, 50}, 8, 1, false}}) {
        view.rows_open = c.rows_open;
        view.page = c.page;
        const auto [l, rp] = commander_points(kScreen, c.at);
        EXPECT_EQ(commander_covers_point(view, *play_, false, l, rp), c.covered) << c.at[0] << ", " << c.at[1];
    }
}

TEST_F(CommanderPages, AClickSelectsOrdersAndChangesMode) {
    update();
    EXPECT_TRUE(std::holds_alternative<r::Handled>(click({20, 70})));  // the warbots' row
    EXPECT_EQ(cockpit_.commander.page, 1);
    update();
    // The second unit's row selects it.
    EXPECT_TRUE(std::holds_alternative<r::Handled>(click({200, 140})));
    EXPECT_EQ(play_->commander.units, std::vector<std::uint64_t>{robots_[1]});
    // The "stop" order row gives the robot its order at once.
    const auto& orders = cockpit_.commander.orders;
    const auto stop = std::find(orders.begin(), orders.end(), std::uint8_t{0});
    ASSERT_NE(stop, orders.end());
    const float y = 158.0f + 20.0f * static_cast<float>(stop - orders.begin() + 1) + 5.0f;
    EXPECT_TRUE(std::holds_alternative<r::Handled>(click({200, y})));
    ASSERT_TRUE(find_robot(*play_, robots_[1])->order);
    EXPECT_EQ(find_robot(*play_, robots_[1])->order->code, 21);
    EXPECT_EQ(cockpit_.commander.pressed_order->first, 0);
    // Below the orders the world takes the click; the header box keeps it.
    EXPECT_TRUE(std::holds_alternative<r::PassToWorld>(click({200, 470})));
    EXPECT_TRUE(std::holds_alternative<r::Handled>(click({300, 60})));
    // The warbots' row again closes the page; the map button shows the map; the hero button
    // leaves the command mode.
    EXPECT_TRUE(std::holds_alternative<r::Handled>(click({20, 94 - 20})));
    EXPECT_EQ(cockpit_.commander.page, 0);
    click({20, 405});
    EXPECT_TRUE(cockpit_.map.shown);
    click({20, 20});
    EXPECT_EQ(play_->modes, std::vector<Mode>{Mode{}});
}

TEST_F(CommanderPages, TheSystemButtonOpensTheGameMenuAndTheLockFoldsTheBar) {
    update();
    click({20, 440});
    EXPECT_EQ(play_->modes.back().tag, ModeTag::GameMenu);
    play_->modes.pop_back();
    click({20, 465});
    CommanderView& view = cockpit_.commander;
    EXPECT_EQ(view.bar_motion, -1);
    // One row a frame every 50 ms, caught up after a slow frame.
    play_->hero.robot.time_ms += 120;
    update();
    EXPECT_EQ(view.rows_open, 14);
    EXPECT_TRUE(std::holds_alternative<r::PassToWorld>(click({20, 70})));
    play_->hero.robot.time_ms += 1000;
    update();
    EXPECT_EQ(view.rows_open, 0);
    EXPECT_EQ(view.bar_motion, 0);
    // Hovering the folded lock opens it again.
    cockpit_.pointer = UiPoint{20, 20};
    update();
    EXPECT_EQ(view.bar_motion, 1);
}

// The plants' page lists the factory; its build button starts a scout, which the world finishes.
TEST_F(CommanderPages, AFactoryPageStartsABuildThatTheWorldFinishes) {
    Play& play = *play_;
    play.clans[0].minds = 10;
    Factory& f = play.factories.front();
    ASSERT_EQ(f.target, factory_);
    f.size = 4;
    f.free_bots = 3;
    f.projects = {Project{.path = "UNITS\\UNITS\\AI\\scout.dat", .name = "Scout", .type_word = kWarbot, .chassis_size = 1}};
    economy_phase(play, now(), static_cast<float>(kStepMs / 1000.0));
    f.use_power = 1;
    // The synthetic factory has no battery of its own, and without one it gets no power.
    for (Site& site : play.economy.sites)
        if (site.target == f.target) site.battery = Battery{1000.0f, 1000.0f, 1.0f};
    update();
    EXPECT_TRUE(std::holds_alternative<r::Handled>(click({20, 235})));
    EXPECT_EQ(cockpit_.commander.page, 5);
    EXPECT_EQ(play.selected, std::vector<std::uint64_t>{factory_});
    const CommanderClick slot = click({70, 130});
    EXPECT_EQ(slot, (CommanderClick{r::FactoryOrder{factory_, {3, 0}}}));
    factory_order(play, factory_, 3, 0);
    const CommanderClick build = click({330, 160});
    ASSERT_EQ(build, (CommanderClick{r::FactoryOrder{factory_, {1, 0}}}));
    factory_order(play, factory_, 1, 0);
    const std::size_t robots = play.robots.size();
    int steps = 0;
    for (; steps < 1500 && play.robots.size() == robots; ++steps) {
        play.hero.robot.time_ms += kStepMs;
        economy_phase(play, now(), static_cast<float>(kStepMs / 1000.0));
    }
    EXPECT_EQ(play.robots.size(), robots + 1) << "after " << steps << " steps";
    EXPECT_FALSE(f.build);
}

TEST(CommanderTables, ExactBuildingTypesAndOrderRows) {
    Play play;
    play.units.resize(3);
    play.units[0].type_word = 0x80000010u;
    play.units[1].type_word = 0x80000000u;
    play.units[2].type_word = 0x80000400u;
    std::vector<std::uint64_t> all{0, 1, 2};
    auto plants = all;
    keep_exact_building_type(plants, 0x80000010u, play);
    EXPECT_EQ(plants, std::vector<std::uint64_t>{0});
    auto others = all;
    keep_exact_building_type(others, 0x8000044eu, play);
    EXPECT_EQ(others, all);
    EXPECT_EQ(selected_factory(0, play), std::optional<std::uint64_t>(0));
    EXPECT_EQ(selected_factory(2, play), std::nullopt);
    EXPECT_EQ(selected_factory(std::nullopt, play), std::nullopt);
    CommanderView view;
    view.orders.assign(20, 0);
    EXPECT_EQ(commander_order_rows(view, 138), 15u);
    EXPECT_EQ(commander_order_rows(view, 298), 7u);
    EXPECT_EQ(commander_order_rows(view, 460), 0u);
    EXPECT_EQ(commander_page(9), std::nullopt);
    EXPECT_EQ(kPageBar[4].page, 2);  // page 2 sits below page 3
}

}  // namespace
}  // namespace halvore::world
