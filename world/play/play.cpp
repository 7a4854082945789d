/*
 * Builds the world of a mission from its files and adds single robots to it while it runs.
 * play_from_mission fills one Play step by step, each step leaning on fields set by earlier ones,
 * so the order of its calls matters. spawn_unit later does the per-object share of that work for
 * one new robot. Both keep the rule that an object id is a position: battle objects, units, names,
 * deleted flags and commander paths stay in the same order, so a per-object list filled in one of
 * them must be extended in the other.
 */
#include "world/play/play.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_set>

#include "formats/arealmap.hpp"
#include "formats/gamefolder.hpp"
#include "formats/landmesh.hpp"
#include "formats/vtar.hpp"
#include "platform/arith.hpp"
#include "platform/diagnostics.hpp"
#include "platform/text.hpp"
#include "world/bases/basement.hpp"
#include "world/bases/part_poses.hpp"
#include "world/play/capture.hpp"
#include "world/units/part_effects.hpp"
#include "world/play/play_hero.hpp"
#include "world/play/play_queries.hpp"
#include "world/play/play_solids.hpp"
#include "world/keys/settings.hpp"

namespace halvore::world {

namespace {

// One body serves the const and the mutable lookup. It is a linear search with robots first, so an
// id in both lists would give the robot.
template <class P>
auto* find_robot_in(P& play, std::uint64_t id) {
    for (auto& entry : play.robots)
        if (entry.first == id) return &entry.second;
    for (auto& entry : play.emplacements)
        if (entry.first == id) return &entry.second;
    // The null needs the cast because all returns of a function with a deduced type must agree on
    // it. front() is only named inside decltype and never run, so an empty list does no harm.
    return static_cast<decltype(&play.robots.front().second)>(nullptr);
}

// A file of the folder that must open: the error names what is missing over the reader's cause.
template <class Read>
auto read_required(const std::filesystem::path& folder, std::string_view name, std::string_view missing, Read read)
    -> platform::Result<typename decltype(read(folder))::value_type> {
    const auto path = formats::resolve_game_path(folder, name);
    // With no resolved path the plain name is still handed to the reader, so that its own error
    // can sit under the `missing` text. If that read succeeds after all, its contents are used.
    if (!path) {
        auto opened = read(folder / name);
        if (!opened) return std::unexpected(opened.error().to_error().context(std::string(missing)));
        return std::move(*opened);
    }
    auto read_back = read(*path);
    // Here the file was found but could not be read, so the error goes up without the `missing`
    // text.
    if (!read_back) return std::unexpected(read_back.error().to_error());
    return std::move(*read_back);
}

// Collects the effect names of the battle's kinds and rounds and loads them in one call. The
// explosions of the objects' part nodes join only on request: mission load asks for them,
// spawn_unit does not.
void preload_battle_templates(Fx& fx, const Battle& battle, bool with_explosions) {
    // Objects of one type name the same effects: a name asked for again would only find what its
    // first ask loaded, so each is listed once, where it first comes.
    std::vector<std::string> names;
    // The views refer to the strings held by the battle, not to those in `names`, whose growth
    // moves its strings and would leave views of them dangling.
    std::unordered_set<std::string_view> listed;
    const auto add = [&](const std::string& name) {
        if (listed.insert(name).second) names.push_back(name);
    };
    for (const Loaded& kind : battle.kinds)
        for (const RoundEffect& effect : kind.effects) add(effect.member);
    const auto explosion_names = [&](const std::optional<formats::Explosion>& explosion) {
        if (!explosion) return;
        for (const formats::ResourceRef& slot : explosion->slots)
            if (!slot.member.empty()) add(slot.member);
    };
    for (const sim::RoundKind& kind : battle.combat.kinds) {
        explosion_names(kind.hit);
        explosion_names(kind.range_end);
    }
    if (with_explosions)
        for (const auto& object : battle.explosions)
            for (const auto& part : object)
                for (const auto& node : part) explosion_names(node);
    preload_listed_templates(fx, names);
}

// A file that is absent or does not open gives none instead of an error. The callers then pass a
// null archive to designate_unit and carry on.
std::optional<formats::VtarArchive> open_behaviour_profiles(const std::filesystem::path& game_folder) {
    const auto path = formats::resolve_game_path(game_folder, "behpsp.res");
    if (!path) return std::nullopt;
    auto archive = formats::open_vtar_archive(*path);
    if (!archive) return std::nullopt;
    return std::move(*archive);
}

Economy new_economy(const formats::MissionData& mission, std::span<const std::size_t> object_of_id) {
    Economy economy;
    for (const auto& [id, stock] : initial_ore_stocks(mission, object_of_id)) economy.ore[id] = stock;
    economy.jitter = {0xF491, 0x2545};
    return economy;
}

}  // namespace

Robot* find_robot(Play& play, std::uint64_t id) { return find_robot_in(play, id); }
const Robot* find_robot(const Play& play, std::uint64_t id) { return find_robot_in(play, id); }

std::uint32_t unit_type_word(const formats::MissionObject& object) { return param_word(object, "Type").value_or(0); }

// Starting from at least 0 keeps negative ids out of the count: with hero 12 and units 7 and -1
// the largest is 12, and the draw below starts from 13.
std::optional<std::int32_t> next_logical_id(const Play& play) {
    std::int32_t largest = std::max(play.hero_id, 0);
    for (const Unit& unit : play.units) largest = std::max(largest, unit.logical_id);
    // This test must come before the additions below, since adding one to the largest value would
    // overflow a signed integer.
    if (largest == std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    // Never an id the scripts were promised for a unit not yet made.
    std::int32_t counter = play.progression ? play.progression->next_ids.plain : largest + 1;
    // The counter is a local copy, so asking for an id uses nothing up. spawn_unit records the id
    // through pass_next_ids once the robot exists.
    return draw_plain_id(counter, largest + 1);
}

// With n 3, "Wolf-X Scout" becomes "Wolf-3 Scout". The space belongs to the match, so a pattern
// that ends in "-X" stays as it is.
std::string numbered_unit_name(std::string_view pattern, std::uint64_t n) {
    std::string name(pattern);
    const std::size_t at = name.find("-X ");
    if (at != std::string::npos) name.replace(at, 3, "-" + std::to_string(n) + " ");
    return name;
}

bool spawn_unit(Play& play, std::string_view type_path, std::optional<std::string_view> name_pattern,
                glm::vec3 position, float yaw, std::int64_t clan, std::uint32_t type_word,
                std::optional<std::int32_t> logical_id) {
    // An id given by the caller is taken as it stands, with no check against the units, so the
    // caller must know it is free. Only a missing one is drawn here.
    const std::optional<std::int32_t> next = logical_id ? logical_id : next_logical_id(play);
    if (!next) {
        platform::diagnostic(platform::DiagnosticLevel::Warning, "world", "cannot make a unit: every logical id is taken");
        return false;
    }
    const std::int32_t logical = *next;
    const formats::MissionObject object = made_mission_object(1, type_path, logical, position, yaw, clan, type_word);

    // The first spawned robot gets 0x100000 and the next 0x100001. `spawned` rises only at the
    // end, so a failed attempt leaves its number to the next one. Such an index must not be used
    // to look into mission.objects.
    const std::uint64_t index = kSpawnedObjectBase + play.spawned;
    auto assembled = assemble_robot(play.assembly, object, index);
    if (!assembled || !*assembled) return false;
    Robot robot = std::move(**assembled);
    // Read before battle_setup adds the object, so the count is the position the new object will
    // take.
    const std::uint64_t id = play.battle.objects.size();
    if (!battle_setup(play.battle, play.assembly, play.clans, object, index, play.player_clan, play.ratio)) return false;
    refit_robot(robot, play.battle, play.assembly);
    preload_battle_templates(play.fx, play.battle, false);

    const auto profiles = open_behaviour_profiles(play.assembly.folder);
    // From here on nothing returns false. A new step that can fail belongs above this point, or a
    // failure would leave the per-object lists with different lengths.
    Unit unit;
    unit.clan = clan;
    unit.named_clan = clan;
    unit.type_word = type_word;
    unit.logical_id = logical;
    unit.kind = 1;
    unit.designation = designate_unit(play.assembly, profiles ? &*profiles : nullptr, 1, type_path);
    play.units.push_back(unit);
    play.commander.paths.emplace_back(type_path);

    std::string name;
    if (name_pattern) {
        // The new unit is already in `units` and counts itself. With two robots before it under
        // the same named clan, it becomes number 4 in the player's clan, where the count starts at
        // 1, and number 3 in another. Buildings are left out by the kind test.
        std::uint64_t n = clan == play.player_clan ? 1 : 0;
        for (const Unit& u : play.units) n += u.named_clan == clan && u.kind == 1;
        name = numbered_unit_name(*name_pattern, n);
    } else {
        // Without a pattern the last part of the path is the name. If there is no separator, npos
        // + 1 wraps to 0 and the whole path is kept.
        name = std::string(type_path.substr(type_path.find_last_of("\\/") + 1));
    }
    play.names.push_back(std::move(name));
    play.deleted.push_back(false);

    const sim::Target& target = play.battle.combat.targets[id];
    sim::add_standing(play.ground, solid_from_parts(target.parts, target.centre, target.radius, false));
    // The robot must be listed before its effects start, as that call gets only the world and the
    // id. The list may move its elements as it grows, so a pointer from find_robot must not be
    // kept across a spawn.
    play.robots.emplace_back(id, std::move(robot));
    start_new_unit_effects(play, id, 1, type_path);
    // A unit the scripts asked for by its id is already known to them.
    if (!logical_id && play.progression)
        sim::register_progress_unit(play.progression->progress, logical, clan, type_word, {position.x, position.y});
    if (play.progression) pass_next_ids(play.progression->next_ids, logical);
    ++play.spawned;
    play.added.push_back(id);
    return true;
}

void rebuild_places(Play& play, const formats::MissionData& mission) {
    play.places = collect_building_places(play.assembly, play.battle.combat.targets.size(), mission, play.battle.objects);
}

platform::Result<std::optional<Play>> play_from_mission(const std::filesystem::path& game_folder,
                                                        const formats::MissionData& mission,
                                                        const std::filesystem::path& mission_file,
                                                        std::optional<std::uint64_t> level,
                                                        const LoadProgress& progress) {
    // Calling an empty std::function throws, so a caller without a loading screen may pass none.
    const auto report = [&](std::uint8_t stage) {
        if (progress) progress(stage);
    };
    Play play;
    HV_TRY_ASSIGN(play.assembly, new_assembly(game_folder));
    HV_TRY_ASSIGN(std::optional<Hero> made_hero, create_hero(play.assembly, mission));
    const auto hero_object = find_hero_object(mission);
    // hero_object is dereferenced many times below, so both results must be there before the load
    // goes on.
    if (!made_hero || !hero_object) return std::optional<Play>{};
    play.hero = std::move(*made_hero);

    const std::filesystem::path folder = mission_file.parent_path();
    HV_TRY_ASSIGN(formats::Landscape landscape,
                  read_required(folder, "Land.msh", "the map has no Land.msh",
                                [](const std::filesystem::path& p) { return formats::read_landscape(p); }));
    std::optional<formats::ArealMap> areal;
    // The area map may be absent, which leaves statics.land unset. One that is present but
    // unreadable fails the whole load.
    if (const auto map_path = formats::resolve_game_path(folder, "Land.map")) {
        auto read = formats::open_areal_map(*map_path);
        if (!read) return std::unexpected(read.error().to_error());
        areal = std::move(*read);
    }
    report(5);

    play.level = level;
    play.ratio = level ? level_ratio_of(game_folder, static_cast<std::int64_t>(*level)) : read_level_ratio(game_folder);
    play.battle = build_battle(play.assembly, mission, hero_object, play.ratio);
    // Maps an object id to its index in mission.objects for the rest of the load: if entry 4 holds
    // 9, unit 4 is mission.objects[9]. Mixing up the two numberings picks the wrong object without
    // any error.
    const std::vector<std::size_t> object_of_id(play.battle.objects.begin(), play.battle.objects.end());
    for (std::size_t id = 0; id < object_of_id.size(); ++id) {
        const std::uint32_t placed = play.battle.placed_kinds[id];
        if (placed == 2 || placed == 3) play.statics.scenery.push_back({id, object_of_id[id], placed});
    }
    if (areal) play.statics.land = sim::build_navigation(*areal);
    // The hero is refitted from the finished battle, and its target is then made from the refitted
    // robot, so these steps keep this order.
    refit_robot(play.hero.robot, play.battle, play.assembly);
    play.battle.combat.hero = make_hero_target(play.assembly, mission.objects[*hero_object], play.hero.robot);
    report(6);

    play.robots.reserve(static_cast<std::size_t>(std::count_if(
        object_of_id.begin(), object_of_id.end(), [&](std::size_t o) { return mission.objects[o].kind == 1; })));
    std::map<std::string, Heft, std::less<>> heft_of_type;  // a building's weights depend on its type alone
    RobotKits kits;
    for (std::size_t id = 0; id < object_of_id.size(); ++id) {
        const formats::MissionObject& object = mission.objects[object_of_id[id]];
        if (object.kind != 0 && object.kind != 1) continue;
        // Each robot is copied from its kit straight into its list and placed there.
        HV_TRY_ASSIGN(const RobotKit* kit, fitted_robot_kit(kits, play.assembly, play.battle, object));
        // A robot with a kit goes to `robots`, a building to `emplacements` only if its kit has
        // guns. Whatever is left, including a robot without a kit, gets an entry in `weights`
        // instead, so at load an id is in just one of the three.
        if (kit && (object.kind == 1 || !kit->robot.guns.empty())) {
            auto& list = object.kind == 1 ? play.robots : play.emplacements;
            place_robot(*kit, object, id, list.emplace_back(id, kit->robot).second);
            continue;
        }
        auto heft = heft_of_type.find(object.type_name);
        if (heft == heft_of_type.end())
            heft = heft_of_type.emplace(object.type_name, heft_for_unit(play.assembly, object.type_name)).first;
        play.weights.insert_or_assign(id, heft->second);
    }
    report(7);

    HV_TRY_ASSIGN(play.materials,
                  read_required(game_folder, "Material.lib", "no Material.lib",
                                [](const std::filesystem::path& p) { return formats::read_material_library(p); }));
    HV_TRY_ASSIGN(play.fx, load_effects(game_folder));
    play.turret_effects = collect_kind4_components(play.hero.robot.turret_controller);
    for (const TurretEffect& effect : play.turret_effects) find_effect_template(play.fx, effect.name);
    const Robot& body = play.hero.robot;
    // A chassis index past the parts, or a controller that fails to load or is empty, leaves the
    // hero without chassis effects and does not stop the load.
    if (body.chassis_part < body.parts.size())
        if (auto walker = part_controller(play.assembly, body.parts[body.chassis_part].record); walker && *walker)
            play.chassis_effects = collect_kind3_components(**walker);
    preload_battle_templates(play.fx, play.battle, true);
    report(8);

    const auto profiles = open_behaviour_profiles(game_folder);
    // Points into the local `profiles`, which must therefore outlive the designations made below.
    const formats::VtarArchive* archive = profiles ? &*profiles : nullptr;
    const formats::MissionObject& hero = mission.objects[*hero_object];
    play.hero_designation = designate_unit(play.assembly, archive, hero.kind, hero.type_name);

    play.units.reserve(object_of_id.size());
    std::map<std::string, Designation, std::less<>> designation_of_type;  // a designation depends on the type alone
    // Unlike the loop that fills the robots, this one skips no object, which is what makes
    // units[id] the unit of that id. Only robots get a designation; the others keep the default
    // one.
    for (const std::size_t o : object_of_id) {
        const formats::MissionObject& object = mission.objects[o];
        Unit unit;
        unit.clan = formats::object_clan_id(object);
        unit.named_clan = unit.clan;
        unit.type_word = unit_type_word(object);
        unit.logical_id = static_cast<std::int32_t>(object.logical_id);
        unit.kind = object.kind;
        if (object.kind == 1) {
            auto known = designation_of_type.find(object.type_name);
            if (known == designation_of_type.end())
                known = designation_of_type
                            .emplace(object.type_name, designate_unit(play.assembly, archive, object.kind, object.type_name))
                            .first;
            unit.designation = known->second;
        }
        play.units.push_back(unit);
    }
    play.deleted.assign(play.units.size(), false);

    std::vector<std::uint64_t> ids(object_of_id.size());
    for (std::size_t id = 0; id < ids.size(); ++id) ids[id] = id;
    play.buildings = build_mission_buildings(play.assembly, mission, ids, object_of_id);
    for (Building& building : play.buildings)
        if (building.target < play.battle.combat.targets.size())
            place_new_building(building, play.battle.combat.targets[building.target].parts);

    // The terrain and the bases are worked out from the landscape before it is moved into the
    // ground below. The cuts can only be added after that move, once the ground exists.
    const BaseTerrain terrain = base_terrain(landscape);
    std::vector<std::optional<float>> lowest_foot;  // by mission object: each building's bubble floor
    const std::vector<BuildingBase> bases = building_bases(play.assembly, mission, terrain, &lowest_foot, BaseSkirt::left_out);
    play.ground = sim::build_ground(std::move(landscape));
    for (const BuildingBase& base : bases) sim::add_cut(play.ground, base_cut(base));
    // lowest_foot is indexed by mission object and the targets by object id, hence the step
    // through object_of_id.
    for (std::size_t id = 0; id < object_of_id.size(); ++id)
        if (mission.objects[object_of_id[id]].kind == 0)
            play.battle.combat.targets[id].bubble_floor = lowest_foot[object_of_id[id]];
    // The solids are worked out from the wears and the material library, so both have to be loaded
    // by now.
    for (sim::Solid& solid : collect_standing_solids(play.battle.combat.targets, object_of_id, mission,
                                                     play.battle.wears, play.materials))
        sim::add_standing(play.ground, std::move(solid));

    play.player_clan = formats::object_clan_id(hero).value_or(0);
    play.hero_id = static_cast<std::int32_t>(hero.logical_id);
    play.names = collect_object_names(mission, object_of_id);

    play.factories = collect_mission_factories(play.assembly, mission, ids, object_of_id);
    play.building_effects = collect_object_parts(0, object_of_id.size(), object_of_id, mission, play.assembly);

    play.clans = mission.clans;
    const formats::RelationTable table = formats::clan_relation_matrix(mission.clans);
    play.relations.assign(table.size, {});
    // The cells lie row after row in one flat list: in a table of size 3, row 1 is cells 3 to 5.
    for (std::size_t i = 0; i < table.size; ++i)
        play.relations[i].assign(table.cells.begin() + static_cast<std::ptrdiff_t>(i * table.size),
                                 table.cells.begin() + static_cast<std::ptrdiff_t>((i + 1) * table.size));
    play.attitudes = sim::new_attitudes(play.relations, play.clans.size());

    // A setting of 100 gives 1.0, the value the field has by default.
    play.mouse_sensitivity = read_mouse_sensitivity(game_folder) * 0.01f;
    play.commander = new_commander(object_of_id, mission);
    play.construction = new_construction(object_of_id, mission);
    play.economy = new_economy(mission, object_of_id);
    refresh_object_outlines(play);
    // Reads play.units, so it has to follow the loop that fills them.
    play.research = read_full_research_tree(game_folder, mission, play.units, object_of_id);
    rebuild_places(play, mission);
    // The calls from here on work on the whole world. The effect starters come after the turret,
    // chassis and building effect lists are gathered, and the hero's target is updated after its
    // controls are centred.
    start_turret_effects(play);
    start_chassis_effects(play);
    restart_building_effects(play);
    add_new_sites(play, 0.0);
    centre_hero_controls(play.hero.robot);
    update_hero_target(play);
    return std::optional<Play>{std::move(play)};
}

}  // namespace halvore::world
