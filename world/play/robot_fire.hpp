#pragma once
// A machine's target and its guns: the target its behaviour names is adopted, the most valuable
// live node of it is aimed at, and each gun asks to fire when its score clears the machine's
// threshold and its own timer; the shots of the firing barrels become rounds with their muzzle
// effects. Beside it, the machine's combat target kept in step with the machine (every node of the
// target's parts takes the world pose it has on the body at the body's clock, and the target's
// centre, place, aim and shield bubble follow the walking body), and the small machine operations
// of the tick and the commands.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "formats/mission.hpp"
#include "sim/combat.hpp"
#include "sim/damage.hpp"
#include "sim/ground.hpp"
#include "sim/hit.hpp"
#include "sim/solid.hpp"
#include "sim/tasks.hpp"
#include "world/units/battle.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

struct SphereBox {
    glm::vec3 lo{0.0f};
    glm::vec3 hi{0.0f};
};

// The box around the bound spheres of every node of the target's parts, each centre placed by the
// node's pose. A node outside its mesh's node list, or without a sphere, adds nothing, and values
// that are not numbers are passed over; none when no sphere reaches every axis.
std::optional<SphereBox> target_sphere_box(const sim::Target& target);

// Part j of the target is part j of the body; a part holds one pose per node of its mesh.
void settle_hero_pose(const Robot& body, sim::Target& target);

// ---- Target choice and firing

// One object as a machine's target choice sees it. The first flag byte marks a target that heavy
// weapons may fire at and that never blocks a friend's line of fire as a bubble.
struct Agent {
    bool present = false;
    std::uint64_t object = 0;
    std::int32_t logical_id = 0;
    glm::vec3 position{0.0f};
    float radius = 0;
    std::uint32_t type_word = 0;
    float hit_points = 0;
    float max_hit_points = 0;
    float firepower = 0;
    std::array<std::uint8_t, 2> flags{};
    std::optional<std::int64_t> clan;
};

// One step's agents indexed for what the target choice looks up in them many times a step.
class AgentTable {
public:
    AgentTable() = default;
    explicit AgentTable(std::vector<Agent> agents);
    // With the (logical id, agent) pairs sorted already, the agents' own order keeping the first of
    // equal ids first: the step's seen rows are indexed so, and the agents are made one per row.
    AgentTable(std::vector<Agent> agents, std::vector<std::pair<std::int32_t, std::uint32_t>> by_logical);
    std::span<const Agent> all() const { return agents_; }
    // The first agent with the logical id.
    const Agent* by_logical(std::int32_t id) const;
    // The first present agent with the object id.
    const Agent* present_object(std::uint64_t object) const;
    // The present agents of the clan without the first flag, in order.
    std::span<const std::uint32_t> bubbles_of(const std::optional<std::int64_t>& clan) const;
    // The objects whose placed kind lets them block a line of fire (every kind up to 3 but the
    // robots'), ascending, taken from the battle's placed kinds. Kinds are only ever appended, so
    // the list holds while their count is the one it was made from; none for another count.
    void index_blockers(std::span<const std::uint32_t> placed_kinds);
    std::optional<std::span<const std::uint32_t>> blockers(std::size_t placed_count) const;

private:
    std::vector<Agent> agents_;
    std::vector<std::pair<std::int32_t, std::uint32_t>> by_logical_;  // (logical id, agent), sorted
    // By logical id from logical_low_, the first agent of each: made when the ids lie close.
    std::vector<std::uint32_t> logical_first_;
    std::int32_t logical_low_ = 0;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> present_;    // (object, agent), sorted
    std::vector<std::pair<std::optional<std::int64_t>, std::vector<std::uint32_t>>> bubbles_;
    std::vector<std::uint32_t> blockers_;
    std::optional<std::size_t> blockers_from_;  // the count of placed kinds blockers_ was made from
    void index_present();
    void index_logical();
};

// What the behaviour names: a target by logical id, and whether the line of fire is tested at once.
struct TargetRequest {
    std::optional<std::int32_t> logical_id;
    bool test_now = false;
};

inline constexpr std::uint32_t kGunFires = 0x200;  // a gun's state that asks the gun step for a shot
inline constexpr double kHeavyRoundDamage = 10000.0;

// The hero's most valuable live node, its health read from the hero's own part lives; of equal
// values the one listed last wins.
std::optional<sim::NodeRef> target_value_by_kind(const sim::Target& hero, std::span<const std::optional<sim::Life>> lives);

// Whether a gun of `shooter` may fire from `from` to `to`: nothing but the ignored target and
// the robots stands in the way (a node flagged hidden blocks only a segment of 20 or more), and
// no bubble of a present agent of the shooter's clan (grown by 0.5) meets the segment. A shooter
// without an agent entry never minds its friends.
bool line_of_fire_clear(const Battle& battle, const sim::Ground& ground, glm::vec3 from, glm::vec3 to,
                        std::uint64_t shooter, std::optional<std::uint64_t> ignored, const AgentTable& agents);

// Adopts the requested target, aims the turret at its best node and sets the state of every gun
// that asks to fire. `guided`: the unit's rounds steer themselves; `fire_floor`: refuse an aim
// below the lowest elevation the guns reach.
void choose_robot_target(Robot& body, std::uint64_t own_id, std::uint32_t own_type, const TargetRequest& choice,
                         const AgentTable& agents, const Battle& battle,
                         std::span<const std::optional<sim::Life>> hero_lives, const sim::Ground& ground, bool guided,
                         bool fire_floor);

enum class Shooter : std::uint8_t { Hero = 0, Robot = 1 };

// One shot of a firing barrel.
struct ShotRequest {
    Shooter shooter = Shooter::Robot;
    std::uint64_t shooter_id = 0;  // the robot's object id; ignored for the hero
    std::optional<std::uint64_t> target;
    bool part_known = false;
    std::uint64_t part = 0;
    std::uint64_t node = 0;
    std::uint64_t gun = 0;
    glm::vec3 muzzle{0.0f};
    glm::vec3 direction{0.0f};
    glm::vec2 look{0.0f};
};

// The shot of barrel `barrel` of gun `gun`: along a falling round's launch toward the target
// point, else toward what the barrel's ray meets, else straight out; none without a muzzle.
std::optional<ShotRequest> barrel_shot(const Robot& body, Shooter shooter, std::uint64_t shooter_id,
                                       const sim::Combat& combat, const sim::Ground& ground, std::uint64_t gun,
                                       std::uint64_t barrel);

struct Play;

// Launches a round for each shot (a shot whose round cannot be made is dropped), spawns the muzzle
// effects that have templates and anchors each round to its shooter's frame.
void fire_robot_guns(Play& play, std::span<const ShotRequest> shots, double now_ms);

// ---- Small machine operations

void reset_robot_tasks(Robot& body);

// Whether the node of the body's first steering device (as camera_mount finds it) is not
// destroyed; a node without a life record counts as intact, a body without the device as not.
bool device_node_intact(const Robot& body, std::span<const sim::Part> parts);

// The push that takes a sphere moved from `start` to `end` out of the solids.
struct SolidSweep {
    glm::vec3 start{0.0f};
    glm::vec3 end{0.0f};
    float radius = 0;
    float weight = 0;                  // the mover's
    std::optional<std::size_t> own;    // its own solid, left out
    bool weighed_only = false;         // only solids with a weight, and `kept`
    std::optional<std::size_t> kept;   // with weighed_only: always taken
    bool strict_faces = false;         // the faces a walker may pass (floors) push too
};
glm::vec3 collide_with_solids(std::span<const sim::Solid> solids, const SolidSweep& sweep);
// The same push over the ground's standing solids, asking only those its index cannot keep apart
// from the sweep: the others would fail the sphere test, so the push is the same to the bit.
glm::vec3 collide_with_standing(const sim::Ground& ground, const SolidSweep& sweep);

// The centre of the machine's collision sphere carried by its walker's pose at `t`.
glm::vec3 body_sphere_at(const Robot& machine, double t);
// The walker (its body and its step start) moved out of the standing solids that its collision
// sphere met on its way from `before` to the pose at the machine's clock; a push shorter than 0.001
// is none. Only solids that weigh push it, and the one its walker stands on. While the walker's
// state stands on its feet it is never lifted or lowered out of a solid it does not stand on, nor
// lifted out of one it does: it slides level instead, the whole push's length going to the level
// part (at most four times that part). A machine off its feet that does not fly is pushed by every
// face, the floors a walker passes over among them.
void push_out_of_solids(std::span<const sim::Solid> solids, std::optional<std::size_t> own, Robot& machine,
                        glm::vec3 before, float weight);
// The same over the ground's standing solids, through collide_with_standing.
void push_out_of_solids(const sim::Ground& ground, std::optional<std::size_t> own, Robot& machine, glm::vec3 before,
                        float weight);

// The material name of the batch that holds the hit triangle; `names` are the part's, by the
// batch's material slot.
std::optional<std::string> hit_surface_name(const sim::Part& part, const sim::NodeHit& hit,
                                            std::span<const std::string> names);

// Same variant and equal fields; a value that is not a number equals nothing.
bool same_walk_goal(const sim::Walk& a, const sim::Walk& b);

// Whether robot `index` of the world's robots has a live combat target.
bool robot_target_alive(const Play& play, std::size_t index);

// The first four corners of the bounds of the object's first mesh, placed by the mission object's
// scale, yaw and position; none when the object, its mission object or the bounds are missing.
std::optional<std::array<glm::vec2, 4>> placed_object_corners(const Battle& battle,
                                                              const formats::MissionData& mission, std::uint64_t id);

}  // namespace halvore::world
