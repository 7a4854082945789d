// The economy and construction of the synthetic mission scaled to 150 buildings: 600 steps of the
// economy phase and the construction step, with a builder at a new site every 10 steps, so that
// dozens of buildings are being put up at once (and builders at taken sites fail). The cost per step stands next to the step budget.
// The ore carriers are not yet part of the world; the scale is the buildings'.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/synthetic_mission.hpp"
#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/bases/building_creation.hpp"
#include "world/play/play.hpp"
#include "world/step/economy_phase.hpp"
#include "world/step/step.hpp"

namespace {

using namespace halvore;

constexpr std::size_t kBuildings = 150;
constexpr int kSteps = 600;
constexpr std::uint32_t kInstitute = 0x80000400;

struct Install : bench::SyntheticInstall {
    Install() {
        std::vector<formats::MissionObject> kept, buildings;
        for (const formats::MissionObject& o : mission.objects) (o.kind == 0 ? buildings : kept).push_back(o);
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

world::Play fresh_play() {
    Install& in = install();
    auto built = world::play_from_mission(in.game, in.mission, in.folder / "data.tma", {}, {});
    world::Play play = std::move(**built);
    play.construction.schemes = std::vector<formats::BuildScheme>{{"Institute", {"UNITS\\BUILDINGS\\lab.dat"}}};
    return play;
}

void BM_EconomyAndConstruction(benchmark::State& state) {
    std::size_t built = 0;
    double stepping_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world::Play play = fresh_play();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        double now = play.hero.robot.time_ms;
        for (int s = 0; s < kSteps; ++s) {
            now += world::kStepMs;
            play.hero.robot.time_ms = now;
            if (s % 10 == 0 && !play.robots.empty()) {
                auto& [id, robot] = play.robots[static_cast<std::size_t>(s / 10) % play.robots.size()];
                // Rows of sites along the top of the map; the lower rows meet the scaled base and
                // their builders fail, as builders at a taken site do.
                const int k = s / 10;
                const glm::vec4 site(20.0f + static_cast<float>(k % 12) * 40.0f, 490.0f - static_cast<float>(k / 12) * 40.0f,
                                     0.0f, 0.0f);
                robot.behaviour.tasks = {sim::task::Build{kInstitute, site, sim::BuildState::Arrived}};
            }
            world::economy_phase(play, now, static_cast<float>(world::kStepMs / 1000.0));
            benchmark::DoNotOptimize(world::create_building(play, now));
        }
        stepping_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        built = play.construction.spheres.size();
        state.PauseTiming();
        { world::Play gone = std::move(play); }
        state.ResumeTiming();
    }
    state.counters["buildings"] = static_cast<double>(kBuildings);
    state.counters["under_construction"] = static_cast<double>(built);
    state.counters["ms_per_step"] = stepping_ms / (static_cast<double>(state.iterations()) * kSteps);
    state.counters["budget_ms"] = world::kStepMs;
}
BENCHMARK(BM_EconomyAndConstruction)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
