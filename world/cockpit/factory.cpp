/*
 * Draws the factory page, the ore and power bars at the top and the title strip of a page, and
 * tells which factory button a point hits. factory_pages finds the factory by its target, chooses
 * the project to show, and paints panel, buttons and production ray in that order, handing back a
 * preview request for the turning model. While drawing, the button under the pointer leaves its
 * tooltip id in the cockpit's hot spot, where a later match replaces an earlier one.
 * factory_page_hit repeats the button boxes for clicks, so a button moved in one place must be
 * moved in the other.
 */
#include "world/cockpit/factory.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "world/cockpit/game_menu.hpp"
#include "world/cockpit/help.hpp"
#include "world/play/play_orders.hpp"
#include "world/play/play_queries.hpp"

namespace halvore::world {
namespace {

// Centres a line of text in a bar 19 high: a line height of 13 gives 3.
float text_offset(const UiPainter& painter) {
    const float h = painter.game_font ? painter.game_font->line_height : 0.0f;
    return std::floor((19.0f - std::round(h)) / 2.0f);
}

// Off during every second half second: 0 to 499 ms shows, 500 to 999 hides.
bool blink_off(double now) { return static_cast<std::int64_t>(std::floor(now / 500.0)) % 2 != 0; }

void flat_quad(UiPainter& painter, UiRect r, Rgba colour) {
    push_ui_quad(painter, 0, {{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}}, {}, 0, 0,
                 colour);
}

// Half-transparent red below 20, yellow from 20 to 79 and green from 80.
Rgba level_colour(std::int32_t n) {
    if (n < 20) return {128.0f / 255.0f, 0.0f, 0.0f, 128.0f / 255.0f};
    if (n < 80) return {128.0f / 255.0f, 128.0f / 255.0f, 0.0f, 128.0f / 255.0f};
    return {0.0f, 128.0f / 255.0f, 0.0f, 128.0f / 255.0f};
}

bool inside(UiPoint p, float x0, float y0, float x1, float y1) {
    return p[0] >= x0 && p[0] <= x1 && p[1] >= y0 && p[1] <= y1;
}

constexpr std::uint32_t kLightGreen = 0xFF80FF80u;

// The right and lower edges are left out, so buttons that touch do not both claim the pointer. A
// miss leaves the earlier hot spot as it was.
void hot_spot(Cockpit& cockpit, std::uint32_t id, float x0, float y0, float x1, float y1) {
    if (!cockpit.pointer) return;
    const auto [x, y] = *cockpit.pointer;
    if (x >= x0 && x < x1 && y >= y0 && y < y1) cockpit.hot_spot = id;
}

// The name and up to five lines, each cut at its first blank into a right-aligned figure and its unit.
void project_text(Cockpit& cockpit, UiPainter& painter, const Project& p, float step) {
    emit_text(painter, p.name, {61, 31}, 0xFFFFFF00u);
    if (!p.lines) return;
    const float line = painter.game_font ? painter.game_font->line_height : 0.0f;
    for (std::size_t k = 0; k < std::min<std::size_t>(p.lines->size(), 5); ++k) {
        // With a line height of 12 the first line is at 31 + 14 = 45, and the others follow at the
        // step the caller passes.
        const float y = 31.0f + std::round(line + 2.0f) + static_cast<float>(k) * step;
        emit_text(painter, cockpit_text(cockpit, 5069 + static_cast<std::uint32_t>(k)), {61, y}, 0xFF00FF00u);
        const std::string& text = (*p.lines)[k];
        const std::size_t blank = text.find(' ');
        const std::string first = text.substr(0, blank);
        const float w = painter.game_font ? platform::measure_text_width(*painter.game_font, first) : 0.0f;
        // The figure ends at 193 and the unit starts at 196, which lines the figures up whatever
        // their length. A text without a blank is all figure and has an empty unit.
        emit_text(painter, first, {193.0f - w, y}, 0xFFB4B4FFu);
        emit_text(painter, blank == std::string::npos ? "" : text.substr(blank + 1), {196, y}, 0xFF00FF00u);
    }
}

// Gives nothing for a project without a bounding sphere. The model turns 0.75 radians a second, a
// full turn in about 8.4 seconds, and starts again from zero when another project's path is shown.
std::optional<PreviewRequest> project_preview(Cockpit& cockpit, const UiPainter& painter, const Project& p, double now) {
    if (!p.sphere) return std::nullopt;
    if (cockpit.factory_preview != p.path) {
        cockpit.factory_preview = p.path;
        cockpit.factory_preview_ms = now;
    }
    float a = std::fmod(static_cast<float>((now - cockpit.factory_preview_ms) * 0.00075), 6.2831855f);
    // fmod keeps the sign of its input, so a start time later than now would give a negative
    // angle.
    if (a < 0) a += 6.2831855f;
    const auto [sx, sy] = ui_scale(painter.screen);
    // The preview wants window pixels, so the interface box is scaled here by hand.
    const std::array<float, 4> viewport{236.0f * sx, 22.0f * sy, 115.0f * sx, 115.0f * sy};
    const auto& c = p.sphere->centre;
    const PreviewCamera camera = model_preview_camera({c.x, c.y, c.z}, p.sphere->radius, a, viewport);
    PreviewRequest r;
    r.view_proj = camera.view_proj;
    r.transform = camera.transform;
    r.viewport = viewport;
    r.lights = {{{-0.70710677f, 0, -0.70710677f}, {0.70710677f, 0, -0.70710677f}}};
    r.model = p.path;
    r.kind = 1;
    return r;
}

// The left button is for a batch, the right for a single robot. While something is being built
// they become stop buttons, and only the one matching the running kind is lit; otherwise both need
// a free robot slot and a selected project that exists.
void build_buttons(Cockpit& cockpit, UiPainter& painter, const Factory& f, std::uint64_t slots) {
    const bool valid = f.selected && *f.selected < f.projects.size();
    struct Button {
        std::string_view icon;
        std::uint32_t tip;
        bool enabled;
    };
    const std::array<Button, 2> buttons =
        f.build ? std::array<Button, 2>{Button{"batch_stop_build_icon", 6239, f.batch != 0},
                                        Button{"stop_build_icon", 3070, f.batch == 0}}
                : std::array<Button, 2>{Button{"batch_build_icon", 6238, slots != 0 && valid},
                                        Button{"build_icon", 1553, slots != 0 && valid}};
    hot_spot(cockpit, buttons[0].tip, 263, 150, 313, 169);
    hot_spot(cockpit, buttons[1].tip, 313, 150, 363, 169);
    for (std::size_t b = 0; b < 2; ++b) {
        const float x0 = 263.0f + 50.0f * static_cast<float>(b);
        draw_skin_sprite(cockpit, painter, buttons[b].enabled ? "ccres_long_button_normal" : "ccres_long_button_off",
                         {x0, 150, x0 + 50, 169}, 0xFFFFFFFFu);
        draw_skin_sprite(cockpit, painter, buttons[b].icon, {x0 + 10, 152, x0 + 40, 167},
                         buttons[b].enabled ? 0xFFF0F0F0u : 0xFF808080u);
    }
}

// Progress is the scarcest of time, ore and power, since the robot is only as far along as the
// input it lacks most. With half the time, 80 of 100 ore and all the power, it shows 50% and the
// bar ends at 116 + 68 = 184.
void production_ray(Cockpit& cockpit, UiPainter& painter, const Factory& f) {
    draw_skin_sprite(cockpit, painter, "ccres_ray_emitter_off", {106, 150, 116, 169}, 0xFFFFFFFFu);
    draw_skin_sprite(cockpit, painter, "ccres_ray_body", {116, 150, 252, 169}, 0xFFFFFFFFu);
    if (f.build) {
        const BuildCosts& c = f.build->construct;
        // A cost of zero counts as met, which also avoids dividing by zero.
        const auto ratio = [](float got, float need) { return need > 0 ? got / need : 1.0f; };
        const float least = std::min({ratio(c.time, c.seconds), ratio(c.ore, c.ore_cost), ratio(c.power, c.power_cost), 1.0f});
        std::int32_t p = static_cast<std::int32_t>(std::round(least * 100.0f));
        // In a batch a full ray is shown as 0%, without a bar.
        if (p == 100 && f.batch) p = 0;
        if (p > 0)
            flat_quad(painter, {118, 153, 116.0f + std::round(136.0f * static_cast<float>(p) / 100.0f), 166}, level_colour(p));
        emit_text_centred(painter, std::to_string(p) + "%", 116, 136, 150 + text_offset(painter), 0xFFFFFFFFu);
    }
    // The left edge is given beyond the right one, swapping the horizontal corners compared with
    // the emitter at the other end.
    draw_skin_sprite(cockpit, painter, "ccres_ray_emitter_off", {263, 150, 252, 169}, 0xFFFFFFFFu);
}

// The slot count m is passed in rather than counted again, so the figure shown agrees with the
// build buttons. It turns red and blinks only at zero.
void robot_counts(Cockpit& cockpit, UiPainter& painter, const Play& play, const Factory& f, std::uint64_t m, double now) {
    draw_skin_sprite(cockpit, painter, f.free_bots < 1 ? "no_free_bots_icon" : "free_bots_icon", {279, 126, 309, 141},
                     kLightGreen);
    hot_spot(cockpit, f.free_bots > 0 ? 6248 : 6249, 279, 126, 309, 141);
    hot_spot(cockpit, 3067, 324, 126, 339, 141);
    if (m > 0 || !blink_off(now)) {
        draw_skin_sprite(cockpit, painter, "brain_icon", {324, 126, 339, 141}, m > 0 ? kLightGreen : 0xFFC80000u);
        emit_text(painter, std::to_string(m), {344, 129}, m > 0 ? kLightGreen : 0xFFC80000u);
    }
}

}  // namespace

// Draws nothing and returns no previews when no factory has this target. Otherwise there is at
// most one preview, that of the project shown.
std::vector<PreviewRequest> factory_pages(Cockpit& cockpit, UiPainter& painter, const Play& play, std::uint64_t id,
                                          double now) {
    const auto it = std::find_if(play.factories.begin(), play.factories.end(), [id](const Factory& f) { return f.target == id; });
    if (it == play.factories.end()) return {};
    const Factory& f = *it;
    painter.anchor = {0.0f, 0.0f};
    const float line = painter.game_font ? painter.game_font->line_height : 0.0f;
    const float step = std::round(line + 1.0f);
    flat_quad(painter, {56, 25, 364, 143}, level_colour(100));
    draw_framed_box(cockpit, painter, {51, 20, 369, 148});
    // A valid selection wins over the project being built; with neither, two hint lines take the
    // place of the description. The index is checked against the list before it is used.
    const Project* shown = f.selected && *f.selected < f.projects.size() ? &f.projects[*f.selected]
                           : f.build                                    ? &f.build->project
                                                                        : nullptr;
    std::vector<PreviewRequest> previews;
    if (!shown) {
        emit_text(painter, cockpit_text(cockpit, 6240), {71, 31}, 0xFFC0C0FFu);
        emit_text(painter, cockpit_text(cockpit, 6241), {71, 31 + step}, 0xFFC0C0FFu);
    } else {
        project_text(cockpit, painter, *shown, step);
        if (auto preview = project_preview(cockpit, painter, *shown, now)) previews.push_back(std::move(*preview));
    }
    for (std::size_t j = 0; j < f.projects.size(); ++j) {
        // Project 2 takes 105 to 128. Five buttons end at 174, short of the active project's
        // button at 184.
        const float x0 = 59.0f + 23.0f * static_cast<float>(j), x1 = x0 + 23.0f;
        hot_spot(cockpit, 3068, x0, 122, x1, 143);
        draw_skin_sprite(cockpit, painter, "short_button_frame_off", {x0, 122, x1, 143}, 0xFFFFFFFFu);
        draw_skin_sprite(cockpit, painter, "project_icon", {x0 + 2, 124, x0 + 21, 141},
                         f.selected == j ? 0xFFFFFFFFu : kLightGreen);
    }
    if (f.build) {
        hot_spot(cockpit, 3069, 184, 122, 216, 143);
        draw_skin_sprite(cockpit, painter, "long_button_frame_off", {184, 122, 216, 143}, 0xFFFFFFFFu);
        // Lit when no project is selected, as the panel then describes the one being built.
        draw_skin_sprite(cockpit, painter, "active_project", {186, 124, 214, 141}, f.selected ? kLightGreen : 0xFFFFFFFFu);
    }
    const std::uint64_t m = free_robot_slots(play, play.player_clan);
    robot_counts(cockpit, painter, play, f, m, now);
    draw_skin_sprite(cockpit, painter, "ccres_ending_stub", {51, 150, 56, 169}, 0xFFFFFFFFu);
    draw_skin_sprite(cockpit, painter, "ccres_long_button_normal", {56, 150, 106, 169}, 0xFFFFFFFFu);
    draw_skin_sprite(cockpit, painter, "constructor_icon", {66, 152, 96, 167}, 0xFFF0F0F0u);
    hot_spot(cockpit, 1511, 56, 150, 106, 169);
    production_ray(cockpit, painter, f);
    build_buttons(cockpit, painter, f, m);
    draw_skin_sprite(cockpit, painter, "ccres_ending_stub", {368, 150, 362, 169}, 0xFFFFFFFFu);
    return previews;
}

// The shown levels follow the clan's real ones by one point every 50 ms, so a rise from 40 to 60
// takes a second. The fractions of the totals are dropped first.
void draw_top_bar(Cockpit& cockpit, UiPainter& painter, const Play& play, double now) {
    const OreTotals totals = clan_ore_totals(play, play.player_clan);
    const std::array<std::int32_t, 2> target{static_cast<std::int32_t>(totals.ore), static_cast<std::int32_t>(totals.power)};
    // Bounded by the catch-up rule: after a long pause the clock jumps to now.
    while (now - cockpit.levels_step_ms >= 50.0) {
        for (std::size_t i = 0; i < 2; ++i) {
            std::int32_t& n = cockpit.shown_levels[i];
            n += n < target[i] ? 1 : n > target[i] ? -1 : 0;
        }
        // A clock 900 ms behind takes 18 steps; one 4000 ms behind takes a single step and then
        // jumps.
        cockpit.levels_step_ms = cockpit.levels_step_ms + 50.0 < now - 1000.0 ? now : cockpit.levels_step_ms + 50.0;
    }
    // The positions below count up to 640 at the right edge, so the anchor must be set before
    // anything is drawn.
    painter.anchor = {1.0f, 0.0f};
    const float v = text_offset(painter);
    for (std::size_t i = 0; i < 2; ++i) {
        const float y0 = 21.0f * static_cast<float>(i), y1 = y0 + 19.0f;
        const std::int32_t n = cockpit.shown_levels[i];
        const auto sprite = [&](std::string_view name, float l, float r) {
            draw_skin_sprite(cockpit, painter, name, {l, y0, r, y1}, 0xFFFFFFFFu);
        };
        sprite("ccres_ending_text", 640, 634);
        sprite("ccres_body_text", 635, 599);
        if (n != 0 || !blink_off(now))
            emit_text_centred(painter, std::to_string(n) + "%", 600, 35, y0 + v, n == 0 ? 0xFFFF3232u : 0xFFFFFFFFu);
        sprite("ccres_separator_left_text", 600, 594);
        sprite("ccres_ray_emitter_off", 595, 584);
        sprite("ccres_ray_body", 585, 379);
        if (n > 0)
            flat_quad(painter, {585.0f - 2.05f * static_cast<float>(std::min(n, 100)), y0 + 3.0f, 583.0f, y0 + 16.0f},
                      level_colour(n));
        emit_text_centred(painter, cockpit_text(cockpit, i == 0 ? 5092 : 5093), 380, 205, y0 + v,
                          n == 0 ? 0xFFFF3232u : 0xFF80FF80u);
        sprite("ccres_ray_ending", 380, 373);
    }
}

// The exit button drawn here covers the box that commander_click tests to close the page.
void draw_page_title_bar(Cockpit& cockpit, UiPainter& painter, std::uint32_t title) {
    painter.anchor = {0.0f, 0.0f};
    draw_skin_sprite(cockpit, painter, "ccres_ending_text", {51, 0, 56, 19}, 0xFFFFFFFFu);
    draw_skin_sprite(cockpit, painter, "ccres_body_text", {56, 0, 334, 19}, 0xFFFFFFFFu);
    emit_text_centred(painter, cockpit_text(cockpit, title), 56, 278, text_offset(painter), 0xFFFFFFFFu);
    draw_skin_sprite(cockpit, painter, "ccres_exit_button_pressed", {334, 0, 369, 19}, 0xFFFFFFFFu);
    draw_skin_sprite(cockpit, painter, "exit_icon", {349, 3, 362, 16}, 0xFFFFFFFFu);
    if (cockpit.pointer) {
        const auto [x, y] = *cockpit.pointer;
        if (x >= 334 && x < 369 && y >= 0 && y < 20) cockpit.hot_spot = 6169;
    }
}

// Answers with an action number, and for 3 also the project's index; an unknown factory or a miss
// gives the default hit. commander_click tests the exit box before it asks, so 5 does not come up
// on that path.
FactoryHit factory_page_hit(const Play& play, std::uint64_t id, UiPoint p) {
    const auto it = std::find_if(play.factories.begin(), play.factories.end(), [id](const Factory& f) { return f.target == id; });
    if (it == play.factories.end()) return {};
    if (inside(p, 334, 0, 369, 20)) return {5, 0};
    if (inside(p, 56, 150, 106, 169)) return {0, 0};
    // The two build buttons share the edge at 313. Testing the right one first gives it that edge,
    // as the tooltips do.
    if (inside(p, 313, 150, 363, 169)) return {1, 0};
    if (inside(p, 263, 150, 313, 169)) return {2, 0};
    // This button is there only while something is being built.
    if (it->build && inside(p, 184, 122, 216, 143)) return {4, 0};
    if (p[1] < 122 || p[1] > 143) return {};
    for (std::size_t j = 0; j < it->projects.size(); ++j) {
        const float x0 = 59.0f + 23.0f * static_cast<float>(j);
        // Both edges count, so neighbours share one: x 82 belongs to project 0, which is tested
        // first.
        if (p[0] >= x0 && p[0] <= x0 + 23.0f) return {3, j};
    }
    return {};
}

}  // namespace halvore::world
