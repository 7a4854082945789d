#include "sim/damage.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace halvore::sim {
namespace {

using Reports = std::vector<std::pair<NodeReport, std::uint64_t>>;

// A root with two children, node 2 also holding node 3; every node at `hp` with three stages.
Life tree(float hp = 100) {
    return set_node_stages(new_life(std::vector<float>(4, hp), {std::nullopt, 0, 0, 2}, {}, 1, 1), {3, 3, 3, 3}, {});
}

TEST(NodeLives, StagesFollowLife) {
    struct Case {
        float life;
        std::uint8_t stage;
    };
    for (const auto [life, stage] : {Case{100, 0}, {67, 0}, {66, 1}, {34, 1}, {33, 2}, {0.5f, 2}}) {
        Life l = tree();
        l.nodes[1].life = life;
        apply_node_damage(l, 0);
        EXPECT_EQ(l.nodes[1].stage, stage) << life;
        EXPECT_EQ(l.nodes[1].lost, 100 - life);
    }
    Life l = tree();
    l.nodes[1].max = 0;
    l.nodes[1].life = 0;
    EXPECT_TRUE(apply_node_damage(l, 0).empty());  // a node without a maximum stays intact
    l.nodes[1].life = std::numeric_limits<float>::quiet_NaN();
    l.nodes[1].max = 100;
    apply_node_damage(l, 0);
    EXPECT_EQ(l.nodes[1].stage, 0);
}

TEST(NodeLives, ArmourAndDraining) {
    struct Case {
        std::array<float, 2> armour;
        float hit, left;
    };
    for (const auto& c : {Case{{1, 0}, 50, 150}, {{0.5f, 0}, 50, 175}, {{0, 0.01f}, 50, 175}, {{0, 0.01f}, 200, 0}}) {
        Life l = tree(200);
        l.armour = c.armour;
        damage_node(l, 1, c.hit);
        EXPECT_EQ(l.nodes[1].life, c.left);
    }
    Life l = tree();
    EXPECT_FALSE(drain_node(l, 9, 10));
    EXPECT_FALSE(drain_node(l, 1, -1));
    l.nodes[3].status |= kNodeVital;
    EXPECT_TRUE(drain_node(l, 3, 1000));
    EXPECT_TRUE(l.marked && l.dead);
    EXPECT_EQ(l.nodes[3].status & kNodeDestroyed, kNodeDestroyed);
    EXPECT_FALSE(drain_node(l, 3, 10));  // already destroyed
    Life b = tree();
    b.building = true;
    drain_node_fully(b, 0);
    EXPECT_TRUE(b.marked);
    EXPECT_FALSE(b.dead);
}

TEST(NodeLives, KnockedOffFlyAndLand) {
    Life l = tree();
    drain_node_fully(l, 2);
    Reports r = apply_node_damage(l, 1000);
    // Knocked off first; node 2 flies and does not stage, its child falls under it.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], (std::pair{NodeReport::KnockedOff, std::uint64_t{2}}));
    EXPECT_EQ(l.flights, (std::vector<std::pair<std::uint64_t, double>>{{2, 4000}}));
    EXPECT_TRUE(l.nodes[3].destroyed);
    EXPECT_EQ(l.nodes[3].status & 0x1c0, kNodeDropped);
    EXPECT_TRUE(apply_node_damage(l, 3999.9).empty());
    r = apply_node_damage(l, 4000);
    // Landed, it stages; its child, now fallen under a parent at rest, stages after it.
    EXPECT_EQ(r, (Reports{{NodeReport::Staged, 2}, {NodeReport::Hidden, 2}, {NodeReport::Staged, 3},
                          {NodeReport::Hidden, 3}}));
    EXPECT_EQ(l.nodes[2].status & 0x1c0, kNodeFallen);
    EXPECT_TRUE(l.flights.empty());
    // Buildings keep their destroyed nodes in place.
    Life b = tree();
    b.building = true;
    drain_node_fully(b, 1);
    EXPECT_EQ(apply_node_damage(b, 0), (Reports{{NodeReport::Staged, 1}, {NodeReport::Hidden, 1}}));
    // A fixed node is never hidden; levelling brings nodes back.
    Life f = set_node_stages(tree(), {3, 3, 3, 3}, {0, 1});
    drain_node_fully(f, 0);
    apply_node_damage(f, 0);
    EXPECT_EQ(f.nodes[0].status & kNodeHidden, kNodeHidden);
    EXPECT_EQ(f.nodes[1].status & kNodeHidden, 0u);  // fell with its root, but fixed
    Life* lives[] = {&f};
    EXPECT_EQ(level_node_lives(lives, 1), 1.0f);
    EXPECT_FALSE(f.dead);
    EXPECT_EQ(f.nodes[2].stage, 0);
    EXPECT_TRUE(apply_node_damage(f, 0).empty());
    // Healing outside levelling lowers the stage through the life step.
    Life g = tree();
    g.nodes[1].life = 20;
    EXPECT_EQ(apply_node_damage(g, 0), (Reports{{NodeReport::Staged, 1}}));
    g.nodes[1].life = 90;
    EXPECT_EQ(apply_node_damage(g, 0), (Reports{{NodeReport::Restored, 1}}));
}

TEST(NodeLives, BrokenParentsGiveNoEvents) {
    Life l = tree();
    l.parents = {std::optional<std::uint64_t>(3), 0, 9, 2};  // 0 -> 3 -> 2 -> 9: no root at all
    for (int j = 0; j < 4; ++j) drain_node_fully(l, j);
    EXPECT_TRUE(apply_node_damage(l, 0).empty());
    l.parents = {std::optional<std::uint64_t>(1), 1};  // shorter than the nodes: 2 and 3 are roots
    const Reports r = apply_node_damage(l, 0);
    EXPECT_EQ(r, (Reports{{NodeReport::Staged, 2}, {NodeReport::Hidden, 2}, {NodeReport::Staged, 3},
                          {NodeReport::Hidden, 3}}));
    // Many nodes take the allocated path of the walk.
    std::vector<std::optional<std::uint64_t>> chain(500);
    for (std::size_t j = 1; j < 500; ++j) chain[j] = j - 1;
    Life big = new_life(std::vector<float>(500, 10), chain, {}, 1, 1);
    drain_node_fully(big, 0);
    // The root falls, and with it the whole chain in the same step, each node staged and hidden.
    EXPECT_EQ(apply_node_damage(big, 0).size(), 1000u);
    EXPECT_TRUE(big.nodes[499].destroyed);
}

TEST(NodeLives, SplitSpreadAndLevel) {
    Life a = tree(), b = tree();
    Life* lives[] = {&a, &b};
    auto d = split_over_lives(lives, 400);  // half the total
    EXPECT_EQ(a.nodes[0].life, 50);
    EXPECT_TRUE(d[0].empty() && d[1].empty());
    d = split_over_lives(lives, 800);
    EXPECT_EQ(d[0], (std::vector<std::uint64_t>{0, 1, 2, 3}));
    EXPECT_TRUE(a.dead);
    Life c = tree(10);
    Life* one[] = {&c};
    const std::pair<std::uint64_t, std::uint64_t> pairs[] = {{0, 0}, {0, 1}, {0, 2}, {5, 0}, {0, 9}};
    const auto gone = spread_over_nodes(one, pairs, 15);
    EXPECT_EQ(gone, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 2}}));
    EXPECT_EQ(c.nodes[1].life, 5);
    EXPECT_EQ(c.nodes[0].life, 10);
    Life h = tree();
    for (auto& n : h.nodes) n.life = 50;
    Life* half[] = {&h};
    EXPECT_EQ(level_node_lives(half, 0.25f), 0.75f);
    EXPECT_EQ(h.nodes[3].life, 75);
    Life empty;
    Life* none[] = {&empty};
    EXPECT_EQ(level_node_lives(none, 1), 0.0f);
}

}  // namespace
}  // namespace halvore::sim
