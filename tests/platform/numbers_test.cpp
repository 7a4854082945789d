/*
 * Pins down which texts the integer and float parsers accept, what value they give and which
 * message a refusal carries. The integer tables go through expect_cases, which takes the parser as
 * an argument, so one loop serves unsigned, signed and narrow types. Floats are checked one by
 * one, since their out-of-range input still gives a value, infinity or zero, where an integer
 * parser refuses it.
 */
#include "platform/numbers.hpp"

#include <cmath>

#include <string>

#include <gtest/gtest.h>

namespace halvore::platform {
namespace {

template <class T>
struct IntCase {
    const char* text;
    T value;
    const char* error;  // none for a number
};

// Taking the array by reference lets N be deduced, so a table can grow without a count to keep in
// step.
template <class T, std::size_t N, class Parse>
void expect_cases(const IntCase<T> (&cases)[N], Parse parse) {
    for (const auto& c : cases) {
        const auto r = parse(c.text);
        // A row with a message expects a refusal and its value is never read, hence the 0 in those
        // rows.
        if (c.error) {
            // A failed ASSERT returns from this function, so the line after it never asks a parsed
            // number for its error; the remaining rows are then not tried.
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error().message(), c.error) << c.text;
        } else {
            ASSERT_TRUE(r) << c.text;
            EXPECT_EQ(*r, c.value) << c.text;
        }
    }
}

TEST(Numbers, Integers) {
    const IntCase<std::uint64_t> cases[] = {
        {"0", 0, nullptr},
        {"+3", 3, nullptr},
        {"007", 7, nullptr},
        {"18446744073709551615", 18446744073709551615ull, nullptr},
        {"18446744073709551616", 0, kIntTooLarge},
        {"", 0, kIntEmpty},
        {"+", 0, kIntInvalid},
        {"-", 0, kIntInvalid},
        {"-1", 0, kIntInvalid},
        {"-0", 0, kIntInvalid},
        {"3x", 0, kIntInvalid},
        {" 3", 0, kIntInvalid},
        {"++3", 0, kIntInvalid},
    };
    expect_cases(cases, parse_u64);
    EXPECT_EQ(parse_u8("255").value(), 255);
    EXPECT_EQ(parse_u8("256").error().message(), kIntTooLarge);
    EXPECT_EQ(parse_u32("4294967296").error().message(), kIntTooLarge);
}

TEST(Numbers, SignedIntegers) {
    const IntCase<std::int64_t> cases[] = {
        {"0", 0, nullptr},
        {"-0", 0, nullptr},
        {"+12", 12, nullptr},
        {"-12", -12, nullptr},
        {"007", 7, nullptr},
        {"9223372036854775807", INT64_MAX, nullptr},
        {"-9223372036854775808", INT64_MIN, nullptr},
        {"9223372036854775808", 0, kIntTooLarge},
        {"-9223372036854775809", 0, kIntTooSmall},
        {"-99999999999999999999x", 0, kIntInvalid},  // a bad digit wins over the range
        {"", 0, kIntEmpty},
        {"+", 0, kIntInvalid},
        {"-", 0, kIntInvalid},
        {"+-1", 0, kIntInvalid},
        {"--1", 0, kIntInvalid},
        {"1 2", 0, kIntInvalid},
        {" 1", 0, kIntInvalid},
    };
    expect_cases(cases, parse_i64);
    // The magnitude of the lowest value, 2147483648, is one more than the highest, so parsing the
    // digits as a positive number and negating afterwards would refuse it.
    const IntCase<std::int32_t> narrow[] = {
        {"-2147483648", INT32_MIN, nullptr},
        {"2147483647", INT32_MAX, nullptr},
        {"2147483648", 0, kIntTooLarge},
        {"-2147483649", 0, kIntTooSmall},
    };
    expect_cases(narrow, parse_i32);
}

TEST(Numbers, Floats) {
    EXPECT_EQ(parse_f32("1.5").value(), 1.5f);
    EXPECT_EQ(parse_f32("-.5").value(), -0.5f);
    EXPECT_EQ(parse_f32("5.").value(), 5.0f);
    EXPECT_EQ(parse_f32("+1e3").value(), 1000.0f);
    EXPECT_EQ(parse_f64("2E-2").value(), 0.02);
    EXPECT_TRUE(std::isinf(parse_f32("-Infinity").value()));
    EXPECT_TRUE(std::isinf(parse_f32("inf").value()));
    EXPECT_TRUE(std::isnan(parse_f64("NaN").value()));
    EXPECT_TRUE(std::isinf(parse_f32("1e40").value()));
    EXPECT_EQ(parse_f32("1e-50").value(), 0.0f);
    // Out of range without an exponent: tiny ones round to zero, huge ones to infinity.
    EXPECT_EQ(parse_f32("0." + std::string(60, '0') + "1").value(), 0.0f);
    EXPECT_EQ(parse_f64("-0." + std::string(400, '0') + "1").value(), -0.0);
    EXPECT_TRUE(std::isinf(parse_f32("1" + std::string(60, '0')).value()));
    // Digits and exponent pull opposite ways here: 0.001e50 is 1e47, beyond a float's 3.4e38, and
    // 1000e-60 is 1e-57, below its smallest subnormal. Only the combined magnitude tells infinity
    // from zero.
    EXPECT_TRUE(std::isinf(parse_f32("0.001e50").value()));
    EXPECT_EQ(parse_f32("1000e-60").value(), 0.0f);
    // C's strtod would read 0x10, nan(1) and the text with a leading space, so these hold the
    // parser to a narrower grammar.
    for (const char* bad : {".", "e5", "1e", "1e+", "0x10", "1,5", " 1", "nan(1)", "--1", "infinit", "+"})
        EXPECT_EQ(parse_f32(bad).error().message(), kFloatInvalid) << bad;
    EXPECT_EQ(parse_f64("").error().message(), kFloatEmpty);
}

}  // namespace
}  // namespace halvore::platform
