#pragma once
// The shield and deflector of a machine or building: six faces (+Y, -Y, -X, +X, +Z, -Z of the
// target's own frame), each filled from 0 to 1, working while the nodes that carry them are sound.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace halvore::sim {

struct Shield {
    float max = 0;       // charge of one face at full fill
    float recharge = 0;  // fill rate while the shield works
    float cost = 0;      // power per unit of charge
    float shield_power = 0;
    float deflector_power = 0;
    std::array<float, 6> coefficients{};
    std::array<float, 6> fills{};
    std::string effect;  // the visual effect the world shows
    std::optional<std::pair<std::uint64_t, std::uint64_t>> shield_node;     // (part, node) of the generator
    std::optional<std::pair<std::uint64_t, std::uint64_t>> deflector_node;  // (part, node) of the deflector
    float level = 0;
    float shield_condition = 0;
    float deflector_condition = 0;
};

}  // namespace halvore::sim
