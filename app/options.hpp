#pragma once
// The parsed command line: one field per option, filled by parse_options. A plain value, copied
// into every run and play session. --version never reaches it: app_main answers that first.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/error.hpp"

namespace halvore::app {

// Menu keys a --keys schedule can send to the shell, in their saved order.
enum class ShellKey : std::uint8_t { Up = 0, Down = 1, Left = 2, Right = 3, Enter = 4, Escape = 5 };

namespace key_action {
struct Menu {
    ShellKey key;
    bool operator==(const Menu&) const = default;
};
// A key name beginning SCAN_, pressed and released in the play.
struct Press {
    std::string key;
    bool operator==(const Press&) const = default;
};
struct Fullscreen {
    bool operator==(const Fullscreen&) const = default;
};
// A key name beginning SCAN_ that goes down ("SCAN_W+") or up ("SCAN_W-") alone, so that a key can
// be held for a while.
struct Hold {
    std::string key;
    bool down = true;
    bool operator==(const Hold&) const = default;
};
// A movement of the mouse by (dx, dy) pixels ("mouse:DX:DY"), as the mouse itself gives it.
struct Move {
    float dx = 0;
    float dy = 0;
    bool operator==(const Move&) const = default;
};
// A left click at (x, y) in the window's pixels ("click:X:Y"): the pointer moves there, and the
// left button goes down and up, as a player's click does.
struct Click {
    float x = 0;
    float y = 0;
    bool operator==(const Click&) const = default;
};
}  // namespace key_action

using ScriptedKeyAction = std::variant<key_action::Menu, key_action::Press, key_action::Fullscreen, key_action::Hold,
                                       key_action::Move, key_action::Click>;

// One --keys entry: what happens, in milliseconds since the run started.
struct ScriptedKey {
    double at_ms = 0;
    ScriptedKeyAction action;
    bool operator==(const ScriptedKey&) const = default;
};

// One --tap entry: the key goes down at the text run's tick and up two ticks later.
struct KeyTap {
    std::uint32_t tick = 0;
    std::string key;
    bool operator==(const KeyTap&) const = default;
};

struct FacePlace {
    std::string name;  // lower-cased
    float distance = 0;
};

struct AtPlace {
    float x = 0, y = 0, yaw = 0, z = 10000;
};

struct Point2 {
    float x = 0, y = 0;
};

struct PictureSize {
    std::uint32_t width = 1280, height = 720;
};

inline constexpr std::uint8_t kWindowed = 0;
inline constexpr std::uint8_t kFullscreen = 1;
inline constexpr std::uint8_t kWindowModeNotGiven = 2;

struct Options {
    std::optional<std::filesystem::path> game;
    bool choose_game = false;
    std::optional<std::string> mission;
    std::optional<std::uint64_t> load;
    std::optional<std::uint64_t> level;
    std::optional<std::string> menu;
    std::optional<std::filesystem::path> screenshot;
    bool headless = false;
    std::optional<double> frames;  // seconds
    std::uint32_t ticks = 0;
    bool log = false;
    bool trace = false;
    bool silent = false;
    std::optional<std::string> panic;
    std::optional<FacePlace> face;
    std::optional<std::string> pod;  // lower-cased
    std::optional<AtPlace> at;
    std::optional<std::string> drive;
    bool hq = false;
    std::optional<std::string> take;  // lower-cased
    std::optional<Point2> build;
    bool wingmen = false;
    bool capture = false;
    std::vector<std::string> hold;
    std::uint32_t press = 0;
    std::optional<std::uint32_t> release;
    std::vector<KeyTap> taps;
    Point2 mouse;
    std::uint64_t outer = 0;
    bool zoom = false;
    bool tilde = false;
    std::vector<ScriptedKey> keys;
    std::optional<Point2> cursor;
    std::optional<double> wipe_ms;
    PictureSize size;
    std::uint8_t window_mode = kWindowModeNotGiven;
    bool stretch_hud = false;
    bool fly = false;
    bool skip_briefing = false;
    bool god_mode = false;
    bool sway = false;
    bool capture_idle = false;
    bool fire_below = false;
    bool play_on = false;
    bool run_on = false;
    std::optional<bool> outcome;  // true = won
    bool game_keys = false;
    bool all_missions = false;
    bool save_to_game = false;
    bool same_row = false;
    bool top_down = false;
    std::optional<std::array<float, 6>> look;  // eye x, y, z, target x, y, z
    std::optional<float> camera_yaw;
    std::optional<std::string> text;
    std::optional<std::uint8_t> page;
    std::optional<Point2> ghost;
    bool objectives = false;
    bool map = false;
    bool game_menu = false;
    std::optional<std::uint8_t> help_screen;  // 0 mission, 1 controls, 2 history
    std::optional<double> briefing_at;        // seconds
    std::vector<std::string> design;
    bool designer = false;
};

// The arguments after the program's own path, in order. Nothing is printed or logged.
platform::Result<Options> parse_options(std::span<const std::string> args);

}  // namespace halvore::app
