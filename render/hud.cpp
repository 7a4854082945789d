#include "render/hud.hpp"

namespace halvore::render {
namespace {

using namespace wgpu;

struct PipelineSpec {
    const char* label;
    PipelineLayout layout;
    ShaderModule shader;
    Enum format;
    std::span<const VertexAttribute> attributes;
    uint64_t stride;
};

// The overlay's pipelines: alpha blended, depth carried but never tested or written.
Owned<RenderPipeline> overlay_pipeline(const Gpu& gpu, const PipelineSpec& spec) {
    VertexBufferLayout buffer{};
    buffer.arrayStride = spec.stride;
    buffer.attributeCount = spec.attributes.size();
    buffer.attributes = spec.attributes.data();
    ColorTargetState target{};
    target.format = spec.format;
    target.blend = &kAlphaBlend;
    FragmentState fragment{};
    fragment.module = spec.shader;
    fragment.entryPoint = view_of("fs_main");
    fragment.targetCount = 1;
    fragment.targets = &target;
    DepthStencilState depth{};
    depth.format = texture_format::Depth32Float;
    depth.depthWriteEnabled = optional_bool::False;
    depth.depthCompare = compare::Always;
    RenderPipelineDescriptor pipeline{};
    pipeline.label = view_of(spec.label);
    pipeline.layout = spec.layout;
    pipeline.vertex.module = spec.shader;
    pipeline.vertex.entryPoint = view_of("vs_main");
    pipeline.vertex.bufferCount = 1;
    pipeline.vertex.buffers = &buffer;
    pipeline.depthStencil = &depth;
    pipeline.fragment = &fragment;
    return {gpu.api->DeviceCreateRenderPipeline(gpu.device, &pipeline), gpu.api->RenderPipelineRelease};
}

Owned<PipelineLayout> pipeline_layout(const Gpu& gpu, const char* label, std::span<const BindGroupLayout> groups) {
    PipelineLayoutDescriptor descriptor{};
    descriptor.label = view_of(label);
    descriptor.bindGroupLayoutCount = groups.size();
    descriptor.bindGroupLayouts = groups.data();
    return {gpu.api->DeviceCreatePipelineLayout(gpu.device, &descriptor), gpu.api->PipelineLayoutRelease};
}

bool atlas_fits(const platform::BitmapFont& font, uint32_t largest) {
    return font.atlas_width != 0 && font.atlas_height != 0 && font.atlas_width <= largest &&
           font.atlas_height <= largest && font.atlas.size() == uint64_t{4} * font.atlas_width * font.atlas_height;
}

}  // namespace

std::vector<HudVertex> hud_vertices(std::span<const platform::HudQuad> quads) {
    std::vector<HudVertex> out;
    out.reserve(quads.size() * 6);
    for (const auto& q : quads) {
        const auto& a = q.corner_a;
        const auto& b = q.corner_b;
        const float corners[6][2] = {{a[0], a[1]}, {b[0], a[1]}, {b[0], b[1]}, {a[0], a[1]}, {b[0], b[1]}, {a[0], b[1]}};
        for (const auto& c : corners) out.push_back({{c[0], c[1]}, {q.colour[0], q.colour[1], q.colour[2], q.colour[3]}});
    }
    return out;
}

void text_vertices(const platform::BitmapFont& font, std::span<const platform::TextRun> runs,
                   std::vector<TextVertex>& out) {
    out.clear();
    for (const auto& run : runs) {
        const auto& an = run.anchor;
        const auto& c = run.colour;
        for (const auto& g : platform::layout_text_glyphs(font, run)) {
            const float x0 = g.x, y0 = g.y, x1 = g.x + g.width, y1 = g.y + g.height;
            const float corners[6][4] = {{x0, y0, g.uv_left, g.uv_top},  {x1, y0, g.uv_right, g.uv_top},
                                         {x1, y1, g.uv_right, g.uv_bottom}, {x0, y0, g.uv_left, g.uv_top},
                                         {x1, y1, g.uv_right, g.uv_bottom}, {x0, y1, g.uv_left, g.uv_bottom}};
            for (const auto& k : corners)
                out.push_back({{an[0], an[1]}, {k[0], k[1]}, {k[2], k[3]}, {c[0], c[1], c[2], c[3]}});
        }
    }
}

HudPart create_hud_pipeline(const Gpu& gpu, Enum format) {
    HudPart part;
    part.shader = shader_module(gpu, "hud.wgsl");
    part.layout = pipeline_layout(gpu, "hud", {});
    const VertexAttribute attributes[] = {
        {nullptr, vertex_format::Float32x2, 0, 0},
        {nullptr, vertex_format::Float32x4, 8, 1},
    };
    part.pipeline =
        overlay_pipeline(gpu, {"hud", part.layout.get(), part.shader.get(), format, attributes, sizeof(HudVertex)});
    return part;
}

void upload_hud_quads(HudPart& part, const Gpu& gpu, std::span<const platform::HudQuad> quads) {
    const auto vertices = hud_vertices(quads);
    upload_vertices(gpu, part.vertices, "hud", sizeof(HudVertex), vertices.data(), vertices.size());
}

void draw_hud_quads(const HudPart& part, const Gpu& gpu, RenderPassEncoder pass) {
    if (!part.vertices.buffer || part.vertices.count == 0) return;
    const Api& api = *gpu.api;
    api.RenderPassEncoderSetPipeline(pass, part.pipeline.get());
    api.RenderPassEncoderSetVertexBuffer(pass, 0, part.vertices.buffer.get(), 0, kWholeSize);
    api.RenderPassEncoderDraw(pass, part.vertices.count, 1, 0, 0);
}

TextPart create_text_pipeline(const Gpu& gpu, Enum format, const platform::BitmapFont& font, bool smooth) {
    const Api& api = *gpu.api;
    TextPart part;
    part.font = font;
    part.shader = shader_module(gpu, "text.wgsl");

    const bool fits = atlas_fits(font, gpu.limits.maxTextureDimension2D);
    const uint32_t w = fits ? font.atlas_width : 1, h = fits ? font.atlas_height : 1;
    static const uint8_t kClear[4] = {0, 0, 0, 0};
    TextureDescriptor texture{};
    texture.label = view_of("font atlas");
    texture.size = {w, h, 1};
    texture.format = texture_format::RGBA8Unorm;
    texture.usage = texture_usage::CopyDst | texture_usage::TextureBinding;
    part.atlas = {api.DeviceCreateTexture(gpu.device, &texture), api.TextureRelease};
    TexelCopyTextureInfo to{};
    to.texture = part.atlas.get();
    TexelCopyBufferLayout rows{};
    rows.bytesPerRow = 4 * w;
    rows.rowsPerImage = h;
    const Extent3D extent{w, h, 1};
    api.QueueWriteTexture(gpu.queue, &to, fits ? font.atlas.data() : kClear, uint64_t{4} * w * h, &rows, &extent);
    part.atlas_view = {api.TextureCreateView(part.atlas.get(), nullptr), api.TextureViewRelease};

    const Enum filter = smooth ? filter_mode::Linear : filter_mode::Nearest;
    part.sampler = create_sampler(gpu, {"font", address_mode::ClampToEdge, filter, filter_mode::Nearest, 1});

    BufferDescriptor screen{};
    screen.label = view_of("text screen");
    screen.size = 16;
    screen.usage = buffer_usage::Uniform | buffer_usage::CopyDst;
    part.screen = {api.DeviceCreateBuffer(gpu.device, &screen), api.BufferRelease};

    BindGroupLayoutEntry entries[3]{};
    entries[0].binding = 0;
    entries[0].visibility = shader_stage::Vertex;
    entries[0].buffer.type = buffer_binding::Uniform;
    entries[1].binding = 1;
    entries[1].visibility = shader_stage::Fragment;
    entries[1].texture.sampleType = sample_type::Float;
    entries[1].texture.viewDimension = view_dimension::D2;
    entries[2].binding = 2;
    entries[2].visibility = shader_stage::Fragment;
    entries[2].sampler.type = sampler_binding::Filtering;
    BindGroupLayoutDescriptor layout{};
    layout.label = view_of("text");
    layout.entryCount = 3;
    layout.entries = entries;
    part.group_layout = {api.DeviceCreateBindGroupLayout(gpu.device, &layout), api.BindGroupLayoutRelease};

    BindGroupEntry bound[3]{};
    bound[0].binding = 0;
    bound[0].buffer = part.screen.get();
    bound[0].size = 16;
    bound[1].binding = 1;
    bound[1].textureView = part.atlas_view.get();
    bound[2].binding = 2;
    bound[2].sampler = part.sampler.get();
    BindGroupDescriptor group{};
    group.label = view_of("text");
    group.layout = part.group_layout.get();
    group.entryCount = 3;
    group.entries = bound;
    part.group = {api.DeviceCreateBindGroup(gpu.device, &group), api.BindGroupRelease};

    const BindGroupLayout groups[] = {part.group_layout.get()};
    part.layout = pipeline_layout(gpu, "text", groups);
    const VertexAttribute attributes[] = {
        {nullptr, vertex_format::Float32x2, 0, 0},
        {nullptr, vertex_format::Float32x2, 8, 1},
        {nullptr, vertex_format::Float32x2, 16, 2},
        {nullptr, vertex_format::Float32x4, 24, 3},
    };
    part.pipeline =
        overlay_pipeline(gpu, {"text", part.layout.get(), part.shader.get(), format, attributes, sizeof(TextVertex)});
    return part;
}

void upload_text_runs(TextPart& part, const Gpu& gpu, std::span<const platform::TextRun> runs) {
    text_vertices(part.font, runs, part.scratch);
    upload_vertices(gpu, part.vertices, "text", sizeof(TextVertex), part.scratch.data(), part.scratch.size());
}

void write_text_screen(const TextPart& part, const Gpu& gpu, uint32_t width, uint32_t height) {
    const float screen[4] = {static_cast<float>(width), static_cast<float>(height), 0, 0};
    gpu.api->QueueWriteBuffer(gpu.queue, part.screen.get(), 0, screen, sizeof screen);
}

void draw_text(const TextPart& part, const Gpu& gpu, RenderPassEncoder pass) {
    if (!part.vertices.buffer || part.vertices.count == 0) return;
    const Api& api = *gpu.api;
    api.RenderPassEncoderSetPipeline(pass, part.pipeline.get());
    api.RenderPassEncoderSetBindGroup(pass, 0, part.group.get(), 0, nullptr);
    api.RenderPassEncoderSetVertexBuffer(pass, 0, part.vertices.buffer.get(), 0, kWholeSize);
    api.RenderPassEncoderDraw(pass, part.vertices.count, 1, 0, 0);
}

}  // namespace halvore::render
