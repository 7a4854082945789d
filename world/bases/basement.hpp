#pragma once
// Building bases: the plinth of a building type from its basement resource, laid on the terrain.
// A base's top surface is the region between the file's top ring and its foot ring draped over
// the terrain (triangulated); its skirt is an apron 2 units out from the foot ring and a curtain
// 1.5 units deep under the apron's edge. Each base becomes a ground cut whose floor is its top.
//
// Terrain heights take the highest full-detail triangle under a point, leaving out triangles
// flagged 2. BaseTerrain files those triangles in a grid; every query visits the candidates in
// ascending triangle order, so it answers exactly as a scan of all triangles does.
//
// Outlines come from game files and placements from missions, so: a ring with a point that is not
// finite gives no outline (and a placement that makes one gives no base); an edge is cut into at
// most kMaxEdgePieces pieces and a ring into at most kMaxSkirtPoints points in all.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "formats/landmesh.hpp"
#include "formats/mission.hpp"
#include "sim/ground.hpp"
#include "world/units/assembly.hpp"

namespace halvore::world {

inline constexpr std::size_t kMaxEdgePieces = 256;
inline constexpr std::size_t kMaxSkirtPoints = 16384;

struct BaseOutline {
    std::vector<glm::vec3> top_ring;
    std::vector<glm::vec3> foot_ring;
};

struct BaseVertex {
    glm::vec2 uv{0.0f};
    glm::vec2 uv2{0.0f};
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
    float factor = 1.0f;
    bool operator==(const BaseVertex&) const = default;
};

struct BaseTriangle {
    std::array<BaseVertex, 3> corners{};
    std::uint8_t material = 0;
    std::uint8_t second_material = 255;
    bool operator==(const BaseTriangle&) const = default;
};

struct BuildingBase {
    std::vector<glm::vec2> outline;
    std::vector<BaseTriangle> top;
    std::vector<BaseTriangle> skirt;
};

// The terrain triangles that bases stand on, in landscape order, with a grid over them.
struct BaseTerrain {
    std::vector<std::array<glm::vec3, 3>> faces;
    glm::vec2 origin{0.0f};
    glm::vec2 cell{1.0f};
    std::size_t columns = 0;  // 0: no grid, every query scans
    std::size_t rows = 0;
    std::vector<std::vector<std::uint32_t>> cells;  // ascending face indices
    std::vector<std::uint32_t> wide;  // faces in no cell: a corner not a number, or too large
    // Per face, its least and greatest x, then y, passing over a corner that is not a number: the
    // first test of every height query.
    std::vector<std::array<float, 4>> extents;
};

// With `grid` false the terrain is left unindexed and every query scans all faces.
BaseTerrain base_terrain(const formats::Landscape& landscape, bool grid = true);

std::optional<float> terrain_height_at(const BaseTerrain& terrain, float x, float y);
std::vector<glm::vec3> counter_clockwise_ring(std::vector<glm::vec3> points);
// With `ground`, each draped point's own terrain height (none where the fallback stands in) too.
std::vector<glm::vec3> drape_outline(const BaseTerrain& terrain, const std::vector<glm::vec3>& ring, float fallback,
                                     std::vector<std::optional<float>>* ground = nullptr);
std::optional<BaseOutline> load_base_outline(Assembly& assembly, std::string_view type_name);
std::optional<float> lowest_outline_height(const BaseTerrain& terrain, const std::vector<glm::vec3>& top_ring,
                                           const std::vector<glm::vec3>& foot_ring, glm::vec3 position, float yaw);
float base_seating_offset(const BaseTerrain& terrain, const std::vector<glm::vec3>& top_ring,
                          const std::vector<glm::vec3>& foot_ring, glm::vec3 position, float yaw);
// The three points at a triangle's indices, in order; an index beyond the list is a fault.
std::array<glm::vec3, 3> triangle_points(const std::array<std::size_t, 3>& indices, std::span<const glm::vec3> points);
std::vector<std::array<glm::vec3, 3>> base_outline_triangles(const std::vector<glm::vec3>& inner,
                                                             const std::vector<glm::vec3>& outer);
// Each outline point pushed 2 units outward along its corner's bisector (the sum of the right-hand
// normals of its two edges; an edge shorter than 1e-6 counts that long) and lowered to 0.5 under
// the lesser of its own height and the ground's there (its own where the ground has none).
std::vector<glm::vec3> probe_base_outline(const BaseTerrain& terrain, std::span<const glm::vec3> points);
// Whether a base is made with its skirt: a cut needs only the outline and the top.
enum class BaseSkirt : bool { left_out, made };
// With `lowest`, what lowest_outline_height gives for the placed rings as well, from the same drape.
BuildingBase base_geometry(const BaseTerrain& terrain, const std::vector<glm::vec3>& top_ring,
                           const std::vector<glm::vec3>& foot_ring, std::optional<float>* lowest = nullptr,
                           BaseSkirt skirt = BaseSkirt::made);
// With `lowest`, each building's lowest_outline_height as well, by mission object (none for an
// object that is no building or has no outline).
std::vector<BuildingBase> building_bases(Assembly& assembly, const formats::MissionData& mission,
                                         const BaseTerrain& terrain, std::vector<std::optional<float>>* lowest = nullptr,
                                         BaseSkirt skirt = BaseSkirt::made);
sim::Cut base_cut(BuildingBase base);

}  // namespace halvore::world
