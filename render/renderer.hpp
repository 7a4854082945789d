#pragma once
// The renderer: owns the GPU objects of the program's drawing and draws one frame at a time in a
// fixed sequence of passes (water reflection, scene, effects, flare, model views, interface).
// Depth is reversed everywhere: depth targets clear to 0 and tested pipelines pass on Greater.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/error.hpp"
#include "render/gpu.hpp"
#include "render/webgpu.hpp"

namespace halvore::render {

using Mat4 = std::array<float, 16>;  // four columns of four
using Vec3 = std::array<float, 3>;

inline constexpr Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
inline constexpr float kNoFog = 3.4028235e38f;
inline constexpr size_t kMaxPointLights = 64;
inline constexpr size_t kFrameBytes = 3296;

struct ScenePointLight {
    Vec3 position{0, 0, 0};
    float range = 0;
    Vec3 colour{0, 0, 0};
    Vec3 attenuation{1, 0, 0};  // constant, linear, quadratic
    uint32_t owner = 0;         // 0 lights everything; otherwise only instances of that owner
};

struct SceneLighting {
    Vec3 sun_direction{-0.35f, -0.45f, -0.82f};
    Vec3 sun_colour{0.85f, 0.85f, 0.8f};
    Vec3 second_direction{0, 0, -1};
    Vec3 second_colour{0, 0, 0};
    double clock_ms = 0;
    std::array<ScenePointLight, kMaxPointLights> points{};
    size_t shared_points = 0;
    size_t point_count = 0;
    Vec3 scene_colour{0.2f, 0.2f, 0.2f};
    Vec3 fog_colour{0.05f, 0.06f, 0.08f};
    float fog_start = 0;
    float fog_end = kNoFog;
    Vec3 eye{0, 0, 0};
    float field_of_view = 1.3f;
    bool infrared = false;
};

// The 3296 bytes of the WGSL `Frame` uniform that the lit pipelines read.
std::array<uint8_t, kFrameBytes> pack_frame(const Mat4& view_proj, const SceneLighting& lighting);

// Keeps the lit point lights nearest to the eye, shared (owner 0) lights first, into `lighting`.
void select_point_lights(SceneLighting& lighting, std::span<const ScenePointLight> lights, const Vec3& eye);

// The format the renderer draws in for a target of `format`: an sRGB format's plain twin.
wgpu::Enum non_srgb_twin(wgpu::Enum format);

// The scissor of a model view whose viewport (x, y, w, h, window pixels) may reach past the
// window; none when less than a pixel of it is inside, and the view then begins no pass.
struct ScissorRect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScissorRect&) const = default;
};
std::optional<ScissorRect> model_view_scissor(float x, float y, float w, float h, uint32_t width, uint32_t height);

// A model view's viewport clipped to the target, as the Compatibility level requires: the
// visible part (the scissor's rectangle) becomes the viewport, and `correction` × the view's
// view-projection keeps every point on the pixel it had in the unclipped viewport.
struct ClippedViewport {
    ScissorRect rect;
    Mat4 correction;
};
std::optional<ClippedViewport> clip_viewport(float x, float y, float w, float h, uint32_t width, uint32_t height);

// The order of the overlay's text: slot numbers, with kInterfaceLayer2 where interface layer 2 is
// drawn (just before slot 4, or after the last slot when there are fewer than five).
inline constexpr int kInterfaceLayer2 = -1;
std::vector<int> overlay_text_order(size_t slot_count);

// A vertex of the debug pipelines: position and colour, 24 bytes.
struct DebugVertex {
    Vec3 position;
    Vec3 colour;
};

// Captured pixels: width × height × 4 bytes of RGBA, top row first, no padding.
struct CapturedFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// Bytes per row of a read-back copy: 4 × width rounded up to the copy alignment of 256.
uint64_t padded_row_bytes(uint32_t width);

// A GPU object released through the API's function when its owner goes.
template <class T>
class Owned {
public:
    Owned() = default;
    Owned(T handle, void (*release)(T)) : handle_(handle), release_(release) {}
    Owned(Owned&& other) noexcept : handle_(other.handle_), release_(other.release_) { other.handle_ = nullptr; }
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.handle_;
            release_ = other.release_;
            other.handle_ = nullptr;
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    T get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset() {
        if (handle_ && release_) release_(handle_);
        handle_ = nullptr;
    }

private:
    T handle_ = nullptr;
    void (*release_)(T) = nullptr;
};

class Renderer {
public:
    // Builds the debug pipelines for targets of `format` (an sRGB format draws through its twin).
    static Renderer create(const Gpu& gpu, wgpu::Enum format);

    // Encodes and submits one frame into `target` (a view in `target_format`); returns the serial
    // of its submission.
    uint64_t render_frame(const Gpu& gpu, wgpu::TextureView target, uint32_t width, uint32_t height,
                          const Mat4& view_proj);

    // Renders one frame off screen at this size and reads it back.
    platform::Result<CapturedFrame> capture_frame(const Gpu& gpu, uint32_t width, uint32_t height,
                                                  const Mat4& view_proj);

    void set_point_lights(std::span<const ScenePointLight> lights, const Vec3& eye) {
        select_point_lights(lighting, lights, eye);
    }
    // Debug geometry drawn at the end of the scene pass; an empty list removes it.
    void set_debug_triangles(const Gpu& gpu, std::span<const DebugVertex> vertices);
    void set_debug_lines(const Gpu& gpu, std::span<const DebugVertex> vertices);

    wgpu::Enum target_format() const { return target_format_; }
    uint64_t submissions() const { return submissions_; }

    SceneLighting lighting;
    bool smooth_ui = false;
    bool water_reflections = true;

private:
    struct DebugGeometry {
        Owned<wgpu::Buffer> buffer;
        uint32_t count = 0;
    };

    static Owned<wgpu::RenderPipeline> debug_pipeline(const Gpu& gpu, const Renderer& r, const char* label,
                                                      wgpu::Enum topology);
    void ensure_depth(const Gpu& gpu, uint32_t width, uint32_t height);
    void draw_scene_pass(const Gpu& gpu, wgpu::CommandEncoder encoder, wgpu::TextureView target,
                         const wgpu::Color& clear);
    void draw_overlay_pass(const Gpu& gpu, wgpu::CommandEncoder encoder, wgpu::TextureView target);
    std::optional<DebugGeometry> upload_debug(const Gpu& gpu, std::span<const DebugVertex> vertices);

    wgpu::Enum target_format_ = 0;
    Owned<wgpu::Texture> depth_;
    Owned<wgpu::TextureView> depth_view_;
    uint32_t depth_width_ = 0;
    uint32_t depth_height_ = 0;
    Owned<wgpu::ShaderModule> shader_;
    Owned<wgpu::BindGroupLayout> camera_layout_;
    Owned<wgpu::PipelineLayout> debug_layout_;
    Owned<wgpu::RenderPipeline> solid_;
    Owned<wgpu::RenderPipeline> lines_;
    Owned<wgpu::Buffer> camera_;
    Owned<wgpu::BindGroup> camera_group_;
    std::optional<DebugGeometry> debug_triangles_;
    std::optional<DebugGeometry> debug_lines_;
    uint64_t submissions_ = 0;
};

}  // namespace halvore::render
