/*
 * Picks and starts the explosion that shows a combat event. The handler for the event's type finds
 * the explosion in the round's kind or in the broken node's tables, then works out where it goes,
 * which way it faces and how large it is. These paths meet in play_explosion, which starts the
 * effect and then stores the wear label on the new instance. Only a staged node of a combat target
 * can go further and do blast damage, whose events are appended to the held list instead of being
 * handled here.
 */
#include "world/step/dispatch.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include <glm/geometric.hpp>

#include "sim/explosion.hpp"
#include "sim/solid.hpp"
#include "world/play/play.hpp"
#include "world/play/play_queries.hpp"
#include "world/scene/feed.hpp"

namespace halvore::world {

namespace {

inline constexpr std::uint32_t kBlastExplosion = 3;

// The pointer leads into the combat's own list and is null for an index outside it, so callers
// test it before use.
const sim::RoundKind* round_kind(const Play& play, std::uint64_t kind) {
    const auto& kinds = play.battle.combat.kinds;
    return kind < kinds.size() ? &kinds[kind] : nullptr;
}

// The first face of a standing solid that the segment meets, when one does.
struct StandingHit {
    // Null when no solid was met; otherwise it points into the ground's solids and holds only
    // while they stay unchanged.
    const sim::SolidFace* face = nullptr;
};
StandingHit ray_hit_standing(const sim::Ground& ground, glm::vec3 start, glm::vec3 end) {
    StandingHit best;
    float nearest = 2.0f;
    for (const sim::Solid& solid : ground.standing) {
        if (!solid.present) continue;
        // A solid that reports a face replaces the one found before, so the result is the first
        // hit only as long as nearest shrinks with each hit.
        if (const auto face = sim::segment_hit_solid(solid, start, end, nearest)) best.face = &solid.faces[*face];
    }
    return best;
}

// A round kind's label: the wear of the battle's kind of the same index.
WearLabel kind_wear(const Play& play, std::uint64_t kind) {
    // battle.kinds is a separate list from the combat kinds that round_kind reads, hence its own
    // range check.
    if (kind >= play.battle.kinds.size()) return std::nullopt;
    return play.battle.kinds[kind].wear;
}

// A target's label: its parts' material names, part after part.
WearLabel target_wear(const Play& play, std::uint64_t target) {
    const auto lists = object_material_names(play.battle.wears, target);
    if (!lists) return std::nullopt;
    std::vector<std::string> names;
    // Repeats are kept: two parts of the same material name it twice.
    for (const auto& list : *lists) names.insert(names.end(), list.begin(), list.end());
    return names;
}

void struck_explosion(Play& play, const sim::event::Struck& e, double now) {
    const sim::RoundKind* kind = round_kind(play, e.round.kind);
    if (!kind || !kind->hit) return;
    // If neither a target nor a standing solid is found, the material stays empty and the
    // explosion faces along +z.
    std::optional<std::uint8_t> material;
    glm::vec3 facing{0.0f, 0.0f, 1.0f};
    if (e.target) {
        // The probe ends slightly past the struck point along the flight, so that a segment
        // stopping right on the surface still crosses it.
        const glm::vec3 probe = e.point + 0.01f * e.round.forward;
        material = part_surface_under_ray(play, *e.target, e.part, e.round.previous, probe);
        // No normal is looked up on a target, so the explosion faces back along the flight; on a
        // standing solid it takes the face's normal.
        facing = -e.round.forward;
    } else if (const StandingHit hit = ray_hit_standing(play.ground, e.round.previous, e.point + 0.01f * e.round.forward);
               hit.face) {
        material = hit.face->surface;
        facing = hit.face->normal;
    }
    play_explosion(play.fx, *kind->hit, material, sim::placement_facing(e.point, facing, 1.0f), kind->hit->radius, now,
                   kind_wear(play, e.round.kind));
}

// Passes no material, so the explosion's default effect is used, and it faces along the flight
// instead of away from a surface.
void round_explosion(Play& play, const std::optional<formats::Explosion>& explosion, glm::vec3 point,
                     glm::vec3 forward, double now, std::uint64_t kind) {
    if (!explosion) return;
    play_explosion(play.fx, *explosion, std::nullopt, sim::placement_facing(point, forward, 1.0f), explosion->radius,
                   now, kind_wear(play, kind));
}

// The rest record of a mesh node at a damage stage: its part's centre and radius.
const formats::MeshPart* rest_record(const formats::Mesh& mesh, std::uint64_t node, std::uint8_t stage) {
    // The stages lie five slots apart, so stage 2 reads slot 10. A stage without a part of its own
    // falls back to slot 0, and if that is empty too the result is null.
    if (node >= mesh.nodes.size() || stage > 2) return nullptr;
    const auto& slots = mesh.nodes[node].part_slots;
    std::uint16_t slot = slots[std::size_t{stage} * 5];
    if (slot == formats::kNoIndex) slot = slots[0];
    if (slot == formats::kNoIndex || slot >= mesh.parts.size()) return nullptr;
    return &mesh.parts[slot];
}

// The hero has no row among the combat targets, so his explosions come from his own blast table
// and his parts from his combat entry. Stage 0 and scale 1 are used whatever his damage, and no
// blast damage follows here, even for an explosion of the blast kind.
void hero_staged_explosion(Play& play, const sim::event::Staged& e, double now) {
    const auto& blasts = play.hero.blasts;
    const auto& hero = play.battle.combat.hero;
    if (!hero || e.part >= blasts.size() || e.node >= blasts[e.part].size() || !blasts[e.part][e.node]) return;
    if (e.part >= hero->parts.size()) return;
    const sim::Part& part = hero->parts[e.part];
    if (!part.mesh || e.node >= part.nodes.size()) return;
    const formats::MeshPart* rest = rest_record(*part.mesh, e.node, 0);
    if (!rest) return;
    // The hero's combat entry carries his nodes' world poses, settled after his own step.
    play_explosion_at_node(play.fx, *blasts[e.part][e.node], part.nodes[e.node], rest->centre, rest->radius, 1.0f, now,
                           hero_material_names(play));
}

void staged_explosion(Play& play, const sim::event::Staged& e, double now, std::vector<sim::Event>& held) {
    auto& combat = play.battle.combat;
    // The index one past the last target means the hero: with 12 targets, 12 is the hero and 13 is
    // turned away by the next check.
    if (e.target == combat.targets.size()) return hero_staged_explosion(play, e, now);
    const auto& explosions = play.battle.explosions;
    if (e.target >= combat.targets.size() || e.target >= explosions.size()) return;
    if (e.part >= explosions[e.target].size() || e.node >= explosions[e.target][e.part].size()) return;
    const auto& explosion = explosions[e.target][e.part][e.node];
    const sim::Target& target = combat.targets[e.target];
    if (!explosion || e.part >= target.parts.size()) return;
    const sim::Part& part = target.parts[e.part];
    if (!part.mesh || e.node >= part.nodes.size()) return;
    const sim::NodeLife* life = part.life && e.node < part.life->nodes.size() ? &part.life->nodes[e.node] : nullptr;
    // Held to the last stage the node has: with 2 stages, a stage of 2 reads as 1. A count of 0 is
    // taken as 1, so the subtraction cannot wrap below zero.
    const std::uint8_t stage =
        life ? std::min<std::uint8_t>(life->stage, static_cast<std::uint8_t>(std::max(life->stages, std::uint8_t{1}) - 1)) : 0;
    const formats::MeshPart* rest = rest_record(*part.mesh, e.node, stage);
    if (!rest) return;
    const formats::Pose& pose = part.nodes[e.node];
    play_explosion_at_node(play.fx, *explosion, pose, rest->centre, rest->radius, part.scale, now,
                           target_wear(play, e.target));
    // The effect has been started for any kind by now; only the blast kind goes on to do damage.
    if (explosion->kind != static_cast<std::int32_t>(kBlastExplosion)) return;
    // Scaled before the pose is applied, as in play_explosion_at_node, so that the damage spreads
    // from the point where the effect is shown.
    const glm::vec3 centre(formats::apply_pose(pose, glm::dvec3(rest->centre * part.scale)));
    // A part scale of 2, a rest radius of 1.5 and an explosion radius of 4 give a reach of 12.
    const float reach = part.scale * rest->radius * explosion->radius;
    // What the node's life has lost adds to the blast: 5 lost, a level ratio of 2 and a damage of
    // 10 make 25. A node without a life record adds 0.
    const float damage = (life ? life->lost : 0.0f) + target.level_ratio * explosion->damage;
    // Held rather than handled at once, so a chain of breaking nodes spreads over steps instead of
    // recursing inside this one.
    sim::append_events(held, sim::explode_at(combat, e.target, {e.part, e.node}, centre, reach, damage));
}

}  // namespace

void dispatch_explosion(Play& play, const sim::Event& event, double now, std::vector<sim::Event>& held) {
    if (const auto* e = std::get_if<sim::event::Struck>(&event)) return struck_explosion(play, *e, now);
    if (const auto* e = std::get_if<sim::event::Exploded>(&event)) {
        const sim::RoundKind* kind = round_kind(play, e->kind);
        if (e->at_range && kind) round_explosion(play, kind->range_end, e->point, e->forward, now, e->kind);
        return;
    }
    if (const auto* e = std::get_if<sim::event::Blown>(&event)) {
        // Uses the same hit explosion as a struck round, but without looking up a surface.
        if (const sim::RoundKind* kind = round_kind(play, e->round.kind))
            round_explosion(play, kind->hit, e->point, e->round.forward, now, e->round.kind);
        return;
    }
    if (const auto* e = std::get_if<sim::event::NodeWent>(&event)) {
        const sim::RoundKind* kind = round_kind(play, e->round.kind);
        // Node numbers count from 1: node 1 reads the first entry, and 0 or a number above the
        // size starts nothing.
        if (kind && e->node >= 1 && e->node <= kind->nodes.size())
            round_explosion(play, kind->nodes[e->node - 1].blast, e->point, e->round.forward, now, e->round.kind);
        return;
    }
    if (const auto* e = std::get_if<sim::event::Staged>(&event)) staged_explosion(play, *e, now, held);
}

bool play_explosion(Fx& fx, const formats::Explosion& explosion, std::optional<std::uint8_t> material,
                    const sim::Placement& placement, float scale, double now_ms, WearLabel wear) {
    std::vector<std::string> names;
    names.reserve(explosion.slots.size());
    for (const formats::ResourceRef& slot : explosion.slots) names.push_back(slot.member);
    // A class above 10 is treated as unknown; the 0 passed in that case only fills the place
    // beside the false flag.
    const bool known = material && *material <= 10;
    const auto started = spawn_listed_effect(fx, names, known, known ? *material : 0, placement, scale, now_ms);
    if (!started) return false;
    fx.instances[*started].instance.owner_materials = std::move(wear);
    return true;
}

bool play_explosion_at_node(Fx& fx, const formats::Explosion& explosion, const formats::Pose& node_pose,
                            glm::vec3 rest_centre, float rest_radius, float scale, double now_ms, WearLabel wear) {
    const glm::vec3 at(formats::apply_pose(node_pose, glm::dvec3(rest_centre * scale)));
    // Turned by the rotation alone: with the translation left in, the result would be a point in
    // the world and not a direction.
    const glm::vec3 up(formats::apply_pose(formats::Pose{glm::dvec3(0.0), node_pose.rotation}, glm::dvec3(0.0, 0.0, 1.0)));
    const float size = scale * rest_radius * explosion.radius;
    return play_explosion(fx, explosion, std::nullopt, sim::placement_facing(at, up, 1.0f), size, now_ms, std::move(wear));
}

}  // namespace halvore::world
