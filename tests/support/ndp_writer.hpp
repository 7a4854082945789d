#pragma once
// Writes node record files: i32 count, then 76-byte records.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvore::test {

struct NodeRecordFixture {
    std::uint32_t first_word = 0;
    float node_value = 0.0f;
    std::uint32_t third_word = 0;
    std::string library;
    std::string member;
};

std::vector<std::uint8_t> write_ndp_table(const std::vector<NodeRecordFixture>& records,
                                          std::optional<std::int32_t> count = std::nullopt);

}  // namespace halvore::test
