/*
 * Draws one frame of the design screen, laid out in 640 x 480 units, and returns the tooltip under
 * the pointer and the model previews to render. designer_frame advances the rotation, then paints
 * from back to front: black ground, the two side columns, the middle and bottom panels, the
 * buttons and last the moving scan bands on a layer of their own. Painter carries the UI painter,
 * input, result and time to the drawing functions. They read the state; just the rotation and the
 * frame time are written, by designer_frame itself.
 */
#include "world/shell/designer_screen.hpp"

#include <algorithm>
#include <cmath>

#include "platform/font.hpp"
#include "world/shell/stats.hpp"

namespace halvore::world {
namespace {

constexpr float kTwoPi = 6.2831855f;

Rgba rgba(int r, int g, int b, int a = 255) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
            static_cast<float>(a) / 255.0f};
}
// Packs an opaque colour for text, with alpha in the top byte: argb(0, 150, 0) is 0xFF009600.
// Quads take the float form from rgba instead.
std::uint32_t argb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

const Rgba kWhite = rgba(255, 255, 255);
const Rgba kPanelGreen = rgba(50, 150, 50, 60);
const Rgba kRowTint = rgba(200, 255, 200);
const Rgba kArrowTint = rgba(155, 155, 255);
const std::uint32_t kGreen = argb(0, 255, 0), kYellow = argb(255, 255, 0), kRed = argb(255, 0, 0),
                    kDimGreen = argb(0, 150, 0), kLavender = argb(180, 180, 255), kRowGrey = argb(200, 200, 200),
                    kListBlue = argb(150, 150, 200), kEntryBlue = argb(200, 200, 255), kMagenta = argb(255, 0, 255);

// Holds references alone, so it must not outlive the frame it is made for.
struct Painter {
    UiPainter& ui;
    const DesignerScreenInput& in;
    DesignerScreen& out;
    double now;

    // A page's source rectangle over x0..x1 x y0..y1; reversed ends mirror.
    void page(std::string_view name, UiBox src, float x0, float x1, float y0, float y1, Rgba colour = kWhite) {
        const auto it = in.pages.find(name);
        // A page that is not loaded leaves out its quad; the rest of the screen is still drawn.
        if (it == in.pages.end()) return;
        push_ui_quad(ui, 0, {UiPoint{x0, y0}, UiPoint{x1, y0}, UiPoint{x1, y1}, UiPoint{x0, y1}},
                     {UiPoint{src.x, src.y}, UiPoint{src.x + src.w, src.y}, UiPoint{src.x + src.w, src.y + src.h},
                      UiPoint{src.x, src.y + src.h}},
                     1, it->second, colour);
    }
    // Draws plain colour: no source corners are given, and 0 stands where page() passes 1 and the
    // texture.
    void flat(float x0, float x1, float y0, float y1, Rgba colour) {
        push_ui_quad(ui, 0, {UiPoint{x0, y0}, UiPoint{x1, y0}, UiPoint{x1, y1}, UiPoint{x0, y1}}, {}, 0, 0, colour);
    }
    std::string text(std::uint32_t id) const {
        const auto it = in.strings.find(id);
        return it == in.strings.end() ? std::string() : it->second;
    }
    // Without a font, widths and line heights are 0, so the layout code runs without checks of its
    // own.
    float width(std::string_view t) const { return ui.game_font ? platform::measure_text_width(*ui.game_font, t) : 0; }
    float lh() const { return ui.game_font ? ui.game_font->line_height : 0; }
    void say(std::string_view t, float x, float y, std::uint32_t colour) { emit_text(ui, t, {x, y}, colour); }
    bool pointer_on(float x, float y, float size = 24) const {
        // The far edges are excluded, so two areas that touch never both contain the pointer.
        return in.pointer[0] >= x && in.pointer[0] < x + size && in.pointer[1] >= y && in.pointer[1] < y + size;
    }
    Rgba pulse() const {
        // The remainder runs from 0 to 250 ms, so the green climbs from 150 towards 200 and drops
        // back four times a second. At 1125 ms it is 150 + 200 * 0.125 = 175.
        const float p = std::min(150.0f + 200.0f * static_cast<float>(std::fmod(now, 250.0) / 1000.0), 255.0f);
        return {0, p / 255.0f, 0, 1};
    }
};

// The x values count from the left edge of the column, so one table serves both columns.
struct TabRecord {
    std::uint32_t tooltip;
    float x0, x1, icon_x;
    UiBox icon;
    std::array<Rgba, 3> colours;  // disabled, enabled, selected
};

const std::array<Rgba, 3> kChassisTabColours{rgba(64, 64, 100), rgba(150, 150, 230), rgba(220, 220, 255)};
const std::array<Rgba, 3> kFittingTabColours{rgba(64, 75, 75), rgba(120, 200, 200), rgba(210, 230, 230)};
// The position here is the tab number in the state: tab_enabled is read by it, and middle_preview
// picks its hints by the numbers 1, 2 and 3 upwards.
const std::array<TabRecord, kDesignerTabs> kTabs{{
    {6216, 8, 35, 9, {48, 72, 24, 24}, kChassisTabColours},
    {6218, 35, 61, 36, {72, 72, 24, 24}, kChassisTabColours},
    {6219, 61, 87, 62, {96, 72, 24, 24}, kChassisTabColours},
    {6217, 101, 128, 102, {193, 97, 24, 24}, kFittingTabColours},
    {6221, 128, 154, 129, {120, 72, 24, 24}, kFittingTabColours},
    {6220, 154, 180, 155, {206, 192, 24, 24}, kFittingTabColours},
}};

struct ButtonRecord {
    std::uint32_t tooltip;
    float x0, x1;
    UiBox frame;
    std::string_view icon_page;
    float icon_x;
    UiBox icon;
};

// The x values are screen units, unlike those of the tabs. buttons() tests entries 0 and 2 by
// number, so reordering the table moves those conditions to other buttons.
const std::array<ButtonRecord, 5> kButtons{{
    {6222, 194, 229, {84, 169, 35, 43}, "page1", 201, {176, 231, 24, 24}},
    {1554, 229, 264, {119, 169, 35, 43}, "page1", 231, {200, 231, 24, 24}},
    {1555, 269, 304, {84, 169, 35, 43}, "page1", 278, {152, 231, 24, 24}},
    {1556, 304, 339, {119, 169, 35, 43}, "page1", 308, {128, 231, 24, 24}},
    {1557, 405, 446, {141, 213, 41, 43}, "icons", 413, {192, 72, 24, 24}},
}};

// Tiles of `step` from x0 while x < last, then one more at `last`.
void tiles(Painter& p, std::string_view page, UiBox src, float x0, float last, float step, float w, float y0, float y1) {
    // The closing tile makes the strip end exactly at last + w and may overlap the one before. In
    // column_frame, 20 to 131 in steps of 32 gives tiles at 20, 52, 84 and 116, then one at 131
    // that ends at 163, where the corner piece starts.
    float x = x0;
    for (; x < last; x += step) p.page(page, src, x, x + w, y0, y1);
    p.page(page, src, last, last + w, y0, y1);
}

// Paints the fixed parts of a column 183 units wide: the list area above, the preview window from
// 244 to 396 and the information panel below. It must run before the column's text and rows, which
// lie on top.
void column_frame(Painter& p, float cx) {
    p.page("page4", {0, 44, 183, 61}, cx, cx + 183, 0, 61);
    p.flat(cx + 11, cx + 172, 61, 228, kPanelGreen);
    p.page("page4", {121, 144, 14, 16}, cx, cx + 14, 228, 244);
    tiles(p, "page4", {136, 145, 12, 14}, cx + 14, cx + 156, 13, 13, 229, 243);
    p.page("page4", {150, 144, 14, 16}, cx + 169, cx + 183, 228, 244);
    p.flat(cx + 11, cx + 172, 244, 396, kPanelGreen);
    p.page("page7", {128, 128, 128, 128}, cx + 11, cx + 172, 244, 396, rgba(0, 100, 0));
    // Four copies of 80.5 x 76 fill the 161 x 152 preview window.
    for (const float gx : {cx + 11, cx + 91.5f})
        for (const float gy : {244.0f, 320.0f}) p.page("page3", {172, 140, 64, 64}, gx, gx + 80.5f, gy, gy + 76, p.pulse());
    p.page("page4", {0, 144, 20, 84}, cx, cx + 20, 396, 480);
    tiles(p, "page4", {21, 145, 31, 83}, cx + 20, cx + 131, 32, 32, 397, 480);
    p.page("page4", {54, 144, 20, 84}, cx + 163, cx + 183, 396, 480);
}

void info_lines(Painter& p, float cx, const std::vector<InfoLine>& lines) {
    // No lines at all means a notice in red in place of the table.
    if (lines.empty()) {
        p.say(p.text(5081), cx + 15, 415, kRed);
        return;
    }
    // Rounded so that lines stay on whole units whatever the font's height.
    const float step = std::round(p.lh() + 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const float y = 415 + static_cast<float>(i) * step;
        p.say(lines[i].caption, cx + 15, y, kGreen);
        // Values end at 140 and units begin at 143, so numbers of different lengths line up on the
        // right.
        p.say(lines[i].value, std::round(cx + 140 - p.width(lines[i].value)), y, kLavender);
        p.say(lines[i].unit, cx + 143, y, kGreen);
    }
}

// The picture is fixed and does not show how far the list is scrolled.
void list_scroll_bar(Painter& p, float cx, float y0) {
    p.page("page1", {178, 141, 17, 21}, cx, cx + 17, y0, y0 + 21, kRowTint);
    p.page("page4", {0, 0, 130, 21}, cx + 5, cx + 147, y0, y0 + 21);
    p.page("page1", {216, 78, 15, 21}, cx + 147, cx + 162, y0, y0 + 21);
    p.page("icons", {154, 0, 11, 11}, cx + 148, cx + 161, y0 + 4, y0 + 17, kArrowTint);
    p.page("page1", {231, 78, 18, 21}, cx + 162, cx + 180, y0, y0 + 21);
    p.page("icons", {154, 11, 11, 11}, cx + 162, cx + 175, y0 + 3, y0 + 16, kArrowTint);
}

// Fills a column with its heading, tabs and visible list rows. Both columns draw their tabs from
// the same state and differ in the list and the heading.
void column_contents(Painter& p, const DesignerState& s, float cx, const DesignerList& list, bool left) {
    if (list.items.empty())
        p.say(p.text(1115), cx + 10, 6, kDimGreen);
    else
        p.say(p.text(left ? 3049 : 3050), cx + 10, 6, kYellow);
    for (std::size_t t = 0; t < kDesignerTabs; ++t) {
        const TabRecord& tab = kTabs[t];
        // A later hit replaces an earlier one; buttons() runs afterwards and writes the same
        // field.
        if (p.pointer_on(cx + tab.icon_x, 25)) p.out.hot_spot = tab.tooltip;
        // A tab that is chosen but disabled is drawn as disabled, both in frame and colour.
        const bool current = s.tab == t && s.tab_enabled[t];
        p.page("page4", current ? UiBox{27, 106, 26, 37} : UiBox{0, 106, 26, 37}, cx + tab.x0, cx + tab.x1, 16, 53);
        const Rgba colour = !s.tab_enabled[t] ? tab.colours[0] : current ? tab.colours[2] : tab.colours[1];
        p.page("icons", tab.icon, cx + tab.icon_x, cx + tab.icon_x + 24, 25, 49, colour);
    }
    const std::uint64_t rows = list.items.size();
    // The test comes before the subtraction because the numbers are unsigned: a scroll past the
    // end shows no rows instead of wrapping to a huge count.
    const std::uint64_t shown = list.scroll < rows ? std::min<std::uint64_t>(kDesignerRowsShown, rows - list.scroll) : 0;
    for (std::uint64_t i = 0; i < shown; ++i) {
        const float y = 65 + 23.0f * static_cast<float>(i);
        const std::uint64_t item = list.scroll + i;
        p.page("page4", {0, 22, 180, 21}, cx, cx + 180, y, y + 21);
        // Compared with the index in the list, not the row on screen, so the highlight scrolls
        // along with its item.
        const bool selected = list.selected == item;
        p.page("page1", selected ? UiBox{195, 141, 17, 21} : UiBox{178, 141, 17, 21}, cx, cx + 17, y, y + 21, kRowTint);
        p.say(list.items[item].label, cx + 10, y + 7, kRowGrey);
    }
    if (rows > kDesignerRowsShown) list_scroll_bar(p, cx, 203);
}

void middle_preview(Painter& p, const DesignerState& s) {
    p.flat(195, 445, 10, 301, kPanelGreen);
    const Rgba backdrop = rgba(0, 155, 0);
    // Each quarter is drawn from an outer corner to the centre at (320, 155). The right and lower
    // ones therefore have reversed ends and come out mirrored, which makes one symmetrical
    // backdrop from a single picture.
    for (const float x1 : {445.0f, 195.0f})
        for (const float y1 : {301.0f, 10.0f}) p.page("page7", {0, 128, 128, 128}, x1, 320, y1, 155, backdrop);
    p.page("page4", {131, 0, 14, 11}, 185, 199, 0, 11);
    for (float x = 199; x < 441; x += 8) {
        // The last tile is cut in both source and target, so it is not squeezed: the one at 439 is
        // 2 units wide and ends at 441.
        const float w = std::min(8.0f, 441 - x);
        p.page("page4", {146, 0, w, 10}, x, x + w, 0, 10);
    }
    p.page("page4", {155, 0, 14, 11}, 441, 455, 0, 11);
    // Cells of 62.5 x 97, four across and three down, cover the panel from 195 to 445 and 10 to
    // 301.
    for (int gy = 0; gy < 3; ++gy)
        for (int gx = 0; gx < 4; ++gx) {
            const float x = 195 + 62.5f * static_cast<float>(gx), y = 10 + 97.0f * static_cast<float>(gy);
            p.page("page3", {172, 140, 64, 64}, x, x + 62.5f, y, y + 97, p.pulse());
        }
    // A missing design comes before the hints for the tabs. With a design and tab 0 there is no
    // hint.
    std::optional<std::uint32_t> hint;
    if (!s.design)
        hint = 1107;
    else if (s.tab == 1)
        hint = 3054;
    else if (s.tab == 2)
        hint = 3055;
    else if (s.tab >= 3)
        hint = 6242;
    if (hint) {
        const std::string t = p.text(*hint);
        p.say(t, std::trunc((640 - p.width(t)) / 2), 15, kGreen);
    }
}

// Draws the frame around the bottom panel. The lowest strip is left open at about 194 to 263, 269
// to 338 and 405 to 446, where buttons() puts its own frames.
void bottom_frame(Painter& p) {
    p.flat(202, 438, 310, 440, kPanelGreen);
    p.page("page4", {74, 144, 19, 16}, 185, 204, 300, 316);
    for (float x = 204; x < 440; x += 8) {
        const float w = std::min(8.0f, 440 - x);
        p.page("page4", {96, 145, w, 13}, x, x + w, 301, 314);
    }
    p.page("page4", {105, 144, 15, 15}, 440, 455, 300, 315);
    p.page("page4", {234, 137, 9, 119}, 185, 194, 315, 437);
    p.page("page4", {75, 169, 8, 43}, 185, 194, 437, 480);
    p.page("page4", {154, 169, 5, 43}, 263, 269, 437, 480);
    p.page("page4", {75, 213, 67, 43}, 338, 405, 437, 480);
    p.page("page4", {182, 213, 9, 43}, 446, 455, 437, 480);
}

void statistics(Painter& p, const DesignerState& s) {
    p.page("page3", {41, 140, 32, 115}, 195, 227, 320, 435);
    for (const float x : {227.0f, 291.0f, 355.0f}) p.page("page3", {74, 140, 64, 115}, x, x + 64, 320, 435);
    p.page("page3", {74, 140, 64, 115}, 419, 440, 320, 435);
    p.page("page3", {139, 140, 32, 115}, 423, 455, 320, 435);
    // Without a design or its figures, three centred lines of text take the place of the table.
    if (!s.design || !s.stats) {
        const std::array<std::uint32_t, 3> ids{3044, 3045, 3048};
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const std::string t = p.text(ids[i]);
            p.say(t, std::floor(325 - p.width(t) / 2), 341 + static_cast<float>(i) * std::round(p.lh()), kGreen);
        }
        return;
    }
    p.say(s.display_name, 220, 331, kYellow);
    const auto rows = format_design_stats(design_stats_values(*s.stats), s.ratings.offence_min, s.ratings.offence_max,
                                          s.ratings.defence_min, s.ratings.defence_max);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const float y = 331 + std::round(p.lh() + 2) + static_cast<float>(i) * std::round(p.lh() + 1);
        // Captions have consecutive ids from 5069, so they depend on the order in which
        // format_design_stats returns its rows.
        p.say(p.text(5069 + static_cast<std::uint32_t>(i)), 220, y, kGreen);
        // Splits a figure from its unit at the first blank, so that the figure can end at 352 and
        // the unit start at 355. Without a blank the whole string counts as the figure.
        const std::size_t blank = rows[i].find(' ');
        const std::string head = rows[i].substr(0, blank);
        // The first row turns red when the spare payload is zero, negative or NaN.
        const bool short_of_payload = i == 0 && !(s.stats->spare_payload > 0);
        p.say(head, 352 - p.width(head), y, short_of_payload ? kRed : kLavender);
        if (blank != std::string::npos) p.say(rows[i].substr(blank + 1), 355, y, kGreen);
    }
}

// The caller must have checked that the state holds a list, as it is read without a test. Names
// are centred on 320, and a scroll past the end shows none.
void load_list(Painter& p, const DesignerState& s) {
    const std::vector<std::string>& names = *s.load_list;
    const std::uint64_t shown =
        s.load_scroll < names.size() ? std::min<std::uint64_t>(kLoadRowsShown, names.size() - s.load_scroll) : 0;
    for (std::uint64_t j = 0; j < shown; ++j) {
        const float y = 320 + 22.0f * static_cast<float>(j);
        p.page("page1", {14, 57, 242, 21}, 200, 442, y, y + 21);
        p.page("page1", {178, 141, 17, 21}, 200, 217, y, y + 21);
        const std::string& name = names[s.load_scroll + j];
        p.say(name, std::floor(320 - p.width(name) / 2), y + std::floor((21 - p.lh()) / 2), kListBlue);
    }
    p.page("page1", {178, 141, 17, 21}, 230, 247, 410, 431);
    p.page("page4", {0, 0, 130, 21}, 235, 377, 410, 431);
    p.page("page1", {216, 78, 15, 21}, 377, 392, 410, 431);
    p.page("icons", {154, 0, 11, 11}, 378, 391, 413, 426, kArrowTint);
    p.page("page1", {231, 78, 18, 21}, 392, 410, 410, 431);
    p.page("icons", {154, 11, 11, 11}, 392, 405, 413, 426, kArrowTint);
}

// Needs a name entry in the state, which designer_frame checks before calling.
void name_entry(Painter& p, const DesignerState& s) {
    const std::string prompt = p.text(3056);
    p.say(prompt, std::trunc((640 - p.width(prompt)) / 2), 326, kGreen);
    p.page("page1", {14, 57, 242, 21}, 200, 442, 410, 431);
    p.page("page1", {178, 141, 17, 21}, 200, 217, 410, 431);
    const std::string& name = *s.name_entry;
    const float w = p.width(name);
    const float y = 410 + std::floor((20 - p.lh()) / 2);
    p.say(name, 270 + std::floor((100 - w) / 2), y, s.editing ? kMagenta : kEntryBlue);
    // The blink counts from the start of the entry, so the cursor is visible for the first half
    // second: 1700 ms after the start the phase is 700 and it is hidden. A start later than the
    // current time is brought back into range below.
    double phase = std::fmod(p.now - s.entry_started_ms, 1000.0);
    if (phase < 0) phase += 1000.0;
    if (s.editing && phase < 500) {
        // Follows the centred name: at a width of 40 the name covers 300 to 340 and the cursor 341
        // to 346.
        const float x = 321 + std::floor(w / 2);
        p.flat(x, x + 5, y, y + 20 - 2 * std::floor((20 - p.lh()) / 2), rgba(150, 0, 255));
    }
}

void buttons(Painter& p, const DesignerState& s) {
    const bool overlay = s.name_entry || s.load_list;
    for (std::size_t b = 0; b < kButtons.size(); ++b) {
        const ButtonRecord& r = kButtons[b];
        if (p.pointer_on(r.icon_x, 450)) p.out.hot_spot = r.tooltip;
        bool available = true;
        // While a design exists and a name entry or load list is open, all five buttons look
        // available. Otherwise the first needs an acceptable design with a turret and the third
        // needs any design. This sets the look alone; the tooltip above appears either way.
        if (!(s.design && overlay)) {
            if (b == 0) available = s.design && design_has_turret(*s.design) && s.acceptable;
            if (b == 2) available = s.design.has_value();
        }
        p.page("page4", r.frame, r.x0, r.x1, 437, 480);
        p.page(r.icon_page, r.icon, r.icon_x, r.icon_x + 24, 450, 474,
               available ? rgba(155, 155, 255) : rgba(77, 77, 127));
    }
}

DesignerPreview preview(const UiPainter& ui, UiBox box, const sim::Sphere& sphere, const DesignerState& s,
                        std::string model, std::uint64_t revision, std::uint32_t kind) {
    const UiPoint scale = ui_scale(ui.screen);
    DesignerPreview r;
    r.viewport = box;
    // The layout is centred, so positions are scaled around (320, 240) and moved to the middle of
    // the screen. With a scale of 2 on a width of 1600, x = 195 gives (195 - 320) * 2 + 800 = 550.
    r.pixels = {(box.x - 320) * scale[0] + ui.screen.width / 2, (box.y - 240) * scale[1] + ui.screen.height / 2,
                box.w * scale[0], box.h * scale[1]};
    r.sphere = sphere;
    r.spin = s.spin;
    r.model = std::move(model);
    r.revision = revision;
    r.kind = kind;
    return r;
}

// Lists the models to render: the design, then the chosen candidate part, then the part in the
// chosen slot. Those that do not apply leave no gap, so the position in the list does not tell
// which is which.
void previews(const UiPainter& ui, const DesignerState& s, DesignerScreen& out) {
    if (s.design && s.design_sphere)
        out.previews.push_back(preview(ui, {195, 10, 250, 290}, *s.design_sphere, s, s.file_name, s.revision, 1));
    const auto part_of = [](const DesignerList& list) -> const std::optional<std::string>* {
        // A selection outside the list counts as none. The pointer returned refers into the
        // state's own list, so that list must not change while it is in use.
        if (!list.selected || *list.selected >= list.items.size()) return nullptr;
        return &list.items[*list.selected].part;
    };
    // Three things can be missing: a valid selection, a part for the item, and the bounding
    // sphere.
    if (const auto* part = part_of(s.candidates); part && *part && s.candidate_sphere)
        out.previews.push_back(preview(ui, {12, 244, 160, 151}, *s.candidate_sphere, s, **part, 0, 3));
    if (const auto* part = part_of(s.slots); part && *part && s.slot_part_sphere)
        out.previews.push_back(preview(ui, {469, 244, 160, 151}, *s.slot_part_sphere, s, **part, 0, 3));
}

void scan_bands(Painter& p, const DesignerState& s) {
    struct Region {
        float x0, x1, y0, y1;
        double delay;
    };
    // In each cycle of 4 seconds the middle is scanned during the first second and the two sides
    // together during the third. At 2500 ms the middle has t = 2.5 and is skipped, while the sides
    // are halfway.
    const std::array<Region, 3> regions{{{185, 455, 10, 304, 0}, {1, 182, 241, 396, 2000}, {458, 639, 241, 396, 2000}}};
    // Picks one of three strips, 17 units apart in the picture, and moves to the next every 16 ms.
    const float f = static_cast<float>(static_cast<std::int64_t>(std::floor(p.now / 16)) % 3);
    p.ui.layer = 1;
    for (const Region& r : regions) {
        double since = std::fmod(p.now - s.opened_ms, 4000.0);
        if (since < 0) since += 4000.0;
        const float t = static_cast<float>((since - r.delay) / 1000.0);
        if (t < 0 || t >= 1) continue;
        const auto band = scan_band(r.y0, r.y1, t);
        if (!band) continue;
        const float a = scan_brightness(t);
        const float rb = std::min(2 * a / 3 / 255, 1.0f);
        // Green starts near 0.61 and can reach 1 / 0.8666667, about 1.15, so this colour is not
        // limited to 1.
        const Rgba colour{rb, std::min(a / 255 + 0.5267974f, 1.0f) / 0.8666667f, rb, 1};
        p.page("page5", {0, 202 + 17 * f, 163, 16}, r.x0, r.x1, (*band)[0], (*band)[1], colour);
    }
    // The painter belongs to the caller, so the layer is put back for whatever is drawn next.
    p.ui.layer = 0;
}

}  // namespace

// Turns by 0.75 radians a second, a full turn in about 8.4 seconds, and wraps the angle to keep it
// small. A clock that steps backwards counts as no time passed.
float advance_spin(float spin, double dt_ms) {
    float s = spin + static_cast<float>(0.00075 * std::max(dt_ms, 0.0));
    s = std::fmod(s, kTwoPi);
    if (s < 0) s += kTwoPi;
    return s;
}

// Slides a band of 5/57 of the height from just above the area to just below it, cut off at the
// edges. For 0 to 57 and t = 0.5 the band is 5 high and covers 26 to 31. At t = 0 and t = 1
// nothing of it is inside and there is no result.
std::optional<std::array<float, 2>> scan_band(float y0, float y1, float t) {
    const float h = y1 - y0;
    const float b = 5 * h / 57;
    const float top = std::max(y0 + (h + b) * t - b, y0);
    const float bottom = std::min(y0 + (h + b) * t, y1);
    if (!(bottom > top)) return std::nullopt;
    return std::array<float, 2>{top, bottom};
}

// Rises evenly from 0 to 254 at the halfway point and falls back to 0: t = 0.25 gives 127.
float scan_brightness(float t) { return (1 - 2 * std::fabs(t - 0.5f)) * 254; }

DesignerScreen designer_frame(const DesignerScreenInput& input, UiPainter& painter, DesignerState& state,
                              double now_ms) {
    // Must come before the time is stored in the next line, or the elapsed time would be 0 and the
    // models would stand still.
    state.spin = advance_spin(state.spin, now_ms - state.last_frame_ms);
    state.last_frame_ms = now_ms;
    DesignerScreen out;
    Painter p{painter, input, out, now_ms};
    // Reaches far beyond the 640 x 480 layout, so the margins of wider screens are black too.
    p.flat(-10000, 10000, -10000, 10000, rgba(0, 0, 0));
    for (const float cx : {0.0f, 457.0f}) {
        column_frame(p, cx);
        info_lines(p, cx, cx == 0 ? state.candidate_lines : state.slot_lines);
    }
    column_contents(p, state, 0, state.candidates, true);
    column_contents(p, state, 457, state.slots, false);
    middle_preview(p, state);
    bottom_frame(p);
    // The bottom panel shows one thing at a time, and a name entry takes precedence over an open
    // load list.
    if (state.name_entry)
        name_entry(p, state);
    else if (state.load_list)
        load_list(p, state);
    else
        statistics(p, state);
    buttons(p, state);
    previews(painter, state, out);
    scan_bands(p, state);
    return out;
}

}  // namespace halvore::world
