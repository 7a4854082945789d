// The economy and construction of the synthetic base mission scaled to 150 buildings and 60 ore
// carriers: 600 steps of the economy phase and the construction step, with a builder at a new site
// every 10 steps, so that dozens of buildings are being put up at once (and builders at taken sites
// fail), while the carriers go their rounds between the mines and the storages (each arriving
// wherever it is sent, as only the economy is stepped). The cost per step stands next to the step
// budget.
#include <benchmark/benchmark.h>

#include <chrono>
#include <variant>
#include <vector>

#include "bench/synthetic_mission.hpp"
#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/bases/building_creation.hpp"
#include "world/bases/economy.hpp"
#include "world/play/play.hpp"
#include "world/step/economy_phase.hpp"
#include "world/step/step.hpp"

namespace {

using namespace halvore;

constexpr std::size_t kBuildings = 150;
constexpr std::size_t kCarriers = 60;
constexpr std::uint32_t kFirstCarrierId = 2000;
constexpr int kSteps = 600;
constexpr std::uint32_t kInstitute = 0x80000400;

struct Install : bench::SyntheticInstall {
    Install() : bench::SyntheticInstall(test::kSyntheticTowerMission) {
        std::vector<formats::MissionObject> kept, buildings;
        const formats::MissionObject* carrier = nullptr;
        for (const formats::MissionObject& o : mission.objects) {
            (o.kind == 0 ? buildings : kept).push_back(o);
            if (o.logical_id == 43) carrier = &o;
        }
        // The carriers stand between the rows of buildings.
        for (std::size_t i = 0; carrier && i < kCarriers; ++i) {
            formats::MissionObject o = *carrier;
            o.position.x = 38.0f + static_cast<float>(i % 12) * 36.0f;
            o.position.y = 38.0f + static_cast<float>(i / 12) * 72.0f;
            o.logical_id = static_cast<std::uint32_t>(kFirstCarrierId + i);
            kept.push_back(std::move(o));
        }
        for (std::size_t i = 0; i < kBuildings; ++i) {
            formats::MissionObject o = buildings[i % buildings.size()];
            o.position.x = 20.0f + static_cast<float>(i % 13) * 36.0f;
            o.position.y = 20.0f + static_cast<float>(i / 13) * 36.0f;
            o.logical_id = static_cast<std::uint32_t>(1000 + i);
            kept.push_back(std::move(o));
        }
        mission.objects = std::move(kept);
    }
};

Install& install() {
    static Install one;
    return one;
}

bool is_carrier(const world::Play& play, std::uint64_t id) {
    return play.units[id].logical_id >= static_cast<std::int32_t>(kFirstCarrierId);
}

// Every carrier sent somewhere is there by the next step.
void arrive(world::Play& play) {
    for (auto& [id, robot] : play.robots)
        if (!robot.behaviour.tasks.empty())
            if (auto* t = std::get_if<sim::task::Transport>(&robot.behaviour.tasks.back()); t && t->goal) t->arrived = true;
}

world::Play fresh_play() {
    Install& in = install();
    auto built = world::play_from_mission(in.game, in.mission, in.folder / "data.tma", {}, {});
    world::Play play = std::move(**built);
    play.construction.schemes = std::vector<formats::BuildScheme>{{"Institute", {"UNITS\\BUILDINGS\\lab.dat"}}};
    for (auto& [id, robot] : play.robots)
        if (is_carrier(play, id)) robot.behaviour.tasks = {sim::task::Transport{}};
    return play;
}

void BM_EconomyAndConstruction(benchmark::State& state) {
    std::size_t built = 0, carrying = 0;
    float stored = 0;
    double stepping_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world::Play play = fresh_play();
        std::vector<std::size_t> builders;
        for (std::size_t i = 0; i < play.robots.size(); ++i)
            if (!is_carrier(play, play.robots[i].first)) builders.push_back(i);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        double now = play.hero.robot.time_ms;
        for (int s = 0; s < kSteps; ++s) {
            now += world::kStepMs;
            play.hero.robot.time_ms = now;
            if (s % 10 == 0 && !builders.empty()) {
                auto& [id, robot] = play.robots[builders[static_cast<std::size_t>(s / 10) % builders.size()]];
                // Rows of sites along the top of the map; the lower rows meet the scaled base and
                // their builders fail, as builders at a taken site do.
                const int k = s / 10;
                const glm::vec4 site(20.0f + static_cast<float>(k % 12) * 40.0f, 490.0f - static_cast<float>(k / 12) * 40.0f,
                                     0.0f, 0.0f);
                robot.behaviour.tasks = {sim::task::Build{kInstitute, site, sim::BuildState::Arrived}};
            }
            world::economy_phase(play, now, static_cast<float>(world::kStepMs / 1000.0));
            benchmark::DoNotOptimize(world::create_building(play, now));
            arrive(play);
        }
        stepping_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        built = play.construction.spheres.size();
        carrying = play.economy.rounds.size();
        stored = 0;
        for (const auto& [id, stock] : play.economy.ore)
            if (id < play.units.size() && play.units[id].type_word == world::kStorageWord) stored += stock.amount;
        state.PauseTiming();
        { world::Play gone = std::move(play); }
        state.ResumeTiming();
    }
    state.counters["buildings"] = static_cast<double>(kBuildings);
    state.counters["under_construction"] = static_cast<double>(built);
    state.counters["carriers"] = static_cast<double>(kCarriers);
    state.counters["on_rounds"] = static_cast<double>(carrying);
    state.counters["ore_stored"] = static_cast<double>(stored);
    state.counters["ms_per_step"] = stepping_ms / (static_cast<double>(state.iterations()) * kSteps);
    state.counters["budget_ms"] = world::kStepMs;
}
BENCHMARK(BM_EconomyAndConstruction)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
