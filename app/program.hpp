#pragma once
// The windowed program: the Program that the window event loop drives, and the two ways into it
// from the main function.
//
// The loop, one turn at a time: the window's events, each answered by Program::window_event (raw
// mouse motion also by Program::device_event); then Program::about_to_wait, which says whether to
// draw now or sleep until a due time; then, when a redraw is due, a RedrawRequested event. The
// first turn begins with Program::resumed, which opens the window. Every answer runs under a
// guard: a panic ends the loop, and Program::exiting still runs.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/frame_times.hpp"
#include "app/options.hpp"
#include "app/play_session.hpp"
#include "app/shell_session.hpp"
#include "app/window.hpp"
#include "formats/gamefolder.hpp"
#include "platform/error.hpp"

namespace halvore::app {

// Builds the Program for the game folder, makes the event loop and runs it until it exits; the
// error that ended the run, if any.
platform::Status run_windowed_play(const Options& options, const std::filesystem::path& game_folder);

// No game folder was found: the event loop asks for it on its first resume, then plays.
platform::Status run_folder_dialog(const Options& options);
// The same with the question asked through `ui`.
platform::Status run_folder_dialog(const Options& options, formats::FolderQuestionUi& ui);

namespace program_state {
struct InShell {
    std::unique_ptr<ShellSession> shell;  // none until the first resume, and while loading
};
struct InPlay {
    std::string mission;
    std::unique_ptr<PlaySession> session;
};
struct Nothing {};
}  // namespace program_state

using ProgramState = std::variant<program_state::InShell, program_state::InPlay, program_state::Nothing>;

// What the handlers ask of the loop.
struct LoopControl {
    bool exit = false;
    bool redraw = false;                    // draw at once (poll)
    std::optional<Clock::time_point> wake;  // otherwise sleep until then
};

class Program {
public:
    static platform::Result<Program> create(const std::filesystem::path& game_folder, Options options);
    // Takes the program apart after the loop; the error that ended the run.
    static std::optional<platform::Error> finish(Program program);

    void window_event(LoopControl& loop, const WindowEvent& event);
    void device_event(LoopControl& loop, double dx, double dy);
    void resumed(LoopControl& loop);
    void about_to_wait(LoopControl& loop);
    void exiting(LoopControl& loop);

    // The window of the current state, or none.
    GameWindow* current_window();
    const ProgramState& state() const { return state_; }
    ProgramState& state() { return state_; }

    Options options;
    std::filesystem::path game_folder;
    std::optional<std::filesystem::path> dispatcher_path;
    std::optional<std::filesystem::path> save_folder;
    world::CampaignProgress progress;
    std::string last_status;
    FrameClock frame_clock;
    // The scripted keys' clock. It runs with the world's: a slow frame hands it no more than the
    // world's step cap, so that on a loaded machine each key still lands at the same point of play.
    struct ScriptClock {
        Clock::time_point last;
        double ms = 0;
    };
    std::optional<ScriptClock> keys_clock;
    std::optional<platform::Error> error;
    bool back_to_shell = false;
    bool win_recorded = false;
    bool scripted = false;

private:
    void redraw(LoopControl& loop);
    void replay_keys(LoopControl& loop, double now_ms);
    void trace_status(double now_ms);
    void frame(LoopControl& loop, const WindowEvent& event);
    void shell_frame(LoopControl& loop, ShellSession& session, const WindowEvent& event);
    void shell_redraw(LoopControl& loop, ShellSession& session);
    void apply_program_events(LoopControl& loop, std::vector<world::ShellEvent> events);
    void keep_error(platform::Error e, LoopControl& loop);
    void play_frame(LoopControl& loop, PlaySession& session, const WindowEvent& event);
    void leave_play(LoopControl& loop, PlaySession& session);
    void start_from_shell(LoopControl& loop, const std::string& path);
    void load_from_shell(LoopControl& loop, std::size_t slot);
    void enter_play(std::unique_ptr<PlaySession> session);
    void record_win();
    platform::Status return_to_shell(std::unique_ptr<GameWindow> window, const std::optional<ReturnTarget>& target);
    std::optional<bool> won_now() const;

    ProgramState state_;
};

// Leaves or enters full screen on the current state's window and remembers the choice.
void toggle_fullscreen(Program& program);
// Writes the window's settings at exit: the full-screen value when it changed since last written,
// and the windowed size when it differs from the starting one. Gives what it wrote.
struct WindowSettingsChange {
    std::optional<bool> fullscreen;
    std::optional<Size> size;
};
WindowSettingsChange save_window_size(Program& program);

// The shortest time between two drawn stages of the loading screen, and how long a stage due now
// waits after the one drawn at `last_stage`.
inline constexpr auto kLoadingStagePace = std::chrono::milliseconds(29);
Clock::duration loading_stage_wait(Clock::time_point last_stage, Clock::time_point now);

// The --trace status text of a mission: "{mission}, its play", then what the play shows.
std::string play_status_text(std::string_view mission, const PlaySession* session);

// Runs the loop over a Program until it is asked to exit.
void run_event_loop(Program& program);

}  // namespace halvore::app
