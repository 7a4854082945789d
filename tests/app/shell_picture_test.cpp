// The shell picture run of the program itself: one PNG per screen name, the same bytes every time,
// and the refusal of an unknown name before any drawing. Each picture is a process of its own, as
// a person would run it (the software GPU driver keeps memory for every device a process opens).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "app/program.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::app {
namespace {

std::string shell(const std::string& command, int* status = nullptr) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[512];
        while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
        const int end = pclose(pipe);
        if (status) *status = WIFEXITED(end) ? WEXITSTATUS(end) : -1;
    }
    return out;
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
                          " --menu '" + name + "' --screenshot " + quoted(file) + " --size 320x240 2>" + quoted(err),
                      &r.status);
        r.err = test::read_file_text(err);
        return r;
    }

    test::TempDir dir;
    test::ScopedEnv env{{"ZEMVAR_USER_DIR", (dir.path() / "user").c_str()}};
    std::filesystem::path game;
};

TEST_F(ShellPictureTest, EveryScreenNameGivesItsPicture) {
    const bool probes = !shell("command -v convert").empty();
    for (const std::string name : {"main", "start", "campaigns", "missions=0", "singles", "load", "options", "video",
                                   "audio", "controls", "quit", "loading"}) {
        SCOPED_TRACE(name);
        const auto file = dir.path() / (name + ".png");
        const Run r = picture(name, file);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");  // no fault, of the GPU's or another
        EXPECT_EQ(r.out, "wrote " + file.string() + "\n");
        const std::string bytes = test::read_file_text(file);
        ASSERT_GT(bytes.size(), 33u);
        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(bytes.substr(12, 4), "IHDR");
        EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\x01\x40\0\0\0\xf0", 8));  // 320 x 240
        EXPECT_EQ(bytes[24], 8);  // bit depth
        EXPECT_EQ(bytes[25], 6);  // RGBA
        if (probes) {
            // Until the menus' art is drawn the picture is the renderer's cleared frame.
            const std::string pixel = shell("convert '" + file.string() + "' -format '%[pixel:p{160,120}]' info:");
            EXPECT_EQ(pixel, "srgba(13,15,20,1)");
        }
    }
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
