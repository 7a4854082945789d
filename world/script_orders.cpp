/*
 * Sorts script orders by the effect they ask for and supplies the values needed to carry them out;
 * only the design draw and the robot count change what they are given.
 */
#include "world/script_orders.hpp"

#include <limits>

#include "world/progress_tick.hpp"
#include "world/script_host.hpp"

namespace halvore::world {

// The selection matters only for the two special codes; any other code is a task whatever its
// target.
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
    // A clan may lack a slot, or have one with no desk in it.
    if (!slot || !progression.desks[*slot]) return {};
    const Desk& desk = *progression.desks[*slot];
    return sim::missing_requirements(desk.state, selection, desk.book);
}

std::uint32_t build_design_draw(Progression& progression, std::int64_t clan, std::uint32_t selection) {
    // The undrawn selection returns before drawing, so it leaves the progression untouched.
    return selection == kUndrawnSelection ? 0 : clan_random(progression, clan);
}

// A clan's first count starts from zero, and a full counter stays at its maximum instead of
// wrapping to 0.
void count_reserved(std::map<std::int64_t, std::uint64_t>& reserved, std::int64_t clan) {
    auto& n = reserved[clan];
    if (n != std::numeric_limits<std::uint64_t>::max()) ++n;
}

}  // namespace halvore::world
