#pragma once
// The shield and deflector of a machine or building.
namespace halvore::sim {

struct Shield {
    float shield_condition = 0;
    float deflector_condition = 0;
};

}  // namespace halvore::sim
