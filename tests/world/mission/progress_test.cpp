/*
 * Checks the state a mission starts with: the next free ids, the script seed, the free minds of
 * each clan and the empty progress record. Ids are signed 32-bit values in two ranges told apart
 * by the top bit, plain ones without it and generated ones with it, and -1 means none. A NextIds
 * holds one counter for each range; it is first worked out from the ids in use, then moved on by
 * drawing, merging or passing an id. Expected values are mostly written as unsigned hex, because
 * the order within and between the ranges is the unsigned one.
 */
#include "world/mission/progress.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace halvore::world {
namespace {

// Lets a generated id be written in hex; the cast keeps the bits, so gen(0xFFFFFFFF) is -1.
constexpr std::int32_t gen(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

TEST(Progress, NextIdsFollowThePlainAndGeneratedIds) {
    struct Case {
        std::vector<std::int32_t> ids;
        NextIds want;
    };
    // Each counter is one past the highest id of its own range, and -1 counts for neither. With 4,
    // 0x80000010 and 0x80000003 in use the result is 5 and 0x80000011. An empty range starts at 1
    // or 0x80000001, and a range whose last id is in use starts out spent.
    const Case cases[] = {
        {{}, {1, gen(0x80000001)}},
        {{-1, -1}, {1, gen(0x80000001)}},
        {{0, 7, 3}, {8, gen(0x80000001)}},
        {{4, gen(0x80000010), gen(0x80000003), -1}, {5, gen(0x80000011)}},
        {{-2}, {1, gen(0xFFFFFFFF)}},  // 0x7FFFFFFE + 1 with the top bit: the id that means none
        {{0x7FFFFFFF}, {gen(0x80000000), gen(0x80000001)}},
    };
    for (const Case& c : cases) EXPECT_EQ(first_next_ids(c.ids), c.want) << c.ids.size();

    formats::MissionData mission;
    mission.objects.resize(2);
    mission.objects[0].logical_id = 12;
    // The stored id is unsigned, so all bits set is the same "none" as -1 and must not move the
    // generated counter.
    mission.objects[1].logical_id = 0xFFFFFFFF;
    EXPECT_EQ(first_next_ids(mission), (NextIds{13, gen(0x80000001)}));
}

// The counters hand out every id of their range once and then none: they never wrap onto ids in
// use, nor from the plain range into the generated one or from the generated range onto -1 or 0.
TEST(Progress, IdCountersStopAtTheEndOfTheirRange) {
    struct Case {
        std::uint32_t counter;
        std::uint32_t least;
        std::optional<std::uint32_t> drawn;
        std::uint32_t next;
    };
    // Counter 0x80000000 marks the plain range as spent. A least beyond the range yields nothing
    // and leaves the counter where it was, as in the last row.
    const Case plain[] = {{5, 0, 5, 6},
                          {5, 9, 9, 10},  // raised to the least
                          {0, 0, 0, 1},
                          {0x7FFFFFFEu, 0, 0x7FFFFFFEu, 0x7FFFFFFFu},
                          {0x7FFFFFFFu, 0, 0x7FFFFFFFu, 0x80000000u},  // the last, then spent
                          {0x80000000u, 0, std::nullopt, 0x80000000u},
                          {0xFFFFFFFFu, 0, std::nullopt, 0xFFFFFFFFu},
                          {3, 0x80000000u, std::nullopt, 3}};
    for (const Case& c : plain) {
        auto counter = gen(c.counter);
        const auto drawn = draw_plain_id(counter, gen(c.least));
        EXPECT_EQ(drawn ? std::optional(static_cast<std::uint32_t>(*drawn)) : std::nullopt, c.drawn) << c.counter;
        EXPECT_EQ(static_cast<std::uint32_t>(counter), c.next) << c.counter;
    }
    // Here 0xFFFFFFFF is the spent mark. The row with counter 5 needs an unsigned comparison: as
    // signed numbers 5 is greater than 0x80000001, and the counter would not be raised to the
    // least.
    const Case generated[] = {{0x80000001u, 0x80000001u, 0x80000001u, 0x80000002u},
                              {0x80000001u, 0x80000007u, 0x80000007u, 0x80000008u},
                              {0x80000009u, 0x80000007u, 0x80000009u, 0x8000000Au},
                              {5, 0x80000001u, 0x80000001u, 0x80000002u},  // a counter out of its range
                              {0xFFFFFFFEu, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu},  // the last, then spent
                              {0xFFFFFFFFu, 0x80000001u, std::nullopt, 0xFFFFFFFFu},
                              {0x80000001u, 0xFFFFFFFFu, std::nullopt, 0x80000001u}};
    for (const Case& c : generated) {
        auto counter = gen(c.counter);
        const auto drawn = draw_generated_id(counter, gen(c.least));
        EXPECT_EQ(drawn ? std::optional(static_cast<std::uint32_t>(*drawn)) : std::nullopt, c.drawn) << c.counter;
        EXPECT_EQ(static_cast<std::uint32_t>(counter), c.next) << c.counter;
    }
    // Counters only move forward, and a spent one stays spent.
    EXPECT_EQ(later_next_ids({12, gen(0x80000005)}, {9, gen(0x80000009)}), (NextIds{12, gen(0x80000009)}));
    // Read as signed, 0x80000000 is below 9, so a signed maximum would bring the spent plain
    // counter back to life and hand out ids already in use.
    EXPECT_EQ(later_next_ids({gen(0x80000000), gen(0xFFFFFFFF)}, {9, gen(0x80000009)}),
              (NextIds{gen(0x80000000), gen(0xFFFFFFFF)}));
    NextIds ids{12, gen(0x80000005)};
    // Passing 40 moves the plain counter to 41. The generated 0x80000003 lies behind its counter
    // and changes nothing, 0x80000010 moves it to 0x80000011, and -1 is ignored.
    pass_next_ids(ids, 40);
    pass_next_ids(ids, gen(0x80000003));
    EXPECT_EQ(ids, (NextIds{41, gen(0x80000005)}));
    pass_next_ids(ids, gen(0x80000010));
    pass_next_ids(ids, -1);
    EXPECT_EQ(ids, (NextIds{41, gen(0x80000011)}));
}

// The results agree with adding one and then setting the lowest bit: 1 gives 2 and so 3, 2 gives
// 3, and -1 gives 0 and so 1.
TEST(Progress, TaktSeedsAreOdd) {
    EXPECT_EQ(first_takt(0), (ScriptTakt{0.0, 0, 1}));
    EXPECT_EQ(first_takt(1).seed, 3u);
    EXPECT_EQ(first_takt(2).seed, 3u);
    EXPECT_EQ(first_takt(-1).seed, 1u);
}

TEST(Progress, FreeMindsNeverGoBelowZero) {
    std::vector<formats::Clan> clans(3);
    clans[0].minds = 5;
    clans[1].minds = 1;
    clans[2].minds = 4;
    sim::MissionProgress p;
    p.lists[0] = {{1, kMindfulTypeBit | 0x2}, {2, 0x2}, {3, kMindfulTypeBit}};
    p.lists[1] = {{4, kMindfulTypeBit}, {5, kMindfulTypeBit}, {sim::kRemovedEntry, kMindfulTypeBit}};
    // Only entries with the mindful bit use up a mind, whatever other bits they carry: clan 0 has
    // two of them, 5 - 2 = 3. Clan 1 has more than its single mind, and since the result is
    // unsigned the subtraction must stop at 0 instead of wrapping. Clan 2 has no list and keeps
    // all 4.
    EXPECT_EQ(first_free_minds(clans, p), (std::vector<std::uint64_t>{3, 0, 4}));
}

TEST(Progress, NewMissionProgress) {
    sim::ProgressAreals areals;
    areals.outlines = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}};
    areals.lists = {{7}};
    std::vector<MissionMessage> messages(3);
    messages[0].entry.message_index = 5;
    messages[1].entry.message_index = -1;
    messages[2].entry.message_index = 5;
    const std::vector<bool> exempt{false, true};
    const sim::MissionProgress p = new_mission_progress(areals, exempt, messages);
    EXPECT_EQ(p.areals.outlines, areals.outlines);
    // The outlines are carried over but the 7 is dropped: one empty list remains for the one
    // areal, so indexes into both still match.
    EXPECT_EQ(p.areals.lists, (std::vector<std::vector<std::int32_t>>{{}}));
    // One objective per exempt flag, in the same order and all starting in state 0.
    ASSERT_EQ(p.objectives.size(), 2u);
    EXPECT_TRUE(p.objectives[1].exempt);
    EXPECT_EQ(p.objectives[1].state, 0);
    // Messages are keyed by their index, so the two with 5 share one entry, and -1 gets an entry
    // like any other value.
    EXPECT_EQ(p.played, (std::map<std::int64_t, bool>{{-1, false}, {5, false}}));
    EXPECT_FALSE(p.outcome);
    EXPECT_TRUE(p.win_is_final);
    EXPECT_EQ(p.next_mission_ms, 0.0);
    EXPECT_EQ(p.seed, 1u);
    EXPECT_TRUE(p.units.empty() && p.buildings.empty() && p.lists.empty() && p.filed.empty());
}

}  // namespace
}  // namespace halvore::world
