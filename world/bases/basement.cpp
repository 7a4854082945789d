/*
 * Builds the ground plates that join buildings to uneven terrain. Usable landscape faces are
 * copied into a BaseTerrain, optionally with a grid that narrows height and edge queries. A
 * building's foot ring is then turned, moved and draped: it gains a point wherever it crosses a
 * face edge and takes the ground's height. The area between the draped ring and the top ring is
 * triangulated, and a skirt can be added that runs outward and down. Height and seating queries
 * place and drape the rings the same way, so they agree with the geometry built for a mission.
 */
#include "world/bases/basement.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <utility>

#include <glm/geometric.hpp>

#include "formats/basement.hpp"
#include "formats/objects.hpp"
#include "platform/math.hpp"
#include "platform/panic.hpp"
#include "world/bases/cdt.hpp"
#include "world/step/orderings.hpp"

namespace halvore::world {
namespace {

// A mask, not a bit number: base_terrain leaves out triangles that have this bit set.
constexpr std::uint32_t kNoBaseFace = 2;
// Limits the grid to 1024 by 1024 lists, reached at about two million faces.
constexpr std::size_t kMaxGridSide = 1024;
constexpr std::uint64_t kMaxFaceCells = 256;  // a face over more cells than this is filed as wide
// Points closer than this in x and y count as one point, whatever their heights.
constexpr float kNear = 0.001f;

// Height is not checked, so a face with a NaN z can still be filed in the grid by its plan.
bool finite_xy(const std::array<glm::vec3, 3>& f) {
    for (const glm::vec3& p : f)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

// Clamps to the grid: with origin 0, size 4 and 3 cells, 9 gives cell 2, -1 gives 0 and 100 gives
// 2. The negated test also sends NaN to 0, and the limit is tested before the cast because
// converting a float that is out of range is undefined. The count must be at least 1. Filing and
// lookup both use this function, so a point on a border lands where its face was filed.
std::size_t cell_of(float v, float origin, float size, std::size_t count) {
    const float f = std::floor((v - origin) / size);
    if (!(f > 0)) return 0;
    return f >= static_cast<float>(count - 1) ? count - 1 : static_cast<std::size_t>(f);
}

// The faces whose cells meet the rectangle, ascending and each once, into `out`; every face when
// the terrain has no grid or the rectangle is not finite.
void candidates(const BaseTerrain& t, glm::vec2 lo, glm::vec2 hi, std::vector<std::uint32_t>& out) {
    out.clear();
    if (t.columns == 0 || !std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(hi.x) ||
        !std::isfinite(hi.y)) {
        out.resize(t.faces.size());
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint32_t>(i);
        return;
    }
    // The result is by cell, not by exact overlap, so a caller still has to test each face against
    // its rectangle.
    const std::size_t c0 = cell_of(lo.x, t.origin.x, t.cell.x, t.columns), c1 = cell_of(hi.x, t.origin.x, t.cell.x, t.columns);
    const std::size_t r0 = cell_of(lo.y, t.origin.y, t.cell.y, t.rows), r1 = cell_of(hi.y, t.origin.y, t.cell.y, t.rows);
    out.assign(t.wide.begin(), t.wide.end());
    std::size_t lists = t.wide.empty() ? 0 : 1;  // each list is ascending already: one needs no sort
    for (std::size_t r = r0; r <= r1; ++r)
        for (std::size_t c = c0; c <= c1; ++c) {
            const auto& list = t.cells[r * t.columns + c];
            lists += list.empty() ? 0 : 1;
            // A face that spans several cells is added once per cell, which is why the merged list
            // must be sorted and stripped of repeats below.
            out.insert(out.end(), list.begin(), list.end());
        }
    if (lists < 2) return;
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// The order is lowest x, highest x, lowest y, highest y, and height_in_face reads it by position.
std::array<float, 4> face_extent(const std::array<glm::vec3, 3>& f) {
    // std::fmin and std::fmax pass over a NaN corner.
    return {std::fmin(std::fmin(f[0].x, f[1].x), f[2].x), std::fmax(std::fmax(f[0].x, f[1].x), f[2].x),
            std::fmin(std::fmin(f[0].y, f[1].y), f[2].y), std::fmax(std::fmax(f[0].y, f[1].y), f[2].y)};
}

std::optional<float> height_in_face(const std::array<glm::vec3, 3>& f, const std::array<float, 4>& extent, float x,
                                    float y) {
    const auto [x0, y0, z0] = std::tuple(f[0].x, f[0].y, f[0].z);
    const auto [x1, y1, z1] = std::tuple(f[1].x, f[1].y, f[1].z);
    const auto [x2, y2, z2] = std::tuple(f[2].x, f[2].y, f[2].z);
    if (extent[0] > x || x > extent[1]) return std::nullopt;
    if (extent[2] > y || y > extent[3]) return std::nullopt;
    const float det = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
    // The determinant is twice the face's signed area in plan. A vertical or collapsed face has
    // none, and dividing by it would give no usable weights.
    if (std::fabs(det) < 1e-9) return std::nullopt;
    const float l0 = ((y1 - y2) * (x - x2) + (x2 - x1) * (y - y2)) / det;
    const float l1 = ((y2 - y0) * (x - x2) + (x0 - x2) * (y - y2)) / det;
    const float l2 = 1.0f - l0 - l1;
    // The small tolerance keeps a point on an edge shared by two faces from being lost to rounding
    // in both.
    if (l0 < -1e-5 || l1 < -1e-5 || l2 < -1e-5) return std::nullopt;
    return l0 * z0 + l1 * z1 + l2 * z2;
}

bool near_in_plan(glm::vec3 a, glm::vec3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy) < kNear;
}

// A zero vector makes the reciprocal infinite and an overflowing length makes it zero. Both give a
// zero normal instead of NaN or infinity.
glm::vec3 normalised(glm::vec3 v) {
    const float r = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return (std::isfinite(r) && r > 0) ? v * r : glm::vec3(0.0f);
}

// Corners that run counter-clockwise in plan give a normal that points up.
glm::vec3 face_normal(glm::vec3 p0, glm::vec3 p1, glm::vec3 p2) { return normalised(glm::cross(p1 - p0, p2 - p0)); }

// The first pair comes from the world position, so x = 10 gives 0.66, and triangles that meet at a
// point get equal values there.
BaseVertex vertex(glm::vec3 p, glm::vec3 normal) {
    return BaseVertex{glm::vec2(p.x * 0.066f, p.y * 0.066f), glm::vec2(0.0f), p, normal, 1.0f};
}

// The corners share the face's normal and are not averaged with neighbouring triangles.
BaseTriangle triangle(glm::vec3 p0, glm::vec3 p1, glm::vec3 p2) {
    const glm::vec3 n = face_normal(p0, p1, p2);
    return BaseTriangle{{vertex(p0, n), vertex(p1, n), vertex(p2, n)}, 0, 255};
}

// An empty ring passes, so callers that read the first point must test for emptiness themselves.
bool finite_ring(const std::vector<glm::vec3>& ring) {
    return std::all_of(ring.begin(), ring.end(), [](glm::vec3 p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    });
}

struct Placed {
    std::vector<glm::vec3> top, foot;
};

// Both rings at the position and yaw; none when a placed point is not finite.
std::optional<Placed> place_rings(const std::vector<glm::vec3>& top, const std::vector<glm::vec3>& foot,
                                  glm::vec3 at, float yaw) {
    const float s = platform::math::sin(yaw), c = platform::math::cos(yaw);
    auto place = [&](const std::vector<glm::vec3>& ring) {
        std::vector<glm::vec3> out;
        out.reserve(ring.size());
        // Turns about z, then moves: with s = 1 and c = 0, the point (2,0,0) placed at (10,20,5)
        // becomes (10,22,5). The grouping of the sums decides the rounding, and one shared
        // function gives each caller the same points.
        for (const glm::vec3& p : ring) out.emplace_back((c * p.x + at.x) - s * p.y, p.y * c + (p.x * s + at.y), p.z + at.z);
        return out;
    };
    Placed placed{place(top), place(foot)};
    // Tested after placing, since a bad position or an overflow can spoil rings that were finite
    // when loaded.
    if (!finite_ring(placed.top) || !finite_ring(placed.foot)) return std::nullopt;
    return placed;
}

}  // namespace

// Faces and extents grow in step and share an index. That index counts the faces kept, not the
// landscape's triangles. Without a grid, queries scan the whole list.
BaseTerrain base_terrain(const formats::Landscape& landscape, bool grid) {
    BaseTerrain t;
    const auto range = formats::land_triangle_range(landscape, false);
    const std::size_t end = std::min(range.end, landscape.triangles.size());
    for (std::size_t i = range.begin; i < end; ++i) {
        const formats::LandTriangle& tri = landscape.triangles[i];
        if (tri.flags & kNoBaseFace) continue;
        // One corner index past the positions drops the whole triangle, before the positions are
        // read.
        if (std::any_of(tri.corners.begin(), tri.corners.end(),
                        [&](std::uint16_t c) { return c >= landscape.positions.size(); }))
            continue;
        t.faces.push_back({landscape.positions[tri.corners[0]], landscape.positions[tri.corners[1]],
                           landscape.positions[tri.corners[2]]});
        t.extents.push_back(face_extent(t.faces.back()));
    }
    if (!grid || t.faces.empty()) return t;

    // The bounds start inside out, so the first finite face replaces them. If there is none they
    // stay that way, which the test below detects.
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (const auto& f : t.faces) {
        if (!finite_xy(f)) continue;
        for (const glm::vec3& p : f) lo = glm::min(lo, glm::vec2(p)), hi = glm::max(hi, glm::vec2(p));
    }
    if (!(lo.x <= hi.x)) {  // no face with finite corners: every face is wide
        t.columns = t.rows = 1;
        t.cells.assign(1, {});
        for (std::size_t i = 0; i < t.faces.size(); ++i) t.wide.push_back(static_cast<std::uint32_t>(i));
        return t;
    }
    // Aims at about two faces per cell: 5000 faces give a grid of 50 by 50. A single face would
    // give a side of 0, so the lower limit is 1.
    const auto side = std::clamp<std::size_t>(static_cast<std::size_t>(std::sqrt(static_cast<double>(t.faces.size()) / 2.0)), 1, kMaxGridSide);
    t.origin = lo;
    t.columns = t.rows = side;
    const glm::vec2 extent = hi - lo;
    t.cell = glm::vec2(extent.x > 0 ? extent.x / static_cast<float>(side) : 1.0f,
                       extent.y > 0 ? extent.y / static_cast<float>(side) : 1.0f);
    // The extent can overflow to infinity, or a tiny one can divide down to zero. A size of 1
    // keeps cell_of from dividing by either.
    if (!std::isfinite(t.cell.x) || !std::isfinite(t.cell.y) || t.cell.x <= 0 || t.cell.y <= 0) t.cell = glm::vec2(1.0f);
    t.cells.assign(side * side, {});
    for (std::size_t i = 0; i < t.faces.size(); ++i) {
        const auto& f = t.faces[i];
        const auto index = static_cast<std::uint32_t>(i);
        // Such a face has no cell range, yet it can still answer a height query, so it goes on the
        // list that each query reads.
        if (!finite_xy(f)) {
            t.wide.push_back(index);
            continue;
        }
        const float x0 = std::min({f[0].x, f[1].x, f[2].x}), x1 = std::max({f[0].x, f[1].x, f[2].x});
        const float y0 = std::min({f[0].y, f[1].y, f[2].y}), y1 = std::max({f[0].y, f[1].y, f[2].y});
        const std::size_t c0 = cell_of(x0, lo.x, t.cell.x, side), c1 = cell_of(x1, lo.x, t.cell.x, side);
        const std::size_t r0 = cell_of(y0, lo.y, t.cell.y, side), r1 = cell_of(y1, lo.y, t.cell.y, side);
        // Both ends count, hence the + 1. A face over 16 by 16 cells makes 256 entries and is
        // still filed, while 20 by 13 makes 260 and goes to the wide list.
        if (static_cast<std::uint64_t>(c1 - c0 + 1) * (r1 - r0 + 1) > kMaxFaceCells) {
            t.wide.push_back(index);
            continue;
        }
        // Faces are visited by rising index, so each cell's list is ascending. The queries rely on
        // this.
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c) t.cells[r * side + c].push_back(index);
    }
    return t;
}

// Where faces overlap in plan the highest one wins. The result is none where no face covers the
// point.
std::optional<float> terrain_height_at(const BaseTerrain& terrain, float x, float y) {
    std::optional<float> best;
    auto offer = [&](std::uint32_t i) {
        // Extents are worked out on the spot for a terrain whose list is shorter than its faces.
        const auto extent = i < terrain.extents.size() ? terrain.extents[i] : face_extent(terrain.faces[i]);
        const auto h = height_in_face(terrain.faces[i], extent, x, y);
        if (h && (!best || *h > *best)) best = h;
    };
    if (terrain.columns == 0 || !std::isfinite(x) || !std::isfinite(y)) {
        for (std::size_t i = 0; i < terrain.faces.size(); ++i) offer(static_cast<std::uint32_t>(i));
        return best;
    }
    // The cell's list and the wide list, merged in ascending order (each face is in one of them).
    const auto& cell = terrain.cells[cell_of(y, terrain.origin.y, terrain.cell.y, terrain.rows) * terrain.columns +
                                     cell_of(x, terrain.origin.x, terrain.cell.x, terrain.columns)];
    auto a = cell.begin(), b = terrain.wide.begin();
    // Keeps the order of the full scan. That matters for NaN heights: a comparison with NaN is
    // false, so one that is offered first stays and one offered later is passed over. With the
    // same order, grid and scan give the same answer.
    while (a != cell.end() || b != terrain.wide.end())
        offer(b == terrain.wide.end() || (a != cell.end() && *a < *b) ? *a++ : *b++);
    return best;
}

// The sum is twice the signed area. The square (0,0), (0,1), (1,1), (1,0) gives -2 and is
// reversed. A zero or NaN sum leaves the order alone. Reversing also changes which point comes
// first, which matters to callers that take a height from the first point.
std::vector<glm::vec3> counter_clockwise_ring(std::vector<glm::vec3> points) {
    if (points.size() < 2) return points;
    float s = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const glm::vec3 a = points[i], b = points[(i + 1) % points.size()];
        s += a.x * b.y - a.y * b.x;
    }
    if (s < 0) std::reverse(points.begin(), points.end());
    return points;
}

// Works in plan first and sets heights last: each ring edge is split where it crosses terrain face
// edges, so the result can bend with the ground. The output is counter-clockwise, and the heights
// of the input ring are replaced. Where given, the ground list has one entry per output point,
// with none where the fallback was used.
std::vector<glm::vec3> drape_outline(const BaseTerrain& terrain, const std::vector<glm::vec3>& ring, float fallback,
                                     std::vector<std::optional<float>>* ground) {
    const std::vector<glm::vec3> ccw = counter_clockwise_ring(ring);
    std::vector<glm::vec3> out;
    std::vector<float> params;
    std::vector<std::uint32_t> faces;
    for (std::size_t i = 0; i < ccw.size(); ++i) {
        const glm::vec3 P = ccw[i], Q = ccw[(i + 1) % ccw.size()];
        if (out.empty() || !near_in_plan(out.back(), P)) out.push_back(P);
        params.clear();
        const float mx = std::max(P.x, Q.x), nx = std::min(P.x, Q.x);
        const float my = std::max(P.y, Q.y), ny = std::min(P.y, Q.y);
        const glm::vec2 d(Q.x - P.x, Q.y - P.y);
        candidates(terrain, glm::vec2(nx, ny), glm::vec2(mx, my), faces);
        for (const std::uint32_t f : faces) {
            const auto& c = terrain.faces[f];
            const bool right = c[0].x > mx && c[1].x > mx && c[2].x > mx;
            const bool left = c[0].x < nx && c[1].x < nx && c[2].x < nx;
            const bool above = c[0].y > my && c[1].y > my && c[2].y > my;
            const bool below = c[0].y < ny && c[1].y < ny && c[2].y < ny;
            // A face wholly beyond one side of the edge's bounding box cannot cross it.
            if (right || left || above || below) continue;
            for (int k = 0; k < 3; ++k) {
                const glm::vec3 V = c[k], W = c[(k + 1) % 3];
                const glm::vec2 e(W.x - V.x, W.y - V.y);
                // The cross product of the two directions is near zero for parallel lines, which
                // have no single crossing.
                const float S = d.x * e.y - d.y * e.x;
                if (std::fabs(S) < 1e-9) continue;
                // u runs along the ring edge and v along the face edge. From (0,0) to (10,0)
                // against (4,-1) to (4,1), S is 20, u is 0.4 and v is 0.5, so the crossing is at x
                // = 4.
                const float u = (e.y * (V.x - P.x) - e.x * (V.y - P.y)) / S;
                const float v = ((V.x - P.x) * d.y - (V.y - P.y) * d.x) / S;
                // The ends of the ring edge are left out because they are added as ring points.
                // The ends of the face edge count, so a crossing through a corner is kept.
                if (u > 0 && u < 1 && v >= 0 && v <= 1) params.push_back(u);
            }
        }
        // Crossings arrive in face order. They must run from P to Q, both for the ring's shape and
        // because the repeat test below looks at the last point alone. Neighbouring faces report
        // their common edge twice.
        sort_crossing_parameters(params);
        for (const float u : params) {
            const glm::vec3 p = P + u * (Q - P);
            if (!near_in_plan(out.back(), p)) out.push_back(p);
        }
    }
    // The ring closes on itself, so a last point that meets the first would be a repeat.
    if (out.size() >= 2 && near_in_plan(out.back(), out.front())) out.pop_back();
    if (ground) ground->clear();
    for (glm::vec3& p : out) {
        const std::optional<float> h = terrain_height_at(terrain, p.x, p.y);
        if (ground) ground->push_back(h);
        p.z = h.value_or(fallback);
    }
    return out;
}

// Goes from the type's root part to its object entry, to its "bas" resource, to the rings. A
// failure at any step gives none. The first ring is the top and the second the foot, and further
// rings are ignored.
std::optional<BaseOutline> load_base_outline(Assembly& assembly, std::string_view type_name) {
    const auto shared_rows = shared_parts(assembly, kBuildingKind, type_name);
    const std::vector<PartRow>& rows = *shared_rows;
    const auto root = std::find_if(rows.begin(), rows.end(), [](const PartRow& r) { return r.parent == -1; });
    if (root == rows.end() || !assembly.objects) return std::nullopt;
    const formats::ObjectEntry* entry = formats::find_object(*assembly.objects, root->name);
    if (!entry) return std::nullopt;
    const auto resource = formats::find_object_resource(*assembly.objects, entry, "bas", 0);
    if (!resource) return std::nullopt;
    const auto bytes = read_resource_bytes(assembly, *resource);
    if (!bytes) return std::nullopt;
    auto rings = formats::read_basement(*bytes, resource->member);
    if (!rings || rings->size() < 2) return std::nullopt;
    BaseOutline outline{std::move((*rings)[0].points), std::move((*rings)[1].points)};
    if (!finite_ring(outline.top_ring) || !finite_ring(outline.foot_ring)) return std::nullopt;
    return outline;
}

// NaN heights are skipped. Points with no ground under them count at the height of the top ring's
// first point.
std::optional<float> lowest_outline_height(const BaseTerrain& terrain, const std::vector<glm::vec3>& top_ring,
                                           const std::vector<glm::vec3>& foot_ring, glm::vec3 position, float yaw) {
    const auto placed = place_rings(top_ring, foot_ring, position, yaw);
    if (!placed || placed->top.empty()) return std::nullopt;
    std::optional<float> lowest;
    for (const glm::vec3& p : drape_outline(terrain, placed->foot, placed->top.front().z))
        if (!std::isnan(p.z) && (!lowest || p.z < *lowest)) lowest = p.z;
    return lowest;
}

// The mean draped height less the top ring's first height: ground at 10, 12 and 14 under a top at
// 9 gives 3. Added crossing points count too, so edges over many faces weigh more. Points off the
// terrain add the top's own height and pull the result towards 0.
float base_seating_offset(const BaseTerrain& terrain, const std::vector<glm::vec3>& top_ring,
                          const std::vector<glm::vec3>& foot_ring, glm::vec3 position, float yaw) {
    const auto placed = place_rings(top_ring, foot_ring, position, yaw);
    if (!placed || placed->top.empty()) return 0.0f;
    const float h0 = placed->top.front().z;
    const auto draped = drape_outline(terrain, placed->foot, h0);
    if (draped.empty()) return 0.0f;
    float sum = 0;
    for (const glm::vec3& p : draped) sum += p.z;
    return sum / static_cast<float>(draped.size()) - h0;
}

std::array<glm::vec3, 3> triangle_points(const std::array<std::size_t, 3>& indices, std::span<const glm::vec3> points) {
    for (const std::size_t i : indices)
        if (i >= points.size()) platform::panic("triangle_points: an index names a point outside the list");
    return {points[indices[0]], points[indices[1]], points[indices[2]]};
}

std::vector<std::array<glm::vec3, 3>> base_outline_triangles(const std::vector<glm::vec3>& inner,
                                                             const std::vector<glm::vec3>& outer) {
    // Outer points come first, in the order the two plans are passed on, because the triangles
    // refer to the points by index. With 10 outer points, index 12 is inner[2]. Heights return
    // through these indices, since the triangulation sees x and y alone.
    std::vector<glm::vec3> points(outer);
    points.insert(points.end(), inner.begin(), inner.end());
    std::vector<glm::vec2> outer_plan, inner_plan;
    for (const glm::vec3& p : outer) outer_plan.emplace_back(p.x, p.y);
    for (const glm::vec3& p : inner) inner_plan.emplace_back(p.x, p.y);
    std::vector<std::array<glm::vec3, 3>> out;
    for (const CdtTriangle& t : cdt_triangulate(outer_plan, inner_plan))
        out.push_back(triangle_points(t, points));
    return out;
}

// Moves each point 2 units outward and sets it 0.5 below the lower of its own height and the
// ground there: 10 over ground at 8 gives 7.5. The output keeps the input's order and count.
std::vector<glm::vec3> probe_base_outline(const BaseTerrain& terrain, std::span<const glm::vec3> points) {
    const std::size_t n = points.size();
    std::vector<glm::vec3> out;
    out.reserve(n);
    auto direction = [](glm::vec3 from, glm::vec3 to) {
        const glm::vec2 d(to.x - from.x, to.y - from.y);
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        return d / (length < 1e-6f ? 1e-6f : length);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec3 p = points[i];
        const glm::vec2 t1 = direction(points[(i + n - 1) % n], p);
        const glm::vec2 t2 = direction(p, points[(i + 1) % n]);
        // The sum of the right-hand normals of both edges, which points outward for a
        // counter-clockwise ring. At corner (4,0) between (0,0) and (4,4) it is (1,-1). If the
        // edges double back it is zero and the point stays in place.
        const glm::vec2 m(t1.y + t2.y, -t1.x - t2.x);
        const float length = std::sqrt(m.x * m.x + m.y * m.y);
        const glm::vec2 q = glm::vec2(p.x, p.y) + 2.0f * m / std::max(length, 1e-6f);
        const auto ground = terrain_height_at(terrain, q.x, q.y);
        const float h = ground && !std::isnan(*ground) ? std::min(p.z, *ground) : p.z;
        out.emplace_back(q, h - 0.5f);
    }
    return out;
}

// Expects rings already at the building's position and yaw. The lowest height is taken from the
// same draping, which saves a second pass over the terrain.
BuildingBase base_geometry(const BaseTerrain& terrain, const std::vector<glm::vec3>& top_ring,
                           const std::vector<glm::vec3>& foot_ring, std::optional<float>* lowest, BaseSkirt skirt) {
    BuildingBase base;
    const std::vector<glm::vec3> top = counter_clockwise_ring(top_ring);
    // Taken after the ring is put in order, so it may come from another point than top_ring's
    // first.
    const float h0 = top.empty() ? 0.0f : top.front().z;
    std::vector<std::optional<float>> ground;
    const std::vector<glm::vec3> draped = drape_outline(terrain, foot_ring, h0, lowest ? &ground : nullptr);
    if (lowest) {
        // lowest_outline_height drapes the same ring, with the unsorted top ring's first height to
        // fall back on.
        *lowest = std::nullopt;
        for (std::size_t i = 0; i < ground.size() && !top_ring.empty(); ++i) {
            const float z = ground[i].value_or(top_ring.front().z);
            if (!std::isnan(z) && (!*lowest || z < **lowest)) *lowest = z;
        }
    }
    for (const glm::vec3& p : draped) base.outline.emplace_back(p.x, p.y);
    const auto top_triangles = base_outline_triangles(top, draped);
    base.top.reserve(top_triangles.size());
    for (const auto& t : top_triangles) base.top.push_back(triangle(t[0], t[1], t[2]));
    if (skirt == BaseSkirt::left_out) return base;

    // Cut every edge into pieces of at most 4 units (within the caps).
    const std::vector<glm::vec3> ring = counter_clockwise_ring(draped);
    std::vector<glm::vec3> A;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const glm::vec3 P = ring[i], Q = ring[(i + 1) % ring.size()];
        const float length = std::sqrt((Q.x - P.x) * (Q.x - P.x) + (Q.y - P.y) * (Q.y - P.y));
        const float pieces = std::ceil(0.25f * length);
        // An edge of 10 units gives 3 pieces. NaN and zero lengths give 1, and the cap is applied
        // before the cast so that a huge value is never converted.
        std::size_t k = std::isnan(pieces) || pieces < 1 ? 1 : pieces > kMaxEdgePieces ? kMaxEdgePieces : static_cast<std::size_t>(pieces);
        // An edge that would pass the total cap is kept as one piece, so later edges can still add
        // their corners until the cap is full.
        if (A.size() + k > kMaxSkirtPoints) k = 1;
        if (A.size() >= kMaxSkirtPoints) break;
        // The edge's far end is left out, since the next edge starts there.
        for (std::size_t j = 0; j < k; ++j) {
            A.push_back(P + (static_cast<float>(j) / static_cast<float>(k)) * (Q - P));
            // A piece that starts on the ring's own point has its height already: draping gave it
            // the ground's there, or h0.
            glm::vec3& a = A.back();
            // Compares the bits of x and y, so the stored height is reused for an exact match and
            // not for a point that is merely close.
            const bool on_p = std::bit_cast<std::uint64_t>(glm::vec2(a)) == std::bit_cast<std::uint64_t>(glm::vec2(P));
            a.z = on_p ? P.z : terrain_height_at(terrain, a.x, a.y).value_or(h0);
        }
    }

    const std::size_t n = A.size();
    // O[i] lies outward of A[i], and the strips below depend on this pairing.
    const std::vector<glm::vec3> O = probe_base_outline(terrain, A);
    base.skirt.reserve(4 * n);
    const glm::vec3 down(0.0f, 0.0f, 1.5f);
    for (std::size_t i = 0; i < n; ++i) {
        // Wraps at the end so that the last strip joins the first.
        const std::size_t j = (i + 1) % n;
        // The first two triangles slope from the ring to the probed points. The other two hang a
        // wall 1.5 units down from the outer edge.
        base.skirt.push_back(triangle(A[i], O[i], O[j]));
        base.skirt.push_back(triangle(A[i], O[j], A[j]));
        base.skirt.push_back(triangle(O[i], O[j] - down, O[j]));
        base.skirt.push_back(triangle(O[i], O[i] - down, O[j] - down));
    }
    return base;
}

// The result holds bases for buildings with a usable outline, so its indices do not match the
// mission's objects. The lowest heights do: there is one slot per object, left at none for those
// skipped.
std::vector<BuildingBase> building_bases(Assembly& assembly, const formats::MissionData& mission,
                                         const BaseTerrain& terrain, std::vector<std::optional<float>>* lowest,
                                         BaseSkirt skirt) {
    std::vector<BuildingBase> bases;
    if (lowest) lowest->assign(mission.objects.size(), std::nullopt);
    // The keys view the mission's own type names, which outlive this map.
    std::map<std::string_view, std::optional<BaseOutline>> outline_of_type;  // each type's outline is read once
    for (std::size_t i = 0; i < mission.objects.size(); ++i) {
        const formats::MissionObject& object = mission.objects[i];
        if (object.kind != kBuildingKind) continue;
        auto known = outline_of_type.find(object.type_name);
        // A failed load is stored as well, so a type without an outline is not tried again for its
        // next building.
        if (known == outline_of_type.end())
            known = outline_of_type.emplace(object.type_name, load_base_outline(assembly, object.type_name)).first;
        const std::optional<BaseOutline>& outline = known->second;
        if (!outline) continue;
        const auto placed = place_rings(outline->top_ring, outline->foot_ring, object.position, object.yaw);
        if (!placed) continue;
        bases.push_back(base_geometry(terrain, placed->top, placed->foot, lowest ? &(*lowest)[i] : nullptr, skirt));
    }
    return bases;
}

// Hands over the outline and the positions of the top triangles. The skirt is not part of the cut.
sim::Cut base_cut(BuildingBase base) {
    std::vector<std::array<glm::vec3, 3>> faces;
    faces.reserve(base.top.size());
    for (const BaseTriangle& t : base.top)
        faces.push_back({t.corners[0].position, t.corners[1].position, t.corners[2].position});
    return sim::bounded_outline(std::move(base.outline), std::move(faces));
}

}  // namespace halvore::world
