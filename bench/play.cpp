// Building the world of a scaled synthetic mission (OBJECTS objects, three in ten of them buildings,
// laid out in rows 21 m apart: at 500, 23 to a row over the synthetic install's map), next to reading
// the files it reads from the page cache. A larger mission lies on a larger map of the same land,
// at the same density, as a world of thousands would; BM_BuildPlayCrowded packs the larger missions
// onto the install's own map instead, so that its buildings stand two and three deep on each other
// and the cut's work grows with the overlap. Peak memory is the process's high-water mark after the
// runs (ru_maxrss, KiB).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "bench/synthetic_mission.hpp"
#include "formats/gamefolder.hpp"
#include "formats/mission.hpp"
#include "platform/files.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/play/play.hpp"

namespace {

using namespace halvore;

// How a larger mission is laid out: over a map grown with it, or packed onto the install's map.
enum class Layout { spread, crowded };

struct Install : bench::SyntheticInstall {
    // The mission scaled to the given number of objects, the hero first.
    formats::MissionData scaled(std::size_t objects, Layout layout) const {
        formats::MissionData scaled_mission = mission;
        const formats::MissionObject hero = mission.objects.front();
        std::array<formats::MissionObject, 3> robot{}, scenery{};
        std::array<formats::MissionObject, 4> building{};
        std::size_t r = 0, s = 0, b = 0;
        for (const formats::MissionObject& o : mission.objects) {
            if (o.kind == 1 && r < robot.size() && o.type_name != hero.type_name) robot[r++] = o;
            if (o.kind == 0 && b < building.size()) building[b++] = o;
            if (o.kind >= 2 && s < scenery.size()) scenery[s++] = o;
        }
        scaled_mission.objects = {hero};
        const std::size_t others = std::max<std::size_t>(objects, 1) - 1;
        const auto row = static_cast<std::size_t>(std::lround(23.0 * std::sqrt(static_cast<double>(objects) / 500.0)));
        const float apart =
            layout == Layout::spread ? 21.0f : 21.0f * 23.0f / static_cast<float>(std::max<std::size_t>(row, 1));
        for (std::size_t i = 0; i < others; ++i) {
            formats::MissionObject o = i < objects * 3 / 10   ? building[i % 4]
                                       : i < objects * 6 / 10 ? robot[i % 3]
                                                             : scenery[i % 3];
            o.position.x = 20.0f + static_cast<float>(i % row) * apart;
            o.position.y = 20.0f + static_cast<float>(i / row) * apart;
            o.logical_id = static_cast<std::uint32_t>(100 + i);
            scaled_mission.objects.push_back(std::move(o));
        }
        return scaled_mission;
    }

    // The mission file whose folder holds the map for the given number of objects: the install's
    // own up to 500, beyond it a copy of the mission's folder over a map whose side grows with the
    // square root of the objects (16 cells of 32 m at 500).
    // None when its map could not be written.
    std::optional<std::filesystem::path> mission_file(std::size_t objects, Layout layout) const {
        const auto cells =
            static_cast<std::uint32_t>(std::lround(16.0 * std::sqrt(static_cast<double>(objects) / 500.0)));
        if (layout == Layout::crowded || cells <= 16) return folder / "data.tma";
        return bench::widened_mission(folder, dir.path(), cells);
    }
};

Install& install() {
    static Install one;
    return one;
}

void report_peak(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_kib"] = static_cast<double>(usage.ru_maxrss);
}

// The built navigation's triangles, areal lists, corner keys and graph, in order: two builds that
// cut alike print the same digest.
std::uint64_t digest_navigation(const sim::Navigation& nav) {
    std::uint64_t h = 0xCBF29CE484222325u;
    const auto mix = [&h](std::uint64_t v) {
        for (int i = 0; i < 8; ++i, v >>= 8) h = (h ^ (v & 0xFFu)) * 0x100000001B3u;
    };
    const auto mix_list = [&mix](const auto& list) {
        mix(list.size());
        for (const auto v : list) mix(v);
    };
    mix(nav.triangles.size());
    for (const sim::NavTriangle& t : nav.triangles) {
        for (const auto& nb : t.neighbours) mix(nb ? *nb : 0xFFFFFFFFFFu);
        for (const auto k : t.keys) mix(k);
        mix(t.areal);
        for (const auto& c : t.corners)
            for (int i = 0; i < 3; ++i) mix(std::bit_cast<std::uint32_t>(c[i]));
    }
    for (const auto& list : nav.areal_triangles) mix_list(list);
    for (const auto& list : nav.corner_keys) mix_list(list);
    mix_list(nav.triangle_node);
    mix_list(nav.boundary_keys);
    mix_list(nav.cut_areals);
    for (const sim::NavGraphNode& n : nav.nodes) {
        mix_list(n.triangles);
        mix_list(n.neighbours);
        mix(n.areal);
        mix(std::bit_cast<std::uint32_t>(n.centre.x));
        mix(std::bit_cast<std::uint32_t>(n.centre.y));
    }
    mix(nav.links_mutual);
    return h;
}

void build_play(benchmark::State& state, Layout layout) {
    Install& in = install();
    const auto objects = static_cast<std::size_t>(state.range(0));
    const formats::MissionData mission = in.scaled(objects, layout);
    const auto written = in.mission_file(objects, layout);
    if (!written) {
        state.SkipWithError("the larger map could not be written");
        return;
    }
    const std::filesystem::path& file = *written;
    // The last build is kept, to take its digest after the timed runs.
    decltype(world::play_from_mission(in.game, mission, file, {}, {})) last;
    for (auto _ : state) {
        auto play = world::play_from_mission(in.game, mission, file, {}, {});
        benchmark::DoNotOptimize(play);
        last = std::move(play);
    }
    const sim::Navigation* nav = last && *last && (*last)->navigation ? &*(*last)->navigation : nullptr;
    std::printf("%s navigation digest at %" PRId64 " objects: %016" PRIx64 "\n",
                layout == Layout::spread ? "spread" : "crowded", state.range(0), nav ? digest_navigation(*nav) : 0);
    state.counters["triangles"] = nav ? static_cast<double>(nav->triangles.size()) : 0;
    report_peak(state);
}

void BM_BuildPlay(benchmark::State& state) { build_play(state, Layout::spread); }
BENCHMARK(BM_BuildPlay)->ArgName("OBJECTS")->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_BuildPlayCrowded(benchmark::State& state) { build_play(state, Layout::crowded); }
BENCHMARK(BM_BuildPlayCrowded)->ArgName("OBJECTS")->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

// Every file one build opens, each once: the game's libraries, key maps and settings, the map's
// files, and the definition of each unit type the mission names. The mission itself is handed over
// already read, so it is not among them.
std::vector<std::filesystem::path> files_the_build_reads(const Install& in) {
    std::vector<std::filesystem::path> files;
    const auto add = [&](const std::filesystem::path& folder, std::string_view name) {
        if (const auto path = formats::resolve_game_path(folder, name))
            if (std::find(files.begin(), files.end(), *path) == files.end()) files.push_back(*path);
    };
    for (const char* name : {"objects.rlb", "bases.rlb", "guns.rlb", "intsys.rlb", "parts.rlb", "static.rlb",
                             "system.rlb", "turrets.rlb", "weapon.rlb", "effects.rlb", "behpsp.res", "Material.lib",
                             "hero.tbl", "Grey_3D.ini", "ui_bots.man", "ui_bots_d.man", "ui_hero.man",
                             "ui_hero_d.man", "ui_hq.man", "ui_hq_d.man", "ui_other.man", "ui_other_d.man"})
        add(in.game, name);
    for (const char* name : {"Land.msh", "Land.map", "Land1.wea", "Land2.wea"}) add(in.folder, name);
    for (const formats::MissionObject& object : in.scaled(500, Layout::spread).objects) add(in.game, object.type_name);
    return files;
}

void BM_ReadFiles(benchmark::State& state) {
    Install& in = install();
    const std::vector<std::filesystem::path> files = files_the_build_reads(in);
    std::size_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (const auto& file : files)
            if (auto bytes = platform::read_file(file, 1u << 30)) total += bytes->size();
        benchmark::DoNotOptimize(total);
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["bytes"] = static_cast<double>(total);
    report_peak(state);
}
BENCHMARK(BM_ReadFiles)->Unit(benchmark::kMillisecond);

}  // namespace
