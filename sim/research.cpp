/*
 * Tracks which research items are open or finished, advances a research centre's project and picks
 * the goal to pursue. A tree is built from the item table; completing an item opens those whose
 * requirements are now met and runs on through free unlocks. A centre takes its first open order
 * as a task, and each step adds the task's gain to the item's progress in the tree until it
 * completes. The goal functions read the same tree, so a choice reflects it only as of the last
 * choose_research_goal call.
 */
#include "sim/research.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/text.hpp"

namespace halvore::sim {

namespace {

// A named empty list, so that the conditional expressions below can bind a reference instead of
// copying the tree's list.
const std::vector<std::uint64_t> kNoIndices;

std::vector<std::uint64_t> in_range(std::span<const std::int32_t> indices, std::size_t count) {
    std::vector<std::uint64_t> out;
    for (const std::int32_t i : indices)
        if (i >= 0 && static_cast<std::size_t>(i) < count) out.push_back(static_cast<std::uint64_t>(i));
    return out;
}

// An index outside the table fails whatever the mask, so a passed test also proves that states[i]
// exists.
bool has_bits(const TreeState& t, std::uint64_t i, std::uint8_t mask, std::uint8_t want) {
    return i < t.states.size() && (t.states[i] & mask) == want;
}

// An item without a cost entry counts as free.
bool costs_nothing(const TreeState& t, std::uint64_t i) {
    return i >= t.costs.size() || (t.costs[i][0] == 0 && t.costs[i][1] == 0);
}

// Items whose requirements are now all researched become available.
void open_items(TreeState& t) {
    for (std::size_t i = 0; i < t.states.size(); ++i) {
        // One pass is enough: requirements are tested for the researched bit, and this loop sets
        // only the available bit.
        if ((t.states[i] & (kItemEnabled | kItemAvailable)) != kItemEnabled) continue;
        const auto& reqs = i < t.requires_.size() ? t.requires_[i] : kNoIndices;
        const bool met = std::all_of(reqs.begin(), reqs.end(), [&](std::uint64_t r) {
            return has_bits(t, r, kItemEnabled | kItemResearched, kItemEnabled | kItemResearched);
        });
        if (met) t.states[i] |= kItemAvailable;
    }
}

// The index is not checked here; callers test it with has_bits first. Opening items before
// returning lets the caller find the item's unlocks already available.
void mark_complete(TreeState& t, std::uint64_t item, std::vector<std::uint64_t>& out) {
    t.states[item] |= kItemAvailable | kItemResearched;
    open_items(t);
    out.push_back(item);
}

// The least of the three ratios, NaN ones left out.
float fraction(const ResearchTask& task) {
    // A part with no cost counts as finished, so it never holds the others back. With 30 of 60
    // seconds, 20 of 80 stock and no rate cost, the result is 0.25.
    const auto ratio = [](float done, float whole) { return whole > 0 ? done / whole : 1.0f; };
    float least = std::numeric_limits<float>::infinity();
    for (const float r : {ratio(task.elapsed, task.time), ratio(task.spent[0], task.cost[0]),
                          ratio(task.spent[1], task.cost[1])})
        if (!std::isnan(r)) least = std::min(least, r);
    return std::isinf(least) && least > 0 ? 1.0f : least;
}

void spend(ResearchOrders& c, std::array<float, 3> rates, float dt, float& stock) {
    ResearchTask& t = *c.task;
    // The stock part is limited both by the rate and by what was delivered; the second cost below
    // depends on the rate alone.
    t.spent[0] += std::min(rates[0] * rates[1] * dt, std::max(stock, 0.0f));
    stock = 0;
    t.spent[1] += rates[0] * rates[2] * dt;
    t.elapsed += dt;
    const float left = t.cost[0] - t.spent[0];
    // Asks for half of a large remainder and all of a small one: 80 left asks for 40, 5 left asks
    // for 5.
    c.wanted = left > 0 ? (left > 5 ? left / 2 : left) : 0;
}

}  // namespace

TreeState build_research_tree(std::span<const formats::Item> items) {
    TreeState t;
    const std::size_t n = items.size();
    t.states.reserve(n);
    for (const auto& item : items) {
        // The item's category byte serves as its starting state bits.
        t.states.push_back(item.category);
        t.requires_.push_back(in_range(item.requirements, n));
        t.unlocks.push_back(in_range(item.unlocks, n));
        t.costs.push_back({item.values[0], item.values[1]});
    }
    t.progress.assign(n, 0.0f);
    return t;
}

std::vector<std::uint64_t> complete_research(TreeState& tree, std::uint64_t item) {
    std::vector<std::uint64_t> out;
    // Only the enabled bit is needed, so an item can be completed before its requirements are met.
    if (!has_bits(tree, item, kItemEnabled, kItemEnabled)) return out;
    // Depth first as the unlocks chain, kept on a stack of its own so that a long chain of free
    // items cannot overflow the call stack; an item completes once, so a cycle ends.
    struct Frame {
        std::uint64_t item;
        std::size_t next = 0;
    };
    mark_complete(tree, item, out);
    std::vector<Frame> stack{{item}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        const auto& unlocks = f.item < tree.unlocks.size() ? tree.unlocks[f.item] : kNoIndices;
        if (f.next >= unlocks.size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before the push below, which may reallocate the stack and leave f
        // dangling.
        const std::uint64_t u = unlocks[f.next++];
        // The mask includes the researched bit, so a finished item is not completed again.
        if (has_bits(tree, u, 0x07, kItemEnabled | kItemAvailable) && costs_nothing(tree, u)) {
            mark_complete(tree, u, out);
            stack.push_back({u});
        }
    }
    return out;
}

std::vector<std::uint64_t> available_projects(const TreeState& tree) {
    std::vector<std::uint64_t> out;
    // Table order decides which projects make the list when more than kMaxAvailableProjects
    // qualify.
    for (std::size_t i = 0; i < tree.states.size() && out.size() < kMaxAvailableProjects; ++i)
        if ((tree.states[i] & 0x07) == (kItemEnabled | kItemAvailable) && i < tree.costs.size() &&
            !costs_nothing(tree, i))
            out.push_back(i);
    return out;
}

std::span<const std::uint64_t> unlocks_of(const TreeState& tree, std::uint64_t item) {
    if (item >= tree.unlocks.size()) return {};
    return tree.unlocks[item];
}

std::span<const std::uint64_t> research_requirements(const TreeState& tree, std::uint64_t item) {
    if (item >= tree.requires_.size()) return {};
    return tree.requires_[item];
}

ResearchOrders new_research_orders(std::uint64_t item) { return ResearchOrders{std::nullopt, {item}, 0}; }

ResearchStep step_research_centre(ResearchOrders& c, TreeState& tree, ResearchGrants& grants,
                                  std::array<float, 3> rates, float dt, float& stock) {
    if (!c.task) {
        // Finished orders stay in the list and are skipped by this test, so the first open one is
        // taken.
        const auto order = std::find_if(c.orders.begin(), c.orders.end(), [&](std::uint64_t i) {
            return has_bits(tree, i, kItemAvailable | kItemResearched, kItemAvailable);
        });
        if (order == c.orders.end()) {
            c.wanted = 0;
            stock = 0;
            return research_step::Idle{};
        }
        ResearchTask task;
        task.project = *order;
        if (grants.free > 0) {
            // A grant is used up when the project starts and leaves both costs at 0, so only the
            // time counts.
            --grants.free;
        } else if (*order < tree.costs.size()) {
            // The order is swapped: the item's second value is paid from stock, its first by rate.
            task.cost = {tree.costs[*order][1], tree.costs[*order][0]};
        }
        task.time = grants.time;
        c.task = task;
        c.wanted = task.cost[0];
        // What was delivered before the start does not count, so the spend below adds only time
        // and the rate part.
        stock = 0;
    }
    const std::uint64_t item = c.task->project;
    if (item >= tree.progress.size()) {
        spend(c, rates, dt, stock);
        return research_step::InProgress{c.wanted};
    }
    // The item may have been completed since the last step, for instance through an unlock chain.
    // The task is dropped, and the next call looks for a new order.
    if (has_bits(tree, item, kItemResearched, kItemResearched)) {
        c.task.reset();
        return research_step::InProgress{c.wanted};
    }
    const float before = fraction(*c.task);
    spend(c, rates, dt, stock);
    const float after = fraction(*c.task);
    float& progress = tree.progress[item];
    // Only this step's gain is added, so centres sharing a tree add up on one item: a task going
    // from 0.10 to 0.15 lifts progress from 0.40 to 0.45.
    progress = std::min(progress + after - before, 1.0f);
    // The margin absorbs rounding from summing many small gains.
    if (progress + 0.001f >= 1) {
        auto completed = complete_research(tree, item);
        progress = 1;
        c.task.reset();
        return research_step::Completed{std::move(completed)};
    }
    return research_step::InProgress{c.wanted};
}

std::vector<std::uint64_t> missing_requirements(const ResearchGoals& goals, std::size_t goal, const TreeState& tree) {
    std::vector<std::uint64_t> out;
    if (goal >= goals.goals.size()) return out;
    for (const auto& r : goals.goals[goal].requirements) {
        // Names the tables do not know are skipped, and a repeated item is listed once, so the
        // goal's cost counts it once.
        if (!r || has_bits(tree, *r, kItemResearched, kItemResearched)) continue;
        if (std::find(out.begin(), out.end(), *r) == out.end()) out.push_back(*r);
    }
    return out;
}

void choose_research_goal(ResearchGoals& goals, const TreeState& tree) {
    goals.all_done = true;
    float best = 9999999;
    for (std::size_t g = 0; g < goals.goals.size(); ++g) {
        ResearchGoal& goal = goals.goals[g];
        if (goal.done) continue;
        // Set before the goal is tested, so a goal that becomes done in this pass still leaves
        // all_done false until the next call.
        goals.all_done = false;
        const auto& reqs = goal.requirements;
        // An unknown name keeps a goal closed for good; past this test every requirement holds a
        // value, which the dereference below relies on.
        const bool open = std::all_of(reqs.begin(), reqs.end(), [&](const auto& r) {
            return r && has_bits(tree, *r, kItemEnabled | kItemAvailable, kItemEnabled | kItemAvailable);
        });
        if (!open) continue;
        goal.done = std::all_of(reqs.begin(), reqs.end(), [&](const auto& r) {
            return has_bits(tree, *r, kItemEnabled | kItemResearched, kItemEnabled | kItemResearched);
        });
        float cost = 0;
        for (const std::uint64_t i : missing_requirements(goals, g, tree)) cost += i < tree.costs.size() ? tree.costs[i][1] : 0;
        // The strict comparison gives ties to the earlier goal. If no goal qualifies, the previous
        // choice stands.
        if (cost < best && !goal.done) {
            goals.chosen = g;
            best = cost;
        }
    }
}

GoalPending goal_pending(const ResearchGoals& goals) {
    // The choice may be out of date or the list empty, so both the index and the done flag are
    // checked.
    const bool pending = goals.chosen < goals.goals.size() && !goals.goals[goals.chosen].done;
    return {pending, goals.chosen};
}

bool goal_done_by_name(const ResearchGoals& goals, std::string_view name) {
    return std::any_of(goals.goals.begin(), goals.goals.end(),
                       [&](const ResearchGoal& g) { return g.done && platform::ascii_iequals(g.name, name); });
}

}  // namespace halvore::sim
