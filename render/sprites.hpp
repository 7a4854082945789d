#pragma once
// Effect sprites: the frame's effect, trail and weather quads, ordered by layer (lower first; only
// the effect layer is sorted, farthest first), turned into one vertex stream of six vertices a
// quad, and drawn in merged runs of one pipeline and skin in the "effects" pass, after the 3-D
// scene and before the lens flare.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/scene_draw.hpp"
#include "render/gpu.hpp"
#include "render/instances.hpp"
#include "render/resources.hpp"

namespace halvore::render {

using platform::SpriteQuad;

inline constexpr uint64_t kSpriteVertexBytes = 44;
inline constexpr size_t kSpriteCameraBytes = 128;

// One vertex of the stream: position, uv, alpha, tint, reach (-1: fogged per fragment).
struct SpriteVertex {
    std::array<float, 3> position{};
    std::array<float, 2> uv{};
    float alpha = 0;
    std::array<float, 4> tint{};
    float reach = -1;
};
static_assert(sizeof(SpriteVertex) == kSpriteVertexBytes);

// A merged run: pipeline index blend mode × 2 + variant.
struct SpriteDraw {
    size_t pipeline = 0;
    size_t skin = 0;
    uint32_t first = 0;
    uint32_t count = 0;
    bool operator==(const SpriteDraw&) const = default;
};

// What a skin entry gives the stream: its blend mode and texture rectangle.
struct SpriteSkinShape {
    uint8_t blend = 0;
    std::array<float, 2> uv_origin{0, 0};
    std::array<float, 2> uv_size{1, 1};
};

// The sprites to draw, in draw order: alpha exactly 0 dropped (NaN kept), layers ascending, layer
// 6 farthest first, the others in the order handed in.
std::vector<SpriteQuad> order_sprites(std::span<const SpriteQuad> sprites);

// The frame's vertices and draws for skins of these shapes; a sprite naming no skin is dropped.
// At most `max_sprites` are taken.
struct SpriteStream {
    std::vector<SpriteVertex> vertices;
    std::vector<SpriteDraw> draws;
};
SpriteStream build_sprite_stream(std::span<const SpriteQuad> sprites, std::span<const SpriteSkinShape> skins,
                                 size_t max_sprites = SIZE_MAX);
// The same into `out`, whose lists keep what they had grown to, so that a frame allocates none.
void build_sprite_stream(SpriteStream& out, std::span<const SpriteQuad> sprites, std::span<const SpriteSkinShape> skins,
                         size_t max_sprites = SIZE_MAX);

// The 128 bytes of the WGSL `Camera`.
std::array<uint8_t, kSpriteCameraBytes> pack_sprite_camera(const Mat4& view_proj, const platform::SceneLighting& lighting);

struct SpritePart {
    std::vector<Owned<wgpu::RenderPipeline>> pipelines;  // (mode 0, variant 0), (0, 1), (1, 0), ...
    std::vector<SpriteSkinEntry> skins;
    std::vector<SpriteDraw> draws;
    SpriteStream stream;  // the frame's, kept for its room
    std::vector<SpriteSkinShape> shapes;
    Owned<wgpu::Buffer> camera;
    Owned<wgpu::BindGroup> camera_group;
    VertexStore vertices;
    Owned<wgpu::ShaderModule> shader;
    Owned<wgpu::BindGroupLayout> camera_layout;
    Owned<wgpu::BindGroupLayout> skin_layout;
    Owned<wgpu::PipelineLayout> layout;
};

SpritePart create_sprite_pipeline(const Gpu& gpu, wgpu::Enum format, const TextureSet& textures,
                                  std::span<const SpriteSkin> skins);
// Writes the camera, the vertices and the draw list; with no sprite the vertex buffer keeps its
// old contents.
void upload_sprites(SpritePart& part, const Gpu& gpu, const Mat4& view_proj, const platform::SceneLighting& lighting,
                    std::span<const SpriteQuad> sprites);
// The whole content of the "effects" pass.
void draw_sprites(const SpritePart& part, const Gpu& gpu, wgpu::RenderPassEncoder pass);

}  // namespace halvore::render
