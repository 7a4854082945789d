// The cockpit's 3-D views: the targeters' camera, lights and instances over the synthetic
// mission's scene, and the object previews' views.
#include "app/cockpit_previews.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/camera.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play_queries.hpp"
#include "world/scene/placement.hpp"
#include "world/scene/scenery.hpp"

namespace halvore {
namespace {

// Divides by w, so the point must not lie in the plane of the eye, where w is zero. The points
// passed below are all in front of the camera.
std::array<float, 3> ndc(const render::Mat4& m, float x, float y, float z) {
    const auto c = app::transform(m, {x, y, z, 1});
    return {c[0] / c[3], c[1] / c[3], c[2] / c[3]};
}

TEST(CockpitPreviews, TheTargetersCameraLooksAtItsPointWithReversedDepth) {
    world::TargeterView v;
    v.eye = {5, 0, 2};
    v.look_at = {5, 10, 2};
    v.fov = 1.0f;
    v.near = 1;
    v.far = 100;
    v.screen_size = {200, 100};
    const render::Mat4 m = app::preview_camera(v);
    // The eye is at y = 0 and looks along +y, so y = 1 is exactly `near` away and y = 100 exactly
    // `far`. Depth runs from 1 at the near plane down to 0 at the far one.
    EXPECT_NEAR(ndc(m, 5, 1, 2)[2], 1.0f, 1e-5f);    // the near plane
    EXPECT_NEAR(ndc(m, 5, 100, 2)[2], 0.0f, 1e-5f);  // the far plane
    // Half the view's height at the look-at distance of 10. `fov` is the full vertical angle in
    // radians, so this is 10 * tan(0.5), about 5.46. The 200 by 100 screen doubles it sideways, to
    // about 10.93.
    const float edge = 10 * std::tan(0.5f);
    EXPECT_NEAR(ndc(m, 5 + 2 * edge, 10, 2)[0], 1.0f, 1e-4f);  // twice as wide as high
    EXPECT_NEAR(ndc(m, 5, 10, 2 + edge)[1], 1.0f, 1e-4f);      // z up
    // Straight down, and from a point at its own eye: still a camera.
    v.look_at = {5, 0, -10};
    // The view direction is now parallel to the z axis that serves as up, so their cross product
    // is zero. Normalising it unguarded would spread NaN through the matrix.
    for (const float x : app::preview_camera(v)) EXPECT_TRUE(std::isfinite(x));
    v.look_at = v.eye;
    // Here the view direction itself has zero length, a separate case from looking along the up
    // axis.
    for (const float x : app::preview_camera(v)) EXPECT_TRUE(std::isfinite(x));
}

TEST(CockpitPreviews, ObjectPreviewsLightTheirModelOrPaintIt) {
    // The first light has length 2 and the second is a zero vector, so one request covers both
    // normalising and the fallback for a light without direction.
    world::PreviewRequest plain{.viewport = {10, 20, 30, 40}, .lights = {{{0, 0, -2}, {0, 0, 0}}}, .model = "hq"};
    world::PreviewRequest painted = plain;
    painted.paint_colour = std::array<float, 3>{0.1f, 0.2f, 0.3f};
    platform::SceneLighting lighting;
    lighting.scene_colour = {0.4f, 0.4f, 0.4f};
    // A nonzero count shows which views keep the caller's point lights: the plain one drops them
    // to 0, the painted one still has 3.
    lighting.point_count = 3;
    const auto views = app::place_preview_instances(std::vector{plain, painted}, lighting);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].lighting.sun_direction, (std::array<float, 3>{0, 0, -1}));
    EXPECT_EQ(views[0].lighting.second_direction, (std::array<float, 3>{0, 0, -1}));  // degenerate
    EXPECT_EQ(views[0].lighting.sun_colour, (std::array<float, 3>{2, 2, 2}));
    EXPECT_EQ(views[0].lighting.point_count, 0u);
    EXPECT_FALSE(views[0].paint_colours);
    EXPECT_FALSE(views[0].under_hud);
    // A painted view has its sun blacked out but keeps the point lights of the lighting passed in.
    EXPECT_EQ(views[1].lighting.sun_colour, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(views[1].lighting.point_count, 3u);
    EXPECT_EQ(views[1].paint_colours, (std::vector<render::Vec3>{{0.1f, 0.2f, 0.3f}}));
    EXPECT_TRUE(views[1].under_hud);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(views[i].preview);
        // View i draws instance i alone, which relies on the preview models being built with one
        // instance per request in the same order.
        EXPECT_EQ(views[i].instances, std::vector<size_t>{i});
        EXPECT_EQ(views[i].lighting.scene_colour, (std::array<float, 3>{0.4f, 0.4f, 0.4f}));
        EXPECT_EQ(views[i].lighting.fog_start, platform::kNoFog);
        EXPECT_EQ(views[i].viewport.x, 10);
        EXPECT_EQ(views[i].viewport.height, 40);
    }
}

class CockpitPreviewsOverMission : public world::test_game::SyntheticGame {
protected:
    // Order matters: scenery and play both need the parsed mission, and the scene is built from
    // the scenery's models and the play. A failed ASSERT here leaves SetUp early, and GoogleTest
    // then skips the test body, so the tests may dereference the optionals unchecked.
    void SetUp() override {
        const auto folder = game_ / test::kSyntheticMission;
        auto bytes = test::read_file_bytes(folder / "data.tma");
        auto mission = formats::read_mission_file(bytes, "data.tma");
        ASSERT_TRUE(mission);
        // Scenery takes the mission's path relative to the game folder, with forward slashes,
        // whereas the play below is given the full path.
        const std::string path = (std::filesystem::path(test::kSyntheticMission) / "data.tma").generic_string();
        auto scenery = world::load_scenery(game_, path, *mission, {});
        ASSERT_TRUE(scenery) << scenery.error().report();
        scenery_ = std::move(*scenery);
        auto play = world::play_from_mission(game_, *mission, folder / "data.tma", std::nullopt, {});
        // Two layers can be empty, the result and the value inside it, and both must hold before
        // the double dereference below.
        ASSERT_TRUE(play && *play);
        play_.emplace(std::move(**play));
        auto scene = world::build_scene(scenery_->models, scenery_->materials, *play_);
        ASSERT_TRUE(scene) << scene.error().report();
        scene_ = std::move(*scene);
    }
    std::optional<world::Scenery> scenery_;
    std::optional<world::Play> play_;
    world::Scene scene_;
};

TEST_F(CockpitPreviewsOverMission, TargetersShowTheirUnitInTheColourOfItsLife) {
    const world::Play& play = *play_;
    const render::Vec3 whole{0.0f, 0.5f, 0.0f};

    // The hero's shown body models, whole, moved to where the hero stands.
    world::TargeterView hero{.kind = 0, .screen_size = {80, 60}, .key_light = {0, 0, -2, 0.5f}, .eye = {1, 2, 3},
                             .look_at = {1, 5, 3}, .fov = 1, .near = 1, .far = 50};
    const app::UnitPreview shown = app::unit_preview_instances(hero, scene_, play);
    ASSERT_FALSE(shown.instances.empty());
    EXPECT_EQ(shown.paints, std::vector<render::Vec3>(shown.instances.size(), whole));
    ASSERT_EQ(shown.moves.size(), shown.instances.size());
    // Finds the hero part behind the first instance, because the expected matrix is looked up by
    // part and node, not by instance index.
    const auto first = std::find_if(scene_.hero_parts.begin(), scene_.hero_parts.end(),
                                    [&](const world::HeroPart& p) { return p.instance == shown.instances[0]; });
    ASSERT_NE(first, scene_.hero_parts.end());
    EXPECT_EQ(shown.moves[0].second, world::hero_node_matrix(play, first->part, first->node));

    // An object without models of its own shows its whole model, by its battle key.
    std::uint64_t object = play.battle.combat.targets.size();
    // `object` starts one past the last id, meaning none found. The loop doesn't stop at a match,
    // so the last suitable object wins, and the ASSERT below catches a mission that has none.
    for (std::uint64_t id = 0; id < play.battle.combat.targets.size(); ++id)
        if (!world::object_has_open_part(play, id) &&
            std::count(scene_.instance_keys.begin(), scene_.instance_keys.end(),
                       static_cast<std::int64_t>(play.battle.objects[id])) > 0)
            object = id;
    ASSERT_LT(object, play.battle.combat.targets.size());
    const world::TargeterView unit{.kind = 1, .object = object};
    const app::UnitPreview seen = app::unit_preview_instances(unit, scene_, play);
    ASSERT_EQ(seen.instances.size(), 1u);
    // Instances are matched through the value in `battle.objects`, not through the target id
    // itself.
    EXPECT_EQ(scene_.instance_keys[seen.instances[0]], static_cast<std::int64_t>(play.battle.objects[object]));
    EXPECT_EQ(seen.paints, std::vector<render::Vec3>{whole});
    EXPECT_TRUE(seen.moves.empty());
    // An id past the end of the targets must give an empty preview instead of being used as an
    // index.
    EXPECT_TRUE(app::unit_preview_instances({.kind = 1, .object = 1u << 30}, scene_, play).instances.empty());

    // The views take the targeter's lights unnormalised and no fog; the world's model set.
    const app::UnitViews views = app::collect_model_views(std::vector{hero, unit}, scene_, play, std::nullopt);
    ASSERT_EQ(views.views.size(), 2u);
    const render::ModelView& v = views.views[0];
    // The length of 2 survives here, unlike in `place_preview_instances`, which scales the same
    // vector to length 1.
    EXPECT_EQ(v.lighting.sun_direction, (std::array<float, 3>{0, 0, -2}));
    EXPECT_EQ(v.lighting.sun_colour, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(v.lighting.second_colour, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(v.lighting.fog_end, platform::kNoFog);
    EXPECT_EQ(v.lighting.eye, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(v.lighting.scene_colour, platform::SceneLighting{}.scene_colour);
    EXPECT_EQ(v.viewport.width, 80);
    EXPECT_EQ(v.view_proj, app::preview_camera(hero));
    EXPECT_FALSE(v.preview);
    EXPECT_EQ(v.instances, shown.instances);
    // The second unit contributes no moves, so the collected total equals the hero's alone.
    EXPECT_EQ(views.moves.size(), shown.moves.size());
}

// One model per request, in order: a part that cannot be found leaves an empty model in its place.
TEST_F(CockpitPreviewsOverMission, PreviewModelsOnePerRequestAnEmptyOneForAMissingPart) {
    // The missing part sits between two that exist, so dropping it instead of leaving an empty
    // model would shift the third request to index 1.
    const std::vector<world::PreviewRequest> requests = {
        {.model = "r_t_scout", .kind = 3}, {.model = "no_such_part", .kind = 3}, {.model = "e_tur_light", .kind = 3}};
    const platform::SceneModels models = app::build_preview_models(play_->assembly, scenery_->materials, requests);
    ASSERT_EQ(models.models.size(), 3u);
    ASSERT_EQ(models.instances.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(models.instances[i].model, i);
        EXPECT_FALSE(models.instances[i].hidden);
        // These instances carry -1, where the mission's scene holds the keys of battle objects.
        EXPECT_EQ(models.instance_keys[i], -1);
    }
    EXPECT_FALSE(models.models[0].batches.empty());
    EXPECT_TRUE(models.models[1].vertices.empty());
    EXPECT_TRUE(models.models[1].batches.empty());
    EXPECT_FALSE(models.models[2].batches.empty());
    const auto keys = app::preview_keys(requests);
    ASSERT_EQ(keys.size(), 3u);
    // Keys come from the requests alone, so a part that can't be found still has a key with its
    // own name and kind.
    EXPECT_EQ(keys[1], (world::PreviewKey{"no_such_part", 0, 3}));
}

}  // namespace
}  // namespace halvore
