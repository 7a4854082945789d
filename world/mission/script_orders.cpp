/*
 * Carries out the orders that mission scripts queued in the progression. The list is taken over
 * whole, each order is matched to a unit by logical id, and classification then sends it to
 * research, factory building or the robot's task queue. Orders run in list order against live
 * state, so an earlier one can decide what a later one finds, such as a factory already busy. An
 * order whose unit, centre, factory or robot can't be found is passed over without a report.
 */
#include "world/mission/script_orders.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>

#include "world/units/clan_designs.hpp"
#include "world/play/play.hpp"
#include "world/play/play_orders.hpp"
#include "world/mission/progress_tick.hpp"
#include "world/bases/research.hpp"
#include "world/mission/script_host.hpp"

namespace halvore::world {

namespace {

// Replaces whatever the unit's research centre is doing with the steps still missing for
// `selection`. The caller must have checked that the progression exists, since it is dereferenced
// here.
void apply_research(Play& play, std::size_t unit, std::uint32_t selection) {
    const auto clan = play.units[unit].clan;
    if (!clan) return;
    std::vector<std::uint64_t> plan = research_plan(*play.progression, *clan, selection);
    register_research_centres(play);
    auto& centres = play.research.centres;
    const auto found = std::find_if(centres.begin(), centres.end(), [&](const Centre& c) { return c.target == unit; });
    if (found == centres.end()) return;
    // Current orders are cancelled before the plan is tested, so a selection with nothing missing
    // still clears the centre. The loop ends only when the list is empty and so relies on each
    // cancel shortening it.
    const auto index = static_cast<std::size_t>(found - centres.begin());
    while (!centres[index].orders.empty()) cancel_research_order(play, index, 0);
    if (plan.empty()) return;
    Centre& centre = centres[index];
    // The first step must be copied out before the whole plan is moved into the task below.
    centre.orders = {plan.front()};
    centre.task = CentreTask{std::move(plan), std::nullopt, 0.0f};
    centre.started_ms = play.hero.robot.time_ms;
}

std::vector<std::string> desk_done_list(const Desk& desk) {
    std::vector<std::string> done;
    for (const auto& goal : desk.state.goals)
        if (goal.done) done.push_back(goal.name);
    return done;
}

// The clan's rated designs, made on first use; none when the clan has no research tree.
DesignStore* clan_store(Play& play, std::int64_t clan, std::uint8_t size) {
    if (const auto it = play.stores.find(clan); it != play.stores.end()) return &it->second;
    const auto tree = clan_research_tree(play.research, clan);
    if (!tree) return nullptr;
    auto designs = ai_clan_designs(play.assembly.folder, play.assembly, *tree, size);
    // A failed design load still stores an empty entry, so it isn't tried again for this clan. A
    // missing tree stores nothing, and the next call looks again.
    DesignStore store;
    if (designs) store.designs = std::move(*designs);
    return &play.stores.emplace(clan, std::move(store)).first->second;
}

void apply_build(Play& play, std::size_t unit, const ScriptOrder& order, std::uint32_t selection) {
    const auto factory = std::find_if(play.factories.begin(), play.factories.end(),
                                      [&](const Factory& f) { return f.target == unit; });
    const auto clan = play.units[unit].clan;
    if (factory == play.factories.end() || !clan) return;
    // With a build running, insert 1 queues the project behind it and any other value drops the
    // order. An idle factory goes on to a start attempt whatever the value.
    if (order.insert != 1 && factory->build) return;
    DesignStore* store = clan_store(play, *clan, factory->size);
    if (!store) return;
    Progression& progression = *play.progression;
    // The store outlives this order, so the desk's finished goals are marked afresh before each
    // pick.
    if (const auto slot = clan_slot(progression.desks.size(), *clan); slot && progression.desks[*slot])
        mark_listed_done(store->designs, desk_done_list(*progression.desks[*slot]));
    const std::uint32_t draw = build_design_draw(progression, *clan, selection);
    const auto design =
        pick_ai_design(store->designs, static_cast<std::uint32_t>(order.order.parameter), selection, draw);
    if (!design) return;
    Project project = design->project;
    if (factory->build) {
        factory->queue.push_back(std::move(project));
        return;
    }
    const bool allowed = free_robot_slots(play, *clan) != 0;
    // The path has to be read before the project is moved into the start call. Only a successful
    // start counts as reserved; a project queued above isn't counted here.
    const bool force = design_by_name_for_clan(play, *clan, project.path);
    if (start_factory_build(*factory, std::move(project), 0, allowed, force)) count_reserved(play, *clan);
}

// The robot's shown order changes only when the behaviour accepts the task, so a refused one
// leaves the old order in place.
void apply_task(Play& play, std::size_t unit, const ScriptOrder& order) {
    Robot* robot = find_robot(play, unit);
    if (!robot) return;
    if (sim::queue_task(robot->behaviour, order.order, static_cast<std::int32_t>(order.insert))) robot->order = order.order;
}

}  // namespace

// Research and build codes need a select target and are dropped without one. Every other code
// becomes a task, with no check here that it is known.
ScriptOrderKind classify_script_order(const ScriptOrder& order) {
    const auto* select = std::get_if<sim::order_target::Select>(&order.order.target);
    switch (order.order.code) {
        case kResearchOrderCode:
            if (select) return script_order_kind::Research{select->value};
            return script_order_kind::Dropped{};
        case kBuildOrderCode:
            if (select) return script_order_kind::Build{select->value};
            return script_order_kind::Dropped{};
        default: return script_order_kind::Task{};
    }
}

std::vector<std::uint64_t> research_plan(const Progression& progression, std::int64_t clan, std::uint32_t selection) {
    const auto slot = clan_slot(progression.desks.size(), clan);
    if (!slot || !progression.desks[*slot]) return {};
    const Desk& desk = *progression.desks[*slot];
    return sim::missing_requirements(desk.state, selection, desk.book);
}

// `kUndrawnSelection` yields 0 without touching the clan's random source.
std::uint32_t build_design_draw(Progression& progression, std::int64_t clan, std::uint32_t selection) {
    return selection == kUndrawnSelection ? 0 : clan_random(progression, clan);
}

// A clan's first reservation creates its entry at zero and makes it 1; at the maximum the count
// stays put instead of wrapping to 0.
void count_reserved(Play& play, std::int64_t clan) {
    auto& n = play.reserved[clan];
    if (n != std::numeric_limits<std::uint64_t>::max()) ++n;
}

void apply_script_orders(Play& play) {
    if (!play.progression) return;
    // Swapping in an empty list first means that anything queued during the loop waits for the
    // next call and can't disturb this iteration.
    const std::vector<ScriptOrder> orders = std::exchange(play.progression->orders, {});
    for (const ScriptOrder& order : orders) {
        const auto unit = std::find_if(play.units.begin(), play.units.end(),
                                       [&](const Unit& u) { return u.logical_id == order.id; });
        if (unit == play.units.end()) continue;
        const auto index = static_cast<std::size_t>(unit - play.units.begin());
        namespace k = script_order_kind;
        // A new order kind without a branch here fails to compile instead of being ignored.
        std::visit(
            [&](const auto& kind) {
                using K = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<K, k::Research>) apply_research(play, index, kind.selection);
                else if constexpr (std::is_same_v<K, k::Build>) apply_build(play, index, order, kind.selection);
                else if constexpr (std::is_same_v<K, k::Task>) apply_task(play, index, order);
                else { static_assert(std::is_same_v<K, k::Dropped>, "an order kind is not applied"); }
            },
            classify_script_order(order));
    }
}

}  // namespace halvore::world
