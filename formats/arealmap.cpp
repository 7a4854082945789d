// Land.map: a Vtar archive whose first member of type code 12 holds attr_a areal records and then
// the cell grid.
//   Areal: f32 centre x, y; 8 bytes; u32 extra at 16; 12 bytes; u32 walkable at 32; three u32 at
//     36; u32 vertex count n at 48; u32 block count m at 52; n vertices of three f32; n + 3m link
//     records of (i32 areal, i32 edge), of which the first n are kept; m blocks of a u32 count k
//     and 12k bytes, dropped.
//   Grid: u32 columns, u32 rows, then per cell a u16 count and that many u16 areal indices.
//   Nothing may follow the last cell.
#include "formats/arealmap.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "formats/vtar.hpp"
#include "platform/arith.hpp"
#include "platform/desktop.hpp"

namespace halvore::formats {

namespace {

// Passes over `words` 32-bit words, failing where reading them one by one would first fail.
FormatResult<void> skip_words(ByteCursor& c, std::uint64_t words) {
    const std::uint64_t whole = c.remaining() / 4;
    if (words <= whole) return c.skip(4 * words);
    c.seek(c.pos() + 4 * whole);
    return std::unexpected(c.past_end());
}

FormatResult<Areal> read_areal(ByteCursor& c) {
    const std::uint64_t start = c.pos();
    Areal a;
    HV_TRY_ASSIGN(a.centre.x, c.read_f32());
    HV_TRY_ASSIGN(a.centre.y, c.read_f32());
    c.seek(start + 16);
    HV_TRY_ASSIGN(a.extra, c.read_u32());
    c.seek(start + 32);
    HV_TRY_ASSIGN(a.walkable, c.read_u32());
    for (auto& w : a.extra_words) {
        HV_TRY_ASSIGN(w, c.read_u32());
    }
    HV_TRY_ASSIGN(const std::uint32_t n, c.read_u32());
    HV_TRY_ASSIGN(const std::uint32_t m, c.read_u32());
    if (c.fits(n, 12 + 8)) {
        a.vertices.reserve(n);
        a.links.reserve(n);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        HV_TRY_ASSIGN(const glm::vec3 v, c.read_vec3());
        a.vertices.push_back(v);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        HV_TRY_ASSIGN(const std::int32_t areal, c.read_i32());
        HV_TRY_ASSIGN(const std::int32_t edge, c.read_i32());
        a.links.emplace_back(areal, edge);
    }
    HV_TRY(skip_words(c, 6ull * m));
    for (std::uint32_t b = 0; b < m; ++b) {
        HV_TRY_ASSIGN(const std::uint32_t k, c.read_u32());
        HV_TRY(skip_words(c, 3ull * k));
    }
    return a;
}

FormatResult<void> read_grid(ByteCursor& c, ArealMap& map) {
    HV_TRY_ASSIGN(map.columns, c.read_u32());
    HV_TRY_ASSIGN(map.rows, c.read_u32());
    if (map.columns == 0 || map.rows == 0) return std::unexpected(c.error("an empty cell grid"));
    const std::uint64_t cells = std::uint64_t{map.columns} * map.rows;
    // Cells past the cap are read and dropped; the caller refuses the grid once the file has read.
    const std::uint64_t kept = std::min(cells, kArealMaxCells);
    if (c.fits(kept, 2)) map.cells.reserve(kept);
    for (std::uint64_t i = 0; i < cells; ++i) {
        HV_TRY_ASSIGN(const std::uint16_t k, c.read_u16());
        if (!c.fits(k, 2)) return std::unexpected(c.past_end());
        if (i >= kept) {
            HV_TRY(c.skip(2ull * k));
            continue;
        }
        std::vector<std::uint16_t> cell(k);
        HV_TRY(c.read_array(std::span(cell)));
        map.cells.push_back(std::move(cell));
    }
    return {};
}

}  // namespace

std::optional<std::uint64_t> areal_column_at(const ArealMap& map, const ArealBounds& b, float x) {
    const float x0 = b[0], x1 = b[2], w = x1 - x0;
    if (!(w > 0 && x0 <= x && x <= x1)) return std::nullopt;
    const float fc = std::floor(static_cast<float>(map.columns) * (x - x0) / w);
    return std::min<std::uint64_t>(platform::saturate_cast<std::uint32_t>(fc), map.columns - 1);
}

std::optional<std::uint64_t> areal_row_at(const ArealMap& map, const ArealBounds& b, float y) {
    const float y0 = b[1], y1 = b[3], h = y1 - y0;
    if (!(h > 0 && y0 <= y && y <= y1)) return std::nullopt;
    const float fr = std::floor(static_cast<float>(map.rows) * (y - y0) / h);
    return std::min<std::uint64_t>(platform::saturate_cast<std::uint32_t>(fr), map.rows - 1);
}

const std::vector<std::uint16_t>* areal_cell(const ArealMap& map, std::optional<std::uint64_t> column,
                                             std::optional<std::uint64_t> row) {
    if (!column || !row) return nullptr;
    const std::uint64_t index = *column * map.rows + *row;
    return index < map.cells.size() ? &map.cells[index] : nullptr;
}

namespace {

bool contains(const Areal& a, float x, float y) {
    const auto& v = a.vertices;
    bool inside = false;
    for (std::size_t k = 0; k < v.size(); ++k) {
        const glm::vec3& p = k == 0 ? v.back() : v[k - 1];
        const glm::vec3& q = v[k];
        if ((p.y > y) != (q.y > y)) {
            const float cross = p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
            if (cross > x) inside = !inside;
        }
    }
    return inside;
}

}  // namespace

FormatResult<ArealMap> read_areal_map(Bytes bytes, std::string_view name) {
    HV_TRY_ASSIGN(const VtarDirectory directory, read_vtar_directory(bytes, name));
    const VtarEntry* entry = nullptr;
    for (const auto& e : directory.entries)
        if (e.type_code == 12) {
            entry = &e;
            break;
        }
    if (!entry) return format_fail(name, "no ArealMap member");
    HV_TRY_ASSIGN(const Bytes member, vtar_entry_data(bytes, name, *entry));
    ByteCursor c(member, name);
    ArealMap map;
    for (std::uint32_t i = 0; i < entry->attr_a; ++i) {
        HV_TRY_ASSIGN(Areal areal, read_areal(c));
        map.areals.push_back(std::move(areal));
    }
    HV_TRY(read_grid(c, map));
    if (!c.at_end()) return format_fail(name, "bytes after the cell grid");
    if (std::uint64_t{map.columns} * map.rows > kArealMaxCells)
        return format_fail(name, fmt::format("a cell grid of {} x {} is too large", map.columns, map.rows));
    return map;
}

FormatResult<ArealMap> open_areal_map(const std::filesystem::path& path) {
    HV_TRY_ASSIGN(const auto bytes, read_whole_file(path, kMaxArealMapBytes));
    return read_areal_map(bytes, platform::path_display(path));
}

ArealBounds areal_bounds(const ArealMap& map) {
    constexpr float big = std::numeric_limits<float>::max();
    ArealBounds b{big, big, -big, -big};
    for (const auto& a : map.areals)
        for (const auto& v : a.vertices) {
            // NaN fails every comparison, so it moves no bound.
            if (v.x < b[0]) b[0] = v.x;
            if (v.y < b[1]) b[1] = v.y;
            if (v.x > b[2]) b[2] = v.x;
            if (v.y > b[3]) b[3] = v.y;
        }
    return b;
}

const std::vector<std::uint16_t>* areal_cell_at(const ArealMap& map, const ArealBounds& bounds, float x, float y) {
    return areal_cell(map, areal_column_at(map, bounds, x), areal_row_at(map, bounds, y));
}

std::optional<std::size_t> areal_at(const ArealMap& map, const ArealBounds& bounds, float x, float y) {
    const auto* cell = areal_cell_at(map, bounds, x, y);
    if (!cell) return std::nullopt;
    for (const std::uint16_t index : *cell) {
        if (index >= map.areals.size() || map.areals[index].vertices.empty()) continue;
        if (contains(map.areals[index], x, y)) return index;
    }
    return std::nullopt;
}

}  // namespace halvore::formats
