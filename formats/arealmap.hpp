#pragma once
// A map's areal map (Land.map): the ground cut into polygons units may or may not walk on, with
// the links across their edges and a cell grid listing the areals that overlap each cell. The
// lookups work in the ground plane (x, y); z takes no part.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "formats/reader.hpp"

namespace halvore::formats {

struct Areal {
    std::vector<glm::vec3> vertices;                    // closed from the last back to the first
    std::vector<std::pair<std::int32_t, std::int32_t>> links;  // per edge: areal across, its edge; < 0 none
    glm::vec2 centre{0.0f};
    std::uint32_t extra = 0;
    std::uint32_t walkable = 0;
    std::array<std::uint32_t, 3> extra_words{};
};

struct ArealMap {
    std::vector<Areal> areals;
    // columns × rows cells; the cell of column c and row r is at c × rows + r.
    std::vector<std::vector<std::uint16_t>> cells;
    std::uint32_t columns = 1;
    std::uint32_t rows = 1;
};

// min x, min y, max x, max y.
using ArealBounds = std::array<float, 4>;

FormatResult<ArealMap> open_areal_map(const std::filesystem::path& path);
FormatResult<ArealMap> read_areal_map(Bytes bytes, std::string_view name);

// Over every vertex of every areal; NaN coordinates take no part.
ArealBounds areal_bounds(const ArealMap& map);
const std::vector<std::uint16_t>* areal_cell_at(const ArealMap& map, const ArealBounds& bounds, float x, float y);
// The grid's column under x and row under y, or none outside the grid; a cell is the pair's, so
// that the cells around a point need three of each rather than nine lookups.
std::optional<std::uint64_t> areal_column_at(const ArealMap& map, const ArealBounds& bounds, float x);
std::optional<std::uint64_t> areal_row_at(const ArealMap& map, const ArealBounds& bounds, float y);
const std::vector<std::uint16_t>* areal_cell(const ArealMap& map, std::optional<std::uint64_t> column,
                                             std::optional<std::uint64_t> row);
std::optional<std::size_t> areal_at(const ArealMap& map, const ArealBounds& bounds, float x, float y);

// No sound map comes near this many cells; a larger grid is refused before anything is sized.
inline constexpr std::uint64_t kArealMaxCells = 1u << 22;
// A map file at its largest grid holds a few hundred megabytes of cell lists at most.
inline constexpr std::uint64_t kMaxArealMapBytes = 256u << 20;

}  // namespace halvore::formats
