/*
 * Lays out one loading screen in pixels of the view's area: a title, a bar whose width follows
 * from the title's, and the tail of the stage lines. Rectangles go through a painter in interface
 * units while text runs are placed directly in window pixels, so the two take the view's offset at
 * different points.
 */
#include "world/shell/loading_frame.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace halvore::world {
namespace {

constexpr Rgba kCell{50.0f / 255.0f, 225.0f / 255.0f, 50.0f / 255.0f, 1.0f};
constexpr Rgba kFrame{50.0f / 255.0f, 1.0f, 50.0f / 255.0f, 1.0f};
constexpr std::array<float, 4> kTitle{100.0f / 255.0f, 1.0f, 100.0f / 255.0f, 1.0f};

// A rectangle in area pixels, handed to the painter in interface units.
void pixel_quad(UiPainter& painter, UiPoint scale, float x0, float y0, float x1, float y1, Rgba colour) {
    const float l = x0 / scale[0], r = x1 / scale[0], t = y0 / scale[1], b = y1 / scale[1];
    push_ui_quad(painter, 0, {{{l, t}, {r, t}, {r, b}, {l, b}}}, {}, 0, 0, colour);
}

platform::TextRun run_at(const ShellView& view, std::string text, UiPoint pixel, std::array<float, 4> colour, float scale) {
    return {.text = std::move(text), .wrap = std::nullopt, .anchor = window_pixel_to_ndc(view, pixel), .colour = colour,
            .scale = scale, .align = platform::TextAlign::Left};
}

}  // namespace

LoadingFrame build_loading_frame(const LoadingScreen& loading, const platform::BitmapFont& title_font,
                                 const platform::BitmapFont& line_font, const ShellView& view) {
    if (!(view.area[0] > 0.0f && view.area[1] > 0.0f)) return {};
    const float u = shell_layout_size(view).ui_scale;
    const UiPoint scale = shell_view_scale(view);
    const float W = view.area[0], H = view.area[1];
    UiPainter painter = begin_shell_painter(view);
    LoadingFrame frame;

    const float w0 = platform::measure_text_width(title_font, loading.title);
    // The bar is eight cells of n + 1 units, just over the title's width plus 8. A title 100 wide
    // gives n = floor(13.5) = 13, cells 14 apart and a bar of 112 units, all times u.
    const float n = std::floor((w0 + 8.0f) * 0.125f);
    const float q = (n + 1.0f) * u;
    const float x0 = std::round((W - 8.0f * q) * 0.5f);
    const float y0 = std::round(H * 0.5f);
    const float h = std::round(H / 30.0f);

    const float fill = x0 + std::clamp(loading.progress, 0.0f, 1.0f) * 8.0f * q;
    // A cell is drawn whole once the fill passes its left edge by more than half a pixel, so
    // progress 0 draws none and 0.5 draws four. Each is n - 1 units wide, which leaves a gap of 2
    // units.
    float v = x0;
    for (int cell = 0; cell < 8 && fill > v + 0.5f; ++cell, v += q)
        pixel_quad(painter, scale, v, y0, v + (n - 1.0f) * u, y0 + h, kCell);

    const float m = 3.0f * u;
    const float t = std::max(std::round(u), 1.0f);
    const float left = x0 - m, top = y0 - m, right = x0 + 8.0f * q + m - u, bottom = y0 + h + m - u;
    pixel_quad(painter, scale, left, top, right, top + t, kFrame);
    pixel_quad(painter, scale, left, bottom - t, right, bottom, kFrame);
    pixel_quad(painter, scale, left, top, left + t, bottom, kFrame);
    pixel_quad(painter, scale, right - t, top, right, bottom, kFrame);

    frame.title_texts.push_back(run_at(view, loading.title,
                                       {std::round(view.offset[0] + (W - u * w0) * 0.5f),
                                        std::round(view.offset[1] + y0 - u * (title_font.line_height + 6.0f))},
                                       kTitle, u));

    const std::size_t shown = std::min(loading.lines.size(), kLoadingLinesShown);
    // The row step is rounded in interface units, and the block ends at 460 however many lines are
    // shown. With r = 14 and three lines they stand at 418, 432 and 446.
    const float r = std::round((line_font.line_height + 1.0f) * u / scale[1]);
    const float first = 460.0f - static_cast<float>(shown) * r;
    for (std::size_t j = 0; j < shown; ++j) {
        const float dark = 2.0f * static_cast<float>(j);
        const float y = first + static_cast<float>(j) * r;
        frame.line_texts.push_back(run_at(view, loading.lines[loading.lines.size() - shown + j],
                                          {std::round(view.offset[0] + 5.0f * scale[0]), std::round(view.offset[1] + y * scale[1])},
                                          {(100.0f - dark) / 255.0f, (255.0f - dark) / 255.0f, (100.0f - dark) / 255.0f, 1.0f}, u));
    }

    // Only the quads are moved here: the text runs above already had the offset added to their
    // pixels.
    move_by_offset(painter.batches, view);
    frame.batches = std::move(painter.batches);
    return frame;
}

}  // namespace halvore::world
