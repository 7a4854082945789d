// One interface frame of 2,000 quads and 200 text runs at 1280 × 720: the painter building it and
// the renderer expanding and uploading it (processor time; the GPU's drawing is not measured).
#include <benchmark/benchmark.h>

#include <string>

#include "app/ui_frame.hpp"
#include "tests/support/bitmap_font_fixture.hpp"

namespace {

using namespace halvore;

constexpr int kQuads = 2000;
constexpr int kRuns = 200;

// Quads alternate between page art and flat colour, with a blend change every 100, as a page of
// panels does; text runs of 12 to 30 characters split between the two fonts.
world::UiPainter paint_frame(const platform::BitmapFont& font) {
    world::UiPainter painter = world::new_ui_painter({1280, 720, false}, &font, &font);
    for (int i = 0; i < kQuads; ++i) {
        const float x = static_cast<float>(i % 40) * 16, y = static_cast<float>(i / 40) * 9;
        const auto blend = static_cast<uint8_t>((i / 100) % 2);
        if (i % 2 == 0)
            world::push_page_rect(painter, blend, 0, {0, 0, 16, 16}, {x, y, 14, 8}, {1, 1, 1, 0.8f});
        else
            world::push_gradient_quad(painter, blend, {{{x, y}, {x + 14, y}, {x + 14, y + 8}, {x, y + 8}}},
                                      {{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}}});
    }
    for (int i = 0; i < kRuns; ++i) {
        const std::string text(static_cast<size_t>(12 + i % 19), (i % 5 == 0) ? ' ' : 'A');
        const world::UiPoint at{static_cast<float>(i % 10) * 60, static_cast<float>(i / 10) * 24};
        if (i % 2 == 0)
            world::emit_text(painter, text, at, 0xFFFFFFFF);
        else
            world::emit_menu_text(painter, text, at, 0xFF80FF80);
    }
    return painter;
}

void BM_InterfaceFramePaint(benchmark::State& state) {
    const platform::BitmapFont font = test::synthetic_bitmap_font();
    for (auto _ : state) benchmark::DoNotOptimize(paint_frame(font));
}
BENCHMARK(BM_InterfaceFramePaint)->Unit(benchmark::kMicrosecond);

void BM_InterfaceFrameBuildAndUpload(benchmark::State& state) {
    auto gpu = render::open_gpu_headless();
    if (!gpu) {
        state.SkipWithError(gpu.error().one_line().c_str());
        return;
    }
    const platform::BitmapFont font = test::synthetic_bitmap_font();
    render::Renderer renderer = render::Renderer::create(*gpu, render::wgpu::texture_format::RGBA8UnormSrgb);
    const platform::UiPage page{"page", std::vector<uint8_t>(64 * 64 * 4, 0xC0), 64, 64};
    renderer.set_ui_pages(*gpu, std::span(&page, 1));
    renderer.set_font(*gpu, app::kGameTextSlot, font);
    renderer.set_font(*gpu, app::kMenuTextSlot, font);
    int frames = 0;
    for (auto _ : state) {
        const world::UiPainter painter = paint_frame(font);
        app::show_ui_painter(renderer, *gpu, painter);
        // A frame is drawn now and then, so that the queued writes are handed on as in a run.
        if (++frames % 64 == 0) {
            state.PauseTiming();
            auto frame = renderer.capture_frame(*gpu, 64, 64, render::kIdentity);
            if (!frame) state.SkipWithError(frame.error().one_line().c_str());
            state.ResumeTiming();
        }
    }
    state.counters["ui_vertices"] = static_cast<double>(renderer.ui()->vertices.count);
    state.counters["text_vertices"] = static_cast<double>(renderer.text_slot(app::kGameTextSlot)->vertices.count +
                                                          renderer.text_slot(app::kMenuTextSlot)->vertices.count);
}
BENCHMARK(BM_InterfaceFrameBuildAndUpload)->Unit(benchmark::kMicrosecond);

}  // namespace
