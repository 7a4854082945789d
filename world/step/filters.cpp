/*
 * Answers small questions about targets, clans, rounds, guns and wingmen from data passed in, and
 * keeps nothing between calls. target_entry builds on target_marked and hostile_to, while the
 * templates in the header pass hostile_to's answer on to shown_flag and ask generator_owner about
 * one object at a time. Clan, round-kind and robot indexes are compared with the size of their
 * list before use. The lists of lives and guns hold pointers into the caller's data, so they last
 * only while that data stays in place.
 */
#include "world/step/filters.hpp"

#include <glm/geometric.hpp>

#include "world/step/orderings.hpp"

namespace halvore::world {

bool target_marked(const sim::Target& target) {
    // The empty test has to come first, as front() of an empty list is undefined. A target without
    // parts, or whose first part has no life, counts as unmarked.
    return !target.parts.empty() && target.parts.front().life && target.parts.front().life->marked;
}

bool hostile_to(std::optional<std::int64_t> clan, std::int64_t h, const ClanTable& table) {
    // Negative ids leave here, before the casts to unsigned. A clan is not hostile to itself,
    // whatever its own row says.
    if (!clan || *clan == h || *clan < 0 || h < 0) return false;
    const auto c = static_cast<std::uint64_t>(*clan);
    if (c >= table.clans.size() || table.clans[c].kind == 0) return false;
    const auto row = static_cast<std::uint64_t>(h);
    if (row >= table.relations.size() || c >= table.relations[row].size()) return false;
    // The row is h's and the column the object's clan, so hostility can be one-sided: with
    // relations[1][2] = 0 and relations[2][1] = 1, clan 1 finds clan 2 hostile but not the
    // reverse.
    return table.relations[row][c] == 0;
}

bool upgrading(std::span<const sim::Task> tasks) {
    if (tasks.empty()) return false;
    const auto* upgrade = std::get_if<sim::task::Upgrade>(&tasks.back());
    return upgrade && upgrade->state == sim::UpgradeState::Working;
}

TargetEntry target_entry(std::optional<std::int64_t> clan, std::uint32_t type_word, std::uint32_t kind,
                         const sim::Target& target, std::optional<std::array<float, 3>> weight,
                         std::int64_t player_clan, const ClanTable& table) {
    TargetEntry e;
    e.position = target.position;
    e.centre = target.centre;
    e.radius = target.radius;
    e.weight = weight.value_or(std::array<float, 3>{});
    e.present = target.alive && !target_marked(target) && kind != 2 && kind != 3;
    e.building = kind == 0;
    e.hostile = hostile_to(clan, player_clan, table);
    e.friendly = clan && *clan == player_clan;
    // Reads e.friendly, so it must stay after the line that sets it.
    e.special = type_word == kTypeHiddenSpecialA || type_word == kTypeHiddenSpecialB ||
                (type_word == kTypeOwnSpecial && e.friendly);
    return e;
}

std::uint8_t shown_flag(const ShownFacts& f) {
    // Returns before the other facts are read. shown_flags relies on this: it leaves heard,
    // hostile and hidden_order at false for objects of the viewing clan.
    if (f.clan == f.viewing_clan) return 1;
    const bool alive = f.target && f.target->alive;
    const bool hidden_type = f.type_word == kTypeHiddenSpecialA || f.type_word == kTypeHiddenSpecialB;
    if (!alive || hidden_type || !f.heard) return 0;
    if (f.hostile && f.hidden_order) return 0;
    return 1;
}

std::vector<RoundEffectItem> round_effect_items(const sim::Combat& combat) {
    std::vector<RoundEffectItem> out;
    out.reserve(combat.rounds.size());
    for (const sim::Round& round : combat.rounds) {
        float relative = 0;
        if (round.kind < combat.kinds.size()) {
            const float top = combat.kinds[round.kind].top_speed;
            // A velocity of (3, 4, 0) with a top speed of 10 gives 0.5. The result is not capped,
            // so a round above its top speed gives more than 1.
            if (top > 0) relative = glm::length(round.velocity) / top;
        }
        out.push_back({round, relative});
    }
    return out;
}

std::optional<std::optional<std::int64_t>> generator_owner(std::uint32_t type_word, std::optional<std::int64_t> clan,
                                                           bool deleted, const sim::Target& target) {
    if (type_word != kTypeGenerator || deleted) return std::nullopt;
    if (target.alive && !target_marked(target)) return clan;
    // The outer optional is set and the inner one empty, which generator_owners keeps as an entry
    // without an owner. Returning nullopt here would drop the generator from that list.
    return std::optional<std::int64_t>{};
}

std::vector<sim::Life*> part_lives(sim::Target& target) {
    std::vector<sim::Life*> out;
    // Adding or removing parts afterwards can leave these pointers dangling.
    for (sim::Part& part : target.parts)
        if (part.life) out.push_back(&*part.life);
    return out;
}

std::vector<const sim::Gun*> armed_guns(std::span<const sim::Gun> guns) {
    std::vector<const sim::Gun*> out;
    for (const sim::Gun& gun : guns)
        if (gun.magazine > 0) out.push_back(&gun);
    return out;
}

std::vector<NumberedWingman> numbered_wingmen(std::span<const std::size_t> robots, std::uint64_t b,
                                              std::span<const std::uint64_t> robot_objects,
                                              std::span<const std::uint64_t> selected) {
    std::vector<NumberedWingman> out;
    for (std::size_t k = 0; k < robots.size(); ++k) {
        if (robots[k] >= robot_objects.size()) continue;
        // Numbers come from the place in the list, so a skipped robot still uses one up: with b =
        // 4, robots {0, 9, 1} and two robot objects, the results are numbered 5 and 7. The
        // selection is compared with the number before 1 is added.
        const std::uint64_t shown = b + k;
        const bool chosen = std::find(selected.begin(), selected.end(), shown) != selected.end();
        out.push_back({shown + 1, robot_objects[robots[k]], chosen});
    }
    return out;
}

std::uint8_t outline_code(std::span<const std::uint8_t> phase_codes, std::uint64_t current) {
    if (phase_codes.empty()) return 1;
    // k starts one too high because the loop condition lowers it before the body runs. Codes {3,
    // 255, 255} with current 7 are tested at 2, 1 and 0, giving 3. The empty test above keeps
    // size() - 1 from wrapping.
    for (std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(current, phase_codes.size() - 1)) + 1; k-- > 0;)
        if (phase_codes[k] != 255) return phase_codes[k];
    return 1;
}

std::optional<std::uint8_t> outline_change(std::uint32_t kind, bool alive, std::uint8_t code,
                                           std::optional<std::uint8_t> stored) {
    // An empty stored value equals no code, so a living building's first code is reported.
    if (kind != 0 || !alive || stored == code) return std::nullopt;
    return code;
}

namespace {

// The distance is tested first, so the planner is asked only about entries in reach. Without a
// planner, 47 selects as 64 does.
bool within_reach(const sim::ListedEntity& e, const HostileQuery& q) {
    switch (q.host_function) {
        case 64: return planar_hypot(e.position, q.point) <= q.radius;
        case 47:
            return planar_hypot(e.position, q.point) <= q.radius &&
                   !(q.planner && sim::has_problem(*q.planner, 12, static_cast<std::uint32_t>(e.id)));
        default: return true;
    }
}

}  // namespace

std::vector<sim::ListedEntity> hostile_listed_entities(const sim::MissionProgress& progress, const HostileQuery& q) {
    std::vector<sim::ListedEntity> out;
    const std::vector<sim::ListedEntity> listed = sim::listed_entities(progress);  // units, then buildings
    const std::size_t units = progress.units.size();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const sim::ListedEntity& e = listed[i];
        // Relies on the listing having one row per unit and then per building, in progress order:
        // with 3 units, row 4 reads buildings[1].
        if (!(i < units ? progress.units[i].alive : progress.buildings[i - units].alive)) continue;
        if (e.clan < 0 || static_cast<std::uint64_t>(e.clan) >= q.clan_count || e.clan == q.script_clan) continue;
        const auto c = static_cast<std::size_t>(e.clan);
        if (c >= q.script_relations.size() || q.script_relations[c] != 0) continue;
        if (within_reach(e, q)) out.push_back(e);
    }
    return out;
}

}  // namespace halvore::world
