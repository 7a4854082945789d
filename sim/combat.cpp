/*
 * Steps rounds in flight against targets, shields and ground, and answers ray, aim and life
 * queries on the same state. In step_combat shields recharge while target spheres are filed,
 * leftovers of the last step explode, rounds home and move, and settle_round tests the segment
 * between each round's previous and new position. Combat carries the work between stages: node
 * walks and bursts are queued in it and moved out before they are worked through. The filed
 * spheres only narrow the candidates, and hit_target makes the same tests with or without them.
 * The hero shares the targets' index space, one past their end.
 */
#include "sim/combat.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/math.hpp"
#include "sim/explosion.hpp"
#include "sim/ground.hpp"
#include "sim/hit.hpp"
#include "sim/solid.hpp"
#include "sim/target_grid.hpp"

namespace halvore::sim {
namespace {

// Stands for no hit or no edge crossing, so that std::min picks whichever distance is real.
constexpr float kFloatMax = std::numeric_limits<float>::max();

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The unit vector along v, or the fallback when v has no usable length.
glm::vec3 unit_or(glm::vec3 v, glm::vec3 fallback) {
    const float l = glm::length(v);
    // Written as a negation so that a NaN length also takes the fallback.
    if (!(l > 0) || !std::isfinite(l)) return fallback;
    const glm::vec3 u = v / l;
    return finite(u) ? u : fallback;
}

}  // namespace

// --- Targets and queries ---------------------------------------------------------------------

std::uint64_t hero_index(const Combat& c) { return c.targets.size(); }

// With three targets, indices 0 to 2 are the list, 3 is the hero if there is one, and 4 gives
// null. This is why loops over targets here run up to and including the size. Lengthening or
// shortening the list changes the hero's index, and growing it can invalidate the pointers
// returned.
Target* target_at(Combat& c, std::uint64_t i) {
    if (i < c.targets.size()) return &c.targets[i];
    if (i == c.targets.size() && c.hero) return &*c.hero;
    return nullptr;
}

// Dropping const is harmless to the state, as the other overload only looks up and the result goes
// back as a pointer to const.
const Target* target_at(const Combat& c, std::uint64_t i) { return target_at(const_cast<Combat&>(c), i); }

// Dead targets are listed too, and the hero comes last under its own index.
std::vector<std::pair<std::uint64_t, const Target*>> all_targets(const Combat& c) {
    std::vector<std::pair<std::uint64_t, const Target*>> out;
    out.reserve(c.targets.size() + 1);
    for (std::uint64_t i = 0; i <= c.targets.size(); ++i)
        if (const Target* t = target_at(c, i)) out.emplace_back(i, t);
    return out;
}

// A node with no current piece answers with its pose's origin and radius 0. Otherwise the piece's
// centre is scaled first and then posed, so the scale applies to the mesh data and not to the
// pose's translation. A piece is taken to imply that the part has a mesh.
std::optional<std::pair<glm::vec3, float>> part_aim_point(const Target& target, std::uint64_t part_index,
                                                          std::uint64_t node) {
    if (part_index >= target.parts.size()) return std::nullopt;
    const Part& part = target.parts[part_index];
    if (node >= part.nodes.size()) return std::nullopt;
    const formats::Pose& pose = part.nodes[node];
    const auto piece = current_node_part(part, node);
    if (!piece) return std::pair{glm::vec3(pose.translation), 0.0f};
    const formats::MeshPart& mp = part.mesh->parts[*piece];
    const glm::dvec3 c = formats::apply_pose(pose, glm::dvec3(mp.centre * part.scale));
    return std::pair{glm::vec3(c), mp.radius * part.scale};
}

// The current piece's index within the mesh, narrowed to 16 bits; nothing when the node has no
// current piece.
std::optional<std::uint16_t> part_stage_node(const Part& part, std::uint64_t node) {
    const auto piece = current_node_part(part, node);
    if (!piece) return std::nullopt;
    return static_cast<std::uint16_t>(*piece);
}

// The first node of the first part speaks for the whole target. Its rotation is brought to unit
// length, so a w of 2 with zeros becomes 1; a missing node or an unusable length gives the default
// Quat.
formats::Quat target_rotation(const Target& target) {
    if (target.parts.empty() || target.parts[0].nodes.empty()) return {};
    const formats::Quat q = target.parts[0].nodes[0].rotation;
    const double l = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (!(l > 0) || !std::isfinite(l)) return {};
    return {q.w / l, q.x / l, q.y / l, q.z / l};
}

// A part with a host starts at node 1. The two life sums below skip node 0 by the same rule, so
// these pairs name the very nodes they count; change the three together.
std::vector<NodeRef> target_life_pairs(const Target& target) {
    std::vector<NodeRef> pairs;
    for (std::size_t p = 0; p < target.parts.size(); ++p) {
        const Part& part = target.parts[p];
        if (!part.life) continue;
        for (std::size_t j = part.host ? 1 : 0; j < part.life->nodes.size(); ++j) pairs.emplace_back(p, j);
    }
    return pairs;
}

// The sums are remembered under the key of the target's lives. A key of 0 means there is nothing
// to remember them by: the memo is then neither read nor written. The memo is written through a
// const target, so calls for one target must not run at the same time on several threads.
std::pair<float, float> target_life_totals(const Target& target) {
    const std::uint64_t key = settled_lives_key(target);
    Target::LivesMemo& memo = target.lives_memo;
    if (key != 0 && memo.totals_key == key) return {memo.life, memo.max};
    float life = 0, max = 0;
    for (const Part& part : target.parts) {
        if (!part.life) continue;
        for (std::size_t j = part.host ? 1 : 0; j < part.life->nodes.size(); ++j) {
            life += part.life->nodes[j].life;
            max += part.life->nodes[j].max;
        }
    }
    if (key != 0) {
        memo.totals_key = key;
        memo.life = life;
        memo.max = max;
    }
    return {life, max};
}

// Adds the lives up afresh and leaves lives_memo alone, unlike target_life_totals.
float target_life_total(const Target& target) {
    float life = 0;
    for (const Part& part : target.parts) {
        if (!part.life) continue;
        const std::vector<NodeLife>& nodes = part.life->nodes;
        for (std::size_t j = part.host ? 1 : 0; j < nodes.size(); ++j) life += nodes[j].life;
    }
    return life;
}

// Scores each node as base * (2 - health), so damage can raise a node to nearly twice its base. A
// class 2 device at half health scores 22.5 and beats an intact class 1 at 20, but not an intact
// class 21 at 30.
std::optional<NodeRef> best_aim_node(const Target& target) {
    float best = 0;
    std::optional<NodeRef> chosen;
    const auto consider = [&](NodeRef node, float base) {
        float health = 1;
        // A node without a life record, or with a maximum of 0, counts as being in full health.
        if (node.first < target.parts.size() && target.parts[node.first].life &&
            node.second < target.parts[node.first].life->nodes.size()) {
            const NodeLife& n = target.parts[node.first].life->nodes[node.second];
            if (n.destroyed) return;
            if (n.max > 0) {
                health = n.life / n.max;
                // Health that is zero, negative or NaN rules the node out; without this a spent
                // node would get the highest score.
                if (!(health > 0)) return;
            }
        }
        const float score = base * (2 - health);
        // A tie keeps the node considered first. Gear comes before devices and both lists run
        // backwards, so the later entry of a list wins among equals.
        if (score > best) {
            best = score;
            chosen = node;
        }
    };
    for (std::size_t k = target.gear.size(); k-- > 0;) consider(target.gear[k], 7.5f);
    for (std::size_t k = target.devices.size(); k-- > 0;) {
        float base = 1;
        switch (target.devices[k].class_) {
            case 1: base = 20; break;
            case 2: base = 15; break;
            case 5:
            case 8: base = 14; break;
            case 9: base = 7; break;
            case 15: base = 3; break;
            case 19: base = 10; break;
            case 21: base = 30; break;
            default: break;
        }
        consider(target.devices[k].node, base);
    }
    return chosen;
}

namespace {

// Whether the segment can meet the target's bounding sphere grown by `extra`.
bool bounding_pass(const Target& t, glm::vec3 s, glm::vec3 e, float extra) {
    // Solves for the point where the segment enters the sphere, as a fraction of its length. With
    // the centre 10 ahead and a radius of 2, a segment of 10 enters at 0.8 and passes, while one
    // of 5 would enter at 1.6 and fails. A start inside the sphere passes at once.
    const float r = t.radius + extra;
    const glm::vec3 sc = s - t.centre;
    const float l = glm::dot(sc, sc);
    if (l <= r * r) return true;
    const glm::vec3 d = e - s;
    const float dd = glm::dot(d, d);
    // A segment shorter than about 0.001 counts as a point, and the start has already been found
    // outside.
    if (dd < 0.000001f) return false;
    const float b = glm::dot(sc, d);
    // The start is outside and the segment leads away from the centre.
    if (b > 0) return false;
    const float disc = b * b - (l - r * r) * dd;
    if (disc < 0) return false;
    // The negation lets a NaN result through, leaving the decision to the node test.
    return !((-b - std::sqrt(disc)) / dd > 1);
}

}  // namespace

namespace {

// Files a living target (none comes back to life during a step) while the shields' loop has it at
// hand.
void file_step_target(const Target& t, std::uint64_t i, std::vector<FiledSphere>& bounds,
                      std::vector<FiledSphere>& bubbles) {
    // Field by field into place: a sphere put together on the stack and copied whole made the
    // copy wait on its parts' stores.
    const auto file = [i](std::vector<FiledSphere>& list, glm::vec3 centre, float radius) {
        FiledSphere& s = list.emplace_back();
        s.index = i;
        s.centre = centre;
        s.radius = radius;
    };
    file(bounds, t.centre, t.radius);
    if (!t.shield) return;
    // A construction sphere takes the place of the agent sphere as the bubble.
    const Sphere& bubble = t.construction ? *t.construction : t.agent_sphere;
    file(bubbles, bubble.centre, bubble.radius);
}

// The grids span the ground's extent in x and y. Setting built is what lets ray_query use the
// index; until then it asks every target.
TargetIndex file_step_targets(const Ground& ground, std::span<const FiledSphere> bounds,
                              std::span<const FiledSphere> bubbles) {
    const glm::vec2 lo(ground.bounds_min.x, ground.bounds_min.y), hi(ground.bounds_max.x, ground.bounds_max.y);
    TargetIndex index;
    index.bounds = file_spheres(bounds, lo, hi);
    index.bubbles = file_spheres(bubbles, lo, hi);
    index.built = true;
    return index;
}

RayHit ground_hit(const Ground& ground, glm::vec3 start, glm::vec3 end, bool ground_flag) {
    RayHit best;
    if (const auto g = walk_ray(ground, start, end, ground_flag)) {
        best.kind = kRayHitGround;
        // A ground hit without a face reports index 0, so the index alone does not prove that a
        // face was struck.
        best.index = g->face ? *g->face : 0;
        best.point = g->point;
        best.normal = g->normal;
        best.distance_sq = g->distance_sq;
    }
    return best;
}

// Target i's nodes against the segment; a nearer hit replaces `best`, an equal one does not.
void hit_target(const Combat& combat, std::uint64_t i, std::uint64_t excluded, glm::vec3 start, glm::vec3 end,
                float extra, std::uint16_t mask, RayHit& best) {
    const Target* t = target_at(combat, i);
    // These tests are made on the live state, so a target that was filed and has died since is
    // still passed over.
    if (!t || i == excluded || !t->alive || combat.absent.contains(i)) return;
    if (!bounding_pass(*t, start, end, extra)) return;
    for (std::size_t p = 0; p < t->parts.size(); ++p) {
        const Part& part = t->parts[p];
        if (!part.mesh) continue;
        const auto h = ray_hit_nodes(*part.mesh, part.nodes, part.scale, start, end, mask, part);
        // The kind is checked first because the distance in an empty best means nothing. The
        // ground is asked before the targets, so it wins at equal distance, and among targets the
        // lower index does.
        if (!h || (best.kind != kRayHitNothing && !(h->distance_sq < best.distance_sq))) continue;
        best.kind = kRayHitNode;
        best.index = h->node;
        best.point = h->point;
        best.normal = h->normal;
        best.distance_sq = h->distance_sq;
        best.target = i;
        best.part = p;
    }
}

}  // namespace

RayHit ray_query(const Combat& combat, const Ground& ground, std::optional<std::uint64_t> exclusion, glm::vec3 start,
                 glm::vec3 end, float extra, std::uint16_t mask, bool ground_flag) {
    // No exclusion leaves out the hero. Naming a target leaves out that one instead, and the hero
    // can then be hit.
    const std::uint64_t excluded = exclusion ? *exclusion : hero_index(combat);
    RayHit best = ground_hit(ground, start, end, ground_flag);
    for (std::uint64_t i = 0; i <= combat.targets.size(); ++i) hit_target(combat, i, excluded, start, end, extra, mask, best);
    return best;
}

// A snapshot of the spheres as they are now, dead targets left out. Once a target has moved or
// come back to life the index must be built again, or queries can miss it.
TargetIndex index_targets(const Combat& combat, const Ground& ground) {
    std::vector<FiledSphere> bounds, bubbles;
    for (std::uint64_t i = 0; i <= combat.targets.size(); ++i)
        if (const Target* t = target_at(combat, i); t && t->alive) file_step_target(*t, i, bounds, bubbles);
    return file_step_targets(ground, bounds, bubbles);
}

namespace {

// ray_query's answer from candidates that hold, ascending, every target whose bounding sphere the
// segment may meet; without them, from every target.
RayHit ray_query_near(const Combat& combat, const Ground& ground, std::optional<std::span<const std::uint64_t>> near,
                      std::optional<std::uint64_t> exclusion, glm::vec3 start, glm::vec3 end, float extra,
                      std::uint16_t mask, bool ground_flag) {
    const std::uint64_t excluded = exclusion ? *exclusion : hero_index(combat);
    RayHit best = ground_hit(ground, start, end, ground_flag);
    // Ascending candidates meet hit_target in the same order as the full scan, so ties fall the
    // same way. A surplus candidate costs time but does not change the answer.
    if (near) {
        for (const std::uint64_t i : *near) hit_target(combat, i, excluded, start, end, extra, mask, best);
    } else {
        for (std::uint64_t i = 0; i <= combat.targets.size(); ++i)
            hit_target(combat, i, excluded, start, end, extra, mask, best);
    }
    return best;
}

}  // namespace

RayHit ray_query(const Combat& combat, const Ground& ground, TargetIndex& index, std::optional<std::uint64_t> exclusion,
                 glm::vec3 start, glm::vec3 end, float extra, std::uint16_t mask, bool ground_flag) {
    std::optional<std::span<const std::uint64_t>> near;
    // When the index is not built or spheres_near declines, near stays unset and every target is
    // asked. The list is kept in index.near for reuse, so one index cannot serve two queries at
    // once.
    if (index.built && spheres_near(index.bounds, start, end, extra, index.near)) near = index.near;
    return ray_query_near(combat, ground, near, exclusion, start, end, extra, mask, ground_flag);
}

// The hero does not block the segment, since no exclusion is given.
bool segment_clear(const Combat& combat, const Ground& ground, glm::vec3 start, glm::vec3 end) {
    return ray_query(combat, ground, std::nullopt, start, end, 0, 0, true).kind == kRayHitNothing;
}

// Uses the node mask and ground flag that settle_round uses for rounds in flight, but takes no
// account of shields.
RayHit ray_hit_world(const Combat& combat, const Ground& ground, std::optional<std::uint64_t> exclusion,
                     glm::vec3 start, glm::vec3 end, float extra) {
    return ray_query(combat, ground, exclusion, start, end, extra, kRoundNodeMask, false);
}

// Only one part is known here, so the hit's target and part are left for the caller to fill in.
std::optional<RayHit> ray_hit_target(const Part& part, glm::vec3 start, glm::vec3 end, std::uint16_t mask) {
    if (!part.mesh) return std::nullopt;
    const auto h = ray_hit_nodes(*part.mesh, part.nodes, part.scale, start, end, mask, part);
    if (!h) return std::nullopt;
    RayHit out;
    out.kind = kRayHitNode;
    out.index = h->node;
    out.point = h->point;
    out.normal = h->normal;
    out.distance_sq = h->distance_sq;
    return out;
}

std::optional<glm::vec3> aim_point_along(const Combat& combat, const Ground& ground,
                                         std::optional<std::uint64_t> exclusion, glm::vec3 origin,
                                         glm::vec3 direction) {
    const glm::vec3 d = unit_or(direction, {0, 1, 0});
    const float dx = ground.bounds_max.x - ground.bounds_min.x, dy = ground.bounds_max.y - ground.bounds_min.y;
    // Reaches past the ground's diagonal: 3000 by 4000 gives 5200. The negated test below also
    // caps an infinite or NaN length.
    float length = std::sqrt(dx * dx + dy * dy) + 200.0f;
    if (!(length <= 1000000.0f)) length = 1000000.0f;
    // The ray starts 5 ahead of the origin, so nothing nearer than that is struck.
    const RayHit h = ray_query(combat, ground, exclusion, origin + 5.0f * d, origin + length * d, 0, 0, true);
    if (h.kind == kRayHitNothing) return std::nullopt;
    // A hit at 40 is replaced by the point 100 ahead, so a near obstacle does not pull the aim in
    // close.
    if (glm::length(h.point - origin) < 100.0f) return origin + 100.0f * d;
    return h.point;
}

// --- Rounds in flight ------------------------------------------------------------------------

RoundFrame round_frame(const Round& r) {
    // A forward of +y gives right +x and up +z. Straight up or down the cross product vanishes,
    // and right falls back to +x so that the frame stays usable.
    RoundFrame f;
    f.forward = r.forward;
    f.right = unit_or(glm::cross(r.forward, glm::vec3(0, 0, 1)), {1, 0, 0});
    f.up = unit_or(glm::cross(f.right, r.forward), {0, 0, 1});
    return f;
}

// In local coordinates y points ahead, x to the right and z up.
glm::vec3 round_local_point(const Round& r, glm::vec3 local) {
    const RoundFrame f = round_frame(r);
    return r.position + local.x * f.right + local.y * f.forward + local.z * f.up;
}

// Returns the new round's id, taken from the counter after it is raised, or nothing when the kind
// is not in the list. The round only joins the list here; it moves and can hit from the next
// flight stage on.
std::optional<std::uint64_t> fire_round(Combat& combat, std::uint64_t kind, std::optional<std::uint64_t> owner,
                                        glm::vec3 start, glm::vec3 direction, glm::vec3 velocity, float ratio,
                                        std::optional<std::uint64_t> target) {
    // A spent counter (a saved game may hold any value) fires nothing rather than reuse an id.
    if (kind >= combat.kinds.size() || combat.fired == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    const RoundKind& k = combat.kinds[kind];
    const glm::vec3 d = unit_or(direction, {0, 1, 0});
    ++combat.fired;
    Round r;
    r.id = combat.fired;
    r.kind = kind;
    r.owner = owner;
    r.previous = r.position = start;
    // A kind without a command has its full speed at once, on top of the given velocity: 30 ahead
    // plus a top speed of 200 makes 230. A commanded kind starts with the given velocity alone,
    // and move_round accelerates it.
    r.velocity = k.command == glm::vec3(0.0f) ? velocity + d * k.top_speed : velocity;
    r.forward = d;
    r.remaining = k.range;
    r.ratio = ratio;
    r.life = k.hit_points * ratio;
    r.target = target;
    combat.rounds.push_back(r);
    return r.id;
}

namespace {

// Lands on the goal instead of stepping past it: from 2 towards 10 by 3 gives 5, and from 9 it
// gives 10.
float approach(float value, float goal, float step) {
    if (std::fabs(goal - value) <= step) return goal;
    return goal > value ? value + step : value - step;
}

// Loses speed towards zero without changing sign, so a small remainder does not flip back and
// forth.
float damp(float value, float step) {
    if (std::fabs(value) <= step) return 0;
    return value > 0 ? value - step : value + step;
}

// A rate held within plus and minus a limit; a limit that is negative or not a number allows no
// turn, and so does a rate that is not a number.
float limited(float rate, float limit) {
    if (!(limit >= 0) || std::isnan(rate)) return 0;
    return std::min(std::max(rate, -limit), limit);
}

}  // namespace

// A ballistic round falls and its nose follows its velocity. In other modes the velocity is split
// along the round's own axes, driven towards the commanded speeds and put together again, leaving
// the nose to home_round.
void move_round(const RoundKind& kind, Round& r, float dt) {
    if (kind.mode == kBallisticMode) {
        r.velocity.z -= 10.0f * dt;
        r.forward = unit_or(r.velocity, r.forward);
    } else {
        const RoundFrame f = round_frame(r);
        float up = glm::dot(r.velocity, f.up), side = glm::dot(r.velocity, f.right), ahead = glm::dot(r.velocity, f.forward);
        if (kind.command != glm::vec3(0.0f)) {
            up = approach(up, kind.side_speed[1] * kind.command.z, kind.acceleration.z * dt);
            side = approach(side, kind.side_speed[0] * kind.command.x, kind.acceleration.x * dt);
            ahead = approach(ahead, kind.top_speed * kind.command.y, kind.acceleration.y * dt);
        }
        // Sideways and vertical speed fade by 3 per unit of dt, 0.06 for a dt of 0.02. The speed
        // ahead is not damped.
        const float d = 0.003f * dt * 1000.0f;
        up = damp(up, d);
        side = damp(side, d);
        r.velocity = f.up * up + f.right * side + f.forward * ahead;
    }
    r.previous = r.position;
    const glm::vec3 step = r.velocity * dt;
    const float l = glm::length(step);
    // The last step is cut to the range left: with 3 remaining and a step of 10 the round moves
    // 0.3 of it and expires. The smallest positive float keeps the division defined when both are
    // 0.
    if (r.remaining <= l) {
        r.position += step * (r.remaining / std::max(l, std::numeric_limits<float>::denorm_min()));
        r.expired = true;
        r.remaining = 0;
    } else {
        r.position += step;
        r.remaining -= l;
    }
}

namespace {

// Aims at the chosen part's node, then at node 0 of part 0 if that one is spent, and gives up when
// both are. Without a chosen part the target's general aim point serves.
std::optional<glm::vec3> homing_aim(const Combat& combat, const Round& r) {
    if (!r.target) return std::nullopt;
    const Target* t = target_at(combat, *r.target);
    if (!t || !t->alive) return std::nullopt;
    if (!r.part) return t->aim;
    const auto node_at = [&](NodeRef n) -> const NodeLife* {
        if (n.first >= t->parts.size() || !t->parts[n.first].life) return nullptr;
        const Life& life = *t->parts[n.first].life;
        return n.second < life.nodes.size() ? &life.nodes[n.second] : nullptr;
    };
    // A missing record does not count as spent, and neither does a node with a maximum of 0 unless
    // it is marked destroyed.
    const auto spent = [](const NodeLife* n) { return n && (n->destroyed || (n->max > 0 && n->life / n->max <= 0)); };
    NodeRef aim = *r.part;
    if (spent(node_at(aim))) aim = {0, 0};
    if (spent(node_at(aim))) return std::nullopt;
    const auto point = part_aim_point(*t, aim.first, aim.second);
    if (!point) return std::nullopt;
    return point->first;
}

// The axis must be of unit length for the result to be a pure turn.
glm::quat axis_turn(glm::vec3 axis, float angle) {
    const float s = platform::math::sin(angle / 2);
    return glm::quat(platform::math::cos(angle / 2), axis.x * s, axis.y * s, axis.z * s);
}

}  // namespace

// Must run before move_round, which builds its frame from the nose turned here. Without a seeker
// or a usable aim the round keeps its course.
void home_round(const Combat& combat, const RoundKind& kind, Round& r, float dt) {
    if (!kind.seeker) return;
    const auto aim = homing_aim(combat, r);
    if (!aim) return;
    // Turning ability grows with the speed ahead: at half the top speed the round turns at half
    // its rate. A kind with no top speed turns at the full rate.
    const float s = kind.top_speed <= 0 ? 1.0f : std::fabs(glm::dot(r.velocity, r.forward)) / kind.top_speed;
    const glm::vec3 d = *aim - r.position;
    const float dl = glm::length(d);
    // An aim out of reach or outside the cone does not steer. A dt of 0 is refused because the
    // rates divide by it.
    if (!(dt > 0) || dl == 0 || dl > kind.seeker->reach || glm::dot(d / dl, r.forward) < platform::math::cos(kind.seeker->cone))
        return;
    const RoundFrame f = round_frame(r);
    const float a = glm::dot(f.forward, d);
    const auto angle = [a](float num) {
        // With the aim exactly abeam there is no quotient, so a quarter turn with the offset's
        // sign stands in.
        return a == 0 ? std::copysign(1.5707964f, num) : platform::math::atan(num / a);
    };
    const float pitch = angle(glm::dot(f.up, d));
    const float yaw = angle(glm::dot(f.right, d));
    // The rate that would close the angle in this step, then held to the limit. An angle of 0.1
    // with a dt of 0.05 asks for 2; a limit of 1 lets it turn by 0.05.
    const float pitch_rate = limited(pitch / dt, kind.turn_rate.x * s);
    // The sign is flipped because a positive turn about up swings the nose to the left, while yaw
    // is measured to the right.
    const float yaw_rate = limited(-yaw / dt, kind.turn_rate.z * s);
    const glm::quat q = axis_turn(f.up, yaw_rate * dt) * axis_turn(f.right, pitch_rate * dt);
    r.forward = unit_or(q * r.forward, r.forward);
    // Velocity and nose take the same turn, so the speed and any drift relative to the nose are
    // kept.
    r.velocity = q * r.velocity;
}

namespace {

struct Box {
    glm::vec3 lo{0.0f};
    glm::vec3 hi{0.0f};
};

bool inside(const Box& b, glm::vec3 p) {
    return p.x >= b.lo.x && p.x <= b.hi.x && p.y >= b.lo.y && p.y <= b.hi.y && p.z >= b.lo.z && p.z <= b.hi.z;
}

// Where a segment that starts inside the box first crosses one of its planes.
std::optional<glm::vec3> box_exit(const Box& b, glm::vec3 s, glm::vec3 e) {
    // Only a passage from inside to outside counts; a segment that starts outside gives nothing.
    // On a crossed axis d cannot be 0. With a limit of 100, going from 90 to 110 gives a fraction
    // of 0.5, and the smallest fraction over the axes wins.
    if (!inside(b, s) || inside(b, e)) return std::nullopt;
    float t = 1;
    for (int k = 0; k < 3; ++k) {
        const float d = e[k] - s[k];
        if (e[k] > b.hi[k]) t = std::min(t, (b.hi[k] - s[k]) / d);
        else if (e[k] < b.lo[k]) t = std::min(t, (b.lo[k] - s[k]) / d);
    }
    return s + t * (e - s);
}

// Queued for the next step's walk; false marks the nodes as not yet announced.
void fly_off(Combat& combat, const RoundKind& kind, const Round& r) {
    if (!kind.nodes.empty()) combat.walks.emplace_back(r, false);
}

void explode(Combat& combat, std::vector<Event>& out, const std::optional<formats::Explosion>& e, float hit_points,
             const Round& r, glm::vec3 point, const Contact& struck) {
    if (e) append_events(out, apply_round_explosion(combat, *e, hit_points, r, point, struck));
}

// The targets a round's segment may meet this step: candidates for its bounding spheres and its
// shield bubbles, ascending, or none where every target must be asked.
struct NearRound {
    std::optional<std::span<const std::uint64_t>> bounds;
    std::optional<std::span<const std::uint64_t>> bubbles;
};

// The shields a round's segment enters before `nearest`; true when one stopped it.
bool shield_stops(Combat& combat, const NearRound& near, const RoundKind& kind, Round& r, float nearest,
                  std::vector<Event>& out) {
    // A round does not meet its owner's shield, and one without an owner does not meet the hero's.
    const std::uint64_t skip = r.owner ? *r.owner : hero_index(combat);
    auto hits = near.bubbles ? target_sphere_hits(combat, *near.bubbles, r.previous, r.position, kind.radius, nearest, skip)
                             : target_sphere_hits(combat, r.previous, r.position, kind.radius, nearest, skip);
    // Nearest first, because each face passed weakens the round for the next. The stable sort
    // keeps equal distances in the order the hits were found.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const SphereHit& a, const SphereHit& b) { return a.distance_sq < b.distance_sq; });
    for (const SphereHit& h : hits) {
        Target* t = target_at(combat, h.target);
        if (!t || !t->shield) continue;
        const std::size_t f = shield_face(*t, h.point);
        const float capacity = face_capacity(*t->shield, f);
        if (capacity > 0) out.push_back(event::ShieldHit{h.target, h.point});
        // A round with life 50 empties a face of 30 and flies on with 20, which a second face of
        // 25 then stops. Equal strength stops it too.
        if (capacity >= r.life) {
            // The events carry a copy placed on the bubble, not at the end of the step's segment.
            // In this branch the fill is left alone and the face goes to the explosion as its
            // contact.
            Round at = r;
            at.position = h.point;
            out.push_back(event::Struck{at, h.target, 0, std::nullopt, h.point});
            out.push_back(event::Exploded{r.kind, h.point, r.forward, false});
            explode(combat, out, kind.hit, kind.hit_points, at, h.point, FaceContact{h.target, f});
            fly_off(combat, kind, at);
            out.push_back(event::Ended{at, RoundEnd::Hit});
            return true;
        }
        t->shield->fills[f] = 0;
        r.life -= capacity;
        out.push_back(event::Hurt{h.target, r.owner});
    }
    return false;
}

// One round of the rebuilt list: false when its flight ended.
bool settle_round(Combat& combat, const Ground& ground, const NearRound& near, const Box& box, Round& r,
                  std::vector<Event>& out) {
    const RoundKind& kind = combat.kinds[r.kind];
    // A blown round no longer strikes anything: it ends when its range or its timer runs out. One
    // without a timer flies on to the end of its range.
    if (r.blown) {
        if (r.expired) {
            out.push_back(event::Ended{r, RoundEnd::Range});
            return false;
        }
        if (r.dying && *r.dying <= 0) {
            out.push_back(event::Deleted{r});
            return false;
        }
        return true;
    }
    // The position is where move_round cut the flight short, so the range-end explosion happens
    // there.
    if (r.expired) {
        out.push_back(event::Exploded{r.kind, r.position, r.forward, true});
        explode(combat, out, kind.range_end, kind.hit_points, r, r.position, std::monostate{});
        fly_off(combat, kind, r);
        out.push_back(event::Ended{r, RoundEnd::Range});
        return false;
    }
    if (!finite(r.position)) {
        // A flight that lost its position leaves the world where it last was.
        Round at = r;
        at.position = r.previous;
        out.push_back(event::Gone{at});
        out.push_back(event::Ended{at, RoundEnd::Edge});
        return false;
    }
    // The same rule as in shield_stops: with no owner, the hero is left out.
    const std::uint64_t exclusion = r.owner ? *r.owner : hero_index(combat);
    const RayHit hit = ray_query_near(combat, ground, near.bounds, exclusion, r.previous, r.position, kind.radius,
                                      kRoundNodeMask, false);
    const auto edge = box_exit(box, r.previous, r.position);
    const float hit_d = hit.kind == kRayHitNothing ? kFloatMax : hit.distance_sq;
    float edge_d = kFloatMax;
    if (edge) edge_d = glm::dot(*edge - r.previous, *edge - r.previous);
    // Distances are squared and measured from the previous position. Shields are only asked about
    // the stretch before this point, so a bubble behind the struck surface or past the edge does
    // not count.
    const float nearest = std::min(hit_d, edge_d);
    // Comes before the hit is handled, as a shield may end the flight or lower r.life. The copy
    // made for the hit below carries what life is left.
    if (shield_stops(combat, near, kind, r, nearest, out)) return false;
    if (hit.kind == kRayHitNothing && !edge) return true;
    // Leaving the world wins only when strictly nearer, so a hit exactly on the edge still
    // explodes.
    if (edge && (hit.kind == kRayHitNothing || edge_d < hit_d)) {
        Round at = r;
        at.position = *edge;
        out.push_back(event::Gone{at});
        out.push_back(event::Ended{at, RoundEnd::Edge});
        return false;
    }
    Round at = r;
    at.position = hit.point;
    const bool on_node = hit.kind == kRayHitNode && hit.target;
    std::optional<std::uint64_t> node;
    if (hit.kind == kRayHitNode) node = hit.index;
    out.push_back(event::Struck{at, hit.target, hit.part ? *hit.part : 0, node, hit.point});
    out.push_back(event::Exploded{r.kind, hit.point, r.forward, false});
    // A ground hit passes an empty contact; only a node hit names its target, part and node.
    Contact struck = std::monostate{};
    if (on_node) struck = NodeContact{*hit.target, hit.part ? *hit.part : 0, hit.index};
    explode(combat, out, kind.hit, kind.hit_points, at, hit.point, struck);
    fly_off(combat, kind, at);
    out.push_back(event::Ended{at, RoundEnd::Hit});
    return false;
}

// The part lives that carry a working target's shield and deflector.
template <class F>
void for_shield_lives(const Target& t, F&& f) {
    if (!t.alive || !t.shield) return;
    const Shield& s = *t.shield;
    const auto visit = [&](const std::optional<NodeRef>& node) {
        if (node && node->first < t.parts.size()) f(t.parts[node->first], node->second);
    };
    visit(s.shield_node);
    // A node that carries both is visited once.
    if (s.deflector_node != s.shield_node) visit(s.deflector_node);
}

// A living target's shield, and its bubble where the rounds will file it; its marks should have
// come.
void prefetch_shield(const Target& t, bool bubble) {
    if (!t.alive || !t.shield) return;
    prefetch_target_shield(t);
    // Asks for one stretch of memory from agent_sphere to the end of construction, which takes
    // agent_sphere to be declared first. Prefetches only save time and change no result.
    if (bubble) prefetch_lines(&t.agent_sphere, &t.construction + 1);
}

// The lives' node pointers and marks; the target's own lines should have come.
void prefetch_shield_parts(const Target& t) {
    for_shield_lives(t, [](const Part& part, std::uint64_t) {
        __builtin_prefetch(&part.life);
        __builtin_prefetch(reinterpret_cast<const char*>(&part.host) - 1);
    });
}

// The nodes themselves; their parts' lines should have come.
void prefetch_shield_nodes(const Target& t) {
    for_shield_lives(t, [](const Part& part, std::uint64_t node) {
        // Reading life here is cheap only after prefetch_shield_parts has asked for its line some
        // targets earlier.
        if (part.life && node < part.life->nodes.size()) __builtin_prefetch(&part.life->nodes[node]);
    });
}

// The rounds' segments filed together, so that each living target's bounding sphere and shield
// bubble meets only the few rounds near it.
struct RoundsNear {
    QueryGrid grid;
    Candidates bounds;
    Candidates bubbles;
    NearRound of(std::size_t round) const {
        // An unbounded box returns no lists at all, which means every target is asked. A bounded
        // one with an empty list means that no target is near.
        if (!grid.boxes[round].bounded) return {};
        return {bounds.of(round), bubbles.of(round)};
    }
};

// The spheres were filed before the step's explosions: those can kill targets, which the queries
// test again, but none moves a target or brings one back to life.
RoundsNear rounds_near(const Combat& combat, const std::vector<Round>& flying, std::span<const FiledSphere> bounds,
                       std::span<const FiledSphere> bubbles) {
    // Box k belongs to round k of flying, and step_combat looks candidates up by that number, so
    // skipped rounds keep their place with a default box.
    std::vector<QueryBox> boxes(flying.size());
    for (std::size_t k = 0; k < flying.size(); ++k) {
        const Round& r = flying[k];
        // The rounds that settle_round asks the targets about.
        if (r.kind < combat.kinds.size() && !r.blown && !r.expired && finite(r.position))
            boxes[k] = query_box(r.previous, r.position, combat.kinds[r.kind].radius);
    }
    RoundsNear near;
    near.grid = file_queries(std::move(boxes));
    near.bounds = spheres_meeting(near.grid, bounds);
    near.bubbles = spheres_meeting(near.grid, bubbles);
    return near;
}

}  // namespace

std::vector<Event> step_combat(Combat& combat, float dt, const Ground& ground) {
    std::vector<Event> out;
    // Shields; the living targets' spheres for the rounds.
    const bool rounds = !combat.rounds.empty();
    std::vector<FiledSphere> bounds, bubbles;
    if (rounds) bounds.reserve(combat.targets.size() + 1);
    // Dead targets are neither filed nor recharged. The spheres are only collected when rounds are
    // in flight.
    const auto recharge = [&](Target& t, std::uint64_t i) {
        if (!t.alive) return;
        if (rounds) file_step_target(t, i, bounds, bubbles);
        if (t.shield) recharge_shield(t, dt);
    };
    // In stages ahead: a target's marks, then its shield and bubble, then the generator's part,
    // then the node.
    const std::size_t n = combat.targets.size();
    // Target 40 has its marks fetched at i = 8, its shield at 24, its parts at 32 and its nodes at
    // 36, and is recharged at 40. Each stage reads what the one before asked for, so the distances
    // must keep shrinking in this order.
    for (std::uint64_t i = 0; i < n; ++i) {
        if (i + 32 < n) {
            __builtin_prefetch(&combat.targets[i + 32].alive);
            __builtin_prefetch(reinterpret_cast<const char*>(&combat.targets[i + 32].shield + 1) - 1);
        }
        if (i + 16 < n) prefetch_shield(combat.targets[i + 16], rounds);
        if (i + 8 < n) prefetch_shield_parts(combat.targets[i + 8]);
        if (i + 4 < n) prefetch_shield_nodes(combat.targets[i + 4]);
        recharge(combat.targets[i], i);
    }
    // The hero is filed last because its index is the highest, which keeps the spheres in
    // ascending order.
    if (combat.hero) recharge(*combat.hero, hero_index(combat));
    // Flying nodes of the rounds that ended or blew up last step.
    const auto walks = std::move(combat.walks);
    // The list is emptied before the work starts, so walks queued by rounds that end later in this
    // step wait for the next one.
    combat.walks.clear();
    for (const auto& [r, done] : walks) {
        if (r.kind >= combat.kinds.size()) continue;
        const RoundKind& kind = combat.kinds[r.kind];
        for (std::size_t k = 0; k < kind.nodes.size(); ++k) {
            const RoundNode& node = kind.nodes[k];
            const glm::vec3 point = round_local_point(r, node.centre);
            // Nodes are numbered from 1 in the event. The flag only silences the event; a node's
            // blast goes off either way.
            if (!done) out.push_back(event::NodeWent{r, k + 1, point});
            if (node.blast)
                append_events(out, apply_round_explosion(combat, *node.blast, node.hit_points, r, point, std::monostate{}));
        }
    }
    // Wreck timers, then the explosions owed by the wrecks.
    for (Round& r : combat.rounds)
        if (r.dying) *r.dying -= dt;
    // Explosions touch targets and queue bursts; the round list stays as it is meanwhile.
    for (const Round& r : combat.rounds) {
        if (!r.owes || r.kind >= combat.kinds.size()) continue;
        const RoundKind& kind = combat.kinds[r.kind];
        explode(combat, out, kind.hit, kind.hit_points, r, *r.owes, std::monostate{});
    }
    // Cleared after the loop so that an owed explosion does not go off again next step.
    for (Round& r : combat.rounds) r.owes.reset();
    // Flight.
    for (Round& r : combat.rounds) {
        if (r.kind >= combat.kinds.size()) continue;
        // Homing comes first so that this step's movement already follows the new heading.
        home_round(combat, combat.kinds[r.kind], r, dt);
        move_round(combat.kinds[r.kind], r, dt);
    }
    // The sides and floor are the ground's bounds, but the ceiling is at twice its highest z, so a
    // top of 150 lets rounds climb to 300.
    const Box box{{ground.bounds_min.x, ground.bounds_min.y, ground.bounds_min.z},
                  {ground.bounds_max.x, ground.bounds_max.y, 2.0f * ground.bounds_max.z}};
    // Moved out so that settle_round can change Combat while the rounds are walked, without the
    // list shifting underneath.
    std::vector<Round> flying = std::move(combat.rounds);
    combat.rounds.clear();
    const RoundsNear near = rounds_near(combat, flying, bounds, bubbles);
    std::vector<Round> kept;
    kept.reserve(flying.size());
    for (std::size_t k = 0; k < flying.size(); ++k) {
        Round& r = flying[k];
        // A round of a kind the list does not hold cannot fly or end: it is dropped unreported.
        if (r.kind >= combat.kinds.size()) continue;
        // A survivor is kept as settle_round left it, including life lost to shields it broke
        // through.
        if (settle_round(combat, ground, near.of(k), box, r, out)) kept.push_back(std::move(r));
    }
    // Rounds fired during the step (none today) follow the survivors.
    kept.insert(kept.end(), combat.rounds.begin(), combat.rounds.end());
    combat.rounds = std::move(kept);
    // Bursts against the rounds still in flight.
    const auto bursts = std::move(combat.bursts);
    // Only rounds that outlived the flight stage are met by the bursts. Emptying the list first
    // leaves room for bursts queued meanwhile, which stay for the next step.
    combat.bursts.clear();
    for (const RoundBurst& b : bursts) append_events(out, blast_rounds(combat, b.point, b.radius, b.amount, b.round));
    return out;
}

}  // namespace halvore::sim
