// The mission picture of the synthetic mission drawn headless: a mission frame, a briefing, the
// cockpit and the designer, each not one flat colour and the same in two runs; the PNG files are
// kept under the build folder (captures/) for a person to look at.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/runs.hpp"
#include "render/png.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/synthetic_game_fixture.hpp"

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

TEST_F(MissionPicture, DumpScreens) {
    const std::pair<const char*, void (*)(Options&)> cases[] = {
        {"plain", [](Options&) {}},
        {"briefing", [](Options& o) { o.briefing_at = 3.0; }},
        {"cockpit_objectives", [](Options& o) { o.objectives = true; }},
        {"cockpit_help", [](Options& o) { o.help_screen = 1; }},
        {"designer", [](Options& o) { o.designer = true; }},
        {"won", [](Options& o) { o.outcome = true; }},
        {"game_menu", [](Options& o) { o.game_menu = true; }},
        {"fly", [](Options& o) { o.fly = true; }},
    };
    std::filesystem::create_directories(capture_dir());
    for (const auto& [name, set] : cases) {
        Options options;
        options.size = {640, 480};
        set(options);
        const auto f = mission_picture(mission_, game_, options, std::nullopt);
        ASSERT_TRUE(f) << f.error().report();
        EXPECT_TRUE(render::write_screenshot_png(capture_dir() / (std::string("dump_") + name + ".png"), 640, 480, f->rgba));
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

// --page 4 takes the command of the headquarters and draws the research page: its frame in the
// skin's amber, its title bar, the batch button's light green icon.
TEST_F(MissionPicture, APageOpensThatCommanderPage) {
    Options options;
    options.size = {640, 480};
    options.page = 4;
    const auto frame = mission_picture(mission_, game_, options, std::nullopt);
    ASSERT_TRUE(frame) << frame.error().report();
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = &frame->rgba[(std::size_t{y} * frame->width + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
        return std::abs(got[0] - want[0]) <= 5 && std::abs(got[1] - want[1]) <= 5 && std::abs(got[2] - want[2]) <= 5;
    };
    const std::array<int, 3> amber{test::kCockpitAmber[0], test::kCockpitAmber[1], test::kCockpitAmber[2]};
    const std::array<int, 3> cyan{test::kCockpitCyan[0], test::kCockpitCyan[1], test::kCockpitCyan[2]};
    EXPECT_TRUE(near(pixel(53, 60), amber));
    EXPECT_TRUE(near(pixel(53, 10), amber));
    EXPECT_TRUE(near(pixel(190, 136), {cyan[0] * 128 / 255, cyan[1], cyan[2] * 128 / 255}));
    // Behind the pages the command camera looks down on the map: its checkered ground, not the
    // one colour of an eye standing inside the headquarters.
    int low = 255, high = 0;
    for (std::uint32_t y = 360; y < 470; y += 3)
        for (std::uint32_t x = 420; x < 620; x += 3) {
            low = std::min(low, pixel(x, y)[1]);
            high = std::max(high, pixel(x, y)[1]);
        }
    EXPECT_GT(high - low, 4) << low << " to " << high;
    std::filesystem::create_directories(capture_dir());
    const auto path = capture_dir() / "mission_picture_page_research_640.png";
    EXPECT_TRUE(render::write_screenshot_png(path, frame->width, frame->height, frame->rgba));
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
