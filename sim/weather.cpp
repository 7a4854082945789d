/*
 * Keeps clouds of rain and snow in a box that follows the view, turns them into screen quads and
 * times lightning strikes. weather_tick samples the atmosphere, then steps and draws the kinds
 * whose layer is present and empties the others. A step moves the particles, wraps those that left
 * the box round to its other side and then fits their number to the precipitation. roll_lightning
 * is called on its own and carries its phase and random state in the storm. The random states
 * start from fixed values, so the same calls give the same weather.
 */
#include "sim/weather.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "platform/arith.hpp"
#include "platform/math.hpp"
#include "sim/random.hpp"

namespace halvore::sim {

namespace {

// The C runtime's rand step; one placement takes three values, so the stored seed moves on by the
// three steps folded into one.
constexpr std::uint32_t kRandMul = 214013u, kRandAdd = 2531011u;
constexpr std::uint32_t kRandMul3 = 1170746341u, kRandAdd3 = 3539360597u;
static_assert(kRandMul * kRandMul * kRandMul == kRandMul3);
static_assert(kRandAdd * (1u + kRandMul + kRandMul * kRandMul) == kRandAdd3);

// The span must stay the far depth less the near one: wrapping moves particles by whole spans and
// relies on landing between the two.
constexpr float kNearDepth = 2.0f, kFarDepth = 50.0f, kDepthSpan = 48.0f;
// The box area (depth span times cross-section) at which the cloud reaches its full count.
constexpr float kFullBoxArea = 193462.09375f;

// Half the height and width of the view at the far depth. The box has this cross-section at each
// depth, so near the eye it is much wider than the view.
struct Box {
    float half_height, half_width;
};

Box box_of(const ViewFrame& view) {
    // The horizontal angle is the vertical one scaled by the aspect ratio: 1600 by 800 with fov 1
    // gives 2, and so half sizes of about 27.3 and 77.9. The floor of 1 keeps a zero height from
    // dividing.
    const float fov_h = view.width * view.fov / std::max(view.height, 1.0f);
    return {50.0f * platform::math::tan(view.fov / 2.0f), 50.0f * platform::math::tan(fov_h / 2.0f)};
}

bool finite(glm::vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Undoes the dot products of wrap_particle, which holds only while forward, up and right are unit
// vectors at right angles.
glm::vec3 in_view(const ViewFrame& view, float depth, float v, float h) {
    return view.eye + view.forward * depth + view.up * v + view.right * h;
}

glm::vec3 place_particle(WeatherParticles& cloud, const ViewFrame& view) {
    std::uint32_t state = cloud.seed;
    const auto draw = [&state] {
        state = state * kRandMul + kRandAdd;
        return static_cast<float>((state >> 16) & 0x7FFF) / 32767.0f;
    };
    // Drawn in separate statements because the order counts: depth, then height, then width, while
    // the order of function arguments is not fixed. Each value runs from 0 to 1, both included;
    // 0.5 gives depth 26.
    const float u1 = draw();
    const float u2 = draw();
    const float u3 = draw();
    cloud.seed = state;
    const float hh = cloud.half_height, hw = cloud.half_width;
    return in_view(view, kNearDepth + kDepthSpan * u1, 2.0f * hh * u2 - hh, 2.0f * hw * u3 - hw);
}

// Three steps of the effects' 16-bit generator; the value is that of the third.
float snow_jitter(WeatherParticles& cloud) {
    Rng16 rng{cloud.jitter_a, cloud.jitter_b};
    rng16_step(rng);
    rng16_step(rng);
    const float value = rng16_value(rng);
    cloud.jitter_a = rng.a;
    cloud.jitter_b = rng.b;
    return value;
}

// x brought into [-half, half) by whole box widths; a box of no width (or no finite width) holds
// only its middle.
float wrap_across(float x, float half) {
    const float width = 2.0f * half;
    if (!(width > 0.0f) || !std::isfinite(width)) return 0.0f;
    // With half 10, x = 13 becomes -7, and x = 10 becomes -10, since the upper edge belongs to the
    // next box.
    return x - width * std::floor((x + half) / width);
}

void wrap_particle(WeatherParticles& cloud, std::size_t i, const ViewFrame& view) {
    glm::vec3& p = cloud.positions[i];
    const glm::vec3 d = p - view.eye;
    const float depth = glm::dot(view.forward, d), h = glm::dot(view.right, d), v = glm::dot(view.up, d);
    const float hh = cloud.half_height, hw = cloud.half_width;
    // Particles inside, edges included, keep their previous position. A NaN fails these tests and
    // so goes on to the check for finite values below.
    if (depth >= kNearDepth && depth <= kFarDepth && h >= -hw && h <= hw && v >= -hh && v <= hh) return;
    // Depth 53 comes back as 5, and depth 1 as 49: a particle the eye has passed returns at the
    // far end.
    const float depth2 = depth - kDepthSpan * std::floor((depth - kNearDepth) / kDepthSpan);
    p = in_view(view, depth2, wrap_across(v, hh), wrap_across(h, hw));
    // A particle thrown to infinity (a huge step, a non-finite view) would never come back: it is
    // placed anew instead.
    if (!finite(p)) p = place_particle(cloud, view);
    // The previous position jumps along, or rain would be drawn as a streak right across the box.
    cloud.previous[i] = p;
}

// A thousand particles per unit of precipitation, scaled down for a box smaller than the full one:
// 0.5 in a box of half the full area asks for 250. Negative precipitation counts as none, and
// kWeatherMaxParticles caps the result.
std::uint32_t target_count(float precipitation, Box box) {
    const float ratio = std::min(kDepthSpan * (2.0f * box.half_height) * (2.0f * box.half_width) / kFullBoxArea, 1.0f);
    const float wanted = platform::round_half_even(std::max(precipitation, 0.0f) * 1000.0f * ratio);
    return std::min(platform::saturate_cast<std::uint32_t>(wanted), static_cast<std::uint32_t>(kWeatherMaxParticles));
}

struct Projected {
    float depth, px, py;
};

// `s` is the number of pixels one unit covers at this depth. A point straight ahead lands
// mid-screen; px falls toward view.right and py rises toward view.up.
Projected project(const ViewFrame& view, glm::vec3 p) {
    const glm::vec3 d = p - view.eye;
    const float depth = glm::dot(view.forward, d);
    const float s = (view.height * 0.5f / platform::math::tan(view.fov / 2.0f)) / depth;
    return {depth, view.width * 0.5f - glm::dot(view.right, d) * s, glm::dot(view.up, d) * s + view.height * 0.5f};
}

// Infinite or NaN coordinates, as from a depth of 0, fail one of these comparisons and count as
// off screen.
bool on_screen(const ViewFrame& view, const Projected& p, float margin) {
    return margin <= p.px && p.px <= view.width - margin && margin <= p.py && p.py <= view.height - margin;
}

constexpr std::array<glm::vec2, 4> kUvs{{{0.0f, 0.0f}, {0.0f, 0.99f}, {0.99f, 0.99f}, {0.99f, 0.0f}}};

WeatherQuad rain_quad(glm::vec3 current, glm::vec3 previous, float depth, float size) {
    // Shrinks with depth: the full size at 2, half at 26 and nothing at 50.
    const float f = ((depth - kNearDepth) / -kDepthSpan + 1.0f) * size;
    WeatherQuad q;
    q.offsets = {{{-f, -f}, {-f, f}, {f, f}, {f, -f}}};
    q.uvs = kUvs;
    // Two corners lie on the previous position and two on the current one, so the quad stretches
    // along the drop's path in the last step.
    q.corners = {previous, current, current, previous};
    return q;
}

WeatherQuad snow_quad(glm::vec3 current, float depth, float size, std::size_t i) {
    // Unlike rain, a flake never shrinks below a tenth of its size, so it does not vanish at the
    // far end of the box.
    const float f = std::max((depth - kNearDepth) / -kDepthSpan + 1.0f, 0.1f) * size;
    // The index modulo 4 picks the signs and its next bit the shape, which repeats every eight
    // flakes. A flake keeps its index when wrapped, and so keeps its look.
    static constexpr std::array<glm::vec2, 4> kTurns{{{-1, 1}, {1, 1}, {-1, -1}, {1, -1}}};
    const float a = kTurns[i % 4].x, b = kTurns[i % 4].y;
    constexpr float kSqrt2 = 1.41421356237309504880f;
    WeatherQuad q;
    if ((i & 4) == 0) {  // a diamond
        // The points lie sqrt 2 times `f` out, as far as the corners of the square below, so both
        // shapes have the same size.
        q.offsets = {{{-kSqrt2 * b * f, 0.0f}, {0.0f, kSqrt2 * a * f}, {kSqrt2 * b * f, 0.0f}, {0.0f, -kSqrt2 * a * f}}};
    } else {
        q.offsets = {{{-b * f, -a * f}, {-b * f, a * f}, {b * f, a * f}, {b * f, -a * f}}};
    }
    // The picture turns with the flake's index.
    for (std::size_t k = 0; k < 4; ++k) q.uvs[k] = kUvs[(k + 4 - i % 4) % 4];
    q.corners = {current, current, current, current};
    return q;
}

}  // namespace

WeatherParticles new_weather_particles(std::uint8_t kind) {
    WeatherParticles cloud;
    reset_weather(cloud, kind);
    return cloud;
}

// Clearing `configured` and `started` makes the next step take up the view's box afresh and pass
// no time. The seeds depend on the kind, so rain and snow do not repeat each other's draws.
void reset_weather(WeatherParticles& cloud, std::uint8_t kind) {
    cloud.positions.clear();
    cloud.previous.clear();
    cloud.started = false;
    cloud.configured = 0;
    cloud.seed = 2u * kind + 1u;
    cloud.jitter_a = static_cast<std::uint16_t>(2u * kind + 1u);
    cloud.jitter_b = 0;
}

void step_weather(WeatherParticles& cloud, std::uint8_t kind, double clock_ms, const ViewFrame& view,
                  float precipitation) {
    const Box box = box_of(view);
    cloud.previous.resize(cloud.positions.size());
    // A change of screen size or field of view alters the box, and then the whole cloud is
    // scattered anew. Moving or turning the view does not; wrap_particle deals with that.
    if (cloud.configured != 1 || cloud.half_height != box.half_height || cloud.half_width != box.half_width) {
        cloud.configured = 1;
        cloud.half_height = box.half_height;
        cloud.half_width = box.half_width;
        for (std::size_t i = 0; i < cloud.positions.size(); ++i) {
            cloud.positions[i] = place_particle(cloud, view);
            cloud.previous[i] = cloud.positions[i];
        }
    }

    double dt_seconds = 0.0;
    // The first step after a reset has no earlier clock to measure from, so it passes no time.
    if (!cloud.started) {
        cloud.started = true;
    } else {
        dt_seconds = (clock_ms - cloud.last_ms) / 1000.0;
        if (!(dt_seconds > 0.0)) dt_seconds = 0.0;  // a clock that went back (or NaN) stands still
    }
    cloud.last_ms = clock_ms;
    const float dt = static_cast<float>(dt_seconds);

    for (std::size_t i = 0; i < cloud.positions.size(); ++i) {
        glm::vec3& p = cloud.positions[i];
        cloud.previous[i] = p;
        if (kind == kWeatherRain) {
            p.x += 0.5f * dt;
            p.z += -60.0f * dt;
        } else {
            // One jitter value serves all three axes, so flakes waver along a diagonal. Each flake
            // takes its draw in index order, and a change of that order would change the whole
            // cloud's motion.
            const float j = snow_jitter(cloud) * dt;
            p.x += 0.5f * dt + j;
            p.y += j;
            p.z += -4.0f * dt + j;
        }
    }
    for (std::size_t i = 0; i < cloud.positions.size(); ++i) wrap_particle(cloud, i, view);

    // Filled up after the move, so new particles show first where they were placed. Their previous
    // position is the same point, which gives a new raindrop no streak yet.
    const std::size_t wanted = target_count(precipitation, box);
    while (cloud.positions.size() < wanted) {
        const glm::vec3 p = place_particle(cloud, view);
        cloud.positions.push_back(p);
        cloud.previous.push_back(p);
    }
    // Surplus particles are cut from the end, so the rest keep their index. Both lists are cut
    // alike, since entry i of one belongs to entry i of the other.
    cloud.positions.resize(std::min(cloud.positions.size(), wanted));
    cloud.previous.resize(std::min(cloud.previous.size(), wanted));
}

std::vector<WeatherQuad> weather_quads(const WeatherParticles& cloud, std::uint8_t kind, const ViewFrame& view) {
    const bool rain = kind == kWeatherRain;
    // At height 1080 and fov 0.9 a radian is 1200 pixels, so rain is 3.9 pixels and snow 11.7,
    // with margins of 4 and 12.
    const float size = (rain ? 0.00325f : 0.00975f) * view.height / view.fov;  // radians times pixels per radian
    const float margin = std::ceil(size);
    std::vector<WeatherQuad> out;
    const std::size_t count = std::min(cloud.positions.size(), cloud.previous.size());
    // The limit counts quads made, not particles looked at, so those off screen use up none of it.
    for (std::size_t i = 0; i < count && out.size() < kWeatherMaxQuads; ++i) {
        const Projected p = project(view, cloud.positions[i]);
        if (!on_screen(view, p, margin)) continue;
        if (rain) {
            // Both ends of a streak must be on screen, so a drop that has just come into view
            // waits for a later step.
            if (!on_screen(view, project(view, cloud.previous[i]), margin)) continue;
            out.push_back(rain_quad(cloud.positions[i], cloud.previous[i], p.depth, size));
        } else {
            out.push_back(snow_quad(cloud.positions[i], p.depth, size, i));
        }
    }
    return out;
}

// Tints particles with the sun but holds each channel at 80/255 or more, so they stay visible
// under a black sun. The alpha is fixed.
glm::vec4 weather_particle_colour(glm::vec3 sun_colour) {
    constexpr float kLeast = 80.0f / 255.0f;
    return {std::max(sun_colour.r, kLeast), std::max(sun_colour.g, kLeast), std::max(sun_colour.b, kLeast),
            150.0f / 255.0f};
}

std::vector<WeatherSprite> weather_tick(Weather& weather, double clock_ms, const ViewFrame& view) {
    const double t = clock_ms / 1000.0;
    const SkyPlace place = sky_section_at(weather.atmosphere, t);
    const SkySample sample = sample_sky(weather.atmosphere, place.section, place.seconds);
    std::vector<WeatherSprite> out;
    for (const std::uint8_t kind : {kWeatherSnow, kWeatherRain}) {
        WeatherParticles& cloud = kind == kWeatherSnow ? weather.snow : weather.rain;
        const std::optional<std::uint32_t>& skin = kind == kWeatherSnow ? weather.snow_skin : weather.rain_skin;
        const std::uint8_t layer = kind == kWeatherSnow ? kSkySnow : kSkyRain;
        if (sample.present == 1 && sky_slots_at(weather.atmosphere, t, layer)) {
            step_weather(cloud, kind, clock_ms, view, sample.precipitation);
            // The cloud has been stepped by now, so it keeps falling without a skin; only the
            // sprites are left out.
            if (!skin) continue;
            const glm::vec4 colour = weather_particle_colour(sample.sun_colour);
            for (const WeatherQuad& quad : weather_quads(cloud, kind, view)) out.push_back({quad, colour, kind, *skin});
        } else if (!cloud.positions.empty()) {
            reset_weather(cloud, kind);
        }
    }
    return out;
}

namespace {

// The strikes' generator: one step, and its 15-bit draw.
std::uint32_t storm_draw(std::uint32_t& state) {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFFu;
}

}  // namespace

// Goes round Ready, Due and Rest, by at most one change a call, and returns a strike only when a
// due time has come. It must therefore be called again and again as time passes.
std::optional<LightningStrike> roll_lightning(Weather& weather, double now_ms, glm::vec2 low, glm::vec2 high) {
    Storm& storm = weather.storm;
    const double t = now_ms / 1000.0;
    const SkyPlace place = sky_section_at(weather.atmosphere, t);
    const SkySample sample = sample_sky(weather.atmosphere, place.section, place.seconds);
    const std::optional<std::size_t> slot = sky_slots_at(weather.atmosphere, t, kSkyStorm);
    // When the storm layer ends, the phase and random state go back to their start, so a pending
    // strike is dropped and the next storm repeats the same draws.
    if (!slot || sample.present != 1) {
        storm.phase = WeatherPhase::Ready;
        storm.state = 7;
        return std::nullopt;
    }
    // The storm keyframe's first named effect is the strike's.
    const std::string* effect = nullptr;
    if (*slot < weather.atmosphere.keyframes.size())
        for (const std::string& name : weather.atmosphere.keyframes[*slot].effects)
            if (!name.empty()) {
                effect = &name;
                break;
            }
    if (!effect) return std::nullopt;
    switch (storm.phase) {
    case WeatherPhase::Rest:
        // Six seconds of rest follow a strike. The call that ends the rest draws nothing; the wait
        // is rolled on a later one.
        if (now_ms - storm.time_ms >= 6000.0) storm.phase = WeatherPhase::Ready;
        return std::nullopt;
    case WeatherPhase::Ready: {
        const float s = sample.precipitation;
        if (!(s > 0)) return std::nullopt;
        const std::uint32_t r = storm_draw(storm.state);
        // Up to a minute, less as precipitation grows: at 0.5 the longest wait is 30 seconds. The
        // cap of 0.95 leaves a range of about 3 seconds in the heaviest storm, so strikes never
        // follow with no wait range at all.
        const double wait = platform::round_half_even(static_cast<double>(r) / 32767.0 *
                                                      (1.0 - static_cast<double>(std::min(s, 0.95f))) * 60000.0);
        storm.phase = WeatherPhase::Due;
        storm.time_ms = now_ms + wait;
        return std::nullopt;
    }
    case WeatherPhase::Due:
        break;
    }
    if (now_ms < storm.time_ms) return std::nullopt;
    storm.phase = WeatherPhase::Rest;
    // From here time_ms means the start of the rest, where in the Due phase it was the moment to
    // strike.
    storm.time_ms = now_ms;
    const std::uint32_t r1 = storm_draw(storm.state);
    const std::uint32_t r2 = storm_draw(storm.state);
    const std::uint32_t r3 = storm_draw(storm.state);
    LightningStrike strike;
    // The first two draws place the strike between the corners, edges included; the third mirrors
    // it about half the time.
    strike.point = low + glm::vec2(static_cast<float>(r1) / 32767.0f, static_cast<float>(r2) / 32767.0f) * (high - low);
    strike.mirrored = static_cast<float>(r3) / 32767.0f < 0.5f;
    strike.effect = *effect;
    return strike;
}

}  // namespace halvore::sim
