#pragma once
// Writes unit definition files: magic 0xF0F1, header word, 112-byte component records.
#include <cstdint>
#include <string>
#include <vector>

namespace halvore::test {

struct UnitComponentFixture {
    std::string name;
    std::string object;
    std::uint32_t value_a = 0;
    std::int32_t parent_node = 0;
    std::string second_name;
    std::uint32_t class_ = 0;
    std::int32_t children = 0;
};

std::vector<std::uint8_t> write_unit_definition(const std::vector<UnitComponentFixture>& components,
                                                std::uint32_t header_word = 0, std::uint32_t magic = 0xF0F1);

}  // namespace halvore::test
