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

}  // namespace halvore::sim
