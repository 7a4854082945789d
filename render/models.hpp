#pragma once
// A model set on the GPU: twelve pipelines of "model.wgsl" (depth-writing and transparent, each in
// blend modes 0 to 5), one vertex and index buffer per model, one `Look` uniform per batch with a
// bind group per distinct texture its material shows (so a frame's texture choice is an index),
// and one instance state per instance. Each pass writes the `Instance` data of what it draws into
// the frame's instance stream, its instances grouped by model; opaque looks are drawn grouped by
// pipeline, one draw for a run of one model's instances, transparent ones after them from the
// farthest to the nearest.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/scene_draw.hpp"
#include "render/instances.hpp"
#include "render/resources.hpp"

namespace halvore::render {

using platform::SceneLighting;

inline constexpr uint64_t kModelVertexBytes = 40;
inline constexpr uint64_t kLookBytes = 128;
inline constexpr size_t kBlendModes = 6;

// The colour blend of a model blend mode (none for mode 0) and its fog override.
std::optional<wgpu::BlendState> model_blend(uint8_t mode);
std::array<float, 4> fog_override(uint8_t mode);

struct LookTexture {
    std::optional<size_t> texture;
    Owned<wgpu::BindGroup> group;
};

struct ModelLook {
    std::vector<LookTexture> textures;
    std::optional<platform::WorldMaterial> animation;  // the batch's material when it animates
    std::array<float, 3> portal_point{0, 0, 0};
    uint8_t portal_kind = platform::kNotAPortal;
    Owned<wgpu::Buffer> look;
    size_t chosen = 0;
    uint32_t first_index = 0;
    uint32_t index_count = 0;
    Vec3 sort_point{0, 0, 0};
    bool lit = false;
    bool transparent = false;
    uint8_t blend = 0;
};

// A sphere round every vertex of a model, in its own space.
struct ModelBound {
    Vec3 centre{0, 0, 0};
    float radius = 0;
};

struct GpuModel {
    std::vector<ModelLook> looks;
    ModelBound bound;
    Owned<wgpu::Buffer> vertices;
    Owned<wgpu::Buffer> indices;
    bool phase_driven = false;
    float phase = 0;
};

struct ModelPipeline {
    bool transparent = false;
    uint8_t blend = 0;
    Owned<wgpu::RenderPipeline> pipeline;
};

// The instance-stepped vertex buffer of a frame's model draws: each pass appends its run. A
// stream outgrown during a frame is kept until the next, since passes already encoded use it.
struct InstanceStream {
    Owned<wgpu::Buffer> buffer;
    uint64_t capacity = 0;  // in instances
    uint64_t used = 0;
    std::vector<Owned<wgpu::Buffer>> outgrown;
};

struct ModelPart {
    std::vector<ModelPipeline> pipelines;
    std::vector<GpuModel> models;
    std::vector<InstanceState> instances;
    Owned<wgpu::ShaderModule> shader;
    Owned<wgpu::BindGroupLayout> frame_layout;
    Owned<wgpu::BindGroupLayout> look_layout;
    Owned<wgpu::PipelineLayout> layout;
    Owned<wgpu::Buffer> frame;
    Owned<wgpu::BindGroup> frame_group;
    Owned<wgpu::Buffer> reflection_frame;  // the world part's: its Frame in the water's reflection
    Owned<wgpu::BindGroup> reflection_frame_group;
    Vec3 eye{0, 0, 0};
    // The views the scene and the reflection are drawn from: instances wholly outside one are
    // not drawn in it.
    Mat4 view_proj = kIdentityTransform;
    Mat4 reflection_view_proj = kIdentityTransform;
    mutable InstanceStream stream;  // the drawing's scratch, begun again by update_model_uniforms
    // A pass's lists, kept from pass to pass so that a frame allocates nothing once they have grown.
    struct PassScratch {
        std::vector<size_t> listed;
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> at;
    };
    mutable PassScratch scratch;
};

// The bound of the vertices; a model without vertices has a sphere of radius 0 at the origin.
ModelBound model_bound(std::span<const platform::ModelVertex> vertices);

// The four side planes w ± x ≥ 0 and w ± y ≥ 0 of a view's clip space, each with its normal's
// length, worked out once for every instance tested against the view.
struct ViewSides {
    std::array<std::array<double, 4>, 4> planes{};
    std::array<double, 4> lengths{};
};
ViewSides view_sides(const Mat4& view_proj);
// Whether a model of that bound, placed by `transform`, may show in the view of `view_proj`:
// false only when the sphere lies wholly outside one of the view's four side planes.
bool may_show(const ModelBound& bound, const Mat4& transform, const ViewSides& view);
bool may_show(const ModelBound& bound, const Mat4& transform, const Mat4& view_proj);

// The `Look` of a material's look at one moment, for a batch of that blend mode.
std::array<float, 32> look_uniform(const platform::MaterialLook& look, uint8_t blend, bool lit, uint8_t portal_kind,
                                   const std::array<float, 3>& portal_point);

ModelPart create_model_pipeline(const Gpu& gpu, wgpu::Enum format, const platform::SceneModels& models,
                                const TextureSet& textures);
void update_model_uniforms(ModelPart& part, const Gpu& gpu, const Mat4& view_proj, const SceneLighting& lighting);
// Model indices beyond either list are passed over.
void rebuild_model_looks(ModelPart& part, const Gpu& gpu, const TextureSet& textures,
                         const platform::SceneModels& models, std::span<const size_t> indices);

// The listed instances' transparent looks, in list and look order.
struct TransparentDraw {
    size_t instance = 0;
    size_t look = 0;
};
std::vector<TransparentDraw> collect_view_transparent_draws(const ModelPart& part, std::span<const size_t> instances);

void draw_scene_models(const ModelPart& part, const Gpu& gpu, wgpu::RenderPassEncoder pass);
void draw_reflected_models(const ModelPart& part, const Gpu& gpu, wgpu::RenderPassEncoder pass, const Vec3& eye);
void draw_model_view_models(const ModelPart& part, const Gpu& gpu, wgpu::RenderPassEncoder pass, wgpu::BindGroup frame,
                            const Vec3& eye, std::span<const size_t> instances, bool painted);

}  // namespace halvore::render
