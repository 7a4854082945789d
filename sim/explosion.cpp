/*
 * Turns blasts, direct hits, ground damage, burning and outright kills into drained life on the
 * parts of targets, and returns what happened as events in the order it happened. A blast walks
 * the targets by index, offers its amount to each shield first and shares the remainder over mesh
 * nodes by distance. Draining is only the first half: step_target_lives later applies the stages
 * that follow from it, drops parts mounted on fallen nodes and reports both. step_ground_damage
 * runs on a clock kept per target and feeds damage_target and burn_target. The damage functions
 * call stir_target_lives before they drain, because both periodic steps skip targets whose lives
 * are settled and unchanged.
 */
#include "sim/explosion.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <glm/geometric.hpp>

#include "sim/solid.hpp"
#include "sim/target_prefetch.hpp"

namespace halvore::sim {
namespace {

// Part 0 is the root. A target without parts, or whose root has no life, is never dead by this
// test.
bool root_dead(const Target& t) { return !t.parts.empty() && t.parts[0].life && t.parts[0].life->dead; }

// A face counts only for the target that was struck; for the others in the blast, and for a node
// contact, the shield gets no face.
std::optional<std::size_t> face_for(const Contact& struck, std::uint64_t target) {
    if (const auto* f = std::get_if<FaceContact>(&struck); f && f->target == target) return f->face;
    return std::nullopt;
}

// was_dead must be read before the drain, so that a root which was already dead yields no second
// Killed.
void kill_if_root_died(Target& t, std::uint64_t index, std::uint64_t part, bool was_dead, std::vector<Event>& out) {
    if (part == 0 && !was_dead && root_dead(t)) {
        mark_dead(t);
        out.push_back(event::Killed{index});
    }
}

// The lives of a target's parts in part order, and the part each belongs to.
struct Lives {
    // These point into the target's own parts, so they hold only while no part or life is added or
    // removed.
    std::vector<Life*> lives;
    // Runs parallel to `lives`: with lives on parts 0 and 2 it holds {0, 2}, so lives[1] belongs
    // to part 2.
    std::vector<std::uint64_t> parts;
};

Lives lives_of(Target& t) {
    Lives l;
    for (std::size_t p = 0; p < t.parts.size(); ++p)
        if (t.parts[p].life) {
            l.lives.push_back(&*t.parts[p].life);
            l.parts.push_back(p);
        }
    return l;
}

bool has_life(const Target& t) {
    return std::any_of(t.parts.begin(), t.parts.end(), [](const Part& p) { return p.life.has_value(); });
}

}  // namespace

// The share of amount `a` that a sphere of radius r takes when its centre lies u from a blast of
// radius b. Spheres that don't overlap give 0, one wholly inside the other gives all of `a`, and a
// partial overlap falls off with the cube of its depth.
float blast_share(float r, float u, float b, float a) {
    if (u >= r + b) return 0;
    if (u < b - r || u < r - b) return a;
    // With r = b = 4, u = 4 and a = 80, k is 4 / 8 = 0.5 and the share 10. A blast radius of 0
    // never gets here to divide by it: either u >= r or u < r has returned already.
    const float k = (r + b - u) / (2 * b);
    return a * (k * k * k);
}

std::vector<Event> apply_round_explosion(Combat& combat, const formats::Explosion& e, float h, const Round& r,
                                         glm::vec3 p, const Contact& struck) {
    std::vector<Event> out;
    // A round whose owner is gone does nothing at all, not even a Hurt.
    if (r.owner && combat.gone.contains(*r.owner)) return out;
    // A round without an owner counts as the hero's, so the hero is the one spared.
    const std::uint64_t spared = r.owner ? *r.owner : hero_index(combat);
    // The ratio scales both parts of the sum: h = 20, e.damage = 30 and ratio 0.5 give 25.
    const float damage = (h + e.damage) * r.ratio;
    switch (e.kind) {
        case kDirectHit:
            if (const auto* n = std::get_if<NodeContact>(&struck)) {
                out.push_back(event::Hurt{n->target, r.owner});
                Target* t = target_at(combat, n->target);
                // Hurt is already out by now, so a spared target, or a part without a life, still
                // reports the hit but loses nothing. The break leaves the whole switch.
                if (n->target == spared || !t || n->part >= t->parts.size() || !t->parts[n->part].life) break;
                Life& life = *t->parts[n->part].life;
                stir_target_lives(*t);
                const bool was_dead = life.dead;
                const bool destroyed = damage_node(life, n->node, damage);
                out.push_back(event::Damaged{n->target, n->part, n->node, damage, destroyed});
                kill_if_root_died(*t, n->target, n->part, was_dead, out);
            } else if (const auto* f = std::get_if<FaceContact>(&struck)) {
                out.push_back(event::Hurt{f->target, r.owner});
                // What shield_absorb leaves over is dropped here, so a direct hit on a shield face
                // does not go on to the nodes.
                if (f->target != spared) shield_absorb(combat, f->target, p, 0, f->face, damage);
            }
            break;
        case kAreaBlast:
            out = blast_targets(combat, p, e.radius, damage, spared, r.owner, std::nullopt, struck);
            // Holds the full damage, whatever shields and nodes took of it above.
            combat.bursts.push_back(RoundBurst{p, e.radius, damage, r.id});
            break;
        case kShieldBlast:
            // Runs one past the last target on purpose: that extra index stands for the hero.
            // Nobody is spared in this case, but only shields are touched, as the remainder is not
            // passed on to nodes.
            for (std::uint64_t i = 0; i <= combat.targets.size(); ++i) {
                const Target* t = target_at(combat, i);
                // Spheres that merely touch are out of reach, and the negated test also passes
                // over a distance that is not a number.
                if (!t || !t->alive || !(glm::length(t->centre - p) < t->radius + e.radius)) continue;
                out.push_back(event::Hurt{i, r.owner});
                const Absorbed a = shield_absorb(combat, i, p, e.radius, face_for(struck, i), damage);
                if (a.hit) out.push_back(event::ShieldHit{i, p});
            }
            break;
        default: break;
    }
    return out;
}

// `skipped` is left out entirely, while `spared` still gets its Hurt and has its shield worn down;
// only its nodes are kept from harm.
std::vector<Event> blast_targets(Combat& combat, glm::vec3 p, float radius, float amount,
                                 std::optional<std::uint64_t> spared, std::optional<std::uint64_t> owner,
                                 std::optional<std::uint64_t> skipped, const Contact& struck) {
    std::vector<Event> out;
    for (std::uint64_t i = 0; i <= combat.targets.size(); ++i) {
        if (skipped && i == *skipped) continue;
        const Target* t = target_at(combat, i);
        if (!t || !t->alive || !(glm::length(t->centre - p) < t->radius + radius)) continue;
        out.push_back(event::Hurt{i, owner});
        const Absorbed a = shield_absorb(combat, i, p, radius, face_for(struck, i), amount);
        if (a.hit) out.push_back(event::ShieldHit{i, p});
        // Nodes see only what the shield let through, so a shield that takes the whole amount ends
        // the matter here.
        if ((!spared || i != *spared) && a.rest > 0) append_events(out, damage_nodes(combat, i, p, radius, a.rest, std::nullopt));
    }
    return out;
}

// Works on dead targets too, since only the target's existence is checked; callers that want
// living ones must test that first. `source` is the exploding node, which takes no share of its
// own blast.
std::vector<Event> damage_nodes(Combat& combat, std::uint64_t index, glm::vec3 p, float radius, float amount,
                                std::optional<NodeRef> source) {
    std::vector<Event> out;
    Target* t = target_at(combat, index);
    if (!t) return out;
    stir_target_lives(*t);
    // Shares of a part are all worked out before any is drained. Draining at once could destroy a
    // parent and so rob its children, later in the same loop, of their share of this blast.
    std::vector<std::pair<std::size_t, float>> shares;
    for (std::size_t i = 0; i < t->parts.size(); ++i) {
        Part& part = t->parts[i];
        if (!part.mesh) continue;
        const Life* life = part.life ? &*part.life : nullptr;
        shares.clear();
        // The mesh and the part's list of poses may differ in length, and both are indexed by j
        // below.
        const std::size_t nodes = std::min(part.mesh->nodes.size(), part.nodes.size());
        for (std::size_t j = 0; j < nodes; ++j) {
            if (source && source->first == i && source->second == j) continue;
            if (life && j < life->nodes.size()) {
                if (life->nodes[j].destroyed) continue;
                // A node whose direct parent is already destroyed takes nothing; only that one
                // step up is looked at.
                if (j < life->parents.size() && life->parents[j] && *life->parents[j] < life->nodes.size() &&
                    life->nodes[*life->parents[j]].destroyed)
                    continue;
            }
            const auto piece = current_node_part(part, j);
            if (!piece) continue;
            const formats::MeshPart& mp = part.mesh->parts[*piece];
            const float r = mp.radius * part.scale;
            if (r == 0) continue;
            // The centre is scaled before the pose is applied, to match the scaled radius above.
            const glm::vec3 c(formats::apply_pose(part.nodes[j], glm::dvec3(mp.centre * part.scale)));
            const float share = blast_share(r, glm::length(c - p), radius, amount);
            if (share > 0) shares.emplace_back(j, share);
        }
        for (const auto& [j, share] : shares) {
            bool destroyed = false;
            bool was_dead = false;
            if (part.life) {
                Life& l = *part.life;
                was_dead = l.dead;
                float x = share;
                // Armour weakens small shares more than large ones and never adds to them. With
                // armour {0.5, 0.01} a share of 20 drains 10 + 4 = 14, while 100 would give 150
                // and is held at 100.
                if (l.armour) x = std::min(share, (*l.armour)[0] * share + (*l.armour)[1] * share * share);
                if (j < l.nodes.size() && x > 0) destroyed = drain_node(l, j, x);
            }
            // Reports the share before armour, and does so even for a part without a life, where
            // nothing was drained.
            out.push_back(event::Damaged{index, i, j, share, destroyed});
            kill_if_root_died(*t, index, i, was_dead, out);
        }
    }
    return out;
}

// `spared` is matched against the round's own id, not its owner.
std::vector<Event> blast_rounds(Combat& combat, glm::vec3 p, float radius, float amount,
                                std::optional<std::uint64_t> spared) {
    std::vector<Event> out;
    for (Round& r : combat.rounds) {
        if ((spared && r.id == *spared) || r.blown || r.life <= 0 || r.kind >= combat.kinds.size()) continue;
        const RoundKind& kind = combat.kinds[r.kind];
        if (kind.node_sphere.radius == 0) continue;
        const glm::vec3 c = round_local_point(r, kind.node_sphere.centre);
        r.life -= blast_share(kind.node_sphere.radius, glm::length(c - p), radius, amount);
        // A life that is not a number counts as neither spent nor left, so such a round never
        // blows here.
        if (r.life > 0 || std::isnan(r.life)) continue;
        // Set before anything else so that a later blast passes this round by. The place it blew
        // is kept in `owes`, and lasts_ms becomes seconds: 1500 gives 1.5.
        r.blown = true;
        r.owes = c;
        r.dying = kind.lasts_ms / 1000.0f;
        out.push_back(event::Blown{r, c});
        if (kind.nodes.empty()) continue;
        // Nodes are reported counting from 1, so kind.nodes[0] goes out as node 1.
        for (std::size_t k = 0; k < kind.nodes.size(); ++k)
            out.push_back(event::NodeWent{r, k + 1, round_local_point(r, kind.nodes[k].centre)});
        combat.walks.emplace_back(r, true);
    }
    return out;
}

// The exploding target takes the blast straight on its nodes, with no shield in between, then the
// other targets through theirs, then the rounds in flight. An amount that is zero, negative or not
// a number does nothing.
std::vector<Event> explode_at(Combat& combat, std::uint64_t index, NodeRef source, glm::vec3 p, float radius,
                              float amount) {
    std::vector<Event> out;
    if (!target_at(combat, index) || !(amount > 0)) return out;
    out = damage_nodes(combat, index, p, radius, amount, source);
    // No owner stands for the hero, the same convention that apply_round_explosion reads.
    const std::optional<std::uint64_t> owner =
        index == hero_index(combat) ? std::nullopt : std::optional<std::uint64_t>(index);
    // `index` is passed as skipped because damage_nodes has already dealt with it; without that it
    // would be hit twice.
    append_events(out, blast_targets(combat, p, radius, amount, std::nullopt, owner, index, std::monostate{}));
    append_events(out, blast_rounds(combat, p, radius, amount, std::nullopt));
    return out;
}

std::vector<Event> damage_target(Combat& combat, std::uint64_t index, float amount) {
    std::vector<Event> out;
    Target* t = target_at(combat, index);
    if (!t || !t->alive) return out;
    stir_target_lives(*t);
    const Lives l = lives_of(*t);
    std::vector<float> before;
    before.reserve(l.lives.size());
    // split_over_lives gives back only what was destroyed, so each part's loss is found by
    // comparing its total before and after.
    for (const Life* life : l.lives) before.push_back(life_total(*life));
    const auto destroyed = split_over_lives(l.lives, amount);
    for (std::size_t k = 0; k < l.lives.size(); ++k) {
        const float drop = before[k] - life_total(*l.lives[k]);
        // The loss is per part, not per node, so the event names node 0 as a placeholder.
        if (drop > 0) out.push_back(event::Damaged{index, l.parts[k], 0, drop, !destroyed[k].empty()});
    }
    if (root_dead(*t)) {
        t->alive = false;
        out.push_back(event::Killed{index});
    }
    return out;
}

// Unlike damage_target this accepts a target that is no longer alive, so Killed depends on the
// root dying during this very call.
std::vector<Event> burn_target(Combat& combat, std::uint64_t index, float amount) {
    std::vector<Event> out;
    Target* t = target_at(combat, index);
    if (!t) return out;
    stir_target_lives(*t);
    const Lives l = lives_of(*t);
    // Pairs name lives by their place in l.lives.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    // With lives on parts 0 and 2, the pair {2, 5} becomes {1, 5}. Every part named must have a
    // life: one not found would come out as l.parts.size(), past the end of l.lives.
    for (const NodeRef& n : target_life_pairs(*t)) {
        const auto at = std::find(l.parts.begin(), l.parts.end(), n.first);
        pairs.emplace_back(static_cast<std::uint64_t>(at - l.parts.begin()), n.second);
    }
    const bool was_dead = root_dead(*t);
    std::vector<float> before;
    before.reserve(l.lives.size());
    for (const Life* life : l.lives) before.push_back(life_total(*life));
    const auto destroyed = spread_over_nodes(l.lives, pairs, amount);
    for (std::size_t k = 0; k < l.lives.size(); ++k) {
        const float drop = before[k] - life_total(*l.lives[k]);
        if (!(drop > 0)) continue;
        const bool any = std::any_of(destroyed.begin(), destroyed.end(), [&](const auto& d) { return d.first == k; });
        out.push_back(event::Damaged{index, l.parts[k], 0, drop, any});
    }
    if (!was_dead && root_dead(*t)) {
        mark_dead(*t);
        out.push_back(event::Killed{index});
    }
    return out;
}

// Aims the maximum life of all parts together at the root's first node: parts with maxima of 100
// and 40 put 140 on it. Armour is not consulted.
std::vector<Event> kill_target(Combat& combat, std::uint64_t index) {
    std::vector<Event> out;
    Target* t = target_at(combat, index);
    if (!t || !t->alive || t->parts.empty() || !t->parts[0].life) return out;
    stir_target_lives(*t);
    float amount = 0;
    for (const Part& part : t->parts)
        if (part.life) amount += life_max_total(*part.life);
    Life& root = *t->parts[0].life;
    const bool was_dead = root.dead;
    bool destroyed = false;
    if (!root.nodes.empty() && amount > 0) destroyed = drain_node(root, 0, amount);
    out.push_back(event::Damaged{index, 0, 0, amount, destroyed});
    if (!was_dead && root.dead) {
        mark_dead(*t);
        out.push_back(event::Killed{index});
    }
    return out;
}

// Gives no event itself; callers push Killed. Parts without a life or without nodes are left as
// they are.
void mark_dead(Target& t) {
    t.alive = false;
    stir_target_lives(t);
    for (Part& part : t.parts) {
        if (!part.life || part.life->nodes.empty()) continue;
        Life& life = *part.life;
        // Only nodes at the top of the tree are drained directly, and a node beyond the end of
        // `parents` counts as one.
        for (std::size_t j = 0; j < life.nodes.size(); ++j)
            if (j >= life.parents.size() || !life.parents[j]) drain_node_fully(life, j);
    }
}

namespace {

// The first few parts' life flags; the target's head should have come.
void prefetch_parts_flags(const Target& t) {
    const std::size_t n = std::min<std::size_t>(t.parts.size(), 4);
    for (std::size_t p = 0; p < n; ++p) prefetch_part_flags(t.parts[p]);
}

// Whether the target's life step would do nothing: every life settled. A host node destroyed
// before its lives settled drained its mounted part then, a settled life raises no stage, and a
// later change to any life unsettles it.
bool lives_settled(const Target& t) {
    for (const Part& part : t.parts)
        if (part.life && !part.life->settled) return false;
    return true;
}

// Shared by every world of the program, so that no two settlings share one.
std::atomic<std::uint64_t> last_lives_stamp{0};

}  // namespace

// Walks each target's parts in order, so a host's reports are known before the parts mounted on it
// are reached.
std::vector<Event> step_target_lives(Combat& combat, double now_ms) {
    std::vector<Event> out;
    std::vector<NodeRef> risen;
    const std::size_t n = combat.targets.size();
    for (std::uint64_t k = 0; k <= n; ++k) {
        // The kept keys ahead; of a target without one, its head, then its parts' flags.
        if (k + 32 < n) __builtin_prefetch(&combat.targets[k + 32].lives_memo.key);
        if (k + 16 < n && combat.targets[k + 16].lives_memo.key == 0) prefetch_target_head(combat.targets[k + 16]);
        if (k + 8 < n && combat.targets[k + 8].lives_memo.key == 0) prefetch_parts_flags(combat.targets[k + 8]);
        Target* t = k < combat.targets.size() ? &combat.targets[k] : combat.hero ? &*combat.hero : nullptr;
        // A kept key was walked with every life settled, after the life step met their last change
        // and any death of the root: the step would do nothing.
        if (!t || t->lives_memo.key != 0) continue;
        // Catches a root that died without the target having been marked; mark_dead clears
        // `alive`, so this reports it once.
        if (t->alive && root_dead(*t)) {
            mark_dead(*t);
            out.push_back(event::Killed{k});
        }
        if (lives_settled(*t)) continue;
        // The step below may change the lives, so the total that step_ground_damage kept must be
        // summed again.
        t->life_memo.held = false;
        // fetch_add returns the old value, so the first stamp is 1 and 0 keeps meaning unstamped.
        // Relaxed order is enough because the stamps need only be unique. The hero gets none here.
        if (k < n) t->lives_memo.stamp = last_lives_stamp.fetch_add(1, std::memory_order_relaxed) + 1;
        // A NodeRef names only part and node, so entries left from the previous target would match
        // the wrong one.
        risen.clear();
        for (std::size_t j = 0; j < t->parts.size(); ++j) {
            Part& part = t->parts[j];
            // Only a host earlier in the list counts, as a later one has not been stepped yet in
            // this pass.
            if (part.host && part.host->first < j && part.life && !part.life->nodes.empty() &&
                !part.life->nodes[0].destroyed) {
                const auto [hp, hn] = *part.host;
                const auto& host = t->parts[hp].life;
                const bool fallen = host && hn < host->nodes.size() && host->nodes[hn].destroyed;
                // A host node that was staged in this pass brings its mounted part down as well,
                // even if it is not marked destroyed. Draining before apply_node_damage lets the
                // part's own reports come out in the same pass.
                if (fallen || std::find(risen.begin(), risen.end(), *part.host) != risen.end())
                    drain_node_fully(*part.life, 0);
            }
            if (!part.life) continue;
            for (const auto& [kind, node] : apply_node_damage(*part.life, now_ms)) {
                switch (kind) {
                    case NodeReport::Staged:
                        out.push_back(event::Staged{k, j, node});
                        risen.emplace_back(j, node);
                        break;
                    case NodeReport::Hidden: out.push_back(event::Hidden{k, j, node}); break;
                    case NodeReport::KnockedOff: out.push_back(event::KnockedOff{k, j, node}); break;
                    case NodeReport::Restored: out.push_back(event::Restored{k, j, node}); break;
                }
            }
        }
    }
    return out;
}

namespace {

// The critical state's first mark and the life total, from the target's totals.
float start_critical(Target& t) {
    const auto [life, max] = target_life_totals(t);
    // A maximum of 500 puts the mark at 100, or 150 for scenery. `seen` starts at the maximum, so
    // an unhurt target stops at the first comparison while one already hurt is judged at once.
    t.life_update.critical = Critical{(t.life_update.scenery ? 0.3f : 0.2f) * max, false, max};
    return life;
}

// A target whose clock has not started is not due.
bool clock_due(const Target& t, double now_ms) {
    return t.life_update.clock && !(t.life_update.clock->second > now_ms);
}

// life_shape's hash with one more part.
std::uint64_t shape_with(std::uint64_t h, const Part& part) {
    std::uint64_t v = 1;
    // Bit 1 is always set for a part with a life, which keeps it apart from the 1 of a part
    // without. The word holds a memory address, so it means nothing outside the running program.
    if (part.life) v = (reinterpret_cast<std::uintptr_t>(part.life->nodes.data()) ^ (part.life->nodes.size() << 48)) | 2;
    // Only whether the part is mounted goes in, not what it is mounted on.
    if (part.host) v ^= 4;
    h = (h ^ v) * 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 29);
}

// Which lives the total sums, and where their nodes lie: a part or a life put in or taken out, or
// a part mounted or let go, changes it.
std::uint64_t life_shape(const Target& t) {
    std::uint64_t h = t.parts.size();
    for (const Part& part : t.parts) h = shape_with(h, part);
    return h;
}

// Whether the life total is still the one last summed and equals what the critical state saw,
// so that the periodic step would stop there.
bool life_unchanged(const Target& t, float seen) {
    const Target::LifeMemo& m = t.life_memo;
    // The cheap tests come first; the two walks over the parts run only when the kept total
    // already matches.
    return m.held && m.total == seen && lives_settled(t) && m.shape == life_shape(t);
}

float gear_health(const Target& t) {
    float g = 0;
    for (const NodeRef& n : t.gear) g += node_health(t, n);
    return g;
}

}  // namespace

// The lives' settled marks and life_shape's words in one walk of the parts.
std::uint64_t settled_lives_key(const Target& t) {
    // The memo is written although the target is const. Once a key is kept, step_target_lives
    // passes the target by, so whatever changes a life must also clear the key.
    Target::LivesMemo& memo = t.lives_memo;
    if (memo.key != 0 || memo.stamp == 0) return memo.key;
    std::uint64_t h = t.parts.size();
    for (const Part& part : t.parts) {
        // Returns without keeping anything, so the next call looks again.
        if (part.life && !part.life->settled) return 0;
        h = shape_with(h, part);
    }
    // The stamp makes two settlings of the same shape yield different keys. A result of 0 would
    // read as no key, hence the 1 below.
    const std::uint64_t key = (h ^ memo.stamp) * 0x9e3779b97f4a7c15ull;
    memo.key = key ? key : 1;
    return memo.key;
}

std::vector<Event> step_ground_damage(Combat& combat, double now_ms, bool hero_only,
                                      const std::function<float(std::uint64_t)>& rate,
                                      const std::function<bool(std::uint64_t)>& suspended) {
    std::vector<Event> out;
    const std::uint64_t hero = hero_index(combat);
    const bool skips = !combat.absent.empty() || !combat.gone.empty();
    const std::size_t count = combat.targets.size();
    // The jitter is drawn in a register and put back once: kept in the combat state, each draw
    // waited on the last one's store.
    Rng16 jitter = combat.life_jitter;
    for (std::uint64_t i = 0; i <= count; ++i) {
        // The clocks ahead; a target found due, its lives' nodes, which the total sums.
        if (i + 32 < count) prefetch_lines(&combat.targets[i + 32].life_update.clock, &combat.targets[i + 32].life_update + 1);
        if (i + 16 < count && clock_due(combat.targets[i + 16], now_ms)) prefetch_target_head(combat.targets[i + 16]);
        if (i + 8 < count && clock_due(combat.targets[i + 8], now_ms)) prefetch_parts_lives(combat.targets[i + 8]);
        if (i + 4 < count && clock_due(combat.targets[i + 4], now_ms)) prefetch_life_nodes(combat.targets[i + 4]);
        // Comes before the draw, so absent and gone targets use up no random number.
        if (skips && (combat.absent.contains(i) || combat.gone.contains(i))) continue;
        if (jitter.a == 0 && jitter.b == 0) jitter = rng16_from(0x6d2b79f5);
        // Drawn for a target whether or not it is due, so the sequence does not depend on whose
        // clock has run out.
        const std::uint16_t drawn = rng16_step(jitter);
        Target* t = i < combat.targets.size() ? &combat.targets[i] : combat.hero ? &*combat.hero : nullptr;
        if (!t) continue;
        LifeUpdate& lu = t->life_update;
        if (lu.clock && lu.clock->second > now_ms) continue;
        // The next turn lies 250 ms ahead, give or take 31.25: a draw of 0 gives 218.75 and one of
        // 16384 gives 234.375. This keeps targets from all falling due in the same step.
        const double due = now_ms + 250.0 + (drawn / 65536.0 - 0.5) * 62.5;
        // The first visit only starts the clock, as there is no earlier time to charge for.
        if (!lu.clock) {
            lu.clock = {now_ms, due};
            continue;
        }
        const double previous = lu.clock->first;
        // Restarted before the tests below, so time spent suspended is not charged later in one
        // lump.
        lu.clock = {now_ms, due};
        if ((hero_only && i != hero) || (suspended && suspended(i)) || !has_life(*t)) continue;
        // The time really elapsed, in seconds, not the nominal 250 ms; a clock that ran backwards
        // counts as 0.
        const float u = static_cast<float>(std::max((now_ms - previous) * 0.001, 0.0));
        const float r = rate ? rate(i) : 0.0f;
        // A rate of 8 per second over 0.25 s takes 2. Done before the total is summed, so the
        // critical test already sees the loss.
        if (r > 0 && t->alive) append_events(out, damage_target(combat, i, r * u));
        const std::size_t n = t->gear.size();
        const bool memo = i < count;  // the hero's lives are lent in and out each step
        if (memo && lu.critical && life_unchanged(*t, lu.critical->seen)) continue;
        const float life = lu.critical ? target_life_total(*t) : start_critical(*t);
        Critical& c = *lu.critical;
        // Not held while a life is unsettled or the total is not a number, which forces a fresh
        // sum next time.
        if (memo) t->life_memo = {lives_settled(*t) && !std::isnan(life), life, life_shape(*t)};
        // With no change since the last turn there is neither a new verdict nor any burning.
        if (life == c.seen) continue;
        c.seen = life;
        // With fewer than two gear nodes the life total decides. Otherwise the summed gear health
        // does: the limit is 0 for two nodes, 0.5 for three and 1 for four.
        const bool critical = n < 2 ? life < c.mark : gear_health(*t) <= static_cast<float>(n) * 0.5f - 1.0f;
        if (critical && !c.on) {
            c.on = true;
            // The mark drops to the life at this moment and is not raised again, so a target that
            // recovers turns critical later at this lower mark.
            c.mark = life;
            out.push_back(event::Critical{i, true});
        } else if (!critical && c.on) {
            c.on = false;
            out.push_back(event::Critical{i, false});
        }
        if (c.on) {
            out.push_back(event::Burnt{i});
            // Burns a tenth of the mark per second: a mark of 80 over 0.25 s takes 2. That loss is
            // not yet in `seen`, so the next turn finds a change and goes on.
            append_events(out, burn_target(combat, i, c.mark * 0.1f * u));
        }
    }
    combat.life_jitter = jitter;
    return out;
}

}  // namespace halvore::sim
