#include "sim/shield.hpp"

#include <gtest/gtest.h>

#include "sim/combat.hpp"
#include "tests/sim/combat_fixture.hpp"

namespace halvore::sim {
namespace {

Combat shielded() {
    Combat c;
    Target t = test::chain_target({{0, 0, 0}});
    t.agent_sphere = {{0, 0, 0}, 10};
    t.shield = Shield{.max = 100, .recharge = 10, .cost = 1, .level = 1, .shield_condition = 1, .deflector_condition = 1};
    t.shield->coefficients.fill(1);
    t.shield->fills.fill(0.5f);
    c.targets.push_back(std::move(t));
    return c;
}

TEST(Shields, FaceChoice) {
    const Target t = shielded().targets[0];
    struct Case {
        glm::vec3 p;
        std::size_t face;
    };
    for (const auto& [p, face] : {Case{{1, 1, 0}, 0}, {{-1, -1, 0}, 1}, {{-3, 1, 0}, 2}, {{3, 1, 0}, 3},
                                  {{0, 0, 2}, 4}, {{0, 0, -2}, 5}, {{0, 0, 0}, 0}})
        EXPECT_EQ(shield_face(t, p), face) << p.x << " " << p.y << " " << p.z;
    Target turned = t;  // a quarter turn about z: the own +Y points along world -X
    turned.parts[0].nodes[0].rotation = {std::sqrt(0.5), 0, 0, std::sqrt(0.5)};
    EXPECT_EQ(shield_face(turned, {-5, 0, 0}), 0u);
}

TEST(Shields, AbsorbByDistanceAndFace) {
    Combat c = shielded();
    EXPECT_EQ(shield_absorb(c, 0, {0, 5, 0}, 4, std::nullopt, 80).rest, 80.0f);    // inside the bubble
    EXPECT_EQ(shield_absorb(c, 0, {0, 15, 0}, 4, std::nullopt, 80).rest, 80.0f);   // beyond its reach
    const Absorbed a = shield_absorb(c, 0, {0, 12, 0}, 4, std::nullopt, 80);
    EXPECT_EQ(a.rest, 30.0f);
    EXPECT_TRUE(a.hit);
    EXPECT_EQ(c.targets[0].shield->fills[0], 0.0f);
    // A given face needs no distance and reports nothing; an empty face takes nothing.
    const Absorbed b = shield_absorb(c, 0, {0, 100, 0}, 0, 1, 20);
    EXPECT_EQ(b.rest, 0.0f);
    EXPECT_FALSE(b.hit);
    EXPECT_NEAR(c.targets[0].shield->fills[1], 0.3f, 1e-7f);
    EXPECT_FALSE(shield_absorb(c, 0, {0, 12, 0}, 4, std::nullopt, 10).hit);
    EXPECT_EQ(shield_absorb(c, 0, {0, 0, 0}, 0, 6, 10).rest, 10.0f);
    EXPECT_EQ(shield_absorb(c, 5, {0, 12, 0}, 4, std::nullopt, 10).rest, 10.0f);
}

TEST(Shields, Recharge) {
    Combat c = shielded();
    Target& t = c.targets[0];
    t.shield->fills.fill(0);
    recharge_shield(t, 0.1f);
    for (float f : t.shield->fills) EXPECT_NEAR(f, 1.0f / 600.0f, 1e-7f);
    t.shield->fills.fill(1);
    recharge_shield(t, 0.1f);
    EXPECT_EQ(t.shield->fills[0], 1.0f);
    // A lower level lets the upkeep drain the shield.
    t.shield->level = 0.5f;
    t.shield->shield_power = 100;
    recharge_shield(t, 0.1f);
    EXPECT_LT(t.shield->fills[0], 1.0f);
    // A destroyed generator keeps the fills, neither charging nor absorbing.
    t.shield->shield_node = NodeRef{0, 0};
    t.shield->fills.fill(0.5f);
    drain_node_fully(*t.parts[0].life, 0);
    recharge_shield(t, 0.1f);
    EXPECT_EQ(t.shield->shield_condition, 0.0f);
    EXPECT_EQ(t.shield->fills[3], 0.5f);
    EXPECT_EQ(shield_absorb(c, 0, {0, 12, 0}, 4, std::nullopt, 80).rest, 80.0f);
}

}  // namespace
}  // namespace halvore::sim
