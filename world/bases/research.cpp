/*
 * Works through research orders in institute buildings and manages the player's queues. A tick
 * registers new centres, gives each living centre with orders a task for its first order, and
 * advances that task with the building's ore and rates. A separate pass removes from the player's
 * queues the items that the clan's tree state shows as researched, and announces them. Some calls
 * name a centre by its index in `play.research.centres`, others by its `target`, a unit index, and
 * the two must not be mixed.
 */
#include "world/bases/research.hpp"

#include <algorithm>
#include <variant>

#include "world/mission/script_host.hpp"
#include "world/bases/research_work.hpp"
#include "world/play/control.hpp"
#include "world/play/play.hpp"

namespace halvore::world {

namespace {

constexpr std::uint32_t kInstitute = 0x80000400;
constexpr std::uint32_t kStringResearchComplete = 2010;

Site* site_of(Play& play, std::uint64_t target) {
    for (Site& site : play.economy.sites)
        if (site.target == target) return &site;
    return nullptr;
}

// The building stops drawing power and holds no ore.
void idle_building(Play& play, std::uint64_t target) {
    if (Site* site = site_of(play, target)) site->usage = 0;
    play.economy.ore.insert_or_assign(target, OreStock{});
}

bool building_alive(const Play& play, std::uint64_t target) {
    const sim::Target* t = sim::target_at(play.battle.combat, target);
    return t && t->alive;
}

bool being_built(const Play& play, std::uint64_t target) {
    const auto& spheres = play.construction.spheres;
    return std::any_of(spheres.begin(), spheres.end(), [&](const ConstructionSphere& s) { return s.target == target; });
}

ClanTree* tree_of(Play& play, std::int64_t clan) {
    // Null when the clan has no slot or its slot holds no tree; the callers then give up without
    // changing anything more.
    const auto slot = clan_slot(play.research.trees.size(), clan);
    if (!slot || !play.research.trees[*slot]) return nullptr;
    return &*play.research.trees[*slot];
}

// The centre's task in the form the research step works on, and back.
sim::ResearchOrders as_orders(const CentreTask& task) {
    sim::ResearchOrders out;
    out.orders = task.list;
    out.wanted = task.request;
    if (task.current) {
        const ResearchCurrent& c = *task.current;
        // `cost` and `got` hold time first and then the two other amounts. `as_task` packs them
        // back in the same order, so the two functions have to change together.
        out.task = sim::ResearchTask{.project = c.item, .time = c.cost[0], .cost = {c.cost[1], c.cost[2]},
                                     .elapsed = c.got[0], .spent = {c.got[1], c.got[2]}};
    }
    return out;
}

CentreTask as_task(const sim::ResearchOrders& orders) {
    CentreTask out;
    out.list = orders.orders;
    out.request = orders.wanted;
    if (orders.task) {
        const sim::ResearchTask& t = *orders.task;
        out.current = ResearchCurrent{.item = t.project, .cost = {t.time, t.cost[0], t.cost[1]},
                                      .got = {t.elapsed, t.spent[0], t.spent[1]}};
    }
    return out;
}

std::vector<std::size_t> all_centres(const Play& play) {
    std::vector<std::size_t> out(play.research.centres.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
    return out;
}

std::vector<std::size_t> player_centres(const Play& play) {
    const std::vector<std::size_t> all = all_centres(play);
    return collect_player_research_sites(play, all);
}

// Steps 3 to 9 for one centre that has a task.
void step_centre(Play& play, Centre& centre, std::int64_t clan, double now_ms) {
    const std::uint64_t b = centre.target;
    Site* site = site_of(play, b);
    // Leaving early keeps `started_ms` as it was, so no time is lost: if 300 ms pass before the
    // next due step, that step gets a `dt` of 0.3 s. A building without a site is stepped on every
    // call, at rate 1.
    if (site && !site->takt_due) return;
    const std::array<float, 3> rates =
        site ? std::array<float, 3>{site->efficiency * site->level, site->use_ore, site->use_power}
             : std::array<float, 3>{1.0f, 0.0f, 0.0f};
    const auto stock = play.economy.ore.find(b);
    float ore = stock == play.economy.ore.end() ? 0.0f : stock->second.amount;
    ClanTree* tree = tree_of(play, clan);
    if (!tree) return;
    const float dt = static_cast<float>((now_ms - centre.started_ms) / 1000.0);
    centre.started_ms = now_ms;
    sim::ResearchOrders orders = as_orders(*centre.task);
    sim::ResearchGrants grants{centre.grants.free_technologies, centre.grants.free_time};
    const sim::ResearchStep outcome = sim::step_research_centre(orders, tree->state, grants, rates, dt, ore);
    centre.grants = Grants{grants.free, grants.time};
    centre.task = as_task(orders);
    // Idle ends the first order together with its task. If more orders wait, the next tick makes a
    // task for the new first one.
    if (std::holds_alternative<sim::research_step::Idle>(outcome)) {
        if (!centre.orders.empty()) centre.orders.erase(centre.orders.begin());
        centre.task.reset();
        idle_building(play, b);
        return;
    }
    // Data worked out from the old research state is dropped here. The order itself stays queued
    // in this branch; for the player's centres `research_complete` removes it.
    if (std::holds_alternative<sim::research_step::Completed>(outcome)) {
        ++play.research.version;
        play.commander.researched.reset();
        // The statistics lines were rated against the research now outdated.
        play.commander.lines.clear();
        play.construction.costs.clear();
    }
    if (site) site->usage = site->use_power;
    // The step was handed the whole stock, so the entry starts again from 0 and carries what the
    // task asks for next.
    play.economy.ore.insert_or_assign(b, OreStock{0.0f, centre.task->request});
}

}  // namespace

std::optional<ResearchTree> clan_research_tree(const Research& research, std::int64_t clan) {
    const auto slot = clan_slot(research.trees.size(), clan);
    if (!slot || !research.trees[*slot]) return std::nullopt;
    const ClanTree& entry = *research.trees[*slot];
    formats::ResearchTable table;
    table.items = entry.tree;
    // The state words replace the categories in the copied table only; items past the end of the
    // states keep their own.
    const std::size_t n = std::min(table.items.size(), entry.state.states.size());
    for (std::size_t i = 0; i < n; ++i) table.items[i].category = entry.state.states[i];
    // The clan's record keeps only the items, so the part list is read back from them.
    for (std::size_t i = 0; i < table.items.size(); ++i) {
        for (const std::string& part : table.items[i].parts) {
            table.part_ids.push_back(part);
            table.part_items.push_back(i);
        }
    }
    return collect_tree_items(std::move(table), research.full);
}

void register_research_centres(Play& play) {
    for (std::size_t i = 0; i < play.units.size(); ++i) {
        const Unit& u = play.units[i];
        if (u.type_word != kInstitute || u.kind != 0) continue;
        const bool known = std::any_of(play.research.centres.begin(), play.research.centres.end(),
                                       [&](const Centre& c) { return c.target == i; });
        if (known) continue;
        Centre centre;
        centre.target = i;
        play.research.centres.push_back(std::move(centre));
    }
}

void cancel_research_order(Play& play, std::size_t centre, std::size_t k) {
    if (centre >= play.research.centres.size()) return;
    Centre& c = play.research.centres[centre];
    if (k >= c.orders.size()) return;
    c.orders.erase(c.orders.begin() + static_cast<std::ptrdiff_t>(k));
    // Only the first order has a task behind it, so removing a later one leaves the running work
    // and its ore untouched.
    if (k != 0) return;
    c.task.reset();
    idle_building(play, c.target);
}

void stop_research_centre(Play& play, std::uint64_t id) {
    auto& centres = play.research.centres;
    const auto it = std::find_if(centres.begin(), centres.end(), [&](const Centre& c) { return c.target == id; });
    if (it == centres.end()) return;
    it->orders.clear();
    it->task.reset();
    idle_building(play, id);
}


void research_tick(Play& play, double now_ms) {
    // Has to come before the loop: adding a centre can reallocate the vector and would break the
    // reference the loop holds.
    register_research_centres(play);
    for (Centre& centre : play.research.centres) {
        const std::uint64_t b = centre.target;
        if (!building_alive(play, b) || b >= play.units.size() || !play.units[b].clan || centre.orders.empty()) continue;
        if (!centre.task) {
            // The task lists only the first order, so orders queued later do not disturb it. The
            // clock starts now, which makes the first `dt` 0 if the centre is due at once.
            centre.task = CentreTask{{centre.orders.front()}, std::nullopt, 0.0f};
            centre.started_ms = now_ms;
        }
        step_centre(play, centre, *play.units[b].clan, now_ms);
    }
}

void research_complete(Play& play) {
    ClanTree* tree = tree_of(play, play.player_clan);
    if (!tree) return;
    struct Noted {
        std::size_t centre;
        std::size_t position;
        std::uint64_t item;
    };
    std::vector<Noted> noted;
    const auto researched = [&](std::uint64_t item) {
        return item < tree->state.states.size() && (tree->state.states[item] & sim::kItemResearched) != 0;
    };
    for (const std::size_t c : player_centres(play)) {
        const auto& orders = play.research.centres[c].orders;
        for (std::size_t k = 0; k < orders.size(); ++k)
            if (researched(orders[k])) noted.push_back({c, k, orders[k]});
    }
    // Removing from the back keeps the noted positions valid. With orders A, B, C and both A and C
    // researched, C goes from position 2 and then A from 0; in the other direction C would already
    // have moved to 1. Removing position 0 also ends the centre's task.
    for (auto it = noted.rbegin(); it != noted.rend(); ++it) cancel_research_order(play, it->centre, it->position);
    for (const Noted& n : noted) {
        // Without a progression nothing is shown or spoken, but the item still counts as reported.
        if (play.progression) {
            std::string text;
            if (play.progression->strings) {
                const auto s = play.progression->strings->find(kStringResearchComplete);
                if (s != play.progression->strings->end()) text = s->second;
            }
            const std::string name = n.item < tree->tree.size() ? tree->tree[n.item].name : std::string();
            play.voice_cues.push_back(ResultCue{.kind = 0, .text_class = 0, .text = text + " (" + name + ")", .voice = {}, .value = {}});
            queue_voice(play, "VOICE_RSRCH_COMPLETE", 1);
        }
        ++play.research.reported;
    }
}

std::vector<std::size_t> collect_player_research_sites(const Play& play, std::span<const std::size_t> range) {
    std::vector<std::size_t> out;
    for (const std::size_t c : range) {
        if (c >= play.research.centres.size()) continue;
        const std::uint64_t b = play.research.centres[c].target;
        // A unit without a clan compares unequal to the player's clan and is left out. The result
        // keeps the order of `range`.
        if (b >= play.units.size() || play.units[b].clan != play.player_clan || !building_alive(play, b)) continue;
        out.push_back(c);
    }
    return out;
}

std::pair<std::size_t, std::size_t> least_busy_centre(const Play& play, std::span<const std::size_t> candidates,
                                                      std::size_t best, std::size_t index) {
    for (const std::size_t c : candidates) {
        if (c >= play.research.centres.size()) continue;
        const Centre& centre = play.research.centres[c];
        // A centre has to be strictly less busy to win, so ties keep the earlier choice. Starting
        // from a best of 2, centres with 2, 1 and 1 orders give the first of those with 1. Centres
        // under construction are passed over.
        if (being_built(play, centre.target) || centre.orders.size() >= best) continue;
        best = centre.orders.size();
        index = c;
    }
    return {best, index};
}

bool research_queued(const Play& play, std::uint64_t item) {
    for (const std::size_t c : player_centres(play)) {
        const auto& orders = play.research.centres[c].orders;
        if (std::find(orders.begin(), orders.end(), item) != orders.end()) return true;
    }
    return false;
}

bool queue_research(Play& play, std::uint64_t item) {
    const ClanTree* tree = tree_of(play, play.player_clan);
    if (!tree) return false;
    // An item past the end of the states counts as not researched and goes on to the next checks.
    if (item < tree->state.states.size() && (tree->state.states[item] & sim::kItemResearched) != 0) return false;
    if (research_queued(play, item)) return false;
    const std::vector<std::size_t> centres = player_centres(play);
    // The first centre not under construction supplies the count to beat, and only centres after
    // it compete, so it gets the item unless one of them has fewer orders. With no such centre the
    // item is refused.
    const auto first = std::find_if(centres.begin(), centres.end(),
                                    [&](std::size_t c) { return !being_built(play, play.research.centres[c].target); });
    if (first == centres.end()) return false;
    const std::span<const std::size_t> later(std::next(first), centres.end());
    const auto [count, chosen] = least_busy_centre(play, later, play.research.centres[*first].orders.size(), *first);
    (void)count;
    play.research.centres[chosen].orders.push_back(item);
    return true;
}

void unqueue_research(Play& play, std::uint64_t item) {
    // Cancelling erases orders, not centres, so the indices gathered for this loop stay valid.
    for (const std::size_t c : player_centres(play)) {
        const auto& orders = play.research.centres[c].orders;
        const auto it = std::find(orders.begin(), orders.end(), item);
        if (it != orders.end()) cancel_research_order(play, c, static_cast<std::size_t>(it - orders.begin()));
    }
}

void clear_player_research(Play& play) {
    // A centre whose queue is already empty is left as it is; one with orders loses them all,
    // along with its task, power use and ore.
    for (const std::size_t c : player_centres(play))
        while (!play.research.centres[c].orders.empty()) {
            Centre& centre = play.research.centres[c];
            centre.orders.erase(centre.orders.begin());
            centre.task.reset();
            idle_building(play, centre.target);
        }
}

}  // namespace halvore::world
