#include "formats/landmesh.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

#include "formats/gamefolder.hpp"
#include "formats/unit_i16.hpp"
#include "formats/wea.hpp"

namespace halvore::formats {

namespace {

constexpr std::uint64_t kTriangleSize = 28;
constexpr std::uint64_t kLodHeader = 96 + 44;
constexpr std::uint64_t kLodSize = 68;

// Signed normal bytes divided by 127, looked up: the same quotients without a division each.
constexpr std::array<float, 256> kByteNormal = [] {
    std::array<float, 256> t{};
    for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = static_cast<std::int8_t>(b) / 127.0f;
    return t;
}();

// Counts through 0 ... n - 1 and hands out f of the count: a list built from two of them makes
// each element in place once, where sizing the list first would zero megabytes only to write
// them again.
template <class F>
struct Decoded {
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::invoke_result_t<F&, std::size_t>;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = value_type;
    std::size_t i = 0;
    F* f = nullptr;
    value_type operator*() const { return (*f)(i); }
    Decoded& operator++() {
        ++i;
        return *this;
    }
    difference_type operator-(const Decoded& o) const { return static_cast<difference_type>(i - o.i); }
    bool operator==(const Decoded& o) const { return i == o.i; }
};

// The list of f(0) ... f(n - 1).
template <class F>
auto decoded_list(std::size_t n, F f) {
    return std::vector<typename Decoded<F>::value_type>(Decoded<F>{0, &f}, Decoded<F>{n, &f});
}

FormatResult<void> check_vertex_stream(const VtarArchive& a, std::uint32_t code, Bytes s, std::uint64_t needed) {
    if (s.size() < needed)
        return format_fail(a.file, fmt::format("stream of type {} holds {} bytes, its vertices need {}", code,
                                               s.size(), needed));
    return {};
}

// Four bytes per vertex; type 4 reads only three of the last four.
FormatResult<Bytes> vertex_stream(const VtarArchive& a, std::uint32_t code, std::size_t v) {
    HV_TRY_ASSIGN(Bytes s, land_stream(a, code));
    const std::uint64_t needed = v == 0 ? 0 : 4 * std::uint64_t{v} - (code == 4 ? 1 : 0);
    HV_TRY(check_vertex_stream(a, code, s, needed));
    return s;
}

// The streams below were checked to hold their vertices. Each is taken from its cursor in one
// checked read, and the loops walk only the bytes so taken.
std::vector<glm::vec2> read_uv(Bytes s, std::size_t v) {
    const Bytes raw = ByteCursor(s, "uv stream").read_bytes(4 * std::uint64_t{v}).value_or(Bytes{});
    return decoded_list(raw.size() / 4, [&](std::size_t i) {
        const std::uint8_t* p = raw.data() + 4 * i;
        return glm::vec2(static_cast<float>(load_u16(p)) * (1.0f / 1024.0f),
                         static_cast<float>(load_u16(p + 2)) * (1.0f / 1024.0f));
    });
}

// The 28-byte triangle record at p, inside the checked stream: flags, two layers, a pad, three
// corners, three links, the normal's three i16 and a spare word.
LandTriangle read_triangle(const std::uint8_t* p) {
    LandTriangle t;
    t.flags = load_u32(p);
    t.layers = {p[4], p[5]};
    for (std::size_t k = 0; k < 3; ++k) {
        t.corners[k] = load_u16(p + 8 + 2 * k);
        t.links[k] = load_u16(p + 14 + 2 * k);
    }
    t.normal = glm::vec3(load_i16_unit(p + 20), load_i16_unit(p + 22), load_i16_unit(p + 24));
    t.spare = load_u16(p + 26);
    return t;
}

FormatResult<void> read_streams(const VtarArchive& a, Landscape& land) {
    HV_TRY_ASSIGN(Bytes pos, land_stream(a, 3));
    const std::size_t v = pos.size() / 12;
    const Bytes xyz = ByteCursor(pos, a.file, 0, "positions").read_bytes(12 * std::uint64_t{v}).value_or(Bytes{});
    land.positions = decoded_list(v, [&](std::size_t i) {
        return 12 * i + 12 <= xyz.size() ? load_vec3(xyz.data() + 12 * i) : glm::vec3(0.0f);
    });
    HV_TRY_ASSIGN(Bytes normals, vertex_stream(a, 4, v));
    // Type 4 may lack the last vertex's spare byte: read three bytes and skip one.
    const std::uint64_t normal_bytes = v == 0 ? 0 : 4 * std::uint64_t{v} - 1;
    const Bytes n = ByteCursor(normals, a.file, 0, "normals").read_bytes(normal_bytes).value_or(Bytes{});
    land.normals = decoded_list(v, [&](std::size_t i) {
        if (4 * i + 3 > n.size()) return glm::vec3(0.0f);
        const std::uint8_t* p = n.data() + 4 * i;
        return glm::vec3(kByteNormal[p[0]], kByteNormal[p[1]], kByteNormal[p[2]]);
    });
    HV_TRY_ASSIGN(Bytes uv1, vertex_stream(a, 5, v));
    land.uv1 = read_uv(uv1, v);
    HV_TRY_ASSIGN(Bytes uv2, vertex_stream(a, 18, v));
    land.uv2 = read_uv(uv2, v);
    HV_TRY_ASSIGN(Bytes blend, vertex_stream(a, 14, v));
    const Bytes weights = ByteCursor(blend, a.file, 0, "blend").read_bytes(4 * std::uint64_t{v}).value_or(Bytes{});
    land.blend = decoded_list(v, [&](std::size_t i) {
        return 4 * i + 4 <= weights.size() ? load_f32(weights.data() + 4 * i) : 0.0f;
    });
    return {};
}

FormatResult<void> read_faces(const VtarArchive& a, Landscape& land) {
    HV_TRY_ASSIGN(Bytes tris, land_stream(a, 21));
    const std::size_t n = tris.size() / kTriangleSize;
    const Bytes raw = ByteCursor(tris, a.file, 0, "triangles").read_bytes(n * kTriangleSize).value_or(Bytes{});
    land.triangles = decoded_list(raw.size() / kTriangleSize,
                                  [&](std::size_t i) { return read_triangle(raw.data() + kTriangleSize * i); });
    HV_TRY_ASSIGN(Bytes lods, land_stream(a, 2));
    if (lods.size() >= 96) {
        ByteCursor c(lods, a.file, kLodHeader, "levels of detail");
        while (c.fits(kLodSize)) {
            ByteCursor r = c.record(kLodSize, "level of detail");
            const std::uint16_t first = r.read_u16().value();
            land.lods.push_back({first, r.read_u16().value()});
        }
    }
    return {};
}

FormatResult<void> read_grid(const VtarArchive& a, Landscape& land) {
    for (const auto& e : a.entries) {
        if (e.type_code != 1) continue;
        land.grid_columns = e.attr_b;
        land.grid_rows = e.attr_b == 0 ? 0 : e.attr_a / e.attr_b;
        break;
    }
    // columns × rows ≤ attr_a < 2^32, so the product cannot wrap.
    if (std::uint64_t{land.grid_columns} * land.grid_rows > kMaxGridCells)
        return format_fail(a.file, fmt::format("a grid of {} by {} cells is more than {}", land.grid_columns,
                                               land.grid_rows, kMaxGridCells));
    return {};
}

std::vector<std::string> wea_names_beside(const std::filesystem::path& path, std::string_view name) {
    // Split in the system's own text: on Windows a narrow copy would take the ANSI code page.
    const auto& text = path.native();
    const auto sep = text.find_last_of(std::filesystem::path::string_type{'/', '\\'});
    const std::filesystem::path folder = sep == text.npos ? std::filesystem::path(".")
                                                          : std::filesystem::path(text.substr(0, sep));
    const auto found = resolve_game_path(folder, name);
    if (!found) return {};
    auto bytes = read_whole_file(*found, kMaxSmallFileBytes);
    if (!bytes) return {};
    return read_wea(*bytes).names;
}

}  // namespace

FormatResult<Bytes> land_stream(const VtarArchive& archive, std::uint32_t type_code) {
    const VtarEntry* found = nullptr;
    for (const auto& e : archive.entries) {
        if (e.type_code != type_code) continue;
        if (found) return format_fail(archive.file, fmt::format("expected one stream of type {}", type_code));
        found = &e;
    }
    if (!found) return format_fail(archive.file, fmt::format("expected one stream of type {}", type_code));
    return vtar_entry_data(archive, *found);
}

FormatResult<Landscape> read_landscape_archive(const VtarArchive& archive) {
    Landscape land;
    HV_TRY(read_streams(archive, land));
    HV_TRY(read_faces(archive, land));
    HV_TRY(read_grid(archive, land));
    return land;
}

FormatResult<Landscape> read_landscape(const std::filesystem::path& path) {
    HV_TRY_ASSIGN(const auto archive, open_vtar_archive(path));
    HV_TRY_ASSIGN(auto land, read_landscape_archive(archive));
    land.wea1_names = wea_names_beside(path, "Land1.wea");
    land.wea2_names = wea_names_beside(path, "Land2.wea");
    return land;
}

TriangleRange land_triangle_range(const Landscape& landscape, bool rest) {
    const std::size_t n = landscape.lods.size();
    const std::size_t total = landscape.triangles.size();
    // A level that starts past the triangles would hand out indices beyond them.
    const std::size_t k = n >= 2 ? std::min<std::size_t>(landscape.lods[n / 2].first_triangle, total) : total;
    return rest ? TriangleRange{k, total} : TriangleRange{0, k};
}

glm::vec2 land_cell_size(const Landscape& landscape) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    glm::vec2 lo(inf), hi(-inf);
    for (const auto& p : landscape.positions)
        for (int axis = 0; axis < 2; ++axis) {
            if (std::isnan(p[axis])) continue;
            lo[axis] = std::min(lo[axis], p[axis]);
            hi[axis] = std::max(hi[axis], p[axis]);
        }
    const glm::vec2 extent = hi - lo;
    return {landscape.grid_columns == 0 ? 0.0f : extent.x / static_cast<float>(landscape.grid_columns),
            landscape.grid_rows == 0 ? 0.0f : extent.y / static_cast<float>(landscape.grid_rows)};
}

}  // namespace halvore::formats
