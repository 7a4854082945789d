#include "world/bases/cdt.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include <glm/geometric.hpp>

#include "platform/panic.hpp"
#include "world/bases/basement.hpp"

namespace halvore::world {
namespace {

constexpr double kEps = 1e-12;
constexpr std::uint64_t kMaxForceAttempts = 100000;
constexpr std::uint64_t kMaxPasses = 100000;

struct P {
    double x = 0, y = 0;
};
using Tri = std::array<std::size_t, 3>;

double orient(P p, P q, P r) { return (r.y - p.y) * (q.x - p.x) - (r.x - p.x) * (q.y - p.y); }

double in_circle(P a, P b, P c, P p) {
    const P A{a.x - p.x, a.y - p.y}, B{b.x - p.x, b.y - p.y}, C{c.x - p.x, c.y - p.y};
    const double a2 = A.x * A.x + A.y * A.y, b2 = B.x * B.x + B.y * B.y, c2 = C.x * C.x + C.y * C.y;
    return (B.x * C.y - C.x * B.y) * a2 + (B.y * c2 - C.y * b2) * A.x - (B.x * c2 - C.x * b2) * A.y;
}

// Whether p lies strictly inside each triangle's circumcircle; a point on it is not inside.
bool mark_in_circle(std::span<const Tri> tris, std::span<const P> pts, P p, std::vector<char>& flags) {
    flags.assign(tris.size(), 0);
    bool any = false;
    for (std::size_t t = 0; t < tris.size(); ++t) {
        const Tri& tri = tris[t];
        if (in_circle(pts[tri[0]], pts[tri[1]], pts[tri[2]], p) > kEps) flags[t] = 1, any = true;
    }
    return any;
}

bool opposite(double s, double t) { return (s > kEps && t < -kEps) || (s < -kEps && t > kEps); }

bool crosses(P p, P q, P r, P s) {
    return opposite(orient(p, q, r), orient(p, q, s)) && opposite(orient(r, s, p), orient(r, s, q));
}

std::uint64_t key(std::size_t u, std::size_t v) { return (static_cast<std::uint64_t>(u) << 32) | v; }

// Which triangles hold each directed edge, ascending, so that "the first triangle in list order
// that holds u->v" is one lookup. Overlapping input can give an edge to more than one triangle;
// the usual one holder needs no list of its own.
class EdgeIndex {
public:
    // Few points (a building's base) use a table by vertex pair, many a map.
    void build(const std::vector<Tri>& tris, std::size_t vertices) {
        map_.clear();
        vertices_ = vertices <= kTableVertices ? vertices : 0;
        first_.assign(vertices_ * vertices_, kNone);
        count_.assign(vertices_ * vertices_, 0);
        if (!vertices_) map_.reserve(tris.size() * 3);
        for (std::size_t t = 0; t < tris.size(); ++t) add(tris, t);
    }
    void add(const std::vector<Tri>& tris, std::size_t t) {
        for (int e = 0; e < 3; ++e) {
            const std::size_t u = tris[t][e], v = tris[t][(e + 1) % 3];
            if (vertices_) {
                std::size_t& first = first_[u * vertices_ + v];
                first = std::min(first, t);
                ++count_[u * vertices_ + v];
                continue;
            }
            const auto [it, fresh] = map_.try_emplace(key(u, v), Holders{t, {}});
            if (fresh) continue;
            Holders& h = it->second;
            if (t < h.first) {
                h.more.insert(h.more.begin(), h.first);
                h.first = t;
            } else {
                h.more.insert(std::lower_bound(h.more.begin(), h.more.end(), t), t);
            }
        }
    }
    // Before tris[t] changes.
    void remove(const std::vector<Tri>& tris, std::size_t t) {
        for (int e = 0; e < 3; ++e) {
            const std::size_t u = tris[t][e], v = tris[t][(e + 1) % 3];
            if (vertices_) {
                const std::size_t at = u * vertices_ + v;
                if (count_[at] == 0) continue;
                if (--count_[at] == 0) {
                    first_[at] = kNone;
                } else if (first_[at] == t) {  // the next holder in list order
                    first_[at] = kNone;
                    for (std::size_t s = 0; s < tris.size(); ++s)
                        if (s != t && opposite(tris[s], u, v)) {
                            first_[at] = s;
                            break;
                        }
                }
                continue;
            }
            auto it = map_.find(key(u, v));
            if (it == map_.end()) continue;
            Holders& h = it->second;
            if (h.first == t) {
                if (h.more.empty()) {
                    map_.erase(it);
                    continue;
                }
                h.first = h.more.front();
                h.more.erase(h.more.begin());
                continue;
            }
            auto at = std::lower_bound(h.more.begin(), h.more.end(), t);
            if (at != h.more.end() && *at == t) h.more.erase(at);
        }
    }
    // The first triangle holding u->v, and the vertex opposite that edge.
    std::optional<std::pair<std::size_t, std::size_t>> find(const std::vector<Tri>& tris, std::size_t u,
                                                            std::size_t v) const {
        const std::size_t t = first_holder(u, v);
        if (t == kNone) return std::nullopt;
        return std::pair{t, *opposite(tris[t], u, v)};
    }
    bool holds(std::size_t u, std::size_t v) const { return first_holder(u, v) != kNone; }
    // Every edge held either way, as (lesser, greater) ascending: what sorting the triangles' edges
    // gives, read off the table. False, and `out` untouched, without a table.
    bool undirected_edges(std::vector<std::pair<std::size_t, std::size_t>>& out) const {
        if (!vertices_) return false;
        out.clear();
        for (std::size_t u = 0; u < vertices_; ++u)
            for (std::size_t v = u; v < vertices_; ++v)
                if (count_[u * vertices_ + v] || count_[v * vertices_ + u]) out.emplace_back(u, v);
        return true;
    }

private:
    static constexpr std::size_t kTableVertices = 64;
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    // The vertex across u->v when the triangle holds that edge.
    static std::optional<std::size_t> opposite(const Tri& tri, std::size_t u, std::size_t v) {
        if (tri[0] == u && tri[1] == v) return tri[2];
        if (tri[1] == u && tri[2] == v) return tri[0];
        if (tri[2] == u && tri[0] == v) return tri[1];
        return std::nullopt;
    }
    std::size_t first_holder(std::size_t u, std::size_t v) const {
        if (vertices_) return u < vertices_ && v < vertices_ ? first_[u * vertices_ + v] : kNone;
        const auto it = map_.find(key(u, v));
        return it == map_.end() ? kNone : it->second.first;
    }
    struct Holders {
        std::size_t first;
        std::vector<std::size_t> more;  // ascending, each above `first`
    };
    std::size_t vertices_ = 0;  // 0: the map
    std::vector<std::size_t> first_;
    std::vector<std::uint32_t> count_;
    std::unordered_map<std::uint64_t, Holders> map_;
};

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint64_t tri_hash(std::size_t t, const Tri& tri) {
    return mix(mix(mix(mix(t) ^ tri[0]) ^ tri[1]) ^ tri[2]);
}

struct Work {
    std::vector<P> pts;
    std::vector<Tri> tris;
    EdgeIndex edges;
    std::uint64_t hash = 0;  // the sum of tri_hash over the list: a cheap first test of equal lists
    // Reused by every insertion.
    std::vector<char> bad;
    std::vector<std::uint64_t> held;
    std::vector<std::pair<std::size_t, std::size_t>> boundary;
    std::vector<std::pair<std::size_t, std::size_t>> pass_edges;

    void start_index() {
        edges.build(tris, pts.size());
        hash = 0;
        for (std::size_t t = 0; t < tris.size(); ++t) hash += tri_hash(t, tris[t]);
    }
    void set(std::size_t t, const Tri& tri) {
        edges.remove(tris, t);
        hash -= tri_hash(t, tris[t]);
        tris[t] = tri;
        hash += tri_hash(t, tri);
        edges.add(tris, t);
    }
};

// Flips u-v to the other diagonal of its quadrilateral when that quadrilateral is strictly convex.
std::optional<std::pair<std::size_t, std::size_t>> flip(Work& w, std::size_t u, std::size_t v) {
    const auto t1 = w.edges.find(w.tris, u, v);
    const auto t2 = w.edges.find(w.tris, v, u);
    if (!t1 || !t2) return std::nullopt;
    const auto [i1, o1] = *t1;
    const auto [i2, o2] = *t2;
    if (!crosses(w.pts[u], w.pts[v], w.pts[o1], w.pts[o2])) return std::nullopt;
    w.set(i1, {o1, u, o2});
    w.set(i2, {o2, v, o1});
    return std::pair{o1, o2};
}

std::vector<std::pair<std::size_t, std::size_t>> sorted_edges(const std::vector<Tri>& tris) {
    std::vector<std::pair<std::size_t, std::size_t>> list;
    list.reserve(tris.size() * 3);
    for (const Tri& t : tris)
        for (int e = 0; e < 3; ++e) list.emplace_back(std::minmax(t[e], t[(e + 1) % 3]));
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// The edges of the bad triangles whose reverse no bad triangle holds, in list order.
void cavity_boundary(Work& w) {
    w.held.clear();
    w.boundary.clear();
    for (std::size_t t = 0; t < w.tris.size(); ++t)
        if (w.bad[t])
            for (int e = 0; e < 3; ++e) w.held.push_back(key(w.tris[t][e], w.tris[t][(e + 1) % 3]));
    std::sort(w.held.begin(), w.held.end());
    for (std::size_t t = 0; t < w.tris.size(); ++t) {
        if (!w.bad[t]) continue;
        for (int e = 0; e < 3; ++e) {
            const std::size_t u = w.tris[t][e], v = w.tris[t][(e + 1) % 3];
            if (!std::binary_search(w.held.begin(), w.held.end(), key(v, u))) w.boundary.emplace_back(u, v);
        }
    }
}

// Points that are nearly cocircular with many others (a round outline of a few hundred points)
// give in-circle values within the tolerance of either sign, and the bad triangles then need not
// form a cavity that the point sees whole: its fan would overlap the triangles kept. Such a cavity
// is made sound: the bad triangles joined to the one that holds the point, grown across every
// edge that does not have the point strictly on its left. Whatever a sound cavity gives is left
// as it is. False when no sound cavity exists; the point is then left out.
bool repair_cavity(const Work& w, const P p, std::size_t contain, std::vector<char>& bad) {
    std::unordered_map<std::uint64_t, std::size_t> holder;
    for (std::size_t t = 0; t < w.tris.size(); ++t)
        for (int e = 0; e < 3; ++e) holder.try_emplace(key(w.tris[t][e], w.tris[t][(e + 1) % 3]), t);
    auto across = [&](std::size_t u, std::size_t v) -> std::optional<std::size_t> {
        const auto it = holder.find(key(v, u));
        return it == holder.end() ? std::nullopt : std::optional(it->second);
    };
    std::vector<char> in(w.tris.size(), 0);
    std::vector<std::size_t> stack{contain}, members{contain};
    in[contain] = 1;
    while (!stack.empty()) {
        const std::size_t t = stack.back();
        stack.pop_back();
        for (int e = 0; e < 3; ++e) {
            const auto n = across(w.tris[t][e], w.tris[t][(e + 1) % 3]);
            if (n && bad[*n] && !in[*n]) in[*n] = 1, stack.push_back(*n), members.push_back(*n);
        }
    }
    for (bool grown = true; grown;) {
        grown = false;
        for (std::size_t m = 0, count = members.size(); m < count; ++m) {
            const Tri& tri = w.tris[members[m]];
            for (int e = 0; e < 3; ++e) {
                const std::size_t u = tri[e], v = tri[(e + 1) % 3];
                const auto n = across(u, v);
                if (n && in[*n]) continue;
                if (orient(w.pts[u], w.pts[v], p) > kEps) continue;
                if (!n) return false;
                in[*n] = 1, members.push_back(*n), grown = true;
            }
        }
    }
    bad = std::move(in);
    return true;
}

// False when the list has outgrown what any planar subdivision of the points holds.
bool insert_point(Work& w, std::size_t i, std::size_t most) {
    const P p = w.pts[i];
    std::vector<char>& bad = w.bad;
    bool any = mark_in_circle(w.tris, w.pts, p, bad);
    std::optional<std::size_t> contain;
    for (std::size_t t = 0; t < w.tris.size(); ++t) {
        const Tri& tri = w.tris[t];
        if (orient(w.pts[tri[0]], w.pts[tri[1]], p) >= -kEps && orient(w.pts[tri[1]], w.pts[tri[2]], p) >= -kEps &&
            orient(w.pts[tri[2]], w.pts[tri[0]], p) >= -kEps) {
            bad[t] = 1, any = true, contain = t;
            break;
        }
    }
    if (!any) return true;
    cavity_boundary(w);
    const bool sound = std::all_of(w.boundary.begin(), w.boundary.end(),
                                   [&](const auto& e) { return orient(w.pts[e.first], w.pts[e.second], p) > kEps; });
    if (!sound && contain) {
        if (!repair_cavity(w, p, *contain, bad)) return true;
        cavity_boundary(w);
    }
    // The kept triangles close up in their order, then the new fan follows.
    std::size_t kept = 0;
    for (std::size_t t = 0; t < w.tris.size(); ++t)
        if (!bad[t]) w.tris[kept++] = w.tris[t];
    w.tris.resize(kept);
    for (const auto& [u, v] : w.boundary) w.tris.push_back({u, v, i});
    return w.tris.size() <= most;
}

void force_constraint(Work& w, std::size_t p, std::size_t q) {
    if (p == q || w.edges.holds(p, q) || w.edges.holds(q, p)) return;
    const P a = w.pts[p], b = w.pts[q];
    auto crossing = [&](std::size_t u, std::size_t v) {
        return u != p && u != q && v != p && v != q && crosses(w.pts[u], w.pts[v], a, b);
    };
    std::vector<std::pair<std::size_t, std::size_t>> first;
    for (const Tri& t : w.tris)
        for (int e = 0; e < 3; ++e) {
            const std::size_t u = t[e], v = t[(e + 1) % 3];
            // An edge held both ways is tried from its rising side alone.
            if (u > v && w.edges.holds(v, u)) continue;
            const auto edge = std::minmax(u, v);
            if (crossing(edge.first, edge.second)) first.push_back(edge);
        }
    std::sort(first.begin(), first.end());
    first.erase(std::unique(first.begin(), first.end()), first.end());
    using Edge = std::pair<std::size_t, std::size_t>;
    struct State {
        std::deque<Edge> queue;
        std::uint64_t queued = 0;  // the sum of the queued edges' keys' mixes
        bool operator==(const State&) const = default;
    };
    State now{std::deque<Edge>(first.begin(), first.end()), 0};
    for (const Edge& e : now.queue) now.queued += mix(key(e.first, e.second));
    auto push = [&](Edge e) {
        now.queue.push_back(e);
        now.queued += mix(key(e.first, e.second));
    };
    // One attempt on the front edge.
    auto attempt = [&]() -> bool {
        const Edge e = now.queue.front();
        now.queue.pop_front();
        now.queued -= mix(key(e.first, e.second));
        if (const auto made = flip(w, e.first, e.second)) {
            if (crossing(made->first, made->second)) push(std::minmax(made->first, made->second));
            return true;
        }
        push(e);
        return false;
    };
    // The attempts depend on the triangle list and the queue alone, so once both are as they were
    // some attempts before, the attempts repeat with that period up to the cap. The repeat is found
    // by Brent's method (the sums compared first); the attempts left are cut to the remainder.
    std::vector<Tri> saved_tris = w.tris;
    State saved = now;
    std::uint64_t saved_hash = w.hash, power = 1, since = 0;
    std::size_t failed_in_a_row = 0;
    for (std::uint64_t attempts = 1; !now.queue.empty(); ++attempts) {
        if (attempts > kMaxForceAttempts) return;
        if (attempt()) {
            failed_in_a_row = 0;
        } else if (++failed_in_a_row >= now.queue.size()) {
            // Every queued edge failed since the last change: the attempts left would all fail.
            return;
        }
        ++since;
        if (w.hash == saved_hash && now.queued == saved.queued && now == saved && w.tris == saved_tris) {
            for (std::uint64_t left = (kMaxForceAttempts - attempts) % since; left > 0 && !now.queue.empty(); --left) attempt();
            return;
        }
        if (since == power) {
            saved_tris = w.tris;
            saved = now;
            saved_hash = w.hash;
            power *= 2;
            since = 0;
        }
    }
}

// One legalisation pass; true when it flipped at least one edge.
bool legalise_pass(Work& w, const std::vector<std::uint64_t>& fixed) {  // fixed: sorted
    bool flipped = false;
    // The pass walks the edges as they were at its start.
    if (!w.edges.undirected_edges(w.pass_edges)) w.pass_edges = sorted_edges(w.tris);
    for (const auto& [j, k] : w.pass_edges) {
        if (std::binary_search(fixed.begin(), fixed.end(), key(j, k)) ||
            std::binary_search(fixed.begin(), fixed.end(), key(k, j)))
            continue;
        const auto t1 = w.edges.find(w.tris, j, k);
        const auto t2 = w.edges.find(w.tris, k, j);
        if (!t1 || !t2) continue;
        if (in_circle(w.pts[j], w.pts[k], w.pts[t1->second], w.pts[t2->second]) > kEps && flip(w, j, k))
            flipped = true;
    }
    return flipped;
}

// A pass depends on the triangle list alone, so once the list after some pass equals the list
// after an earlier one, the passes repeat with that period to the cap (each of them flips). The
// repeat is found by Brent's method; the passes left are then cut to the cap's remainder.
void legalise(Work& w, const std::vector<std::uint64_t>& fixed) {
    std::vector<Tri> saved = w.tris;
    std::uint64_t power = 1, since = 0;
    for (std::uint64_t pass = 1; pass <= kMaxPasses; ++pass) {
        if (!legalise_pass(w, fixed)) return;
        if (pass == kMaxPasses) return;
        ++since;
        if (w.tris == saved) {
            const std::uint64_t left = (kMaxPasses - pass) % since;
            for (std::uint64_t n = 0; n < left; ++n) legalise_pass(w, fixed);
            return;
        }
        if (since == power) {
            saved = w.tris;
            power *= 2;
            since = 0;
        }
    }
}


// The positions kept after dropping points equal to the one before (and closing points equal to
// the first), so that the triangulation sees a simple ring.
std::vector<std::size_t> distinct_ring(std::span<const glm::vec2> ring) {
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < ring.size(); ++i)
        if (kept.empty() || ring[kept.back()] != ring[i]) kept.push_back(i);
    while (kept.size() > 1 && ring[kept.back()] == ring[kept.front()]) kept.pop_back();
    return kept;
}

std::uint64_t point_key(glm::vec2 v) {
    // +0 and -0 are one place.
    const float x = v.x == 0 ? 0.0f : v.x, y = v.y == 0 ? 0.0f : v.y;
    return (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(x)) << 32) | std::bit_cast<std::uint32_t>(y);
}

bool inside_ring(std::span<const P> pts, std::span<const std::size_t> ring, P c) {
    bool in = false;
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const P a = pts[ring[k]], b = pts[ring[(k + 1) % ring.size()]];
        if ((a.y > c.y) != (b.y > c.y) && c.x < (c.y - a.y) / (b.y - a.y) * (b.x - a.x) + a.x) in = !in;
    }
    return in;
}

std::vector<Tri> keep_outline_triangles(std::span<const Tri> tris, std::size_t n, std::span<const P> pts,
                                        std::span<const std::size_t> outer, std::span<const std::size_t> inner) {
    std::vector<Tri> kept;
    for (const Tri& t : tris) {
        if (t[0] >= n || t[1] >= n || t[2] >= n) continue;
        const P p0 = pts[t[0]], p1 = pts[t[1]], p2 = pts[t[2]];
        if (!(orient(p0, p1, p2) > kEps)) continue;
        const P centroid{(p0.x + p1.x + p2.x) / 3.0, (p0.y + p1.y + p2.y) / 3.0};
        if (!inside_ring(pts, outer, centroid)) continue;
        if (inner.size() >= 3 && inside_ring(pts, inner, centroid)) continue;
        kept.push_back(t);
    }
    return kept;
}

}  // namespace

std::vector<CdtTriangle> collect_outline_triangles(std::span<const CdtTriangle> triangles, std::size_t n,
                                                   std::span<const glm::dvec2> points,
                                                   std::span<const std::size_t> outline,
                                                   std::span<const std::size_t> hole) {
    const auto outside = [&](std::size_t i) { return i >= points.size(); };
    if (n > points.size() || std::ranges::any_of(outline, outside) || std::ranges::any_of(hole, outside))
        platform::panic("collect_outline_triangles: an index names a point outside the list");
    std::vector<P> pts;
    pts.reserve(points.size());
    for (const glm::dvec2& q : points) pts.push_back({q.x, q.y});
    return keep_outline_triangles(triangles, n, pts, outline, hole);
}

std::vector<bool> in_circle_flags(std::span<const CdtTriangle> triangles, std::span<const glm::dvec2> points,
                                  glm::dvec2 p) {
    std::vector<P> pts;
    pts.reserve(points.size());
    for (const glm::dvec2& q : points) pts.push_back({q.x, q.y});
    for (const CdtTriangle& t : triangles)
        if (t[0] >= pts.size() || t[1] >= pts.size() || t[2] >= pts.size())
            platform::panic("in_circle_flags: a triangle names a point outside the list");
    std::vector<char> flags;
    mark_in_circle(triangles, pts, {p.x, p.y}, flags);
    return std::vector<bool>(flags.begin(), flags.end());
}

std::vector<CdtTriangle> cdt_triangulate(std::span<const glm::vec2> outline, std::span<const glm::vec2> hole) {
    const std::vector<std::size_t> outer = distinct_ring(outline);
    const std::vector<std::size_t> inner = distinct_ring(hole);
    const std::size_t a = outer.size(), b = inner.size();
    if (a < 3 || a + b > kMaxCdtPoints) return {};
    // One working point per place: a point met again (a ring touching itself, a hole corner on the
    // outline) is the point first met, so its edges are forced through that one.
    Work w;
    std::vector<std::size_t> original;  // working index -> index into outline-then-hole
    std::unordered_map<std::uint64_t, std::size_t> seen;
    w.pts.reserve(a + b + 3);
    original.reserve(a + b);
    seen.reserve(a + b);
    auto place = [&](std::size_t input, glm::vec2 v) {
        const auto [it, fresh] = seen.try_emplace(point_key(v), original.size());
        if (fresh) {
            original.push_back(input);
            w.pts.push_back({static_cast<double>(v.x), static_cast<double>(v.y)});
        }
        return it->second;
    };
    std::vector<std::size_t> outer_ring, inner_ring;
    outer_ring.reserve(a);
    inner_ring.reserve(b);
    for (std::size_t i : outer) outer_ring.push_back(place(i, outline[i]));
    for (std::size_t j : inner) inner_ring.push_back(place(outline.size() + j, hole[j]));
    const std::size_t n = original.size();
    P lo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    P hi{-lo.x, -lo.y};
    for (const P& p : w.pts) {
        if (!std::isnan(p.x)) lo.x = std::min(lo.x, p.x), hi.x = std::max(hi.x, p.x);
        if (!std::isnan(p.y)) lo.y = std::min(lo.y, p.y), hi.y = std::max(hi.y, p.y);
    }
    const double h = 0.5 * std::max(std::max(hi.x - lo.x, hi.y - lo.y), 1e-9);
    const P c{(lo.x + hi.x) * 0.5, (lo.y + hi.y) * 0.5};
    for (P& p : w.pts) p = {(p.x - c.x) / h, (p.y - c.y) / h};
    w.pts.push_back({-20, -20});
    w.pts.push_back({20, -20});
    w.pts.push_back({0, 20});
    w.tris.push_back({n, n + 1, n + 2});
    // A triangulation of n + 3 points has fewer than 2(n + 3) triangles; cavities of degenerate
    // points can overlap, and a list that grows far beyond that is given up.
    const std::size_t most = 8 * (n + 3);
    w.tris.reserve(2 * (n + 3));
    for (std::size_t i = 0; i < n; ++i)
        if (!insert_point(w, i, most)) return {};
    w.start_index();

    std::vector<std::pair<std::size_t, std::size_t>> constraints;
    for (std::size_t i = 0; i < a; ++i) constraints.emplace_back(outer_ring[i], outer_ring[(i + 1) % a]);
    if (b > 2)
        for (std::size_t j = 0; j < b; ++j) constraints.emplace_back(inner_ring[j], inner_ring[(j + 1) % b]);
    for (const auto& [p, q] : constraints) force_constraint(w, p, q);
    std::vector<std::uint64_t> fixed;
    for (const auto& [p, q] : constraints) fixed.push_back(key(p, q));
    std::sort(fixed.begin(), fixed.end());
    legalise(w, fixed);

    std::vector<CdtTriangle> result = keep_outline_triangles(w.tris, n, w.pts, outer_ring, inner_ring);
    for (CdtTriangle& t : result)
        for (std::size_t& i : t) i = original[i];
    return result;
}

float triangulate_outline(std::span<const glm::vec3> hole, std::span<const glm::vec3> outline) {
    const std::vector<glm::vec3> inner(hole.begin(), hole.end()), outer(outline.begin(), outline.end());
    std::optional<float> least;
    for (const auto& t : base_outline_triangles(inner, outer)) {
        const glm::vec3 n = glm::cross(t[1] - t[0], t[2] - t[0]);
        const float r = 1.0f / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        const float z = (std::isfinite(r) && r > 0) ? n.z * r : 0.0f;
        if (!least || z < *least) least = z;
    }
    return least.value_or(1.0f);
}

}  // namespace halvore::world
