// A mission in play on the headless GPU: from nothing to the first drawn frame of the synthetic
// mission (its files read, the world built, the renderer given the scenery, one frame drawn),
// and one play frame while it runs (one fixed step, the world and the interface drawn), for the
// synthetic mission and for the benchmarks' big battle (bench/big_battle.hpp). The unseen window
// never has the focus, so the sessions run on (--run-on) as a window in the background would not.
// CPU time is this thread's: llvmpipe rasterises on its own threads, but shades the vertices on
// this one, so the big battle is drawn a second time on Dawn's Null back end, which validates
// and takes every command but draws nothing: the frame's processor side as a machine with a GPU
// sees it.
#include <benchmark/benchmark.h>

#include "app/play_session.hpp"
#include "bench/big_battle.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/scene/feed.hpp"
#include "world/scene/models.hpp"

namespace {

using namespace halvore;

const std::filesystem::path& game() {
    static halvore::test::TempDir dir;
    static const std::filesystem::path path = halvore::test::make_synthetic_install(dir.path() / "game");
    return path;
}

constexpr const char* kMission = "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01";

platform::Status attach_unseen_view(app::PlaySession& session,
                                    render::HeadlessBackend backend = render::HeadlessBackend::System) {
    HV_TRY_ASSIGN(auto view, app::GameWindow::unseen(1280, 720, backend));
    if (backend == render::HeadlessBackend::Null && view->gpu().adapter_info.backend != render::wgpu::backend::Null)
        return platform::fail("the GPU layer gave no Null back end");
    render::Renderer renderer = app::prepare_play_scene(session, view->gpu(), view->renderer().target_format());
    HV_TRY(app::prepare_play_hud(session, renderer, view->gpu()));
    view->set_renderer(std::move(renderer));
    app::attach_view(session, std::move(view));
    return {};
}

app::Options playing_options() {
    app::Options options;
    options.silent = true;
    options.run_on = true;
    return options;
}

platform::Result<std::unique_ptr<app::PlaySession>> playing() {
    HV_TRY_ASSIGN(auto session, app::start_mission(game(), playing_options(), kMission, std::nullopt, [](std::uint8_t) {}));
    HV_TRY(attach_unseen_view(*session));
    return session;
}

// The synthetic mission's session with its world replaced by the big battle after its first step,
// the scenery's models and the scene built again for it as a load builds them.
platform::Result<std::unique_ptr<app::PlaySession>> playing_big_battle(
    render::HeadlessBackend backend = render::HeadlessBackend::System) {
    bench::BigBattleInstall& in = bench::big_battle_install();
    HV_TRY_ASSIGN(auto session,
                  app::start_mission(in.game, playing_options(), kMission, std::nullopt, [](std::uint8_t) {}));
    session->mission.data = in.mission;
    session->play.reset();
    session->scene.reset();
    world::Play& play = session->play.emplace(bench::started_big_battle());
    world::Scenery& scenery = session->scenery;
    HV_TRY_ASSIGN(scenery.models, world::build_static_models(play.assembly, scenery.materials, in.mission.objects));
    HV_TRY_ASSIGN(session->scene, world::build_scene(scenery.models, scenery.materials, play));
    HV_TRY(world::load_missing_models(play, scenery.materials, scenery.models));
    session->briefing.reset();
    play.paused = false;
    HV_TRY(attach_unseen_view(*session, backend));
    return session;
}

void BM_FirstPlayFrame(benchmark::State& state) {
    game();
    for (auto _ : state) {
        auto session = playing();
        if (!session) {
            state.SkipWithError(session.error().one_line().c_str());
            return;
        }
        (*session)->window_event(app::WindowEvent{app::WindowEventKind::RedrawRequested});
        benchmark::DoNotOptimize(session);
    }
}
BENCHMARK(BM_FirstPlayFrame)->Unit(benchmark::kMillisecond);

// Frames of a running session, each handed one step's worth of time whatever the benchmark's own
// pace, or none (`stepped` false: the frame's drawing alone); the counter steps says how many
// world steps the frames ran.
void play_frames(benchmark::State& state, platform::Result<std::unique_ptr<app::PlaySession>> session, bool stepped) {
    if (!session) {
        state.SkipWithError(session.error().one_line().c_str());
        return;
    }
    app::PlaySession& s = **session;
    s.window_event(app::WindowEvent{app::WindowEventKind::RedrawRequested});
    const double started = s.play ? s.play->hero.robot.time_ms : 0.0;
    for (auto _ : state) {
        s.last_frame_at = app::Clock::now() - std::chrono::microseconds(stepped ? 16667 : 0);
        if (!stepped) s.step_acc_ms = 0.0;
        s.window_event(app::WindowEvent{app::WindowEventKind::RedrawRequested});
    }
    if (s.play) state.counters["steps"] = (s.play->hero.robot.time_ms - started) / world::kStepMs;
    if (s.view) state.SetLabel(s.view->gpu().adapter_info.name);
}

void BM_PlayFrame(benchmark::State& state) { play_frames(state, playing(), true); }
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMillisecond);

void BM_BigBattleFrame(benchmark::State& state) { play_frames(state, playing_big_battle(), true); }
BENCHMARK(BM_BigBattleFrame)->Unit(benchmark::kMillisecond);

// The big battle's frame without its world step: what drawing it costs.
void BM_BigBattleDrawn(benchmark::State& state) { play_frames(state, playing_big_battle(), false); }
BENCHMARK(BM_BigBattleDrawn)->Unit(benchmark::kMillisecond);

// The same on the Null back end: placement, culling, encoding, the GPU layer's validation and
// submission, without the software rasteriser.
void BM_BigBattleDrawnNull(benchmark::State& state) {
    play_frames(state, playing_big_battle(render::HeadlessBackend::Null), false);
}
BENCHMARK(BM_BigBattleDrawnNull)->Unit(benchmark::kMillisecond);

}  // namespace
