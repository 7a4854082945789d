#pragma once
// A building's mechanisms as the world keeps them: its doors, its pod, the devices that run by
// themselves and those fitted to the parts that hang directly on its mechanism part; and the
// record made for a mission building whose design carries mechanisms.
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/control.hpp"
#include "formats/cpt.hpp"
#include "formats/mission.hpp"
#include "formats/pose.hpp"
#include "sim/device.hpp"
#include "sim/solid.hpp"
#include "world/units/assembly.hpp"

namespace halvore::world {

// Door and pod phases.
inline constexpr std::uint8_t kShut = 0;
inline constexpr std::uint8_t kOpening = 1;
inline constexpr std::uint8_t kOpen = 2;
inline constexpr std::uint8_t kClosing = 3;

// Controller component kinds of building mechanisms.
inline constexpr std::int32_t kDoorComponent = 12;
inline constexpr std::int32_t kPodComponent = 13;
inline constexpr std::int32_t kRunningComponent = 29;  // runs from the start

struct Door {
    sim::Item item;
    std::vector<std::uint32_t> nodes;  // mesh nodes of the building's part
    std::uint8_t phase = kShut;
    double opened_ms = 0;
    bool held = false;
};

namespace pod_occupant {
struct Hero {
    static constexpr std::string_view name = "Hero";
    bool operator==(const Hero&) const = default;
};
struct Robot {
    static constexpr std::string_view name = "Robot";
    std::uint64_t id = 0;
    bool operator==(const Robot&) const = default;
};
}  // namespace pod_occupant
using PodOccupant = std::variant<pod_occupant::Hero, pod_occupant::Robot>;

struct Pod {
    sim::Item item;
    std::uint32_t node = 0;
    std::uint8_t phase = kShut;
    std::optional<PodOccupant> occupant;
    bool fired = false;
    double closed_ms = -std::numeric_limits<double>::infinity();
};

struct FittedDevice {
    sim::Item item;
    std::optional<std::int32_t> node;  // the mesh node its component sits on
};

struct Fitted {
    std::vector<FittedDevice> devices;
    std::uint64_t part = 0;  // the part row they are fitted to
};

struct BuildingZone {
    glm::vec3 centre{0.0f};
    float radius = 0;
};

struct Building {
    std::uint64_t target = 0;  // object id
    std::uint64_t part = 0;    // the part row that carries the mechanisms
    formats::Pose place;       // where the mission put the building
    formats::Pose mount;       // the part's pose in the building
    float scale = 1;
    std::vector<Door> doors;
    std::optional<Pod> pod;
    std::vector<sim::Item> running;
    std::vector<Fitted> fitted;
    std::optional<BuildingZone> zone;
    std::shared_ptr<const formats::Controller> controller;
};

// The part's controller, or none when any step of finding and reading it fails.
std::shared_ptr<const formats::Controller> building_part_controller(Assembly& assembly, std::string_view part);

// None unless the object is a building and a part row of its design carries a door, a pod or a
// running device: the first such row becomes the record's part.
std::optional<Building> build_parts_from_design(Assembly& assembly, const formats::MissionData& mission,
                                                std::size_t object, std::uint64_t target);

// List position -> (position, yaw) of the listed indices that name buildings.
std::map<std::size_t, std::pair<glm::vec3, float>> building_spots_by_order(const formats::MissionData& mission,
                                                                           std::span<const std::size_t> objects);

// Whether a solid node of (part row, mesh node) belongs to an open door of the building.
bool building_node_open(const Building& building, std::size_t part, std::size_t node);
// Sets the open flags of a rebuilt solid of object `target` from the first building of that
// target; the nodes of other parts, and every node without such a building, are shut.
void mark_open_door_nodes(sim::Solid& solid, std::span<const Building> buildings, std::uint64_t target);

// Where a placed effect sits on its part: on a mesh node, or at the centroid of three of the
// part's control points.
using EffectAnchor = std::variant<GunEffect::Node, GunEffect::Points>;

struct Placed {
    std::string name;
    EffectAnchor on;
    std::int32_t id = 0;  // the part's index in the upper 16 bits, the component's number below
    std::optional<std::uint64_t> timed_by;
};

// The effect records of one part of a building or object: its control points, the effects placed
// on them, the modes their effects restart with, and the controller's lists for the critical and
// recovered states.
struct BuildingEffects {
    std::uint64_t target = 0;
    std::uint64_t part = 0;
    std::vector<formats::ControlPoint> points;
    std::vector<Placed> effects;
    std::vector<std::pair<std::int32_t, std::uint32_t>> starts;  // (effect number, mode)
    std::vector<formats::Reference> critical;   // controller group slot 6
    std::vector<formats::Reference> recovered;  // controller group slot 7
};

// The effect record of part `part` of object `target` from the row's controller and control
// points; none when the row has no readable controller, when it is a gun hanging on another part
// (its controller has a gun but no turret drive: the gun's own effects are the robot's), or when
// it places no effect.
std::optional<BuildingEffects> part_building_effects(Assembly& assembly, std::uint64_t target, std::uint64_t part,
                                                     const PartRow& row);

// The 16-bit shift generator's two words.
struct Stride {
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    bool operator==(const Stride&) const = default;
};
// One draw of the generator, in [0, 1): a takes 2a xor b, then b takes b / 2 xor the new a.
double draw_jitter(Stride& jitter);

// The controller state of a building that has a controller.
struct BuildingMachine {
    formats::Controller controller;
    std::shared_ptr<const std::vector<float>> costs;
    std::optional<std::uint64_t> current;
    std::deque<std::uint64_t> queue;
    double clock_ms = 0;
    std::int32_t code = 0;
    std::pair<glm::vec3, float> sphere{glm::vec3(0.0f), 0.0f};
    Stride jitter{0xF491, 0x2545};
};

}  // namespace halvore::world
