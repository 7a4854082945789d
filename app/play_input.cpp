// The play's input: keys, mouse buttons and motion, focus and modifiers, as a running mission
// takes them from the window, and the game menu's own keys.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/camera.hpp"
#include "app/play_session.hpp"
#include "app/slots.hpp"
#include "app/runs.hpp"
#include "app/scan_names.hpp"
#include "formats/notices.hpp"
#include "platform/arith.hpp"
#include "world/cockpit/designer_view.hpp"
#include "world/cockpit/help.hpp"
#include "world/play/control.hpp"
#include "world/cockpit/commander_input.hpp"
#include "world/cockpit/game_menu.hpp"
#include "world/play/commander_orders.hpp"
#include "world/play/modes.hpp"
#include "world/play/play_orders.hpp"
#include "world/play/selection.hpp"

namespace halvore::app {

namespace {

// Only the last entry of the mode stack counts: a game menu with another mode on top of it is not
// open here. The emptiness test comes first because back() on an empty container is undefined.
bool game_menu_open(const world::Play& play) {
    return !play.modes.empty() && play.modes.back().tag == world::ModeTag::GameMenu;
}

// Without a window there is no size to measure, so 16:9 stands in and play_key still has an aspect
// to pass on.
float view_aspect(const PlaySession& session) {
    if (!session.view) return 16.0f / 9.0f;
    const Size size = session.view->client_size();
    return aspect_of(size.width, size.height);
}

// A restart that fails ends the session, after its error has gone to the notice, so the player is
// not left in the old mission.
void again_or_end(PlaySession& session) {
    if (auto again = play_mission_again(session); !again) {
        formats::notice_mission_not_started("the mission again", again.error());
        session.finished = true;
    }
}

// The functions that type into the save page or move its choice dereference the play, the cockpit
// and the dialog untested, so this must be true before they are called.
bool slot_dialog_open(const PlaySession& session) {
    return session.play && game_menu_open(*session.play) && session.cockpit && session.cockpit->slot_dialog;
}

// True when the code gave a confirm, which has gone to the save.
bool type_into_slot_dialog(PlaySession& session, std::uint32_t code) {
    const auto confirm = world::game_menu_input(*session.cockpit->slot_dialog, code);
    if (confirm) save_from_menu(session, {confirm->name, confirm->slot});
    return confirm.has_value();
}

// What a key types into a name: 8 for Backspace, 13 for Enter, else the key's character (letters
// with Shift in capitals); none for keys without one. The window hands no composed text, so only
// the keyboard's ASCII letters, digits and signs reach a name.
std::optional<std::uint32_t> typed_code(const WindowEvent& event) {
    // Both Enter keys give 13, the code slot_dialog_menu_key also sends, so a name is confirmed
    // the same way from each path.
    switch (event.scancode) {
        case SDL_SCANCODE_BACKSPACE: return 8;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return 13;
        default: break;
    }
    // Codes below 0x20 are control keys such as Tab, and SDL puts Delete at 0x7F and the function
    // and arrow keys far above it, so the range leaves just the printable signs.
    const SDL_Keycode key = event.key;
    if (key < 0x20 || key > 0x7E) return std::nullopt;
    auto code = static_cast<std::uint32_t>(key);
    // 'a' - 'A' is 32, so Shift with 'a' (97) gives 'A' (65). Digits and signs stay as they are:
    // Shift with 1 still types 1.
    if ((event.modifiers & kShift) && code >= 'a' && code <= 'z') code -= 'a' - 'A';
    return code;
}

// A key pressed on the save page.
void slot_dialog_key(PlaySession& session, const WindowEvent& event) {
    if (const auto code = typed_code(event)) type_into_slot_dialog(session, *code);
}

// The designer's name being typed takes every key but Escape, repeats included.
bool designer_typing(const PlaySession& session) {
    // The designer's state is read only after designer_shown has said yes, since the lines below
    // dereference it without a test of their own.
    if (!session.cockpit || !session.play || !world::designer_shown(*session.cockpit, *session.play)) return false;
    const auto& state = session.cockpit->designer.state;
    return state->name_entry && state->editing;
}

// Call it only once designer_typing has returned true, as the cockpit is dereferenced at once. A
// key without a code is dropped here and goes no further.
void designer_key(PlaySession& session, const WindowEvent& event) {
    world::Cockpit& cockpit = *session.cockpit;
    const double now = session.play ? world::cockpit_world_ms(*session.play) : 0.0;
    if (const auto code = typed_code(event)) world::designer_type_char(cockpit.designer, *code, &cockpit.game_font, now);
}

// What a scripted SCAN_ press types: the letter or digit of a one-character key name.
std::optional<std::uint32_t> scan_name_character(std::string_view name) {
    // Six characters are the prefix's five and one more: SCAN_A gives 'A' and SCAN_7 gives '7',
    // while SCAN_F1 has seven and gives none. Letters come out as capitals whatever modifiers are
    // held.
    if (name.size() != 6 || !name.starts_with("SCAN_")) return std::nullopt;
    const char c = name[5];
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<std::uint32_t>(c);
    return std::nullopt;
}

// Just letters and digits pass, so no scripted key name deletes or confirms by this path; a
// confirm from the menu keys goes through slot_dialog_menu_key.
void scan_name_into_slot_dialog(PlaySession& session, std::string_view name) {
    if (const auto c = scan_name_character(name)) type_into_slot_dialog(session, *c);
}

// The menu keys on the save page: up and down choose a slot, Enter on the chosen slot starts
// typing its name (as a second click does) and, while typing, confirms; Left cancels.
bool slot_dialog_menu_key(PlaySession& session, ShellKey key) {
    world::SlotDialog& dialog = *session.cockpit->slot_dialog;
    switch (key) {
        case ShellKey::Up:
        case ShellKey::Down: {
            // With no slot chosen the start lies one step outside the wanted end: Up goes from 0
            // to 5, Down from 5 to 0.
            const std::uint64_t at = dialog.selected.value_or(key == ShellKey::Up ? 0 : 5);
            // Up adds 5 instead of taking away 1 because the number is unsigned: 0 - 1 would wrap
            // to 2^64 - 1, whose remainder by 6 is 3 and not 5.
            dialog.selected = key == ShellKey::Up ? (at + 5) % 6 : (at + 1) % 6;
            // Moving to another slot ends the typing, so the next Enter starts a name there
            // instead of confirming one.
            dialog.editing = false;
            return true;
        }
        case ShellKey::Enter:
            // Enter with no slot chosen does nothing but still counts as taken, so it does not
            // reach the world behind the page.
            if (dialog.editing) type_into_slot_dialog(session, 13);
            else if (dialog.selected) dialog.editing = true;
            return true;
        // An empty request is the cancel, the same one a click on the page's cancel sends.
        case ShellKey::Left: save_from_menu(session, {}); return true;
        // Other keys, Escape among them, are reported as not taken, and game_menu_key passes that
        // answer to its caller.
        default: return false;
    }
}

// Keys and clicks both end up here, so a rule about an item belongs in this function. The play
// must exist: it is dereferenced on the first line.
void choose_game_menu_item(PlaySession& session, GameMenuItem item) {
    // Not saved and not left to the menus: a training mission.
    if (session.play->training && (item == GameMenuItem::Save || item == GameMenuItem::ToMenus)) return;
    switch (item) {
        case GameMenuItem::Resume: world::leave_current_mode(*session.play); return;
        case GameMenuItem::Save: refresh_save_slots(session); return;
        case GameMenuItem::Again: again_or_end(session); return;
        case GameMenuItem::ToMenus:
            // Quit sets finished alone; to_shell is what tells a return to the menus from leaving
            // the game.
            session.to_shell = true;
            session.finished = true;
            return;
        case GameMenuItem::Quit: session.finished = true; return;
    }
}

// Null means that no help is open. The pointer leads into the session's cockpit, so it must not be
// kept beyond the cockpit's life.
world::HelpState* open_help(PlaySession& session) {
    return session.cockpit && session.cockpit->help.open ? &session.cockpit->help : nullptr;
}

// Tab and the arrows turn and scroll the open help screen, and go no further.
bool help_key(PlaySession& session, SDL_Scancode code) {
    // Keys not listed return false even while the help is open, and keyboard_input goes on with
    // them.
    world::HelpState* help = open_help(session);
    if (!help) return false;
    switch (code) {
        case SDL_SCANCODE_TAB: return world::help_screen_key(*help, "Tab");
        case SDL_SCANCODE_RIGHT: return world::help_screen_key(*help, "Right");
        case SDL_SCANCODE_LEFT: return world::help_screen_key(*help, "Left");
        case SDL_SCANCODE_DOWN: return world::help_screen_key(*help, "Down");
        case SDL_SCANCODE_UP: return world::help_screen_key(*help, "Up");
        default: return false;
    }
}

// Whole lines of wheel turn scroll the open help screen; turning away from the user goes up.
void wheel_input(PlaySession& session, double lines) {
    world::HelpState* help = open_help(session);
    if (!help) return;
    // Parts of a line are carried over: three turns of 0.4 add up to 1.2, which scrolls one line
    // and keeps 0.2. A value that is not finite counts as 0, since a NaN added once would stay in
    // the rest for good.
    const double a = session.wheel_rest + (std::isfinite(lines) ? lines : 0.0);
    // trunc rounds toward zero, so both directions behave alike: -1.5 scrolls one line and leaves
    // -0.5.
    const double n = std::trunc(a);
    session.wheel_rest = a - n;
    // The sign turns because a positive wheel value must scroll up. The saturating cast is needed
    // since a plain cast of a double too large for the integer is undefined.
    world::help_screen_scroll(*help, -platform::saturate_cast<std::int64_t>(n));
}

// A press is offered in turn to the name entries, the help, Escape, the keys of a lost mission and
// the menu; the first to take it ends the matter, and what is left goes to the world. Releases
// skip those steps. The order matters: a letter typed into a name must not also act as a command.
void keyboard_input(PlaySession& session, const WindowEvent& event) {
    const auto code = physical_key_code_name(event.scancode);
    if (!code) return;
    const bool pressed = event.flag;
    if (session.trace)
        fmt::print(stderr, "window: {} {}{}\n", *code, pressed ? "Pressed" : "Released", event.repeat ? " repeat" : "");
    if (event.scancode == SDL_SCANCODE_LGUI || event.scancode == SDL_SCANCODE_RGUI) {
        // The first press of Super gives the pointer back to the desktop and lets go of all held
        // input. Its repeats find super_held set and do not do it again.
        if (pressed && !session.super_held) {
            set_mouse_captured(session, false);
            forget_held_input(session);
        }
        session.super_held = pressed;
        return;
    }
    // Presses made with Super held belong to the desktop's shortcuts. Releases still go on, so a
    // key let go meanwhile does not stay down.
    if (pressed && session.super_held) return;
    // Escape is left out of this test and the next so that it can reach play_escape and step back
    // out of the page.
    if (pressed && event.scancode != SDL_SCANCODE_ESCAPE && designer_typing(session)) return designer_key(session, event);
    if (pressed && event.scancode != SDL_SCANCODE_ESCAPE && slot_dialog_open(session)) return slot_dialog_key(session, event);
    if (pressed && help_key(session, event.scancode)) return;
    if (pressed && !event.repeat) {
        if (event.scancode == SDL_SCANCODE_ESCAPE) return play_escape(session);
        // An undecided mission gives an empty optional, which is not equal to false. So L and R
        // act as restart or return keys only after a loss and otherwise keep their bindings.
        const std::optional<bool> outcome = play_outcome(session);
        if (outcome == false && event.scancode == SDL_SCANCODE_L) {
            session.to_shell = true;
            session.finished = true;
            return;
        }
        if (outcome == false && event.scancode == SDL_SCANCODE_R) return again_or_end(session);
        std::optional<ShellKey> menu_key;
        switch (event.scancode) {
            case SDL_SCANCODE_UP: menu_key = ShellKey::Up; break;
            case SDL_SCANCODE_DOWN: menu_key = ShellKey::Down; break;
            case SDL_SCANCODE_RETURN:
            case SDL_SCANCODE_KP_ENTER: menu_key = ShellKey::Enter; break;
            default: break;
        }
        // With the menu closed game_menu_key returns false, and the arrows and Enter go on to the
        // world as ordinary keys.
        if (menu_key && game_menu_key(session, *menu_key)) return;
    }
    // Escape's repeats and its release stop here, so holding the key steps back once and not again
    // and again.
    if (event.scancode == SDL_SCANCODE_ESCAPE) return;
    if (!session.play) {
        // Without a play these keys steer the free camera, which reads the list every frame. Each
        // key is in it at most once, so one erase on release is enough even after many repeats.
        auto& held = session.held_keys;
        const auto at = std::find(held.begin(), held.end(), event.scancode);
        if (pressed && at == held.end()) held.push_back(event.scancode);
        if (!pressed && at != held.end()) held.erase(at);
        return;
    }
    const auto name = physical_key_scan_names(event.scancode);
    if (!name) return;
    // Repeats only turn a base being placed.
    if (pressed && event.repeat) return repeat_base_rotation(session, *name);
    play_key(session, *name, pressed);
}

void focus_changed(PlaySession& session, bool focused) {
    if (session.trace) fmt::print(stderr, "window: focused {}\n", focused);
    if (!focused) {
        // Only a throttled window gives up the pointer and the held keys when it loses the focus;
        // one that is not throttled keeps both.
        if (session.view && session.view->throttle) {
            session.view->set_grab(0);
            if (!session.view->pointer_shown) {
                session.view->pointer_shown = true;
                session.view->apply_cursor(session.view->grab);
            }
            session.mouse_captured = false;
            forget_held_input(session);
        } else if (!session.view) {
            forget_held_input(session);
        }
    }
    // The time is kept for mouse_input, which judges the first click after the focus by it.
    session.focus_gained_at = focused ? std::optional(Clock::now()) : std::nullopt;
    // Super may be let go while another window has the focus, and that release may not arrive
    // here; left set, the flag would block every key press.
    session.super_held = false;
}

// The modifier set as the trace line writes it: its groups joined by "+", or "none".
std::string modifiers_text(std::uint32_t modifiers) {
    // Shift and Alt together give "shift+alt"; the order is that of the list, not of the pressing.
    std::string text;
    for (const auto& [bit, name] : {std::pair{kShift, "shift"}, std::pair{kControl, "control"}, std::pair{kAlt, "alt"},
                                    std::pair{kSuper, "super"}}) {
        if (!(modifiers & bit)) continue;
        if (!text.empty()) text += '+';
        text += name;
    }
    return text.empty() ? "none" : text;
}

// The modifier groups in their order, with the key names each stands for.
void modifiers_changed(PlaySession& session, std::uint32_t modifiers) {
    if (session.trace) fmt::print(stderr, "window: modifiers {}\n", modifiers_text(modifiers));
    struct Group {
        std::uint32_t bit;
        std::array<std::string_view, 2> names;
    };
    // Super has no key names here, as it is never played to the world. Alt has one name, and the
    // blank beside it is skipped below.
    static constexpr Group kGroups[] = {{kShift, {"SCAN_LSHIFT", "SCAN_RSHIFT"}},
                                        {kControl, {"SCAN_LCTRL", "SCAN_RCTRL"}},
                                        {kAlt, {"SCAN_ALT", ""}}};
    // A group that is no longer set has none of its keys down, so a name still on the held list
    // missed its release and is released here. Groups that are set are left alone: their presses
    // come through keyboard_input.
    for (const Group& group : kGroups) {
        if (modifiers & group.bit) continue;
        for (const std::string_view name : group.names) {
            const auto& held = session.held_scan_names;
            if (!name.empty() && std::find(held.begin(), held.end(), name) != held.end())
                play_key(session, name, false);
        }
    }
    if (!(modifiers & kSuper)) session.super_held = false;
}

// The centred interface point under the pointer.
world::UiPoint centred_pointer(const PlaySession& session) {
    // The window is dereferenced untested, so callers check session.view first.
    const Size size = session.view->client_size();
    const world::UiScreen screen{static_cast<float>(size.width), static_cast<float>(size.height),
                                 session.cockpit && session.cockpit->stretch};
    return world::screen_to_ui(screen, session.pointer);
}

// A left click on the cockpit's game menu or its save page.
void cockpit_menu_click(PlaySession& session) {
    const world::UiPoint p = centred_pointer(session);
    world::Cockpit& cockpit = *session.cockpit;
    // While the save page is open it takes every click, also one that hits nothing, so the menu's
    // items beneath cannot be chosen through it.
    if (cockpit.slot_dialog) {
        const world::SlotClick click = world::game_menu_slot_click(*cockpit.slot_dialog, p);
        if (std::holds_alternative<world::SlotCancel>(click)) save_from_menu(session, {});
        if (const auto* confirm = std::get_if<world::SlotConfirm>(&click))
            save_from_menu(session, {confirm->name, confirm->slot});
        return;
    }
    const std::uint8_t item = world::game_menu_item_at(*session.play, p, true);
    // A number past the last item means that the click met none. The test also keeps the index
    // below within the list.
    if (item >= kGameMenuItems.size()) return;
    // The row follows the click, so the arrow keys go on from the item clicked.
    session.menu.row = item;
    choose_game_menu_item(session, kGameMenuItems[item]);
}

// The game menu's row under a window point, laid out as game_menu_text lays it out.
std::optional<std::size_t> game_menu_row_at(const PlaySession& session) {
    if (!session.view) return std::nullopt;
    // A height of at least 1 keeps the divisions below from dividing by zero when the window has
    // no height.
    const float h = static_cast<float>(std::max<std::uint32_t>(session.view->client_size().height, 1));
    // The interface is 480 units high at any window size: in a window 960 high, a pointer at 600
    // is 120 pixels below the middle, which is 60 units.
    const float units = (session.pointer[1] - h / 2) / (h / 480.0f);  // below the middle, interface units
    const float first = -static_cast<float>(kGameMenuItems.size()) / 2.0f;
    // Rows are 30 units high and centred on (first + row) * 30. With five rows first is -2.5, so a
    // point 40 units above the middle gives floor(-1.33 + 2.5 + 0.5), row 1.
    const float row = std::floor(units / 30.0f - first + 0.5f);
    // Written as a negated range so that a NaN is turned away too, before the cast to an unsigned
    // number.
    if (!(row >= 0 && row < static_cast<float>(kGameMenuItems.size()))) return std::nullopt;
    return static_cast<std::size_t>(row);
}

// A right press over the game menu still gives the commander's right-click orders.
void game_menu_right_press(PlaySession& session) {
    // The last entry on the stack is the menu itself here, so the world's active mode is asked
    // instead.
    const world::ModeTag active = world::active_mode(*session.play).tag;
    if (session.cockpit && (active == world::ModeTag::HqCommand || active == world::ModeTag::Command))
        commander_right_click(session);
}

// The screens are asked from the most exclusive down: the factory, the help, the menu, the
// free-cursor modes and at last the first-person play. Each returns after its part, so a click
// acts in one of them only.
void mouse_input(PlaySession& session, const WindowEvent& event) {
    if (session.briefing) return;
    const bool pressed = event.flag;
    if (pressed && session.focus_gained_at) {
        // The exchange clears the time, so only the first press after gaining the focus is judged.
        // At 100 ms it is taken as the click that brought the window forward, and at most captures
        // the pointer; at 300 ms it plays as usual.
        const auto since = Clock::now() - *std::exchange(session.focus_gained_at, std::nullopt);
        if (since < std::chrono::milliseconds(250)) {
            if (!session.mouse_captured && session.play && !free_cursor_mode(*session.play))
                set_mouse_captured(session, true);
            return;
        }
    }
    if (!session.play) {
        if (event.button == SDL_BUTTON_RIGHT) session.free_look_held = pressed;
        return;
    }
    if (!session.play->modes.empty() && session.play->modes.back().tag == world::ModeTag::Factory) {
        if (pressed && event.button == SDL_BUTTON_LEFT) factory_mode_click(session);
        return;
    }
    if (world::HelpState* help = open_help(session); help && session.view) {
        if (event.button != SDL_BUTTON_LEFT) return;
        if (!pressed) {
            help->held_since.reset();  // lets go of a held scroll arrow
            return;
        }
        // A click the help does not take closes it, by leaving the current mode.
        if (!world::help_screen_click(*help, centred_pointer(session), session.cockpit->clock_ms))
            world::leave_current_mode(*session.play);
        return;
    }
    if (game_menu_open(*session.play)) {
        if (pressed && event.button == SDL_BUTTON_RIGHT) return game_menu_right_press(session);
        if (!pressed || event.button != SDL_BUTTON_LEFT) return;
        // With a cockpit and a window the menu is hit-tested by the cockpit's layout; otherwise
        // the rows of the text menu are used.
        if (session.cockpit && session.view) return cockpit_menu_click(session);
        if (const auto row = game_menu_row_at(session)) {
            session.menu.row = *row;
            choose_game_menu_item(session, chosen_item(session.menu));
        }
        return;
    }
    if (free_cursor_mode(*session.play)) {
        const world::ModeTag top = session.play->modes.back().tag;
        // Of the free-cursor modes that get this far, only the two command modes take mouse
        // buttons.
        if (top != world::ModeTag::HqCommand && top != world::ModeTag::Command) return;
        const std::uint8_t button = event.button == SDL_BUTTON_LEFT ? 0 : event.button == SDL_BUTTON_RIGHT ? 1 : 2;
        return play_mouse_button(session, button, pressed);
    }
    // The press that captures the pointer is used up by it, so it does not also fire a weapon or
    // whatever else the button is bound to.
    if (pressed && !session.mouse_captured) {
        set_mouse_captured(session, true);
        return;
    }
    if (const auto name = mouse_button_scan_names(event.button)) play_key(session, *name, pressed);
}

}  // namespace

void set_mouse_captured(PlaySession& session, bool captured) {
    if (!session.view) return;
    GameWindow& w = *session.view;
    if (captured) {
        // Captured is recorded only if the window really holds the pointer, since
        // play_mouse_motion turns the view on the strength of this flag. The cursor is hidden in
        // either case.
        session.mouse_captured = w.set_grab(1) && w.grab == 1;
        if (w.pointer_shown) {
            w.pointer_shown = false;
            w.apply_cursor(w.grab);
        }
        return;
    }
    if (session.mouse_captured) w.set_grab(0);
    w.pointer_shown = true;
    w.apply_cursor(w.grab);
    session.mouse_captured = false;
}

// The names are cleared without a release through play_key for each, so the world has to be told
// separately by release_machine_keys; without it the machine would go on acting on keys no longer
// held.
void forget_held_input(PlaySession& session) {
    session.held_scan_names.clear();
    session.held_keys.clear();
    session.free_look_held = false;
    if (session.play) world::release_machine_keys(*session.play);
}

void play_mouse_motion(PlaySession& session, double dx, double dy) {
    if (!session.play) {
        if (!session.free_look_held) return;
        FreeCamera& c = session.free_camera;
        // A motion of 100 turns the camera by 0.4. Yaw may grow without bound, while pitch is
        // clamped so that the view cannot tip over.
        c.yaw -= static_cast<float>(dx * 0.004);
        c.pitch = std::clamp(c.pitch - static_cast<float>(dy * 0.004), -1.55f, 1.55f);
        return;
    }
    if (!session.mouse_captured || session.briefing) return;
    // Motions are added up because several can arrive between two frames. step_world hands the sum
    // to the next world step and then clears it, so a turn is not applied twice.
    session.mouse_look[0] += static_cast<float>(dx);
    session.mouse_look[1] += static_cast<float>(dy);
}

void scripted_mouse_motion(PlaySession& session, double dx, double dy) {
    // Motion in a first-person mode is dropped unless the pointer is captured, so a script's
    // motion asks for the capture first, as a user's click would.
    if (session.play && !session.mouse_captured && !free_cursor_mode(*session.play))
        set_mouse_captured(session, true);
    play_mouse_motion(session, dx, dy);
}

// Keys, mouse buttons, scripted presses and the releases from modifiers_changed all reach the
// world through here. Nothing passes during a briefing or while a name is being typed.
void play_key(PlaySession& session, std::string_view name, bool pressed) {
    if (!session.play || session.briefing) return;
    if (slot_dialog_open(session)) {
        // A scripted press of a letter or digit key types it; the world hears nothing meanwhile.
        if (pressed) scan_name_into_slot_dialog(session, name);
        return;
    }
    if (designer_typing(session)) {
        // The same for the design's name, which takes every key as the window's typing does.
        const auto c = scan_name_character(name);
        if (pressed && c) {
            world::Cockpit& cockpit = *session.cockpit;
            world::designer_type_char(cockpit.designer, *c, &cockpit.game_font, world::cockpit_world_ms(*session.play));
        }
        return;
    }
    world::Play& play = *session.play;
    if (pressed) {
        // The same key can mean another command in the command modes, so the lookup is told
        // whether one of them is active.
        const world::ModeTag active = world::active_mode(play).tag;
        const bool hq = active == world::ModeTag::HqCommand || active == world::ModeTag::Command;
        const auto command = world::keys::key_command_of_scan(session.key_bindings, name, session.held_scan_names, hq);
        // Before the won mission's stop: a quick load after a win is allowed (the save refuses itself).
        if (command == "CMD_QUICK_SAVE") return quick_save(session);
        if (command == "CMD_QUICK_LOAD") return quick_load(session);
    }
    // After a win only presses are stopped; releases go through so that keys held at the moment of
    // winning are let go. The play_on option lifts the stop.
    const bool stops_after_win = play_outcome(session) == true && !session.options.play_on;
    if (pressed && stops_after_win) return;
    press_named_key(play, session.key_bindings, session.held_scan_names, nullptr, name, pressed, view_aspect(session),
                    session.cockpit ? &*session.cockpit : nullptr);
    if (pressed && game_menu_open(play)) session.menu = {};
}

void play_escape(PlaySession& session) {
    if (session.briefing) {
        // Only a flag is set: step_briefing stops the voices and puts the briefing away during the
        // next frame.
        session.briefing_skipped = true;
        return;
    }
    if (!session.play) {
        // In free flight the first Escape frees a captured pointer and the next one ends the
        // session.
        if (session.mouse_captured)
            set_mouse_captured(session, false);
        else
            session.finished = true;
        return;
    }
    world::Play& play = *session.play;
    // This asks whether there is an outcome, not which: a loss holds false, yet the optional
    // itself is true, so Escape ends a won and a lost mission alike.
    if (play_outcome(session)) {
        session.finished = true;
        return;
    }
    // The designer steps back first: its list, its name entry, then itself.
    if (session.cockpit && world::designer_shown(*session.cockpit, play)) {
        world::close_designer(session.cockpit->designer);
        return;
    }
    // Noted before the calls below, which can open or close the menu. The choice goes back to its
    // start only when the menu has just opened.
    const bool menu_was_open = game_menu_open(play);
    if (session.cockpit) {
        // With a cockpit the step back is its decision. Without one, Escape leaves the topmost
        // mode, and toggles the game menu when there is none or it is OnFoot.
        world::escape_pressed(*session.cockpit, play);
    } else if (!play.modes.empty() && play.modes.back().tag != world::ModeTag::OnFoot) {
        world::leave_current_mode(play);
    } else {
        world::toggle_game_menu(play);
    }
    if (!menu_was_open && game_menu_open(play)) session.menu = {};
}

// True means that the key was used up. On false the caller goes on with it, which is how the same
// keys still serve the play while no menu is open.
bool game_menu_key(PlaySession& session, ShellKey key) {
    if (!session.play || session.briefing || !game_menu_open(*session.play)) return false;
    if (slot_dialog_open(session)) return slot_dialog_menu_key(session, key);
    switch (key) {
        case ShellKey::Up: move_game_menu(session.menu, -1); break;
        case ShellKey::Down: move_game_menu(session.menu, 1); break;
        case ShellKey::Enter: choose_game_menu_item(session, chosen_item(session.menu)); break;
        case ShellKey::Escape: play_escape(session); break;
        default: return false;
    }
    return true;
}

void PlaySession::window_event(const WindowEvent& event) {
    switch (event.kind) {
        // The world moves on only here; the other events change state that the next frame's steps
        // then read.
        case WindowEventKind::RedrawRequested: play_frame(*this); return;
        case WindowEventKind::KeyboardInput: keyboard_input(*this, event); return;
        case WindowEventKind::ModifiersChanged: modifiers_changed(*this, event.modifiers); return;
        case WindowEventKind::MouseInput: mouse_input(*this, event); return;
        case WindowEventKind::CursorMoved:
            // Clicks carry no position to their handlers, which read this stored point, so it must
            // be up to date before a button event is handled.
            pointer = {static_cast<float>(event.x), static_cast<float>(event.y)};
            pointer_inside = true;
            play_pointer_moved(*this);
            return;
        case WindowEventKind::CursorEntered: pointer_inside = true; return;
        case WindowEventKind::CursorLeft:
            pointer_inside = false;
            // The cockpit forgets its pointer, while session.pointer keeps the last place it was
            // seen.
            if (cockpit) cockpit->pointer.reset();
            return;
        case WindowEventKind::MouseWheel: wheel_input(*this, event.wheel); return;
        case WindowEventKind::Focused: focus_changed(*this, event.flag); return;
        default: return;
    }
}

}  // namespace halvore::app
