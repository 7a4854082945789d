/*
 * Runs the interface of a mission from the mode on top of the mode stack. Each frame,
 * update_cockpit settles the screen flags, build_cockpit_frame picks one family of drawers and
 * collects its output, and draw_tooltip then uses the hot spot left by that drawing. Keys come in
 * through escape_pressed and cockpit_command, which change the same Cockpit flags or the mode
 * stack, so their effect shows at the next update and drawing. Animations and message ages follow
 * world time, while the tooltip's rest follows the clock passed to it.
 */
#include "world/cockpit/cockpit.hpp"

#include <algorithm>
#include <cmath>

#include "sim/ops.hpp"
#include "world/cockpit/commander.hpp"
#include "world/cockpit/commander_input.hpp"
#include "world/cockpit/designer_view.hpp"
#include "world/cockpit/factory.hpp"
#include "world/cockpit/game_menu.hpp"
#include "world/cockpit/help.hpp"
#include "world/cockpit/map.hpp"
#include "world/cockpit/panels.hpp"
#include "world/cockpit/radar.hpp"
#include "world/cockpit/research_page.hpp"
#include "world/cockpit/weapons.hpp"
#include "world/cockpit/wingmen.hpp"
#include "world/play/commander_orders.hpp"
#include "world/play/modes.hpp"
#include "world/play/play_queries.hpp"
#include "world/play/selection.hpp"

namespace halvore::world {
namespace {

constexpr double kTooltipRestMs = 250.0;
constexpr float kTooltipSlack = 2.0f;

bool is_command(ModeTag tag) { return tag == ModeTag::HqCommand || tag == ModeTag::Command; }

// The type word of the building standing for that object, or none when no building does.
std::optional<std::uint32_t> building_type(const Play& play, std::uint64_t object) {
    // Two conditions must hold: a Building record targets the object, and the object indexes
    // play.units. An object failing either has no type here, so the factory screen closes for it.
    const bool listed = std::any_of(play.buildings.begin(), play.buildings.end(),
                                    [object](const Building& b) { return b.target == object; });
    if (!listed || object >= play.units.size()) return std::nullopt;
    return play.units[static_cast<std::size_t>(object)].type_word;
}

// A building object of the research centre's type. A lab without mechanisms has no `Building`
// record, so the object's own kind says that it is a building.
bool research_centre(const Play& play, std::uint64_t object) {
    if (object >= play.units.size()) return false;
    const Unit& unit = play.units[static_cast<std::size_t>(object)];
    return unit.kind == 0 && unit.type_word == kResearchCentreType;
}

// The age limit is inclusive: a message exactly 20000 ms old still counts. Esc and the help key
// share this test, so both agree on whether a message is there to act on.
bool fresh_message(const Cockpit& cockpit, double now) {
    return cockpit.message && !cockpit.message_hidden && now - cockpit.message_ms <= kMessageLifeMs;
}

// The factory comes from the mode itself or, on commander page 5, from the first selected object.
// If neither names a building of the factory type, the screen counts as closed.
void update_factory_screen(Cockpit& cockpit, Play& play, const Mode& top) {
    std::optional<std::uint64_t> f;
    if (top.tag == ModeTag::Factory) f = top.object;
    else if (is_command(top.tag) && cockpit.commander.page == 5 && !play.selected.empty()) f = play.selected.front();
    if (!f || building_type(play, *f) != kFactoryType) {
        cockpit.factory_shown = false;
        return;
    }
    // Stops here while the same factory stays open, so the reset below runs once per opening or
    // change of factory. Without it, a choice made while a build is running would be cleared at
    // every update.
    if (cockpit.factory_shown && cockpit.factory_object == *f) return;
    for (Factory& factory : play.factories)
        if (factory.target == *f && factory.build) factory.selected.reset();
    cockpit.factory_shown = true;
    cockpit.factory_object = *f;
}

// The play HUD: radar, targeters, lock brackets, weapons (while the map leaves them the corner),
// sight, wingmen, the corner map, the hint box, then the warning voices.
void play_hud(Cockpit& cockpit, UiPainter& painter, const Play& play, const std::array<float, 16>& view_proj, double t,
              CockpitFrame& frame) {
    const auto append = [](std::vector<std::string_view>& to, std::vector<std::string_view> more) {
        to.insert(to.end(), more.begin(), more.end());
    };
    // Sounds and voices are assigned by the first panel that returns them and appended to
    // afterwards. A plain assignment further down would drop the earlier cues.
    frame.sounds = radar_panel(cockpit, painter, play, cockpit.water_level);
    frame.targeter_views = targeter_panels(cockpit, painter, play, view_proj, t);
    append(frame.sounds, target_lock_brackets(cockpit, painter, play, view_proj));
    painter.anchor = {1.0f, 0.0f};
    // The weapons panel and the satellite map use the same right-hand corner, so only one of them
    // is drawn.
    if (!cockpit.map.shown) frame.voices = weapons_panel(cockpit, painter, play);
    gun_sight(cockpit, painter, play);
    wingman_panel(cockpit, painter, play);
    satellite_map(cockpit, painter, play, t, {374.0f, 0.0f, 640.0f, 266.0f}, false);
    painter.anchor = {0.5f, 0.0f};
    draw_hint_box(cockpit, painter, t, 230.0f, 0.0f, 182.0f);
    append(frame.voices, panel_voice_warnings(cockpit.panel, play, t));
}

void factory_screen(Cockpit& cockpit, UiPainter& painter, const Play& play, double t, CockpitFrame& frame) {
    // The research centre is entered through the Factory mode too, so its object must be tested
    // before the factory pages are drawn.
    if (research_centre(play, play.modes.back().object)) {
        frame.previews = draw_research_screen(cockpit, painter, play, t);
        return;
    }
    draw_top_bar(cockpit, painter, play, t);
    draw_page_title_bar(cockpit, painter, 1607);
    frame.previews = factory_pages(cockpit, painter, play, play.modes.back().object, t);
    painter.anchor = {1.0f, 1.0f};
    draw_hint_box(cockpit, painter, t, 374.0f, 352.0f, 266.0f);
    satellite_map(cockpit, painter, play, t, {374.0f, 0.0f, 640.0f, 266.0f}, false);
}

}  // namespace

double cockpit_world_ms(const Play& play) { return play.hero.robot.time_ms; }

std::string cockpit_text(const Cockpit& cockpit, std::uint32_t id) { return cockpit_text_or(cockpit, id, ""); }

std::string cockpit_text_or(const Cockpit& cockpit, std::uint32_t id, std::string_view fallback) {
    const auto it = cockpit.texts.find(id);
    return it == cockpit.texts.end() ? std::string(fallback) : it->second;
}

void update_cockpit(Cockpit& cockpit, Play& play, double /*now*/) {
    if (play.modes.empty()) {
        cockpit.was_command_mode = false;
        cockpit.factory_shown = false;
        cockpit.research_shown = false;
        update_research_view(cockpit.commander.research, play, false);
        return;
    }
    const Mode top = play.modes.back();
    // Returns before was_command_mode is touched. Closing a menu opened over a command mode is
    // therefore not taken as a fresh entry, and the commander page stays as it was.
    if (top.tag == ModeTag::GameMenu) {
        cockpit.research_shown = false;
        update_research_view(cockpit.commander.research, play, false);
        return;
    }
    const bool cmd = is_command(top.tag);
    // Entering a command mode starts with no page open. This must come before
    // update_factory_screen, which reads the page: a 5 left from the last visit would otherwise
    // count as an open factory page.
    if (cmd && !cockpit.was_command_mode) cockpit.commander.page = 0;
    cockpit.was_command_mode = cmd;
    if (cmd) {
        update_commander_view(cockpit, play, cockpit_world_ms(play));
        refresh_unit_stats(play, play.commander.units);
    }
    update_factory_screen(cockpit, play, top);
    cockpit.research_shown = top.tag == ModeTag::Factory ? research_centre(play, top.object)
                                                         : cmd && cockpit.commander.page == 4;
    // Called on every path through this function, with false when hidden, so the research view
    // learns of its closing as well as its opening.
    update_research_view(cockpit.commander.research, play, cockpit.research_shown);
}

CockpitFrame build_cockpit_frame(Cockpit& cockpit, const Play& play, UiScreen screen,
                                 const std::array<float, 16>& view_proj) {
    // Cleared before drawing because draw_tooltip reads it after the frame. A hot spot from an
    // earlier frame would otherwise keep its tooltip once its control is no longer drawn.
    cockpit.hot_spot.reset();
    UiPainter painter = new_ui_painter(screen, &cockpit.game_font, &cockpit.menu_font);
    const double t = cockpit_world_ms(play);
    CockpitFrame frame;
    const std::optional<Mode> top = play.modes.empty() ? std::nullopt : std::optional<Mode>(play.modes.back());
    if (top && top->tag == ModeTag::GameMenu) {
        // The help screen, opened over the game menu, stands in its place.
        if (cockpit.help.open) help_screen(cockpit, painter);
        else game_menu_frame(cockpit, painter, play);
        draw_cursor(cockpit, painter, 1, t);
    } else {
        // Help and the save-slot dialog belong to the game menu, so any frame without that mode
        // drops them. Reopening the menu then starts without either.
        cockpit.help.open = false;
        cockpit.help.held_since.reset();
        cockpit.slot_dialog.reset();
        // A true result means the objectives have taken the frame, and no other screen is drawn.
        // The designer is asked next, ahead of the mode's own screen.
        if (!objectives_screen(cockpit, painter, play, t)) {
            const ModeTag tag = top ? top->tag : ModeTag::OnFoot;
            if (designer_shown(cockpit, play)) {
                frame.previews = designer_page(cockpit, painter, t);
                draw_cursor(cockpit, painter, 1, t);
            } else if (tag == ModeTag::Factory) {
                factory_screen(cockpit, painter, play, t, frame);
                draw_cursor(cockpit, painter, 1, t);
            } else if (is_command(tag)) {
                frame.previews = commander_panel(cockpit, painter, play, t, view_proj);
            } else {
                play_hud(cockpit, painter, play, view_proj, t, frame);
            }
        }
    }
    frame.batches = std::move(painter.batches);
    frame.game_text = std::move(painter.game_text);
    frame.menu_text = std::move(painter.menu_text);
    return frame;
}

TooltipFrame tooltip_box(UiScreen screen, UiPoint point, std::string_view text, const platform::BitmapFont& font,
                         float drop) {
    UiPainter painter = new_ui_painter(screen, nullptr, nullptr);
    painter.anchor = {0.0f, 0.0f};
    painter.layer = 2;
    const auto [sx, sy] = ui_scale(screen);
    const float w = platform::measure_text_width(font, text) + 8.0f;
    const float h = font.line_height - 1.0f + 8.0f;
    const float px = point[0], py = point[1];
    // Flips the box to the other side of the pointer when it would cross the window's edge. At
    // scale 1 in a window 640 wide, px = 600 and w = 60 would reach 660, so bx becomes 539 and the
    // box ends just left of the pointer.
    const float bx = px + w < screen.width / sx ? px : px - w - 1.0f;
    // The drop clears the cursor's image below the pointer; above it no such room is needed, so
    // the flipped box leaves only one unit.
    const float by = py + drop + h < screen.height / sy ? py + drop : py - h - 1.0f;
    const auto quad = [&painter](std::array<UiPoint, 4> c, Rgba colour) { push_ui_quad(painter, 0, c, {}, 0, 0, colour); };
    quad({{{bx, by}, {bx + w, by}, {bx + w, by + h}, {bx, by + h}}}, {245.0f / 255.0f, 245.0f / 255.0f, 150.0f / 255.0f, 1.0f});
    const std::array<UiPoint, 4> box{{{bx, by}, {bx + w, by}, {bx + w, by + h}, {bx, by + h}}};
    for (std::size_t e = 0; e < 4; ++e) {
        const UiPoint a = box[e], b = box[(e + 1) % 4];
        const float dx = b[0] - a[0], dy = b[1] - a[1];
        // The lower bound keeps the division below defined for an edge of zero length.
        const float len = std::max(std::sqrt(dx * dx + dy * dy), 0.000001f);
        // Offsets the edge by half a pixel to each side along its normal. For the top edge dy is
        // 0, so ox is 0 and oy is 0.5 / sy, which makes a line one window pixel thick.
        const float ox = -dy / len * 0.5f / sy, oy = dx / len * 0.5f / sy;
        quad({{{a[0] + ox, a[1] + oy}, {b[0] + ox, b[1] + oy}, {b[0] - ox, b[1] - oy}, {a[0] - ox, a[1] - oy}}},
             {0.0f, 0.0f, 0.0f, 1.0f});
    }
    TooltipFrame out;
    out.batches = std::move(painter.batches);
    const UiPoint at = ui_point_to_ndc(screen, {bx + 5.0f, by + 4.0f}, 0.0f, 0.0f);
    out.text.push_back({.text = std::string(text), .wrap = std::nullopt, .anchor = at,
                        .colour = {0.0f, 0.0f, 0.0f, 1.0f}, .scale = screen.height / 480.0f,
                        .align = platform::TextAlign::Left});
    return out;
}

TooltipFrame draw_tooltip(Cockpit& cockpit, UiScreen screen, double now) {
    if (cockpit.objectives_open || !cockpit.pointer || !cockpit.hot_spot) return {};
    const auto [sx, sy] = ui_scale(screen);
    // The pointer is scaled to window pixels, so the slack is the same on screen at any interface
    // scale.
    const UiPoint p{(*cockpit.pointer)[0] * sx, (*cockpit.pointer)[1] * sy};
    // Compares with the point where the rest began, not with the previous frame. Slow drift
    // therefore adds up and restarts the wait once it passes 2 pixels on either axis.
    if (std::abs(p[0] - cockpit.tooltip_point[0]) > kTooltipSlack || std::abs(p[1] - cockpit.tooltip_point[1]) > kTooltipSlack) {
        cockpit.tooltip_point = p;
        cockpit.tooltip_since_ms = now;
        return {};
    }
    // The pointer must have rested for more than 250 ms. `now` has to come from the same clock at
    // each call, since the start of the rest is kept between frames.
    if (now - cockpit.tooltip_since_ms <= kTooltipRestMs) return {};
    return tooltip_box(screen, *cockpit.pointer, cockpit_text(cockpit, *cockpit.hot_spot), cockpit.tool_font,
                       cockpit.hardware_cursor ? 12.0f : 16.0f);
}

// Each press undoes one thing, and the first match wins: objectives, building order, message,
// wingman selector, then map and page in the command modes. Changing the order changes what a
// single Esc closes.
bool escape_key(Cockpit& cockpit, Play& play) {
    // An empty stack reads as on foot.
    const Mode top = play.modes.empty() ? Mode{} : play.modes.back();
    // With the slot dialog open the key is reported as used, which keeps escape_pressed from
    // leaving the menu. The dialog itself is not closed here.
    if (top.tag == ModeTag::GameMenu) return cockpit.slot_dialog.has_value();
    if (cockpit.objectives_open) {
        cockpit.objectives_open = false;
        cockpit.objectives_auto_close = false;
        return true;
    }
    // A build order waits in PlaceFb or PlaceFm before its ghost first stands on the ground.
    const PickMode pick = play.commander.pick_mode;
    if (play.commander.ghost || pick == PickMode::Building || pick == PickMode::PlaceFb || pick == PickMode::PlaceFm) {
        cancel_building_ghost(play);
        return true;
    }
    if (fresh_message(cockpit, cockpit_world_ms(play))) {
        cockpit.message_hidden = true;
        return true;
    }
    const bool in_machine = top.tag == ModeTag::OnFoot || top.tag == ModeTag::Driving || top.tag == ModeTag::Manual;
    // Closed outright: the select-all toggle would move a menu with wingmen chosen on to its orders.
    if (play.selector.state != sim::SelectorState::Off && in_machine) {
        play.selector.chosen.clear();
        play.selector.state = sim::SelectorState::Off;
        return true;
    }
    // Past this point only the command modes use the key. In the other modes an open map stays
    // open and the caller gets the key.
    if (!is_command(top.tag)) return false;
    if (cockpit.map.shown) {
        cockpit.map.shown = false;
        cockpit.map.alpha_changed_ms.reset();
        return true;
    }
    if (cockpit.commander.page != 0) {
        cockpit.commander.page = 0;
        return true;
    }
    return false;
}

void escape_pressed(Cockpit& cockpit, Play& play) {
    if (escape_key(cockpit, play)) return;
    // On foot there is no mode to leave, so the menu opens instead.
    if (top_mode(play).tag == ModeTag::OnFoot) toggle_game_menu(play);
    else leave_current_mode(play);
}

std::optional<MissionResultText> mission_result_text(const std::optional<Progression>& progression) {
    // No result exists until the outcome is set. It then holds true for a win and false for a
    // loss, so its presence and its value must be tested separately.
    if (!progression || !progression->progress.outcome) return std::nullopt;
    const auto text = [&progression](std::uint32_t id) {
        // Without a string table, or with an id it lacks, the text is empty but the result is
        // still returned.
        if (!progression->strings) return std::string();
        const auto it = progression->strings->find(id);
        return it == progression->strings->end() ? std::string() : it->second;
    };
    if (*progression->progress.outcome) return MissionResultText{text(1012), {text(5082)}, true};
    return MissionResultText{text(1013), {text(5082), text(3075), text(3076)}, false};
}

void open_start_objectives(Cockpit& cockpit) {
    cockpit.objectives_open = cockpit.objectives_auto_close = cockpit.objectives_just_opened = true;
}

// The page keys of the command modes.
static std::optional<std::uint8_t> page_of_key(std::string_view command) {
    static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 5> kKeys{
        {{"OWN_PAGE_UNITS", 1}, {"OWN_PAGE_TRANSPORTS", 2}, {"OWN_PAGE_BUILDERS", 3}, {"OWN_PAGE_RESEARCH", 4},
         {"OWN_PAGE_FACTORY", 5}}};
    for (const auto& [name, page] : kKeys)
        if (name == command) return page;
    return std::nullopt;
}

bool cockpit_command(Cockpit& cockpit, Play& play, std::string_view command) {
    if (const auto page = page_of_key(command)) {
        // Outside the command modes the page key is reported as unused, so the caller may still
        // act on it.
        if (!is_command(top_mode(play).tag)) return false;
        commander_open_page_by_key(cockpit.commander, play, *page, cockpit_world_ms(play));
        return true;
    }
    if (command == "CMD_HELP") {
        if (cockpit.help.open) {
            // Help is shown over the GameMenu mode, so closing it also leaves that mode; otherwise
            // the menu would appear in its place.
            leave_current_mode(play);
            cockpit.help.open = false;
            cockpit.help.held_since.reset();
        } else if (top_mode(play).tag == ModeTag::GameMenu || toggle_game_menu(play)) {
            // Over a menu already open the help screen takes its place rather than closing it.
            cockpit.help.open = true;
            cockpit.help.held_since.reset();
            if (fresh_message(cockpit, cockpit_world_ms(play))) {
                // With a fresh message waiting, help opens on the message tab. Otherwise the tab
                // last used is kept.
                cockpit.help.tab = 2;
                cockpit.help.follow_end = true;
            }
        }
    } else if (command == "CMD_GAME_MENU") {
        // While help is open the key does nothing but still counts as handled.
        if (!cockpit.help.open) toggle_game_menu(play);
    } else if (command == "CMD_PAGER") {
        cockpit.message_hidden = !cockpit.message_hidden;
    } else if (command == "CMD_PILOT_SATELLITE_MAP") {
        cockpit.map.shown = !cockpit.map.shown;
        if (!cockpit.map.shown) cockpit.map.alpha_changed_ms.reset();
    } else if (command == "CMD_INC_MAP_ALPHA" || command == "CMD_DEC_MAP_ALPHA") {
        adjust_map_alpha(cockpit.map, command == "CMD_INC_MAP_ALPHA", cockpit_world_ms(play));
    } else if (command == "CMD_PILOT_MISSION_OBJ") {
        cockpit.objectives_open = !cockpit.objectives_open;
        // Closing by hand also ends the self-closing form, so a later opening by this key stays
        // until it is closed.
        if (!cockpit.objectives_open) cockpit.objectives_auto_close = false;
    } else if (command == "CMD_PILOT_WINGMAN_MENU") {
        // Uses up the key while the objectives are open. Otherwise it returns false and leaves the
        // wingman menu to the caller.
        return cockpit.objectives_open;
    } else {
        return false;
    }
    return true;
}

}  // namespace halvore::world
