// The timed run: the mission played into an unseen target as fast as the machine allows, each
// frame split into the processor's part and the card's part by waiting for the card after it.
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "app/crash.hpp"
#include "app/frame_times.hpp"
#include "app/play_session.hpp"
#include "app/runs.hpp"

namespace halvore::app {

namespace {

double ms_since(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

struct TimedFrames {
    FrameTimes whole, processor, card;
};

platform::Result<TimedFrames> time_frames(PlaySession& session, double seconds) {
    TimedFrames times;
    const Clock::time_point start = Clock::now();
    const auto length = std::chrono::duration<double>(seconds);
    while (Clock::now() - start < length) {
        const Clock::time_point t0 = Clock::now();
        session.window_event(WindowEvent{WindowEventKind::RedrawRequested});
        const double processor = ms_since(t0);
        if (auto waited = session.view->gpu().wait_for_submitted_work(); !waited)
            return std::unexpected(std::move(waited.error()).context("the card has gone"));
        const double whole = ms_since(t0);
        // The first second warms the caches up: its frames are run, not measured.
        if (std::chrono::duration_cast<std::chrono::seconds>(t0 - start).count() < 1) continue;
        times.whole.push(whole);
        times.processor.push(processor);
        times.card.push(whole - processor);
    }
    return times;
}

}  // namespace

platform::Status run_timed(const std::filesystem::path& game_folder, const Options& options, double seconds) {
    if (!(seconds >= 0.0) || !std::isfinite(seconds))
        return platform::fail(fmt::format("--frames takes a length of time in seconds, not {}", seconds));
    HV_TRY_ASSIGN(std::unique_ptr<PlaySession> session, start_play(game_folder, options));
    const PictureSize size = options.size;
    HV_TRY_ASSIGN(std::unique_ptr<GameWindow> view, GameWindow::unseen(size.width, size.height));
    const render::AdapterDescription adapter = view->gpu().adapter_info;
    render::Renderer renderer = prepare_play_scene(*session, view->gpu(), view->renderer().target_format());
    HV_TRY(prepare_play_hud(*session, renderer, view->gpu()));
    view->set_renderer(std::move(renderer));
    // Nothing shows the unseen target: it is neither throttled nor ever in the background.
    view->throttle = false;
    view->focused = true;
    attach_view(*session, std::move(view));
    HV_TRY_ASSIGN(const TimedFrames times, time_frames(*session, seconds));
    if (auto failure = session->view->gpu_watch.events->failure()) return std::unexpected(error_graphics_failed(*failure));
    fmt::print("{}, {}, {}x{}: {} frames in {} s\n", adapter.name, render::backend_name(adapter.backend), size.width,
               size.height, times.whole.size(), seconds);
    fmt::print("{:<17}{}\n", "  a frame", times.whole.summary());
    fmt::print("{:<17}{}\n", "  the processor", times.processor.summary());
    fmt::print("{:<17}{}\n", "  then the card", times.card.summary());
    std::fflush(stdout);
    return {};
}

}  // namespace halvore::app
