/*
 * Draws the wingman menu with its orders, and supplies the icons, life gauge, status text and menu
 * sprites that its rows are built from. The panel asks `wingman_menu_view` for the rows, draws one
 * for each entry at the top left, then the orders at the top centre. Objects are addressed by
 * index, where the number of combat targets stands for the hero, who has no entry among the units.
 * Nothing here changes the game; the painter's anchor is altered and put back by `wingman_panel`.
 */
#include "world/cockpit/wingmen.hpp"

#include <algorithm>
#include <cmath>

#include "platform/arith.hpp"
#include "world/cockpit/help.hpp"
#include "world/cockpit/panels.hpp"
#include "world/play/play_queries.hpp"

namespace halvore::world {
namespace {

// Stands in for the type word of a unit, which the hero lacks.
constexpr std::uint32_t kHeroType = 0x01020000u;

// Centres a text line in a row 19 high, rounded down to whole units: a line of 12 gives 3.
float text_offset(const UiPainter& painter) {
    const float h = painter.game_font ? painter.game_font->line_height : 0.0f;
    return std::floor((19.0f - std::round(h)) / 2.0f);
}

// A chosen wingman gets the green lamp and white text. The others show yellow while a choice is
// being made and black otherwise, and in that last case their icons are darkened too.
void draw_row(const Cockpit& cockpit, UiPainter& painter, const Play& play, const WingmanEntry& row, float y, bool picking) {
    const std::uint32_t text = row.chosen ? 0xFFFFFFFFu : 0xFF808080u;
    const std::string_view lamp = row.chosen ? "ccres_green_lamp" : picking ? "ccres_yellow2_lamp" : "ccres_black_lamp";
    const std::string_view emitter = row.chosen ? "ccres_ray_emitter_pressed" : "ccres_ray_emitter_off";
    const bool dimmed = !row.chosen && !picking;
    const float v = text_offset(painter);
    const auto sprite = [&](std::string_view name, float x0, float x1) {
        draw_skin_sprite(cockpit, painter, name, {x0, y, x1, y + 19.0f}, 0xFFFFFFFFu);
    };
    sprite("ccres_ending_text", 0, 5);
    sprite("ccres_body_text", 5, 17);
    emit_text_centred(painter, std::to_string(row.digit), 5, 12, y + v, text);
    sprite(lamp, 17, 36);
    const IconCells cells = unit_icon_cells(play, row.robot);
    // Halves each colour channel at once. The mask drops the bit that the shift carries into the
    // neighbouring channel, and the alpha is set back to full: 0xFFFF8080 becomes 0xFF7F4040.
    const std::uint32_t tint = dimmed ? (((cells.tint >> 1) & 0x7F7F7Fu) | 0xFF000000u) : cells.tint;
    for (std::size_t k = 0; k < 2; ++k) {
        const float left = 36.0f + 19.0f * static_cast<float>(k);
        sprite("ccres_body_text", left, left + 19.0f);
        if (cells.slots[k].icon) draw_ui_menu_icon(cockpit, painter, cells.slots[k].cell, {left + 2.0f, y + 2.0f}, tint);
    }
    sprite("ccres_separator_left_text", 74, 79);
    sprite(emitter, 79, 89);
    // The gauge paints its own background, so it has to come before the name written over it.
    draw_object_gauge(cockpit, painter, play, row.robot, 89, y, 224);
    const std::string name = row.robot < cockpit.panel.names.size() ? cockpit.panel.names[static_cast<std::size_t>(row.robot)] : "";
    emit_text_centred(painter, name, 89, 135, y + v, text);
    sprite("ccres_ray_ending", 224, 230);
}

// Orders are numbered from 1 in list order, and those not allowed are greyed but keep their
// number. This moves the anchor and leaves it there, relying on `wingman_panel` to restore it.
void draw_orders(const Cockpit& cockpit, UiPainter& painter, const std::vector<std::pair<std::uint32_t, bool>>& orders) {
    painter.anchor = {0.5f, 0.0f};
    // At 229 the 183 wide row is centred on the middle of the interface.
    const float x0 = painter.screen.stretch ? 220.0f : 229.0f, v = text_offset(painter);
    for (std::size_t j = 0; j < orders.size(); ++j) {
        const float y = 50.0f + 19.0f * static_cast<float>(j);
        const auto& [word, allowed] = orders[j];
        const std::uint32_t text = allowed ? 0xFFFFFFFFu : 0xFF808080u;
        const auto sprite = [&](std::string_view name, float a, float b) {
            draw_skin_sprite(cockpit, painter, name, {x0 + a, y, x0 + b, y + 19.0f}, 0xFFFFFFFFu);
        };
        sprite("ccres_ending_text", 0, 5);
        sprite("ccres_body_text", 5, 17);
        emit_text_centred(painter, std::to_string(j + 1), x0 + 5, 12, y + v, text);
        sprite("ccres_ray_emitter_normal", 17, 27);
        sprite("ccres_ray_body", 27, 177);
        emit_text_centred(painter, cockpit_text(cockpit, word), x0 + 27, 150, y + v, text);
        sprite("ccres_ray_ending", 177, 183);
    }
}

}  // namespace

void wingman_panel(const Cockpit& cockpit, UiPainter& painter, const Play& play) {
    // Without a menu view nothing is drawn and the anchor is left alone.
    const auto rows = wingman_menu_view(play);
    if (!rows) return;
    const UiPoint saved = painter.anchor;
    painter.anchor = {0.0f, 0.0f};
    for (std::size_t d = 0; d < rows->entries.size(); ++d)
        draw_row(cockpit, painter, play, rows->entries[d], 19.0f * static_cast<float>(d), rows->picking);
    if (!rows->rows.empty()) draw_orders(cockpit, painter, rows->rows);
    painter.anchor = saved;
}

IconCells unit_icon_cells(const Play& play, std::uint64_t object) {
    // An index past the units is treated as the hero too, which also keeps the lookups below in
    // range.
    const bool hero = object >= play.units.size() || object == play.battle.combat.targets.size();
    const std::uint32_t type = hero ? kHeroType : play.units[static_cast<std::size_t>(object)].type_word;
    const Designation& d = hero ? play.hero_designation : play.units[static_cast<std::size_t>(object)].designation;
    const std::uint32_t diff = type - 0x01002000u;
    // Rotates the difference right by 13 bits, so steps of 0x2000 become small numbers and any
    // stray low bit makes a huge one that falls to the default. The hero's 0x01020000 differs by
    // 0x1E000 and gives 15; 0x01008000 gives 3.
    const std::uint32_t k = (diff << 19) | (diff >> 13);
    IconCells out;
    switch (k) {
        case 0: out.slots[0] = {true, {81, 110}}; break;
        case 1: out.slots[0] = {true, {65, 110}}; break;
        case 3:
        case 7:
        case 15: out.slots[0] = {true, {49, 110}}; break;
        default: out.slots[0] = {false, {0, 110}}; break;
    }
    switch (d.chassis_type) {
        case 1: out.slots[1] = {true, {97, 94}}; break;
        case 2: out.slots[1] = {true, {49, 94}}; break;
        case 3: out.slots[1] = {true, {65, 94}}; break;
        case 4: out.slots[1] = {true, {81, 94}}; break;
        default: break;
    }
    // This combination has one icon of its own, which replaces the first slot and empties the
    // second, so it must follow both switches.
    if ((type & 0x01000000u) && d.negative_battery && k == 3 && d.chassis_type == 2) {
        out.slots[0] = {true, {81, 126}};
        out.slots[1] = {};
    }
    switch (d.size_class) {
        case 1: out.tint = 0xFFFFE7FFu; break;
        case 2: out.tint = 0xFFFF8080u; break;
        case 3: out.tint = 0xFF80FF80u; break;
        case 4: out.tint = 0xFF8080FFu; break;
        default: break;
    }
    return out;
}

// An object that is neither the hero nor in the name list yields an empty name, leaving just the
// caption in brackets.
std::string object_status_text(const Cockpit& cockpit, const Play& play, std::uint64_t object) {
    std::string name;
    if (object == play.battle.combat.targets.size()) name = cockpit.panel.hero_name;
    else if (object < cockpit.panel.names.size()) name = cockpit.panel.names[static_cast<std::size_t>(object)];
    return name + " [" + cockpit_text(cockpit, task_caption_id(play, object)) + "]";
}

void draw_object_gauge(const Cockpit& cockpit, UiPainter& painter, const Play& play, std::uint64_t object, float x0,
                       float y0, float x1) {
    draw_skin_sprite(cockpit, painter, "ccres_ray_body", {x0, y0, x1, y0 + 19.0f}, 0xFFFFFFFFu);
    const auto p = platform::saturate_cast<std::int32_t>(std::round(100.0f * object_life_share(play, object)));
    if (p <= 0) return;
    const float a = 128.0f / 255.0f;
    const Rgba colour = p >= 80 ? Rgba{0, a, 0, a} : p >= 20 ? Rgba{a, a, 0, a} : Rgba{a, 0, 0, a};
    // The bar grows rightward and stops 2 units short of its share. From 89 to 224, 50 percent
    // ends at 154.5; shares above 100 percent are drawn as 100.
    push_flat(painter, {x0, y0 + 3.0f, x0 + static_cast<float>(std::min(p, 100)) * (x1 - x0) / 100.0f - 2.0f, y0 + 16.0f},
              colour);
}

// Copies a 15 by 15 cell at its own size, and draws nothing if the page is not loaded.
void draw_ui_menu_icon(const Cockpit& cockpit, UiPainter& painter, UiPoint cell, UiPoint at, std::uint32_t argb) {
    const auto it = cockpit.page_index.find("ui_menu");
    if (it == cockpit.page_index.end()) return;
    push_page_rect(painter, 0, it->second, {cell[0], cell[1], 15, 15}, {at[0], at[1], 15, 15}, unpack_argb(argb));
}

}  // namespace halvore::world
