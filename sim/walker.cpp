/*
 * Blends a walker's pose between the start and end of its machine step, and in step_machine fits
 * the body and feet to the ground. That call takes the rotation and channel values at the present
 * time, poses the feet through their mesh chains and asks the ground for a contact under the body
 * and each foot. Those same contacts then turn the feet, raise or drop the body, give the next
 * ground normal and are kept as hints for the next step. Memos of chains, rotation and planting on
 * the walker spare repeated work while their inputs stay the same.
 */
#include "sim/walker.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include <glm/geometric.hpp>

namespace halvore::sim {
namespace {

// A walker may not brake on the slope of a terrain triangle with this flag, nor on a face of a
// two-sided batch.
constexpr std::uint32_t kNoBrakeFace = 0x8000;
constexpr std::uint32_t kNoBrakeBatch = kBatchTwoSided;
// The hint of a foot that held nothing last step.
constexpr std::optional<Hit> kNoHint;

// The double fraction is already held to 0..1 and is 1 for a step without length, so the blends
// below never run past the step's end.
float fraction_of(const Walker& w, double t) { return static_cast<float>(step_fraction(w, t)); }

// Gives nothing for a vector of zero, infinite or NaN length, so callers must name their own
// fallback. The test is written !(len > 0) because a NaN length fails each comparison.
std::optional<glm::vec3> normalised(glm::vec3 v) {
    const float len = glm::length(v);
    if (!(len > 0) || !std::isfinite(len)) return std::nullopt;
    return v / len;
}

// Over the points at(0) .. at(count - 1) of a closed polygon.
template <class At>
glm::vec3 newell_normal(std::size_t count, At&& at) {
    // Sums over the edges, the last one closing back to point 0. The square (0,0), (1,0), (1,1),
    // (0,1) at z = 0 gives (0, 0, 2): twice the area, upward for a counterclockwise winding. The
    // result is not normalised, and no points give zero.
    glm::vec3 n(0.0f);
    for (std::size_t i = 0; i < count; ++i) {
        const glm::vec3& a = at(i);
        const glm::vec3& b = at((i + 1) % count);
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// Turned to the side of `m` and normalised; zero when it lies across m or has no length.
glm::vec3 facing(glm::vec3 n, glm::vec3 m) {
    const float d = glm::dot(n, m);
    // NaN counts as different from zero, so it needs the second test; without it a NaN normal
    // would go on to the sign choice below.
    if (!(d != 0) || std::isnan(d)) return glm::vec3(0.0f);
    return normalised(d > 0 ? n : -n).value_or(glm::vec3(0.0f));
}

// What one foot found this step. `point` points into the walker's own feet data, so a result must
// not outlive that; `foot` is the posed foot in world space before the body is moved.
struct FootResult {
    Settled settled;
    std::uint32_t flags = 0;
    const formats::ControlPoint* point = nullptr;
    glm::vec3 foot{0.0f};
    formats::Quat chain_rotation{};
};

// Looks first for a solid's face, then for a terrain triangle. An index outside its list, or a hit
// with neither, does not forbid braking.
bool forbids_braking(const Ground& g, const Hit& hit) {
    if (hit.solid) {
        const auto [s, f] = *hit.solid;
        return s < g.standing.size() && f < g.standing[s].faces.size() && (g.standing[s].faces[f].batch_flags & kNoBrakeBatch);
    }
    if (hit.face)
        return *hit.face < g.landscape.triangles.size() && (g.landscape.triangles[*hit.face].flags & kNoBrakeFace);
    return false;
}

// A walker's feet, without an allocation or a cleared buffer for the usual few.
class FootResults {
public:
    FootResults() = default;
    FootResults(const FootResults&) = delete;
    FootResults& operator=(const FootResults&) = delete;

    // `make` returns the result, made in its place.
    template <class Make>
    void add(Make&& make) {
        // The first eight results are built straight in the raw storage. The ninth finds it full,
        // so the eight are copied to the vector and the new one goes behind them: order is kept,
        // and view() reads the vector from then on.
        if (count_ < kFew && many_.empty()) {
            ::new (static_cast<void*>(few() + count_)) FootResult(make());
            ++count_;
            return;
        }
        if (many_.empty()) many_.assign(few(), few() + count_);
        many_.push_back(make());
        ++count_;
    }
    // The span points into this object or its vector, so take it after the last add: a later add
    // can move the results elsewhere.
    std::span<const FootResult> view() const {
        return many_.empty() ? std::span<const FootResult>(few(), count_) : std::span<const FootResult>(many_);
    }

private:
    // Nothing runs destructors for the results built in the raw storage, which is right only while
    // FootResult has none that matters.
    static_assert(std::is_trivially_destructible_v<FootResult>);
    static constexpr std::size_t kFew = 8;
    FootResult* few() { return std::launder(reinterpret_cast<FootResult*>(storage_)); }
    const FootResult* few() const { return std::launder(reinterpret_cast<const FootResult*>(storage_)); }

    alignas(FootResult) std::byte storage_[kFew * sizeof(FootResult)];
    std::size_t count_ = 0;
    std::vector<FootResult> many_;
};

// The feet's chains at one set of channel values, through the pass's shared chains and then the
// walker's memo: the poses are made only when neither holds some chain. The shared ones come
// first, as the walkers standing alike have just read them, where the walker's own memo lies cold.
class FeetChains {
public:
    FeetChains(FootChainMemo& memo, SharedFootChains* shared, const std::shared_ptr<const formats::Mesh>& mesh,
               const std::array<float, 3>& channels)
        : memo_(memo), mesh_(*mesh), channels_(channels) {
        // Keys are compared as bits, not as floats: a NaN then matches itself instead of missing
        // each time, and -0 and +0 count as different values.
        const std::array<std::uint32_t, 3> key{std::bit_cast<std::uint32_t>(channels[0]),
                                               std::bit_cast<std::uint32_t>(channels[1]),
                                               std::bit_cast<std::uint32_t>(channels[2])};
        if (shared) shared_ = &shared->of(mesh, key);
        // The walker's memo already belongs to this mesh and these values, so it is kept and poses
        // are made only if a node turns out to be absent.
        if (memo.mesh == mesh && memo.key == key) return;
        memo.mesh = mesh;
        memo.key = key;
        memo.chains.clear();
        renewed_ = true;
        // Another walker has already filled this shared set, so the nodes are probably there;
        // chain() makes the poses later if one is not.
        if (shared_ && !shared_->empty()) return;
        // Made here, before the body settles: it starts loading the feet's keys meanwhile.
        poses_.emplace(mesh_, channels_[0], channels_[1], channels_[2]);
    }
    FeetChains(const FeetChains&) = delete;
    FeetChains& operator=(const FeetChains&) = delete;

    // Looks in the shared set, then in the memo, and computes last. A pose found in one place is
    // copied to the other where that one may lack it, so later walkers and later steps find it.
    formats::Pose chain(std::size_t node) {
        if (shared_) {
            for (const auto& [held, pose] : *shared_)
                if (held == node) {
                    if (renewed_) memo_.chains.emplace_back(node, pose);
                    return pose;
                }
        }
        if (!renewed_) {
            for (const auto& [held, pose] : memo_.chains)
                if (held == node) {
                    if (shared_) shared_->emplace_back(node, pose);
                    return pose;
                }
        }
        // The poses can still be unmade here, when the memo or the shared set held something for
        // these values but not this node.
        if (!poses_) poses_.emplace(mesh_, channels_[0], channels_[1], channels_[2]);
        const formats::Pose pose = poses_->chain(node);
        memo_.chains.emplace_back(node, pose);
        if (shared_) shared_->emplace_back(node, pose);
        return pose;
    }

private:
    FootChainMemo& memo_;
    const formats::Mesh& mesh_;
    std::array<float, 3> channels_;
    SharedFootChains::Chains* shared_ = nullptr;
    bool renewed_ = false;  // the memo was emptied for these values: it holds only what is added now
    std::optional<AnimatedPoses> poses_;
};

// Poses each contact's foot in the body's frame, carries it to the world with `r` and settles it
// on the ground. Contacts without a valid point or a carrying node add no result, so there may be
// fewer results than contacts.
void settle_feet(Walker& w, const formats::State& s, glm::quat r, FeetChains& chains, const Ground& g,
                 FootResults& out) {
    const auto& mesh = *w.feet->mesh;
    const auto& points = w.feet->points;
    for (std::size_t k = 0; k < s.contacts.size(); ++k) {
        const auto& contact = s.contacts[k];
        // The index is signed, so a negative one must be turned away before the cast, which would
        // make it a huge number.
        if (contact.point < 0 || static_cast<std::size_t>(contact.point) >= points.size()) continue;
        const auto& point = points[static_cast<std::size_t>(contact.point)];
        const auto node = carrying_node(point, mesh);
        if (!node) continue;
        const formats::Pose chain = chains.chain(*node);
        const glm::vec3 posed(formats::apply_pose(chain, glm::dvec3(point.position)));
        const glm::vec3 foot = w.body.position + r * posed;
        const std::optional<Hit>& hint = k < w.footholds.size() ? w.footholds[k] : kNoHint;
        out.add([&] {
            return FootResult{settle_contact(g, hint, foot, w.node_radius), contact.flags, &point, foot, chain.rotation};
        });
    }
}

// Works out, for the feet flagged kContactUp, the turn that brings the foot's own direction onto
// the ground normal. Both vectors are compared in the body's frame: the normal is taken there by
// the inverse of `r`, the direction by the chain's rotation. A foot without contact uses world up.
void place_feet(Walker& w, std::span<const FootResult> results, glm::quat r) {
    w.placed.clear();
    const glm::quat inverse = glm::inverse(r);
    for (const auto& res : results) {
        if (!(res.flags & kContactUp)) continue;
        const auto node = placement_node(*res.point, *w.feet->mesh);
        if (!node) continue;
        const glm::vec3 normal = res.settled.contact ? res.settled.contact->normal : glm::vec3(0.0f, 0.0f, 1.0f);
        const glm::vec3 n = normalised(inverse * normal).value_or(glm::vec3(0.0f, 0.0f, 1.0f));
        const glm::dvec3 d =
            formats::apply_pose(formats::Pose{glm::dvec3(0.0), res.chain_rotation}, glm::dvec3(res.point->direction));
        const glm::vec3 a(d);
        const float sq = glm::dot(a, a);
        // A direction shorter than about 1e-6, or a NaN one, cannot be scaled to the unit vector
        // shortest_arc needs, so that foot gets no turn.
        if (!(sq > 1e-12f)) continue;
        const glm::quat turn = shortest_arc(a / std::sqrt(sq), n);
        auto& placed = w.placed.emplace_back();
        placed.node = *node;
        placed.rotation = turn;
    }
}

// Lifts the body onto its bearing feet, or lets it fall toward them; false while it falls.
bool carry_on_feet(Walker& w, std::span<const FootResult> results, float dt) {
    auto& body = w.body;
    std::optional<float> lift;
    for (const auto& res : results) {
        if (!(res.flags & kContactBearing)) continue;
        // How far the ground lies above the foot: positive when the foot has sunk in, negative
        // when it hangs. A bearing foot without contact counts as 0. The largest value wins, so
        // that no bearing foot is left below its contact.
        const float d = res.settled.contact ? res.settled.contact->point.z - res.foot.z : 0.0f;
        if (!lift || d > *lift) lift = d;
    }
    // With no bearing foot there is nothing to fall toward: the body keeps its height and counts
    // as standing.
    if (!lift) {
        body.fall_speed = 0;
        return true;
    }
    // Speeds and distances are negative downward. With dt 0.1 and the feet 0.3 above the ground,
    // the first step falls 0.05 and the second 0.15; the third would fall 0.25, past the 0.1 left,
    // so the body is put down by that 0.1 and its speed cleared.
    const float fall = (body.fall_speed - 0.5f * kFallAcceleration * dt) * dt;
    if (fall > *lift) {
        body.fall_speed -= kFallAcceleration * dt;
        // The step's start moves with the body, so the blended position shifts by the same height
        // at each fraction and the step's travel stays as it was.
        w.from.position.z += fall;
        body.position.z += fall;
        return false;
    }
    w.from.position.z += *lift;
    body.position.z += *lift;
    body.fall_speed = 0;
    return true;
}

// Averages the normals under the body and the bearing feet. With three or more feet it refines
// this: the body's present up, plus the normal of the polygon of ground points, less that of the
// polygon of the feet. When the two polygons are parallel they cancel and the body keeps its tilt.
glm::vec3 feet_normal(std::span<const FootResult> results, const Settled& body_contact, glm::quat r) {
    const glm::vec3 up(0.0f, 0.0f, 1.0f);
    glm::vec3 sum = body_contact.contact ? body_contact.contact->normal : up;
    float count = 1;
    for (const auto& res : results) {
        if (!(res.flags & kContactBearing)) continue;
        sum += res.settled.contact ? res.settled.contact->normal : up;
        count += 1;
    }
    const glm::vec3 m = sum / count;
    if (results.size() < 3) return m;
    // By reference: a copied point read back piecewise stalls.
    const auto ground_point = [&](std::size_t i) -> const glm::vec3& {
        return results[i].settled.contact ? results[i].settled.contact->point : results[i].foot;
    };
    // Either polygon may wind either way round, so both normals are first turned to the side of
    // `m`; otherwise the difference below could add them up. Feet without contact stand in for
    // their own ground point, and feet that do not bear count here too.
    const glm::vec3 ng = facing(newell_normal(results.size(), ground_point), m);
    const glm::vec3 nf = facing(newell_normal(results.size(), [&](std::size_t i) -> const glm::vec3& { return results[i].foot; }), m);
    return normalised(r * up + ng - nf).value_or(m);
}

// Compares the feet the current state plants with those planted so far and queues in `landed` the
// ones that have just come down. A state without a planting entry leaves the record as it was.
void record_planting(Walker& w, const formats::State& s) {
    const auto current = w.machine.current;
    if (current >= w.planting.size()) return;
    // Most steps run the state the last did: its feet are planted, and the bits need not be read.
    PlantingMemo& memo = w.planting_memo;
    if (memo.held && memo.state == current && memo.states == w.planting.size() &&
        memo.contacts == w.planted.size() && memo.contacts == s.contacts.size())
        return;
    memo.state = current;
    memo.held = true;
    memo.states = w.planting.size();
    memo.contacts = s.contacts.size();
    const auto& plants = w.planting[current];
    // Feet added here begin unplanted, so a state that plants them counts as their landing.
    if (w.planted.size() != s.contacts.size()) w.planted.resize(s.contacts.size(), false);
    // Most new steps plant the feet as the last did, and nothing lands.
    if (plants.size() == w.planted.size() && plants == w.planted) return;
    for (std::size_t k = 0; k < s.contacts.size(); ++k) {
        if (k < plants.size() && plants[k]) {
            if (!w.planted[k]) {
                // The queue holds at most kMaxLanded entries; when full, the oldest landing is
                // dropped for the new one.
                if (w.landed.size() >= kMaxLanded) w.landed.erase(w.landed.begin());
                w.landed.push_back(k);
            }
            w.planted[k] = true;
        } else {
            // Lifting must be recorded too, or the foot's next planting would not count as a
            // landing. A foot beyond the end of `plants` counts as lifted.
            w.planted[k] = false;
        }
    }
}

[[gnu::noinline]] glm::quat renew_rotation(RotationMemo& memo, float yaw, glm::vec2 tilt,
                                           const std::array<std::uint32_t, 3>& key) {
    memo.rotation = body_rotation(yaw, tilt);
    memo.key = key;
    memo.held = true;
    return memo.rotation;
}

// body_rotation through the walker's memo; inline, as the poses ask it many times a step and it
// mostly holds.
[[gnu::always_inline]] inline glm::quat remembered_rotation(const Walker& w, float yaw, glm::vec2 tilt) {
    // The memo is written although the walker is const, so two threads must not ask for the same
    // walker's rotation at once.
    RotationMemo& memo = w.rotation_memo;
    const std::array<std::uint32_t, 3> key{std::bit_cast<std::uint32_t>(yaw), std::bit_cast<std::uint32_t>(tilt.x),
                                           std::bit_cast<std::uint32_t>(tilt.y)};
    if (memo.held && memo.key[0] == key[0] && memo.key[1] == key[1] && memo.key[2] == key[2]) [[likely]]
        return memo.rotation;
    return renew_rotation(memo, yaw, tilt, key);
}

}  // namespace

glm::quat walker_rotation_at(const Walker& w, double t) {
    // A body that has not turned since its step began: whatever the fraction, the blend below is its
    // start plus a zero (which turns a -0 into +0).
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    // The finite tests matter: an infinite heading equal to its start would blend to NaN (infinity
    // less infinity), not to the start, so such values take the long way.
    if (bits(w.body.yaw) == bits(w.from.heading) && bits(w.body.tilt.x) == bits(w.from_tilt.x) &&
        bits(w.body.tilt.y) == bits(w.from_tilt.y) && std::isfinite(w.from.heading) && std::isfinite(w.from_tilt.x) &&
        std::isfinite(w.from_tilt.y))
        return remembered_rotation(w, w.from.heading + 0.0f, w.from_tilt + glm::vec2(0.0f));
    const float f = fraction_of(w, t);
    const float yaw = w.from.heading + wrap_angle(w.body.yaw - w.from.heading) * f;
    return remembered_rotation(w, yaw, w.from_tilt + (w.body.tilt - w.from_tilt) * f);
}

// The blend between the spans runs four times as fast as the step: at fraction 0.1 it is 0.4 q +
// 0.6 q_prev, and from 0.25 on it is q alone. An unknown state gives both times as 0 but keeps the
// blend.
std::array<float, 3> channel_values_at(const Walker& w, double t) {
    const float f = fraction_of(w, t);
    const float l = std::min(4 * f, 1.0f);
    const float blend = l * w.machine.q + (1 - l) * w.machine.q_prev;
    const auto& states = w.controller.states;
    if (w.machine.current >= states.size()) return {0.0f, 0.0f, blend};
    const auto& s = states[w.machine.current];
    return {span_at(s.pair_a, f), span_at(s.pair_b, f), blend};
}

// Runs in a straight line from change - previous to -previous: with a change of 2 and a previous
// of 3 it goes from -1 through -2 to -3.
float strafe_offset_at(const Walker& w, double t) {
    const float f = fraction_of(w, t);
    return (1 - f) * w.body.strafe_change - w.body.strafe_previous;
}

// Uses the body's values at the end of the step, not the blended ones.
glm::vec3 walker_centre_world(const Walker& w) {
    return w.body.position + remembered_rotation(w, w.body.yaw, w.body.tilt) * w.centre;
}

glm::quat shortest_arc(glm::vec3 a, glm::vec3 b) {
    const float d = glm::dot(a, b);
    if (d > 0.99999976f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    // For opposite vectors the cross product vanishes and gives no axis. Any axis across `a` will
    // do for the half turn (w = 0), so x is tried first, and y when `a` lies along x.
    if (d < -0.99999976f) {
        glm::vec3 axis = glm::cross(a, glm::vec3(1.0f, 0.0f, 0.0f));
        if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(a, glm::vec3(0.0f, 1.0f, 0.0f));
        axis = glm::normalize(axis);
        return glm::quat(0.0f, axis.x, axis.y, axis.z);
    }
    // The quaternion (1 + d, a x b) has the right axis and half the angle once normalised. From x
    // to y, d is 0 and the cross product is z, giving (1, 0, 0, 1) / sqrt 2: a quarter turn about
    // z.
    const glm::vec3 c = glm::cross(a, b);
    return glm::normalize(glm::quat(1.0f + d, c.x, c.y, c.z));
}

// Puts the walker down at once, its body `base` above the ground point found. The step's start and
// travel are reset too, so no blend shows the jump, and the old footholds are dropped as hints.
// Without ground the walker is left untouched.
void settle_walker(Walker& w, const Ground& ground) {
    const glm::vec3 p = w.body.position;
    const auto hit = ground_contact(ground, p.x, p.y, p.z - w.base + w.radius);
    if (!hit) return;
    w.body.position.z = hit->point.z + w.base;
    w.from.position = w.body.position;
    w.travel = glm::vec3(0.0f);
    w.body.fall_speed = 0;
    w.ground = hit;
    w.footholds.clear();
}

void step_machine(Walker& w, double now_ms, float dt_s, const Ground& ground, SharedFootChains* shared) {
    const auto& states = w.controller.states;
    if (w.machine.current >= states.size()) return;
    const formats::State& s = states[w.machine.current];
    for (const auto& hold : w.footholds)
        if (hold) prefetch_walk(ground, *hold);
    if (w.ground) prefetch_walk(ground, *w.ground);
    auto& body = w.body;
    // Rotation, centre and channels are taken once, before anything moves the body, so the body
    // and feet contacts belong to one pose.
    const glm::quat r = walker_rotation_at(w, now_ms);
    const glm::vec3 centre = body.position + r * w.centre;
    const auto channels = channel_values_at(w, now_ms);

    const bool on_feet = (s.mode & kModeFeet) && w.feet && w.feet->mesh;
    Settled under;
    const auto settle_body = [&] {
        under = settle_contact(ground, w.ground, centre, w.node_radius);
        w.ground = under.support;
        // Without support the last answer about braking stands.
        if (under.support) w.slope_brakes = !forbids_braking(ground, *under.support);
    };
    FootResults found;
    if (on_feet) {
        FeetChains chains(w.foot_chains, shared, w.feet->mesh, channels);
        settle_body();
        settle_feet(w, s, r, chains, ground, found);
    } else {
        settle_body();
    }
    const std::span<const FootResult> results = found.view();
    // The old footholds served as hints in settle_feet, so they may be replaced only after it.
    w.footholds.clear();
    for (const auto& res : results) w.footholds.push_back(res.settled.support);
    if (on_feet)
        place_feet(w, results, r);
    else
        w.placed.clear();

    bool standing = true;
    // A state in feet mode whose walker has no feet mesh comes here with no results; carry_on_feet
    // then leaves its height alone.
    if (s.mode & kModeFeet) {
        standing = carry_on_feet(w, results, dt_s);
    } else {
        // Only lifts: with radius 2 and the contact 1.5 below the centre, e is -1.5 and the body
        // rises 0.5, until its centre is a radius above the contact. A contact lower than the
        // radius moves nothing.
        const float e = under.contact ? under.contact->point.z - centre.z : 0.0f;
        const float d = e > -w.radius ? w.radius + e : 0.0f;
        w.from.position.z += d;
        body.position.z += d;
        body.fall_speed = 0;
    }
    // While the body falls, the ground normal of the last standing step is kept.
    if (standing) {
        if (results.empty())
            body.ground_normal = under.contact ? under.contact->normal : glm::vec3(0.0f, 0.0f, 1.0f);
        else
            body.ground_normal = feet_normal(results, under, r);
    }
    record_planting(w, s);
}

}  // namespace halvore::sim
