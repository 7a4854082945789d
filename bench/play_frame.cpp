// A mission in play on the headless GPU: from nothing to the first drawn frame of the synthetic
// mission (its files read, the world built, the renderer given the scenery, one frame drawn),
// and one play frame while it runs (one fixed step, the world and the interface drawn). CPU time
// is this thread's: llvmpipe rasterises on its own threads.
#include <benchmark/benchmark.h>

#include "app/play_session.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace halvore;

const std::filesystem::path& game() {
    static halvore::test::TempDir dir;
    static const std::filesystem::path path = halvore::test::make_synthetic_install(dir.path() / "game");
    return path;
}

constexpr const char* kMission = "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01";

platform::Result<std::unique_ptr<app::PlaySession>> playing() {
    app::Options options;
    options.silent = true;
    HV_TRY_ASSIGN(auto session, app::start_mission(game(), options, kMission, std::nullopt, [](std::uint8_t) {}));
    HV_TRY_ASSIGN(auto view, app::GameWindow::unseen(1280, 720));
    render::Renderer renderer = app::prepare_play_scene(*session, view->gpu(), view->renderer().target_format());
    HV_TRY(app::prepare_play_hud(*session, renderer, view->gpu()));
    view->set_renderer(std::move(renderer));
    app::attach_view(*session, std::move(view));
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

void BM_PlayFrame(benchmark::State& state) {
    auto session = playing();
    if (!session) {
        state.SkipWithError(session.error().one_line().c_str());
        return;
    }
    app::PlaySession& s = **session;
    for (auto _ : state) {
        // One step's worth of time since the last frame, whatever the benchmark's own pace.
        s.last_frame_at = app::Clock::now() - std::chrono::microseconds(16667);
        s.window_event(app::WindowEvent{app::WindowEventKind::RedrawRequested});
    }
}
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMillisecond);

}  // namespace
