#include "render/instances.hpp"

#include <cmath>
#include <cstring>

namespace halvore::render {
namespace {

using namespace wgpu;

UniformWrite transform_write(const Mat4& transform) {
    UniformWrite write{0, {}, 64};
    std::memcpy(write.bytes.data(), transform.data(), 64);
    return write;
}

UniformWrite float_write(uint64_t offset, float value) {
    UniformWrite write{offset, {}, 4};
    std::memcpy(write.bytes.data(), &value, 4);
    return write;
}

}  // namespace

Mat4 instance_transform(const Vec3& position, float yaw, float scale) {
    const float c = std::cos(yaw) * scale, s = std::sin(yaw) * scale;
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

std::optional<UniformWrite> place_instance(InstanceState& state, const Mat4& transform, bool visible) {
    state.visible = visible;
    if (!visible) return std::nullopt;
    state.transform = transform;
    return transform_write(transform);
}

UniformWrite move_instance(InstanceState& state, const Mat4& transform) {
    state.transform = transform;
    return transform_write(transform);
}

std::optional<UniformWrite> set_instance_owner(InstanceState& state, uint32_t owner) {
    if (state.owner == owner) return std::nullopt;
    state.owner = owner;
    return float_write(80, static_cast<float>(owner));
}

std::optional<UniformWrite> set_instance_unlit(InstanceState& state, bool unlit) {
    if (state.unlit == unlit) return std::nullopt;
    state.unlit = unlit;
    return float_write(84, unlit ? 1.0f : 0.0f);
}

}  // namespace halvore::render
