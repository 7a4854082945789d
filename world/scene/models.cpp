/*
 * Flattens object meshes into batched vertex and index lists and places one instance for each
 * mission object that yields triangles. Control runs from build_static_models, which caches by
 * kind and name, through build_object_model, which walks parts, nodes and batches, down to
 * add_mesh_batch, which appends to the growing model. Vertices and materials come in as callbacks,
 * filled here by static_vertex and load_material. A material or lightmap error ends the whole
 * build, while a part without a mesh or an object without triangles is skipped.
 */
#include "world/scene/models.hpp"

#include <map>
#include <string>
#include <utility>

#include "platform/text.hpp"

namespace halvore::world {
namespace {

std::array<float, 3> floats(const glm::dvec3& v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// Rotation alone: the pose has a zero translation, so directions such as normals are turned but
// not moved.
glm::dvec3 turn(const formats::Quat& q, const glm::dvec3& v) { return formats::apply_pose({glm::dvec3(0.0), q}, v); }

using platform::SceneInstance;
using platform::SceneModels;

// The batch range of a node's slot at kind 0, level 0; none for a hidden node or no slot.
std::optional<std::pair<std::size_t, std::size_t>> node_batches(const formats::Mesh& mesh, std::size_t node) {
    const formats::MeshNode& n = mesh.nodes[node];
    if (n.flags & formats::kHiddenNode) return std::nullopt;
    const auto slot = formats::node_lod_slot(n, 0, 0);
    if (!slot) return std::nullopt;
    return slot_batches(mesh, *slot);
}

// The default is a batch that is not drawn, which is what batch_rule returns for a dropped portal.
struct BatchRule {
    bool drawn = false;
    std::uint8_t portal_kind = platform::kNotAPortal;
};

// Portal flags are tested before the name, so a portal batch is drawn even under a hidden material
// name. Flags 0x08 give portal kind 0, 0x18 kind 1, and 0x48 drop the batch; 0x10 without 0x08 is
// a plain batch judged by its material name.
BatchRule batch_rule(std::uint32_t flags, std::string_view material) {
    if (flags & kPortalBatch) {
        if (flags & kDroppedPortalBatch) return {};
        return {true, static_cast<std::uint8_t>((flags & kNearPortalBatch) ? 1 : 0)};
    }
    return {!is_hidden_material_name(material), platform::kNotAPortal};
}

}  // namespace

// The range comes straight from the mesh and is not checked against its batch count, so a caller
// has to bound its walk.
std::optional<std::pair<std::size_t, std::size_t>> slot_batches(const formats::Mesh& mesh, std::uint16_t slot) {
    if (slot >= mesh.parts.size()) return std::nullopt;
    const auto& part = mesh.parts[slot];
    return std::pair<std::size_t, std::size_t>{part.first_batch, part.batch_count};
}

// Material and lightmap are fetched before any vertex is added, so when either fails the model is
// as it was before the call.
platform::Status add_mesh_batch(SceneModel& model, const MeshEntry& entry, const formats::MeshBatch& batch,
                                const VertexOf& vertex_of, const MaterialOf& material_of, MaterialLibraries& libraries) {
    const formats::Mesh& mesh = entry.mesh;
    // An index past the name list gives an empty name instead of a read out of range.
    const std::string name = batch.material < entry.wea.names.size() ? platform::utf8_lossy(entry.wea.names[batch.material])
                                                                     : std::string();
    const BatchRule rule = batch_rule(batch.batch_flags, name);
    if (!rule.drawn) return {};
    HV_TRY_ASSIGN(WorldMaterial material, material_of(name));
    ModelBatch out;
    out.material = std::move(material);
    if (batch.lightmap != formats::kNoLightmap && !mesh.uv2.empty() && batch.lightmap < entry.wea.lightmaps.size()) {
        HV_TRY_ASSIGN(out.lightmap, find_lightmap(libraries, platform::utf8_lossy(entry.wea.lightmaps[batch.lightmap])));
    }
    out.portal_kind = rule.portal_kind;
    out.transparent = (batch.batch_flags & kTransparentBatch) != 0;
    out.first_index = static_cast<std::uint32_t>(model.indices.size());
    const std::size_t vertices_before = model.vertices.size();
    // Mesh vertex to model vertex, for this batch only. With 100 vertices in the model, triangles
    // (5,6,7) and (7,6,8) append four vertices and the indices 100, 101, 102, 102, 101, 103.
    std::map<std::uint16_t, std::uint32_t> shared;
    // Batches count indices, the mesh stores triangles: first_index 12 with index_count 30 covers
    // triangles 4 to 13. The end is cut to the triangle list, so a batch reaching past it loses
    // the excess.
    const std::size_t first = batch.first_index / 3;
    const std::size_t end = std::min<std::size_t>(first + batch.index_count / 3, mesh.triangles.size());
    for (std::size_t t = first; t < end; ++t)
        for (const std::uint16_t v : mesh.triangles[t]) {
            // The size is read before the push below, so it is the number the new vertex will
            // have.
            auto [at, fresh] = shared.try_emplace(v, static_cast<std::uint32_t>(model.vertices.size()));
            if (fresh) model.vertices.push_back(vertex_of(v));
            model.indices.push_back(at->second);
        }
    out.index_count = static_cast<std::uint32_t>(model.indices.size()) - out.first_index;
    // This has to come before the portal point, which reads the batch's first index.
    if (out.index_count == 0) {
        model.vertices.resize(vertices_before);
        return {};
    }
    if (rule.portal_kind != platform::kNotAPortal) out.portal_point = model.vertices[model.indices[out.first_index]].position;
    model.batches.push_back(std::move(out));
    return {};
}

bool is_hidden_material_name(std::string_view name) {
    return platform::ascii_iequals(name, "default") || platform::ascii_iequals(name, "portal_001") ||
           platform::ascii_iequals(name, "portal_004");
}

std::vector<formats::Quat> collect_node_world_poses(const formats::Mesh& mesh) {
    std::vector<formats::Quat> out;
    out.reserve(mesh.nodes.size());
    for (std::size_t n = 0; n < mesh.nodes.size(); ++n) out.push_back(formats::node_model_pose(mesh, n).rotation);
    return out;
}

// The mask is allocated at the first portal batch, so an empty result means no portals. Only bit 3
// is tested: portals that batch_rule drops are marked too.
std::vector<std::uint8_t> portal_triangle_mask(const formats::Mesh& mesh) {
    std::vector<std::uint8_t> mask;
    for (const auto& batch : mesh.batches) {
        if (!(batch.batch_flags & kPortalBatch)) continue;
        if (mask.empty()) mask.assign(mesh.triangles.size(), 0);
        const std::size_t first = batch.first_index / 3;
        const std::size_t end = std::min<std::size_t>(first + batch.index_count / 3, mesh.triangles.size());
        for (std::size_t t = first; t < end; ++t) mask[t] = 1;
    }
    return mask;
}

// Positions in `posed` already carry their node's pose and need only the part's. Normals are still
// in node space, so they take the node's rotation first and the part's second; swapping the two
// would tilt them wrongly. Missing data falls back to the origin and to a normal along +z.
ModelVertex static_vertex(const PartMeshData& part, std::size_t vertex) {
    const formats::Mesh& mesh = *part.mesh;
    ModelVertex out;
    const glm::dvec3 posed = vertex < part.posed.size() ? part.posed[vertex] : glm::dvec3(0.0);
    out.position = floats(formats::apply_pose(part.row->pose, posed));
    glm::dvec3 normal = vertex < mesh.normals.size() ? mesh.normals[vertex] : glm::dvec3(0, 0, 1);
    if (vertex < part.vertex_nodes.size()) {
        const std::int32_t node = part.vertex_nodes[vertex];
        // A vertex with a negative node number, or one past the rotations, keeps its normal
        // unturned by any node.
        if (node >= 0 && static_cast<std::size_t>(node) < part.node_rotations.size())
            normal = turn(part.node_rotations[static_cast<std::size_t>(node)], normal);
    }
    out.normal = floats(turn(part.row->pose.rotation, normal));
    if (vertex < mesh.uv1.size()) out.uv = {static_cast<float>(mesh.uv1[vertex].x), static_cast<float>(mesh.uv1[vertex].y)};
    if (vertex < mesh.uv2.size())
        out.lightmap_uv = {static_cast<float>(mesh.uv2[vertex].x), static_cast<float>(mesh.uv2[vertex].y)};
    return out;
}

platform::Result<std::optional<SceneModel>> build_object_model(Assembly& assembly, MaterialLibraries& libraries,
                                                               std::uint32_t kind, std::string_view name) {
    SceneModel model;
    model.name = std::string(name);
    const std::vector<PartRow> rows = assemble_parts(assembly, kind, name);
    for (const PartRow& row : rows) {
        const MeshHandle entry = assembly_mesh(assembly, row.mesh);
        if (!entry) continue;
        const formats::Mesh& mesh = entry->mesh;
        // Computed once per part and read by all its batches. It points into `entry` and `row`,
        // which both outlive the node loop.
        PartMeshData part{&mesh, formats::posed_mesh_vertices(mesh), formats::vertex_node_map(mesh),
                          collect_node_world_poses(mesh), &row};
        for (std::size_t node = 0; node < mesh.nodes.size(); ++node) {
            const auto range = node_batches(mesh, node);
            if (!range) continue;
            for (std::size_t b = range->first; b < range->first + range->second && b < mesh.batches.size(); ++b)
                HV_TRY(add_mesh_batch(
                    model, *entry, mesh.batches[b], [&](std::size_t v) { return static_vertex(part, v); },
                    [&](std::string_view material) { return load_material(libraries, material); }, libraries));
        }
    }
    if (model.indices.empty()) return std::optional<SceneModel>{};
    return std::optional<SceneModel>{std::move(model)};
}

platform::Result<SceneModels> build_static_models(Assembly& assembly, MaterialLibraries& libraries,
                                                  std::span<const formats::MissionObject> objects) {
    SceneModels out;
    // An object without triangles is cached as an empty value, so later objects of the same kind
    // and name skip it without building again.
    std::map<std::pair<std::uint32_t, std::string>, std::optional<std::size_t>> cache;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const formats::MissionObject& object = objects[i];
        // The key is lower case, while the model takes the spelling of the first object that used
        // it.
        const auto key = std::pair{object.kind, platform::ascii_lower(object.type_name)};
        auto found = cache.find(key);
        if (found == cache.end()) {
            HV_TRY_ASSIGN(auto built, build_object_model(assembly, libraries, object.kind, object.type_name));
            std::optional<std::size_t> index;
            if (built) {
                index = out.models.size();
                out.models.push_back(std::move(*built));
            }
            found = cache.emplace(key, index).first;
        }
        if (!found->second) continue;
        SceneInstance instance;
        instance.model = *found->second;
        instance.position = {object.position.x, object.position.y, object.position.z};
        instance.yaw = object.yaw;
        instance.scale = formats::object_scale(object);
        instance.hidden = false;
        instance.reflected = object.kind != 1;
        out.instances.push_back(instance);
        // Pushed together with the instance, so both lists share positions. The key is the mission
        // index, not the position: if object 1 of three gives no model, the keys are 0 and 2.
        out.instance_keys.push_back(static_cast<std::int64_t>(i));
    }
    return out;
}

}  // namespace halvore::world
