// The big battle's world step as the battle grows: ROBOTS robots with three buildings for every ten
// and four effects for each, over a map whose side grows with the square root of the robots (the
// install's own at 500, laid out as bench/big_battle.hpp lays it), so that the density, and with it
// each robot's neighbourhood, stays as it is. BM_BattleGrowth times thirty steps after the first;
// BM_BattleLongRun times 600 of the 500-robot battle, the first thirty and all of them side by
// side (means and medians, ms), to show whether later steps grow dearer. With
// HALVORE_PROFILE_STEPS=FIRST-LAST the long run's steps FIRST to LAST (the first timed step is step
// 2) go through profiled_step, which a profiler may name (callgrind's --toggle-collect).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "bench/synthetic_mission.hpp"
#include "formats/mission.hpp"
#include "platform/files.hpp"
#include "tests/support/synthetic_install.hpp"
#include "world/mission/mission_start.hpp"
#include "world/play/play.hpp"
#include "world/play/play_digest.hpp"
#include "world/play/play_fx.hpp"
#include "world/step/play_step.hpp"

namespace {

using namespace halvore;

struct Install : bench::SyntheticInstall {
    // The battle of `robots` robots: the mission's own objects, then copies in rows as the big
    // battle lays them, the rows and the gaps between them stretched with the map.
    formats::MissionData scaled(std::size_t robots, double stretch) const {
        formats::MissionData out = mission;
        const formats::MissionObject hero = mission.objects.front();
        std::vector<formats::MissionObject> kinds, houses;
        for (const formats::MissionObject& o : mission.objects) {
            if (o.kind == 1 && o.type_name != hero.type_name) kinds.push_back(o);
            if (o.kind == 0) houses.push_back(o);
        }
        const auto row_robots = static_cast<std::size_t>(std::lround(25.0 * stretch));
        const auto row_houses = static_cast<std::size_t>(std::lround(15.0 * stretch));
        const std::size_t buildings = robots * 3 / 10;
        const auto s = static_cast<float>(stretch);
        std::uint32_t id = 1000;
        for (std::size_t i = kinds.size(); i < robots; ++i) {
            formats::MissionObject o = kinds[i % kinds.size()];
            o.position.x = 15.0f + static_cast<float>(i % row_robots) * 19.0f;
            o.position.y = 15.0f + static_cast<float>(i / row_robots) * 11.5f;
            o.logical_id = id++;
            out.objects.push_back(std::move(o));
        }
        for (std::size_t i = houses.size(); i < buildings; ++i) {
            formats::MissionObject o = houses[i % houses.size()];
            o.position.x = 17.0f + static_cast<float>(i % row_houses) * 32.0f;
            o.position.y = 262.0f * s + static_cast<float>(i / row_houses) * 25.0f;
            o.logical_id = id++;
            out.objects.push_back(std::move(o));
        }
        return out;
    }

    // The mission file over a map of `cells` cells a side: the install's own at 16.
    std::optional<std::filesystem::path> mission_file(std::uint32_t cells) const {
        if (cells <= 16) return folder / "data.tma";
        return bench::widened_mission(folder, dir.path(), cells);
    }
};

Install& install() {
    static Install one;
    return one;
}
// The battle of `robots` robots after its first step, built once for each size.
world::Play* battle(std::size_t robots) {
    static std::map<std::size_t, std::unique_ptr<world::Play>> built;
    auto& slot = built[robots];
    if (slot) return slot.get();
    Install& in = install();
    const double stretch = std::sqrt(static_cast<double>(robots) / 500.0);
    const auto cells = std::max<std::uint32_t>(16, static_cast<std::uint32_t>(std::lround(16.0 * stretch)));
    const auto file = in.mission_file(cells);
    if (!file) return nullptr;
    const formats::MissionData mission = in.scaled(robots, stretch);
    auto made = world::play_from_mission(in.game, mission, *file, {}, {});
    if (!made || !*made) return nullptr;
    slot = std::make_unique<world::Play>(std::move(**made));
    (void)world::prepare_mission_play(*slot, in.game, file->parent_path(), mission);
    bench::start_building_effects(*slot, robots * 4);
    std::vector<sim::Event> list;
    world::play_step_into(*slot, world::kStepMs, {}, list);
    return slot.get();
}

void BM_BattleGrowth(benchmark::State& state) {
    world::Play* p = battle(static_cast<std::size_t>(state.range(0)));
    if (!p) {
        state.SkipWithError("the battle could not be built");
        return;
    }
    std::vector<sim::Event> list;
    for (auto _ : state) world::play_step_into(*p, world::kStepMs, {}, list);
    state.counters["robots"] = static_cast<double>(p->robots.size());
    state.counters["units"] = static_cast<double>(p->units.size());
    std::printf("world digest at %" PRId64 " robots: %016" PRIx64 "\n", state.range(0), world::digest_play(*p));
}
BENCHMARK(BM_BattleGrowth)->ArgName("ROBOTS")->Arg(125)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Iterations(30)->Unit(benchmark::kMillisecond);

double mean(std::span<const double> v) {
    double sum = 0;
    for (const double x : v) sum += x;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The long run's steps to profile, from HALVORE_PROFILE_STEPS; none without it.
std::pair<std::size_t, std::size_t> profiled_steps() {
    const char* text = std::getenv("HALVORE_PROFILE_STEPS");
    std::size_t first = 0, last = 0;
    if (!text || std::sscanf(text, "%zu-%zu", &first, &last) != 2) return {1, 0};
    return {first, last};
}

[[gnu::noinline]] void profiled_step(world::Play& p, std::vector<sim::Event>& list) {
    world::play_step_into(p, world::kStepMs, {}, list);
}

void BM_BattleLongRun(benchmark::State& state) {
    Install& in = install();
    const auto file = in.mission_file(16);
    const formats::MissionData mission = in.scaled(500, 1.0);
    auto made = world::play_from_mission(in.game, mission, *file, {}, {});
    world::Play p = std::move(**made);
    (void)world::prepare_mission_play(p, in.game, in.folder, mission);
    bench::start_building_effects(p, 2000);
    std::vector<sim::Event> list;
    world::play_step_into(p, world::kStepMs, {}, list);
    std::vector<double> ms;
    const auto [profile_first, profile_last] = profiled_steps();
    for (auto _ : state) {
        const std::size_t step = ms.size() + 2;
        const auto t0 = std::chrono::steady_clock::now();
        if (step >= profile_first && step <= profile_last) profiled_step(p, list);
        else world::play_step_into(p, world::kStepMs, {}, list);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    const std::size_t first = std::min<std::size_t>(30, ms.size());
    state.counters["mean_2_31"] = mean(std::span(ms).first(first));
    state.counters["median_2_31"] = median({ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(first)});
    state.counters["mean_all"] = mean(ms);
    state.counters["median_all"] = median(ms);
    std::printf("world digest after the long run: %016" PRIx64 "\n", world::digest_play(p));
}
BENCHMARK(BM_BattleLongRun)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace
