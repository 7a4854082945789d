/*
 * Draws the satellite map with its marks for buildings, robots, the hero and the command camera,
 * and when framed also a title bar and a bar about the hovered object. `satellite_map` runs the
 * whole sequence from back to front under a top right anchor. It computes the map extent and the
 * visibility flags once and hands both to the mark drawers, so the marks share one projection,
 * `project_map_point`. Units, combat targets and visibility flags are matched by index, which is
 * why the loops check an index against each list before using it.
 */
#include "world/cockpit/map.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/quaternion.hpp>

#include "platform/arith.hpp"
#include "world/play/selection.hpp"
#include "platform/math.hpp"
#include "sim/walker.hpp"
#include "world/cockpit/build_lists.hpp"
#include "world/cockpit/help.hpp"
#include "world/cockpit/panels.hpp"
#include "world/cockpit/wingmen.hpp"
#include "world/play/play_filters.hpp"
#include "world/play/modes.hpp"

namespace halvore::world {
namespace {

constexpr Rgba kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Nothing when the page is not in the cockpit's index; the callers then leave out the picture that
// needs it.
std::optional<std::uint16_t> page_of(const Cockpit& cockpit, std::string_view name) {
    const auto it = cockpit.page_index.find(name);
    if (it == cockpit.page_index.end()) return std::nullopt;
    return it->second;
}

// round(round(v) * 256 / S) with halves away from zero, in 64 bits and clamped to 32.
float map_offset(float v, float extent) {
    // The coordinate is rounded before scaling and again after it: 1000.4 with an extent of 4096
    // becomes 1000, then 62.5, then 63.
    const double whole = std::round(static_cast<double>(v));
    const double scaled = std::round(whole * 256.0 / static_cast<double>(extent));
    constexpr double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    // NaN is caught first because a clamp would let it through.
    return static_cast<float>(std::isnan(scaled) ? 0.0 : std::clamp(scaled, lo, hi));
}

// The body's own forward axis is +y. Map callers use x and -y of the result, since interface y
// grows downwards, and drop the height.
glm::vec3 body_forward(const Robot& r) { return sim::walker_rotation_at(r.walker, r.time_ms) * glm::vec3(0.0f, 1.0f, 0.0f); }

// The picture keeps its size of 256 x 256 units whatever the rectangle's size, set in by the 5
// units that `project_map_point` also adds. The map's alpha fades this picture only, not the marks
// above it.
void draw_minimap(const Cockpit& cockpit, UiPainter& painter, UiRect r) {
    const auto page = page_of(cockpit, "minimap");
    if (!page) return;
    push_page_rect(painter, 0, *page, {0, 0, 256, 256}, {r.left + 5, r.top + 5, 256, 256},
                   {55.0f / 255.0f, 1.0f, 55.0f / 255.0f, static_cast<float>(cockpit.map.alpha) / 255.0f});
}

// Shown for one second after the last change of the alpha, and not at all before the first change.
void draw_alpha_readout(const Cockpit& cockpit, UiPainter& painter, UiRect r, double now) {
    if (!cockpit.map.alpha_changed_ms || now - *cockpit.map.alpha_changed_ms > 1000.0) return;
    // Whole-number division rounds down to steps of 5%: an alpha of 128 gives 12800 / 1275 = 10
    // and so 50%, 127 gives 45%, and 255 gives 100%.
    const std::string text = std::to_string(5 * (cockpit.map.alpha * 100 / 1275)) + "%";
    const float h = painter.game_font ? painter.game_font->line_height : 0.0f;
    const float w = painter.game_font ? platform::measure_text_width(*painter.game_font, text) : 0.0f;
    // The text's bottom sits 11 units above the rectangle's and the plate reaches 3 units beyond
    // the text above and below: for a bottom of 330 and a line height of 12, the text starts at
    // 307 and the plate spans 304 to 322.
    const float ty = std::round(r.bottom - 11.0f - h);
    push_flat(painter, {r.left + 8, ty - 3, r.left + 13 + w, ty + h + 3}, {0.0f, 115.0f / 255.0f, 0.0f, 1.0f});
    emit_text(painter, text, {r.left + 11, ty}, 0xFF37FF37u);
}

// The 24 x 24 cell on the "icons" page for a building's type word. A type without a cell gets no
// mark on the map, so a new building type needs a case here and another in `building_type_cell`.
std::optional<UiBox> building_icon(std::uint32_t type) {
    switch (type) {
        case 0x80000002u: return UiBox{0, 24, 24, 24};
        case 0x80000004u: return UiBox{24, 24, 24, 24};
        case 0x80000008u: return UiBox{48, 0, 24, 24};
        case 0x80000010u: return UiBox{72, 24, 24, 24};
        case 0x80000040u: return UiBox{120, 24, 24, 24};
        case 0x80000200u: return UiBox{216, 24, 24, 24};
        case 0x80000400u: return UiBox{48, 24, 24, 24};
        case 0x80010000u:
        case 0x80020000u:
        case 0x80040000u: return UiBox{96, 24, 24, 24};
        case 0x80100000u:
        case 0x80200000u: return UiBox{168, 24, 24, 24};
        default: return std::nullopt;
    }
}

// The page and top left corner of the 15 x 15 picture for the object bar. The page name travels
// with the corner because not all the pictures are on the same page.
std::optional<std::pair<std::string_view, UiPoint>> building_type_cell(std::uint32_t type) {
    switch (type) {
        case 0x80000002u: return std::pair{std::string_view("ui_menu"), UiPoint{113, 126}};
        case 0x80000004u: return std::pair{std::string_view("ui_menu"), UiPoint{129, 126}};
        case 0x80000008u: return std::pair{std::string_view("ui_menu"), UiPoint{81, 110}};
        case 0x80000010u: return std::pair{std::string_view("ui_menu"), UiPoint{129, 94}};
        case 0x80000040u: return std::pair{std::string_view("ui_menu"), UiPoint{97, 126}};
        case 0x80000200u: return std::pair{std::string_view("ui_menu3"), UiPoint{148, 27}};
        case 0x80000400u: return std::pair{std::string_view("ui_menu"), UiPoint{49, 126}};
        case 0x80010000u:
        case 0x80020000u:
        case 0x80040000u: return std::pair{std::string_view("ui_menu"), UiPoint{65, 126}};
        case 0x80100000u:
        case 0x80200000u: return std::pair{std::string_view("ui_menu"), UiPoint{81, 126}};
        default: return std::nullopt;
    }
}

void draw_building_marks(const Cockpit& cockpit, UiPainter& painter, const Play& play, UiPoint origin, float extent,
                         const std::vector<std::uint8_t>& visible) {
    const auto icons = page_of(cockpit, "icons");
    if (!icons) return;
    const auto& targets = play.battle.combat.targets;
    for (std::size_t i = 0; i < play.units.size(); ++i) {
        const Unit& unit = play.units[i];
        // The size checks come before the lookups they guard, as `visible` or `targets` may be
        // shorter than the unit list.
        if (unit.kind != 0 || i >= visible.size() || visible[i] != 1 || i >= targets.size() || !targets[i].alive) continue;
        const auto cell = building_icon(unit.type_word);
        if (!cell) continue;
        const UiPoint p = project_map_point(targets[i].position, origin, extent);
        Rgba colour = standing_rgba(play, unit.clan);
        // White marks a selected building, but only one of the player's own clan; others keep the
        // colour of their standing.
        if (unit.clan && *unit.clan == play.player_clan &&
            std::find(play.selected.begin(), play.selected.end(), i) != play.selected.end())
            colour = kWhite;
        // The 24-pixel cell is shrunk to 20 units and centred on the projected point.
        push_page_rect(painter, 0, *icons, *cell, {p[0] - 10, p[1] - 10, 20, 20}, colour);
    }
}

// Waypoints the commander holds for this unit win over those of the robot's current task; an empty
// list counts as none. With neither, the route stays empty and nothing is drawn.
void draw_route(UiPainter& painter, const Play& play, const Robot* robot, std::uint64_t id, UiPoint from, UiPoint origin,
                float extent) {
    std::vector<glm::vec3> route;
    if (const auto it = play.commander.points.find(id); it != play.commander.points.end() && !it->second.empty())
        route = it->second;
    else if (robot)
        route = sim::task_waypoints(robot->behaviour);
    // The height of one window pixel in interface units: 0.5 in a window 960 pixels high.
    const float q = 480.0f / painter.screen.height;
    UiPoint previous = from;
    for (const UiPoint& p : project_route_points(route, origin, extent)) {
        push_ui_line(painter, previous, p, q, {100.0f / 255.0f, 200.0f / 255.0f, 100.0f / 255.0f, 1.0f});
        // A 3 x 3 square over the end of the line just drawn; the next line starts from the same
        // point and so lies over the square.
        push_flat(painter, {p[0] - 1, p[1] - 1, p[0] + 2, p[1] + 2}, {200.0f / 255.0f, 200.0f / 255.0f, 100.0f / 255.0f, 1.0f});
        previous = p;
    }
}

void draw_robot_marks(UiPainter& painter, const Play& play, UiPoint origin, float extent,
                      const std::vector<std::uint8_t>& visible) {
    const auto selected = collect_player_units(play, play.commander.units);
    const auto& targets = play.battle.combat.targets;
    bool hero_drawn = false;
    for (std::size_t i = 0; i < play.units.size(); ++i) {
        // The hero's marker goes in just before the first unit with a higher object number, which
        // places it among the overlapping marks by object order. This test stands ahead of the
        // skips below, so a hidden or dead unit can trigger it too.
        if (!hero_drawn && i < play.battle.objects.size() && play.battle.objects[i] > play.hero.robot.object) {
            draw_hero_map_marker(painter, play, origin, extent);
            hero_drawn = true;
        }
        const Unit& unit = play.units[i];
        // The hero's own unit is passed over here because `draw_hero_map_marker` draws it.
        if (unit.kind != 1 || unit.logical_id == play.hero_id || i >= visible.size() || visible[i] != 1 ||
            i >= targets.size() || !targets[i].alive)
            continue;
        const UiPoint p = project_map_point(targets[i].position, origin, extent);
        const Robot* robot = find_robot(play, i);
        std::optional<MapHeading> heading;
        if (std::find(selected.begin(), selected.end(), i) != selected.end()) {
            // The route is pushed before the marker so that the marker covers its start.
            draw_route(painter, play, robot, i, p, origin, extent);
            // A selected unit without a robot gets a heading that points straight up the map.
            const glm::vec3 f = robot ? body_forward(*robot) : glm::vec3(0.0f, 1.0f, 0.0f);
            heading = MapHeading{f.x, -f.y, 0xFFFFFFFFu};
        }
        draw_map_marker(painter, p, unit.designation.chassis_type == 1, standing_rgba(play, unit.clan), heading);
    }
    // No unit had a higher object number, so the hero comes last.
    if (!hero_drawn) draw_hero_map_marker(painter, play, origin, extent);
}

void draw_title_bar(Cockpit& cockpit, UiPainter& painter) {
    draw_skin_sprite(cockpit, painter, "ccres_ending_text", {374, 43, 379, 62}, 0xFFFFFFFFu);
    draw_skin_sprite(cockpit, painter, "ccres_body_text", {379, 43, 605, 62}, 0xFFFFFFFFu);
    const std::string title = cockpit_text(cockpit, 5074);
    const float w = painter.game_font ? platform::measure_text_width(*painter.game_font, title) : 0.0f;
    const float h = painter.game_font ? painter.game_font->line_height : 0.0f;
    emit_text(painter, title, {std::trunc(379.0f + (226.0f - w) / 2.0f), 43.0f + std::floor((19.0f - std::round(h)) / 2.0f)},
              0xFF37FF37u);
    // Left is greater than right here, which mirrors the end piece used on the left side.
    draw_skin_sprite(cockpit, painter, "ccres_ending_text", {610, 43, 604, 62}, 0xFFFFFFFFu);
    draw_skin_sprite(cockpit, painter, "ccres_exit_button_normal", {605, 43, 640, 62}, 0xFFFFFFFFu);
    if (cockpit.pointer) {
        const auto [sx, sy] = ui_scale(painter.screen);
        // Moves the pointer's x from a count off the window's left edge to the right-anchored
        // space of the bar. At 1920 x 1080 the window is 853.3 units wide, so x = 830 becomes
        // 616.7 and falls on the exit button. The top anchor leaves y as it is.
        const float x = (*cockpit.pointer)[0] - painter.screen.width / sx + 640.0f, y = (*cockpit.pointer)[1];
        if (x >= 605.0f && x < 640.0f && y >= 43.0f && y < 63.0f) cockpit.hot_spot = 6169;
    }
    draw_skin_sprite(cockpit, painter, "exit_icon", {620, 46, 633, 59}, 0xFFF0F0F0u);
}

// With a gauge, the stretch from 446 to 629 is left open for `draw_object_gauge` to fill.
void draw_bar_tail(const Cockpit& cockpit, UiPainter& painter, bool gauge) {
    draw_skin_sprite(cockpit, painter, "ccres_ending_text", {436, 330, 430, 349}, 0xFFFFFFFFu);
    draw_skin_sprite(cockpit, painter, "ccres_ray_emitter_off", {436, 330, 446, 349}, 0xFFFFFFFFu);
    if (!gauge) draw_skin_sprite(cockpit, painter, "ccres_ray_body", {446, 330, 629, 349}, 0xFFFFFFFFu);
}

void draw_object_bar(Cockpit& cockpit, UiPainter& painter, const Play& play) {
    const auto o = cockpit.hovered_object;
    // An index equal to the number of targets stands for the hero, who has no entry of his own at
    // that index.
    const bool hero = o && *o == play.battle.combat.targets.size();
    const Unit* unit = o && *o < play.units.size() ? &play.units[static_cast<std::size_t>(*o)] : nullptr;
    const bool robot = hero || (unit && unit->kind == 1 && unit->type_word != 0x20000000u);
    const bool building = !hero && unit && unit->kind == 0 && unit->type_word != 0x80002000u;
    draw_skin_sprite(cockpit, painter, "ccres_ending_text", {374, 330, 379, 349}, 0xFFFFFFFFu);
    // Nothing suitable is hovered: draw the bar empty. Past this return `o` is set, and `unit` is
    // not null unless `hero` is true, which the code below relies on.
    if (!robot && !building) {
        draw_skin_sprite(cockpit, painter, "ccres_body_text", {379, 330, 436, 349}, 0xFFFFFFFFu);
        draw_bar_tail(cockpit, painter, false);
        draw_skin_sprite(cockpit, painter, "ccres_ray_ending", {629, 330, 635, 349}, 0xFFFFFFFFu);
        return;
    }
    const std::optional<std::int64_t> clan = hero ? std::optional<std::int64_t>(play.player_clan) : unit->clan;
    // This tint also serves when the clan is unknown or lies outside the relations table. Within
    // it, the player's row and the object's column decide: 0 gives red, 1 grey and anything else
    // this blue.
    std::uint32_t emblem_tint = 0xFF8080FFu;
    if (clan && play.player_clan >= 0 && static_cast<std::uint64_t>(play.player_clan) < play.relations.size() && *clan >= 0 &&
        static_cast<std::uint64_t>(*clan) < play.relations[static_cast<std::size_t>(play.player_clan)].size()) {
        const auto rel = play.relations[static_cast<std::size_t>(play.player_clan)][static_cast<std::size_t>(*clan)];
        emblem_tint = rel == 0 ? 0xFFFF0000u : rel == 1 ? 0xFF808080u : 0xFF8080FFu;
    }
    // Clan emblems sit side by side, 32 pixels apart: clan 3 starts at x = 96. An object without a
    // clan shows the first cell.
    const float c = clan ? 32.0f * static_cast<float>(*clan) : 0.0f;
    draw_icon_button(cockpit, painter, 379, "icons", {c, 224, 32, 32}, emblem_tint, 330, 349, 0xFFFFFFFFu);
    std::string caption;
    if (building) {
        const std::uint8_t level = building_level(play, *o);
        const std::uint32_t tint = level == 2 ? 0xFFFF0000u : level == 3 ? 0xFF00FF00u : level == 4 || level == 5 ? 0xFF0000FFu : 0xFFFFFFFFu;
        if (const auto type = building_type_cell(unit->type_word))
            draw_icon_button(cockpit, painter, 398, type->first, {type->second[0], type->second[1], 15, 15}, tint, 330, 349,
                             0xFFFFFFFFu);
        else
            draw_skin_sprite(cockpit, painter, "ccres_body_text", {398, 330, 417, 349}, 0xFFFFFFFFu);
        draw_skin_sprite(cockpit, painter, "ccres_body_text", {417, 330, 436, 349}, 0xFFFFFFFFu);
        caption = building_caption_text(play, *o, cockpit.texts);
    } else {
        const IconCells cells = unit_icon_cells(play, *o);
        // Two slots of 19 units, at 398 and 417, fill the gap between the emblem and the tail. A
        // slot without an icon still gets its background, or the bar would have a hole.
        for (std::size_t k = 0; k < 2; ++k) {
            const float x = 398.0f + 19.0f * static_cast<float>(k);
            if (cells.slots[k].icon)
                draw_icon_button(cockpit, painter, x, "ui_menu", {cells.slots[k].cell[0], cells.slots[k].cell[1], 15, 15},
                                 cells.tint, 330, 349, 0xFFFFFFFFu);
            else
                draw_skin_sprite(cockpit, painter, "ccres_body_text", {x, 330, x + 19, 349}, 0xFFFFFFFFu);
        }
        caption = object_status_text(cockpit, play, *o);
    }
    draw_bar_tail(cockpit, painter, true);
    // Comes after the tail, which leaves this space free, and ahead of the right end piece.
    draw_object_gauge(cockpit, painter, play, *o, 446, 330, 629);
    const float w = painter.game_font ? platform::measure_text_width(*painter.game_font, caption) : 0.0f;
    const float h = painter.game_font ? painter.game_font->line_height : 0.0f;
    emit_text(painter, caption, {std::trunc(446.0f + (183.0f - w) / 2.0f), 330.0f + std::floor((19.0f - std::round(h)) / 2.0f)},
              0xFFFFFFFFu);
    draw_skin_sprite(cockpit, painter, "ccres_ray_ending", {629, 330, 635, 349}, 0xFFFFFFFFu);
}

// A crossed square of 4 units at the camera's position, with a stroke from 2 to 7 units out along
// its yaw. Yaw 0 points right and a quarter turn points up, as the sine is subtracted from a y
// that grows downwards.
void draw_command_camera(UiPainter& painter, const Play& play, UiPoint origin, float extent) {
    const UiPoint c = project_map_point(play.command.position, origin, extent);
    const float q = 480.0f / painter.screen.height;
    const Rgba yellow{1.0f, 1.0f, 0.0f, 1.0f};
    const std::array<UiPoint, 4> square{{{c[0] - 2, c[1] - 2}, {c[0] + 2, c[1] - 2}, {c[0] + 2, c[1] + 2}, {c[0] - 2, c[1] + 2}}};
    for (std::size_t e = 0; e < 4; ++e) push_ui_line(painter, square[e], square[(e + 1) % 4], q, yellow);
    push_ui_line(painter, square[0], square[2], q, yellow);
    push_ui_line(painter, square[1], square[3], q, yellow);
    const float a = play.command.yaw;
    const float ca = platform::math::cos(a), sa = platform::math::sin(a);
    push_ui_line(painter, {c[0] + 2 * ca, c[1] - 2 * sa}, {c[0] + 7 * ca, c[1] - 7 * sa}, q, yellow);
}

}  // namespace

// The longer side of the ground sets the scale for both axes, so the map keeps its proportions: on
// ground of 2048 x 1024 the short side covers 128 of the 256 units. The result is at least 1, also
// for empty or NaN bounds, because `map_offset` divides by it.
float map_extent(const Play& play) {
    const float x = play.ground.bounds_max.x - play.ground.bounds_min.x;
    const float y = play.ground.bounds_max.y - play.ground.bounds_min.y;
    const float s = std::isnan(y) ? x : std::max(x, y);
    return std::isnan(s) || s < 1.0f ? 1.0f : s;
}

// World (0, 0) lands at the bottom left of the picture and height is ignored. With origin (374,
// 62) and extent 2048, the point (1024, 512) gives offsets 128 and 64 and lands on (507, 259).
// Points beyond the ground are not cut off at the picture's edge.
UiPoint project_map_point(glm::vec3 point, UiPoint origin, float extent) {
    return {origin[0] + 5.0f + map_offset(point.x, extent), origin[1] + 261.0f - map_offset(point.y, extent)};
}

std::vector<UiPoint> project_route_points(std::span<const glm::vec3> points, UiPoint origin, float extent) {
    std::vector<UiPoint> out;
    out.reserve(points.size());
    for (const glm::vec3& p : points) out.push_back(project_map_point(p, origin, extent));
    return out;
}

// Sizes and edges are worked out in whole pixels and turned back into units only when pushed, so
// that the one-pixel bars and frame lines keep an even thickness at any scale.
void draw_map_marker(UiPainter& painter, UiPoint centre, bool large, Rgba colour, std::optional<MapHeading> heading) {
    const auto [sx, sy] = ui_scale(painter.screen);
    const auto rint = [](float v) { return platform::round_half_even(v); };
    float l, t, r, b;
    if (large) {
        // Half the size, cut to a whole pixel, so the large marker has an even width: at a scale
        // of 2.25, 4 * 2.25 = 9 halves to 4 and the marker spans 8 pixels.
        const float wx = std::trunc(rint(4 * sx) / 2), wy = std::trunc(rint(4 * sy) / 2);
        l = rint(centre[0] * sx) - wx;
        t = rint(centre[1] * sy) - wy;
        r = l + 2 * wx;
        b = t + 2 * wy;
    } else {
        // At a scale of 2.25 this gives 6.75, rounded to 7 pixels, with 3 of them left of the
        // centre pixel.
        const float w = rint(3 * sx), h = rint(3 * sy);
        l = rint(centre[0] * sx - std::trunc(w / 2));
        t = rint(centre[1] * sy - std::trunc(h / 2));
        r = l + w;
        b = t + h;
    }
    const float cx = l + std::floor((r - l) / 2), cy = t + std::floor((b - t) / 2);
    const auto box = [&](float x0, float y0, float x1, float y1, Rgba c) { push_flat(painter, {x0 / sx, y0 / sy, x1 / sx, y1 / sy}, c); };
    if (large) {
        // The large marker is a cross of two one-pixel bars, while the small one is a filled
        // block.
        box(l, cy, r, cy + 1, colour);
        box(cx, t, cx + 1, b, colour);
    } else {
        box(l, t, r, b, colour);
    }
    if (!heading) return;
    const Rgba c = unpack_argb(heading->argb);
    // The large marker has one pixel more before its centre bar than after it. The wider gap on
    // the right and bottom makes up for that: at 8 pixels wide, the frame reaches 6 pixels to
    // either side of the bar.
    const float k = large ? 2.0f : 1.0f;
    box(l - 2, t - 2, r + k + 1, t - 1, c);
    box(l - 2, b + k, r + k + 1, b + k + 1, c);
    box(l - 2, t - 2, l - 1, b + k, c);
    box(r + k, t - 2, r + k + 1, b + k + 1, c);
    const UiPoint from{(cx + 0.5f) / sx, (cy + 0.5f) / sy};
    // The stroke is 1.8 times the marker's size, in whole pixels: 14 for an 8-pixel marker facing
    // straight right. The half pixel starts it from the middle of the centre pixel.
    const UiPoint to{(cx + 0.5f + std::round(1.8f * (r - l) * heading->dx)) / sx,
                     (cy + 0.5f + std::round(1.8f * (b - t) * heading->dy)) / sy};
    push_ui_line(painter, from, to, 480.0f / painter.screen.height, c);
}

// Draws nothing while `hero_aboard` holds. The position comes from the walker at the hero's own
// time rather than from the target list the other marks use, and the marker carries a green
// heading without being selected.
void draw_hero_map_marker(UiPainter& painter, const Play& play, UiPoint origin, float extent) {
    if (hero_aboard(play)) return;
    const Robot& hero = play.hero.robot;
    const glm::vec3 at = sim::walker_position_at(hero.walker, hero.time_ms).first;
    const glm::vec3 f = body_forward(hero);
    draw_map_marker(painter, project_map_point(at, origin, extent), false, standing_rgba(play, play.player_clan),
                    MapHeading{f.x, -f.y, 0xFF00FF00u});
}

// The button is 19 units wide with a 15 x 15 picture set in by 2, so a height of 19 gives an even
// margin. If the page is missing, the background is still drawn and the bar stays closed.
void draw_icon_button(const Cockpit& cockpit, UiPainter& painter, float x, std::string_view page, UiBox cell,
                      std::uint32_t tint, float top, float bottom, std::uint32_t background) {
    draw_skin_sprite(cockpit, painter, "ccres_body_text", {x, top, x + 19, bottom}, background);
    const auto p = page_of(cockpit, page);
    if (!p) return;
    push_page_rect(painter, 0, *p, cell, {x + 2, top + 2, 15, 15}, unpack_argb(tint));
}

// One flag for each unit, in unit order. The player's own units are flagged even when dead, so the
// drawers test for life themselves.
std::vector<std::uint8_t> player_visible_objects(const Play& play) {
    std::vector<std::uint8_t> out(play.units.size(), 0);
    const auto& targets = play.battle.combat.targets;
    // Searches the contacts of every entry in `heard`, so one listener's contact is enough. It is
    // the costliest test and therefore stands last in the condition below.
    const auto heard = [&play](std::uint64_t id) {
        return std::any_of(play.heard.begin(), play.heard.end(), [id](const auto& entry) {
            return std::find(entry.second.contacts.begin(), entry.second.contacts.end(), id) != entry.second.contacts.end();
        });
    };
    for (std::size_t i = 0; i < play.units.size(); ++i) {
        const Unit& u = play.units[i];
        if (u.clan && *u.clan == play.player_clan) {
            out[i] = 1;
            continue;
        }
        if (i >= targets.size() || !targets[i].alive || u.type_word == 0x80001000u || u.type_word == 0x80002000u || !heard(i))
            continue;
        bool hidden = false;
        // A contact that was heard is still hidden when it is a robot of a clan with a nonzero
        // kind, the player's relation to that clan is 0, and its current order has code 19. The
        // bounds are tested first because a clan number may lie outside either table.
        if (u.kind == 1 && u.clan && *u.clan >= 0 && static_cast<std::uint64_t>(*u.clan) < play.clans.size() &&
            play.clans[static_cast<std::size_t>(*u.clan)].kind != 0 && play.player_clan >= 0 &&
            static_cast<std::uint64_t>(play.player_clan) < play.relations.size() &&
            static_cast<std::uint64_t>(*u.clan) < play.relations[static_cast<std::size_t>(play.player_clan)].size() &&
            play.relations[static_cast<std::size_t>(play.player_clan)][static_cast<std::size_t>(*u.clan)] == 0)
            if (const Robot* r = find_robot(play, i)) hidden = r->order && r->order->code == 19;
        out[i] = hidden ? 0 : 1;
    }
    return out;
}

// The title and object bars have fixed places, so a framed rectangle should lie between y = 62 and
// y = 330. Without the frame, the bars and the camera mark are left out.
void satellite_map(Cockpit& cockpit, UiPainter& painter, const Play& play, double now_ms, UiRect rect, bool framed) {
    if (!cockpit.map.shown) return;
    // Must precede the drawing, since points are mapped as they are pushed. It is not put back
    // here, so a caller that draws elsewhere afterwards sets its own anchor.
    painter.anchor = {1.0f, 0.0f};
    if (framed) draw_title_bar(cockpit, painter);
    draw_framed_box(cockpit, painter, rect);
    draw_minimap(cockpit, painter, rect);
    draw_alpha_readout(cockpit, painter, rect, now_ms);
    draw_skin_sprite(cockpit, painter, "map_compass_icon", {rect.right - 27, rect.bottom - 48, rect.right - 6, rect.bottom - 6},
                     0xFFFFFFFFu);
    if (framed) draw_object_bar(cockpit, painter, play);
    const float extent = map_extent(play);
    const UiPoint origin{rect.left, rect.top};
    const auto visible = player_visible_objects(play);
    // Buildings come first so that robots, the hero and the camera stay visible on top of them.
    draw_building_marks(cockpit, painter, play, origin, extent, visible);
    draw_robot_marks(painter, play, origin, extent, visible);
    if (framed) draw_command_camera(painter, play, origin, extent);
}

}  // namespace halvore::world
