#pragma once
// Rigid transforms in double precision: a translation and a rotation quaternion stored w first.
// The arithmetic uses the four numbers as they are; only slerp_rotation and decode_key_rotation
// normalise.
#include <cstdint>

#include <glm/vec3.hpp>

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

glm::dvec3 apply_pose(const Pose& pose, const glm::dvec3& point);
Pose invert_pose(const Pose& pose);
// Applying the result equals applying `inner`, then `outer`.
Pose compose_poses(const Pose& outer, const Pose& inner);
// Along the shorter arc; t is not clamped.
Quat slerp_rotation(const Quat& a, const Quat& b, double t);
Pose blend_poses(const Pose& a, const Pose& b, double t);
// From the four i16 of a stored key; the stored vector part is negated.
Quat decode_key_rotation(std::int16_t s0, std::int16_t s1, std::int16_t s2, std::int16_t s3);

}  // namespace halvore::formats
