/*
 * Draws the ground mesh, the areas cut out of it and a water surface with a planar reflection.
 * create_terrain_pipelines loads the mesh into GPU buffers, rasterises the cut outlines into a
 * mask texture and makes a bind group for each draw group. In a frame, prepare_reflection comes
 * first: it decides whether the water reflects, readies the mirrored camera and the square target,
 * and leaves its decision in part.water_active. draw_terrain_reflection then records the mirrored
 * ground, and draw_terrain records the normal view, in which water groups sample the target. The
 * target must therefore be rendered before the normal view.
 */
#include "render/terrain.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "render/renderer.hpp"

namespace halvore::render {
namespace {

using namespace wgpu;

// A box that starts inside out, from +infinity to -infinity, so that the first point sets both
// ends. A single point makes a box of zero size, which does not count as empty. The initialisers
// rely on x0 being declared first.
struct Bounds {
    float x0 = std::numeric_limits<float>::infinity(), y0 = x0;
    float x1 = -x0, y1 = -x0;
    void add(float x, float y) {
        // A NaN compares false everywhere and changes nothing.
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
    }
    bool empty() const { return !(x0 <= x1) || !(y0 <= y1); }
};

// Two texels per unit of length, rounded up, plus one so that a point on the far edge still has a
// texel: a span of 3.2 gives 7 + 1 = 8. The cap is checked while the value is still a double,
// because a huge one would not fit the integer.
uint32_t mask_side(float span) {
    const double side = std::ceil(static_cast<double>(span) * 2.0) + 1.0;
    return side >= kMaxCutMaskSide ? kMaxCutMaskSide : static_cast<uint32_t>(side);
}

// Texels [first, last] of a run inside a mask side, from an outline's own bounds.
std::pair<int64_t, int64_t> texel_run(float low, float high, float origin, uint32_t side) {
    // Positions become texel numbers at two per unit: with origin 1, a run from 3.2 to 5 covers
    // texels 4 to 8. If the mask side was capped, an outline wholly past its end gets a last below
    // its first, and the caller's loop does not run.
    const double first = std::floor((static_cast<double>(low) - origin) * 2.0);
    const double last = std::min(std::floor((static_cast<double>(high) - origin) * 2.0), static_cast<double>(side) - 1);
    return {static_cast<int64_t>(std::max(first, 0.0)), static_cast<int64_t>(last)};
}

// Even-odd test: counts the edges that a ray from the point towards +x crosses, and an odd count
// means inside. The outline is closed by pairing the first point with the last, so it need not
// repeat its start.
bool inside(const platform::Outline& outline, float x, float y) {
    bool odd = false;
    const size_t n = outline.size();
    for (size_t k = 0; k < n; ++k) {
        const auto& a = outline[k == 0 ? n - 1 : k - 1];
        const auto& b = outline[k];
        // Skips edges that lie wholly on one side of the ray. This also drops horizontal edges,
        // which would divide by zero below, and as a point at exactly y counts as below, a corner
        // shared by two edges is not counted twice.
        if ((a[1] > y) == (b[1] > y)) continue;
        // Where the edge meets the ray's height: from (0, 0) to (4, 2) at y = 1 this is 2, so a
        // point at x = 1 has it ahead and one at x = 3 does not.
        const float at = a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]);
        if (at > x) odd = !odd;
    }
    return odd;
}

void put(std::array<float, 28>& out, size_t at, std::array<float, 4> v) { std::copy(v.begin(), v.end(), out.begin() + at); }

}  // namespace

CutMask build_cut_mask(const std::vector<platform::Outline>& outlines) {
    Bounds all;
    for (const auto& outline : outlines)
        for (const auto& p : outline) all.add(p[0], p[1]);
    CutMask mask;
    if (all.empty()) return mask;
    mask.origin = {all.x0, all.y0};
    mask.width = mask_side(all.x1 - all.x0);
    mask.height = mask_side(all.y1 - all.y0);
    mask.texels.assign(size_t{mask.width} * mask.height, 0);
    // Each outline is tested on its own and texels are only ever set, so overlapping outlines add
    // up to their union. Limiting the loops to the outline's own box avoids testing the whole mask
    // for each one.
    for (const auto& outline : outlines) {
        if (outline.size() < 2) continue;
        Bounds own;
        for (const auto& p : outline) own.add(p[0], p[1]);
        if (own.empty()) continue;
        const auto [r0, r1] = texel_run(own.y0, own.y1, all.y0, mask.height);
        const auto [c0, c1] = texel_run(own.x0, own.x1, all.x0, mask.width);
        for (int64_t i = r0; i <= r1; ++i)
            for (int64_t j = c0; j <= c1; ++j) {
                // Samples at the texel's centre, a quarter unit in from its edge: column 3 lies at
                // x0 + 1.75.
                const float x = all.x0 + (static_cast<float>(j) + 0.5f) * 0.5f;
                const float y = all.y0 + (static_cast<float>(i) + 0.5f) * 0.5f;
                if (inside(outline, x, y)) mask.texels[static_cast<size_t>(i) * mask.width + static_cast<size_t>(j)] = 255;
            }
    }
    return mask;
}

// Packs a group's look into seven vectors of four floats for the shader. The spare fourth
// components carry flags: 3 for the first micro texture, 11 for the second layer, 15 for the
// second micro texture and 23 for the cuts.
std::array<float, 28> terrain_layers(const platform::TerrainGroup& group, const CutMask& mask, bool cuts) {
    std::array<float, 28> out{};
    const auto& l1 = group.layer1.look;
    put(out, 0, {l1.diffuse[0], l1.diffuse[1], l1.diffuse[2], group.micro1 ? 1.0f : 0.0f});
    put(out, 4, {l1.ambient[0], l1.ambient[1], l1.ambient[2], 0});
    if (group.layer2) {
        const auto& l2 = group.layer2->look;
        put(out, 8, {l2.diffuse[0], l2.diffuse[1], l2.diffuse[2], 1});
        put(out, 12, {l2.ambient[0], l2.ambient[1], l2.ambient[2], group.micro2 ? 1.0f : 0.0f});
        put(out, 16, {l2.alpha, 0, 0, 0});
    } else {
        // The second micro texture does not depend on the second layer, so its flag is written
        // here too. The other values of the missing layer stay zero.
        put(out, 12, {0, 0, 0, group.micro2 ? 1.0f : 0.0f});
    }
    // The 2 is the mask's texels per unit and must agree with mask_side and texel_run. Base groups
    // have the cut flag off, so it stays 0 for them even when the mesh has outlines.
    put(out, 20, {mask.origin[0], mask.origin[1], 2, cuts && !group.base ? 1.0f : 0.0f});
    put(out, 24, {static_cast<float>(mask.width), static_cast<float>(mask.height), 0, 0});
    return out;
}

// The largest power of two that fits both the smaller screen side and the cap; 800 by 600 gives
// 512 if the cap allows it. A zero size gives 1, so the target always has a texel.
uint32_t reflection_side(uint32_t width, uint32_t height) {
    const uint32_t smaller = std::max(std::min(width, height), 1u);
    uint32_t side = 1;
    while (side * 2 <= smaller && side * 2 <= kMaxReflectionSide) side *= 2;
    return side;
}

// An off-centre projection from the eye mirrored in the water plane, fitted so that the water box
// exactly fills the square target. The box must have a width and a depth above zero, as both are
// divisors.
Mat4 reflection_matrix(const platform::TerrainWater& water, const Vec3& eye) {
    const float x0 = water.box[0], y0 = water.box[1];
    const float sx = water.box[2] - x0, sy = water.box[3] - y0;
    const float h = water.height;
    const float d = eye[2] - h;
    // The mirrored eye's height. Clip w is z - m, so on the water plane it equals d, the eye's
    // height above the water.
    const float m = 2 * h - eye[2];
    const float ex = eye[0], ey = eye[1];
    const float a = 1 - 2 * (ey - y0) / sy;
    const float b = 2 * (ex - x0) / sx - 1;
    // Read as four columns. On the water plane, clip y / w comes to 2 * (x - x0) / sx - 1 and clip
    // x / w to 1 - 2 * (y - y0) / sy, so world x runs up the target and world y runs from right to
    // left. Depth is 5 / w: it grows towards the eye, as the Greater depth test needs, and clips
    // what is less than 5 units away along z.
    return {0,           2 * d / sx, 0, 0,  //
            -2 * d / sy, 0,          0, 0,  //
            a,           b,          0, 1,  //
            2 * d * ey / sy - m * a, -m * b - 2 * d * ex / sx, 5, -m};
}

// The fraction of a ten-second cycle: 12500 ms gives 0.25 and -2500 ms gives 0.75. The remainder
// is taken in double, since a long-running clock would lose its milliseconds as a float. A NaN or
// infinite clock gives 0.
float water_drift(double clock_ms) {
    double t = std::fmod(clock_ms, 10000.0);
    if (t < 0) t += 10000.0;
    if (!std::isfinite(t)) t = 0;
    return static_cast<float>(t / 10000.0);
}

TerrainPart create_terrain_pipelines(const Gpu& gpu, Enum format, const platform::TerrainMesh& mesh,
                                     const TextureSet& textures) {
    TerrainPart part;
    part.format = format;
    part.water = mesh.water;
    part.shader = shaded_module(gpu, "terrain.wgsl");
    const BindGroupLayoutEntry frame_entries[] = {uniform_entry(0, shader_stage::Vertex | shader_stage::Fragment)};
    part.frame_layout = create_bind_group_layout(gpu, "terrain frame", frame_entries);
    const BindGroupLayoutEntry layer_entries[] = {
        uniform_entry(0, shader_stage::Vertex | shader_stage::Fragment),
        texture_entry(1), texture_entry(2), sampler_entry(3), texture_entry(4), texture_entry(5), texture_entry(6)};
    part.layers_layout = create_bind_group_layout(gpu, "terrain layers", layer_entries);
    const BindGroupLayoutEntry water_entries[] = {uniform_entry(0, shader_stage::Fragment), texture_entry(1),
                                                  sampler_entry(2)};
    part.water_layout = create_bind_group_layout(gpu, "water", water_entries);
    const BindGroupLayout ground_groups[] = {part.frame_layout.get(), part.layers_layout.get()};
    part.terrain_layout = create_pipeline_layout(gpu, "terrain", ground_groups);
    // The first two groups are the same layouts as for the ground, so frame and layer bind groups
    // made once serve both pipelines. Water adds group 2.
    const BindGroupLayout water_groups[] = {part.frame_layout.get(), part.layers_layout.get(), part.water_layout.get()};
    part.water_pipeline_layout = create_pipeline_layout(gpu, "water", water_groups);

    // Offsets into the 11 floats, 44 bytes, that the packing loop below writes for a vertex; the
    // two must change together.
    const VertexAttribute attributes[] = {
        {nullptr, vertex_format::Float32x3, 0, 0}, {nullptr, vertex_format::Float32x3, 12, 1},
        {nullptr, vertex_format::Float32x2, 24, 2}, {nullptr, vertex_format::Float32x2, 32, 3},
        {nullptr, vertex_format::Float32, 40, 4}};
    PipelineDesc desc{.label = "terrain", .layout = part.terrain_layout.get(), .shader = part.shader.get(),
                      .format = format, .attributes = attributes, .stride = kTerrainVertexBytes,
                      .depth_compare = compare::Greater, .depth_write = true};
    part.terrain = create_pipeline(gpu, desc);
    desc.label = "terrain reflection";
    part.terrain_reflection = create_pipeline(gpu, desc);
    // The same descriptor is reused, so water keeps the ground's vertex layout and depth state and
    // differs in layout and fragment entry.
    desc.label = "water";
    desc.layout = part.water_pipeline_layout.get();
    desc.fragment_entry = "fs_water";
    part.water_pipeline = create_pipeline(gpu, desc);

    const Flags uniform = buffer_usage::Uniform | buffer_usage::CopyDst;
    part.frame = create_buffer(gpu, "terrain frame", kFrameBytes, uniform);
    // Kept apart from the main frame buffer because queued writes land before the passes submitted
    // after them run: with one buffer, both passes of a submit would see the last values written.
    part.reflection_frame = create_buffer(gpu, "reflection frame", kFrameBytes, uniform);
    const BindGroupEntry frame_bound[] = {buffer_binding_entry(0, part.frame.get(), kFrameBytes)};
    part.frame_group = create_bind_group(gpu, "terrain frame", part.frame_layout.get(), frame_bound);
    const BindGroupEntry reflection_bound[] = {buffer_binding_entry(0, part.reflection_frame.get(), kFrameBytes)};
    part.reflection_frame_group = create_bind_group(gpu, "reflection frame", part.frame_layout.get(), reflection_bound);
    part.water_uniform = create_buffer(gpu, "water", kWaterBytes, uniform);
    part.reflection_sampler =
        create_sampler(gpu, {"reflection", address_mode::ClampToEdge, filter_mode::Nearest, filter_mode::Nearest, 1});

    // The GPU order of a vertex: position, normal, uv1, uv2, blend.
    std::vector<float> packed;
    packed.reserve(mesh.vertices.size() * 11);
    for (const auto& v : mesh.vertices)
        packed.insert(packed.end(), {v.position[0], v.position[1], v.position[2], v.normal[0], v.normal[1],
                                     v.normal[2], v.uv1[0], v.uv1[1], v.uv2[0], v.uv2[1], v.blend});
    // A buffer of no bytes is refused by some back ends: keep at least one vertex's room.
    part.vertices = create_buffer(gpu, "terrain vertices", std::max<uint64_t>(packed.size() * 4, kTerrainVertexBytes),
                                  buffer_usage::Vertex, packed.empty() ? nullptr : packed.data());
    part.indices = create_buffer(gpu, "terrain indices", std::max<uint64_t>(mesh.indices.size() * 4, 4),
                                 buffer_usage::Index, mesh.indices.empty() ? nullptr : mesh.indices.data());

    const CutMask mask = build_cut_mask(mesh.cut_outlines);
    TextureDescriptor cut{};
    cut.label = view_of("terrain cuts");
    cut.size = {mask.width, mask.height, 1};
    cut.format = texture_format::R8Unorm;
    cut.usage = texture_usage::TextureBinding | texture_usage::CopyDst;
    part.cuts = {gpu.api->DeviceCreateTexture(gpu.device, &cut), gpu.api->TextureRelease};
    TexelCopyTextureInfo to{};
    to.texture = part.cuts.get();
    TexelCopyBufferLayout layout{};
    // One byte per texel in R8Unorm, so a row takes as many bytes as the mask is wide. Queue
    // writes do not need the 256-byte row alignment that buffer copies do.
    layout.bytesPerRow = mask.width;
    layout.rowsPerImage = mask.height;
    const Extent3D extent{mask.width, mask.height, 1};
    gpu.api->QueueWriteTexture(gpu.queue, &to, mask.texels.data(), mask.texels.size(), &layout, &extent);
    part.cuts_view = {gpu.api->TextureCreateView(part.cuts.get(), nullptr), gpu.api->TextureViewRelease};

    const bool cuts = !mesh.cut_outlines.empty();
    for (const auto& group : mesh.groups) {
        TerrainDrawGroup g;
        const auto values = terrain_layers(group, mask, cuts);
        g.layers = create_buffer(gpu, "terrain layers", kLayersBytes, buffer_usage::Uniform, values.data());
        // A missing second layer passes on an empty texture choice and still gets an entry, since
        // a bind group must fill each binding of its layout.
        const auto layer2 = group.layer2 ? group.layer2->look.texture : std::nullopt;
        const BindGroupEntry bound[] = {buffer_binding_entry(0, g.layers.get(), kLayersBytes),
                                        view_binding_entry(1, textures.plain_view(group.layer1.look.texture)),
                                        view_binding_entry(2, textures.plain_view(layer2)),
                                        sampler_binding_entry(3, textures.repeat.get()),
                                        view_binding_entry(4, part.cuts_view.get()),
                                        view_binding_entry(5, textures.plain_view(group.micro1)),
                                        view_binding_entry(6, textures.plain_view(group.micro2))};
        g.group = create_bind_group(gpu, group.layer1.name.c_str(), part.layers_layout.get(), bound);
        g.first_index = group.first_index;
        g.index_count = group.index_count;
        g.water = group.water;
        g.hidden = group.hidden;
        part.groups.push_back(std::move(g));
    }
    return part;
}

namespace {

// The colour texture takes part.format because the reflection pipeline was built for it. The water
// bind group lives in the target, as it refers to this colour view and has to be remade whenever
// the size changes.
ReflectionTarget create_reflection_target(const TerrainPart& part, const Gpu& gpu, uint32_t side) {
    const Api& api = *gpu.api;
    ReflectionTarget t;
    t.side = side;
    TextureDescriptor colour{};
    colour.label = view_of("reflection");
    colour.size = {side, side, 1};
    colour.format = part.format;
    colour.usage = texture_usage::TextureBinding | texture_usage::RenderAttachment;
    t.colour = {api.DeviceCreateTexture(gpu.device, &colour), api.TextureRelease};
    TextureDescriptor depth = colour;
    depth.label = view_of("reflection depth");
    depth.format = texture_format::Depth32Float;
    depth.usage = texture_usage::RenderAttachment;
    t.depth = {api.DeviceCreateTexture(gpu.device, &depth), api.TextureRelease};
    t.colour_view = {api.TextureCreateView(t.colour.get(), nullptr), api.TextureViewRelease};
    t.depth_view = {api.TextureCreateView(t.depth.get(), nullptr), api.TextureViewRelease};
    const BindGroupEntry bound[] = {buffer_binding_entry(0, part.water_uniform.get(), kWaterBytes),
                                    view_binding_entry(1, t.colour_view.get()),
                                    sampler_binding_entry(2, part.reflection_sampler.get())};
    t.water_group = create_bind_group(gpu, "water", part.water_layout.get(), bound);
    return t;
}

void put_float(uint8_t* at, float v) { std::memcpy(at, &v, 4); }

}  // namespace

std::optional<ReflectionView> prepare_reflection(TerrainPart& part, const Gpu& gpu, const SceneLighting& lighting,
                                                 uint32_t width, uint32_t height) {
    // Cleared first, so that each early return below leaves draw_terrain showing water groups with
    // the plain ground pipeline.
    part.water_active = false;
    if (!part.water) return std::nullopt;
    const auto& w = *part.water;
    const float d = lighting.eye[2] - w.height;
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // values. This guards the divisions in reflection_matrix and drops the reflection when the eye
    // is at or below the water.
    if (!(w.box[2] - w.box[0] > 0) || !(w.box[3] - w.box[1] > 0) || !(d > 0)) return std::nullopt;
    const uint32_t side = reflection_side(width, height);
    if (!part.reflection || part.reflection->side != side) {
        // Lets go of the old target before the new one is made, so that this part does not hold
        // both at once.
        part.reflection.reset();
        part.reflection = create_reflection_target(part, gpu, side);
    }
    ReflectionView view;
    view.view_proj = reflection_matrix(w, lighting.eye);
    SceneLighting mirrored = lighting;
    // Water at 10 and an eye at 30 give -10, the same height that reflection_matrix uses for its
    // centre.
    mirrored.eye[2] = 2 * w.height - lighting.eye[2];
    view.eye = mirrored.eye;
    view.frame = pack_frame(view.view_proj, mirrored);
    // These two floats go into the frame after pack_frame has built it; done earlier, they would
    // be lost when it is assigned.
    put_float(view.frame.data() + 168, w.height - 0.5f);
    put_float(view.frame.data() + 172, 1.0f);
    gpu.api->QueueWriteBuffer(gpu.queue, part.reflection_frame.get(), 0, view.frame.data(), kFrameBytes);
    const float bump[8] = {w.box[0], w.box[1], w.box[2], w.box[3], water_drift(lighting.clock_ms), 100, 0.01f, 64};
    gpu.api->QueueWriteBuffer(gpu.queue, part.water_uniform.get(), 0, bump, sizeof bump);
    part.water_active = true;
    return view;
}

namespace {

void bind_mesh(const TerrainPart& part, const Api& api, RenderPassEncoder pass, BindGroup frame) {
    api.RenderPassEncoderSetBindGroup(pass, 0, frame, 0, nullptr);
    api.RenderPassEncoderSetVertexBuffer(pass, 0, part.vertices.get(), 0, kWholeSize);
    api.RenderPassEncoderSetIndexBuffer(pass, part.indices.get(), index_format::Uint32, 0, kWholeSize);
}

}  // namespace

void draw_terrain(const TerrainPart& part, const Gpu& gpu, RenderPassEncoder pass) {
    const Api& api = *gpu.api;
    bind_mesh(part, api, pass, part.frame_group.get());
    const bool reflecting = part.water_active && part.reflection;
    for (const auto& g : part.groups) {
        if (g.hidden || g.index_count == 0) continue;
        // The pipeline is chosen anew for each group, since ground and water may alternate. Group
        // 2 exists only in the water layout and is bound only here.
        if (reflecting && g.water) {
            api.RenderPassEncoderSetPipeline(pass, part.water_pipeline.get());
            api.RenderPassEncoderSetBindGroup(pass, 2, part.reflection->water_group.get(), 0, nullptr);
        } else {
            api.RenderPassEncoderSetPipeline(pass, part.terrain.get());
        }
        api.RenderPassEncoderSetBindGroup(pass, 1, g.group.get(), 0, nullptr);
        api.RenderPassEncoderDrawIndexed(pass, g.index_count, 1, g.first_index, 0, 0);
    }
}

void draw_terrain_reflection(const TerrainPart& part, const Gpu& gpu, RenderPassEncoder pass) {
    const Api& api = *gpu.api;
    api.RenderPassEncoderSetPipeline(pass, part.terrain_reflection.get());
    bind_mesh(part, api, pass, part.reflection_frame_group.get());
    for (const auto& g : part.groups) {
        // Water is left out because its surface is what shows this image; its pipeline would
        // sample the target while it is being drawn.
        if (g.hidden || g.water || g.index_count == 0) continue;
        api.RenderPassEncoderSetBindGroup(pass, 1, g.group.get(), 0, nullptr);
        api.RenderPassEncoderDrawIndexed(pass, g.index_count, 1, g.first_index, 0, 0);
    }
}

}  // namespace halvore::render
