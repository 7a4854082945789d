// The play HUD's panels drawn headless over the synthetic mission with the raiders' robot in view:
// the targeter with its name and life, the radar's blip at the robot's bearing, the weapons panel
// with its selected gun and the lock brackets, the wingman rows, and the satellite map with the
// player's units and a route. The panels' pages are flat colours with white where the art is
// tinted (tests/support/synthetic_install), so each probe knows what its spot shows. Captures go
// under the build folder (captures/panels_*.png).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <glm/geometric.hpp>

#include "app/camera.hpp"
#include "app/cockpit_scene.hpp"
#include "formats/mission.hpp"
#include "platform/math.hpp"
#include "render/png.hpp"
#include "render/renderer.hpp"
#include "sim/walker.hpp"
#include "tests/render/gpu_fixture.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/cockpit/panels.hpp"
#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"
#include "world/play/views.hpp"
#include "world/scene/placement.hpp"
#include "world/scene/scene.hpp"
#include "world/scene/scenery.hpp"

namespace halvore {
namespace {

using Pixel = std::array<int, 3>;
constexpr std::uint32_t kWidth = 640, kHeight = 480;  // one interface unit a pixel

std::filesystem::path capture_dir() { return std::filesystem::path(HALVORE_EXE).parent_path() / "captures"; }

Pixel at(const render::CapturedFrame& f, int x, int y) {
    const std::uint8_t* p = &f.rgba[(static_cast<std::size_t>(y) * f.width + static_cast<std::size_t>(x)) * 4];
    return {p[0], p[1], p[2]};
}

bool near(const Pixel& got, const Pixel& want, int slack = 4) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(got[k] - want[k]) > slack) return false;
    return true;
}

std::string text(const Pixel& p) { return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]); }
Pixel rgb(const std::array<std::uint8_t, 4>& c) { return {c[0], c[1], c[2]}; }

// Whether some pixel of the box is within the slack of the colour.
bool shows(const render::CapturedFrame& f, int x0, int y0, int x1, int y1, const Pixel& colour, int slack = 6) {
    for (int y = std::max(y0, 0); y < std::min(y1, static_cast<int>(kHeight)); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, static_cast<int>(kWidth)); ++x)
            if (near(at(f, x, y), colour, slack)) return true;
    return false;
}

// Whether some pixel of the box shows light text ink.
bool inked(const render::CapturedFrame& f, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Pixel p = at(f, x, y);
            if (p[0] > 150 && p[1] > 150 && p[2] > 150) return true;
        }
    return false;
}

// The first row from the top of the column where the life bar's colour starts, or -1.
int bar_top(const render::CapturedFrame& f, int x, const Pixel& colour) {
    for (int y = 300; y < 420; ++y)
        if (near(at(f, x, y), colour)) return y;
    return -1;
}

class PanelsCapture : public render::test::GpuTest {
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
        const auto folder = game_->path() / test::kSyntheticMission;
        const auto mission = formats::read_mission_file(test::read_file_bytes(folder / "data.tma"), "data.tma");
        ASSERT_TRUE(mission);
        auto built = world::play_from_mission(game_->path(), *mission, folder / "data.tma", {}, {});
        ASSERT_TRUE(built && *built) << (built ? "no world" : built.error().report());
        play_.emplace(std::move(**built));
        renderer_.emplace(render::Renderer::create(gpu(), render::wgpu::texture_format::RGBA8UnormSrgb));
        auto cockpit = app::build_cockpit(*renderer_, gpu(), game_->path(), folder, *play_, {});
        ASSERT_TRUE(cockpit) << cockpit.error().report();
        cockpit_.emplace(std::move(*cockpit));
        world::Play& p = *play_;
        // The raiders' walker, and the player's first two wingmen (the command robot comes after).
        std::vector<std::uint64_t> own;
        for (std::uint64_t i = 0; i < p.units.size() && i < p.battle.combat.targets.size(); ++i) {
            const world::Unit& u = p.units[i];
            if (u.kind != 1 || u.logical_id == p.hero_id) continue;
            if (u.clan == std::optional<std::int64_t>(1) && !raider_) raider_ = i;
            if (u.clan == std::optional<std::int64_t>(0)) own.push_back(i);
        }
        ASSERT_TRUE(raider_);
        ASSERT_GE(own.size(), 2u);
        scout_ = own[0];
        second_ = own[1];
        p.modes = {world::Mode{}};
        p.targets.listed = {scout_, second_, raider_};
        p.targets.current = raider_;
        p.hero.robot.radar.range = 200.0f;
        // One locking gun, selected and fully locked.
        sim::Gun gun;
        gun.selected = true;
        gun.magazine = 0;
        gun.rounds = 12;
        gun.round_flags = 16;
        gun.lock_share = 1.0f;
        p.hero.robot.guns = {gun};
        // The camera stands behind the hero and looks past the raider, which lies left of the centre.
        const glm::vec3 raider = p.battle.combat.targets[raider_].centre;
        const glm::vec3 hero = sim::walker_position_at(p.hero.robot.walker, p.hero.robot.time_ms).first;
        const glm::vec3 eye = hero + glm::vec3(0.0f, 0.0f, 4.0f);
        const glm::vec3 look = raider + glm::vec3(0.0f, -25.0f, 0.0f) - eye;
        view_proj_ = app::camera_view_projection(
            {.position = {eye.x, eye.y, eye.z}, .forward = {look.x, look.y, look.z}, .up = {0, 0, 1}, .fov_x = 1.2f,
             .near = 0.5f},
            static_cast<float>(kWidth) / static_cast<float>(kHeight));
    }

    render::CapturedFrame draw(const std::string& name, const world::Scene* scene = nullptr) {
        app::draw_cockpit(*renderer_, gpu(), *cockpit_, *play_, scene, kWidth, kHeight, view_proj_, std::nullopt, true);
        auto frame = renderer_->capture_frame(gpu(), kWidth, kHeight, render::kIdentity);
        EXPECT_TRUE(frame) << frame.error().report();
        if (!frame) return {};
        std::filesystem::create_directories(capture_dir());
        const auto written = render::write_screenshot_png(capture_dir() / (name + ".png"), kWidth, kHeight, frame->rgba);
        EXPECT_TRUE(written) << written.error().report();
        return std::move(*frame);
    }

    // The raider's point in the 640 x 480 picture.
    std::array<int, 2> raider_on_screen() const {
        const auto clip = world::project_point(view_proj_, play_->battle.combat.targets[raider_].centre);
        return {static_cast<int>((clip[0] / clip[3] + 1.0f) / 2.0f * kWidth),
                static_cast<int>((1.0f - clip[1] / clip[3]) / 2.0f * kHeight)};
    }

    static inline test::TempDir* game_ = nullptr;
    std::optional<world::Play> play_;
    std::optional<render::Renderer> renderer_;
    std::optional<world::Cockpit> cockpit_;
    render::Mat4 view_proj_ = render::kIdentity;
    std::uint64_t raider_ = 0, scout_ = 0, second_ = 0;
};

const Pixel kLife{25, 255, 175};

TEST_F(PanelsCapture, TargeterRadarWeaponsAndLock) {
    world::Play& p = *play_;
    p.selector.chosen = {0};  // the first wingman is marked on the radar and lit in his row
    cockpit_->panel.bracket_ms = -2000.0;  // the target bracket has closed in on the raider
    const auto f = draw("panels_hud");
    ASSERT_EQ(f.width, kWidth);

    // The left targeter: its plate, the full life bar, the raider's name under it.
    EXPECT_TRUE(near(at(f, 60, 320), rgb(test::kTargeterPlate))) << text(at(f, 60, 320));
    EXPECT_EQ(bar_top(f, 129, kLife), 314);
    EXPECT_TRUE(inked(f, 4, 459, 142, 470));
    ASSERT_FALSE(cockpit_->panel.names[raider_].empty());
    // The right one shows the hero.
    EXPECT_TRUE(near(at(f, 580, 320), rgb(test::kTargeterPlate))) << text(at(f, 580, 320));

    // The radar: its scope, and the raider's blip in red at its bearing from the hero.
    EXPECT_TRUE(near(at(f, 300, 470), rgb(test::kRadarScope))) << text(at(f, 300, 470));
    const world::Eye eye = world::current_eye(p);
    const float heading = platform::math::atan2(eye.forward.y, eye.forward.x);
    const auto entries = world::target_candidates(p);
    const glm::vec3 hero = sim::walker_position_at(p.hero.robot.walker, p.hero.robot.time_ms).first;
    const glm::vec2 offset = glm::vec2(entries[raider_].position) - glm::vec2(hero);
    const float beta = platform::math::atan2(offset.y, offset.x) - heading + 1.5707964f;
    const float r = glm::length(offset) * 60.0f / 200.0f;
    const int bx = static_cast<int>(std::lround(320.0f + r * std::cos(beta)));
    const int by = static_cast<int>(std::lround(396.0f - r * std::sin(beta)));
    EXPECT_TRUE(shows(f, bx - 1, by - 1, bx + 2, by + 2, {255, 0, 0})) << "blip at " << bx << ", " << by;
    // The current target's frame around it, the chosen wingman's magenta triangle somewhere.
    EXPECT_TRUE(shows(f, bx - 5, by - 5, bx + 6, by + 6, {255, 0, 0}));
    EXPECT_TRUE(shows(f, 240, 330, 400, 460, {255, 0, 255}));

    // The weapons panel: the selected, ready gun's lamp is green; its row's body amber.
    EXPECT_TRUE(near(at(f, 613, 9), rgb(test::kLampGreen))) << text(at(f, 613, 9));
    EXPECT_TRUE(near(at(f, 500, 2), rgb(test::kCockpitAmber))) << text(at(f, 500, 2));
    EXPECT_TRUE(inked(f, 445, 2, 565, 17));  // "Gun one"
    EXPECT_FALSE(near(at(f, 500, 25), rgb(test::kCockpitAmber)));  // no second row

    // The lock's top-left corner 20 units from the raider, in full green.
    const auto [tx, ty] = raider_on_screen();
    ASSERT_LT(tx, 280);
    EXPECT_TRUE(shows(f, tx - 20, ty - 20, tx - 13, ty - 13, {20, 255, 20})) << "raider at " << tx << ", " << ty;
    // The sight's centre in the middle of the screen.
    EXPECT_TRUE(near(at(f, 320, 225), {55, 255, 55})) << text(at(f, 320, 225));

    // The wingman rows: the chosen first row's lamp green, the second's black.
    EXPECT_TRUE(near(at(f, 26, 9), rgb(test::kLampGreen))) << text(at(f, 26, 9));
    EXPECT_TRUE(near(at(f, 26, 28), rgb(test::kLampBlack))) << text(at(f, 26, 28));
}

TEST_F(PanelsCapture, ALostLifeShowsInTheNextFramesGauge) {
    ASSERT_EQ(bar_top(draw("panels_life_full"), 129, kLife), 314);
    for (sim::Part& part : play_->battle.combat.targets[raider_].parts)
        if (part.life)
            for (sim::NodeLife& node : part.life->nodes) node.life = node.max / 2.0f;
    const auto f = draw("panels_life_half");
    EXPECT_NEAR(world::target_life_share(play_->battle.combat.targets[raider_]), 0.5f, 1e-4f);
    EXPECT_EQ(bar_top(f, 129, kLife), 361);  // 47 of the 94 units gone
    EXPECT_TRUE(near(at(f, 129, 330), rgb(test::kTargeterPlate))) << text(at(f, 129, 330));
}

// With the world's models and the scene, the left targeter shows the raider's model, flat in the
// colour of its whole life, inside its view; without the scene the view stays empty.
TEST_F(PanelsCapture, TheTargeterShowsItsTargetsModel) {
    const std::string mission = (std::filesystem::path(test::kSyntheticMission) / "data.tma").generic_string();
    const auto data = formats::read_mission_file(test::read_file_bytes(game_->path() / mission), "data.tma");
    ASSERT_TRUE(data);
    auto scenery = world::load_scenery(game_->path(), mission, *data, {});
    ASSERT_TRUE(scenery) << scenery.error().report();
    auto scene = world::build_scene(scenery->models, scenery->materials, *play_);
    ASSERT_TRUE(scene) << scene.error().report();
    renderer_->set_world(gpu(), scenery->materials.textures, scenery->terrain.mesh, scenery->models);
    // The units' models stand where the world puts them, as every play frame places them.
    platform::ScenePlacements placements;
    world::place_scene_objects(placements, *play_, scenery->models, {0, 0, 0}, view_proj_);
    world::place_hero_model(placements, *scene, *play_, scenery->models, false);
    renderer_->place_scene(gpu(), placements);
    const auto empty = draw("panels_targeter_empty");
    EXPECT_EQ(renderer_->model_view_count(), 0u);
    const auto shown = draw("panels_targeter_model", &*scene);
    // The raider's view (the left targeter) and the hero's (the right one).
    ASSERT_EQ(renderer_->model_view_count(), 2u);
    const render::ModelViewEntry* left = nullptr;
    for (const auto& e : renderer_->model_views())
        if (e.view.viewport.x < 320 && !e.view.instances.empty()) left = &e;
    ASSERT_NE(left, nullptr);
    const render::Viewport v = left->view.viewport;
    int differing = 0, green = 0, outside = 0;
    for (int y = 0; y < static_cast<int>(kHeight); ++y)
        for (int x = 0; x < static_cast<int>(kWidth / 2); ++x) {
            const bool inside = x >= v.x && x < v.x + v.width && y >= v.y && y < v.y + v.height;
            const Pixel a = at(shown, x, y), b = at(empty, x, y);
            if (a == b) continue;
            if (!inside) ++outside;
            ++differing;
            green += a[1] > a[0] + 20 && a[1] > a[2] + 20;
        }
    EXPECT_GT(differing, 50) << "in a view of " << v.width << " x " << v.height << " at " << v.x << ", " << v.y;
    EXPECT_GT(green * 2, differing) << green << " of " << differing;
    EXPECT_EQ(outside, 0);
}

TEST_F(PanelsCapture, SatelliteMapWithThePlayersUnitsAndARoute) {
    world::Play& p = *play_;
    cockpit_->map.shown = true;
    p.commander.units = {scout_};
    p.commander.points[scout_] = {{300.0f, 300.0f, 0.0f}, {350.0f, 100.0f, 0.0f}};
    const auto f = draw("panels_map");
    // The map's frame, and no weapons panel under it.
    EXPECT_TRUE(near(at(f, 376, 100), rgb(test::kCockpitAmber))) << text(at(f, 376, 100));
    EXPECT_FALSE(near(at(f, 613, 9), rgb(test::kLampGreen))) << text(at(f, 613, 9));
    // A world point (x, y) lies at (379 + x / 2, 261 - y / 2) on a 512-unit map.
    const auto mark = [](float x, float y) { return std::array<int, 2>{379 + static_cast<int>(std::lround(x / 2)),
                                                                       261 - static_cast<int>(std::lround(y / 2))}; };
    const Pixel blue{128, 128, 255};
    for (const std::uint64_t unit : {scout_, second_}) {
        const glm::vec3 pos = p.battle.combat.targets[unit].position;
        const auto [x, y] = mark(pos.x, pos.y);
        EXPECT_TRUE(shows(f, x - 1, y - 1, x + 2, y + 2, blue)) << "unit " << unit << " at " << x << ", " << y;
    }
    // The selected scout's white box and its route: green legs and yellow dots at its points.
    const glm::vec3 scout = p.battle.combat.targets[scout_].position;
    const auto [sx, sy] = mark(scout.x, scout.y);
    EXPECT_TRUE(shows(f, sx - 4, sy - 4, sx + 5, sy + 5, {255, 255, 255}, 3));
    const auto [ax, ay] = mark(300, 300);
    const auto [bx, by] = mark(350, 100);
    EXPECT_TRUE(shows(f, ax - 1, ay - 1, ax + 2, ay + 2, {200, 200, 100})) << ax << ", " << ay;
    EXPECT_TRUE(shows(f, bx - 1, by - 1, bx + 2, by + 2, {200, 200, 100})) << bx << ", " << by;
    const int mx = (ax + bx) / 2, my = (ay + by) / 2;
    EXPECT_TRUE(shows(f, mx - 3, my - 3, mx + 4, my + 4, {100, 200, 100})) << mx << ", " << my;
    // The hero's mark in the player's blue with its green heading box.
    const glm::vec3 hero = sim::walker_position_at(p.hero.robot.walker, p.hero.robot.time_ms).first;
    const auto [hx, hy] = mark(hero.x, hero.y);
    EXPECT_TRUE(shows(f, hx - 1, hy - 1, hx + 2, hy + 2, blue)) << hx << ", " << hy;
    EXPECT_TRUE(shows(f, hx - 4, hy - 4, hx + 5, hy + 5, {0, 255, 0}, 3));
}

}  // namespace
}  // namespace halvore
