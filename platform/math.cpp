#include "platform/math.hpp"

#include <array>

namespace halvore::platform::math {
namespace {

constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 in three parts, the first two with their low 33 bits clear, so that k times either is exact.
constexpr double kHalfPiHigh = 1.5707950592041016;
constexpr double kHalfPiMiddle = 1.2675900507019833e-06;
constexpr double kHalfPiLow = 7.443547480486623e-13;
constexpr double kTwoPi = 0x1.921fb54442d18p+2;
// pi/2 and pi as a double and the rest.
constexpr double kPiOver2 = 0x1.921fb54442d18p+0, kPiOver2Rest = 0x1.1a62633145c07p-54;
constexpr double kPi = 0x1.921fb54442d18p+1, kPiRest = 0x1.1a62633145c07p-53;

// Taylor series on [-pi/4, pi/4] at r + tail, |tail| below an ulp of r; the first term left out is
// below 1e-19 of the result there.
double sin_near_zero(double r, double tail) {
    const double z = r * r;
    const double p = -1.0 / 6 + z * (1.0 / 120 + z * (-1.0 / 5040 + z * (1.0 / 362880 + z * (-1.0 / 39916800 +
                     z * (1.0 / 6227020800 + z * (-1.0 / 1307674368000 + z * (1.0 / 355687428096000)))))));
    return r + (r * z * p + tail * (1 - 0.5 * z));
}

double cos_near_zero(double r, double tail) {
    const double z = r * r;
    const double p = 1.0 / 24 + z * (-1.0 / 720 + z * (1.0 / 40320 + z * (-1.0 / 3628800 +
                     z * (1.0 / 479001600 + z * (-1.0 / 87178291200 + z * (1.0 / 20922789888000))))));
    const double half = 0.5 * z;
    const double w = 1 - half;
    // 1 - z/2 loses what w cannot hold; carry it with the rest of the series.
    return w + (((1 - w) - half) + (z * z * p - r * tail));
}

struct Reduced {
    double r, tail;  // r + tail in [-pi/4, pi/4], tail below an ulp of r
    int quadrant;    // how many quarter turns were taken off, modulo 4
};

// Below this the quarter count is 0, and what the steps below give is x itself with no tail (+0
// for -0), without them.
constexpr double kNoTurns = 0.75;
// Adding and taking off 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer, half to
// even, as nearbyint does but without its call; only a zero's sign may differ, and a zero count
// takes nothing off.
constexpr double kRoundShift = 0x1.8p52;

Reduced reduce(double x) {
    if (std::fabs(x) < kNoTurns) return {x + 0.0, 0.0, 0};
    // Far beyond any angle of the world: fold first (fmod is exact), so the quarter count fits.
    if (std::fabs(x) > 1e15) x = std::fmod(x, kTwoPi);
    const double k = (x * kTwoOverPi + kRoundShift) - kRoundShift;
    const double high = x - k * kHalfPiHigh;  // exact: k times the high part is exact, and near x
    const double middle = k * kHalfPiMiddle;   // exact
    const double r1 = high - middle;
    const double rest = ((high - r1) - middle) - k * kHalfPiLow;
    const double r = r1 + rest;
    return {r, rest - (r - r1), static_cast<int>(static_cast<long long>(k) & 3)};
}

// atan(k/16) for k = 0..16, each as a double and the rest.
constexpr std::array<std::array<double, 2>, 17> kAtanSixteenths = {{
    {0x0.0p+0, 0x0.0p+0},
    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
}};

// Taylor series for |t| <= 1/32, where the first term left out is below 1e-24 of the result.
double atan_near_zero(double t) {
    const double z = t * t;
    return t + t * z *
                   (-1.0 / 3 + z * (1.0 / 5 + z * (-1.0 / 7 + z * (1.0 / 9 + z * (-1.0 / 11 + z * (1.0 / 13 +
                   z * (-1.0 / 15)))))));
}

// For 0 <= r <= 1: atan(r) = atan(c) + atan((r - c) / (1 + r·c)) with c the nearest sixteenth.
double atan_unit(double r) {
    const int k = static_cast<int>(r * 16 + 0.5);
    if (k == 0) return atan_near_zero(r);
    const double c = k / 16.0;
    const double t = (r - c) / (1 + r * c);  // r - c is exact: r lies within 1/32 of c
    return kAtanSixteenths[k][0] + (kAtanSixteenths[k][1] + atan_near_zero(t));
}

}  // namespace

double sin(double x) {
    if (!std::isfinite(x)) return x - x;
    if (x == 0.0) return x;
    const Reduced q = reduce(x);
    switch (q.quadrant) {
        case 0: return sin_near_zero(q.r, q.tail);
        case 1: return cos_near_zero(q.r, q.tail);
        case 2: return -sin_near_zero(q.r, q.tail);
        default: return -cos_near_zero(q.r, q.tail);
    }
}

double cos(double x) {
    if (!std::isfinite(x)) return x - x;
    // What the steps below give for either zero, without them: the tilts of level ground are zeroes.
    if (x == 0.0) return 1.0;
    const Reduced q = reduce(x);
    switch (q.quadrant) {
        case 0: return cos_near_zero(q.r, q.tail);
        case 1: return -sin_near_zero(q.r, q.tail);
        case 2: return -cos_near_zero(q.r, q.tail);
        default: return sin_near_zero(q.r, q.tail);
    }
}

double tan(double x) { return sin(x) / cos(x); }

double atan(double x) {
    if (std::isnan(x)) return x;
    const double a = std::fabs(x);
    const double r = a <= 1 ? atan_unit(a) : kPiOver2 - (atan_unit(1 / a) - kPiOver2Rest);
    return std::copysign(r, x);
}

double atan2(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) return x + y;
    if (y == 0) return std::signbit(x) ? std::copysign(kPi, y) : y;
    if (x == 0) return std::copysign(kPiOver2, y);
    const double ax = std::fabs(x), ay = std::fabs(y);
    double r;
    if (std::isinf(ax) && std::isinf(ay)) r = std::signbit(x) ? 3 * (kPi / 4) : kPi / 4;
    else if (std::isinf(ax)) r = std::signbit(x) ? kPi : 0.0;
    else if (std::isinf(ay)) r = kPiOver2;
    else {
        r = ay <= ax ? atan_unit(ay / ax) : kPiOver2 - (atan_unit(ax / ay) - kPiOver2Rest);
        if (std::signbit(x)) r = kPi - (r - kPiRest);
    }
    return std::copysign(r, y);
}

double asin(double x) {
    if (!(std::fabs(x) <= 1)) return std::numeric_limits<double>::quiet_NaN();
    return atan2(x, std::sqrt((1 - x) * (1 + x)));
}

double acos(double x) {
    if (!(std::fabs(x) <= 1)) return std::numeric_limits<double>::quiet_NaN();
    return atan2(std::sqrt((1 - x) * (1 + x)), x);
}

}  // namespace halvore::platform::math

#if defined(__MINGW32__) && defined(__x86_64__)
// The MinGW runtime's sqrt works on the x87 stack, rounding twice (to its 64-bit significand,
// then to double), and an unoptimised build calls it instead of the instruction: one result in
// a few thousand then parts from the correctly rounded square root every other system gives, and
// a normalised quaternion with it. This definition takes the runtime's place at link time.
extern "C" double sqrt(double x) {
    double r;
    __asm__("sqrtsd %1, %0" : "=x"(r) : "x"(x));
    return r;
}
#endif
