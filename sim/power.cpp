/*
 * Divides a limited amount of power or repair among takers. allot_power walks the consumer kinds
 * in priority order and scales each pass to what the earlier ones left, while repair_nodes fills
 * nodes one after another until the amount is gone; both report how much was spent.
 */
#include "sim/power.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace halvore::sim {

Allotment allot_power(float available, std::span<const Consumer> consumers) {
    Allotment out;
    out.shares.assign(consumers.size(), std::nullopt);
    const float start = std::max(available, 0.0f);
    float left = start;
    // Each pass serves the kinds whose bits its mask holds.
    constexpr std::array<unsigned, 4> passes{1u << 3, 1u << 0, (1u << 2) | (1u << 5), 1u << 4};
    for (const unsigned kinds : passes) {
        const auto served = [&](const Consumer& c) { return ((kinds >> (c.kind & 7)) & 1u) != 0; };
        float total = 0;
        for (const Consumer& c : consumers)
            if (served(c)) total += c.demand;
        // A pass without demand leaves its shares at none, whereas a pass reached with nothing
        // left gets shares of 0.
        if (total == 0) continue;
        // With 10 available, kind 3 wanting 6 gets 1, then kind 0 wanting 8 gets 4 / 8 = 0.5.
        const float g = std::min(left / total, 1.0f);
        for (std::size_t i = 0; i < consumers.size(); ++i)
            if (served(consumers[i])) out.shares[i] = g;
        left -= total * g;
    }
    out.used = start - left;
    return out;
}

float repair_nodes(std::span<Life* const> lives, float amount, bool revive) {
    const float start = std::max(amount, 0.0f);
    float left = start;
    for (Life* life : lives) {
        if (!life) continue;
        for (NodeLife& node : life->nodes) {
            if (!(left > 0)) return start - left;
            if (!revive && node.destroyed) continue;
            const float missing = node.max - node.life;
            float r = std::isnan(missing) ? left : std::min(left, missing);
            // A node above its maximum counts as 0 here, so it neither loses life nor adds to the
            // amount.
            r = std::max(r, 0.0f);
            if (r > 0) {
                stir_life(*life);
                node.life += r;
                if (node.life > 0) {
                    node.destroyed = false;
                    node.status &= ~kNodeDestroyed;
                }
            }
            left -= r;
        }
    }
    return start - left;
}

}  // namespace halvore::sim
