/*
 * Keeps a planner's table of weighted problems and decides which units work on them. Reports merge
 * into a matching problem or fill a slot, the heaviest waiting slots can be listed, and the calls
 * that staff or change a problem act on the slot in `planner.running`, doing nothing when it names
 * no live problem. A unit's membership is held twice, in `planner.on` by unit and in the problem's
 * own `units`, so changes have to keep both in step. Slots are blanked and reused rather than
 * erased, which keeps the indices held by `on`, groups and `running` pointing at the same places.
 */
#include "sim/planner.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvore::sim {

namespace {

// Null for a slot past the end or a blank one, so callers may pass stale indices. The pointer is
// good only until the slot is reset or `problems` grows.
Problem* live(Planner& planner, std::uint64_t slot) {
    if (slot >= planner.problems.size() || !planner.problems[slot]) return nullptr;
    return &*planner.problems[slot];
}

const Problem* live(const Planner& planner, std::uint64_t slot) {
    if (slot >= planner.problems.size() || !planner.problems[slot]) return nullptr;
    return &*planner.problems[slot];
}

Problem* running(Planner& planner) { return planner.running ? live(planner, *planner.running) : nullptr; }
const Problem* running(const Planner& planner) {
    return planner.running ? live(planner, *planner.running) : nullptr;
}

// The live problem a unit works on, if any.
const Problem* problem_of(const Planner& planner, std::int32_t unit) {
    // An entry in `on` that names a blank slot gives null too, so such a unit counts as free.
    const auto it = planner.on.find(unit);
    return it == planner.on.end() ? nullptr : live(planner, it->second);
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    // Addition overflows only when both operands have the same sign, so the sign of b alone tells
    // which end to clamp to: the maximum plus 1 stays the maximum.
    if (__builtin_add_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<std::int64_t>::max()
                                                         : std::numeric_limits<std::int64_t>::min();
    return out;
}

// The entries of `units` that count: the first `held`, cut to the list's real length so loops
// never index past it.
std::size_t counted(const Problem& problem) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(problem.held, problem.units.size()));
}

void detach(Planner& planner, std::int32_t unit, std::uint64_t slot) {
    Problem* problem = live(planner, slot);
    if (!problem) return;
    // Read from `critical` here, so callers must detach a unit before they clear its critical
    // mark.
    if (planner.critical.contains(unit)) problem->lost_critical = true;
    for (std::size_t i = 0; i < counted(*problem); ++i)
        if (problem->units[i] == unit) {
            // Blanked in place: the later entries keep their positions and `held` does not change.
            problem->units[i].reset();
            return;
        }
}

// Takes the unit out of `on`, detaching it from its problem.
void take_off(Planner& planner, std::int32_t unit) {
    const auto it = planner.on.find(unit);
    if (it == planner.on.end()) return;
    // Copied out first, since erasing the entry invalidates the iterator.
    const std::uint64_t slot = it->second;
    planner.on.erase(it);
    detach(planner, unit, slot);
}

// Every bit of the mask must be set; sharing some of them is not enough.
bool group_typed(const ListedEntity& c) { return (c.type_word & kGroupTypeBits) == kGroupTypeBits; }

// Fills the lowest blank slot before growing the list. Growing may move the elements, so pointers
// into the list must not be kept across a call.
template <typename T>
std::size_t first_empty_or_append(std::vector<std::optional<T>>& slots, T value) {
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (!slots[i]) {
            slots[i] = std::move(value);
            return i;
        }
    slots.push_back(std::move(value));
    return slots.size() - 1;
}

}  // namespace

Planner new_planner(glm::vec2 base, std::uint32_t seed) {
    Planner planner;
    planner.base = base;
    // Forces the seed odd, so 6 becomes 7, and 0 and 1 start the same sequence.
    planner.seed = seed | 1u;
    return planner;
}

// A problem is the same one when its code and first two parameters match; the third is only
// carried along. A repeat keeps the first report's name, drain and reload.
std::size_t report_problem(Planner& planner, std::string name, std::uint32_t code, float weight, std::int64_t life,
                           std::int64_t drain, std::array<std::uint32_t, 3> p) {
    for (std::size_t slot = 0; slot < planner.problems.size(); ++slot) {
        auto& existing = planner.problems[slot];
        if (!existing || existing->code != code || existing->p[0] != p[0] || existing->p[1] != p[1]) continue;
        // An equal weight refreshes the problem as well; only a lighter report changes nothing.
        // Each refresh adds the first report's life again: 100 becomes 200, then 300, whatever
        // life the repeat brings.
        if (!(weight < existing->weight)) {
            existing->weight = weight;
            existing->p[2] = p[2];
            existing->life = saturating_add(existing->life, existing->reload);
        }
        return slot;
    }
    Problem problem;
    problem.name = std::move(name);
    problem.code = code;
    problem.weight = weight;
    problem.life = life;
    problem.reload = life;
    problem.drain = drain;
    problem.p = p;
    const std::size_t slot = first_empty_or_append(planner.problems, std::move(problem));
    if (planner.left.size() < planner.problems.size()) planner.left.resize(planner.problems.size(), 0);
    // A reused slot must not show the state its former problem left behind.
    planner.left[slot] = 0;
    return slot;
}

// Looser than the match in report_problem: the second parameter is not compared.
bool has_problem(const Planner& planner, std::uint32_t code, std::uint32_t subject) {
    return std::any_of(planner.problems.begin(), planner.problems.end(),
                       [&](const auto& p) { return p && p->code == code && p->p[0] == subject; });
}

// A live problem answers with its own state; a blank slot answers with the state recorded when its
// problem was removed, or 0.
std::uint32_t problem_state(const Planner& planner, std::uint64_t slot) {
    if (const Problem* p = live(planner, slot)) return p->state;
    return slot < planner.left.size() ? planner.left[slot] : 0;
}

// All slots that tie for the greatest weight among problems in neither state 1 nor 2. With weights
// 5, 8 and 5, the 8 being in state 1, the result is slots 0 and 2. Weights that are zero, negative
// or not a number never qualify.
std::vector<std::size_t> top_problems(const Planner& planner) {
    const auto waiting = [](const Problem& p) { return p.state != 1 && p.state != 2; };
    float top = 0;
    for (const auto& p : planner.problems)
        if (p && waiting(*p) && !std::isnan(p->weight) && p->weight > top) top = p->weight;
    std::vector<std::size_t> out;
    if (top == 0) return out;
    for (std::size_t slot = 0; slot < planner.problems.size(); ++slot) {
        const auto& p = planner.problems[slot];
        if (p && waiting(*p) && p->weight == top) out.push_back(slot);
    }
    return out;
}

std::vector<std::size_t> active_problems(const Planner& planner) {
    std::vector<std::size_t> out;
    for (std::size_t slot = 0; slot < planner.problems.size(); ++slot)
        if (planner.problems[slot] && planner.problems[slot]->state == kProblemActive) out.push_back(slot);
    return out;
}

// Frees the units and blanks the problem's groups, but leaves the problem live with its state and
// actions. The freed ids are also queued in `released`.
void close_problem(Planner& planner, std::uint64_t slot) {
    Problem* problem = live(planner, slot);
    if (!problem) return;
    std::vector<std::int32_t> freed;
    for (std::size_t i = 0; i < counted(*problem); ++i)
        if (problem->units[i]) freed.push_back(*problem->units[i]);
    problem->units.clear();
    problem->held = 0;
    for (const std::int32_t unit : freed) {
        planner.on.erase(unit);
        planner.reserved.erase(unit);
        planner.released.push_back(unit);
    }
    for (auto& group : planner.groups)
        if (group && group->problem == slot) group.reset();
}

void remove_problem(Planner& planner, std::uint64_t slot) {
    if (!live(planner, slot)) return;
    // Must come before the reset, because closing finds the units through the live problem.
    close_problem(planner, slot);
    planner.problems[slot].reset();
    if (slot < planner.left.size()) planner.left[slot] = 0;
    if (planner.running == slot) planner.running.reset();
}

void set_running_state(Planner& planner, std::uint32_t state) {
    Problem* problem = running(planner);
    if (!problem) return;
    if (state == 2 || state == 3) {
        // Removal clears `running` and zeroes the slot's `left` entry, so the slot number is
        // copied first and the final state written afterwards. problem_state can then still report
        // 2 or 3 for the blank slot.
        const std::uint64_t slot = *planner.running;
        remove_problem(planner, slot);
        if (slot < planner.left.size()) planner.left[slot] = state;
        return;
    }
    problem->state = state;
}

void close_running_problem(Planner& planner) {
    if (running(planner)) close_problem(planner, *planner.running);
}

void add_action(Planner& planner, const Action& action) {
    if (Problem* problem = running(planner)) problem->actions.push_back(action);
}

// Mode 0 clears the unit's critical mark, 2 leaves it as it was, and any other value sets it.
void assign_unit(Planner& planner, std::int32_t unit, std::uint32_t mode) {
    if (!running(planner)) return;
    // Done while the old critical mark still stands, so the problem losing a critical unit is
    // flagged.
    take_off(planner, unit);
    planner.reserved.erase(unit);
    Problem& problem = *running(planner);
    // The unit goes just past the counted entries, overwriting what lies there: with `held` 2 and
    // three entries it lands at index 2 and `held` becomes 3.
    const auto at = static_cast<std::size_t>(std::min<std::uint64_t>(problem.held, problem.units.size()));
    if (at < problem.units.size())
        problem.units[at] = unit;
    else
        problem.units.push_back(unit);
    problem.held = at + 1;
    planner.on[unit] = *planner.running;
    if (mode == 0)
        planner.critical.erase(unit);
    else if (mode != 2)
        planner.critical.insert(unit);
}

// Picks units for the running problem by kind, assigns them and records them as a group. When
// nobody is chosen, no group is made.
FormedGroup form_group(Planner& planner, std::uint32_t kind, std::span<const ListedEntity> candidates, float amount) {
    FormedGroup out;
    const Problem* current = running(planner);
    if (!current) return out;
    const float current_weight = current->weight;
    const std::uint32_t current_code = current->code;

    std::vector<std::int32_t> chosen;
    // Refuses an id already chosen, which covers duplicate candidates and units met again in a
    // second pass.
    const auto take = [&](std::int32_t id) {
        if (std::find(chosen.begin(), chosen.end(), id) != chosen.end()) return false;
        chosen.push_back(id);
        return true;
    };
    const auto free_unit = [&](std::int32_t id) {
        return !planner.reserved.contains(id) && problem_of(planner, id) == nullptr;
    };

    switch (kind) {
        case 1:
            for (const auto& c : candidates)
                if (free_unit(c.id)) take(c.id);
            break;
        case 2:
            // The first pass takes only free units; the second may also pull units off lighter
            // problems.
            for (int pass = 0; pass < 2; ++pass) {
                for (const auto& c : candidates) {
                    // Tested before each addition, so the sum may overshoot: for an amount of 10
                    // and units of 6, 3 and 4, it runs 6, 9, 13 and then stops.
                    if (amount <= out.sum) break;
                    if (!group_typed(c) || planner.reserved.contains(c.id)) continue;
                    const Problem* on = problem_of(planner, c.id);
                    const bool eligible = on == nullptr || (pass == 1 && on->weight < current_weight);
                    if (eligible && take(c.id)) out.sum += c.full;
                }
            }
            break;
        case 3:
            for (const auto& c : candidates) {
                if (!group_typed(c) || planner.reserved.contains(c.id)) continue;
                const Problem* on = problem_of(planner, c.id);
                // Weight plays no part here: a unit is taken from any problem with a different
                // code.
                if (on == nullptr || on->code != current_code) take(c.id);
            }
            break;
        default: break;
    }
    if (chosen.empty()) return out;
    // Assignment waits until choosing is over, so eligibility is judged on the state before the
    // call. Mode 2 preserves each unit's critical mark.
    for (const std::int32_t id : chosen) assign_unit(planner, id, 2);
    out.group = first_empty_or_append(planner.groups, Group{*planner.running, chosen});
    return out;
}

// The first held unit with a record carrying this order. Without a match, the result holds the
// last counted entry's id, or 0 if that entry is blank.
HeldMatch held_unit_matching(const Planner& planner, std::int32_t order, std::span<const ListedEntity> records) {
    const Problem* problem = running(planner);
    if (!problem || records.empty()) return {};
    HeldMatch last;
    for (std::size_t i = 0; i < counted(*problem); ++i) {
        const auto& entry = problem->units[i];
        last.unit = entry.value_or(0);
        if (!entry) continue;
        const bool match = std::any_of(records.begin(), records.end(),
                                       [&](const ListedEntity& r) { return r.id == *entry && r.order == order; });
        if (match) return {true, *entry};
    }
    return last;
}

float held_full_total(const Planner& planner, std::span<const ListedEntity> candidates) {
    const Problem* problem = running(planner);
    if (!problem) return 0.0f;
    // Negative zero is the exact identity of float addition; with nothing added the result still
    // compares equal to 0.
    float total = -0.0f;
    for (std::size_t i = 0; i < counted(*problem); ++i) {
        if (!problem->units[i]) continue;
        const std::int32_t id = *problem->units[i];
        const auto it = std::find_if(candidates.begin(), candidates.end(),
                                     [&](const ListedEntity& c) { return c.id == id; });
        if (it != candidates.end()) total += it->full;
    }
    return total;
}

// The unit leaves `on` either way, so lifting a reservation makes it free instead of returning it
// to earlier work.
void reserve_unit(Planner& planner, std::int32_t unit, bool on) {
    planner.on.erase(unit);
    if (on)
        planner.reserved.insert(unit);
    else
        planner.reserved.erase(unit);
}

void forget_unit(Planner& planner, std::int32_t unit) {
    // Goes first, since detaching still needs the critical mark erased below.
    take_off(planner, unit);
    planner.reserved.erase(unit);
    planner.critical.erase(unit);
}

void release_group(Planner& planner, std::uint64_t group) {
    if (group >= planner.groups.size() || !planner.groups[group]) return;
    Group& g = *planner.groups[group];
    // Empties the group's list but keeps its slot, so a second release takes nobody off and
    // subtracts nothing.
    const std::vector<std::int32_t> units = std::exchange(g.units, {});
    const std::uint64_t slot = g.problem;
    for (const std::int32_t unit : units) take_off(planner, unit);
    if (Problem* problem = live(planner, slot))
        problem->held = problem->held > units.size() ? problem->held - units.size() : 0;
}

bool id_is_vacant(const Planner& planner, std::int32_t unit) {
    return !planner.reserved.contains(unit) && problem_of(planner, unit) == nullptr;
}

// Modes 0 and 2 want the exact type word, the others a plain unit of size class 1 or 2. Modes 0
// and 1 accept free units only; from 2 up, a unit on a problem lighter than the running one also
// qualifies.
bool unit_available(const Planner& planner, std::uint32_t mode, std::uint32_t type_word, const ListedEntity& c) {
    if (mode == 0 || mode == 2) {
        if (c.type_word != type_word) return false;
    } else if (c.type_word != kPlainUnitType || (c.size_class != 1 && c.size_class != 2)) {
        return false;
    }
    if (planner.reserved.contains(c.id)) return false;
    const Problem* on = problem_of(planner, c.id);
    if (mode <= 1) return on == nullptr;
    if (on == nullptr) return true;
    const Problem* current = running(planner);
    return current != nullptr && on->weight < current->weight;
}

// Mode 4 needs a position and takes the least weighted distance, the earlier candidate winning a
// tie. Other modes take the first available in list order.
std::optional<std::int32_t> pick_unit(const Planner& planner, std::uint32_t mode, std::uint32_t type_word,
                                      std::optional<glm::vec2> position, std::span<const ListedEntity> candidates) {
    if (mode == 4) {
        if (!position) return std::nullopt;
        std::optional<std::int32_t> best;
        float best_time = 0;
        for (const auto& c : candidates) {
            if (!unit_available(planner, mode, type_word, c)) continue;
            const float time = weighted_distance(c, *position);
            if (!best || time < best_time) {
                best = c.id;
                best_time = time;
            }
        }
        return best;
    }
    for (const auto& c : candidates)
        if (unit_available(planner, mode, type_word, c)) return c.id;
    return std::nullopt;
}

std::string start_handler_name(const Problem& problem) { return problem.name + "_Start"; }
std::string continue_handler_name(const Problem& problem) { return problem.name + "_Continue"; }

// Steps the seed even when n is 0, so later draws do not depend on n. The result comes from the
// upper 16 bits: seed 1 becomes 1103527590, whose upper half is 16838, giving 8 for n = 10.
std::uint32_t planner_draw(Planner& planner, std::uint32_t n) {
    planner.seed = planner.seed * 1103515245u + 12345u;
    return n == 0 ? 0 : (planner.seed >> 16) % n;
}

}  // namespace halvore::sim
