// The sky's light and inputs per frame: the bodies' directions, and what a mission without a sky
// or without a body up gives.
#include "world/scene/sky.hpp"

#include <gtest/gtest.h>

#include "tests/world/synthetic_game_fixture.hpp"
#include "world/scene/scenery.hpp"

namespace halvore::world {
namespace {

// Each expected direction is a unit vector with z up. At fraction 0.5 kind 0 stands 60 degrees
// above the horizon (z = sin 60 = 0.866) and kind 1 stands 40 degrees (z = sin 40 = 0.643). At one
// twelfth both lie on the horizon, with z = 0.
TEST(SkyLighting, BodyDirections) {
    struct Case {
        std::uint8_t kind;
        float fraction;
        glm::vec3 direction;
    };
    for (const Case& c : {Case{0, 0.5f, {0.5f, 0, 0.8660254f}}, Case{0, 0.0833333f, {0, -1, 0}},
                          Case{1, 0.5f, {0, -0.76604444f, 0.64278764f}}, Case{1, 0.0833333f, {-1, 0, 0}}}) {
        const glm::vec3 d = body_direction(c.kind, c.fraction);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(d[k], c.direction[k], 1e-5f) << int(c.kind) << " " << c.fraction;
    }
}

// A default SkyScenery holds no sky, so the optional results come back empty, the body list is
// empty and the clouds' colour falls back to white. The null second argument of sun_is_visible and
// sky_frame must be harmless on this path.
TEST(SkyLighting, WithoutASkyNothingIsSetAndTheSunCountsAsSeen) {
    const SkyScenery none;
    EXPECT_FALSE(sky_lighting(none, 100, {0, 0, 0}, {0, 1, 0}, 1.2f, false, true));
    EXPECT_TRUE(list_sky_bodies(none, 100, false).empty());
    EXPECT_FALSE(flare_input(none, 100, false, true));
    EXPECT_TRUE(sun_is_visible(none, nullptr, 100, {0, 0, 0}, 1000));
    EXPECT_EQ(dome_frame_settings(none, 100).clouds_colour, (std::array<float, 3>{1, 1, 1}));
    const SkyFrame frame = sky_frame(none, nullptr, 100, {0, 0, 0}, {0, 1, 0}, 1.2f, 1000, false);
    EXPECT_FALSE(frame.lighting);
    EXPECT_FALSE(frame.flare);
}

using SkyOfTheMission = test_game::SyntheticGame;

// The synthetic mission starts in the morning, the sun up since its first keyframe.
TEST_F(SkyOfTheMission, LoadsItsLayersAndLightsTheMorningBySun) {
    auto bytes = test::read_file_bytes(game_ / "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01/data.tma");
    auto mission = formats::read_mission_file(bytes, "data.tma");
    ASSERT_TRUE(mission);
    int last = 0;
    // The callback overwrites its number at every call, so only the last progress step reported is
    // compared below.
    auto s = load_scenery(game_, "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01/data.tma", *mission, [&](int n) { last = n; });
    ASSERT_TRUE(s) << s.error().report();
    EXPECT_EQ(last, 4);
    ASSERT_TRUE(s->sky.sky);
    EXPECT_TRUE(s->sky.sun_texture.skin);
    EXPECT_TRUE(s->sky.moon_texture.skin);
    EXPECT_TRUE(s->sky.nebula);
    EXPECT_TRUE(s->sky.clouds);
    // Five texture names: no flare layers.
    EXPECT_FALSE(s->sky.flare);
    EXPECT_FALSE(s->sky.flare2);

    // The time goes in as seconds and comes out as clock_ms, so 3600 becomes 3600000.
    const auto lit = sky_lighting(s->sky, 3600, {1, 2, 3}, {0, 1, 0}, 1.2f, false, true);
    ASSERT_TRUE(lit);
    EXPECT_LT(lit->lighting.sun_direction[2], 0.0f);  // light falls from above
    // Straight down is ruled out, so the direction has to come from where the sun stands.
    EXPECT_NE(lit->lighting.sun_direction, (std::array<float, 3>{0, 0, -1}));
    EXPECT_GT(lit->lighting.sun_colour[0], 0.3f);
    EXPECT_LT(lit->lighting.fog_start, lit->lighting.fog_end);
    EXPECT_EQ(lit->lighting.eye, (std::array<float, 3>{1, 2, 3}));
    EXPECT_DOUBLE_EQ(lit->lighting.clock_ms, 3600000.0);
    EXPECT_EQ(lit->dome_colours.size(), sim::kDomeVertexCount);
    const auto flare = flare_input(s->sky, 3600, false, true);  // the sun's, without flare skins
    ASSERT_TRUE(flare);
    EXPECT_EQ(flare->skins, (std::array<platform::FlareSkin, 2>{}));
    const auto bodies = list_sky_bodies(s->sky, 3600, false);
    // This must stop the test on a wrong count, because the lines below index the first body. The
    // single entry is the sun, although a moon texture is loaded too.
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0].skin, s->sky.sun_texture.skin);
    // A body's direction points towards it, while sun_direction follows the light, hence the
    // opposite signs of z in the two checks.
    EXPECT_GT(bodies[0].direction[2], 0.0f);  // above the horizon
}

}  // namespace
}  // namespace halvore::world
