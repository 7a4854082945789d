#pragma once
// The interface painter: every interface drawer works in one fixed space of 640 x 480 units, and
// the painter maps each point to window pixels as it is pushed. The space is pinned to the window
// by an anchor (ax, ay), a pair of screen fractions: the unit point (640 ax, 480 ay) lands on the
// window point (W ax, H ay) and distances around it scale by s_y = H / 480 vertically and by
// s_x = H / 480 horizontally, or W / 640 when the interface is stretched.
//
// Pushes append to the last batch when it has the push's blend and the painter's layer, and open
// a new batch otherwise, so the push order is the drawing order within a layer.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/font.hpp"
#include "platform/ui_draw.hpp"

namespace halvore::world {

struct UiScreen {
    float width = 0.0f;   // window pixels
    float height = 0.0f;
    bool stretch = false;  // --stretch-hud
};

// A named sprite of the interface skin: a rectangle of an interface page, in page pixels.
struct SkinSprite {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    std::uint16_t page = 0;
    std::uint8_t rotation = 0;  // quarter turns clockwise on screen
    bool operator==(const SkinSprite&) const = default;
};

// Sprite names in lower case.
using Skin = std::map<std::string, SkinSprite, std::less<>>;

using UiPoint = std::array<float, 2>;
using Rgba = std::array<float, 4>;

// Left, top, right, bottom in interface units; right of left or bottom above top mirrors.
struct UiRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// X, y, width, height.
struct UiBox {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
};

// The drawing context of one frame (or one tooltip).
struct UiPainter {
    std::vector<platform::UiBatch> batches;
    UiPoint anchor{0.5f, 0.5f};
    UiScreen screen;
    std::uint8_t layer = 0;
    std::vector<platform::TextRun> game_text;  // text slot 2
    std::vector<platform::TextRun> menu_text;  // text slot 3
    const platform::BitmapFont* game_font = nullptr;  // for measuring; none measures 0
    const platform::BitmapFont* menu_font = nullptr;
};

UiPainter new_ui_painter(UiScreen screen, const platform::BitmapFont* game_font, const platform::BitmapFont* menu_font);

// The scale factors (s_x, s_y).
UiPoint ui_scale(const UiScreen& screen);
// The window pixel of an interface point under anchor (ax, ay).
UiPoint ui_point_to_pixel(const UiScreen& screen, UiPoint point, float ax, float ay);
UiPoint ui_point_to_ndc(const UiScreen& screen, UiPoint point, float ax, float ay);
// The interface point under a window pixel for the centred anchor.
UiPoint screen_to_ui(const UiScreen& screen, UiPoint pixel);

// A 0xAARRGGBB colour as RGBA from 0 to 1.
Rgba unpack_argb(std::uint32_t argb);

void push_ui_quad(UiPainter& painter, std::uint8_t blend, const std::array<UiPoint, 4>& corners,
                  const std::array<UiPoint, 4>& page_positions, std::uint16_t textured, std::uint16_t page, Rgba colour);
void push_ui_triangle(UiPainter& painter, std::uint8_t blend, const std::array<UiPoint, 3>& corners,
                      const std::array<UiPoint, 3>& page_positions, std::uint16_t page, Rgba colour);
void push_gradient_quad(UiPainter& painter, std::uint8_t blend, const std::array<UiPoint, 4>& corners,
                        const std::array<Rgba, 4>& colours);
void push_sprite(UiPainter& painter, const SkinSprite& sprite, UiRect rect, Rgba colour);
void push_page_rect(UiPainter& painter, std::uint8_t blend, std::uint16_t page, UiBox source, UiBox destination,
                    Rgba colour);
void push_page_rect_at(UiPainter& painter, std::uint8_t blend, std::uint16_t page, UiBox source, UiPoint point,
                       Rgba colour);

void emit_text(UiPainter& painter, std::string_view text, UiPoint point, std::uint32_t argb);
void emit_menu_text(UiPainter& painter, std::string_view text, UiPoint point, std::uint32_t argb);
// Centred in [x0, x0 + span] by its width in the game font; a wider text starts left of x0.
void emit_text_centred(UiPainter& painter, std::string_view text, float x0, float span, float y, std::uint32_t argb);

std::optional<SkinSprite> find_sprite(const Skin& skin, std::string_view name);

}  // namespace halvore::world
