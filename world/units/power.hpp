#pragma once
// The weight model of a machine or building (its heft: weighed mesh nodes, payload, engines) and
// a machine's energy record: batteries that feed engines, repair, devices, detection, shield and
// guns by fixed priority classes each power tick, and are drained by what was used.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/control.hpp"
#include "sim/combat.hpp"
#include "sim/damage.hpp"
#include "sim/guns.hpp"
#include "sim/shield.hpp"
#include "world/units/assembly.hpp"

namespace halvore::world {

struct RobotPart;

// ---- Heft

inline constexpr std::uint32_t kEngineGroupA = 0x20;  // figure flags of the nodes whose condition
inline constexpr std::uint32_t kEngineGroupB = 0x40;  // scales the engine power

struct HeftNode {
    std::uint64_t part = 0;
    std::uint64_t node = 0;
    float weight = 0;  // density x volume
    float area = 0;
    float volume = 0;
    float devices = 0;  // mass of the components placed on this node
    std::uint32_t flags = 0;
    bool root = false;
};

struct HeftEngine {
    float value = 0;
    std::uint64_t node = 0;  // a node of the chassis part
};

// What heft_totals and engine_load last read from a target's lives, under the key the lives had
// (sim::settled_lives_key): the nodes' sums, and the load with the chassis part it was read for.
struct HeftMemo {
    std::uint64_t sums_key = 0;
    std::array<float, 3> sums{};  // mass, area and volume of the nodes not hidden
    std::uint64_t load_key = 0;
    std::uint64_t load_chassis = 0;
    bool load_set = false;
    float load_power = 0;
    float load_margin = 0;
    float load_weight = 0;
};

struct Heft {
    float payload = 0;
    std::vector<HeftNode> nodes;
    float per_area = 0;
    float devices = 0;  // mass of the components given to no node
    std::vector<HeftEngine> engines;
    mutable HeftMemo memo;  // not saved
};

// weight + area x per_area + devices.
float heft_term(const Heft& heft, const HeftNode& node);

// Damage read from a combat target's parts, or from one optional life per part.
const sim::Life* part_life(std::span<const std::optional<sim::Life>> lives, std::uint64_t part);
const sim::Life* part_life(const sim::Target& target, std::uint64_t part);
float node_life_ratio(std::span<const std::optional<sim::Life>> lives, std::uint64_t part, std::uint64_t node);
float node_life_ratio(const sim::Target& target, std::uint64_t part, std::uint64_t node);
bool node_hidden(std::span<const std::optional<sim::Life>> lives, std::uint64_t part, std::uint64_t node);
bool node_hidden(const sim::Target& target, std::uint64_t part, std::uint64_t node);

Heft build_heft(Assembly& assembly, std::string_view unit, const std::vector<RobotPart>& parts, std::uint64_t root);
Heft heft_for_unit(Assembly& assembly, std::string_view unit);
// The engine power and the load margin of the intact machine.
std::pair<float, float> heft_power(const Heft& heft);
float heft_mass(const Heft& heft, std::span<const std::optional<sim::Life>> lives);
float heft_mass(const Heft& heft, const sim::Target& target);

// ---- Power

struct Battery {
    float capacity = 0;
    float output = 0;
    float charge = 1;  // stored fraction
};

struct RepairUnit {
    float rate = 0;   // life points per second
    float cost = 0;   // energy per life point
    float power = 0;  // running power per second
};

struct Detection {
    float base = 0;
    float extra = 0;  // the camouflage's power
    std::optional<sim::NodeRef> node;
};

struct PoweredDevice {
    float power = 0;
    std::uint8_t class_ = 0;  // `class`
    std::optional<sim::NodeRef> node;
};

struct Power {
    std::vector<std::pair<Battery, std::optional<sim::NodeRef>>> batteries;
    std::optional<std::pair<RepairUnit, std::optional<sim::NodeRef>>> repair;
    std::vector<std::pair<float, std::optional<sim::NodeRef>>> engines;
    std::optional<Detection> detection;
    std::array<float, 4> cuts{};
    bool camouflaged = false;
    std::array<float, 6> asks{};
    std::array<float, 6> levels{};
    std::vector<PoweredDevice> devices;
    double next_ms = 0;
    double last_ms = 0;
};

struct PowerDemand {
    float amount = 0;
    std::uint8_t class_ = 0;  // `class`
};

inline constexpr std::uint32_t kRepairWanted = 0x1;
inline constexpr std::uint32_t kCamouflageWanted = 0x100;

// The demand class of a component type; 0 for types of 32 and more.
std::uint8_t device_class(std::int32_t type_id);
// None when the unit has no battery.
std::optional<Power> new_power(Assembly& assembly, std::uint32_t kind, std::string_view unit);
void power_tick(Power& power, float dt, std::span<std::optional<sim::Life>> lives, sim::Shield* shield,
                std::span<sim::Gun> guns, float throttle, std::uint32_t flags);
// The share of its power a machine works with: the served level of the class its detection draws
// from, as far as the node that carries the detection stands (a machine without that node counts
// whole).
float powered_share(const Power& power, std::span<const std::optional<sim::Life>> lives);
float powered_share(const Power& power, const sim::Target& target);
std::optional<formats::Controller> read_object_controller(Assembly& assembly, std::string_view object);
bool is_flying_chassis_var(std::string_view member);

}  // namespace halvore::world
