// One combat step with 200 rounds in flight among 2,000 targets of 30 mesh nodes each on a
// mission-sized map (rounds hit parts, so the mesh node tests run), and the per-step life step
// over the same 2,000 targets. BM_Rounds/ROUNDS/TARGETS spreads its targets over the same map, so
// that more targets are farther apart and should cost nothing; BM_IdleCombatPhases/ROBOTS runs the
// world step's three combat phases (periodic damage, the combat step, the life step) over robots
// that nobody shoots.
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

sim::Target field_target(std::mt19937& rng) {
    std::uniform_real_distribution<float> place(300.0f, test::kMissionExtent - 300.0f);
    const float x = place(rng), y = place(rng);
    const float z = test::mission_hills(x, y) + 2.0f;
    std::vector<glm::dvec3> nodes;
    for (std::size_t j = 0; j < kNodes; ++j)
        nodes.emplace_back(x + static_cast<double>(j % 5) * 2.5, y + static_cast<double>(j / 5) * 2.5, z);
    return test::chain_target(nodes);
}

sim::Combat battle_field() {
    sim::Combat c;
    sim::RoundKind shell{.name = "shell", .top_speed = 300, .range = 400, .radius = 0.2f, .hit_points = 10};
    shell.hit = formats::Explosion{.kind = 0};  // hits leave the targets as they are: a steady load
    c.kinds = {shell};
    std::mt19937 rng(5);
    for (std::size_t i = 0; i < kTargets; ++i) c.targets.push_back(field_target(rng));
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

// Robots of one design share their meshes, as the world's do.
void share_meshes(sim::Combat& c) {
    for (sim::Target& t : c.targets)
        for (sim::Part& p : t.parts) p.mesh = c.targets[0].parts[0].mesh;
}

void BM_Rounds(benchmark::State& state) {
    const auto rounds = static_cast<std::size_t>(state.range(0));
    const auto targets = static_cast<std::size_t>(state.range(1));
    const sim::Ground& ground = test::mission_ground();
    sim::Combat c;
    sim::RoundKind shell{.name = "shell", .top_speed = 300, .range = 400, .radius = 0.2f, .hit_points = 10};
    shell.hit = formats::Explosion{.kind = 0};
    c.kinds = {shell};
    std::mt19937 rng(5);
    for (std::size_t i = 0; i < targets; ++i) c.targets.push_back(field_target(rng));
    share_meshes(c);
    std::uniform_int_distribution<std::size_t> pick(0, targets - 1);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f), distance(60.0f, 160.0f);
    std::size_t events = 0;
    for (auto _ : state) {
        while (c.rounds.size() < rounds) {
            const sim::Target& t = c.targets[pick(rng)];
            const float a = angle(rng), d = distance(rng);
            const glm::vec3 from = t.centre + glm::vec3(std::cos(a) * d, std::sin(a) * d, 0.0f);
            sim::fire_round(c, 0, std::nullopt, from, t.centre - from, {}, 1, std::nullopt);
        }
        events += sim::step_combat(c, 1.0f / 60.0f, ground).size();
    }
    state.counters["events/step"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Rounds)->Args({200, 200})->Args({200, 2000})->Unit(benchmark::kMicrosecond);

// A robot of three parts, two mounted on the first, with a working shield.
sim::Target idle_robot(std::mt19937& rng) {
    sim::Target t = field_target(rng);
    for (std::uint64_t mount : {5, 10}) {
        sim::Part part = t.parts[0];
        part.host = sim::NodeRef{0, mount};
        t.parts.push_back(std::move(part));
    }
    sim::Shield shield{.max = 100, .recharge = 10, .cost = 1, .shield_power = 1, .level = 1};
    shield.fills.fill(1.0f);
    shield.shield_node = shield.deflector_node = sim::NodeRef{0, 0};
    t.shield = shield;
    return t;
}

void BM_IdleCombatPhases(benchmark::State& state) {
    const sim::Ground& ground = test::mission_ground();
    sim::Combat c;
    std::mt19937 rng(5);
    for (std::int64_t i = 0; i < state.range(0); ++i) c.targets.push_back(idle_robot(rng));
    share_meshes(c);
    const auto no_rate = [](std::uint64_t) { return 0.0f; };
    const auto not_suspended = [](std::uint64_t) { return false; };
    double now = 0;
    std::size_t events = 0;
    for (auto _ : state) {
        std::vector<sim::Event> out = sim::step_ground_damage(c, now, false, no_rate, not_suspended);
        sim::append_events(out, sim::step_combat(c, 1.0f / 60.0f, ground));
        sim::append_events(out, sim::step_target_lives(c, now));
        events += out.size();
        now += 1000.0 / 60.0;
    }
    state.counters["events/step"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IdleCombatPhases)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
