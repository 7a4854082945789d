#pragma once
// The building blocks every part of the renderer shares: owned GPU handles, vertex buffers that
// grow by powers of two, shader modules from the built-in WGSL, the world's textures on the GPU
// (each in a plain and an sRGB texture), the effect sprites' skins and blend pipelines, and the
// processor's copy of the shade arithmetic.
//
// The Compatibility level allows no view in a format other than the texture's own, so every world
// texture is uploaded twice: once as Rgba8Unorm (sampled as stored) and once as Rgba8UnormSrgb
// (sampled as linear light).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/texture.hpp"
#include "render/gpu.hpp"
#include "render/webgpu.hpp"

namespace halvore::render {

// A GPU object released through the API's function when its owner goes.
template <class T>
class Owned {
public:
    Owned() = default;
    Owned(T handle, void (*release)(T)) : handle_(handle), release_(release) {}
    Owned(Owned&& other) noexcept : handle_(other.handle_), release_(other.release_) { other.handle_ = nullptr; }
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.handle_;
            release_ = other.release_;
            other.handle_ = nullptr;
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    T get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset() {
        if (handle_ && release_) release_(handle_);
        handle_ = nullptr;
    }

private:
    T handle_ = nullptr;
    void (*release_)(T) = nullptr;
};

// A vertex buffer refilled every frame. Its capacity grows to the next power of two of a frame's
// vertex count and is otherwise kept.
struct VertexStore {
    Owned<wgpu::Buffer> buffer;
    uint64_t capacity = 0;  // vertices
    uint32_t count = 0;
};

// The most vertices of `stride` bytes that one buffer of the device may hold, in whole triangles.
uint64_t vertex_limit(const Gpu& gpu, uint64_t stride);
// The capacity that `n` vertices need: the smallest power of two not below n.
uint64_t grown_capacity(uint64_t n);

// Writes `n` vertices of `stride` bytes; 0 only sets the count. A frame of more vertices than one
// buffer may hold draws the first vertex_limit of them.
void upload_vertices(const Gpu& gpu, VertexStore& store, const char* label, uint64_t stride, const void* data,
                     uint64_t n);

// A shader module of the built-in file `name`; a missing file is a fault of the build.
Owned<wgpu::ShaderModule> shader_module(const Gpu& gpu, std::string_view name);
// The shade prelude (shade.wgsl) followed by the built-in file `name`, labelled `name`.
Owned<wgpu::ShaderModule> shaded_module(const Gpu& gpu, std::string_view name);

// Bind group layout entries of one binding each.
wgpu::BindGroupLayoutEntry uniform_entry(uint32_t binding, wgpu::Flags visibility);
wgpu::BindGroupLayoutEntry texture_entry(uint32_t binding);  // a 2-D float texture, fragment stage
wgpu::BindGroupLayoutEntry sampler_entry(uint32_t binding);  // a filtering sampler, fragment stage
Owned<wgpu::BindGroupLayout> create_bind_group_layout(const Gpu& gpu, const char* label,
                                                      std::span<const wgpu::BindGroupLayoutEntry> entries);
Owned<wgpu::BindGroup> create_bind_group(const Gpu& gpu, const char* label, wgpu::BindGroupLayout layout,
                                         std::span<const wgpu::BindGroupEntry> entries);
wgpu::BindGroupEntry buffer_binding_entry(uint32_t binding, wgpu::Buffer buffer, uint64_t size);
wgpu::BindGroupEntry view_binding_entry(uint32_t binding, wgpu::TextureView view);
wgpu::BindGroupEntry sampler_binding_entry(uint32_t binding, wgpu::Sampler sampler);
// A buffer of `usage`, labelled, filled with `bytes` when they are given.
Owned<wgpu::Buffer> create_buffer(const Gpu& gpu, std::string_view label, uint64_t size, wgpu::Flags usage,
                                  const void* bytes = nullptr);

struct SamplerDesc {
    const char* label;
    wgpu::Enum address;
    wgpu::Enum filter;  // magnification and minification
    wgpu::Enum mipmap_filter;
    uint16_t anisotropy;
};
Owned<wgpu::Sampler> create_sampler(const Gpu& gpu, const SamplerDesc& desc);

// "source over": colour src·αs + dst·(1 − αs), alpha src + dst·(1 − αs).
inline constexpr wgpu::BlendState kAlphaBlend{
    {wgpu::blend_operation::Add, wgpu::blend_factor::SrcAlpha, wgpu::blend_factor::OneMinusSrcAlpha},
    {wgpu::blend_operation::Add, wgpu::blend_factor::One, wgpu::blend_factor::OneMinusSrcAlpha}};

// A render pipeline of one vertex buffer and one colour target, depth Depth32Float, triangles
// (unless told) with counter-clockwise fronts and no culling, one sample, entry points vs_main
// and fs_main.
struct PipelineDesc {
    const char* label;
    wgpu::PipelineLayout layout;
    wgpu::ShaderModule shader;
    wgpu::Enum format;
    std::span<const wgpu::VertexAttribute> attributes;
    uint64_t stride;
    // A second buffer stepped per instance, when it has attributes.
    std::span<const wgpu::VertexAttribute> instance_attributes = {};
    uint64_t instance_stride = 0;
    const wgpu::BlendState* blend = nullptr;  // none: written as is
    wgpu::Enum depth_compare = wgpu::compare::Always;
    bool depth_write = false;
    wgpu::Enum topology = wgpu::topology::TriangleList;
    const char* fragment_entry = "fs_main";
};
Owned<wgpu::RenderPipeline> create_pipeline(const Gpu& gpu, const PipelineDesc& desc);
Owned<wgpu::PipelineLayout> create_pipeline_layout(const Gpu& gpu, const char* label,
                                                   std::span<const wgpu::BindGroupLayout> groups);

// The bind group of the interface's textured parts: a uniform `Screen` (binding 0, read by the
// vertex stage), a float texture of `dimension` (1) and a filtering sampler (2).
struct ScreenTextureGroup {
    Owned<wgpu::BindGroupLayout> layout;
    Owned<wgpu::BindGroup> group;
};
ScreenTextureGroup create_screen_texture_group(const Gpu& gpu, const char* label, wgpu::Buffer screen,
                                               wgpu::TextureView view, wgpu::Enum dimension, wgpu::Sampler sampler);
// A 16-byte uniform buffer written by the queue every frame.
Owned<wgpu::Buffer> create_screen_buffer(const Gpu& gpu, const char* label);

// One texture of the world on the GPU, with its two views.
struct GpuTexture {
    Owned<wgpu::Texture> plain;
    Owned<wgpu::TextureView> plain_view;
    Owned<wgpu::Texture> srgb;
    Owned<wgpu::TextureView> srgb_view;
    uint32_t levels = 0;  // mip levels uploaded
};

// The mip levels of `texture` that are uploaded: from level 0, each holding exactly its
// 4 × max(w >> k, 1) × max(h >> k, 1) bytes, no more than the size allows; 0 when the texture has
// no such level or a side of 0 or beyond `largest`.
uint32_t uploadable_levels(const platform::WorldTexture& texture, uint32_t largest);

// A texture that has no uploadable level stands in as one opaque white texel, so that the texture
// indices of the others never move.
GpuTexture create_world_texture(const Gpu& gpu, const platform::WorldTexture& texture);

// The anisotropy of the world's "repeat" sampler on an adapter of this kind: 8, but 1 on the
// processor. A software rasteriser filters anisotropically by visiting every texel under a
// pixel's footprint at the chosen level; near the horizon of a ground whose texture has few mip
// levels that footprint spans millions of texels, and one frame takes seconds.
uint16_t world_anisotropy(wgpu::Enum adapter_kind);

struct TextureSet {
    std::vector<GpuTexture> textures;  // by texture index
    GpuTexture white;
    Owned<wgpu::Sampler> repeat;
    uint16_t anisotropy = 8;  // the repeat sampler's

    size_t count() const { return textures.size(); }
    // The plain or sRGB view of texture `index`, or white's plain view when it names none.
    wgpu::TextureView plain_view(std::optional<size_t> index) const;
    wgpu::TextureView srgb_view(std::optional<size_t> index) const;
};

TextureSet create_texture_set(const Gpu& gpu, std::span<const platform::WorldTexture> textures);
// Uploads the textures from position count() on; those already in the set keep their indices.
void add_textures(TextureSet& set, const Gpu& gpu, std::span<const platform::WorldTexture> textures);

// One effect-sprite material (the sprite part draws with it).
using platform::SpriteSkin;

// The 32 bytes of the WGSL `Skin`: `toward` at 0, `ambient` at 16.
std::array<float, 8> sprite_skin_uniform(const SpriteSkin& skin);

struct SpriteSkinEntry {
    Owned<wgpu::Buffer> uniform;
    Owned<wgpu::BindGroup> group;
    uint8_t blend = 0;  // capped at 5
    std::array<float, 2> uv_origin{0, 0};
    std::array<float, 2> uv_size{1, 1};
};

// The bind group layout the sprite skins use: the texture (0), the sampler (1), the `Skin` (2).
Owned<wgpu::BindGroupLayout> sprite_skin_layout(const Gpu& gpu);
SpriteSkinEntry build_sprite_skin(const Gpu& gpu, const TextureSet& set, wgpu::BindGroupLayout layout,
                                  const SpriteSkin& skin);

// The colour and alpha blend of a sprite blend mode; none for mode 0 (replace).
wgpu::BlendState sprite_blend(uint8_t mode);
// One pipeline "sprite" per (mode, depth variant): variant 0 tests Greater, 1 draws over everything.
std::vector<Owned<wgpu::RenderPipeline>> build_sprite_pipelines(const Gpu& gpu, wgpu::PipelineLayout layout,
                                                                wgpu::ShaderModule shader, wgpu::Enum format,
                                                                std::span<const std::pair<uint8_t, uint8_t>> pairs);

// The shade's knee and spill per channel: (diffuse, specular). `scene` may be NaN (no floor).
std::pair<float, float> shade_lit(float lights, float highlight, float ambient, float scene);

}  // namespace halvore::render
