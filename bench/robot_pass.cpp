// The robot and emplacement passes (phases 4 to 7) over the synthetic mission scaled to 500
// robots and 100 emplacements of two hostile clans, facing each other across the map so that
// they find, walk to and fire at each other; the cost per step against the 16.67 ms budget (the
// aim: a quarter of it on one core).
#include <benchmark/benchmark.h>

#include <vector>

#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/play/play.hpp"
#include "world/step/play_step.hpp"
#include "world/step/robot_pass.hpp"

namespace {

using namespace halvore;

struct Install {
    test::TempDir dir;
    std::filesystem::path game = test::make_synthetic_install(dir.path() / "game");
    std::filesystem::path folder = game / test::kSyntheticMission;
    formats::MissionData mission;

    Install() {
        mission = *formats::read_mission_file(test::read_file_bytes(folder / "data.tma"), "data.tma");
        const formats::MissionObject hero = mission.objects.front();
        std::vector<formats::MissionObject> robots;
        for (const formats::MissionObject& o : mission.objects)
            if (o.kind == 1 && o.type_name != hero.type_name) robots.push_back(o);
        mission.objects = {hero};
        std::uint32_t logical = 100;
        for (std::size_t i = 0; i < 500 && !robots.empty(); ++i) {
            formats::MissionObject o = robots[i % robots.size()];
            const bool raider = i % 2 == 1;
            o.position.x = raider ? 300.0f + static_cast<float>(i % 10) * 15.0f : 60.0f + static_cast<float>(i % 10) * 15.0f;
            o.position.y = 20.0f + static_cast<float>(i / 20) * 18.0f;
            o.logical_id = logical++;
            for (auto& p : o.params)
                if (p.name == "ClanID") p.values[0].bits = raider ? 1 : 0;
            mission.objects.push_back(std::move(o));
        }
        // The emplacements: robots' guns on posts that never walk, half of each clan.
        for (std::size_t i = 0; i < 100 && !robots.empty(); ++i) {
            formats::MissionObject o = robots[i % robots.size()];
            const bool raider = i % 2 == 1;
            o.position.x = raider ? 280.0f : 220.0f;
            o.position.y = 20.0f + static_cast<float>(i) * 4.5f;
            o.logical_id = logical++;
            for (auto& p : o.params)
                if (p.name == "ClanID") p.values[0].bits = raider ? 1 : 0;
            mission.objects.push_back(std::move(o));
        }
    }
};

world::Play& play() {
    static Install in;
    static world::Play one = [] {
        auto built = world::play_from_mission(in.game, in.mission, in.folder / "data.tma", {}, {});
        world::Play p = std::move(**built);
        // The last hundred robots stand as emplacements; every machine weighs enough to be seen.
        for (std::size_t k = 0; k < 100 && !p.robots.empty(); ++k) {
            p.emplacements.push_back(std::move(p.robots.back()));
            p.robots.pop_back();
        }
        for (const auto& [id, robot] : p.robots) p.weights[id] = world::Heft{.devices = 50};
        for (const auto& [id, robot] : p.emplacements) p.weights[id] = world::Heft{.devices = 50};
        return p;
    }();
    return one;
}

void BM_RobotAndEmplacementPasses(benchmark::State& state) {
    world::Play& p = play();
    world::StepState step;
    std::size_t rounds = 0;
    for (auto _ : state) {
        world::MachineStepLists lists;
        world::robot_pass(p, step, lists);
        world::robot_firing(p, lists);
        world::emplacement_pass(p, step, lists);
        world::emplacement_firing(p, lists);
        p.hero.robot.time_ms += world::kStepMs;
        rounds = p.battle.combat.rounds.size();
        p.battle.combat.rounds.clear();  // the combat phase is not timed here
    }
    state.counters["robots"] = static_cast<double>(p.robots.size());
    state.counters["emplacements"] = static_cast<double>(p.emplacements.size());
    state.counters["rounds_last_step"] = static_cast<double>(rounds);
    state.counters["budget_ms"] = 16.67;
}
BENCHMARK(BM_RobotAndEmplacementPasses)->Unit(benchmark::kMillisecond);

}  // namespace
