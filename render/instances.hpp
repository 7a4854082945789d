#pragma once
// Instance states: one placed use of a model in a model part, and its 96-byte WGSL `Instance`
// (the transform's four columns at 0, `paint` at 64, `owner` at 80: x the owner number, y 1 when
// the instance takes neither directional light), which the passes stream per instance. State
// indices are the scene's instance indices. What a change alters is decided on the processor; a
// change that alters nothing writes nothing.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/scene_draw.hpp"
#include "render/resources.hpp"

namespace halvore::render {

using Mat4 = std::array<float, 16>;  // four columns of four
using Vec3 = std::array<float, 3>;

inline constexpr uint64_t kInstanceBytes = 96;
inline constexpr Mat4 kIdentityTransform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

using platform::SceneInstance;

struct InstanceState {
    Mat4 transform{};
    size_t model = 0;
    uint32_t owner = 0;
    bool unlit = false;
    bool visible = true;
    bool reflected = false;
    std::array<float, 4> paint{0, 0, 0, 0};  // the colour of a painted view, kept until changed
};

// translation(position) × rotation about z by yaw × uniform scale.
Mat4 instance_transform(const Vec3& position, float yaw, float scale);
InstanceState instance_state(const SceneInstance& instance);
// The `Instance` of the state: transform, paint, owner (number, unlit, 0, 0); at creation the
// paint and owner are all 0.
std::array<uint8_t, kInstanceBytes> instance_uniform(const InstanceState& state);

// Bytes to write at an offset of the slot's uniform.
struct UniformWrite {
    uint64_t offset = 0;
    std::array<uint8_t, 64> bytes{};
    uint32_t size = 0;
};

// Inline, so that a caller that streams its instances and drops the writes pays nothing for them.
inline UniformWrite transform_write(const Mat4& transform) {
    UniformWrite write{0, {}, 64};
    std::memcpy(write.bytes.data(), transform.data(), 64);
    return write;
}
inline UniformWrite float_write(uint64_t offset, float value) {
    UniformWrite write{offset, {}, 4};
    std::memcpy(write.bytes.data(), &value, 4);
    return write;
}

// Hides the slot without a write, or shows it with the new transform.
inline std::optional<UniformWrite> place_instance(InstanceState& state, const Mat4& transform, bool visible) {
    state.visible = visible;
    if (!visible) return std::nullopt;
    state.transform = transform;
    return transform_write(transform);
}
// The new transform; visibility unchanged.
inline UniformWrite move_instance(InstanceState& state, const Mat4& transform) {
    state.transform = transform;
    return transform_write(transform);
}
inline std::optional<UniformWrite> set_instance_owner(InstanceState& state, uint32_t owner) {
    if (state.owner == owner) return std::nullopt;
    state.owner = owner;
    return float_write(80, static_cast<float>(owner));
}
inline std::optional<UniformWrite> set_instance_unlit(InstanceState& state, bool unlit) {
    if (state.unlit == unlit) return std::nullopt;
    state.unlit = unlit;
    return float_write(84, unlit ? 1.0f : 0.0f);
}

}  // namespace halvore::render
