#include "world/cockpit/factory.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "world/cockpit/help.hpp"
#include "world/play/play_queries.hpp"

namespace halvore::world {
namespace {

float text_offset(const UiPainter& painter) {
    const float h = painter.game_font ? painter.game_font->line_height : 0.0f;
    return std::floor((19.0f - std::round(h)) / 2.0f);
}

bool blink_off(double now) { return static_cast<std::int64_t>(std::floor(now / 500.0)) % 2 != 0; }

void flat_quad(UiPainter& painter, UiRect r, Rgba colour) {
    push_ui_quad(painter, 0, {{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}}, {}, 0, 0,
                 colour);
}

Rgba level_colour(std::int32_t n) {
    if (n < 20) return {128.0f / 255.0f, 0.0f, 0.0f, 128.0f / 255.0f};
    if (n < 80) return {128.0f / 255.0f, 128.0f / 255.0f, 0.0f, 128.0f / 255.0f};
    return {0.0f, 128.0f / 255.0f, 0.0f, 128.0f / 255.0f};
}

bool inside(UiPoint p, float x0, float y0, float x1, float y1) {
    return p[0] >= x0 && p[0] <= x1 && p[1] >= y0 && p[1] <= y1;
}

}  // namespace

void draw_top_bar(Cockpit& cockpit, UiPainter& painter, const Play& play, double now) {
    const OreTotals totals = clan_ore_totals(play, play.player_clan);
    const std::array<std::int32_t, 2> target{static_cast<std::int32_t>(totals.ore), static_cast<std::int32_t>(totals.power)};
    // Bounded by the catch-up rule: after a long pause the clock jumps to now.
    while (now - cockpit.levels_step_ms >= 50.0) {
        for (std::size_t i = 0; i < 2; ++i) {
            std::int32_t& n = cockpit.shown_levels[i];
            n += n < target[i] ? 1 : n > target[i] ? -1 : 0;
        }
        cockpit.levels_step_ms = cockpit.levels_step_ms + 50.0 < now - 1000.0 ? now : cockpit.levels_step_ms + 50.0;
    }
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

FactoryHit factory_page_hit(const Play& play, std::uint64_t id, UiPoint p) {
    const auto it = std::find_if(play.factories.begin(), play.factories.end(), [id](const Factory& f) { return f.target == id; });
    if (it == play.factories.end()) return {};
    if (inside(p, 334, 0, 369, 20)) return {5, 0};
    if (inside(p, 56, 150, 106, 169)) return {0, 0};
    if (inside(p, 313, 150, 363, 169)) return {1, 0};
    if (inside(p, 263, 150, 313, 169)) return {2, 0};
    if (it->build && inside(p, 184, 122, 216, 143)) return {4, 0};
    if (p[1] < 122 || p[1] > 143) return {};
    for (std::size_t j = 0; j < it->projects.size(); ++j) {
        const float x0 = 59.0f + 23.0f * static_cast<float>(j);
        if (p[0] >= x0 && p[0] <= x0 + 23.0f) return {3, j};
    }
    return {};
}

}  // namespace halvore::world
