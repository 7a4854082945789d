#pragma once
// The drawers the whole cockpit shares: the skin's frame around a rectangle, the hint box with the
// current message, the help screen (three scrolling tabs: mission tips, keys, messages) and the
// mission objectives overlay. All draw in the 640 x 480 interface space through the painter.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "world/cockpit/cockpit.hpp"

namespace halvore::world {

// The sprite stretched over (x0, y0)-(x1, y1) in the tint; nothing when the skin lacks it.
void draw_skin_sprite(const Cockpit& cockpit, UiPainter& painter, std::string_view name, UiRect rect,
                      std::uint32_t argb);
// A scroll or page button of 50 units; state 0 off, 1 normal, 2 pressed.
void draw_long_button(const Cockpit& cockpit, UiPainter& painter, float left, float right, float top,
                      std::string_view icon, std::uint8_t state);

void draw_framed_box(const Cockpit& cockpit, UiPainter& painter, UiRect rect);

struct HintLines {
    std::vector<std::string> lines;
    bool more = false;  // cut to six lines, the sixth ending in " ..."
};
HintLines hint_box_lines(const platform::BitmapFont& font, std::string_view text, float width);
// The hint box's top-left corner at (x, y) under the painter's anchor.
void draw_hint_box(Cockpit& cockpit, UiPainter& painter, double now, float x, float y, float width);

// One line of the help screen: the entry it comes from, and whether it is the entry's first.
struct HelpLine {
    std::string text;
    const HelpRow* row = nullptr;
    bool first = false;
};
// Each entry's text wrapped at 612 units, its lines in order; without a font, one line an entry.
std::vector<HelpLine> collect_help_lines(const platform::BitmapFont* font, const std::vector<HelpRow>& rows);

// Blinking clocks come from the cockpit's `clock_ms`.
void help_screen(Cockpit& cockpit, UiPainter& painter);
// The point in the centred interface space; false when the click closes the help screen. `now` is
// the cockpit clock.
bool help_screen_click(HelpState& help, UiPoint point, double now);
void help_screen_scroll(HelpState& help, std::int64_t steps);
// Keys that act on the open help screen: "Tab", "Right", "Left", "Down", "Up"; false for others.
bool help_screen_key(HelpState& help, std::string_view key);

// True when it drew: then nothing else is drawn this frame.
bool objectives_screen(Cockpit& cockpit, UiPainter& painter, const Play& play, double now);

}  // namespace halvore::world
