/*
 * Turns flat quads and text runs into triangle lists and records one draw for each kind. Both
 * parts follow the same path: a create call builds the pipeline, an upload hands fresh vertices to
 * the part's store, and a draw binds that store and draws its vertex count. Text also reads an
 * atlas, a sampler and the screen size through one bind group, so write_text_screen must have
 * stored the target's size before the text is shown.
 */
#include "render/hud.hpp"

namespace halvore::render {
namespace {

using namespace wgpu;

// The pixel data must hold exactly four bytes per texel, so a 256 by 128 atlas needs 131072. The
// product starts from a 64-bit 4, so that large sides do not wrap round to a matching size. A zero
// side is refused because a texture cannot have one.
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
        // The two triangles share the diagonal from a to b. With a at (0, 0) and b at (1, 1) they
        // are (0, 0), (1, 0), (1, 1) and (0, 0), (1, 1), (0, 1). The corners need no order:
        // swapping a and b covers the same area.
        const float corners[6][2] = {{a[0], a[1]}, {b[0], a[1]}, {b[0], b[1]}, {a[0], a[1]}, {b[0], b[1]}, {a[0], b[1]}};
        for (const auto& c : corners) out.push_back({{c[0], c[1]}, {q.colour[0], q.colour[1], q.colour[2], q.colour[3]}});
    }
    return out;
}

void text_vertices(const platform::BitmapFont& font, std::span<const platform::TextRun> runs,
                   std::vector<TextVertex>& out) {
    // Clearing keeps the capacity, so a vector passed in again allocates only when the text
    // outgrows it.
    out.clear();
    for (const auto& run : runs) {
        const auto& an = run.anchor;
        const auto& c = run.colour;
        for (const auto& g : platform::layout_text_glyphs(font, run)) {
            const float x0 = g.x, y0 = g.y, x1 = g.x + g.width, y1 = g.y + g.height;
            // Each corner pairs an offset from the anchor with its atlas coordinate. The anchor
            // and colour are the same in all six vertices, since a plain list has no per-glyph
            // data.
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
    // The empty list means no bind groups, which is why draw_hud_quads sets none.
    part.layout = create_pipeline_layout(gpu, "hud", {});
    const VertexAttribute attributes[] = {
        {nullptr, vertex_format::Float32x2, 0, 0},
        {nullptr, vertex_format::Float32x4, 8, 1},
    };
    part.pipeline = create_pipeline(gpu, {.label = "hud",
                                          .layout = part.layout.get(),
                                          .shader = part.shader.get(),
                                          .format = format,
                                          .attributes = attributes,
                                          .stride = sizeof(HudVertex),
                                          .blend = &kAlphaBlend});
    return part;
}

void upload_hud_quads(HudPart& part, const Gpu& gpu, std::span<const platform::HudQuad> quads) {
    const auto vertices = hud_vertices(quads);
    upload_vertices(gpu, part.vertices, "hud", sizeof(HudVertex), vertices.data(), vertices.size());
}

void draw_hud_quads(const HudPart& part, const Gpu& gpu, RenderPassEncoder pass) {
    // Without a buffer or vertices there is nothing to bind, and the pass state is left as it was.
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
    // The fallback is a single texel, matching the four bytes of kClear. The size, row length and
    // data below all follow the same choice, so they cannot disagree.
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
    // Rows are tightly packed: a row of 100 texels is 400 bytes. A queue write accepts that, while
    // a buffer-to-texture copy would want a multiple of 256.
    rows.bytesPerRow = 4 * w;
    rows.rowsPerImage = h;
    const Extent3D extent{w, h, 1};
    api.QueueWriteTexture(gpu.queue, &to, fits ? font.atlas.data() : kClear, uint64_t{4} * w * h, &rows, &extent);
    part.atlas_view = {api.TextureCreateView(part.atlas.get(), nullptr), api.TextureViewRelease};

    const Enum filter = smooth ? filter_mode::Linear : filter_mode::Nearest;
    part.sampler = create_sampler(gpu, {"font", address_mode::ClampToEdge, filter, filter_mode::Nearest, 1});

    part.screen = create_screen_buffer(gpu, "text screen");
    auto group = create_screen_texture_group(gpu, "text", part.screen.get(), part.atlas_view.get(), view_dimension::D2,
                                             part.sampler.get());
    part.group_layout = std::move(group.layout);
    part.group = std::move(group.group);
    const BindGroupLayout groups[] = {part.group_layout.get()};
    part.layout = create_pipeline_layout(gpu, "text", groups);
    // The offsets follow TextVertex: three pairs of floats at 0, 8 and 16, then the colour at 24,
    // 40 bytes in all.
    const VertexAttribute attributes[] = {
        {nullptr, vertex_format::Float32x2, 0, 0},
        {nullptr, vertex_format::Float32x2, 8, 1},
        {nullptr, vertex_format::Float32x2, 16, 2},
        {nullptr, vertex_format::Float32x4, 24, 3},
    };
    part.pipeline = create_pipeline(gpu, {.label = "text",
                                          .layout = part.layout.get(),
                                          .shader = part.shader.get(),
                                          .format = format,
                                          .attributes = attributes,
                                          .stride = sizeof(TextVertex),
                                          .blend = &kAlphaBlend});
    return part;
}

void upload_text_runs(TextPart& part, const Gpu& gpu, std::span<const platform::TextRun> runs) {
    text_vertices(part.font, runs, part.scratch);
    upload_vertices(gpu, part.vertices, "text", sizeof(TextVertex), part.scratch.data(), part.scratch.size());
}

void write_text_screen(const TextPart& part, const Gpu& gpu, uint32_t width, uint32_t height) {
    const float screen[4] = {static_cast<float>(width), static_cast<float>(height), 0, 0};
    // Queue writes take effect before the next submission runs, so the text draws of one
    // submission all see the last size written.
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
