/*
 * Turns running effect instances into a flat list of sprites for one frame, and holds geometry
 * helpers for debris chunks, jittered points and shaded triangles. step_effects advances an
 * instance first, then works out each emitter's progress and hands it in a Frame to draw_emitter,
 * which picks the drawing routine for its kind. Those routines append to the one shared output
 * list, and step_effects then removes the invisible new entries and marks the rest. Burst
 * particles are not stored: their random values are drawn again each frame from the instance's
 * seed, so the number and order of draws must stay fixed. Stream particles come from a ring kept
 * with the instance instead.
 */
#include "sim/effect_draw.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

#include "platform/arith.hpp"
#include "platform/math.hpp"

namespace halvore::sim {
namespace {

using formats::Emitter;
using formats::emitter_f32;
using formats::emitter_vec3;

// Steps of the per-frame generator each fountain particle and each debris chunk takes, live or
// not, so that every particle's values stay where they are in the sequence.
constexpr int kFountainDraws = 7;
// Must equal the steps draw_chunk takes: three box draws of three steps each and four single
// values. Otherwise a skipped generation would shift the random values of the generations after
// it.
constexpr int kDebrisDraws = 13;
// Largest spin of a chunk, radians per second of fall time.
constexpr float kSpinWidth = 0.2f * 60.0f / 2.0f;

float length_of(glm::vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// An exponent of 1 returns x as it is, negative or above 1. Other exponents raise negative x to 0
// first, because a fractional power of a negative number is not a number.
float curve(float x, float e) { return e == 1.0f ? x : platform::math::pow(std::max(x, 0.0f), e); }
glm::vec3 curve(glm::vec3 x, glm::vec3 e) { return {curve(x.x, e.x), curve(x.y, e.y), curve(x.z, e.z)}; }
glm::vec3 curve(float x, glm::vec3 e) { return curve(glm::vec3(x), e); }

// The axes need not have unit length, so any scale they carry goes into the result.
glm::vec3 axes_times(const std::array<glm::vec3, 3>& axes, glm::vec3 v) {
    return axes[0] * v.x + axes[1] * v.y + axes[2] * v.z;
}

// Zero, infinite and not-a-number lengths give the zero vector, which callers test for instead of
// dividing by a bad length.
glm::vec3 unit_or_zero(glm::vec3 v) {
    const float len = length_of(v);
    return len > 0 && std::isfinite(len) ? v / len : glm::vec3(0.0f);
}

// The negated comparison also catches axes whose components are not numbers.
bool degenerate(const std::array<glm::vec3, 3>& axes) {
    return std::any_of(axes.begin(), axes.end(), [](glm::vec3 a) { return !(glm::dot(a, a) > 0); });
}

// The eye in the frame's own axes, or none when an axis has no length.
std::optional<glm::vec3> eye_in_frame(const Placement& frame, glm::vec3 eye) {
    if (degenerate(frame.axes)) return std::nullopt;
    const glm::vec3 d = eye - frame.position;
    glm::vec3 out;
    // Dividing by the squared axis length removes the axis's scale as well: with an axis of length
    // 2 and an eye 6 units along it, the dot product is 12 and the result 12 / 4 = 3. This inverts
    // axes_times only for axes at right angles to each other.
    for (int i = 0; i < 3; ++i) out[i] = glm::dot(d, frame.axes[i]) / glm::dot(frame.axes[i], frame.axes[i]);
    return out;
}

// The same seed and emitter index give the same sequence on every call, which keeps particles
// steady from frame to frame. Seed 0 with emitter 0 mixes to a zero word, which is replaced by 1.
Rng16 particle_rng(const Instance& in, std::size_t emitter) {
    const std::uint32_t word = (in.seed * 0x9E3779B9u) ^ (static_cast<std::uint32_t>(emitter) * 0x85EBCA6Bu);
    return rng16_from(word == 0 ? 1u : word);
}

// What one emitter needs for one frame. It holds references to the instance, the emitter and the
// output list, so it must not outlive the step_effects call that builds it. The progress belongs
// to the emitter, while the age counts from the start of the whole instance.
struct Frame {
    Instance& in;
    const Emitter& e;
    std::size_t index;
    float progress;
    float age;  // seconds
    std::optional<glm::vec3> eye;
    std::uint8_t level;
    std::vector<EffectSprite>& out;
};

float age_ms_of(const Frame& f) { return f.age * 1000.0f; }

// build_effect_sprite into a sprite already in its list: the sprites are large, so the list is
// not handed a second copy.
void fill_effect_sprite(EffectSprite& s, const Instance& in, const formats::Emitter& emitter, const Placement& placement,
                        glm::vec3 offset, glm::vec3 extent, float opacity, float age_ms, float cycle) {
    s.texture = emitter.name;
    s.position = placement_point(placement, offset * in.scale);
    const glm::vec3 e = extent * in.scale;
    s.extent = {e.x, e.y, e.z, 0, 0};
    // The third extent component doubles as the turn, and it is taken after the instance's scale
    // has been applied.
    s.turn = e.z;
    s.opacity = opacity;
    s.age_ms = age_ms;
    s.cycle = cycle;
    if (placement.flag == 1) {
        const glm::vec3 a = placement.axes[0], b = placement.axes[1];
        // The cross product test asks that the sine of the angle between the two axes be at least
        // 0.001, so nearly parallel axes leave the sprite unoriented. A zero first axis makes both
        // sides 0 and would pass, hence the separate length check.
        if (length_of(glm::cross(a, b)) >= 0.001f * length_of(a) * length_of(b) && length_of(a) > 0) {
            s.oriented = 1;
            s.axis_a = glm::vec4(a, 0.0f);
            s.axis_b = glm::vec4(b, 0.0f);
        }
    }
}

void draw_single(const Frame& f) {
    const Emitter& e = f.e;
    const std::uint8_t kind = emitter_kind(e);
    float p = f.progress;
    // A fading sprite's progress is scaled by the eye's distance over the value at 200. With
    // progress 0.5 and a value of 100, a distance of 30 gives 0.15, and a distance of 300 gives
    // 1.5, capped at 1. The distance is measured in the frame's own axes, or in world units if an
    // axis has no length.
    if (kind == static_cast<std::uint8_t>(EmitterKind::FadingSprite) && emitter_f32(e, 200) > 0 && f.eye) {
        const auto local = eye_in_frame(f.in.frame, *f.eye);
        const float dist = local ? length_of(*local) : length_of(*f.eye - f.in.frame.position);
        p = std::min(p * dist / emitter_f32(e, 200), 1.0f);
    }
    // Locals here and below are named for the byte offset they are read from, v for a vector and f
    // for a float, so f32 is the float at offset 32 and not a type.
    const glm::vec3 v40 = emitter_vec3(e, 40), v100 = emitter_vec3(e, 100);
    const glm::vec3 offset = v40 + (emitter_vec3(e, 52) - v40) * curve(p, emitter_vec3(e, 64));
    const glm::vec3 extent = v100 + (emitter_vec3(e, 112) - v100) * curve(p, emitter_vec3(e, 124));
    const glm::vec3 direction = emitter_vec3(e, 76) * (1.0f - p) + emitter_vec3(e, 88) * p;
    const float f8 = emitter_f32(e, 8);
    const float s = std::max(f8, 0.0f);
    // A negative start value switches the texture cycle from progress to age in seconds, starting
    // at 0. With -1 at offset 8, 2 at offset 12 and an exponent of 1, an age of 1.25 gives u =
    // 2.5, and only the fraction 0.5 is passed on, so the cycle repeats.
    const float q = f8 < 0 ? f.age : p;
    const float u = s + (emitter_f32(e, 12) - s) * curve(q, emitter_f32(e, 16));
    const float f20 = emitter_f32(e, 20);
    const float opacity = f20 + (emitter_f32(e, 24) - f20) * curve(p, emitter_f32(e, 28));
    EffectSprite sprite = build_effect_sprite(f.in, e, f.in.frame, offset, extent, opacity, age_ms_of(f), u - std::floor(u));
    if (kind == static_cast<std::uint8_t>(EmitterKind::Sphere)) {
        static constexpr std::array<std::array<std::array<std::uint8_t, 2>, 4>, 3> kCounts{{
            {{{8, 3}, {6, 3}, {5, 2}, {4, 1}}},
            {{{16, 6}, {12, 5}, {10, 4}, {8, 3}}},
            {{{24, 9}, {20, 8}, {16, 6}, {10, 4}}},
        }};
        const std::uint32_t type = emitter_u32(e, 200);
        // The table has three types and four levels. step_effects lets levels up to 7 through, so
        // spheres vanish from level 4 on, and this check also guards the table lookup.
        if (type > 2 || f.level > 3) return;
        sprite.sphere_counts = kCounts[type][f.level];
        // A record too short to hold the word at 204 is treated as if that word were 0.
        sprite.sphere = (e.record.size() < 208 || emitter_u32(e, 204) == 0) ? 1 : 0;
    }
    const std::uint32_t facing_type = e.record.size() >= 8 ? emitter_u32(e, 4) : 0;
    const FacingResult faced = face_effect_sprite(f.in, facing_type, offset, extent, direction, f.eye);
    // A hidden sprite is dropped before it reaches the list. A result that is neither hidden nor
    // faced still adds the sprite, without facing axes.
    if (faced.result == Facing::Hidden) return;
    if (faced.result == Facing::Faced) {
        sprite.facing = 1;
        sprite.facing_axes = faced.axes;
    }
    f.out.push_back(std::move(sprite));
}

// Lays equal sprites end to end on the straight line from the instance's start point to its
// present position. A negative value at 40 runs the cycle by age, as in draw_single.
void draw_trail(const Frame& f) {
    const Emitter& e = f.e;
    const Instance& in = f.in;
    const glm::vec3 d = in.frame.position - in.start_point;
    const float f40 = emitter_f32(e, 40);
    const float s = std::max(f40, 0.0f);
    const float u = s + (emitter_f32(e, 44) - s) * (f40 < 0 ? f.age : f.progress);
    std::size_t count = 1;
    if (e.record.size() >= 24) {
        const float f36 = emitter_f32(e, 36);
        // A spacing of 0 or less counts as no length, and the clamp below then still yields one
        // sprite. A trail 10 units long with a spacing of 2.5 asks for 4 sprites, unless the word
        // at 20 or the fixed maximum is lower.
        const float by_length = f36 > 0 ? length_of(d) / f36 : 0.0f;
        const auto wanted = std::min<std::uint64_t>(platform::saturate_cast<std::uint64_t>(by_length), emitter_u32(e, 20));
        count = static_cast<std::size_t>(std::clamp<std::uint64_t>(wanted, 1, kMaxTrailSprites));
    }
    const glm::vec3 segment = d / static_cast<float>(count);
    const float f24 = emitter_f32(e, 24), f4 = emitter_f32(e, 4);
    const float width = (f24 + (emitter_f32(e, 28) - f24) * f.progress) * in.scale;
    const float opacity = f4 + (emitter_f32(e, 8) - f4) * f.progress;
    for (std::size_t j = 0; j < count; ++j) {
        EffectSprite sprite;
        sprite.texture = e.name;
        // The half step puts each sprite at the middle of its segment: for 4 sprites over 10 units
        // the centres lie at 1.25, 3.75, 6.25 and 8.75.
        sprite.position = in.start_point + d * ((static_cast<float>(j) + 0.5f) / static_cast<float>(count));
        sprite.facing = 1;
        sprite.facing_axes = {glm::vec4(segment, 0.0f), glm::vec4(0.0f), width};
        sprite.extent = {width, length_of(segment), 0, 0, 0};
        sprite.opacity = opacity;
        sprite.age_ms = age_ms_of(f);
        sprite.cycle = u - std::floor(u);
        f.out.push_back(std::move(sprite));
    }
}

// One generation of a burst at the present progress: r is the progress since the generation began,
// and a is the same as a fraction of its life. draw_bursts passes size on as the sprites' opacity.
struct Generation {
    float r = 0;
    float a = 0;
    float size = 0;
    float cycle = 0;
    float fall = 0;  // how far the generation has dropped
    bool live = false;
};

Generation generation_at(const Frame& f, std::size_t g, std::size_t generations, float life, bool debris) {
    const Emitter& e = f.e;
    Generation gen;
    // Generations start at even steps. With a life of 0.4 and 3 generations they begin at 0, 0.2
    // and 0.4, so at progress 0.5 r is 0.5, 0.3 and 0.1 and a is 1.25, 0.75 and 0.25. The first is
    // then over for a fountain, while debris holds it at 1. Life must be above 0, which
    // draw_bursts checks.
    gen.r = f.progress - static_cast<float>(g) * (1.0f - life) / static_cast<float>(generations);
    gen.a = gen.r / life;
    // Debris keeps lying where it fell once its time is up, so its curves stop at the end.
    const float a = debris ? std::min(gen.a, 1.0f) : gen.a;
    const float f8 = emitter_f32(e, 8);
    gen.size = f8 + (emitter_f32(e, 12) - f8) * curve(a, emitter_f32(e, 16));
    const float f32 = emitter_f32(e, 32);
    // Above 1 the value is a repeat count: 4 with r = 0.3 gives 1.2 and so 0.2. From there down to
    // 0 it is the share of progress one pass takes: 0.5 with r = 0.3 gives 0.6, and a finished
    // pass is held at 0.99. A value of 0 keeps the cycle at 0.
    float cycle = f32 > 1 ? gen.r * f32 - std::floor(gen.r * f32) : (f32 == 0 ? 0.0f : gen.r / f32);
    if (cycle >= 1) cycle = 0.99f;
    if (cycle < 0) cycle = 0;
    gen.cycle = cycle;
    const Burst* burst = burst_of(f.in, f.index);
    const float t = burst && g < burst->out.size() ? burst->out[g] : 0.0f;
    // The drop grows with the square of the time recorded for the generation. With 1 at offset 140
    // and a time of 2 it is 5 * 1 * 4 = 20. Without a burst or an entry for this generation the
    // time is 0 and nothing falls.
    gen.fall = 5.0f * emitter_f32(e, 140) * t * t;
    gen.live = gen.a >= 0 && (debris || gen.a <= 1) && gen.size > 0;
    // Done after the live test so that the caller's offset curve also stops at the end of life.
    if (debris) gen.a = a;
    return gen;
}

void skip_draws(Rng16& rng, int steps) {
    // A long run of skipped draws (a whole generation) goes by the jump's tables, a short one step by step.
    if (steps >= 32) {
        rng = rng16_skip(rng, static_cast<std::uint32_t>(steps));
        return;
    }
    for (int i = 0; i < steps; ++i) rng16_step(rng);
}

// A turn about a unit axis by the angle whose cosine and sine are c and s.
glm::vec3 rotate(glm::vec3 v, glm::vec3 axis, float c, float s) {
    return v * c + glm::cross(axis, v) * s + axis * (glm::dot(axis, v) * (1.0f - c));
}

// Picks a corner count that debris_shape knows, with richer shapes for smaller draws. For a record
// that is not stone, 0.5 gives 4 corners, 0.1 gives 6, 0.01 gives 8 and 0.001 gives 12.
std::size_t debris_corners(const Emitter& e, float r) {
    const bool stone = e.record.size() >= 8 && emitter_u32(e, 4) == 32;
    if (stone) return r > 1.0f / 16 ? 4 : (r > 1.0f / 32 ? 12 : 18);
    return r > 1.0f / 8 ? 4 : (r > 1.0f / 64 ? 6 : (r > 1.0f / 512 ? 8 : 12));
}

// The random values of one chunk. The shape, spin and texture values stay raw here; draw_bursts
// turns them into a corner count, a turning speed and a material.
struct Chunk {
    glm::vec3 r1, r2;
    float threshold, shape, spin;
    glm::vec3 axis;
    float texture;
};

// The emitter's parameters that every particle reads, taken out of the record once.
struct BurstParams {
    glm::vec3 v44, v56, v68, v80, v92, v104, v116, v128;
    explicit BurstParams(const Emitter& e)
        : v44(emitter_vec3(e, 44)), v56(emitter_vec3(e, 56)), v68(emitter_vec3(e, 68)), v80(emitter_vec3(e, 80)),
          v92(emitter_vec3(e, 92)), v104(emitter_vec3(e, 104)), v116(emitter_vec3(e, 116)), v128(emitter_vec3(e, 128)) {}
};

// The order of the draws fixes what each chunk looks like, and all of them are made even for a
// chunk the detail level then rejects, so later chunks keep their values.
Chunk draw_chunk(Rng16& rng, const BurstParams& b, std::size_t detail_class) {
    Chunk c;
    c.r1 = random_in_box(b.v56, b.v68, rng);
    c.r2 = random_in_box(b.v92, b.v116, rng);
    const float u = rng16_value(rng);
    c.threshold = detail_threshold(detail_class, u);
    c.shape = rng16_value(rng);
    const glm::vec3 axis = random_in_box(glm::vec3(0.0f), glm::vec3(2.0f), rng);
    c.axis = unit_or_zero(axis);
    // rotate needs a unit axis, so a draw without a usable direction turns about z.
    if (c.axis == glm::vec3(0.0f)) c.axis = {0, 0, 1};
    c.spin = rng16_value(rng);
    c.texture = rng16_value(rng);
    return c;
}

// Draws fountain and debris bursts from a generator restarted at the same state each frame. Each
// generation uses the same number of steps whether it is live or skipped, so a particle keeps its
// values for as long as it lives.
void draw_bursts(const Frame& f, bool debris) {
    const Emitter& e = f.e;
    const std::size_t generations = e.record.size() >= 40 ? std::min<std::size_t>(emitter_u32(e, 36), kMaxGenerations) : 0;
    // Dividing the particle limit by the number of generations bounds the whole emitter, not only
    // one generation. The inner maximum avoids dividing by 0 when there are none.
    const std::size_t per = e.record.size() >= 44
                                ? std::min<std::size_t>(emitter_u32(e, 40), kMaxBurstParticles / std::max<std::size_t>(generations, 1))
                                : 0;
    const float life = emitter_f32(e, 28);
    // This form also rejects a life that is not a number; generation_at divides by it.
    if (!(life > 0)) return;
    const std::size_t detail_class = effect_detail_class(effect_template(f.in));
    const BurstParams b(e);
    const glm::vec3 v44 = b.v44, v80 = b.v80, v92 = b.v92;
    Rng16 rng = particle_rng(f.in, f.index);
    const Burst* burst = debris ? burst_of(f.in, f.index) : nullptr;
    for (std::size_t g = 0; g < generations; ++g) {
        const Generation gen = generation_at(f, g, generations, life, debris);
        if (!gen.live) {
            skip_draws(rng, static_cast<int>(per) * (debris ? kDebrisDraws : kFountainDraws));
            continue;
        }
        // The curves depend on the generation alone.
        const glm::vec3 offset_curve = curve(gen.a, v80);
        const glm::vec3 extent_curve = debris ? glm::vec3(0.0f) : curve(gen.a, b.v128);
        for (std::size_t j = 0; j < per; ++j) {
            if (debris) {
                const Chunk c = draw_chunk(rng, b, detail_class);
                // Tested only after draw_chunk has taken its steps; leaving earlier would change
                // every later chunk.
                if (c.threshold < f.level) continue;
                const glm::vec3 offset = v44 + (c.r1 - v44) * offset_curve;
                EffectSprite& sprite = f.out.emplace_back();
                fill_effect_sprite(sprite, f.in, e, f.in.frame, offset, c.r2, gen.size, age_ms_of(f), gen.cycle);
                // Applied after the placement, so chunks fall along world z however the frame is
                // tilted.
                sprite.position.z -= gen.fall;
                sprite.texture = debris_texture(f.in, e, c.texture);
                const float fell = burst && g < burst->out.size() ? burst->out[g] : 0.0f;
                // The spin draw is centred on 0.5, so either direction can occur: the width is 6,
                // and a draw of 0.75 gives 0.25 * 6 = 1.5 radians per second.
                sprite.fall = {.corners = debris_corners(e, c.shape), .size = c.r2 * f.in.scale, .axis = c.axis,
                               .spin = (c.spin - 0.5f) * kSpinWidth, .time = fell, .drop = gen.fall,
                               .axes = f.in.frame.axes};
                // Must come after the drop is taken off the position, since the triangles are
                // built in world space around it.
                sprite.chunk = debris_chunk_triangles(sprite.fall, sprite.position, fell);
                continue;
            }
            // The draws of a particle below the detail level are made but not turned into places.
            const BoxDraws d1 = box_draws(rng);
            const BoxDraws d2 = box_draws(rng);
            const float u = rng16_value(rng);
            if (detail_threshold(detail_class, u) < f.level) continue;
            const glm::vec3 r1 = box_point(b.v56, b.v68, d1);
            const glm::vec3 r2 = box_point(b.v104, b.v116, d2);
            const glm::vec3 offset = v44 + (r1 - v44) * offset_curve;
            const glm::vec3 extent = v92 + (r2 - v92) * extent_curve;
            EffectSprite& sprite = f.out.emplace_back();
            fill_effect_sprite(sprite, f.in, e, f.in.frame, offset, extent, gen.size, age_ms_of(f), gen.cycle);
            sprite.position.z -= gen.fall;
        }
    }
}

// Draws the particles held in the stream's ring. A particle's place in the ring, counted from the
// newest, stands for how much of its life has passed.
void draw_stream(const Frame& f) {
    const Emitter& e = f.e;
    const Stream* s = stream_of(f.in, f.index);
    if (!s) return;
    const std::size_t n = stream_capacity(e);
    const float fn = static_cast<float>(n);
    // The share of a life gone since the last particle was made, which keeps the curves moving
    // between emissions. With a capacity of 10, an interval of 0.1 and 0.05 seconds since the last
    // one, it is 0.05, so the third newest is at 2 / 10 + 0.05 = 0.25. The small floor avoids
    // dividing by a zero interval.
    const float late = std::max(f.age - s->last, 0.0f) / (std::max(s->interval, 0.0001f) * fn);
    const glm::vec3 v88 = emitter_vec3(e, 88), v136 = emitter_vec3(e, 136);
    const glm::vec3 v124 = emitter_vec3(e, 124), v172 = emitter_vec3(e, 172);
    const float f4 = emitter_f32(e, 4), f8 = emitter_f32(e, 8), f12 = emitter_f32(e, 12), f32 = emitter_f32(e, 32);
    const std::size_t size = s->ring.size();
    for (std::size_t c = 0; c < std::min(size, n); ++c) {  // newest first
        const StreamParticle& p = s->ring[size - 1 - c];
        if (p.state == kParticleDead || p.threshold < f.level) continue;
        const float l = std::min(static_cast<float>(c) / fn + late, 1.0f);
        const glm::vec3 offset = v88 + (p.offset - v88) * curve(l, v124);
        const glm::vec3 extent = v136 + (p.extent - v136) * curve(l, v172);
        const float opacity = f4 + (f8 - f4) * curve(l, f12);
        // A negative value at 32 gives each particle its own fixed random cycle instead of one
        // that runs with its life.
        const float cycle = std::clamp(f32 < 0 ? p.random : curve(l, f32), 0.0f, 1.0f);
        // Each particle is placed by the position and axes it carries, not by the instance's
        // present frame. Its state goes in as the placement's flag, so a state of 1 lets
        // fill_effect_sprite orient the sprite by those axes.
        const Placement at{p.position, p.axes, p.state};
        fill_effect_sprite(f.out.emplace_back(), f.in, e, at, offset, extent, opacity, (f.age - p.time) * 1000.0f, cycle);
    }
}

void draw_emitter(const Frame& f) {
    const std::uint8_t kind = emitter_kind(f.e);
    // Kinds outside 1 to 10 draw nothing and never reach the cast.
    if (kind < 1 || kind > 10) return;
    switch (static_cast<EmitterKind>(kind)) {
    case EmitterKind::Light:
    case EmitterKind::Sound:
    case EmitterKind::None:
        return;
    case EmitterKind::Sprite:
    case EmitterKind::FadingSprite:
    case EmitterKind::Sphere:
        draw_single(f);
        return;
    case EmitterKind::Trail:
        draw_trail(f);
        return;
    case EmitterKind::Fountain:
        draw_bursts(f, false);
        return;
    case EmitterKind::Debris:
        draw_bursts(f, true);
        return;
    case EmitterKind::Stream:
        draw_stream(f);
        return;
    }
}

// Corners around the origin, with triangles as corner indices. The winding of the faces does not
// matter, because outward settles it.
struct Shape {
    std::vector<glm::vec3> corners;
    std::vector<std::array<int, 3>> faces;
};

std::vector<std::array<glm::vec3, 3>> outward(const Shape& shape) {
    std::vector<std::array<glm::vec3, 3>> out;
    for (const auto& f : shape.faces) {
        std::array<glm::vec3, 3> t{shape.corners[f[0]], shape.corners[f[1]], shape.corners[f[2]]};
        // The sum of the corners points from the origin to the middle of the face, so a negative
        // product means the normal points inward and two corners are swapped. This holds only for
        // convex shapes with the origin inside.
        if (glm::dot(glm::cross(t[1] - t[0], t[2] - t[0]), t[0] + t[1] + t[2]) < 0) std::swap(t[1], t[2]);
        out.push_back(t);
    }
    return out;
}

// Builds 18 corners in three rings of six: 0 to 5 on top, 6 to 11 in the wider middle, turned by
// half a step, and 12 to 17 at the bottom.
Shape rings_shape() {
    Shape s;
    const float pi = std::numbers::pi_v<float>;
    for (int ring = 0; ring < 3; ++ring)
        for (int i = 0; i < 6; ++i) {
            const float angle = (static_cast<float>(i) + (ring == 1 ? 0.5f : 0.0f)) * pi / 3;
            const float radius = ring == 1 ? 1.0f : 0.6f;
            const float z = ring == 0 ? 0.8f : (ring == 1 ? 0.0f : -0.8f);
            s.corners.emplace_back(radius * platform::math::cos(angle), radius * platform::math::sin(angle), z);
        }
    // Each end cap is a fan of four triangles from the ring's first corner.
    for (int i = 1; i < 5; ++i) {
        s.faces.push_back({0, i, i + 1});
        s.faces.push_back({12, 12 + i, 12 + i + 1});
    }
    for (int i = 0; i < 6; ++i) {
        const int next = (i + 1) % 6;
        for (int outer : {0, 12}) {
            // Middle corner i sits between outer corners i and i + 1, so these two triangles fill
            // one step of the band. The sides add 24 triangles to the 8 of the caps.
            s.faces.push_back({outer + i, 6 + i, outer + next});
            s.faces.push_back({6 + i, 6 + next, outer + next});
        }
    }
    return s;
}

Shape cube_shape() {
    Shape s;
    // The low three bits of the index choose the signs of x, y and z: corner 5 is (0.6, -0.6,
    // 0.6). The quads below list their corners in order around the face, so cutting from the first
    // to the third gives two proper triangles.
    for (int i = 0; i < 8; ++i) s.corners.emplace_back(i & 1 ? 0.6f : -0.6f, i & 2 ? 0.6f : -0.6f, i & 4 ? 0.6f : -0.6f);
    for (const auto& q : std::array<std::array<int, 4>, 6>{{{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}}}) {
        s.faces.push_back({q[0], q[1], q[2]});
        s.faces.push_back({q[0], q[2], q[3]});
    }
    return s;
}

Shape icosahedron_shape() {
    const float p = (1.0f + std::sqrt(5.0f)) / 2.0f;
    // Brings every corner to length 1, since each has coordinates 0, 1 and the golden ratio apart
    // from sign.
    const float k = 1.0f / std::sqrt(1.0f + p * p);
    Shape s;
    s.corners = {{-1, p, 0}, {1, p, 0}, {-1, -p, 0}, {1, -p, 0}, {0, -1, p}, {0, 1, p},
                 {0, -1, -p}, {0, 1, -p}, {p, 0, -1}, {p, 0, 1}, {-p, 0, -1}, {-p, 0, 1}};
    for (auto& c : s.corners) c *= k;
    s.faces = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
               {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
               {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    return s;
}

}  // namespace

// The shapes are built once, on the first call, and live until the program ends, so the returned
// reference stays valid. A count without a case of its own gives the four-cornered shape.
const std::vector<std::array<glm::vec3, 3>>& debris_shape(std::size_t corners) {
    static const std::array<std::vector<std::array<glm::vec3, 3>>, 5> shapes{
        outward({{{0.577f, 0.577f, 0.577f}, {0.577f, -0.577f, -0.577f}, {-0.577f, 0.577f, -0.577f}, {-0.577f, -0.577f, 0.577f}},
                 {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}}),
        outward({{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
                 {{4, 0, 2}, {4, 2, 1}, {4, 1, 3}, {4, 3, 0}, {5, 2, 0}, {5, 1, 2}, {5, 3, 1}, {5, 0, 3}}}),
        outward(cube_shape()),
        outward(icosahedron_shape()),
        outward(rings_shape()),
    };
    switch (corners) {
    case 6: return shapes[1];
    case 8: return shapes[2];
    case 12: return shapes[3];
    case 18: return shapes[4];
    default: return shapes[0];
    }
}

// Each corner is stretched by the chunk's size, turned about its axis, carried through the frame's
// axes and then moved to the position. The size already includes the instance's scale and the
// position already has the drop taken off, so neither is applied again here.
std::vector<std::array<glm::vec3, 3>> debris_chunk_triangles(const ChunkFall& fall, glm::vec3 position, float time) {
    const float angle = fall.spin * time;
    // One turn for every corner of the chunk.
    const float c = platform::math::cos(angle), s = platform::math::sin(angle);
    const auto& shape = debris_shape(fall.corners);
    std::vector<std::array<glm::vec3, 3>> out;
    out.reserve(shape.size());
    for (const auto& tri : shape) {
        std::array<glm::vec3, 3> placed;
        for (int k = 0; k < 3; ++k) placed[k] = position + axes_times(fall.axes, rotate(tri[k] * fall.size, fall.axis, c, s));
        out.push_back(placed);
    }
    return out;
}

std::string debris_texture(const Instance& in, const formats::Emitter& e, float u) {
    if (!e.name.empty()) return e.name;
    if (in.owner_materials && !in.owner_materials->empty()) {
        const auto& list = *in.owner_materials;
        const float m = static_cast<float>(list.size());
        // The draw is centred on 0.5, and negative results take the last material. With five
        // materials, 0.9 gives 4 * 0.4 = 1.6 and so index 2, while 0.1 gives -2 and so the last
        // entry.
        const auto k = platform::saturate_cast<std::int64_t>(platform::round_half_even((m - 1.0f) * (u - 0.5f)));
        if (k >= 0) return list[std::min<std::size_t>(static_cast<std::size_t>(k), list.size() - 1)];
        return list.back();
    }
    return std::string(kStockChunkMaterial);
}

EffectSprite build_effect_sprite(const Instance& in, const formats::Emitter& emitter, const Placement& placement,
                                 glm::vec3 offset, glm::vec3 extent, float opacity, float age_ms, float cycle) {
    EffectSprite s;
    fill_effect_sprite(s, in, emitter, placement, offset, extent, opacity, age_ms, cycle);
    return s;
}

FacingResult face_effect_sprite(const Instance& in, std::uint32_t type, glm::vec3 offset, glm::vec3 extent,
                                glm::vec3 direction, std::optional<glm::vec3> eye) {
    const glm::vec3 world_dir = axes_times(in.frame.axes, direction);
    const float reach = length_of(world_dir);
    const Placement along = placement_facing(glm::vec3(0.0f), world_dir, 1.0f);
    const glm::vec3 d = along.axes[0];
    // This type depends on the direction alone, so it works without an eye and is settled before
    // the eye is required.
    if (type == 2) return {Facing::Faced, {glm::vec4(along.axes[1], 0), glm::vec4(along.axes[2], 0), reach}};
    if (type > 1) return {};
    if (!eye || degenerate(in.frame.axes)) return {};
    // The same placement as in fill_effect_sprite, so the line of sight starts where the sprite is
    // drawn.
    const glm::vec3 at = placement_point(in.frame, offset * in.scale);
    const glm::vec3 to_eye = *eye - at;
    if (type == 1) {
        const glm::vec3 v = unit_or_zero(to_eye);
        if (std::abs(glm::dot(d, v)) == 1.0f) return {Facing::Hidden, {}};
        const glm::vec3 across = unit_or_zero(glm::cross(d, v));
        // The product is also zero when the eye sits at the sprite itself, where there is no line
        // of sight to turn towards.
        if (across == glm::vec3(0.0f)) return {Facing::Hidden, {}};
        return {Facing::Faced, {glm::vec4(d, 0), glm::vec4(across, 0), reach}};
    }
    // Turned about the direction until it faces the eye as far as it can.
    const glm::vec3 w = unit_or_zero(to_eye - d * glm::dot(d, to_eye));
    // What is left of the line of sight after removing its part along the direction is zero when
    // the eye lies on that line, and then no turn about it can face the eye.
    if (w == glm::vec3(0.0f)) return {Facing::Hidden, {}};
    return {Facing::Faced, {glm::vec4(glm::cross(d, w), 0), glm::vec4(d, 0), reach}};
}

void step_effects(Instance& in, double now_ms, std::optional<glm::vec3> eye, bool force, std::uint8_t level,
                  std::vector<EffectSprite>& out) {
    if (!in.on || in.hidden || level > 7) return;
    const float phase = advance_effect_instance(in, now_ms);
    const auto& t = effect_template(in);
    // Comes after the advance, so a light-only instance still moves on in time while it is not
    // drawn.
    if ((t.flags & kFxLightOnly) && !force) return;
    const float age = static_cast<float>((now_ms - in.start_ms) / 1000.0);
    const std::uint8_t template_bit = (t.flags & kFxTemplateBit) ? 1 : 0;
    for (std::size_t i = 0; i < t.emitters.size(); ++i) {
        const Emitter& e = t.emitters[i];
        const std::uint8_t kind = emitter_kind(e);
        if (kind == 1 || kind == 2) continue;
        // Emitters without a name are passed over except for kind 10; debris_texture has a
        // fallback for an empty name.
        if (kind != 10 && e.name.empty()) continue;
        const auto progress = emitter_progress(e, phase);
        if (!progress) continue;
        // Marks where this emitter's sprites begin, so the clean-up below leaves those of earlier
        // emitters and earlier calls alone.
        const std::size_t first = out.size();
        draw_emitter(Frame{in, e, i, *progress, age, eye, level, out});
        const std::uint8_t light = force && (e.kind & kEmitterLightBit) ? 1 : 0;
        for (std::size_t k = first; k < out.size();) {
            if (out[k].opacity == 0) {
                // Swap-remove: the list's order is not kept.
                if (k + 1 != out.size()) out[k] = std::move(out.back());
                out.pop_back();
                // k stays put because the sprite moved in from the end has not been tested yet:
                // with opacities 0, 0.5 and 0 the first swap brings another 0 to the front.
                continue;
            }
            out[k].light = light;
            out[k].template_bit = template_bit;
            ++k;
        }
    }
}

// Moves points in groups of period, with one set of three draws for each group; a period of 0
// counts as 1. The caller's generator moves on: 10 points with a period of 4 take three sets, or
// nine steps.
std::vector<glm::vec3> jittered_points(std::span<const glm::vec3> points, std::uint32_t period, float scale,
                                       Rng16& jitter) {
    const std::uint32_t n = std::max<std::uint32_t>(period, 1);
    std::vector<glm::vec3> out;
    out.reserve(points.size());
    glm::vec3 draw{0.0f};  // the three draws of the last jitter, times 2^-16
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (k % n == 0) {
            const std::uint16_t o = rng16_step(jitter);
            const std::uint16_t u = rng16_step(jitter);
            const std::uint16_t w = rng16_step(jitter);
            draw = {static_cast<float>(o) * 0x1p-16f, static_cast<float>(u) * 0x1p-16f, static_cast<float>(w) * 0x1p-16f};
        }
        const glm::vec3 p = points[k];
        glm::vec3 moved;
        for (int c = 0; c < 3; ++c) {
            // The shift is in proportion to the coordinate, up to half of it either way: 10 with a
            // draw of 0.75 moves by 7.5 - 5 = 2.5 to 12.5 before scaling, and a coordinate of 0
            // stays put.
            const float j = draw[c] * p[c] + -0.5f * p[c];
            moved[c] = (p[c] + j) * scale;
        }
        out.push_back(moved);
    }
    return out;
}

std::vector<MeshTriangle> shaded_mesh_triangles(std::span<const std::array<std::uint16_t, 3>> triangles,
                                                std::span<const glm::vec3> positions,
                                                std::span<const glm::vec2> texture_points,
                                                const std::array<glm::vec3, 3>& axes,
                                                const std::function<glm::vec3(std::size_t)>& place) {
    std::vector<MeshTriangle> out;
    out.reserve(triangles.size());
    const auto in_frame = [&](glm::vec3 e) { return e.x * axes[0] + e.y * axes[1] + e.z * axes[2]; };
    for (const auto& t : triangles) {
        const bool sound = std::all_of(t.begin(), t.end(), [&](std::uint16_t c) {
            return c < positions.size() && c < texture_points.size();
        });
        // A triangle with an index beyond either list is left out, so the result can be shorter
        // than the input and its positions need not match.
        if (!sound) continue;
        MeshTriangle m;
        for (std::size_t k = 0; k < 3; ++k) {
            m.uv[k] = texture_points[t[k]];
            m.corners[k] = place(t[k]);
        }
        // The shade comes from the given positions turned by the axes, while the corners come from
        // place, so any displacement that place adds does not change the shading.
        const glm::vec3 e1 = in_frame(positions[t[1]] - positions[t[0]]);
        const glm::vec3 e2 = in_frame(positions[t[2]] - positions[t[0]]);
        const glm::vec3 normal = glm::cross(e1, e2);
        const float k = 1.0f / glm::length(normal);
        // Shade runs from 0.6 for an upright face to 1 for a level one, whichever way it is wound;
        // a unit normal with z of 0.5 gives 0.8. A triangle without area has an infinite k and
        // gets 0.6.
        m.shade = std::isfinite(k) && k > 0 ? 0.6f + 0.4f * std::fabs(normal.z * k) : 0.6f;
        out.push_back(m);
    }
    return out;
}

}  // namespace halvore::sim
