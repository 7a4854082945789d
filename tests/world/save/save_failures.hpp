#pragma once
// Tables of damaged record bytes and the exact error each must give: kind, offset and words.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "world/save/record.hpp"

namespace halvore::test {

using SaveReader = std::function<world::save::DecodeStatus(world::save::Bytes)>;

// A reader of one top-level item of type T.
template <class T>
SaveReader reads() {
    return [](world::save::Bytes bytes) -> world::save::DecodeStatus {
        auto value = world::save::decode_item<T>(bytes);
        if (!value) return world::save::decode_fail(value.error());
        return {};
    };
}

struct SaveFailure {
    const char* what;
    SaveReader read;
    std::vector<std::uint8_t> bytes;
    world::save::DecodeError expected;
};

inline world::save::DecodeError mismatch(std::string text) {
    return world::save::DecodeError::mismatch(std::move(text));
}

inline void expect_failures(const std::vector<SaveFailure>& cases) {
    for (const auto& c : cases) {
        const auto result = c.read(c.bytes);
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error(), c.expected) << c.what << ": " << result.error().printed();
    }
}

}  // namespace halvore::test
