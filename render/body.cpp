/*
 * Places the sky bodies as quads around the eye and draws them with alpha blending.
 * create_body_pipeline makes the pipeline, the buffers and the bind groups; update_bodies turns
 * the bodies into vertices and a list of draws; draw_bodies replays that list in a render pass.
 * The list and the vertex buffer must come from the same update, since each draw names its first
 * vertex by number. Until the first update the list is empty and nothing is drawn.
 */
#include "render/body.hpp"

#include <cmath>

#include "platform/math.hpp"

namespace halvore::render {
namespace {

using namespace wgpu;

// The half sizes in body_quad scale with this distance, so it sets how far away the quads lie, not
// how large they look.
constexpr float kBodyDistance = 10000.0f;

// A zero vector gives an infinite inverse and a NaN stays NaN, which isfinite refuses; a length
// that overflows gives an inverse of 0, which the second test refuses.
Vec3 normalised(const Vec3& v, const Vec3& otherwise) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float inverse = 1.0f / length;
    if (!std::isfinite(inverse) || !(inverse > 0.0f)) return otherwise;
    return {v[0] * inverse, v[1] * inverse, v[2] * inverse};
}

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

std::array<Vec3, 4> body_quad(const platform::SkyBody& body, const Vec3& e) {
    const Vec3 d = normalised(body.direction, {0, 0, 0});
    // Level and at right angles to d: for d = (0, 1, 0), right is (1, 0, 0) and up becomes (0, 0,
    // 1). A body straight overhead has no level part, hence the fixed x axis. A zero direction
    // leaves up at zero, so the quad has no area.
    const Vec3 right = normalised({d[1], -d[0], 0}, {1, 0, 0});
    const Vec3 up = normalised(cross(right, d), {0, 0, 0});
    // Half the width, since the corners lie one w to either side of the middle; h is likewise half
    // the height.
    const float w = kBodyDistance * platform::math::tan(0.1625f * body.width);
    const float h = kBodyDistance * platform::math::tan(0.1625f * body.height);
    const Vec3 q{e[0] + kBodyDistance * d[0], e[1] + kBodyDistance * d[1], e[2] + kBodyDistance * d[2]};
    const auto at = [&](float a, float b) {
        return Vec3{q[0] + a * w * right[0] + b * h * up[0], q[1] + a * w * right[1] + b * h * up[1],
                    q[2] + a * w * right[2] + b * h * up[2]};
    };
    return {at(-1, 1), at(1, 1), at(1, -1), at(-1, -1)};
}

BodyPart create_body_pipeline(const Gpu& gpu, Enum format, const TextureSet& textures) {
    BodyPart part;
    part.shader = shader_module(gpu, "body.wgsl");
    const BindGroupLayoutEntry camera_entries[] = {uniform_entry(0, shader_stage::Vertex)};
    part.camera_layout = create_bind_group_layout(gpu, "sky body camera", camera_entries);
    const BindGroupLayoutEntry skin_entries[] = {texture_entry(0), sampler_entry(1)};
    part.skin_layout = create_bind_group_layout(gpu, "sky body skin", skin_entries);
    const BindGroupLayout groups[] = {part.camera_layout.get(), part.skin_layout.get()};
    part.layout = create_pipeline_layout(gpu, "sky body", groups);
    // Position, texture coordinate and tint, 3 + 2 + 4 floats. The offsets and the 36-byte stride
    // must match the order in which update_bodies appends them.
    const VertexAttribute attributes[] = {{nullptr, vertex_format::Float32x3, 0, 0},
                                          {nullptr, vertex_format::Float32x2, 12, 1},
                                          {nullptr, vertex_format::Float32x4, 20, 2}};
    part.pipeline = create_pipeline(gpu, {.label = "sky body", .layout = part.layout.get(), .shader = part.shader.get(),
                                          .format = format, .attributes = attributes, .stride = kBodyVertexBytes,
                                          .blend = &kAlphaBlend, .depth_compare = compare::Greater});
    part.camera = create_buffer(gpu, "sky body camera", 64, buffer_usage::Uniform | buffer_usage::CopyDst);
    const BindGroupEntry bound[] = {buffer_binding_entry(0, part.camera.get(), 64)};
    part.camera_group = create_bind_group(gpu, "sky body camera", part.camera_layout.get(), bound);
    // Sized once for the largest number of bodies, six vertices each; update_bodies stops at the
    // same limit so that its write fits.
    part.vertices = create_buffer(gpu, "sky body", platform::kMaxSkyBodies * 6 * kBodyVertexBytes,
                                  buffer_usage::Vertex | buffer_usage::CopyDst);
    part.skins = build_skins(gpu, textures, part.skin_layout.get(), "sky body skin", "sky body white");
    return part;
}

void update_bodies(BodyPart& part, const Gpu& gpu, const Mat4& view_proj, const Vec3& eye,
                   std::span<const platform::SkyBody> bodies) {
    const Api& api = *gpu.api;
    api.QueueWriteBuffer(gpu.queue, part.camera.get(), 0, view_proj.data(), 64);
    part.draws.clear();
    std::vector<float> vertices;
    for (size_t b = 0; b < bodies.size() && b < platform::kMaxSkyBodies; ++b) {
        const platform::SkyBody& body = bodies[b];
        // Bodies past the limit are dropped. Body b owns vertices 6b to 6b + 5, so the third body
        // starts at 12.
        part.draws.push_back({body.skin, static_cast<uint32_t>(6 * b)});
        const auto c = body_quad(body, eye);
        const float u0 = body.uv_origin[0], v0 = body.uv_origin[1];
        const float u1 = u0 + body.uv_size[0], v1 = v0 + body.uv_size[1];
        const auto put = [&](const Vec3& p, float u, float v) {
            vertices.insert(vertices.end(), {p[0], p[1], p[2], u, v, body.tint[0], body.tint[1], body.tint[2], body.tint[3]});
        };
        // Two triangles that share the diagonal from top left to bottom right. v0 goes to the top
        // corners, so the image stands upright.
        put(c[0], u0, v0), put(c[1], u1, v0), put(c[2], u1, v1), put(c[0], u0, v0), put(c[2], u1, v1), put(c[3], u0, v1);
    }
    // With no bodies the old vertices stay in the buffer, but the cleared list keeps them from
    // being drawn.
    if (!vertices.empty()) api.QueueWriteBuffer(gpu.queue, part.vertices.get(), 0, vertices.data(), vertices.size() * 4);
}

void draw_bodies(const BodyPart& part, const Gpu& gpu, RenderPassEncoder pass) {
    if (part.draws.empty()) return;
    const Api& api = *gpu.api;
    api.RenderPassEncoderSetPipeline(pass, part.pipeline.get());
    api.RenderPassEncoderSetBindGroup(pass, 0, part.camera_group.get(), 0, nullptr);
    api.RenderPassEncoderSetVertexBuffer(pass, 0, part.vertices.get(), 0, kWholeSize);
    // One draw per body, because each may need a different texture group; the order of the bodies
    // is the blending order.
    for (const BodyDraw& d : part.draws) {
        api.RenderPassEncoderSetBindGroup(pass, 1, part.skins.of(d.texture), 0, nullptr);
        api.RenderPassEncoderDraw(pass, 6, 1, d.first, 0);
    }
}

}  // namespace halvore::render
