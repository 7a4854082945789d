/*
 * Turns an atmosphere's sections and keyframes into the sky at a given time: blended colours,
 * weather layers, sun and moon arcs, and the coloured dome mesh. The sections laid end to end form
 * a repeating cycle; cycle_time maps world time onto it, and the lookups wrap that to a place in a
 * section. Sampling then blends the two keyframes around the place, while layers and arcs come
 * from the on and off events that the same keyframes carry, in cycle order. The dome functions
 * share one vertex numbering, so positions, indices and colours have to change together. Nothing
 * is cached: sections, events and arcs are worked out anew from the atmosphere on each call.
 */
#include "sim/sky.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include <glm/geometric.hpp>

#include "platform/arith.hpp"
#include "platform/math.hpp"

namespace halvore::sim {

namespace {

using formats::AtmosphereKeyframe;

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// Lengths come from u32 words and cannot overflow alone, but damaged files can make their sums and
// products do so: those saturate instead of wrapping into a short cycle.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    return platform::checked_add(a, b).value_or(kU64Max);
}

// Widening before the multiplication keeps the product exact: two full u32 words give less than
// 2^32 * 3660, which is under the 2^44 that squeeze_day relies on.
std::uint64_t clock_seconds(std::uint32_t hours, std::uint32_t minutes) {
    return std::uint64_t{hours} * 3600 + std::uint64_t{minutes} * 60;
}

// floor(clock * length / 86400) without the intermediate product overflowing for any sound file.
std::uint64_t squeeze_day(std::uint64_t clock, std::uint64_t length) {
    // Whole days and the remainder are scaled apart to keep the products small. A clock of 36:00
    // (129600) in a section of 7200 seconds gives 1 * 7200 + 43200 * 7200 / 86400 = 10800, so
    // clocks past 24 hours land beyond the section's end.
    const std::uint64_t whole = clock / 86400, part = clock % 86400;
    const auto big = platform::checked_mul(whole, length);
    if (!big) return kU64Max;
    return add_saturating(*big, part * length / 86400);  // part * length < 86400 * 2^44
}

// At least 1, so that an atmosphere without sections still cycles over the head section's length,
// and callers can subtract 1 for the last index without wrapping.
std::uint64_t cycle_sections(const Atmosphere& atmosphere) {
    return std::max<std::uint64_t>(atmosphere.sections.size(), 1);
}

// Sum of the lengths of sections 0 .. end - 1.
std::uint64_t seconds_before(const Atmosphere& atmosphere, std::uint64_t end) {
    std::uint64_t sum = 0;
    for (std::uint64_t j = 0; j < end; ++j) sum = add_saturating(sum, sky_section_seconds(atmosphere, j));
    return sum;
}

double cycle_seconds(const Atmosphere& atmosphere) {
    return static_cast<double>(seconds_before(atmosphere, cycle_sections(atmosphere)));
}

// NaN clamps to 0: a damaged keyframe must not turn the whole sample into NaN.
float clamp01(float v) {
    if (!(v > 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

float lerp(float a, float b, float f) { return a + (b - a) * f; }

// fmod keeps the sign of the value, so negative times need the extra period: -10 with period 100
// gives 90. The period must not be 0, which would give NaN; callers return early or raise it to at
// least 1.
double wrap_positive(double value, double period) {
    double pos = std::fmod(value, period);
    if (pos < 0) pos += period;
    return pos;
}

// Assembled byte by byte, lowest first, so the result does not depend on the host's byte order.
float slot_float(const AtmosphereKeyframe& k, std::size_t entry) {
    const auto& s = k.slots[entry];
    return std::bit_cast<float>(std::uint32_t{s[0]} | std::uint32_t{s[1]} << 8 | std::uint32_t{s[2]} << 16 |
                                std::uint32_t{s[3]} << 24);
}

// The two keyframes around a time and how far between them it lies.
struct Between {
    const AtmosphereKeyframe* prev;
    const AtmosphereKeyframe* next;
    float f;
    // Byte c (0 blue, 1 green, 2 red, 3 fourth) of an entry, interpolated and scaled to 0..1.
    float byte(std::size_t entry, std::size_t c) const {
        // Blends the raw bytes first and divides afterwards; with f in 0..1 the result stays in
        // 0..1.
        return lerp(prev->slots[entry][c], next->slots[entry][c], f) / 255.0f;
    }
    glm::vec3 rgb(std::size_t entry) const { return {byte(entry, 2), byte(entry, 1), byte(entry, 0)}; }
    glm::vec4 rgba(std::size_t entry) const { return {byte(entry, 2), byte(entry, 1), byte(entry, 0), byte(entry, 3)}; }
    float value(float AtmosphereKeyframe::*field) const { return lerp(prev->*field, next->*field, f); }
    float slot_value(std::size_t entry) const { return lerp(slot_float(*prev, entry), slot_float(*next, entry), f); }
};

// One ring of four compass colours and their alphas from the given entries.
void ring(const Between& b, const std::array<std::size_t, 4>& entries, std::array<glm::vec3, 4>& colours,
          std::array<float, 4>& alphas) {
    // Position q in the entry list becomes compass quarter q of the ring. The dome and horizon
    // code blend quarter q with q + 1, so the order of the entries matters, not just which ones
    // are given.
    for (std::size_t q = 0; q < 4; ++q) {
        colours[q] = b.rgb(entries[q]);
        alphas[q] = b.byte(entries[q], 3);
    }
}

SkySample interpolate(const Between& b) {
    SkySample s;
    s.present = 1;
    // The entry numbers are out of sequence on purpose of the quarter order: sorting them would
    // swap colours between compass directions.
    ring(b, {2, 3, 1, 4}, s.low_colours, s.low_alphas);
    ring(b, {7, 10, 8, 9}, s.middle_colours, s.middle_alphas);
    ring(b, {11, 14, 12, 13}, s.high_colours, s.high_alphas);
    s.dome_tint = b.rgba(18);
    s.extra_a = b.value(&AtmosphereKeyframe::extra_a);
    s.extra_b = b.value(&AtmosphereKeyframe::extra_b);
    s.zenith_colour = b.rgba(15);
    // Entries 5 and 6 hold a float in their four bytes instead of a colour, hence slot_value. The
    // blend is between the decoded floats, as blending their bytes would give nonsense.
    s.fog_start = 700.0f * b.slot_value(5);
    s.fog_end = 700.0f * b.slot_value(6);
    s.fog_colour = b.rgb(20);
    s.sun_colour = b.rgb(19);
    s.light_colour = s.sun_colour * b.value(&AtmosphereKeyframe::light_strength);
    // The fourth byte comes first here, then red, green and blue. sky_light_colour and the glare
    // boost read index 0 as the alpha and rely on this order.
    s.body_tint = {b.byte(17, 3), b.byte(17, 2), b.byte(17, 1), b.byte(17, 0)};
    s.ambient_colour = b.rgb(21);
    s.precipitation = b.value(&AtmosphereKeyframe::precipitation);
    return s;
}

// Event codes: bodies on/off, rain on/off, snow on/off, storm on/off; the others make none.
std::optional<std::pair<std::uint8_t, std::uint8_t>> event_layer(std::uint32_t code) {
    // Codes 2 and 7 fall through to the default along with the unknown ones, so keyframes carrying
    // them shape the colours but switch no layer.
    switch (code) {
        case 0: return std::pair{kSkyBodies, std::uint8_t{1}};
        case 1: return std::pair{kSkyBodies, std::uint8_t{0}};
        case 3: return std::pair{kSkyRain, std::uint8_t{1}};
        case 4: return std::pair{kSkyRain, std::uint8_t{0}};
        case 5: return std::pair{kSkySnow, std::uint8_t{1}};
        case 6: return std::pair{kSkySnow, std::uint8_t{0}};
        case 8: return std::pair{kSkyStorm, std::uint8_t{1}};
        case 9: return std::pair{kSkyStorm, std::uint8_t{0}};
        default: return std::nullopt;
    }
}

double absolute_start(const Atmosphere& atmosphere, std::uint64_t section, double start) {
    return static_cast<double>(seconds_before(atmosphere, section)) + start;
}

}  // namespace

// An index past the stored sections falls back to the head length. That is what gives section 0 a
// duration when the section list is empty.
std::uint64_t sky_section_seconds(const Atmosphere& atmosphere, std::uint64_t section) {
    if (section < atmosphere.sections.size()) {
        const auto& s = atmosphere.sections[section];
        return clock_seconds(s.hours, s.minutes);
    }
    return static_cast<std::uint64_t>(formats::head_section_seconds(atmosphere));
}

// Keyframe clocks run over a 24 hour day whatever the section's real length, so they are squeezed
// into it: 6:00 in a section of two hours is 21600 * 7200 / 86400 = 1800 seconds in.
double keyframe_seconds(const Atmosphere& atmosphere, const AtmosphereKeyframe& keyframe) {
    const std::uint64_t length = sky_section_seconds(atmosphere, keyframe.section);
    return static_cast<double>(squeeze_day(clock_seconds(keyframe.hours, keyframe.minutes), length));
}

// Seconds since the start of the cycle that holds the atmosphere's start point, with a start
// section past the end clamped to the last. The result is deliberately left unwrapped:
// sky_slots_at needs to know whether a cycle has already passed, and sky_layers_at whether an arc
// has begun at all.
double cycle_time(const Atmosphere& atmosphere, double t) {
    const std::uint64_t n = atmosphere.sections.size();
    const std::uint64_t s = std::min<std::uint64_t>(atmosphere.start_section, n > 0 ? n - 1 : 0);
    const std::uint64_t into = squeeze_day(clock_seconds(atmosphere.start_hours, atmosphere.start_minutes),
                                           sky_section_seconds(atmosphere, s));
    return t + static_cast<double>(add_saturating(seconds_before(atmosphere, s), into));
}

SkyPlace sky_section_at(const Atmosphere& atmosphere, double t) {
    const double total = cycle_seconds(atmosphere);
    // Sections that add up to no time leave nothing to wrap into, and fmod by 0 would give NaN.
    if (total == 0) return {};
    double pos = wrap_positive(cycle_time(atmosphere, t), total);
    const std::uint64_t last = cycle_sections(atmosphere) - 1;
    for (std::uint64_t j = 0;; ++j) {
        const double length = static_cast<double>(sky_section_seconds(atmosphere, j));
        // Stopping at the last section ends the loop even when rounding leaves pos at or past its
        // length. Sections of length 0 before it are passed over. With sections of 3600 and 7200
        // seconds, position 5000 gives section 1 at 1400.
        if (j == last || pos < length) return {j, pos};
        pos -= length;
    }
}

std::vector<std::size_t> keyframes_in_slot(const Atmosphere& atmosphere, std::uint64_t section) {
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < atmosphere.keyframes.size(); ++k) {
        if (atmosphere.keyframes[k].section == section) out.push_back(k);
    }
    return out;
}

std::vector<std::size_t> sorted_keyframes_of(const Atmosphere& atmosphere, std::uint64_t section) {
    auto out = keyframes_in_slot(atmosphere, section);
    const auto key = [&](std::size_t k) {
        const auto& kf = atmosphere.keyframes[k];
        return static_cast<std::uint32_t>(kf.hours * 60u + kf.minutes);  // wraps like the stored words
    };
    // The stable sort keeps keyframes with the same clock in stored order, which decides which of
    // two simultaneous events counts as the later one.
    std::stable_sort(out.begin(), out.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    return out;
}

// Keyframes blend within their own section, in a circle: after the last one the sky moves back
// toward the first of the same section, not toward the next section's. A section without keyframes
// yields a default sample, which interpolate has not marked as present.
SkySample sample_sky(const Atmosphere& atmosphere, std::uint64_t section, double seconds_into_section) {
    const auto order = sorted_keyframes_of(atmosphere, section);
    if (order.empty()) return {};
    const double length = std::max(static_cast<double>(sky_section_seconds(atmosphere, section)), 1.0);
    const double pos = wrap_positive(seconds_into_section, length);

    const auto at = [&](std::size_t i) { return &atmosphere.keyframes[order[i]]; };
    const auto time = [&](std::size_t i) { return keyframe_seconds(atmosphere, *at(i)); };
    // Finds the first keyframe strictly later than pos, so one lying exactly at pos becomes the
    // previous keyframe and shows unblended.
    std::size_t found = 0;
    while (found < order.size() && !(time(found) > pos)) ++found;

    const AtmosphereKeyframe *prev, *next;
    double prev_time, next_time;
    // The first keyframe is moved one length ahead. With keyframes at 600 and 3000 in 3600
    // seconds, pos 3300 lies between 3000 and 4200, so f is 0.25.
    if (found == order.size()) {  // at or after the last keyframe
        prev = at(order.size() - 1), prev_time = time(order.size() - 1);
        next = at(0), next_time = time(0) + length;
    } else if (found == 0) {  // before the first keyframe
        // Here the last keyframe is moved one length back instead: pos 300 in the same section
        // lies between -600 and 600, so f is 0.75.
        prev = at(order.size() - 1), prev_time = time(order.size() - 1) - length;
        next = at(0), next_time = time(0);
    } else {
        prev = at(found - 1), prev_time = time(found - 1);
        next = at(found), next_time = time(found);
    }
    // The times can be out of order when a clock runs past 24 hours. Clocks 1:00 and 50:00 in a
    // section of 86400 seconds put the previous keyframe at 93600 and the next at 3600 for pos 0;
    // f is then 0 and the previous one stands.
    const double f = next_time > prev_time ? (pos - prev_time) / (next_time - prev_time) : 0.0;
    return interpolate({prev, next, clamp01(static_cast<float>(f))});
}

std::optional<SkyEvent> keyframe_event(const Atmosphere& atmosphere, std::size_t keyframe) {
    if (keyframe >= atmosphere.keyframes.size()) return std::nullopt;
    const auto& k = atmosphere.keyframes[keyframe];
    const auto layer = event_layer(k.event);
    if (!layer) return std::nullopt;
    return SkyEvent{k.section, keyframe_seconds(atmosphere, k), keyframe, layer->first, layer->second};
}

// Sections ascend and clocks ascend within them. sky_slots_at searches this order from the back
// and arc_duration from the front, so both depend on it. Keyframes that name a section outside the
// cycle are never reached and so make no events.
std::vector<SkyEvent> sky_keyframe_order(const Atmosphere& atmosphere) {
    std::vector<SkyEvent> out;
    for (std::uint64_t s = 0; s < cycle_sections(atmosphere); ++s) {
        for (std::size_t k : sorted_keyframes_of(atmosphere, s)) {
            if (auto e = keyframe_event(atmosphere, k)) out.push_back(*e);
        }
    }
    return out;
}

// A layer keeps the state of its latest event until the next one. With rain on at 1000 and off at
// 5000 in a cycle of 10000, position 3000 returns the keyframe that switched it on, and 6000
// returns nothing.
std::optional<std::size_t> sky_slots_at(const Atmosphere& atmosphere, double t, std::uint8_t layer) {
    const double total = cycle_seconds(atmosphere);
    if (total == 0) return std::nullopt;
    const double cycle = cycle_time(atmosphere, t);
    // Counts completed cycles; it is 0 during the first one and negative for times before it.
    const double day = std::floor(cycle / total);
    const double pos = wrap_positive(cycle, total);

    std::vector<SkyEvent> events;
    for (const SkyEvent& e : sky_keyframe_order(atmosphere)) {
        if (e.layer == layer) events.push_back(e);
    }
    if (events.empty()) return std::nullopt;
    const SkyEvent* applies = nullptr;
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        // An event already applies at its own instant. Searching from the back makes the last of
        // several events with the same start win.
        if (absolute_start(atmosphere, it->section, it->start) <= pos) {
            applies = &*it;
            break;
        }
    }
    if (!applies) {
        // Before the layer's first event: what the previous cycle ended with, unless there was none.
        if (!(day >= 1)) return std::nullopt;
        // The latest event of the previous cycle carries over: in the example above, position 500
        // of the second cycle still follows the off event at 5000.
        applies = &events.back();
    }
    if (applies->on == 0) return std::nullopt;
    return applies->keyframe;
}

namespace {

// Seconds from the given start to the first event that switches bodies off, at or after it. The
// search does not wrap into the next cycle, so a body still up at the cycle's end has no duration
// here and the caller must choose one.
std::optional<double> arc_duration(const Atmosphere& atmosphere, const std::vector<SkyEvent>& events,
                                   std::uint64_t section, double start) {
    const std::uint64_t last = cycle_sections(atmosphere) - 1;
    for (const SkyEvent& e : events) {
        if (e.layer != kSkyBodies || e.on != 0) continue;
        if (!(e.section > section || (e.section == section && e.start >= start))) continue;
        // An off event at or past the end of the last section lies outside the cycle and would
        // never be reached, so it does not end an arc.
        if (e.section == last && !(e.start < static_cast<double>(sky_section_seconds(atmosphere, last)))) continue;
        if (e.section == section) return e.start - start;
        // The rest of the starting section, the whole sections between, then the time into the
        // last one. From 3000 in a section of 3600, across one of 7200, to an off event at 500:
        // 600 + 7200 + 500 = 8300.
        double span = static_cast<double>(sky_section_seconds(atmosphere, section)) - start;
        for (std::uint64_t j = section + 1; j < e.section; ++j) {
            span += static_cast<double>(sky_section_seconds(atmosphere, j));
        }
        return span + e.start;
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> body_arc_duration(const Atmosphere& atmosphere, std::uint64_t section, double start) {
    return arc_duration(atmosphere, sky_keyframe_order(atmosphere), section, start);
}

// Builds the event list once and passes it on, where calling body_arc_duration per arc would
// rebuild and sort it each time.
std::vector<BodyArc> body_arcs(const Atmosphere& atmosphere) {
    const auto events = sky_keyframe_order(atmosphere);
    std::vector<BodyArc> out;
    for (const SkyEvent& e : events) {
        if (e.layer != kSkyBodies || e.on != 1) continue;
        // An arc that no off event ends borrows the duration of the arc before it. The first arc
        // has none to borrow and gets 0, which sky_layers_at never shows.
        const double previous = out.empty() ? 0.0 : out.back().duration;
        // Anything not named exactly "sun" counts as a moon, an empty name included.
        const bool moon = atmosphere.keyframes[e.keyframe].name != "sun";
        out.push_back({e.section, e.start, moon, arc_duration(atmosphere, events, e.section, e.start).value_or(previous)});
    }
    return out;
}

std::vector<SkyBody> sky_layers_at(const Atmosphere& atmosphere, double t) {
    const double cycle = cycle_time(atmosphere, t);
    const double length = std::max(cycle_seconds(atmosphere), 1.0);
    std::vector<SkyBody> out;
    for (const BodyArc& arc : body_arcs(atmosphere)) {
        const double start = absolute_start(atmosphere, arc.section, arc.start);
        // Compared on the unwrapped clock, so a body does not appear before its first rise. From
        // then on it returns each cycle.
        if (start > cycle) continue;
        // Time since the latest rise. An arc starting at 2000 and lasting 3000 in a cycle of 10000
        // gives 1500 at cycle time 13500, so the body is halfway along.
        const double u = wrap_positive(cycle - start, length);
        if (u < arc.duration) {
            const std::uint8_t kind = arc.moon ? 1 : 0;
            // The divisor is at least 1, so an arc shorter than a second ends before its progress
            // reaches 1.
            out.push_back({kind, static_cast<float>(u / std::max(arc.duration, 1.0))});
        }
    }
    return out;
}

std::vector<std::uint8_t> sky_layer_flags_at(const Atmosphere& atmosphere, double t) {
    std::vector<std::uint8_t> out;
    for (const SkyBody& body : sky_layers_at(atmosphere, t)) out.push_back(body.kind);
    return out;
}

// ---- Dome and bodies ----

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;

struct DomeRing {
    float radius, height;
};
// Ordered from the ring next to the top down to the horizon. Ring numbers elsewhere start at 1, so
// ring r is entry r - 1.
constexpr std::array<DomeRing, 5> kDomeRings{{
    {5341.006f, 9579.656f},
    {10550.498f, 8328.965f},
    {15500.204f, 6278.7305f},
    {20068.24f, 3479.4336f},
    {24142.13f, 0.00390625f},
}};

// Vertex 0 is the top and each ring takes sixteen after it. j wraps, so j + 1 closes the ring:
// ring 2 with j 16 gives vertex 17, the same as j 0.
constexpr std::uint32_t ring_vertex(std::uint32_t ring, std::uint32_t j) { return 1 + 16 * (ring - 1) + (j % 16); }

// A vector of zero or non-finite length normalises to zero.
glm::vec3 unit(glm::vec3 v) {
    const float length = std::sqrt(glm::dot(v, v));
    if (!(length > 0.0f) || !std::isfinite(length)) return {};
    return v / length;
}

// Puts the grey level into green alone, so feeding a result back in would change it again.
glm::vec3 infrared_view(glm::vec3 colour) { return {0.0f, infrared_grey(colour), 0.0f}; }

// Blends the low ring's quarter colours by view yaw, in whole degrees. A yaw of 0.8 becomes about
// 225.8 after the half turn, so d is 225, q is (2 + 2) % 4 = 0 and s is 0.5: halfway from colour 0
// to colour 1.
glm::vec3 horizon_at(const SkySample& sample, float yaw) {
    float a = std::fmod(yaw + kPi, kTwoPi);
    if (a < 0) a += kTwoPi;
    const auto d = platform::saturate_cast<std::int64_t>(std::floor(a * 180.0f / kPi));
    // Plain division rounds toward zero; this rounds down, so a negative d still gives a remainder
    // of 0 to 89.
    const auto floor_div = [](std::int64_t x, std::int64_t m) { return x / m - (x % m < 0 ? 1 : 0); };
    const std::int64_t q = ((floor_div(d, 90) + 2) % 4 + 4) % 4;
    const float s = static_cast<float>(d - 90 * floor_div(d, 90)) / 90.0f;
    const glm::vec3 from = sample.low_colours[q], to = sample.low_colours[(q + 1) % 4];
    return from + (to - from) * s;
}

}  // namespace

std::array<glm::vec3, kDomeVertexCount> sky_dome_vertices() {
    std::array<glm::vec3, kDomeVertexCount> out{};
    out[0] = {0.0f, 0.0f, 10000.0f};
    for (std::uint32_t r = 1; r <= 5; ++r) {
        const DomeRing ring = kDomeRings[r - 1];
        for (std::uint32_t j = 0; j < 16; ++j) {
            // The angle starts at +Y and turns toward +X: j 0 lies at (0, radius) and j 4 at
            // (radius, 0). dome_vertex_colours places quarter colour 0 at the same j 0.
            const float theta = static_cast<float>(j) * kTwoPi * 0.0625f;
            out[ring_vertex(r, j)] = {ring.radius * platform::math::sin(theta), ring.radius * platform::math::cos(theta), ring.height};
        }
    }
    return out;
}

std::array<std::uint32_t, kDomeIndexCount> sky_dome_indices() {
    std::array<std::uint32_t, kDomeIndexCount> out{};
    std::size_t n = 0;
    const auto tri = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        out[n++] = a, out[n++] = b, out[n++] = c;
    };
    // A fan around the top, then two triangles for each cell between neighbouring rings.
    // Neighbours run along their shared edge in opposite directions, which keeps the winding the
    // same over the whole dome; swapping two corners of one triangle would turn it around.
    for (std::uint32_t j = 0; j < 16; ++j) tri(0, ring_vertex(1, j + 1), ring_vertex(1, j));
    for (std::uint32_t k = 1; k <= 4; ++k) {
        for (std::uint32_t j = 0; j < 16; ++j) {
            tri(ring_vertex(k, j), ring_vertex(k, j + 1), ring_vertex(k + 1, j));
            tri(ring_vertex(k, j + 1), ring_vertex(k + 1, j + 1), ring_vertex(k + 1, j));
        }
    }
    return out;
}

// The top and ring 1 take the zenith colour, rings 2 to 4 the high, middle and low sets, and ring
// 5 a single opaque horizon colour, so the dome's rim is even all the way round.
DomeColours dome_vertex_colours(const SkySample& sample, glm::vec3 horizon_colour) {
    DomeColours out{};
    out[0] = sample.zenith_colour;
    for (std::uint32_t j = 0; j < 16; ++j) out[ring_vertex(1, j)] = sample.zenith_colour;
    const std::array<const std::array<glm::vec3, 4>*, 3> sets{&sample.high_colours, &sample.middle_colours,
                                                               &sample.low_colours};
    const std::array<const std::array<float, 4>*, 3> alphas{&sample.high_alphas, &sample.middle_alphas,
                                                             &sample.low_alphas};
    for (std::uint32_t r = 2; r <= 4; ++r) {
        const auto& set = *sets[r - 2];
        const auto& alpha = *alphas[r - 2];
        for (std::uint32_t j = 0; j < 16; ++j) {
            // Four vertices span each quarter: j 6 gives q 1 and t 0.5, midway between colours 1
            // and 2. From j 12 on, q1 wraps to 0 and closes the circle.
            const std::uint32_t q = j / 4, q1 = (q + 1) % 4;
            const float t = static_cast<float>(j % 4) * 0.25f;
            const glm::vec3 c = set[q] + (set[q1] - set[q]) * t;
            out[ring_vertex(r, j)] = {c, alpha[q] + (alpha[q1] - alpha[q]) * t};
        }
    }
    for (std::uint32_t j = 0; j < 16; ++j) out[ring_vertex(5, j)] = {horizon_colour, 1.0f};
    return out;
}

SkyFrameColours sky_light_at_angle(const SkySample& sample, float view_yaw,
                                   std::optional<glm::vec3> sun_direction, glm::vec3 view_direction,
                                   bool infrared, bool glare_allowed) {
    SkyFrameColours out;
    glm::vec3 horizon = horizon_at(sample, view_yaw);
    // Converted before the dome is coloured, so that ring 5 and the reported horizon colour agree.
    if (infrared) horizon = infrared_view(horizon);
    out.horizon_colour = horizon;
    out.dome = dome_vertex_colours(sample, horizon);
    if (infrared) {
        // Stops sixteen vertices short of the end, because ring 5 already holds the infrared
        // horizon and a second conversion would brighten it.
        for (std::size_t v = 0; v + 16 < kDomeVertexCount; ++v) {
            out.dome[v] = {infrared_view(glm::vec3(out.dome[v])), out.dome[v].w};
        }
    }
    // Without a sun direction the light and ambient colours keep their defaults and no glare is
    // worked out, though the dome is complete.
    if (!sun_direction) return out;
    out.light_colour = sample.light_colour;
    out.ambient_colour = sample.ambient_colour;
    if (glare_allowed && !infrared) {
        const float g = sun_glare_factor(view_direction, *sun_direction);
        // Squaring g makes the glare gather near the centre of view. At g 0.5 with the other two
        // factors at 1 the boost is 0.25 and the light doubles; at most it grows fivefold.
        const float boost = g * g * sun_elevation_factor(sun_direction->z) * sample.body_tint[0];
        out.light_colour = out.light_colour * (1.0f + 4.0f * boost);
        out.glare_applied = true;
    }
    return out;
}

glm::vec4 sky_light_colour(const SkySample& sample, bool infrared) {
    const glm::vec3 rgb{sample.body_tint[1], sample.body_tint[2], sample.body_tint[3]};
    const glm::vec3 shown = infrared ? infrared_view(rgb) : rgb;
    return {shown, sample.body_tint[0]};
}

// Works on whole byte levels and amplifies by 7, so dim colours become visible and brighter ones
// saturate. Level 10 in all three channels gives 0.99 * 10 * 7 = 69.3, rounded to 69; from level
// 37 the result is 1.
float infrared_grey(glm::vec3 colour) {
    const auto level = [](float c) { return platform::round_half_even(clamp01(c) * 255.0f); };
    const float sum = 0.33f * level(colour.r) + 0.33f * level(colour.g) + 0.33f * level(colour.b);
    return std::min(platform::round_half_even(7.0f * sum), 255.0f) / 255.0f;
}

// Rises from 0 at 15 degrees apart to 1 when the directions coincide. Lengths do not matter, and a
// zero vector gives 0.
float sun_glare_factor(glm::vec3 a, glm::vec3 b) {
    const float cosine = glm::dot(unit(a), unit(b));
    return clamp01((cosine - 0.9659258f) / 0.034074187f);  // cos 15 degrees, 1 - cos 15 degrees
}

// Reads z as the sine of the elevation, so unlike the glare factor it needs a direction of unit
// length.
float sun_elevation_factor(float z) { return clamp01((z - 0.5f) / 0.3660254f); }  // 30 to 60 degrees

std::optional<std::string> sky_layer_kind(const Atmosphere& atmosphere, std::string_view layer) {
    // A name's position here is its index into the atmosphere's strings, so the order is fixed. An
    // unknown name and a list too short for a known one both return nothing.
    static constexpr std::array<std::string_view, 9> kNames{"nebula", "stars",  "clouds", "sun", "moon",
                                                            "flare",  "flare2", "snow",   "rain"};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == layer) {
            if (i < atmosphere.strings.size()) return atmosphere.strings[i];
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::string> sky_layer_text(const Atmosphere& atmosphere, std::uint8_t kind) {
    // Skips the three names before "sun" in the table above, so body kind 0 finds the sun's string
    // and 1 the moon's.
    const std::size_t index = std::size_t{kind} + 3;
    if (index < atmosphere.strings.size()) return atmosphere.strings[index];
    return std::nullopt;
}

// Shifts the point by a pixels up and b pixels left on screen, scaling with depth so that a sprite
// keeps its pixel size at any distance. With height 1000 and a field of view of 90 degrees there
// are 500 pixels per unit at depth 1; at depth 10000 a pixel is 20 units, so a of 16 moves the
// point up by 320.
glm::vec3 project_sky_body(const ViewFrame& view, glm::vec3 point, float a, float b) {
    const float depth = glm::dot(view.forward, point - view.eye);
    const float pixels_per_unit = (view.height * 0.5f) / platform::math::tan(view.fov / 2.0f);
    // A view without height or field of view has no pixel size: the sprite collapses onto its point.
    if (!(pixels_per_unit != 0.0f) || !std::isfinite(pixels_per_unit)) return point;
    const float scale = depth / pixels_per_unit;
    return point + scale * (a * view.up - b * view.right);
}

}  // namespace halvore::sim
