#pragma once
// Node records (.ndp members). Layout (little-endian): i32 count n, then n records of 76 bytes:
// first word (u32), node value (f32), third word (u32), the explosion's library and member
// (32-byte NUL-padded names). Record i belongs to node i of the part's mesh.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/reader.hpp"

namespace halvore::formats {

struct NodeRecord {
    std::uint32_t first_word = 0;
    float node_value = 0.0f;
    std::uint32_t third_word = 0;
    std::string library;
    std::string member;
};

FormatResult<std::vector<NodeRecord>> read_ndp_table(Bytes bytes, std::string_view name);

}  // namespace halvore::formats
