/*
 * Sorts a left press on the commander cockpit into one of four answers: dealt with here, left for
 * the world, an order still waiting for a place, or a factory button for the caller to carry out.
 * commander_click runs its tests from the top bar through the page bar to the open page, and the
 * first match wins, so their order matters. What it can settle it writes straight into the view,
 * the map and the play state. The row positions are worked out here again from the unit lists, so
 * they must agree with what is drawn.
 */
#include "world/cockpit/commander_input.hpp"

#include <algorithm>
#include <cmath>

#include "world/cockpit/research_page.hpp"
#include "world/play/control.hpp"
#include "world/play/modes.hpp"
#include "world/play/readings.hpp"
#include "world/play/selection.hpp"

namespace halvore::world {
namespace {

namespace r = commander_click_result;

bool in(UiPoint p, float x0, float y0, float x1, float y1) { return p[0] >= x0 && p[0] <= x1 && p[1] >= y0 && p[1] <= y1; }

// The list starts at 118 with 20 units a robot, so three robots put the header at 178.
// robot_page_click works out the same figure from its own list; change both together.
float order_header_y(const Play& play, std::uint8_t page) {
    return 118.0f + 20.0f * static_cast<float>(commander_page_units(play, page).size());
}

// Gives the lower edge of the open page, which commander_covers_point uses to decide where the
// world begins again. On a robot page the extra row is the order header itself: two robots and
// four order rows give 158 + 100 = 258.
float page_height(const CommanderView& view, const Play& play) {
    const std::uint8_t page = view.page;
    if (page >= 1 && page <= 3) {
        const float y = order_header_y(play, page);
        return y + 20.0f * static_cast<float>(commander_order_rows(view, y) + 1);
    }
    if (page == 4) return 177.0f + 20.0f * static_cast<float>(view.research.items.size());
    const float n = static_cast<float>(commander_page_units(play, page).size());
    if (page == 5) return 171.0f + 20.0f * n;
    if (page >= 6 && page <= 8) return 20.0f + 20.0f * n;
    return 117.0f;
}

// Pops modes until only the bottom one is left. leave_dead_modes may shorten the stack further, so
// the size is compared with the one before the pop; a refused pop or a stack that did not shrink
// ends the loop, which could otherwise run forever.
void back_to_the_hero(Play& play) {
    while (play.modes.size() > 1) {
        const std::size_t before = play.modes.size();
        if (!pop_mode(play)) break;
        leave_dead_modes(play, before);
        if (play.modes.size() >= before) break;
    }
}

// Gives nothing when no available row is hit, so that commander_click goes on to the page; a hit
// is reported as handled even when its action does nothing.
std::optional<CommanderClick> page_bar_click(CommanderView& view, Play& play, MapState& map, UiPoint l, double now) {
    if (l[0] < 0 || l[0] > 46) return std::nullopt;
    for (std::size_t i = 0; i < kPageBar.size(); ++i) {
        const PageBarRow& row = kPageBar[i];
        if (row.separator || !view.row_available[i] || l[1] < row.top || l[1] > row.top + 29) continue;
        switch (row.action) {
            case PageBarAction::Hero:
                back_to_the_hero(play);
                view.page = 0;
                break;
            case PageBarAction::Page:
                // Pressing the button of the open page closes it.
                if (row.page == view.page) view.page = 0;
                else commander_open_page(view, play, row.page, now);
                break;
            case PageBarAction::Chat: break;
            case PageBarAction::Map:
                map.shown = !map.shown;
                if (!map.shown) map.alpha_changed_ms.reset();
                break;
            case PageBarAction::System: toggle_game_menu(play); break;
        }
        return r::Handled{};
    }
    return std::nullopt;
}

// Tries the robot list first, then the buttons for a single selected robot, then the order rows.
// What is left of the upper panel swallows the press, and anything lower goes to the world.
CommanderClick robot_page_click(CommanderView& view, Play& play, UiPoint l, double now) {
    const auto units = commander_page_units(play, view.page);
    if (l[0] >= 51 && l[0] <= 369)
        for (std::size_t i = 0; i < units.size(); ++i) {
            const float y = 118.0f + 20.0f * static_cast<float>(i);
            if (l[1] < y || l[1] > y + 19) continue;
            select_robot(play, units[i]);
            // The order rows index view.orders, so the list must be renewed as soon as the
            // selection changes.
            view.orders = selection_status(play);
            view.opened_ms = now;
            return r::Handled{};
        }
    if (const auto selected = collect_player_units(play, play.commander.units); selected.size() == 1) {
        const std::uint64_t u = selected.front();
        if (l[1] >= 89 && l[1] <= 108)
            for (std::uint8_t d = 0; d < 3; ++d) {
                // Three buttons 24 apart and 19 wide start at 61, 85 and 109; a press at 82 falls
                // in the gap and hits none.
                const float x0 = 61.0f + 24.0f * d;
                if (l[0] < x0 || l[0] > x0 + 19) continue;
                drive_robot_from_hq(play, u, d);
                view.page = 0;
                return r::Handled{};
            }
        if (play.units[u].type_word == 0x1010000u && in(l, 139, 89, 158, 108)) {
            enter_hq_mode(play, u);
            view.page = 0;
            return r::Handled{};
        }
        if (in(l, 324, 88, 358, 107)) {
            order_self_destruct(play, u);
            return r::Handled{};
        }
    }
    const float header = 118.0f + 20.0f * static_cast<float>(units.size());
    const std::size_t n = commander_order_rows(view, header);
    if (l[0] >= 100 && l[0] <= 369)
        for (std::size_t j = 1; j <= n; ++j) {
            const float y = header + 20.0f * static_cast<float>(j);
            if (l[1] < y || l[1] > y + 19) continue;
            const std::uint8_t k = view.orders[j - 1];
            view.pressed_order = std::pair{k, now};
            queue_voice(play, "BUTTON_CLICK", 2);
            // The buttons that order at once have done so; the others wait for a place in the world.
            const PanelAnswer answer = panel_command(play, k);
            const auto* request = std::get_if<PanelRequest>(&answer);
            // Only a request with a tag other than 10 is handed back as an order to place; every
            // other answer ends here.
            if (request && request->tag != 10) return r::BeginOrder{k};
            return r::Handled{};
        }
    if (in(l, 51, 20, 369, 117)) return r::Handled{};
    return r::PassToWorld{};
}

// Reads info without a check, which holds because commander_click calls this for pages 5 to 8 only
// and commander_page knows 1 to 8.
CommanderClick building_page_click(CommanderView& view, Play& play, UiPoint l) {
    const auto info = commander_page(view.page);
    const auto units = commander_page_units(play, view.page);
    if (l[0] < 51 || l[0] > 369) return r::PassToWorld{};
    for (std::size_t k = 0; k < units.size(); ++k) {
        const float y = info->first_row + 20.0f * static_cast<float>(k);
        if (l[1] < y || l[1] > y + 19) continue;
        const std::uint64_t b = units[k];
        select_building(play, b);
        const std::uint32_t type = play.units[static_cast<std::size_t>(b)].type_word;
        if (type == 0x80000010u) view.page = 5;
        // The mask lets through type words with no bits set but 16 to 18 and 31, such as
        // 0x80010000; the second mask allows 20, 21 and 31 instead. At x 120 both columns match
        // and command mode wins, being tested first.
        if (type != 0 && (type & 0x7FF8FFFFu) == 0) {
            if (l[0] >= 85 && l[0] <= 120) enter_command_mode(play, b);
            else if (l[0] >= 120 && l[0] <= 155) enter_manual_mode(play, b);
        } else if (type != 0 && (type & 0x7FCFFFFFu) == 0 && l[0] >= 85 && l[0] <= 120) {
            enter_manual_mode(play, b);
        }
        return r::Handled{};
    }
    return r::PassToWorld{};
}

}  // namespace

// The right point counts from the right edge as 640. With a scale of 2 and a window 1600 wide,
// pixel 1500 gives 750 on the left and 590 on the right.
std::array<UiPoint, 2> commander_points(const UiScreen& screen, UiPoint pixel) {
    const auto [sx, sy] = ui_scale(screen);
    return {{{pixel[0] / sx, pixel[1] / sy}, {(pixel[0] - screen.width) / sx + 640.0f, pixel[1] / sy}}};
}

bool commander_covers_point(const CommanderView& view, const Play& play, bool map_shown, UiPoint l, UiPoint r) {
    if (in(r, 374, 0, 640, 42) || (map_shown && in(r, 374, 43, 640, 63))) return true;
    // With the bar shut only its small handle counts; the page counts only once all 16 rows are
    // out.
    if (view.rows_open == 0) return in(l, 0, 12, 46, 36);
    if (in(l, 0, 0, 46, 481)) return true;
    if (view.rows_open != 16 || view.page == 0) return false;
    return in(l, 51, 0, 369, page_height(view, play));
}

CommanderClick commander_click(CommanderView& view, Play& play, MapState& map, UiPoint l, UiPoint rp, double now) {
    if (in(rp, 374, 0, 640, 42)) return r::Handled{};
    // The foot of the bar starts closing it only when it is fully open and at rest, so a second
    // press cannot restart the motion.
    if (view.rows_open == 16 && view.bar_motion == 0 && in(l, 0, 457, 46, 481)) {
        view.bar_motion = -1;
        view.bar_moved_ms = now;
        queue_voice(play, "BAR_OPEN", 2);
        return r::Handled{};
    }
    if (map.shown && in(rp, 605, 43, 640, 63)) {
        map.shown = false;
        map.alpha_changed_ms.reset();
        return r::Handled{};
    }
    if (view.rows_open != 16) return r::PassToWorld{};
    if (auto bar = page_bar_click(view, play, map, l, now)) return *bar;
    if (view.page == 0) return r::PassToWorld{};
    if (in(l, 334, 0, 369, 20)) {
        view.page = 0;
        return r::Handled{};
    }
    if (view.page >= 1 && view.page <= 3) return robot_page_click(view, play, l, now);
    if (view.page == 4) {
        if (research_page_click(view.research, play, l) == ResearchClick::Outside) return r::PassToWorld{};
        return r::Handled{};
    }
    if (view.page == 5) {
        const auto first = play.selected.empty() ? std::nullopt : std::optional<std::uint64_t>(play.selected.front());
        // The factory's own buttons are tried before the building list; a negative action means
        // none was hit and the press falls through to the list.
        if (const auto f = selected_factory(first, play)) {
            const FactoryHit hit = factory_page_hit(play, *f, l);
            if (hit.action >= 0) return r::FactoryOrder{*f, hit};
        }
    }
    if (view.page >= 5 && view.page <= 8) return building_page_click(view, play, l);
    return r::PassToWorld{};
}

void commander_open_page(CommanderView& view, Play& play, std::uint8_t page, double now) {
    view.page = page;
    const auto info = commander_page(page);
    if (!info) return;
    if (page <= 3) {
        const auto& units = play.commander.units;
        const auto live = collect_player_units(play, units);
        // A single robot that already fits the page stays selected; otherwise the first one listed
        // is taken, and an empty list leaves the selection alone. The orders are renewed in either
        // case.
        const bool keep = live.size() == 1 && units.size() == 1 &&
                          type_fits_mask(play.units[static_cast<std::size_t>(live.front())].type_word, info->mask);
        if (!keep)
            if (const auto listed = commander_page_units(play, page); !listed.empty()) select_robot(play, listed.front());
        view.orders = selection_status(play);
        view.opened_ms = now;
        return;
    }
    if (page == 4) {
        refresh_research_list(view.research, play);
        return;
    }
    const bool keep = play.selected.size() == 1 && play.selected.front() < play.units.size() &&
                      type_fits_mask(play.units[static_cast<std::size_t>(play.selected.front())].type_word, info->mask);
    if (keep) return;
    if (const auto listed = commander_page_units(play, page); !listed.empty()) select_building(play, listed.front());
}

// Unlike the bar button, the key does not close a page that is already open. Setting all 16 rows
// at once skips the opening motion, and clicks reach the page only at that count.
void commander_open_page_by_key(CommanderView& view, Play& play, std::uint8_t page, double now) {
    commander_open_page(view, play, page, now);
    view.rows_open = 16;
}

}  // namespace halvore::world
