#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

#include "sim/ops.hpp"

namespace halvore::sim {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

Shield shield_with(std::array<float, 6> fills) {
    Shield s;
    s.max = 10;
    s.recharge = 2;
    s.cost = 3;
    s.shield_power = 1;
    s.deflector_power = 4;
    s.coefficients = {1, 1, 1, 1, 0.5f, 0.5f};
    s.fills = fills;
    s.level = 0.5f;
    s.shield_condition = 1;
    s.deflector_condition = 0.5f;
    return s;
}

float mean_fill(const Shield& s) {
    float m = 0;
    for (float f : s.fills) m += f;
    return m / 6;
}

TEST(Shields, ChargeStrengthAndDemand) {
    const Shield s = shield_with({1, 1, 1, 0, 0, 0});
    EXPECT_EQ(shield_charge(s), 50.0f);
    EXPECT_EQ(shield_strength(s), 10 * 0.5f * 0.5f * 5 * 0.5f);
    // Refill min((6 - 3) * 10, 1 * 2 * 0.5) = 1 at cost 3, plus upkeep 0.5; deflector 2.
    const auto d = shield_demand(s, 0.5f);
    EXPECT_EQ(d.total, 3 + 0.5f + 2);
    EXPECT_EQ(d.deflector, 2.0f);
    Shield broken = s;
    broken.shield_condition = 0;
    broken.deflector_condition = 0;
    EXPECT_EQ(shield_demand(broken, 0.5f).total, 0.0f);
    EXPECT_EQ(shield_demand(broken, 0.5f).deflector, 2.0f);
}

TEST(Shields, ChargingAndDraining) {
    Shield s = shield_with({0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f});
    charge_shield(s, 0.5f);
    EXPECT_EQ(mean_fill(s), 1.0f);  // up to the top exactly
    s = shield_with({1, 0.5f, 0, 1, 0.5f, 0});
    apply_shield_change(s, 0.25f);  // half the way up for every face
    EXPECT_EQ(s.fills, (std::array<float, 6>{1, 0.75f, 0.5f, 1, 0.75f, 0.5f}));
    apply_shield_change(s, -0.375f);  // half the way down
    EXPECT_EQ(s.fills, (std::array<float, 6>{0.5f, 0.375f, 0.25f, 0.5f, 0.375f, 0.25f}));
    apply_shield_change(s, -5);
    EXPECT_EQ(mean_fill(s), 0.0f);
    apply_shield_change(s, -1);  // empty: nothing
    EXPECT_EQ(mean_fill(s), 0.0f);
}

TEST(Power, SharedInOrder) {
    PowerSource source{0, 3, 1};  // no capacity bound: rate x level x dt x p
    const float requests[] = {5, 5, 0};
    const auto share = share_power(source, requests, 1, 1);
    EXPECT_EQ(share.fractions, (std::vector<float>{0.6f, 0.0f, 1.0f}));
    EXPECT_EQ(share.used, 3.0f);
    EXPECT_EQ(source.level, 1.0f);
    // With a capacity the level bounds the draw and falls by what was used.
    PowerSource stored{10, 100, 0.5f};
    const float one[] = {2};
    const auto s2 = share_power(stored, one, 1, 0.5f);
    EXPECT_EQ(s2.fractions[0], 1.0f);
    EXPECT_EQ(stored.level, 0.5f - 2 / (0.5f * 10));
    EXPECT_EQ(share_power(stored, one, 1, 0).fractions[0], 0.0f);
    EXPECT_EQ(raise_power_level(stored, 2.0f), 2.0f);
    EXPECT_EQ(stored.level, 1.0f);
    PowerSource none{0, 1, 0.25f};
    EXPECT_EQ(raise_power_level(none, -1), 0.0f);
    EXPECT_EQ(none.level, 0.25f);
}

TEST(FactoryTiming, SecondsByKindAndSize) {
    struct Case {
        std::uint32_t kind, size;
        float seconds;
    };
    for (const Case c : {Case{4, 1, 10}, Case{4, 2, 20}, Case{4, 3, 40}, Case{4, 4, 60}, Case{4, 5, 20},
                         Case{3, 3, 60}, Case{3, 2, 35}, Case{3, 1, 20}, Case{2, 1, 30}, Case{2, 2, 60},
                         Case{2, 3, 20}, Case{7, 1, 20}}) {
        const auto t = build_timing(c.kind, c.size, true, 7, 8);
        EXPECT_EQ(t.values, (std::array<float, 3>{c.seconds, 0, 1})) << c.kind << " " << c.size;
        EXPECT_TRUE(t.running);
    }
    const auto idle = build_timing(4, 1, false, 7, 8);
    EXPECT_EQ(idle.values, (std::array<float, 3>{5, 7, 8}));
    EXPECT_EQ(idle.words, (std::array<std::uint32_t, 3>{}));
}

TEST(Directions, LookAndRotate) {
    const auto near = [](glm::vec3 a, glm::vec3 b) { return glm::length(a - b) < 1e-6f; };
    EXPECT_TRUE(near(look_direction({0, 0}, 0), {0, 1, 0}));
    EXPECT_TRUE(near(look_direction({0, 0}, kPi / 2), {-1, 0, 0}));  // heading turns counter-clockwise
    EXPECT_TRUE(near(look_direction({-kPi / 2, 0}, 0), {0, 0, 1}));  // Rx(+pi/2) lifts y to z
    EXPECT_TRUE(near(rotate_by_look({1, 0, 0}, {0, kPi / 2}, 0), {0, 0, 1}));  // Ry(-pi/2) lifts x to z
}

TEST(ActionKinds, RowsAndAvailability) {
    EXPECT_FALSE(kind_info(4));
    EXPECT_FALSE(kind_info(5));
    EXPECT_FALSE(kind_info(24));
    EXPECT_EQ(kind_info(17)->text_id, 1008u);
    EXPECT_EQ(kind_info(8)->mask, 0x1002000u);

    std::array<std::uint8_t, 17> status{};
    const std::uint32_t general[] = {0x2000};
    // 0x2000 lies in the general rows and row 8; with no status bytes set only the kinds that need none.
    EXPECT_EQ(available_actions(general, status), (std::vector<std::uint8_t>{0, 1, 3, 6, 7, 8}));
    status[16] = 2;
    status[0] = 1;
    status[1] = 2;
    status[10 - 8] = 1;   // kind 10
    status[17 - 8] = 1;   // kind 17, not allowed while byte 1 is 2
    const std::uint32_t unit[] = {0, 0x1004000};
    // The unit mask lies wholly in the general rows too, but not in row 8.
    EXPECT_EQ(available_actions(unit, status), (std::vector<std::uint8_t>{0, 1, 2, 3, 6, 7, 9, 10}));
    status[1] = 1;
    EXPECT_EQ(available_actions(unit, status), (std::vector<std::uint8_t>{0, 1, 2, 3, 6, 7, 9, 10, 17}));
    EXPECT_EQ(available_actions(general, status), (std::vector<std::uint8_t>{0, 1, 2, 3, 6, 7, 8}));
    const std::uint32_t zero[] = {0};
    EXPECT_TRUE(available_actions(zero, status).empty());
    EXPECT_TRUE(available_actions(general, {}).size() == 6);  // missing status bytes count as 0
}

TEST(SelectorOps, ToggleAndSelectAll) {
    Selector s;
    EXPECT_EQ(selector_select_all(s, true, 3), SelectorState::Picking);
    EXPECT_EQ(selector_toggle(s, 2, 3), std::pair(SelectorState::Picking, std::uint64_t{1}));
    selector_toggle(s, 3, 3);
    selector_toggle(s, 2, 3);  // off again
    selector_toggle(s, 4, 3);  // beyond the wingmen
    EXPECT_EQ(s.chosen, std::vector<std::uint64_t>{2});
    const auto none = selector_toggle(s, 0, 3);
    EXPECT_EQ(none.second, ~std::uint64_t{0});
    EXPECT_EQ(s.chosen, std::vector<std::uint64_t>{2});
    EXPECT_EQ(selector_select_all(s, false, 3), SelectorState::Ordering);
    EXPECT_EQ(selector_toggle(s, 1, 3).first, SelectorState::Ordering);
    EXPECT_EQ(s.chosen, std::vector<std::uint64_t>{2});
    EXPECT_EQ(selector_select_all(s, false, 3), SelectorState::Off);
    EXPECT_TRUE(s.chosen.empty());
    EXPECT_EQ(selector_select_all(s, false, 3), SelectorState::Ordering);
    EXPECT_EQ(s.chosen, (std::vector<std::uint64_t>{0, 1, 2}));
    Selector empty;
    EXPECT_EQ(selector_select_all(empty, true, 0), SelectorState::Off);
    empty.state = SelectorState::Picking;  // picking with nothing chosen ends
    EXPECT_EQ(selector_select_all(empty, true, 3), SelectorState::Off);
}

TEST(ListOps, CycleRefreshAndNodeMapping) {
    ListSelection<int> one{true, 7, {7}};
    EXPECT_FALSE(cycle_to_next(one));  // already the only entry
    ListSelection<int> s{false, 0, {4, 5, 6}};
    EXPECT_TRUE(cycle_to_next(s));
    EXPECT_EQ(s.value, 4);
    EXPECT_TRUE(cycle_to_next(s));
    EXPECT_EQ(s.value, 5);
    s.value = 6;
    EXPECT_TRUE(cycle_to_next(s));
    EXPECT_EQ(s.value, 4);  // wraps
    s.value = 9;            // not in the list: the first
    EXPECT_TRUE(cycle_to_next(s));
    EXPECT_EQ(s.value, 4);
    ListSelection<int> empty;
    EXPECT_FALSE(cycle_to_next(empty));
    EXPECT_FALSE(empty.chosen);

    ListCache cache;
    int calls = 0;
    const auto even = [&](std::uint64_t i) {
        ++calls;
        return i % 2 == 0;
    };
    EXPECT_EQ(refresh_target_list(cache, 0, 100, 0, 5, even), (std::vector<std::uint64_t>{0, 2, 4}));
    EXPECT_EQ(refresh_target_list(cache, 99, 100, 0, 9, even).size(), 3u);  // cached until 100
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(refresh_target_list(cache, 100, 100, 0, 9, even).size(), 5u);
    cache.on = false;
    EXPECT_TRUE(refresh_contact_list(cache, 150, 100, 0, 9, even).empty());
    EXPECT_EQ(cache.next_ms, -std::numeric_limits<double>::infinity());
    cache.on = true;
    EXPECT_EQ(refresh_contact_list(cache, 150, 100, 0, 3, even).size(), 2u);

    const NodeRange a[] = {{0, 4, {1, 1}}, {4, 10, {2, 7}}};
    const NodeRange b[] = {{20, 22, {2, 7}}, {30, 30, {1, 1}}};
    EXPECT_EQ(map_node_index(a, b, 4), 20u);
    EXPECT_EQ(map_node_index(a, b, 5), 21u);
    EXPECT_EQ(map_node_index(a, b, 9), 21u);  // past the shorter range: its last node
    EXPECT_FALSE(map_node_index(a, b, 2));    // the matching range is empty
    EXPECT_FALSE(map_node_index(a, b, 10));   // no range holds it
    const NodeRange c[] = {{0, 3, {5, 5}}};
    EXPECT_FALSE(map_node_index(c, b, 1));  // no part with that key
}

}  // namespace
}  // namespace halvore::sim
