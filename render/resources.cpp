/*
 * Turns plain descriptions of buffers, textures, samplers, shaders and pipelines into WebGPU
 * objects, and hands each back in an owner that releases it. World textures are first measured for
 * usable mip levels, then uploaded in two formats into a set, whose views and repeat sampler the
 * sprite skins later bind. Bind group layouts and bind groups are built apart but must agree on
 * binding numbers, and a layout has to exist before its group. Descriptors point at locals and
 * caller memory, which need to live only until the create call returns. The blend table and the
 * shade arithmetic at the end are pure functions.
 */
#include "render/resources.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/panic.hpp"
#include "render/shaders.hpp"

namespace halvore::render {
namespace {

using namespace wgpu;

// Bytes of mip level k of a w × h texture (both sides below 2^32, so no overflow).
uint64_t level_bytes(uint32_t w, uint32_t h, uint32_t k) {
    // Each side is halved on its own and stops at 1, so a 5 × 3 texture has a level 1 of 2 × 1
    // texels, which is 8 bytes.
    const uint64_t lw = std::max<uint64_t>(uint64_t{w} >> k, 1), lh = std::max<uint64_t>(uint64_t{h} >> k, 1);
    return 4 * lw * lh;
}

// The number of levels down to 1 × 1, set by the longer side: 256 gives 9, 300 also gives 9, and 1
// gives 1.
uint32_t full_chain(uint32_t w, uint32_t h) { return std::bit_width(std::max(w, h)); }

// Relies on the caller having checked the levels: `levels` may not exceed the number stored, and
// each must hold exactly the bytes its size asks for. create_world_texture gets that count from
// uploadable_levels. The format only changes how the bytes are read when sampled; the same bytes
// are written for either one.
Owned<Texture> upload_texture(const Gpu& gpu, const platform::WorldTexture& texture, Enum format, uint32_t levels) {
    const Api& api = *gpu.api;
    TextureDescriptor descriptor{};
    descriptor.label = view_of(texture.name);
    descriptor.size = {texture.width, texture.height, 1};
    descriptor.mipLevelCount = levels;
    descriptor.format = format;
    descriptor.usage = texture_usage::CopyDst | texture_usage::TextureBinding;
    Owned<Texture> made{api.DeviceCreateTexture(gpu.device, &descriptor), api.TextureRelease};
    for (uint32_t k = 0; k < levels; ++k) {
        const uint32_t lw = std::max(texture.width >> k, 1u), lh = std::max(texture.height >> k, 1u);
        TexelCopyTextureInfo to{};
        to.texture = made.get();
        to.mipLevel = k;
        TexelCopyBufferLayout layout{};
        // Rows are packed without padding. A queue write accepts that, unlike a copy from a
        // buffer, which needs rows aligned to 256 bytes.
        layout.bytesPerRow = 4 * lw;
        layout.rowsPerImage = lh;
        const Extent3D extent{lw, lh, 1};
        api.QueueWriteTexture(gpu.queue, &to, texture.levels[k].data(), texture.levels[k].size(), &layout, &extent);
    }
    return made;
}

// A null descriptor asks for the default view, which covers all mip levels in the texture's own
// format.
Owned<TextureView> default_view(const Gpu& gpu, const Owned<Texture>& texture) {
    return {gpu.api->TextureCreateView(texture.get(), nullptr), gpu.api->TextureViewRelease};
}

// Built on the first call and kept until the program ends, so the reference stays valid. Its
// single level of 4 bytes is exactly what a 1 × 1 texture needs, so it passes uploadable_levels
// like any other texture.
const platform::WorldTexture& white_texel() {
    static const platform::WorldTexture white{"white", 1, 1, {{0xFF, 0xFF, 0xFF, 0xFF}}, {}};
    return white;
}

}  // namespace

uint64_t vertex_limit(const Gpu& gpu, uint64_t stride) {
    // A reported limit of 0 is taken as not given, and 268435456 bytes is used in its place.
    const uint64_t largest = gpu.limits.maxBufferSize ? gpu.limits.maxBufferSize : 268435456;
    // The cap at UINT32_MAX lets the result fit the 32-bit count of a VertexStore.
    const uint64_t fit = std::min<uint64_t>(largest / stride, UINT32_MAX);
    // Drops the last one or two vertices so that a cut never splits a triangle. With 268435456
    // bytes and a stride of 44, 6100805 vertices fit and 6100803 are allowed.
    return fit - fit % 3;
}

// Gives 1 for n = 0 and n itself when it is already a power of two; 1000 becomes 1024.
uint64_t grown_capacity(uint64_t n) { return std::bit_ceil(n); }

// The store's capacity counts vertices, not bytes, so one store must be used with the same stride
// on every call; a larger stride would make the capacity test pass for a buffer that is too small.
void upload_vertices(const Gpu& gpu, VertexStore& store, const char* label, uint64_t stride, const void* data,
                     uint64_t n) {
    // The cut comes before the count is stored, so a draw that uses the count never asks for
    // vertices that were not written.
    n = std::min(n, vertex_limit(gpu, stride));
    store.count = static_cast<uint32_t>(n);
    // An empty frame keeps the buffer and its capacity for later; a store that has never been
    // filled still has no buffer here.
    if (n == 0) return;
    const Api& api = *gpu.api;
    // Growing in powers of two means that a slowly rising count seldom needs a new buffer: 1000
    // vertices make room for 1024, and the next buffer comes only at 1025. The old contents are
    // not copied, because the write below refills everything from offset 0.
    if (store.capacity < n) {
        // Never beyond the device's largest buffer, which still holds n.
        const uint64_t capacity = std::min(grown_capacity(n), vertex_limit(gpu, stride));
        BufferDescriptor descriptor{};
        descriptor.label = view_of(label);
        descriptor.size = capacity * stride;
        descriptor.usage = buffer_usage::Vertex | buffer_usage::CopyDst;
        // The new buffer is created first; the assignment then releases the old one through Owned.
        store.buffer = {api.DeviceCreateBuffer(gpu.device, &descriptor), api.BufferRelease};
        store.capacity = capacity;
    }
    api.QueueWriteBuffer(gpu.queue, store.buffer.get(), 0, data, static_cast<size_t>(n * stride));
}

Owned<ShaderModule> shader_module(const Gpu& gpu, std::string_view name) {
    const auto source = embedded_shader(name);
    // The source is read right after this test, so the code relies on panic not returning.
    if (!source) platform::panic(std::string(name) + " is not built into the program");
    ShaderSourceWGSL wgsl{};
    wgsl.code = view_of(*source);
    // WGSL text is not a field of the module descriptor itself; it travels as a chained struct, so
    // wgsl has to stay alive until the create call.
    ShaderModuleDescriptor module{};
    module.nextInChain = &wgsl.chain;
    module.label = view_of(name);
    return {gpu.api->DeviceCreateShaderModule(gpu.device, &module), gpu.api->ShaderModuleRelease};
}

Owned<ShaderModule> shaded_module(const Gpu& gpu, std::string_view name) {
    const auto prelude = embedded_shader("shade.wgsl");
    const auto source = embedded_shader(name);
    if (!prelude || !source) platform::panic(std::string(name) + " or its prelude is not built into the program");
    // The two texts are joined with nothing between them and compiled as one module, so the named
    // file can use what the prelude declares. WGSL wants directives such as enable ahead of all
    // declarations, so they cannot be placed in the named file once the prelude declares
    // something. The joined string must outlive the create call, since wgsl.code only views it.
    const std::string text = std::string(*prelude) + std::string(*source);
    ShaderSourceWGSL wgsl{};
    wgsl.code = view_of(text);
    ShaderModuleDescriptor module{};
    module.nextInChain = &wgsl.chain;
    module.label = view_of(name);
    return {gpu.api->DeviceCreateShaderModule(gpu.device, &module), gpu.api->ShaderModuleRelease};
}

// Only the buffer part is filled in; which part of an entry is filled decides the kind of resource
// the binding accepts. The caller names the stages here, while the texture and sampler entries are
// fixed to the fragment stage.
BindGroupLayoutEntry uniform_entry(uint32_t binding, Flags visibility) {
    BindGroupLayoutEntry e{};
    e.binding = binding;
    e.visibility = visibility;
    e.buffer.type = buffer_binding::Uniform;
    return e;
}

BindGroupLayoutEntry texture_entry(uint32_t binding) {
    BindGroupLayoutEntry e{};
    e.binding = binding;
    e.visibility = shader_stage::Fragment;
    // A filterable float type is what allows this texture to be read through the filtering sampler
    // of sampler_entry.
    e.texture.sampleType = sample_type::Float;
    e.texture.viewDimension = view_dimension::D2;
    return e;
}

BindGroupLayoutEntry sampler_entry(uint32_t binding) {
    BindGroupLayoutEntry e{};
    e.binding = binding;
    e.visibility = shader_stage::Fragment;
    e.sampler.type = sampler_binding::Filtering;
    return e;
}

Owned<BindGroupLayout> create_bind_group_layout(const Gpu& gpu, const char* label,
                                                std::span<const BindGroupLayoutEntry> entries) {
    BindGroupLayoutDescriptor layout{};
    layout.label = view_of(label);
    layout.entryCount = entries.size();
    layout.entries = entries.data();
    return {gpu.api->DeviceCreateBindGroupLayout(gpu.device, &layout), gpu.api->BindGroupLayoutRelease};
}

// The entries must supply every binding of `layout`, matched by binding number and not by
// position. The group holds its own references to the resources, as WebGPU prescribes.
Owned<BindGroup> create_bind_group(const Gpu& gpu, const char* label, BindGroupLayout layout,
                                   std::span<const BindGroupEntry> entries) {
    BindGroupDescriptor group{};
    group.label = view_of(label);
    group.layout = layout;
    group.entryCount = entries.size();
    group.entries = entries.data();
    return {gpu.api->DeviceCreateBindGroup(gpu.device, &group), gpu.api->BindGroupRelease};
}

// `size` is the number of bytes the shader may see through this binding, and must not exceed the
// buffer.
BindGroupEntry buffer_binding_entry(uint32_t binding, Buffer buffer, uint64_t size) {
    BindGroupEntry e{};
    e.binding = binding;
    e.buffer = buffer;
    e.size = size;
    return e;
}

BindGroupEntry view_binding_entry(uint32_t binding, TextureView view) {
    BindGroupEntry e{};
    e.binding = binding;
    e.textureView = view;
    return e;
}

BindGroupEntry sampler_binding_entry(uint32_t binding, Sampler sampler) {
    BindGroupEntry e{};
    e.binding = binding;
    e.sampler = sampler;
    return e;
}

Owned<Buffer> create_buffer(const Gpu& gpu, std::string_view label, uint64_t size, Flags usage, const void* bytes) {
    BufferDescriptor descriptor{};
    descriptor.label = view_of(label);
    descriptor.size = size;
    // A queue write needs CopyDst, so it is added when there are bytes to write. Without bytes the
    // usage is passed on unchanged, and a caller that means to write later must include CopyDst
    // itself.
    descriptor.usage = usage | (bytes ? buffer_usage::CopyDst : 0);
    Owned<Buffer> out{gpu.api->DeviceCreateBuffer(gpu.device, &descriptor), gpu.api->BufferRelease};
    // WebGPU takes queue writes in multiples of 4 bytes, so `size` must be one when bytes are
    // given.
    if (bytes && size) gpu.api->QueueWriteBuffer(gpu.queue, out.get(), 0, bytes, static_cast<size_t>(size));
    return out;
}

Owned<Sampler> create_sampler(const Gpu& gpu, const SamplerDesc& desc) {
    SamplerDescriptor descriptor{};
    descriptor.label = view_of(desc.label);
    descriptor.addressModeU = descriptor.addressModeV = descriptor.addressModeW = desc.address;
    descriptor.magFilter = descriptor.minFilter = desc.filter;
    descriptor.mipmapFilter = desc.mipmap_filter;
    descriptor.lodMinClamp = 0;
    // Above the last index of any chain uploaded here, which has at most 32 levels, so the clamp
    // never hides a level.
    descriptor.lodMaxClamp = 32;
    // Must be at least 1, and WebGPU accepts more than 1 only when the magnification, minification
    // and mipmap filters are all linear.
    descriptor.maxAnisotropy = desc.anisotropy;
    return {gpu.api->DeviceCreateSampler(gpu.device, &descriptor), gpu.api->SamplerRelease};
}

Owned<RenderPipeline> create_pipeline(const Gpu& gpu, const PipelineDesc& desc) {
    VertexBufferLayout buffers[2]{};
    buffers[0].arrayStride = desc.stride;
    buffers[0].attributeCount = desc.attributes.size();
    buffers[0].attributes = desc.attributes.data();
    // The second slot is filled in every time, but it counts only when bufferCount below is 2,
    // that is when there are instance attributes.
    buffers[1].stepMode = step_mode::Instance;
    buffers[1].arrayStride = desc.instance_stride;
    buffers[1].attributeCount = desc.instance_attributes.size();
    buffers[1].attributes = desc.instance_attributes.data();
    ColorTargetState target{};
    target.format = desc.format;
    target.blend = desc.blend;
    FragmentState fragment{};
    fragment.module = desc.shader;
    fragment.entryPoint = view_of(desc.fragment_entry);
    fragment.targetCount = 1;
    fragment.targets = &target;
    // Depth state is given even to pipelines that neither test nor write depth, because a
    // pipeline's depth format must match the attachment of the pass it draws in.
    DepthStencilState depth{};
    depth.format = texture_format::Depth32Float;
    depth.depthWriteEnabled = desc.depth_write ? optional_bool::True : optional_bool::False;
    depth.depthCompare = desc.depth_compare;
    RenderPipelineDescriptor pipeline{};
    pipeline.label = view_of(desc.label);
    pipeline.layout = desc.layout;
    pipeline.vertex.module = desc.shader;
    // Both stages come from the same module; the vertex entry name is fixed, while the fragment
    // entry can be chosen by the description.
    pipeline.vertex.entryPoint = view_of("vs_main");
    pipeline.vertex.bufferCount = desc.instance_attributes.empty() ? 1 : 2;
    pipeline.vertex.buffers = buffers;
    pipeline.primitive.topology = desc.topology;
    pipeline.primitive.frontFace = front_face::CCW;
    pipeline.primitive.cullMode = cull_mode::None;
    pipeline.depthStencil = &depth;
    pipeline.fragment = &fragment;
    return {gpu.api->DeviceCreateRenderPipeline(gpu.device, &pipeline), gpu.api->RenderPipelineRelease};
}

// A layout's position in `groups` is the group index that the shader and the draw code must use
// for it.
Owned<PipelineLayout> create_pipeline_layout(const Gpu& gpu, const char* label, std::span<const BindGroupLayout> groups) {
    PipelineLayoutDescriptor descriptor{};
    descriptor.label = view_of(label);
    descriptor.bindGroupLayoutCount = groups.size();
    descriptor.bindGroupLayouts = groups.data();
    return {gpu.api->DeviceCreatePipelineLayout(gpu.device, &descriptor), gpu.api->PipelineLayoutRelease};
}

// Returns the layout beside the group because a pipeline layout has to be made from it. `view`
// must have the given dimension, and `screen` must hold at least the 16 bytes bound here, which is
// the size create_screen_buffer makes.
ScreenTextureGroup create_screen_texture_group(const Gpu& gpu, const char* label, Buffer screen, TextureView view,
                                               Enum dimension, Sampler sampler) {
    const Api& api = *gpu.api;
    BindGroupLayoutEntry entries[3]{};
    entries[0].binding = 0;
    entries[0].visibility = shader_stage::Vertex;
    entries[0].buffer.type = buffer_binding::Uniform;
    entries[1].binding = 1;
    entries[1].visibility = shader_stage::Fragment;
    entries[1].texture.sampleType = sample_type::Float;
    entries[1].texture.viewDimension = dimension;
    entries[2].binding = 2;
    entries[2].visibility = shader_stage::Fragment;
    entries[2].sampler.type = sampler_binding::Filtering;
    BindGroupLayoutDescriptor layout{};
    layout.label = view_of(label);
    layout.entryCount = 3;
    layout.entries = entries;
    ScreenTextureGroup out;
    // Has to come before the group, whose descriptor takes this handle.
    out.layout = {api.DeviceCreateBindGroupLayout(gpu.device, &layout), api.BindGroupLayoutRelease};
    BindGroupEntry bound[3]{};
    bound[0].binding = 0;
    bound[0].buffer = screen;
    bound[0].size = 16;
    bound[1].binding = 1;
    bound[1].textureView = view;
    bound[2].binding = 2;
    bound[2].sampler = sampler;
    BindGroupDescriptor group{};
    group.label = view_of(label);
    group.layout = out.layout.get();
    group.entryCount = 3;
    group.entries = bound;
    out.group = {api.DeviceCreateBindGroup(gpu.device, &group), api.BindGroupRelease};
    return out;
}

Owned<Buffer> create_screen_buffer(const Gpu& gpu, const char* label) {
    BufferDescriptor screen{};
    screen.label = view_of(label);
    screen.size = 16;
    screen.usage = buffer_usage::Uniform | buffer_usage::CopyDst;
    return {gpu.api->DeviceCreateBuffer(gpu.device, &screen), gpu.api->BufferRelease};
}

uint32_t uploadable_levels(const platform::WorldTexture& texture, uint32_t largest) {
    // Tested first, so that the level arithmetic below runs only on sizes the device accepts.
    if (texture.width == 0 || texture.height == 0 || texture.width > largest || texture.height > largest) return 0;
    // The stored count is held to 32 before it is narrowed, so a huge list cannot wrap around to a
    // small number.
    const uint32_t most = std::min<uint32_t>(full_chain(texture.width, texture.height),
                                             static_cast<uint32_t>(std::min<size_t>(texture.levels.size(), 32)));
    // Stops at the first level of the wrong size, even if later ones would fit, because a
    // texture's levels must follow on without a gap. A 4 × 2 texture with levels of 32, 8 and 4
    // bytes gives 3; if the second held 7 bytes, the result would be 1.
    uint32_t k = 0;
    while (k < most && texture.levels[k].size() == level_bytes(texture.width, texture.height, k)) ++k;
    return k;
}

GpuTexture create_world_texture(const Gpu& gpu, const platform::WorldTexture& texture) {
    const uint32_t levels = uploadable_levels(texture, gpu.limits.maxTextureDimension2D);
    const platform::WorldTexture& source = levels ? texture : white_texel();
    const uint32_t count = levels ? levels : 1;
    GpuTexture out;
    out.plain = upload_texture(gpu, source, texture_format::RGBA8Unorm, count);
    out.srgb = upload_texture(gpu, source, texture_format::RGBA8UnormSrgb, count);
    out.plain_view = default_view(gpu, out.plain);
    out.srgb_view = default_view(gpu, out.srgb);
    out.levels = count;
    return out;
}

// The handle is borrowed: it stays valid while the set keeps the texture. Adding textures may move
// the entries in memory, but the handles themselves do not change.
TextureView TextureSet::plain_view(std::optional<size_t> index) const {
    if (index && *index < textures.size()) return textures[*index].plain_view.get();
    return white.plain_view.get();
}

TextureView TextureSet::srgb_view(std::optional<size_t> index) const {
    if (index && *index < textures.size()) return textures[*index].srgb_view.get();
    // White's plain view serves here too, since a stored 255 reads as 1.0 both as it is and
    // decoded from sRGB.
    return white.plain_view.get();
}

uint16_t world_anisotropy(Enum adapter_kind) { return adapter_kind == adapter_type::CPU ? 1 : 8; }

TextureSet create_texture_set(const Gpu& gpu, std::span<const platform::WorldTexture> textures) {
    TextureSet set;
    set.white = create_world_texture(gpu, white_texel());
    add_textures(set, gpu, textures);
    // Set before the sampler is made, because the sampler description below reads it from the set.
    set.anisotropy = world_anisotropy(gpu.adapter_info.kind);
    set.repeat =
        create_sampler(gpu, {"repeat", address_mode::Repeat, filter_mode::Linear, filter_mode::Linear, set.anisotropy});
    return set;
}

// Takes the whole list and not just the new part: with 5 textures in the set and 7 in the list,
// positions 5 and 6 are uploaded. A list no longer than the set adds nothing, and entries already
// uploaded are not refreshed.
void add_textures(TextureSet& set, const Gpu& gpu, std::span<const platform::WorldTexture> textures) {
    for (size_t i = set.count(); i < textures.size(); ++i) set.textures.push_back(create_world_texture(gpu, textures[i]));
}

std::array<float, 8> sprite_skin_uniform(const SpriteSkin& skin) {
    // The same cap as in build_sprite_skin, so the uniform and the entry's blend mode agree.
    const uint8_t mode = std::min<uint8_t>(skin.blend, 5);
    // Mode 5 draws toward the display grey 127/255 in linear light.
    const float grey = std::pow(0.5530392f / 1.055f, 2.4f);
    std::array<float, 4> toward{0, 0, 0, 0};
    // Black adds nothing under the additive mode 2, and white leaves the target unchanged under
    // the multiplying mode 3 of sprite_blend. Modes 0, 1 and 4 keep four zeros.
    if (mode == 2) toward = {0, 0, 0, 1};
    if (mode == 3) toward = {1, 1, 1, 1};
    if (mode == 5) toward = {grey, grey, grey, 1};
    // The order is the memory layout the shader reads: four floats of `toward`, three of ambient,
    // then a flag that is 0 only for mode 0.
    return {toward[0], toward[1],      toward[2],      toward[3],
            skin.ambient[0], skin.ambient[1], skin.ambient[2], mode != 0 ? 1.0f : 0.0f};
}

// The binding numbers and kinds here must stay in step with the entries bound in
// build_sprite_skin.
Owned<BindGroupLayout> sprite_skin_layout(const Gpu& gpu) {
    BindGroupLayoutEntry entries[3]{};
    entries[0].binding = 0;
    entries[0].visibility = shader_stage::Fragment;
    entries[0].texture.sampleType = sample_type::Float;
    entries[0].texture.viewDimension = view_dimension::D2;
    entries[1].binding = 1;
    entries[1].visibility = shader_stage::Fragment;
    entries[1].sampler.type = sampler_binding::Filtering;
    entries[2].binding = 2;
    entries[2].visibility = shader_stage::Vertex | shader_stage::Fragment;
    entries[2].buffer.type = buffer_binding::Uniform;
    BindGroupLayoutDescriptor layout{};
    layout.label = view_of("sprite skin");
    layout.entryCount = 3;
    layout.entries = entries;
    return {gpu.api->DeviceCreateBindGroupLayout(gpu.device, &layout), gpu.api->BindGroupLayoutRelease};
}

// `layout` should come from sprite_skin_layout, and the set must already have its white texture
// and repeat sampler, since both may be bound here.
SpriteSkinEntry build_sprite_skin(const Gpu& gpu, const TextureSet& set, BindGroupLayout layout,
                                  const SpriteSkin& skin) {
    const Api& api = *gpu.api;
    SpriteSkinEntry entry;
    entry.blend = std::min<uint8_t>(skin.blend, 5);
    entry.uv_origin = skin.uv_origin;
    entry.uv_size = skin.uv_size;
    const auto uniform = sprite_skin_uniform(skin);
    BufferDescriptor buffer{};
    buffer.label = view_of("sprite skin");
    buffer.size = sizeof uniform;
    buffer.usage = buffer_usage::Uniform;
    // Mapping the buffer at creation lets the 32 bytes be written without CopyDst in its usage.
    // The contents are therefore fixed: a changed skin needs a new entry.
    buffer.mappedAtCreation = 1;
    entry.uniform = {api.DeviceCreateBuffer(gpu.device, &buffer), api.BufferRelease};
    if (void* mapped = api.BufferGetMappedRange(entry.uniform.get(), 0, sizeof uniform))
        std::memcpy(mapped, uniform.data(), sizeof uniform);
    // The buffer must be unmapped before any submitted work uses it.
    api.BufferUnmap(entry.uniform.get());

    BindGroupEntry bound[3]{};
    bound[0].binding = 0;
    // A skin index that is absent or out of range binds the white texture.
    bound[0].textureView = set.srgb_view(skin.skin);
    bound[1].binding = 1;
    bound[1].sampler = set.repeat.get();
    bound[2].binding = 2;
    bound[2].buffer = entry.uniform.get();
    bound[2].size = sizeof uniform;
    BindGroupDescriptor group{};
    group.label = view_of("sprite skin");
    group.layout = layout;
    group.entryCount = 3;
    group.entries = bound;
    entry.group = {api.DeviceCreateBindGroup(gpu.device, &group), api.BindGroupRelease};
    return entry;
}

BlendState sprite_blend(uint8_t mode) {
    using namespace blend_factor;
    // Shared by every mode but 0. It keeps an opaque target opaque: source alpha 0.5 over 1 gives
    // 0.5 + 1 × 0.5 = 1.
    const BlendComponent alpha{blend_operation::Add, One, OneMinusSrcAlpha};
    // Each component lists the operation, the source factor and the target factor. Mode 1 writes
    // src·αs and drops the old colour, mode 2 adds src·αs to it, and mode 3 multiplies the two
    // colours. Mode 4 and values above 5 take the default, ordinary alpha blending.
    switch (mode) {
        case 0: return {{blend_operation::Add, One, Zero}, {blend_operation::Add, One, Zero}};
        case 1: return {{blend_operation::Add, SrcAlpha, Zero}, alpha};
        case 2: return {{blend_operation::Add, SrcAlpha, One}, alpha};
        case 3: return {{blend_operation::Add, Zero, Src}, alpha};
        // Source times target is counted twice, giving 2·src·dst: a source of 0.5 leaves the
        // target as it is, darker sources darken it and brighter ones brighten it.
        case 5: return {{blend_operation::Add, Dst, Src}, alpha};
        default: return {{blend_operation::Add, SrcAlpha, OneMinusSrcAlpha}, alpha};
    }
}

// The result runs parallel to `pairs`: entry i belongs to pair i, and a repeated pair gets a
// pipeline of its own.
std::vector<Owned<RenderPipeline>> build_sprite_pipelines(const Gpu& gpu, PipelineLayout layout, ShaderModule shader,
                                                          Enum format,
                                                          std::span<const std::pair<uint8_t, uint8_t>> pairs) {
    // The offsets pack the fields tightly: 12 + 8 + 4 + 16 + 4 bytes make the stride of 44 used
    // below. The last number of each row is the shader location, so a change here must be matched
    // in the vertex data and the shader.
    const VertexAttribute attributes[] = {
        {nullptr, vertex_format::Float32x3, 0, 0},  {nullptr, vertex_format::Float32x2, 12, 1},
        {nullptr, vertex_format::Float32, 20, 2},   {nullptr, vertex_format::Float32x4, 24, 3},
        {nullptr, vertex_format::Float32, 40, 4},
    };
    std::vector<Owned<RenderPipeline>> out;
    for (const auto& [mode, variant] : pairs) {
        const BlendState blend = sprite_blend(mode);
        // Depth writing stays off, so sprites do not hide one another through the depth buffer.
        // With Greater, a fragment at exactly the stored depth is rejected.
        out.push_back(create_pipeline(gpu, {.label = "sprite",
                                            .layout = layout,
                                            .shader = shader,
                                            .format = format,
                                            .attributes = attributes,
                                            .stride = 44,
                                            .blend = &blend,
                                            .depth_compare = variant == 0 ? compare::Greater : compare::Always}));
    }
    return out;
}

std::pair<float, float> shade_lit(float lights, float highlight, float ambient, float scene) {
    const float lit = lights + ambient;
    // `scene` acts as a lower bound on the light, not as an addition to it; NaN leaves the sum as
    // it is.
    const float s = std::isnan(scene) ? lit : std::max(lit, scene);
    // Unchanged up to 1, then a slope of 1/6 up to 2 at s = 7, and flat beyond. The pieces meet at
    // both ends: 1/6 + 5/6 = 1 and 7/6 + 5/6 = 2.
    const float kneed = s <= 1.0f ? s : (s <= 7.0f ? s / 6.0f + 5.0f / 6.0f : 2.0f);
    // These pieces meet too, at 0.8 for x = 1 and at 1 for x = 3.
    auto spill = [](float x) { return x <= 1.0f ? 0.8f * x : (x <= 3.0f ? 0.1f * x + 0.7f : 1.0f); };
    // Light above 1 after the knee moves from the diffuse into the specular part. With lights 3.5,
    // ambient 0.5, highlight 0.2 and no scene, s is 4 and the knee gives 1.5, so diffuse is 1 and
    // specular is 0.8 × (0.2 + 0.5) = 0.56.
    return {std::min(kneed, 1.0f), spill(highlight + std::max(kneed - 1.0f, 0.0f))};
}

}  // namespace halvore::render
