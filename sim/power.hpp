#pragma once
// Two allotment rules of the power code: a unit's energy for one step shared among its consumers
// by a fixed priority of consumer kinds, and a repair amount spent on node lives in order.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/damage.hpp"

namespace halvore::sim {

struct Consumer {
    float demand = 0;
    std::uint8_t kind = 0;  // only the low three bits count
};

struct Allotment {
    std::vector<std::optional<float>> shares;  // none: the consumer was not served at all
    float used = 0;
};

// Kind 3 first, then 0, then 2 and 5 together, then 4; kinds 1, 6 and 7 are never served.
Allotment allot_power(float available, std::span<const Consumer> consumers);
// Null entries are passed over. Returns what was used.
float repair_nodes(std::span<Life* const> lives, float amount, bool revive);

}  // namespace halvore::sim
