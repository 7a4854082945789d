/*
 * Draws the sky dome in layers: a nebula, a colour gradient, clouds, and a gradient for the
 * reflection. The layers share one pipeline and index buffer and differ in their uniform block,
 * skin and vertex buffer. create_dome_pipeline keeps the mesh positions, from which update_dome
 * rebuilds the vertices with fresh colours; update_dome_reflection writes just its own uniform
 * block and relies on those gradient vertices. The updates have to run before the draws that use
 * their data are submitted.
 */
#include "render/dome.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/arith.hpp"

namespace halvore::render {
namespace {

using namespace wgpu;

// The cloud mesh is drawn this far below the eye, and shade_cloud_vertex uses the same number to
// find the distance to the eye; the two must agree.
constexpr float kCloudsDrop = 5000.0f;
// Limits for squared distances, which saves a square root per vertex.
constexpr float kCloudFogNear = 25000000.0f;   // 5000²
constexpr float kCloudFogFar = 129520600.0f;   // about 11380.71²

// Clears ok for a zero, NaN or overflowing vector, so the caller can treat such a light as absent.
Vec3 unit_or_none(const Vec3& d, bool& ok) {
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float inverse = 1.0f / length;
    ok = std::isfinite(inverse) && inverse > 0.0f;
    return ok ? Vec3{d[0] * inverse, d[1] * inverse, d[2] * inverse} : Vec3{0, 0, 0};
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where floor(v + 0.5)
// alone would give -2.
float round_away(float v) { return v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f); }

// Rounds to the nearest of 256 levels and clamps to 0 to 1: 0.5 becomes 127.5, then 128, and
// returns as 128 / 255.
float byte_level(float v) {
    return std::clamp(platform::round_half_even(v * 255.0f), 0.0f, 255.0f) / 255.0f;
}

// Each vertex's position and uv followed by its colour and spill.
std::vector<float> pack_vertices(std::span<const Vec3> positions,
                                 const std::function<std::pair<std::array<float, 4>, std::array<float, 4>>(size_t)>& look) {
    std::vector<float> out;
    // 13 floats per vertex: 3 position, 2 uv, 4 colour, 4 spill. The order must match the
    // attribute offsets in create_dome_pipeline.
    out.reserve(positions.size() * 13);
    for (size_t i = 0; i < positions.size(); ++i) {
        const Vec3& p = positions[i];
        const auto [colour, spill] = look(i);
        // The uv is the position seen from straight above, divided by the radius: x = kDomeRadius
        // gives u = 1, and a negative x gives a negative u.
        out.insert(out.end(), {p[0], p[1], p[2], p[0] / kDomeRadius, p[1] / kDomeRadius, colour[0], colour[1],
                               colour[2], colour[3], spill[0], spill[1], spill[2], spill[3]});
    }
    return out;
}

// The layer number picks the uniform block, while skin and vertices come from the caller and have
// to suit that layer.
void draw_layer(const DomePart& part, const Gpu& gpu, RenderPassEncoder pass, size_t layer, BindGroup skin,
                Buffer vertices) {
    const Api& api = *gpu.api;
    api.RenderPassEncoderSetPipeline(pass, part.pipeline.get());
    api.RenderPassEncoderSetBindGroup(pass, 0, part.layer_groups[layer].get(), 0, nullptr);
    api.RenderPassEncoderSetBindGroup(pass, 1, skin, 0, nullptr);
    api.RenderPassEncoderSetVertexBuffer(pass, 0, vertices, 0, kWholeSize);
    api.RenderPassEncoderSetIndexBuffer(pass, part.indices.get(), index_format::Uint32, 0, kWholeSize);
    api.RenderPassEncoderDrawIndexed(pass, part.index_count, 1, 0, 0, 0);
}

}  // namespace

// No texture, or an index past the set, falls back to white, so a bad index cannot read outside
// the list.
BindGroup SkinGroups::of(platform::TextureRef texture) const {
    if (texture && *texture < skins.size()) return skins[*texture].get();
    return white.get();
}

SkinGroups build_skins(const Gpu& gpu, const TextureSet& textures, BindGroupLayout layout, const char* label,
                       const char* white_label) {
    SkinGroups out;
    // One group per texture in the order of the set, so that a texture index is also the index of
    // its group.
    for (const GpuTexture& t : textures.textures) {
        const BindGroupEntry entries[] = {view_binding_entry(0, t.plain_view.get()),
                                          sampler_binding_entry(1, textures.repeat.get())};
        out.skins.push_back(create_bind_group(gpu, label, layout, entries));
    }
    const BindGroupEntry white[] = {view_binding_entry(0, textures.white.plain_view.get()),
                                    sampler_binding_entry(1, textures.repeat.get())};
    out.white = create_bind_group(gpu, white_label, layout, white);
    return out;
}

std::pair<std::array<float, 4>, std::array<float, 4>> shade_cloud_vertex(const std::array<float, 3>& p,
                                                                         const std::array<float, 3>& clouds_colour,
                                                                         const platform::SceneLighting& lighting) {
    // The normal comes from the position, with z raised by kDomeDrop first, and is rounded to
    // steps of 1/127: x at half the radius gives 63.5, then 64, so 64 / 127.
    const Vec3 n{round_away(127.0f * p[0] / kDomeRadius) / 127.0f, round_away(127.0f * p[1] / kDomeRadius) / 127.0f,
                 round_away(127.0f * (p[2] + kDomeDrop) / kDomeRadius) / 127.0f};
    Vec3 d = clouds_colour;
    Vec3 scene = lighting.scene_colour;
    // Infrared moves the brightness of the cloud and scene colours into green: (1, 1, 1) becomes
    // (0, 6.93, 0). The light colours are left as they are.
    if (lighting.infrared) {
        d = {0, (0.33f * d[0] + 0.33f * d[1] + 0.33f * d[2]) * 7.0f, 0};
        scene = {0, (0.33f * scene[0] + 0.33f * scene[1] + 0.33f * scene[2]) * 7.0f, 0};
    }
    const auto facing = [&](const Vec3& direction) {
        bool ok = false;
        const Vec3 u = unit_or_none(direction, ok);
        if (!ok) return 0.0f;
        // Light directions point the way the light travels, hence the minus: a normal of (0, 0, 1)
        // under light going (0, 0, -1) gives 1. Surfaces turned away give 0.
        return std::max(-(n[0] * u[0] + n[1] * u[1] + n[2] * u[2]), 0.0f);
    };
    const float cos_sun = facing(lighting.sun_direction);
    const float cos_second = facing(lighting.second_direction);
    std::array<float, 4> colour{0, 0, 0, 1}, spill{0, 0, 0, 0};
    for (size_t c = 0; c < 3; ++c) {
        const float lights = d[c] * (lighting.sun_colour[c] * cos_sun + lighting.second_colour[c] * cos_second);
        const auto [diffuse, specular] = shade_lit(lights, 0, 0, scene[c]);
        colour[c] = byte_level(diffuse);
        spill[c] = byte_level(specular);
    }
    // The squared distance to the eye, which sits at (0, 0, kCloudsDrop) in the coordinates of the
    // lowered mesh.
    const float q = p[0] * p[0] + p[1] * p[1] + (p[2] - kCloudsDrop) * (p[2] - kCloudsDrop);
    float keep = 0;
    if (q < kCloudFogNear) keep = 255;
    else if (q > kCloudFogFar) keep = 0;
    else keep = platform::round_half_even((1.0f - (q - kCloudFogNear) / (kCloudFogFar - kCloudFogNear)) * 255.0f);
    spill[3] = keep / 255.0f;
    return {colour, spill};
}

std::array<uint8_t, kDomeLayerBytes> dome_layer(const Mat4& view_proj, const std::array<float, 4>& tint,
                                                float uv_scale, uint32_t mode) {
    // The matrix fills bytes 0 to 63, the tint 64 to 79, then the scale and the mode at 80 and 84.
    // Bytes after that stay zero. The shader's uniform block has to use the same offsets.
    std::array<uint8_t, kDomeLayerBytes> out{};
    std::memcpy(out.data(), view_proj.data(), 64);
    std::memcpy(out.data() + 64, tint.data(), 16);
    std::memcpy(out.data() + 80, &uv_scale, 4);
    std::memcpy(out.data() + 84, &mode, 4);
    return out;
}

// The matrix times a translation by p, stored column by column, so only the last column changes.
// This keeps the mesh centred on the eye without moving its vertices.
Mat4 translated(const Mat4& m, const Vec3& p) {
    Mat4 out = m;
    for (size_t r = 0; r < 4; ++r) out[12 + r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    return out;
}

DomePart create_dome_pipeline(const Gpu& gpu, Enum format, std::span<const Vec3> positions,
                              std::span<const uint32_t> indices, const TextureSet& textures) {
    DomePart part;
    // Kept because update_dome builds both vertex buffers from the positions on each call.
    part.positions.assign(positions.begin(), positions.end());
    part.index_list.assign(indices.begin(), indices.end());
    part.index_count = static_cast<uint32_t>(indices.size());
    part.shader = shader_module(gpu, "dome.wgsl");
    const BindGroupLayoutEntry layer_entries[] = {uniform_entry(0, shader_stage::Vertex | shader_stage::Fragment)};
    part.layer_layout = create_bind_group_layout(gpu, "dome layer", layer_entries);
    const BindGroupLayoutEntry skin_entries[] = {texture_entry(0), sampler_entry(1)};
    part.skin_layout = create_bind_group_layout(gpu, "dome skin", skin_entries);
    const BindGroupLayout groups[] = {part.layer_layout.get(), part.skin_layout.get()};
    part.layout = create_pipeline_layout(gpu, "dome", groups);
    const VertexAttribute attributes[] = {
        {nullptr, vertex_format::Float32x3, 0, 0}, {nullptr, vertex_format::Float32x2, 12, 1},
        {nullptr, vertex_format::Float32x4, 20, 2}, {nullptr, vertex_format::Float32x4, 36, 3}};
    part.pipeline = create_pipeline(gpu, {.label = "dome", .layout = part.layout.get(), .shader = part.shader.get(),
                                          .format = format, .attributes = attributes, .stride = kDomeVertexBytes,
                                          .blend = &kAlphaBlend, .depth_compare = compare::Greater});
    // The order fixes the layer numbers 0 to 3 that the update and draw functions use.
    const char* labels[] = {"dome nebula", "dome gradient", "dome clouds", "dome reflection"};
    for (size_t i = 0; i < 4; ++i) {
        part.layers[i] = create_buffer(gpu, labels[i], kDomeLayerBytes, buffer_usage::Uniform | buffer_usage::CopyDst);
        const BindGroupEntry bound[] = {buffer_binding_entry(0, part.layers[i].get(), kDomeLayerBytes)};
        part.layer_groups[i] = create_bind_group(gpu, labels[i], part.layer_layout.get(), bound);
    }
    // Room for at least one vertex, so an empty mesh does not ask for a buffer of size zero.
    const uint64_t bytes = std::max<uint64_t>(positions.size(), 1) * kDomeVertexBytes;
    part.vertices = create_buffer(gpu, "dome", bytes, buffer_usage::Vertex | buffer_usage::CopyDst);
    part.cloud_vertices = create_buffer(gpu, "dome clouds", bytes, buffer_usage::Vertex | buffer_usage::CopyDst);
    // Filled here once; unlike the vertex buffers it has no CopyDst usage, so it cannot be written
    // later.
    part.indices = create_buffer(gpu, "dome", std::max<uint64_t>(indices.size(), 1) * 4, buffer_usage::Index,
                                 indices.empty() ? nullptr : indices.data());
    part.skins = build_skins(gpu, textures, part.skin_layout.get(), "dome skin", "dome white");
    return part;
}

void update_dome(DomePart& part, const Gpu& gpu, const Mat4& view_proj, const platform::SceneLighting& lighting,
                 std::span<const std::array<float, 4>> colours) {
    const Api& api = *gpu.api;
    const Vec3& e = lighting.eye;
    const float i = lighting.infrared ? 1.0f : 0.0f;
    const auto write = [&](size_t layer, const std::array<uint8_t, kDomeLayerBytes>& bytes) {
        api.QueueWriteBuffer(gpu.queue, part.layers[layer].get(), 0, bytes.data(), bytes.size());
    };
    // In infrared i is 1 and the tint becomes (0, 1, 0, 1), which leaves green alone.
    write(0, dome_layer(translated(view_proj, e), {1 - i, 1, 1 - i, 1}, 1, 1));
    write(1, dome_layer(translated(view_proj, e), {1, 1, 1, 1}, 1, 0));
    const auto& fog = lighting.fog_colour;
    // The fog colour travels in the tint slot of the cloud layer.
    write(2, dome_layer(translated(view_proj, {e[0], e[1], e[2] - kCloudsDrop}), {fog[0], fog[1], fog[2], 1}, 3, 3));
    // The uniform blocks are already written here; an empty mesh just has no vertices to send.
    if (part.positions.empty()) return;
    const auto gradient = pack_vertices(part.positions, [&](size_t v) {
        // A vertex without a colour of its own becomes transparent black, so a short colour list
        // is not read past its end.
        const std::array<float, 4> colour = v < colours.size() ? colours[v] : std::array<float, 4>{0, 0, 0, 0};
        return std::pair{colour, std::array<float, 4>{0, 0, 0, 1}};
    });
    api.QueueWriteBuffer(gpu.queue, part.vertices.get(), 0, gradient.data(), gradient.size() * 4);
    // Lit on the CPU on each update, since the result depends on the current lights, scene colour
    // and infrared state.
    const auto clouds = pack_vertices(part.positions, [&](size_t v) {
        return shade_cloud_vertex(part.positions[v], part.settings.clouds_colour, lighting);
    });
    api.QueueWriteBuffer(gpu.queue, part.cloud_vertices.get(), 0, clouds.data(), clouds.size() * 4);
}

void update_dome_reflection(DomePart& part, const Gpu& gpu, const Mat4& view_proj, const Vec3& mirrored_eye) {
    const auto bytes = dome_layer(translated(view_proj, mirrored_eye), {1, 1, 1, 1}, 1, 2);
    gpu.api->QueueWriteBuffer(gpu.queue, part.layers[3].get(), 0, bytes.data(), bytes.size());
}

// The nebula goes first, so the gradient blends over it. Without a nebula the gradient is drawn
// alone.
void draw_dome(const DomePart& part, const Gpu& gpu, RenderPassEncoder pass) {
    if (part.settings.nebula) draw_layer(part, gpu, pass, 0, part.skins.of(part.settings.nebula), part.vertices.get());
    draw_layer(part, gpu, pass, 1, part.skins.white.get(), part.vertices.get());
}

// Apart from draw_dome so that the sun and moon can be drawn in between. A cloud texture index
// past the set still draws, in white.
void draw_clouds(const DomePart& part, const Gpu& gpu, RenderPassEncoder pass) {
    if (!part.settings.clouds) return;
    draw_layer(part, gpu, pass, 2, part.skins.of(part.settings.clouds), part.cloud_vertices.get());
}

// Uses the gradient vertices of the last update_dome with the matrix from update_dome_reflection,
// so both have to be current.
void draw_dome_reflection(const DomePart& part, const Gpu& gpu, RenderPassEncoder pass) {
    draw_layer(part, gpu, pass, 3, part.skins.white.get(), part.vertices.get());
}

}  // namespace halvore::render
