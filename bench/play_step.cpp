// The world of the synthetic mission scaled to 500 robots, stepped with the phases Play runs: the
// whole step, the frame alone over the same world (no phase plugged in), and the digest a
// determinism run takes after every step. The hero's clock moves as his phase will move it.
#include <benchmark/benchmark.h>

#include <array>
#include <optional>
#include <vector>

#include "bench/synthetic_mission.hpp"
#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/play/play.hpp"
#include "world/play/play_digest.hpp"
#include "world/step/play_step.hpp"

namespace {

using namespace halvore;

struct Install : bench::SyntheticInstall {
    Install() {
        const formats::MissionObject hero = mission.objects.front();
        std::vector<formats::MissionObject> robots;
        for (const formats::MissionObject& o : mission.objects)
            if (o.kind == 1 && o.type_name != hero.type_name) robots.push_back(o);
        mission.objects = {hero};
        for (std::size_t i = 0; i < 500 && !robots.empty(); ++i) {
            formats::MissionObject o = robots[i % robots.size()];
            o.position.x = 20.0f + static_cast<float>(i % 25) * 18.0f;
            o.position.y = 20.0f + static_cast<float>(i / 25) * 18.0f;
            o.logical_id = static_cast<std::uint32_t>(100 + i);
            mission.objects.push_back(std::move(o));
        }
    }
};

Install& install() {
    static Install one;
    return one;
}

world::Play& play() {
    static world::Play one = [] {
        Install& in = install();
        auto built = world::play_from_mission(in.game, in.mission, in.folder / "data.tma", {}, {});
        return std::move(**built);
    }();
    return one;
}

// Play with no phase plugged in: what the frame costs by itself.
struct FrameOnly {
    world::Play& play;
    bool game_menu_on_top() const { return false; }
    bool paused() const { return play.paused; }
    std::vector<sim::Event>& pending_events() { return play.pending_events; }
    bool has_phase(world::StepPhase) const { return false; }
    std::vector<sim::Event> run_phase(world::StepPhase, world::StepState&) { return {}; }
};

void BM_PlayStep(benchmark::State& state) {
    world::Play& p = play();
    std::vector<sim::Event> list;
    std::size_t events = 0;
    for (auto _ : state) {
        p.hero.robot.time_ms += world::kStepMs;
        world::play_step_into(p, world::kStepMs, {}, list);
        events += list.size();
    }
    state.counters["robots"] = static_cast<double>(p.robots.size());
    state.counters["events_per_step"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlayStep)->Unit(benchmark::kMicrosecond);

void BM_PlayStepFrameOnly(benchmark::State& state) {
    FrameOnly world{play()};
    std::vector<sim::Event> list;
    for (auto _ : state) {
        world::run_step_into(world, world::kStepMs, {}, list);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_PlayStepFrameOnly);

void BM_DigestPlay(benchmark::State& state) {
    const world::Play& p = play();
    for (auto _ : state) benchmark::DoNotOptimize(world::digest_play(p));
}
BENCHMARK(BM_DigestPlay)->Unit(benchmark::kMicrosecond);

}  // namespace
