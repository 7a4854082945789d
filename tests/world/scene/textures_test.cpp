#include "world/scene/textures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/materials_writer.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/texm_writer.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::world {
namespace {

using test::MaterialFixture;
using test::MaterialLayerFixture;

std::vector<std::uint8_t> texture(std::uint32_t w, std::uint32_t h, std::uint8_t grey,
                                  std::optional<std::vector<std::array<std::uint16_t, 4>>> pages = std::nullopt) {
    return test::write_texm({.width = w, .height = h, .format = 8888,
                             .levels = {test::texm_level(w, h, {grey, grey, grey, 255})}, .pages = pages});
}

MaterialLayerFixture layer(std::string tex, std::uint8_t alpha, std::uint8_t ambient, std::int8_t page = -1) {
    return {.colours = {{{ambient, ambient, ambient, 0}, {200, 100, 50, 0}, {10, 20, 30, 40}, {0, 0, 0, 0}}},
            .layer_a = alpha,
            .layer_b = static_cast<std::uint8_t>(page),
            .texture = std::move(tex)};
}

// A game folder with three libraries: textures rock, ROCK2 (with two pages) and a member of
// another type; materials "stone" (one stage), "glow" (animated, fading, blend choice 2) and
// "pages" (stages on the pages of rock2); lightmap lm_a.
class MaterialsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto code = test::vtar_code("Texm");
        dir_.write("Textures.lib", test::write_vtar({{"wrong", test::vtar_code("MAT0"), texture(2, 2, 1)},
                                                     {"rock.tex", code, texture(4, 4, 10)},
                                                     {"ROCK2", code, texture(8, 4, 20, {{{0, 4, 0, 2}, {4, 4, 2, 2}}})},
                                                     {"ROCK", code, texture(2, 2, 30)},
                                                     {"wrong", code, texture(2, 2, 40)}}));
        dir_.write("lightmap.lib", test::write_vtar({{"lm_a", code, texture(2, 2, 50)}}));
        MaterialFixture stone{.name = "stone", .layers = {layer("rock", 100, 51)}};
        MaterialFixture glow{.name = "glow", .entry_word = 2 << 2,
                             .layers = {layer("rock", 100, 0), layer("", 50, 255), layer("rock2", 100, 0)},
                             .sequences = {{.word = 0 | ((kBlendAmbient | kBlendAlpha) << 3), .steps = {{0, 500}, {1, 1000}}},
                                           {.word = 0, .steps = {{2, 0}}}}};
        MaterialFixture pages{.name = "pages", .layers = {layer("rock2", 100, 0, 1), layer("rock2", 100, 0, 2)},
                              .sequences = {{.word = 0, .steps = {{0, 100}}}}};
        dir_.write("Material.lib", test::write_material_library({stone, glow, pages}));
    }
    MaterialLibraries open() {
        auto libraries = load_material_libraries(dir_.path());
        EXPECT_TRUE(libraries) << libraries.error().report();
        return std::move(*libraries);
    }
    test::TempDir dir_;
};

TEST_F(MaterialsTest, TexturesAreFoundByKeyAndDecodedOnce) {
    MaterialLibraries libs = open();
    // rock.tex, ROCK and Rock.bmp share the key ROCK: the first Texm entry with it, rock.tex.
    for (const char* name : {"rock.tex", "ROCK", "Rock.bmp"}) {
        auto found = find_texture(libs, name);
        ASSERT_TRUE(found) << found.error().report();
        EXPECT_EQ(*found, TextureIndex{0}) << name;
    }
    ASSERT_EQ(libs.textures.size(), 1u);
    EXPECT_EQ(libs.textures[0].name, "rock.tex");
    EXPECT_EQ(libs.textures[0].width, 4u);
    EXPECT_EQ(*find_texture(libs, "rock2"), TextureIndex{1});
    // A member of another type is not a texture; the Texm entry after it is.
    EXPECT_EQ(libs.textures[0].levels[0][0], 10);
    EXPECT_EQ(*find_texture(libs, "wrong"), TextureIndex{2});
    EXPECT_EQ(libs.textures[2].levels[0][0], 40);
    // Not found is cached and not searched again.
    EXPECT_EQ(*find_texture(libs, "nothing"), TextureIndex{});
    EXPECT_TRUE(libs.texture_cache.contains("NOTHING"));
    EXPECT_EQ(libs.textures.size(), 3u);
    // Lightmaps go into the same list, with their own cache.
    EXPECT_EQ(*find_lightmap(libs, "LM_A.bmp"), TextureIndex{3});
    EXPECT_EQ(*find_lightmap(libs, "rock"), TextureIndex{});
    EXPECT_EQ(libs.textures.size(), 4u);
}

TEST_F(MaterialsTest, MaterialsResolveStagesKeysAndBlend) {
    MaterialLibraries libs = open();
    auto stone = load_material(libs, "STONE.mat");
    ASSERT_TRUE(stone) << stone.error().report();
    EXPECT_EQ(stone->name, "STONE.mat");
    EXPECT_EQ(stone->look.texture, TextureIndex{0});
    EXPECT_FLOAT_EQ(stone->look.ambient[0], 0.2f);
    EXPECT_FLOAT_EQ(stone->look.diffuse[1], 100 / 255.0f);
    EXPECT_FLOAT_EQ(stone->look.specular[2], 30 / 255.0f);
    EXPECT_EQ(stone->look.power, 40);
    EXPECT_FLOAT_EQ(stone->look.alpha, 1.0f);
    EXPECT_FALSE(stone->keys);
    EXPECT_EQ(stone->blend, 0);
    EXPECT_FALSE(material_fades(*stone));

    auto glow = load_material(libs, "glow");
    ASSERT_TRUE(glow);
    ASSERT_TRUE(glow->keys);
    ASSERT_EQ(glow->keys->size(), 2u);
    EXPECT_EQ(glow->blend, 2);
    EXPECT_EQ(glow->mode, kMaterialLoop);
    EXPECT_EQ(glow->flags, kBlendAmbient | kBlendAlpha);
    EXPECT_FLOAT_EQ((*glow->keys)[1].time, 1000.0f);
    // The second stage names no texture: it keeps the material's default (rock).
    EXPECT_EQ((*glow->keys)[1].look.texture, TextureIndex{0});
    EXPECT_TRUE(material_fades(*glow));
    // The variant 1 shows stage 2 without animating.
    auto variant = load_material_variant(libs, "glow", 1);
    ASSERT_TRUE(variant);
    EXPECT_FALSE(variant->keys);
    EXPECT_EQ(variant->look.texture, find_texture(libs, "rock2").value());
    EXPECT_EQ(*load_material_variant(libs, "glow", 5), *glow);

    // Page 1 of rock2 (8 × 4) is (4, 2, 4, 2) (stored as x, w, y, h); page 2 does not exist: the
    // whole texture.
    auto pages = load_material(libs, "pages");
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->look.cell, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.5f}));
    auto beyond = stage_look(libs, {.texture = "rock2", .page = 2}, std::nullopt);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->cell, (std::array<float, 4>{0, 0, 1, 1}));

    // A material that does not exist takes the texture of its own name; a missing texture is none.
    EXPECT_EQ(load_material(libs, "rock2")->look.texture, find_texture(libs, "rock2").value());
    auto none = load_material(libs, "absent");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->look, MaterialLook{});
    // Cached by key: asked again under another spelling, the same material with the new name.
    const size_t decoded = libs.textures.size();
    EXPECT_EQ(load_material(libs, "Glow.x")->keys, glow->keys);
    EXPECT_EQ(libs.textures.size(), decoded);
}

TEST_F(MaterialsTest, MissingAndDamagedLibraries) {
    {
        test::TempDir empty;
        auto libs = load_material_libraries(empty.path());
        ASSERT_FALSE(libs);
        EXPECT_EQ(libs.error().message(), "no Material.lib");
    }
    {
        test::TempDir only;
        only.write("material.LIB", test::write_material_library({}));
        auto libs = load_material_libraries(only.path());
        ASSERT_FALSE(libs);
        EXPECT_EQ(libs.error().message(), "no Textures.lib");
    }
    // A damaged lightmap.lib means no lightmaps; a damaged texture is the reader's error, not cached.
    dir_.write("lightmap.lib", std::string("Vtar"));
    MaterialLibraries libs = open();
    EXPECT_FALSE(libs.lightmaps);
    EXPECT_EQ(*find_lightmap(libs, "lm_a"), TextureIndex{});
    EXPECT_TRUE(libs.lightmap_cache.empty());
    dir_.write("Textures.lib", test::write_vtar({{"bad", test::vtar_code("Texm"), {'T', 'e', 'x', 'm'}}}));
    libs = open();
    auto bad = find_texture(libs, "bad");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message().find("bad"), std::string::npos) << bad.error().message();
    EXPECT_FALSE(libs.texture_cache.contains("BAD"));
    EXPECT_FALSE(load_material(libs, "bad"));
    EXPECT_FALSE(libs.material_cache.contains("BAD"));
}

TEST_F(MaterialsTest, TheSyntheticInstallLoadsEveryMaterialByName) {
    test::TempDir game;
    test::make_synthetic_install(game.path());
    auto libs = load_material_libraries(game.path());
    ASSERT_TRUE(libs) << libs.error().report();
    for (const char* name : {"METAL", "concrete", "Bark.mat", "STONE", "GLOW", "GRASS", "ROCK", "WATER", "DETAIL"}) {
        auto material = load_material(*libs, name);
        ASSERT_TRUE(material) << name << ": " << material.error().report();
        EXPECT_TRUE(material->look.texture) << name;
        EXPECT_FALSE(material_fades(*material)) << name;
    }
    EXPECT_EQ(libs->textures.size(), 9u);
    EXPECT_TRUE(find_lightmap(*libs, "lm_land").value());
    EXPECT_EQ(libs->textures.size(), 10u);
}

// Keys of alpha 0 at 500 ms and alpha 1 at 1000 ms, alpha blended.
std::vector<MaterialKey> two_keys() {
    MaterialKey a{.look = {.alpha = 0}, .time = 500};
    MaterialKey b{.look = {.alpha = 1, .power = 9}, .time = 1000};
    return {a, b};
}

TEST(MaterialAnimation, FramesAtSampledClocks) {
    const auto keys = two_keys();
    struct Case {
        std::uint32_t mode;
        double time;
        std::size_t index;
        float fraction;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {kMaterialLoop, 0, 0, 0.0f},        {kMaterialLoop, 250, 0, 0.5f},     {kMaterialLoop, 500, 1, 0.0f},
        {kMaterialLoop, 750, 1, 0.5f},      {kMaterialLoop, 1250, 0, 0.5f},    {kMaterialLoop, -5, 0, 0.0f},
        {kMaterialLoop, nan, 0, 0.0f},      {6, 1750, 1, 0.5f},                {kMaterialPingPong, 1250, 1, 0.5f},
        {kMaterialPingPong, 1900, 0, 0.2f}, {kMaterialPingPong, 2000, 0, 0.0f}, {kMaterialClamp, 999, 1, 0.998f},
        {kMaterialClamp, 1000, 1, 0.0f},    {kMaterialClamp, 1e300, 1, 0.0f},
        {kMaterialLoop, std::numeric_limits<double>::infinity(), 0, 0.0f},
    };
    for (const Case& c : cases) {
        const auto [index, fraction] = material_animation_frame(keys, c.mode, c.time);
        EXPECT_EQ(index, c.index) << c.mode << " at " << c.time;
        EXPECT_NEAR(fraction, c.fraction, 1e-5) << c.mode << " at " << c.time;
    }
    // Random mode: one time per whole millisecond, the same for the same clock.
    const auto r1 = material_animation_frame(keys, kMaterialRandom, 1234.2);
    EXPECT_EQ(r1, material_animation_frame(keys, kMaterialRandom, 1234.9));
    const std::uint64_t h = 1234ull * 0x9E3779B97F4A7C15ull;
    const double t = static_cast<double>(((h | 1) ^ (h >> 29)) % 1000);
    EXPECT_EQ(r1, material_animation_frame(keys, kMaterialLoop, t));
    // No keys, or keys ending at 0, stay on key 0.
    EXPECT_EQ(material_animation_frame({}, kMaterialLoop, 300), (std::pair<std::size_t, float>{0, 0.0f}));
}

TEST(MaterialAnimation, LooksBlendOnlyTheFlaggedParts) {
    const auto keys = two_keys();
    EXPECT_NEAR(animate_material(keys, kMaterialLoop, kBlendAlpha, 250).alpha, 0.5f, 1e-6);
    EXPECT_EQ(animate_material(keys, kMaterialLoop, 0, 250).alpha, 0.0f);
    // Key 1 blends back toward key 0; power switches without blending.
    const MaterialLook back = animate_material(keys, kMaterialLoop, kBlendAlpha, 750);
    EXPECT_NEAR(back.alpha, 0.5f, 1e-6);
    EXPECT_EQ(back.power, 9);
    EXPECT_EQ(animate_material({}, kMaterialLoop, kBlendAlpha, 250), MaterialLook{});
    // A phase outside 0..1, or undefined, shows the middle of the animation (500 ms: key 1).
    for (float phase : {-0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(animate_material_at_phase(keys, kMaterialLoop, kBlendAlpha, phase).power, 9) << phase;
    EXPECT_NEAR(animate_material_at_phase(keys, kMaterialLoop, kBlendAlpha, 0.25f).alpha, 0.5f, 1e-6);
}

}  // namespace
}  // namespace halvore::world
