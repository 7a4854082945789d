// The windowed program end to end, in a real window on a virtual X server that the test starts.
#include "app/program.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "formats/log.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::app {
namespace {

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[512];
        while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
        pclose(pipe);
    }
    return out;
}

// An Xvfb server of its own for the test, stopped at the end.
class VirtualScreen {
public:
    VirtualScreen() {
        if (run("command -v Xvfb").empty()) return;
        display_ = 90 + static_cast<int>(getpid() % 400);
        pid_ = fork();
        if (pid_ == 0) {
            const std::string name = ":" + std::to_string(display_);
            execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1920x1080x24", "-dpi", "96", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display_);
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ready_ = std::filesystem::exists(socket);
    }
    ~VirtualScreen() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }
    std::string name() const { return ":" + std::to_string(display_); }

private:
    pid_t pid_ = -1;
    int display_ = 0;
    bool ready_ = false;
};

TEST(ProgramWindow, OpensDrawsTogglesFullScreenAndClosesCleanly) {
    VirtualScreen screen;
    ASSERT_TRUE(screen.ready()) << "no virtual X server (package xvfb)";
    setenv("DISPLAY", screen.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("EGL_PLATFORM");
    test::TempDir user;
    setenv("ZEMVAR_USER_DIR", user.path().c_str(), 1);
    ASSERT_TRUE(formats::open_log());

    Options options;
    options.trace = true;
    options.keys.push_back({200, key_action::Fullscreen{}});
    const auto shot = user.path() / "screen.png";
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        run("import -display " + screen.name() + " -window root '" + shot.string() + "' 2>/dev/null");
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    testing::internal::CaptureStderr();
    const auto result = run_windowed_play(options, user.path());
    const std::string err = testing::internal::GetCapturedStderr();
    closer.join();
    ASSERT_TRUE(result) << result.error().report() << "\n" << err;
    EXPECT_NE(err.find("window: fullscreen true"), std::string::npos) << err;
    EXPECT_NE(err.find("ms: menus Main, on None"), std::string::npos) << err;
    const std::string log = test::read_file_text(user.path() / "halvore.log");
    EXPECT_NE(log.find("graphics: "), std::string::npos) << log;
    EXPECT_NE(log.find("a window: 1366 x 768, at 1 times the size"), std::string::npos) << log;
    EXPECT_EQ(log.find("fault:"), std::string::npos) << log;
    // The full-screen window shows the same cleared frame as a headless capture: (13, 15, 20).
    if (!run("command -v convert").empty() && std::filesystem::exists(shot)) {
        const std::string pixel = run("convert '" + shot.string() + "' -format '%[pixel:p{960,540}]' info:");
        EXPECT_EQ(pixel, "srgb(13,15,20)");
    } else {
        ADD_FAILURE() << "no picture of the screen (ImageMagick import)";
    }
}

TEST(ProgramWindow, NoScreenIsReported) {
    setenv("DISPLAY", ":1999", 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const auto result = create_event_loop();
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "halvore found no screen to open its window on.");
    EXPECT_EQ(result.error().causes().size(), 1u);
}

}  // namespace
}  // namespace halvore::app
