/*
 * Follows sprites from a list of quads to pixels. Quads are sorted into drawing order, then turned
 * into a vertex stream whose neighbouring quads share draws where they can, and the camera block
 * that goes with them is packed on its own. These steps are checked on the processor. The last
 * test runs the whole path on a GPU: the world's textures are set first, then the skins that refer
 * to them, then the sprites, and a captured frame is read back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/renderer.hpp"
#include "render/sprites.hpp"
#include "tests/render/gpu_fixture.hpp"

namespace halvore::render {
namespace {

// With kIdentity as the view this square covers the middle half of the target in x and y, at depth
// 0.5. The corners run round the edge from (-0.5, -0.5).
SpriteQuad quad(uint64_t skin, uint8_t layer = platform::kEffectLayer, float distance = 0) {
    SpriteQuad q;
    q.corners = {{{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}}};
    q.skin = skin;
    q.layer = layer;
    q.distance = distance;
    return q;
}

TEST(SpriteOrder, LayersAscendTheEffectLayerFarthestFirstAndAlphaZeroIsDropped) {
    std::vector<SpriteQuad> in{quad(0, 8), quad(1, 3), quad(2, 6, 1), quad(3, 3), quad(4, 6, 9), quad(5, 6, 4)};
    in.push_back(quad(6, 3));
    in.back().alpha = 0;
    in.push_back(quad(7, 3));
    in.back().alpha = std::nanf("");  // not exactly 0: kept
    std::vector<uint64_t> skins;
    for (const auto& s : order_sprites(in)) skins.push_back(s.skin);
    // Layer 3 keeps its input order 1, 3, 7. Layer 6 goes by distance 9, 4, 1, which gives 4, 5,
    // 2. Layer 8 was first in and comes out last.
    EXPECT_EQ(skins, (std::vector<uint64_t>{1, 3, 7, 4, 5, 2, 0}));
}

TEST(SpriteStream, RunsOfOneSkinAndVariantMergeAndUvsFollowTheSkin) {
    // The two pairs act as uv offset and scale. Corner 0 sits at (0, 1) of the unit square, so
    // skin 0 gives (0.5 + 0, 0 + 0.5); corner 2 sits at (1, 0) and gives (1, 0).
    const std::vector<SpriteSkinShape> skins{{0, {0.5f, 0}, {0.5f, 0.5f}}, {4, {0, 0}, {1, 1}}};
    const auto one = build_sprite_stream(std::vector<SpriteQuad>{quad(0)}, skins);
    ASSERT_EQ(one.vertices.size(), 6u);
    EXPECT_EQ(one.draws, (std::vector<SpriteDraw>{{0, 0, 0, 6}}));
    EXPECT_EQ(one.vertices[0].uv, (std::array<float, 2>{0.5f, 0.5f}));  // corner 0
    EXPECT_EQ(one.vertices[2].uv, (std::array<float, 2>{1.0f, 0.0f}));  // corner 2
    EXPECT_EQ(one.vertices[5].position, quad(0).corners[3]);
    // A quad without distance fog carries a reach of -1; with it, the reach is the quad's
    // distance, 7 further down.
    EXPECT_EQ(one.vertices[0].reach, -1.0f);

    EXPECT_EQ(build_sprite_stream(std::vector<SpriteQuad>{quad(0), quad(0)}, skins).draws,
              (std::vector<SpriteDraw>{{0, 0, 0, 12}}));
    // Trails keep the order they came in.
    SpriteQuad over = quad(1, platform::kTrailLayer);
    over.blend_variant = 1;
    over.distance_fog = 1;
    over.distance = 7;
    const SpriteQuad trail = quad(0, platform::kTrailLayer);
    const auto three = build_sprite_stream(std::vector<SpriteQuad>{trail, over, trail, quad(9, 3)}, skins);
    // Both trails use skin 0 but cannot share a draw, as the other quad lies between them and
    // merging would change what covers what.
    EXPECT_EQ(three.draws, (std::vector<SpriteDraw>{{0, 0, 0, 6}, {9, 1, 6, 6}, {0, 0, 12, 6}}));  // skin 9 dropped
    EXPECT_EQ(three.vertices[6].reach, 7.0f);
    // A stream kept from a bigger frame holds the next frame's alone.
    SpriteStream kept = three;
    build_sprite_stream(kept, std::vector<SpriteQuad>{quad(0)}, skins);
    EXPECT_EQ(kept.draws, one.draws);
    ASSERT_EQ(kept.vertices.size(), 6u);
    EXPECT_EQ(kept.vertices[2].uv, one.vertices[2].uv);
    EXPECT_EQ(kept.vertices[5].position, one.vertices[5].position);

    SpriteQuad own = quad(1);
    own.own_uvs = 1;
    own.uvs = {{{0.25f, 0.5f}, {0, 0}, {0, 0}, {0, 0}}};
    EXPECT_EQ(build_sprite_stream(std::vector<SpriteQuad>{own}, skins).vertices[0].uv, (std::array<float, 2>{0.25f, 0.5f}));
    EXPECT_TRUE(build_sprite_stream(std::vector<SpriteQuad>{}, skins).draws.empty());
}

TEST(SpriteStream, TheCameraHoldsTheFogColourInLinearLight) {
    platform::SceneLighting l;
    l.eye = {1, 2, 3};
    l.fog_colour = {1.0f, 0.04045f, 0.5f};
    l.fog_start = 10;
    l.fog_end = 20;
    l.infrared = true;
    const auto bytes = pack_sprite_camera(kIdentity, l);
    std::array<float, 32> f;
    // The block must fit these 32 floats: the matrix fills 0 to 15, the eye 16 to 19, the fog
    // colour starts at 20 and the fog range at 24.
    std::memcpy(f.data(), bytes.data(), bytes.size());
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ((std::array<float, 4>{f[16], f[17], f[18], f[19]}), (std::array<float, 4>{1, 2, 3, 1}));
    EXPECT_NEAR(f[20], 1.0f, 1e-6);
    // 0.04045 is where sRGB's straight segment ends, so this value is still a plain division.
    EXPECT_NEAR(f[21], 0.04045f / 12.92f, 1e-9);
    EXPECT_NEAR(f[22], 0.2140411f, 1e-5);
    EXPECT_EQ((std::array<float, 4>{f[24], f[25], f[26], f[27]}), (std::array<float, 4>{10, 20, 1, 0}));
}

class SpritePass : public test::GpuTest {};

platform::WorldTexture white() {
    platform::WorldTexture t{"white", 2, 2, {}, {}};
    t.levels.emplace_back(16, 0xFF);
    return t;
}

TEST_F(SpritePass, SpritesAreDrawnInTheEffectsPassInTheirSkinsBlend) {
    Renderer renderer = Renderer::create(gpu(), wgpu::texture_format::RGBA8Unorm);
    const std::vector<platform::WorldTexture> textures{white()};
    // Skins need the world's textures: set earlier, they would build nothing.
    renderer.set_world(gpu(), textures);
    // Mode 0 writes the skin's own colour times the tint; mode 2 adds.
    renderer.set_sprite_skins(gpu(), std::vector<SpriteSkin>{{.skin = 0, .ambient = {1, 1, 1}, .blend = 0},
                                                             {.skin = 0, .ambient = {1, 1, 1}, .blend = 2}});
    ASSERT_NE(renderer.sprites(), nullptr);
    SpriteQuad red = quad(0);
    red.tint = {1, 0, 0, 0};
    SpriteQuad blue = quad(1, platform::kWeatherLayer);
    blue.tint = {0, 0, 1, 2};  // the tint alone
    for (auto& c : blue.corners) c[0] += 0.5f;
    renderer.set_sprites(gpu(), std::vector<SpriteQuad>{red, blue}, kIdentity);
    // Two quads make 12 vertices, and the buffer grows to the next power of two.
    EXPECT_EQ(renderer.sprites()->vertices.capacity, 16u);
    EXPECT_EQ(renderer.sprites()->draws.size(), 2u);

    const auto frame = renderer.capture_frame(gpu(), 64, 64, kIdentity);
    ASSERT_TRUE(frame.has_value()) << frame.error().report();
    const auto pixel = [&](uint32_t x, uint32_t y) {
        const size_t at = (size_t{y} * 64 + x) * 4;
        return std::array<int, 3>{frame->rgba[at], frame->rgba[at + 1], frame->rgba[at + 2]};
    };
    // Red spans columns 16 to 47 and blue 32 to 63, both in rows 16 to 47, so column 24 meets red
    // alone and column 40 meets both.
    EXPECT_EQ(pixel(24, 32), (std::array<int, 3>{255, 0, 0}));  // red alone
    const auto both = pixel(40, 32);                             // blue added over red
    EXPECT_EQ(both[0], 255);
    EXPECT_EQ(both[2], 255);
    EXPECT_NE(pixel(2, 2), (std::array<int, 3>{255, 0, 0}));  // outside both

    // No sprites: the draw list empties and the buffer stays.
    renderer.set_sprites(gpu(), std::vector<SpriteQuad>{}, kIdentity);
    EXPECT_TRUE(renderer.sprites()->draws.empty());
    EXPECT_EQ(renderer.sprites()->vertices.capacity, 16u);
}

}  // namespace
}  // namespace halvore::render
