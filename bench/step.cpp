// The step frame's own cost, with phases that do nothing and 500 robots' worth of events held
// over and made each step, and the digest a determinism run takes after every step.
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/world/save/save_samples.hpp"
#include "world/save/digest.hpp"
#include "world/step/step.hpp"

namespace {

using namespace halvore;

struct EmptyWorld {
    std::vector<sim::Event> pending;
    std::size_t robots = 500;
    bool game_menu_on_top() const { return false; }
    bool paused() const { return false; }
    std::vector<sim::Event>& pending_events() { return pending; }
    bool has_phase(world::StepPhase) const { return true; }
    std::vector<sim::Event> run_phase(world::StepPhase phase, world::StepState&) {
        std::vector<sim::Event> out;
        if (phase == world::StepPhase::Combat || phase == world::StepPhase::Dispatch)
            for (std::size_t i = 0; i < robots; ++i) out.push_back(sim::event::Killed{i});
        return out;
    }
};

void frame_alone(benchmark::State& state) {
    EmptyWorld world;
    world.robots = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(world::run_step(world, world::kStepMs, {}));
}
BENCHMARK(frame_alone)->Arg(0)->Arg(500);

// The same with one list kept from step to step, as the program's frame keeps it.
void frame_alone_reusing(benchmark::State& state) {
    EmptyWorld world;
    world.robots = static_cast<std::size_t>(state.range(0));
    std::vector<sim::Event> list;
    for (auto _ : state) {
        world::run_step_into(world, world::kStepMs, {}, list);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(frame_alone_reusing)->Arg(0)->Arg(500);

void digest_of_records(benchmark::State& state) {
    const std::vector<world::save::sample::Sample> records(static_cast<std::size_t>(state.range(0)),
                                                           world::save::sample::full_sample());
    for (auto _ : state) benchmark::DoNotOptimize(world::save::digest_record(records));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(digest_of_records)->Arg(500);

}  // namespace

namespace {
// What the phases of frame_alone/500 cost themselves, to be taken off its figure.
void world_alone(benchmark::State& state) {
    EmptyWorld world;
    world::StepState s;
    for (auto _ : state) {
        auto a = world.run_phase(world::StepPhase::Combat, s);
        auto b = world.run_phase(world::StepPhase::Dispatch, s);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
    state.counters["event_bytes"] = sizeof(sim::Event);
}
BENCHMARK(world_alone);
}  // namespace
