#pragma once
// The HQ camera's step, once per drawn frame while an HQ mode is on top: smoothed moves from the
// held keys, turn and tilt from the pointer at the window's edges, the zoom easing, the glide
// after a followed object, and the limits that keep it over the map, above the ground and near
// the point it is held to.
#include "sim/ground.hpp"
#include "world/play/play.hpp"

namespace halvore::world {

// Full speeds: world units a second sideways, forward and up; radians a second for turn and tilt.
inline constexpr float kCameraMoveSpeed = 125.0f, kCameraLiftSpeed = 62.5f, kCameraTurnSpeed = 1.5f,
                       kCameraZoomedTurnSpeed = 0.2f;
inline constexpr float kCameraFieldWide = 1.04f, kCameraFieldZoomed = 0.2f;
// How far the camera may stray from the point it is held to, and its height over the ground.
inline constexpr float kCameraHeldReach = 200.0f, kCameraLowest = 36.0f, kCameraHighest = 236.0f;

// A ramp pushed by `push` (-1, 0, +1) towards `speed`: full after half a second; let go, it
// fades over the next half second.
void step_camera_rate(CameraRate& rate, int push, float speed, double now, double dt);

// The map's size for the camera: the smaller of the ground's two extents (the first when the
// second is not a number).
float command_camera_limit(const sim::Ground& ground);

// `now` in seconds; `edges` are this frame's and steer from the next step on.
void step_command_camera(CommandCamera& camera, double now, CameraEdges edges, float limit, const sim::Ground& ground);

}  // namespace halvore::world
