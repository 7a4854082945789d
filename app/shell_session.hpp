#pragma once
// The front-end shell as the program runs it: the shell's menu state (world/shell) wrapped in a
// session with the program's own parts of it, the sound, the clock the menus count from, the
// pointer and the fonts' layout size, and the window it draws into.
//
// One frame of the shell, in order: the window's events go through shell_capture_input, then to
// the shell's keys and pointer (Program::frame); the redraw draws the current screen
// (draw_shell_frame), presents it, and apply_shell_events advances the shell's clock, acts on its
// sound, settings and key events and hands the rest (display mode, video settings, a mission to
// start, a game to load, quit) back to the Program.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "app/options.hpp"
#include "app/sound.hpp"
#include "app/window.hpp"
#include "platform/error.hpp"
#include "render/renderer.hpp"
#include "world/play/loading.hpp"
#include "world/mission/mission_files.hpp"
#include "world/mission/music.hpp"
#include "world/keys/settings.hpp"
#include "world/shell/frame.hpp"
#include "world/shell/shell.hpp"
#include "world/shell/skin.hpp"

namespace halvore::app {

// Where the 640 x 480 interface lies in a window of width x height (window pixels).
world::ShellView ui_screen(std::uint32_t width, std::uint32_t height, bool stretch);

// What the shell is told of the window: the adapter, the sizes the Video screen offers, the size
// drawn at now, and the video options it starts from.
struct VideoInfo {
    std::string adapter_name;
    std::vector<world::WindowSize> display_modes;
    world::WindowSize surface_size{640, 480};
    world::DisplaySettings video;
};

// The sizes the Video screen offers for the window's monitor.
std::vector<world::WindowSize> shell_display_modes(const GameWindow& window);

// The mission just left, when the shell is built again after it.
struct ReturnTarget {
    std::string mission;
    bool next = false;  // won, and --same-row not given: the shell moves on to the next row
};

struct ShellSession {
    world::Shell shell;
    std::optional<SoundSystem> sound;
    std::optional<world::FolderCfg> menu_sounds;  // ui/menu_resources.cfg; none: the menus are silent
    world::CdMusic music;                         // its end times are on the session's clock
    std::filesystem::path game_folder;
    world::MenuTextures textures;  // its pages are the renderer's interface pages
    world::ShellFonts fonts;       // the fonts of text slots 0 and 1
    Clock::time_point started;
    double wheel_rest = 0;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> fonts_for;
    bool pointer_known = false;
    glm::vec2 pointer{0, 0};  // window pixels
    bool stretch = false;
    bool alt_held = false;
    // The window the session draws into, held with it; none in the shell picture.
    std::unique_ptr<GameWindow> window;
};

platform::Result<ShellSession> build_shell(const std::filesystem::path& game_folder, const world::GameSettings& settings,
                                           VideoInfo video, const world::CampaignProgress& progress,
                                           const std::optional<ReturnTarget>& target, bool stretch,
                                           std::uint32_t start_variant, bool sound_wanted);

// The shell for a window: the settings and video information gathered from it, the key data, the
// first screen (--menu), the window's title and pointer. The window moves into the session; on
// failure it is dropped.
platform::Result<std::unique_ptr<ShellSession>> open_shell(const std::filesystem::path& game_folder,
                                                           const Options& options, std::unique_ptr<GameWindow> window,
                                                           const world::CampaignProgress& progress,
                                                           const std::optional<ReturnTarget>& target);

// Starts or stops the music as the playlist asked; a started track's end time is noted at now
// plus its length (0 without sound, so the playlist still moves on).
void apply_music_change(ShellSession& session, const world::MusicChange& change, double now_ms);
// The sound a menu sound name stands for in ui/menu_resources.cfg.
std::optional<SoundFileRef> menu_sound(const ShellSession& session, std::string_view name);

// Gives the controls screen the game's key texts and the key bindings, the user's keys.man included.
void load_shell_bindings(ShellSession& session);

// Puts the shell on `screen` at once: nothing hovered or pressed, the list at its top, the edited
// settings and video options back to the applied ones.
void show_shell_screen(world::Shell& shell, world::ShellScreen screen);

world::ShellKey to_shell_key(ShellKey key);

// The first look at every window event: modifiers, the wheel, and the controls screen's key
// capture. True when the event was consumed.
bool shell_capture_input(ShellSession& session, const WindowEvent& event);
void shell_pointer_moved(ShellSession& session, glm::vec2 position, std::uint32_t width, std::uint32_t height);
void shell_left_button(ShellSession& session, bool pressed, std::uint32_t width, std::uint32_t height);

// Loads the two menu fonts into text slots 0 and 1 for the layout size of the screen, unless the
// renderer holds them for that size already.
void ensure_menu_fonts(ShellSession& session, render::Renderer& renderer, const render::Gpu& gpu,
                       const world::ShellView& screen);
// Draws the current screen with the version line and the notices into the renderer's interface.
void draw_shell_frame(ShellSession& session, render::Renderer& renderer, const render::Gpu& gpu, std::uint32_t width,
                      std::uint32_t height);
// Draws the loading screen while a mission is built.
void draw_loading_frame(ShellSession& session, render::Renderer& renderer, const render::Gpu& gpu, std::uint32_t width,
                        std::uint32_t height, const world::LoadingScreen& loading);

// Milliseconds since the session was built.
double shell_clock_ms(const ShellSession& session);

// Advances the shell to now and acts on its sound, audio, settings and key events; gives back the
// others (display mode, video accepted, start, load, quit) in their order.
std::vector<world::ShellEvent> apply_shell_events(ShellSession& session);
// The same at a given time on the shell's clock.
std::vector<world::ShellEvent> apply_shell_events_at(ShellSession& session, double now_ms);

// The debug text of a screen and of a hovered element, for the --trace status line.
std::string shell_screen_name(const world::ShellScreen& screen);
std::string shell_status_text(const world::Shell& shell);

// A --menu screen name, matched without regard to ASCII case.
struct ScreenChoice {
    world::ShellScreen screen;
    bool loading = false;
};
std::optional<ScreenChoice> parse_screen_name(std::string_view name);

}  // namespace halvore::app
