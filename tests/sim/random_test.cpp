/*
 * Pins two random generators to fixed sequences, so that a change in their arithmetic shows up as
 * a different number. One keeps two 16-bit halves packed in a 32-bit word, the other is a 32-bit
 * xorshift; both also turn their state into a float below 1.
 */
#include "sim/random.hpp"

#include <array>
#include <cstdint>

#include <gtest/gtest.h>

namespace halvore::sim {
namespace {

TEST(Random, SixteenBitGeneratorSequences) {
    struct Case {
        std::uint32_t word;
        std::array<std::uint16_t, 5> values;  // the new b of each step
        std::uint32_t after_one;               // packed after one step: the machine's step seed
        std::uint32_t after;                   // and after all five
    };
    const Case cases[] = {
        {0x00000001, {0x0002, 0x0007, 0x0008, 0x001A, 0x002B}, 0x00020002, 0x002B0026},
        {0x12345678, {0xB7DE, 0x91B9, 0x4DC9, 0x6107, 0xDE42}, 0xB7DEBEC4, 0xDE42EEC1},
        {0x2545F491, {0xDEC5, 0x2969, 0xB1CB, 0xA3D0, 0x0452}, 0xDEC5CC67, 0x045255BA},
        {0xFFFFFFFF, {0x7FFE, 0x4003, 0x9FFA, 0xAFF1, 0x3811}, 0x7FFE0001, 0x38116FE9},
    };
    for (const Case& c : cases) {
        Rng16 rng = rng16_from(c.word);
        EXPECT_EQ(rng16_word(rng), c.word);
        // Steps a copy, so that rng still starts from the seed in the loop below. The packed word
        // carries the new b in its upper half: B7DE in 0xB7DEBEC4.
        Rng16 one = rng;
        rng16_step(one);
        EXPECT_EQ(rng16_word(one), c.after_one) << std::hex << c.word;
        for (const std::uint16_t v : c.values) EXPECT_EQ(rng16_step(rng), v) << std::hex << c.word;
        EXPECT_EQ(rng16_word(rng), c.after) << std::hex << c.word;
        Rng16 again = rng16_from(c.word);
        // The value is the new b after one step over 65536, so 0xB7DE gives 47070 / 65536, about
        // 0.718.
        EXPECT_EQ(rng16_value(again), static_cast<float>(c.values[0]) / 65536.0f);
    }
}

TEST(Random, XorshiftSequences) {
    struct Case {
        std::uint32_t seed;
        std::array<std::uint32_t, 4> states;
        float first_value;
    };
    const Case cases[] = {
        {0x00000001, {0x00042021, 0x04080601, 0x9DCCA8C5, 0x1255994F}, 6.29425048828125e-05f},
        {0x2545F491, {0xE124B63A, 0x8B9A74AB, 0x64E1B3AC, 0x00174626}, 0.8794664144515991f},
        {0xFFFFFFFF, {0x0003E01F, 0xFC07FDFF, 0x74BB9843, 0xF1CC88DA}, 5.91278076171875e-05f},
    };
    for (const Case& c : cases) {
        std::uint32_t x = c.seed;
        // From 1, the left shift by 13 gives 0x2001, the right shift by 17 changes nothing, and
        // the left shift by 5 gives 0x00042021.
        for (const std::uint32_t s : c.states) EXPECT_EQ(x = xorshift32(x), s) << std::hex << c.seed;
        EXPECT_EQ(xorshift_value(c.states[0]), c.first_value);
    }
    // The largest state must stay below 1. Dividing all 32 bits as a float would round up to
    // exactly 1.
    EXPECT_LT(xorshift_value(0xFFFFFFFF), 1.0f);
}

}  // namespace
}  // namespace halvore::sim
