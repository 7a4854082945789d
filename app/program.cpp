/*
 * Runs the game's window loop and moves the program between the menus, a mission and a final empty
 * state. Program::create builds the state without a window; drive_loop calls resumed once to make
 * the window, then turns SDL events into calls until an answer sets loop.exit. Each full turn ends
 * in about_to_wait, which asks for a redraw or a wake time; a redraw replays the scripted keys now
 * due and passes a frame to the shell or the play. state_ owns the session and through it the
 * window, so pointers into either are fetched again after a step that can replace the state.
 */
#include "app/program.hpp"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "app/crash.hpp"
#include "app/slots.hpp"
#include "formats/gamefolder.hpp"
#include "formats/log.hpp"
#include "formats/notices.hpp"
#include "platform/panic.hpp"
#include "world/save/container.hpp"
#include "world/keys/settings.hpp"

namespace halvore::app {
namespace {

// Joins the call operators of several lambdas into one overload set, from which std::visit picks
// by the type the variant holds.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

using namespace program_state;

// Added as context when the window cannot be created; that error ends the run.
constexpr const char* kCannotDraw =
    "halvore cannot draw on this computer. It needs a graphics card that has Direct3D 12 or Vulkan, and the card's "
    "own driver: installing the newest one from its maker is the first thing to try.";
// Posted as a notice when the adapter is a CPU one; the game goes on with it.
constexpr const char* kSoftwareAdapter =
    "No graphics card could be used, so the processor draws the game, and slowly. Installing the card's own driver "
    "is the first thing to try.";

// --menu wins over the rest, even a mission. Otherwise a mission, or any one of the options below,
// goes straight to play; ticks counts as given once it is not 0. A load is not among them, so
// create tests it separately, and scripted keys alone leave the run in the menus.
bool starts_in_shell(const Options& o) {
    if (o.menu) return true;
    if (o.mission) return false;
    return !(o.fly || o.headless || o.screenshot || o.frames || o.face || o.at || o.pod || o.drive || o.hq || o.take ||
             o.build || o.capture || o.wingmen || o.ticks != 0 || !o.hold.empty() || !o.taps.empty());
}

// Starts from the stored window settings and lets the command line override the mode. Without a
// stored size has_size is left alone.
WindowParams window_params(const Options& o) {
    WindowParams params;
    const world::WindowSettings settings = world::read_window_settings();
    if (settings.size) {
        params.has_size = true;
        params.width = settings.size->first;
        params.height = settings.size->second;
    }
    // kWindowModeNotGiven has to be told apart from a windowed mode, or a plain start would
    // override the stored fullscreen choice.
    if (o.window_mode != kWindowModeNotGiven)
        params.fullscreen = o.window_mode == kFullscreen;
    else
        params.fullscreen = settings.mode == world::WindowSettings::kFullScreen;
    // Traced runs and those with scripted keys, held keys or mouse drift ask for no throttle:
    // about_to_wait then redraws a drawable window with or without the focus, so such a run does
    // not slow down behind another window.
    params.throttle = !(o.trace || !o.keys.empty() || !o.hold.empty() || o.mouse.x != 0 || o.mouse.y != 0);
    return params;
}

// One answer to the loop under the panic guard: a panic asks the loop to exit. Once the main
// thread has panicked, every answer only asks that again.
template <class F>
void guarded(LoopControl& loop, F&& answer) {
    if (main_thread_panicked()) {
        loop.exit = true;
        return;
    }
    if (!guard_panics(std::forward<F>(answer))) loop.exit = true;
}

}  // namespace

// Does the work that needs no window, so a bad screen name or a mission that does not load is
// returned as an error before one is opened. The options are moved in last because the lines
// before still read them.
platform::Result<Program> Program::create(const std::filesystem::path& game_folder, Options options) {
    formats::log_line("game: {}", game_folder.string());
    formats::notice_game_not_whole(game_folder);
    Program p;
    if (options.menu && !parse_screen_name(*options.menu)) return platform::fail("--menu: no screen " + *options.menu);
    const bool in_shell = starts_in_shell(options) && !options.load;
    if (in_shell) {
        p.state_ = InShell{};
    } else {
        // Built before p takes its place in the play state: on failure the macro returns the error
        // and p is simply dropped.
        HV_TRY_ASSIGN(std::unique_ptr<PlaySession> session, start_play(game_folder, options));
        std::string mission = session->mission_path;
        p.state_ = InPlay{std::move(mission), std::move(session)};
    }
    p.game_folder = game_folder;
    p.save_folder = formats::user_path("SAVE");
    p.dispatcher_path = world::dispatcher_path(game_folder, options.save_to_game);
    p.progress = world::read_dispatcher(p.dispatcher_path);
    if (options.all_missions) p.progress.all_available = true;
    p.back_to_shell = in_shell;
    // Kept as a flag of its own because replay_keys erases each key as it runs; an empty list
    // later on does not mean that the run was unscripted.
    p.scripted = !options.keys.empty();
    p.options = std::move(options);
    return p;
}

// Takes the program by value, so whatever it still owns is destroyed before the caller goes on to
// SDL_Quit.
std::optional<platform::Error> Program::finish(Program program) { return std::move(program.error); }

// Null in the empty state, while a shell or session is absent, and before a session has its view.
// The pointer is borrowed from state_ and dies with the session, so ask again after a call that
// can change the state.
GameWindow* Program::current_window() {
    if (auto* shell = std::get_if<InShell>(&state_)) return shell->shell ? shell->shell->window.get() : nullptr;
    if (auto* play = std::get_if<InPlay>(&state_)) return play->session ? play->session->view.get() : nullptr;
    return nullptr;
}

// Only stores the error and asks for the exit; the loop still runs exiting, and finish hands the
// error to the caller.
void Program::keep_error(platform::Error e, LoopControl& loop) {
    error = std::move(e);
    loop.exit = true;
}

// Acts only when the state is waiting for its window: a shell not yet opened, or a session without
// a view. Called again afterwards it returns at once, so a second window is never made over the
// first.
void Program::resumed(LoopControl& loop) {
    auto* shell = std::get_if<InShell>(&state_);
    auto* play = std::get_if<InPlay>(&state_);
    if (!(shell && !shell->shell) && !(play && play->session && !play->session->view)) return;
    auto window = create_window("zemvar", window_params(options));
    if (!window) return keep_error(std::move(window.error()).context(kCannotDraw), loop);
    if ((*window)->gpu().adapter_info.kind == wgpu::adapter_type::CPU) formats::post_notice(kSoftwareAdapter);
    // Script times count from here and not from the program's start, so the time a mission took to
    // load does not use up the first keys' delays.
    keys_clock = ScriptClock{Clock::now()};
    if (shell) {
        auto opened = open_shell(game_folder, options, std::move(*window), progress, std::nullopt);
        if (!opened) return keep_error(std::move(opened.error()), loop);
        world::set_saved_games_list((*opened)->shell,
                                    fill_save_slot_labels(save_folder, game_folder, 0, world::save::slot_count));
        shell->shell = std::move(*opened);
    } else {
        PlaySession& session = *play->session;
        GameWindow& w = **window;
        // The new renderer is made for the format the window's present one draws to. It gets its
        // fonts before the window takes it, and the window moves into the session last, since w
        // refers to it until then.
        render::Renderer renderer = prepare_play_scene(session, w.gpu(), w.renderer().target_format());
        if (auto hud = prepare_play_hud(session, renderer, w.gpu()); !hud) return keep_error(std::move(hud.error()), loop);
        w.set_renderer(std::move(renderer));
        attach_view(session, std::move(*window));
    }
}

// A close request ends the loop before anything else sees it. Other events go to the window first,
// which may use them up or ask for a fullscreen switch; what it passes on reaches the state, with
// redraws going through redraw for the script and the tracing.
void Program::window_event(LoopControl& loop, const WindowEvent& event) {
    if (event.kind == WindowEventKind::CloseRequested) {
        loop.exit = true;
        return;
    }
    if (event.kind == WindowEventKind::Resized && options.trace) {
        GameWindow* w = current_window();
        fmt::print(stderr, "window: {}x{}, {}\n", event.width, event.height,
                   w && w->is_fullscreen() ? "fullscreen" : "a window");
    }
    if (GameWindow* w = current_window()) {
        switch (w->handle_event(event)) {
            case WindowEventUse::ToggleFullscreen: toggle_fullscreen(*this); return;
            case WindowEventUse::Consumed: return;
            case WindowEventUse::PassOn: break;
        }
    }
    if (event.kind != WindowEventKind::RedrawRequested) {
        frame(loop, event);
        return;
    }
    redraw(loop);
}

void Program::redraw(LoopControl& loop) {
    const Clock::time_point frame_start = Clock::now();
    if (options.panic && *options.panic == "device") {
        // Cleared before the device is destroyed, so this happens once, and run_panic_switch below
        // finds the option empty.
        options.panic.reset();
        if (GameWindow* w = current_window()) w->gpu().api->DeviceDestroy(w->gpu().device);
    }
    run_panic_switch(options.panic, false);
    if (keys_clock) {
        const Clock::time_point now = Clock::now();
        const double elapsed = std::chrono::duration<double, std::milli>(now - keys_clock->last).count();
        keys_clock->last = now;
        // The script's clock is a sum of capped frame times, not wall time. After a 900 ms stall
        // it moves on by 250 ms, the same cap the play's step accumulator has, so the keys do not
        // run ahead of the world.
        keys_clock->ms += std::clamp(elapsed, 0.0, kStepCapMs);
        const double now_ms = keys_clock->ms;
        replay_keys(loop, now_ms);
        if (options.trace) trace_status(now_ms);
    }
    // A pointer place set but not yet announced is passed on before the drawing, so this frame
    // already uses it. It goes to frame directly and so bypasses the window's own event handling.
    if (GameWindow* w = current_window(); w && w->pointer_return && w->return_set) {
        w->return_set = false;
        WindowEvent moved{WindowEventKind::CursorMoved};
        moved.x = w->pointer_return->first;
        moved.y = w->pointer_return->second;
        frame(loop, moved);
    }
    frame(loop, WindowEvent{WindowEventKind::RedrawRequested});
    // The window is looked up again because the frame may have replaced the state. The exchange
    // empties acquire_time, so the next line counts only its own frame's wait.
    if (GameWindow* w = current_window(); w && options.trace) {
        const Clock::duration acquired = std::exchange(w->acquire_time, {});
        if (const auto line = frame_time_line(frame_clock, frame_start, acquired)) fmt::print(stderr, "{}\n", *line);
    }
}

// Runs every entry that is due, so with keys at 100 and 120 ms and the clock at 130 both go in one
// call. Only the front is tested: the list has to be in order of time, as a later entry in front
// holds back those behind it.
void Program::replay_keys(LoopControl& loop, double now_ms) {
    while (!options.keys.empty() && now_ms >= options.keys.front().at_ms) {
        // Copied and erased before it acts: a reference would not survive the erase, and the
        // action can call back into window_event.
        const ScriptedKey entry = options.keys.front();
        options.keys.erase(options.keys.begin());
        // One case per action and no catch-all, so that a new action fails to compile here.
        // Presses go to the play once it exists.
        std::visit(Overloaded{
                       [&](const key_action::Fullscreen&) { toggle_fullscreen(*this); },
                       [&](const key_action::Menu& menu) {
                           if (auto* in = std::get_if<InShell>(&state_); in && in->shell)
                               world::shell_key_input(in->shell->shell, to_shell_key(menu.key));
                           // In a mission Escape acts as the Escape key does, and the other menu
                           // keys choose in the game menu.
                           if (auto* play = std::get_if<InPlay>(&state_); play && play->session) {
                               if (menu.key == ShellKey::Escape)
                                   play_escape(*play->session);
                               else
                                   game_menu_key(*play->session, menu.key);
                           }
                       },
                       [&](const key_action::Press& press) {
                           if (auto* play = std::get_if<InPlay>(&state_); play && play->session) {
                               // Down and up come in the same pass, before the frame's steps run.
                               // A key that has to stay down across steps needs a Hold entry for
                               // each end.
                               play_key(*play->session, press.key, true);
                               play_key(*play->session, press.key, false);
                           }
                       },
                       [&](const key_action::Hold& hold) {
                           if (auto* play = std::get_if<InPlay>(&state_); play && play->session)
                               play_key(*play->session, hold.key, hold.down);
                       },
                       [&](const key_action::Move& move) {
                           if (auto* play = std::get_if<InPlay>(&state_); play && play->session)
                               scripted_mouse_motion(*play->session, move.dx, move.dy);
                       },
                       // A click comes as the window's own events do, to the shell or the play alike.
                       [&](const key_action::Click& click) {
                           WindowEvent moved{WindowEventKind::CursorMoved};
                           moved.x = click.x;
                           moved.y = click.y;
                           window_event(loop, moved);
                           for (const bool pressed : {true, false}) {
                               WindowEvent button{WindowEventKind::MouseInput};
                               button.button = SDL_BUTTON_LEFT;
                               button.flag = pressed;
                               window_event(loop, button);
                           }
                       },
                   },
                   entry.action);
    }
}

// Prints only when the text differs from the last one printed, so a state that stands still for
// hundreds of redraws gives one line.
void Program::trace_status(double now_ms) {
    std::string text = "nothing";
    if (auto* shell = std::get_if<InShell>(&state_); shell && shell->shell)
        text = shell_status_text(shell->shell->shell);
    else if (auto* play = std::get_if<InPlay>(&state_))
        text = play_status_text(play->mission, play->session.get());
    if (text == last_status) return;
    fmt::print(stderr, "{:7.0f} ms: {}\n", now_ms, text);
    last_status = text;
}

// The session an event goes to may be gone when its call returns, which is why the last test reads
// state_ afresh and leaves the local pointers alone.
void Program::frame(LoopControl& loop, const WindowEvent& event) {
    if (auto* in = std::get_if<InShell>(&state_)) {
        // Without a shell a mission is being started or a game loaded: the event is dropped.
        if (in->shell) shell_frame(loop, *in->shell, event);
    } else if (auto* play = std::get_if<InPlay>(&state_)) {
        if (play->session) play_frame(loop, *play->session, event);
    }
    // A frame that left nothing to run ends the loop here, whichever of the two branches caused
    // it.
    if (std::holds_alternative<Nothing>(state_)) loop.exit = true;
}

void Program::shell_frame(LoopControl& loop, ShellSession& session, const WindowEvent& event) {
    if (!scripted && shell_capture_input(session, event)) return;
    GameWindow& w = *session.window;
    world::Shell& shell = session.shell;
    const Size surface = w.client_size();
    switch (event.kind) {
        case WindowEventKind::Resized:
            // The sizes come from windowed_size and not from the event. While the Video screen is
            // open only the edited copy follows, so a resize there, such as one from a preview,
            // leaves the settings in shell.video as they were.
            shell.edited_video.width = w.windowed_size.width;
            shell.edited_video.height = w.windowed_size.height;
            if (shell.screen.kind != world::ShellScreenKind::Video) {
                shell.video.width = w.windowed_size.width;
                shell.video.height = w.windowed_size.height;
            }
            return;
        case WindowEventKind::Moved:
            // The sizes offered follow the monitor the window is on.
            shell.display_modes = shell_display_modes(w);
            return;
        case WindowEventKind::KeyboardInput: {
            // Physical keys, as the menus read them whatever the keyboard's layout.
            if (!event.flag || event.scancode == SDL_SCANCODE_UNKNOWN) return;
            std::optional<world::ShellKey> key;
            switch (event.scancode) {
                case SDL_SCANCODE_UP: key = world::ShellKey::Up; break;
                case SDL_SCANCODE_DOWN: key = world::ShellKey::Down; break;
                case SDL_SCANCODE_LEFT: key = world::ShellKey::Left; break;
                case SDL_SCANCODE_RIGHT: key = world::ShellKey::Right; break;
                default: break;
            }
            // Arrows repeat while held; a held Enter does not choose again.
            if (!key && event.repeat) return;
            if (!key && (event.scancode == SDL_SCANCODE_RETURN || event.scancode == SDL_SCANCODE_SPACE ||
                         event.scancode == SDL_SCANCODE_KP_ENTER))
                key = world::ShellKey::Activate;
            if (!key && event.scancode == SDL_SCANCODE_ESCAPE) key = world::ShellKey::Back;
            if (key) world::shell_key_input(shell, *key);
            return;
        }
        case WindowEventKind::CursorMoved:
            if (!scripted)
                shell_pointer_moved(session, {static_cast<float>(event.x), static_cast<float>(event.y)}, surface.width,
                                    surface.height);
            return;
        case WindowEventKind::CursorLeft: session.pointer_known = false; return;
        case WindowEventKind::MouseInput:
            if (!scripted && event.button == SDL_BUTTON_LEFT)
                shell_left_button(session, event.flag, surface.width, surface.height);
            return;
        case WindowEventKind::RedrawRequested: shell_redraw(loop, session); return;
        default: return;
    }
}

void Program::shell_redraw(LoopControl& loop, ShellSession& session) {
    GameWindow& w = *session.window;
    w.set_grab(w.wants_held_pointer() ? 2 : 0);
    const Size surface = w.client_size();
    draw_shell_frame(session, w.renderer(), w.gpu(), surface.width, surface.height);
    w.draw_and_present(render::kIdentity);
    // Has to stay last: starting a mission or quitting can replace state_ and destroy this
    // session, after which session, w and the shell must not be touched.
    apply_program_events(loop, apply_shell_events(session));
}

// The events come by value, since handling one can destroy the shell they came from.
void Program::apply_program_events(LoopControl& loop, std::vector<world::ShellEvent> events) {
    namespace ev = world::shell_event;
    for (world::ShellEvent& event : events) {
        // Looked up for each event: once one of them has taken the program out of the shell,
        // session is null and later previews, starts and loads in the same batch do nothing.
        auto* in = std::get_if<InShell>(&state_);
        ShellSession* session = in && in->shell ? in->shell.get() : nullptr;
        // A preview changes the window only; accepting does the same and also writes the settings,
        // so a preview that is given up leaves no trace on disk.
        if (const auto* preview = std::get_if<ev::VideoPreview>(&event)) {
            if (session) session->window->set_display_mode(preview->video.fullscreen, preview->video.width,
                                                           preview->video.height);
        } else if (const auto* accepted = std::get_if<ev::VideoAccepted>(&event)) {
            if (session) session->window->set_display_mode(accepted->video.fullscreen, accepted->video.width,
                                                           accepted->video.height);
            if (auto written = world::write_video_settings(accepted->video); !written)
                formats::notice_setting_not_kept("the picture's settings", written.error());
        } else if (const auto* start = std::get_if<ev::StartMission>(&event)) {
            if (session) start_from_shell(loop, start->path);
        } else if (const auto* load = std::get_if<ev::LoadGame>(&event)) {
            if (session) load_from_shell(loop, load->slot);
        } else if (std::holds_alternative<ev::QuitGame>(event)) {
            // The size is saved while the window still exists. With the state emptied
            // current_window gives null, so the second save in exiting returns without writing.
            save_window_size(*this);
            state_ = Nothing{};
            loop.exit = true;
        }
        // The shell's own events (sounds, audio, settings, keys) were acted on before.
    }
}

// Raw mouse motion. While the window keeps a return place for the pointer, the motion moves that
// place and is announced as a CursorMoved; a running play also gets the raw dx and dy, unscaled.
void Program::device_event(LoopControl& loop, double dx, double dy) {
    GameWindow* w = current_window();
    if (w) {
        // The flag marks a warp of the pointer: one motion is kept out of the return place and the
        // flag is spent.
        if (w->pointer_warped) {
            w->pointer_warped = false;
        } else if (w->pointer_return) {
            const double s = w->scale_factor();
            const Size client = w->client_size();
            // The upper bound is held at 0 because a client width of 0 would make it -1, and
            // std::clamp is undefined when the low bound exceeds the high one.
            auto clamp = [](double v, double hi) { return std::clamp(v, 0.0, std::max(hi, 0.0)); };
            // Motion is scaled to window pixels and kept inside the client area. With a scale of
            // 1.5 and a width of 1280, a place at x 1270 moved by 20 would reach 1300 and stops at
            // 1279.
            w->pointer_return = std::pair{clamp(w->pointer_return->first + dx * s, client.width - 1.0),
                                          clamp(w->pointer_return->second + dy * s, client.height - 1.0)};
            w->return_set = true;
        }
        if (w->pointer_return && w->return_set) {
            w->return_set = false;
            WindowEvent moved{WindowEventKind::CursorMoved};
            moved.x = w->pointer_return->first;
            moved.y = w->pointer_return->second;
            frame(loop, moved);
        }
    }
    if (auto* play = std::get_if<InPlay>(&state_); play && play->session) play_mouse_motion(*play->session, dx, dy);
}

// Ends each turn: shows a pending crash message, stops on a GPU failure, then asks for a redraw
// now or sets the time to wake. Without a window it sets neither, and drive_loop waits up to 16 ms
// for an event.
void Program::about_to_wait(LoopControl& loop) {
    if (crash_message_state().first == CrashState::Pending) {
        GameWindow* w = current_window();
        if (auto* play = std::get_if<InPlay>(&state_); play && play->session) {
            if (w) {
                w->set_grab(0);
                w->pointer_shown = true;
            }
            // The session keeps its own record of the capture, which releasing the window's grab
            // does not change. Held keys are forgotten as well, because their releases may go to
            // the message box and would leave them stuck down.
            play->session->mouse_captured = false;
            forget_held_input(*play->session);
        }
        if (w && crash_dialogs_enabled())
            w->release_for_crash_message([] { show_crash_message(); });
        else
            show_crash_message();
    }
    if (std::holds_alternative<Nothing>(state_)) {
        loop.exit = true;
        return;
    }
    GameWindow* w = current_window();
    if (!w) return;
    w->restore_windowed_size();
    if (auto failure = w->gpu_watch.events->failure()) return keep_error(error_graphics_failed(*failure), loop);
    const auto now = Clock::now();
    const bool drawable = w->can_draw();
    Clock::time_point due;
    // Throttled, a focused drawable window redraws every turn, an unfocused one every 100 ms and a
    // focused one that cannot be drawn every 16 ms. An unfocused window last redrawn 30 ms ago
    // therefore wakes in 70.
    if (w->throttle) {
        if (w->focused && drawable) {
            loop.redraw = true;
            return;
        }
        due = w->last_redraw + std::chrono::milliseconds(w->focused ? 16 : 100);
    } else {
        // Unthrottled, the focus plays no part. A window that cannot be drawn still gets a redraw
        // every 16 ms, so the script and the frames go on.
        if (drawable) {
            loop.redraw = true;
            return;
        }
        due = w->last_redraw + std::chrono::milliseconds(16);
    }
    if (due <= now)
        loop.redraw = true;
    else
        loop.wake = due;
}

void Program::exiting(LoopControl&) {
    // The win, the window size and the log line all read the state, so they come before it is
    // emptied. Comparing with true leaves out both a lost mission and an undecided one.
    if (won_now() == true) record_win();
    save_window_size(*this);
    if (auto* play = std::get_if<InPlay>(&state_); play && play->session)
        formats::log_line("mission closed with the window, {}", outcome_text(*play->session));
    // Destroys the session and its window here, while SDL is still running.
    state_ = Nothing{};
}

void toggle_fullscreen(Program& program) {
    GameWindow* w = program.current_window();
    if (!w) return;
    const bool now_full = w->flip_fullscreen();
    // Noted as saved because the mode is written just below; save_window_size then sees no change
    // of mode at the exit.
    w->saved_fullscreen = now_full;
    w->super_down = false;
    if (program.options.trace) fmt::print(stderr, "window: fullscreen {}\n", now_full);
    if (auto* in = std::get_if<InShell>(&program.state()); in && in->shell) {
        // Both copies change, so the Video screen does not go on showing, or later accept, the
        // mode from before the switch.
        in->shell->shell.video.fullscreen = now_full;
        in->shell->shell.edited_video.fullscreen = now_full;
    }
    const auto mode = now_full ? world::WindowSettings::kFullScreen : world::WindowSettings::kWindowed;
    if (auto written = world::write_window_settings(mode, std::nullopt); !written)
        formats::notice_setting_not_kept("whether the window is fullscreen", written.error());
    // The play's held input follows once the play session exists.
}

// Reports and writes only what differs from the stored mode and the starting size. A window opened
// at 1280x720 and left at 1600x900 in the same mode gives that size with kNotSet for the mode.
WindowSettingsChange save_window_size(Program& program) {
    WindowSettingsChange change;
    GameWindow* w = program.current_window();
    if (!w) return change;
    const bool now_full = w->is_fullscreen();
    if (now_full != w->saved_fullscreen) change.fullscreen = now_full;
    if (!(w->windowed_size == w->start_size)) change.size = w->windowed_size;
    const auto mode = !change.fullscreen ? world::WindowSettings::kNotSet
                      : *change.fullscreen ? world::WindowSettings::kFullScreen
                                           : world::WindowSettings::kWindowed;
    std::optional<world::WindowSize> size;
    if (change.size) size = world::WindowSize{change.size->width, change.size->height};
    if (auto written = world::write_window_settings(mode, size); !written)
        formats::notice_setting_not_kept("the window's size", written.error());
    return change;
}

namespace {

// The loop itself, over any handler with the Program's five answers.
template <class Handler>
void drive_loop(Handler& handler) {
    LoopControl loop;
    std::optional<std::uint32_t> modifiers_seen;
    guarded(loop, [&] { handler.resumed(loop); });
    while (!loop.exit) {
        SDL_Event event;
        bool have = false;
        // redraw is still set from the last turn if that turn drew, so the loop polls without
        // sleeping. With neither a redraw nor a wake time it waits up to 16 ms, to keep from
        // spinning.
        if (loop.redraw || !loop.wake) {
            have = SDL_PollEvent(&event) != 0;
            if (!have && !loop.redraw) have = SDL_WaitEventTimeout(&event, 16) != 0;
        } else {
            // An event ends the wait early. A wake time already past waits 0 ms, and a distant one
            // is cut to a second, after which about_to_wait sets it again.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*loop.wake - Clock::now()).count();
            have = SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<long long>(left, 0, 1000))) != 0;
        }
        // Both requests last one turn; about_to_wait has to make them afresh, or nothing more is
        // drawn.
        loop.redraw = false;
        loop.wake.reset();
        // Every pending event, then the turn's end.
        while (have && !loop.exit) {
            // One SDL motion can be heard twice: first as raw motion here, then as a window event
            // below.
            if (event.type == SDL_MOUSEMOTION)
                guarded(loop, [&] { handler.device_event(loop, event.motion.xrel, event.motion.yrel); });
            // SDL gives the modifiers with every key; the window hears them as their own event,
            // when they change.
            if (auto mods = modifiers_event_of(event); mods && mods->modifiers != modifiers_seen) {
                modifiers_seen = mods->modifiers;
                guarded(loop, [&] { handler.window_event(loop, *mods); });
            }
            if (auto e = window_event_of(event, handler.current_window()))
                guarded(loop, [&] { handler.window_event(loop, *e); });
            have = SDL_PollEvent(&event) != 0;
        }
        if (loop.exit) break;
        guarded(loop, [&] { handler.about_to_wait(loop); });
        if (loop.redraw && !loop.exit)
            guarded(loop, [&] { handler.window_event(loop, WindowEvent{WindowEventKind::RedrawRequested}); });
    }
    // Loop exiting runs after a panic too, so the window size is saved and the last line logged.
    guard_panics([&] { handler.exiting(loop); });
}

// The handler while the game folder may still have to be asked for: it holds the pending
// options until the first resume asks the question and builds the Program.
struct AskingFolder {
    // Emptied by the first resume, so the question is asked once.
    std::optional<Options> pending;
    std::optional<Program> program;
    std::optional<platform::Error> error;
    // Borrowed: it has to outlive the loop, and it is set before the loop starts.
    formats::FolderQuestionUi* ui = nullptr;

    GameWindow* current_window() { return program ? program->current_window() : nullptr; }
    void resumed(LoopControl& loop) {
        if (pending) {
            Options options = std::move(*pending);
            pending.reset();
            // Declining the question leaves both program and error empty: the loop exits and
            // run_folder_dialog reports success. A folder from which no Program can be made sets
            // error instead.
            if (auto folder = formats::choose_game_folder(*ui)) {
                auto made = Program::create(*folder, std::move(options));
                if (made)
                    program = std::move(*made);
                else
                    error = std::move(made.error());
            }
        }
        if (program)
            program->resumed(loop);
        else
            loop.exit = true;
    }
    void window_event(LoopControl& loop, const WindowEvent& e) {
        if (program) program->window_event(loop, e);
    }
    void device_event(LoopControl& loop, double dx, double dy) {
        if (program) program->device_event(loop, dx, dy);
    }
    void about_to_wait(LoopControl& loop) {
        if (program) program->about_to_wait(loop);
    }
    void exiting(LoopControl& loop) {
        if (program) program->exiting(loop);
    }
};

}  // namespace

void run_event_loop(Program& program) { drive_loop(program); }

// Here the loop starts before there is a Program, as the folder is asked for inside its first
// resume.
platform::Status run_folder_dialog(const Options& options, formats::FolderQuestionUi& ui) {
    HV_TRY(create_event_loop());
    AskingFolder asking{options, std::nullopt, std::nullopt, &ui};
    drive_loop(asking);
    std::optional<platform::Error> error = std::move(asking.error);
    if (!error && asking.program) error = Program::finish(std::move(*asking.program));
    // Drops the program before SDL_Quit, since a window must not outlive the library that made it.
    asking.program.reset();
    SDL_Quit();
    if (error) return std::unexpected(std::move(*error));
    return {};
}

platform::Status run_windowed_play(const Options& options, const std::filesystem::path& game_folder) {
    // Made before the event loop, so a mission that fails to load returns its error without SDL
    // having been started here.
    HV_TRY_ASSIGN(Program program, Program::create(game_folder, options));
    HV_TRY(create_event_loop());
    run_event_loop(program);
    auto error = Program::finish(std::move(program));
    SDL_Quit();
    if (error) return std::unexpected(std::move(*error));
    return {};
}

platform::Status run_folder_dialog(const Options& options) {
    // Lives on this frame for the whole call, which the pointer kept by AskingFolder relies on.
    formats::DesktopFolderQuestion desktop;
    return run_folder_dialog(options, desktop);
}

}  // namespace halvore::app
