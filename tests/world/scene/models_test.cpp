/*
 * Checks how meshes and mission objects become drawable static models: which material names are
 * hidden, which triangles belong to portals, when placements share a model and which lightmap a
 * batch gets. The first two tests need no game files. The rest run on a fixture that writes a
 * synthetic install, then loads the material libraries and the assembly from it. In the result of
 * build_static_models, instances and instance_keys run in parallel: an instance points to its
 * model by index, and its key is the index of the mission object it came from.
 */
#include "world/scene/models.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::world {
namespace {

TEST(StaticModels, HiddenMaterialNames) {
    // The whole name has to match, in any case: "defaults" merely begins with a hidden name and
    // stays visible, as does "portal_002".
    for (auto [name, hidden] : {std::pair{"default", true}, {"DEFAULT", true}, {"Portal_001", true}, {"portal_004", true},
                                {"portal_002", false}, {"", false}, {"defaults", false}})
        EXPECT_EQ(is_hidden_material_name(name), hidden) << name;
}

TEST(StaticModels, PortalTrianglesAreMarkedOnlyWhereAPortalBatchIs) {
    formats::Mesh mesh;
    mesh.triangles.resize(4);
    // Indices come three to a triangle, so the portal batch starts at triangle 3 / 3 = 1 and
    // covers 6 / 3 = 2 of them: triangles 1 and 2.
    mesh.batches = {{.batch_flags = 0, .index_count = 3}, {.batch_flags = kPortalBatch, .index_count = 6, .first_index = 3}};
    EXPECT_EQ(portal_triangle_mask(mesh), (std::vector<std::uint8_t>{0, 1, 1, 0}));
    mesh.batches.pop_back();
    // With no portal batch the mask is empty, not four zeros, so its size can't be taken for the
    // triangle count.
    EXPECT_TRUE(portal_triangle_mask(mesh).empty());
}

class StaticModelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::make_synthetic_install(game_.path());
        auto libraries = load_material_libraries(game_.path());
        // A fatal failure in SetUp keeps the test body from running, so the tests may use both
        // members unchecked.
        ASSERT_TRUE(libraries) << libraries.error().report();
        libraries_ = std::move(*libraries);
        auto assembly = new_assembly(game_.path());
        ASSERT_TRUE(assembly) << assembly.error().report();
        assembly_.emplace(std::move(*assembly));
    }
    // Yaw and scale differ from neutral values so that a test can see whether they reach the
    // instance; x tells the objects apart.
    static formats::MissionObject object(std::uint32_t kind, std::string name, float x) {
        formats::MissionObject o;
        o.kind = kind;
        o.type_name = std::move(name);
        o.position = {x, 2, 3};
        o.yaw = 0.5f;
        o.scale = {2, 2, 2};
        return o;
    }
    // Declared first, so it is destroyed last, after the libraries and the assembly loaded from
    // it.
    test::TempDir game_;
    MaterialLibraries libraries_;
    std::optional<Assembly> assembly_;
};

TEST_F(StaticModelsTest, OneModelPerKindAndNameWhateverTheCase) {
    const std::vector<formats::MissionObject> objects = {object(2, "tree_pine", 1), object(2, "TREE_PINE", 2),
                                                         object(3, "tree_pine", 3), object(2, "no_such_thing", 4),
                                                         object(2, "no_such_thing", 5), object(0, "UNITS\\BUILDINGS\\hq.dat", 6)};
    auto built = build_static_models(*assembly_, libraries_, objects);
    ASSERT_TRUE(built) << built.error().report();
    ASSERT_EQ(built->models.size(), 3u);
    // Objects 3 and 4 name nothing that exists: they are left out without an error, and the later
    // key stays 5 instead of closing up.
    EXPECT_EQ(built->instance_keys, (std::vector<std::int64_t>{0, 1, 2, 5}));
    EXPECT_EQ(built->instances[0].model, built->instances[1].model);
    // The kind is part of a model's identity, so the same name under kind 3 gets a second model.
    EXPECT_NE(built->instances[0].model, built->instances[2].model);
    EXPECT_EQ(built->instances[0].scale, 2.0f);  // kind 2 keeps its scale
    EXPECT_EQ(built->instances[3].scale, 1.0f);  // a building does not
    EXPECT_EQ(built->instances[1].position, (std::array<float, 3>{2, 2, 3}));
    EXPECT_EQ(built->instances[1].yaw, 0.5f);
    EXPECT_TRUE(built->instances[0].reflected);
    EXPECT_FALSE(built->instances[0].hidden);
    for (const auto& model : built->models) {
        ASSERT_FALSE(model.batches.empty()) << model.name;
        std::uint32_t next = 0;
        for (const auto& b : model.batches) {
            // Batches must follow one another in the index list without gap or overlap, and
            // together use it up.
            EXPECT_EQ(b.first_index, next);
            next += b.index_count;
            EXPECT_EQ(b.portal_kind, platform::kNotAPortal);
        }
        EXPECT_EQ(next, model.indices.size());
        for (const auto i : model.indices) EXPECT_LT(i, model.vertices.size());
    }
    const auto& hq = built->models[built->instances[3].model];
    EXPECT_EQ(hq.batches[0].material.name, "CONCRETE");
}

// A batch is baked when it names one of the mesh's lightmaps and the mesh has lightmap coordinates.
TEST_F(StaticModelsTest, ABatchTakesTheLightmapItNames) {
    const auto rock = find_lightmap(libraries_, "lm_rock");
    ASSERT_TRUE(rock && *rock) << "the install has no lm_rock";
    struct Case {
        std::uint16_t number;
        bool coordinates;
        std::vector<std::string> names;
        TextureIndex expected;
    };
    // The number picks from the names, ignoring case and the extension. A number past the list,
    // missing coordinates or an unknown name each leave the batch without a lightmap.
    const std::vector<Case> cases = {{0, true, {"lm_rock"}, *rock},  {1, true, {"x", "LM_ROCK.tga"}, *rock},
                                     {255, true, {"lm_rock"}, {}},   {1, true, {"lm_rock"}, {}},
                                     {0, false, {"lm_rock"}, {}},    {0, true, {"no_such_lightmap"}, {}}};
    for (const Case& c : cases) {
        MeshEntry entry;
        entry.mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        entry.mesh.triangles = {{0, 1, 2}};
        if (c.coordinates) entry.mesh.uv2 = {{0, 0}, {1, 0}, {0.5, 1}};
        entry.wea.names = {"STONE"};
        entry.wea.lightmaps = c.names;
        SceneModel model;
        const formats::MeshBatch batch{.lightmap = c.number, .index_count = 3};
        // Must succeed in the cases without a lightmap too: not finding one is no error. Blank
        // vertices do, as only the lightmap index is compared.
        ASSERT_TRUE(add_mesh_batch(
            model, entry, batch, [&](std::size_t) { return ModelVertex{}; },
            [&](std::string_view name) { return load_material(libraries_, name); }, libraries_));
        ASSERT_EQ(model.batches.size(), 1u);
        EXPECT_EQ(model.batches[0].lightmap, c.expected) << c.number << " " << c.coordinates << " " << c.names.back();
    }
}

TEST_F(StaticModelsTest, TheBigRockIsBakedByItsLightmap) {
    auto built = build_static_models(*assembly_, libraries_, std::vector{object(3, "rock_big", 0)});
    ASSERT_TRUE(built) << built.error().report();
    ASSERT_EQ(built->models.size(), 1u);
    const auto& rock = built->models[0];
    ASSERT_FALSE(rock.batches.empty());
    for (const auto& b : rock.batches) {
        ASSERT_TRUE(b.lightmap);
        EXPECT_EQ(libraries_.textures.at(*b.lightmap).name, "lm_rock");
    }
    // Zero is a valid coordinate, so one vertex away from it is enough to show that the
    // coordinates were copied.
    const auto corner = std::find_if(rock.vertices.begin(), rock.vertices.end(),
                                     [](const ModelVertex& v) { return v.lightmap_uv != std::array<float, 2>{0, 0}; });
    EXPECT_NE(corner, rock.vertices.end()) << "no vertex has lightmap coordinates";
}

}  // namespace
}  // namespace halvore::world
