// One drawn frame of a busy battle's effects: 500 or 2,000 running instances of mixed kinds (sprites,
// trails, fountains, streams, debris, lights and sounds), each moved, given its detail level,
// stepped (advanced and drawn), asked for its sound cues and its lights. Reports the time per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "sim/effect_draw.hpp"
#include "sim/effects.hpp"
#include "tests/sim/effect_fixture.hpp"

namespace {

using namespace halvore;

// Each inner list holds the emitters of one effect, so the seven lists give seven templates, built
// before timing starts and shared by the instances.
std::vector<std::shared_ptr<const formats::EffectTemplate>> templates() {
    namespace t = test;
    const std::vector<std::vector<t::EmitterFixture>> sets{
        {t::single_sprite(3).span(0, 1), t::light_emitter()},
        {t::single_sprite(4).span(0, 1).f(200, 100), t::single_sprite(9).span(0, 1).u(200, 1)},
        {t::trail_emitter(), t::loop_sound().span(0, 1)},
        {t::fountain_emitter(), t::once_sound()},
        {t::stream_emitter(), t::stream_emitter().u(36, 40).f(24, 0.05f).f(28, 0.05f)},
        {t::debris_emitter(), t::single_sprite(3).span(0, 1)},
        {t::fountain_emitter().u(36, 8).u(40, 16), t::light_emitter()},
    };
    std::vector<std::shared_ptr<const formats::EffectTemplate>> out;
    for (const auto& emitters : sets) {
        auto spec = t::ten_seconds(emitters);
        spec.default_mode = 2;  // repeating, so every kind keeps running
        out.push_back(t::effect_of(spec));
    }
    return out;
}

void BM_EffectsFrame(benchmark::State& state) {
    const auto kinds = templates();
    std::vector<sim::Instance> fx;
    const auto count = static_cast<std::uint32_t>(state.range(0));
    for (std::uint32_t i = 0; i < count; ++i) {
        sim::Placement at;
        // The instances stand in rows of 25, 40 units apart: instance 499 is at column 24, row 19,
        // which is (960, 760, 0). With 2,000 of them the rows reach y = 3,160, so distances from
        // the fixed eye vary widely.
        at.position = {static_cast<float>(i % 25) * 40.0f, static_cast<float>(i / 25) * 40.0f, 0};
        // Kinds are dealt out in turn, so instances 0, 7 and 14 share a template.
        fx.push_back(sim::spawn_effect_instance(kinds[i % kinds.size()], at, 1.0f, -137.0 * i, false, 0, i + 1));
        fx.back().id = i + 1;
    }
    const glm::vec3 eye(500, -100, 60);
    std::vector<sim::EffectSprite> sprites;
    std::vector<sim::PointLight> lights;
    std::size_t cues = 0;
    double now = 0;
    std::size_t frames = 0, drawn = 0;
    for (auto _ : state) {
        now += 1000.0 / 60;
        // Clearing keeps the capacity, so once the vectors have grown to a frame's size they need
        // no further allocation.
        sprites.clear();
        lights.clear();
        for (std::size_t i = 0; i < fx.size(); ++i) {
            auto& in = fx[i];
            // Each instance bobs five units either way about every 6.3 seconds, with i as its
            // phase in radians so that neighbours are out of step. This comes before the detail
            // level, which is worked out from the moved instance.
            in.frame.position.z = 5.0f * std::sin(static_cast<float>(now) * 0.001f + static_cast<float>(i));
            const auto level = sim::effect_detail_level(in, now, eye, 1280, 1000);
            sim::step_effects(in, now, eye, true, level, sprites);
            cues += sim::effect_sound_cues(in, now).size();
            sim::effect_lights(in, now, lights);
        }
        drawn += sprites.size();
        ++frames;
        benchmark::DoNotOptimize(sprites.data());
        benchmark::DoNotOptimize(cues);
    }
    // Sprites are averaged over the timed frames; the lights counter below is the count left by
    // the last frame, since the vector is cleared every frame.
    state.counters["sprites_per_frame"] = static_cast<double>(drawn) / static_cast<double>(frames);
    state.counters["lights_per_frame"] = static_cast<double>(lights.size());
}
BENCHMARK(BM_EffectsFrame)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
