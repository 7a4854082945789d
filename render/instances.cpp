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
            !instance.hidden, instance.reflected};
}

std::array<uint8_t, kInstanceBytes> instance_uniform(const InstanceState& state) {
    std::array<uint8_t, kInstanceBytes> out{};
    std::memcpy(out.data(), state.transform.data(), 64);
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

InstanceSlot create_instance_slot(const Gpu& gpu, BindGroupLayout layout, const SceneInstance& instance) {
    const Api& api = *gpu.api;
    InstanceSlot slot{instance_state(instance), {}, {}};
    const auto contents = instance_uniform(slot.state);
    BufferDescriptor buffer{};
    buffer.label = view_of("instance");
    buffer.size = kInstanceBytes;
    buffer.usage = buffer_usage::Uniform | buffer_usage::CopyDst;
    buffer.mappedAtCreation = 1;
    slot.uniform = {api.DeviceCreateBuffer(gpu.device, &buffer), api.BufferRelease};
    if (void* mapped = api.BufferGetMappedRange(slot.uniform.get(), 0, kInstanceBytes))
        std::memcpy(mapped, contents.data(), kInstanceBytes);
    api.BufferUnmap(slot.uniform.get());
    BindGroupEntry bound{};
    bound.binding = 0;
    bound.buffer = slot.uniform.get();
    bound.size = kInstanceBytes;
    BindGroupDescriptor group{};
    group.label = view_of("instance");
    group.layout = layout;
    group.entryCount = 1;
    group.entries = &bound;
    slot.group = {api.DeviceCreateBindGroup(gpu.device, &group), api.BindGroupRelease};
    return slot;
}

void write_instance(const Gpu& gpu, const InstanceSlot& slot, const std::optional<UniformWrite>& write) {
    if (write) gpu.api->QueueWriteBuffer(gpu.queue, slot.uniform.get(), write->offset, write->bytes.data(), write->size);
}

}  // namespace halvore::render
