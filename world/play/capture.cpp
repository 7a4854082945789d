/*
 * Works out the ground outline of buildings, cuts those outlines into a copy of the land's
 * navigation, and finds where a building can be entered or taken. A building under construction
 * gives an octagon around its site, a standing one its turned foot ring. refresh_object_outlines
 * stores the changed outlines in the statics first and then rebuilds the navigation from them, and
 * capture_areas uses that navigation to drop corners on closed ground.
 */
#include "world/play/capture.hpp"

#include <array>
#include <cmath>
#include <memory>

#include <glm/geometric.hpp>

#include "platform/math.hpp"
#include "sim/ground.hpp"
#include "sim/wizard.hpp"
#include "world/bases/basement.hpp"
#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"

namespace halvore::world {

namespace {

// The outline state of a standing building: no construction sphere decides another.
constexpr std::uint8_t kWholeOutline = 1;
constexpr std::uint8_t kNoOutline = 0;
constexpr std::uint32_t kCapturePointFlag = 0x40;
constexpr float kDropHeight = 100000.0f;  // area points drop from here to the first floor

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
    // For a radius of 100 the corners lie 108.2 + 20 = 128.2 from the centre and the middles of
    // the edges about 118.5.
    const float reach = sphere.radius / 0.9238795f + 20.0f;
    std::vector<glm::vec2> points;
    points.reserve(kCorners.size());
    for (const glm::vec2 corner : kCorners)
        points.emplace_back(sphere.centre.x + reach * corner.x, sphere.centre.y + reach * corner.y);
    return points;
}

std::vector<glm::vec2> placed_outline(Play& play, std::uint64_t id) {
    const auto placed = play.construction.placements.find(id);
    // Paths are indexed by object id, so an id past their end has no model to load and gives no
    // outline, as does one without a placement.
    if (placed == play.construction.placements.end() || id >= play.commander.paths.size()) return {};
    const auto outline = load_base_outline(play.assembly, play.commander.paths[id]);
    if (!outline) return {};
    const float c = platform::math::cos(placed->second.yaw);
    const float s = platform::math::sin(placed->second.yaw);
    const glm::vec3 p = placed->second.position;
    std::vector<glm::vec2> points;
    points.reserve(outline->foot_ring.size());
    // Turns the ring point by the yaw about the vertical axis, then moves it to the site: with a
    // quarter turn (1, 0) becomes (0, 1) before the move.
    for (const glm::vec3& q : outline->foot_ring) points.emplace_back(c * q.x - s * q.y + p.x, s * q.x + c * q.y + p.y);
    return points;
}

}  // namespace

std::vector<glm::vec2> object_outline(Play& play, std::uint64_t id) {
    if (const ConstructionSphere* sphere = sphere_of(play, id)) {
        // Three cases: state 0 leaves no outline, a state other than 0 and 1 gives the octagon,
        // and state 1 or no state at all falls through to the outline of the building as placed.
        const auto state = sphere_outline_state(*sphere);
        if (state == kNoOutline) return {};
        if (state && *state != kWholeOutline) return site_octagon(*sphere);
    }
    return placed_outline(play, id);
}

std::shared_ptr<const sim::Navigation> outline_navigation(const Statics& statics) {
    if (!statics.land) return nullptr;
    // The cuts go into a copy, so the land stays uncut and a building that has lost its outline
    // leaves no hole after the next rebuild.
    auto navigation = std::make_shared<sim::Navigation>(*statics.land);
    std::vector<sim::Outline> outlines;
    for (const auto& [id, entry] : statics.buildings)
        if (!entry.points.empty()) outlines.push_back(entry.points);
    if (!outlines.empty()) sim::cut_navigation(*navigation, outlines);
    return navigation;
}

void refresh_object_outlines(Play& play) {
    if (!play.statics.land) return;
    const auto changes = outline_changes(play);
    for (const auto& [id, code] : changes) play.statics.buildings[id] = ObjectOutline{code, object_outline(play, id)};
    // The navigation is built from the stored outlines, so this has to follow the loop above.
    if (!changes.empty() || !play.navigation) play.navigation = outline_navigation(play.statics);
}

std::optional<std::size_t> nearest_point_on_node(std::span<const PartPoint> points, std::span<const PosedPoint> posed,
                                                 std::uint32_t node, glm::vec3 point) {
    std::optional<std::size_t> best;
    float best_d = 0;
    for (std::size_t k = 0; k < points.size() && k < posed.size(); ++k) {
        if (points[k].node != node || !posed[k].present) continue;
        const float d = glm::length(posed[k].point - point);
        if (!best || d < best_d) {
            best = k;
            best_d = d;
        }
    }
    return best;
}

namespace {

std::optional<glm::vec3> capture_point_of(Play& play, std::uint64_t building) {
    const auto placed = hallway_of_object(play, building);
    if (!placed) return std::nullopt;
    const auto& vertices = placed->hallway->vertices;
    // The first flagged vertex decides: if its posed point is not present there is no capture
    // point, even when a later vertex carries the flag too.
    for (std::size_t k = 0; k < vertices.size(); ++k)
        if (vertices[k].flags & kCapturePointFlag)
            return k < placed->vertices.size() && placed->vertices[k].present ? std::optional(placed->vertices[k].point)
                                                                               : std::nullopt;
    return std::nullopt;
}

bool area_point_kept(const Play& play, glm::vec3 p) {
    if (play.navigation) return sim::areal_open_at(*play.navigation, p.x, p.y);
    const auto terrain = sim::ground_levels_at(play.ground, p.x, p.y);
    return !terrain || p.z >= *terrain;
}

}  // namespace

std::vector<CaptureArea> capture_areas(Play& play, std::span<const std::uint64_t> buildings) {
    std::vector<CaptureArea> out;
    out.reserve(buildings.size());
    for (const std::uint64_t b : buildings) {
        CaptureArea area;
        area.capture_point = capture_point_of(play, b);
        for (const glm::vec2 corner : object_outline(play, b)) {
            const auto hit = sim::ground_contact(play.ground, corner.x, corner.y, kDropHeight);
            // A corner with no ground under it is put at height 0.
            const glm::vec3 p{corner.x, corner.y, hit ? hit->point.z : 0.0f};
            if (area_point_kept(play, p)) area.points.push_back(p);
        }
        area.finished = !sphere_of(play, b);
        area.logical_id = b < play.units.size() ? play.units[b].logical_id : 0;
        out.push_back(std::move(area));
    }
    return out;
}

bool capture_approach(Play& play, std::size_t index, std::uint64_t building, std::size_t part, std::uint32_t node) {
    if (index >= play.robots.size()) return false;
    const auto placed = hallway_of_object(play, building);
    if (!placed || part != 0) return false;
    std::vector<PartPoint> points;
    points.reserve(placed->hallway->vertices.size());
    // The vertices are copied in order and without gaps, so an index found in points also names
    // the posed vertex and the hallway spot used below.
    for (const formats::Vertex& v : placed->hallway->vertices) points.push_back({v.position, v.flags, v.joint});
    Robot& robot = play.robots[index].second;
    const auto vertex = nearest_point_on_node(points, placed->vertices, node, robot.walker.body.position);
    if (!vertex) return false;
    const glm::vec3 at = placed->vertices[*vertex].point;
    robot.walker.body.position = at;
    // Both positions of the walker are set to the vertex and its travel to zero, so no rest of the
    // old move stays in these fields.
    robot.walker.from.position = at;
    robot.walker.travel = glm::vec3(0.0f);
    sim::set_walk_goal(robot.trail, sim::HallwaySpot{building, *vertex});
    robot.walk_done = true;
    return true;
}

}  // namespace halvore::world
