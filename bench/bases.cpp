// Building bases at mission start: 50 buildings on a terrain of 31,752 triangles (126 x 126 quads
// of 20 units), each base a 12-point foot ring round an 8-point top; and the terrain height query
// the bases make for every ring and skirt point. "Scan" visits every terrain triangle per query,
// "Grid" the triangles filed under the query's cells (the same answers).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

#include "tests/sim/ground_fixture.hpp"
#include "tests/support/mesh_writer.hpp"
#include "tests/support/objects_writer.hpp"
#include "tests/support/script_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unitdef_writer.hpp"
#include "tests/support/vtar_writer.hpp"
#include "world/bases/basement.hpp"

namespace {

using namespace halvore;

// Times base building and single height queries over one shared terrain, each as a pair of
// benchmarks that differ only in the flag given to base_terrain. The terrain is prepared before
// those timing loops start, so its cost stays out of them; the last benchmark times that
// preparation by itself. Fixed random seeds give both halves of a pair the same buildings or query
// points, so their times can be compared directly.
constexpr int kQuads = 126;
constexpr float kSpacing = 20.0f;
constexpr float kExtent = kQuads * kSpacing;

// Shapes the terrain and also sets each building's z, so a change here moves both together.
// Heights stay within -40 to 40.
float hills(float x, float y) { return 40.0f * std::sin(x * 0.002f) * std::cos(y * 0.003f); }

const formats::Landscape& terrain_land() {
    static const formats::Landscape land = test::heightfield(kQuads, kSpacing, hills);
    return land;
}

// Spaces the points evenly by angle, starting on the positive x axis and without repeating the
// first at the end. With a count of 8, point 2 has the angle pi/2 and lies at (0, radius, z).
std::vector<std::array<float, 3>> ring(std::size_t count, float radius, float z) {
    std::vector<std::array<float, 3>> points;
    for (std::size_t i = 0; i < count; ++i) {
        const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(count);
        points.push_back({radius * std::cos(a), radius * std::sin(a), z});
    }
    return points;
}

struct Scene {
    test::TempDir dir;
    world::Assembly assembly;
    formats::MissionData mission;

    Scene() {
        // One zeroed pair for each ring point, so these sizes must match the counts passed to ring
        // below.
        const std::vector<std::pair<float, float>> eight(8), twelve(12);
        const auto bas = test::write_basement({{ring(8, 10, 4), eight}, {ring(12, 16, 0), twelve}});
        dir.write("bld.rlb", test::write_vtar({{"a.msh", 0, test::write_mesh(test::strip_mesh(2))}, {"a.bas", 0, bas}}));
        // The names form a chain: the unit definition names PLINTH, and PLINTH names the two
        // members of bld.rlb. All the files are written before the assembly is made from the
        // folder.
        dir.write("objects.rlb", test::write_objects_library({{"PLINTH", "FORT", {{"bld.rlb", "a.msh"}, {"bld.rlb", "a.bas"}}}}));
        dir.write("UNITS/Plinth.def", test::write_unit_definition({{.object = "PLINTH"}}));
        assembly = std::move(*world::new_assembly(dir.path()));
        std::mt19937 rng(50);
        // Keeps centres between 100 and 2420 on both axes, so a foot ring of radius 16 never
        // reaches the map's edge.
        std::uniform_real_distribution<float> place(100.0f, kExtent - 100.0f), turn(0.0f, 6.28f);
        for (int i = 0; i < 50; ++i) {
            formats::MissionObject o;
            o.kind = 0;
            o.type_name = "UNITS/Plinth.def";
            // Braces evaluate left to right, so x is always drawn before y and the layout repeats
            // from run to run.
            o.position = {place(rng), place(rng), 0.0f};
            o.position.z = hills(o.position.x, o.position.y);
            o.yaw = turn(rng);
            mission.objects.push_back(o);
        }
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void bases_on(benchmark::State& state, bool grid) {
    const world::BaseTerrain terrain = world::base_terrain(terrain_land(), grid);
    Scene& s = scene();
    for (auto _ : state) benchmark::DoNotOptimize(world::building_bases(s.assembly, s.mission, terrain));
    // The 50 must match the number of objects Scene creates, or the reported rate is wrong.
    state.SetItemsProcessed(state.iterations() * 50);
}
void BM_BuildingBasesScan(benchmark::State& state) { bases_on(state, false); }
void BM_BuildingBasesGrid(benchmark::State& state) { bases_on(state, true); }
BENCHMARK(BM_BuildingBasesScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildingBasesGrid)->Unit(benchmark::kMillisecond);

void heights_on(benchmark::State& state, bool grid) {
    const world::BaseTerrain terrain = world::base_terrain(terrain_land(), grid);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> place(0.0f, kExtent);
    // Points are drawn before the loop so that random number generation is not timed.
    std::vector<glm::vec2> points(4096);
    for (auto& p : points) p = {place(rng), place(rng)};
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index because 4096 is a power of two: query 4096 reads point 0 again.
        // Changing the number of points means changing the mask too.
        const glm::vec2 p = points[i++ & 4095];
        benchmark::DoNotOptimize(world::terrain_height_at(terrain, p.x, p.y));
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_TerrainHeightScan(benchmark::State& state) { heights_on(state, false); }
void BM_TerrainHeightGrid(benchmark::State& state) { heights_on(state, true); }
BENCHMARK(BM_TerrainHeightScan);
BENCHMARK(BM_TerrainHeightGrid);

void BM_BaseTerrainGrid(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(world::base_terrain(terrain_land(), true));
}
BENCHMARK(BM_BaseTerrainGrid)->Unit(benchmark::kMillisecond);

}  // namespace
