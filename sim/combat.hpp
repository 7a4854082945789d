#pragma once
// The combat record: one target per unit or building, plus the hero's own, each a list of parts
// (a shared mesh shown through one world-space pose per node) with its life and shield.
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/mesh.hpp"
#include "formats/pose.hpp"
#include "sim/damage.hpp"
#include "sim/shield.hpp"

namespace halvore::sim {

struct Part {
    std::shared_ptr<const formats::Mesh> mesh;
    std::vector<formats::Pose> nodes;  // current world-space pose of each mesh node
    float scale = 1;                   // mesh units to world units
    std::optional<Life> life;
    std::vector<bool> portals;  // one per mesh triangle: openings that rays pass through
};

struct Sphere {
    glm::vec3 centre{0.0f};
    float radius = 0;
};

struct Target {
    std::vector<Part> parts;
    std::optional<Shield> shield;
    bool alive = true;
    Sphere agent_sphere;
    std::optional<Sphere> construction;  // replaces agent_sphere as the bubble while present
    std::optional<float> bubble_floor;   // contacts below this height do not count
};

struct Combat {
    std::vector<Target> targets;
    std::optional<Target> hero;  // answers with the index targets.size()
    std::set<std::size_t> absent;
};

}  // namespace halvore::sim
