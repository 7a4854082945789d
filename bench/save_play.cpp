// Saving and loading the benchmarks' big battle (bench/big_battle.hpp) as the program does it: the
// body written, deflated and sealed into a slot file, and the file read back, checked and restored
// onto the mission's world built afresh; and the whole world's digest. The aims stand beside the
// figures: a quick save within 30 ms, its load within 60 ms, the digest within 1.67 ms.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <filesystem>
#include <vector>

#include "bench/big_battle.hpp"
#include "platform/sha256.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/play/play_digest.hpp"
#include "world/save/body.hpp"

namespace {

using namespace halvore;

constexpr std::array<std::uint8_t, 32> kInstall{7};

world::Play& battle() {
    static world::Play one = bench::started_big_battle();
    return one;
}

world::save::SaveInput input() {
    return {std::string(test::kSyntheticMission), std::nullopt, "big battle", 1, kInstall};
}

void BM_SaveBigBattle(benchmark::State& state) {
    test::TempDir dir;
    const std::filesystem::path slot = dir.path() / "slot1.sav";
    // Kept from one save to the next, as the play session keeps them.
    world::save::SaveBuffers buffers;
    // Built before the clock starts: the world's build is not the save's.
    const world::Play& play = battle();
    for (auto _ : state) {
        const platform::Status saved = world::save::save_play(slot, input(), play, {}, nullptr, &buffers);
        if (!saved) {
            state.SkipWithError(saved.error().one_line().c_str());
            return;
        }
    }
    state.counters["file_kib"] = static_cast<double>(std::filesystem::file_size(slot)) / 1024.0;
    state.counters["aim_ms"] = 30;
    // The body's length and digest, so that a change to the writer can be seen to keep its bytes.
    if (auto loaded = world::save::load_save_file(slot)) {
        const auto sum = platform::sha256(loaded->body);
        state.SetLabel(fmt::format("body {} bytes, sha256 {:02x}", loaded->body.size(), fmt::join(sum, "")));
    }
}
BENCHMARK(BM_SaveBigBattle)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoadBigBattle(benchmark::State& state) {
    test::TempDir dir;
    const std::filesystem::path slot = dir.path() / "slot1.sav";
    if (const platform::Status saved = world::save::save_play(slot, input(), battle(), {}); !saved) {
        state.SkipWithError(saved.error().one_line().c_str());
        return;
    }
    // The program builds the mission's world before it reads the body; that build has its own
    // benchmark, so each load here takes a world built beforehand.
    const world::Play fresh = bench::fresh_big_battle();
    std::vector<world::Play> worlds;
    for (auto _ : state) {
        state.PauseTiming();
        worlds.assign(1, fresh);
        state.ResumeTiming();
        const world::save::MissionBuilder build = [&](const world::save::Head&) -> platform::Result<world::Play> {
            return std::move(worlds.back());
        };
        std::string fault;
        auto loaded = world::save::load_play(slot, kInstall, build, &fault);
        if (!loaded) {
            state.SkipWithError((world::save::save_error_text(loaded.error()) + " " + fault).c_str());
            return;
        }
        benchmark::DoNotOptimize(loaded->play.robots.size());
    }
    state.counters["aim_ms"] = 60;
}
BENCHMARK(BM_LoadBigBattle)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DigestBigBattle(benchmark::State& state) {
    const world::Play& p = battle();
    // Kept from one digest to the next (and one run to the next), as a caller that digests every
    // step keeps them.
    static world::PlayDigestBuffers buffers;
    for (auto _ : state) benchmark::DoNotOptimize(world::digest_play(p, buffers));
    state.counters["aim_ms"] = 1.67;
    // The value, so that a change to the fold can be seen to keep it.
    state.SetLabel(fmt::format("digest {:016x}", world::digest_play(p, buffers)));
}
BENCHMARK(BM_DigestBigBattle)->Unit(benchmark::kMillisecond);

}  // namespace
