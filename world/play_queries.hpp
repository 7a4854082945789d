#pragma once
// Small questions the world answers while it builds and steps its records: the ore a mission
// gives its objects at the start, mesh vertices and effect anchors in world space, and list
// conversions. None keeps state, and none fails: what is missing gives none or an empty list.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "formats/mesh.hpp"
#include "formats/mission.hpp"
#include "sim/combat.hpp"
#include "sim/effects.hpp"
#include "world/assembly.hpp"
#include "world/buildings.hpp"
#include "world/economy.hpp"

namespace halvore::world {

// List position -> the object's "CurrentOre" and "MaximumOre", for the objects that hold ore or
// may hold some; positions that name no object are skipped.
std::map<std::size_t, OreStock> initial_ore_stocks(const formats::MissionData& mission,
                                                   std::span<const std::size_t> objects);

struct WorldVertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
};
// The vertex placed by its node's pose (the part's scale applied first); none when the vertex,
// its node or the node's pose is missing.
std::optional<WorldVertex> mesh_vertex_world(const sim::Part& part, std::size_t vertex);

// Where an effect sits on a part: at a mesh node, facing its turned y axis, or on three vertices.
struct NodeAnchor {
    std::size_t node = 0;
};
struct VertexAnchor {
    std::array<std::size_t, 3> vertices{};
};
std::optional<sim::Placement> effect_point_position(const sim::Part& part, const NodeAnchor& anchor);
std::optional<sim::Placement> effect_point_position(const sim::Part& part, const VertexAnchor& anchor);

// At the triangle's centroid, scale 1, its forward axis along the triangle's normal (a triangle
// without area faces the placement's fallback axis).
sim::Placement placement_on_triangle(const std::array<glm::vec3, 3>& corners);
// A placed effect of a part's record on the part: at its node, or on three of the record's
// control points, each at its node's pose; none when the node or a point is missing.
std::optional<sim::Placement> effect_point_position(const BuildingEffects& entry, const sim::Part& part,
                                                    const EffectAnchor& anchor);

// The effect records of an object's design, one for each part that places effects. Parts are
// numbered as its combat target numbers them: rows whose mesh does not load have no part.
std::vector<BuildingEffects> assemble_design_parts(Assembly& assembly, std::uint32_t kind, std::string_view type_name,
                                                   std::uint64_t id);
// The records of every listed object (id -> mission object), in id order.
std::vector<BuildingEffects> collect_building_effects(Assembly& assembly, const formats::MissionData& mission,
                                                      std::span<const std::size_t> objects);

// A walk over a sequence of lists that resumes where it stopped.
struct ListWalk {
    std::size_t list = 0;
    std::size_t index = 0;
};
// The (list, index) of the next value equal to `wanted`; the walk then stands just after it.
std::optional<std::pair<std::size_t, std::size_t>> find_in_part_lists(std::span<const std::vector<std::uint32_t>> lists,
                                                                      std::uint32_t wanted, ListWalk& walk);

// Both lists joined, widened to double precision.
std::vector<glm::dvec2> widen_point_lists(std::span<const glm::vec2> first, std::span<const glm::vec2> second);

}  // namespace halvore::world
