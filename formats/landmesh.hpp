#pragma once
// Land.msh, a map's ground: a Vtar archive with one member per stream, told apart by type code.
//   3   positions, 12 bytes each (three f32); their count V fixes every per-vertex stream
//   4   normals, three signed bytes / 127 and one byte not read
//   5   uv1, two u16 / 1024          18  uv2, the same          14  blend, one f32
//   21  triangles, 28 bytes: u32 flags, u8 first and second layer, 2 bytes, three u16 corners,
//       three u16 links (0xFFFF none), three i16 normal / 32767, u16 spare
//   2   levels of detail: after a 96-byte header and 44 more bytes, 68-byte records whose first
//       two u16 are the level's first triangle and a second word
//   1   grid words only: the first such entry's attr_b is the column count, attr_a / attr_b rows
// Land1.wea and Land2.wea beside the file give name lists and are optional. Corner and link
// indices are kept as stored; their users check them.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "formats/reader.hpp"
#include "formats/vtar.hpp"

namespace halvore::formats {

inline constexpr std::uint32_t kWaterFace = 0x20000;
inline constexpr std::uint16_t kNoLink = 0xFFFF;

struct LandTriangle {
    glm::vec3 normal{};
    std::array<std::uint16_t, 3> corners{};
    std::array<std::uint16_t, 3> links{};  // across the edge from corner k to corner k + 1
    std::uint32_t flags = 0;
    std::uint16_t spare = 0;
    std::array<std::uint8_t, 2> layers{};  // second 255: one material only
};

struct LodEntry {
    std::uint16_t first_triangle = 0;
    std::uint16_t second_word = 0;
};

struct Landscape {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uv1;
    std::vector<glm::vec2> uv2;
    std::vector<float> blend;
    std::vector<LandTriangle> triangles;
    std::vector<LodEntry> lods;
    std::vector<std::string> wea1_names;
    std::vector<std::string> wea2_names;
    std::uint32_t grid_columns = 0;
    std::uint32_t grid_rows = 0;
};

// The ground grid's cells are sized from the grid words, so their product is capped.
inline constexpr std::uint64_t kMaxGridCells = 1u << 20;

FormatResult<Landscape> read_landscape(const std::filesystem::path& path);
// The archive's streams alone, without the .wea files beside it.
FormatResult<Landscape> read_landscape_archive(const VtarArchive& archive);
FormatResult<Bytes> land_stream(const VtarArchive& archive, std::uint32_t type_code);

struct TriangleRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};
// The full-detail triangles, or with `rest` the others.
TriangleRange land_triangle_range(const Landscape& landscape, bool rest);
glm::vec2 land_cell_size(const Landscape& landscape);

}  // namespace halvore::formats
