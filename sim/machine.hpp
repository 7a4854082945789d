#pragma once
// Machines: the walker that carries a robot, the hero's body or an emplacement, built from its
// chassis controller, mesh and control points; the controls that turn keys and mouse motion into
// the body's set-points; and the step that runs the controller's states one after another, each
// fixing a duration, a turn, a tilt and a travel when it begins. Poses between steps and the
// contact with the ground are the walker module's.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "formats/control.hpp"
#include "formats/cpt.hpp"
#include "formats/lines.hpp"
#include "formats/mesh.hpp"
#include "sim/ground.hpp"

namespace halvore::sim {

// formats::State::mode bits that the step and the walker read.
inline constexpr std::uint32_t kModeIdle = 0x1, kModeFeet = 0x4;
inline constexpr std::uint32_t kModePitch = 0x10, kModeRoll = 0x20;             // tilt follows the ground
inline constexpr std::uint32_t kModePitchLevel = 0x40, kModeRollLevel = 0x80;   // tilt follows the level
inline constexpr std::uint32_t kModeVelocityTravel = 0x10000, kModeStill = 0x100000, kModeNoTilt = 0x400000,
                               kModeVaried = 0x1000000;
// formats::Contact::flags bits.
inline constexpr std::uint32_t kContactBearing = 0x1;   // the foot carries the body
inline constexpr std::uint32_t kContactUp = 0x2;        // the foot points up: placed on the ground's slope
inline constexpr std::uint32_t kContactPlanted = 0x10;  // planted in every pose
inline constexpr std::uint32_t kContactFindsUp = 0x20;  // the build works out kContactUp from the pose

// Groups of formats::Controller::triples, each three values per axis.
inline constexpr std::size_t kTripleAcceleration = 0, kTripleTopSpeed = 2, kTripleTurn = 3, kTripleTiltFollow = 4;

// An animation span of a state (`pair_a`, `pair_b`): its first and second time.
inline float span_start(const std::array<float, 2>& span) { return span[0]; }
inline float span_end(const std::array<float, 2>& span) { return span[1]; }
inline float span_at(const std::array<float, 2>& span, float f) { return span[0] + (span[1] - span[0]) * f; }

struct Stride {
    glm::vec3 a{0.0f};  // travel of mesh node 0 over animation span A
    glm::vec3 b{0.0f};  // and over span B
};

// Per body axis x, y, z for the first two; pitch, roll, yaw for `turn`.
struct MachineLimits {
    glm::vec3 acceleration{0.0f};
    glm::vec3 top_speed{0.0f};
    glm::vec3 turn{0.0f};
};

struct MachineDrive {
    glm::vec3 velocity{0.0f};       // world axes
    std::optional<float> heading;  // radians
    std::uint32_t flags = 0;       // a rule per body axis: x bits 4-7, y 8-11, z 12-15
};

struct WalkerBody {
    glm::vec3 position{0.0f};
    float yaw = 0;                    // radians in [-pi, pi)
    glm::vec2 tilt{0.0f};             // pitch, roll; beside the yaw, as the poses read them together
    glm::vec3 velocity{0.0f};         // body axes: x right, y forward, z up
    glm::vec3 spin{0.0f};             // pitch, roll, yaw rates
    glm::vec3 command{0.0f};          // fractions of top speed; [1] is the forward throttle
    glm::vec3 pending{0.5f};          // wanted pitch, roll, yaw in turns; 0.5 is none
    bool turn_pending = false;
    glm::vec3 spin_set{0.0f};         // [2] is the turn command
    bool turret_lock = false;         // the body turns after the turret
    float lead = 0.5f;                // the turret's heading in turns; 0.5 straight ahead
    float lead_step = 0;
    float strafe = 0;                 // walking direction from the heading, radians
    float strafe_previous = 0;
    float strafe_change = 0;
    float fall_speed = 0;
    glm::vec3 ground_normal{0.0f, 0.0f, 1.0f};
};

inline constexpr std::uint32_t kInitialStepSeed = 0x2545F491;

struct MachineTimeline {
    std::uint64_t current = 0;
    std::deque<std::uint64_t> queue;
    double clock_ms = 0;  // when the running step ends
    double step_start_ms = 0;
    double step_ms = 0;
    float q = 1.0f;       // blend of the state's two animation spans
    float q_prev = 1.0f;
    std::int32_t request = 0;
    std::uint32_t seed = kInitialStepSeed;
};

struct WalkerFeet {
    std::shared_ptr<const formats::Mesh> mesh;
    std::vector<formats::ControlPoint> points;
};

struct FootPlacement {
    std::size_t node = 0;
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

struct WalkerFrom {
    glm::vec3 position{0.0f};
    float heading = 0;
};

// The rotation a walker's pose was last worked out to, by the bits of the yaw and the tilts it
// was worked out from, which are all body_rotation reads: whatever changes the walker, its key
// alone keeps it right. A walker is posed several times at one time within a step. Not saved.
struct RotationMemo {
    std::array<std::uint32_t, 3> key{};  // yaw, pitch, roll
    bool held = false;
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// The chains of a walker's feet, each by its carrying node, as last worked out: for the mesh and the
// bits of the channel values (the times in the two spans and their blend), which are all that
// AnimatedPoses reads. A walker that stands poses its feet at the same values step after step.
// The memo keeps its mesh alive, so that no other mesh can take its address. Not saved.
struct FootChainMemo {
    std::shared_ptr<const formats::Mesh> mesh;  // none held
    std::array<std::uint32_t, 3> key{};
    std::vector<std::pair<std::size_t, formats::Pose>> chains;
};

// The state whose planting step_machine last made `planted` match, with the sizes of both then:
// only the build and the step write them, and while that state runs on recording it again
// changes nothing. Not saved (a loaded walker starts without it).
struct PlantingMemo {
    std::uint64_t state = 0;
    bool held = false;
    std::size_t states = 0;    // planting's size
    std::size_t contacts = 0;  // planted's
};

// Feet chains shared by the walkers of one pass, under FootChainMemo's key: many walkers share a
// chassis mesh and stand at the same point of the same step. It keeps its meshes alive until
// cleared. Not saved.
class SharedFootChains {
public:
    using Chains = std::vector<std::pair<std::size_t, formats::Pose>>;
    void clear();
    // The chains held for the mesh and key, none yet when they are new.
    Chains& of(const std::shared_ptr<const formats::Mesh>& mesh, const std::array<std::uint32_t, 3>& key);

private:
    struct Group {
        std::shared_ptr<const formats::Mesh> mesh;
        std::array<std::uint32_t, 3> key{};
        Chains chains;
    };
    void rehash(std::size_t slots);
    // Groups past `used_` keep their storage for the next pass.
    std::vector<Group> groups_;
    std::size_t used_ = 0;
    std::vector<std::uint32_t> slots_;  // open addressing: a group's index + 1, 0 when empty
};

// The members the poses read together lie together: the step's start, the rotation memo, the
// centre and the body's position, yaw and tilt; then those the step reads after them.
struct Walker {
    formats::Controller controller;
    std::vector<float> costs;  // n x n
    std::vector<Stride> strides;
    MachineLimits limits;
    WalkerFrom from;
    glm::vec2 from_tilt{0.0f};
    mutable RotationMemo rotation_memo;  // walker_rotation_at's, as the poses see a const walker
    glm::vec3 centre{0.0f};
    WalkerBody body;
    MachineTimeline machine;
    glm::vec3 travel{0.0f};
    float from_heading = 0;
    float radius = 1;
    float sphere_radius = 1;
    float node_radius = 1;
    float base = 0;
    std::optional<Hit> ground;
    std::vector<std::optional<Hit>> footholds;
    bool slope_brakes = true;
    std::optional<WalkerFeet> feet;
    FootChainMemo foot_chains;  // step_machine's
    std::vector<std::vector<bool>> planting;  // per state, per contact
    std::vector<bool> planted;                // per contact of the running state
    PlantingMemo planting_memo;               // step_machine's
    std::vector<FootPlacement> placed;
    std::vector<std::uint64_t> landed;
    std::optional<MachineDrive> drive;
    float stride_scale = 1.0f;
    double advanced_ms = 0;
};

// The most steps one advance runs; a machine further behind jumps its clock to the present.
inline constexpr int kMaxStepsPerAdvance = 2000;
// `landed` keeps this many entries when nobody reads it; the oldest go first.
inline constexpr std::size_t kMaxLanded = 256;

// --- Build -----------------------------------------------------------------------------------

MachineLimits machine_speeds(const formats::Controller& controller, float p, float r, float s);
// Per contact of a state posed at time t: whether its foot stands still (flag 0x10, or its point's
// height within 0.1 of the rest pose's), and whether its foot's axis points straight up (within
// 0.05). A contact naming no control point, or a node outside the mesh, is neither.
std::vector<bool> reference_settled_flags(const std::vector<formats::Contact>& contacts, const formats::Mesh& mesh,
                                          const std::vector<formats::ControlPoint>& points, double t);
std::vector<bool> reference_upright_flags(const std::vector<formats::Contact>& contacts, const formats::Mesh& mesh,
                                          const std::vector<formats::ControlPoint>& points, double t);
// Per state, the travel of mesh node 0 over each of its two animation spans.
std::vector<Stride> stride_root_travel(const std::vector<formats::State>& states, const formats::Mesh& mesh);
Walker new_walker(const formats::Controller& controller, std::vector<Stride> strides, float radius, float base,
                  glm::vec3 position, float heading);
Walker build_walker(const formats::Controller& controller, std::shared_ptr<const formats::Mesh> mesh,
                    std::vector<formats::ControlPoint> control_points, glm::vec3 position, float heading);
// Where a new walker stands and faces: nothing else that building a walker works out depends on it.
void place_walker(Walker& walker, glm::vec3 position, float heading);

// A control point's carrying node (word 1 of `a`) and placement node (word 2), when they lie
// within the mesh's nodes.
// Inline: the walker step asks for both nodes of every foot.
inline std::optional<std::size_t> mesh_node_word(std::uint32_t word, const formats::Mesh& mesh) {
    const auto n = static_cast<std::int32_t>(word);
    if (n < 0 || static_cast<std::size_t>(n) >= mesh.nodes.size()) return std::nullopt;
    return static_cast<std::size_t>(n);
}
inline std::optional<std::size_t> carrying_node(const formats::ControlPoint& point, const formats::Mesh& mesh) {
    return mesh_node_word(point.a[1], mesh);
}
inline std::optional<std::size_t> placement_node(const formats::ControlPoint& point, const formats::Mesh& mesh) {
    return mesh_node_word(point.a[2], mesh);
}
// The pose of a node composed with its parents' up the chain, each node once; with `animated`
// node 0 keeps only its rotation.
formats::Pose posed_node_chain(const formats::Mesh& mesh, std::size_t node, double time_a, double time_b,
                               double weight, bool animated);
// The animated chains of one mesh at one set of channel values: each node's pose is worked out once,
// however many chains (a walker's feet) pass through it.
class AnimatedPoses {
public:
    AnimatedPoses(const formats::Mesh& mesh, double time_a, double time_b, double weight);
    formats::Pose chain(std::size_t node);  // posed_node_chain(..., true)

private:
    const formats::Pose& pose(std::size_t node);

    static constexpr std::size_t kFew = 16;
    const formats::Mesh& mesh_;
    double time_a_, time_b_, weight_;
    // A chassis has few nodes: no allocation, and no clearing of slots it never reads.
    std::uint32_t worked_out_ = 0;  // a bit per slot of few_
    alignas(formats::Pose) std::byte few_[kFew * sizeof(formats::Pose)];
    std::vector<std::optional<formats::Pose>> many_;
};

// --- Controls --------------------------------------------------------------------------------

struct ControlSwitches {
    bool repair = false;
    bool camouflage = false;
    bool infrared = false;
};

struct MouseFilter {
    glm::vec2 previous{0.0f};
};

struct ActiveAction {
    formats::Action action;
    double start_ms = 0;
};

struct MachineControls {
    std::vector<formats::Action> rows;
    float sensitivity = 1.0f;
    glm::vec2 invert{-1.0f, 1.0f};
    MouseFilter filter;
    bool shift = false;
    std::array<bool, 2> walks{};     // forward, backward key held
    bool walking = false;
    std::array<bool, 2> strafing{};  // left, right key held
    std::vector<ActiveAction> active;
    double clock_ms = 0;
    std::optional<std::uint32_t> last_update_ms;
    bool fire = false;
    std::vector<std::int32_t> selects;
    ControlSwitches switches;
    std::vector<std::string> held;
    bool walk_straight = false;
};

// What the controls write: the machine's body and the turret's and camera's aim angles (turns).
struct MachineTargets {
    WalkerBody& body;
    glm::vec3& turret;
    glm::vec3& camera;
};

MachineControls new_machine_controls(std::vector<formats::Action> rows, float percent);
// The bindings of `key` that act now. With `precedence` (a binding of the key whose modifier is
// down) the plain bindings yield to the modified ones.
std::vector<formats::Action> held_key_bindings(const std::vector<formats::Action>& bindings, std::string_view key,
                                               bool pressed, bool precedence, const MachineControls& controls);
// held_key_bindings over the controls' own bindings, with the precedence worked out from the held keys.
std::vector<formats::Action> bindings_for_key(const MachineControls& controls, std::string_view key, bool down);
// A switch action of a binding: `cls` is the controller class index of its target, `code` the
// state code of its state.
void apply_switch_action(ControlSwitches& switches, std::int32_t cls, std::uint32_t code);
void apply_key(MachineControls& controls, std::string_view key, bool down, MachineTargets targets);
void apply_action(MachineControls& controls, const formats::Action& action, bool additive, float amount,
                  MachineTargets targets);
void step_machine_controls(MachineControls& controls, double now_ms, MachineTargets targets);
void apply_mouse_look(MachineControls& controls, float dx, float dy, MachineTargets targets);
void release_all_keys(MachineControls& controls, MachineTargets targets);
void copy_key_config(MachineControls& dst, const MachineControls& src);

// --- Step ------------------------------------------------------------------------------------

void advance_machine(Walker& walker, double now_ms, const Ground& ground);
void keep_in_bounds(Walker& walker, double now_ms, const Ground& ground);
glm::vec3 bounds_push(glm::vec3 centre, float radius, const Ground& ground);

// Angle arithmetic of the machines: wrap into [-pi, pi), and the fractional part in turns.
inline float wrap_angle(float x) {
    constexpr float pi = std::numbers::pi_v<float>, two_pi = 2.0f * std::numbers::pi_v<float>;
    return x - std::floor((x + pi) / two_pi) * two_pi;
}
float frac_turn(float x);
// Rz(yaw) x Rx(-pitch) x Ry(-roll).
glm::quat body_rotation(float yaw, glm::vec2 tilt);

}  // namespace halvore::sim
