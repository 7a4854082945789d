#pragma once
// The landscape as one terrain mesh: every vertex of the map's Land.msh, its full-detail
// triangles grouped by (first material, second material, water, hidden, micro) in ascending key
// order, then the ground patches of the building bases as groups of their own (never sharing a
// vertex with the landscape), whose outlines become the cuts through which the landscape is not
// drawn. The water is the box and top of the water triangles of every level of detail.
//
// A corner index beyond the positions, or a vertex stream shorter than the positions, refuses
// the file: the mesh would otherwise hand the GPU indices past its vertices.
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/landmesh.hpp"
#include "platform/error.hpp"
#include "platform/scene_draw.hpp"
#include "world/bases/basement.hpp"
#include "world/scene/textures.hpp"

namespace halvore::world {

using platform::Outline;
using platform::TerrainGroup;
using platform::TerrainMesh;
using platform::TerrainVertex;
using platform::TerrainWater;

// The first-flags bits of a landscape triangle that the mesh reads, and the water bit of its
// second flags word.
inline constexpr std::uint32_t kLandMicro = 1u << 10;
inline constexpr std::uint32_t kLandHidden = 1u << 13;
inline constexpr std::uint32_t kLandWater = formats::kWaterFace;
inline constexpr std::uint8_t kNoSecondLayer = 255;

// The folder that holds the mission file, found in the game folder: "no map directory {folder}".
platform::Result<std::filesystem::path> mission_folder_of(const std::filesystem::path& game,
                                                          std::string_view mission_path);

struct LoadedTerrain {
    formats::Landscape landscape;
    TerrainMesh mesh;
};

// "the map has no Land.msh" when the folder holds none; the reader's or a material's error.
platform::Result<LoadedTerrain> load_terrain(const std::filesystem::path& map_folder, MaterialLibraries& libraries);

// Material `n` of Land1.wea (the empty name past its end) and, with `micro`, its micro-texture
// of Land2.wea where that list reaches n.
platform::Result<std::pair<WorldMaterial, std::optional<std::size_t>>> load_terrain_material(
    const formats::Landscape& landscape, MaterialLibraries& libraries, std::size_t n, bool micro);

std::optional<TerrainWater> water_extent(const formats::Landscape& landscape);
// One row per vertex of the landscape's parallel lists (uv1, uv2, position, normal, blend), to the
// shortest of them.
std::vector<TerrainVertex> collect_terrain_vertices(const formats::Landscape& landscape);
std::vector<Outline> collect_base_outlines(std::span<const BuildingBase> bases);

// A material error stops the call; the groups appended before it stay.
platform::Status add_base_patches(TerrainMesh& mesh, const formats::Landscape& landscape,
                                  std::span<const BuildingBase> bases, MaterialLibraries& libraries);

}  // namespace halvore::world
