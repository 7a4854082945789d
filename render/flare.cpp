/*
 * Turns the camera matrix and the sun's direction into textured quads, uploads them and adds them
 * over the picture. place_lens_flare does the geometry without touching the GPU: it recovers the
 * view direction from the inverted matrix, measures how close the sun is to it and returns either
 * nothing or the full set of ghosts. update_flare runs it and must come before draw_flare in a
 * frame, because the draw list it leaves in FlarePart decides whether the vertex buffer is read at
 * all. create_flare_pipeline comes before both and sizes that buffer for the whole table.
 */
#include "render/flare.hpp"

#include <algorithm>
#include <cmath>

namespace halvore::render {
namespace {

using namespace wgpu;

using Vec4 = std::array<float, 4>;

// Column-major product: row r of column c is m[4 * c + r], so a translation sits in m[12] to
// m[14].
Vec4 apply(const Mat4& m, const Vec4& v) {
    Vec4 out{};
    for (size_t r = 0; r < 4; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
    return out;
}

// The inverse by cofactors; none when the determinant leaves it undefined.
std::optional<Mat4> invert(const Mat4& m) {
    // Each entry is first a cofactor, already in its transposed place; the scaling by the
    // determinant waits until the end.
    Mat4 inv{};
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along one column using four cofactors that are already finished.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    const float r = 1.0f / det;
    // A zero determinant makes r infinite and a NaN one makes it NaN, so one test covers both.
    if (!std::isfinite(r)) return std::nullopt;
    for (float& v : inv) v *= r;
    return inv;
}

Vec3 unit_or(const Vec3& v, const Vec3& otherwise) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float inverse = 1.0f / length;
    // Rejects a zero length (infinite inverse), an infinite length (inverse zero) and NaN, so none
    // of them reaches the products below.
    if (!std::isfinite(inverse) || !(inverse > 0.0f)) return otherwise;
    return {v[0] * inverse, v[1] * inverse, v[2] * inverse};
}

Vec3 point_of(const Mat4& inverse, float z) {
    // Takes the screen's centre at depth z back through the projection; dividing by w undoes the
    // perspective.
    const Vec4 p = apply(inverse, {0, 0, z, 1});
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
}

float glare(const Vec3& a, const Vec3& b) {
    const Vec3 ua = unit_or(a, {0, 0, 0}), ub = unit_or(b, {0, 0, 0});
    const float cosine = ua[0] * ub[0] + ua[1] * ub[1] + ua[2] * ub[2];
    // 0.9659258 is the cosine of 15 degrees and 0.034074187 is the rest up to 1. Glare is thus 0
    // from 15 degrees outward and 1 head on; at 10 degrees the cosine 0.9848 gives about 0.55. A
    // zero vector gives cosine 0 and so glare 0.
    return std::clamp((cosine - 0.9659258f) / 0.034074187f, 0.0f, 1.0f);
}

}  // namespace

// Each row is t, size, skin, then the colour with alpha first. The row's index also fixes the
// ghost's place in the vertex buffer.
const std::array<FlareGhost, kFlareGhosts> kFlareTable = {{
    {1.2f, 0.2f, 0, {255, 176, 144, 163}}, {0.7f, 0.3f, 0, {255, 90, 88, 187}},   {0.5f, 0.2f, 1, {150, 48, 190, 82}},
    {0.2f, 0.1f, 1, {150, 201, 52, 50}},   {0.0f, 0.1f, 0, {255, 48, 190, 82}},   {-0.2f, 0.3f, 1, {150, 150, 150, 100}},
    {-0.3f, 0.3f, 0, {255, 176, 144, 163}}, {-0.5f, 0.7f, 0, {255, 124, 107, 201}}, {-0.6f, 0.4f, 1, {150, 48, 100, 82}},
    {-0.8f, 1.0f, 0, {255, 11, 23, 185}},  {-1.0f, 0.3f, 0, {255, 182, 38, 177}}, {-1.1f, 0.2f, 0, {255, 124, 197, 201}},
}};

FlareGeometry place_lens_flare(const Mat4& view_proj, const std::optional<platform::FlareInput>& input, float aspect) {
    FlareGeometry out;
    if (!input) return out;
    // Both stay zero when the matrix has no inverse; glare then yields 0 and the threshold below
    // ends the call.
    Vec3 p1{0, 0, 0}, forward{0, 0, 0};
    if (const auto inverse = invert(view_proj)) {
        p1 = point_of(*inverse, 1);
        const Vec3 p2 = point_of(*inverse, 0.5f);
        // The direction runs from depth 1 toward depth 0.5, which points into the scene only when
        // depth 1 is the near end.
        forward = unit_or({p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]}, {0, 0, 0});
    }
    const float g = glare(forward, input->sun_direction);
    // Cuts off at about 14.2 degrees, where the squared glare would leave only a hundredth of the
    // brightness.
    if (g < 0.1f) return out;
    const Vec3 d = unit_or(input->sun_direction, {0, 0, 0});
    const Vec4 clip = apply(view_proj, {p1[0] + 10000 * d[0], p1[1] + 10000 * d[1], p1[2] + 10000 * d[2], 1});
    // A sun point at or behind the eye's plane would be mirrored by the division below; the
    // negated test also turns NaN away.
    if (!(clip[3] > 0)) return out;
    const float sx = clip[0] / clip[3], sy = clip[1] / clip[3];
    const float intensity = g * g * input->brightness;
    for (size_t k = 0; k < kFlareGhosts; ++k) {
        const FlareGhost& ghost = kFlareTable[k];
        // With the sun at sx 0.6, the ghost with t 1.2 lands at 0.72 and the one with t -0.5 at
        // -0.3, across the centre.
        const float cx = ghost.t * sx, cy = ghost.t * sy;
        // Clip space is 2 wide, so size 1 covers a quarter of the screen's width. The aspect is
        // width over height: size 0.2 at 1.6 gives half extents 0.05 and 0.08, equal in pixels.
        const float hw = ghost.size * 0.25f, hh = hw * aspect;
        const platform::FlareSkin& skin = input->skins[ghost.skin == 0 ? 0 : 1];
        const float u0 = skin.uv_origin[0], v0 = skin.uv_origin[1];
        const float u1 = u0 + skin.uv_size[0], v1 = v0 + skin.uv_size[1];
        // Only alpha carries the fade; the blend multiplies the colour by it.
        const std::array<float, 4> tint{ghost.argb[1] / 255.0f, ghost.argb[2] / 255.0f, ghost.argb[3] / 255.0f,
                                        ghost.argb[0] / 255.0f * intensity};
        out.draws.push_back({skin.skin, static_cast<uint32_t>(6 * k)});
        const auto put = [&](float x, float y, float u, float v) {
            out.vertices.insert(out.vertices.end(), {x, y, u, v, tint[0], tint[1], tint[2], tint[3]});
        };
        // Two triangles share the diagonal from top left to bottom right; v0 goes with the larger
        // y because clip space points up.
        put(cx - hw, cy + hh, u0, v0), put(cx + hw, cy + hh, u1, v0), put(cx + hw, cy - hh, u1, v1);
        put(cx - hw, cy + hh, u0, v0), put(cx + hw, cy - hh, u1, v1), put(cx - hw, cy - hh, u0, v1);
    }
    return out;
}

FlarePart create_flare_pipeline(const Gpu& gpu, Enum format, const TextureSet& textures) {
    FlarePart part;
    part.shader = shader_module(gpu, "flare.wgsl");
    const BindGroupLayoutEntry skin_entries[] = {texture_entry(0), sampler_entry(1)};
    part.skin_layout = create_bind_group_layout(gpu, "flare skin", skin_entries);
    const BindGroupLayout groups[] = {part.skin_layout.get()};
    part.layout = create_pipeline_layout(gpu, "flare", groups);
    // Offsets 0, 8 and 16 must match the order in which place_lens_flare writes its eight floats.
    const VertexAttribute attributes[] = {{nullptr, vertex_format::Float32x2, 0, 0},
                                          {nullptr, vertex_format::Float32x2, 8, 1},
                                          {nullptr, vertex_format::Float32x4, 16, 2}};
    // Colour is scaled by its alpha and added to the target, so a ghost brightens what is there
    // and does not cover it.
    static constexpr BlendState kAdd{{blend_operation::Add, blend_factor::SrcAlpha, blend_factor::One},
                                     {blend_operation::Add, blend_factor::One, blend_factor::One}};
    part.pipeline = create_pipeline(gpu, {.label = "flare", .layout = part.layout.get(), .shader = part.shader.get(),
                                          .format = format, .attributes = attributes, .stride = kFlareVertexBytes,
                                          .blend = &kAdd, .depth_compare = compare::Always});
    // Room for 12 × 6 × 32 = 2304 bytes, exactly one full set, so the buffer never has to grow.
    part.vertices = create_buffer(gpu, "flare", kFlareGhosts * 6 * kFlareVertexBytes,
                                  buffer_usage::Vertex | buffer_usage::CopyDst);
    part.skins = build_skins(gpu, textures, part.skin_layout.get(), "flare skin", "flare white");
    return part;
}

void update_flare(FlarePart& part, const Gpu& gpu, const Mat4& view_proj,
                  const std::optional<platform::FlareInput>& input, float aspect) {
    FlareGeometry geometry = place_lens_flare(view_proj, input, aspect);
    part.draws = std::move(geometry.draws);
    // Without a flare the old vertices stay in the buffer, but the draw list is empty too, so
    // draw_flare does not read them.
    if (!geometry.vertices.empty())
        gpu.api->QueueWriteBuffer(gpu.queue, part.vertices.get(), 0, geometry.vertices.data(),
                                  geometry.vertices.size() * 4);
}

void draw_flare(const FlarePart& part, const Gpu& gpu, RenderPassEncoder pass) {
    if (part.draws.empty()) return;
    const Api& api = *gpu.api;
    api.RenderPassEncoderSetPipeline(pass, part.pipeline.get());
    api.RenderPassEncoderSetVertexBuffer(pass, 0, part.vertices.get(), 0, kWholeSize);
    for (const FlareDraw& d : part.draws) {
        // The skin is bound anew for each ghost, as neighbours in the table may use different
        // textures.
        api.RenderPassEncoderSetBindGroup(pass, 0, part.skins.of(d.texture), 0, nullptr);
        api.RenderPassEncoderDraw(pass, 6, 1, d.first, 0);
    }
}

}  // namespace halvore::render
