// The whole world step of the synthetic mission, started with its scripts, scaled to 500 robots,
// 150 buildings and 2,000 running effects: the mission's own objects stay as they are and copies
// with ids of their own fill the rest, the robots over the south of the map and the buildings in
// rows over the north, so the two clans fight across the middle. The effects are markers, engines
// and lamps that run until they are stopped, owned by the buildings. Each iteration is one step;
// the time a step stands next to the 16.67 ms budget, and the world's digest after them.
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <vector>

#include "bench/synthetic_mission.hpp"
#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/mission/mission_start.hpp"
#include "world/play/play.hpp"
#include "world/play/play_digest.hpp"
#include "world/play/play_fx.hpp"
#include "world/step/play_step.hpp"

namespace {

using namespace halvore;

constexpr std::size_t kRobots = 500;
constexpr std::size_t kBuildings = 150;
constexpr std::size_t kEffects = 2000;
constexpr std::uint32_t kFirstCopyId = 1000;

struct Install : bench::SyntheticInstall {
    Install() {
        const formats::MissionObject hero = mission.objects.front();
        std::vector<formats::MissionObject> robots, buildings;
        for (const formats::MissionObject& o : mission.objects) {
            if (o.kind == 1 && o.type_name != hero.type_name) robots.push_back(o);
            if (o.kind == 0) buildings.push_back(o);
        }
        std::uint32_t id = kFirstCopyId;
        for (std::size_t i = robots.size(); i < kRobots; ++i) {
            formats::MissionObject o = robots[i % robots.size()];
            o.position.x = 15.0f + static_cast<float>(i % 25) * 19.0f;
            o.position.y = 15.0f + static_cast<float>(i / 25) * 11.5f;
            o.logical_id = id++;
            mission.objects.push_back(std::move(o));
        }
        for (std::size_t i = buildings.size(); i < kBuildings; ++i) {
            formats::MissionObject o = buildings[i % buildings.size()];
            o.position.x = 17.0f + static_cast<float>(i % 15) * 32.0f;
            o.position.y = 262.0f + static_cast<float>(i / 15) * 25.0f;
            o.logical_id = id++;
            mission.objects.push_back(std::move(o));
        }
    }
};

Install& install() {
    static Install one;
    return one;
}

void start_effects(world::Play& play) {
    std::vector<std::uint64_t> buildings;
    for (std::uint64_t i = 0; i < play.units.size() && i < play.battle.combat.targets.size(); ++i)
        if (play.units[i].kind == 0) buildings.push_back(i);
    if (buildings.empty()) return;
    constexpr std::string_view kNames[] = {"env_mineral", "fx_engine", "fx_beacon"};
    for (std::size_t k = 0; k < kEffects; ++k) {
        const std::uint64_t b = buildings[k % buildings.size()];
        sim::Placement at;
        at.position = play.battle.combat.targets[b].position + glm::vec3(0.0f, 0.0f, 2.0f + static_cast<float>(k % 7));
        const world::Owner owner = world::owner::Building{b, static_cast<std::uint32_t>(100 + k / buildings.size())};
        (void)world::spawn_effect(play.fx, owner, kNames[k % std::size(kNames)], at, 1.0f, play.hero.robot.time_ms,
                                  false, 0);
    }
}

world::Play& play() {
    static world::Play one = [] {
        Install& in = install();
        auto built = world::play_from_mission(in.game, in.mission, in.folder / "data.tma", {}, {});
        world::Play p = std::move(**built);
        (void)world::prepare_mission_play(p, in.game, in.folder, in.mission);
        start_effects(p);
        // The steps measured come after the first, which costs about three times a later one.
        std::vector<sim::Event> list;
        world::play_step_into(p, world::kStepMs, {}, list);
        return p;
    }();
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
