#pragma once
// Writes Land.msh archives: one member per stream (positions 3, normals 4, uv1 5, uv2 18,
// blend 14, triangles 21, levels 2) and a type-1 entry carrying the grid words.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/vtar_writer.hpp"

namespace halvore::test {

struct LandTri {
    std::uint32_t flags = 0;
    std::array<std::uint8_t, 2> layers{0, 255};
    std::array<std::uint16_t, 3> corners{};
    std::array<std::uint16_t, 3> links{0xFFFF, 0xFFFF, 0xFFFF};
    std::array<std::int16_t, 3> normal{0, 0, 32767};
    std::uint16_t spare = 0;
};

struct LandFixture {
    std::vector<std::array<float, 3>> positions{};
    std::vector<std::array<std::int8_t, 3>> normals{};  // one per position, written with a pad byte
    std::vector<std::array<std::uint16_t, 2>> uv1{}, uv2{};
    std::vector<float> blend{};
    std::vector<LandTri> triangles{};
    std::vector<std::array<std::uint16_t, 2>> lods{};  // first triangle, second word
    std::optional<std::array<std::uint32_t, 2>> grid = std::array<std::uint32_t, 2>{0, 0};  // attr_a, attr_b
};

// A flat square landscape of columns × rows quads of `cell` units, two triangles each, with their
// links, and grid words that give the same grid; per-vertex streams filled in.
LandFixture flat_land(std::uint32_t columns, std::uint32_t rows, float cell = 32.0f);

std::vector<VtarMember> landmesh_members(const LandFixture& land);
std::vector<std::uint8_t> write_landmesh(const LandFixture& land);

}  // namespace halvore::test
