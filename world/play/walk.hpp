#pragma once
// A robot's walking goal turned into its trail: a route over the world's navigation when it is
// built (else one straight waypoint), the per-tick check that re-plans a robot that makes no
// progress, and the walk-out of a robot that no route leaves from, whose goal waits meanwhile.
//
// Routes run through the interiors of the live buildings whose hallway is placed in the world; a
// robot stuck on a building's floor, or let go there by the player, is put onto its hallway.
#include <array>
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
#include "world/play/interiors.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

struct Play;

// The buildings a route may pass through, ascending: live ones.
std::vector<std::uint64_t> collect_capture_candidates(const Play& play);
// The links a robot may walk (or, as a flyer, fly) along, in link order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> collect_passable_links(std::span<const formats::Link> links, bool flyer);
// The building's hallway in the world as a route graph for the robot: its vertices' places, flags
// and damage, the links it may take, and the size its halls allow (the design's level letter);
// none without a placed hallway or with a vertex that cannot be placed.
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

// The interiors' graphs for walkers and for flyers, each found on the first route that asks for
// it and kept while the buildings stand still (through the robots' pass, where every robot may
// plan routes and none moves, damages or places a building). Without one, a route makes its own.
// With the graphs go the routes' index over them and the navigation, which stands as still. The
// graphs are made anew at that first route; where they and the navigation are what the world
// kept from the last, its index serves again.
class WalkGraphs {
public:
    using Interiors = world::Interiors;
    const Interiors& of(Play& play, bool flyer);
    // The first robot with the id by a table made while the robots' count stays; none when the
    // table cannot tell.
    const Robot* first_robot(const Play& play, std::uint64_t id);
    // The first building with the logical id, by a table made while the units' count stays (a
    // unit's kind and logical id are given when it is added and kept); none when no building
    // carries the id.
    std::optional<std::uint64_t> first_building(const Play& play, std::int32_t logical);
    // The rows of the navigation's outlines (sim::outline_rows), made on the first walk-out: the
    // navigation stands still with the graphs.
    std::span<const sim::OutlineRows> outline_rows(const sim::Navigation& nav);
    // The unpriced dock offers open to a clan's robots, each clan's made for its first robot that
    // asks (task_view): the service buildings, their poses and owners stand still with the graphs.
    struct ClanOffers {
        std::optional<std::int64_t> clan;
        std::vector<sim::DockOffer> offers;
    };
    std::vector<ClanOffers>& clan_offers() { return clan_offers_; }
    void clear() {
        built_ = {};
        first_robot_.clear();
        first_building_.clear();
        units_.reset();
        outline_rows_.reset();
        clan_offers_.clear();
    }

private:
    std::array<const Interiors*, 2> built_{};
    std::vector<std::uint32_t> first_robot_;
    std::size_t robots_ = 0;  // the count first_robot_ was made for
    std::vector<std::pair<std::int32_t, std::uint64_t>> first_building_;  // by logical id, each once
    std::optional<std::size_t> units_;                                    // the count it was made for
    std::optional<std::vector<sim::OutlineRows>> outline_rows_;
    std::vector<ClanOffers> clan_offers_;
};
// The interior vertex to route to for a point: the nearest of the building's (by its position in
// the context).
std::optional<std::size_t> interior_vertex_for_point(const WalkContext& context, std::size_t building, glm::vec3 point);

// A route search's answer where one applies: the trail places, or the reason there is no route
// (1 off the open areals, 2 in a gap of one: both answered by a walk-out).
struct PlannedRoute {
    std::optional<std::vector<sim::TrailPlace>> places;
    std::optional<std::uint8_t> failure;
};
// From `from` to `to` over the navigation and the interiors the robot may enter; none when no
// search applies (no such robot, no navigation, or a flyer outside every building).
std::optional<PlannedRoute> planned_route_of(Play& play, std::uint64_t robot_id, glm::vec3 from, glm::vec3 to,
                                             WalkGraphs* graphs = nullptr);
// To the building's interior vertex for `to`; a building the robot may not enter has no route
// (reason 0).
std::optional<PlannedRoute> route_into_building(Play& play, std::uint64_t robot_id, std::uint64_t building,
                                                glm::vec3 from, glm::vec3 to, WalkGraphs* graphs = nullptr);
// Whether the robot can walk from where it stands into the building's vertex for `to`, and the
// route's cost; (false, 0) when anything on the way fails.
std::pair<bool, float> route_cost_into_building(Play& play, std::uint64_t robot_id, std::uint64_t building, glm::vec3 to,
                                                WalkGraphs* graphs = nullptr);
// A building and the point in it that a route cost is asked for.
struct BuildingGoal {
    std::uint64_t building = 0;
    glm::vec3 to{0.0f};
};
// route_cost_into_building for each goal in turn, from where the robot stands, its interiors and
// start found once for all of them.
std::vector<std::pair<bool, float>> route_costs_into_buildings(Play& play, std::uint64_t robot_id,
                                                               std::span<const BuildingGoal> goals,
                                                               WalkGraphs* graphs = nullptr);

// The world's walk generator over `walk_seed`, each draw in [0, 1).
sim::RandomSource world_draws(Play& play);

// Plans the route for `goal`; Keep and Clear do nothing.
void walk_toward_goal(Play& play, std::size_t robot, const sim::Walk& goal, WalkGraphs* graphs = nullptr);
// Every tick of a robot that acts on its own: progress, the stuck re-plan, the end of a walk-out.
void walk_unit(Play& play, std::size_t robot, WalkGraphs* graphs = nullptr);
// Reason 1: not on an open areal; 2: on no navigation triangle. True when a walk-out started.
bool walk_out(Play& play, std::size_t robot, std::uint8_t reason, WalkGraphs* graphs = nullptr);
// A robot the player stops driving: on a building's floor it is put onto the hallway and told to
// leave the building (and counted as leaving); elsewhere its route is dropped.
void settle_robot_walk(Play& play, std::uint64_t robot_id);

}  // namespace halvore::world
