// The play's frame drawn headless: the scene is placed anew in every frame, so a robot the world
// moved between two frames shows where it went and no longer where it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include <glm/geometric.hpp>

#include "app/play_session.hpp"
#include "render/png.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/play/readings.hpp"
#include "world/play/views.hpp"
#include "world/step/play_step.hpp"

namespace halvore::app {
namespace {

constexpr std::uint32_t kWidth = 320, kHeight = 240;

// Pixels of the box of `half` around the point that differ between the frames.
int changed_near(const render::CapturedFrame& a, const render::CapturedFrame& b, const render::Mat4& vp,
                 glm::dvec3 point, int half) {
    const auto clip = transform(vp, {static_cast<float>(point.x), static_cast<float>(point.y),
                                     static_cast<float>(point.z), 1.0f});
    const int cx = static_cast<int>((clip[0] / clip[3] + 1) / 2 * kWidth);
    const int cy = static_cast<int>((1 - clip[1] / clip[3]) / 2 * kHeight);
    int changed = 0;
    for (int y = std::max(cy - half, 0); y < std::min(cy + half, static_cast<int>(kHeight)); ++y)
        for (int x = std::max(cx - half, 0); x < std::min(cx + half, static_cast<int>(kWidth)); ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
            int d = 0;
            for (int k = 0; k < 3; ++k) d += std::abs(int{a.rgba[i + k]} - int{b.rgba[i + k]});
            if (d > 24) ++changed;
        }
    return changed;
}

// The synthetic mission's session with its scene and interface on an unseen view, the objectives
// shown at the start closed (no darkened world).
platform::Result<std::unique_ptr<PlaySession>> drawn_session(const std::filesystem::path& game,
                                                              std::string_view mission = test::kSyntheticMission,
                                                              bool briefing = false) {
    Options options;
    options.silent = true;
    options.skip_briefing = !briefing;
    HV_TRY_ASSIGN(std::unique_ptr<PlaySession> s,
                  start_mission(game, options, std::string(mission), std::nullopt, [](std::uint8_t) {}));
    HV_TRY_ASSIGN(std::unique_ptr<GameWindow> view, GameWindow::unseen(kWidth, kHeight));
    render::Renderer renderer = prepare_play_scene(*s, view->gpu(), view->renderer().target_format());
    HV_TRY(prepare_play_hud(*s, renderer, view->gpu()));
    view->set_renderer(std::move(renderer));
    attach_view(*s, std::move(view));
    if (s->cockpit) s->cockpit->objectives_open = false;
    return s;
}

TEST(PlayPicture, ARobotMovedBetweenTwoFramesIsDrawnWhereItWent) {
    test::TempDir dir;
    auto started = drawn_session(test::make_synthetic_install(dir.path() / "game"));
    ASSERT_TRUE(started) << started.error().report();
    PlaySession& s = **started;
    ASSERT_TRUE(s.play && s.scene);
    world::play_step(*s.play, kPlayStepMs, {});
    // Without a sky the renderer keeps its own light, so only the robot's pixels change.
    s.scenery.sky.sky.reset();

    // A robot of the scene's own per-node models, carried to 15 m ahead of the eye.
    const world::UnitPart* unit = nullptr;
    for (const world::UnitPart& u : s.scene->unit_parts)
        if (world::find_robot(*s.play, u.object)) unit = &u;
    ASSERT_NE(unit, nullptr);
    auto& parts = s.play->battle.combat.targets[unit->object].parts;
    ASSERT_FALSE(parts.empty() || parts[0].nodes.empty());
    const world::Eye eye = world::current_eye(*s.play);
    const glm::dvec3 ahead = glm::dvec3(eye.position) + 15.0 * glm::dvec3(glm::normalize(eye.forward)) -
                             glm::dvec3(0, 0, 1.5);
    const glm::dvec3 right = glm::normalize(glm::cross(glm::dvec3(eye.forward), glm::dvec3(eye.up)));
    const auto carry_to = [&](glm::dvec3 at) {
        const glm::dvec3 shift = at - parts[0].nodes[0].translation;
        for (sim::Part& part : parts)
            for (formats::Pose& node : part.nodes) node.translation += shift;
    };
    const auto frame = [&](render::Mat4& vp) {
        vp = draw_play_world(s);
        s.last_view_projection = vp;
        draw_play_hud(s);
        auto f = s.view->renderer().capture_frame(s.view->gpu(), kWidth, kHeight, vp);
        EXPECT_TRUE(f) << f.error().report();
        return f ? std::move(*f) : render::CapturedFrame{};
    };

    const glm::dvec3 left = ahead - 4.0 * right, there = ahead + 4.0 * right;
    render::Mat4 vp_a{}, vp_b{};
    carry_to(left);
    const render::CapturedFrame a = frame(vp_a);
    carry_to(there);
    const render::CapturedFrame b = frame(vp_b);
    ASSERT_EQ(a.rgba.size(), b.rgba.size());
    ASSERT_EQ(vp_a, vp_b);  // the eye stayed
    EXPECT_GT(changed_near(a, b, vp_a, left, 10), 20);   // it left its first place
    EXPECT_GT(changed_near(a, b, vp_a, there, 10), 20);  // and shows at the second
    // Far from both, nothing changed.
    EXPECT_EQ(changed_near(a, b, vp_a, ahead + 12.0 * right + glm::dvec3(0, 0, 6), 6), 0);
}

// A drawn frame gives the world the window's lens, by which effects choose their detail: its
// width in pixels and the pixels of one radian across it.
TEST(PlayPicture, TheLensFollowsTheWindow) {
    test::TempDir dir;
    auto started = drawn_session(test::make_synthetic_install(dir.path() / "game"));
    ASSERT_TRUE(started) << started.error().report();
    PlaySession& s = **started;
    ASSERT_TRUE(s.play);
    play_frame(s);
    const float fov_x = world::current_eye(*s.play).fov_x;
    ASSERT_GT(fov_x, 0.0f);
    EXPECT_EQ(s.play->lens.width, static_cast<float>(kWidth));
    EXPECT_FLOAT_EQ(s.play->lens.pixels_per_radian, static_cast<float>(kWidth) / fov_x);
}

// The first frame of the mission as the window shows it: the sky above the horizon, the lit ground
// below, neither black.
TEST(PlayPicture, TheMissionStartsUnderItsSkyOverLitGround) {
    test::TempDir dir;
    auto started = drawn_session(test::make_synthetic_install(dir.path() / "game"));
    ASSERT_TRUE(started) << started.error().report();
    PlaySession& s = **started;
    ASSERT_TRUE(s.play && s.scene);
    world::play_step(*s.play, kPlayStepMs, {});
    const world::Eye eye = world::current_eye(*s.play);
    ASSERT_GT(eye.fov_x, 0.5f);
    const render::Mat4 vp = draw_play_world(s);
    draw_play_hud(s);
    auto f = s.view->renderer().capture_frame(s.view->gpu(), kWidth, kHeight, vp);
    ASSERT_TRUE(f) << f.error().report();
    const auto dir_out = std::filesystem::path(HALVORE_EXE).parent_path() / "captures";
    std::filesystem::create_directories(dir_out);
    EXPECT_TRUE(render::write_screenshot_png(dir_out / "play_start.png", kWidth, kHeight, f->rgba));

    // Mean colour of a block of rows and columns.
    const auto band = [&](std::uint32_t y0, std::uint32_t y1, std::uint32_t x0 = 0, std::uint32_t x1 = kWidth) {
        std::array<double, 3> sum{};
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = x0; x < x1; ++x)
                for (int k = 0; k < 3; ++k) sum[k] += f->rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4 + k];
        for (double& v : sum) v /= static_cast<double>((y1 - y0) * (x1 - x0));
        return sum;
    };
    // The sky between the cockpit's top panels, above the horizon.
    const auto top = band(kHeight / 8, kHeight / 4, kWidth / 3, kWidth * 2 / 3);
    const auto bottom = band(kHeight * 7 / 8, kHeight);
    EXPECT_GT(top[2], 60.0);         // a day sky, not black
    EXPECT_GT(top[2], top[0]);       // and blue over red
    EXPECT_GT(bottom[0] + bottom[1] + bottom[2], 60.0);  // the ground is lit
}

// The skirmish's rain is drawn before an eye in the open, and not before one under a roof.
TEST(PlayPicture, NoRainFallsBeforeAnEyeInsideABuilding) {
    test::TempDir dir;
    auto started = drawn_session(test::make_synthetic_install(dir.path() / "game"), "MISSIONS/Single.01");
    ASSERT_TRUE(started) << started.error().report();
    PlaySession& s = **started;
    world::Play& play = *s.play;
    ASSERT_TRUE(play.weather && play.weather->rain_skin);
    play.hero.robot.time_ms = 90000.0;  // a minute and a half into the day: rain

    // Under a roof: inside a building's standing solid.
    std::optional<glm::vec3> under_roof;
    for (const sim::Solid& solid : play.ground.standing)
        if (solid.ground && solid.present && world::point_in_solid(play, solid.centre)) under_roof = solid.centre;
    ASSERT_TRUE(under_roof);
    const glm::vec3 open_air = *under_roof + glm::vec3(0, 0, 200);
    ASSERT_FALSE(world::point_in_solid(play, open_air));

    const auto rain_drawn = [&](glm::vec3 at) {
        s.picture_eye = Eye{.position = {at.x, at.y, at.z}, .forward = {1, 0, -0.2f}, .fov_x = 1.2f};
        draw_play_world(s);
        const render::SpritePart* sprites = s.view->renderer().sprites();
        if (!sprites) return false;
        return std::any_of(sprites->draws.begin(), sprites->draws.end(), [&](const render::SpriteDraw& d) {
            return d.skin == *play.weather->rain_skin && d.count > 0;
        });
    };
    EXPECT_TRUE(rain_drawn(open_air));
    EXPECT_FALSE(rain_drawn(*under_roof));
    EXPECT_TRUE(rain_drawn(open_air));
}

// The hero's infrared colours the sky of play, never the sky behind the mission's briefing.
TEST(PlayPicture, TheInfraredColoursPlayNotTheBriefing) {
    test::TempDir dir;
    auto started = drawn_session(test::make_synthetic_install(dir.path() / "game"), test::kSyntheticMission, true);
    ASSERT_TRUE(started) << started.error().report();
    PlaySession& s = **started;
    ASSERT_TRUE(s.briefing);
    s.play->hero.pilot.switches.infrared = true;
    ASSERT_TRUE(world::infrared_on(*s.play));

    draw_play_world(s);
    EXPECT_FALSE(s.view->renderer().lighting.infrared);
    s.briefing.reset();
    draw_play_world(s);
    EXPECT_TRUE(s.view->renderer().lighting.infrared);
    s.play->hero.pilot.switches.infrared = false;
    draw_play_world(s);
    EXPECT_FALSE(s.view->renderer().lighting.infrared);
}

// Without a world the sky and the lighting are those of the eye shown: the free camera's, or the
// picture's own eye when it has one.
TEST(PlayPicture, WithoutAWorldTheSkyIsLitForTheEyeShown) {
    test::TempDir dir;
    auto started = drawn_session(test::make_synthetic_install(dir.path() / "game"));
    ASSERT_TRUE(started) << started.error().report();
    PlaySession& s = **started;
    s.play.reset();
    draw_play_world(s);
    const FreeCamera& c = s.free_camera;
    EXPECT_EQ(s.view->renderer().lighting.eye, (std::array<float, 3>{c.x, c.y, c.z}));
    s.picture_eye = Eye{{40, 50, 60}, {-1, 0, 0.2f}, {0, 0, 1}, 0.9f, 0.1f, 1000.0f};
    draw_play_world(s);
    EXPECT_EQ(s.view->renderer().lighting.eye, (std::array<float, 3>{40, 50, 60}));
    EXPECT_EQ(s.view->renderer().lighting.field_of_view, 0.9f);
}

// A cockpit whose font is not in the game's files fails the mission's start with why, in the
// session and in the timed run of the program.
TEST(PlayPicture, ACockpitWithoutItsFontFailsTheStart) {
    test::TempDir dir;
    const std::filesystem::path game = test::make_synthetic_install(dir.path() / "game");
    const std::filesystem::path cfg = game / "ui/menu_resources.cfg";
    std::string text;
    {
        std::ifstream in(cfg, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (std::size_t at = text.find("TOOL_FONT"); at != std::string::npos; at = text.find("TOOL_FONT", at))
        text.replace(at, 9, "TOOL_GONE");
    std::ofstream(cfg, std::ios::binary | std::ios::trunc) << text;

    auto started = drawn_session(game);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().chain(), (std::vector<std::string>{"no cockpit HUD", "no TOOL_FONT: no 640x480 substitute for TOOL_FONT"}));

    test::TempDir user;
    const std::string command = "env -u APPDATA ZEMVAR_USER_DIR='" + user.path().string() + "' " + HALVORE_EXE +
                                " --game '" + game.string() + "' --frames 0.05 --silent 2>&1";
    const auto [status, out] = test::run_command(command);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("no cockpit HUD"), std::string::npos) << out;
}

}  // namespace
}  // namespace halvore::app
