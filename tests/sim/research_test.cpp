#include "sim/research.hpp"

#include <gtest/gtest.h>

namespace halvore::sim {
namespace {

formats::Item item(std::uint8_t category, std::array<float, 4> values, std::vector<std::int32_t> requirements = {},
                   std::vector<std::int32_t> unlocks = {}) {
    formats::Item i;
    i.category = category;
    i.values = values;
    i.requirements = std::move(requirements);
    i.unlocks = std::move(unlocks);
    return i;
}

// 0: a base item; 1 needs 0 and is free; 2 needs 1 and costs; 3 is disabled; 4 needs 0 and 3.
TreeState small_tree() {
    const std::vector<formats::Item> items{
        item(0x05, {10, 12, 0, 0}, {}, {1, 7, -2}),
        item(0x04, {0, -0.0f, 0, 0}, {0}, {2}),
        item(0x04, {4, 8, 0, 0}, {1}),
        item(0x00, {1, 1, 0, 0}),
        item(0x04, {1, 1, 0, 0}, {0, 3}),
    };
    return build_research_tree(items);
}

TEST(Research, BuildingTheTree) {
    const TreeState t = small_tree();
    EXPECT_EQ(t.states, (std::vector<std::uint8_t>{5, 4, 4, 0, 4}));
    EXPECT_EQ(t.unlocks[0], (std::vector<std::uint64_t>{1}));  // 7 and -2 dropped
    EXPECT_EQ(t.costs[2], (std::array<float, 2>{4, 8}));
    EXPECT_EQ(unlocks_of(t, 9).size(), 0u);
    EXPECT_EQ(available_projects(t), (std::vector<std::uint64_t>{0}));
}

TEST(Research, CompletingChainsThroughFreeItems) {
    TreeState t = small_tree();
    EXPECT_EQ(complete_research(t, 0), (std::vector<std::uint64_t>{0, 1}));  // 1 is free and now available
    EXPECT_EQ(t.states[1] & 0x07, 0x07);
    EXPECT_EQ(t.states[2] & 0x07, 0x05);  // available, costs: waits for a project
    EXPECT_EQ(t.states[4] & 0x01, 0);     // needs the disabled 3
    EXPECT_EQ(available_projects(t), (std::vector<std::uint64_t>{2}));
    EXPECT_TRUE(complete_research(t, 3).empty());  // not enabled

    // A cycle of free items and a long chain end, each item once.
    std::vector<formats::Item> ring;
    for (int i = 0; i < 3000; ++i) ring.push_back(item(0x04, {0, 0, 0, 0}, {}, {(i + 1) % 3000}));
    ring[0].category = 0x05;
    TreeState r = build_research_tree(ring);
    EXPECT_EQ(complete_research(r, 0).size(), 3000u);
}

TEST(Research, AvailableProjectsAreCapped) {
    std::vector<formats::Item> many(80, item(0x05, {1, 1, 0, 0}));
    many[3].values = {0, 0, 0, 0};
    const auto projects = available_projects(build_research_tree(many));
    EXPECT_EQ(projects.size(), 50u);
    EXPECT_EQ(projects[3], 4u);
}

TEST(Research, ACentreWorksItsProject) {
    TreeState t = small_tree();
    ResearchOrders c = new_research_orders(0);
    ResearchGrants g{0, 10};
    float stock = 2;
    // Stock cost 12 (values[1]), rate cost 10 (values[0]); rates x·y·dt = 2 of stock a second.
    auto step = step_research_centre(c, t, g, {1, 2, 1}, 1, stock);
    EXPECT_EQ(stock, 0);
    ASSERT_TRUE(c.task);
    EXPECT_EQ(c.task->cost, (std::array<float, 2>{12, 10}));
    EXPECT_EQ(c.task->spent[0], 0);  // the starting step took the stock before it was spent
    EXPECT_EQ(std::get<research_step::InProgress>(step).wanted, 6);
    stock = 2;
    step = step_research_centre(c, t, g, {1, 2, 1}, 1, stock);
    EXPECT_EQ(c.task->spent[0], 2);
    EXPECT_EQ(std::get<research_step::InProgress>(step).wanted, 5);  // half of the remaining 10
    for (int i = 0; i < 20 && std::holds_alternative<research_step::InProgress>(step); ++i) {
        stock = 100;
        step = step_research_centre(c, t, g, {1, 2, 1}, 1, stock);
    }
    EXPECT_EQ(std::get<research_step::Completed>(step).items, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(t.progress[0], 1);
    EXPECT_FALSE(c.task);
    EXPECT_EQ(step_research_centre(c, t, g, {1, 1, 1}, 1, stock), ResearchStep{research_step::Idle{}});

    // A free grant: only the research time limits the project.
    ResearchOrders free = new_research_orders(2);
    ResearchGrants one{1, 2};
    float none = 0;
    step_research_centre(free, t, one, {1, 1, 1}, 1, none);
    EXPECT_EQ(one.free, 0);
    EXPECT_EQ(free.task->cost, (std::array<float, 2>{0, 0}));
    EXPECT_NEAR(t.progress[2], 0.5f, 1e-6f);
    const auto done = step_research_centre(free, t, one, {1, 1, 1}, 1, none);
    EXPECT_EQ(std::get<research_step::Completed>(done).items, (std::vector<std::uint64_t>{2}));
}

TEST(Research, Goals) {
    TreeState t = small_tree();
    ResearchGoals goals;
    goals.goals = {{"Lasers", {2, 2, std::nullopt}, false}, {"Shields", {0}, false}, {"Cheap", {0}, false}};
    EXPECT_EQ(missing_requirements(goals, 0, t), (std::vector<std::uint64_t>{2}));
    EXPECT_TRUE(missing_requirements(goals, 9, t).empty());
    choose_research_goal(goals, t);
    EXPECT_EQ(goals.chosen, 1u);  // "Lasers" needs an unavailable item; equal costs keep the earlier
    EXPECT_FALSE(goals.all_done);
    EXPECT_TRUE(goal_pending(goals).pending);
    complete_research(t, 0);
    choose_research_goal(goals, t);
    EXPECT_TRUE(goals.goals[1].done && goals.goals[2].done);
    EXPECT_TRUE(goal_done_by_name(goals, "shields"));
    EXPECT_FALSE(goal_done_by_name(goals, "lasers"));
    goals.goals[0].requirements = {2};
    choose_research_goal(goals, t);
    EXPECT_EQ(goals.chosen, 0u);
}

}  // namespace
}  // namespace halvore::sim
