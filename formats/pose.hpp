#pragma once
// Rigid transforms in double precision: a translation and a rotation quaternion stored w first.
// The arithmetic uses the four numbers as they are; only slerp_rotation and decode_key_rotation
// normalise.
#include <cmath>
#include <cstdint>

#include <glm/vec3.hpp>

#include "platform/math.hpp"

namespace halvore::formats {

struct Quat {
    double w = 1, x = 0, y = 0, z = 0;
    bool operator==(const Quat&) const = default;
};

struct Pose {
    glm::dvec3 translation{0.0};
    Quat rotation{};
    bool operator==(const Pose&) const = default;
};

// One key of a mesh's animation; `time` in animation frames.
struct KeyPose {
    Quat rotation{};
    glm::vec3 translation{0.0f};
    float time = 0;
    // The record's f32 at 16 (the bytes of the first two rotation words): the weight model reads
    // it, with `time`, as its node's area and volume figures.
    float figure = 0;

    Pose pose() const { return {glm::dvec3(translation), rotation}; }
};

// Inline: the walker step poses every foot's chain with these.
namespace detail {
inline glm::dvec3 cross(const glm::dvec3& a, const glm::dvec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline glm::dvec3 rotate(const Quat& q, const glm::dvec3& v) {
    const glm::dvec3 u(q.x, q.y, q.z);
    const glm::dvec3 t = 2.0 * cross(u, v);
    return v + q.w * t + cross(u, t);
}
}  // namespace detail

inline glm::dvec3 apply_pose(const Pose& pose, const glm::dvec3& point) {
    return detail::rotate(pose.rotation, point) + pose.translation;
}
Pose invert_pose(const Pose& pose);
// Applying the result equals applying `inner`, then `outer`.
// The rotation of compose_poses(outer, inner), for a walk that needs no translation.
inline Quat compose_rotations(const Quat& a, const Quat& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
inline Pose compose_poses(const Pose& outer, const Pose& inner) {
    const Quat r = compose_rotations(outer.rotation, inner.rotation);
    return {apply_pose(outer, inner.translation), r};
}
// The angle between two unit rotations whose product is d (0 <= d <= 0.9995), and its sine.
struct Arc {
    double angle = 0, sine = 0;
};
inline Arc arc_of(double d) {
    const double theta = platform::math::acos(d);
    return {theta, platform::math::sin(theta)};
}

// slerp_rotation with the arc of `arc(d)`, for a caller that keeps the arcs of rotations it
// blends again and again.
template <class ArcOf>
inline Quat slerp_rotation_by(const Quat& a, const Quat& b_in, double t, ArcOf&& arc) {
    Quat b = b_in;
    double d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    if (d < 0) {
        b = {-b.w, -b.x, -b.y, -b.z};
        d = -d;
    }
    Quat r;
    if (d > 0.9995) {
        r = {a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    } else {
        const Arc kept = arc(d);
        const double theta = kept.angle;
        const double sa = platform::math::sin((1 - t) * theta), sb = platform::math::sin(t * theta), s = kept.sine;
        r = {(a.w * sa + b.w * sb) / s, (a.x * sa + b.x * sb) / s, (a.y * sa + b.y * sb) / s,
             (a.z * sa + b.z * sb) / s};
    }
    const double len2 = r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z;
    const double len = len2 == 0 ? 1.0 : std::sqrt(len2);
    return {r.w / len, r.x / len, r.y / len, r.z / len};
}
// Along the shorter arc; t is not clamped.
inline Quat slerp_rotation(const Quat& a, const Quat& b, double t) { return slerp_rotation_by(a, b, t, arc_of); }

template <class ArcOf>
inline Pose blend_poses_by(const Pose& a, const Pose& b, double t, ArcOf&& arc) {
    return {a.translation + (b.translation - a.translation) * t, slerp_rotation_by(a.rotation, b.rotation, t, arc)};
}
inline Pose blend_poses(const Pose& a, const Pose& b, double t) { return blend_poses_by(a, b, t, arc_of); }

// From the four i16 of a stored key; the stored vector part is negated.
Quat decode_key_rotation(std::int16_t s0, std::int16_t s1, std::int16_t s2, std::int16_t s3);

}  // namespace halvore::formats
