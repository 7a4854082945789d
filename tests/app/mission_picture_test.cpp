// The mission picture of the synthetic mission drawn headless: a mission frame, a briefing, the
// cockpit's screens, the designer and the builder's ghost, each probed where its panel, its words
// or its ghost must show against the plain picture, and the same in two runs; the PNG files are
// kept under the build folder (captures/) for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "app/runs.hpp"
#include "render/png.hpp"
#include "tests/render/frame_probes.hpp"
#include "tests/support/lines_writer.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/shell/font.hpp"

namespace halvore::app {
namespace {

std::filesystem::path capture_dir() { return std::filesystem::path(HALVORE_EXE).parent_path() / "captures"; }

// The pixels that differ from the top-left one.
std::size_t drawn_pixels(const render::CapturedFrame& frame) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < frame.rgba.size(); i += 4)
        for (std::size_t k = 0; k < 3; ++k)
            if (frame.rgba[i + k] != frame.rgba[k]) {
                ++n;
                break;
            }
    return n;
}

class MissionPicture : public world::test_game::SyntheticGame {
protected:
    MissionRecord mission_ = [] {
        auto m = load_mission_data(game_, test::kSyntheticMission);
        EXPECT_TRUE(m) << m.error().report();
        return m ? std::move(*m) : MissionRecord{};
    }();
};

using render::test::at;
using render::test::inked;
using render::test::Pixel;

std::string text(const Pixel& p) { return fmt::format("{} {} {}", p[0], p[1], p[2]); }

testing::AssertionResult near(const Pixel& got, const Pixel& want, int slack = 4) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(got[k] - want[k]) > slack) return testing::AssertionFailure() << text(got) << " is not " << text(want);
    return testing::AssertionSuccess();
}

// The world seen through a black veil of that opacity.
testing::AssertionResult veiled(const Pixel& got, const Pixel& world, float opacity) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(got[k] - world[k] * (1.0f - opacity)) > 5)
            return testing::AssertionFailure() << text(got) << " is not " << text(world) << " veiled by " << opacity;
    return testing::AssertionSuccess();
}

// Whether some pixel of the box is grey ink over black.
bool grey_ink(const render::CapturedFrame& f, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x)
            if (const Pixel p = at(f, x, y); p[0] > 90 && std::abs(p[0] - p[1]) < 8 && std::abs(p[0] - p[2]) < 8) return true;
    return false;
}

Pixel rgb(const std::array<std::uint8_t, 4>& c) { return {c[0], c[1], c[2]}; }

// The pixels of the box that are lit grey, as the models' metal is, and neither black nor green.
std::size_t grey_pixels(const render::CapturedFrame& f, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                        std::uint32_t y1) {
    std::size_t n = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x)
            if (const Pixel p = at(f, x, y); p[0] > 40 && p[2] > 40 && std::abs(p[0] - p[2]) < 30) ++n;
    return n;
}

// Each screen an option opens, at 640 x 480 (one interface unit a pixel), shows its panel and its
// words where the plain picture shows the world and the walking cockpit.
TEST_F(MissionPicture, EachScreenShowsItsPanelOverThePlainPicture) {
    Options plain_options;
    plain_options.size = {640, 480};
    const auto plain = mission_picture(mission_, game_, plain_options, std::nullopt);
    ASSERT_TRUE(plain) << plain.error().report();
    const Pixel amber = rgb(test::kCockpitAmber);
    using Check = void (*)(const render::CapturedFrame&, const render::CapturedFrame&, const Pixel&);
    struct Case {
        const char* name;
        void (*set)(Options&);
        Check check;
    };
    const Case cases[] = {
        {"won", [](Options& o) { o.outcome = true; },
         [](const render::CapturedFrame& f, const render::CapturedFrame& p, const Pixel&) {
             // The banner's box veils the sky at 60 %, its title pale green, its hint below; the
             // walking cockpit is gone.
             EXPECT_TRUE(veiled(at(f, 160, 95), at(p, 160, 95), 0.6f));
             EXPECT_TRUE(inked(f, 220, 50, 420, 64, {100, 255, 100}));
             EXPECT_FALSE(inked(p, 220, 50, 420, 64, {100, 255, 100}));
             EXPECT_TRUE(inked(f, 200, 360, 440, 374, {255, 255, 255}));
             EXPECT_FALSE(near(at(f, 320, 380), at(p, 320, 380), 20)) << "the radar stays";
         }},
        {"game_menu", [](Options& o) { o.game_menu = true; },
         [](const render::CapturedFrame& f, const render::CapturedFrame& p, const Pixel& amber) {
             EXPECT_TRUE(veiled(at(f, 20, 20), at(p, 20, 20), 0.6f));
             EXPECT_TRUE(near(at(f, 420, 162), amber));  // the title bar
             EXPECT_TRUE(near(at(f, 425, 215), amber));  // the first item
             const Pixel panel = at(f, 320, 202);
             EXPECT_GT(panel[1], panel[0] + 50) << text(panel);
             EXPECT_TRUE(inked(f, 215, 160, 425, 179, {255, 255, 255}));  // "Game menu"
         }},
        {"cockpit_help", [](Options& o) { o.help_screen = 1; },
         [](const render::CapturedFrame& f, const render::CapturedFrame& p, const Pixel& amber) {
             EXPECT_TRUE(near(at(f, 620, 440), {0, 64, 0}));  // the body
             EXPECT_FALSE(near(at(p, 620, 440), {0, 64, 0}));
             EXPECT_TRUE(near(at(f, 4, 200), amber));    // the frame's left edge
             EXPECT_TRUE(near(at(f, 100, 4), amber));    // a tab
             EXPECT_TRUE(inked(f, 15, 35, 300, 48, {255, 255, 0}));  // the keys tab's first title
         }},
        {"cockpit_objectives", [](Options& o) { o.objectives = true; },
         [](const render::CapturedFrame& f, const render::CapturedFrame& p, const Pixel&) {
             EXPECT_TRUE(veiled(at(f, 20, 20), at(p, 20, 20), 0.6f));
             EXPECT_TRUE(inked(f, 200, 80, 440, 96, {0, 255, 0}));  // the title
             EXPECT_FALSE(inked(p, 200, 80, 440, 96, {0, 255, 0}));
             EXPECT_TRUE(inked(f, 100, 450, 540, 466, {255, 255, 255}));  // the closing hint
         }},
        {"briefing", [](Options& o) { o.briefing_at = 3.0; },
         [](const render::CapturedFrame& f, const render::CapturedFrame& p, const Pixel&) {
             // The letterbox's bands, the mission's name in the top one, the subtitle in the bottom one.
             for (const auto& [x, y] : {std::pair{600u, 40u}, std::pair{600u, 440u}}) {
                 EXPECT_TRUE(near(at(f, x, y), {0, 0, 0}));
                 EXPECT_FALSE(near(at(p, x, y), {0, 0, 0}));
             }
             EXPECT_TRUE(grey_ink(f, 15, 15, 120, 35));
             EXPECT_TRUE(grey_ink(f, 5, 410, 300, 425));
         }},
        // A scout with its turret and two lasers: the selection has come round to the first gun
        // slot, so the laser is offered on the left and shown in its slot on the right.
        {"designer",
         [](Options& o) { o.design = {"r_t_scout", "e_tur_light", "e_gun_1l_laser", "e_gun_1l_laser"}; },
         [](const render::CapturedFrame& f, const render::CapturedFrame& p, const Pixel&) {
             EXPECT_TRUE(near(at(f, 185, 200), {0, 0, 0})) << "the backdrop";
             EXPECT_FALSE(near(at(p, 185, 200), {0, 0, 0}));
             // Each preview's backdrop is a flat green; the grey metal of a model shows in it.
             EXPECT_TRUE(near(at(f, 200, 290), {0, 70, 0})) << "the design's window";
             EXPECT_TRUE(near(at(f, 16, 390), {0, 47, 0})) << "the left part's window";
             for (const auto& [what, x0, y0, x1, y1] : {std::tuple{"the design", 195u, 10u, 445u, 301u},
                                                        std::tuple{"the offered part", 12u, 244u, 172u, 395u},
                                                        std::tuple{"the part in its slot", 469u, 244u, 629u, 395u}})
                 EXPECT_GT(grey_pixels(f, x0, y0, x1, y1), 200u) << what;
             // The rows name their parts; the left list has one row, the right two.
             const Pixel row_grey{200, 200, 200};
             EXPECT_TRUE(inked(f, 10, 70, 180, 84, row_grey)) << "the offered laser";
             EXPECT_FALSE(inked(f, 10, 93, 180, 107, row_grey));
             EXPECT_TRUE(inked(f, 467, 70, 637, 84, row_grey)) << "the first gun slot";
             EXPECT_TRUE(inked(f, 467, 93, 637, 107, row_grey)) << "the second gun slot";
             EXPECT_FALSE(inked(f, 467, 116, 637, 130, row_grey));
         }},
    };
    std::filesystem::create_directories(capture_dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options options = plain_options;
        c.set(options);
        const auto f = mission_picture(mission_, game_, options, std::nullopt);
        ASSERT_TRUE(f) << f.error().report();
        c.check(*f, *plain, amber);
        const auto path = capture_dir() / (std::string("mission_picture_") + c.name + "_640.png");
        EXPECT_TRUE(render::write_screenshot_png(path, f->width, f->height, f->rgba));
    }
}

TEST_F(MissionPicture, FramesBriefingCockpitAndDesignerAreDrawnTheSameEveryTime) {
    struct Case {
        const char* name;
        void (*set)(Options&);
    };
    const Case cases[] = {
        {"mission", [](Options&) {}},
        {"briefing", [](Options& o) { o.briefing_at = 3.0; }},
        {"cockpit_objectives", [](Options& o) { o.objectives = true; }},
        {"cockpit_help", [](Options& o) { o.help_screen = 1; }},
        {"designer", [](Options& o) { o.designer = true; }},
        {"top_down", [](Options& o) { o.top_down = true; }},
        {"fly", [](Options& o) { o.fly = true; }},  // no world: the ground from behind the hero's start
        {"won", [](Options& o) { o.outcome = true; }},
        {"game_menu", [](Options& o) { o.game_menu = true; }},
        {"page_research", [](Options& o) { o.page = 4; }},
        {"look", [](Options& o) { o.look = std::array<float, 6>{240, 150, 30, 240, 150, 0}; }},  // straight down
        {"fly_look", [](Options& o) {
             o.fly = true;
             o.look = std::array<float, 6>{240, 100, 40, 240, 200, 0};
         }},
        {"text", [](Options& o) {
             o.fly = true;
             o.text = "Grey Frontier";
         }},
    };
    std::filesystem::create_directories(capture_dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        options.size = {320, 180};
        c.set(options);
        const auto first = mission_picture(mission_, game_, options, std::nullopt);
        ASSERT_TRUE(first) << first.error().report();
        EXPECT_EQ(first->width, 320u);
        EXPECT_GT(drawn_pixels(*first), 100u);  // not blank
        const auto second = mission_picture(mission_, game_, options, std::nullopt);
        ASSERT_TRUE(second) << second.error().report();
        EXPECT_TRUE(first->rgba == second->rgba);
        testing::internal::CaptureStdout();
        const auto path = capture_dir() / (std::string("mission_picture_") + c.name + ".png");
        EXPECT_TRUE(run_special_mode(mission_, game_, options, std::nullopt, path));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "wrote " + path.string() + "\n");
    }
}

// --page takes the command of the headquarters and opens that commander page. Page 4, research:
// its frame in the skin's amber, its title bar, the batch button's light green icon. Page 1, the
// warbots: its first robot is chosen, and the header shows its design's statistics, each line a
// green label at x 122, a lavender figure that ends at x 254 and a green unit after it.
TEST_F(MissionPicture, APageOpensThatCommanderPage) {
    const auto font = world::load_game_font(game_);
    ASSERT_TRUE(font) << font.error().report();
    const Pixel amber = rgb(test::kCockpitAmber), cyan = rgb(test::kCockpitCyan);
    using Check = void (*)(const render::CapturedFrame&, const Pixel&, const Pixel&, float);
    const std::pair<std::uint8_t, Check> cases[] = {
        {4,
         [](const render::CapturedFrame& f, const Pixel& amber, const Pixel& cyan, float) {
             EXPECT_TRUE(near(at(f, 53, 60), amber, 5));
             EXPECT_TRUE(near(at(f, 53, 10), amber, 5));
             EXPECT_TRUE(near(at(f, 190, 136), {cyan[0] * 128 / 255, cyan[1], cyan[2] * 128 / 255}, 5));
         }},
        {1,
         [](const render::CapturedFrame& f, const Pixel& amber, const Pixel&, float line) {
             EXPECT_TRUE(near(at(f, 53, 60), amber, 5)) << "the header's frame";
             // The synthetic font's tall lines put the fifth under the robot list; the four above
             // stand in the header, clear of its buttons from x 135.
             const float step = std::round(line + 1), first = std::round(line + 2) + 27;
             for (std::uint32_t k = 0; k < 4; ++k) {
                 SCOPED_TRACE(k);
                 const auto top = static_cast<std::uint32_t>(first + step * static_cast<float>(k));
                 const auto bottom = top + static_cast<std::uint32_t>(line);
                 EXPECT_TRUE(inked(f, 135, top, 200, bottom, {0, 255, 0})) << "the label";
                 EXPECT_TRUE(inked(f, 230, top, 254, bottom, {180, 180, 255})) << "the figure";
                 EXPECT_FALSE(inked(f, 255, top, 300, bottom, {180, 180, 255})) << "nothing lavender past 254";
                 EXPECT_TRUE(inked(f, 257, top, 300, bottom, {0, 255, 0})) << "the unit";
                 // Beyond the line the header's translucent green, no ink.
                 EXPECT_FALSE(inked(f, 305, top, 360, bottom, {0, 255, 0}));
                 const Pixel back = at(f, 312, top + 2);
                 EXPECT_GT(back[1], back[0] + 30) << text(back);
             }
         }},
    };
    std::filesystem::create_directories(capture_dir());
    for (const auto& [page, check] : cases) {
        SCOPED_TRACE(static_cast<int>(page));
        Options options;
        options.size = {640, 480};
        options.page = page;
        const auto frame = mission_picture(mission_, game_, options, std::nullopt);
        ASSERT_TRUE(frame) << frame.error().report();
        check(*frame, amber, cyan, font->line_height);
        // Behind the pages the command camera looks down on the map: its checkered ground, not the
        // one colour of an eye standing inside the headquarters.
        int low = 255, high = 0;
        for (std::uint32_t y = 360; y < 470; y += 3)
            for (std::uint32_t x = 420; x < 620; x += 3) {
                low = std::min(low, at(*frame, x, y)[1]);
                high = std::max(high, at(*frame, x, y)[1]);
            }
        EXPECT_GT(high - low, 4) << low << " to " << high;
        const auto path = capture_dir() / fmt::format("mission_picture_page_{}_640.png", page);
        EXPECT_TRUE(render::write_screenshot_png(path, frame->width, frame->height, frame->rgba));
    }
}

// --ghost: the player's first builder is to put up a mine, and its ghost stands in the command
// view on the ground under the point, painted green (it may stand there) or red. Here the build
// list names a mine and the player's strider is a builder; the picture with the point off the
// map (no ground under it, so no ghost placed) is the same view without the ghost. Without a
// builder nothing happens: the plain picture.
TEST_F(MissionPicture, AGhostStandsWhereTheBuilderIsToPutUpAMine) {
    Options plain_options;
    plain_options.size = {640, 480};
    Options options = plain_options;
    options.ghost = Point2{130, 320};
    const auto plain = mission_picture(mission_, game_, plain_options, std::nullopt);
    const auto no_builder = mission_picture(mission_, game_, options, std::nullopt);
    ASSERT_TRUE(plain && no_builder);
    EXPECT_TRUE(plain->rgba == no_builder->rgba);

    test::TempDir dir;
    const auto game = test::make_synthetic_install(dir.path() / "game");
    dir.write("game/BuildDat.lst", test::write_build_dat({{"Mine", {"UNITS\\BUILDINGS\\mine.dat"}}}));
    auto mission = load_mission_data(game, test::kSyntheticMission);
    ASSERT_TRUE(mission) << mission.error().report();
    for (formats::MissionObject& object : mission->data.objects)
        if (object.type_name.ends_with("strider.dat"))
            object.params.push_back({.kind = 1, .values = {formats::ParamValue{true, 0x4000}}, .name = "Type"});
    const auto ghost = mission_picture(*mission, game, options, std::nullopt);
    Options off_map = options;
    off_map.ghost = Point2{-5000, -5000};
    const auto bare = mission_picture(*mission, game, off_map, std::nullopt);
    ASSERT_TRUE(ghost && bare);
    std::filesystem::create_directories(capture_dir());
    EXPECT_TRUE(render::write_screenshot_png(capture_dir() / "mission_picture_ghost.png", 640, 480, ghost->rgba));
    EXPECT_TRUE(render::write_screenshot_png(capture_dir() / "mission_picture_ghost_off_map.png", 640, 480, bare->rgba));
    std::size_t changed = 0, painted = 0;
    for (std::uint32_t y = 0; y < 480; ++y)
        for (std::uint32_t x = 0; x < 640; ++x) {
            const Pixel g = at(*ghost, x, y);
            if (near(g, at(*bare, x, y), 2)) continue;
            ++changed;
            if (g[1] > g[0] + 40 || g[0] > g[1] + 40) ++painted;
        }
    EXPECT_GT(changed, 2000u);
    EXPECT_GT(painted, changed * 9 / 10) << painted << " of " << changed;
    // Where the ground point shows, a little above the ghost's foot: the mine is refused there, so red.
    const Pixel red = at(*ghost, 175, 240);
    EXPECT_GT(red[0], red[1] + 100) << text(red);
    EXPECT_FALSE(near(at(*bare, 175, 240), red, 40));
}

// The briefing shows its subtitles as the player's display settings say: the user folder's game
// ini turns them off over the game's own.
TEST_F(MissionPicture, TheBriefingsSubtitlesFollowThePlayersSettings) {
    test::TempDir user;
    user.write("Grey_3D.ini", "[CS]\r\nSUBTITLES=0\r\n");
    const test::ScopedEnv env({{"ZEMVAR_USER_DIR", user.path().string().c_str()}});
    Options options;
    options.size = {640, 480};
    options.briefing_at = 3.0;
    const auto f = mission_picture(mission_, game_, options, std::nullopt);
    ASSERT_TRUE(f) << f.error().report();
    EXPECT_TRUE(grey_ink(*f, 15, 15, 120, 35));  // the mission's name
    EXPECT_FALSE(grey_ink(*f, 5, 410, 300, 425));
    EXPECT_TRUE(near(at(*f, 100, 418), {0, 0, 0}));
}

// Without a world the mission's sky still stands over the ground: the dome's day blue, not the
// renderer's dark clear colour.
TEST_F(MissionPicture, WithoutAWorldTheSkyStandsOverTheGround) {
    Options options;
    options.size = {320, 180};
    options.fly = true;
    const auto f = mission_picture(mission_, game_, options, std::nullopt);
    ASSERT_TRUE(f) << f.error().report();
    for (const auto& [x, y] : {std::pair{160u, 2u}, std::pair{10u, 40u}}) {
        const Pixel sky = at(*f, x, y);
        EXPECT_GT(sky[2], sky[0] + 20) << text(sky);
        EXPECT_GT(sky[0] + sky[1] + sky[2], 400) << text(sky);
    }
}

// The outer camera's second place stands behind the hero by a few times his size, above the
// ground: the sky fills the top of the picture as from the pilot's own eye.
TEST_F(MissionPicture, TheOuterCameraSeesTheSkyAboveTheHero) {
    Options options;
    options.size = {320, 180};
    options.drive = "UNITS\\UNITS\\AI\\strider.dat";  // beside the hero, on open ground
    options.ticks = 300;
    options.outer = 2;
    const auto f = mission_picture(mission_, game_, options, std::nullopt);
    ASSERT_TRUE(f) << f.error().report();
    for (const std::uint32_t y : {8u, 30u}) {
        const Pixel sky = at(*f, 160, y);
        EXPECT_GT(sky[2], sky[0] + 20) << y << ": " << text(sky);
    }
}

// A cockpit that cannot be built is said on standard error, and the picture is taken without it.
TEST_F(MissionPicture, ACockpitThatDoesNotLoadIsSaidAndLeftOut) {
    test::TempDir dir;
    const auto game = test::make_synthetic_install(dir.path() / "game");
    std::filesystem::remove(game / "ui" / "game_resources.cfg");
    const auto mission = load_mission_data(game, test::kSyntheticMission);
    ASSERT_TRUE(mission) << mission.error().report();
    Options options;
    options.size = {640, 480};
    testing::internal::CaptureStderr();
    const auto f = mission_picture(*mission, game, options, std::nullopt);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(f) << f.error().report();
    EXPECT_EQ(said, "no cockpit HUD: no ui/game_resources.cfg\n");
    EXPECT_FALSE(near(at(*f, 320, 400), {0, 64, 0}, 30)) << "no radar";
}

// A --design list on the designer: a name typed with its Enter, a part that fits nothing said on
// standard error; the picture is still drawn.
TEST_F(MissionPicture, ADesignListSaysWhatDoesNotFit) {
    Options options;
    options.size = {64, 36};
    options.design = {"type=Tank\\r", "nothing_here"};
    testing::internal::CaptureStderr();
    const auto frame = mission_picture(mission_, game_, options, std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "--design: nothing_here does not fit\n");
    EXPECT_TRUE(frame) << frame.error().report();
}

// A briefing asked of a mission without one ends the run, and nothing is written.
TEST_F(MissionPicture, ABriefingMomentOfAMissionWithoutABriefing) {
    test::TempDir dir;
    const auto game = test::make_synthetic_install(dir.path() / "game");
    std::filesystem::remove(game / test::kSyntheticMission / "mission.cfg");
    const auto bare = load_mission_data(game, test::kSyntheticMission);
    ASSERT_TRUE(bare) << bare.error().report();
    Options options;
    options.briefing_at = 1.0;
    options.size = {64, 36};
    const auto path = dir.path() / "b.png";
    const auto run = run_special_mode(*bare, game, options, std::nullopt, path);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().report(), "--briefing-at: the mission has no briefing");
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace halvore::app
