/*
 * Moves a turret's channels step by step, each a position in about [0, 1] driven at its own rate,
 * and turns the result into node times, aiming accuracy and camera frames. new_turret_rig builds
 * the state from a controller's channels and components, pairing mount channels with guns and gun
 * arms. step_rig then advances it in a fixed order, drive, arms, mounts and slaved channels,
 * because each stage reads what the earlier ones wrote. The node time and alignment functions only
 * read the rig, so they show the state of the last step. The shake functions work on a separate
 * Shake whose offset is computed from the time since its last change, and the look and heading
 * helpers hold no state.
 */
#include "sim/turret.hpp"

#include "platform/math.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

namespace halvore::sim {
namespace {

constexpr std::int32_t kLoops = 0x1;
constexpr std::int32_t kNoNodeTime = 0x4;
constexpr std::int32_t kMountChannel = 0x8;
constexpr std::int32_t kSlaved = 0x40;
constexpr std::uint32_t kUprightBit = 0x4000000u;
constexpr std::uint32_t kHqBit = 0x8000000u;
constexpr std::int32_t kTurretDrive = 1;
constexpr std::int32_t kCamera = 4;
constexpr std::int32_t kGunArm = 24;

bool loops(const formats::Channel& c) { return (c.flags & kLoops) != 0; }
// Wraps into [0, 1) for negative values too: -0.1 becomes 0.9.
float fraction(float v) { return v - std::floor(v); }
bool is_gun(std::int32_t type_id) { return type_id == 30 || type_id == 2; }

// The channel entry as an index below `count`, or none.
std::optional<std::uint64_t> entry_index(const formats::Component& c, std::size_t k, std::size_t count) {
    if (k >= c.entries.size() || c.entries[k] >= count) return std::nullopt;
    return c.entries[k];
}

// Arm channels are stored without a range check when the rig is built, so the stepping code asks
// this before it indexes either vector.
bool has_channel(const Rig& rig, std::uint64_t c) { return c < rig.channels.size() && c < rig.values.size(); }

// One step of at most `step` toward the target; within the step the target is reached.
float step_toward(float v, float target, float step) {
    const float d = target - v;
    if (std::fabs(d) <= step) return target;
    return d > 0 ? v + step : v - step;
}

// The shorter way round for a looping channel, reduced into [0, 1) afterwards.
void steer(Rig& rig, std::uint64_t c, float target, float dt) {
    if (!has_channel(rig, c)) return;
    const formats::Channel& ch = rig.channels[c];
    float& v = rig.values[c];
    const float step = ch.rate * dt;
    if (loops(ch)) {
        // With v at 0.9 and a target of 0.1, d is -0.8 and becomes 0.2, so the channel runs up
        // through 1. A step of 0.05 gives 0.95; a step of 0.3 reaches 1.1, which wraps to 0.1.
        float d = target - v;
        if (d > 0.5f) d -= 1;
        else if (d < -0.5f) d += 1;
        v = fraction(step_toward(v, v + d, step));
    } else {
        v = step_toward(v, target, step);
    }
}

// Converts between aim and channel position. It is its own inverse, so the same call serves both
// ways: on an upright rig, aim 0.3 is channel 0.7 and channel 0.7 is aim 0.3.
float aim_value(const Rig& rig, float aim) { return rig.upright ? 1 - aim : aim; }

// Progress advances in moves of kArmMove, and after each move the arm waits as long as its slowest
// channel needs to catch up. An arm without channels has nothing to wait for and makes up to
// kArmMovesPerStep moves a step, whatever dt is.
void step_arm(Rig& rig, Arm& arm, float dt) {
    // Time left over goes into the next move: a wait of 0.04 and a dt of 0.1 leave -0.06, and a
    // move whose slowest channel needs 0.1 then leaves a wait of 0.04.
    float left = arm.wait - dt;
    const bool waits = !arm.channels.empty();
    for (int move = 0; move < kArmMovesPerStep && (!waits || !(left > 0)); ++move) {
        const std::uint32_t direction = arm.state & 3;
        if (direction != 1 && direction != 2) {
            // An idle arm drops its surplus time, so a later order does not start with a burst of
            // moves for the time spent idle.
            left = 0;
            break;
        }
        const float goal = direction == 1 ? 1.0f : 0.0f;
        // The last move lands exactly on the goal, which step_mount relies on when it tests
        // progress against 1. Clearing the state makes the next pass end the loop.
        if (std::fabs(arm.progress - goal) <= kArmMove) {
            arm.progress = goal;
            arm.state = 0;
        } else {
            arm.progress += arm.progress < goal ? kArmMove : -kArmMove;
        }
        if (!waits) continue;
        float longest = 0;
        for (const std::uint64_t c : arm.channels) {
            // A channel with no positive rate never arrives and would divide by zero, so it does
            // not hold the arm up.
            if (!has_channel(rig, c) || !(rig.channels[c].rate > 0)) continue;
            longest = std::max(longest, std::fabs(arm.progress - rig.values[c]) / rig.channels[c].rate);
        }
        left += longest;
    }
    arm.wait = waits ? left : 0.0f;
    for (const std::uint64_t c : arm.channels)
        if (has_channel(rig, c)) rig.values[c] = step_toward(rig.values[c], arm.progress, rig.channels[c].rate * dt);
}

// The pitch correction that lifts a falling round onto the traced point; none when out of reach.
std::optional<float> ballistic_lift(const Rig& rig, float speed, float span) {
    // With gravity 10 along -z, a flight of time t needs the launch velocity d/t plus 5t upward.
    // Setting its length to the round's speed gives a quadratic in k = t * t: 25k² - wk + |d|² =
    // 0.
    const glm::vec3 d = *rig.traced;
    const float length2 = glm::dot(d, d);
    if (!(length2 > 0)) return std::nullopt;
    const float w = speed * speed - 10 * d.z;
    const float disc = w * w - 100 * length2;
    // No positive discriminant means the round is too slow for the distance. At speed 10, w is 100
    // for a level point, so a point 10 away already gives none.
    if (!(disc > 0)) return std::nullopt;
    const float s = std::sqrt(disc) * 0.02f;
    const float low = w * 0.02f - s;
    const float k = low >= s ? low : w * 0.02f + s;
    if (!(k > 0)) return std::nullopt;
    const float root = std::sqrt(k);
    const glm::vec3 launch(d.x / root, d.y / root, (d.z + 5 * k) / root);
    // The correction is the angle between the launch direction and the straight line to the point.
    // The clamp below keeps rounding from handing acos a value outside its domain, which would
    // give NaN.
    const float cosine = glm::dot(launch, d) / (glm::length(launch) * std::sqrt(length2));
    const float angle = platform::math::acos(std::clamp(cosine, -1.0f, 1.0f));
    // A span of 0 makes no correction.
    if (span == 0) return 0.0f;
    // The angle has no sign of its own, so center_up decides which way the channel moves; dividing
    // by span turns the angle into a channel distance.
    return angle * 0.83f / span * (rig.center_up < 0 ? -1.0f : 1.0f);
}

void step_mount(Rig& rig, const Mount& mount, float dt, std::span<Gun> guns) {
    if (!has_channel(rig, mount.channel)) return;
    const formats::Channel& ch = rig.channels[mount.channel];
    // Without a pitch drive the mount rests at its channel's initial position.
    float target = rig.pitch ? aim_value(rig, rig.aim[1]) : ch.initial;
    // A mount without an arm counts as fully extended.
    const float u = mount.arm && *mount.arm < rig.arms.size() ? rig.arms[*mount.arm].progress : 1.0f;
    Gun* gun = nullptr;
    if (mount.gun)
        for (Gun& g : guns)
            if (g.component == *mount.gun) {
                gun = &g;
                break;
            }
    if (u < 1) {
        // A partly extended arm holds the mount between rest and aim: aim 0.8, rest 0.2 and
        // progress 0.5 give 0.5. The gun is not ready until progress is 1.
        target = target * u + ch.initial * (1 - u);
        if (gun) gun->ready = false;
    } else if (gun) {
        if (!gun->falls || !rig.traced) {
            gun->ready = true;
        } else if (const auto lift = ballistic_lift(rig, gun->round_speed, ch.span)) {
            target += *lift;
            gun->ready = true;
        } else {
            // Out of reach, the mount still follows the plain aim but the gun may not fire.
            gun->ready = false;
        }
    }
    float& v = rig.values[mount.channel];
    v = step_toward(v, target, ch.rate * dt);
    // The lift can push the target past the end of the travel, so a channel that does not loop
    // stops there.
    v = loops(ch) ? fraction(v) : std::clamp(v, 0.0f, 1.0f);
}

glm::vec3 unshaped_offset(const Shake& shake, double t) {
    // A time before the last change counts as the moment of the change.
    const double e = std::max(t - shake.since, 0.0);
    if (shake.blending) {
        const auto f = static_cast<float>(std::min(e / 2.5, 1.0));
        return shake.current * (1 - f) + shake.target * f;
    }
    if (shake.ringing) {
        // The ring starts at the full current offset, so there is no jump, then swings and fades:
        // the factor is 1 at e = 0, 0 at 1/3 and about -0.22 at 2/3.
        const auto ring = static_cast<float>(platform::math::cos(4.712389 * e) / platform::math::pow(e + 1, 3));
        return shake.current * ring;
    }
    return glm::vec3(0.0f);
}

glm::vec3 normalised(glm::vec3 v) { return v / glm::length(v); }

}  // namespace

Rig new_turret_rig(const formats::Controller& turret) {
    Rig rig;
    rig.channels = turret.channels;
    rig.values.reserve(rig.channels.size());
    for (const formats::Channel& c : rig.channels)
        rig.values.push_back(loops(c) ? fraction(c.initial) : std::clamp(c.initial, 0.0f, 1.0f));
    const auto& components = turret.components;
    const std::size_t count = rig.channels.size();
    const auto drive = std::find_if(components.begin(), components.end(),
                                    [](const formats::Component& c) { return c.type_id == kTurretDrive; });
    if (drive != components.end()) {
        rig.yaw = entry_index(*drive, 0, count);
        rig.pitch = entry_index(*drive, 1, count);
        rig.upright = (drive->flags & kUprightBit) != 0;
        rig.hq = (drive->flags & kHqBit) != 0;
    }
    std::vector<std::uint64_t> arm_components;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (components[i].type_id != kGunArm) continue;
        Arm arm;
        arm.component = i;
        // Entries that are negative as signed numbers mean no channel and are dropped.
        for (const std::uint32_t e : components[i].entries)
            if (static_cast<std::int32_t>(e) >= 0) arm.channels.push_back(e);
        rig.arms.push_back(std::move(arm));
        arm_components.push_back(i);
    }
    // Taking the aim from the starting positions keeps a new rig still until someone changes the
    // aim. entry_index has already kept both indices below the channel count.
    rig.aim[0] = rig.yaw ? aim_value(rig, rig.values[*rig.yaw]) : 0.5f;
    rig.aim[1] = rig.pitch ? aim_value(rig, rig.values[*rig.pitch]) : 0.5f;
    rig.aim[2] = 0.5f;
    rig.look = {0.5f, 0.5f, 0.5f};
    const auto camera = std::find_if(components.begin(), components.end(),
                                     [](const formats::Component& c) { return c.type_id == kCamera; });
    if (camera != components.end()) {
        rig.camera = entry_index(*camera, 0, count);
        rig.camera_values = camera->values;
    }
    std::size_t next_gun = 0, next_arm = 0;
    for (std::size_t c = 0; c < count; ++c) {
        const std::int32_t flags = rig.channels[c].flags;
        // Slaved channels get no mount, since step_rig overwrites them with their neighbour's
        // value.
        if (!(flags & kMountChannel) || (flags & kSlaved)) continue;
        Mount mount;
        mount.channel = c;
        // Guns and arms are handed out in component order: the second mount takes the second gun
        // and the second arm. When either runs out, later mounts go without.
        for (std::size_t i = next_gun; i < components.size(); ++i)
            if (is_gun(components[i].type_id)) {
                mount.gun = i;
                next_gun = i + 1;
                break;
            }
        if (next_arm < arm_components.size()) mount.arm = next_arm++;
        rig.mounts.push_back(mount);
    }
    return rig;
}

void step_rig(Rig& rig, float dt, std::span<Gun> guns) {
    if (rig.yaw) steer(rig, *rig.yaw, aim_value(rig, rig.aim[0]), dt);
    if (rig.pitch) steer(rig, *rig.pitch, aim_value(rig, rig.aim[1]), dt);
    for (Arm& arm : rig.arms) step_arm(rig, arm, dt);
    for (const Mount& mount : rig.mounts) step_mount(rig, mount, dt, guns);
    const std::size_t n = std::min(rig.channels.size(), rig.values.size());
    // Runs last and upward, so a run of slaved channels all take the final value of the channel
    // before the run. Channel 0 has no predecessor and is left alone.
    for (std::size_t c = 1; c < n; ++c)
        if (rig.channels[c].flags & kSlaved) rig.values[c] = rig.values[c - 1];
}

namespace {

// Whether channel c gives its node a time: the first such channel of a node gives its time.
bool gives_node_time(const formats::Channel& ch) { return !(ch.flags & kNoNodeTime) && ch.first >= 0; }

float channel_node_time(const Rig& rig, std::size_t c) {
    const formats::Channel& ch = rig.channels[c];
    float phase = rig.values[c];
    // Strafe shifts only the time shown for the yaw node; the stored channel value stays as
    // steered. An unset yaw equals no channel.
    if (rig.yaw == c && ch.span != 0) phase += (rig.upright ? rig.strafe : -rig.strafe) / ch.span;
    return formats::channel_value(ch, phase);
}

}  // namespace

std::optional<float> rig_node_time(const Rig& rig, std::int32_t node) {
    const std::size_t n = std::min(rig.channels.size(), rig.values.size());
    for (std::size_t c = 0; c < n; ++c)
        if (rig.channels[c].node == node && gives_node_time(rig.channels[c])) return channel_node_time(rig, c);
    return std::nullopt;
}

// Gives each node in the span what rig_node_time would return, in one pass over the channels
// rather than one search per node.
void rig_node_times(const Rig& rig, std::span<std::optional<float>> times) {
    std::fill(times.begin(), times.end(), std::nullopt);
    const std::size_t n = std::min(rig.channels.size(), rig.values.size());
    for (std::size_t c = 0; c < n; ++c) {
        const formats::Channel& ch = rig.channels[c];
        if (ch.node < 0 || static_cast<std::size_t>(ch.node) >= times.size() || !gives_node_time(ch)) continue;
        std::optional<float>& t = times[static_cast<std::size_t>(ch.node)];
        if (!t) t = channel_node_time(rig, c);
    }
}

float aim_alignment(const Rig& rig) {
    if (!rig.wanted) return 0;
    float worst = 0;
    bool yaw_loops = false;
    if (rig.yaw && has_channel(rig, *rig.yaw)) {
        worst = std::fabs(rig.values[*rig.yaw] - rig.wanted->first);
        yaw_loops = loops(rig.channels[*rig.yaw]);
    }
    if (rig.pitch && has_channel(rig, *rig.pitch))
        worst = std::max(worst, std::fabs(rig.values[*rig.pitch] - rig.wanted->second));
    // A looping yaw doubles the worst difference, also when it came from pitch: 0.1 off gives an
    // alignment of 0.8.
    if (yaw_loops) worst *= 2;
    return std::max(1 - worst, 0.0f);
}

float aim_cone_angle(const Rig& rig) {
    constexpr float pi = std::numbers::pi_v<float>;
    if (!rig.wanted) return pi;
    // The factor 1.1 closes the cone before the aim is perfect, from an alignment of about 0.91.
    // An alignment of 0.8 leaves 0.12 pi, and a rig with no wanted aim gets the full pi.
    return (1 - std::min(1.0f, 1.1f * aim_alignment(rig))) * pi;
}

glm::vec3 shake_offset(const Shake& shake, double t) {
    glm::vec3 offset = unshaped_offset(shake, t);
    const float length = glm::length(offset);
    // Bounds the result to a length of 0.02, however strong the jolt.
    if (length > 1) offset /= length;
    return offset * 0.02f;
}

void shake_kick(Shake& shake, glm::vec3 jolt, double t) {
    if (glm::dot(jolt, jolt) >= 0.3f) {
        // The offset must be sampled before since and the flags change, because it is computed
        // from them; the new motion then starts where the old one was.
        shake.current = unshaped_offset(shake, t);
        shake.since = t;
        shake.target = 0.5f * jolt;
        shake.blending = true;
        shake.ringing = false;
    } else if (shake.blending) {
        shake.current = unshaped_offset(shake, t);
        shake.since = t;
        shake.target = glm::vec3(0.0f);
        shake.blending = false;
        shake.ringing = true;
    }
}

LookFrame look_frame(glm::vec3 forward, glm::vec3 up, const std::array<float, 3>& look) {
    const glm::vec3 f = glm::length(forward) > 0 ? normalised(forward) : glm::vec3(0, 1, 0);
    // When up is parallel to forward the cross product vanishes, and the branches below pick a
    // horizontal vector at right angles to forward instead.
    glm::vec3 s = glm::cross(up, f);
    if (glm::length(s) > 0) s = normalised(s);
    else if (f.y == 0) s = glm::vec3(0, 1, 0);
    else if (f.x == 0) s = glm::vec3(1, 0, 0);
    else s = normalised(glm::vec3(-f.y, f.x, 0));
    const glm::vec3 u = glm::cross(f, s);
    constexpr float pi = std::numbers::pi_v<float>;
    // Half-angle quaternions made here, not by glm::angleAxis: its sines are the library's floats.
    const float half_side = (look[0] - 0.5f) * 2 * pi / 2, half_tilt = (0.5f - look[1]) * pi / 2;
    const glm::quat side(platform::math::cos(half_side), u * platform::math::sin(half_side));
    const glm::quat tilt(platform::math::cos(half_tilt), s * platform::math::sin(half_tilt));
    // The side turn about u applies first, then the tilt about the unturned s. With both look
    // values at 0.5 the frame stays as it was; look[0] at 0.75 faces along s, and look[1] at 0
    // faces along -u.
    const glm::quat turn = tilt * side;
    return {turn * f, turn * u};
}

std::optional<float> flat_heading(glm::vec2 v) {
    // Vectors up to about 0.001 long have no usable direction. The negated test also turns away
    // NaN.
    if (!(v.x * v.x + v.y * v.y > 1e-6f)) return std::nullopt;
    // Heading 0 points along +y and grows toward -x, so (-1, 0) gives pi / 2.
    return platform::math::atan2(-v.x, v.y);
}

}  // namespace halvore::sim
