/*
 * Decides whether a building can be put down at a position and yaw, and supplies the geometry for
 * that answer. check_building_site turns a type word into a definition path through its build
 * scheme, fetches that path's outline and exits, and runs the tests until one fails. Outlines and
 * exits stay in the definition's own frame; each test turns them by the yaw and moves them to the
 * site itself. The two caches in play.construction are filled by the first query of a path, which
 * is why even a plain question needs a mutable Play.
 */
#include "world/bases/sites.hpp"

#include <algorithm>
#include <cmath>

#include "formats/basement.hpp"
#include "formats/hallway.hpp"
#include "formats/mesh.hpp"
#include "formats/pose.hpp"
#include "platform/math.hpp"
#include "platform/text.hpp"
#include "sim/navigation.hpp"
#include "sim/path.hpp"
#include "world/bases/cdt.hpp"
#include "world/play/build_orders.hpp"
#include "world/play/play.hpp"
#include "world/units/assembly.hpp"

namespace halvore::world {

namespace {

constexpr std::uint32_t kMineKind = 0x80000004;
constexpr float kLodeReach = 20.0f;
constexpr float kContactLimit = 100000.0f;
// Lowest result of triangulate_outline that passes as level; a site scoring 0.85 passes without
// the route test and fails with it.
constexpr float kLevelWithRoute = 0.88f;
constexpr float kLevelWithoutRoute = 0.80f;

// Counter-clockwise turn about the origin: (1, 0) at a yaw of a quarter circle becomes (0, 1).
glm::vec2 turned(glm::vec2 p, float yaw) {
    const float c = platform::math::cos(yaw), s = platform::math::sin(yaw);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

// Height is ignored, so (0, 0, 50) and (3, 4, 0) are 5 apart.
float planar_distance(glm::vec3 a, glm::vec3 b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }

// The pointer leads into `rows`, so the vector has to outlive it; null when no row has parent -1.
const PartRow* root_row(const std::vector<PartRow>& rows) {
    const auto root = std::find_if(rows.begin(), rows.end(), [](const PartRow& r) { return r.parent == -1; });
    return root == rows.end() ? nullptr : &*root;
}

// Follows the definition's root part to its "bas" resource, and a break anywhere in that chain
// gives an empty outline. With a single ring, `outer` stays empty: footprint_circle can still work
// from the inner ring, but level_ground refuses the site.
PlanOutline read_outline(Assembly& assembly, std::string_view path) {
    const auto rows = shared_parts(assembly, kBuildingKind, path);
    const PartRow* root = rows ? root_row(*rows) : nullptr;
    if (!root || !assembly.objects) return {};
    const formats::ObjectEntry* entry = formats::find_object(*assembly.objects, root->name);
    if (!entry) return {};
    const auto resource = formats::find_object_resource(*assembly.objects, entry, "bas", 0);
    if (!resource) return {};
    const auto bytes = read_resource_bytes(assembly, *resource);
    if (!bytes) return {};
    auto rings = formats::read_basement(*bytes, resource->member);
    if (!rings || rings->empty()) return {};
    PlanOutline outline;
    outline.inner = std::move((*rings)[0].points);
    if (rings->size() > 1) outline.outer = std::move((*rings)[1].points);
    return outline;
}

// No value means the hallway could not be used; an empty list means it was read but has no exit
// vertex. check_building_site treats the two differently, so they must not be merged.
std::optional<std::vector<glm::vec3>> read_exits(Assembly& assembly, std::string_view path) {
    const auto rows = shared_parts(assembly, kBuildingKind, path);
    const PartRow* root = rows ? root_row(*rows) : nullptr;
    if (!root) return std::nullopt;
    const auto bytes = read_resource_bytes(assembly, root->mesh);
    if (!bytes) return std::nullopt;
    const auto hallway = formats::read_hallway(*bytes, root->mesh.member);
    if (!hallway || hallway->vertices.empty()) return std::nullopt;
    const auto mesh = shared_mesh(assembly_mesh(assembly, root->mesh));
    if (!mesh) return std::nullopt;
    std::vector<glm::vec3> exits;
    for (const formats::Vertex& v : hallway->vertices) {
        // The lowest flag bit marks an exit. The joint index comes from the hallway but selects a
        // node of the mesh, so it is checked against the node count first.
        if ((v.flags & 1u) == 0 || v.joint >= mesh->nodes.size()) continue;
        const formats::Pose pose = formats::compose_poses(root->pose, formats::node_model_pose(*mesh, v.joint));
        exits.push_back(glm::vec3(formats::apply_pose(pose, glm::dvec3(v.position))));
    }
    return exits;
}

// A route from the builder to the site: false only when a plan was made and found none. The
// ghost asks every frame, so the plan draws from a copy of the walking generator and leaves the
// world's own untouched.
bool builder_has_route(const Play& play, std::uint64_t builder, glm::vec3 to) {
    const auto& targets = play.battle.combat.targets;
    // Whatever cannot be judged counts as having a route: an unknown builder, one that is no
    // robot, or a world without navigation. A flyer needs none either, unless its trail is on.
    if (builder >= targets.size() || !play.navigation) return true;
    const Robot* robot = find_robot(play, builder);
    if (!robot || (robot->flyer && !robot->trail.on)) return true;
    std::uint32_t seed = play.walk_seed;
    const sim::RandomSource random(seed);
    return sim::route_from_point(*play.navigation, targets[builder].position, to, {}, std::nullopt,
                                 sim::kRouteClearance, robot->size_class, random)
        .has_value();
}

// Both circles already include their margins. A placed radius of 12 + 5 and a site radius of 8 +
// 10 need centres at least 35 apart; exactly 35 passes. The ids are copied first because the
// circle lookup takes Play as mutable.
bool clear_of_placed_buildings(Play& play, const FootCircle& site) {
    const auto& targets = play.battle.combat.targets;
    std::vector<std::uint64_t> ids;
    for (const auto& entry : play.construction.placements) ids.push_back(entry.first);
    for (const std::uint64_t id : ids) {
        if (id >= targets.size() || !targets[id].alive) continue;
        if (id < play.deleted.size() && play.deleted[id]) continue;
        const auto circle = placed_building_circle(play, id);
        if (circle && planar_distance(circle->centre, site.centre) < circle->radius + site.radius) return false;
    }
    return true;
}

// The comparisons are strict, so a circle that just touches the map's edge is refused.
bool inside_map(const sim::Ground& ground, const FootCircle& site) {
    const glm::vec3 w = site.centre;
    const float r = site.radius;
    return w.y + r < ground.bounds_max.y && w.y - r > ground.bounds_min.y && w.x - r > ground.bounds_min.x &&
           w.x + r < ground.bounds_max.x;
}

// An empty exit list passes, as does a world without navigation.
bool exits_open(const Play& play, std::span<const glm::vec3> exits, glm::vec3 at, float yaw) {
    if (!play.navigation) return true;
    return std::all_of(exits.begin(), exits.end(), [&](glm::vec3 e) {
        const glm::vec2 p = turned({e.x, e.y}, yaw) + glm::vec2(at.x, at.y);
        return sim::areal_open_at(*play.navigation, p.x, p.y);
    });
}

// Lays the outer ring on the terrain, sets the inner ring flat at that ring's mean height, and
// lets triangulate_outline rate the surface between the two.
bool level_ground(const Play& play, const PlanOutline& outline, glm::vec3 at, float yaw, bool with_route) {
    const std::vector<glm::vec3> ground = place_points_on_ground(outline.outer, {at.x, at.y}, yaw, play.ground);
    // place_points_on_ground drops points that have no ground below them, so a shorter result
    // means part of the base hangs over nothing.
    if (ground.empty() || ground.size() < outline.outer.size()) return false;
    float sum = 0;
    for (const glm::vec3& g : ground) sum += g.z;
    const float h = sum / static_cast<float>(ground.size());
    std::vector<glm::vec3> inner;
    inner.reserve(outline.inner.size());
    for (const glm::vec3& p : outline.inner) {
        const glm::vec2 q = turned({p.x, p.y}, yaw) + glm::vec2(at.x, at.y);
        inner.emplace_back(q.x, q.y, h);
    }
    const float f = triangulate_outline(inner, ground);
    return f >= (with_route ? kLevelWithRoute : kLevelWithoutRoute);
}

}  // namespace

// The centre is the middle of the bounding box and the radius reaches the farthest point: corners
// (0, 0) and (6, 8) give centre (3, 4) and radius 5, or 15 with a margin of 10. The radius is
// measured before turning, which a rotation does not change. The centre is turned about the
// definition's origin, so it may lie away from `position`.
std::optional<FootCircle> footprint_circle(const PlanOutline& outline, glm::vec3 position, float yaw, float margin) {
    const std::vector<glm::vec3>& points = outline.outer.empty() ? outline.inner : outline.outer;
    if (points.empty()) return std::nullopt;
    glm::vec2 lo{points[0].x, points[0].y}, hi = lo;
    for (const glm::vec3& p : points) {
        lo = glm::min(lo, glm::vec2(p.x, p.y));
        hi = glm::max(hi, glm::vec2(p.x, p.y));
    }
    const glm::vec2 c = (lo + hi) * 0.5f;
    float radius = 0;
    for (const glm::vec3& p : points) radius = std::max(radius, planar_distance({c, 0.0f}, p));
    const glm::vec2 centre = turned(c, yaw) + glm::vec2(position.x, position.y);
    return FootCircle{{centre.x, centre.y, position.z}, radius + margin};
}

// An empty outline is cached as well, so a definition that failed to read is not tried again.
PlanOutline base_outline_for_type(Play& play, std::string_view path) {
    const std::string key = platform::ascii_lower(path);
    auto& plans = play.construction.plans;
    if (const auto it = plans.find(key); it != plans.end()) return it->second;
    return plans.emplace(key, read_outline(play.assembly, path)).first->second;
}

// A missing hallway is remembered too, as an entry without a value.
std::optional<std::vector<glm::vec3>> building_exits(Play& play, std::string_view path) {
    const std::string key = platform::ascii_lower(path);
    auto& exits = play.construction.exits;
    if (const auto it = exits.find(key); it != exits.end()) return it->second;
    return exits.emplace(key, read_exits(play.assembly, path)).first->second;
}

std::optional<FootCircle> placed_building_circle(Play& play, std::uint64_t id) {
    const auto placement = play.construction.placements.find(id);
    if (placement == play.construction.placements.end() || id >= play.commander.paths.size()) return std::nullopt;
    const Placement where = placement->second;
    return footprint_circle(base_outline_for_type(play, play.commander.paths[id]), where.position, where.yaw,
                            kPlacedMargin);
}

// Incoming heights are discarded. Once a point is dropped, the result's indices no longer match
// those of `points`.
std::vector<glm::vec3> place_points_on_ground(std::span<const glm::vec3> points, glm::vec2 offset, float yaw,
                                              const sim::Ground& ground) {
    std::vector<glm::vec3> out;
    out.reserve(points.size());
    for (const glm::vec3& p : points) {
        const glm::vec2 q = turned({p.x, p.y}, yaw) + offset;
        if (const auto hit = sim::ground_contact(ground, q.x, q.y, kContactLimit)) out.emplace_back(q.x, q.y, hit->point.z);
    }
    return out;
}

bool check_building_site(Play& play, std::uint64_t with_route, std::uint64_t builder, std::uint32_t type_word,
                         glm::vec3 at, float yaw) {
    // A mine needs a lode that has been found, less than 20 away in the plane.
    if (type_word == kMineKind &&
        std::none_of(play.commander.lodes.begin(), play.commander.lodes.end(),
                     [&](const LodeMark& l) { return l.found && planar_distance(l.position, at) < kLodeReach; }))
        return false;
    const formats::BuildScheme* scheme = find_build_scheme(play, type_word);
    if (!scheme || scheme->members.empty()) return false;
    const std::string path = scheme->members[0];
    const PlanOutline outline = base_outline_for_type(play, path);
    const auto exits = building_exits(play, path);
    // Without a usable hallway the route, map edge, neighbour and exit tests are skipped, and
    // level ground alone decides.
    if (exits) {
        const auto site = footprint_circle(outline, at, yaw, kSiteMargin);
        if (!site) return false;
        // The route leads to the circle's centre rather than to `at`, since the outline need not
        // be centred on its origin.
        if (with_route == 1 && !builder_has_route(play, builder, {site->centre.x, site->centre.y, at.z})) return false;
        if (!inside_map(play.ground, *site)) return false;
        if (!clear_of_placed_buildings(play, *site)) return false;
        if (!exits_open(play, *exits, at, yaw)) return false;
    }
    return level_ground(play, outline, at, yaw, with_route == 1);
}

}  // namespace halvore::world
