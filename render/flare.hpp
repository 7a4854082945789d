#pragma once
// The lens flare: while the camera looks toward the sun, twelve ghosts strung along the line from
// the sun's place on the screen through the centre and beyond, sized square on the screen and
// faded in with the square of the glare, added over the 3-D scene in the "flare" pass.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/scene_draw.hpp"
#include "render/dome.hpp"
#include "render/instances.hpp"
#include "render/resources.hpp"

namespace halvore::render {

inline constexpr uint64_t kFlareVertexBytes = 32;
inline constexpr size_t kFlareGhosts = 12;

struct FlareGhost {
    float t = 0;     // along the line: 1 the sun's point, 0 the screen's centre
    float size = 0;
    uint8_t skin = 0;
    std::array<uint8_t, 4> argb{};
};
extern const std::array<FlareGhost, kFlareGhosts> kFlareTable;

struct FlareDraw {
    platform::TextureRef texture;
    uint32_t first = 0;
};

// One frame's ghosts: the draws and their 72 vertices (x, y, u, v, r, g, b, a each); empty when
// no flare shows.
struct FlareGeometry {
    std::vector<FlareDraw> draws;
    std::vector<float> vertices;
};
FlareGeometry place_lens_flare(const Mat4& view_proj, const std::optional<platform::FlareInput>& input, float aspect);

struct FlarePart {
    SkinGroups skins;
    std::vector<FlareDraw> draws;
    Owned<wgpu::ShaderModule> shader;
    Owned<wgpu::BindGroupLayout> skin_layout;
    Owned<wgpu::PipelineLayout> layout;
    Owned<wgpu::RenderPipeline> pipeline;
    Owned<wgpu::Buffer> vertices;
};

FlarePart create_flare_pipeline(const Gpu& gpu, wgpu::Enum format, const TextureSet& textures);
// Rewrites the draws and, when the flare shows, the vertices.
void update_flare(FlarePart& part, const Gpu& gpu, const Mat4& view_proj,
                  const std::optional<platform::FlareInput>& input, float aspect);
void draw_flare(const FlarePart& part, const Gpu& gpu, wgpu::RenderPassEncoder pass);

}  // namespace halvore::render
