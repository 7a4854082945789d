/*
 * Moves the camera by one step from the time since the last one. Pushes from keys and window edges
 * feed ramped rates, and the rates move position, yaw and tilt. While an object is followed, glide
 * sets the key flags itself and makes the moves, and the common path after it then runs with a
 * step of zero for position and yaw. The height and hold limits come last, after the moves they
 * correct.
 */
#include "world/play/command_camera.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/math.hpp"

namespace halvore::world {
namespace {

constexpr float kGroundQueryHeight = 100000.0f;
// Added per step and not per second: the way from 1.04 to 0.2 takes nine steps.
constexpr float kFieldStep = 0.1f;
constexpr float kFollowClearance = 2.5f;

int push_of(bool plus, bool minus) { return plus ? 1 : (minus ? -1 : 0); }

std::optional<float> ground_height(const sim::Ground& ground, float x, float y) {
    const auto hit = sim::ground_contact(ground, x, y, kGroundQueryHeight);
    if (!hit) return std::nullopt;
    return hit->point.z;
}

float ease_field(float field, float target) {
    if (field < target) return std::min(field + kFieldStep, target);
    if (field > target) return std::max(field - kFieldStep, target);
    return field;
}

// The glide after the followed point: each axis jumps to the goal when near it, otherwise its
// keys push towards it; the keys' ramps then move the camera along the world's axes.
void glide(CommandCamera& c, double now, float dt, float limit, const sim::Ground& ground, float turn) {
    const CameraFollow& follow = *c.follows;
    const float cy = platform::math::cos(c.yaw), sy = platform::math::sin(c.yaw);
    const float st = platform::math::sin(c.tilt), ct = platform::math::cos(c.tilt);
    // The goal lies behind the followed point by the viewing angles: at tilt 0 it is the distance
    // straight above, and towards a quarter turn it sinks to the point's own height.
    const glm::vec3 goal = follow.at + glm::vec3(-cy * st * c.distance, -sy * st * c.distance, ct * c.distance);
    constexpr float kNear[3] = {3.0f, 3.0f, 2.0f};
    constexpr std::size_t kPlus[3] = {1, 2, 4}, kMinus[3] = {0, 3, 5};  // right, forward, up; left, back, down
    for (int axis = 0; axis < 3; ++axis) {
        const auto a = static_cast<std::size_t>(axis);
        const float gap = goal[axis] - c.position[axis];
        if (std::fabs(gap) <= kNear[a]) {
            c.position[axis] = goal[axis];
            c.rates[a].value = 0;
            c.keys[kPlus[a]] = false;
            c.keys[kMinus[a]] = false;
        } else {
            c.keys[kPlus[a]] = gap > 0;
            c.keys[kMinus[a]] = !(gap > 0);
        }
    }
    step_camera_rate(c.rates[kRateSide], push_of(c.keys[1], c.keys[0]), kCameraMoveSpeed, now, dt);
    step_camera_rate(c.rates[kRateForward], push_of(c.keys[2], c.keys[3]), kCameraMoveSpeed, now, dt);
    step_camera_rate(c.rates[kRateLift], push_of(c.keys[4], c.keys[5]), kCameraLiftSpeed, now, dt);

    // h is half the width of ground seen from this height looking straight down, about 57 at
    // height 100 and field 1.04. Below, only the border ahead of the move is tested, so a camera
    // already beyond one can still come back.
    const float h = platform::math::tan(c.field / 2) * c.position.z;
    const float side = c.rates[kRateSide].value, ahead = c.rates[kRateForward].value;
    const float x = c.position.x + side * dt;
    if ((side < 0 && x > h) || (side > 0 && x < limit - h)) c.position.x = x;
    const float y = c.position.y + ahead * dt;
    if ((ahead < 0 && y > h) || (ahead > 0 && y < limit - h)) c.position.y = y;
    c.position.z += c.rates[kRateLift].value * dt;
    c.yaw += turn * dt;
    if (const auto floor = ground_height(ground, c.position.x, c.position.y))
        c.position.z = std::max(c.position.z, *floor + kFollowClearance);
    if (c.distance > follow.reach) c.distance -= 1.0f;
    if (c.distance < kCameraHeldReach) c.distance += 1.0f;
}

void keep_near_held(float& v, float held) {
    // Rounding leaves a slack of half a unit: 200.4 away stays, 200.6 is set back to 200.
    const float r = std::round(v - held);
    if (r > kCameraHeldReach) v = held + kCameraHeldReach;
    else if (r < -kCameraHeldReach) v = held - kCameraHeldReach;
}

}  // namespace

void step_camera_rate(CameraRate& rate, int push, float speed, double now, double dt) {
    if (push != rate.push) {
        rate.push = static_cast<std::int8_t>(push);
        rate.since = now;
    }
    if (push != 0) {
        // A change of push, a reversal included, restarts the ramp from zero. A quarter of a
        // second in, the ramp is 0.5, so a speed of 125 stands at 62.5.
        const double ramp = std::min(2.0 * std::max(now - rate.since, 0.0), 1.0);
        rate.value = static_cast<float>(push) * speed * static_cast<float>(ramp);
    } else if (rate.value != 0) {
        // Once released, the value is scaled at each step: with dt 0.1 a speed of 100 falls to 40,
        // then to 16.
        rate.value = dt >= 0.5 ? 0.0f : rate.value * static_cast<float>(0.5 - dt);
    }
}

float command_camera_limit(const sim::Ground& ground) {
    const float x = ground.bounds_max.x - ground.bounds_min.x;
    const float y = ground.bounds_max.y - ground.bounds_min.y;
    if (std::isnan(y)) return x;
    return std::min(x, y);
}

void step_command_camera(CommandCamera& c, double now, CameraEdges edges, float limit, const sim::Ground& ground) {
    // The first step has no earlier time, so its length is 0; a clock that runs back counts as 0
    // too.
    const double real_dt = c.moved ? std::max(now - *c.moved, 0.0) : 0.0;
    c.moved = now;
    const float turn_speed = c.zoomed ? kCameraZoomedTurnSpeed : kCameraTurnSpeed;
    step_camera_rate(c.rates[kRateTurn], push_of(c.edges.left, c.edges.right), turn_speed, now, real_dt);
    step_camera_rate(c.rates[kRateTilt], push_of(c.edges.top, c.edges.bottom), turn_speed, now, real_dt);
    c.field = ease_field(c.field, c.zoomed ? kCameraFieldZoomed : kCameraFieldWide);

    // Tilt keeps the real step because glide does not apply it.
    const float tilt_dt = static_cast<float>(real_dt);
    float dt = tilt_dt;
    if (c.follows) {
        glide(c, now, dt, limit, ground, c.rates[kRateTurn].value);
        dt = 0.0f;  // the glide made this step's moves
    }
    c.edges = edges;

    // Left wins over right, forward over back, up over down.
    const int side = c.keys[0] ? -1 : (c.keys[1] ? 1 : 0);
    const int ahead = c.keys[2] ? 1 : (c.keys[3] ? -1 : 0);
    const int lift = c.keys[4] ? 1 : (c.keys[5] ? -1 : 0);
    step_camera_rate(c.rates[kRateSide], side, kCameraMoveSpeed, now, real_dt);
    step_camera_rate(c.rates[kRateForward], ahead, kCameraMoveSpeed, now, real_dt);
    step_camera_rate(c.rates[kRateLift], lift, kCameraLiftSpeed, now, real_dt);

    const float cy = platform::math::cos(c.yaw), sy = platform::math::sin(c.yaw);
    const float lateral = c.rates[kRateSide].value, forward = c.rates[kRateForward].value;
    const float h = platform::math::tan(c.field / 2) * c.position.z;
    // Forward follows the yaw and sideways is a right angle to its right: at yaw 0 forward adds to
    // x and right takes from y.
    const float x = c.position.x + dt * (forward * cy + lateral * sy);
    // The axes are tested one by one, so a camera held by a border still slides along it.
    if (h < x && x < limit) c.position.x = x;
    const float y = c.position.y + dt * (forward * sy - lateral * cy);
    if (h < y && y < limit) c.position.y = y;
    c.position.z += c.rates[kRateLift].value * dt;
    c.yaw += c.rates[kRateTurn].value * dt;
    const float tilt = c.tilt + c.rates[kRateTilt].value * tilt_dt;
    // A tilt outside the open range is dropped, not clamped, so the last good one stays.
    if (0 < tilt && tilt < std::numbers::pi_v<float> / 2) c.tilt = tilt;

    if (const auto floor = ground_height(ground, c.position.x, c.position.y))
        c.position.z = std::clamp(c.position.z, *floor + kCameraLowest, *floor + kCameraHighest);
    if (c.held) {
        keep_near_held(c.position.x, c.held->x);
        keep_near_held(c.position.y, c.held->y);
    }
}

}  // namespace halvore::world
