/*
 * Turns a frame's sprite quads into GPU vertices and draw calls. create_sprite_pipeline comes
 * first and makes the camera buffer, the pipelines and the skins. In a frame, upload_sprites
 * writes the GPU data and the draw list, then draw_sprites replays that list inside a pass. The
 * two meet in SpriteDraw, whose pipeline and skin fields index part.pipelines and part.skins, so
 * the order in which creation fills those vectors must agree with the numbering in
 * build_sprite_stream.
 */
#include "render/sprites.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "render/order.hpp"

namespace halvore::render {
namespace {

using namespace wgpu;

constexpr std::array<std::array<float, 2>, 4> kDefaultUvs{{{0, 1}, {1, 1}, {1, 0}, {0, 0}}};
// Two triangles, 0-1-2 and 0-2-3, share the diagonal from corner 0 to corner 2, so the corners
// must come in order round the quad.
constexpr std::array<size_t, 6> kQuadCorners{0, 1, 2, 0, 2, 3};

// The sRGB decoding curve: a straight line near black and a power curve above it, with 1 staying
// 1.
float linear_of(float x) { return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f); }

}  // namespace

namespace {

// The positions of the sprites in draw order; the quads themselves are copied once, by the caller.
std::vector<size_t> sprite_order(std::span<const SpriteQuad> sprites) {
    // Marks the layers in use, so that the scan over all sprites below runs once for each of these
    // and not 256 times.
    std::array<bool, 256> present{};
    for (const SpriteQuad& s : sprites)
        if (s.alpha != 0.0f) present[s.layer] = true;
    std::vector<size_t> out;
    out.reserve(sprites.size());
    for (size_t layer = 0; layer < present.size(); ++layer) {
        if (!present[layer]) continue;
        const auto kept = [&](const SpriteQuad& s) { return s.layer == layer && s.alpha != 0.0f; };
        if (layer == platform::kEffectLayer) {
            std::vector<size_t> of_layer;
            std::vector<float> distances;
            for (size_t i = 0; i < sprites.size(); ++i)
                if (kept(sprites[i])) {
                    of_layer.push_back(i);
                    distances.push_back(sprites[i].distance);
                }
            // The sorted values are positions in of_layer, not in sprites, and are mapped back
            // here. If sprites 3 and 7 have distances 5 and 9, farthest first is 1, 0, which gives
            // 7, 3.
            for (const size_t k : sort_draw_order(distances)) out.push_back(of_layer[k]);
        } else {
            for (size_t i = 0; i < sprites.size(); ++i)
                if (kept(sprites[i])) out.push_back(i);
        }
    }
    return out;
}

}  // namespace

std::vector<SpriteQuad> order_sprites(std::span<const SpriteQuad> sprites) {
    std::vector<SpriteQuad> out;
    const std::vector<size_t> order = sprite_order(sprites);
    out.reserve(order.size());
    for (const size_t i : order) out.push_back(sprites[i]);
    return out;
}

SpriteStream build_sprite_stream(std::span<const SpriteQuad> sprites, std::span<const SpriteSkinShape> skins,
                                 size_t max_sprites) {
    SpriteStream out;
    build_sprite_stream(out, sprites, skins, max_sprites);
    return out;
}

void build_sprite_stream(SpriteStream& out, std::span<const SpriteQuad> sprites, std::span<const SpriteSkinShape> skins,
                         size_t max_sprites) {
    out.draws.clear();
    const std::vector<size_t> order = sprite_order(sprites);
    const size_t most = std::min(order.size(), max_sprites);
    // Room for the largest possible result, because the loop writes through a bare pointer that
    // cannot grow the vector. The last line cuts off what skipped sprites left unused.
    out.vertices.resize(most * 6);
    SpriteVertex* next = out.vertices.data();
    size_t taken = 0;
    for (const size_t i : order) {
        const SpriteQuad& s = sprites[i];
        // Tested before the limit and before a vertex is written, so a skipped sprite uses up none
        // of max_sprites and leaves no gap in the stream.
        if (s.skin >= skins.size()) continue;
        if (taken >= most) break;
        const SpriteSkinShape& skin = skins[static_cast<size_t>(s.skin)];
        const auto n = static_cast<uint32_t>(taken * 6);
        const float reach = s.distance_fog != 0 ? s.distance : -1.0f;
        const auto& uvs = (s.own_uvs & 1) ? s.uvs : kDefaultUvs;
        std::array<SpriteVertex, 4> corner;
        // Maps uvs from the unit square into the skin's rectangle: with origin 0.5 and size 0.25,
        // a u of 1 becomes 0.75.
        for (size_t k = 0; k < 4; ++k)
            corner[k] = {s.corners[k],
                         {skin.uv_origin[0] + uvs[k][0] * skin.uv_size[0], skin.uv_origin[1] + uvs[k][1] * skin.uv_size[1]},
                         s.alpha,
                         s.tint,
                         reach};
        for (const size_t k : kQuadCorners) *next++ = corner[k];
        ++taken;
        // Blend modes above 5 count as 5, which keeps the index within the 12 pipelines built.
        // Mode 2 with the variant gives 5; mode 9 without it gives 10.
        const size_t pipeline = static_cast<size_t>(std::min<uint8_t>(skin.blend, 5)) * 2 + (s.blend_variant ? 1 : 0);
        const size_t index = static_cast<size_t>(s.skin);
        // Merges with the last run only, since joining an earlier one would change the draw order.
        // Skins A, A, B, A on one pipeline give three draws of 12, 6 and 6 vertices.
        if (!out.draws.empty() && out.draws.back().pipeline == pipeline && out.draws.back().skin == index)
            out.draws.back().count += 6;
        else
            out.draws.push_back({pipeline, index, n, 6});
    }
    out.vertices.resize(taken * 6);
}

std::array<uint8_t, kSpriteCameraBytes> pack_sprite_camera(const Mat4& view_proj, const platform::SceneLighting& l) {
    // 32 floats: the matrix, then from 16 the eye, from 20 the fog colour, from 24 the fog range
    // and infrared flag, from 28 the scene colour. The fog colour is made linear; the scene colour
    // goes in as it is.
    std::array<float, kSpriteCameraBytes / 4> f{};
    std::copy(view_proj.begin(), view_proj.end(), f.begin());
    const std::array<float, 16> rest{l.eye[0], l.eye[1], l.eye[2], 1,
                                     linear_of(l.fog_colour[0]), linear_of(l.fog_colour[1]), linear_of(l.fog_colour[2]), 1,
                                     l.fog_start, l.fog_end, l.infrared ? 1.0f : 0.0f, 0,
                                     l.scene_colour[0], l.scene_colour[1], l.scene_colour[2], 1};
    std::copy(rest.begin(), rest.end(), f.begin() + 16);
    std::array<uint8_t, kSpriteCameraBytes> out{};
    std::memcpy(out.data(), f.data(), out.size());
    return out;
}

SpritePart create_sprite_pipeline(const Gpu& gpu, Enum format, const TextureSet& textures,
                                  std::span<const SpriteSkin> skins) {
    SpritePart part;
    part.shader = shader_module(gpu, "sprite.wgsl");
    const BindGroupLayoutEntry camera_entries[] = {uniform_entry(0, shader_stage::Vertex | shader_stage::Fragment)};
    part.camera_layout = create_bind_group_layout(gpu, "sprite camera", camera_entries);
    part.skin_layout = sprite_skin_layout(gpu);
    part.camera = create_buffer(gpu, "sprite camera", kSpriteCameraBytes, buffer_usage::Uniform | buffer_usage::CopyDst);
    const BindGroupEntry bound[] = {buffer_binding_entry(0, part.camera.get(), kSpriteCameraBytes)};
    part.camera_group = create_bind_group(gpu, "sprite camera", part.camera_layout.get(), bound);
    const BindGroupLayout groups[] = {part.camera_layout.get(), part.skin_layout.get()};
    part.layout = create_pipeline_layout(gpu, "sprite", groups);
    // The order fixes each pipeline's index at mode * 2 + variant, the number build_sprite_stream
    // computes; changing one loop means changing the other place too.
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
    for (uint8_t mode = 0; mode < 6; ++mode)
        for (uint8_t variant = 0; variant < 2; ++variant) pairs.emplace_back(mode, variant);
    part.pipelines = build_sprite_pipelines(gpu, part.layout.get(), part.shader.get(), format, pairs);
    part.skins.reserve(skins.size());
    for (const SpriteSkin& skin : skins) part.skins.push_back(build_sprite_skin(gpu, textures, part.skin_layout.get(), skin));
    return part;
}

void upload_sprites(SpritePart& part, const Gpu& gpu, const Mat4& view_proj, const platform::SceneLighting& lighting,
                    std::span<const SpriteQuad> sprites) {
    const auto camera = pack_sprite_camera(view_proj, lighting);
    gpu.api->QueueWriteBuffer(gpu.queue, part.camera.get(), 0, camera.data(), camera.size());
    std::vector<SpriteSkinShape>& shapes = part.shapes;
    shapes.clear();
    for (const SpriteSkinEntry& s : part.skins) shapes.push_back({s.blend, s.uv_origin, s.uv_size});
    // A frame beyond what one buffer holds draws the sprites that fit.
    SpriteStream& stream = part.stream;
    build_sprite_stream(stream, sprites, shapes, static_cast<size_t>(vertex_limit(gpu, kSpriteVertexBytes) / 6));
    part.draws = stream.draws;
    // Without vertices the draw list just copied is empty too, so draw_sprites returns before it
    // could use the buffer's old contents.
    if (!stream.vertices.empty())
        upload_vertices(gpu, part.vertices, "sprites", kSpriteVertexBytes, stream.vertices.data(), stream.vertices.size());
}

void draw_sprites(const SpritePart& part, const Gpu& gpu, RenderPassEncoder pass) {
    if (!part.vertices.buffer || part.draws.empty()) return;
    const Api& api = *gpu.api;
    api.RenderPassEncoderSetBindGroup(pass, 0, part.camera_group.get(), 0, nullptr);
    api.RenderPassEncoderSetVertexBuffer(pass, 0, part.vertices.buffer.get(), 0, kWholeSize);
    for (const SpriteDraw& d : part.draws) {
        if (d.pipeline >= part.pipelines.size() || d.skin >= part.skins.size()) continue;
        api.RenderPassEncoderSetPipeline(pass, part.pipelines[d.pipeline].get());
        api.RenderPassEncoderSetBindGroup(pass, 1, part.skins[d.skin].group.get(), 0, nullptr);
        api.RenderPassEncoderDraw(pass, d.count, 1, d.first, 0);
    }
}

}  // namespace halvore::render
