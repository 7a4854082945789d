#pragma once
// The world's registry of game resources, and what it builds from a unit definition.
//
// The registry holds objects.rlb and opens libraries, meshes, controllers, node records and
// explosions on demand, each once for its life: a success is shared by everything that uses it,
// and a failure is remembered so that a missing resource costs one attempt. Names of resources are
// matched without regard to ASCII case (cache keys are lower-cased); unit definitions kept in
// memory (designs made in the game, designs a saved game brings back) are keyed by their path with
// '/' turned into '\' and compared exactly, and shadow the game's files of the same path.
//
// On top of it: the placed part rows of a unit, its fittings, its part tree, the controller
// components with their fittings laid in, its shield, device list and designation, the bounding
// shapes of a part list, and the node lives of a part.
//
// Bounds: a definition's part tree may be at most kMaxPartDepth levels deep (deeper ones are
// refused like a definition whose parents do not add up), object references are followed
// formats::max_object_depth levels deep, and mesh node chains are walked once per mesh.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/control.hpp"
#include "formats/cpt.hpp"
#include "formats/exp.hpp"
#include "formats/mesh.hpp"
#include "formats/ndp.hpp"
#include "formats/objects.hpp"
#include "formats/pose.hpp"
#include "formats/unitdef.hpp"
#include "formats/vtar.hpp"
#include "formats/wea.hpp"
#include "platform/error.hpp"
#include "sim/combat.hpp"
#include "sim/damage.hpp"
#include "sim/shield.hpp"
#include "world/keys/bindings.hpp"

namespace halvore::world {

// Part trees deeper than this are refused. A robot is four levels deep (chassis, turret, gun,
// the gun's fittings); the limit keeps a hostile tree from recursing through the stack.
inline constexpr std::size_t kMaxPartDepth = 64;

// World object kinds as assemble_parts reads them.
inline constexpr std::uint32_t kBuildingKind = 0;
inline constexpr std::uint32_t kRobotKind = 1;

// Component kinds of a unit definition; chassis, turret and gun are the parts with a model.
inline constexpr std::uint32_t kChassisKind = 0;
inline constexpr std::uint32_t kTurretKind = 1;
inline constexpr std::uint32_t kGunKind = 4;

struct MeshEntry {
    formats::Mesh mesh;
    formats::WeaLists wea;  // the member of the same name ending ".wea"; empty lists without one
    // Derived once per mesh: the model-space rest pose of every node, and the root node's pose;
    // hung_node_pose of every node.
    std::vector<formats::Pose> node_poses;
    formats::Pose root_pose;
    std::vector<formats::Pose> hung_poses;
};
using MeshHandle = std::shared_ptr<const MeshEntry>;

// A node's rest pose in the frame of the host node its part hangs on: after the inverse of the
// root's. An entry without a mesh stands for the identity.
formats::Pose hung_node_pose(const MeshEntry* entry, std::size_t node);

// The entry's mesh, sharing the entry's ownership: what a combat part or a model holds.
inline std::shared_ptr<const formats::Mesh> shared_mesh(const MeshHandle& entry) {
    return entry ? std::shared_ptr<const formats::Mesh>(entry, &entry->mesh) : nullptr;
}

using ResourceKey = std::pair<std::string, std::string>;  // lower-cased (library, member)

// Hashing and equality that ignore ASCII case, so that a lookup needs no lower-cased copy.
struct NoCaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const;
    std::size_t operator()(const formats::ResourceRef& r) const;
    std::size_t operator()(const ResourceKey& k) const;
};
struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
    bool operator()(const ResourceKey& a, const ResourceKey& b) const;
    bool operator()(const ResourceKey& a, const formats::ResourceRef& b) const;
    bool operator()(const formats::ResourceRef& a, const ResourceKey& b) const;
};
template <class T>
using NameMap = std::unordered_map<std::string, T, NoCaseHash, NoCaseEqual>;
template <class T>
using ResourceMap = std::unordered_map<ResourceKey, T, NoCaseHash, NoCaseEqual>;

// A unit definition read and checked once: its components, their parents, and why it is refused.
struct UnitPlan {
    std::optional<formats::UnitDefinition> definition;  // none: the bytes do not parse
    platform::Result<std::vector<std::int32_t>> parents = platform::fail("no unit definition");
};
using PlanHandle = std::shared_ptr<const UnitPlan>;

// A unit definition file of the game, read once.
struct DefinitionFile {
    std::vector<std::uint8_t> bytes;
    UnitPlan plan;
};

struct PartRow {
    std::string name;            // the part's object
    formats::ResourceRef mesh;   // the object's mesh resource
    formats::Pose pose;          // where the model sits in the unit's model space
    std::int32_t parent = -1;    // the row it hangs on; -1 for none
    std::int32_t node = -1;      // the parent component's mesh node it hangs on; -1 without a parent
};

struct PartAttachment {
    std::uint64_t part = 0;  // the row it hangs on
    std::int64_t slot = 0;
    std::string name;
};

struct DesignNode {
    std::string name;
    std::vector<DesignNode> children;  // in definition order
    std::int32_t slot = 0;
    std::int32_t kind = 0;
};

// How many times each kind of resource was read from its bytes.
struct AssemblyReads {
    std::uint64_t libraries = 0;
    std::uint64_t meshes = 0;
    std::uint64_t definitions = 0;  // unit definition files
    std::uint64_t controllers = 0;
    std::uint64_t node_tables = 0;
    std::uint64_t explosions = 0;
};

struct PartEntry;  // world/designs

// Cloneable: a clone shares every loaded resource and copies the maps.
struct Assembly {
    std::filesystem::path folder;
    keys::KeyBindings key_maps;
    std::shared_ptr<const formats::ObjectsLibrary> objects;
    NameMap<std::shared_ptr<const formats::VtarArchive>> libraries;  // null: did not open
    ResourceMap<MeshHandle> meshes;                                   // null: did not load
    std::map<std::string, std::vector<std::uint8_t>> unit_definitions;

    // Caches beside the registry's own maps. What is built from a definition file depends only on
    // resources that never change once read, so it is kept too.
    NameMap<std::shared_ptr<const DefinitionFile>> definition_files;  // null: no such file
    NameMap<std::shared_ptr<const std::vector<PartRow>>> file_rows;
    NameMap<std::shared_ptr<const std::vector<PartAttachment>>> file_attachments;
    ResourceMap<platform::Result<std::shared_ptr<const formats::Controller>>> controllers;
    ResourceMap<std::shared_ptr<const std::vector<formats::NodeRecord>>> node_tables;  // null: none
    ResourceMap<std::shared_ptr<const formats::Explosion>> explosions;              // null: none
    NameMap<std::shared_ptr<const PartEntry>> part_entries;                         // by part object name
    NameMap<std::optional<formats::ResourceRef>> object_resources;  // by object name, NUL, extension
    AssemblyReads reads;
    // Why a unit file or library was left out, by its name as asked for; each is said once in the
    // log as it is skipped, and kept for the errors that the missing piece leads to.
    NameMap<std::string> skipped;
};

// Why the file of that name was skipped, or none when it was not.
std::optional<std::string> skipped_file(const Assembly& assembly, std::string_view name);

// Fails with "no objects.rlb" when the folder has none; the reader's own error is passed up.
platform::Result<Assembly> new_assembly(const std::filesystem::path& folder);

const formats::VtarArchive* assembly_library(Assembly& assembly, std::string_view name);
MeshHandle assembly_mesh(Assembly& assembly, const formats::ResourceRef& resource);

// The path with every '/' turned into '\'.
std::string unit_definition_key(std::string_view path);
// The in-memory bytes, else the file's (read once); borrowed until the in-memory map changes.
std::optional<formats::Bytes> unit_definition_bytes(Assembly& assembly, std::string_view path);
std::optional<formats::UnitDefinition> read_unit_definition(Assembly& assembly, std::string_view path);
// The object names of all components in file order; empty when missing or unparsed.
std::vector<std::string> read_unit_components(Assembly& assembly, std::string_view path);
// The object name of each component row, in order.
std::vector<std::string> collect_record_names(std::span<const formats::UnitComponent> components);
// The indices that are 0 or more, in order; a negative one marks an absent index and is dropped.
std::vector<std::size_t> collect_valid_indices(std::span<const std::int32_t> indices);
void set_unit_definitions(Assembly& assembly, std::map<std::string, std::vector<std::uint8_t>> definitions);
// Stores one design under its path, replacing what was there.
void add_unit_definition(Assembly& assembly, std::string_view path, std::vector<std::uint8_t> bytes);
// The definition with its parents, or the reason it is refused ("children still owed",
// "component N has no parent", the depth limit); null without bytes.
PlanHandle unit_plan(Assembly& assembly, std::string_view path);
// The parents of a definition, refused when the tree is deeper than kMaxPartDepth.
platform::Result<std::vector<std::int32_t>> checked_parents(const formats::UnitDefinition& definition);

struct LoadedMesh {
    std::string library;
    std::string member;
    MeshHandle mesh;
};
// Every mesh that loaded, by lower-cased library then member name, compared as bytes.
std::vector<LoadedMesh> loaded_meshes(const Assembly& assembly);

// ---- Part lists

// kind 2 and 3 name an object (one row), every other kind a unit definition. Never fails: what
// cannot be read gives fewer rows or none.
std::vector<PartRow> assemble_parts(Assembly& assembly, std::uint32_t kind, std::string_view name);
// The same rows, shared with the assembly's cache where it keeps them.
std::shared_ptr<const std::vector<PartRow>> shared_parts(Assembly& assembly, std::uint32_t kind, std::string_view name);
// The rows of a definition whose parents are known. A parent that does not name an earlier
// component drops its component: no row, and its own children hang on nothing.
std::vector<PartRow> assemble_definition_parts(Assembly& assembly, const formats::UnitDefinition& definition,
                                               const std::vector<std::int32_t>& parents);
std::vector<PartAttachment> part_attachments(Assembly& assembly, std::string_view path);
std::optional<DesignNode> build_part_tree(const formats::UnitDefinition& definition);
std::optional<DesignNode> build_part_tree(const formats::UnitDefinition& definition,
                                          const std::vector<std::int32_t>& parents);
// Pre-order: the node, then each child's list in order.
std::vector<const DesignNode*> flatten_part_tree(const DesignNode& root);

// ---- Part builders

// The size class the third letter of a chassis name gives: b 4, h 2, l 2, m 3, t 1, else 0.
std::uint8_t size_class_of(std::string_view chassis);

struct UnitComponent {
    std::uint64_t part = 0;   // the row whose controller holds it
    std::uint64_t index = 0;  // its index in that controller
    formats::Component component;  // a copy, with a fitting laid in when one fills it
};

struct ControllerComponent {
    std::uint64_t part = 0;
    std::int32_t type_id = 0;
    std::uint64_t node = 0;
};

struct Designation {
    std::uint8_t size_class = 0;
    std::uint8_t chassis_type = 0;
    std::uint8_t battery = 0;
    std::uint8_t negative_battery = 0;
    std::uint8_t shielded = 0;
    std::uint8_t repair = 0;
    std::uint8_t detection_shield = 0;
    bool operator==(const Designation&) const = default;
};

// Where a gun's effect sits. Kept outside GunEffect: a nested struct with member initialisers
// cannot be default-constructed inside the enclosing class's variant on g++ 12.
struct GunEffectNode {
    static constexpr std::string_view name = "Node";
    std::uint64_t node = 0;
    bool operator==(const GunEffectNode&) const = default;
};
struct GunEffectPoints {
    static constexpr std::string_view name = "Points";
    std::array<std::uint64_t, 3> points{};
    bool operator==(const GunEffectPoints&) const = default;
};

struct GunEffect {
    using Node = GunEffectNode;
    using Points = GunEffectPoints;
    std::string name;
    std::variant<Node, Points> on;
    std::int32_t id = 0;
    std::int32_t node = 0;
    bool operator==(const GunEffect&) const = default;
};

struct ShotStart {
    static constexpr std::string_view name = "Start";
    std::uint32_t start = 0;
    std::optional<std::int32_t> value;
    bool operator==(const ShotStart&) const = default;
};
struct ShotCreate {
    static constexpr std::string_view name = "Create";
    GunEffect effect;
    bool operator==(const ShotCreate&) const = default;
};
using ShotAct = std::variant<ShotStart, ShotCreate>;

struct GunPart {
    std::uint64_t part = 0;  // the part of the robot that carries the gun
    std::vector<formats::Channel> channels;
    std::vector<formats::ControlPoint> points;
    std::vector<GunEffect> effects;
    std::vector<std::pair<std::uint32_t, std::optional<std::int32_t>>> starts;
    std::vector<ShotAct> shot;
    bool running = false;
};

struct HullCylinder {
    glm::vec3 end_one{0.0f};  // at the axis maximum
    glm::vec3 end_two{0.0f};  // at the axis minimum
    float radius = 0;
};

// The object's "ctl" controller, shared; null when the object or its resource is missing.
platform::Result<std::shared_ptr<const formats::Controller>> part_controller(Assembly& assembly,
                                                                             std::string_view object);
platform::Result<std::vector<std::uint8_t>> member_bytes(Assembly& assembly, std::string_view library,
                                                         std::string_view member);
std::vector<UnitComponent> unit_components(Assembly& assembly, std::uint32_t kind, std::string_view name,
                                           const std::vector<std::int32_t>& type_ids);
std::vector<ControllerComponent> controller_components(Assembly& assembly, std::uint32_t kind,
                                                       std::string_view name);
std::optional<sim::Shield> unit_shield(Assembly& assembly, std::uint32_t kind, std::string_view name,
                                       float level_ratio);
// `archive` is the behaviour archive (behpsp.res) that holds the chassis' var members.
Designation designate_unit(Assembly& assembly, const formats::VtarArchive* archive, std::uint32_t kind,
                           std::string_view name);
sim::Sphere aim_sphere(Assembly& assembly, const std::vector<PartRow>& rows);
std::optional<sim::Sphere> agent_sphere(Assembly& assembly, const std::vector<PartRow>& rows);
// The bounding sphere of a whole unit definition's parts, as the 3-D previews frame it; none
// without a part that has a mesh.
std::optional<sim::Sphere> definition_sphere(Assembly& assembly, std::string_view name);
std::optional<HullCylinder> hull_cylinder(Assembly& assembly, const std::vector<PartRow>& rows);
// The pose with the twist about its z axis, relative to `rotation`, taken out.
formats::Pose strip_twist(const formats::Pose& pose, const formats::Quat& rotation);

// ---- Part lives

struct PartLife {
    std::optional<sim::Life> life;
    std::vector<std::optional<formats::Explosion>> explosions;  // one per node record
};

std::optional<std::vector<std::uint8_t>> read_resource_bytes(Assembly& assembly,
                                                             const formats::ResourceRef& resource);
// The object's node records, shared; null at the first failure.
std::shared_ptr<const std::vector<formats::NodeRecord>> read_part_ndp(Assembly& assembly, std::string_view object);
// The node records of one resource, read once; null when it does not read.
std::shared_ptr<const std::vector<formats::NodeRecord>> resource_node_table(Assembly& assembly,
                                                                           const formats::ResourceRef& resource);
std::optional<formats::Explosion> read_explosion_resource(Assembly& assembly, const formats::ResourceRef& resource);
// (row, record) of every node record that marks a gear node.
std::vector<std::pair<std::uint64_t, std::uint64_t>> read_unit_ndp(Assembly& assembly, std::uint32_t kind,
                                                                   std::string_view name);
PartLife build_part_life(Assembly& assembly, const PartRow& row, const formats::Mesh& mesh, float life_scale,
                         float level_ratio, bool building);

}  // namespace halvore::world
