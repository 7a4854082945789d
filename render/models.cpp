/*
 * Uploads scene models with their materials and draws their instances, first the opaque looks and
 * then the transparent ones in sorted order. create_model_pipeline builds the pipelines, models
 * and instance states; update_model_uniforms then starts each frame by storing the camera,
 * rewinding the instance stream and sampling animated materials. Each draw call lists its
 * instances in the part's scratch, appends their uniforms to the stream and records the pass.
 * Scratch and stream are shared and change even through a const part, so passes must be recorded
 * one after another, and after the frame's update.
 */
#include "render/models.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "render/order.hpp"
#include "render/renderer.hpp"

namespace halvore::render {
namespace {

using namespace wgpu;

// The far portal ends just below 123.5.
const float kFarPortalEnd = std::bit_cast<float>(0x42F6FFFFu);

// Writes one row of four floats. The position counts floats, not bytes, and is not checked: 28 is
// the last that fits.
void put(std::array<float, 32>& out, size_t at, std::array<float, 4> v) { std::copy(v.begin(), v.end(), out.begin() + at); }

bool fades(const platform::WorldMaterial& m) { return platform::material_fades(m); }

// The matrix is stored by columns, with the translation at 12 to 14. The point's fourth coordinate
// is taken as 1 and the result's is not computed, so this suits affine transforms, not
// projections.
Vec3 transform_point(const Mat4& m, const Vec3& p) {
    return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// Rewrites the whole uniform from a new sample. Blend, lighting and portal data come from the
// look, since animation does not change them.
void write_look(const Gpu& gpu, const ModelLook& look, const platform::MaterialLook& sample) {
    const auto values = look_uniform(sample, look.blend, look.lit, look.portal_kind, look.portal_point);
    gpu.api->QueueWriteBuffer(gpu.queue, look.look.get(), 0, values.data(), kLookBytes);
}

size_t choose_texture(const ModelLook& look, const std::optional<size_t>& texture) {
    for (size_t i = 0; i < look.textures.size(); ++i)
        if (look.textures[i].texture == texture) return i;
    // Falls back to the first entry, which build_look reserves for the material's own texture.
    return 0;
}

ModelLook build_look(const ModelPart& part, const Gpu& gpu, const TextureSet& textures, const platform::SceneModel& model,
                     const platform::ModelBatch& batch) {
    ModelLook look;
    look.lit = batch.lightmap.has_value();
    // A batch with a lightmap is drawn without blending whatever its material asks for. Other
    // modes are capped at 5, the last one model_blend tells apart, so 9 is drawn as 5.
    look.blend = look.lit ? 0 : std::min<uint8_t>(batch.material.blend, 5);
    look.portal_kind = batch.portal_kind;
    look.portal_point = batch.portal_point;
    look.first_index = batch.first_index;
    look.index_count = batch.index_count;
    // The batch's first vertex stands for the whole look when transparent draws are sorted. The
    // first test is still needed after build_model's range check, because an empty batch may start
    // exactly at the end of the indices.
    if (batch.first_index < model.indices.size() && model.indices[batch.first_index] < model.vertices.size())
        look.sort_point = model.vertices[model.indices[batch.first_index]].position;
    // This picks the phase, while the blend mode picks the pipeline within it. The two are
    // independent: a portal with a lightmap has mode 0 and is still drawn in the transparent
    // phase.
    look.transparent = batch.portal_kind != platform::kNotAPortal || fades(batch.material) || batch.transparent;
    // Only looks with keys are sampled each frame; the others keep the uniform written here.
    if (batch.material.keys) look.animation = batch.material;
    const auto values = look_uniform(batch.material.look, look.blend, look.lit, look.portal_kind, look.portal_point);
    look.look = create_buffer(gpu, model.name + " " + batch.material.name, kLookBytes,
                              buffer_usage::Uniform | buffer_usage::CopyDst, values.data());
    // One bind group is made in advance for each distinct texture the material can show, so that
    // an animation step only changes an index. A base texture A with keys A, B, A gives the list
    // A, B.
    std::vector<std::optional<size_t>> shown{batch.material.look.texture};
    if (batch.material.keys)
        for (const auto& key : *batch.material.keys)
            if (std::find(shown.begin(), shown.end(), key.look.texture) == shown.end()) shown.push_back(key.look.texture);
    // The layout has a second texture slot that must be filled, so a look without a lightmap binds
    // plain white there.
    const TextureView baked = look.lit ? textures.plain_view(batch.lightmap) : textures.white.plain_view.get();
    for (const auto& texture : shown) {
        const BindGroupEntry bound[] = {buffer_binding_entry(0, look.look.get(), kLookBytes),
                                        view_binding_entry(1, textures.plain_view(texture)),
                                        sampler_binding_entry(2, textures.repeat.get()), view_binding_entry(3, baked)};
        // All groups of a look share its one uniform buffer, so a single write_look reaches
        // whichever texture is chosen.
        look.textures.push_back({texture, create_bind_group(gpu, "model look", part.look_layout.get(), bound)});
    }
    return look;
}

GpuModel build_model(const ModelPart& part, const Gpu& gpu, const TextureSet& textures, const platform::SceneModel& model) {
    GpuModel out;
    out.bound = model_bound(model.vertices);
    std::vector<float> packed;
    // Ten floats per vertex: position 3, normal 3, texture coordinate 2, lightmap coordinate 2.
    // The attribute offsets 0, 12, 24 and 32 in create_model_pipeline depend on this order.
    packed.reserve(model.vertices.size() * 10);
    for (const auto& v : model.vertices)
        packed.insert(packed.end(), {v.position[0], v.position[1], v.position[2], v.normal[0], v.normal[1], v.normal[2],
                                     v.uv[0], v.uv[1], v.lightmap_uv[0], v.lightmap_uv[1]});
    // Indices past the vertices would read beyond the buffer: such a model draws nothing.
    const bool sound = std::all_of(model.indices.begin(), model.indices.end(),
                                   [&](uint32_t i) { return i < model.vertices.size(); });
    // An empty model still gets room for one vertex and, below, one index, so that its buffers
    // have a size that can be bound.
    out.vertices = create_buffer(gpu, model.name, std::max<uint64_t>(packed.size() * 4, kModelVertexBytes),
                                 buffer_usage::Vertex, packed.empty() ? nullptr : packed.data());
    out.indices = create_buffer(gpu, model.name, std::max<uint64_t>(model.indices.size() * 4, 4), buffer_usage::Index,
                                model.indices.empty() ? nullptr : model.indices.data());
    // The model keeps its place, its bound and its buffers. Having no looks, it is passed over by
    // the drawing loops, and the indices of later models do not shift.
    if (!sound) return out;
    for (const auto& batch : model.batches) {
        // The sum is made in 64 bits, where a huge start cannot wrap round to a small end. A batch
        // out of range is left out, so a look's index may be lower than its batch's.
        if (uint64_t{batch.first_index} + batch.index_count > model.indices.size()) continue;
        out.looks.push_back(build_look(part, gpu, textures, model, batch));
    }
    return out;
}

}  // namespace

// Builds a sphere around the centre of the bounding box, not around the mean of the vertices. For
// vertices at (0, 0, 0) and (4, 0, 0) the centre is (2, 0, 0) and the radius 2 × 1.001 + 0.001 =
// 2.003.
ModelBound model_bound(std::span<const platform::ModelVertex> vertices) {
    if (vertices.empty()) return {};
    std::array<double, 3> low{}, high{};
    // Starting from a real vertex matters: starting from zero would stretch the box to the origin
    // for a model that lies away from it.
    for (size_t k = 0; k < 3; ++k) low[k] = high[k] = vertices.front().position[k];
    for (const auto& v : vertices)
        for (size_t k = 0; k < 3; ++k) {
            low[k] = std::min<double>(low[k], v.position[k]);
            high[k] = std::max<double>(high[k], v.position[k]);
        }
    const std::array<double, 3> centre{(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
    double reach = 0;
    for (const auto& v : vertices) {
        const double dx = v.position[0] - centre[0], dy = v.position[1] - centre[1], dz = v.position[2] - centre[2];
        // The reach stays squared until the end, which saves a square root per vertex.
        reach = std::max(reach, dx * dx + dy * dy + dz * dz);
    }
    // A little more than the farthest vertex: the test is made in floats.
    const double radius = std::sqrt(reach) * 1.001 + 1e-3;
    return {{static_cast<float>(centre[0]), static_cast<float>(centre[1]), static_cast<float>(centre[2])},
            static_cast<float>(radius)};
}

// Takes the four side planes from the matrix. A point is inside when -w ≤ x ≤ w and -w ≤ y ≤ w in
// clip space, so each plane is the fourth row plus or minus the first or second. Near and far are
// not tested.
ViewSides view_sides(const Mat4& view_proj) {
    const auto row = [&](size_t i) {
        // Storage is by columns, so a row is gathered in steps of four: row 3 is elements 3, 7, 11
        // and 15.
        return std::array<double, 4>{view_proj[i], view_proj[4 + i], view_proj[8 + i], view_proj[12 + i]};
    };
    const auto w = row(3);
    ViewSides out;
    size_t k = 0;
    for (const size_t axis : {size_t{0}, size_t{1}}) {
        const auto a = row(axis);
        for (const double sign : {1.0, -1.0}) {
            const double px = w[0] + sign * a[0], py = w[1] + sign * a[1], pz = w[2] + sign * a[2], pw = w[3] + sign * a[3];
            out.planes[k] = {px, py, pz, pw};
            // The planes are not normalised. may_show multiplies by this length instead, which
            // avoids a division by zero for a degenerate matrix.
            out.lengths[k] = std::sqrt(px * px + py * py + pz * pz);
            ++k;
        }
    }
    return out;
}

// Tests the transformed bounding sphere against the side planes. It can keep an instance that is
// just out of view near a corner, where the sphere crosses two planes but misses the space between
// them.
bool may_show(const ModelBound& bound, const Mat4& transform, const ViewSides& view) {
    const Vec3 c = transform_point(transform, bound.centre);
    double scale = 0;
    for (size_t col = 0; col < 3; ++col) {
        const double x = transform[col * 4], y = transform[col * 4 + 1], z = transform[col * 4 + 2];
        // The longest column gives the scale for the radius, so uneven scaling enlarges the sphere
        // rather than cutting it short. A uniform scale of 2 gives 4 here and 2 after the root.
        scale = std::max(scale, x * x + y * y + z * z);
    }
    const double r = bound.radius * std::sqrt(scale);
    // A NaN anywhere keeps the instance.
    for (size_t k = 0; k < 4; ++k) {
        const auto& p = view.planes[k];
        const double d = p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3];
        // Both sides carry the plane's length. With length 2 and radius 3, the instance is dropped
        // only when d is below -6, which is more than 3 units outside.
        if (d < -r * view.lengths[k]) return false;
    }
    return true;
}

// Derives the planes anew for a single test; a loop over instances should compute view_sides once
// and use the other overload.
bool may_show(const ModelBound& bound, const Mat4& transform, const Mat4& view_proj) {
    return may_show(bound, transform, view_sides(view_proj));
}

std::optional<BlendState> model_blend(uint8_t mode) {
    // Every blended mode treats alpha alike: the source plus what it leaves uncovered of the
    // target. Only the colour factors differ.
    const BlendComponent alpha{blend_operation::Add, blend_factor::One, blend_factor::OneMinusSrcAlpha};
    auto colour = [&](Enum src, Enum dst) { return BlendState{{blend_operation::Add, src, dst}, alpha}; };
    switch (mode) {
        // No blend state at all: the source replaces the target.
        case 0: return std::nullopt;
        case 1: return colour(blend_factor::SrcAlpha, blend_factor::Zero);
        case 2: return colour(blend_factor::SrcAlpha, blend_factor::One);
        case 3: return colour(blend_factor::Zero, blend_factor::Src);
        case 4: return colour(blend_factor::SrcAlpha, blend_factor::OneMinusSrcAlpha);
        // Source times target is added twice, giving 2 × source × target. A source of 0.5 leaves
        // the target as it is, darker values darken it and brighter ones brighten it.
        default: return colour(blend_factor::Dst, blend_factor::Src);
    }
}

// The colours are those that leave the target unchanged, or nearly so, under the same mode in
// model_blend: black when adding, white when multiplying, and 127/255 for mode 5, where doubling
// gives about 0.996. The fourth number is 1 where a colour is given and 0 where there is none.
std::array<float, 4> fog_override(uint8_t mode) {
    switch (mode) {
        case 2: return {0, 0, 0, 1};
        case 3: return {1, 1, 1, 1};
        case 5: return {0.49803922f, 0.49803922f, 0.49803922f, 1};
        default: return {0, 0, 0, 0};
    }
}

// Fills eight rows of four floats, 128 bytes. Callers copy kLookBytes from the result, so that
// constant must not exceed this size, and the row order must match what model.wgsl reads.
std::array<float, 32> look_uniform(const platform::MaterialLook& look, uint8_t blend, bool lit, uint8_t portal_kind,
                                   const std::array<float, 3>& portal_point) {
    std::array<float, 32> out{};
    put(out, 0, {look.diffuse[0], look.diffuse[1], look.diffuse[2], look.alpha});
    put(out, 4, {look.ambient[0], look.ambient[1], look.ambient[2], 1});
    put(out, 8, fog_override(blend));
    put(out, 12, look.cell);
    put(out, 16, {lit ? 1.0f : 0.0f, blend != 0 ? 1.0f : 0.0f, 0, 0});
    // Any other kind leaves both portal rows zero, including the 1 that follows the point.
    if (portal_kind == 0 || portal_kind == 1) {
        put(out, 20, {portal_point[0], portal_point[1], portal_point[2], 1});
        put(out, 24, portal_kind == 0 ? std::array<float, 4>{97.5f, kFarPortalEnd, 0, 0}
                                      : std::array<float, 4>{2.6f, 7.8f, 1, 0});
    }
    put(out, 28, {look.specular[0], look.specular[1], look.specular[2], static_cast<float>(look.power)});
    return out;
}

ModelPart create_model_pipeline(const Gpu& gpu, Enum format, const platform::SceneModels& models,
                                const TextureSet& textures) {
    ModelPart part;
    part.shader = shaded_module(gpu, "model.wgsl");
    // The frame layout comes first in the pipeline layout and the look layout second. The drawing
    // code relies on this when it sets the frame as group 0 and a look as group 1.
    const BindGroupLayoutEntry frame_entries[] = {uniform_entry(0, shader_stage::Vertex | shader_stage::Fragment)};
    part.frame_layout = create_bind_group_layout(gpu, "model frame", frame_entries);
    const BindGroupLayoutEntry look_entries[] = {uniform_entry(0, shader_stage::Vertex | shader_stage::Fragment),
                                                 texture_entry(1), sampler_entry(2), texture_entry(3)};
    part.look_layout = create_bind_group_layout(gpu, "model look", look_entries);
    const BindGroupLayout groups[] = {part.frame_layout.get(), part.look_layout.get()};
    part.layout = create_pipeline_layout(gpu, "model", groups);
    const VertexAttribute attributes[] = {
        {nullptr, vertex_format::Float32x3, 0, 0}, {nullptr, vertex_format::Float32x3, 12, 1},
        {nullptr, vertex_format::Float32x2, 24, 2}, {nullptr, vertex_format::Float32x2, 32, 3}};
    // Six rows of four floats at locations 4 to 9 cover the 96 bytes of instance_uniform: the
    // transform's columns, the paint, and the owner row.
    const VertexAttribute instance_attributes[] = {
        {nullptr, vertex_format::Float32x4, 0, 4},  {nullptr, vertex_format::Float32x4, 16, 5},
        {nullptr, vertex_format::Float32x4, 32, 6}, {nullptr, vertex_format::Float32x4, 48, 7},
        {nullptr, vertex_format::Float32x4, 64, 8}, {nullptr, vertex_format::Float32x4, 80, 9}};
    // The order matters: the opaque pipeline of mode 0 comes first, and the painted view takes it
    // with front().
    for (const bool transparent : {false, true})
        for (uint8_t mode = 0; mode < kBlendModes; ++mode) {
            const auto blend = model_blend(mode);
            const std::string label = std::string(transparent ? "model transparent " : "model ") + std::to_string(mode);
            // The greater depth wins the test, so nearer surfaces must have larger depths.
            // Transparent looks are tested against depth but do not write it, so they do not hide
            // one another.
            part.pipelines.push_back(
                {transparent, mode,
                 create_pipeline(gpu, {.label = label.c_str(), .layout = part.layout.get(), .shader = part.shader.get(),
                                       .format = format, .attributes = attributes, .stride = kModelVertexBytes,
                                       .instance_attributes = instance_attributes, .instance_stride = kInstanceBytes,
                                       .blend = blend ? &*blend : nullptr, .depth_compare = compare::Greater,
                                       .depth_write = !transparent})});
        }
    const Flags uniform = buffer_usage::Uniform | buffer_usage::CopyDst;
    part.frame = create_buffer(gpu, "model frame", kFrameBytes, uniform);
    const BindGroupEntry frame_bound[] = {buffer_binding_entry(0, part.frame.get(), kFrameBytes)};
    part.frame_group = create_bind_group(gpu, "model frame", part.frame_layout.get(), frame_bound);
    // The reflection has a buffer of its own because queue writes land before the submission's
    // passes run; with one shared buffer both passes would see the same camera.
    part.reflection_frame = create_buffer(gpu, "model reflection frame", kFrameBytes, uniform);
    const BindGroupEntry reflection_bound[] = {buffer_binding_entry(0, part.reflection_frame.get(), kFrameBytes)};
    part.reflection_frame_group =
        create_bind_group(gpu, "model reflection frame", part.frame_layout.get(), reflection_bound);
    part.models.reserve(models.models.size());
    // Models and instances are appended in scene order, without gaps, because instances refer to
    // models by index and callers refer to instances by index.
    for (const auto& model : models.models) part.models.push_back(build_model(part, gpu, textures, model));
    part.instances.reserve(models.instances.size());
    for (const auto& instance : models.instances) part.instances.push_back(instance_state(instance));
    return part;
}

void update_model_uniforms(ModelPart& part, const Gpu& gpu, const Mat4& view_proj, const SceneLighting& lighting) {
    part.eye = lighting.eye;
    part.view_proj = view_proj;
    // Restarts the stream at its first entry. Doing this between two passes of one submission
    // would let the later pass overwrite the instances of the earlier.
    part.stream.used = 0;
    part.stream.outgrown.clear();
    const auto frame = pack_frame(view_proj, lighting);
    gpu.api->QueueWriteBuffer(gpu.queue, part.frame.get(), 0, frame.data(), frame.size());
    for (auto& model : part.models)
        for (auto& look : model.looks) {
            if (!look.animation) continue;
            const auto& m = *look.animation;
            // A phase-driven model is sampled at its own phase; the others follow the scene clock.
            const auto sample = model.phase_driven ? platform::animate_material_at_phase(*m.keys, m.mode, m.flags, model.phase)
                                                   : platform::animate_material(*m.keys, m.mode, m.flags, lighting.clock_ms);
            write_look(gpu, look, sample);
            look.chosen = choose_texture(look, sample.texture);
        }
}

// Replaces only the looks. The vertices, indices, bound and phase stay, so the new batches must
// still refer to the geometry that was first uploaded. Indices outside either list are skipped.
void rebuild_model_looks(ModelPart& part, const Gpu& gpu, const TextureSet& textures, const platform::SceneModels& models,
                         std::span<const size_t> indices) {
    for (const size_t i : indices) {
        if (i >= part.models.size() || i >= models.models.size()) continue;
        GpuModel rebuilt = build_model(part, gpu, textures, models.models[i]);
        part.models[i].looks = std::move(rebuilt.looks);
    }
}

// Gives one entry per transparent look of each instance, as an instance and a look index, in the
// order of the instances passed in.
std::vector<TransparentDraw> collect_view_transparent_draws(const ModelPart& part, std::span<const size_t> instances) {
    std::vector<TransparentDraw> out;
    for (const size_t i : instances) {
        if (i >= part.instances.size() || part.instances[i].model >= part.models.size()) continue;
        const auto& looks = part.models[part.instances[i].model].looks;
        for (size_t k = 0; k < looks.size(); ++k)
            if (looks[k].transparent) out.push_back({i, k});
    }
    return out;
}

namespace {

// A pass's instances in the frame's instance stream: those drawn, grouped by model (in their
// order within a model), from `base` on, and where each instance's entry lies. The lists are the
// part's scratch.
struct PassInstances {
    // Borrowed from the stream, which keeps ownership.
    Buffer buffer = nullptr;
    uint64_t base = 0;
    // Both lists refer to the scratch, so they hold only until the next pass is listed or
    // streamed.
    const std::vector<size_t>& order;
    const std::vector<uint32_t>& at;  // by instance; meaningful for the instances in `order`
};

// Streams the part's listed scratch instances.
PassInstances stream_instances(const ModelPart& part, const Gpu& gpu, bool grouped) {
    ModelPart::PassScratch& scratch = part.scratch;
    std::vector<size_t>& instances = scratch.listed;
    // Grouping puts equal models side by side, so opaque_phase can draw each run at once.
    // Instances 0 to 3 with models 2, 0, 2, 0 become 1, 3, 0, 2.
    if (grouped)
        std::stable_sort(instances.begin(), instances.end(),
                         [&](size_t a, size_t b) { return part.instances[a].model < part.instances[b].model; });
    InstanceStream& stream = part.stream;
    const uint64_t n = instances.size();
    // Earlier passes of this frame may have bound the old buffer, so it is set aside until the
    // next update rather than released. Its contents need no copy, since the new buffer serves
    // only this pass and later ones.
    if (stream.used + n > stream.capacity) {
        if (stream.buffer) stream.outgrown.push_back(std::move(stream.buffer));
        // Three entries per instance leave room for several passes. With 10 instances, an empty
        // stream and all of them listed, the choice is among 10, 0, 30 and 16, so 30.
        stream.capacity = std::max<uint64_t>({n, stream.capacity * 2, part.instances.size() * 3, 16});
        stream.buffer = create_buffer(gpu, "model instances", stream.capacity * kInstanceBytes,
                                      buffer_usage::Vertex | buffer_usage::CopyDst);
        stream.used = 0;
    }
    scratch.at.resize(part.instances.size());
    scratch.bytes.resize(n * kInstanceBytes);
    for (size_t j = 0; j < instances.size(); ++j) {
        const auto bytes = instance_uniform(part.instances[instances[j]]);
        std::copy(bytes.begin(), bytes.end(), scratch.bytes.begin() + static_cast<std::ptrdiff_t>(j * kInstanceBytes));
        scratch.at[instances[j]] = static_cast<uint32_t>(j);
    }
    // A pass with no instances may find no buffer at all, so nothing is written.
    if (n)
        gpu.api->QueueWriteBuffer(gpu.queue, stream.buffer.get(), stream.used * kInstanceBytes, scratch.bytes.data(),
                                  n * kInstanceBytes);
    // The base is taken before the count moves on. After a first pass of 10 instances the next one
    // has base 10 and starts at byte 960.
    PassInstances out{stream.buffer.get(), stream.used, instances, scratch.at};
    stream.used += n;
    return out;
}

// What the pass has bound, so that a run of one model binds its buffers once and a look drawn
// again keeps its bind group.
struct Bound {
    // The starting values match no real index, so the first bind always goes through.
    size_t model = SIZE_MAX;
    uint64_t entry = UINT64_MAX;
    BindGroup look = nullptr;
};

// Binds the model's buffers and the stream from the pass's `entry`th instance on.
void bind_run(const ModelPart& part, const Api& api, RenderPassEncoder pass, const PassInstances& drawn, size_t model,
              uint64_t entry, Bound& bound) {
    // The offset selects the instances, and draws therefore start at instance 0. Base 10 and entry
    // 3 give byte 13 × 96 = 1248.
    if (bound.entry != entry)
        api.RenderPassEncoderSetVertexBuffer(pass, 1, drawn.buffer, (drawn.base + entry) * kInstanceBytes, kWholeSize);
    bound.entry = entry;
    if (bound.model == model) return;
    const GpuModel& m = part.models[model];
    api.RenderPassEncoderSetVertexBuffer(pass, 0, m.vertices.get(), 0, kWholeSize);
    api.RenderPassEncoderSetIndexBuffer(pass, m.indices.get(), index_format::Uint32, 0, kWholeSize);
    bound.model = model;
}

void draw_look(const Api& api, RenderPassEncoder pass, const ModelLook& look, uint32_t instances, Bound& bound) {
    if (look.textures.empty() || look.index_count == 0) return;
    // An index past the list falls back to the material's own texture.
    const size_t chosen = look.chosen < look.textures.size() ? look.chosen : 0;
    BindGroup group = look.textures[chosen].group.get();
    if (group != bound.look) api.RenderPassEncoderSetBindGroup(pass, 1, group, 0, nullptr);
    bound.look = group;
    api.RenderPassEncoderDrawIndexed(pass, look.index_count, instances, look.first_index, 0, 0);
}

// Goes through the pipelines outside and the model runs inside, so each pipeline is set at most
// once. It needs instances grouped by model: a run of three is one draw of three instances per
// look.
void opaque_phase(const ModelPart& part, const Api& api, RenderPassEncoder pass, const PassInstances& drawn) {
    Bound bound;
    for (const auto& entry : part.pipelines) {
        if (entry.transparent) continue;
        bool have_pipeline = false;
        for (size_t start = 0; start < drawn.order.size();) {
            const size_t model = part.instances[drawn.order[start]].model;
            size_t end = start + 1;
            while (end < drawn.order.size() && part.instances[drawn.order[end]].model == model) ++end;
            bool placed = false;
            for (const auto& look : part.models[model].looks) {
                if (look.blend != entry.blend || look.transparent) continue;
                // Pipeline and buffers are set only once a look needs them, so modes and models
                // without a match cost no pass commands.
                if (!have_pipeline) api.RenderPassEncoderSetPipeline(pass, entry.pipeline.get());
                have_pipeline = true;
                if (!placed) bind_run(part, api, pass, drawn, model, start, bound);
                placed = true;
                draw_look(api, pass, look, static_cast<uint32_t>(end - start), bound);
            }
            start = end;
        }
    }
}

void transparent_phase(const ModelPart& part, const Api& api, RenderPassEncoder pass, const PassInstances& drawn,
                       const std::vector<TransparentDraw>& draws, const Vec3& eye) {
    if (draws.empty()) return;
    std::vector<float> distances;
    distances.reserve(draws.size());
    for (const auto& d : draws) {
        const auto& state = part.instances[d.instance];
        const Vec3 p = transform_point(state.transform, part.models[state.model].looks[d.look].sort_point);
        const float dx = p[0] - eye[0], dy = p[1] - eye[1], dz = p[2] - eye[2];
        distances.push_back(std::sqrt(dz * dz + dx * dx + dy * dy));
    }
    // No blend mode is negative, so the first draw always looks up its pipeline.
    int blend = -1;
    bool have_pipeline = false;
    Bound bound;
    // The sort returns positions in the distance list, which therefore must stay parallel to the
    // draws.
    for (const size_t k : sort_draw_order(distances)) {
        const auto& d = draws[k];
        const auto& look = part.models[part.instances[d.instance].model].looks[d.look];
        if (look.blend != blend) {
            blend = look.blend;
            have_pipeline = false;
            for (const auto& entry : part.pipelines)
                if (entry.transparent && entry.blend == look.blend) {
                    api.RenderPassEncoderSetPipeline(pass, entry.pipeline.get());
                    have_pipeline = true;
                    break;
                }
        }
        if (!have_pipeline) continue;
        // Each look is drawn for a single instance, since the sorted order can mix models. The
        // entry comes from the lookup table because streaming has regrouped the instances.
        bind_run(part, api, pass, drawn, part.instances[d.instance].model, drawn.at[d.instance], bound);
        draw_look(api, pass, look, 1, bound);
    }
}

// Lists the instances shown in a view in the part's scratch, in instance order: visible (and
// reflected, for the reflection), of a model that exists, and not wholly outside the view.
void list_shown_instances(const ModelPart& part, const Mat4& view_proj, bool reflected_only) {
    std::vector<size_t>& out = part.scratch.listed;
    out.clear();
    const ViewSides view = view_sides(view_proj);
    for (size_t i = 0; i < part.instances.size(); ++i) {
        const auto& state = part.instances[i];
        // The model index is checked here, before the next line uses it to fetch the bound.
        if (!state.visible || (reflected_only && !state.reflected) || state.model >= part.models.size()) continue;
        if (may_show(part.models[state.model].bound, state.transform, view)) out.push_back(i);
    }
}

// Draws the part's listed scratch instances.
void draw_listed(const ModelPart& part, const Gpu& gpu, RenderPassEncoder pass, BindGroup frame, const Vec3& eye) {
    const Api& api = *gpu.api;
    api.RenderPassEncoderSetBindGroup(pass, 0, frame, 0, nullptr);
    // Collected before stream_instances regroups the scratch, so the draws keep the listed order.
    // They hold instance indices, not list positions, and stay valid after the sort.
    const std::vector<TransparentDraw> transparent = collect_view_transparent_draws(part, part.scratch.listed);
    const PassInstances drawn = stream_instances(part, gpu, true);
    opaque_phase(part, api, pass, drawn);
    transparent_phase(part, api, pass, drawn, transparent, eye);
}

}  // namespace

void draw_scene_models(const ModelPart& part, const Gpu& gpu, RenderPassEncoder pass) {
    list_shown_instances(part, part.view_proj, false);
    draw_listed(part, gpu, pass, part.frame_group.get(), part.eye);
}

// Uses the part's reflection matrix for culling but the caller's eye for sorting, and takes only
// instances marked as reflected.
void draw_reflected_models(const ModelPart& part, const Gpu& gpu, RenderPassEncoder pass, const Vec3& eye) {
    list_shown_instances(part, part.reflection_view_proj, true);
    draw_listed(part, gpu, pass, part.reflection_frame_group.get(), eye);
}

// The caller chooses the instances: neither their visible flag nor the view is tested, only that
// the indices exist. The painted form draws every look, transparent ones too, with the plain
// opaque pipeline.
void draw_model_view_models(const ModelPart& part, const Gpu& gpu, RenderPassEncoder pass, BindGroup frame,
                            const Vec3& eye, std::span<const size_t> instances, bool painted) {
    std::vector<size_t>& listed = part.scratch.listed;
    listed.clear();
    for (const size_t i : instances)
        if (i < part.instances.size() && part.instances[i].model < part.models.size()) listed.push_back(i);
    if (!painted) return draw_listed(part, gpu, pass, frame, eye);
    const Api& api = *gpu.api;
    api.RenderPassEncoderSetBindGroup(pass, 0, frame, 0, nullptr);
    api.RenderPassEncoderSetPipeline(pass, part.pipelines.front().pipeline.get());
    // Without grouping, the list position j is also the stream entry, and the instances are drawn
    // in the caller's order.
    const PassInstances drawn = stream_instances(part, gpu, false);
    Bound bound;
    for (size_t j = 0; j < drawn.order.size(); ++j) {
        const size_t model = part.instances[drawn.order[j]].model;
        bind_run(part, api, pass, drawn, model, j, bound);
        for (const auto& look : part.models[model].looks) draw_look(api, pass, look, 1, bound);
    }
}

}  // namespace halvore::render
