// The windowed program end to end, in a real window on a virtual X server that the test starts.
#include "app/program.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "formats/log.hpp"
#include "tests/app/opened_log.hpp"
#include "tests/support/first_light_inputs.hpp"
#include "tests/support/sound_writer.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/save/slots.hpp"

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
        // One virtual server at a time on the machine: servers starting side by side race for
        // display numbers and sockets.
        lock_ = open("/tmp/halvore-test-xvfb.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (lock_ >= 0) flock(lock_, LOCK_EX);
        // Xvfb picks a free display itself and writes its number to the pipe: tests running in
        // parallel (or other servers on the machine) never share or steal a display. Without
        // -noreset the server resets when its last client leaves, refusing connections meanwhile.
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-dpi", "96",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        for (int waited = 0; waited < 100 && number.find('\n') == std::string::npos; ++waited) {
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[16];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<std::size_t>(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) return;
        display_ = std::stoi(number);
        ready_ = true;
    }
    ~VirtualScreen() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (lock_ >= 0) close(lock_);
    }
    bool ready() const { return ready_; }
    std::string name() const { return ":" + std::to_string(display_); }

private:
    int lock_ = -1;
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
    const test_support::OpenedLog opened_log;
    ASSERT_TRUE(opened_log);
    const auto game = test::make_synthetic_install(user.path() / "game");

    Options options;
    options.trace = true;
    options.silent = true;
    options.keys.push_back({200, key_action::Fullscreen{}});
    const auto shot = user.path() / "screen.png";
    std::thread closer([&] {
        // The scripted key counts from the first frame: give a loaded machine time to open the
        // window before the 1.5 s of drawing that the checks below look at.
        const auto log_path = user.path() / "halvore.log";
        for (int i = 0; i < 300; ++i) {
            if (std::filesystem::exists(log_path) &&
                test::read_file_text(log_path).find("a window: ") != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // The menu fades in on the shell's clock; a loaded machine may show its first frames late,
        // so look again for a while before the checks below judge the last picture.
        const bool can_probe = !run("command -v convert").empty();
        for (int i = 0; i < 20; ++i) {
            run("import -display " + screen.name() + " -window root '" + shot.string() + "' 2>/dev/null");
            if (!can_probe || !std::filesystem::exists(shot) ||
                run("convert '" + shot.string() + "' -format '%[pixel:p{960,540}]' info:") == "srgb(46,86,50)")
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        // The menus read physical keys: down three times to Options and Enter; there, down to
        // Video and a held Enter's repeat, which chooses nothing.
        auto press = [](SDL_Scancode code, bool repeat) {
            SDL_Event key{};
            key.type = SDL_KEYDOWN;
            key.key.state = SDL_PRESSED;
            key.key.repeat = repeat ? 1 : 0;
            key.key.keysym.scancode = code;
            key.key.keysym.sym = SDL_GetKeyFromScancode(code);
            SDL_PushEvent(&key);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        };
        for (int i = 0; i < 3; ++i) press(SDL_SCANCODE_DOWN, false);
        press(SDL_SCANCODE_RETURN, false);
        press(SDL_SCANCODE_DOWN, false);
        press(SDL_SCANCODE_RETURN, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    testing::internal::CaptureStderr();
    const auto result = run_windowed_play(options, game);
    const std::string err = testing::internal::GetCapturedStderr();
    closer.join();
    ASSERT_TRUE(result) << result.error().report() << "\n" << err;
    EXPECT_NE(err.find("window: fullscreen true"), std::string::npos) << err;
    EXPECT_NE(err.find("ms: menus Main, on None"), std::string::npos) << err;
    EXPECT_NE(err.find("ms: menus Options, on Row(0)"), std::string::npos) << err;
    EXPECT_EQ(err.find("ms: menus Video"), std::string::npos) << err;
    const std::string log = test::read_file_text(user.path() / "halvore.log");
    EXPECT_NE(log.find("graphics: "), std::string::npos) << log;
    EXPECT_NE(log.find("a window: 1366 x 768, at 1 times the size"), std::string::npos) << log;
    EXPECT_EQ(log.find("fault:"), std::string::npos) << log;
    // The full-screen window shows the main menu: the synthetic install's Main art at the centre.
    if (!run("command -v convert").empty() && std::filesystem::exists(shot)) {
        const std::string pixel = run("convert '" + shot.string() + "' -format '%[pixel:p{960,540}]' info:");
        EXPECT_EQ(pixel, "srgb(46,86,50)");
    } else {
        ADD_FAILURE() << "no picture of the screen (ImageMagick import)";
    }
}

// The halvore program itself on the virtual screen: its status, standard error and log.
struct ExeRun {
    int status = -1;
    std::string err;
    std::string log;
    std::string ini;  // the user's Grey_3D.ini after the run
    std::array<std::string, 6> slot_names;  // the heads' names of the user's slots 1 to 6
    std::string out;    // standard output
    std::string probe;  // what the probe command printed while the program ran
    std::vector<float> heard;  // the sound output, with `heard` asked for
    std::vector<std::string> designs;  // the files of the user's units folder
};

// `probe`, when given, is a shell command run once, `probe_at_ms` after the start, with DISPLAY set
// to the virtual screen. `term_on`, when given, sends the close request once the program's standard
// error or its log holds that text, in place of after a time: the scripted keys keep the world's clock, which a
// loaded machine slows. With `heard` the program plays its sound into SDL's disk audio output
// in place of being silent.
ExeRun run_halvore(const VirtualScreen& screen, const std::vector<std::string>& args, int term_after_ms,
                   const std::string& probe = {}, int probe_at_ms = 0, const std::string& term_on = {},
                   bool heard = false) {
    test::TempDir dir;
    const auto raw = dir.path() / "sound.raw";
    const auto game = test::make_synthetic_install(dir.path() / "game");
    const auto err_file = dir.path() / "stderr.txt";
    const auto out_file = dir.path() / "stdout.txt";
    const auto user = dir.path() / "user";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", screen.name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("EGL_PLATFORM");
        setenv("ZEMVAR_USER_DIR", user.c_str(), 1);
        if (heard) {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
        }
        if (!freopen(err_file.c_str(), "w", stderr)) _exit(126);
        if (!freopen(out_file.c_str(), "w", stdout)) _exit(126);
        // Silent unless heard: the machines the tests run on have no audio output.
        std::vector<std::string> all = {HALVORE_EXE, "--game", game.string()};
        if (!heard) all.emplace_back("--silent");
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ExeRun r;
    int status = 0;
    // Runs with a test option (--keys, --trace) show no dialog. Bounded: the program is asked to close (SIGTERM becomes the window's close request), and
    // killed when it has not ended long after.
    const auto started = std::chrono::steady_clock::now();
    bool termed = false;
    bool probed = probe.empty();
    while (waitpid(pid, &status, WNOHANG) == 0) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        if (!probed && ms >= probe_at_ms) {
            r.probe = run("DISPLAY=" + screen.name() + " " + probe);
            probed = true;
        }
        // The close request goes once the window is up (its line is in the log) and has drawn a while.
        const bool due = term_on.empty() ? term_after_ms >= 0 && ms >= term_after_ms
                                         : (test::read_file_text(err_file) + test::read_file_text(user / "halvore.log"))
                                                   .find(term_on) != std::string::npos;
        if (!termed && due && test::read_file_text(user / "halvore.log").find("a window: ") != std::string::npos) {
            kill(pid, SIGTERM);
            termed = true;
        }
        if (ms > 60000 + std::max(term_after_ms, 0) + (term_on.empty() ? 0 : 120000)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = test::read_file_text(err_file);
    if (std::filesystem::exists(out_file)) r.out = test::read_file_text(out_file);
    if (std::filesystem::exists(user / "halvore.log")) r.log = test::read_file_text(user / "halvore.log");
    if (std::filesystem::exists(user / "Grey_3D.ini")) r.ini = test::read_file_text(user / "Grey_3D.ini");
    r.slot_names = world::save::list_slot_names(user / "SAVE");
    if (heard && std::filesystem::exists(raw)) r.heard = test::read_raw_floats(raw);
    if (std::filesystem::is_directory(user / "units"))
        for (const auto& entry : std::filesystem::directory_iterator(user / "units"))
            r.designs.push_back(entry.path().filename().string());
    return r;
}

TEST(ProgramWindow, TheProgramEndsAsItsLoopWasEnded) {
    VirtualScreen screen;
    ASSERT_TRUE(screen.ready()) << "no virtual X server (package xvfb)";
    {
        SCOPED_TRACE("closed by the user");
        const auto r = run_halvore(screen, {"--menu", "main", "--keys", "100:fullscreen"}, 1500);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.log.ends_with("  closed\n")) << r.log;
        EXPECT_NE(r.log.find("a window: 1366 x 768, at 1 times the size"), std::string::npos) << r.log;
        EXPECT_EQ(r.log.find("fault:"), std::string::npos) << r.log;
    }
    {
        SCOPED_TRACE("a panic in the loop");
        const auto r = run_halvore(screen, {"--menu", "main", "--trace", "--panic", "frame"}, -1);
        EXPECT_EQ(r.status, 101) << r.err;
        EXPECT_NE(r.log.find("asked for with --panic frame"), std::string::npos) << r.log;
    }
    {
        SCOPED_TRACE("a lost device");
        const auto r = run_halvore(screen, {"--menu", "main", "--trace", "--panic", "device"}, -1);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("The graphics have failed, and the game cannot go on."), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("The graphics card stopped answering."), std::string::npos) << r.err;
        EXPECT_NE(r.log.find("the graphics card is lost (Destroyed)"), std::string::npos) << r.log;
    }
}

TEST(ProgramWindow, TheShellWalksToTheOptionsKeepsASettingAndQuits) {
    VirtualScreen screen;
    ASSERT_TRUE(screen.ready()) << "no virtual X server (package xvfb)";
    // Main: down to Options; Options: down to Audio; Audio: the effects volume one step down,
    // then its OK button; Options: Video; Video: water reflections off, then its OK button;
    // Escape back to Main and on to Quit, and Yes.
    const std::string keys =
        "300:down,350:down,400:down,450:enter,600:down,650:down,700:enter,900:down,950:left,1000:down,"
        "1050:down,1100:down,1150:enter,1250:down,1300:enter,1450:down,1500:down,1550:enter,1600:down,"
        "1650:down,1700:down,1750:enter,1900:escape,2000:escape,2100:down,2150:enter";
    const auto r = run_halvore(screen, {"--trace", "--keys", keys}, -1);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.log.ends_with("  closed\n")) << r.log;
    EXPECT_EQ(r.log.find("fault:"), std::string::npos) << r.log;
    // A loaded machine may draw seldom, and the keys due by a redraw all act in it: the status
    // lines in between may not all be written, but the shell goes through the same states. The
    // first frame itself may come after the first keys, so Main's focus is not fixed here.
    EXPECT_NE(r.err.find("ms: menus Main, on "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ms: menus Quit, on Row(0), going black"), std::string::npos) << r.err;
    EXPECT_NE(r.ini.find("SFX_VOLUME=99"), std::string::npos) << r.ini;
    EXPECT_NE(r.ini.find("REFLECTIONS=0"), std::string::npos) << r.ini;
}

// Main: Start; Start: Campaigns; the first campaign, which opens on its first mission. The keys
// in the mission come seconds later: a loaded machine may take that long to build it.
constexpr const char* kStartFirstMission = "300:down,350:enter,500:down,550:enter,700:down,750:enter,900:enter";
constexpr const char* kFirstMission = "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01";

std::vector<std::string> digests(const std::string& err) {
    std::vector<std::string> out;
    const std::string mark = "world: digest ";
    for (auto at = err.find(mark); at != std::string::npos; at = err.find(mark, at + 1))
        out.push_back(err.substr(at + mark.size(), 16));
    return out;
}

TEST(ProgramWindow, AMissionFromTheMenusPlaysOpensItsGameMenuStartsAgainAndGoesBack) {
    VirtualScreen screen;
    ASSERT_TRUE(screen.ready()) << "no virtual X server (package xvfb)";
    // In the mission: Escape closes the objectives shown at its start, the next opens the game
    // menu; down four times to "Play the mission again" and Enter; the same two Escapes again,
    // down three times to "Leave the mission" (a training mission is not left to the menus) and
    // Enter.
    const std::string keys = std::string(kStartFirstMission) +
                             ",5800:escape,6000:escape,6300:down,6350:down,6400:down,6450:down,6600:enter,9400:escape,"
                             "9600:escape,9800:down,9850:down,9900:down,10000:enter";
    const auto r = run_halvore(screen, {"--trace", "--skip-briefing", "--keys", keys}, -1, {}, 0,
                               "mission left, neither won nor lost");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string mission = kFirstMission;
    EXPECT_NE(r.err.find("ms: " + mission + ", its play\n"), std::string::npos) << r.err;
    // A loaded machine draws seldom, and the keys due by one redraw all act in it: the rows the
    // menu passes through may not all be written, but what was chosen shows: the world built
    // again, and the menus on the campaign's missions, where leaving the mission goes.
    EXPECT_NE(r.err.find("ms: " + mission + ", its play, game menu on "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ms: menus Missions"), std::string::npos) << r.err;
    // Started again, the world is the one the mission started with.
    const auto d = digests(r.err);
    ASSERT_EQ(d.size(), 2u) << r.err;
    EXPECT_EQ(d[0], d[1]);
    EXPECT_NE(r.log.find("mission " + mission + ", level "), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("mission again from its start, neither won nor lost"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("mission left, neither won nor lost"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("fault:"), std::string::npos) << r.log;
}

TEST(ProgramWindow, AWonMissionIsRecordedAndItsOutcomeLeadsBackToTheMenus) {
    VirtualScreen screen;
    ASSERT_TRUE(screen.ready()) << "no virtual X server (package xvfb)";
    // The win comes with the mission (--outcome won); Escape on its outcome leaves it.
    const std::string keys = std::string(kStartFirstMission) + ",6000:escape";
    const auto r = run_halvore(screen, {"--trace", "--skip-briefing", "--outcome", "won", "--keys", keys}, -1, {},
                               0, "mission left, won, ");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string mission = kFirstMission;
    EXPECT_NE(r.err.find("ms: " + mission + ", its play, won"), std::string::npos) << r.err;
    EXPECT_NE(r.log.find("mission left, won, "), std::string::npos) << r.log;
    // Back in the menus, on the campaign's missions.
    EXPECT_NE(r.err.find("ms: menus Missions"), std::string::npos) << r.err;
    EXPECT_EQ(r.log.find("fault:"), std::string::npos) << r.log;
}

TEST(ProgramWindow, AMissionGivenOnTheCommandLineBriefsPlaysAndEndsTheRun) {
    VirtualScreen screen;
    ASSERT_TRUE(screen.ready()) << "no virtual X server (package xvfb)";
    // Escape skips the briefing; the next closes the objectives shown at the play's start, the
    // third opens the game menu, whose last row leaves the mission.
    const std::string mission = kFirstMission;
    const auto r = run_halvore(screen,
                               {"--trace", "--mission", mission, "--keys",
                                "2000:escape,3300:escape,3500:escape,3800:down,3900:down,4000:down,4100:enter"},
                               -1);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto briefing = r.err.find("ms: " + mission + ", its briefing");
    const auto play = r.err.find("ms: " + mission + ", its play\n");
    EXPECT_NE(briefing, std::string::npos) << r.err;
    EXPECT_NE(play, std::string::npos) << r.err;
    EXPECT_LT(briefing, play) << r.err;
    EXPECT_NE(r.err.find(", its play, game menu on "), std::string::npos) << r.err;
    EXPECT_NE(r.log.find("mission left, neither won nor lost"), std::string::npos) << r.log;
    EXPECT_EQ(r.err.find("ms: menus"), std::string::npos) << r.err;
}

// The mission's voices, heard through SDL's disk audio output: the briefing's welcome, and after
// it a wingman that acknowledges its order (the wingman menu, then its first row), and the
// radar's ping; the trace names each as it starts, and the output carries them.
TEST(ProgramWindow, AMissionIsHeardWelcomingAndAcknowledging) {
    VirtualScreen screen;
    ASSERT_TRUE(screen.ready()) << "no virtual X server (package xvfb)";
    const std::string mission = kFirstMission;
    const auto r = run_halvore(screen,
                               {"--trace", "--wingmen", "--mission", mission, "--keys",
                                // The briefing lasts while the voices queued before its welcome speak.
                                "6000:escape,7300:escape,7400:SCAN_TILDA,7600:SCAN_W_1,8500:escape,8800:down,"
                                "8900:down,9000:down,9100:enter"},
                               -1, {}, 0, {}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.log.find("fault:"), std::string::npos) << r.log;
    const auto welcome = r.err.find("sound: voice v_welcome.wav\n");
    const auto play = r.err.find("ms: " + mission + ", its play\n");
    ASSERT_NE(welcome, std::string::npos) << r.err;
    ASSERT_NE(play, std::string::npos) << r.err;
    EXPECT_LT(welcome, play) << r.err;
    EXPECT_NE(r.err.find("sound: voice v_yes.wav\n", play), std::string::npos) << r.err;
    // The cockpit's radar pings with the sound the mission's table gives "RADAR".
    EXPECT_NE(r.err.find("sound: once click.wav\n", play), std::string::npos) << r.err;
    // The sounds reached the output.
    float peak = 0.0f;
    for (const float v : r.heard) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.2f);
}

// A status line of the play's trace: the hero's place, its look and the rounds in flight.
struct StatusLine {
    float x = 0, y = 0, lx = 0, ly = 0, lz = 0;
    int rounds = 0;
};

std::vector<StatusLine> status_lines_of(const std::string& out) {
    std::vector<StatusLine> lines;
    for (std::size_t at = out.find("\nt "); at != std::string::npos; at = out.find("\nt ", at + 1)) {
        StatusLine l;
        const char* text = out.c_str() + at;
        const char* place = std::strstr(text, " at (");
        const char* look = std::strstr(text, " look (");
        const char* rounds = std::strstr(text, " rounds ");
        if (!place || !look || !rounds || std::sscanf(place, " at (%f, %f", &l.x, &l.y) != 2 ||
            std::sscanf(look, " look (%f, %f, %f", &l.lx, &l.ly, &l.lz) != 3 || std::sscanf(rounds, " rounds %d", &l.rounds) != 1)
            continue;
        lines.push_back(l);
    }
    return lines;
}

// "First light" played in the window by the player's inputs alone: the mouse turns the view by
// the amount moved and it stays there, and it pitches; W walks, A sidesteps, T targets, the left
// button fires; S walks back. The title carries the mission's name after one dash.
TEST(ProgramWindow, FirstLightIsPlayedByThePlayersInputs) {
    VirtualScreen screen;
    ASSERT_TRUE(screen.ready()) << "no virtual X server (package xvfb)";
    const std::string mission = kFirstMission;
    // Spread out, so that a loaded machine's slow frames still take every input. The raiders' tower
    // stands far off: the mission is not decided within the run, and the last Escape opens the game
    // menu over it until the window closes.
    const std::string keys =
        "5500:mouse:-178:0,6000:mouse:0:60,6300:mouse:0:-60,7000:SCAN_W+,9000:SCAN_A+,9300:SCAN_A-,"
        "11000:SCAN_W-,11500:SCAN_T,12000:SCAN_W_ENTER,12500:SCAN_LMOUSE+,14000:SCAN_LMOUSE-,18000:SCAN_S+,"
        "20000:SCAN_S-,26000:escape";
    // The window's title as the window system holds it, read with a UTF-8 character locale.
    const std::string probe =
        "sh -c 'for w in $(xwininfo -root -children | grep -o \"0x[0-9a-f]*\"); do "
        "LC_ALL=C.UTF-8 xprop -id $w _NET_WM_NAME WM_NAME; done'";
    const auto r = run_halvore(screen, {"--trace", "--skip-briefing", "--play-on", "--mission", mission, "--keys", keys},
                               -1, probe, 9000, ", its play, game menu on ");
    EXPECT_EQ(r.status, 0) << r.err;
    // Both title properties hold the one dash (the older one in the locale's encoding).
    const std::string title = ") = \"zemvar \u2014 Mission.01\"\n";
    EXPECT_NE(r.probe.find("_NET_WM_NAME(UTF8_STRING" + title), std::string::npos) << r.probe;
    const auto older = r.probe.find("\nWM_NAME(");
    ASSERT_NE(older, std::string::npos) << r.probe;
    EXPECT_EQ(r.probe.find('\n', older + 1), r.probe.find(title, older) + title.size() - 1) << r.probe;
    EXPECT_NE(r.log.find("neither won nor lost"), std::string::npos) << r.log;
    EXPECT_EQ(r.err.find("ms: menus"), std::string::npos) << r.err;
    EXPECT_EQ(r.log.find("fault:"), std::string::npos) << r.log;

    const std::vector<StatusLine> lines = status_lines_of(r.out);
    ASSERT_GE(lines.size(), 8u) << r.out;
    const StatusLine& first = lines.front();
    bool turned_left = false, fired = false;
    float furthest = first.y, walked = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const StatusLine& l = lines[i];
        turned_left = turned_left || l.lx < first.lx - 0.3f;
        fired = fired || l.rounds > 0;
        furthest = std::max(furthest, l.y);
        walked = std::max(walked, std::hypot(l.x - first.x, l.y - first.y));
    }
    EXPECT_TRUE(turned_left) << r.out;
    EXPECT_TRUE(fired) << r.out;
    EXPECT_GT(walked, 5.0f) << r.out;  // walked ahead
    // The turn stayed where the mouse left it: the last lines look the same way.
    const StatusLine& last = lines.back();
    EXPECT_NEAR(last.lx, lines[lines.size() - 2].lx, 1e-3f) << r.out;
    EXPECT_LT(last.lx, first.lx - 0.3f) << r.out;
    EXPECT_LT(last.y, furthest - 2.0f) << r.out;  // walked back
}

// "First light" won in the window by the player's inputs alone, the same script that wins the
// text run: the hero boards the strider, its cannon brings the raiders' tower down and the first
// objective shows done, and the win's voice is heard; with --play-on W still walks the strider
// after the win.
TEST(ProgramWindow, FirstLightIsWonByThePlayersInputs) {
    VirtualScreen screen;
    ASSERT_TRUE(screen.ready()) << "no virtual X server (package xvfb)";
    const std::string keys = std::string(test::kFirstLightWonByInputs) + ",18500:escape";
    const auto r = run_halvore(screen, {"--trace", "--skip-briefing", "--play-on", "--mission", kFirstMission, "--keys", keys},
                               -1, {}, 0, ", its play, game menu on ", true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(", its play, won"), std::string::npos) << r.err;
    EXPECT_EQ(r.log.find("fault:"), std::string::npos) << r.log;
    // The win is heard: the mission's table gives "VOICE_MISSION_COMPLETE".
    EXPECT_NE(r.err.find("sound: voice v_complete.wav\n", r.err.find(", its play\n")), std::string::npos) << r.err;
    const auto won = r.out.find("objectives Some(\"\\u{1}");
    ASSERT_NE(won, std::string::npos) << r.out;
    std::vector<float> after;
    for (auto at = r.out.find("driving object", won); at != std::string::npos; at = r.out.find("driving object", at + 1)) {
        float x = 0, y = 0;
        ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.find(" at (", at), " at (%f, %f", &x, &y), 2) << r.out;
        after.push_back(x);
    }
    ASSERT_GE(after.size(), 2u) << r.out;
    EXPECT_GT(after.back(), after.front() + 5.0f) << r.out;
}

// A robot designed by the player's clicks and keys is kept for the next play. From the command
// view (--hq) the page bar's factory row opens the factory's page, whose constructor button opens
// the designer; double clicks on the first candidate put a scout, its turret and a laser
// together; the name button and three keys name it "RAY", a click on the name box saves it to the
// user's units folder and Accept hands it to the factory. The page bar's research row opens the
// research page, where the first row's button starts a project. The game menu (the system row)
// plays the mission again, and that play's designer offers the design in its load list, read
// back from the file. The window is 1366 x 768: the interface's 640 x 480 at 1.6 times, the page
// bar at the left edge, the designer centred.
TEST(ProgramWindow, ADesignPutTogetherByClicksIsKeptForTheNextPlay) {
    VirtualScreen screen;
    ASSERT_TRUE(screen.ready()) << "no virtual X server (package xvfb)";
    const auto at = [](int ms, const std::string& what) { return std::to_string(ms) + ":" + what; };
    const auto twice = [&](int ms, const std::string& what) { return at(ms, what) + "," + at(ms, what); };
    const std::string keys =
        at(3000, "escape") + "," + at(4000, "click:32:389") + "," + at(5000, "click:130:256") + "," +
        twice(6000, "click:315:120") + "," + twice(6600, "click:315:120") + "," + twice(7200, "click:315:120") + "," +
        at(7800, "click:635:739") + "," + at(8000, "SCAN_R") + "," + at(8100, "SCAN_A") + "," + at(8200, "SCAN_Y") + "," +
        at(8500, "click:683:672") + "," + at(9000, "click:512:739") + "," + at(9200, "click:112:211") + "," +
        at(9350, "click:541:255") + "," + at(9500, "click:32:304") + "," +
        at(10000, "click:112:301") + "," + at(10500, "click:32:704") + "," + at(10800, "down") + "," +
        at(10900, "down") + "," + at(11000, "down") + "," + at(11100, "down") + "," + at(11300, "enter") + "," +
        at(14000, "escape") + "," + at(15000, "click:32:389") + "," + at(16000, "click:130:256") + "," +
        at(17000, "click:683:739");
    const auto r = run_halvore(screen, {"--trace", "--skip-briefing", "--hq", "--mission", kFirstMission, "--keys", keys},
                               -1, {}, 0, ", load list [");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.log.find("fault:"), std::string::npos) << r.log;
    const auto named = r.err.find(", designer on tab 2, acceptable, naming \"RAY\"\n");
    ASSERT_NE(named, std::string::npos) << r.err;
    // Saved, the name entry closes; accepted, the designer closes.
    const auto saved = r.err.find(", designer on tab 2, acceptable\n", named);
    ASSERT_NE(saved, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", its play\n", saved), std::string::npos) << r.err;
    EXPECT_EQ(r.designs, std::vector<std::string>{"RAY.dat"});
    // The factory page's first project, then its build button: the factory takes the accepted
    // design up under the name it registered it by.
    EXPECT_NE(r.err.find(", building UNITS\\bld_unit_", saved), std::string::npos) << r.err;
    // The research page's first row takes the strider's chassis up while the factory builds.
    EXPECT_NE(r.err.find(", its play, researching CH_STRIDER, building UNITS\\bld_unit_", saved), std::string::npos)
        << r.err;
    const auto again = r.err.find("game menu on Play the mission again", saved);
    ASSERT_NE(again, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", designer on tab 0, load list [RAY]\n", again), std::string::npos) << r.err;
}

// The quick-save key writes slot 7; the quick-load key takes the mission up again from it in the
// same window, and the new session (its objectives shown at its start) plays on until the game
// menu leaves it.
TEST(ProgramWindow, AQuickSaveIsQuickLoadedInTheRunningWindow) {
    VirtualScreen screen;
    ASSERT_TRUE(screen.ready()) << "no virtual X server (package xvfb)";
    const std::string mission = "MISSIONS/Single.01";  // the campaign's first missions are training: never saved
    const auto r = run_halvore(screen,
                               {"--trace", "--skip-briefing", "--mission", mission, "--keys",
                                "2000:escape,2500:SCAN_F7,3500:SCAN_F8,5000:escape,5200:escape,5300:down,5400:down,"
                                "5500:down,5600:enter"},
                               -1);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.log.find("saved in slot 7, "), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("taken up from a save of halvore "), std::string::npos) << r.log;
    EXPECT_LT(r.log.find("saved in slot 7, "), r.log.find("taken up from a save of halvore ")) << r.log;
    EXPECT_NE(r.log.find("mission left, neither won nor lost"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("fault:"), std::string::npos) << r.log;
}

// The game menu's save page: the second row opens it on the six slots, down chooses slot 1,
// Enter starts its name, two keys type "R1" and Enter saves; the menu stays, down to "Leave to
// the menus" and Enter. The menus open on the load screen, where down and Enter take the game up
// again from slot 1.
TEST(ProgramWindow, TheGameMenuSavesIntoASlotUnderATypedNameAndTheLoadScreenTakesItUp) {
    VirtualScreen screen;
    ASSERT_TRUE(screen.ready()) << "no virtual X server (package xvfb)";
    const std::string mission = "MISSIONS/Single.01";
    const auto r = run_halvore(screen,
                               // The keys count from the window's opening, and the mission
                               // loads before its play: seconds on a loaded machine.
                               {"--trace", "--skip-briefing", "--mission", mission, "--keys",
                                "3500:escape,4000:escape,4300:down,4500:enter,4800:down,5000:enter,5200:SCAN_R,"
                                "5300:SCAN_1,5500:enter,5900:down,6100:enter,6700:down,6900:enter"},
                               -1, {}, 0, "taken up from a save of halvore ");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(", its play, game menu on Save the game, save page"), std::string::npos) << r.err;
    const auto saved = r.log.find("saved in slot 1, ");
    EXPECT_NE(saved, std::string::npos) << r.log;
    EXPECT_EQ(r.slot_names, (std::array<std::string, 6>{"R1", "", "", "", "", ""}));
    EXPECT_NE(r.log.find("mission left, neither won nor lost"), std::string::npos) << r.log;
    EXPECT_NE(r.err.find("ms: menus Load, on Row(0), going black"), std::string::npos) << r.err;
    EXPECT_NE(r.log.find("taken up from a save of halvore ", saved), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("fault:"), std::string::npos) << r.log;
}

// The question for the game folder, answered by the test.
struct ScriptedQuestion final : formats::FolderQuestionUi {
    std::vector<std::optional<std::filesystem::path>> answers;
    std::vector<std::string> boxes, titles;
    void show_box(platform::MessageLevel, std::string_view title, std::string_view) override {
        boxes.emplace_back(title);
    }
    std::optional<std::filesystem::path> pick_folder(std::string_view title) override {
        titles.emplace_back(title);
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

// A virtual screen, a user folder with its log, and a library folder with a game below it.
class FolderQuestionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(screen.ready()) << "no virtual X server (package xvfb)";
        setenv("DISPLAY", screen.name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("EGL_PLATFORM");
        setenv("ZEMVAR_USER_DIR", (dir.path() / "user").c_str(), 1);
        log.emplace();
        ASSERT_TRUE(*log);
        test::make_synthetic_install(dir.path() / "library/game");
    }
    VirtualScreen screen;
    test::TempDir dir;
    std::optional<test_support::OpenedLog> log;
};

TEST_F(FolderQuestionTest, CancelledAfterAWrongFolderEndsQuietly) {
    ScriptedQuestion question;
    question.answers = {dir.path()};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(run_folder_dialog(Options{}, question));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(question.boxes,
              (std::vector<std::string>{"Where is Zemvar: Grey Frontier?", "The game is not in that folder"}));
    EXPECT_EQ(question.titles.size(), 2u);
    EXPECT_NE(err.find("no folder was chosen for the game"), std::string::npos) << err;
}

TEST_F(FolderQuestionTest, ALibraryFolderWithTheGameBelowItPlays) {
    ScriptedQuestion question;
    question.answers = {dir.path() / "library"};
    std::thread closer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    const auto result = run_folder_dialog(Options{}, question);
    closer.join();
    EXPECT_TRUE(result) << result.error().report();
    const std::string log = test::read_file_text(dir.path() / "user/halvore.log");
    EXPECT_NE(log.find("game: " + (dir.path() / "library/game").string()), std::string::npos) << log;
    EXPECT_NE(log.find("a window: "), std::string::npos) << log;
    EXPECT_EQ(formats::remembered_game_folder(), dir.path() / "library/game");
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
