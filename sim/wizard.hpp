#pragma once
// Route following: a robot's trail holds the places still to go and the timed records planned
// from them (at most three ahead); its wizard holds the timed points it follows, each reached
// through a cubic Hermite segment from where the robot is, and turns them into the walker's drive.
// The world asks about buildings and the ground through a WalkerHost that it implements for each
// robot in its tick.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include <glm/vec3.hpp>

#include "sim/machine.hpp"

namespace halvore::sim {

inline constexpr std::uint32_t kPointBlendFacing = 0x1;
// Drive flags: only the forward body axis follows the planned velocity; every axis holds.
inline constexpr std::uint32_t kDriveForwardOnly = 0x3030;
inline constexpr std::uint32_t kDriveHold = 0x3331;

struct Point {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};  // units per second
    glm::vec3 heading{0.0f};   // the facing vector
    double time_ms = 0;
    std::uint32_t flags = 0;
    bool operator==(const Point&) const = default;
};

struct Segment {
    glm::vec3 from{0.0f};
    glm::vec3 from_velocity{0.0f};
    glm::vec3 facing{0.0f};
    Point to;
    double start_ms = 0;
};

struct Wizard {
    std::deque<Point> points;  // in time order
    std::optional<Point> stop;
    std::optional<Segment> segment;
    bool cut = false;
    bool holding = false;
};

// A building (its unit row) and one of its hallway points.
using HallwaySpot = std::pair<std::uint64_t, std::uint64_t>;

struct TrailPlace {
    glm::vec3 position{0.0f};
    bool level = false;  // no ground heights are asked on the way to it
    bool rest = false;
    std::optional<HallwaySpot> on;
};

struct TrailRecord {
    Point point;
    std::optional<HallwaySpot> on;
    std::optional<glm::vec3> corner;
};

struct Trail {
    std::deque<TrailPlace> places;
    std::deque<TrailRecord> records;
    std::optional<HallwaySpot> on;
    float speed = 0;
    bool emptied = false;
    std::uint32_t off = 0;
    std::array<double, 2> due{};
};

// The world's answers for one robot; it builds one per robot in its tick.
class WalkerHost {
public:
    virtual ~WalkerHost() = default;
    virtual float ground_height_under(glm::vec3 point, float reference) = 0;
    // 2: walk on now; 1: walk on only with nothing planned ahead; 0: work the passage first.
    virtual std::uint8_t passage_state(std::uint64_t building, std::uint64_t from, std::uint64_t to) = 0;
    virtual void work_passage(std::uint64_t building, std::uint64_t from, std::uint64_t to) = 0;
    virtual bool hallway_point_taken(std::uint64_t building, std::uint64_t point) = 0;
    virtual std::optional<glm::vec3> hallway_point_position(std::uint64_t building, std::uint64_t point) = 0;
};

// The robot as planning sees it.
struct WalkerUnit {
    double now_ms = 0;
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};  // world axes, units per second
    glm::vec3 facing{0.0f};
    float turn_rate = 0;  // radians per second
};

// Pieces one open-ground place is cut into at most (a place 20,480 units off).
inline constexpr int kMaxPlacePieces = 1024;
// Passes of one planning call.
inline constexpr int kPlanningPasses = 6;

void plan_walker_steps(Trail& trail, Wizard& wizard, const WalkerUnit& unit, bool free_axes, bool go_on,
                       WalkerHost& host);
MachineDrive step_wizard(Wizard& wizard, double now_ms, glm::vec3 position, glm::vec3 facing, double lead_ms);
void reset_wizard(Wizard& wizard);
void clear_trail(Trail& trail);
// A new goal for the walk (a building's hallway point to approach, or none): the planned walk is dropped.
void set_walk_goal(Trail& trail, std::optional<HallwaySpot> goal);
// The route given up without a new goal; due at the next check.
void clear_walk_path(Trail& trail);
bool trail_uses(const Trail& trail, std::uint64_t building, std::uint64_t point);
std::optional<std::pair<glm::vec3, bool>> rewind_trail(Trail& trail, const Wizard& wizard);

}  // namespace halvore::sim
