#pragma once
// Static models: one model per distinct mission object (kind and name, letter case ignored), made
// of every part of the object with its nodes carried into the object's space, and one instance
// per mission object placed where the mission puts it. The batches of a node's first slot are
// drawn or dropped by their flags: bit 3 marks a portal (dropped when bit 6 is set too); a plain
// batch whose material is "default", "portal_001" or "portal_004" is left out. Vertices are
// shared within a batch, never between batches.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/mesh.hpp"
#include "formats/mission.hpp"
#include "platform/error.hpp"
#include "platform/scene_draw.hpp"
#include "world/scene/textures.hpp"
#include "world/units/assembly.hpp"

namespace halvore::world {

using platform::ModelBatch;
using platform::ModelVertex;
using platform::SceneModel;

inline constexpr std::uint32_t kPortalBatch = 0x8;
inline constexpr std::uint32_t kNearPortalBatch = 0x10;
inline constexpr std::uint32_t kDroppedPortalBatch = 0x40;
inline constexpr std::uint32_t kTransparentBatch = 0x100;

bool is_hidden_material_name(std::string_view name);

// Per node, the rotation of its model-space pose.
std::vector<formats::Quat> collect_node_world_poses(const formats::Mesh& mesh);

// One byte per triangle: 1 for the triangles of portal batches; empty when the mesh has none.
std::vector<std::uint8_t> portal_triangle_mask(const formats::Mesh& mesh);

// The mesh data of one part as static vertices read them.
struct PartMeshData {
    const formats::Mesh* mesh = nullptr;
    std::vector<glm::dvec3> posed;
    std::vector<std::int32_t> vertex_nodes;
    std::vector<formats::Quat> node_rotations;
    const PartRow* row = nullptr;
};
ModelVertex static_vertex(const PartMeshData& part, std::size_t vertex);

// The batch range (first, count) of a mesh slot; none for a slot past the mesh's ranges.
std::optional<std::pair<std::size_t, std::size_t>> slot_batches(const formats::Mesh& mesh, std::uint16_t slot);

// Walks one mesh batch into the model by the batch rules above: its triangles' vertices made by
// `vertex_of` (shared within the batch), its material by `material_of`, its lightmap from the
// libraries when it names one of the mesh's lightmaps and the mesh has lightmap coordinates. A
// batch that gives no indices is left out.
using VertexOf = std::function<ModelVertex(std::size_t vertex)>;
using MaterialOf = std::function<platform::Result<WorldMaterial>(std::string_view name)>;
platform::Status add_mesh_batch(SceneModel& model, const MeshEntry& entry, const formats::MeshBatch& batch,
                                const VertexOf& vertex_of, const MaterialOf& material_of, MaterialLibraries& libraries);

// None when the object yields no triangles; a material's error.
platform::Result<std::optional<SceneModel>> build_object_model(Assembly& assembly, MaterialLibraries& libraries,
                                                               std::uint32_t kind, std::string_view name);
platform::Result<platform::SceneModels> build_static_models(Assembly& assembly, MaterialLibraries& libraries,
                                                  std::span<const formats::MissionObject> objects);

}  // namespace halvore::world
