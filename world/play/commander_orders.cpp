/*
 * Turns the commander's cursor into orders for the selected robots. A cursor on the satellite map
 * or a ray into the world becomes a pick of ground and object, the pick mode and the selection
 * decide what that pick means, and act_on_pick then gives the order, changes the selection or
 * names a page to open. Route, guard and build orders take two stages: begin_commander_order
 * stores a pending order and sets the mode, and a later click or commit takes the pending order
 * out again. Points drawn for a route wait in the commander by unit id until they are sent.
 */
#include "world/play/commander_orders.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "formats/control_names.hpp"
#include "world/cockpit/map.hpp"
#include "world/play/build_orders.hpp"
#include "world/play/control.hpp"
#include "world/play/modes.hpp"
#include "world/play/play.hpp"
#include "world/play/selection.hpp"

namespace halvore::world {

namespace {

constexpr std::uint32_t kMineKind = 0x80000004;
constexpr std::int32_t kCaptureMask = static_cast<std::int32_t>(0x8017365eu);
constexpr std::uint32_t kTextBuildCancelled = 6207;
constexpr float kMapRobotReach = 40.0f;
constexpr float kMapBuildingReach = 80.0f;

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool own(const Play& play, const Unit& unit) { return unit.clan && *unit.clan == play.player_clan; }

bool deleted(const Play& play, std::uint64_t id) { return id < play.deleted.size() && play.deleted[id]; }

bool first_part_marked(const sim::Target& target) {
    return !target.parts.empty() && target.parts.front().life && target.parts.front().life->marked;
}

bool hero_dead(const Play& play) {
    const auto part = play.hero.robot.chassis_part;
    return part < play.hero.lives.size() && play.hero.lives[part] && play.hero.lives[part]->dead;
}

bool aboard(const Play& play) {
    return play.modes.size() >= 2 && play.modes[0].tag == ModeTag::OnFoot && play.modes[1].tag == ModeTag::Driving;
}

// The diagonal of the ground's box plus 200: over a level map of 3000 by 4000 a ray is followed
// for 5200 units.
float ray_reach(const sim::Ground& ground) { return glm::length(ground.bounds_max - ground.bounds_min) + 200.0f; }

std::vector<std::uint64_t> selection(const Play& play) { return collect_player_units(play, play.commander.units); }

Robot* robot_of(Play& play, std::uint64_t id) {
    for (auto& [rid, robot] : play.robots)
        if (rid == id) return &robot;
    return nullptr;
}

// The entry parameter of a segment from `from` along `d` into a sphere, when it enters within
// the segment; the caller has ruled out a start inside.
bool segment_enters(glm::vec3 from, glm::vec3 d, glm::vec3 centre, float radius) {
    const float dd = glm::dot(d, d);
    if (dd < 1e-6f) return false;
    const glm::vec3 oc = from - centre;
    const float b = glm::dot(oc, d);
    // From outside the sphere a positive dot product means that the segment leads away from the
    // centre, so it cannot enter.
    if (b > 0) return false;
    const float disc = b * b - (glm::dot(oc, oc) - radius * radius) * dd;
    if (disc < 0) return false;
    // The smaller root of the quadratic is the point of entry. With the centre 10 ahead, radius 2
    // and a segment of length 20, dd is 400, b is -200 and disc is 1600, so the entry lies at (200
    // - 40) / 400 = 0.4 of the segment, 8 units along.
    return (-b - std::sqrt(disc)) / dd <= 1.0f;
}

bool is_hero(const Play& play, std::uint64_t object) { return object == sim::hero_index(play.battle.combat); }

}  // namespace

std::optional<WorldRay> cursor_ray(const glm::mat4& view_projection, glm::vec3 eye, float x, float y, float width,
                                   float height) {
    // Pixels become coordinates from -1 to 1, with y turned over because pixel rows count
    // downwards: in a window 800 wide an x of 400 gives 0, and a y of 0 gives 1. The floor of 1
    // for the size keeps a collapsed window from dividing by zero.
    const float nx = 2.0f * x / std::max(width, 1.0f) - 1.0f;
    const float ny = 1.0f - 2.0f * y / std::max(height, 1.0f);
    glm::vec4 p = glm::inverse(view_projection) * glm::vec4(nx, ny, 0.5f, 1.0f);
    p /= p.w;
    const glm::vec3 d = glm::vec3(p) - eye;
    const float length = glm::length(d);
    if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
    const glm::vec3 direction = d * (1.0f / length);
    if (direction == glm::vec3(0.0f) || !finite(direction)) return std::nullopt;
    return WorldRay{eye, direction};
}

// Picks by spheres, in two passes: kind 0 with its radius cut to 0.7, then kind 1 with the full
// radius. What counts as nearest is the distance from the origin to the centre, not to the
// surface, and on a tie the candidate met first stays.
std::optional<std::uint64_t> pick_nearest_along_ray(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                                    const Play& play, std::uint64_t first,
                                                    const ExtraPickCandidate& extra) {
    if (!finite(origin) || !finite(direction) || !std::isfinite(max_distance)) return std::nullopt;
    std::optional<std::pair<float, std::uint64_t>> best;
    const auto consider = [&](std::uint64_t index, glm::vec3 centre, float radius, float reach) {
        const glm::vec3 a = centre - origin;
        const float l = glm::length(a);
        const float along = glm::dot(a, direction);
        // Skips centres out of range or behind the origin, and spheres that hold the origin, so an
        // object around the camera does not catch the click.
        if (!(l < max_distance) || !(along > 0) || radius > l) return;
        // Measures how far the centre lies off the ray. For a centre at (10, 3, 0) and a ray along
        // x from zero that is 3, so a radius of 4 is hit in the second pass but missed in the
        // first, where it shrinks to 2.8.
        if (!(glm::length(a - along * direction) <= reach * radius)) return;
        if (!best || l < best->first) best = {l, index};
    };
    const auto& targets = play.battle.combat.targets;
    for (const std::uint32_t pass : {0u, 1u}) {
        for (std::uint64_t i = first; i < targets.size(); ++i) {
            // A target with no unit gets a kind that neither pass looks for, so the reads of
            // play.units[i] below stay within the list.
            const std::uint32_t kind = i < play.units.size() ? play.units[i].kind : 0xFFFFFFFFu;
            if (kind != pass) continue;
            const sim::Target& t = targets[i];
            if (!t.alive || first_part_marked(t) || play.units[i].logical_id == play.hero_id || deleted(play, i)) continue;
            consider(i, t.agent_sphere.centre, t.agent_sphere.radius, pass == 0 ? 0.7f : 1.0f);
        }
        // The extra candidate joins in the pass opposite to its number: one marked 0 is weighed
        // after the kind 1 targets, with the full radius, and so loses a tie against them.
        if (extra.pass == (pass == 0 ? 1 : 0)) consider(extra.target, extra.centre, extra.radius, pass == 0 ? 0.7f : 1.0f);
    }
    if (!best) return std::nullopt;
    return best->second;
}

// The terrain hit and the hits on the parts of kind 0 units compete by squared distance, so the
// answer may be a spot on a roof rather than the ground beneath it.
std::optional<glm::vec3> ray_ground_point(const Play& play, glm::vec3 origin, glm::vec3 direction) {
    const sim::Ground& ground = play.ground;
    const glm::vec3 end = origin + direction * ray_reach(ground);
    if (!finite(origin) || !finite(end)) return std::nullopt;
    std::optional<std::pair<float, glm::vec3>> nearest;
    if (const auto hit = sim::ray_hit_ground(ground, origin, end)) nearest = {hit->distance_sq, hit->point};
    const sim::Combat& combat = play.battle.combat;
    for (const auto& [index, target] : sim::all_targets(combat)) {
        if (index >= play.units.size() || play.units[index].kind != 0) continue;
        if (combat.absent.contains(index) || !target->alive || deleted(play, index)) continue;
        const glm::vec3 oc = origin - target->centre;
        const bool inside = glm::dot(oc, oc) < target->radius * target->radius;
        if (!inside && !segment_enters(origin, end - origin, target->centre, target->radius)) continue;
        for (const sim::Part& part : target->parts)
            if (const auto hit = sim::ray_hit_target(part, origin, end, 0); hit && (!nearest || hit->distance_sq < nearest->first))
                nearest = {hit->distance_sq, hit->point};
    }
    if (!nearest) return std::nullopt;
    const glm::vec3 p = nearest->second;
    // Hits close to the border are refused. With the larger upper bound at 4000 the margin is 4
    // units, and a point exactly on it fails too.
    const float margin = 0.001f * std::max(ground.bounds_max.x, ground.bounds_max.y);
    if (p.x > ground.bounds_min.x + margin && p.x < ground.bounds_max.x - margin && p.y > ground.bounds_min.y + margin &&
        p.y < ground.bounds_max.y - margin)
        return p;
    return std::nullopt;
}

bool ground_reachable(const Play& play, glm::vec3 point) {
    const auto chosen = selection(play);
    // With an empty selection all_of gives true, so the point is then judged as if for flyers.
    const bool all_flyers = std::all_of(chosen.begin(), chosen.end(), [&](std::uint64_t id) {
        return play.units[id].designation.chassis_type == 1;
    });
    if (play.navigation) {
        // Flyers still need an area of the navigation under the point, though it may be closed;
        // other robots need it open.
        if (!sim::areal_index_at(*play.navigation, point.x, point.y)) return false;
        return all_flyers || sim::areal_open_at(*play.navigation, point.x, point.y);
    }
    if (all_flyers) return true;
    const auto contact = sim::ground_contact(play.ground, point.x, point.y, point.z + 1.0f);
    if (!contact) return false;
    const auto terrain = sim::ground_levels_at(play.ground, point.x, point.y);
    return !terrain || contact->point.z >= *terrain;
}

namespace {

// The satellite map's pick: the robot or building nearest in list order within reach, the
// player himself when he stands near.
void pick_on_map(const Play& play, MapPoint at, PickResult& out) {
    // The map gives no height, so the point is dropped onto the ground from far above; where
    // nothing is met the height is 0 and the point still counts as valid.
    const auto contact = sim::ground_contact(play.ground, at.x, at.y, 100000.0f);
    out.ground = {at.x, at.y, contact ? contact->point.z : 0.0f};
    out.ground_valid = true;
    const auto visible = player_visible_objects(play);
    const auto& targets = play.battle.combat.targets;
    const glm::vec2 p(at.x, at.y);
    bool near = false;
    if (!hero_dead(play)) {
        glm::vec3 self = play.hero.robot.walker.body.position;
        if (aboard(play))
            if (const Robot* driven = find_robot(play, play.modes[1].object)) self = driven->walker.body.position;
        near = glm::length(glm::vec2(self) - p) <= kMapRobotReach;
    }
    const auto find = [&](std::uint32_t kind, float reach) -> std::optional<std::uint64_t> {
        for (std::uint64_t id = 0; id < play.units.size(); ++id) {
            const Unit& u = play.units[id];
            if (u.kind != kind || id >= visible.size() || !visible[id] || u.logical_id == play.hero_id) continue;
            if (id >= targets.size() || !targets[id].alive || first_part_marked(targets[id])) continue;
            // The search ends at the first id within reach, even if a later one lies closer to the
            // point.
            if (glm::length(glm::vec2(targets[id].position) - p) <= reach) return id;
        }
        return std::nullopt;
    };
    const std::uint64_t hero = sim::hero_index(play.battle.combat);
    if (const auto robot = find(1, kMapRobotReach)) {
        const auto& objects = play.battle.objects;
        // When a robot and the hero are both in reach, the one with the lower object number wins,
        // and on equal numbers the hero.
        const bool ahead = *robot < objects.size() && objects[*robot] < play.hero.robot.object;
        out.hit = true;
        out.object = !near || ahead ? *robot : hero;
        return;
    }
    if (near) {
        out.hit = true;
        out.object = hero;
    } else if (const auto building = find(0, kMapBuildingReach)) {
        out.hit = true;
        out.object = *building;
    }
}

void pick_along_ray(const Play& play, const WorldRay& ray, PickResult& out) {
    if (const auto ground = ray_ground_point(play, ray.position, ray.direction)) {
        out.ground = *ground;
        out.ground_valid = true;
    }
    const sim::Combat& combat = play.battle.combat;
    ExtraPickCandidate extra;
    // The passes skip units with the hero's logical id, so he is offered separately, unless he is
    // dead or aboard a robot.
    if (combat.hero && !hero_dead(play) && !aboard(play))
        extra = {sim::hero_index(combat), combat.hero->agent_sphere.centre, combat.hero->agent_sphere.radius, 0};
    if (const auto hit = pick_nearest_along_ray(ray.position, ray.direction, ray_reach(play.ground), play, 0, extra)) {
        out.hit = true;
        out.object = *hit;
    }
}

PickKind free_kind(const Play& play, const PickResult& pick, std::span<const std::uint64_t> chosen, bool reachable) {
    if (!pick.hit) return reachable ? PickKind::Move : PickKind::Nothing;
    // The hero is never one of the selected robots.
    if (is_hero(play, pick.object)) return PickKind::SelectUnit;
    if (pick.object >= play.units.size()) return PickKind::Nothing;
    const Unit& unit = play.units[pick.object];
    if (unit.kind == 1 && own(play, unit))
        return chosen.size() == 1 && chosen.front() == pick.object ? PickKind::ShowPage : PickKind::SelectUnit;
    if (unit.kind == 0 && own(play, unit)) return PickKind::OwnBuilding;
    if (unit.kind == 1) return PickKind::AttackUnit;
    // pick_kind has already returned for an empty selection, so a true here means real robots of
    // size class 1 or 2. One larger robot turns the capture into an attack.
    const bool small = std::all_of(chosen.begin(), chosen.end(), [&](std::uint64_t id) {
        const auto size = play.units[id].designation.size_class;
        return size == 1 || size == 2;
    });
    return small ? PickKind::Capture : PickKind::AttackUnit;
}

PickKind pick_kind(const Play& play, const PickResult& pick) {
    const Commander& commander = play.commander;
    const auto chosen = selection(play);
    if (!chosen.empty() && play.units[chosen.front()].logical_id == play.hero_id) return PickKind::Refused;
    const bool reachable = pick.ground_valid && ground_reachable(play, pick.ground);
    // Route mode is settled before an empty selection is looked at, and it ignores the object
    // under the cursor: reachable ground is what counts.
    if (commander.pick_mode == PickMode::Route) return reachable ? PickKind::RoutePoint : PickKind::Refused;
    const bool hero = pick.hit && is_hero(play, pick.object);
    const Unit* unit = pick.hit && pick.object < play.units.size() ? &play.units[pick.object] : nullptr;
    const bool own_unit = hero || (unit && own(play, *unit));
    if (chosen.empty()) {
        // With no robots chosen, a click on the object already selected opens its page instead of
        // selecting it again.
        if (!play.selected.empty() && pick.hit && pick.object == play.selected.front()) return PickKind::ShowPage;
        return own_unit ? PickKind::SelectUnit : PickKind::Nothing;
    }
    switch (commander.pick_mode) {
        case PickMode::AttackTarget: return pick.hit ? PickKind::TargetPicked : PickKind::Nothing;
        case PickMode::Building: {
            const bool takes = unit && !hero && unit->kind == 0 && !own(play, *unit) && unit->type_word != 0x80000200u &&
                               unit->type_word != 0x80001000u && unit->type_word != 0x80002000u;
            return takes ? PickKind::Capture : PickKind::Nothing;
        }
        case PickMode::Guard:
            if (pick.hit) return PickKind::GuardUnit;
            return reachable ? PickKind::GuardPoint : PickKind::Nothing;
        case PickMode::Free: return free_kind(play, pick, chosen, reachable);
        case PickMode::PlaceFb:
        case PickMode::PlaceFm:
        case PickMode::Route: return PickKind::Placing;
    }
    return PickKind::Nothing;
}

}  // namespace

PickResult pick_under_cursor(const Play& play, const CursorTarget& cursor) {
    PickResult out;
    if (play.commander.pick_mode == PickMode::PlaceFb || play.commander.pick_mode == PickMode::PlaceFm) {
        out.kind = PickKind::Placing;
        return out;
    }
    if (const auto* map = std::get_if<MapPoint>(&cursor)) pick_on_map(play, *map, out);
    else if (const auto* ray = std::get_if<WorldRay>(&cursor)) pick_along_ray(play, *ray, out);
    else return out;
    // A building that still has a construction sphere cannot be acted on, so the hit is withdrawn
    // and the pick refused. The ground point found earlier stays in the result.
    if (out.hit && out.object < play.units.size() && play.units[out.object].kind == 0) {
        const auto& spheres = play.construction.spheres;
        if (std::any_of(spheres.begin(), spheres.end(), [&](const ConstructionSphere& s) { return s.target == out.object; })) {
            out.hit = false;
            out.object = 0;
            out.kind = PickKind::Refused;
            return out;
        }
    }
    out.kind = pick_kind(play, out);
    return out;
}

namespace {

std::uint8_t size_of(const Play& play, std::uint64_t id) { return unit_designation(play, id); }

void give(Robot& robot, const sim::Order& order) {
    robot.order = order;
    sim::assign_task(robot.behaviour, order);
}

// The pending order is used up before the checks, so it is gone even if its unit has since left
// the selection or has no robot. Points drawn for the unit are dropped once the unit is known to
// be still selected.
void order_pending_unit(Play& play, const sim::Order& order) {
    Commander& commander = play.commander;
    if (!commander.pending) return;
    const std::uint64_t unit = std::visit([](const auto& p) { return p.unit; }, *commander.pending);
    commander.pending.reset();
    const auto chosen = selection(play);
    if (std::find(chosen.begin(), chosen.end(), unit) == chosen.end()) return;
    commander.points.erase(unit);
    Robot* robot = robot_of(play, unit);
    if (!robot) return;
    give(*robot, order);
    acknowledge_order(play, size_of(play, unit));
}

std::int32_t logical_id_of(const Play& play, std::uint64_t object) {
    if (is_hero(play, object) || object >= play.units.size()) return play.hero_id;
    return play.units[object].logical_id;
}

// The masks are tried in this order and the first fit decides. A type that fits none, or a type of
// 0, gives page 0 when showing was asked for and otherwise no page.
std::optional<CommanderPage> robot_page(std::uint32_t type_word, bool show) {
    if (type_word != 0) {
        if (type_fits_mask(type_word, 0x01004000u)) return CommanderPage{3, show};
        if (type_fits_mask(type_word, 0x01002000u)) return CommanderPage{2, show};
        if (type_fits_mask(type_word, 0x01018000u)) return CommanderPage{1, show};
    }
    if (show) return CommanderPage{0, true};
    return std::nullopt;
}

std::uint8_t building_page(std::uint32_t type_word) {
    if (type_word == 0x80000400u) return 4;
    if (type_word == 0x80000010u) return 5;
    if (type_word == 0x80100000u || type_word == 0x80200000u) return 6;
    // Passes a type with no bits outside the mask: 0x80010000 gives 7, while 0x80010001 falls
    // through to 8.
    if (type_word != 0 && (type_word & ~0x80070000u) == 0) return 7;
    return 8;
}

std::optional<CommanderPage> page_of(const Play& play, std::uint64_t object, bool show) {
    if (is_hero(play, object) || object >= play.units.size()) return show ? std::optional(CommanderPage{0, true}) : std::nullopt;
    const Unit& unit = play.units[object];
    if (unit.kind == 0) return CommanderPage{building_page(unit.type_word), show};
    return robot_page(unit.type_word, show);
}

}  // namespace

// Gives the same order to each selected unit that has a robot. A move, code 2, first discards the
// drawn points of all units, not just the selected ones. One acknowledgement is made for the
// group, for the last robot ordered, and none when no robot was reached.
void order_selection(Play& play, const sim::Order& order) {
    if (order.code == 2) play.commander.points.clear();
    std::optional<std::uint64_t> last;
    for (const std::uint64_t id : selection(play)) {
        Robot* robot = robot_of(play, id);
        if (!robot) continue;
        give(*robot, order);
        last = id;
    }
    if (last) acknowledge_order(play, size_of(play, *last));
}

void add_route_point(Play& play, glm::vec3 point) {
    for (const std::uint64_t id : selection(play)) play.commander.points[id].push_back(point);
}

std::optional<CommanderPage> act_on_pick(Play& play, const PickResult& pick) {
    namespace t = sim::order_target;
    Commander& commander = play.commander;
    const glm::vec3 g = pick.ground;
    const auto at_object = [&] { return t::LogicId{logical_id_of(play, pick.object)}; };
    switch (pick.kind) {
        case PickKind::Move:
            // x and y are rounded to whole units and the height is kept, so (10.6, 20.2, 3.7) is
            // sent as (11, 20, 3.7).
            if (pick.ground_valid) order_selection(play, {2, 0, t::Place{{std::round(g.x), std::round(g.y), g.z}}});
            return std::nullopt;
        case PickKind::AttackUnit:
            if (pick.hit) order_selection(play, {3, 0, at_object()});
            return std::nullopt;
        case PickKind::Capture:
            if (commander.pick_mode == PickMode::Building) commander.pick_mode = PickMode::Free;
            else if (pick.hit) order_selection(play, {5, kCaptureMask, at_object()});
            return std::nullopt;
        case PickKind::SelectUnit: {
            if (!pick.hit) return std::nullopt;
            if (is_hero(play, pick.object)) {
                play.selected.clear();
                return std::nullopt;
            }
            if (pick.object >= play.units.size()) return std::nullopt;
            if (play.units[pick.object].kind == 0) {
                select_building(play, pick.object);
                return std::nullopt;
            }
            select_robot(play, pick.object);
            commander.pick_mode = PickMode::Free;
            return page_of(play, pick.object, false);
        }
        case PickKind::GuardPoint:
            if (commander.pick_mode == PickMode::Guard && pick.ground_valid) {
                commander.pick_mode = PickMode::Free;
                add_route_point(play, g);
                order_pending_unit(play, {4, 300, t::Place{g}});
            }
            return std::nullopt;
        case PickKind::GuardUnit:
            if (!pick.hit) return std::nullopt;
            if (commander.pick_mode == PickMode::Guard) {
                const bool robot = is_hero(play, pick.object) ||
                                   (pick.object < play.units.size() && play.units[pick.object].kind == 1);
                // A building ends neither the guard mode nor the pending order, so the player can
                // still click on a robot afterwards.
                if (robot) {
                    commander.pick_mode = PickMode::Free;
                    order_pending_unit(play, {4, 300, at_object()});
                }
            } else {
                order_selection(play, {4, 100, at_object()});
            }
            return std::nullopt;
        case PickKind::OwnBuilding:
            if (pick.hit) order_selection(play, {4, 100, at_object()});
            return std::nullopt;
        case PickKind::RoutePoint:
            if (pick.ground_valid) add_route_point(play, g);
            return std::nullopt;
        case PickKind::TargetPicked: commander.pick_mode = PickMode::Free; return std::nullopt;
        case PickKind::ShowPage: return pick.hit ? page_of(play, pick.object, true) : std::nullopt;
        case PickKind::Nothing:
        case PickKind::Refused:
        case PickKind::Placing: return std::nullopt;
    }
    return std::nullopt;
}

// The first selected unit alone takes the order. Button 7 starts a route, 8 a guard and 9 a
// building; another button changes nothing. The result is true for a route and false otherwise, so
// false does not mean that nothing was begun.
bool begin_commander_order(Play& play, std::uint8_t button, std::uint32_t type_word) {
    const auto chosen = selection(play);
    if (chosen.empty()) return false;
    const std::uint64_t subject = chosen.front();
    const sim::Target* target = sim::target_at(play.battle.combat, subject);
    const glm::vec3 at = target ? target->position : glm::vec3(0.0f);
    if (button < 7 || button > 9) return false;
    Commander& commander = play.commander;
    commander.points.erase(subject);
    if (button == 9) {
        commander.pick_mode = type_word == kMineKind ? PickMode::PlaceFm : PickMode::PlaceFb;
        commander.pending = pending::Build{subject, type_word};
        return false;
    }
    if (button == 8) {
        commander.pick_mode = PickMode::Guard;
        commander.pending = pending::Guard{subject};
        return false;
    }
    commander.pick_mode = PickMode::Route;
    commander.pending = pending::Route{subject};
    // The route starts with the unit's own position, which send_route later queues as its first
    // leg.
    commander.points[subject] = {at};
    return true;
}

void cancel_building_ghost(Play& play) {
    Commander& commander = play.commander;
    commander.pick_mode = PickMode::Free;
    commander.pending.reset();
    commander.ghost.reset();
    commander.missed = false;
    if (!play.progression || !play.progression->strings) return;
    const auto& strings = *play.progression->strings;
    if (const auto text = strings.find(kTextBuildCancelled); text != strings.end())
        play.voice_cues.push_back(ResultCue{.kind = 0, .text_class = 0, .text = text->second, .voice = {}, .value = {}});
}

namespace {

void send_route(Play& play) {
    Commander& commander = play.commander;
    commander.pick_mode = PickMode::Free;
    const auto taken = std::exchange(commander.pending, std::nullopt);
    const auto* route = taken ? std::get_if<pending::Route>(&*taken) : nullptr;
    if (!route) return;
    const auto points = commander.points.find(route->unit);
    if (points == commander.points.end()) return;
    const std::vector<glm::vec3> drawn = std::move(points->second);
    commander.points.erase(points);
    Robot* robot = robot_of(play, route->unit);
    if (!robot) return;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const sim::Order order{2, 0, sim::order_target::Place{drawn[i]}};
        sim::queue_task(robot->behaviour, order, i == 0 ? 3 : 1);
        // The robot's order records the first leg; the later ones live in the behaviour's queue.
        if (i == 0) robot->order = order;
    }
    acknowledge_order(play, size_of(play, route->unit));
}

}  // namespace

// Works by priority: placing is cancelled, else a route is sent, else the chosen robots are let
// go, else the other selected objects are, and with none of these the page and the map decide the
// answer.
OrderClick commander_order_click(Play& play, std::uint8_t page, bool map_open) {
    Commander& commander = play.commander;
    if (commander.pick_mode == PickMode::PlaceFb || commander.pick_mode == PickMode::PlaceFm) {
        cancel_building_ghost(play);
        return {};
    }
    if (commander.pick_mode == PickMode::Route) {
        send_route(play);
        return {};
    }
    std::optional<ModeTag> top;
    for (auto it = play.modes.rbegin(); it != play.modes.rend(); ++it)
        if (it->tag != ModeTag::GameMenu) {
            top = it->tag;
            break;
        }
    if ((top == ModeTag::HqCommand || top == ModeTag::Command) && !selection(play).empty()) {
        commander.units.clear();
        // Pages 1 to 3 are those robot_page gives and 4 to 8, further down, those of
        // building_page, so the flag is set when the page belongs to the kind of thing just let
        // go.
        return {page >= 1 && page <= 3, false};
    }
    if (play.selected.empty()) return {page != 0, page == 0 && map_open};
    play.selected.clear();
    return {page >= 4 && page <= 8, false};
}

void update_building_ghost(Play& play, const CursorTarget& cursor, const BuildingSiteCheck& site) {
    Commander& commander = play.commander;
    const auto* build = commander.pending ? std::get_if<pending::Build>(&*commander.pending) : nullptr;
    if (!build) {
        commander.ghost.reset();
        return;
    }
    if (!commander.ghost || commander.ghost->type_word != build->kind) {
        commander.ghost.reset();
        for (const formats::BuildScheme& scheme : load_build_lists(play)) {
            if (formats::building_kind_flag(scheme.name) != build->kind) continue;
            // The first scheme of the kind decides. If it has no members, no ghost is made and
            // later schemes are not tried.
            if (!scheme.members.empty()) commander.ghost = Ghost{build->kind, scheme.members.front(), glm::vec3(0.0f), 0, false, false};
            break;
        }
        if (!commander.ghost) return;
    }
    Ghost& ghost = *commander.ghost;
    if (const auto* ray = std::get_if<WorldRay>(&cursor))
        if (const auto point = ray_ground_point(play, ray->position, ray->direction)) {
            // An empty site check makes the place invalid, so commit_building_ghost will refuse
            // it.
            const bool valid = site && site(play, 1, build->unit, build->kind, *point, ghost.yaw);
            ghost.at = *point;
            ghost.placed = true;
            ghost.valid = valid;
            return;
        }
    // Off the ground a ghost already placed keeps its last place and validity. One that has not
    // been placed asks for a voice line once, until commit or cancel clears the flag.
    if (!ghost.placed && !commander.missed) {
        commander.missed = true;
        queue_voice(play, "VOICE_POINT_LAND", 1);
    }
}

bool commit_building_ghost(Play& play) {
    Commander& commander = play.commander;
    if (!commander.ghost || !commander.ghost->valid || !commander.ghost->placed) return false;
    const auto taken = std::exchange(commander.pending, std::nullopt);
    if (!taken) return false;
    const Ghost ghost = *commander.ghost;
    // From here the placing is over even when the order fails: mode, ghost and pending order are
    // cleared before cost and robot are checked.
    commander.pick_mode = PickMode::Free;
    commander.ghost.reset();
    commander.missed = false;
    if (!building_cost(play, ghost.type_word).first) return false;
    const std::uint64_t unit = std::visit([](const auto& p) { return p.unit; }, *taken);
    Robot* robot = robot_of(play, unit);
    if (!robot) return false;
    const sim::Order order{7, static_cast<std::int32_t>(ghost.type_word),
                           sim::order_target::Placement{glm::vec4(ghost.at, ghost.yaw)}};
    sim::queue_task(robot->behaviour, order, 3);
    robot->order = order;
    return true;
}

std::optional<glm::vec2> project_in_view(const glm::mat4& m, glm::vec3 point, float radius) {
    const auto row = [&](int r) { return glm::vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    const glm::vec4 x = row(0), y = row(1), z = row(2), w = row(3);
    const glm::vec4 p(point, 1.0f);
    // The six planes bound the view, with depth running from 0 to w. Dividing by the normal's
    // length gives a distance in world units, so with radius 5 a point 3 outside a plane passes
    // and one 6 outside does not.
    for (const glm::vec4& plane : {w + x, w - x, w + y, w - y, z, w - z}) {
        const float length = glm::length(glm::vec3(plane));
        if (!(length > 1e-6f)) continue;
        if (glm::dot(plane, p) / length < -radius) return std::nullopt;
    }
    const glm::vec4 clip = m * p;
    if (!(clip.w > 1e-6f)) return std::nullopt;
    return glm::vec2(clip.x / clip.w, clip.y / clip.w);
}

void select_in_rectangle(Play& play, float x0, float y0, float x1, float y1, const SelectionView& view) {
    // Corners may come in either order. A corner value that is not a number takes the other's, and
    // if neither is one, the comparisons fail and nothing is selected.
    const auto order = [](float a, float b) {
        if (std::isnan(a)) a = b;
        if (std::isnan(b)) b = a;
        return std::pair(std::min(a, b), std::max(a, b));
    };
    const auto [lx, hx] = order(x0, x1);
    const auto [ly, hy] = order(y0, y1);
    play.commander.units.clear();
    play.selected.clear();
    std::vector<std::uint64_t> inside;
    for (const std::uint64_t id : collect_player_units_of_kind(play, 0, play.units.size(), 0xFFFFFFFFu)) {
        const glm::vec3 at = play.battle.combat.targets[id].position;
        glm::vec2 c(at);
        if (view.kind != 1) {
            const auto ndc = project_in_view(view.view_projection, at, 0.0f);
            if (!ndc) continue;
            // Undoes the mapping of cursor_ray: at width 800 an x of 0 lands on pixel 400, and y
            // is turned over.
            c = {view.width * (ndc->x + 1.0f) * 0.5f, view.height * (1.0f - ndc->y) * 0.5f};
        }
        if (lx <= c.x && c.x <= hx && ly <= c.y && c.y <= hy) inside.push_back(id);
    }
    // The old selection is already cleared here, so dragging over empty ground deselects without a
    // voice line.
    if (inside.empty()) return;
    play.commander.units = std::move(inside);
    queue_voice(play, "VOICE_SELECTED", 1);
}

}  // namespace halvore::world
