/*
 * Turns mission objects into combat targets and round names into round kinds, keeping the Battle's
 * parallel lists in step as it appends to them. Placing goes through place_target: the first
 * object of a type builds a TargetKit from the assembly, later ones sharing the same kits reuse
 * it, and what is left per object is posing, scaling and bounds. battle_round_kind reads a round's
 * controller, model and node records and registers the kind with an empty pool. load_battle_models
 * fills those pools with scene instances, so it has to run after the kinds it should cover are
 * registered. battle_scene_objects then hands the pooled instances out to the rounds in flight and
 * hides the rest.
 */
#include "world/units/battle.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>

#include <glm/geometric.hpp>

#include "formats/control.hpp"
#include "formats/log.hpp"
#include "platform/arith.hpp"
#include "platform/math.hpp"
#include "platform/text.hpp"
#include "world/bases/basement.hpp"

namespace halvore::world {
namespace {

using formats::Pose;

// Only objects whose Type parameter equals one of these can take the level ratio; the others stay
// at 1.
constexpr std::array<std::int64_t, 3> kLevelledTypes{0x1008000, 0x1010000, 0x1020000};
constexpr std::int32_t kArmourComponent = 27;
constexpr std::int32_t kSeekerComponent = 17;
// Stands in for a round's radius when it has no mesh or its mesh has no bounding centre.
constexpr float kNoRadius = 0.1f;

glm::vec3 to_f32(const glm::dvec3& v) { return glm::vec3(v); }

// Yaw turns about z alone. A quaternion holds half the angle, so w is cos(yaw/2) and z is
// sin(yaw/2).
Pose object_pose(const formats::MissionObject& object) {
    const double half = static_cast<double>(object.yaw) / 2.0;
    return Pose{glm::dvec3(object.position), formats::Quat{platform::math::cos(half), 0.0, 0.0, platform::math::sin(half)}};
}

// Reads the parameter's first value. A float is saturated into the integer range, so a huge number
// cannot overflow the conversion; an absent parameter gives nullopt.
std::optional<std::int64_t> integer_param(const formats::MissionObject& object, std::string_view name) {
    const formats::ObjectParam* p = formats::find_object_param(object, name);
    if (!p) return std::nullopt;
    const formats::ParamValue& v = p->values[0];
    if (v.is_integer) return std::int64_t{v.as_int()};
    return platform::saturate_cast<std::int64_t>(v.as_float());
}

// The sphere of a mesh node: its first level-0 piece slot names one of the mesh's spheres.
const formats::MeshPart* node_sphere(const formats::Mesh& mesh, std::size_t node) {
    // Both the node and the slot it holds are range-checked. A slot past the end of the parts
    // means the node has no sphere, so callers must test for null.
    if (node >= mesh.nodes.size()) return nullptr;
    const std::uint16_t s = mesh.nodes[node].part_slots[0];
    return s < mesh.parts.size() ? &mesh.parts[s] : nullptr;
}

std::int32_t word(const formats::Reference& r, std::size_t i) { return static_cast<std::int32_t>(r.values[i]); }

// Judged by the file name of the first resource of the root part's object, whatever its case: a
// member "SeaMine.msh" counts. Without a root row, an object table or resources the answer is no.
bool is_mine(Assembly& assembly, const std::vector<PartRow>& rows) {
    const auto root = std::find_if(rows.begin(), rows.end(), [](const PartRow& r) { return r.parent == -1; });
    if (root == rows.end() || !assembly.objects) return false;
    const formats::ObjectEntry* object = formats::find_object(*assembly.objects, root->name);
    if (!object || object->resources.empty()) return false;
    return platform::ascii_lower(object->resources.front().member).find("mine") != std::string::npos;
}

// The construction sphere's centre in the model, unscaled, and its radius.
std::optional<std::pair<glm::vec3, float>> construction_shape(Assembly& assembly, const formats::MissionObject& object,
                                                              const std::vector<PartRow>& rows) {
    const auto outline = load_base_outline(assembly, object.type_name);
    if (!outline) return std::nullopt;
    std::vector<glm::vec3> points(outline->top_ring);
    points.insert(points.end(), outline->foot_ring.begin(), outline->foot_ring.end());
    if (points.empty()) return std::nullopt;
    glm::vec3 lo = points.front(), hi = points.front();
    for (const glm::vec3& p : points) lo = glm::min(lo, p), hi = glm::max(hi, p);
    // The middle of the bounding box, not the mean of the points, so a ring with many points on
    // one side does not pull the centre over.
    const glm::vec3 c = (lo + hi) * 0.5f;
    float reach = 0;
    for (const glm::vec3& p : points)
        reach = std::max(reach, std::sqrt((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) + c.z * c.z));
    // A reach of 12 gives a radius of 17, or 32 for a mine.
    float radius = 5.0f + reach;
    if (is_mine(assembly, rows)) radius += 15.0f;
    return std::pair{c, radius};
}

// The death time of the controller among the object's own resources (not one that a referenced
// object brings); 0 when there is none or it does not read.
double own_death_ms(Assembly& assembly, std::string_view object) {
    const formats::ObjectEntry* entry = assembly.objects ? formats::find_object(*assembly.objects, object) : nullptr;
    if (!entry || !formats::object_resource_with_extension(*entry, "ctl")) return 0.0;
    const auto controller = part_controller(assembly, object);
    return controller && *controller ? static_cast<double>((*controller)->death_ms) : 0.0;
}

}  // namespace

// An empty result means that no batch is flagged, which is distinct from a full-length list of
// false values.
std::vector<bool> mesh_portal_flags(const formats::Mesh& mesh) {
    const std::size_t count = mesh.triangles.size();
    // Batches are marked as ranges and summed once, so many overlapping batches cost no more.
    std::vector<std::int64_t> marks(count + 1, 0);
    bool any = false;
    for (const formats::MeshBatch& b : mesh.batches) {
        // Fewer than three indices make no whole triangle, so such a batch does not count as
        // flagged at all.
        if (!(b.batch_flags & 0x08) || b.index_count < 3) continue;
        // Indices become triangles by whole division. With first_index 6 and index_count 7 the
        // range is triangles 2 up to but not including 4; the seventh index is dropped.
        const std::size_t first = b.first_index / 3;
        const std::size_t end = std::min<std::size_t>(first + b.index_count / 3, count);
        // Set before the range test, so a flagged batch that starts past the last triangle still
        // yields a full list, all false.
        any = true;
        if (first >= end) continue;
        // For the range 2 to 4 this puts +1 at 2 and -1 at 4, so the running sum below is positive
        // on triangles 2 and 3. An end equal to count lands in the extra last mark.
        ++marks[first];
        --marks[end];
    }
    if (!any) return {};
    std::vector<bool> flags(count);
    std::int64_t depth = 0;
    for (std::size_t t = 0; t < count; ++t) flags[t] = (depth += marks[t]) > 0;
    return flags;
}

std::vector<Pose> placed_node_poses(std::span<const Pose> node_poses, const Pose& part_pose, float scale,
                                    const Pose& placement) {
    std::vector<Pose> out;
    out.reserve(node_poses.size());
    for (const Pose& node : node_poses) {
        Pose local = formats::compose_poses(part_pose, node);
        // Scaling comes between the two compositions: it must stretch the part and node offsets
        // together but leave the placement's own position alone. A combined offset of (2, 0, 0) at
        // scale 1.5 becomes (3, 0, 0) before placing. Rotations are not scaled, and the poses
        // carry no scale themselves.
        local.translation *= static_cast<double>(scale);
        out.push_back(formats::compose_poses(placement, local));
    }
    return out;
}

// Answers either 1 or the level_ratio passed in. The ratio needs a levelled Type and a clan on
// both sides, and a non-zero relation between the two clans cancels it.
float object_level_ratio(const std::vector<formats::Clan>& clans, const formats::MissionObject& object,
                         std::optional<std::int64_t> player_clan, float level_ratio) {
    const auto type = integer_param(object, "Type");
    if (!type || std::find(kLevelledTypes.begin(), kLevelledTypes.end(), *type) == kLevelledTypes.end()) return 1.0f;
    const auto clan = formats::object_clan_id(object);
    if (!player_clan || !clan) return 1.0f;
    // The sign is tested before the casts, as a negative id would turn into a huge index. Ids that
    // are negative or beyond the table have no relation to look up and so fall through to
    // level_ratio.
    if (*player_clan >= 0 && *clan >= 0) {
        const formats::RelationTable table = formats::clan_relation_matrix(clans);
        const auto row = static_cast<std::uint64_t>(*player_clan), column = static_cast<std::uint64_t>(*clan);
        // The player's clan picks the row and the object's clan the column.
        if (row < table.size && column < table.size && table.at(row, column) != 0) return 1.0f;
    }
    return level_ratio;
}

namespace {

// What a target takes from its object's type alone, worked out for the type's first object and
// shared by the rest. Lives and shields hang on the life scale and level ratio too: they are kept
// by the bits of the two, as they were first made.
struct TargetKit {
    // One part that has a model. Rows without a model are left out, so a part's position in the
    // list can be lower than its row number; row leads back to the PartRow.
    struct Part {
        std::size_t row = 0;
        MeshHandle entry;
        std::vector<bool> portals;
        // The parent's index in the kit's parts, not its row, and the parent's node this part sits
        // on; empty for a root or when the parent has no model.
        std::optional<sim::NodeRef> host;
    };
    struct Made {
        std::vector<PartLife> lives;  // one per part
        std::optional<sim::Shield> shield;
    };
    std::shared_ptr<const std::vector<PartRow>> rows;
    std::optional<std::array<float, 2>> armour;
    std::vector<Part> parts;
    // Pairs of part index and node record index, for the records that have a bit of 0x70 set.
    std::vector<sim::NodeRef> gear;
    // Taken from the first part that has a model.
    double death_ms = 0.0;
    sim::Sphere aim;
    std::optional<sim::Sphere> agent;
    std::optional<std::pair<glm::vec3, float>> construction;
    std::vector<sim::Device> devices;
    // A std::map, so the reference kit_made returns stays valid when further entries are added.
    std::map<std::pair<std::uint32_t, std::uint32_t>, Made> made;
};
using TargetKits = std::map<std::pair<std::uint32_t, std::string>, TargetKit, std::less<>>;

// Comparing bits gives a strict order for every float, NaN included, which a map key needs;
// comparing the floats themselves would not. It also means only exactly equal inputs share an
// entry.
std::pair<std::uint32_t, std::uint32_t> made_key(float life_scale, float ratio) {
    return {std::bit_cast<std::uint32_t>(life_scale), std::bit_cast<std::uint32_t>(ratio)};
}

// Only these two kinds receive armour, a shield and devices.
bool is_unit(std::uint32_t kind) { return kind == kBuildingKind || kind == kRobotKind; }

// Yields one entry per kept part in the kit's order, because place_target pairs lives[k] with
// parts[k].
std::vector<PartLife> kit_lives(Assembly& assembly, const TargetKit& kit, std::uint32_t kind, float life_scale,
                                float ratio) {
    std::vector<PartLife> lives;
    lives.reserve(kit.parts.size());
    for (const TargetKit::Part& part : kit.parts)
        lives.push_back(build_part_life(assembly, (*kit.rows)[part.row], part.entry->mesh, life_scale, ratio,
                                        kind == kBuildingKind));
    return lives;
}

// The kit of the object's type, made in the order the assembly's resources were always asked for.
TargetKit make_target_kit(Assembly& assembly, const formats::MissionObject& object, float life_scale, float ratio) {
    const std::uint32_t kind = object.kind;
    TargetKit kit;
    if (is_unit(kind)) {
        const auto armours = unit_components(assembly, kind, object.type_name, {kArmourComponent});
        // When several components match, the last one decides.
        if (!armours.empty()) kit.armour = std::array<float, 2>{armours.back().component.values[1], armours.back().component.values[2]};
    }
    kit.rows = shared_parts(assembly, kind, object.type_name);
    const std::vector<PartRow>& rows = *kit.rows;
    TargetKit::Made made;
    // Maps a row to its index among the kept parts. If the second of three rows has no model, this
    // ends as 0, empty, 1.
    std::vector<std::optional<std::size_t>> slot_of;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const PartRow& row = rows[r];
        // Added before the model is looked up, so that a skipped row still takes an entry and
        // later rows keep their numbering.
        slot_of.emplace_back();
        MeshHandle entry = assembly_mesh(assembly, row.mesh);
        if (!entry) {
            // Said once per model file: every object of the type stands without that part.
            const std::string file = row.mesh.library + "/" + row.mesh.member;
            if (!skipped_file(assembly, file)) {
                std::string why = "the part " + row.name + " of " + object.type_name + " has no model there";
                formats::log_skipped(file, why);
                assembly.skipped.insert_or_assign(platform::ascii_lower(file), std::move(why));
            }
            continue;
        }
        // The index this part will get, read before it is appended.
        const std::size_t kept = kit.parts.size();
        if (kept == 0) kit.death_ms = own_death_ms(assembly, row.name);
        TargetKit::Part part;
        made.lives.push_back(build_part_life(assembly, row, entry->mesh, life_scale, ratio, kind == kBuildingKind));
        part.portals = mesh_portal_flags(entry->mesh);
        // A host is found only when the parent row comes earlier, since slot_of knows just the
        // rows handled so far. A parent without a model or a negative node leaves the part with no
        // host.
        if (row.parent >= 0 && static_cast<std::size_t>(row.parent) < r && slot_of[static_cast<std::size_t>(row.parent)] &&
            row.node >= 0)
            part.host = sim::NodeRef{*slot_of[static_cast<std::size_t>(row.parent)], static_cast<std::uint64_t>(row.node)};
        slot_of[r] = kept;
        part.row = r;
        part.entry = std::move(entry);
        kit.parts.push_back(std::move(part));
        if (const auto records = read_part_ndp(assembly, row.name))
            for (std::size_t k = 0; k < records->size(); ++k)
                if ((*records)[k].first_word & 0x70) kit.gear.emplace_back(kept, k);
    }
    // The caller stores this empty kit too, so later objects of the type are refused without
    // asking for the resources again.
    if (kit.parts.empty()) return kit;
    kit.aim = aim_sphere(assembly, rows);
    kit.agent = agent_sphere(assembly, rows);
    if (kind == kBuildingKind) kit.construction = construction_shape(assembly, object, rows);
    if (is_unit(kind)) {
        made.shield = unit_shield(assembly, kind, object.type_name, ratio);
        for (const ControllerComponent& c : controller_components(assembly, kind, object.type_name)) {
            // Components number their part by row, so one whose row has no model is dropped here.
            if (c.part >= slot_of.size() || !slot_of[c.part]) continue;
            const std::size_t k = *slot_of[c.part];
            const auto& host = kit.parts[k].host;
            // A component at node 0 of a hosted part is moved to the node that carries the part.
            // If part 2 sits on node 5 of part 0, its node 0 becomes (0, 5), while its node 3
            // stays (2, 3).
            kit.devices.push_back({c.type_id, c.node == 0 && host ? *host : sim::NodeRef{k, c.node}});
        }
    }
    // The first object's lives and shield were made along with the kit, so its own kit_made call
    // finds them ready.
    kit.made.emplace(made_key(life_scale, ratio), std::move(made));
    return kit;
}

// Looks up the lives and shield for this exact pair of scale and ratio and makes them on first
// use. Objects of one type with different scales therefore share the kit but not the lives.
const TargetKit::Made& kit_made(TargetKit& kit, Assembly& assembly, const formats::MissionObject& object,
                                float life_scale, float ratio) {
    const auto key = made_key(life_scale, ratio);
    auto it = kit.made.find(key);
    if (it == kit.made.end()) {
        TargetKit::Made made;
        made.lives = kit_lives(assembly, kit, object.kind, life_scale, ratio);
        if (is_unit(object.kind)) made.shield = unit_shield(assembly, object.kind, object.type_name, ratio);
        it = kit.made.emplace(key, std::move(made)).first;
    }
    return it->second;
}

// Returns false when no part has a model or no node has a sphere. Both tests come before the first
// append, so a refused object leaves the battle's lists untouched.
bool place_target(Battle& battle, Assembly& assembly, TargetKits& kits, const std::vector<formats::Clan>& clans,
                  const formats::MissionObject& object, std::uint64_t id, std::optional<std::int64_t> player_clan,
                  float level_ratio) {
    const float s = formats::object_scale(object);
    const Pose pose = object_pose(object);
    const float ratio = object_level_ratio(clans, object, player_clan, level_ratio);
    const std::uint32_t kind = object.kind;
    // Life grows with volume: an object at scale 2 gets a life scale of 8.
    const float life_scale = s * s * s;

    // Searched before building, because the arguments of emplace would otherwise make a whole kit
    // for a type already known.
    auto found = kits.find(std::pair<std::uint32_t, std::string>(kind, object.type_name));
    if (found == kits.end())
        found = kits.emplace(std::pair<std::uint32_t, std::string>(kind, object.type_name),
                             make_target_kit(assembly, object, life_scale, ratio))
                    .first;
    TargetKit& kit = found->second;
    if (kit.parts.empty()) return false;
    const TargetKit::Made& made = kit_made(kit, assembly, object, life_scale, ratio);

    sim::Target target;
    std::vector<std::vector<std::optional<formats::Explosion>>> explosions;
    std::vector<std::vector<std::string>> wears;
    std::vector<MeshHandle> meshes;
    // The box starts inside out, so the first sphere sets both corners. If it is still inside out
    // after the loop, no sphere was found.
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    target.parts.reserve(kit.parts.size());
    explosions.reserve(kit.parts.size());
    wears.reserve(kit.parts.size());
    meshes.reserve(kit.parts.size());
    for (std::size_t k = 0; k < kit.parts.size(); ++k) {
        const TargetKit::Part& kit_part = kit.parts[k];
        const MeshHandle& entry = kit_part.entry;
        meshes.push_back(entry);
        const formats::Mesh& mesh = entry->mesh;
        sim::Part part;
        part.mesh = shared_mesh(entry);  // the one loaded mesh, shared: nothing changes a mesh after loading
        part.scale = s;
        part.nodes = placed_node_poses(entry->node_poses, (*kit.rows)[kit_part.row].pose, s, pose);
        for (std::size_t i = 0; i < part.nodes.size(); ++i) {
            if (const formats::MeshPart* sphere = node_sphere(mesh, i)) {
                // The centre is scaled by hand because the node poses hold scaled offsets but do
                // not scale the points they are applied to.
                const glm::vec3 c = to_f32(formats::apply_pose(part.nodes[i], glm::dvec3(s * sphere->centre)));
                const float radius = s * sphere->radius;
                lo = glm::min(lo, c - radius);
                hi = glm::max(hi, c + radius);
            }
        }
        const PartLife& life = made.lives[k];
        part.life = life.life;
        // The armour goes onto this target's copy; the kit's life stays as made for the next
        // object.
        if (part.life) part.life->armour = kit.armour;
        explosions.push_back(life.explosions);
        part.portals = kit_part.portals;
        part.host = kit_part.host;
        target.parts.push_back(std::move(part));
        wears.push_back(entry->wea.names);
    }
    if (hi.x < lo.x) return false;
    target.gear = kit.gear;

    target.centre = (lo + hi) * 0.5f;
    // Half the box's diagonal, so the sphere encloses the box: sides of 2, 3 and 6 have a diagonal
    // of 7 and give a radius of 3.5.
    target.radius = glm::length(hi - lo) * 0.5f;
    target.position = object.position;
    target.aim = to_f32(formats::apply_pose(pose, glm::dvec3(s * kit.aim.centre)));
    target.aim_radius = kit.aim.radius * s;
    if (kit.agent)
        target.agent_sphere = {to_f32(formats::apply_pose(pose, glm::dvec3(s * kit.agent->centre))), kit.agent->radius * s};
    else
        target.agent_sphere = {object.position, 0.0f};
    if (kit.construction)
        target.construction =
            sim::Sphere{to_f32(formats::apply_pose(pose, glm::dvec3(s * kit.construction->first))), kit.construction->second};
    if (is_unit(kind)) {
        target.shield = made.shield;
        target.devices = kit.devices;
    }
    target.level_ratio = ratio;
    target.alive = true;
    target.life_update.scenery = kind == 2 || kind == 3;

    // These seven lists share one index per target, so they must be appended together with no way
    // out in between.
    battle.combat.targets.push_back(std::move(target));
    battle.objects.push_back(id);
    battle.explosions.push_back(std::move(explosions));
    battle.wears.push_back(std::move(wears));
    battle.placed_kinds.push_back(kind);
    battle.meshes.push_back(std::move(meshes));
    battle.death_ms.push_back(kit.death_ms);
    return true;
}

}  // namespace

// Places one object with kits of its own, which last only for this call; the type's resources are
// asked for again each time.
bool battle_setup(Battle& battle, Assembly& assembly, const std::vector<formats::Clan>& clans,
                  const formats::MissionObject& object, std::uint64_t id, std::optional<std::int64_t> player_clan,
                  float level_ratio) {
    TargetKits kits;
    return place_target(battle, assembly, kits, clans, object, id, player_clan, level_ratio);
}

// The hero object supplies the player's clan but gets no target itself. Without a valid hero index
// there is no player clan, and every level ratio comes out as 1.
Battle build_battle(Assembly& assembly, const formats::MissionData& mission, std::optional<std::size_t> hero_object,
                    float level_ratio) {
    Battle battle;
    std::optional<std::int64_t> player_clan;
    if (hero_object && *hero_object < mission.objects.size())
        player_clan = formats::object_clan_id(mission.objects[*hero_object]);
    TargetKits kits;  // objects of one type share their type's work
    // Room for every object at once: the lists are not moved as they grow.
    const std::size_t most = mission.objects.size();
    battle.combat.targets.reserve(most);
    battle.objects.reserve(most);
    battle.explosions.reserve(most);
    battle.wears.reserve(most);
    battle.placed_kinds.reserve(most);
    battle.meshes.reserve(most);
    battle.death_ms.reserve(most);
    for (std::size_t i = 0; i < mission.objects.size(); ++i) {
        // Ids remain mission indices despite the gap, so they need not match target indices: with
        // the hero at 0, the first target can have id 1 at the earliest.
        if (hero_object && *hero_object == i) continue;
        // The result is not needed: an object that cannot be placed simply adds no entry.
        place_target(battle, assembly, kits, mission.clans, mission.objects[i], i, player_clan, level_ratio);
    }
    return battle;
}

UnitModelBuilder RecordingModelBuilder::builder() {
    return [this](Assembly&, std::uint32_t kind, std::string_view name) -> platform::Result<std::optional<std::uint64_t>> {
        // Recorded before the outcome is chosen, so missing and failing names show up in asked
        // too. A name on both lists fails, and names must match exactly, case included.
        asked.emplace_back(kind, std::string(name));
        if (std::find(failing.begin(), failing.end(), name) != failing.end())
            return platform::fail("cannot build the model of " + std::string(name));
        if (std::find(missing.begin(), missing.end(), name) != missing.end()) return std::nullopt;
        return models++;
    };
}

platform::Result<void> load_battle_models(Battle& battle, Assembly& assembly, const UnitModelBuilder& builder,
                                          SceneModels& scene) {
    for (std::size_t k = 0; k < battle.kinds.size() && k < battle.pools.size(); ++k) {
        // A filled pool is left alone, so the call can be repeated after new kinds are registered
        // without doubling their instances. A kind with no model keeps an empty pool and is asked
        // for again next time.
        if (!battle.pools[k].empty()) continue;
        HV_TRY_ASSIGN(const auto model, builder(assembly, 3, battle.kinds[k].record));
        if (!model) continue;
        for (std::size_t i = 0; i < kRoundPoolSize; ++i) {
            // The size before the append is the new instance's index: with 40 instances already
            // there, the pool receives 40 to 71.
            battle.pools[k].push_back(scene.instances.size());
            scene.instances.push_back({*model, 0, 0, 1.0f, 1});
            // Keeps slots the same length as instances.
            scene.slots.push_back(-1);
        }
    }
    return {};
}

// Rounds take instances in list order and nothing ties a round to one, so the same round may be
// drawn by another instance on the next call.
std::vector<SceneObject> battle_scene_objects(const Battle& battle) {
    std::vector<SceneObject> out;
    std::vector<std::size_t> used(battle.pools.size(), 0);
    for (const sim::Round& round : battle.combat.rounds) {
        if (round.blown || round.kind >= battle.pools.size()) continue;
        const auto k = static_cast<std::size_t>(round.kind);
        // Once a kind's pool is used up, its further rounds fly on without being drawn. A kind
        // with no model has an empty pool and ends here as well.
        if (used[k] >= battle.pools[k].size()) continue;
        const glm::vec3 f = round.forward;
        const glm::vec3 across = glm::cross(f, glm::vec3(0.0f, 0.0f, 1.0f));
        const float length = std::sqrt(across.x * across.x + across.y * across.y + across.z * across.z);
        // A round flying straight up or down has no sideways direction against the z axis: the
        // cross product is zero and dividing by its length would give NaN. The x axis is used
        // instead, also when the length is not finite.
        const glm::vec3 side = std::isfinite(length) && length > 0 ? across * (1.0f / length) : glm::vec3(1.0f, 0.0f, 0.0f);
        const glm::vec3 up = glm::cross(side, f);
        glm::mat4 m(1.0f);
        // The model's x, y and z axes become side, forward and up. A forward of (0, 1, 0) gives
        // side (1, 0, 0) and up (0, 0, 1), the identity rotation.
        m[0] = glm::vec4(side, 0.0f);
        m[1] = glm::vec4(f, 0.0f);
        m[2] = glm::vec4(up, 0.0f);
        m[3] = glm::vec4(round.position, 1.0f);
        out.push_back({battle.pools[k][used[k]++], true, m});
    }
    // Hides what was not handed out, so each pooled instance is reported once per call and one
    // shown earlier does not linger after its round is gone.
    for (std::size_t k = 0; k < battle.pools.size(); ++k)
        for (std::size_t i = used[k]; i < battle.pools[k].size(); ++i) out.push_back({battle.pools[k][i], false, glm::mat4(1.0f)});
    return out;
}

// ---- Round kinds

std::optional<formats::ResourceRef> resource_with_extension(const std::vector<formats::ResourceRef>& resources,
                                                            std::string_view extension) {
    // References lacking a library or a member are passed over; the first complete one with the
    // extension wins.
    for (const formats::ResourceRef& r : resources)
        if (!r.library.empty() && !r.member.empty() && formats::resource_extension(r) == extension) return r;
    return std::nullopt;
}

// Answers the index of a known kind or reads and registers it. Every failing return comes before
// the first append, so a failure leaves the battle unchanged, and it is not remembered: the next
// call tries again.
RoundKindFound battle_round_kind(Battle& battle, Assembly& assembly, std::string_view name) {
    const std::string key = platform::ascii_lower(name);
    if (const auto it = battle.kind_of.find(key); it != battle.kind_of.end()) return {true, it->second};
    if (!assembly.objects) return {};
    const formats::ObjectEntry* object = formats::find_object(*assembly.objects, name);
    if (!object) return {};
    const std::vector<formats::ResourceRef> resources = object->resources;
    const auto ctl = resource_with_extension(resources, "ctl");
    // The controller is required, while the mesh, node records and control points are optional.
    if (!ctl) return {};
    const auto bytes = read_resource_bytes(assembly, *ctl);
    if (!bytes) return {};
    const auto read = formats::read_controller(*bytes, ctl->member);
    if (!read) return {};
    const formats::Controller& controller = *read;
    const auto msh = resource_with_extension(resources, "msh");
    const MeshHandle entry = msh ? assembly_mesh(assembly, *msh) : nullptr;

    sim::RoundKind kind;
    kind.name = std::string(name);
    const auto& t = controller.triples;
    // The third triple is split: its middle number is the top speed and the outer two are the side
    // speeds.
    kind.top_speed = t[2][1];
    kind.side_speed = {t[2][0], t[2][2]};
    kind.acceleration = glm::vec3(t[0][0], t[0][1], t[0][2]);
    kind.turn_rate = glm::vec3(t[3][0], t[3][1], t[3][2]);
    kind.range = controller.bounds[0];
    kind.mode = controller.mode;
    kind.lasts_ms = static_cast<float>(controller.death_ms);
    kind.radius = entry && entry->mesh.bounding_centre ? entry->mesh.bounding_radius : kNoRadius;

    // A record that names no library takes the mesh's library, if the round has a mesh.
    auto explosion_of = [&](const formats::NodeRecord& record) {
        const std::string library = record.library.empty() && msh ? msh->library : record.library;
        return read_explosion_resource(assembly, {library, record.member});
    };
    // The first record describes the round's own hit. Each later record k belongs to mesh node k
    // and is stored at nodes[k - 1].
    if (const auto records = read_part_ndp(assembly, name); records && !records->empty()) {
        kind.hit_points = records->front().node_value;
        kind.hit = explosion_of(records->front());
        for (std::size_t k = 1; k < records->size(); ++k) {
            // The centre stays at the origin when there is no mesh or the node has no sphere.
            sim::RoundNode node{(*records)[k].node_value, explosion_of((*records)[k]), glm::vec3(0.0f)};
            if (entry)
                if (const formats::MeshPart* sphere = node_sphere(entry->mesh, k))
                    node.centre = to_f32(formats::apply_pose(entry->node_poses[k], glm::dvec3(sphere->centre)));
            kind.nodes.push_back(std::move(node));
        }
    }
    const auto slot0 = formats::controller_slot_references(controller, 0);
    // The first reference with 27 in its fourth word decides, with the controller's library
    // filling in for an empty one.
    for (const formats::Reference& r : formats::controller_slot_references(controller, 4))
        if (word(r, 3) == 27) {
            const std::string library = r.resource.library.empty() ? ctl->library : r.resource.library;
            kind.range_end = read_explosion_resource(assembly, {library, r.resource.member});
            break;
        }
    // Walked backwards, so the last matching reference wins. Its words are thousandths: 1500, 0
    // and -250 become 1.5, 0 and -0.25.
    for (auto r = slot0.rbegin(); r != slot0.rend(); ++r)
        if (word(*r, 3) == 12) {
            kind.command = glm::vec3(static_cast<float>(word(*r, 4)) * 0.001f, static_cast<float>(word(*r, 5)) * 0.001f,
                                     static_cast<float>(word(*r, 6)) * 0.001f);
            break;
        }
    for (const formats::Component& c : controller.components)
        if (c.type_id == kSeekerComponent) {
            kind.seeker = sim::Seeker{c.values[0], c.values[1], c.values[2]};
            break;
        }
    // A fallback at the origin, replaced when the mesh's first node has a sphere of its own.
    kind.node_sphere = {glm::vec3(0.0f), kind.radius};
    if (entry)
        if (const formats::MeshPart* sphere = node_sphere(entry->mesh, 0))
            kind.node_sphere = {to_f32(formats::apply_pose(entry->node_poses[0], glm::dvec3(sphere->centre))), sphere->radius};
    // From here on the function must run to its end: the combat's kinds, the battle's kinds and
    // the pools share one index and each gets one entry. The kind is moved away here, so the
    // record below takes its name from the argument.
    battle.combat.kinds.push_back(std::move(kind));

    Loaded loaded;
    loaded.record = std::string(name);
    for (const formats::Reference& r : slot0)
        if (word(r, 3) == 4 && !r.resource.member.empty())
            loaded.effects.push_back({r.resource.member, {word(r, 4), word(r, 5), word(r, 6)}, word(r, 7)});
    if (const auto cpt = resource_with_extension(resources, "cpt"))
        if (const auto cpt_bytes = read_resource_bytes(assembly, *cpt))
            if (auto points = formats::read_control_points(*cpt_bytes, cpt->member)) loaded.points = std::move(*points);
    // The three end lists come from controller slots 2, 3 and 4, in that order.
    for (std::size_t e = 0; e < 3; ++e)
        for (const formats::Reference& r : formats::controller_slot_references(controller, static_cast<std::int32_t>(e + 2))) {
            switch (word(r, 3)) {
            case 8: loaded.ends[e].push_back({2, 1, word(r, 4), 0}); break;
            case 10:
                // Only this variant carries an index, and a negative one drops the action.
                if (word(r, 5) >= 0) loaded.ends[e].push_back({0, 1, word(r, 4), word(r, 5)});
                break;
            // Codes 18 and 19 make the same variant and differ only in the flag, 1 against 0.
            case 18: loaded.ends[e].push_back({1, 1, word(r, 4), 0}); break;
            case 19: loaded.ends[e].push_back({1, 0, word(r, 4), 0}); break;
            default: break;
            }
        }
    loaded.death_ms = static_cast<double>(controller.death_ms);
    loaded.frame_flags = controller.flags;
    if (entry) loaded.wear = entry->wea.names;
    battle.kinds.push_back(std::move(loaded));
    // An empty pool is what load_battle_models takes as still to be filled.
    battle.pools.emplace_back();
    const std::uint64_t index = battle.combat.kinds.size() - 1;
    // Stored under the lower-cased name, so later requests in any case find this kind without
    // reading it again.
    battle.kind_of.emplace(key, index);
    return {true, index};
}

}  // namespace halvore::world
