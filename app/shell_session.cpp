/*
 * Builds and runs the front-end menus: it loads their data into a session, feeds them input,
 * applies the events they raise and hands their frames to a renderer. Building must come first;
 * after that, each input call changes the shell, the event call ticks it, and a draw call uploads
 * what it then shows. The session holds the state these share: shell, pointer, fonts, sound, music
 * and the start time behind its clock. Pointer positions are kept in window coordinates and
 * converted at each use, so they survive a change of window size.
 */
#include "app/shell_session.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/scan_names.hpp"
#include "formats/gamefolder.hpp"
#include "formats/log.hpp"
#include "formats/notices.hpp"
#include "formats/reader.hpp"
#include "platform/desktop.hpp"
#include "platform/text.hpp"
#include "platform/version.hpp"
#include "world/shell/font.hpp"
#include "world/keys/bindings.hpp"
#include "world/keys/keymap.hpp"
#include "world/mission/mission_files.hpp"
#include "world/shell/controls.hpp"
#include "world/shell/loading_frame.hpp"
#include "world/shell/menu.hpp"
#include "world/shell/missions.hpp"

namespace halvore::app {

namespace fs = std::filesystem;
using world::ShellScreenKind;

// Drawing and pointer input must both get their view from here with the same size and stretch
// flag, or clicks would land beside what is drawn.
world::ShellView ui_screen(std::uint32_t width, std::uint32_t height, bool stretch) {
    return world::shell_view(static_cast<float>(width), static_cast<float>(height), stretch);
}

namespace {

world::UiPoint to_ui(glm::vec2 p) { return {p.x, p.y}; }

}  // namespace


// Missing textures, fonts or texts end the build with an error, while missing menu sounds are only
// logged and leave the menus silent. A target, given on the way back from a mission, tells the
// shell which mission was last played and which comes next.
platform::Result<ShellSession> build_shell(const fs::path& game_folder, const world::GameSettings& settings,
                                           VideoInfo video, const world::CampaignProgress& progress,
                                           const std::optional<ReturnTarget>& target, bool stretch,
                                           std::uint32_t start_variant, bool sound_wanted) {
    HV_TRY_ASSIGN(world::MenuTextures textures, world::load_menu_textures(game_folder));
    // Read now only so that a broken install fails before the window shows anything.
    HV_TRY(world::load_menu_fonts(game_folder, "MENU_FONT", 640, 480));
    HV_TRY_ASSIGN(world::ShellTexts texts, world::read_game_dll(game_folder));
    world::MissionLists lists = world::load_mission_lists(game_folder, progress);
    // The name and the mode list are moved out of video, so they must not be read from it after
    // this line.
    world::ShellDisplay display{std::move(video.adapter_name), std::move(video.display_modes), video.surface_size,
                                video.video};
    std::optional<world::LastMission> last;
    if (target) last = world::LastMission{target->mission, target->next};
    ShellSession session;
    // The zero point of shell_clock_ms. It has to be set before the first track starts below,
    // because that track's end is reckoned on this clock.
    session.started = Clock::now();
    session.shell = world::create_shell(std::move(texts), std::move(lists), settings, std::move(display), last,
                                        start_variant, 0.0);
    session.game_folder = game_folder;
    session.textures = std::move(textures);
    if (auto cfg = world::open_cfg_with_folder(game_folder, world::kMenuResources))
        session.menu_sounds = std::move(*cfg);
    else
        formats::log_fault(fmt::format("no menu sounds: {}", cfg.error().one_line()));
    // Loaded before the first track is chosen, since apply_music_change can only play through a
    // bank that is already there. Without one the music state is still kept, but nothing sounds.
    if (sound_wanted) session.sound = load_sound_bank(game_folder);
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // The milliseconds since 1970 no longer fit in 32 bits; the cast keeps the low bits, which is
    // enough for a seed that only has to differ between runs.
    const auto seed = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    session.music = world::new_cd_music(game_folder, seed, settings.music_on);
    session.stretch = stretch;
    const world::MusicChange first = world::choose_next_track(session.music, 0);
    apply_music_change(session, first, shell_clock_ms(session));
    return session;
}

namespace {

std::uint32_t start_variant_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // Gives 0 to 7: a clock ending in 123 ms gives 3, as 1000 divides by 8 and 123 leaves 3. The
    // remainder of a negative count would be negative and turn into a huge unsigned number, so a
    // clock before 1970 gives 0.
    return ms < 0 ? 0 : static_cast<std::uint32_t>(ms % 8);
}

}  // namespace

std::vector<world::WindowSize> shell_display_modes(const GameWindow& window) {
    std::vector<world::WindowSize> out;
    for (const Size& s : window.display_modes()) out.emplace_back(s.width, s.height);
    return out;
}

// Takes over the window. On success the session owns it; on failure it is destroyed along with the
// argument, so the caller has no window left to go on with.
platform::Result<std::unique_ptr<ShellSession>> open_shell(const fs::path& game_folder, const Options& options,
                                                           std::unique_ptr<GameWindow> window,
                                                           const world::CampaignProgress& progress,
                                                           const std::optional<ReturnTarget>& target) {
    world::GameSettings settings = world::read_game_settings(game_folder);
    // The level from the options overrides the stored one and is capped at 2, so 7 becomes 2.
    if (options.level) settings.level = std::min<std::uint64_t>(*options.level, 2);
    VideoInfo video;
    const world::DisplaySettings flags = world::read_display_settings(game_folder);
    video.adapter_name = window->gpu().adapter_info.name;
    const Size surface = window->client_size();
    video.surface_size = {surface.width, surface.height};
    video.display_modes = shell_display_modes(*window);
    // The windowed size is passed rather than the current surface, which in full screen can be the
    // whole display.
    video.video = {window->windowed_size.width, window->windowed_size.height, window->is_fullscreen(),
                   flags.reflections, flags.subtitles};
    auto built = build_shell(game_folder, settings, std::move(video), progress, target, options.stretch_hud,
                             start_variant_now(), !options.silent);
    if (!built)
        return std::unexpected(std::move(built.error())
                                   .context(fmt::format("The game's files could not be read. One may be missing or "
                                                        "damaged in {}. {}",
                                                        platform::path_display(game_folder), formats::kStoreHint)));
    auto session = std::make_unique<ShellSession>(std::move(*built));
    if (!options.game_keys) load_shell_bindings(*session);
    // When coming back from a mission the menu option is ignored, so the player is not sent to the
    // same screen again. A name that does not parse is passed over here, and "loading" opens the
    // main screen, because only choice->screen is used.
    if (options.menu && !target)
        if (const auto choice = parse_screen_name(*options.menu)) show_shell_screen(session->shell, choice->screen);
    // A renderer of its own for the menus; the fonts are loaded into it at the first frame.
    window->set_renderer(render::Renderer::create(window->gpu(), window->renderer().target_format()));
    window->renderer().smooth_ui = true;
    window->renderer().set_ui_pages(window->gpu(), session->textures.textures.pages);
    // The new renderer holds no fonts yet. If the old size stayed, ensure_menu_fonts could take it
    // for current and skip the upload.
    session->fonts_for.reset();
    if (window->window()) set_window_text(window->window(), "zemvar");
    // The shell draws its own pointer.
    if (window->pointer_shown) {
        window->pointer_shown = false;
        window->apply_cursor(window->grab);
    }
    // Comes last, as the steps above still reach the window through the local pointer, which is
    // empty after the move.
    session->window = std::move(window);
    return session;
}

// Replaces the controls screen's bindings with those read from the game folder. Callers skip it
// when options.game_keys is set.
void load_shell_bindings(ShellSession& session) {
    world::keys::KeyTexts texts = world::keys::read_scan_and_command_tables(session.game_folder);
    world::keys::KeyBindings bindings = world::keys::load_key_bindings(session.game_folder, false);
    world::refresh_controls_screen(session.shell, std::move(bindings), std::move(texts));
}

// Changes screen without a transition. Focus, pressed widget and scroll belong to the old screen,
// so they are cleared, and the edited copies are taken afresh from the settings in force, which
// drops edits not yet applied.
void show_shell_screen(world::Shell& shell, world::ShellScreen screen) {
    shell.screen = screen;
    shell.focus = {};
    shell.pressed = {};
    shell.scroll = 0;
    shell.edited_settings = shell.settings;
    shell.edited_video = shell.video;
}

world::ShellKey to_shell_key(ShellKey key) {
    switch (key) {
        case ShellKey::Up: return world::ShellKey::Up;
        case ShellKey::Down: return world::ShellKey::Down;
        case ShellKey::Left: return world::ShellKey::Left;
        case ShellKey::Right: return world::ShellKey::Right;
        case ShellKey::Enter: return world::ShellKey::Activate;
        case ShellKey::Escape: return world::ShellKey::Back;
    }
    // Reached only by a value that is none of the enumerators. With no default case, the compiler
    // can warn when a new key is left out of the switch.
    return world::ShellKey::Back;
}

namespace {

bool waits_for_key(const world::Shell& shell) {
    return shell.screen.kind == ShellScreenKind::Controls && shell.controls.capture.has_value();
}

// Converting a double outside the range of int64 is undefined, so the ends are cut off first. The
// bound 9.2e18 lies just inside the real limit of about 9.223e18: 1e19 gives the maximum. NaN
// fails both comparisons and so needs its own test.
std::int64_t saturating_lines(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

}  // namespace

// Returns true when the event is used up and the caller should not pass it on to the menus.
// Modifiers and the wheel are handled on every screen; buttons and keys only while the controls
// screen waits for a new binding.
bool shell_capture_input(ShellSession& session, const WindowEvent& event) {
    world::Shell& shell = session.shell;
    switch (event.kind) {
        // Tracked even when no key is awaited, so that an Alt already down when the wait begins
        // still counts as the hold key. False lets others see the event too.
        case WindowEventKind::ModifiersChanged: session.alt_held = (event.modifiers & kAlt) != 0; return false;
        case WindowEventKind::MouseWheel: {
            // Fine wheels send parts of a line, so the remainder is carried over. Three turns of
            // 0.4 give 0.8 after the second, which moves nothing, then 1.2, which moves one line
            // and leaves 0.2.
            const double v = event.wheel + session.wheel_rest;
            const double n = std::trunc(v);
            session.wheel_rest = v - n;
            // The smallest int64 has no positive counterpart, so negating it would overflow; the
            // call below passes the maximum instead.
            const std::int64_t lines = saturating_lines(n);
            // Wheel up scrolls up: the list moves by the turn reversed.
            world::scroll_controls_list(shell, lines == std::numeric_limits<std::int64_t>::min()
                                                   ? std::numeric_limits<std::int64_t>::max()
                                                   : -lines);
            return true;
        }
        default: break;
    }
    if (!waits_for_key(shell)) return false;
    if (event.kind == WindowEventKind::MouseInput) {
        // A release goes on to the menus. Only the press can bind a button, and it does so without
        // a hold key even when Alt is down.
        if (!event.flag) return false;
        if (const auto name = mouse_button_scan_names(event.button))
            world::assign_key_on_controls_screen(shell, *name, std::nullopt);
        return true;
    }
    if (event.kind == WindowEventKind::KeyboardInput) {
        // Releases and repeats are swallowed too, so a key still held from opening the wait does
        // not bind itself by repeating.
        if (event.scancode == SDL_SCANCODE_UNKNOWN || !event.flag || event.repeat) return true;
        // Must come before the table lookup: Escape has no SCAN_ name and would be swallowed
        // there, leaving no way back by this key.
        if (event.scancode == SDL_SCANCODE_ESCAPE) {
            world::shell_key_input(shell, world::ShellKey::Back);
            return true;
        }
        const auto name = physical_key_scan_names(event.scancode);
        // Alt alone is the hold key of another binding, not a key of its own.
        if (!name || *name == "SCAN_ALT") return true;
        // With Alt held, pressing F1 assigns SCAN_F1 with SCAN_ALT as its hold key; otherwise the
        // key is assigned alone.
        const std::optional<std::string_view> hold =
            session.alt_held ? std::optional<std::string_view>("SCAN_ALT") : std::nullopt;
        world::assign_key_on_controls_screen(shell, *name, hold);
        return true;
    }
    return false;
}

void shell_pointer_moved(ShellSession& session, glm::vec2 position, std::uint32_t width, std::uint32_t height) {
    session.pointer_known = true;
    session.pointer = position;
    const world::UiPoint point = world::window_to_shell_coords(ui_screen(width, height, session.stretch), to_ui(position));
    world::shell_pointer_move(session.shell, {point[0], point[1]});
}

void shell_left_button(ShellSession& session, bool pressed, std::uint32_t width, std::uint32_t height) {
    // Before the first move there is no position to click at, so the button is ignored rather than
    // sent to the corner at 0, 0.
    if (!session.pointer_known) return;
    const world::UiPoint point =
        world::window_to_shell_coords(ui_screen(width, height, session.stretch), to_ui(session.pointer));
    world::shell_mouse_button(session.shell, {point[0], point[1]}, pressed);
}

// Reloads fonts only when the layout size changes, so it is cheap to call each frame. Both drawing
// methods call it before they test for their fonts.
void ensure_menu_fonts(ShellSession& session, render::Renderer& renderer, const render::Gpu& gpu,
                       const world::ShellView& screen) {
    const world::ShellLayout layout = world::shell_layout_size(screen);
    const std::pair size{layout.width, layout.height};
    if (session.fonts_for == size) return;
    for (const std::string& line : world::refresh_shell_fonts(session.game_folder, screen, session.fonts))
        formats::log_fault(line);
    // A font that could not be loaded leaves its slot as it was.
    for (std::size_t slot = 0; slot < session.fonts.slots.size(); ++slot)
        if (session.fonts.slots[slot]) renderer.set_font(gpu, slot, *session.fonts.slots[slot]);
    // Set even when some fonts failed, so the failure is logged once for this size and not again
    // at each frame.
    session.fonts_for = size;
}

// Uploads batches and texts but presents nothing; the caller renders or captures afterwards. Text
// slot 0 takes frame.texts and slot 1 takes frame.game_texts, each needing its own font.
void draw_shell_frame(ShellSession& session, render::Renderer& renderer, const render::Gpu& gpu, std::uint32_t width,
                      std::uint32_t height) {
    session.shell.window_size = {width, height};
    const world::ShellView screen = ui_screen(width, height, session.stretch);
    ensure_menu_fonts(session, renderer, gpu, screen);
    std::optional<world::UiPoint> pointer;
    if (session.pointer_known) pointer = world::window_to_shell_coords(screen, to_ui(session.pointer));
    // Without the menu font nothing new is drawn: the previous frame's interface stays.
    if (!renderer.text_slot(0) || !session.fonts.slots[0]) return;
    world::ShellFrame frame =
        world::build_shell_screen(session.shell, session.textures, *session.fonts.slots[0], screen, pointer);
    if (session.shell.screen.kind == ShellScreenKind::Main)
        frame.game_texts.push_back(world::shell_version_text(fmt::format("halvore {}", platform::kProgramVersion), screen));
    if (const auto notices = formats::take_notices_text(); notices && renderer.text_slot(1) && session.fonts.slots[1]) {
        world::NoticeBox box = world::build_notice_box(*notices, world::build_shell_menu(session.shell),
                                                       *session.fonts.slots[1], screen);
        // The box goes in behind the screen's own batches, and its text joins game_texts, so both
        // go up with the single upload below.
        frame.batches.insert(frame.batches.end(), std::make_move_iterator(box.batches.begin()),
                             std::make_move_iterator(box.batches.end()));
        frame.game_texts.push_back(std::move(box.text));
    }
    renderer.set_ui_batches(gpu, width, height, frame.batches);
    renderer.set_text(gpu, 0, frame.texts);
    renderer.set_text(gpu, 1, frame.game_texts);
}

void draw_loading_frame(ShellSession& session, render::Renderer& renderer, const render::Gpu& gpu, std::uint32_t width,
                        std::uint32_t height, const world::LoadingScreen& loading) {
    const world::ShellView screen = ui_screen(width, height, session.stretch);
    ensure_menu_fonts(session, renderer, gpu, screen);
    // Both fonts are needed, the first for the title and the second for the lines; if either is
    // missing, whatever the renderer held before stays.
    if (!renderer.text_slot(0) || !renderer.text_slot(1) || !session.fonts.slots[0] || !session.fonts.slots[1]) return;
    const world::LoadingFrame frame =
        world::build_loading_frame(loading, *session.fonts.slots[0], *session.fonts.slots[1], screen);
    renderer.set_ui_batches(gpu, width, height, frame.batches);
    renderer.set_text(gpu, 0, frame.title_texts);
    renderer.set_text(gpu, 1, frame.line_texts);
}

double shell_clock_ms(const ShellSession& session) {
    return std::chrono::duration<double, std::milli>(Clock::now() - session.started).count();
}

// An empty change leaves the music alone. A start plays the given path, and any other change
// passes no track to the sound bank and leaves session.music as it is.
void apply_music_change(ShellSession& session, const world::MusicChange& change, double now_ms) {
    if (std::holds_alternative<std::monostate>(change)) return;
    const auto* start = std::get_if<world::MusicStart>(&change);
    double length = 0;
    if (session.sound) {
        std::optional<std::filesystem::path> track;
        if (start) track = start->path;
        length = start_music(*session.sound, track).value_or(0.0);
    }
    if (!start) return;
    session.music.playing = true;
    // The end is kept on the shell's clock: a track of 180000 ms started at 5000 ends at 185000.
    // With no sound bank, or when the track gives no length, the end is the start moment itself.
    session.music.end_ms = now_ms + length;
}

std::optional<SoundFileRef> menu_sound(const ShellSession& session, std::string_view name) {
    if (!session.menu_sounds) return std::nullopt;
    auto file = world::cfg_file_path(*session.menu_sounds, name);
    if (!file) return std::nullopt;
    // The menus name loose sound files, not archive members.
    return SoundFileRef{file->first.string(), 0, ""};
}

namespace {

// Volumes are set before the music is switched, so a track started by the switch already plays at
// the new level.
void audio_changed(ShellSession& session, const world::GameSettings& settings, double now_ms) {
    if (session.sound) set_track_volumes(*session.sound, settings);
    apply_music_change(session, world::set_music_on(session.music, settings.music_on), now_ms);
}

}  // namespace

std::vector<world::ShellEvent> apply_shell_events(ShellSession& session) {
    return apply_shell_events_at(session, shell_clock_ms(session));
}

// Takes the time as an argument, so the shell tick, the music tick and the track ends all use one
// moment. Sound, settings and key events are dealt with here; the rest are returned in the order
// they came, for the caller to act on.
std::vector<world::ShellEvent> apply_shell_events_at(ShellSession& session, double now_ms) {
    std::vector<world::ShellEvent> kept;
    for (world::ShellEvent& event : world::shell_tick(session.shell, now_ms)) {
        namespace ev = world::shell_event;
        if (const auto* play = std::get_if<ev::PlaySound>(&event)) {
            if (const auto ref = menu_sound(session, play->name); ref && session.sound)
                play_sound_once(*session.sound, *ref);
        } else if (const auto* audio = std::get_if<ev::AudioChanged>(&event)) {
            // Sound changes are heard at once but not written to disk here; only SettingsChanged
            // writes the settings.
            audio_changed(session, audio->settings, now_ms);
        } else if (const auto* changed = std::get_if<ev::SettingsChanged>(&event)) {
            audio_changed(session, changed->settings, now_ms);
            // The new settings already hold for this run when the write fails; the notice says
            // only that they were not kept.
            if (auto written = world::write_game_settings(changed->settings); !written)
                formats::notice_setting_not_kept("the settings", written.error());
        } else if (const auto* changed_keys = std::get_if<ev::KeysChanged>(&event)) {
            if (auto written = world::keys::write_key_map(changed_keys->bindings); !written)
                formats::log_fault(fmt::format("cannot keep the keys: {}", written.error().one_line()));
        } else {
            kept.push_back(std::move(event));
        }
    }
    // Runs after the events, so a music switch from this same tick is already in the state it
    // looks at.
    apply_music_change(session, world::music_tick(session.music, now_ms, false), now_ms);
    return kept;
}

std::string shell_screen_name(const world::ShellScreen& screen) {
    switch (screen.kind) {
        case ShellScreenKind::Main: return "Main";
        case ShellScreenKind::Start: return "Start";
        case ShellScreenKind::Campaigns: return "Campaigns";
        case ShellScreenKind::Missions: return fmt::format("Missions({})", screen.campaign);
        case ShellScreenKind::Singles: return "Singles";
        case ShellScreenKind::Load: return "Load";
        case ShellScreenKind::Options: return "Options";
        case ShellScreenKind::Video: return "Video";
        case ShellScreenKind::Audio: return "Audio";
        case ShellScreenKind::Controls: return "Controls";
        case ShellScreenKind::Quit: return "Quit";
    }
    return "Main";
}

namespace {

std::string widget_name(const world::ShellWidgetId& id) {
    using K = world::ShellWidgetId::Kind;
    switch (id.kind) {
        case K::NoWidget: return "None";
        case K::Button: return fmt::format("Button({}, {})", id.a, id.b);
        case K::Row: return fmt::format("Row({})", id.a);
        case K::LeftArrow: return fmt::format("LeftArrow({})", id.a);
        case K::RightArrow: return fmt::format("RightArrow({})", id.a);
        case K::Slot: return fmt::format("Slot({}, {})", id.a, id.b);
    }
    return "None";
}

}  // namespace

std::string shell_status_text(const world::Shell& shell) {
    // Needs both a choice made and a running transition; a transition alone, such as the opening
    // one, is not reported. A full line reads "menus Missions(2), on Row(1), going black".
    const bool going_black = shell.choice && shell.transition_start;
    return fmt::format("menus {}, on {}{}", shell_screen_name(shell.screen), widget_name(shell.focus),
                       going_black ? ", going black" : "");
}

// Case does not matter: "VIDEO" gives the video screen and "Missions=3" the mission screen of
// campaign 3. The campaign number is not checked against the campaigns that exist.
std::optional<ScreenChoice> parse_screen_name(std::string_view name) {
    const std::string lower = platform::ascii_lower(name);
    struct Named {
        std::string_view name;
        ShellScreenKind kind;
    };
    static constexpr Named kNames[] = {
        {"main", ShellScreenKind::Main},       {"start", ShellScreenKind::Start},
        {"campaigns", ShellScreenKind::Campaigns}, {"singles", ShellScreenKind::Singles},
        {"load", ShellScreenKind::Load},       {"options", ShellScreenKind::Options},
        {"video", ShellScreenKind::Video},     {"audio", ShellScreenKind::Audio},
        {"controls", ShellScreenKind::Controls}, {"quit", ShellScreenKind::Quit},
    };
    for (const Named& n : kNames)
        if (lower == n.name) return ScreenChoice{{n.kind, 0}, false};
    // The loading screen is not a shell screen, so it travels as Main with the flag set, and
    // callers must look at the flag to tell them apart.
    if (lower == "loading") return ScreenChoice{{ShellScreenKind::Main, 0}, true};
    constexpr std::string_view kMissions = "missions=";
    if (!lower.starts_with(kMissions)) return std::nullopt;
    std::string_view digits = std::string_view(lower).substr(kMissions.size());
    // One plus sign is accepted and removed, since std::from_chars does not take it: "+3" reads as
    // 3, while "++3" fails the digit test below.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // With digits alone left, this catches numbers too big for 64 bits, such as
    // 18446744073709551616, which are refused rather than wrapped to 0.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return ScreenChoice{{ShellScreenKind::Missions, static_cast<std::size_t>(n)}, false};
}

}  // namespace halvore::app
