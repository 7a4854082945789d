#pragma once
// A mission-sized synthetic map for the benchmarks: about 65,000 terrain triangles over rolling
// hills, 200 standing box solids and 50 cuts.
#include <cmath>
#include <random>

#include "sim/ground.hpp"
#include "sim/solid.hpp"
#include "tests/sim/box_fixture.hpp"
#include "tests/sim/ground_fixture.hpp"

namespace halvore::test {

inline constexpr int kMissionQuads = 181;  // 181 x 181 quads, 65,522 triangles
inline constexpr float kMissionSpacing = 20.0f;
inline constexpr float kMissionExtent = kMissionQuads * kMissionSpacing;

inline float mission_hills(float x, float y) { return 40.0f * std::sin(x * 0.002f) * std::cos(y * 0.003f); }

inline const sim::Ground& mission_ground() {
    static const sim::Ground ground = [] {
        sim::Ground g = sim::build_ground(heightfield(kMissionQuads, kMissionSpacing, mission_hills));
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> place(200.0f, kMissionExtent - 200.0f);
        for (int i = 0; i < 200; ++i) {
            const float x = place(rng), y = place(rng);
            g.standing.push_back(box_solid_of(box_part({x, y, mission_hills(x, y)}, 6.0f)));
        }
        for (int i = 0; i < 50; ++i) {
            const float x = place(rng), y = place(rng), z = mission_hills(x, y) + 2;
            g.cuts.push_back(sim::bounded_outline(
                {{x, y}, {x + 30, y}, {x + 30, y + 30}, {x, y + 30}},
                {{glm::vec3(x, y, z), glm::vec3(x + 30, y, z), glm::vec3(x + 30, y + 30, z)},
                 {glm::vec3(x, y, z), glm::vec3(x + 30, y + 30, z), glm::vec3(x, y + 30, z)}}));
        }
        return g;
    }();
    return ground;
}

}  // namespace halvore::test
