/*
 * Draws the round scope at the bottom centre of the HUD, with an altitude gauge to its left and a
 * speed gauge to its right, and hands back the sounds the caller has to play. The exported panel
 * function looks up the texture pages first, then pushes art, gauges, view wedge, compass marks,
 * sweep ring, blips, range text and lamps into the painter in that order. Wedge, ring and blips
 * share one polar mapping around the scope centre, turned so that the eye's heading points up.
 * Distances are measured from the body the player is in. The one state kept between frames is the
 * time of the last radar ping, stored in the cockpit.
 */
#include "world/cockpit/radar.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

#include "platform/arith.hpp"
#include "platform/math.hpp"
#include "sim/walker.hpp"
#include "world/cockpit/panels.hpp"
#include "world/play/play_filters.hpp"
#include "world/play/play_queries.hpp"
#include "world/play/views.hpp"

namespace halvore::world {
namespace {

constexpr Rgba kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kCx = 320.0f, kCy = 396.0f;
constexpr float kPi = std::numbers::pi_v<float>;

struct Pages {
    std::uint16_t page6, page7, ui_menu, ui_menu3;
};

// All or nothing: if one of the four pages is absent from the index the result is empty, and the
// panel then draws nothing and leaves the ping clock alone.
std::optional<Pages> radar_pages(const Cockpit& cockpit) {
    const auto find = [&cockpit](std::string_view name) -> std::optional<std::uint16_t> {
        const auto it = cockpit.page_index.find(name);
        if (it == cockpit.page_index.end()) return std::nullopt;
        return it->second;
    };
    const auto a = find("page6"), b = find("page7"), c = find("ui_menu"), d = find("ui_menu3");
    if (!a || !b || !c || !d) return std::nullopt;
    return Pages{*a, *b, *c, *d};
}

// Corners pair with the source box in the order top left, top right, bottom right, bottom left.
// Passing them in another order mirrors or turns the picture.
void quad(UiPainter& painter, std::uint16_t page, std::array<UiPoint, 4> corners, UiBox source, Rgba colour) {
    push_ui_quad(painter, 0, corners,
                 {{{source.x, source.y}, {source.x + source.w, source.y}, {source.x + source.w, source.y + source.h},
                   {source.x, source.y + source.h}}},
                 1, page, colour);
}

// Shows the lowest 105 - d rows of a 105-unit bar: d = 0 is full, d = 105 empty. The top edge and
// the source row move down together, so the art is cut off rather than squeezed. With inner
// greater than outer, as for the altitude bar, the art comes out mirrored.
void gauge(UiPainter& painter, std::uint16_t page, float inner, float outer, int d) {
    const auto top = static_cast<float>(347 + d);
    push_ui_quad(painter, 0, {{{inner, top}, {outer, top}, {outer, 452.0f}, {inner, 452.0f}}},
                 {{{121.0f, static_cast<float>(d)}, {152.0f, static_cast<float>(d)}, {152.0f, 105.0f}, {121.0f, 105.0f}}}, 1,
                 page, {1.0f, 180.0f / 255.0f, 80.0f / 255.0f, 1.0f});
}

// Beta runs counterclockwise from the right. The sine is subtracted because interface y grows
// downward, so pi/2 is the top of the scope.
UiPoint on_scope(float r, float beta) {
    return {kCx + r * platform::math::cos(beta), kCy - r * platform::math::sin(beta)};
}

void draw_fixed_art(UiPainter& painter, const Pages& p) {
    // The right-side art serves for the left half too: its corners start at x = 320 and run
    // outward to 221, which flips it.
    quad(painter, p.page6, {{{320, 327}, {221, 327}, {221, 480}, {320, 480}}}, {156, 0, 99, 153}, kWhite);
    quad(painter, p.page6, {{{320, 327}, {421, 327}, {421, 480}, {320, 480}}}, {155, 0, 100, 153}, kWhite);
    push_page_rect(painter, 0, p.ui_menu3, {215, 0, 15, 28}, {230, 383, 15, 28}, kWhite);
    push_page_rect(painter, 0, p.ui_menu3, {199, 0, 15, 28}, {396, 383, 15, 28}, kWhite);
}

void draw_number(UiPainter& painter, std::int32_t value, float x0, float span, float y) {
    emit_text_centred(painter, std::to_string(value), x0, span, y, 0xFFFFFFFFu);
}

void draw_ring(UiPainter& painter, float r, float q) {
    const Rgba colour{0.0f, 155.0f / 255.0f, 0.0f, 140.0f / 255.0f};
    // Twenty chords of 18 degrees each stand in for the circle; the last one ends at 2 pi and
    // closes it.
    for (int k = 0; k < 20; ++k) {
        const float a0 = 2.0f * kPi * static_cast<float>(k) / 20.0f, a1 = 2.0f * kPi * static_cast<float>(k + 1) / 20.0f;
        push_ui_line(painter, on_scope(r, a0), on_scope(r, a1), q, colour);
    }
}

// The box a blip covers, in interface units, plus the gap the selection frame adds on its right
// and bottom sides.
struct Blip {
    float left, top, right, bottom, extra;
};

Blip draw_blip_shape(UiPainter& painter, UiPoint p, const Unit& unit, UiPoint s, float q, Rgba colour) {
    // Cuts down to an even pixel count so that half the size is still whole pixels: 5.6 becomes 5,
    // then 4.
    const auto even = [](float v) { return static_cast<float>(static_cast<int>(std::trunc(v)) / 2 * 2); };
    if (unit.designation.chassis_type == 1) {
        const float w4 = even(4.0f * s[0]) * q, h4 = even(4.0f * s[1]) * q;
        push_flat(painter, {p[0] - w4 / 2, p[1] - q / 2, p[0] + w4 / 2, p[1] + q / 2}, colour);
        push_flat(painter, {p[0] - q / 2, p[1] - h4 / 2, p[0] + q / 2, p[1] + h4 / 2}, colour);
        return {p[0] - w4 / 2, p[1] - h4 / 2, p[0] + w4 / 2, p[1] + h4 / 2, 2 * q};
    }
    // Chassis type 1 has already left as a cross; the rest are squares, larger for kind 0. At
    // scale 1.5 the sides are 7 and 4 pixels.
    const float n = unit.kind == 0 ? 5.0f : 3.0f;
    const float w = std::trunc(n * s[0]) * q, h = std::trunc(n * s[1]) * q;
    const Blip b{p[0] - w / 2, p[1] - h / 2, p[0] + w / 2, p[1] + h / 2, q};
    push_flat(painter, {b.left, b.top, b.right, b.bottom}, colour);
    return b;
}

void draw_blips(UiPainter& painter, const Play& play, const Robot& body, float heading) {
    // The floor keeps the division below from hitting a zero range.
    const float range = std::max(body.radar.range, 1.1920929e-7f);
    const UiPoint s = ui_scale(painter.screen);
    const float q = 1.0f / s[1];
    const auto entries = target_candidates(play);
    const auto marked = radar_marked_units(play);
    const glm::vec3 at = sim::walker_position_at(body.walker, body.time_ms).first;
    for (const std::uint64_t o : play.targets.listed) {
        // Listed indices are checked against both vectors before either is read, and entries not
        // present are skipped.
        if (o >= entries.size() || o >= play.units.size() || !entries[static_cast<std::size_t>(o)].present) continue;
        const TargetEntry& e = entries[static_cast<std::size_t>(o)];
        const Unit& unit = play.units[static_cast<std::size_t>(o)];
        // Only x and y count, so a unit high above the player sits at the same spot as one on the
        // ground.
        const float ox = e.position.x - at.x, oy = e.position.y - at.y;
        const float dist = std::sqrt(ox * ox + oy * oy);
        // A unit dead ahead gives pi/2, the top; one to the left has a larger world angle and
        // lands left.
        const float beta = platform::math::atan2(oy, ox) - heading + kPi / 2.0f;
        // A unit at exactly the radar range sits 60 units from the centre, the radius the sweep
        // ring grows toward; at half the range it sits at 30.
        const UiPoint p = on_scope(dist * 60.0f / range, beta);
        const Rgba colour = standing_rgba(play, unit.clan);
        const Blip b = draw_blip_shape(painter, p, unit, s, q, colour);
        if (play.targets.current == o) {
            const float x0 = b.left - 2 * q, y0 = b.top - 2 * q, x1 = b.right + b.extra, y1 = b.bottom + b.extra;
            const float w = x1 - x0, h = y1 - y0;
            push_flat(painter, {x0, y0, x0 + w, y0 + q}, colour);
            push_flat(painter, {x0, y1, x0 + w, y1 + q}, colour);
            push_flat(painter, {x0, y0, x0 + q, y0 + h}, colour);
            // The right strip runs one pixel further down than the left to fill the corner where
            // it meets the bottom strip.
            push_flat(painter, {x1, y0, x1 + q, y0 + h + q}, colour);
        }
        if (std::find(marked.begin(), marked.end(), o) != marked.end()) {
            const float m = std::trunc(5.0f * s[0]) * q;
            const UiPoint a{p[0], p[1] - m}, b2{p[0] + 0.866f * m, p[1] + 0.5f * m}, c{p[0] - 0.866f * m, p[1] + 0.5f * m};
            const Rgba magenta{1.0f, 0.0f, 1.0f, 1.0f};
            push_ui_line(painter, a, b2, q, magenta);
            push_ui_line(painter, b2, c, q, magenta);
            push_ui_line(painter, c, a, q, magenta);
        }
    }
}

void draw_lamps(UiPainter& painter, const Play& play, const Pages& p) {
    const sim::MachineControls& controls = play.driving ? play.driving->pilot : play.hero.pilot;
    // Stays empty when nothing is driven or the robot isn't found; the first driver lamp then
    // lights just as for value 0. Values 1 and 2 light the next two.
    std::optional<std::uint8_t> driver;
    if (play.driving)
        if (const Robot* r = find_robot(play, play.driving->target)) driver = r->auto_driver;
    struct Lamp {
        float x;
        std::uint16_t page;
        float u, v;
        int state;
    };
    const std::array<Lamp, 8> lamps{{
        {222, p.ui_menu, 97, 126, controls.switches.repair ? 1 : 0},
        {240, p.ui_menu, 238, 222, controls.switches.infrared ? 1 : 0},
        {258, p.ui_menu, 239, 126, controls.switches.camouflage ? 1 : 0},
        {280, p.ui_menu, 223, 142, 1},
        {344, p.ui_menu3, 180, 27, 0},
        {366, p.ui_menu, 113, 94, !driver || *driver == 0 ? 1 : 0},
        {384, p.ui_menu, 113, 110, driver && *driver == 1 ? 1 : 0},
        {402, p.ui_menu, 81, 94, driver && *driver == 2 ? 1 : 0},
    }};
    for (const Lamp& l : lamps) {
        const auto s = static_cast<float>(l.state);
        push_page_rect(painter, 0, p.page6, {202 + 18 * s, 154, 17, 20}, {l.x, 459, 18, 25}, kWhite);
        const std::uint32_t tint = l.state == 0 ? 0xFF808080u : l.state == 1 ? 0xFFFFFFFFu : 0xFFFF0000u;
        push_page_rect(painter, 0, l.page, {l.u, l.v, 15, 15}, {l.x + 1, 463, 15, 15}, unpack_argb(tint));
    }
}

}  // namespace

// Maps altitudes -100 to 100 onto offsets 105 to 0 and holds the ends beyond. Altitude 0 gives
// 10000 / 200 = 50 percent, hence 50 * 105 / 100 = 52.
int altitude_bar_offset(std::int32_t alt) {
    // Widened to 64 bits because the caller's altitude may be anywhere in the 32-bit range, where
    // times 100 would overflow.
    const std::int64_t scaled = std::int64_t{alt} * 100 + 10000;
    if (scaled < -199) return 105;
    const std::int64_t pct = scaled / 200;
    if (pct > 100) return 0;
    return static_cast<int>((100 - pct) * 105 / 100);
}

std::vector<std::string_view> radar_panel(Cockpit& cockpit, UiPainter& painter, const Play& play, float water_level) {
    std::vector<std::string_view> sounds;
    painter.anchor = {0.5f, 1.0f};
    const auto pages = radar_pages(cockpit);
    if (!pages) return sounds;
    draw_fixed_art(painter, *pages);
    const Robot& body = *player_body(play).robot;
    const glm::vec3 at = sim::walker_position_at(body.walker, body.time_ms).first;

    const auto alt = platform::saturate_cast<std::int32_t>(std::round(at.z - water_level));
    gauge(painter, pages->page6, 271.0f, 240.0f, altitude_bar_offset(alt));
    draw_number(painter, alt, 226.0f, 30.0f, 446.0f);

    const auto v = platform::saturate_cast<std::int32_t>(std::round(glm::length(body.walker.body.velocity) * 3.6f));
    const auto vmax = platform::saturate_cast<std::int32_t>(std::round(body.walker.limits.top_speed.y * 3.6f));
    // Stays at 105, an empty bar, when the top speed rounds to zero, which also avoids the
    // division. Otherwise 30 of 60 gives 50 percent and d = 52, and speeds over the top one keep
    // the bar full.
    int d = 105;
    if (vmax != 0) {
        const auto pct = std::clamp<std::int64_t>(std::int64_t{v} * 100 / vmax, 0, 100);
        d = static_cast<int>((100 - pct) * 105 / 100);
    }
    gauge(painter, pages->page6, 370.0f, 401.0f, d);
    draw_number(painter, v, 388.0f, 30.0f, 446.0f);

    const Eye eye = current_eye(play);
    // The wedge opens half the horizontal field of view to each side of straight up; 90 degrees
    // puts its corners at 135 and 45. The texture corners use the same angles, so the picture
    // isn't distorted.
    const float a = eye.fov_x / 2.0f;
    const float up = kPi / 2.0f;
    push_ui_triangle(painter, 0, {on_scope(0, 0), on_scope(75, up + a), on_scope(75, up - a)},
                     {{{192, 64},
                       {192 + 64 * platform::math::cos(up + a), 64 - 64 * platform::math::sin(up + a)},
                       {192 + 64 * platform::math::cos(up - a), 64 - 64 * platform::math::sin(up - a)}}},
                     pages->page7, kWhite);

    const float h = platform::math::atan2(eye.forward.y, eye.forward.x);
    // Blue marks the world's +y direction and red -y. Here angles run clockwise from the top,
    // unlike on_scope, so a world angle w appears at h - w.
    for (const auto& [phi, argb] : {std::pair{h - kPi / 2.0f, 0xFF0A0AE1u}, std::pair{h + kPi / 2.0f, 0xFFE10A0Au}}) {
        const float five = 5.0f * kPi / 180.0f;
        const auto at_r = [](float r, float psi) {
            return UiPoint{kCx + r * platform::math::sin(psi), kCy - r * platform::math::cos(psi)};
        };
        quad(painter, pages->page6, {at_r(68, phi - five), at_r(68, phi + five), at_r(56, phi + five), at_r(56, phi - five)},
             {192, 154, 9, 11}, unpack_argb(argb));
    }

    // The factors come to 2, so a sweep lasts twice period_ms; a period of zero or less gives
    // neither ring nor sound.
    const double period = static_cast<double>(body.radar.period_ms) * 0.002 * 1000.0;
    if (period > 0.0) {
        const double t = play.hero.robot.time_ms;
        double e = t - cockpit.radar_ping_ms;
        // A late frame restarts the sweep from now and sounds once, however many periods have
        // passed.
        if (e > period) {
            cockpit.radar_ping_ms = t;
            sounds.push_back("RADAR");
            e = 0.0;
        }
        // With a 2000 ms sweep, 500 ms after the ping the radius is 15.
        draw_ring(painter, static_cast<float>(std::floor(e * 60.0 / period)), 480.0f / painter.screen.height);
    }
    draw_blips(painter, play, body, h);

    const auto range = platform::saturate_cast<std::int64_t>(std::round(body.radar.range));
    const std::string text = std::to_string(range);
    const float w = painter.game_font ? platform::measure_text_width(*painter.game_font, text) : 0.0f;
    // Centres the text in a 37-unit slot from x = 303: a width of 21 starts at 311. Without a font
    // the width counts as 0.
    emit_text(painter, text, {std::round(303.0f + (37.0f - w) / 2.0f), 467.0f}, 0xFF00FF00u);
    draw_lamps(painter, play, *pages);
    return sounds;
}

}  // namespace halvore::world
