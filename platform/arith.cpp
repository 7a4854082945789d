/*
 * Splits a value into its floor and the remainder to round it, and asks the processor once for the
 * AVX2 and POPCNT features.
 */
#include "platform/arith.hpp"

namespace halvore::platform {

namespace {

template <class F>
F round_even(F value) {
    if (!std::isfinite(value)) return value;
    const F floor = std::floor(value);
    const F diff = value - floor;
    if (diff < F(0.5)) return floor;
    if (diff > F(0.5)) return floor + F(1);
    // A tie: 2.5 has the even floor 2 and keeps it, 3.5 has floor 3 and becomes 4.
    return std::fmod(floor, F(2)) == F(0) ? floor : floor + F(1);
}

}  // namespace

double round_half_even(double value) { return round_even(value); }
float round_half_even(float value) { return round_even(value); }

bool avx2_lanes() {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return avx2;
#else
    return false;
#endif
}

}  // namespace halvore::platform
