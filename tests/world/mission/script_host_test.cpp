#include "world/mission/script_host.hpp"

#include <bit>
#include <numeric>

#include <gtest/gtest.h>

namespace halvore::world {
namespace {

sim::Var int_var(std::int32_t v) { return {sim::VarType::Int, static_cast<std::uint32_t>(v)}; }
sim::Var float_var(float f) { return {sim::VarType::Float, std::bit_cast<std::uint32_t>(f)}; }

// A mission of two hostile clans, with the player clan 0's script and one computer clan (1).
struct HostFixture {
    Progression p;
    ScriptBudget budget;
    std::vector<sim::Var> vars;

    HostFixture() {
        p.script = sim::Interpreter{};
        p.handlers = {"Attack_Start", "Attack_Continue", "Solo_Start"};
        p.free_minds = {1, 1};
        p.reserved = {0, 0};
        p.power = {0.25f, 0};
        p.relations = formats::RelationTable{2, {1, 0, 0, 1}};
        p.desks.resize(2);
        ClanScript red;
        red.clan = 1;
        p.others.push_back(std::move(red));
    }

    // Calls `function` with one operand per variable; `names` name them in order.
    std::int32_t call(std::uint32_t function, std::vector<sim::Var> args, std::optional<std::size_t> holder = {},
                      std::vector<std::string> names = {}) {
        vars = std::move(args);
        std::vector<std::uint32_t> operands(vars.size());
        std::iota(operands.begin(), operands.end(), 0u);
        names.resize(vars.size());
        sim::HostArgs host_args(operands, vars, names);
        ProgressHost host(p, holder, budget);
        return dispatch_script_host_call(host, function, host_args);
    }
};

// Operands of an order: unit, code, insert, parameter, four unused, target code, target value.
std::vector<sim::Var> order_args(std::int32_t unit, std::int32_t code, std::int32_t insert = 0) {
    return {int_var(unit), int_var(code), int_var(insert), int_var(0), int_var(0), int_var(0), int_var(0),
            int_var(0),    int_var(513),  int_var(7)};
}

TEST(ScriptHost, UnservedIndicesAreRecordedOnce) {
    HostFixture f;
    for (const std::uint32_t index : {40u, 40u, 73u, 4u, 0xFFFFFFFFu}) EXPECT_EQ(f.call(index, {}), 0) << index;
    EXPECT_EQ(f.p.unanswered, (std::set<std::uint32_t>{4, 40, 73, 0xFFFFFFFFu}));
    for (std::uint32_t index = 1000; index < 2000; ++index) f.call(index, {});
    EXPECT_EQ(f.p.unanswered.size(), kMaxUnanswered);
    EXPECT_EQ(f.call(0, {}), 1);
}

TEST(ScriptHost, ClockRandomAndPower) {
    HostFixture f;
    f.p.takt.clock_s = 14;
    EXPECT_EQ(f.call(60, {int_var(14)}), -1);
    EXPECT_EQ(f.call(60, {int_var(13)}), 1);
    EXPECT_EQ(f.call(59, {int_var(-1)}), 13);  // wraps
    const std::uint32_t seed = f.p.planner.seed;
    EXPECT_EQ(f.call(70, {int_var(0)}), 0);
    EXPECT_EQ(f.p.planner.seed, seed * 1103515245u + 12345u);
    EXPECT_EQ(f.call(69, {int_var(-4)}), 1);
    EXPECT_EQ(f.p.planner.spread, 0u);
    EXPECT_EQ(f.call(3, {}), std::bit_cast<std::int32_t>(0.25f));
}

TEST(ScriptHost, SentinelWhenNoHostileObject) {
    HostFixture f;
    EXPECT_EQ(f.call(36, {float_var(100), int_var(0)}), -1);
    EXPECT_EQ(f.vars[1].bits, 0xD4A50000u);  // the low 32 bits of 999999995904
    sim::register_progress_unit(f.p.progress, 9, 1, sim::kPlainUnitType, {10, 10});
    sim::register_progress_unit(f.p.progress, 8, 1, sim::kPlainUnitType, {500, 500});
    // Each stands alone, defended by itself: the first of least defence wins.
    EXPECT_EQ(f.call(36, {float_var(100), int_var(0)}), 9);
    EXPECT_EQ(f.vars[1].bits, 1u);
}

TEST(ScriptHost, LeastForceSiteOfAClass) {
    constexpr std::uint32_t kGenerator = 0x80000002u, kPlant = 0x80000010u;
    HostFixture f;
    sim::add_to_progress_list(f.p.progress, 20, 1, kPlant, {0, 0});
    sim::add_to_progress_list(f.p.progress, 21, 1, kGenerator, {1000, 0});  // beside two raiders
    sim::add_to_progress_list(f.p.progress, 22, 1, kGenerator, {2000, 0});
    sim::add_to_progress_list(f.p.progress, 23, 1, kGenerator, {3000, 0});
    sim::register_progress_unit(f.p.progress, 9, 1, sim::kPlainUnitType, {1010, 0});
    sim::register_progress_unit(f.p.progress, 8, 1, sim::kPlainUnitType, {990, 0});
    const std::vector<sim::ListedEntity> sites = sim::listed_entities(f.p.progress);
    ProgressHost host(f.p, std::nullopt, f.budget);
    struct Case {
        std::size_t wanted;
        std::optional<SiteForce> site;
    };
    for (const Case& c : {Case{0, SiteForce{22, 1}},  // 22 and 23 are as weak: the earlier
                          Case{1, SiteForce{20, 1}}, Case{5, SiteForce{9, 3}}, Case{3, std::nullopt}}) {
        SCOPED_TRACE(c.wanted);
        EXPECT_EQ(least_force_site(host, sites, c.wanted, 100), c.site);
    }
    EXPECT_EQ(site_class(0x80000400u), 3u);
    EXPECT_EQ(site_class(0x80000008u), 4u);
    // The host asks for the first class there is, and writes the force it found.
    EXPECT_EQ(f.call(35, {float_var(100), int_var(0)}), 22);
    EXPECT_EQ(f.vars[1].bits, 1u);
}

TEST(ScriptHost, HostileTargetsNearTheBase) {
    HostFixture f;
    f.p.planner.base = {0, 0};
    f.p.planner.radius = 50;
    sim::register_progress_unit(f.p.progress, 9, 1, sim::kPlainUnitType, {100, 0});
    sim::register_progress_unit(f.p.progress, 8, 1, 0x01020000u, {40, 0});
    sim::register_progress_unit(f.p.progress, 6, 0, 0x01020000u, {1, 0});  // our own
    sim::update_listed_entity(f.p.progress, 9, sim::UnitSummary{.full = 3.0f});
    sim::update_listed_entity(f.p.progress, 8, sim::UnitSummary{.full = 2.0f});
    EXPECT_EQ(f.call(64, {float_var(10), int_var(0)}), 8);  // 9 lies beyond the radius
    EXPECT_EQ(f.call(47, {float_var(200), int_var(0)}), 8);  // marked by its type word
    EXPECT_EQ(f.vars[1].bits, 2u);
    sim::report_problem(f.p.planner, "Attack", 12, 1, 1, 0, {8, 0, 0});
    EXPECT_EQ(f.call(47, {float_var(200), int_var(0)}), 9);  // 8 is another problem's subject
    EXPECT_EQ(f.call(47, {float_var(20), int_var(0)}), -1);
    EXPECT_EQ(f.vars[1].bits, 0u);
}

TEST(ScriptHost, WeightAsFloatBits) {
    HostFixture f;
    EXPECT_EQ(f.call(12, {}), 0);
    sim::report_problem(f.p.planner, "Attack", 1, 2.5f, 10, 0, {});
    f.p.planner.running = 0;
    EXPECT_EQ(f.call(12, {}), std::bit_cast<std::int32_t>(2.5f));
    f.call(62, {float_var(4.0f)});
    EXPECT_EQ(f.p.planner.problems[0]->weight, 4.0f);
    EXPECT_EQ(f.call(29, {int_var(3)}), -1);
}

TEST(ScriptHost, PlayerOrdersOnlyFromClanZero) {
    HostFixture f;
    sim::register_progress_unit(f.p.progress, 7, 0, sim::kPlainUnitType, {0, 0});
    f.p.clan = 1;
    EXPECT_EQ(f.call(15, order_args(7, 5)), 0);
    EXPECT_TRUE(f.p.orders.empty());
    f.p.clan = 0;
    f.call(15, order_args(7, 5, 1));
    ASSERT_EQ(f.p.orders.size(), 1u);
    EXPECT_EQ(f.p.orders[0], (ScriptOrder{7, sim::Order{5, 0, sim::order_target::LogicId{7}}, 1}));
    // A computer clan's script always orders.
    f.call(15, order_args(7, 5, 1), 0);
    EXPECT_EQ(f.p.orders.size(), 2u);
}

TEST(ScriptHost, PlaceScriptOrder) {
    HostFixture f;
    sim::add_to_progress_list(f.p.progress, 20, 0, 0x80000010u, {0, 0});
    sim::register_progress_unit(f.p.progress, 21, 0, sim::kPlainUnitType, {0, 0});
    sim::mark_listed_dead(f.p.progress, 21);
    ProgressHost host(f.p, std::nullopt, f.budget);
    const sim::Order build{12, 0, sim::order_target::Select{3}};
    EXPECT_EQ(place_script_order(host, 21, build, 0), 5u);  // dead: nothing queued
    EXPECT_TRUE(f.p.orders.empty());
    EXPECT_EQ(place_script_order(host, 20, build, 0), 1u);  // takes the one free mind
    EXPECT_EQ(f.p.free_minds[0], 0u);
    EXPECT_EQ(f.p.reserved[0], 1u);
    EXPECT_EQ(place_script_order(host, 20, build, 0), 0u);  // no mind left, still queued
    EXPECT_EQ(f.p.orders.size(), 2u);
}

TEST(ScriptHost, GroupOrdersAndProblems) {
    HostFixture f;
    EXPECT_EQ(f.call(28, order_args(0, 5)), 0);  // no such group
    f.p.planner.groups.push_back(sim::Group{0, {}});
    EXPECT_EQ(f.call(28, order_args(0, 5)), 1);  // an empty group
    // Only a name with both handlers reports a problem.
    const std::vector<sim::Var> report = {int_var(3), float_var(1.0f), int_var(50), int_var(0),
                                          int_var(0), int_var(0),      int_var(0)};
    f.call(2, report, std::nullopt, {"Solo"});
    EXPECT_TRUE(f.p.planner.problems.empty());
    f.call(2, report, std::nullopt, {"Attack"});
    ASSERT_EQ(f.p.planner.problems.size(), 1u);
    EXPECT_EQ(f.p.planner.problems[0]->name, "Attack");
    EXPECT_EQ(f.p.planner.problems[0]->code, 3u);
}

TEST(ScriptHost, FloodingIsCappedAndLoggedOnce) {
    HostFixture f;
    sim::register_progress_unit(f.p.progress, 7, 0, sim::kPlainUnitType, {0, 0});
    {
        ProgressHost host(f.p, std::nullopt, f.budget);
        for (int i = 0; i < 1000; ++i) place_script_order(host, 7, sim::Order{5, 0, {}}, 1);
    }
    const auto& caps = kAppendCaps[static_cast<std::size_t>(Appended::Orders)];
    EXPECT_EQ(f.p.orders.size(), caps.per_run);
    EXPECT_TRUE(f.budget.overflowed[static_cast<std::size_t>(Appended::Orders)]);
    // Further runs of the same step share the step's cap.
    for (int run = 0; run < 10; ++run) {
        ProgressHost host(f.p, std::nullopt, f.budget);
        for (int i = 0; i < 1000; ++i) place_script_order(host, 7, sim::Order{5, 0, {}}, 1);
    }
    EXPECT_EQ(f.p.orders.size(), caps.per_step);

    // New problems: distinct reports fill at most the run's cap.
    std::vector<std::string> names = {"Attack"};
    for (std::int32_t i = 0; i < 300; ++i)
        f.call(2, {int_var(i), float_var(1), int_var(9), int_var(0), int_var(0), int_var(0), int_var(0)}, std::nullopt,
               names);
    // Each call is a run of its own here, so only the step's cap holds.
    EXPECT_EQ(f.p.planner.problems.size(), kAppendCaps[static_cast<std::size_t>(Appended::Problems)].per_step);
}

TEST(ScriptHost, ConsoleCallsAreCappedPerRunPerStepAndInAll) {
    HostFixture f;
    f.p.console_lines.push_back({"script3", console_command::Death{1, 2, 3}, 0});
    const auto& caps = kAppendCaps[static_cast<std::size_t>(Appended::Console)];
    // One handler run that asks for the line `calls` times.
    const auto run = [&](int calls) {
        f.vars = {int_var(3)};
        std::vector<std::uint32_t> operands{0};
        std::vector<std::string> names(1);
        sim::HostArgs args(operands, f.vars, names);
        ProgressHost host(f.p, std::nullopt, f.budget);
        for (int i = 0; i < calls; ++i) dispatch_script_host_call(host, 57, args);
    };
    run(1000);
    EXPECT_EQ(f.p.console.size(), caps.per_run);
    EXPECT_TRUE(f.budget.overflowed[static_cast<std::size_t>(Appended::Console)]);
    for (int k = 0; k < 10; ++k) run(1000);
    EXPECT_EQ(f.p.console.size(), caps.per_step);
    // Calls that are never carried out stop at what the queue may hold, step after step.
    for (int step = 0; step < 10; ++step) {
        f.budget = ScriptBudget{};
        for (int k = 0; k < 10; ++k) run(1000);
    }
    EXPECT_EQ(f.p.console.size(), caps.held);
    EXPECT_EQ(f.p.console.front(), (ConsoleCall{console_command::Death{1, 2, 3}, 0, 0}));
}

TEST(ScriptHost, ClanIndicesAreChecked) {
    HostFixture f;
    for (const std::int64_t clan : {-1LL, 2LL, 1LL << 40}) {
        f.p.clan = clan;
        f.p.planner.running.reset();
        EXPECT_EQ(f.call(49, {}), 0) << clan;  // no free minds out of range
        f.call(19, {float_var(0), float_var(0), int_var(0)});
        EXPECT_EQ(f.call(41, {int_var(3)}), -1);  // unlisted
    }
    // A console building for a clan the mission lacks is not queued; one for clan 1 is.
    for (const std::int32_t clan : {2, -1, 1}) {
        f.p.console_lines = {{"script1", console_command::BCreate{10, 20, 0, clan, "lab.dat"}, 0x80000400}};
        f.call(57, {int_var(1)});
    }
    ASSERT_EQ(f.p.console.size(), 1u);
    EXPECT_EQ(std::get<console_command::BCreate>(f.p.console[0].command).clan, 1);
    EXPECT_EQ(sim::listed_entities(f.p.progress).size(), 1u);
    EXPECT_TRUE(f.budget.unknown_clan_logged);
    EXPECT_FALSE(clan_slot(2, -1));
    EXPECT_FALSE(clan_slot(2, 2));
    EXPECT_EQ(clan_slot(2, 1), 1u);
    EXPECT_FALSE(is_hostile(formats::RelationTable{2, {1, 0, 0, 1}}, 0, 5));
    EXPECT_TRUE(is_hostile(formats::RelationTable{2, {1, 0, 0, 1}}, 0, 1));
}

}  // namespace
}  // namespace halvore::world
