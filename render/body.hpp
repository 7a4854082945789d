#pragma once
// The sun and the moon: up to four textured quads 10000 units from the eye toward each body,
// drawn in the scene pass between the dome and the clouds, unfogged and not writing depth.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/scene_draw.hpp"
#include "render/dome.hpp"
#include "render/instances.hpp"
#include "render/resources.hpp"

namespace halvore::render {

inline constexpr uint64_t kBodyVertexBytes = 36;

// The quad's corners: top left, top right, bottom right, bottom left as seen from the eye.
std::array<Vec3, 4> body_quad(const platform::SkyBody& body, const Vec3& eye);

struct BodyDraw {
    platform::TextureRef texture;
    uint32_t first = 0;
};

struct BodyPart {
    SkinGroups skins;
    std::vector<BodyDraw> draws;
    Owned<wgpu::ShaderModule> shader;
    Owned<wgpu::BindGroupLayout> camera_layout;
    Owned<wgpu::BindGroupLayout> skin_layout;
    Owned<wgpu::PipelineLayout> layout;
    Owned<wgpu::RenderPipeline> pipeline;
    Owned<wgpu::Buffer> camera;
    Owned<wgpu::BindGroup> camera_group;
    Owned<wgpu::Buffer> vertices;
};

BodyPart create_body_pipeline(const Gpu& gpu, wgpu::Enum format, const TextureSet& textures);
void update_bodies(BodyPart& part, const Gpu& gpu, const Mat4& view_proj, const Vec3& eye,
                   std::span<const platform::SkyBody> bodies);
void draw_bodies(const BodyPart& part, const Gpu& gpu, wgpu::RenderPassEncoder pass);

}  // namespace halvore::render
