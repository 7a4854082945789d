// The synthetic mission's landscape drawn headless from the mission's own files: ground with its
// textures, the building bases cut into it with their patches, and the water with its
// reflection. Captures are written under the build folder (captures/) for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <string>

#include "app/camera.hpp"
#include "render/png.hpp"
#include "render/renderer.hpp"
#include "tests/render/gpu_fixture.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "render/terrain.hpp"
#include "world/scene/scenery.hpp"

namespace halvore {
namespace {

using Pixel = std::array<int, 3>;

constexpr const char* kMission = "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01/data.tma";
constexpr std::uint32_t kWidth = 640, kHeight = 360;

std::filesystem::path capture_dir() { return std::filesystem::path(HALVORE_EXE).parent_path() / "captures"; }

class MissionCapture : public render::test::GpuTest {
protected:
    static void SetUpTestSuite() {
        GpuTest::SetUpTestSuite();
        game_ = new test::TempDir;
        test::make_synthetic_install(game_->path());
    }
    static void TearDownTestSuite() {
        delete game_;
        game_ = nullptr;
        GpuTest::TearDownTestSuite();
    }

    void SetUp() override {
        GpuTest::SetUp();
        auto bytes = test::read_file_bytes(game_->path() / "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01/data.tma");
        auto mission = formats::read_mission_file(bytes, "data.tma");
        ASSERT_TRUE(mission) << mission.error().to_string();
        int last = 0;
        auto scenery = world::load_scenery(game_->path(), kMission, *mission, [&](int s) { last = s; });
        ASSERT_TRUE(scenery) << scenery.error().report();
        EXPECT_EQ(last, 4);
        scenery_ = std::move(*scenery);
        // Above the south edge of the map, looking north and down over the water and the bases.
        app::Eye eye{.position = {200, -60, 220}, .forward = {0, 360, -230}, .fov_x = 1.2f};
        view_proj_ = app::camera_view_projection(eye, app::aspect_of(kWidth, kHeight));
        eye_ = eye.position;
    }

    render::Renderer renderer(const platform::TerrainMesh& mesh, const platform::SceneModels* models) {
        auto r = render::Renderer::create(gpu(), render::wgpu::texture_format::RGBA8UnormSrgb);
        if (models) r.set_world(gpu(), scenery_.materials.textures, mesh, *models);
        else r.set_world(gpu(), scenery_.materials.textures, mesh);
        r.lighting.eye = eye_;
        return r;
    }

    render::CapturedFrame draw(const platform::TerrainMesh& mesh, bool reflections, const std::string& name) {
        auto r = renderer(mesh, nullptr);
        r.water_reflections = reflections;
        return capture(r, name);
    }

    render::CapturedFrame capture(render::Renderer& renderer, const std::string& name) {
        auto frame = renderer.capture_frame(gpu(), kWidth, kHeight, view_proj_);
        EXPECT_TRUE(frame) << frame.error().report();
        if (!frame) return {};
        std::filesystem::create_directories(capture_dir());
        const auto written = render::write_screenshot_png(capture_dir() / (name + ".png"), kWidth, kHeight, frame->rgba);
        EXPECT_TRUE(written) << written.error().report();
        return std::move(*frame);
    }

    // The pixel a world point falls on.
    Pixel at(const render::CapturedFrame& f, float x, float y, float z) const {
        const auto clip = app::transform(view_proj_, {x, y, z, 1});
        const float px = (clip[0] / clip[3] + 1) / 2 * kWidth;
        const float py = (1 - clip[1] / clip[3]) / 2 * kHeight;
        EXPECT_TRUE(px >= 0 && px < kWidth && py >= 0 && py < kHeight) << x << "," << y;
        const auto cx = static_cast<std::uint32_t>(std::clamp(px, 0.0f, kWidth - 1.0f));
        const auto cy = static_cast<std::uint32_t>(std::clamp(py, 0.0f, kHeight - 1.0f));
        const std::uint8_t* p = &f.rgba[(std::size_t{cy} * f.width + cx) * 4];
        return {p[0], p[1], p[2]};
    }

    static inline test::TempDir* game_ = nullptr;
    world::Scenery scenery_;
    render::Mat4 view_proj_{};
    render::Vec3 eye_{};
};

std::string text(const Pixel& p) { return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]); }

TEST_F(MissionCapture, GroundWaterAndBases) {
    const platform::TerrainMesh& mesh = scenery_.terrain.mesh;
    ASSERT_FALSE(mesh.cut_outlines.empty());
    ASSERT_TRUE(mesh.water);
    const auto picture = draw(mesh, true, "mission_landscape");
    ASSERT_EQ(picture.width, kWidth);
    // Grass under the detail layer: green leads.
    const Pixel grass = at(picture, 320, 200, test::synthetic_ground_height(320, 200));
    EXPECT_GT(grass[1], grass[0] + 10) << text(grass);
    EXPECT_GT(grass[1], grass[2] + 10) << text(grass);

    // Without the reflection the water is its own blue texture; with it, it mirrors the scene.
    const auto flat = draw(mesh, false, "mission_landscape_no_reflection");
    const Pixel plain = at(flat, 112, 400, test::kSyntheticWaterLevel);
    EXPECT_GT(plain[2], plain[0] + 40) << text(plain);
    const Pixel mirrored = at(picture, 112, 400, test::kSyntheticWaterLevel);
    EXPECT_GT(std::abs(mirrored[2] - plain[2]) + std::abs(mirrored[0] - plain[0]), 40) << text(mirrored);
}

// The instance of mission object `index` (its key).
std::size_t instance_of(const platform::SceneModels& models, std::int64_t index) {
    for (std::size_t i = 0; i < models.instance_keys.size(); ++i)
        if (models.instance_keys[i] == index) return i;
    ADD_FAILURE() << "no instance for object " << index;
    return 0;
}

TEST_F(MissionCapture, RobotsAndBuildingsStandWhereTheMissionPutsThemAndMove) {
    const auto& models = scenery_.models;
    // Hero, three robots, four buildings, three trees of one model, a crate and a rock.
    EXPECT_EQ(models.instances.size(), 13u);
    const auto ground = draw(scenery_.terrain.mesh, true, "mission_ground");
    auto r = renderer(scenery_.terrain.mesh, &models);
    const auto placed = capture(r, "mission_models");
    // The scout (object 1) and the headquarters (object 4) cover the ground where they stand.
    const float scout_z = test::synthetic_ground_height(262, 214) + 1;
    const float hq_z = test::synthetic_ground_height(150, 250) + 2;
    const Pixel scout = at(placed, 262, 214, scout_z);
    EXPECT_NE(scout, at(ground, 262, 214, scout_z)) << text(scout);
    EXPECT_NE(at(placed, 150, 250, hq_z), at(ground, 150, 250, hq_z));
    // Lit: the sun leaves more than the scene floor on them.
    EXPECT_GT(scout[0] + scout[1] + scout[2], 3 * 60) << text(scout);

    // The scout moves: the next frame shows it at its new place and the ground where it stood.
    const std::size_t i = instance_of(models, 1);
    const float new_z = test::synthetic_ground_height(300, 170);
    r.move_instance(gpu(), i, render::instance_transform({300, 170, new_z}, 0.3f, 1));
    const auto moved = capture(r, "mission_models_moved");
    EXPECT_EQ(at(moved, 262, 214, scout_z), at(ground, 262, 214, scout_z));
    EXPECT_NE(at(moved, 300, 170, new_z + 1), at(ground, 300, 170, new_z + 1));
}

}  // namespace
}  // namespace halvore
