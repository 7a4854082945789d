/*
 * Draws the gun rows, the lock brackets and the gun sight from the player body's guns, and returns
 * the names of sounds rather than playing them. Both the rows and the brackets take a gun's state
 * from `sim::gun_status` at the hero robot's time. What lasts between frames is kept in the
 * cockpit: the warning flags per gun and the time of the last lock sound. The body's robot is
 * dereferenced without a test, so the caller must have one.
 */
#include "world/cockpit/weapons.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "platform/arith.hpp"
#include "platform/text.hpp"
#include "sim/walker.hpp"
#include "world/cockpit/help.hpp"
#include "world/cockpit/panels.hpp"

namespace halvore::world {
namespace {

// The order matters: `lamp_for` returns indices into this array, from 0 for red to 4 for black.
constexpr std::array<std::string_view, 5> kLamps{"ccres_red_lamp", "ccres_yellow1_lamp", "ccres_yellow2_lamp",
                                                 "ccres_green_lamp", "ccres_black_lamp"};

std::optional<std::uint16_t> page_of(const Cockpit& cockpit, std::string_view name) {
    const auto it = cockpit.page_index.find(name);
    if (it == cockpit.page_index.end()) return std::nullopt;
    return it->second;
}

// An open selector menu or an unselected gun turns the lamp black whatever the status. Otherwise
// status 0 is green, 5 is red, 4 and 6 are the first yellow, and the remaining values share the
// second.
std::size_t lamp_for(const sim::Gun& gun, std::uint32_t status, bool menu_open) {
    if (menu_open || !gun.selected) return 4;
    switch (status) {
        case 0: return 3;
        case 4:
        case 6: return 1;
        case 5: return 0;
        default: return 2;
    }
}

// When not driving, the first four guns take fixed captions, 3071 to 3074. When driving, the name
// comes from the gun's own part, or from the turret part if the gun has none. The record is
// lowercased before the lookup, and a part out of range or a record not in the table gives
// "NONAME".
std::string gun_name(const Cockpit& cockpit, const Play& play, const Robot& body, std::size_t i) {
    if (!play.driving) return cockpit_text(cockpit, i < 4 ? static_cast<std::uint32_t>(3071 + i) : 0u);
    std::uint64_t part = body.turret_part;
    if (i < body.gun_parts.size() && body.gun_parts[i]) part = body.gun_parts[i]->part;
    if (part >= body.parts.size()) return "NONAME";
    const auto it = cockpit.weapon_names.find(platform::ascii_lower(body.parts[static_cast<std::size_t>(part)].record));
    return it == cockpit.weapon_names.end() ? std::string("NONAME") : it->second;
}

void draw_charge(UiPainter& painter, const sim::Gun& gun, float y) {
    // A gun without a capacitor shows a full bar.
    const float f = gun.capacitor > 0.0f ? gun.charge / gun.capacitor : 1.0f;
    // Written as a negated range test so that NaN is turned away too, along with shares outside 0
    // to 1.
    if (!(f >= 0.0f && f <= 1.0f)) return;
    const auto p = platform::saturate_cast<std::int32_t>(std::round(100.0f * f));
    if (p <= 0) return;
    const float a = 128.0f / 255.0f;
    const Rgba colour = p >= 80 ? Rgba{0, a, 0, a} : p >= 20 ? Rgba{a, a, 0, a} : Rgba{a, 0, 0, a};
    // The right edge is fixed at 563 and the bar grows leftward, 1.2 units a percent: 50 percent
    // starts at 505 and 100 percent at 445.
    push_flat(painter, {565.0f - 1.2f * static_cast<float>(p), y + 3.0f, 563.0f, y + 16.0f}, colour);
}

void draw_gun_row(Cockpit& cockpit, UiPainter& painter, const Play& play, const Robot& body, std::size_t i, double now,
                  bool menu_open) {
    const sim::Gun& gun = body.guns[i];
    const std::uint32_t status = sim::gun_status(gun, now);
    const std::uint32_t colour = menu_open ? 0xFF808080u : 0xFFFFFFFFu;
    const float h = painter.game_font ? painter.game_font->line_height : 0.0f;
    const float y = 19.0f * static_cast<float>(i), v = std::floor((19.0f - std::round(h)) / 2.0f);
    // Passing the right edge as the left one flips the sprite, so the row reads as a mirror image
    // with its end cap at the screen's right edge.
    const auto mirrored = [&](std::string_view sprite, float x0, float x1) {
        draw_skin_sprite(cockpit, painter, sprite, {x1, y, x0, y + 19.0f}, 0xFFFFFFFFu);
    };
    mirrored("ccres_ending_text", 634, 640);
    mirrored("ccres_body_text", 622, 635);
    emit_text_centred(painter, std::to_string(i + 1), 623, 12, y + v, colour);
    mirrored(kLamps[lamp_for(gun, status, menu_open)], 603, 623);
    mirrored("ccres_body_text", 579, 604);
    std::string rounds = cockpit_text(cockpit, 5094);
    // A magazine of -1 or a negative count keeps the fixed text. Other counts are padded to four
    // characters, so 37 becomes two spaces and "37".
    if (gun.magazine != -1 && gun.rounds >= 0) {
        rounds = std::to_string(gun.rounds);
        if (rounds.size() < 4) rounds.insert(0, 4 - rounds.size(), ' ');
    }
    emit_text_centred(painter, rounds, 580, 24, y + v, colour);
    mirrored("ccres_separator_left_text", 574, 580);
    mirrored("ccres_ray_emitter_off", 564, 575);
    mirrored("ccres_ray_body", 444, 565);
    draw_charge(painter, gun, y);
    // For these three statuses a selected gun shows a red notice in place of its name, unless the
    // menu is open.
    if ((status == 2 || status == 7 || status == 8) && gun.selected && !menu_open)
        emit_text_centred(painter, cockpit_text(cockpit, 6250), 445, 120, y + v, 0xFFFF5C5Cu);
    else
        emit_text_centred(painter, gun_name(cockpit, play, body, i), 445, 120, y + v, colour);
    mirrored("ccres_ray_ending", 438, 445);
}

}  // namespace

std::vector<std::string_view> weapons_panel(Cockpit& cockpit, UiPainter& painter, const Play& play) {
    const Robot& body = *player_body(play).robot;
    const double now = play.hero.robot.time_ms;
    // Keeps one entry for each gun, so that indexing by gun below stays in range when the number
    // of guns changes.
    cockpit.weapon_warnings.resize(body.guns.size());
    const bool menu_open = play.selector.state != sim::SelectorState::Off;
    std::vector<std::string_view> voices;
    for (std::size_t i = 0; i < body.guns.size(); ++i) {
        draw_gun_row(cockpit, painter, play, body, i, now, menu_open);
        const sim::Gun& gun = body.guns[i];
        WeaponWarning& w = cockpit.weapon_warnings[i];
        const bool out = gun.rounds == 0, empty = gun.capacitor > 0.0f && gun.charge < 0.01f;
        // A voice sounds on the change into the empty state, not while it lasts. The flag follows
        // the state each frame, so reloading or recharging arms the warning again. A negative
        // count is not zero and raises no warning.
        if (out && !w.rounds_out) voices.push_back("VOICE_WEAP_AMMO_OUT");
        w.rounds_out = out;
        if (empty && !w.charge_out) voices.push_back("VOICE_WEAP_ENERGY_OUT");
        w.charge_out = empty;
    }
    return voices;
}

std::vector<std::string_view> target_lock_brackets(Cockpit& cockpit, UiPainter& painter, const Play& play,
                                                   const std::array<float, 16>& view_proj) {
    std::vector<std::string_view> sounds;
    const auto page = page_of(cockpit, "page9");
    const auto& targets = play.battle.combat.targets;
    if (!page || !play.targets.current || *play.targets.current >= targets.size()) return sounds;
    const auto clip = project_point(view_proj, targets[static_cast<std::size_t>(*play.targets.current)].centre);
    // A target behind the camera has no usable projection, as dividing by its negative depth would
    // mirror it onto the screen. The negated test also rejects NaN.
    if (!(clip[3] > 0.000001f)) return sounds;
    const float nx = clip[0] / clip[3], ny = clip[1] / clip[3];
    const float w = painter.screen.width, h = painter.screen.height;
    const auto [sx, sy] = ui_scale(painter.screen);
    // Goes from clip space to pixels, then to interface units measured from the centre (320, 240),
    // which matches the centred anchor set below. On a 1280 wide screen with a scale of 2, an `nx`
    // of 0.5 gives x = 320 / 2 + 320 = 480. The y axis is turned over because the interface counts
    // downward.
    const UiPoint t{((nx + 1.0f) * w / 2.0f - w / 2.0f) / sx + 320.0f, ((1.0f - ny) * h / 2.0f - h / 2.0f) / sy + 240.0f};
    const UiPoint saved = painter.anchor;
    painter.anchor = {0.5f, 0.5f};
    const Robot& body = *player_body(play).robot;
    const double now = play.hero.robot.time_ms;
    float o = 0.0f;
    for (const sim::Gun& gun : body.guns) {
        const std::uint32_t status = sim::gun_status(gun, now);
        // Passes selected guns with rounds left, status 0 or 1, the matching round flags and a
        // lock that has begun.
        if (status > 1 || gun.round_flags != 16 || !gun.selected || gun.rounds == 0 || gun.lock_share == 0.0f) continue;
        const float l = gun.lock_share;
        // The lock share slides the box from nearly the whole screen to 20 units either side of
        // the target. For a target at (320, 240), a share of 0.5 gives corners (165, 125) and
        // (485, 355), and a share of 1 gives (300, 220) and (340, 260).
        const UiPoint a{platform::round_half_even(30.0f + (t[0] - 50.0f) * l - o), platform::round_half_even(30.0f + (t[1] - 50.0f) * l - o)};
        const UiPoint b{platform::round_half_even(630.0f + (t[0] - 610.0f) * l + o),
                        platform::round_half_even(450.0f + (t[1] - 430.0f) * l + o)};
        // The green channel rises with the lock, from 205 to 255; a share of 0.5 gives 230.
        const float c = std::clamp(205.0f - platform::round_half_even(-50.0f * l), 0.0f, 255.0f);
        const Rgba colour{20.0f / 255.0f, c / 255.0f, 20.0f / 255.0f, 1.0f};
        const auto corner = [&](UiRect r, UiBox cell, std::uint8_t turns) {
            push_sprite(painter, {cell.x, cell.y, cell.w, cell.h, *page, turns}, r, colour);
        };
        corner({a[0], a[1], a[0] + 9, a[1] + 9}, {0, 32, 9, 9}, 0);
        corner({b[0] - 9, a[1], b[0], a[1] + 9}, {0, 32, 9, 9}, 1);
        corner({b[0] - 9, b[1] - 9, b[0], b[1]}, {-1, 31, 9, 9}, 2);
        corner({a[0], b[1] - 9, a[0] + 9, b[1]}, {-1, 31, 9, 9}, 3);
        const double interval = status == 1 ? 0.35 : 0.2;
        // The timer is shared by all guns. Once one gun has sounded, the elapsed time is 0 for the
        // rest, which limits a frame to one sound and lets the earliest gun in the list win.
        if ((now - cockpit.last_target_sound_ms) / 1000.0 > interval) {
            cockpit.last_target_sound_ms = now;
            sounds.push_back(status == 1 ? "TARGET_ZOOM" : "TARGET_READY");
        }
        // Each further gun's box is 4 units wider on every side, so boxes with equal shares nest
        // instead of coinciding.
        o += 4.0f;
    }
    painter.anchor = saved;
    return sounds;
}

void gun_sight(const Cockpit& cockpit, UiPainter& painter, const Play& play) {
    const auto page = page_of(cockpit, "page9");
    if (!page) return;
    painter.anchor = {0.5f, 0.5f};
    const Rgba tint{55.0f / 255.0f, 1.0f, 55.0f / 255.0f, 1.0f};
    // A screen rectangle with its texture rectangle; the flips let one corner image serve all four
    // corners and one bar serve both sides.
    struct Piece {
        UiRect screen;
        UiRect texture;
        bool flip_x, flip_y;
    };
    static constexpr std::array<Piece, 7> pieces{{
        {{288, 208, 352, 272}, {77, 0, 141, 64}, false, false},
        {{279, 260, 300, 281}, {54, 28, 77, 51}, false, false},
        {{279, 199, 300, 220}, {54, 28, 77, 51}, false, true},
        {{340, 199, 361, 220}, {54, 28, 77, 51}, true, true},
        {{340, 260, 361, 281}, {54, 28, 77, 51}, true, false},
        {{232, 233, 314, 248}, {168, 0, 250, 15}, false, false},
        {{326, 233, 408, 248}, {168, 0, 250, 15}, true, false},
    }};
    for (const Piece& p : pieces) {
        const float u0 = p.flip_x ? p.texture.right : p.texture.left, u1 = p.flip_x ? p.texture.left : p.texture.right;
        const float v0 = p.flip_y ? p.texture.bottom : p.texture.top, v1 = p.flip_y ? p.texture.top : p.texture.bottom;
        const UiRect s = p.screen;
        push_ui_quad(painter, 0, {{{s.left, s.top}, {s.right, s.top}, {s.right, s.bottom}, {s.left, s.bottom}}},
                     {{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}}, 1, *page, tint);
    }
    const Robot& body = *player_body(play).robot;
    // With no turret pose the 2 by 2 dot sits exactly on the centre, from (319, 239) to (321,
    // 241).
    UiPoint a{1.0f, 1.0f};
    if (const auto pose = turret_camera_pose(body)) {
        // Undoes the walker's rotation so that the dot shows the turret's aim relative to the
        // body. A component of 0.5 shifts the dot 12 units from the centre.
        const glm::vec3 d = glm::inverse(sim::walker_rotation_at(body.walker, body.time_ms)) * pose->forward;
        a = {platform::round_half_even(24.0f * d.x + 1.0f), platform::round_half_even(24.0f * d.y + 1.0f)};
    }
    push_flat(painter, {320.0f - a[0], 240.0f - a[1], 322.0f - a[0], 242.0f - a[1]}, {0.0f, 1.0f, 0.0f, 1.0f});
}

}  // namespace halvore::world
