#include "sim/navigation.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "platform/arith.hpp"
#include "sim/nav_corners.hpp"
#include "sim/nav_locate.hpp"
#include "sim/nav_near.hpp"

namespace halvore::sim {

namespace {

using formats::Areal;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// --- Ear clipping ------------------------------------------------------------------------------

// The points still in the polygon in a k-d tree whose nodes know their box and how many of their
// points are still in, so that the search for a point inside a corner's triangle passes every node
// whose box lies wholly outside one of the triangle's edges (with room for the test's rounding) or
// holds no point any more: a long thin triangle along a row of points meets only its own end of
// the row. Points with a coordinate that is not finite are kept apart and always looked at.
class PointTree {
public:
    explicit PointTree(const std::vector<glm::dvec2>& p) : p_(p), leaf_of_(p.size(), kNone), in_(p.size(), 1) {
        std::vector<std::uint32_t> order;
        for (std::uint32_t i = 0; i < p.size(); ++i) {
            if (std::isfinite(p[i].x) && std::isfinite(p[i].y))
                order.push_back(i);
            else
                apart_.push_back(i);
        }
        points_ = order;
        if (!points_.empty()) build(0, static_cast<std::uint32_t>(points_.size()), kNone);
    }

    void erase(std::uint32_t i) {
        in_[i] = 0;
        if (leaf_of_[i] == kNone) {
            apart_.erase(std::find(apart_.begin(), apart_.end(), i));
            return;
        }
        for (std::uint32_t n = leaf_of_[i]; n != kNone; n = nodes_[n].parent) --nodes_[n].alive;
    }

    // Calls `visit` with every point still in that may pass the inside test of the counter-clockwise
    // triangle a, b, c, until it answers true.
    template <class Visit>
    bool any_in(glm::dvec2 a, glm::dvec2 b, glm::dvec2 c, Visit&& visit) const {
        for (const std::uint32_t i : apart_)
            if (visit(i)) return true;
        if (nodes_.empty()) return false;
        const bool prune = std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y) &&
                           std::isfinite(c.x) && std::isfinite(c.y);
        // The edges alone keep every box in the wedges beyond the corners, which a long thin
        // triangle's wedges fill with half the polygon; its box, widened by the test's rounding,
        // cuts those off.
        glm::dvec2 lo = glm::min(a, glm::min(b, c)), hi = glm::max(a, glm::max(b, c));
        const glm::dvec2 margin = 1e-9 * (glm::abs(lo) + glm::abs(hi) + (hi - lo) + 1.0);
        lo -= margin;
        hi += margin;
        std::uint32_t stack[64];
        std::size_t top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& n = nodes_[stack[--top]];
            if (n.alive == 0) continue;
            if (prune && (n.hi.x < lo.x || n.lo.x > hi.x || n.hi.y < lo.y || n.lo.y > hi.y || outside(n, a, b) ||
                          outside(n, b, c) || outside(n, c, a)))
                continue;
            if (n.left == kNone) {
                for (std::uint32_t k = n.begin; k < n.end; ++k)
                    if (in_[points_[k]] && visit(points_[k])) return true;
                continue;
            }
            stack[top++] = n.right;
            stack[top++] = n.left;
        }
        return false;
    }

private:
    struct Node {
        glm::dvec2 lo, hi;
        std::uint32_t begin, end, parent, left = kNone, right = kNone, alive;
    };
    static constexpr std::uint32_t kLeaf = 8;

    std::uint32_t build(std::uint32_t begin, std::uint32_t end, std::uint32_t parent) {
        const auto index = static_cast<std::uint32_t>(nodes_.size());
        glm::dvec2 lo(INFINITY), hi(-INFINITY);
        for (std::uint32_t k = begin; k < end; ++k) {
            lo = glm::min(lo, p_[points_[k]]);
            hi = glm::max(hi, p_[points_[k]]);
        }
        nodes_.push_back({lo, hi, begin, end, parent, kNone, kNone, end - begin});
        if (end - begin <= kLeaf) {
            for (std::uint32_t k = begin; k < end; ++k) leaf_of_[points_[k]] = index;
            return index;
        }
        const int axis = hi.x - lo.x >= hi.y - lo.y ? 0 : 1;
        const std::uint32_t mid = begin + (end - begin) / 2;
        std::nth_element(points_.begin() + begin, points_.begin() + mid, points_.begin() + end,
                         [&](std::uint32_t i, std::uint32_t j) { return p_[i][axis] < p_[j][axis]; });
        const std::uint32_t left = build(begin, mid, index);
        const std::uint32_t right = build(mid, end, index);
        nodes_[index].left = left;
        nodes_[index].right = right;
        return index;
    }

    // Whether every point of the box gives the edge from e0 to e1 a product below zero by more than
    // the rounding of the inside test can make up.
    static bool outside(const Node& n, glm::dvec2 e0, glm::dvec2 e1) {
        const glm::dvec2 e = e1 - e0;
        double most = -INFINITY, reach = 0;
        for (const glm::dvec2 q : {n.lo, n.hi, glm::dvec2(n.lo.x, n.hi.y), glm::dvec2(n.hi.x, n.lo.y)}) {
            most = std::max(most, e.x * (q.y - e0.y) - (q.x - e0.x) * e.y);
            reach = std::max(reach, std::fabs(q.x - e0.x) + std::fabs(q.y - e0.y));
        }
        const double tolerance = 1e-9 * (std::fabs(e.x) + std::fabs(e.y)) * (reach + 1.0);
        return most < -tolerance;
    }

    const std::vector<glm::dvec2>& p_;
    std::vector<std::uint32_t> points_;
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> leaf_of_;
    std::vector<std::uint8_t> in_;
    std::vector<std::uint32_t> apart_;
};

// Clips one polygon the way a rescan of every position after every clip would, but keeps what
// each position was found to be: an ear stays an ear while its neighbours stay (points only ever
// leave the list), a corner that is not convex stays so while its neighbours stay, and a blocked
// corner needs a new look only when its neighbours or the point that blocked it go. Which point
// blocks a corner does not change the triangles, so the tree may offer the points in any order.
class EarClipper {
public:
    EarClipper(const std::vector<glm::vec3>& vertices, std::uint64_t& budget)
        : p_(points_of(vertices)), tree_(p_), budget_(budget) {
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
        std::uint32_t blocker = kNone;
        const bool stop = tree_.any_in(a, b, c, [&](std::uint32_t j) {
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
        tree_.erase(k);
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
    PointTree tree_;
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

// Whether each neighbour of t names t back as often as t names it.
bool names_back(const Navigation& nav, std::uint32_t t) {
    const auto raw = [](const std::optional<std::uint32_t>& nb) { return nb ? *nb : kNone; };
    const auto& mine = nav.triangles[t].neighbours;
    for (const auto& nb : mine)
        if (nb && *nb >= nav.triangles.size()) return false;
    // Every named neighbour and t are below the count, so none of them is kNone.
    const std::uint32_t m0 = raw(mine[0]), m1 = raw(mine[1]), m2 = raw(mine[2]);
    for (const std::uint32_t v : {m0, m1, m2}) {
        if (v == kNone) continue;
        const auto& theirs = nav.triangles[v].neighbours;
        if (int{m0 == v} + int{m1 == v} + int{m2 == v} !=
            int{raw(theirs[0]) == t} + int{raw(theirs[1]) == t} + int{raw(theirs[2]) == t})
            return false;
    }
    return true;
}

bool all_links_mutual(const Navigation& nav) {
    for (std::uint32_t t = 0; t < nav.triangles.size(); ++t)
        if (!names_back(nav, t)) return false;
    return true;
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

// Fills a node (appended to `nodes`) from triangle t over the neighbours of its areal that are in
// no node yet, marking them in triangle_node with `base` plus the node's place in `nodes`.
void fill_node(Navigation& nav, std::vector<NavGraphNode>& nodes, std::uint32_t t, std::vector<std::uint32_t>& stack,
               std::uint32_t base = 0) {
    const auto node = base + static_cast<std::uint32_t>(nodes.size());
    NavGraphNode& n = nodes.emplace_back();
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

void fill_nodes(Navigation& nav) {
    nav.nodes.clear();
    nav.triangle_node.assign(nav.triangles.size(), kNone);
    std::vector<std::uint32_t> stack;
    for (std::uint32_t t = 0; t < nav.triangles.size(); ++t)
        if (nav.triangle_node[t] == kNone) fill_node(nav, nav.nodes, t, stack);
}

// A node alone in its areal is placed at the areal's centre, one of several at its triangles'
// centroid weighted by area.
void place_centre(const Navigation& nav, NavGraphNode& n, bool alone) {
    const glm::vec2 own = nav.map.areals[n.areal].centre;
    if (alone) {
        n.centre = own;
        return;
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

// `nodes` holds every node of each areal it names.
void place_centres(const Navigation& nav, std::vector<NavGraphNode>& nodes) {
    std::vector<std::uint32_t> per_areal(nav.map.areals.size(), 0);
    for (const auto& n : nodes) ++per_areal[n.areal];
    for (auto& n : nodes) place_centre(nav, n, per_areal[n.areal] == 1);
}

// Lists node i's neighbours; listed_by[m] == i marks node m as listed already.
void link_node(Navigation& nav, std::uint32_t i, std::vector<std::uint32_t>& listed_by) {
    auto& n = nav.nodes[i];
    n.neighbours.clear();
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

void link_nodes(Navigation& nav) {
    std::vector<std::uint32_t> listed_by(nav.nodes.size(), kNone);
    for (std::uint32_t i = 0; i < nav.nodes.size(); ++i) link_node(nav, i, listed_by);
}

float cross2(glm::vec2 p, glm::vec2 q) { return p.x * q.y - p.y * q.x; }

void build_areal_boxes(Navigation& nav);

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
    build_areal_boxes(nav);
    nav.links_mutual = all_links_mutual(nav);
    return nav;
}

void build_nav_graph(Navigation& nav) {
    build_corner_keys(nav);
    fill_nodes(nav);
    place_centres(nav, nav.nodes);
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

// What the splits of one cut changed: the triangles that existed before it and were rewritten,
// with their corners and keys from before. Appended triangles are those from `before` on.
struct CutLog {
    std::uint32_t before = 0;
    std::vector<std::uint8_t> changed;  // by triangle below `before`
    std::vector<std::uint32_t> changed_list;
    std::vector<std::array<glm::vec3, 3>> old_corners;  // parallel to changed_list
    std::vector<std::array<std::uint32_t, 3>> old_keys;
    // Triangles whose links the splits changed without rewriting them, and the old neighbours of
    // the rewritten ones: with the changed and appended triangles, all whose links may no longer
    // be mutual.
    std::vector<std::uint32_t> linked;
    std::vector<std::uint32_t> rewritten;  // every rewrite, for the point locator
    CornerIndex* corners = nullptr;  // told of each split as it is made
};

void note_change(Navigation& nav, CutLog* log, std::uint32_t t) {
    if (log) log->rewritten.push_back(t);
    if (!log || t >= log->before || log->changed[t]) return;
    log->changed[t] = 1;
    log->changed_list.push_back(t);
    log->old_corners.push_back(nav.triangles[t].corners);
    log->old_keys.push_back(nav.triangles[t].keys);
    for (const auto& nb : nav.triangles[t].neighbours)
        if (nb) log->linked.push_back(*nb);
}

// A NaN coordinate keys as 0, so the boxes count it so too.
float keyed(float v) { return std::isnan(v) ? 0.0f : v; }

void widen_box(Navigation& nav, const NavTriangle& t) {
    if (t.areal >= nav.areal_boxes.size()) return;
    auto& b = nav.areal_boxes[t.areal];
    for (const auto& c : t.corners) {
        const float x = keyed(c.x), y = keyed(c.y);
        b[0] = std::min(b[0], x);
        b[1] = std::min(b[1], y);
        b[2] = std::max(b[2], x);
        b[3] = std::max(b[3], y);
    }
}

// A split's pieces only add its new point to corners the box already holds.
void widen_box(Navigation& nav, std::uint32_t areal, glm::vec3 point) {
    if (areal >= nav.areal_boxes.size()) return;
    auto& b = nav.areal_boxes[areal];
    const float x = keyed(point.x), y = keyed(point.y);
    b[0] = std::min(b[0], x);
    b[1] = std::min(b[1], y);
    b[2] = std::max(b[2], x);
    b[3] = std::max(b[3], y);
}

void build_areal_boxes(Navigation& nav) {
    constexpr float big = std::numeric_limits<float>::max();
    nav.areal_boxes.assign(nav.map.areals.size(), {big, big, -big, -big});
    for (const auto& t : nav.triangles) widen_box(nav, t);
}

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
    return cut_polygons(outlines, nav.bounds);
}

void rename_neighbour(Navigation& nav, std::optional<std::uint32_t> across, std::uint32_t from, std::uint32_t to,
                      CutLog* log) {
    if (!across) return;
    if (log) log->linked.push_back(*across);
    for (auto& nb : nav.triangles[*across].neighbours)
        if (nb == from) nb = to;
}

// A piece of a split: its corners are the split triangle's and the new point, and the box is
// widened by the caller.
std::uint32_t append_piece(Navigation& nav, const NavTriangle& t) {
    const auto index = static_cast<std::uint32_t>(nav.triangles.size());
    nav.triangles.push_back(t);
    if (t.areal < nav.areal_triangles.size()) nav.areal_triangles[t.areal].push_back(index);
    return index;
}

void rewrite_piece(Navigation& nav, CutLog* log, std::uint32_t t, const NavTriangle& with) {
    note_change(nav, log, t);
    nav.triangles[t] = with;
}

std::pair<std::uint32_t, std::uint32_t> split_one(Navigation& nav, std::uint32_t t, int k, glm::vec3 x, CutLog* log) {
    const NavTriangle tri = nav.triangles[t];
    const glm::vec3 a = tri.corners[k], b = tri.corners[(k + 1) % 3], z = tri.corners[(k + 2) % 3];
    const auto nb = tri.neighbours[(k + 1) % 3], nz = tri.neighbours[(k + 2) % 3];
    const auto fresh = static_cast<std::uint32_t>(nav.triangles.size());
    rewrite_piece(nav, log, t, NavTriangle{{std::nullopt, fresh, nz}, {}, tri.areal, {a, x, z}});
    append_piece(nav, NavTriangle{{std::nullopt, nb, t}, {}, tri.areal, {x, b, z}});
    widen_box(nav, tri.areal, x);
    if (log && log->corners) log->corners->split(nav, t, k, fresh, glm::vec2(x), log->rewritten);
    rename_neighbour(nav, nb, t, fresh, log);
    return {t, fresh};
}

void split_shared(Navigation& nav, std::uint32_t t, int k, glm::vec3 point, CutLog* log) {
    const auto across = nav.triangles[t].neighbours[k];
    const auto [t_old, t_new] = split_one(nav, t, k, point, log);
    if (!across) return;
    const std::uint32_t u = *across;
    int j = -1;
    for (int s = 0; s < 3 && j < 0; ++s)
        if (nav.triangles[u].neighbours[s] == t) j = s;
    if (j < 0) return;
    const auto [u_old, u_new] = split_one(nav, u, j, point, log);
    nav.triangles[t_old].neighbours[0] = u_new;
    nav.triangles[u_new].neighbours[0] = t_old;
    nav.triangles[t_new].neighbours[0] = u_old;
    nav.triangles[u_old].neighbours[0] = t_new;
}

// formats::areal_column_at and areal_row_at, the same sums written out here: a walk asks for six
// of them a step, and the calls cost more than the sums.
std::optional<std::uint64_t> grid_line_at(float v, float lo, float hi, std::uint32_t count) {
    const float span = hi - lo;
    if (!(span > 0 && lo <= v && v <= hi)) return std::nullopt;
    const float f = std::floor(static_cast<float>(count) * (v - lo) / span);
    return std::min<std::uint64_t>(platform::saturate_cast<std::uint32_t>(f), count - 1);
}

// The stretch about v where the lines at v - size, v and v + size (grid_line_at) stay `lines`;
// empty (first above second) when none is found. Each line is monotone in v where it lies on the
// map, and off the map stays off on the side it left by: so a stretch whose two ends give `lines`,
// with every line off the map on the same side at both, gives them throughout. The ends are
// guessed in double a little inside the grid lines, then tried as the lookup works them out.
std::pair<float, float> same_lines_about(float v, float size, float lo, float hi, std::uint32_t count,
                                         const std::array<std::optional<std::uint64_t>, 3>& lines) {
    constexpr std::pair<float, float> none{0.0f, -1.0f};
    constexpr float inf = std::numeric_limits<float>::infinity();
    if (count == 0 || !(lo < hi) || !std::isfinite(v) || !std::isfinite(size)) return none;
    const double n = count, from = lo, span = static_cast<double>(hi) - from, inset = 1e-4 * span / n;
    double first = -static_cast<double>(inf), last = static_cast<double>(inf);
    const auto side = [&](float at, int i) {
        const float place = at + static_cast<float>(i) * size;
        return place < lo ? -1 : place > hi ? 1 : 0;
    };
    for (int i = -1; i <= 1; ++i) {
        const double shift = static_cast<double>(static_cast<float>(i) * size);
        if (const auto& line = lines[static_cast<std::size_t>(i + 1)]) {
            const auto k = static_cast<double>(*line);
            first = std::max(first, from + k * span / n + inset - shift);
            last = std::min(last, from + (k + 1) * span / n - inset - shift);
        } else if (const int s = side(v, i); s < 0) {
            last = std::min(last, from - inset - shift);
        } else if (s > 0) {
            first = std::max(first, static_cast<double>(hi) + inset - shift);
        } else {
            return none;
        }
    }
    // Inward to floats, then each finite end tried.
    constexpr double biggest = std::numeric_limits<float>::max();
    if (!(first <= biggest && last >= -biggest) || (std::isfinite(first) && first < -biggest) ||
        (std::isfinite(last) && last > biggest))
        return none;
    auto a = static_cast<float>(first), b = static_cast<float>(last);
    if (static_cast<double>(a) < first) a = std::nextafter(a, inf);
    if (static_cast<double>(b) > last) b = std::nextafter(b, -inf);
    if (!(a <= v && v <= b)) return none;
    for (const float end : {a, b}) {
        if (!std::isfinite(end)) continue;
        for (int i = -1; i <= 1; ++i) {
            const auto& line = lines[static_cast<std::size_t>(i + 1)];
            if (grid_line_at(end + static_cast<float>(i) * size, lo, hi, count) != line ||
                (!line && side(end, i) != side(v, i)))
                return none;
        }
    }
    return {a, b};
}

}  // namespace

const std::vector<std::uint16_t>& areals_near(const Navigation& nav, float x, float y, NearCells& memo) {
    const bool same_x = memo.known && memo.x_lo <= x && x <= memo.x_hi;
    const bool same_y = memo.known && memo.y_lo <= y && y <= memo.y_hi;
    memo.changed = false;
    if (same_x && same_y) return memo.areals;
    const auto [x0, y0, x1, y1] = nav.bounds;
    std::array<std::optional<std::uint64_t>, 3> columns = memo.columns, rows = memo.rows;
    if (!same_x) {
        const float w = (x1 - x0) / static_cast<float>(std::max<std::uint32_t>(nav.map.columns, 1));
        for (int i = -1; i <= 1; ++i)
            columns[static_cast<std::size_t>(i + 1)] =
                grid_line_at(x + static_cast<float>(i) * w, x0, x1, nav.map.columns);
        std::tie(memo.x_lo, memo.x_hi) = same_lines_about(x, w, x0, x1, nav.map.columns, columns);
    }
    if (!same_y) {
        const float h = (y1 - y0) / static_cast<float>(std::max<std::uint32_t>(nav.map.rows, 1));
        for (int i = -1; i <= 1; ++i)
            rows[static_cast<std::size_t>(i + 1)] = grid_line_at(y + static_cast<float>(i) * h, y0, y1, nav.map.rows);
        std::tie(memo.y_lo, memo.y_hi) = same_lines_about(y, h, y0, y1, nav.map.rows, rows);
    }
    memo.changed = !(memo.known && columns == memo.columns && rows == memo.rows);
    if (!memo.changed) return memo.areals;
    std::array<const std::vector<std::uint16_t>*, 9> cells{};
    for (std::size_t i = 0, n = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) cells[n++] = formats::areal_cell(nav.map, columns[i], rows[j]);
    memo.columns = columns;
    memo.rows = rows;
    memo.known = true;
    memo.areals.clear();
    for (const auto* cell : cells) {
        if (!cell) continue;
        for (const std::uint16_t a : *cell)
            if (std::find(memo.areals.begin(), memo.areals.end(), a) == memo.areals.end()) memo.areals.push_back(a);
    }
    return memo.areals;
}

namespace {

std::vector<std::uint16_t> areals_near(const Navigation& nav, float x, float y) {
    NearCells memo;
    return areals_near(nav, x, y, memo);
}

// The first triangle of the near areals' lists that holds (x, y).
std::optional<std::uint32_t> triangle_at(Navigation& nav, float x, float y, const CutLog* log,
                                         TriangleLocator* locator) {
    const std::vector<std::uint16_t> areals = areals_near(nav, x, y);
    if (locator && locator->usable() && log && std::isfinite(x) && std::isfinite(y)) {
        locator->catch_up(nav, log->rewritten);
        return locator->locate(nav, x, y, areals);
    }
    for (const std::uint16_t a : areals)
        if (a < nav.areal_triangles.size())
            for (const std::uint32_t t : nav.areal_triangles[a])
                if (triangle_contains(nav.triangles[t], x, y)) return t;
    return std::nullopt;
}

InsertedPoint insert_point(Navigation& nav, float x, float y, CutLog* log, TriangleLocator* locator = nullptr) {
    const glm::vec2 p{x, y};
    const std::optional<std::uint32_t> found = triangle_at(nav, x, y, log, locator);
    if (!found) return {};
    const std::uint32_t t = *found;
    const NavTriangle tri = nav.triangles[t];
    for (const auto& c : tri.corners)
        if (shorter_than(glm::vec2(c) - p, 0.05f)) return {true, c};
    for (int k = 0; k < 3; ++k) {
        const glm::vec3 s = tri.corners[k], e = tri.corners[(k + 1) % 3];
        const glm::vec2 d = glm::vec2(e) - glm::vec2(s);
        const float param =
            std::min(std::max(0.0f, glm::dot(p - glm::vec2(s), d) / std::max(glm::dot(d, d), 1e-9f)), 1.0f);
        const glm::vec2 q = glm::vec2(s) + param * d;
        if (shorter_than(q - p, 0.010000001f)) {
            const glm::vec3 point{q, s.z * (1 - param) + e.z * param};
            split_shared(nav, t, k, point, log);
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
    rewrite_piece(nav, log, t, NavTriangle{{k0, first, second}, {}, tri.areal, {a, b, point}});
    append_piece(nav, one);
    append_piece(nav, two);
    widen_box(nav, tri.areal, point);
    rename_neighbour(nav, k1, t, first, log);
    rename_neighbour(nav, k2, t, second, log);
    return {true, point};
}

// The step the walk takes through triangle t from its corner j at c, or none when t does not decide
// the step (the next triangle is tried).
std::optional<std::optional<glm::vec2>> walk_from_corner(Navigation& nav, std::uint32_t t, int j, glm::vec2 c,
                                                         glm::vec2 target, glm::vec2 d, CutLog* log) {
    const auto corners = nav.triangles[t].corners;
    const std::optional<glm::vec2> done;
    const glm::vec3 n3 = corners[(j + 1) % 3], v3 = corners[(j + 2) % 3];
    const glm::vec2 n{n3}, v{v3};
    if (shorter_than(n - target, 0.05f) || shorter_than(v - target, 0.05f)) return done;
    auto ahead = [&](glm::vec2 q) {
        return glm::dot(d, q - c) > 0 && std::abs(cross2(q - c, d)) <= 0.0001f * glm::length(q - c) * glm::length(d);
    };
    if (ahead(n)) return n;
    if (ahead(v)) return v;
    const float e = d.x * (v.y - n.y) - d.y * (v.x - n.x);
    if (cross2(n - c, d) > 0 && cross2(v - c, d) < 0 && std::abs(e) >= 1e-9f) {
        const float lambda = std::clamp(cross2(n - c, d) / e, 0.0f, 1.0f);
        const glm::vec2 x = n * (1 - lambda) + v * lambda;
        if (glm::length(x - c) > glm::length(d) + 0.05f) return done;
        if (shorter_than(x - n, 0.05f)) return n;
        if (shorter_than(x - v, 0.05f)) return v;
        split_shared(nav, t, (j + 1) % 3, {x, n3.z * (1 - lambda) + v3.z * lambda}, log);
        return x;
    }
    return std::nullopt;
}

// One step of the walk along an outline edge: the next current point, or none when the edge is
// done or given up.
std::optional<glm::vec2> edge_walk_step(Navigation& nav, glm::vec2 c, glm::vec2 target, CutLog& log,
                                        CornerIndex& index, NearCells& near) {
    if (shorter_than(c - target, 0.05f)) return std::nullopt;
    const glm::vec2 d = target - c;
    const std::vector<std::uint16_t>& areals = areals_near(nav, c.x, c.y, near);
    // The same areals as the last step's were filed then.
    if (near.changed)
        for (const std::uint16_t a : areals) index.file_areal(nav, a);
    if (index.usable()) {
        for (const std::uint32_t t : index.at_corner(nav, c, areals))
            if (const auto next = walk_from_corner(nav, t, corner_at(nav.triangles[t].corners, c), c, target, d, &log)) {
                index.sync(nav, log.rewritten);
                return *next;
            }
        return std::nullopt;
    }
    // The lists are read in place: the only change to them (a split) ends the step.
    for (const std::uint16_t a : areals)
        if (a < nav.areal_triangles.size())
            for (const std::uint32_t t : nav.areal_triangles[a])
                if (const int j = corner_at(nav.triangles[t].corners, c); j >= 0)
                    if (const auto next = walk_from_corner(nav, t, j, c, target, d, &log)) return *next;
    return std::nullopt;
}

void walk_edge(Navigation& nav, glm::vec2 from, glm::vec2 to, CutLog& log, CornerIndex& index, NearCells& near) {
    glm::vec2 c = from;
    for (int step = 0; step < kEdgeWalkSteps; ++step) {
        const auto next = edge_walk_step(nav, c, to, log, index, near);
        if (!next) return;
        c = *next;
    }
}

glm::vec2 centroid_of(const NavTriangle& tri) {
    return (glm::vec2(tri.corners[0]) + glm::vec2(tri.corners[1]) + glm::vec2(tri.corners[2])) / 3.0f;
}

void remove_inside(Navigation& nav, const std::vector<Outline>& outlines) {
    const std::vector<bool> removed = blocked_triangles(nav, outlines);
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

// Whether the graph and the boxes describe the triangles as they were before the cut, so that the
// cut can mend the graph where it changed instead of building it again.
bool graph_mendable(const Navigation& nav) {
    const std::size_t areals = nav.map.areals.size();
    const auto [x0, y0, x1, y1] = nav.bounds;
    // Corner keys saturate far out, where equal keys no longer mean near positions.
    const bool near = std::fabs(x0) < 1e15f && std::fabs(y0) < 1e15f && std::fabs(x1) < 1e15f && std::fabs(y1) < 1e15f;
    return near && nav.areal_boxes.size() == areals && nav.areal_triangles.size() == areals &&
           nav.cut_areals.size() == areals && nav.triangle_node.size() == nav.triangles.size() &&
           nav.boundary_keys.size() == nav.corner_keys.size();
}

bool boxes_meet(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

std::array<float, 4> padded(std::array<float, 4> b) {
    // Covers the rounding of a centroid or an edge crossing near the box.
    const float m = 1e-4f * std::max({std::fabs(b[0]), std::fabs(b[1]), std::fabs(b[2]), std::fabs(b[3])}) + 1e-3f;
    return {b[0] - m, b[1] - m, b[2] + m, b[3] + m};
}

struct KeyPair {
    std::int64_t x, y;
    bool operator==(const KeyPair&) const = default;
};
KeyPair key_of(glm::vec3 c) { return {key_coordinate(c.x), key_coordinate(c.y)}; }
// The key group of each position met, in one open-addressed table: a mend inserts a group for
// every corner it looks at, far too many for a node a group.
class KeyGroups {
public:
    KeyGroups() : slots_(1024) {}
    bool contains(const KeyPair& k) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = slot_of(k) & mask; slots_[s].used; s = (s + 1) & mask)
            if (slots_[s].key == k) return true;
        return false;
    }
    // The group of k, given `group` when k had none; and whether it was given.
    std::pair<std::uint32_t, bool> try_emplace(const KeyPair& k, std::uint32_t group) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        std::size_t s = slot_of(k) & mask;
        for (; slots_[s].used; s = (s + 1) & mask)
            if (slots_[s].key == k) return {slots_[s].group, false};
        slots_[s] = {k, group, true};
        ++used_;
        return {group, true};
    }
    void emplace(const KeyPair& k, std::uint32_t group) { try_emplace(k, group); }

private:
    struct Slot {
        KeyPair key{0, 0};
        std::uint32_t group = 0;
        bool used = false;
    };
    static std::size_t slot_of(const KeyPair& k) {
        std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(k.y);
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9u;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& o : old) {
            if (!o.used) continue;
            std::size_t s = slot_of(o.key) & mask;
            while (slots_[s].used) s = (s + 1) & mask;
            slots_[s] = o;
        }
    }
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// A triangle's state in one mend: changed or appended by the splits, in an areal that lost, gained
// or changed triangles.
constexpr std::uint8_t kFresh = 1, kTouched = 2;

// The areals a mend looks into, from a pass over the boxes: the open ones whose box meets an
// outline's box (their triangles may lie inside), and those whose box holds a position that has no
// key group yet (their corners may carry its key).
struct NearAreals {
    std::vector<std::uint32_t> outlined;
    std::vector<std::uint32_t> keyed;
};

NearAreals near_areals(const Navigation& nav, const std::vector<Outline>& outlines, std::vector<glm::vec2> open) {
    constexpr float big = std::numeric_limits<float>::max();
    std::vector<std::array<float, 4>> boxes;
    for (const auto& o : outlines) {
        std::array<float, 4> b{big, big, -big, -big};
        for (const auto& p : o) {
            b[0] = std::min(b[0], p.x);
            b[1] = std::min(b[1], p.y);
            b[2] = std::max(b[2], p.x);
            b[3] = std::max(b[3], p.y);
        }
        boxes.push_back(padded(b));
    }
    std::sort(open.begin(), open.end(), [](glm::vec2 a, glm::vec2 b) { return a.x < b.x; });
    std::array<float, 4> open_box{big, big, -big, -big};
    for (const auto p : open) open_box = {std::min(open_box[0], p.x), std::min(open_box[1], p.y),
                                          std::max(open_box[2], p.x), std::max(open_box[3], p.y)};
    // A first pass with the one box that holds every query, wide enough for the rounding of the
    // open positions' margin, keeps the areals that may meet one.
    std::array<float, 4> any{big, big, -big, -big};
    for (const auto& b : boxes) any = {std::min(any[0], b[0]), std::min(any[1], b[1]), std::max(any[2], b[2]), std::max(any[3], b[3])};
    if (!open.empty()) {
        const float e = 0.05f + 1e-5f * std::max({std::fabs(open_box[0]), std::fabs(open_box[1]), std::fabs(open_box[2]),
                                                  std::fabs(open_box[3])});
        any = {std::min(any[0], open_box[0] - e), std::min(any[1], open_box[1] - e), std::max(any[2], open_box[2] + e),
               std::max(any[3], open_box[3] + e)};
    }
    const auto& areal_boxes = nav.areal_boxes;
    std::vector<std::uint32_t> maybe(areal_boxes.size());
    std::size_t maybe_count = 0;
    // padded() written out, so that the loop needs no call and no list.
    for (std::uint32_t a = 0; a < areal_boxes.size(); ++a) {
        const auto& b = areal_boxes[a];
        const float m =
            1e-4f * std::max(std::max(std::max(std::fabs(b[0]), std::fabs(b[1])), std::fabs(b[2])), std::fabs(b[3])) +
            1e-3f;
        maybe[maybe_count] = a;
        maybe_count += (b[0] - m <= any[2]) & (any[0] <= b[2] + m) & (b[1] - m <= any[3]) & (any[1] <= b[3] + m);
    }
    NearAreals out;
    for (std::size_t i = 0; i < maybe_count; ++i) {
        const std::uint32_t a = maybe[i];
        const auto box = padded(areal_boxes[a]);
        // The box first: the areal's own record lies far off in memory.
        if (std::any_of(boxes.begin(), boxes.end(), [&](const auto& b) { return boxes_meet(box, b); }) &&
            areal_is_open(nav, a))
            out.outlined.push_back(a);
        // The open positions within 0.02 of the padded box, found by x in the sorted list.
        const float x0 = box[0] - 0.02f, x1 = box[2] + 0.02f, y0 = box[1] - 0.02f, y1 = box[3] + 0.02f;
        if (open.empty() || open_box[2] < x0 || open_box[0] > x1 || open_box[3] < y0 || open_box[1] > y1) continue;
        const auto first = std::lower_bound(open.begin(), open.end(), x0, [](glm::vec2 p, float x) { return p.x < x; });
        for (auto it = first; it != open.end() && it->x <= x1; ++it)
            if (it->y >= y0 && it->y <= y1) {
                out.keyed.push_back(a);
                break;
            }
    }
    return out;
}

// The outlines by the grid cells their boxes cover, so that a centroid meets only the outlines
// that can hold it: a point outside an outline's box, widened past the rounding of the crossing
// test, is outside the outline. Outlines with points that are not finite are always tested.
class OutlineGrid {
public:
    explicit OutlineGrid(const std::vector<Outline>& outlines) : outlines_(outlines) {
        constexpr float big = std::numeric_limits<float>::max();
        std::array<float, 4> all{big, big, -big, -big};
        boxes_.reserve(outlines.size());
        for (std::uint32_t i = 0; i < outlines.size(); ++i) {
            std::array<float, 4> b{big, big, -big, -big};
            bool finite = true;
            for (const auto& q : outlines[i]) {
                finite = finite && std::isfinite(q.x) && std::isfinite(q.y);
                b = {std::min(b[0], q.x), std::min(b[1], q.y), std::max(b[2], q.x), std::max(b[3], q.y)};
            }
            if (!finite || outlines[i].empty()) {
                loose_.push_back(i);
                boxes_.push_back({});
                continue;
            }
            b = padded(b);
            boxes_.push_back(b);
            all = {std::min(all[0], b[0]), std::min(all[1], b[1]), std::max(all[2], b[2]), std::max(all[3], b[3])};
        }
        if (loose_.size() == outlines.size()) return;
        side_ = static_cast<std::uint32_t>(std::clamp(3.0 * std::sqrt(static_cast<double>(outlines.size())), 1.0, 128.0));
        x0_ = all[0];
        y0_ = all[1];
        // Kept as inverses: a cell is found by a product.
        w_ = 1.0f / std::max((all[2] - all[0]) / static_cast<float>(side_), 1e-30f);
        h_ = 1.0f / std::max((all[3] - all[1]) / static_cast<float>(side_), 1e-30f);
        all_ = all;
        std::vector<std::uint32_t> count(std::size_t{side_} * side_ + 1, 0);
        const auto each_cell = [&](std::uint32_t i, auto&& f) {
            const auto& b = boxes_[i];
            for (std::uint32_t cx = cell(b[0], x0_, w_); cx <= cell(b[2], x0_, w_); ++cx)
                for (std::uint32_t cy = cell(b[1], y0_, h_); cy <= cell(b[3], y0_, h_); ++cy) f(cy * side_ + cx);
        };
        for (std::uint32_t i = 0; i < outlines.size(); ++i)
            if (!is_loose(i)) each_cell(i, [&](std::uint32_t c) { ++count[c + 1]; });
        for (std::size_t c = 1; c < count.size(); ++c) count[c] += count[c - 1];
        start_ = count;
        items_.resize(count.back());
        for (std::uint32_t i = 0; i < outlines.size(); ++i)
            if (!is_loose(i)) each_cell(i, [&](std::uint32_t c) { items_[count[c]++] = i; });
    }

    bool contains(glm::vec2 p) const {
        for (const std::uint32_t i : loose_)
            if (outline_contains(outlines_[i], p)) return true;
        if (!side_ || !(p.x >= all_[0] && p.x <= all_[2] && p.y >= all_[1] && p.y <= all_[3])) return false;
        const std::uint32_t c = cell(p.y, y0_, h_) * side_ + cell(p.x, x0_, w_);
        for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k) {
            const auto& b = boxes_[items_[k]];
            if (p.x >= b[0] && p.x <= b[2] && p.y >= b[1] && p.y <= b[3] && outline_contains(outlines_[items_[k]], p))
                return true;
        }
        return false;
    }

private:
    // Monotone in v, so a point inside a box falls in one of the box's cells.
    std::uint32_t cell(float v, float from, float inverse) const {
        const float f = (v - from) * inverse;
        return f <= 0 ? 0u : std::min(side_ - 1, static_cast<std::uint32_t>(std::min(f, 1e9f)));
    }
    bool is_loose(std::uint32_t i) const { return std::binary_search(loose_.begin(), loose_.end(), i); }

    const std::vector<Outline>& outlines_;
    std::vector<std::array<float, 4>> boxes_;
    std::vector<std::uint32_t> loose_;
    std::uint32_t side_ = 0;
    float x0_ = 0, y0_ = 0, w_ = 1, h_ = 1;  // w_ and h_: cells per metre
    std::array<float, 4> all_{};
    std::vector<std::uint32_t> start_, items_;
};

// The triangles, ascending, of the given areals whose centroid lies inside one of the outlines.
std::vector<std::uint32_t> triangles_inside(const Navigation& nav, const std::vector<Outline>& outlines,
                                            const std::vector<std::uint32_t>& areals) {
    std::vector<std::uint32_t> out;
    std::vector<std::size_t> runs{0};  // where each areal's triangles start in `out`
    const OutlineGrid grid(outlines);
    for (const std::uint32_t a : areals) {
        for (const std::uint32_t t : nav.areal_triangles[a])
            if (grid.contains(centroid_of(nav.triangles[t]))) out.push_back(t);
        runs.push_back(out.size());
    }
    // The lists ascend as a rule: their runs are merged, not sorted.
    for (std::size_t r = 1; r < runs.size(); ++r)
        if (!std::is_sorted(out.begin() + static_cast<std::ptrdiff_t>(runs[r - 1]),
                            out.begin() + static_cast<std::ptrdiff_t>(runs[r]))) {
            std::sort(out.begin(), out.end());
            return out;
        }
    for (std::size_t width = 1; width + 1 < runs.size(); width *= 2)
        for (std::size_t r = 0; r + width + 1 < runs.size(); r += 2 * width) {
            const auto at = [&](std::size_t i) {
                return out.begin() + static_cast<std::ptrdiff_t>(runs[std::min(i, runs.size() - 1)]);
            };
            std::inplace_merge(at(r), at(r + width), at(r + 2 * width));
        }
    return out;
}

// Gives the corners of the changed and appended triangles (`fresh`) key groups: the old key of an
// equal position where one survives on an unchanged triangle (of the `keyed` areals) or is known
// from a changed one, else a new group (numbered from the old key count) shared by equal
// positions. Writes the groups into the triangles' keys and answers the number of groups.
std::uint32_t group_fresh_corners(Navigation& nav, KeyGroups& group, const std::vector<std::uint32_t>& fresh,
                                  const std::vector<std::uint8_t>& state, const std::vector<std::uint32_t>& keyed) {
    for (const std::uint32_t a : keyed)
        for (const std::uint32_t t : nav.areal_triangles[a]) {
            if (state[t] & kFresh) continue;
            const auto& tri = nav.triangles[t];
            for (int k = 0; k < 3; ++k) group.emplace(key_of(tri.corners[k]), tri.keys[k]);
        }
    auto next = static_cast<std::uint32_t>(nav.corner_keys.size());
    for (const std::uint32_t t : fresh)
        for (int k = 0; k < 3; ++k) {
            const auto [value, added] = group.try_emplace(key_of(nav.triangles[t].corners[k]), next);
            if (added) ++next;
            nav.triangles[t].keys[k] = value;
        }
    return next;
}

// New triangle indices after the removal: those below the first removed triangle keep theirs,
// those past the last one move down by the count removed; only the span between needs a table.
struct Renaming {
    std::uint32_t first = 0;
    std::uint32_t shift = 0;
    std::vector<std::uint32_t> span;  // from `first` to the last removed: the new index, or kNone

    Renaming(const std::vector<std::uint32_t>& removed, std::uint32_t total)
        : first(removed.empty() ? total : removed.front()), shift(static_cast<std::uint32_t>(removed.size())),
          span(removed.empty() ? 0 : removed.back() - first + 1) {
        std::size_t r = 0;
        std::uint32_t next = first;
        for (std::uint32_t t = first; t < first + span.size(); ++t) {
            if (r < removed.size() && removed[r] == t) {
                span[t - first] = kNone;
                ++r;
            } else {
                span[t - first] = next++;
            }
        }
    }
    // For t from `first` on.
    std::uint32_t moved(std::uint32_t t) const {
        const std::uint32_t i = t - first;
        return i < span.size() ? span[i] : t - shift;
    }
    std::uint32_t operator()(std::uint32_t t) const { return t < first ? t : moved(t); }
};

// Marks by index, with the list of those marked in the order they were first marked.
struct Marks {
    std::vector<std::uint8_t> on;
    std::vector<std::uint32_t> list;

    explicit Marks(std::size_t n) : on(n, 0) {}
    void set(std::uint32_t i) {
        if (on[i]) return;
        on[i] = 1;
        list.push_back(i);
    }
};

// What the mend knows of one cut before it compacts.
struct MendInput {
    std::uint32_t total = 0;
    std::vector<std::uint32_t> fresh;  // changed and appended triangles, ascending
    std::vector<std::uint8_t> state;  // by triangle: kFresh, kTouched (its areal lost, gained or changed triangles)
    std::vector<std::uint32_t> removed;
    std::uint32_t before = 0;  // triangles before the cut, which triangle_node still describes
    std::vector<std::uint32_t> number;  // by key group: its new key, once met
    std::uint32_t keys = 0;  // keys numbered so far
    std::uint32_t keys_from = 0;  // triangles from here on may change their keys
    bool mutual = false;  // every neighbour names its triangle back
};

// What compacting the triangles found out.
struct Compacted {
    std::vector<std::uint32_t> lost;  // new indices of triangles that lost a neighbour
    Marks dirty;  // old nodes of untouched areals that border a touched one
    // By areal, old node and key group: whether its list holds a moved unchanged triangle.
    std::vector<std::uint8_t> areal_moved, node_moved, key_moved;
};

// Renames the neighbours of a kept triangle, noting its node as dirty when it watches for a
// touched neighbour; answers whether it lost one.
bool rename_neighbours(NavTriangle& tri, const MendInput& in, const Renaming& renamed, bool watch,
                       std::uint32_t old_node, Marks& dirty) {
    bool lost = false;
    for (auto& nb : tri.neighbours) {
        if (!nb) continue;
        const std::uint32_t v = *nb;
        if (watch && (in.state[v] & kTouched)) dirty.set(old_node);
        if (v < renamed.first) continue;
        const std::uint32_t m = renamed.moved(v);
        if (m == kNone) {
            nb.reset();
            lost = true;
        } else {
            nb = m;
        }
    }
    return lost;
}

// Without branches: whether a key is met first is hard to foresee.
void renumber_keys(NavTriangle& tri, MendInput& in) {
    for (auto& k : tri.keys) {
        const std::uint32_t n = in.number[k];
        const bool first = n == kNone;
        const std::uint32_t m = first ? in.keys : n;
        in.number[k] = m;
        in.keys += first ? 1 : 0;
        k = m;
    }
}

// The triangles below the first removed one stay where they are: their neighbours from it on are
// renamed, their keys from `keys_from` on, and touched ones leave their node.
void rename_front(Navigation& nav, MendInput& in, const Renaming& renamed, Compacted& out) {
    auto& node_of = nav.triangle_node;
    for (std::uint32_t t = 0; t < renamed.first; ++t) {
        NavTriangle& tri = nav.triangles[t];
        const std::uint8_t state = in.state[t];
        const bool watch = state == 0;
        if (rename_neighbours(tri, in, renamed, watch, watch ? node_of[t] : 0, out.dirty)) out.lost.push_back(t);
        if (t >= in.keys_from) renumber_keys(tri, in);
        if (state & kTouched) node_of[t] = kNone;
    }
}

// Triangle t (from `first` on), now `to` (kNone when removed): the triangles below `first` that
// name it are told so. With mutual links they are t's own neighbours.
void rename_links_back(Navigation& nav, const NavTriangle& tri, std::uint32_t t, std::uint32_t to, std::uint32_t first,
                       Compacted& out) {
    for (const auto& nb : tri.neighbours) {
        if (!nb || *nb >= first) continue;
        const std::uint32_t v = *nb;
        for (auto& back : nav.triangles[v].neighbours) {
            if (back != t) continue;
            if (to == kNone) {
                back.reset();
                out.lost.push_back(v);
            } else {
                back = to;
            }
        }
    }
}

// The same as rename_front when links are mutual, touching only what borders the moved and the
// touched triangles: the front's links into the moved part are renamed from that side, and the
// nodes bordering a touched areal are the untouched neighbours of its triangles.
void leave_front_in_place(Navigation& nav, MendInput& in, const Renaming& renamed,
                          const std::vector<std::uint32_t>& touched, Compacted& out) {
    auto& node_of = nav.triangle_node;
    for (const std::uint32_t a : touched)
        for (const std::uint32_t t : nav.areal_triangles[a])
            for (const auto& nb : nav.triangles[t].neighbours)
                if (nb && in.state[*nb] == 0) out.dirty.set(node_of[*nb]);
    for (const std::uint32_t r : in.removed) rename_links_back(nav, nav.triangles[r], r, kNone, renamed.first, out);
    for (std::uint32_t t = in.keys_from; t < renamed.first; ++t) renumber_keys(nav.triangles[t], in);
    for (const std::uint32_t a : touched)
        for (const std::uint32_t t : nav.areal_triangles[a])
            if (t < renamed.first) node_of[t] = kNone;
}

// One pass over the triangles in index order: drops the removed ones, moves the rest down,
// renumbers their neighbours and their keys (by first appearance, from `keys_from` on), and moves
// triangle_node with them (a slot is read before it is written), emptied for the touched areals.
// Below the first removed triangle nothing moves; beyond it the runs between removed triangles
// move in blocks that stay in the cache for the renaming.
Compacted compact_triangles(Navigation& nav, MendInput& in, const Renaming& renamed,
                            const std::vector<std::uint32_t>& touched) {
    const std::size_t old_nodes = nav.nodes.size();
    Compacted out{{}, Marks(old_nodes), std::vector<std::uint8_t>(nav.map.areals.size(), 0),
                  std::vector<std::uint8_t>(old_nodes, 0), std::vector<std::uint8_t>(in.number.size(), 0)};
    const auto count = static_cast<std::uint32_t>(in.total - in.removed.size());
    const std::uint32_t before = in.before;
    auto& node_of = nav.triangle_node;
    node_of.resize(std::max(before, count));
    if (in.mutual) {
        leave_front_in_place(nav, in, renamed, touched, out);
    } else {
        rename_front(nav, in, renamed, out);
    }
    constexpr std::uint32_t block = 256;
    const std::uint32_t first = renamed.first, shift = renamed.shift;
    const std::uint32_t* const span = renamed.span.data();
    const auto span_size = static_cast<std::uint32_t>(renamed.span.size());
    const bool mutual = in.mutual;
    std::size_t r = 0;
    std::uint32_t w = renamed.first;
    for (std::uint32_t t = renamed.first; t < in.total;) {
        if (r < in.removed.size() && in.removed[r] == t) {
            ++r;
            ++t;
            continue;
        }
        const std::uint32_t run_end = r < in.removed.size() ? in.removed[r] : in.total;
        const std::uint32_t end = std::min(run_end, t + block);
        const auto triangles = nav.triangles.begin();
        if (w != t) std::copy(triangles + t, triangles + end, triangles + w);
        // The byte stores of the marks may alias anything, so what the loop reads stays in locals.
        const std::uint8_t* const state_of = in.state.data();
        std::uint8_t* const areal_moved = out.areal_moved.data();
        std::uint8_t* const node_moved = out.node_moved.data();
        std::uint8_t* const key_moved = out.key_moved.data();
        std::uint32_t* const number = in.number.data();
        std::uint32_t* const node_slots = node_of.data();
        NavTriangle* const tris = nav.triangles.data();
        const std::size_t areal_count = out.areal_moved.size();
        std::uint32_t keys = in.keys;
        for (; t < end; ++t, ++w) {
            NavTriangle& tri = tris[w];
            const std::uint8_t state = state_of[t];
            const std::uint32_t old_node = t < before ? node_slots[t] : kNone;
            if (mutual) rename_links_back(nav, tri, t, renamed.moved(t), first, out);
            if (!(state & kFresh)) {
                if (tri.areal < areal_count) areal_moved[tri.areal] = 1;
                node_moved[old_node] = 1;
                for (const auto k : tri.keys) key_moved[k] = 1;
            }
            const bool watch = state == 0 && !mutual;
            bool lost = false;
            for (auto& nb : tri.neighbours) {
                if (!nb) continue;
                const std::uint32_t v = *nb;
                if (watch && (state_of[v] & kTouched)) out.dirty.set(old_node);
                if (v < first) continue;
                const std::uint32_t i = v - first;
                const std::uint32_t m = i < span_size ? span[i] : v - shift;
                if (m == kNone) {
                    nb.reset();
                    lost = true;
                } else {
                    nb = m;
                }
            }
            if (lost) out.lost.push_back(w);
            for (auto& k : tri.keys) {
                const std::uint32_t n = number[k];
                const bool met_first = n == kNone;
                const std::uint32_t m = met_first ? keys : n;
                number[k] = m;
                keys += met_first ? 1 : 0;
                k = m;
            }
            node_slots[w] = (state & kTouched) ? kNone : old_node;
        }
        in.keys = keys;
    }
    nav.triangles.resize(count);
    node_of.resize(count);
    return out;
}

// Renames the triangles in the lists marked `moved` and not `skip`. The lists lie apart on the
// heap, so each is fetched a few lists before it is read.
template <typename ListOf>
void rename_lists(const std::vector<std::uint8_t>& moved, const std::vector<std::uint8_t>& skip,
                  const Renaming& renamed, ListOf&& list_of) {
    constexpr std::uint32_t ahead = 8;
    const auto count = static_cast<std::uint32_t>(moved.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i + ahead < count && moved[i + ahead]) __builtin_prefetch(list_of(i + ahead).data(), 1);
        if (!moved[i] || skip[i]) continue;
        for (auto& t : list_of(i))
            if (t >= renamed.first) t = renamed.moved(t);
    }
}

void mend_areal_lists(Navigation& nav, const Marks& touched, const Compacted& comp, const Renaming& renamed) {
    for (const std::uint32_t a : touched.list) {
        auto& list = nav.areal_triangles[a];
        std::size_t w = 0;
        for (const std::uint32_t t : list)
            if (const std::uint32_t m = renamed(t); m != kNone) list[w++] = m;
        list.resize(w);
    }
    rename_lists(comp.areal_moved, touched.on, renamed, [&](std::uint32_t a) -> auto& { return nav.areal_triangles[a]; });
}

// Whether the old groups from `from` on that survive keep their order in the new numbers.
bool keep_order(const std::vector<std::uint32_t>& number, std::uint32_t from, std::uint32_t old_count) {
    std::uint32_t last = kNone;
    for (std::uint32_t g = from; g < old_count; ++g) {
        const std::uint32_t k = number[g];
        if (k == kNone) continue;
        if (last != kNone && k <= last) return false;
        last = k;
    }
    return true;
}

// Old groups that move down go first, from the front, those that move up from the back: with their
// order kept, each lands on a slot already moved from. A dropped group's list is empty by then.
void move_groups_in_place(Navigation& nav, const std::vector<std::uint32_t>& number, std::uint32_t from,
                          std::uint32_t old_count, std::uint32_t keys) {
    auto& lists = nav.corner_keys;
    auto& edge = nav.boundary_keys;
    if (keys > old_count) {
        lists.resize(keys);
        edge.resize(keys, 0);
    }
    for (std::uint32_t g = from; g < old_count; ++g)
        if (const std::uint32_t k = number[g]; k != kNone && k < g) {
            lists[k] = std::move(lists[g]);
            edge[k] = edge[g];
        }
    for (std::uint32_t g = old_count; g-- > from;)
        if (const std::uint32_t k = number[g]; k != kNone && k > g) {
            lists[k] = std::move(lists[g]);
            edge[k] = edge[g];
        }
    // The new groups start empty.
    for (std::uint32_t g = old_count; g < number.size(); ++g)
        if (const std::uint32_t k = number[g]; k != kNone) {
            lists[k].clear();
            edge[k] = 0;
        }
    lists.resize(keys);
    edge.resize(keys);
}

void move_groups(Navigation& nav, const std::vector<std::uint32_t>& number, std::uint32_t from,
                 std::uint32_t old_count, std::uint32_t keys) {
    auto& lists = nav.corner_keys;
    auto& edge = nav.boundary_keys;
    std::vector<std::vector<std::uint32_t>> moved(keys > from ? keys - from : 0);
    std::vector<std::uint8_t> moved_edge(moved.size(), 0);
    for (std::uint32_t g = from; g < old_count; ++g) {
        const std::uint32_t k = number[g];
        if (k == kNone) continue;
        moved[k - from] = std::move(lists[g]);
        moved_edge[k - from] = edge[g];
    }
    if (from == 0) {
        lists = std::move(moved);
        edge = std::move(moved_edge);
    } else {
        lists.resize(keys);
        edge.resize(keys);
        for (std::uint32_t k = from; k < keys; ++k) {
            lists[k] = std::move(moved[k - from]);
            edge[k] = moved_edge[k - from];
        }
    }
}

// Corner keys in their new numbers: the lists of unchanged groups only renamed, those of the
// regrouped ones without their changed and removed triangles and with the fresh ones merged in.
void mend_corner_keys(Navigation& nav, const MendInput& in, const Compacted& comp, const Renaming& renamed,
                      const Marks& regroup) {
    auto& lists = nav.corner_keys;
    auto& edge = nav.boundary_keys;
    const auto old_count = static_cast<std::uint32_t>(lists.size());
    for (const std::uint32_t g : regroup.list) {
        if (g >= old_count) continue;
        auto& list = lists[g];
        std::size_t w = 0;
        for (const std::uint32_t t : list)
            if (const std::uint32_t m = renamed(t); m != kNone && !(in.state[t] & kFresh)) list[w++] = m;
        list.resize(w);
    }
    rename_lists(comp.key_moved, regroup.on, renamed, [&](std::uint32_t g) -> auto& { return lists[g]; });
    // Groups below `from` keep their numbers; the rest move to theirs, in place when the old
    // groups keep their order (the usual case: a cut only shifts them), else through a spare list.
    std::uint32_t from = 0;
    while (from < old_count && in.number[from] == from) ++from;
    if (lists.capacity() < in.keys) from = 0;  // all move anyway: once, into the larger list
    if (from > 0 && keep_order(in.number, from, old_count)) {
        move_groups_in_place(nav, in.number, from, old_count, in.keys);
    } else {
        move_groups(nav, in.number, from, old_count, in.keys);
    }

    Marks recheck(in.keys);
    for (const std::uint32_t g : regroup.list)
        if (g < old_count && in.number[g] != kNone) recheck.set(in.number[g]);
    // (key, triangle) packed in one word: the same order, sorted faster than pairs.
    std::vector<std::uint64_t> entries;
    entries.reserve(3 * in.fresh.size());
    for (const std::uint32_t t : in.fresh)
        if (const std::uint32_t m = renamed(t); m != kNone)
            for (const auto k : nav.triangles[m].keys) entries.push_back(std::uint64_t{k} << 32 | m);
    std::sort(entries.begin(), entries.end());
    for (std::size_t i = 0; i < entries.size();) {
        const auto k = static_cast<std::uint32_t>(entries[i] >> 32);
        auto& list = lists[k];
        const std::size_t kept = list.size();
        for (; i < entries.size() && entries[i] >> 32 == k; ++i) list.push_back(static_cast<std::uint32_t>(entries[i]));
        std::inplace_merge(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
        recheck.set(k);
    }
    for (const std::uint32_t t : comp.lost)
        for (const auto k : nav.triangles[t].keys) recheck.set(k);
    for (const std::uint32_t k : recheck.list) {
        std::uint8_t on_edge = 0;
        for (const std::uint32_t t : lists[k]) {
            const auto& tri = nav.triangles[t];
            for (int c = 0; c < 3; ++c)
                if (tri.keys[c] == k && (!tri.neighbours[c] || !tri.neighbours[(c + 2) % 3])) on_edge = 1;
        }
        edge[k] = on_edge;
    }
}

// Marks triangle_node entries of refilled nodes: the node's place in the fill, from here on.
constexpr std::uint32_t kFilled = std::uint32_t{1} << 31;

// The touched areals filled again, areal by areal, each node with its centre; triangle_node marks
// their triangles with kFilled plus the node's place in the answer.
std::vector<NavGraphNode> refill_touched(Navigation& nav, const std::vector<std::uint32_t>& touched) {
    std::vector<NavGraphNode> filled;
    std::vector<std::uint32_t> stack;
    for (const std::uint32_t a : touched) {
        const std::size_t from = filled.size();
        for (const std::uint32_t t : nav.areal_triangles[a])
            if (nav.triangle_node[t] == kNone) fill_node(nav, filled, t, stack, kFilled);
        for (std::size_t j = from; j < filled.size(); ++j) place_centre(nav, filled[j], filled.size() - from == 1);
    }
    return filled;
}

// Where the nodes go. A refilled node goes where a fill over all triangles would start it: after
// the kept nodes that start before it. Old nodes start in ascending order, so the old index of its
// first triangle finds them. Old nodes keep their numbers up to the first that is dropped or has
// a refilled node put before it.
struct NodePlaces {
    std::vector<std::uint32_t> filled_at;  // by fill index
    std::uint32_t first_change = 0;
    std::vector<std::uint32_t> renumbered;  // old nodes from first_change on; kNone when dropped
    bool same_numbers = true;  // no kept node changes its number

    std::uint32_t operator()(std::uint32_t i) const { return i < first_change ? i : renumbered[i - first_change]; }
};

NodePlaces place_nodes(const std::vector<NavGraphNode>& nodes, const std::vector<NavGraphNode>& filled,
                       const std::vector<std::uint32_t>& removed, const std::vector<std::uint32_t>& dropped) {
    std::vector<std::uint32_t> order(filled.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return filled[a].triangles[0] < filled[b].triangles[0]; });
    std::vector<std::uint32_t> insert_at(order.size());  // in that order: the old node it goes before
    NodePlaces out;
    out.filled_at.resize(filled.size());
    // The first triangles ascend with j, so the removed ones below each are counted on from the
    // last: the old index is the new one moved past every removed triangle at or below it.
    std::size_t below = 0;
    for (std::size_t j = 0; j < order.size(); ++j) {
        auto t = static_cast<std::uint32_t>(filled[order[j]].triangles[0] + below);
        for (; below < removed.size() && removed[below] <= t; ++below) ++t;
        insert_at[j] = static_cast<std::uint32_t>(
            std::partition_point(nodes.begin(), nodes.end(), [&](const NavGraphNode& n) { return n.triangles[0] < t; }) -
            nodes.begin());
        const auto dropped_before = std::lower_bound(dropped.begin(), dropped.end(), insert_at[j]) - dropped.begin();
        out.filled_at[order[j]] = insert_at[j] - static_cast<std::uint32_t>(dropped_before) + static_cast<std::uint32_t>(j);
    }
    const auto old_count = static_cast<std::uint32_t>(nodes.size());
    out.first_change =
        std::min(dropped.empty() ? old_count : dropped.front(), insert_at.empty() ? old_count : insert_at.front());
    out.renumbered.assign(old_count - out.first_change, kNone);
    std::size_t d = 0, f = 0;
    std::uint32_t down = 0, up = 0;
    for (std::uint32_t i = out.first_change; i < old_count; ++i) {
        for (; f < insert_at.size() && insert_at[f] <= i; ++f) ++up;
        if (d < dropped.size() && dropped[d] == i) {
            ++d;
            ++down;
            continue;
        }
        out.renumbered[i - out.first_change] = i + up - down;
        out.same_numbers = out.same_numbers && up == down;
    }
    return out;
}

// Nodes of untouched areals keep their fill and move to their new numbers, in place; the touched
// areals are filled again. Only the refilled nodes and those bordering a touched areal list their
// neighbours again.
void mend_nodes(Navigation& nav, const MendInput& in, const Compacted& comp, const Renaming& renamed,
                const std::vector<std::uint32_t>& touched, const Marks& dropped_nodes) {
    const std::vector<std::uint32_t>& dropped = dropped_nodes.list;
    auto& nodes = nav.nodes;
    auto& node_of = nav.triangle_node;
    std::vector<NavGraphNode> filled = refill_touched(nav, touched);
    const NodePlaces place = place_nodes(nodes, filled, in.removed, dropped);
    rename_lists(comp.node_moved, dropped_nodes.on, renamed, [&](std::uint32_t i) -> auto& { return nodes[i].triangles; });

    // Kept nodes moving down go first, from the front; those moving up from the back.
    const auto old_count = static_cast<std::uint32_t>(nodes.size());
    const std::size_t new_count = old_count - dropped.size() + filled.size();
    if (new_count > old_count) nodes.resize(new_count);
    for (std::uint32_t i = place.first_change; i < old_count; ++i)
        if (const std::uint32_t p = place(i); p != kNone && p < i) nodes[p] = std::move(nodes[i]);
    for (std::uint32_t i = old_count; i-- > place.first_change;)
        if (const std::uint32_t p = place(i); p != kNone && p > i) nodes[p] = std::move(nodes[i]);
    for (std::size_t j = 0; j < filled.size(); ++j) nodes[place.filled_at[j]] = std::move(filled[j]);
    nodes.resize(new_count);

    if (!place.same_numbers)
        for (auto& v : node_of)
            if (v < kFilled && v >= place.first_change) v = place(v);
    for (const std::uint32_t p : place.filled_at)
        for (const std::uint32_t t : nodes[p].triangles) node_of[t] = p;

    std::vector<std::uint8_t> relinked(new_count, 0);
    std::vector<std::uint32_t> listed_by(new_count, kNone);
    auto relink = [&](std::uint32_t n) {
        relinked[n] = 1;
        link_node(nav, n, listed_by);
    };
    for (const std::uint32_t p : place.filled_at) relink(p);
    for (const std::uint32_t i : comp.dirty.list) relink(place(i));
    if (place.same_numbers) return;
    for (std::uint32_t n = 0; n < new_count; ++n)
        if (!relinked[n])
            for (auto& m : nodes[n].neighbours) m = place(m);
}

// Mends the graph after the splits of one cut and removes the triangles inside the outlines,
// giving what remove_inside and build_nav_graph would give: the triangles keep their order, so
// nodes of untouched areals keep their fill and only change their numbers, corner keys keep their
// groups, and only the areals that lost, gained or changed triangles are filled again. The whole
// map is passed over once, to move the triangles down; the other lists change where they hold a
// moved triangle. Answers false, having changed nothing, when a changed triangle lies in no areal.
bool mend_after_cut(Navigation& nav, const CutLog& log, const std::vector<Outline>& outlines) {
    const std::size_t areals = nav.map.areals.size();
    MendInput in;
    in.total = static_cast<std::uint32_t>(nav.triangles.size());
    in.before = log.before;
    in.fresh = log.changed_list;
    std::sort(in.fresh.begin(), in.fresh.end());
    for (std::uint32_t t = log.before; t < in.total; ++t) in.fresh.push_back(t);
    for (const std::uint32_t t : in.fresh)
        if (nav.triangles[t].areal >= areals) return false;
    in.state.assign(in.total, 0);
    Marks touched(areals);
    for (const std::uint32_t t : in.fresh) {
        in.state[t] = kFresh;
        touched.set(nav.triangles[t].areal);
    }

    const NearAreals outlined = near_areals(nav, outlines, {});
    in.removed = triangles_inside(nav, outlines, outlined.outlined);
    for (const std::uint32_t t : in.removed) {
        touched.set(nav.triangles[t].areal);
        nav.cut_areals[nav.triangles[t].areal] = 1;
    }
    std::sort(touched.list.begin(), touched.list.end());
    const Renaming renamed(in.removed, in.total);
    // A cut mostly removes what it split: only the fresh triangles that stay need key groups.
    std::vector<std::uint32_t> kept;
    for (const std::uint32_t t : in.fresh)
        if (renamed(t) != kNone) kept.push_back(t);

    // Key groups known from the changed triangles, and the positions still without one.
    KeyGroups group;
    for (std::size_t i = 0; i < log.changed_list.size(); ++i)
        for (int k = 0; k < 3; ++k) group.emplace(key_of(log.old_corners[i][k]), log.old_keys[i][k]);
    // Each place once (by its bits): a split point is a corner of several fresh triangles, and
    // only whether one lies near a box counts.
    std::vector<glm::vec2> open;
    KeyGroups listed;
    for (const std::uint32_t t : kept)
        for (const auto& c : nav.triangles[t].corners)
            if (!group.contains(key_of(c))) {
                const glm::vec2 p{keyed(c.x), keyed(c.y)};
                const KeyPair bits{std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y)};
                if (listed.try_emplace(bits, 0).second) open.push_back(p);
            }
    const NearAreals near = near_areals(nav, {}, std::move(open));

    const std::uint32_t groups = group_fresh_corners(nav, group, kept, in.state, near.keyed);
    Marks regroup(groups);  // groups whose triangle lists change
    for (const auto& keys : log.old_keys)
        for (const auto k : keys) regroup.set(k);
    for (const std::uint32_t t : kept)
        for (const auto k : nav.triangles[t].keys) regroup.set(k);
    for (const std::uint32_t t : in.removed)
        if (!(in.state[t] & kFresh))
            for (const auto k : nav.triangles[t].keys) regroup.set(k);

    Marks dropped(nav.nodes.size());
    for (const std::uint32_t a : touched.list)
        for (const std::uint32_t t : nav.areal_triangles[a]) {
            in.state[t] |= kTouched;
            if (t < log.before) dropped.set(nav.triangle_node[t]);
        }
    std::sort(dropped.list.begin(), dropped.list.end());

    // Triangles before the first changed or removed one keep their keys, and the keys that first
    // appear there keep their numbers: the groups whose first triangle lies before it.
    in.keys_from = std::min(renamed.first, in.fresh.empty() ? in.total : in.fresh.front());
    const auto& lists = nav.corner_keys;
    in.keys = static_cast<std::uint32_t>(
        std::partition_point(lists.begin(), lists.end(),
                             [&](const auto& list) { return !list.empty() && list.front() < in.keys_from; }) -
        lists.begin());
    in.number.assign(groups, kNone);
    std::iota(in.number.begin(), in.number.begin() + in.keys, 0u);

    in.mutual = nav.links_mutual &&
                std::all_of(in.fresh.begin(), in.fresh.end(), [&](std::uint32_t t) { return names_back(nav, t); }) &&
                std::all_of(log.linked.begin(), log.linked.end(),
                            [&](std::uint32_t t) { return (in.state[t] & kFresh) || names_back(nav, t); });
    nav.links_mutual = in.mutual;
    const Compacted comp = compact_triangles(nav, in, renamed, touched.list);
    mend_areal_lists(nav, touched, comp, renamed);
    mend_corner_keys(nav, in, comp, renamed, regroup);
    mend_nodes(nav, in, comp, renamed, touched.list, dropped);
    return true;
}

}  // namespace

void cut_navigation(Navigation& nav, const std::vector<Outline>& outlines) {
    if (outlines.empty()) return;
    const auto prepared = prepare_outlines(nav, outlines);
    nav.outlines.insert(nav.outlines.end(), prepared.begin(), prepared.end());
    const bool mend = graph_mendable(nav);
    // Without the mend the log only hands the rewrites to the locator: nothing counts as changed.
    CutLog log;
    log.before = mend ? static_cast<std::uint32_t>(nav.triangles.size()) : 0;
    log.changed.assign(mend ? nav.triangles.size() : 0, 0);
    CutLog* const noted = &log;
    CornerIndex index(nav);
    log.corners = &index;
    NearCells near;
    TriangleLocator locator(nav);
    for (const auto& o : prepared) {
        std::vector<InsertedPoint> points;
        points.reserve(o.size());
        for (const auto& p : o) {
            points.push_back(insert_point(nav, p.x, p.y, noted, &locator));
            index.sync(nav, log.rewritten);
        }
        for (std::size_t i = 0; i < o.size(); ++i) {
            const auto& a = points[i];
            const auto& b = points[(i + 1) % o.size()];
            if (a.found && b.found) walk_edge(nav, glm::vec2(a.point), glm::vec2(b.point), log, index, near);
        }
    }
    if (mend && mend_after_cut(nav, log, prepared)) return;
    remove_inside(nav, prepared);
    build_nav_graph(nav);
    nav.links_mutual = all_links_mutual(nav);
}

InsertedPoint insert_nav_point(Navigation& nav, float x, float y) {
    nav.links_mutual = false;
    return insert_point(nav, x, y, nullptr);
}

std::vector<std::uint32_t> nav_triangles_near(const Navigation& nav, float x, float y) {
    return triangles_of_areals(nav, areals_near(nav, x, y));
}

std::vector<std::uint32_t> triangles_of_areals(const Navigation& nav, const std::vector<std::uint16_t>& areals) {
    std::vector<std::uint32_t> out;
    for (const std::uint16_t a : areals)
        if (a < nav.areal_triangles.size())
            out.insert(out.end(), nav.areal_triangles[a].begin(), nav.areal_triangles[a].end());
    return out;
}

std::vector<Outline> cut_polygons(const std::vector<Outline>& polygons, const formats::ArealBounds& box) {
    std::vector<Outline> out;
    const auto [x0, y0, x1, y1] = box;
    for (const auto& polygon : polygons) {
        if (polygon.size() <= 2) continue;
        Outline o = polygon;
        // min/max rather than clamp: the bounds of a map without vertices are an empty box.
        for (auto& p : o) p = {std::min(std::max(p.x, x0), x1), std::min(std::max(p.y, y0), y1)};
        float twice_area = 0;
        for (std::size_t i = 0; i < o.size(); ++i) twice_area += cross2(o[i], o[(i + 1) % o.size()]);
        if (twice_area < 0) std::reverse(o.begin(), o.end());
        out.push_back(std::move(o));
    }
    return out;
}

std::vector<bool> blocked_triangles(const Navigation& nav, const std::vector<Outline>& polygons) {
    std::vector<bool> out(nav.triangles.size(), false);
    const OutlineGrid grid(polygons);
    for (std::size_t t = 0; t < nav.triangles.size(); ++t) {
        const auto& tri = nav.triangles[t];
        if (areal_is_open(nav, tri.areal)) out[t] = grid.contains(centroid_of(tri));
    }
    return out;
}

void split_shared_edge(Navigation& nav, std::uint32_t t, int k, glm::vec3 point) {
    nav.links_mutual = false;
    split_shared(nav, t, k, point, nullptr);
}

std::pair<std::uint32_t, std::uint32_t> split_triangle_edge(Navigation& nav, std::uint32_t t, int k, glm::vec3 x) {
    nav.links_mutual = false;
    return split_one(nav, t, k, x, nullptr);
}

}  // namespace halvore::sim
