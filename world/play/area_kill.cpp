/*
 * Finds the live scenery that a sphere touches by one pass over the units, then feeds the ids one
 * by one to the combat damage step and joins the events that come back into one list.
 */
#include "world/play/area_kill.hpp"

#include <glm/geometric.hpp>

#include "sim/explosion.hpp"
#include "world/play/play.hpp"

namespace halvore::world {

std::vector<std::uint64_t> collect_objects_in_sphere(const Play& play, glm::vec3 point, float radius) {
    std::vector<std::uint64_t> ids;
    const auto& targets = play.battle.combat.targets;
    // A unit and its target share one index, so the loop stops at the shorter list.
    for (std::size_t i = 0; i < play.units.size() && i < targets.size(); ++i) {
        const std::uint32_t kind = play.units[i].kind;
        if ((kind != 2 && kind != 3) || !targets[i].alive) continue;
        if (glm::distance(targets[i].centre, point) <= targets[i].radius + radius) ids.push_back(i);
    }
    return ids;
}

std::vector<sim::Event> collect_kill_events(Play& play, std::span<const std::uint64_t> ids) {
    std::vector<sim::Event> events;
    for (const std::uint64_t id : ids) {
        auto more = sim::damage_target(play.battle.combat, id, kKillAmount);
        events.insert(events.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return events;
}

}  // namespace halvore::world
