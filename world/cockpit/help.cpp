/*
 * Draws the help screen, the hint box and the mission objectives, and supplies the sprite helpers
 * that the game menu also uses. help_screen runs each frame: it paints the tabs, advances a held
 * scroll button, lays out the selected tab's lines and then draws the bottom row. Laying out the
 * lines settles the scroll limit and clamps the position, so it has to come before the bottom row,
 * which greys its buttons by both. Clicks, wheel steps and keys change just the HelpState, bounded
 * by the limit the last drawn frame left there.
 */
#include "world/cockpit/help.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/arith.hpp"
#include "world/shell/menu.hpp"

namespace halvore::world {
namespace {

constexpr Rgba kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// Tabs start 197 apart and answer over 195 units, which leaves a dead gap of 2 between them. The
// last ends at 591, before the exit button at 593.
constexpr std::array<float, 3> kTabX{2.0f, 199.0f, 396.0f};
constexpr std::array<std::uint32_t, 3> kTabCaption{5087, 5088, 5090};
constexpr float kHelpTextTop = 35.0f;
constexpr float kHelpTextBottom = 430.0f;
// Must stay equal to kHelpTextBottom - kHelpTextTop (430 - 35): the scroll limit is counted with
// this height, while drawing stops at the bottom edge.
constexpr float kHelpVisibleHeight = 395.0f;
constexpr double kScrollRepeatMs = 50.0;
constexpr double kObjectivesAutoCloseMs = 7000.0;

bool inside(const std::optional<UiPoint>& p, float x0, float x1, float y0, float y1) {
    return p && (*p)[0] >= x0 && (*p)[0] < x1 && (*p)[1] >= y0 && (*p)[1] < y1;
}

// The whole sprite over the corners in order top-left, top-right, bottom-right, bottom-left;
// corner k takes the sprite's corner (k - rotation) mod 4.
void push_whole_sprite(UiPainter& painter, const SkinSprite& s, const std::array<UiPoint, 4>& corners) {
    const std::array<UiPoint, 4> page{{{s.x, s.y}, {s.x + s.w, s.y}, {s.x + s.w, s.y + s.h}, {s.x, s.y + s.h}}};
    std::array<UiPoint, 4> taken{};
    // Adding 4 before subtracting keeps the unsigned index from wrapping below zero. With rotation
    // 1, corner 0 takes page corner 3 and corner 1 takes page corner 0.
    for (unsigned k = 0; k < 4; ++k) taken[k] = page[(k + 4 - s.rotation % 4) % 4];
    push_ui_quad(painter, 0, corners, taken, 1, s.page, kWhite);
}

void flat_quad(UiPainter& painter, UiRect r, Rgba colour) {
    push_ui_quad(painter, 0, {{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}}, {}, 0, 0,
                 colour);
}

// The whole window in interface units under anchor (0, 0).
UiRect whole_window(const UiScreen& screen) {
    const auto [sx, sy] = ui_scale(screen);
    return {0.0f, 0.0f, screen.width / sx, screen.height / sy};
}

float line_height(const platform::BitmapFont* font) { return font ? font->line_height : 0.0f; }

float width_in(const platform::BitmapFont* font, std::string_view text) {
    return font ? platform::measure_text_width(*font, text) : 0.0f;
}

// The selected tab is steadily lit, a tab under the pointer blinks, and the others stay green.
// Selection is tested first, so hovering does not make the open tab blink.
void draw_help_tabs(Cockpit& cockpit, UiPainter& painter, const std::optional<UiPoint>& p, bool blink) {
    const float lh = line_height(painter.game_font);
    for (std::size_t i = 0; i < 3; ++i) {
        const float x = kTabX[i];
        std::string_view state = "normal";
        std::uint32_t colour = 0xFF00FF00;
        if (cockpit.help.tab == i) {
            state = "pressed";
            colour = 0xFFFFFFFF;
        } else if (inside(p, x, x + 195.0f, 2.0f, 23.0f)) {
            state = blink ? "pressed" : "normal";
            colour = blink ? 0xFFFFFFFF : 0xFF64FF64;
        }
        const std::string lamp = "ccres_lamp_text_ending_" + std::string(state);
        draw_skin_sprite(cockpit, painter, lamp, {x, 2.0f, x + 10.0f, 21.0f}, 0xFFFFFFFF);
        draw_skin_sprite(cockpit, painter, "ccres_body_text", {x + 10.0f, 2.0f, x + 189.0f, 21.0f}, 0xFFFFFFFF);
        // Passed from right to left, so the left lamp sprite serves as the right end with its
        // sides swapped.
        draw_skin_sprite(cockpit, painter, lamp, {x + 194.0f, 2.0f, x + 183.0f, 21.0f}, 0xFFFFFFFF);
        const std::string caption = cockpit_text(cockpit, kTabCaption[i]);
        const float w = width_in(painter.game_font, caption);
        emit_text(painter, caption,
                  {std::trunc(x + 10.0f + (179.0f - w) / 2.0f), std::floor((19.0f - std::round(lh)) / 2.0f) + 2.0f},
                  colour);
    }
    const bool on_exit = inside(p, 593.0f, 638.0f, 2.0f, 23.0f);
    const std::string state = on_exit ? "pressed" : "normal";
    draw_skin_sprite(cockpit, painter, "ccres_lamp_text_ending_" + state, {593.0f, 2.0f, 603.0f, 21.0f}, 0xFFFFFFFF);
    draw_skin_sprite(cockpit, painter, "ccres_exit_button_" + state, {603.0f, 2.0f, 638.0f, 21.0f}, 0xFFFFFFFF);
    draw_skin_sprite(cockpit, painter, "exit_icon", {618.0f, 5.0f, 631.0f, 18.0f}, 0xFFFFFFFF);
    // Set while the pointer is on the exit button; leaving the button does not clear it here.
    if (on_exit) cockpit.hot_spot = 6169;
}

// Lays out and draws the selected tab's lines; updates the scroll range and position.
void draw_help_lines(Cockpit& cockpit, UiPainter& painter) {
    HelpState& help = cockpit.help;
    const std::size_t tab = static_cast<std::size_t>(std::min<std::uint64_t>(help.tab, 2));
    const float lh = line_height(painter.game_font);
    // The lines point back into help.rows[tab], so those rows must not change before drawing is
    // done.
    const std::vector<HelpLine> lines = collect_help_lines(painter.game_font, help.rows[tab]);
    // The pitch of a line is one unit less than the font height, times the row's spacing, rounded
    // down: height 16 with spacing 1 gives 15.
    const auto step = [lh](const HelpLine& line) { return std::floor((lh - 1.0f) * line.row->spacing); };
    const std::uint64_t n = lines.size();
    std::uint64_t visible = 0;
    float sum = 0.0f;
    // Counts from the end how many lines fill the last page, since spacing may differ from row to
    // row. At a pitch of 15, 26 lines fit (390) and a 27th would need 405. With 100 lines the
    // limit is then 74, the first line of the last full page.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        sum += step(*it);
        if (sum > kHelpVisibleHeight) break;
        ++visible;
    }
    const std::uint64_t m = n - visible;
    // The clamp matters when the tab's text has become shorter since the position was stored.
    // follow_end overrides the stored position and jumps to the last page.
    const std::uint64_t s = help.follow_end ? m : std::min(help.pos[tab], m);
    float y = kHelpTextTop;
    for (std::uint64_t k = s; k < n; ++k) {
        const HelpLine& line = lines[static_cast<std::size_t>(k)];
        const float h = step(line);
        // A line that would cross the bottom edge is left out whole, and drawing ends there.
        if (y + h > kHelpTextBottom) break;
        emit_text(painter, line.text, {15.0f, y}, line.row->colour);
        // The second column belongs to the row, not to its wrapped lines, so it appears beside the
        // first line alone.
        if (line.row->extra && line.first) emit_text(painter, *line.row->extra, {330.0f, y}, line.row->colour);
        y += h;
    }
    // Stored for the scroll functions and the bottom row. The request to follow the end is spent
    // here, so that the next frame leaves the player free to scroll up.
    help.max = m;
    help.follow_end = false;
    help.pos[tab] = s;
    if (lines.empty()) emit_text(painter, cockpit_text(cockpit, 6167), {15.0f, kHelpTextTop}, 0xFFFFFF00);
}

void draw_help_bottom(Cockpit& cockpit, UiPainter& painter, const std::optional<UiPoint>& p, bool blink) {
    const HelpState& help = cockpit.help;
    const std::uint64_t pos = help.pos[static_cast<std::size_t>(std::min<std::uint64_t>(help.tab, 2))];
    draw_skin_sprite(cockpit, painter, "ccres_ending_stub", {0.0f, 458.0f, 5.0f, 477.0f}, 0xFFFFFFFF);
    draw_skin_sprite(cockpit, painter, "ccres_body_stub", {5.0f, 458.0f, 531.0f, 477.0f}, 0xFFFFFFFF);
    const bool held = help.held_since.has_value();
    // Answers 0 for off, 1 for normal and 2 for pressed, as draw_long_button expects. Under the
    // pointer, the button being held stays pressed while the other blinks; away from the pointer
    // even a held button looks normal.
    const auto state = [&](bool off, float x0, float x1, std::uint8_t dir) -> std::uint8_t {
        if (off) return 0;
        if (!p) return 1;
        return inside(p, x0, x1, 458.0f, 477.0f) && ((held && help.held_dir == dir) || blink) ? 2 : 1;
    };
    draw_long_button(cockpit, painter, 531.0f, 581.0f, 458.0f, "scroll_up_icon", state(pos == 0, 531.0f, 581.0f, 0));
    draw_long_button(cockpit, painter, 581.0f, 631.0f, 458.0f, "scroll_down_icon",
                     state(pos >= help.max, 581.0f, 631.0f, 1));
    draw_skin_sprite(cockpit, painter, "ccres_ending_stub", {636.0f, 458.0f, 630.0f, 477.0f}, 0xFFFFFFFF);
}

// Both steps end with the clamp to max, and both test the extreme value first so the unsigned
// position cannot wrap: from 0, up stays at 0.
std::uint64_t step_up(std::uint64_t pos, std::uint64_t max) { return std::min(pos == 0 ? 0 : pos - 1, max); }
std::uint64_t step_down(std::uint64_t pos, std::uint64_t max) {
    return std::min(pos == std::numeric_limits<std::uint64_t>::max() ? pos : pos + 1, max);
}

// Drops a running scroll repeat, which would otherwise go on in the new tab. Each tab keeps its
// own position, so it reopens where it was left.
void select_tab(HelpState& help, std::uint64_t tab) {
    help.tab = tab;
    help.held_since.reset();
    help.follow_end = false;
}

// The menu font's text centred on x 320.
void centred_menu_text(UiPainter& painter, std::string_view text, float y, std::uint32_t argb) {
    // Half the width is rounded so the text starts on a whole unit: width 101 gives 320 - 51 =
    // 269.
    emit_menu_text(painter, text, {320.0f - std::round(width_in(painter.menu_font, text) * 0.5f), y}, argb);
}

}  // namespace

// Splits each row into lines that fit the page; without a font a row stays one line. Every line
// keeps a pointer to its row, so the vector passed in must outlive the result and must not be
// resized meanwhile.
std::vector<HelpLine> collect_help_lines(const platform::BitmapFont* font, const std::vector<HelpRow>& rows) {
    std::vector<HelpLine> out;
    for (const HelpRow& row : rows) {
        const auto wrapped = font ? platform::wrap_page_text(*font, row.text) : std::vector<std::string>{row.text};
        for (std::size_t i = 0; i < wrapped.size(); ++i) out.push_back({wrapped[i], &row, i == 0});
    }
    return out;
}

void draw_skin_sprite(const Cockpit& cockpit, UiPainter& painter, std::string_view name, UiRect rect,
                      std::uint32_t argb) {
    // A name the skin does not have draws nothing, so an incomplete skin costs pictures and not
    // the screen.
    if (const auto sprite = find_sprite(cockpit.skin, name)) push_sprite(painter, *sprite, rect, unpack_argb(argb));
}

void draw_long_button(const Cockpit& cockpit, UiPainter& painter, float left, float right, float top,
                      std::string_view icon, std::uint8_t state) {
    static constexpr std::array<std::string_view, 3> kBack{"ccres_long_button_off", "ccres_long_button_normal",
                                                          "ccres_long_button_pressed"};
    static constexpr std::array<std::uint32_t, 3> kTint{0xFF808080, 0xFFF0F0F0, 0xFFFFFFFF};
    // States above 2 are drawn as pressed, which keeps the index inside both arrays.
    const std::size_t k = std::min<std::size_t>(state, 2);
    draw_skin_sprite(cockpit, painter, kBack[k], {left, top, right, top + 19.0f}, 0xFFFFFFFF);
    draw_skin_sprite(cockpit, painter, icon, {left + 10.0f, top + 2.0f, left + 40.0f, top + 17.0f}, kTint[k]);
}

// Corners are 8 units square and edges 5 thick. Edges run one unit into the right and bottom
// corners, so no seam shows there.
void draw_framed_box(const Cockpit& cockpit, UiPainter& painter, UiRect r) {
    const float x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
    struct Piece {
        std::string_view sprite;
        std::array<UiPoint, 4> corners;
    };
    // Corner points are listed in the order push_whole_sprite wants. The bottom edge lists its
    // outer side first and the left edge its inner side, which flips the shared edge sprites so
    // that the same side of the picture faces outward on opposite edges.
    const std::array<Piece, 8> pieces{{
        {"ccres_frame_corner_1", {{{x0, y0}, {x0 + 8, y0}, {x0 + 8, y0 + 8}, {x0, y0 + 8}}}},
        {"ccres_frame_corner_2", {{{x1 - 8, y0}, {x1, y0}, {x1, y0 + 8}, {x1 - 8, y0 + 8}}}},
        {"ccres_frame_corner_3", {{{x1 - 8, y1 - 8}, {x1, y1 - 8}, {x1, y1}, {x1 - 8, y1}}}},
        {"ccres_frame_corner_4", {{{x0, y1 - 8}, {x0 + 8, y1 - 8}, {x0 + 8, y1}, {x0, y1}}}},
        {"ccres_frame_edge_h", {{{x0 + 8, y0}, {x1 - 7, y0}, {x1 - 7, y0 + 5}, {x0 + 8, y0 + 5}}}},
        {"ccres_frame_edge_h", {{{x0 + 8, y1}, {x1 - 7, y1}, {x1 - 7, y1 - 5}, {x0 + 8, y1 - 5}}}},
        {"ccres_frame_edge_v", {{{x0 + 5, y0 + 8}, {x0, y0 + 8}, {x0, y1 - 7}, {x0 + 5, y1 - 7}}}},
        {"ccres_frame_edge_v", {{{x1 - 5, y0 + 8}, {x1, y0 + 8}, {x1, y1 - 7}, {x1 - 5, y1 - 7}}}},
    }};
    for (const Piece& piece : pieces)
        if (const auto sprite = find_sprite(cockpit.skin, piece.sprite)) push_whole_sprite(painter, *sprite, piece.corners);
}

// Wraps the text and keeps at most six lines. Longer text sets more and gets " ..." on the sixth
// line, which gives up words from its end until it fits.
HintLines hint_box_lines(const platform::BitmapFont& font, std::string_view text, float width) {
    HintLines out;
    out.lines = platform::wrap_text_lines(font, platform::TextRun{.text = std::string(text), .wrap = width});
    if (out.lines.size() <= 6) return out;
    out.lines.resize(6);
    out.more = true;
    std::vector<std::string> words;
    // A view into the sixth line, so the words are copied out before that line is overwritten.
    std::string_view rest = out.lines[5];
    for (std::size_t at = rest.find(' '); at != std::string_view::npos; at = rest.find(' ')) {
        words.emplace_back(rest.substr(0, at));
        rest.remove_prefix(at + 1);
    }
    words.emplace_back(rest);
    const auto joined = [&words](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += (i ? " " : "") + words[i];
        return s + " ...";
    };
    // Stops at one word even if that word is still too wide. The limit is 95 percent of the width:
    // for a width of 200 the line, dots included, may take 190.
    std::size_t n = words.size();
    while (n > 1 && platform::measure_text_width(font, joined(n)) > 0.95f * width) --n;
    out.lines[5] = joined(n);
    return out;
}

void draw_hint_box(Cockpit& cockpit, UiPainter& painter, double now, float x, float y, float width) {
    if (!cockpit.message) return;
    // Checked before message_hidden, so a hidden message also runs out and does not reappear
    // later.
    if (now - cockpit.message_ms > kMessageLifeMs) {
        cockpit.message.reset();
        return;
    }
    if (cockpit.message_hidden) return;
    const HintLines hint = painter.game_font ? hint_box_lines(*painter.game_font, *cockpit.message, width - 10.0f)
                                             : HintLines{{*cockpit.message}, false};
    const float n = static_cast<float>(hint.lines.size());
    const float t = std::round(line_height(painter.game_font) + 1.0f);
    const float o = hint.more ? 2.0f : 1.0f;
    const float h = std::floor(o * t * 0.5f) + (n + o) * t + 16.0f;
    flat_quad(painter, {x + 5.0f, y + 5.0f, x + width - 5.0f, y + h - 5.0f}, unpack_argb(0x80008000));
    draw_framed_box(cockpit, painter, {x, y, x + width, y + h});
    static constexpr std::array<std::uint32_t, 3> kTitles{1541, 3057, 6214};
    emit_text(painter, cockpit_text(cockpit, kTitles[std::min<std::size_t>(cockpit.message_kind, 2)]),
              {x + 8.0f, y + 9.0f}, 0xFFFFFFFF);
    float line_y = y + 9.0f + 1.5f * t;
    float last_y = line_y;
    for (const std::string& line : hint.lines) {
        emit_text(painter, line, {x + 8.0f, line_y}, 0xFFDCDCDC);
        // line_y already points past the line just drawn, so the key line below is placed from
        // this copy.
        last_y = line_y;
        line_y += t;
    }
    const auto help_key = cockpit.key_labels.find("CMD_HELP");
    // Without a label for the help key the line is left out, though the box keeps its height.
    if (hint.more && help_key != cockpit.key_labels.end())
        emit_text(painter, fill_caption_placeholder(cockpit_text(cockpit, 6208), help_key->second),
                  {x + 8.0f, last_y + 1.5f * t}, 0xFFFFFFFF);
}

void help_screen(Cockpit& cockpit, UiPainter& painter) {
    painter.anchor = {0.0f, 0.0f};
    // Opaque, so nothing of the mission shows around the centred page. It has to be drawn under
    // the corner anchor, before the switch to the centre.
    flat_quad(painter, whole_window(painter.screen), {0.0f, 0.0f, 0.0f, 1.0f});
    painter.anchor = {0.5f, 0.5f};
    std::optional<UiPoint> p;
    if (cockpit.pointer) {
        const auto [sx, sy] = ui_scale(painter.screen);
        p = screen_to_ui(painter.screen, {(*cockpit.pointer)[0] * sx, (*cockpit.pointer)[1] * sy});
    }
    const double now = cockpit.clock_ms;
    // Blinks with the cockpit clock, so that a picture of the screen is the same every time.
    const bool blink = now >= 0.0 && static_cast<std::uint64_t>(std::floor(now / 250.0)) % 2 == 0;
    draw_help_tabs(cockpit, painter, p, blink);
    flat_quad(painter, {7.0f, 29.0f, 632.0f, 449.0f}, unpack_argb(0xFF004000));
    draw_framed_box(cockpit, painter, {2.0f, 24.0f, 637.0f, 454.0f});
    HelpState& help = cockpit.help;
    const std::size_t tab = static_cast<std::size_t>(std::min<std::uint64_t>(help.tab, 2));
    // One line per frame at most, however late the frame is, because the timer restarts at now.
    // The repeat lasts as long as held_since is set, even if the pointer has left the button.
    if (help.held_since && now - *help.held_since >= kScrollRepeatMs) {
        help.held_since = now;
        help.pos[tab] = help.held_dir == 1 ? step_down(help.pos[tab], help.max) : step_up(help.pos[tab], help.max);
    }
    draw_help_lines(cockpit, painter);
    draw_help_bottom(cockpit, painter, p, blink);
}

bool help_screen_click(HelpState& help, UiPoint point, double now) {
    const float x = point[0], y = point[1];
    // False tells the caller to close the screen. Every other click answers true, including one
    // that hits nothing.
    if (x >= 593.0f && x < 638.0f && y >= 2.0f && y < 23.0f) return false;
    const std::size_t tab = static_cast<std::size_t>(std::min<std::uint64_t>(help.tab, 2));
    if (y >= 2.0f && y < 23.0f) {
        for (std::uint64_t i = 0; i < 3; ++i)
            if (x >= kTabX[i] && x < kTabX[i] + 195.0f) select_tab(help, i);
    } else if (y >= 458.0f && y < 477.0f && x >= 531.0f && x < 581.0f) {
        // The click itself moves one line, and the time stored with it makes the first repeat wait
        // 50 ms.
        help.pos[tab] = step_up(help.pos[tab], help.max);
        help.held_since = now;
        help.held_dir = 0;
    } else if (y >= 458.0f && y < 477.0f && x >= 581.0f && x < 631.0f) {
        help.pos[tab] = step_down(help.pos[tab], help.max);
        help.held_since = now;
        help.held_dir = 1;
    }
    return true;
}

void help_screen_scroll(HelpState& help, std::int64_t steps) {
    std::uint64_t& pos = help.pos[static_cast<std::size_t>(std::min<std::uint64_t>(help.tab, 2))];
    constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
    // Takes the absolute value without negating the smallest integer, which would overflow: -3
    // becomes 2 + 1 = 3.
    const std::uint64_t size = steps < 0 ? static_cast<std::uint64_t>(-(steps + 1)) + 1 : static_cast<std::uint64_t>(steps);
    // Two lines per wheel step, held at the largest value when doubling would overflow. The next
    // two lines guard the subtraction and the addition in the same way before the clamp to max.
    const std::uint64_t lines = size > kTop / 2 ? kTop : 2 * size;
    if (steps < 0) pos = pos > lines ? pos - lines : 0;
    else pos = pos > kTop - lines ? kTop : pos + lines;
    pos = std::min(pos, help.max);
}

bool help_screen_key(HelpState& help, std::string_view key) {
    std::uint64_t& pos = help.pos[static_cast<std::size_t>(std::min<std::uint64_t>(help.tab, 2))];
    // Steps round the three tabs. Going left adds 2 instead of subtracting 1, so tab 0 leads to 2
    // without an unsigned wrap.
    if (key == "Tab" || key == "Right") select_tab(help, (help.tab + 1) % 3);
    else if (key == "Left") select_tab(help, (help.tab + 2) % 3);
    else if (key == "Down") pos = step_down(pos, help.max);
    else if (key == "Up") pos = step_up(pos, help.max);
    else return false;
    return true;
}

bool objectives_screen(Cockpit& cockpit, UiPainter& painter, const Play& play, double now) {
    if (!cockpit.objectives_open) return false;
    if (cockpit.objectives_auto_close) {
        // The seven seconds count from the first frame drawn, not from the moment of opening, so a
        // slow start does not shorten the display. Without objectives_auto_close the page stays
        // until something else closes it.
        if (cockpit.objectives_just_opened) {
            cockpit.objectives_ms = now;
            cockpit.objectives_just_opened = false;
        } else if (now - cockpit.objectives_ms > kObjectivesAutoCloseMs) {
            cockpit.objectives_open = false;
            cockpit.objectives_auto_close = false;
            return false;
        }
    }
    painter.anchor = {0.0f, 0.0f};
    flat_quad(painter, whole_window(painter.screen), {0.0f, 0.0f, 0.0f, 0.6f});
    painter.anchor = {0.5f, 0.0f};
    centred_menu_text(painter, cockpit_text(cockpit, 3062), 80.0f, 0xFF00FF00);
    // Without a progression just the heading appears, and the page still counts as open.
    if (!play.progression) return true;
    const auto& states = play.progression->progress.objectives;
    const auto& texts = play.progression->objective_texts;
    // States and texts are paired by index, so the shorter list sets the count.
    const std::size_t count = std::min(states.size(), texts.size());
    float needed = 0.0f, exempt = 0.0f;
    bool any_exempt = false;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& o = states[i];
        std::uint32_t label = 1015, colour = 0xFF787878;
        if (o.state == 1) label = 1014, colour = 0xFFEBEBEB;
        else if (o.state == 0xFF) label = 1027, colour = 0xFFFF6464;
        // Each group has its own counter, so both fill without gaps however the objectives are
        // mixed. Needed ones start at 110 and exempt ones at 290, 20 apart: the second exempt
        // objective stands at 310.
        const float y = o.exempt ? 290.0f + 20.0f * exempt++ : 110.0f + 20.0f * needed++;
        any_exempt = any_exempt || o.exempt;
        centred_menu_text(painter, texts[i] + " : " + cockpit_text(cockpit, label), y, colour);
    }
    if (any_exempt) {
        const std::string title = cockpit_text(cockpit, 3061);
        const float w = std::round(width_in(painter.menu_font, title));
        emit_menu_text(painter, title, {320.0f - std::floor(w * 0.5f), 260.0f}, 0xFF00FF00);
    }
    const auto key = cockpit.key_labels.find("CMD_PILOT_MISSION_OBJ");
    const std::string label = key == cockpit.key_labels.end() ? std::string("Esc") : key->second;
    centred_menu_text(painter, fill_caption_placeholder(cockpit_text(cockpit, 1017), label), 450.0f, 0xFFFFFFFF);
    return true;
}

}  // namespace halvore::world
