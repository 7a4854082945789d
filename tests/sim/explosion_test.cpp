/*
 * Checks blast falloff as plain numbers, and damage, burning, killing and life steps by running
 * them on a small Combat and matching the returned events as text. The calls change the Combat as
 * well as returning events, so later calls in a test start from the lives, shield fills and clocks
 * that earlier ones left. Calls therefore cannot be reordered without changing the expected
 * numbers, and the events themselves are compared in sequence.
 */
#include "sim/explosion.hpp"

#include <gtest/gtest.h>

#include "tests/sim/combat_fixture.hpp"

namespace halvore::sim {
namespace {

using test::chain_target;
using test::describe;

// Keeps the order of the events, so a comparison of whole lists fails on a missing, extra or
// reordered event.
std::vector<std::string> texts(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(describe(e));
    return out;
}

TEST(Explosions, Shares) {
    // The overlap of 2 over the blast's diameter of 20 is 0.1; cubed and multiplied by the damage
    // of 1000 that gives 1.
    EXPECT_NEAR(blast_share(4, 12, 10, 1000), 1.0f, 1e-4f);  // ((4 + 10 - 12) / 20)^3
    EXPECT_EQ(blast_share(4, 5, 10, 7), 7.0f);                // contained
    EXPECT_EQ(blast_share(20, 5, 10, 7), 7.0f);               // containing
    // The spheres only touch, 4 + 10 - 14 = 0, so no damage arrives.
    EXPECT_EQ(blast_share(4, 14, 10, 7), 0.0f);
}

TEST(Explosions, AreaBlastSparesTheShooterButNotItsShield) {
    Combat c;
    c.targets.push_back(chain_target({{0, 0, 0}, {3, 0, 0}}));
    c.targets.push_back(chain_target({{10, 0, 0}}));
    // A full face holds 10, less than the blast's 30, so the shield is certain to run out.
    c.targets[1].shield = Shield{.max = 10, .level = 1, .shield_condition = 1, .deflector_condition = 1};
    c.targets[1].shield->coefficients.fill(1);
    c.targets[1].shield->fills.fill(1);
    c.targets[1].agent_sphere = {{10, 0, 0}, 2};
    formats::Explosion e{.kind = 3, .damage = 30, .radius = 50};
    const Round r{.id = 4, .owner = 1, .ratio = 1};
    const auto out = apply_round_explosion(c, e, 0, r, {5, 0, 0}, std::monostate{});
    EXPECT_EQ(texts(out), (std::vector<std::string>{"Hurt t0 by 1", "Damaged t0 p0 n0 30.0000 false",
                                                    "Damaged t0 p0 n1 30.0000 false", "Hurt t1 by 1",
                                                    "ShieldHit t1 (5.000 0.000 0.000)"}));
    EXPECT_EQ(c.targets[1].shield->fills[2], 0.0f);  // the face toward the blast absorbed 10
    // The 20 that the face could not hold is dropped, not passed on to the shooter's node.
    EXPECT_EQ(c.targets[1].parts[0].life->nodes[0].life, 100.0f);
    ASSERT_EQ(c.bursts.size(), 1u);
    EXPECT_EQ(c.bursts[0].round, 4u);
    // A shooter that is gone leaves its rounds without effect.
    c.gone = {1};
    EXPECT_TRUE(apply_round_explosion(c, e, 0, r, {5, 0, 0}, std::monostate{}).empty());
}

TEST(Explosions, DirectHitKillsOnceAndTheLifeStepDropsTheRest) {
    Combat c;
    c.targets.push_back(chain_target({{0, 0, 0}, {3, 0, 0}}));
    formats::Explosion e{.kind = 2, .damage = 150};
    const Round r{.id = 1, .owner = std::nullopt, .ratio = 1};
    // The contact names target 0, part 0, node 0, and only that node is hit. The event carries the
    // whole 150 although the node holds 100.
    auto out = apply_round_explosion(c, e, 0, r, {}, NodeContact{0, 0, 0});
    EXPECT_EQ(texts(out), (std::vector<std::string>{"Hurt t0 by -", "Damaged t0 p0 n0 150.0000 true", "Killed t0"}));
    EXPECT_TRUE(damage_target(c, 0, 10).empty());  // dead
    EXPECT_TRUE(kill_target(c, 0).empty());
    // Node 1 took no damage, yet it falls in this step along with node 0. The hit itself only
    // reported the kill; staging and hiding wait for this call.
    out = step_target_lives(c, 0);
    EXPECT_EQ(texts(out), (std::vector<std::string>{"Staged t0 p0 n0", "Hidden t0 p0 n0", "Staged t0 p0 n1",
                                                    "Hidden t0 p0 n1"}));
    // A mounted part falls when its host node has.
    Combat m;
    m.targets.push_back(chain_target({{0, 0, 0}, {3, 0, 0}}));
    Part mounted = chain_target({{3, 0, 1}}).parts[0];
    // The host is part 0, node 1, the node drained below; the mounted part's own node keeps its
    // life and still falls.
    mounted.host = NodeRef{0, 1};
    m.targets[0].parts.push_back(mounted);
    drain_node_fully(*m.targets[0].parts[0].life, 1);
    out = step_target_lives(m, 0);
    EXPECT_EQ(texts(out),
              (std::vector<std::string>{"KnockedOff t0 p0 n1", "Staged t0 p1 n0", "Hidden t0 p1 n0"}));
}

TEST(Explosions, ProportionalDamageBurningAndKilling) {
    Combat c;
    c.targets.push_back(chain_target({{0, 0, 0}, {3, 0, 0}}));
    EXPECT_EQ(texts(damage_target(c, 0, 100)), (std::vector<std::string>{"Damaged t0 p0 n0 100.0000 false"}));
    // The 100 is split over two full nodes, 50 from each, while the single event gives the total
    // under node 0.
    EXPECT_EQ(c.targets[0].parts[0].life->nodes[1].life, 50.0f);
    auto out = damage_target(c, 0, 1000);
    // Only 50 + 50 is left, so the 1000 is cut to 100 in the report.
    EXPECT_EQ(texts(out), (std::vector<std::string>{"Damaged t0 p0 n0 100.0000 true", "Killed t0"}));
    EXPECT_FALSE(c.targets[0].alive);
    Combat b;
    b.targets.push_back(chain_target({{0, 0, 0}, {3, 0, 0}}));
    // Burning empties node 1 and takes 50 from node 0. The flag is true because a node went, but
    // the target is not killed by it.
    EXPECT_EQ(texts(burn_target(b, 0, 150)), (std::vector<std::string>{"Damaged t0 p0 n0 150.0000 true"}));
    EXPECT_EQ(b.targets[0].parts[0].life->nodes[0].life, 50.0f);  // from the last node backwards
    // Killing reports 200, the full life of both nodes, not the 50 that remained.
    EXPECT_EQ(texts(kill_target(b, 0)), (std::vector<std::string>{"Damaged t0 p0 n0 200.0000 true", "Killed t0"}));
}

TEST(Explosions, OwnExplosionSparesItsSourceAndSkipsItself) {
    Combat c;
    c.targets.push_back(chain_target({{0, 0, 0}, {3, 0, 0}}));
    c.targets.push_back(chain_target({{6, 0, 0}}));
    c.kinds = {RoundKind{.lasts_ms = 500, .node_sphere = {{0, 0, 0}, 1}}};
    c.kinds[0].nodes = {RoundNode{.centre = {0, 2, 0}}};
    c.rounds = {Round{.id = 7, .kind = 0, .position = {1, 1, 0}, .forward = {0, 1, 0}, .life = 5}};
    // The source is part 0, node 0 of target 0. It lies at the centre of the blast, so its missing
    // event shows that it is spared, not out of reach.
    const auto out = explode_at(c, 0, {0, 0}, {0, 0, 0}, 20, 40);
    EXPECT_EQ(texts(out)[0], "Damaged t0 p0 n1 40.0000 false");
    EXPECT_EQ(texts(out)[1], "Hurt t1 by 0");
    EXPECT_EQ(texts(out)[2], "Damaged t1 p0 n0 40.0000 false");
    EXPECT_EQ(texts(out)[3].substr(0, 5), "Blown");
    EXPECT_EQ(texts(out)[4].substr(0, 8), "NodeWent");
    EXPECT_TRUE(c.rounds[0].blown);
    // The kind's 500 ms become 0.5 s.
    EXPECT_EQ(*c.rounds[0].dying, 0.5f);
    EXPECT_EQ(c.walks.size(), 1u);
    EXPECT_TRUE(explode_at(c, 0, {0, 0}, {}, 20, 0).empty());
}

TEST(Explosions, PeriodicDamageAndTheCriticalState) {
    Combat c;
    c.targets.push_back(chain_target({{0, 0, 0}}, 1000));
    c.targets[0].life_update.scenery = true;
    c.absent = {1};  // the hero's index: it draws nothing
    const auto rate = [](std::uint64_t) { return 800.0f; };
    EXPECT_TRUE(step_ground_damage(c, 0, false, rate, nullptr).empty());  // starts the clock
    const double due = c.targets[0].life_update.clock->second;
    EXPECT_EQ(due, 259.845733642578125);
    // Just short of the due time, so nothing is charged yet.
    EXPECT_TRUE(step_ground_damage(c, 259, false, rate, nullptr).empty());
    // 0.9 s at 800 per second: 720 lost, below the scenery mark of 300.
    auto out = step_ground_damage(c, 900, false, rate, nullptr);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(describe(out[0]), "Damaged t0 p0 n0 720.0000 false");
    EXPECT_EQ(describe(out[1]), "Critical t0 true");
    EXPECT_EQ(describe(out[2]), "Burnt t0");
    EXPECT_EQ(describe(out[3]), "Damaged t0 p0 n0 25.2000 false");  // 10 % of 280 a second, for 0.9 s
    // Suspended or not the hero under the hero-only flag: the clock runs without damage.
    EXPECT_TRUE(step_ground_damage(c, 2000, true, rate, nullptr).empty());
    EXPECT_TRUE(step_ground_damage(c, 3000, false, rate, [](std::uint64_t) { return true; }).empty());
    // The clock moved on although nothing was charged, so a later step does not bill the idle
    // time.
    EXPECT_EQ(c.targets[0].life_update.clock->first, 3000.0);
}

}  // namespace
}  // namespace halvore::sim
