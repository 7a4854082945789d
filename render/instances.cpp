/*
 * Computes an instance's transform and packs its state into the 96 bytes that the model pipeline
 * reads per instance.
 */
#include "render/instances.hpp"

#include <cmath>
#include <cstring>

namespace halvore::render {

Mat4 instance_transform(const Vec3& position, float yaw, float scale) {
    const float c = std::cos(yaw) * scale, s = std::sin(yaw) * scale;
    // With yaw a quarter turn and scale 2 the first column is (0, 2, 0, 0), so the model's x axis
    // points along y at twice its length.
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, scale, 0, position[0], position[1], position[2], 1};
}

InstanceState instance_state(const SceneInstance& instance) {
    return {instance_transform(instance.position, instance.yaw, instance.scale), instance.model, 0, false,
            !instance.hidden, instance.reflected, {0, 0, 0, 0}};
}

std::array<uint8_t, kInstanceBytes> instance_uniform(const InstanceState& state) {
    std::array<uint8_t, kInstanceBytes> out{};
    std::memcpy(out.data(), state.transform.data(), 64);
    std::memcpy(out.data() + 64, state.paint.data(), 16);
    const float owner[4] = {static_cast<float>(state.owner), state.unlit ? 1.0f : 0.0f, 0, 0};
    std::memcpy(out.data() + 80, owner, 16);
    return out;
}

}  // namespace halvore::render
