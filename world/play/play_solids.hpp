#pragma once
// Collision solids built from an object's parts: the triangles of each part mesh's nodes placed
// in world space at the node's pose, with surface data and links between neighbouring triangles
// of one mesh part. The builders are deterministic (the saved-game writer rebuilds faces to decide
// whether it must store them), and none fails: what is missing falls back to an empty value.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/materials.hpp"
#include "sim/combat.hpp"
#include "sim/ground.hpp"
#include "sim/machine.hpp"
#include "sim/solid.hpp"

namespace halvore::world {

// Material names per part, each list indexed by a batch's material slot.
using PartMaterialNames = std::vector<std::vector<std::string>>;

// Every face has no surface and no damage rate.
sim::Solid solid_from_parts(std::span<const sim::Part> parts, glm::vec3 centre, float radius, bool ground);
sim::Solid solid_from_parts_with_materials(std::span<const sim::Part> parts, glm::vec3 centre, float radius,
                                           bool ground, const PartMaterialNames* names,
                                           const formats::MaterialLibrary& materials);
// The names are table[kind]; a kind past the table gives no surfaces.
sim::Solid solid_from_kind_parts(std::span<const sim::Part> parts, glm::vec3 centre, float radius, bool ground,
                                 std::span<const PartMaterialNames> table, std::size_t kind,
                                 const formats::MaterialLibrary& materials);

// A face index of an old solid carried into a rebuilt one of the same parts: clamped into the
// first new node of the same part and mesh node; none when there is no such node or it is empty.
std::optional<std::size_t> remap_solid_face(std::span<const sim::SolidNode> old_nodes,
                                            std::span<const sim::SolidNode> new_nodes, std::size_t face);
// Whether hits into the old solid need remapping: the node lists differ in length or in a range.
bool solid_ranges_changed(std::span<const sim::SolidNode> old_nodes, std::span<const sim::SolidNode> new_nodes);
// The standing solid takes the rebuilt faces, nodes, centre, radius and ground flag, and keeps its
// mass and presence.
void replace_standing_solid(sim::Solid& standing, sim::Solid rebuilt);
// replace_standing_solid(standing, solid_from_parts(parts, centre, radius, ground)), the faces and
// nodes written over the old ones in place.
void rebuild_standing_from_parts(sim::Solid& standing, std::span<const sim::Part> parts, glm::vec3 centre, float radius,
                                 bool ground);
// Standing solid `index` of the ground takes the rebuilt solid (and is filed again for its new
// bounds); when its node ranges changed, every walker hit on it is remapped, a hit whose node is
// gone keeping its face. An index past the standing solids drops the rebuilt one.
void rebuild_standing_solid(sim::Ground& ground, std::size_t index, sim::Solid rebuilt,
                            std::span<sim::Walker* const> walkers);

// The first material batch whose index range holds the triangle, or none.
const formats::MeshBatch* triangle_batch(const formats::Mesh& mesh, std::size_t triangle);

struct Play;

// Object `id`'s standing solid built again from its combat target's parts, with its materials and
// the open doors of its building; the walkers' hits on it follow (every robot, then the hero).
// Robots get theirs from the world step, so a robot's id changes nothing, nor does an id without a
// target, a wears entry or a standing solid.
void rebuild_object_solid(Play& play, std::uint64_t id);
class RobotIds;
// The same with the robots' ids asked of `robots`, for passes that rebuild many.
void rebuild_object_solid(Play& play, std::uint64_t id, const RobotIds& robots);

}  // namespace halvore::world
