// The renderer's fixed costs on the machine's GPU: one frame (passes recorded, submitted, waited
// for through a capture) and the pure per-frame packing.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "render/renderer.hpp"

namespace {

using namespace halvore::render;

void BM_PackFrame(benchmark::State& state) {
    SceneLighting lighting;
    for (auto _ : state) benchmark::DoNotOptimize(pack_frame(kIdentity, lighting));
}
BENCHMARK(BM_PackFrame);

void BM_SelectPointLights(benchmark::State& state) {
    std::vector<ScenePointLight> lights;
    for (int i = 0; i < state.range(0); ++i)
        lights.push_back({{float(i % 37), float(i % 11), 0}, float(1 + i % 5), {1, 1, 1}, {1, 0, 0}, uint32_t(i % 3)});
    SceneLighting lighting;
    for (auto _ : state) select_point_lights(lighting, lights, {0, 0, 0});
}
BENCHMARK(BM_SelectPointLights)->Arg(64)->Arg(1000);

void BM_CaptureFrame(benchmark::State& state) {
    auto gpu = open_gpu_headless();
    if (!gpu) {
        state.SkipWithError(gpu.error().one_line().c_str());
        return;
    }
    Renderer renderer = Renderer::create(*gpu, halvore::render::wgpu::texture_format::RGBA8UnormSrgb);
    const auto w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
    for (auto _ : state) {
        auto frame = renderer.capture_frame(*gpu, w, h, kIdentity);
        if (!frame) state.SkipWithError(frame.error().one_line().c_str());
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_CaptureFrame)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);

}  // namespace
