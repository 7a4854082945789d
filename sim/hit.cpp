/*
 * Finds what a segment strikes, either mesh triangles or shield bubbles. ray_hit_nodes carries the
 * segment into the space of a node, tests the triangles of the node's current part there and keeps
 * the nearest hit, after passes_wide has ruled out nodes whose bounding sphere the segment clearly
 * misses. sphere_contact sweeps a ball along the segment against one bubble; the
 * target_sphere_hits overloads differ in how they gather candidates and return hits in target
 * order, not by distance. Distances in results and limits are squared.
 */
#include "sim/hit.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "sim/solid.hpp"

namespace halvore::sim {
namespace {

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// At least as large as the vector's length, so sums of it bound the sizes that rounding works on.
double spread(const glm::dvec3& v) { return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z); }

// Whether a node's test cannot pass: the segment, as that test sees it, goes wide of the node's
// sphere placed by the pose by more than the test's float rounding could close. The test takes
// points at most the segment's length from its start on the segment's line: ahead of the start,
// and behind it as well where a triangle met from behind nearly holds the segment in its plane.
bool passes_wide(const formats::HitSphere& sphere, const formats::Pose& pose, double scale, glm::dvec3 s,
                 const glm::dvec3& e) {
    // False means the node gets the full test, so doubtful values end here; the negated comparison
    // catches a NaN radius as well.
    if (!(sphere.radius >= 0)) return false;
    const formats::Quat& q = pose.rotation;
    // The test turns back by the conjugate, which undoes only a unit quaternion's turn.
    if (!(std::fabs(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z - 1) <= 1e-6)) return false;
    const glm::dvec3 c = formats::apply_pose(pose, sphere.centre * scale);
    if (sphere.two_sided) s -= (e - s) * 1.001;
    const glm::dvec3 d = e - s, w = c - s;
    // The test's own points are floats of about this size (in node units, once divided by the scale).
    const double size = std::fabs(scale);
    const double extent = spread(w) + spread(c - e) + spread(d) + size * (spread(sphere.centre) + sphere.radius + 1);
    if (!(extent <= 1e10 * size)) return false;
    const double dd = glm::dot(d, d);
    // The nearest point of the segment to the centre; a segment of zero length is measured from
    // its start.
    const double t = dd > 0 ? std::clamp(glm::dot(w, d) / dd, 0.0, 1.0) : 0.0;
    const glm::dvec3 gap = w - d * t;
    // The sphere grows by a ten-thousandth of the sizes involved: radius 2 at scale 1 with an
    // extent of 50 gives a reach of 2.005.
    const double reach = size * sphere.radius + 1e-4 * extent;
    return glm::dot(gap, gap) > reach * reach;
}

}  // namespace

std::optional<NodeHit> ray_hit_nodes(const formats::Mesh& mesh, const std::vector<formats::Pose>& poses, float scale,
                                     glm::vec3 start, glm::vec3 end, std::uint16_t flag_mask, const Part& part) {
    const glm::vec3 world = end - start;
    // Starting from the segment's own squared length keeps hits within it.
    float best = glm::dot(world, world);
    std::optional<NodeHit> hit;
    const std::size_t triangles = mesh.triangles.size();
    // Where the node spheres' margins hold, a node whose sphere the segment passes wide of is not tested.
    const bool bounded = mesh.node_spheres.size() == mesh.nodes.size() && finite(start) && finite(end) &&
                         std::fabs(scale) >= 1e-3f && std::fabs(scale) <= 1e3f;
    const glm::dvec3 ds(start), de(end);
    for (std::size_t j = 0; j < mesh.nodes.size(); ++j) {
        if (j >= poses.size()) continue;
        const formats::Pose& pose = poses[j];
        if (bounded && passes_wide(mesh.node_spheres[j], pose, scale, ds, de)) continue;
        const auto m = current_node_part(mesh, part.life ? &*part.life : nullptr, j);
        if (!m) continue;
        const formats::Pose inverse = formats::invert_pose(pose);
        // The vertices stay as stored; the segment is turned back and divided by the scale
        // instead, and the hit point goes the opposite way below.
        const glm::vec3 s = glm::vec3(formats::apply_pose(inverse, glm::dvec3(start))) / scale;
        const glm::vec3 e = glm::vec3(formats::apply_pose(inverse, glm::dvec3(end))) / scale;
        const formats::MeshPart& mp = mesh.parts[*m];
        const std::size_t begin = std::min<std::size_t>(mp.first_triangle, triangles);
        const std::size_t stop = std::min<std::size_t>(std::size_t{mp.first_triangle} + mp.triangle_count, triangles);
        for (std::size_t i = begin; i < stop; ++i) {
            if (i < mesh.triangle_flags.size() && (mesh.triangle_flags[i] & flag_mask) != 0) continue;
            if (i < part.portals.size() && part.portals[i]) continue;
            const auto& c = mesh.triangles[i];
            const auto nv = mesh.positions.size();
            if (c[0] >= nv || c[1] >= nv || c[2] >= nv) continue;
            const glm::vec3 a = mesh.positions[c[0]], b = mesh.positions[c[1]], cc = mesh.positions[c[2]];
            // The normal need not be of unit length, as the plane tests use ratios and the result
            // is normalised below.
            const glm::vec3 n = i < mesh.triangle_normals.size() ? mesh.triangle_normals[i] : glm::cross(b - a, cc - a);
            const float na = glm::dot(n, a);
            glm::vec3 x;
            // The start lies on or before the plane and the end strictly behind it. For a plane at
            // z 1 with normal +z, a segment from z 3 to 0 crosses at 2/3 of its length.
            if (na > glm::dot(n, e) && glm::dot(n, e - s) < 0 && glm::dot(n, s) - na >= 0) {
                x = s + ((glm::dot(n, s) - na) / -glm::dot(n, e - s)) * (e - s);
            } else if (i < mesh.two_sided.size() && mesh.two_sided[i] != 0 && na > glm::dot(n, s) &&
                       glm::dot(n, s - e) < 0 && glm::dot(n, e) - na >= 0) {
                // From behind, the two ends change places and the crossing is measured from the
                // end.
                x = e + ((glm::dot(n, e) - na) / -glm::dot(n, s - e)) * (s - e);
            } else {
                continue;
            }
            if (!inside_triangle(x, a, b, cc, n)) continue;
            const glm::vec3 d = x - s;
            // Found in node units, so scaled back to compare between nodes and with the world
            // length.
            const float distance_sq = glm::dot(d, d) * (scale * scale);
            if (!(best >= distance_sq)) continue;
            best = distance_sq;
            NodeHit h;
            h.node = j;
            h.triangle = i;
            h.point = glm::vec3(formats::apply_pose(pose, glm::dvec3(x * scale)));
            h.distance_sq = distance_sq;
            const glm::vec3 turned(formats::apply_pose(formats::Pose{glm::dvec3(0.0), pose.rotation}, glm::dvec3(n)));
            const float len = glm::length(turned);
            h.normal = (len > 0 && std::isfinite(len)) ? turned / len : glm::vec3(0, 0, 1);
            hit = h;
        }
    }
    return hit;
}

// Treats the round as a ball of radius g by growing the bubble by g, then moves the touching point
// from the ball's centre to the bubble's surface. With centre x 10, radius 3, g 1 and a segment
// from x 0 to 20, t is 0.3, the ball's centre is at 6 and q at 7, so dist is 49 and limit must
// exceed that.
std::optional<SphereHit> sphere_contact(const Target& target, std::size_t index, glm::vec3 s, glm::vec3 e, float g,
                                        float limit) {
    const Sphere bubble = target.construction ? *target.construction : target.agent_sphere;
    const glm::vec3 c = bubble.centre;
    const float r = bubble.radius + g;
    const float l = glm::dot(c - s, c - s);
    // A start inside the grown bubble gives no contact, so a round may leave a bubble it began in.
    if (r * r > l) return std::nullopt;
    const float u = glm::dot(s - e, s - e);
    if (u < 0.000001f) return std::nullopt;
    const float v = glm::dot(c - s, s - e);
    // True when v is above zero, that is, when the segment leads away from the centre.
    if (v > -v) return std::nullopt;
    const float d = v * v - (l - r * r) * u;
    if (d < 0) return std::nullopt;
    const float t = (-v - std::sqrt(d)) / u;
    if (t > 1) return std::nullopt;
    const glm::vec3 p = (e - s) * t + s;
    const glm::vec3 q = (c - p) * (g / r) + p;
    const float dist = glm::dot(q - s, q - s);
    if (!(limit > dist)) return std::nullopt;
    if (target.bubble_floor && *target.bubble_floor > q.z) return std::nullopt;
    return SphereHit{index, q, dist};
}

// Resumes where the cursor stands: targets in order, then the hero once. The index also counts the
// ones passed over, so it keeps matching the position in targets.
std::optional<SphereHit> next_target_sphere_hit(SphereCursor& cursor, const Combat& combat, glm::vec3 start,
                                                glm::vec3 end, float margin, float limit, std::size_t skip) {
    for (;;) {
        const Target* target = nullptr;
        if (cursor.position < combat.targets.size()) {
            target = &combat.targets[cursor.position++];
        } else if (cursor.hero_pending && combat.hero) {
            cursor.hero_pending = false;
            target = &*combat.hero;
        } else {
            return std::nullopt;
        }
        const std::size_t i = cursor.index++;
        if (combat.absent.contains(i) || i == skip || !target->shield || !target->alive ||
            !(target->shield->shield_condition > 0) || !(target->shield->deflector_condition > 0))
            continue;
        if (auto hit = sphere_contact(*target, i, start, end, margin, limit)) return hit;
    }
}

std::vector<SphereHit> target_sphere_hits(const Combat& combat, glm::vec3 start, glm::vec3 end, float margin,
                                          float limit, std::size_t skip) {
    std::vector<SphereHit> hits;
    hits.reserve(4);
    SphereCursor cursor;
    while (auto hit = next_target_sphere_hit(cursor, combat, start, end, margin, limit, skip)) hits.push_back(*hit);
    return hits;
}

std::vector<SphereHit> target_sphere_hits(const Combat& combat, TargetIndex& index, glm::vec3 start, glm::vec3 end,
                                          float margin, float limit, std::size_t skip) {
    // Falls back on the full scan when there is no built index or spheres_near returns false.
    if (!index.built || !spheres_near(index.bubbles, start, end, margin, index.near))
        return target_sphere_hits(combat, start, end, margin, limit, skip);
    return target_sphere_hits(combat, std::span<const std::uint64_t>(index.near), start, end, margin, limit, skip);
}

std::vector<SphereHit> target_sphere_hits(const Combat& combat, std::span<const std::uint64_t> near, glm::vec3 start,
                                          glm::vec3 end, float margin, float limit, std::size_t skip) {
    std::vector<SphereHit> hits;
    for (const std::uint64_t i : near) {
        const Target* t = target_at(combat, i);
        // The same conditions as in next_target_sphere_hit; the two must change together or the
        // overloads return different hits.
        if (!t || combat.absent.contains(i) || i == skip || !t->shield || !t->alive ||
            !(t->shield->shield_condition > 0) || !(t->shield->deflector_condition > 0))
            continue;
        if (auto hit = sphere_contact(*t, i, start, end, margin, limit)) hits.push_back(*hit);
    }
    return hits;
}

}  // namespace halvore::sim
