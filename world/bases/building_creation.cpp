/*
 * Runs the building work of one tick: create_building turns arrived builders into new buildings or
 * running upgrades, swaps an upgraded building for its next level, moves construction phases on,
 * and returns the events of the building machines. New buildings go through instantiate_building,
 * which takes the next battle object index as the id and adds a row under it to the lists that are
 * read by id. A new building is at first unplaced: its ground cut and part effects are held back
 * and it counts as absent until place_unplaced_building lets it into the world. Construction
 * spheres carry the phases, and an upgrade watches the sphere of its new building to know when its
 * builder is free.
 */
#include "world/bases/building_creation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "formats/control_names.hpp"
#include "platform/math.hpp"
#include "platform/text.hpp"
#include "sim/progression.hpp"
#include "sim/tasks.hpp"
#include "world/bases/basement.hpp"
#include "world/bases/building_machines.hpp"
#include "world/bases/economy.hpp"
#include "world/bases/factory.hpp"
#include "world/bases/part_poses.hpp"
#include "world/bases/research.hpp"
#include "world/bases/sites.hpp"
#include "world/play/build_orders.hpp"
#include "world/play/play.hpp"
#include "world/play/play_fx.hpp"
#include "world/play/play_queries.hpp"
#include "world/play/play_solids.hpp"
#include "world/units/part_effects.hpp"
#include "world/units/power.hpp"
#include "world/units/profiles.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

namespace {

// Marks a generated logical id: read as a signed number, such an id is negative. The id -1, all
// bits set, stands for no id.
constexpr std::uint32_t kTopBit = 0x80000000u;
constexpr std::uint32_t kLeaveCode = 20;
constexpr float kFirstReach = 15.0f;
constexpr float kLaterReach = 20.0f;

// An id past the end of the targets counts as not alive, so callers may index targets with the id
// once this returns true.
bool alive_target(const Play& play, std::uint64_t id) {
    const auto& targets = play.battle.combat.targets;
    return id < targets.size() && targets[id].alive;
}

// The last task in the list is the one being carried out. The pointer leads into the robot's own
// list, so it must not be used after stop_robot or another change to that list.
const sim::Task* current_task(const Robot& robot) {
    return robot.behaviour.tasks.empty() ? nullptr : &robot.behaviour.tasks.back();
}

// Replaces the whole list, so tasks waiting beneath the current one are dropped too.
void stop_robot(Robot& robot) { robot.behaviour.tasks.assign(1, sim::task::Stop{}); }

// Distance over the ground; a difference in height does not count.
float planar(glm::vec3 a, glm::vec3 b) { return platform::math::hypot(a.x - b.x, a.y - b.y); }


// Compares circles on the ground with those of the living buildings that have a placement; robots
// do not block a site. Circles that just touch are clear: with radii 10 and 8, centres 18 apart
// pass and 17.9 apart fail. An outline that gives no circle is taken as clear.
bool site_is_clear(Play& play, const PlanOutline& outline, glm::vec3 position, float yaw) {
    const auto site = footprint_circle(outline, position, yaw, kPlacedMargin);
    if (!site) return true;
    // The ids are copied out first, so no iterator into placements is held while
    // placed_building_circle works on play.
    std::vector<std::uint64_t> ids;
    for (const auto& entry : play.construction.placements) ids.push_back(entry.first);
    for (const std::uint64_t id : ids) {
        if (!alive_target(play, id)) continue;
        const auto circle = placed_building_circle(play, id);
        if (circle && planar(circle->centre, site->centre) < circle->radius + site->radius) return false;
    }
    return true;
}

// The machine, the solid and the unit lists of a new object: everything but its construction.
void add_building_records(Play& play, std::uint64_t id, const formats::MissionData& one, std::uint64_t seed,
                          const Unit& unit) {
    const formats::MissionObject& object = one.objects[0];
    auto robot = assemble_robot(play.assembly, object, seed);
    if (robot && *robot) {
        refit_robot(**robot, play.battle, play.assembly);
        // An object with guns is kept whole as an emplacement and gets no weight entry here; one
        // without guns, or one that could not be assembled, gets only a weight.
        if (!(*robot)->guns.empty()) play.emplacements.emplace_back(id, std::move(**robot));
        else play.weights.insert_or_assign(id, heft_for_unit(play.assembly, object.type_name));
    } else {
        play.weights.insert_or_assign(id, heft_for_unit(play.assembly, object.type_name));
    }
    // These lists are read by object id, so each new object must add exactly one entry to every
    // one of them, even where the value is plain.
    play.units.push_back(unit);
    play.commander.paths.push_back(object.type_name);
    // Paths may use either slash: both "a\b" and "a/b" give the name "b", and a path without a
    // slash is its own name.
    const std::size_t cut = object.type_name.find_last_of("\\/");
    play.names.push_back(cut == std::string::npos ? object.type_name : object.type_name.substr(cut + 1));
    play.deleted.push_back(false);
}

// The mission holds a single object, so the front base is that building's. The terrain is built
// anew from the landscape on each call.
std::optional<sim::Cut> building_cut(Play& play, const formats::MissionData& one) {
    const BaseTerrain terrain = base_terrain(play.ground.landscape);
    std::vector<BuildingBase> bases = building_bases(play.assembly, one, terrain, nullptr, BaseSkirt::left_out);
    if (bases.empty()) return std::nullopt;
    return base_cut(std::move(bases.front()));
}

// The 0 passed below is the object's index in the one-object mission, while id is what the results
// are filed under in the world.
void add_building_parts(Play& play, std::uint64_t id, const formats::MissionData& one) {
    const sim::Target& target = play.battle.combat.targets[id];
    // The solid has to be appended before it can be rebuilt, since other code here finds a
    // standing solid by using the object id as its index.
    sim::add_standing(play.ground, solid_from_parts(target.parts, target.centre, target.radius, false));
    rebuild_object_solid(play, id);
    // When the type has design parts, place_new_building is given the target's parts first and the
    // solid is then rebuilt a second time to match.
    if (auto building = build_parts_from_design(play.assembly, one, 0, id)) {
        place_new_building(*building, play.battle.combat.targets[id].parts);
        play.buildings.push_back(std::move(*building));
        rebuild_object_solid(play, id);
    }
    if (auto factory = factory_from_object(play.assembly, one, 0, id)) play.factories.push_back(std::move(*factory));
    if (auto places = building_places(play.assembly, one, 0, id)) play.places.push_back(std::move(*places));
}

void set_standing_present(Play& play, std::uint64_t id, bool present) {
    if (id < play.ground.standing.size()) play.ground.standing[id].present = present;
}

// Serves the lists whose entries name their object in a target field; emplacements are pairs keyed
// by id and are erased separately.
template <class List>
void erase_target(List& list, std::uint64_t id) {
    std::erase_if(list, [&](const auto& e) { return e.target == id; });
}

// The old building of an upgrade leaves the world; its id stays, marked deleted.
void remove_old_building(Play& play, std::uint64_t id) {
    auto& combat = play.battle.combat;
    // Rows read by id are only flagged here, because erasing one would shift the ids of all later
    // objects. The lists and maps that name their object are really emptied of it further down.
    if (id < combat.targets.size()) combat.targets[id].alive = false;
    set_standing_present(play, id, false);
    if (id < play.deleted.size()) play.deleted[id] = true;
    combat.gone.insert(id);
    // `killed` holds placement keys, as for any object destroyed in the tick.
    if (id < play.battle.objects.size()) play.killed.push_back(play.battle.objects[id]);
    erase_target(play.buildings, id);
    erase_target(play.places, id);
    erase_target(play.factories, id);
    erase_target(play.building_effects, id);
    std::erase_if(play.emplacements, [&](const auto& e) { return e.first == id; });
    Construction& c = play.construction;
    remove_by_target_id(c.spheres, id);
    c.unplaced.erase(id);
    c.machines.erase(id);
    c.placements.erase(id);
    c.hidden.erase(id);
    combat.absent.erase(id);
    erase_target(play.economy.sites, id);
    play.economy.ore.erase(id);
    drop_effects_of_object(play.fx, id);
    std::erase(play.selected, id);
    if (play.progression && id < play.units.size())
        sim::remove_listed_unit(play.progression->progress, play.units[id].logical_id);
}

// Works in two passes: due takes copies of what is needed, so that no reference into the robots is
// held while buildings are being created.
void builders_at_sites(Play& play, double now_ms) {
    struct Due {
        std::uint64_t id;
        std::uint32_t type_word;
        // The first three numbers are the position and w is the yaw.
        glm::vec4 site;
    };
    std::vector<Due> due;
    for (const auto& [id, robot] : play.robots) {
        if (!alive_target(play, id)) continue;
        const auto* build = current_task(robot) ? std::get_if<sim::task::Build>(current_task(robot)) : nullptr;
        if (build && build->state == sim::BuildState::Arrived) due.push_back({id, build->type_word, build->site});
    }
    for (const Due& d : due) {
        // A builder without a clan builds for clan -1.
        const std::int64_t clan = d.id < play.units.size() ? play.units[d.id].clan.value_or(-1) : -1;
        if (!create_planned_building(play, clan, d.type_word, glm::vec3(d.site), d.site.w, now_ms))
            std::fputs(kCreateBuildingFailed.data(), stderr);
        const auto [buildable, cost] = building_cost(play, d.type_word);
        stock_remove(play.economy.ore, d.id, buildable ? cost : 0.0f);
        // The builder stops whether or not a building came of it; left in the Arrived state, it
        // would try again on the next tick.
        if (Robot* robot = find_robot(play, d.id)) stop_robot(*robot);
    }
}

// Finds the builder's own clan's building with this logical id. The first match decides: if it is
// dead or already at the last level of its scheme the answer is none, and no later unit is tried.
std::optional<std::uint64_t> building_to_upgrade(Play& play, std::uint64_t builder, std::int32_t logical) {
    if (builder >= play.units.size() || !play.units[builder].clan) return std::nullopt;
    const std::int64_t clan = *play.units[builder].clan;
    for (std::uint64_t id = 0; id < play.units.size(); ++id) {
        const Unit& u = play.units[id];
        if (u.logical_id != logical || u.kind != kBuildingKind || !u.clan || *u.clan != clan) continue;
        if (!alive_target(play, id) || !build_entry_for_row(play, id)) return std::nullopt;
        return id;
    }
    return std::nullopt;
}

void builders_at_upgrades(Play& play, double now_ms) {
    std::vector<std::pair<std::uint64_t, std::int32_t>> due;
    for (const auto& [id, robot] : play.robots) {
        if (!alive_target(play, id)) continue;
        const auto* up = current_task(robot) ? std::get_if<sim::task::Upgrade>(current_task(robot)) : nullptr;
        if (up && up->state == sim::UpgradeState::Arrived) due.emplace_back(id, up->building);
    }
    for (const auto& [builder, logical] : due) {
        Robot* robot = find_robot(play, builder);
        const auto building = building_to_upgrade(play, builder, logical);
        // One building takes one upgrade at a time. The list grows within this loop, so when two
        // builders arrive in the same tick the first gets the work and the second is stopped.
        const bool busy = building && std::any_of(play.construction.upgrades.begin(), play.construction.upgrades.end(),
                                                  [&](const Upgrading& u) { return u.building == *building; });
        if (!building || busy) {
            if (robot) stop_robot(*robot);
            continue;
        }
        // Working keeps the builder from being collected as arrived again next tick. The get needs
        // the Upgrade task still to be the last one, which is why apply_phase must not send
        // upgrading robots away.
        std::get<sim::task::Upgrade>(robot->behaviour.tasks.back()).state = sim::UpgradeState::Working;
        play.construction.upgrades.push_back({builder, *building, now_ms, std::nullopt});
        stop_research_centre(play, *building);
        start_construction(play, *building, PhaseList::Upgrade, now_ms);
    }
}

// An upgrade given up leaves the old building as it stood before: no construction sphere (so its
// research centre takes orders again) and its machine back at rest.
void restore_old_building(Play& play, std::uint64_t id) {
    remove_by_target_id(play.construction.spheres, id);
    if (const auto m = play.construction.machines.find(id); m != play.construction.machines.end()) m->second.code = 0;
}

// True only while the builder's current task is still this kind of work and both it and the
// building live. A new order that puts another task on top therefore ends the upgrade.
bool upgrade_working(Play& play, const Upgrading& u) {
    const Robot* robot = find_robot(play, u.builder);
    const sim::Task* task = robot ? current_task(*robot) : nullptr;
    const auto* up = task ? std::get_if<sim::task::Upgrade>(task) : nullptr;
    return up && up->state == sim::UpgradeState::Working && alive_target(play, u.builder) &&
           alive_target(play, u.building);
}

// Makes the next level beside the old building and only then takes the old one away; false when
// the next level cannot be made (the old building stays).
bool replace_by_next_level(Play& play, Upgrading& u, double now_ms) {
    const auto next = build_entry_for_row(play, u.building);
    const auto placement = play.construction.placements.find(u.building);
    if (!next || placement == play.construction.placements.end() || u.building >= play.units.size() ||
        !play.units[u.building].clan)
        return false;
    // Copied, not referenced: instantiate_building appends to play.units, which may move its
    // storage. The stock amount and the placement are read beforehand as well, as
    // remove_old_building erases both.
    const Unit old = play.units[u.building];
    const auto stock = play.economy.ore.find(u.building);
    const float w = stock == play.economy.ore.end() ? 0.0f : stock->second.amount;
    glm::vec3 position = placement->second.position;
    const float yaw = placement->second.yaw;
    // The site is not checked for clearness, because the old building still stands on it and would
    // block its own successor.
    const auto [made, id] = instantiate_building(play, *old.clan, old.type_word, *next, position, yaw, now_ms,
                                                 origin::Construct{PhaseList::Upgraded}, false);
    if (!made) return false;
    remove_old_building(play, u.building);
    if (w > 0) {
        const auto entry = play.economy.ore.find(id);
        const float c = entry == play.economy.ore.end() ? 0.0f : entry->second.maximum;
        // Carries the old ore over, up to the new store's maximum: 500 into a maximum of 300 adds
        // 300, into 800 adds 500. A maximum of 0 sets no cap here.
        stock_add(play.economy.ore, id, c > 0 && w >= c ? c : w);
    }
    u.made = id;
    return true;
}

// An upgrade has two stages. Until the new building is made, the builder must keep working;
// afterwards the entry stays while the builder lives and the new building still has its
// construction sphere.
void upgrades_in_progress(Play& play, double now_ms) {
    auto& upgrades = play.construction.upgrades;
    for (std::size_t k = 0; k < upgrades.size();) {
        Upgrading& u = upgrades[k];
        bool keep = false;
        if (u.made) {
            keep = alive_target(play, u.builder) &&
                   std::any_of(play.construction.spheres.begin(), play.construction.spheres.end(),
                               [&](const ConstructionSphere& s) { return s.target == *u.made; });
        } else {
            // The order of the tests matters: replace_by_next_level runs only once the working
            // time is over. If it fails, the upgrade ends and the old building is restored.
            keep = upgrade_working(play, u) &&
                   (now_ms - u.since_ms < kUpgradeMs || replace_by_next_level(play, u, now_ms));
            if (!keep) restore_old_building(play, u.building);
        }
        if (keep) {
            ++k;
            continue;
        }
        // Taken before the erase, since u refers to the entry being removed. k stays put because
        // the next entry moves into its place.
        const std::uint64_t builder = u.builder;
        upgrades.erase(upgrades.begin() + static_cast<std::ptrdiff_t>(k));
        // A builder that has meanwhile been given other work keeps it; only one still on an
        // Upgrade task is stopped.
        if (Robot* robot = find_robot(play, builder); robot && current_task(*robot) &&
                                                      std::holds_alternative<sim::task::Upgrade>(*current_task(*robot)))
            stop_robot(*robot);
    }
}

// Moves each sphere on by at most one phase per tick, so after a long gap the phases still take
// effect one after another.
void construction_phases(Play& play, double now_ms) {
    auto& spheres = play.construction.spheres;
    for (std::size_t k = 0; k < spheres.size();) {
        ConstructionSphere& s = spheres[k];
        const auto phases = build_phases(s.phases);
        const double d = s.phase < phases.size() ? phases[s.phase].seconds * 1000.0 : 0.0;
        if (!(d <= now_ms - s.phase_ms)) {
            ++k;
            continue;
        }
        ++s.phase;
        // Adds the phase's length instead of taking the present time, so late ticks do not add up:
        // a 2 second phase begun at 1000 and found over at 3050 starts the next at 3000.
        s.phase_ms += d;
        if (s.phase < phases.size()) {
            apply_phase(play, k, false);
            ++k;
            continue;
        }
        // Kept from before the erase, which ends the life of s. With its last phase over, a mine
        // of this building begins to dig.
        const std::uint64_t target = s.target;
        spheres.erase(spheres.begin() + static_cast<std::ptrdiff_t>(k));
        for (Site& site : play.economy.sites)
            if (site.target == target && site.mine) site.digging = true;
    }
}

std::vector<sim::Event> run_machines(Play& play, double now_ms) {
    std::vector<std::uint64_t> ids;
    for (const auto& entry : play.construction.machines) ids.push_back(entry.first);
    // Sorted so that the events come in id order, whatever order the container gives.
    std::sort(ids.begin(), ids.end());
    return collect_machine_events(play, ids, now_ms);
}

}  // namespace

// Phases are stepped before the machines run, so a machine sees a new goal in the same tick. They
// are stepped after the upgrades, so a builder whose new building has just finished is released
// one tick later.
std::vector<sim::Event> create_building(Play& play, double now_ms) {
    builders_at_sites(play, now_ms);
    builders_at_upgrades(play, now_ms);
    upgrades_in_progress(play, now_ms);
    construction_phases(play, now_ms);
    return run_machines(play, now_ms);
}

// Builds the first member of the scheme, its lowest level, and only on a clear site. False when
// there is no scheme, it has no members, or the building cannot be made.
bool create_planned_building(Play& play, std::int64_t clan, std::uint32_t type_word, glm::vec3 position, float yaw,
                             double now_ms) {
    const formats::BuildScheme* scheme = find_build_scheme(play, type_word);
    if (!scheme || scheme->members.empty()) return false;
    const std::string path = scheme->members[0];
    return instantiate_building(play, clan, type_word, path, position, yaw, now_ms,
                                origin::Construct{PhaseList::NewBuilding}, true)
        .first;
}

// Looks for the greatest generated id in use, with its top bit taken off. If 0x80000003 is the
// greatest, least is 0x80000004; with no generated ids it is 0x80000001.
std::optional<std::int32_t> constructed_logical_id(const Play& play) {
    std::uint32_t largest = 0;
    for (const Unit& u : play.units)
        if (u.logical_id < -1) largest = std::max(largest, std::bit_cast<std::uint32_t>(u.logical_id) & ~kTopBit);
    // One past every unit's id; all bits set (no id) is past the last, and the draw refuses it.
    const auto least = std::bit_cast<std::int32_t>((largest + 1) | kTopBit);
    // Never an id the scripts were promised for a building not yet made.
    std::int32_t counter = play.progression ? play.progression->next_ids.generated : least;
    // The counter is a local copy, so the draw leaves play unchanged; instantiate_building passes
    // the promised ids on only once the building exists.
    return draw_generated_id(counter, least);
}

// Returns whether the building was made and its id; the id means nothing when the first is false.
// The position is also an output, as seating an existing building changes its height for the
// caller.
std::pair<bool, std::uint64_t> instantiate_building(Play& play, std::int64_t clan, std::uint32_t type_word,
                                                    std::string_view path, glm::vec3& position, float yaw,
                                                    double now_ms, const BuildingOrigin& origin, bool check_clear) {
    const PlanOutline outline = base_outline_for_type(play, path);
    const auto* existing = std::get_if<origin::Existing>(&origin);
    // Only existing buildings are seated on the terrain; a constructed one stands at the height it
    // was given.
    if (existing && !outline.inner.empty() && !outline.outer.empty())
        position.z += base_seating_offset(base_terrain(play.ground.landscape), outline.inner, outline.outer, position, yaw);
    if (check_clear && !site_is_clear(play, outline, position, yaw)) return {false, 0};
    const std::optional<std::int32_t> logical = existing ? std::optional(existing->logical_id) : constructed_logical_id(play);
    if (!logical) return {false, 0};

    formats::MissionData one;
    one.objects.push_back(made_mission_object(kBuildingKind, path, *logical, position, yaw, clan, type_word));
    // spawned rises with every building made here, so each gets a seed of its own.
    const std::uint64_t seed = kSpawnedObjectBase + play.spawned;
    // Must be read before battle_setup adds the object, as it is the index that object will have.
    const std::uint64_t id = play.battle.objects.size();
    if (!battle_setup(play.battle, play.assembly, play.clans, one.objects[0], seed, play.player_clan, play.ratio))
        return {false, 0};
    Unit unit;
    unit.clan = clan;
    unit.named_clan = clan;
    unit.type_word = type_word;
    unit.logical_id = *logical;
    unit.kind = kBuildingKind;
    add_building_records(play, id, one, seed, unit);
    std::optional<sim::Cut> cut = outline.inner.empty() ? std::nullopt : building_cut(play, one);
    add_building_parts(play, id, one);
    // From here the building has its rows and a target but is not yet in the world:
    // place_unplaced_building later takes this entry to add the cut and start the effects.
    play.construction.unplaced[id] = Unplaced{std::move(cut), assemble_design_parts(play.assembly, kBuildingKind, path, id)};
    play.battle.combat.absent.insert(id);
    set_standing_present(play, id, false);
    // Has to be stored before place_unplaced_building below, which needs it to find the bubble
    // floor.
    play.construction.placements[id] = Placement{position, yaw};
    if (const auto* construct = std::get_if<origin::Construct>(&origin)) {
        if (play.progression)
            sim::add_to_progress_list(play.progression->progress, *logical, clan, type_word, {position.x, position.y});
        start_construction(play, id, construct->phases, now_ms);
    } else {
        place_unplaced_building(play, id, now_ms);
    }
    if (play.progression) pass_next_ids(play.progression->next_ids, *logical);
    ++play.spawned;
    play.added.push_back(id);
    return {true, id};
}

// Starts or restarts the phases of a building, whether still unplaced or, for an upgrade, long
// standing. Effects and the machine come from the root part's controller; without one the sphere
// and its phases still run.
void start_construction(Play& play, std::uint64_t id, PhaseList phases, double now_ms) {
    const std::string path = id < play.commander.paths.size() ? play.commander.paths[id] : std::string();
    const auto controller = root_part_controller(play.assembly, path);
    std::vector<std::pair<std::int32_t, std::string>> effects;
    if (controller)
        for (const formats::Reference& r : formats::controller_slot_references(*controller, 0))
            if (r.values[3] == 5 && !r.resource.member.empty())
                effects.emplace_back(static_cast<std::int32_t>(r.values[7]), r.resource.member);
    const auto& targets = play.battle.combat.targets;
    if (id >= targets.size()) return;
    const sim::Target& target = targets[id];
    // Falls back to the target's own position and radius when it has no construction sphere.
    const glm::vec3 centre = target.construction ? target.construction->centre : target.position;
    const float radius = target.construction ? target.construction->radius : target.radius;
    for (const auto& [number, name] : effects) {
        // The owner joins building and effect number, so an effect still running from an earlier
        // start is recognised and not started twice.
        const owner::Building owner{id, static_cast<std::uint32_t>(number)};
        const bool running = std::any_of(play.fx.instances.begin(), play.fx.instances.end(),
                                         [&](const FxEntry& e) { return e.owner == Owner{owner}; });
        if (running) continue;
        sim::Placement placement;
        placement.position = centre;
        for (glm::vec3& axis : placement.axes) axis *= radius;
        spawn_effect(play.fx, owner, name, placement, 1.0f, now_ms, false, 0);
    }
    if (controller) {
        auto& machines = play.construction.machines;
        // A machine already there is kept, with its state, and only its sphere is renewed. A new
        // one counts from now for an unplaced building; for a standing one it counts from 0 and is
        // then routed to the present.
        if (!machines.contains(id)) {
            const bool unplaced = play.construction.unplaced.contains(id);
            auto made = machines.emplace(id, share_controller(*controller, unplaced ? now_ms : 0.0, {centre, radius}));
            if (!unplaced) route_through_controller(made.first->second, now_ms);
        }
        machines.at(id).sphere = {centre, radius};
    }
    // A building has at most one sphere, so the old one goes first. The new one is last in the
    // list, which is the index apply_phase gets.
    remove_by_target_id(play.construction.spheres, id);
    play.construction.spheres.push_back({id, centre, radius, phases, 0, now_ms, std::move(effects)});
    apply_phase(play, play.construction.spheres.size() - 1, true);
    // Comes after apply_phase so that the machine runs with the code the first phase may have set.
    run_building_machine(play, id, now_ms);
}

// Carries out what a phase asks for at its start: a goal for the machine and, where wanted, a
// clearing of the site.
void apply_phase(Play& play, std::size_t index, bool first) {
    if (index >= play.construction.spheres.size()) return;
    const ConstructionSphere& s = play.construction.spheres[index];
    const auto phases = build_phases(s.phases);
    if (s.phase >= phases.size()) return;
    const BuildPhase& p = phases[s.phase];
    // A goal of 777 leaves the machine's code as it is, just as no goal does.
    if (p.machine_goal && *p.machine_goal != 777)
        if (const auto m = play.construction.machines.find(s.target); m != play.construction.machines.end())
            m->second.code = *p.machine_goal;
    if (!p.clear_site || s.target >= play.units.size()) return;
    // Later phases clear a wider ring: around a sphere of radius 20, robots up to 35 away are sent
    // off at first and up to 40 after that.
    const float reach = s.radius + (first ? kFirstReach : kLaterReach);
    const sim::Order order{kLeaveCode, 0, sim::order_target::LogicId{play.units[s.target].logical_id}};
    for (auto& [id, robot] : play.robots) {
        if (!alive_target(play, id)) continue;
        if (planar(play.battle.combat.targets[id].position, s.centre) > reach) continue;
        const sim::Task* task = current_task(robot);
        // A robot already leaving is not ordered again, and an upgrading builder must stay by its
        // building or its upgrade would be given up.
        if (task && (std::holds_alternative<sim::task::Leave>(*task) || std::holds_alternative<sim::task::Upgrade>(*task)))
            continue;
        robot.order = order;
        sim::queue_task(robot.behaviour, order, 2);
        play.construction.ways.leaving[id] = std::nullopt;
    }
}

// Does nothing for a building that is not waiting. The entry is moved out and erased at once, so a
// second call cannot add the cut or the effects again.
void place_unplaced_building(Play& play, std::uint64_t id, double now_ms) {
    auto entry = play.construction.unplaced.find(id);
    if (entry == play.construction.unplaced.end()) return;
    Unplaced unplaced = std::move(entry->second);
    play.construction.unplaced.erase(entry);
    play.battle.combat.absent.erase(id);
    const auto placement = play.construction.placements.find(id);
    if (placement != play.construction.placements.end() && id < play.commander.paths.size() &&
        id < play.battle.combat.targets.size())
        if (const auto outline = load_base_outline(play.assembly, play.commander.paths[id]))
            play.battle.combat.targets[id].bubble_floor =
                lowest_outline_height(base_terrain(play.ground.landscape), outline->top_ring, outline->foot_ring,
                                      placement->second.position, placement->second.yaw);
    if (unplaced.cut) sim::add_cut(play.ground, std::move(*unplaced.cut));
    // A building destroyed while still unplaced does not become solid.
    set_standing_present(play, id, alive_target(play, id));
    for (BuildingEffects& record : unplaced.effects) {
        start_part_effects(play, record, now_ms);
        play.building_effects.push_back(std::move(record));
    }
}

void remove_by_target_id(std::vector<ConstructionSphere>& spheres, std::uint64_t id) {
    std::erase_if(spheres, [&](const ConstructionSphere& s) { return s.target == id; });
}

// Gives the path of the next level in the building's scheme, comparing without regard to letter
// case. With members A, B and C, a building of path b gives C, while C gives none, as does a path
// the scheme does not list.
std::optional<std::string> build_entry_for_row(Play& play, std::uint64_t id) {
    if (id >= play.units.size() || id >= play.commander.paths.size()) return std::nullopt;
    const std::string path = platform::ascii_lower(play.commander.paths[id]);
    const formats::BuildScheme* scheme = find_build_scheme(play, play.units[id].type_word);
    if (!scheme) return std::nullopt;
    for (std::size_t k = 0; k < scheme->members.size(); ++k)
        if (platform::ascii_lower(scheme->members[k]) == path)
            return k + 1 < scheme->members.size() ? std::optional(scheme->members[k + 1]) : std::nullopt;
    return std::nullopt;
}

bool construction_shows_unit(const Play& play, std::uint64_t id) { return !play.construction.hidden.contains(id); }

}  // namespace halvore::world
