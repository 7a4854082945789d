/*
 * Checks how a landscape and its material names become a terrain mesh whose triangles are sorted
 * into groups, and how building bases are added to it. Some tests load the synthetic install's
 * mission, others write a small map into a temporary folder and read it back through load_terrain,
 * so that the files' readers are covered as well. The water box and the vertex rows are tested
 * directly on landscapes built in memory. Material numbers in the triangles are positions in the
 * list of names written beside the mesh.
 */
#include "world/scene/terrain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/landmesh_writer.hpp"
#include "tests/support/lines_writer.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::world {
namespace {

constexpr const char* kMission = "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01/data.tma";

// The synthetic install's libraries, and a map folder of its own for each fixture.
class TerrainTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so the tests can use libraries_
    // without checking it again.
    void SetUp() override {
        test::make_synthetic_install(game_.path());
        auto libraries = load_material_libraries(game_.path());
        ASSERT_TRUE(libraries) << libraries.error().report();
        libraries_ = std::move(*libraries);
    }
    // Writes the map and returns the folder that load_terrain takes. A triangle's layer number n
    // picks names[n], so with the defaults 0 is grass, 1 rock and 2 detail. With no micro names
    // Land2.wea is not written at all, which tests a missing file and not an empty one. The files
    // stay until the fixture is destroyed.
    std::filesystem::path map(const test::LandFixture& land, std::vector<std::string> names = {"grass", "rock", "detail"},
                              std::vector<std::string> micro = {}) {
        map_.write("map/LAND.MSH", test::write_landmesh(land));
        map_.write("map/Land1.wea", test::write_wea(names));
        if (!micro.empty()) map_.write("map/Land2.wea", test::write_wea(micro));
        return map_.path() / "map";
    }
    test::TempDir game_, map_;
    MaterialLibraries libraries_;
};

TEST_F(TerrainTest, LoadsTheSyntheticLandscapeWithItsWater) {
    auto folder = mission_folder_of(game_.path(), kMission);
    ASSERT_TRUE(folder) << folder.error().report();
    auto loaded = load_terrain(*folder, libraries_);
    ASSERT_TRUE(loaded) << loaded.error().report();
    const TerrainMesh& mesh = loaded->mesh;
    EXPECT_EQ(mesh.vertices.size(), loaded->landscape.positions.size());
    EXPECT_EQ(mesh.indices.size(), 3 * loaded->landscape.triangles.size());
    // Ground of grass (0) and of rock (1), both under detail (2), then the water (3) alone.
    ASSERT_EQ(mesh.groups.size(), 3u);
    EXPECT_EQ(mesh.groups[0].layer1.name, "grass");
    EXPECT_EQ(mesh.groups[1].layer1.name, "rock");
    ASSERT_TRUE(mesh.groups[1].layer2);
    EXPECT_EQ(mesh.groups[1].layer2->name, "detail");
    EXPECT_TRUE(mesh.groups[2].water);
    EXPECT_FALSE(mesh.groups[2].layer2);
    // Six indices are two triangles, the whole of the water.
    EXPECT_EQ(mesh.groups[2].index_count, 6u);
    // The running sum proves that the groups follow one another from index 0 without a gap or an
    // overlap.
    uint32_t next = 0;
    for (const auto& g : mesh.groups) {
        EXPECT_EQ(g.first_index, next);
        next += g.index_count;
    }
    ASSERT_TRUE(mesh.water);
    // The box is stored as least x, least y, greatest x, greatest y, here a square 128 wide.
    EXPECT_EQ(mesh.water->box, (std::array<float, 4>{48, 336, 176, 464}));
    EXPECT_EQ(mesh.water->height, test::kSyntheticWaterLevel);
    EXPECT_TRUE(mesh.cut_outlines.empty());
}

// Four triangles that differ in material or flags give four groups. Material comes first, so
// triangles 2 and 3 on material 0 lead, the dry one before the water. Material 1 follows with the
// plain triangle 1, and the hidden triangle 0 goes last although it is first in the landscape.
TEST_F(TerrainTest, GroupsByMaterialsThenFlags) {
    test::LandFixture land = test::flat_land(2, 1);
    // Triangles: 0 hidden on material 1, 1 plain material 1, 2 micro on material 0 past Land2's
    // end, 3 micro and water on material 0 (a water face takes no micro-texture).
    land.triangles[0].flags = kLandHidden;
    land.triangles[0].layers = {1, 255};
    land.triangles[1].layers = {1, 255};
    land.triangles[2].flags = kLandMicro;
    land.triangles[2].layers = {0, 255};
    land.triangles[3].flags = kLandMicro | kLandWater;
    land.triangles[3].layers = {0, 255};
    auto loaded = load_terrain(map(land, {"grass", "rock"}), libraries_);
    ASSERT_TRUE(loaded) << loaded.error().report();
    const auto& g = loaded->mesh.groups;
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[0].layer1.name, "grass");
    EXPECT_FALSE(g[0].water);
    EXPECT_FALSE(g[0].micro1);  // Land2.wea is missing
    EXPECT_TRUE(g[1].water);
    EXPECT_EQ(g[2].layer1.name, "rock");
    EXPECT_FALSE(g[2].hidden);
    EXPECT_TRUE(g[3].hidden);
    // Sorting moves whole triangles and leaves their corners in order: the last group still holds
    // triangle 0 as 0, 1, 4.
    EXPECT_EQ(std::vector<uint32_t>(loaded->mesh.indices.begin() + g[3].first_index,
                                    loaded->mesh.indices.begin() + g[3].first_index + 3),
              (std::vector<uint32_t>{0, 1, 4}));
    // The water's corners share no x or no y with one another's extremes: a box.
    ASSERT_TRUE(loaded->mesh.water);
}

TEST_F(TerrainTest, MicroTexturesComeFromLand2AndNamesPastLand1AreEmpty) {
    test::LandFixture land = test::flat_land(1, 1);
    land.triangles[0].flags = kLandMicro;
    land.triangles[0].layers = {0, 7};  // 7 lies past Land1.wea: the material of the empty name
    // Layer 255 stands for no second layer, so this triangle's group has no layer2. It also lacks
    // the micro flag and gets no micro-texture, though Land2.wea has a name for material 0.
    land.triangles[1].layers = {0, 255};
    auto loaded = load_terrain(map(land, {"grass"}, {"detail"}), libraries_);
    ASSERT_TRUE(loaded) << loaded.error().report();
    const auto& g = loaded->mesh.groups;
    ASSERT_EQ(g.size(), 2u);
    // (0, 7) comes before (0, 255).
    EXPECT_TRUE(g[0].micro1);
    ASSERT_TRUE(g[0].layer2);
    EXPECT_EQ(g[0].layer2->name, "");
    EXPECT_FALSE(g[0].micro2);  // Land2.wea has no word 7
    EXPECT_FALSE(g[1].micro1);
    EXPECT_FALSE(g[1].layer2);
    EXPECT_FALSE(loaded->mesh.water);  // no water faces
}

TEST_F(TerrainTest, RefusesMissingAndDamagedMaps) {
    // The map files go into a subfolder, and nothing has been written yet, so this folder exists
    // but holds no mesh.
    auto none = load_terrain(map_.path(), libraries_);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "the map has no Land.msh");
    test::LandFixture land = test::flat_land(1, 1);
    // One cell has four vertices, so 0 to 3 are the valid corners and 99 has to be refused while
    // loading, before it can reach the mesh's indices.
    land.triangles[1].corners[2] = 99;
    auto beyond = load_terrain(map(land), libraries_);
    ASSERT_FALSE(beyond);
    EXPECT_NE(beyond.error().report().find("names vertex 99 of 4"), std::string::npos) << beyond.error().report();
    auto folder = mission_folder_of(game_.path(), "MISSIONS/NOWHERE/data.tma");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message(), "no map directory MISSIONS/NOWHERE");
}

TEST_F(TerrainTest, WaterExtentNeedsABoxAndPassesOverNaN) {
    formats::Landscape land;
    // The last vertex has an undefined x but usable y and z, so each coordinate must be judged by
    // itself.
    land.positions = {{0, 0, 1}, {4, 0, 2}, {4, 0, 3}, {NAN, 9, 9}};
    formats::LandTriangle flat{.corners = {0, 1, 2}, .flags = kLandWater};
    land.triangles = {flat};
    EXPECT_FALSE(water_extent(land));  // every corner on y = 0
    // Vertex 3 stretches y to 9 and supplies the height 9, while its NaN leaves the x range at 0
    // to 4. The box now has an area, so an extent is returned.
    land.triangles.push_back({.corners = {0, 3, 1}, .flags = kLandWater});
    const auto water = water_extent(land);
    ASSERT_TRUE(water);
    EXPECT_EQ(water->box, (std::array<float, 4>{0, 0, 4, 9}));
    EXPECT_EQ(water->height, 9);
}

TEST_F(TerrainTest, VertexRowsTakeEachListAtTheirIndexToTheShortest) {
    formats::Landscape land;
    land.positions = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    land.normals = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    land.uv1 = {{0.5f, 0.25f}, {1, 2}, {3, 4}};
    land.uv2 = {{9, 8}, {7, 6}, {5, 4}};
    land.blend = {0.1f, 0.2f, 0.3f};
    // A row is written as first texture coordinates, second ones, position, normal and blend. The
    // values differ between the lists, so swapping two of them would show.
    const TerrainVertex first{{0.5f, 0.25f}, {9, 8}, {1, 2, 3}, {0, 0, 1}, 0.1f};
    const TerrainVertex second{{1, 2}, {7, 6}, {4, 5, 6}, {0, 1, 0}, 0.2f};
    const TerrainVertex third{{3, 4}, {5, 4}, {7, 8, 9}, {1, 0, 0}, 0.3f};
    struct Case {
        const char* name;
        formats::Landscape land;
        std::vector<TerrainVertex> rows;
    };
    formats::Landscape short_blend = land, no_normals = land;
    // Three positions with two blend values must give two rows, since the third would read past
    // the end of the blend list.
    short_blend.blend.resize(2);
    no_normals.normals.clear();
    const std::vector<Case> cases{
        {"every vertex in order", land, {first, second, third}},
        {"a shorter list ends the rows", short_blend, {first, second}},
        {"an empty list gives none", no_normals, {}},
        {"no vertices", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(collect_terrain_vertices(c.land), c.rows) << c.name;
}

TEST_F(TerrainTest, BasePatchesAreAppendedUnsharedAndNeverCut) {
    auto folder = mission_folder_of(game_.path(), kMission);
    ASSERT_TRUE(folder);
    auto loaded = load_terrain(*folder, libraries_);
    ASSERT_TRUE(loaded);
    // The patches are added to a copy in place, so the sizes are noted before the call and the
    // checks below measure growth from them.
    TerrainMesh mesh = loaded->mesh;
    const size_t vertices = mesh.vertices.size(), groups = mesh.groups.size(), indices = mesh.indices.size();
    // All corners are the same vertex on purpose. Three triangles must still add nine vertices,
    // because equal corners are not merged.
    BaseVertex v{.position = {10, 10, 1}};
    BaseTriangle rock{.corners = {v, v, v}, .material = 1};
    BaseTriangle grass{.corners = {v, v, v}, .material = 0, .second_material = 2};
    // The outlines are kept in the order of the bases, one for each, whereas the triangles of tops
    // and skirts are regrouped by material across the bases.
    std::vector<BuildingBase> bases = {{.outline = {{0, 0}, {4, 0}, {4, 4}}, .top = {rock}, .skirt = {grass}},
                                       {.outline = {{8, 8}, {9, 8}, {9, 9}}, .top = {rock}}};
    ASSERT_TRUE(add_base_patches(mesh, loaded->landscape, bases, libraries_));
    ASSERT_EQ(mesh.cut_outlines.size(), 2u);
    EXPECT_EQ(mesh.cut_outlines[1], (Outline{{8, 8}, {9, 8}, {9, 9}}));
    ASSERT_EQ(mesh.groups.size(), groups + 2);
    // (0, 2) before (1, 255); the two rock triangles of two bases in one group.
    const auto& first = mesh.groups[groups];
    const auto& second = mesh.groups[groups + 1];
    EXPECT_TRUE(first.base && second.base);
    EXPECT_EQ(first.layer1.name, "grass");
    EXPECT_EQ(second.layer1.name, "rock");
    // The new groups start right after the old indices, so the ground's own ranges stay valid.
    EXPECT_EQ(first.first_index, indices);
    EXPECT_EQ(second.index_count, 6u);
    EXPECT_EQ(mesh.vertices.size(), vertices + 9);
    // The ninth added vertex has number vertices + 8: patch indices count from the start of the
    // whole mesh, not from the first patch.
    EXPECT_EQ(mesh.indices.back(), vertices + 8);
}

}  // namespace
}  // namespace halvore::world
