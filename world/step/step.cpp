/*
 * List helpers for the step that keep their input's order: the phases to run, the held-over events
 * and the ids of killed targets.
 */
#include "world/step/step.hpp"

#include <variant>

namespace halvore::world {

std::vector<StepPhase> step_phases(bool paused) {
    std::vector<StepPhase> out;
    out.reserve(kStepPhases.size());
    for (const StepPhaseRule& rule : kStepPhases)
        if (!paused || rule.paused != WhilePaused::LeftOut) out.push_back(rule.phase);
    return out;
}

std::vector<sim::Event> take_held_over_events(std::vector<sim::Event>& pending) {
    std::vector<sim::Event> out = std::move(pending);
    // A moved-from vector has no promised content, so the clear is what guarantees an empty
    // pending list.
    pending.clear();
    return out;
}

std::vector<std::uint64_t> killed_targets(std::span<const sim::Event> events) {
    std::vector<std::uint64_t> out;
    for (const sim::Event& e : events)
        if (const auto* killed = std::get_if<sim::event::Killed>(&e)) out.push_back(killed->target);
    return out;
}

}  // namespace halvore::world
