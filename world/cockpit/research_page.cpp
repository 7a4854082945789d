/*
 * Keeps the list of projects open to the player's clan, turns clicks into changes of the research
 * queue, and draws the page. The state sits in `ResearchView`: the update step refills the list
 * and picks the model to show, clicks move the scroll, the selection and the queue, and drawing
 * reads the result. Drawing and click handling repeat the same rectangles as plain numbers, so a
 * control that moves must move in both. The turning model is not drawn here; the drawing functions
 * hand back a request for it.
 */
#include "world/cockpit/research_page.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/arith.hpp"
#include "world/bases/research.hpp"
#include "world/bases/research_work.hpp"
#include "world/cockpit/factory.hpp"
#include "world/cockpit/game_menu.hpp"
#include "world/cockpit/help.hpp"
#include "world/cockpit/map.hpp"

namespace halvore::world {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kPale = 0xFFC0C0FFu;

// Null when the clan index is negative, beyond the list of trees, or names an empty slot. The sign
// is tested first because a negative index cast to unsigned would become a huge number.
const ClanTree* player_tree(const Play& play) {
    if (play.player_clan < 0 || static_cast<std::uint64_t>(play.player_clan) >= play.research.trees.size()) return nullptr;
    const auto& tree = play.research.trees[static_cast<std::size_t>(play.player_clan)];
    return tree ? &*tree : nullptr;
}

// An item beyond the state table counts as not researched.
bool researched(const ClanTree& tree, std::uint64_t item) {
    return item < tree.state.states.size() && (tree.state.states[item] & sim::kItemResearched) != 0;
}

// The item's name, with its second text in parentheses when it has one; empty outside the tree.
std::string item_label(const ClanTree& tree, std::uint64_t item) {
    if (item >= tree.tree.size()) return {};
    const formats::Item& it = tree.tree[static_cast<std::size_t>(item)];
    return it.code.empty() ? it.name : it.name + " (" + it.code + ")";
}

// The item's first part stands for its model; an item without parts has no picture.
std::optional<std::string> model_of(const ClanTree& tree, std::uint64_t item) {
    if (item >= tree.tree.size() || tree.tree[static_cast<std::size_t>(item)].parts.empty()) return std::nullopt;
    return tree.tree[static_cast<std::size_t>(item)].parts.front();
}

// Left and top edges belong to the rectangle, right and bottom do not, so of two touching buttons
// just one takes a point on their shared edge.
bool in(UiPoint p, float x0, float y0, float x1, float y1) { return p[0] >= x0 && p[0] < x1 && p[1] >= y0 && p[1] < y1; }

// A later hit overwrites an earlier one, so the last rectangle drawn under the pointer decides the
// hot spot.
void hot_spot(Cockpit& cockpit, std::uint32_t id, float x0, float y0, float x1, float y1) {
    if (cockpit.pointer && in(*cockpit.pointer, x0, y0, x1, y1)) cockpit.hot_spot = id;
}

void flat_quad(UiPainter& painter, UiRect r, Rgba colour) {
    push_ui_quad(painter, 0, {{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}}, {}, 0, 0,
                 colour);
}

float line_height(const UiPainter& painter) { return painter.game_font ? std::round(painter.game_font->line_height) : 0.0f; }

// The test against `n` comes first because the unsigned subtraction would wrap for a scroll past
// the end. With 15 items and a scroll of 5, 10 rows are shown.
std::size_t shown_rows(const ResearchView& view) {
    const std::size_t n = view.items.size();
    return view.scroll >= n ? 0 : std::min<std::size_t>(kResearchRows, n - static_cast<std::size_t>(view.scroll));
}

// Falls back to the general caption when nothing is selected, the clan has no tree, or the
// selected item is already researched. The last case arises because an emptied list leaves the old
// selection standing.
void header(Cockpit& cockpit, UiPainter& painter, const Play& play) {
    const ResearchView& view = cockpit.commander.research;
    const ClanTree* tree = player_tree(play);
    if (!view.selected || !tree || researched(*tree, *view.selected)) {
        emit_text(painter, cockpit_text(cockpit, 5078), {76, 35}, kWhite);
        return;
    }
    const std::uint64_t item = *view.selected;
    emit_text(painter, item < tree->tree.size() ? tree->tree[static_cast<std::size_t>(item)].name : "", {76, 35}, kWhite);
    const auto needs = sim::research_requirements(tree->state, item);
    if (needs.empty()) return;
    emit_text(painter, cockpit_text(cockpit, 5079), {76, 53}, kPale);
    const float line = line_height(painter);
    // Four requirements fit; with five or more, the dots take the fifth line.
    for (std::size_t k = 0; k < std::min<std::size_t>(needs.size(), 4); ++k)
        emit_text(painter, item_label(*tree, needs[k]), {91, 65 + static_cast<float>(k) * line}, kPale);
    if (needs.size() > 4) emit_text(painter, "...", {91, 65 + 4 * line}, kPale);
}

// Needs both the model and its bounding sphere, since the camera is placed from the sphere's
// centre and radius. The angle starts at 0 when the picture changes and grows by 0.75 a second, so
// `now` must run on the same clock as `picture_ms`.
std::optional<PreviewRequest> preview(const ResearchView& view, const UiPainter& painter, double now) {
    if (!view.picture || !view.picture_sphere) return std::nullopt;
    const auto [sx, sy] = ui_scale(painter.screen);
    // The viewport is in screen pixels, unlike the rest of the page. Scaling alone is enough
    // because the page is pinned to the top left: at a scale of 2 the square starts at (462, 46)
    // and is 254 wide.
    const std::array<float, 4> viewport{231.0f * sx, 23.0f * sy, 127.0f * sx, 127.0f * sy};
    const auto& c = view.picture_sphere->centre;
    const float angle = static_cast<float>((now - view.picture_ms) * 0.00075);
    const PreviewCamera camera = model_preview_camera({c.x, c.y, c.z}, view.picture_sphere->radius, angle, viewport);
    PreviewRequest r;
    r.view_proj = camera.view_proj;
    r.transform = camera.transform;
    r.viewport = viewport;
    r.lights = {{{-0.70710677f, 0, -0.70710677f}, {0.70710677f, 0, -0.70710677f}}};
    r.model = *view.picture;
    r.kind = 3;
    return r;
}

void batch_and_scroll(Cockpit& cockpit, UiPainter& painter) {
    ResearchView& view = cockpit.commander.research;
    // Reading the flag also clears it, so a batch click lights the button for a single drawn
    // frame.
    const bool flash = std::exchange(view.batch_flash, false);
    draw_skin_sprite(cockpit, painter, flash ? "long_button_frame_on" : "long_button_frame_off", {175, 132, 207, 153}, kWhite);
    draw_skin_sprite(cockpit, painter, "batch_research_icon", {177, 134, 205, 151}, flash ? kWhite : 0xFF80FF80u);
    hot_spot(cockpit, 6243, 177, 134, 205, 151);
    const std::size_t n = view.items.size();
    draw_skin_sprite(cockpit, painter, "ccres_ending_stub", {51, 159, 56, 178}, kWhite);
    draw_skin_sprite(cockpit, painter, "ccres_body_stub", {56, 159, 264, 178}, kWhite);
    draw_long_button(cockpit, painter, 264, 314, 159, "scroll_up_icon", view.scroll > 0 ? 1 : 0);
    // Lit under the same condition that lets a click scroll. With 15 items it goes dark at a
    // scroll of 3, where the last 12 rows are in view.
    draw_long_button(cockpit, painter, 314, 364, 159, "scroll_down_icon", n > kResearchRows && view.scroll + kResearchRows < n ? 1 : 0);
    // The left and right edges are swapped to mirror the stub for the right end of the bar.
    draw_skin_sprite(cockpit, painter, "ccres_ending_stub", {369, 159, 364, 178}, kWhite);
}

Rgba progress_colour(std::int64_t p) {
    if (p < 20) return {128.0f / 255.0f, 0.0f, 0.0f, 128.0f / 255.0f};
    if (p < 80) return {128.0f / 255.0f, 128.0f / 255.0f, 0.0f, 128.0f / 255.0f};
    return {0.0f, 128.0f / 255.0f, 0.0f, 128.0f / 255.0f};
}

void item_rows(Cockpit& cockpit, UiPainter& painter, const Play& play) {
    const ResearchView& view = cockpit.commander.research;
    const ClanTree* tree = player_tree(play);
    if (!tree) return;
    const float v = std::floor((19.0f - line_height(painter)) / 2.0f);
    for (std::size_t k = 0; k < shown_rows(view); ++k) {
        const std::uint64_t item = view.items[static_cast<std::size_t>(view.scroll) + k];
        const float y = 179.0f + 20.0f * static_cast<float>(k);
        const bool chosen = view.selected == item;
        const bool queued = research_queued(play, item);
        const auto sprite = [&](std::string_view name, float l, float r) {
            draw_skin_sprite(cockpit, painter, name, {l, y, r, y + 19}, kWhite);
        };
        sprite("ccres_ending_stub", 51, 56);
        sprite(chosen ? "ccres_short_button_normal" : "ccres_short_button_off", 56, 91);
        draw_skin_sprite(cockpit, painter, queued ? "resbutton_stop" : "resbutton_start", {66, y + 2, 81, y + 17},
                         queued ? 0xFFFF8080u : kWhite);
        // The hint follows what the button would do now: one id for stopping a queued item,
        // another for starting it.
        hot_spot(cockpit, queued ? 6252 : 6251, 56, y, 91, y + 19);
        sprite(chosen ? "ccres_ray_emitter_normal" : "ccres_ray_emitter_off", 91, 101);
        sprite("ccres_ray_body", 101, 363);
        const float progress = item < tree->state.progress.size() ? tree->state.progress[item] : 0.0f;
        // Progress is a share of 1, turned into whole percent. A share of 0.004 rounds to 0 and
        // draws no bar.
        const auto p = platform::saturate_cast<std::int64_t>(platform::round_half_even(static_cast<double>(progress) * 100.0));
        if (p > 0)
            flat_quad(painter, {101, y + 3, 101.0f + static_cast<float>(std::min<std::int64_t>(p, 100)) * 262.0f / 100.0f - 2.0f, y + 16},
                      progress_colour(p));
        // Written after the bar so that the label lies over it.
        emit_text_centred(painter, item_label(*tree, item), 101, 262, y + v, chosen ? kWhite : 0xFFC0C0C0u);
        sprite("ccres_ray_ending", 363, 369);
    }
}

}  // namespace

// Hiding the page clears just the `shown` flag, which forces a refresh on the next opening. The
// picture and its start time stay, so reopening on the same item does not restart the turn.
void update_research_view(ResearchView& view, Play& play, bool shown) {
    if (!shown) {
        view.shown = false;
        return;
    }
    // The list is rebuilt on opening or when the world's research version moves on, not on each
    // frame.
    if (!view.shown || view.version != play.research.version) refresh_research_list(view, play);
    view.shown = true;
    std::optional<std::string> candidate;
    if (const ClanTree* tree = player_tree(play); view.selected && tree && !researched(*tree, *view.selected))
        candidate = model_of(*tree, *view.selected);
    // An unchanged model keeps its start time and sphere. Without this return the angle would be
    // set back to 0 on each call.
    if (candidate == view.picture) return;
    view.picture = std::move(candidate);
    view.picture_ms = cockpit_world_ms(play);
    view.picture_sphere.reset();
    if (view.picture) view.picture_sphere = part_sphere(play.assembly, *view.picture);
}

// The scroll survives a refresh unless it now lies past the end; 12 with a list cut to 10 goes
// back to 0. A selection that has left the list moves to the first visible row, but with an empty
// list it stays as it was.
void refresh_research_list(ResearchView& view, const Play& play) {
    const ClanTree* tree = player_tree(play);
    view.items = tree ? sim::available_projects(tree->state) : std::vector<std::uint64_t>{};
    view.version = play.research.version;
    const std::size_t n = view.items.size();
    if (view.scroll >= n) view.scroll = 0;
    const bool listed = view.selected && std::find(view.items.begin(), view.items.end(), *view.selected) != view.items.end();
    if (!listed && view.scroll < n) view.selected = view.items[static_cast<std::size_t>(view.scroll)];
}

// The point must be in the same space the page is drawn in, with the anchor at (0, 0). A click
// inside the page that meets no control still counts as handled.
ResearchClick research_page_click(ResearchView& view, Play& play, UiPoint p) {
    const std::size_t n = view.items.size();
    if (in(p, 334, 0, 369, 20)) return ResearchClick::Close;
    if (p[0] < 51 || p[0] >= 369 || p[1] < 0 || p[1] >= 177.0f + 20.0f * static_cast<float>(n)) return ResearchClick::Outside;
    if (n > 0 && in(p, 177, 134, 205, 151)) {
        view.batch_flash = true;
        // The clear has to come before the loop, which then queues the whole list in its order,
        // including rows scrolled out of view.
        clear_player_research(play);
        for (const std::uint64_t item : view.items) queue_research(play, item);
        if (!view.selected && view.scroll < n) view.selected = view.items[static_cast<std::size_t>(view.scroll)];
        return ResearchClick::Handled;
    }
    if (in(p, 264, 159, 314, 178)) {
        if (view.scroll > 0) --view.scroll;
        return ResearchClick::Handled;
    }
    if (in(p, 314, 159, 364, 178)) {
        // Moves one row at a time and stops when the last item reaches the bottom row.
        if (n > kResearchRows && view.scroll + kResearchRows < n) ++view.scroll;
        return ResearchClick::Handled;
    }
    for (std::size_t k = 0; k < shown_rows(view); ++k) {
        const float top = 179.0f + 20.0f * static_cast<float>(k);
        // Rows are 20 apart but 19 high, so a click in the gap selects nothing: row 0 covers 179
        // up to 198 and row 1 starts at 199. A click at y 225 falls in row 2, which is item
        // `scroll + 2`.
        if (p[1] < top || p[1] >= top + 19.0f) continue;
        const std::uint64_t item = view.items[static_cast<std::size_t>(view.scroll) + k];
        // The button at the row's left toggles the item in the queue, and the click then goes on
        // to select the row as well.
        if (p[0] >= 56 && p[0] < 91) {
            if (research_queued(play, item)) unqueue_research(play, item);
            else queue_research(play, item);
        }
        view.selected = item;
        break;
    }
    return ResearchClick::Handled;
}

// The backdrop and frame go first so that the text and buttons lie over them. The result holds one
// request at most.
std::vector<PreviewRequest> draw_research_page(Cockpit& cockpit, UiPainter& painter, const Play& play, double now) {
    painter.anchor = {0.0f, 0.0f};
    flat_quad(painter, {56, 25, 364, 153}, {0.0f, 128.0f / 255.0f, 0.0f, 128.0f / 255.0f});
    draw_framed_box(cockpit, painter, {51, 20, 369, 158});
    header(cockpit, painter, play);
    std::vector<PreviewRequest> previews;
    if (auto r = preview(cockpit.commander.research, painter, now)) previews.push_back(std::move(*r));
    batch_and_scroll(cockpit, painter);
    item_rows(cockpit, painter, play);
    return previews;
}

// Each part relies on the anchor set just before it: the page at the top left, the hint box at the
// bottom right, the map at the top right. The last assignment puts it back to the top left for the
// caller.
std::vector<PreviewRequest> draw_research_screen(Cockpit& cockpit, UiPainter& painter, const Play& play, double now) {
    draw_top_bar(cockpit, painter, play, now);
    draw_page_title_bar(cockpit, painter, 5080);
    std::vector<PreviewRequest> previews = draw_research_page(cockpit, painter, play, now);
    painter.anchor = {1.0f, 1.0f};
    draw_hint_box(cockpit, painter, now, 374.0f, 352.0f, 266.0f);
    painter.anchor = {1.0f, 0.0f};
    satellite_map(cockpit, painter, play, now, {374.0f, 0.0f, 640.0f, 266.0f}, false);
    painter.anchor = {0.0f, 0.0f};
    return previews;
}

}  // namespace halvore::world
