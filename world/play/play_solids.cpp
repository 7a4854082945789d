#include "world/play/play_solids.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "formats/pose.hpp"
#include "world/bases/buildings.hpp"
#include "world/play/play.hpp"

namespace halvore::world {

namespace {

// Multiplied by 1 / |v| in single precision; a factor that is not finite and positive gives zero.
glm::vec3 unit_or_zero(glm::vec3 v) {
    const float factor = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(factor > 0.0f) || !std::isfinite(factor)) return glm::vec3(0.0f);
    return v * factor;
}

[[gnu::always_inline]] inline glm::vec3 place(const formats::Pose& pose, glm::vec3 local, float scale) {
    return glm::vec3(formats::apply_pose(pose, glm::dvec3(local * scale)));
}

[[gnu::always_inline]] inline glm::vec3 turn(const formats::Quat& rotation, glm::vec3 v) {
    return glm::vec3(formats::apply_pose(formats::Pose{glm::dvec3(0.0), rotation}, glm::dvec3(v)));
}

// Damaged meshes may name vertices they do not hold: such a mesh part contributes no faces.
bool corners_in_range(const formats::Mesh& mesh, std::size_t first, std::size_t end) {
    for (std::size_t m = first; m < end; ++m)
        for (const std::uint16_t v : mesh.triangles[m])
            if (v >= mesh.positions.size()) return false;
    return true;
}

struct Surface {
    std::optional<std::uint8_t> kind;
    float damage_rate = 0;
};

// The first batch in list order that holds each triangle.
void batches_by_triangle(const formats::Mesh& mesh, std::vector<const formats::MeshBatch*>& out) {
    out.assign(mesh.triangles.size(), nullptr);
    for (auto batch = mesh.batches.rbegin(); batch != mesh.batches.rend(); ++batch) {
        const std::size_t first = std::min<std::size_t>(batch->first_index / 3, out.size());
        const std::size_t end = std::min<std::size_t>(first + batch->index_count / 3, out.size());
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(first), out.begin() + static_cast<std::ptrdiff_t>(end), &*batch);
    }
}

// The solid's faces and nodes, written over the ones it holds. (part index, material slot) ->
// surface of the face. The surface depends on the batch alone and a vertex's place on its node
// alone, so each is worked out once per part and node.
template <class SurfaceOf>
void build_faces(sim::Solid& solid, std::span<const sim::Part> parts, SurfaceOf surface_of) {
    solid.faces.clear();
    solid.nodes.clear();
    std::vector<const formats::MeshBatch*> batch_at;
    std::vector<std::optional<Surface>> surface_at;  // by batch
    std::vector<glm::vec3> placed;
    std::vector<std::uint32_t> placed_in;  // which node's place `placed` holds, 0 for none
    std::uint32_t stamp = 0;
    std::size_t triangles = 0;  // most solids show each triangle once: room for them at the start
    std::size_t nodes = 0;      // and at most one node per mesh node a part poses
    for (const sim::Part& part : parts)
        if (part.mesh) {
            triangles += part.mesh->triangles.size();
            nodes += std::min(part.mesh->nodes.size(), part.nodes.size());
        }
    solid.faces.reserve(triangles);
    solid.nodes.reserve(nodes);
    for (std::size_t j = 0; j < parts.size(); ++j) {
        const sim::Part& part = parts[j];
        if (!part.mesh) continue;
        const formats::Mesh& mesh = *part.mesh;
        batches_by_triangle(mesh, batch_at);
        surface_at.assign(mesh.batches.size(), std::nullopt);
        placed.resize(mesh.positions.size());
        placed_in.assign(mesh.positions.size(), 0);
        for (std::size_t k = 0; k < mesh.nodes.size(); ++k) {
            if (k >= part.nodes.size()) break;
            const auto piece = sim::part_stage_node(part, k);
            if (!piece || *piece >= mesh.parts.size()) continue;
            const formats::MeshPart& mp = mesh.parts[*piece];
            const formats::Pose& pose = part.nodes[k];
            const std::size_t t = mesh.triangles.size();
            const std::size_t first = std::min<std::size_t>(mp.first_triangle, t);
            std::size_t end = std::min<std::size_t>(first + mp.triangle_count, t);
            if (!corners_in_range(mesh, first, end)) end = first;
            const std::size_t start = solid.faces.size();
            ++stamp;
            const auto corner_at = [&](std::uint16_t v) {
                if (placed_in[v] != stamp) placed[v] = place(pose, mesh.positions[v], part.scale), placed_in[v] = stamp;
                return placed[v];
            };
            // Each face is written in place: a machine's solid is rebuilt every step, into the
            // room of the last.
            for (std::size_t m = first; m < end; ++m) {
                sim::SolidFace& face = solid.faces.emplace_back();
                const auto& corner = mesh.triangles[m];
                face.a = corner_at(corner[0]);
                face.b = corner_at(corner[1]);
                face.c = corner_at(corner[2]);
                const glm::vec3 n = m < mesh.triangle_normals.size() ? turn(pose.rotation, mesh.triangle_normals[m])
                                                                      : glm::cross(face.b - face.a, face.c - face.a);
                face.normal = unit_or_zero(n);
                const formats::MeshBatch* batch = batch_at[m];
                face.triangle_flags = m < mesh.triangle_flags.size() ? mesh.triangle_flags[m] : 0;
                if (batch) {
                    face.batch_flags = batch->batch_flags;
                    if (j < 256) face.skin = std::pair{static_cast<std::uint8_t>(j), std::uint16_t{batch->material}};
                    auto& known = surface_at[static_cast<std::size_t>(batch - mesh.batches.data())];
                    if (!known) known = surface_of(j, batch->material);
                    face.surface = known->kind;
                    face.damage_rate = known->damage_rate;
                }
                if (m < mesh.triangle_links.size()) {
                    for (std::size_t e = 0; e < 3; ++e) {
                        const std::uint16_t n_link = mesh.triangle_links[m][e];
                        if (n_link != formats::kNoIndex && n_link >= first && n_link < end)
                            face.links[e] = static_cast<std::uint32_t>(start - first + n_link);
                    }
                }
            }
            sim::SolidNode node;
            node.centre = place(pose, mp.centre, part.scale);
            node.radius = mp.radius * part.scale;
            node.faces = {start, solid.faces.size()};
            node.part = j;
            node.node = k;
            node.pose = pose;
            solid.nodes.push_back(node);
        }
    }
}

template <class SurfaceOf>
sim::Solid build_solid(std::span<const sim::Part> parts, glm::vec3 centre, float radius, bool ground,
                       SurfaceOf surface_of) {
    sim::Solid solid;
    build_faces(solid, parts, surface_of);
    solid.centre = centre;
    solid.radius = radius;
    solid.ground = ground;
    solid.present = true;
    solid.mass = 0.0f;
    return solid;
}

Surface no_surface(std::size_t, std::size_t) { return {}; }

Surface named_surface(const PartMaterialNames* names, const formats::MaterialLibrary& materials, std::size_t part,
                      std::size_t slot) {
    if (!names || part >= names->size() || slot >= (*names)[part].size()) return {};
    const formats::Material* m = formats::find_material(materials, (*names)[part][slot]);
    if (!m) return {};
    return {m->surface_kind, m->surface_value};
}

}  // namespace

sim::Solid solid_from_parts(std::span<const sim::Part> parts, glm::vec3 centre, float radius, bool ground) {
    return build_solid(parts, centre, radius, ground, no_surface);
}

void rebuild_standing_from_parts(sim::Solid& standing, std::span<const sim::Part> parts, glm::vec3 centre, float radius,
                                 bool ground) {
    build_faces(standing, parts, no_surface);
    standing.centre = centre;
    standing.radius = radius;
    standing.ground = ground;
}

sim::Solid solid_from_parts_with_materials(std::span<const sim::Part> parts, glm::vec3 centre, float radius,
                                           bool ground, const PartMaterialNames* names,
                                           const formats::MaterialLibrary& materials) {
    return build_solid(parts, centre, radius, ground, [&](std::size_t part, std::size_t slot) {
        return named_surface(names, materials, part, slot);
    });
}

sim::Solid solid_from_kind_parts(std::span<const sim::Part> parts, glm::vec3 centre, float radius, bool ground,
                                 std::span<const PartMaterialNames> table, std::size_t kind,
                                 const formats::MaterialLibrary& materials) {
    return solid_from_parts_with_materials(parts, centre, radius, ground, kind < table.size() ? &table[kind] : nullptr,
                                           materials);
}

std::optional<std::size_t> remap_solid_face(std::span<const sim::SolidNode> old_nodes,
                                            std::span<const sim::SolidNode> new_nodes, std::size_t face) {
    const auto old_node = std::find_if(old_nodes.begin(), old_nodes.end(), [&](const sim::SolidNode& n) {
        return n.faces.first <= face && face < n.faces.second;
    });
    if (old_node == old_nodes.end()) return std::nullopt;
    const auto new_node = std::find_if(new_nodes.begin(), new_nodes.end(), [&](const sim::SolidNode& n) {
        return n.part == old_node->part && n.node == old_node->node;
    });
    if (new_node == new_nodes.end() || new_node->faces.first >= new_node->faces.second) return std::nullopt;
    const std::size_t s = new_node->faces.first;
    return s + std::min(face - old_node->faces.first, new_node->faces.second - 1 - s);
}

bool solid_ranges_changed(std::span<const sim::SolidNode> old_nodes, std::span<const sim::SolidNode> new_nodes) {
    if (old_nodes.size() != new_nodes.size()) return true;
    for (std::size_t i = 0; i < old_nodes.size(); ++i)
        if (old_nodes[i].faces != new_nodes[i].faces) return true;
    return false;
}

void replace_standing_solid(sim::Solid& standing, sim::Solid rebuilt) {
    standing.faces = std::move(rebuilt.faces);
    standing.nodes = std::move(rebuilt.nodes);
    standing.centre = rebuilt.centre;
    standing.radius = rebuilt.radius;
    standing.ground = rebuilt.ground;
}

void rebuild_standing_solid(sim::Ground& ground, std::size_t index, sim::Solid rebuilt,
                            std::span<sim::Walker* const> walkers) {
    if (index >= ground.standing.size()) return;
    sim::Solid& standing = ground.standing[index];
    const std::vector<sim::SolidNode> old_nodes = standing.nodes;
    replace_standing_solid(standing, std::move(rebuilt));
    sim::refile_standing(ground, index);
    if (!solid_ranges_changed(old_nodes, standing.nodes)) return;
    const auto remap = [&](std::optional<sim::Hit>& hit) {
        if (!hit || !hit->solid || hit->solid->first != index) return;
        if (const auto face = remap_solid_face(old_nodes, standing.nodes, hit->solid->second)) hit->solid->second = *face;
    };
    for (sim::Walker* walker : walkers) {
        if (!walker) continue;
        remap(walker->ground);
        for (auto& foothold : walker->footholds) remap(foothold);
    }
}

void rebuild_object_solid(Play& play, std::uint64_t id) {
    for (const auto& [robot_id, robot] : play.robots)
        if (robot_id == id) return;
    const sim::Combat& combat = play.battle.combat;
    if (id >= combat.targets.size() || id >= play.battle.wears.size()) return;
    const bool ground = id < play.battle.placed_kinds.size() && play.battle.placed_kinds[id] == 0;
    const sim::Target& target = combat.targets[id];
    sim::Solid solid = solid_from_parts_with_materials(target.parts, target.centre, target.radius, ground,
                                                       &play.battle.wears[id], play.materials);
    mark_open_door_nodes(solid, play.buildings, id);
    std::vector<sim::Walker*> walkers;
    walkers.reserve(play.robots.size() + 1);
    for (auto& [robot_id, robot] : play.robots) walkers.push_back(&robot.walker);
    walkers.push_back(&play.hero.robot.walker);
    rebuild_standing_solid(play.ground, id, std::move(solid), walkers);
}

namespace {

// The faces of the node whose x-y projection holds the point and that lie above it. The point is
// moved off the lines of round coordinates first, so that it does not fall on the diagonal two
// faces of a flat roof share (counted twice or not at all); a face seen edge-on from above never
// counts.
std::size_t faces_above(const sim::Solid& solid, const sim::SolidNode& node, glm::vec3 at) {
    const glm::vec3 p = at + glm::vec3(1.37e-3f, 0.71e-3f, 0.0f);
    std::size_t above = 0;
    for (std::size_t i = node.faces.first; i < node.faces.second; ++i) {
        const sim::SolidFace& f = solid.faces[i];
        const float d = (f.b.x - f.a.x) * (f.c.y - f.a.y) - (f.c.x - f.a.x) * (f.b.y - f.a.y);
        if (!(std::fabs(d) >= 1e-9f)) continue;
        const float u = ((p.x - f.a.x) * (f.c.y - f.a.y) - (f.c.x - f.a.x) * (p.y - f.a.y)) / d;
        const float v = ((f.b.x - f.a.x) * (p.y - f.a.y) - (p.x - f.a.x) * (f.b.y - f.a.y)) / d;
        if (!(u > 0 && v > 0 && u + v < 1)) continue;
        const float h = f.a.z + u * (f.b.z - f.a.z) + v * (f.c.z - f.a.z);
        if (h > p.z) ++above;
    }
    return above;
}

}  // namespace

bool point_in_solid(const Play& play, glm::vec3 point) {
    for (const sim::Solid& solid : play.ground.standing) {
        if (!solid.present || !(glm::distance(solid.centre, point) <= solid.radius)) continue;
        for (const sim::SolidNode& node : solid.nodes) {
            if (!sim::node_faces_valid(solid, node) || !(glm::distance(node.centre, point) <= node.radius)) continue;
            if (faces_above(solid, node, point) % 2 == 1) return true;
        }
    }
    return false;
}

const formats::MeshBatch* triangle_batch(const formats::Mesh& mesh, std::size_t triangle) {
    for (const auto& batch : mesh.batches) {
        const std::size_t first = batch.first_index / 3;
        if (triangle >= first && triangle < first + batch.index_count / 3) return &batch;
    }
    return nullptr;
}

}  // namespace halvore::world
