#pragma once
// Per-object flags and filters the world asks for many times a step: the targeting entry of an
// object, whether the player is shown it, upgrade and generator flags, the rounds with their
// relative speeds, clan slot pairs, armed guns, numbered wingmen, the idle builder test and the
// script host's hostile entities. Each reads its inputs and returns a new list in the order of
// its source; none changes the world. An index that names nothing skips its entry.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "formats/mission.hpp"
#include "sim/combat.hpp"
#include "sim/guns.hpp"
#include "sim/planner.hpp"
#include "sim/progression.hpp"
#include "sim/tasks.hpp"

namespace halvore::world {

inline constexpr std::uint32_t kTypeHiddenSpecialA = 0x80001000u;
inline constexpr std::uint32_t kTypeHiddenSpecialB = 0x80002000u;
inline constexpr std::uint32_t kTypeOwnSpecial = 0x01020000u;
inline constexpr std::uint32_t kTypeGenerator = 0x80000002u;
inline constexpr std::int32_t kHiddenOrderCode = 19;

// The clans as the tests of hostility read them: their kinds and the relation rows (entry r of
// row c is clan c's relation towards clan r; 0 is hostile).
struct ClanTable {
    std::span<const formats::Clan> clans;
    std::span<const std::vector<std::uint32_t>> relations;
};

// A building turned into a shell: its first part's life is marked.
bool target_marked(const sim::Target& target);
// The object's clan c is set, differs from h, names a clan whose kind is not 0, and clan h's
// relation towards c is 0.
bool hostile_to(std::optional<std::int64_t> clan, std::int64_t h, const ClanTable& table);
// The current (last) task is an upgrade at work.
bool upgrading(std::span<const sim::Task> tasks);

struct TargetEntry {
    glm::vec3 position{0.0f};
    glm::vec3 centre{0.0f};
    float radius = 0;
    std::array<float, 3> weight{};
    bool present = false;
    bool building = false;
    bool hostile = false;
    bool friendly = false;
    bool special = false;
    bool operator==(const TargetEntry&) const = default;
};

// One object's entry: `kind` 0 a building, 1 a robot, 2 and 3 placed objects (never present);
// `weight` its three weight totals, or none.
TargetEntry target_entry(std::optional<std::int64_t> clan, std::uint32_t type_word, std::uint32_t kind,
                         const sim::Target& target, std::optional<std::array<float, 3>> weight,
                         std::int64_t player_clan, const ClanTable& table);

// Object weights by object id: the three totals of each weighed object.
using ObjectWeights = std::unordered_map<std::uint64_t, std::array<float, 3>>;
// The same for the ids below a count, indexed by id: none for an id that is not weighed.
using DenseWeights = std::vector<std::optional<std::array<float, 3>>>;

// One entry per object id below the shorter of the units and the targets, the weights asked of
// `weight_of(id)`. U has `clan`, `type_word` and `kind`.
template <class U, class WeightOf>
std::vector<TargetEntry> target_entries_by(std::span<const U> units, const sim::Combat& combat, WeightOf weight_of,
                                           std::int64_t player_clan, const ClanTable& table) {
    std::vector<TargetEntry> out;
    const std::size_t n = std::min(units.size(), combat.targets.size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(target_entry(units[i].clan, units[i].type_word, units[i].kind, combat.targets[i], weight_of(i),
                                   player_clan, table));
    return out;
}
template <class U>
std::vector<TargetEntry> target_entries(std::span<const U> units, const sim::Combat& combat,
                                        const ObjectWeights& weights, std::int64_t player_clan, const ClanTable& table) {
    return target_entries_by(
        units, combat,
        [&](std::size_t i) -> std::optional<std::array<float, 3>> {
            const auto w = weights.find(i);
            return w == weights.end() ? std::nullopt : std::optional(w->second);
        },
        player_clan, table);
}
// The same with the weights by id, as many as the entries or more.
template <class U>
std::vector<TargetEntry> target_entries(std::span<const U> units, const sim::Combat& combat,
                                        const DenseWeights& weights, std::int64_t player_clan, const ClanTable& table) {
    return target_entries_by(
        units, combat,
        [&](std::size_t i) { return i < weights.size() ? weights[i] : std::nullopt; },
        player_clan, table);
}

// Whether object j is in the contact list of some entry of the heard map (values with `contacts`).
template <class Heard>
bool heard_of(const Heard& heard, std::uint64_t j) {
    for (const auto& [id, entry] : heard)
        if (std::find(entry.contacts.begin(), entry.contacts.end(), j) != entry.contacts.end()) return true;
    return false;
}

// Whether the player is shown object j: always when its clan is the viewing clan (both none counts
// as equal); else only when its target is alive, its type is not one of the two hidden special
// types, it was heard, and it is not a hostile robot under an order of code 19.
struct ShownFacts {
    std::optional<std::int64_t> clan;
    std::optional<std::int64_t> viewing_clan;
    const sim::Target* target = nullptr;
    std::uint32_t type_word = 0;
    bool heard = false;        // some entry of the world's heard lists holds j
    bool hostile = false;      // hostile to the player's clan
    bool hidden_order = false;  // a robot with object id j has a current order of code 19
};
std::uint8_t shown_flag(const ShownFacts& facts);
// The shown flag of every object id. `hidden_order(j)`: a robot with object id j has a current
// order of code 19.
template <class U, class Heard, class HiddenOrder>
std::vector<std::uint8_t> shown_flags(std::span<const U> units, const sim::Combat& combat, const Heard& heard,
                                      std::optional<std::int64_t> viewing_clan, std::int64_t player_clan,
                                      const ClanTable& table, HiddenOrder hidden_order) {
    std::vector<std::uint8_t> out;
    out.reserve(units.size());
    for (std::size_t j = 0; j < units.size(); ++j) {
        ShownFacts f;
        f.clan = units[j].clan;
        f.viewing_clan = viewing_clan;
        f.target = j < combat.targets.size() ? &combat.targets[j] : nullptr;
        f.type_word = units[j].type_word;
        if (f.clan != viewing_clan) {
            f.heard = heard_of(heard, j);
            f.hostile = hostile_to(f.clan, player_clan, table);
            f.hidden_order = f.hostile && hidden_order(j);
        }
        out.push_back(shown_flag(f));
    }
    return out;
}

// Ids 0 to n inclusive: the given flag for the given id, else 1 for an upgrading object.
template <class Upgrading>
std::vector<std::uint8_t> upgrade_flags(std::uint64_t n, std::uint64_t given, std::uint8_t flag, Upgrading upgrading) {
    std::vector<std::uint8_t> out;
    for (std::uint64_t i = 0;; ++i) {
        out.push_back(i == given ? flag : (upgrading(i) ? 1 : 0));
        if (i == n) break;
    }
    return out;
}

// Each round with |velocity| / its kind's top speed (0 when that is not above 0 or the kind is
// not in the list).
struct RoundEffectItem {
    sim::Round round;
    float relative_speed = 0;
};
std::vector<RoundEffectItem> round_effect_items(const sim::Combat& combat);

// Clans 0 to n - 1: (free robot slots, reserved count or 0).
template <class FreeSlots>
std::vector<std::pair<std::uint64_t, std::uint64_t>> clan_slot_pairs(
    std::uint64_t n, FreeSlots free_slots, const std::unordered_map<std::int64_t, std::uint64_t>& reserved) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (std::uint64_t c = 0; c < n; ++c) {
        const auto it = reserved.find(static_cast<std::int64_t>(c));
        out.emplace_back(free_slots(c), it == reserved.end() ? 0 : it->second);
    }
    return out;
}

// A generator that is not deleted gives an entry: its clan while its target lives and is not
// marked, else none. Any other object gives no entry.
std::optional<std::optional<std::int64_t>> generator_owner(std::uint32_t type_word, std::optional<std::int64_t> clan,
                                                           bool deleted, const sim::Target& target);
// Over object ids 0 up to the shorter of the units and the targets; `deleted` may be shorter
// (ids past its end are not deleted). U has `type_word` and `clan`.
template <class U>
std::vector<std::optional<std::int64_t>> generator_owners(std::span<const U> units, const sim::Combat& combat,
                                                          const std::vector<bool>& deleted) {
    std::vector<std::optional<std::int64_t>> out;
    const std::size_t n = std::min(units.size(), combat.targets.size());
    for (std::size_t i = 0; i < n; ++i) {
        const bool gone = i < deleted.size() && deleted[i];
        if (auto owner = generator_owner(units[i].type_word, units[i].clan, gone, combat.targets[i])) out.push_back(*owner);
    }
    return out;
}

// The life records of the target's parts, in part order.
std::vector<sim::Life*> part_lives(sim::Target& target);
// The guns whose magazine holds more than 0 (an unlimited one, -1, is not counted).
std::vector<const sim::Gun*> armed_guns(std::span<const sim::Gun> guns);

// The entries of a list whose first word is not -1.
template <class T, class FirstWord>
std::vector<T*> present_entries(std::span<T> entries, FirstWord first_word) {
    std::vector<T*> out;
    for (T& entry : entries)
        if (first_word(entry) != -1) out.push_back(&entry);
    return out;
}

// A building's outline code from its build sphere's phases: the first code other than 255 going
// back from the current phase (one past the end counts from the last); 1 when there is none.
std::uint8_t outline_code(std::span<const std::uint8_t> phase_codes, std::uint64_t current);
// The change to report for object i: only for a living building, and only when the code differs
// from the one stored for it.
std::optional<std::uint8_t> outline_change(std::uint32_t kind, bool alive, std::uint8_t code,
                                           std::optional<std::uint8_t> stored);

// The k-th robot index of the list gets number b + k + 1; it is selected when b + k is among the
// selector's numbers. `robot_objects` is the object id of each entry of the robots.
struct NumberedWingman {
    std::uint64_t number = 0;
    std::uint64_t object = 0;
    bool selected = false;
    bool operator==(const NumberedWingman&) const = default;
};
std::vector<NumberedWingman> numbered_wingmen(std::span<const std::size_t> robots, std::uint64_t b,
                                              std::span<const std::uint64_t> robot_objects,
                                              std::span<const std::uint64_t> selected);

// True at the first candidate that is not upgrading, not the excluded id, has a live target and
// stands with the point within its radius plus the reach (three-dimensional, from its centre).
template <class Upgrading>
bool idle_builder_near(std::span<const std::uint64_t> candidates, std::uint64_t excluded, glm::vec3 point, float reach,
                       const sim::Combat& combat, Upgrading upgrading) {
    for (const std::uint64_t c : candidates) {
        if (upgrading(c) || c == excluded) continue;
        const sim::Target* t = sim::target_at(combat, c);
        if (!t || !t->alive) continue;
        const glm::vec3 d = point - t->centre;
        const float dx = d.x * d.x, dy = d.y * d.y, dz = d.z * d.z;
        if (std::sqrt(dx + dy + dz) <= t->radius + reach) return true;
    }
    return false;
}

// The live listed units, then buildings, that the script clan is hostile to, by host call:
// 36 at any distance; 64 within the script's reference radius of its reference point; 47 within
// the call's radius of it, and only entries the clan's planner has no problem of code 12 about.
struct HostileQuery {
    std::uint32_t host_function = 36;
    std::int64_t script_clan = 0;
    std::size_t clan_count = 0;
    std::span<const std::uint32_t> script_relations;  // the script clan's row
    glm::vec2 point{0.0f};
    float radius = 0;
    const sim::Planner* planner = nullptr;
};
std::vector<sim::ListedEntity> hostile_listed_entities(const sim::MissionProgress& progress, const HostileQuery& query);

}  // namespace halvore::world
