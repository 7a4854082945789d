#pragma once
// The shield and deflector of a machine or building: six faces, each filled from 0 to 1.
#include <array>

namespace halvore::sim {

struct Shield {
    float max = 0;       // charge of one face at full fill
    float recharge = 0;  // fill rate while the shield works
    float cost = 0;      // power per unit of charge
    float shield_power = 0;
    float deflector_power = 0;
    std::array<float, 6> coefficients{};
    std::array<float, 6> fills{};
    float level = 0;
    float shield_condition = 0;
    float deflector_condition = 0;
};

}  // namespace halvore::sim
