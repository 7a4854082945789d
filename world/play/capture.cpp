#include "world/play/capture.hpp"

#include <array>
#include <cmath>

#include "platform/math.hpp"
#include "world/bases/basement.hpp"
#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"

namespace halvore::world {

namespace {

// The outline state of a standing building: no construction sphere decides another.
constexpr std::uint8_t kWholeOutline = 1;
constexpr std::uint8_t kNoOutline = 0;

const ConstructionSphere* sphere_of(const Play& play, std::uint64_t id) {
    for (const ConstructionSphere& sphere : play.construction.spheres)
        if (sphere.target == id) return &sphere;
    return nullptr;
}

// Dividing by cos 22.5 degrees puts the octagon's edges, not only its corners, outside the sphere;
// the 20 more keep robots clear of the site. The corners lie at 0, 45, ... 315 degrees, taken
// from a table so that the axis points are exact.
std::vector<glm::vec2> site_octagon(const ConstructionSphere& sphere) {
    constexpr float h = 0.70710677f;  // cos 45 degrees
    constexpr std::array<glm::vec2, 8> kCorners = {
        {{1, 0}, {h, h}, {0, 1}, {-h, h}, {-1, 0}, {-h, -h}, {0, -1}, {h, -h}}};
    const float reach = sphere.radius / 0.9238795f + 20.0f;
    std::vector<glm::vec2> points;
    points.reserve(kCorners.size());
    for (const glm::vec2 corner : kCorners)
        points.emplace_back(sphere.centre.x + reach * corner.x, sphere.centre.y + reach * corner.y);
    return points;
}

std::vector<glm::vec2> placed_outline(Play& play, std::uint64_t id) {
    const auto placed = play.construction.placements.find(id);
    if (placed == play.construction.placements.end() || id >= play.commander.paths.size()) return {};
    const auto outline = load_base_outline(play.assembly, play.commander.paths[id]);
    if (!outline) return {};
    const float c = platform::math::cos(placed->second.yaw);
    const float s = platform::math::sin(placed->second.yaw);
    const glm::vec3 p = placed->second.position;
    std::vector<glm::vec2> points;
    points.reserve(outline->foot_ring.size());
    for (const glm::vec3& q : outline->foot_ring) points.emplace_back(c * q.x - s * q.y + p.x, s * q.x + c * q.y + p.y);
    return points;
}

}  // namespace

std::vector<glm::vec2> object_outline(Play& play, std::uint64_t id) {
    if (const ConstructionSphere* sphere = sphere_of(play, id)) {
        const auto state = sphere_outline_state(*sphere);
        if (state == kNoOutline) return {};
        if (state && *state != kWholeOutline) return site_octagon(*sphere);
    }
    return placed_outline(play, id);
}

std::optional<sim::Navigation> outline_navigation(const Statics& statics) {
    if (!statics.land) return std::nullopt;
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
