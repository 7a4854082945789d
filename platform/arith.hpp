#pragma once
// The arithmetic every module shares: saturating float-to-integer conversion, IEEE total order,
// round half to even and checked size arithmetic. Wrap-around u16/u32 arithmetic is done in the
// unsigned types themselves (never in signed ones).
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>

namespace halvore::platform {

// Whether this processor runs the lanes written for AVX2 (with POPCNT, which counts their masks).
bool avx2_lanes();

// NaN gives 0; values beyond the target's range give its nearest limit; others truncate.
template <std::integral I, std::floating_point F>
constexpr I saturate_cast(F value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<F>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    // max() may not be representable in F; compare against 2^bits instead.
    constexpr F upper = static_cast<F>(std::numeric_limits<I>::max()) ;
    if (value >= upper) return std::numeric_limits<I>::max();
    return static_cast<I>(value);
}

// IEEE 754 totalOrder key: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
constexpr std::int32_t total_order_key(float v) {
    auto bits = std::bit_cast<std::int32_t>(v);
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}
constexpr std::int64_t total_order_key(double v) {
    auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}
constexpr bool total_order_less(float a, float b) { return total_order_key(a) < total_order_key(b); }
constexpr bool total_order_less(double a, double b) { return total_order_key(a) < total_order_key(b); }
// -1, 0 or 1.
template <std::floating_point F>
constexpr int total_order_compare(F a, F b) {
    const auto ka = total_order_key(a), kb = total_order_key(b);
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

// Halves go to the even neighbour; independent of the floating-point environment.
double round_half_even(double value);
float round_half_even(float value);

// Checked size arithmetic: none on overflow ("does not fit").
constexpr std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t out;
    if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
    return out;
}
constexpr std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t out;
    if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
    return out;
}

}  // namespace halvore::platform
