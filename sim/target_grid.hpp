#pragma once
// Spheres filed by their x-y bounds in a uniform grid made for one combat step, so that a segment
// query meets only the spheres near it. The grid is conservative: every sphere a segment can meet
// (allowing for the rounding of the exact tests that follow) is among the candidates, and the
// candidates come in ascending index order, so a caller that tests them in turn finds what a scan
// of the whole list finds, in the same order. Spheres with a centre or radius that is not finite,
// or wider than a few cells, are candidates of every query.
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace halvore::sim {

struct FiledSphere {
    std::uint64_t index = 0;
    glm::vec3 centre{0.0f};
    float radius = 0;
};

struct SphereGrid {
    glm::vec2 origin{0.0f};
    float cell = 1;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::vector<std::uint32_t> starts;   // columns x rows + 1 offsets into `entries`, row-major
    std::vector<std::uint64_t> entries;  // ascending within each cell
    std::vector<std::uint64_t> everywhere;
    std::size_t filed = 0;  // spheres in all
};

// Spheres in ascending index order, over a grid that covers lo to hi in x and y (spheres beyond it
// are filed in its edge cells).
SphereGrid file_spheres(std::span<const FiledSphere> spheres, glm::vec2 lo, glm::vec2 hi);
// The indices of the spheres that the segment from s to e, grown by `reach`, may meet, ascending;
// false when the query cannot be bounded (a coordinate or the reach is not finite), and every sphere
// is a candidate.
bool spheres_near(const SphereGrid& grid, glm::vec3 s, glm::vec3 e, float reach, std::vector<std::uint64_t>& out);

// A batch of segment queries known together (the rounds of one step) is filed the other way
// round: the queries' boxes go into a grid of their own, and each sphere looks up the few queries
// near it, so that a sphere far from every query costs one lookup. A query meets the spheres
// whose squares meet its box, the same rule the sphere grid's cells coarsen.
struct QueryBox {
    glm::vec2 lo{0.0f};
    glm::vec2 hi{0.0f};
    bool bounded = false;  // false: a coordinate or the reach is not finite, every sphere is a candidate
};
// The box of the segment from s to e grown by `reach`, as spheres_near bounds it.
QueryBox query_box(glm::vec3 s, glm::vec3 e, float reach);

// Cells of a uniform grid over a region, numbered row-major; points beyond it fall in its edge cells.
struct CellMap {
    glm::vec2 origin{0.0f};
    float scale = 0;  // cells per unit
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
};

struct QueryGrid {
    std::vector<QueryBox> boxes;
    glm::vec2 lo{0.0f};  // the bounded boxes lie within lo to hi
    glm::vec2 hi{0.0f};
    CellMap cells;
    std::vector<std::uint32_t> starts;   // cells + 1 offsets into `entries`
    std::vector<std::uint32_t> entries;  // the bounded queries of each cell, ascending
};
QueryGrid file_queries(std::vector<QueryBox> boxes);

// Per query, the indices of the spheres it may meet, ascending; a sphere that cannot be bounded
// is a candidate of every query. An unbounded query's list means nothing.
struct Candidates {
    std::vector<std::uint32_t> starts;  // one per query and one more
    std::vector<std::uint64_t> entries;
    std::span<const std::uint64_t> of(std::size_t query) const {
        return std::span(entries).subspan(starts[query], starts[query + 1] - starts[query]);
    }
};
Candidates spheres_meeting(const QueryGrid& grid, std::span<const FiledSphere> spheres);

}  // namespace halvore::sim
