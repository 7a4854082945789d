/*
 * Draws the two targeter panels at the bottom corners and supplies the names, colours, life shares
 * and small drawing helpers they use. For each side targeter_panel picks a subject, draws the
 * plate, shield faces, bars and texts, and returns a TargeterView describing the 3D picture to go
 * inside; the left side shows the current target, the right the driven robot or the hero. The
 * cockpit's panel state carries the bracket's start time and the voice timers between frames.
 * Names are looked up there by unit index, so build_panel_names has to supply them first.
 */
#include "world/cockpit/panels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/arith.hpp"
#include "platform/math.hpp"
#include "sim/walker.hpp"
#include "world/cockpit/build_lists.hpp"
#include "world/cockpit/help.hpp"
#include "world/play/play_filters.hpp"
#include "world/play/readings.hpp"

namespace halvore::world {
namespace {

constexpr std::uint32_t kHeroType = 0x1020000u;
// Left edges of the two 128 unit wide viewports, placed as mirror images on the 640 wide layout: 9
// to 137 and 503 to 631.
constexpr float kLeftView = 9.0f, kRightView = 503.0f;

// The id just past the last target, which object_life_share reads as the hero, gives null here
// like any other id out of range.
const sim::Target* combat_target(const Play& play, std::uint64_t object) {
    const auto& targets = play.battle.combat.targets;
    return object < targets.size() ? &targets[static_cast<std::size_t>(object)] : nullptr;
}

glm::quat body_rotation(const Robot& r) { return sim::walker_rotation_at(r.walker, r.time_ms); }
glm::vec3 body_position(const Robot& r) { return sim::walker_position_at(r.walker, r.time_ms).first; }
// The sphere's centre is in body space, so it is turned first and then moved. The pose is taken at
// the robot's own time, not at the frame's.
glm::vec3 sphere_centre(const Robot& r, const sim::Sphere& s) { return body_position(r) + body_rotation(r) * s.centre; }

glm::quat to_glm(const formats::Quat& q) {
    return {static_cast<float>(q.w), static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)};
}

// What one panel shows.
struct Shown {
    bool hero = true;
    // Meaningful only when `hero` is false; it then indexes both the units and the combat targets.
    std::uint64_t object = 0;
    float life = 0.0f;
    bool battery = false;
    bool shielded = false;
    bool building = false;
    // Points into the Play it was read from, so it must not outlive that state; null when the
    // subject carries no shield.
    const sim::Shield* shield = nullptr;
};

// The left side has no subject without a current target, while the right side falls back to the
// hero when nothing is driven. An id outside the candidates, targets or units gives no subject at
// all rather than the hero.
std::optional<Shown> shown_subject(const Play& play, int side, std::size_t entries) {
    Shown s;
    std::optional<std::uint64_t> object;
    if (side == 0) {
        if (!play.targets.current) return std::nullopt;
        object = play.targets.current;
    } else if (play.driving) {
        object = play.driving->target;
    }
    if (!object) {
        s.life = hero_life_share(play);
        s.battery = play.hero_designation.battery != 0;
        s.shielded = play.hero_designation.shielded != 0;
        const auto& hero = play.battle.combat.hero;
        if (hero && hero->shield) s.shield = &*hero->shield;
        return s;
    }
    const std::uint64_t o = *object;
    if (o >= entries || o >= play.battle.combat.targets.size() || o >= play.units.size()) return std::nullopt;
    const sim::Target& target = play.battle.combat.targets[static_cast<std::size_t>(o)];
    const Unit& unit = play.units[static_cast<std::size_t>(o)];
    s.hero = false;
    s.object = o;
    s.life = target_life_share(target);
    s.battery = unit.designation.battery != 0;
    s.shielded = unit.designation.shielded != 0;
    s.building = unit.kind == 0;
    if (target.shield) s.shield = &*target.shield;
    return s;
}

void draw_shield_faces(const Cockpit& cockpit, UiPainter& painter, const Shown& s, int side) {
    struct Face {
        std::string_view sprite;
        UiRect rect;
    };
    // The order must match that of the shield's fills, which are read by the same index. The
    // second "left_shld" has its left edge greater than its right, which mirrors the picture for
    // the other flank.
    static constexpr std::array<Face, 6> faces{{{"frwd_shld", {44, 321, 105, 340}},
                                                {"back_shld", {30, 409, 119, 438}},
                                                {"left_shld", {16, 334, 42, 413}},
                                                {"left_shld", {133, 334, 107, 413}},
                                                {"top_shld", {40, 308, 109, 327}},
                                                {"bott_shld", {22, 420, 127, 451}}}};
    const float dx = side == 1 ? 491.0f : 0.0f;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        // A shielded subject without shield data is drawn at full strength.
        float value = 1.0f;
        if (s.shield) value = std::clamp(s.shield->fills[i] * s.shield->level * s.shield->deflector_condition, 0.0f, 1.0f);
        const auto v = static_cast<std::uint8_t>(value * 255.0f);
        const auto sprite = find_sprite(cockpit.skin, faces[i].sprite);
        if (!sprite) continue;
        const UiRect r = faces[i].rect;
        // Colour slides from red to green as the face fills: a value of 0.5 becomes 127, giving
        // red 128/255 and green 127/255.
        push_sprite(painter, *sprite, {r.left + dx, r.top, r.right + dx, r.bottom},
                    {(255.0f - v) / 255.0f, v / 255.0f, 0.0f, 1.0f});
    }
}

// The screen point of the target in the centre-anchored space, or none behind the camera.
std::optional<UiPoint> screen_point(const UiScreen& screen, const std::array<float, 16>& vp, glm::vec3 p) {
    const auto clip = project_point(vp, p);
    if (!(clip[3] > 1e-6f)) return std::nullopt;
    const float nx = clip[0] / clip[3], ny = clip[1] / clip[3];
    const auto [sx, sy] = ui_scale(screen);
    const float px = (nx + 1.0f) / 2.0f * screen.width, py = (1.0f - ny) / 2.0f * screen.height;
    // Measured from the middle of the screen, which becomes (320, 240), so the result is right
    // only under the anchor (0.5, 0.5). Points beyond the screen's edges are returned too.
    return UiPoint{(px - screen.width / 2.0f) / sx + 320.0f, (py - screen.height / 2.0f) / sy + 240.0f};
}

// Frames the target in the main view with four thin strips. `object` must be a valid unit id, as
// it is used without a check.
void draw_bracket(Cockpit& cockpit, UiPainter& painter, const Play& play, const sim::Target& target,
                  std::uint64_t object, glm::vec3 centre, float radius, float distance,
                  const std::array<float, 16>& vp, double now) {
    const auto at = target.alive ? screen_point(painter.screen, vp, centre) : std::nullopt;
    if (!at) {
        // Holding the start time at now while the target is dead or behind the camera makes the
        // closing-in animation start afresh when it can be seen again.
        cockpit.panel.bracket_ms = now;
        return;
    }
    UiPoint p = *at;
    const Robot& body = *player_body(play).robot;
    float z = 1.0f;
    if (body.zoom.field) z = body.zoom.field->second / std::max(body.zoom.field->first, 0.001f);
    const Unit& unit = play.units[static_cast<std::size_t>(object)];
    const float k = unit.kind == 1 ? 2.0f : 0.6666667f;
    // Apparent size grows with radius and zoom and falls with distance: radius 2 at distance 40
    // with zoom 1 and unit kind 1 gives 0.1, a half side of 20 units. A distance of 0 takes the
    // upper limit instead of dividing.
    float size = distance * distance > 0.0f ? radius * z / distance * k : 1.1f;
    size = std::min(size, 1.1f);
    // A very small result is raised to 0.1, so a far target still gets a readable frame.
    if (size < 0.025f) size = 0.1f;
    const double e = now - cockpit.panel.bracket_ms;
    // For the first second the frame glides from the screen's centre and size 1.1 to the target;
    // `t` falls from 1 to 0, so at 500 ms it is halfway in both place and size.
    if (e < 1000.0) {
        const auto t = static_cast<float>(1.0 - e / 1000.0);
        p = {p[0] + t * (320.0f - p[0]), p[1] + t * (240.0f - p[1])};
        size += t * (1.1f - size);
    }
    // The strips are one screen pixel thick when the layout's 480 units span the screen's height:
    // at 1080 pixels `q` is about 0.44.
    const float r = 200.0f * size, q = 480.0f / painter.screen.height;
    const UiPoint saved = painter.anchor;
    const std::uint8_t layer = painter.layer;
    painter.anchor = {0.5f, 0.5f};
    painter.layer = 0;
    const Rgba colour = standing_rgba(play, unit.clan);
    push_flat(painter, {p[0] - r, p[1] - r, p[0] + r, p[1] - r + q}, colour);
    push_flat(painter, {p[0] - r, p[1] + r - q, p[0] + r, p[1] + r}, colour);
    push_flat(painter, {p[0] - r, p[1] - r, p[0] - r + q, p[1] + r}, colour);
    push_flat(painter, {p[0] + r - q, p[1] - r, p[0] + r, p[1] + r}, colour);
    // The caller goes on to build the view from painter.anchor, so the panel's own anchor has to
    // be put back.
    painter.anchor = saved;
    painter.layer = layer;
}

// The view's subject, direction, distance and field of view; none for a subject too large.
std::optional<TargeterView> view_of(const Play& play, const Shown& s, int side, const UiPainter& painter) {
    const PlayerBody body = player_body(play);
    glm::quat q;
    glm::vec3 centre;
    float radius = 0.0f;
    if (s.hero) {
        const Robot& hero = play.hero.robot;
        q = body_rotation(hero);
        centre = sphere_centre(hero, hero.bound);
        radius = hero.bound.radius;
    } else {
        const sim::Target& target = play.battle.combat.targets[static_cast<std::size_t>(s.object)];
        q = to_glm(sim::target_rotation(target));
        const Robot* robot = play.units[static_cast<std::size_t>(s.object)].kind == 1 ? find_robot(play, s.object) : nullptr;
        // On the right a robot is framed by its bounding sphere at its present pose; other
        // subjects use the target's aim sphere.
        if (side == 1 && robot) {
            centre = sphere_centre(*robot, robot->bound);
            radius = robot->bound.radius;
        } else {
            centre = target.aim;
            radius = target.aim_radius;
        }
    }
    // Together with the far-plane case below this keeps the subject between the clip planes: at
    // the largest radius, 349.75, the eye stands 350.25 away and the nearest point lies exactly at
    // 0.5.
    if (2.0f * radius > 699.5f) return std::nullopt;
    glm::vec3 dir;
    if (side == 1) {
        // Looking along the body's own forward axis shows the subject of the right panel from
        // behind.
        dir = body_rotation(*body.robot) * glm::vec3(0.0f, 1.0f, 0.0f);
    } else {
        const glm::vec3 c = sphere_centre(*body.robot, body.robot->bound);
        const glm::vec3 d = centre - c;
        const float len = glm::length(d);
        dir = len > 0.0f && std::isfinite(len) ? d / len : glm::vec3(0.0f, 1.0f, 0.0f);
        // An upward view would put the eye below a building's centre, so the direction is
        // flattened to the horizontal. Directly overhead no horizontal part remains, and +y is
        // used.
        if (s.building && dir.z > 0.0f) {
            const float flat = std::sqrt(dir.x * dir.x + dir.y * dir.y);
            dir = flat > 0.0f && std::isfinite(flat) ? glm::vec3(dir.x / flat, dir.y / flat, 0.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
        }
    }
    // Two radii away with a field of 75 degrees is the normal framing, the same angle that 2.5 *
    // asin(radius / d) gives for a ratio of one half.
    float d = 2.0f * radius, fov = 1.3089969f;
    if (radius < 0.5f) {
        // A small subject would reach in front of the near plane at two radii, so the eye backs
        // off until the sphere just touches it. Radius 0.2 gives a distance of 0.7 and a field of
        // about 41 degrees.
        d = radius + 0.5f;
        fov = 2.5f * platform::math::asin(std::clamp(radius / d, -1.0f, 1.0f));
    } else if (3.0f * radius > 700.0f) {
        // At two radii the far side would lie three radii away, beyond the far plane at 700; this
        // places it exactly on that plane.
        d = 700.0f - radius;
        fov = 2.5f * platform::math::asin(std::clamp(radius / d, -1.0f, 1.0f));
    }
    TargeterView v;
    v.kind = s.hero ? 0 : 1;
    v.object = s.object;
    const float x0 = side == 0 ? kLeftView : kRightView;
    v.viewport = {x0, 315.0f, x0 + 128.0f, 443.0f};
    v.anchor = painter.anchor;
    // The viewport stays in interface units, while the origin and size are pixels worked out under
    // the same anchor, so both describe one rectangle.
    const UiPoint a = ui_point_to_pixel(painter.screen, {v.viewport[0], v.viewport[1]}, painter.anchor[0], painter.anchor[1]);
    const UiPoint b = ui_point_to_pixel(painter.screen, {v.viewport[2], v.viewport[3]}, painter.anchor[0], painter.anchor[1]);
    v.screen_origin = a;
    v.screen_size = {b[0] - a[0], b[1] - a[1]};
    // The lights turn with the subject, so it is lit from the same side of its body whichever way
    // it faces; the fill light comes from the opposite direction.
    const glm::vec3 key = q * glm::vec3(-1.0f, 1.0f, -1.0f);
    v.key_light = {key.x, key.y, key.z, 0.5f};
    v.fill_light = {-key.x, -key.y, -key.z, 0.175f};
    const glm::vec3 eye = centre - dir * d;
    v.eye = {eye.x, eye.y, eye.z};
    v.look_at = {centre.x, centre.y, centre.z};
    v.fov = std::max(fov, 0.01f);
    v.near = 0.5f;
    v.far = 700.0f;
    return v;
}

// A bar filling from the bottom of (x0, 314)-(x1, 408) by the share, on the back plate's page.
void draw_bar(UiPainter& painter, std::uint16_t page, float x0, float x1, float share, Rgba colour, bool skip_empty) {
    const float clamped = std::isnan(share) ? 0.0f : share;
    const int n = std::clamp(static_cast<int>(std::round(clamped * 100.0f)), 0, 100);
    // The empty part in whole units of the 94 unit height: a share of 0.5 gives 47, so the bar
    // starts at 361. NaN was already turned into 0, since converting it to an integer is
    // undefined.
    const int d = (100 - n) * 94 / 100;
    if (skip_empty && 94 - d <= 0) return;
    const auto top = static_cast<float>(314 + d);
    // The texture is cut by the same offset as the bar, so the picture is uncovered from below and
    // not squeezed. Passing x0 greater than x1 mirrors it.
    push_ui_quad(painter, 0, {{{x0, top}, {x1, top}, {x1, 408.0f}, {x0, 408.0f}}},
                 {{{151.0f, 82.0f + d}, {191.0f, 82.0f + d}, {191.0f, 176.0f}, {151.0f, 176.0f}}}, 1, page, colour);
}

// The player's own robots show their current task in brackets. Another clan's robot gets a red
// caption only while it has an unbroken gun whose round damage is at least 10000.
void draw_status_line(const Cockpit& cockpit, UiPainter& painter, const Play& play, const Shown& s, float span_x) {
    if (s.hero || s.building) return;
    const Unit& unit = play.units[static_cast<std::size_t>(s.object)];
    if (unit.type_word == kHeroType) return;
    if (unit.clan && *unit.clan == play.player_clan) {
        emit_text_centred(painter, "[" + cockpit_text(cockpit, task_caption_id(play, s.object)) + "]", span_x, 138.0f,
                          469.0f, 0xFFC8C8C8u);
        return;
    }
    const Robot* robot = find_robot(play, s.object);
    if (!robot) return;
    const bool heavy = std::any_of(robot->guns.begin(), robot->guns.end(),
                                   [](const sim::Gun& g) { return !g.broken && g.round_damage >= 10000.0f; });
    if (heavy) emit_text_centred(painter, cockpit_text(cockpit, 6255), span_x, 138.0f, 469.0f, 0xFFC80000u);
}

}  // namespace

// Follows the driven robot, including the case where on foot mode lies over a driving mode. If
// that robot cannot be found the hero is returned with the flag set, so the pointer is never null;
// it points into `play`.
PlayerBody player_body(const Play& play) {
    std::optional<std::uint64_t> id;
    if (play.driving) id = play.driving->target;
    else if (play.modes.size() >= 2 && play.modes[0].tag == ModeTag::OnFoot && play.modes[1].tag == ModeTag::Driving)
        id = play.modes[1].object;
    if (id)
        if (const Robot* robot = find_robot(play, *id)) return {robot, false};
    return {&play.hero.robot, true};
}

// The order of the tests matters: the player's clan wins first, then unknown clans and the clan
// kinds 0 and 3 get fixed colours, and only then are relations consulted.
std::array<std::uint8_t, 3> standing_colour(const Play& play, const std::optional<std::int64_t>& clan) {
    constexpr std::array<std::uint8_t, 3> yellow{255, 255, 0};
    if (clan && *clan == play.player_clan) return {128, 128, 255};
    if (!clan || *clan < 0 || static_cast<std::uint64_t>(*clan) >= play.clans.size()) return yellow;
    const auto c = static_cast<std::size_t>(*clan);
    if (play.clans[c].kind == 0) return yellow;
    if (play.clans[c].kind == 3) return {160, 160, 160};
    if (c >= play.relations.size() || play.player_clan < 0 ||
        static_cast<std::uint64_t>(play.player_clan) >= play.relations[c].size())
        return yellow;
    // The row is the other clan and the column the player's, so the colour shows that clan's
    // relation to the player and not the reverse.
    switch (play.relations[c][static_cast<std::size_t>(play.player_clan)]) {
        case 0: return {255, 0, 0};
        case 1: return {255, 0, 255};
        case 2: return {0, 255, 255};
        default: return yellow;
    }
}

Rgba standing_rgba(const Play& play, const std::optional<std::int64_t>& clan) {
    const auto c = standing_colour(play, clan);
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f};
}

// Life is pooled over the parts that have any, not averaged by part: 10 of 20 and 100 of 100 give
// 110/120, about 0.92. No such parts, or a maximum of 0, gives 0.
float target_life_share(const sim::Target& target) {
    float life = 0.0f, max = 0.0f;
    for (const sim::Part& part : target.parts)
        if (part.life) {
            life += sim::life_total(*part.life);
            max += sim::life_max_total(*part.life);
        }
    return max > 0.0f ? life / max : 0.0f;
}

float hero_life_share(const Play& play) {
    float life = 0.0f, max = 0.0f;
    for (const auto& entry : play.hero.lives)
        if (entry) {
            life += sim::life_total(*entry);
            max += sim::life_max_total(*entry);
        }
    return max > 0.0f ? life / max : 0.0f;
}

float object_life_share(const Play& play, std::uint64_t object) {
    const auto& targets = play.battle.combat.targets;
    // The index just past the last target stands for the hero, so this has to be tested before the
    // ordinary lookup.
    if (object == targets.size()) return hero_life_share(play);
    const sim::Target* target = combat_target(play, object);
    return target ? target_life_share(*target) : 0.0f;
}

std::vector<TargeterView> targeter_panels(Cockpit& cockpit, UiPainter& painter, const Play& play,
                                          const std::array<float, 16>& view_proj, double now) {
    std::vector<TargeterView> views;
    for (const int side : {0, 1})
        if (auto view = targeter_panel(cockpit, painter, play, side, view_proj, now)) views.push_back(*view);
    // A finished panel leaves the painter on layer 1, so the layer is reset for whatever is drawn
    // next.
    painter.layer = 0;
    return views;
}

// The plate and its icons are drawn even without a subject. A subject too large for the view also
// ends the panel early, leaving out its bars, name and range.
std::optional<TargeterView> targeter_panel(Cockpit& cockpit, UiPainter& painter, const Play& play, int side,
                                           const std::array<float, 16>& view_proj, double now) {
    const bool left = side == 0;
    painter.anchor = {left ? 0.0f : 1.0f, 1.0f};
    painter.layer = 0;
    const auto back = find_sprite(cockpit.skin, "targeter_back");
    // The right plate is the same sprite with its left and right edges exchanged.
    draw_skin_sprite(cockpit, painter, "targeter_back", left ? UiRect{0, 306, 150, 480} : UiRect{640, 306, 490, 480}, 0xFFFFFFFFu);
    draw_skin_sprite(cockpit, painter, "targeter_life", left ? UiRect{129, 411, 144, 426} : UiRect{496, 411, 511, 426}, 0xFFFFFFFFu);
    draw_skin_sprite(cockpit, painter, "targeter_energy", left ? UiRect{5, 411, 20, 426} : UiRect{620, 411, 635, 426}, 0xFFFFFFFFu);

    const std::size_t entries = target_candidates(play).size();
    const PlayerBody body = player_body(play);
    const glm::vec3 range_centre = sphere_centre(*body.robot, body.robot->collision);
    const auto shown = shown_subject(play, side, entries);
    if (!shown) return std::nullopt;
    if (shown->shielded) draw_shield_faces(cockpit, painter, *shown, side);
    float distance = 0.0f;
    if (left && !shown->hero) {
        const sim::Target& target = play.battle.combat.targets[static_cast<std::size_t>(shown->object)];
        // Buildings are measured and framed by their aim sphere, robots by their agent sphere. The
        // range is from centre to centre, with no radius taken off.
        const glm::vec3 centre = shown->building ? target.aim : target.agent_sphere.centre;
        const float radius = shown->building ? target.aim_radius : target.agent_sphere.radius;
        distance = glm::length(range_centre - centre);
        draw_bracket(cockpit, painter, play, target, shown->object, centre, radius, distance, view_proj, now);
    }
    auto view = view_of(play, *shown, side, painter);
    if (!view) return std::nullopt;

    painter.layer = 1;
    if (back) {
        draw_bar(painter, back->page, left ? 149.0f : 491.0f, left ? 109.0f : 531.0f, shown->life,
                 {25.0f / 255.0f, 1.0f, 175.0f / 255.0f, 1.0f}, false);
        const auto level = shown->hero ? battery_level(play, 0, 0) : battery_level(play, 1, shown->object);
        // Without a battery reading the designation's flag decides between a full and an empty
        // bar.
        const float energy = level ? *level : (shown->battery ? 1.0f : 0.0f);
        draw_bar(painter, back->page, left ? 0.0f : 640.0f, left ? 40.0f : 600.0f, energy,
                 {1.0f, 180.0f / 255.0f, 80.0f / 255.0f, 1.0f}, true);
    }
    const float span_x = left ? 4.0f : 498.0f;
    std::string name;
    if (shown->hero) name = cockpit.panel.hero_name;
    else if (shown->object < cockpit.panel.names.size()) name = cockpit.panel.names[static_cast<std::size_t>(shown->object)];
    emit_text_centred(painter, name, span_x, 138.0f, 460.0f, 0xFFC8C8C8u);
    draw_status_line(cockpit, painter, play, *shown, span_x);
    // The distance stays 0 on the right panel, so a range appears only for the left one; it is cut
    // to whole units, 12.9 showing as 12.
    if (left && distance > 0.0f) {
        draw_skin_sprite(cockpit, painter, "targeter_range", {108, 440, 147, 456}, 0xFFFFFFFFu);
        const auto metres = platform::saturate_cast<std::int64_t>(std::trunc(distance));
        emit_text_centred(painter, std::to_string(metres) + " " + cockpit_text(cockpit, 6178), 112.0f, 31.0f, 444.0f,
                          0xFF00FF00u);
    }
    return view;
}

// Returns the voices due this frame and updates the timers in `panel`, so calling it twice in a
// frame would swallow or shift warnings.
std::vector<std::string_view> panel_voice_warnings(PanelState& panel, const Play& play, double now) {
    std::vector<std::string_view> voices;
    float life = 0.0f, max = 0.0f;
    for (const auto& entry : play.hero.lives)
        if (entry) {
            life += sim::life_total(*entry);
            max += sim::life_max_total(*entry);
        }
    // While life stays under a fifth the warning repeats every 20 seconds. Recovery does not clear
    // the timer, so a second drop within that time is silent.
    if ((!(max > 0.0f) || life / max < 0.2f) && (!panel.life_warned_ms || now - *panel.life_warned_ms >= 20000.0)) {
        voices.push_back("VOICE_LIFE_LOW");
        panel.life_warned_ms = now;
    }
    // The battery watched is that of the body in use, while the life above is always the hero's.
    // No reading means no warning.
    const PlayerBody body = player_body(play);
    const auto level = body.hero ? battery_level(play, 0, 0) : battery_level(play, 1, body.robot->object);
    if (level && *level < 0.2f && (!panel.battery_warned_ms || now - *panel.battery_warned_ms >= 20000.0)) {
        voices.push_back("VOICE_BATT_LOW");
        panel.battery_warned_ms = now;
    }
    // A driven robot that is no longer there has no switch to watch.
    if ((play.driving && body.hero) || !body.robot->power || !body.robot->power->repair) return voices;
    const bool on = play.driving ? play.driving->pilot.switches.repair : play.hero.pilot.switches.repair;
    const RepairSeen now_seen{!body.hero, body.hero ? 0 : body.robot->object, on};
    // A voice needs the same body seen earlier with the switch the other way. Changing bodies only
    // records the new state, so stepping into a robot with repair on says nothing.
    if (panel.repair_seen && panel.repair_seen->on_robot == now_seen.on_robot &&
        panel.repair_seen->object == now_seen.object && panel.repair_seen->on != on)
        voices.push_back(on ? "VOICE_REPAIR_SYS_ON" : "VOICE_REPAIR_SYS_OFF");
    panel.repair_seen = now_seen;
    return voices;
}

std::string game_string(const std::map<std::uint32_t, std::string>& texts, std::uint32_t id) {
    const auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
}

// Builds names such as "SWT-4 " plus the kind's text, here for size class 2, chassis type 3, type
// word 0x1002000 and number 4. The special types are tested first and carry no number; values out
// of range show as "?".
std::string unit_call_sign(std::uint32_t type_word, const Designation& designation, std::uint64_t number,
                           const std::map<std::uint32_t, std::string>& texts) {
    if (type_word == kHeroType) return game_string(texts, 6230);
    if (type_word & 0x20000000u) return game_string(texts, 6253);
    if ((type_word & 0x01000000u) && designation.negative_battery) return game_string(texts, 6076);
    const std::uint8_t sc = designation.size_class, ct = designation.chassis_type;
    const char s = sc >= 1 && sc <= 4 ? "TSML"[sc - 1] : '?';
    const char c = ct >= 1 && ct <= 6 ? "FSWTAU"[ct - 1] : '?';
    const std::uint32_t diff = type_word - 0x1002000u;
    // Rotates the difference right by 13 bits, so exact multiples of 0x2000 become small indexes:
    // 0x1004000 gives 1 and 0x1008000 gives 3. A stray low bit lands high in the word and pushes
    // the result past 15.
    const std::uint32_t k = (diff << 19) | (diff >> 13);
    char t = '?';
    std::uint32_t id = 6205;
    if (k <= 15) {
        t = "TB?W???C???????H"[k];
        switch (k) {
            case 0: id = 6200; break;
            case 1: id = 6201; break;
            case 3: id = 6202; break;
            case 7: id = 6203; break;
            case 15: id = 6204; break;
            default: break;
        }
    }
    return std::string{s, c, t} + "-" + std::to_string(number) + " " + game_string(texts, id);
}

// Numbers are given per clan in the order of the battle's object ids, so they do not depend on how
// the units are arranged.
PanelNames build_panel_names(const Play& play, const std::map<std::uint32_t, std::string>& texts) {
    struct Entry {
        std::uint64_t key;
        std::optional<std::size_t> unit;  // none: the hero
    };
    std::vector<Entry> entries;
    // A unit without a battle object sorts to the end by the largest key; the stable sort keeps
    // such units in index order.
    for (std::size_t i = 0; i < play.units.size(); ++i)
        if (play.units[i].kind == 1)
            entries.push_back({i < play.battle.objects.size() ? play.battle.objects[i] : std::numeric_limits<std::uint64_t>::max(), i});
    entries.push_back({play.hero.robot.object, std::nullopt});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    PanelNames out;
    out.names.resize(play.units.size());
    std::map<std::optional<std::int64_t>, std::uint64_t> counters;
    for (const Entry& e : entries) {
        const std::optional<std::int64_t> clan = e.unit ? play.units[*e.unit].named_clan : std::optional<std::int64_t>(play.player_clan);
        // The hero uses up a number in the player's clan without showing it: if second of three,
        // the robots around it become 1 and 3. Units with no clan share a counter of their own.
        const std::uint64_t number = ++counters[clan];
        if (!e.unit) continue;
        const Unit& u = play.units[*e.unit];
        out.names[*e.unit] = unit_call_sign(u.type_word, u.designation, number, texts);
    }
    for (std::size_t i = 0; i < play.units.size(); ++i)
        if (play.units[i].kind == 0) out.names[i] = building_caption_text(play, i, texts);
    out.hero_name = game_string(texts, 6230);
    return out;
}

// Building captions are made afresh from the present state, while other objects use the name
// stored in the play; an id without one gives an empty string.
std::string object_display_name(const Play& play, std::uint64_t object, const std::map<std::uint32_t, std::string>& texts) {
    if (object < play.units.size() && play.units[static_cast<std::size_t>(object)].kind == 0)
        return building_caption_text(play, object, texts);
    if (object < play.names.size()) return play.names[static_cast<std::size_t>(object)];
    return {};
}

std::uint32_t task_caption_id(const Play& play, std::uint64_t object) {
    const auto it = std::find_if(play.robots.begin(), play.robots.end(), [object](const auto& r) { return r.first == object; });
    if (it == play.robots.end() || it->second.behaviour.tasks.empty()) return 6180;
    // The last task in the list is the one captioned. A robot that is missing or has no tasks
    // shares the caption of the first alternative.
    const sim::Task& task = it->second.behaviour.tasks.back();
    // In the order of the task variant's alternatives; Search (6) depends on the order.
    static constexpr std::array<std::uint32_t, 14> ids{6180, 6183, 6182, 6197, 6189, 6186, 6190,
                                                       6193, 6188, 6185, 6184, 6192, 6196, 6191};
    // This catches a task added or removed, but not a reordering, which would silently give wrong
    // captions.
    static_assert(std::variant_size_v<sim::Task> == ids.size());
    if (std::holds_alternative<sim::task::Search>(task) && it->second.order && it->second.order->code == 17) return 6195;
    return ids[task.index()];
}

// Runs from half-bright red at 0 to half-bright green at 1; a share of 0.5 gives (0.25, 0.25, 0).
std::array<float, 3> life_colour(float share) {
    const float s = std::clamp(share, 0.0f, 1.0f);
    return {0.5f - s / 2.0f, s / 2.0f, 0.0f};
}

void adjust_map_alpha(MapState& map, bool raise, double now) {
    if (!map.shown) return;
    const std::int32_t alpha = map.alpha + (raise ? 12 : -12);
    // Steps of 12 stop at 30 and 255: lowering 40 gives 28 and so 30, raising 250 gives 262 and so
    // 255. The sum is made in 32 bits, so it cannot wrap before the limits apply.
    map.alpha = alpha < 31 ? 30 : std::min(alpha, 255);
    map.alpha_changed_ms = now;
}

// Multiplies by a matrix stored in columns and leaves out the division by w, so callers must check
// that w is positive before dividing.
std::array<float, 4> project_point(const std::array<float, 16>& m, glm::vec3 p) {
    std::array<float, 4> out{};
    for (std::size_t r = 0; r < 4; ++r) out[r] = m[r] * p.x + m[4 + r] * p.y + m[8 + r] * p.z + m[12 + r];
    return out;
}

void push_ui_line(UiPainter& painter, UiPoint a, UiPoint b, float q, Rgba colour) {
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    // Two equal points would divide by zero; with the floor the offsets become 0 and the quad has
    // no area.
    const float len = std::max(std::sqrt(dx * dx + dy * dy), 1e-6f);
    const float ox = -dy / len * q / 2.0f, oy = dx / len * q / 2.0f;
    push_ui_quad(painter, 0, {{{a[0] + ox, a[1] + oy}, {b[0] + ox, b[1] + oy}, {b[0] - ox, b[1] - oy}, {a[0] - ox, a[1] - oy}}},
                 {}, 0, 0, colour);
}

void push_flat(UiPainter& painter, UiRect r, Rgba colour) {
    push_ui_quad(painter, 0, {{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}}, {}, 0, 0, colour);
}

}  // namespace halvore::world
