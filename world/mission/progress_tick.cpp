/*
 * Drives the mission scripts on each world step in a fixed order: the unit timers, the player
 * clan's takt, the computer clans' takts, then the "Mission" handler. A due takt first gives
 * reserved minds back, then clears stale units and ended problems out of the planner, and only
 * then runs handlers for the problems that remain. Handler runs go through run_handler_at and draw
 * on one budget per step, so an early clan can leave fewer nodes for a later one. An empty Holder
 * stands for the player clan, a number for an entry of `others`.
 */
#include "world/mission/progress_tick.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "platform/diagnostics.hpp"

namespace halvore::world {

namespace {

using Notices = std::vector<sim::ProgressNotice>;
using Holder = std::optional<std::size_t>;

// With an empty holder this dereferences p.script unchecked, so callers must first make sure that
// the player clan has a script.
sim::Interpreter& holder_script(Progression& p, Holder holder) {
    return holder ? p.others[*holder].script : *p.script;
}
sim::Planner& holder_planner(Progression& p, Holder holder) {
    return holder ? p.others[*holder].planner : p.planner;
}

void append(Notices& to, Notices from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Runs one handler by index with a fresh host, within what is left of the step's nodes.
Notices run_handler_at(Progression& p, Holder holder, std::size_t handler, ScriptBudget& budget) {
    ProgressHost host(p, holder, budget);
    // A spent budget skips the handler and yields no notices; the flag lives in the budget, so the
    // warning comes once however many handlers are skipped.
    if (budget.nodes_left == 0) {
        if (!budget.nodes_overflowed) {
            budget.nodes_overflowed = true;
            platform::diagnostic(platform::DiagnosticLevel::Warning, "mission",
                                 fmt::format("the scripts ran {} nodes in one step; the step's other handlers are "
                                             "skipped",
                                             kMaxNodesPerStep));
        }
        return {};
    }
    // The run gets the smaller of the two limits: with 300 nodes left and a larger per-run limit,
    // it may use 300.
    const std::uint32_t cap = std::min(sim::kMaxNodesPerRun, budget.nodes_left);
    const auto index = static_cast<std::uint32_t>(std::min<std::size_t>(handler, 0xFFFFFFFFu));
    const std::uint32_t ran = sim::run_handler(holder_script(p, holder), index, host, cap);
    // Subtracting at most what is left keeps the unsigned count from wrapping to a huge budget
    // should a run report more nodes than its cap.
    budget.nodes_left -= std::min(ran, budget.nodes_left);
    return std::move(host.notices);
}

Notices run_by_name(Progression& p, Holder holder, std::string_view name, ScriptBudget& budget) {
    const auto index = sim::handler_index(holder_script(p, holder), name);
    // A script need not define the handler: the run is then skipped, with no notices and no nodes
    // spent.
    if (!index) return {};
    return run_handler_at(p, holder, *index, budget);
}

// `held` may be larger than the unit array, so loops over the held units use this clamped count as
// their bound.
std::size_t counted(const sim::Problem& problem) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(problem.held, problem.units.size()));
}

bool holds_any(const sim::Problem& problem) {
    for (std::size_t i = 0; i < counted(problem); ++i)
        if (problem.units[i]) return true;
    return false;
}

bool held_rule_removes(const sim::Problem& problem) {
    return problem.state == 1 && problem.held > 0 && (problem.drain != 0 || problem.code == 10) && !holds_any(problem);
}

bool has_current_order(const sim::MissionProgress& progress, std::int32_t id) {
    const auto e = sim::find_listed_entity(progress, id);
    return e && e->order.has_value();
}

// A negative index turns into a huge unsigned one and fails the bound check, so -1 gives null just
// as a vacant slot does.
const sim::Group* group_at(const sim::Planner& planner, std::int32_t index) {
    const auto g = static_cast<std::uint32_t>(index);
    if (g >= planner.groups.size() || !planner.groups[g]) return nullptr;
    return &*planner.groups[g];
}

// Whether the state an action waits for has come about. Kind 0 targets an object: action 1 waits
// until it is no longer found, 2 until it is found with no order or with order 1, 18 or 19, 3
// until it belongs to the clan. Kind 1 targets a group: action 4 waits until no member is listed,
// 5 until no listed member has an order. An empty group meets both, while a missing group meets
// neither.
bool action_removes(const sim::Planner& planner, const sim::MissionProgress& progress, std::int64_t clan,
                    const sim::Action& a) {
    if (a.action == 1 && a.kind == 0) return !sim::find_listed_entity(progress, a.target);
    if (a.action == 2 && a.kind == 0) {
        const auto e = sim::find_listed_entity(progress, a.target);
        return e && (!e->order || *e->order == 1 || *e->order == 18 || *e->order == 19);
    }
    if (a.action == 3 && a.kind == 0) {
        const auto e = sim::find_listed_entity(progress, a.target);
        return e && e->clan == clan;
    }
    if ((a.action == 4 || a.action == 5) && a.kind == 1) {
        const sim::Group* g = group_at(planner, a.target);
        if (!g) return false;
        const auto listed = [&](std::int32_t id) { return sim::find_listed_entity(progress, id).has_value(); };
        if (a.action == 4) return std::none_of(g->units.begin(), g->units.end(), listed);
        return g->units.empty() ||
               std::none_of(g->units.begin(), g->units.end(),
                            [&](std::int32_t id) { return listed(id) && has_current_order(progress, id); });
    }
    return false;
}

// The rules that end a problem at a takt, in their order; true when this one must go.
bool problem_ends(sim::Planner& planner, const sim::MissionProgress& progress, std::int64_t clan, sim::Problem& problem) {
    // These tests come before life is touched, so a problem that ends here keeps its old life
    // value.
    if (problem.state == 1 && problem.held > 0 && (problem.drain != 0 || problem.code == 10)) {
        if (!holds_any(problem)) return true;
    } else if (problem.state == 1) {
        if (problem.drain > 0 && problem.held == 0) return true;
    } else if (problem.state == 0) {
        if (problem.drain > 0 && problem.held > 0) return true;
    }
    std::int64_t life = 0;
    // A subtraction that overflows is pinned to the end of the range it ran past, so a large drain
    // ends the problem instead of wrapping to a long life. Normally life 10 with drain 3 goes 7,
    // 4, 1, -2 and ends at the fourth takt.
    if (__builtin_sub_overflow(problem.life, problem.drain, &life))
        life = problem.drain > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    problem.life = life;
    if (problem.life <= 0) return true;
    for (const auto& action : problem.actions)
        if (action_removes(planner, progress, clan, action)) return true;
    // After a critical unit was lost, the problem goes on only if one of its held units is still
    // in the planner's critical set; the flag is then cleared so that the loss is judged once.
    if (problem.state == 1 && problem.lost_critical && problem.held > 0) {
        bool kept = false;
        for (std::size_t i = 0; i < counted(problem); ++i)
            if (problem.units[i] && planner.critical.contains(*problem.units[i])) kept = true;
        if (!kept) return true;
        problem.lost_critical = false;
        if (held_rule_removes(problem)) return true;
    }
    return false;
}

// The planner's running slot and the script's dCurrentProblem must name the same problem: host
// functions look it up through the first, while the handler reads the second.
void set_current_problem(Progression& p, Holder holder, std::size_t slot) {
    holder_planner(p, holder).running = slot;
    sim::set_script_var(holder_script(p, holder), "dCurrentProblem", static_cast<std::uint32_t>(slot));
}

// The sweep of a due takt for one clan's counters.
void sweep_clan(Progression& p, std::int64_t clan) {
    sim::check_clan_progression(p.progress, clan);
    if (clan < 0) return;
    std::uint64_t v = 0;
    // Minds that place_script_order set aside since the last takt become free again: 3 free and 2
    // reserved turn into 5 and 0. Exchanging with 0 keeps them from being returned twice.
    if (const auto s = clan_slot(p.reserved.size(), clan)) v = std::exchange(p.reserved[*s], 0);
    if (const auto s = clan_slot(p.free_minds.size(), clan)) p.free_minds[*s] += v;
    p.swept.push_back(clan);
}

}  // namespace

bool advance_takt(ScriptTakt& takt, double now_ms) {
    // A NaN time fails the comparison and so counts as due. It also makes next_ms NaN, which
    // leaves the following call due as well; an ordinary time then restores a real deadline.
    if (!std::isnan(now_ms) && now_ms < takt.next_ms) return false;
    // The product wraps at 32 bits by design of the generator. Seed 1 becomes 1103527590, whose
    // upper half is 16838, so the next takt comes 7838 ms after now.
    takt.seed = takt.seed * 1103515245u + 12345u;
    takt.next_ms = now_ms + 7000.0 + static_cast<double>((takt.seed >> 16) % 1000u);
    takt.clock_s += kTaktClockStepS;
    return true;
}

const glm::vec2* find_unit_position(const UnitPositions& positions, std::int32_t id) {
    const auto it = std::lower_bound(positions.begin(), positions.end(), id,
                                     [](const auto& entry, std::int32_t key) { return entry.first < key; });
    // lower_bound stops at the first id that is not smaller, which may be another object's, hence
    // the equality test. The pointer is valid only as long as `positions` is left unchanged.
    return it != positions.end() && it->first == id ? &it->second : nullptr;
}

std::vector<sim::ProgressNotice> progress_tick(Progression& p, double now_ms, const UnitPositions& positions) {
    ScriptBudget budget;
    Notices out;
    // Units go first, so that the handlers below see areals and reported positions of this step.
    step_progress_units(p.progress, now_ms, positions);
    if (advance_takt(p.takt, now_ms)) {
        sweep_clan(p, p.clan);
        append(out, run_clan_takt(p, false, 0, budget));
    }
    for (std::size_t i = 0; i < p.others.size(); ++i) {
        if (!advance_takt(p.others[i].takt, now_ms)) continue;
        sweep_clan(p, p.others[i].clan);
        append(out, run_clan_takt(p, true, i, budget));
    }
    if (std::isnan(now_ms) || now_ms >= p.progress.next_mission_ms) {
        // The period counts from now and not from the missed deadline, so a long step causes one
        // run and no burst of late ones.
        p.progress.next_mission_ms = now_ms + kMissionHandlerPeriodMs;
        append(out, run_named_handler(p, "Mission", budget));
    }
    return out;
}

void step_progress_units(sim::MissionProgress& progress, double now_ms, const UnitPositions& positions) {
    for (std::size_t i = 0; i < progress.units.size(); ++i) {
        auto& unit = progress.units[i];
        if (!unit.alive || (!std::isnan(now_ms) && now_ms < unit.next_takt_ms)) continue;
        progress.seed = progress.seed * 214013u + 2531011u;
        // The random byte is scaled to 0 to 2932, so a unit is looked at again 1984 to 4916 ms
        // later; a byte of 128 gives 3456 ms. The timer moves even when the unit has no position
        // below.
        unit.next_takt_ms = now_ms + 1984.0 + static_cast<double>((((progress.seed >> 16) & 0xFFu) * 2944u) >> 8);
        const glm::vec2* found = find_unit_position(positions, unit.id);
        if (!found) continue;
        const glm::vec2 at = *found;
        // The move is the sum of both axes and must exceed 5: a shift of 3 and 2 is ignored, one
        // of 3 and 2.5 is reported. Small moves add up, since `reported` stays put until the limit
        // is passed.
        if (std::fabs(at.x - unit.reported.x) + std::fabs(at.y - unit.reported.y) > 5.0f) {
            unit.reported = at;
            const std::int32_t id = unit.id;
            sim::refile_in_areals(progress, id, at);
        }
    }
}

std::vector<sim::ProgressNotice> run_named_handler(Progression& p, std::string_view name, ScriptBudget& budget) {
    if (!p.script) return {};
    return run_by_name(p, std::nullopt, name, budget);
}

std::vector<sim::ProgressNotice> run_named_handler(Progression& p, std::string_view name) {
    ScriptBudget budget;
    return run_named_handler(p, name, budget);
}

std::vector<sim::ProgressNotice> run_clan_handler(Progression& p, std::size_t index, std::string_view name,
                                                  ScriptBudget& budget) {
    if (index >= p.others.size()) return {};
    return run_by_name(p, index, name, budget);
}

std::vector<sim::ProgressNotice> run_sender_handler(Progression& p, std::int64_t clan, std::string_view name,
                                                    std::uint32_t offset, std::uint32_t set_sender,
                                                    std::uint32_t sender, ScriptBudget& budget) {
    Holder holder;
    if (clan == p.clan) {
        if (!p.script) return {};
    } else {
        const auto it = std::find_if(p.others.begin(), p.others.end(), [&](const ClanScript& c) { return c.clan == clan; });
        if (it == p.others.end()) return {};
        holder = static_cast<std::size_t>(it - p.others.begin());
    }
    sim::Interpreter& script = holder_script(p, holder);
    // The sender is written before the handler is looked up, so the variable changes even if the
    // script has no such handler.
    if (set_sender == 1) sim::set_script_var(script, "dCurrentSender", sender);
    const auto index = sim::handler_index(script, name);
    if (!index) return {};
    // Adding in 64 bits keeps a large offset from wrapping back to a valid handler. With the named
    // handler at 4, offset 2 runs handler 6; a target past the last handler runs nothing.
    const std::uint64_t target = std::uint64_t{*index} + offset;
    if (target >= script.script.handlers.size()) return {};
    return run_handler_at(p, holder, static_cast<std::size_t>(target), budget);
}

std::vector<sim::ProgressNotice> run_clan_takt(Progression& p, bool computer, std::size_t index, ScriptBudget& budget) {
    Holder holder;
    if (computer) {
        if (index >= p.others.size()) return {};
        holder = index;
    } else if (!p.script) {
        return {};
    }
    const std::int64_t clan = computer ? p.others[index].clan : p.clan;
    Notices out;

    {
        sim::Planner& planner = holder_planner(p, holder);
        const auto clan_word = static_cast<std::uint32_t>(static_cast<std::uint64_t>(clan));
        // The ids are copied out first because forget_unit changes the planner they come from. A
        // unit is dropped when it is unlisted or listed under another clan; a negative clan number
        // drops them all.
        for (const std::int32_t id : collect_planner_units(planner)) {
            const std::uint32_t listed = sim::listed_clan_of(p.progress, id);
            if (listed == sim::kUnlistedClan || listed != clan_word || clan < 0) sim::forget_unit(planner, id);
        }
        for (std::size_t slot = 0; slot < planner.problems.size(); ++slot) {
            if (!planner.problems[slot]) continue;
            if (problem_ends(planner, p.progress, clan, *planner.problems[slot])) sim::remove_problem(planner, slot);
        }
    }
    {
        ProgressHost host(p, holder, budget);
        // Released units are dealt with before any handler runs. The host lives only in this
        // block, so the handlers below get hosts of their own.
        order_released_units(host);
    }
    for (const std::size_t slot : sim::active_problems(holder_planner(p, holder))) {
        const auto& entry = holder_planner(p, holder).problems[slot];
        // An earlier handler in this loop may have closed the problem, so the slot is checked
        // again.
        if (!entry) continue;
        const std::string name = sim::continue_handler_name(*entry);
        set_current_problem(p, holder, slot);
        append(out, run_by_name(p, holder, name, budget));
    }
    // The planner's own handler runs with no current problem.
    holder_planner(p, holder).running.reset();
    // The name is copied because host function 33 can replace planner.handler while that very
    // handler runs.
    append(out, run_by_name(p, holder, std::string(holder_planner(p, holder).handler), budget));

    // Candidates are chosen anew each round, as handlers change the planner. Another round follows
    // only if every candidate now has state 1 or 2; the round limit stops scripts that would go on
    // for ever.
    for (int round = 0; round < kMaxStartRounds; ++round) {
        const std::vector<std::size_t> candidates = sim::top_problems(holder_planner(p, holder));
        if (candidates.empty()) break;
        bool last = false;
        for (const std::size_t slot : candidates) {
            const auto& entry = holder_planner(p, holder).problems[slot];
            if (entry) {
                const std::string name = sim::start_handler_name(*entry);
                set_current_problem(p, holder, slot);
                append(out, run_by_name(p, holder, name, budget));
            }
            const std::uint32_t status = sim::problem_state(holder_planner(p, holder), slot);
            if (status != 1 && status != 2) last = true;
        }
        if (last) break;
    }
    holder_planner(p, holder).running.reset();
    return out;
}

// An id that is both on a problem and reserved appears twice in the result.
std::vector<std::int32_t> collect_planner_units(const sim::Planner& planner) {
    std::vector<std::int32_t> out;
    out.reserve(planner.on.size() + planner.reserved.size());
    for (const auto& [id, slot] : planner.on) out.push_back(id);
    for (const std::int32_t id : planner.reserved) out.push_back(id);
    return out;
}

std::uint32_t clan_random(Progression& p, std::int64_t clan) {
    sim::Planner* planner = nullptr;
    if (clan == p.clan) {
        planner = &p.planner;
    } else {
        for (auto& c : p.others)
            if (c.clan == clan) {
                planner = &c.planner;
                break;
            }
    }
    if (!planner) return 0;
    planner->seed = planner->seed * 1103515245u + 12345u;
    // At the largest spread, spread + 1 would wrap to 0 and the remainder would divide by zero.
    // The bounds are inclusive otherwise: spread 9 draws 0 to 9, and seed 1 gives 16838 % 10 = 8.
    // The seed has moved on in either case.
    if (planner->spread == 0xFFFFFFFFu) return 0;
    return (planner->seed >> 16) % (planner->spread + 1u);
}

}  // namespace halvore::world
