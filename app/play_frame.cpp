// The play frame and the play's input: what a running mission does with each window event.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "app/camera.hpp"
#include "app/play_session.hpp"
#include "app/runs.hpp"
#include "app/scan_names.hpp"
#include "app/ui_frame.hpp"
#include "formats/notices.hpp"
#include "world/play/commands.hpp"
#include "world/play/modes.hpp"
#include "world/play/views.hpp"
#include "world/step/play_step.hpp"

namespace halvore::app {

namespace {

bool game_menu_open(const world::Play& play) {
    return !play.modes.empty() && play.modes.back().tag == world::ModeTag::GameMenu;
}

float view_aspect(const PlaySession& session) {
    if (!session.view) return 16.0f / 9.0f;
    const Size size = session.view->client_size();
    return aspect_of(size.width, size.height);
}

// Tick 60, 120, ... of the world's clock: the --trace status line.
bool status_tick(const world::Play& play) {
    const double ticks = std::round(play.hero.robot.time_ms / kPlayStepMs);
    if (!(ticks > 0)) return false;
    return static_cast<std::uint64_t>(std::min(ticks, 1.8e19)) % 60 == 0;
}

void step_world(PlaySession& session, double elapsed_ms) {
    world::Play& play = *session.play;
    run_fixed_steps(session.step_acc_ms, elapsed_ms, [&](bool) {
        const world::StepLook look{session.mouse_look[0] + session.mouse_drift[0],
                                   session.mouse_look[1] + session.mouse_drift[1]};
        world::play_step(play, kPlayStepMs, look);
        if (session.trace && status_tick(play)) {
            print_status_line(play);
            std::fflush(stdout);
        }
        session.mouse_look = {0, 0};
    });
}

void choose_game_menu_item(PlaySession& session, GameMenuItem item) {
    switch (item) {
        case GameMenuItem::Resume: world::leave_current_mode(*session.play); return;
        case GameMenuItem::Again:
            if (auto again = play_mission_again(session); !again) {
                formats::notice_mission_not_started("the mission again", again.error());
                session.finished = true;
            }
            return;
        case GameMenuItem::ToMenus:
            session.to_shell = true;
            session.finished = true;
            return;
        case GameMenuItem::Quit: session.finished = true; return;
    }
}

void release_held_keys(PlaySession& session) {
    const std::vector<std::string> held = session.held_scan_names;
    for (const std::string& name : held) play_key(session, name, false);
    session.held_scan_names.clear();
}

void keyboard_input(PlaySession& session, const WindowEvent& event) {
    if (event.scancode == SDL_SCANCODE_UNKNOWN) return;
    const bool pressed = event.flag;
    if (pressed && !event.repeat) {
        if (event.scancode == SDL_SCANCODE_ESCAPE) return play_escape(session);
        const std::optional<bool> outcome = play_outcome(session);
        if (outcome == false && event.scancode == SDL_SCANCODE_L) {
            session.to_shell = true;
            session.finished = true;
            return;
        }
        if (outcome == false && event.scancode == SDL_SCANCODE_R) {
            if (auto again = play_mission_again(session); !again) {
                formats::notice_mission_not_started("the mission again", again.error());
                session.finished = true;
            }
            return;
        }
        std::optional<ShellKey> menu_key;
        switch (event.scancode) {
            case SDL_SCANCODE_UP: menu_key = ShellKey::Up; break;
            case SDL_SCANCODE_DOWN: menu_key = ShellKey::Down; break;
            case SDL_SCANCODE_RETURN:
            case SDL_SCANCODE_KP_ENTER: menu_key = ShellKey::Enter; break;
            default: break;
        }
        if (menu_key && game_menu_key(session, *menu_key)) return;
    }
    if (event.scancode == SDL_SCANCODE_ESCAPE || (pressed && event.repeat)) return;
    if (const auto name = physical_key_scan_names(event.scancode)) play_key(session, *name, pressed);
}

}  // namespace

void play_key(PlaySession& session, std::string_view name, bool pressed) {
    if (!session.play) return;
    world::Play& play = *session.play;
    const bool stops_after_win = play_outcome(session) == true && !session.options.play_on;
    if (pressed && stops_after_win) return;
    // Quick saves wait for saved games: no slot is handed over, and those keys do nothing.
    press_named_key(play, session.key_bindings, session.held_scan_names, nullptr, name, pressed, view_aspect(session));
    if (pressed && game_menu_open(play)) session.menu = {};
}

void play_escape(PlaySession& session) {
    if (!session.play) {
        session.finished = true;
        return;
    }
    world::Play& play = *session.play;
    if (play_outcome(session)) {
        session.finished = true;
        return;
    }
    if (!play.modes.empty() && play.modes.back().tag != world::ModeTag::OnFoot) {
        world::leave_current_mode(play);
        return;
    }
    if (world::toggle_game_menu(play)) session.menu = {};
}

bool game_menu_key(PlaySession& session, ShellKey key) {
    if (!session.play || !game_menu_open(*session.play)) return false;
    switch (key) {
        case ShellKey::Up: move_game_menu(session.menu, -1); break;
        case ShellKey::Down: move_game_menu(session.menu, 1); break;
        case ShellKey::Enter: choose_game_menu_item(session, chosen_item(session.menu)); break;
        case ShellKey::Escape: play_escape(session); break;
        default: return false;
    }
    return true;
}

// The world drawn from the current eye; gives the view-projection of the frame. The scene's
// moving parts (units, effects, sky) join here once the scene is updated every frame.
render::Mat4 draw_play_world(PlaySession& session) {
    render::Renderer& renderer = session.view->renderer();
    const float aspect = view_aspect(session);
    if (!session.play) {
        const FreeCamera& c = session.free_camera;
        renderer.lighting.eye = {c.x, c.y, c.z};
        return yaw_pitch_view_projection(c, aspect);
    }
    const Eye eye = eye_of(world::current_eye(*session.play));
    renderer.lighting.eye = eye.position;
    return camera_view_projection(eye, aspect);
}

// The interface over the world: the game menu while it is open, the outcome once the mission is
// decided. The cockpit's own frame joins here.
void draw_play_hud(PlaySession& session) {
    if (!session.hud_fonts) return;
    const std::uint32_t height = session.view->client_size().height;
    const std::uint32_t width = session.view->client_size().width;
    std::vector<platform::TextRun> runs;
    if (session.play && game_menu_open(*session.play)) {
        runs = game_menu_text(session.menu, width, height);
    } else if (const std::optional<bool> outcome = play_outcome(session)) {
        runs.push_back(centred_line(*outcome ? "The mission is won." : "The mission is lost.", -1, height,
                                    {1.0f, 1.0f, 0.55f, 1.0f}));
        runs.push_back(centred_line(*outcome ? "Escape: back to the menus"
                                             : "Escape: back to the menus, R: the mission again",
                                    0.5f, height, {0.75f, 0.85f, 0.75f, 1.0f}));
    }
    session.view->renderer().set_text(session.view->gpu(), kMenuTextSlot, runs);
}

void play_frame(PlaySession& session) {
    if (session.play) world::update_machine_keys(*session.play);
    const Clock::time_point now = Clock::now();
    const double elapsed_ms = std::chrono::duration<double, std::milli>(now - session.last_frame_at).count();
    session.last_frame_at = now;
    if (session.play) step_world(session, elapsed_ms);
    if (!session.view) return;
    const render::Mat4 vp = draw_play_world(session);
    draw_play_hud(session);
    session.last_view_projection = vp;
    session.view->draw_and_present(vp);
}

void PlaySession::window_event(const WindowEvent& event) {
    switch (event.kind) {
        case WindowEventKind::RedrawRequested: play_frame(*this); return;
        case WindowEventKind::KeyboardInput: keyboard_input(*this, event); return;
        case WindowEventKind::MouseInput:
            if (const auto name = mouse_button_scan_names(event.button)) play_key(*this, *name, event.flag);
            return;
        case WindowEventKind::CursorMoved:
            pointer = {static_cast<float>(event.x), static_cast<float>(event.y)};
            return;
        case WindowEventKind::Focused:
            // A key let go while the window had no focus would stay held.
            if (!event.flag) release_held_keys(*this);
            return;
        default: return;
    }
}

}  // namespace halvore::app
