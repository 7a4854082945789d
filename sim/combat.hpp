#pragma once
// The combat record: one target per unit or building, plus the hero's own, each a list of parts
// (a shared mesh shown through one world-space pose per node) with its life and shield.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/mesh.hpp"
#include "formats/pose.hpp"
#include "sim/damage.hpp"
#include "sim/shield.hpp"

namespace halvore::sim {

using NodeRef = std::pair<std::uint64_t, std::uint64_t>;  // (part, node)

struct Part {
    std::shared_ptr<const formats::Mesh> mesh;
    std::vector<formats::Pose> nodes;  // current world-space pose of each mesh node
    float scale = 1;                   // mesh units to world units
    std::optional<Life> life;
    std::optional<NodeRef> host;  // the part and node it is mounted on; always an earlier part
    std::vector<bool> portals;    // one per mesh triangle: openings that rays pass through
};

struct Sphere {
    glm::vec3 centre{0.0f};
    float radius = 0;
};

struct Device {
    std::int32_t class_ = 0;  // `class`
    NodeRef node{};
};

struct Critical {
    float mark = 0;  // the life total below which the target burns; once burning, where it began
    bool on = false;
    float seen = 0;  // the life total at the last periodic step
};

struct LifeUpdate {
    bool scenery = false;
    std::optional<Critical> critical;
    std::optional<std::pair<double, double>> clock;  // last periodic step and the next one, ms
};

struct Target {
    std::vector<Part> parts;  // part 0 is the root
    glm::vec3 centre{0.0f};
    float radius = 0;
    bool alive = true;
    glm::vec3 position{0.0f};
    glm::vec3 aim{0.0f};
    float aim_radius = 0;
    std::optional<Shield> shield;
    Sphere agent_sphere;
    std::optional<Sphere> construction;  // replaces agent_sphere as the bubble while present
    std::optional<float> bubble_floor;   // contacts below this height do not count
    float level_ratio = 1;
    std::vector<Device> devices;
    std::vector<NodeRef> gear;
    LifeUpdate life_update;
};

struct Combat {
    std::vector<Target> targets;
    std::optional<Target> hero;  // answers with the index targets.size()
    std::set<std::size_t> absent;
};

}  // namespace halvore::sim
