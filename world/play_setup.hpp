#pragma once
// The passes that derive the world's lists from a mission while it loads: the hero's own part
// models, the turret and chassis effects of the hero's machine, the mission's buildings, the
// standing solids and the object names; and the list rules the world applies when it numbers a
// design's parts and resolves the briefing's cue names. Every pass keeps the order of its source.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "formats/control.hpp"
#include "formats/materials.hpp"
#include "formats/mesh.hpp"
#include "formats/mission.hpp"
#include "formats/pose.hpp"
#include "sim/combat.hpp"
#include "sim/solid.hpp"
#include "world/assembly.hpp"
#include "world/buildings.hpp"
#include "world/mission_files.hpp"
#include "world/play_solids.hpp"
#include "world/profiles.hpp"
#include "world/robot.hpp"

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

}  // namespace halvore::world
