/*
 * Turns a map's landscape and its building bases into one vertex list, one index list and a list
 * of material groups. load_terrain puts the landscape's vertices at the front of the mesh, so that
 * triangle corners serve as indices unchanged, and gives each group one unbroken run of indices.
 * add_base_patches then appends to that mesh from its current sizes, so it runs after
 * load_terrain. Both resolve materials through the shared MaterialLibraries, which gain textures
 * and cache entries on the way.
 */
#include "world/scene/terrain.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include <fmt/format.h>

#include "formats/gamefolder.hpp"
#include "platform/desktop.hpp"
#include "platform/text.hpp"

namespace halvore::world {
namespace {

using platform::Result;

// (first material, second material, water, hidden, micro), compared in that order.
using GroupKey = std::tuple<std::uint8_t, std::uint8_t, bool, bool, bool>;

std::array<float, 2> pair_of(glm::vec2 v) { return {v.x, v.y}; }
std::array<float, 3> triple_of(glm::vec3 v) { return {v.x, v.y, v.z}; }

// Corners later become vertex indices with no further test, so both checks must pass before the
// mesh is built. Longer streams are accepted and their surplus goes unused.
platform::Status check_streams(const formats::Landscape& land) {
    const std::size_t n = land.positions.size();
    if (land.normals.size() < n || land.uv1.size() < n || land.uv2.size() < n || land.blend.size() < n)
        return platform::fail(fmt::format("Land.msh holds {} positions but a shorter vertex stream", n));
    for (std::size_t t = 0; t < land.triangles.size(); ++t)
        for (const auto c : land.triangles[t].corners)
            if (c >= n)
                return platform::fail(
                    fmt::format("Land.msh triangle {} names vertex {} of {} positions", t, c, n));
    return {};
}

TerrainVertex base_vertex(const BaseVertex& v) {
    return {pair_of(v.uv), pair_of(v.uv2), triple_of(v.position), triple_of(v.normal), v.factor};
}

}  // namespace

Result<std::filesystem::path> mission_folder_of(const std::filesystem::path& game, std::string_view mission_path) {
    // Either kind of slash ends the folder: maps/north/data gives maps/north. A path without one
    // is taken whole as the folder name.
    const auto cut = mission_path.find_last_of("/\\");
    const std::string_view folder = cut == std::string_view::npos ? mission_path : mission_path.substr(0, cut);
    if (auto found = formats::resolve_game_path(game, folder)) return *found;
    return std::unexpected(
        platform::Error(fmt::format("nothing named {} in {}", folder, platform::path_display(game)))
            .context(fmt::format("no map directory {}", folder)));
}

std::vector<TerrainVertex> collect_terrain_vertices(const formats::Landscape& land) {
    std::vector<TerrainVertex> out;
    // The reader makes the lists one length; a shorter one ends the rows rather than be overrun.
    const std::size_t n = std::min({land.positions.size(), land.uv1.size(), land.uv2.size(), land.normals.size(),
                                    land.blend.size()});
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back({pair_of(land.uv1[i]), pair_of(land.uv2[i]), triple_of(land.positions[i]),
                       triple_of(land.normals[i]), land.blend[i]});
    return out;
}

std::optional<TerrainWater> water_extent(const formats::Landscape& land) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The box starts inside out, so the first usable corner sets both sides of each axis.
    float x0 = inf, y0 = inf, x1 = -inf, y1 = -inf, top = -inf;
    for (const auto& t : land.triangles) {
        if (!(t.flags & kLandWater)) continue;
        for (const auto c : t.corners) {
            // Tested here too, because this function can be called on a landscape that
            // check_streams has not seen.
            if (c >= land.positions.size()) continue;
            const glm::vec3 p = land.positions[c];
            // Comparisons with a NaN are false, so a corner that is not a number changes nothing.
            if (p.x < x0) x0 = p.x;
            if (p.x > x1) x1 = p.x;
            if (p.y < y0) y0 = p.y;
            if (p.y > y1) y1 = p.y;
            if (p.z > top) top = p.z;
        }
    }
    // Without water the box is still inside out and fails here; a box with no width or depth, such
    // as x from 5 to 5, also counts as no water.
    if (!(x0 < x1) || !(y0 < y1)) return std::nullopt;
    return TerrainWater{{x0, y0, x1, y1}, top};
}

Result<std::pair<WorldMaterial, std::optional<std::size_t>>> load_terrain_material(
    const formats::Landscape& land, MaterialLibraries& libraries, std::size_t n, bool micro) {
    const std::string name = n < land.wea1_names.size() ? platform::utf8_lossy(land.wea1_names[n]) : std::string();
    HV_TRY_ASSIGN(WorldMaterial material, load_material(libraries, name));
    std::optional<std::size_t> detail;
    // The detail stays none without micro, past the end of the second list, or when the texture is
    // not found; only a failed lookup is an error.
    if (micro && n < land.wea2_names.size()) {
        HV_TRY_ASSIGN(detail, find_texture(libraries, platform::utf8_lossy(land.wea2_names[n])));
    }
    return std::pair{std::move(material), detail};
}

Result<LoadedTerrain> load_terrain(const std::filesystem::path& map_folder, MaterialLibraries& libraries) {
    const auto path = formats::resolve_game_path(map_folder, "Land.msh");
    if (!path)
        return std::unexpected(
            platform::Error(fmt::format("nothing named Land.msh in {}", platform::path_display(map_folder)))
                .context("the map has no Land.msh"));
    HV_TRY_ASSIGN(formats::Landscape land, formats::read_landscape(*path));
    HV_TRY(check_streams(land));
    LoadedTerrain out;
    TerrainMesh& mesh = out.mesh;
    mesh.vertices = collect_terrain_vertices(land);

    // The ordered map fixes the group order, and each list keeps its triangles in ascending order.
    // Layers 3 and 255 with the micro bit but neither water nor hidden give the key (3, 255,
    // false, false, true).
    std::map<GroupKey, std::vector<std::size_t>> keyed;
    const auto range = formats::land_triangle_range(land, false);
    for (std::size_t t = range.begin; t < range.end; ++t) {
        const auto& tri = land.triangles[t];
        const bool water = (tri.flags & kLandWater) != 0;
        // Water overrides the micro bit, so that bit never splits water triangles into separate
        // groups, and they get no micro-texture.
        const bool micro = !water && (tri.flags & kLandMicro) != 0;
        keyed[{tri.layers[0], tri.layers[1], water, (tri.flags & kLandHidden) != 0, micro}].push_back(t);
    }
    for (const auto& [key, triangles] : keyed) {
        const auto [first, second, water, hidden, micro] = key;
        TerrainGroup group;
        // Taken before the corners are appended: a first group of two triangles covers indices 0
        // to 5, and the next group starts at 6.
        group.first_index = static_cast<std::uint32_t>(mesh.indices.size());
        for (const std::size_t t : triangles)
            for (const auto c : land.triangles[t].corners) mesh.indices.push_back(c);
        HV_TRY_ASSIGN(auto layer1, load_terrain_material(land, libraries, first, micro));
        group.layer1 = std::move(layer1.first);
        group.micro1 = layer1.second;
        if (second != kNoSecondLayer) {
            HV_TRY_ASSIGN(auto layer2, load_terrain_material(land, libraries, second, micro));
            group.layer2 = std::move(layer2.first);
            group.micro2 = layer2.second;
        }
        group.index_count = static_cast<std::uint32_t>(3 * triangles.size());
        group.water = water;
        group.hidden = hidden;
        mesh.groups.push_back(std::move(group));
    }
    // Must come before the move below, which gives the landscape away.
    mesh.water = water_extent(land);
    out.landscape = std::move(land);
    return out;
}

std::vector<Outline> collect_base_outlines(std::span<const BuildingBase> bases) {
    std::vector<Outline> out;
    out.reserve(bases.size());
    for (const auto& base : bases) {
        Outline outline;
        outline.reserve(base.outline.size());
        for (const auto& p : base.outline) outline.push_back({p.x, p.y});
        out.push_back(std::move(outline));
    }
    return out;
}

// Cut outlines are replaced while vertices, indices and groups are appended, so all the bases
// belong in one call; a second call would leave only its own outlines as cuts.
platform::Status add_base_patches(TerrainMesh& mesh, const formats::Landscape& land, std::span<const BuildingBase> bases,
                                  MaterialLibraries& libraries) {
    mesh.cut_outlines = collect_base_outlines(bases);
    // Holds pointers into the bases, which must stay unchanged until the groups are built. Top and
    // skirt triangles with equal materials share a group.
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::vector<const BaseTriangle*>> paired;
    for (const auto& base : bases)
        for (const auto* list : {&base.top, &base.skirt})
            for (const auto& tri : *list) paired[{tri.material, tri.second_material}].push_back(&tri);
    for (const auto& [pair, triangles] : paired) {
        TerrainGroup group;
        group.first_index = static_cast<std::uint32_t>(mesh.indices.size());
        for (const BaseTriangle* tri : triangles)
            for (const auto& corner : tri->corners) {
                // The index is the vertex count before the push, so in a mesh of 1000 vertices the
                // first triangle gets 1000, 1001 and 1002. Corners are not merged, even where
                // triangles meet.
                mesh.indices.push_back(static_cast<std::uint32_t>(mesh.vertices.size()));
                mesh.vertices.push_back(base_vertex(corner));
            }
        // An error here leaves this group's vertices and indices in the mesh, but no group refers
        // to them.
        HV_TRY_ASSIGN(auto layer1, load_terrain_material(land, libraries, pair.first, false));
        group.layer1 = std::move(layer1.first);
        if (pair.second != kNoSecondLayer) {
            HV_TRY_ASSIGN(auto layer2, load_terrain_material(land, libraries, pair.second, false));
            group.layer2 = std::move(layer2.first);
        }
        group.index_count = static_cast<std::uint32_t>(3 * triangles.size());
        group.base = true;
        mesh.groups.push_back(std::move(group));
    }
    return {};
}

}  // namespace halvore::world
