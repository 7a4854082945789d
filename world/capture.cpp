/*
 * Keeps the walkable ground in step with the buildings standing on it. The entries named by
 * outline_changes are recomputed from each building's foot ring, and the navigation is then
 * rebuilt by cutting the stored outlines from the bare land. Without land nothing is done.
 */
#include "world/capture.hpp"

#include <cmath>

#include "platform/math.hpp"
#include "world/basement.hpp"
#include "world/play.hpp"
#include "world/play_filters.hpp"

namespace halvore::world {

std::vector<glm::vec2> object_outline(Play& play, std::uint64_t id) {
    const auto placed = play.construction.placements.find(id);
    if (placed == play.construction.placements.end() || id >= play.commander.paths.size()) return {};
    const auto outline = load_base_outline(play.assembly, play.commander.paths[id]);
    if (!outline) return {};
    const float c = platform::math::cos(placed->second.yaw);
    const float s = platform::math::sin(placed->second.yaw);
    const glm::vec3 p = placed->second.position;
    std::vector<glm::vec2> points;
    points.reserve(outline->foot_ring.size());
    // Turns the foot ring by the yaw, then moves it to the building: at yaw 90 degrees the local
    // point (1, 0) lands at p + (0, 1).
    for (const glm::vec3& q : outline->foot_ring) points.emplace_back(c * q.x - s * q.y + p.x, s * q.x + c * q.y + p.y);
    return points;
}

std::optional<sim::Navigation> outline_navigation(const Statics& statics) {
    if (!statics.land) return std::nullopt;
    // Cuts a copy, so the bare land stays whole for the next rebuild.
    sim::Navigation navigation = *statics.land;
    std::vector<sim::Outline> outlines;
    for (const auto& [id, entry] : statics.buildings)
        if (!entry.points.empty()) outlines.push_back(entry.points);
    if (!outlines.empty()) sim::cut_navigation(navigation, outlines);
    return navigation;
}

void refresh_object_outlines(Play& play) {
    if (!play.statics.land) return;
    const auto changes = outline_changes(play);
    for (const auto& [id, code] : changes) play.statics.buildings[id] = ObjectOutline{code, object_outline(play, id)};
    if (!changes.empty() || !play.navigation) play.navigation = outline_navigation(play.statics);
}

}  // namespace halvore::world
