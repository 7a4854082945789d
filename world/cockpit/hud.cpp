/*
 * Turns drawing calls in interface units into textured or plain triangles in window pixels, and
 * queues text beside them. Shapes end in one of the three vertex pushers, which take a batch from
 * `batch_for` and send each corner through `ui_point_to_pixel`. Sprites and page rectangles first
 * go through `push_turned`. The painter's anchor and layer are read at the moment of a push, so a
 * drawer sets them beforehand and a later change leaves earlier shapes where they are.
 */
#include "world/cockpit/hud.hpp"

#include <algorithm>
#include <cmath>

#include "platform/text.hpp"

namespace halvore::world {
namespace {

using platform::UiBatch;
using platform::UiVertex;

// The returned reference points into the last batch, so finish filling it before asking for
// another: opening a new batch may move the old ones.
std::vector<UiVertex>& batch_for(UiPainter& painter, std::uint8_t blend, std::size_t count) {
    // Only the last batch is compared. Reusing an earlier one with the same blend would draw the
    // new shape beneath whatever was pushed in between.
    if (painter.batches.empty() || painter.batches.back().blend != blend || painter.batches.back().layer != painter.layer)
        painter.batches.push_back(UiBatch{.vertices = {}, .blend = blend, .layer = painter.layer});
    auto& vertices = painter.batches.back().vertices;
    // Grown geometrically: a reserve of exactly one more quad would copy the batch on every push.
    if (vertices.capacity() < vertices.size() + count)
        vertices.reserve(std::max(vertices.size() + count, 2 * vertices.capacity()));
    return vertices;
}

UiVertex vertex(const UiPainter& painter, UiPoint corner, UiPoint page_position, std::uint16_t textured,
                std::uint16_t page, Rgba colour) {
    const UiPoint px = ui_point_to_pixel(painter.screen, corner, painter.anchor[0], painter.anchor[1]);
    return {.textured = textured, .page = page, .x = px[0], .y = px[1], .u = page_position[0], .v = page_position[1],
            .colour = colour};
}

// The page corners (x, y), (x + w, y), (x + w, y + h), (x, y + h) over the destination corners
// (left, top), (right, top), (right, bottom), (left, bottom), turned by `rotation` quarter turns.
void push_turned(UiPainter& painter, std::uint8_t blend, std::uint16_t page, UiBox source, UiRect rect,
                 std::uint8_t rotation, Rgba colour) {
    const std::array<UiPoint, 4> corners{{{rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom},
                                          {rect.left, rect.bottom}}};
    const std::array<UiPoint, 4> page_corners{{{source.x, source.y}, {source.x + source.w, source.y},
                                               {source.x + source.w, source.y + source.h}, {source.x, source.y + source.h}}};
    std::array<UiPoint, 4> taken{};
    // Each quarter turn shifts the page corners one place along. With rotation 1, k = 0 takes page
    // corner 3, so the sprite's bottom left shows at the top left, a clockwise turn. Adding 4
    // first keeps the unsigned subtraction from wrapping.
    for (unsigned k = 0; k < 4; ++k) taken[k] = page_corners[(k + 4 - rotation % 4) % 4];
    push_ui_quad(painter, blend, corners, taken, 1, page, colour);
}

// The scale follows the window height alone, so a stretched interface moves the text's starting
// point but does not widen its letters.
platform::TextRun text_run(const UiPainter& painter, std::string_view text, UiPoint point, std::uint32_t argb) {
    return {.text = std::string(text),
            .wrap = std::nullopt,
            .anchor = ui_point_to_ndc(painter.screen, point, painter.anchor[0], painter.anchor[1]),
            .colour = unpack_argb(argb),
            .scale = painter.screen.height / 480.0f,
            .align = platform::TextAlign::Left};
}

}  // namespace

// The fonts are kept as plain pointers and must outlive the painter.
UiPainter new_ui_painter(UiScreen screen, const platform::BitmapFont* game_font, const platform::BitmapFont* menu_font) {
    UiPainter painter;
    painter.screen = screen;
    painter.game_font = game_font;
    painter.menu_font = menu_font;
    return painter;
}

// A 1920 x 1080 window gives (2.25, 2.25), or (3, 2.25) when stretched.
UiPoint ui_scale(const UiScreen& screen) {
    const float sy = screen.height / 480.0f;
    return {screen.stretch ? screen.width / 640.0f : sy, sy};
}

// At 1920 x 1080 under anchor (1, 0), the point (374, 43) lands on x = (374 - 640) * 2.25 + 1920 =
// 1321.5 and y = 96.75. When stretched, the horizontal anchor cancels out.
UiPoint ui_point_to_pixel(const UiScreen& screen, UiPoint point, float ax, float ay) {
    const auto [sx, sy] = ui_scale(screen);
    return {(point[0] - 640.0f * ax) * sx + screen.width * ax, (point[1] - 480.0f * ay) * sy + screen.height * ay};
}

// Flips y, since pixels count downwards: pixel (0, 0) becomes (-1, 1).
UiPoint ui_point_to_ndc(const UiScreen& screen, UiPoint point, float ax, float ay) {
    const UiPoint px = ui_point_to_pixel(screen, point, ax, ay);
    return {2.0f * px[0] / screen.width - 1.0f, 1.0f - 2.0f * px[1] / screen.height};
}

// Undoes `ui_point_to_pixel` for anchor (0.5, 0.5) only; a hit test against shapes under another
// anchor must shift the result first.
UiPoint screen_to_ui(const UiScreen& screen, UiPoint pixel) {
    const auto [sx, sy] = ui_scale(screen);
    return {(pixel[0] - screen.width / 2.0f) / sx + 320.0f, (pixel[1] - screen.height / 2.0f) / sy + 240.0f};
}

Rgba unpack_argb(std::uint32_t argb) {
    const auto channel = [argb](unsigned shift) { return static_cast<float>((argb >> shift) & 0xFFu) / 255.0f; };
    return {channel(16), channel(8), channel(0), channel(24)};
}

// The corners must run round the outline, because the two triangles share the diagonal from corner
// 0 to corner 2.
void push_ui_quad(UiPainter& painter, std::uint8_t blend, const std::array<UiPoint, 4>& corners,
                  const std::array<UiPoint, 4>& page_positions, std::uint16_t textured, std::uint16_t page, Rgba colour) {
    auto& out = batch_for(painter, blend, 6);
    for (const unsigned k : {0u, 1u, 2u, 0u, 2u, 3u})
        out.push_back(vertex(painter, corners[k], page_positions[k], textured, page, colour));
}

void push_ui_triangle(UiPainter& painter, std::uint8_t blend, const std::array<UiPoint, 3>& corners,
                      const std::array<UiPoint, 3>& page_positions, std::uint16_t page, Rgba colour) {
    auto& out = batch_for(painter, blend, 3);
    for (unsigned k = 0; k < 3; ++k) out.push_back(vertex(painter, corners[k], page_positions[k], 1, page, colour));
}

// Untextured, so the page and page position are only fillers.
void push_gradient_quad(UiPainter& painter, std::uint8_t blend, const std::array<UiPoint, 4>& corners,
                        const std::array<Rgba, 4>& colours) {
    auto& out = batch_for(painter, blend, 6);
    for (const unsigned k : {0u, 1u, 2u, 0u, 2u, 3u}) out.push_back(vertex(painter, corners[k], {0.0f, 0.0f}, 0, 0, colours[k]));
}

// With an odd rotation the sprite's height runs across the rectangle's width, so the caller
// chooses the rectangle for the turned shape.
void push_sprite(UiPainter& painter, const SkinSprite& sprite, UiRect rect, Rgba colour) {
    push_turned(painter, 0, sprite.page, {sprite.x, sprite.y, sprite.w, sprite.h}, rect, sprite.rotation, colour);
}

void push_page_rect(UiPainter& painter, std::uint8_t blend, std::uint16_t page, UiBox source, UiBox destination,
                    Rgba colour) {
    push_turned(painter, blend, page, source,
                {destination.x, destination.y, destination.x + destination.w, destination.y + destination.h}, 0, colour);
}

void push_page_rect_at(UiPainter& painter, std::uint8_t blend, std::uint16_t page, UiBox source, UiPoint point,
                       Rgba colour) {
    push_page_rect(painter, blend, page, source, {point[0], point[1], source.w, source.h}, colour);
}

void emit_text(UiPainter& painter, std::string_view text, UiPoint point, std::uint32_t argb) {
    painter.game_text.push_back(text_run(painter, text, point, argb));
}

void emit_menu_text(UiPainter& painter, std::string_view text, UiPoint point, std::uint32_t argb) {
    painter.menu_text.push_back(text_run(painter, text, point, argb));
}

// The start is cut to a whole unit: a text 21 wide in a span of 50 from 100 starts at 114, not
// 114.5. Without a font it starts at the middle.
void emit_text_centred(UiPainter& painter, std::string_view text, float x0, float span, float y, std::uint32_t argb) {
    const float w = painter.game_font ? platform::measure_text_width(*painter.game_font, text) : 0.0f;
    emit_text(painter, text, {std::trunc(x0 + (span - w) / 2.0f), y}, argb);
}

// The name is lowered to match the skin's keys, so callers may use either case.
std::optional<SkinSprite> find_sprite(const Skin& skin, std::string_view name) {
    const auto it = skin.find(platform::ascii_lower(name));
    if (it == skin.end()) return std::nullopt;
    return it->second;
}

}  // namespace halvore::world
