/*
 * Collects what the cockpit needs from the game folder and the play session into one Cockpit
 * value. build_cockpit_state drives the work: it reads the text table first, because the help rows
 * and panel names are worded from it, and then fills in the skin, key labels, page numbers, weapon
 * names and settings. Texts and weapon names may stay empty and the map alpha has a default, but a
 * skin that cannot be read ends the build with an error. The one thing kept between calls is the
 * constant list of key pages.
 */
#include "world/cockpit/cockpit_state.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "formats/gamefolder.hpp"
#include "formats/research.hpp"
#include "platform/files.hpp"
#include "sim/ground.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "world/cockpit/panels.hpp"
#include "world/keys/settings.hpp"
#include "world/keys/tables.hpp"
#include "world/mission/mission_files.hpp"
#include "world/shell/menu.hpp"

namespace halvore::world {
namespace {

// One section of the keys tab. The title is the wording used when the text table has no entry for
// title_id, and the commands stand in display order.
struct KeyPage {
    std::uint32_t title_id;
    std::string_view title;
    std::vector<std::string_view> commands;
};

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid; the views inside point at string literals.
const std::array<KeyPage, 4>& key_pages() {
    static const std::array<KeyPage, 4> pages{{
        {6163, "HUMAN CONTROLS",
         {"CMD_OBJ_MOVE_LEFT", "CMD_OBJ_MOVE_RIGHT", "CMD_OBJ_MOVE_FORWARD", "CMD_OBJ_MOVE_BACKWARD", "OWN_WALK_STRAIGHT"}},
        {6161, "WARBOT CONTROLS",
         {"CMD_OBJ_MOVE_LEFT", "CMD_OBJ_MOVE_RIGHT", "CMD_OBJ_MOVE_FORWARD", "CMD_OBJ_MOVE_BACKWARD", "CMD_OBJ_MOVE_UP",
          "CMD_OBJ_MOVE_DOWN", "CMD_OBJ_TURN_LEFT", "CMD_OBJ_TURN_RIGHT", "CMD_TURRET_CENTER", "OWN_WALK_STRAIGHT"}},
        {6162, "HQ-MODE CONTROLS",
         {"CMD_PILOT_HQ_MOVE_LEFT", "CMD_PILOT_HQ_MOVE_RIGHT", "CMD_PILOT_HQ_MOVE_FORWARD", "CMD_PILOT_HQ_MOVE_BACKWARD",
          "CMD_PILOT_HQ_MOVE_UP", "CMD_PILOT_HQ_MOVE_DOWN", "CMD_PILOT_BASE_ROTLEFT", "CMD_PILOT_BASE_ROTRIGHT",
          "OWN_PAGE_UNITS", "OWN_PAGE_TRANSPORTS", "OWN_PAGE_BUILDERS", "OWN_PAGE_RESEARCH", "OWN_PAGE_FACTORY"}},
        {6164, "MISCELLANEOUS CONTROLS",
         {"CMD_OBJ_SPEED_MAX", "CMD_OBJ_SPEED_MORE", "CMD_OBJ_SPEED_LESS", "CMD_OBJ_STOP", "OWN_LOOK_AROUND",
          "CMD_SELECT_ALL_WEAPON", "CMD_SELECT_WEAPON_1", "CMD_SELECT_WEAPON_2", "CMD_SELECT_WEAPON_3",
          "CMD_SELECT_WEAPON_4", "CMD_SELECT_WEAPON_5", "CMD_SELECT_WEAPON_6", "CMD_SELECT_WEAPON_7",
          "CMD_SELECT_WEAPON_8", "CMD_FIRE_SELECTED_CONT", "CMD_ENTER_STATE", "CMD_PILOT_SELECT_TARGET",
          "CMD_PILOT_SELECT_ENEMY", "CMD_PILOT_SELECT_FRIEND", "CMD_PILOT_AIM_TARGET", "CMD_PILOT_WINGMAN_MENU",
          "CMD_PILOT_AUTO_DRIVER", "CMD_PILOT_OUTER_CAMERA", "CMD_CAMOUFLAGE_WEAR", "CMD_REPAIRSYS_ON",
          "CMD_PILOT_ZOOM_MODE", "CMD_PILOT_SATELLITE_MAP", "CMD_CAMERA_INFRARED", "CMD_DEC_MAP_ALPHA",
          "CMD_INC_MAP_ALPHA", "CMD_HELP", "CMD_PAGER", "CMD_GAME_MENU", "CMD_PILOT_MISSION_OBJ", "CMD_QUICK_SAVE",
          "CMD_QUICK_LOAD"}},
    }};
    return pages;
}

// An id that is present with an empty text yields that empty text; the fallback covers absent ids
// alone.
std::string text_or(const std::map<std::uint32_t, std::string>& texts, std::uint32_t id, std::string_view fallback) {
    const auto it = texts.find(id);
    return it == texts.end() ? std::string(fallback) : it->second;
}

HelpRow plain_row(std::string text, std::uint32_t colour = 0xFFFFFFFF) {
    return {std::move(text), std::nullopt, colour, 1.0f};
}

std::string joined(const std::vector<std::string>& labels) {
    std::string out;
    // The separator goes in once the output is non-empty, so "A" and "B" give "A, B" and an empty
    // list gives an empty string.
    for (const std::string& label : labels) out += (out.empty() ? "" : ", ") + label;
    return out;
}

// A research file is a small archive; anything larger is not one.
constexpr std::uint64_t kResearchFileCap = 64u << 20;

}  // namespace

platform::Result<Skin> read_interface_skin(const std::filesystem::path& game, const UiTextures& pages) {
    constexpr std::array<std::string_view, 2> files{"ui/compaund.cfg", "ui/hq.cfg"};
    HV_TRY_ASSIGN(const SkinElements elements, load_skin_elements(game, pages, files));
    Skin skin;
    for (const auto& [name, e] : elements)
        skin[name] = {.x = e.x, .y = e.y, .w = e.width, .h = e.height, .page = e.page, .rotation = e.quarter_turns};
    return skin;
}

std::vector<std::string> command_labels(const keys::KeyTexts& tables, const keys::KeyBindings& bindings,
                                        std::string_view command) {
    std::vector<std::string> labels;
    for (const auto* list : {&bindings.base, &bindings.extra, &bindings.user})
        for (const keys::KeyBinding& b : *list) {
            // Bindings with no key assigned are passed over before labelling, so they cannot
            // trigger the early return below.
            if (b.key == keys::kNoKey || b.command != command) continue;
            std::string label = keys::binding_label(tables, b);
            // Ends the whole search, not just the current list: with a base label "A", an
            // unlabelled extra binding and a user binding "B", the result is just "A".
            if (label.empty()) return labels;
            labels.push_back(std::move(label));
        }
    return labels;
}

std::vector<HelpRow> key_page_rows(const std::map<std::uint32_t, std::string>& texts, const keys::KeyTexts& tables,
                                   const keys::KeyBindings& bindings) {
    std::vector<HelpRow> rows;
    const std::string menu_key = keys::command_key_label(tables, bindings, "CMD_GAME_MENU").value_or("Esc");
    rows.push_back(plain_row(text_or(texts, 6209, "FREQUENTLY USED KEYS"), 0xFFFFFF00));
    rows.push_back(plain_row(""));
    rows.push_back(plain_row(fill_caption_placeholder(text_or(texts, 6210, "To Save, Load or Quit use %s key."), menu_key)));
    rows.push_back(plain_row(""));
    const std::string no_key = text_or(texts, 6101, "< empty >");
    for (const KeyPage& page : key_pages()) {
        rows.push_back(plain_row(text_or(texts, page.title_id, page.title), 0xFFFFFF00));
        rows.push_back(plain_row(""));
        for (const std::string_view command : page.commands) {
            const keys::CommandRow* row = keys::command_row(command);
            // A command unknown to the command table gets no row at all, whereas a known command
            // without labels is shown with the no_key text.
            if (!row) continue;
            const auto labels = command_labels(tables, bindings, command);
            rows.push_back({keys::command_help_text(tables, *row), labels.empty() ? no_key : joined(labels), 0xFFFFFFFF,
                            1.5f});
        }
        rows.push_back(plain_row(""));
    }
    return rows;
}

std::map<std::string, std::string, std::less<>> read_weapon_names(const std::filesystem::path& game, const Play& play) {
    std::map<std::string, std::string, std::less<>> names;
    // This and the later early returns hand back an empty map, so a session without a player clan
    // or a readable research file still gets its cockpit.
    if (play.player_clan < 0 || static_cast<std::uint64_t>(play.player_clan) >= play.clans.size()) return names;
    const std::string& file = play.clans[static_cast<std::size_t>(play.player_clan)].behaviour;
    if (file.empty()) return names;
    const auto path = formats::resolve_game_path(game, file);
    if (!path) return names;
    const auto bytes = platform::read_file(*path, kResearchFileCap);
    if (!bytes) return names;
    const auto tables = formats::read_research_tables(*bytes, file);
    if (!tables) return names;
    // The two lists are read in parallel, and the shorter length bounds the loop so that neither
    // is read past its end.
    const std::size_t count = std::min(tables->part_ids.size(), tables->part_items.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t item = tables->part_items[i];
        // Item numbers come from the file, so one beyond the item list is skipped before it can be
        // used as an index.
        if (item >= tables->items.size()) continue;
        // try_emplace keeps the first entry when two part names differ in case alone: after "Gun",
        // a later "GUN" is ignored.
        names.try_emplace(platform::ascii_lower(tables->part_ids[i]), tables->items[static_cast<std::size_t>(item)].code);
    }
    return names;
}

std::int32_t map_alpha_setting(std::optional<std::string_view> value) {
    if (!value) return 128;
    const auto number = platform::parse_i32(*value);
    if (!number) return 128;
    // "10" becomes 30 and "300" becomes 255, while text that is no number has already left with
    // 128.
    return std::clamp(*number, 30, 255);
}

platform::Result<Cockpit> build_cockpit_state(const std::filesystem::path& game, const UiTextures& pages, const Play& play) {
    Cockpit cockpit;
    // A failed read leaves the text map empty instead of ending the build; the key pages then show
    // their built-in wording.
    if (auto texts = read_game_dll(game)) cockpit.texts = std::move(*texts);
    const keys::KeyTexts tables = keys::read_scan_and_command_tables(game);
    const keys::KeyBindings& bindings = play.assembly.key_maps;
    // Must follow the text table, since the rows copy their wording now and do not look it up
    // again later.
    cockpit.help.rows[1] = key_page_rows(cockpit.texts, tables, bindings);
    HV_TRY_ASSIGN(cockpit.skin, read_interface_skin(game, pages));
    std::vector<std::string_view> commands;
    for (const keys::CommandRow& row : keys::command_table()) commands.push_back(row.name);
    for (auto& [command, label] : keys::collect_command_key_labels(tables, bindings, commands))
        cockpit.key_labels.emplace(std::move(command), std::move(label));
    // Page numbers are stored in 16 bits. A larger index is left out, because narrowing would
    // alias another page: 65536 would turn into 0. Lookups by that name then find nothing.
    for (const auto& [name, index] : pages.names)
        if (index <= std::numeric_limits<std::uint16_t>::max())
            cockpit.page_index.emplace(name, static_cast<std::uint16_t>(index));
    cockpit.water_level = sim::first_water_level(play.ground.landscape);
    cockpit.weapon_names = read_weapon_names(game, play);
    // The setting asks for the software cursor, so it is stored negated.
    cockpit.hardware_cursor = !read_force_software_cursor(game);
    const auto alpha = ini_get_value(game, "CS", "MAP_ALPHA");
    // The view points into alpha, which lives until the end of the function and so outlasts the
    // call.
    cockpit.map.alpha = map_alpha_setting(alpha ? std::optional<std::string_view>(*alpha) : std::nullopt);
    PanelNames names = build_panel_names(play, cockpit.texts);
    cockpit.panel.names = std::move(names.names);
    cockpit.panel.hero_name = std::move(names.hero_name);
    return cockpit;
}

}  // namespace halvore::world
