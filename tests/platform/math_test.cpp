// Our own transcendental functions: near the true values, with the library's answers at zeroes,
// signs and non-finite arguments, and the same bits on every system.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/math.hpp"

namespace halvore::platform {
namespace {

// How many doubles lie between a and b.
std::int64_t ulps_apart(double a, double b) {
    // Doubles store a sign and a magnitude, so negative bit patterns read as integers run
    // backwards. Subtracting them from the minimum puts all on one rising scale: 0.0 and -0.0 both
    // get 0, the smallest negative subnormal gets -1, and neighbouring doubles differ by 1. As the
    // two zeroes count as equal here, the sign of a zero needs a check of its own.
    const auto key = [](double v) {
        const auto bits = std::bit_cast<std::int64_t>(v);
        return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
    };
    const std::int64_t d = key(a) - key(b);
    return d < 0 ? -d : d;
}

// x, w (x brought into [-1, 1] for asin and acos), then the correctly rounded sin x, cos x,
// tan x, atan x, atan2(x, -0.75), asin w and acos w.
struct Truth {
    // asin and acos take w, the other functions x. The w values match x divided by 7 until it fits
    // the range: -2.5 / 7 = -0.357, and 100 / 343 = 0.2915.
    double x, w, sin, cos, tan, atan, atan2, asin, acos;
};
// Hexadecimal literals give the doubles exactly, with no decimal rounding. The rows include a tiny
// argument, 1e-5, where sine and tangent leave x only in the late digits, and large ones, 100 and
// about 12345.678, many quarter turns from zero. At the double nearest pi / 4 the tangent is one
// step below 1, because that double lies just under the true pi / 4.
const std::vector<Truth> kTruths = {
    {0x1.0000000000000p+0, 0x1.0000000000000p+0, 0x1.aed548f090ceep-1, 0x1.14a280fb5068cp-1, 0x1.8eb245cbee3a6p+0, 0x1.921fb54442d18p-1, 0x1.1b6e192ebbe44p+1, 0x1.921fb54442d18p+0, 0x0.0p+0},
    {-0x1.4000000000000p+1, -0x1.6db6db6db6db7p-2, -0x1.326af0dcfcab1p-1, -0x1.9a2f7ef858b7dp-1, 0x1.7e79b4e00bb15p-1, -0x1.30b6d796a4da8p+0, -0x1.dcbc9edcbd8dap+0, -0x1.75f8e1bed2158p-2, 0x1.ef9dedb3f756ep+0},
    {0x1.9000000000000p+6, 0x1.2a8ad278e8dcfp-2, -0x1.03425b78c4db8p-1, 0x1.b981dbf665fdfp-1, -0x1.2ca74d62b5d38p-1, 0x1.8f905eb2def22p+0, 0x1.940b38070588bp+0, 0x1.2ef12792ebebdp-2, 0x1.46636b5f87d69p+0},
    {0x1.3333333333333p-2, 0x1.3333333333333p-2, 0x1.2e9cd95baba33p-2, 0x1.e921dd42f09bap-1, 0x1.3cc2a44e29998p-2, 0x1.2a73a661eaf06p-2, 0x1.616b466d73d60p+1, 0x1.380159e14f6ffp-2, 0x1.441f5ecbeef59p+0},
    {0x1.4f8b588e368f1p-17, 0x1.4f8b588e368f1p-17, 0x1.4f8b588e1e8a2p-17, 0x1.ffffffff920c8p-1, 0x1.4f8b588e6698ep-17, 0x1.4f8b588e06854p-17, 0x1.921f456b254cep+1, 0x1.4f8b588e4e940p-17, 0x1.921f0d7e968a6p+0},
    {0x1.921fb54442d18p-1, 0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1, 0x1.fffffffffffffp-1, 0x1.54e04c05d06a0p-1, 0x1.2aa47541d7badp+1, 0x1.ce8276c3e139cp-1, 0x1.55bcf3c4a4694p-1},
    {0x1.8000000000000p+1, 0x1.b6db6db6db6dbp-2, 0x1.210386db6d55bp-3, -0x1.fae04be85e5d2p-1, -0x1.23ef71254b86fp-3, 0x1.3fc176b7a8560p+0, 0x1.d0d6a1369bd34p+0, 0x1.c58a7905557f6p-2, 0x1.20bd1702ed71bp+0},
    {-0x1.ff7ced916872bp-1, -0x1.ff7ced916872bp-1, -0x1.ae8e6949c824cp-1, 0x1.1510c2fe3fda7p-1, -0x1.8dd2207973bcap+0, -0x1.91de23a8c3fa0p-1, -0x1.1b7dd64aef650p+1, -0x1.86ac9ad18f803p+0, 0x1.8c66280ae928ep+1},
    {0x1.81cd6c8b43958p+13, 0x1.7817affc1d441p-1, -0x1.687d5890974a5p-1, 0x1.6b94c3bbe24b8p-1, -0x1.fba5836323a4ep-1, 0x1.921a664fe1dc4p+0, 0x1.9223b07b8b99dp+0, 0x1.a667eef687cedp-1, 0x1.7dd77b91fdd43p-1},
};

TEST(Math, WithinTwoUnitsInTheLastPlaceOfTheTrueValues) {
    for (const Truth& t : kTruths) {
        SCOPED_TRACE(t.x);
        // sin and cos are held to one step from the correctly rounded value, the rest to two.
        // Where the true value is 0, as for acos(1), two steps are two subnormals, so the answer
        // has to be practically zero.
        EXPECT_LE(ulps_apart(math::sin(t.x), t.sin), 1);
        EXPECT_LE(ulps_apart(math::cos(t.x), t.cos), 1);
        EXPECT_LE(ulps_apart(math::tan(t.x), t.tan), 2);
        EXPECT_LE(ulps_apart(math::atan(t.x), t.atan), 2);
        // The negative second argument moves the angle to the left half plane, where the plain
        // arctangent of y / x is off by pi: atan2(1, -0.75) is about 2.214, not -0.927.
        EXPECT_LE(ulps_apart(math::atan2(t.x, -0.75), t.atan2), 2);
        EXPECT_LE(ulps_apart(math::asin(t.w), t.asin), 2);
        EXPECT_LE(ulps_apart(math::acos(t.w), t.acos), 2);
    }
}

// A sweep against the C library, whose own error is within an ulp: a wrong quarter turn, sign or
// series would show as far more than four.
TEST(Math, FollowTheLibraryOverASweepOfArguments) {
    const auto close = [](double got, double library) {
        // Near a zero of the function a tiny absolute error spans thousands of doubles, so there
        // the difference itself is bounded. Just below 1e-3 one step is about 2.2e-19, and the
        // allowed 1e-15 is some 4600 of them.
        return std::fabs(library) > 1e-3 ? ulps_apart(got, library) <= 4 : std::fabs(got - library) <= 1e-15;
    };
    for (int i = -3000; i <= 3000; ++i) {
        // x reaches about 27.4 on either side, more than four full turns, and w is exactly -1 and
        // 1 at the ends. i % 17 takes the sign of i, so y goes from -2.9 down to -8.82 for
        // negative i and up to 3.02 for positive i.
        const double x = i * 0.00913, w = i / 3000.0, y = 0.37 * (i % 17) - 2.9;
        SCOPED_TRACE(x);
        EXPECT_TRUE(close(math::sin(x), std::sin(x)));
        EXPECT_TRUE(close(math::cos(x), std::cos(x)));
        EXPECT_TRUE(close(math::atan(x * 40), std::atan(x * 40)));
        EXPECT_TRUE(close(math::atan2(y, x), std::atan2(y, x)));
        EXPECT_TRUE(close(math::asin(w), std::asin(w)));
        EXPECT_TRUE(close(math::acos(w), std::acos(w)));
        // Close to a pole the tangent is so steep that a last-digit difference in the cosine
        // spreads over many steps, so those arguments are passed over.
        if (std::fabs(std::cos(x)) > 1e-3) {
            EXPECT_LE(ulps_apart(math::tan(x), std::tan(x)), 6);
        }
    }
}

TEST(Math, ZeroesSignsAndNonFiniteArguments) {
    constexpr double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // The double nearest pi. Halving and quartering it are exact, so pi / 2 and pi / 4 bring no
    // rounding of their own into the expected values.
    constexpr double pi = 0x1.921fb54442d18p+1;
    // 0.0 and -0.0 compare equal, so the sign bit is read directly.
    EXPECT_TRUE(std::signbit(math::sin(-0.0)));
    EXPECT_TRUE(std::signbit(math::atan(-0.0)));
    EXPECT_TRUE(std::signbit(math::asin(-0.0)));
    EXPECT_EQ(math::cos(0.0), 1.0);
    EXPECT_EQ(math::cos(-0.0), 1.0);
    EXPECT_EQ(math::cos(0x1p-1074), 1.0);  // the series' own answer next to zero
    EXPECT_EQ(math::acos(1.0), 0.0);
    EXPECT_EQ(math::acos(-1.0), pi);
    EXPECT_EQ(math::asin(1.0), pi / 2);
    EXPECT_EQ(math::atan(inf), pi / 2);
    EXPECT_EQ(math::atan(-inf), -pi / 2);
    struct Atan2 {
        double y, x, expected;
    };
    // The sign of a zero picks the side: (0.0, -1.0) gives pi but (-0.0, -1.0) gives -pi, and x =
    // -0.0 counts as negative, so (0.0, -0.0) gives pi too. Two infinities act as equal lengths,
    // which puts (inf, -inf) on the diagonal at 3 * (pi / 4).
    for (const Atan2& c : std::vector<Atan2>{{0.0, 1.0, 0.0},     {0.0, -1.0, pi},        {-0.0, -1.0, -pi},
                                             {0.0, -0.0, pi},     {-0.0, 0.0, -0.0},      {1.0, 0.0, pi / 2},
                                             {-1.0, -0.0, -pi / 2}, {1.0, inf, 0.0},      {1.0, -inf, pi},
                                             {-inf, 5.0, -pi / 2}, {inf, inf, pi / 4},    {inf, -inf, 3 * (pi / 4)},
                                             {1.0, 1.0, pi / 4},   {-1.0, -1.0, -3 * (pi / 4)}}) {
        SCOPED_TRACE(testing::Message() << c.y << ", " << c.x);
        const double got = math::atan2(c.y, c.x);
        EXPECT_EQ(got, c.expected);
        // Matters for the rows that answer zero: EXPECT_EQ alone would take 0.0 for the -0.0
        // expected from (-0.0, 0.0).
        EXPECT_EQ(std::signbit(got), std::signbit(c.expected));
    }
    // Sine and cosine settle on no value at infinity, unlike the arctangent, which reaches pi / 2
    // above.
    for (const double x : {inf, -inf, nan}) {
        EXPECT_TRUE(std::isnan(math::sin(x)));
        EXPECT_TRUE(std::isnan(math::cos(x)));
    }
    // 1.0000001 is barely outside [-1, 1], so clamping the argument instead of answering NaN would
    // fail here.
    for (const double x : {1.0000001, -2.0, inf, nan}) {
        EXPECT_TRUE(std::isnan(math::asin(x)));
        EXPECT_TRUE(std::isnan(math::acos(x)));
    }
    EXPECT_TRUE(std::isnan(math::atan(nan)));
    EXPECT_TRUE(std::isnan(math::atan2(nan, 1.0)));
    EXPECT_TRUE(std::isnan(math::atan2(1.0, nan)));
    // Far arguments are folded first and still answer within [-1, 1].
    EXPECT_LE(std::fabs(math::sin(1e300)), 1.0);
    EXPECT_LE(std::fabs(math::cos(-1e300)), 1.0);
}

// Bits computed once on Linux; the Windows build must give the same.
TEST(Math, TheSameBitsOnEverySystem) {
    // The columns are those of Truth, but the results are the functions' own answers, not the true
    // ones: the tangent of 1 ends in 3a5 here and in 3a6 there, one step apart. A change in the
    // calculation that moves a last bit for these arguments fails this test even if the accuracy
    // tests still pass.
    struct Case {
        double x, w;
        std::uint64_t sin, cos, tan, atan, atan2, asin, acos;
    };
    const std::vector<Case> cases = {
        {0x1p+0, 0x1p+0, 0x3feaed548f090ceeull, 0x3fe14a280fb5068cull, 0x3ff8eb245cbee3a5ull, 0x3fe921fb54442d18ull, 0x4001b6e192ebbe44ull, 0x3ff921fb54442d18ull, 0x0000000000000000ull},
        {-0x1.4p+1, -0x1.6db6db6db6db7p-2, 0xbfe326af0dcfcab0ull, 0xbfe9a2f7ef858b7dull, 0x3fe7e79b4e00bb14ull, 0xbff30b6d796a4da8ull, 0xbffdcbc9edcbd8daull, 0xbfd75f8e1bed2158ull, 0x3ffef9dedb3f756full},
        {0x1.3333333333333p-2, 0x1.3333333333333p-2, 0x3fd2e9cd95baba33ull, 0x3fee921dd42f09baull, 0x3fd3cc2a44e29997ull, 0x3fd2a73a661eaf06ull, 0x400616b466d73d60ull, 0x3fd380159e14f6ffull, 0x3ff441f5ecbeef58ull},
        {0x1.921fb54442d18p-1, 0x1.921fb54442d18p-1, 0x3fe6a09e667f3bccull, 0x3fe6a09e667f3bcdull, 0x3fefffffffffffffull, 0x3fe54e04c05d06a0ull, 0x4002aa47541d7badull, 0x3fece8276c3e139dull, 0x3fe55bcf3c4a4694ull},
        {0x1.81cd6c8b43958p+13, 0x1.7817affc1d441p-1, 0xbfe687d5890974a5ull, 0x3fe6b94c3bbe24b8ull, 0xbfefba5836323a4dull, 0x3ff921a664fe1dc4ull, 0x3ff9223b07b8b99eull, 0x3fea667eef687ceeull, 0x3fe7dd77b91fdd43ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(math::sin(c.x)), c.sin);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(math::cos(c.x)), c.cos);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(math::tan(c.x)), c.tan);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(math::atan(c.x)), c.atan);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(math::atan2(c.x, -0.75)), c.atan2);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(math::asin(c.w)), c.asin);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(math::acos(c.w)), c.acos);
    }
}

// The bits glibc's fminf and fmaxf give, on every system; on glibc, the library's own as well.
TEST(Math, MinAndMaxOfFloatsAsGlibcAnswersThem) {
    const auto f = [](std::uint32_t bits) { return std::bit_cast<float>(bits); };
    // qnan and snan differ in the bit 0x00400000, which marks a NaN as quiet; both carry the
    // payload 1.
    constexpr std::uint32_t zero = 0, minus_zero = 0x80000000u, one = 0x3f800000u, two = 0x40000000u,
                            inf = 0x7f800000u, minus_inf = 0xff800000u, qnan = 0x7fc00001u,
                            snan = 0x7f800001u;
    struct Case {
        std::uint32_t x, y, min, max;
    };
    // On a tie the second argument comes back, so zero and minus_zero give minus_zero as both
    // minimum and maximum. A quiet NaN gives way to the number, but a signalling one wins and
    // comes out quiet: 0x7f800001 with 0x00400000 set is 0x7fc00001.
    const std::vector<Case> cases = {
        {one, two, one, two},
        {two, one, one, two},
        {zero, minus_zero, minus_zero, minus_zero},
        {minus_zero, zero, zero, zero},
        {minus_inf, inf, minus_inf, inf},
        {qnan, one, one, one},
        {one, qnan, one, one},
        {snan, one, 0x7fc00001u, 0x7fc00001u},
        {one, snan, 0x7fc00001u, 0x7fc00001u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.x << " " << c.y);
        // Compared as bits, since as floats the two zeroes are equal and a NaN is not even equal
        // to itself.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(math::fmin(f(c.x), f(c.y))), c.min);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(math::fmax(f(c.x), f(c.y))), c.max);
#ifdef __GLIBC__
        // Runs the library over the same rows, which checks the table itself against what it
        // claims to copy.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(std::fmin(f(c.x), f(c.y))), c.min);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(std::fmax(f(c.x), f(c.y))), c.max);
#endif
    }
}

}  // namespace
}  // namespace halvore::platform
