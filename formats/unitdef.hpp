#pragma once
// Unit definitions: how a composite unit is put together. Layout (little-endian): u32 magic
// 0xF0F1, u32 header word, then 112-byte component records filling the rest of the file exactly:
// name (32), object (32), value_a (u32), parent_node (i32), second_name (32), class (u32),
// children (i32). The records are the part tree in depth-first pre-order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/reader.hpp"

namespace halvore::formats {

struct UnitComponent {
    std::string name;
    std::string object;
    std::uint32_t value_a = 0;
    std::int32_t parent_node = 0;
    std::string second_name;
    std::uint32_t class_ = 0;  // `class`
    std::int32_t children = 0;
};

struct UnitDefinition {
    std::vector<UnitComponent> components;
    std::uint32_t header_word = 0;
};

FormatResult<UnitDefinition> parse_unit_definition(Bytes bytes, std::string_view name);
// The parent of each component, -1 for the root.
FormatResult<std::vector<std::int32_t>> component_parents(const UnitDefinition& definition);

}  // namespace halvore::formats
