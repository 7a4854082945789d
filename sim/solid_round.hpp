#pragma once

namespace halvore::sim {

// The posed reach's rounding outwards, four lanes at a time: each of `lo` less `slack` to the
// nearest float on its low side, each of `hi` plus `slack` on its high side (std::nextafter's step
// where the nearest float lies on the wrong side). Apart for its tests.
void round_outwards(const double* lo, const double* hi, double slack, float* down, float* up);

}  // namespace halvore::sim
