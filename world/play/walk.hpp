#pragma once
// A robot's walking goal turned into its trail: a route over the world's navigation when it is
// built (else one straight waypoint), the per-tick check that re-plans a robot that makes no
// progress, and the walk-out of a robot that no route leaves from, whose goal waits meanwhile.
//
// Routes run through the interiors of the live buildings whose hallway is placed in the world.
//
// Not here yet: the approach onto a building's floor when a robot is stuck on one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/hallway.hpp"
#include "sim/path.hpp"
#include "sim/tasks.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

struct Play;

// The buildings a route may pass through, ascending: live ones.
std::vector<std::uint64_t> collect_capture_candidates(const Play& play);
// The links a robot may walk (or, as a flyer, fly) along, in link order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> collect_passable_links(std::span<const formats::Link> links, bool flyer);
// The building's hallway in the world as a route graph for the robot; none without a placed one.
std::optional<sim::HallwayGraph> building_walk_graph(Play& play, std::uint64_t building, bool flyer);

// The interiors a robot's routes may use: the buildings' ids with their graphs in parallel, and
// where the robot stands when it is in one of them.
struct WalkContext {
    std::vector<std::uint64_t> buildings;
    std::vector<sim::HallwayGraph> hallways;
    std::optional<sim::NavNode> hint;
};
// None without navigation.
std::optional<WalkContext> walk_context(Play& play, const Robot& robot);
// The interior vertex to route to for a point: the nearest of the building's (by its position in
// the context).
std::optional<std::size_t> interior_vertex_for_point(const WalkContext& context, std::size_t building, glm::vec3 point);

// The world's walk generator over `walk_seed`, in [0, 1).
float world_random(Play& play);

// Plans the route for `goal`; Keep and Clear do nothing.
void walk_toward_goal(Play& play, std::size_t robot, const sim::Walk& goal);
// Every tick of a robot that acts on its own: progress, the stuck re-plan, the end of a walk-out.
void walk_unit(Play& play, std::size_t robot);
// Reason 1: not on an open areal; 2: on no navigation triangle. True when a walk-out started.
bool walk_out(Play& play, std::size_t robot, std::uint8_t reason);

}  // namespace halvore::world
