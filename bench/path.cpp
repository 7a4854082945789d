// Navigation and routes: building the navigation from areals of 100, 1,000 and 10,000 vertices (one
// concave comb-shaped areal, and a grid of small square areals), a route search that finds no
// route after the full 2,048 expansions with 20 buildings' hallways standing, a route with its
// waypoints across a mission-sized grid, and 50 building outlines cut into a 5,000-triangle
// navigation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>

#include <glm/common.hpp>

#include "sim/navigation.hpp"
#include "sim/path.hpp"

namespace {

using namespace halvore;

formats::Areal areal_of(std::vector<glm::vec3> corners, bool open = true) {
    formats::Areal a;
    a.links.assign(corners.size(), {-1, -1});
    glm::vec2 centre{0.0f};
    for (const auto& c : corners) centre += glm::vec2(c) / static_cast<float>(corners.size());
    a.vertices = std::move(corners);
    a.centre = centre;
    a.walkable = open ? 1 : 0;
    return a;
}

void list_everywhere(formats::ArealMap& map, std::uint32_t columns, std::uint32_t rows, float extent_x,
                     float extent_y) {
    // Each cell lists the areals whose box overlaps it.
    map.columns = columns;
    map.rows = rows;
    map.cells.assign(std::size_t{columns} * rows, {});
    for (std::size_t i = 0; i < map.areals.size(); ++i) {
        glm::vec2 lo{1e30f}, hi{-1e30f};
        for (const auto& v : map.areals[i].vertices) {
            lo = glm::min(lo, glm::vec2(v));
            hi = glm::max(hi, glm::vec2(v));
        }
        const auto c0 = static_cast<std::uint32_t>(std::max(0.0f, lo.x / extent_x * columns));
        const auto c1 = std::min(columns - 1, static_cast<std::uint32_t>(hi.x / extent_x * columns));
        const auto r0 = static_cast<std::uint32_t>(std::max(0.0f, lo.y / extent_y * rows));
        const auto r1 = std::min(rows - 1, static_cast<std::uint32_t>(hi.y / extent_y * rows));
        for (std::uint32_t c = c0; c <= c1; ++c)
            for (std::uint32_t r = r0; r <= r1; ++r) map.cells[c * rows + r].push_back(static_cast<std::uint16_t>(i));
    }
}

// One comb of n vertices: teeth of width 2 standing on a base strip.
formats::ArealMap comb(int n) {
    const int teeth = (n - 2) / 4;
    std::vector<glm::vec3> v{{0, 0, 0}, {4.0f * teeth, 0, 0}};
    for (int i = teeth - 1; i >= 0; --i) {
        const float x = 4.0f * i;
        v.push_back({x + 4, 50, 0});
        v.push_back({x + 2, 50, 0});
        v.push_back({x + 2, 5, 0});
        v.push_back({x, 5, 0});
    }
    v.back() = {0, 50, 0};
    formats::ArealMap map;
    map.areals.push_back(areal_of(std::move(v)));
    list_everywhere(map, 1, 1, 4.0f * teeth, 50);
    return map;
}

// side x side square areals of size 10, linked to their neighbours; closed where `closed` says.
template <typename Closed>
formats::ArealMap grid(int side, Closed closed) {
    formats::ArealMap map;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const float x = 10.0f * i, y = 10.0f * j;
            map.areals.push_back(areal_of({{x, y, 0}, {x + 10, y, 0}, {x + 10, y + 10, 0}, {x, y + 10, 0}}, !closed(i, j)));
        }
    auto link = [&](int a, int ea, int b, int eb) {
        map.areals[a].links[ea] = {b, eb};
        map.areals[b].links[eb] = {a, ea};
    };
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            if (i + 1 < side) link(j * side + i, 1, j * side + i + 1, 3);
            if (j + 1 < side) link(j * side + i, 2, (j + 1) * side + i, 0);
        }
    const auto cells = static_cast<std::uint32_t>(std::max(1, side / 4));
    list_everywhere(map, cells, cells, 10.0f * side, 10.0f * side);
    return map;
}

void BM_BuildNavigationComb(benchmark::State& state) {
    const auto map = comb(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(sim::build_navigation(map));
    state.counters["vertices"] = static_cast<double>(map.areals[0].vertices.size());
}
BENCHMARK(BM_BuildNavigationComb)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_BuildNavigationGrid(benchmark::State& state) {
    // range / 4 square areals of four vertices each.
    const int side = static_cast<int>(std::lround(std::sqrt(state.range(0) / 4.0)));
    const auto map = grid(side, [](int, int) { return false; });
    for (auto _ : state) benchmark::DoNotOptimize(sim::build_navigation(map));
    state.counters["vertices"] = 4.0 * side * side;
}
BENCHMARK(BM_BuildNavigationGrid)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// 20 buildings of 12 hallway points each, with a door on the ground and transfer points.
std::vector<sim::HallwayGraph> buildings(float extent) {
    std::vector<sim::HallwayGraph> out;
    for (int b = 0; b < 20; ++b) {
        sim::HallwayGraph g;
        const glm::vec3 at{25 + (b % 5) * (extent - 50) / 4, 25 + (b / 5) * (extent - 50) / 3, 0};
        for (int p = 0; p < 12; ++p) {
            g.points.push_back(at + glm::vec3(static_cast<float>(p % 4) * 3, static_cast<float>(p / 4) * 3, p));
            std::uint32_t flags = sim::kHallAnySize;
            if (p == 0) flags |= sim::kHallDoor;
            if (p == 11) flags |= sim::kHallTransfer;
            g.flags.push_back(flags);
            if (p > 0) g.links.emplace_back(p - 1, p);
        }
        g.occupied.assign(12, 0);
        out.push_back(std::move(g));
    }
    return out;
}

void BM_RouteSearchNoRoute(benchmark::State& state) {
    // 60 x 60 open squares and, past a closed wall, one more: the goal. Unreachable, so every
    // search runs its full 2,048 expansions.
    const int side = 61;
    const auto nav = sim::build_navigation(grid(side, [](int i, int j) { return i == 59 && j < side; }));
    const auto halls = buildings(590);
    std::uint32_t seed = 1;
    const sim::RandomSource random(seed);
    const sim::NavNode start{sim::NavNode::Ground{nav.triangle_node[nav.areal_triangles[0][0]]}};
    const sim::NavNode goal{sim::NavNode::Ground{nav.triangle_node[nav.areal_triangles[side * side - 1][0]]}};
    for (auto _ : state) {
        const auto route = sim::find_route(nav, start, goal, halls, 1, random);
        if (route) state.SkipWithError("a route was found");
        benchmark::DoNotOptimize(route);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RouteSearchNoRoute)->Unit(benchmark::kMicrosecond);

void BM_RouteSearchNoRouteKeptIndex(benchmark::State& state) {
    // The same searches sharing one index over the navigation and the buildings, as the robots'
    // pass does.
    const int side = 61;
    const auto nav = sim::build_navigation(grid(side, [](int i, int j) { return i == 59 && j < side; }));
    const auto halls = buildings(590);
    const auto index = sim::index_routes(nav, halls);
    std::uint32_t seed = 1;
    const sim::RandomSource random(seed);
    const sim::NavNode start{sim::NavNode::Ground{nav.triangle_node[nav.areal_triangles[0][0]]}};
    const sim::NavNode goal{sim::NavNode::Ground{nav.triangle_node[nav.areal_triangles[side * side - 1][0]]}};
    for (auto _ : state) {
        const auto route = sim::find_route(nav, start, goal, halls, 1, random, index ? &*index : nullptr);
        if (route) state.SkipWithError("a route was found");
        benchmark::DoNotOptimize(route);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RouteSearchNoRouteKeptIndex)->Unit(benchmark::kMicrosecond);

void BM_RouteWithWaypoints(benchmark::State& state) {
    // Corner to corner over 40 x 40 squares with every fifth column closed but for one gap.
    const auto nav = sim::build_navigation(grid(40, [](int i, int j) { return i % 5 == 4 && j != (i * 7) % 40; }));
    std::uint32_t seed = 1;
    const sim::RandomSource random(seed);
    for (auto _ : state) {
        auto w = sim::route_from_point(nav, {5, 5, 0}, {385, 395, 0}, {}, std::nullopt, sim::kRouteClearance, 1, random);
        if (!w) state.SkipWithError("no route");
        benchmark::DoNotOptimize(w);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RouteWithWaypoints)->Unit(benchmark::kMicrosecond);

void BM_Cut50Outlines(benchmark::State& state) {
    // 50 x 50 squares: 5,000 triangles; 50 outlines of 12 x 8 spread over them.
    const auto nav = sim::build_navigation(grid(50, [](int, int) { return false; }));
    std::vector<sim::Outline> outlines;
    for (int k = 0; k < 50; ++k) {
        const float x = 13.0f + 97.0f * (k % 5), y = 7.0f + 49.0f * (k / 5);
        outlines.push_back({{x, y}, {x + 12, y}, {x + 12, y + 8}, {x, y + 8}});
    }
    for (auto _ : state) {
        state.PauseTiming();
        sim::Navigation copy = nav;
        state.ResumeTiming();
        sim::cut_navigation(copy, outlines);
        benchmark::DoNotOptimize(copy);
    }
    state.counters["triangles"] = static_cast<double>(nav.triangles.size());
}
BENCHMARK(BM_Cut50Outlines)->Unit(benchmark::kMillisecond);

// One building's outline, 12 x 8 across four squares, cut into side x side squares: the cost of
// placing one building should not grow with the map.
void BM_CutOneOutline(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const auto nav = sim::build_navigation(grid(side, [](int, int) { return false; }));
    const float x = 10.0f * (side / 2) - 6.0f, y = 10.0f * (side / 2) - 4.0f;
    const std::vector<sim::Outline> outlines{{{x, y}, {x + 12, y}, {x + 12, y + 8}, {x, y + 8}}};
    std::optional<sim::Navigation> copy;
    for (auto _ : state) {
        // The copy is made and dropped outside the timing: both cost as much as the map is large.
        state.PauseTiming();
        copy.reset();
        copy = nav;
        state.ResumeTiming();
        sim::cut_navigation(*copy, outlines);
        benchmark::DoNotOptimize(*copy);
    }
    state.counters["triangles"] = static_cast<double>(nav.triangles.size());
}
BENCHMARK(BM_CutOneOutline)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
