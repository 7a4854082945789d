/*
 * Turns the parts set on the renderer into one frame of WebGPU passes, and can draw the same frame
 * into a texture and read its pixels back. Setters build or replace optional parts; rendering a
 * frame then writes their uniforms, records the passes in a fixed order into one command encoder
 * and submits it once. A part that does not exist is skipped. Parts of the world and sky are built
 * over the world's texture set, so that set must come first, and replacing it drops them. The
 * passes onto the target share one depth buffer in which greater means nearer.
 */
#include "render/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "platform/arith.hpp"
#include "platform/panic.hpp"

namespace halvore::render {
namespace {

using namespace wgpu;

// WebGPU demands that the rows of a texture-to-buffer copy start at multiples of 256 bytes.
constexpr uint64_t kCopyRowAlignment = 256;

// The output is a plain byte array, so each value goes in through memcpy; the caller must leave 4
// bytes for each value.
void put_floats(uint8_t* out, std::initializer_list<float> values) {
    for (float v : values) {
        std::memcpy(out, &v, 4);
        out += 4;
    }
}

// The direction scaled to unit length, or (0, 0, -1) when its length gives no usable reciprocal.
Vec3 unit_or_down(const Vec3& d) {
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float inverse = 1.0f / length;
    // A zero vector gives an infinite reciprocal, an overflowing length gives a reciprocal of 0,
    // and a NaN is not finite. All three take the fallback, so no NaN or infinite direction
    // reaches the uniform.
    if (!std::isfinite(inverse) || !(inverse > 0.0f)) return {0, 0, -1};
    return {d[0] * inverse, d[1] * inverse, d[2] * inverse};
}

// The distance from the eye to the edge of the light's range, and 0 inside it: a light 10 away
// with range 4 has a gap of 6. A NaN distance comes through std::max as NaN, because it is the
// first argument, and the sort in select_point_lights deals with it.
float gap_to(const ScenePointLight& light, const Vec3& eye) {
    const float dx = light.position[0] - eye[0];
    const float dy = light.position[1] - eye[1];
    const float dz = light.position[2] - eye[2];
    return std::max(std::sqrt(dx * dx + dy * dy + dz * dz) - light.range, 0.0f);
}

}  // namespace

// Lays the Frame uniform out by hand: the matrix in the first 64 bytes, rows of four floats from
// 64 to 224, then 48 bytes for each light, so light 2 starts at 224 + 96 = 320. The offsets are a
// contract with the shaders that read the buffer, so a change here needs the same change there.
std::array<uint8_t, kFrameBytes> pack_frame(const Mat4& view_proj, const SceneLighting& lighting) {
    std::array<uint8_t, kFrameBytes> out{};
    std::memcpy(out.data(), view_proj.data(), 64);
    const Vec3 sun = unit_or_down(lighting.sun_direction);
    const Vec3 second = unit_or_down(lighting.second_direction);
    const auto& sc = lighting.sun_colour;
    const auto& c2 = lighting.second_colour;
    const auto& scene = lighting.scene_colour;
    const auto& fog = lighting.fog_colour;
    const auto& eye = lighting.eye;
    put_floats(out.data() + 64, {sun[0], sun[1], sun[2], 0});
    put_floats(out.data() + 80, {sc[0], sc[1], sc[2], 1});
    put_floats(out.data() + 96, {second[0], second[1], second[2], 0});
    put_floats(out.data() + 112, {c2[0], c2[1], c2[2], 1});
    put_floats(out.data() + 128, {scene[0], scene[1], scene[2], 1});
    put_floats(out.data() + 144, {fog[0], fog[1], fog[2], 1});
    put_floats(out.data() + 160, {lighting.fog_start, lighting.fog_end, 0, 0});
    put_floats(out.data() + 176, {eye[0], eye[1], eye[2], lighting.field_of_view});
    // The first float of this row is 0 here; update_model_views overwrites the whole row for a
    // painted view, which also clears the infrared flag.
    put_floats(out.data() + 192, {0, lighting.infrared ? 1.0f : 0.0f, 0, 0});
    // select_point_lights puts the shared lights first, so these two counts divide the array:
    // entries below the first count are shared, those from there up to the second have an owner.
    put_floats(out.data() + 208, {static_cast<float>(lighting.shared_points), static_cast<float>(lighting.point_count), 0, 0});
    for (size_t i = 0; i < kMaxPointLights; ++i) {
        const ScenePointLight& p = lighting.points[i];
        uint8_t* at = out.data() + 224 + 48 * i;
        put_floats(at, {p.position[0], p.position[1], p.position[2], p.range});
        put_floats(at + 16, {p.colour[0], p.colour[1], p.colour[2], static_cast<float>(p.owner)});
        put_floats(at + 32, {p.attenuation[0], p.attenuation[1], p.attenuation[2], 0});
    }
    return out;
}

// Fills the fixed light array from a list of any length. Lights without a positive range are left
// out, lights of owner 0 come before owned ones, and each group runs from the smallest gap to the
// largest. When there are more than kMaxPointLights, the cut falls on the end of that order, so
// owned lights are lost before shared ones. Equal gaps keep the order of the input, as the sort is
// stable.
void select_point_lights(SceneLighting& lighting, std::span<const ScenePointLight> lights, const Vec3& eye) {
    struct Kept {
        const ScenePointLight* light;
        float gap;
    };
    std::vector<Kept> kept;
    for (const ScenePointLight& light : lights)
        if (light.range > 0) kept.push_back({&light, gap_to(light, eye)});
    // A NaN gap (a light at a non-finite place) sorts last, so the comparison stays a strict order.
    auto key = [](const Kept& k) { return std::isnan(k.gap) ? INFINITY : k.gap; };
    std::stable_sort(kept.begin(), kept.end(), [&](const Kept& a, const Kept& b) {
        const bool a_shared = a.light->owner == 0;
        const bool b_shared = b.light->owner == 0;
        if (a_shared != b_shared) return a_shared;
        return key(a) < key(b);
    });
    const size_t n = std::min(kept.size(), kMaxPointLights);
    // The kept pointers still refer to the caller's lights, so the span must not view this same
    // array: the fill would wipe the lights before they are copied. It also clears what an
    // earlier, longer selection left behind.
    lighting.points.fill(ScenePointLight{});
    size_t shared = 0;
    for (size_t i = 0; i < n; ++i) {
        lighting.points[i] = *kept[i].light;
        if (kept[i].light->owner == 0) ++shared;
    }
    lighting.shared_points = shared;
    lighting.point_count = n;
}

// The part of a view's rectangle that lies on the target, in whole pixels. With x = -10, w = 50
// and a target 100 wide, the visible width is min(40, 100) - max(-10, 0) = 40, starting at 0.
std::optional<ScissorRect> model_view_scissor(float x, float y, float w, float h, uint32_t width, uint32_t height) {
    const float visible_w = std::min(x + w, static_cast<float>(width)) - std::max(x, 0.0f);
    const float visible_h = std::min(y + h, static_cast<float>(height)) - std::max(y, 0.0f);
    // Written as negated comparisons so that a NaN size is refused along with one below a pixel.
    if (!(visible_w >= 1.0f) || !(visible_h >= 1.0f)) return std::nullopt;
    // Truncated to whole pixels; negatives become 0 (saturating, so no value is out of range).
    auto whole = [](float v) { return platform::saturate_cast<uint32_t>(std::trunc(v)); };
    return ScissorRect{whole(std::max(x, 0.0f)), whole(std::max(y, 0.0f)), whole(visible_w), whole(visible_h)};
}

// Cuts a viewport to the target and gives the matrix that makes the picture stay where the uncut
// viewport would have put it. Taking x = -10, w = 50 cut to 0 and 40: sx = 50 / 40 = 1.25 and tx =
// (-20 + 50 - 40) / 40 = -0.25. The right edge, ndc 1, becomes 1.25 - 0.25 = 1, which is pixel 40
// in both viewports.
std::optional<ClippedViewport> clip_viewport(float x, float y, float w, float h, uint32_t width, uint32_t height) {
    const auto rect = model_view_scissor(x, y, w, h, width, height);
    if (!rect) return std::nullopt;
    const float cx = static_cast<float>(rect->x), cy = static_cast<float>(rect->y);
    const float cw = static_cast<float>(rect->width), ch = static_cast<float>(rect->height);
    // Pixel x = x + (ndc + 1) / 2 · w must equal cx + (ndc' + 1) / 2 · cw; y runs downwards.
    const float sx = w / cw, tx = (2.0f * (x - cx) + w - cw) / cw;
    // The signs differ from those of x because ndc y points up while pixel rows count downwards.
    const float sy = h / ch, ty = (ch - 2.0f * (y - cy) - h) / ch;
    // The shifts stand in the last column, where they are multiplied by w, so they come out as
    // plain ndc offsets after the perspective divide.
    return ClippedViewport{*rect, {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1}};
}

// Column-major product: row r of column c is at c * 4 + r. The result applies b first and then a,
// which is why the viewport correction is passed as a.
Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 out{};
    for (size_t c = 0; c < 4; ++c)
        for (size_t r = 0; r < 4; ++r) {
            float sum = 0;
            for (size_t k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
    return out;
}

// The painting order of the text slots with interface layer 2 put in just before slot 4. Six slots
// give 0, 1, 2, 3, layer, 4, 5. With fewer than five slots the loop never reaches slot 4, so the
// layer is added at the end: two slots give 0, 1, layer. Either way it appears exactly once.
std::vector<int> overlay_text_order(size_t slot_count) {
    std::vector<int> order;
    for (size_t slot = 0; slot < slot_count; ++slot) {
        if (slot == 4) order.push_back(kInterfaceLayer2);
        order.push_back(static_cast<int>(slot));
    }
    if (slot_count < 5) order.push_back(kInterfaceLayer2);
    return order;
}

// Colours are already in display space, and an sRGB format would encode them a second time on
// writing. Formats other than these two come back unchanged.
Enum non_srgb_twin(Enum format) {
    switch (format) {
        case texture_format::RGBA8UnormSrgb: return texture_format::RGBA8Unorm;
        case texture_format::BGRA8UnormSrgb: return texture_format::BGRA8Unorm;
        default: return format;
    }
}

// Rounds up to the copy alignment: 100 pixels are 400 bytes and take 512, while 64 pixels are
// exactly 256 and stay so. The 4ull keeps the product in 64 bits.
uint64_t padded_row_bytes(uint32_t width) {
    const uint64_t row = 4ull * width;
    return (row + kCopyRowAlignment - 1) / kCopyRowAlignment * kCopyRowAlignment;
}

// Reads the layout, shader and target format from the renderer under construction, so create must
// have filled those three before calling it. The attribute offsets 0 and 12 have to match the
// layout of DebugVertex.
Owned<RenderPipeline> Renderer::debug_pipeline(const Gpu& gpu, const Renderer& r, const char* label, Enum topology) {
    const VertexAttribute attributes[] = {
        {nullptr, vertex_format::Float32x3, 0, 0},
        {nullptr, vertex_format::Float32x3, 12, 1},
    };
    return create_pipeline(gpu, {.label = label,
                                 .layout = r.debug_layout_.get(),
                                 .shader = r.shader_.get(),
                                 .format = r.target_format_,
                                 .attributes = attributes,
                                 .stride = sizeof(DebugVertex),
                                 .depth_compare = compare::Greater,
                                 .depth_write = true,
                                 .topology = topology});
}

// Builds only what the debug geometry needs; the setters make the other parts later. The target
// format is fixed here and goes into every pipeline, and WebGPU requires the attachment of a pass
// to have its pipelines' format, so frames must be drawn into views of this non-sRGB format.
Renderer Renderer::create(const Gpu& gpu, Enum format) {
    const Api& api = *gpu.api;
    Renderer r;
    r.target_format_ = non_srgb_twin(format);

    r.shader_ = shader_module(gpu, "shader.wgsl");

    BufferDescriptor camera{};
    camera.label = view_of("camera");
    // One 4x4 float matrix; render_frame writes it anew each frame, so it gets no first value
    // here.
    camera.size = 64;
    camera.usage = buffer_usage::Uniform | buffer_usage::CopyDst;
    r.camera_ = {api.DeviceCreateBuffer(gpu.device, &camera), api.BufferRelease};

    BindGroupLayoutEntry entry{};
    entry.binding = 0;
    entry.visibility = shader_stage::Vertex;
    entry.buffer.type = buffer_binding::Uniform;
    BindGroupLayoutDescriptor layout{};
    layout.entryCount = 1;
    layout.entries = &entry;
    r.camera_layout_ = {api.DeviceCreateBindGroupLayout(gpu.device, &layout), api.BindGroupLayoutRelease};

    BindGroupEntry bound{};
    bound.binding = 0;
    bound.buffer = r.camera_.get();
    bound.size = 64;
    BindGroupDescriptor group{};
    group.label = view_of("camera");
    group.layout = r.camera_layout_.get();
    group.entryCount = 1;
    group.entries = &bound;
    r.camera_group_ = {api.DeviceCreateBindGroup(gpu.device, &group), api.BindGroupRelease};

    const BindGroupLayout layouts[] = {r.camera_layout_.get()};
    r.debug_layout_ = create_pipeline_layout(gpu, "debug", layouts);

    r.solid_ = debug_pipeline(gpu, r, "solid", topology::TriangleList);
    r.lines_ = debug_pipeline(gpu, r, "lines", topology::LineList);
    return r;
}

// All attachments of a pass must have the same size, so the depth texture follows the target and
// is made again only when the size changes. The view is released before the texture it looks into.
void Renderer::ensure_depth(const Gpu& gpu, uint32_t width, uint32_t height) {
    if (depth_ && depth_width_ == width && depth_height_ == height) return;
    const Api& api = *gpu.api;
    depth_view_.reset();
    depth_.reset();
    TextureDescriptor texture{};
    texture.label = view_of("depth");
    texture.size = {width, height, 1};
    texture.format = texture_format::Depth32Float;
    texture.usage = texture_usage::RenderAttachment;
    depth_ = {api.DeviceCreateTexture(gpu.device, &texture), api.TextureRelease};
    depth_view_ = {api.TextureCreateView(depth_.get(), nullptr), api.TextureViewRelease};
    depth_width_ = width;
    depth_height_ = height;
}

// Makes a new buffer on each call. An empty list yields no geometry, which replaces the old one in
// the setters, so setting no vertices is the way to stop drawing them.
std::optional<Renderer::DebugGeometry> Renderer::upload_debug(const Gpu& gpu, std::span<const DebugVertex> vertices) {
    if (vertices.empty()) return std::nullopt;
    const Api& api = *gpu.api;
    BufferDescriptor descriptor{};
    descriptor.label = view_of("debug");
    descriptor.size = vertices.size_bytes();
    descriptor.usage = buffer_usage::Vertex | buffer_usage::CopyDst;
    DebugGeometry geometry{{api.DeviceCreateBuffer(gpu.device, &descriptor), api.BufferRelease},
                           static_cast<uint32_t>(vertices.size())};
    api.QueueWriteBuffer(gpu.queue, geometry.buffer.get(), 0, vertices.data(), vertices.size_bytes());
    return geometry;
}

void Renderer::set_debug_triangles(const Gpu& gpu, std::span<const DebugVertex> vertices) {
    debug_triangles_ = upload_debug(gpu, vertices);
}

void Renderer::set_debug_lines(const Gpu& gpu, std::span<const DebugVertex> vertices) {
    debug_lines_ = upload_debug(gpu, vertices);
}

namespace {

// The clear colour counts only when colour_load is Clear; passes that load the target leave it
// zeroed.
struct PassTargets {
    TextureView colour;
    Enum colour_load;
    Color clear;
    TextureView depth;
    Enum depth_load;
};

RenderPassEncoder begin_pass(const Api& api, CommandEncoder encoder, const char* label, const PassTargets& t) {
    RenderPassColorAttachment colour{};
    colour.view = t.colour;
    colour.loadOp = t.colour_load;
    colour.storeOp = store_op::Store;
    colour.clearValue = t.clear;
    RenderPassDepthStencilAttachment depth{};
    depth.view = t.depth;
    depth.depthLoadOp = t.depth_load;
    // Depth is stored because later passes may load it. The clear value 0 is the farthest depth
    // here: with the Greater comparison anything above 0 passes against it.
    depth.depthStoreOp = store_op::Store;
    depth.depthClearValue = 0.0f;
    RenderPassDescriptor pass{};
    pass.label = view_of(label);
    pass.colorAttachmentCount = 1;
    pass.colorAttachments = &colour;
    pass.depthStencilAttachment = &depth;
    return api.CommandEncoderBeginRenderPass(encoder, &pass);
}

// A pass must be ended before the command encoder can begin another one or be finished; releasing
// the handle alone would not end it.
void end_pass(const Api& api, RenderPassEncoder pass) {
    api.RenderPassEncoderEnd(pass);
    api.RenderPassEncoderRelease(pass);
}

}  // namespace

// The first pass onto the target and the only one that clears its colour. The sky goes first, with
// the clouds after the bodies so that they are painted over them, then terrain and models, and the
// debug geometry last.
void Renderer::draw_scene_pass(const Gpu& gpu, CommandEncoder encoder, TextureView target, const Color& clear) {
    const Api& api = *gpu.api;
    RenderPassEncoder pass =
        begin_pass(api, encoder, "scene", {target, load_op::Clear, clear, depth_view_.get(), load_op::Clear});
    if (dome_) draw_dome(*dome_, gpu, pass);
    if (bodies_) draw_bodies(*bodies_, gpu, pass);
    if (dome_) draw_clouds(*dome_, gpu, pass);
    if (terrain_) draw_terrain(*terrain_, gpu, pass);
    if (world_models_) draw_scene_models(*world_models_, gpu, pass);
    // The debug pipelines take group 0 as the camera. It is bound after the parts have drawn, so
    // nothing they bind can be left in its place.
    api.RenderPassEncoderSetBindGroup(pass, 0, camera_group_.get(), 0, nullptr);
    if (debug_lines_) {
        api.RenderPassEncoderSetPipeline(pass, lines_.get());
        api.RenderPassEncoderSetVertexBuffer(pass, 0, debug_lines_->buffer.get(), 0, kWholeSize);
        api.RenderPassEncoderDraw(pass, debug_lines_->count, 1, 0, 0);
    }
    if (debug_triangles_) {
        api.RenderPassEncoderSetPipeline(pass, solid_.get());
        api.RenderPassEncoderSetVertexBuffer(pass, 0, debug_triangles_->buffer.get(), 0, kWholeSize);
        api.RenderPassEncoderDraw(pass, debug_triangles_->count, 1, 0, 0);
    }
    end_pass(api, pass);
}

// Draws into the terrain's own colour and depth textures, not the target. It uses the terrain and
// its reflection without a test, so it may run only in a frame where prepare_reflection returned a
// view.
void Renderer::draw_reflection_pass(const Gpu& gpu, CommandEncoder encoder, const Color& clear) {
    const Api& api = *gpu.api;
    const ReflectionTarget& target = *terrain_->reflection;
    RenderPassEncoder pass = begin_pass(api, encoder, "reflection",
                                        {target.colour_view.get(), load_op::Clear, clear, target.depth_view.get(),
                                         load_op::Clear});
    if (dome_) draw_dome_reflection(*dome_, gpu, pass);
    draw_terrain_reflection(*terrain_, gpu, pass);
    if (world_models_ && reflected_eye_) draw_reflected_models(*world_models_, gpu, pass, *reflected_eye_);
    end_pass(api, pass);
}

// Loads both colour and depth, so the sprites go over the finished scene and its depth is there to
// test against. The caller makes sure that the sprite part exists.
void Renderer::draw_effects_pass(const Gpu& gpu, CommandEncoder encoder, TextureView target) {
    const Api& api = *gpu.api;
    RenderPassEncoder pass =
        begin_pass(api, encoder, "effects", {target, load_op::Load, {}, depth_view_.get(), load_op::Load});
    draw_sprites(*sprites_, gpu, pass);
    end_pass(api, pass);
}

void Renderer::draw_flare_pass(const Gpu& gpu, CommandEncoder encoder, TextureView target) {
    const Api& api = *gpu.api;
    RenderPassEncoder pass =
        begin_pass(api, encoder, "flare", {target, load_op::Load, {}, depth_view_.get(), load_op::Load});
    draw_flare(*flare_, gpu, pass);
    end_pass(api, pass);
}

// Layer 0 has a pass to itself because model views are drawn before and after it, and each of them
// needs a pass of its own to clear the depth.
void Renderer::draw_under_pass(const Gpu& gpu, CommandEncoder encoder, TextureView target) {
    const Api& api = *gpu.api;
    RenderPassEncoder pass =
        begin_pass(api, encoder, "hud under", {target, load_op::Load, {}, depth_view_.get(), load_op::Load});
    draw_ui_layer(*ui_, gpu, pass, 0);
    end_pass(api, pass);
}

// The last pass, painted from the bottom up: interface layer 1, HUD quads, the game font's text,
// the text slots with layer 2 among them, and layer 3 on top. Changing the order of these calls
// changes what covers what.
void Renderer::draw_overlay_pass(const Gpu& gpu, CommandEncoder encoder, TextureView target) {
    const Api& api = *gpu.api;
    RenderPassEncoder pass =
        begin_pass(api, encoder, "overlay", {target, load_op::Load, {}, depth_view_.get(), load_op::Load});
    if (ui_) draw_ui_layer(*ui_, gpu, pass, 1);
    if (hud_) draw_hud_quads(*hud_, gpu, pass);
    if (game_font_) draw_text(*game_font_, gpu, pass);
    for (const int slot : overlay_text_order(text_slots_.size())) {
        // The layer's marker must be tested before the value is used as a slot index.
        if (slot == kInterfaceLayer2) {
            if (ui_) draw_ui_layer(*ui_, gpu, pass, 2);
        } else if (const auto& part = text_slots_[static_cast<size_t>(slot)]) {
            draw_text(*part, gpu, pass);
        }
    }
    if (ui_) draw_ui_layer(*ui_, gpu, pass, 3);
    end_pass(api, pass);
}

// Writes the uniforms, records the passes and submits them, returning the running count of frames
// submitted. A queue write takes effect before commands submitted after it, so a buffer written
// twice here would show its last contents to all the passes. That is why the reflection and each
// model view have a Frame buffer of their own.
uint64_t Renderer::render_frame(const Gpu& gpu, TextureView target, uint32_t width, uint32_t height,
                                const Mat4& view_proj) {
    const Api& api = *gpu.api;
    ensure_depth(gpu, width, height);
    api.QueueWriteBuffer(gpu.queue, camera_.get(), 0, view_proj.data(), 64);

    // With fog on, the background takes the fog's colour, so geometry that has faded out
    // completely merges with it.
    const bool fogged = lighting.fog_end < kNoFog;
    const Vec3 sky = fogged ? lighting.fog_colour : Vec3{0.05f, 0.06f, 0.08f};
    const Color clear{sky[0], sky[1], sky[2], 1.0};

    for (const auto& part : text_slots_)
        if (part) write_text_screen(*part, gpu, width, height);
    if (game_font_) write_text_screen(*game_font_, gpu, width, height);

    bool reflecting = false;
    if (terrain_) {
        const auto frame = pack_frame(view_proj, lighting);
        api.QueueWriteBuffer(gpu.queue, terrain_->frame.get(), 0, frame.data(), frame.size());
        // Last frame's reflection state is dropped first. The eye is set again only if a
        // reflection view comes back, so turning reflections off leaves none behind.
        terrain_->water_active = false;
        reflected_eye_.reset();
        if (water_reflections)
            if (const auto view = prepare_reflection(*terrain_, gpu, lighting, width, height)) {
                reflecting = true;
                reflected_eye_ = view->eye;
                if (dome_) update_dome_reflection(*dome_, gpu, view->view_proj, view->eye);
                if (world_models_) {
                    api.QueueWriteBuffer(gpu.queue, world_models_->reflection_frame.get(), 0, view->frame.data(),
                                         view->frame.size());
                    world_models_->reflection_view_proj = view->view_proj;
                }
            }
    }
    // Must come before any model pass is recorded, since it begins the frame's instance stream
    // again.
    if (world_models_) update_model_uniforms(*world_models_, gpu, view_proj, lighting);
    if (preview_models_) update_model_uniforms(*preview_models_, gpu, view_proj, lighting);
    // Runs before the passes are recorded because it also writes paint colours into the instance
    // states, which the passes then stream.
    update_model_views(gpu, width, height);
    if (dome_) update_dome(*dome_, gpu, view_proj, lighting, dome_colours_);
    if (bodies_) update_bodies(*bodies_, gpu, view_proj, lighting.eye, sky_bodies_);
    // The height is raised to at least 1 so that the aspect ratio never divides by zero.
    if (flare_)
        update_flare(*flare_, gpu, view_proj, flare_input_,
                     static_cast<float>(width) / static_cast<float>(std::max<uint32_t>(height, 1)));

    CommandEncoder encoder = api.DeviceCreateCommandEncoder(gpu.device, nullptr);
    // Passes in their fixed order, each begun only when its part exists.
    if (reflecting) draw_reflection_pass(gpu, encoder, clear);
    draw_scene_pass(gpu, encoder, target, clear);
    // A pass without draws would still load and store the whole target, so these two are begun
    // only when they have something to draw.
    if (sprites_ && !sprites_->draws.empty()) draw_effects_pass(gpu, encoder, target);
    if (flare_ && !flare_->draws.empty()) draw_flare_pass(gpu, encoder, target);
    // Views marked as under the HUD come first, then interface layer 0, then the remaining views,
    // so that layer covers only the first group.
    draw_model_views(gpu, encoder, target, width, height, true);
    if (ui_) draw_under_pass(gpu, encoder, target);
    draw_model_views(gpu, encoder, target, width, height, false);
    draw_overlay_pass(gpu, encoder, target);
    CommandBuffer commands = api.CommandEncoderFinish(encoder, nullptr);
    api.QueueSubmit(gpu.queue, 1, &commands);
    api.CommandBufferRelease(commands);
    api.CommandEncoderRelease(encoder);
    return ++submissions_;
}

// Replaces the world's textures and drops the parts built over the old ones. Sprites are built
// again at once from the skin list kept by set_sprite_skins. Terrain and models are not: the
// longer overloads call this one and then add them, so calling it alone leaves a world without
// either.
void Renderer::set_world(const Gpu& gpu, std::span<const platform::WorldTexture> textures) {
    world_models_.reset();
    terrain_.reset();
    // The sky's parts hold bind groups over the old textures: the dome is built again over the
    // new ones, the sun and moon and the flare on their next input.
    std::optional<std::pair<std::vector<Vec3>, std::vector<uint32_t>>> dome_mesh;
    std::optional<platform::DomeSettings> dome_settings;
    if (dome_) {
        // The mesh has to be moved out before the reset below destroys the part that holds it; the
        // settings are copied for the same reason.
        dome_mesh.emplace(std::move(dome_->positions), std::move(dome_->index_list));
        dome_settings = dome_->settings;
    }
    dome_.reset();
    bodies_.reset();
    flare_.reset();
    const bool had_sprites = sprites_.has_value();
    sprites_.reset();
    world_textures_ = create_texture_set(gpu, textures);
    if (had_sprites) sprites_ = create_sprite_pipeline(gpu, target_format_, *world_textures_, sprite_skin_list_);
    if (dome_mesh) {
        dome_ = create_dome_pipeline(gpu, target_format_, dome_mesh->first, dome_mesh->second, *world_textures_);
        dome_->settings = *dome_settings;
    }
}

void Renderer::set_world(const Gpu& gpu, std::span<const platform::WorldTexture> textures,
                         const platform::TerrainMesh& terrain) {
    set_world(gpu, textures);
    terrain_ = create_terrain_pipelines(gpu, target_format_, terrain, *world_textures_);
}

void Renderer::set_world(const Gpu& gpu, std::span<const platform::WorldTexture> textures,
                         const platform::TerrainMesh& terrain, const platform::SceneModels& models) {
    set_world(gpu, textures, terrain);
    world_models_ = create_model_pipeline(gpu, target_format_, models, *world_textures_);
}

// Does nothing until a world with models is set. The textures are added first, so that the looks
// rebuilt after them can find the new ones.
void Renderer::add_models(const Gpu& gpu, std::span<const platform::WorldTexture> textures,
                          const platform::SceneModels& models, std::span<const size_t> indices) {
    if (!world_textures_ || !world_models_) return;
    add_textures(*world_textures_, gpu, textures);
    rebuild_model_looks(*world_models_, gpu, *world_textures_, models, indices);
}

void Renderer::set_preview_models(const Gpu& gpu, std::span<const platform::WorldTexture> textures,
                                  const platform::SceneModels& models) {
    preview_models_.reset();
    preview_textures_ = create_texture_set(gpu, textures);
    preview_models_ = create_model_pipeline(gpu, target_format_, models, *preview_textures_);
    // These views list instances by their index in the old preview set, so they go with it; the
    // caller has to set its preview views again afterwards.
    std::erase_if(model_views_, [](const ModelViewEntry& entry) { return entry.view.preview; });
}

// Instance states of the world's model part; nothing while it does not exist. The previews' part
// comes with the interface scene. Each pass streams the states it draws.
void Renderer::place_instance(const Gpu&, size_t index, const Mat4& transform, bool visible) {
    // An index past the end is passed over. The call below needs its namespace spelled out,
    // because the member of the same name hides the free function.
    if (!world_models_ || index >= world_models_->instances.size()) return;
    (void)render::place_instance(world_models_->instances[index], transform, visible);
}
void Renderer::move_instance(const Gpu&, size_t index, const Mat4& transform) {
    if (!world_models_ || index >= world_models_->instances.size()) return;
    (void)render::move_instance(world_models_->instances[index], transform);
}
void Renderer::place_preview_instance(const Gpu&, size_t index, const Mat4& transform, bool visible) {
    if (!preview_models_ || index >= preview_models_->instances.size()) return;
    (void)render::place_instance(preview_models_->instances[index], transform, visible);
}
void Renderer::set_instance_owner(const Gpu&, size_t index, uint32_t owner) {
    if (!world_models_ || index >= world_models_->instances.size()) return;
    (void)render::set_instance_owner(world_models_->instances[index], owner);
}
void Renderer::set_instance_unlit(const Gpu&, size_t index, bool unlit) {
    if (!world_models_ || index >= world_models_->instances.size()) return;
    (void)render::set_instance_unlit(world_models_->instances[index], unlit);
}

// Applies a set of placements: transforms first, then owners and unlit flags, then the models'
// phases, and the lights round the given eye. Instance and model indices out of range are passed
// over, and the lights are set even when no world models exist.
void Renderer::place_scene(const Gpu& gpu, const platform::ScenePlacements& placements) {
    for (const auto& p : placements.placed) place_instance(gpu, p.instance, p.transform, p.visible);
    for (const auto& o : placements.owners) {
        set_instance_owner(gpu, o.instance, o.owner);
        set_instance_unlit(gpu, o.instance, o.unlit);
    }
    if (world_models_)
        for (const auto& phase : placements.phases)
            if (phase.model < world_models_->models.size()) {
                world_models_->models[phase.model].phase_driven = phase.driven;
                world_models_->models[phase.model].phase = phase.phase;
            }
    set_point_lights(placements.lights, placements.eye);
}

// Needs the world's textures: before they exist the skins are not even remembered. Afterwards the
// list is kept, so that set_world can build the sprites again without the caller.
void Renderer::set_sprite_skins(const Gpu& gpu, std::span<const SpriteSkin> skins) {
    if (!world_textures_) return;
    sprites_.reset();
    sprite_skin_list_.assign(skins.begin(), skins.end());
    sprites_ = create_sprite_pipeline(gpu, target_format_, *world_textures_, skins);
}

void Renderer::set_sprites(const Gpu& gpu, std::span<const SpriteQuad> sprites, const Mat4& view_proj) {
    // The lighting is taken as it stands at this call, so it should already be set for the coming
    // frame.
    if (sprites_) upload_sprites(*sprites_, gpu, view_proj, lighting, sprites);
}

// The colours go with the old mesh. The settings of an old dome are not carried over either, so
// settings and colours are to be set after this call; without a dome both setters drop them.
void Renderer::set_dome(const Gpu& gpu, std::span<const Vec3> positions, std::span<const uint32_t> indices) {
    dome_colours_.clear();
    if (!world_textures_) return;
    dome_.reset();
    dome_ = create_dome_pipeline(gpu, target_format_, positions, indices, *world_textures_);
}

void Renderer::set_dome_settings(const platform::DomeSettings& settings) {
    if (dome_) dome_->settings = settings;
}

// The pipeline is made on the first call after the world's textures exist, and again after
// set_world has dropped it. The list itself is stored in any case.
void Renderer::set_sky_bodies(const Gpu& gpu, std::vector<SkyBody> bodies) {
    if (!bodies_ && world_textures_) bodies_ = create_body_pipeline(gpu, target_format_, *world_textures_);
    sky_bodies_ = std::move(bodies);
}

void Renderer::set_dome_colours(const Gpu&, std::vector<std::array<float, 4>> colours) {
    if (dome_) dome_colours_ = std::move(colours);
    else dome_colours_.clear();
}

// The pipeline waits for the first real input. An empty input later keeps it and only replaces
// what update_flare is given.
void Renderer::set_flare(const Gpu& gpu, std::optional<FlareInput> input) {
    if (!flare_ && input && world_textures_) flare_ = create_flare_pipeline(gpu, target_format_, *world_textures_);
    flare_input_ = std::move(input);
}

// The set in whose instance list the view's indices count, or null while that set does not exist.
const ModelPart* Renderer::view_set(const ModelView& view) const {
    return view.preview ? preview_models() : world_models();
}

void Renderer::set_model_views(const Gpu& gpu, std::vector<ModelView> views) {
    // The old entries' GPU slots, one pool per model set in list order; each new view takes the
    // last slot put into its set's pool.
    std::array<std::vector<ModelViewSlot>, 2> pools;
    // The pools are kept apart because a slot's bind group was made with the frame layout of its
    // own set. Reusing slots avoids making buffers and groups again on each call; those left over
    // are released when this function returns.
    for (ModelViewEntry& entry : model_views_) pools[entry.view.preview ? 1 : 0].push_back(std::move(entry.slot));
    model_views_.clear();
    for (ModelView& view : views) {
        const ModelPart* set = view_set(view);
        // A view whose model set does not exist is dropped here, not kept for later, so the sets
        // must be made before their views.
        if (!set) continue;
        auto& pool = pools[view.preview ? 1 : 0];
        ModelViewSlot slot;
        if (!pool.empty()) {
            slot = std::move(pool.back());
            pool.pop_back();
        } else {
            slot.frame = create_buffer(gpu, "model view frame", kFrameBytes,
                                       wgpu::buffer_usage::Uniform | wgpu::buffer_usage::CopyDst);
            const wgpu::BindGroupEntry bound[] = {buffer_binding_entry(0, slot.frame.get(), kFrameBytes)};
            slot.group = create_bind_group(gpu, "model view frame", set->frame_layout.get(), bound);
        }
        model_views_.push_back({std::move(view), std::move(slot)});
    }
}

// Writes each view's Frame before the passes are recorded. Its size arguments must equal those
// given to draw_model_views, because both work out the clipped rectangle for themselves and the
// matrix correction fits only that rectangle.
void Renderer::update_model_views(const Gpu& gpu, uint32_t width, uint32_t height) {
    const Api& api = *gpu.api;
    for (ModelViewEntry& entry : model_views_) {
        const ModelView& view = entry.view;
        ModelPart* set = view.preview ? (preview_models_ ? &*preview_models_ : nullptr)
                                      : (world_models_ ? &*world_models_ : nullptr);
        if (!set) continue;
        // The viewport is clipped to the target; the correction keeps every point on its pixel.
        const auto& v = view.viewport;
        const auto clipped = clip_viewport(v.x, v.y, v.width, v.height, width, height);
        // Without a clipped rectangle the matrix does not matter: draw_model_views finds the same
        // and skips the view.
        const Mat4 view_proj = clipped ? multiply(clipped->correction, view.view_proj) : view.view_proj;
        auto frame = pack_frame(view_proj, view.lighting);
        if (view.paint_colours) {
            put_floats(frame.data() + 192, {1, 0, 0, 0});
            // Colours pair with the listed instances by position, and whatever is left over in the
            // longer list is ignored: three instances with two colours paint the first two. The
            // paint is stored in the instance, so an instance listed in two painted views shows
            // the later view's colour in both.
            const size_t n = std::min(view.instances.size(), view.paint_colours->size());
            for (size_t i = 0; i < n; ++i) {
                const size_t at = view.instances[i];
                if (at >= set->instances.size()) continue;
                const Vec3& c = (*view.paint_colours)[i];
                set->instances[at].paint = {c[0], c[1], c[2], 1.0f};
            }
        }
        entry.slot.eye = view.lighting.eye;
        api.QueueWriteBuffer(gpu.queue, entry.slot.frame.get(), 0, frame.data(), frame.size());
    }
}

// Called twice a frame, once for each value of under_hud, and draws only the views that match.
// Each one gets its own pass, in list order.
void Renderer::draw_model_views(const Gpu& gpu, CommandEncoder encoder, TextureView target, uint32_t width,
                                uint32_t height, bool under_hud) {
    const Api& api = *gpu.api;
    for (const ModelViewEntry& entry : model_views_) {
        const ModelView& view = entry.view;
        const ModelPart* set = view_set(view);
        if (view.under_hud != under_hud || !set) continue;
        const auto& v = view.viewport;
        const auto clipped = clip_viewport(v.x, v.y, v.width, v.height, width, height);
        if (!clipped) continue;
        // Each view clears the depth: views never test against the scene, and later passes find
        // a cleared depth.
        RenderPassEncoder pass =
            begin_pass(api, encoder, "view", {target, load_op::Load, {}, depth_view_.get(), load_op::Clear});
        const ScissorRect& r = clipped->rect;
        // Viewport and scissor use the same clipped rectangle. WebGPU refuses a scissor rectangle
        // that reaches outside the attachment, so the view's own rectangle could not be used as it
        // is.
        api.RenderPassEncoderSetViewport(pass, static_cast<float>(r.x), static_cast<float>(r.y),
                                         static_cast<float>(r.width), static_cast<float>(r.height), 0.0f, 1.0f);
        api.RenderPassEncoderSetScissorRect(pass, r.x, r.y, r.width, r.height);
        draw_model_view_models(*set, gpu, pass, entry.slot.group.get(), entry.slot.eye, view.instances,
                               view.paint_colours.has_value());
        end_pass(api, pass);
    }
}

// The part is made on first use and needs no world, so it survives set_world.
void Renderer::set_hud_quads(const Gpu& gpu, std::span<const platform::HudQuad> quads) {
    if (!hud_) hud_ = create_hud_pipeline(gpu, target_format_);
    upload_hud_quads(*hud_, gpu, quads);
}

// The whole interface part is replaced, and the batches uploaded to the old one go with it, so
// set_ui_batches has to follow. smooth_ui is read while the part is built, so a change to it shows
// only after the pages are set again.
void Renderer::set_ui_pages(const Gpu& gpu, std::span<const platform::UiPage> pages) {
    ui_.reset();
    ui_ = create_ui_pipeline(gpu, target_format_, pages, smooth_ui);
}

void Renderer::set_ui_batches(const Gpu& gpu, uint32_t width, uint32_t height,
                              std::span<const platform::UiBatch> batches) {
    if (ui_) upload_ui_batches(*ui_, gpu, width, height, batches);
}

void Renderer::set_font(const Gpu& gpu, size_t slot, const platform::BitmapFont& font) {
    // Slots are few (five in play); a slot number far beyond them is a caller's fault.
    if (slot >= kMaxTextSlots) platform::panic(fmt::format("text slot {} is beyond the {} slots", slot, kMaxTextSlots));
    // Setting slot 5 on an empty list makes six entries, of which the first five stay empty and
    // draw nothing. The list only grows, and its length decides where overlay_text_order puts
    // interface layer 2.
    if (text_slots_.size() < slot + 1) text_slots_.resize(slot + 1);
    text_slots_[slot].reset();
    text_slots_[slot] = create_text_pipeline(gpu, target_format_, font, smooth_ui);
}

void Renderer::set_text(const Gpu& gpu, size_t slot, std::span<const platform::TextRun> runs) {
    // Text for a slot without a font is dropped, not kept, so the font comes first; replacing a
    // font also loses its uploaded text.
    if (slot < text_slots_.size() && text_slots_[slot]) upload_text_runs(*text_slots_[slot], gpu, runs);
}

// Kept apart from the numbered slots: the overlay pass draws this text before all of them.
void Renderer::set_game_font(const Gpu& gpu, const platform::BitmapFont& font) {
    game_font_.reset();
    game_font_ = create_text_pipeline(gpu, target_format_, font, smooth_ui);
}

void Renderer::set_game_font_text(const Gpu& gpu, std::span<const platform::TextRun> runs) {
    if (game_font_) upload_text_runs(*game_font_, gpu, runs);
}

namespace {

// Filled in by the map callback while capture_frame waits. The flag tells a callback that never
// ran from one that reported a status.
struct MapAnswer {
    bool called = false;
    Enum status = 0;
    std::string message;
};

void map_answer(Enum status, StringView message, void* answer, void*) {
    auto* out = static_cast<MapAnswer*>(answer);
    out->called = true;
    out->status = status;
    // The text is copied because the view given to a WebGPU callback is good only during the call.
    out->message = string_of(message);
}

}  // namespace

// Renders a whole frame into a texture, copies that into a mappable buffer with a second
// submission, waits for the mapping and removes the row padding. The pipelines were built for
// target_format_ and the capture texture is RGBA8Unorm, so the renderer must have been created
// with an RGBA8 format. The shared depth buffer takes the capture's size on the way, and the next
// ordinary frame sets it back.
platform::Result<CapturedFrame> Renderer::capture_frame(const Gpu& gpu, uint32_t width, uint32_t height,
                                                        const Mat4& view_proj) {
    const Api& api = *gpu.api;
    const uint32_t largest = gpu.limits.maxTextureDimension2D;
    if (width == 0 || height == 0 || width > largest || height > largest)
        return platform::fail(fmt::format("cannot capture a {}x{} frame: the GPU's textures are 1 to {} pixels a side",
                                          width, height, largest));
    // A plain RGBA texture: the Compatibility level allows no view in another format, and the
    // renderer draws display-space values through a non-sRGB view anyway.
    TextureDescriptor texture{};
    texture.label = view_of("capture");
    texture.size = {width, height, 1};
    texture.format = texture_format::RGBA8Unorm;
    texture.usage = texture_usage::RenderAttachment | texture_usage::CopySrc;
    Owned<Texture> capture{api.DeviceCreateTexture(gpu.device, &texture), api.TextureRelease};
    Owned<TextureView> view{api.TextureCreateView(capture.get(), nullptr), api.TextureViewRelease};

    render_frame(gpu, view.get(), width, height, view_proj);

    const uint64_t row = padded_row_bytes(width);
    BufferDescriptor readback{};
    readback.label = view_of("capture readback");
    // The buffer holds padded rows: a 100x50 frame needs 512 * 50 = 25600 bytes, of which 400 in
    // each row are pixels.
    readback.size = row * height;
    readback.usage = buffer_usage::MapRead | buffer_usage::CopyDst;
    Owned<Buffer> buffer{api.DeviceCreateBuffer(gpu.device, &readback), api.BufferRelease};

    CommandEncoder encoder = api.DeviceCreateCommandEncoder(gpu.device, nullptr);
    TexelCopyTextureInfo from{};
    from.texture = capture.get();
    TexelCopyBufferInfo to{};
    to.buffer = buffer.get();
    to.layout.bytesPerRow = static_cast<uint32_t>(row);
    const Extent3D extent{width, height, 1};
    api.CommandEncoderCopyTextureToBuffer(encoder, &from, &to, &extent);
    CommandBuffer commands = api.CommandEncoderFinish(encoder, nullptr);
    api.QueueSubmit(gpu.queue, 1, &commands);
    api.CommandBufferRelease(commands);
    api.CommandEncoderRelease(encoder);

    MapAnswer answer;
    // In this mode the callback runs only inside a wait on its future, so the answer on this stack
    // is written during gpu.wait below and not from some later event poll.
    CallbackInfo callback{nullptr, callback_mode::WaitAnyOnly, reinterpret_cast<void*>(&map_answer), &answer, nullptr};
    Future mapped = api.BufferMapAsync(buffer.get(), map_mode::Read, 0, static_cast<size_t>(readback.size), callback);
    // Three separate failures are told apart: the wait itself fails, the wait ends without the
    // callback having run, or the callback reports that the mapping did not succeed.
    HV_TRY_CTX(gpu.wait(mapped, kGpuWaitLimit), "cannot read the frame back");
    if (!answer.called) return platform::fail("the frame's read-back found its channel closed");
    if (answer.status != map_status::Success)
        return platform::fail(fmt::format("the frame's read-back failed: {}", answer.message));

    const auto* bytes =
        static_cast<const uint8_t*>(api.BufferGetConstMappedRange(buffer.get(), 0, static_cast<size_t>(readback.size)));
    if (!bytes) {
        api.BufferUnmap(buffer.get());
        return platform::fail("the frame's read-back gave no mapped range");
    }
    CapturedFrame frame{width, height, {}};
    const size_t tight = 4ull * width;
    frame.rgba.resize(tight * height);
    // Source rows lie `row` bytes apart and result rows `tight` bytes apart: at width 100, row 2
    // is read from byte 1024 and written to byte 800. This must finish before the unmap, which
    // makes the mapped pointer invalid.
    for (uint32_t r = 0; r < height; ++r) std::memcpy(frame.rgba.data() + tight * r, bytes + row * r, tight);
    api.BufferUnmap(buffer.get());
    return frame;
}

}  // namespace halvore::render
