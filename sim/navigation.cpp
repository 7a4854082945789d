#include "sim/navigation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "platform/arith.hpp"

namespace halvore::sim {

namespace {

using formats::Areal;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// --- Ear clipping ------------------------------------------------------------------------------

// The points still in the polygon, by the cells of a uniform grid over their box, so that the
// search for a point inside a corner's triangle looks only at the cells under the triangle's box.
// Points with a coordinate that is not finite are kept apart and always looked at.
class PointGrid {
public:
    explicit PointGrid(const std::vector<glm::dvec2>& p) {
        glm::dvec2 lo(std::numeric_limits<double>::max()), hi(-std::numeric_limits<double>::max());
        std::size_t finite = 0;
        for (const auto& q : p)
            if (std::isfinite(q.x) && std::isfinite(q.y)) {
                lo = glm::min(lo, q);
                hi = glm::max(hi, q);
                ++finite;
            }
        origin_ = lo;
        // About one point per cell, the cells as square as the box allows.
        const glm::dvec2 extent = finite ? hi - lo : glm::dvec2(0.0);
        const double wanted = static_cast<double>(std::max<std::size_t>(finite, 1));
        const double area = extent.x * extent.y;
        const double side = area > 0 ? std::sqrt(area / wanted) : std::max(extent.x, extent.y) / wanted;
        for (int axis = 0; axis < 2; ++axis) {
            const double cells = side > 0 ? std::ceil(extent[axis] / side) : 1.0;
            count_[axis] = static_cast<std::size_t>(std::clamp(cells, 1.0, wanted));
            size_[axis] = extent[axis] > 0 ? extent[axis] / static_cast<double>(count_[axis]) : 1.0;
        }
        cells_.resize(count_[0] * count_[1]);
        where_.assign(p.size(), kNone);
        for (std::uint32_t i = 0; i < p.size(); ++i) {
            if (!(std::isfinite(p[i].x) && std::isfinite(p[i].y))) {
                apart_.push_back(i);
                continue;
            }
            const auto cell = static_cast<std::uint32_t>(row(p[i].y) * count_[0] + column(p[i].x));
            where_[i] = cell;
            cells_[cell].push_back(i);
        }
    }

    void erase(std::uint32_t i) {
        auto& list = where_[i] == kNone ? apart_ : cells_[where_[i]];
        list.erase(std::find(list.begin(), list.end(), i));
    }

    // Calls `visit` with every point that may lie in the box, until it answers true.
    template <class Visit>
    bool any_in(glm::dvec2 lo, glm::dvec2 hi, Visit&& visit) const {
        for (const std::uint32_t i : apart_)
            if (visit(i)) return true;
        if (!(lo.x <= hi.x && lo.y <= hi.y)) return false;
        const std::size_t c0 = column(lo.x), c1 = column(hi.x), r0 = row(lo.y), r1 = row(hi.y);
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c)
                for (const std::uint32_t i : cells_[r * count_[0] + c])
                    if (visit(i)) return true;
        return false;
    }

private:
    std::size_t index(double v, int axis) const {
        const double f = std::floor((v - origin_[axis]) / size_[axis]);
        if (!(f > 0)) return 0;
        return std::min(platform::saturate_cast<std::size_t>(f), count_[axis] - 1);
    }
    std::size_t column(double x) const { return index(x, 0); }
    std::size_t row(double y) const { return index(y, 1); }

    glm::dvec2 origin_{0.0};
    glm::dvec2 size_{1.0};
    std::array<std::size_t, 2> count_{1, 1};
    std::vector<std::vector<std::uint32_t>> cells_;
    std::vector<std::uint32_t> where_;
    std::vector<std::uint32_t> apart_;
};

// Clips one polygon the way a rescan of every position after every clip would, but keeps what
// each position was found to be: an ear stays an ear while its neighbours stay (points only ever
// leave the list), a corner that is not convex stays so while its neighbours stay, and a blocked
// corner needs a new look only when its neighbours or the point that blocked it go. Which point
// blocks a corner does not change the triangles, so the grid may offer the points in any order.
class EarClipper {
public:
    EarClipper(const std::vector<glm::vec3>& vertices, std::uint64_t& budget)
        : p_(points_of(vertices)), grid_(p_), budget_(budget) {
        const std::size_t n = vertices.size();
        prev_.resize(n);
        next_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            prev_[i] = static_cast<std::uint32_t>((i + n - 1) % n);
            next_[i] = static_cast<std::uint32_t>((i + 1) % n);
        }
        state_.assign(n, State::Unknown);
        blocker_.assign(n, kNone);
        blocked_.resize(n);
        diag_.assign(n, 0.0);
        count_ = n;
    }

    // Triangles as triples of polygon indices, in the order they are clipped.
    std::vector<std::array<std::uint32_t, 3>> run() {
        std::vector<std::array<std::uint32_t, 3>> out;
        if (count_ < 3) return out;
        for (std::uint32_t i = 0; i < count_; ++i) classify(i);
        while (count_ > 3) {
            if (exhausted_ || ears_.empty()) {
                fan(out);
                return out;
            }
            const std::uint32_t k = ears_.begin()->second;
            out.push_back({prev_[k], k, next_[k]});
            remove(k);
        }
        const std::uint32_t first = head_;
        out.push_back({first, next_[first], next_[next_[first]]});
        return out;
    }

private:
    enum class State : std::uint8_t { Unknown, Ear, NotConvex, Blocked };

    struct EarOrder {
        bool operator()(const std::pair<double, std::uint32_t>& a, const std::pair<double, std::uint32_t>& b) const {
            if (a.first != b.first) return platform::total_order_less(a.first, b.first);
            return a.second < b.second;
        }
    };

    void fan(std::vector<std::array<std::uint32_t, 3>>& out) const {
        const std::uint32_t first = head_;
        for (std::uint32_t b = next_[first]; next_[b] != first; b = next_[b]) out.push_back({first, b, next_[b]});
    }

    void classify(std::uint32_t k) {
        if (state_[k] == State::Ear) ears_.erase({diag_[k], k});
        blocker_[k] = kNone;
        const std::uint32_t ia = prev_[k], ic = next_[k];
        const glm::dvec2 a = p_[ia], b = p_[k], c = p_[ic];
        const double cross = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        const double threshold = 1e-9 * std::sqrt((c.x - b.x) * (c.x - b.x) + (c.y - b.y) * (c.y - b.y)) *
                                 std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        if (!(cross > threshold)) {
            state_[k] = State::NotConvex;
            return;
        }
        // A point the test below takes as inside lies in the triangle's box widened by the test's
        // rounding, which grows as the triangle's smallest angle shrinks (the sine of every angle
        // is at least cross / longest edge squared).
        const double longest = std::max({glm::dot(b - a, b - a), glm::dot(c - b, c - b), glm::dot(a - c, a - c)});
        const double reach = std::sqrt(longest);
        const double pad = 1e-14 * (reach * longest / cross + reach) + 1e-300;
        glm::dvec2 lo = glm::min(a, glm::min(b, c)) - pad, hi = glm::max(a, glm::max(b, c)) + pad;
        if (!(pad < reach)) {
            lo = glm::dvec2(-INFINITY);
            hi = glm::dvec2(INFINITY);
        }
        std::uint32_t blocker = kNone;
        const bool stop = grid_.any_in(lo, hi, [&](std::uint32_t j) {
            if (j == ia || j == k || j == ic) return false;
            if (budget_ == 0) {
                exhausted_ = true;
                return true;
            }
            --budget_;
            const glm::dvec2 q = p_[j];
            if ((b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y) >= 0 &&
                (c.x - b.x) * (q.y - b.y) - (q.x - b.x) * (c.y - b.y) >= 0 &&
                (a.x - c.x) * (q.y - c.y) - (q.x - c.x) * (a.y - c.y) >= 0) {
                blocker = j;
                return true;
            }
            return false;
        });
        if (stop && blocker == kNone) {
            state_[k] = State::Unknown;
            return;
        }
        if (blocker != kNone) {
            state_[k] = State::Blocked;
            blocker_[k] = blocker;
            blocked_[blocker].push_back(k);
            return;
        }
        state_[k] = State::Ear;
        diag_[k] = (c.x - a.x) * (c.x - a.x) + (c.y - a.y) * (c.y - a.y);
        ears_.insert({diag_[k], k});
    }

    void remove(std::uint32_t k) {
        ears_.erase({diag_[k], k});
        const std::uint32_t a = prev_[k], c = next_[k];
        next_[a] = c;
        prev_[c] = a;
        if (head_ == k) head_ = c;
        state_[k] = State::Unknown;
        grid_.erase(k);
        --count_;
        auto waiting = std::move(blocked_[k]);
        classify(a);
        classify(c);
        for (const std::uint32_t w : waiting)
            if (w != a && w != c && state_[w] == State::Blocked && blocker_[w] == k && alive(w)) classify(w);
    }

    bool alive(std::uint32_t k) const { return next_[prev_[k]] == k; }

    static std::vector<glm::dvec2> points_of(const std::vector<glm::vec3>& vertices) {
        std::vector<glm::dvec2> p;
        p.reserve(vertices.size());
        for (const auto& v : vertices) p.emplace_back(double{v.x}, double{v.y});
        return p;
    }

    std::vector<glm::dvec2> p_;
    PointGrid grid_;
    std::vector<std::uint32_t> prev_, next_;
    std::vector<State> state_;
    std::vector<std::uint32_t> blocker_;
    std::vector<std::vector<std::uint32_t>> blocked_;
    std::vector<double> diag_;
    std::set<std::pair<double, std::uint32_t>, EarOrder> ears_;
    std::uint32_t head_ = 0;
    std::uint32_t count_ = 0;
    std::uint64_t& budget_;
    bool exhausted_ = false;
};

// Which triangle and edge holds each polygon edge of one areal.
using EdgeOwners = std::vector<std::pair<std::uint32_t, int>>;

EdgeOwners triangulate_areal(Navigation& nav, std::uint32_t index, std::uint64_t& budget) {
    const Areal& areal = nav.map.areals[index];
    const std::size_t n = areal.vertices.size();
    EdgeOwners owners(n, {kNone, 0});
    const auto tris = EarClipper(areal.vertices, budget).run();
    auto& list = nav.areal_triangles[index];
    std::unordered_map<std::uint64_t, std::pair<std::uint32_t, int>> open;
    for (const auto& tri : tris) {
        const auto t = static_cast<std::uint32_t>(nav.triangles.size());
        NavTriangle nt;
        nt.areal = index;
        for (int k = 0; k < 3; ++k) nt.corners[k] = areal.vertices[tri[k]];
        nav.triangles.push_back(nt);
        list.push_back(t);
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t m = tri[k], o = tri[(k + 1) % 3];
            if (o == (m + 1) % n) {
                owners[m] = {t, k};
                continue;
            }
            const std::uint64_t key = (std::uint64_t{std::min(m, o)} << 32) | std::max(m, o);
            if (const auto it = open.find(key); it != open.end()) {
                const auto [u, j] = it->second;
                nav.triangles[u].neighbours[j] = t;
                nav.triangles[t].neighbours[k] = u;
                open.erase(it);
            } else {
                open.emplace(key, std::pair{t, k});
            }
        }
    }
    return owners;
}

void link_across_areals(Navigation& nav, const std::vector<EdgeOwners>& owners) {
    const auto& areals = nav.map.areals;
    for (std::size_t a = 0; a < areals.size(); ++a) {
        const auto& links = areals[a].links;
        const std::size_t edges = std::min(links.size(), owners[a].size());
        for (std::size_t k = 0; k < edges; ++k) {
            const auto [b, e] = links[k];
            if (b < 0 || e < 0 || static_cast<std::size_t>(b) >= areals.size()) continue;
            const auto& theirs = owners[static_cast<std::size_t>(b)];
            if (static_cast<std::size_t>(e) >= theirs.size()) continue;
            const auto [t, v] = owners[a][k];
            const auto [u, w] = theirs[static_cast<std::size_t>(e)];
            if (t == kNone || u == kNone) continue;
            nav.triangles[t].neighbours[v] = u;
        }
    }
}

// --- The graph ---------------------------------------------------------------------------------

std::int64_t key_coordinate(float v) { return platform::saturate_cast<std::int64_t>(std::round(v * 100.0f)); }

struct PairHash {
    std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& k) const {
        const auto a = static_cast<std::uint64_t>(k.first), b = static_cast<std::uint64_t>(k.second);
        return std::hash<std::uint64_t>{}(a * 0x9E3779B97F4A7C15ull ^ (b + 0x7F4A7C159E3779B9ull + (a << 6)));
    }
};

void build_corner_keys(Navigation& nav) {
    nav.corner_keys.clear();
    std::unordered_map<std::pair<std::int64_t, std::int64_t>, std::uint32_t, PairHash> seen;
    seen.reserve(nav.triangles.size() * 2);
    for (std::uint32_t t = 0; t < nav.triangles.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            const auto& c = nav.triangles[t].corners[k];
            const auto [it, fresh] = seen.try_emplace({key_coordinate(c.x), key_coordinate(c.y)},
                                                      static_cast<std::uint32_t>(nav.corner_keys.size()));
            if (fresh) nav.corner_keys.emplace_back();
            nav.corner_keys[it->second].push_back(t);
            nav.triangles[t].keys[k] = it->second;
        }
    nav.boundary_keys.assign(nav.corner_keys.size(), 0);
    for (const auto& tri : nav.triangles)
        for (int k = 0; k < 3; ++k)
            if (!tri.neighbours[k]) {
                nav.boundary_keys[tri.keys[k]] = 1;
                nav.boundary_keys[tri.keys[(k + 1) % 3]] = 1;
            }
}

void fill_nodes(Navigation& nav) {
    nav.nodes.clear();
    nav.triangle_node.assign(nav.triangles.size(), kNone);
    std::vector<std::uint32_t> stack;
    for (std::uint32_t t = 0; t < nav.triangles.size(); ++t) {
        if (nav.triangle_node[t] != kNone) continue;
        const auto node = static_cast<std::uint32_t>(nav.nodes.size());
        NavGraphNode& n = nav.nodes.emplace_back();
        n.areal = nav.triangles[t].areal;
        nav.triangle_node[t] = node;
        stack.push_back(t);
        while (!stack.empty()) {
            const std::uint32_t u = stack.back();
            stack.pop_back();
            n.triangles.push_back(u);
            for (const auto& nb : nav.triangles[u].neighbours) {
                if (!nb || nav.triangle_node[*nb] != kNone || nav.triangles[*nb].areal != n.areal) continue;
                nav.triangle_node[*nb] = node;
                stack.push_back(*nb);
            }
        }
    }
}

void place_centres(Navigation& nav) {
    std::vector<std::uint32_t> per_areal(nav.map.areals.size(), 0);
    for (const auto& n : nav.nodes) ++per_areal[n.areal];
    for (auto& n : nav.nodes) {
        const glm::vec2 own = nav.map.areals[n.areal].centre;
        if (per_areal[n.areal] == 1) {
            n.centre = own;
            continue;
        }
        glm::vec2 sum{0.0f};
        float area = 0;
        for (const std::uint32_t t : n.triangles) {
            const auto& c = nav.triangles[t].corners;
            const glm::vec2 a{c[0]}, b{c[1]}, d{c[2]};
            const float w = std::abs((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x)) / 2.0f;
            sum += (a + b + d) / 3.0f * w;
            area += w;
        }
        n.centre = area > 0 ? sum / area : own;
    }
}

void link_nodes(Navigation& nav) {
    std::vector<std::uint32_t> listed_by(nav.nodes.size(), kNone);
    for (std::uint32_t i = 0; i < nav.nodes.size(); ++i) {
        auto& n = nav.nodes[i];
        for (const std::uint32_t t : n.triangles)
            for (const auto& nb : nav.triangles[t].neighbours) {
                if (!nb) continue;
                const std::uint32_t areal = nav.triangles[*nb].areal;
                if (areal == n.areal || !areal_is_open(nav, areal)) continue;
                const std::uint32_t m = nav.triangle_node[*nb];
                if (listed_by[m] == i) continue;
                listed_by[m] = i;
                n.neighbours.push_back(m);
            }
    }
}

float cross2(glm::vec2 p, glm::vec2 q) { return p.x * q.y - p.y * q.x; }

}  // namespace

Navigation build_navigation(formats::ArealMap map) {
    Navigation nav;
    nav.map = std::move(map);
    nav.bounds = formats::areal_bounds(nav.map);
    const std::size_t count = nav.map.areals.size();
    nav.areal_triangles.resize(count);
    std::vector<EdgeOwners> owners(count);
    std::uint64_t budget = kEarClipBudget;
    for (std::size_t a = 0; a < count; ++a) owners[a] = triangulate_areal(nav, static_cast<std::uint32_t>(a), budget);
    link_across_areals(nav, owners);
    nav.cut_areals.assign(count, 0);
    build_nav_graph(nav);
    return nav;
}

void build_nav_graph(Navigation& nav) {
    build_corner_keys(nav);
    fill_nodes(nav);
    place_centres(nav);
    link_nodes(nav);
}

bool areal_is_open(const Navigation& nav, std::size_t areal) {
    return areal < nav.map.areals.size() && nav.map.areals[areal].walkable != 0;
}

bool triangle_contains(const NavTriangle& t, float x, float y) {
    const glm::vec2 a{t.corners[0]}, b{t.corners[1]}, c{t.corners[2]};
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) >= -0.001f &&
           (c.x - b.x) * (y - b.y) - (c.y - b.y) * (x - b.x) >= -0.001f &&
           (a.x - c.x) * (y - c.y) - (a.y - c.y) * (x - c.x) >= -0.001f;
}

float triangle_height(const NavTriangle& t, float x, float y) {
    const glm::vec3 a = t.corners[0], b = t.corners[1], c = t.corners[2];
    const float e1x = b.x - a.x, e1y = b.y - a.y, e2x = c.x - a.x, e2y = c.y - a.y;
    const float d = e1x * e2y - e1y * e2x;
    if (std::abs(d) < 1e-6f) return (a.z + b.z + c.z) / 3.0f;
    const float u = e1y * (c.z - a.z) - e2y * (b.z - a.z);
    const float w = e2x * (b.z - a.z) - e1x * (c.z - a.z);
    return a.z - (u * (x - a.x) + w * (y - a.y)) / d;
}

std::optional<std::size_t> areal_index_at(const Navigation& nav, float x, float y) {
    return formats::areal_at(nav.map, nav.bounds, x, y);
}

bool areal_open_at(const Navigation& nav, float x, float y) {
    const auto a = areal_index_at(nav, x, y);
    return a && areal_is_open(nav, *a);
}

bool nav_gap_at(const Navigation& nav, float x, float y) {
    const auto a = areal_index_at(nav, x, y);
    if (!a || !areal_is_open(nav, *a)) return false;
    if (*a >= nav.areal_triangles.size()) return true;
    for (const std::uint32_t t : nav.areal_triangles[*a])
        if (triangle_contains(nav.triangles[t], x, y)) return false;
    return true;
}

glm::vec2 closest_point_on_triangle(const NavTriangle& t, float x, float y) {
    const glm::vec2 a{t.corners[0]}, b{t.corners[1]}, c{t.corners[2]}, p{x, y};
    if ((b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) >= 0 &&
        (c.x - b.x) * (p.y - b.y) - (p.x - b.x) * (c.y - b.y) >= 0 &&
        (a.x - c.x) * (p.y - c.y) - (p.x - c.x) * (a.y - c.y) >= 0)
        return p;
    auto on_edge = [&](glm::vec2 s, glm::vec2 e) {
        const glm::vec2 d = e - s;
        const float t = std::clamp(glm::dot(p - s, d) / std::max(glm::dot(d, d), 1e-9f), 0.0f, 1.0f);
        return s + t * d;
    };
    auto dist = [&](glm::vec2 q) { return glm::dot(q - p, q - p); };
    glm::vec2 best = on_edge(a, b);
    for (const glm::vec2 q : {on_edge(b, c), on_edge(c, a)})
        if (platform::total_order_less(dist(q), dist(best))) best = q;
    return best;
}

std::optional<std::uint32_t> nearest_nav_triangle(const Navigation& nav, float x, float y) {
    if (const auto a = areal_index_at(nav, x, y); a && *a < nav.areal_triangles.size())
        for (const std::uint32_t t : nav.areal_triangles[*a])
            if (triangle_contains(nav.triangles[t], x, y)) return t;
    const auto* cell = formats::areal_cell_at(nav.map, nav.bounds, x, y);
    if (!cell) return std::nullopt;
    const glm::vec2 p{x, y};
    std::optional<std::uint32_t> best;
    float best_d = 0;
    for (const std::uint16_t a : *cell) {
        if (a >= nav.areal_triangles.size()) continue;
        for (const std::uint32_t t : nav.areal_triangles[a]) {
            const glm::vec2 q = closest_point_on_triangle(nav.triangles[t], x, y);
            const float d = glm::dot(q - p, q - p);
            if (!best || platform::total_order_less(d, best_d)) {
                best = t;
                best_d = d;
            }
        }
    }
    return best;
}

// --- Cutting -----------------------------------------------------------------------------------

namespace {

bool outline_contains(const Outline& v, glm::vec2 p) {
    bool inside = false;
    for (std::size_t i = 1; i <= v.size(); ++i) {
        const glm::vec2 a = v[i - 1], b = v[i % v.size()];
        if ((a.y > p.y) != (b.y > p.y)) {
            const float x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (x > p.x) inside = !inside;
        }
    }
    return inside;
}

std::vector<Outline> prepare_outlines(const Navigation& nav, const std::vector<Outline>& outlines) {
    std::vector<Outline> out;
    const auto [x0, y0, x1, y1] = nav.bounds;
    for (const auto& outline : outlines) {
        if (outline.size() <= 2) continue;
        Outline o = outline;
        // min/max rather than clamp: the bounds of a map without vertices are an empty box.
        for (auto& p : o) p = {std::min(std::max(p.x, x0), x1), std::min(std::max(p.y, y0), y1)};
        float twice_area = 0;
        for (std::size_t i = 0; i < o.size(); ++i) twice_area += cross2(o[i], o[(i + 1) % o.size()]);
        if (twice_area < 0) std::reverse(o.begin(), o.end());
        out.push_back(std::move(o));
    }
    return out;
}

void rename_neighbour(Navigation& nav, std::optional<std::uint32_t> across, std::uint32_t from, std::uint32_t to) {
    if (!across) return;
    for (auto& nb : nav.triangles[*across].neighbours)
        if (nb == from) nb = to;
}

std::uint32_t append_triangle(Navigation& nav, const NavTriangle& t) {
    const auto index = static_cast<std::uint32_t>(nav.triangles.size());
    nav.triangles.push_back(t);
    if (t.areal < nav.areal_triangles.size()) nav.areal_triangles[t.areal].push_back(index);
    return index;
}

// One step of the walk along an outline edge: the next current point, or none when the edge is
// done or given up.
std::optional<glm::vec2> edge_walk_step(Navigation& nav, glm::vec2 c, glm::vec2 target) {
    if (glm::length(c - target) < 0.05f) return std::nullopt;
    const glm::vec2 d = target - c;
    for (const std::uint32_t t : nav_triangles_near(nav, c.x, c.y)) {
        const auto corners = nav.triangles[t].corners;
        int j = -1;
        for (int k = 0; k < 3 && j < 0; ++k)
            if (glm::length(glm::vec2(corners[k]) - c) < 0.0001f) j = k;
        if (j < 0) continue;
        const glm::vec3 n3 = corners[(j + 1) % 3], v3 = corners[(j + 2) % 3];
        const glm::vec2 n{n3}, v{v3};
        if (glm::length(n - target) < 0.05f || glm::length(v - target) < 0.05f) return std::nullopt;
        auto ahead = [&](glm::vec2 q) {
            return glm::dot(d, q - c) > 0 &&
                   std::abs(cross2(q - c, d)) <= 0.0001f * glm::length(q - c) * glm::length(d);
        };
        if (ahead(n)) return n;
        if (ahead(v)) return v;
        const float e = d.x * (v.y - n.y) - d.y * (v.x - n.x);
        if (cross2(n - c, d) > 0 && cross2(v - c, d) < 0 && std::abs(e) >= 1e-9f) {
            const float lambda = std::clamp(cross2(n - c, d) / e, 0.0f, 1.0f);
            const glm::vec2 x = n * (1 - lambda) + v * lambda;
            if (glm::length(x - c) > glm::length(d) + 0.05f) return std::nullopt;
            if (glm::length(x - n) < 0.05f) return n;
            if (glm::length(x - v) < 0.05f) return v;
            split_shared_edge(nav, t, (j + 1) % 3, {x, n3.z * (1 - lambda) + v3.z * lambda});
            return x;
        }
    }
    return std::nullopt;
}

void walk_edge(Navigation& nav, glm::vec2 from, glm::vec2 to) {
    glm::vec2 c = from;
    for (int step = 0; step < kEdgeWalkSteps; ++step) {
        const auto next = edge_walk_step(nav, c, to);
        if (!next) return;
        c = *next;
    }
}

void remove_inside(Navigation& nav, const std::vector<Outline>& outlines) {
    std::vector<std::uint8_t> removed(nav.triangles.size(), 0);
    for (std::size_t t = 0; t < nav.triangles.size(); ++t) {
        const auto& tri = nav.triangles[t];
        if (!areal_is_open(nav, tri.areal)) continue;
        const glm::vec2 centroid =
            (glm::vec2(tri.corners[0]) + glm::vec2(tri.corners[1]) + glm::vec2(tri.corners[2])) / 3.0f;
        for (const auto& o : outlines)
            if (outline_contains(o, centroid)) {
                removed[t] = 1;
                break;
            }
    }
    std::vector<std::uint32_t> renamed(nav.triangles.size(), kNone);
    std::vector<NavTriangle> kept;
    for (std::size_t t = 0; t < nav.triangles.size(); ++t) {
        if (removed[t]) {
            if (nav.triangles[t].areal < nav.cut_areals.size()) nav.cut_areals[nav.triangles[t].areal] = 1;
            continue;
        }
        renamed[t] = static_cast<std::uint32_t>(kept.size());
        kept.push_back(nav.triangles[t]);
    }
    for (auto& tri : kept)
        for (auto& nb : tri.neighbours)
            if (nb) nb = renamed[*nb] == kNone ? std::nullopt : std::optional{renamed[*nb]};
    nav.triangles = std::move(kept);
    for (auto& list : nav.areal_triangles) list.clear();
    for (std::uint32_t t = 0; t < nav.triangles.size(); ++t)
        if (nav.triangles[t].areal < nav.areal_triangles.size()) nav.areal_triangles[nav.triangles[t].areal].push_back(t);
}

}  // namespace

void cut_navigation(Navigation& nav, const std::vector<Outline>& outlines) {
    if (outlines.empty()) return;
    const auto prepared = prepare_outlines(nav, outlines);
    nav.outlines.insert(nav.outlines.end(), prepared.begin(), prepared.end());
    for (const auto& o : prepared) {
        std::vector<InsertedPoint> points;
        points.reserve(o.size());
        for (const auto& p : o) points.push_back(insert_nav_point(nav, p.x, p.y));
        for (std::size_t i = 0; i < o.size(); ++i) {
            const auto& a = points[i];
            const auto& b = points[(i + 1) % o.size()];
            if (a.found && b.found) walk_edge(nav, glm::vec2(a.point), glm::vec2(b.point));
        }
    }
    remove_inside(nav, prepared);
    build_nav_graph(nav);
}

InsertedPoint insert_nav_point(Navigation& nav, float x, float y) {
    const glm::vec2 p{x, y};
    std::optional<std::uint32_t> found;
    for (const std::uint32_t t : nav_triangles_near(nav, x, y))
        if (triangle_contains(nav.triangles[t], x, y)) {
            found = t;
            break;
        }
    if (!found) return {};
    const std::uint32_t t = *found;
    const NavTriangle tri = nav.triangles[t];
    for (const auto& c : tri.corners)
        if (glm::length(glm::vec2(c) - p) < 0.05f) return {true, c};
    for (int k = 0; k < 3; ++k) {
        const glm::vec3 s = tri.corners[k], e = tri.corners[(k + 1) % 3];
        const glm::vec2 d = glm::vec2(e) - glm::vec2(s);
        const float param =
            std::min(std::max(0.0f, glm::dot(p - glm::vec2(s), d) / std::max(glm::dot(d, d), 1e-9f)), 1.0f);
        const glm::vec2 q = glm::vec2(s) + param * d;
        if (glm::length(q - p) < 0.010000001f) {
            const glm::vec3 point{q, s.z * (1 - param) + e.z * param};
            split_shared_edge(nav, t, k, point);
            return {true, point};
        }
    }
    const glm::vec3 point{p, triangle_height(tri, x, y)};
    const auto [a, b, c] = tri.corners;
    const auto [k0, k1, k2] = tri.neighbours;
    const auto first = static_cast<std::uint32_t>(nav.triangles.size());
    const std::uint32_t second = first + 1;
    NavTriangle one{{k1, second, t}, {}, tri.areal, {b, c, point}};
    NavTriangle two{{k2, t, first}, {}, tri.areal, {c, a, point}};
    nav.triangles[t] = NavTriangle{{k0, first, second}, {}, tri.areal, {a, b, point}};
    append_triangle(nav, one);
    append_triangle(nav, two);
    rename_neighbour(nav, k1, t, first);
    rename_neighbour(nav, k2, t, second);
    return {true, point};
}

std::vector<std::uint32_t> nav_triangles_near(const Navigation& nav, float x, float y) {
    const auto [x0, y0, x1, y1] = nav.bounds;
    const float w = (x1 - x0) / static_cast<float>(std::max<std::uint32_t>(nav.map.columns, 1));
    const float h = (y1 - y0) / static_cast<float>(std::max<std::uint32_t>(nav.map.rows, 1));
    std::vector<std::uint16_t> areals;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            const auto* cell = formats::areal_cell_at(nav.map, nav.bounds, x + static_cast<float>(i) * w,
                                                      y + static_cast<float>(j) * h);
            if (!cell) continue;
            for (const std::uint16_t a : *cell)
                if (std::find(areals.begin(), areals.end(), a) == areals.end()) areals.push_back(a);
        }
    std::vector<std::uint32_t> out;
    for (const std::uint16_t a : areals)
        if (a < nav.areal_triangles.size())
            out.insert(out.end(), nav.areal_triangles[a].begin(), nav.areal_triangles[a].end());
    return out;
}

void split_shared_edge(Navigation& nav, std::uint32_t t, int k, glm::vec3 point) {
    const auto across = nav.triangles[t].neighbours[k];
    const auto [t_old, t_new] = split_triangle_edge(nav, t, k, point);
    if (!across) return;
    const std::uint32_t u = *across;
    int j = -1;
    for (int s = 0; s < 3 && j < 0; ++s)
        if (nav.triangles[u].neighbours[s] == t) j = s;
    if (j < 0) return;
    const auto [u_old, u_new] = split_triangle_edge(nav, u, j, point);
    nav.triangles[t_old].neighbours[0] = u_new;
    nav.triangles[u_new].neighbours[0] = t_old;
    nav.triangles[t_new].neighbours[0] = u_old;
    nav.triangles[u_old].neighbours[0] = t_new;
}

std::pair<std::uint32_t, std::uint32_t> split_triangle_edge(Navigation& nav, std::uint32_t t, int k, glm::vec3 x) {
    const NavTriangle tri = nav.triangles[t];
    const glm::vec3 a = tri.corners[k], b = tri.corners[(k + 1) % 3], z = tri.corners[(k + 2) % 3];
    const auto nb = tri.neighbours[(k + 1) % 3], nz = tri.neighbours[(k + 2) % 3];
    const auto fresh = static_cast<std::uint32_t>(nav.triangles.size());
    nav.triangles[t] = NavTriangle{{std::nullopt, fresh, nz}, {}, tri.areal, {a, x, z}};
    append_triangle(nav, NavTriangle{{std::nullopt, nb, t}, {}, tri.areal, {x, b, z}});
    rename_neighbour(nav, nb, t, fresh);
    return {t, fresh};
}

}  // namespace halvore::sim
