/*
 * Places the designer's screen in the cockpit and turns its previews into render requests.
 * designer_page moves the pointer into the designer's coordinates, lets designer_frame draw and
 * collect previews, and then uses the camera of the whole design to find where the selected slot
 * sits on screen. The marker can therefore be drawn only after the requests are built.
 */
#include "world/cockpit/designer_view.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "world/cockpit/game_menu.hpp"

namespace halvore::world {
namespace {

// Spans 195 to 445 across and 10 to 300 down; projected points are mapped into this box.
constexpr UiBox kWholeView{195, 10, 250, 290};

// Multiplies a column vector by a matrix stored column by column, so row r of column c is at c * 4
// + r.
std::array<float, 4> apply(const std::array<float, 16>& m, std::array<float, 4> v) {
    std::array<float, 4> out{};
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t col = 0; col < 4; ++col) out[row] += m[col * 4 + row] * v[col];
    return out;
}

// An upright or level line one unit wide, from a to b.
void line(UiPainter& painter, UiPoint a, UiPoint b) {
    const float x0 = std::min(a[0], b[0]), x1 = std::max(a[0], b[0]);
    const float y0 = std::min(a[1], b[1]), y1 = std::max(a[1], b[1]);
    // The ends may come in either order. Two equal points count as level and give a box of no
    // width.
    const bool level = x1 - x0 >= y1 - y0;
    const UiBox box = level ? UiBox{x0, y0 - 0.5f, x1 - x0, 1} : UiBox{x0 - 0.5f, y0, 1, y1 - y0};
    push_ui_quad(painter, 0,
                 {UiPoint{box.x, box.y}, UiPoint{box.x + box.w, box.y}, UiPoint{box.x + box.w, box.y + box.h},
                  UiPoint{box.x, box.y + box.h}},
                 {}, 0, 0, {0, 1, 0, 1});
}

// Needs a selected slot at or below the scroll position. Row 2 in view sits at y 121; a path runs
// from there to x 427, along it to the height of p, and across to a square 30 wide around p. The
// painter's layer is raised for these lines and put back afterwards.
void focus_marker(UiPainter& painter, const DesignerState& state, UiPoint p) {
    const auto row = static_cast<float>(*state.slots.selected - state.slots.scroll);
    const float yr = 75 + 23 * row;
    const float px = p[0], py = p[1];
    const std::uint8_t layer = std::exchange(painter.layer, 1);
    line(painter, {457, yr}, {445, yr});
    line(painter, {427, std::clamp(yr, 10.0f, 301.0f)}, {427, py});
    line(painter, {std::min(px + 16, 445.0f), py}, {427, py});
    line(painter, {px - 15, py - 15}, {px + 15, py - 15});
    line(painter, {px + 15, py - 15}, {px + 15, py + 15});
    line(painter, {px + 15, py + 15}, {px - 15, py + 15});
    line(painter, {px - 15, py + 15}, {px - 15, py - 15});
    painter.layer = layer;
}

}  // namespace

// Only the top of the mode stack counts, so a mode pushed over the factory hides the designer
// until it is popped.
bool designer_shown(const Cockpit& cockpit, const Play& play) {
    if (!cockpit.designer.state || cockpit.objectives_open || play.modes.empty()) return false;
    const ModeTag top = play.modes.back().tag;
    return top == ModeTag::Factory || top == ModeTag::HqCommand || top == ModeTag::Command;
}

std::vector<PreviewRequest> designer_preview_requests(const std::vector<DesignerPreview>& previews) {
    std::vector<PreviewRequest> out;
    out.reserve(previews.size());
    for (const DesignerPreview& p : previews) {
        const auto& c = p.sphere.centre;
        const PreviewCamera camera = model_preview_camera({c.x, c.y, c.z}, p.sphere.radius, p.spin, p.pixels);
        out.push_back({.view_proj = camera.view_proj, .transform = camera.transform, .viewport = p.pixels,
                       .paint_colour = std::nullopt, .lights = p.lights, .model = p.model, .revision = p.revision,
                       .kind = p.kind});
    }
    return out;
}

std::optional<UiPoint> designer_focus_point(const DesignerState& state, const PreviewRequest& whole) {
    if (!state.design || !state.design_sphere || !state.focus || !state.slots.selected) return std::nullopt;
    // Six rows are in view, 0 to 5 past the scroll. Testing for a slot above the scroll first
    // keeps the subtraction from going below zero.
    if (*state.slots.selected < state.slots.scroll || *state.slots.selected - state.slots.scroll > 5) return std::nullopt;
    if (state.tab != 1 && state.tab != 2 && state.tab != 5) return std::nullopt;
    const glm::vec3 f = *state.focus;
    const auto clip = apply(whole.view_proj, apply(whole.transform, {f.x, f.y, f.z, 1}));
    // A point at or behind the camera has no positive w, and dividing by it would give a false
    // place on screen.
    if (!(clip[3] > 0)) return std::nullopt;
    // Clip coordinates run from -1 to 1 with y upward, so y is flipped: the centre (0, 0) lands at
    // (320, 155).
    const float x = kWholeView.x + (clip[0] / clip[3] + 1) / 2 * kWholeView.w;
    const float y = kWholeView.y + (1 - clip[1] / clip[3]) / 2 * kWholeView.h;
    return UiPoint{std::clamp(x, 195.0f, 445.0f), std::clamp(y, 10.0f, 301.0f)};
}

// The pointer is kept from the window's top-left corner; the designer works about the centre.
std::vector<PreviewRequest> designer_page(Cockpit& cockpit, UiPainter& painter, double now_ms) {
    const auto [sx, sy] = ui_scale(painter.screen);
    // Without a pointer the point stays at (-1, -1). Otherwise the middle of the window becomes
    // (320, 240) whatever the window's size.
    UiPoint pointer{-1.0f, -1.0f};
    if (cockpit.pointer)
        pointer = {(*cockpit.pointer)[0] - painter.screen.width / (2 * sx) + 320.0f,
                   (*cockpit.pointer)[1] - painter.screen.height / (2 * sy) + 240.0f};
    DesignerState& state = *cockpit.designer.state;
    const DesignerScreen screen = designer_frame({cockpit.page_index, cockpit.texts, pointer}, painter, state, now_ms);
    if (screen.hot_spot) cockpit.hot_spot = screen.hot_spot;
    std::vector<PreviewRequest> requests = designer_preview_requests(screen.previews);
    // The whole design's request comes first whenever there is one.
    if (!requests.empty() && requests.front().kind == 1)
        if (const auto p = designer_focus_point(state, requests.front())) focus_marker(painter, state, *p);
    return requests;
}

}  // namespace halvore::world
