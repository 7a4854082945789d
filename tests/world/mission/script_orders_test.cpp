#include "world/mission/script_orders.hpp"

#include <gtest/gtest.h>

#include "world/play/play.hpp"
#include "world/play/play_orders.hpp"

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
    desk.state.goals = {{"g", {0, 2, 1, 2}, false}};
    p.desks[1] = desk;
    EXPECT_EQ(research_plan(p, 1, 0), (std::vector<std::uint64_t>{2, 1}));
    EXPECT_TRUE(research_plan(p, 1, 1).empty());
}

TEST(ScriptOrders, ReservedCounts) {
    Play play;
    count_reserved(play, 2);
    count_reserved(play, 2);
    EXPECT_EQ(play.reserved.at(2), 2u);
}

constexpr std::uint32_t kRobotType = 0x01008000;

Design design(std::string path, std::uint8_t size, float guns) {
    Design d;
    d.project.path = std::move(path);
    d.project.type_word = kRobotType;
    d.project.chassis_size = size;
    d.size_class = size;
    d.researched = true;
    d.guns = guns;
    return d;
}

// Clan 1 holds a robot (object 0, logical id 21), a factory (1, id 22) and an institute (2, id
// 23); its store and desk are ready, so nothing is read from a game folder.
Play clan_world() {
    Play play;
    play.clans.resize(2);
    play.clans[1].minds = 5;
    play.units = {Unit{.clan = 1, .type_word = kRobotType, .logical_id = 21, .kind = 1},
                  Unit{.clan = 1, .type_word = kPlantType, .logical_id = 22, .kind = 0},
                  Unit{.clan = 1, .type_word = 0x80000400, .logical_id = 23, .kind = 0}};
    play.battle.combat.targets.resize(3);
    play.robots.emplace_back(0, Robot{});
    Factory f;
    f.target = 1;
    f.size = 3;
    f.free_bots = 2;
    play.factories.push_back(f);
    play.stores[1].designs = {design("light", 1, 1.0f), design("medium", 2, 5.0f), design("heavy", 3, 9.0f)};
    play.progression.emplace();
    Desk desk;
    desk.book.states = {sim::kItemResearched, 0, 0};
    // The desk's finished goals name the designs the clan may build.
    desk.state.goals = {{"g", {0, 2, 1, 2}, false}, {"h", {0}, false}, {"light", {}, true}, {"MEDIUM", {}, true}};
    play.progression->desks = {std::nullopt, desk};
    play.hero.robot.time_ms = 1234.0;
    return play;
}

TEST(ScriptOrders, OrdersBecomePlansBuildsAndTasks) {
    namespace t = sim::order_target;
    Play play = clan_world();
    const sim::Order task{5, 0, t::LogicId{22}};
    play.progression->orders = {
        {99, task, 0},                                  // no such unit
        {21, task, 0},                                  // the robot's task queue
        {23, task, 0},                                  // the institute is no robot
        {22, sim::Order{12, kRobotType, t::Select{1}}, 0},  // the most guns: "medium"
        {22, sim::Order{12, kRobotType, t::Select{1}}, 0},  // already building: ignored
        {22, sim::Order{12, kRobotType, t::Select{2}}, 1},  // inserted: queued
        {22, sim::Order{12, kRobotType, t::LogicId{1}}, 1},  // no selection
        {23, sim::Order{16, 0, t::Select{0}}, 3},
    };
    apply_script_orders(play);
    EXPECT_TRUE(play.progression->orders.empty());

    const Robot& robot = play.robots[0].second;
    EXPECT_EQ(robot.order, task);
    EXPECT_FALSE(robot.behaviour.tasks.empty());

    const Factory& f = play.factories[0];
    ASSERT_TRUE(f.build);
    EXPECT_EQ(f.build->project.path, "medium");
    EXPECT_TRUE(f.build->construct.free);  // a free robot was left
    ASSERT_EQ(f.queue.size(), 1u);
    EXPECT_EQ(f.queue[0].path, "light");  // kind 2 by hit points: all equal, catalogue order
    EXPECT_EQ(play.reserved.at(1), 1u);

    ASSERT_EQ(play.research.centres.size(), 1u);
    const Centre& centre = play.research.centres[0];
    EXPECT_EQ(centre.target, 2u);
    EXPECT_EQ(centre.orders, (std::vector<std::uint64_t>{2}));
    ASSERT_TRUE(centre.task);
    EXPECT_EQ(centre.task->list, (std::vector<std::uint64_t>{2, 1}));
    EXPECT_EQ(centre.started_ms, 1234.0);

    // A goal with nothing left to research takes the centre's orders away and leaves it idle.
    play.economy.ore[2] = OreStock{7.0f, 9.0f};
    play.progression->orders = {{23, sim::Order{16, 0, t::Select{1}}, 3}};
    apply_script_orders(play);
    EXPECT_TRUE(play.research.centres[0].orders.empty());
    EXPECT_FALSE(play.research.centres[0].task);
    EXPECT_EQ(play.economy.ore.at(2), OreStock{});
}

TEST(ScriptOrders, BuildsNeedAFreeSlot) {
    Play play = clan_world();
    play.clans[1].minds = 1;  // the robot takes the only mind
    EXPECT_EQ(free_robot_slots(play, 1), 0u);
    play.progression->orders = {{22, sim::Order{12, kRobotType, sim::order_target::Select{1}}, 0}};
    apply_script_orders(play);
    EXPECT_FALSE(play.factories[0].build);
    EXPECT_FALSE(play.reserved.contains(1));
}

TEST(ScriptOrders, FreeRobotSlots) {
    Play play = clan_world();
    play.reserved[1] = 2;
    EXPECT_EQ(free_robot_slots(play, 1), 2u);  // five minds, one robot, two reserved
    play.battle.combat.targets[0].alive = false;
    EXPECT_EQ(free_robot_slots(play, 1), 3u);
    play.reserved[1] = 9;
    EXPECT_EQ(free_robot_slots(play, 1), 0u);  // never below 0
    EXPECT_EQ(free_robot_slots(play, 7), 0u);  // no such clan
    // The living hero takes one of the player's minds.
    play.player_clan = 1;
    play.reserved.clear();
    EXPECT_EQ(free_robot_slots(play, 1), 4u);
    play.mindless = {0};
    play.battle.combat.targets[0].alive = true;
    EXPECT_EQ(free_robot_slots(play, 1), 4u);
}

}  // namespace
}  // namespace halvore::world
