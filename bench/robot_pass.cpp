// The robot and emplacement passes (phases 4 to 7) over the synthetic tower mission scaled to 500
// robots and 100 gun towers of two hostile clans, facing each other across the map so that they
// find, walk to and fire at each other; the cost per step against the 16.67 ms budget (the aim: a
// quarter of it on one core).
#include <benchmark/benchmark.h>

#include <set>
#include <vector>

#include "bench/synthetic_mission.hpp"
#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/play/play.hpp"
#include "world/step/play_step.hpp"
#include "world/step/robot_pass.hpp"

namespace {

using namespace halvore;

struct Install : bench::SyntheticInstall {

    static void set_clan(formats::MissionObject& o, bool raider) {
        for (auto& p : o.params)
            if (p.name == "ClanID") p.values[0].bits = raider ? 1 : 0;
    }

    Install() : SyntheticInstall(test::kSyntheticTowerMission) {
        const formats::MissionObject hero = mission.objects.front();
        std::vector<formats::MissionObject> robots, towers;
        for (const formats::MissionObject& o : mission.objects) {
            if (o.kind == 1 && o.type_name != hero.type_name) robots.push_back(o);
            if (o.kind == 0 && o.type_name.ends_with("tower.dat")) towers.push_back(o);
        }
        mission.objects = {hero};
        std::uint32_t logical = 100;
        for (std::size_t i = 0; i < 500 && !robots.empty(); ++i) {
            formats::MissionObject o = robots[i % robots.size()];
            const bool raider = i % 2 == 1;
            o.position.x = raider ? 300.0f + static_cast<float>(i % 10) * 15.0f : 60.0f + static_cast<float>(i % 10) * 15.0f;
            o.position.y = 20.0f + static_cast<float>(i / 20) * 18.0f;
            o.logical_id = logical++;
            set_clan(o, raider);
            mission.objects.push_back(std::move(o));
        }
        // The towers: two lines down the middle of the map, one of each clan, within each
        // other's reach and that of the robots.
        for (std::size_t i = 0; i < 100 && !towers.empty(); ++i) {
            formats::MissionObject o = towers.front();
            const bool raider = i % 2 == 1;
            o.position.x = raider ? 280.0f : 220.0f;
            o.position.y = 20.0f + static_cast<float>(i) * 4.5f;
            o.logical_id = logical++;
            set_clan(o, raider);
            mission.objects.push_back(std::move(o));
        }
    }
};

world::Play& play() {
    static Install in;
    static world::Play one = [] {
        auto built = world::play_from_mission(in.game, in.mission, in.folder / "data.tma", {}, {});
        world::Play p = std::move(**built);
        // Every machine weighs enough to be seen.
        for (const auto& [id, robot] : p.robots) p.weights[id] = world::Heft{.devices = 50};
        for (const auto& [id, robot] : p.emplacements) p.weights[id] = world::Heft{.devices = 50};
        return p;
    }();
    return one;
}

void BM_RobotAndEmplacementPasses(benchmark::State& state) {
    world::Play& p = play();
    world::StepState step;
    std::set<std::uint64_t> towers;
    for (const auto& [id, robot] : p.emplacements) towers.insert(id);
    std::size_t rounds = 0, tower_rounds = 0;
    for (auto _ : state) {
        world::MachineStepLists lists;
        world::robot_pass(p, step, lists);
        world::robot_firing(p, lists);
        world::emplacement_pass(p, step, lists);
        world::emplacement_firing(p, lists);
        p.hero.robot.time_ms += world::kStepMs;
        rounds = p.battle.combat.rounds.size();
        for (const auto& round : p.battle.combat.rounds) tower_rounds += round.owner && towers.contains(*round.owner);
        p.battle.combat.rounds.clear();  // the combat phase is not timed here
    }
    state.counters["robots"] = static_cast<double>(p.robots.size());
    state.counters["emplacements"] = static_cast<double>(p.emplacements.size());
    state.counters["rounds_last_step"] = static_cast<double>(rounds);
    // Rounds the towers fired, a step on average.
    state.counters["tower_rounds"] = benchmark::Counter(static_cast<double>(tower_rounds), benchmark::Counter::kAvgIterations);
    state.counters["budget_ms"] = 16.67;
}
BENCHMARK(BM_RobotAndEmplacementPasses)->Unit(benchmark::kMillisecond);

}  // namespace
