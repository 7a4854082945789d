// Ground queries on a mission-sized synthetic map: about 65,000 terrain triangles, 200 standing
// box solids and 50 cuts (and the same hills empty or with 800 solids and 150 cuts), the load a world step puts on them for every walker's body and feet.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "sim/ground.hpp"
#include "sim/solid.hpp"
#include "tests/sim/ground_fixture.hpp"
#include "tests/sim/mission_ground_fixture.hpp"

namespace {

using namespace halvore;
using test::kMissionExtent;
using test::mission_ground;

constexpr int kQuads = test::kMissionQuads;
constexpr float kSpacing = test::kMissionSpacing;
constexpr float kExtent = kMissionExtent;

float hills(float x, float y) { return test::mission_hills(x, y); }

// The fixed seed gives every benchmark the same points in the same order, so their times can be
// compared. Each point lies one unit above the hill height at its x and y.
std::vector<glm::vec3> query_points(std::size_t n) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> place(0.0f, kExtent);
    std::vector<glm::vec3> out;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = place(rng), y = place(rng);
        out.emplace_back(x, y, hills(x, y) + 1.0f);
    }
    return out;
}

// The points are drawn before the loop, so the random numbers and the hill heights stay out of the
// measured time.
void contacts_on(benchmark::State& state, const sim::Ground& g) {
    const auto points = query_points(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index without a division and works only because 4,096 is a power of
        // two: query 4,096 reads point 0 again. The number of points and the mask must change
        // together.
        const glm::vec3 p = points[i++ & 4095];
        benchmark::DoNotOptimize(sim::ground_contact(g, p.x, p.y, p.z));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GroundContact(benchmark::State& state) { contacts_on(state, mission_ground()); }
BENCHMARK(BM_GroundContact);

void BM_GroundContactFlat(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count, and the map need be built only once.
    static const sim::Ground flat = sim::build_ground(test::heightfield(kQuads, kSpacing, [](float, float) { return 0.0f; }));
    const auto points = query_points(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        const glm::vec3 p = points[i++ & 4095];
        // The height is a fixed 1.0 and not p.z, which was taken from the hills; the query thus
        // starts one unit above the flat ground, as the others do above theirs.
        benchmark::DoNotOptimize(sim::ground_contact(flat, p.x, p.y, 1.0f));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GroundContactFlat);

// The same hills with the arguments' standing solids and cuts.
void BM_GroundContactLoaded(benchmark::State& state) {
    contacts_on(state, test::mission_ground(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1))));
}
BENCHMARK(BM_GroundContactLoaded)->Args({0, 0})->Args({800, 150});

// A foot moving a little each step from its last contact: the walk fast path.
void BM_SettleContactWalking(benchmark::State& state) {
    const auto& g = mission_ground();
    const auto points = query_points(4096);
    std::vector<std::optional<sim::Hit>> last(points.size());
    // The starting contacts are found outside the timing. The loop never writes them back, so
    // point k always starts from the same contact and the walk does not drift, however many
    // iterations run.
    for (std::size_t k = 0; k < points.size(); ++k) last[k] = sim::ground_contact(g, points[k].x, points[k].y, points[k].z);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t k = i++ & 4095;
        // The step is about 0.58 units long and level, so on a slope the foot's height above the
        // ground changes a little.
        const glm::vec3 p = points[k] + glm::vec3(0.5f, 0.3f, 0.0f);
        benchmark::DoNotOptimize(sim::settle_contact(g, last[k], p, 2.0f));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettleContactWalking);

// The same settling with no last contact to start from, to be read against the walking case.
void BM_SettleContactCold(benchmark::State& state) {
    const auto& g = mission_ground();
    const auto points = query_points(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        const glm::vec3 p = points[i++ & 4095];
        benchmark::DoNotOptimize(sim::settle_contact(g, std::nullopt, p, 2.0f));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettleContactCold);

// A low ray across the whole map that meets nothing until the far side.
void BM_RayAcrossTheMap(benchmark::State& state) {
    const auto& g = mission_ground();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sim::ray_hit_ground(g, {1, 1, 100}, {kExtent - 1, kExtent - 1, -100}));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayAcrossTheMap);

// A sphere swept into the wall of a building of 5,000 faces.
void BM_SweepBuilding(benchmark::State& state) {
    sim::Solid building;
    building.ground = building.present = true;
    const int per_side = 25;  // 4 walls x 25 x 25 quads x 2 = 5,000 faces
    // Splits a quad along its a-c diagonal into two triangles. The normal follows the corner
    // order, so callers must list corners counter-clockwise as seen from outside.
    auto add_quad = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
        for (const auto& t : {std::array{a, b, c}, std::array{a, c, d}}) {
            sim::SolidFace f;
            f.a = t[0];
            f.b = t[1];
            f.c = t[2];
            f.normal = glm::normalize(glm::cross(t[1] - t[0], t[2] - t[0]));
            building.faces.push_back(f);
        }
    };
    const float size = 100.0f, step = size / per_side;
    for (int wall = 0; wall < 4; ++wall) {
        sim::SolidNode node;
        // The node's faces are a half-open range of indices, so the start is taken before the
        // wall's faces are added and the end after: wall 1 holds 1,250 up to 2,500.
        node.faces.first = building.faces.size();
        for (int i = 0; i < per_side; ++i)
            for (int j = 0; j < per_side; ++j) {
                const float u0 = i * step, u1 = u0 + step, z0 = j * step, z1 = z0 + step;
                // Walls 2 and 3 run from u1 to u0 so that their normals also point outwards; for
                // wall 0 the edges along x and z give a normal of -y.
                switch (wall) {
                    case 0: add_quad({u0, 0, z0}, {u1, 0, z0}, {u1, 0, z1}, {u0, 0, z1}); break;
                    case 1: add_quad({size, u0, z0}, {size, u1, z0}, {size, u1, z1}, {size, u0, z1}); break;
                    case 2: add_quad({u1, size, z0}, {u0, size, z0}, {u0, size, z1}, {u1, size, z1}); break;
                    default: add_quad({0, u1, z0}, {0, u0, z0}, {0, u0, z1}, {0, u1, z1}); break;
                }
            }
        node.faces.second = building.faces.size();
        // The four nodes share one sphere round the middle of the cube. Its radius of 100 covers
        // the corners, which are about 86.6 away, so the sphere alone cannot tell one wall from
        // another.
        node.centre = {size / 2, size / 2, size / 2};
        node.radius = size;
        building.nodes.push_back(node);
    }
    for (auto _ : state) {
        // The path ends 0.3 past the plane of wall 0, in the middle of the quad spanning 48 to 52
        // in both x and z.
        benchmark::DoNotOptimize(sim::sweep_solids({50, -10, 50}, {50, 0.3f, 50}, 1.0f, building, false));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SweepBuilding);

}  // namespace
