// Machine steps of six-legged walkers on the mission-sized synthetic map: each world step advances
// every walker's machine and puts its body and feet on the ground, as the world tick does. 200
// walkers on the standard map, and 500 on maps with no, few and many cuts and solids.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "sim/machine.hpp"
#include "sim/walker.hpp"
#include "tests/sim/mission_ground_fixture.hpp"
#include "tests/sim/walker_fixture.hpp"

namespace {

using namespace halvore;

constexpr double kTickMs = 16.666666666666668;
constexpr int kWalkers = 200;

struct Herd {
    std::vector<sim::Walker> walkers;
    double now = 0;
};

Herd walking_herd(const sim::Ground& g, int count) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> place(300.0f, test::kMissionExtent - 300.0f);
    std::uniform_real_distribution<float> turn(-0.3f, 0.3f);
    Herd herd;
    for (int i = 0; i < count; ++i) {
        const float x = place(rng), y = place(rng);
        auto w = test::hexapod_walker({x, y, test::mission_hills(x, y) + 5}, turn(rng) * 10);
        sim::settle_walker(w, g);
        w.body.command.y = 1.0f;  // walking on at top speed, wandering in slow curves
        w.body.spin_set.z = turn(rng);
        herd.walkers.push_back(std::move(w));
    }
    return herd;
}

void world_step(Herd& herd, const sim::Ground& g) {
    herd.now += kTickMs;
    for (auto& w : herd.walkers) {
        sim::advance_machine(w, herd.now, g);
        sim::step_machine(w, herd.now, static_cast<float>(kTickMs / 1000.0), g);
        w.landed.clear();
    }
}

// One iteration is one world step of the whole herd; items are machine steps of single walkers.
void BM_WalkerHerdStep(benchmark::State& state) {
    const auto& g = test::mission_ground();
    Herd herd = walking_herd(g, kWalkers);
    for (int i = 0; i < 120; ++i) world_step(herd, g);  // into their stride
    for (auto _ : state) {
        world_step(herd, g);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWalkers);
    state.counters["share_of_16.7ms"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kTickMs / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WalkerHerdStep)->Unit(benchmark::kMicrosecond);

// 500 walkers; the arguments are the map's standing solids and cuts.
void BM_Herd500Step(benchmark::State& state) {
    const auto& g = test::mission_ground(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    Herd herd = walking_herd(g, 500);
    for (int i = 0; i < 120; ++i) world_step(herd, g);
    for (auto _ : state) {
        world_step(herd, g);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 500);
    state.counters["share_of_16.7ms"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kTickMs / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Herd500Step)->Args({0, 0})->Args({200, 50})->Args({200, 600})->Unit(benchmark::kMicrosecond);

// A paused robot catching up: one call runs up to the 2,000-step bound.
void BM_AdvanceCatchUp(benchmark::State& state) {
    const auto& g = test::mission_ground();
    auto w = test::hexapod_walker({2000, 2000, test::mission_hills(2000, 2000) + 5});
    sim::settle_walker(w, g);
    w.body.command.y = 1.0f;
    double now = 0;
    for (auto _ : state) {
        now += 60000;
        sim::advance_machine(w, now, g);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdvanceCatchUp)->Unit(benchmark::kMicrosecond);

}  // namespace
