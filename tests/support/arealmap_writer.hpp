#pragma once
// Land.map areal maps and building hallway members, each written as its Vtar member and archive.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/support/vtar_writer.hpp"

namespace halvore::test {

struct ArealFixture {
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::pair<std::int32_t, std::int32_t>> links;  // one per vertex; (-1, -1) where missing
    std::array<float, 2> centre{};
    std::uint32_t extra = 0, walkable = 1;
    std::array<std::uint32_t, 3> extra_words{};
    std::vector<std::uint32_t> blocks;  // each block's count k; written with 3m dropped links
};

struct ArealMapFixture {
    std::vector<ArealFixture> areals;
    std::uint32_t columns = 1, rows = 1;
    std::vector<std::vector<std::uint16_t>> cells;  // columns × rows, missing cells empty
};

std::vector<std::uint8_t> write_areal_member(const ArealMapFixture& map);
// A Vtar archive with a texture member first and the areal map (type 12, attr_a the areal count).
std::vector<std::uint8_t> write_land_map(const ArealMapFixture& map);

struct HallFixtureVertex {
    std::array<float, 3> position{};
    std::uint32_t flags = 0, joint = 0;
};
struct HallFixtureLink {
    std::uint32_t start = 0, end = 0;
    std::array<std::int32_t, 8> tail{};
};
// A type-17 member with attr_a and attr_b set to the counts.
VtarMember hallway_member(const std::vector<HallFixtureVertex>& vertices, const std::vector<HallFixtureLink>& links);

}  // namespace halvore::test
