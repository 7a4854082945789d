/*
 * Builds view and projection matrices, and the direction vectors that go with them, for the
 * world's eye, the free camera and the briefing camera. Each view starts from a forward direction,
 * gets its side and up axes from cross products, and is packed by view_from; the projection is
 * then multiplied on its left. The order of the operands in the cross products fixes the
 * handedness, so swapping two of them mirrors or flips the picture.
 */
#include "app/camera.hpp"

#include <algorithm>
#include <cmath>

namespace halvore::app {
namespace {

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 scaled(const Vec3& v, float s) { return {v[0] * s, v[1] * s, v[2] * s}; }

// Unit length with no test: a zero vector gives non-numbers, as the matrix builders expect.
Vec3 normalized(const Vec3& v) { return scaled(v, 1.0f / std::sqrt(dot(v, v))); }

// Unit length when the reciprocal of the length is a finite number above 0, else the fallback.
Vec3 normalized_or(const Vec3& v, const Vec3& fallback) {
    const float inverse = 1.0f / std::sqrt(dot(v, v));
    // A zero vector gives an infinite reciprocal, one too long for a float gives 0, and a NaN
    // fails the finite test; all three take the fallback.
    if (!std::isfinite(inverse) || !(inverse > 0.0f)) return fallback;
    return scaled(v, inverse);
}

// The axes form the rows, and the last column moves the eye to the origin. The camera looks down
// -Z: from (0, 0, 5) facing +Y, the point (0, 10, 5) lands at view z -10.
Mat4 view_from(const Vec3& p, const Vec3& f, const Vec3& s, const Vec3& v) {
    return {s[0], v[0], -f[0], 0, s[1], v[1], -f[1], 0, s[2], v[2], -f[2], 0, -dot(p, s), -dot(p, v), dot(p, f), 1};
}

}  // namespace

float aspect_of(uint32_t width, uint32_t height) {
    return static_cast<float>(width) / static_cast<float>(std::max<uint32_t>(height, 1));
}

std::array<float, 4> transform(const Mat4& m, const std::array<float, 4>& v) {
    std::array<float, 4> out{};
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
    return out;
}

// `up` must not be parallel to `direction`, or the cross product is zero. It need not be
// perpendicular, because v is rebuilt from the other two axes.
Mat4 look_to(const Vec3& position, const Vec3& direction, const Vec3& up) {
    const Vec3 f = normalized(direction);
    const Vec3 s = normalized(cross(f, up));
    const Vec3 v = cross(s, f);
    return view_from(position, f, s, v);
}

// Clip z is the constant `near` and clip w the distance ahead, so depth is near / distance: 1 at
// the near plane and 0.1 at ten times that.
Mat4 infinite_reversed_perspective(float fov_y, float aspect, float near) {
    const float h = 1.0f / std::tan(fov_y / 2.0f);
    const float w = h / aspect;
    return {w, 0, 0, 0, 0, h, 0, 0, 0, 0, 0, -1, 0, 0, near, 0};
}

Eye eye_of(const world::Eye& e) {
    return Eye{{e.position.x, e.position.y, e.position.z}, {e.forward.x, e.forward.y, e.forward.z},
               {e.up.x, e.up.y, e.up.z}, e.fov_x, e.near, e.far};
}

Mat4 camera_view_projection(const Eye& eye, float aspect) {
    // Turns the horizontal field into the vertical one the projection takes. At 90 degrees and
    // aspect 2, tan 45 is 1, halved to 0.5, which gives about 53 degrees.
    const float fov_y = 2.0f * std::atan(std::tan(eye.fov_x / 2.0f) / aspect);
    return multiply(infinite_reversed_perspective(fov_y, aspect, eye.near),
                    look_to(eye.position, eye.forward, eye.up));
}

Vec3 free_camera_forward(const FreeCamera& c) {
    return normalized({-std::sin(c.yaw) * std::cos(c.pitch), std::cos(c.yaw) * std::cos(c.pitch), std::sin(c.pitch)});
}

Vec3 free_camera_flat(const FreeCamera& c) {
    const Vec3 f = free_camera_forward(c);
    // Dropping the height shortens the vector, to 0.5 at a pitch of 60 degrees; rescaling makes
    // the length independent of pitch.
    return normalized_or({f[0], f[1], 0}, {0, 0, 0});
}

Vec3 free_camera_right(const FreeCamera& c) {
    return normalized_or(cross(free_camera_forward(c), {0, 0, 1}), {0, 0, 0});
}

Mat4 yaw_pitch_view_projection(const FreeCamera& c, float aspect) {
    const Vec3 f = free_camera_forward(c);
    const Vec3 s = normalized(cross(f, {0, 0, 1}));
    const Vec3 v = cross(s, f);
    // The cotangent of 30 degrees, a fixed vertical field of 60 degrees.
    const float h = 1.7320509f;
    Mat4 projection{h / aspect, 0, 0, 0, 0, h, 0, 0, 0, 0, 0, -1, 0, 0, 0.1f, 0};
    return multiply(projection, view_from({c.x, c.y, c.z}, f, s, v));
}

Eye briefing_eye(const std::array<double, 3>& p, const std::array<double, 3>& t, double zoom) {
    Eye eye;
    eye.position = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    // Subtracted as doubles and narrowed afterwards, which keeps small differences between large
    // coordinates.
    const Vec3 d{static_cast<float>(t[0] - p[0]), static_cast<float>(t[1] - p[1]), static_cast<float>(t[2] - p[2])};
    eye.forward = normalized_or(d, {0, 1, 0});
    // This side points left, since +Z is the first operand; forward × left then gives up. Looking
    // straight up or down makes the product zero, and +X stands in.
    const Vec3 side = normalized_or(cross({0, 0, 1}, eye.forward), {1, 0, 0});
    eye.up = cross(eye.forward, side);
    // A straight blend that narrows as zoom grows: 1.04 radians at 0, 0.62 at 0.5, 0.2 at 1.
    eye.fov_x = static_cast<float>(1.04 * (1.0 - zoom) + 0.2 * zoom);
    eye.near = 3.0f;
    eye.far = 700.0f;
    return eye;
}

ViewFrame view_frame_of(const Eye& eye, float width, float height) {
    ViewFrame frame;
    frame.position = eye.position;
    frame.forward = normalized_or(eye.forward, {0, 1, 0});
    frame.right = normalized_or(cross(frame.forward, eye.up), {1, 0, 0});
    // Rebuilt rather than copied from the eye, so it is perpendicular to the other two axes even
    // when eye.up leans.
    frame.up = cross(frame.right, frame.forward);
    frame.fov_x = eye.fov_x;
    frame.window_width = width;
    frame.window_height = height;
    return frame;
}

}  // namespace halvore::app
