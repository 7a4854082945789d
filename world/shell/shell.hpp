#pragma once
// The front-end shell: the menus before and between missions, as a plain state object. The
// program feeds it keys, pointer moves, clicks and the time, empties its event queue once a frame
// and acts on the events; the shell itself reads and writes nothing. Everything it shows is rebuilt
// from its state by `build_shell_menu` whenever input, the tick or the drawing needs it.
//
// Positions are in the fixed 640 x 480 interface space, y downwards; times are milliseconds on the
// program's clock.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>

#include "world/keys/bindings.hpp"
#include "world/keys/settings.hpp"
#include "world/shell/missions.hpp"

namespace halvore::world {

using VideoSettings = DisplaySettings;

enum class ShellScreenKind : std::uint8_t { Main, Start, Campaigns, Missions, Singles, Load, Options, Video, Audio, Controls, Quit };

struct ShellScreen {
    ShellScreenKind kind = ShellScreenKind::Main;
    std::size_t campaign = 0;  // for Missions
    bool operator==(const ShellScreen&) const = default;
};

// ---- Actions -----------------------------------------------------------------------------------

enum class VideoAction : std::uint8_t { ResolutionDown, ResolutionUp, ToggleFullscreen, ToggleReflections, ToggleSubtitles, Accept, Cancel };

namespace controls_edit {
struct Page {
    std::uint64_t page = 0;
    bool operator==(const Page&) const = default;
};
struct Capture {
    std::string command;
    bool operator==(const Capture&) const = default;
};
struct Defaults {
    bool operator==(const Defaults&) const = default;
};
struct Accept {
    bool operator==(const Accept&) const = default;
};
struct Cancel {
    bool operator==(const Cancel&) const = default;
};
}  // namespace controls_edit
using ControlsAction = std::variant<controls_edit::Page, controls_edit::Capture, controls_edit::Defaults,
                                    controls_edit::Accept, controls_edit::Cancel>;

// What a widget does; the alternatives' order is the kind number.
namespace shell_action {
struct GoTo {
    ShellScreen screen;
    bool operator==(const GoTo&) const = default;
};
struct Level {
    std::int32_t delta = 0;
    bool operator==(const Level&) const = default;
};
struct SfxVolume {
    std::int32_t delta = 0;
    bool operator==(const SfxVolume&) const = default;
};
struct CdVolume {
    std::int32_t delta = 0;
    bool operator==(const CdVolume&) const = default;
};
struct ToggleCdTracks {
    bool operator==(const ToggleCdTracks&) const = default;
};
struct StartMission {
    std::string path;
    bool operator==(const StartMission&) const = default;
};
struct LoadGame {
    std::size_t slot = 0;
    bool operator==(const LoadGame&) const = default;
};
struct Scroll {
    std::int32_t delta = 0;
    bool operator==(const Scroll&) const = default;
};
struct AudioAccept {
    bool operator==(const AudioAccept&) const = default;
};
struct AudioCancel {
    bool operator==(const AudioCancel&) const = default;
};
struct ControlsEdit {
    ControlsAction action;
    bool operator==(const ControlsEdit&) const = default;
};
struct VideoEdit {
    VideoAction action = VideoAction::Accept;
    bool operator==(const VideoEdit&) const = default;
};
struct ConfirmQuit {
    bool operator==(const ConfirmQuit&) const = default;
};
}  // namespace shell_action
using ShellAction =
    std::variant<shell_action::GoTo, shell_action::Level, shell_action::SfxVolume, shell_action::CdVolume,
                 shell_action::ToggleCdTracks, shell_action::StartMission, shell_action::LoadGame, shell_action::Scroll,
                 shell_action::AudioAccept, shell_action::AudioCancel, shell_action::ControlsEdit,
                 shell_action::VideoEdit, shell_action::ConfirmQuit>;

// ---- Events ------------------------------------------------------------------------------------

namespace shell_event {
struct PlaySound {
    std::string_view name;
    bool operator==(const PlaySound&) const = default;
};
struct AudioChanged {
    GameSettings settings;
    bool operator==(const AudioChanged&) const = default;
};
struct SettingsChanged {
    GameSettings settings;
    bool operator==(const SettingsChanged&) const = default;
};
struct KeysChanged {
    keys::KeyBindings bindings;
    bool operator==(const KeysChanged&) const = default;
};
struct VideoPreview {
    VideoSettings video;
    bool operator==(const VideoPreview&) const = default;
};
struct VideoAccepted {
    VideoSettings video;
    bool operator==(const VideoAccepted&) const = default;
};
struct StartMission {
    std::string path;
    bool operator==(const StartMission&) const = default;
};
struct LoadGame {
    std::size_t slot = 0;
    bool operator==(const LoadGame&) const = default;
};
struct QuitGame {
    bool operator==(const QuitGame&) const = default;
};
}  // namespace shell_event
using ShellEvent = std::variant<shell_event::PlaySound, shell_event::AudioChanged, shell_event::SettingsChanged,
                                shell_event::KeysChanged, shell_event::VideoPreview, shell_event::VideoAccepted,
                                shell_event::StartMission, shell_event::LoadGame, shell_event::QuitGame>;

inline constexpr std::string_view kSoundClick = "BUTTON_CLICK";
inline constexpr std::string_view kSoundHighlight = "HILIGHT";
inline constexpr std::string_view kSoundCheckbox = "CHECKBOX";
inline constexpr std::string_view kSoundMissionStart = "MISSION_START";

namespace shell_choice {
struct ChooseMission {
    std::string path;
    bool operator==(const ChooseMission&) const = default;
};
struct ChooseLoad {
    std::size_t slot = 0;
    bool operator==(const ChooseLoad&) const = default;
};
struct ChooseQuit {
    bool operator==(const ChooseQuit&) const = default;
};
}  // namespace shell_choice
using ShellChoice = std::variant<shell_choice::ChooseMission, shell_choice::ChooseLoad, shell_choice::ChooseQuit>;

// ---- Widgets and the built screen --------------------------------------------------------------

struct ShellWidgetId {
    enum class Kind : std::uint8_t { NoWidget, Button, Row, LeftArrow, RightArrow, Slot };
    Kind kind = Kind::NoWidget;
    std::size_t a = 0;  // Button: the list (0 left, 1 right); the others: the row index
    std::size_t b = 0;  // Button: index in its list; Slot: the slot index

    static ShellWidgetId none() { return {}; }
    static ShellWidgetId button(std::size_t list, std::size_t index) { return {Kind::Button, list, index}; }
    static ShellWidgetId row(std::size_t i) { return {Kind::Row, i, 0}; }
    static ShellWidgetId left_arrow(std::size_t i) { return {Kind::LeftArrow, i, 0}; }
    static ShellWidgetId right_arrow(std::size_t i) { return {Kind::RightArrow, i, 0}; }
    static ShellWidgetId slot(std::size_t i, std::size_t s) { return {Kind::Slot, i, s}; }

    bool is_none() const { return kind == Kind::NoWidget; }
    bool is_row_part() const { return kind != Kind::NoWidget && kind != Kind::Button; }
    bool operator==(const ShellWidgetId&) const = default;
};

// Same widget for the focus: the same button, or any parts of the same row.
bool same_widget(const ShellWidgetId& a, const ShellWidgetId& b);

enum class RowStyle : std::uint8_t { Plain = 0, Arrows = 1, Slider = 2, Checkbox = 3, KeyRow = 4, Tabs = 5 };

struct TabSlot {
    std::string name;
    bool current = false;
    bool alert = false;
};

inline constexpr float kRowHeight = 25.0f;

struct ShellRow {
    std::string caption;
    RowStyle style = RowStyle::Plain;
    bool checked = false;
    std::optional<ShellAction> left_action;
    std::optional<ShellAction> right_action;
    float fraction = 0;
    std::string keys;
    bool no_keys = false;
    bool capturing = false;
    std::vector<TabSlot> slots;
    std::optional<ShellAction> action;
    float y = 0;
    bool enabled = false;
};

struct ShellButton {
    std::optional<ShellAction> action;
    std::string_view picture;
};

struct ShellMenu {
    std::string title;
    std::vector<ShellRow> rows;
    std::optional<std::pair<std::vector<ShellButton>, std::vector<ShellButton>>> buttons;
    float bar_top = 0;
    std::string_view background = "Main";
    float left = 0;
    float right = 0;
    float top = 0;
};

// ---- The shell ---------------------------------------------------------------------------------

struct SlotEntry {
    std::string label;
    bool loadable = false;
};

struct ControlsState {
    keys::KeyBindings committed;
    keys::KeyBindings working;
    std::optional<std::string> message;
    keys::KeyTexts names;
    std::uint64_t page = 0;
    std::optional<std::string> capture;
    bool available = false;
};

using ShellTexts = std::map<std::uint32_t, std::string>;

struct Shell {
    std::optional<double> transition_start;
    bool transition_cover = false;
    std::uint8_t sweep_y = 2;
    std::uint8_t sweep_x = 2;
    ShellWidgetId focus;
    double focus_time = 0;
    ShellWidgetId pressed;
    double repeat_at = 0;
    double now = 0;
    ShellScreen screen;
    std::uint64_t scroll = 0;
    MissionLists missions;
    std::vector<SlotEntry> saved_games;
    std::string adapter_name;
    std::vector<WindowSize> display_modes;
    WindowSize window_size{640, 480};
    VideoSettings video;
    VideoSettings edited_video;
    GameSettings settings;
    GameSettings edited_settings;
    ShellTexts texts;
    ControlsState controls;
    std::optional<ShellChoice> choice;
    std::vector<ShellEvent> events;
};

struct ShellDisplay {
    std::string adapter_name;
    std::vector<WindowSize> display_modes;
    WindowSize window_size{640, 480};
    VideoSettings video;
};

struct LastMission {
    std::string path;
    bool won = false;
};

enum class ShellKey : std::uint8_t { Up = 0, Down = 1, Left = 2, Right = 3, Activate = 4, Back = 5 };

Shell create_shell(ShellTexts texts, MissionLists missions, GameSettings settings, ShellDisplay display,
                   const std::optional<LastMission>& last_mission, std::uint32_t sweep_seed, double now);
void set_saved_games_list(Shell& shell, std::vector<SlotEntry> entries);
void shell_key_input(Shell& shell, ShellKey key);
void shell_pointer_move(Shell& shell, glm::vec2 point);
void shell_mouse_button(Shell& shell, glm::vec2 point, bool down);
std::vector<ShellEvent> shell_tick(Shell& shell, double now);
void shell_begin_quit(Shell& shell);

// The wipe's length: 45 frames of 100/3 ms, less 14 without the vertical sweep and 16 without the
// horizontal one.
double shell_wipe_ms(const Shell& shell);

// The steps the screens share.
ShellWidgetId shell_widget_at(const ShellMenu& menu, glm::vec2 point);
ShellWidgetId shell_button_at(const ShellMenu& menu, glm::vec2 point);
std::optional<ShellAction> widget_action(const ShellMenu& menu, const ShellWidgetId& id);
void shell_click(Shell& shell, const ShellWidgetId& id);
void activate_shell_item(Shell& shell, const ShellAction& action);
void begin_mission_start(Shell& shell, ShellChoice choice);
void return_to_options(Shell& shell);
void queue_sound(Shell& shell, std::string_view name);
// Builds the event in its place in the list: g++ 12 at -O2 takes a moved temporary of the event
// variant for one whose key lists may be read uninitialised.
template <class E, class... Args>
void post_event(Shell& shell, Args&&... args) {
    shell.events.emplace_back(std::in_place_type<E>, std::forward<Args>(args)...);
}

// A caption: the game's string of that id (also when empty), else the built-in text.
std::string shell_caption(const ShellTexts& texts, std::uint32_t id, std::string_view built_in);

}  // namespace halvore::world
