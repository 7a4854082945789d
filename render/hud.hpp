#pragma once
// The two small pipelines of the "overlay" pass: flat quads in normalised device coordinates
// (fades, bars, backdrops) and text runs in one bitmap font. Both expand their input into plain
// triangle lists on the processor and draw it in one call. Text is laid out by the shared layout
// of platform/font and placed in whole pixels from its anchor by text.wgsl.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/font.hpp"
#include "platform/ui_draw.hpp"
#include "render/resources.hpp"

namespace halvore::render {

struct HudVertex {
    float position[2];
    float colour[4];
};
static_assert(sizeof(HudVertex) == 24);

struct TextVertex {
    float anchor[2];
    float offset[2];  // pixels right and down from the anchor
    float uv[2];
    float colour[4];
};
static_assert(sizeof(TextVertex) == 40);

struct HudPart {
    Owned<wgpu::ShaderModule> shader;
    Owned<wgpu::PipelineLayout> layout;
    Owned<wgpu::RenderPipeline> pipeline;
    VertexStore vertices;
};

struct TextPart {
    platform::BitmapFont font;
    std::vector<TextVertex> scratch;  // this frame's vertices, kept to spare the allocation
    Owned<wgpu::ShaderModule> shader;
    Owned<wgpu::Texture> atlas;
    Owned<wgpu::TextureView> atlas_view;
    Owned<wgpu::Sampler> sampler;
    Owned<wgpu::Buffer> screen;
    Owned<wgpu::BindGroupLayout> group_layout;
    Owned<wgpu::BindGroup> group;
    Owned<wgpu::PipelineLayout> layout;
    Owned<wgpu::RenderPipeline> pipeline;
    VertexStore vertices;
};

// Six vertices per quad: a, (b.x, a.y), b, a, b, (a.x, b.y).
std::vector<HudVertex> hud_vertices(std::span<const platform::HudQuad> quads);
// Six vertices per glyph quad of every run, in run order.
void text_vertices(const platform::BitmapFont& font, std::span<const platform::TextRun> runs,
                   std::vector<TextVertex>& out);

HudPart create_hud_pipeline(const Gpu& gpu, wgpu::Enum format);
void upload_hud_quads(HudPart& part, const Gpu& gpu, std::span<const platform::HudQuad> quads);
void draw_hud_quads(const HudPart& part, const Gpu& gpu, wgpu::RenderPassEncoder pass);

// An atlas that the device cannot hold, or whose bytes do not match its size, becomes one
// transparent texel: the font then draws nothing but still lays text out.
TextPart create_text_pipeline(const Gpu& gpu, wgpu::Enum format, const platform::BitmapFont& font, bool smooth);
void upload_text_runs(TextPart& part, const Gpu& gpu, std::span<const platform::TextRun> runs);
// The 16-byte `Screen` = (width, height, 0, 0), written every frame.
void write_text_screen(const TextPart& part, const Gpu& gpu, uint32_t width, uint32_t height);
void draw_text(const TextPart& part, const Gpu& gpu, wgpu::RenderPassEncoder pass);

}  // namespace halvore::render
