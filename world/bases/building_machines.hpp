#pragma once
// The controller machine of a building: it walks its controller's states toward the goal that the
// construction phases set, and each state it enters hides or shows the building, restarts or
// switches its effects, places it in the ground or blasts everything near it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/control.hpp"
#include "sim/combat.hpp"
#include "world/bases/buildings.hpp"
#include "world/units/assembly.hpp"

namespace halvore::world {

struct Play;

// A machine never catches up by more steps than this in one run.
inline constexpr int kMaxMachineSteps = 4000;

// Component kinds that a building machine carries out.
inline constexpr std::uint32_t kHideComponent = 1;
inline constexpr std::uint32_t kShowComponent = 2;
inline constexpr std::uint32_t kRestartEffectsComponent = 10;
inline constexpr std::uint32_t kEffectsOnComponent = 18;
inline constexpr std::uint32_t kEffectsOffComponent = 19;
inline constexpr std::uint32_t kPlaceComponent = 20;
inline constexpr std::uint32_t kBlastComponent = 21;

struct ComponentEvent {
    std::uint32_t kind = 0;
    std::int32_t value = 0;
    std::int32_t second = 0;
    bool operator==(const ComponentEvent&) const = default;
};
struct MachineStep {
    double time_ms = 0;
    std::vector<ComponentEvent> events;
};

BuildingMachine share_controller(const formats::Controller& controller, double clock_ms,
                                 std::pair<glm::vec3, float> sphere);
std::vector<MachineStep> route_through_controller(BuildingMachine& machine, double now_ms);
// Runs the building's machine to now and carries out its steps; the blasts' events.
std::vector<sim::Event> run_building_machine(Play& play, std::uint64_t id, double now_ms);
// The machines of `ids` (sorted by the caller) run in turn; their events in the order of `ids`.
std::vector<sim::Event> collect_machine_events(Play& play, std::span<const std::uint64_t> ids, double now_ms);
// The controller of the definition's root part; none when any step of finding it fails.
std::optional<formats::Controller> root_part_controller(Assembly& assembly, std::string_view path);

// A corner of a box in the part's mesh units: each of `corner`'s values picks the maximum's
// coordinate when 1, the minimum's when 0; scaled by the part's scale and carried through the pose
// of the part's node `node` (which the caller has checked).
glm::vec3 box_corner(glm::vec3 minimum, glm::vec3 maximum, const sim::Part& part, std::size_t node,
                     std::array<std::uint8_t, 3> corner);

}  // namespace halvore::world
