// The shell picture run of the program itself: one PNG per screen name, the same bytes every time,
// and the refusal of an unknown name before any drawing. Each picture is a process of its own, as
// a person would run it (the software GPU driver keeps memory for every device a process opens).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <set>

#include "app/program.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::app {
namespace {

std::string shell(const std::string& command, int* status = nullptr) {
    test::CommandRun run = test::run_command(command);
    if (status) *status = run.status;
    return std::move(run.out);
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

class ShellPictureTest : public ::testing::Test {
protected:
    void SetUp() override { game = test::make_synthetic_install(dir.path() / "game"); }

    struct Run {
        int status = -1;
        std::string out, err;
    };
    Run picture(const std::string& name, const std::filesystem::path& file) {
        Run r;
        const auto err = dir.path() / "stderr.txt";
        r.out = shell("ZEMVAR_USER_DIR=" + quoted(dir.path() / "user") + " " + HALVORE_EXE + " --game " + quoted(game) +
                          " --menu '" + name + "' --screenshot " + quoted(file) + " --size 400x240 2>" + quoted(err),
                      &r.status);
        r.err = test::read_file_text(err);
        return r;
    }

    test::TempDir dir;
    test::ScopedEnv env{{"ZEMVAR_USER_DIR", (dir.path() / "user").c_str()}};
    std::filesystem::path game;
};

TEST_F(ShellPictureTest, EveryScreenNameGivesItsPicture) {
    // Probes of a 400 x 240 picture: the bar left of the 4:3 interface (black), a point high in
    // the interface (the screen's background: the synthetic install's Main and Opts art, or
    // nothing), and for the loading screen the bar's first cell.
    constexpr std::string_view kBlack = "srgba(0,0,0,1)", kMain = "srgba(19,56,28,1)", kOpts = "srgba(56,37,19,1)";
    struct Case {
        std::string name;
        std::string_view high;
    };
    const Case cases[] = {{"main", kMain},     {"start", kMain},    {"campaigns", kMain},    {"missions=0", kBlack},
                          {"singles", kBlack}, {"load", kBlack},    {"options", kOpts},      {"video", kOpts},
                          {"audio", kOpts},    {"controls", kOpts}, {"quit", kMain},         {"loading", kBlack}};
    const bool probes = !shell("command -v convert").empty();
    std::set<std::string> pictures;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.path() / (c.name + ".png");
        const Run r = picture(c.name, file);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");  // no fault, of the GPU's or another
        EXPECT_EQ(r.out, "wrote " + file.string() + "\n");
        const std::string bytes = test::read_file_text(file);
        ASSERT_GT(bytes.size(), 33u);
        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(bytes.substr(12, 4), "IHDR");
        EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\x01\x90\0\0\0\xf0", 8));  // 400 x 240
        EXPECT_EQ(bytes[24], 8);  // bit depth
        EXPECT_EQ(bytes[25], 6);  // RGBA
        pictures.insert(bytes);
        if (!probes) continue;
        const auto pixel = [&](int x, int y) {
            return shell("convert '" + file.string() + "' -format '%[pixel:p{" + std::to_string(x) + "," +
                         std::to_string(y) + "}]' info:");
        };
        EXPECT_EQ(pixel(10, 120), kBlack);
        EXPECT_EQ(pixel(200, 20), c.high);
        if (c.name == "loading") {
            EXPECT_EQ(pixel(182, 124), "srgba(50,225,50,1)");
        }
    }
    EXPECT_EQ(pictures.size(), std::size(cases));  // every screen looks different
    if (!probes) ADD_FAILURE() << "no ImageMagick to read the pictures' pixels";
}

TEST_F(ShellPictureTest, TwoRunsWriteTheSameBytes) {
    for (const std::string name : {"video", "loading"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(picture(name, dir.path() / "a.png").status, 0);
        ASSERT_EQ(picture(name, dir.path() / "b.png").status, 0);
        EXPECT_EQ(test::read_file_text(dir.path() / "a.png"), test::read_file_text(dir.path() / "b.png"));
    }
}

TEST_F(ShellPictureTest, AnUnknownNameIsRefusedBeforeAnythingIsWritten) {
    const auto file = dir.path() / "none.png";
    const Run r = picture("Missions=3x", file);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: --menu: no screen Missions=3x\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(file));
    // The windowed run refuses it the same way, before any window is made.
    Options options;
    options.menu = "nowhere";
    const auto windowed = run_windowed_play(options, game);
    ASSERT_FALSE(windowed);
    EXPECT_EQ(windowed.error().message(), "--menu: no screen nowhere");
}

}  // namespace
}  // namespace halvore::app
