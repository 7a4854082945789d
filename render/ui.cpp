/*
 * Turns the interface's batches of triangles into one vertex list with draw ranges, and draws
 * those ranges a layer at a time. create_ui_pipeline packs the pages into a texture array and
 * fixes page_size and white_layer, which later uploads depend on. Each frame, upload_ui_batches
 * must come before draw_ui_layer, because it refills the vertex buffer and the ranges that the
 * draws read. Order within a layer is the order of the batches.
 */
#include "render/ui.hpp"

#include <algorithm>

namespace halvore::render {
namespace {

using namespace wgpu;

// create_ui_pipeline asks this once to size the array and again to upload, so both passes agree on
// which pages count. The 64-bit product matters: at 65536 by 65536, a 32-bit one would wrap to 0
// and match an empty page.
bool page_fits(const platform::UiPage& page, uint32_t largest) {
    return page.width != 0 && page.height != 0 && page.width <= largest && page.height <= largest &&
           page.rgba.size() == uint64_t{4} * page.width * page.height;
}

// Fills the top-left width by height texels of one layer from tightly packed RGBA rows. Texels
// outside that area stay as they were, which in a new texture is zero.
void write_layer(const Gpu& gpu, Texture texture, uint32_t layer, const uint8_t* rgba, uint32_t width,
                 uint32_t height) {
    TexelCopyTextureInfo to{};
    to.texture = texture;
    // For a 2-D texture array, z selects the layer.
    to.origin = {0, 0, layer};
    TexelCopyBufferLayout layout{};
    // Queue writes take any row length, without the 256-byte row alignment that copies between
    // buffers and textures need.
    layout.bytesPerRow = 4 * width;
    layout.rowsPerImage = height;
    const Extent3D extent{width, height, 1};
    gpu.api->QueueWriteTexture(gpu.queue, &to, rgba, uint64_t{4} * width * height, &layout, &extent);
}

// Reads the part's pipeline layout and shader, so both must be set before this is called.
Owned<RenderPipeline> ui_pipeline(const Gpu& gpu, const UiPart& part, Enum format, const char* label,
                                  const BlendState& blend) {
    // Offsets follow UiGpuVertex: position at 0, page pixels at 8, layer at 16, colour at 20,
    // which ends at byte 36. A change to that struct must be repeated here.
    const VertexAttribute attributes[] = {
        {nullptr, vertex_format::Float32x2, 0, 0},
        {nullptr, vertex_format::Float32x2, 8, 1},
        {nullptr, vertex_format::Uint32, 16, 2},
        {nullptr, vertex_format::Float32x4, 20, 3},
    };
    return create_pipeline(gpu, {.label = label,
                                 .layout = part.pipeline_layout.get(),
                                 .shader = part.shader.get(),
                                 .format = format,
                                 .attributes = attributes,
                                 .stride = sizeof(UiGpuVertex),
                                 .blend = &blend});
}

}  // namespace

// Clearing keeps both vectors' capacity, so a caller that passes the same ones each frame seldom
// allocates.
void convert_ui_batches(std::span<const platform::UiBatch> batches, uint32_t white_layer,
                        std::vector<UiGpuVertex>& vertices, std::vector<UiRange>& ranges) {
    vertices.clear();
    ranges.clear();
    size_t total = 0;
    for (const auto& batch : batches) total += batch.vertices.size();
    vertices.reserve(total);
    for (const auto& batch : batches) {
        const auto first = static_cast<uint32_t>(vertices.size());
        // The choice is made per vertex, so one batch may mix textured and flat ones. Flat
        // vertices point at the middle of the white layer's first texel.
        for (const auto& v : batch.vertices) {
            // A page beyond the list (a damaged skin) reads the white layer rather than another page.
            if (v.textured != 0)
                vertices.push_back({v.x, v.y, v.u, v.v, std::min<uint32_t>(v.page, white_layer),
                                    {v.colour[0], v.colour[1], v.colour[2], v.colour[3]}});
            else
                vertices.push_back({v.x, v.y, 0.5f, 0.5f, white_layer,
                                    {v.colour[0], v.colour[1], v.colour[2], v.colour[3]}});
        }
        const auto end = static_cast<uint32_t>(vertices.size());
        // An empty batch leaves no range: batches of 6, 0 and 3 vertices give 0 to 6 and 6 to 9.
        if (end > first) ranges.push_back({batch.blend, batch.layer, first, end});
    }
}

UiPart create_ui_pipeline(const Gpu& gpu, Enum format, std::span<const platform::UiPage> pages, bool smooth) {
    const Api& api = *gpu.api;
    const uint32_t largest = gpu.limits.maxTextureDimension2D;
    // Pages the device cannot hold (beyond its largest side or its array layers) stay transparent.
    const size_t layer_limit = std::max<uint32_t>(gpu.limits.maxTextureArrayLayers, 1);
    // One layer is held back for white. With 256 layers and 300 pages, 255 pages are kept and
    // white is layer 255. The floor of 1 above stops this subtraction from wrapping.
    const size_t kept = std::min(pages.size(), layer_limit - 1);
    UiPart part;
    // Starting at 1 keeps the texture's sides nonzero when no page fits.
    part.page_size = 1;
    for (size_t i = 0; i < kept; ++i)
        if (page_fits(pages[i], largest)) part.page_size = std::max({part.page_size, pages[i].width, pages[i].height});
    part.white_layer = static_cast<uint32_t>(kept);
    const uint32_t s = part.page_size;

    // The array view is the only way this texture is bound; a single layer would otherwise be
    // bound as a plain 2-D texture at the Compatibility level.
    TextureBindingViewDimensionDescriptor as_array{};
    as_array.textureBindingViewDimension = view_dimension::D2Array;
    TextureDescriptor texture{};
    texture.nextInChain = &as_array.chain;
    texture.label = view_of("ui pages");
    texture.size = {s, s, part.white_layer + 1};
    texture.format = texture_format::RGBA8Unorm;
    texture.usage = texture_usage::CopyDst | texture_usage::TextureBinding;
    part.pages = {api.DeviceCreateTexture(gpu.device, &texture), api.TextureRelease};
    // A page's index is its layer even when an earlier page was skipped, so the page numbers in
    // vertices stay valid.
    for (size_t i = 0; i < kept; ++i)
        if (page_fits(pages[i], largest))
            write_layer(gpu, part.pages.get(), static_cast<uint32_t>(i), pages[i].rgba.data(), pages[i].width,
                        pages[i].height);
    const std::vector<uint8_t> white(uint64_t{4} * s * s, 0xFF);
    write_layer(gpu, part.pages.get(), part.white_layer, white.data(), s, s);
    TextureViewDescriptor view{};
    // Stated outright because a texture with only the white layer would otherwise get a plain 2-D
    // view, which does not match the group's layout.
    view.dimension = view_dimension::D2Array;
    part.pages_view = {api.TextureCreateView(part.pages.get(), &view), api.TextureViewRelease};

    const Enum filter = smooth ? filter_mode::Linear : filter_mode::Nearest;
    part.sampler = create_sampler(gpu, {"ui", address_mode::ClampToEdge, filter, filter_mode::Nearest, 1});

    part.screen = create_screen_buffer(gpu, "ui screen");
    auto group = create_screen_texture_group(gpu, "ui", part.screen.get(), part.pages_view.get(),
                                             view_dimension::D2Array, part.sampler.get());
    part.layout = std::move(group.layout);
    part.group = std::move(group.group);
    part.shader = shader_module(gpu, "ui.wgsl");
    const BindGroupLayout layouts[] = {part.layout.get()};
    part.pipeline_layout = create_pipeline_layout(gpu, "ui", layouts);

    // Colour is added in proportion to source alpha: 0.5 at alpha 0.5 over 0.4 gives 0.65. Alpha
    // accumulates as in ordinary covering, so an opaque target stays at 1.
    const BlendState add{{blend_operation::Add, blend_factor::SrcAlpha, blend_factor::One},
                         {blend_operation::Add, blend_factor::One, blend_factor::OneMinusSrcAlpha}};
    // The slots must keep this order, since draw_ui_layer picks them by blend number.
    part.pipelines[0] = ui_pipeline(gpu, part, format, "ui alpha", kAlphaBlend);
    part.pipelines[1] = ui_pipeline(gpu, part, format, "ui add", add);
    return part;
}

void upload_ui_batches(UiPart& part, const Gpu& gpu, uint32_t width, uint32_t height,
                       std::span<const platform::UiBatch> batches) {
    const float screen[4] = {static_cast<float>(width), static_cast<float>(height), static_cast<float>(part.page_size),
                             static_cast<float>(part.page_size)};
    gpu.api->QueueWriteBuffer(gpu.queue, part.screen.get(), 0, screen, sizeof screen);
    std::vector<UiGpuVertex>& vertices = part.scratch;
    convert_ui_batches(batches, part.white_layer, vertices, part.ranges);
    upload_vertices(gpu, part.vertices, "ui", sizeof(UiGpuVertex), vertices.data(), vertices.size());
    // Ranges past what the buffer took (a frame beyond the device's largest buffer) are cut.
    const uint32_t held = part.vertices.count;
    if (!vertices.empty() && held < vertices.size()) {
        // Whole ranges go first, so that clipping cannot put an end below its first and wrap the
        // draw's vertex count. With 100 held, ranges 0-60, 60-120 and 120-150 become 0-60 and
        // 60-100.
        std::erase_if(part.ranges, [&](const UiRange& r) { return r.first >= held; });
        for (auto& r : part.ranges) r.end = std::min(r.end, held);
    }
}

void draw_ui_layer(const UiPart& part, const Gpu& gpu, RenderPassEncoder pass, uint8_t layer) {
    if (!part.vertices.buffer) return;
    const Api& api = *gpu.api;
    bool bound = false;
    for (const auto& range : part.ranges) {
        if (range.layer != layer) continue;
        // Binding waits for the first matching range, so a layer with no ranges records nothing in
        // the pass.
        if (!bound) {
            api.RenderPassEncoderSetBindGroup(pass, 0, part.group.get(), 0, nullptr);
            api.RenderPassEncoderSetVertexBuffer(pass, 0, part.vertices.buffer.get(), 0, kWholeSize);
            bound = true;
        }
        // Both pipelines share one layout, so the bound group and vertex buffer survive the
        // switch.
        api.RenderPassEncoderSetPipeline(pass, part.pipelines[range.blend == 0 ? 0 : 1].get());
        api.RenderPassEncoderDraw(pass, range.end - range.first, 1, range.first, 0);
    }
}

}  // namespace halvore::render
