#pragma once
// Research archives: the TRF0 to TRFB members of a clan's research tree, in a Vtar archive.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/vtar_writer.hpp"

namespace halvore::test {

struct ResearchFixtureItem {
    std::string name, code, description, template_name;
    std::uint8_t category = 0;
    std::array<float, 4> values{};
    std::vector<std::int32_t> requirements, unlocks;
    std::vector<std::string> parts;
    std::uint16_t part_index = 0;
    std::array<std::uint8_t, 6> tail{};
};

// TRF0, TRF1, TRF2 to TRF5, TRF6, TRF7, TRF8, TRF9, TRFA, TRFB, named after their codes; tests
// drop or change members before writing.
std::vector<VtarMember> research_members(const std::vector<ResearchFixtureItem>& items);
std::vector<std::uint8_t> write_research(const std::vector<ResearchFixtureItem>& items);
// The member of that code in a list made by research_members.
VtarMember& research_member(std::vector<VtarMember>& members, std::string_view code);
// A member of i32 words.
std::vector<std::uint8_t> i32_words(const std::vector<std::int32_t>& words);

}  // namespace halvore::test
