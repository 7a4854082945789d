#pragma once
// The renderer: owns the GPU objects of the program's drawing and draws one frame at a time in a
// fixed sequence of passes (water reflection, scene, effects, flare, model views, interface).
// Depth is reversed everywhere: depth targets clear to 0 and tested pipelines pass on Greater.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/error.hpp"
#include "platform/font.hpp"
#include "platform/texture.hpp"
#include "platform/ui_draw.hpp"
#include "render/body.hpp"
#include "render/dome.hpp"
#include "render/flare.hpp"
#include "render/gpu.hpp"
#include "render/hud.hpp"
#include "render/instances.hpp"
#include "render/resources.hpp"
#include "render/models.hpp"
#include "render/sprites.hpp"
#include "render/terrain.hpp"
#include "render/ui.hpp"
#include "render/webgpu.hpp"

namespace halvore::render {

inline constexpr Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
using platform::kMaxPointLights;
using platform::kNoFog;
// Text slots a renderer may hold: 0 to 4 in play, a few to spare.
inline constexpr size_t kMaxTextSlots = 16;
inline constexpr size_t kFrameBytes = 3296;

using platform::SceneLighting;
using platform::ScenePointLight;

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


using platform::FlareInput;
using platform::FlareSkin;
using platform::kMaxSkyBodies;
using platform::SkyBody;
using platform::TextureRef;

struct Viewport {
    float x = 0, y = 0, width = 0, height = 0;  // window pixels
};

// A model preview drawn into a rectangle of the window.
struct ModelView {
    SceneLighting lighting;
    Mat4 view_proj = kIdentity;
    Viewport viewport;
    std::optional<std::vector<Vec3>> paint_colours;  // present: the listed instances drawn flat in these
    std::vector<size_t> instances;                   // instance slots of the view's model set, in order
    bool preview = false;                            // the preview set, else the world's
    bool under_hud = false;                          // drawn before "hud under", else before "overlay"
};

// A stored model view with its GPU frame slot: the view's `Frame` uniform, its bind group on the
// set's frame layout, and the eye its transparent draws are sorted from.
struct ModelViewSlot {
    Owned<wgpu::Buffer> frame;
    Owned<wgpu::BindGroup> group;
    Vec3 eye{0, 0, 0};
};
struct ModelViewEntry {
    ModelView view;
    ModelViewSlot slot;
};

// a × b, four columns of four each.
Mat4 multiply(const Mat4& a, const Mat4& b);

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

    // The world's textures: a new texture set replacing the old one. Terrain and models arrive
    // with their own parts; until then the world draws no ground and no models. A dome is kept
    // (built over the new textures, its colours kept); the sun and moon and the flare are built
    // again on their next input.
    void set_world(const Gpu& gpu, std::span<const platform::WorldTexture> textures);
    // The world with its landscape: the texture set and the terrain part built over it.
    void set_world(const Gpu& gpu, std::span<const platform::WorldTexture> textures,
                   const platform::TerrainMesh& terrain);
    // ... and with its models: the world's model part and one instance slot per instance.
    void set_world(const Gpu& gpu, std::span<const platform::WorldTexture> textures,
                   const platform::TerrainMesh& terrain, const platform::SceneModels& models);
    // Uploads the new textures and rebuilds the looks of the listed models from `models`.
    void add_models(const Gpu& gpu, std::span<const platform::WorldTexture> textures,
                    const platform::SceneModels& models, std::span<const size_t> indices);
    // The previews' textures and models, as set_world builds the world's; drops the model views
    // of the preview set (those of the world set stay, in order).
    void set_preview_models(const Gpu& gpu, std::span<const platform::WorldTexture> textures,
                            const platform::SceneModels& models);
    // Instance slots of the world's and the previews' model parts (Instance uniforms written as
    // instances.hpp decides); nothing while the part does not exist, as now.
    void place_instance(const Gpu& gpu, size_t index, const Mat4& transform, bool visible);
    void move_instance(const Gpu& gpu, size_t index, const Mat4& transform);
    void place_preview_instance(const Gpu& gpu, size_t index, const Mat4& transform, bool visible);
    void set_instance_owner(const Gpu& gpu, size_t index, uint32_t owner);
    void set_instance_unlit(const Gpu& gpu, size_t index, bool unlit);
    // One frame's placements of the scene: transforms and visibility, owners and interior flags,
    // device phases of the models, and the point lights.
    void place_scene(const Gpu& gpu, const platform::ScenePlacements& placements);
    // Needs world textures: a new sprite part over these skins, replacing the old one.
    void set_sprite_skins(const Gpu& gpu, std::span<const SpriteSkin> skins);
    // This frame's sprites, drawn in the "effects" pass with the renderer's lighting; only while
    // the sprite part exists.
    void set_sprites(const Gpu& gpu, std::span<const SpriteQuad> sprites, const Mat4& view_proj);
    // Needs world textures: the sky dome's mesh (positions about the eye, z up), replacing the old
    // dome; the dome colours are emptied.
    void set_dome(const Gpu& gpu, std::span<const Vec3> positions, std::span<const uint32_t> indices);
    void set_dome_settings(const platform::DomeSettings& settings);
    // The sun and moon part is built on the first call once world textures exist; only the first
    // four bodies are drawn.
    void set_sky_bodies(const Gpu& gpu, std::vector<SkyBody> bodies);
    // Kept only while a dome exists.
    void set_dome_colours(const Gpu& gpu, std::vector<std::array<float, 4>> colours);
    // The flare part is built on the first input once world textures exist.
    void set_flare(const Gpu& gpu, std::optional<FlareInput> input);
    // Views whose model set is absent are dropped; GPU slots are recycled per model set.
    void set_model_views(const Gpu& gpu, std::vector<ModelView> views);
    const std::vector<ModelViewEntry>& model_views() const { return model_views_; }

    void set_hud_quads(const Gpu& gpu, std::span<const platform::HudQuad> quads);
    void set_ui_pages(const Gpu& gpu, std::span<const platform::UiPage> pages);
    // Does nothing before the first set_ui_pages.
    void set_ui_batches(const Gpu& gpu, uint32_t width, uint32_t height, std::span<const platform::UiBatch> batches);
    // Grows the slot list to slot + 1 (new slots empty) and puts a new text part in the slot.
    void set_font(const Gpu& gpu, size_t slot, const platform::BitmapFont& font);
    // Does nothing on a slot that holds no font.
    void set_text(const Gpu& gpu, size_t slot, std::span<const platform::TextRun> runs);
    void set_game_font(const Gpu& gpu, const platform::BitmapFont& font);
    void set_game_font_text(const Gpu& gpu, std::span<const platform::TextRun> runs);

    const ModelPart* world_models() const { return world_models_ ? &*world_models_ : nullptr; }
    const ModelPart* preview_models() const { return preview_models_ ? &*preview_models_ : nullptr; }
    const TerrainPart* terrain() const { return terrain_ ? &*terrain_ : nullptr; }
    const TextureSet* world_textures() const { return world_textures_ ? &*world_textures_ : nullptr; }
    const TextureSet* preview_textures() const { return preview_textures_ ? &*preview_textures_ : nullptr; }
    const UiPart* ui() const { return ui_ ? &*ui_ : nullptr; }
    const HudPart* hud() const { return hud_ ? &*hud_ : nullptr; }
    size_t text_slot_count() const { return text_slots_.size(); }
    const TextPart* text_slot(size_t slot) const {
        return slot < text_slots_.size() && text_slots_[slot] ? &*text_slots_[slot] : nullptr;
    }
    const TextPart* game_font() const { return game_font_ ? &*game_font_ : nullptr; }
    const std::vector<SkyBody>& sky_bodies() const { return sky_bodies_; }
    const std::optional<FlareInput>& flare_input() const { return flare_input_; }
    const std::vector<std::array<float, 4>>& dome_colours() const { return dome_colours_; }
    const DomePart* dome() const { return dome_ ? &*dome_ : nullptr; }
    const BodyPart* bodies() const { return bodies_ ? &*bodies_ : nullptr; }
    const FlarePart* flare() const { return flare_ ? &*flare_ : nullptr; }
    size_t model_view_count() const { return model_views_.size(); }
    size_t sprite_skin_count() const { return sprites_ ? sprites_->skins.size() : 0; }
    const SpritePart* sprites() const { return sprites_ ? &*sprites_ : nullptr; }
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
    void draw_under_pass(const Gpu& gpu, wgpu::CommandEncoder encoder, wgpu::TextureView target);

    std::optional<TextureSet> world_textures_;
    std::optional<TerrainPart> terrain_;
    std::optional<ModelPart> world_models_;
    std::optional<Vec3> reflected_eye_;
    void draw_reflection_pass(const Gpu& gpu, wgpu::CommandEncoder encoder, const wgpu::Color& clear);
    std::optional<TextureSet> preview_textures_;
    std::optional<ModelPart> preview_models_;
    const ModelPart* view_set(const ModelView& view) const;
    void update_model_views(const Gpu& gpu, uint32_t width, uint32_t height);
    void draw_model_views(const Gpu& gpu, wgpu::CommandEncoder encoder, wgpu::TextureView target, uint32_t width,
                          uint32_t height, bool under_hud);
    std::optional<SpritePart> sprites_;
    std::vector<SpriteSkin> sprite_skin_list_;  // built again over a new texture set
    void draw_effects_pass(const Gpu& gpu, wgpu::CommandEncoder encoder, wgpu::TextureView target);
    std::vector<SkyBody> sky_bodies_;
    std::optional<DomePart> dome_;
    std::optional<BodyPart> bodies_;
    std::optional<FlarePart> flare_;
    void draw_flare_pass(const Gpu& gpu, wgpu::CommandEncoder encoder, wgpu::TextureView target);
    std::vector<std::array<float, 4>> dome_colours_;
    std::optional<FlareInput> flare_input_;
    std::vector<ModelViewEntry> model_views_;
    std::vector<std::optional<TextPart>> text_slots_;
    std::optional<TextPart> game_font_;
    std::optional<UiPart> ui_;
    std::optional<HudPart> hud_;
    uint64_t submissions_ = 0;
};

}  // namespace halvore::render
