/*
 * Turns a list of command-line arguments into one Options value, or into the first error met.
 * parse_options walks the arguments from left to right and looks each one up in two tables: a flag
 * sets a bool, while a value option hands the next argument to its parser, which writes into the
 * same Options. The small splitting and number helpers do the common work of those parsers. A
 * repeated option overwrites its earlier value, except that --tap and --keys append. On failure
 * the partly filled Options is dropped, so parsers may write before the whole text is checked.
 */
#include "app/options.hpp"

#include <string_view>

#include "platform/numbers.hpp"
#include "platform/text.hpp"

namespace halvore::app {

using platform::Error;
using platform::fail;
using platform::Result;
using platform::Status;

namespace {

// Splits at the first `sep`; none when it does not occur.
std::optional<std::pair<std::string_view, std::string_view>> split_first(std::string_view text, char sep) {
    // Both halves are views into `text`, valid only as long as its characters. Later separators
    // stay in the second half: "a:b:c" split at ':' gives "a" and "b:c". A separator at the very
    // end gives an empty second half.
    const auto at = text.find(sep);
    if (at == std::string_view::npos) return std::nullopt;
    return std::pair{text.substr(0, at), text.substr(at + 1)};
}

// Splits at every ','; an empty text is one empty piece.
std::vector<std::string_view> split_commas(std::string_view text) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const auto at = text.find(',');
        // With no comma left, `at` is npos and substr takes the whole rest, so the last piece is
        // stored before the return. "a,,b" gives "a", "" and "b"; "a," gives "a" and "".
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

// Copies the pieces, since the views would not outlive the argument strings while Options may. An
// empty text gives one empty string, not an empty list.
std::vector<std::string> owned_pieces(std::string_view text) {
    std::vector<std::string> out;
    for (auto piece : split_commas(text)) out.emplace_back(piece);
    return out;
}

// Every piece must parse; the first bad one gives its float error.
Result<std::vector<float>> parse_floats(std::string_view text) {
    std::vector<float> out;
    for (auto piece : split_commas(text)) {
        HV_TRY_ASSIGN(const float value, platform::parse_f32(piece));
        out.push_back(value);
    }
    return out;
}

// --build and --ghost: fewer than two values leave the option absent; more are ignored.
Result<std::optional<Point2>> parse_point_or_none(std::string_view text) {
    // Every piece is parsed before the count is looked at, so "5" leaves the option absent, but
    // "1,2,x" is an error although the third value would be ignored.
    HV_TRY_ASSIGN(const auto values, parse_floats(text));
    if (values.size() < 2) return std::optional<Point2>{};
    return std::optional<Point2>{Point2{values[0], values[1]}};
}

// Exactly two values, else `message`.
Result<Point2> parse_pair(std::string_view text, const char* message) {
    HV_TRY_ASSIGN(const auto values, parse_floats(text));
    if (values.size() != 2) return fail(message);
    return Point2{values[0], values[1]};
}

// The words match in any letter case, so "HARD" stores 2. Text that is none of the three words is
// read as a number, and a number error gains the option's own explanation as context.
Status parse_level(Options& o, std::string_view value) {
    const std::string lower = platform::ascii_lower(value);
    if (lower == "easy") o.level = 0;
    else if (lower == "medium") o.level = 1;
    else if (lower == "hard") o.level = 2;
    else {
        auto number = platform::parse_u64(lower);
        if (!number) return std::unexpected(std::move(number).error().context("--level is easy, medium, hard or 0 to 2"));
        o.level = *number;
    }
    return {};
}

// The name ends at the first comma and everything after it goes to the float parser, so a name
// cannot hold a comma. "Tower,12.5" stores "tower" and 12.5.
Status parse_face(Options& o, std::string_view value) {
    const auto parts = split_first(value, ',');
    if (!parts) return fail("--face is NAME,DISTANCE");
    HV_TRY_ASSIGN(const float distance, platform::parse_f32(parts->second));
    o.face = FacePlace{platform::ascii_lower(parts->first), distance};
    return {};
}

Status parse_at(Options& o, std::string_view value) {
    HV_TRY_ASSIGN(const auto v, parse_floats(value));
    if (v.size() != 3 && v.size() != 4) return fail("--at takes X,Y,YAW or X,Y,YAW,Z");
    // The count check above makes indexes 0 to 2 valid; index 3 is read only when four values
    // came. "1,2,90" gives z 10000, the same as the default in AtPlace.
    o.at = AtPlace{v[0], v[1], v[2], v.size() == 4 ? v[3] : 10000.0f};
    return {};
}

// Each piece is appended to o.taps, so "30:SCAN_W,60:SCAN_S" adds two entries and a second --tap
// adds to them. The key name is stored as written, without a check here.
Status parse_taps(Options& o, std::string_view value) {
    for (auto piece : split_commas(value)) {
        const auto parts = split_first(piece, ':');
        if (!parts) return fail("--tap is TICK:SCAN,…");
        HV_TRY_ASSIGN(const auto tick, platform::parse_u32(parts->first));
        o.taps.push_back(KeyTap{tick, std::string(parts->second)});
    }
    return {};
}

// Turns the key part of one --keys entry into an action by trying the forms in turn. Names and
// prefixes are matched exactly, letter case included; text that fits no form is an error.
Result<ScriptedKeyAction> scripted_action(std::string_view key) {
    using namespace key_action;
    // Must come before the plain SCAN_ test, which a signed name passes too: "SCAN_W+" would
    // otherwise become a press of a key called "SCAN_W+". Here the sign is cut off, giving key
    // "SCAN_W" with down true.
    if (key.size() >= 6 && key.starts_with("SCAN_") && (key.ends_with('+') || key.ends_with('-')))
        return Hold{std::string(key.substr(0, key.size() - 1)), key.ends_with('+')};
    if (key.size() >= 5 && key.starts_with("SCAN_")) return Press{std::string(key)};
    if (key.starts_with("mouse:")) {
        // The prefix "mouse:" is six characters long, so "mouse:3:-2" leaves "3:-2", hence dx 3
        // and dy -2. "click:" below has the same length.
        const auto parts = split_first(key.substr(6), ':');
        if (!parts) return fail("--keys: a mouse movement is mouse:DX:DY");
        HV_TRY_ASSIGN(const double dx, platform::parse_f64(parts->first));
        HV_TRY_ASSIGN(const double dy, platform::parse_f64(parts->second));
        return Move{static_cast<float>(dx), static_cast<float>(dy)};
    }
    if (key.starts_with("click:")) {
        const auto parts = split_first(key.substr(6), ':');
        if (!parts) return fail("--keys: a click is click:X:Y");
        HV_TRY_ASSIGN(const double x, platform::parse_f64(parts->first));
        HV_TRY_ASSIGN(const double y, platform::parse_f64(parts->second));
        return Click{static_cast<float>(x), static_cast<float>(y)};
    }
    constexpr std::pair<std::string_view, ShellKey> menu_keys[] = {
        {"up", ShellKey::Up},       {"down", ShellKey::Down},   {"left", ShellKey::Left},
        {"right", ShellKey::Right}, {"enter", ShellKey::Enter}, {"escape", ShellKey::Escape},
    };
    for (const auto& [name, shell_key] : menu_keys)
        if (key == name) return Menu{shell_key};
    if (key == "fullscreen") return Fullscreen{};
    return fail("--keys: no key " + std::string(key));
}

Status parse_keys(Options& o, std::string_view value) {
    for (auto piece : split_commas(value)) {
        // Only the first colon separates time from key, so the action keeps its own colons:
        // "500:mouse:3:-2" gives "500" and "mouse:3:-2". Commas already separate entries, which is
        // why the actions use colons inside.
        const auto parts = split_first(piece, ':');
        if (!parts) return fail("--keys is MS:KEY,…");
        // The key is checked before the time.
        HV_TRY_ASSIGN(auto action, scripted_action(parts->second));
        HV_TRY_ASSIGN(const double at_ms, platform::parse_f64(parts->first));
        // Entries stay in the order written; nothing here sorts them by time.
        o.keys.push_back(ScriptedKey{at_ms, std::move(action)});
    }
    return {};
}

// The separator is a lower-case 'x', as in "1280x720". Both numbers must parse before o.size is
// replaced, so one side cannot be given alone.
Status parse_size(Options& o, std::string_view value) {
    const auto parts = split_first(value, 'x');
    if (!parts) return fail("--size is WIDTHxHEIGHT");
    HV_TRY_ASSIGN(const auto width, platform::parse_u32(parts->first));
    HV_TRY_ASSIGN(const auto height, platform::parse_u32(parts->second));
    o.size = PictureSize{width, height};
    return {};
}

Status parse_look(Options& o, std::string_view value) {
    HV_TRY_ASSIGN(const auto v, parse_floats(value));
    // Exactly six, since the next line indexes all of them without further checks.
    if (v.size() != 6) return fail("--look takes six numbers");
    o.look = std::array<float, 6>{v[0], v[1], v[2], v[3], v[4], v[5]};
    return {};
}

// Unlike --level, the words must be in lower case and no number is accepted.
Status parse_help_screen(Options& o, std::string_view value) {
    if (value == "mission") o.help_screen = 0;
    else if (value == "controls") o.help_screen = 1;
    else if (value == "history") o.help_screen = 2;
    else return fail("--help-screen is mission, controls or history");
    return {};
}

using ValueParser = Status (*)(Options&, std::string_view);

// One row of the value table: the option's full name with its dashes, and the function that parses
// its value. A plain function pointer suffices because the table's lambdas capture nothing.
struct ValueOption {
    std::string_view name;
    ValueParser parse;
};

// Stores `result` into `field` on success; passes the error on otherwise.
template <class T, class U>
Status store(T& field, Result<U> result) {
    // On an error `field` keeps its old value. T and U may differ, so a parsed float can fill an
    // optional<float>.
    if (!result) return std::unexpected(std::move(result).error());
    field = std::move(*result);
    return {};
}

// The 34 options that take a value.
constexpr ValueOption kValueOptions[] = {
    {"--game", [](Options& o, std::string_view v) -> Status { o.game = std::filesystem::path(std::string(v)); return {}; }},
    {"--mission", [](Options& o, std::string_view v) -> Status { o.mission = std::string(v); return {}; }},
    {"--load",
     [](Options& o, std::string_view v) -> Status {
         auto slot = platform::parse_u64(v);
         if (!slot) return std::unexpected(std::move(slot).error().context("--load takes a slot's number"));
         o.load = *slot;
         return {};
     }},
    {"--level", parse_level},
    {"--menu", [](Options& o, std::string_view v) -> Status { o.menu = std::string(v); return {}; }},
    {"--screenshot", [](Options& o, std::string_view v) -> Status { o.screenshot = std::filesystem::path(std::string(v)); return {}; }},
    {"--frames",
     [](Options& o, std::string_view v) -> Status {
         HV_TRY(store(o.frames, platform::parse_f64(v)));
         // Set only after the number has parsed. No option turns silent off again, so the order of
         // --frames and --silent does not matter.
         o.silent = true;
         return {};
     }},
    {"--ticks", [](Options& o, std::string_view v) { return store(o.ticks, platform::parse_u32(v)); }},
    {"--panic", [](Options& o, std::string_view v) -> Status { o.panic = std::string(v); return {}; }},
    {"--face", parse_face},
    {"--pod", [](Options& o, std::string_view v) -> Status { o.pod = platform::ascii_lower(v); return {}; }},
    {"--at", parse_at},
    {"--drive", [](Options& o, std::string_view v) -> Status { o.drive = std::string(v); return {}; }},
    {"--take", [](Options& o, std::string_view v) -> Status { o.take = platform::ascii_lower(v); return {}; }},
    {"--build", [](Options& o, std::string_view v) { return store(o.build, parse_point_or_none(v)); }},
    {"--hold", [](Options& o, std::string_view v) -> Status { o.hold = owned_pieces(v); return {}; }},
    {"--press", [](Options& o, std::string_view v) { return store(o.press, platform::parse_u32(v)); }},
    {"--release", [](Options& o, std::string_view v) { return store(o.release, platform::parse_u32(v)); }},
    {"--tap", parse_taps},
    {"--mouse", [](Options& o, std::string_view v) { return store(o.mouse, parse_pair(v, "--mouse takes two numbers")); }},
    {"--outer", [](Options& o, std::string_view v) { return store(o.outer, platform::parse_u64(v)); }},
    {"--keys", parse_keys},
    {"--cursor", [](Options& o, std::string_view v) { return store(o.cursor, parse_pair(v, "--cursor takes X,Y")); }},
    {"--wipe", [](Options& o, std::string_view v) { return store(o.wipe_ms, platform::parse_f64(v)); }},
    {"--size", parse_size},
    {"--outcome", [](Options& o, std::string_view v) -> Status { o.outcome = (v == "won"); return {}; }},
    {"--look", parse_look},
    {"--camera-yaw", [](Options& o, std::string_view v) { return store(o.camera_yaw, platform::parse_f32(v)); }},
    {"--text", [](Options& o, std::string_view v) -> Status { o.text = std::string(v); return {}; }},
    {"--page", [](Options& o, std::string_view v) { return store(o.page, platform::parse_u8(v)); }},
    {"--ghost", [](Options& o, std::string_view v) { return store(o.ghost, parse_point_or_none(v)); }},
    {"--help-screen", parse_help_screen},
    {"--briefing-at", [](Options& o, std::string_view v) { return store(o.briefing_at, platform::parse_f64(v)); }},
    {"--design", [](Options& o, std::string_view v) -> Status { o.design = owned_pieces(v); return {}; }},
};
// Adding or removing a row means changing this count and the total asserted below the flags.
static_assert(std::size(kValueOptions) == 34);

// Holds a pointer to a bool member rather than to an object, so the constant table works with
// whichever Options is being filled.
struct FlagOption {
    std::string_view name;
    bool Options::*field;
};

// The flags but --windowed and --fullscreen, which set the window mode.
constexpr FlagOption kFlags[] = {
    {"--choose-game", &Options::choose_game},   {"--headless", &Options::headless},
    {"--log", &Options::log},                   {"--trace", &Options::trace},
    {"--silent", &Options::silent},             {"--hq", &Options::hq},
    {"--wingmen", &Options::wingmen},           {"--capture", &Options::capture},
    {"--zoom", &Options::zoom},                 {"--tilde", &Options::tilde},
    {"--stretch-hud", &Options::stretch_hud},   {"--fly", &Options::fly},
    {"--skip-briefing", &Options::skip_briefing}, {"--god-mode", &Options::god_mode},
    {"--sway", &Options::sway},                 {"--capture-idle", &Options::capture_idle},
    {"--fire-below", &Options::fire_below},     {"--play-on", &Options::play_on},
    {"--run-on", &Options::run_on},             {"--same-row", &Options::same_row},
    {"--game-keys", &Options::game_keys},       {"--all-missions", &Options::all_missions},
    {"--save-to-game", &Options::save_to_game}, {"--top-down", &Options::top_down},
    {"--objectives", &Options::objectives},     {"--map", &Options::map},
    {"--game-menu", &Options::game_menu},       {"--designer", &Options::designer},
};
// 28 flags, the 2 window mode options and 34 value options make 64.
static_assert(std::size(kFlags) + 2 + std::size(kValueOptions) == 64);

}  // namespace

// An empty list gives the defaults. Arguments are compared whole, so a value must be an argument
// of its own: "--size=640x480" is unknown.
Result<Options> parse_options(std::span<const std::string> args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--fullscreen") {
            // The later of --fullscreen and --windowed wins; with neither, window_mode stays
            // kWindowModeNotGiven.
            o.window_mode = kFullscreen;
            continue;
        }
        if (arg == "--windowed") {
            o.window_mode = kWindowed;
            continue;
        }
        bool known = false;
        for (const auto& flag : kFlags) {
            if (arg == flag.name) {
                o.*flag.field = true;
                known = true;
                break;
            }
        }
        if (known) continue;
        for (const auto& option : kValueOptions) {
            if (arg != option.name) continue;
            // Must precede the ++i below, which would otherwise index past the end when the option
            // is the last argument.
            if (i + 1 >= args.size()) return fail(arg + " needs a value");
            // The increment also makes the outer loop skip the value. The next argument is taken
            // whatever it looks like: "--text --log" stores the text "--log" and leaves the log
            // flag unset.
            HV_TRY(option.parse(o, args[++i]));
            known = true;
            break;
        }
        if (!known) return fail("unknown argument " + arg);
    }
    return o;
}

}  // namespace halvore::app
