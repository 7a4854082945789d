/*
 * Runs and draws the commander's screen: the sliding page bar on the left, the unit and building
 * pages it opens, the placement preview, the selection box and the cursor. update_commander_view
 * advances the state in cockpit.commander and may change the selection in Play; commander_panel
 * then draws from that state and treats Play as read-only. The two tables kPageBar and kPages tie
 * bar rows to pages, and commander_page_units decides both whether a row can be used and what its
 * page lists. While drawing, the hovered control leaves its text id in cockpit.hot_spot. Positions
 * are in a layout 480 units high.
 */
#include "world/cockpit/commander.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/math.hpp"
#include "sim/ops.hpp"
#include "world/bases/research.hpp"
#include "world/cockpit/build_lists.hpp"
#include "world/cockpit/factory.hpp"
#include "world/cockpit/help.hpp"
#include "world/cockpit/map.hpp"
#include "world/cockpit/markers.hpp"
#include "world/cockpit/research_page.hpp"
#include "world/cockpit/wingmen.hpp"
#include "world/play/control.hpp"
#include "world/play/modes.hpp"
#include "world/play/selection.hpp"

namespace halvore::world {

// The tops add up from the heights: a button takes 29 and a separator 24, so 12 + 29 = 41 and 41 +
// 24 = 65. Row positions in this array are referred to by bar_row in kPages, so inserting a row
// means renumbering there. Separators carry Hero as a filler action, which is why callers test the
// separator flag first.
const std::array<PageBarRow, 16> kPageBar{{
    {false, PageBarAction::Hero, 0, 12, 1612, "objpanel_icon_hero"},
    {true, PageBarAction::Hero, 0, 41, 0, ""},
    {false, PageBarAction::Page, 1, 65, 1600, "objpanel_icon_warbots"},
    {false, PageBarAction::Page, 3, 94, 1602, "objpanel_icon_builder"},
    {false, PageBarAction::Page, 2, 123, 1601, "objpanel_icon_cargo"},
    {true, PageBarAction::Hero, 0, 152, 0, ""},
    {false, PageBarAction::Page, 4, 176, 5080, "objpanel_icon_restree"},
    {true, PageBarAction::Hero, 0, 205, 0, ""},
    {false, PageBarAction::Page, 5, 229, 1607, "objpanel_icon_factory"},
    {false, PageBarAction::Page, 6, 258, 1614, "objpanel_icon_tower"},
    {false, PageBarAction::Page, 7, 287, 1608, "objpanel_icon_bunker"},
    {false, PageBarAction::Page, 8, 316, 1610, "objpanel_icon_build"},
    {true, PageBarAction::Hero, 0, 345, 0, ""},
    {false, PageBarAction::Chat, 0, 369, 5038, "objpanel_icon_chat"},
    {false, PageBarAction::Map, 0, 399, 1501, "objpanel_icon_map"},
    {false, PageBarAction::System, 0, 428, 1302, "objpanel_icon_system"},
}};

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu, kGrey = 0xFF808080u;
constexpr Rgba kBoxGreen{0.0f, 128.0f / 255.0f, 0.0f, 128.0f / 255.0f};

// Page n sits at index n - 1. The first number is the page's row in kPageBar, for example 6 for
// page 4, and the last is the y of the first list row, which is used for the building pages 5 to
// 8.
constexpr std::array<CommanderPageInfo, 8> kPages{{
    {2, 0x1018000u, false, 1600, 118},
    {4, 0x1002000u, false, 1601, 118},
    {3, 0x1004000u, false, 1602, 118},
    {6, 0x80000400u, true, 5080, 0},
    {8, 0x80000010u, true, 1607, 171},
    {9, 0x80300000u, false, 1614, 20},
    {10, 0x80070000u, false, 1608, 20},
    {11, 0x8000044eu, false, 1610, 20},
}};

// Centres a text line in a row 19 high and rounds down to a whole unit: a line height of 12 gives
// floor(3.5) = 3. With no font the height counts as 0 and the result is 9.
float text_offset(const UiPainter& painter) {
    const float h = painter.game_font ? painter.game_font->line_height : 0.0f;
    return std::floor((19.0f - std::round(h)) / 2.0f);
}

void flat_quad(UiPainter& painter, UiRect r, Rgba colour) {
    push_ui_quad(painter, 0, {{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}}, {}, 0, 0,
                 colour);
}

bool contains(const std::vector<std::uint64_t>& list, std::uint64_t id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// The right and bottom edges are excluded, so two boxes sharing an edge never both claim the
// pointer. With no pointer nothing is hit.
bool pointer_in(const Cockpit& cockpit, float x0, float y0, float x1, float y1) {
    if (!cockpit.pointer) return false;
    const auto [x, y] = *cockpit.pointer;
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

// The list and its time stamp change together, because keep_page measures the age of the list from
// opened_ms.
void refresh_orders(CommanderView& view, Play& play, double now) {
    view.orders = selection_status(play);
    view.opened_ms = now;
}

// The build lists the order table weighs, read once until research changes them.
void cache_researched(Play& play) {
    // A filled cache is taken as it is, with no comparison against the research tree, so a change
    // in research shows up only after the cache has been emptied.
    if (play.commander.researched) return;
    play.commander.researched = read_build_lists(play.assembly.folder, clan_research_tree(play.research, play.player_clan));
}

bool bar_row_available(const Play& play, const PageBarRow& row) {
    switch (row.action) {
        case PageBarAction::Chat: return false;
        case PageBarAction::Hero:
        case PageBarAction::Map:
        case PageBarAction::System: return true;
        // A page row can be used while its page has something to list. This walks the player's
        // units on each call, so the answer follows losses and new units without any bookkeeping.
        case PageBarAction::Page: return !commander_page_units(play, row.page).empty();
    }
    return false;
}

// Fills both flag arrays by row index. Separators get false in both, so their filler action is
// never consulted.
void update_rows(CommanderView& view, const Play& play) {
    for (std::size_t r = 0; r < kPageBar.size(); ++r) {
        const PageBarRow& row = kPageBar[r];
        view.row_available[r] = !row.separator && bar_row_available(play, row);
        view.row_current[r] = !row.separator && row.action == PageBarAction::Page && row.page == view.page;
    }
}

void move_bar(Cockpit& cockpit, Play& play, double now) {
    CommanderView& view = cockpit.commander;
    // Catches up in steps of 50 ms, one row per step, and keeps the remainder: 120 ms after the
    // last step the bar moves two rows and carries 20 ms over. Opening all 16 rows takes 800 ms
    // whatever the frame rate.
    while (view.bar_motion != 0 && now - view.bar_moved_ms >= 50.0) {
        view.bar_moved_ms += 50.0;
        // The sum is clamped as an int before it is narrowed, so closing from 0 cannot wrap round
        // to 255.
        view.rows_open = static_cast<std::uint8_t>(std::clamp(view.rows_open + view.bar_motion, 0, 16));
        // Reaching either end clears the motion, which also ends the loop.
        if (view.rows_open == 0 || view.rows_open == 16) view.bar_motion = 0;
    }
    // A fully closed bar opens by hovering alone; the box matches the lock drawn at y 12 to 36 in
    // page_bar.
    if (view.bar_motion == 0 && view.rows_open == 0 && cockpit.pointer) {
        const auto [x, y] = *cockpit.pointer;
        if (x >= 0 && x <= 46 && y >= 12 && y <= 36) {
            view.bar_motion = 1;
            // Starts the clock afresh. With the old stamp the next update would see a long gap and
            // throw the bar open in one go.
            view.bar_moved_ms = now;
            queue_voice(play, "BAR_OPEN", 2);
        }
    }
}

// Makes the open page agree with the game: a page with nothing left to show is closed, and a unit
// page has at least one of its own units selected. Expects update_rows to have run, since pages
// above 3 are judged by row_available.
void keep_page(CommanderView& view, Play& play, double now) {
    if (view.page >= 1 && view.page <= 3) {
        const auto units = commander_page_units(play, view.page);
        if (units.empty()) {
            view.page = 0;
            return;
        }
        const auto selected = collect_player_units(play, play.commander.units);
        // One listed unit among the selection is enough; selected units of other kinds do not
        // disturb the page.
        const bool listed = std::any_of(selected.begin(), selected.end(), [&](std::uint64_t id) { return contains(units, id); });
        if (!listed) {
            // Nothing on this page is selected, so its first unit is. The orders are read again at
            // once, as the old list belonged to the earlier selection.
            select_robot(play, units.front());
            refresh_orders(view, play, now);
            return;
        }
        // The list is held still for a second after an order is pressed, so the rows do not shift
        // under the highlight. Otherwise it is renewed once it is 2 seconds old: a list read at 0
        // ms with a press at 1500 ms is renewed from 2500 ms on.
        const bool pressed_lately = view.pressed_order && now - view.pressed_order->second < 1000.0;
        const bool opened_lately = view.opened_ms && now - *view.opened_ms < 2000.0;
        if (!pressed_lately && !opened_lately) refresh_orders(view, play, now);
    } else if (const auto page = commander_page(view.page); page && !view.row_available[page->bar_row]) {
        view.page = 0;
    }
}

void page_bar(Cockpit& cockpit, UiPainter& painter, double now) {
    const CommanderView& view = cockpit.commander;
    draw_skin_sprite(cockpit, painter, "objpanel_head", {0, 0, 46, 12}, kWhite);
    // Flips every 100 ms.
    const bool blink = static_cast<std::int64_t>(std::floor(now / 100.0)) % 2 != 0;
    // Rows beyond rows_open are neither drawn nor hit, which gives the sliding effect and keeps
    // hidden buttons from setting a tooltip.
    for (std::size_t r = 0; r < std::min<std::size_t>(view.rows_open, kPageBar.size()); ++r) {
        const PageBarRow& row = kPageBar[r];
        const float y = row.top;
        if (row.separator) {
            draw_skin_sprite(cockpit, painter, "objpanel_separator", {0, y, 46, y + 24}, kWhite);
            continue;
        }
        if (pointer_in(cockpit, 0, y, 46, y + 29)) cockpit.hot_spot = row.tooltip;
        // 0 is unavailable, 1 available and 2 the current page; the value indexes both kBacks and
        // kTints.
        int s = view.row_available[r] ? 1 + (view.row_current[r] ? 1 : 0) : 0;
        const bool hovered = cockpit.pointer && (*cockpit.pointer)[0] >= 0 && (*cockpit.pointer)[0] <= 46 &&
                             (*cockpit.pointer)[1] >= y && (*cockpit.pointer)[1] <= y + 29;
        // Swaps 1 and 2 on alternate beats, so a hovered button blinks between its normal and its
        // current look. Unavailable rows stay at 0 and do not blink.
        if (blink && hovered && view.row_available[r]) s = 2 - (view.row_current[r] ? 1 : 0);
        static constexpr std::array<std::string_view, 3> kBacks{"objpanel_button1", "objpanel_button2", "objpanel_button3"};
        static constexpr std::array<std::uint32_t, 3> kTints{0xFF646464u, 0xFF80FF80u, kWhite};
        draw_skin_sprite(cockpit, painter, kBacks[static_cast<std::size_t>(s)], {0, y, 46, y + 29}, kWhite);
        draw_skin_sprite(cockpit, painter, row.icon, {16, y + 3, 39, y + 26}, kTints[static_cast<std::size_t>(s)]);
    }
    // The lock is drawn only while the bar is at rest: under the head when closed, or at 457 when
    // open, which is the last row's top of 428 plus its height of 29.
    if (view.bar_motion == 0) {
        const float y = view.rows_open == 0 ? 12.0f : 457.0f;
        draw_skin_sprite(cockpit, painter, "objpanel_lock2", {0, y, 46, y + 24}, kWhite);
        draw_skin_sprite(cockpit, painter, "objpanel_lock_icon", {18, y + 7, 31, y + 20}, 0xFF80FF80u);
    }
}

// The cached statistics of the unit's design: label, the figure right-aligned to x 254, its unit.
void design_stats_lines(const Cockpit& cockpit, UiPainter& painter, const Play& play, std::uint64_t u) {
    const auto cached = play.commander.lines.find(u);
    // Two cases draw nothing: no entry for the unit, and an entry that holds no lines.
    if (cached == play.commander.lines.end() || !cached->second) return;
    const float line = painter.game_font ? painter.game_font->line_height : 0.0f;
    // Row spacing and first row both follow the font: a line height of 12 gives a step of 13 and a
    // start of 41, so the third row lies at 67.
    const float a = std::round(line + 1.0f), b = std::round(line + 2.0f) + 27.0f;
    const std::vector<std::string>& rows = *cached->second;
    // Stops at five because the labels use the five consecutive text ids 5069 to 5073.
    for (std::size_t k = 0; k < rows.size() && k < 5; ++k) {
        const float y = static_cast<float>(k) * a + b;
        emit_text(painter, cockpit_text(cockpit, 5069 + static_cast<std::uint32_t>(k)), {122, y}, 0xFF00FF00u);
        // Splits at the first space, so "120 km/h" puts "120" before x 254 and "km/h" at 257.
        // Without a space the whole row is the figure and no unit is drawn.
        const std::size_t blank = rows[k].find(' ');
        const std::string figure = rows[k].substr(0, blank);
        const float w = painter.game_font ? platform::measure_text_width(*painter.game_font, figure) : 0.0f;
        emit_text(painter, figure, {254 - w, y}, 0xFFB4B4FFu);
        if (blank != std::string::npos) emit_text(painter, rows[k].substr(blank + 1), {257, y}, 0xFF00FF00u);
    }
}

void selected_header(Cockpit& cockpit, UiPainter& painter, const Play& play, std::uint64_t u) {
    const IconCells cells = unit_icon_cells(play, u);
    for (std::size_t k = 0; k < 2; ++k)
        if (cells.slots[k].icon)
            draw_ui_menu_icon(cockpit, painter, cells.slots[k].cell, {60.0f + 17.0f * static_cast<float>(k), 27.0f}, cells.tint);
    emit_text(painter, object_status_text(cockpit, play, u), {101, 30}, 0xFFFFFF00u);
    design_stats_lines(cockpit, painter, play, u);
    // Changes the icon tint alone; greyed buttons still offer their tooltip.
    const bool drivable = drive_from_hq_accepts(play, u);
    static constexpr std::array<std::string_view, 3> kDriverIcons{"buildscreen_hq_icon", "botscreen_autogunner_icon",
                                                                  "botscreen_autodriver_icon"};
    static constexpr std::array<std::uint32_t, 3> kDriverTips{1502, 1519, 1518};
    for (std::size_t d = 0; d < 3; ++d) {
        const float x0 = 60.0f + 24.0f * static_cast<float>(d);
        draw_skin_sprite(cockpit, painter, "short_button_frame_off", {x0, 88, x0 + 21, 109}, kWhite);
        draw_skin_sprite(cockpit, painter, kDriverIcons[d], {x0 + 3, 91, x0 + 18, 106}, drivable ? kWhite : kGrey);
        if (pointer_in(cockpit, x0 + 1, 89, x0 + 20, 108)) cockpit.hot_spot = kDriverTips[d];
    }
    // This type word gets a fourth button after the three above, whose left edges are 60, 84 and
    // 108.
    if (play.units[u].type_word == 0x1010000u) {
        draw_skin_sprite(cockpit, painter, "short_button_frame_off", {138, 88, 159, 109}, kWhite);
        draw_skin_sprite(cockpit, painter, "buildscreen_direct_icon", {141, 91, 156, 106},
                         is_command_robot(play, u) ? kWhite : kGrey);
        if (pointer_in(cockpit, 139, 89, 158, 108)) cockpit.hot_spot = 1517;
    }
    // A unit listed in play.exploding shows the button pressed and its icon grey.
    const bool exploding = std::any_of(play.exploding.begin(), play.exploding.end(), [u](const auto& e) { return e.first == u; });
    draw_skin_sprite(cockpit, painter, exploding ? "long_button_frame_on" : "long_button_frame_off", {324, 88, 356, 109}, kWhite);
    draw_skin_sprite(cockpit, painter, "self_destruction_icon", {326, 90, 356, 105}, exploding ? kGrey : kWhite);
    if (pointer_in(cockpit, 324, 88, 358, 107)) cockpit.hot_spot = 6244;
}

// Stacks three parts from the top: a box about the selection, one row per unit of the page, and
// the order list. The order list starts where the unit rows end, so more units leave less room for
// orders.
void robot_page(Cockpit& cockpit, UiPainter& painter, const Play& play, std::uint8_t page, double now) {
    flat_quad(painter, {56, 25, 364, 112}, kBoxGreen);
    draw_framed_box(cockpit, painter, {51, 20, 369, 117});
    const auto selected = collect_player_units(play, play.commander.units);
    if (selected.empty()) {
        emit_text(painter, cockpit_text(cockpit, 5076), {101, 30}, 0xFF00FF00u);
    } else if (selected.size() > 1) {
        std::string text = cockpit_text(cockpit, 5077);
        // Puts the count in place of each "%d" and continues behind the inserted digits. A text
        // without the marker is shown unchanged.
        for (std::size_t at = text.find("%d"); at != std::string::npos; at = text.find("%d", at)) {
            const std::string count = std::to_string(selected.size());
            text.replace(at, 2, count);
            at += count.size();
        }
        emit_text(painter, text, {101, 30}, 0xFF00FF00u);
    } else {
        selected_header(cockpit, painter, play, selected.front());
    }
    const float v = text_offset(painter);
    const auto units = commander_page_units(play, page);
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Rows are 19 high on a pitch of 20, leaving a gap of one unit between them.
        const float y = 118.0f + 20.0f * static_cast<float>(i);
        const bool chosen = contains(selected, units[i]);
        const auto sprite = [&](std::string_view name, float l, float r) {
            draw_skin_sprite(cockpit, painter, name, {l, y, r, y + 19}, kWhite);
        };
        sprite(chosen ? "ccres_lamp_text_ending_normal" : "ccres_lamp_text_ending_off", 51, 61);
        const IconCells cells = unit_icon_cells(play, units[i]);
        for (std::size_t k = 0; k < 2; ++k) {
            const float left = 61.0f + 19.0f * static_cast<float>(k);
            // The background is drawn even for a slot without an icon, so the strip has no hole.
            sprite("ccres_body_text", left, left + 19);
            if (cells.slots[k].icon) draw_ui_menu_icon(cockpit, painter, cells.slots[k].cell, {left + 2, y + 2}, cells.tint);
        }
        sprite("ccres_separator_left_text", 99, 104);
        sprite(chosen ? "ccres_ray_emitter_normal" : "ccres_ray_emitter_off", 104, 114);
        draw_object_gauge(cockpit, painter, play, units[i], 114, y, 362);
        emit_text_centred(painter, object_status_text(cockpit, play, units[i]), 114, 248, y + v, chosen ? kWhite : kGrey);
        sprite("ccres_ray_ending", 362, 368);
    }
    // The header takes the place of the next unit row: three units put it at 118 + 60 = 178.
    const float header = 118.0f + 20.0f * static_cast<float>(units.size());
    const auto strip = [&](std::string_view name, float l, float r, float y) {
        draw_skin_sprite(cockpit, painter, name, {l, y, r, y + 19}, kWhite);
    };
    strip("ccres_ending_text", 100, 105, header);
    strip("ccres_body_text", 105, 263, header);
    emit_text_centred(painter, cockpit_text(cockpit, 5084), 105, 158, header + v, kWhite);
    strip("ccres_long_button_normal", 263, 313, header);
    draw_skin_sprite(cockpit, painter, "scroll_up_icon", {273, header + 2, 303, header + 17}, 0xFFF0F0F0u);
    strip("ccres_long_button_normal", 313, 363, header);
    draw_skin_sprite(cockpit, painter, "scroll_down_icon", {323, header + 2, 353, header + 17}, 0xFFF0F0F0u);
    strip("ccres_ending_text", 368, 363, header);
    const CommanderView& view = cockpit.commander;
    // The same header position decides how many orders fit, so the rows drawn here agree with
    // commander_order_rows.
    const std::size_t n = commander_order_rows(view, header);
    // Counts from 1 because the header itself occupies place 0; the order is therefore orders[j -
    // 1].
    for (std::size_t j = 1; j <= n; ++j) {
        const std::uint8_t k = view.orders[j - 1];
        const float y = header + 20.0f * static_cast<float>(j);
        strip("ccres_ending_text", 100, 105, y);
        strip("ccres_ray_emitter_normal", 105, 115, y);
        strip("ccres_ray_body", 115, 362, y);
        // Marks the pressed order for the same second in which keep_page leaves the list alone.
        if (view.pressed_order && view.pressed_order->first == k && now - view.pressed_order->second < 1000.0)
            flat_quad(painter, {115, y + 3, 360, y + 16}, kBoxGreen);
        // An order kind without an entry still gets its row, with an empty caption.
        const auto info = sim::kind_info(k);
        emit_text_centred(painter, info ? cockpit_text(cockpit, info->text_id) : "", 115, 247, y + v, kWhite);
        strip("ccres_ray_ending", 362, 368, y);
    }
}

// Maps a building's type word to the top left corner of a 15 by 15 cell on the named interface
// page.
struct TypeIcon {
    std::uint32_t type = 0;
    std::string_view page;
    UiPoint at{};
};
constexpr std::array<TypeIcon, 13> kTypeIcons{{
    {0x80000002u, "ui_menu", {113, 126}}, {0x80000004u, "ui_menu", {129, 126}}, {0x80000008u, "ui_menu", {81, 110}},
    {0x80000010u, "ui_menu", {129, 94}},  {0x80000040u, "ui_menu", {97, 126}},  {0x80000200u, "ui_menu3", {148, 27}},
    {0x80000400u, "ui_menu", {49, 126}},  {0x80010000u, "ui_menu", {65, 126}},  {0x80020000u, "ui_menu", {65, 126}},
    {0x80040000u, "ui_menu", {65, 126}},  {0x80100000u, "ui_menu", {81, 126}},  {0x80200000u, "ui_menu", {81, 126}},
    {0, "", {}},
}};

void type_icon(const Cockpit& cockpit, UiPainter& painter, const Play& play, std::uint64_t b, float y) {
    const std::uint32_t type = play.units[static_cast<std::size_t>(b)].type_word;
    const auto icon = std::find_if(kTypeIcons.begin(), kTypeIcons.end(), [type](const TypeIcon& t) { return t.type == type; });
    // The last table entry has type 0, so a unit whose type word is 0 would match it; that counts
    // as no icon, like a type that is not listed.
    if (icon == kTypeIcons.end() || icon->type == 0) return;
    const auto page = cockpit.page_index.find(icon->page);
    // The page number may be absent when that interface page was not indexed; the row is then
    // drawn without its icon.
    if (page == cockpit.page_index.end()) return;
    std::uint32_t tint = kWhite;
    // Levels 2 and 3 are tinted red and green, 4 and 5 blue; other levels keep the untinted icon.
    switch (building_level(play, b)) {
        case 2: tint = 0xFFFF0000u; break;
        case 3: tint = 0xFF00FF00u; break;
        case 4:
        case 5: tint = 0xFF0000FFu; break;
        default: break;
    }
    push_page_rect(painter, 0, page->second, {icon->at[0], icon->at[1], 15, 15}, {63, y + 2, 15, 15}, unpack_argb(tint));
}

// True for a non-zero type with no bits outside 0x80070000, the mask of page 7: 0x80020000 passes,
// while 0x80100000 fails on bit 20.
bool command_family(std::uint32_t t) { return t != 0 && (t & 0x7FF8FFFFu) == 0; }
// The same test against 0x80300000, the mask of page 6.
bool manual_family(std::uint32_t t) { return t != 0 && (t & 0x7FCFFFFFu) == 0; }

void building_page(Cockpit& cockpit, UiPainter& painter, const Play& play, std::uint8_t page, float base) {
    const float v = text_offset(painter);
    const auto units = commander_page_units(play, page);
    for (std::size_t k = 0; k < units.size(); ++k) {
        const std::uint64_t b = units[k];
        const float y = base + 20.0f * static_cast<float>(k);
        // Buildings are looked up in play.selected, unlike the unit pages, which take their
        // selection from play.commander.units.
        const bool chosen = contains(play.selected, b);
        const auto sprite = [&](std::string_view name, float l, float r, std::uint32_t tint = kWhite) {
            draw_skin_sprite(cockpit, painter, name, {l, y, r, y + 19}, tint);
        };
        sprite(chosen ? "ccres_lamp_text_ending_normal" : "ccres_lamp_text_ending_off", 51, 61);
        sprite("ccres_body_text", 61, 80);
        type_icon(cockpit, painter, play, b, y);
        sprite("ccres_separator_left_text", 80, 85);
        const std::uint32_t type = play.units[static_cast<std::size_t>(b)].type_word;
        // The x where the gauge's left cap begins. It moves right by 35 for each button: 85 with
        // none, 120 with the inside view alone, 155 when the direct button stands before it.
        float c = 85.0f;
        std::optional<float> manual;
        if (command_family(type)) {
            sprite("ccres_short_button_normal", 85, 120);
            draw_skin_sprite(cockpit, painter, "buildscreen_direct_icon", {95, y + 2, 110, y + 17}, 0xFFF0F0F0u);
            if (pointer_in(cockpit, 85, y, 120, y + 19)) cockpit.hot_spot = 1517;
            manual = 120.0f;
        } else if (manual_family(type)) {
            manual = 85.0f;
        }
        if (manual) {
            const float x = *manual;
            sprite("ccres_short_button_normal", x, x + 35);
            draw_skin_sprite(cockpit, painter, "buildscreen_hq_icon", {x + 10, y + 2, x + 25, y + 17},
                             viewable_from_inside(play, b) ? 0xFFF0F0F0u : kGrey);
            if (pointer_in(cockpit, x, y, x + 35, y + 19)) cockpit.hot_spot = 1502;
            c = x + 35.0f;
        }
        sprite(chosen ? "ccres_ray_emitter_normal" : "ccres_ray_emitter_off", c, c + 10);
        draw_object_gauge(cockpit, painter, play, b, c + 10, y, 354);
        // The width 344 - c runs from c + 10 to the gauge's end at 354: for c = 155 it is 189, and
        // 165 + 189 = 354.
        emit_text_centred(painter, building_caption_text(play, b, cockpit.texts), c + 10, 344 - c, y + v, chosen ? kWhite : kGrey);
        sprite("ccres_ray_ending", 354, 360);
    }
}

// The preview of the research page's chosen item, or of the factory page when page 5 shows a factory.
std::vector<PreviewRequest> open_page(Cockpit& cockpit, UiPainter& painter, const Play& play, double now) {
    const std::uint8_t page = cockpit.commander.page;
    const auto info = commander_page(page);
    draw_page_title_bar(cockpit, painter, info ? info->title : 6205);
    std::vector<PreviewRequest> previews;
    if (page >= 1 && page <= 3) robot_page(cockpit, painter, play, page, now);
    if (page == 4) previews = draw_research_page(cockpit, painter, play, now);
    if (page == 5) {
        // Only the first selected object counts, so the factory part appears when that one is a
        // factory, even if others are selected with it.
        const auto first = play.selected.empty() ? std::nullopt : std::optional<std::uint64_t>(play.selected.front());
        if (const auto f = selected_factory(first, play)) previews = factory_pages(cockpit, painter, play, *f, now);
        // The building rows that follow are placed from the top left, so the anchor is put back
        // before they are drawn.
        painter.anchor = {0.0f, 0.0f};
    }
    // Page 5 reaches this as well, below its factory part. Pages 5 to 8 are all in kPages, so info
    // holds a value here.
    if (page >= 5 && page <= 8) building_page(cockpit, painter, play, page, info->first_row);
    return previews;
}

void drag_box(const Cockpit& cockpit, UiPainter& painter) {
    if (!cockpit.drag_box) return;
    const auto [p, q] = *cockpit.drag_box;
    const float half = 0.5f / (painter.screen.height / 480.0f);
    // The drag may run in any direction, so the corners are sorted first.
    const float l = std::min(p[0], q[0]), r = std::max(p[0], q[0]), t = std::min(p[1], q[1]), b = std::max(p[1], q[1]);
    const Rgba green{25.0f / 255.0f, 180.0f / 255.0f, 25.0f / 255.0f, 1.0f};
    flat_quad(painter, {l - half, t - half, r + half, t + half}, green);
    flat_quad(painter, {l - half, b - half, r + half, b + half}, green);
    flat_quad(painter, {l - half, t - half, l + half, b + half}, green);
    flat_quad(painter, {r - half, t - half, r + half, b + half}, green);
}

}  // namespace

std::optional<CommanderPageInfo> commander_page(std::uint8_t page) {
    // Page 0 means no page is open and gives nothing, as does any number above 8.
    if (page < 1 || page > kPages.size()) return std::nullopt;
    return kPages[page - 1u];
}

// Narrows the research and factory pages to units whose type word equals the mask exactly; lists
// for other masks pass through unchanged. Ids beyond the unit array are dropped before they can be
// used as an index.
void keep_exact_building_type(std::vector<std::uint64_t>& units, std::uint32_t mask, const Play& play) {
    if (mask != 0x80000400u && mask != 0x80000010u) return;
    std::erase_if(units, [&](std::uint64_t id) { return id >= play.units.size() || play.units[id].type_word != mask; });
}

std::optional<std::uint64_t> selected_factory(std::optional<std::uint64_t> first, const Play& play) {
    if (!first || *first >= play.units.size() || play.units[*first].type_word != 0x80000010u) return std::nullopt;
    return first;
}

// Unit pages 1 to 3 and building pages use different collectors, the latter taking free units
// only. An unknown page gives an empty list, which callers treat as nothing to show.
std::vector<std::uint64_t> commander_page_units(const Play& play, std::uint8_t page) {
    const auto info = commander_page(page);
    if (!info) return {};
    if (page <= 3) return collect_player_units_of_kind(play, 0, play.units.size(), info->mask);
    auto units = collect_free_player_units_of_kind(play, 0, play.units.size(), info->mask);
    keep_exact_building_type(units, info->mask, play);
    return units;
}

std::size_t commander_order_rows(const CommanderView& view, float header_y) {
    // With the header at 178 this is floor(276 / 21) = 13 rows. Seventeen units push the header to
    // 458 and the quotient below zero; the max turns that into 0, since converting a negative
    // float to an unsigned type is undefined.
    const float fit = std::max(0.0f, std::floor((454.0f - header_y) / 21.0f));
    return std::min(view.orders.size(), static_cast<std::size_t>(fit));
}

void update_commander_view(Cockpit& cockpit, Play& play, double now) {
    CommanderView& view = cockpit.commander;
    cache_researched(play);
    // Runs twice on purpose: keep_page needs fresh availability flags, and it may close the page
    // or change what is selected, after which the current-row flags must be set again before
    // drawing.
    update_rows(view, play);
    move_bar(cockpit, play, now);
    keep_page(view, play, now);
    update_rows(view, play);
}

std::vector<PreviewRequest> commander_panel(Cockpit& cockpit, UiPainter& painter, const Play& play, double now,
                                            const std::array<float, 16>& camera) {
    std::vector<PreviewRequest> previews;
    // The ghost is previewed once it has a place in the world.
    if (const auto& ghost = play.commander.ghost; ghost && ghost->placed) {
        PreviewRequest r;
        r.view_proj = camera;
        const float c = platform::math::cos(ghost->yaw), s = platform::math::sin(ghost->yaw);
        // A turn about the vertical z axis, with the position in the last four elements.
        r.transform = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, ghost->at.x, ghost->at.y, ghost->at.z, 1};
        r.viewport = {0, 0, painter.screen.width, painter.screen.height};
        // Green for a valid place, red for an invalid one.
        r.paint_colour = ghost->valid ? std::array<float, 3>{0, 1, 0} : std::array<float, 3>{1, 0, 0};
        r.lights = {{{0, 0, -1}, {0, 0, -1}}};
        r.model = ghost->path;
        previews.push_back(std::move(r));
    }
    draw_unit_markers(cockpit, painter, play, camera, cockpit.hovered_object);
    draw_top_bar(cockpit, painter, play, now);
    painter.anchor = {0.0f, 0.0f};
    const CommanderView& view = cockpit.commander;
    // Cursor kind 8 hides the bar and any open page; draw_cursor has no picture for it either. The
    // map, hint box and drag box are still drawn.
    if (view.cursor_kind != 8) {
        page_bar(cockpit, painter, now);
        // Pages wait until the bar is fully open. A page that returns previews replaces the
        // ghost's preview; an empty result leaves it in place.
        if (view.page != 0 && view.rows_open == 16)
            if (auto page = open_page(cockpit, painter, play, now); !page.empty()) previews = std::move(page);
    }
    satellite_map(cockpit, painter, play, now, {374.0f, 63.0f, 640.0f, 329.0f}, true);
    // The hint box is anchored to the bottom right corner, and the anchor is then reset for what
    // follows.
    painter.anchor = {1.0f, 1.0f};
    draw_hint_box(cockpit, painter, now, 374.0f, 352.0f, 266.0f);
    painter.anchor = {0.0f, 0.0f};
    drag_box(cockpit, painter);
    // Comes last so that the cursor lies over the rest of the panel.
    draw_cursor(cockpit, painter, view.cursor_kind, now);
    return previews;
}

void draw_cursor(const Cockpit& cockpit, UiPainter& painter, std::uint8_t kind, double now) {
    // The offset is taken from the pointer position: 8 centres the 16 by 16 picture on the
    // pointer, 0 puts its top left corner there.
    struct Cell {
        float x, y, offset;
    };
    static constexpr std::array<std::optional<Cell>, 11> kCells{
        std::nullopt,       Cell{0, 0, 0},     Cell{0, 16, 8},  Cell{192, 16, 8}, Cell{0, 32, 8},  Cell{128, 0, 8},
        Cell{64, 0, 8},     Cell{0, 0, 0},     std::nullopt,    Cell{64, 32, 8},  Cell{128, 32, 8}};
    // Kinds 0 and 8 have no cell and kinds from 11 up lie outside the table; the size test must
    // come before the lookup.
    if (!cockpit.pointer || kind >= kCells.size() || !kCells[kind]) return;
    const auto page = cockpit.page_index.find("new_ui1");
    if (page == cockpit.page_index.end()) return;
    const Cell cell = *kCells[kind];
    // Four frames side by side, 150 ms apiece: at 500 ms the frame is 3, read 48 to the right of
    // the cell, and at 600 ms it starts over.
    const float f = static_cast<float>(static_cast<std::int64_t>(std::floor(now / 150.0)) % 4);
    const auto [px, py] = *cockpit.pointer;
    painter.anchor = {0.0f, 0.0f};
    // Raises the painter to layer 3 for this one picture and puts the caller's layer back
    // afterwards. The anchor set above is not restored.
    const std::uint8_t layer = std::exchange(painter.layer, 3);
    push_page_rect(painter, 0, page->second, {cell.x + 16.0f * f, cell.y, 16, 16},
                   {px - cell.offset, py - cell.offset, 16, 16}, {1, 1, 1, 1});
    painter.layer = layer;
}

}  // namespace halvore::world
