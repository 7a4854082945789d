/*
 * Answers the numbered calls a running script makes, by reading or changing the mission progress
 * and the planner of the clan that holds the script. A host is built afresh for a run: it copies
 * the clan's minds, power, clock and limits, and refers to the rest of the state in place.
 * dispatch_script_host_call picks the function, which reads its arguments from HostArgs, may write
 * results back into them, and returns one 32-bit word. Orders and console calls are not carried
 * out here but queued on the progression; admit has to agree before something is queued, and count
 * records it afterwards.
 */
#include "world/mission/script_host.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "platform/diagnostics.hpp"
#include "sim/tasks.hpp"
#include "world/step/filters.hpp"

namespace halvore::world {

namespace {

using sim::HostArgs;
using sim::ListedEntity;

constexpr std::uint32_t kGenerator = 0x80000002u;
constexpr std::uint32_t kMine = 0x80000004u;
constexpr std::uint32_t kStorage = 0x80000008u;
constexpr std::uint32_t kPlant = 0x80000010u;
constexpr std::uint32_t kInstitute = 0x80000400u;
constexpr std::uint32_t kBuildingBit = 0x80000000u;
// The strength reported when a search finds no candidate, so that "nothing there" does not look
// like an undefended target.
constexpr float kSentinel = 1.0e12f;

// The target kinds a script passes as a number. The arguments after the kind change meaning with
// it: an object id, two coordinates, a type mask or a selection.
constexpr std::int32_t kTargetObject = 513;
constexpr std::int32_t kTargetPoint = 514;
constexpr std::int32_t kTargetMask = 515;
constexpr std::int32_t kTargetSelect = 517;

struct LimitVariable {
    std::string_view name;
    std::uint32_t mask;
};
// dMaxTower stands here twice because one script variable limits two type words;
// collect_script_limits makes a row for each.
constexpr std::array<LimitVariable, 7> kLimitVariables{{{"dMaxBuilder", 0x01004000u},
                                                        {"dMaxTransport", 0x01002000u},
                                                        {"dMaxMine", kMine},
                                                        {"dMaxPlant", kPlant},
                                                        {"dMaxStorage", kStorage},
                                                        {"dMaxTower", 0x80100000u},
                                                        {"dMaxTower", 0x80200000u}}};

// admit indexes this list with the Appended value, so the names must stay in the order of that
// enumeration.
constexpr std::array<std::string_view, kAppendedKinds> kAppendedNames{"orders", "console calls", "problems",
                                                                      "groups", "notices"};

std::uint32_t as_integer(float x) { return sim::truncate_to_int(static_cast<double>(x)); }
std::uint32_t word(std::int32_t v) { return static_cast<std::uint32_t>(v); }
// Keeps the bits and changes only the sign reading: 0xFFFFFFFF becomes -1, and a type word with
// the top bit set reaches the script as a negative number.
std::int32_t answer(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// A NaN coordinate makes the result NaN, and the radius tests built on it then fail, which leaves
// such an object out.
float distance(glm::vec2 a, glm::vec2 b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool is_building(const ListedEntity& e) { return (e.type_word & kBuildingBit) != 0; }

sim::Planner& holder_planner(Progression& p, std::optional<std::size_t> holder) {
    return holder ? p.others[*holder].planner : p.planner;
}
const std::vector<std::string>& holder_handlers(Progression& p, std::optional<std::size_t> holder) {
    return holder ? p.others[*holder].handlers : p.handlers;
}

// Null when no problem is running, when the slot number lies past the list, or when the slot has
// been vacated, so callers need one test for all three.
const sim::Problem* running_problem(const sim::Planner& planner) {
    if (!planner.running || *planner.running >= planner.problems.size()) return nullptr;
    const auto& slot = planner.problems[*planner.running];
    return slot ? &*slot : nullptr;
}
// Dropping const is allowed here because the planner passed in is itself not const.
sim::Problem* running_problem(sim::Planner& planner) {
    return const_cast<sim::Problem*>(running_problem(std::as_const(planner)));
}

// Any entry of the lists, dead ones too: the functions that ask for "listed" only.
std::optional<ListedEntity> any_listed(const sim::MissionProgress& progress, std::int32_t id) {
    for (const auto& e : sim::listed_entities(progress))
        if (e.id == id) return e;
    return std::nullopt;
}

// The live listed objects hostile to the running clan, as host function `function` (36, 47 or
// 64) filters them.
std::vector<ListedEntity> hostile_views(const ProgressHost& host, std::uint32_t function = 36, float radius = 0) {
    const auto& r = host.progression.relations;
    std::span<const std::uint32_t> row;
    // The row stays empty when the clan has no slot or the table holds fewer cells than size times
    // size. Otherwise clan 2 of a table of size 4 gets cells 8 to 11.
    if (const auto k = clan_slot(r.size, host.clan); k && r.cells.size() >= r.size * r.size)
        row = std::span<const std::uint32_t>(r.cells).subspan(*k * r.size, r.size);
    const HostileQuery query{function, host.clan, r.size, row, host.planner.base, radius, &host.planner};
    return hostile_listed_entities(host.progression.progress, query);
}

// The id is empty until a candidate has been seen; the strength alone cannot tell, as the sentinel
// is an ordinary number.
struct Weakest {
    std::optional<std::int32_t> id;
    float defence = kSentinel;
};

// The first candidate of least defence.
Weakest weakest_of(const ProgressHost& host, std::span<const ListedEntity> candidates, float radius) {
    Weakest out;
    for (const auto& c : candidates) {
        const float d = hostile_strength_within(host, c.position, radius);
        // The strict comparison keeps the earlier of two equals: strengths 40, 25, 25 give the
        // second candidate.
        if (!out.id || d < out.defence) out = {c.id, d};
    }
    return out;
}

std::int32_t write_weakest(HostArgs& args, std::size_t out_arg, const Weakest& w) {
    // The strength is written even when nothing was found; the script then gets the converted
    // sentinel along with the answer -1.
    args.set_arg(out_arg, as_integer(w.defence));
    return w.id.value_or(-1);
}

std::optional<std::uint32_t> limit_of(const ProgressHost& host, std::uint32_t mask) {
    for (const auto& l : host.limits)
        if (l.mask == mask) return l.maximum;
    return std::nullopt;
}

// The set stops growing at kMaxUnanswered, so a script that calls many unknown numbers cannot fill
// memory; later new numbers are not recorded.
void record_unanswered(ProgressHost& host, std::uint32_t index) {
    auto& set = host.progression.unanswered;
    if (set.size() < kMaxUnanswered || set.contains(index)) set.insert(index);
}

// Whether a script's report would take a new problem slot rather than refresh a reported one.
bool reports_new_problem(const sim::Planner& planner, std::uint32_t code, std::uint32_t p0, std::uint32_t p1) {
    // Code and the first two parameters identify a problem; the third is not compared. A repeated
    // report is thus a refresh and is not charged against the caps.
    return std::none_of(planner.problems.begin(), planner.problems.end(), [&](const auto& p) {
        return p && p->code == code && p->p[0] == p0 && p->p[1] == p1;
    });
}

// Vacated slots stay in the lists, so size() would overstate the number held: 10 slots with 3
// vacant count as 7.
std::size_t live_slots(const auto& slots) {
    return static_cast<std::size_t>(std::count_if(slots.begin(), slots.end(), [](const auto& s) { return s.has_value(); }));
}

void sort_by_distance(std::vector<ListedEntity>& views, std::optional<glm::vec2> point, bool weighted) {
    if (!point) return;
    // Without a point the views keep their listed order. The sort is stable, so objects at equal
    // distance keep it too, which makes the choice repeatable.
    std::stable_sort(views.begin(), views.end(), [&](const ListedEntity& a, const ListedEntity& b) {
        const float da = weighted ? sim::weighted_distance(a, *point) : distance(a.position, *point);
        const float db = weighted ? sim::weighted_distance(b, *point) : distance(b.position, *point);
        // NaN positions sort last, keeping the order total.
        if (std::isnan(da) || std::isnan(db)) return !std::isnan(da) && std::isnan(db);
        return da < db;
    });
}

// A computer clan may give orders, and the player clan only when its number is 0. For other player
// clans the order functions answer 0 and queue nothing.
bool refused_order(const ProgressHost& host) { return !host.computer && host.clan != 0; }

std::int32_t pick_for_problem(ProgressHost& host, HostArgs& args) {
    const std::uint32_t mode = word(args.arg_int(0));
    std::vector<ListedEntity> views = sim::listed_entries_of_clan(host.progression.progress, host.clan);
    std::optional<glm::vec2> target;
    if (mode == 4) {
        // In mode 4, argument 1 is the target kind, with the id or the coordinates behind it. A
        // target that cannot be resolved leaves the views unsorted, and pick_unit is told that
        // there is none.
        if (args.arg_int(1) == kTargetObject) {
            if (const auto e = sim::find_listed_entity(host.progression.progress, args.arg_int(2))) target = e->position;
        } else if (args.arg_int(1) == kTargetPoint) {
            target = glm::vec2(static_cast<float>(args.arg_int(2)), static_cast<float>(args.arg_int(3)));
        }
        sort_by_distance(views, target, true);
    }
    return sim::pick_unit(host.planner, mode, word(args.arg_int(1)), target, views).value_or(-1);
}

// Forms a group for the running problem and answers its index, or -1 without a running problem,
// without room, or when no group came of it.
std::int32_t recruit(ProgressHost& host, HostArgs& args) {
    const std::uint32_t mode = word(args.arg_int(0));
    const float amount = args.arg_float(1);
    if (!running_problem(host.planner)) return -1;
    // Room is checked before form_group, since that call already makes the group and a refusal
    // afterwards would come too late.
    if (live_slots(host.planner.groups) >= kAppendCaps[static_cast<std::size_t>(Appended::Groups)].held ||
        !host.admit(Appended::Groups))
        return -1;
    std::vector<ListedEntity> views = sim::listed_entries_of_clan(host.progression.progress, host.clan);
    if (mode == 2) sort_by_distance(views, target_point_from_args(host, args, 2), false);
    const sim::FormedGroup formed = sim::form_group(host.planner, mode, views, amount);
    // Mode 2 writes the sum reached over the amount asked for, even if no group was formed;
    // `amount` was read beforehand for this reason.
    if (mode == 2) args.set_arg(1, as_integer(formed.sum));
    if (!formed.group) return -1;
    host.count(Appended::Groups);
    return static_cast<std::int32_t>(*formed.group);
}

std::int32_t order_group(ProgressHost& host, HostArgs& args) {
    if (refused_order(host)) return 0;
    const std::uint32_t g = word(args.arg_int(0));
    if (g >= host.planner.groups.size() || !host.planner.groups[g]) return 0;
    const ScriptOrder made = order_from_args(args);
    // Works on a copy of the member list, so the loop does not depend on the planner while orders
    // are placed. The first member that does not answer 1 ends the call with 0; members before it
    // keep their orders.
    const std::vector<std::int32_t> members = host.planner.groups[g]->units;
    for (const std::int32_t id : members)
        if (place_script_order(host, id, made.order, made.insert) != 1) return 0;
    return 1;
}

std::int32_t research_order(ProgressHost& host, HostArgs& args) {
    const std::int32_t unit = args.arg_int(0);
    if (!sim::is_listed_alive(host.progression.progress, unit)) return -1;
    if (!host.desk) return 0;
    // The goal has to be chosen first, because goal_pending is then asked about the state this
    // leaves.
    sim::choose_research_goal(host.desk->state, host.desk->book);
    const sim::GoalPending pending = sim::goal_pending(host.desk->state);
    if (!pending.pending) return 0;
    if (host.progression.orders.size() < kAppendCaps[0].held && host.admit(Appended::Orders)) {
        host.progression.orders.push_back(
            {unit, sim::Order{16, 0, sim::order_target::Select{static_cast<std::uint32_t>(pending.chosen)}}, 3});
        host.count(Appended::Orders);
    }
    // Answers 1 as soon as a goal is pending, including when the caps kept the order out of the
    // queue.
    return 1;
}

std::int32_t report(ProgressHost& host, HostArgs& args) {
    const auto operands = args.operands();
    if (operands.empty()) return 0;
    // The raw operand is the number of a script variable, and that variable's name becomes the
    // problem's name. The value of the same argument is read further down as the problem code.
    const auto var = static_cast<std::int32_t>(operands[0]);
    if (var < 0 || static_cast<std::size_t>(var) >= args.names().size()) return 0;
    const std::string& name = args.names()[static_cast<std::size_t>(var)];
    const auto defines = [&](const std::string& handler) {
        return std::find(host.handlers.begin(), host.handlers.end(), handler) != host.handlers.end();
    };
    // Both handlers must exist or the report is ignored: a variable named Raid needs Raid_Start
    // and Raid_Continue, the handlers that the clan's takt later runs by name.
    if (!defines(name + "_Start") || !defines(name + "_Continue")) return 0;
    const std::uint32_t code = word(args.arg_int(0));
    const std::array<std::uint32_t, 3> p{word(args.arg_int(4)), word(args.arg_int(5)), word(args.arg_int(6))};
    if (reports_new_problem(host.planner, code, p[0], p[1])) {
        if (live_slots(host.planner.problems) >= kAppendCaps[static_cast<std::size_t>(Appended::Problems)].held ||
            !host.admit(Appended::Problems))
            return 0;
        host.count(Appended::Problems);
    }
    sim::report_problem(host.planner, name, code, args.arg_float(1), args.arg_int(2), args.arg_int(3), p);
    return 0;
}

std::int32_t set_objective(ProgressHost& host, HostArgs& args) {
    // The state is set once, before the loop starts, so running into a cap loses the remaining
    // notices but not the change itself.
    for (auto& n : sim::set_objective_state(host.progression.progress, word(args.arg_int(0)), args.arg_int(1))) {
        if (host.notices.size() >= kAppendCaps[static_cast<std::size_t>(Appended::Notices)].held ||
            !host.admit(Appended::Notices))
            break;
        host.notices.push_back(n);
        host.count(Appended::Notices);
    }
    return 0;
}

// The least defended hostile site of the first class present.
std::int32_t weakest_building(ProgressHost& host, HostArgs& args) {
    std::vector<ListedEntity> candidates;
    for (auto& e : hostile_views(host))
        if (!sim::has_problem(host.planner, 9, word(e.id))) candidates.push_back(std::move(e));
    // Finds the lowest class present: with a storage (4) and a mine (2), only mines compete. If
    // none of the five named types is there, class 5 remains and the other hostile objects
    // compete.
    std::size_t first = 5;
    for (const auto& c : candidates) first = std::min(first, site_class(c.type_word));
    const auto site = least_force_site(host, candidates, first, args.arg_float(0));
    return write_weakest(args, 1, site ? Weakest{site->id, site->force} : Weakest{});
}

std::int32_t least_guarded_building(ProgressHost& host, HostArgs& args) {
    Weakest out;
    for (const auto& e : sim::listed_entries_of_clan(host.progression.progress, host.clan)) {
        if (!is_building(e)) continue;
        // The sum takes in the building's own strength, as it lies at distance 0 from itself.
        const float s = clan_strength_within(host.progression.progress, host.clan, e.position, 250.0f);
        if (!out.id || s < out.defence) out = {e.id, s};
    }
    return write_weakest(args, 0, out);
}

std::int32_t clan_full(ProgressHost& host, HostArgs& args) {
    const std::int64_t c = args.arg_int(0);
    const bool all = args.arg_int(1) == 1;
    float sum = 0;
    for (const auto& e : sim::listed_entries_of_clan(host.progression.progress, c)) {
        // Unless argument 1 is 1, only objects of the plain unit type count. For the running clan,
        // units already in use by the planner are left out as well.
        if (!all && e.type_word != sim::kPlainUnitType) continue;
        if (c == host.clan && !sim::id_is_vacant(host.planner, e.id)) continue;
        sum += e.full;
    }
    return answer(as_integer(sum));
}

std::int32_t strength_near(ProgressHost& host, HostArgs& args) {
    const auto point = target_point_from_args(host, args, 2);
    if (!point) return 0;
    const float r = args.arg_float(0);
    // A clan argument of -1 asks for all hostile clans together; another value names one clan,
    // hostile or not.
    const float s = args.arg_int(1) == -1
                        ? hostile_strength_within(host, *point, r)
                        : clan_strength_within(host.progression.progress, args.arg_int(1), *point, r);
    return answer(as_integer(s));
}

std::int32_t target_near_base(ProgressHost& host, HostArgs& args) {
    const ListedEntity* marked = nullptr;
    const ListedEntity* fullest = nullptr;
    const std::vector<ListedEntity> hostile = hostile_views(host, 47, args.arg_float(0));
    for (const auto& e : hostile) {
        // Both bits must be set, so 0x01000000 alone does not qualify. The first marked object
        // wins over a fuller unmarked one. The pointers refer into `hostile`, which therefore has
        // to outlive them.
        if (!marked && (e.type_word & 0x01020000u) == 0x01020000u) marked = &e;
        if (!fullest || e.full > fullest->full) fullest = &e;
    }
    const ListedEntity* pick = marked ? marked : fullest;
    args.set_arg(1, pick ? as_integer(pick->full) : 0);
    return pick ? pick->id : -1;
}

std::int32_t held_with_order(ProgressHost& host, HostArgs& args) {
    const auto views = sim::listed_entries_of_clan(host.progression.progress, host.clan);
    const sim::HeldMatch m = sim::held_unit_matching(host.planner, args.arg_int(0), views);
    return m.found ? m.unit : -1;
}

std::int32_t type_word_of(ProgressHost& host, HostArgs& args, bool with_rate) {
    const auto e = any_listed(host.progression.progress, args.arg_int(0));
    if (!e) return -1;
    // The rate is written only for an object that is listed; after an answer of -1 the argument
    // still has its old value.
    if (with_rate) args.set_arg_float(1, e->type_word == kPlant ? 0.05f : e->type_word == kGenerator ? 0.04f : 0.0f);
    return answer(e->type_word);
}

std::int32_t near_base(ProgressHost& host, HostArgs& args) {
    const auto e = any_listed(host.progression.progress, args.arg_int(0));
    // The radius is the one set_radius last stored, and an object exactly on it counts as near.
    return e && distance(e->position, host.planner.base) <= host.planner.radius ? 1 : 0;
}

std::int32_t guarded_plant(ProgressHost& host, HostArgs& args) {
    for (const auto& e : sim::listed_entries_of_clan(host.progression.progress, host.clan)) {
        // Takes the first plant in listed order, not the best guarded one. Without a plant the
        // argument becomes 0 and the answer is -1.
        if (e.type_word != kPlant) continue;
        args.set_arg(0, as_integer(clan_strength_within(host.progression.progress, host.clan, e.position, 250.0f)));
        return e.id;
    }
    args.set_arg(0, 0);
    return -1;
}

// Sets the base radius to the distance of the farthest own building within reach: with reach 300
// and buildings at 120, 260 and 410 it becomes 260. With none in reach it becomes 0.
std::int32_t set_radius(ProgressHost& host, HostArgs& args) {
    const float reach = args.arg_float(0);
    float radius = 0;
    for (const auto& e : sim::listed_entries_of_clan(host.progression.progress, host.clan)) {
        if (!is_building(e)) continue;
        const float d = distance(e.position, host.planner.base);
        if (d <= reach && d > radius) radius = d;
    }
    host.planner.radius = radius;
    return 0;
}

std::int32_t weakest_of_type(ProgressHost& host, HostArgs& args) {
    std::vector<ListedEntity> candidates;
    for (auto& e : hostile_views(host))
        if (e.type_word == word(args.arg_int(1))) candidates.push_back(std::move(e));
    return write_weakest(args, 2, weakest_of(host, candidates, args.arg_float(0)));
}

std::int32_t weakest_anywhere(ProgressHost& host, HostArgs& args, bool near_base_only) {
    const std::vector<ListedEntity> candidates =
        near_base_only ? hostile_views(host, 64, host.planner.radius) : hostile_views(host);
    return write_weakest(args, 1, weakest_of(host, candidates, args.arg_float(0)));
}

}  // namespace

// Holds references into the progression, so `others` must not be resized while a host exists.
// Without a holder, p.script must be set, because it is read here.
ProgressHost::ProgressHost(Progression& p, std::optional<std::size_t> holder, ScriptBudget& b)
    : progression(p), budget(b), planner(holder_planner(p, holder)), handlers(holder_handlers(p, holder)) {
    const sim::Interpreter& script = holder ? p.others[*holder].script : *p.script;
    limits = collect_script_limits(script);
    clan = holder ? p.others[*holder].clan : p.clan;
    computer = holder.has_value();
    clock_s = holder ? p.others[*holder].takt.clock_s : p.takt.clock_s;
    // The minds are a copy; whoever takes a mind during the run has to lower both this value and
    // the progression's. A clan without a slot keeps the member's default.
    if (const auto s = clan_slot(p.free_minds.size(), clan)) clan_free_minds = p.free_minds[*s];
    if (const auto s = clan_slot(p.power.size(), clan)) clan_power = p.power[*s];
    if (const auto s = clan_slot(p.desks.size(), clan); s && p.desks[*s]) desk = &*p.desks[*s];
}

std::int32_t ProgressHost::call_host(std::uint32_t function, sim::HostArgs& args) {
    return dispatch_script_host_call(*this, function, args);
}

// Tests the caps without recording anything, so a caller can still back out. The per-run count
// belongs to this host, the per-step count to the shared budget. The first refusal of a kind in a
// step logs a warning, and later ones are silent.
bool ProgressHost::admit(Appended kind) {
    const auto k = static_cast<std::size_t>(kind);
    if (run_counts[k] < kAppendCaps[k].per_run && budget.step_counts[k] < kAppendCaps[k].per_step) return true;
    if (!budget.overflowed[k]) {
        budget.overflowed[k] = true;
        platform::diagnostic(platform::DiagnosticLevel::Warning, "mission",
                             fmt::format("the script of clan {} appends too many {} (at most {} a run, {} a step); "
                                         "the rest of this step's are dropped",
                                         clan, kAppendedNames[k], kAppendCaps[k].per_run, kAppendCaps[k].per_step));
    }
    return false;
}

// To be called once for each item actually appended; without it the caps in admit would not take
// hold.
void ProgressHost::count(Appended kind) {
    const auto k = static_cast<std::size_t>(kind);
    ++run_counts[k];
    ++budget.step_counts[k];
}

std::vector<ScriptLimit> collect_script_limits(const sim::Interpreter& script) {
    std::vector<ScriptLimit> out;
    for (const auto& row : kLimitVariables)
        if (const auto v = sim::get_script_var(script, row.name)) out.push_back({row.mask, word(*v)});
    return out;
}

std::optional<std::size_t> clan_slot(std::size_t list_size, std::int64_t clan) {
    // The sign is tested before the conversion, since a negative clan would otherwise turn into a
    // huge number. Callers take an empty result to mean that the clan has no entry in that list.
    if (clan < 0 || static_cast<std::uint64_t>(clan) >= list_size) return std::nullopt;
    return static_cast<std::size_t>(clan);
}

bool is_hostile(const formats::RelationTable& relations, std::int64_t running, std::int64_t other) {
    // A clan is not hostile to itself, and negative clan numbers are hostile to nobody.
    if (other == running || running < 0 || other < 0) return false;
    const auto k = static_cast<std::uint64_t>(running);
    const auto c = static_cast<std::uint64_t>(other);
    // A clan outside the table, or a table with too few cells, counts as not hostile, and at() is
    // reached only with valid indices.
    if (k >= relations.size || c >= relations.size || relations.cells.size() < relations.size * relations.size)
        return false;
    // A cell of 0 means hostile, looked up from the running clan's side; the opposite entry is not
    // consulted.
    return relations.at(k, c) == 0;
}

float clan_strength_within(const sim::MissionProgress& progress, std::int64_t clan, glm::vec2 at, float radius) {
    float sum = 0;
    for (const auto& u : progress.units)
        if (u.alive && u.clan == clan && distance(at, u.reported) < radius) sum += u.contact.strength;
    for (const auto& b : progress.buildings)
        if (b.alive && b.clan == clan && distance(at, b.at) < radius) sum += b.contact.strength;
    return sum;
}

// Adds up the objects of all clans hostile to the host's clan, with the same positions and the
// same strict radius as clan_strength_within.
float hostile_strength_within(const ProgressHost& host, glm::vec2 at, float radius) {
    const auto& progress = host.progression.progress;
    const auto& relations = host.progression.relations;
    float sum = 0;
    for (const auto& u : progress.units)
        if (u.alive && is_hostile(relations, host.clan, u.clan) && distance(at, u.reported) < radius)
            sum += u.contact.strength;
    for (const auto& b : progress.buildings)
        if (b.alive && is_hostile(relations, host.clan, b.clan) && distance(at, b.at) < radius)
            sum += b.contact.strength;
    return sum;
}

// The numbers are also an order of preference, because weakest_building attacks the lowest class
// it finds. Only exact type words match; anything else falls into class 5.
std::size_t site_class(std::uint32_t type_word) {
    switch (type_word) {
        case kGenerator: return 0;
        case kPlant: return 1;
        case kMine: return 2;
        case kInstitute: return 3;
        case kStorage: return 4;
        default: return 5;
    }
}

std::optional<SiteForce> least_force_site(const ProgressHost& host, std::span<const sim::ListedEntity> sites,
                                          std::size_t wanted_class, float radius) {
    std::vector<ListedEntity> of_class;
    for (const auto& e : sites)
        if (site_class(e.type_word) == wanted_class) of_class.push_back(e);
    const Weakest best = weakest_of(host, of_class, radius);
    // Turns the "no candidate" result into an empty optional, so the sentinel strength does not
    // leave this function.
    if (!best.id) return std::nullopt;
    return SiteForce{*best.id, best.defence};
}

// Argument i is the target kind, followed by an object id or two coordinates. An object that is
// listed but dead still gives its position, as any_listed does not filter by life.
std::optional<glm::vec2> target_point_from_args(const ProgressHost& host, const sim::HostArgs& args, std::size_t i) {
    switch (args.arg_int(i)) {
        case kTargetObject:
            if (const auto e = any_listed(host.progression.progress, args.arg_int(i + 1))) return e->position;
            return std::nullopt;
        case kTargetPoint:
            return glm::vec2(static_cast<float>(args.arg_int(i + 1)), static_cast<float>(args.arg_int(i + 2)));
        default: return std::nullopt;
    }
}

ScriptOrder order_from_args(const sim::HostArgs& args) {
    ScriptOrder out;
    // Argument 0 is left to the caller, who reads it as a unit or a group. Code, insert mode and
    // parameter are arguments 1 to 3; the target kind is argument 8, with its values in 9 and 10.
    out.order.code = args.arg_int(1);
    out.insert = word(args.arg_int(2));
    out.order.parameter = args.arg_int(3);
    const std::int32_t v = args.arg_int(9);
    switch (args.arg_int(8)) {
        case kTargetObject: out.order.target = sim::order_target::LogicId{v}; break;
        case kTargetPoint:
            out.order.target =
                sim::order_target::Place{glm::vec3(static_cast<float>(v), static_cast<float>(args.arg_int(10)), 0.0f)};
            break;
        case kTargetMask: out.order.target = sim::order_target::TypeMask{word(v)}; break;
        case kTargetSelect: out.order.target = sim::order_target::Select{word(v)}; break;
        // An unknown kind makes an order without a target rather than rejecting the order.
        default: out.order.target = sim::order_target::NotDefined{}; break;
    }
    return out;
}

// Queues an order for a live unit or building and answers 5 for one that is not alive, 0 for a
// refusal and 1 otherwise.
std::uint32_t place_script_order(ProgressHost& host, std::int32_t id, const sim::Order& order, std::uint32_t insert) {
    auto& p = host.progression;
    if (!sim::is_listed_alive(p.progress, id)) return 5;
    const auto e = sim::find_listed_entity(p.progress, id);
    std::uint32_t result = 1;
    if (e && order.code == 12 && is_building(*e)) {
        // Order 12 on a building costs the clan a mind, except when the building already has order
        // 12 and the insert mode is 1.
        if (!(e->order == 12 && insert == 1)) {
            if (host.clan_free_minds == 0) {
                result = 0;
            } else {
                --host.clan_free_minds;
                // Moves one mind from free to reserved: 3 and 0 become 2 and 1, and the next sweep
                // of the clan makes them 3 and 0 again. The host's copy is lowered as well, so a
                // second order in the same run sees the new count.
                if (const auto s = clan_slot(p.free_minds.size(), host.clan); s && p.free_minds[*s] > 0)
                    --p.free_minds[*s];
                if (const auto s = clan_slot(p.reserved.size(), host.clan)) ++p.reserved[*s];
            }
        }
    } else if (e && !is_building(*e) && insert != 1) {
        // For a unit the answer tells whether a task can be made from the order; insert mode 1
        // skips this question.
        result = sim::task_from_order(order) ? 1 : 0;
    }
    // The order is queued whatever `result` says; only the caps keep it out, and the answer does
    // not show that.
    if (p.orders.size() < kAppendCaps[0].held && host.admit(Appended::Orders)) {
        p.orders.push_back({id, order, insert});
        host.count(Appended::Orders);
    }
    return result;
}

void order_released_units(ProgressHost& host) {
    // The list is emptied for the player clan too, although only units of computer clans get an
    // order here.
    const std::vector<std::int32_t> released = std::exchange(host.planner.released, {});
    if (!host.computer) return;
    for (const std::int32_t id : released) {
        if (id < 0 || !sim::is_listed_alive(host.progression.progress, id)) continue;
        // Once the queue is full, the remaining released units get no order, as the list has
        // already been cleared.
        if (host.progression.orders.size() >= kAppendCaps[0].held || !host.admit(Appended::Orders)) return;
        host.progression.orders.push_back({id, sim::Order{9, 0, sim::order_target::NotDefined{}}, 3});
        host.count(Appended::Orders);
    }
}

namespace {

// Every id of the call's kind is taken: nothing is promised, and the step says so once.
void ids_spent(ProgressHost& host, std::string_view key) {
    if (!host.budget.ids_spent_logged)
        platform::diagnostic(platform::DiagnosticLevel::Warning, "mission",
                             fmt::format("the console line {} makes nothing: every logical id of its kind is taken", key));
    host.budget.ids_spent_logged = true;
}

}  // namespace

void run_console_line(ProgressHost& host, std::string_view key) {
    auto& p = host.progression;
    const auto line = std::find_if(p.console_lines.begin(), p.console_lines.end(),
                                   [&](const ConsoleLine& l) { return l.key == key; });
    if (line == p.console_lines.end() || !line->command) return;
    // The caps come before the id draw and the mind, so a dropped call costs neither.
    if (p.console.size() >= kAppendCaps[1].held || !host.admit(Appended::Console)) return;
    std::int64_t id = 0;
    if (const auto* create = std::get_if<console_command::Create>(&*line->command)) {
        const auto s = clan_slot(p.free_minds.size(), create->clan);
        // A unit needs a free mind of the clan that receives it, which may differ from the clan
        // running the script.
        if (!s || p.free_minds[*s] == 0) return;
        const std::optional<std::int32_t> unit = draw_plain_id(p.next_ids.plain);
        if (!unit) return ids_spent(host, key);
        // The mind is taken only after the draw succeeded. When the receiving clan is the running
        // one, the host's copy follows, so function 49 answers with the new count.
        --p.free_minds[*s];
        if (create->clan == host.clan && host.clan_free_minds > 0) --host.clan_free_minds;
        // The unit is entered under its promised id at once, so the script can count it or give it
        // orders before the queued call has made it.
        sim::register_progress_unit(p.progress, *unit, create->clan, line->type_word,
                                    glm::vec2(static_cast<float>(create->x), static_cast<float>(create->y)));
        id = *unit;
    } else if (const auto* building = std::get_if<console_command::BCreate>(&*line->command)) {
        // A building for a clan the mission does not have is never promised to the scripts.
        if (!clan_slot(p.free_minds.size(), building->clan)) {
            if (!host.budget.unknown_clan_logged)
                platform::diagnostic(platform::DiagnosticLevel::Warning, "mission",
                                     fmt::format("the console line {} names clan {}, which the mission does not have; "
                                                 "no building is made",
                                                 key, building->clan));
            host.budget.unknown_clan_logged = true;
            return;
        }
        // Buildings draw from the generated ids and take no mind.
        const std::optional<std::int32_t> made = draw_generated_id(p.next_ids.generated);
        if (!made) return ids_spent(host, key);
        sim::add_to_progress_list(p.progress, *made, building->clan, line->type_word,
                                  glm::vec2(static_cast<float>(building->x), static_cast<float>(building->y)));
        id = *made;
    }
    // The queued call carries the promised id, so that the object is made under the number the
    // scripts already use. A Death line promises nothing and keeps id 0.
    p.console.push_back({*line->command, line->type_word, id});
    host.count(Appended::Console);
}

std::int32_t dispatch_script_host_call(ProgressHost& host, std::uint32_t index, sim::HostArgs& args) {
    sim::Planner& planner = host.planner;
    sim::MissionProgress& progress = host.progression.progress;
    switch (index) {
        case 0: return 1;
        case 1: return 0;
        case 2: return report(host, args);
        // Some answers are floats passed as their bit pattern, here and in function 12, while most
        // numeric answers are cut to integers.
        case 3: return std::bit_cast<std::int32_t>(host.clan_power);
        case 6: {
            const std::int32_t id = args.arg_int(0);
            const auto e = sim::find_listed_entity(progress, id);
            // A script can assign only units listed under its own clan; another id is ignored
            // without an error.
            if (e && e->clan == host.clan) sim::assign_unit(planner, id, args.arg_int(1) != 0 ? 1 : 0);
            return 0;
        }
        case 7:
            // Closing a problem or changing its state can release units, so both functions send
            // out their orders right away instead of waiting for the next takt.
            sim::close_running_problem(planner);
            order_released_units(host);
            return 0;
        case 8:
            sim::set_running_state(planner, word(args.arg_int(0)));
            order_released_units(host);
            return 0;
        case 9: return 0;
        case 11: {
            const std::uint32_t t = word(args.arg_int(0));
            const auto limit = limit_of(host, t);
            const bool reached =
                sim::type_quota_reached(answer(t), sim::count_type_in_list(progress, host.clan, t), limit.has_value(),
                                        limit.value_or(0), sim::filed_count(progress, host.clan, t));
            return reached ? 1 : 0;
        }
        case 12: {
            const sim::Problem* r = running_problem(planner);
            return r ? std::bit_cast<std::int32_t>(r->weight) : 0;
        }
        case 13:
        case 14: return pick_for_problem(host, args);
        case 15: {
            if (refused_order(host)) return 0;
            const ScriptOrder made = order_from_args(args);
            return answer(place_script_order(host, args.arg_int(0), made.order, made.insert));
        }
        case 19:
            args.set_arg_float(0, planner.base.x);
            args.set_arg_float(1, planner.base.y);
            args.set_arg(2, static_cast<std::uint32_t>(host.clan));
            return 0;
        case 24: sim::release_group(planner, word(args.arg_int(0))); return 0;
        case 25: return recruit(host, args);
        case 27:
            sim::add_action(planner, sim::Action{word(args.arg_int(0)), word(args.arg_int(1)), args.arg_int(2)});
            return 0;
        case 28: return order_group(host, args);
        case 29: {
            const sim::Problem* r = running_problem(planner);
            const std::uint32_t i = word(args.arg_int(0));
            // The bound keeps the script inside the three parameters; a wrong index or no running
            // problem gives -1.
            return r && i < 3 ? answer(r->p[i]) : -1;
        }
        case 30: return set_objective(host, args);
        case 31: return answer(sim::count_in_list(progress, args.arg_int(0), word(args.arg_int(1))));
        case 32: return sim::in_areal(progress, args.arg_int(0), args.arg_int(1)) ? 1 : 0;
        // Chooses the handler that run_clan_takt runs between the continue and the start handlers;
        // argument 2 selects "Problems2". Set from within that handler, it takes effect at the
        // next takt.
        case 33: planner.handler = fmt::format("Problems{}", word(args.arg_int(0))); return 0;
        case 34: return answer(sim::count_type_in_list(progress, host.clan, word(args.arg_int(0))));
        case 35: return weakest_building(host, args);
        case 36: return weakest_anywhere(host, args, false);
        case 37: return least_guarded_building(host, args);
        case 38: return clan_full(host, args);
        case 39: return sim::is_listed_alive(progress, args.arg_int(0)) ? 1 : 0;
        case 41: return research_order(host, args);
        case 43: planner.store_loaded = true; return 0;
        case 44: return strength_near(host, args);
        case 45: {
            if (!running_problem(planner)) return 0;
            const auto views = sim::listed_entries_of_clan(progress, host.clan);
            return answer(as_integer(sim::held_full_total(planner, views)));
        }
        case 47: return target_near_base(host, args);
        case 49: return answer(static_cast<std::uint32_t>(host.clan_free_minds));
        case 50: return held_with_order(host, args);
        case 51: sim::reserve_unit(planner, args.arg_int(0), args.arg_int(1) != 0); return 0;
        case 52: return answer(sim::listed_clan_of(progress, args.arg_int(0)));
        case 56: return host.desk && host.desk->state.all_done ? 1 : 0;
        // The number forms the key of a console line: argument 7 runs the line "script7".
        case 57: run_console_line(host, fmt::format("script{}", args.arg_int(0))); return 0;
        // Gives a deadline for function 60 to test. The clock moves in steps of 7 s: a delay of 20
        // set at 70 gives 90, which has passed at 91.
        case 59: return answer(host.clock_s + word(args.arg_int(0)));
        // The comparison is strict, so a deadline equal to the clock has not passed yet, and the
        // answer then is -1, not 0.
        case 60: return word(args.arg_int(0)) < host.clock_s ? 1 : -1;
        case 61: return type_word_of(host, args, false);
        case 62:
            if (sim::Problem* r = running_problem(planner)) r->weight = args.arg_float(0);
            return 0;
        case 63: return near_base(host, args);
        case 64: return weakest_anywhere(host, args, true);
        case 66: return type_word_of(host, args, true);
        case 67: return guarded_plant(host, args);
        case 68: return set_radius(host, args);
        case 69:
            // A negative argument leaves the old spread in place; the answer is 1 either way.
            if (args.arg_int(0) >= 0) planner.spread = word(args.arg_int(0));
            return 1;
        case 70: return answer(sim::planner_draw(planner, word(args.arg_int(0))));
        case 71: return weakest_of_type(host, args);
        case 72: {
            const auto e = any_listed(progress, args.arg_int(0));
            return e ? e->size_class : -1;
        }
        default:
            // 4, 5, 10, 16-18, 20-23, 26, 40, 42, 46, 48, 53-55, 58, 65 and everything above 72.
            record_unanswered(host, index);
            return 0;
    }
}

}  // namespace halvore::world
