/*
 * Draws the menu over a running mission with its save-slot dialog, answers clicks and typing for
 * both, and builds the matrices for model previews. game_menu_frame dims the window, paints the
 * panel in the centred space, then draws the dialog page if cockpit.slot_dialog is set and the
 * menu page otherwise. Hovering and clicking test the same row constants, with item_rect serving
 * both for the menu. game_menu_slot_click and game_menu_input change the SlotDialog in place, so
 * the next frame shows the new choice or name.
 */
#include "world/cockpit/game_menu.hpp"

#include <algorithm>
#include <cmath>

#include "platform/math.hpp"
#include "platform/text.hpp"
#include "world/cockpit/help.hpp"

namespace halvore::world {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kGreen = 0xFF80FF80;
constexpr std::uint32_t kGrey = 0xFF808080;
constexpr std::array<std::uint32_t, 4> kItemText{3080, 3081, 3082, 3083};
constexpr float kLeft = 210.0f, kRight = 430.0f;
// Rows are 25 apart but their sprites 19 high, so the gap under a strip still belongs to its row.
// The fifth row covers 310 to 335, past the usual panel bottom of 325, which is why the panel
// grows by 25 for it.
constexpr float kItemTop = 210.0f, kItemHeight = 25.0f;
constexpr float kSlotTop = 202.0f, kSlotHeight = 21.0f;
constexpr UiRect kConfirm{210.0f, 360.0f, 430.0f, 385.0f};
constexpr UiRect kCancel{210.0f, 385.0f, 430.0f, 410.0f};
constexpr std::size_t kNameLimit = 16;
// The program's fifth row, below the four and the panel grown to hold it.
constexpr float kAgainGrowth = 25.0f;
constexpr std::string_view kAgainLabel = "Play the mission again";

// Left and top edges count as inside, right and bottom do not, so a pointer on the border of two
// rows lights just one. Without a pointer nothing is inside.
bool inside(const std::optional<UiPoint>& p, UiRect r) {
    return p && (*p)[0] >= r.left && (*p)[0] < r.right && (*p)[1] >= r.top && (*p)[1] < r.bottom;
}

void flat(UiPainter& painter, UiRect r, Rgba colour) {
    push_ui_quad(painter, 0, {{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}}, {}, 0, 0,
                 colour);
}

float width_of(const UiPainter& painter, std::string_view text) {
    return painter.game_font ? platform::measure_text_width(*painter.game_font, text) : 0.0f;
}

float line_height(const UiPainter& painter) { return painter.game_font ? painter.game_font->line_height : 0.0f; }

// Centres a line of text in a 19-unit strip and keeps it on a whole unit: a line height of 14
// gives floor(2.5) = 2.
float text_drop(const UiPainter& painter) { return std::floor((19.0f - std::round(line_height(painter))) / 2.0f); }

// Training blocks rows 1 and 2; the fifth row stays enabled there.
bool item_enabled(const Play& play, std::uint8_t item) { return !(play.training && (item == 1 || item == 2)); }

UiRect item_rect(std::uint8_t item) {
    const float top = kItemTop + kItemHeight * static_cast<float>(item);
    return {kLeft, top, kRight, top + kItemHeight};
}

std::size_t code_points(std::string_view text) {
    std::size_t n = 0;
    // Each step is at least one byte, so a character reported with size 0 cannot hold the loop
    // forever.
    for (std::size_t at = 0; at < text.size(); ++n) at += std::max<std::size_t>(platform::utf8_char_at(text, at).size, 1);
    return n;
}

// ASCII letters and digits, and beyond ASCII the letters and numbers of the scripts a name is
// typed in; punctuation, symbols, spaces, controls, surrogates and private use are left out.
bool name_character(std::uint32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (c < 0xC0 || c == 0xD7 || c == 0xF7) return false;
    if (c >= 0x2000 && c <= 0x2BFF) return false;   // punctuation, symbols, arrows, shapes
    if (c >= 0x3000 && c <= 0x303F) return false;   // CJK punctuation
    if (c >= 0xD800 && c <= 0xF8FF) return false;   // surrogates and private use
    if (c >= 0xFE00 && c <= 0xFE6F) return false;   // variation selectors, small forms
    if (c >= 0xFF00 && c <= 0xFF0F) return false;   // full-width punctuation
    // Ends before planes 15 and 16, which are private use.
    return c < 0xF0000;
}

void draw_menu_page(Cockpit& cockpit, UiPainter& painter, const Play& play, const std::optional<UiPoint>& p) {
    draw_title_bar(cockpit, painter, {210.0f, 160.0f}, cockpit_text(cockpit, 5085), kWhite);
    const std::uint8_t rows = cockpit.menu_again_row ? 5 : 4;
    for (std::uint8_t i = 0; i < rows; ++i) {
        const UiRect r = item_rect(i);
        // kItemText has four entries, so the fifth row must take its own label instead of indexing
        // past the end.
        const std::string text = i == kMenuAgainItem ? std::string(kAgainLabel) : cockpit_text(cockpit, kItemText[i]);
        // Pointer and key row are tested separately, so two rows can be lit in the same frame.
        draw_menu_button(cockpit, painter, r, text, item_enabled(play, i), inside(p, r) || cockpit.menu_key_row == i);
    }
}

void draw_slot_rows(Cockpit& cockpit, UiPainter& painter, const SlotDialog& d, const std::optional<UiPoint>& p) {
    for (std::uint64_t i = 0; i < 6; ++i) {
        const float y = kSlotTop + kSlotHeight * static_cast<float>(i);
        const std::string& name = d.names[i];
        // The name being typed is left-aligned, so the cursor block can follow its end; the other
        // rows show centred title bars.
        if (d.editing && d.selected == i) {
            draw_skin_sprite(cockpit, painter, "ccres_ending_stub", {210.0f, y, 215.0f, y + 19.0f}, kWhite);
            draw_skin_sprite(cockpit, painter, "ccres_body_stub", {215.0f, y, 430.0f, y + 19.0f}, kWhite);
            // Left is greater than right here, so the one ending sprite is passed with its sides
            // swapped for the right end.
            draw_skin_sprite(cockpit, painter, "ccres_ending_stub", {430.0f, y, 424.0f, y + 19.0f}, kWhite);
            emit_text(painter, name, {225.0f, y + 4.0f}, kWhite);
            // The cursor shows in even half seconds of the cockpit clock: at 400 ms it is visible,
            // at 700 ms hidden.
            if (static_cast<std::int64_t>(std::floor(cockpit.clock_ms / 500.0)) % 2 == 0) {
                const float w = width_of(painter, name);
                flat(painter, {225.0f + w, y, 231.0f + w, y + std::round(line_height(painter))},
                     {20.0f / 255.0f, 150.0f / 255.0f, 20.0f / 255.0f, 128.0f / 255.0f});
            }
            continue;
        }
        std::uint32_t colour = kGreen;
        if (inside(p, {kLeft, y, kRight, y + kSlotHeight}) || d.selected == i) colour = kWhite;
        draw_title_bar(cockpit, painter, {210.0f, y}, name.empty() ? std::string_view("empty") : name, colour);
    }
}

void draw_dialog_page(Cockpit& cockpit, UiPainter& painter, const SlotDialog& d, const std::optional<UiPoint>& p) {
    // After a failed save the reason stands just below the panel, whose frame ends at 420, and the
    // slots stay usable for another try.
    if (d.failure) {
        const float w = width_of(painter, *d.failure);
        emit_text(painter, *d.failure, {std::trunc((640.0f - w) / 2.0f), 425.0f}, kWhite);
        draw_title_bar(cockpit, painter, {210.0f, 160.0f}, "The game was not saved", kWhite);
    } else {
        draw_title_bar(cockpit, painter, {210.0f, 160.0f}, cockpit_text(cockpit, 5086), kWhite);
    }
    draw_slot_rows(cockpit, painter, d, p);
    draw_menu_button(cockpit, painter, kConfirm, cockpit_text(cockpit, 6212), true, inside(p, kConfirm));
    draw_menu_button(cockpit, painter, kCancel, cockpit_text(cockpit, 6213), true, inside(p, kCancel));
}

using Mat = std::array<float, 16>;  // column by column

// Gives a * b for column-by-column storage, where row r of column c is element c * 4 + r. Applied
// to a column vector, b acts first and a second.
Mat multiply(const Mat& a, const Mat& b) {
    Mat out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
    return out;
}

Mat translation(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

}  // namespace

void draw_title_bar(const Cockpit& cockpit, UiPainter& painter, UiPoint at, std::string_view text,
                    std::uint32_t argb) {
    const auto [x, y] = at;
    draw_skin_sprite(cockpit, painter, "ccres_ending_text", {x, y, x + 5.0f, y + 19.0f}, kWhite);
    draw_skin_sprite(cockpit, painter, "ccres_body_text", {x + 5.0f, y, x + 220.0f, y + 19.0f}, kWhite);
    const float w = width_of(painter, text);
    // Centres the text in the 215 units right of the left ending. With x = 210 and a width of 100
    // that is 215 + 57.5, cut to 272.
    emit_text(painter, text, {std::trunc(x + 5.0f + (215.0f - w) / 2.0f), y + text_drop(painter)}, argb);
    draw_skin_sprite(cockpit, painter, "ccres_ending_text", {x + 220.0f, y, x + 214.0f, y + 19.0f}, kWhite);
}

void draw_menu_button(const Cockpit& cockpit, UiPainter& painter, UiRect rect, std::string_view text, bool enabled,
                      bool hovered) {
    const std::string lamp = std::string("ccres_lamp_text_ending_") + (hovered ? "pressed" : "normal");
    const float x0 = rect.left, y0 = rect.top, x1 = rect.right;
    draw_skin_sprite(cockpit, painter, lamp, {x0, y0, x0 + 10.0f, y0 + 19.0f}, kWhite);
    draw_skin_sprite(cockpit, painter, "ccres_body_text", {x0 + 10.0f, y0, x1, y0 + 19.0f}, kWhite);
    // Disabled wins over hovered for the text colour, while the lamps still light under the
    // pointer.
    const std::uint32_t colour = !enabled ? kGrey : hovered ? kWhite : kGreen;
    const float w = width_of(painter, text);
    emit_text(painter, text, {std::trunc(x0 + 10.0f + (x1 - x0 - 10.0f - w) / 2.0f), y0 + text_drop(painter)}, colour);
    draw_skin_sprite(cockpit, painter, lamp, {x1, y0, x1 - 11.0f, y0 + 19.0f}, kWhite);
}

void game_menu_frame(Cockpit& cockpit, UiPainter& painter, const Play& play) {
    const auto [sx, sy] = ui_scale(painter.screen);
    painter.anchor = {0.0f, 0.0f};
    // Dividing the window size by the scale gives its extent in interface units, so the dimming
    // also covers what lies outside the centred 640 x 480 space. It needs the corner anchor; the
    // panel after it needs the centred one.
    flat(painter, {0.0f, 0.0f, painter.screen.width / sx, painter.screen.height / sy}, {0.0f, 0.0f, 0.0f, 0.6f});
    painter.anchor = {0.5f, 0.5f};
    const bool dialog = cockpit.slot_dialog.has_value();
    const float grow = !dialog && cockpit.menu_again_row ? kAgainGrowth : 0.0f;
    const float bottom = dialog ? 415.0f : 325.0f + grow;
    flat(painter, {205.0f, 155.0f, 435.0f, bottom}, {50.0f / 255.0f, 128.0f / 255.0f, 50.0f / 255.0f, 204.0f / 255.0f});
    draw_framed_box(cockpit, painter, {200.0f, 150.0f, 440.0f, dialog ? 420.0f : 330.0f + grow});
    std::optional<UiPoint> p;
    // The stored pointer is multiplied by the scale first, since screen_to_ui starts from window
    // pixels and answers in the centred space that the rectangles use.
    if (cockpit.pointer)
        p = screen_to_ui(painter.screen, {(*cockpit.pointer)[0] * sx, (*cockpit.pointer)[1] * sy});
    if (dialog) draw_dialog_page(cockpit, painter, *cockpit.slot_dialog, p);
    else draw_menu_page(cockpit, painter, play, p);
}

std::uint8_t game_menu_item_at(const Play& play, UiPoint point, bool again_row) {
    const auto [x, y] = point;
    if (!(x >= kLeft && x < kRight)) return kNoMenuItem;
    const std::uint8_t rows = again_row ? 5 : 4;
    for (std::uint8_t i = 0; i < rows; ++i) {
        const UiRect r = item_rect(i);
        // A disabled row answers like empty space. At y = 262 the point lies in row 2 (260 to
        // 285), which gives 2, or kNoMenuItem in training.
        if (y >= r.top && y < r.bottom) return item_enabled(play, i) ? i : kNoMenuItem;
    }
    return kNoMenuItem;
}

SlotClick game_menu_slot_click(SlotDialog& dialog, UiPoint point) {
    const auto [x, y] = point;
    if (!(x >= kLeft && x < kRight)) return std::monostate{};
    for (std::uint64_t k = 0; k < 6; ++k) {
        const float top = kSlotTop + kSlotHeight * static_cast<float>(k);
        if (y >= top && y < top + kSlotHeight) {
            // Compared before the choice is overwritten: the other order would start typing on the
            // first click. Choosing another row ends the typing, and further clicks on the same
            // row keep it on.
            dialog.editing = dialog.selected == k;
            dialog.selected = k;
            return std::monostate{};
        }
    }
    if (y >= kConfirm.top && y < kConfirm.bottom) {
        // Confirming without a chosen slot does nothing and leaves the dialog as it was.
        if (!dialog.selected) return std::monostate{};
        return SlotConfirm{dialog.names[static_cast<std::size_t>(*dialog.selected % 6)], *dialog.selected};
    }
    if (y >= kCancel.top && y < kCancel.bottom) return SlotCancel{};
    return std::monostate{};
}

std::optional<SlotConfirm> game_menu_input(SlotDialog& dialog, std::uint32_t code) {
    if (!dialog.selected || !dialog.editing) return std::nullopt;
    // A reference into the dialog, so typing changes the stored name at once. The remainder keeps
    // the index within the six names.
    std::string& name = dialog.names[static_cast<std::size_t>(*dialog.selected % 6)];
    if (code == 8) {
        if (name.empty()) return std::nullopt;
        // Back over the last code point, not the last byte.
        std::size_t last = 0;
        // Walks from the front, keeping the start of the latest character. For "aé", three bytes
        // long, last ends at 1 and the name becomes "a".
        for (std::size_t at = 0; at < name.size();) {
            last = at;
            at += std::max<std::size_t>(platform::utf8_char_at(name, at).size, 1);
        }
        name.resize(last);
        return std::nullopt;
    }
    if (code == 13) return SlotConfirm{name, *dialog.selected};
    // The limit counts code points, so sixteen accented letters fit although they take more than
    // sixteen bytes. Refused characters are dropped silently.
    if (name_character(code) && code_points(name) < kNameLimit) platform::append_utf8(name, static_cast<char32_t>(code));
    return std::nullopt;
}

PreviewCamera model_preview_camera(std::array<float, 3> c, float radius, float angle, std::array<float, 4> viewport) {
    const float r = std::max(radius, 0.001f);
    float d = 2.0f * r, half = 0.5235988f;
    // At a distance of 2r the sphere fills a half angle of asin(0.5), 30 degrees. Smaller models
    // keep the eye 0.5 from their surface and narrow the angle instead: r = 0.1 gives d = 0.6 and
    // about 9.6 degrees. Both formulas agree at r = 0.5, so the framing does not jump there.
    if (r < 0.5f) {
        d = r + 0.5f;
        half = platform::math::asin(r / d);
    }
    const float aspect = std::max(viewport[2] / std::max(viewport[3], 1.0f), 0.01f);
    // From r = 0.5 upward d - 2r is 0, so the floor of 0.05 keeps the near plane in front of the
    // eye.
    const float near = std::max(d - 2.0f * r, 0.05f);
    const float far = d + 4.0f * r + 1.0f;
    // half spans the viewport's width, and the vertical half angle follows from the aspect: 30
    // degrees at aspect 2 gives about 16.
    const float v = platform::math::atan(platform::math::tan(half) / aspect);
    const float f = platform::math::cos(v) / platform::math::sin(v);
    // Depth runs backwards: the near plane maps to 1 and the far plane to 0, so the depth test
    // used with this matrix must favour greater values.
    const float a = near / (far - near), b = far * near / (far - near);
    const Mat projection{f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, a, -1, 0, 0, b, 0};
    // Eye at (-d, 0, 0) looking along +x with +z up: view x = -world y, view y = world z,
    // view z = -(world x) - d (the viewer looks down view -z).
    const Mat view{0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -d, 1};
    PreviewCamera out;
    out.view_proj = multiply(projection, view);
    const float ca = platform::math::cos(-angle), sa = platform::math::sin(-angle);
    const Mat spin{ca, sa, 0, 0, -sa, ca, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // A turn of 0.5 radians about the y axis. It carries the model's top toward -x, where the eye
    // is.
    const Mat tilt{0.87758255f, 0, 0.47942555f, 0, 0, 1, 0, 0, -0.47942555f, 0, 0.87758255f, 0, 0, 0, 0, 1};
    const Mat to_origin = translation(-c[0], -c[1], -c[2]);
    const Mat back = translation(c[0], c[1], c[2]);
    out.transform = multiply(to_origin, multiply(tilt, multiply(back, multiply(spin, to_origin))));
    return out;
}

}  // namespace halvore::world
