/*
 * Turns unit definitions and archive members into placed part lists, and derives shields, bounding
 * shapes, part trees and part lives from them. A request runs from a definition path to a checked
 * plan, then to rows holding an object name, a mesh reference and a pose; later steps reach
 * controllers and node tables through the row's name. Archives, definition files, meshes,
 * controllers, node tables and explosions are cached in the caller's Assembly, failures included,
 * so a failed read is not repeated. Definitions set in memory come before files and bypass the
 * caches. No lock guards the Assembly, so calls on one must not overlap.
 */
#include "world/units/assembly.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <fmt/format.h>
#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "formats/gamefolder.hpp"
#include "formats/log.hpp"
#include "formats/var.hpp"
#include "platform/arith.hpp"
#include "platform/math.hpp"
#include "platform/text.hpp"

namespace halvore::world {
namespace {

using formats::Bytes;
using formats::Pose;
using formats::Quat;
using formats::ResourceRef;

// Stored keys are lower-cased on both sides, so two spellings of one resource share a cache entry
// and listings of the cache show one form.
ResourceKey key_of(const ResourceRef& resource) {
    return {platform::ascii_lower(resource.library), platform::ascii_lower(resource.member)};
}

// Gives null both when the assembly has no objects library and when the library lacks the name, so
// callers need one test.
const formats::ObjectEntry* find_object(const Assembly& assembly, std::string_view name) {
    return assembly.objects ? formats::find_object(*assembly.objects, name) : nullptr;
}

// The search follows object references, and the library never changes: each answer is kept.
std::optional<ResourceRef> find_resource(Assembly& assembly, std::string_view object, std::string_view ext) {
    // The zero byte keeps the two halves of the key apart: without it object "ab" with extension
    // "c" and object "a" with extension "bc" would share an answer. Only the object name is
    // lower-cased. A search that finds nothing is stored too, as an empty optional.
    std::string key = platform::ascii_lower(object);
    key.push_back('\0');
    key.append(ext);
    if (const auto it = assembly.object_resources.find(key); it != assembly.object_resources.end()) return it->second;
    const formats::ObjectEntry* entry = find_object(assembly, object);
    std::optional<ResourceRef> found;
    if (entry) found = formats::find_object_resource(*assembly.objects, entry, ext);
    return assembly.object_resources.emplace(std::move(key), std::move(found)).first->second;
}

// Swaps the part after the last dot: "a.b.msh" gives "a.b.wea", and a name without a dot just
// gains the ending.
std::string wea_member_name(std::string_view member) {
    const auto dot = member.rfind('.');
    return std::string(dot == std::string_view::npos ? member : member.substr(0, dot)) + ".wea";
}

// Expresses a node's pose relative to the mesh's root node, so the root node itself comes out as
// the identity.
Pose hang_node(const Pose& root, const Pose& rest) { return formats::compose_poses(formats::invert_pose(root), rest); }

// Works out the poses once, when the mesh is loaded, so that later users only index them.
// node_poses and hung_poses run parallel to mesh.nodes, one entry per node in the same order.
MeshHandle make_mesh_entry(formats::Mesh mesh, formats::WeaLists wea) {
    auto entry = std::make_shared<MeshEntry>();
    entry->node_poses.reserve(mesh.nodes.size());
    for (std::size_t n = 0; n < mesh.nodes.size(); ++n) entry->node_poses.push_back(formats::node_model_pose(mesh, n));
    entry->root_pose = formats::root_node_pose(mesh);
    entry->hung_poses.reserve(entry->node_poses.size());
    for (const Pose& rest : entry->node_poses) entry->hung_poses.push_back(hang_node(entry->root_pose, rest));
    // This and the pose steps above read the local mesh, so they have to come before it is moved
    // into the entry.
    mesh.node_spheres = formats::bound_mesh_nodes(mesh);
    entry->mesh = std::move(mesh);
    entry->wea = std::move(wea);
    return entry;
}

// Only these three kinds get a row in a part list. assemble_definition_parts and
// definition_attachments both rely on this test to number their rows alike.
bool visible_kind(std::uint32_t kind) { return kind == kChassisKind || kind == kTurretKind || kind == kGunKind; }

// Whether parent index p names an earlier component of component i; -1 (no parent) is sound too.
bool parent_sound(const std::vector<std::int32_t>& parents, std::size_t i) {
    // A parent list shorter than the component list makes the extra components unsound, and
    // callers then skip them instead of reading past its end.
    if (i >= parents.size()) return false;
    const std::int64_t p = parents[i];
    return p >= -1 && p < static_cast<std::int64_t>(i);
}

// Parents always come before their children, so one forward pass gives every depth.
bool depth_within_limit(const std::vector<std::int32_t>& parents) {
    // A root counts as level 1, so parents {-1, 0, 1} give depths 1, 2 and 3. An entry with an
    // unsound parent also stays at 1, as if it were a root.
    std::vector<std::size_t> depth(parents.size(), 1);
    for (std::size_t i = 0; i < parents.size(); ++i) {
        if (parent_sound(parents, i) && parents[i] >= 0) depth[i] = depth[static_cast<std::size_t>(parents[i])] + 1;
        if (depth[i] > kMaxPartDepth) return false;
    }
    return true;
}

constexpr std::string_view kNotInGameFolder = "not in the game folder";

// The reason is logged before it is moved into the map. A later reason for the same name replaces
// the earlier one.
void skip_file(Assembly& assembly, std::string_view name, std::string why) {
    formats::log_skipped(name, why);
    assembly.skipped.insert_or_assign(platform::ascii_lower(name), std::move(why));
}

// There are two degrees of failure. If the bytes do not parse, the plan has no definition and
// parents holds the parse error; if only the part tree is bad, the definition is still there and
// parents holds the tree's error.
UnitPlan make_plan(Bytes bytes, std::string_view name) {
    UnitPlan plan;
    auto definition = formats::parse_unit_definition(bytes, name);
    if (!definition) {
        plan.parents = std::unexpected(definition.error().to_error());
        return plan;
    }
    // The parents are read from the definition before the next line moves it into the plan.
    plan.parents = checked_parents(*definition);
    plan.definition = std::move(*definition);
    return plan;
}

// The definition file of a path key (any letter case), read on the first request.
const DefinitionFile* definition_file(Assembly& assembly, const std::string& key) {
    // A hit may hold a null pointer, which stands for a file that was missing or could not be
    // read; it is returned as it is, without another try.
    if (const auto it = assembly.definition_files.find(key); it != assembly.definition_files.end())
        return it->second.get();
    std::shared_ptr<DefinitionFile> file;
    std::optional<std::string> why;
    if (const auto path = formats::resolve_game_path(assembly.folder, key)) {
        ++assembly.reads.definitions;
        if (auto bytes = formats::read_whole_file(*path, formats::kMaxSmallFileBytes)) {
            file = std::make_shared<DefinitionFile>();
            file->bytes = std::move(*bytes);
            // A file whose plan is faulty is listed as skipped but still cached and returned, so
            // its bytes and perhaps its definition stay usable.
            file->plan = make_plan(file->bytes, key);
            if (!file->plan.parents) why = file->plan.parents.error().one_line();
        } else {
            why = bytes.error().to_string();
        }
    } else {
        why = std::string(kNotInGameFolder);
    }
    if (why) skip_file(assembly, key, std::move(*why));
    return assembly.definition_files.emplace(platform::ascii_lower(key), std::move(file)).first->second.get();
}

// The definition's components with sound parents, or none.
struct PlanView {
    // The handle keeps the plan alive for the two raw pointers below, which point into it. Keep
    // the view, not just the pointers, while using them.
    PlanHandle plan;
    const formats::UnitDefinition* definition = nullptr;
    const std::vector<std::int32_t>* parents = nullptr;
};

// Stricter than unit_plan: a definition that parsed but has a faulty part tree gives nothing here,
// so it yields no rows and no attachments.
std::optional<PlanView> sound_plan(Assembly& assembly, std::string_view path) {
    PlanHandle plan = unit_plan(assembly, path);
    if (!plan || !plan->definition || !plan->parents) return std::nullopt;
    PlanView view{plan, &*plan->definition, &*plan->parents};
    return view;
}

// For a rotation of unit length this is its inverse, which is how strip_twist uses it.
Quat conjugate(const Quat& q) { return {q.w, -q.x, -q.y, -q.z}; }
// Goes through compose_poses with zero translations, so the order of the factors follows the same
// convention as the poses.
Quat multiply(const Quat& a, const Quat& b) { return formats::compose_poses({{}, a}, {{}, b}).rotation; }

glm::vec3 to_f32(const glm::dvec3& v) { return glm::vec3(v); }

// The centre weighted by radius, and the radius that reaches round every sphere.
sim::Sphere enclose(const std::vector<sim::Sphere>& spheres) {
    // Spheres of radius 1 at x = 0 and radius 3 at x = 4 give a centre at (0 + 12) / 4 = 3. The
    // reaches are then 3 + 1 and 1 + 3, so the radius is 4.
    float weight = 0;
    glm::vec3 sum(0.0f);
    for (const auto& s : spheres) {
        weight += s.radius;
        sum += s.radius * s.centre;
    }
    sim::Sphere out;
    // With no spheres, or only points of radius zero, there is no weight to divide by and the
    // centre stays at its starting value. The points are still counted in the radius below.
    if (weight > 0) out.centre = sum / weight;
    for (const auto& s : spheres) {
        const float reach = glm::length(s.centre - out.centre) + s.radius;
        if (reach > out.radius) out.radius = reach;
    }
    return out;
}

}  // namespace

// Accepts a null entry and a node out of range: the missing rest pose or root pose counts as the
// identity, so the caller still gets a usable pose.
Pose hung_node_pose(const MeshEntry* entry, std::size_t node) {
    if (entry && node < entry->hung_poses.size()) return entry->hung_poses[node];
    const Pose rest = entry && node < entry->node_poses.size() ? entry->node_poses[node] : Pose{};
    return hang_node(entry ? entry->root_pose : Pose{}, rest);
}

// ---- Registry

std::size_t NoCaseHash::operator()(std::string_view text) const {
    // Hashing the lower-cased bytes is needed because NoCaseEqual ignores case: names that compare
    // equal must also hash equal, or a lookup would search the wrong bucket.
    std::uint64_t h = 0xcbf29ce484222325u;  // FNV-1a over the lower-cased bytes
    for (const char c : text) h = (h ^ static_cast<unsigned char>(platform::ascii_lower(c))) * 0x100000001b3u;
    return static_cast<std::size_t>(h);
}
// Must stay in step with the ResourceKey overload below. Lookups pass a ResourceRef to maps keyed
// by ResourceKey, and they succeed only if both forms of one resource hash alike.
std::size_t NoCaseHash::operator()(const ResourceRef& r) const {
    return (*this)(r.library) * 31u ^ (*this)(r.member);
}
std::size_t NoCaseHash::operator()(const ResourceKey& k) const { return (*this)(k.first) * 31u ^ (*this)(k.second); }

bool NoCaseEqual::operator()(std::string_view a, std::string_view b) const { return platform::ascii_iequals(a, b); }
bool NoCaseEqual::operator()(const ResourceKey& a, const ResourceKey& b) const {
    return platform::ascii_iequals(a.first, b.first) && platform::ascii_iequals(a.second, b.second);
}
// Compares a stored key with a ResourceRef directly, so a lookup need not build a lower-cased key
// first.
bool NoCaseEqual::operator()(const ResourceKey& a, const ResourceRef& b) const {
    return platform::ascii_iequals(a.first, b.library) && platform::ascii_iequals(a.second, b.member);
}
bool NoCaseEqual::operator()(const ResourceRef& a, const ResourceKey& b) const { return (*this)(b, a); }

// Only the objects library is required: if it is missing or unreadable there is no assembly.
// Faults in the key maps are logged and the assembly is still returned.
platform::Result<Assembly> new_assembly(const std::filesystem::path& folder) {
    const auto path = formats::resolve_game_path(folder, "objects.rlb");
    if (!path) return platform::fail("no objects.rlb");
    auto objects = formats::read_objects_library(*path);
    if (!objects) return std::unexpected(objects.error().to_error());
    Assembly assembly;
    assembly.folder = folder;
    assembly.objects = std::make_shared<const formats::ObjectsLibrary>(std::move(*objects));
    std::vector<std::string> faults;
    assembly.key_maps = keys::load_ui_key_maps(folder, faults);
    for (const auto& fault : faults) formats::log_fault(fault);
    return assembly;
}

// A null result means the archive is missing or would not open. That null is cached, so the reason
// is logged once and the read counter rises once per file found, not per request.
const formats::VtarArchive* assembly_library(Assembly& assembly, std::string_view name) {
    if (const auto it = assembly.libraries.find(name); it != assembly.libraries.end()) return it->second.get();
    std::shared_ptr<const formats::VtarArchive> archive;
    if (const auto path = formats::resolve_game_path(assembly.folder, name)) {
        ++assembly.reads.libraries;
        if (auto opened = formats::open_vtar_archive(*path))
            archive = std::make_shared<const formats::VtarArchive>(std::move(*opened));
        else
            skip_file(assembly, name, opened.error().to_string());
    } else {
        skip_file(assembly, name, std::string(kNotInGameFolder));
    }
    return assembly.libraries.emplace(platform::ascii_lower(name), std::move(archive)).first->second.get();
}

// The mesh decides the outcome: a missing .wea member just leaves the lists empty, while a missing
// or unreadable mesh gives a null handle. The null is cached as well, so callers must test the
// handle every time.
MeshHandle assembly_mesh(Assembly& assembly, const ResourceRef& resource) {
    if (const auto it = assembly.meshes.find(resource); it != assembly.meshes.end()) return it->second;
    MeshHandle entry;
    if (const formats::VtarArchive* library = assembly_library(assembly, resource.library)) {
        ++assembly.reads.meshes;
        formats::WeaLists wea;
        if (const auto bytes = formats::vtar_member_by_name(*library, wea_member_name(resource.member)))
            wea = formats::read_wea(*bytes);
        if (const auto bytes = formats::vtar_member_by_name(*library, resource.member))
            if (auto mesh = formats::read_mesh(*bytes, resource.member))
                entry = make_mesh_entry(std::move(*mesh), std::move(wea));
    }
    assembly.meshes.emplace(key_of(resource), entry);
    return entry;
}

// Definition files are listed under the key made by unit_definition_key, so a path with forward
// slashes has to go through that function before it is asked for here.
std::optional<std::string> skipped_file(const Assembly& assembly, std::string_view name) {
    const auto it = assembly.skipped.find(name);
    if (it == assembly.skipped.end()) return std::nullopt;
    return it->second;
}

// Makes one spelling of the separators, so "units/a" and "units\a" name the same definition.
// Letter case is kept; the cache inserts lower it where they store a key.
std::string unit_definition_key(std::string_view path) {
    std::string key(path);
    std::replace(key.begin(), key.end(), '/', '\\');
    return key;
}

// The in-memory definition wins over the file of the same key. File bytes are given even if they
// failed to parse, since only a file that could not be read has no entry.
std::optional<Bytes> unit_definition_bytes(Assembly& assembly, std::string_view path) {
    const std::string key = unit_definition_key(path);
    if (const auto it = assembly.unit_definitions.find(key); it != assembly.unit_definitions.end())
        return Bytes(it->second);
    if (const DefinitionFile* file = definition_file(assembly, key)) return Bytes(file->bytes);
    return std::nullopt;
}

// An in-memory definition is parsed afresh on each call, so a replaced one takes effect at once. A
// file's plan is parsed once and shared. Null means there is no readable file; a plan that is not
// null may still lack its definition or its parents.
PlanHandle unit_plan(Assembly& assembly, std::string_view path) {
    const std::string key = unit_definition_key(path);
    if (const auto it = assembly.unit_definitions.find(key); it != assembly.unit_definitions.end())
        return std::make_shared<const UnitPlan>(make_plan(it->second, key));
    const DefinitionFile* file = definition_file(assembly, key);
    if (!file) return nullptr;
    // Shares the cache entry, which the map keeps for the assembly's life.
    return PlanHandle(assembly.definition_files.find(key)->second, &file->plan);
}

// Joins two checks into one result: the parents as the definition gives them, then the depth limit
// on the tree they form. A fault in either is an error.
platform::Result<std::vector<std::int32_t>> checked_parents(const formats::UnitDefinition& definition) {
    auto parents = formats::component_parents(definition);
    if (!parents) return std::unexpected(parents.error().to_error());
    if (!depth_within_limit(*parents))
        return platform::fail(fmt::format("the part tree is more than {} levels deep", kMaxPartDepth));
    return std::move(*parents);
}

// Returns a copy, and does so even when the part tree is faulty, because only the definition
// itself is tested.
std::optional<formats::UnitDefinition> read_unit_definition(Assembly& assembly, std::string_view path) {
    const PlanHandle plan = unit_plan(assembly, path);
    if (!plan || !plan->definition) return std::nullopt;
    return *plan->definition;
}

// Names come in component order and include the components that get no row, so an index into this
// list is not a row number.
std::vector<std::string> read_unit_components(Assembly& assembly, std::string_view path) {
    const PlanHandle plan = unit_plan(assembly, path);
    if (!plan || !plan->definition) return {};
    return collect_record_names(plan->definition->components);
}

std::vector<std::string> collect_record_names(std::span<const formats::UnitComponent> components) {
    std::vector<std::string> names;
    names.reserve(components.size());
    for (const formats::UnitComponent& c : components) names.push_back(c.object);
    return names;
}

// Drops the negative entries and keeps order and repeats: {3, -1, 0, 3} gives {3, 0, 3}.
std::vector<std::size_t> collect_valid_indices(std::span<const std::int32_t> indices) {
    std::vector<std::size_t> out;
    for (const std::int32_t i : indices)
        if (i >= 0) out.push_back(static_cast<std::size_t>(i));
    return out;
}

void set_unit_definitions(Assembly& assembly, std::map<std::string, std::vector<std::uint8_t>> definitions) {
    // Replaces the whole set. With "a/b" and "a\b" both given, the first one stays, because the
    // slash sorts before the backslash; emplace leaves an existing entry alone.
    assembly.unit_definitions.clear();
    // Keys are stored as lookups make them; of two that become one, the first in key order stays.
    for (auto& [path, bytes] : definitions) assembly.unit_definitions.emplace(unit_definition_key(path), std::move(bytes));
}

void add_unit_definition(Assembly& assembly, std::string_view path, std::vector<std::uint8_t> bytes) {
    // Unlike the bulk setter, this overwrites a definition already held under the same key.
    assembly.unit_definitions.insert_or_assign(unit_definition_key(path), std::move(bytes));
}

// Leaves out the null entries that stand for failed loads, and sorts by library and then member so
// that the result does not depend on the order of the map.
std::vector<LoadedMesh> loaded_meshes(const Assembly& assembly) {
    std::vector<LoadedMesh> out;
    for (const auto& [key, mesh] : assembly.meshes)
        if (mesh) out.push_back({key.first, key.second, mesh});
    std::sort(out.begin(), out.end(), [](const LoadedMesh& a, const LoadedMesh& b) {
        return std::tie(a.library, a.member) < std::tie(b.library, b.member);
    });
    return out;
}

// ---- Part lists

std::shared_ptr<const std::vector<PartRow>> shared_parts(Assembly& assembly, std::uint32_t kind, std::string_view name) {
    // For these two kinds the name is an object, not a definition path. The result is a single
    // unparented row at the identity pose, or an empty list if the object has no mesh.
    if (kind == 2 || kind == 3) {
        const auto mesh = find_resource(assembly, name, "msh");
        if (!mesh) return std::make_shared<const std::vector<PartRow>>();
        return std::make_shared<const std::vector<PartRow>>(1, PartRow{std::string(name), *mesh, Pose{}, -1, -1});
    }
    const std::string key = unit_definition_key(name);
    // Rows are cached only for definitions that come from files. An in-memory one can be replaced
    // at any time, and a cached list would go on showing the old parts.
    const bool cached = !assembly.unit_definitions.contains(key);
    if (cached)
        if (const auto it = assembly.file_rows.find(key); it != assembly.file_rows.end()) return it->second;
    std::vector<PartRow> rows;
    if (const auto plan = sound_plan(assembly, key))
        rows = assemble_definition_parts(assembly, *plan->definition, *plan->parents);
    auto made = std::make_shared<const std::vector<PartRow>>(std::move(rows));
    // An empty list is stored too, so a file without a sound plan is not assembled again.
    if (cached) assembly.file_rows.emplace(platform::ascii_lower(key), made);
    return made;
}

std::vector<PartRow> assemble_parts(Assembly& assembly, std::uint32_t kind, std::string_view name) {
    return *shared_parts(assembly, kind, name);
}

std::vector<PartRow> assemble_definition_parts(Assembly& assembly, const formats::UnitDefinition& definition,
                                               const std::vector<std::int32_t>& parents) {
    // Builds the rows in one forward pass, which works because a sound parent comes before its
    // child: its placement, mesh and row number are already known. Parents must be the list for
    // this same definition.
    const std::size_t n = definition.components.size();
    std::vector<Pose> placement(n);
    std::vector<std::optional<ResourceRef>> mesh_of(n);
    std::vector<std::int32_t> row_of(n, -1);
    std::vector<PartRow> rows;
    for (std::size_t i = 0; i < n; ++i) {
        // A component with an unsound parent gets no mesh and no row; its entries keep their
        // defaults.
        if (!parent_sound(parents, i)) continue;
        const formats::UnitComponent& c = definition.components[i];
        const std::int32_t p = parents[i];
        mesh_of[i] = find_resource(assembly, c.object, "msh");
        if (p >= 0) {
            const auto parent = static_cast<std::size_t>(p);
            // The parent's placement is the fallback. It stays in force when either mesh is
            // missing or the slot is not a node of the parent's mesh, so the child then sits at
            // the parent's origin.
            placement[i] = placement[parent];
            if (mesh_of[parent] && mesh_of[i]) {
                const MeshHandle outer = assembly_mesh(assembly, *mesh_of[parent]);
                const MeshHandle inner = assembly_mesh(assembly, *mesh_of[i]);
                const std::int32_t slot = c.parent_node;
                if (outer && inner && slot >= 0 && static_cast<std::size_t>(slot) < outer->mesh.nodes.size()) {
                    // Seats the child so that its own root node lands on the parent's slot node.
                    // With the slot at x = 5 and the child's root at x = 2, both unrotated, the
                    // seat is a shift of 3, and 3 + 2 = 5.
                    const Pose seat = formats::compose_poses(outer->node_poses[static_cast<std::size_t>(slot)],
                                                             formats::invert_pose(inner->root_pose));
                    placement[i] = formats::compose_poses(placement[parent], seat);
                }
            }
        }
        // A component that is not of a visible kind has been placed above all the same, since its
        // own children may need its pose, but it adds no row.
        if (mesh_of[i] && visible_kind(c.class_)) {
            row_of[i] = static_cast<std::int32_t>(rows.size());
            // The parent is given as a row number, not a component index. If the parent has no row
            // this is -1, so such a part reads as a root to the code that tests for -1.
            rows.push_back({c.object, *mesh_of[i], placement[i], p >= 0 ? row_of[static_cast<std::size_t>(p)] : -1,
                            p >= 0 ? c.parent_node : -1});
        }
    }
    return rows;
}

namespace {

// Collects the components without a visible kind that sit on a part with a row. For these,
// parent_node is matched by unit_components against a component index in the parent's controller,
// not a mesh node.
std::vector<PartAttachment> definition_attachments(Assembly& assembly, std::string_view path) {
    std::vector<PartAttachment> out;
    const auto plan = sound_plan(assembly, path);
    if (!plan) return out;
    const auto& components = plan->definition->components;
    const auto& parents = *plan->parents;
    std::vector<std::int32_t> row_of(components.size(), -1);
    std::int32_t rows = 0;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (!parent_sound(parents, i)) continue;
        const formats::UnitComponent& c = components[i];
        const std::int32_t p = parents[i];
        if (visible_kind(c.class_)) {
            // The counter has to advance exactly when assemble_definition_parts adds a row:
            // visible kind and mesh resource found. If the two differ, attachments point at the
            // wrong parts.
            if (find_resource(assembly, c.object, "msh")) row_of[i] = rows++;
        } else if (p >= 0 && row_of[static_cast<std::size_t>(p)] >= 0 && c.parent_node >= 0) {
            out.push_back({static_cast<std::uint64_t>(row_of[static_cast<std::size_t>(p)]), c.parent_node, c.object});
        }
    }
    return out;
}

}  // namespace

// As with the rows, only results from files are cached; an in-memory definition is worked out anew
// on each call.
std::vector<PartAttachment> part_attachments(Assembly& assembly, std::string_view path) {
    const std::string key = unit_definition_key(path);
    if (assembly.unit_definitions.contains(key)) return definition_attachments(assembly, key);
    if (const auto it = assembly.file_attachments.find(key); it != assembly.file_attachments.end()) return *it->second;
    auto out = definition_attachments(assembly, key);
    assembly.file_attachments.emplace(platform::ascii_lower(key), std::make_shared<const std::vector<PartAttachment>>(out));
    return out;
}

std::optional<DesignNode> build_part_tree(const formats::UnitDefinition& definition) {
    const auto parents = checked_parents(definition);
    if (!parents) return std::nullopt;
    return build_part_tree(definition, *parents);
}

std::optional<DesignNode> build_part_tree(const formats::UnitDefinition& definition,
                                          const std::vector<std::int32_t>& parents) {
    // The first component is the root of the tree. An empty definition or a tree that is too deep
    // gives nothing.
    const std::size_t n = definition.components.size();
    if (n == 0 || !depth_within_limit(parents)) return std::nullopt;
    std::vector<DesignNode> nodes(n);
    for (std::size_t i = 0; i < n; ++i) {
        const formats::UnitComponent& c = definition.components[i];
        nodes[i] = {c.object, {}, c.parent_node, static_cast<std::int32_t>(c.class_)};
    }
    // From the end, each node joins its parent with its own children complete; they were gathered
    // last first, so each list is turned round once.
    for (std::size_t i = n - 1; i >= 1; --i) {
        // A second component without a parent would make a second tree, so the whole build fails.
        // An unsound parent is milder: that component is left out together with its children.
        if (i < parents.size() && parents[i] < 0) return std::nullopt;
        if (!parent_sound(parents, i)) continue;
        // Children have higher indices than their parent, so by now this node's list is complete.
        // With children 1, 2 and 4 the list was filled as 4, 2, 1, and the turn restores 1, 2, 4
        // before the node is moved.
        std::reverse(nodes[i].children.begin(), nodes[i].children.end());
        nodes[static_cast<std::size_t>(parents[i])].children.push_back(std::move(nodes[i]));
    }
    std::reverse(nodes[0].children.begin(), nodes[0].children.end());
    return std::move(nodes[0]);
}

// Lists each node before its children and siblings in their own order. The stack hands back the
// last entry first, which is why children are pushed in reverse. The pointers point into the given
// tree, which must outlive them and stay unchanged.
std::vector<const DesignNode*> flatten_part_tree(const DesignNode& root) {
    std::vector<const DesignNode*> out;
    std::vector<const DesignNode*> stack{&root};
    while (!stack.empty()) {
        const DesignNode* node = stack.back();
        stack.pop_back();
        out.push_back(node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(&*it);
    }
    return out;
}

// ---- Part builders

std::uint8_t size_class_of(std::string_view chassis) {
    // Only the third character counts, in either case: "abT1" gives 1, "abx" gives 0, and so does
    // a name of fewer than three characters.
    if (chassis.size() < 3) return 0;
    switch (platform::ascii_lower(chassis[2])) {
    case 'b': return 4;
    case 'h': return 2;
    case 'l': return 2;
    case 'm': return 3;
    case 't': return 1;
    default: return 0;
    }
}

// Copies the member out, so the caller owns the bytes. The copy is not cached, and the two ways to
// fail, no archive and no member, come back as separate errors.
platform::Result<std::vector<std::uint8_t>> member_bytes(Assembly& assembly, std::string_view library,
                                                         std::string_view member) {
    const formats::VtarArchive* archive = assembly_library(assembly, library);
    if (!archive) return platform::fail(fmt::format("no archive {}", library));
    const auto bytes = formats::vtar_member_by_name(*archive, member);
    if (!bytes) return std::unexpected(bytes.error().to_error());
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// Has three outcomes, and callers test for each: an error if the controller could not be read, a
// null pointer if the object names none, or the shared controller. Errors are cached along with
// the successes.
platform::Result<std::shared_ptr<const formats::Controller>> part_controller(Assembly& assembly,
                                                                             std::string_view object) {
    const auto resource = find_resource(assembly, object, "ctl");
    if (!resource) return nullptr;
    if (const auto it = assembly.controllers.find(*resource); it != assembly.controllers.end()) return it->second;
    auto read = [&]() -> platform::Result<std::shared_ptr<const formats::Controller>> {
        const formats::VtarArchive* archive = assembly_library(assembly, resource->library);
        if (!archive) return platform::fail(fmt::format("no archive {}", resource->library));
        const auto bytes = formats::vtar_member_by_name(*archive, resource->member);
        if (!bytes) return std::unexpected(bytes.error().to_error());
        ++assembly.reads.controllers;
        auto controller = formats::read_controller(*bytes, resource->member);
        if (!controller) return std::unexpected(controller.error().to_error());
        return std::make_shared<const formats::Controller>(std::move(*controller));
    };
    return assembly.controllers.emplace(key_of(*resource), read()).first->second;
}

// Gathers the wanted controller components of the parts, then lets attachments replace some of
// them. part is a row number and index is the position in that part's controller, counted before
// the filter, so an attachment's slot can be matched to it.
std::vector<UnitComponent> unit_components(Assembly& assembly, std::uint32_t kind, std::string_view name,
                                           const std::vector<std::int32_t>& type_ids) {
    std::vector<UnitComponent> out;
    const auto wanted = [&](std::int32_t id) { return std::find(type_ids.begin(), type_ids.end(), id) != type_ids.end(); };
    const auto shared_rows = shared_parts(assembly, kind, name);
    const std::vector<PartRow>& rows = *shared_rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto controller = part_controller(assembly, rows[r].name);
        if (!controller || !*controller) continue;
        const auto& components = (*controller)->components;
        for (std::size_t j = 0; j < components.size(); ++j)
            if (wanted(components[j].type_id)) out.push_back({r, j, components[j]});
    }
    for (const PartAttachment& fitting : part_attachments(assembly, name)) {
        const auto controller = part_controller(assembly, fitting.name);
        // Only the first component of an attachment's controller is used.
        if (!controller || !*controller || (*controller)->components.empty()) continue;
        const formats::Component& laid = (*controller)->components.front();
        const auto slot = std::find_if(out.begin(), out.end(), [&](const UnitComponent& e) {
            return e.part == fitting.part && fitting.slot >= 0 && e.index == static_cast<std::uint64_t>(fitting.slot);
        });
        // An attachment takes effect only where its slot passed the filter above and both have the
        // same type; otherwise it is ignored.
        if (slot == out.end() || slot->component.type_id != laid.type_id) continue;
        // The node belongs to the part's mesh, not to the attachment, so it is saved before the
        // overwrite and put back after it.
        const std::int32_t node = slot->component.node;
        slot->component = laid;
        slot->component.node = node;
    }
    return out;
}

std::vector<ControllerComponent> controller_components(Assembly& assembly, std::uint32_t kind,
                                                       std::string_view name) {
    // Asks for ids 1 to 30 and then drops the components that sit on no node, since the result
    // carries the node as an unsigned number.
    std::vector<std::int32_t> ids;
    for (std::int32_t id = 1; id <= 30; ++id) ids.push_back(id);
    std::vector<ControllerComponent> out;
    for (const UnitComponent& e : unit_components(assembly, kind, name, ids))
        if (e.component.node >= 0)
            out.push_back({e.part, e.component.type_id, static_cast<std::uint64_t>(e.component.node)});
    return out;
}

// Needs both a component of type 9 and one of type 21, and takes the first of each in part order;
// with either missing there is no shield.
std::optional<sim::Shield> unit_shield(Assembly& assembly, std::uint32_t kind, std::string_view name,
                                       float level_ratio) {
    const std::vector<UnitComponent> found = unit_components(assembly, kind, name, {9, 21});
    const auto first = [&](std::int32_t id) {
        const auto it = std::find_if(found.begin(), found.end(), [&](const UnitComponent& e) { return e.component.type_id == id; });
        return it == found.end() ? nullptr : &*it;
    };
    const UnitComponent* s = first(9);
    const UnitComponent* d = first(21);
    if (!s || !d) return std::nullopt;
    const auto node_of = [](const UnitComponent& e) -> std::optional<sim::NodeRef> {
        if (e.component.node < 0) return std::nullopt;
        return sim::NodeRef{e.part, static_cast<std::uint64_t>(e.component.node)};
    };
    sim::Shield shield;
    // The ratio scales the maximum alone: at 1.5, a value of 200 becomes 300, while recharge and
    // cost stay as read.
    shield.max = level_ratio * s->component.values[0];
    shield.recharge = s->component.values[1];
    shield.cost = s->component.values[2];
    shield.shield_power = s->component.power;
    shield.deflector_power = d->component.power;
    std::copy_n(d->component.values.begin(), 6, shield.coefficients.begin());
    shield.fills.fill(1.0f);
    shield.effect = s->component.resource.member;
    shield.shield_node = node_of(*s);
    shield.deflector_node = node_of(*d);
    shield.level = shield.shield_condition = shield.deflector_condition = 1.0f;
    return shield;
}

namespace {

// The member name comes from the object's entry, but it is looked up in the archive passed in.
// Each failure on the way ends in 0, the same as a file without the parameter.
std::uint8_t chassis_type_of(Assembly& assembly, const formats::VtarArchive* archive, std::string_view chassis) {
    const formats::ObjectEntry* entry = find_object(assembly, chassis);
    const ResourceRef* var = entry ? formats::object_resource_with_extension(*entry, "var") : nullptr;
    if (!archive || !var) return 0;
    const auto bytes = formats::vtar_member_by_name(*archive, var->member);
    if (!bytes) return 0;
    const auto params = formats::read_var_file(*bytes, var->member);
    if (!params) return 0;
    for (const auto& param : *params)
        if (platform::ascii_iequals(param.name, "ChassisType")) return platform::saturate_cast<std::uint8_t>(param.values[0]);
    return 0;
}

}  // namespace

// Scans the controllers of all the definition's components, with or without a row, to set the
// flags, then takes the size class and chassis type from the first row without a parent. If there
// is no such row, the flags are still returned.
Designation designate_unit(Assembly& assembly, const formats::VtarArchive* archive, std::uint32_t kind,
                           std::string_view name) {
    Designation d;
    bool generator = false, deflector = false;
    for (const std::string& component : read_unit_components(assembly, name)) {
        const auto controller = part_controller(assembly, component);
        if (!controller || !*controller) continue;
        for (const formats::Component& c : (*controller)->components) {
            switch (c.type_id) {
            case 19:
                // The two flags are independent and can both be set by different components; a
                // value of zero sets neither.
                if (c.values[0] > 0) d.battery = 1;
                if (c.values[0] < 0) d.negative_battery = 1;
                break;
            case 9: generator = true; break;
            case 21: deflector = true; break;
            case 15: d.repair = 1; break;
            case 10: d.detection_shield = 1; break;
            default: break;
            }
        }
    }
    // The two halves may sit in different components, so this can be decided only after the whole
    // scan.
    d.shielded = generator && deflector ? 1 : 0;
    const auto shared_rows = shared_parts(assembly, kind, name);
    const std::vector<PartRow>& rows = *shared_rows;
    const auto chassis = std::find_if(rows.begin(), rows.end(), [](const PartRow& r) { return r.parent == -1; });
    if (chassis == rows.end()) return d;
    d.size_class = size_class_of(chassis->name);
    d.chassis_type = chassis_type_of(assembly, archive, chassis->name);
    return d;
}

// Gathers one sphere per node that is not flagged off by bit 1, in the unit's space: the row's
// pose first, then the node's pose within its mesh.
sim::Sphere aim_sphere(Assembly& assembly, const std::vector<PartRow>& rows) {
    std::vector<sim::Sphere> spheres;
    for (const PartRow& row : rows) {
        const MeshHandle entry = assembly_mesh(assembly, row.mesh);
        if (!entry) continue;
        const formats::Mesh& mesh = entry->mesh;
        // A child part's node 0 is its parent's node, already counted there.
        for (std::size_t n = row.parent == -1 ? 0 : 1; n < mesh.nodes.size(); ++n) {
            const formats::MeshNode& node = mesh.nodes[n];
            if (node.flags & 1) continue;
            const Pose pose = formats::compose_poses(row.pose, entry->node_poses[n]);
            const std::uint16_t s = node.part_slots[0];
            // A node without a usable part becomes a point of radius zero. It has no pull on the
            // weighted centre, but the final radius still reaches it.
            if (s == formats::kNoIndex || s >= mesh.parts.size())
                spheres.push_back({to_f32(pose.translation), 0.0f});
            else
                spheres.push_back({to_f32(formats::apply_pose(pose, glm::dvec3(mesh.parts[s].centre))), mesh.parts[s].radius});
        }
    }
    return enclose(spheres);
}

// Coarser than aim_sphere: it takes one whole-mesh sphere per row and moves it by the row's pose.
// With no bounds to use it returns nothing, where aim_sphere returns a sphere in any case.
std::optional<sim::Sphere> agent_sphere(Assembly& assembly, const std::vector<PartRow>& rows) {
    std::vector<sim::Sphere> spheres;
    for (const PartRow& row : rows) {
        const MeshHandle entry = assembly_mesh(assembly, row.mesh);
        if (!entry || !entry->mesh.bounding_centre) continue;
        spheres.push_back({to_f32(formats::apply_pose(row.pose, glm::dvec3(*entry->mesh.bounding_centre))),
                           entry->mesh.bounding_radius});
    }
    if (spheres.empty()) return std::nullopt;
    return enclose(spheres);
}

std::optional<sim::Sphere> definition_sphere(Assembly& assembly, std::string_view name) {
    return agent_sphere(assembly, assemble_parts(assembly, 1, name));
}

// Boxes the corners of the meshes along the axes, then lays a cylinder along the longest side.
// Extents of 6, 10 and 8 put it along y with a radius of half of |(6, 8)|, which is 5, so the box
// fits inside.
std::optional<HullCylinder> hull_cylinder(Assembly& assembly, const std::vector<PartRow>& rows) {
    std::vector<glm::vec3> corners;
    for (const PartRow& row : rows) {
        const MeshHandle entry = assembly_mesh(assembly, row.mesh);
        if (!entry || !entry->mesh.header_values) continue;
        const auto& v = *entry->mesh.header_values;
        // A root row's corners are used as they stand. A child's go through its second node, or
        // through the row's pose alone if the mesh has fewer than two nodes.
        const Pose pose = row.parent == -1 ? Pose{}
                          : formats::compose_poses(row.pose, entry->node_poses.size() >= 2 ? entry->node_poses[1] : Pose{});
        // The header values are read as eight corners of three numbers, so the first 24 are used.
        for (std::size_t k = 0; k < 8; ++k) {
            const glm::vec3 corner(v[3 * k], v[3 * k + 1], v[3 * k + 2]);
            corners.push_back(row.parent == -1 ? corner : to_f32(formats::apply_pose(pose, glm::dvec3(corner))));
        }
    }
    if (corners.empty()) return std::nullopt;
    glm::vec3 lo = corners.front(), hi = corners.front();
    for (const glm::vec3& c : corners) {
        lo = glm::min(lo, c);
        hi = glm::max(hi, c);
    }
    glm::vec3 extent = hi - lo;
    // Ties go to z first and then to x, so a cube gets an upright cylinder along z.
    const int axis = extent.z >= extent.x && extent.z >= extent.y ? 2 : extent.x >= extent.y ? 0 : 1;
    HullCylinder out;
    out.end_one = out.end_two = (lo + hi) * 0.5f;
    out.end_one[axis] = hi[axis];
    out.end_two[axis] = lo[axis];
    // The long side is cleared only after it has been used to pick the axis; what is left is the
    // diagonal of the cross-section.
    extent[axis] = 0;
    out.radius = glm::length(extent) * 0.5f;
    return out;
}

// Removes the turn about z by which the pose differs from the given rotation, and keeps the tilt
// and the translation. If the two differ by a turn about z alone, the result has exactly the given
// rotation.
formats::Pose strip_twist(const Pose& pose, const Quat& rotation) {
    const Quat r = multiply(conjugate(rotation), pose.rotation);
    const double h = platform::math::hypot(r.w, r.z);
    // With w and z both near zero the difference is a half turn about an axis across z. Its twist
    // is undefined and the division would blow up, so the pose is returned unchanged.
    if (h < 1e-9) return pose;
    const Quat twist{r.w / h, 0, 0, r.z / h};
    return {pose.translation, multiply(multiply(rotation, conjugate(twist)), r)};
}

// ---- Part lives

namespace {

// Finds the bytes of a member and turns both failures into an empty result; callers that need to
// know the reason use member_bytes.
std::optional<Bytes> resource_bytes(Assembly& assembly, const ResourceRef& resource) {
    const formats::VtarArchive* archive = assembly_library(assembly, resource.library);
    if (!archive) return std::nullopt;
    const auto bytes = formats::vtar_member_by_name(*archive, resource.member);
    if (!bytes) return std::nullopt;
    return *bytes;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_resource_bytes(Assembly& assembly, const ResourceRef& resource) {
    const auto bytes = resource_bytes(assembly, resource);
    if (!bytes) return std::nullopt;
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// Null covers two cases that callers treat alike: the object names no such table, or the table
// could not be read.
std::shared_ptr<const std::vector<formats::NodeRecord>> read_part_ndp(Assembly& assembly, std::string_view object) {
    const auto resource = find_resource(assembly, object, "ndp");
    if (!resource) return nullptr;
    return resource_node_table(assembly, *resource);
}

// The table is cached by resource, not by object, so objects that name the same member share one
// table.
std::shared_ptr<const std::vector<formats::NodeRecord>> resource_node_table(Assembly& assembly,
                                                                           const ResourceRef& resource) {
    if (const auto it = assembly.node_tables.find(resource); it != assembly.node_tables.end()) return it->second;
    std::shared_ptr<const std::vector<formats::NodeRecord>> table;
    if (const auto bytes = resource_bytes(assembly, resource)) {
        ++assembly.reads.node_tables;
        if (auto records = formats::read_ndp_table(*bytes, resource.member))
            table = std::make_shared<const std::vector<formats::NodeRecord>>(std::move(*records));
    }
    return assembly.node_tables.emplace(key_of(resource), std::move(table)).first->second;
}

std::optional<formats::Explosion> read_explosion_resource(Assembly& assembly, const ResourceRef& resource) {
    // An empty name means that no explosion was given, so it is answered before the cache and
    // leaves no entry there.
    if (resource.library.empty() || resource.member.empty()) return std::nullopt;
    auto it = assembly.explosions.find(resource);
    if (it == assembly.explosions.end()) {
        std::shared_ptr<const formats::Explosion> explosion;
        if (const auto bytes = resource_bytes(assembly, resource)) {
            ++assembly.reads.explosions;
            if (auto read = formats::read_explosion(*bytes, resource.member))
                explosion = std::make_shared<const formats::Explosion>(std::move(*read));
        }
        it = assembly.explosions.emplace(key_of(resource), std::move(explosion)).first;
    }
    // A null entry marks an earlier failed read. The caller gets a copy otherwise, so changing it
    // does not affect the cache.
    if (!it->second) return std::nullopt;
    return *it->second;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> read_unit_ndp(Assembly& assembly, std::uint32_t kind,
                                                                   std::string_view name) {
    // Pairs a row number with a record number for the records that have at least one of bits 4 to
    // 6 set: a first word of 0x10 counts, 0x0f does not.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> gear;
    const auto shared_rows = shared_parts(assembly, kind, name);
    const std::vector<PartRow>& rows = *shared_rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto table = read_part_ndp(assembly, rows[r].name);
        if (!table) continue;
        for (std::size_t j = 0; j < table->size(); ++j)
            if ((*table)[j].first_word & 0x70) gear.emplace_back(r, j);
    }
    return gear;
}

// Joins two sources: the part's node table gives the hit points and explosions, the mesh gives the
// tree, flags and stages. A part without a table returns at once with no explosions filled in.
PartLife build_part_life(Assembly& assembly, const PartRow& row, const formats::Mesh& mesh, float life_scale,
                         float level_ratio, bool building) {
    PartLife out;
    const auto table = read_part_ndp(assembly, row.name);
    if (!table) return out;
    out.explosions.reserve(table->size());
    std::vector<float> hit_points;
    hit_points.reserve(table->size());
    for (const formats::NodeRecord& record : *table) {
        // A record that names no library means the one the part's mesh came from.
        const std::string& library = record.library.empty() ? row.mesh.library : record.library;
        // A missing explosion still takes its place in the list, so explosions and hit points stay
        // parallel to the table's records.
        out.explosions.push_back(read_explosion_resource(assembly, {library, record.member}));
        hit_points.push_back(record.node_value);
    }
    const std::size_t n = mesh.nodes.size();
    std::vector<std::optional<std::uint64_t>> parents(n);
    std::vector<std::uint8_t> vital(n), fixed(n), stages(n);
    for (std::size_t i = 0; i < n; ++i) {
        const formats::MeshNode& node = mesh.nodes[i];
        if (node.parent != formats::kNoIndex) parents[i] = node.parent;
        vital[i] = (node.flags & 0x200) ? 1 : 0;
        fixed[i] = (node.flags & 0x100) ? 1 : 0;
        const auto& slots = node.part_slots;
        // Slots 0, 5 and 10 decide the number of stages: without 0 or 5 there is one, with both
        // but not 10 there are two, and with the three there are three.
        if (slots[0] == formats::kNoIndex || slots[5] == formats::kNoIndex) stages[i] = 1;
        else stages[i] = slots[10] != formats::kNoIndex ? 3 : 2;
    }
    // The parents are moved into the new life, so they must not be read after this; stages and
    // fixed flags are applied on top of it in a second step.
    sim::Life life = sim::set_node_stages(sim::new_life(hit_points, std::move(parents), vital, life_scale, level_ratio),
                                          stages, fixed);
    life.building = building;
    out.life = std::move(life);
    return out;
}

}  // namespace halvore::world
