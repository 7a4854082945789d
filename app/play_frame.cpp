// The play frame: a redraw of a running mission, from the pointer's capture to presenting.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "app/camera.hpp"
#include "app/play_session.hpp"
#include "world/cockpit/messages.hpp"
#include "app/runs.hpp"
#include "app/ui_frame.hpp"
#include "formats/log.hpp"
#include "sim/sky.hpp"
#include "world/mission/mission_files.hpp"
#include "world/play/views.hpp"
#include "world/scene/feed.hpp"
#include "world/step/play_step.hpp"

namespace halvore::app {

namespace {

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Tick 60, 120, ... of the world's clock: the --trace status line.
bool status_tick(const world::Play& play) {
    const double ticks = std::round(play.hero.robot.time_ms / kPlayStepMs);
    if (!(ticks > 0)) return false;
    return static_cast<std::uint64_t>(std::min(ticks, 1.8e19)) % 60 == 0;
}

// A full-screen window in the foreground holds the pointer in the first-person modes, and keeps
// it inside in the others; elsewhere a free-cursor mode lets it go.
void capture_pointer(PlaySession& session) {
    if (!session.play || !session.view) return;
    GameWindow& w = *session.view;
    const bool free = free_cursor_mode(*session.play);
    if (w.throttle && w.focused && !w.super_down && w.window() && w.is_fullscreen()) {
        if (free) {
            session.mouse_captured = false;
            w.set_grab(2);
        } else if (!session.mouse_captured) {
            const bool held = w.set_grab(1);
            if (w.pointer_shown) {
                w.pointer_shown = false;
                w.apply_cursor(w.grab);
            }
            session.mouse_captured = held;
        }
        return;
    }
    if (free && session.mouse_captured) {
        w.set_grab(0);
        if (!w.pointer_shown) {
            w.pointer_shown = true;
            w.apply_cursor(w.grab);
        }
        session.mouse_captured = false;
    }
    if (!session.mouse_captured) w.set_grab(0);
}

// A throttled window in the background stops the play; true while it stays stopped. The clocks
// move on by the pause's length, so the world does not jump when it ends.
bool background_pause(PlaySession& session, Clock::time_point now) {
    if (!session.view) return false;
    const GameWindow& w = *session.view;
    const bool paused = session.last_view_projection && w.throttle && !w.focused && !session.options.run_on;
    if (paused && !session.paused_at) {
        session.paused_at = now;
        if (session.sound) pause_sounds(*session.sound, true);
        set_window_title(session);
    } else if (!paused && session.paused_at) {
        const auto d = now - *std::exchange(session.paused_at, std::nullopt);
        session.last_frame_at = now;
        session.started_at += d;
        if (session.briefing_started_at) *session.briefing_started_at += d;
        if (session.press) session.press->first += d;
        if (session.sound) pause_sounds(*session.sound, false);
        set_window_title(session);
    }
    return session.paused_at.has_value();
}

bool held(const PlaySession& session, SDL_Scancode key) {
    return std::find(session.held_keys.begin(), session.held_keys.end(), key) != session.held_keys.end();
}

// Free flight over the scenery: W, S, A, D, E and Q, four times faster with a shift key held.
void fly(PlaySession& session, double elapsed_ms) {
    FreeCamera& c = session.free_camera;
    const float speed = held(session, SDL_SCANCODE_LSHIFT) || held(session, SDL_SCANCODE_RSHIFT) ? 120.0f : 30.0f;
    const float dt = static_cast<float>(std::min(elapsed_ms / 1000.0, 0.1));
    const auto k = [&](SDL_Scancode key) { return held(session, key) ? 1.0f : 0.0f; };
    const Vec3 flat = free_camera_flat(c), right = free_camera_right(c);
    const float f = k(SDL_SCANCODE_W) - k(SDL_SCANCODE_S), r = k(SDL_SCANCODE_D) - k(SDL_SCANCODE_A),
                u = k(SDL_SCANCODE_E) - k(SDL_SCANCODE_Q);
    c.x += (flat[0] * f + right[0] * r) * speed * dt;
    c.y += (flat[1] * f + right[1] * r) * speed * dt;
    c.z += (flat[2] * f + right[2] * r + u) * speed * dt;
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

// The step's sounds heard from the eye; its messages on standard output and in the cockpit's
// message log; its voices queued to speak one after another, and its sounds played at once.
void tell_step(PlaySession& session) {
    world::Play& play = *session.play;
    const std::vector<sim::Cue> cues = std::exchange(play.sound_cues, {});
    if (session.sound) {
        const world::Eye eye = world::current_eye(play);
        const glm::vec3 right = glm::cross(eye.forward, eye.up);
        for (const sim::Cue& cue : cues) play_step_sounds(*session.sound, cue, eye.position, right, eye.up);
    }
    bool printed = false;
    for (const world::ResultCue& cue : std::exchange(play.voice_cues, {})) {
        if (cue.kind == 0) {
            if (cue.text.empty()) continue;
            fmt::print("{}\n", cue.text);
            printed = true;
            if (session.cockpit) world::add_message(*session.cockpit, cue.text_class, cue.text, world::cockpit_world_ms(play));
            continue;
        }
        if (!session.sound || cue.voice.empty()) continue;
        const SoundFileRef ref{cue.voice.string(), 0, ""};
        if (cue.kind == 1)
            queue_voice_sound(*session.sound, ref);
        else
            play_sound_once(*session.sound, ref);
    }
    if (printed) std::fflush(stdout);
    if (session.sound) next_voice(*session.sound);
}

double play_clock_ms(const PlaySession& session) { return ms_between(session.started_at, Clock::now()); }

// A change of the CD music carried out: started tracks note when they end.
void apply_cd_change(PlaySession& session, const world::MusicChange& change, double now_ms) {
    if (std::holds_alternative<std::monostate>(change) || !session.cd_music) return;
    const auto* start = std::get_if<world::MusicStart>(&change);
    std::optional<double> length;
    if (session.sound) length = start_music(*session.sound, start ? std::optional(start->path) : std::nullopt);
    if (!start) return;
    session.cd_music->end_ms = now_ms + length.value_or(0.0);
}

// The sounds the briefing's steps name, spoken one after another through the voice queue; a
// name the sound resources do not hold is logged once.
void speak_briefing_cues(PlaySession& session) {
    for (const std::string& name : std::exchange(session.briefing->cues, {})) {
        const auto file = session.briefing_sounds ? world::cfg_file_path(*session.briefing_sounds, name) : std::nullopt;
        if (!file) {
            if (session.briefing_unheard.insert(name).second) formats::log_fault("no briefing sound " + name);
            continue;
        }
        if (session.sound) queue_voice_sound(*session.sound, SoundFileRef{file->first.string(), 0, ""});
    }
}

// The briefing's flight, on its own clock; a skipped briefing lets the world go on.
void step_briefing(PlaySession& session, Clock::time_point now) {
    if (!session.briefing) return;
    if (!session.briefing_started_at) session.briefing_started_at = now;
    sim::step_briefing_state(*session.briefing, ms_between(*session.briefing_started_at, now) / 1000.0);
    speak_briefing_cues(session);
    if (!session.briefing_skipped) return;
    // A skipped briefing says no more, though its voice was mid-sentence.
    if (session.sound) stop_voices(*session.sound);
    // A mission that is a briefing alone ends with it; the briefing stays on the screen.
    if (session.only_briefing) {
        session.finished = true;
        return;
    }
    session.briefing.reset();
    session.briefing_started_at.reset();
    session.briefing_skipped = false;
    if (session.play) session.play->paused = false;
    start_ambient_theme(session);
}

}  // namespace

void play_frame(PlaySession& session) {
    const Clock::time_point now = Clock::now();
    capture_pointer(session);
    if (background_pause(session, now)) {
        if (session.last_view_projection) session.view->draw_and_present(*session.last_view_projection);
        return;
    }
    // The shell's sound, handed over to the mission, learns the run's --trace here.
    if (session.sound) session.sound->trace = session.trace;
    command_frame(session, now);
    if (session.play) world::update_machine_keys(*session.play);
    const double elapsed_ms = ms_between(session.last_frame_at, now);
    session.last_frame_at = now;
    if (!session.play) fly(session, elapsed_ms);
    if (session.play) {
        step_world(session, elapsed_ms);
        tell_step(session);
    }
    step_briefing(session, now);
    step_session_music(session);
    if (!session.view) return;
    const render::Mat4 vp = draw_play_world(session);
    session.last_view_projection = vp;
    draw_play_hud(session);
    session.view->draw_and_present(vp);
}

void start_ambient_theme(PlaySession& session) {
    // The theme comes from the playlist read at the mission's start: mission.cfg is read once.
    if (!session.sound || !session.ambient || !session.ambient->theme) return;
    play_theme_loop(*session.sound, SoundFileRef{session.ambient->theme->path.string(), 0, ""});
}

void start_session_music(PlaySession& session) {
    if (!session.briefing) return start_ambient_theme(session);
    // A briefing stops the CD music and plays its own track again and again.
    if (!session.cd_music) return;
    const double now = play_clock_ms(session);
    apply_cd_change(session, world::MusicStop{}, now);
    if (const auto track = world::read_briefing_cd_track(session.mission.folder))
        apply_cd_change(session, world::play_briefing_track(*session.cd_music, *track), now);
}

void step_session_music(PlaySession& session) {
    if (session.sound && session.play) set_ambient_loop(*session.sound, world::weather_sound(*session.play));
    if (session.cd_music) {
        const double now = play_clock_ms(session);
        apply_cd_change(session, world::music_tick(*session.cd_music, now, session.briefing.has_value()), now);
    }
    if (!session.ambient) return;
    const double t = session.play ? session.play->hero.robot.time_ms / 1000.0 : 0.0;
    const bool quiet = session.scenery.sky.sky && sim::sky_layer_flags_at(*session.scenery.sky.sky, t).empty();
    const auto pick = world::next_ambient_track(*session.ambient, t * 1000.0, quiet);
    if (pick && session.sound) play_sound_once(*session.sound, SoundFileRef{pick->path.string(), 0, ""});
}

}  // namespace halvore::app
