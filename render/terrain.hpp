#pragma once
// The landscape on the GPU: the terrain mesh's vertices and indices, one "terrain layers" bind
// group per draw group (its materials, micro-textures and the cut mask, never rewritten), and the
// water's reflection: a square target of at most 256 texels drawn each frame from a camera
// mirrored in the water plane, whose projection maps the water box onto the target.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/scene_draw.hpp"
#include "render/instances.hpp"
#include "render/resources.hpp"

namespace halvore::render {

using platform::SceneLighting;

inline constexpr uint64_t kTerrainVertexBytes = 44;
inline constexpr uint64_t kLayersBytes = 112;
inline constexpr uint64_t kWaterBytes = 32;
inline constexpr uint32_t kMaxCutMaskSide = 8192;
inline constexpr uint32_t kMaxReflectionSide = 256;

// One byte per texel, two texels per world unit, rows from min y upwards.
struct CutMask {
    std::array<float, 2> origin{0, 0};
    uint32_t width = 1;
    uint32_t height = 1;
    std::vector<uint8_t> texels{0};
};

// Texels inside an outline (even-odd) are 255; no outline gives one empty texel.
CutMask build_cut_mask(const std::vector<platform::Outline>& outlines);

// The 112 bytes of a group's `Layers`.
std::array<float, 28> terrain_layers(const platform::TerrainGroup& group, const CutMask& mask, bool cuts);

// The reflection's side for a target: the largest power of two not above the smaller side, at
// most 256, and 1 for an empty target.
uint32_t reflection_side(uint32_t width, uint32_t height);

// The mirrored camera's projection: a world point to clip (X, Y, 5, z - m) over the water box.
Mat4 reflection_matrix(const platform::TerrainWater& water, const Vec3& eye);

// The bump pattern's drift: the clock's place in its ten seconds, 0 to 1.
float water_drift(double clock_ms);

struct TerrainDrawGroup {
    Owned<wgpu::Buffer> layers;
    Owned<wgpu::BindGroup> group;
    uint32_t first_index = 0;
    uint32_t index_count = 0;
    bool water = false;
    bool hidden = false;
};

struct ReflectionTarget {
    Owned<wgpu::Texture> colour;
    Owned<wgpu::TextureView> colour_view;
    Owned<wgpu::Texture> depth;
    Owned<wgpu::TextureView> depth_view;
    Owned<wgpu::BindGroup> water_group;
    uint32_t side = 0;
};

struct ReflectionView {
    Mat4 view_proj{};
    std::array<uint8_t, 3296> frame{};
    Vec3 eye{0, 0, 0};
};

struct TerrainPart {
    std::vector<TerrainDrawGroup> groups;
    std::optional<platform::TerrainWater> water;
    Owned<wgpu::ShaderModule> shader;
    Owned<wgpu::BindGroupLayout> frame_layout;
    Owned<wgpu::BindGroupLayout> layers_layout;
    Owned<wgpu::BindGroupLayout> water_layout;
    Owned<wgpu::PipelineLayout> terrain_layout;
    Owned<wgpu::PipelineLayout> water_pipeline_layout;
    Owned<wgpu::RenderPipeline> terrain;
    Owned<wgpu::RenderPipeline> terrain_reflection;
    Owned<wgpu::RenderPipeline> water_pipeline;
    Owned<wgpu::Buffer> frame;
    Owned<wgpu::BindGroup> frame_group;
    Owned<wgpu::Buffer> reflection_frame;
    Owned<wgpu::BindGroup> reflection_frame_group;
    Owned<wgpu::Buffer> water_uniform;
    Owned<wgpu::Sampler> reflection_sampler;
    Owned<wgpu::Buffer> vertices;
    Owned<wgpu::Buffer> indices;
    Owned<wgpu::Texture> cuts;
    Owned<wgpu::TextureView> cuts_view;
    std::optional<ReflectionTarget> reflection;
    wgpu::Enum format = 0;
    bool water_active = false;
};

TerrainPart create_terrain_pipelines(const Gpu& gpu, wgpu::Enum format, const platform::TerrainMesh& mesh,
                                     const TextureSet& textures);
// After the part's own Frame is written: readies this frame's reflection, or reports none (no
// water, or the eye at or below it).
std::optional<ReflectionView> prepare_reflection(TerrainPart& part, const Gpu& gpu, const SceneLighting& lighting,
                                                 uint32_t width, uint32_t height);
void draw_terrain(const TerrainPart& part, const Gpu& gpu, wgpu::RenderPassEncoder pass);
void draw_terrain_reflection(const TerrainPart& part, const Gpu& gpu, wgpu::RenderPassEncoder pass);

}  // namespace halvore::render
