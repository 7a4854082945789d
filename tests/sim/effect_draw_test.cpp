/*
 * Plays small synthetic effects through step_effects, effect_sound_cues and effect_lights and
 * checks the sprites, cues and lights that come out. Many tests go through run, which spawns one
 * instance from a fixture, moves and steps it at 60 frames a second and records the results in a
 * Trace. Others step an instance at a few chosen times or call one function directly, among them
 * the generator, point jitter and mesh shading. The fixtures last ten seconds with a phase equal
 * to age over ten, so frame f of a run stands at phase f / 600.
 */
#include "sim/effect_draw.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "tests/sim/effect_fixture.hpp"

namespace halvore::sim {
namespace {

using test::EmitterBuilder;
using test::effect_of;
using test::ten_seconds;

// Multiplies before dividing, so that whole seconds come out exact: frame 240 gives 240000 / 60 =
// 4000 ms.
double frame_ms(int f) { return f * 1000.0 / 60; }

// Ten seconds at 60 frames a second: every frame the scene steps the instance and the world asks
// for its cues and lights; the chosen frames are kept.
struct Trace {
    std::map<int, std::vector<EffectSprite>> sprites;
    std::map<int, std::vector<PointLight>> lights;
    std::vector<std::pair<int, Cue>> cues;
    std::vector<std::size_t> counts;  // sprites per frame
};

struct Run {
    std::uint32_t id = 7;
    // Called ahead of the frame's step, so that its sprites already see the new position; left
    // empty, the instance stays where it was spawned.
    std::function<void(Instance&, int)> move;
    std::optional<std::vector<std::string>> materials;
    std::uint8_t level = 0;
};

Trace run(const test::FxidFixture& spec, const Run& how, const std::set<int>& keep) {
    Instance in = spawn_effect_instance(effect_of(spec), Placement{}, 1.0f, 0, false, 0, how.id);
    in.owner_materials = how.materials;
    Trace trace;
    std::vector<EffectSprite> sprites;
    std::vector<PointLight> lights;
    // Both ends count, which makes 601 frames, the last at 10000 ms and phase 1. A count that
    // holds over the whole run is therefore 601.
    for (int f = 0; f <= 600; ++f) {
        if (how.move) how.move(in, f);
        sprites.clear();
        lights.clear();
        // The eye stands 50 units away along y. The false says that the effect's light is not in
        // view, which matters to effects flagged kFxLightOnly.
        step_effects(in, frame_ms(f), glm::vec3(0, 50, 0), false, how.level, sprites);
        for (auto& c : effect_sound_cues(in, frame_ms(f))) trace.cues.emplace_back(f, std::move(c));
        effect_lights(in, frame_ms(f), lights);
        trace.counts.push_back(sprites.size());
        if (keep.contains(f)) {
            trace.sprites[f] = sprites;
            trace.lights[f] = lights;
        }
    }
    return trace;
}

std::size_t frames_with(const Trace& t, std::size_t count) {
    return static_cast<std::size_t>(std::count(t.counts.begin(), t.counts.end(), count));
}

bool near(glm::vec3 a, glm::vec3 b, float tolerance = 1e-4f) { return glm::length(a - b) <= tolerance; }

TEST(EffectDraw, SingleSpritesFollowTheirCurves) {
    auto sphere = test::single_sprite(9).u(200, 1);
    // The 100 at byte 200 is a distance, and the eye's 50 / 100 scales the progress: 0.5 becomes
    // 0.25, so x is 10 * 0.25 = 2.5 and the opacity 1 - 0.5 * 0.25 = 0.875.
    auto fading = test::single_sprite(4).f(200, 100);
    // Expected values at frame 240. Halfway through the span, x is 0.5 * 10 = 5 and the opacity,
    // falling from 1 to 0.5, is 0.75.
    struct Case {
        test::EmitterFixture emitter;
        float x, opacity;
    };
    // At 4 s the phase is 0.4, the emitter's progress 0.5; the fading sprite's eye is 50 away.
    const Case cases[] = {{test::single_sprite(3), 5, 0.75f}, {fading, 2.5f, 0.875f}, {sphere, 5, 0.75f}};
    for (const Case& c : cases) {
        const auto trace = run(ten_seconds({c.emitter}), {}, {60, 240, 420});
        const std::uint32_t kind = c.emitter.kind;
        // Phase 0.2 is frame 120 and 0.6 is frame 360; both ends draw, hence 360 - 120 + 1 = 241.
        EXPECT_EQ(frames_with(trace, 1), 241u) << kind;  // phase 0.2 to 0.6
        EXPECT_TRUE(trace.sprites.at(60).empty());
        EXPECT_TRUE(trace.sprites.at(420).empty());
        ASSERT_EQ(trace.sprites.at(240).size(), 1u) << kind;
        const EffectSprite& s = trace.sprites.at(240)[0];
        EXPECT_EQ(s.texture, "spark");
        EXPECT_TRUE(near(s.position, {c.x, 0, 0})) << kind;
        EXPECT_NEAR(s.opacity, c.opacity, 1e-5) << kind;
        EXPECT_NEAR(s.age_ms, 4000, 1e-2);
        EXPECT_EQ(s.chunk.size(), 0u);
        if (kind == 3) {
            EXPECT_NEAR(s.extent[0], 2.0f, 1e-5);
            EXPECT_NEAR(s.cycle, 0.5f, 1e-5);
            // Faced from its direction alone (up, z).
            EXPECT_EQ(s.facing, 1u);
            EXPECT_EQ(s.facing_axes.u, glm::vec4(1, 0, 0, 0));
            EXPECT_EQ(s.facing_axes.v, glm::vec4(0, 1, 0, 0));
        } else {
            EXPECT_EQ(s.facing, 0u);
        }
        // A sprite that is no sphere carries 2 here; kind 9 gives 1, or 0 when its word at 204 is
        // set.
        EXPECT_EQ(s.sphere, kind == 9 ? 1 : 2);
        if (kind == 9) {
            EXPECT_EQ(s.sphere_counts, (std::array<std::uint8_t, 2>{16, 6}));
        }
    }
}

TEST(EffectDraw, SphereTessellationByTypeAndLevel) {
    struct Case {
        std::uint32_t type, planar;
        std::uint8_t level;
        std::optional<std::array<std::uint8_t, 2>> counts;
    };
    const Case cases[] = {{0, 0, 0, {{8, 3}}}, {0, 0, 3, {{4, 1}}}, {2, 0, 1, {{20, 8}}}, {1, 1, 2, {{10, 4}}},
                          {3, 0, 0, std::nullopt}, {1, 0, 4, std::nullopt}};
    for (const Case& c : cases) {
        // At 1000 ms the phase is 0.1, ahead of the fixture's own start at 0.2, so the span is
        // opened to 0..1.
        auto in = spawn_effect_instance(effect_of(ten_seconds({test::single_sprite(9).span(0, 1).u(200, c.type).u(204, c.planar)})),
                                        Placement{}, 1, 0, false, 0, 1);
        std::vector<EffectSprite> out;
        step_effects(in, 1000, std::nullopt, false, c.level, out);
        ASSERT_EQ(out.size(), c.counts ? 1u : 0u) << c.type << " " << int(c.level);
        if (!c.counts) continue;
        EXPECT_EQ(out[0].sphere_counts, *c.counts);
        EXPECT_EQ(out[0].sphere, c.planar ? 0 : 1);
    }
}

TEST(EffectDraw, TrailSpritesFromTheStartPoint) {
    const auto trace = run(ten_seconds({test::trail_emitter()}),
                           {.move = [](Instance& in, int f) { in.frame.position = {10.0f * f / 60.0f, 0, 0}; }}, {0, 240});
    // Standing still it draws one sprite at the start point.
    ASSERT_EQ(trace.sprites.at(0).size(), 1u);
    EXPECT_EQ(trace.sprites.at(0)[0].position, glm::vec3(0.0f));
    // 40 units at 4 s: one sprite per 5.
    const auto& s = trace.sprites.at(240);
    ASSERT_EQ(s.size(), 8u);
    for (std::size_t j = 0; j < 8; ++j) {
        // A sprite sits in the middle of its piece of the way: 2.5, 7.5 and so on up to 37.5. The
        // u axis spans the whole piece, hence its length of 5, while the width of 2 is in extent.
        EXPECT_TRUE(near(s[j].position, {2.5f + 5.0f * j, 0, 0})) << j;
        EXPECT_EQ(s[j].facing_axes.u, glm::vec4(5, 0, 0, 0));
        EXPECT_EQ(s[j].extent[0], 2.0f);
        EXPECT_EQ(s[j].opacity, 1.0f);
    }
}

TEST(EffectDraw, FountainGenerationsLiveAndFall) {
    // Takes the place of the run's instance, which a Trace does not keep. Stepped over the same
    // frame times, it builds up the same fall times in its burst.
    Instance probe = spawn_effect_instance(effect_of(ten_seconds({test::fountain_emitter()})), Placement{}, 1, 0, false, 0, 7);
    // Generation g lives from phase g / 8 for 0.5. At 0.4 generation 3 has just started, at 0.375;
    // at 0.8 generation 2 stands at (0.8 - 0.25) / 0.5 = 1.1 and is gone.
    const auto trace = run(ten_seconds({test::fountain_emitter()}), {}, {240, 480});
    // At phase 0.4 all four generations live; at 0.8 only the last (life fraction 0.85).
    EXPECT_EQ(trace.sprites.at(240).size(), 32u);
    const auto& late = trace.sprites.at(480);
    ASSERT_EQ(late.size(), 8u);
    for (int f = 0; f <= 480; ++f) advance_effect_instance(probe, frame_ms(f));
    const float fell = probe.bursts[0].out[3];
    EXPECT_NEAR(fell, 4.25f, 0.02f);  // generation 3 started at phase 0.375
    // The 0.5 is 5 times the 0.1 at byte 140, so the drop is about 0.5 * 4.25 * 4.25 = 9.03 units.
    const float drop = 0.5f * fell * fell;
    for (const auto& s : late) {
        // Particles head from the origin for a point in a box reaching from -1 to 1 in x and y and
        // from 4 to 6 in z. At life fraction 0.85 they have gone 0.85 of the way; adding the drop
        // back takes the fall out of z.
        EXPECT_LE(std::abs(s.position.x), 0.85f + 1e-5f);
        EXPECT_LE(std::abs(s.position.y), 0.85f + 1e-5f);
        EXPECT_GE(s.position.z + drop, 4 * 0.85f - 1e-4f);
        EXPECT_LE(s.position.z + drop, 6 * 0.85f + 1e-4f);
        EXPECT_EQ(s.opacity, 1.0f);
    }
    // A fountain whose life is 0 draws nothing.
    EXPECT_EQ(frames_with(run(ten_seconds({test::fountain_emitter().f(28, 0)}), {}, {}), 0), 601u);
}

TEST(EffectDraw, FountainParticlesKeepTheirRandomnessAsGenerationsDie) {
    // Offsets grow as R1 * a from a zero start: R1 = offset / a must stay put for generation 3
    // while generations 0 and 1 die between the two frames.
    const auto trace = run(ten_seconds({test::fountain_emitter().f(140, 0)}), {}, {300, 420});
    // Byte 140 is 0 in this fixture, which takes the fall away and leaves the position as the
    // offset alone. Such a fountain gets no burst, and it still draws.
    const auto& early = trace.sprites.at(300);  // all four live; generation 3 at a = 0.25
    const auto& late = trace.sprites.at(420);   // generations 2 and 3; 3 at a = 0.65
    ASSERT_EQ(early.size(), 32u);
    ASSERT_EQ(late.size(), 16u);
    for (std::size_t j = 0; j < 8; ++j) {
        // Sprites come out by generation, oldest first, so generation 3 starts at index 3 * 8 = 24
        // while all four live and at 8 behind generation 2. Its life fractions are (0.5 - 0.375) /
        // 0.5 = 0.25 and (0.7 - 0.375) / 0.5 = 0.65.
        const glm::vec3 before = early[24 + j].position / 0.25f;
        const glm::vec3 after = late[8 + j].position / 0.65f;
        EXPECT_TRUE(near(before, after, 1e-3f)) << j;
    }
}

TEST(EffectDraw, StreamParticlesRiseWithTheirAge) {
    const auto trace = run(ten_seconds({test::stream_emitter()}), {}, {240});
    const auto& s = trace.sprites.at(240);
    ASSERT_EQ(s.size(), 20u);
    // Newest first, each 1/20 of its life further up towards z 10.
    for (std::size_t c = 0; c < s.size(); ++c) {
        // The 0.5 is the way to z 10 shared among 20 kept particles. Neighbours were emitted 0.1 s
        // apart, hence the 100 ms between their ages.
        EXPECT_NEAR(s[c].position.z - s[0].position.z, 0.5f * c, 1e-3) << c;
        EXPECT_LE(std::abs(s[c].position.x), 1.0f);
        EXPECT_NEAR(s[c].age_ms, 100.0f * c + s[0].age_ms, 0.5f) << c;
    }
    EXPECT_LT(s[0].position.z, 0.5f);
}

TEST(EffectDraw, DebrisChunksTumbleWithOwnerTextures) {
    const auto trace = run(ten_seconds({test::debris_emitter()}), {.materials = std::vector<std::string>{"hull", "arm", "leg"}}, {240});
    const auto& s = trace.sprites.at(240);
    ASSERT_EQ(s.size(), 6u);
    for (const auto& chunk : s) {
        EXPECT_TRUE(chunk.texture == "hull" || chunk.texture == "arm" || chunk.texture == "leg") << chunk.texture;
        // Stone shapes: 4, 12 or 18 corners.
        EXPECT_TRUE(chunk.chunk.size() == 4 || chunk.chunk.size() == 20 || chunk.chunk.size() == 32) << chunk.chunk.size();
        // With life 1 both generations start at phase 0, so all six chunks have fallen 5 * 1 * 4 *
        // 4 = 80; the limit of -70 leaves room for their offsets.
        EXPECT_LT(chunk.position.z, -70.0f);  // 4 s of fall at 5 F140 T^2
        for (const auto& tri : chunk.chunk)
            for (const auto& p : tri) EXPECT_LT(glm::length(p - chunk.position), 1.5f * std::sqrt(3.0f));
    }
    EXPECT_EQ(frames_with(trace, 6), 601u);
}

TEST(EffectDraw, DebrisTextureChoice) {
    Instance in;
    const formats::Emitter named{10, "rock", "", {}};
    const formats::Emitter bare{10, "", "", {}};
    // The emitter's own name comes first, then the owner's materials; this fixed name is used when
    // there is neither.
    EXPECT_EQ(debris_texture(in, named, 0.5f), "rock");
    EXPECT_EQ(debris_texture(in, bare, 0.5f), "NE_Gibs_Stn");
    in.owner_materials = std::vector<std::string>{"a", "b", "c"};
    EXPECT_EQ(debris_texture(in, bare, 0.1f), "c");  // k = rint(2 * -0.4) = -1: the last
    // With three names k is rint(2 * (u - 0.5)): 0.5 gives 0, the first name, and 0.9 gives
    // rint(0.8) = 1, the second.
    EXPECT_EQ(debris_texture(in, bare, 0.5f), "a");
    EXPECT_EQ(debris_texture(in, bare, 0.9f), "b");
}

TEST(EffectDraw, DebrisShapesAreConvexAndWoundOutward) {
    for (std::size_t corners : {4u, 6u, 8u, 12u, 18u}) {
        const auto& tris = debris_shape(corners);
        std::set<std::tuple<float, float, float>> distinct;
        for (const auto& t : tris)
            for (const auto& p : t) distinct.insert({p.x, p.y, p.z});
        EXPECT_EQ(distinct.size(), corners);
        // Euler's V - E + F = 2 with E = 3F / 2 gives F = 2V - 4, so 12 corners need 20 triangles.
        // A hole or a doubled face would change the count.
        EXPECT_EQ(tris.size(), 2 * corners - 4) << corners;  // a closed convex hull of triangles
        for (const auto& t : tris) {
            // The corner order decides which way n points. Wound outward, a face has no corner in
            // front of its plane; a reversed one would show positive distances.
            const glm::vec3 n = glm::cross(t[1] - t[0], t[2] - t[0]);
            for (const auto& [x, y, z] : distinct) EXPECT_LE(glm::dot(n, glm::vec3(x, y, z) - t[0]), 1e-4f) << corners;
        }
    }
}

TEST(EffectDraw, LightsAndCuesOverTheRun) {
    const auto trace = run(ten_seconds({test::light_emitter(), test::once_sound(), test::loop_sound(), EmitterBuilder(6)}), {}, {240});
    EXPECT_EQ(frames_with(trace, 0), 601u);  // lights, sounds and kind 6 draw nothing
    ASSERT_EQ(trace.lights.at(240).size(), 1u);
    const PointLight& l = trace.lights.at(240)[0];
    EXPECT_TRUE(near(l.position, {0, 0, 1.8f}));
    EXPECT_TRUE(near(l.colour, {0.6f, 0, 0.4f}));
    EXPECT_FLOAT_EQ(l.range, 2.0f);
    std::vector<std::pair<int, CueKind>> cues;
    for (const auto& [f, c] : trace.cues) cues.emplace_back(f, c.kind);
    // Phase 0.3 falls on frame 180 and the Once comes a frame later; the Loop starts right on
    // phase 0.5 and the Stop comes a frame after phase 0.7. A loop gives one cue at its start, not
    // one per frame.
    EXPECT_EQ(cues, (std::vector<std::pair<int, CueKind>>{{181, CueKind::Once}, {300, CueKind::Loop}, {421, CueKind::Stop}}));
}

// Turns the kept sprites and all cues into one comparable text. fmt writes a float with the
// shortest digits that read back to the same value, so even a last-bit difference shows. Of a
// chunk only the triangle count goes in.
std::string digest(const Trace& t) {
    std::string out;
    for (const auto& [f, sprites] : t.sprites)
        for (const auto& s : sprites)
            out += fmt::format("{} {} {} {} {} {} {} {} {}\n", f, s.texture, s.position.x, s.position.y, s.position.z,
                               s.extent[0], s.opacity, s.cycle, s.chunk.size());
    for (const auto& [f, c] : t.cues) out += fmt::format("cue {} {}\n", f, c.sound);
    return out;
}

TEST(EffectDraw, SameSeedSameFrames) {
    const auto every = ten_seconds({test::light_emitter(), test::once_sound(), test::single_sprite(3), test::trail_emitter(),
                                    test::fountain_emitter(), test::stream_emitter(), test::debris_emitter()});
    const std::set<int> keep{100, 250, 400, 550};
    auto moving = [](Instance& in, int f) { in.frame.position = {std::sin(f * 0.05f) * 20, 3.0f * f / 60, 0}; };
    const auto a = run(every, {.id = 11, .move = moving}, keep);
    const auto b = run(every, {.id = 11, .move = moving}, keep);
    const auto c = run(every, {.id = 12, .move = moving}, keep);
    EXPECT_EQ(digest(a), digest(b));
    EXPECT_EQ(a.counts, b.counts);
    EXPECT_NE(digest(a), digest(c));
}

// One step of a fresh instance is enough for a fountain, whose live particles follow from the
// phase and not from earlier frames.
std::size_t sprites_at(const test::FxidFixture& spec, std::uint8_t level, double now) {
    Instance in = spawn_effect_instance(effect_of(spec), Placement{}, 1, 0, false, 0, 5);
    std::vector<EffectSprite> out;
    step_effects(in, now, std::nullopt, false, level, out);
    return out.size();
}

TEST(EffectDraw, DetailLevelsThinAndHide) {
    const auto spec = ten_seconds({test::fountain_emitter().u(36, 32).u(40, 32).f(28, 1)});
    std::vector<std::size_t> counts;
    for (std::uint8_t level : {0, 1, 2, 3, 8}) counts.push_back(sprites_at(spec, level, 5000));
    EXPECT_EQ(counts[0], 1024u);
    // A random threshold decides which particles stay, about 2/3 at level 1 and 1/3 at level 2.
    // The standard deviation is sqrt(1024 * 2 / 9), about 15, so 60 allows four of them.
    EXPECT_NEAR(static_cast<double>(counts[1]), 1024 * 2.0 / 3, 60);
    EXPECT_NEAR(static_cast<double>(counts[2]), 1024 / 3.0, 60);
    EXPECT_EQ(counts[3], 0u);
    EXPECT_EQ(counts[4], 0u);
    // Class 3 keeps every particle at every level.
    const auto all = ten_seconds({test::fountain_emitter().u(36, 32).u(40, 32).f(28, 1)}, 0, 0x300);
    EXPECT_EQ(sprites_at(all, 3, 5000), 1024u);
    // Level 8 neither draws nor advances.
    Instance in = spawn_effect_instance(effect_of(spec), Placement{}, 1, 0, false, 0, 1);
    std::vector<EffectSprite> out;
    step_effects(in, 100, std::nullopt, false, kNotDrawn, out);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(in.updated);
}

TEST(EffectDraw, LightOnlyEffectsDrawWhenTheirLightIsSeen) {
    auto sprite = test::single_sprite(3).span(0, 1);
    sprite.spec.kind |= kEmitterLightBit;
    Instance in = spawn_effect_instance(effect_of(ten_seconds({sprite}, kFxLightOnly | kFxTemplateBit)), Placement{}, 1, 0, false, 0, 1);
    std::vector<EffectSprite> out;
    step_effects(in, 100, std::nullopt, false, 0, out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(in.updated);  // advanced all the same
    // The same instance with its light in view now gives the sprite held back before, marked by
    // the emitter's light bit and the template's own bit.
    step_effects(in, 200, std::nullopt, true, 0, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].light, 1);
    EXPECT_EQ(out[0].template_bit, 1);
}

TEST(EffectDraw, SpritesThatFadeOutAreSwappedAway) {
    // Three particles kept, emitted faster than the frames: the newest is drawn at life 0 with
    // opacity 0 and the oldest takes its place.
    const auto spec = ten_seconds({test::stream_emitter().u(36, 3).f(24, 0.001f).f(28, 0.001f).f(4, 0).f(8, 1)});
    const auto trace = run(spec, {}, {120});
    const auto& s = trace.sprites.at(120);
    ASSERT_EQ(s.size(), 2u);
    // The list starts as 0, 1/3, 2/3. Dropping the first by putting the last in its place leaves
    // 2/3, 1/3, so the newest-first order does not survive a removal.
    EXPECT_NEAR(s[0].opacity, 2.0f / 3, 1e-5);
    EXPECT_NEAR(s[1].opacity, 1.0f / 3, 1e-5);
}

TEST(EffectDraw, FacingTypes) {
    Instance in;
    const glm::vec3 up(0, 0, 1);
    EXPECT_EQ(face_effect_sprite(in, 1, {}, {}, up, std::nullopt).result, Facing::AsBuilt);
    EXPECT_EQ(face_effect_sprite(in, 5, {}, {}, up, glm::vec3(0, 50, 0)).result, Facing::AsBuilt);
    // The eye lies straight along the direction, which leaves no axis at right angles to both, so
    // the sprite is hidden.
    EXPECT_EQ(face_effect_sprite(in, 1, {}, {}, up, glm::vec3(0, 0, 50)).result, Facing::Hidden);
    EXPECT_EQ(face_effect_sprite(in, 0, {}, {}, up, glm::vec3(0, 0, 50)).result, Facing::Hidden);
    const auto beam = face_effect_sprite(in, 1, {}, {}, 2.0f * up, glm::vec3(0, 50, 0));
    ASSERT_EQ(beam.result, Facing::Faced);
    EXPECT_EQ(beam.axes.u, glm::vec4(0, 0, 1, 0));
    EXPECT_EQ(beam.axes.v, glm::vec4(-1, 0, 0, 0));
    EXPECT_EQ(beam.axes.reach, 2.0f);
    const auto turned = face_effect_sprite(in, 0, {}, {}, up, glm::vec3(0, 50, 30));
    ASSERT_EQ(turned.result, Facing::Faced);
    EXPECT_EQ(turned.axes.u, glm::vec4(-1, 0, 0, 0));
    EXPECT_EQ(turned.axes.v, glm::vec4(0, 0, 1, 0));
    in.frame.axes[2] = glm::vec3(0.0f);
    EXPECT_EQ(face_effect_sprite(in, 0, {}, {}, up, glm::vec3(0, 50, 0)).result, Facing::AsBuilt);
}

TEST(EffectDraw, AbsurdRecordsStayWithinTheCaps) {
    // Every parameter word of every kind filled with one value, the spans kept open.
    const std::uint32_t fills[] = {0xFFFFFFFFu, std::bit_cast<std::uint32_t>(1e30f), std::bit_cast<std::uint32_t>(-1e30f),
                                   std::bit_cast<std::uint32_t>(1e-30f)};
    constexpr std::size_t span_at[] = {0, 8, 8, 32, 32, 12, 0, 20, 16, 32, 20};
    constexpr std::size_t name_at[] = {0, 0, 84, 136, 136, 48, 0, 144, 184, 136, 144};
    // As floats the fills are a NaN, two huge values of either sign and a tiny one; read as
    // counts, all four are very large.
    for (std::uint32_t fill : fills) {
        std::vector<test::EmitterFixture> emitters;
        for (std::uint32_t kind = 1; kind <= 10; ++kind) {
            EmitterBuilder b(kind, "x");
            // The first word, the 64-byte name and the span are left alone: with a closed span the
            // emitters would draw nothing and the caps would go untried.
            for (std::size_t at = 4; at + 4 <= test::fxid_record_length(kind); at += 4) {
                const bool in_name = name_at[kind] != 0 && at >= name_at[kind] && at < name_at[kind] + 64;
                if (!in_name && at != span_at[kind] && at != span_at[kind] + 4) b.u(at, fill);
            }
            if (kind != 6) b.span(0, 1);
            emitters.push_back(b);
        }
        Instance in = spawn_effect_instance(effect_of(ten_seconds(emitters)), Placement{}, 1, 0, false, 0, 3);
        for (const auto& b : in.bursts) EXPECT_LE(b.out.size(), kMaxGenerations);
        std::vector<EffectSprite> out;
        std::vector<PointLight> lights;
        // Frames, then a long pause.
        for (double now : {0.0, 16.0, 33.0, 50.0, 9000.0}) {
            in.frame.position = {static_cast<float>(now), 0, 0};
            out.clear();
            step_effects(in, now, glm::vec3(1, 2, 3), true, 0, out);
            // Leaves room for one sprite each from kinds 3, 4 and 9 and up to kMaxBurstParticles
            // each from kinds 5, 7, 8 and 10.
            EXPECT_LE(out.size(), 4 * kMaxBurstParticles + 3) << std::hex << fill;
            for (const auto& s : in.streams) EXPECT_LE(s.ring.size(), kMaxStreamRing);
            effect_sound_cues(in, now);
            effect_lights(in, now, lights);
            effect_detail_level(in, now, glm::vec3(0, 100, 0), 10, 1000);
        }
    }
}

}  // namespace
}  // namespace halvore::sim

namespace halvore::sim {
namespace {

TEST(EffectDraw, GeneratorSkipEqualsItsSteps) {
    // Short and long runs, each power of two's table alone and mixed, from states of one bit and of many.
    const std::vector<std::uint32_t> counts{0, 1, 2, 7, 31, 32, 39, 56, 112, 255, 1024, 13312, 65535, 65536, 200001};
    for (const std::uint32_t word : {1u, 0x80000000u, 0x00010000u, 0x9E3779B9u, 0xFFFFFFFFu}) {
        for (const std::uint32_t n : counts) {
            Rng16 stepped = rng16_from(word);
            // The plain loop is the reference: the skip must land on the same state in both
            // halves, and a count of 0 must change nothing.
            for (std::uint32_t i = 0; i < n; ++i) rng16_step(stepped);
            EXPECT_EQ(rng16_skip(rng16_from(word), n), stepped) << fmt::format("{:#x} after {}", word, n);
        }
    }
}

TEST(EffectPoints, JitterEveryPeriodPoints) {
    const std::vector<glm::vec3> points{{2, 4, 8}, {1, 1, 1}, {10, 20, 30}, {4, 4, 4}};
    // With draws of 0 a coordinate c becomes c - 0.5c = 0.5c, and the scale of 2 brings it back to
    // c, so the points return unchanged.
    Rng16 zero{0, 0};
    // From (0, 0) every draw is 0: each coordinate moves by half of itself before the scale.
    const auto flat = jittered_points(points, 3, 2.0f, zero);
    EXPECT_EQ(flat[0], glm::vec3(2, 4, 8));
    EXPECT_EQ(flat[2], glm::vec3(10, 20, 30));

    Rng16 state{1, 0};
    Rng16 copy = state;
    // Declarators are evaluated from left to right, which ties the draws to x, y and z in that
    // order; as arguments of one call their order would be open.
    const std::uint16_t o = rng16_step(copy), u = rng16_step(copy), w = rng16_step(copy);
    const std::uint16_t o2 = rng16_step(copy);
    rng16_step(copy);
    rng16_step(copy);
    const auto out = jittered_points(points, 3, 1.0f, state);
    // The jitter is relative to the coordinate: r = 0 gives 0.5c, r = 0x8000 gives c. Results are
    // compared exactly, so rearranging this arithmetic may break the test by a rounding.
    const auto moved = [](float c, std::uint16_t r) { return c + (static_cast<float>(r) * 0x1p-16f * c + -0.5f * c); };
    EXPECT_EQ(out[0], glm::vec3(moved(2, o), moved(4, u), moved(8, w)));
    EXPECT_EQ(out[2], glm::vec3(moved(10, o), moved(20, u), moved(30, w)));  // points 1 and 2 reuse the jitter
    EXPECT_EQ(out[3].x, moved(4, o2));                                        // point 3 draws again
    EXPECT_EQ(state, copy);  // two jitters of three draws each

    Rng16 each{1, 0}, every{1, 0};
    EXPECT_EQ(jittered_points(points, 0, 1.0f, each), jittered_points(points, 1, 1.0f, every));  // 0 counts as 1
    EXPECT_EQ(each, every);
}

TEST(EffectMeshes, ShadeByTiltInTheFrame) {
    const std::vector<glm::vec3> positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}};
    const std::vector<glm::vec2> uv{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5f, 0.5f}};
    const std::vector<std::array<std::uint16_t, 3>> triangles{{0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {0, 1, 9}};
    const std::array<glm::vec3, 3> axes{glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)};
    const auto place = [](std::size_t c) { return glm::vec3(static_cast<float>(c), 0, 5); };
    const auto out = shaded_mesh_triangles(triangles, positions, uv, axes, place);
    ASSERT_EQ(out.size(), 3u);  // the last names a corner past the mesh
    EXPECT_FLOAT_EQ(out[0].shade, 1.0f);  // flat
    EXPECT_FLOAT_EQ(out[1].shade, 0.6f);  // upright
    EXPECT_FLOAT_EQ(out[2].shade, 0.6f);  // no area
    EXPECT_EQ(out[1].uv[2], glm::vec2(1, 1));
    EXPECT_EQ(out[1].corners[2], glm::vec3(3, 0, 5));
    // Turned on its side by the frame, the flat triangle stands upright.
    const std::array<glm::vec3, 3> side{glm::vec3(1, 0, 0), glm::vec3(0, 0, 1), glm::vec3(0, -1, 0)};
    // These axes send the mesh's z to (0, -1, 0), so the first triangle's normal lies level and
    // its shade falls from 1 to 0.6.
    EXPECT_FLOAT_EQ(shaded_mesh_triangles(triangles, positions, uv, side, place)[0].shade, 0.6f);
}

}  // namespace
}  // namespace halvore::sim
