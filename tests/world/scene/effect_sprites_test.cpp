#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "world/scene/effect_sprites.hpp"

namespace halvore::world {
namespace {

using platform::SpriteQuad;

EffectSpriteItem item(std::size_t skin = 3) {
    EffectSpriteItem i;
    i.skin = skin;
    i.sprite.position = {0, 10, 0};
    i.sprite.extent = {2, 2, 2, 0, 0};
    i.sprite.opacity = 0.5f;
    return i;
}

glm::vec3 v(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }

TEST(EffectSpriteQuads, EachKindOfSpriteBecomesItsQuads) {
    const glm::vec3 eye{0, 0, 0};
    // A plain sprite: a billboard of its extents before the eye, fogged as a whole.
    const auto plain = effect_sprite_quads(std::vector<EffectSpriteItem>{item()}, eye);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].skin, 3u);
    EXPECT_EQ(plain[0].alpha, 0.5f);
    EXPECT_EQ(plain[0].layer, platform::kEffectLayer);
    EXPECT_EQ(plain[0].distance_fog, 1);
    EXPECT_EQ(plain[0].blend_variant, 0);
    EXPECT_EQ(plain[0].tint, (std::array<float, 4>{1, 1, 1, 0}));
    EXPECT_EQ(v(plain[0].corners[0]), glm::vec3(-1, 10, -1));
    EXPECT_EQ(v(plain[0].corners[2]), glm::vec3(1, 10, 1));
    EXPECT_FLOAT_EQ(plain[0].distance, glm::length(glm::vec3(-1, 10, -1)));

    // Unfogged by its template's bit, over everything once its light was seen.
    EffectSpriteItem bright = item();
    bright.sprite.template_bit = 1;
    bright.sprite.light = 1;
    const auto b = effect_sprite_quads(std::vector<EffectSpriteItem>{bright}, eye);
    EXPECT_EQ(b[0].tint[3], 3.0f);
    EXPECT_EQ(b[0].blend_variant, 1);

    // A sprite on its placement's axes: one flat quad of its extents on them.
    EffectSpriteItem flat = item();
    flat.sprite.oriented = 1;
    flat.sprite.axis_a = {0, 0, 5, 0};
    flat.sprite.axis_b = {5, 0, 0, 0};
    const auto f = effect_sprite_quads(std::vector<EffectSpriteItem>{flat}, eye);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(v(f[0].corners[0]), glm::vec3(1, 10, -1));
    EXPECT_EQ(f[0].own_uvs, 1);

    // A trail's piece: a beam along its segment, as wide as its reach.
    EffectSpriteItem trail = item();
    trail.sprite.facing = 1;
    trail.sprite.facing_axes = {glm::vec4(4, 0, 0, 0), glm::vec4(0.0f), 1};
    const auto t = effect_sprite_quads(std::vector<EffectSpriteItem>{trail}, eye);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(v(t[0].corners[0]), glm::vec3(-2, 10, -0.5f));
    EXPECT_EQ(v(t[0].corners[2]), glm::vec3(2, 10, 0.5f));

    // A sphere: its half sphere's quads; a debris chunk: a quad per triangle, shaded, fogged per fragment.
    EffectSpriteItem sphere = item();
    sphere.sprite.sphere = 1;
    sphere.sprite.sphere_counts = {4, 1};
    EXPECT_EQ(effect_sprite_quads(std::vector<EffectSpriteItem>{sphere}, eye).size(), 4u);
    EffectSpriteItem chunk = item();
    chunk.sprite.chunk = {{glm::vec3(0, 10, 0), glm::vec3(1, 10, 0), glm::vec3(0, 11, 0)},
                          {glm::vec3(0, 10, 0), glm::vec3(0, 10, 1), glm::vec3(1, 10, 0)}};
    const auto c = effect_sprite_quads(std::vector<EffectSpriteItem>{chunk}, eye);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].corners[3], c[0].corners[2]);
    EXPECT_FLOAT_EQ(c[0].tint[0], 1.0f);  // lying flat
    EXPECT_FLOAT_EQ(c[1].tint[0], 0.6f);  // upright
    EXPECT_EQ(c[1].distance_fog, 0);
}

TEST(EffectSpriteQuads, TheFrustumOfAViewProjectionHoldsWhatItShows) {
    const platform::Transform identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const FrustumPlanes planes = frustum_planes(identity);
    EXPECT_TRUE(point_in_frustum(planes, {0, 0, 0.5f}));
    EXPECT_FALSE(point_in_frustum(planes, {2, 0, 0.5f}));
    EXPECT_TRUE(point_in_frustum(planes, {2, 0, 0.5f}, 1.5f));  // a sphere reaching in
    EXPECT_FALSE(point_in_frustum(planes, {0, 0, -0.5f}));      // behind the near plane
}

TEST(EffectSpriteQuads, AWorldWithoutWeatherHasNoWeatherQuads) {
    Play play;
    EXPECT_TRUE(weather_sprite_quads(play, sim::ViewFrame{}).empty());
}

}  // namespace
}  // namespace halvore::world
