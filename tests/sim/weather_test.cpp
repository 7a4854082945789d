#include "sim/weather.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "tests/support/sky_writer.hpp"

namespace halvore::sim {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Looking along +y with z up: a box 50 high (tan 45 degrees) and about 86.6 wide.
ViewFrame wide_view() { return ViewFrame{.fov = kPi / 2, .height = 600, .width = 800}; }

bool in_box(const WeatherParticles& c, glm::vec3 p) {
    return p.y >= 2 && p.y <= 50 && std::abs(p.x) <= c.half_width && std::abs(p.z) <= c.half_height;
}

TEST(Weather, FirstStepPlacesTheCloudWithoutMovingIt) {
    WeatherParticles rain = new_weather_particles(kWeatherRain);
    EXPECT_EQ(rain.seed, 3u);
    step_weather(rain, kWeatherRain, 1000.0, wide_view(), 0.5f);
    EXPECT_TRUE(rain.started);
    EXPECT_EQ(rain.last_ms, 1000.0);
    EXPECT_EQ(rain.configured, 1u);
    EXPECT_EQ(rain.half_height, 50.0f);
    EXPECT_NEAR(rain.half_width, 86.60254f, 1e-3f);
    ASSERT_EQ(rain.positions.size(), 500u);
    EXPECT_EQ(rain.previous, rain.positions);
    for (const auto& p : rain.positions) EXPECT_TRUE(in_box(rain, p));
    // The first placement takes the values 48, 7196 and 9294 of the rand sequence from seed 3.
    const glm::vec3 first = rain.positions[0];
    EXPECT_FLOAT_EQ(first.y, 2.0f + 48.0f * (48 / 32767.0f));
    EXPECT_FLOAT_EQ(first.z, 100.0f * (7196 / 32767.0f) - 50.0f);
    EXPECT_FLOAT_EQ(first.x, 2 * rain.half_width * (9294 / 32767.0f) - rain.half_width);

    // A reset replays the same sequence.
    WeatherParticles again = new_weather_particles(kWeatherRain);
    step_weather(again, kWeatherRain, 5.0, wide_view(), 0.5f);
    EXPECT_EQ(again.positions, rain.positions);
    WeatherParticles one = new_weather_particles(kWeatherRain);
    step_weather(one, kWeatherRain, 0.0, wide_view(), 0.001f);
    EXPECT_EQ(one.seed, 2756632324u);  // three rand steps from 3
}

TEST(Weather, CountFollowsThePrecipitationWithinTheCap) {
    // A narrow view (tan = 0.1, square) has a box of 48 x 10 x 10: 2.48 % of the full area.
    const ViewFrame narrow{.fov = 2 * std::atan(0.1f), .height = 400, .width = 400};
    struct Case {
        ViewFrame view;
        float precipitation;
        std::size_t count;
    };
    const Case cases[] = {
        {wide_view(), 0.0f, 0},    {wide_view(), 0.25f, 250},          {wide_view(), 1.0f, 1000},
        {wide_view(), 3.0f, 1000}, {wide_view(), -1.0f, 0},            {wide_view(), std::nanf(""), 0},
        {narrow, 1.0f, 25},        {narrow, 0.5f, 12},  // 12.4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.precipitation);
        for (std::uint8_t kind : {kWeatherSnow, kWeatherRain}) {
            WeatherParticles cloud = new_weather_particles(kind);
            step_weather(cloud, kind, 0.0, c.view, c.precipitation);
            EXPECT_EQ(cloud.positions.size(), c.count);
            EXPECT_EQ(cloud.previous.size(), c.count);
        }
    }
    // The cloud thins out when the precipitation drops.
    WeatherParticles snow = new_weather_particles(kWeatherSnow);
    step_weather(snow, kWeatherSnow, 0.0, wide_view(), 1.0f);
    const glm::vec3 kept = snow.positions[99];
    step_weather(snow, kWeatherSnow, 0.0, wide_view(), 0.1f);
    EXPECT_EQ(snow.positions.size(), 100u);
    EXPECT_EQ(snow.positions[99], kept);  // dt 0 moves nothing
}

TEST(Weather, RainFallsAndWrapsThroughTheBox) {
    WeatherParticles rain = new_weather_particles(kWeatherRain);
    step_weather(rain, kWeatherRain, 0.0, wide_view(), 0.004f);
    ASSERT_EQ(rain.positions.size(), 4u);
    rain.positions = {{0, 10, 0}, {0, 50, 0}, {0, 50.5f, 0}, {0, 10, -49}};
    rain.previous = rain.positions;
    step_weather(rain, kWeatherRain, 100.0, wide_view(), 0.004f);  // 0.1 s
    const auto& p = rain.positions;
    EXPECT_NEAR(p[0].x, 0.05f, 1e-6f);
    EXPECT_NEAR(p[0].z, -6.0f, 1e-5f);
    EXPECT_EQ(rain.previous[0], glm::vec3(0, 10, 0));  // a streak from where the drop was
    EXPECT_EQ(p[1].y, 50.0f);                          // the far face is inside
    EXPECT_NEAR(p[2].y, 2.5f, 1e-5f);                  // beyond it: back near the eye
    EXPECT_NEAR(p[3].z, 45.0f, 1e-4f);                 // below the box: back at its top
    EXPECT_EQ(rain.previous[2], p[2]);                 // no streak across the box
    EXPECT_EQ(rain.previous[3], p[3]);

    // A clock that goes back stands still.
    const auto before = rain.positions;
    step_weather(rain, kWeatherRain, 50.0, wide_view(), 0.004f);
    EXPECT_EQ(rain.positions, before);
    EXPECT_EQ(rain.last_ms, 50.0);
}

TEST(Weather, SnowJittersOnItsOwnSequence) {
    WeatherParticles snow = new_weather_particles(kWeatherSnow);
    step_weather(snow, kWeatherSnow, 0.0, wide_view(), 0.001f);
    ASSERT_EQ(snow.positions.size(), 1u);
    EXPECT_EQ(snow.jitter_a, 1u);  // nothing to move yet: no draw
    snow.positions[0] = {0, 10, 0};
    step_weather(snow, kWeatherSnow, 1000.0, wide_view(), 0.001f);
    const float j = 8 / 65536.0f;  // first value from (1, 0)
    EXPECT_FLOAT_EQ(snow.positions[0].x, 0.5f + j);
    EXPECT_FLOAT_EQ(snow.positions[0].y, 10.0f + j);
    EXPECT_FLOAT_EQ(snow.positions[0].z, -4.0f + j);
    // The generator moves on even when no time passes.
    const auto before = snow.positions;
    step_weather(snow, kWeatherSnow, 1000.0, wide_view(), 0.001f);
    EXPECT_EQ(snow.positions, before);
    EXPECT_EQ(snow.jitter_a, 103u);
    EXPECT_EQ(snow.jitter_b, 114u);
}

TEST(Weather, ANewViewReplacesEveryParticle) {
    WeatherParticles rain = new_weather_particles(kWeatherRain);
    step_weather(rain, kWeatherRain, 0.0, wide_view(), 0.2f);
    const auto before = rain.positions;
    ViewFrame wider = wide_view();
    wider.width = 1000;
    step_weather(rain, kWeatherRain, 0.0, wider, 0.2f);
    ASSERT_EQ(rain.positions.size(), before.size());
    EXPECT_NE(rain.positions[0], before[0]);
    EXPECT_EQ(rain.previous, rain.positions);
    EXPECT_GT(rain.half_width, 90.0f);
    for (const auto& p : rain.positions) EXPECT_TRUE(in_box(rain, p));
}

TEST(Weather, AStepOfNoFiniteLengthPlacesTheParticlesAnew) {
    WeatherParticles rain = new_weather_particles(kWeatherRain);
    step_weather(rain, kWeatherRain, 0.0, wide_view(), 0.01f);
    step_weather(rain, kWeatherRain, 1e300, wide_view(), 0.01f);  // dt does not fit a float
    ASSERT_EQ(rain.positions.size(), 10u);
    for (const auto& p : rain.positions) EXPECT_TRUE(in_box(rain, p));
}

TEST(Weather, QuadsOfVisibleParticlesUpToTheCap) {
    const ViewFrame view = wide_view();
    WeatherParticles many;
    many.positions.assign(700, glm::vec3(0, 26, 0));
    many.previous = many.positions;
    EXPECT_EQ(weather_quads(many, kWeatherSnow, view).size(), 600u);
    EXPECT_EQ(weather_quads(many, kWeatherRain, view).size(), 600u);

    WeatherParticles few;
    few.positions = {{0, 26, 0}, {0, 26, 40}, {0, 26, 0}};  // the second is above the screen
    few.previous = {{0, 26, 1}, {0, 26, 0}, {0, 26, 30}};   // the third's tail is above it
    const auto rain = weather_quads(few, kWeatherRain, view);
    ASSERT_EQ(rain.size(), 1u);
    const float e = 0.00325f * 600 / (kPi / 2);
    const float f = (24.0f / -48.0f + 1.0f) * e;  // half size at depth 26
    EXPECT_EQ(rain[0].offsets, (std::array<glm::vec2, 4>{{{-f, -f}, {-f, f}, {f, f}, {f, -f}}}));
    EXPECT_EQ(rain[0].corners, (std::array<glm::vec3, 4>{{{0, 26, 1}, {0, 26, 0}, {0, 26, 0}, {0, 26, 1}}}));
    EXPECT_EQ(rain[0].uvs[2], glm::vec2(0.99f, 0.99f));
    EXPECT_EQ(weather_quads(few, kWeatherSnow, view).size(), 2u);  // snow has no tail to test
}

TEST(Weather, SnowFlakesTurnWithTheirIndex) {
    const ViewFrame view = wide_view();
    WeatherParticles snow;
    snow.positions.assign(8, glm::vec3(0, 26, 0));
    snow.previous = snow.positions;
    snow.positions[7] = {0, 50, 0};  // the far face: the least size
    const auto q = weather_quads(snow, kWeatherSnow, view);
    ASSERT_EQ(q.size(), 8u);
    const float e = 0.00975f * 600 / (kPi / 2), f = 0.5f * e, r = 1.41421356f * f;
    EXPECT_EQ(q[0].offsets, (std::array<glm::vec2, 4>{{{-r, 0}, {0, -r}, {r, 0}, {0, r}}}));  // diamond
    EXPECT_EQ(q[5].offsets, (std::array<glm::vec2, 4>{{{-f, -f}, {-f, f}, {f, f}, {f, -f}}}));  // square
    EXPECT_EQ(q[1].uvs[0], glm::vec2(0.99f, 0.0f));  // corner 0 takes coordinate (0 - 1) mod 4
    EXPECT_EQ(q[1].uvs[1], glm::vec2(0.0f, 0.0f));
    EXPECT_EQ(q[0].corners[3], glm::vec3(0, 26, 0));
    const float least = 0.1f * e;
    EXPECT_EQ(q[7].offsets[0], glm::vec2(least, -least));  // i = 7: a square with (a, b) = (1, -1)
    EXPECT_EQ(weather_particle_colour({0.1f, 0.5f, 1.0f}), glm::vec4(80 / 255.0f, 0.5f, 1.0f, 150 / 255.0f));
}

// ---- The weather tick over the day fixture of the sky tests, in miniature ----

// One 8-hour section: rain on at 08:00 (scaled: 9600 s), snow on at 12:00 and off at 20:00, with
// precipitation 0.25 throughout. Clock 0 is 00:00.
formats::Atmosphere tick_atmosphere() {
    test::SkyFixture sky;
    test::SkyFixtureSection s{.hours = 8};
    for (auto [hours, event] : {std::pair{0u, 2u}, {8u, 3u}, {12u, 5u}, {20u, 6u}}) {
        test::SkyFixtureKeyframe k{.kind = 2, .hours = hours, .event = event};
        k.values = {0, 0, 1, 0.25f};
        s.keyframes.push_back(k);
    }
    sky.sections = {s};
    auto atm = formats::read_atmosphere(test::write_sky(sky), "sky.ske");
    EXPECT_TRUE(atm.has_value());
    return atm.value_or(formats::Atmosphere{});
}

TEST(Weather, TickStepsTheKindsTheSkySwitchesOnAndResetsTheOthers) {
    Weather w{.atmosphere = tick_atmosphere()};
    w.snow_skin = 7;  // rain has no skin: stepped but not drawn
    const ViewFrame view = wide_view();

    EXPECT_TRUE(weather_tick(w, 1000.0, view).empty());
    EXPECT_FALSE(w.rain.started);
    EXPECT_FALSE(w.snow.started);

    EXPECT_TRUE(weather_tick(w, 10000e3, view).empty());  // rain on
    EXPECT_EQ(w.rain.positions.size(), 250u);
    EXPECT_TRUE(w.snow.positions.empty());

    const auto sprites = weather_tick(w, 15000e3, view);  // rain and snow on
    ASSERT_EQ(w.snow.positions.size(), 250u);
    ASSERT_FALSE(sprites.empty());
    EXPECT_EQ(sprites.size(), weather_quads(w.snow, kWeatherSnow, view).size());
    const SkyPlace place = sky_section_at(w.atmosphere, 15000.0);
    const glm::vec4 colour = weather_particle_colour(sample_sky(w.atmosphere, place.section, place.seconds).sun_colour);
    for (const auto& s : sprites) {
        EXPECT_EQ(s.kind, kWeatherSnow);
        EXPECT_EQ(s.skin, 7u);
        EXPECT_EQ(s.colour, colour);
    }

    weather_tick(w, 25000e3, view);  // snow off again: the cloud is reset to its first state
    EXPECT_TRUE(w.snow.positions.empty());
    EXPECT_FALSE(w.snow.started);
    EXPECT_EQ(w.snow.seed, 1u);
    EXPECT_EQ(w.rain.positions.size(), 250u);
}

// ---- Lightning ----

// A storm from 00:00 to 04:00 of one 8-hour section, of the strength given.
formats::Atmosphere storm_atmosphere(float strength) {
    test::SkyFixture sky;
    test::SkyFixtureSection s{.hours = 8};
    test::SkyFixtureKeyframe on{.kind = 3, .hours = 0, .event = 8};
    on.values = {0, 0, 1, strength};
    on.effects = {"fx_bolt"};
    test::SkyFixtureKeyframe off{.kind = 2, .hours = 4, .event = 9};
    off.values = {0, 0, 1, strength};
    s.keyframes = {on, off};
    sky.sections = {s};
    auto atm = formats::read_atmosphere(test::write_sky(sky), "sky.ske");
    EXPECT_TRUE(atm.has_value());
    return atm.value_or(formats::Atmosphere{});
}

TEST(Lightning, StrikesFallAfterTheirWaitAndRestSixSecondsBetween) {
    Weather w{.atmosphere = storm_atmosphere(0.97f)};
    ASSERT_TRUE(sky_slots_at(w.atmosphere, 1.0, kSkyStorm));
    const glm::vec2 low{-100, 0}, high{100, 50};
    EXPECT_FALSE(roll_lightning(w, 1000, low, high));  // the wait is drawn
    ASSERT_EQ(w.storm.phase, WeatherPhase::Due);
    const double due = w.storm.time_ms;
    EXPECT_LE(due - 1000, 3000.0);  // a strength of 0.95 or more waits at most 0.05 of a minute
    if (due > 1000) {
        EXPECT_FALSE(roll_lightning(w, due - 1, low, high));
    }
    const auto strike = roll_lightning(w, due, low, high);
    ASSERT_TRUE(strike);
    EXPECT_EQ(strike->effect, "fx_bolt");
    EXPECT_GE(strike->point.x, low.x);
    EXPECT_LE(strike->point.x, high.x);
    EXPECT_GE(strike->point.y, low.y);
    EXPECT_LE(strike->point.y, high.y);
    EXPECT_EQ(w.storm.phase, WeatherPhase::Rest);
    EXPECT_FALSE(roll_lightning(w, due + 5999, low, high));
    EXPECT_EQ(w.storm.phase, WeatherPhase::Rest);
    EXPECT_FALSE(roll_lightning(w, due + 6000, low, high));
    EXPECT_EQ(w.storm.phase, WeatherPhase::Ready);

    // The same storm from its start rolls the same first wait.
    Weather again{.atmosphere = storm_atmosphere(0.97f)};
    roll_lightning(again, 1000, low, high);
    EXPECT_EQ(again.storm.time_ms, due);
}

TEST(Lightning, ACalmStormNeverStrikesAndAnEndedOneStartsAfresh) {
    Weather calm{.atmosphere = storm_atmosphere(0.0f)};
    for (double t = 0; t < 100000; t += 500) EXPECT_FALSE(roll_lightning(calm, t, {0, 0}, {1, 1}));
    EXPECT_EQ(calm.storm.phase, WeatherPhase::Ready);

    Weather w{.atmosphere = storm_atmosphere(0.5f)};
    roll_lightning(w, 1000, {0, 0}, {1, 1});
    ASSERT_EQ(w.storm.phase, WeatherPhase::Due);
    double after = 1000;
    while (sky_slots_at(w.atmosphere, after / 1000, kSkyStorm) && after < 1e8) after += 1000;
    ASSERT_LT(after, 1e8);
    EXPECT_FALSE(roll_lightning(w, after, {0, 0}, {1, 1}));
    EXPECT_EQ(w.storm.phase, WeatherPhase::Ready);
    EXPECT_EQ(w.storm.state, 7u);

    Weather none;  // no sky: no strike
    EXPECT_FALSE(roll_lightning(none, 1000, {0, 0}, {1, 1}));
}

}  // namespace
}  // namespace halvore::sim
