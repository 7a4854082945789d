/*
 * Inverts poses and decodes stored key rotations, giving the identity when a key has no usable
 * length or axis.
 */
#include "formats/pose.hpp"

#include <cmath>

#include "platform/math.hpp"

namespace halvore::formats {

Pose invert_pose(const Pose& pose) {
    const Quat& q = pose.rotation;
    const Quat conjugate{q.w, -q.x, -q.y, -q.z};
    // From p = R·x + t follows x = R⁻¹·p - R⁻¹·t; the conjugate is R⁻¹ only for a unit rotation.
    return {-detail::rotate(conjugate, pose.translation), conjugate};
}

Quat decode_key_rotation(std::int16_t s0, std::int16_t s1, std::int16_t s2, std::int16_t s3) {
    const double r0 = s0 / 32767.0, r1 = s1 / 32767.0, r2 = s2 / 32767.0, r3 = s3 / 32767.0;
    const double n2 = r0 * r0 + r1 * r1 + r2 * r2 + r3 * r3;
    const double n = std::sqrt(n2);
    if (n < 1e-6) return {};
    if (std::abs(n - 1) < 0.001) return {r0 / n, -r1 / n, -r2 / n, -r3 / n};
    // A quaternion of length n != 1 turns by the argument of (1 - n²) + n²·e^(iθ).
    const double v2 = r1 * r1 + r2 * r2 + r3 * r3;
    if (v2 == 0) return {};
    const double v = std::sqrt(v2);
    const double theta = 2 * platform::math::atan2(v, r0);
    // With n² = 0.25 and θ = 90° this is atan2(0.25, 0.75), about 18.4°, so a short key turns
    // less.
    const double phi = platform::math::atan2(n2 * platform::math::sin(theta), n2 * platform::math::cos(theta) + 1 - n2);
    const double k = platform::math::sin(phi / 2) / v;
    return {platform::math::cos(phi / 2), -r1 * k, -r2 * k, -r3 * k};
}

}  // namespace halvore::formats
