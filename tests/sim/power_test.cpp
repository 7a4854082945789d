#include "sim/power.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace halvore::sim {
namespace {

TEST(PowerSharing, ClassesAreServedInTheirOrder) {
    const std::vector<Consumer> consumers{{6, 0}, {4, 3}, {6, 8}, {5, 1}, {3, 2}, {1, 5}, {2, 4}};
    const Allotment a = allot_power(10, consumers);
    // Kind 3 takes 4 of 10, the two kind-0 consumers (8 counts as 0) share the 6 left.
    EXPECT_EQ(a.shares[1], 1.0f);
    EXPECT_EQ(a.shares[0], 0.5f);
    EXPECT_EQ(a.shares[2], 0.5f);
    EXPECT_EQ(a.shares[3], std::nullopt);  // kind 1 is never served
    EXPECT_EQ(a.shares[4], 0.0f);          // nothing left, but served
    EXPECT_EQ(a.shares[5], 0.0f);
    EXPECT_EQ(a.shares[6], 0.0f);
    EXPECT_EQ(a.used, 10);

    const Allotment plenty = allot_power(100, consumers);
    EXPECT_EQ(plenty.used, 4 + 12 + 4 + 2);

    const Allotment none = allot_power(-5, std::vector<Consumer>{{2, 4}, {0, 0}});
    EXPECT_EQ(none.shares[0], 0.0f);
    EXPECT_EQ(none.shares[1], std::nullopt);  // a pass without demand is skipped
    EXPECT_EQ(none.used, 0);
}

Life life_of(std::vector<std::pair<float, float>> nodes) {
    Life life;
    for (const auto& [now, max] : nodes) life.nodes.push_back({.life = now, .max = max});
    return life;
}

TEST(NodeRepair, SpendsInOrderAndRevivesOnlyWhenAsked) {
    Life a = life_of({{5, 10}, {0, 10}, {10, 10}});
    a.nodes[1].destroyed = true;
    a.nodes[1].status = kNodeDestroyed | kNodeHidden;
    Life b = life_of({{1, 4}});
    std::vector<Life*> lives{&a, nullptr, &b};
    EXPECT_EQ(repair_nodes(lives, 7, false), 7);  // the destroyed node is passed over
    EXPECT_EQ(a.nodes[0].life, 10);
    EXPECT_EQ(a.nodes[1].life, 0);
    EXPECT_EQ(b.nodes[0].life, 3);

    EXPECT_EQ(repair_nodes(lives, 4, true), 4);
    EXPECT_EQ(a.nodes[1].life, 4);
    EXPECT_FALSE(a.nodes[1].destroyed);
    EXPECT_EQ(a.nodes[1].status, kNodeHidden);

    EXPECT_EQ(repair_nodes(lives, -3, true), 0);
    Life odd = life_of({{0, std::numeric_limits<float>::quiet_NaN()}, {0, 2}});
    std::vector<Life*> one{&odd};
    EXPECT_EQ(repair_nodes(one, 3, false), 3);  // a missing amount that is no number takes all
    EXPECT_EQ(odd.nodes[1].life, 0);
}

}  // namespace
}  // namespace halvore::sim
