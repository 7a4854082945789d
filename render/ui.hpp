#pragma once
// Interface art: triangles in window pixels over the interface pages, or in flat colour, drawn in
// four layers (0 in the "hud under" pass, 1 to 3 in the "overlay" pass), each batch with the alpha
// or the additive blend. All pages share one 2-D texture array of S × S layers (S the largest
// page side), each page in the top-left corner of its layer, plus one opaque white layer after
// them for flat colour, so a whole frame needs one bind group and one vertex buffer.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/ui_draw.hpp"
#include "render/resources.hpp"

namespace halvore::render {

// One vertex of ui.wgsl, 36 bytes.
struct UiGpuVertex {
    float x, y;  // window pixels
    float u, v;  // page pixels
    uint32_t layer;
    float colour[4];
};
static_assert(sizeof(UiGpuVertex) == 36);

struct UiRange {
    uint8_t blend = 0;
    uint8_t layer = 0;
    uint32_t first = 0;
    uint32_t end = 0;  // exclusive
    bool operator==(const UiRange&) const = default;
};

struct UiPart {
    Owned<wgpu::Texture> pages;
    Owned<wgpu::TextureView> pages_view;
    Owned<wgpu::Sampler> sampler;
    Owned<wgpu::Buffer> screen;
    Owned<wgpu::BindGroupLayout> layout;
    Owned<wgpu::BindGroup> group;
    Owned<wgpu::ShaderModule> shader;
    Owned<wgpu::PipelineLayout> pipeline_layout;
    Owned<wgpu::RenderPipeline> pipelines[2];  // "ui alpha", "ui add", indexed by a batch's blend
    VertexStore vertices;
    std::vector<UiRange> ranges;
    std::vector<UiGpuVertex> scratch;  // this frame's vertices, kept to spare the allocation
    uint32_t page_size = 1;    // S
    uint32_t white_layer = 0;  // W, the number of pages
};

// The vertices and ranges of a frame's batches: textured vertices keep their page, flat ones read
// the white layer's centre. A batch's blend above 1 draws as the additive blend.
void convert_ui_batches(std::span<const platform::UiBatch> batches, uint32_t white_layer,
                        std::vector<UiGpuVertex>& vertices, std::vector<UiRange>& ranges);

// S is the largest side of the pages that are drawn: a page whose bytes do not match its size,
// or that the device cannot hold, is left out (its layer stays transparent black) and does not
// size the array.
UiPart create_ui_pipeline(const Gpu& gpu, wgpu::Enum format, std::span<const platform::UiPage> pages, bool smooth);
void upload_ui_batches(UiPart& part, const Gpu& gpu, uint32_t width, uint32_t height,
                       std::span<const platform::UiBatch> batches);
void draw_ui_layer(const UiPart& part, const Gpu& gpu, wgpu::RenderPassEncoder pass, uint8_t layer);

}  // namespace halvore::render
