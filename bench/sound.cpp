// One second of a busy battle's sound: 64 looping cues around the listener, each moved every one
// of 60 frames (level and pan changes running), mixed with a music stream decoded from Ogg Vorbis
// at 44.1 kHz on its own thread. Reports the processor time of the whole process (mixing and
// decoding) per second of audio at 48 kHz.
#include <benchmark/benchmark.h>

#include <cmath>

#include "app/sound.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/sound_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/vtar_writer.hpp"

namespace {

using namespace halvore;

void BM_SoundSecond(benchmark::State& state) {
    test::TempDir dir;
    test::ScopedEnv env{{"ZEMVAR_USER_DIR", dir.path().c_str()}};
    const auto game = test::make_synthetic_install(dir.path());
    std::vector<test::VtarMember> members;
    for (int i = 0; i < 8; ++i)
        members.push_back({.name = "loop" + std::to_string(i) + ".wav",
                           .data = test::write_tone({.rate = i % 2 ? 22050u : 48000u, .frames = 20000 + 1000u * i,
                                                     .amplitude = 0.05f, .period = 50u + 10u * i, .sine = true})});
    dir.write("sounds.lib", test::write_vtar(members));
    const auto music = dir.path() / "MUSIC/Track02.ogg";
    test::write_tone_file(music, {.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS, .rate = 44100, .channels = 2,
                                  .frames = 44100 * 10, .amplitude = 0.3f, .period = 100, .sine = true});
    auto sound = app::load_sound_bank(game, [] {
        return platform::Result<std::unique_ptr<app::AudioEngine>>(app::AudioEngine::without_device());
    });
    if (!sound) {
        state.SkipWithError("no sound system");
        return;
    }
    const glm::vec3 eye{0, 0, 0}, right{1, 0, 0}, up{0, 0, 1};
    auto cue = [](int i, float t, sim::CueKind kind) {
        const float a = static_cast<float>(i) * 0.1f + t;
        return sim::Cue{"loop" + std::to_string(i % 8) + ".wav", {std::cos(a) * (5.0f + i), std::sin(a) * (5.0f + i), 1.0f},
                        10.0f, 200.0f, {static_cast<std::uint64_t>(i), 0}, kind};
    };
    for (int i = 0; i < 64; ++i) app::play_step_sounds(*sound, cue(i, 0, sim::CueKind::Loop), eye, right, up);
    app::start_music(*sound, music);
    std::vector<float> out(2 * 800);
    float t = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < 60; ++frame) {
            t += 1.0f / 60.0f;
            for (int i = 0; i < 64; ++i) app::play_step_sounds(*sound, cue(i, t, sim::CueKind::Move), eye, right, up);
            if (sound->mixer().finished(*sound->music)) app::start_music(*sound, music);
            sound->mixer().mix(out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["sounds"] = static_cast<double>(sound->mixer().sound_count());
    state.SetLabel("one iteration = 1 s of audio");
}
BENCHMARK(BM_SoundSecond)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
