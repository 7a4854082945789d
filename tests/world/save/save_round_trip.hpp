#pragma once
// The round-trip test every saved record gets: write, read back, compare field by field through
// the dump, and write again to the same bytes (save, load, save gives the same file).
#include <concepts>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "world/save/record.hpp"

namespace halvore::test {

// The bytes a value writes (a failed write fails the test and gives what was written so far).
std::vector<std::uint8_t> written(const auto& value) {
    world::save::Encoder e;
    EXPECT_TRUE(world::save::write_value(e, value));
    return {e.bytes().begin(), e.bytes().end()};
}

template <class T>
void expect_round_trip(const T& value) {
    world::save::Encoder first;
    const auto written = world::save::write_value(first, value);
    ASSERT_TRUE(written) << written.error().message();
    const auto back = world::save::decode_item<T>(first.bytes());
    ASSERT_TRUE(back) << back.error().printed();
    EXPECT_EQ(world::save::dump_difference(value, *back), "");
    if constexpr (std::equality_comparable<T>) {
        EXPECT_TRUE(*back == value);
    }
    world::save::Encoder second;
    ASSERT_TRUE(world::save::write_value(second, *back));
    EXPECT_EQ(second.bytes(), first.bytes());
}

}  // namespace halvore::test
