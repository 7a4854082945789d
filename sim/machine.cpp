/*
 * Turns key, mouse and drive input into commands for a walking machine and moves it in timed steps
 * of its controller's states. Key events pass through apply_key to apply_action, which writes
 * throttle, strafe, spin or pending turns into the body, while ramped rows wait for
 * step_machine_controls. advance_machine runs steps until the clock is past now: a step picks a
 * state, works out its duration, turns and accelerates the body and fixes the travel. The position
 * is then interpolated within the latest step and pushed back into bounds. build_walker prepares
 * the strides, transition costs and speed limits that the steps read.
 */
#include "sim/machine.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <type_traits>

#include "formats/control_names.hpp"
#include "platform/arith.hpp"
#include "platform/math.hpp"
#include "sim/random.hpp"
#include "sim/walker.hpp"

namespace halvore::sim {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Machine command indices of the control name tables.
constexpr std::int32_t kCmdState = 1, kCmdRotateZ = 4, kCmdAngleX = 5, kCmdAngleY = 6, kCmdForward = 7,
                       kCmdLeft = 9, kCmdRight = 10, kCmdUp = 11, kCmdDown = 12, kCmdSelect = 13, kCmdAngleZ = 16,
                       kCmdWalkF = 19, kCmdWalkB = 20, kCmdLock = 21;
// Controller classes.
constexpr std::int32_t kClassTurret = 1, kClassMultigun = 2, kClassCamera = 4, kClassDetectShield = 10,
                       kClassRepair = 15;

constexpr std::string_view kNoModifier = "SCAN_NULL";
constexpr std::string_view kShiftKey = "SCAN_LSHIFT";
constexpr std::string_view kWalkStraight = "OWN_WALK_STRAIGHT";


// NaN-safe: a NaN comes out as `lo`.
float clamp_f(float v, float lo, float hi) {
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

float move_toward(float v, float target, float step) {
    const float d = target - v;
    if (std::fabs(d) <= step) return target;
    return d > 0 ? v + step : v - step;
}

formats::Vec3f to_array(glm::vec3 v) { return {v.x, v.y, v.z}; }
glm::vec3 to_vec(const formats::Vec3f& v) { return {v[0], v[1], v[2]}; }

}  // namespace

// Wraps into 0 up to 1, for negative values too: -0.25 becomes 0.75.
float frac_turn(float x) { return x - std::floor(x); }

// A vector is turned about y first, then x, then z by the yaw. The tilt angles enter with their
// sign reversed, which follow_tilt relies on when it adds to them.
glm::quat body_rotation(float yaw, glm::vec2 tilt) {
    const glm::quat qz(platform::math::cos(yaw / 2), 0.0f, 0.0f, platform::math::sin(yaw / 2));
    const glm::quat qx(platform::math::cos(-tilt.x / 2), platform::math::sin(-tilt.x / 2), 0.0f, 0.0f);
    const glm::quat qy(platform::math::cos(-tilt.y / 2), 0.0f, platform::math::sin(-tilt.y / 2), 0.0f);
    return qz * qx * qy;
}

// --- Build -----------------------------------------------------------------------------------

MachineLimits machine_speeds(const formats::Controller& controller, float p, float r, float s) {
    // With p 0.6, r 0.5 and s 1, h is 0.45, so a top speed of 20 becomes 9; an h above 1 leaves
    // the controller's 20. The turn rate has no such cap and here takes 0.6 times 1.25, or 0.75,
    // of its value.
    const float h = 0.5f * (r + 1.0f) * s * p;
    MachineLimits out;
    for (int i = 0; i < 3; ++i) {
        out.acceleration[i] = 2.0f * controller.triples[kTripleAcceleration][i];
        const float t = controller.triples[kTripleTopSpeed][i];
        const float scaled = h * t;
        out.top_speed[i] = std::fabs(scaled) < std::fabs(t) ? scaled : t;
        out.turn[i] = p * controller.triples[kTripleTurn][i] * (0.5f + 1.5f * r);
    }
    return out;
}

namespace {

float engine_total(const formats::Controller& controller) {
    float total = 0;
    for (const auto& c : controller.components)
        if (c.type_id == 5) total += c.values[0];
    return total;
}

// Node 0's shift between the two ends of the span; a negative start or end time, or a mesh without
// nodes, gives no travel.
glm::vec3 span_travel(const formats::Mesh& mesh, const std::array<float, 2>& span) {
    if (mesh.nodes.empty() || span_start(span) < 0 || span_end(span) < 0) return glm::vec3(0.0f);
    return glm::vec3(formats::sample_node_pose(mesh, 0, span_end(span)).translation -
                     formats::sample_node_pose(mesh, 0, span_start(span)).translation);
}

glm::dvec3 rotate_only(const formats::Pose& pose, glm::dvec3 v) {
    return formats::apply_pose(formats::Pose{glm::dvec3(0.0), pose.rotation}, v);
}

const formats::ControlPoint* contact_point(const std::vector<formats::ControlPoint>& points, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= points.size()) return nullptr;
    return &points[static_cast<std::size_t>(index)];
}

// Planting of one contact: the foot stands still when its height in the state's pose is its rest
// height.
bool contact_plants(const formats::Mesh& mesh, const formats::ControlPoint* point, const formats::Contact& contact,
                    double t) {
    if (contact.flags & kContactPlanted) return true;
    if (!point) return false;
    const auto node = carrying_node(*point, mesh);
    if (!node) return false;
    const glm::dvec3 p(point->position);
    const double posed = formats::apply_pose(posed_node_chain(mesh, *node, t, t, 1.0, false), p).z;
    const double rest = formats::apply_pose(formats::node_model_pose(mesh, *node), p).z;
    return std::fabs(posed - rest) <= 0.1;
}

bool foot_points_up(const formats::Mesh& mesh, const formats::ControlPoint* point, double t) {
    if (!point) return false;
    const auto node = carrying_node(*point, mesh);
    if (!node) return false;
    const glm::dvec3 d = rotate_only(posed_node_chain(mesh, *node, t, t, 1.0, true), glm::dvec3(point->direction));
    const double sq = d.x * d.x + d.y * d.y + d.z * d.z;
    if (!(sq > 1e-12)) return false;
    const double z = d.z / std::sqrt(sq);
    // Within 0.05 of a cosine of 1, which is about 18 degrees from straight up.
    return z > 0 && 1 - z < 0.05;
}

}  // namespace

namespace {

// Composes the poses from the node up to its root, each parent on the left so that it applies
// after its child. The walk also ends at a parent index that is out of range or already visited,
// so a loop of parents cannot hang it.
template <class PoseOf>
formats::Pose chain_of(const formats::Mesh& mesh, std::size_t node, PoseOf&& pose_of) {
    const std::size_t count = mesh.nodes.size();
    if (node >= count) return formats::Pose{};
    // Chains are short: a few entries checked in place, a full table only for a deep chain.
    std::array<std::size_t, 16> seen{};
    std::size_t seen_count = 0;
    std::vector<bool> seen_all;
    const auto first_visit = [&](std::size_t n) {
        if (!seen_all.empty()) {
            if (seen_all[n]) return false;
            seen_all[n] = true;
            return true;
        }
        for (std::size_t i = 0; i < seen_count; ++i)
            if (seen[i] == n) return false;
        if (seen_count < seen.size()) {
            seen[seen_count++] = n;
            return true;
        }
        seen_all.assign(count, false);
        for (std::size_t i = 0; i < seen_count; ++i) seen_all[seen[i]] = true;
        seen_all[n] = true;
        return true;
    };
    formats::Pose acc = pose_of(node);
    first_visit(node);
    std::size_t p = mesh.nodes[node].parent;
    while (p != formats::kNoIndex && p < count && first_visit(p)) {
        acc = formats::compose_poses(pose_of(p), acc);
        p = mesh.nodes[p].parent;
    }
    return acc;
}

}  // namespace

formats::Pose posed_node_chain(const formats::Mesh& mesh, std::size_t node, double time_a, double time_b,
                               double weight, bool animated) {
    return chain_of(mesh, node, [&](std::size_t n) {
        return animated ? formats::animated_node_pose(mesh, n, time_a, time_b, weight)
                        : formats::blend_node_pose(mesh, n, time_a, time_b, weight);
    });
}

AnimatedPoses::AnimatedPoses(const formats::Mesh& mesh, double time_a, double time_b, double weight)
    : mesh_(mesh), time_a_(time_a), time_b_(time_b), weight_(weight) {
    // Poses are built in raw storage by pose() and no destructor runs for them.
    static_assert(std::is_trivially_destructible_v<formats::Pose>);
    if (mesh.nodes.size() > kFew) {
        many_.resize(mesh.nodes.size());
        return;
    }
    // A chassis's few nodes nearly all lie on some foot's chain.
    const double a = std::isnan(time_a) ? 0.0 : std::max(time_a, 0.0);
    for (std::size_t n = 0; n < mesh.nodes.size(); ++n) {
        formats::prefetch_node_keys(mesh, n, a);
        if (time_b >= 0 && time_b != a) formats::prefetch_node_keys(mesh, n, time_b);
    }
}

// Works out a node's pose on first use and returns the stored one afterwards. Small meshes mark
// finished slots in the bits of worked_out_, so kFew must not exceed 32; a slot without its bit
// holds no object yet. The reference points into this object's storage.
const formats::Pose& AnimatedPoses::pose(std::size_t node) {
    if (!many_.empty()) {
        auto& slot = many_[node];
        if (!slot) slot = formats::animated_node_pose(mesh_, node, time_a_, time_b_, weight_);
        return *slot;
    }
    auto* slot = std::launder(reinterpret_cast<formats::Pose*>(few_)) + node;
    if (!(worked_out_ >> node & 1)) {
        std::construct_at(slot, formats::animated_node_pose(mesh_, node, time_a_, time_b_, weight_));
        worked_out_ |= std::uint32_t{1} << node;
    }
    return *slot;
}

formats::Pose AnimatedPoses::chain(std::size_t node) {
    return chain_of(mesh_, node, [&](std::size_t n) -> const formats::Pose& { return pose(n); });
}

// Lets go of the meshes but keeps the groups, so that of() can reuse them; their old chains are
// cleared there.
void SharedFootChains::clear() {
    for (std::size_t i = 0; i < used_; ++i) groups_[i].mesh.reset();
    used_ = 0;
    std::fill(slots_.begin(), slots_.end(), 0u);
}

namespace {

std::size_t foot_chain_hash(const formats::Mesh* mesh, const std::array<std::uint32_t, 3>& key) {
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(mesh) * 0x9E3779B97F4A7C15ull;
    for (const std::uint32_t k : key) h = (h ^ k) * 0xFF51AFD7ED558CCDull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace

// The mask needs a power of two, which holds because of() starts at 64 and doubles. A slot stores
// the group's index plus one, leaving 0 for empty, and there must be an empty slot for the probing
// to stop.
void SharedFootChains::rehash(std::size_t slots) {
    slots_.assign(slots, 0u);
    const std::size_t mask = slots - 1;
    for (std::size_t i = 0; i < used_; ++i) {
        std::size_t at = foot_chain_hash(groups_[i].mesh.get(), groups_[i].key) & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = static_cast<std::uint32_t>(i + 1);
    }
}

// Finds the group for this mesh and key, or adds one with empty chains. 64 slots serve 32 groups;
// a call with 32 in use first grows the table to 128, so slot positions are worked out after that.
SharedFootChains::Chains& SharedFootChains::of(const std::shared_ptr<const formats::Mesh>& mesh,
                                               const std::array<std::uint32_t, 3>& key) {
    // At most half full.
    if (slots_.size() < 2 * (used_ + 1)) rehash(std::max<std::size_t>(64, 2 * slots_.size()));
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = foot_chain_hash(mesh.get(), key) & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
        Group& g = groups_[slots_[at] - 1];
        if (g.mesh.get() == mesh.get() && g.key == key) return g.chains;
    }
    if (used_ == groups_.size()) groups_.emplace_back();
    Group& g = groups_[used_++];
    // Sharing ownership keeps the mesh alive, so its address cannot come to mean another mesh
    // while the group is in use.
    g.mesh = mesh;
    g.key = key;
    g.chains.clear();
    slots_[at] = static_cast<std::uint32_t>(used_);
    return g.chains;
}

std::vector<bool> reference_settled_flags(const std::vector<formats::Contact>& contacts, const formats::Mesh& mesh,
                                          const std::vector<formats::ControlPoint>& points, double t) {
    std::vector<bool> out;
    out.reserve(contacts.size());
    for (const auto& contact : contacts) out.push_back(contact_plants(mesh, contact_point(points, contact.point), contact, t));
    return out;
}

std::vector<bool> reference_upright_flags(const std::vector<formats::Contact>& contacts, const formats::Mesh& mesh,
                                          const std::vector<formats::ControlPoint>& points, double t) {
    std::vector<bool> out;
    out.reserve(contacts.size());
    for (const auto& contact : contacts) out.push_back(foot_points_up(mesh, contact_point(points, contact.point), t));
    return out;
}

// One stride per state in the same order, since begin_step looks strides up by state index.
std::vector<Stride> stride_root_travel(const std::vector<formats::State>& states, const formats::Mesh& mesh) {
    std::vector<Stride> strides;
    strides.reserve(states.size());
    for (const auto& s : states) strides.push_back({span_travel(mesh, s.pair_a), span_travel(mesh, s.pair_b)});
    return strides;
}

Walker new_walker(const formats::Controller& controller, std::vector<Stride> strides, float radius, float base,
                  glm::vec3 position, float heading) {
    Walker w;
    w.controller = controller;
    w.costs = formats::state_transition_costs(controller);
    w.strides = std::move(strides);
    w.limits = machine_speeds(controller, engine_total(controller), 1.0f, 1.0f);
    place_walker(w, position, heading);
    w.radius = w.sphere_radius = w.node_radius = radius;
    w.base = base;
    return w;
}

// Sets the start of the step as well as the body, because advance_machine works the position out
// afresh from from.position and would otherwise bring the body back to the old place.
void place_walker(Walker& walker, glm::vec3 position, float heading) {
    walker.body.position = position;
    walker.body.yaw = heading;
    walker.from = {position, heading};
    walker.from_heading = heading;
}

Walker build_walker(const formats::Controller& controller, std::shared_ptr<const formats::Mesh> mesh,
                    std::vector<formats::ControlPoint> control_points, glm::vec3 position, float heading) {
    static const formats::Mesh no_mesh;
    // Without a mesh an empty one stands in, which gives zero strides and no feet.
    const formats::Mesh& m = mesh ? *mesh : no_mesh;
    std::vector<Stride> strides = stride_root_travel(controller.states, m);

    const float r = m.bounding_centre ? m.bounding_radius : 1.0f;
    // A radius under 20 is cut to at most 7.5, a larger one is kept: 5 stays 5, 12 becomes 7.5 and
    // 25 stays 25. The sphere and node radii below take the uncut value.
    const float radius = r < 20.0f ? std::min(r, 7.5f) : r;
    const auto lowest = formats::lowest_posed_height(m);
    const float base = lowest ? -static_cast<float>(*lowest) : -0.0f;

    Walker w = new_walker(controller, std::move(strides), radius, base, position, heading);
    w.centre = m.bounding_centre.value_or(glm::vec3(0.0f));
    w.sphere_radius = w.node_radius = r;

    const bool has_contacts = std::any_of(controller.states.begin(), controller.states.end(),
                                          [](const formats::State& s) { return !s.contacts.empty(); });
    w.planting.resize(controller.states.size());
    for (std::size_t si = 0; si < w.controller.states.size(); ++si) {
        auto& state = w.controller.states[si];
        const double t = span_end(state.pair_b);
        w.planting[si] = reference_settled_flags(state.contacts, m, control_points, t);
        for (auto& contact : state.contacts) {
            if (!(contact.flags & kContactFindsUp)) continue;
            if (foot_points_up(m, contact_point(control_points, contact.point), t))
                contact.flags |= kContactUp;
            else
                contact.flags &= ~kContactUp;
        }
    }
    // Comes last, since m refers to the mesh and the loop above reads the control points; both are
    // moved from here.
    if (has_contacts && !control_points.empty() && mesh) w.feet = WalkerFeet{std::move(mesh), std::move(control_points)};
    return w;
}

// --- Controls --------------------------------------------------------------------------------

namespace {

bool is_walk_command(std::int32_t cmd) { return cmd == kCmdForward || cmd == kCmdWalkF || cmd == kCmdWalkB; }

bool in_held(const MachineControls& c, std::string_view key) {
    return std::find(c.held.begin(), c.held.end(), key) != c.held.end();
}

// Whether a press of `key` finds a binding of its own with a modifier that is down.
bool modified_binding_active(const MachineControls& c, std::string_view key) {
    const auto any_row = [&](auto&& test) {
        return std::any_of(c.rows.begin(), c.rows.end(),
                           [&](const formats::Action& a) { return a.key == key && test(a.modifier); });
    };
    // Rows for the key count when their modifier is down, and a row without a modifier does not
    // count, so the caller can let modified rows displace plain ones.
    if (!c.held.empty() && c.shift)
        return any_row([&](const std::string& m) { return m == kShiftKey || (m != kNoModifier && in_held(c, m)); });
    if (!c.held.empty())
        return any_row([&](const std::string& m) { return m != kShiftKey && m != kNoModifier && in_held(c, m); });
    return c.shift && any_row([&](const std::string& m) { return m == kShiftKey; });
}

// A release binding whose command another held key still presses with the same row.
bool still_held_elsewhere(const MachineControls& c, std::string_view key, const formats::Action& binding) {
    const auto cmd = formats::machine_command_index(binding.command);
    const auto cls = formats::controller_class_index(binding.target);
    const auto same_kind = [&](const formats::Action& a) {
        return a.pressed && formats::machine_command_index(a.command) == cmd &&
               formats::controller_class_index(a.target) == cls;
    };
    // Looks up what the key pressed, then whether another held key presses the same. If W and an
    // arrow key both press one walk command with equal values, the release of W is dropped while
    // the arrow is down. apply_key takes the key out of held first, or it would match itself.
    const auto press = std::find_if(c.rows.begin(), c.rows.end(),
                                    [&](const formats::Action& a) { return same_kind(a) && a.key == key; });
    if (press == c.rows.end()) return false;
    for (const auto& other : c.held)
        for (const auto& a : c.rows)
            if (a.key == other && same_kind(a) && a.command == press->command && a.value == press->value &&
                a.index == press->index && a.state == press->state)
                return true;
    return false;
}

float first_walk_forward_value(const MachineControls& c) {
    for (const auto& a : c.rows)
        if (a.pressed && formats::machine_command_index(a.command) == kCmdWalkF) return a.value;
    return 1.0f;
}

void keep_walking_straight(MachineControls& c, bool walk_active, WalkerBody& body) {
    // Sets the throttle again after each key event and control step, unless a ramped walk row, a
    // walk key or a strafe key has charge of it.
    if (walk_active || !c.walk_straight || c.walks[0] || c.walks[1] || c.strafing[0] || c.strafing[1]) return;
    body.command[1] = first_walk_forward_value(c);
}

// `throttle_to` is the value the throttle takes where it follows the row's value.
void walk(MachineControls& c, const formats::Action& a, std::int32_t cmd, float throttle_to, WalkerBody& body) {
    const bool down = a.pressed;
    const float v = a.value;
    float& throttle = body.command[1];
    // Letting go of one walk key while the other is down goes straight to full throttle the other
    // way and skips the rest.
    if (cmd == kCmdWalkB) {
        if (down) {
            c.walk_straight = false;
            c.walks[1] = true;
        } else {
            c.walks[1] = false;
            if (c.walks[0]) {
                throttle = 1.0f;
                return;
            }
        }
    }
    if (cmd == kCmdWalkF) {
        c.walks[0] = down;
        if (!down && c.walks[1]) {
            throttle = -1.0f;
            return;
        }
    }
    c.walking = std::fabs(v) >= 0.0001f;
    // With a strafe key down the body turns and walks along its own axis. Left and forward give
    // throttle 1 at +45 degrees; left and back give throttle -1 at -45 degrees, so backing up
    // carries it back and to the left. Right mirrors the angle.
    if (c.strafing[0] || c.strafing[1]) {
        float angle;
        if (std::fabs(v) >= 0.0001f) {
            throttle = v < 0 ? -1.0f : 1.0f;
            angle = throttle * kPi / 4;
        } else {
            angle = throttle < 0 ? -kPi / 2 : kPi / 2;
        }
        if (c.strafing[1]) angle = -angle;
        body.strafe = angle;
    } else {
        throttle = throttle_to;
    }
}

void strafe(MachineControls& c, const formats::Action& a, std::int32_t cmd, WalkerBody& body) {
    const bool down = a.pressed;
    const bool left = cmd == kCmdLeft;
    float& throttle = body.command[1];
    if (down) c.walk_straight = false;
    float f = 1.0f;
    // Taken before the throttle changes below. Half a quarter turn gives the diagonal while
    // walking, negative when backing; a whole quarter turn gives plain sideways motion.
    if (c.walking) f = throttle < -0.001f ? -0.5f : (throttle > 0.001f ? 0.5f : 1.0f);
    const bool other = c.strafing[left ? 1 : 0];
    c.strafing[left ? 0 : 1] = down;
    if (down) {
        throttle = throttle < 0 ? -1.0f : 1.0f;
        body.strafe = f * (left ? kPi / 2 : -kPi / 2);
    } else if (other) {
        body.strafe = f * (left ? -kPi / 2 : kPi / 2);
    } else {
        body.strafe = 0;
        if (!c.walking) throttle = 0;
    }
}

void aim(const formats::Action& a, std::int32_t cls, int axis, bool additive, float amount, MachineTargets t) {
    glm::vec3* triple = nullptr;
    if (cls == kClassCamera) triple = &t.camera;
    else if (cls == kClassTurret) triple = &t.turret;
    else if (cls == 0) triple = &t.body.pending;
    if (!triple) return;
    // Tells turn_body to work off the pending angles, where 0.5 means no turn.
    if (cls == 0) t.body.turn_pending = true;
    const float old = (*triple)[axis];
    float x = additive ? old + amount : a.value;
    // Angles are shares of a turn: with MAN_WRAP 1.1 becomes 0.1, otherwise it stops at 1.
    if (a.state == "MAN_WRAP")
        x = x - std::floor(x);
    else
        x = std::clamp(x, 0.0f, 1.0f);
    // The turret's own sideways movement also shifts the lead that turret lock steers back to 0.5.
    if (cls == kClassTurret && axis == 0) t.body.lead = frac_turn(x - old + t.body.lead);
    (*triple)[axis] = x;
}

}  // namespace

MachineControls new_machine_controls(std::vector<formats::Action> rows, float percent) {
    MachineControls c;
    c.rows = std::move(rows);
    c.sensitivity = percent * 0.01f;
    return c;
}

// Codes other than the three leave a three-way switch as it is, whereas for repair 64 toggles, 0
// turns off and the rest turn on.
void apply_switch_action(ControlSwitches& switches, std::int32_t cls, std::uint32_t code) {
    const auto three_way = [&](bool& sw) {
        if (code == 4096) sw = true;
        else if (code == 8192) sw = false;
        else if (code == 16384) sw = !sw;
    };
    if (cls == kClassCamera) three_way(switches.infrared);
    else if (cls == kClassDetectShield) three_way(switches.camouflage);
    else if (cls == kClassRepair) switches.repair = code == 64 ? !switches.repair : code != 0;
}

std::vector<formats::Action> held_key_bindings(const std::vector<formats::Action>& bindings, std::string_view key,
                                               bool pressed, bool precedence, const MachineControls& c) {
    std::vector<formats::Action> out;
    for (const auto& a : bindings) {
        if (a.key != key || a.pressed != pressed) continue;
        bool fits;
        if (a.modifier == kNoModifier) fits = !precedence;
        else if (a.modifier == kShiftKey) fits = c.shift;
        else fits = in_held(c, a.modifier);
        if (fits) out.push_back(a);
    }
    return out;
}

std::vector<formats::Action> bindings_for_key(const MachineControls& c, std::string_view key, bool down) {
    // Releases skip the precedence, so a plain release row still applies when a modifier went down
    // after the press.
    const bool modified = down && !c.rows.empty() && modified_binding_active(c, key);
    return held_key_bindings(c.rows, key, down, modified, c);
}

void apply_key(MachineControls& c, std::string_view key, bool down, MachineTargets t) {
    // Looked up before held and shift change, so a shift press is not its own modifier.
    auto bindings = bindings_for_key(c, key, down);
    std::erase(c.held, key);
    if (down) {
        c.held.emplace_back(key);
        if (key == kShiftKey) c.shift = true;
    } else {
        std::erase_if(bindings, [&](const formats::Action& b) { return still_held_elsewhere(c, key, b); });
        if (key == kShiftKey) c.shift = false;
    }
    const auto toggle = std::find_if(bindings.begin(), bindings.end(),
                                     [](const formats::Action& b) { return b.command == kWalkStraight; });
    if (toggle != bindings.end()) {
        c.walk_straight = !c.walk_straight;
        if (!c.walk_straight && !c.walks[0] && !c.walks[1]) t.body.command[1] = 0;
    }
    // A new event for the key replaces its ramps, so a release ends the ramp its press began.
    std::erase_if(c.active, [&](const ActiveAction& e) { return e.action.key == key; });
    for (const auto& b : bindings) {
        // Ramped rows wait for step_machine_controls, timed from the clock of its last full run;
        // the others act at once.
        if (b.ramp_time != 0)
            c.active.push_back({b, c.clock_ms});
        else
            apply_action(c, b, false, 0.0f, t);
    }
    const bool walk_active = std::any_of(c.active.begin(), c.active.end(), [](const ActiveAction& e) {
        return is_walk_command(formats::machine_command_index(e.action.command));
    });
    keep_walking_straight(c, walk_active, t.body);
}

void apply_action(MachineControls& c, const formats::Action& a, bool additive, float amount, MachineTargets t) {
    const auto cmd = formats::machine_command_index(a.command);
    const auto cls = formats::controller_class_index(a.target);
    switch (cmd) {
        case kCmdState:
            if (cls == kClassMultigun)
                c.fire = a.pressed && formats::control_state_flags(a.state) != 0;
            else if (a.pressed)
                apply_switch_action(c.switches, cls, formats::control_state_flags(a.state));
            break;
        case kCmdRotateZ:
            t.body.spin_set[2] = a.value;
            // Cancels a pending turn, which turn_body would otherwise follow in place of the spin.
            t.body.turn_pending = false;
            break;
        case kCmdAngleX: aim(a, cls, 0, additive, amount, t); break;
        case kCmdAngleY: aim(a, cls, 1, additive, amount, t); break;
        case kCmdAngleZ: aim(a, cls, 2, additive, amount, t); break;
        case kCmdForward:
        case kCmdWalkF:
        case kCmdWalkB: walk(c, a, cmd, a.value, t.body); break;
        case kCmdLeft:
        case kCmdRight: strafe(c, a, cmd, t.body); break;
        case kCmdUp:
        case kCmdDown: t.body.command[2] = a.value; break;
        case kCmdSelect:
            if (cls == kClassMultigun) c.selects.push_back(a.index);
            break;
        case kCmdLock:
            if (cls == kClassTurret && a.pressed) t.body.turret_lock = !t.body.turret_lock;
            break;
        default: break;  // commands the machine does not act on
    }
}

void step_machine_controls(MachineControls& c, double now_ms, MachineTargets t) {
    const auto whole = platform::saturate_cast<std::uint32_t>(std::clamp(now_ms, 0.0, 4294967295.0));
    // A second call within the same whole millisecond does nothing, so a ramp does not advance
    // twice.
    if (c.last_update_ms == whole) return;
    c.last_update_ms = whole;
    c.clock_ms = now_ms;
    const auto entries = c.active;
    std::vector<ActiveAction> kept;
    bool walk_kept = false;
    for (const auto& e : entries) {
        const auto& a = e.action;
        const auto cmd = formats::machine_command_index(a.command);
        if (!is_walk_command(cmd)) {
            if (a.pressed) kept.push_back(e);
            continue;
        }
        const float h = t.body.command[1], v = a.value;
        const float elapsed = static_cast<float>(std::max(now_ms - e.start_ms, 0.0));
        // The allowed change grows with time and applies to the current throttle, so the steps add
        // up. With ramp time 200 ms, ramp 1 and updates 50 ms apart, a throttle rising from 0 to 1
        // reads 0.25, 0.75 and 1.
        const float r = std::min(elapsed / static_cast<float>(a.ramp_time), 1.0f) * a.ramp;
        const float d = v - h;
        const float n = std::fabs(d) <= r ? v : h + r * (d > 0 ? 1.0f : (d < 0 ? -1.0f : 0.0f));
        walk(c, a, cmd, n, t.body);
        // A finished release row is dropped; a press row stays until its key's next event, which
        // keeps the straight-walk toggle from taking over the throttle.
        if (!(n == v && !a.pressed)) {
            kept.push_back(e);
            walk_kept = true;
        }
    }
    c.active = std::move(kept);
    keep_walking_straight(c, walk_kept, t.body);
}

void apply_mouse_look(MachineControls& c, float dx, float dy, MachineTargets t) {
    if (dx == 0 && dy == 0) {
        c.filter.previous = glm::vec2(0.0f);
        return;
    }
    // Blends 5 percent of the last value into 95 percent of the new one. From rest, dx 100 at
    // sensitivity 1 gives 95 and then e 0.57; from a smoothed value of about 167 on, e stays at 1.
    const float sx = 0.05f * c.filter.previous.x + 0.95f * dx * c.sensitivity;
    const float sy = 0.05f * c.filter.previous.y + 0.95f * 1.2f * dy * c.sensitivity;
    c.filter.previous = {sx, sy};
    if (sx != 0) {
        const float e = std::clamp(0.006f * sx, -1.0f, 1.0f);
        for (const auto& row : bindings_for_key(c, "SCAN_MOUSE_X", true)) {
            float i = c.invert.x;
            if (formats::controller_class_index(row.target) == kClassTurret) i = -i;
            apply_action(c, row, true, i * e * row.value, t);
        }
    }
    if (sy != 0) {
        const float e = std::clamp(0.006f * sy, -1.0f, 1.0f);
        for (const auto& row : bindings_for_key(c, "SCAN_MOUSE_Y", true))
            apply_action(c, row, true, c.invert.y * e * row.value, t);
    }
}

void release_all_keys(MachineControls& c, MachineTargets t) {
    // Turned off first, or keep_walking_straight would set the throttle again once the keys are
    // up.
    if (c.walk_straight) {
        c.walk_straight = false;
        t.body.command[1] = 0;
    }
    const auto keys = std::move(c.held);
    c.held.clear();
    // Newest first, so rows bound with shift are still found while a shift pressed earlier counts
    // as down. With held already empty, no release is dropped as still held elsewhere.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) apply_key(c, *it, false, t);
}

void copy_key_config(MachineControls& dst, const MachineControls& src) {
    dst.rows = src.rows;
    dst.sensitivity = src.sensitivity;
    dst.invert = src.invert;
}

// --- Step ------------------------------------------------------------------------------------

namespace {

float largest_speed(glm::vec3 v) {
    float e = 0;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(v[i]) > e) e = std::fabs(v[i]);
    return e;
}

// The share of the faster span in a travel-timed state: 0 at the low end of the state's velocity
// range, 1 at its high end.
float span_blend(const formats::State& s, float speed) {
    // The low three flag bits choose the axes. A range of 2 to 10 at speed 4 gives (4 - 2) / 8, or
    // 0.25, and so does -10 to -2, because the smaller absolute end is subtracted. Without a
    // chosen axis or with no width the result is 1.
    bool any = false;
    float w = 0, lows = 0, highs = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (!(s.flags & (1u << axis))) continue;
        const float lo = s.velocity[axis], hi = s.velocity[axis + 3];
        w = any ? std::max(w, hi - lo) : hi - lo;
        lows = any ? std::max(lows, std::fabs(lo)) : std::fabs(lo);
        highs = any ? std::max(highs, std::fabs(hi)) : std::fabs(hi);
        any = true;
    }
    if (!any || !(w > 0)) return 1.0f;
    return clamp_f((speed - std::min(lows, highs)) / w, 0.0f, 1.0f);
}

float step_length(Walker& w, const formats::State& s, const Stride& stride) {
    const float length = s.length;
    if (s.mode & kModeStill) return length;
    const float speed = largest_speed(w.body.velocity);
    float m = length;
    // Length is in milliseconds and speed in units per second, so this holds one step's travel to
    // 5 units: 1000 ms at speed 10 becomes 500 ms.
    if ((s.mode & kModeVelocityTravel) && length > 0 && length * speed > 5000) m = 5000 / speed;
    // A state of zero length lasts as long as its stride takes at this speed. With q 0.5, strides
    // of 2 and 4 average 3, which at speed 6 takes 500 ms. q is stored because move_body must
    // blend the travel the same way.
    if (speed > 1e-9f && m == 0) {
        if (!(s.mode & kModeVelocityTravel)) {
            const float o = span_blend(s, speed);
            w.machine.q = s.blend * (1 - o) + o;
        }
        const float q = w.machine.q;
        m = (q * glm::length(stride.b) + (1 - q) * glm::length(stride.a)) * 1000 / speed;
    }
    return m;
}

// The step seed is the 16-bit generator packed into one word.
std::uint32_t next_step_seed(std::uint32_t s, float& r) {
    Rng16 rng = rng16_from(s);
    r = rng16_value(rng);
    return rng16_word(rng);
}

void choose_state(Walker& w) {
    auto& m = w.machine;
    auto& states = w.controller.states;
    const std::size_t n = states.size();
    const formats::Vec3f velocity = to_array(w.body.velocity), spin = to_array(w.body.spin);
    // A new choice is made in idle states; the others play out the queue, and once it is empty the
    // current state repeats.
    if (m.current < n && (states[m.current].mode & kModeIdle)) {
        const auto c = static_cast<std::int32_t>(m.current);
        std::optional<std::pair<std::vector<std::int32_t>, float>> chosen;
        // The current state comes first: other idle states are looked at when it no longer applies
        // or has no path back to itself.
        if (formats::state_applies(states[m.current], velocity, spin, m.request))
            chosen = formats::state_path(w.controller, w.costs, c, c);
        if (!chosen) {
            std::optional<std::size_t> best;
            for (std::size_t j = 0; j < n; ++j) {
                if (j == m.current || !(states[j].mode & kModeIdle)) continue;
                if (!formats::state_applies(states[j], velocity, spin, m.request)) continue;
                auto path = formats::state_path(w.controller, w.costs, c, static_cast<std::int32_t>(j));
                if (!path) continue;
                if (!chosen || platform::total_order_less(path->second, chosen->second)) {
                    chosen = std::move(path);
                    best = j;
                }
            }
            if (best) {
                auto& uses = states[*best].uses;
                // Counts down a limited number of uses; 0 and -1 are left alone. The use is taken
                // when the state is chosen, before the path reaches it.
                if (uses != 0 && uses != -1)
                    uses = static_cast<std::int32_t>(static_cast<std::uint32_t>(uses) - 1u);
            }
        }
        if (chosen) m.queue.assign(chosen->first.begin(), chosen->first.end());
    }
    if (!m.queue.empty()) {
        m.current = m.queue.front();
        m.queue.pop_front();
    }
}

// Sources are tried in order: drive heading, pending turn, then the set spin. e is this step's yaw
// in radians; b reaches the body as spin alone.
void turn_body(Walker& w, glm::vec3 limit, float& e, glm::vec2& b) {
    auto& body = w.body;
    e = 0;
    b = glm::vec2(0.0f);
    if (w.drive) {
        if (w.drive->heading) e = std::clamp(wrap_angle(*w.drive->heading - body.yaw), -limit.z, limit.z);
        return;
    }
    if (body.turn_pending) {
        // 0.5 is no turn, and 0 and 1 are half a turn either way.
        const glm::vec3 v = (body.pending - 0.5f) * kTwoPi;
        float scale = 1.0f;
        // One common factor keeps the turn's direction when one axis is over its limit. A pending
        // z of 0.75 asks for a quarter turn; what the limit leaves over stays pending for later
        // steps.
        for (int i = 0; i < 3; ++i)
            if (limit[i] < std::fabs(v[i])) scale = std::min(scale, limit[i] / std::fabs(v[i]));
        b = scale * glm::vec2(v.x, v.y);
        e = scale * v.z;
        body.pending.x = frac_turn(body.pending.x - b.x / kTwoPi);
        body.pending.y = frac_turn(body.pending.y - b.y / kTwoPi);
        body.pending.z = frac_turn(body.pending.z - e / kTwoPi);
        return;
    }
    body.pending = glm::vec3(0.5f);
    // Turret lock picks the spin that brings lead back to 0.5, at no more than 70 percent of the
    // turn limit: from 0.6 it turns back a tenth of a turn, spread over steps if need be.
    if (body.turret_lock)
        body.spin_set.z = limit.z == 0 ? 0.0f : std::clamp(-kTwoPi * (body.lead - 0.5f) / limit.z, -0.7f, 0.7f);
    e = std::clamp(body.spin_set.z * limit.z, -limit.z, limit.z);
    if (body.turret_lock) {
        body.lead_step = e / kTwoPi;
        body.lead = frac_turn(body.lead + e / kTwoPi);
    }
}

std::optional<glm::vec3> normalised(glm::vec3 v) {
    const float len = glm::length(v);
    if (!(len > 0) || !std::isfinite(len)) return std::nullopt;
    return v / len;
}

void follow_tilt(Walker& w, const formats::State& s) {
    constexpr std::uint32_t pitch = kModePitch | kModePitchLevel, roll = kModeRoll | kModeRollLevel;
    if ((s.mode & kModeNoTilt) || !(s.mode & (pitch | roll))) return;
    auto& body = w.body;
    glm::vec3 up(0.0f, 0.0f, 1.0f);
    // One level flag is enough to make both axes follow the vertical instead of the ground.
    if (!(s.mode & (kModePitchLevel | kModeRollLevel))) up = normalised(body.ground_normal).value_or(up);
    // Up as the body now sees it; its sideways parts are the sines of the remaining errors, of
    // which follow takes a share per step.
    const glm::vec3 u = glm::inverse(body_rotation(body.yaw, body.tilt)) * up;
    const auto& follow = w.controller.triples[kTripleTiltFollow];
    if (s.mode & pitch)
        body.tilt.x += platform::math::asin(std::clamp(u.y, -1.0f, 1.0f)) * follow[0];
    else
        body.tilt.x = 0;
    if (s.mode & roll)
        body.tilt.y += platform::math::asin(std::clamp(-u.x, -1.0f, 1.0f)) * follow[1];
    else
        body.tilt.y = 0;
}

float drive_rule(float v, std::uint32_t rule, float top) {
    switch (rule) {
        case 1: return std::max(v, 0.0f);
        case 2: return std::min(v, 0.0f);
        case 3: return 0.0f;
        case 5: return top;
        case 6: return -top;
        default: return v;
    }
}

// Without a drive the speed moves towards command times top speed within the acceleration; a drive
// sets it at once, after its world velocity is turned into the body's frame by the yaw.
void accelerate(Walker& w, float dt) {
    auto& body = w.body;
    const auto& lim = w.limits;
    if (!w.drive) {
        for (int i = 0; i < 3; ++i) {
            const float top = std::fabs(lim.top_speed[i]);
            const float v = move_toward(body.velocity[i], lim.top_speed[i] * body.command[i],
                                        std::fabs(lim.acceleration[i]) * dt);
            body.velocity[i] = std::min(std::max(v, -top), top);
        }
        return;
    }
    const glm::vec3 dv = w.drive->velocity;
    const float c = platform::math::cos(body.yaw), s = platform::math::sin(body.yaw);
    const glm::vec3 local(dv.x * c + dv.y * s, -dv.x * s + dv.y * c, dv.z);
    for (int i = 0; i < 3; ++i) {
        const float top = std::fabs(lim.top_speed[i]);
        // Four rule bits per axis, from bit 4: x in 4 to 7, y in 8 to 11, z in 12 to 15.
        const float v = drive_rule(local[i], (w.drive->flags >> (4 + 4 * i)) & 0xF, lim.top_speed[i]);
        body.velocity[i] = std::min(std::max(v, -top), top);
    }
}

void brake_on_slope(Walker& w, float dt) {
    auto& body = w.body;
    if (w.controller.mode != 2 || !w.slope_brakes || w.drive) return;
    const glm::vec3 world = body_rotation(body.yaw, body.tilt) * body.velocity;
    const glm::vec3 n = body.ground_normal;
    // Motion along the normal's horizontal part goes downhill and is not braked.
    if (world.x * n.x + world.y * n.y > 0) return;
    const float cos_cone = platform::math::cos(w.controller.cone);
    // The share of speed kept: 0 at the cone's edge or steeper, 1 from halfway to level in z. With
    // cos_cone 0.6, a normal z of 0.7 gives 2 * 0.1 / 0.4, or 0.5.
    const float k = n.z <= cos_cone ? 0.0f : std::min(2 * (n.z - cos_cone) / (1 - cos_cone), 1.0f);
    for (int i = 0; i < 3; ++i)
        body.velocity[i] =
            move_toward(body.velocity[i], k * body.velocity[i], 1.5f * std::fabs(w.limits.acceleration[i]) * dt);
}

void move_body(Walker& w, const formats::State& s, const Stride& stride) {
    auto& body = w.body;
    const float dt = static_cast<float>(w.machine.step_ms / 1000.0);
    const glm::vec3 limit = glm::abs(w.limits.turn) * dt;
    float e;
    glm::vec2 b;
    // Turning comes before the rest because tilt, drive and travel read the new yaw.
    turn_body(w, limit, e, b);
    // A strafe turn is applied whole in one step, outside the turn limit and the spin.
    body.strafe_change = body.strafe - body.strafe_previous;
    body.strafe_previous = body.strafe;
    body.yaw = wrap_angle(body.yaw + e + body.strafe_change);
    // The least step of about 10 ms set by begin_step keeps dt above zero.
    body.spin = glm::vec3(b.x / dt, b.y / dt, e / dt);
    follow_tilt(w, s);
    accelerate(w, dt);
    brake_on_slope(w, dt);
    const float q = w.machine.q;
    const glm::vec3 local = (s.mode & kModeVelocityTravel)
                                ? to_vec(formats::clamp_to_state(s, to_array(body.velocity))) * dt
                                : q * stride.b + (1 - q) * stride.a;
    w.travel = (body_rotation(body.yaw, body.tilt) * local) * w.stride_scale;
}

// One step of the running state; false when there is no state to run.
bool begin_step(Walker& w) {
    choose_state(w);
    auto& m = w.machine;
    if (m.current >= w.controller.states.size()) return false;
    const formats::State& s = w.controller.states[m.current];
    const Stride stride = m.current < w.strides.size() ? w.strides[m.current] : Stride{};
    m.q_prev = m.q;
    m.q = 1.0f;
    // Settles the last step at its full travel before the new one is planned; move_body sets
    // travel again, and a still state leaves it at zero.
    w.from.position += w.travel;
    w.travel = glm::vec3(0.0f);
    w.from.heading = w.body.yaw;
    w.from_tilt = w.body.tilt;
    w.from_heading = w.body.yaw - w.body.strafe_previous;
    m.step_start_ms = m.clock_ms;
    float length = step_length(w, s, stride);
    if (s.mode & kModeVaried) {
        float r;
        m.seed = next_step_seed(m.seed, r);
        length += (r - 0.5f) * 0.25f * length;
    }
    // A NaN length from the controller runs as the shortest step.
    double ms = length;
    // The floor makes each step move the clock on, and the ceiling bounds how long a new choice of
    // state can wait.
    if (!(ms >= 9.999999776482582)) ms = 9.999999776482582;
    if (ms > 5000) ms = 5000;
    m.step_ms = ms;
    m.clock_ms = m.step_start_ms + m.step_ms;
    if (!(s.mode & kModeStill)) move_body(w, s, stride);
    return true;
}

}  // namespace

void advance_machine(Walker& w, double now_ms, const Ground& ground) {
    if (w.controller.states.empty()) return;
    int steps = 0;
    while (w.machine.clock_ms <= now_ms && steps < kMaxStepsPerAdvance) {
        if (!begin_step(w)) {
            w.machine.clock_ms = now_ms;
            break;
        }
        ++steps;
    }
    // A walker that uses up the step limit has its clock set to now, so the remaining lost time is
    // dropped instead of caught up later.
    if (steps == kMaxStepsPerAdvance) w.machine.clock_ms = now_ms;
    const float f = static_cast<float>(step_fraction(w, now_ms));
    w.body.position = w.from.position + f * w.travel;
    keep_in_bounds(w, now_ms, ground);
}

glm::vec3 bounds_push(glm::vec3 centre, float radius, const Ground& ground) {
    glm::vec3 push(0.0f);
    // Past an edge the full overshoot is pushed back, and within 80 units of it a soft push grows
    // to 3. With lo 10 and hi far off, a centre at 50 gets 1.5, and one at 5 gets 5 + 3, or 8.
    for (int axis = 0; axis < 2; ++axis) {
        const float lo = ground.bounds_min[axis] + radius, hi = ground.bounds_max[axis] - radius;
        const float p = centre[axis];
        float d = 0;
        if (p < lo) d = lo - p;
        else if (p > hi) d = hi - p;
        if (p - lo < 80) d += std::min(80 - (p - lo), 80.0f) * 0.0375f;
        if (hi - p < 80) d -= std::min(80 - (hi - p), 80.0f) * 0.0375f;
        push[axis] = d;
    }
    // Height is bounded at the top alone: up to 20 units over it the push is soft, beyond that the
    // excess is added. 30 over gives -10 - 3, or -13.
    const float o = centre.z - ground.bounds_max.z;
    if (o > 20) push.z = -(o - 20);
    if (o > 0) push.z += -0.15f * std::min(o, 20.0f);
    return push;
}

void keep_in_bounds(Walker& w, double now_ms, const Ground& ground) {
    const glm::vec3 centre = w.body.position + walker_rotation_at(w, now_ms) * w.centre;
    glm::vec3 push = bounds_push(centre, w.sphere_radius, ground);
    const auto& states = w.controller.states;
    // In a state with feet, unless the walker is on solid ground, the vertical push is folded into
    // the horizontal one, which grows at most fourfold: (3, 0, -4) becomes (5, 0, 0). With no
    // horizontal push to carry it, it is dropped.
    if (w.machine.current < states.size() && (states[w.machine.current].mode & kModeFeet)) {
        const bool on_solid_pressed_down = w.ground && w.ground->solid && push.z <= 0;
        if (!on_solid_pressed_down) {
            const float across = std::sqrt(push.x * push.x + push.y * push.y);
            if (across == 0) {
                push = glm::vec3(0.0f);
            } else {
                const float factor = std::min(std::sqrt(push.z * push.z + across * across) / across, 4.0f);
                push = glm::vec3(push.x * factor, push.y * factor, 0.0f);
            }
        }
    }
    // Both move together, since the next advance starts from from.position and would undo a push
    // given to the body alone.
    w.from.position += push;
    w.body.position += push;
}

}  // namespace halvore::sim
