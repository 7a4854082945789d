/*
 * Turns a set of robots into flat interface quads laid over the 3D picture. Unit ids are gathered
 * first, then each one's combat target is projected through the camera matrix by box_in_view,
 * scaled to interface units and handed to the painter. The same id indexes the combat targets and
 * the play's units, so it is checked against both sizes before use. No state is kept here between
 * frames.
 */
#include "world/cockpit/markers.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "world/cockpit/map.hpp"
#include "world/play/selection.hpp"
#include "world/cockpit/panels.hpp"
#include "world/play/readings.hpp"

namespace halvore::world {
namespace {

std::optional<std::uint16_t> page_of(const Cockpit& cockpit, std::string_view name) {
    const auto it = cockpit.page_index.find(name);
    if (it == cockpit.page_index.end()) return std::nullopt;
    return it->second;
}

// Tries the robot's own power reading first, then the battery of a site bound to this unit, and
// last the designation's battery flag as full or empty. That last step indexes units unchecked, so
// `u` must be a valid unit id.
float power_share(const Play& play, std::uint64_t u) {
    const auto robot = std::find_if(play.robots.begin(), play.robots.end(), [u](const auto& r) { return r.first == u; });
    if (robot != play.robots.end() && robot->second.power) return battery_reading(*robot->second.power);
    for (const Site& site : play.economy.sites)
        if (site.target == u) return site.battery.charge;
    return play.units[static_cast<std::size_t>(u)].designation.battery ? 1.0f : 0.0f;
}

}  // namespace

std::optional<UiPoint> box_in_view(const std::array<float, 16>& m, glm::vec3 p, float radius) {
    // The matrix is stored by columns, so a row gathers every fourth element. Sums and differences
    // of rows give the view planes; z alone serves as the near plane because depth runs from 0 to
    // w.
    const auto row = [&m](std::size_t r) { return glm::vec4(m[r], m[4 + r], m[8 + r], m[12 + r]); };
    const glm::vec4 x = row(0), y = row(1), z = row(2), w = row(3);
    for (const glm::vec4& plane : {w + x, w - x, w + y, w - y, z, w - z}) {
        // The floor keeps a plane whose normal part is zero from dividing by zero.
        const float len = std::max(glm::length(glm::vec3(plane)), 1.1920929e-7f);
        if ((glm::dot(glm::vec3(plane), p) + plane.w) / len < -radius) return std::nullopt;
    }
    const auto clip = project_point(m, p);
    if (!(clip[3] > 1e-6f)) return std::nullopt;
    return UiPoint{clip[0] / clip[3], clip[1] / clip[3]};
}

void draw_unit_markers(const Cockpit& cockpit, UiPainter& painter, const Play& play, const std::array<float, 16>& camera,
                       std::optional<std::uint64_t> under_pointer) {
    std::vector<std::uint64_t> candidates = collect_player_units(play, play.commander.units);
    if (under_pointer && std::find(candidates.begin(), candidates.end(), *under_pointer) == candidates.end() &&
        *under_pointer < play.units.size() && play.units[static_cast<std::size_t>(*under_pointer)].kind == 1)
        candidates.push_back(*under_pointer);
    const glm::mat4 inverse = glm::inverse(glm::make_mat4(camera.data()));
    // The eye is the point whose clip x, y and w are all 0, so the inverse recovers it from (0, 0,
    // 1, 0). When the result has no usable w, the origin stands in.
    const glm::vec4 e4 = inverse * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
    const glm::vec3 eye = std::abs(e4.w) > 1e-9f ? glm::vec3(e4) / e4.w : glm::vec3(0.0f);
    painter.anchor = {0.0f, 0.0f};
    const auto [sx, sy] = ui_scale(painter.screen);
    const auto page9 = page_of(cockpit, "page9"), icons = page_of(cockpit, "icons");
    const auto& targets = play.battle.combat.targets;
    for (const std::uint64_t u : candidates) {
        if (u >= targets.size() || u >= play.units.size()) continue;
        const sim::Target& target = targets[static_cast<std::size_t>(u)];
        const Unit& unit = play.units[static_cast<std::size_t>(u)];
        if (!target.alive || unit.logical_id == play.hero_id) continue;
        const auto ndc = box_in_view(camera, target.centre, 0.0f);
        if (!ndc) continue;
        // Device coordinates from -1 to 1 become pixels and then interface units, with y turned to
        // run downwards; this relies on the anchor (0, 0) set above.
        const float mx = ((*ndc)[0] + 1.0f) / 2.0f * painter.screen.width / sx;
        const float my = (1.0f - (*ndc)[1]) / 2.0f * painter.screen.height / sy;
        // Half the gap between the brackets: 44 at a distance of 60, 22 at 120, and 13.2 from 200
        // onwards.
        const float s = 44.0f * std::max(60.0f / std::max(glm::length(target.centre - eye), 0.001f), 0.3f);
        const Rgba colour = standing_rgba(play, unit.clan);
        if (page9) {
            push_page_rect(painter, 0, *page9, {55, 0, 14, 28}, {mx - s - 14, my - 14, 14, 28}, colour);
            // The right bracket is the left one's picture with its u coordinates swapped.
            push_ui_quad(painter, 0, {{{mx + s, my - 14}, {mx + s + 14, my - 14}, {mx + s + 14, my + 14}, {mx + s, my + 14}}},
                         {{{69, 0}, {55, 0}, {55, 28}, {69, 28}}}, 1, *page9, colour);
        }
        const bool takes_part = unit.clan && *unit.clan >= 0 && static_cast<std::uint64_t>(*unit.clan) < play.clans.size() &&
                                play.clans[static_cast<std::size_t>(*unit.clan)].kind != 0 &&
                                play.clans[static_cast<std::size_t>(*unit.clan)].kind != 3;
        if (takes_part && icons) {
            const float kind_x = unit.type_word == 0x1002000u ? 48.0f : unit.type_word == 0x1004000u ? 72.0f : 24.0f;
            push_page_rect(painter, 0, *icons, {32.0f * static_cast<float>(*unit.clan), 224, 32, 32}, {mx + s + 14, my - 14, 16, 16},
                           colour);
            push_page_rect(painter, 0, *icons, {kind_x, 0, 24, 24}, {mx + s + 30, my - 14, 16, 16}, colour);
        }
        if (takes_part && *unit.clan == play.player_clan) {
            const float l = painter.game_font ? painter.game_font->line_height : 0.0f;
            const std::string name = u < cockpit.panel.names.size() ? cockpit.panel.names[static_cast<std::size_t>(u)] : "";
            emit_text(painter, name, {mx - s - 8, my - 14 - (l + 1)}, 0xFF00FF00u);
        }
        const float y0 = my + 16, x1 = mx - s - 13;
        if (page9) push_page_rect(painter, 0, *page9, {0, 0, 27, 16}, {mx - s - 14, y0, 27, 16}, {0.0f, 0.0f, 1.0f, 1.0f});
        // A full bar is 25 units wide and life moves in whole percents: a share of 0.5 gives 12.5.
        const float life = std::round(100.0f * target_life_share(target)) * 0.25f;
        push_flat(painter, {x1, y0 + 2, x1 + life, y0 + 5}, {30.0f / 255.0f, 180.0f / 255.0f, 80.0f / 255.0f, 1.0f});
        push_flat(painter, {x1, y0 + 6, x1 + 25.0f * power_share(play, u), y0 + 9}, {1.0f, 130.0f / 255.0f, 50.0f / 255.0f, 1.0f});
    }
}

}  // namespace halvore::world
