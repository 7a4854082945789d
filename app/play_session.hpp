#pragma once
// A mission being played in the program: its world, scenery, input state and the window it draws
// into. A session is built without touching the GPU (start_mission, start_play); the scene's
// renderer, the interface fonts and the view are added afterwards (prepare_play_scene,
// prepare_play_hud, attach_view), so a session can be stepped without a window.
//
// One play frame (PlaySession::window_event with a redraw), in order: mode bookkeeping and the
// held machine keys; the time since the last frame into the step accumulator, capped at 250 ms,
// and as many fixed steps of 16.666666666666668 ms as it holds (the first gets the mouse motion
// gathered since the last step, every one the --mouse drift); then, with a view, the world
// (draw_play_world) and the interface (draw_play_hud) drawn and presented.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/camera.hpp"
#include "app/game_menu.hpp"
#include "app/mission_data.hpp"
#include "app/options.hpp"
#include "app/sound.hpp"
#include "app/window.hpp"
#include "platform/error.hpp"
#include "render/renderer.hpp"
#include "sim/briefing.hpp"
#include "world/cockpit/cockpit.hpp"
#include "world/keys/bindings.hpp"
#include "world/mission/briefing_config.hpp"
#include "world/mission/music.hpp"
#include "world/save/body.hpp"
#include "world/save/container.hpp"
#include "world/play/commander_orders.hpp"
#include "world/play/play.hpp"
#include "world/scene/scene.hpp"
#include "world/scene/scenery.hpp"

namespace halvore::app {

inline constexpr double kPlayStepMs = 16.666666666666668;
// The most time one frame hands to the world: a stall costs at most 15 steps, the rest is dropped.
inline constexpr double kStepCapMs = 250.0;

// Adds `elapsed_ms` to the accumulator (capped) and calls `step(first)` once for every whole step
// it then holds; `first` is true for the frame's first step. Gives the number of steps run.
template <class Step>
std::uint32_t run_fixed_steps(double& acc_ms, double elapsed_ms, Step&& step) {
    // A clock that went backwards, or a NaN, hands the world no time.
    if (!(elapsed_ms > 0.0)) elapsed_ms = 0.0;
    acc_ms = std::min(acc_ms + elapsed_ms, kStepCapMs);
    std::uint32_t steps = 0;
    while (acc_ms >= kPlayStepMs) {
        step(steps == 0);
        acc_ms -= kPlayStepMs;
        ++steps;
    }
    return steps;
}

struct PlaySession {
    Options options;
    std::filesystem::path game_folder;
    std::string mission_path;
    MissionRecord mission;
    world::Scenery scenery;
    std::optional<world::Play> play;  // none with --fly or when the mission has no hero
    std::optional<world::Scene> scene;  // with the play: the scene's own models over the scenery's
    std::optional<world::Cockpit> cockpit;  // with a play and a view whose interface loaded
    world::keys::KeyBindings key_bindings;
    std::optional<SoundSystem> sound;
    std::optional<world::CdMusic> cd_music;      // with a play: the MUSIC folder's tracks
    std::optional<world::AmbientMusic> ambient;  // the mission's ambient variations
    std::optional<std::filesystem::path> save_folder;
    // The memory of the last save, written into by the next, so that a save of a large world
    // does not take its buffers fresh from the system each time.
    world::save::SaveBuffers save_buffers;
    std::vector<std::string> held_scan_names;
    std::vector<SDL_Scancode> held_keys;  // physical keys held while there is no world (free flight)
    GameMenu menu;
    double step_acc_ms = 0.0;
    double wheel_rest = 0.0;  // the part of a wheel turn not yet a whole line of the help screen
    std::array<float, 2> mouse_look{0, 0};
    std::array<float, 2> mouse_drift{0, 0};
    std::array<float, 2> pointer{0, 0};
    FreeCamera free_camera;  // the view of a session without a world
    Clock::time_point started_at;
    Clock::time_point last_frame_at;
    std::optional<render::Mat4> last_view_projection;
    std::optional<platform::SceneLighting> preview_lighting;  // the frame's sky light without the infrared
    // The effect templates the sprite skins were last prepared for, and the skins the renderer has.
    std::size_t skinned_templates = 0;
    std::size_t drawn_skins = 0;
    std::optional<sim::BriefingState> briefing;  // the mission's briefing while it runs
    // What the briefing's subtitles show and its steps speak, and whether subtitles are wanted.
    std::optional<formats::TextTable> briefing_texts;
    std::optional<world::FolderCfg> briefing_sounds;
    bool briefing_subtitles = false;
    std::set<std::string> briefing_unheard;  // the briefing's sound names already logged as missing
    std::optional<Clock::time_point> briefing_started_at;
    bool briefing_skipped = false;
    bool only_briefing = false;  // the mission is its briefing: skipping it ends the session
    std::optional<Clock::time_point> paused_at;        // a background pause began then
    std::optional<Clock::time_point> focus_gained_at;  // the window last gained focus then
    // The left press that began in a command mode: when and where (window pixels); held long
    // enough it becomes the cockpit's drag box.
    std::optional<std::pair<Clock::time_point, std::array<float, 2>>> press;
    std::optional<world::Mode> seen_mode;  // the top mode the last frame saw
    std::unique_ptr<GameWindow> view;
    bool finished = false;
    bool to_shell = false;
    // Leaving the mission ends the program (a mission given on the command line) rather than
    // going back to the menus; the Program keeps it current.
    bool leaving_ends_program = false;
    bool mouse_captured = false;
    bool free_look_held = false;  // the right button, while there is no world
    bool pointer_inside = false;
    bool super_held = false;
    bool trace = false;
    // Whether the interface fonts reached the renderer (none: the interface draws no text).
    bool hud_fonts = false;
    // A quick load asked for during the frame; the program carries it out after the frame.
    bool pending_load = false;
    std::size_t pending_load_slot = 6;
    // A loaded game's message log, handed to the cockpit when it is built.
    std::vector<std::pair<std::uint8_t, std::string>> saved_messages;
    // A picture's own camera in place of the play's, and its interface clock in place of the
    // time since the session began.
    std::optional<Eye> picture_eye;
    std::optional<double> picture_clock_ms;

    void window_event(const WindowEvent& event);
};

// Builds a session for the mission at `mission_path` (game-relative). `on_stage` hears stages 0
// and 10 and those the loaders report between.
platform::Result<std::unique_ptr<PlaySession>> start_mission(const std::filesystem::path& game_folder,
                                                             const Options& options, const std::string& mission_path,
                                                             std::optional<SoundSystem> sound,
                                                             const std::function<void(std::uint8_t)>& on_stage);
// The first session of a run that starts in a mission: --mission, else the first campaign mission.
platform::Result<std::unique_ptr<PlaySession>> start_play(const std::filesystem::path& game_folder,
                                                          const Options& options);
// A session that takes play up again from a saved game: the save's mission started afresh, its
// world restored over it. The save's install fingerprint must match the mission's files. When it
// fails for the save's own sake, `save_error` gets the saved-game error's text (the player's
// whole message).
platform::Result<std::unique_ptr<PlaySession>> restart_play(const std::filesystem::path& game_folder,
                                                            const Options& options, world::save::LoadedSave saved,
                                                            std::optional<SoundSystem> sound,
                                                            const std::function<void(std::uint8_t)>& on_stage,
                                                            std::optional<std::string>* save_error = nullptr);
// The running mission again from its start, in the same session; on error the session is as it was.
platform::Status play_mission_again(PlaySession& session);

// The mission's briefing, none without a world, with --skip-briefing or when the mission has none;
// a briefing pauses the world until it is skipped.
std::optional<world::BriefingConfig> load_briefing(const std::filesystem::path& game_folder,
                                                  const std::filesystem::path& mission_folder, bool skip,
                                                  world::Play* play);
// The briefing, its texts, its sounds and the subtitles' switch into the session (none: no briefing).
void take_briefing(PlaySession& session, std::optional<world::BriefingConfig> config);

// Where the free camera of a session without a world starts: behind the hero's start.
FreeCamera default_mission_camera(const MissionRecord& mission);

// The options a session taken up again from a save starts with.
Options options_for_restart(const Options& options, std::optional<std::uint64_t> level);

// "won", "lost" or "neither won nor lost", and the seconds into the mission.
std::string outcome_text(const PlaySession& session);
// The mission's decided outcome: true won, false lost, none while it runs.
std::optional<bool> play_outcome(const PlaySession& session);

// A renderer for the session's world on `gpu`, drawing into targets of `format`.
render::Renderer prepare_play_scene(const PlaySession& session, const render::Gpu& gpu, wgpu::Enum format);
// The interface's fonts into the renderer, and with a play the cockpit (its objectives shown, or a
// loaded game's messages in its log). A font of the overlays that does not load is logged and left
// out; a cockpit that cannot be built (its fonts among it) is the error "no cockpit HUD".
[[nodiscard]] platform::Status prepare_play_hud(PlaySession& session, render::Renderer& renderer, const render::Gpu& gpu);
void attach_view(PlaySession& session, std::unique_ptr<GameWindow> view);
void set_window_title(const PlaySession& session);

// The mission's music at its start: the CD music stopped for a briefing, else the ambient theme.
void start_session_music(PlaySession& session);
// The theme of the mission's ambient music, looped on the effects track (nothing without sound).
void start_ambient_theme(PlaySession& session);
// One frame of music: the CD music's tick (held while a briefing runs) and the ambient variation.
void step_session_music(PlaySession& session);

// Holds the pointer for mouse look, or lets it go (back where it was held).
void set_mouse_captured(PlaySession& session, bool captured);
// Forgets every held key, the world's machine keys included.
void forget_held_input(PlaySession& session);
// Raw mouse motion: the free camera's look while the right button is held, else the world's look
// while the pointer is held.
void play_mouse_motion(PlaySession& session, double dx, double dy);
// A scripted movement of the mouse: in a first-person mode the pointer is caught as a click
// catches it, and the movement goes where the mouse's own goes.
void scripted_mouse_motion(PlaySession& session, double dx, double dy);

// One redraw of the play: the pointer, the background pause, the world's steps, the drawing.
void play_frame(PlaySession& session);
// The seams of the drawing: the world from the frame's eye (its view-projection given back) and
// the interface over it.
render::Mat4 draw_play_world(PlaySession& session);
// The models and skins the battle and the effects lack (at the start and when models were added);
// a failure is logged and the play goes on.
void load_missing_play_models(world::Play& play, world::Scenery& scenery);
void draw_play_hud(PlaySession& session);

// HqCommand, Command, Factory and GameMenu: the game's own cursor clicks on the interface.
bool free_cursor_mode(const world::Play& play);
// What the pointer aims at in the command modes: the satellite map's point, else the ray from
// the eye through it; nothing over the commander's panels (unless a building is being placed) or
// without a window, a world, a cockpit or the pointer inside.
world::CursorTarget cursor_target(const PlaySession& session);
// A mouse button in the command modes (0 left, 1 right, others nothing): the open designer's
// clicks, the ghost's placing, the cockpit's clicks, picks and orders in the world, the right
// click's orders and the drag selection.
void play_mouse_button(PlaySession& session, std::uint8_t button, bool pressed);
// A left press in the Factory mode: a research centre's screen, the open designer, or the factory
// page's buttons (its designer slot opens the designer).
void factory_mode_click(PlaySession& session);
// The robot designer opened for the factory with that object index; a failure is logged and the
// page stays.
void open_factory_designer(PlaySession& session, std::uint64_t factory);
// The commander's right click: sends a drawn route, cancels a ghost or steps the selection back;
// it may close the open page and show or hide the satellite map.
void commander_right_click(PlaySession& session);
// The pointer moved: the cockpit's pointer, and the drag box once the left button has been held
// for more than 0.35 s.
void play_pointer_moved(PlaySession& session);
// A frame's work in the command modes before the steps: the mode seen (a new command mode drops
// the press and the drag), the window's edges scrolling the command camera, the ghost following
// the pointer and what lies under it shaping the cursor; a designer whose mode was left under it
// (none of the free-cursor modes on top) is dropped.
void command_frame(PlaySession& session, Clock::time_point now);
// A held key's repetition: only the base rotation keys act, turning the ghost being placed.
void repeat_base_rotation(PlaySession& session, std::string_view name);

// A key name going down or up in the play (the key bindings turn it into commands).
void play_key(PlaySession& session, std::string_view name, bool pressed);
// Escape pressed: closes the game menu or another mode, opens the game menu, or ends a decided
// mission.
void play_escape(PlaySession& session);
// A key of the menus (up, down, enter) while the game menu is open; false when it is not open.
bool game_menu_key(PlaySession& session, ShellKey key);

}  // namespace halvore::app
