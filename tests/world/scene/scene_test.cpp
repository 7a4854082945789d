// The scene's own models: node and view models of a mesh by its slots and batch rules, reskins
// and skins, and the scene built over the synthetic mission and kept up to date.
#include "world/scene/scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/text.hpp"
#include "tests/support/materials_writer.hpp"
#include "tests/support/texm_writer.hpp"
#include "tests/support/vtar_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/modes.hpp"
#include "world/play/play_queries.hpp"
#include "world/scene/feed.hpp"
#include "world/scene/placement.hpp"
#include "world/scene/scenery.hpp"

namespace halvore::world {
namespace {

formats::MeshNode node(std::uint16_t flags, std::initializer_list<std::pair<int, std::uint16_t>> slots) {
    formats::MeshNode n;
    n.flags = flags;
    n.part_slots.fill(0xFFFF);
    for (const auto& [at, part] : slots) n.part_slots[static_cast<std::size_t>(at)] = part;
    return n;
}

// Node 0: level 0 slot 0, level 1 slot 1, view slot 2; node 1 hidden with a view slot; node 2
// has no slot. Slot 0's batches: a plain "default" (left out), a portal named "DEFAULT" (drawn),
// a dropped portal, and a transparent "glow" over two triangles sharing a vertex.
MeshEntry test_mesh() {
    MeshEntry e;
    formats::Mesh& m = e.mesh;
    m.name = "box";
    for (int i = 0; i < 8; ++i) m.positions.push_back({float(i), 0, 0});
    m.triangles = {{0, 1, 2}, {3, 4, 5}, {5, 4, 6}, {0, 6, 7}};
    m.nodes = {node(0, {{0, 0}, {5, 1}, {4, 2}}), node(formats::kHiddenNode, {{0, 0}, {4, 2}}), node(0, {})};
    m.parts.resize(3);
    m.parts[0].first_batch = 0;
    m.parts[0].batch_count = 4;
    m.parts[1].first_batch = 3;
    m.parts[1].batch_count = 1;
    m.parts[2].first_batch = 4;
    m.parts[2].batch_count = 2;  // the second batch is past the list
    m.batches = {{.batch_flags = 0, .material = 0, .index_count = 3, .first_index = 9},
                 {.batch_flags = kPortalBatch, .material = 1, .index_count = 3, .first_index = 0},
                 {.batch_flags = kPortalBatch | kDroppedPortalBatch, .material = 2, .index_count = 3, .first_index = 0},
                 {.batch_flags = kTransparentBatch, .material = 2, .index_count = 6, .first_index = 3},
                 {.batch_flags = 0, .material = 2, .index_count = 3, .first_index = 9}};
    e.wea.names = {"default", "DEFAULT", "glow"};
    return e;
}

class SceneModelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto code = test::vtar_code("Texm");
        const auto tex = [](std::uint8_t grey) {
            return test::write_texm({.width = 2, .height = 2, .format = 8888,
                                     .levels = {test::texm_level(2, 2, {grey, grey, grey, 255})}});
        };
        dir_.write("Textures.lib", test::write_vtar({{"rock", code, tex(10)}, {"rock2", code, tex(20)}}));
        const test::MaterialLayerFixture rock{.texture = "rock"}, rock2{.texture = "rock2"};
        // Clan 1 shows the second stage.
        test::MaterialFixture glow{.name = "glow", .layers = {rock, rock2},
                                   .sequences = {{.word = 0, .steps = {{0, 0}}}, {.word = 0, .steps = {{1, 0}}}}};
        dir_.write("Material.lib", test::write_material_library({glow}));
        auto libraries = load_material_libraries(dir_.path());
        ASSERT_TRUE(libraries) << libraries.error().report();
        materials_ = std::move(*libraries);
    }
    test::TempDir dir_;
    MaterialLibraries materials_;
};

TEST_F(SceneModelsTest, NodeModelsFollowTheSlotsAndTheBatchRules) {
    const MeshEntry mesh = test_mesh();
    auto model = build_node_model(mesh, 0, 0, materials_, 0);
    ASSERT_TRUE(model) << model.error().report();
    ASSERT_TRUE(*model);
    const platform::SceneModel& m = **model;
    EXPECT_EQ(m.name, "box node 0 variant 0");
    ASSERT_EQ(m.batches.size(), 2u);
    // The portal named "DEFAULT" is drawn; its point is the first vertex of its first triangle.
    EXPECT_EQ(m.batches[0].portal_kind, 0);
    EXPECT_EQ(m.batches[0].portal_point, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(m.batches[0].material.name, "DEFAULT");
    EXPECT_EQ(m.batches[1].portal_kind, platform::kNotAPortal);
    EXPECT_TRUE(m.batches[1].transparent);
    EXPECT_EQ(m.batches[1].first_index, 3u);
    EXPECT_EQ(m.batches[1].index_count, 6u);
    // Shared within a batch (vertices 4 and 5 once), never between batches.
    EXPECT_EQ(m.vertices.size(), 3u + 4u);
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 5, 4, 6}));
    EXPECT_EQ(m.vertices[6].position, (std::array<float, 3>{6, 0, 0}));
    EXPECT_EQ(m.vertices[6].normal, (std::array<float, 3>{0, 0, 1}));

    auto level1 = build_node_model(mesh, 0, 1, materials_, 0);
    ASSERT_TRUE(level1 && *level1);
    EXPECT_EQ((*level1)->batches.size(), 1u);
    // No slot at level 2, a hidden node, a node with no slot, a node past the mesh: no model.
    for (const auto& [n, variant] : {std::pair<std::size_t, std::uint8_t>{0, 2}, {1, 0}, {2, 0}, {9, 0}}) {
        auto none = build_node_model(mesh, n, variant, materials_, 0);
        ASSERT_TRUE(none);
        EXPECT_FALSE(*none) << n << " " << int(variant);
    }
    // The hidden node still has its view model; a slot whose batches give nothing is no model.
    auto view = build_view_model(mesh, 1, 0, materials_, 0);
    ASSERT_TRUE(view && *view);
    EXPECT_EQ((*view)->name, "box view 1");
    EXPECT_EQ((*view)->indices.size(), 3u);
    EXPECT_FALSE(*build_view_model(mesh, 1, 3, materials_, 0));
    EXPECT_FALSE(*build_view_model(mesh, 2, 0, materials_, 0));
    EXPECT_EQ(view_slot(mesh.mesh.nodes[0], 0), std::optional<std::uint16_t>{2});
}

TEST_F(SceneModelsTest, ReskinsAndSkinsChangeOnlyWhatIsDrawn) {
    MeshEntry mesh = test_mesh();
    auto built = build_node_model(mesh, 0, 1, materials_, 0);
    ASSERT_TRUE(built && *built);
    platform::SceneModel model = std::move(**built);
    const platform::WorldMaterial own = model.batches[0].material;
    // A new clan shows another stage; the same clan again changes nothing.
    EXPECT_TRUE(*reskin_model(model, materials_, 1));
    EXPECT_NE(model.batches[0].material, own);
    EXPECT_FALSE(*reskin_model(model, materials_, 1));

    auto skin = load_material(materials_, "rock");
    ASSERT_TRUE(skin);
    EXPECT_TRUE(set_model_entry(model, *skin));
    EXPECT_FALSE(set_model_entry(model, *skin));
    EXPECT_EQ(model.batches[0].material, *skin);
    // Under the skin a reskin renews the saved materials only.
    EXPECT_FALSE(*reskin_model(model, materials_, 0));
    EXPECT_EQ(model.batches[0].material, *skin);
    EXPECT_TRUE(set_model_entry(model, std::nullopt));
    EXPECT_EQ(model.batches[0].material, own);
    EXPECT_FALSE(model.saved_materials);
    EXPECT_FALSE(set_model_entry(model, std::nullopt));
}

class SceneOverMission : public test_game::SyntheticGame {
protected:
    void SetUp() override {
        const auto folder = game_ / "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01";
        auto bytes = test::read_file_bytes(folder / "data.tma");
        auto mission = formats::read_mission_file(bytes, "data.tma");
        ASSERT_TRUE(mission);
        auto scenery = load_scenery(game_, "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01/data.tma", *mission, {});
        ASSERT_TRUE(scenery) << scenery.error().report();
        scenery_ = std::move(*scenery);
        auto play = play_from_mission(game_, *mission, folder / "data.tma", std::nullopt, {});
        ASSERT_TRUE(play) << play.error().report();
        ASSERT_TRUE(*play);
        play_.emplace(std::move(**play));
    }
    std::optional<Scenery> scenery_;
    std::optional<Play> play_;
};

TEST_F(SceneOverMission, BuildsTheHerosAndOpenObjectsModelsInPlaceOfTheirWholeOnes) {
    Scenery& s = *scenery_;
    Play& play = *play_;
    const std::size_t statics = s.models.instances.size();
    const auto hero_key = static_cast<std::int64_t>(play.hero.robot.object);
    ASSERT_NE(std::count(s.models.instance_keys.begin(), s.models.instance_keys.end(), hero_key), 0);
    std::vector<std::uint64_t> open;
    for (std::uint64_t id = 0; id < play.battle.combat.targets.size(); ++id)
        if (object_has_open_part(play, id)) open.push_back(id);

    auto scene = build_scene(s.models, s.materials, play);
    ASSERT_TRUE(scene) << scene.error().report();
    EXPECT_EQ(std::count(s.models.instance_keys.begin(), s.models.instance_keys.end(), hero_key), 0);
    for (const std::uint64_t id : open)
        EXPECT_EQ(std::count(s.models.instance_keys.begin(), s.models.instance_keys.end(),
                             static_cast<std::int64_t>(play.battle.objects[id])),
                  0)
            << id;
    EXPECT_FALSE(scene->hero_parts.empty());
    EXPECT_EQ(scene->instance_keys, s.models.instance_keys);
    EXPECT_EQ(s.models.instances.size(),
              statics - 1 - open.size() + scene->hero_views.size() + scene->hero_parts.size() + scene->unit_parts.size());
    EXPECT_EQ(s.models.instances.size(), s.models.instance_keys.size());
    for (const HeroPart& p : scene->hero_parts) {
        const auto& instance = s.models.instances[p.instance];
        EXPECT_TRUE(instance.hidden);
        EXPECT_FALSE(instance.reflected);
        EXPECT_EQ(s.models.instance_keys[p.instance], -1);
    }

    // A robot that appears gets its node models in the next update; an id with no combat target
    // still counts as an addition. Both lists of the play are taken.
    std::uint64_t robot = 0;
    for (const auto& [id, r] : play.robots)
        if (std::find(open.begin(), open.end(), id) == open.end()) robot = id;
    play.added = {robot, 1u << 30};
    play.reskinned = {robot};
    const std::size_t parts = scene->unit_parts.size();
    auto added = update_scene(s.models, s.materials, *scene, play);
    ASSERT_TRUE(added) << added.error().report();
    EXPECT_TRUE(*added);
    EXPECT_TRUE(play.added.empty());
    EXPECT_TRUE(play.reskinned.empty());
    EXPECT_GT(scene->unit_parts.size(), parts);
    for (std::size_t i = parts; i < scene->unit_parts.size(); ++i) {
        EXPECT_EQ(scene->unit_parts[i].object, robot);
        // A robot (placed kind 1) is not drawn into the reflection.
        EXPECT_EQ(play.battle.placed_kinds[robot], 1u);
        EXPECT_FALSE(s.models.instances[scene->unit_parts[i].instance].reflected);
    }
    // Nothing new: nothing to upload.
    auto quiet = update_scene(s.models, s.materials, *scene, play);
    ASSERT_TRUE(quiet);
    EXPECT_FALSE(*quiet);
}

TEST(ScenePlacement, PoseMatrixAndShownVariants) {
    // A quarter turn about z: x goes to y.
    const formats::Pose pose{{1, 2, 3}, {0.70710678118654752, 0, 0, 0.70710678118654752}};
    const platform::Transform m = pose_matrix(pose);
    const platform::Transform expected = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;

    sim::Life life;
    life.nodes = {{.stages = 3, .stage = 5}, {.stages = 3, .stage = 1, .status = 0x20}, {.stages = 0, .stage = 2}};
    EXPECT_EQ(shown_variant(&life, 0), std::optional<std::uint8_t>{2});
    EXPECT_EQ(shown_variant(&life, 1), std::nullopt);
    EXPECT_EQ(shown_variant(&life, 2), std::optional<std::uint8_t>{0});
    EXPECT_EQ(shown_variant(&life, 7), std::optional<std::uint8_t>{0});
    EXPECT_EQ(shown_variant(nullptr, 0), std::optional<std::uint8_t>{0});
}

// The last placement of an instance in the frame.
const platform::InstancePlacement* placed(const platform::ScenePlacements& p, std::size_t instance) {
    const platform::InstancePlacement* found = nullptr;
    for (const auto& e : p.placed)
        if (e.instance == instance) found = &e;
    return found;
}

TEST_F(SceneOverMission, PlacesTheHeroByTheOuterFlagAndObjectsByTheirState) {
    Scenery& s = *scenery_;
    Play& play = *play_;
    auto scene = build_scene(s.models, s.materials, play);
    ASSERT_TRUE(scene) << scene.error().report();
    ASSERT_FALSE(scene->hero_parts.empty());

    // On foot, from the hero's own eyes: the body is hidden; from outside it shows.
    for (const bool outer : {false, true}) {
        platform::ScenePlacements p;
        place_hero_model(p, *scene, play, s.models, outer);
        std::size_t visible = 0;
        for (const HeroPart& part : scene->hero_parts) {
            const auto* e = placed(p, part.instance);
            ASSERT_TRUE(e);
            visible += e->visible;
        }
        EXPECT_EQ(visible > 0, outer);
    }

    // A robot's node models stand where its parts are, until it is deleted.
    std::uint64_t robot = play.robots.front().first;
    play.added = {robot};
    ASSERT_TRUE(update_scene(s.models, s.materials, *scene, play));
    const auto first = std::find_if(scene->unit_parts.begin(), scene->unit_parts.end(),
                                    [&](const UnitPart& u) { return u.object == robot; });
    ASSERT_NE(first, scene->unit_parts.end());
    platform::ScenePlacements p;
    place_hero_model(p, *scene, play, s.models, false);
    const auto* e = placed(p, first->instance);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->visible);
    const auto& node = play.battle.combat.targets[robot].parts[first->part].nodes[first->node];
    EXPECT_NEAR(e->transform[12], node.translation.x, 1e-3);
    EXPECT_NEAR(e->transform[13], node.translation.y, 1e-3);
    const auto owner = std::find_if(p.owners.begin(), p.owners.end(),
                                    [&](const platform::InstanceOwner& o) { return o.instance == first->instance; });
    ASSERT_NE(owner, p.owners.end());
    EXPECT_EQ(owner->owner, robot + 2);
    play.deleted[robot] = true;
    platform::ScenePlacements gone;
    place_hero_model(gone, *scene, play, s.models, false);
    EXPECT_FALSE(placed(gone, first->instance)->visible);

    // A killed object's instance is hidden once; a key no instance carries is passed over. Battle
    // objects' instances take their owners.
    const std::int64_t key = s.models.instance_keys.back() == -1
                                 ? *std::find_if(s.models.instance_keys.begin(), s.models.instance_keys.end(),
                                                 [](std::int64_t k) { return k >= 0; })
                                 : s.models.instance_keys.back();
    play.killed = {static_cast<std::uint64_t>(key), static_cast<std::uint64_t>(key), 1u << 30};
    platform::ScenePlacements objects;
    place_scene_objects(objects, play, s.models, {0, 0, 0}, platform::Transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_TRUE(play.killed.empty());
    ASSERT_EQ(objects.placed.size(), 2u);
    EXPECT_FALSE(objects.placed[0].visible);
    EXPECT_EQ(objects.placed[0].instance, objects.placed[1].instance);
    EXPECT_FALSE(objects.owners.empty());
    for (const auto& o : objects.owners) EXPECT_GE(o.owner, 2u);
}

// The driven robot is seen from inside unless the outer camera is on for it: the frame's outer
// flag (a briefing, a commander mode) does not take the inside away.
TEST_F(SceneOverMission, TheDrivenRobotIsSeenFromInsideWhileTheOuterCameraIsOff) {
    Scenery& s = *scenery_;
    Play& play = *play_;
    auto scene = build_scene(s.models, s.materials, play);
    ASSERT_TRUE(scene) << scene.error().report();
    std::optional<std::uint64_t> driven;
    for (const auto& [id, robot] : play.robots) {
        if (play.units[id].clan != play.player_clan) continue;
        enter_command_mode(play, id);
        if (drive_robot_from_hq(play, id, 1)) {
            driven = id;
            break;
        }
    }
    ASSERT_TRUE(driven && play.driving);
    play.added = {*driven};
    ASSERT_TRUE(update_scene(s.models, s.materials, *scene, play));
    const struct {
        bool outer_flag, outer_camera, inside;
    } cases[] = {{false, false, true}, {true, false, true}, {false, true, false}, {true, true, false}};
    for (const auto& c : cases) {
        play.outer.reset();
        if (c.outer_camera) {
            play.outer.emplace();
            play.outer_mode = active_mode(play);
        }
        ASSERT_EQ(outer_view_active(play), c.outer_camera);
        platform::ScenePlacements p;
        place_hero_model(p, *scene, play, s.models, c.outer_flag);
        // From inside its cockpit views show and its body does not; from outside the reverse.
        for (const DrivenView& v : scene->driven_views) EXPECT_EQ(placed(p, v.instance)->visible, c.inside) << c.outer_flag;
        std::size_t body = 0;
        for (const UnitPart& u : scene->unit_parts)
            body += u.object == *driven && placed(p, u.instance)->visible;
        EXPECT_EQ(body == 0, c.inside) << c.outer_flag;
    }
}

TEST_F(SceneOverMission, ACamouflagedMachineTakesOnTheGroundUnderIt) {
    Scenery& s = *scenery_;
    Play& play = *play_;
    auto scene = build_scene(s.models, s.materials, play);
    ASSERT_TRUE(scene) << scene.error().report();
    const auto& land = play.ground.landscape;
    ASSERT_FALSE(land.triangles.empty());
    ASSERT_LT(land.triangles[0].layers[0], land.wea1_names.size());
    const std::string ground = platform::utf8_lossy(land.wea1_names[land.triangles[0].layers[0]]);
    const auto hero_materials = [&] {
        std::vector<std::string> names;
        for (const HeroPart& p : scene->hero_parts)
            for (const auto& b : s.models.models[s.models.instances[p.instance].model].batches) names.push_back(b.material.name);
        return names;
    };
    const std::vector<std::string> own = hero_materials();
    ASSERT_FALSE(own.empty());

    play.hero.robot.walker.ground = sim::Hit{.face = 0};
    EXPECT_FALSE(camouflage_skin(play, SkinOwner{}));
    play.hero.pilot.switches.camouflage = true;
    EXPECT_EQ(camouflage_skin(play, SkinOwner{}), ground);
    ASSERT_TRUE(update_scene(s.models, s.materials, *scene, play));
    EXPECT_FALSE(scene->changed.empty());
    EXPECT_EQ(hero_materials(), std::vector<std::string>(own.size(), ground));
    EXPECT_EQ(scene->skins.at(SkinOwner{}), ground);
    // The same skin again changes nothing; switched off, the hero's own materials come back.
    scene->changed.clear();
    ASSERT_TRUE(update_scene(s.models, s.materials, *scene, play));
    EXPECT_TRUE(scene->changed.empty());
    play.hero.pilot.switches.camouflage = false;
    ASSERT_TRUE(update_scene(s.models, s.materials, *scene, play));
    EXPECT_EQ(hero_materials(), own);
    EXPECT_FALSE(scene->skins.contains(SkinOwner{}));

    // A robot by its camouflage device, unless it is driven: then by the driving controls.
    auto& [id, robot] = play.robots.front();
    robot.walker.ground = sim::Hit{.face = 0};
    EXPECT_FALSE(camouflage_skin(play, id));
    robot.power.emplace().camouflaged = true;
    EXPECT_EQ(camouflage_skin(play, id), ground);
    play.driving.emplace().target = id;
    EXPECT_FALSE(camouflage_skin(play, id));
    play.driving->pilot.switches.camouflage = true;
    EXPECT_EQ(camouflage_skin(play, id), ground);
    EXPECT_FALSE(camouflage_skin(play, std::uint64_t{1} << 40)) << "no such robot";
}

TEST_F(SceneOverMission, TheRoundKindsGetModelsWithPoolsOfHiddenInstances) {
    Scenery& s = *scenery_;
    Play& play = *play_;
    const std::size_t instances = s.models.instances.size();
    ASSERT_TRUE(load_missing_models(play, s.materials, s.models));
    ASSERT_EQ(play.battle.pools.size(), play.battle.kinds.size());
    std::size_t pooled = 0;
    for (const auto& pool : play.battle.pools) {
        EXPECT_TRUE(pool.empty() || pool.size() == kRoundPoolSize);
        for (const std::uint64_t i : pool) {
            ASSERT_LT(i, s.models.instances.size());
            EXPECT_GE(i, instances);
            EXPECT_TRUE(s.models.instances[i].hidden);
            EXPECT_EQ(s.models.instance_keys[i], -1);
            ++pooled;
        }
    }
    EXPECT_GT(pooled, 0u);
    EXPECT_EQ(s.models.instances.size(), instances + pooled);
    EXPECT_EQ(s.models.instance_keys.size(), s.models.instances.size());
    // Loading again adds nothing.
    ASSERT_TRUE(load_missing_models(play, s.materials, s.models));
    EXPECT_EQ(s.models.instances.size(), instances + pooled);

    // Every pooled instance is placed each frame: hidden while its round is not in flight.
    platform::ScenePlacements p;
    place_scene_objects(p, play, s.models, {0, 0, 0}, platform::Transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(p.placed.size(), pooled);
    for (const auto& e : p.placed) EXPECT_EQ(e.visible, false);
    const auto kind = std::find_if(play.battle.pools.begin(), play.battle.pools.end(), [](const auto& k) { return !k.empty(); });
    sim::Round round;
    round.kind = static_cast<std::uint64_t>(kind - play.battle.pools.begin());
    round.position = {5, 6, 7};
    round.forward = {0, 1, 0};
    play.battle.combat.rounds.push_back(round);
    platform::ScenePlacements flying;
    place_scene_objects(flying, play, s.models, {0, 0, 0}, platform::Transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const auto shown = std::find_if(flying.placed.begin(), flying.placed.end(), [](const auto& e) { return e.visible; });
    ASSERT_NE(shown, flying.placed.end());
    EXPECT_EQ(shown->instance, kind->front());
    EXPECT_EQ((std::array{shown->transform[12], shown->transform[13], shown->transform[14]}), (std::array{5.0f, 6.0f, 7.0f}));
}

}  // namespace
}  // namespace halvore::world
