/*
 * Checks the terrain's processor arithmetic, then its drawing. The first tests cover the mask that
 * cuts holes in the ground, the size and matrix of the water's reflection, the drift of its bump
 * and the values packed for a group's layers. The drawing tests build small meshes of flat quads,
 * one group to each quad, hand them to a Renderer with fixed lighting and compare single pixels of
 * a 20 x 20 frame with colours worked out by hand.
 */
#include "render/terrain.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "render/renderer.hpp"
#include "tests/render/gpu_fixture.hpp"

namespace halvore::render {
namespace {

using platform::TerrainGroup;
using platform::TerrainMesh;

// The mask is a grid laid over the box round the outlines' points, starting at its lowest corner.
// A texel is tested at its centre, so column c stands for origin + (c + 0.5) / 2. With no points
// there is no box, and one clear texel stands in.
TEST(CutMask, MarksTexelsInsideTheOutlinesAtTwoPerUnit) {
    const CutMask none = build_cut_mask({});
    EXPECT_EQ(none.width, 1u);
    EXPECT_EQ(none.height, 1u);
    EXPECT_EQ(none.texels, std::vector<uint8_t>{0});
    EXPECT_EQ(build_cut_mask({{}, {}}).texels.size(), 1u);

    // A 2 x 2 square closed by a repeated first point, and a triangle of one point past it.
    const CutMask mask = build_cut_mask({{{1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}}, {{5, 1}}});
    EXPECT_EQ(mask.origin, (std::array<float, 2>{1, 1}));
    EXPECT_EQ(mask.width, 9u);   // ceil((5 - 1) x 2) + 1
    EXPECT_EQ(mask.height, 5u);  // ceil((3 - 1) x 2) + 1
    auto at = [&](uint32_t column, uint32_t row) { return mask.texels[size_t{row} * mask.width + column]; };
    EXPECT_EQ(at(0, 0), 255);
    // Column 3 is x = 1 + 3.5 / 2 = 2.75, still inside the square that ends at 3.
    EXPECT_EQ(at(3, 3), 255);
    EXPECT_EQ(at(4, 0), 0);  // the point (3.25, 1.25) lies past the square
    EXPECT_EQ(at(0, 4), 0);
    EXPECT_EQ(at(8, 0), 0);  // an outline of one point marks nothing
}

TEST(CutMask, CapsItsSides) {
    const CutMask mask = build_cut_mask({{{0, 0}, {1, 0}, {1, 1}}, {{1e6f, 0}, {1e6f, 3}, {1e6f + 1, 3}}});
    EXPECT_EQ(mask.width, kMaxCutMaskSide);
    // The sides are capped apart from each other: the width would be about two million texels,
    // while the height stays at ceil(3 x 2) + 1.
    EXPECT_EQ(mask.height, 7u);
}

// The side is the largest power of two that fits the shorter edge, held between 1 and 256. For 300
// x 200 the shorter edge is 200, which gives 128; an edge of 0 still gives 1.
TEST(Reflection, SidesArePowersOfTwoUpTo256) {
    for (auto [w, h, side] : {std::tuple{300u, 200u, 128u}, {1920u, 1080u, 256u}, {0u, 0u, 1u}, {1u, 500u, 1u},
                              {255u, 255u, 128u}}) {
        EXPECT_EQ(reflection_side(w, h), side) << w << "x" << h;
    }
}

TEST(Reflection, MapsTheWaterBoxOntoTheTarget) {
    const platform::TerrainWater water{{0, 0, 100, 50}, 0};
    const Vec3 eye{30, 20, 10};
    const Mat4 m = reflection_matrix(water, eye);
    // A point of the water plane lands on the texel that the water's lookup reads for it.
    for (auto [x, y] : {std::pair{70.0f, 10.0f}, {0.0f, 0.0f}, {100.0f, 50.0f}, {30.0f, 20.0f}}) {
        // The matrix is stored by columns, so the x row is elements 0, 4, 8 and 12. The zero
        // factor is the height of the water plane.
        const float X = m[0] * x + m[4] * y + m[8] * 0 + m[12];
        const float Y = m[1] * x + m[5] * y + m[9] * 0 + m[13];
        const float Z = m[2] * x + m[6] * y + m[10] * 0 + m[14];
        const float W = m[3] * x + m[7] * y + m[11] * 0 + m[15];
        const float u = (X / W + 1) / 2, v = (1 - Y / W) / 2;
        // The lookup swaps the axes and flips both: v runs against x and u against y. For the
        // point (70, 10), v must be 0.3 and u 0.8.
        EXPECT_NEAR(100 - v * 100, x, 1e-3) << x << "," << y;
        EXPECT_NEAR(50 - u * 50, y, 1e-3) << x << "," << y;
        EXPECT_FLOAT_EQ(Z / W, 0.5f);  // 5 over the mirrored eye's height of 10
    }
}

TEST(Reflection, TheBumpDriftsBackEveryTenSeconds) {
    EXPECT_EQ(water_drift(0), 0.0f);
    EXPECT_EQ(water_drift(12500), 0.25f);
    // Time before zero wraps upwards, so the drift stays in 0 to 1: -0.25 of a period becomes
    // 0.75.
    EXPECT_EQ(water_drift(-2500), 0.75f);
    EXPECT_EQ(water_drift(10000), 0.0f);
}

TEST(Layers, CutsApplyOnlyToGroundThatIsNoBase) {
    TerrainGroup g;
    g.layer1.look.diffuse = {0.5f, 0.25f, 1};
    g.micro1 = 3;
    CutMask mask = build_cut_mask({{{0, 0}, {1, 0}, {1, 1}}});
    auto values = terrain_layers(g, mask, true);
    EXPECT_EQ(values[3], 1.0f);   // micro 1
    EXPECT_EQ(values[11], 0.0f);  // no layer 2
    // Element 23 switches the cut on. It needs both a group that is not base and a true last
    // argument; the two checks below take away one at a time.
    EXPECT_EQ(values[23], 1.0f);
    EXPECT_EQ(values[24], 3.0f);
    g.base = true;
    EXPECT_EQ(terrain_layers(g, mask, true)[23], 0.0f);
    g.base = false;
    EXPECT_EQ(terrain_layers(g, mask, false)[23], 0.0f);
}

class TerrainDrawTest : public test::GpuTest {
protected:
    // Clip x and y from world 0..10; depth 0.5 + z / 10.
    static constexpr Mat4 kView = {0.2f, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, 0.1f, 0, -1, -1, 0.5f, 1};

    // Adds a flat quad over y 0 to 10, facing up. Indices are offset by the vertices already
    // there, so several quads can share one mesh.
    static void quad(TerrainMesh& mesh, float x0, float x1, float z) {
        const auto base = static_cast<uint32_t>(mesh.vertices.size());
        for (auto [x, y] : {std::pair{x0, 0.0f}, {x1, 0.0f}, {x1, 10.0f}, {x0, 10.0f}})
            mesh.vertices.push_back({.position = {x, y, z}, .normal = {0, 0, 1}});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(base + i);
    }
    // Covers the last six indices of the mesh, so it must be called straight after the quad it is
    // for.
    static TerrainGroup group(const TerrainMesh& mesh, std::array<float, 3> diffuse) {
        TerrainGroup g;
        g.layer1.name = "ground";
        g.layer1.look.diffuse = diffuse;
        g.layer1.look.ambient = {0, 0, 0.25f};
        g.first_index = static_cast<uint32_t>(mesh.indices.size()) - 6;
        g.index_count = 6;
        return g;
    }
    // The sun shines straight down at half strength and the scene adds nothing, so an upward face
    // shows half its diffuse colour plus its ambient.
    Renderer renderer() {
        Renderer r = Renderer::create(gpu(), wgpu::texture_format::RGBA8Unorm);
        r.lighting.sun_direction = {0, 0, -1};
        r.lighting.sun_colour = {0.5f, 0.5f, 0.5f};
        r.lighting.scene_colour = {0, 0, 0};
        return r;
    }
    static std::array<int, 3> pixel(const CapturedFrame& f, uint32_t x, uint32_t y) {
        const uint8_t* p = &f.rgba[(size_t{y} * f.width + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // Allows two steps of 255 per channel, since expected values such as 127.5 can round either
    // way.
    static void expect_near(std::array<int, 3> got, std::array<int, 3> want) {
        for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(got[k] - want[k]), 2) << k << ": " << got[k] << " want " << want[k];
    }
};

TEST_F(TerrainDrawTest, LightsGroundLeavesHiddenGroupsAndCutsUnderOutlines) {
    TerrainMesh mesh;
    quad(mesh, 0, 10, 0);
    mesh.groups.push_back(group(mesh, {1, 0.5f, 0}));
    quad(mesh, 0, 10, 1);
    mesh.groups.push_back(group(mesh, {1, 0, 0}));
    // The group's indices stay in the mesh; its red must not reach the pixels below.
    mesh.groups.back().hidden = true;
    mesh.cut_outlines = {{{0, 0}, {5, 0}, {5, 5}, {0, 5}}};
    Renderer r = renderer();
    r.set_world(gpu(), {}, mesh);
    auto frame = r.capture_frame(gpu(), 20, 20, kView);
    ASSERT_TRUE(frame) << frame.error().report();
    // lights 0.5 x diffuse (1, 0.5, 0) + ambient (0, 0, 0.25), on white.
    expect_near(pixel(*frame, 15, 5), {128, 64, 64});
    // Rows run from the top: the cut square is the lower left quarter, showing the clear colour.
    expect_near(pixel(*frame, 5, 15), {13, 15, 20});
    // Same column as the cut but at y = 7.25, above the outline's end at 5, so the ground is back.
    expect_near(pixel(*frame, 5, 5), {128, 64, 64});
}

TEST_F(TerrainDrawTest, WaterShowsTheReflectionOnlyWhileTheEyeIsAboveIt) {
    TerrainMesh mesh;
    quad(mesh, 0, 5, 0);
    mesh.groups.push_back(group(mesh, {1, 0.5f, 0}));
    quad(mesh, 5, 10, 0);
    mesh.groups.push_back(group(mesh, {1, 1, 1}));
    mesh.groups.back().water = true;
    mesh.groups.back().layer1.look.ambient = {0, 0, 0};
    mesh.water = platform::TerrainWater{{5, 0, 10, 10}, 0};
    Renderer r = renderer();
    r.set_world(gpu(), {}, mesh);
    r.lighting.eye = {2, 5, -1};
    auto below = r.capture_frame(gpu(), 20, 20, kView);
    ASSERT_TRUE(below) << below.error().report();
    // The flag is settled while a frame is captured, so it is read after each capture and not
    // after moving the eye.
    EXPECT_FALSE(r.terrain()->water_active);
    expect_near(pixel(*below, 15, 10), {128, 128, 128});  // drawn as ground
    r.lighting.eye = {2, 5, 10};
    auto above = r.capture_frame(gpu(), 20, 20, kView);
    ASSERT_TRUE(above) << above.error().report();
    EXPECT_TRUE(r.terrain()->water_active);
    ASSERT_TRUE(r.terrain()->reflection);
    // The 20 x 20 frame allows a power of two of 16.
    EXPECT_EQ(r.terrain()->reflection->side, 16u);
    // Nothing stands above the water: it mirrors the clear colour, lit by half.
    expect_near(pixel(*above, 15, 10), {7, 8, 10});
    expect_near(pixel(*above, 2, 10), {128, 64, 64});
}

}  // namespace
}  // namespace halvore::render
