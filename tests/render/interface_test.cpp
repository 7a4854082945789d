// The interface's drawing, checked pixel by pixel in headless captures: text in a synthetic font at
// its pixel positions, flat quads' edges, the order of layers, quads and text slots, both blends,
// and interface pages in their array. Every capture is also written as a PNG file under the build
// folder (captures/) for a person to look at.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "render/png.hpp"
#include "render/renderer.hpp"
#include "tests/render/gpu_fixture.hpp"
#include "tests/support/bitmap_font_fixture.hpp"

namespace halvore::render {
namespace {

using platform::BitmapFont;
using platform::HudQuad;
using platform::TextRun;
using platform::UiBatch;
using platform::UiPage;
using platform::UiVertex;
using Pixel = std::array<uint8_t, 4>;

constexpr Pixel kClear{13, 15, 20, 255};

std::filesystem::path capture_dir() {
    return std::filesystem::path(HALVORE_EXE).parent_path() / "captures";
}

class InterfaceTest : public test::GpuTest {
protected:
    Renderer make() { return Renderer::create(gpu(), wgpu::texture_format::RGBA8UnormSrgb); }

    CapturedFrame capture(Renderer& renderer, uint32_t w, uint32_t h, const std::string& name) {
        auto frame = renderer.capture_frame(gpu(), w, h, kIdentity);
        EXPECT_TRUE(frame) << frame.error().report();
        if (!frame) return {};
        std::filesystem::create_directories(capture_dir());
        const auto written = write_screenshot_png(capture_dir() / (name + ".png"), w, h, frame->rgba);
        EXPECT_TRUE(written) << written.error().report();
        return std::move(*frame);
    }
};

Pixel at(const CapturedFrame& f, uint32_t x, uint32_t y) {
    const uint8_t* p = &f.rgba[(size_t{y} * f.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Compares a whole capture with `want(x, y)`; reports the first few differences.
template <class F>
void expect_picture(const CapturedFrame& frame, F want) {
    int reported = 0;
    for (uint32_t y = 0; y < frame.height; ++y)
        for (uint32_t x = 0; x < frame.width; ++x) {
            const Pixel got = at(frame, x, y), expected = want(x, y);
            if (got != expected && reported++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": got " << int(got[0]) << " " << int(got[1]) << " "
                              << int(got[2]) << " " << int(got[3]) << ", want " << int(expected[0]) << " "
                              << int(expected[1]) << " " << int(expected[2]) << " " << int(expected[3]);
        }
    EXPECT_EQ(reported, 0);
}

bool glyph_texel(uint32_t x, uint32_t y) { return halvore::test::synthetic_glyph_texel(x, y); }
BitmapFont synthetic_font() { return halvore::test::synthetic_bitmap_font(); }

// The normalised device coordinates of window pixel (x, y).
std::array<float, 2> ndc(float x, float y, float w, float h) { return {2 * x / w - 1, 1 - 2 * y / h}; }

UiBatch flat_rect(float x0, float y0, float x1, float y1, std::array<float, 4> colour, uint8_t layer,
                  uint8_t blend = 0) {
    UiBatch b;
    b.blend = blend;
    b.layer = layer;
    const UiVertex corners[4] = {{0, 0, x0, y0, 0, 0, colour}, {0, 0, x1, y0, 0, 0, colour},
                                 {0, 0, x1, y1, 0, 0, colour}, {0, 0, x0, y1, 0, 0, colour}};
    for (int i : {0, 1, 2, 0, 2, 3}) b.vertices.push_back(corners[i]);
    return b;
}

UiBatch page_rect(float x0, float y0, float x1, float y1, uint16_t page, float u0, float v0, float u1, float v1) {
    UiBatch b;
    const std::array<float, 4> white{1, 1, 1, 1};
    const UiVertex corners[4] = {{1, page, x0, y0, u0, v0, white}, {1, page, x1, y0, u1, v0, white},
                                 {1, page, x1, y1, u1, v1, white}, {1, page, x0, y1, u0, v1, white}};
    for (int i : {0, 1, 2, 0, 2, 3}) b.vertices.push_back(corners[i]);
    return b;
}

TEST_F(InterfaceTest, TextRunsLandOnTheirPixels) {
    struct Case {
        const char* name;
        uint32_t w, h;
        std::array<float, 2> anchor;
        uint32_t x0, y0;  // where the anchor lands
    };
    // The second case anchors at the centre of an odd-sized window: the half-pixel point rounds
    // to the pixel right of and below it.
    const Case cases[] = {{"text_at_pixel", 64, 32, ndc(10, 5, 64, 32), 10, 5},
                          {"text_odd_centre", 65, 33, {0, 0}, 33, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renderer renderer = make();
        renderer.set_font(gpu(), 2, synthetic_font());
        // "A A": the space makes no quad but advances; the second glyph starts 12 pixels on.
        const TextRun run{.text = "A A", .anchor = c.anchor, .colour = {1, 0, 1, 1}};
        renderer.set_text(gpu(), 2, std::span(&run, 1));
        const CapturedFrame frame = capture(renderer, c.w, c.h, c.name);
        expect_picture(frame, [&](uint32_t x, uint32_t y) {
            if (y >= c.y0 && y < c.y0 + 8)
                for (uint32_t start : {c.x0, c.x0 + 12})
                    if (x >= start && x < start + 4 && glyph_texel(x - start, y - c.y0)) return Pixel{255, 0, 255, 255};
            return kClear;
        });
    }
}

TEST_F(InterfaceTest, ScaledTextKeepsHardEdgesUnlessTheInterfaceIsSmooth) {
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        Renderer renderer = make();
        renderer.smooth_ui = smooth;
        renderer.set_font(gpu(), 0, synthetic_font());
        const TextRun run{.text = "A", .anchor = ndc(2, 2, 16, 20), .colour = {1, 1, 1, 1}, .scale = 2};
        renderer.set_text(gpu(), 0, std::span(&run, 1));
        const CapturedFrame frame = capture(renderer, 16, 20, smooth ? "text_scaled_smooth" : "text_scaled");
        if (!smooth) {
            // Every texel becomes a 2 × 2 block.
            expect_picture(frame, [](uint32_t x, uint32_t y) {
                const bool inside = x >= 2 && x < 10 && y >= 2 && y < 18;
                return inside && glyph_texel((x - 2) / 2, (y - 2) / 2) ? Pixel{255, 255, 255, 255} : kClear;
            });
        } else {
            // Filtered: some glyph pixels are blends of white and the transparent background.
            bool blended = false;
            for (uint32_t i = 0; i < 16 * 20; ++i) {
                const Pixel p = at(frame, i % 16, i / 16);
                blended = blended || (p[0] > kClear[0] && p[0] < 255);
            }
            EXPECT_TRUE(blended);
        }
    }
}

TEST_F(InterfaceTest, FlatQuadsCoverTheirPixelsWhicheverCornersComeFirst) {
    Renderer renderer = make();
    // Pixels 16..39 across and 8..19 down of a 64 × 32 window, the corners in both orders.
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        HudQuad quad{{0, 1, 0, 1}, ndc(16, 8, 64, 32), ndc(40, 20, 64, 32)};
        if (swapped) std::swap(quad.corner_a, quad.corner_b);
        renderer.set_hud_quads(gpu(), std::span(&quad, 1));
        const CapturedFrame frame = capture(renderer, 64, 32, swapped ? "hud_quad_swapped" : "hud_quad");
        expect_picture(frame, [](uint32_t x, uint32_t y) {
            return x >= 16 && x < 40 && y >= 8 && y < 20 ? Pixel{0, 255, 0, 255} : kClear;
        });
    }
    // An empty list draws nothing and keeps the buffer.
    renderer.set_hud_quads(gpu(), {});
    ASSERT_NE(renderer.hud(), nullptr);
    EXPECT_EQ(renderer.hud()->vertices.count, 0u);
    EXPECT_TRUE(renderer.hud()->vertices.buffer);
    expect_picture(capture(renderer, 8, 8, "hud_empty"), [](uint32_t, uint32_t) { return kClear; });
}

TEST_F(InterfaceTest, BothBlendsOverKnownBackgrounds) {
    Renderer renderer = make();
    renderer.set_ui_pages(gpu(), {});
    // Left: alpha blend of (1, 0, 0, 0.6) over white. Right: additive (0.8, 0.4, 0, 0.5) over grey 0.2.
    const UiBatch batches[] = {
        flat_rect(0, 0, 8, 8, {1, 1, 1, 1}, 1),          flat_rect(8, 0, 16, 8, {0.2f, 0.2f, 0.2f, 1}, 1),
        flat_rect(0, 0, 8, 8, {1, 0, 0, 0.6f}, 1, 0),    flat_rect(8, 0, 16, 8, {0.8f, 0.4f, 0, 0.5f}, 1, 1),
    };
    renderer.set_ui_batches(gpu(), 16, 8, batches);
    expect_picture(capture(renderer, 16, 8, "ui_blends"), [](uint32_t x, uint32_t) {
        return x < 8 ? Pixel{255, 102, 102, 255} : Pixel{153, 102, 51, 255};
    });
}

TEST_F(InterfaceTest, LayersQuadsAndTextSlotsDrawInTheirOrder) {
    Renderer renderer = make();
    renderer.set_ui_pages(gpu(), {});
    const std::array<float, 4> white{1, 1, 1, 1}, red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1},
        grey{0.2f, 0.2f, 0.2f, 1};
    // Columns of 8 pixels in a 48 × 8 window:
    //   0: layer 1 red over layer 0 white ("hud under" comes first)           -> red
    //   1: a HUD quad (yellow) over layer 1 red                               -> yellow
    //   2: layer 2 green over the HUD quad                                    -> green
    //   3: layer 3 blue, pushed first, under nothing: layer 2 green is older  -> blue
    //   4: two layer-1 batches, grey then red: push order holds within a layer -> red
    //   5: slot 4's text over layer 2 green, slot 1's text under it           -> text
    const UiBatch batches[] = {
        flat_rect(24, 0, 32, 8, blue, 3),  flat_rect(0, 0, 8, 8, white, 0),  flat_rect(0, 0, 16, 8, red, 1),
        flat_rect(16, 0, 32, 8, green, 2), flat_rect(32, 0, 40, 8, grey, 1), flat_rect(32, 0, 40, 8, red, 1),
        flat_rect(40, 0, 48, 8, green, 2),
    };
    renderer.set_ui_batches(gpu(), 48, 8, batches);
    const HudQuad quad{{1, 1, 0, 1}, ndc(8, 0, 48, 8), ndc(24, 8, 48, 8)};
    renderer.set_hud_quads(gpu(), std::span(&quad, 1));
    renderer.set_font(gpu(), 1, synthetic_font());
    renderer.set_font(gpu(), 4, synthetic_font());
    const TextRun under{.text = "A", .anchor = ndc(40, 0, 48, 8), .colour = {0, 0, 0, 1}};
    const TextRun over{.text = "A", .anchor = ndc(44, 0, 48, 8), .colour = {1, 0, 1, 1}};
    renderer.set_text(gpu(), 1, std::span(&under, 1));
    renderer.set_text(gpu(), 4, std::span(&over, 1));
    expect_picture(capture(renderer, 48, 8, "layer_order"), [](uint32_t x, uint32_t y) {
        switch (x / 8) {
            case 0: return Pixel{255, 0, 0, 255};
            case 1: return Pixel{255, 255, 0, 255};
            case 2: return Pixel{0, 255, 0, 255};
            case 3: return Pixel{0, 0, 255, 255};
            case 4: return Pixel{255, 0, 0, 255};
            default: return x >= 44 && glyph_texel(x - 44, y) ? Pixel{255, 0, 255, 255} : Pixel{0, 255, 0, 255};
        }
    });
}

TEST_F(InterfaceTest, PagesShareOneArrayAndASkippedPageKeepsTheNumbersAfterIt) {
    Renderer renderer = make();
    // Page 0: 2 × 2 (red, green / blue, white); page 1 has bytes that do not match its size;
    // page 2: 4 × 4 of yellow. S = 4, so page 0 fills the top-left quarter of its layer.
    const std::vector<uint8_t> small = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::vector<uint8_t> large(4 * 4 * 4);
    for (size_t i = 0; i < large.size(); i += 4) large[i] = large[i + 1] = large[i + 3] = 255;
    const UiPage pages[] = {{"small", small, 2, 2}, {"broken", {1, 2, 3}, 2, 2}, {"large", large, 4, 4}};
    renderer.set_ui_pages(gpu(), pages);
    ASSERT_NE(renderer.ui(), nullptr);
    EXPECT_EQ(renderer.ui()->page_size, 4u);
    EXPECT_EQ(renderer.ui()->white_layer, 3u);
    // x 0..15: page 0's page pixels 0..4 (beyond 2: transparent); 16..23: page 1; 24..31: page 2.
    const UiBatch batches[] = {page_rect(0, 0, 16, 8, 0, 0, 0, 4, 2), page_rect(16, 0, 24, 8, 1, 0, 0, 2, 2),
                               page_rect(24, 0, 32, 8, 2, 0, 0, 4, 4)};
    renderer.set_ui_batches(gpu(), 32, 8, batches);
    expect_picture(capture(renderer, 32, 8, "ui_pages"), [](uint32_t x, uint32_t y) {
        if (x < 8) {
            const bool right = x >= 4, bottom = y >= 4;
            if (!right && !bottom) return Pixel{255, 0, 0, 255};
            if (right && !bottom) return Pixel{0, 255, 0, 255};
            if (!right && bottom) return Pixel{0, 0, 255, 255};
            return Pixel{255, 255, 255, 255};
        }
        if (x < 24) return kClear;
        return Pixel{255, 255, 0, 255};
    });
}

TEST_F(InterfaceTest, UntexturedVerticesReadTheWhiteLayerEvenWithoutPages) {
    Renderer renderer = make();
    renderer.set_ui_batches(gpu(), 4, 4, std::array{flat_rect(0, 0, 4, 4, {1, 0, 0, 1}, 1)});
    EXPECT_EQ(renderer.ui(), nullptr);  // no pages yet: nothing happens
    renderer.set_ui_pages(gpu(), {});
    EXPECT_EQ(renderer.ui()->page_size, 1u);
    EXPECT_EQ(renderer.ui()->white_layer, 0u);
    renderer.set_ui_batches(gpu(), 4, 4, std::array{flat_rect(0, 0, 4, 4, {0.2f, 0.4f, 0.6f, 1}, 1)});
    expect_picture(capture(renderer, 4, 4, "ui_white_layer"), [](uint32_t, uint32_t) { return Pixel{51, 102, 153, 255}; });
}

TEST_F(InterfaceTest, BatchesBecomeRangesAndLayerFourIsNeverDrawn) {
    Renderer renderer = make();
    renderer.set_ui_pages(gpu(), {});
    const UiBatch batches[] = {flat_rect(0, 0, 4, 4, {1, 0, 0, 1}, 1), UiBatch{{}, 0, 1},
                               flat_rect(0, 0, 4, 4, {0, 1, 0, 1}, 4, 1)};
    renderer.set_ui_batches(gpu(), 4, 4, batches);
    const auto& ranges = renderer.ui()->ranges;
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], (UiRange{0, 1, 0, 6}));
    EXPECT_EQ(ranges[1], (UiRange{1, 4, 6, 12}));
    EXPECT_EQ(renderer.ui()->vertices.capacity, 16u);
    expect_picture(capture(renderer, 4, 4, "ui_layer_four"), [](uint32_t, uint32_t) { return Pixel{255, 0, 0, 255}; });
}

TEST_F(InterfaceTest, TextSlotsGrowEmptyAndIgnoreTextWithoutAFont) {
    Renderer renderer = make();
    const TextRun run{.text = "A"};
    renderer.set_text(gpu(), 3, std::span(&run, 1));
    EXPECT_EQ(renderer.text_slot_count(), 0u);
    renderer.set_font(gpu(), 4, synthetic_font());
    ASSERT_EQ(renderer.text_slot_count(), 5u);
    for (size_t slot = 0; slot < 4; ++slot) EXPECT_EQ(renderer.text_slot(slot), nullptr) << slot;
    ASSERT_NE(renderer.text_slot(4), nullptr);
    renderer.set_text(gpu(), 3, std::span(&run, 1));
    EXPECT_EQ(renderer.text_slot(3), nullptr);
    // Vertex growth: 5 glyphs → 30 vertices → capacity 32; fewer keep the buffer; none sets 0.
    const TextRun five{.text = "AAAAA"};
    renderer.set_text(gpu(), 4, std::span(&five, 1));
    EXPECT_EQ(renderer.text_slot(4)->vertices.capacity, 32u);
    EXPECT_EQ(renderer.text_slot(4)->vertices.count, 30u);
    const auto* buffer = renderer.text_slot(4)->vertices.buffer.get();
    renderer.set_text(gpu(), 4, std::span(&run, 1));
    EXPECT_EQ(renderer.text_slot(4)->vertices.count, 6u);
    EXPECT_EQ(renderer.text_slot(4)->vertices.buffer.get(), buffer);
    renderer.set_text(gpu(), 4, {});
    EXPECT_EQ(renderer.text_slot(4)->vertices.count, 0u);
    EXPECT_EQ(renderer.text_slot(4)->vertices.buffer.get(), buffer);
    // A run of spaces makes no vertices.
    const TextRun spaces{.text = "   "};
    renderer.set_text(gpu(), 4, std::span(&spaces, 1));
    EXPECT_EQ(renderer.text_slot(4)->vertices.count, 0u);
}

TEST_F(InterfaceTest, ADamagedAtlasDrawsNothingButStillLaysTextOut) {
    Renderer renderer = make();
    BitmapFont broken = synthetic_font();
    broken.atlas.resize(7);
    renderer.set_game_font(gpu(), broken);
    const TextRun run{.text = "A", .anchor = ndc(0, 0, 8, 8)};
    renderer.set_game_font_text(gpu(), std::span(&run, 1));
    EXPECT_EQ(renderer.game_font()->vertices.count, 6u);
    expect_picture(capture(renderer, 8, 8, "game_font_damaged"), [](uint32_t, uint32_t) { return kClear; });
}

}  // namespace
}  // namespace halvore::render
