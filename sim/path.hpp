#pragma once
// Routes over the navigation: a randomised best-first search over ground graph nodes and the
// hallway points of standing buildings, the waypoints a walker follows along a found route (a
// funnel pulled through each node's triangles, crossings between nodes, door approaches), and the
// places a unit may go when it has no target of its own. Failures are small codes, not errors: a
// missing route is an ordinary answer.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/navigation.hpp"
#include "sim/random.hpp"

namespace halvore::sim {

// One building's hallway in world coordinates, as the world hands it to the routes. Lists may be
// shorter than `points`: a missing flags or occupancy entry counts as 0, a missing joint as none.
struct HallwayGraph {
    std::vector<glm::vec3> points;
    std::vector<std::uint32_t> flags;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links;
    std::vector<std::optional<std::uint32_t>> joints;
    std::vector<std::uint8_t> occupied;
    std::uint8_t size_limit = 0;
};

inline constexpr std::uint32_t kHallDoor = 0x1;
inline constexpr std::uint32_t kHallSlow = 0x2;
inline constexpr std::uint32_t kHallTransfer = 0x4;
inline constexpr std::uint32_t kHallAnySize = 0x10000000;
inline constexpr std::uint32_t kHallLimitedSize = 0x20000000;

struct NavNode {
    struct Ground {
        std::size_t node = 0;
        bool operator==(const Ground&) const = default;
    };
    struct Hall {
        std::size_t hallway = 0;
        std::size_t point = 0;
        bool operator==(const Hall&) const = default;
    };
    std::variant<Ground, Hall> place;
    bool operator==(const NavNode&) const = default;
};

struct Route {
    std::vector<NavNode> places;  // start to goal, both included
    double cost = 0;
};

// The world's walk generator: one xorshift step of the state it keeps, 24 bits of it returned.
inline float walk_random(std::uint32_t& state) {
    state = xorshift32(state);
    return xorshift_value(state);
}

// A draw r with 0 <= r < 1: walk_random over a walk state its caller keeps, as the world draws,
// or any other source (a test's). A search told the walk state draws inline from a copy of it,
// left in the state when the search ends: the same draws, without a call for each.
class RandomSource {
public:
    explicit RandomSource(std::uint32_t& walk_state) : walk_state_(&walk_state) {}
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, RandomSource> && std::is_invocable_r_v<float, F&>)
    RandomSource(F other) : other_(std::move(other)) {}

    float operator()() const { return walk_state_ ? walk_random(*walk_state_) : other_(); }
    // The walk state the draws step; none for another source.
    std::uint32_t* walk_state() const { return walk_state_; }

private:
    std::uint32_t* walk_state_ = nullptr;
    std::function<float()> other_;
};

// Places the search expands before it gives up.
inline constexpr int kRouteExpansions = 2048;

// Failure codes: 0 no such hallway point (or destination off the open ground), 1 no open triangle
// near the start, 2 the start in a gap of an open areal, 3 no route.
using RouteFailure = std::uint8_t;

// What every search over one navigation and one list of hallways shares: where the lists meet
// (the ground node under each door, the transfer points in the order a search meets them) and
// the search's tables, which a search marks with its own number instead of clearing them. Valid
// while neither the navigation nor the list changes; a search given none (or one made for lists
// of other sizes) makes its own.
struct RouteIndex {
    struct Transfer {
        std::uint32_t hallway = 0;
        std::uint32_t slot = 0;
        glm::vec3 at{0.0f};
    };
    struct Step {
        std::uint32_t to = 0;
        float cost = 0;
    };
    // One slot's entry in a search, read together: its cost, the way in and how far the search
    // got with it.
    struct Mark {
        double cost = 0;
        std::uint32_t came_from = 0;
        std::uint32_t seen = 0;  // twice the search's number while open, one more once closed; less: not met
    };
    struct Open {
        std::int64_t key = 0;  // the priority's total-order key
        std::uint32_t slot = 0;
    };
    struct Tables {
        std::vector<Mark> marks;
        std::vector<Open> open;  // the search's heap
        std::uint32_t search = 0;
        // Each slot's steps that a walker of one size class may take, worked out when a search
        // of that class first expands the slot: per class met, (first, count) into `steps` by
        // slot, the count none until then.
        std::vector<std::pair<std::uint8_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>>> step_ranges;
        std::vector<Step> steps;
        std::vector<Step> scratch;
        // The places one size class may enter, joined into parts by the steps between them, made
        // on the class's first search: a search whose goal lies in no part its start reaches
        // expands every place it reaches and draws once for each step between two of them.
        struct Parts {
            std::uint8_t size_class = 0;
            bool paired = false;                // every step between two places has one back
            std::vector<std::uint32_t> of;      // per slot: its part, none where the class may not enter
            std::vector<std::uint32_t> places;  // per part: how many
            std::vector<std::uint64_t> draws;   // per part: its steps between two places, halved
        };
        std::vector<Parts> parts;
    };
    std::size_t ground_nodes = 0;
    std::vector<std::uint32_t> hall_base;   // first slot of each hallway, then the slot count
    std::vector<std::uint32_t> door_first;  // per ground node and one more: its doors in `doors`
    std::vector<std::uint32_t> doors;       // door slots by ground node, in hallway order within one
    std::vector<std::uint32_t> door_node;   // per hallway slot: the ground node under a door, or none
    std::vector<std::uint32_t> hall_of;     // per hallway slot: its hallway
    std::vector<std::uint32_t> link_first;  // per hallway slot and one more: its points in `linked`
    std::vector<std::uint32_t> linked;      // the points each hallway point's links reach, in link order
    std::vector<Transfer> transfers;
    std::vector<glm::vec3> at;                // per slot: where the place lies, a ground node at height 0
    std::vector<std::uint16_t> admits_below;  // per slot: the size classes below this one may enter it
    mutable Tables tables;
    // The list the index was last found to fit: a search over the same list asks no more while
    // the list stays unchanged, as the index itself needs.
    mutable const std::vector<HallwayGraph>* fits = nullptr;
};
// None when the places do not fit 32-bit slots.
std::optional<RouteIndex> index_routes(const Navigation& nav, const std::vector<HallwayGraph>& hallways);

std::expected<NavNode, RouteFailure> locate_nav_node(const Navigation& nav, float x, float y,
                                                     const std::vector<HallwayGraph>& hallways,
                                                     std::optional<NavNode> hint);
std::optional<Route> find_route(const Navigation& nav, const NavNode& start, const NavNode& goal,
                                const std::vector<HallwayGraph>& hallways, std::uint8_t size_class,
                                const RandomSource& random, const RouteIndex* index = nullptr);
std::expected<float, RouteFailure> route_cost_to(const Navigation& nav, float x, float y, std::size_t hallway,
                                                 std::size_t point, const std::vector<HallwayGraph>& hallways,
                                                 std::optional<NavNode> hint, std::uint8_t size_class,
                                                 const RandomSource& random, const RouteIndex* index = nullptr);
// route_cost_to from the start locate_nav_node gave for the same point, hallways and hint: a
// walker that asks for several costs from where it stands locates itself once.
std::expected<float, RouteFailure> route_cost_from(const Navigation& nav, const std::expected<NavNode, RouteFailure>& start,
                                                   std::size_t hallway, std::size_t point,
                                                   const std::vector<HallwayGraph>& hallways, std::uint8_t size_class,
                                                   const RandomSource& random, const RouteIndex* index = nullptr);

// --- Waypoints ---------------------------------------------------------------------------------

struct Waypoint {
    struct Ground {
        bool operator==(const Ground&) const = default;
    };
    std::variant<Ground, NavNode::Hall> place;
    glm::vec3 position{0.0f};
    std::uint8_t mark = 0;
    std::uint8_t entering = 0;
    bool operator==(const Waypoint&) const = default;
};

// The clearance the world passes: the square root of 2.
inline constexpr float kRouteClearance = 1.4142135f;

std::expected<std::vector<Waypoint>, RouteFailure> route_to_hallway_point(
    const Navigation& nav, glm::vec3 start, std::size_t hallway, std::size_t point,
    const std::vector<HallwayGraph>& hallways, std::optional<NavNode> hint, float clearance,
    std::uint8_t size_class, const RandomSource& random, const RouteIndex* index = nullptr);
std::expected<std::vector<Waypoint>, RouteFailure> route_from_point(
    const Navigation& nav, glm::vec3 start, glm::vec3 destination, const std::vector<HallwayGraph>& hallways,
    std::optional<NavNode> hint, float clearance, std::uint8_t size_class, const RandomSource& random,
    const RouteIndex* index = nullptr);
// `start` is the running position; it is left at the last position reached before the final leg.
std::vector<Waypoint> route_waypoints(const Navigation& nav, const Route& route, glm::vec3& start,
                                      const Waypoint& end, const std::vector<HallwayGraph>& hallways,
                                      float clearance);
void walk_across_node(const Navigation& nav, std::vector<Waypoint>& out, glm::vec2 position, const Waypoint& end,
                      std::optional<std::size_t> node, float clearance);

// What walk_across_node pulled its string through, for looking at a case: the corridor's
// portals (left and right ends) and the corners emitted. Filled only when asked for.
struct FunnelTrace {
    std::vector<std::uint32_t> corridor;
    std::vector<std::pair<glm::vec2, glm::vec2>> portals;
    std::vector<glm::vec2> corners;
};
void walk_across_node_traced(const Navigation& nav, std::vector<Waypoint>& out, glm::vec2 position,
                             const Waypoint& end, std::optional<std::size_t> node, float clearance,
                             FunnelTrace* trace);

// --- Portal edges ------------------------------------------------------------------------------

// An edge a route crosses from one node to the next, with the margin kept from its ends.
struct PortalEdge {
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
    float weight = 0;
};

// The edges [first, end) of the areal's outline that border the areal `wanted`, margin 3.
std::vector<PortalEdge> areal_portal_edges(const formats::Areal& areal, std::size_t first, std::size_t end,
                                           std::uint32_t wanted);
// The edges of the given triangles whose neighbour belongs to route node `next_node`, margin 0.2
// times the edge's planar length; triangle by triangle, edge by edge. Indices past the
// navigation's lists are passed over.
std::vector<PortalEdge> triangle_portal_edges(const Navigation& nav, const std::vector<std::uint32_t>& triangles,
                                              std::size_t next_node);

// --- Destinations ------------------------------------------------------------------------------

std::optional<glm::vec3> random_destination(const Navigation& nav, glm::vec3 position, bool wide,
                                            const RandomSource& random);
std::optional<glm::vec3> nearest_point_outside(const Navigation& nav, glm::vec3 position);

// The least and greatest y of an outline's points: a point below the one, or at or above the
// other, lies outside it. An outline with a y that is not a number spans every y.
struct OutlineRows {
    float low = 0;
    float high = 0;
};
// One for each outline of the navigation, in its order, for a caller that asks many walk-outs of
// one navigation.
std::vector<OutlineRows> outline_rows(const Navigation& nav);
// nearest_point_outside, passing over the outlines whose rows miss the point's; `rows` are the
// navigation's own (one for each outline), or else unused.
std::optional<glm::vec3> nearest_point_outside(const Navigation& nav, glm::vec3 position,
                                               std::span<const OutlineRows> rows);
std::optional<glm::vec3> random_point_near(std::uint32_t& seed, glm::vec3 position, glm::vec2 bounds_min,
                                           glm::vec2 bounds_max, float radius,
                                           const std::function<bool(float, float)>& allowed);

}  // namespace halvore::sim
