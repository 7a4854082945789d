#pragma once
// What buildings leave in the navigation: the outline of each building and the navigation rebuilt
// with them.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "sim/navigation.hpp"
#include "world/play/hallways.hpp"

namespace halvore::world {

struct Play;
struct Statics;

// The part point on `node` whose posed point lies nearest `point` (a later one only when strictly
// nearer); none when no present point is on the node.
std::optional<std::size_t> nearest_point_on_node(std::span<const PartPoint> points, std::span<const PosedPoint> posed,
                                                 std::uint32_t node, glm::vec3 point);

// Where a building may be taken: its outline dropped to the ground (only points on open ground,
// or not below the terrain without navigation), the world place of its capture point (the first
// hallway vertex flagged 0x40), its logical id and whether it is finished.
struct CaptureArea {
    std::vector<glm::vec3> points;
    std::optional<glm::vec3> capture_point;
    std::int32_t logical_id = 0;
    bool finished = false;
};
std::vector<CaptureArea> capture_areas(Play& play, std::span<const std::uint64_t> buildings);

// Puts a robot standing on node `node` of a building's first part onto the nearest hallway vertex
// of that node: its walker there, its trail in the building. False when there is none to stand on.
bool capture_approach(Play& play, std::size_t robot, std::uint64_t building, std::size_t part, std::uint32_t node);

// The building's outline in the plane where it stands; empty when it has none.
std::vector<glm::vec2> object_outline(Play& play, std::uint64_t id);

// The map's navigation with the outlines of the outline map cut out; none without one.
std::shared_ptr<const sim::Navigation> outline_navigation(const Statics& statics);

// Brings the outline map up to date and rebuilds the navigation when a building's outline
// changed or it is unbuilt. Nothing happens on a map without navigation.
void refresh_object_outlines(Play& play);

}  // namespace halvore::world
