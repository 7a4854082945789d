/*
 * Runs the menu as a state machine over Shell: input handlers change the focus, the pressed widget
 * and the screen, and post events that shell_tick hands out. A click or key builds the menu anew,
 * finds the widget's action and passes it to activate_shell_item. Times are stamped from
 * shell.now, which shell_tick advances, so the tick has to come regularly. Starting a mission,
 * loading and quitting share one ending: begin_mission_start stores a choice, which shuts out
 * further input while the wipe runs, and the tick that finds the wipe over posts the matching
 * event.
 */
#include "world/shell/shell.hpp"

#include <algorithm>

#include "world/shell/controls.hpp"
#include "world/shell/menu.hpp"
#include "world/shell/video.hpp"

namespace halvore::world {

namespace {

using Kind = ShellWidgetId::Kind;

// (sweep_y, sweep_x) by the sweep seed modulo 8.
constexpr std::pair<std::uint8_t, std::uint8_t> kSweeps[8] = {{1, 2}, {0, 2}, {2, 0}, {2, 1},
                                                               {0, 0}, {0, 1}, {1, 0}, {1, 1}};

constexpr double kRepeatMs = 100;
constexpr double kWipeFrameMs = 100.0 / 3.0;

bool within(float v, float lo, float hi) { return v >= lo && v < hi; }

// The keyboard's focus order: enabled rows that are not tabs, then the left buttons with an action
// by rising index, then the right ones by falling index.
std::vector<ShellWidgetId> focus_order(const ShellMenu& menu) {
    std::vector<ShellWidgetId> order;
    for (std::size_t i = 0; i < menu.rows.size(); ++i)
        if (menu.rows[i].enabled && menu.rows[i].style != RowStyle::Tabs) order.push_back(ShellWidgetId::row(i));
    if (menu.buttons) {
        const auto& [left, right] = *menu.buttons;
        for (std::size_t k = 0; k < left.size(); ++k)
            if (left[k].action) order.push_back(ShellWidgetId::button(0, k));
        // Right buttons are placed from the right edge inwards, so falling index walks them left
        // to right as they stand on the screen.
        for (std::size_t k = right.size(); k-- > 0;)
            if (right[k].action) order.push_back(ShellWidgetId::button(1, k));
    }
    return order;
}

void set_focus(Shell& shell, const ShellWidgetId& id, bool with_sound) {
    // Sliding from a caption to its arrow neither restarts the blink nor sounds again, but the
    // focus is still stored below, since the exact part may have changed.
    if (!same_widget(id, shell.focus)) {
        shell.focus_time = shell.now;
        if (with_sound && !id.is_none()) queue_sound(shell, kSoundHighlight);
    }
    shell.focus = id;
}

void move_focus(Shell& shell, bool down) {
    const auto order = focus_order(build_shell_menu(shell));
    ShellWidgetId next;
    if (!order.empty()) {
        const auto at = std::find_if(order.begin(), order.end(),
                                     [&](const ShellWidgetId& id) { return same_widget(id, shell.focus); });
        // A focus that is not in the order, or none, enters at the end the movement starts from:
        // the first widget for down, the last for up. Past either end it wraps. With nothing to
        // focus, next stays empty and clears the focus.
        if (at == order.end())
            next = down ? order.front() : order.back();
        else if (down)
            next = std::next(at) == order.end() ? order.front() : *std::next(at);
        else
            next = at == order.begin() ? order.back() : *std::prev(at);
    }
    set_focus(shell, next, true);
}

std::optional<ShellAction> back_action(const Shell& shell) {
    using namespace shell_action;
    switch (shell.screen.kind) {
        case ShellScreenKind::Main: return GoTo{{ShellScreenKind::Quit}};
        case ShellScreenKind::Start:
        case ShellScreenKind::Load:
        case ShellScreenKind::Options:
        case ShellScreenKind::Quit: return GoTo{{ShellScreenKind::Main}};
        case ShellScreenKind::Campaigns:
        case ShellScreenKind::Singles: return GoTo{{ShellScreenKind::Start}};
        case ShellScreenKind::Missions: return GoTo{{ShellScreenKind::Campaigns}};
        // Screens that edit settings leave through their cancel action, not a GoTo; for audio this
        // also posts the stored settings again, to replace those announced while editing.
        case ShellScreenKind::Video: return VideoEdit{VideoAction::Cancel};
        case ShellScreenKind::Audio: return AudioCancel{};
        case ShellScreenKind::Controls: return ControlsEdit{controls_edit::Cancel{}};
    }
    return std::nullopt;
}

// Focus and scroll on list entry k.
void select_entry(Shell& shell, std::size_t k) {
    // Entry 8 gives scroll 3 and row 5, the last visible one; entries 0 to 5 need no scroll. The 5
    // is kVisibleRows - 1 from menu.cpp.
    shell.scroll = k > 5 ? k - 5 : 0;
    shell.focus = ShellWidgetId::row(k - static_cast<std::size_t>(shell.scroll));
}

std::uint8_t clamp_percent(std::int64_t v) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 100)); }

}  // namespace

// Looser than ==: a row, its arrows and its slots count as one widget by row index, while buttons
// must match exactly.
bool same_widget(const ShellWidgetId& a, const ShellWidgetId& b) {
    if (a.kind == Kind::Button || b.kind == Kind::Button) return a == b;
    if (a.is_none() || b.is_none()) return a.is_none() && b.is_none();
    return a.a == b.a;
}

std::string shell_caption(const ShellTexts& texts, std::uint32_t id, std::string_view built_in) {
    const auto it = texts.find(id);
    return it != texts.end() ? it->second : std::string(built_in);
}

void queue_sound(Shell& shell, std::string_view name) { post_event<shell_event::PlaySound>(shell, name); }

Shell create_shell(ShellTexts texts, MissionLists missions, GameSettings settings, ShellDisplay display,
                   const std::optional<LastMission>& last_mission, std::uint32_t sweep_seed, double now) {
    Shell shell;
    shell.texts = std::move(texts);
    shell.missions = std::move(missions);
    shell.settings = settings;
    shell.edited_settings = settings;
    shell.adapter_name = std::move(display.adapter_name);
    shell.display_modes = std::move(display.display_modes);
    shell.window_size = display.window_size;
    shell.video = display.video;
    shell.edited_video = display.video;
    shell.now = now;
    shell.focus_time = now;

    std::optional<std::size_t> selection;
    // Picks the screen to return to after a mission: the singles with the same entry, or the
    // campaign's missions, moved on to the next one if this one was won and the next is available.
    // Without a last mission, or when its path is not in the lists, the shell's initial screen
    // stays.
    const auto place = last_mission ? find_mission(shell.missions, last_mission->path) : std::nullopt;
    if (place) {
        if (const auto* single = std::get_if<SingleMission>(&*place)) {
            shell.screen = {ShellScreenKind::Singles};
            selection = single->index;
        } else {
            const auto [j, m] = std::get<CampaignMission>(*place);
            const std::size_t count = shell.missions.campaigns[j].missions.size();
            shell.screen = {ShellScreenKind::Missions, j};
            selection = m;
            if (last_mission->won && m + 1 < count) {
                if (mission_available(shell.missions, j, m + 1)) selection = m + 1;
            } else if (last_mission->won && campaign_available(shell.missions, j + 1)) {
                // The campaign's last mission was won and all before it is complete, or everything
                // is available. After the last of three campaigns (j = 2) the check was made with
                // 3, and the min keeps the selection on entry 2. If anything is still open, the
                // mission just played stays selected instead.
                shell.screen = {ShellScreenKind::Campaigns};
                selection = std::min(j + 1, shell.missions.campaigns.size() - 1);
            }
        }
    }
    if (selection) select_entry(shell, *selection);

    // The opening wipe: no choice is stored, so its end in shell_tick posts no start, load or
    // quit. The seed only picks the sweep pair; 10 gives entry 2, sweep_y 2 and sweep_x 0.
    shell.transition_start = now;
    shell.transition_cover = false;
    std::tie(shell.sweep_y, shell.sweep_x) = kSweeps[sweep_seed % 8];
    queue_sound(shell, kSoundMissionStart);
    return shell;
}

void set_saved_games_list(Shell& shell, std::vector<SlotEntry> entries) { shell.saved_games = std::move(entries); }

double shell_wipe_ms(const Shell& shell) {
    // 45 frames last 1500 ms; sweep_y 2 leaves 31 frames, about 1033 ms, and sweep_x 2 leaves 29,
    // about 967 ms.
    const int frames = 45 - (shell.sweep_y == 2 ? 14 : 0) - (shell.sweep_x == 2 ? 16 : 0);
    return frames * kWipeFrameMs;
}

ShellWidgetId shell_button_at(const ShellMenu& menu, glm::vec2 p) {
    if (!menu.buttons || !within(p.y, menu.bar_top, menu.bar_top + kRowHeight)) return {};
    const auto& [left, right] = *menu.buttons;
    // Neighbouring left buttons overlap by one unit, as they are 34 wide but 33 apart, and the
    // lower index wins if it has an action. With left at 42 they cover 100 to 134 and 133 to 167.
    for (std::size_t k = 0; k < left.size(); ++k) {
        const float x0 = menu.left + 58 + 33.0f * static_cast<float>(k);
        if (within(p.x, x0, x0 + 34) && left[k].action) return ShellWidgetId::button(0, k);
    }
    for (std::size_t k = 0; k < right.size(); ++k) {
        const float x1 = menu.right - 58 - 34.0f * static_cast<float>(k);
        if (within(p.x, x1 - 34, x1) && right[k].action) return ShellWidgetId::button(1, k);
    }
    return {};
}

ShellWidgetId shell_widget_at(const ShellMenu& menu, glm::vec2 p) {
    for (std::size_t i = 0; i < menu.rows.size(); ++i) {
        const ShellRow& row = menu.rows[i];
        if (!within(p.y, row.y, row.y + kRowHeight)) continue;
        // The first row whose band holds the point decides alone: a disabled row, or a point
        // beside the frame, answers no widget and the button bar is not tried.
        if (!row.enabled || !within(p.x, menu.left, menu.right)) return {};
        switch (row.style) {
            case RowStyle::Plain:
            case RowStyle::Checkbox:
            case RowStyle::KeyRow: return ShellWidgetId::row(i);
            case RowStyle::Arrows:
            case RowStyle::Slider:
                if (row.left_action && within(p.x, menu.left + 58, menu.left + 92)) return ShellWidgetId::left_arrow(i);
                if (row.right_action && within(p.x, menu.right - 92, menu.right - 58))
                    return ShellWidgetId::right_arrow(i);
                return ShellWidgetId::row(i);
            case RowStyle::Tabs: {
                const std::size_t n = row.slots.size();
                for (std::size_t s = 0; s < n; ++s) {
                    // Slots are packed against the right: with three of them slot 0 starts 160
                    // units from the right edge and slot 2 ends 58 from it.
                    const float x0 = menu.right - 58 - static_cast<float>(n - s) * 34;
                    if (within(p.x, x0, x0 + 34)) return ShellWidgetId::slot(i, s);
                }
                return {};
            }
        }
        return {};
    }
    return shell_button_at(menu, p);
}

std::optional<ShellAction> widget_action(const ShellMenu& menu, const ShellWidgetId& id) {
    if (id.kind == Kind::NoWidget) return std::nullopt;
    if (id.kind == Kind::Button) {
        if (!menu.buttons) return std::nullopt;
        const auto& list = id.a == 0 ? menu.buttons->first : menu.buttons->second;
        // id.a is 0 for the left list and 1 for the right; other values also pick the second list
        // above and are turned away here before an element is read.
        if (id.a > 1 || id.b >= list.size()) return std::nullopt;
        return list[id.b].action;
    }
    if (id.a >= menu.rows.size() || !menu.rows[id.a].enabled) return std::nullopt;
    const ShellRow& row = menu.rows[id.a];
    const bool arrows = row.style == RowStyle::Arrows || row.style == RowStyle::Slider;
    if (id.kind == Kind::LeftArrow && arrows) return row.left_action;
    if (id.kind == Kind::RightArrow && arrows) return row.right_action;
    if (id.kind == Kind::Slot && row.style == RowStyle::Tabs)
        return shell_action::ControlsEdit{controls_edit::Page{id.b}};
    return row.action;
}

void shell_click(Shell& shell, const ShellWidgetId& id) {
    const auto action = widget_action(build_shell_menu(shell), id);
    if (!action) return;
    // Set before the action runs, since a GoTo clears it: set afterwards, the new screen would
    // start with a widget of the old one held down.
    shell.pressed = id;
    shell.repeat_at = shell.now + kRepeatMs;
    using namespace shell_action;
    // The level and volume actions queue the click sound themselves in activate_shell_item, which
    // also covers repeats; sounding here too would double it.
    const bool quiet = std::holds_alternative<Level>(*action) || std::holds_alternative<SfxVolume>(*action) ||
                       std::holds_alternative<CdVolume>(*action);
    bool checkbox = std::holds_alternative<ToggleCdTracks>(*action);
    if (const auto* v = std::get_if<VideoEdit>(&*action))
        checkbox = v->action == VideoAction::ToggleFullscreen || v->action == VideoAction::ToggleReflections ||
                   v->action == VideoAction::ToggleSubtitles;
    if (checkbox)
        queue_sound(shell, kSoundCheckbox);
    else if (!quiet)
        queue_sound(shell, kSoundClick);
    activate_shell_item(shell, *action);
}

// The edited copies are reset from the stored settings, so a caller that accepts must store its
// edits first, as AudioAccept does.
void return_to_options(Shell& shell) {
    shell.screen = {ShellScreenKind::Options};
    shell.scroll = 0;
    shell.focus = {};
    shell.pressed = {};
    shell.edited_settings = shell.settings;
    shell.edited_video = shell.video;
}

void activate_shell_item(Shell& shell, const ShellAction& action) {
    using namespace shell_action;
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, GoTo>) {
                shell.screen = a.screen;
                shell.scroll = 0;
                shell.focus = {};
                shell.pressed = {};
                shell.edited_settings = shell.settings;
                shell.edited_video = shell.video;
            } else if constexpr (std::is_same_v<A, Level>) {
                // Bounded before the delta is added and again after it, so a stored 9 with -1
                // becomes 1. There is no OK step for the level: the change is stored and announced
                // at once.
                shell.settings.level = static_cast<std::uint64_t>(
                    std::clamp<std::int64_t>(static_cast<std::int64_t>(std::min<std::uint64_t>(shell.settings.level, 2)) + a.delta, 0, 2));
                shell.edited_settings = shell.settings;
                post_event<shell_event::SettingsChanged>(shell, shell.settings);
                queue_sound(shell, kSoundClick);
            } else if constexpr (std::is_same_v<A, SfxVolume>) {
                // Only the edited copy moves. The AudioChanged event announces it straight away,
                // while the stored settings wait for AudioAccept.
                shell.edited_settings.sfx_volume = clamp_percent(std::int64_t{shell.edited_settings.sfx_volume} + a.delta);
                post_event<shell_event::AudioChanged>(shell, shell.edited_settings);
                queue_sound(shell, kSoundClick);
            } else if constexpr (std::is_same_v<A, CdVolume>) {
                shell.edited_settings.music_volume =
                    clamp_percent(std::int64_t{shell.edited_settings.music_volume} + a.delta);
                post_event<shell_event::AudioChanged>(shell, shell.edited_settings);
                queue_sound(shell, kSoundClick);
            } else if constexpr (std::is_same_v<A, ToggleCdTracks>) {
                shell.edited_settings.music_on = !shell.edited_settings.music_on;
                post_event<shell_event::AudioChanged>(shell, shell.edited_settings);
            } else if constexpr (std::is_same_v<A, StartMission>) {
                begin_mission_start(shell, shell_choice::ChooseMission{a.path});
            } else if constexpr (std::is_same_v<A, LoadGame>) {
                begin_mission_start(shell, shell_choice::ChooseLoad{a.slot});
            } else if constexpr (std::is_same_v<A, ConfirmQuit>) {
                begin_mission_start(shell, shell_choice::ChooseQuit{});
            } else if constexpr (std::is_same_v<A, Scroll>) {
                // The cap leaves room to add the delta without signed overflow. Only the lower
                // bound is held here; build_list_screen bounds the top when it builds the list.
                const std::int64_t next = static_cast<std::int64_t>(std::min<std::uint64_t>(shell.scroll, INT64_MAX / 2)) + a.delta;
                shell.scroll = static_cast<std::uint64_t>(std::max<std::int64_t>(next, 0));
            } else if constexpr (std::is_same_v<A, AudioAccept>) {
                shell.settings = shell.edited_settings;
                post_event<shell_event::SettingsChanged>(shell, shell.settings);
                return_to_options(shell);
            } else if constexpr (std::is_same_v<A, AudioCancel>) {
                post_event<shell_event::AudioChanged>(shell, shell.settings);
                return_to_options(shell);
            } else if constexpr (std::is_same_v<A, ControlsEdit>) {
                controls_action(shell, a.action);
            } else {
                static_assert(std::is_same_v<A, VideoEdit>);
                video_action(shell, a.action);
            }
        },
        action);
}

void begin_mission_start(Shell& shell, ShellChoice choice) {
    shell.choice = std::move(choice);
    shell.transition_cover = true;
    // For the closing wipe the values 0 and 1 swap, so (0, 1) becomes (1, 0), and a 2 stays. With
    // sweep_x 2 nothing changes, sweep_y included. As the 2s are kept, shell_wipe_ms gives the
    // same length as for the opening.
    if (shell.sweep_x != 2) {
        shell.sweep_x = shell.sweep_x == 0 ? 1 : 0;
        if (shell.sweep_y != 2) shell.sweep_y = shell.sweep_y == 0 ? 1 : 0;
    }
    shell.transition_start = shell.now;
    queue_sound(shell, kSoundMissionStart);
}

void shell_begin_quit(Shell& shell) { begin_mission_start(shell, shell_choice::ChooseQuit{}); }

void shell_pointer_move(Shell& shell, glm::vec2 point) {
    if (shell.choice || shell.controls.capture) return;
    const ShellWidgetId h = shell_widget_at(build_shell_menu(shell), point);
    // Compared exactly, not with same_widget: sliding off an arrow onto its own row must stop the
    // repeat.
    if (!shell.pressed.is_none() && !(h == shell.pressed)) shell.pressed = {};
    set_focus(shell, h, true);
}

void shell_mouse_button(Shell& shell, glm::vec2 point, bool down) {
    // Press and release both let go of the held widget, even after a choice; a release does
    // nothing else.
    shell.pressed = {};
    if (!down || shell.choice) return;
    const ShellWidgetId h = shell_widget_at(build_shell_menu(shell), point);
    if (h.is_none()) {
        set_focus(shell, h, false);
        return;
    }
    set_focus(shell, h, true);
    shell_click(shell, h);
}

void shell_key_input(Shell& shell, ShellKey key) {
    if (shell.choice) return;
    if (controls_key_input(shell, key)) return;
    switch (key) {
        case ShellKey::Left:
        case ShellKey::Right: {
            if (!shell.focus.is_row_part()) return;
            const std::size_t i = shell.focus.a;
            const ShellMenu menu = build_shell_menu(shell);
            if (i >= menu.rows.size()) return;
            const RowStyle style = menu.rows[i].style;
            if (style != RowStyle::Arrows && style != RowStyle::Slider) return;
            shell_click(shell, key == ShellKey::Left ? ShellWidgetId::left_arrow(i) : ShellWidgetId::right_arrow(i));
            // A key press acts once: key releases are not reported here, so nothing would stop the
            // repeat in shell_tick.
            shell.pressed = {};
            return;
        }
        case ShellKey::Activate: {
            if (shell.focus.is_none()) return;
            shell_click(shell, shell.focus);
            shell.pressed = {};
            // An empty focus after the click means a GoTo has just opened the campaign's missions,
            // and the keyboard then lands on the next mission to play. Starting a mission keeps
            // the focus, so it does not come here.
            if (shell.screen.kind == ShellScreenKind::Missions && shell.focus.is_none()) {
                if (const auto k = campaign_next_mission(shell.missions, shell.screen.campaign)) {
                    select_entry(shell, *k);
                    shell.focus_time = shell.now;
                }
            }
            return;
        }
        case ShellKey::Back:
            queue_sound(shell, kSoundClick);
            if (const auto action = back_action(shell)) activate_shell_item(shell, *action);
            return;
        case ShellKey::Up:
        case ShellKey::Down: move_focus(shell, key == ShellKey::Down); return;
    }
}

std::vector<ShellEvent> shell_tick(Shell& shell, double now) {
    shell.now = now;
    if (!shell.pressed.is_none() && now >= shell.repeat_at) {
        const auto action = widget_action(build_shell_menu(shell), shell.pressed);
        using namespace shell_action;
        // Volumes and scrolling repeat while held. At the end of the range the rebuilt menu has no
        // action and nothing happens. A late tick makes one step, not several.
        if (action && (std::holds_alternative<SfxVolume>(*action) || std::holds_alternative<CdVolume>(*action) ||
                       std::holds_alternative<Scroll>(*action))) {
            shell.repeat_at = now + kRepeatMs;
            activate_shell_item(shell, *action);
        }
    }
    if (shell.transition_start && now - *shell.transition_start >= shell_wipe_ms(shell)) {
        // Cleared so that the event goes out once. The choice itself stays set, which keeps input
        // shut out after the wipe.
        shell.transition_start.reset();
        if (shell.choice) {
            std::visit(
                [&](const auto& c) {
                    using C = std::decay_t<decltype(c)>;
                    if constexpr (std::is_same_v<C, shell_choice::ChooseMission>)
                        post_event<shell_event::StartMission>(shell, c.path);
                    else if constexpr (std::is_same_v<C, shell_choice::ChooseLoad>)
                        post_event<shell_event::LoadGame>(shell, c.slot);
                    else
                        post_event<shell_event::QuitGame>(shell);
                },
                *shell.choice);
        }
    }
    return std::exchange(shell.events, {});
}

}  // namespace halvore::world
