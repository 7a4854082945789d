// The shared GPU building blocks: the world's texture set, sprite skins and blend pipelines, the
// vertex growth rule and the shade's processor arithmetic; and the setters of parts that are not
// drawn yet, which keep their rules and say so.
#include "render/resources.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/renderer.hpp"
#include "tests/render/gpu_fixture.hpp"

namespace halvore::render {
namespace {

using platform::WorldTexture;

WorldTexture solid(std::string name, uint32_t w, uint32_t h, uint32_t levels) {
    WorldTexture t{std::move(name), w, h, {}, {}};
    for (uint32_t k = 0; k < levels; ++k)
        t.levels.emplace_back(size_t{4} * std::max(w >> k, 1u) * std::max(h >> k, 1u), 0x80);
    return t;
}

class ResourcesTest : public test::GpuTest {};

TEST(VertexGrowth, CapacityIsTheNextPowerOfTwo) {
    for (auto [n, want] : {std::pair<uint64_t, uint64_t>{1, 1}, {3, 4}, {6, 8}, {8, 8}, {30, 32}, {12000, 16384}})
        EXPECT_EQ(grown_capacity(n), want) << n;
}

TEST(UploadableLevels, OnlyWholeLevelsThatTheSizeAllows) {
    EXPECT_EQ(uploadable_levels(solid("a", 8, 4, 2), 8192), 2u);  // fewer than the chain: that many
    EXPECT_EQ(uploadable_levels(solid("b", 8, 4, 4), 8192), 4u);
    EXPECT_EQ(uploadable_levels(solid("c", 8, 4, 6), 8192), 4u);  // beyond the chain: cut
    EXPECT_EQ(uploadable_levels(solid("d", 1, 16, 5), 8192), 5u);  // 4 bytes per row at every level
    WorldTexture short_level = solid("e", 4, 4, 3);
    short_level.levels[1].pop_back();
    EXPECT_EQ(uploadable_levels(short_level, 8192), 1u);
    EXPECT_EQ(uploadable_levels(solid("f", 0, 4, 1), 8192), 0u);
    EXPECT_EQ(uploadable_levels(solid("g", 16, 16, 1), 8), 0u);
    EXPECT_EQ(uploadable_levels(WorldTexture{"h", 4, 4, {}, {}}, 8192), 0u);
}

TEST(WorldAnisotropy, EightButOneOnTheProcessor) {
    using namespace wgpu::adapter_type;
    for (auto [kind, want] : {std::pair<wgpu::Enum, uint16_t>{DiscreteGPU, 8}, {IntegratedGPU, 8}, {Unknown, 8}, {CPU, 1}})
        EXPECT_EQ(world_anisotropy(kind), want) << kind;
}

TEST_F(ResourcesTest, TextureSetsUploadEachTextureOnce) {
    const std::vector<WorldTexture> textures = {solid("two levels", 8, 4, 2), solid("thin", 1, 16, 5),
                                                WorldTexture{"empty", 4, 4, {}, {}}};
    TextureSet set = create_texture_set(gpu(), std::span(textures).first(2));
    ASSERT_EQ(set.count(), 2u);
    EXPECT_EQ(set.textures[0].levels, 2u);
    EXPECT_EQ(set.textures[1].levels, 5u);
    const auto first = set.textures[0].plain.get();
    add_textures(set, gpu(), textures);
    ASSERT_EQ(set.count(), 3u);
    EXPECT_EQ(set.textures[0].plain.get(), first);
    EXPECT_EQ(set.textures[2].levels, 1u);  // no level: stands in as one white texel
    add_textures(set, gpu(), textures);
    EXPECT_EQ(set.count(), 3u);
    // Views: an index beyond the set, or none, is white.
    EXPECT_EQ(set.plain_view(1), set.textures[1].plain_view.get());
    EXPECT_EQ(set.srgb_view(1), set.textures[1].srgb_view.get());
    EXPECT_EQ(set.srgb_view(3), set.white.plain_view.get());
    EXPECT_EQ(set.plain_view(std::nullopt), set.white.plain_view.get());
    EXPECT_EQ(set.anisotropy, world_anisotropy(gpu().adapter_info.kind));
}

TEST_F(ResourcesTest, SpriteSkinsAndTheirBlendPipelines) {
    const std::vector<WorldTexture> textures = {solid("spark", 2, 2, 1)};
    TextureSet set = create_texture_set(gpu(), textures);
    auto layout = sprite_skin_layout(gpu());
    const SpriteSkin out_of_range{.skin = 7, .ambient = {0.1f, 0.2f, 0.3f}, .blend = 9};
    SpriteSkinEntry entry = build_sprite_skin(gpu(), set, layout.get(), out_of_range);
    EXPECT_EQ(entry.blend, 5);
    EXPECT_TRUE(entry.group);
    const auto skin5 = sprite_skin_uniform(out_of_range);
    EXPECT_NEAR(skin5[0], 0.2122307f, 1e-6);
    EXPECT_EQ(skin5[3], 1.0f);
    EXPECT_EQ((std::array<float, 4>{skin5[4], skin5[5], skin5[6], skin5[7]}), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 1}));
    const auto skin0 = sprite_skin_uniform({.blend = 0});
    EXPECT_EQ(skin0, (std::array<float, 8>{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sprite_skin_uniform({.blend = 2})[3], 1.0f);
    EXPECT_EQ(sprite_skin_uniform({.blend = 3})[0], 1.0f);

    // A shader with the sprite vertex layout and the skin's group, to build every mode's pipeline.
    const char* wgsl = R"(
@group(0) @binding(0) var tex: texture_2d<f32>;
@group(0) @binding(1) var samp: sampler;
struct Skin { toward: vec4<f32>, ambient: vec4<f32> };
@group(0) @binding(2) var<uniform> skin: Skin;
struct Out { @builtin(position) clip: vec4<f32>, @location(0) uv: vec2<f32> };
@vertex fn vs_main(@location(0) p: vec3<f32>, @location(1) uv: vec2<f32>, @location(2) a: f32,
                   @location(3) c: vec4<f32>, @location(4) d: f32) -> Out {
    return Out(vec4<f32>(p, 1.0 + a + d + c.x), uv);
}
@fragment fn fs_main(in: Out) -> @location(0) vec4<f32> { return textureSample(tex, samp, in.uv) + skin.toward; }
)";
    const wgpu::Api& api = *gpu().api;
    wgpu::ShaderSourceWGSL source{};
    source.code = wgpu::view_of(wgsl);
    wgpu::ShaderModuleDescriptor module{};
    module.nextInChain = &source.chain;
    Owned<wgpu::ShaderModule> shader{api.DeviceCreateShaderModule(gpu().device, &module), api.ShaderModuleRelease};
    const wgpu::BindGroupLayout groups[] = {layout.get()};
    wgpu::PipelineLayoutDescriptor pipeline_layout{};
    pipeline_layout.bindGroupLayoutCount = 1;
    pipeline_layout.bindGroupLayouts = groups;
    Owned<wgpu::PipelineLayout> pl{api.DeviceCreatePipelineLayout(gpu().device, &pipeline_layout),
                                   api.PipelineLayoutRelease};
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
    for (uint8_t mode = 0; mode < 7; ++mode) pairs.push_back({mode, static_cast<uint8_t>(mode % 2)});
    const auto pipelines =
        build_sprite_pipelines(gpu(), pl.get(), shader.get(), wgpu::texture_format::RGBA8Unorm, pairs);
    ASSERT_EQ(pipelines.size(), pairs.size());
    for (const auto& p : pipelines) EXPECT_TRUE(p);
    EXPECT_EQ(sprite_blend(6).color.dstFactor, wgpu::blend_factor::OneMinusSrcAlpha);
    EXPECT_EQ(sprite_blend(5).color.srcFactor, wgpu::blend_factor::Dst);
}

TEST(ShadeLit, KneeAndSpill) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float lights, highlight, ambient, scene, diffuse, specular;
    };
    const Case cases[] = {
        {0.3f, 0.5f, 0.2f, 0.1f, 0.5f, 0.4f},   // below the knee
        {0.1f, 0.0f, 0.0f, 0.4f, 0.4f, 0.0f},   // the scene's floor
        {2.0f, 0.0f, 1.0f, nan, 1.0f, 0.8f / 3}, // s = 3: kneed 4/3, spill of 1/3
        {9.0f, 2.0f, 0.0f, 0.0f, 1.0f, 1.0f},   // beyond 7: kneed 2, spill of 3
        {0.0f, 1.5f, 0.0f, 0.0f, 0.0f, 0.85f},  // spill between 1 and 3
    };
    for (const Case& c : cases) {
        const auto [d, s] = shade_lit(c.lights, c.highlight, c.ambient, c.scene);
        EXPECT_NEAR(d, c.diffuse, 1e-6) << c.lights;
        EXPECT_NEAR(s, c.specular, 1e-6) << c.lights;
    }
}

TEST_F(ResourcesTest, SettersKeepTheirRulesBeforeAndAfterTheWorldsTextures) {
    Renderer renderer = Renderer::create(gpu(), wgpu::texture_format::RGBA8Unorm);
    // Before the world's textures: the bodies are stored, nothing is built.
    renderer.set_sky_bodies(gpu(), {SkyBody{}, SkyBody{}});
    EXPECT_EQ(renderer.sky_bodies().size(), 2u);
    renderer.set_sprite_skins(gpu(), std::vector<SpriteSkin>{{}});
    EXPECT_EQ(renderer.sprite_skin_count(), 0u);
    renderer.set_flare(gpu(), FlareInput{});

    const std::vector<WorldTexture> textures = {solid("sun", 2, 2, 1)};
    renderer.set_world(gpu(), textures);
    ASSERT_NE(renderer.world_textures(), nullptr);
    EXPECT_EQ(renderer.world_textures()->count(), 1u);
    renderer.set_sprite_skins(gpu(), std::vector<SpriteSkin>{{.skin = 0}, {.skin = 5, .blend = 3}});
    EXPECT_EQ(renderer.sprite_skin_count(), 2u);
    renderer.set_sky_bodies(gpu(), {SkyBody{}});
    renderer.set_flare(gpu(), std::nullopt);
    EXPECT_FALSE(renderer.flare_input());
    renderer.set_flare(gpu(), FlareInput{});
    EXPECT_TRUE(renderer.flare_input());
    renderer.set_dome_colours(gpu(), {{1, 1, 1, 1}});
    EXPECT_TRUE(renderer.dome_colours().empty());  // no dome: the colours are dropped
    renderer.set_model_views(gpu(), std::vector<ModelView>(2));
    EXPECT_EQ(renderer.model_view_count(), 0u);  // no model set: every view is dropped
    // The sun and moon and the flare are built once the textures exist; the dome when it is given.
    EXPECT_NE(renderer.bodies(), nullptr);
    EXPECT_NE(renderer.flare(), nullptr);
    EXPECT_EQ(renderer.dome(), nullptr);
    renderer.set_preview_models(gpu(), textures, platform::SceneModels{});
    ASSERT_NE(renderer.preview_textures(), nullptr);
    ASSERT_NE(renderer.preview_models(), nullptr);
    // A dome outlives new world textures, rebuilt over them with its settings.
    const std::vector<Vec3> cap = {{0, 0, 10000}, {1000, 0, 0}, {0, 1000, 0}};
    const std::vector<uint32_t> triangle = {0, 1, 2};
    renderer.set_dome(gpu(), cap, triangle);
    ASSERT_NE(renderer.dome(), nullptr);
    renderer.set_dome_settings({.nebula = 0, .clouds = 7, .clouds_colour = {0.5f, 0.5f, 0.5f}});
    renderer.set_dome_colours(gpu(), {{1, 0, 0, 1}});
    EXPECT_EQ(renderer.dome_colours().size(), 1u);
    renderer.set_world(gpu(), textures);
    ASSERT_NE(renderer.dome(), nullptr);
    EXPECT_EQ(renderer.dome()->settings.clouds, platform::TextureRef{7});
    EXPECT_EQ(renderer.dome()->positions.size(), 3u);
    EXPECT_EQ(renderer.bodies(), nullptr);
    // The frame still draws (the scene and overlay passes) without a GPU error.
    EXPECT_TRUE(renderer.capture_frame(gpu(), 4, 4, kIdentity));
}

}  // namespace
}  // namespace halvore::render
