/*
 * Runs a unit's stack of tasks, whose last entry is the current one, and turns a view of the world
 * into one step: a fire target and a walk instruction. Orders become tasks through
 * task_from_order, while step_task pushes attacks and refits of its own on top, so that the task
 * below resumes when they end. Within a step, a hit is answered first, then retreat, then the
 * thinking timers, after which task_loop runs the current task and enforce_leash may end an
 * attack. The runners work on a copy of their task and store it back through top(). Random draws
 * advance state in the Behaviour, so the number and order of draws shape later steps.
 */
#include "sim/tasks.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

#if defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#endif

#include "platform/arith.hpp"
#include "platform/math.hpp"
#include "sim/random.hpp"

namespace halvore::sim {

// Row numbers are collected in ascending order, which list() relies on when it walks them beside
// the rows.
SeenObjects::SeenObjects(std::vector<SeenObject> own) : own_(std::move(own)) {
    for (std::size_t k = 0; k < own_.size(); ++k)
        if (own_[k].detected) detected_.push_back(static_cast<std::uint32_t>(k));
}

// The rows and the id table are held as views and must outlive this object. `by_id` has to be
// sorted for the binary search in find(), and `detected` ascending for list().
SeenObjects::SeenObjects(std::span<const SeenObject> shared, std::span<const ById> by_id, std::int32_t self,
                         std::vector<std::uint32_t> detected)
    : shared_(shared), by_id_(by_id), self_(self), detected_(std::move(detected)) {}

// No function for the rows: nothing is detected.
SeenObjects::SeenObjects(std::span<const SeenObject> shared, std::span<const ById> by_id, std::int32_t self,
                         DetectedRows detected)
    : shared_(shared), by_id_(by_id), self_(self), detected_known_(!detected), pending_(std::move(detected)) {}

// The rows are asked for at the first call and kept. The method is const yet writes the cache, so
// an object should not be shared between threads that may both ask first.
const std::vector<std::uint32_t>& SeenObjects::detected() const {
    if (!detected_known_) {
        detected_ = pending_(false);
        detected_known_ = true;
    }
    return detected_;
}

const std::vector<std::uint32_t>& SeenObjects::detected_enemies() const {
    if (enemies_known_) return enemies_;
    // When the full detected list has not been fetched, the enemies alone are requested, which
    // leaves that list unfetched; otherwise they are filtered from the rows already at hand.
    if (!detected_known_) {
        enemies_ = pending_(true);
    } else {
        const std::span<const SeenObject> r = rows();
        for (const std::uint32_t k : detected_)
            if (enemy(r[k])) enemies_.push_back(k);
    }
    enemies_known_ = true;
    return enemies_;
}

const SeenObject* SeenObjects::find(std::int32_t id) const {
    if (!shared_) {
        for (const SeenObject& o : own_)
            if (o.id == id) return &o;
        return nullptr;
    }
    // The shared rows include the unit itself, which must not find itself as a target, leader or
    // attacker.
    if (self_ && id == *self_) return nullptr;
    // Row 0 makes this the smallest pair with the id, so the search lands on the id's first entry.
    // A missing id or a row number past the shared rows gives null.
    const auto it = std::lower_bound(by_id_.begin(), by_id_.end(), ById{id, 0});
    return it != by_id_.end() && it->first == id && it->second < shared_->size() ? &(*shared_)[it->second] : nullptr;
}

std::vector<SeenObject> SeenObjects::list() const {
    std::vector<SeenObject> out;
    const std::span<const SeenObject> r = rows();
    const std::vector<std::uint32_t>& detected = this->detected();
    auto next = detected.begin();
    for (std::size_t k = 0; k < r.size(); ++k) {
        // The unit's own row is skipped without moving `next`, so the detected rows must not
        // contain it: the cursor would stay there and later rows would read as undetected.
        if (self_ && r[k].id == *self_) continue;
        SeenObject& o = out.emplace_back(r[k]);
        // The flag in the shared row is replaced, since detection is this unit's own and the rows
        // are common to several views.
        o.detected = next != detected.end() && *next == k;
        if (o.detected) ++next;
    }
    return out;
}

namespace {

// Type bits that mark a unit which searches and flight rules leave alone.
constexpr std::uint32_t kNotARobotBits = 0xFEFF1FFF;
constexpr std::uint32_t kSpecialBuildingType = 0x80000200;
constexpr std::uint32_t kUncapturableType = 0x80001000;
constexpr std::uint32_t kHalfDistanceType = 0x80000002;
// Bounds how many tasks may finish in one step, so that tasks that end at once cannot hold
// task_loop in a long or endless round.
constexpr int kMaxFinishesPerStep = 4;

float planar(glm::vec3 a, glm::vec3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}
float distance(glm::vec3 a, glm::vec3 b) {
    const glm::vec3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

const SeenObject* find_seen(const TaskView& view, std::int32_t id) { return view.seen.find(id); }

// With now at 1000, base 2000, u 0.5 and span 3000 the result is 4500: the base is the least delay
// and the span the spread above it.
double now_plus(const TaskView& v, double base, float u, double span) {
    return v.now_ms + base + static_cast<double>(u) * span;
}

// Without a walkable function no point counts as walkable, so the searches for a ground point run
// to their fallback.
bool walkable(const TaskView& v, glm::vec3 p) { return v.walkable && v.walkable(p.x, p.y); }

// A strict margin of 100 on all sides: with bounds 0 to 1000, x = 100 is outside and x = 101
// inside.
bool inside_shrunk_bounds(const TaskView& v, glm::vec3 p) {
    return p.x > v.bounds[0] + 100 && p.y > v.bounds[1] + 100 && p.x < v.bounds[2] - 100 && p.y < v.bounds[3] - 100;
}

// A point within `radius` of `centre` in both ground axes.
glm::vec3 square_point(Behaviour& b, glm::vec3 centre, float radius) {
    // The first draw belongs to x and the second to y. A draw of 0.75 with radius 40 moves the
    // point by (1.5 - 1) * 40 = 20.
    const float u1 = task_draw(b);
    const float u2 = task_draw(b);
    return {centre.x + (2 * u1 - 1) * radius, centre.y + (2 * u2 - 1) * radius, centre.z};
}

// A point in a random direction at a distance drawn after it.
template <typename Distance>
glm::vec3 ring_try(Behaviour& b, glm::vec3 centre, Distance distance_of) {
    // Two draws are taken per try, the angle first, whether or not the caller accepts the point.
    const float angle = task_draw(b) * 2 * std::numbers::pi_v<float>;
    const float d = distance_of(task_draw(b));
    return {centre.x + platform::math::cos(angle) * d, centre.y + platform::math::sin(angle) * d, centre.z};
}

// Called when the current task changes, so that repair and camouflage are decided afresh for the
// new one.
void clear_flags(Behaviour& b) {
    b.repair = false;
    if (b.camouflage) {
        b.camouflage = false;
        b.camouflage_sent = false;
    }
}

// Returns a copy, so callers may push onto the stack while still holding pointers into the task
// they examined. An empty stack reads as Stop.
Task current_task(const Behaviour& b) { return b.tasks.empty() ? Task{task::Stop{}} : b.tasks.back(); }

// The next-move time of 0 makes run_attack pick a position at once, and the last field marks the
// attack as the unit's own and not an order, which lets engage() and respond_to_attack() switch
// it.
void push_attack(Behaviour& b, std::int32_t target, std::optional<Limit> limit) {
    b.tasks.push_back(task::Attack{target, false, 0, std::move(limit), false});
    clear_flags(b);
}

// ---- Scores ----

float closeness(float d) { return d < 700 ? 1000 / (d + 10) : 0; }

// Sturdy, strongly armed and damaged enemies score higher, nearer ones more so. With max_life 99,
// firepower 1 and distance 90, full life gives 109 * 1 / 100 = 1.09 and zero life 109 * 1.99 /
// 100, about 2.17. The added constants keep the divisions away from zero.
float threat_formula(const SeenObject& o, float d) {
    return ((o.max_life * o.firepower + 10) * (2 - (o.life + 1) / (o.max_life + 1))) / (d + 10);
}
float threat(const SeenObject& o, glm::vec3 unit) {
    const float d = planar(o.position, unit);
    return d < 500 ? threat_formula(o, d) : 0;
}
// The weight scales the distance before the radius test, so a weight below 1 widens the guarded
// area: with weight 0.7 and radius 70, enemies up to 100 away count.
float guard_threat_score(const SeenObject& o, glm::vec3 centre, float weight, float radius) {
    const float d = planar(o.position, centre) * weight;
    return d < radius ? threat_formula(o, d) : 0;
}

// The enemy with the strictly greatest positive score, first of equals.
template <typename Score>
const SeenObject* best_enemy(const TaskView& v, Score score) {
    const SeenObject* best = nullptr;
    // Starting from zero means that an enemy out of reach, which scores 0, cannot be chosen; the
    // answer is null when none scores above it.
    float best_score = 0;
    v.seen.each_detected_enemy([&](const SeenObject& o) {
        const float s = score(o);
        if (s > best_score) {
            best = &o;
            best_score = s;
        }
    });
    return best;
}

// Where a patrol looks for enemies, and how far an attack started from it may stray: `anchor` and
// `leash` become the attack's Limit, while `centre` and `weight` serve the scoring.
struct GuardCentre {
    glm::vec3 centre;
    LimitAnchor anchor;
    float leash;
    float weight;
};

std::optional<GuardCentre> guard_centre(const task::Patrol& p, const TaskView& v) {
    return std::visit(
        [&](const auto& g) -> std::optional<GuardCentre> {
            using G = std::decay_t<decltype(g)>;
            if constexpr (std::is_same_v<G, guarded::Place>) {
                return GuardCentre{g.point, anchor::Place{g.point}, p.radius + 60, 1.0f};
            } else if constexpr (std::is_same_v<G, guarded::Building>) {
                const SeenObject* o = find_seen(v, g.id);
                if (!o) return std::nullopt;
                // The limit is tied to the position seen now, and the leash is 20 longer than for
                // a place or a unit.
                return GuardCentre{o->position, anchor::Place{o->position}, p.radius + 80, 1.0f};
            } else {
                const SeenObject* o = find_seen(v, g.id);
                if (!o) return std::nullopt;
                // Anchored by id, so the leash moves along with the guarded unit while the attack
                // lasts.
                return GuardCentre{o->position, anchor::Unit{g.id}, p.radius + 60, 0.7f};
            }
        },
        p.guarded);
}

// ---- The preamble ----

bool interrupt_due(Behaviour& b, const TaskView& v) {
    // A true answer also starts a pause of 2 to 5 seconds and takes a draw, so callers ask this
    // once they otherwise mean to act.
    if (v.now_ms < b.interrupt_ms) return false;
    b.interrupt_ms = now_plus(v, 2000, task_draw(b), 3000);
    return true;
}

// Engagement; true when it pushed an attack.
bool engage(Behaviour& b, const TaskView& v) {
    if (!v.armed) return false;
    const Task current = current_task(b);
    // A grazer fights of its own accord only from a migration that has a pasture; any other task
    // keeps it out.
    if (v.grazer) {
        const auto* m = std::get_if<task::Migrate>(&current);
        if (!m || !m->pasture) return false;
    }
    const SeenObject* best = nullptr;
    std::optional<Limit> limit;
    const glm::vec3 unit = v.position;
    if (const auto* a = std::get_if<task::Attack>(&current)) {
        // An attack that was ordered is not traded for a closer enemy.
        if (a->ordered) return false;
        float best_score = 0;
        v.seen.each_detected_enemy([&](const SeenObject& o) {
            const float s = closeness(planar(o.position, unit));
            if (s > best_score) {
                best = &o;
                best_score = s;
            }
        });
        const SeenObject* now_target = a->target ? find_seen(v, *a->target) : nullptr;
        // The present target gets a bonus of a fifth, which stops the unit from swinging between
        // two enemies. A target 100 away scores 1000 / 110 * 1.2, about 10.9, so another must come
        // within about 81 to take over.
        const float current_score = now_target ? closeness(planar(now_target->position, unit)) * 1.2f : 0;
        if (!best || !(best_score > current_score)) return false;
        // The new attack inherits the old limit, so a chain of switches cannot carry the unit
        // beyond its first leash.
        limit = a->limit;
    } else if (std::holds_alternative<task::Stop>(current) ||
               (std::holds_alternative<task::Search>(current) &&
                std::holds_alternative<search::Enemies>(std::get<task::Search>(current).search))) {
        best = best_enemy(v, [&](const SeenObject& o) { return threat(o, unit); });
        // A unit without a place to guard may chase up to 1000 from the spot where it stood when
        // it noticed the enemy.
        limit = Limit{anchor::Place{unit}, 1000, std::nullopt};
    } else if (const auto* p = std::get_if<task::Patrol>(&current)) {
        const auto g = guard_centre(*p, v);
        if (!g) return false;
        best = best_enemy(v, [&](const SeenObject& o) { return guard_threat_score(o, g->centre, g->weight, p->radius); });
        limit = Limit{g->anchor, g->leash, std::nullopt};
    } else if (const auto* f = std::get_if<task::Follow>(&current)) {
        best = best_enemy(v, [&](const SeenObject& o) { return threat(o, unit); });
        // The leash hangs on the leader and moves with it: a follow radius of 20 allows 60.
        limit = Limit{anchor::Unit{f->leader}, 2 * f->radius + 20, std::nullopt};
    } else if (const auto* m = std::get_if<task::Migrate>(&current)) {
        if (!m->pasture) return false;
        const Pasture& pasture = *m->pasture;
        // A unit that is not inside its pasture's outer circle starts no fight here; the negated
        // form also covers NaN.
        if (!(planar(unit, pasture.centre) < pasture.outer)) return false;
        best = best_enemy(v, [&](const SeenObject& o) {
            const float d = planar(o.position, pasture.centre);
            return d <= pasture.inner ? 1 / (d + 10) : 0.0f;
        });
        if (!best) return false;
        const int k = planar(best->position, pasture.centre) < pasture.inner ? 1 : 0;
        constexpr float kPads[2] = {20, 80};
        constexpr double kTimes[2] = {10000, 20000};
        limit = Limit{anchor::Place{pasture.centre}, pasture.outer + kPads[k], v.now_ms + kTimes[k]};
    } else {
        return false;
    }
    // The order matters: the pause is asked for only when there is an enemy, so that a look around
    // without result does not use it up.
    if (!best || !interrupt_due(b, v)) return false;
    push_attack(b, best->id, std::move(limit));
    return true;
}

// Whether a unit in this state would leave its task for a service place, were there one.
bool may_retreat(const Behaviour& b, const TaskView& v) {
    if (v.emplacement || v.grazer) return false;
    // One shortage is enough: life, charge or guns.
    if (!(v.life < 0.5f || v.charge < 0.5f || v.guns_low)) return false;
    const Task current = current_task(b);
    if (std::holds_alternative<task::StayGround>(current) || std::holds_alternative<task::Shutdown>(current) ||
        std::holds_alternative<task::Reload>(current) || std::holds_alternative<task::Leave>(current))
        return false;
    // A search for something other than enemies is carried on through moderate shortage; it gives
    // way once charge is at or below 0.3 or life at or below 0.2.
    if (const auto* s = std::get_if<task::Search>(&current))
        if (!std::holds_alternative<search::Enemies>(s->search) && v.charge > 0.3f && v.life > 0.2f) return false;
    // Only reads the pause. step_task sets it again when the retreat really begins.
    return v.now_ms >= b.interrupt_ms;
}

bool wants_retreat(const Behaviour& b, const TaskView& v) { return !v.docks.empty() && may_retreat(b, v); }

// The fast and slow thinking timers: true when both fire in this step.
bool thinking_due(Behaviour& b, const TaskView& v) {
    // Zero means not yet set and fires at once. The slow timer is looked at only on a step where
    // the fast one is due, so it can be answered somewhat late.
    if (b.takt_ms != 0 && b.takt_ms >= v.now_ms) return false;
    // A draw runs from 0 to 255, which puts the delay between 448 and 894 ms; a draw of 128 gives
    // 448 + 224 = 672.
    b.takt_ms = v.now_ms + 448 + static_cast<double>((timer_draw(b) * 448) >> 8);
    if (b.check_ms != 0 && b.check_ms >= v.now_ms) return false;
    b.check_ms = v.now_ms + 960 + static_cast<double>((timer_draw(b) * 960) >> 8);
    return true;
}

void update_camouflage(Behaviour& b, const TaskView& v) {
    bool any = false, near = false;
    v.seen.each_detected_enemy([&](const SeenObject& o) {
        any = true;
        near = near || planar(o.position, v.position) < 150;
    });
    // Worth hiding only if an enemy is detected, none is within 150 on the ground and the unit has
    // not fired for ten seconds.
    const bool wanted = any && !near && v.now_ms - b.fired_ms >= 10000;
    if (wanted != b.camouflage) {
        b.camouflage = wanted;
        b.camouflage_sent = wanted;
    }
}

void update_repair(Behaviour& b, const TaskView& v) {
    const float threshold = v.emplacement ? 0.9f : 0.5f;
    const bool low = v.charge < 0.5f || v.life < threshold || v.guns_low;
    // Repair starts above 0.3 charge when something is low, and a running repair holds down to
    // 0.1. At charge 0.2 it therefore continues if it was on but does not start, which avoids
    // flicker around one threshold.
    b.repair = v.charge >= 0.1f && (v.life <= 1.0f || low) && ((v.charge > 0.3f && (v.life < 0.5f || low)) || b.repair);
}

// ---- The variants ----

using Run = std::optional<TaskStep>;  // none: the task finished

// The mode is kept in the Behaviour because task_loop picks a target from it when no task gives a
// step.
TaskStep result(Behaviour& b, const TaskView& v, BehaviourTargetMode mode, Walk walk, bool pursuing = false) {
    b.fire = mode;
    return TaskStep{pick_fire_target(mode, v), std::move(walk), pursuing};
}
TaskStep quiet_result(Behaviour& b, Walk walk) {
    b.fire = fire_mode::None{};
    return TaskStep{std::nullopt, std::move(walk), false};
}

// Needs a stack that is not empty; run_current deals with the empty one before it calls a runner.
Task& top(Behaviour& b) { return b.tasks.back(); }

glm::vec3 random_map_point(Behaviour& b, const TaskView& v) {
    const auto axis = [](float lo, float hi, float u) {
        // Keeps 100 away from both edges. Where that leaves nothing, the middle is used: limits 0
        // and 150 give a = 100 and z = 50, hence 75.
        const float a = lo + 100, z = hi - 100;
        return a < z ? a + u * (z - a) : (lo + hi) / 2;
    };
    // Two draws per try. If no try is walkable the unit's own position is returned, so callers can
    // walk to the result without a test.
    for (int i = 0; i < kMaxMapPointDraws; ++i) {
        const float x = axis(v.bounds[0], v.bounds[2], task_draw(b));
        const float y = axis(v.bounds[1], v.bounds[3], task_draw(b));
        const glm::vec3 p{x, y, v.position.z};
        if (walkable(v, p)) return p;
    }
    return v.position;
}

std::optional<glm::vec3> pasture_point(Behaviour& b, const TaskView& v, const std::optional<Pasture>& pasture) {
    if (!pasture) return std::nullopt;
    const float r = pasture->inner;
    // A flyer takes its first point untested, while a ground unit gets up to 50 tries for a
    // walkable one.
    for (int i = 0; i < (v.flyer ? 1 : 50); ++i) {
        const float u1 = task_draw(b);
        const float u2 = task_draw(b);
        const glm::vec3 p{pasture->centre.x + r * std::max(u1, 0.2f), pasture->centre.y + r * std::max(u2, 0.2f),
                          pasture->centre.z};
        if (v.flyer || walkable(v, p)) return p;
    }
    return std::nullopt;
}

Run run_migrate(Behaviour& b, const TaskView& v, task::Migrate t) {
    Walk walk = walk::Keep{};
    // The long time bounds the stay at one pasture. Once it has passed, or when refresh_current
    // has cleared `started`, the pasture is asked for again.
    if (v.now_ms < t.long_ms && t.started) {
        if (!v.walk_done) {
            // Pushed ahead on each step of the walk, so the rest of 5 to 15 seconds counts from
            // arrival and not from departure.
            t.short_ms = now_plus(v, 5000, task_draw(b), 10000);
        } else if (v.now_ms >= t.short_ms) {
            // If no point is found, short_ms stays in the past and the next step tries again.
            if (const auto p = pasture_point(b, v, t.pasture)) walk = walk::To{*p, 1};
        }
    } else {
        t.pasture = v.current_pasture ? v.current_pasture() : std::nullopt;
        t.long_ms = now_plus(v, 60000, task_draw(b), 120000);
        if (const auto p = pasture_point(b, v, t.pasture)) walk = walk::To{*p, 1};
        t.short_ms = now_plus(v, 5000, task_draw(b), 10000);
    }
    t.started = true;
    top(b) = t;
    return quiet_result(b, walk);
}

glm::vec3 patrol_loop_point(Behaviour& b, const TaskView& v, glm::vec3 centre, float radius) {
    for (int i = 1;; ++i) {
        const glm::vec3 p = square_point(b, centre, radius);
        // The 350th point is accepted untested, which guarantees an end when the area holds no
        // valid point.
        if (i == 350 || (inside_shrunk_bounds(v, p) && (v.flyer || walkable(v, p)))) return p;
    }
}

Run run_patrol(Behaviour& b, const TaskView& v, task::Patrol t) {
    glm::vec3 centre{0.0f};
    const SeenObject* guarded_unit = nullptr;
    if (const auto* place = std::get_if<guarded::Place>(&t.guarded)) {
        centre = place->point;
    } else if (const auto* building = std::get_if<guarded::Building>(&t.guarded)) {
        const SeenObject* o = find_seen(v, building->id);
        // A guarded building that is no longer seen finishes the patrol, as does a guarded unit
        // that is gone or has left the clan.
        if (!o) return std::nullopt;
        centre = o->position;
    } else {
        guarded_unit = find_seen(v, std::get<guarded::Unit>(t.guarded).id);
        if (!guarded_unit || !guarded_unit->own_clan) return std::nullopt;
        centre = guarded_unit->position;
    }
    Walk walk = walk::Keep{};
    // No time is set on a new patrol or after refresh_current. The loop lives in the Behaviour and
    // not in the task, so another patrol may have replaced it and it has to be rebuilt.
    if (!t.next_loop_ms || v.now_ms >= *t.next_loop_ms) {
        std::vector<glm::vec3> loop;
        double base = 5000, span = 10000;
        if (guarded_unit) {
            // Eight points, 45 degrees apart, on a circle 30 outside the unit. They are fixed
            // where the unit stands now, hence the short life of 5 to 15 seconds.
            const float r = guarded_unit->radius + 30;
            for (int k = 0; k < 8; ++k) {
                const float a = static_cast<float>(k) * std::numbers::pi_v<float> / 4;
                loop.push_back({centre.x + r * platform::math::cos(a), centre.y + r * platform::math::sin(a), centre.z});
            }
        } else {
            const bool place = std::holds_alternative<guarded::Place>(t.guarded);
            // Adds 0 to 4 points, giving 15 to 19 around a place and 3 to 7 around a building: a
            // draw of 0.5 gives 32768 % 5 = 3, so 18 for a place.
            const auto extra = static_cast<std::uint32_t>(task_draw(b) * 65536.0f) % 5;
            const std::uint32_t count = (place ? 15 : 3) + extra;
            for (std::uint32_t i = 0; i < count; ++i) loop.push_back(patrol_loop_point(b, v, centre, t.radius));
            base = place ? 20000 : 60000;
            span = place ? 10000 : 60000;
        }
        if (loop.empty()) return std::nullopt;
        b.patrol_loop = std::move(loop);
        // Index and loop are renewed together, since an old index could lie past the end of a
        // shorter loop.
        t.index = 0;
        walk = walk::To{b.patrol_loop[0], t.speed};
        t.next_loop_ms = now_plus(v, base, task_draw(b), span);
    } else if (v.walk_done && !b.patrol_loop.empty()) {
        t.index = (t.index + 1) % b.patrol_loop.size();
        walk = walk::To{b.patrol_loop[t.index], t.speed};
    }
    top(b) = t;
    return result(b, v, fire_mode::Nearest{}, walk);
}

Run run_follow(Behaviour& b, const TaskView& v, task::Follow t) {
    const SeenObject* leader = find_seen(v, t.leader);
    // The leader must be seen and still be of the own clan, or the task ends.
    if (!leader || !leader->own_clan) return std::nullopt;
    // `refused` holds the number of the try that gave the last point. A refused walk goes on from
    // there at once, without waiting for the timers, until the tries are used up.
    const bool retry = v.walk_refused && t.refused >= 1 && t.refused <= 76;
    Walk walk = walk::Keep{};
    bool test = true;
    if (!v.walk_done) {
        // While a walk is under way the distance to the leader is measured again only every 5 to 6
        // seconds, or at once after a refusal.
        if (v.now_ms > t.measure_ms)
            t.measure_ms = now_plus(v, 5000, task_draw(b), 1000);
        else
            test = retry;
    }
    if (test) {
        // The margin of 20 beyond the radius lets a unit that picked a point within it settle.
        // Height and a switched-on trail can demand a move by themselves.
        const bool move = planar(v.position, leader->position) >= t.radius + 20 ||
                          std::fabs(v.position.z - leader->position.z) > t.radius + 10 || v.trail_on;
        if (!move) {
            // Close enough: the pause is cleared, so that the next need to move is met without
            // delay.
            t.pick_ms = 0;
        } else if (v.now_ms > t.pick_ms || retry) {
            t.pick_ms = now_plus(v, 7000, task_draw(b), 2000);
            const std::uint64_t s = retry ? t.refused : 0;
            const auto level = [&](glm::vec3 p) { return walk::Level{{p.x, p.y, leader->position.z + 5}, 1}; };
            if (s > 76) {
                walk = walk::Clear{};
            } else if (v.flyer && !v.trail_on) {
                // A flyer without a trail needs no walkable ground, so the first point will do.
                walk = level(square_point(b, leader->position, t.radius));
                t.refused = s + 1;
            } else {
                walk = walk::Clear{};
                // Assumes that the tries fail. The count 77 lies beyond what `retry` accepts, so
                // the unit then waits for pick_ms. After a refusal at try 3 the loop starts at 4
                // and has 74 tries left.
                t.refused = 77;
                for (std::uint64_t k = s + 1; k <= 77; ++k) {
                    const glm::vec3 p = square_point(b, leader->position, t.radius);
                    if (walkable(v, p)) {
                        walk = level(p);
                        t.refused = k;
                        break;
                    }
                }
            }
        }
    }
    top(b) = t;
    return result(b, v, fire_mode::Nearest{}, walk);
}

// Null for a building that is not among the capture sites; callers must allow for it.
const CaptureSite* find_site(const TaskView& v, std::int32_t building) {
    for (const auto& s : v.capture_sites)
        if (s.building == building) return &s;
    return nullptr;
}

// The seen robot that a search heads for or flees: hostile, no building, no special type.
bool plain_hostile_robot(const SeenObject& o) { return o.hostile && !o.building && (o.type_word & kNotARobotBits) == 0; }

Walk search_fallback(Behaviour& b, const TaskView& v, const task::Search& t, bool had_candidate) {
    if (std::holds_alternative<search::Building>(t.search) || had_candidate) return walk::To{random_map_point(b, v), 1};
    // Adds up the offsets away from the plain hostile robots within 300, which gives a direction
    // to flee in.
    glm::vec2 sum{0.0f};
    v.seen.each([&](const SeenObject& o) {
        if (plain_hostile_robot(o) && planar(o.position, v.position) < 300)
            sum += glm::vec2(v.position.x - o.position.x, v.position.y - o.position.y);
    });
    const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y);
    // Without such a robot, or when the offsets cancel out, the direction is left at zero, as
    // dividing by the length would give NaN.
    const glm::vec2 dir = length > 0 ? sum / length : glm::vec2(0.0f);
    // Tries 50, 53 and so on up to 299 along that direction and takes the first walkable point,
    // hence the nearest.
    for (int d = 50; d <= 299; d += 3) {
        const glm::vec3 p{v.position.x + dir.x * static_cast<float>(d), v.position.y + dir.y * static_cast<float>(d),
                          v.position.z};
        if (walkable(v, p)) return walk::To{p, 1};
    }
    return walk::To{random_map_point(b, v), 1};
}

// Changes `t` as well as the walked_in flag: it may choose the building and sets `landing`, so the
// caller has to store the task afterwards.
Walk search_destination(Behaviour& b, const TaskView& v, task::Search& t) {
    bool had_candidate = t.building.has_value();
    if (const auto* capture = std::get_if<search::Capture>(&t.search); capture && !t.building) {
        const SeenObject* best = nullptr;
        float best_d = 0;
        v.seen.each([&](const SeenObject& o) {
            // A type passes when it has no bit outside the mask: mask 0b0110 admits 0b0010 but not
            // 0b0011.
            if (!o.building || o.own_clan || (o.type_word & ~capture->mask) != 0) return;
            if (o.type_word == kSpecialBuildingType || o.type_word == kUncapturableType) return;
            const CaptureSite* site = find_site(v, o.id);
            // A building with no known site stays eligible; only a site known not to be capturable
            // rules it out.
            if (site && !site->capturable) return;
            float d = planar(o.position, v.position);
            // This type counts as half as far: at 100 it beats another building at 60.
            if (o.type_word == kHalfDistanceType) d *= 0.5f;
            if (!best || d < best_d) {
                best = &o;
                best_d = d;
            }
        });
        if (best) {
            t.building = best->id;
            had_candidate = true;
        }
    }
    if (!t.building) return search_fallback(b, v, t, had_candidate);
    const std::int32_t building = *t.building;
    const CaptureSite* site = find_site(v, building);
    enum class Use { Undecided, NearestPoint, Fallback } use = Use::Undecided;
    if (v.walk_refused) {
        // Reads and clears the note that the last walk led inside. After a refusal it tells
        // whether the entrance was what failed: a flyer then goes back to a nearby point, and a
        // ground unit gives up the direct way. A ground unit refused on some other walk goes on to
        // try the entrance.
        const bool was = std::exchange(b.walked_in, false);
        if (v.flyer && (was || !t.landing))
            use = Use::NearestPoint;
        else if (!v.flyer && was)
            use = Use::Fallback;
    } else {
        b.walked_in = false;
        // A flyer first heads for a point near the building; run_search sets `landing` when it has
        // arrived, and the next call sends it inside.
        if (v.flyer && !t.landing) use = Use::NearestPoint;
    }
    if (use == Use::Undecided) {
        if (site && site->capturable && site->has_entry && v.size_class < 3) {
            t.landing = true;
            b.walked_in = true;
            return walk::Inside{building, site->entry_point, 1};
        }
        use = v.flyer ? Use::NearestPoint : Use::Fallback;
    }
    // A building without a known site or points falls through to the fallback walk.
    if (use == Use::NearestPoint && site && !site->points.empty()) {
        const glm::vec3* nearest = &site->points.front();
        for (const auto& p : site->points)
            if (planar(p, v.position) < planar(*nearest, v.position)) nearest = &p;
        // Marks the approach leg, so that its end is recognised as the moment to land.
        t.landing = false;
        return walk::To{*nearest, 1};
    }
    return search_fallback(b, v, t, had_candidate);
}

Run run_search(Behaviour& b, const TaskView& v, task::Search t) {
    // Stores the task, so changes to `t`, including those made by search_destination, must come
    // before it is called.
    const auto done = [&](Walk walk) {
        t.started = true;
        top(b) = t;
        return result(b, v, fire_mode::Nearest{}, std::move(walk), true);
    };
    if (std::holds_alternative<search::Enemies>(t.search)) {
        if (!(v.now_ms >= t.next_ms || v.walk_done)) return done(walk::Keep{});
        const SeenObject* nearest = nullptr;
        float nearest_d = 0;
        v.seen.each([&](const SeenObject& o) {
            if (!plain_hostile_robot(o)) return;
            const float d = distance(o.position, v.position);
            if (d <= 3000 && (!nearest || d < nearest_d)) {
                nearest = &o;
                nearest_d = d;
            }
        });
        // The map draw is taken only when no hostile robot is near enough, so the sight of one
        // changes the sequence of later draws.
        const glm::vec3 point = nearest ? nearest->position : random_map_point(b, v);
        // Aims again after 15 to 30 seconds or at the end of the walk, whichever comes first.
        t = task::Search{search::Enemies{}, now_plus(v, 15000, task_draw(b), 15000), std::nullopt, false, t.started};
        return done(walk::To{point, 1});
    }
    const auto* capture = std::get_if<search::Capture>(&t.search);
    const bool high_mask = capture && (capture->mask & 0x80000000u) != 0;
    if (!t.started) {
        if (capture) {
            if (high_mask && v.size_class >= 3) return std::nullopt;
            // A mask with the top bit looks again after 3 to 6 seconds, others after 15 to 30.
            const double span = high_mask ? 3000 : 15000;
            t.next_ms = now_plus(v, span, task_draw(b), span);
        } else {
            const std::int32_t id = std::get<search::Building>(t.search).id;
            const SeenObject* o = find_seen(v, id);
            // Building ids are negative, so an id of zero or more cannot be one. Own buildings,
            // the special type and units above size class 2 end the task too.
            if (id >= 0 || !o || !o->building || o->own_clan || o->type_word == kSpecialBuildingType || v.size_class > 2)
                return std::nullopt;
            t.building = id;
            t.next_ms = now_plus(v, 15000, task_draw(b), 15000);
        }
        // Ground units count as landing from the start and try the entrance straight away; flyers
        // begin with the approach.
        t.landing = !v.flyer;
        const Walk walk = search_destination(b, v, t);
        return done(walk);
    }
    // No building has been found yet, so the list is searched again when the time or the walk runs
    // out.
    if (!t.building) {
        if (!(v.now_ms >= t.next_ms || v.walk_done)) return done(walk::Keep{});
        const double span = high_mask ? 3000 : 15000;
        t.next_ms = now_plus(v, span, task_draw(b), span);
        const Walk walk = search_destination(b, v, t);
        return done(walk);
    }
    const SeenObject* o = find_seen(v, *t.building);
    // The building is gone or has been taken. A search for that one building is finished, while a
    // capture search chooses the next.
    if (!o || o->own_clan) {
        if (!capture) return std::nullopt;
        t.building.reset();
        const Walk walk = search_destination(b, v, t);
        return done(walk);
    }
    if (!v.walk_done) return done(walk::Keep{});
    // The walk ended with the building still not taken: a flyer on its approach now turns to
    // landing, and others try again.
    t.landing = t.landing || v.flyer;
    const Walk walk = search_destination(b, v, t);
    return done(walk);
}

// Slightly below full, so that a value hovering just under 1 does not keep a unit in the dock.
bool supplied(const TaskView& v) { return v.life > 0.98f && v.charge > 0.98f && v.ammo > 0.98f; }

std::optional<glm::vec3> point_near_unit(Behaviour& b, const TaskView& v) {
    if (v.flyer) return square_point(b, v.position, 100);
    // A hundred tries close by, then a hundred in a wider square. None means that the caller must
    // stay and ask again.
    for (const float r : {100.0f, 300.0f})
        for (int i = 0; i < 100; ++i) {
            const glm::vec3 p = square_point(b, v.position, r);
            if (walkable(v, p)) return p;
        }
    return std::nullopt;
}

Run choose_dock(Behaviour& b, const TaskView& v) {
    const DockOffer* best = nullptr;
    for (const auto& d : v.docks)
        if (d.route == 1 && (!best || d.cost < best->cost)) best = &d;
    if (best) {
        // The dock is remembered by building and key and not by pointer, because run_reload looks
        // the offer up anew in each step's list.
        top(b) = task::Reload{std::pair{best->building, best->key}, Refit::Walking, v.now_ms};
        return result(b, v, fire_mode::Nearest{}, walk::Inside{best->building, best->entry_point, 1});
    }
    // Without an offer on route 1 a ground unit ends the task, while a flyer may still take the
    // nearest offer that is not blocked and land there.
    if (!v.flyer) return std::nullopt;
    const DockOffer* nearest = nullptr;
    for (const auto& d : v.docks)
        if (!d.blocked && (!nearest || planar(d.entry_point, v.position) < planar(nearest->entry_point, v.position)))
            nearest = &d;
    if (!nearest) return std::nullopt;
    top(b) = task::Reload{std::pair{nearest->building, nearest->key}, Refit::Landing, v.now_ms};
    return result(b, v, fire_mode::Nearest{}, walk::To{nearest->has_pad ? nearest->pad_point : nearest->entry_point, 1});
}

Run run_reload(Behaviour& b, const TaskView& v, task::Reload t) {
    if (!t.dock) return choose_dock(b, v);
    const DockOffer* offer = nullptr;
    for (const auto& d : v.docks)
        if (d.building == t.dock->first && d.key == t.dock->second) {
            offer = &d;
            break;
        }
    // The offer may have vanished since the last step; testing the pointer first also protects the
    // `blocked` test in the Walking state.
    const bool usable = offer && offer->route != 2 && offer->usable;
    Walk walk = walk::Keep{};
    switch (t.state) {
        case Refit::Walking:
            if (!usable || offer->blocked) return std::nullopt;
            // Being inside with full supplies counts as docked even before the walk reports its
            // end.
            if (v.walk_done || (v.inside == t.dock->first && supplied(v))) {
                t.state = Refit::Docked;
                t.since_ms = v.now_ms;
            }
            break;
        case Refit::Landing:
            if (!usable) return std::nullopt;
            if (v.walk_done) {
                // After landing the unit still has to walk in, so the state goes back to Walking,
                // where blocking is tested.
                walk = walk::Inside{t.dock->first, offer->entry_point, 1};
                t.state = Refit::Walking;
                t.since_ms = v.now_ms;
            }
            break;
        case Refit::Docked:
            // Ten seconds without getting away start a new choice of dock. docks_priced repeats
            // this test so that it can foretell the choice; the two must stay alike.
            if (v.now_ms - t.since_ms > 10000) return choose_dock(b, v);
            if (supplied(v))
                if (const auto p = point_near_unit(b, v)) {
                    t.state = Refit::Leaving;
                    t.since_ms = v.now_ms;
                    walk = walk::To{*p, 1};
                }
            break;
        case Refit::Leaving:
            if (v.walk_done) return std::nullopt;
            // Still inside 20 seconds after setting out: another point is tried and the count
            // starts anew.
            if (v.inside && v.now_ms - t.since_ms > 20000)
                if (const auto p = point_near_unit(b, v)) {
                    t.since_ms = v.now_ms;
                    walk = walk::To{*p, 1};
                }
            break;
    }
    top(b) = t;
    return result(b, v, fire_mode::Nearest{}, walk);
}

Run run_attack(Behaviour& b, const TaskView& v, task::Attack t) {
    if (!v.armed) return std::nullopt;
    // An attack without a target settles on the nearest hostile object once and keeps its id from
    // then on.
    if (!t.target) {
        const SeenObject* nearest = nullptr;
        float nearest_d = 0;
        v.seen.each([&](const SeenObject& o) {
            if (!o.hostile) return;
            const float d = distance(o.position, v.position);
            if (!nearest || d < nearest_d) {
                nearest = &o;
                nearest_d = d;
            }
        });
        if (!nearest) return std::nullopt;
        t.target = nearest->id;
    }
    const SeenObject* target = find_seen(v, *t.target);
    // A target that is no longer seen ends the attack and uncovers the task below.
    if (!target) return std::nullopt;
    // Between moves a unit in position fires at its own target, and one still closing in fires at
    // whatever is nearest.
    BehaviourTargetMode mode = t.fighting ? BehaviourTargetMode{fire_mode::Fixed{*t.target}} : fire_mode::Nearest{};
    Walk walk = walk::Keep{};
    // A new position is chosen at the end of a walk and otherwise every 8 to 16 seconds.
    if (v.walk_done || v.now_ms >= t.next_ms) {
        glm::vec3 point{0.0f};
        float speed = 1;
        if (target->building) {
            for (int i = 0; i < 76; ++i) {
                // A ring from 20 to 5 inside the building's radius: radius 50 gives 30 to 45. The
                // lower limit of 0 serves small buildings. After 76 tries the last point is used
                // as it is.
                point = ring_try(b, target->position, [&](float u) { return std::max(u * 15 + (target->radius - 20), 0.0f); });
                if (walkable(v, point)) break;
            }
            t.fighting = true;
        } else {
            glm::vec2 e(target->position.x - v.position.x, target->position.y - v.position.y);
            const float length = std::sqrt(e.x * e.x + e.y * e.y);
            // A unit standing exactly on its target has no direction, so a fixed one replaces the
            // division by zero.
            e = length > 0 ? e / length : glm::vec2(0, 1);
            const float back = 50 + task_draw(b) * 50;
            const float side = (2 * task_draw(b) - 1) * 80;
            const glm::vec2 quarter(-e.y, e.x);
            // Stops 50 to 100 short of the target and up to 80 to either side. From the origin
            // against a target at (300, 0), two draws of 0.5 give back 75 and side 0, hence (225,
            // 0).
            point = {target->position.x - e.x * back + quarter.x * side,
                     target->position.y - e.y * back + quarter.y * side, target->position.z};
            // Near positions count as fighting and are taken at 0.7 to 1.0 of the speed, which
            // costs one more draw; from farther away the unit closes in at full speed.
            if (distance(point, v.position) <= 200) {
                t.fighting = true;
                speed = 0.7f + task_draw(b) * 0.3f;
            } else {
                t.fighting = false;
            }
        }
        t.next_ms = now_plus(v, 8000, task_draw(b), 8000);
        mode = fire_mode::Fixed{*t.target};
        walk = walk::To{point, speed};
    }
    if (v.grazer)
        mode = distance(target->position, v.position) <= 200 ? BehaviourTargetMode{fire_mode::Fixed{*t.target}}
                                                               : fire_mode::Nearest{};
    top(b) = t;
    return result(b, v, mode, walk, true);
}

Run run_leave(Behaviour& b, const TaskView& v, task::Leave t) {
    if (!t.goal) {
        if (!t.from) {
            // Pairs of tries and radius, widening from 150 to 1000, so that a near goal is
            // preferred; at most 1100 tries in all.
            constexpr std::pair<int, float> kRounds[] = {{400, 150}, {300, 300}, {200, 400}, {200, 1000}};
            for (const auto& [tries, r] : kRounds) {
                for (int i = 0; i < tries && !t.goal; ++i) {
                    const glm::vec3 p = square_point(b, v.position, r);
                    if (inside_shrunk_bounds(v, p) && walkable(v, p)) t.goal = p;
                }
                if (t.goal) break;
            }
        } else {
            const auto sphere = v.building_sphere ? v.building_sphere(*t.from) : std::nullopt;
            if (!sphere) return std::nullopt;
            for (int i = 0; i < 200 && !t.goal; ++i) {
                // A ring 20 to 70 outside the building's sphere.
                const glm::vec3 p = ring_try(b, sphere->centre, [&](float u) { return sphere->radius + 20 + u * 50; });
                if (walkable(v, p)) t.goal = p;
            }
        }
        if (!t.goal) return std::nullopt;
        top(b) = t;
        return quiet_result(b, walk::To{*t.goal, 1});
    }
    if (!v.walk_done) return quiet_result(b, walk::Keep{});
    if (!t.from) return std::nullopt;
    // The walk is over but the building still holds the unit, so the task waits until it lets go.
    if (v.holds_unit && v.holds_unit(*t.from)) return quiet_result(b, walk::Keep{});
    return std::nullopt;
}

Run run_go(Behaviour& b, const TaskView& v, task::Go t) {
    if (!t.walking) {
        t.walking = true;
        top(b) = t;
        return result(b, v, fire_mode::Nearest{}, walk::To{t.goal, 1}, true);
    }
    // A refused walk ends the task where the unit stands, without the patrol that follows an
    // arrival.
    if (v.walk_refused) return std::nullopt;
    if (v.walk_done && planar(v.position, t.goal) <= 30) {
        // A Go directly above a bottom Stop leaves the unit on guard: mode 1 turns that Stop into
        // a patrol of radius 150 around the goal, which becomes current when this task is popped.
        if (b.tasks.size() == 2 && std::holds_alternative<task::Stop>(b.tasks.front()))
            queue_task(b, Order{4, 150, order_target::Place{t.goal}}, 1);
        return std::nullopt;
    }
    // A walk that ended more than 30 short of the goal is started again.
    const Walk walk = v.walk_done ? Walk{walk::To{t.goal, 1}} : Walk{walk::Keep{}};
    return result(b, v, fire_mode::Nearest{}, walk, true);
}

Run run_build(Behaviour& b, const TaskView& v, task::Build t) {
    Walk walk = walk::Keep{};
    switch (t.state) {
        case BuildState::Start:
            t.state = BuildState::Going;
            walk = walk::To{{t.site.x, t.site.y, t.site.z}, 1};
            break;
        case BuildState::Going:
            if (v.walk_done) {
                t.state = BuildState::Arrived;
                walk = walk::Clear{};
            }
            break;
        // This runner does not finish the task itself: the unit stands at the site until the stack
        // is changed elsewhere.
        case BuildState::Arrived: walk = walk::Clear{}; break;
    }
    top(b) = t;
    return result(b, v, fire_mode::Nearest{}, walk);
}

Run run_upgrade(Behaviour& b, const TaskView& v, task::Upgrade t) {
    const SeenObject* building = find_seen(v, t.building);
    if (!building || !building->building || !building->own_clan) return std::nullopt;
    Walk walk = walk::Keep{};
    if (t.state == UpgradeState::Going) {
        if (!t.goal) {
            const auto sphere = v.building_sphere ? v.building_sphere(t.building) : std::nullopt;
            // The sphere is preferred; without one the seen position and radius stand in.
            const glm::vec3 centre = sphere ? sphere->centre : building->position;
            const float r = sphere ? sphere->radius : building->radius;
            const float d = planar(v.position, centre);
            // A unit already in a fitting ring stays put. With r = 40 that is between 60 and 110,
            // while new points fall between 70 and 105, so a unit that reaches one is inside the
            // band too.
            if (d > r + 20 && d < r + 70) {
                t.goal = v.position;
            } else {
                for (int i = 0; i < 100 && !t.goal; ++i) {
                    const glm::vec3 p = ring_try(b, centre, [&](float u) { return r + 30 + u * 35; });
                    if (v.flyer || walkable(v, p)) t.goal = p;
                }
                if (!t.goal) return std::nullopt;
                walk = walk::To{*t.goal, 1};
            }
        } else if (v.walk_done) {
            // Arrived is kept with no further walk, and the task lasts as long as the building is
            // seen and stays in the clan.
            t.state = UpgradeState::Arrived;
        }
    }
    top(b) = t;
    return result(b, v, fire_mode::Nearest{}, walk);
}

Run run_transport(Behaviour& b, const TaskView& v, task::Transport t) {
    Walk walk = walk::Keep{};
    if (!t.goal) {
        // Without a goal the unit stands still. The task does not finish by itself in this or the
        // other states.
        walk = walk::Clear{};
        t.going = false;
    } else if (t.going) {
        if (v.walk_done) {
            walk = walk::Clear{};
            t.arrived = true;
            t.going = false;
        }
    } else if (t.arrived) {
        // Once arrived the unit waits, even if the goal is changed, until `arrived` is cleared
        // from outside this runner.
        walk = walk::Clear{};
    } else {
        if (t.place)
            walk = walk::Inside{*t.place, *t.goal, 1};
        else
            walk = walk::To{*t.goal, 0.25f};
        t.going = true;
        t.arrived = false;
    }
    top(b) = t;
    return result(b, v, fire_mode::Nearest{}, walk);
}

Run run_current(Behaviour& b, const TaskView& v) {
    if (b.tasks.empty()) return TaskStep{pick_fire_target(b.fire = fire_mode::Nearest{}, v), walk::Clear{}, false};
    // The runners take their task by value because they overwrite the top entry, and some change
    // the stack, while the visited reference points into it.
    return std::visit(
        [&](const auto& t) -> Run {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, task::Stop> || std::is_same_v<T, task::StayGround>)
                return result(b, v, fire_mode::Nearest{}, walk::Clear{});
            else if constexpr (std::is_same_v<T, task::Shutdown>)
                return quiet_result(b, walk::Clear{});
            else if constexpr (std::is_same_v<T, task::Migrate>)
                return run_migrate(b, v, t);
            else if constexpr (std::is_same_v<T, task::Patrol>)
                return run_patrol(b, v, t);
            else if constexpr (std::is_same_v<T, task::Follow>)
                return run_follow(b, v, t);
            else if constexpr (std::is_same_v<T, task::Search>)
                return run_search(b, v, t);
            else if constexpr (std::is_same_v<T, task::Reload>)
                return run_reload(b, v, t);
            else if constexpr (std::is_same_v<T, task::Attack>)
                return run_attack(b, v, t);
            else if constexpr (std::is_same_v<T, task::Leave>)
                return run_leave(b, v, t);
            else if constexpr (std::is_same_v<T, task::Go>)
                return run_go(b, v, t);
            else if constexpr (std::is_same_v<T, task::Build>)
                return run_build(b, v, t);
            else if constexpr (std::is_same_v<T, task::Upgrade>)
                return run_upgrade(b, v, t);
            else
                return run_transport(b, v, t);
        },
        b.tasks.back());
}

void refresh_current(Behaviour& b) {
    if (b.tasks.empty()) return;
    Task& t = b.tasks.back();
    // A task uncovered by a pop made its plans before the interruption. Clearing these times makes
    // it plan anew in its next run; the other kinds of task go on with the state they had.
    if (auto* m = std::get_if<task::Migrate>(&t)) m->started = false;
    if (auto* p = std::get_if<task::Patrol>(&t)) p->next_loop_ms.reset();
    if (auto* f = std::get_if<task::Follow>(&t)) {
        f->measure_ms = 0;
        f->pick_ms = 0;
    }
}

// Lets repair and camouflage survive the fall back to an idle Stop, as the unit has nothing new to
// do that would call for a fresh decision.
bool only_bottom_stop(const Behaviour& b) {
    return b.tasks.size() == 1 && std::holds_alternative<task::Stop>(b.tasks.front());
}

Task default_task(const TaskView& v) {
    if (v.grazer) return task::Migrate{};
    return task::Stop{};
}

TaskStep task_loop(Behaviour& b, const TaskView& v) {
    for (int finished = 0; finished < kMaxFinishesPerStep; ++finished) {
        if (auto step = run_current(b, v)) return *step;
        // Taken before the pop: when the last task finishes, a default one replaces it, so the
        // stack is not left empty here.
        const bool last = b.tasks.size() <= 1;
        if (!b.tasks.empty()) b.tasks.pop_back();
        if (last) b.tasks.push_back(default_task(v));
        refresh_current(b);
        if (!only_bottom_stop(b)) clear_flags(b);
    }
    // Reached after four finishes in one step; the unit stands still and fires in the mode of the
    // last result, and the task now on top waits for the next step.
    return TaskStep{pick_fire_target(b.fire, v), walk::Clear{}, false};
}

void enforce_leash(Behaviour& b, const TaskView& v) {
    if (b.tasks.empty()) return;
    const auto* a = std::get_if<task::Attack>(&b.tasks.back());
    // Attacks without a limit, which includes those made from an order, are not held back.
    if (!a || !a->limit) return;
    const Limit& limit = *a->limit;
    std::optional<glm::vec3> centre;
    if (const auto* place = std::get_if<anchor::Place>(&limit.centre))
        centre = place->point;
    else if (const SeenObject* o = find_seen(v, std::get<anchor::Unit>(limit.centre).id))
        centre = o->position;
    // A radius of 0 means no limit on distance. When the anchoring unit is not seen there is no
    // centre, and only the time can end the attack.
    const bool too_far = limit.radius > 0 && centre && distance(v.position, *centre) > limit.radius;
    const bool too_late = limit.until_ms && v.now_ms >= *limit.until_ms;
    if (!too_far && !too_late) return;
    // `limit` refers into the popped task and must not be used after this. The step already worked
    // out still stands; the uncovered task runs in the next one.
    b.tasks.pop_back();
    refresh_current(b);
    if (!only_bottom_stop(b)) clear_flags(b);
}

}  // namespace

// ---- Generators ----

float task_draw(Behaviour& b) {
    b.seed = xorshift32(b.seed);
    return xorshift_value(b.seed);
}

std::uint32_t timer_draw(Behaviour& b) {
    // A generator apart from `seed`, so the thinking timers do not disturb the draws for points
    // and delays. The product wraps at 32 bits, and bits 16 to 23 give 0 to 255.
    b.timers = b.timers * 214013u + 2531011u;
    return (b.timers >> 16) & 0xffu;
}

// ---- Orders ----

Behaviour new_behaviour(std::uint32_t seed) {
    Behaviour b;
    b.tasks = {task::Stop{}};
    // Setting the lowest bit keeps the state from being zero, from which an xorshift generator
    // cannot move. Seeds 6 and 7 therefore behave alike.
    b.timers = seed | 1u;
    b.seed = seed | 1u;
    return b;
}

// None means that the order lacks the kind of target its code needs: queue_task then refuses it,
// while assign_task stops the unit.
std::optional<Task> task_from_order(const Order& order) {
    const auto* id = std::get_if<order_target::LogicId>(&order.target);
    const auto* place = std::get_if<order_target::Place>(&order.target);
    const auto radius_or = [&](float fallback) {
        // Both 0 and -1 stand for a radius that was not given.
        return order.parameter == 0 || order.parameter == -1 ? fallback : static_cast<float>(order.parameter);
    };
    switch (order.code) {
        case 2:
            if (place) return task::Go{place->point, false};
            return std::nullopt;
        case 3:
            if (id) return task::Attack{id->id, false, 0, std::nullopt, true};
            return task::Stop{};
        case 4:
            // The sign of the id tells buildings, which are negative, from units.
            if (id && id->id < 0) return task::Patrol{guarded::Building{id->id}, radius_or(30), 1.0f, 0, std::nullopt};
            if (id) return task::Patrol{guarded::Unit{id->id}, radius_or(60), 1.0f, 0, std::nullopt};
            if (place) return task::Patrol{guarded::Place{place->point}, radius_or(60), 0.8f, 0, std::nullopt};
            return std::nullopt;
        case 5:
            if (id) return task::Search{search::Building{id->id}, 0, std::nullopt, false, false};
            if (const auto* mask = std::get_if<order_target::TypeMask>(&order.target))
                return task::Search{search::Capture{mask->mask}, 0, std::nullopt, false, false};
            return task::Search{search::Enemies{}, 0, std::nullopt, false, false};
        case 6: return task::Transport{};
        case 7:
            if (place) return task::Build{static_cast<std::uint32_t>(order.parameter), glm::vec4(place->point, 0.0f), BuildState::Start};
            if (const auto* p = std::get_if<order_target::Placement>(&order.target))
                return task::Build{static_cast<std::uint32_t>(order.parameter), p->placement, BuildState::Start};
            return std::nullopt;
        case 8:
        case 9: return task::Reload{};
        case 17:
            if (id) return task::Search{search::Building{id->id}, 0, std::nullopt, false, false};
            return task::Stop{};
        case 19: return task::Shutdown{};
        case 20:
            if (id) return task::Leave{id->id, std::nullopt};
            return task::Leave{};
        case 21: return task::StayGround{};
        case 22:
            if (id) {
                // Radii from 21 to 29 are kept and others become 20: a parameter of 25 stays 25,
                // and 30 gives 20.
                const bool own = order.parameter >= 21 && order.parameter <= 29;
                return task::Follow{id->id, own ? static_cast<float>(order.parameter) : 20.0f, 0, 0, 0};
            }
            return task::Stop{};
        case 24:
            if (id) return task::Upgrade{id->id, UpgradeState::Going, std::nullopt};
            return std::nullopt;
        default: return task::Stop{};
    }
}

void assign_task(Behaviour& b, const Order& order) {
    // Discards the whole stack, and puts in Stop where the order makes no task, so a task is
    // present afterwards.
    b.tasks = {task_from_order(order).value_or(task::Stop{})};
    clear_flags(b);
}

bool queue_task(Behaviour& b, const Order& order, std::int32_t mode) {
    auto t = task_from_order(order);
    // A refused order leaves the stack and the flags untouched.
    if (!t) return false;
    // Mode 2 interrupts: the new task runs first and the others wait beneath it.
    if (mode == 2) {
        b.tasks.push_back(std::move(*t));
        clear_flags(b);
    } else if (mode == 1) {
        // Mode 1 queues at the bottom, to run last. A Stop there does not finish by itself and
        // would block what lies under it, so it is replaced: a Patrol queued on Stop, Go gives
        // Patrol, Go.
        if (b.tasks.empty())
            b.tasks.push_back(std::move(*t));
        else if (std::holds_alternative<task::Stop>(b.tasks.front()))
            b.tasks.front() = std::move(*t);
        else
            b.tasks.insert(b.tasks.begin(), std::move(*t));
        // The flags belong to the current task, so they are cleared only when the queued one has
        // become current.
        if (b.tasks.size() == 1) clear_flags(b);
    } else {
        b.tasks = {std::move(*t)};
        clear_flags(b);
    }
    return true;
}

std::vector<glm::vec3> task_waypoints(const Behaviour& b) {
    std::vector<glm::vec3> out;
    // From the top of the stack down, which is the order in which the unit would come to them.
    for (auto it = b.tasks.rbegin(); it != b.tasks.rend(); ++it) {
        if (const auto* go = std::get_if<task::Go>(&*it)) out.push_back(go->goal);
        if (const auto* p = std::get_if<task::Patrol>(&*it))
            if (const auto* place = std::get_if<guarded::Place>(&p->guarded)) out.push_back(place->point);
    }
    return out;
}

namespace {

constexpr float kFireReach = 500;

// The nearest enemy's search, eight at a time where the processor has AVX2 (not in the Windows
// build, as the radar's lanes): each lane takes distance()'s steps in its order, so the same bits
// decide, and a block is read for its first least distance only when some lane beats the best.
#if defined(__x86_64__) && !defined(_WIN32)
#define HALVORE_PICK_BY_AVX2 1
// The gathers read a row as ten floats with the position from the second on; a change of layout
// has to change them too.
static_assert(sizeof(SeenObject) == 40 && offsetof(SeenObject, position) == 4);

#pragma GCC push_options
#pragma GCC target("avx2")
// The enemies from the first on, a whole block of eight at a time; returns where it stopped.
std::size_t nearest_by_eight(std::span<const SeenObject> rows, std::span<const std::uint32_t> enemies, glm::vec3 at,
                             const SeenObject*& best, float& best_d) {
    constexpr int kStride = sizeof(SeenObject) / sizeof(float);
    // All lanes count from the first row's x, so there must be at least one row; the caller's need
    // for eight enemies sees to that.
    const float* base = &rows.data()->position.x;
    const __m256 ax = _mm256_set1_ps(at.x), ay = _mm256_set1_ps(at.y), az = _mm256_set1_ps(at.z);
    const __m256 reach = _mm256_set1_ps(kFireReach), far = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    const __m256i stride = _mm256_set1_epi32(kStride);
    std::size_t k = 0;
    for (; k + 8 <= enemies.size(); k += 8) {
        const __m256i row = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(enemies.data() + k));
        const __m256i at_x = _mm256_mullo_epi32(row, stride);
        const __m256 dx = _mm256_sub_ps(_mm256_i32gather_ps(base, at_x, 4), ax);
        const __m256 dy = _mm256_sub_ps(_mm256_i32gather_ps(base + 1, at_x, 4), ay);
        const __m256 dz = _mm256_sub_ps(_mm256_i32gather_ps(base + 2, at_x, 4), az);
        const __m256 d = _mm256_sqrt_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz)));
        // The reach is inclusive and the comparison with the best strict, as in the scalar loop.
        // NaN fails both.
        __m256 wins = _mm256_cmp_ps(d, reach, _CMP_LE_OQ);
        if (best) wins = _mm256_and_ps(wins, _mm256_cmp_ps(d, _mm256_set1_ps(best_d), _CMP_LT_OQ));
        if (_mm256_movemask_ps(wins) == 0) continue;
        // The least of the winning lanes, in every lane; the first lane that holds it.
        __m256 least = _mm256_blendv_ps(far, d, wins);
        // Three folds, across halves, pairs and neighbours, bring the least value into all eight
        // lanes.
        least = _mm256_min_ps(least, _mm256_permute2f128_ps(least, least, 1));
        least = _mm256_min_ps(least, _mm256_permute_ps(least, 0x4E));
        least = _mm256_min_ps(least, _mm256_permute_ps(least, 0xB1));
        const unsigned first = static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_and_ps(wins, _mm256_cmp_ps(d, least, _CMP_EQ_OQ))));
        best = &rows[enemies[k + static_cast<unsigned>(__builtin_ctz(first))]];
        best_d = _mm_cvtss_f32(_mm256_castps256_ps128(least));
    }
    return k;
}
#pragma GCC pop_options
#else
#define HALVORE_PICK_BY_AVX2 0
#endif

// The first of the nearest detected enemies within reach.
const SeenObject* nearest_enemy(const TaskView& view) {
    const auto [rows, enemies] = view.seen.detected_enemy_rows();
    const SeenObject* best = nullptr;
    float best_d = 0;
    std::size_t k = 0;
#if HALVORE_PICK_BY_AVX2
    // The best enemy and its distance carry over into the loop below, which finishes the remaining
    // seven or fewer.
    if (enemies.size() >= 8 && platform::avx2_lanes()) k = nearest_by_eight(rows, enemies, view.position, best, best_d);
#endif
    for (; k < enemies.size(); ++k) {
        const SeenObject& o = rows[enemies[k]];
        const float d = distance(o.position, view.position);
        if (d <= kFireReach && (!best || d < best_d)) {
            best = &o;
            best_d = d;
        }
    }
    return best;
}

}  // namespace

std::optional<std::int32_t> pick_fire_target(const BehaviourTargetMode& mode, const TaskView& view) {
    // A fixed target is kept however far away it is, as long as it is seen; the reach applies to
    // the nearest mode.
    if (const auto* fixed = std::get_if<fire_mode::Fixed>(&mode))
        return find_seen(view, fixed->id) ? std::optional(fixed->id) : std::nullopt;
    if (!std::holds_alternative<fire_mode::Nearest>(mode)) return std::nullopt;
    const SeenObject* best = nearest_enemy(view);
    return best ? std::optional(best->id) : std::nullopt;
}

void respond_to_attack(Behaviour& b, std::int32_t attacker, const TaskView& v) {
    if (v.emplacement) return;
    const Task current = current_task(b);
    if (v.grazer && !std::holds_alternative<task::Migrate>(current)) return;
    const SeenObject* seen = find_seen(v, attacker);
    const glm::vec3 unit = v.position;
    const Limit near_unit{anchor::Place{unit}, 1000, std::nullopt};
    std::optional<Limit> limit;
    if (const auto* a = std::get_if<task::Attack>(&current)) {
        if (a->ordered) return;
        const float score = seen ? closeness(planar(seen->position, unit)) : 0;
        const SeenObject* now_target = a->target ? find_seen(v, *a->target) : nullptr;
        const float current_score = now_target ? closeness(planar(now_target->position, unit)) : 0;
        // Unlike engage(), there is no bonus for the present target: an attacker that is merely
        // closer takes over, though not one already being fought.
        if (!(score > current_score) || a->target == attacker) return;
        limit = a->limit;
    } else if (std::holds_alternative<task::Stop>(current) ||
               (std::holds_alternative<task::Search>(current) &&
                std::holds_alternative<search::Enemies>(std::get<task::Search>(current).search))) {
        limit = near_unit;
    } else if (const auto* m = std::get_if<task::Migrate>(&current)) {
        if (!m->pasture) {
            limit = near_unit;
        } else {
            if (!seen) return;
            const Pasture& p = *m->pasture;
            if (!(planar(unit, p.centre) < p.outer)) {
                // The unit is already outside its pasture, so a leash around the centre would end
                // the attack at once; radius 0 leaves only the ten seconds.
                limit = Limit{anchor::Place{p.centre}, 0, v.now_ms + 10000};
            } else {
                // The deeper the attacker stands in the pasture, the longer and farther it is
                // chased. With inner 100 and outer 200, one at 150 gives a leash of 280 for 25
                // seconds.
                const float a = planar(seen->position, p.centre);
                if (a > p.outer)
                    limit = Limit{anchor::Place{p.centre}, p.outer + 20, v.now_ms + 20000};
                else if (a >= p.inner && a < p.outer)
                    limit = Limit{anchor::Place{p.centre}, p.outer + 80, v.now_ms + 25000};
                else if (a < p.inner)
                    limit = Limit{anchor::Place{p.centre}, p.outer + 100, v.now_ms + 35000};
                else
                    limit = near_unit;
            }
        }
    } else if (const auto* p = std::get_if<task::Patrol>(&current)) {
        const auto g = guard_centre(*p, v);
        if (!g) return;
        limit = Limit{g->anchor, g->leash, std::nullopt};
    } else if (const auto* f = std::get_if<task::Follow>(&current)) {
        if (!v.armed) return;
        limit = Limit{anchor::Unit{f->leader}, 2 * f->radius + 20, std::nullopt};
    } else {
        return;
    }
    // A true answer starts the pause even if the next test declines to attack, and wants_retreat,
    // asked later in the same step, then waits as well.
    if (!interrupt_due(b, v)) return;
    if (!seen || seen->own_clan || !v.armed) return;
    push_attack(b, attacker, std::move(limit));
}

bool docks_priced(const Behaviour& b, const TaskView& v) {
    // Foretells whether choose_dock may need the docks: for a refit without a dock, or one that
    // has been docked for more than ten seconds.
    if (const auto* reload = b.tasks.empty() ? nullptr : std::get_if<task::Reload>(&b.tasks.back()))
        return !reload->dock || (reload->state == Refit::Docked && v.now_ms - reload->since_ms > 10000);
    // Asks may_retreat and not wants_retreat, as the latter needs the list of docks to be filled
    // already.
    return may_retreat(b, v);
}

TaskStep step_task(Behaviour& b, const TaskView& v) {
    // A grazer's resting state is migration, so a Stop at the bottom is turned into one before
    // anything else looks at the stack.
    if (v.grazer && !b.tasks.empty() && std::holds_alternative<task::Stop>(b.tasks.front()))
        b.tasks.front() = task::Migrate{};
    // Taken out as it is read, so that one hit is answered once.
    if (const auto attacker = std::exchange(b.hurt_by, std::nullopt)) respond_to_attack(b, *attacker, v);

    bool skip_to_loop = false;
    if (wants_retreat(b, v)) {
        // Sets the pause because wants_retreat only reads it. If no dock proves usable, the refit
        // ends within this step and the pause keeps it from being pushed again in the next.
        b.interrupt_ms = now_plus(v, 2000, task_draw(b), 3000);
        b.tasks.push_back(task::Reload{});
        clear_flags(b);
        skip_to_loop = true;
    }
    if (!skip_to_loop) {
        bool engaged = false;
        if (!v.emplacement && thinking_due(b, v)) {
            update_camouflage(b, v);
            engaged = engage(b, v);
        }
        // Left out after a new attack, whose push has just cleared the flags; otherwise repair
        // would be switched on again straight away.
        if (!engaged) update_repair(b, v);
    }
    TaskStep step = task_loop(b, v);
    // Comes after the loop, so that a target or leash changed during this step is judged with the
    // current limit.
    enforce_leash(b, v);
    // A grazer holds its fire while it is not walking, whatever its task chose.
    if (v.grazer && v.walk_done) step.fire.reset();
    return step;
}

// ---- Commander order modes ----

namespace {

struct ModeRow {
    bool foreign, restricted, permission;
};
// Indexed by the mode number, in the same order as the cases of order_for_mode; a new mode needs
// an entry in both and a wider check in order_allowed.
constexpr ModeRow kModes[7] = {{false, false, false}, {false, false, false}, {false, false, true}, {false, false, false},
                               {true, false, false},  {true, true, true},    {false, false, false}};

}  // namespace

bool order_allowed(std::uint32_t mode, const PickedObject& picked, bool permitted) {
    // Guards the table lookup below.
    if (mode > 6) return false;
    const ModeRow& row = kModes[mode];
    // An object with a nonzero side is refused in the foreign and restricted modes, 4 and 5. One
    // with side 0 is refused only in mode 5, and there only if its flag is set and it is not of
    // the special type.
    if (picked.side != 0) {
        if (row.foreign || row.restricted) return false;
    } else if (row.restricted && picked.type_mask != kSpecialBuildingType && picked.flag) {
        return false;
    }
    return !row.permission || permitted;
}

// Makes the order without asking whether it is allowed, which order_allowed decides separately.
// The codes are those task_from_order reads: mode 4 gives code 3 and so an ordered attack, which
// the unit will not switch by itself.
std::optional<Order> order_for_mode(std::uint32_t mode, std::int32_t value, const PickedObject& picked) {
    switch (mode) {
        case 0: return Order{21, 0, order_target::NotDefined{}};
        case 1: return Order{22, 50, order_target::LogicId{value}};
        case 2: return Order{5, 0, order_target::TypeMask{0x8017365E}};
        case 3: return Order{5, 0, order_target::Any{}};
        case 4:
            if (picked.side != 2) return Order{3, 0, order_target::LogicId{picked.id}};
            return std::nullopt;
        case 5:
            if (picked.side != 2 && picked.flag) return Order{5, 0, order_target::LogicId{picked.id}};
            return std::nullopt;
        case 6: return Order{8, 0, order_target::NotDefined{}};
        default: return std::nullopt;
    }
}

}  // namespace halvore::sim
