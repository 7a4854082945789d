// The synthetic mission's landscape drawn headless from the mission's own files: ground with its
// textures, the building bases cut into it with their patches, and the water with its
// reflection. Captures are written under the build folder (captures/) for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <string>

#include "app/camera.hpp"
#include "formats/mission.hpp"
#include <glm/geometric.hpp>
#include "render/png.hpp"
#include "render/renderer.hpp"
#include "tests/render/gpu_fixture.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "render/terrain.hpp"
#include "sim/sky.hpp"
#include "sim/weather.hpp"
#include "tests/support/sky_writer.hpp"
#include "tests/support/lines_writer.hpp"
#include "tests/sim/effect_fixture.hpp"
#include "tests/support/vtar_writer.hpp"
#include "world/play/play.hpp"
#include "world/scene/effect_sprites.hpp"
#include "world/scene/feed.hpp"
#include "world/step/effect_upkeep.hpp"
#include "world/scene/scenery.hpp"
#include "world/scene/sky.hpp"

namespace halvore {
namespace {

using Pixel = std::array<int, 3>;

constexpr const char* kMission = "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01/data.tma";
constexpr std::uint32_t kWidth = 640, kHeight = 360;

std::filesystem::path capture_dir() { return std::filesystem::path(HALVORE_EXE).parent_path() / "captures"; }

// A day of one section: the sun up from 06:00 to 18:00 (culminating at noon 60° high toward +x),
// the moon from 19:00, clear blue by day and dark blue by night, fogged from 700 to 2100.
test::SkyFixture day_sky() {
    const auto float_slot = [](float v) {
        const auto bits = std::bit_cast<std::uint32_t>(v);
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                           static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    };
    // Slot bytes are blue, green, red, fourth.
    const auto slots = [&](std::array<std::uint8_t, 4> low, std::array<std::uint8_t, 4> high) {
        std::vector<std::array<std::uint8_t, 4>> out(22, {0, 0, 0, 255});
        for (std::size_t j : {1, 2, 3, 4}) out[j] = low;
        for (std::size_t j : {7, 8, 9, 10}) out[j] = low;
        for (std::size_t j : {11, 12, 13, 14, 15}) out[j] = high;
        out[5] = float_slot(1.0f);
        out[6] = float_slot(3.0f);
        out[17] = {255, 255, 255, 255};
        out[18] = {255, 255, 255, 255};
        out[19] = {230, 240, 255, 0};
        out[20] = low;
        out[21] = {90, 90, 90, 0};
        return out;
    };
    auto day = slots({255, 200, 150, 255}, {230, 120, 40, 255});
    day[17] = {0, 255, 255, 255};  // the bodies tinted yellow by day
    const auto night = slots({60, 20, 10, 255}, {40, 10, 5, 255});
    const auto keyframe = [](std::uint32_t hours, std::string name, std::uint32_t event,
                             std::vector<std::array<std::uint8_t, 4>> colours) {
        test::SkyFixtureKeyframe k{.kind = 2, .hours = hours, .event = event};
        k.slots = std::move(colours);
        k.strings = {std::move(name), "", "", "", "", ""};
        k.values = {0.4f, 0.4f, 1.0f, 0};  // the bodies' sizes, the light's strength
        return k;
    };
    test::SkyFixture sky;
    sky.sections = {{.hours = 24,
                     .keyframes = {keyframe(5, "dawn", 1, night), keyframe(6, "sun", 0, day),
                                   keyframe(18, "dusk", 1, day), keyframe(19, "moon", 0, night)}}};
    return sky;
}

class MissionCapture : public render::test::GpuTest {
protected:
    static void SetUpTestSuite() {
        GpuTest::SetUpTestSuite();
        game_ = new test::TempDir;
        test::make_synthetic_install(game_->path());
        game_->write("MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01/sky.ske", test::write_sky(day_sky()));
        // No clouds (an opaque cloud texture would cover the bodies); both flare skins the spark.
        game_->write("MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01/sky.wea",
                     test::write_wea({"sky_day", "sky_night", "no_clouds", "sun", "moon", "spark", "spark"}));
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

    // A base's patch is its plinth's sloped ring between the foot and the top ring; inside the top
    // ring the ground is cut away for the building's own floor, so there the clear colour shows.
    const render::CutMask mask = render::build_cut_mask(mesh.cut_outlines);
    auto cut_at = [&](int64_t q, int64_t r) {
        return r >= 0 && q >= 0 && q < mask.width && r < mask.height &&
               mask.texels[static_cast<size_t>(r) * mask.width + static_cast<size_t>(q)] == 255;
    };
    auto texel = [&](float x, float y) {
        return std::pair{static_cast<int64_t>(std::floor((x - mask.origin[0]) * 2)),
                         static_cast<int64_t>(std::floor((y - mask.origin[1]) * 2))};
    };
    platform::TerrainMesh holes = mesh;
    std::erase_if(holes.groups, [](const platform::TerrainGroup& g) { return g.base; });
    const auto cut = draw(holes, true, "mission_landscape_cuts");
    // The headquarters' base: its middle is open in both pictures.
    const float hq_z = test::synthetic_ground_height(150, 250);
    const auto [mq, mr] = texel(150, 250);
    ASSERT_TRUE(cut_at(mq, mr));
    EXPECT_EQ(at(cut, 150, 250, hq_z), (Pixel{13, 15, 20})) << text(at(cut, 150, 250, hq_z));
    EXPECT_EQ(at(picture, 150, 250, hq_z), (Pixel{13, 15, 20})) << text(at(picture, 150, 250, hq_z));
    // On the ring inside the cut, the patch covers what is otherwise cut away.
    int differing = 0, probes = 0;
    for (const auto& g : mesh.groups)
        for (uint32_t k = g.first_index; g.base && k + 2 < g.first_index + g.index_count; k += 3) {
            std::array<float, 3> c{0, 0, 0};
            for (uint32_t j = 0; j < 3; ++j)
                for (int a = 0; a < 3; ++a) c[a] += mesh.vertices[mesh.indices[k + j]].position[a] / 3;
            const auto [q, r] = texel(c[0], c[1]);
            if (!(cut_at(q, r) && cut_at(q - 1, r) && cut_at(q + 1, r) && cut_at(q, r - 1) && cut_at(q, r + 1))) continue;
            ++probes;
            differing += at(picture, c[0], c[1], c[2]) != at(cut, c[0], c[1], c[2]);
        }
    ASSERT_GT(probes, 0) << "no base patch lies inside a cut";
    EXPECT_GT(differing * 2, probes) << differing << " of " << probes;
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
    // Hero, three robots, four buildings, three trees of one model, a crate and a rock; far off the
    // raiders' scout and tower, and the two neutral warbots, the command robot and the ore mine.
    EXPECT_EQ(models.instances.size(), 19u);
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

// The big rock is baked by a warm lightmap without blue: drawn with it, its top shows the glow in
// place of the sunlit grey of its stone that the same model shows without it.
TEST_F(MissionCapture, TheBigRockShowsItsLightmap) {
    platform::SceneModels plain = scenery_.models;
    const auto rock = std::find_if(plain.models.begin(), plain.models.end(),
                                   [](const platform::SceneModel& m) { return m.name == "rock_big"; });
    ASSERT_NE(rock, plain.models.end());
    for (auto& batch : rock->batches) {
        ASSERT_TRUE(batch.lightmap);
        batch.lightmap.reset();
    }
    const float top = test::synthetic_ground_height(440, 330) + 3.6f;  // 2.4 high, at scale 1.5
    app::Eye eye{.position = {440, 312, top + 12}, .forward = {0, 18, -12}, .fov_x = 1.2f};
    view_proj_ = app::camera_view_projection(eye, app::aspect_of(kWidth, kHeight));
    eye_ = eye.position;
    auto baked = renderer(scenery_.terrain.mesh, &scenery_.models);
    auto unbaked = renderer(scenery_.terrain.mesh, &plain);
    const Pixel glow = at(capture(baked, "mission_rock_lightmap"), 440, 330, top);
    const Pixel stone = at(capture(unbaked, "mission_rock_no_lightmap"), 440, 330, top);
    EXPECT_LT(glow[2], 12) << text(glow);
    EXPECT_GT(glow[0], glow[2] + 30) << text(glow);
    EXPECT_GT(glow[1], glow[2] + 20) << text(glow);
    EXPECT_GT(stone[2], 60) << text(stone);
    EXPECT_LT(std::abs(stone[0] - stone[2]), 20) << text(stone);
}

// An explosion's ball before the headquarters shows over it; one behind it is hidden by it.
TEST_F(MissionCapture, AnExplosionsSpritesShowOverTheModelsInDepthOrder) {
    auto r = renderer(scenery_.terrain.mesh, &scenery_.models);
    r.set_sprite_skins(gpu(), std::vector<platform::SpriteSkin>{{.ambient = {1, 0.2f, 0}, .blend = 4}});
    const float hq_z = test::synthetic_ground_height(150, 250) + 2;
    const glm::vec3 hq{150, 250, hq_z};
    const glm::vec3 toward = glm::normalize(glm::vec3(eye_[0], eye_[1], eye_[2]) - hq);
    const glm::vec3 eye(eye_[0], eye_[1], eye_[2]);
    const auto ball = [&](glm::vec3 at) {
        world::EffectSpriteItem item;
        item.sprite.position = at;
        item.sprite.extent = {6, 6, 6, 0, 0};
        item.sprite.opacity = 1;
        return world::effect_sprite_quads(std::vector<world::EffectSpriteItem>{item}, eye);
    };
    const auto plain = capture(r, "mission_explosion_none");
    r.set_sprites(gpu(), ball(hq - toward * 30.0f), view_proj_);
    const auto behind = capture(r, "mission_explosion_behind");
    EXPECT_EQ(at(behind, hq.x, hq.y, hq.z), at(plain, hq.x, hq.y, hq.z));
    r.set_sprites(gpu(), ball(hq + toward * 20.0f), view_proj_);
    const Pixel front = at(capture(r, "mission_explosion_front"), hq.x, hq.y, hq.z);
    EXPECT_GT(front[0], 200) << text(front);
    EXPECT_LT(front[1], 100) << text(front);
    EXPECT_LT(front[2], 40) << text(front);
}

// ---- The sky

constexpr double kMorning = 8 * 3600, kNoon = 12 * 3600, kNight = 22 * 3600;

render::Vec3 arr(glm::vec3 v) { return {v.x, v.y, v.z}; }

// The direction toward the first body up at t.
glm::vec3 body_at(const world::SkyScenery& sky, double t) {
    const auto bodies = sim::sky_layers_at(*sky.sky, t);
    EXPECT_FALSE(bodies.empty()) << t;
    return bodies.empty() ? glm::vec3(0, 0, 1) : world::body_direction(bodies.front().kind, bodies.front().fraction);
}

// `v` turned about z by `angle`.
glm::vec3 turned(glm::vec3 v, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

class SkyCapture : public MissionCapture {
protected:
    // A renderer of the landscape, the models and the dome, its sky set for t from `eye`.
    render::Renderer sky_renderer(double t, const app::Eye& eye, const world::Play* play, bool flare = true) {
        auto r = renderer(scenery_.terrain.mesh, &scenery_.models);
        std::vector<render::Vec3> positions;
        for (const glm::vec3& p : sim::sky_dome_vertices()) positions.push_back(arr(p));
        const auto indices = sim::sky_dome_indices();
        r.set_dome(gpu(), positions, indices);
        const glm::vec3 f = glm::normalize(glm::vec3(eye.forward[0], eye.forward[1], eye.forward[2]));
        const world::SkyFrame sky =
            world::sky_frame(scenery_.sky, play, t, eye.position, arr(f), eye.fov_x, 700, false);
        EXPECT_TRUE(sky.lighting);
        if (!sky.lighting) return r;
        r.lighting = sky.lighting->lighting;
        r.set_dome_colours(gpu(), sky.lighting->dome_colours);
        r.set_dome_settings(sky.dome);
        r.set_sky_bodies(gpu(), sky.bodies);
        r.set_flare(gpu(), flare ? sky.flare : std::nullopt);
        return r;
    }
    render::CapturedFrame sky_capture(double t, const app::Eye& eye, const std::string& name,
                                      const world::Play* play = nullptr, bool flare = true) {
        view_proj_ = app::camera_view_projection(eye, app::aspect_of(kWidth, kHeight));
        eye_ = eye.position;
        auto r = sky_renderer(t, eye, play, flare);
        return capture(r, name);
    }
    // The pixel of a direction from the eye (a point 5000 away).
    Pixel toward(const render::CapturedFrame& f, glm::vec3 d) const {
        return at(f, eye_[0] + 5000 * d.x, eye_[1] + 5000 * d.y, eye_[2] + 5000 * d.z);
    }
    // The pixel at a point of normalised device coordinates.
    static Pixel at_ndc(const render::CapturedFrame& f, float x, float y) {
        const auto cx = static_cast<std::uint32_t>(std::clamp((x + 1) / 2 * kWidth, 0.0f, kWidth - 1.0f));
        const auto cy = static_cast<std::uint32_t>(std::clamp((1 - y) / 2 * kHeight, 0.0f, kHeight - 1.0f));
        const std::uint8_t* p = &f.rgba[(std::size_t{cy} * f.width + cx) * 4];
        return {p[0], p[1], p[2]};
    }
    std::array<float, 2> ndc_of(glm::vec3 d) const {
        const auto clip = app::transform(view_proj_, {eye_[0] + 10000 * d.x, eye_[1] + 10000 * d.y, eye_[2] + 10000 * d.z, 1});
        return {clip[0] / clip[3], clip[1] / clip[3]};
    }
    app::Eye eye_toward(glm::vec3 at, glm::vec3 forward) const {
        return app::Eye{.position = {at.x, at.y, at.z}, .forward = {forward.x, forward.y, forward.z}, .fov_x = 1.2f};
    }
};

TEST_F(SkyCapture, TheSunOrTheMoonStandsWhereTheSkyPutsThemOverItsGradient) {
    ASSERT_TRUE(scenery_.sky.sky);
    const glm::vec3 from{240, 200, test::synthetic_ground_height(240, 200) + 30};
    struct Moment {
        double t;
        const char* name;
        bool moon;
    };
    int day_blue = 0, night_blue = 0;
    for (const Moment& m : {Moment{kMorning, "sky_morning", false}, Moment{kNoon, "sky_noon", false},
                            Moment{kNight, "sky_night", true}}) {
        const glm::vec3 d = body_at(scenery_.sky, m.t);
        // The body a little to the right of the view's centre, the sky's gradient to its left.
        const auto picture = sky_capture(m.t, eye_toward(from, turned(d, 0.12f)), m.name, nullptr, false);
        const Pixel body = toward(picture, d);
        const Pixel sky = toward(picture, glm::normalize(turned(d, 0.4f) + glm::vec3(0, 0, 0.05f)));
        if (m.moon) {
            // The moon's pale grey, brighter than the night around it.
            EXPECT_GT(body[0] + body[1] + body[2], sky[0] + sky[1] + sky[2] + 150) << m.name << " " << text(body);
            EXPECT_NEAR(body[0], body[2], 50) << text(body);
            night_blue = sky[2];
        } else {
            // The sun tinted yellow: no blue left, where the day's sky is blue.
            EXPECT_GT(body[0] + body[1], 250) << m.name << " " << text(body);
            EXPECT_LT(body[2], 60) << m.name << " " << text(body);
            day_blue = std::max(day_blue, sky[2]);
        }
        EXPECT_GT(sky[2], sky[0]) << m.name << " " << text(sky);
    }
    EXPECT_GT(day_blue, night_blue + 60);
}

TEST_F(SkyCapture, TheFlaresGhostsShowWhileTheSunIsSeen) {
    auto bytes = test::read_file_bytes(game_->path() / "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01/data.tma");
    auto mission = formats::read_mission_file(bytes, "data.tma");
    ASSERT_TRUE(mission);
    auto built = world::play_from_mission(game_->path(), *mission,
                                          game_->path() / "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01/data.tma",
                                          std::nullopt, {});
    ASSERT_TRUE(built && *built);
    const world::Play& play = **built;
    const glm::vec3 sun = body_at(scenery_.sky, kNoon);  // 60° high toward +x: the flare at full brightness
    ASSERT_GT(sun.z, 0.85f);

    // In the open the sun is seen: the ghosts strung through the centre show over the sky.
    const glm::vec3 open{240, 200, test::synthetic_ground_height(240, 200) + 30};
    const app::Eye clear = eye_toward(open, turned(sun, 0.34f));
    const auto lit = sky_capture(kNoon, clear, "sky_flare", &play);
    const auto plain = sky_capture(kNoon, clear, "sky_no_flare", &play, false);
    const auto s = ndc_of(sun);
    // Ghost 10 (at -1.0 of the sun's place, magenta) and ghost 9 (at -0.8, blue).
    const Pixel ghost = at_ndc(lit, -s[0], -s[1]);
    const Pixel behind = at_ndc(plain, -s[0], -s[1]);
    EXPECT_GT(ghost[0] + ghost[2], behind[0] + behind[2] + 40) << text(ghost) << " over " << text(behind);

    // A sun that is not seen (behind a model) gives no flare input, and the frame shows no ghost.
    EXPECT_FALSE(world::flare_input(scenery_.sky, kNoon, false, false));
    EXPECT_FALSE(world::flare_input(scenery_.sky, kNoon, true, true));  // nor under the infrared
    for (const float k : {-1.0f, -0.8f, 0.5f})
        EXPECT_NE(at_ndc(lit, k * s[0], k * s[1]), at_ndc(plain, k * s[0], k * s[1])) << k;
}

// Standing by the headquarters' west wall, the noon sun (60° high toward +x) lies behind it: the
// sun's ray from the eye meets the wall, so the frame has no flare input and its ghosts are gone.
// The same eye with nothing counted in the way (no world) shows them.
TEST_F(SkyCapture, TheFlareIsHiddenWhileAModelStandsBeforeTheSun) {
    auto bytes = test::read_file_bytes(game_->path() / "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01/data.tma");
    auto mission = formats::read_mission_file(bytes, "data.tma");
    ASSERT_TRUE(mission);
    auto built = world::play_from_mission(game_->path(), *mission,
                                          game_->path() / "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01/data.tma",
                                          std::nullopt, {});
    ASSERT_TRUE(built && *built);
    const world::Play& play = **built;
    const glm::vec3 sun = body_at(scenery_.sky, kNoon);
    // The headquarters' hall is 24 wide and 10 high about (150, 250): its west wall at x = 138.
    const glm::vec3 by_wall{135, 250, test::synthetic_ground_height(135, 250) + 2};
    const app::Eye eye = eye_toward(by_wall, turned(sun, 0.34f));
    EXPECT_FALSE(world::sun_is_visible(scenery_.sky, &play, kNoon, eye.position, 700));
    EXPECT_TRUE(world::sun_is_visible(scenery_.sky, nullptr, kNoon, eye.position, 700));
    const auto hidden = sky_capture(kNoon, eye, "sky_flare_behind_a_model", &play);
    const auto seen = sky_capture(kNoon, eye, "sky_flare_nothing_counted", nullptr);
    const auto plain = sky_capture(kNoon, eye, "sky_flare_off_by_the_wall", &play, false);
    // Ghosts at -1.0, -0.8 and 0.5 of the sun's place.
    const auto s = ndc_of(sun);
    for (const float k : {-1.0f, -0.8f, 0.5f}) {
        const Pixel ghost = at_ndc(seen, k * s[0], k * s[1]);
        const Pixel none = at_ndc(plain, k * s[0], k * s[1]);
        EXPECT_NE(ghost, none) << k << ": " << text(ghost);
        EXPECT_EQ(at_ndc(hidden, k * s[0], k * s[1]), none) << k;
    }
}

// A storm with rain (or snow) over the whole of one 8-hour section, as strong as weather gets;
// its lightning is the explosion's effect, its rain or snow the glowing material.
sim::Weather storm_weather(bool snow = false) {
    test::SkyFixtureKeyframe rain{.kind = 2, .hours = 0, .event = snow ? 5u : 3u};
    rain.values = {0, 0, 1, 1};
    test::SkyFixtureKeyframe storm{.kind = 3, .hours = 0, .event = 8};
    storm.values = {0, 0, 1, 1};
    storm.effects = {"fx_explosion"};
    test::SkyFixture sky;
    sky.sections = {{.hours = 8, .keyframes = {rain, storm}}};
    auto atmosphere = formats::read_atmosphere(test::write_sky(sky), "sky.ske");
    EXPECT_TRUE(atmosphere.has_value());
    sim::Weather w{.atmosphere = atmosphere.value_or(formats::Atmosphere{})};
    w.atmosphere.strings.assign(9, "");
    w.atmosphere.strings[snow ? 7 : 8] = "GLOW";
    return w;
}

// Rain, or snow, falls before the eye during the storm, drawn as the weather's sprites over the
// noon sky; the storm's lightning strikes at its time.
TEST_F(SkyCapture, RainOrSnowFallsAndLightningStrikesDuringTheStorm) {
    auto bytes = test::read_file_bytes(game_->path() / "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01/data.tma");
    auto mission = formats::read_mission_file(bytes, "data.tma");
    ASSERT_TRUE(mission);
    auto built = world::play_from_mission(game_->path(), *mission,
                                          game_->path() / "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01/data.tma",
                                          std::nullopt, {});
    ASSERT_TRUE(built && *built);
    world::Play& play = **built;
    const world::MaterialLoader load = [&](std::string_view name) { return world::load_material(scenery_.materials, name); };
    const glm::vec3 from{240, 200, test::synthetic_ground_height(240, 200) + 30};
    const app::Eye eye = eye_toward(from, {1, 0, 0.15f});
    const app::ViewFrame frame = app::view_frame_of(eye, kWidth, kHeight);
    const auto v = [](const render::Vec3& a) { return glm::vec3(a[0], a[1], a[2]); };
    const float fov_y = 2.0f * std::atan(std::tan(frame.fov_x / 2.0f) / app::aspect_of(kWidth, kHeight));
    const sim::ViewFrame view{v(frame.position), v(frame.forward), v(frame.up), v(frame.right), fov_y,
                              frame.window_height, frame.window_width};
    const auto plain = sky_capture(kNoon, eye, "storm_none", nullptr, false);

    for (const bool snow : {false, true}) {
        play.weather = storm_weather(snow);
        world::prepare_weather_skins(play, load);
        ASSERT_TRUE(snow ? play.weather->snow_skin : play.weather->rain_skin);
        std::vector<platform::SpriteQuad> quads;
        for (const double t : {1000.0, 1100.0, 1200.0}) {
            play.hero.robot.time_ms = t;
            quads = world::weather_sprite_quads(play, view);
        }
        ASSERT_GT(quads.size(), 20u);
        auto r = sky_renderer(kNoon, eye, nullptr, false);
        r.set_sprite_skins(gpu(), world::list_sprite_skins(play));
        r.set_sprites(gpu(), quads, view_proj_);
        const auto wet = capture(r, snow ? "storm_snow" : "storm_rain");
        // A particle's middle shows the glow over the sky or the ground (a rain streak a pixel
        // wide may fall between pixel centres).
        int probed = 0, changed = 0;
        for (const platform::SpriteQuad& q : quads) {
            glm::vec3 mid(0.0f);
            for (const auto& c : q.corners) mid += glm::vec3(c[0], c[1], c[2]) / 4.0f;
            const auto clip = app::transform(view_proj_, {mid.x, mid.y, mid.z, 1});
            if (!(clip[3] > 0) || std::abs(clip[0] / clip[3]) > 0.95f || std::abs(clip[1] / clip[3]) > 0.95f) continue;
            ++probed;
            changed += at(wet, mid.x, mid.y, mid.z) != at(plain, mid.x, mid.y, mid.z);
        }
        EXPECT_GT(probed, 10) << snow;
        EXPECT_GT(changed * 2, probed) << changed << " of " << probed << (snow ? " snow" : " rain");
    }

    // The storm's first strike falls within its wait of at most 3 s, as the explosion's effect.
    std::optional<double> struck;
    for (double t = 1200; t < 5000 && !struck; t += 50) {
        play.hero.robot.time_ms = t;
        world::strike_lightning(play);
        for (const world::FxEntry& e : play.fx.instances)
            if (std::holds_alternative<world::owner::Lightning>(e.owner)) struck = t;
    }
    ASSERT_TRUE(struck);
    EXPECT_EQ(play.fx.instances.back().instance.effect->name, "fx_explosion");
    EXPECT_EQ(play.fx.instances.back().instance.start_ms, *struck);
}

// A bolt of lightning flashes where it strikes: its sprite shows over the sky at its time only.
TEST_F(SkyCapture, ABoltFlashesWhereTheStormStrikes) {
    auto bytes = test::read_file_bytes(game_->path() / "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01/data.tma");
    auto mission = formats::read_mission_file(bytes, "data.tma");
    ASSERT_TRUE(mission);
    auto built = world::play_from_mission(game_->path(), *mission,
                                          game_->path() / "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01/data.tma",
                                          std::nullopt, {});
    ASSERT_TRUE(built && *built);
    world::Play& play = **built;
    // The bolt: one glowing sprite 30 wide from 2 to 6 tenths of its ten seconds.
    const auto bolt_effect =
        test::write_fxid(test::ten_seconds({test::single_sprite(3).v(100, 30, 30, 30).v(112, 30, 30, 30)}));
    auto archive = formats::read_vtar_archive(test::write_vtar({{"fx_explosion", test::vtar_code("FXID"), bolt_effect}}),
                                              "effects.rlb");
    ASSERT_TRUE(archive.has_value());
    play.fx = world::effects_from_archive(std::make_shared<const formats::VtarArchive>(std::move(*archive)));
    play.weather = storm_weather();
    std::optional<double> struck;
    for (double t = 1000; t < 5000 && !struck; t += 50) {
        play.hero.robot.time_ms = t;
        world::strike_lightning(play);
        if (!play.fx.instances.empty()) struck = t;
    }
    ASSERT_TRUE(struck);
    const world::MaterialLoader load = [&](std::string_view name) { return world::load_material(scenery_.materials, name); };
    ASSERT_TRUE(world::prepare_effect_skins(play.fx, load));

    // Seen from beside the strike, looking at the bolt, at the middle of its sprite's time.
    const glm::vec3 top = play.fx.instances.front().instance.frame.position;
    const glm::vec3 near{top.x - 300, top.y - 300, top.z - 200};
    const app::Eye look = eye_toward(near, glm::normalize(top - near));
    const auto calm = sky_capture(kNoon, look, "storm_no_flash", nullptr, false);
    play.hero.robot.time_ms = *struck + 4000;
    const auto items = world::scene_items_in_frustum(play, {look.position[0], look.position[1], look.position[2]}, view_proj_);
    ASSERT_FALSE(items.empty());
    const auto quads = world::effect_sprite_quads(items, {look.position[0], look.position[1], look.position[2]});
    auto r = sky_renderer(kNoon, look, nullptr, false);
    r.set_sprite_skins(gpu(), world::list_sprite_skins(play));
    r.set_sprites(gpu(), quads, view_proj_);
    const auto flash = capture(r, "storm_flash");
    ASSERT_FALSE(quads.empty());
    glm::vec3 mid(0.0f);
    for (const auto& c : quads.front().corners) mid += glm::vec3(c[0], c[1], c[2]) / 4.0f;
    const Pixel glow = at(flash, mid.x, mid.y, mid.z), sky = at(calm, mid.x, mid.y, mid.z);
    EXPECT_GT(std::abs(glow[0] - sky[0]) + std::abs(glow[1] - sky[1]) + std::abs(glow[2] - sky[2]), 150)
        << text(glow) << " over " << text(sky);
    // Before its time and after it the bolt shows nothing.
    for (const double late : {*struck + 1000, *struck + 7000}) {
        play.hero.robot.time_ms = late;
        EXPECT_TRUE(world::scene_items_in_frustum(play, {look.position[0], look.position[1], look.position[2]}, view_proj_)
                        .empty())
            << late;
    }
}

}  // namespace
}  // namespace halvore
