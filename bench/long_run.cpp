// The synthetic mission stepped 100,000 times without a window: the lists that a frame would take
// (voice cues, sound cues, the effects' stop records) and the ones the step itself drains (events
// held over, deaths, flights, spent rounds) are reported at the end of the run next to their size
// after the first 10,000 steps, so a list that grows with the run shows at once; the resident size
// at the start of the run, after 10,000 steps and at the end, and the peak, come with them.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <vector>

#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/mission/mission_start.hpp"
#include "world/play/play.hpp"
#include "world/step/play_step.hpp"

namespace {

using namespace halvore;

std::size_t held(const world::Play& p) {
    return p.voice_cues.size() + p.sound_cues.size() + p.fx.stops.size() + p.fx.instances.size() +
           p.pending_events.size() + p.deaths.size() + p.flights.size() + p.spent.size() + p.critical_turns.size() +
           p.battle.combat.rounds.size();
}

double peak_resident_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// What the process holds in memory now (the second field of /proc/self/statm, in pages).
double resident_mb() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0.0;
    unsigned long size = 0, resident = 0;
    const int read = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    if (read != 2) return 0.0;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_HundredThousandSteps(benchmark::State& state) {
    test::TempDir dir;
    const auto game = test::make_synthetic_install(dir.path() / "game");
    const auto folder = game / test::kSyntheticMission;
    const auto mission = *formats::read_mission_file(test::read_file_bytes(folder / "data.tma"), "data.tma");
    for (auto _ : state) {
        state.PauseTiming();
        auto built = world::play_from_mission(game, mission, folder / "data.tma", {}, {});
        world::Play play = std::move(**built);
        (void)world::prepare_mission_play(play, game, folder, mission);
        std::vector<sim::Event> list;
        world::play_step_into(play, world::kStepMs, {}, list);  // the start: the world as its first step left it
        state.counters["rss_start_mb"] = resident_mb();
        state.ResumeTiming();
        std::size_t early = 0, most = 0;
        for (int t = 1; t < 100000; ++t) {
            world::play_step_into(play, world::kStepMs, {}, list);
            most = std::max(most, held(play));
            if (t == 9999) {
                early = held(play);
                state.counters["rss_10k_mb"] = resident_mb();
            }
        }
        state.counters["rss_end_mb"] = resident_mb();
        state.counters["held_after_10k"] = static_cast<double>(early);
        state.counters["held_at_end"] = static_cast<double>(held(play));
        state.counters["held_most"] = static_cast<double>(most);
        state.counters["stops"] = static_cast<double>(play.fx.stops.size());
        state.counters["voice_cues"] = static_cast<double>(play.voice_cues.size());
    }
    state.counters["peak_rss_mb"] = peak_resident_mb();
}
BENCHMARK(BM_HundredThousandSteps)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
