#pragma once
// The play frame's cameras and their view-projection matrices: right-handed views with +Z up,
// perspective with reversed depth (1 at the near plane, toward 0 at infinity) and no far plane.
// Matrices are four columns of four f32, multiplied projection × view.
#include "render/renderer.hpp"
#include "world/units/robot.hpp"

namespace halvore::app {

using render::Mat4;
using render::multiply;
using render::Vec3;

// The world's view: where the eye is and where it looks.
struct Eye {
    Vec3 position{0, 0, 0};
    Vec3 forward{0, 1, 0};  // need not be of unit length
    Vec3 up{0, 0, 1};
    float fov_x = 1.0f;  // horizontal field of view, radians
    float near = 1.0f;
    float far = 1000.0f;  // not used by the projection
};

// The free camera of a session without a world (--fly).
struct FreeCamera {
    float x = 0, y = 0, z = 0;
    float yaw = 0;    // 0 looks along +Y; growing turns toward -X
    float pitch = 0;  // positive looks up
};

struct ViewFrame {
    Vec3 position{0, 0, 0};
    Vec3 forward{0, 1, 0};
    Vec3 right{1, 0, 0};
    Vec3 up{0, 0, 1};
    float fov_x = 1.0f;
    float window_width = 0, window_height = 0;
};

// Width over height, the height taken as at least 1.
float aspect_of(uint32_t width, uint32_t height);

// The world's view record in the camera's terms.
Eye eye_of(const world::Eye& eye);

Mat4 camera_view_projection(const Eye& eye, float aspect);
Mat4 yaw_pitch_view_projection(const FreeCamera& camera, float aspect);

// The free camera's forward (unit), its flat forward (horizontal part, unit or zero) and right.
Vec3 free_camera_forward(const FreeCamera& camera);
Vec3 free_camera_flat(const FreeCamera& camera);
Vec3 free_camera_right(const FreeCamera& camera);

// The eye that follows a briefing's camera from `position` toward `target`, zoom 0 to 1.
Eye briefing_eye(const std::array<double, 3>& position, const std::array<double, 3>& target, double zoom);

ViewFrame view_frame_of(const Eye& eye, float width, float height);

// Building blocks, exposed for the pointer ray and tests.
Mat4 look_to(const Vec3& position, const Vec3& direction, const Vec3& up);
Mat4 infinite_reversed_perspective(float fov_y, float aspect, float near);
std::array<float, 4> transform(const Mat4& m, const std::array<float, 4>& v);

}  // namespace halvore::app
