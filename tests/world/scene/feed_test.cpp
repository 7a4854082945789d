// What the scene reads from the world: light classes, ground light decals, owner materials and
// the outer view.
#include "world/scene/feed.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "sim/ground.hpp"
#include "sim/weather.hpp"
#include "tests/sim/ground_fixture.hpp"
#include "formats/sky.hpp"
#include "tests/support/fxid_writer.hpp"
#include "tests/support/sky_writer.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::world {
namespace {

constexpr platform::Transform kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A light of the type (2 and 7 light everything, 1 and 6 their owner; 6 and 7 throw no decal),
// red of `red`, reach 2, at the instance's place.
test::EmitterFixture light(std::uint32_t type, float red = 2) {
    return {.kind = 1,
            .values = {{8, 0}, {12, 1}, {40, 2}, {52, 2}, {64, red}, {80, red}, {112, 1}, {116, 1}},
            .words = {{4, type}}};
}

Fx store() {
    const auto effect = [](std::vector<test::EmitterFixture> emitters) {
        return test::write_fxid({.default_mode = 1, .duration = 1.0f, .emitters = std::move(emitters)});
    };
    auto archive = formats::read_vtar_archive(
        test::write_vtar({{"lamps", test::vtar_code("FXID"), effect({light(2), light(1), light(6), light(7)})},
                          {"glow", test::vtar_code("FXID"), effect({light(2)})},
                          {"dark", test::vtar_code("FXID"), effect({light(2, 0)})}}),
        "effects.rlb");
    EXPECT_TRUE(archive.has_value());
    return effects_from_archive(std::make_shared<const formats::VtarArchive>(std::move(*archive)));
}

// Lit ground (0x200) of 4 by 4 quads of 10 m, but for the column beyond x 30 (0x2200).
Play lit_play() {
    Play play;
    play.fx = store();
    play.ground = sim::build_ground(test::heightfield(4, 10.0f, [](float, float) { return 0.0f; },
                                                      [](float x, float) { return x > 30 ? 0x2200u : 0x200u; }));
    play.hero.robot.time_ms = 250;
    return play;
}

TEST(SceneFeed, EffectLightsTakeTheirClassFromTheirFlagsAndOwners) {
    Play play = lit_play();
    for (const Owner& o : {Owner{owner::Building{4, 0}}, Owner{owner::World{}}, Owner{owner::Turret{3}}})
        ASSERT_TRUE(spawn_effect(play.fx, o, "lamps", {}, 1, 0, false, 0));
    std::vector<std::pair<Owner, int>> got;
    for (const EffectLightItem& item : effect_light_list(play)) got.emplace_back(item.owner, item.light_class);
    // The world's own lights are left out: it has no model to light.
    const std::vector<std::pair<Owner, int>> expected{
        {owner::Building{4, 0}, 0}, {owner::Building{4, 0}, 1}, {owner::Building{4, 0}, 1}, {owner::Building{4, 0}, 0},
        {owner::World{}, 0},        {owner::World{}, 0},        {owner::Turret{3}, 0},      {owner::Turret{3}, 2},
        {owner::Turret{3}, 2},      {owner::Turret{3}, 0}};
    EXPECT_EQ(got, expected);
}

TEST(SceneFeed, LightDecalsLieOnLitGroundOutsideCuts) {
    Play play = lit_play();
    const glm::vec3 eye{15, 15, 100};
    ASSERT_TRUE(spawn_effect(play.fx, owner::World{}, "lamps", {.position = {15, 15, 0}}, 1, 0, false, 0));
    EXPECT_TRUE(ground_light_decals(play, eye, kIdentity).empty()) << "no light skin, no decals";

    play.fx.light_skin = 5;
    const auto decals = ground_light_decals(play, eye, kIdentity);
    // Only the light that lights everything and carries neither decal bit: the quad's two triangles.
    ASSERT_EQ(decals.size(), 2u);
    float area = 0;
    for (const GroundLightDecal& d : decals) {
        EXPECT_EQ(d.skin, 5u);
        EXPECT_EQ(d.colour, (std::array<float, 3>{1, 0, 0}));
        EXPECT_FLOAT_EQ(d.alpha, 0.5f);
        for (const auto& v : d.vertices) {
            // Pulled toward the eye by its depth (w 1 under the identity).
            EXPECT_NEAR(v.position.z, 100.0f * (1 - 20414152.0f / (5596.0f + 20414152.0f)), 1e-3f);
            EXPECT_LE(glm::length(glm::vec2(v.position) - glm::vec2(15, 15)), 2.9f);
        }
        const auto quads = decal_quads(std::span(&d, 1), eye);
        ASSERT_EQ(quads.size(), d.vertices.size() - 2);
        for (const auto& q : quads) {
            EXPECT_EQ(q.layer, platform::kTrailLayer);
            EXPECT_EQ(q.corners[2], q.corners[3]);
            const glm::vec3 a(q.corners[0][0], q.corners[0][1], 0), b(q.corners[1][0], q.corners[1][1], 0),
                c(q.corners[2][0], q.corners[2][1], 0);
            area += glm::length(glm::cross(b - a, c - a)) / 2;
        }
    }
    EXPECT_NEAR(area, 16.0f, 0.05f) << "the square of the light's reach, whole";

    // A light over a cut, over faces that take no decals, or black throws none.
    Play cut = lit_play();
    cut.fx.light_skin = 0;
    ASSERT_TRUE(spawn_effect(cut.fx, owner::World{}, "glow", {.position = {15, 15, 0}}, 1, 0, false, 0));
    sim::add_cut(cut.ground, sim::bounded_outline({{10, 10}, {20, 10}, {20, 20}, {10, 20}}, {}));
    EXPECT_TRUE(ground_light_decals(cut, eye, kIdentity).empty());
    Play edge = lit_play();
    edge.fx.light_skin = 0;
    ASSERT_TRUE(spawn_effect(edge.fx, owner::World{}, "glow", {.position = {35, 15, 0}}, 1, 0, false, 0));
    EXPECT_TRUE(ground_light_decals(edge, eye, kIdentity).empty());
    Play dark = lit_play();
    dark.fx.light_skin = 0;
    ASSERT_TRUE(spawn_effect(dark.fx, owner::World{}, "dark", {.position = {15, 15, 0}}, 1, 0, false, 0));
    EXPECT_TRUE(ground_light_decals(dark, eye, kIdentity).empty());
}

TEST(SceneFeed, OwnerMaterialsAreRegisteredOnceWhateverTheirCase) {
    Fx fx;
    fx.owner_materials = {"Rock"};
    add_owner_materials(fx, std::vector<std::string>{"rock", "Metal", "METAL", "glass"});
    EXPECT_EQ(fx.owner_materials, (std::vector<std::string>{"Rock", "Metal", "glass"}));

    const std::vector<std::vector<std::vector<std::string>>> wears{{{"a", "b"}, {"c"}}, {}};
    EXPECT_EQ(object_material_names(wears, 0), (std::vector<std::vector<std::string>>{{"a", "b"}, {"c"}}));
    EXPECT_FALSE(object_material_names(wears, 1));
    EXPECT_FALSE(object_material_names(wears, 2));
    EXPECT_FALSE(hero_material_names(Play{}));
}

TEST(SceneFeed, TheOuterViewIsActiveForItsOwnModeOnly) {
    Play play;
    EXPECT_FALSE(outer_view_active(play));
    play.outer.emplace();
    EXPECT_TRUE(outer_view_active(play)) << "an empty stack is on foot";
    play.modes = {{ModeTag::OnFoot, 0}, {ModeTag::Driving, 7}, {ModeTag::GameMenu, 0}};
    EXPECT_FALSE(outer_view_active(play));
    play.outer_mode = {ModeTag::Driving, 8};
    EXPECT_FALSE(outer_view_active(play));
    play.outer_mode = {ModeTag::Driving, 7};
    EXPECT_TRUE(outer_view_active(play)) << "the game menu is looked through";
}

// The hero shows in the command views also under the game menu, and with the outer camera only
// where it is set for the active mode.
TEST(SceneFeed, TheHeroModelShowsInTheCommandViewsTheOuterViewAndBriefings) {
    const struct {
        std::vector<Mode> modes;
        bool outer;
        bool briefing;
        bool shown;
    } cases[] = {
        {{}, false, false, false},
        {{}, false, true, true},
        {{{ModeTag::HqCommand, 3}}, false, false, true},
        {{{ModeTag::Command, 3}, {ModeTag::GameMenu, 0}}, false, false, true},
        {{{ModeTag::Factory, 3}, {ModeTag::GameMenu, 0}}, false, false, true},
        {{{ModeTag::OnFoot, 0}, {ModeTag::GameMenu, 0}}, true, false, true},
        {{{ModeTag::OnFoot, 0}, {ModeTag::Driving, 7}}, true, false, false},  // the camera is set on foot
        {{{ModeTag::OnFoot, 0}, {ModeTag::Manual, 7}}, false, false, false},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        Play play;
        play.modes = cases[k].modes;
        if (cases[k].outer) play.outer.emplace();
        EXPECT_EQ(hero_model_visible(play, cases[k].briefing), cases[k].shown);
    }
}


// A two-hour day: the sun's keyframe at its start and, half way, one that switches `event` on (3
// rain, 5 snow) and names `sound`; both with the precipitation given.
sim::Weather weather_of(std::uint32_t event, std::string sound, float precipitation) {
    const auto keyframe = [&](std::uint32_t kind, std::uint32_t hours, std::uint32_t on, std::string name) {
        test::SkyFixtureKeyframe k;
        k.kind = kind;
        k.hours = hours;
        k.event = on;
        k.slots.assign(22, {0, 0, 0, 0});
        k.strings[0] = std::move(name);
        k.values = {0, 0, 1, precipitation};
        return k;
    };
    test::SkyFixture sky;
    test::SkyFixtureSection section{.hours = 2};
    section.keyframes = {keyframe(1, 0, 0, "sun"), keyframe(2, 12, event, std::move(sound))};
    sky.sections = {section};
    auto atmosphere = formats::read_atmosphere(test::write_sky(sky), "sky.ske");
    EXPECT_TRUE(atmosphere.has_value());
    sim::Weather w;
    w.atmosphere = atmosphere.value_or(formats::Atmosphere{});
    return w;
}

// The sound is the name of the keyframe that switched rain (else snow) on; its level in decibels
// is 100 times the sixteenth root of the precipitation, less 100.
TEST(WeatherSound, TheKeyframeThatSwitchedTheLayerOnNamesItAndThePrecipitationSetsItsLevel) {
    const struct {
        const char* what;
        std::uint32_t event;
        std::string sound;
        float precipitation;
        double seconds;
        std::optional<std::pair<std::string, float>> heard;
    } cases[] = {
        {"rain", 3, "rain.wav", 1.0f, 4000, std::pair{"rain.wav", 0.0f}},
        {"light rain", 3, "rain.wav", 1.0f / 65536, 4000, std::pair{"rain.wav", -50.0f}},
        {"no rain at all", 3, "rain.wav", 0.0f, 4000, std::pair{"rain.wav", -100.0f}},
        {"snow", 5, "wind.wav", 1.0f, 4000, std::pair{"wind.wav", 0.0f}},
        {"before the rain", 3, "rain.wav", 1.0f, 1000, std::nullopt},
        {"a keyframe without a name", 3, "", 1.0f, 4000, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Play play;
        EXPECT_FALSE(weather_sound(play));
        play.weather = weather_of(c.event, c.sound, c.precipitation);
        play.hero.robot.time_ms = c.seconds * 1000;
        EXPECT_EQ(weather_sound(play), c.heard);
    }
}

}  // namespace
}  // namespace halvore::world
