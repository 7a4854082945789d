#pragma once
// A mission-sized synthetic map for the benchmarks: about 65,000 terrain triangles over rolling
// hills, with box solids standing on it and square cuts in it (200 and 50 in the standard map).
#include <cmath>
#include <cstddef>
#include <map>
#include <random>
#include <utility>

#include "sim/ground.hpp"
#include "sim/solid.hpp"
#include "tests/sim/box_fixture.hpp"
#include "tests/sim/ground_fixture.hpp"

namespace halvore::test {

inline constexpr int kMissionQuads = 181;  // 181 x 181 quads, 65,522 triangles
inline constexpr float kMissionSpacing = 20.0f;
inline constexpr float kMissionExtent = kMissionQuads * kMissionSpacing;

inline float mission_hills(float x, float y) { return 40.0f * std::sin(x * 0.002f) * std::cos(y * 0.003f); }

// The same places for every count: the first solids and cuts of a larger map are those of a smaller.
inline sim::Ground make_mission_ground(std::size_t solids, std::size_t cuts) {
    sim::Ground g = sim::build_ground(heightfield(kMissionQuads, kMissionSpacing, mission_hills));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> place(200.0f, kMissionExtent - 200.0f);
    std::vector<std::pair<float, float>> solid_places, cut_places;
    for (std::size_t i = 0; i < std::max<std::size_t>(solids, 200); ++i) {
        const float x = place(rng), y = place(rng);
        solid_places.emplace_back(x, y);
    }
    for (std::size_t i = 0; i < cuts; ++i) {
        const float x = place(rng), y = place(rng);
        cut_places.emplace_back(x, y);
    }
    for (std::size_t i = 0; i < solids; ++i) {
        const auto [x, y] = solid_places[i];
        sim::add_standing(g, box_solid_of(box_part({x, y, mission_hills(x, y)}, 6.0f)));
    }
    for (const auto& [x, y] : cut_places) {
        const float z = mission_hills(x, y) + 2;
        sim::add_cut(g, sim::bounded_outline(
                            {{x, y}, {x + 30, y}, {x + 30, y + 30}, {x, y + 30}},
                            {{glm::vec3(x, y, z), glm::vec3(x + 30, y, z), glm::vec3(x + 30, y + 30, z)},
                             {glm::vec3(x, y, z), glm::vec3(x + 30, y + 30, z), glm::vec3(x, y + 30, z)}}));
    }
    return g;
}

inline const sim::Ground& mission_ground(std::size_t solids, std::size_t cuts) {
    static std::map<std::pair<std::size_t, std::size_t>, sim::Ground> made;
    auto it = made.find({solids, cuts});
    if (it == made.end()) it = made.emplace(std::pair{solids, cuts}, make_mission_ground(solids, cuts)).first;
    return it->second;
}

inline const sim::Ground& mission_ground() { return mission_ground(200, 50); }

}  // namespace halvore::test
