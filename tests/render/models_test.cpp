#include "render/models.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>

#include "render/order.hpp"
#include "render/renderer.hpp"
#include "tests/render/gpu_fixture.hpp"

namespace halvore::render {
namespace {

TEST(DrawOrder, FarthestFirstWithTheBisectionsPlaceForTies) {
    const std::vector<std::pair<std::vector<float>, std::vector<size_t>>> cases = {
        {{}, {}},
        {{4}, {0}},
        {{3, 1, 2}, {0, 2, 1}},
        {{2, 2, 5, 2}, {2, 3, 1, 0}},
        {{7, 7, 7, 7, 7}, {2, 4, 3, 1, 0}},
        {{-1, NAN, INFINITY, 0}, {1, 2, 3, 0}},  // the total order: a positive NaN is farthest
        {{-0.0f, 0.0f}, {1, 0}},                 // +0 lies beyond -0
    };
    for (const auto& [distances, order] : cases) EXPECT_EQ(sort_draw_order(distances), order);
}

// The binary insertion itself, list and all, as the order's reference.
std::vector<size_t> inserted_order(const std::vector<float>& d) {
    const auto key = [&](size_t i) {
        int32_t bits = std::bit_cast<int32_t>(d[i]);
        return bits < 0 ? bits ^ 0x7FFFFFFF : bits;
    };
    std::vector<size_t> list;
    for (size_t draw = 0; draw < d.size(); ++draw) {
        const auto farther = [&](int64_t at) { return key(list[static_cast<size_t>(at)]) > key(draw); };
        int64_t place = 0;
        if (list.size() == 1) place = farther(0) ? 1 : 0;
        for (int64_t lo = 0, hi = static_cast<int64_t>(list.size()) - 1; list.size() > 1;) {
            const int64_t mid = (lo + hi) / 2;
            if (key(list[static_cast<size_t>(mid)]) == key(draw)) {
                place = mid;
                break;
            }
            if (farther(mid)) lo = mid + 1;
            else hi = mid - 1;
            if (lo >= hi) {
                place = (lo == hi && farther(lo)) ? lo + 1 : lo;
                break;
            }
        }
        list.insert(list.begin() + place, draw);
    }
    return list;
}

TEST(DrawOrder, PlacesTiesAsTheBinaryInsertionDoes) {
    const std::vector<float> values = {0.0f, -0.0f, 1.5f, 2.0f, 7.0f, -3.0f, NAN, -NAN, INFINITY};
    uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<float> d(next() % 70);
        const size_t kinds = 1 + next() % values.size();  // few kinds: long runs of ties
        for (float& v : d) v = values[next() % kinds];
        ASSERT_EQ(sort_draw_order(d), inserted_order(d)) << "round " << round;
    }
}

// A view looking down +y from the origin with a 90° field (clip x = world x, y = world z, w =
// world y), and a unit sphere placed round it.
TEST(ViewCulling, KeepsEverySphereThatReachesIntoTheView) {
    constexpr Mat4 kLookAlongY = {1, 0, 0, 0, 0, 0, 0.5f, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    platform::SceneModel m;
    for (const float x : {-1.0f, 1.0f}) m.vertices.push_back({.position = {x, 0, 0}});
    m.vertices.push_back({.position = {0, 1, 0}});
    m.vertices.push_back({.position = {0, -1, 0}});
    const ModelBound bound = model_bound(m.vertices);
    EXPECT_NEAR(bound.radius, 1.0f, 0.01f);
    const float nan = std::nanf("");
    struct Case {
        Vec3 at;
        float scale;
        bool shown;
    };
    const Case cases[] = {
        {{0, 10, 0}, 1, true},      // ahead
        {{0, -10, 0}, 1, false},    // behind the eye
        {{-20, 10, 0}, 1, false},   // far to the left
        {{10.6f, 10, 0}, 1, true},  // its edge inside the right plane
        {{11.6f, 10, 0}, 1, false}, // wholly past it
        {{0, 10, 30}, 1, false},    // far above
        {{0, 10, 30}, 25, true},    // as large as the gap
        {{nan, 10, 0}, 1, true},    // nothing known: drawn
    };
    for (const Case& c : cases)
        EXPECT_EQ(may_show(bound, instance_transform(c.at, 0.3f, c.scale), kLookAlongY), c.shown)
            << c.at[0] << ", " << c.at[1] << ", " << c.at[2] << " scale " << c.scale;
}

TEST(Looks, CarryTheBlendModesFogAndThePortalFade) {
    platform::MaterialLook look;
    look.diffuse = {0.5f, 0.25f, 1};
    look.alpha = 0.5f;
    look.power = 3;
    const auto plain = look_uniform(look, 0, false, platform::kNotAPortal, {1, 2, 3});
    EXPECT_EQ(plain[3], 0.5f);
    EXPECT_EQ(plain[17], 0.0f);  // mode 0: no alpha test
    EXPECT_EQ(plain[23], 0.0f);
    EXPECT_EQ(plain[31], 3.0f);
    const auto far = look_uniform(look, 5, false, 0, {1, 2, 3});
    EXPECT_EQ(far[8], 0.49803922f);
    EXPECT_EQ(far[11], 1.0f);
    EXPECT_EQ(far[17], 1.0f);
    EXPECT_EQ(far[20], 1.0f);
    EXPECT_EQ(far[23], 1.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(far[25]), 0x42F6FFFFu);
    const auto near = look_uniform(look, 2, true, 1, {0, 0, 0});
    EXPECT_EQ(near[16], 1.0f);
    EXPECT_EQ((std::array<float, 4>{near[24], near[25], near[26], near[27]}), (std::array<float, 4>{2.6f, 7.8f, 1, 0}));
    EXPECT_EQ((std::array<float, 4>{near[8], near[9], near[10], near[11]}), (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_FALSE(model_blend(0));
    EXPECT_EQ(model_blend(3)->color.srcFactor, wgpu::blend_factor::Zero);
    EXPECT_EQ(model_blend(5)->color.srcFactor, wgpu::blend_factor::Dst);
}

class ModelDrawTest : public test::GpuTest {
protected:
    // Clip x and y from world 0..10; depth 0.5 + z / 10.
    static constexpr Mat4 kView = {0.2f, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, 0.1f, 0, -1, -1, 0.5f, 1};

    // A 2 x 2 square about its origin at height z, one batch.
    static platform::SceneModel square(std::array<float, 3> diffuse, float alpha, uint8_t blend, float z) {
        platform::SceneModel m;
        m.name = "square";
        for (auto [x, y] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}})
            m.vertices.push_back({.position = {x, y, z}, .normal = {0, 0, 1}});
        m.indices = {0, 1, 2, 0, 2, 3};
        platform::ModelBatch b;
        b.material.name = "paint";
        b.material.look.diffuse = diffuse;
        b.material.look.ambient = {0, 0, 0.25f};
        b.material.look.alpha = alpha;
        b.material.blend = blend;
        b.index_count = 6;
        m.batches.push_back(b);
        return m;
    }
    Renderer renderer() {
        Renderer r = Renderer::create(gpu(), wgpu::texture_format::RGBA8Unorm);
        r.lighting.sun_direction = {0, 0, -1};
        r.lighting.sun_colour = {0.5f, 0.5f, 0.5f};
        r.lighting.scene_colour = {0, 0, 0};
        r.lighting.eye = {5, 5, 20};
        return r;
    }
    static std::array<int, 3> pixel(const CapturedFrame& f, uint32_t x, uint32_t y) {
        const uint8_t* p = &f.rgba[(size_t{y} * f.width + x) * 4];
        return {p[0], p[1], p[2]};
    }
    static void expect_near(std::array<int, 3> got, std::array<int, 3> want) {
        for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(got[k] - want[k]), 2) << k << ": " << got[k] << " want " << want[k];
    }
};

TEST_F(ModelDrawTest, DrawsLitInstancesWhereTheyArePlacedAndBlendsTransparentLooks) {
    platform::SceneModels set;
    set.models = {square({1, 0.5f, 0}, 1, 0, 0), square({0, 0, 1}, 0.5f, 4, 1)};
    set.instances = {{.model = 0, .position = {2, 2, 0}}, {.model = 1, .position = {8, 8, 0}},
                     {.model = 0, .position = {8, 8, 0}}, {.model = 1, .position = {2, 8, 0}, .hidden = true}};
    set.instance_keys = {-1, -1, -1, -1};
    Renderer r = renderer();
    r.set_world(gpu(), {}, platform::TerrainMesh{}, set);
    ASSERT_NE(r.world_models(), nullptr);
    EXPECT_TRUE(r.world_models()->models[1].looks[0].transparent);
    auto frame = r.capture_frame(gpu(), 20, 20, kView);
    ASSERT_TRUE(frame) << frame.error().report();
    // Rows from the top: (2, 2) is at pixel (4, 15).
    expect_near(pixel(*frame, 4, 15), {128, 64, 64});
    // The transparent square over the opaque one: half of (0, 0, 0.75) over (0.5, 0.25, 0.25).
    expect_near(pixel(*frame, 16, 3), {64, 32, 128});
    expect_near(pixel(*frame, 4, 3), {13, 15, 20});  // hidden

    r.move_instance(gpu(), 0, instance_transform({6, 2, 0}, 0, 1));
    r.place_instance(gpu(), 3, instance_transform({2, 8, 0}, 0, 1), true);
    auto moved = r.capture_frame(gpu(), 20, 20, kView);
    ASSERT_TRUE(moved) << moved.error().report();
    expect_near(pixel(*moved, 4, 15), {13, 15, 20});
    expect_near(pixel(*moved, 12, 15), {128, 64, 64});
    // Now shown: the transparent square alone over the clear colour.
    expect_near(pixel(*moved, 4, 3), {6 + 0, 7 + 0, 10 + 96});
}

// A painted view of a hidden world instance half outside the window, and a lit view of the
// preview set over a scene model: each inside its own rectangle, on a depth of its own.
TEST_F(ModelDrawTest, ModelViewsDrawTheirSetInsideTheirClippedViewport) {
    // The square about the origin fills the middle half of a view.
    constexpr Mat4 kHalf = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0.5f, 1};
    platform::SceneModels world;
    world.models = {square({1, 0, 0}, 1, 0, 0)};
    world.instances = {{.model = 0, .hidden = true}, {.model = 0, .position = {5, 5, 4}, .scale = 3}};
    world.instance_keys = {-1, -1};
    platform::SceneModels previews;
    previews.models = {square({0, 0, 1}, 1, 0, 0)};
    previews.instances = {{.model = 0}};
    previews.instance_keys = {-1};
    Renderer r = renderer();
    r.set_world(gpu(), {}, platform::TerrainMesh{}, world);
    r.set_preview_models(gpu(), {}, previews);
    ModelView painted{.view_proj = kHalf, .viewport = {-10, 0, 20, 20}, .paint_colours = std::vector<Vec3>{{0, 1, 0}},
                      .instances = {0}};
    painted.lighting.sun_colour = {0, 0, 0};
    painted.lighting.scene_colour = {0, 0, 0};
    ModelView lit{.view_proj = kHalf, .viewport = {10, 0, 10, 20}, .instances = {0, 7}, .preview = true};
    lit.lighting.sun_direction = {0, 0, -1};
    lit.lighting.sun_colour = {1, 1, 1};
    lit.lighting.scene_colour = {0, 0, 0};
    ModelView outside{.viewport = {30, 0, 10, 10}, .instances = {1}};
    ModelView missing{.instances = {0}, .preview = true};
    r.set_model_views(gpu(), {painted, lit, outside});
    EXPECT_EQ(r.model_view_count(), 3u);
    auto frame = r.capture_frame(gpu(), 20, 20, kView);
    ASSERT_TRUE(frame) << frame.error().report();
    // The painted view's square spans pixels -5 to 5 across, 5 to 15 down: flat green.
    const auto green = pixel(*frame, 3, 10);
    EXPECT_GT(green[1], 60);
    EXPECT_LT(green[0] + green[2], 10);
    expect_near(pixel(*frame, 3, 3), {13, 15, 20});  // above it the window is as cleared
    // The scene's square (pixels 4 to 16) beside the lit view's, which covers it from 12.5 to 17.5
    // though the scene's lies nearer; right of the painted square the scene's shows too.
    const auto scene = pixel(*frame, 11, 10);
    EXPECT_GT(scene[0], scene[2] + 40);
    EXPECT_EQ(pixel(*frame, 6, 10), scene);
    const auto preview = pixel(*frame, 15, 10);
    EXPECT_GT(preview[2], preview[0] + 100);
    expect_near(pixel(*frame, 19, 10), {13, 15, 20});

    // Views of a set that is gone are dropped; new preview models drop the preview views.
    r.set_model_views(gpu(), {lit, painted});
    EXPECT_EQ(r.model_view_count(), 2u);
    r.set_preview_models(gpu(), {}, previews);
    ASSERT_EQ(r.model_view_count(), 1u);
    EXPECT_FALSE(r.model_views()[0].view.preview);
    Renderer bare = renderer();
    bare.set_model_views(gpu(), {missing, painted});
    EXPECT_EQ(bare.model_view_count(), 0u);
}

}  // namespace
}  // namespace halvore::render
