/*
 * Builds the controls menu from the key bindings and applies the player's edits to them. Edits go
 * to a working copy; accepting makes it the committed one and posts it as an event, cancelling
 * puts the committed one back. Picking a row starts a capture, which holds the command's name
 * until bind_captured_key takes it or another action ends it. While it is set, controls_key_input
 * swallows the menu keys and the list does not scroll. Scroll position and focus belong to the
 * shell, so paging and scrolling go through activate_shell_item.
 */
#include "world/shell/controls.hpp"

#include <algorithm>

#include "world/keys/bindings.hpp"
#include "world/keys/keymap.hpp"
#include "world/keys/tables.hpp"

namespace halvore::world {

namespace {

using namespace shell_action;

constexpr std::string_view kHumanPage[] = {"CMD_OBJ_MOVE_LEFT", "CMD_OBJ_MOVE_RIGHT", "CMD_OBJ_MOVE_FORWARD",
                                           "CMD_OBJ_MOVE_BACKWARD", "OWN_WALK_STRAIGHT"};
constexpr std::string_view kWarbotPage[] = {"CMD_OBJ_MOVE_LEFT",     "CMD_OBJ_MOVE_RIGHT", "CMD_OBJ_MOVE_FORWARD",
                                            "CMD_OBJ_MOVE_BACKWARD", "CMD_OBJ_MOVE_UP",    "CMD_OBJ_MOVE_DOWN",
                                            "CMD_OBJ_TURN_LEFT",     "CMD_OBJ_TURN_RIGHT", "CMD_TURRET_CENTER",
                                            "OWN_WALK_STRAIGHT"};
constexpr std::string_view kHqPage[] = {
    "CMD_PILOT_HQ_MOVE_LEFT", "CMD_PILOT_HQ_MOVE_RIGHT", "CMD_PILOT_HQ_MOVE_FORWARD", "CMD_PILOT_HQ_MOVE_BACKWARD",
    "CMD_PILOT_HQ_MOVE_UP",   "CMD_PILOT_HQ_MOVE_DOWN",  "CMD_PILOT_BASE_ROTLEFT",    "CMD_PILOT_BASE_ROTRIGHT",
    "OWN_PAGE_UNITS",         "OWN_PAGE_TRANSPORTS",     "OWN_PAGE_BUILDERS",         "OWN_PAGE_RESEARCH",
    "OWN_PAGE_FACTORY"};
constexpr std::string_view kMiscPage[] = {
    "CMD_OBJ_SPEED_MAX",       "CMD_OBJ_SPEED_MORE",      "CMD_OBJ_SPEED_LESS",      "CMD_OBJ_STOP",
    "OWN_LOOK_AROUND",         "CMD_SELECT_ALL_WEAPON",   "CMD_SELECT_WEAPON_1",     "CMD_SELECT_WEAPON_2",
    "CMD_SELECT_WEAPON_3",     "CMD_SELECT_WEAPON_4",     "CMD_SELECT_WEAPON_5",     "CMD_SELECT_WEAPON_6",
    "CMD_SELECT_WEAPON_7",     "CMD_SELECT_WEAPON_8",     "CMD_FIRE_SELECTED_CONT",  "CMD_ENTER_STATE",
    "CMD_PILOT_SELECT_TARGET", "CMD_PILOT_SELECT_ENEMY",  "CMD_PILOT_SELECT_FRIEND", "CMD_PILOT_AIM_TARGET",
    "CMD_PILOT_WINGMAN_MENU",  "CMD_PILOT_AUTO_DRIVER",   "CMD_PILOT_OUTER_CAMERA",  "CMD_CAMOUFLAGE_WEAR",
    "CMD_REPAIRSYS_ON",        "CMD_PILOT_ZOOM_MODE",     "CMD_PILOT_SATELLITE_MAP", "CMD_CAMERA_INFRARED",
    "CMD_DEC_MAP_ALPHA",       "CMD_INC_MAP_ALPHA",       "CMD_HELP",                "CMD_PAGER",
    "CMD_GAME_MENU",           "CMD_PILOT_MISSION_OBJ",   "CMD_QUICK_SAVE",          "CMD_QUICK_LOAD"};

struct PageTexts {
    std::string_view tab;
    std::uint32_t tip_id;
    std::string_view tip;
    std::uint32_t title_id;
    std::string_view title;
};
// Indexed by page number, which is also the slot number in the tab row, so the order must match
// the cases of controls_page_commands.
constexpr PageTexts kPages[4] = {
    {"hero_btn", 6230, "Human", 6163, "HUMAN CONTROLS"},
    {"grbot_btn", 6231, "Warbots", 6161, "WARBOT CONTROLS"},
    {"flybot_btn", 6232, "HQ-mode", 6162, "HQ-MODE CONTROLS"},
    {"othbot_btn", 6233, "Miscellaneous", 6164, "MISCELLANEOUS CONTROLS"},
};

// controls_key_input tests for the last visible row with a literal 5, so the two must change
// together.
constexpr std::size_t kVisible = 6;

// The page's commands that the command table has.
std::vector<const keys::CommandRow*> page_rows(std::uint64_t page) {
    std::vector<const keys::CommandRow*> rows;
    // Names that the command table lacks are dropped, so row counts and scroll limits must come
    // from this result and not from the length of the name list.
    for (const auto name : controls_page_commands(page))
        if (const auto* row = keys::command_row(name)) rows.push_back(row);
    return rows;
}

std::vector<ControlsRowSource> row_sources(const ControlsState& c, std::span<const keys::CommandRow* const> rows) {
    std::vector<ControlsRowSource> out;
    out.reserve(rows.size());
    for (const keys::CommandRow* row : rows) out.push_back({keys::command_help_text(c.names, *row), {row->name}});
    return out;
}

// Limits the scroll so that the last page of rows stays full: with 10 rows a scroll of 9 becomes
// 4. Lists of up to six rows give 0, which also keeps the unsigned subtraction from wrapping.
std::size_t first_shown(std::uint64_t scroll, std::size_t n) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(scroll, n > kVisible ? n - kVisible : 0));
}

void end_capture(Shell& shell) { shell.controls.capture.reset(); }

// Clears the page and the message before going back, so that neither is carried into the next
// visit.
void leave_screen(Shell& shell) {
    shell.controls.page = 0;
    shell.controls.message.reset();
    return_to_options(shell);
}

void turn_page(Shell& shell, bool left) {
    // Adding 3 steps back by one modulo 4 without going below zero: left from page 0 gives 3,
    // right from page 3 gives 0.
    const std::uint64_t page = (shell.controls.page + (left ? 3 : 1)) % 4;
    activate_shell_item(shell, ControlsEdit{controls_edit::Page{page}});
    queue_sound(shell, kSoundClick);
    // Tested before the focus is set below, so the highlight restarts and sounds only when the
    // focus really moves to the first row.
    const bool on_row0 = shell.focus.is_row_part() && shell.focus.a == 0;
    if (!on_row0) {
        shell.focus_time = shell.now;
        queue_sound(shell, kSoundHighlight);
    }
    shell.focus = ShellWidgetId::row(0);
}

}  // namespace

// A page number past 3 gives an empty list, which the callers treat as a page without rows.
std::span<const std::string_view> controls_page_commands(std::uint64_t page) {
    switch (page) {
        case 0: return kHumanPage;
        case 1: return kWarbotPage;
        case 2: return kHqPage;
        case 3: return kMiscPage;
        default: return {};
    }
}

ControlsState new_controls_state(keys::KeyBindings bindings, keys::KeyTexts names) {
    ControlsState state;
    // The copy must come before the move in the next line, which leaves `bindings` unspecified.
    state.committed = bindings;
    state.working = std::move(bindings);
    state.names = std::move(names);
    state.available = true;
    return state;
}

// Replaces the whole state, so edits not yet accepted, a running capture and a message are
// dropped.
void refresh_controls_screen(Shell& shell, keys::KeyBindings bindings, keys::KeyTexts names) {
    shell.controls = new_controls_state(std::move(bindings), std::move(names));
}

std::vector<ControlRow> control_rows(std::span<const ControlsRowSource> rows, std::optional<std::size_t> cursor,
                                     const keys::KeyBindings& bindings) {
    std::vector<ControlRow> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // One command without a key is enough to mark the row. A row with no commands counts as
        // bound, and an empty cursor equals no index, so no row is current then.
        const bool unbound = std::ranges::any_of(
            rows[i].commands, [&](std::string_view command) { return keys::command_bindings(bindings, command).empty(); });
        out.push_back({rows[i].label, cursor == i, unbound});
    }
    return out;
}

std::optional<std::string> command_key_labels(const ControlsState& state, std::string_view command) {
    const auto list = keys::command_bindings(state.working, command);
    if (list.empty()) return std::nullopt;
    std::string out;
    for (const auto& b : list) {
        if (!out.empty()) out += ", ";
        out += keys::binding_label(state.names, b);
    }
    return out;
}

// Rebuilds the menu from the state on each call and changes nothing in the shell. The bindings
// shown are the working ones, so edits appear before they are accepted.
ShellMenu controls_screen(const Shell& s) {
    const ControlsState& c = s.controls;
    ShellMenu menu;
    menu.left = 42;
    menu.right = 590;
    menu.top = 42;
    menu.background = "Opts";
    menu.title = shell_caption(s.texts, 6121, "Customize controls");

    const auto rows = page_rows(c.page);
    const std::size_t n = rows.size();
    const std::size_t first = first_shown(s.scroll, n);
    // The row being given a key is the one the screen is on.
    const auto sources = row_sources(c, rows);
    // Stays empty when nothing is captured or when the captured command is not on this page.
    std::optional<std::size_t> cursor;
    for (std::size_t i = 0; i < n; ++i)
        if (c.capture == rows[i]->name) cursor = i;
    const auto shown = control_rows(sources, cursor, c.working);
    for (std::size_t i = first; i < n && i < first + kVisible; ++i) {
        ShellRow row;
        row.style = RowStyle::KeyRow;
        row.caption = shown[i].label;
        if (shown[i].unbound) {
            row.keys = shell_caption(s.texts, 6101, "< empty >");
            row.no_keys = true;
        } else {
            row.keys = command_key_labels(c, rows[i]->name).value_or(std::string());
        }
        row.capturing = shown[i].current;
        row.action = ControlsEdit{controls_edit::Capture{std::string(rows[i]->name)}};
        // Rows are placed by their position on screen, not in the list: with a scroll of 4, list
        // row 6 is the third shown and sits at 73 + 2 * 28 = 129.
        row.y = 73.0f + 28.0f * static_cast<float>(i - first);
        row.enabled = true;
        menu.rows.push_back(std::move(row));
    }
    // The tabs are added after the key rows, so the visible key rows keep the indices 0 to 5 that
    // controls_key_input compares with the focus.
    ShellRow tabs;
    tabs.style = RowStyle::Tabs;
    tabs.y = 42;
    tabs.enabled = true;
    for (std::uint64_t page = 0; page < 4; ++page) {
        bool alert = false;
        // Goes through the full list of each page, so a command without a key raises the alert
        // even when it is scrolled out of sight or on another page.
        for (const ControlRow& row : control_rows(row_sources(c, page_rows(page)), std::nullopt, c.working))
            alert = alert || row.unbound;
        tabs.slots.push_back({std::string(kPages[page].tab), page == c.page, alert});
    }
    menu.rows.push_back(std::move(tabs));

    // An action left empty gives a button with nothing to do: no scrolling past either end, and no
    // restoring of defaults while the working set has no user entries.
    std::optional<ShellAction> defaults, up, down;
    if (!c.working.user.empty()) defaults = ControlsEdit{controls_edit::Defaults{}};
    if (first > 0) up = Scroll{-1};
    if (first + kVisible < n) down = Scroll{+1};
    // controls_status_text finds its captions by position in the first group, so the order of
    // these three buttons must match its table.
    menu.buttons.emplace(std::vector<ShellButton>{{ControlsEdit{controls_edit::Accept{}}, "ok_button"},
                                                  {ControlsEdit{controls_edit::Cancel{}}, "cancel_button"},
                                                  {defaults, "setdef_button"}},
                         std::vector<ShellButton>{{up, "scroll_up_button"}, {down, "scroll_down_button"}});
    menu.bar_top = 244;
    return menu;
}

// Each action first ends a running capture, so turning the page or picking another row cannot
// leave an earlier command waiting for a key. The Capture case sets its own afterwards.
void controls_action(Shell& shell, const ControlsAction& action) {
    end_capture(shell);
    ControlsState& c = shell.controls;
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, controls_edit::Page>) {
                c.page = a.page;
                c.message.reset();
                shell.scroll = 0;
            } else if constexpr (std::is_same_v<A, controls_edit::Capture>) {
                c.capture = a.command;
            } else if constexpr (std::is_same_v<A, controls_edit::Defaults>) {
                // Changes the working set alone, so cancelling still brings back the committed
                // bindings.
                keys::read_keys_file(c.working, "");
                c.message.reset();
            } else if constexpr (std::is_same_v<A, controls_edit::Accept>) {
                // Committed before leaving, so a later cancel returns to this set; the event
                // carries the same bindings.
                c.committed = c.working;
                post_event<shell_event::KeysChanged>(shell, c.working);
                leave_screen(shell);
            } else {
                // Makes a new kind of edit fail to compile here instead of being handled as a
                // cancel.
                static_assert(std::is_same_v<A, controls_edit::Cancel>);
                c.working = c.committed;
                leave_screen(shell);
            }
        },
        action);
}

bool controls_key_input(Shell& shell, ShellKey key) {
    if (shell.screen.kind != ShellScreenKind::Controls) return false;
    if (shell.controls.capture) {
        // Back ends the capture without binding anything. The other menu keys are also reported as
        // taken, so they cannot move the focus during a capture.
        if (key == ShellKey::Back) {
            end_capture(shell);
            queue_sound(shell, kSoundClick);
        }
        return true;
    }
    const bool sideways = key == ShellKey::Left || key == ShellKey::Right;
    // With the focus off the rows, left and right still turn the page; the rest is left to the
    // general handling.
    if (shell.focus.kind != ShellWidgetId::Kind::Row) {
        if (!sideways) return false;
        turn_page(shell, key == ShellKey::Left);
        return true;
    }
    const std::size_t r = shell.focus.a;
    const std::size_t n = page_rows(shell.controls.page).size();
    // At the top or bottom visible row the list scrolls by one line. With 10 rows, Down scrolls
    // from 0 up to 4; there 4 + 6 is no longer below 10 and the key is passed on.
    if (key == ShellKey::Up && r == 0 && shell.scroll > 0) {
        activate_shell_item(shell, Scroll{-1});
        return true;
    }
    if (key == ShellKey::Down && r == 5 && shell.scroll + kVisible < n) {
        activate_shell_item(shell, Scroll{+1});
        return true;
    }
    if (sideways) {
        turn_page(shell, key == ShellKey::Left);
        return true;
    }
    return false;
}

// Gives the captured command its key and reports which other command was affected. Without a
// capture it does nothing.
void bind_captured_key(ControlsState& state, std::string_view key, std::optional<std::string_view> hold) {
    if (!state.capture) return;
    // Takes the command out of the state first, so the capture is over on each path below, also
    // when the key is refused.
    const std::string command = *std::exchange(state.capture, std::nullopt);
    const auto* row = keys::command_row(command);
    if (!row) return;
    // The held key is dropped for commands of the Human page and for the HQ movement commands,
    // which are bound to the plain key.
    const bool keep_hold =
        hold && row->page != keys::Page::Human && !command.starts_with("CMD_PILOT_HQ_MOVE_");
    const auto result = keys::bind_key(state.working, command, keep_hold ? hold : std::nullopt, key);
    if (!result) {
        state.message = result.error();
        return;
    }
    state.message.reset();
    if (result->empty()) return;
    // Only the first affected command is named in the message.
    const auto* other = keys::command_row(result->front());
    if (!other) return;
    // Both labels are read after bind_key, so the message tells the keys as they now stand, with
    // "no key" for a command left without one.
    state.message = command_key_labels(state, command).value_or("") + " was for: " +
                    keys::command_help_text(state.names, *other) + ". That has " +
                    command_key_labels(state, other->name).value_or("no key") + " now.";
}

void assign_key_on_controls_screen(Shell& shell, std::string_view key, std::optional<std::string_view> hold) {
    bind_captured_key(shell.controls, key, hold);
    // The click is queued whether the key was bound, refused or not awaited.
    queue_sound(shell, kSoundClick);
}

void scroll_controls_list(Shell& shell, std::int64_t lines) {
    if (shell.screen.kind != ShellScreenKind::Controls || shell.controls.capture) return;
    const std::size_t n = page_rows(shell.controls.page).size();
    // Both terms are limited before adding, so the sum cannot overflow. With 10 rows and a scroll
    // of 3, +5 gives 8, cut to 4 below, and -5 gives 0.
    const std::int64_t sum = std::max<std::int64_t>(
        static_cast<std::int64_t>(std::min<std::uint64_t>(shell.scroll, INT64_MAX / 2)) + std::clamp<std::int64_t>(lines, -INT64_MAX / 4, INT64_MAX / 4), 0);
    shell.scroll = std::min<std::uint64_t>(static_cast<std::uint64_t>(sum), n > kVisible ? n - kVisible : 0);
}

// Picks one line by priority: the capture prompt, the focused button, the focused tab, the last
// message, then the page title. A message is thus hidden while a button or tab has the focus, and
// shows again afterwards.
std::optional<std::string> controls_status_text(const Shell& shell) {
    if (shell.screen.kind != ShellScreenKind::Controls) return std::nullopt;
    const ControlsState& c = shell.controls;
    if (c.capture) {
        const auto* row = keys::command_row(*c.capture);
        // A command missing from the table is shown by its raw name.
        const std::string help = row ? keys::command_help_text(c.names, *row) : *c.capture;
        return "Press a key for: " + help + ". Esc leaves it as it is.";
    }
    const ShellWidgetId& f = shell.focus;
    // The limit on the slot number keeps the lookup inside the three entries.
    if (f.kind == ShellWidgetId::Kind::Button && f.a == 0 && f.b <= 2) {
        constexpr std::pair<std::uint32_t, std::string_view> kButtons[] = {
            {6226, "Ok"}, {6227, "Cancel"}, {6229, "Restore defaults"}};
        return shell_caption(shell.texts, kButtons[f.b].first, kButtons[f.b].second);
    }
    if (f.kind == ShellWidgetId::Kind::Slot && f.b < 4)
        return shell_caption(shell.texts, kPages[f.b].tip_id, kPages[f.b].tip);
    if (c.message) return c.message;
    const PageTexts& page = kPages[std::min<std::uint64_t>(c.page, 3)];
    return shell_caption(shell.texts, page.title_id, page.title);
}

}  // namespace halvore::world
