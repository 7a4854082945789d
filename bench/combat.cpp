// One combat step with 200 rounds in flight among 2,000 targets of 30 mesh nodes each on a
// mission-sized map (rounds hit parts, so the mesh node tests run), and the per-step life step
// over the same 2,000 targets.
#include <benchmark/benchmark.h>

#include <random>

#include "sim/combat.hpp"
#include "sim/explosion.hpp"
#include "tests/sim/combat_fixture.hpp"
#include "tests/sim/mission_ground_fixture.hpp"

namespace {

using namespace halvore;

constexpr std::size_t kTargets = 2000;
constexpr std::size_t kNodes = 30;
constexpr std::size_t kRounds = 200;

sim::Combat battle_field() {
    sim::Combat c;
    sim::RoundKind shell{.name = "shell", .top_speed = 300, .range = 400, .radius = 0.2f, .hit_points = 10};
    shell.hit = formats::Explosion{.kind = 0};  // hits leave the targets as they are: a steady load
    c.kinds = {shell};
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> place(300.0f, test::kMissionExtent - 300.0f);
    for (std::size_t i = 0; i < kTargets; ++i) {
        const float x = place(rng), y = place(rng);
        const float z = test::mission_hills(x, y) + 2.0f;
        std::vector<glm::dvec3> nodes;
        for (std::size_t j = 0; j < kNodes; ++j)
            nodes.emplace_back(x + static_cast<double>(j % 5) * 2.5, y + static_cast<double>(j / 5) * 2.5, z);
        c.targets.push_back(test::chain_target(nodes));
    }
    return c;
}

// Rounds fired from 60 to 160 units away at a target, at its nodes' height.
void refill(sim::Combat& c, std::mt19937& rng) {
    std::uniform_int_distribution<std::size_t> pick(0, kTargets - 1);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f), distance(60.0f, 160.0f);
    while (c.rounds.size() < kRounds) {
        const sim::Target& t = c.targets[pick(rng)];
        const float a = angle(rng), d = distance(rng);
        const glm::vec3 from = t.centre + glm::vec3(std::cos(a) * d, std::sin(a) * d, 0.0f);
        sim::fire_round(c, 0, std::nullopt, from, t.centre - from, {}, 1, std::nullopt);
    }
}

void BM_CombatStep(benchmark::State& state) {
    const sim::Ground& ground = test::mission_ground();
    sim::Combat c = battle_field();
    std::mt19937 rng(9);
    std::size_t events = 0;
    for (auto _ : state) {
        refill(c, rng);
        events += sim::step_combat(c, 1.0f / 60.0f, ground).size();
    }
    state.counters["events/step"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CombatStep)->Unit(benchmark::kMicrosecond);

void BM_TargetLives(benchmark::State& state) {
    sim::Combat c = battle_field();
    double now = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sim::step_target_lives(c, now));
        now += 1000.0 / 60.0;
    }
}
BENCHMARK(BM_TargetLives)->Unit(benchmark::kMicrosecond);

void BM_GroundDamage(benchmark::State& state) {
    sim::Combat c = battle_field();
    double now = 0;
    const auto rate = [](std::uint64_t i) { return i % 3 == 0 ? 0.5f : 0.0f; };
    for (auto _ : state) {
        benchmark::DoNotOptimize(sim::step_ground_damage(c, now, false, rate, nullptr));
        now += 1000.0 / 60.0;
    }
}
BENCHMARK(BM_GroundDamage)->Unit(benchmark::kMicrosecond);

}  // namespace
