/*
 * Plans a robot's places into timed records and follows them as smooth curves that yield a
 * velocity and a heading. plan_walker_steps times each record from the one before and copies new
 * records into the wizard's points; step_wizard steers towards the front point and drops points as
 * their time comes. Records and points stay aligned at their back ends: planning takes the records
 * beyond the point count as new, so rewind_trail must first remove those whose points are gone.
 * Clearing a trail reaches the wizard through the emptied flag, at the next planning call.
 */
#include "sim/wizard.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "platform/arith.hpp"
#include "platform/math.hpp"

namespace halvore::sim {

namespace {

// A planned duration in whole milliseconds, never below 200.
double duration_ms(float seconds) {
    // Negated so that a NaN also becomes 0.2.
    if (!(seconds >= 0.2f)) seconds = 0.2f;
    return static_cast<double>(std::trunc(seconds * 1000.0f));
}

glm::vec3 horizontal(glm::vec3 v) { return {v.x, v.y, 0.0f}; }

template <typename V>
V unit_or_zero(V v) {
    // A zero length gives an infinite inverse, a NaN length a NaN one and an infinite length 0;
    // all three end as the zero vector.
    const float inverse = 1.0f / glm::length(v);
    return std::isfinite(inverse) && inverse > 0 ? v * inverse : V(0.0f);
}

// Unsigned angle on the ground plane, 0 to pi; 0 when either vector is nearly vertical or zero.
// The clamp keeps rounding from pushing acos out of its domain.
float turn_angle(glm::vec3 a, glm::vec3 b) {
    const glm::vec3 ha = horizontal(a), hb = horizontal(b);
    const float lengths = glm::length(ha) * glm::length(hb);
    if (!(lengths > 1e-6f)) return 0;
    return platform::math::acos(std::clamp(glm::dot(ha, hb) / lengths, -1.0f, 1.0f));
}

// Seconds of turning through t at rate r; none without a rate.
float turn_time(float t, float r) { return r > 0 ? t / r : 0.0f; }

// Where the next planned record starts: the trail's last record, or the robot.
struct Start {
    double time_ms;
    glm::vec3 position, velocity, heading;
    std::optional<HallwaySpot> on;
    // Set when the last record ends short of a hallway place it walks through; the next leg then
    // has to round that place.
    std::optional<glm::vec3> corner;
};

class Planner {
public:
    Planner(Trail& trail, Wizard& wizard, const WalkerUnit& unit, bool free_axes, bool go_on, WalkerHost& host)
        : trail_(trail), wizard_(wizard), unit_(unit), free_axes_(free_axes), go_on_(go_on), host_(host) {}

    void run() {
        const std::uint32_t base = free_axes_ ? 0 : kDriveForwardOnly;
        // Half a second ahead at the current velocity, so a moving robot is not pulled back to
        // where it is now.
        const glm::vec3 q = unit_.position + 0.5f * unit_.velocity;
        // Adding 1 to base sets kPointBlendFacing, as both values of base have that bit clear.
        auto set_stop = [&] { wizard_.stop = Point{q, glm::vec3(0.0f), unit_.facing, unit_.now_ms + 1000, base + 1}; };
        auto stop_near = [&] { return wizard_.stop && glm::length(wizard_.stop->position - q) < 0.5f; };
        // The route was dropped since the last call. Points still queued belong to it, so they go
        // and the running segment is cut; without points a stop already within half a unit is
        // kept, so its time is not pushed back.
        if (trail_.emptied) {
            trail_.emptied = false;
            if (!wizard_.points.empty()) {
                wizard_.points.clear();
                wizard_.cut = true;
                set_stop();
            } else if (!stop_near()) {
                set_stop();
            }
        }
        for (int pass = 0; pass < kPlanningPasses; ++pass) {
            // The limit is tested between places, so one long open place can still add many
            // records in a single pass.
            if (trail_.places.empty() || trail_.records.size() >= 3) break;
            const auto places = trail_.places.size(), records = trail_.records.size();
            if (!plan_front()) break;
            // A pass that changed nothing would repeat itself; this is how waiting for a passage
            // ends the loop.
            if (trail_.places.size() == places && trail_.records.size() == records) break;
        }
        if (trail_.places.empty() && trail_.records.empty() && wizard_.points.empty() && !stop_near()) set_stop();
        const std::size_t had = wizard_.points.size();
        for (std::size_t i = had; i < trail_.records.size(); ++i) {
            Point p = trail_.records[i].point;
            // The drive flags go on the wizard's copy; the trail's record stays without them.
            p.flags |= base;
            wizard_.points.push_back(p);
        }
        if (wizard_.points.size() > had) wizard_.stop.reset();
    }

private:
    Start start() const {
        if (trail_.records.empty())
            return {unit_.now_ms, unit_.position, unit_.velocity, horizontal(unit_.facing), trail_.on, std::nullopt};
        const auto& r = trail_.records.back();
        return {r.point.time_ms, r.point.position, r.point.velocity, horizontal(r.point.heading), r.on, r.corner};
    }

    void add(Point point, double duration, std::optional<HallwaySpot> on, std::optional<glm::vec3> corner) {
        // Overwrites the point's time. start() is read before the push, so successive adds chain:
        // 400 ms after a record at 1000 is 1400.
        point.time_ms = start().time_ms + duration;
        trail_.records.push_back({point, on, corner});
    }

    // Speed on arrival: zero at a resting place, and at the last one unless the walk is to go on.
    float target_speed() const {
        const auto& p = trail_.places.front();
        return p.rest || (trail_.places.size() == 1 && !go_on_) ? 0.0f : trail_.speed;
    }

    // Plans the front place; false when planning ends for this call.
    bool plan_front() {
        if (trail_.places.front().on) return plan_hallway_place();
        plan_open_place();
        return true;
    }

    bool plan_hallway_place() {
        const TrailPlace place = trail_.places.front();
        // Looks along the unbroken run of hallway places at the front; one taken point anywhere in
        // it holds back the whole run.
        for (const auto& p : trail_.places) {
            if (!p.on) break;
            if (host_.hallway_point_taken(p.on->first, p.on->second)) return false;
        }
        const Start s = start();
        const auto [building, point] = *place.on;
        if (!s.on || s.on->first != building) {
            walk_to_hallway_place();
            return true;
        }
        const std::uint64_t from = s.on->second;
        if (from == point) {
            // Already at this point of the building: within one unit the place counts as reached,
            // otherwise the robot walks up to it.
            if (glm::length(place.position - s.position) < 1.0f)
                trail_.places.pop_front();
            else
                walk_to_hallway_place();
            return true;
        }
        const std::uint8_t a = host_.passage_state(building, from, point);
        if (a == 2 || (a == 1 && trail_.records.empty())) {
            walk_to_hallway_place();
            return true;
        }
        // The passage is worked once the planned records are used up, when the robot itself is at
        // its near end. Until then nothing changes and run stops.
        if (!trail_.records.empty()) return true;
        host_.work_passage(building, from, point);
        if (!free_axes_) return true;
        const auto h = host_.hallway_point_position(building, from);
        if (!h) return true;
        const glm::vec3 above{h->x, h->y, h->z - 1};
        const float distance = glm::length(s.position - above);
        // A robot with free axes waits two units below the hallway point, facing away from it
        // towards where it came from. The record carries the near point, so the next pass still
        // starts from there.
        if (distance > 1.5f) {
            const Point wait{{h->x, h->y, h->z - 2}, glm::vec3(0.0f), unit_or_zero(s.position - above), 0, 0};
            add(wait, duration_ms(2 * distance / std::max(trail_.speed, 2.0f)), HallwaySpot{building, from}, std::nullopt);
        }
        return true;
    }

    void walk_to_hallway_place() {
        const TrailPlace place = trail_.places.front();
        const glm::vec3 p = place.position;
        const float v = target_speed(), speed = trail_.speed, r = unit_.turn_rate;
        Start s = start();
        float t = turn_angle(s.heading, p - s.position);
        // Nearly standing: turn on the spot first, with twice the time the turn rate needs. A turn
        // of 1 radian at 2 radians per second gets 1 s. The turn is then paid for, so t drops to
        // 0.
        if (glm::length(s.velocity) < 1.0f) {
            const Point turn{s.position, glm::vec3(0.0f), unit_or_zero(p - s.position), 0, kPointBlendFacing};
            add(turn, duration_ms(r > 0 ? 2 * t / r : 0.2f), s.on, std::nullopt);
            t = 0;
        }
        glm::vec3 leg_from = s.position;
        // The last record ended 3.5 units before the corner. This one ends 3.5 units beyond it in
        // the new direction, so the curve rounds the corner; the 7 units at speed 7 take 1 s.
        if (s.corner) {
            const glm::vec3 k = *s.corner, u = unit_or_zero(p - k);
            add(Point{k + 3.5f * u, speed * u, u, 0, kPointBlendFacing}, duration_ms(2 * 7 / std::max(2 * speed, 2.0f)),
                start().on, std::nullopt);
            t = 0;
            leg_from = k;
        }
        const glm::vec3 leg = p - leg_from, u = unit_or_zero(leg);
        const float length = glm::length(leg);
        // Distance over the mean of cruising and arrival speed: 20 units at speed 4 to a halt take
        // 40 / 4 = 10 s. The floor of 2 keeps the time finite at speed 0.
        const float travel = length > 0 ? 2 * length / std::max(speed + v, 2.0f) : 0.0f;
        const double d = duration_ms(turn_time(t, r) + travel);
        // Walking through: end 3.5 units short and remember the place as the corner for the next
        // leg.
        if (v >= 1)
            add(Point{p - 3.5f * u, v * u, u, 0, 0}, d, place.on, p);
        else
            add(Point{p, v * u, u, 0, 0}, d, place.on, std::nullopt);
        trail_.places.pop_front();
    }

    void plan_open_place() {
        const TrailPlace place = trail_.places.front();
        const float v = target_speed(), speed = trail_.speed, r = unit_.turn_rate;
        const Start s = start();
        const glm::vec3 p = place.position;
        const float flat = glm::length(glm::vec2(p) - glm::vec2(s.position));
        // A final place within 3 units on the ground counts as reached, whatever its height.
        if (trail_.places.size() == 1 && flat <= 3) {
            trail_.places.pop_front();
            return;
        }
        int n = 1;
        // With free axes, 60 units make three pieces: samples at 20 and 40, then the end below.
        // Under 40 units the loop adds nothing.
        if (free_axes_)
            n = std::min(platform::saturate_cast<int>(std::floor(flat) / 20.0f), kMaxPlacePieces);
        glm::vec3 previous = s.position;
        for (int i = 1; i < n; ++i) {
            glm::vec3 sample = s.position + (static_cast<float>(i) / static_cast<float>(n)) * (p - s.position);
            if (!place.level) sample.z = host_.ground_height_under(sample, s.position.z);
            if (glm::length(sample - previous) < 0.01f) continue;
            const glm::vec3 piece = sample - previous, u = unit_or_zero(piece);
            float t = 0, w = speed;
            // The first piece starts at the robot's or last record's own speed and includes the
            // turn; later pieces start at cruising speed.
            if (i == 1) {
                t = turn_angle(s.heading, u);
                w = glm::length(s.velocity);
                if (w < 1) add(Point{s.position, glm::vec3(0.0f), u, 0, kPointBlendFacing},
                               duration_ms(r > 0 ? 2 * t / r : 0.2f), s.on, std::nullopt);
            }
            add(Point{sample, u * speed, u * speed, 0, 0},
                duration_ms(turn_time(t, r) + 2 * glm::length(piece) / std::max(w + speed, 2.0f)), std::nullopt,
                std::nullopt);
            previous = sample;
        }
        glm::vec3 end = p;
        // The previous height is the reference, so each ground query follows on from the last
        // piece.
        if (!place.level) end.z = host_.ground_height_under(p, previous.z);
        if (glm::length(end - previous) >= 0.01f) {
            const glm::vec3 piece = end - previous, u = unit_or_zero(piece);
            // At zero speed v * u would leave no heading, so the bare direction is used.
            const Point point{end, v * u, v > 0 ? v * u : u, 0, 0};
            add(point, duration_ms(2 * glm::length(piece) / std::max(speed + v, 2.0f)), std::nullopt, std::nullopt);
            // A halt is repeated 500 and 700 ms after arrival, which keeps the robot on the spot:
            // arriving at 10000 adds points at 10500 and 10700. Both count from the arrival, hence
            // the time is set here and not by add.
            if (v < 0.1f) {
                const double at = trail_.records.back().point.time_ms;
                for (const double later : {500.0, 700.0}) {
                    Point copy = point;
                    copy.time_ms = at + later;
                    trail_.records.push_back({copy, std::nullopt, std::nullopt});
                }
            }
        }
        trail_.places.pop_front();
    }

    Trail& trail_;
    Wizard& wizard_;
    const WalkerUnit& unit_;
    bool free_axes_;
    bool go_on_;
    WalkerHost& host_;
};

void begin_segment(Wizard& w, double now, glm::vec3 position, glm::vec3 facing) {
    // The old target's planned velocity, not a measured one, so speed carries over between
    // segments.
    const glm::vec3 from_velocity = w.segment ? w.segment->to.velocity : glm::vec3(0.0f);
    const bool was_cut = w.cut;
    w.cut = false;
    // Segments are renewed up to the lead time early, when the reached point may still lie in the
    // future and would survive the erase below. After a cut the front point was not reached and
    // stays.
    if (w.segment && !was_cut && !w.points.empty() && w.points.front() == w.segment->to) w.points.pop_front();
    std::erase_if(w.points, [now](const Point& p) { return p.time_ms <= now; });
    Point target;
    w.holding = false;
    if (!w.points.empty()) {
        target = w.points.front();
    } else if (w.stop) {
        target = *w.stop;
        // Renews the local copy; the stored stop keeps its old time.
        if (!(target.time_ms > now)) target.time_ms = now + 1000;
    } else {
        target = Point{position, glm::vec3(0.0f), facing, now + 1000, kDriveHold};
        w.holding = true;
    }
    w.segment = Segment{position, from_velocity, facing, target, now};
}

glm::vec3 segment_facing(const Segment& s, double now) {
    const float f = static_cast<float>((s.to.time_ms - s.start_ms) / 1000.0);
    const float e = std::min(std::max(static_cast<float>((now - s.start_ms) / 1000.0), 0.0f), f);
    if (s.to.flags & kPointBlendFacing) {
        const float k = f > 0 ? e / f : 1.0f;
        return s.facing + (s.to.heading - s.facing) * k;
    }
    if (!(f > 0.0001f)) return s.facing;
    // The slope of a cubic whose end slopes are the two facings and which covers the segment's
    // ground displacement. It gives the old facing at e = 0 and the target heading at e = f; in
    // between the robot looks along its path.
    const glm::vec3 facing = horizontal(s.facing), heading = horizontal(s.to.heading);
    const glm::vec3 span = horizontal(s.to.position - s.from) - facing * f;
    const glm::vec3 a = (3.0f * span - (heading - facing) * f) / (f * f);
    const glm::vec3 b = ((heading - facing) * f - 2.0f * span) / (f * f * f);
    return facing + 2 * e * a + 3 * e * e * b;
}

}  // namespace

void plan_walker_steps(Trail& trail, Wizard& wizard, const WalkerUnit& unit, bool free_axes, bool go_on,
                       WalkerHost& host) {
    Planner(trail, wizard, unit, free_axes, go_on, host).run();
}

MachineDrive step_wizard(Wizard& w, double now, glm::vec3 position, glm::vec3 facing, double lead) {
    // A segment runs until the lead time before its end, so points or stops added meanwhile wait
    // for it unless cut is set.
    if (!(w.segment && !w.cut && now + lead <= w.segment->to.time_ms)) begin_segment(w, now, position, facing);
    if (w.holding) return MachineDrive{glm::vec3(0.0f), std::nullopt, kDriveHold};
    const Segment& s = *w.segment;
    const double span = (s.to.time_ms - s.start_ms) / 1000.0;
    const float d = static_cast<float>(std::max(span, 0.001));
    // Samples the middle of the lead time: 400 ms into a 1000 ms segment with a lead of 100, u is
    // 0.45.
    const float u = static_cast<float>(std::clamp((now + lead / 2 - s.start_ms) / 1000.0 / d, 0.0, 1.0));
    // Derivatives of the Hermite weights by u, hence the division by d for units per second. At u
    // = 0 the result is from_velocity, at u = 1 the target's velocity.
    const float h00 = 6 * u * u - 6 * u, h10 = 3 * u * u - 4 * u + 1, h01 = -6 * u * u + 6 * u, h11 = 3 * u * u - 2 * u;
    const glm::vec3 velocity =
        (h00 * s.from + h10 * d * s.from_velocity + h01 * s.to.position + h11 * d * s.to.velocity) / d;
    const glm::vec3 f = segment_facing(s, now);
    MachineDrive drive{velocity, std::nullopt, s.to.flags};
    // Heading 0 looks along +y and grows towards -x: (-1, 0) gives pi / 2. A facing with almost no
    // horizontal part leaves the heading unset.
    if (f.x * f.x + f.y * f.y > 1e-6f) drive.heading = platform::math::atan2(-f.x, f.y);
    return drive;
}

// The old segment stays, so the next one still starts with its target velocity.
void reset_wizard(Wizard& wizard) {
    wizard.points.clear();
    wizard.stop.reset();
    wizard.cut = true;
}

void clear_trail(Trail& trail) {
    trail.places.clear();
    trail.records.clear();
    trail.emptied = true;
    trail.off = 0;
    trail.due[0] = 0;
}

// The hallway spot in trail.on is kept, so later planning still starts from it.
void clear_walk_path(Trail& trail) {
    trail.places.clear();
    trail.records.clear();
    trail.emptied = true;
    trail.off = 0;
    trail.due[0] = 0;
}

void set_walk_goal(Trail& trail, std::optional<HallwaySpot> goal) {
    // clear_trail leaves this field alone, so the next plan starts from the goal as the robot's
    // spot.
    trail.on = goal;
    std::deque<TrailPlace>().swap(trail.places);
    clear_trail(trail);
}

bool trail_uses(const Trail& trail, std::uint64_t building, std::uint64_t point) {
    const HallwaySpot spot{building, point};
    if (trail.on == spot) return true;
    for (const auto& r : trail.records)
        if (r.on == spot) return true;
    for (std::size_t i = 0; i < trail.places.size(); ++i) {
        // The first two places are checked even past an open one; from the third on, the first
        // open place ends the search.
        if (i >= 2 && !trail.places[i].on) break;
        if (trail.places[i].on == spot) return true;
    }
    return false;
}

std::optional<std::pair<glm::vec3, bool>> rewind_trail(Trail& trail, const Wizard& wizard) {
    // With 5 records and 3 points, 2 records have been walked: they are removed and the second
    // gives the position and the new trail.on. Points cleared while records remain count as walked
    // too.
    if (trail.records.size() <= wizard.points.size()) return std::nullopt;
    const std::size_t surplus = trail.records.size() - wizard.points.size();
    const TrailRecord last = trail.records[surplus - 1];
    trail.records.erase(trail.records.begin(), trail.records.begin() + static_cast<std::ptrdiff_t>(surplus));
    const bool was_on = trail.on.has_value();
    trail.on = last.on;
    // The flag is true if the robot was on a hallway spot before or is on one now, so stepping off
    // one still reports it.
    return std::pair{last.point.position, trail.on.has_value() || was_on};
}

}  // namespace halvore::sim
