/*
 * Pins down the number helpers at the edges where plain C++ is undefined or wraps, and the text
 * helpers on bytes outside ASCII. Conversion, sorting, rounding and size arithmetic are each
 * tested on their own and share no state.
 */
#include "platform/arith.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text.hpp"

namespace halvore::platform {
namespace {

TEST(Arith, SaturatingConversion) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A plain cast is undefined for NaN and for values out of range. Here NaN gives 0 and the
    // others stop at the nearest limit, as 300 does at 255.
    EXPECT_EQ(saturate_cast<std::int32_t>(nan), 0);
    EXPECT_EQ(saturate_cast<std::int32_t>(3e9f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(saturate_cast<std::int32_t>(-3e9f), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(saturate_cast<std::uint8_t>(-1.0f), 0);
    EXPECT_EQ(saturate_cast<std::uint8_t>(300.0), 255);
    EXPECT_EQ(saturate_cast<std::int32_t>(-2.7), -2);
    EXPECT_EQ(saturate_cast<std::uint64_t>(1e30), std::numeric_limits<std::uint64_t>::max());
}

TEST(Arith, TotalOrderSortsEveryValue) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> v{nan, 1.0f, -0.0f, 0.0f, -inf, inf, -nan, -1.0f};
    // With the plain < operator a NaN breaks the ordering that std::sort requires, so the
    // comparison has to give NaNs a place too, by their sign.
    std::sort(v.begin(), v.end(), [](float a, float b) { return total_order_less(a, b); });
    EXPECT_TRUE(std::isnan(v[0]) && std::signbit(v[0]));
    EXPECT_EQ(v[1], -inf);
    EXPECT_EQ(v[2], -1.0f);
    // Negative and positive zero compare equal, so the sign bit is what tells them apart.
    EXPECT_TRUE(v[3] == 0.0f && std::signbit(v[3]));
    EXPECT_TRUE(v[4] == 0.0f && !std::signbit(v[4]));
    EXPECT_EQ(v[6], inf);
    EXPECT_TRUE(std::isnan(v[7]) && !std::signbit(v[7]));
}

TEST(Arith, RoundHalfEven) {
    // Ties go to the even neighbour: 2.5 gives 2 and -3.5 gives -4, while 2.6 is no tie and goes
    // to 3.
    EXPECT_EQ(round_half_even(0.5), 0.0);
    EXPECT_EQ(round_half_even(1.5), 2.0);
    EXPECT_EQ(round_half_even(2.5), 2.0);
    EXPECT_EQ(round_half_even(-2.5), -2.0);
    EXPECT_EQ(round_half_even(-3.5), -4.0);
    EXPECT_EQ(round_half_even(2.6f), 3.0f);
}

TEST(Arith, CheckedSizes) {
    // The product is 2 to the 66, which wraps to 0 in 64 bits and would pass for a small size.
    EXPECT_FALSE(checked_mul(1ull << 33, 1ull << 33));
    EXPECT_EQ(checked_mul(3, 4).value(), 12u);
    EXPECT_FALSE(checked_add(~0ull, 1));
}

TEST(Text, AsciiFoldingLeavesOtherBytesAlone) {
    EXPECT_EQ(ascii_lower("MiSSions\xC3\x89"), "missions\xC3\x89");
    EXPECT_TRUE(ascii_iequals("Land.MSH", "land.msh"));
    EXPECT_FALSE(ascii_iequals("land", "lands"));
    EXPECT_TRUE(ascii_istarts_with("SCAN_W", "scan_"));
}

}  // namespace
}  // namespace halvore::platform
