/*
 * Turns the shell's state at one moment into quads and text runs for the window. For the main
 * screen the state is first made into a menu layout, then a drawer places the background, title,
 * rows and button bar, and the wipe and pointer go on top before the whole is shifted to its place
 * in the window. Blinking and animation come from the times held in the shell, so drawing changes
 * nothing there and the same state gives the same picture. The notice box and version text are
 * built by separate calls with the same view. The font refresh stands apart: it loads files and
 * updates the fonts it is given.
 */
#include "world/shell/frame.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/arith.hpp"
#include "world/shell/font.hpp"
#include "world/shell/controls.hpp"
#include "world/shell/menu.hpp"

namespace halvore::world {
namespace {

using platform::TextAlign;
using Kind = ShellWidgetId::Kind;
using Names = std::array<std::string_view, 3>;

// Pictures by widget state: 0 highlighted, 1 normal, 2 off or disabled.
constexpr Names kLamp{"lamp_highlight", "lamp_normal", "lamp_off"};
constexpr Names kLamp1{"lamp1_highlight", "lamp1_normal", "lamp1_off"};
constexpr Names kTile{"tile_highlight", "tile", "tile_disabled"};
constexpr Names kStub{"stub_on", "stub_normal", "stub_off"};
constexpr Names kTileNoText{"tile_not_text_highlight", "tile_not_text", "tile_not_text_disabled"};
constexpr Names kLeftArrow{"arrow_left_on_selected", "arrow_left_off_active", "arrow_left_disable_active"};
constexpr Names kRightArrow{"arrow_right_on_selected", "arrow_right_off_active", "arrow_right_disable_active"};
// These endings are joined to a button's picture name and keep the same state order as the other
// tables, so one state number serves them all.
constexpr Names kButtonSuffix{"_on_selected", "_off_active", "_disable_active"};
constexpr std::array<std::uint32_t, 3> kCaption{kCaptionWhite, kCaptionGreen, kCaptionGrey};

constexpr Rgba kBlack{0.0f, 0.0f, 0.0f, 1.0f};
constexpr Rgba kSliderBar{50.0f / 255.0f, 200.0f / 255.0f, 50.0f / 255.0f, 128.0f / 255.0f};
constexpr Rgba kNoticeBack{0.0f, 0.0f, 0.0f, 208.0f / 255.0f};
constexpr Rgba kNoticeLine{70.0f / 255.0f, 160.0f / 255.0f, 70.0f / 255.0f, 1.0f};
constexpr std::array<float, 4> kNoticeText{1.0f, 220.0f / 255.0f, 140.0f / 255.0f, 1.0f};

// Floor keeps the steps equally long on both sides of zero, where truncation would make the one
// around zero twice as long. A count of 1.2 gives step 1, odd; -0.4 gives -1, also odd; 2.4 gives
// 2, even.
bool odd_step(double steps) { return (platform::saturate_cast<std::int64_t>(std::floor(steps)) & 1) != 0; }

struct Blinks {
    bool blink = false;  // the focus's 250 ms beat
    bool fast = false;   // 125 ms, for a key being captured
    bool press = false;  // 125 ms from the focus, while a widget is held
};

// The focus beat starts at the moment of focus, so a newly focused widget holds its first look for
// a full 250 ms. With now at 1300 and the focus taken at 1000, 300 / 250 gives step 1, so blink is
// true; 1300 / 125 gives step 10, so fast is false.
Blinks blinks(const Shell& shell) {
    const double since_focus = shell.now - shell.focus_time;
    return {.blink = odd_step(since_focus / 250.0),
            .fast = odd_step(shell.now / 125.0),
            .press = !shell.pressed.is_none() && odd_step(since_focus / 125.0)};
}

// Disabled wins over focused, so a focused widget that is off still shows its disabled picture.
// The result indexes the three-entry tables above.
int widget_state(bool focused, bool enabled) { return !enabled ? 2 : focused ? 0 : 1; }
// The even beat gives 0, the highlighted picture, so a blink begins lit when the focus arrives.
int beat(bool odd) { return odd ? 1 : 0; }

void untextured_quad(UiPainter& painter, UiRect r, Rgba colour) {
    push_ui_quad(painter, 0, {{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}}, {}, 0, 0,
                 colour);
}

// One screen's drawing: the menu's frame L, R, T and the shell's state.
struct ScreenDrawer {
    // The painter, shell and menu are borrowed, so a drawer must not outlive the call that builds
    // the frame.
    ShellPainter& p;
    const Shell& shell;
    const ShellMenu& menu;
    Blinks b;
    float L = 0, R = 0, T = 0;

    // The second x may lie to the left of the first: pieces on the right side are given from their
    // outer edge inwards, as in R to R - 59.
    void from(std::string_view name, float a, float z, float y) { push_skin_element(p, name, a, z, y); }
    // The right end is 59 units wide while the tiles beside it stop at R - 58, so the two overlap
    // by one unit and leave no gap. The state is used as an index unchecked and must be 0, 1 or 2.
    void ends(const Names& family, int state, float y) {
        from(family[state], L, L + 58, y);
        from(family[state], R, R - 59, y);
    }
    void centred(std::string_view text, float y, std::uint32_t argb) {
        push_row_text(p, text, (L + R) / 2, TextAlign::Centre, y, argb);
    }

    void background();
    void title_bar();
    void tab_slots(std::size_t row, const ShellRow& tabs);
    void row(std::size_t i, const ShellRow& r);
    void arrows_row(std::size_t i, const ShellRow& r, int s);
    void checkbox_row(const ShellRow& r, bool focused, int s);
    void key_row(const ShellRow& r, bool focused, int s);
    void button_bar();
};

// Six pieces tile the 640 x 480 space: four quarters fill x from 0 to 512, and the two halves of
// "side" fill the rest. Sources are given as x, y, width, height but targets as left, top, right,
// bottom, so the numbers cannot be swapped between them. 256 source rows are squeezed into 240
// units.
void ScreenDrawer::background() {
    struct Piece {
        std::string_view name;
        UiBox source;
        UiRect target;
    };
    static constexpr Piece kPieces[] = {
        {"lu", {0, 0, 256, 256}, {0, 0, 256, 240}},       {"ru", {0, 0, 256, 256}, {256, 0, 512, 240}},
        {"ld", {0, 0, 256, 256}, {0, 240, 256, 480}},     {"rd", {0, 0, 256, 256}, {256, 240, 512, 480}},
        {"side", {0, 0, 128, 256}, {512, 0, 640, 240}},   {"side", {128, 0, 128, 256}, {512, 240, 640, 480}}};
    const auto& names = p.menu_textures->textures.names;
    for (const Piece& piece : kPieces) {
        const auto it = names.find(fmt::format("{}_{}", menu.background, piece.name));
        if (it != names.end()) push_page_picture(p, it->second, piece.source, piece.target);
    }
}

// Without a tab row the title is centred over the full width; with one, the first tab row is drawn
// inside the bar and the title gets what is left of it.
void ScreenDrawer::title_bar() {
    const auto tabs = std::find_if(menu.rows.begin(), menu.rows.end(), [](const ShellRow& r) { return r.style == RowStyle::Tabs; });
    from("title_ending_on", L, L + 58, T);
    if (tabs == menu.rows.end()) {
        from("title_ending_on", R, R - 59, T);
        from("tile_highlight", L + 58, R - 58, T);
        centred(menu.title, T, kCaptionWhite);
        return;
    }
    from("title_not_text_ending_on", R, R - 59, T);
    tab_slots(static_cast<std::size_t>(tabs - menu.rows.begin()), *tabs);
    // The left edge of the first tab. With R = 500 and three tabs it is 500 - 58 - 102 = 340; the
    // stub then runs from 340 to 322 and the title's tile ends at 323, one unit under the stub.
    const float x = R - 58 - 34 * static_cast<float>(tabs->slots.size());
    from("stub_on", x, x - 18, T);
    from("tile_highlight", L + 58, x - 17, T);
    push_row_text(p, menu.title, (L + 58 + x - 17) / 2, TextAlign::Centre, T, kCaptionWhite);
}

void ScreenDrawer::tab_slots(std::size_t row, const ShellRow& tabs) {
    const std::size_t n = tabs.slots.size();
    for (std::size_t i = 0; i < n; ++i) {
        const TabSlot& slot = tabs.slots[i];
        const bool focused = shell.focus == ShellWidgetId::slot(row, i);
        // The current tab stays on while focused; another focused tab turns on only on the odd
        // beat, so the two remain distinguishable.
        const bool on = focused ? (slot.current || b.blink) : slot.current;
        // Focus takes precedence over the alert look, so an alert is not shown on a tab while it
        // has the focus.
        const std::string_view look = focused ? "selected" : slot.alert ? "alert" : "active";
        // Tabs are packed against the right side: with R = 500 and three tabs they start at 340,
        // 374 and 408, and the last ends at 442, which is R - 58.
        const float x = R - 58 - 34 * static_cast<float>(n - i);
        push_skin_element_cut(p, fmt::format("{}_{}_{}", slot.name, on ? "on" : "off", look), x, x + 34, T, 34);
    }
}

void ScreenDrawer::row(std::size_t i, const ShellRow& r) {
    // The kind is tested along with the number, since the number alone does not tell a row from
    // another widget.
    const bool focused = shell.focus.is_row_part() && shell.focus.a == i;
    const int s = widget_state(focused, r.enabled);
    const float y = r.y;
    switch (r.style) {
        // Already drawn by title_bar, so drawing it here would put the tabs on the screen twice.
        case RowStyle::Tabs: return;
        case RowStyle::Plain: {
            // Only the pictures blink; the caption below is coloured by the plain state and so
            // stays steadily white while the row is focused.
            const int picture = focused && r.enabled ? beat(b.blink) : s;
            ends(kLamp, picture, y);
            from(kTile[picture], L + 58, R - 58, y);
            break;
        }
        case RowStyle::Arrows:
        case RowStyle::Slider: arrows_row(i, r, s); break;
        case RowStyle::Checkbox: checkbox_row(r, focused, s); break;
        // Returns instead of breaking because key_row writes its own two texts and must not get
        // the centred caption as well.
        case RowStyle::KeyRow: key_row(r, focused, s); return;
    }
    centred(r.caption, y, kCaption[s]);
}

// The pieces overlap by one unit where they meet. With L = 100 and R = 500 the left arrow covers
// 158 to 192, its stub 191 to 208, the tile 207 to 391, the right stub 390 to 408 and the right
// arrow 407 to 442.
void ScreenDrawer::arrows_row(std::size_t i, const ShellRow& r, int s) {
    const float y = r.y;
    ends(kLamp1, s, y);
    int left = 1, right = 1;
    // Focus on the row itself lights the two arrows in turn. Focus on one arrow lights that one
    // steadily, and it flickers on the faster beat only while a widget is held.
    if (shell.focus == ShellWidgetId::row(i)) {
        left = b.blink ? 0 : 1;
        right = b.blink ? 1 : 0;
    } else if (shell.focus == ShellWidgetId::left_arrow(i)) {
        left = beat(b.press);
    } else if (shell.focus == ShellWidgetId::right_arrow(i)) {
        right = beat(b.press);
    }
    // This must follow the beats above, so that an arrow with nothing to do looks disabled even
    // when it has the focus.
    if (!r.left_action) left = 2;
    if (!r.right_action) right = 2;
    from(kLeftArrow[left], L + 58, L + 92, y);
    from(kRightArrow[right], R - 93, R - 58, y);
    from(kStub[s], L + 91, L + 108, y);
    from(kStub[s], R - 92, R - 110, y);
    from(kTile[s], L + 107, R - 109, y);
    if (r.style == RowStyle::Slider) {
        const float start = L + 107;
        // The bar's length is cut to whole units: with L = 100 and R = 500 the track is 184 units,
        // so a fraction of 0.3 gives 55 and the bar ends at 262. A fraction of 1 ends it exactly
        // at the tile's edge.
        const float end = start + std::trunc((R - 109 - start) * r.fraction);
        untextured_quad(p.ui, {start, y + 4, end, y + 21}, kSliderBar);
    }
}

void ScreenDrawer::checkbox_row(const ShellRow& r, bool focused, int s) {
    const float y = r.y;
    ends(kLamp1, s, y);
    std::string_view light;
    // On the even beat the focused light is the same picture as the unfocused one, green on or red
    // normal, so the light does not jump when the focus arrives; the odd beat brings the other
    // picture of the same colour.
    if (focused && r.enabled)
        light = r.checked ? (b.blink ? "green_light_normal" : "green_light_on") : (b.blink ? "red_light_on" : "red_light_normal");
    else
        light = !r.enabled ? "light_neytral" : r.checked ? "green_light_on" : "red_light_normal";
    from(light, L + 58, L + 92, y);
    from(kTileNoText[s], R - 58, R - 93, y);
    from(kStub[s], L + 91, L + 108, y);
    from(kStub[s], R - 92, R - 110, y);
    from(kTile[s], L + 107, R - 109, y);
}

void ScreenDrawer::key_row(const ShellRow& r, bool focused, int s) {
    const float y = r.y;
    const bool lit = focused && r.enabled;
    // Capturing comes first and uses the fast beat for picture and text alike. On a row that is
    // merely focused the picture blinks but the text stays white.
    const int picture = r.capturing ? beat(b.fast) : lit ? beat(b.blink) : s;
    const int text = r.capturing ? beat(b.fast) : lit ? 0 : s;
    // In double: 0.65 in single precision would put the split of a 440-unit row one unit short.
    const float x = L + static_cast<float>(std::trunc(static_cast<double>(R - L) * 0.65));
    // The split point x divides the row into caption and keys. With L = 100 and R = 540 it is 386:
    // the left tile ends at 369, the stubs fill 368 to 403, and the right tile runs from 403 to
    // 482.
    ends(kLamp, picture, y);
    from(kTile[picture], L + 58, x - 17, y);
    from(kTile[picture], x + 17, R - 58, y);
    from(kStub[picture], x, x - 18, y);
    from(kStub[picture], x, x + 17, y);
    push_row_text(p, r.caption, L + 60, TextAlign::Left, y, kCaption[text]);
    // The red for missing keys overrides the state's colour, even in a disabled or capturing row.
    push_row_text(p, r.keys, x + 19, TextAlign::Left, y, r.no_keys ? kNoKeysRed : kCaption[text]);
}

void ScreenDrawer::button_bar() {
    if (!menu.buttons) return;
    const float y = menu.bar_top;
    const auto& [left, right] = *menu.buttons;
    const float nl = static_cast<float>(left.size()), nr = static_cast<float>(right.size());
    from("title_not_text_ending_off", L, L + 58, y);
    from("title_not_text_ending_off", R, R - 59, y);
    // The filler spans the space between the two button lists. With L = 100, R = 540, two buttons
    // on the left and one on the right it runs from 224 to 448.
    from(kTileNoText[1], L + 58 + 33 * nl, R - 58 - 34 * nr, y);
    const auto draw = [&](const ShellButton& button, std::size_t list, std::size_t i, float x) {
        const bool focused = shell.focus == ShellWidgetId::button(list, i);
        // A button without an action shows as disabled even when it is focused.
        const int state = !button.action ? 2 : focused ? beat(b.blink) : 1;
        from(fmt::format("{}{}", button.picture, kButtonSuffix[state]), x, x + 34, y);
    };
    // Left buttons are 34 wide but step by 33, so neighbours share one unit; right buttons step by
    // the full 34 and count from the right edge inwards, so index 0 is the rightmost.
    for (std::size_t i = 0; i < left.size(); ++i) draw(left[i], 0, i, L + 58 + 33 * static_cast<float>(i));
    for (std::size_t i = 0; i < right.size(); ++i) draw(right[i], 1, i, R - 58 - 34 * static_cast<float>(i + 1));
    if (const auto status = controls_status_text(shell)) centred(*status, y + 31, kCaptionWhite);
}

// Each caller returns an empty result when this is false, before any scale is worked out from the
// area. A NaN size fails too, because comparing it gives false.
bool has_area(const ShellView& view) { return view.area[0] > 0.0f && view.area[1] > 0.0f; }

// Window fractions to interface units.
UiPoint fraction_to_shell(const ShellView& view, float fx, float fy) {
    // Going through window pixels makes the fractions span the whole window and not just the
    // interface area: 0.5 of an 800-pixel width is pixel 400.
    return window_to_shell_coords(view, {fx * view.window[0], fy * view.window[1]});
}

// A running transition decides the overlay; otherwise a choice already made keeps the whole window
// black, so the menu does not show again after the wipe. With neither, nothing is drawn.
void push_overlay(ShellPainter& p, const Shell& shell) {
    std::vector<WipeCell> cells;
    if (shell.transition_start)
        cells = wipe_cells(shell.transition_cover, shell.sweep_y, shell.sweep_x, shell.now - *shell.transition_start);
    else if (shell.choice)
        cells.push_back({0.0f, 0.0f, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}});
    for (const WipeCell& c : cells) {
        const std::array<UiPoint, 4> corners{fraction_to_shell(p.view, c.x0, c.y0), fraction_to_shell(p.view, c.x1, c.y0),
                                             fraction_to_shell(p.view, c.x1, c.y1), fraction_to_shell(p.view, c.x0, c.y1)};
        std::array<Rgba, 4> colours{};
        // The alphas follow the order of the corners above, clockwise from the top left, which is
        // also the order wipe_cells fills them in.
        for (std::size_t k = 0; k < 4; ++k) colours[k] = {0.0f, 0.0f, 0.0f, c.alphas[k]};
        push_gradient_quad(p.ui, 0, corners, colours);
    }
}

void push_pointer(ShellPainter& p, double now, UiPoint at) {
    const auto& names = p.menu_textures->textures.names;
    const auto page = names.find("new_ui1");
    if (page == names.end()) return;
    const std::int64_t step = platform::saturate_cast<std::int64_t>(std::floor(now / 150.0));
    // Four frames of 150 ms each; at 500 ms the step is 3 and the source starts at x = 48. The
    // second remainder keeps the frame in 0 to 3 for a negative step, since % keeps the sign.
    const auto frame = static_cast<float>(((step % 4) + 4) % 4);
    push_page_picture(p, page->second, {16 * frame, 0, 16, 16}, {at[0], at[1], at[0] + 16, at[1] + 16});
}

}  // namespace

ShellFrame build_shell_screen(const Shell& shell, const MenuTextures& textures, const platform::BitmapFont& font,
                              const ShellView& view, std::optional<UiPoint> pointer) {
    if (!has_area(view)) return {};
    const ShellMenu menu = build_shell_menu(shell);
    ShellPainter p = new_shell_painter(textures, &font, view);
    ScreenDrawer draw{.p = p, .shell = shell, .menu = menu, .b = blinks(shell), .L = menu.left, .R = menu.right, .T = menu.top};
    draw.background();
    draw.title_bar();
    for (std::size_t i = 0; i < menu.rows.size(); ++i) draw.row(i, menu.rows[i]);
    draw.button_bar();
    // Quads pushed from here on take layer 3, and the pointer comes after the overlay so that a
    // wipe does not cover it.
    p.ui.layer = 3;
    push_overlay(p, shell);
    if (pointer) push_pointer(p, shell.now, *pointer);
    // Must stay after the last push, because a quad added later would miss the shift into the
    // window.
    move_by_offset(p.ui.batches, view);
    return {.batches = std::move(p.ui.batches), .texts = std::move(p.texts), .game_texts = {}};
}

// The text is right-aligned at x = 590 in interface units, so a longer one grows to the left.
platform::TextRun shell_version_text(std::string_view text, const ShellView& view) {
    return {.text = std::string(text),
            .wrap = std::nullopt,
            .anchor = window_pixel_to_ndc(view, shell_to_window_coords(view, {590.0f, 41.0f})),
            .colour = {70.0f / 255.0f, 160.0f / 255.0f, 70.0f / 255.0f, 1.0f},
            .scale = shell_layout_size(view).ui_scale,
            .align = TextAlign::Right};
}

// The box stands on y = 438 and grows upwards with its text, but loses lines from the end where it
// would run into the menu.
NoticeBox build_notice_box(std::string_view notice, const ShellMenu& menu, const platform::BitmapFont& font,
                           const ShellView& view) {
    if (!has_area(view)) return {};
    const float u = shell_layout_size(view).ui_scale;
    const auto [e, c] = shell_view_scale(view);
    float lowest = menu.top;
    for (const ShellRow& r : menu.rows) lowest = std::max(lowest, r.y);
    // The status text sits 31 units below the top of the bar, so the notice has to clear that line
    // too.
    if (menu.buttons) lowest = std::max(lowest, menu.bar_top + 31);

    // 514 is the box's width of 530 less 8 units on either side, scaled to pixels because the text
    // is measured there.
    const platform::TextRun wrapping{.text = std::string(notice), .wrap = 514.0f * e, .anchor = {}, .colour = {},
                                     .scale = u, .align = TextAlign::Left};
    std::vector<std::string> lines = platform::wrap_text_lines(font, wrapping);
    const float pitch = font.line_height * u / c;
    // The room left under the lowest line, less its height of 25, a gap of 8 and 16 of padding.
    // With the lowest line at 300 and a pitch of 16, 89 / 16 gives 5 lines. A room of zero or less
    // still keeps one line of the text.
    const auto room = platform::saturate_cast<std::int64_t>(std::floor((438.0f - (lowest + 25 + 8) - 16) / pitch));
    const auto keep = static_cast<std::size_t>(std::clamp<std::int64_t>(room, 1, static_cast<std::int64_t>(lines.size())));
    lines.resize(std::min(lines.size(), keep));

    const float height = pitch * static_cast<float>(lines.size()) + 16;
    const float top = 438 - height;
    UiPainter painter = new_ui_painter({view.area[0], view.area[1], view.stretch}, nullptr, nullptr);
    painter.anchor = {0.0f, 0.0f};
    untextured_quad(painter, {56, top, 586, 438}, kNoticeBack);
    untextured_quad(painter, {56, top, 586, top + 1}, kNoticeLine);
    untextured_quad(painter, {56, 437, 586, 438}, kNoticeLine);
    move_by_offset(painter.batches, view);

    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
    // The offset is added by hand because move_by_offset shifted only the quads. Rounding puts the
    // text on a whole pixel.
    const UiPoint pixel{std::round(view.offset[0] + 64 * e), std::round(view.offset[1] + (top + 8) * c)};
    return {.batches = std::move(painter.batches),
            .text = {.text = std::move(joined), .wrap = std::nullopt, .anchor = window_pixel_to_ndc(view, pixel),
                     .colour = kNoticeText, .scale = u, .align = TextAlign::Left}};
}

// Builds the fade as quads with an alpha at each corner. Every cell climbs through levels 0 to 15,
// and a sweep makes cells start later the farther they lie from the starting side; without a sweep
// on either axis they all change together.
std::vector<WipeCell> wipe_cells(bool cover, std::uint8_t sweep_y, std::uint8_t sweep_x, double elapsed_ms) {
    // Eight cells of four units along each axis of a 32-unit span, a one-unit band between
    // neighbours: the grid points and the cell each belongs to.
    struct Point {
        float at;
        int cell;
    };
    std::array<Point, 16> grid{};
    for (int k = 0; k < 8; ++k) {
        // Cell 1 spans 4.5 to 7.5, and the strip from 3.5 to 4.5 has corners from cells 0 and 1,
        // so the alpha blends across it. The first and last points are pulled out to 0 and 32 to
        // reach the window's edges.
        grid[2 * k] = {k == 0 ? 0.0f : 4.0f * static_cast<float>(k) + 0.5f, k};
        grid[2 * k + 1] = {k == 7 ? 32.0f : 4.0f * static_cast<float>(k) + 3.5f, k};
    }
    const bool along_y = sweep_y == 0 || sweep_y == 1, along_x = sweep_x == 0 || sweep_x == 1;
    // The last cell lags 14 steps for each swept axis and needs 15 more to reach full level: 43
    // steps for two axes, 29 for one and 15 for none. No limit may be lower, or the wipe would
    // stop unfinished.
    const std::int64_t limit = along_y && along_x ? 45 : along_y ? 29 : along_x ? 31 : 15;
    const std::int64_t g =
        std::clamp<std::int64_t>(platform::saturate_cast<std::int64_t>(std::floor(elapsed_ms / 33.333333333333336)), 0, limit);
    // Mode 0 starts at cell 0 and mode 1 at cell 7, each next cell two steps later; any other
    // value leaves the axis without a sweep.
    const auto offset = [](int i, std::uint8_t mode) -> std::int64_t { return mode == 0 ? -2 * i : mode == 1 ? 2 * i - 14 : 0; };
    const auto alpha = [&](int xi, int yi) {
        // At step 10 with mode 0 on x alone, cell 3 has level 10 - 6 = 4, so its alpha is 4 / 15
        // when covering and 11 / 15 when uncovering.
        const auto level = static_cast<float>(std::clamp<std::int64_t>(g + offset(xi, sweep_x) + offset(yi, sweep_y), 0, 15));
        return cover ? level / 15.0f : (15.0f - level) / 15.0f;
    };
    std::vector<WipeCell> cells;
    for (std::size_t y = 0; y + 1 < grid.size(); ++y)
        for (std::size_t x = 0; x + 1 < grid.size(); ++x) {
            const Point &x0 = grid[x], &x1 = grid[x + 1], &y0 = grid[y], &y1 = grid[y + 1];
            const std::array<float, 4> alphas{alpha(x0.cell, y0.cell), alpha(x1.cell, y0.cell), alpha(x1.cell, y1.cell),
                                              alpha(x0.cell, y1.cell)};
            // Fully clear quads are left out, so the list is empty at the start of a cover and at
            // the end of an uncover.
            if (std::all_of(alphas.begin(), alphas.end(), [](float a) { return a == 0.0f; })) continue;
            cells.push_back({x0.at / 32.0f, y0.at / 32.0f, x1.at / 32.0f, y1.at / 32.0f, alphas});
        }
    return cells;
}

std::vector<std::string> refresh_shell_fonts(const std::filesystem::path& game, const ShellView& view, ShellFonts& fonts) {
    const ShellLayout layout = shell_layout_size(view);
    const std::array<std::uint32_t, 2> size{layout.width, layout.height};
    // Makes the call cheap enough to repeat: files are read only when the layout size differs from
    // the one last tried.
    if (fonts.loaded_size == size) return {};
    constexpr std::array<std::string_view, 2> kKeys{"MENU_FONT", "GAME_FONT"};
    std::vector<std::string> failures;
    for (std::size_t slot = 0; slot < kKeys.size(); ++slot) {
        auto font = load_menu_fonts(game, kKeys[slot], layout.width, layout.height);
        if (font)
            fonts.slots[slot] = std::move(*font);
        else
            failures.push_back(fmt::format("no {}: {}", kKeys[slot], font.error().one_line()));
    }
    // Recorded even after a failure, so a missing font is reported once for a size and not on each
    // call. A slot that failed keeps the font it had.
    fonts.loaded_size = size;
    return failures;
}

}  // namespace halvore::world
