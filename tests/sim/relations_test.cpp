/*
 * Checks how the attitudes between clans move over time. Each ordered pair of clans has an
 * attitude, a word for the band it falls in, and pending changes; each clan has a timer, and a
 * step updates just the clans whose timer has run out. The step returns whether a relation word
 * changed.
 */
#include "sim/relations.hpp"

#include <gtest/gtest.h>

namespace halvore::sim {
namespace {

const std::vector<std::vector<std::uint32_t>> kTwoFoes{{2, 0}, {0, 2}};

TEST(Relations, FirstStepUpdatesEveryClanAndSetsTimers) {
    auto a = new_attitudes(kTwoFoes, 2);
    EXPECT_EQ(a.pairs[0][0].attitude, 0.8333f);
    EXPECT_EQ(a.pairs[0][1].attitude, 0.16665f);
    EXPECT_FALSE(step_relations(a, 0.0));
    for (double due : a.due) {
        EXPECT_GE(due, 7000.0);
        EXPECT_LT(due, 8000.0);
    }
    // Each clan draws its own delay, so their updates do not fall together.
    EXPECT_NE(a.due[0], a.due[1]);
    // Nothing is due before the timers run out.
    const auto before = a.pairs;
    step_relations(a, 6999.0);
    EXPECT_EQ(a.pairs[0][1].attitude, before[0][1].attitude);
}

TEST(Relations, DriftStopsAtTheRestingValue) {
    auto a = new_attitudes(kTwoFoes, 2);
    a.pairs[0][1].attitude = 0.2f;
    step_relations(a, 0.0);
    EXPECT_FLOAT_EQ(a.pairs[0][1].attitude, 0.2f + 0.0033051665f);
    // Delays stay below 8000, so steps 8000 apart find every clan due. The drift ends exactly on
    // 0.2833, without overshooting, and the word stays 0.
    for (int n = 1; n < 40; ++n) step_relations(a, 8000.0 * n);
    EXPECT_EQ(a.pairs[0][1].attitude, 0.2833f);
    EXPECT_EQ(a.pairs[0][1].word, 0u);
    // Own cells never move.
    EXPECT_EQ(a.pairs[0][0].attitude, 0.8333f);
}

TEST(Relations, PendingChangeCrossingABandMovesTheMirrorPair) {
    auto a = new_attitudes(kTwoFoes, 2);
    a.pairs[0][1].attitude = 0.2f;
    a.pairs[0][1].up = 0.2f;
    a.due[1] = 1e9;  // only clan 0 updates
    EXPECT_TRUE(step_relations(a, 0.0));
    EXPECT_EQ(a.pairs[0][1].word, 1u);
    EXPECT_EQ(a.pairs[0][1].up, 0.0f);
    // Clan 1 is not due, so its pair can only have changed through clan 0: a crossing copies both
    // word and attitude to the opposite pair.
    EXPECT_EQ(a.pairs[1][0].word, 1u);
    EXPECT_EQ(a.pairs[1][0].attitude, a.pairs[0][1].attitude);
    EXPECT_EQ(copy_relation_rows(a), (std::vector<std::vector<std::uint32_t>>{{2, 1}, {1, 2}}));
}

TEST(Relations, SameSeedAndTimesGiveTheSameTimers) {
    auto a = new_attitudes(kTwoFoes, 2);
    auto b = new_attitudes(kTwoFoes, 2);
    // The steps run to 9000, past the first delays, so the comparison covers a second draw as
    // well.
    for (int n = 0; n < 10; ++n) {
        step_relations(a, 1000.0 * n);
        step_relations(b, 1000.0 * n);
    }
    EXPECT_EQ(a.due, b.due);
    EXPECT_EQ(a.seed, b.seed);
}

TEST(Relations, ShortTableRowsCountAsZero) {
    // Row 0 lacks its second cell and row 1 is missing altogether; the pairs are still filled for
    // both clans.
    const auto a = new_attitudes({{2}}, 2);
    EXPECT_EQ(a.pairs[0][1].word, 0u);
    EXPECT_EQ(a.pairs[1][1].word, 0u);
}

}  // namespace
}  // namespace halvore::sim

namespace halvore::sim {
namespace {

TEST(Relations, StartingRowsByKind) {
    const auto rows = initial_relation_rows({{0, 1, 2}, {5, 0xFFFFFFFFu}});
    ASSERT_EQ(rows.size(), 2u);
    std::vector<float> levels;
    for (const auto& row : rows)
        for (const Pair& p : row) {
            levels.push_back(p.attitude);
            EXPECT_EQ(p.down + p.up, 0);
        }
    // Kinds 0, 1 and 2 start at the middle of their third of the range. Larger kinds such as 5
    // take the level of 2 but keep their own word.
    EXPECT_EQ(levels, (std::vector<float>{0.16665f, 0.49995f, 0.8333f, 0.8333f, 0.8333f}));
    EXPECT_EQ(rows[1][1].word, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace halvore::sim
