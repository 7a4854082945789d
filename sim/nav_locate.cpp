#include "sim/nav_locate.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace halvore::sim {

namespace {

// Cells on the finest level's side; each coarser level halves it.
constexpr std::int32_t kFinestSide = 128;

// Rounding of single precision.
constexpr double kUnit = 1.0 / 16777216.0;

// The box of every point the loose inside test (every edge product at least -0.001) may let in.
struct Reach {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// None when the triangle is turned, too thin, or too far out for a box to bound the test: it is
// then tried for every point. The test in double precision, with a tolerance that also takes the
// products' rounding for points as far out as `reach` from the corners, holds the triangle with
// every edge product moved by the tolerance: the triangle grown about its centroid by 3 tolerance
// over twice its area. The tolerance is widened until that box lies within the reach.
std::optional<Reach> reach_of(const NavTriangle& tri) {
    const auto& c = tri.corners;
    for (const auto& q : c)
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || std::abs(q.x) > 1e7f || std::abs(q.y) > 1e7f)
            return std::nullopt;
    std::array<double, 3> ex{}, ey{};
    double longest = 0, shortest = std::numeric_limits<double>::max(), span = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        ex[k] = static_cast<double>(c[(k + 1) % 3].x) - c[k].x;
        ey[k] = static_cast<double>(c[(k + 1) % 3].y) - c[k].y;
        const double squared = ex[k] * ex[k] + ey[k] * ey[k];
        longest = std::max(longest, squared);
        shortest = std::min(shortest, squared);
        span = std::max({span, std::abs(ex[k]), std::abs(ey[k])});
    }
    // Less a bound on the products' rounding: the box must not come out smaller than the region.
    const double p0 = ex[0] * ey[1], p1 = ey[0] * ex[1];
    const double twice_area = p0 - p1 - 1e-14 * (std::abs(p0) + std::abs(p1));
    if (!(twice_area > 0) || !(shortest > 1e-10 * longest)) return std::nullopt;
    longest = std::sqrt(longest);
    const double gx = (static_cast<double>(c[0].x) + c[1].x + c[2].x) / 3;
    const double gy = (static_cast<double>(c[0].y) + c[1].y + c[2].y) / 3;
    const double lx = std::min({c[0].x, c[1].x, c[2].x}) - gx, hx = std::max({c[0].x, c[1].x, c[2].x}) - gx;
    const double ly = std::min({c[0].y, c[1].y, c[2].y}) - gy, hy = std::max({c[0].y, c[1].y, c[2].y}) - gy;
    const double slack = 1e-3 + 1e-6 * span;
    for (double reach = 3.0 * span + 1.0, tries = 0; tries < 6; ++tries, reach *= 4) {
        const double tolerance = 0.001 + 64.0 * kUnit * longest * (reach + span + 1.0);
        const double grown = (1 + 3 * tolerance / twice_area) * (1 + 1e-9);
        if (!std::isfinite(grown)) return std::nullopt;
        const Reach r{gx + grown * lx - slack, gy + grown * ly - slack, gx + grown * hx + slack,
                      gy + grown * hy + slack};
        if (std::max(r.x1 - r.x0, r.y1 - r.y0) <= reach) return r;
    }
    return std::nullopt;
}

// The region's box in single precision, each side moved out by more than the rounding to it.
std::array<float, 4> outward(const Reach& r) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const auto down = [](double v) {
        const double d = v - (std::abs(v) * 1e-6 + 1e-6);
        return d < -3e38 ? -inf : static_cast<float>(d);
    };
    const auto up = [](double v) {
        const double d = v + (std::abs(v) * 1e-6 + 1e-6);
        return d > 3e38 ? inf : static_cast<float>(d);
    };
    return {down(r.x0), down(r.y0), up(r.x1), up(r.y1)};
}

// outward(reach_of), or a box holding it, for a triangle neither small beside the tolerance nor
// thin, at a fraction of the cost. The tolerance is bounded above (the longest edge by the box's
// diagonal), the growth about the centroid by growth about the box's nearer side, and the margin
// takes reach_of's rounding and outward's move: every side lies at or outside the full one's.
// With the growth at most doubling the triangle, reach_of's first try always fits. None sends the
// triangle to reach_of.
std::optional<std::array<float, 4>> quick_box_of(const NavTriangle& tri) {
    const auto& c = tri.corners;
    const double x0 = c[0].x, y0 = c[0].y, x1 = c[1].x, y1 = c[1].y, x2 = c[2].x, y2 = c[2].y;
    // As reach_of has them, to the bit; NaN fails the area test below.
    const double p0 = (x1 - x0) * (y2 - y1), p1 = (y1 - y0) * (x2 - x1);
    const double twice_area = p0 - p1 - 1e-14 * (std::abs(p0) + std::abs(p1));
    const double lx = std::min(std::min(x0, x1), x2), hx = std::max(std::max(x0, x1), x2);
    const double ly = std::min(std::min(y0, y1), y2), hy = std::max(std::max(y0, y1), y2);
    // The largest size of a corner's coordinates: within 1e7 as reach_of asks.
    const double magnitude = std::max(std::max(hx, -lx), std::max(hy, -ly));
    if (!(magnitude <= 1e7)) return std::nullopt;
    const double wx = hx - lx, wy = hy - ly, span = std::max(wx, wy);
    // The shortest edge is at least twice the area over the longest, which is at most
    // sqrt(2) span: this keeps reach_of's shortest-to-longest test passing, with room to spare.
    if (!(twice_area > 1e-4 * span * span)) return std::nullopt;
    const double tolerance = 0.001 + 64.0 * kUnit * (1.4143 * span) * (4.0 * span + 2.0);
    const double spread = 3 * tolerance / twice_area;
    if (!(spread <= 1)) return std::nullopt;
    const double grow = spread * (1 + 1e-8) + 2e-9;
    const double margin = 1e-3 + 3e-6 * span + 1.01e-6 * magnitude + 2e-6;
    const double gx = grow * wx + margin, gy = grow * wy + margin;
    return std::array<float, 4>{static_cast<float>(lx - gx), static_cast<float>(ly - gy),
                                static_cast<float>(hx + gx), static_cast<float>(hy + gy)};
}

}  // namespace

TriangleLocator::TriangleLocator(const Navigation& nav) {
    std::size_t listed = 0, in_areals = 0;
    for (std::size_t a = 0; a < nav.areal_triangles.size() && usable_; ++a) {
        const auto& list = nav.areal_triangles[a];
        for (std::size_t p = 0; p < list.size() && usable_; ++p)
            usable_ = list[p] < nav.triangles.size() && nav.triangles[list[p]].areal == a && (p == 0 || list[p - 1] < list[p]);
        listed += list.size();
    }
    for (const auto& tri : nav.triangles) in_areals += tri.areal < nav.areal_triangles.size();
    usable_ = usable_ && listed == in_areals;
    if (!usable_) return;
    const auto [bx0, by0, bx1, by1] = nav.bounds;
    x0_ = bx0;
    y0_ = by0;
    const float extent = std::max(bx1 - bx0, by1 - by0);
    float size = std::isfinite(extent) && extent > 0 ? extent / kFinestSide : 1.0f;
    for (std::int32_t side = kFinestSide;; side = (side + 1) / 2, size *= 2) {
        Level level{size, 1.0f / size, side, static_cast<float>(side - 1), {}};
        level.heads.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), kEnd);
        levels_.push_back(std::move(level));
        if (side == 1) break;
    }
    filed_.resize(nav.triangles.size() + nav.triangles.size() / 2 + 16);
    room_ = 4 * filed_.size();
    pool_ = std::make_unique_for_overwrite<Entry[]>(room_);
    for (std::uint32_t t = 0; t < nav.triangles.size(); ++t) file(nav, t);
    seen_ = nav.triangles.size();
}

// Monotone in v, so the cells of a box's ends bound the cell of every point inside it.
std::int32_t TriangleLocator::cell_of(const Level& level, float v, float origin) const {
    // Clamped to [0, last] first (NaN to 0), which truncation maps as the cells' ends do.
    const float scaled = std::min(std::max(0.0f, (v - origin) * level.inverse), level.last);
    return static_cast<std::int32_t>(scaled);  // toward zero: down, as it is not negative
}

// Into every cell of its region's box on the finest level where the box spans at most 4 cells
// each way; the coarsest level holds any. The outermost cells reach out without end, as the points
// put in them do. Cells hold a superset of the triangles that may pass there: a triangle that shrank
// within its cells stays in them.
void TriangleLocator::file(const Navigation& nav, std::uint32_t t) {
    // Grown as far as t only: the list's room grows by halves of its own, and room not reached
    // yet is never touched.
    if (filed_.size() <= t) filed_.resize(std::size_t{t} + 1);
    Filed& was = filed_[t];
    const NavTriangle& tri = nav.triangles[t];
    auto box = quick_box_of(tri);
    if (!box)
        if (const auto reach = reach_of(tri)) box = outward(*reach);
    const auto leave_wide = [&] {
        if (was.level != kWide) return;
        if (const auto it = std::find(wide_.begin(), wide_.end(), t); it != wide_.end()) {
            *it = wide_.back();
            wide_.pop_back();
        }
    };
    if (!box) {
        if (was.level != kWide) wide_.push_back(t);
        was = {kWide, 0, 0, -1, -1, was.filing + 1};
        return;
    }
    // Straight to the first level whose cells are a quarter of the box's longer side.
    const auto [bx0, by0, bx1, by1] = *box;
    const double extent = std::max(bx1 - bx0, by1 - by0);
    std::size_t first = 0;
    for (double size = levels_.front().size; first + 1 < levels_.size() && 4.0 * size < extent; size *= 2) ++first;
    for (std::size_t l = first; l < levels_.size(); ++l) {
        Level& level = levels_[l];
        const std::int32_t cx0 = cell_of(level, bx0, x0_), cx1 = cell_of(level, bx1, x0_);
        const std::int32_t cy0 = cell_of(level, by0, y0_), cy1 = cell_of(level, by1, y0_);
        if ((cx1 - cx0 >= 4 || cy1 - cy0 >= 4) && l + 1 < levels_.size()) continue;
        if (was.level == l && was.x0 <= cx0 && cx1 <= was.x1 && was.y0 <= cy0 && cy1 <= was.y1) {
            was.box = *box;
            return;
        }
        leave_wide();
        const std::uint32_t filing = was.filing + 1;
        was = {static_cast<std::uint32_t>(l), cx0, cy0, cx1, cy1, filing, *box};
        const std::size_t cells = static_cast<std::size_t>(cx1 - cx0 + 1) * static_cast<std::size_t>(cy1 - cy0 + 1);
        if (room_ - pooled_ < cells) {
            room_ = std::max(2 * room_, pooled_ + cells);
            auto grown = std::make_unique_for_overwrite<Entry[]>(room_);
            std::copy_n(pool_.get(), pooled_, grown.get());
            pool_ = std::move(grown);
        }
        Entry* entry = pool_.get() + pooled_;
        auto index = static_cast<std::uint32_t>(pooled_);
        // One run over the few cells, row by row: a loop per row cost more to set up than to run.
        std::uint32_t* row = level.heads.data() + static_cast<std::size_t>(cy0) * static_cast<std::size_t>(level.side);
        for (std::int32_t cx = cx0, left = static_cast<std::int32_t>(cells); left > 0; --left) {
            *entry++ = {t, filing, row[cx]};
            row[cx] = index++;
            if (++cx > cx1) {
                cx = cx0;
                row += level.side;
            }
        }
        pooled_ = index;
        return;
    }
}

void TriangleLocator::catch_up(const Navigation& nav, std::span<const std::uint32_t> rewritten) {
    if (!usable_) return;
    const std::size_t old = seen_;
    // As far as the triangles filed next, at once rather than one by one.
    if (filed_.size() < nav.triangles.size()) filed_.resize(nav.triangles.size());
    for (auto t = static_cast<std::uint32_t>(seen_); t < nav.triangles.size(); ++t) file(nav, t);
    seen_ = nav.triangles.size();
    // Each older triangle once, as it is now; the new ones were filed as they are.
    ++stamp_;
    if (stamped_.size() < old) stamped_.resize(old, 0);
    for (std::size_t i = std::min(rewritten_seen_, rewritten.size()); i < rewritten.size(); ++i)
        if (const std::uint32_t t = rewritten[i]; t < old && stamped_[t] != stamp_) {
            stamped_[t] = stamp_;
            file(nav, t);
        }
    rewritten_seen_ = rewritten.size();
}

std::optional<std::uint32_t> TriangleLocator::locate(const Navigation& nav, float x, float y,
                                                     const std::vector<std::uint16_t>& areals) const {
    std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
    // Each areal's first place in `areals`, by areal.
    constexpr std::uint32_t kUnranked = 0xFFFFFFFFu;
    const std::size_t ranked = areals.empty() ? 0 : *std::max_element(areals.begin(), areals.end()) + std::size_t{1};
    std::vector<std::uint32_t> rank(std::min(nav.areal_triangles.size(), ranked), kUnranked);
    for (std::uint32_t i = static_cast<std::uint32_t>(areals.size()); i-- > 0;)
        if (areals[i] < rank.size()) rank[areals[i]] = i;
    const auto consider = [&](std::uint32_t t) {
        if (t >= nav.triangles.size()) return;
        const NavTriangle& tri = nav.triangles[t];
        if (tri.areal >= rank.size() || rank[tri.areal] == kUnranked) return;
        const std::uint64_t key = static_cast<std::uint64_t>(rank[tri.areal]) << 32 | t;
        if (key < best && triangle_contains(tri, x, y)) best = key;
    };
    for (Level& level : levels_) {
        const auto cx = static_cast<std::size_t>(cell_of(level, x, x0_));
        const auto cy = static_cast<std::size_t>(cell_of(level, y, y0_));
        std::uint32_t* link = &level.heads[cy * static_cast<std::size_t>(level.side) + cx];
        for (std::uint32_t i = *link; i != kEnd; i = pool_[i].next) {
            Entry& e = pool_[i];
            if (e.t < filed_.size() && filed_[e.t].filing == e.filing) {
                const auto& box = filed_[e.t].box;
                if (!(x < box[0] || y < box[1] || x > box[2] || y > box[3])) consider(e.t);
                link = &e.next;
            } else {
                *link = e.next;
            }
        }
    }
    for (const std::uint32_t t : wide_) consider(t);
    if (best == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(best & 0xFFFFFFFFu);
}

}  // namespace halvore::sim
