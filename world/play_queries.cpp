/*
 * Answers lookups over mission objects, part meshes and effect records, keeping no state between
 * calls. The anchor overloads share one path: an index is checked, the matching node pose of the
 * part is applied, and the resulting point or triangle becomes a placement. The ore and effect
 * collectors both identify an object by its position in the caller's list, so their results can be
 * matched by that number. The list walk is the exception to plain lookup, since its progress lives
 * in a struct the caller owns and passes back in.
 */
#include "world/play_queries.hpp"

#include <glm/geometric.hpp>

#include "formats/pose.hpp"
#include "world/play_setup.hpp"

namespace halvore::world {

namespace {

// Only the first value counts, and an absent parameter reads as 0, the same as one written as 0.
float param_number(const formats::MissionObject& object, std::string_view name) {
    const formats::ObjectParam* p = formats::find_object_param(object, name);
    if (!p) return 0.0f;
    const formats::ParamValue& v = p->values[0];
    return v.is_integer ? static_cast<float>(v.as_int()) : v.as_float();
}

// A pose with zero translation leaves only the rotation, so a direction does not pick up the
// node's position.
glm::vec3 turned(const formats::Quat& rotation, glm::dvec3 v) {
    return glm::vec3(formats::apply_pose(formats::Pose{glm::dvec3(0.0), rotation}, v));
}

}  // namespace

std::map<std::size_t, OreStock> initial_ore_stocks(const formats::MissionData& mission,
                                                   std::span<const std::size_t> objects) {
    std::map<std::size_t, OreStock> stocks;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i] >= mission.objects.size()) continue;
        const formats::MissionObject& o = mission.objects[objects[i]];
        const OreStock s{param_number(o, "CurrentOre"), param_number(o, "MaximumOre")};
        // An empty object that can be filled stays (0 of 500), while 0 of 0 is dropped. The key is
        // i, not the mission index: with ten mission objects, the list {7, 999, 3} can only give
        // keys 0 and 2.
        if (s.maximum > 0 || s.amount != 0) stocks.emplace(i, s);
    }
    return stocks;
}

std::optional<WorldVertex> mesh_vertex_world(const sim::Part& part, std::size_t vertex) {
    if (!part.mesh || vertex >= part.mesh->positions.size()) return std::nullopt;
    const formats::Mesh& mesh = *part.mesh;
    const std::vector<std::int32_t> nodes = formats::vertex_node_map(mesh);
    // A negative entry means the vertex has no node, so it must be rejected before the cast to an
    // unsigned index.
    if (vertex >= nodes.size() || nodes[vertex] < 0) return std::nullopt;
    const auto node = static_cast<std::size_t>(nodes[vertex]);
    if (node >= part.nodes.size()) return std::nullopt;
    const formats::Pose& pose = part.nodes[node];
    WorldVertex out;
    // Scaling comes first so that the node's own translation stays unscaled: x = 1 at scale 2
    // under an unrotated node at x = 10 lands at 12, not 22.
    out.position = glm::vec3(formats::apply_pose(pose, glm::dvec3(mesh.positions[vertex] * part.scale)));
    // Without a stored normal, the result keeps the zero vector.
    if (vertex < mesh.normals.size()) out.normal = turned(pose.rotation, mesh.normals[vertex]);
    return out;
}

std::optional<sim::Placement> effect_point_position(const sim::Part& part, const NodeAnchor& anchor) {
    if (anchor.node >= part.nodes.size()) return std::nullopt;
    const formats::Pose& pose = part.nodes[anchor.node];
    return sim::placement_facing(glm::vec3(pose.translation), turned(pose.rotation, glm::dvec3(0.0, 1.0, 0.0)), 1.0f);
}

std::optional<sim::Placement> effect_point_position(const sim::Part& part, const VertexAnchor& anchor) {
    std::array<glm::vec3, 3> corners{};
    std::array<glm::vec3, 3> normals{};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto v = mesh_vertex_world(part, anchor.vertices[k]);
        // One unresolved corner voids the whole anchor.
        if (!v) return std::nullopt;
        corners[k] = v->position;
        normals[k] = v->normal;
    }
    return sim::placement_from_triangle(corners, normals);
}

sim::Placement placement_on_triangle(const std::array<glm::vec3, 3>& corners) {
    // Corner order decides the facing: (0,0,0), (3,0,0), (0,3,0) give the normal (0,0,9) and the
    // centroid (1,1,0), and swapping two corners turns the normal round.
    const glm::vec3 normal = glm::cross(corners[1] - corners[0], corners[2] - corners[0]);
    return sim::placement_facing((corners[0] + corners[1] + corners[2]) / 3.0f, normal, 1.0f);
}

namespace {

// Visitor over the anchor's alternatives. It holds references only, so it must not outlive the
// entry and part it was built from.
struct PlacedOn {
    const BuildingEffects& entry;
    const sim::Part& part;

    std::optional<sim::Placement> operator()(const GunEffect::Node& on) const {
        return effect_point_position(part, NodeAnchor{on.node});
    }
    std::optional<sim::Placement> operator()(const GunEffect::Points& on) const {
        std::array<glm::vec3, 3> corners{};
        for (std::size_t k = 0; k < 3; ++k) {
            if (on.points[k] >= entry.points.size()) return std::nullopt;
            const formats::ControlPoint& point = entry.points[on.points[k]];
            // Each control point names its own node in a[1], so the three corners may follow
            // different nodes.
            const auto node = static_cast<std::int32_t>(point.a[1]);
            if (node < 0 || static_cast<std::size_t>(node) >= part.nodes.size()) return std::nullopt;
            corners[k] = glm::vec3(formats::apply_pose(part.nodes[static_cast<std::size_t>(node)],
                                                       glm::dvec3(point.position * part.scale)));
        }
        return placement_on_triangle(corners);
    }
};

}  // namespace

std::optional<sim::Placement> effect_point_position(const BuildingEffects& entry, const sim::Part& part,
                                                    const EffectAnchor& anchor) {
    return std::visit(PlacedOn{entry, part}, anchor);
}

std::vector<BuildingEffects> assemble_design_parts(Assembly& assembly, std::uint32_t kind, std::string_view type_name,
                                                   std::uint64_t id) {
    const std::vector<PartRow> rows = assemble_parts(assembly, kind, type_name);
    // The two optionals differ in meaning: an outer none says the row is no part and takes no
    // number, an inner none says the part is numbered but has no effects.
    const auto parts = number_design_parts<std::optional<BuildingEffects>, PartRow>(
        rows, [&](const PartRow& row, std::size_t n) -> std::optional<std::optional<BuildingEffects>> {
            if (!assembly_mesh(assembly, row.mesh)) return std::nullopt;
            return part_building_effects(assembly, id, n, row);
        });
    std::vector<BuildingEffects> out;
    for (const auto& part : parts)
        if (part) out.push_back(*part);
    return out;
}

std::vector<BuildingEffects> collect_building_effects(Assembly& assembly, const formats::MissionData& mission,
                                                      std::span<const std::size_t> objects) {
    std::vector<BuildingEffects> out;
    for (std::size_t id = 0; id < objects.size(); ++id) {
        // A skipped position still uses up its id, so later objects keep theirs.
        if (objects[id] >= mission.objects.size()) continue;
        const formats::MissionObject& object = mission.objects[objects[id]];
        for (BuildingEffects& entry : assemble_design_parts(assembly, object.kind, object.type_name, id))
            out.push_back(std::move(entry));
    }
    return out;
}

std::optional<std::pair<std::size_t, std::size_t>> find_in_part_lists(std::span<const std::vector<std::uint32_t>> lists,
                                                                      std::uint32_t wanted, ListWalk& walk) {
    // The index returns to 0 only on moving to the next list, which lets a call resume in the
    // middle of one.
    for (; walk.list < lists.size(); ++walk.list, walk.index = 0) {
        const auto& list = lists[walk.list];
        for (; walk.index < list.size(); ++walk.index) {
            if (list[walk.index] != wanted) continue;
            const std::pair found{walk.list, walk.index};
            // Stepping past the match keeps the next call from finding it again. For 7 in {5, 7},
            // {7}, successive calls give (0, 1), (1, 0), then none.
            ++walk.index;
            return found;
        }
    }
    return std::nullopt;
}

// Order is kept, so point i of the second list ends up at first.size() + i.
std::vector<glm::dvec2> widen_point_lists(std::span<const glm::vec2> first, std::span<const glm::vec2> second) {
    std::vector<glm::dvec2> out;
    out.reserve(first.size() + second.size());
    for (const glm::vec2 p : first) out.emplace_back(p);
    for (const glm::vec2 p : second) out.emplace_back(p);
    return out;
}

}  // namespace halvore::world
