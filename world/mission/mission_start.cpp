/*
 * Builds a mission's opening state and hands it to the play. prepare_mission_play picks the hero
 * and the level, start_mission_progress assembles the Progression from the mission's objects, cfg
 * files and clan scripts, and the Init handlers run as its last step but for the research desks.
 * Only then are the prebuilt designs loaded and the queued orders and console calls carried out.
 * The player's clan keeps its script and planner in the Progression itself, while the other clans
 * keep theirs in its list of others. Failing to load the player's script ends the start, but
 * another clan merely goes without.
 */
#include "world/mission/mission_start.hpp"

#include <fmt/format.h>

#include "formats/gamefolder.hpp"
#include "formats/scr.hpp"
#include "platform/arith.hpp"
#include "platform/desktop.hpp"
#include "platform/diagnostics.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "world/units/clan_designs.hpp"
#include "world/mission/console.hpp"
#include "world/mission/mission_files.hpp"
#include "world/play/play.hpp"
#include "world/mission/progress_tick.hpp"
#include "world/mission/script_orders.hpp"
#include "world/keys/settings.hpp"

namespace halvore::world {

namespace {

// "a/b/c" gives "a/b", and a bare "c" gives an empty folder. Both kinds of slash separate.
std::string_view script_folder(std::string_view script) {
    const auto cut = script.find_last_of("/\\");
    return cut == std::string_view::npos ? std::string_view{} : script.substr(0, cut);
}

glm::vec2 planar(const formats::MissionObject& object) { return {object.position.x, object.position.y}; }

// The planner of clan j's script, when it has one.
const sim::Planner* script_planner(const Progression& p, std::int64_t clan) {
    // The Progression has a planner for the player's clan even when that clan has no script, so
    // the script is what decides here.
    if (clan == p.clan) return p.script ? &p.planner : nullptr;
    for (const ClanScript& other : p.others)
        if (other.clan == clan) return &other.planner;
    return nullptr;
}

// A desk is made only for a clan that has a script and whose planner has store_loaded set; the
// other slots stay empty. The desks must already be sized to the clans, since slots beyond their
// end are not filled.
void make_research_desks(Progression& p, const std::filesystem::path& game_folder, const formats::MissionData& mission,
                         formats::SkippedFiles& skipped) {
    for (std::size_t j = 0; j < mission.clans.size() && j < p.desks.size(); ++j) {
        const sim::Planner* planner = script_planner(p, static_cast<std::int64_t>(j));
        if (planner && planner->store_loaded)
            p.desks[j] = make_research_desk(game_folder, mission.clans[j].behaviour, &skipped);
    }
}

}  // namespace

// The extension is appended to the script's name, so "a/b" with "scr" reads "a/b.scr" under the
// game folder. A missing file and an unreadable one are both errors, and the caller decides
// whether that matters.
platform::Result<std::vector<std::uint8_t>> script_file(const std::filesystem::path& game_folder,
                                                        std::string_view script, std::string_view extension) {
    const std::string name = fmt::format("{}.{}", script, extension);
    const auto path = formats::resolve_game_path(game_folder, name);
    if (!path) return platform::fail("no " + name);
    auto bytes = platform::read_file(*path, kMaxScriptFileBytes);
    if (!bytes) return std::unexpected(std::move(bytes).error().context("cannot read " + platform::path_display(*path)));
    return bytes;
}

// An interpreter is made of three files: the declarations in varset.var beside the script, the
// compiled .scr and the formula names in .fml. The first two must exist and read.
platform::Result<sim::Interpreter> load_varset(const std::filesystem::path& game_folder, std::string_view script) {
    // A script without a folder finds varset.var at the top of the game folder; the path stays
    // relative, as game paths must.
    const std::string_view folder = script_folder(script);
    const auto varset =
        formats::resolve_game_path(game_folder, folder.empty() ? std::string("varset.var") : fmt::format("{}/varset.var", folder));
    if (!varset) return platform::fail("no varset.var");
    HV_TRY_ASSIGN_CTX(const auto varset_bytes, platform::read_file(*varset, kMaxScriptFileBytes),
                      "cannot read " + platform::path_display(*varset));
    auto declarations = formats::read_declarations(formats::Bytes(varset_bytes), "varset.var");
    if (!declarations) return std::unexpected(declarations.error().to_error());

    HV_TRY_ASSIGN(const auto scr_bytes, script_file(game_folder, script, "scr"));
    auto compiled = formats::read_compiled_script(formats::Bytes(scr_bytes), script);
    if (!compiled) return std::unexpected(compiled.error().to_error());

    // The formulas are optional: a missing or unreadable file reads as an empty one.
    const auto fml_bytes = script_file(game_folder, script, "fml").value_or(std::vector<std::uint8_t>{});
    // Only the reading of the file is optional: formulas that were read but do not parse still
    // fail the load.
    auto formulas = formats::read_formula_names(formats::Bytes(fml_bytes), script);
    if (!formulas) return std::unexpected(formulas.error().to_error());

    auto interpreter = sim::new_interpreter(std::move(*compiled), *formulas, *declarations);
    if (!interpreter) return std::unexpected(interpreter.error().to_error());
    return std::move(*interpreter);
}

// Level 0 and levels above 2 all give 0. The scripts receive the result as their variable
// fDifficulty.
float difficulty_of_level(std::uint64_t level) {
    switch (level) {
        case 1: return 0.5f;
        case 2: return 1.0f;
        default: return 0.0f;
    }
}

namespace {

std::vector<std::string> handler_names(const sim::Interpreter& in) {
    std::vector<std::string> names;
    names.reserve(in.script.handlers.size());
    for (const auto& h : in.script.handlers) names.push_back(h.name);
    return names;
}

}  // namespace

// Unlike load_varset this gives a clan ready to run: the difficulty is set before any handler can
// read it, and the planner is given the clan's number plus one, so clan 0 passes 1.
platform::Result<ClanScript> load_clan_script(const std::filesystem::path& game_folder, float difficulty,
                                              std::int64_t clan, const formats::Clan& record) {
    HV_TRY_ASSIGN(auto script, load_varset(game_folder, record.ai_script));
    sim::set_script_var_float(script, "fDifficulty", difficulty);
    ClanScript out;
    out.clan = clan;
    out.base = record.base;
    // The names are copied before the next line moves the script away; in the other order they
    // would be read from a moved-from interpreter.
    out.handlers = handler_names(script);
    out.script = std::move(script);
    out.takt = first_takt(clan);
    out.planner = sim::new_planner(record.base, static_cast<std::uint32_t>(clan + 1));
    return out;
}

std::optional<ClanScript> make_clan_script(const std::filesystem::path& game_folder, float difficulty,
                                           std::int64_t clan, const formats::Clan& record) {
    auto made = load_clan_script(game_folder, difficulty, clan, record);
    if (made) return std::move(*made);
    // A computer clan without its script still plays; it only stands idle, which is worth a line.
    platform::diagnostic(platform::DiagnosticLevel::Warning, "mission",
                         fmt::format("clan {} ({}) plays without its script {}: {}", clan, record.name,
                                     record.ai_script, made.error().one_line()));
    return std::nullopt;
}

// A missing parameter gives 0, the same as one stored as 0, and only the first value counts. A
// float goes through a signed 64-bit value and then keeps its low 32 bits, so -1.0 gives
// 0xFFFFFFFF rather than 0, and 4294967296.0 gives 0.
std::uint32_t object_param_word(const formats::MissionObject& object, std::string_view name) {
    const formats::ObjectParam* p = formats::find_object_param(object, name);
    if (!p) return 0;
    const formats::ParamValue& v = p->values[0];
    if (v.is_integer) return v.bits;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(platform::saturate_cast<std::int64_t>(v.as_float())));
}

// The order of steps matters: messages are loaded before the progress that takes them, units are
// listed before the free minds are worked out, and the Init handlers run once the rest is in
// place. An index past the last object means there is no hero.
platform::Result<Progression> start_mission_progress(const std::filesystem::path& game_folder,
                                                     const std::filesystem::path& mission_folder,
                                                     const formats::MissionData& mission,
                                                     std::size_t player_object, std::uint64_t level) {
    Progression p;
    const formats::Clan* player = nullptr;
    std::optional<std::int64_t> player_clan;
    if (player_object < mission.objects.size()) player_clan = formats::object_clan_id(mission.objects[player_object]);
    if (player_clan) {
        // The hero's clan number is kept even when the mission has no slot for it. The player then
        // has no clan record, so no script is loaded and the base is (0, 0). Without a hero clan
        // the number is 0 and the first clan, if there is one, is used.
        p.clan = *player_clan;
        if (const auto s = clan_slot(mission.clans.size(), p.clan)) player = &mission.clans[*s];
    } else {
        p.clan = 0;
        if (!mission.clans.empty()) player = &mission.clans.front();
    }

    HV_TRY_ASSIGN(const auto objectives, read_mission_objectives(mission_folder));
    std::vector<bool> exempt;
    exempt.reserve(objectives.size());
    // One flag per objective in the same order, so flag i speaks for objective i; bonus objectives
    // are the exempt ones.
    for (const auto& o : objectives) exempt.push_back(o.bonus);
    HV_TRY_ASSIGN(p.messages, load_mission_messages(game_folder, mission_folder));
    p.progress = new_mission_progress(sim::new_areals(mission.point_lists, mission.point_lists.size()), exempt,
                                      p.messages);

    // Objects of kind 0 enter the progress lists before those of kind 1, whatever their order in
    // the mission. An object without a clan is entered under -1.
    for (const auto& object : mission.objects) {
        const auto clan = formats::object_clan_id(object).value_or(-1);
        const auto type = object_param_word(object, "Type");
        const auto id = static_cast<std::int32_t>(object.logical_id);
        if (object.kind == 0) sim::add_to_progress_list(p.progress, id, clan, type, planar(object));
    }
    for (const auto& object : mission.objects) {
        const auto id = static_cast<std::int32_t>(object.logical_id);
        // A kind 1 object with a negative logical id is not registered.
        if (object.kind != 1 || id < 0) continue;
        const auto clan = formats::object_clan_id(object).value_or(-1);
        sim::register_progress_unit(p.progress, id, clan, object_param_word(object, "Type"), planar(object));
    }

    const float difficulty = difficulty_of_level(level);
    // An error here fails the whole start, whereas the loop below drops a computer clan's script
    // with a warning and goes on.
    if (player && !player->ai_script.empty()) {
        HV_TRY_ASSIGN(auto script, load_varset(game_folder, player->ai_script));
        sim::set_script_var_float(script, "fDifficulty", difficulty);
        p.handlers = handler_names(script);
        p.script = std::move(script);
    }
    for (std::size_t c = 0; c < mission.clans.size(); ++c) {
        const auto clan = static_cast<std::int64_t>(c);
        // The player's clan is passed over because its script already sits in the Progression;
        // loading it again would run the clan twice.
        if (clan == p.clan || mission.clans[c].ai_script.empty()) continue;
        if (auto made = make_clan_script(game_folder, difficulty, clan, mission.clans[c])) p.others.push_back(std::move(*made));
    }

    p.free_minds = first_free_minds(mission.clans, p.progress);
    p.base = player ? player->base : glm::vec2(0.0f);
    p.planner = sim::new_planner(p.base, static_cast<std::uint32_t>(p.clan + 1));
    p.relations = formats::clan_relation_matrix(mission.clans);
    p.reserved.assign(mission.clans.size(), 0);
    p.power.assign(mission.clans.size(), 0.0f);
    HV_TRY_ASSIGN(p.sounds, open_sound_cfg(game_folder, mission_folder));
    // A grey3d.dll that is missing or does not read is no error: the table stays unset and the
    // cues that need a game string are left out.
    if (auto strings = read_game_dll(game_folder)) p.strings = std::move(*strings);
    for (const auto& o : objectives) p.objective_texts.push_back(o.text);
    HV_TRY_ASSIGN(const auto lines, read_script_lines(mission_folder));
    // One list gathers what the console lines and the research desks had to skip, and it is
    // reported once, after both.
    formats::SkippedFiles skipped;
    for (const auto& line : lines) p.console_lines.push_back(console_line_of(game_folder, line.key, line.value, &skipped));
    p.next_ids = first_next_ids(mission);
    p.desks.assign(mission.clans.size(), std::nullopt);
    p.takt = first_takt(p.clan);

    // The player's Init runs first, then the other clans' in list order, all drawing on the same
    // budget. Their results are dropped, so the outcome of a handler does not stop the mission
    // from starting.
    ScriptBudget budget;
    (void)run_named_handler(p, "Init", budget);
    for (std::size_t i = 0; i < p.others.size(); ++i) (void)run_clan_handler(p, i, "Init", budget);
    // This follows the Init handlers, so it sees each planner's store_loaded as they left it.
    make_research_desks(p, game_folder, mission, skipped);
    skipped.say();
    return p;
}

// Each failure gives none and, when a list was passed, adds the reason to it under the behaviour
// file's name, so a clan without research does not fail the mission.
std::optional<Desk> make_research_desk(const std::filesystem::path& game_folder, std::string_view behaviour,
                                       formats::SkippedFiles* skipped) {
    const auto skip = [&](std::string why) {
        if (skipped) skipped->add(std::string(behaviour), std::move(why));
        return std::nullopt;
    };
    const auto path = formats::resolve_game_path(game_folder, behaviour);
    if (!path) return skip("not in the game folder");
    const auto bytes = platform::read_file(*path, kMaxResearchFileBytes);
    if (!bytes) return skip(bytes.error().one_line());
    const auto tables = formats::read_research_tables(formats::Bytes(*bytes), behaviour);
    if (!tables) return skip(tables.error().to_string());
    Desk desk;
    desk.book = sim::build_research_tree(tables->items);
    auto units = load_ai_units(game_folder, *tables, skipped);
    if (!units) return skip(units.error().one_line());
    desk.state.goals = std::move(*units);
    // The choice works on the goals and the book, so both must be filled in before it.
    sim::choose_research_goal(desk.state, desk.book);
    return desk;
}

platform::Status prepare_mission_play(Play& play, const std::filesystem::path& game_folder,
                                      const std::filesystem::path& mission_folder, const formats::MissionData& mission) {
    // A path that ends in a slash has an empty filename, and its parent_path is the same folder
    // without the slash. This way "x/campaign.00/m1/" and "x/campaign.00/m1" both find
    // "campaign.00" as the parent.
    const auto folder = mission_folder.has_filename() ? mission_folder : mission_folder.parent_path();
    const auto parent = folder.parent_path().filename();
    play.training = platform::ascii_iequals(platform::path_display(parent), "campaign.00");
    const std::uint64_t level = play.level ? *play.level : read_game_level(game_folder);
    // Without a hero the index is the object count, one past the last, which
    // start_mission_progress reads as no player object.
    const std::size_t player_object = find_hero_object(mission).value_or(mission.objects.size());
    HV_TRY_ASSIGN(Progression progression,
                  start_mission_progress(game_folder, mission_folder, mission, player_object, level));
    // Assigned only once it is complete, so a failed start leaves the play's earlier progression
    // in place. The designs come next and can still fail after this point. Orders and console
    // calls that Init queued are carried out last, before the play is handed back.
    play.progression = std::move(progression);
    HV_TRY_CTX(load_prebuilt_designs(play, game_folder, mission_folder, mission), "the prebuilt designs");
    apply_script_orders(play);
    run_console_calls(play);
    return {};
}

}  // namespace halvore::world
