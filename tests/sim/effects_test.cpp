/*
 * Checks the state an effect instance carries and what is worked out from it, without drawing
 * sprites. Tests build a template from the fixtures, spawn an instance, set its fields directly
 * and then either advance it through rising times or ask for its phase, bounding sphere, detail
 * level, cues or lights at one time. Times are passed in milliseconds, while particle times and
 * fall times are in seconds. Advancing builds on the step before, so the order and spacing of the
 * calls are part of what is tested. Marks, placements and light classes are plain functions and
 * need no instance.
 */
#include "sim/effects.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include <glm/geometric.hpp>

#include "sim/ground.hpp"
#include "tests/sim/digest_fixture.hpp"
#include "tests/sim/effect_fixture.hpp"
#include "tests/sim/ground_fixture.hpp"

namespace halvore::sim {
namespace {

using test::EmitterBuilder;
using test::effect_of;
using test::ten_seconds;

// The false leaves the template's default mode in force and the 0 after it unused; with true the
// mode argument wins, as the spawn with true and 9 below shows.
Instance spawn(const test::FxidFixture& spec, std::uint32_t id = 7, double now = 0) {
    return spawn_effect_instance(effect_of(spec), Placement{}, 1.0f, now, false, 0, id);
}

TEST(EffectInstance, SpawnSeedsAndDefaults) {
    auto t = ten_seconds({test::stream_emitter(), test::fountain_emitter(), test::debris_emitter(),
                          EmitterBuilder(7, "nofall").u(36, 3)},
                         kFxSpawnOff);
    t.scale = 2;
    t.default_mode = 4;
    Placement at;
    at.position = {1, 2, 3};
    // Scale is the template's 2 times 1.5 = 3. The mode argument 9 is passed with false, so
    // default mode 4 is kept. The end is 1000 ms plus the duration of ten seconds, 11000.
    auto in = spawn_effect_instance(effect_of(t), at, 1.5f, 1000, false, 9, 0);
    EXPECT_EQ(in.rng, (Rng16{1, 0}));  // never the all-zero generator
    EXPECT_EQ(in.detail_rng, rng16_from(0x202E83CBu));
    EXPECT_EQ(in.light_rng, rng16_from(0x8BF79B19u));
    EXPECT_EQ(in.scale, 3.0f);
    EXPECT_EQ(in.start_ms, 1000);
    EXPECT_EQ(in.end_ms, 11000);
    EXPECT_EQ(in.mode, 4u);
    EXPECT_FALSE(in.on);
    EXPECT_TRUE(in.drawn);
    EXPECT_EQ(in.start_point, at.position);
    // A deadline of minus infinity has passed at any time, so the first advance already refreshes
    // the light jitter.
    EXPECT_TRUE(std::isinf(in.deadline_ms) && in.deadline_ms < 0);
    ASSERT_EQ(in.streams.size(), 1u);
    EXPECT_EQ(in.streams[0].emitter, 0u);
    // The fountain without a fall factor has no burst.
    ASSERT_EQ(in.bursts.size(), 2u);
    // The emitter numbers are positions in the template's list, not in bursts, and out holds one
    // fall time per generation: 4 for the fountain, 2 for the debris.
    EXPECT_EQ(in.bursts[0].emitter, 1u);
    EXPECT_EQ(in.bursts[0].out.size(), 4u);
    EXPECT_EQ(in.bursts[1].emitter, 2u);
    EXPECT_EQ(in.bursts[1].out.size(), 2u);
    EXPECT_EQ(spawn_effect_instance(effect_of(t), at, 1, 0, true, 9, 0x00020001).mode, 9u);
    EXPECT_EQ(spawn_effect_instance(effect_of(t), at, 1, 0, true, 9, 0x00020001).rng, (Rng16{1, 2}));
}

TEST(EffectInstance, GeneratorStepsAndBox) {
    Rng16 r{1, 0};
    EXPECT_EQ(rng16_step(r), 2);  // a' = 2, b' = 2
    EXPECT_EQ(rng16_step(r), 7);  // a' = 6, b' = 6 ^ 1
    EXPECT_EQ(r, (Rng16{6, 7}));
    Rng16 box = rng16_from(12345);
    for (int i = 0; i < 200; ++i) {
        // The box is given by centre and full width: 10 with width 2 spans 9 to 11, and a width of
        // 0 pins z to exactly -5.
        const glm::vec3 p = random_in_box({10, 0, -5}, {2, 4, 0}, box);
        EXPECT_TRUE(p.x >= 9 && p.x <= 11 && p.y >= -2 && p.y <= 2 && p.z == -5) << i;
    }
}

TEST(EffectInstance, PhaseByModeAndFlags) {
    // The fields are the instance's inputs and want is the clamped phase. Mode 1 is age over
    // duration, 2 wraps it, 3 runs it backwards, and 13 takes one minus value. kFxTriangle rises
    // and falls: 8 s gives 2 * (1 - 0.8) = 0.4. Jitter is added before clamping, so 0.25 - 0.5
    // ends at 0.
    struct Case {
        std::uint32_t mode, flags;
        double now;
        float value, speed, spin, life, jitter, want;
    };
    const Case cases[] = {
        {1, 0, 2500, 0, 0, 0, 1, 0, 0.25f},        {2, 0, 12500, 0, 0, 0, 1, 0, 0.25f},  // repeats
        {3, 0, 2500, 0, 0, 0, 1, 0, 0.75f},        {1, 0, 20000, 0, 0, 0, 1, 0, 1.0f},   // clamped
        {6, 0, 0, 0, 0.4f, 0.9f, 1, 0, 0.4f},      {10, 0, 0, 0, 0.4f, 0.9f, 1, 0, 0.9f},
        {13, 0, 0, 0.3f, 0, 0, 1, 0, 0.7f},        {14, 0, 0, 0, 0, 0, 0.2f, 0, 0.8f},
        {15, 0, 0, 0, 0.4f, 0.6f, 1, 0, 0.6f},     {16, 0, 0, 0.5f, 0, 0, 1, 0, 0.5f},
        {0, kFxScaleByTime, 5000, 0.5f, 0, 0, 1, 0, 0.25f},
        {1, kFxTriangle, 8000, 0, 0, 0, 1, 0, 0.4f}, {1, kFxTriangle, 3000, 0, 0, 0, 1, 0, 0.6f},
        {1, 0, 2500, 0, 0, 0, 1, -0.5f, 0.0f},     {1, kFxDayOnly, 2500, 0, 0, 0, 1, 0, 0.0f},
    };
    for (const Case& c : cases) {
        auto t = ten_seconds({}, c.flags);
        auto in = spawn(t);
        in.mode = c.mode;
        in.value = c.value, in.speed = c.speed, in.spin = c.spin, in.life = c.life, in.jitter = c.jitter;
        EXPECT_NEAR(effect_phase(in, c.now).clamped, c.want, 1e-6) << c.mode << " " << c.flags << " " << c.now;
    }
    auto night = spawn(ten_seconds({}, kFxNightOnly));
    night.by_day = true;
    EXPECT_EQ(effect_phase(night, 5000).clamped, 0.0f);
    night.by_day = false;
    EXPECT_EQ(effect_phase(night, 5000).clamped, 0.5f);
    auto over = spawn(ten_seconds({}));
    over.jitter = 0.5f;
    // 0.8 from the age plus 0.5 of jitter; the unclamped phase is allowed to go past 1.
    EXPECT_FLOAT_EQ(effect_phase(over, 8000).unclamped, 1.3f);
    // Duration 0: the time fraction is 1 from the start.
    auto instant = spawn({.default_mode = 1, .duration = 0, .flags = kFxFinishAtEnd});
    EXPECT_EQ(effect_phase(instant, 0).clamped, 1.0f);
    EXPECT_TRUE(effect_finished(instant, 0));
    auto finishing = spawn(ten_seconds({}, kFxFinishAtEnd));
    EXPECT_FALSE(effect_finished(finishing, 9999));
    // The end itself counts as finished, one millisecond earlier does not. Without kFxFinishAtEnd
    // an effect is not finished even at twice its duration.
    EXPECT_TRUE(effect_finished(finishing, 10000));
    EXPECT_FALSE(effect_finished(spawn(ten_seconds({})), 20000));
}

TEST(EffectInstance, BackToOwnTimingAndLightRefreshSchedule) {
    auto in = spawn(ten_seconds({test::light_emitter().f(120, 1)}, kFxJitterWithLight));
    in.mode = 16;
    in.back_to_own = true;
    // A borrowed timing that ends at 500 ms. While it lasts, back_to_own stays set; the advance at
    // 600 is past it and starts the template's own timing there, so the end becomes 600 + 10000 in
    // default mode 1.
    in.start_ms = 0, in.end_ms = 500;
    advance_effect_instance(in, 400);
    EXPECT_TRUE(in.back_to_own);
    EXPECT_FALSE(in.drawn);
    // The first refresh sets the next one only 50 ms ahead, 400 + 50; later ones set it 100 ms
    // ahead.
    EXPECT_EQ(in.deadline_ms, 450);
    ASSERT_EQ(in.light_jitter.size(), 1u);
    EXPECT_NE(in.light_jitter[0].range, 0.0f);
    advance_effect_instance(in, 600);
    EXPECT_FALSE(in.back_to_own);
    EXPECT_EQ(in.start_ms, 600);
    EXPECT_EQ(in.end_ms, 10600);
    EXPECT_EQ(in.mode, 1u);
    // After the first 50 ms the light jitter is refreshed every 100 ms.
    struct Step {
        double now;
        bool refreshed;
    };
    // The advance at 600 was past the deadline of 450 and moved it to 700, so 650 and 699 change
    // nothing. The refresh at 700 moves it to 800, which 750 does not reach. Both generators are
    // drawn from on a refresh and left alone otherwise.
    const Step steps[] = {{650, false}, {699, false}, {700, true}, {750, false}, {800, true}};
    for (const Step& s : steps) {
        const Rng16 before = in.light_rng;
        const Rng16 phase_before = in.rng;
        advance_effect_instance(in, s.now);
        EXPECT_EQ(in.light_rng != before, s.refreshed) << s.now;
        EXPECT_EQ(in.rng != phase_before, s.refreshed) << s.now;
        if (s.refreshed) {
            EXPECT_EQ(*in.passed_ms, s.now);
        }
    }
    EXPECT_EQ(in.jitter, 0.0f);  // span 0: no jitter
    // Nothing moves while off or hidden.
    in.hidden = true;
    const auto age = in.updated->age;
    advance_effect_instance(in, 5000);
    EXPECT_EQ(in.updated->age, age);
}

TEST(EffectInstance, StreamEmitsOnePerIntervalAlongThePath) {
    auto in = spawn(ten_seconds({test::stream_emitter()}));
    const auto& s = in.streams[0];
    // Frames of 1/60 s moving 6 units each along x.
    for (int f = 0; f <= 60; ++f) {
        in.frame.position = {6.0f * f, 0, 0};
        advance_effect_instance(in, f * 1000.0 / 60);
        if (f == 1) {
            EXPECT_EQ(s.last, 1.0f / 60);  // started here, nothing emitted yet
            EXPECT_TRUE(s.ring.empty());
        }
    }
    // One interval after the start and every 0.1 s from then: 9 particles by t = 1.
    ASSERT_EQ(s.ring.size(), 9u);
    // The start is at 1/60 s, so the ninth particle is due at 0.917 s and the tenth at 1.017 s,
    // after the last frame.
    for (std::size_t i = 0; i < s.ring.size(); ++i) {
        const auto& p = s.ring[i];
        // Emission times follow the interval and not the frame times. The frame's position is
        // interpolated to them, or the particles would bunch up at the places of the frames.
        EXPECT_NEAR(p.time, 1.0f / 60 + 0.1f * (i + 1), 1e-4);
        // Placed where the frame was at its emission time: 360 units per second.
        EXPECT_NEAR(p.position.x, 360 * p.time, 1e-2) << i;
        EXPECT_EQ(p.offset.z, 10.0f);
        EXPECT_LE(std::abs(p.offset.x), 1.0f);
        EXPECT_GE(p.threshold, 0.0f);
        EXPECT_EQ(p.state, 0);
    }
}

TEST(EffectInstance, StreamDropsItsBacklogAndAgesOutAfterItsSpan) {
    auto t = ten_seconds({test::stream_emitter().span(0, 0.5f).f(24, 0.001f).f(28, 0.001f)});
    auto in = spawn(t);
    advance_effect_instance(in, 0);
    advance_effect_instance(in, 100);
    // Only the newest 20 fit in the ring, and last jumps to the present time instead of moving on
    // by 20 intervals, so the backlog is not carried into later frames.
    advance_effect_instance(in, 200);  // 100 intervals due: at most 20 emitted, then the rest dropped
    const auto& s = in.streams[0];
    EXPECT_EQ(s.ring.size(), 20u);
    EXPECT_EQ(s.last, 0.2f);
    advance_effect_instance(in, 4900);  // a long pause: still at most 20
    EXPECT_EQ(s.ring.size(), 20u);
    EXPECT_EQ(s.last, 4.9f);
    // Past the span: dead particles push the live ones out, then the ring empties.
    advance_effect_instance(in, 5100);
    // Phase 0.51 is past the span's end at 0.5. Emission goes on with dead particles that take the
    // places of the live ones; once all are dead, the next advance clears the ring and sets last
    // back to 0.
    EXPECT_EQ(s.ring.size(), 20u);
    EXPECT_TRUE(std::all_of(s.ring.begin(), s.ring.end(), [](const StreamParticle& p) { return p.state == kParticleDead; }));
    advance_effect_instance(in, 5200);
    EXPECT_TRUE(s.ring.empty());
    EXPECT_EQ(s.last, 0.0f);
}

TEST(EffectInstance, BurstsAccumulateFallTimePerGeneration) {
    auto in = spawn(ten_seconds({test::fountain_emitter(), test::debris_emitter().f(28, 0.5f)}));
    for (int f = 0; f <= 600; ++f) advance_effect_instance(in, f * 1000.0 / 60);
    // Fountain generation g lives while (progress - g / 8) / 0.5 lies in 0..1: five seconds each.
    const auto& fountain = in.bursts[0].out;
    // Generation 3 runs from 3.75 s to 8.75 s, so even the last one ends within the ten seconds.
    // The tolerance allows for about one frame of 1/60 s.
    for (std::size_t g = 0; g < 4; ++g) EXPECT_NEAR(fountain[g], 5.0f, 0.02f) << g;
    // Debris generations keep falling after their life ends.
    const auto& debris = in.bursts[1].out;
    EXPECT_NEAR(debris[0], 10.0f, 0.02f);
    EXPECT_NEAR(debris[1], 7.5f, 0.02f);
}

TEST(EffectInstance, Placements) {
    struct Case {
        glm::vec3 direction;
        std::array<glm::vec3, 3> axes;
    };
    const float r = std::sqrt(0.5f);
    const Case cases[] = {
        {{0, 0, 2}, {glm::vec3(0, 0, 1), {1, 0, 0}, {0, 1, 0}}},
        {{3, 0, 0}, {glm::vec3(1, 0, 0), {0, 1, 0}, {0, 0, 1}}},
        {{0, 0, 0}, {glm::vec3(1, 0, 0), {0, 1, 0}, {0, 0, 1}}},
        {{1, 1, 0}, {glm::vec3(r, r, 0), {-r, r, 0}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        // The direction counts by its heading alone: (0, 0, 2) and (3, 0, 0) both give axes as
        // long as the scale, 2. A zero direction falls back to facing along x.
        const auto p = placement_facing({1, 2, 3}, c.direction, 2);
        EXPECT_EQ(p.position, glm::vec3(1, 2, 3));
        EXPECT_EQ(p.flag, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_LT(glm::length(p.axes[i] - 2.0f * c.axes[i]), 1e-5) << c.direction.x << " axis " << i;
    }
    const std::array<glm::vec3, 3> tri{glm::vec3(0, 0, 0), {3, 0, 0}, {0, 3, 0}};
    // Three equal normals make the placement face along that normal from the triangle's centre, (0
    // + 3 + 0) / 3 = 1. Normals that differ are taken as the three axes themselves, marked by flag
    // 1.
    const auto flat = placement_from_triangle(tri, {glm::vec3(0, 0, 2), {0, 0, 2}, {0, 0, 2}});
    EXPECT_EQ(flat.position, glm::vec3(1, 1, 0));
    EXPECT_EQ(flat.axes[0], glm::vec3(0, 0, 2));
    EXPECT_EQ(flat.flag, 0);
    const std::array<glm::vec3, 3> bent{glm::vec3(0, 0, 1), {0, 1, 0}, {1, 0, 0}};
    const auto kept = placement_from_triangle(tri, bent);
    EXPECT_EQ(kept.axes, bent);
    EXPECT_EQ(kept.flag, 1);
    // A quarter turn about z, scaled, then through a placement facing +y.
    const float h = std::sqrt(0.5f);
    const std::vector<glm::vec3> points{{0, 0, 0}, {1, 0, 0}};
    const auto frame = placement_facing({10, 0, 0}, {0, 1, 0}, 1);
    // Point (1, 0, 0) turns to (0, 1, 0), is scaled to (0, 2, 0) and so moves 2 along the frame's
    // second axis, from x 10 to 12. Scaling or placing before the turn would follow other axes.
    const glm::vec3 p = transform_effect_point(frame, formats::Quat{h, 0, 0, h}, {2, 2, 2}, points, 1);
    EXPECT_LT(glm::length(p - glm::vec3(12, 0, 0)), 1e-5);  // (0, 2, 0) in the frame: along its side axis
    // Index 5 is past the two points and counts as the origin, which lands on the frame's
    // position.
    EXPECT_EQ(transform_effect_point(frame, formats::Quat{}, {1, 1, 1}, points, 5), glm::vec3(10, 0, 0));
}

TEST(EffectDetail, BoundingSpheresMergeByEmitter) {
    auto t = ten_seconds({test::single_sprite(3).span(0, 1).v(52, 0, 0, 0).v(100, 1, 0, 0).v(112, 1, 0, 0),
                          test::trail_emitter()});
    auto in = spawn(t);
    // The trail adds nothing while it has no length.
    auto s = effect_bounding_sphere(in, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->centre, glm::vec3(0.0f));
    EXPECT_EQ(s->radius, 1.0f);
    in.frame.position = {10, 0, 0};
    s = effect_bounding_sphere(in, 0);  // spans the sprite at (10,0,0) r 1 and the trail 0..10, r 5
    // The sprite reaches from x 9 to 11 and the trail from 0 to 10. The sphere around both runs
    // from 0 to 11, hence centre and radius of 5.5.
    EXPECT_NEAR(s->radius, 5.5f, 1e-5);
    EXPECT_NEAR(s->centre.x, 5.5f, 1e-5);
    in.frame.axes[1] *= 3.0f;
    in.scale = 2;
    EXPECT_NEAR(effect_bounding_sphere(in, 0)->radius, 33.0f, 1e-4);
    in.hidden = true;
    EXPECT_FALSE(effect_bounding_sphere(in, 0));
    EXPECT_EQ(effect_detail_level(in, 0, {}, 1000, 1000), kNotDrawn);
}

TEST(EffectDetail, FallingAndStreamingSpheres) {
    // Fountain extent at byte 44: largest of V104, V92 (1) + longest of V56, V44 (5) + largest of
    // V116 (0) + length of V68 (sqrt 12); lowered by 5 * 0.1 * D^2 once it has fallen D seconds.
    auto in = spawn(ten_seconds({test::fountain_emitter()}));
    // The longest fall of the four sets D = 2, so the centre sinks by 5 * 0.1 * 2 * 2 = 2, while
    // the radius is not affected by the fall.
    in.bursts[0].out = {2, 0, 1, 0};
    auto s = effect_bounding_sphere(in, 1000);
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->radius, 6 + std::sqrt(12.0f), 1e-5);
    EXPECT_EQ(s->centre, glm::vec3(0, 0, -2));
    // A stream's sphere needs live particles and reaches out towards them.
    auto st = spawn(ten_seconds({test::stream_emitter()}));
    EXPECT_FALSE(effect_bounding_sphere(st, 0));
    StreamParticle p;
    p.position = {8, 0, 0};
    st.streams[0].ring.push_back(p);
    s = effect_bounding_sphere(st, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->centre, glm::vec3(4, 0, 0));
    EXPECT_NEAR(s->radius, emitter_extent(st.effect->emitters[0], 88) + 2, 1e-5);
    st.streams[0].ring[0].state = kParticleDead;
    EXPECT_FALSE(effect_bounding_sphere(st, 0));
}

TEST(EffectDetail, LevelsDropWithDistance) {
    auto in = spawn(ten_seconds({test::single_sprite(3).span(0, 1).v(52, 0, 0, 0).v(100, 1, 0, 0).v(112, 1, 0, 0)}));
    // The angles for these distances are about 200, 100, 50, 20, 5 and 2. With arm set, the same
    // angle gives a coarser level from 100 downwards: 100 gives 1 instead of 0, and 5 gives 8
    // instead of 3.
    struct Case {
        float distance;
        std::uint8_t level, arm_level;
    };
    // Radius 1, 1000 pixels per radian: the angle is about 1000 / distance.
    const Case cases[] = {{5, 0, 0}, {10, 0, 1}, {20, 1, 2}, {50, 2, 3}, {200, 3, 8}, {500, kNotDrawn, kNotDrawn}};
    std::uint8_t last = 0;
    for (const Case& c : cases) {
        const glm::vec3 eye(0, c.distance, 0);
        in.arm = false;
        const auto level = effect_detail_level(in, 0, eye, 0, 1000);
        EXPECT_EQ(level, c.level) << c.distance;
        EXPECT_GE(level, last);
        last = level;
        in.arm = true;
        EXPECT_EQ(effect_detail_level(in, 0, eye, 0, 1000), c.arm_level) << c.distance;
    }
    in.arm = false;
    // Inside the sphere the caller's angle counts.
    EXPECT_EQ(effect_detail_level(in, 0, {0.5f, 0, 0}, 5, 1000), 3);
    // From inside the sphere a distance yields no useful angle. The caller's 5 and 100 give the
    // same levels as those angles do from outside, 3 and 0.
    EXPECT_EQ(effect_detail_level(in, 0, {0.5f, 0, 0}, 100, 1000), 0);
}

TEST(EffectDetail, ThresholdsThinParticlesByClass) {
    Rng16 r = rng16_from(99);
    int kept[4] = {};
    for (int i = 0; i < 3000; ++i) {
        const float u = rng16_value(r);
        // A particle is kept when its threshold reaches the level. Class 0 spreads thresholds
        // evenly from 0 to just under 3, so a third drops out with each level and none is left at
        // 3.
        for (std::uint8_t level = 0; level < 4; ++level) kept[level] += detail_threshold(0, u) >= level;
        EXPECT_GE(detail_threshold(3, u), 3.0f);
    }
    EXPECT_EQ(kept[0], 3000);
    EXPECT_NEAR(kept[1], 2000, 100);
    EXPECT_NEAR(kept[2], 1000, 100);
    EXPECT_EQ(kept[3], 0);
}

// Points on an edge count as inside. The normal comes from the triangle's own corner order, so
// either winding works, but the triangle needs an area: without one, normalize has nothing to
// divide by. The edge test uses edges at full length, so its tolerance shrinks in distance as they
// grow.
bool inside_triangle(const std::array<glm::vec3, 3>& t, glm::vec3 p) {
    const glm::vec3 n = glm::normalize(glm::cross(t[1] - t[0], t[2] - t[0]));
    if (std::abs(glm::dot(n, p - t[0])) > 1e-3f) return false;
    for (int i = 0; i < 3; ++i)
        if (glm::dot(glm::cross(t[(i + 1) % 3] - t[i], p - t[i]), n) < -1e-3f) return false;
    return true;
}

TEST(EffectMarks, SquareClippedToItsTriangle) {
    const std::array<glm::vec3, 3> tri{glm::vec3(0, 0, 0), {10, 0, 0}, {0, 10, 0}};
    // Well inside: the whole square, with its texture corners.
    auto whole = clip_mark_to_triangle(tri, {3, 3, 1}, std::sqrt(2.0f));
    // The centre is 1 above the plane, so the sphere of radius sqrt(2) cuts it in a circle of
    // radius sqrt(2 - 1) = 1. The square is drawn around that circle, which puts its corners
    // sqrt(2) from (3, 3).
    ASSERT_EQ(whole.size(), 4u);
    for (const auto& v : whole) {
        EXPECT_TRUE(inside_triangle(tri, v.position));
        EXPECT_NEAR(glm::length(glm::vec2(v.position) - glm::vec2(3, 3)), std::sqrt(2.0f), 1e-5);
    }
    EXPECT_EQ(whole[0].u, 0.0f);
    EXPECT_EQ(whole[2].u, 0.99f);
    EXPECT_EQ(whole[2].v, 0.99f);
    // Over the corner at the origin: two edges cut it.
    const auto corner = clip_mark_to_triangle(tri, {0, 0, 0}, 2);
    // Cutting a convex polygon by one edge adds at most one vertex, so four corners and three
    // edges give at most 7.
    EXPECT_GE(corner.size(), 3u);
    EXPECT_LE(corner.size(), 7u);
    for (const auto& v : corner) {
        EXPECT_TRUE(inside_triangle(tri, v.position));
        EXPECT_GE(v.u, 0.0f);
        EXPECT_LE(v.u, 0.99f);
    }
    // Exactly radius above the plane: a square of size 0.
    const auto flat = clip_mark_to_triangle(tri, {3, 3, 2}, 2);
    // A sphere that just touches the plane still gives its four corners, all in one place; the 2.5
    // below, beyond the radius, gives none.
    ASSERT_EQ(flat.size(), 4u);
    EXPECT_EQ(flat[0].position, flat[2].position);
    EXPECT_TRUE(clip_mark_to_triangle(tri, {3, 3, 2.5f}, 2).empty());
    // The farthest corner of the square is 2 * sqrt(2) = 2.83 from the centre, short of the 3 to
    // the edge, however the square is turned.
    EXPECT_TRUE(clip_mark_to_triangle(tri, {-3, 3, 0}, 2).empty());  // beyond an edge
    EXPECT_TRUE(clip_mark_to_triangle({glm::vec3(0), glm::vec3(1, 1, 1), glm::vec3(2, 2, 2)}, {0, 0, 0}, 5).empty());
}

TEST(EffectMarks, GroundMarksCoverTheirTrianglesOnly) {
    const auto ground = build_ground(test::heightfield(8, 10, [](float x, float y) { return 0.1f * x + 0.05f * y; }));
    const glm::vec3 centre(35, 42, 0.1f * 35 + 0.05f * 42);
    const auto marks = clip_mark_to_ground(ground, centre, 6);
    ASSERT_GE(marks.size(), 2u);
    double area = 0;
    for (const auto& m : marks) {
        const auto& c = ground.landscape.triangles[m.face].corners;
        const std::array<glm::vec3, 3> tri{ground.landscape.positions[c[0]], ground.landscape.positions[c[1]],
                                           ground.landscape.positions[c[2]]};
        ASSERT_GE(m.vertices.size(), 3u);
        for (const auto& v : m.vertices) EXPECT_TRUE(inside_triangle(tri, v.position)) << m.face;
        for (std::size_t i = 1; i + 1 < m.vertices.size(); ++i)
            area += 0.5 * glm::length(glm::cross(m.vertices[i].position - m.vertices[0].position,
                                                 m.vertices[i + 1].position - m.vertices[0].position));
    }
    // Each triangle clips a square of its own turn, which holds the disc of radius 6 and lies in
    // the disc of radius 6 * sqrt(2): the pieces' area lies between the two discs'.
    EXPECT_GT(area, 3.14159 * 36);
    // In numbers, the sum must lie between about 113 and 226. The pieces are convex, so the fan
    // from their first vertex adds up to their area.
    EXPECT_LT(area, 3.14159 * 72);
}

struct SoundRun {
    std::vector<std::pair<int, Cue>> cues;
};

// Asks for cues without advancing the instance: the phase they depend on comes from the time
// passed in. Frames run from 0 to the given number inclusive.
SoundRun run_sounds(Instance& in, int frames) {
    SoundRun run;
    for (int f = 0; f <= frames; ++f)
        for (auto& c : effect_sound_cues(in, f * 1000.0 / 60)) run.cues.emplace_back(f, c);
    return run;
}

TEST(EffectSounds, OnceLoopAndStopCues) {
    auto in = spawn(ten_seconds({test::once_sound(), test::loop_sound(), EmitterBuilder(2).span(0, 1)}));
    in.id = 42;
    in.frame.position = {1, 2, 3};
    const auto run = run_sounds(in, 600);
    ASSERT_EQ(run.cues.size(), 3u);
    EXPECT_EQ(run.cues[0].first, 181);  // the first check past phase 0.3
    EXPECT_EQ(run.cues[0].second, (Cue{"boom", {1, 2, 3}, 10, 100, CueKey{42, 0}, CueKind::Once}));
    EXPECT_EQ(run.cues[1].first, 300);
    EXPECT_EQ(run.cues[1].second.kind, CueKind::Loop);
    EXPECT_EQ(run.cues[1].second.key, (CueKey{42, 1}));
    EXPECT_EQ(run.cues[2].first, 421);
    EXPECT_EQ(run.cues[2].second.kind, CueKind::Stop);
    EXPECT_TRUE(in.looping.empty());
    // Both lists hold emitter indexes. Emitter 0 stays in sounding after its Once cue, while the
    // loop, emitter 1, has left both lists after its Stop.
    EXPECT_EQ(in.sounding, (std::vector<std::uint64_t>{0}));
}

TEST(EffectSounds, RepeatingEffectKeepsItsLoopAcrossTheWrapAndPlaysOnceOnce) {
    auto in = spawn(ten_seconds({test::once_sound(), test::loop_sound().span(0.8f, 1.0f)}));
    in.mode = 2;
    // Mode 2 starts the phase over every ten seconds. At a wrap the phase jumps from the end of
    // the loop's span to 0, outside it, yet no Stop may come.
    const auto run = run_sounds(in, 1800);  // three cycles
    std::vector<CueKind> kinds;
    for (const auto& [f, c] : run.cues) kinds.push_back(c.kind);
    // One Once only; the loop starts at 0.8 and keeps playing across each wrap.
    EXPECT_EQ(kinds, (std::vector<CueKind>{CueKind::Once, CueKind::Loop}));
    EXPECT_EQ(in.looping, (std::vector<std::uint64_t>{1}));
    const auto moves = looping_sound_moves(in);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].kind, CueKind::Move);
    EXPECT_EQ(moves[0].sound, "hum");
    in.silent = true;
    EXPECT_TRUE(effect_sound_cues(in, 100000).empty());
    EXPECT_TRUE(looping_sound_moves(in).empty());
    // Silencing makes effect_sound_cues return nothing, not even the Stop. The Stop waits here and
    // must be collected, or the loop that was started would not be told to end.
    const auto stops = take_pending_emissions(in);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].kind, CueKind::Stop);
    EXPECT_EQ(stops[0].key.emitter, 1u);
    EXPECT_TRUE(in.looping.empty());
}

TEST(EffectLights, PositionColourRangeAndFlags) {
    auto t = ten_seconds({test::light_emitter(), test::light_emitter().u(4, 6).v(52, 0, 0, 0).f(116, 0),
                          test::light_emitter().u(4, 3)});
    auto in = spawn(t);
    in.frame.position = {100, 0, 0};
    in.scale = 2;
    std::vector<PointLight> lights;
    effect_lights(in, 2500, lights);
    ASSERT_EQ(lights.size(), 2u);  // type 3 makes no light
    // The scale applies to the offset from the frame and not to the frame's own position, so x
    // stays 100. The range doubles from 2 to 4, and colour is mixed by phase, 0.75 red to 0.25
    // blue.
    EXPECT_LT(glm::length(lights[0].position - glm::vec3(100, 0, 3)), 1e-5);  // z (1 + 2 * 0.25) * 2
    EXPECT_LT(glm::length(lights[0].colour - glm::vec3(0.75f, 0, 0.25f)), 1e-6);
    EXPECT_FLOAT_EQ(lights[0].range, 4.0f);
    EXPECT_EQ(lights[0].flags, 0x80000000u);
    EXPECT_EQ(lights[0].falloff, glm::vec3(1, 0.5f, 0.25f));
    EXPECT_EQ(lights[1].flags, 0xA0000000u);
    // Its range curve ends at 0: at the end it still reaches 0.01.
    lights.clear();
    effect_lights(in, 10000, lights);
    EXPECT_EQ(lights[1].range, 0.01f);
    // Jitter entries add to colour and range.
    in.light_jitter = {LightJitter{{0, 1, 0}, 0.5f}};
    lights.clear();
    effect_lights(in, 2500, lights);
    EXPECT_LT(glm::length(lights[0].colour - glm::vec3(0.75f, 1, 0.25f)), 1e-6);
    EXPECT_FLOAT_EQ(lights[0].range, 6.0f);
    in.on = false;
    lights.clear();
    effect_lights(in, 2500, lights);
    EXPECT_TRUE(lights.empty());
}

TEST(EffectLights, LightPositionNeedsTheFlagOrAnEmitterLightBit) {
    auto t = ten_seconds({test::light_emitter()});
    t.light_offset = {1, 2, 3};
    auto in = spawn(t);
    in.frame.position = {10, 0, 0};
    in.scale = 2;
    EXPECT_FALSE(effect_light_position(in));
    t.flags = kFxLightOnly;
    // The instance holds a shared template that is const, so changing t has no effect on it until
    // a new template is built. The light then sits at 10 + 1 * 2 = 12 in x and at 4 and 6 in y and
    // z.
    in.effect = effect_of(t);
    EXPECT_EQ(effect_light_position(in), glm::vec3(12, 4, 6));
    t.flags = 0;
    t.emitters[0].kind = 1 | kEmitterLightBit;
    in.effect = effect_of(t);
    EXPECT_TRUE(effect_light_position(in));
}

TEST(EffectLights, ClassesByNodeAndOwner) {
    const auto record = [](OwnerKind kind, std::int32_t node) {
        return EffectLightRecord{{kind, 40 + static_cast<std::uint64_t>(kind)}, 999, {node, {}}};
    };
    const std::vector<EffectLightRecord> records{
        record(OwnerKind::World, 0),    record(OwnerKind::World, -1),   record(OwnerKind::Turret, -1),
        record(OwnerKind::Shield, -1),  record(OwnerKind::Round, -1),   record(OwnerKind::Chassis, -1),
        record(OwnerKind::Lightning, -1), record(OwnerKind::Gun, 3),
    };
    const auto items = classify_effect_lights(records);
    std::vector<std::pair<std::uint32_t, std::uint64_t>> got;
    for (const auto& i : items) got.emplace_back(i.light_class, i.owner_value);
    // An owner value is 40 plus the number of its kind, so the second number of a pair tells which
    // kind it came from. Eight records give five items; of the two World records, which share 40,
    // one remains.
    EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{0, 40}, {2, 42}, {1, 48}, {2, 43}, {0, 45}}));
}

// A moving effect's particles over ten seconds as a digest, the same in every build
// (tools/test-windows).
TEST(Determinism, EffectsRunDigest) {
    // A stream, a fountain and a debris emitter together cover both kinds of built-up state, rings
    // and fall times. Values enter the digest in a fixed order, so adding or moving a field
    // changes the result.
    auto in = spawn(ten_seconds({test::stream_emitter(), test::fountain_emitter(), test::debris_emitter().f(28, 0.5f)}));
    test::RunDigest digest;
    for (int f = 0; f <= 600; ++f) {
        in.frame.position = {6.0f * std::sin(f * 0.05f), 3.0f * f, 0};
        advance_effect_instance(in, f * 1000.0 / 60);
        for (const auto& stream : in.streams)
            for (const auto& p : stream.ring) {
                digest.add(p.time);
                digest.add(p.random);
                digest.add(p.threshold);
                digest.add(p.position);
                digest.add(p.offset);
                digest.add(p.extent);
            }
        for (const auto& burst : in.bursts)
            for (const float out : burst.out) digest.add(out);
    }
    ASSERT_GT(digest.size(), 1000u);
    // The digest is printed and not compared here; a difference shows when the output of two
    // builds is set side by side.
    digest.print("effects");
}

}  // namespace
}  // namespace halvore::sim

namespace halvore::sim {
namespace {

// Builds a record by hand, so that it can be shorter than its kind needs. A word that would not
// fit wholly within size is left out, and the rest is written lowest byte first.
formats::Emitter raw_emitter(std::uint32_t kind, std::size_t size, float at140, std::uint32_t at36) {
    formats::Emitter e;
    e.kind = kind;
    e.record.assign(size, 0);
    const auto put = [&](std::size_t at, std::uint32_t word) {
        if (at + 4 <= size)
            for (int k = 0; k < 4; ++k) e.record[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(word >> (8 * k));
    };
    put(140, std::bit_cast<std::uint32_t>(at140));
    put(36, at36);
    return e;
}

TEST(EffectSpawn, BurstsAndStreamsOfNewInstances) {
    // Each entry tries one rule. A record of 100 bytes has no word at 140 and gets no burst, nor
    // does a fall factor of 0 or kind 3. The count is unsigned, so 0x80000000 is capped at 1024
    // like 5000 and not taken as negative. The stream needs no fall factor.
    const std::vector<formats::Emitter> emitters{
        raw_emitter(7, 144, 1, 5000),  raw_emitter(10, 100, 1, 3),  raw_emitter(8, 40, 0, 0),
        raw_emitter(10, 144, std::nanf(""), 3), raw_emitter(7, 144, 0, 3), raw_emitter(3, 144, 1, 3),
        raw_emitter(10, 144, 1, 0x80000000u)};
    const auto bursts = new_bursts(emitters);
    ASSERT_EQ(bursts.size(), 3u);
    EXPECT_EQ(bursts[0].emitter, 0u);
    EXPECT_EQ(bursts[0].out.size(), 1024u);  // 5000 capped
    EXPECT_EQ(bursts[1].emitter, 3u);        // a NaN is not 0
    EXPECT_EQ(bursts[1].out, std::vector<float>(3, 0.0f));
    EXPECT_EQ(bursts[2].out.size(), 1024u);
    const auto streams = new_streams(emitters);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].emitter, 2u);
    EXPECT_TRUE(streams[0].ring.empty());
}

}  // namespace
}  // namespace halvore::sim
