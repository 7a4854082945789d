/*
 * Collects the player's live units by kind and type, and turns the commander panel's command
 * numbers into orders for the selected robots or requests for the caller. The collectors share
 * object_live and work on object ids, which index the units and the combat targets alike.
 * commander_panel_state condenses the lodes, the selection and the clan's holdings into bytes,
 * which selection_status passes on with the selected types to learn the available actions. Lode
 * marks and design lines are brought up to date by calls of their own.
 */
#include "world/play/selection.hpp"

#include <algorithm>
#include <variant>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "platform/panic.hpp"
#include "sim/ops.hpp"
#include "world/bases/building_creation.hpp"
#include "world/bases/research.hpp"
#include "world/cockpit/build_lists.hpp"
#include "world/play/play.hpp"
#include "world/shell/stats.hpp"
#include "world/units/assembly.hpp"
#include "world/units/ratings.hpp"

namespace halvore::world {
namespace {

// A unit without a clan is never the player's.
bool players(const Play& play, const Unit& unit) { return unit.clan && *unit.clan == play.player_clan; }

bool under_construction(const Play& play, std::uint64_t id) {
    const auto& spheres = play.construction.spheres;
    return std::any_of(spheres.begin(), spheres.end(), [&](const ConstructionSphere& s) { return s.target == id; });
}

}  // namespace

// The deleted list may be shorter than the units; an id beyond its end counts as not deleted.
bool object_live(const Play& play, std::uint64_t id) {
    const auto& targets = play.battle.combat.targets;
    if (id >= play.units.size() || id >= targets.size() || !targets[id].alive) return false;
    return id >= play.deleted.size() || !play.deleted[id];
}

// Free here means not covered by a construction sphere. The ids come out ascending, which
// nearest_unit_of_type relies on for ties.
std::vector<std::uint64_t> collect_free_player_units_of_kind(const Play& play, std::uint64_t first, std::uint64_t end,
                                                             std::uint32_t mask) {
    std::vector<std::uint64_t> out;
    // Ids past the units name nothing, so a range as wide as the id space costs no more.
    end = std::min<std::uint64_t>(end, play.units.size());
    for (auto id = first; id < end; ++id) {
        const auto& unit = play.units[id];
        if (unit.kind != 0 || !players(play, unit) || !object_live(play, id)) continue;
        if (!type_fits_mask(unit.type_word, mask) || under_construction(play, id)) continue;
        out.push_back(id);
    }
    return out;
}

// The type word first serves as a mask, then the exact comparison drops units that merely fit it.
// The listed types give an empty list whatever the player owns.
std::vector<std::uint64_t> units_of_type(const Play& play, std::uint32_t type_word) {
    static constexpr std::uint32_t kNoGroup[] = {0x80000002u, 0x80000040u, 0x80000200u, 0x80001000u, 0x80002000u};
    if (std::find(std::begin(kNoGroup), std::end(kNoGroup), type_word) != std::end(kNoGroup)) return {};
    auto ids = collect_free_player_units_of_kind(play, 0, play.units.size(), type_word);
    std::erase_if(ids, [&](std::uint64_t id) { return play.units[id].type_word != type_word; });
    return ids;
}

// Slot i answers for kBuildableKinds[i], so that table must not hold more than the seven slots.
std::array<bool, 7> unit_groups_available(const Play& play) {
    std::array<bool, 7> out{};
    for (std::size_t i = 0; i < kBuildableKinds.size(); ++i) out[i] = !units_of_type(play, kBuildableKinds[i]).empty();
    return out;
}

// The id must name a unit, and a bad one panics instead of answering false. The hero fits no mask.
bool unit_type_fits_mask(const Play& play, std::uint32_t mask, std::uint64_t id) {
    if (id >= play.units.size()) platform::panic("a type mask asked of an object that is no unit");
    const auto& unit = play.units[id];
    return unit.logical_id != play.hero_id && type_fits_mask(unit.type_word, mask);
}

// Each lode ends in one of two states: covered without a mark, or open with one. A marked open
// lode is left alone, so repeated calls do not stack effects on it.
void update_lode_markers(Play& play, double now_ms) {
    const auto& targets = play.battle.combat.targets;
    const auto covered = [&](glm::vec3 at) {
        for (std::uint64_t id = 0; id < play.units.size() && id < targets.size(); ++id) {
            if (play.units[id].kind != 0 || !targets[id].alive) continue;
            // Height is left out, so a lode on a slope below a building is still covered. Live
            // objects of kind 0 cover it whatever their clan.
            const glm::vec2 d = glm::vec2(targets[id].position) - glm::vec2(at);
            if (glm::length(d) < kLodeCoverReach) return true;
        }
        return false;
    };
    const auto& lodes = play.commander.lodes;
    // Which lodes bear a mark, found in one walk of the effects: a lode's drop or spawn below
    // touches only its own marks.
    std::vector<std::uint8_t> marks(lodes.size(), 0);
    for (const FxEntry& e : play.fx.instances)
        if (const auto* lode = std::get_if<owner::Lode>(&e.owner); lode && lode->value < marks.size())
            marks[static_cast<std::size_t>(lode->value)] = 1;
    for (std::uint64_t i = 0; i < lodes.size(); ++i) {
        const Owner owner = owner::Lode{i};
        const bool marked = marks[static_cast<std::size_t>(i)] != 0;
        const glm::vec3 at = lodes[i].position;
        if (marked) {
            if (covered(at)) drop_effects_of_owner(play.fx, owner);
            continue;
        }
        if (covered(at)) continue;
        const auto ground = sim::ground_contact(play.ground, at.x, at.y, 100000.0f);
        // The mark sits on the ground under the lode, or at the lode's own height where no ground
        // is found.
        const glm::vec3 place{at.x, at.y, ground ? ground->point.z : at.z};
        spawn_effect(play.fx, owner, "env_mineral", sim::placement_facing(place, {1, 0, 0}, 1.0f), 1.0f, now_ms, false, 0);
    }
}

// Keeps the candidates' order and any duplicates, which matters because commander_panel_state
// reads the first unit as the leading one. Unlike collect_player_units_of_kind, it lets the hero
// through.
std::vector<std::uint64_t> collect_player_units(const Play& play, std::span<const std::uint64_t> candidates) {
    std::vector<std::uint64_t> out;
    for (const std::uint64_t id : candidates) {
        if (id >= play.units.size()) continue;
        const auto& unit = play.units[id];
        if (unit.kind == 1 && players(play, unit) && object_live(play, id)) out.push_back(id);
    }
    return out;
}

// The counterpart of collect_free_player_units_of_kind for units of kind 1: the hero is left out,
// and construction spheres are not asked about.
std::vector<std::uint64_t> collect_player_units_of_kind(const Play& play, std::uint64_t first, std::uint64_t end,
                                                        std::uint32_t mask) {
    std::vector<std::uint64_t> out;
    end = std::min<std::uint64_t>(end, play.units.size());
    for (auto id = first; id < end; ++id) {
        const auto& unit = play.units[id];
        if (unit.kind != 1 || !players(play, unit) || !object_live(play, id)) continue;
        if (unit.logical_id == play.hero_id || !type_fits_mask(unit.type_word, mask)) continue;
        out.push_back(id);
    }
    return out;
}

std::vector<std::uint64_t> collect_units_of_type(const Play& play, std::uint32_t mask) {
    return collect_player_units_of_kind(play, 0, play.units.size(), mask);
}

// An id beyond the units gives 0, the same as a unit whose size class is 0.
std::uint8_t unit_designation(const Play& play, std::uint64_t id) {
    return id < play.units.size() ? play.units[id].designation.size_class : 0;
}

// Narrows the player's finished units of exactly this type to those that have a build entry which
// passes the definition check against the clan's research tree. The tree is fetched once, and only
// when some unit is left to check.
std::vector<std::uint64_t> available_units_of_type(Play& play, std::uint32_t type_word) {
    constexpr std::array<std::uint32_t, 5> kNoUpgrades = {0x80000002u, 0x80000040u, 0x80000200u, 0x80001000u, 0x80002000u};
    std::vector<std::uint64_t> out;
    if (std::find(kNoUpgrades.begin(), kNoUpgrades.end(), type_word) != kNoUpgrades.end()) return out;
    for (const std::uint64_t id : collect_free_player_units_of_kind(play, 0, play.units.size(), type_word))
        if (play.units[static_cast<std::size_t>(id)].type_word == type_word) out.push_back(id);
    if (out.empty()) return out;
    const std::optional<ResearchTree> tree = clan_research_tree(play.research, play.player_clan);
    std::erase_if(out, [&](std::uint64_t id) {
        const auto next = build_entry_for_row(play, id);
        return !next || !check_unit_definition(play.assembly.folder, tree, *next);
    });
    return out;
}

// Distance is planar. The comparison is strict and the ids ascend, so of equals the lowest id
// wins: with units 4 and 9 both 50 away, 4 is returned. None comes back when the asking object has
// no target or nothing is available.
std::optional<std::uint64_t> nearest_unit_of_type(Play& play, std::uint32_t type_word, std::uint64_t id) {
    const sim::Target* from = sim::target_at(play.battle.combat, id);
    if (!from || id >= play.battle.combat.targets.size()) return std::nullopt;
    const glm::vec2 at(from->position);
    std::optional<std::uint64_t> best;
    float best_d = 0;
    for (const std::uint64_t b : available_units_of_type(play, type_word)) {
        const sim::Target* t = sim::target_at(play.battle.combat, b);
        if (!t) continue;
        const float d = glm::length(glm::vec2(t->position) - at);
        if (!best || d < best_d) {
            best = b;
            best_d = d;
        }
    }
    return best;
}

namespace {

constexpr std::int32_t kUpgradeCode = 24;
constexpr std::uint64_t kRatedChassisSizes = 4;  // as the designer rates when no factory says otherwise

// The pointer goes into play.robots and holds only while that list is unchanged.
Robot* robot_of(Play& play, std::uint64_t id) {
    const auto it = std::find_if(play.robots.begin(), play.robots.end(), [&](const auto& r) { return r.first == id; });
    return it == play.robots.end() ? nullptr : &it->second;
}

// The stored order and the behaviour's task must change together: commander_panel_state reads the
// stored one, so setting the task alone would leave the panel with the old order.
void give(Robot& robot, const sim::Order& order) {
    robot.order = order;
    sim::assign_task(robot.behaviour, order);
}

// Each selected unit goes to the building nearest to itself, so one command can spread a group
// over several buildings. Units for which no building or robot is found keep the order they had.
void order_upgrades(Play& play, std::uint32_t kind) {
    for (const std::uint64_t id : collect_player_units(play, play.commander.units)) {
        const auto building = nearest_unit_of_type(play, kind, id);
        if (!building) continue;
        Robot* robot = robot_of(play, id);
        if (!robot) continue;
        play.commander.points.erase(id);
        // The order names the building by its logical id, not by the object id that the search
        // returned.
        const std::int32_t logical = play.units[static_cast<std::size_t>(*building)].logical_id;
        give(*robot, sim::Order{kUpgradeCode, static_cast<std::int32_t>(kind), sim::order_target::LogicId{logical}});
    }
}

}  // namespace

// The answer takes one of three forms: an order already given to the selection, a request for the
// caller to carry out, or nothing for commands without a meaning, such as 4, 5 and those above 23.
// An order is returned even when no unit was there to take it.
PanelAnswer panel_command(Play& play, std::uint8_t command) {
    namespace t = sim::order_target;
    std::optional<sim::Order> order;
    switch (command) {
        case 0: order = sim::Order{21, 0, t::NotDefined{}}; break;
        case 1: return PanelRequest{7};
        case 2: order = sim::Order{5, 0, t::TypeMask{0x8017365eu}}; break;
        case 3: order = sim::Order{5, -1, t::Any{}}; break;
        case 6: return PanelRequest{8};
        case 7: order = sim::Order{8, 0, t::NotDefined{}}; break;
        case 8: order = sim::Order{6, -1, t::NotDefined{}}; break;
        case 9: order = sim::Order{5, 0, t::TypeMask{0x10001000u}}; break;
        default: break;
    }
    // Two runs of seven commands index the same kinds: 12 and 19 both mean kBuildableKinds[2]. The
    // first run changes nothing here, while the second hands out the upgrade orders before its
    // request is returned.
    if (command >= 10 && command <= 16) return PanelRequest{9, kBuildableKinds[command - 10u]};
    if (command >= 17 && command <= 23) {
        const std::uint32_t kind = kBuildableKinds[command - 17u];
        order_upgrades(play, kind);
        return PanelRequest{10, kind};
    }
    if (!order) return std::monostate{};
    for (const std::uint64_t id : collect_player_units(play, play.commander.units))
        if (Robot* robot = robot_of(play, id)) give(*robot, *order);
    return *order;
}

// No value does not mean that nothing happened: commands 17 to 23 have given their upgrade orders
// by then, but answer with a request.
std::optional<sim::Order> order_selected_units(Play& play, std::uint8_t command) {
    const PanelAnswer answer = panel_command(play, command);
    if (const auto* order = std::get_if<sim::Order>(&answer)) return *order;
    return std::nullopt;
}

// Bytes 2 to 8 and 9 to 15 hold two answers for each of seven kinds, between two leading bytes and
// the designation in byte 16. More kinds would run into the next group. The call also writes the
// owned marks, so it is not a plain reading.
std::array<std::uint8_t, 17> commander_panel_state(Play& play) {
    std::array<std::uint8_t, 17> state{};
    const Commander& c = play.commander;
    state[0] = std::any_of(c.lodes.begin(), c.lodes.end(), [](const LodeMark& l) { return !l.found; }) ? 1 : 0;
    const auto selection = collect_player_units(play, c.units);
    // With nothing selected, bytes 1 and 16 stay 0; otherwise the first selected unit alone
    // decides both.
    if (!selection.empty()) {
        const std::uint32_t first = play.units[static_cast<std::size_t>(selection.front())].type_word;
        state[1] = type_fits_mask(first, 0x01004000u) ? 1 : 0;
        state[16] = unit_designation(play, selection.front());
    }
    for (std::size_t k = 0; k < kBuildableKinds.size(); ++k) {
        const std::uint32_t kind = kBuildableKinds[k];
        const auto free = collect_free_player_units_of_kind(play, 0, play.units.size(), kind);
        const bool owned = std::any_of(free.begin(), free.end(), [&](std::uint64_t id) {
            return play.units[static_cast<std::size_t>(id)].type_word == kind;
        });
        // The mark is set here and not cleared when the building is lost, so a kind once owned
        // keeps its byte in the first group at 0. `c` refers to the same commander, so the test
        // below sees the mark at once.
        if (owned) play.commander.owned_marks[k] = true;
        // A kind is pending while some robot of the player's holds an order of code 7 with that
        // type as its parameter.
        const bool pending = std::any_of(play.robots.begin(), play.robots.end(), [&](const auto& r) {
            return r.first < play.units.size() && players(play, play.units[static_cast<std::size_t>(r.first)]) &&
                   r.second.order && r.second.order->code == 7 &&
                   static_cast<std::uint32_t>(r.second.order->parameter) == kind;
        });
        const bool researched = c.researched && (*c.researched)[k];
        state[2 + k] = researched && !pending && !c.owned_marks[k] && !owned ? 1 : 0;
        state[9 + k] = available_units_of_type(play, kind).empty() ? 0 : 1;
    }
    return state;
}

// Passes one type word per selected unit, in selection order, so units of the same type repeat.
std::vector<std::uint8_t> selection_status(Play& play) {
    const auto state = commander_panel_state(play);
    std::vector<std::uint32_t> masks;
    for (const std::uint64_t id : collect_player_units(play, play.commander.units))
        masks.push_back(play.units[static_cast<std::size_t>(id)].type_word);
    return sim::available_actions(masks, state);
}

// Works out the lines for ids not yet held and leaves held ones as they are. The early return
// matters: the research tree and the ratings are read once for the whole batch, and not at all
// when nothing is missing.
void cache_design_lines(Play& play, std::span<const std::uint64_t> ids) {
    auto& lines = play.commander.lines;
    std::vector<std::uint64_t> missing;
    for (const std::uint64_t id : ids)
        if (!lines.contains(id) && std::find(missing.begin(), missing.end(), id) == missing.end()) missing.push_back(id);
    if (missing.empty()) return;
    std::optional<ResearchTree> tree = clan_research_tree(play.research, play.player_clan);
    DesignRater rater = read_design_ratings(play.assembly.folder, tree ? std::move(*tree) : ResearchTree{}, kRatedChassisSizes);
    for (const std::uint64_t id : missing) {
        const std::string path = id < play.commander.paths.size() ? play.commander.paths[id] : std::string();
        std::optional<std::vector<std::string>> out;
        // Each step needs the one before it; if any fails, `out` stays empty.
        if (const auto definition = read_unit_definition(play.assembly, path))
            if (const auto root = build_part_tree(*definition))
                if (const auto stats = compute_design_stats(rater, play.assembly, *root)) {
                    const auto text = format_design_stats(design_stats_values(*stats), rater.offence_min, rater.offence_max,
                                                          rater.defence_min, rater.defence_max);
                    out = std::vector<std::string>(text.begin(), text.end());
                }
        // A failure is stored as well, as an entry without lines, so the id counts as known and is
        // not tried again on the next call.
        lines[id] = std::move(out);
    }
}

// Ids that are not live kind 1 units of the player's are dropped first and get no entry in the
// cache.
void refresh_unit_stats(Play& play, std::span<const std::uint64_t> selection) {
    cache_design_lines(play, collect_player_units(play, selection));
}

}  // namespace halvore::world
