/*
 * Runs effect instances through time and works out what they emit, sound, light and cover. An
 * instance's clock or one of its inputs gives a phase from 0 to 1, and each emitter turns that
 * phase into its own progress, or none while it is inactive. The advance ends an override first,
 * then refreshes jitter, takes the phase and moves streams and bursts; bounds, lights and sound
 * cues read the state it leaves. Streams, bursts, loops and jitter entries refer to emitters by
 * position in the template, so the order of its emitters must not change while an instance lives.
 */
#include "sim/effects.hpp"

#include "platform/math.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>


namespace halvore::sim {
namespace {

using formats::Emitter;
using formats::emitter_f32;
using formats::emitter_vec3;

// Lets effect_template return a reference even for an instance without an effect; it has no
// emitters to visit unless its default holds some, and it outlives every instance.
const formats::EffectTemplate kNoTemplate{};

constexpr float kInf = std::numeric_limits<float>::infinity();
// Floor, in seconds, for the emission interval and step. With a step of zero, emit_particles would
// put a whole ring of particles at the same instant.
constexpr float kMinInterval = 0.0001f;

// A NaN loses every comparison: it never becomes the largest component.
float largest(glm::vec3 v) {
    // Starting from minus infinity means that negative components still count and that three NaNs
    // give minus infinity, which a later "radius > 0" test rejects.
    float best = -kInf;
    for (int i = 0; i < 3; ++i)
        if (v[i] > best) best = v[i];
    return best;
}
float length_of(glm::vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
glm::vec3 mix3(glm::vec3 a, glm::vec3 b, float f) { return a * (1.0f - f) + b * f; }
// max(x, floor) that also turns a NaN into the floor.
float at_least(float x, float floor) { return x >= floor ? x : floor; }

bool is_kind(const Emitter& e, EmitterKind k) { return emitter_kind(e) == static_cast<std::uint8_t>(k); }

// Null for an index past the template or an emitter of another kind, so a stale index in a stream
// or burst is skipped rather than read with the wrong layout.
const Emitter* emitter_at(const formats::EffectTemplate& t, std::uint64_t index, EmitterKind k) {
    if (index >= t.emitters.size()) return nullptr;
    const Emitter& e = t.emitters[static_cast<std::size_t>(index)];
    return is_kind(e, k) ? &e : nullptr;
}

// Turns a vector from the frame's axes into world space without adding the frame's position, so it
// suits lengths and directions, not points.
glm::vec3 axes_times(const std::array<glm::vec3, 3>& axes, glm::vec3 v) {
    return axes[0] * v.x + axes[1] * v.y + axes[2] * v.z;
}

// Returns the phase after the refresh.
float refresh_light_jitter(Instance& in, double now) {
    const auto& t = effect_template(in);
    in.passed_ms = now;
    if (t.flags & kFxJitterWithLight) {
        const float value = rng16_value(in.rng);
        in.jitter = t.jitter_span * (value - 0.5f);
    }
    const auto lights = static_cast<std::size_t>(
        std::count_if(t.emitters.begin(), t.emitters.end(), [](const Emitter& e) { return is_kind(e, EmitterKind::Light); }));
    // One entry per light emitter, in template order; effect_lights counts lights the same way to
    // find its entry. The list only grows here.
    if (in.light_jitter.size() < lights) in.light_jitter.resize(lights);
    // The phase has to come after the new jitter, because phase_of adds in.jitter to it.
    const float phase = effect_phase(in, now).clamped;
    std::size_t j = 0;
    for (const Emitter& e : t.emitters) {
        if (!is_kind(e, EmitterKind::Light)) continue;
        if (emitter_progress(e, phase)) {
            // Separate statements fix the order of the five draws. The first value is not used,
            // but leaving out its draw would shift the later ones and change the look of every
            // light.
            const float u1 = rng16_value(in.light_rng);
            const float u2 = rng16_value(in.light_rng);
            const float u3 = rng16_value(in.light_rng);
            const float u4 = rng16_value(in.light_rng);
            const float u5 = rng16_value(in.light_rng);
            (void)u1;
            in.light_jitter[j].colour = {(u4 - 0.5f) * emitter_f32(e, 96), (u3 - 0.5f) * emitter_f32(e, 100),
                                         (u2 - 0.5f) * emitter_f32(e, 104)};
            in.light_jitter[j].range = (u5 - 0.5f) * emitter_f32(e, 120);
        }
        // Counts inactive lights too, so that an entry stays with its emitter; an inactive light
        // keeps its last jitter.
        ++j;
    }
    return phase;
}

// The span one advance covers: ages count from start_ms, and the two positions are the instance's
// at the previous advance and now. After a restart t can be less than t0.
struct Motion {
    float t = 0;   // age now, seconds
    float t0 = 0;  // age at the previous advance
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
};

// Builds a particle born at age `at`, placed on the line the instance travelled since the last
// advance. From age 1.0 to 1.1, a birth at 1.05 lies halfway. Without this, a fast effect would
// drop its particles in clumps, one clump per frame.
StreamParticle live_particle(Instance& in, const Emitter& e, const Motion& m, float at) {
    StreamParticle p;
    p.time = at;
    const float dt = m.t - m.t0;
    float l = 1.0f;
    // With no time passed, or with ages that went back after a restart, the particle starts at the
    // current position and the division is not used.
    if (m.t > m.t0) l = std::clamp((at - m.t0) / dt, 0.0f, 1.0f);
    p.position = m.from * (1.0f - l) + m.to * l;
    // Random value, offset and extent come from in.rng in this order; the detail threshold has its
    // own generator, so drawing it does not disturb the others.
    p.random = rng16_value(in.rng);
    p.offset = random_in_box(emitter_vec3(e, 100), emitter_vec3(e, 112), in.rng);
    p.extent = random_in_box(emitter_vec3(e, 148), emitter_vec3(e, 160), in.rng);
    const float u = rng16_value(in.detail_rng);
    p.threshold = detail_threshold(effect_detail_class(effect_template(in)), u);
    p.axes = in.frame.axes;
    p.state = in.frame.flag != 0 ? 1 : 0;
    return p;
}

// At most n emissions, then the backlog is dropped.
void emit_particles(Instance& in, Stream& s, const Emitter& e, std::size_t n, float step, const Motion& m, bool alive) {
    // Catches up on the births due since the last one. With last 1.0, interval and step 0.1 and
    // age 1.25, it emits at 1.1 and 1.2 and stops, as 1.3 is still ahead. The limit n is the
    // ring's capacity: more births would only push out ones made in the same call.
    for (std::size_t count = 0; m.t > s.last + s.interval && count < n; ++count) {
        s.last += step;
        StreamParticle p;
        if (alive) {
            p = live_particle(in, e, m, s.last);
        } else {
            // A dead entry takes a place in the ring like a live one, so it pushes the oldest
            // particle out when the ring is full.
            p.time = s.last;
            p.state = kParticleDead;
        }
        while (s.ring.size() >= n) s.ring.pop_front();
        s.ring.push_back(p);
    }
    // Still behind after n births, for instance after a long pause: the clock jumps to now, so the
    // rest is not made up on later frames.
    if (m.t > s.last + s.interval) s.last = m.t;
}

// Runs one stream. While its emitter is active it adds live particles; afterwards it adds dead
// ones at the last interval, so the old particles leave the ring at the pace they came. Once no
// live one is left, the ring is emptied and the stream can start afresh.
void advance_stream(Instance& in, Stream& s, const Emitter& e, float phase, const Motion& m) {
    const std::size_t n = stream_capacity(e);
    while (s.ring.size() > n) s.ring.pop_front();
    if (const auto progress = emitter_progress(e, phase)) {
        // A last birth time of 0 marks a stream that has not started.
        if (s.last == 0) {
            s.last = m.t;  // the first emission comes one interval later
            return;
        }
        // When the instance starts over, its age falls back towards 0 while the last birth still
        // holds an age from the old run; without the minimum the stream would wait until the new
        // run caught up.
        s.last = std::min(s.last, m.t);
        const float a = emitter_f32(e, 24), b = emitter_f32(e, 28);
        // The wait follows the emitter's own progress, while the step to the next birth time
        // follows the phase of the whole effect. From 0.1 to 0.3 with progress 0.5 and phase 0.25,
        // the wait is 0.2 and the step 0.15.
        s.interval = at_least(a + (b - a) * *progress, kMinInterval);
        const float step = at_least(a + (b - a) * phase, kMinInterval);
        emit_particles(in, s, e, n, step, m, true);
        return;
    }
    const bool any_live = std::any_of(s.ring.begin(), s.ring.end(), [](const StreamParticle& p) { return p.state != kParticleDead; });
    if (!any_live) {
        s.ring.clear();
        s.last = 0;
        return;
    }
    s.interval = at_least(s.interval, kMinInterval);
    emit_particles(in, s, e, n, s.interval, m, false);
}

// Adds the elapsed seconds to each generation that is under way. The starts are staggered over the
// emitter's progress: with life 0.5 and two generations, the second starts at 0.25 and is through
// at 0.75, so at progress 0.5 its fraction is 0.5.
void advance_burst(Burst& burst, const Emitter& e, float phase, float dt) {
    const auto progress = emitter_progress(e, phase);
    if (!progress) return;
    const float life = emitter_f32(e, 28);
    const float generations = static_cast<float>(std::max<std::size_t>(burst.out.size(), 1));
    const bool fountain = is_kind(e, EmitterKind::Fountain);
    for (std::size_t j = 0; j < burst.out.size(); ++j) {
        const float fraction = (*progress - static_cast<float>(j) * (1.0f - life) / generations) / life;
        // A fountain's generation stops ageing at the end of its life, a debris one goes on while
        // the emitter is active. A restart makes dt negative, which must not take age away.
        if (fraction >= 0 && (!fountain || fraction <= 1)) burst.out[j] += std::max(dt, 0.0f);
    }
}

// Running union of spheres, empty until the first add.
struct SphereSum {
    std::optional<Sphere> sphere;

    void add(glm::vec3 centre, float radius) {
        if (!sphere) {
            sphere = Sphere{centre, radius};
            return;
        }
        const glm::vec3 delta = centre - sphere->centre;
        const float d = length_of(delta);
        if (d + radius <= sphere->radius) return;
        if (d + sphere->radius <= radius) {
            sphere = Sphere{centre, radius};
            return;
        }
        // The two stick out of each other, so the new sphere spans both far ends. Two spheres of
        // radius 1 with centres 4 apart give radius 3, and the centre moves (3 - 1) / 4 of the
        // way, to the midpoint.
        const float merged = (d + sphere->radius + radius) / 2;
        if (d > 0) sphere->centre += delta * ((merged - sphere->radius) / d);
        sphere->radius = merged;
    }
};

void add_stream_sphere(SphereSum& sum, const Instance& in, const Emitter& e, std::size_t index) {
    const Stream* s = stream_of(in, index);
    if (!s) return;
    glm::vec3 total{0.0f};
    std::size_t live = 0;
    for (const StreamParticle& p : s->ring)
        if (p.state != kParticleDead) {
            total += p.position;
            ++live;
        }
    // Dead entries have no position worth counting; with only those, the mean below would divide
    // by zero.
    if (live == 0) return;
    // Centred between the emitter and its particles' centroid.
    const glm::vec3 centroid = total / static_cast<float>(live);
    const float distance = length_of(centroid - in.frame.position);
    sum.add((in.frame.position + centroid) * 0.5f, emitter_extent(e, 88) + distance / 4);
}

// Adds the room one active emitter takes. The radii here are before the instance's scale;
// effect_bounding_sphere applies that once to the finished union.
void add_emitter_sphere(SphereSum& sum, const Instance& in, const Emitter& e, std::size_t index) {
    switch (emitter_kind(e)) {
    case 5: {
        // Spans the path from the spawn point to the current position; an instance that has not
        // moved adds nothing.
        const float half = length_of(in.frame.position - in.start_point) / 2;
        if (half > 0) sum.add((in.start_point + in.frame.position) * 0.5f, half);
        return;
    }
    case 7:
    case 10: {
        const float radius = emitter_extent(e, 44);
        // Written as a negation so that a NaN radius is refused as well.
        if (!(radius > 0)) return;
        float most = 0;
        if (const Burst* b = burst_of(in, index))
            for (float v : b->out) most = std::max(most, v);
        glm::vec3 centre = in.frame.position;
        // Follows the fall of the oldest generation, which grows with the square of its age: a
        // value of 1 at offset 140 and an age of 2 seconds lower the centre by 20.
        centre.z -= 5.0f * emitter_f32(e, 140) * most * most;
        sum.add(centre, radius);
        return;
    }
    case 8:
        add_stream_sphere(sum, in, e, index);
        return;
    case 3:
    case 4:
    case 9: {
        const float radius = std::max(largest(emitter_vec3(e, 40)), largest(emitter_vec3(e, 52))) +
                             std::max(length_of(emitter_vec3(e, 100)), length_of(emitter_vec3(e, 112)));
        if (radius > 0) sum.add(in.frame.position, radius);
        return;
    }
    default:  // lights, sounds and empty emitters take no room
        return;
    }
}

// One clipping pass of the polygon against the plane dir . x <= limit.
std::vector<MarkVertex> clip_polygon(const std::vector<MarkVertex>& polygon, glm::vec3 dir, float limit) {
    // Walks the edges in order and keeps the winding. An empty polygon gives an empty result, as
    // the loop with its remainder by n never runs.
    std::vector<MarkVertex> out;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const MarkVertex& a = polygon[i];
        const MarkVertex& b = polygon[(i + 1) % n];
        const float da = glm::dot(dir, a.position) - limit;
        const float db = glm::dot(dir, b.position) - limit;
        if (da <= 0) out.push_back(a);
        if ((da <= 0) != (db <= 0)) {
            // One end is inside or on the plane and the other strictly outside, so the divisor is
            // not zero. Distances of -1 and 3 put the new vertex a quarter of the way along; its
            // texture coordinates follow in the same proportion.
            const float f = da / (da - db);
            out.push_back({a.position + (b.position - a.position) * f, a.u + (b.u - a.u) * f, a.v + (b.v - a.v) * f});
        }
    }
    return out;
}

// Zero for a vector with zero, infinite or NaN length; clip_mark_to_triangle takes a zero normal
// as a triangle without area.
glm::vec3 unit_or_zero(glm::vec3 v) {
    const float len = length_of(v);
    return len > 0 && std::isfinite(len) ? v / len : glm::vec3(0.0f);
}

// The sound is placed at the instance's position. The key of instance id and emitter index is the
// same for Loop, Move and Stop, which is what ties them to one playing sound.
Cue cue_of(const Instance& in, const Emitter& e, std::size_t index, CueKind kind) {
    return Cue{e.name, in.frame.position, emitter_f32(e, 64), emitter_f32(e, 68), CueKey{in.id, index}, kind};
}

bool contains(const std::vector<std::uint64_t>& list, std::uint64_t v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

// The flags of a point light by emitter type; effect_lights leaves out a light whose type has
// none.
std::optional<std::uint32_t> light_flags(std::uint32_t type) {
    switch (type) {
    case 1: return 0x80000000u;
    case 2:
    case 5: return 0u;
    case 6: return 0xA0000000u;
    case 7: return 0x20000000u;
    default: return std::nullopt;
    }
}

}  // namespace

// Null is an ordinary answer: new_bursts gives no entry to an emitter whose value at offset 140 is
// zero.
const Burst* burst_of(const Instance& in, std::size_t emitter) {
    for (const Burst& b : in.bursts)
        if (b.emitter == emitter) return &b;
    return nullptr;
}
const Stream* stream_of(const Instance& in, std::size_t emitter) {
    for (const Stream& s : in.streams)
        if (s.emitter == emitter) return &s;
    return nullptr;
}

const formats::EffectTemplate& effect_template(const Instance& instance) {
    return instance.effect ? *instance.effect : kNoTemplate;
}

std::size_t effect_detail_class(const formats::EffectTemplate& effect) {
    // Takes the bits above the low byte and caps them at 3: 0x0203 gives 2, 0x0700 gives 3.
    return std::min<std::size_t>(effect.detail_word >> 8, 3);
}
// At least 1 whatever the record says; with 0, emit_particles would go on popping an empty ring. A
// record under 40 bytes does not hold the whole four-byte value at offset 36.
std::size_t stream_capacity(const formats::Emitter& emitter) {
    if (emitter.record.size() < 40) return 1;
    return std::clamp<std::size_t>(emitter_u32(emitter, 36), 1, kMaxStreamRing);
}

std::vector<Burst> new_bursts(const std::vector<Emitter>& emitters) {
    std::vector<Burst> out;
    for (std::size_t i = 0; i < emitters.size(); ++i) {
        const Emitter& e = emitters[i];
        const bool bursting = is_kind(e, EmitterKind::Fountain) || is_kind(e, EmitterKind::Debris);
        // Without a fall value the ages would not move the bounding sphere, which multiplies them
        // by it, so no entry is made.
        if (bursting && !(emitter_f32(e, 140) == 0)) {
            const std::uint32_t count = e.record.size() >= 40 ? emitter_u32(e, 36) : 0;
            // The cap keeps a huge count in a record from allocating that many ages.
            out.push_back(Burst{i, std::vector<float>(std::min<std::size_t>(count, kMaxGenerations), 0.0f)});
        }
    }
    return out;
}

std::vector<Stream> new_streams(const std::vector<Emitter>& emitters) {
    std::vector<Stream> out;
    for (std::size_t i = 0; i < emitters.size(); ++i)
        if (is_kind(emitters[i], EmitterKind::Stream)) out.push_back(Stream{i, 0, 0, {}});
    return out;
}

Instance spawn_effect_instance(std::shared_ptr<const formats::EffectTemplate> effect, const Placement& placement,
                               float spawn_scale, double now_ms, bool override_mode, std::uint32_t override_value,
                               std::uint32_t id) {
    Instance in;
    in.effect = std::move(effect);
    // Read through the instance, since the `effect` argument was just moved from and is now null.
    const auto& t = effect_template(in);
    in.streams = new_streams(t.emitters);
    in.bursts = new_bursts(t.emitters);
    in.frame = placement;
    in.start_point = placement.position;
    in.scale = spawn_scale * t.scale;
    in.start_ms = now_ms;
    in.end_ms = now_ms + static_cast<double>(t.duration) * 1000.0;
    in.mode = override_mode ? override_value : t.default_mode;
    // No drawn frame yet, so no refresh window is open; the first advance still refreshes, because
    // passed_ms is empty.
    in.deadline_ms = -std::numeric_limits<double>::infinity();
    in.on = (t.flags & kFxSpawnOff) == 0;
    in.seed = id;
    in.rng = rng16_from(std::max<std::uint32_t>(id, 1));
    // Spreads neighbouring ids over 32 bits; the product wraps. Clearing the lowest bit and then
    // combining with odd constants makes both seeds odd, hence never zero, even for id 0. The two
    // constants keep the detail and light sequences apart.
    const std::uint32_t h = (id * 0x9E3779B9u) & ~1u;
    in.detail_rng = rng16_from(h ^ 0x202E83CBu);
    in.light_rng = rng16_from(h ^ 0x8BF79B19u);
    return in;
}

namespace {

[[gnu::always_inline]] inline Phase phase_of(const Instance& in, const formats::EffectTemplate& t, double now_ms) {
    if (((t.flags & kFxDayOnly) && !in.by_day) || ((t.flags & kFxNightOnly) && in.by_day)) return {};
    // Not limited to 0..1: from 1000 to 3000 ms, a time of 5500 gives 2.25, which mode 2 wraps to
    // 0.25 and mode 1 leaves for the clamp to bring to 1. An empty or reversed span counts as over
    // and avoids a division by zero.
    const float f = in.start_ms >= in.end_ms ? 1.0f : static_cast<float>((now_ms - in.start_ms) / (in.end_ms - in.start_ms));
    float e;
    const std::uint32_t m = in.mode;
    if (m == 1) e = f;
    else if (m == 2) e = f - std::floor(f);
    else if (m == 3) e = 1.0f - f;
    else if (m >= 5 && m <= 8) e = in.speed;
    else if (m >= 9 && m <= 12) e = in.spin;
    else if (m == 13) e = 1.0f - in.value;
    else if (m == 14) e = 1.0f - in.life;
    else if (m == 15) e = std::max(in.speed, in.spin);
    else e = in.value;
    // The order matters: time scaling first, then the triangle, which folds 0.25 and 0.75 both to
    // 0.5 and peaks at 0.5, and jitter last, so that it shifts the shaped value instead of being
    // folded with it.
    if (t.flags & kFxScaleByTime) e *= f;
    if (t.flags & kFxTriangle) e = e < 0.5f ? 2.0f * e : 2.0f * (1.0f - e);
    e += in.jitter;
    // A NaN phase counts as 0.
    const float clamped = e > 1.0f ? 1.0f : (e > 0.0f ? e : 0.0f);
    return {clamped, e};
}

}  // namespace

Phase effect_phase(const Instance& in, double now_ms) { return phase_of(in, effect_template(in), now_ms); }

namespace {

// effect_finished, of the clamped phase at now when it is known (not null).
bool finished_at(const Instance& in, double now_ms, const float* phase) {
    const auto& t = effect_template(in);
    return (t.flags & kFxFinishAtEnd) && (phase ? *phase : phase_of(in, t, now_ms).clamped) >= 1.0f;
}

// finish_effect_instance; whether the instance started over.
bool finish_instance(Instance& in, double now_ms) {
    // Ends a temporary override: at end_ms the instance returns to its template's mode and
    // duration and counts time from now. Clearing back_to_own makes this happen once. An instance
    // that is off or hidden waits until it is shown again.
    if (!in.on || in.hidden) return false;
    if (!(in.back_to_own && now_ms >= in.end_ms)) return false;
    const auto& t = effect_template(in);
    in.back_to_own = false;
    in.start_ms = now_ms;
    in.end_ms = now_ms + static_cast<double>(t.duration) * 1000.0;
    in.mode = t.default_mode;
    return true;
}

// The end brought up to now, then whether the instance runs on: the phase, when known, weighed
// unless the end started it over.
bool ends_and_runs_on(Instance& in, double now_ms, const std::optional<float>& phase) {
    // The end comes first because it may change mode and times, which would make the caller's
    // phase out of date; in that case finished_at works out a new one.
    const bool over = finish_instance(in, now_ms);
    return !finished_at(in, now_ms, phase && !over ? &*phase : nullptr);
}

}  // namespace

bool effect_finished(const Instance& in, double now_ms) { return finished_at(in, now_ms, nullptr); }

void finish_effect_instance(Instance& in, double now_ms) { finish_instance(in, now_ms); }

bool effect_runs_on(Instance& in, double now_ms) { return ends_and_runs_on(in, now_ms, std::nullopt); }

float advance_effect_instance(Instance& in, double now_ms) {
    // Nothing is recorded while off or hidden, so the next advance covers the whole pause in one
    // step: active bursts gain all of it, streams at most one ring of births.
    if (!in.on || in.hidden) return effect_phase(in, now_ms).clamped;
    const auto& t = effect_template(in);
    // Has to precede the ages below, which count from the start time it may reset.
    finish_effect_instance(in, now_ms);
    bool refresh;
    // Jitter refreshes on every advance for 50 ms after a drawn frame, otherwise once 100 ms have
    // passed. Drawn at 1000, advances at 1016 and 1049 refresh, and one at 1060 does not; the next
    // is due from 1149.
    if (in.drawn) {
        in.drawn = false;
        in.deadline_ms = now_ms + 50;
        refresh = true;
    } else {
        refresh = now_ms < in.deadline_ms || !in.passed_ms || now_ms - *in.passed_ms >= 100;
    }
    // The refresh moves the jitter first and then takes the phase, which nothing below changes.
    const float phase = refresh ? refresh_light_jitter(in, now_ms) : effect_phase(in, now_ms).clamped;
    Motion m;
    // Subtracted in double before narrowing: a float of the absolute time would lose milliseconds
    // in a long session.
    m.t = static_cast<float>((now_ms - in.start_ms) / 1000.0);
    // The first advance has no earlier state, so it covers no time and no distance.
    m.t0 = in.updated ? in.updated->age : m.t;
    m.from = in.updated ? in.updated->position : in.frame.position;
    m.to = in.frame.position;
    for (Stream& s : in.streams)
        if (const Emitter* e = emitter_at(t, s.emitter, EmitterKind::Stream)) advance_stream(in, s, *e, phase, m);
    for (Burst& b : in.bursts) {
        const Emitter* e = emitter_at(t, b.emitter, EmitterKind::Fountain);
        if (!e) e = emitter_at(t, b.emitter, EmitterKind::Debris);
        if (e) advance_burst(b, *e, phase, m.t - m.t0);
    }
    // Only after the streams and bursts have used the old values.
    in.updated = Updated{m.t, in.frame.position};
    return phase;
}

// Makes three perpendicular axes of length `scale`, the first along the direction; a zero or
// non-finite direction counts as the x axis. The third is the cross product of the first two in
// each branch.
Placement placement_facing(glm::vec3 position, glm::vec3 direction, float scale) {
    const float len = length_of(direction);
    const glm::vec3 n = len > 0 && std::isfinite(len) ? direction / len : glm::vec3(1, 0, 0);
    glm::vec3 side, up;
    // Handles a vertical direction too, for which the general branch would divide by zero: (0, 0,
    // 1) gets the side (1, 0, 0) and the up (0, 1, 0).
    if (n.x == 0) {
        side = {1, 0, 0};
        up = {0, n.z, -n.y};
    } else if (n.y == 0) {
        side = {0, 1, 0};
        up = {-n.z, 0, n.x};
    } else {
        side = glm::vec3(-n.y, n.x, 0) / std::sqrt(n.x * n.x + n.y * n.y);
        up = glm::cross(n, side);
    }
    return Placement{position, {n * scale, side * scale, up * scale}, 0};
}

Placement placement_from_triangle(const std::array<glm::vec3, 3>& corners, const std::array<glm::vec3, 3>& normals) {
    const glm::vec3 centre = (corners[0] + corners[1] + corners[2]) / 3.0f;
    const float len = length_of(normals[0]);
    // Three equal normals mean a flat triangle, which gets a regular frame scaled by the normal's
    // length. Otherwise the normals themselves serve as axes, not necessarily perpendicular, and
    // flag 1 marks that; live_particle copies the mark into the particle's state.
    if (normals[0] == normals[1] && normals[1] == normals[2] && len > 0)
        return placement_facing(centre, normals[0], len);
    return Placement{centre, normals, 1};
}

glm::vec3 transform_effect_point(const Placement& frame, const formats::Quat& q, glm::vec3 scale,
                                 std::span<const glm::vec3> points, std::size_t index) {
    // An index past the points gives the frame's own origin. The scale applies before the
    // rotation, so it acts along the point's own axes.
    const glm::vec3 p = index < points.size() ? points[index] : glm::vec3(0.0f);
    const glm::dvec3 v(p * scale);
    const glm::dvec3 u(q.x, q.y, q.z);
    const double norm = q.w * q.w + glm::dot(u, u);
    glm::dvec3 r = v;
    // q v q^-1 written out: v (w^2 - u.u) + 2 u (u.v) + 2 w (u x v), over |q|^2.
    if (norm > 0) r = (v * (q.w * q.w - glm::dot(u, u)) + u * (2.0 * glm::dot(u, v)) + glm::cross(u, v) * (2.0 * q.w)) / norm;
    return placement_point(frame, glm::vec3(r));
}

// `k` is the byte offset where the emitter's block of vectors starts. For a stream it is 88, so k
// + 12, 24, 60 and 72 are the offsets 100, 112, 148 and 160 that live_particle draws from.
float emitter_extent(const formats::Emitter& e, std::size_t k) {
    return std::max(largest(emitter_vec3(e, k + 60)), largest(emitter_vec3(e, k + 48))) +
           std::max(length_of(emitter_vec3(e, k + 12)), length_of(emitter_vec3(e, k))) + largest(emitter_vec3(e, k + 72)) +
           length_of(emitter_vec3(e, k + 24));
}

std::optional<Sphere> effect_bounding_sphere(const Instance& in, double now_ms) {
    if (!in.on || in.hidden) return std::nullopt;
    const auto& t = effect_template(in);
    const float phase = effect_phase(in, now_ms).clamped;
    SphereSum sum;
    for (std::size_t i = 0; i < t.emitters.size(); ++i)
        if (emitter_progress(t.emitters[i], phase)) add_emitter_sphere(sum, in, t.emitters[i], i);
    if (!sum.sphere) return std::nullopt;
    // The longest axis serves for the whole sphere, so a frame stretched one way still gets a
    // large enough factor.
    float axis = 0;
    for (const glm::vec3& a : in.frame.axes) axis = std::max(axis, length_of(a));
    sum.sphere->radius *= axis * in.scale;
    return sum.sphere;
}

std::uint8_t effect_detail_level(const Instance& in, double now_ms, glm::vec3 eye, float default_angle, float angle_scale) {
    const auto sphere = effect_bounding_sphere(in, now_ms);
    if (!sphere) return kNotDrawn;
    const glm::vec3 d = eye - sphere->centre;
    const float d2 = glm::dot(d, d);
    const float r = sphere->radius;
    // An eye inside the sphere would give a negative root, so the default angle stands in. Radius
    // 3 seen from 5 away has the tangent 3/4, about 0.644 radians; an angle_scale of 57.3 makes
    // 36.9, which is level 3 with `arm` set and level 1 without.
    const float angle = r * r > d2 ? default_angle : platform::math::atan2(r, std::sqrt(d2 - r * r)) * angle_scale;
    if (in.arm) {
        if (angle < 10) return kNotDrawn;
        if (angle < 40) return 3;
        if (angle < 80) return 2;
        if (angle < 120) return 1;
        return 0;
    }
    if (angle < 4) return kNotDrawn;
    if (angle < 8) return 3;
    if (angle < 30) return 2;
    if (angle < 70) return 1;
    return 0;
}

// Cuts the square mark a sphere leaves on the triangle's plane down to the triangle; empty when
// they don't meet or the triangle has no area.
std::vector<MarkVertex> clip_mark_to_triangle(const std::array<glm::vec3, 3>& tri, glm::vec3 centre, float radius) {
    const glm::vec3 n = unit_or_zero(glm::cross(tri[1] - tri[0], tri[2] - tri[0]));
    if (n == glm::vec3(0.0f)) return {};
    const float m = glm::dot(n, centre - tri[0]);
    if (!(std::abs(m) <= radius)) return {};
    std::array<glm::vec3, 3> edge;
    std::array<float, 3> limit;
    for (int i = 0; i < 3; ++i) {
        const glm::vec3 start = tri[i], end = tri[(i + 1) % 3];
        // Points out of the triangle for either winding, since n comes from the same corner order.
        // Inside is therefore dot <= limit, as clip_polygon expects.
        edge[i] = unit_or_zero(glm::cross(end - start, n));
        limit[i] = glm::dot(edge[i], start);
        if (glm::dot(edge[i], centre) - limit[i] > radius) return {};
    }
    const glm::vec3 p = centre - n * m;
    // Half the square's side is the radius of the circle where the sphere cuts the plane: radius 5
    // at distance 3 gives 4. The maximum catches a small negative from rounding.
    const float s = std::sqrt(std::max(radius * radius - m * m, 0.0f));
    const glm::vec3 a = edge[0] * s, b = glm::cross(edge[0], n) * s;
    std::vector<MarkVertex> polygon{{p + a + b, 0, 0}, {p - a + b, 0.99f, 0}, {p - a - b, 0.99f, 0.99f}, {p + a - b, 0, 0.99f}};
    for (int i = 0; i < 3 && !polygon.empty(); ++i) polygon = clip_polygon(polygon, edge[i], limit[i]);
    return polygon;
}

std::vector<GroundMark> clip_mark_to_ground(const Ground& ground, glm::vec3 centre, float radius) {
    std::vector<GroundMark> out;
    // Refuses a negative radius, which would turn the rectangle inside out, and a NaN.
    if (!(radius >= 0)) return out;
    const glm::vec2 lo(centre.x - radius, centre.y - radius), hi(centre.x + radius, centre.y + radius);
    const auto& land = ground.landscape;
    for (std::size_t face : ground_faces_in_rect(ground, lo, hi)) {
        // Face and corner indices are checked before use, so a face that points past the
        // landscape's data is passed over.
        if (face >= land.triangles.size()) continue;
        const auto& c = land.triangles[face].corners;
        if (c[0] >= land.positions.size() || c[1] >= land.positions.size() || c[2] >= land.positions.size()) continue;
        auto vertices = clip_mark_to_triangle({land.positions[c[0]], land.positions[c[1]], land.positions[c[2]]}, centre, radius);
        if (!vertices.empty()) out.push_back({face, std::move(vertices)});
    }
    return out;
}

std::vector<Cue> effect_sound_cues(Instance& in, double now_ms) {
    std::vector<Cue> out;
    effect_sound_cues_into(in, now_ms, out);
    return out;
}

namespace {

// The cues of effect_sound_cues_into; the clamped phase they were taken at, when they were.
[[gnu::always_inline]] inline std::optional<float> sound_cues_into(Instance& in, double now_ms, std::vector<Cue>& out) {
    if (!in.on || in.hidden || in.silent) return std::nullopt;
    const auto& t = effect_template(in);
    const float phase = phase_of(in, t, now_ms).clamped;
    float p = phase;
    // The end counts as the beginning for the cues, so the next run can cross start times again.
    // The returned phase keeps its 1, which finished_at needs to see the end.
    if (p == 1.0f) p = 0;
    const float prev = in.heard_t;
    in.heard_t = p;
    for (std::size_t i = 0; i < t.emitters.size(); ++i) {
        const Emitter& e = t.emitters[i];
        if (!is_kind(e, EmitterKind::Sound) || e.name.empty()) continue;
        const float t0 = emitter_f32(e, 8), t1 = emitter_f32(e, 12);
        const std::uint32_t type = emitter_u32(e, 4);
        if (e.record.size() < 8 || (type != 2 && type != 3)) {
            // A single sound goes off when the phase passes its start going up: 0.2 to 0.3 fires a
            // start at 0.25, a wrap from 0.9 to 0.1 does not. Its entry in `sounding` stops a
            // repeat, and nothing here takes that out.
            if (prev <= p && prev <= t0 && p > t0 && !contains(in.sounding, i)) {
                in.sounding.push_back(i);
                out.push_back(cue_of(in, e, i, CueKind::Once));
            }
            continue;
        }
        const bool playing = contains(in.looping, i);
        // In the repeating mode a loop that lasts to the end plays on through the wrap: with a
        // window from 0.5 to 1 it stays on at 0.1, but it does not start there on the first run.
        const bool across_wrap = in.mode == 2 && playing && p < t0 && t1 >= 1;
        const bool should = (t0 <= p && p <= t1) || across_wrap;
        // The `looping` list changes together with the cue, so each start is sent once and is
        // matched by one stop.
        if (should && !playing) {
            in.looping.push_back(i);
            out.push_back(cue_of(in, e, i, CueKind::Loop));
        } else if (!should && playing) {
            std::erase(in.looping, i);
            out.push_back(cue_of(in, e, i, CueKind::Stop));
        }
    }
    return phase;
}

}  // namespace

void effect_sound_cues_into(Instance& in, double now_ms, std::vector<Cue>& out) { sound_cues_into(in, now_ms, out); }

bool effect_sounds_and_end(Instance& in, double now_ms, std::vector<Cue>& out) {
    // The cues change nothing the phase reads, so the end weighs the phase they took.
    return ends_and_runs_on(in, now_ms, sound_cues_into(in, now_ms, out));
}

namespace {
std::vector<Cue> looping_cues(const Instance& in, CueKind kind) {
    std::vector<Cue> out;
    const auto& t = effect_template(in);
    for (std::uint64_t i : in.looping) {
        // A loop whose emitter index is out of the template still stops, without a name.
        if (i < t.emitters.size()) {
            out.push_back(cue_of(in, t.emitters[static_cast<std::size_t>(i)], static_cast<std::size_t>(i), kind));
        } else {
            out.push_back(Cue{{}, in.frame.position, 0, 0, CueKey{in.id, i}, kind});
        }
    }
    return out;
}
}  // namespace

// Stops every running loop, even of a hidden or silent instance. With the list emptied, a later
// cue pass sees the loops as not playing and starts those due again.
std::vector<Cue> take_pending_emissions(Instance& in) {
    auto out = looping_cues(in, CueKind::Stop);
    in.looping.clear();
    return out;
}

std::vector<Cue> looping_sound_moves(const Instance& in) {
    if (!in.on || in.hidden || in.silent) return {};
    return looping_cues(in, CueKind::Move);
}

void effect_lights(const Instance& in, double now_ms, std::vector<PointLight>& out) {
    if (!in.on || in.hidden) return;
    const auto& t = effect_template(in);
    const float phase = effect_phase(in, now_ms).clamped;
    std::size_t j = 0;
    for (const Emitter& e : t.emitters) {
        if (!is_kind(e, EmitterKind::Light)) continue;
        // Counted before the tests below, so that a light left out does not shift the jitter of
        // the next ones.
        const std::size_t index = j++;
        const auto f = emitter_progress(e, phase);
        const auto flags = light_flags(emitter_u32(e, 4));
        if (!f || !flags) continue;
        // An instance that was not refreshed yet has no entries and shines without jitter.
        const LightJitter jitter = index < in.light_jitter.size() ? in.light_jitter[index] : LightJitter{};
        PointLight light;
        light.position = placement_point(in.frame, mix3(emitter_vec3(e, 16), emitter_vec3(e, 28), *f) * in.scale);
        light.colour = mix3(emitter_vec3(e, 64), emitter_vec3(e, 80), *f) + jitter.colour;
        const float reach = length_of(axes_times(in.frame.axes, mix3(emitter_vec3(e, 40), emitter_vec3(e, 52), *f)));
        const float f112 = emitter_f32(e, 112), f116 = emitter_f32(e, 116);
        // With values 2 and 4 at offsets 112 and 116, progress 0.5, no jitter and unit reach and
        // scale, the range is 3. The floor keeps it positive when jitter outweighs it, and
        // replaces a NaN.
        light.range = at_least(reach * in.scale * (jitter.range + f112 + (f116 - f112) * *f), 0.01f);
        light.flags = *flags;
        light.falloff = emitter_vec3(e, 124);
        out.push_back(light);
    }
}

// Does not depend on the phase: the flag or any emitter with the light bit is enough, active or
// not.
std::optional<glm::vec3> effect_light_position(const Instance& in) {
    const auto& t = effect_template(in);
    const bool lit = std::any_of(t.emitters.begin(), t.emitters.end(), [](const Emitter& e) { return (e.kind & kEmitterLightBit) != 0; });
    if (!(t.flags & kFxLightOnly) && !lit) return std::nullopt;
    return placement_point(in.frame, t.light_offset * in.scale);
}

std::vector<LightItem> classify_effect_lights(std::span<const EffectLightRecord> records) {
    std::vector<LightItem> out;
    for (const auto& r : records) {
        std::uint32_t light_class = 0;
        // The owner decides the class only for a point without a node; one with a node is class 0
        // whatever owns it.
        if (r.point.node < 0) {
            switch (r.owner.kind) {
                case OwnerKind::Building:
                case OwnerKind::Gun:
                case OwnerKind::Shot:
                case OwnerKind::Shield: light_class = 1; break;
                case OwnerKind::Turret:
                case OwnerKind::Chassis: light_class = 2; break;
                case OwnerKind::World:
                case OwnerKind::Round:
                case OwnerKind::Lode:
                // Goes on with the record loop, not just out of the switch, so these owners'
                // records without a node are dropped.
                case OwnerKind::Lightning: continue;
            }
        }
        out.push_back({light_class, r.owner.value, r.point});
    }
    return out;
}

}  // namespace halvore::sim
