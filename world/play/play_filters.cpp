/*
 * Answers questions about a whole Play by picking out the parts that the general filters take and
 * passing them on. Weights are built in layers: device heft first, then the `weights` entries over
 * it, both for the full map and for the dense list behind the target entries. Facts about robots
 * are first spread into a vector indexed by object id, so that a filter can ask by id without
 * searching. The results are new lists, though the hero's node lives are pointers into the Play
 * itself.
 */
#include "world/play/play_filters.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "sim/walker.hpp"
#include "world/play/play.hpp"
#include "world/play/play_orders.hpp"
#include "world/play/play_queries.hpp"

namespace halvore::world {

bool hero_down(const Play& play) {
    const auto& lives = play.hero.lives;
    const std::uint64_t chassis = play.hero.robot.chassis_part;
    // A chassis index past the end, or a slot with no life in it, counts as not down; the tests
    // must run in this order before the life is read.
    return chassis < lives.size() && lives[chassis] && lives[chassis]->dead;
}

bool hero_aboard(const Play& play) {
    // Modes stacked above the first two make no difference: he still counts as aboard.
    return play.modes.size() >= 2 && play.modes[0].tag == ModeTag::OnFoot && play.modes[1].tag == ModeTag::Driving;
}

namespace {

// The weights entries over the machines' heft: put(id, totals) for each entry `wanted` takes.
template <class Wanted, class Put>
void each_listed_weight(const Play& play, Wanted wanted, Put put) {
    // An id with no target is passed on with a null target, not used as an index past the end.
    const sim::Combat& combat = play.battle.combat;
    for (const auto& [id, heft] : play.weights)
        if (wanted(id)) put(id, heft_totals(heft, id < combat.targets.size() ? &combat.targets[id] : nullptr, nullptr, 1.0f));
}

}  // namespace

ObjectWeights object_weights(const Play& play) {
    // The device heft must come first, since a `weights` entry is meant to replace the total of
    // the same id.
    ObjectWeights out = device_heft_by_unit(play);
    each_listed_weight(play, [](std::uint64_t) { return true; },
                       [&](std::uint64_t id, const std::array<float, 3>& totals) { out[id] = totals; });
    return out;
}

ClanTable clan_table(const Play& play) { return ClanTable{play.clans, play.relations}; }

std::vector<TargetEntry> target_candidates(const Play& play) {
    // Only the ids that have an entry are weighed, each by id.
    const std::uint64_t n = std::min(play.units.size(), play.battle.combat.targets.size());
    // With 12 units and 10 targets, n is 10 and ids 0 to 9 are weighed. A `weights` entry for id
    // 11 is turned away by the id < n test, which keeps the write below in range.
    DenseWeights weights = device_heft_below(play, n);
    each_listed_weight(play, [n](std::uint64_t id) { return id < n; },
                       [&](std::uint64_t id, const std::array<float, 3>& totals) { weights[id] = totals; });
    return target_entries(std::span<const Unit>(play.units), play.battle.combat, weights, play.player_clan,
                          clan_table(play));
}

std::vector<TargetEntry> target_entries_with_hero(const Play& play) {
    return target_entries_with_hero(play, target_candidates(play));
}

std::vector<TargetEntry> target_entries_with_hero(const Play& play, std::vector<TargetEntry> candidates) {
    std::vector<TargetEntry> out = std::move(candidates);
    const sim::Combat& combat = play.battle.combat;
    const Robot& hero = play.hero.robot;
    // Without a target for the hero, the entry keeps its default centre and radius, and his heft
    // is worked out from a null target.
    const sim::Target* target = combat.hero ? &*combat.hero : nullptr;
    TargetEntry e;
    e.position = sim::walker_position_at(hero.walker, hero.time_ms).first;
    if (target) {
        e.centre = target->centre;
        e.radius = target->radius;
    }
    e.weight = machine_heft(hero, target);
    e.present = !hero_down(play) && !hero_aboard(play);
    e.friendly = true;
    e.special = true;  // the player's own hero is never a target of his
    // The hero goes last, so the candidates keep their places: after 10 candidates his entry is at
    // index 10.
    out.push_back(e);
    return out;
}

bool robot_upgrading(const Play& play, std::uint64_t id) {
    // The first robot with the id settles the answer, even if a later one shares it.
    for (const auto& [object, robot] : play.robots)
        if (object == id) return upgrading(robot.behaviour.tasks);
    return false;
}

namespace {

// A value of the first robot with each object id below `n`, by id; `none` for ids without one.
template <class Of>
auto by_robot_id(const Play& play, std::uint64_t n, Of of, decltype(of(std::declval<const Robot&>())) none) {
    std::vector<decltype(none)> out(n, none);
    // Walking backwards lets the first robot with an id write last and win, which agrees with
    // robot_upgrading. If the first and third robots both have id 5, the third is written and then
    // overwritten by the first.
    for (auto robot = play.robots.rbegin(); robot != play.robots.rend(); ++robot)
        if (robot->first < n) out[robot->first] = of(robot->second);
    return out;
}

}  // namespace

std::vector<std::uint8_t> upgrade_flags(const Play& play, std::uint64_t n, std::uint64_t given, std::uint8_t flag) {
    // n itself is asked for too, so the vector needs n + 1 places.
    const auto flags = by_robot_id(
        play, n + 1, [](const Robot& r) -> std::uint8_t { return upgrading(r.behaviour.tasks) ? 1 : 0; }, 0);
    return upgrade_flags(n, given, flag, [&](std::uint64_t i) { return flags[i] != 0; });
}

std::vector<std::uint8_t> shown_flags(const Play& play, std::optional<std::int64_t> viewing_clan) {
    // One place per unit, since the filter asks by unit index. A robot without an order is not
    // hidden.
    const auto hidden = by_robot_id(
        play, play.units.size(),
        [](const Robot& r) -> std::uint8_t { return r.order && r.order->code == kHiddenOrderCode ? 1 : 0; }, 0);
    return shown_flags(std::span<const Unit>(play.units), play.battle.combat, play.heard, viewing_clan,
                       play.player_clan, clan_table(play), [&](std::uint64_t j) { return hidden[j] != 0; });
}

std::vector<std::optional<std::int64_t>> generator_owners(const Play& play) {
    return generator_owners(std::span<const Unit>(play.units), play.battle.combat, play.deleted);
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> clan_slot_pairs(const Play& play) {
    return clan_slot_pairs(
        play.clans.size(), [&](std::uint64_t c) { return free_robot_slots(play, static_cast<std::int64_t>(c)); },
        play.reserved);
}

std::vector<sim::Life*> hero_node_lives(Play& play) {
    // An empty slot is keyed -1 and must be left out here, because the loop below dereferences
    // each entry it gets.
    auto entries = present_entries(std::span<std::optional<sim::Life>>(play.hero.lives),
                                   [](const std::optional<sim::Life>& life) { return life ? 0 : -1; });
    std::vector<sim::Life*> out;
    out.reserve(entries.size());
    // The pointers lead into `play.hero.lives`; they dangle once that list is reallocated or a
    // life is reset.
    for (std::optional<sim::Life>* life : entries) out.push_back(&**life);
    return out;
}

std::vector<std::pair<std::uint64_t, std::uint8_t>> outline_changes(const Play& play) {
    std::vector<std::pair<std::uint64_t, std::uint8_t>> out;
    const sim::Combat& combat = play.battle.combat;
    for (std::uint64_t i = 0; i < play.units.size(); ++i) {
        const bool alive = i < combat.targets.size() && combat.targets[i].alive;
        if (play.units[i].kind != 0 || !alive) continue;
        std::uint8_t code = 1;
        const auto& spheres = play.construction.spheres;
        const auto sphere = std::find_if(spheres.begin(), spheres.end(), [&](const auto& s) { return s.target == i; });
        // The first sphere aimed at this building gives the code; with no sphere, or a sphere
        // without a state, it stays 1.
        if (sphere != spheres.end()) code = sphere_outline_state(*sphere).value_or(1);
        const auto stored = play.statics.buildings.find(i);
        // A building never stored is passed as no value, which keeps it apart from one stored with
        // state 0.
        const std::optional<std::uint8_t> was =
            stored == play.statics.buildings.end() ? std::nullopt : std::optional(stored->second.state);
        // The stored state is not updated here, so the same change is reported again until the
        // caller writes it back.
        if (const auto change = outline_change(play.units[i].kind, alive, code, was)) out.emplace_back(i, *change);
    }
    return out;
}

}  // namespace halvore::world
