#include "sim/target_grid.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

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

// `last` is count - 1 as a float, for loops that convert it once.
std::uint32_t clamp_cell(float v, float last, std::uint32_t count) {
    if (!(v > 0)) return 0;
    if (v >= last) return count - 1;
    return static_cast<std::uint32_t>(v);
}

std::uint32_t clamp_cell(float v, std::uint32_t count) { return clamp_cell(v, static_cast<float>(count - 1), count); }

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

QueryBox query_box(glm::vec3 s, glm::vec3 e, float reach) {
    QueryBox box;
    if (!finite(s) || !finite(e) || !std::isfinite(reach)) return box;
    const glm::vec3 d = e - s;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float a = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(e.x), std::fabs(e.y)});
    const float grow = std::fabs(reach) * 1.01f + 0.01f * length + 0.001f * a + 0.1f;
    if (!std::isfinite(grow)) return box;
    box.lo = glm::min(glm::vec2(s), glm::vec2(e)) - grow;
    box.hi = glm::max(glm::vec2(s), glm::vec2(e)) + grow;
    box.bounded = true;
    return box;
}

bool spheres_near(const SphereGrid& g, glm::vec3 s, glm::vec3 e, float reach, std::vector<std::uint64_t>& out) {
    out.clear();
    if (g.filed == 0) return true;
    if (g.columns == 0) return false;
    const QueryBox box = query_box(s, e, reach);
    if (!box.bounded) return false;
    const CellRange r = cells_of(g, box.lo, box.hi);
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

namespace {

CellMap map_cells(glm::vec2 lo, glm::vec2 hi, std::uint32_t side) {
    CellMap m;
    m.origin = lo;
    m.columns = m.rows = 1;
    const glm::vec2 span = hi - lo;
    const float widest = std::max(span.x, span.y);
    const float scale = static_cast<float>(side) / widest;
    if (widest > 0 && std::isfinite(widest) && std::isfinite(scale)) {
        m.scale = scale;
        m.columns = std::min(static_cast<std::uint32_t>(span.x * scale) + 1, side + 1);
        m.rows = std::min(static_cast<std::uint32_t>(span.y * scale) + 1, side + 1);
    }
    return m;
}

// Monotone in each coordinate, so a point of a box falls in a cell of the box's range.
CellRange range_of(const CellMap& m, glm::vec2 lo, glm::vec2 hi) {
    const glm::vec2 a = (lo - m.origin) * m.scale, b = (hi - m.origin) * m.scale;
    return {clamp_cell(a.x, m.columns), clamp_cell(b.x, m.columns), clamp_cell(a.y, m.rows), clamp_cell(b.y, m.rows)};
}

bool boxes_meet(glm::vec2 lo, glm::vec2 hi, const QueryBox& b) {
    return lo.x <= b.hi.x && hi.x >= b.lo.x && lo.y <= b.hi.y && hi.y >= b.lo.y;
}

}  // namespace

QueryGrid file_queries(std::vector<QueryBox> boxes) {
    QueryGrid g;
    g.boxes = std::move(boxes);
    glm::vec2 lo(std::numeric_limits<float>::infinity()), hi(-std::numeric_limits<float>::infinity());
    std::size_t bounded = 0;
    for (const QueryBox& b : g.boxes) {
        if (!b.bounded) continue;
        lo = glm::min(lo, b.lo);
        hi = glm::max(hi, b.hi);
        ++bounded;
    }
    if (bounded == 0) return g;
    g.lo = lo;
    g.hi = hi;
    const auto side = static_cast<std::uint32_t>(
        std::clamp(std::ceil(std::sqrt(static_cast<double>(bounded))), 1.0, static_cast<double>(kMaxSide)));
    g.cells = map_cells(lo, hi, side);
    // Counted, then placed: each cell's queries keep their order.
    std::vector<CellRange> ranges(g.boxes.size());
    g.starts.assign(std::size_t{g.cells.columns} * g.cells.rows + 1, 0);
    for (std::size_t k = 0; k < g.boxes.size(); ++k) {
        if (!g.boxes[k].bounded) continue;
        const CellRange& r = ranges[k] = range_of(g.cells, g.boxes[k].lo, g.boxes[k].hi);
        for (std::uint32_t row = r.r0; row <= r.r1; ++row)
            for (std::uint32_t col = r.c0; col <= r.c1; ++col) ++g.starts[std::size_t{row} * g.cells.columns + col + 1];
    }
    for (std::size_t i = 1; i < g.starts.size(); ++i) g.starts[i] += g.starts[i - 1];
    g.entries.resize(g.starts.back());
    std::vector<std::uint32_t> at(g.starts.begin(), g.starts.end() - 1);
    for (std::size_t k = 0; k < g.boxes.size(); ++k) {
        if (!g.boxes[k].bounded) continue;
        const CellRange& r = ranges[k];
        for (std::uint32_t row = r.r0; row <= r.r1; ++row)
            for (std::uint32_t col = r.c0; col <= r.c1; ++col)
                g.entries[at[std::size_t{row} * g.cells.columns + col]++] = static_cast<std::uint32_t>(k);
    }
    return g;
}

namespace {

// Cells of about the spheres' width, marked where the centre of a sphere no wider than `reach` may
// lie when its square meets a query: most spheres far from every query are turned away by one bit.
struct Marks {
    CellMap cells;
    float reach = 0;
    std::vector<std::uint64_t> bits;
};

// Whether each sphere may meet a query: those no wider than the marks' reach by their centre's
// mark, the rest always (a query cell lookup tells). The indices, ascending.
std::vector<std::uint32_t> marked_spheres(const Marks& marks, std::span<const FiledSphere> spheres,
                                          std::span<const float> extents) {
    // The cell of a point as range_of finds it, with the edge cells' bounds converted once.
    const CellMap& m = marks.cells;
    const float last_column = static_cast<float>(m.columns - 1), last_row = static_cast<float>(m.rows - 1);
    std::vector<std::uint32_t> near;
    for (std::size_t k = 0; k < spheres.size(); ++k) {
        if (extents[k] <= marks.reach) {
            const float ax = (spheres[k].centre.x - m.origin.x) * m.scale, ay = (spheres[k].centre.y - m.origin.y) * m.scale;
            const std::size_t cell =
                std::size_t{clamp_cell(ay, last_row, m.rows)} * m.columns + clamp_cell(ax, last_column, m.columns);
            if ((marks.bits[cell / 64] >> (cell % 64) & 1) == 0) continue;
        }
        near.push_back(static_cast<std::uint32_t>(k));
    }
    return near;
}

// `reach` is the widest filed extent among the spheres no wider than a query cell.
Marks mark_queries(const QueryGrid& g, float reach) {
    Marks m;
    m.reach = reach;
    if (!(m.reach > 0)) return m;
    const glm::vec2 span = g.hi - g.lo;
    const double side = std::ceil(static_cast<double>(std::max(span.x, span.y)) / m.reach);
    m.cells = map_cells(g.lo, g.hi, static_cast<std::uint32_t>(std::clamp(side, 1.0, static_cast<double>(kMaxSide))));
    m.bits.assign((std::size_t{m.cells.columns} * m.cells.rows + 63) / 64, 0);
    for (const QueryBox& b : g.boxes) {
        if (!b.bounded) continue;
        // A square of half-width x <= reach about c that meets the box has c within the box grown
        // by x, and by `grow` once the rounding of c - x and c + x is allowed for.
        const float a = std::max({std::fabs(b.lo.x), std::fabs(b.lo.y), std::fabs(b.hi.x), std::fabs(b.hi.y)});
        const float grow = m.reach * 1.001f + 0.00001f * a + 0.001f;
        const CellRange r = range_of(m.cells, b.lo - grow, b.hi + grow);
        for (std::uint32_t row = r.r0; row <= r.r1; ++row)
            for (std::uint32_t col = r.c0; col <= r.c1; ++col) {
                const std::size_t cell = std::size_t{row} * m.cells.columns + col;
                m.bits[cell / 64] |= std::uint64_t{1} << (cell % 64);
            }
    }
    return m;
}

}  // namespace

Candidates spheres_meeting(const QueryGrid& g, std::span<const FiledSphere> spheres) {
    const std::size_t queries = g.boxes.size();
    Candidates out;
    out.starts.assign(queries + 1, 0);
    if (queries == 0) return out;
    // Each sphere's filed extent, NaN where its centre is not finite. Wider spheres than a query
    // cell are few: they look up the query cells themselves, and the marks are made for the rest.
    // Extents are above 0, and positive floats order as their bits (which keeps the running
    // maximum out of the float registers the compiler spills here).
    const float widest = g.cells.scale > 0 ? 1.0f / g.cells.scale : 0.0f;
    std::vector<float> extents(spheres.size());
    std::uint32_t reach = 0;
    for (std::size_t k = 0; k < spheres.size(); ++k) {
        const float x = finite(spheres[k].centre) ? filed_extent(spheres[k]) : std::numeric_limits<float>::quiet_NaN();
        extents[k] = x;
        if (x <= widest) reach = std::max(reach, std::bit_cast<std::uint32_t>(x));
    }
    const Marks marks = mark_queries(g, std::bit_cast<float>(reach));
    // Most spheres are turned away by their mark in a tight first pass; the rest are looked up in
    // the query cells.
    const std::vector<std::uint32_t> near = marked_spheres(marks, spheres, extents);
    const bool bounded = g.cells.columns != 0;
    // (query, sphere) pairs in sphere order, then grouped by query keeping that order.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> pairs;
    std::vector<std::size_t> last(queries, 0);  // the last sphere (counted from 1) each query took
    for (const std::uint32_t k : near) {
        const FiledSphere& s = spheres[k];
        const float x = extents[k];
        if (!std::isfinite(x)) {
            for (std::uint32_t q = 0; q < queries; ++q) pairs.emplace_back(q, s.index);
            continue;
        }
        if (!bounded) continue;
        const glm::vec2 c(s.centre);
        const glm::vec2 lo = c - x, hi = c + x;
        if (hi.x < g.lo.x || lo.x > g.hi.x || hi.y < g.lo.y || lo.y > g.hi.y) continue;
        const CellRange r = range_of(g.cells, lo, hi);
        for (std::uint32_t row = r.r0; row <= r.r1; ++row) {
            const std::size_t first = std::size_t{row} * g.cells.columns;
            for (std::uint32_t e = g.starts[first + r.c0]; e < g.starts[first + r.c1 + 1]; ++e) {
                const std::uint32_t q = g.entries[e];
                if (last[q] == k + std::size_t{1} || !boxes_meet(lo, hi, g.boxes[q])) continue;
                last[q] = k + std::size_t{1};
                pairs.emplace_back(q, s.index);
            }
        }
    }
    for (const auto& p : pairs) ++out.starts[p.first + 1];
    for (std::size_t i = 1; i < out.starts.size(); ++i) out.starts[i] += out.starts[i - 1];
    out.entries.resize(pairs.size());
    std::vector<std::uint32_t> at(out.starts.begin(), out.starts.end() - 1);
    for (const auto& [q, index] : pairs) out.entries[at[q]++] = index;
    return out;
}

}  // namespace halvore::sim
