#include "sim/sky.hpp"

#include <bit>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "tests/support/sky_writer.hpp"

namespace halvore::sim {
namespace {

using test::SkyFixture;
using test::SkyFixtureKeyframe;
using test::SkyFixtureSection;

Atmosphere read(const SkyFixture& fixture) {
    const auto bytes = test::write_sky(fixture);
    auto atmosphere = formats::read_atmosphere(bytes, "sky.ske");
    EXPECT_TRUE(atmosphere.has_value());
    return atmosphere.value_or(Atmosphere{});
}

// Slot j holds (j, j + 1, j + 2, j + 3) plus `level`; entries 5 and 6 hold the two fog floats.
std::vector<std::array<std::uint8_t, 4>> slots(std::uint8_t level, float fog_start, float fog_end) {
    std::vector<std::array<std::uint8_t, 4>> out(22);
    for (std::size_t j = 0; j < 22; ++j) {
        for (std::size_t c = 0; c < 4; ++c) out[j][c] = static_cast<std::uint8_t>(level + j + c);
    }
    for (auto [entry, value] : {std::pair{5, fog_start}, std::pair{6, fog_end}}) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        for (std::size_t c = 0; c < 4; ++c) out[entry][c] = static_cast<std::uint8_t>(bits >> (8 * c));
    }
    return out;
}

// Keyframe number n of the day fixture: its level, fog and precipitation follow n.
SkyFixtureKeyframe day_keyframe(int n, std::uint32_t kind, std::uint32_t hours, std::uint32_t event,
                                std::string name = "sky") {
    SkyFixtureKeyframe k;
    k.kind = kind;
    k.hours = hours;
    k.event = event;
    k.slots = slots(static_cast<std::uint8_t>(20 * n), 1.0f + n, 10.0f + n);
    k.strings[0] = std::move(name);
    k.values = {0.5f * n, -0.25f * n, 1.0f + 0.5f * n, 0.125f * n};
    if (kind == 3) k.effects = {"spark"};
    return k;
}

// Two sections (6 h and 2 h) with keyframes k0..k6 of every kind; section 0's are stored out of
// time order. Keyframe times squeeze the 24-hour clock onto the section: k1's 08:00 is 7200 s into
// the 6-hour section. The clock's 0 lies at 04:00 of section 0, 3600 s into the cycle.
//   k0 00:00 (0)     sun up        k4 06:00 (1800) bodies down
//   k1 08:00 (7200)  rain on       k5 12:00 (3600) moon up
//   k2 12:00 (10800) snow off      k6 18:00 (5400) snow on
//   k3 20:00 (18000) rain off
// Cycle positions: k0 0, k1 7200, k2 10800, k3 18000, k4 23400, k5 25200, k6 27000; total 28800.
SkyFixture day_fixture() {
    SkyFixture sky;
    SkyFixtureSection s0{.hours = 6};
    s0.keyframes = {day_keyframe(2, 3, 12, 6), day_keyframe(0, 1, 0, 0, "sun"), day_keyframe(3, 2, 20, 4),
                    day_keyframe(1, 2, 8, 3)};
    SkyFixtureSection s1{.hours = 2};
    s1.keyframes = {day_keyframe(4, 2, 6, 1), day_keyframe(5, 1, 12, 0, "moon"), day_keyframe(6, 3, 18, 5)};
    sky.sections = {s0, s1};
    sky.trailer[3] = 4;  // start hours
    return sky;
}

// Index in the atmosphere's keyframes (file order) of day keyframe k0..k6.
constexpr std::array<std::size_t, 7> kStored{1, 3, 0, 2, 4, 5, 6};

float byte_at(const formats::AtmosphereKeyframe& k, std::size_t entry, std::size_t c) {
    return k.slots[entry][c];
}
float mix(float a, float b, float f) { return (a + (b - a) * f); }

void expect_between(const SkySample& s, const formats::AtmosphereKeyframe& p, const formats::AtmosphereKeyframe& n,
                    float f) {
    const auto channel = [&](std::size_t entry, std::size_t c) {
        return mix(byte_at(p, entry, c), byte_at(n, entry, c), f) / 255.0f;
    };
    const auto fog = [&](std::size_t entry) {
        const auto value = [&](const formats::AtmosphereKeyframe& k) {
            return std::bit_cast<float>(std::uint32_t{k.slots[entry][0]} | std::uint32_t{k.slots[entry][1]} << 8 |
                                        std::uint32_t{k.slots[entry][2]} << 16 | std::uint32_t{k.slots[entry][3]} << 24);
        };
        return 700.0f * mix(value(p), value(n), f);
    };
    ASSERT_EQ(s.present, 1u);
    EXPECT_FLOAT_EQ(s.low_colours[0].r, channel(2, 2));
    EXPECT_FLOAT_EQ(s.middle_colours[1].g, channel(10, 1));
    EXPECT_FLOAT_EQ(s.high_alphas[3], channel(13, 3));
    EXPECT_FLOAT_EQ(s.fog_start, fog(5));
    EXPECT_FLOAT_EQ(s.fog_end, fog(6));
    EXPECT_FLOAT_EQ(s.fog_colour.r, channel(20, 2));  // kind-1 keyframes derive entries 20 and 21
    EXPECT_FLOAT_EQ(s.ambient_colour.b, channel(21, 0));
    EXPECT_FLOAT_EQ(s.sun_colour.r, channel(19, 2));
    EXPECT_FLOAT_EQ(s.light_colour.r, channel(19, 2) * mix(p.light_strength, n.light_strength, f));
    EXPECT_FLOAT_EQ(s.body_tint[0], channel(17, 3));
    EXPECT_FLOAT_EQ(s.extra_b, mix(p.extra_b, n.extra_b, f));
    EXPECT_FLOAT_EQ(s.precipitation, mix(p.precipitation, n.precipitation, f));
}

TEST(SkyCycle, SamplesOverADayMatchTheKeyframesAround) {
    const Atmosphere atm = read(day_fixture());
    EXPECT_EQ(cycle_time(atm, 0.0), 3600.0);
    struct Case {
        double t;
        std::uint64_t section;
        double seconds;
        int prev, next;
        float f;
    };
    const Case cases[] = {
        {0, 0, 3600, 0, 1, 0.5f},
        {5400, 0, 9000, 1, 2, 0.5f},
        {14400, 0, 18000, 3, 0, 0.0f},       // exactly at the last keyframe
        {16200, 0, 19800, 3, 0, 0.5f},       // after the last: towards the first, one section on
        {18000, 1, 0, 6, 4, 0.5f},           // before the first: from the last, one section back
        {19350, 1, 1350, 6, 4, 0.875f},
        {22500, 1, 4500, 5, 6, 0.5f},
        {25200, 0, 0, 0, 1, 0.0f},           // the cycle wraps
        {-7200, 1, 3600, 5, 6, 0.0f},        // before the clock's start
        {34200, 0, 9000, 1, 2, 0.5f},        // second cycle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const SkyPlace place = sky_section_at(atm, c.t);
        EXPECT_EQ(place.section, c.section);
        EXPECT_EQ(place.seconds, c.seconds);
        expect_between(sample_sky(atm, place.section, place.seconds), atm.keyframes[kStored[c.prev]],
                       atm.keyframes[kStored[c.next]], c.f);
    }
}

TEST(SkyCycle, RainAndSnowFollowTheirEventsAndTheFirstCycleStartsOff) {
    const Atmosphere atm = read(day_fixture());
    const std::optional<std::size_t> none;
    struct Case {
        double t;
        std::optional<std::size_t> rain, snow;
    };
    const Case cases[] = {
        {0, none, none},            // nothing has happened yet in the first cycle
        {5400, kStored[1], none},   // rain on; snow's off event is still to come
        {14400, none, none},        // rain off at that very second
        {23850, none, kStored[6]},  // snow on late in the cycle
        {28800, none, kStored[6]},  // second cycle: snow carried over, rain's last event was off
        {34200, kStored[1], kStored[6]},
        {36000, kStored[1], none},  // snow off again at 10800
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(sky_slots_at(atm, c.t, kSkyRain), c.rain);
        EXPECT_EQ(sky_slots_at(atm, c.t, kSkySnow), c.snow);
        EXPECT_EQ(sky_slots_at(atm, c.t, kSkyStorm), none);
    }
}

TEST(SkyCycle, EventsComeSectionBySectionInTimeOrder) {
    const Atmosphere atm = read(day_fixture());
    const auto events = sky_keyframe_order(atm);
    ASSERT_EQ(events.size(), 7u);
    const std::array<std::pair<std::uint8_t, std::uint8_t>, 7> expected{
        {{kSkyBodies, 1}, {kSkyRain, 1}, {kSkySnow, 0}, {kSkyRain, 0}, {kSkyBodies, 0}, {kSkyBodies, 1}, {kSkySnow, 1}}};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].keyframe, kStored[i]);
        EXPECT_EQ(std::pair(events[i].layer, events[i].on), expected[i]);
    }
    EXPECT_EQ(events[1].start, 7200.0);
    EXPECT_EQ(events[6].section, 1u);
    EXPECT_EQ(events[6].start, 5400.0);

    // Codes 2, 7 and 10 and above make no event.
    Atmosphere copy = atm;
    const std::array<int, 12> layer_of{0, 0, -1, 1, 1, 2, 2, -1, 3, 3, -1, -1};
    for (std::uint32_t code = 0; code < layer_of.size(); ++code) {
        copy.keyframes[0].event = code;
        const auto e = keyframe_event(copy, 0);
        ASSERT_EQ(e.has_value(), layer_of[code] >= 0) << code;
        if (e) {
            EXPECT_EQ(e->layer, layer_of[code]) << code;
        }
    }
    EXPECT_FALSE(keyframe_event(copy, 99));
}

TEST(SkyCycle, SunAndMoonArcs) {
    const Atmosphere atm = read(day_fixture());
    // The sun's down event lies in the next section; the moon's lies in the next cycle, so the moon
    // takes the sun's length.
    EXPECT_EQ(body_arc_duration(atm, 0, 0.0), std::optional<double>(21600.0 + 1800.0));
    EXPECT_EQ(body_arc_duration(atm, 1, 3600.0), std::nullopt);
    const auto arcs = body_arcs(atm);
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_FALSE(arcs[0].moon);
    EXPECT_TRUE(arcs[1].moon);
    EXPECT_EQ(arcs[1].section, 1u);
    EXPECT_EQ(arcs[1].duration, 23400.0);

    struct Case {
        double t;
        std::vector<std::pair<std::uint8_t, float>> up;
    };
    const Case cases[] = {
        {0, {{0, 3600.0f / 23400.0f}}},
        {19800, {}},  // the sun set at 23400; the moon has not risen yet in this first cycle
        {22500, {{1, 900.0f / 23400.0f}}},
        {28800, {{0, 3600.0f / 23400.0f}, {1, 7200.0f / 23400.0f}}},  // the moon is still up from before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const auto bodies = sky_layers_at(atm, c.t);
        ASSERT_EQ(bodies.size(), c.up.size());
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            EXPECT_EQ(bodies[i].kind, c.up[i].first);
            EXPECT_FLOAT_EQ(bodies[i].fraction, c.up[i].second);
        }
        EXPECT_EQ(sky_layer_flags_at(atm, c.t).size(), c.up.size());
    }
}

TEST(SkyCycle, OneKeyframeGivesItsOwnValuesWithEveryEntryInItsPlace) {
    SkyFixture sky;
    SkyFixtureSection s{.hours = 24};
    SkyFixtureKeyframe k{.kind = 2, .hours = 6};
    k.slots = slots(0, 2.0f, 3.0f);
    k.values = {1.5f, 2.5f, 0.5f, 0.25f};
    s.keyframes = {k};
    sky.sections = {s};
    const Atmosphere atm = read(sky);
    for (double t : {0.0, 21600.0, 50000.0}) {
        const SkySample x = sample_sky(atm, 0, t);
        const auto rgb = [](int entry) { return glm::vec3(entry + 2, entry + 1, entry) / 255.0f; };
        EXPECT_EQ(x.low_colours, (std::array{rgb(2), rgb(3), rgb(1), rgb(4)}));
        EXPECT_EQ(x.middle_colours, (std::array{rgb(7), rgb(10), rgb(8), rgb(9)}));
        EXPECT_EQ(x.high_colours, (std::array{rgb(11), rgb(14), rgb(12), rgb(13)}));
        EXPECT_EQ(x.low_alphas, (std::array{5 / 255.0f, 6 / 255.0f, 4 / 255.0f, 7 / 255.0f}));
        EXPECT_EQ(x.dome_tint, glm::vec4(rgb(18), 21 / 255.0f));
        EXPECT_EQ(x.zenith_colour, glm::vec4(rgb(15), 18 / 255.0f));
        EXPECT_EQ(x.fog_start, 1400.0f);
        EXPECT_EQ(x.fog_end, 2100.0f);
        EXPECT_EQ(x.fog_colour, rgb(20));
        EXPECT_EQ(x.sun_colour, rgb(19));
        EXPECT_EQ(x.light_colour, rgb(19) * 0.5f);
        EXPECT_EQ(x.body_tint, glm::vec4(20, 19, 18, 17) / 255.0f);
        EXPECT_EQ(x.ambient_colour, rgb(21));
        EXPECT_EQ(x.extra_a, 1.5f);
        EXPECT_EQ(x.precipitation, 0.25f);
    }
}

TEST(SkyCycle, KeyframesAtOneTimeKeepTheirStoredOrder) {
    SkyFixture sky;
    SkyFixtureSection s{.hours = 24};
    s.keyframes = {day_keyframe(1, 2, 12, 2), day_keyframe(0, 2, 6, 2), day_keyframe(2, 2, 6, 2)};
    sky.sections = {s};
    const Atmosphere atm = read(sky);
    EXPECT_EQ(sorted_keyframes_of(atm, 0), (std::vector<std::size_t>{1, 2, 0}));
    EXPECT_EQ(keyframes_in_slot(atm, 0), (std::vector<std::size_t>{0, 1, 2}));
    // From 06:00 on, the later of the two (in stored order) leads towards 12:00.
    const SkySample x = sample_sky(atm, 0, 21600.0);
    EXPECT_EQ(x.precipitation, 0.25f);
}

TEST(SkyCycle, EmptyCyclesAndSectionsWithoutKeyframes) {
    // No sections and a file too short for the first record's length: a cycle of length 0.
    const Atmosphere bare = read(SkyFixture{});
    EXPECT_EQ(sky_section_at(bare, 1234.0).section, 0u);
    EXPECT_EQ(sky_section_at(bare, 1234.0).seconds, 0.0);
    EXPECT_EQ(sky_slots_at(bare, 1234.0, kSkyRain), std::nullopt);
    EXPECT_EQ(sample_sky(bare, 0, 0.0).present, 0u);
    EXPECT_TRUE(sky_layers_at(bare, 5.0).empty());

    // Without its section list, the cycle is the length the first record stores (6 h).
    Atmosphere headless = read(day_fixture());
    headless.sections.clear();
    EXPECT_EQ(sky_section_seconds(headless, 0), 21600u);
    EXPECT_EQ(sky_section_at(headless, 25000.0).seconds, std::fmod(25000.0 + 3600.0, 21600.0));

    const Atmosphere atm = read(day_fixture());
    EXPECT_EQ(sample_sky(atm, 7, 0.0).present, 0u);
}

TEST(SkyCycle, DamagedTimesGiveBoundedAnswers) {
    Atmosphere atm = read(day_fixture());
    // A NaN time finds no keyframe after it and takes the last one's values, not NaN.
    const SkyPlace nan_place = sky_section_at(atm, std::nan(""));
    EXPECT_EQ(nan_place.section, 1u);
    const SkySample nan_sample = sample_sky(atm, 0, std::nan(""));
    EXPECT_EQ(nan_sample.precipitation, atm.keyframes[kStored[3]].precipitation);
    EXPECT_EQ(sky_slots_at(atm, std::nan(""), kSkyRain), std::nullopt);

    atm.keyframes[0].hours = 0xFFFFFFFFu;
    atm.sections[0].hours = 0xFFFFFFFFu;
    // (2^32 - 1) h of 3600 s scaled onto a section of the same length: the exact product does not fit.
    const double t = keyframe_seconds(atm, atm.keyframes[0]);
    EXPECT_GT(t, 1e13);
    EXPECT_TRUE(sample_sky(atm, 0, 5.0).present);
    EXPECT_TRUE(std::isfinite(sky_section_at(atm, 1e9).seconds));
}

// ---- Dome and bodies ----

SkySample coloured_sample() {
    SkySample s;
    s.present = 1;
    for (int q = 0; q < 4; ++q) {
        s.low_colours[q] = glm::vec3(0.1f * q, 0.0f, 0.2f);
        s.middle_colours[q] = glm::vec3(0.0f, 0.1f * q, 0.3f);
        s.high_colours[q] = glm::vec3(0.25f * q, 0.5f, 0.0f);
        s.low_alphas[q] = 0.25f * q;
        s.high_alphas[q] = 0.5f;
    }
    s.zenith_colour = {0.9f, 0.8f, 0.7f, 0.6f};
    s.light_colour = {0.4f, 0.4f, 0.2f};
    s.ambient_colour = {0.1f, 0.2f, 0.3f};
    s.body_tint = {1.0f, 0.2f, 0.4f, 0.6f};
    return s;
}

TEST(SkyDome, MeshHasItsRingsAndFan) {
    const auto v = sky_dome_vertices();
    EXPECT_EQ(v[0], glm::vec3(0, 0, 10000));
    EXPECT_EQ(v[1], glm::vec3(0, 5341.006f, 9579.656f));
    EXPECT_NEAR(v[1 + 64 + 4].x, 24142.13f, 0.01f);  // ring 5, a quarter turn towards +x
    EXPECT_NEAR(v[1 + 64 + 4].y, 0.0f, 0.01f);
    EXPECT_EQ(v[80].z, 0.00390625f);
    const auto idx = sky_dome_indices();
    EXPECT_EQ((std::array{idx[0], idx[1], idx[2]}), (std::array<std::uint32_t, 3>{0, 2, 1}));
    EXPECT_EQ((std::array{idx[45], idx[46], idx[47]}), (std::array<std::uint32_t, 3>{0, 1, 16}));
    EXPECT_EQ((std::array{idx[48], idx[49], idx[50], idx[51], idx[52], idx[53]}),
              (std::array<std::uint32_t, 6>{1, 2, 17, 2, 18, 17}));
    EXPECT_EQ((std::array{idx[429], idx[430], idx[431]}), (std::array<std::uint32_t, 3>{49, 65, 80}));
}

TEST(SkyDome, VertexColoursAndTheHorizonByYaw) {
    const SkySample s = coloured_sample();
    const glm::vec3 horizon{0.3f, 0.2f, 0.1f};
    const DomeColours c = dome_vertex_colours(s, horizon);
    EXPECT_EQ(c[0], s.zenith_colour);
    EXPECT_EQ(c[16], s.zenith_colour);
    EXPECT_EQ(c[17 + 2], glm::vec4(s.high_colours[0] + (s.high_colours[1] - s.high_colours[0]) * 0.5f, 0.5f));
    EXPECT_EQ(c[49 + 15], glm::vec4(s.low_colours[3] + (s.low_colours[0] - s.low_colours[3]) * 0.75f,
                                    s.low_alphas[3] + (s.low_alphas[0] - s.low_alphas[3]) * 0.75f));
    EXPECT_EQ(c[80], glm::vec4(horizon, 1.0f));

    constexpr float pi = std::numbers::pi_v<float>;
    struct Case {
        float yaw;
        glm::vec3 horizon;
    };
    const Case cases[] = {
        {0.0f, s.low_colours[0]},        // looking along +y: compass 0
        {pi / 2, s.low_colours[1]},      // exactly at a boundary: that quadrant, fraction 0
        {pi, s.low_colours[2]},
        {-pi / 2, s.low_colours[3]},
        {pi / 4, s.low_colours[0] + (s.low_colours[1] - s.low_colours[0]) * 0.5f},
        {std::nanf(""), s.low_colours[2]},  // NaN counts as degree 0
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.yaw);
        const auto frame = sky_light_at_angle(s, k.yaw, std::nullopt, {0, 1, 0}, false, true);
        EXPECT_EQ(frame.horizon_colour, k.horizon);
        EXPECT_EQ(frame.dome[70], glm::vec4(k.horizon, 1.0f));
    }
}

TEST(SkyDome, LightAmbientAndGlare) {
    SkySample s = coloured_sample();
    const auto dark = sky_light_at_angle(s, 0.0f, std::nullopt, {0, 1, 0}, false, true);
    EXPECT_EQ(dark.light_colour, glm::vec3(0));
    EXPECT_EQ(dark.ambient_colour, glm::vec3(0));
    EXPECT_FALSE(dark.glare_applied);

    struct Case {
        glm::vec3 sun, view;
        bool infrared, allowed;
        float factor;
        bool glare;
    };
    const Case cases[] = {
        {{0, 0, 1}, {0, 0, 5}, false, true, 5.0f, true},  // straight at a high, bright sun
        {{0, 0, 1}, {0, 0, 1}, false, false, 1.0f, false},
        {{0, 0, 1}, {0, 0, 1}, true, true, 1.0f, false},
        {{0, 0, 1}, {0, 0, 0}, false, true, 1.0f, true},  // no view direction: no glare
        {{0, 0.8660254f, 0.5f}, {0, 0.8660254f, 0.5f}, false, true, 1.0f, true},  // 30 degrees up
    };
    for (const Case& k : cases) {
        const auto frame = sky_light_at_angle(s, 0.0f, k.sun, k.view, k.infrared, k.allowed);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(frame.light_colour[c], s.light_colour[c] * k.factor, 1e-6f);
        EXPECT_EQ(frame.ambient_colour, s.ambient_colour);
        EXPECT_EQ(frame.glare_applied, k.glare);
    }
    EXPECT_FLOAT_EQ(sun_glare_factor({0, 1, 0}, {0, 1, 0}), 1.0f);
    EXPECT_EQ(sun_glare_factor({0, 1, 0}, {1, 0, 0}), 0.0f);
    EXPECT_EQ(sun_glare_factor({std::nanf(""), 1, 0}, {0, 1, 0}), 0.0f);
    EXPECT_EQ(sun_elevation_factor(0.5f), 0.0f);
    EXPECT_EQ(sun_elevation_factor(0.9f), 1.0f);
    EXPECT_EQ(sun_elevation_factor(std::nanf("")), 0.0f);
}

TEST(SkyDome, InfraredShowsGreyAsGreen) {
    EXPECT_EQ(infrared_grey({1, 1, 1}), 1.0f);  // 7 times brighter, held at 255
    EXPECT_EQ(infrared_grey({10 / 255.0f, 20 / 255.0f, 0}), 69 / 255.0f);
    EXPECT_EQ(infrared_grey({-1, std::nanf(""), 0}), 0.0f);
    const SkySample s = coloured_sample();
    const auto frame = sky_light_at_angle(s, 0.0f, std::nullopt, {0, 1, 0}, true, true);
    const float grey = infrared_grey(s.low_colours[0]);
    EXPECT_EQ(frame.horizon_colour, glm::vec3(0, grey, 0));
    EXPECT_EQ(frame.dome[0], glm::vec4(0, infrared_grey(glm::vec3(s.zenith_colour)), 0, s.zenith_colour.a));
    EXPECT_EQ(frame.dome[80], glm::vec4(0, grey, 0, 1));
    EXPECT_EQ(sky_light_colour(s, false), glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
    EXPECT_EQ(sky_light_colour(s, true), glm::vec4(0, infrared_grey({0.2f, 0.4f, 0.6f}), 0, 1.0f));
}

TEST(SkyDome, LayerTexturesByNameAndKind) {
    Atmosphere atm;
    EXPECT_EQ(sky_layer_kind(atm, "nebula"), std::nullopt);
    atm.strings = {"neb", "stars", "clouds", "sun", "moon", "flare", "flare2"};
    EXPECT_EQ(sky_layer_kind(atm, "nebula"), "neb");
    EXPECT_EQ(sky_layer_kind(atm, "flare2"), "flare2");
    EXPECT_EQ(sky_layer_kind(atm, "snow"), std::nullopt);
    EXPECT_EQ(sky_layer_kind(atm, "Sun"), std::nullopt);
    EXPECT_EQ(sky_layer_text(atm, 0), "sun");
    EXPECT_EQ(sky_layer_text(atm, 3), "flare2");
    EXPECT_EQ(sky_layer_text(atm, 4), std::nullopt);
}

TEST(SkyDome, SpritesKeepTheirPixelSize) {
    ViewFrame view{.fov = std::numbers::pi_v<float> / 2, .height = 600, .width = 800};
    // 300 pixels per world unit at depth 1, so a tenth of a unit per pixel at depth 30.
    const glm::vec3 p = project_sky_body(view, {0, 30, 0}, 10, 20);
    EXPECT_NEAR(p.x, -2.0f, 1e-5f);
    EXPECT_EQ(p.y, 30.0f);
    EXPECT_NEAR(p.z, 1.0f, 1e-5f);
    view.height = 0;
    EXPECT_EQ(project_sky_body(view, {0, 30, 0}, 10, 20), glm::vec3(0, 30, 0));
}

}  // namespace
}  // namespace halvore::sim
