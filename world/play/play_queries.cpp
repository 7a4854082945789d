/*
 * Answers questions about a running world and its mission data: where effects stand, what ore and
 * power a clan has, which robots are wingmen, how heavy machines are and which surface a ray or a
 * hit meets. Placements follow one path: a vertex or point is scaled by its part, taken into the
 * world by its node's pose, and turned into a position with a facing. Unit ids index several lists
 * that may differ in length, so an id is checked against the list about to be read. Functions
 * given the play state take it as const; the rest work on the effects store, assembly or records
 * passed to them.
 */
#include "world/play/play_queries.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <glm/geometric.hpp>

#include "formats/pose.hpp"
#include "platform/arith.hpp"
#include "platform/panic.hpp"
#include "platform/text.hpp"
#include "sim/hit.hpp"
#include "sim/target_prefetch.hpp"
#include "world/play/play.hpp"
#include "world/play/play_setup.hpp"
#include "world/units/ratings.hpp"
#include "world/play/robot_fire.hpp"

namespace halvore::world {

namespace {

float param_number(const formats::MissionObject& object, std::string_view name) {
    const formats::ObjectParam* p = formats::find_object_param(object, name);
    // A missing parameter reads as 0. Only the first value is used, as an integer or a float
    // according to its own mark.
    if (!p) return 0.0f;
    const formats::ParamValue& v = p->values[0];
    return v.is_integer ? static_cast<float>(v.as_int()) : v.as_float();
}

glm::vec3 turned(const formats::Quat& rotation, glm::dvec3 v) {
    // A pose without translation only turns the vector, which is what a direction needs.
    return glm::vec3(formats::apply_pose(formats::Pose{glm::dvec3(0.0), rotation}, v));
}

}  // namespace

std::map<std::size_t, OreStock> initial_ore_stocks(const formats::MissionData& mission,
                                                   std::span<const std::size_t> objects) {
    std::map<std::size_t, OreStock> stocks;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i] >= mission.objects.size()) continue;
        const formats::MissionObject& o = mission.objects[objects[i]];
        const OreStock s{param_number(o, "CurrentOre"), param_number(o, "MaximumOre")};
        // The key is the position in `objects`, not the mission's object index: with objects {7,
        // 4} and ore in object 4, the key is 1. An object with an amount but no maximum is kept,
        // and one with neither gets no entry.
        if (s.maximum > 0 || s.amount != 0) stocks.emplace(i, s);
    }
    return stocks;
}

std::optional<WorldVertex> mesh_vertex_world(const sim::Part& part, std::size_t vertex) {
    if (!part.mesh || vertex >= part.mesh->positions.size()) return std::nullopt;
    const formats::Mesh& mesh = *part.mesh;
    const std::vector<std::int32_t> nodes = formats::vertex_node_map(mesh);
    // A negative entry means the vertex has no node; it is refused before the cast, which would
    // turn it into a huge index.
    if (vertex >= nodes.size() || nodes[vertex] < 0) return std::nullopt;
    const auto node = static_cast<std::size_t>(nodes[vertex]);
    if (node >= part.nodes.size()) return std::nullopt;
    const formats::Pose& pose = part.nodes[node];
    WorldVertex out;
    // The scale applies in the node's own space, before the pose: a vertex 2 units from the node's
    // origin at scale 1.5 ends 3 units from it. Scaling afterwards would move the node's position
    // too.
    out.position = glm::vec3(formats::apply_pose(pose, glm::dvec3(mesh.positions[vertex] * part.scale)));
    // The normal is turned but neither scaled nor moved. A mesh with fewer normals than positions
    // leaves the default normal for the remaining vertices.
    if (vertex < mesh.normals.size()) out.normal = turned(pose.rotation, mesh.normals[vertex]);
    return out;
}

std::optional<sim::Placement> effect_point_position(const sim::Part& part, const NodeAnchor& anchor) {
    if (anchor.node >= part.nodes.size()) return std::nullopt;
    const formats::Pose& pose = part.nodes[anchor.node];
    // Stands at the node's origin and faces along the node's own y axis, as the pose turns it.
    return sim::placement_facing(glm::vec3(pose.translation), turned(pose.rotation, glm::dvec3(0.0, 1.0, 0.0)), 1.0f);
}

std::optional<sim::Placement> effect_point_position(const sim::Part& part, const VertexAnchor& anchor) {
    std::array<glm::vec3, 3> corners{};
    std::array<glm::vec3, 3> normals{};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto v = mesh_vertex_world(part, anchor.vertices[k]);
        // One corner that cannot be placed fails the whole anchor, since a triangle needs all
        // three.
        if (!v) return std::nullopt;
        corners[k] = v->position;
        normals[k] = v->normal;
    }
    return sim::placement_from_triangle(corners, normals);
}

sim::Placement placement_on_triangle(const std::array<glm::vec3, 3>& corners) {
    // The order of the corners decides the side it faces: (0,0,0), (1,0,0), (0,1,0) gives +z, and
    // swapping the last two gives -z. The position is the mean of the corners.
    const glm::vec3 normal = glm::cross(corners[1] - corners[0], corners[2] - corners[0]);
    return sim::placement_facing((corners[0] + corners[1] + corners[2]) / 3.0f, normal, 1.0f);
}

namespace {

// Visitor with one overload for each kind of anchor. It holds references only, so it must not
// outlive the entry and part it was made from; it is used within a single visit.
struct PlacedOn {
    const BuildingEffects& entry;
    const sim::Part& part;

    std::optional<sim::Placement> operator()(const GunEffect::Node& on) const {
        return effect_point_position(part, NodeAnchor{on.node});
    }
    std::optional<sim::Placement> operator()(const GunEffect::Points& on) const {
        std::array<glm::vec3, 3> corners{};
        for (std::size_t k = 0; k < 3; ++k) {
            if (on.points[k] >= entry.points.size()) return std::nullopt;
            const formats::ControlPoint& point = entry.points[on.points[k]];
            // The point's node is read as signed, so that a negative value is refused before it is
            // used as an index. The three corners may belong to different nodes, each with its own
            // pose.
            const auto node = static_cast<std::int32_t>(point.a[1]);
            if (node < 0 || static_cast<std::size_t>(node) >= part.nodes.size()) return std::nullopt;
            corners[k] = glm::vec3(formats::apply_pose(part.nodes[static_cast<std::size_t>(node)],
                                                       glm::dvec3(point.position * part.scale)));
        }
        return placement_on_triangle(corners);
    }
};

}  // namespace

std::optional<sim::Placement> effect_point_position(const BuildingEffects& entry, const sim::Part& part,
                                                    const EffectAnchor& anchor) {
    return std::visit(PlacedOn{entry, part}, anchor);
}

std::vector<BuildingEffects> assemble_design_parts(Assembly& assembly, std::uint32_t kind, std::string_view type_name,
                                                   std::uint64_t id) {
    const std::vector<PartRow> rows = assemble_parts(assembly, kind, type_name);
    // The two optionals say different things: the outer is none for a row whose mesh does not
    // load, the inner for a real part that has no effects. Merging them would confuse a row that
    // is no part with a part that has nothing to show.
    const auto parts = number_design_parts<std::optional<BuildingEffects>, PartRow>(
        rows, [&](const PartRow& row, std::size_t n) -> std::optional<std::optional<BuildingEffects>> {
            if (!assembly_mesh(assembly, row.mesh)) return std::nullopt;
            return part_building_effects(assembly, id, n, row);
        });
    std::vector<BuildingEffects> out;
    // Only parts with effects come out, so a position in the result is not a part number.
    for (const auto& part : parts)
        if (part) out.push_back(*part);
    return out;
}

std::vector<BuildingEffects> collect_object_parts(std::uint64_t first, std::uint64_t end,
                                                  std::span<const std::size_t> objects,
                                                  const formats::MissionData& mission, Assembly& assembly) {
    constexpr std::uint32_t kLastPartKind = 3;
    std::vector<BuildingEffects> out;
    // The records of one type differ only in their object: each type's are made once.
    std::map<std::pair<std::uint32_t, std::string>, std::vector<BuildingEffects>> of_type;
    // The range ends before `end` and also stops at the end of the list, so `end` may lie beyond
    // it.
    for (std::uint64_t id = first; id < end && id < objects.size(); ++id) {
        if (objects[id] >= mission.objects.size()) continue;
        const formats::MissionObject& object = mission.objects[objects[id]];
        if (object.kind > kLastPartKind) continue;
        std::pair<std::uint32_t, std::string> key(object.kind, object.type_name);
        // The key is moved only after the search has finished with it. The records are made with
        // the id of the first object of the type, which stays in the cached copy.
        auto made = of_type.find(key);
        if (made == of_type.end())
            made = of_type.emplace(std::move(key), assemble_design_parts(assembly, object.kind, object.type_name, id)).first;
        for (const BuildingEffects& entry : made->second) {
            out.push_back(entry);
            // Each copy gets its own object's id: if ids 4 and 9 share a type, the records made
            // for 4 are copied for 9 and their target is set to 9.
            out.back().target = id;
        }
    }
    return out;
}

std::optional<std::pair<std::size_t, std::size_t>> find_in_part_lists(std::span<const std::vector<std::uint32_t>> lists,
                                                                      std::uint32_t wanted, ListWalk& walk) {
    // The loops start from the walk's saved place, so repeated calls with the same walk give one
    // match after another. With lists {5, 7} and {7} and 7 wanted, the calls return (0, 1), then
    // (1, 0), then none. A new search needs a fresh walk.
    for (; walk.list < lists.size(); ++walk.list, walk.index = 0) {
        const auto& list = lists[walk.list];
        for (; walk.index < list.size(); ++walk.index) {
            if (list[walk.index] != wanted) continue;
            const std::pair found{walk.list, walk.index};
            // Stepping past the match keeps the next call from finding it again.
            ++walk.index;
            return found;
        }
    }
    return std::nullopt;
}

std::vector<glm::dvec2> widen_point_lists(std::span<const glm::vec2> first, std::span<const glm::vec2> second) {
    std::vector<glm::dvec2> out;
    out.reserve(first.size() + second.size());
    for (const glm::vec2 p : first) out.emplace_back(p);
    for (const glm::vec2 p : second) out.emplace_back(p);
    return out;
}

namespace {

// The stock that shows as 100 percent; 1125 would show as 25.
constexpr float kFullOre = 4500.0f;

// Halves away from zero; a share that is not a number shows as 0.
std::uint32_t percent(float share) {
    // Clamping comes before scaling, so 1.4 shows as 100 and -0.2 as 0. A share of 0.125 makes
    // 12.5 and shows as 13.
    return platform::saturate_cast<std::uint32_t>(std::round(std::clamp(share, 0.0f, 1.0f) * 100.0f));
}

bool holds_ore(std::uint32_t type_word) { return type_word == kMineWord || type_word == kStorageWord; }

}  // namespace

OreTotals clan_ore_totals(const Play& play, std::int64_t clan) {
    const Economy& economy = play.economy;
    const auto& targets = play.battle.combat.targets;
    float ore = 0;
    for (const Site& site : economy.sites) {
        // The site's target indexes both the units and the combat targets, so it has to fit in
        // each. A site that is dead or belongs to another clan adds nothing.
        if (!holds_ore(site.type_word) || site.target >= play.units.size() || site.target >= targets.size()) continue;
        if (play.units[site.target].clan != clan || !targets[site.target].alive) continue;
        if (const auto it = economy.ore.find(site.target); it != economy.ore.end())
            ore += std::max(0.0f, it->second.amount);
    }
    OreTotals out;
    out.ore = percent(ore / kFullOre);
    float produced = 0;
    for (const auto& [c, power] : economy.power) produced += power.produced;
    // The power figure is the clan's used power as a share of what all clans produce: 60 produced
    // with 15 free, out of 150 in total, shows as 30. When nothing is produced the default stays,
    // which also avoids dividing by zero.
    const auto own = economy.power.find(clan);
    if (produced > 0 && own != economy.power.end())
        out.power = percent((own->second.produced - own->second.free) / produced);
    return out;
}

const formats::Material* LayerMaterials::of(std::size_t layer) {
    const auto& names = play_.ground.landscape.wea1_names;
    if (layer >= names.size()) return nullptr;
    // The cache follows the landscape's list of names in length, so every layer that passes the
    // check above has a slot.
    if (found_.size() != names.size()) found_.resize(names.size());
    auto& slot = found_[layer];
    // An empty slot means not looked up yet; a slot holding null means the material was searched
    // for and not found. Misses are therefore not searched again.
    if (!slot) slot = formats::find_material(play_.materials, names[layer]);
    return *slot;
}

SurfaceSet object_surface_material(const Play& play, const sim::Hit& hit) {
    // The cache lasts for this one call. A caller with many hits should share one through the
    // other overload.
    LayerMaterials materials(play);
    return object_surface_material(play, hit, materials);
}

SurfaceSet object_surface_material(const Play& play, const sim::Hit& hit, LayerMaterials& materials) {
    SurfaceSet set{};
    const formats::Landscape& land = play.ground.landscape;
    // A face index past the triangles counts as no face, and the hit's solid is then tried
    // instead.
    const formats::LandTriangle* face =
        hit.face && *hit.face < land.triangles.size() ? &land.triangles[*hit.face] : nullptr;
    if (face) {
        // Only the face's first layer decides the surface. The limit on the kind also keeps the
        // index inside the set.
        if (const formats::Material* m = materials.of(face->layers[0]))
            if (m->surface_kind < kSurfaceKinds) set[m->surface_kind] = true;
    } else if (hit.solid) {
        const auto& standing = play.ground.standing;
        const auto [solid, index] = *hit.solid;
        if (solid < standing.size() && index < standing[solid].faces.size())
            if (const auto kind = standing[solid].faces[index].surface; kind && *kind < kSurfaceKinds) set[*kind] = true;
    }
    // Only a land face can set this flag; for a solid it is false.
    set[kNoFootingFlag] = face && (face->flags & sim::kNoFootingFace) != 0;
    return set;
}

bool object_has_open_part(const Play& play, std::uint64_t id) {
    const auto& targets = play.battle.combat.targets;
    // One part with a life is enough. The buildings are searched only when the target gives no
    // answer, and there doors, a pod, fitted items or a running item with channels count.
    if (id < targets.size())
        for (const sim::Part& part : targets[id].parts)
            if (part.life) return true;
    const auto animated = [](const sim::Item& item) { return !item.channels.empty(); };
    return std::any_of(play.buildings.begin(), play.buildings.end(), [&](const Building& b) {
        return b.target == id && (!b.doors.empty() || b.pod || !b.fitted.empty() ||
                                  std::any_of(b.running.begin(), b.running.end(), animated));
    });
}

namespace {

}  // namespace

std::vector<std::size_t> collect_player_robot_indices(const Play& play) {
    const auto& targets = play.battle.combat.targets;
    std::vector<std::size_t> out;
    // The result follows the order of the listed targets, which fixes the wingmen's digits in the
    // menu. The values are positions in `robots`, not unit ids, so they hold only while that list
    // keeps its order.
    for (const std::uint64_t id : play.targets.listed) {
        if (id >= play.units.size() || play.units[id].clan != play.player_clan) continue;
        const auto robot = std::find_if(play.robots.begin(), play.robots.end(),
                                        [&](const auto& entry) { return entry.first == id; });
        if (robot == play.robots.end() || id >= targets.size() || !targets[id].alive) continue;
        out.push_back(static_cast<std::size_t>(robot - play.robots.begin()));
    }
    return out;
}

std::vector<std::size_t> collect_listed_units(std::span<const std::uint64_t> chosen, std::span<const std::size_t> wingmen) {
    std::vector<std::size_t> out;
    // The choice holds positions in the wingman list: {0, 2} with wingmen {5, 8, 9} gives {5, 9}.
    // A position past the end, as when the list has become shorter, is skipped.
    for (const std::uint64_t c : chosen)
        if (c < wingmen.size()) out.push_back(wingmen[c]);
    return out;
}

std::vector<std::uint64_t> collect_group_members(std::span<const std::uint64_t> chosen, std::span<const std::size_t> wingmen,
                                                 std::span<const std::pair<std::uint64_t, Robot>> robots) {
    std::vector<std::uint64_t> out;
    // Goes one step further than the robot positions, to the unit ids: choice {1} with wingmen {5,
    // 8} gives the id stored with robot 8.
    for (const std::uint64_t c : chosen)
        if (c < wingmen.size() && wingmen[c] < robots.size()) out.push_back(robots[wingmen[c]].first);
    return out;
}

std::vector<std::uint64_t> radar_marked_units(const Play& play) {
    return collect_group_members(play.selector.chosen, collect_player_robot_indices(play), play.robots);
}

bool unit_name_available(std::span<const std::string> prefixes, const DesignRater& rater,
                         const formats::UnitDefinition* definition) {
    if (!definition) return false;
    const auto root = build_part_tree(*definition);
    if (!root) return false;
    for (const std::string& prefix : prefixes)
        if (platform::ascii_istarts_with(root->name, prefix)) return design_cost(rater, *root).available;
    return false;
}

std::array<float, 3> machine_heft(const Robot& robot, const sim::Target* target) {
    // The power step leaves the machine its powered share: the detection's level times its node's health.
    if (!robot.power) return heft_totals(robot.heft, target, nullptr, 1.0f);
    return heft_totals(robot.heft, target, &*robot.power, robot.powered_share);
}

namespace {

// Calls put(id, heft) for every robot, then every emplacement, whose id `wanted` takes.
// The heft reads each machine's nodes and its target's lives, each block found through the one
// before: they are asked for some machines ahead.
template <class Wanted, class Put>
void each_device_heft(const Play& play, Wanted wanted, Put put) {
    const auto& targets = play.battle.combat.targets;
    // Robots come first, so if an id stood in both lists, a `put` that assigns would keep the
    // emplacement's heft.
    for (const auto* list : {&play.robots, &play.emplacements}) {
        // The bound is checked before the id is read, so looking ahead near the end of a list does
        // nothing.
        const auto wanted_at = [&](std::size_t k) { return k < list->size() && wanted((*list)[k].first); };
        const auto target_at = [&](std::size_t k) -> const sim::Target* {
            const std::uint64_t id = (*list)[k].first;
            return id < targets.size() ? &targets[id] : nullptr;
        };
        for (std::size_t k = 0; k < list->size(); ++k) {
            // Three stages prepare each machine: at 12 ahead the heads of its node list and
            // target, at 8 the nodes and part lives found through those heads, at 4 the life nodes
            // found through the lives. Machine 20 is thus prepared at steps 8, 12 and 16 and
            // reckoned at 20. The order matters, because each stage reads what the one before
            // asked for. The first machines of a list miss some stages, which costs time but does
            // not change the result.
            if (wanted_at(k + 12)) {
                __builtin_prefetch(&(*list)[k + 12].second.heft.nodes);
                if (const sim::Target* t = target_at(k + 12)) sim::prefetch_target_head(*t);
            }
            if (wanted_at(k + 8)) {
                const auto& nodes = (*list)[k + 8].second.heft.nodes;
                if (!nodes.empty()) sim::prefetch_lines(nodes.data(), nodes.data() + nodes.size());
                if (const sim::Target* t = target_at(k + 8)) sim::prefetch_parts_lives(*t);
            }
            if (wanted_at(k + 4))
                if (const sim::Target* t = target_at(k + 4)) sim::prefetch_life_nodes(*t);
            const auto& [id, robot] = (*list)[k];
            if (wanted(id)) put(id, machine_heft(robot, id < targets.size() ? &targets[id] : nullptr));
        }
    }
}

}  // namespace

ObjectWeights device_heft_by_unit(const Play& play) {
    ObjectWeights out;
    each_device_heft(play, [](std::uint64_t) { return true; },
                     [&](std::uint64_t id, const std::array<float, 3>& heft) { out[id] = heft; });
    return out;
}

DenseWeights device_heft_below(const Play& play, std::uint64_t n) {
    DenseWeights out(n);
    // The result has room for ids below n only, so the filter has to refuse the others before they
    // are written. Ids without a machine keep the initial value.
    each_device_heft(play, [n](std::uint64_t id) { return id < n; },
                     [&](std::uint64_t id, const std::array<float, 3>& heft) { out[id] = heft; });
    return out;
}

bool attach_effect_to_node(Fx& fx, const Owner& owner, std::string_view effect, const sim::Part& part,
                           std::size_t node, const EffectPoint& point, double start_ms) {
    if (node >= part.nodes.size()) return false;
    const formats::Pose& pose = part.nodes[node];
    // The pose is read once, here: the placement is a copy and does not follow the node by itself.
    const glm::vec3 at(formats::apply_pose(pose, glm::dvec3(point.position * part.scale)));
    const sim::Placement placement =
        sim::placement_facing(at, turned(pose.rotation, glm::dvec3(0.0, 1.0, 0.0)), 1.0f);
    // The effect's size is the part's scale times the point's: 2 and 0.5 give 1. False can also
    // come from here, when the effect has no template.
    return spawn_effect(fx, owner, effect, placement, part.scale * point.size, start_ms, false, 0);
}

glm::vec3 kind_vertex_world(const Loaded& kind, std::int32_t point, glm::vec3 origin, glm::vec3 forward) {
    // A point that is negative or out of range stands at the origin itself, so callers get a
    // position in every case.
    if (point < 0 || static_cast<std::size_t>(point) >= kind.points.size()) return origin;
    // Only the position and forward direction of this round are filled in; it serves as the frame
    // for turning a local point into a world one.
    sim::Round frame;
    frame.position = origin;
    frame.forward = forward;
    return sim::round_local_point(frame, kind.points[static_cast<std::size_t>(point)].position);
}

sim::Placement kind_triangle_placement(const Loaded& kind, const std::array<std::int32_t, 3>& points,
                                       glm::vec3 origin, glm::vec3 forward) {
    std::array<glm::vec3, 3> corners{};
    // A corner with a bad index falls on the origin, so unlike a building's anchor this cannot
    // come back empty.
    for (std::size_t k = 0; k < 3; ++k) corners[k] = kind_vertex_world(kind, points[k], origin, forward);
    return placement_on_triangle(corners);
}

// ---- Surfaces under a ray

std::optional<std::uint8_t> part_surface_under_ray(const Play& play, std::uint64_t id, std::size_t part,
                                                   glm::vec3 start, glm::vec3 end) {
    const sim::Target* target = sim::target_at(play.battle.combat, id);
    if (!target || part >= target->parts.size()) return std::nullopt;
    const sim::Part& p = target->parts[part];
    std::span<const std::string> names;
    const bool hero = id == sim::hero_index(play.battle.combat);
    // A unit covered by the wear lists uses the names of its own part, and the names stay empty
    // when its list has no entry for that part. The hero's names come from the mesh of his body's
    // part, which works because his target's parts have the same indices.
    if (!hero && id < play.battle.wears.size()) {
        if (part < play.battle.wears[id].size()) names = play.battle.wears[id][part];
    } else if (part < play.hero.robot.parts.size() && play.hero.robot.parts[part].mesh) {
        names = play.hero.robot.parts[part].mesh->wea.names;
    }
    if (!p.mesh) return std::nullopt;
    // The ray is tested against the nodes as they are posed now. The node hit leads to a surface
    // name and the name to a material; a gap at any step gives none, which means unknown, not a
    // default surface.
    const auto hit = sim::ray_hit_nodes(*p.mesh, p.nodes, p.scale, start, end, 0, p);
    if (!hit) return std::nullopt;
    const auto name = hit_surface_name(p, *hit, names);
    if (!name) return std::nullopt;
    const formats::Material* material = formats::find_material(play.materials, *name);
    if (!material) return std::nullopt;
    return material->surface_kind;
}

}  // namespace halvore::world

// ---- List conversions for the records built from a mission

namespace halvore::world {

std::vector<ReferenceRow> substitute_references(std::span<const ReferenceRow> rows,
                                                std::span<const std::optional<TableReference>> table) {
    std::vector<ReferenceRow> out(rows.begin(), rows.end());
    for (ReferenceRow& row : out) {
        // Each row is replaced at most once, and a new index is not looked up again: if entry 3
        // has id 1, row 3 becomes 1 and entry 1 is not applied to it. Rows that already have a
        // reference, or have no entry, pass through unchanged, so the count and order stay.
        if (row.reference || row.index >= table.size() || !table[row.index]) continue;
        const TableReference& entry = *table[row.index];
        row.index = entry.id;
        row.reference = entry.reference;
    }
    return out;
}

std::vector<BuildingListRecord> building_records(std::span<const MissionBuildingEntry> entries) {
    std::vector<BuildingListRecord> out;
    out.reserve(entries.size());
    for (const MissionBuildingEntry& entry : entries) {
        BuildingListRecord record;
        record.entry = entry;
        // Negative units are left out of the record's own list but remain in the copied entry: {4,
        // -1, 7} gives {4, 7}. The test comes before the cast, which would make -1 a huge id.
        for (const std::int64_t unit : entry.units)
            if (unit >= 0) record.units.push_back(static_cast<std::uint64_t>(unit));
        out.push_back(std::move(record));
    }
    return out;
}

void building_controller_ids(std::span<BuildingListRecord> records, std::span<const std::int32_t> controller_ids) {
    for (BuildingListRecord& record : records) {
        // An entry outside the list stops the program instead of being skipped. An id that is
        // present but negative is an ordinary case and leaves the record without a controller.
        if (record.entry.controller >= controller_ids.size())
            platform::panic("a building's controller entry outside the controller list");
        const std::int32_t id = controller_ids[record.entry.controller];
        record.controller_id = id >= 0 ? std::optional(id) : std::nullopt;
    }
}

std::vector<std::pair<std::filesystem::path, std::string>> step_briefing(sim::BriefingState& briefing,
                                                                     const FolderCfg* sounds, double now) {
    // The step comes first, because the files returned are those of the cues the briefing holds
    // after it.
    sim::step_briefing_state(briefing, now);
    return briefing_cue_files(briefing.cues, sounds);
}

formats::MissionObject made_mission_object(std::uint32_t kind, std::string_view type_path, std::int32_t logical,
                                           glm::vec3 position, float yaw, std::int64_t clan, std::uint32_t type_word) {
    formats::MissionObject object;
    object.kind = kind;
    object.type_name = std::string(type_path);
    // The sign is kept as bits: -1 is stored as 4294967295, and casting back to a signed 32-bit
    // value restores it.
    object.logical_id = static_cast<std::uint32_t>(logical);
    object.position = position;
    object.yaw = yaw;
    object.scale = glm::vec3(1.0f);
    const auto integer = [](std::string name, std::uint32_t bits) {
        // The first value is marked as an integer and the other two stay empty, the same form that
        // param_number reads.
        return formats::ObjectParam{.kind = 1, .values = {formats::ParamValue{true, bits}, {}, {}}, .name = std::move(name)};
    };
    // The clan is cut to its low 32 bits, so -1 is stored with all bits set.
    object.params = {integer("ClanID", static_cast<std::uint32_t>(clan)), integer("Type", type_word)};
    return object;
}

}  // namespace halvore::world
