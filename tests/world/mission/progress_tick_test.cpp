/*
 * Drives the mission script tick with hand-built progressions and checks what it leaves behind.
 * The early tests pin its parts alone: the takt clock, a planner's random draw and the reported
 * unit positions. The middle ones run small compiled scripts against node, order and round caps,
 * then put single problems through the rules that end them. The last two start from a Play, whose
 * units, reservations, power and research are copied into the progression before or after a tick.
 * Script tests share one counter variable, nCount, so its value tells which handlers ran and how
 * often.
 */
#include "world/mission/progress_tick.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/support/mission_script_writer.hpp"
#include "world/mission/mission_step.hpp"
#include "world/play/play.hpp"

namespace halvore::world {
namespace {

namespace s = test::scripts;

// The first draw from seed 1 gives 1103527590; shifted right by 16 that is 16838, and modulo 1000
// it is 838. The next takt is therefore due at 100 + 7000 + 838 = 7938 ms, while the script's own
// clock moves by 7 seconds.
TEST(ProgressTick, TaktClock) {
    ScriptTakt takt = first_takt(0);
    takt.next_ms = 100.0;
    EXPECT_FALSE(advance_takt(takt, 99.999));
    EXPECT_TRUE(advance_takt(takt, 100.0));  // due exactly now
    EXPECT_EQ(takt.seed, 1u * 1103515245u + 12345u);
    EXPECT_EQ(takt.next_ms, 100.0 + 7000.0 + ((takt.seed >> 16) % 1000));
    EXPECT_EQ(takt.clock_s, 7u);
    // Stepping exactly at each due time makes the difference the bare interval, which must stay
    // within 7000 to 7999 ms whatever the seed has become.
    for (int i = 0; i < 200; ++i) {
        const double now = takt.next_ms;
        ASSERT_TRUE(advance_takt(takt, now));
        EXPECT_GE(takt.next_ms - now, 7000.0);
        EXPECT_LE(takt.next_ms - now, 7999.0);
    }
    // Each ordered comparison with NaN is false, so this holds for a check that returns early on
    // "now < next" and would fail for one that asks "now >= next".
    EXPECT_TRUE(advance_takt(takt, std::nan("")));  // a NaN time counts as due
}

TEST(ProgressTick, ClanRandom) {
    Progression p;
    p.clan = 0;
    p.planner.seed = 1;
    // A spread is an inclusive upper bound: the draw is taken modulo spread + 1. Spread 0 leaves
    // just the result 0, yet the seed still advances.
    p.planner.spread = 0;
    EXPECT_EQ(clan_random(p, 0), 0u);
    EXPECT_EQ(p.planner.seed, 1103515245u + 12345u);
    // Here spread + 1 wraps to 0 in 32 bits, and a modulo by 0 would be undefined, so this spread
    // has to be answered with 0 separately.
    p.planner.spread = 0xFFFFFFFFu;
    EXPECT_EQ(clan_random(p, 0), 0u);
    p.planner.spread = 9;
    // Computed from the seed as it stands now, so the expectation does not depend on whether the
    // call before it drew a number.
    const std::uint32_t next = p.planner.seed * 1103515245u + 12345u;
    EXPECT_EQ(clan_random(p, 0), (next >> 16) % 10);
    EXPECT_EQ(clan_random(p, 5), 0u);  // no such clan: nothing changes
}

TEST(ProgressTick, ProgressUnitsMoveByMoreThanFive) {
    sim::MissionProgress progress;
    progress.seed = 1;
    sim::register_progress_unit(progress, 3, 0, 0, {0, 0});
    sim::register_progress_unit(progress, 4, 0, 0, {0, 0});
    // Distance is the sum of both axes, not the straight line: unit 3 moves 2 + 3 = 5.0 and keeps
    // its old report, unit 4 moves 2 + 3.5 = 5.5 and is updated. Straight-line lengths would be
    // about 3.6 and 4.0, and neither would pass five.
    step_progress_units(progress, 10.0, {{3, {2.0f, 3.0f}}, {4, {2.0f, 3.5f}}});
    EXPECT_EQ(progress.units[0].reported, glm::vec2(0, 0));  // exactly 5.0 stays
    EXPECT_EQ(progress.units[1].reported, glm::vec2(2.0f, 3.5f));
    const double next = progress.units[0].next_takt_ms;
    EXPECT_GE(next, 10.0 + 1984.0);
    EXPECT_LE(next, 10.0 + 4916.0);
    step_progress_units(progress, 20.0, {});
    EXPECT_EQ(progress.units[0].next_takt_ms, next);  // not due yet
}

// A player script over the variables nCount (0), nUnit (1), nCode (2), nInsert (3), nZero (4) and
// nTarget (5); `handlers` in order.
Progression scripted(std::vector<test::ScrFixtureHandler> handlers) {
    // Nodes refer to variables and formulas by index, so the order of the names below is part of
    // each script: formula(0, 0) stores formula 0, "nCount+1", in variable 0.
    const auto bytes = test::write_compiled_script(handlers);
    auto compiled = formats::read_compiled_script(formats::Bytes(bytes), "test");
    EXPECT_TRUE(compiled);
    std::vector<formats::ScriptDeclaration> declarations;
    for (const char* name : {"nCount", "nUnit", "nCode", "nInsert", "nZero", "nTarget", "dCurrentSender"})
        declarations.push_back({"VAR", "int", name, "0"});
    declarations[1].value = "7";
    declarations[2].value = "5";
    declarations[3].value = "1";
    declarations[5].value = "513";
    auto in = sim::new_interpreter(std::move(*compiled), std::vector<std::string>{"nCount+1"}, declarations);
    EXPECT_TRUE(in);
    Progression p;
    // Handlers are found by name but then run by position, so this list must keep the order in
    // which the script was compiled.
    for (const auto& h : handlers) p.handlers.push_back(h.name);
    p.script = std::move(*in);
    // One entry per clan in each of these lists makes clan 0 the sole valid clan.
    p.free_minds = {1};
    p.reserved = {0};
    p.power = {0};
    p.desks.resize(1);
    sim::register_progress_unit(p.progress, 7, 0, sim::kPlainUnitType, {0, 0});
    return p;
}

// With the values set in scripted(), this orders unit 7 with code 5, insert flag 1, zeros for the
// parameter and unused operands, and target code 513 with value 7, the unit itself.
test::ScrFixtureNode order_node() { return s::host(15, {1, 2, 3, 4, 4, 4, 4, 4, 5, 1}); }

TEST(ProgressTick, LoopingAndFloodingScriptsHitTheCaps) {
    // Each handler orders, counts and jumps back to its start for ever.
    const std::vector<test::ScrFixtureNode> loop = {order_node(), s::formula(0, 0), s::jump(0)};
    Progression p = scripted({{.name = "Mission", .nodes = loop}, {.name = "Problems0", .nodes = loop}});
    const auto started = std::chrono::steady_clock::now();
    const auto notices = progress_tick(p, 0.0, {});
    EXPECT_TRUE(notices.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    // Each of the two runs fills its own per-run allowance; the loops go on after that, but
    // further orders are refused.
    EXPECT_EQ(p.orders.size(), 2 * kAppendCaps[0].per_run);
    // The two runs shared the step's nodes, a million each, a third of them counting.
    const auto count = static_cast<std::uint32_t>(*sim::get_script_var(*p.script, "nCount"));
    // A round is three nodes: order, count, jump. The + 1 covers a run cut off between counting
    // and jumping: five nodes count twice, though 5 / 3 is 1.
    EXPECT_LE(count, kMaxNodesPerStep / 3 + 1);
    EXPECT_GE(count, sim::kMaxNodesPerRun / 3);
    EXPECT_EQ(p.takt.clock_s, 7u);
    EXPECT_EQ(p.progress.next_mission_ms, 2000.0);
}

TEST(ProgressTick, SenderHandlerOffsets) {
    Progression p = scripted({{.name = "Found", .nodes = {s::end()}},
                              {.name = "Found_Next", .nodes = {s::formula(0, 0)}}});
    ScriptBudget budget;
    // "Found" is handler 0 and the offset is added to that position: 2 points beyond the two
    // handlers and runs nothing, 1 reaches "Found_Next".
    run_sender_handler(p, 0, "Found", 2, 0, 0, budget);  // past the last handler
    EXPECT_EQ(sim::get_script_var(*p.script, "nCount"), 0);
    run_sender_handler(p, 0, "Found", 1, 0, 0, budget);
    EXPECT_EQ(sim::get_script_var(*p.script, "nCount"), 1);
    run_sender_handler(p, 3, "Found", 1, 0, 0, budget);  // no such clan
    EXPECT_EQ(sim::get_script_var(*p.script, "nCount"), 1);
}

TEST(ProgressTick, PlayerClanMinusOneSweepsNothing) {
    Progression p = scripted({{.name = "Problems0", .nodes = {s::formula(0, 0)}}});
    p.clan = -1;
    progress_tick(p, 0.0, {});
    EXPECT_TRUE(p.swept.empty());
    EXPECT_EQ(sim::get_script_var(*p.script, "nCount"), 1);  // the takt still ran
    p.clan = 0;
    p.reserved = {2};
    p.free_minds = {1};
    // The time lies far past the next due takt, so a second one runs. The sweep hands the reserved
    // minds back: 1 free + 2 reserved = 3 free, 0 reserved.
    progress_tick(p, 1.0e9, {});
    EXPECT_EQ(p.swept, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(p.free_minds[0], 3u);
    EXPECT_EQ(p.reserved[0], 0u);
}

TEST(ProgressTick, StartRoundsStopAtSixtyFour) {
    // Every started problem runs and reports the next one, so only the round cap ends the takt.
    const std::vector<test::ScrFixtureHandler> handlers = {
        {.name = "Problems0", .nodes = {s::host(2, {0, 1, 2, 3, 3, 3, 3})}},
        {.name = "Attack_Start", .nodes = {s::host(8, {4}), s::formula(0, 0), s::formula(5, 1), s::host(2, {0, 1, 2, 3, 3, 3, 3})}},
        {.name = "Attack_Continue", .nodes = {}}};
    const auto bytes = test::write_compiled_script(handlers);
    auto compiled = formats::read_compiled_script(formats::Bytes(bytes), "rounds");
    ASSERT_TRUE(compiled);
    const std::vector<formats::ScriptDeclaration> declarations = {
        {"VAR", "int", "Attack", "1"}, {"VAR", "float", "fWeight", "1.0"}, {"VAR", "int", "nLife", "100"},
        {"VAR", "int", "nZero", "0"},  {"VAR", "int", "nOne", "1"},        {"VAR", "int", "nCount", "0"}};
    // Formula 0 raises Attack, the code of the reported problem, so each report differs from the
    // one before it; formula 1 counts the starts.
    auto in = sim::new_interpreter(std::move(*compiled), std::vector<std::string>{"Attack+1", "nCount+1"}, declarations);
    ASSERT_TRUE(in);
    Progression p;
    p.script = std::move(*in);
    // The problem takes its name from the variable passed as first operand, and a report is
    // accepted when that name has both a _Start and a _Continue handler. That is why the empty
    // Attack_Continue is needed.
    p.handlers = {"Problems0", "Attack_Start", "Attack_Continue"};
    ScriptBudget budget;
    run_clan_takt(p, false, 0, budget);
    EXPECT_EQ(sim::get_script_var(*p.script, "nCount"), kMaxStartRounds);
    EXPECT_FALSE(p.planner.running);
}

TEST(ProgressTick, TaktEndsProblemsByTheirRules) {
    // The defaults describe a problem that survives: new, holding nobody, undrained, with 10 life.
    // Each case changes just what its rule looks at. In an action the second number tells a unit
    // (0) from a group (1), and the third is the unit's id or the group's index.
    struct Case {
        const char* what;
        std::uint32_t state = 0;
        std::uint64_t held = 0;
        std::vector<std::optional<std::int32_t>> units;
        std::int64_t drain = 0;
        std::int64_t life = 10;
        std::vector<sim::Action> actions;
        bool lost_critical = false;
        bool critical = false;
        bool kept = true;
    };
    const Case cases[] = {
        {.what = "running, holding nobody", .state = 1, .held = 1, .units = {std::nullopt}, .drain = 1, .kept = false},
        {.what = "running, holding a unit", .state = 1, .held = 1, .units = {7}, .drain = 1},
        {.what = "running without units", .state = 1, .drain = 1, .kept = false},
        {.what = "new but holding", .state = 0, .held = 1, .units = {7}, .drain = 1, .kept = false},
        {.what = "life drained", .drain = 10, .kept = false},
        {.what = "target unlisted", .actions = {{1, 0, 99}}, .kept = false},
        {.what = "target listed", .actions = {{1, 0, 7}}},
        {.what = "target is our own", .actions = {{3, 0, 7}}, .kept = false},
        {.what = "target without an order", .actions = {{2, 0, 7}}, .kept = false},
        {.what = "group gone from the lists", .actions = {{4, 1, 0}}, .kept = false},
        {.what = "group index out of range", .actions = {{4, 1, 5}}},
        {.what = "negative group index", .actions = {{5, 1, -1}}},
        {.what = "lost its critical unit", .state = 1, .held = 1, .units = {7}, .lost_critical = true, .kept = false},
        {.what = "critical unit still held", .state = 1, .held = 1, .units = {7}, .lost_critical = true,
         .critical = true},
    };
    for (const Case& c : cases) {
        Progression p;
        // The zeros off the diagonal make clans 0 and 1 hostile to each other.
        p.relations = formats::RelationTable{2, {1, 0, 0, 1}};
        sim::register_progress_unit(p.progress, 7, 1, sim::kPlainUnitType, {0, 0});
        ClanScript red;
        red.clan = 1;
        // Unit 98 is never registered, so group 0 has no listed member left and an action on it
        // ends the problem. An index outside the groups, such as 5 or -1, does not.
        red.planner.groups.push_back(sim::Group{0, {98}});
        sim::Problem problem;
        problem.name = "Attack";
        problem.state = c.state;
        problem.held = c.held;
        problem.units = c.units;
        problem.drain = c.drain;
        problem.life = c.life;
        problem.actions = c.actions;
        problem.lost_critical = c.lost_critical;
        red.planner.problems.push_back(problem);
        if (c.critical) red.planner.critical.insert(7);
        p.others.push_back(std::move(red));
        ScriptBudget budget;
        // With true, the next argument is an index into others, not a clan number: red is clan 1
        // but sits at index 0.
        run_clan_takt(p, true, 0, budget);
        // An ended problem leaves an empty slot instead of being erased, so the indices of the
        // other problems stay valid.
        const auto& kept = p.others[0].planner.problems[0];
        EXPECT_EQ(kept.has_value(), c.kept) << c.what;
        // Holding a critical unit again clears the mark, so the problem does not end on a later
        // takt for a loss already made good.
        if (kept && c.lost_critical) {
            EXPECT_FALSE(kept->lost_critical) << c.what;
        }
    }
}

TEST(ProgressTick, TheWorldStepAroundTheTick) {
    Play play;
    // Positions are matched to units by index, so the unit with id -9 has none and is absent from
    // the map, though its id still counts for world_next_ids below.
    play.units = {Unit{.logical_id = 7}, Unit{.logical_id = -1}, Unit{.logical_id = 7}, Unit{.logical_id = -9}};
    play.battle.combat.targets.resize(3);  // the last unit has no target
    play.battle.combat.targets[0].position = {1, 2, 3};
    play.battle.combat.targets[1].position = {4, 5, 6};
    play.battle.combat.targets[2].position = {8, 9, 10};
    play.hero_id = 30;
    play.battle.combat.hero.emplace().position = {11, 12, 13};
    // A later unit with the same id wins; -1 is a key like any other.
    EXPECT_EQ(map_unit_positions(play), (UnitPositions{{-1, {4, 5}}, {7, {8, 9}}, {30, {11, 12}}}));
    // Ids too far apart for a table over their range.
    constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();
    play.units[0].logical_id = kLeast;
    // The ids now span from -2147483648 to 30, a difference that does not fit in 32 signed bits.
    // Unit 0 also reappears with its own position, since unit 2 no longer shares its id.
    EXPECT_EQ(map_unit_positions(play), (UnitPositions{{kLeast, {1, 2}}, {-1, {4, 5}}, {7, {8, 9}}, {30, {11, 12}}}));
    play.units[0].logical_id = 7;
    // Driving robot 2, the hero is where it walks, its bound's radius taken off y.
    play.modes = {Mode{ModeTag::OnFoot}, Mode{ModeTag::Driving, 2}};
    Robot& driven = play.robots.emplace_back(2, Robot{}).second;
    driven.walker.body.position = {300, 400, 5};
    driven.bound.radius = 6;
    // The hero's own combat position (11, 12) is ignored while driving; y becomes 400 - 6 = 394.
    const UnitPositions driving = map_unit_positions(play);
    ASSERT_TRUE(find_unit_position(driving, 30));
    EXPECT_EQ(*find_unit_position(driving, 30), glm::vec2(300, 394));
    play.modes.clear();
    play.robots.clear();
    // The hero's 30 is the highest ordinary id, giving 31. Negative ids have a counter of their
    // own: -9 is followed by -8, and -1 does not move it.
    EXPECT_EQ(world_next_ids(play), (NextIds{31, static_cast<std::int32_t>(0xFFFFFFF8u)}));
    EXPECT_TRUE(mission_progress_step(play, 0.0).empty());  // no progression: nothing happens

    play.progression = scripted({{.name = "Fort_Task_Complete", .nodes = {s::end()}},
                                 {.name = "Fort_Task_Complete_Next", .nodes = {s::formula(0, 0)}},
                                 {.name = "Mech_GeneratorFound", .nodes = {s::end()}},
                                 {.name = "A", .nodes = {s::end()}},
                                 {.name = "B", .nodes = {s::end()}},
                                 {.name = "C", .nodes = {s::formula(0, 0), s::formula(0, 0)}}});
    Progression& p = *play.progression;
    ScriptBudget budget;
    // The report runs the handler one place after the named one, with 44 as sender.
    EXPECT_TRUE(report_fort_task_complete(play, 0, 44, budget).empty());
    EXPECT_EQ(sim::get_script_var(*p.script, "nCount"), 1);
    EXPECT_EQ(sim::get_script_var(*p.script, "dCurrentSender"), 44);
    (void)report_generator_found(play, 0, budget);  // three handlers past its own
    EXPECT_EQ(sim::get_script_var(*p.script, "nCount"), 3);
    EXPECT_EQ(sim::get_script_var(*p.script, "dCurrentSender"), 44);  // no sender given

    // The player's takt is due: it sweeps clan 0, whose world reservation goes.
    play.reserved = {{0, 3}, {1, 4}};
    (void)mission_progress_step(play, 0.0);
    // The world step uses up the swept list after the tick, erasing clan 0's entry and emptying
    // the list; clan 1's reservation is untouched.
    EXPECT_EQ(play.reserved, (std::unordered_map<std::int64_t, std::uint64_t>{{1, 4}}));
    EXPECT_TRUE(p.swept.empty());
    EXPECT_EQ(p.next_ids, world_next_ids(play));
}

TEST(ProgressTick, ClanValuesAndDesksFromTheWorld) {
    Play play;
    play.clans.resize(3);
    play.clans[1].minds = 4;
    play.units = {Unit{.clan = 1, .type_word = 0x01008000, .logical_id = 5}};
    play.battle.combat.targets.resize(1);
    play.player_clan = 2;
    play.reserved = {{1, 1}};
    play.progression.emplace();
    Progression& p = *play.progression;
    p.free_minds = {9, 9};  // shorter than the clans: clan 2 is not written
    p.reserved = {7, 7, 7};
    p.power = {1, 1, 1};
    // A clan's power is what its last step produced less the battery room it had free.
    play.economy.power = {{1, ClanPower{50, 20}}, {2, ClanPower{5, 10}}};
    report_clan_values(play);
    // Clan 1 has 4 minds, less one robot and one reservation, which leaves 2.
    EXPECT_EQ(p.free_minds, (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(p.reserved, (std::vector<std::uint64_t>{0, 1, 0}));
    // Clan 0 has no power entry and gets 0; clan 1 gets 50 - 20 = 30 and clan 2 gets 5 - 10 = -5,
    // so a shortfall stays negative.
    EXPECT_EQ(p.power, (std::vector<float>{0, 30, -5}));

    p.desks = {std::nullopt, Desk{}};
    ClanTree tree;
    tree.state.states = {3, 1};
    play.research.trees = {tree, tree};
    refresh_research_desks(play);  // the versions agree: nothing is copied
    EXPECT_TRUE(p.desks[1]->book.states.empty());
    // Raising the version is what triggers the copy; changing the trees alone would go unnoticed.
    // Clan 0 has a tree but no desk, and none is created for it.
    play.research.version = 2;
    refresh_research_desks(play);
    EXPECT_EQ(p.desks[1]->book.states, tree.state.states);
    EXPECT_FALSE(p.desks[0]);
    EXPECT_EQ(p.desks_version, 2u);
}

}  // namespace
}  // namespace halvore::world
