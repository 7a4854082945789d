#pragma once
// The passes that derive the world's lists from a mission while it loads: the hero's own part
// models, the turret and chassis effects of the hero's machine, the mission's buildings and
// factories, the standing solids, the object names and the placed objects' footprints; and the
// list rules the world applies when it numbers a design's parts, resolves the briefing's cue
// names and gathers the names of the effects and models it loads. Every pass keeps the order of
// its source.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "formats/control.hpp"
#include "formats/materials.hpp"
#include "formats/mesh.hpp"
#include "formats/mission.hpp"
#include "formats/pose.hpp"
#include "formats/sky.hpp"
#include "sim/combat.hpp"
#include "sim/solid.hpp"
#include "world/units/assembly.hpp"
#include "world/units/battle.hpp"
#include "world/bases/buildings.hpp"
#include "world/bases/factory.hpp"
#include "world/mission/mission_files.hpp"
#include "world/play/play_fx.hpp"
#include "world/play/play_solids.hpp"
#include "world/units/profiles.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

// One of the hero's parts with a mesh of its own, so that changes to the hero never reach the
// shared mesh cache.
struct PartModel {
    bool present = false;  // both indices are meaningful
    std::int32_t host = -1;
    std::int32_t node = -1;
    std::vector<formats::Pose> poses;  // one identity pose per mesh node
    std::shared_ptr<formats::Mesh> mesh;
    float scale = 1;
};
std::vector<PartModel> clone_model_records(std::span<const RobotPart> parts);

struct TurretEffect {
    std::string name;
    std::array<std::uint32_t, 3> points{};
    std::int32_t id = 0;
    std::optional<std::int32_t> driven_by;
    bool operator==(const TurretEffect&) const = default;
};
struct NodeEffect {
    std::string name;
    std::int32_t node = 0;
    std::int32_t id = 0;
    bool operator==(const NodeEffect&) const = default;
};
// Reference kinds of group 0 of a machine's controllers.
inline constexpr std::uint32_t kChassisEffectReference = 3;
inline constexpr std::uint32_t kTurretEffectReference = 4;
inline constexpr std::uint32_t kEffectDriverReference = 14;
// From the turret controller: kind 4 references with a name, then the kind 14 references that
// say which channel drives each.
std::vector<TurretEffect> collect_kind4_components(const formats::Controller& turret);
// From the chassis controller: kind 3 references with a name and a node.
std::vector<NodeEffect> collect_kind3_components(const formats::Controller& chassis);

// The building records of the listed object ids; `object_of_id` maps an id to its mission object.
std::vector<Building> build_mission_buildings(Assembly& assembly, const formats::MissionData& mission,
                                              std::span<const std::uint64_t> ids,
                                              std::span<const std::size_t> object_of_id);

// One solid per target in id order, with the surfaces of the object's material names (`wears`,
// by id); grounded when the object's mission object is a building.
std::vector<sim::Solid> collect_standing_solids(std::span<const sim::Target> targets,
                                                std::span<const std::size_t> object_of_id,
                                                const formats::MissionData& mission,
                                                std::span<const PartMaterialNames> wears,
                                                const formats::MaterialLibrary& materials);

// The explicit name, else the file name's last component.
std::vector<std::string> collect_object_names(const formats::MissionData& mission,
                                              std::span<const std::size_t> object_of_id);

// The places of every object id below `targets` whose building has some; `object_of_id` maps an
// id to its mission object, and ids past it (robots made during play) have none.
std::vector<Places> collect_building_places(Assembly& assembly, std::size_t targets, const formats::MissionData& mission,
                                            std::span<const std::uint64_t> object_of_id);

// The records a builder gives for a design's rows, numbered 0, 1, 2 ... without gaps: a row the
// builder refuses keeps the number for the next.
template <class Record, class Row, class Builder>
std::vector<Record> number_design_parts(std::span<const Row> rows, Builder builder) {
    std::vector<Record> out;
    std::size_t n = 0;
    for (const Row& row : rows) {
        std::optional<Record> made = builder(row, n);
        if (!made) continue;
        out.push_back(std::move(*made));
        ++n;
    }
    return out;
}

// The files the briefing's queued cue names resolve to, taking the names out of the queue; names
// that resolve to nothing are dropped, and without a cfg every name is.
std::vector<std::pair<std::filesystem::path, std::string>> briefing_cue_files(std::vector<std::string>& queued,
                                                                          const FolderCfg* cfg);

// ---- Factories, footprints, weather effects and model names

// The factories of the listed object ids; `object_of_id` maps an id to its mission object.
std::vector<Factory> collect_mission_factories(Assembly& assembly, const formats::MissionData& mission,
                                               std::span<const std::uint64_t> ids,
                                               std::span<const std::size_t> object_of_id);

// The first n points' x and y, scaled, turned by the angle of the given cosine and sine, and moved.
std::vector<glm::vec2> transform_points(std::span<const glm::vec3> points, std::size_t n, float scale, float cos_yaw,
                                        float sin_yaw, glm::vec2 offset);

// The eight corners of a mesh's box as its header stores them; the first four span its ground
// rectangle. None without a header.
std::optional<std::array<glm::vec3, 8>> mesh_bounds(const formats::Mesh& mesh);

struct ObjectFootprint {
    std::uint64_t id = 0;
    std::array<glm::vec2, 4> corners{};
    bool operator==(const ObjectFootprint&) const = default;
};
// The ground rectangles of the battle's placed objects (placed kinds 2 and 3) whose first part's
// mesh has bounds, placed by their mission objects' scale, yaw and position. A rectangle that does
// not come out finite (a damaged header or placement) is left out, as no outline can hold it.
std::vector<ObjectFootprint> collect_object_footprints(const Battle& battle, const formats::MissionData& mission);

// The effect names of the keyframes that switch the storm on, in the day cycle's order; these are
// the templates the weather needs at once.
std::vector<std::string> collect_named_entries(const formats::Atmosphere& atmosphere);

// An effect model the scene holds: the template it draws and how many of its instances are in use.
struct EffectModelEntry {
    SharedTemplate effect;
    std::uint32_t in_use = 0;
};
std::vector<std::string> collect_model_names_in_use(std::span<const EffectModelEntry> entries);

// An entry of a model list, which may name a model it needs.
struct ModelRequest {
    std::optional<std::string> name;
    SharedTemplate effect;
    std::array<std::int32_t, 3> numbers{};
};
struct NeededModel {
    std::string name;
    SharedTemplate effect;
    std::array<std::int32_t, 3> numbers{};
};
// The named entries of every list, then of the tail, in that order; an absent list is empty.
std::vector<NeededModel> collect_needed_models(std::span<const std::vector<ModelRequest>> lists,
                                               std::span<const ModelRequest> tail);

}  // namespace halvore::world
