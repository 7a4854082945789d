// The effect sprites of a busy frame: 2,000 effects giving 10,000 sprites (billboards, beams and
// flat quads) turned into quads, ordered and streamed, with 500 point lights chosen; their draw
// order alone; and the same frame uploaded and drawn on the machine's GPU. The CPU time is this
// thread's.
#include <benchmark/benchmark.h>

#include "render/renderer.hpp"
#include "world/scene/effect_sprites.hpp"

namespace {

using namespace halvore;

std::vector<world::EffectSpriteItem> busy_items() {
    std::vector<world::EffectSpriteItem> items;
    for (int i = 0; i < 10000; ++i) {
        world::EffectSpriteItem item;
        item.skin = static_cast<std::size_t>(i % 7);
        item.sprite.position = {float(i % 100) - 50.0f, 20.0f + float(i / 100), float(i % 13)};
        item.sprite.extent = {1.5f, 1.5f, 1.5f, 0, 0};
        item.sprite.opacity = 0.8f;
        if (i % 5 == 1) {
            item.sprite.facing = 1;
            item.sprite.facing_axes = {glm::vec4(2, 0, 1, 0), glm::vec4(0.0f), 0.3f};
        } else if (i % 5 == 2) {
            item.sprite.oriented = 1;
            item.sprite.axis_a = {1, 0, 0, 0};
            item.sprite.axis_b = {0, 0, 1, 0};
        }
        items.push_back(item);
    }
    return items;
}

std::vector<platform::ScenePointLight> busy_lights() {
    std::vector<platform::ScenePointLight> lights;
    for (int i = 0; i < 500; ++i)
        lights.push_back({{float(i % 50), float(i / 50), 2}, 6, {1, 0.8f, 0.5f}, {1, 0, 0}, uint32_t(i % 4)});
    return lights;
}

std::vector<render::SpriteSkinShape> skins() { return std::vector<render::SpriteSkinShape>(7, {4, {0, 0}, {1, 1}}); }

void BM_EffectSpriteFrame(benchmark::State& state) {
    const auto items = busy_items();
    const auto lights = busy_lights();
    const auto shapes = skins();
    platform::SceneLighting lighting;
    render::SpriteStream stream;  // kept from frame to frame, as the renderer keeps it
    for (auto _ : state) {
        const auto quads = world::effect_sprite_quads(items, {0, 0, 5});
        render::build_sprite_stream(stream, quads, shapes);
        benchmark::DoNotOptimize(stream.vertices.data());
        render::select_point_lights(lighting, lights, {0, 0, 5});
    }
}
BENCHMARK(BM_EffectSpriteFrame)->Unit(benchmark::kMillisecond);

// The busy frame's quads put in draw order alone, farthest first; a smoke cloud's puffs often lie
// at one distance, so the same again with every fourth quad at a shared distance.
void BM_EffectSpriteOrder(benchmark::State& state) {
    auto quads = world::effect_sprite_quads(busy_items(), {0, 0, 5});
    if (state.range(0) != 0)
        for (std::size_t i = 0; i < quads.size(); i += 4) quads[i].distance = 40.0f;
    for (auto _ : state) benchmark::DoNotOptimize(render::order_sprites(quads));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(quads.size()));
}
BENCHMARK(BM_EffectSpriteOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EffectSpriteDrawn(benchmark::State& state) {
    auto gpu = render::open_gpu_headless();
    if (!gpu) {
        state.SkipWithError(gpu.error().one_line().c_str());
        return;
    }
    render::Renderer renderer = render::Renderer::create(*gpu, render::wgpu::texture_format::RGBA8Unorm);
    platform::WorldTexture white{"white", 2, 2, {}, {}};
    white.levels.emplace_back(16, 0xFF);
    renderer.set_world(*gpu, std::vector<platform::WorldTexture>{white});
    renderer.set_sprite_skins(*gpu, std::vector<platform::SpriteSkin>(7, {.skin = 0, .ambient = {1, 1, 1}, .blend = 4}));
    const auto items = busy_items();
    const auto lights = busy_lights();
    for (auto _ : state) {
        const auto quads = world::effect_sprite_quads(items, {0, 0, 5});
        renderer.set_point_lights(lights, {0, 0, 5});
        renderer.set_sprites(*gpu, quads, render::kIdentity);
        benchmark::DoNotOptimize(renderer.capture_frame(*gpu, 320, 240, render::kIdentity));
    }
}
BENCHMARK(BM_EffectSpriteDrawn)->Unit(benchmark::kMillisecond);

}  // namespace
