#pragma once
// Small questions the world answers while it builds and steps its records: the ore a mission
// gives its objects at the start, a clan's ore and power gauges, surfaces under a contact, open
// parts, radar marks, which designs a clan may build, machine weights, mesh vertices and effect
// anchors in world space, and list conversions. None keeps state, and none fails: what is
// missing gives none, false, 0 or an empty list.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "formats/materials.hpp"
#include "formats/mesh.hpp"
#include "formats/mission.hpp"
#include "formats/unitdef.hpp"
#include "sim/briefing.hpp"
#include "sim/combat.hpp"
#include "sim/effects.hpp"
#include "sim/ground.hpp"
#include "world/units/assembly.hpp"
#include "world/units/battle.hpp"
#include "world/bases/buildings.hpp"
#include "world/units/designs.hpp"
#include "world/bases/economy.hpp"
#include "world/step/filters.hpp"
#include "world/mission/mission_files.hpp"
#include "world/play/play_fx.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

struct Play;

// List position -> the object's "CurrentOre" and "MaximumOre", for the objects that hold ore or
// may hold some; positions that name no object are skipped.
std::map<std::size_t, OreStock> initial_ore_stocks(const formats::MissionData& mission,
                                                   std::span<const std::size_t> objects);

struct WorldVertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
};
// The vertex placed by its node's pose (the part's scale applied first); none when the vertex,
// its node or the node's pose is missing.
std::optional<WorldVertex> mesh_vertex_world(const sim::Part& part, std::size_t vertex);

// Where an effect sits on a part: at a mesh node, facing its turned y axis, or on three vertices.
struct NodeAnchor {
    std::size_t node = 0;
};
struct VertexAnchor {
    std::array<std::size_t, 3> vertices{};
};
std::optional<sim::Placement> effect_point_position(const sim::Part& part, const NodeAnchor& anchor);
std::optional<sim::Placement> effect_point_position(const sim::Part& part, const VertexAnchor& anchor);

// At the triangle's centroid, scale 1, its forward axis along the triangle's normal (a triangle
// without area faces the placement's fallback axis).
sim::Placement placement_on_triangle(const std::array<glm::vec3, 3>& corners);
// A placed effect of a part's record on the part: at its node, or on three of the record's
// control points, each at its node's pose; none when the node or a point is missing.
std::optional<sim::Placement> effect_point_position(const BuildingEffects& entry, const sim::Part& part,
                                                    const EffectAnchor& anchor);

// The effect records of an object's design, one for each part that places effects. Parts are
// numbered as its combat target numbers them: rows whose mesh does not load have no part.
std::vector<BuildingEffects> assemble_design_parts(Assembly& assembly, std::uint32_t kind, std::string_view type_name,
                                                   std::uint64_t id);
// The records of objects `first` up to `end` (`objects` maps an id to its mission object), in id
// order. An id past the map, a mission object that is not there, or one of a kind above 3 adds
// none; so does an object whose design cannot be assembled, and the listing goes on.
std::vector<BuildingEffects> collect_object_parts(std::uint64_t first, std::uint64_t end,
                                                  std::span<const std::size_t> objects,
                                                  const formats::MissionData& mission, Assembly& assembly);

// A walk over a sequence of lists that resumes where it stopped.
struct ListWalk {
    std::size_t list = 0;
    std::size_t index = 0;
};
// The (list, index) of the next value equal to `wanted`; the walk then stands just after it.
std::optional<std::pair<std::size_t, std::size_t>> find_in_part_lists(std::span<const std::vector<std::uint32_t>> lists,
                                                                      std::uint32_t wanted, ListWalk& walk);

// Both lists joined, widened to double precision.
std::vector<glm::dvec2> widen_point_lists(std::span<const glm::vec2> first, std::span<const glm::vec2> second);

// ---- Objects and surfaces

// The clan's gauges, 0 to 100: the ore in its live mines and storages against 4500, and the power
// its last step produced beyond its free battery room against what all clans produced.
struct OreTotals {
    std::uint32_t ore = 0;
    std::uint32_t power = 0;
    bool operator==(const OreTotals&) const = default;
};
OreTotals clan_ore_totals(const Play& play, std::int64_t clan);

// One flag per surface kind 0 to 10; flag 7 tells a terrain face that gives no footing. The
// flags past 10 stay clear for the callers' own switches.
using SurfaceSet = std::array<bool, 16>;
inline constexpr std::size_t kSurfaceKinds = 11;
inline constexpr std::size_t kNoFootingFlag = 7;
SurfaceSet object_surface_material(const Play& play, const sim::Hit& hit);
// The material of each ground layer name, found when first asked for: many robots stand on few
// layers, and a name's look-up folds and hashes it. Good while the landscape and the materials
// stay as they are.
class LayerMaterials {
public:
    explicit LayerMaterials(const Play& play) : play_(play) {}
    const formats::Material* of(std::size_t layer);

private:
    const Play& play_;
    std::vector<std::optional<const formats::Material*>> found_;
};
SurfaceSet object_surface_material(const Play& play, const sim::Hit& hit, LayerMaterials& materials);

// The object's combat target has a part with a life, or a building of it has a door, a pod, an
// animated running device or fitted parts.
bool object_has_open_part(const Play& play, std::uint64_t id);

// The wingmen: positions in `robots` of the listed live robots of the player's clan, in list
// order; only the first robot entry of an id counts.
std::vector<std::size_t> collect_player_robot_indices(const Play& play);
// The chosen wingmen: each chosen position's entry of the wingman list, positions past it skipped.
std::vector<std::size_t> collect_listed_units(std::span<const std::uint64_t> chosen, std::span<const std::size_t> wingmen);
// The object ids of the chosen wingmen, skipping positions past the list and entries past the robots.
std::vector<std::uint64_t> collect_group_members(std::span<const std::uint64_t> chosen, std::span<const std::size_t> wingmen,
                                                 std::span<const std::pair<std::uint64_t, Robot>> robots);
// The chosen wingmen's object ids for the radar's marks, in the selector's order.
std::vector<std::uint64_t> radar_marked_units(const Play& play);

// Whether the clan may build the unit: the first prefix that begins its chassis name (ASCII case
// ignored) decides by whether every part is researched and available. False when no prefix
// matches, or without a definition or a part tree.
bool unit_name_available(std::span<const std::string> prefixes, const DesignRater& rater,
                         const formats::UnitDefinition* definition);

// A machine's three weight totals, its power scaled by the served level of its detection and by
// the condition of the node the detection hangs on.
std::array<float, 3> machine_heft(const Robot& robot, const sim::Target* target);
// Every robot, then every emplacement, by object id (a later one replacing an earlier one).
ObjectWeights device_heft_by_unit(const Play& play);
// The same for the object ids below `n` alone, indexed by id.
DenseWeights device_heft_below(const Play& play, std::uint64_t n);

// ---- Effects placed on models

// An effect point on a part's mesh node: in the node's frame, before the part's scale.
struct EffectPoint {
    glm::vec3 position{0.0f};
    float size = 1.0f;
};
// Starts the named effect at the point, facing the node's turned y axis, sized by the part's
// scale and the point's size (the template's own size applies as well). False when the node is
// missing or the effect has no template.
bool attach_effect_to_node(Fx& fx, const Owner& owner, std::string_view effect, const sim::Part& part,
                           std::size_t node, const EffectPoint& point, double start_ms);

// A round kind's control point carried into the frame of a round at `origin` heading `forward`
// (x to its right, y ahead, z up); the origin itself when the kind has no such point.
glm::vec3 kind_vertex_world(const Loaded& kind, std::int32_t point, glm::vec3 origin, glm::vec3 forward);
// On the triangle of three of the kind's control points so placed.
sim::Placement kind_triangle_placement(const Loaded& kind, const std::array<std::int32_t, 3>& points,
                                       glm::vec3 origin, glm::vec3 forward);

// ---- List conversions for the records built from a mission

// A row that may name a table entry: a row without a reference of its own takes the id and the
// reference of the entry at its index, when that entry is set; its value stays.
struct ReferenceRow {
    std::uint64_t index = 0;
    std::uint32_t value = 0;
    std::optional<std::uint64_t> reference;
    bool operator==(const ReferenceRow&) const = default;
};
struct TableReference {
    std::uint64_t id = 0;
    std::uint64_t reference = 0;
};
std::vector<ReferenceRow> substitute_references(std::span<const ReferenceRow> rows,
                                                std::span<const std::optional<TableReference>> table);

// A building as the mission lists it: its unit slots (negative: empty) and its controller entry.
struct MissionBuildingEntry {
    std::uint64_t object = 0;
    std::vector<std::int64_t> units;
    std::size_t controller = 0;
    bool operator==(const MissionBuildingEntry&) const = default;
};
struct BuildingListRecord {
    MissionBuildingEntry entry;
    std::vector<std::uint64_t> units;           // the slots that hold a unit, in order
    std::optional<std::int32_t> controller_id;  // set by building_controller_ids
    std::size_t next_unit = 0;                  // where a walk over `units` stands
    bool operator==(const BuildingListRecord&) const = default;
};
std::vector<BuildingListRecord> building_records(std::span<const MissionBuildingEntry> entries);
// Each record's controller id from its entry's controller (none when the id is negative). The
// entries and the controller list come from one mission, so an index past it is a program fault.
void building_controller_ids(std::span<BuildingListRecord> records, std::span<const std::int32_t> controller_ids);

// Advances the briefing to `now` and gives the files of the sounds it queued meanwhile (the queue
// is emptied; without a sound table every name is dropped).
std::vector<std::pair<std::filesystem::path, std::string>> step_briefing(sim::BriefingState& briefing,
                                                                     const FolderCfg* sounds, double now);

// ---- Surfaces under a ray

// The surface kind of the material that the segment meets first on part `part` of the object's
// combat target (the hero's for the id past the targets); none when the part, a hit, its material
// name or the material is missing.
std::optional<std::uint8_t> part_surface_under_ray(const Play& play, std::uint64_t id, std::size_t part,
                                                   glm::vec3 start, glm::vec3 end);

// ---- Objects made in play

// The mission object of a unit or building made in play: its file, logical id, place and
// heading at unit scale, with the ClanID and Type parameters that placed objects carry.
formats::MissionObject made_mission_object(std::uint32_t kind, std::string_view type_path, std::int32_t logical,
                                           glm::vec3 position, float yaw, std::int64_t clan, std::uint32_t type_word);

}  // namespace halvore::world
