// The ore stocks: moves limited by the source's amount and the destination's room, removals that
// may go below zero, and lookups that make no entries.
#include <gtest/gtest.h>

#include <limits>

#include "world/bases/economy.hpp"

namespace halvore::world {
namespace {

// Each stock reads as amount, then capacity. The expected move is the least of the ask, the
// source's amount and the destination's room: with 3 in the source, 8 of 10 in the destination and
// 5 asked, it is min(5, 3, 10 - 8) = 2.
struct MoveCase {
    const char* name;
    OreStock from;
    std::optional<OreStock> to;  // none: no entry
    float asked;
    float moved;
};

TEST(OreStock, TransfersAreLimitedByTheSourceAndTheRoom) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const MoveCase cases[] = {
        {"room of the destination", {3, 0}, OreStock{8, 10}, 5, 2},
        {"capacity 0 has no limit", {30, 0}, OreStock{8, 0}, 25, 25},
        {"no entry has no limit", {30, 0}, std::nullopt, 25, 25},
        {"the source's amount", {3, 0}, OreStock{0, 100}, 5, 3},
        {"a negative ask", {30, 0}, OreStock{0, 100}, -1, 0},
        {"an empty source", {0, 0}, OreStock{0, 100}, 5, 0},
        {"a source below zero", {-2, 0}, OreStock{0, 100}, 5, 0},
        {"a full destination", {30, 0}, OreStock{10, 10}, 5, 0},
        {"a source of NaN gives the ask", {nan, 0}, OreStock{0, 100}, 5, 5},
    };
    for (const MoveCase& c : cases) {
        StockMap map{{1, c.from}};
        if (c.to) map[2] = *c.to;
        const std::size_t entries = map.size();
        EXPECT_EQ(transfer_ore_step(map, 1, 2, c.asked), c.moved) << c.name;
        // Reading map[2] makes an entry when there is none, so the amount is read only where a
        // move must have made one; otherwise the count from before the call is compared.
        if (c.moved > 0) {
            EXPECT_EQ(map[2].amount, (c.to ? c.to->amount : 0.0f) + c.moved) << c.name;
        } else {
            EXPECT_EQ(map.size(), entries) << c.name << ": nothing moved, no entry made";
        }
    }
    // With no source entry the answer is 0, and neither key may be added to the map.
    StockMap empty;
    EXPECT_EQ(transfer_ore_step(empty, 1, 2, 5), 0.0f);
    EXPECT_TRUE(empty.empty());
}

TEST(OreStock, AddRemoveAndCapacity) {
    StockMap map{{1, {1, 0}}};
    stock_remove(map, 1, 4);
    EXPECT_EQ(map[1].amount, -3.0f);
    stock_add(map, 7, 2.5f);
    EXPECT_EQ(map[7], (OreStock{2.5f, 0}));
    EXPECT_EQ(stock_capacity(map, 9), 0.0f);
    // Asked with contains, because map[9] would itself insert the entry that the capacity lookup
    // must not leave behind.
    EXPECT_FALSE(map.contains(9));
    map[3] = {0, 4000};
    EXPECT_EQ(stock_capacity(map, 3), 4000.0f);
}

}  // namespace
}  // namespace halvore::world
