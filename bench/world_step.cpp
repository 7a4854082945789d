// The whole world step of the benchmarks' big battle (bench/big_battle.hpp). Each iteration is one
// step; the time a step stands next to the 16.67 ms budget, and the world's digest after them.
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "bench/big_battle.hpp"
#include "world/play/play.hpp"
#include "world/play/play_digest.hpp"
#include "world/step/play_step.hpp"

namespace {

using namespace halvore;

world::Play& play() {
    static world::Play one = bench::started_big_battle();
    return one;
}

std::size_t count_kind(const world::Play& p, std::uint32_t kind) {
    std::size_t n = 0;
    for (const world::Unit& u : p.units) n += u.kind == kind;
    return n;
}

void BM_WorldStep(benchmark::State& state) {
    world::Play& p = play();
    std::vector<sim::Event> list;
    std::size_t effects = 0, events = 0;
    for (auto _ : state) {
        world::play_step_into(p, world::kStepMs, {}, list);
        effects += p.fx.instances.size();
        events += list.size();
    }
    const auto steps = static_cast<double>(state.iterations());
    state.counters["robots"] = static_cast<double>(p.robots.size());
    state.counters["buildings"] = static_cast<double>(count_kind(p, 0));
    state.counters["effects_per_step"] = static_cast<double>(effects) / steps;
    state.counters["events_per_step"] = static_cast<double>(events) / steps;
    state.counters["budget_ms"] = world::kStepMs;
    // The world after the fixed count of steps: two builds that step alike print the same digest.
    std::printf("world digest after the measured steps: %016" PRIx64 "\n", world::digest_play(p));
}
BENCHMARK(BM_WorldStep)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
