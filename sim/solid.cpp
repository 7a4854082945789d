#include "sim/solid.hpp"
#include "sim/solid_round.hpp"

#include <cmath>
#include <cstddef>
#include <cstring>

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <map>
#include <type_traits>

#if defined(__SSE__)
#include <immintrin.h>
#endif

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "platform/arith.hpp"

namespace halvore::sim {

namespace {

float cross_xy(glm::vec3 u, glm::vec3 v) { return u.x * v.y - u.y * v.x; }

float planar_distance_sq(glm::vec3 a, glm::vec3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

}  // namespace

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// The reaches serve faces and travels within this of the origin.
constexpr float kReachFar = 1e4f;

// A normal component this small could make the crossing's travel product vanish into the
// subnormals, and the crossing point run off to infinity.
bool tiny_but_not_zero(float v) { return v != 0.0f && std::fabs(v) < 1e-20f; }

void make_unbounded(const SolidNode& node) {
    node.reach_min = glm::vec3(-kInfinity);
    node.reach_max = glm::vec3(kInfinity);
}

}  // namespace

// The crossing test takes x in a face when x lies, seen along the face's normal n, within the
// triangle: x = p + k n for a point p of the triangle. As x lies on the plane through corner a
// across n, |k n| <= max |n . (a - corner)| / |n|, so x stays that far from the triangle; the
// contact test's nearest point lies as near. The triangle seen along n must be far from flat (its
// area against its longest edge) for the tests' rounding to stay small next to that, and the
// margin holds a hundredth of the longest edge more. In float: the bound is loose enough.
void bound_node_reach(const Solid& solid, const SolidNode& node) {
    if (!node_faces_valid(solid, node)) return make_unbounded(node);
    place_corners(solid, node);
    glm::vec3 lo(kInfinity), hi(-kInfinity);
    float off = 0, longest_sq = 0;
    const auto dot = [](float ux, float uy, float uz, float vx, float vy, float vz) {
        return ux * vx + uy * vy + uz * vz;
    };
    for (std::size_t i = node.faces.first; i < node.faces.second; ++i) {
        const SolidFace& f = solid.faces[i];
        const float nx = f.normal.x, ny = f.normal.y, nz = f.normal.z;
        if (nx == 0.0f && ny == 0.0f && nz == 0.0f) continue;  // never turned towards the travel, never touched
        const float abx = f.b.x - f.a.x, aby = f.b.y - f.a.y, abz = f.b.z - f.a.z;
        const float bcx = f.c.x - f.b.x, bcy = f.c.y - f.b.y, bcz = f.c.z - f.b.z;
        const float cax = f.a.x - f.c.x, cay = f.a.y - f.c.y, caz = f.a.z - f.c.z;
        const float nn = dot(nx, ny, nz, nx, ny, nz);
        const float ab_sq = dot(abx, aby, abz, abx, aby, abz), bc_sq = dot(bcx, bcy, bcz, bcx, bcy, bcz),
                    ca_sq = dot(cax, cay, caz, cax, cay, caz);
        const float edge_sq = std::max(std::max(ab_sq, bc_sq), ca_sq);
        // n . (ab x ac), ac = -ca
        const float seen = dot(nx, ny, nz, aby * -caz - -cay * abz, abz * -cax - -caz * abx, abx * -cay - -cax * aby);
        // Also false for a corner or normal that is not a number. A corner too far for the bound
        // (or infinite) leaves the box beyond kReachFar, which is asked once below.
        if (!(nn >= 0.98f && nn <= 1.02f) || !(edge_sq > 0) || !(seen * seen >= 1e-6f * edge_sq * edge_sq) ||
            tiny_but_not_zero(nx) || tiny_but_not_zero(ny) || tiny_but_not_zero(nz))
            return make_unbounded(node);
        const float off_ab = std::fabs(dot(nx, ny, nz, abx, aby, abz));
        const float off_ca = std::fabs(dot(nx, ny, nz, cax, cay, caz));
        off = std::max(off, std::max(off_ab, off_ca));
        longest_sq = std::max(longest_sq, edge_sq);
        lo = glm::min(lo, glm::min(f.a, glm::min(f.b, f.c)));
        hi = glm::max(hi, glm::max(f.a, glm::max(f.b, f.c)));
    }
    if (!(lo.x <= hi.x)) {  // no face either test can meet
        node.reach_min = glm::vec3(kInfinity);
        node.reach_max = glm::vec3(-kInfinity);
        return;
    }
    const float far = std::max({std::fabs(lo.x), std::fabs(lo.y), std::fabs(lo.z), std::fabs(hi.x), std::fabs(hi.y),
                                std::fabs(hi.z)});
    if (!(far <= kReachFar)) return make_unbounded(node);
    const float slack = 2.0f * (1.02f * off + 0.01f * std::sqrt(longest_sq)) + 1e-4f * (1.0f + far);
    node.reach_min = lo - slack;
    node.reach_max = hi + slack;
}

const SolidNode& node_reach(const Solid& solid, const SolidNode& node) {
    if (std::isnan(node.reach_min.x)) bound_node_reach(solid, node);
    return node;
}

bool inside_triangle(glm::vec3 p, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 n) {
    return glm::dot(n, glm::cross(b - a, p - a)) >= 0 && glm::dot(n, glm::cross(c - b, p - b)) >= 0 &&
           glm::dot(n, glm::cross(a - c, p - c)) >= 0;
}

std::optional<FaceUnder> solid_face_under(const Solid& solid, glm::vec3 p, bool above, std::uint32_t batch_mask,
                                          std::uint16_t triangle_mask) {
    std::optional<FaceUnder> best;
    float best_diff_sq = 0;
    for (const SolidNode& node : solid.nodes) {
        const float reach = node.radius + 0.5f;
        if (!(reach >= 0 && planar_distance_sq(node.centre, p) <= reach * reach)) continue;
        if (!node_faces_valid(solid, node)) continue;
        place_corners(solid, node);
        for (std::size_t i = node.faces.first; i < node.faces.second; ++i) {
            const SolidFace& f = solid.faces[i];
            if (f.normal.z < kSteepNormalZ || (f.batch_flags & batch_mask) != 0 ||
                (f.triangle_flags & triangle_mask) != 0)
                continue;
            const float orient = cross_xy(f.b - f.a, f.c - f.a);
            const float s = std::isnan(orient) ? NAN : (std::signbit(orient) ? -1.0f : 1.0f);
            const std::array<std::pair<glm::vec3, glm::vec3>, 3> edges{{{f.a, f.b}, {f.b, f.c}, {f.c, f.a}}};
            int failed = -1;
            for (int e = 0; e < 3; ++e) {
                const auto [e0, e1] = edges[e];
                if (!(s * cross_xy(e1 - e0, p - e0) >= 0)) {
                    failed = e;
                    break;
                }
            }
            float height;
            if (failed < 0) {
                if (!(std::fabs(f.normal.z) > 1e-6f)) continue;
                height = f.a.z - (f.normal.y * (p.y - f.a.y) + f.normal.x * (p.x - f.a.x)) / f.normal.z;
            } else {
                const auto [e0, e1] = edges[failed];
                const float ex = e1.x - e0.x, ey = e1.y - e0.y;
                const float len_sq = ex * ex + ey * ey;
                const float t = len_sq == 0 ? 0.0f : ((p.x - e0.x) * ex + (p.y - e0.y) * ey) / len_sq;
                glm::vec3 q;
                if (!(t > 0)) q = e0;
                else if (t >= 1) q = e1;
                else q = e0 + t * (e1 - e0);
                if (!(planar_distance_sq(q, p) <= 0.25f)) continue;
                height = q.z;
            }
            if (above ? !(height >= p.z) : !(height <= p.z)) continue;
            const float diff = height - p.z;
            const float diff_sq = diff * diff;
            if (!best || diff_sq < best_diff_sq) {
                best = FaceUnder{i, height};
                best_diff_sq = diff_sq;
            }
        }
    }
    return best;
}

}  // namespace halvore::sim

namespace halvore::sim {

namespace {

// v over its length, when `length` is glm::length(v): zero for a length not finite and positive.
[[gnu::always_inline]] inline glm::vec3 over_length(glm::vec3 v, float length) {
    if (!(length > 0) || !std::isfinite(length)) return glm::vec3(0.0f);
    return v / length;
}

[[gnu::always_inline]] inline glm::vec3 unit_or_zero(glm::vec3 v) { return over_length(v, glm::length(v)); }

// std::sqrt's value without its check for a negative square, which the sweep's sums of squares
// never are (a not-a-number stays one).
[[gnu::always_inline]] inline float square_root(float v) {
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(v)));
#else
    return std::sqrt(v);
#endif
}
// glm::length(v), as square_root takes it.
[[gnu::always_inline]] inline float length_of(glm::vec3 v) { return square_root(glm::dot(v, v)); }

glm::vec3 posed(const formats::Pose& pose, glm::vec3 p) { return glm::vec3(formats::apply_pose(pose, glm::dvec3(p))); }

glm::dvec3 rotated(const formats::Quat& q, glm::dvec3 v) {
    return formats::apply_pose(formats::Pose{glm::dvec3(0.0), q}, v);
}

struct Range {
    std::size_t begin, end;
};

Range part_triangles(const formats::Mesh& mesh, const formats::MeshPart& part) {
    const std::size_t n = mesh.triangles.size();
    const std::size_t begin = std::min<std::size_t>(part.first_triangle, n);
    const std::size_t end = std::min<std::size_t>(std::size_t{part.first_triangle} + part.triangle_count, n);
    return {begin, end};
}

std::optional<std::array<glm::vec3, 3>> triangle_corners(const formats::Mesh& mesh, std::size_t t) {
    if (t >= mesh.triangles.size()) return std::nullopt;
    const auto& c = mesh.triangles[t];
    const auto n = mesh.positions.size();
    if (c[0] >= n || c[1] >= n || c[2] >= n) return std::nullopt;
    return std::array<glm::vec3, 3>{mesh.positions[c[0]], mesh.positions[c[1]], mesh.positions[c[2]]};
}


struct Contact {
    float distance;
    glm::vec3 direction;
    float ahead;          // how far the centre stands in front of the face's plane
    std::uint32_t place;  // the distance's place in the total order, for sort_contacts
    std::size_t face;
};

// A face's three edges a-b, b-c and c-a side by side (the fourth lane repeats c-a), each lane's
// products and sums those of its edge alone, in the same order: so each lane's answer is the one
// that edge would give by itself.
typedef float EdgeLanes __attribute__((vector_size(16)));
typedef std::int32_t EdgeMask __attribute__((vector_size(16)));

struct FaceEdges {
    EdgeLanes length;      // glm::length of the edge
    EdgeLanes ux, uy, uz;  // over_length of the edge
    EdgeLanes w;           // how far q lies beyond the edge, across it in the face's plane
};

// The corner at `offset` in the face as the first three lanes, read with the float after it (the
// next corner's x, or the normal's), which no lane of face_edges reads.
[[gnu::always_inline]] inline EdgeLanes corner_lanes(const SolidFace& f, std::size_t offset) {
    static_assert(std::is_standard_layout_v<SolidFace> &&
                  offsetof(SolidFace, a) + 3 * sizeof(float) == offsetof(SolidFace, b) &&
                  offsetof(SolidFace, b) + 3 * sizeof(float) == offsetof(SolidFace, c) &&
                  offsetof(SolidFace, c) + 3 * sizeof(float) == offsetof(SolidFace, normal));
    EdgeLanes lanes;
    std::memcpy(&lanes, reinterpret_cast<const unsigned char*>(&f) + offset, sizeof lanes);
    return lanes;
}

[[gnu::always_inline]] inline FaceEdges face_edges(const SolidFace& f, glm::vec3 q) {
    const glm::vec3& n = f.normal;
    const EdgeLanes a = corner_lanes(f, offsetof(SolidFace, a)), b = corner_lanes(f, offsetof(SolidFace, b)),
                    c = corner_lanes(f, offsetof(SolidFace, c));
    const EdgeLanes xy = __builtin_shufflevector(a, b, 0, 4, 1, 5), zz = __builtin_shufflevector(a, b, 2, 6, 2, 6);
    const EdgeLanes x0 = __builtin_shufflevector(xy, c, 0, 1, 4, 4), y0 = __builtin_shufflevector(xy, c, 2, 3, 5, 5),
                    z0 = __builtin_shufflevector(zz, c, 0, 1, 6, 6);
    const EdgeLanes x1 = __builtin_shufflevector(x0, x0, 1, 2, 0, 0), y1 = __builtin_shufflevector(y0, y0, 1, 2, 0, 0),
                    z1 = __builtin_shufflevector(z0, z0, 1, 2, 0, 0);
    const EdgeLanes ax = x1 - x0, ay = y1 - y0, az = z1 - z0;
    const EdgeLanes length_sq = ax * ax + ay * ay + az * az;
    FaceEdges e;
#if defined(__SSE__)
    e.length = __builtin_bit_cast(EdgeLanes, _mm_sqrt_ps(__builtin_bit_cast(__m128, length_sq)));
#else
    for (int i = 0; i < 4; ++i) e.length[i] = std::sqrt(length_sq[i]);
#endif
    const EdgeLanes zero{}, infinite = zero + std::numeric_limits<float>::infinity();
    const EdgeMask finite = (e.length > zero) & (e.length < infinite);
    e.ux = __builtin_bit_cast(EdgeLanes, __builtin_bit_cast(EdgeMask, ax / e.length) & finite);
    e.uy = __builtin_bit_cast(EdgeLanes, __builtin_bit_cast(EdgeMask, ay / e.length) & finite);
    e.uz = __builtin_bit_cast(EdgeLanes, __builtin_bit_cast(EdgeMask, az / e.length) & finite);
    // glm::dot(q - e0, glm::cross(u, n))
    const EdgeLanes cx = e.uy * n.z - n.y * e.uz, cy = e.uz * n.x - n.z * e.ux, cz = e.ux * n.y - n.x * e.uy;
    e.w = (q.x - x0) * cx + (q.y - y0) * cy + (q.z - z0) * cz;
    return e;
}

// The closest point of a near face to the centre, or none when the face is out of reach, where
// the centre stands d = glm::dot(f.normal, c - f.a) in front of the face's plane, from 0 to r. An
// edge's length and the way to a corner are each worked out once, for the unit vector as well.
// How an edge leaves the face's contact: the next edge decides it, the edge's nearest point is the
// closest, there is none, or it is made at a corner.
enum class EdgeEnd { kNext, kEdge, kNone, kCorner };

// Edge `edge` of face f (a-b, b-c or c-a), its lanes read at a fixed place so that none is stored
// to be read back.
template <int edge>
[[gnu::always_inline]] inline EdgeEnd edge_contact(const SolidFace& f, const FaceEdges& edges, glm::vec3 q, glm::vec3 c,
                                                   float r, float d, std::size_t index, glm::vec3& closest,
                                                   float& distance, Contact& made) {
    const float w = edges.w[edge];
    if (!(w > 0)) return EdgeEnd::kNext;
    if (w * w > r * r - d * d) return EdgeEnd::kNone;
    const glm::vec3& e0 = edge == 0 ? f.a : edge == 1 ? f.b : f.c;
    const glm::vec3& e1 = edge == 0 ? f.b : edge == 1 ? f.c : f.a;
    const glm::vec3 u(edges.ux[edge], edges.uy[edge], edges.uz[edge]);
    const float length = edges.length[edge];
    const float g = glm::dot(q - e0, u);
    if (g < 0 || g > length) {
        closest = g < 0 ? e0 : e1;
        const glm::vec3 away = c - closest;
        distance = length_of(away);
        if (distance > r || !(distance > 1e-6f)) return EdgeEnd::kNone;
        made = Contact{distance, over_length(away, distance), d, 0, index};
        return EdgeEnd::kCorner;
    }
    closest = e0 + g * u;
    distance = square_root(d * d + w * w);
    return EdgeEnd::kEdge;
}

// Whether the face makes a contact, written to `made`; returned as a flag so that the contact
// goes to its list without a stop on the stack.
[[gnu::always_inline]] inline bool face_contact(const SolidFace& f, std::size_t index, glm::vec3 c, float r, float d,
                                                Contact& made) {
    const glm::vec3 q = c - d * f.normal;
    const FaceEdges edges = face_edges(f, q);
    glm::vec3 closest = q;
    float distance = d;
    // The first edge that q lies beyond decides.
    EdgeEnd end = edge_contact<0>(f, edges, q, c, r, d, index, closest, distance, made);
    if (end == EdgeEnd::kNext) end = edge_contact<1>(f, edges, q, c, r, d, index, closest, distance, made);
    if (end == EdgeEnd::kNext) end = edge_contact<2>(f, edges, q, c, r, d, index, closest, distance, made);
    if (end == EdgeEnd::kNone) return false;
    if (end == EdgeEnd::kCorner) return true;
    if (!(distance > 1e-6f)) return false;
    made = Contact{distance, unit_or_zero(c - closest), d, 0, index};
    return true;
}

// The sums of products of the hidden-contact test, left to right as glm::dot adds them.
[[gnu::always_inline]] inline float dot_of(glm::vec3 n, glm::vec3 v) { return n.x * v.x + n.y * v.y + n.z * v.z; }

// Containment, with a tolerance of 1e-5, of x in the face seen along `axis`, u and v the axes
// after it: each edge c-a, a-b, b-c gives the axis component of glm::cross(along, x - from),
// times the normal's, and the first near enough to zero or below it decides.
template <glm::length_t axis>
[[gnu::always_inline]] inline bool inside_along(const SolidFace& f, glm::vec3 x) {
    constexpr glm::length_t u = (axis + 1) % 3, v = (axis + 2) % 3;
    const float n = f.normal[axis];
    // 1 inside, -1 outside, 0 for the next edge to decide.
    const auto edge = [&](const glm::vec3& at, const glm::vec3& end) __attribute__((always_inline)) {
        const float w = ((end[u] - at[u]) * (x[v] - at[v]) - (x[u] - at[u]) * (end[v] - at[v])) * n;
        if (std::fabs(w) <= 1e-5f) return 1;
        if (w < -1e-5f) return -1;
        return 0;
    };
    if (const int k = edge(f.c, f.a)) return k > 0;
    if (const int k = edge(f.a, f.b)) return k > 0;
    return edge(f.b, f.c) >= 0;
}

// The same seen along the normal's largest component.
[[gnu::always_inline]] inline bool inside_seen(const SolidFace& f, glm::vec3 x) {
    const float mx = std::fabs(f.normal.x), my = std::fabs(f.normal.y), mz = std::fabs(f.normal.z);
    if (mz > mx && mz > my) return inside_along<2>(f, x);
    return mx >= my ? inside_along<0>(f, x) : inside_along<1>(f, x);
}

// Whether face f stands between the centre c and the centroid g, to_g = g - c, where the centre
// stands `ahead` of its plane: the segment from the centre to g must cross the plane from the
// front (for a two-sided face, the one from g to the centre may instead), and the crossing point
// lie in the face seen along its axis.
constexpr float kTiny = -1.1754944e-38f;
[[gnu::always_inline]] inline bool face_hides(const SolidFace& f, float ahead, glm::vec3 g, glm::vec3 c,
                                              glm::vec3 to_g) {
    const float nd = dot_of(f.normal, to_g);
    if (nd < kTiny && ahead >= 0 && ahead < -nd) return inside_seen(f, c + (ahead / -nd) * to_g);
    if ((f.batch_flags & kBatchTwoSided) == 0) return false;
    // c - g is g - c negated, and so its product with the normal is nd's, to the bit but for a
    // zero's sign, which the tests below do not tell apart.
    const glm::vec3 from_g = c - g;
    const float back = -nd;
    const float behind = dot_of(f.normal, g - f.a);
    if (!(back < kTiny) || !(behind >= 0) || !(behind < -back)) return false;
    return inside_seen(f, g + (behind / -back) * from_g);
}

// What a sweep works with, kept from one sweep to the next so that its lists are not made anew.
struct SweepScratch {
    std::vector<Contact> contacts, sorted;
    std::vector<std::uint64_t> keys;
    std::vector<std::uint64_t> hiders;  // contact k's hiders after it, a bit each, from word k * (words a contact) on
    std::vector<std::uint8_t> known;
    std::vector<std::size_t> asking;
};

SweepScratch& sweep_scratch() {
    thread_local SweepScratch scratch;
    return scratch;
}

// A contact's hiders are found eight faces at a time where the processor has AVX2 (not in the
// Windows build, as the posing lanes).
#if defined(__x86_64__) && !defined(_WIN32)
#define HALVORE_CONTACTS_BY_AVX2 1
static_assert(std::is_standard_layout_v<SolidFace> && sizeof(SolidFace) % sizeof(float) == 0);

#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
static_assert(std::is_standard_layout_v<Contact> && sizeof(Contact) == 8 * sizeof(float) &&
              offsetof(Contact, ahead) == 4 * sizeof(float) && offsetof(Contact, face) == 6 * sizeof(float) &&
              std::endian::native == std::endian::little);

// Of the faces of the `lanes` contacts from `contacts` on, whose places in the faces fit an int
// counted in floats, those that hide g from the centre c by face_hides' first test, a bit each;
// `ask` gets those that its first test passes by and that are two-sided, for face_hides to ask
// again. Each lane takes the steps of face_hides and inside_seen for its face, every branch taken
// and the one it would take kept, so the same bits decide. The lanes past the last contact read
// it again and are left out.
unsigned eight_hide(const SolidFace* faces, const Contact* contacts, unsigned lanes, glm::vec3 c, glm::vec3 to_g,
                    unsigned& ask) {
    constexpr int kStride = sizeof(SolidFace) / sizeof(float), kContact = sizeof(Contact) / sizeof(float);
    const __m256i lane = _mm256_min_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                          _mm256_set1_epi32(static_cast<int>(lanes) - 1));
    const __m256i listed = _mm256_mullo_epi32(lane, _mm256_set1_epi32(kContact));
    const float* const list = reinterpret_cast<const float*>(contacts);
    // The face's number's low half: the faces are fewer than 2^31 floats.
    const int* const face_at = reinterpret_cast<const int*>(list + offsetof(Contact, face) / 4);
    const __m256i face = _mm256_i32gather_epi32(face_at, listed, 4);
    const __m256i place = _mm256_mullo_epi32(face, _mm256_set1_epi32(kStride));
    const float* const base = reinterpret_cast<const float*>(faces);
    const auto field = [&](std::size_t offset) __attribute__((always_inline)) {
        return _mm256_i32gather_ps(base + offset / sizeof(float), place, 4);
    };
    const auto add = [&](__m256 u, __m256 v) __attribute__((always_inline)) { return _mm256_add_ps(u, v); };
    const auto sub = [&](__m256 u, __m256 v) __attribute__((always_inline)) { return _mm256_sub_ps(u, v); };
    const auto mul = [&](__m256 u, __m256 v) __attribute__((always_inline)) { return _mm256_mul_ps(u, v); };
    const auto both = [&](__m256 u, __m256 v) __attribute__((always_inline)) { return _mm256_and_ps(u, v); };
    const auto more = [&](__m256 u, __m256 v) __attribute__((always_inline)) {
        return _mm256_cmp_ps(u, v, _CMP_GT_OQ);
    };
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const unsigned taken = (1u << lanes) - 1u;

    const __m256 nx = field(offsetof(SolidFace, normal)), ny = field(offsetof(SolidFace, normal) + 4),
                 nz = field(offsetof(SolidFace, normal) + 8);
    const __m256 tx = _mm256_set1_ps(to_g.x), ty = _mm256_set1_ps(to_g.y), tz = _mm256_set1_ps(to_g.z);
    const __m256 nd = add(add(mul(nx, tx), mul(ny, ty)), mul(nz, tz)), back = _mm256_xor_ps(nd, sign);
    const __m256 ahead = _mm256_i32gather_ps(list + offsetof(Contact, ahead) / 4, listed, 4);
    const __m256 in_front = _mm256_cmp_ps(ahead, _mm256_setzero_ps(), _CMP_GE_OQ);
    const __m256 crosses = both(both(more(_mm256_set1_ps(kTiny), nd), in_front), more(back, ahead));
    const unsigned first = static_cast<unsigned>(_mm256_movemask_ps(crosses)) & taken;
    const int* const flags_at = reinterpret_cast<const int*>(base + offsetof(SolidFace, batch_flags) / 4);
    const __m256i flags = _mm256_i32gather_epi32(flags_at, place, 4);
    const __m256i two_sided = _mm256_cmpeq_epi32(_mm256_and_si256(flags, _mm256_set1_epi32(kBatchTwoSided)),
                                                 _mm256_set1_epi32(kBatchTwoSided));
    ask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(two_sided))) & taken & ~first;
    if (first == 0) return 0;

    // The crossing point, c + (ahead / -nd) * to_g.
    const __m256 s = _mm256_div_ps(ahead, back);
    const __m256 x = add(_mm256_set1_ps(c.x), mul(s, tx)), y = add(_mm256_set1_ps(c.y), mul(s, ty)),
                 z = add(_mm256_set1_ps(c.z), mul(s, tz));
    // Seen along the normal's largest component: u and v the axes after it.
    const __m256 mx = _mm256_andnot_ps(sign, nx), my = _mm256_andnot_ps(sign, ny), mz = _mm256_andnot_ps(sign, nz);
    const __m256 along_z = both(more(mz, mx), more(mz, my));
    const __m256 along_x = _mm256_andnot_ps(along_z, _mm256_cmp_ps(mx, my, _CMP_GE_OQ));
    // Along y unless along x or z: u = z, v = x.
    const auto u_of = [&](__m256 px, __m256 py, __m256 pz) __attribute__((always_inline)) {
        return _mm256_blendv_ps(_mm256_blendv_ps(pz, py, along_x), px, along_z);
    };
    const auto v_of = [&](__m256 px, __m256 py, __m256 pz) __attribute__((always_inline)) {
        return _mm256_blendv_ps(_mm256_blendv_ps(px, pz, along_x), py, along_z);
    };
    const __m256 n = _mm256_blendv_ps(_mm256_blendv_ps(ny, nx, along_x), nz, along_z);
    const auto corner = [&](std::size_t offset, __m256& u, __m256& v) __attribute__((always_inline)) {
        const __m256 px = field(offset), py = field(offset + 4), pz = field(offset + 8);
        u = u_of(px, py, pz);
        v = v_of(px, py, pz);
    };
    __m256 au, av, bu, bv, cu, cv;
    corner(offsetof(SolidFace, a), au, av);
    corner(offsetof(SolidFace, b), bu, bv);
    corner(offsetof(SolidFace, c), cu, cv);
    const __m256 xu = u_of(x, y, z), xv = v_of(x, y, z);
    const __m256 tolerance = _mm256_set1_ps(1e-5f), below = _mm256_set1_ps(-1e-5f);
    // Each edge: on it within the tolerance, and beyond it.
    const auto edge = [&](__m256 at_u, __m256 at_v, __m256 end_u, __m256 end_v, __m256& on, __m256& out)
                          __attribute__((always_inline)) {
        const __m256 w = mul(sub(mul(sub(end_u, at_u), sub(xv, at_v)), mul(sub(xu, at_u), sub(end_v, at_v))), n);
        on = _mm256_cmp_ps(_mm256_andnot_ps(sign, w), tolerance, _CMP_LE_OQ);
        out = _mm256_cmp_ps(w, below, _CMP_LT_OQ);
    };
    __m256 on_ca, out_ca, on_ab, out_ab, on_bc, out_bc;
    edge(cu, cv, au, av, on_ca, out_ca);
    edge(au, av, bu, bv, on_ab, out_ab);
    edge(bu, bv, cu, cv, on_bc, out_bc);
    const __m256 inside = _mm256_or_ps(
        on_ca, _mm256_andnot_ps(out_ca, _mm256_or_ps(on_ab, _mm256_andnot_ps(out_ab, _mm256_andnot_ps(out_bc, sign)))));
    return first & static_cast<unsigned>(_mm256_movemask_ps(inside));
}
#pragma GCC pop_options
#else
#define HALVORE_CONTACTS_BY_AVX2 0
#endif

// Which of the nearest-first contacts lie behind another's face, seen from the centre, as a walk
// from the back would drop them: it asks each contact against every face still listed, its own
// left out, and leaves a dropped one unlisted. So contact k is hidden when the face of a contact
// before it hides it, or that of one after it that is not hidden itself. Each contact is worked
// out only when asked, and the contacts after it only as far as that needs, for the push reads
// few of them; past kLazyContacts, whose hiders would take too much room, all are worked out
// from the back at the first ask, one row of hiders at a time. A lone contact has no other to
// hide it.
class HiddenContacts {
public:
    HiddenContacts(const Solid& solid, const std::vector<Contact>& contacts, glm::vec3 c, SweepScratch& scratch)
        : solid_(solid), contacts_(contacts), c_(c), scratch_(scratch), words_((contacts.size() + 63) / 64),
          lazy_(contacts.size() <= kLazyContacts) {}

    bool operator()(std::size_t k) {
        if (contacts_.size() < 2) return false;
        if (!started_) start();
        std::vector<std::uint8_t>& known = scratch_.known;
        std::vector<std::size_t>& asking = scratch_.asking;
        asking.assign(1, k);
        while (!asking.empty()) {
            const std::size_t j = asking.back();
            if (known[j] == kUnknown) hiders_of(j);
            const std::optional<std::size_t> open = known[j] == kAsked ? settle(j) : std::nullopt;
            if (open) asking.push_back(*open);
            else asking.pop_back();
        }
        return known[k] == kHidden;
    }

private:
    static constexpr std::size_t kLazyContacts = 256;
    enum : std::uint8_t { kUnknown, kAsked, kVisible, kHidden };

    void start() {
        const std::size_t n = contacts_.size();
        scratch_.hiders.assign(words_ * (lazy_ ? n : 1), 0);
        scratch_.known.assign(n, kUnknown);
        started_ = true;
#if HALVORE_CONTACTS_BY_AVX2
        constexpr std::size_t kStride = sizeof(SolidFace) / sizeof(float);
        lanes_ = platform::avx2_lanes() &&
                 solid_.faces.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) / kStride;
#endif
        if (lazy_) return;
        for (std::size_t j = n; j-- > 0;) {
            hiders_of(j);
            if (scratch_.known[j] == kAsked) settle(j);  // every contact after it is settled
        }
    }

    std::uint64_t* row(std::size_t j) { return scratch_.hiders.data() + (lazy_ ? j * words_ : 0); }

    // Contact j is hidden at once by a face before it; otherwise its hiders after it are listed.
    void hiders_of(std::size_t j) {
        const SolidFace& f = solid_.faces[contacts_[j].face];
        const glm::vec3 g = (f.a + f.b + f.c) / 3.0f, to_g = g - c_;
        // Asked of every pair of contacts: made part of the walks rather than called.
        const auto hides = [&](std::size_t l) __attribute__((always_inline)) {
            return face_hides(solid_.faces[contacts_[l].face], contacts_[l].ahead, g, c_, to_g);
        };
        const std::size_t n = contacts_.size();
        std::uint64_t* bits = row(j);
#if HALVORE_CONTACTS_BY_AVX2
        // Eight at a time; the faces' tests are the same, in any order.
        if (lanes_) {
            const auto eight = [&](std::size_t from, std::size_t to) __attribute__((always_inline)) {
                const auto lanes = static_cast<unsigned>(std::min<std::size_t>(8, to - from));
                unsigned ask = 0;
                unsigned hiding = eight_hide(solid_.faces.data(), contacts_.data() + from, lanes, c_, to_g, ask);
                for (; ask != 0; ask &= ask - 1) {
                    const auto k = static_cast<unsigned>(std::countr_zero(ask));
                    if (hides(from + k)) hiding |= 1u << k;
                }
                return hiding;
            };
            for (std::size_t from = 0; from < j; from += 8) {
                if (eight(from, j) != 0) {
                    scratch_.known[j] = kHidden;
                    return;
                }
            }
            if (!lazy_) std::fill(bits, bits + words_, 0);
            for (std::size_t from = j + 1; from < n; from += 8) {
                for (unsigned hiding = eight(from, n); hiding != 0; hiding &= hiding - 1) {
                    const std::size_t l = from + static_cast<std::size_t>(std::countr_zero(hiding));
                    bits[l / 64] |= std::uint64_t{1} << (l % 64);
                }
            }
            scratch_.known[j] = kAsked;
            return;
        }
#endif
        for (std::size_t l = 0; l < j; ++l) {
            if (hides(l)) {
                scratch_.known[j] = kHidden;
                return;
            }
        }
        if (!lazy_) std::fill(bits, bits + words_, 0);
        for (std::size_t l = j + 1; l < n; ++l)
            if (hides(l)) bits[l / 64] |= std::uint64_t{1} << (l % 64);
        scratch_.known[j] = kAsked;
    }

    // Settles asked contact j by its hiders after it: hidden by one that is visible, visible when
    // all are hidden; otherwise the first not yet settled, to be asked first.
    std::optional<std::size_t> settle(std::size_t j) {
        std::vector<std::uint8_t>& known = scratch_.known;
        const std::uint64_t* bits = row(j);
        std::optional<std::size_t> open;
        for (std::size_t w = j / 64; w < words_; ++w) {
            for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) {
                const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(word));
                if (known[i] == kVisible) {
                    known[j] = kHidden;
                    return std::nullopt;
                }
                if (known[i] != kHidden && !open) open = i;
            }
        }
        if (!open) known[j] = kVisible;
        return open;
    }

    const Solid& solid_;
    const std::vector<Contact>& contacts_;
    glm::vec3 c_;
    SweepScratch& scratch_;
    std::size_t words_;
    bool lazy_;
    bool started_ = false;
    bool lanes_ = false;
};

// The contacts nearest first, in a stable order: by one key each, the distance's place in the
// total order above the contact's place in the list, so that no two tie; moved into `sorted` and
// swapped back. A few are sorted in place instead, each moved back past the ones before it that
// lie farther, which keeps the ties in their order.
void sort_contacts(std::vector<Contact>& contacts, std::vector<std::uint64_t>& keys, std::vector<Contact>& sorted) {
    constexpr std::size_t kInPlace = 32;
    const std::size_t n = contacts.size();
    if (n < 2) return;
    if (n <= kInPlace) {
        Contact* const list = contacts.data();
        for (std::size_t i = 0; i < n; ++i)
            list[i].place = static_cast<std::uint32_t>(platform::total_order_key(list[i].distance)) ^ 0x80000000u;
        for (std::size_t i = 1; i < n; ++i) {
            if (!(list[i].place < list[i - 1].place)) continue;
            const Contact k = list[i];
            std::size_t j = i;
            do {
                list[j] = list[j - 1];
                --j;
            } while (j > 0 && k.place < list[j - 1].place);
            list[j] = k;
        }
        return;
    }
    if (n > std::numeric_limits<std::uint32_t>::max()) {
        std::stable_sort(contacts.begin(), contacts.end(), [](const Contact& a, const Contact& b) {
            return platform::total_order_less(a.distance, b.distance);
        });
        return;
    }
    keys.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto place = static_cast<std::uint32_t>(platform::total_order_key(contacts[i].distance)) ^ 0x80000000u;
        keys[i] = std::uint64_t{place} << 32 | i;
    }
    std::sort(keys.begin(), keys.end());
    sorted.resize(n);
    for (std::size_t i = 0; i < n; ++i) sorted[i] = contacts[keys[i] & 0xFFFFFFFFu];
    contacts.swap(sorted);
}

}  // namespace

void update_standing_solids(Solid& solid, const std::vector<Part>& parts) {
    for (SolidNode& node : solid.nodes) {
        if (node.part >= parts.size()) continue;
        const Part& part = parts[node.part];
        if (node.node >= part.nodes.size() || !part.mesh) continue;
        const formats::Pose& pose = part.nodes[node.node];
        if (node.pose && *node.pose == pose) continue;
        const auto m = current_node_part(part, node.node);
        if (!m || !node_faces_valid(solid, node)) continue;
        place_corners(solid, node);  // a face this leaves keeps the corners it had
        const formats::Mesh& mesh = *part.mesh;
        const formats::MeshPart& mp = mesh.parts[*m];
        const std::size_t first = std::min<std::size_t>(mp.first_triangle, mesh.triangles.size());
        for (std::size_t f = node.faces.first; f < node.faces.second; ++f) {
            const std::size_t t = first + (f - node.faces.first);
            const auto corners = triangle_corners(mesh, t);
            if (!corners) continue;
            SolidFace& face = solid.faces[f];
            face.a = posed(pose, (*corners)[0] * part.scale);
            face.b = posed(pose, (*corners)[1] * part.scale);
            face.c = posed(pose, (*corners)[2] * part.scale);
            if (t < mesh.triangle_normals.size())
                face.normal = unit_or_zero(glm::vec3(rotated(pose.rotation, glm::dvec3(mesh.triangle_normals[t]))));
            else
                face.normal = unit_or_zero(glm::cross(face.b - face.a, face.c - face.a));
        }
        node.centre = posed(pose, mp.centre * part.scale);
        node.pose = pose;
        node.normals_bounded.reset();
        mark_reach_stale(node);
    }
}

namespace {

[[gnu::always_inline]] inline glm::vec3 place(const formats::Pose& pose, glm::vec3 local, float scale) {
    return posed_point(pose, local, scale);
}

// A placed corner with room to be copied as 16 bytes.
struct PaddedCorner {
    glm::vec3 at{0.0f};
    float pad = 0;
};
static_assert(sizeof(PaddedCorner) == 16);

// A vertex's place depends on its node alone, so each is worked out once per posing: `placed_in`
// marks with the posing's stamp the vertices listed, each at its `slot` of `order` (as first
// met) and of `placed` (once placed).
struct PlacedCorners {
    std::vector<std::uint32_t> placed_in, slot, order;
    std::vector<PaddedCorner> placed;
    std::uint32_t stamp = 0;
};

// The face's corners, each copied as 16 bytes but the last: the corner after it covers the four more.
static_assert(std::is_standard_layout_v<SolidFace> && offsetof(SolidFace, a) == 0 && offsetof(SolidFace, b) == 12 &&
              offsetof(SolidFace, c) == 24);
[[gnu::always_inline]] inline void set_corners(SolidFace& face, const PaddedCorner& a, const PaddedCorner& b,
                                               const PaddedCorner& c) {
    auto* const bytes = reinterpret_cast<unsigned char*>(&face);
    std::memcpy(bytes, &a, sizeof a);
    std::memcpy(bytes + 12, &b, sizeof b);
    std::memcpy(bytes + 24, &c.at, sizeof c.at);
}

PlacedCorners& placed_corners(std::size_t vertices) {
    thread_local PlacedCorners corners;
    if (corners.placed_in.size() < vertices) {
        corners.placed_in.resize(vertices, 0);
        corners.slot.resize(vertices);
        corners.order.resize(vertices);
        corners.placed.resize(vertices);
    }
    if (++corners.stamp == 0) {
        std::fill(corners.placed_in.begin(), corners.placed_in.end(), 0);
        corners.stamp = 1;
    }
    return corners;
}

glm::dvec3 wide(glm::vec3 v) { return glm::dvec3(v); }

// std::nextafter(f, -kInfinity) and std::nextafter(f, kInfinity), on the bits: the reaches round
// a few of these each.
float step_down(float f) {
    if (std::isnan(f) || f == -kInfinity) return f;
    if (f == 0.0f) return -std::numeric_limits<float>::denorm_min();
    const auto bits = std::bit_cast<std::uint32_t>(f);
    return std::bit_cast<float>(f > 0.0f ? bits - 1u : bits + 1u);
}
float step_up(float f) {
    if (std::isnan(f) || f == kInfinity) return f;
    if (f == 0.0f) return std::numeric_limits<float>::denorm_min();
    const auto bits = std::bit_cast<std::uint32_t>(f);
    return std::bit_cast<float>(f > 0.0f ? bits + 1u : bits - 1u);
}

// The float nearest v on the low (high) side.
float below(double v) {
    const float f = static_cast<float>(v);
    return double{f} > v ? step_down(f) : f;
}
float above(double v) {
    const float f = static_cast<float>(v);
    return double{f} < v ? step_up(f) : f;
}

// The node's index in the solid and its source, when it is one of the solid's nodes and has one.
const SolidSource* node_source(const Solid& solid, const SolidNode& node) {
    if (!solid.sources || solid.sources->size() != solid.nodes.size() || solid.nodes.empty()) return nullptr;
    const std::less<const SolidNode*> before;
    if (before(&node, solid.nodes.data()) || !before(&node, solid.nodes.data() + solid.nodes.size())) return nullptr;
    return &(*solid.sources)[static_cast<std::size_t>(&node - solid.nodes.data())];
}

}  // namespace

namespace {

// Posing in lanes, four at a time; with AVX where the processor has it (not in the Windows
// build, whose compiler cannot keep 32-byte vectors aligned on the stack). Without AVX the four
// doubles are two halves of 16 bytes, and ask no more alignment than that.
#if defined(__x86_64__) && !defined(_WIN32)
#define HALVORE_POSES_BY_AVX 1
bool avx_lanes() {
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}
#else
#define HALVORE_POSES_BY_AVX 0
#endif

namespace pose_by_four {
typedef double Wide __attribute__((vector_size(32), aligned(16)));
typedef float Narrow __attribute__((vector_size(16)));
typedef std::int32_t Mask __attribute__((vector_size(16)));
typedef std::uint32_t Bits __attribute__((vector_size(16)));
constexpr std::size_t kWidth = 4;
#include "sim/solid_pose_lanes.inc"
}  // namespace pose_by_four

#if HALVORE_POSES_BY_AVX
#pragma GCC push_options
#pragma GCC target("avx")
namespace pose_by_avx {
typedef double Wide __attribute__((vector_size(32)));
typedef float Narrow __attribute__((vector_size(16)));
typedef std::int32_t Mask __attribute__((vector_size(16)));
typedef std::uint32_t Bits __attribute__((vector_size(16)));
constexpr std::size_t kWidth = 4;
#include "sim/solid_pose_lanes.inc"
}  // namespace pose_by_avx

void place_vertices_avx(PaddedCorner* placed, const std::uint32_t* order, std::size_t listed,
                        const glm::vec3* positions, float scale, const formats::Pose& pose) {
    pose_by_avx::place_vertices(placed, order, listed, positions, scale, pose);
}
bool turn_normals_avx(SolidFace* faces, std::size_t count, const glm::vec3* normals, const formats::Quat& rotation) {
    return pose_by_avx::turn_normals(faces, count, normals, rotation);
}
void place_run_avx(PaddedCorner* placed, const double* xs, const double* ys, const double* zs, std::size_t count,
                   const formats::Pose& pose) {
    pose_by_avx::place_run(placed, xs, ys, zs, count, pose);
}
void vertex_range_avx(const std::array<std::uint16_t, 3>* triangles, std::size_t count, std::uint32_t& lowest,
                      std::uint32_t& highest) {
    pose_by_avx::vertex_range(triangles, count, lowest, highest);
}
bool turn_lanes_avx(glm::vec3* turned, const double* xs, const double* ys, const double* zs, std::size_t count,
                    const formats::Quat& rotation) {
    return pose_by_avx::turn_lanes(turned, xs, ys, zs, count, rotation);
}
bool normals_surely_fit_avx(const double* xs, const double* ys, const double* zs, std::size_t count,
                            const formats::Quat& rotation) {
    return pose_by_avx::normals_surely_fit(xs, ys, zs, count, rotation);
}
bool corner_normals_avx(SolidFace* faces, std::size_t count) { return pose_by_avx::corner_normals(faces, count); }
bool normals_fit_avx(const SolidFace* faces, std::size_t count) { return pose_by_avx::normals_fit(faces, count); }
bool posed_reach_avx(const formats::Pose& pose, const LocalFaces& local, float* down, float* up) {
    return pose_by_avx::posed_reach(pose, local, down, up);
}
void round_outwards_avx(const double* lo, const double* hi, double slack, float* down, float* up) {
    pose_by_avx::round_outwards(lo, hi, slack, down, up);
}
void posed_reaches_avx(const formats::Pose* const* poses, const LocalFaces* const* locals, bool* ok, float (*down)[4],
                       float (*up)[4]) {
    pose_by_avx::posed_reaches(poses, locals, ok, down, up);
}
#pragma GCC pop_options
#endif

void place_vertices(PaddedCorner* placed, const std::uint32_t* order, std::size_t listed, const glm::vec3* positions,
                    float scale, const formats::Pose& pose) {
#if HALVORE_POSES_BY_AVX
    if (avx_lanes()) return place_vertices_avx(placed, order, listed, positions, scale, pose);
#endif
    pose_by_four::place_vertices(placed, order, listed, positions, scale, pose);
}

void place_run(PaddedCorner* placed, const ScaledRun& run, const formats::Pose& pose) {
#if HALVORE_POSES_BY_AVX
    if (avx_lanes()) return place_run_avx(placed, run.x.data(), run.y.data(), run.z.data(), run.count, pose);
#endif
    pose_by_four::place_run(placed, run.x.data(), run.y.data(), run.z.data(), run.count, pose);
}

bool turn_normals(SolidFace* faces, std::size_t count, const glm::vec3* normals, const formats::Quat& rotation) {
#if HALVORE_POSES_BY_AVX
    if (avx_lanes()) return turn_normals_avx(faces, count, normals, rotation);
#endif
    return pose_by_four::turn_normals(faces, count, normals, rotation);
}

bool turn_lanes(glm::vec3* turned, const double* xs, const double* ys, const double* zs, std::size_t count,
                const formats::Quat& rotation) {
#if HALVORE_POSES_BY_AVX
    if (avx_lanes()) return turn_lanes_avx(turned, xs, ys, zs, count, rotation);
#endif
    return pose_by_four::turn_lanes(turned, xs, ys, zs, count, rotation);
}

bool normals_surely_fit(const DistinctNormals& set, const formats::Quat& rotation) {
#if HALVORE_POSES_BY_AVX
    if (avx_lanes()) return normals_surely_fit_avx(set.x.data(), set.y.data(), set.z.data(), set.x.size(), rotation);
#endif
    return pose_by_four::normals_surely_fit(set.x.data(), set.y.data(), set.z.data(), set.x.size(), rotation);
}

void vertex_range(const std::array<std::uint16_t, 3>* triangles, std::size_t count, std::uint32_t& lowest,
                  std::uint32_t& highest) {
#if HALVORE_POSES_BY_AVX
    if (avx_lanes()) return vertex_range_avx(triangles, count, lowest, highest);
#endif
    pose_by_four::vertex_range(triangles, count, lowest, highest);
}

bool corner_normals(SolidFace* faces, std::size_t count) {
#if HALVORE_POSES_BY_AVX
    if (avx_lanes()) return corner_normals_avx(faces, count);
#endif
    return pose_by_four::corner_normals(faces, count);
}

bool normals_fit(const SolidFace* faces, std::size_t count) {
#if HALVORE_POSES_BY_AVX
    if (avx_lanes()) return normals_fit_avx(faces, count);
#endif
    return pose_by_four::normals_fit(faces, count);
}

bool posed_reach(const formats::Pose& pose, const LocalFaces& local, float* down, float* up) {
#if HALVORE_POSES_BY_AVX
    if (avx_lanes()) return posed_reach_avx(pose, local, down, up);
#endif
    return pose_by_four::posed_reach(pose, local, down, up);
}

void posed_reaches(const formats::Pose* const* poses, const LocalFaces* const* locals, bool* ok, float (*down)[4],
                   float (*up)[4]) {
#if HALVORE_POSES_BY_AVX
    if (avx_lanes()) return posed_reaches_avx(poses, locals, ok, down, up);
#endif
    pose_by_four::posed_reaches(poses, locals, ok, down, up);
}

}  // namespace

void round_outwards(const double* lo, const double* hi, double slack, float* down, float* up) {
#if HALVORE_POSES_BY_AVX
    if (avx_lanes()) return round_outwards_avx(lo, hi, slack, down, up);
#endif
    pose_by_four::round_outwards(lo, hi, slack, down, up);
}

namespace {

// Whether `faces` faces that name vertices `lowest` to `highest` are posed from the whole run of them.
bool placed_as_run(std::size_t faces, std::uint32_t lowest, std::uint32_t highest) {
    return faces != 0 && highest - lowest < 3 * faces;
}

// pose_faces of faces that name vertices `lowest` to `highest` of the mesh, with them at the scale
// in `run` when it holds them.
bool pose_named(std::span<SolidFace> faces, const formats::Mesh& mesh, std::size_t first, const formats::Pose& pose,
                float scale, bool turned, std::uint32_t lowest, std::uint32_t highest, const ScaledRun* run = nullptr) {
    // A node's faces mostly name a run of vertices with few or none between that they leave out:
    // the run is placed whole. Others list the vertices they name, each once.
    PlacedCorners& corners = placed_corners(mesh.positions.size());
    PaddedCorner* const placed = corners.placed.data();
    const std::array<std::uint16_t, 3>* const triangles = mesh.triangles.data() + first;
    if (placed_as_run(faces.size(), lowest, highest)) {
        // Each vertex of the run at its own index, so that the faces name their corners directly.
        if (run && run->first == lowest && run->count == highest - lowest + 1)
            place_run(placed + lowest, *run, pose);
        else
            place_vertices(placed + lowest, nullptr, highest - lowest + 1, mesh.positions.data() + lowest, scale, pose);
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const auto& corner = triangles[i];
            set_corners(faces[i], placed[corner[0]], placed[corner[1]], placed[corner[2]]);
        }
    } else {
        const std::uint32_t stamp = corners.stamp;
        std::uint32_t* const placed_in = corners.placed_in.data();
        std::uint32_t* const slot = corners.slot.data();
        std::uint32_t* const order = corners.order.data();
        std::uint32_t listed = 0;
        for (std::size_t i = 0; i < faces.size(); ++i)
            for (const std::uint16_t v : mesh.triangles[first + i])
                if (placed_in[v] != stamp) placed_in[v] = stamp, slot[v] = listed, order[listed++] = v;
        place_vertices(placed, order, listed, mesh.positions.data(), scale, pose);
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const auto& corner = mesh.triangles[first + i];
            set_corners(faces[i], placed[slot[corner[0]]], placed[slot[corner[1]]], placed[slot[corner[2]]]);
        }
    }
    // The faces with a normal of the mesh's come first.
    const std::size_t with_normals =
        first < mesh.triangle_normals.size() ? std::min(faces.size(), mesh.triangle_normals.size() - first) : 0;
    const bool fit =
        turned || turn_normals(faces.data(), with_normals, mesh.triangle_normals.data() + first, pose.rotation);
    return corner_normals(faces.data() + with_normals, faces.size() - with_normals) && fit;
}

}  // namespace

std::shared_ptr<const ScaledRun> scaled_run(const formats::Mesh& mesh, std::uint32_t lowest, std::uint32_t highest,
                                            std::size_t count, float scale) {
    if (!placed_as_run(count, lowest, highest) || highest >= mesh.positions.size()) return nullptr;
    constexpr std::size_t kLanes = 4;
    auto run = std::make_shared<ScaledRun>();
    run->first = lowest;
    run->count = highest - lowest + 1;
    const std::size_t lanes = (run->count + kLanes - 1) / kLanes * kLanes;
    for (std::size_t i = 0; i < lanes; ++i) {
        const glm::vec3 v = mesh.positions[lowest + std::min<std::size_t>(i, run->count - 1)] * scale;
        run->x.push_back(v.x), run->y.push_back(v.y), run->z.push_back(v.z);
    }
    return run;
}

std::pair<std::uint32_t, std::uint32_t> named_vertices(const formats::Mesh& mesh, std::size_t first, std::size_t count) {
    std::uint32_t lowest = 0, highest = 0;
    vertex_range(mesh.triangles.data() + first, count, lowest, highest);
    return {lowest, highest};
}

bool pose_faces(std::span<SolidFace> faces, const formats::Mesh& mesh, std::size_t first, const formats::Pose& pose,
                float scale, bool turned, bool normals_only) {
    if (normals_only) {
        if (turned) return true;
        return turn_normals(faces.data(), faces.size(), mesh.triangle_normals.data() + first, pose.rotation);
    }
    const auto [lowest, highest] = named_vertices(mesh, first, faces.size());
    return pose_named(faces, mesh, first, pose, scale, turned, lowest, highest);
}

// The corners and normals are what the node's pose gives, so posing them late changes nothing a
// reader sees; they are written through the const solid as its reach is. A node can only be stale after a
// machine's build or re-pose that found its source valid, and the source's mesh does not change.

namespace {

// The faces' first `count` normals turned from the distinct ones of the set, as turn_normals would
// turn the mesh's: each lane's products and sums are the same.
bool turn_distinct(SolidFace* faces, std::size_t count, const DistinctNormals& set, const formats::Quat& rotation) {
    thread_local std::vector<glm::vec3> turned;
    if (turned.size() < set.x.size()) turned.resize(set.x.size());
    const bool fit = turn_lanes(turned.data(), set.x.data(), set.y.data(), set.z.data(), set.x.size(), rotation);
    const glm::vec3* const from = turned.data();
    const std::uint32_t* const of_face = set.of_face.data();
    for (std::size_t i = 0; i < count; ++i) faces[i].normal = from[of_face[i]];
    return fit;
}

// Poses the stale node's faces from its source: the corners, and the normals too when they are
// stale.
void pose_late(const Solid& solid, const SolidNode& node, const SolidSource& source) {
    const formats::Mesh* mesh_at = source.mesh.get();
    std::size_t first = 0, count = 0;
    bool valid = node.pose && node_faces_valid(solid, node) && mesh_at && source.piece < mesh_at->parts.size();
    if (valid) {
        first = std::min<std::size_t>(mesh_at->parts[source.piece].first_triangle, mesh_at->triangles.size());
        count = node.faces.second - node.faces.first;
        valid = count <= mesh_at->triangles.size() - first;
    }
    const bool turned = !node.normals_stale;
    node.normals_stale = false;
    node.corners_stale = false;
    if (!valid) {
        node.normals_bounded.reset();
        return;
    }
    const formats::Mesh& mesh = *mesh_at;
    auto& faces = const_cast<std::vector<SolidFace>&>(solid.faces);
    // Stale normals turned from the distinct ones cost fewer lanes.
    const DistinctNormals* set = source.normals.get();
    const bool distinct =
        !turned && set && set->of_face.size() == count && first + count <= mesh.triangle_normals.size();
    const bool fit = !distinct || turn_distinct(faces.data() + node.faces.first, count, *set, node.pose->rotation);
    const auto [lowest, highest] = source.vertices ? *source.vertices : named_vertices(mesh, first, count);
    const bool bounded = pose_named(std::span(faces).subspan(node.faces.first, count), mesh, first, *node.pose,
                                    source.scale, turned || distinct, lowest, highest, source.run.get());
    if (!turned) node.normals_bounded = bounded && fit;
}

// Whether the stale normals of the node, whose corners wait, pass the tests on normals as pose_late
// would turn them. Most nodes that a sweep asks this of move again before anything reads their
// normals: where the pose surely turns them fit they are left stale, known fit. Otherwise they are
// turned, and kept; false, with the normals left stale, when some are not turned from the mesh's.
bool turn_stale_normals(const Solid& solid, const SolidNode& node, const SolidSource& source) {
    if (node.normals_bounded) return *node.normals_bounded;  // known as they were found sure
    const formats::Mesh* mesh = source.mesh.get();
    if (!node.pose || !node_faces_valid(solid, node) || !mesh || source.piece >= mesh->parts.size()) return false;
    const std::size_t first = std::min<std::size_t>(mesh->parts[source.piece].first_triangle, mesh->triangles.size());
    const std::size_t count = node.faces.second - node.faces.first;
    if (count > mesh->triangles.size() - first || first + count > mesh->triangle_normals.size()) return false;
    SolidFace* const faces = const_cast<std::vector<SolidFace>&>(solid.faces).data() + node.faces.first;
    const DistinctNormals* set = source.normals.get();
    bool fit;
    if (set && set->of_face.size() == count) {
        if (normals_surely_fit(*set, node.pose->rotation)) {
            node.normals_bounded = true;
            return true;
        }
        fit = turn_distinct(faces, count, *set, node.pose->rotation);
    } else {
        fit = turn_normals(faces, count, mesh->triangle_normals.data() + first, node.pose->rotation);
    }
    node.normals_stale = false;
    node.normals_bounded = fit;
    return fit;
}

}  // namespace

void place_corners(const Solid& solid, const SolidNode& node) {
    if (!node.corners_stale) return;
    if (const SolidSource* source = node_source(solid, node)) pose_late(solid, node, *source);
}

void place_all_corners(const Solid& solid) {
    for (const SolidNode& node : solid.nodes) place_corners(solid, node);
}

namespace {

// LocalFaces' figures for ray_passes_pose, from the rounded ones that bound_posed_reach reads: its
// tests and slack taken at the greatest stray it takes (eps at its largest), which only loosen as
// the stray and the greatest coordinate grow; the far limit a millionth within the last that passes.
void pass_by_figures(LocalFaces& faces) {
    const double mx = std::max(std::fabs(double{faces.lo.x}), std::fabs(double{faces.hi.x})),
                 my = std::max(std::fabs(double{faces.lo.y}), std::fabs(double{faces.hi.y})),
                 mz = std::max(std::fabs(double{faces.lo.z}), std::fabs(double{faces.hi.z}));
    faces.spread = std::sqrt(mx * mx + my * my + mz * mz) * (1.0 + 1e-12);
    const double eps = 1e-5 + 8.0 * 1e-3, longest = faces.longest;
    const auto passes = [&](double far) {
        const double delta = 2e-7 * (1.0 + far);
        if (!(far + delta <= kReachFar)) return false;
        const double lambda = delta / double{faces.shortest};
        if (!(lambda <= 1e-3)) return false;
        const double bare = 1.0 + eps + 4.0 * lambda;
        return double{faces.flat} - eps - 8.0 * lambda - 25.0 * lambda * lambda >= 1.0001e-3 * bare * bare;
    };
    faces.far_limit = -1;
    if (passes(0)) {
        double good = 0, bad = kReachFar;
        for (int i = 0; i < 64; ++i) {
            const double mid = 0.5 * (good + bad);
            (passes(mid) ? good : bad) = mid;
        }
        faces.far_limit = good * (1.0 - 1e-6) - 1e-6;
    }
    // bound_posed_reach's slack, with its delta = 2e-7 (1 + far) gathered into the part that grows
    // with far, and the corners' own delta added to that part.
    faces.slack_base =
        (2.04 * double{faces.off} + 2.04 * eps * longest + 0.02 * longest * (1.0 + eps)) * (1.0 + 1e-5) * (1.0 + 1e-9);
    faces.slack_per_far = ((8.24 * 2e-7 + 1e-4 * (1.0 + 2e-7)) * (1.0 + 1e-5) + 2e-7 + 2e-7) * (1.0 + 1e-9);
}

}  // namespace

// In double from the corners the posing starts from (local * scale, in float). A face whose mesh
// normal is zero is posed with a zero normal, which no test reads: it counts for the box alone.
std::optional<LocalFaces> local_faces(const formats::Mesh& mesh, std::size_t first, std::size_t count, float scale) {
    if (first > mesh.triangles.size() || count > mesh.triangles.size() - first ||
        first + count > mesh.triangle_normals.size() || count == 0)
        return std::nullopt;
    const std::size_t vertices = mesh.positions.size();
    glm::dvec3 lo(kInfinity), hi(-kInfinity);
    double off = 0, longest = 0, shortest = kInfinity, flat = kInfinity;
    for (std::size_t m = first; m < first + count; ++m) {
        const auto& t = mesh.triangles[m];
        if (t[0] >= vertices || t[1] >= vertices || t[2] >= vertices) return std::nullopt;
        const glm::dvec3 a = wide(mesh.positions[t[0]] * scale), b = wide(mesh.positions[t[1]] * scale),
                         c = wide(mesh.positions[t[2]] * scale);
        lo = glm::min(lo, glm::min(a, glm::min(b, c)));
        hi = glm::max(hi, glm::max(a, glm::max(b, c)));
        const glm::dvec3 n = wide(mesh.triangle_normals[m]);
        const double length = glm::length(n);
        if (length == 0) continue;
        if (!(length >= 1e-10 && length <= 1e10)) return std::nullopt;  // also not a number
        const glm::dvec3 u = n / length, ab = b - a, ca = a - c, bc = c - b;
        const double edge = std::sqrt(std::max({glm::dot(ab, ab), glm::dot(bc, bc), glm::dot(ca, ca)}));
        const double seen = std::fabs(glm::dot(u, glm::cross(ab, -ca)));
        if (!(edge > 0) || !std::isfinite(edge)) return std::nullopt;
        off = std::max({off, std::fabs(glm::dot(u, ab)), std::fabs(glm::dot(u, ca))});
        longest = std::max(longest, edge);
        shortest = std::min(shortest, edge);
        flat = std::min(flat, seen / (edge * edge));
    }
    const double far = std::max({std::fabs(lo.x), std::fabs(lo.y), std::fabs(lo.z), std::fabs(hi.x), std::fabs(hi.y),
                                 std::fabs(hi.z)});
    if (!(far <= kReachFar) || !(flat < kInfinity)) return std::nullopt;  // no face with a normal either
    // Rounded so that the box holds the corners and the figures err on their safe sides.
    LocalFaces faces{.lo = {below(lo.x), below(lo.y), below(lo.z)},
                     .hi = {above(hi.x), above(hi.y), above(hi.z)},
                     .off = above(off),
                     .longest = above(longest),
                     .shortest = below(shortest),
                     .flat = below(flat)};
    pass_by_figures(faces);
    return faces;
}

std::shared_ptr<const DistinctNormals> distinct_normals(const formats::Mesh& mesh, std::size_t first, std::size_t count) {
    if (first > mesh.triangle_normals.size() || count > mesh.triangle_normals.size() - first || count == 0) return nullptr;
    constexpr std::size_t kLanes = 4;
    const auto bits = [](glm::vec3 v) {
        return std::array{std::bit_cast<std::uint32_t>(v.x), std::bit_cast<std::uint32_t>(v.y),
                          std::bit_cast<std::uint32_t>(v.z)};
    };
    std::vector<glm::vec3> listed;
    std::map<std::array<std::uint32_t, 3>, std::uint32_t> index;
    auto set = std::make_shared<DistinctNormals>();
    set->of_face.reserve(count);
    for (std::size_t m = first; m < first + count; ++m) {
        const glm::vec3 n = mesh.triangle_normals[m];
        const auto [at, added] = index.try_emplace(bits(n), static_cast<std::uint32_t>(listed.size()));
        if (added) listed.push_back(n);
        set->of_face.push_back(at->second);
    }
    // Each face's turning costs a lane; each shared one a copy more.
    const std::size_t lanes = (listed.size() + kLanes - 1) / kLanes * kLanes;
    if (lanes >= (count + kLanes - 1) / kLanes * kLanes) return nullptr;
    for (std::size_t i = 0; i < lanes; ++i) {
        const glm::vec3 n = listed[std::min(i, listed.size() - 1)];
        set->x.push_back(n.x), set->y.push_back(n.y), set->z.push_back(n.z);
    }
    return set;
}

namespace {

// Whether the node's normals pass the tests on normals that a reach from the pose asks: the
// normals as they stand, or those the pose gives them, turned now while the corners wait.
[[gnu::always_inline]] inline bool posed_normals_fit(const Solid& solid, const SolidNode& node,
                                                     const SolidSource& source) {
    if (node.normals_stale) return turn_stale_normals(solid, node, source);
    if (!node.normals_bounded)
        node.normals_bounded = normals_fit(solid.faces.data() + node.faces.first, node.faces.second - node.faces.first);
    return *node.normals_bounded;
}

// How far from the pose's origin the stale node's reach can reach, worked out at the first ask
// after a pose and kept in the node (pass_radius); negative when the pose leaves it unknown, and
// not kept when the source has no local faces. The posed corners lie within |M| |m| <= 1.003 |m|
// of the pose's origin (the stray below a thousandth), but for their rounding; a crossing point
// lies within bound_node_reach's slack of a point of a face. The local faces' figures hold that
// function's tests and slack (pass_by_figures) for a greatest coordinate at least as large as its
// box's. `source` is the node's (node_source).
double stale_pass_radius(const SolidNode& node, const SolidSource& source) {
    if (!std::isnan(node.pass_radius)) return node.pass_radius;
    if (!source.local || !node.pose) return -1;
    node.pass_radius = -1;
    const LocalFaces& local = *source.local;
    const formats::Quat& q = node.pose->rotation;
    if (!(std::fabs(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z - 1.0) <= 0.999e-3)) return -1;
    const glm::dvec3& t = node.pose->translation;
    const double spread = 1.003 * local.spread;
    const double far = (std::max(std::max(std::fabs(t.x), std::fabs(t.y)), std::fabs(t.z)) + spread) * (1.0 + 1e-9) + 1e-9;
    if (!(far <= local.far_limit)) return -1;  // also not a number
    node.pass_radius = (spread + local.slack_base + local.slack_per_far * (1.0 + far)) * (1.0 + 1e-6) + 1e-6;
    return node.pass_radius;
}

// Whether the point p lies farther than `reach` from the ray s + t d, t >= 0: across the ray where
// p lies ahead of s. In double; d_sq is d's squared length.
[[gnu::always_inline]] inline bool ray_passes_point(const glm::dvec3& p, const glm::dvec3& s, const glm::dvec3& d,
                                                    double d_sq, double reach) {
    const double tx = p.x - s.x, ty = p.y - s.y, tz = p.z - s.z;
    double distance_sq = tx * tx + ty * ty + tz * tz;
    if (tx * d.x + ty * d.y + tz * d.z > 0) {
        const double cx = ty * d.z - tz * d.y, cy = tz * d.x - tx * d.z, cz = tx * d.y - ty * d.x;
        distance_sq = (cx * cx + cy * cy + cz * cz) / d_sq;
    }
    return distance_sq > reach * reach;
}

// The rest of bound_posed_reach once the posed box is known: the tests of the normals.
bool take_posed_reach(const Solid& solid, const SolidNode& node, const SolidSource& source, const float* down,
                      const float* up) {
    if (!posed_normals_fit(solid, node, source)) return false;
    node.reach_min = glm::vec3(down[0], down[1], down[2]);
    node.reach_max = glm::vec3(up[0], up[1], up[2]);
    return true;
}

}  // namespace

// The pose maps the mesh part's frame by M = I + |q|^2 (R - I) for the rotation R of the unit
// quaternion: with |q|^2 within `stray` (at most a thousandth) of 1, M stays within 2 stray of R,
// so lengths and angles keep within a few stray. The posed corners lie in the box that M and the
// translation make of the local box (its centre moved, its half sizes through |M|), but for their
// rounding to float, within delta = 2e-7 (1 + far) of it; each edge, normal, `off` and seen area
// moves by at most eps = 1e-5 + 8 stray of the face's size plus a few deltas. So the box below,
// rounded outwards, holds the corners' box, and its slack bound_node_reach's slack, from figures
// at least as large. Every face passes that function's tests: on the normals, asked here of the
// posed normals themselves, and on its shape, as the seen area keeps above a thousandth of the
// longest edge squared while the local faces are flat enough against delta over the shortest
// longest edge (lambda). Then the reach holds the one the faces give.
//
// A reach worked out from the pose is the pose's alone, whenever it is worked out: the sweeps walk
// a solid's nodes in order and ask each stale one, so the next stale nodes are worked out with the
// one asked, side by side. One whose reach stays unknown is left as it was.
bool bound_posed_reach(const Solid& solid, const SolidNode& node) {
    const SolidSource* source = node_source(solid, node);
    if (!source || !source->local || !node.pose || !node_faces_valid(solid, node)) return false;
    constexpr std::size_t kLanes = 4;
    std::array<const SolidNode*, kLanes> nodes{&node};
    std::array<const SolidSource*, kLanes> sources{source};
    std::size_t taken = 1;
    const std::size_t count = solid.nodes.size();
    for (std::size_t i = static_cast<std::size_t>(&node - solid.nodes.data()) + 1; i < count && taken < kLanes; ++i) {
        const SolidNode& next = solid.nodes[i];
        const SolidSource& from = (*solid.sources)[i];
        if (!std::isnan(next.reach_min.x) || next.open || !from.local || !next.pose || !node_faces_valid(solid, next))
            continue;
        nodes[taken] = &next, sources[taken] = &from, ++taken;
    }
    if (taken == 1) {
        float down[4], up[4];
        if (!posed_reach(*node.pose, *source->local, down, up)) return false;
        return take_posed_reach(solid, node, *source, down, up);
    }
    std::array<const formats::Pose*, kLanes> poses;
    std::array<const LocalFaces*, kLanes> locals;
    for (std::size_t i = 0; i < kLanes; ++i) {
        const std::size_t at = std::min(i, taken - 1);
        poses[i] = &*nodes[at]->pose, locals[i] = &*sources[at]->local;
    }
    bool ok[kLanes];
    float down[kLanes][4], up[kLanes][4];
    posed_reaches(poses.data(), locals.data(), ok, down, up);
    const bool known = ok[0] && take_posed_reach(solid, node, *source, down[0], up[0]);
    for (std::size_t i = 1; i < taken; ++i)
        if (ok[i]) take_posed_reach(solid, *nodes[i], *sources[i], down[i], up[i]);
    return known;
}

namespace {

// Whether the nodes' reaches may be used for this travel: the crossing point then stays finite,
// since no travel product of a bounded node's normals can round to a subnormal and the
// coordinates stay far below the float range.
bool reach_applies(glm::vec3 s, glm::vec3 e, glm::vec3 travel) {
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(s[i]) <= kReachFar && std::fabs(e[i]) <= kReachFar)) return false;
        if (travel[i] != 0.0f && !(std::fabs(travel[i]) >= 1e-6f)) return false;
    }
    return true;
}

// Whether a sweep may skip the node by its reach: the reach is worked out, or this is the sweep
// that works it out.
bool reach_known(const Solid& solid, const SolidNode& node) {
    if (!std::isnan(node.reach_min.x)) return true;
    if (bound_posed_reach(solid, node)) return true;
    if (node.reach_max.x + 1.0f < static_cast<float>(kReachAsks)) {
        node.reach_max.x += 1.0f;
        return false;
    }
    bound_node_reach(solid, node);
    return true;
}

// Whether the ray s + t d, t >= 0, passes by the stale node as the reach that bound_posed_reach
// would give shows, without working it out: nearly every node a sweep asks lies far off its ray.
// The ray's point lies within twice `ray_slack`, the path's slack on each axis, of the one the
// crossing test rounds; once the ray is seen to pass come the tests on the normals, which turn
// stale normals as bound_posed_reach does. `source` is the node's (node_source), and its faces'
// range valid. Once the pass radius is known the source's own record, apart in memory, is read
// only to turn stale normals: a re-pose or a new source, which comes with new nodes, marks it anew.
[[gnu::always_inline]] inline bool ray_passes_pose(const Solid& solid, const SolidNode& node,
                                                   const SolidSource* source, const glm::dvec3& s,
                                                   const glm::dvec3& d, double d_sq, double ray_slack) {
    if (node.pass_radius < 0 || !source || !node.pose) return false;
    const double radius = stale_pass_radius(node, *source);
    if (!(radius >= 0)) return false;
    return ray_passes_point(node.pose->translation, s, d, d_sq, radius + 2.0 * ray_slack) &&
           posed_normals_fit(solid, node, *source);
}

// Whether the path s + t d, t from 0 to `until`, misses the node's reach grown by `slack`; in
// double. An empty reach has no face to meet; one whose bounds are not numbers is passed by as
// `unknown_misses` says.
[[gnu::always_inline]] inline bool path_misses_reach(const SolidNode& node, const glm::dvec3& s, const glm::dvec3& d,
                                                   double slack, double until, bool unknown_misses) {
    double near = 0, far = until;
    for (int i = 0; i < 3; ++i) {
        const double lo = double{node.reach_min[i]} - slack, hi = double{node.reach_max[i]} + slack;
        if (!(lo <= hi)) return lo > hi || unknown_misses;
        if (d[i] == 0) {
            if (s[i] < lo || s[i] > hi) return true;
            continue;
        }
        double t0 = (lo - s[i]) / d[i], t1 = (hi - s[i]) / d[i];
        if (t0 > t1) std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        if (near > far) return true;
    }
    return false;
}

// Whether the point lies farther than `slack` from the node's reach on some axis.
[[gnu::always_inline]] inline bool point_misses_reach(const SolidNode& node, glm::vec3 p, float slack) {
    for (int i = 0; i < 3; ++i)
        if (p[i] < node.reach_min[i] - slack || p[i] > node.reach_max[i] + slack) return true;
    return !(node.reach_min.x <= node.reach_max.x);
}

// Whether the sphere's centre, moved from s to e, passes through one of the node's faces.
[[gnu::noinline]] bool node_crossed(const Solid& solid, const SolidNode& node, glm::vec3 s, glm::vec3 e,
                                    bool strict_faces) {
    place_corners(solid, node);
    const glm::vec3 travel = e - s;
    for (std::size_t i = node.faces.first; i < node.faces.second; ++i) {
        const SolidFace& f = solid.faces[i];
        // The faces turned away from the travel go first, before the other products.
        const float toward = glm::dot(f.normal, travel);
        if (!(toward < 0)) continue;
        const float na = glm::dot(f.normal, f.a);
        if (!(na > glm::dot(f.normal, e)) || !passes_sweep_filter(f, strict_faces)) continue;
        const float ahead = glm::dot(f.normal, s) - na;
        if (!(ahead >= 0)) continue;
        const glm::vec3 x = s + (ahead / -toward) * travel;
        if (inside_triangle(x, f.a, f.b, f.c, f.normal)) return true;
    }
    return false;
}

// The contacts of the node's faces, in their order. Most faces stand behind the centre or beyond
// the radius: their distances from the centre's plane are taken four at a time, each lane's
// products and sums glm::dot's, and only the faces within reach go on.
[[gnu::noinline]] void node_contacts(const Solid& solid, const SolidNode& node, glm::vec3 c, float r,
                                     std::vector<Contact>& contacts) {
    place_corners(solid, node);
    const SolidFace* const faces = solid.faces.data();
    const auto take = [&](std::size_t i, float d) __attribute__((always_inline)) {
        Contact k;
        if (face_contact(faces[i], i, c, r, d, k)) contacts.push_back(k);
    };
    std::size_t i = node.faces.first;
    const std::size_t end = node.faces.second;
#if defined(__SSE__)
    static_assert(std::is_standard_layout_v<SolidFace> && offsetof(SolidFace, a) + 4 * sizeof(float) <= sizeof(SolidFace) &&
                  offsetof(SolidFace, normal) + 4 * sizeof(float) <= sizeof(SolidFace));
    // A corner or the normal with the float after it, which no lane reads.
    const auto row = [&](std::size_t j, std::size_t offset) __attribute__((always_inline)) {
        return _mm_loadu_ps(reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(faces + j) + offset));
    };
    const __m128 cx = _mm_set1_ps(c.x), cy = _mm_set1_ps(c.y), cz = _mm_set1_ps(c.z), reach = _mm_set1_ps(r),
                 zero = _mm_setzero_ps();
    // The last lanes of a node's faces read on into the next node's, and leave them out.
    for (const std::size_t count = solid.faces.size(); i < end && i + 4 <= count; i += 4) {
        __m128 ax = row(i, offsetof(SolidFace, a)), ay = row(i + 1, offsetof(SolidFace, a)),
               az = row(i + 2, offsetof(SolidFace, a)), aw = row(i + 3, offsetof(SolidFace, a));
        __m128 nx = row(i, offsetof(SolidFace, normal)), ny = row(i + 1, offsetof(SolidFace, normal)),
               nz = row(i + 2, offsetof(SolidFace, normal)), nw = row(i + 3, offsetof(SolidFace, normal));
        _MM_TRANSPOSE4_PS(ax, ay, az, aw);
        _MM_TRANSPOSE4_PS(nx, ny, nz, nw);
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, _mm_sub_ps(cx, ax)), _mm_mul_ps(ny, _mm_sub_ps(cy, ay))),
                                    _mm_mul_ps(nz, _mm_sub_ps(cz, az)));
        auto near = static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(d, zero), _mm_cmple_ps(d, reach))));
        if (end - i < 4) near &= (1u << (end - i)) - 1u;
        if (near == 0) continue;
        alignas(16) float ds[4];
        _mm_store_ps(ds, d);
        for (; near != 0; near &= near - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(near));
            take(i + k, ds[k]);
        }
    }
#endif
    for (; i < end; ++i) {
        const float d = glm::dot(faces[i].normal, c - faces[i].a);
        if (d >= 0 && d <= r) take(i, d);
    }
}

}  // namespace

glm::vec3 sweep_solids(glm::vec3 s, glm::vec3 e, float r, const Solid& solid, bool strict_faces) {
    SweepScratch& scratch = sweep_scratch();
    std::vector<Contact>& contacts = scratch.contacts;
    contacts.clear();
    // Neither pass changes how many faces there are, so the nodes' ranges are checked against one count.
    const std::size_t face_count = solid.faces.size();
    const auto usable = [&](const SolidNode& node) __attribute__((always_inline)) {
        return !node.open && node.faces.first <= node.faces.second && node.faces.second <= face_count;
    };
    // A contact's nearest point lies within the radius of the centre and within the node's reach;
    // the normals' length may stray by a hundredth, and the nearest point with it. The nodes near
    // the centre seldom lie apart from it, so a stale reach is not worked out for this.
    bool near_bounded = false;
    float near_slack = 0;
    const auto near_about = [&](glm::vec3 c) {
        near_bounded = std::fabs(c.x) <= kReachFar && std::fabs(c.y) <= kReachFar && std::fabs(c.z) <= kReachFar &&
                       r >= 0 && r <= kReachFar;
        near_slack = 1.05f * r + 1e-4f * (1.0f + std::max({std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)}));
    };
    const auto gather = [&](const SolidNode& node, glm::vec3 c) __attribute__((always_inline)) {
        if (!(length_of(node.centre - c) <= node.radius + r)) return;
        if (near_bounded && !std::isnan(node.reach_min.x) && point_misses_reach(node, c, near_slack)) return;
        node_contacts(solid, node, c, r, contacts);
    };

    // The contacts about the end are gathered in the crossing pass's walk of the nodes; a crossing
    // drops them for those about the start. Either pass reads and caches each node alone, so
    // taking them node by node changes nothing but the walks.
    glm::vec3 base(0.0f), c = e;
    near_about(e);
    const glm::vec3 travel = e - s;
    bool crossed = false;
    if (glm::dot(travel, travel) > 0) {
        const bool bounded = reach_applies(s, e, travel);
        const double slack = 1e-4 * (1.0 + std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}));
        const glm::dvec3 from(s), along(travel);
        const double along_sq = glm::dot(along, along);
        // Each node's source, as node_source finds it: the walk's nodes are the solid's own.
        const SolidNode* const nodes = solid.nodes.data();
        const std::size_t node_count = solid.nodes.size();
        const SolidSource* const sources =
            solid.sources && solid.sources->size() == node_count ? solid.sources->data() : nullptr;
        // Nearly every sweep is a machine's within the reaches' bounds: it has a walk of its own,
        // which asks neither again of each node.
        const auto walk = [&](auto common) __attribute__((always_inline)) {
            for (std::size_t n = 0; n < node_count; ++n) {
                const SolidNode& node = nodes[n];
                if (!usable(node)) continue;
                // Every crossing point lies on the ray, beyond the travel's end as well. A stale
                // reach is worked out only for a node that the ray may meet.
                const SolidSource* const source = common ? sources + n : sources ? sources + n : nullptr;
                const bool passed =
                    (common || bounded) &&
                    ((std::isnan(node.reach_min.x) &&
                      ray_passes_pose(solid, node, source, from, along, along_sq, slack)) ||
                     (reach_known(solid, node) &&
                      path_misses_reach(node, from, along, slack, std::numeric_limits<double>::infinity(), true)));
                if (!passed) {
                    crossed = node_crossed(solid, node, s, e, strict_faces);
                    if (crossed) break;
                }
                gather(node, e);
            }
        };
        if (bounded && sources) walk(std::true_type{});
        else walk(std::false_type{});
    } else {
        for (const SolidNode& node : solid.nodes)
            if (usable(node)) gather(node, e);
    }
    if (crossed) {
        base = s - e;
        c = s;
        contacts.clear();
        near_about(s);
        for (const SolidNode& node : solid.nodes)
            if (usable(node)) gather(node, s);
    }
    sort_contacts(contacts, scratch.keys, scratch.sorted);

    // The contacts taken are those not hidden and not left out by the filter, in their order; one
    // that the push already clears adds nothing, so neither its face's flags nor whether it is
    // hidden are asked.
    HiddenContacts hidden(solid, contacts, c, scratch);
    glm::vec3 p(0.0f);
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const Contact& k = contacts[i];
        const float w = glm::dot(p, k.direction);
        if (w >= r - k.distance || !passes_sweep_filter(solid.faces[k.face], strict_faces) || hidden(i)) continue;
        const float pp = glm::dot(p, p);
        const glm::vec3 v = pp <= 1e-4f ? k.direction : k.direction - p * (w / pp);
        const float m = glm::dot(k.direction, v);
        const float x = r - k.distance - w;
        if (std::fabs(m) <= 0.002f) p += x * unit_or_zero(v);
        else p += (x / m) * v;
    }
    if (glm::length(p) > 4 * r) p = unit_or_zero(p) * (4 * r);
    return base + p;
}

bool point_inside_parts(const std::vector<Part>& parts, glm::vec3 point) {
    for (const Part& part : parts) {
        if (!part.mesh) continue;
        const formats::Mesh& mesh = *part.mesh;
        for (std::size_t j = 1; j < mesh.nodes.size(); ++j) {
            if ((mesh.nodes[j].flags & 0x5) != 0x5) continue;
            const auto m = current_node_part(part, j);
            if (!m || j >= part.nodes.size()) continue;
            const glm::vec3 l =
                glm::vec3(formats::apply_pose(formats::invert_pose(part.nodes[j]), glm::dvec3(point))) / part.scale;
            const formats::MeshPart& mp = mesh.parts[*m];
            if (!(l.x >= mp.box_min.x && l.x <= mp.box_max.x && l.y >= mp.box_min.y && l.y <= mp.box_max.y &&
                  l.z >= mp.box_min.z && l.z <= mp.box_max.z))
                continue;
            const Range range = part_triangles(mesh, mp);
            unsigned above = 0, below = 0;
            for (std::size_t t = range.begin; t < range.end; ++t) {
                const auto c = triangle_corners(mesh, t);
                if (!c) continue;
                const auto [p0, p1, p2] = *c;
                const float d = (p0.y - p2.y) * (p2.x - p1.x) + (p0.x - p2.x) * (p1.y - p2.y);
                if (!(std::fabs(d) >= 1e-9f)) continue;  // degenerate, or a NaN corner
                const float u = ((p2.x - p1.x) * (l.y - p2.y) + (p1.y - p2.y) * (l.x - p2.x)) / d;
                const float v = ((p0.x - p2.x) * (l.y - p2.y) + (p2.y - p0.y) * (l.x - p2.x)) / d;
                const float w = 1.0f - u - v;
                if (u < 0 || v < 0 || w < 0) continue;
                const float h = u * p0.z + v * p1.z + w * p2.z;
                if (h > l.z) ++above;
                else if (h <= l.z) ++below;  // a NaN height lies on neither side
            }
            if (above % 2 == 1 || below % 2 == 1) return true;
        }
    }
    return false;
}

bool passes_sweep_filter(const SolidFace& f, bool strict_faces) {
    const std::uint16_t mask = strict_faces ? kTriangleNoSweep : kTriangleNoSweep | kTriangleLooseSweep;
    if (f.triangle_flags & mask) return false;
    if (f.batch_flags & kBatchNoSweep) return false;
    if ((f.triangle_flags & kTriangleSweepPair) && (f.batch_flags & kBatchTwoSided)) return false;
    return true;
}

namespace {

// The segment's test of one face, where the segment from `start` runs along d.
[[gnu::always_inline]] inline bool segment_meets_face(const SolidFace& face, glm::vec3 start, glm::vec3 d,
                                                      float& nearest) {
    const float along = glm::dot(face.normal, d);
    if (!(std::abs(along) > 0)) return false;
    const float t = glm::dot(face.normal, face.a - start) / along;
    if (!(t >= 0 && t <= 1 && t < nearest)) return false;
    if (!inside_triangle(start + t * d, face.a, face.b, face.c, face.normal)) return false;
    nearest = t;
    return true;
}

// Whether the segment from s along d, grown by `slack`, passes by the stale node's reach by its
// pose's origin alone, as ray_passes_pose asks it of a sweep: most nodes a ray asks lie far off
// it, and working their reach out costs more than the segment's tests. The distance is the ray's
// from s on, never more than the segment's.
[[gnu::always_inline]] inline bool segment_passes_pose(const Solid& solid, const SolidNode& node, const glm::dvec3& s,
                                                       const glm::dvec3& d, double d_sq, double slack) {
    if (node.pass_radius < 0 || !node.pose) return false;
    const SolidSource* source = node_source(solid, node);
    if (!source) return false;
    const double radius = stale_pass_radius(node, *source);
    return radius >= 0 && ray_passes_point(node.pose->translation, s, d, d_sq, radius + slack) &&
           posed_normals_fit(solid, node, *source);
}

// Whether each node's faces start where the one before it ends, from the first face to the last:
// then a walk node by node meets the faces in their own order.
bool nodes_tile_faces(const Solid& solid) {
    std::size_t end = 0;
    for (const SolidNode& node : solid.nodes) {
        if (node.faces.first != end || node.faces.second < end) return false;
        end = node.faces.second;
    }
    return end == solid.faces.size();
}

}  // namespace

// A node is passed by only when none of its faces can take the segment. Its reach holds every
// point that inside_triangle takes for one of its faces within the face's plane, to the rounding
// bound_node_reach allows. A face's hit point x = start + t d, rounded, with t from 0 to 1, lies
// within 3e-7 M of the segment, M the largest coordinate of its ends, and within 2e-6 (M + F) of
// the face's plane, F <= kReachFar the largest of its corners': so the segment comes within
// 6e-3 + 3e-6 M of the reach, which the slack holds three times. A stale reach is worked out from
// the pose; where that leaves it unknown, the node's faces are tested. The nodes not passed by are
// tested in order, so a tie goes to the first face as in a walk of all the faces.
std::optional<std::size_t> segment_hit_solid(const Solid& solid, glm::vec3 start, glm::vec3 end, float& nearest) {
    std::optional<std::size_t> hit;
    const glm::vec3 d = end - start;
    const auto test = [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            if (segment_meets_face(solid.faces[i], start, d, nearest)) hit = i;
    };
    bool bounded = true;
    float far = 0;
    for (int i = 0; i < 3; ++i) {
        bounded = bounded && std::fabs(start[i]) <= kReachFar && std::fabs(end[i]) <= kReachFar;
        far = std::max({far, std::fabs(start[i]), std::fabs(end[i])});
    }
    if (!bounded || !nodes_tile_faces(solid)) {
        place_all_corners(solid);
        test(0, solid.faces.size());
        return hit;
    }
    const double slack = 0.02 + 1e-4 * (1.0 + double{far});
    const glm::dvec3 s(start), along(d);
    const double along_sq = glm::dot(along, along);
    for (const SolidNode& node : solid.nodes) {
        if (node.faces.first == node.faces.second) continue;
        const bool stale = std::isnan(node.reach_min.x);
        if (stale && segment_passes_pose(solid, node, s, along, along_sq, slack)) continue;
        const bool known = !stale || bound_posed_reach(solid, node);
        if (known && path_misses_reach(node, s, along, slack, 1.0, false)) continue;
        place_corners(solid, node);
        test(node.faces.first, node.faces.second);
    }
    return hit;
}

}  // namespace halvore::sim
