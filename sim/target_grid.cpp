#include "sim/target_grid.hpp"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

namespace halvore::sim {
namespace {

constexpr std::uint32_t kMaxSide = 256;
constexpr float kMaxCellsAcross = 8;  // wider spheres are candidates everywhere

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The half-width of a sphere's square, with room for the rounding of the exact tests: their
// errors grow with the radius and with the coordinates' size.
float filed_extent(const FiledSphere& s) {
    const float a = std::max(std::fabs(s.centre.x), std::fabs(s.centre.y));
    return std::fabs(s.radius) * 1.01f + 0.001f * a + 0.1f;
}

struct CellRange {
    std::uint32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
};

std::uint32_t clamp_cell(float v, std::uint32_t count) {
    if (!(v > 0)) return 0;
    if (v >= static_cast<float>(count - 1)) return count - 1;
    return static_cast<std::uint32_t>(v);
}

CellRange cells_of(const SphereGrid& g, glm::vec2 lo, glm::vec2 hi) {
    return {clamp_cell((lo.x - g.origin.x) / g.cell, g.columns), clamp_cell((hi.x - g.origin.x) / g.cell, g.columns),
            clamp_cell((lo.y - g.origin.y) / g.cell, g.rows), clamp_cell((hi.y - g.origin.y) / g.cell, g.rows)};
}

}  // namespace

SphereGrid file_spheres(std::span<const FiledSphere> spheres, glm::vec2 lo, glm::vec2 hi) {
    SphereGrid g;
    g.filed = spheres.size();
    const auto side = static_cast<std::uint32_t>(
        std::clamp(std::ceil(std::sqrt(static_cast<double>(spheres.size()))), 1.0, static_cast<double>(kMaxSide)));
    const glm::vec2 span = hi - lo;
    const float widest = std::max(span.x, span.y);
    g.origin = std::isfinite(lo.x) && std::isfinite(lo.y) ? lo : glm::vec2(0.0f);
    g.cell = std::isfinite(widest) ? std::max(widest / static_cast<float>(side), 1.0f) : 1.0f;
    g.columns = std::isfinite(widest) ? std::min(static_cast<std::uint32_t>(std::max(span.x, 0.0f) / g.cell) + 1, kMaxSide) : 1;
    g.rows = std::isfinite(widest) ? std::min(static_cast<std::uint32_t>(std::max(span.y, 0.0f) / g.cell) + 1, kMaxSide) : 1;
    // Counted, then placed: each cell's entries keep the spheres' order.
    constexpr CellRange kWide{1, 0, 1, 0};
    std::vector<CellRange> ranges(spheres.size());
    g.starts.assign(std::size_t{g.columns} * g.rows + 1, 0);
    for (std::size_t k = 0; k < spheres.size(); ++k) {
        const FiledSphere& s = spheres[k];
        const float x = filed_extent(s);
        if (!finite(s.centre) || !(x <= kMaxCellsAcross * g.cell)) {
            ranges[k] = kWide;
            continue;
        }
        const glm::vec2 c(s.centre);
        const CellRange& r = ranges[k] = cells_of(g, c - x, c + x);
        for (std::uint32_t row = r.r0; row <= r.r1; ++row)
            for (std::uint32_t col = r.c0; col <= r.c1; ++col) ++g.starts[std::size_t{row} * g.columns + col + 1];
    }
    for (std::size_t i = 1; i < g.starts.size(); ++i) g.starts[i] += g.starts[i - 1];
    g.entries.resize(g.starts.back());
    std::vector<std::uint32_t> at(g.starts.begin(), g.starts.end() - 1);
    for (std::size_t k = 0; k < spheres.size(); ++k) {
        const CellRange& r = ranges[k];
        if (r.c0 > r.c1) g.everywhere.push_back(spheres[k].index);
        for (std::uint32_t row = r.r0; row <= r.r1; ++row)
            for (std::uint32_t col = r.c0; col <= r.c1; ++col)
                g.entries[at[std::size_t{row} * g.columns + col]++] = spheres[k].index;
    }
    return g;
}

bool spheres_near(const SphereGrid& g, glm::vec3 s, glm::vec3 e, float reach, std::vector<std::uint64_t>& out) {
    out.clear();
    if (g.filed == 0) return true;
    if (!finite(s) || !finite(e) || !std::isfinite(reach) || g.columns == 0) return false;
    const glm::vec3 d = e - s;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float a = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(e.x), std::fabs(e.y)});
    const float grow = std::fabs(reach) * 1.01f + 0.01f * length + 0.001f * a + 0.1f;
    if (!std::isfinite(grow)) return false;
    const glm::vec2 lo = glm::min(glm::vec2(s), glm::vec2(e)) - grow;
    const glm::vec2 hi = glm::max(glm::vec2(s), glm::vec2(e)) + grow;
    const CellRange r = cells_of(g, lo, hi);
    // A query over more cells than there are spheres is no cheaper than the scan.
    if (std::size_t{r.c1 - r.c0 + 1} * (r.r1 - r.r0 + 1) > g.filed) return false;
    out.insert(out.end(), g.everywhere.begin(), g.everywhere.end());
    for (std::uint32_t row = r.r0; row <= r.r1; ++row) {
        const std::size_t first = std::size_t{row} * g.columns;
        out.insert(out.end(), g.entries.begin() + g.starts[first + r.c0], g.entries.begin() + g.starts[first + r.c1 + 1]);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

}  // namespace halvore::sim
