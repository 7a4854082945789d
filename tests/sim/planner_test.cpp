/*
 * Checks how a planner keeps reported problems in numbered slots and ties units and groups of
 * units to them. Reports into a new planner take slots from 0 upward, so the tests name problems
 * by literal index. Assigning, forming groups and changing state act on the slot held in
 * `p.running`, which the tests set by hand after reporting and before the call. A held unit is
 * recorded twice, in the problem's own `units` list and in the `on` map from unit id to slot, and
 * several checks pin down when the two disagree.
 */
#include "sim/planner.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace halvore::sim {
namespace {

ListedEntity unit(std::int32_t id, float full = 1, std::uint32_t type = kPlainUnitType, std::uint8_t size = 1,
                  glm::vec2 at = {0, 0}, float speed = 1, std::optional<std::int32_t> order = std::nullopt) {
    ListedEntity e;
    e.id = id;
    e.full = full;
    e.type_word = type;
    e.size_class = size;
    e.position = at;
    e.speed = speed;
    e.order = order;
    return e;
}

// Two reports with different codes or subjects land in separate slots, which lets a test fill
// several with one-line calls.
std::size_t report(Planner& p, std::uint32_t code, float weight, std::uint32_t subject = 0, std::int64_t life = 10) {
    return report_problem(p, "Job", code, weight, life, 1, {subject, 0, 0});
}

TEST(Planner, NewPlannerAndGenerator) {
    auto p = new_planner({3, 4}, 8);
    EXPECT_EQ(p.seed, 9u);
    EXPECT_EQ(p.handler, "Problems0");
    EXPECT_EQ(p.base, glm::vec2(3, 4));
    EXPECT_FALSE(p.running);
    const std::uint32_t first = planner_draw(p, 100);
    // The seed steps first and the draw reads the new one: 9 becomes 1341714958 modulo 2^32, whose
    // upper 16 bits are 20472, so a bound of 100 gives 72.
    EXPECT_EQ(p.seed, 9u * 1103515245u + 12345u);
    EXPECT_EQ(first, (p.seed >> 16) % 100);
    // A bound of 0 yields 0 rather than a division by zero.
    EXPECT_EQ(planner_draw(p, 0), 0u);
}

TEST(Planner, ReportingReusesSlotsAndKeepsTheHeavier) {
    Planner p = new_planner({0, 0}, 1);
    const auto a = report_problem(p, "A", 4, 5.0f, 100, 2, {7, 8, 1});
    EXPECT_EQ(report_problem(p, "A", 4, 3.0f, 50, 2, {7, 8, 2}), a);  // lighter: nothing changes
    EXPECT_EQ(p.problems[a]->weight, 5.0f);
    EXPECT_EQ(p.problems[a]->life, 100);
    EXPECT_EQ(p.problems[a]->p[2], 1u);
    // An equal weight is enough to replace the stored parameters. The third one differs from the
    // first report's and the problem is still recognised as the same.
    report_problem(p, "A", 4, 5.0f, 50, 2, {7, 8, 3});
    EXPECT_EQ(p.problems[a]->life, 200);  // reload added
    EXPECT_EQ(p.problems[a]->p[2], 3u);
    EXPECT_TRUE(has_problem(p, 4, 7));
    EXPECT_FALSE(has_problem(p, 4, 8));

    report(p, 5, 1);
    report(p, 6, 1);
    remove_problem(p, 1);
    // The emptied slot 1 is filled before a fourth is added, so an index kept across a removal may
    // come to name another problem.
    EXPECT_EQ(report(p, 7, 1), 1u);
    EXPECT_EQ(p.left.size(), 3u);

    // A reload that would overflow saturates.
    p.problems[a]->life = INT64_MAX - 1;
    report_problem(p, "A", 4, 9.0f, 50, 2, {7, 8, 3});
    EXPECT_EQ(p.problems[a]->life, INT64_MAX);
}

TEST(Planner, EndingTheRunningProblemLeavesItsState) {
    Planner p = new_planner({0, 0}, 1);
    for (int i = 0; i < 5; ++i) report(p, 10 + i, 1, i);
    p.running = 4;
    // State 3 closes the problem: its slot empties and `running` is cleared, but the state stays
    // readable by index until a new report takes the slot.
    set_running_state(p, 3);
    EXPECT_FALSE(p.problems[4]);
    EXPECT_FALSE(p.running);
    EXPECT_EQ(problem_state(p, 4), 3u);
    report(p, 99, 1);
    EXPECT_EQ(problem_state(p, 4), 0u);  // the slot was reused
    p.running = 2;
    // State 1, unlike 3, keeps the problem in its slot and makes it active.
    set_running_state(p, 1);
    EXPECT_EQ(p.problems[2]->state, 1u);
    EXPECT_EQ(active_problems(p), std::vector<std::size_t>{2});
    EXPECT_EQ(problem_state(p, 77), 0u);
    p.running = 77;  // names nothing: every running operation does nothing
    set_running_state(p, 2);
    add_action(p, {1, 0, 5});
    assign_unit(p, 3, 1);
    EXPECT_TRUE(p.on.empty());
}

TEST(Planner, TopProblems) {
    Planner p = new_planner({0, 0}, 1);
    report(p, 1, 2);
    report(p, 2, 7);
    report(p, 3, 7);
    // Slots 1 and 2 tie at weight 7, but a problem whose state is no longer 0 does not compete,
    // which leaves slot 1 alone.
    p.problems[2]->state = 1;
    EXPECT_EQ(top_problems(p), std::vector<std::size_t>{1});
    report(p, 4, NAN);
    EXPECT_EQ(top_problems(p), std::vector<std::size_t>{1});
    // A weight must be above 0 to be chosen at all, so 0 and -3 give an empty list instead of the
    // best of the two.
    Planner low = new_planner({0, 0}, 1);
    report(low, 1, 0);
    report(low, 2, -3);
    EXPECT_TRUE(top_problems(low).empty());
}

TEST(Planner, AssigningMovesUnitsBetweenProblems) {
    Planner p = new_planner({0, 0}, 1);
    report(p, 1, 1);
    report(p, 2, 1);
    p.running = 0;
    assign_unit(p, 40, 1);  // critical
    assign_unit(p, 41, 0);
    p.running = 1;
    assign_unit(p, 40, 2);  // keeps it critical
    // The entry of a unit that leaves is blanked in place and not erased, so `held` counts entries
    // used and may exceed the units still there.
    EXPECT_EQ(p.problems[0]->held, 2u);  // held is not changed by a unit leaving
    EXPECT_EQ(p.problems[0]->units[0], std::nullopt);
    EXPECT_TRUE(p.problems[0]->lost_critical);
    EXPECT_EQ(p.on.at(40), 1u);
    EXPECT_TRUE(p.critical.contains(40));

    reserve_unit(p, 41, true);
    EXPECT_FALSE(p.on.contains(41));
    EXPECT_FALSE(id_is_vacant(p, 41));
    reserve_unit(p, 41, false);
    EXPECT_TRUE(id_is_vacant(p, 41));  // its old entry stays, but `on` no longer names it

    forget_unit(p, 40);
    EXPECT_FALSE(p.critical.contains(40));
    EXPECT_EQ(p.problems[1]->units[0], std::nullopt);

    p.running = 0;
    assign_unit(p, 50, 0);
    remove_problem(p, 0);
    // Unit 41 is released although `on` had dropped it, because removal goes by the problem's
    // entries and its entry was still there. Unit 40 is absent since its entry was blanked when it
    // moved.
    EXPECT_EQ(p.released, (std::vector<std::int32_t>{41, 50}));
    EXPECT_FALSE(p.on.contains(50));
}

TEST(Planner, FormingAndReleasingGroups) {
    Planner p = new_planner({0, 0}, 1);
    report(p, 1, 2);
    report(p, 2, 5);
    p.running = 0;
    assign_unit(p, 3, 0);  // on the lighter problem
    p.running = 1;
    const std::vector<ListedEntity> candidates{unit(1, 2), unit(2, 2, 0x01000000), unit(3, 4), unit(4, 1)};
    EXPECT_FALSE(form_group(p, 2, candidates, 0).group);  // amount 0: nothing chosen

    // Free units are taken first, giving 2 + 1 = 3, which is short of 6. Unit 3 is then pulled
    // from the problem of weight 2 because the running one weighs 5, and the sum ends at 7, past
    // the amount. Unit 2 is skipped for its type.
    const auto g = form_group(p, 2, candidates, 6);
    ASSERT_TRUE(g.group);
    EXPECT_EQ(g.sum, 7.0f);  // 1 (2) and 4 (1) are free; 3 (4) comes from the lighter problem
    EXPECT_EQ(p.groups[*g.group]->units, (std::vector<std::int32_t>{1, 4, 3}));
    EXPECT_EQ(p.problems[1]->held, 3u);
    EXPECT_EQ(p.on.at(3), 1u);

    release_group(p, *g.group);
    EXPECT_TRUE(p.groups[*g.group]->units.empty());
    // Releasing a group does lower `held`, unlike a single unit moving away. Unit 3 becomes free
    // and does not go back to the problem it came from.
    EXPECT_EQ(p.problems[1]->held, 0u);
    EXPECT_TRUE(p.on.empty());

    // Kind 1 takes every free unit whatever its type; kind 3 those of another problem's code too.
    const auto free = form_group(p, 1, candidates, 0);
    ASSERT_TRUE(free.group);
    // The released group still occupies index 0 with no units, so the next one gets index 1.
    EXPECT_EQ(*free.group, 1u);
    EXPECT_EQ(p.groups[1]->units, (std::vector<std::int32_t>{1, 2, 3, 4}));
    p.running = 0;
    // Kind 3 takes units even from a heavier problem, here weight 5 against 2, and leaves unit 2
    // out for its type.
    const auto other = form_group(p, 3, candidates, 0);
    ASSERT_TRUE(other.group);
    EXPECT_EQ(p.groups[*other.group]->units, (std::vector<std::int32_t>{1, 3, 4}));
    EXPECT_FALSE(form_group(p, 9, candidates, 0).group);
    remove_problem(p, 1);
    EXPECT_FALSE(p.groups[1]);  // a closed problem's groups go with it
    release_group(p, 99);
}

TEST(Planner, UnitSelection) {
    Planner p = new_planner({0, 0}, 1);
    report(p, 1, 1);
    report(p, 2, 5);
    p.running = 0;
    // Being held keeps unit 2 out of the mode 4 pick below, where its travel time of 1 would
    // otherwise beat the 3 of units 4 and 5.
    assign_unit(p, 2, 0);
    const std::vector<ListedEntity> candidates{
        unit(1, 1, kPlainUnitType, 3),                  // wrong size for modes 1, 3, 4
        unit(2, 1, kPlainUnitType, 1, {1, 0}, 1),       // on problem 0
        unit(3, 1, kPlainUnitType, 2, {10, 0}, 0),      // does not move
        unit(4, 1, kPlainUnitType, 1, {6, 0}, 2),
        unit(5, 1, kPlainUnitType, 1, {3, 0}, 1),
    };
    EXPECT_EQ(pick_unit(p, 1, 0, std::nullopt, candidates), 3);
    EXPECT_EQ(pick_unit(p, 0, kPlainUnitType, std::nullopt, candidates), 1);
    // Mode 4 ranks by travel time to a place, so without one it picks nobody.
    EXPECT_FALSE(pick_unit(p, 4, 0, std::nullopt, candidates));
    // Mode 4: least travel time; 4 and 5 tie at 3, the earlier is kept; speed 0 never wins.
    EXPECT_EQ(pick_unit(p, 4, 0, glm::vec2(0, 0), candidates), 4);
    // Unit 2 sits on a problem: available to mode 3 only while a heavier problem runs.
    p.running = 1;
    EXPECT_TRUE(unit_available(p, 3, 0, candidates[1]));
    // With no running problem there is no weight to compare against, so a held unit stays
    // unavailable.
    p.running.reset();
    EXPECT_FALSE(unit_available(p, 3, 0, candidates[1]));
    EXPECT_FALSE(unit_available(p, 1, 0, candidates[1]));
}

TEST(Planner, HeldUnitsSeenThroughRecords) {
    Planner p = new_planner({0, 0}, 1);
    report(p, 1, 1);
    EXPECT_EQ(held_full_total(p, {}), 0.0f);
    p.running = 0;
    // The sign bit is tested because -0 compares equal to 0, so an equality check could not tell
    // this case from the one above.
    EXPECT_TRUE(std::signbit(held_full_total(p, {})));  // nothing added: -0
    assign_unit(p, 7, 0);
    assign_unit(p, 8, 0);
    // Unit 7 is listed twice and only its first record counts: 1.5 + 2.5 = 4, with the 9 ignored.
    const std::vector<ListedEntity> records{unit(8, 2.5f, 0, 0, {0, 0}, 0, 4), unit(7, 1.5f, 0, 0, {0, 0}, 0, 3),
                                            unit(7, 9)};
    EXPECT_EQ(held_full_total(p, records), 4.0f);
    const auto found = held_unit_matching(p, 4, records);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.unit, 8);
    const auto missing = held_unit_matching(p, 5, records);
    EXPECT_FALSE(missing.found);
    // `unit` is filled in even when nothing matched, so `found` must be checked before it is used.
    EXPECT_EQ(missing.unit, 8);  // the last counted entry
    EXPECT_FALSE(held_unit_matching(p, 4, {}).found);
    EXPECT_EQ(start_handler_name(*p.problems[0]), "Job_Start");
    EXPECT_EQ(continue_handler_name(*p.problems[0]), "Job_Continue");
}

}  // namespace
}  // namespace halvore::sim
