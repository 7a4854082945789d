#pragma once
// The transcendental functions of the simulation and the world, the same bits on every system:
// each C library rounds its own versions differently (glibc and the Windows runtime part in the
// last bit, and one bit of a pose becomes a different battle a few hundred steps later). The
// double versions are our own, in basic arithmetic alone (IEEE addition, multiplication,
// division and square root round alike everywhere), within a couple of units in the last place;
// the float versions are the doubles rounded to float. The simulation, the world and the
// formats' poses call these, never <cmath>'s. Only pow is still the library's double, rounded
// to float, where the systems have agreed so far.
#include <bit>
#include <cmath>
#include <cstdint>

namespace halvore::platform::math {

double sin(double x);
double cos(double x);
double tan(double x);
double asin(double x);
double acos(double x);
double atan(double x);
double atan2(double y, double x);
// Plain square root of the sum of squares: no care for overflow, which the world's lengths are
// far from.
inline double hypot(double x, double y) { return std::sqrt(x * x + y * y); }
inline double pow(double x, double y) { return std::pow(x, y); }

inline float sin(float x) { return static_cast<float>(sin(static_cast<double>(x))); }
inline float cos(float x) { return static_cast<float>(cos(static_cast<double>(x))); }
inline float tan(float x) { return static_cast<float>(tan(static_cast<double>(x))); }
inline float asin(float x) { return static_cast<float>(asin(static_cast<double>(x))); }
inline float acos(float x) { return static_cast<float>(acos(static_cast<double>(x))); }
inline float atan(float x) { return static_cast<float>(atan(static_cast<double>(x))); }
inline float atan2(float y, float x) { return static_cast<float>(atan2(static_cast<double>(y), static_cast<double>(x))); }
inline float hypot(float x, float y) { return static_cast<float>(hypot(static_cast<double>(x), static_cast<double>(y))); }
inline float pow(float x, float y) { return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y))); }

// fminf and fmaxf as glibc answers them, inline where the library's are calls, and so on every
// system (another runtime may take the other of 0 and -0): of two numbers that compare equal, the
// second; a quiet NaN is passed over; a signalling NaN, or two NaNs, give their sum.
namespace detail {
inline bool quiet_nan(float v) { return std::isnan(v) && (std::bit_cast<std::uint32_t>(v) & 0x400000u) != 0; }
inline float unordered_pick(float x, float y) {
    if (quiet_nan(x) && !std::isnan(y)) return y;
    if (quiet_nan(y) && !std::isnan(x)) return x;
    return x + y;
}
}  // namespace detail
inline float fmin(float x, float y) {
    if (x < y) return x;
    if (y <= x) return y;
    return detail::unordered_pick(x, y);
}
inline float fmax(float x, float y) {
    if (x > y) return x;
    if (y >= x) return y;
    return detail::unordered_pick(x, y);
}

}  // namespace halvore::platform::math
