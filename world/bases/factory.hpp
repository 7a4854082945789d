#pragma once
// Factory buildings: what each can build, the running build with its costs, and the queue.
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/mission.hpp"
#include "world/units/assembly.hpp"
#include "world/units/designs.hpp"

namespace halvore::world {

inline constexpr std::uint32_t kPlantType = 0x80000010;

struct BuildCosts {
    float seconds = 0;
    float ore_cost = 0;
    float power_cost = 0;
    float time = 0;
    float ore = 0;
    float power = 0;
    bool free = false;
};

struct FactoryBuild {
    Project project;
    BuildCosts construct;
    float request = 0;  // ore asked for at the next step
};

struct Factory {
    std::uint64_t target = 0;
    std::int32_t logic_id = 0;
    std::uint8_t size = 0;  // the largest chassis size it builds
    std::int32_t free_bots = 0;
    std::optional<glm::vec3> creation;  // where new robots appear
    std::vector<Project> projects;
    std::optional<std::uint64_t> selected;
    std::optional<FactoryBuild> build;
    std::vector<Project> queue;
    std::uint8_t batch = 0;
    float efficiency = 1.0f;
    float level = 1.0f;
    float use_power = 0.0f;
};

// A mission parameter as an integer: an integer as it stands, a real truncated toward zero
// (saturating, NaN as 0) with its low 32 bits kept; none when absent.
std::optional<std::uint32_t> param_word(const formats::MissionObject& object, std::string_view name);

// The size class of a root part name: its character at position 3.
std::uint8_t factory_size_of(std::string_view root);

// None unless the object is a building (kind 0) whose "Type" is a plant.
std::optional<Factory> factory_from_object(Assembly& assembly, const formats::MissionData& mission,
                                           std::size_t object, std::uint64_t target);

// Starts building `project` when allowed, idle, the chassis fits (1 to `size`) and either forced
// or a free robot is left; a refused project is dropped.
bool start_factory_build(Factory& factory, Project project, std::uint8_t batch, bool allowed, bool force);
// A copy of the selected project (when in range; else the running build's) started as above;
// nothing starts while a build runs.
bool start_selected_project(Factory& factory, std::uint8_t batch, bool allowed, bool force);
// Drops the running build and the queue, the batch back to 0 and project 0 selected when no
// offered project is; whether a build was running.
bool clear_factory_build(Factory& factory);
// A build cancelled by its owner's change: cleared as above.
bool cancel_factory_build(Factory& factory);

// The selected project when in range, else the running build's; none when there is neither.
const Project* selected_project(const Factory& factory);

}  // namespace halvore::world
