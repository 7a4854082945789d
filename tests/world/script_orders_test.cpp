/*
 * Checks how a script order is sorted into a kind by its code and target, how an undrawn build
 * selection leaves the planner's seed alone, how a research plan comes from a clan's desk, and how
 * repeated reservations add up.
 */
#include "world/script_orders.hpp"

#include <gtest/gtest.h>

namespace halvore::world {
namespace {

TEST(ScriptOrders, KindsByCodeAndTarget) {
    namespace k = script_order_kind;
    namespace t = sim::order_target;
    struct Case {
        sim::Order order;
        ScriptOrderKind want;
    };
    const Case cases[] = {
        {{16, 0, t::Select{4}}, k::Research{4}}, {{16, 0, t::LogicId{4}}, k::Dropped{}},
        {{12, 0, t::Select{6}}, k::Build{6}},    {{12, 0, t::NotDefined{}}, k::Dropped{}},
        {{5, 0, t::Select{6}}, k::Task{}},       {{9, 0, t::NotDefined{}}, k::Task{}},
    };
    for (const Case& c : cases) EXPECT_EQ(classify_script_order(ScriptOrder{1, c.order, 0}), c.want) << c.order.code;
}

TEST(ScriptOrders, UndrawnSelectionKeepsThePlannerSeed) {
    Progression p;
    p.clan = 0;
    p.planner.seed = 5;
    p.planner.spread = 3;
    EXPECT_EQ(build_design_draw(p, 0, 6), 0u);
    EXPECT_EQ(p.planner.seed, 5u);
    // Selection 2 is drawn where 6 was not, so the seed moves on by one linear congruential step
    // in wrapping 32-bit arithmetic.
    build_design_draw(p, 0, 2);
    EXPECT_EQ(p.planner.seed, 5u * 1103515245u + 12345u);
}

TEST(ScriptOrders, ResearchPlanFromTheDesk) {
    Progression p;
    p.desks.resize(2);
    EXPECT_TRUE(research_plan(p, 1, 0).empty());   // no desk
    EXPECT_TRUE(research_plan(p, -1, 0).empty());  // no such clan
    EXPECT_TRUE(research_plan(p, 9, 0).empty());
    Desk desk;
    desk.book.states = {sim::kItemResearched, 0, 0};
    // Item 0 is already researched and the second 2 is a repeat, so {0, 2, 1, 2} leaves 2, 1 in
    // goal order.
    desk.state.goals = {{"g", {0, 2, 1, 2}, false}};
    p.desks[1] = desk;
    EXPECT_EQ(research_plan(p, 1, 0), (std::vector<std::uint64_t>{2, 1}));
    EXPECT_TRUE(research_plan(p, 1, 1).empty());
}

TEST(ScriptOrders, ReservedCounts) {
    std::map<std::int64_t, std::uint64_t> reserved;
    count_reserved(reserved, 2);
    count_reserved(reserved, 2);
    EXPECT_EQ(reserved.at(2), 2u);
}

}  // namespace
}  // namespace halvore::world
