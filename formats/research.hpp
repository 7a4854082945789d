#pragma once
// A clan's research tables: a Vtar archive of members found by their type codes TRF0 to TRFB,
// read into items with their requirements, unlocks and parts.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/reader.hpp"

namespace halvore::formats {

struct Item {
    std::uint64_t index = 0;
    std::string name;
    std::string code;
    std::uint8_t category = 0;
    std::array<float, 4> values{};
    std::vector<std::int32_t> requirements;  // saved as `requires`
    std::vector<std::int32_t> unlocks;
    std::vector<std::string> parts;
    std::uint16_t part_index = 0;
    std::array<std::uint8_t, 6> tail{};
    std::string description;
    std::string template_name;  // saved as `template`
};

struct ResearchTable {
    std::vector<Item> items;
    std::vector<std::string> part_ids;
    std::vector<std::uint64_t> part_items;  // entry k: the item that part_ids[k] belongs to
};

FormatResult<ResearchTable> read_research_tables(Bytes bytes, std::string_view name);
// The item of the first part id equal to the name with ASCII case folded; nullptr when none.
const Item* item_for_part(const ResearchTable& table, std::string_view part);

}  // namespace halvore::formats
