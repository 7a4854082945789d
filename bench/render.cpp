// The renderer's fixed costs on the machine's GPU: one frame (passes recorded, submitted, waited
// for through a capture), the pure per-frame packing, and a world frame of 500 placed objects
// over a landscape with water (every instance moved, models and terrain drawn with the
// reflection). The benchmark's CPU time is this thread's: llvmpipe rasterises on its own threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "render/renderer.hpp"

namespace {

using namespace halvore::render;
namespace platform = halvore::platform;

// The packing is pure, so its result goes to DoNotOptimize; otherwise an optimiser that sees
// through the call could drop it and time an empty loop.
void BM_PackFrame(benchmark::State& state) {
    SceneLighting lighting;
    for (auto _ : state) benchmark::DoNotOptimize(pack_frame(kIdentity, lighting));
}
BENCHMARK(BM_PackFrame);

void BM_SelectPointLights(benchmark::State& state) {
    std::vector<ScenePointLight> lights;
    // 37 and 11 share no factor, so positions repeat only after 407 lights: the run with 64 has
    // them all distinct, the run with 1000 stacks two or three on a spot.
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
    // Built once before the loop, so that creating the renderer stays out of the timed frames.
    Renderer renderer = Renderer::create(*gpu, halvore::render::wgpu::texture_format::RGBA8UnormSrgb);
    const auto w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
    for (auto _ : state) {
        auto frame = renderer.capture_frame(*gpu, w, h, kIdentity);
        if (!frame) state.SkipWithError(frame.error().one_line().c_str());
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_CaptureFrame)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);

platform::SceneModel bench_model(int n, bool transparent) {
    platform::SceneModel m;
    m.name = "bench " + std::to_string(n);
    // A box of six faces, each its own batch.
    for (int face = 0; face < 6; ++face) {
        const auto first = static_cast<uint32_t>(m.vertices.size());
        for (int k = 0; k < 4; ++k) {
            // The corners run round the square: (-1,-1), (1,-1), (1,1), (-1,1). The index pattern
            // 0 1 2, 0 2 3 relies on this order to split it along a diagonal.
            const float a = (k == 1 || k == 2) ? 1.0f : -1.0f, b = k >= 2 ? 1.0f : -1.0f;
            std::array<float, 3> p{a, b, 1.0f - 2.0f * (face % 2)};
            // Even faces hold the fixed coordinate at 1, odd ones at -1, and the rotation carries
            // it from z (faces 0, 1) to y (2, 3) to x (4, 5). Face 3 turns {a, b, -1} into {b, -1,
            // a}.
            std::rotate(p.begin(), p.begin() + face / 2, p.end());
            m.vertices.push_back({.position = p, .normal = {0, 0, 1}});
        }
        platform::ModelBatch batch;
        batch.material.look.diffuse = {0.5f, 0.5f, 0.5f};
        batch.material.look.alpha = transparent && face == 0 ? 0.5f : 1.0f;
        batch.material.blend = transparent && face == 0 ? 4 : 0;
        // Taken before the face's six indices are appended, so the batches start at 0, 6, 12 and
        // so on to 30.
        batch.first_index = static_cast<uint32_t>(m.indices.size());
        batch.index_count = 6;
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(first + i);
        m.batches.push_back(batch);
    }
    return m;
}

void BM_WorldFrame(benchmark::State& state) {
    auto gpu = open_gpu_headless();
    if (!gpu) {
        state.SkipWithError(gpu.error().one_line().c_str());
        return;
    }
    platform::SceneModels set;
    // Models 0 and 4 get a see-through face; with the models dealt out in turn below, 125 of the
    // 500 instances carry one.
    for (int n = 0; n < 8; ++n) set.models.push_back(bench_model(n, n % 4 == 0));
    for (int i = 0; i < 500; ++i) {
        set.instances.push_back({.model = size_t(i % 8), .position = {float(i % 25) * 20, float(i / 25) * 20, 2}});
        set.instance_keys.push_back(i);
    }
    platform::TerrainMesh terrain;
    for (int r = 0; r <= 16; ++r)
        for (int c = 0; c <= 16; ++c)
            terrain.vertices.push_back({.position = {c * 32.0f, r * 32.0f, 0}, .normal = {0, 0, 1}, .blend = 0.5f});
    for (uint32_t r = 0; r < 16; ++r)
        for (uint32_t c = 0; c < 16; ++c) {
            // A row has 17 vertices for its 16 cells, so v + 17 lies one row on. Cell r = 1, c = 2
            // gives v = 19 and the triangles 19 20 38 and 19 38 37.
            const uint32_t v = r * 17 + c;
            for (uint32_t i : {v, v + 1, v + 18, v, v + 18, v + 17}) terrain.indices.push_back(i);
        }
    // The 256 cells make 1536 indices. The last six, from 1530, are the corner cell spanning 480
    // to 512 both ways, which the water group takes and the water's rectangle matches.
    terrain.groups.push_back({.index_count = uint32_t(terrain.indices.size() - 6)});
    terrain.groups.push_back({.first_index = uint32_t(terrain.indices.size() - 6), .index_count = 6, .water = true});
    terrain.water = platform::TerrainWater{{480, 480, 512, 512}, -1};
    Renderer renderer = Renderer::create(*gpu, halvore::render::wgpu::texture_format::RGBA8UnormSrgb);
    renderer.set_world(*gpu, {}, terrain, set);
    renderer.lighting.eye = {250, -100, 200};
    const Mat4 view = {0.004f, 0, 0, 0, 0, 0.004f, 0.0004f, 0, 0, 0.002f, 0.001f, 0, -1, -1, 0.5f, 1};
    float t = 0;
    for (auto _ : state) {
        t += 0.01f;
        for (size_t i = 0; i < set.instances.size(); ++i) {
            // Offsets start from the stored position, which is never changed, so the shift is t
            // itself and does not pile up. The index i must follow the order of the instances
            // given to set_world.
            const auto& p = set.instances[i].position;
            renderer.move_instance(*gpu, i, instance_transform({p[0] + t, p[1], p[2]}, t, 1));
        }
        auto frame = renderer.capture_frame(*gpu, 1280, 720, view);
        if (!frame) state.SkipWithError(frame.error().one_line().c_str());
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_WorldFrame)->Unit(benchmark::kMillisecond);

}  // namespace
