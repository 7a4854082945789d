#pragma once
// The sky dome: a cap mesh around the eye drawn first in the scene pass in up to three layers
// (a nebula texture, the gradient of the sky's colours given per vertex each frame, and after the
// sun and moon the clouds on a copy of the cap lowered 5000 units, lit per vertex here and fogged
// by a fog of their own), and the gradient alone, held opaque, in the water's reflection.
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "platform/scene_draw.hpp"
#include "render/instances.hpp"
#include "render/resources.hpp"

namespace halvore::render {

inline constexpr uint64_t kDomeVertexBytes = 52;
inline constexpr uint64_t kDomeLayerBytes = 96;
// The clouds' sphere: its radius and how far its centre lies below the eye.
inline constexpr float kDomeRadius = 34142.137f;
inline constexpr float kDomeDrop = 24142.137f;

// One bind group per texture of the set (its plain view and the repeat sampler), in texture
// order, and one over the set's white texture.
struct SkinGroups {
    std::vector<Owned<wgpu::BindGroup>> skins;
    Owned<wgpu::BindGroup> white;
    // The skin of the texture, or white when there is none or it is beyond the set.
    wgpu::BindGroup of(platform::TextureRef texture) const;
};
SkinGroups build_skins(const Gpu& gpu, const TextureSet& textures, wgpu::BindGroupLayout layout, const char* label,
                       const char* white_label);

// The clouds' vertex light: (colour, spill) as the clouds layer reads them.
std::pair<std::array<float, 4>, std::array<float, 4>> shade_cloud_vertex(const std::array<float, 3>& position,
                                                                         const std::array<float, 3>& clouds_colour,
                                                                         const platform::SceneLighting& lighting);
// The `Layer` uniform: view_proj, tint, uv_scale, mode.
std::array<uint8_t, kDomeLayerBytes> dome_layer(const Mat4& view_proj, const std::array<float, 4>& tint,
                                                float uv_scale, uint32_t mode);
// view_proj × translation(p).
Mat4 translated(const Mat4& view_proj, const Vec3& p);

struct DomePart {
    platform::DomeSettings settings{std::nullopt, std::nullopt, {1, 1, 1}};
    SkinGroups skins;
    std::vector<Vec3> positions;
    std::vector<uint32_t> index_list;  // kept to rebuild the part over new textures
    uint32_t index_count = 0;
    Owned<wgpu::ShaderModule> shader;
    Owned<wgpu::BindGroupLayout> layer_layout;
    Owned<wgpu::BindGroupLayout> skin_layout;
    Owned<wgpu::PipelineLayout> layout;
    Owned<wgpu::RenderPipeline> pipeline;
    std::array<Owned<wgpu::Buffer>, 4> layers;  // nebula, gradient, clouds, reflection
    std::array<Owned<wgpu::BindGroup>, 4> layer_groups;
    Owned<wgpu::Buffer> vertices;
    Owned<wgpu::Buffer> cloud_vertices;
    Owned<wgpu::Buffer> indices;
};

DomePart create_dome_pipeline(const Gpu& gpu, wgpu::Enum format, std::span<const Vec3> positions,
                              std::span<const uint32_t> indices, const TextureSet& textures);
void update_dome(DomePart& part, const Gpu& gpu, const Mat4& view_proj, const platform::SceneLighting& lighting,
                 std::span<const std::array<float, 4>> colours);
void update_dome_reflection(DomePart& part, const Gpu& gpu, const Mat4& view_proj, const Vec3& mirrored_eye);
void draw_dome(const DomePart& part, const Gpu& gpu, wgpu::RenderPassEncoder pass);
void draw_clouds(const DomePart& part, const Gpu& gpu, wgpu::RenderPassEncoder pass);
void draw_dome_reflection(const DomePart& part, const Gpu& gpu, wgpu::RenderPassEncoder pass);

}  // namespace halvore::render
