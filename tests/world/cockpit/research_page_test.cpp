// The research page over the synthetic mission: its list follows the player's tree, a row's button
// starts and stops a project that the player's lab then finishes, the batch button queues the
// whole list, the scroll buttons and the page's hit areas, and the header of a researched item.
#include "world/cockpit/research_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sim/research.hpp"
#include "tests/support/bitmap_font_fixture.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/bases/research.hpp"
#include "world/bases/research_work.hpp"
#include "world/cockpit/commander.hpp"
#include "world/cockpit/commander_input.hpp"
#include "world/step/economy_phase.hpp"
#include "world/step/step.hpp"

namespace halvore::world {
namespace {

namespace r = commander_click_result;
constexpr UiScreen kScreen{640, 480, false};
constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class ResearchPage : public test_game::SyntheticMission {
protected:
    void SetUp() override {
        play_ = std::make_unique<Play>(build_started_play());
        Play& play = *play_;
        for (std::uint64_t id = 0; id < play.units.size(); ++id)
            if (play.units[id].type_word == kResearchCentreType && play.units[id].clan == play.player_clan) lab_ = id;
        // The tables leave every project closed; those that cost something are opened to research.
        ClanTree& tree = *play.research.trees[static_cast<std::size_t>(play.player_clan)];
        for (std::size_t i = 0; i < tree.state.states.size(); ++i)
            if (tree.state.states[i] == sim::kItemAvailable && (tree.state.costs[i][0] != 0 || tree.state.costs[i][1] != 0))
                tree.state.states[i] |= sim::kItemEnabled;
        play.modes = {Mode{}, Mode{ModeTag::Command, lab_}};
        cockpit_.game_font = cockpit_.menu_font = cockpit_.tool_font = test::synthetic_bitmap_font();
        cockpit_.texts = {{5078, "CHOOSE"}, {5079, "NEEDS"}, {5080, "RESEARCH"}};
        update();
        commander_open_page_by_key(cockpit_.commander, play, 4, now());
        update();
    }
    double now() const { return play_->hero.robot.time_ms; }
    void update() { update_cockpit(cockpit_, *play_, now()); }
    ResearchView& view() { return cockpit_.commander.research; }
    CommanderClick click(UiPoint at) {
        const auto [l, rp] = commander_points(kScreen, at);
        return commander_click(cockpit_.commander, *play_, cockpit_.map, l, rp, now());
    }
    CockpitFrame frame() { return build_cockpit_frame(cockpit_, *play_, kScreen, kIdentity); }
    static bool shows(const CockpitFrame& frame, const std::string& text) {
        return std::any_of(frame.game_text.begin(), frame.game_text.end(), [&](const auto& t) { return t.text == text; });
    }
    const ClanTree& tree() const { return *play_->research.trees[static_cast<std::size_t>(play_->player_clan)]; }
    std::unique_ptr<Play> play_;
    Cockpit cockpit_;
    std::uint64_t lab_ = 0;
};

TEST_F(ResearchPage, ARowStartsAndStopsAProjectThatTheLabWorksOn) {
    const std::vector<std::uint64_t> candidates = sim::available_projects(tree().state);
    ASSERT_GE(candidates.size(), 2u);
    EXPECT_EQ(view().items, candidates);
    ASSERT_EQ(view().selected, candidates[0]);
    const CockpitFrame first = frame();
    EXPECT_TRUE(shows(first, "RESEARCH"));
    EXPECT_TRUE(shows(first, tree().tree[candidates[0]].name));  // the header
    for (const std::uint64_t item : candidates)
        EXPECT_TRUE(shows(first, tree().tree[item].name + " (" + tree().tree[item].code + ")")) << item;

    // The second row's label chooses it and queues nothing; its button queues it once.
    EXPECT_TRUE(std::holds_alternative<r::Handled>(click({200, 205})));
    EXPECT_EQ(view().selected, candidates[1]);
    EXPECT_FALSE(research_queued(*play_, candidates[1]));
    click({70, 185});
    EXPECT_EQ(view().selected, candidates[0]);
    EXPECT_TRUE(research_queued(*play_, candidates[0]));
    std::size_t orders = 0;
    for (const Centre& c : play_->research.centres) orders += c.orders.size();
    EXPECT_EQ(orders, 1u);

    // A second press cancels it everywhere.
    click({70, 185});
    EXPECT_FALSE(research_queued(*play_, candidates[0]));
    for (const Centre& c : play_->research.centres) EXPECT_TRUE(c.orders.empty());

    // Queued again, with the lab granted a free project, the world finishes it: the list, built
    // again from the new state, no longer holds it and another item is chosen.
    click({70, 185});
    for (Centre& c : play_->research.centres)
        if (c.target == lab_) c.grants.free_technologies = 1;
    const std::uint64_t version = play_->research.version;
    for (int n = 0; n < 600 && play_->research.version == version; ++n) {
        play_->hero.robot.time_ms += kStepMs;
        economy_phase(*play_, now(), static_cast<float>(kStepMs / 1000.0));
        if (n == 60) {
            EXPECT_GT(tree().state.progress[candidates[0]], 0.0f);
            update();
            frame();
        }
    }
    EXPECT_TRUE(tree().state.states[candidates[0]] & sim::kItemResearched);
    update();
    EXPECT_EQ(std::count(view().items.begin(), view().items.end(), candidates[0]), 0);
    ASSERT_TRUE(view().selected);
    EXPECT_NE(*view().selected, candidates[0]);
}

TEST_F(ResearchPage, TheBatchButtonQueuesTheWholeListAfterEmptyingTheQueues) {
    const std::vector<std::uint64_t> items = view().items;
    ASSERT_FALSE(items.empty());
    queue_research(*play_, items.back());
    view().selected.reset();
    EXPECT_TRUE(std::holds_alternative<r::Handled>(click({190, 140})));
    EXPECT_TRUE(view().batch_flash);
    EXPECT_EQ(view().selected, items.front());
    std::vector<std::uint64_t> queued;
    for (const Centre& c : play_->research.centres) queued.insert(queued.end(), c.orders.begin(), c.orders.end());
    EXPECT_EQ(queued, items);  // one lab: in list order, each once
    frame();
    EXPECT_FALSE(view().batch_flash);  // pressed for one drawn frame
}

// Thirteen listed items (more than the twelve rows): the scroll buttons and the page's areas.
TEST_F(ResearchPage, ScrollButtonsAndTheHitAreas) {
    const std::uint64_t first = view().items.front();
    view().items.assign(13, first);
    struct Case {
        UiPoint at;
        std::uint64_t scroll_before;
        ResearchClick result;
        std::uint64_t scroll_after;
    };
    const float end = 177.0f + 20.0f * 13;  // beyond the twelfth row's bottom at 418
    for (const Case& c : {Case{{340, 10}, 0, ResearchClick::Close, 0}, Case{{50, 100}, 0, ResearchClick::Outside, 0},
                          Case{{369, 100}, 0, ResearchClick::Outside, 0}, Case{{200, end}, 0, ResearchClick::Outside, 0},
                          Case{{200, end - 1}, 0, ResearchClick::Handled, 0},  // below the rows, on the page
                          Case{{330, 165}, 0, ResearchClick::Handled, 1},      // down, active at 0
                          Case{{330, 165}, 1, ResearchClick::Handled, 1},      // down, inactive at 1
                          Case{{280, 165}, 0, ResearchClick::Handled, 0},      // up, inactive at 0
                          Case{{280, 165}, 1, ResearchClick::Handled, 0}}) {
        view().scroll = c.scroll_before;
        EXPECT_EQ(research_page_click(view(), *play_, c.at), c.result) << c.at[0] << ", " << c.at[1];
        EXPECT_EQ(view().scroll, c.scroll_after) << c.at[0] << ", " << c.at[1];
    }
    std::size_t orders = 0;
    for (const Centre& c : play_->research.centres) orders += c.orders.size();
    EXPECT_EQ(orders, 0u);
    EXPECT_TRUE(std::holds_alternative<r::PassToWorld>(click({200, end + 5})));
}

TEST_F(ResearchPage, AResearchedChoiceAndAMissingTreeShowTheChoosingText) {
    const std::uint64_t item = *view().selected;
    ASSERT_TRUE(view().picture);
    EXPECT_EQ(*view().picture, tree().tree[item].parts.front());
    play_->research.trees[static_cast<std::size_t>(play_->player_clan)]->state.states[item] |= sim::kItemResearched;
    update();
    EXPECT_FALSE(view().picture);
    EXPECT_TRUE(frame().previews.empty());
    EXPECT_TRUE(shows(frame(), "CHOOSE"));
    // The list is built again from the changed state: the researched item is gone, another chosen.
    play_->research.version += 1;
    update();
    EXPECT_EQ(std::count(view().items.begin(), view().items.end(), item), 0);
    EXPECT_NE(view().selected, item);

    play_->research.trees[static_cast<std::size_t>(play_->player_clan)].reset();
    play_->research.version += 1;
    update();
    EXPECT_TRUE(view().items.empty());
    EXPECT_TRUE(shows(frame(), "CHOOSE"));
    EXPECT_TRUE(std::holds_alternative<r::PassToWorld>(click({70, 185})));
}

// Entered in the Factory mode, the research centre's screen is the page under the title bar.
TEST_F(ResearchPage, TheCentresOwnScreenIsThePage) {
    play_->modes = {Mode{}, Mode{ModeTag::Factory, lab_}};
    update();
    EXPECT_TRUE(view().shown);
    const CockpitFrame screen = frame();
    EXPECT_TRUE(shows(screen, "RESEARCH"));
    EXPECT_TRUE(shows(screen, tree().tree[view().items.front()].name));
}

}  // namespace
}  // namespace halvore::world
