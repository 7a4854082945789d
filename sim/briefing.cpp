/*
 * Flies a camera through a list of entries, where a step first orbits or holds and then moves
 * along one edge to its successor. enter takes the fades, zooms and orbit from the state as it
 * stands, set_up_edge later freezes the edge's end points, and the move functions evaluate them
 * from the clock. The phases share BriefingState, so the camera and velocity one leaves behind are
 * where the next begins. Times are differences from entry_began and edge_began, not sums of frame
 * steps.
 */
#include "sim/briefing.hpp"

#include "platform/math.hpp"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

#include <glm/geometric.hpp>

namespace halvore::sim {

namespace {

glm::dvec3 camera_of(const BriefingEntry& e) { return {e.camera_x, e.camera_y, e.camera_z}; }
glm::dvec3 target_of(const BriefingEntry& e) { return {e.target_x, e.target_y, e.target_z}; }
double fade_of(const BriefingEntry& e) { return e.fade_percent * 0.01; }
double zoom_of(const BriefingEntry& e) { return e.zoom_on ? 1.0 : 0.0; }
// These two wait types circle the target; with another the camera stays where it is until the edge
// begins.
bool orbits(const BriefingEntry& e) { return e.wait_type == "flyby" || e.wait_type == "flyaround"; }
double lerp(double a, double b, double f) { return a + (b - a) * f; }

// NaN clamps to 0.
double clamp01(double v) {
    if (!(v > 0.0)) return 0.0;
    return v > 1.0 ? 1.0 : v;
}

// How far part has come through whole; a span of no length is complete at once.
double portion(double part, double whole) { return whole > 0.0 ? clamp01(part / whole) : 1.0; }

// One turn per RotateTime; a step without a (finite) turn time does not turn.
double angular_speed(double rotate_time) {
    if (rotate_time == 0.0) return 0.0;
    const double w = 2.0 * std::numbers::pi / rotate_time;
    // A turn time too small to divide by overflows to infinity and is treated like none.
    return std::isfinite(w) ? w : 0.0;
}

// A zero, infinite or NaN length gives the zero vector, so opposite or empty legs in
// spline_arrival do not divide by zero.
glm::dvec3 unit(glm::dvec3 v) {
    const double length = glm::length(v);
    if (!(length > 0.0) || !std::isfinite(length)) return {};
    return v / length;
}

// A loop_index of -1 follows list order; another value names the successor outright. With three
// entries, 0 goes back to the first, while 3 or -2 has no successor.
std::optional<std::size_t> next_of(const BriefingState& s, std::size_t i) {
    const std::size_t count = s.entries.size();
    const std::int64_t loop = s.entries[i].loop_index;
    if (loop != -1) {
        if (loop >= 0 && static_cast<std::uint64_t>(loop) < count) return static_cast<std::size_t>(loop);
        return std::nullopt;
    }
    if (i + 1 < count) return i + 1;
    return std::nullopt;
}

// The camera is not moved to the waypoint: the orbit is measured from where the camera already is,
// so it starts without a jump. An offset of (3, 4) from the target gives radius 5. A step with no
// successor takes its own fade and zoom as the end values and so holds them.
void enter(BriefingState& s, std::size_t i, double t) {
    const BriefingEntry& e = s.entries[i];
    if (!e.sound_res_id.empty()) s.cues.push_back(e.sound_res_id);
    const auto n = next_of(s, i);
    const BriefingEntry& to = n ? s.entries[*n] : e;
    s.fade_start = fade_of(e);
    s.fade_end = fade_of(to);
    s.zoom_start = zoom_of(e);
    s.zoom_end = zoom_of(to);
    const double dx = s.camera.x - e.target_x, dy = s.camera.y - e.target_y;
    s.orbit_radius = std::sqrt(dx * dx + dy * dy);
    // Almost above the target the direction means nothing, so the angle starts at 0.
    s.orbit_angle = s.orbit_radius < 1e-4 ? 0.0 : platform::math::atan2(dy, dx);
    s.orbit_height = s.camera.z;
    s.current = i;
    s.edge_set_up = false;
    s.entry_began = t;
}

// The angle comes from the time since entry, not from the previous frame. The velocity stored is
// the derivative of this circle, which lets a following spline edge leave along the orbit's
// tangent.
void orbit(BriefingState& s, const BriefingEntry& e, double elapsed) {
    const double w = angular_speed(e.rotate_time);
    const double a = elapsed * w + s.orbit_angle;
    const double r = s.orbit_radius;
    s.camera = {r * platform::math::cos(a) + e.target_x, r * platform::math::sin(a) + e.target_y, s.orbit_height};
    s.target = target_of(e);
    s.camera_velocity = {-w * r * platform::math::sin(a), w * r * platform::math::cos(a), 0.0};
}

// The velocity a spline edge should arrive with at step n, from the way n goes on.
glm::dvec3 spline_arrival(const BriefingState& s, const BriefingEntry& e, std::size_t n) {
    const BriefingEntry& en = s.entries[n];
    if (orbits(en)) {
        // The tangent of the circle the next step will fly: at offset (10, 0) and a speed of 0.5
        // this gives (0, 5, 0), just what orbit computes there.
        const double w = angular_speed(en.rotate_time);
        return {w * -(en.camera_y - en.target_y), w * (en.camera_x - en.target_x), 0.0};
    }
    // Without a continuous wait and a further entry the spline comes to rest at n.
    if (en.wait_type != "continuous" || n + 1 >= s.entries.size()) return {};
    const glm::dvec3 after = camera_of(s.entries[n + 1]);
    if (en.edge_type == "linear") {
        return en.edge_time > 0.0 ? (after - camera_of(en)) / en.edge_time : glm::dvec3{};
    }
    if (en.edge_type == "spline") {
        const double time = e.edge_time + en.edge_time;
        if (!(time > 0.0)) return {};
        // Mean direction of the two legs times their joint length over their joint time: legs of
        // 30 and 10 in 4 time units pass the waypoint at speed 10.
        const glm::dvec3 in = camera_of(en) - s.camera, out = after - camera_of(en);
        return unit(unit(in) + unit(out)) * ((glm::length(in) + glm::length(out)) / time);
    }
    return {};
}

// Runs once per step, before the edge first moves, since the move functions overwrite the camera
// and velocity it reads. The edge starts at the camera's present place, which after an orbit need
// not be the waypoint. With no successor it ends where it starts.
void set_up_edge(BriefingState& s, std::size_t i, double now) {
    const BriefingEntry& e = s.entries[i];
    s.next = next_of(s, i);
    s.edge_from_camera = s.camera;
    s.edge_from_target = target_of(e);
    s.edge_to_camera = s.next ? camera_of(s.entries[*s.next]) : s.edge_from_camera;
    s.edge_to_target = s.next ? target_of(s.entries[*s.next]) : s.edge_from_target;
    s.edge_began = now;
    s.edge_set_up = true;
    if (e.edge_type == "spline") {
        const glm::dvec3 arrival = s.next ? spline_arrival(s, e, *s.next) : glm::dvec3{};
        // The curve runs over 0 to 1 and not over time, so velocities are scaled by the edge time
        // to become tangents.
        s.start_tangent = s.camera_velocity * e.edge_time;
        s.end_tangent = arrival * e.edge_time;
    }
}

// Cubic with given end points and end tangents; at u = 1 the tangent terms cancel and the start
// plus m remains. The look target instead eases in and out on a straight line: a quarter of the
// way along it has covered about 0.156.
void move_spline(BriefingState& s, double along, double time) {
    const double u = clamp01(along);
    const glm::dvec3 m = s.edge_to_camera - s.edge_from_camera;
    const glm::dvec3 r = s.start_tangent, t = s.end_tangent;
    const glm::dvec3 b2 = 3.0 * m - 2.0 * r - t, b3 = r + t - 2.0 * m;
    s.camera = s.edge_from_camera + r * u + b2 * (u * u) + b3 * (u * u * u);
    s.target = s.edge_from_target + (s.edge_to_target - s.edge_from_target) * (3.0 * u * u - 2.0 * u * u * u);
    if (along >= 1.0) {
        s.camera_velocity = t;
    } else if (along <= 0.0) {
        s.camera_velocity = r;
    } else {
        s.camera_velocity = (r + 2.0 * b2 * u + 3.0 * b3 * (u * u)) / time;
    }
}

// Half the time fading out at the start, the cut in the middle, half fading back in.
void move_jump(BriefingState& s, double elapsed, double time) {
    s.camera_velocity = {};
    // With a time of 4 and both fades 0, the fade is 0.5 at 1, reaches 1 at the cut at 2 and is
    // back to 0.5 at 3. A time of 0 cuts at once to fade_end.
    const double half = time / 2.0;
    if (elapsed < half) {
        s.camera = s.edge_from_camera;
        s.target = s.edge_from_target;
        s.fade = lerp(s.fade_start, 1.0, portion(elapsed, half));
        return;
    }
    s.camera = s.edge_to_camera;
    s.target = s.edge_to_target;
    s.fade = elapsed < time ? lerp(1.0, s.fade_end, portion(elapsed - half, half)) : s.fade_end;
}

void move_linear(BriefingState& s, double elapsed, double time) {
    // With no edge time nothing meets this test, so the camera lands on the end point at once.
    if (0.0 <= elapsed && elapsed < time) {
        const double along = elapsed / time;
        s.camera = s.edge_from_camera + (s.edge_to_camera - s.edge_from_camera) * along;
        s.target = s.edge_from_target + (s.edge_to_target - s.edge_from_target) * along;
    } else {
        s.camera = s.edge_to_camera;
        s.target = s.edge_to_target;
    }
    // The speed is held in all three components; an edge of no (or no finite) time has none.
    const double speed = time > 0.0 ? glm::length(s.edge_to_camera - s.edge_from_camera) / time : 0.0;
    s.camera_velocity = {speed, speed, speed};
}

void move_along_edge(BriefingState& s, const BriefingEntry& e, double now) {
    const double time = e.edge_time, elapsed = now - s.edge_began;
    // The spline divides by the time, so one without any is handled as a linear edge, as are
    // unknown edge types.
    if (e.edge_type == "spline" && time > 0.0) {
        move_spline(s, elapsed / time, time);
    } else if (e.edge_type == "jump") {
        move_jump(s, elapsed, time);
    } else {
        move_linear(s, elapsed, time);
    }
}

// Fade and zoom of the step, by the time since it was entered.
void fade_and_zoom(BriefingState& s, const BriefingEntry& e, double elapsed) {
    const double f = e.fade_time <= 0.0 ? 1.0 : elapsed / e.fade_time;
    // A jump holds the step's own fade while it waits; once the edge runs, move_jump comes later
    // in the same pass and overwrites this value.
    if (e.edge_type == "jump") {
        s.fade = s.fade_start;
    } else {
        s.fade = f < 1.0 ? lerp(s.fade_start, s.fade_end, f) : s.fade_end;
    }
    const double z = e.zoom_time <= 0.0 ? 1.0 : elapsed / e.zoom_time;
    s.zoom = z < 1.0 ? lerp(s.zoom_start, s.zoom_end, z) : s.zoom_end;
}

}  // namespace

// An empty list gives a state that is finished from the start, looking along +y from the origin at
// fade 1. Otherwise the view is the first entry's, but current stays unset, so no sound is queued
// until the first step call.
BriefingState new_briefing_state(std::vector<BriefingEntry> entries) {
    BriefingState s;
    s.entries = std::move(entries);
    glm::dvec3 camera{0.0, 0.0, 0.0}, target{0.0, 1.0, 0.0};
    double fade = 1.0;
    if (s.entries.empty()) {
        s.finished = true;
    } else {
        camera = camera_of(s.entries.front());
        target = target_of(s.entries.front());
        fade = fade_of(s.entries.front());
    }
    s.edge_from_camera = s.edge_to_camera = s.camera = camera;
    s.edge_from_target = s.edge_to_target = s.target = target;
    s.fade_start = s.fade_end = s.fade = fade;
    return s;
}

void step_briefing_state(BriefingState& state, double now) {
    if (!state.current && !state.entries.empty()) enter(state, 0, now);
    advance_briefing_timeline(state, now);
}

void advance_briefing_timeline(BriefingState& s, double now) {
    if (!s.current || s.finished) return;
    // The first step handled may move on to its next one; a step entered here ends the call.
    for (int pass = 0; pass < 2; ++pass) {
        const std::size_t i = *s.current;
        if (i >= s.entries.size()) {
            s.finished = true;
            return;
        }
        const BriefingEntry& e = s.entries[i];
        const double elapsed = now - s.entry_began;
        fade_and_zoom(s, e, elapsed);
        if (!s.edge_set_up) {
            // The orbit is brought up to now before the wait is tested, so the edge set up below
            // starts from the orbit's latest point. A step that does not wait for time gets there
            // in its first pass.
            if (orbits(e)) orbit(s, e, elapsed);
            if (e.wait_for_time && elapsed < e.waypoint_time) return;
            set_up_edge(s, i, now);
        }
        move_along_edge(s, e, now);
        if (now - s.edge_began < e.edge_time) return;
        // Entering the successor at the same now lets the second pass show it at elapsed time 0 in
        // this very call.
        if (pass == 0 && s.next) {
            enter(s, *s.next, now);
            continue;
        }
        s.finished = true;
        return;
    }
}

// current is not cleared at the end, so the last step's text stays available after the flight has
// finished.
std::optional<std::string> current_briefing_text(const BriefingState& state) {
    if (!state.current || *state.current >= state.entries.size()) return std::nullopt;
    return state.entries[*state.current].text_res_id;
}

}  // namespace halvore::sim
