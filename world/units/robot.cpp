#include "world/units/robot.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "formats/key_arc.hpp"
#include "formats/pose_pairs.hpp"
#include "platform/arith.hpp"
#include "platform/math.hpp"
#include "platform/panic.hpp"
#include "platform/text.hpp"
#include "sim/walker.hpp"

namespace halvore::world {
namespace {

using formats::Pose;
using formats::Quat;

constexpr std::int32_t kNoNodeTime = 0x4;  // a channel flag: the channel gives its node no time
constexpr std::int32_t kDrawnFlag = 0x10;
constexpr std::int32_t kTurretDrive = 1;
constexpr std::int32_t kCameraComponent = 4;
constexpr std::int32_t kRadarComponent = 8;
constexpr std::uint32_t kMarkedBit = 1u << 24;

const formats::Mesh* mesh_of(const MeshHandle& entry) { return entry ? &entry->mesh : nullptr; }

glm::dvec3 rotate(const Quat& q, const glm::dvec3& v) { return formats::apply_pose(Pose{glm::dvec3(0.0), q}, v); }

Quat to_quat(const glm::quat& q) { return {q.w, q.x, q.y, q.z}; }

// The node a control point belongs to: the second word of `a`, read signed.
std::int32_t point_node(const formats::ControlPoint& point) { return static_cast<std::int32_t>(point.a[1]); }

// The walker's rotation and position at the robot's clock: what carries the model frame to the world.
struct WorldFrame {
    glm::quat q{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 p{0.0f};

    glm::vec3 point(const glm::dvec3& v) const { return q * glm::vec3(v) + p; }
    glm::vec3 direction(const glm::dvec3& v) const { return q * glm::vec3(v); }
};

WorldFrame world_frame(const Robot& robot) {
    return {sim::walker_rotation_at(robot.walker, robot.time_ms), sim::walker_position_at(robot.walker, robot.time_ms).first};
}

// A control point at its node's pose in the frame; most callers use its position or its direction
// alone, and each is worked out only when asked for.
struct PosedPoint {
    const WorldFrame& frame;
    Pose pose;
    const formats::ControlPoint& point;

    glm::vec3 position() const { return frame.point(formats::apply_pose(pose, glm::dvec3(point.position))); }
    // The direction before the walker's rotation turns it into the world.
    glm::vec3 model_direction() const { return glm::vec3(rotate(pose.rotation, glm::dvec3(point.direction))); }
    glm::vec3 direction() const { return frame.q * model_direction(); }
    WorldRay ray() const { return {position(), direction()}; }
};

WorldRay posed_point(const WorldFrame& frame, const Pose& pose, const formats::ControlPoint& point) {
    return PosedPoint{frame, pose, point}.ray();
}

// The first channel of the devices (each to the shorter of its channels and phases) that passes `take`.
template <class Take>
std::pair<const formats::Channel*, float> first_device_channel(const std::vector<sim::Item>& devices, Take&& take) {
    for (const sim::Item& device : devices) {
        const std::size_t n = std::min(device.channels.size(), device.now.size());
        for (std::size_t c = 0; c < n; ++c)
            if (take(device.channels[c])) return {&device.channels[c], device.now[c]};
    }
    return {nullptr, 0.0f};
}

const formats::Component* first_component(const formats::Controller& controller, std::int32_t type_id) {
    for (const formats::Component& c : controller.components)
        if (c.type_id == type_id) return &c;
    return nullptr;
}

float wrap(float d) {
    constexpr float pi = std::numbers::pi_v<float>;
    return d - std::floor((d + pi) / (2 * pi)) * (2 * pi);
}
float heading_of(glm::vec3 v) { return sim::flat_heading(glm::vec2(v.x, v.y)).value_or(0.0f); }
float elevation_of(glm::vec3 v) { return platform::math::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)); }

bool has_channel(const sim::Rig& rig, const std::optional<std::uint64_t>& c) {
    return c && *c < rig.channels.size() && *c < rig.values.size();
}

// What every gun ray of one pose of the chassis shares: the world frame, the turret's placement
// (neither depends on the turret rig's values) and the node poses; a change of the rig's values
// goes to poses.rig_changed.
struct TurretFrame {
    explicit TurretFrame(const Robot& robot) : world(world_frame(robot)), poses(robot) {}
    WorldFrame world;
    UnitPoses poses;
};

// turret_point with the turret's node poses of `pose_of(node)`.
template <class PoseOf>
std::optional<PosedPoint> turret_point_of(const Robot& robot, const WorldFrame& world, std::uint64_t point,
                                          PoseOf&& pose_of) {
    if (point >= robot.points.size() || !robot.turret) return std::nullopt;
    const formats::ControlPoint& p = robot.points[point];
    const std::int32_t node = point_node(p);
    if (node < 0) return std::nullopt;
    return PosedPoint{world, pose_of(static_cast<std::uint64_t>(node)), p};
}

std::optional<PosedPoint> turret_point(const Robot& robot, TurretFrame& frame, std::uint64_t point) {
    return turret_point_of(robot, frame.world, point, [&](std::uint64_t node) { return frame.poses.turret_pose(node); });
}

std::optional<WorldRay> turret_ray(const Robot& robot, TurretFrame& frame, std::uint64_t point) {
    const auto posed = turret_point(robot, frame, point);
    if (!posed) return std::nullopt;
    return posed->ray();
}

// A gun part's control point, as mount_world_pose poses it.
std::optional<PosedPoint> mount_point(const Robot& robot, TurretFrame& frame, std::uint64_t row, std::uint64_t column) {
    if (row >= robot.gun_parts.size() || !robot.gun_parts[row]) return std::nullopt;
    const GunPart& gun_part = *robot.gun_parts[row];
    if (column >= gun_part.points.size()) return std::nullopt;
    const formats::ControlPoint& point = gun_part.points[column];
    const std::int32_t node = std::max(point_node(point), 0);
    return PosedPoint{frame.world, frame.poses.node_pose(gun_part.part, static_cast<std::uint64_t>(node)), point};
}

std::optional<WorldRay> mount_ray(const Robot& robot, TurretFrame& frame, std::uint64_t row, std::uint64_t column) {
    const auto posed = mount_point(robot, frame, row, column);
    if (!posed) return std::nullopt;
    return posed->ray();
}

// The turret point of a rig channel's `origin` or `point` index; none for a negative index.
std::optional<PosedPoint> channel_point(const Robot& robot, TurretFrame& frame, std::int32_t index) {
    if (index < 0) return std::nullopt;
    return turret_point(robot, frame, static_cast<std::uint64_t>(index));
}

// The direction of a rig channel's `origin` or `point` ray.
std::optional<glm::vec3> channel_direction(const Robot& robot, TurretFrame& frame, std::int32_t index) {
    const auto posed = channel_point(robot, frame, index);
    if (!posed) return std::nullopt;
    return posed->direction();
}

// The yaw channel's origin position and the pitch channel's barrel direction, when both exist.
struct AimRays {
    glm::vec3 origin{0.0f};
    glm::vec3 barrel{0.0f};
};

// aim_rays with the turret's node poses of `pose_of(node)`, and the barrel's of `rotation_of(node)`,
// whose rotation alone is read.
template <class PoseOf, class RotationOf>
std::optional<AimRays> aim_rays_of(const Robot& robot, const WorldFrame& world, PoseOf&& pose_of,
                                   RotationOf&& rotation_of) {
    const sim::Rig& rig = robot.rig;
    if (!has_channel(rig, rig.yaw) || !has_channel(rig, rig.pitch)) return std::nullopt;
    const auto at = [&](std::int32_t index, auto&& of) {
        return index < 0 ? std::nullopt : turret_point_of(robot, world, static_cast<std::uint64_t>(index), of);
    };
    const auto origin = at(rig.channels[*rig.yaw].origin, pose_of);
    if (!origin) return std::nullopt;
    const glm::vec3 origin_position = origin->position();
    const auto barrel = at(rig.channels[*rig.pitch].point, rotation_of);
    if (!barrel) return std::nullopt;
    return AimRays{origin_position, barrel->direction()};
}

std::optional<AimRays> aim_rays(const Robot& robot, TurretFrame& frame) {
    const auto pose_of = [&](std::uint64_t node) { return frame.poses.turret_pose(node); };
    return aim_rays_of(robot, frame.world, pose_of, pose_of);
}

// The direction of the gun's current barrel: through the gun's own part when it has one, else the
// rig's channel; none when the barrel or its mount is not there.
std::optional<glm::vec3> barrel_direction(const Robot& robot, TurretFrame& frame, std::uint64_t gun) {
    const sim::Gun& g = robot.guns[gun];
    if (g.current >= g.barrels.size()) return std::nullopt;
    const std::uint64_t channel = g.barrels[g.current].channel;
    if (gun < robot.gun_parts.size() && robot.gun_parts[gun]) {
        const auto& channels = robot.gun_parts[gun]->channels;
        if (channel >= channels.size() || channels[channel].point < 0) return std::nullopt;
        const auto posed = mount_point(robot, frame, gun, static_cast<std::uint64_t>(channels[channel].point));
        if (!posed) return std::nullopt;
        return posed->direction();
    }
    if (channel >= robot.rig.channels.size()) return std::nullopt;
    return channel_direction(robot, frame, robot.rig.channels[channel].point);
}

sim::GunSight sight_of(const Robot& robot, TurretFrame& frame, std::uint64_t gun) {
    sim::GunSight sight;
    sight.unit = robot.walker.body.position;
    sight.barrel = glm::vec3(0.0f, 1.0f, 0.0f);
    if (gun >= robot.guns.size()) return sight;
    if (robot.guns[gun].target) sight.target = robot.target_point;
    if (const auto barrel = barrel_direction(robot, frame, gun)) sight.barrel = *barrel;
    return sight;
}

std::vector<sim::GunSight> aim_inputs(const Robot& robot, TurretFrame& frame) {
    std::vector<sim::GunSight> sights;
    sights.reserve(robot.guns.size());
    for (std::size_t i = 0; i < robot.guns.size(); ++i) sights.push_back(sight_of(robot, frame, i));
    return sights;
}

}  // namespace

// ---- Node pose walks

Pose node_pose_walk(const formats::Mesh& mesh, std::size_t node, std::span<const ChannelGroup> groups) {
    return walk_node_pose(mesh, node, [&](std::size_t i) {
        for (const ChannelGroup& group : groups) {
            const std::size_t n = std::min(group.channels.size(), group.phases.size());
            for (std::size_t c = 0; c < n; ++c) {
                const formats::Channel& ch = group.channels[c];
                if (ch.node < 0 || static_cast<std::size_t>(ch.node) != i) continue;
                return formats::sample_node_pose(mesh, i, formats::channel_value(ch, group.phases[c]));
            }
        }
        return formats::node_rest_pose(mesh, i);
    });
}

namespace {

// A turret node's own pose at the time the rig gives it, at rest without one.
Pose rig_node_pose(const formats::Mesh& mesh, std::size_t i, const std::optional<float>& t) {
    return t ? formats::sample_node_pose(mesh, i, *t) : formats::node_rest_pose(mesh, i);
}
Pose rig_node_pose(const formats::Mesh& mesh, std::size_t i, const std::optional<float>& t, formats::KeyArc& arc) {
    return t ? formats::sample_node_pose(mesh, i, *t, arc) : formats::node_rest_pose(mesh, i);
}

std::optional<float> rig_time(const Robot& robot, std::size_t i) {
    return sim::rig_node_time(robot.rig, static_cast<std::int32_t>(i));
}

Pose turret_own_pose(const formats::Mesh& mesh, std::size_t i, const Robot& robot) {
    return rig_node_pose(mesh, i, rig_time(robot, i));
}

// What a chassis node's own pose is made of: the time a device channel gives the node, else the
// walker's blend, with the twist taken off the root of a steady robot.
struct ChassisOwnInputs {
    std::optional<float> channel;
    double first_time = 0, second_time = 0, weight = 0;
    bool strip = false;
};

ChassisOwnInputs chassis_own_inputs(const Robot& robot, std::size_t i, double first_time, double second_time,
                                    double weight) {
    return {chassis_node_channel(robot, i), first_time, second_time, weight, i == 0 && robot.steady};
}

Pose chassis_own_pose(const formats::Mesh& mesh, std::size_t i, const ChassisOwnInputs& in) {
    if (in.channel) return formats::sample_node_pose(mesh, i, *in.channel);
    const Pose pose = formats::animated_node_pose(mesh, i, in.first_time, in.second_time, in.weight);
    if (in.strip) return strip_twist(pose, formats::node_rest_pose(mesh, 0).rotation);
    return pose;
}

// A chassis node's walked pose turned by the walker's foot placement on it.
Pose placed_node_pose(const Robot& robot, std::uint64_t node, Pose pose) {
    for (const sim::FootPlacement& placed : robot.walker.placed)
        if (placed.node == node) {
            pose.rotation = formats::compose_poses({{}, to_quat(placed.rotation)}, {{}, pose.rotation}).rotation;
            break;
        }
    return pose;
}

}  // namespace

Pose turret_node_pose_walk(const formats::Mesh& mesh, std::size_t node, const Robot& robot) {
    return walk_node_pose(mesh, node, [&](std::size_t i) { return turret_own_pose(mesh, i, robot); });
}

Pose chassis_node_pose_walk(const formats::Mesh& mesh, std::size_t node, const Robot& robot, double first_time,
                            double second_time, double weight) {
    return walk_node_pose(mesh, node, [&](std::size_t i) {
        return chassis_own_pose(mesh, i, chassis_own_inputs(robot, i, first_time, second_time, weight));
    });
}

// ---- Poses and cameras

Pose robot_pose(const Robot& robot) {
    const WorldFrame frame = world_frame(robot);
    return frame_pose(frame.q, frame.p);
}

Pose frame_pose(const glm::quat& rotation, glm::vec3 position) { return {glm::dvec3(position), to_quat(rotation)}; }

std::optional<float> chassis_node_channel(const Robot& robot, std::uint64_t node) {
    const auto [channel, phase] = first_device_channel(robot.chassis_devices, [&](const formats::Channel& ch) {
        return ch.node >= 0 && static_cast<std::uint64_t>(ch.node) == node && !(ch.flags & kNoNodeTime) && ch.first >= 0;
    });
    if (!channel) return std::nullopt;
    return formats::channel_value(*channel, phase);
}

Pose robot_node_pose(const Robot& robot, std::uint64_t node) {
    const formats::Mesh* mesh = mesh_of(robot.chassis);
    if (!mesh) return {};
    const auto blend = sim::channel_values_at(robot.walker, robot.time_ms);
    return placed_node_pose(robot, node, chassis_node_pose_walk(*mesh, node, robot, blend[0], blend[1], blend[2]));
}

Pose robot_turret_transform(const Robot& robot) {
    const Pose root = robot.turret ? robot.turret->root_pose : Pose{};
    return formats::compose_poses(robot_node_pose(robot, robot.socket), formats::invert_pose(root));
}

Pose robot_node_transform(const Robot& robot, const Pose& turret_placement, std::uint64_t node) {
    const formats::Mesh* mesh = mesh_of(robot.turret);
    if (!mesh) return turret_placement;
    return formats::compose_poses(turret_placement, turret_node_pose_walk(*mesh, node, robot));
}

Pose turret_node_pose(const Robot& robot, std::uint64_t node) {
    return robot_node_transform(robot, robot_turret_transform(robot), node);
}

Pose unit_node_pose(const Robot& robot, std::uint64_t part, std::uint64_t node) {
    return UnitPoses(robot).node_pose(part, node);
}

// ---- The pose memo

// One mesh's entries, one per node: the node's own pose with the bits of the inputs it was made
// of, and the one before it (a change that goes back, as an aim's trial nudge does, samples
// nothing); its walk; and what UnitPoses gave for it in its round `given_round`. The memo's count
// grows with each change of an own pose (and of what is numbered from it), so a walk made at
// count `made` is stale once an own pose on its chain changed at a later count.
//
// Every robot keeps one, and a big battle steps thousands: what a round's checks read comes first
// in a node, the own poses (read only by a walk made again) and the ones before them (read only
// by a change) stand apart, and numbers are 32 bits, all renumbered from an empty memo long before
// they could wrap.
struct PoseMemo::Data {
    using Inputs = std::array<std::uint64_t, 4>;  // a made pose's first word is never 0
    using Number = std::uint32_t;
    // A count beyond kMostCount, or a round beyond the end of its half of the rounds, starts the
    // memo afresh in the next UnitPoses, its rounds in the other half: a state made before, still
    // checking its own rounds in it, meets none of the numbers handed out after. No state lives
    // long enough to add the rest of the range.
    static constexpr Number kMostCount = Number{1} << 31;
    static constexpr Number kHalfRounds = Number{1} << 30, kHighRounds = Number{1} << 31;
    static bool made(const Inputs& inputs) { return inputs[0] != 0; }
    struct Own {
        Inputs inputs{};
        Pose pose;
    };
    struct Node {
        Inputs inputs{};  // of the own pose
        Number changed = 0;
        Number made = 0;  // of the walk; 0: none
        Number given_round = 0;
        // A turret node's given is finished from the walk made at `given_walk` and the placement
        // numbered `given_placement`; the same two give it again in a later round.
        Number given_walk = 0, given_placement = 0;
        Number given_stamp = 0;  // numbered anew when the given's bits change
        // The node's pose as its own part's (composed with the identity), of the given numbered
        // `plain_of`; 0: none.
        Number plain_of = 0;
        Pose given;
        Pose plain;
        Pose walk;
    };
    // A part's hung nodes each composed with the identity, the first step of a climb to its host,
    // for the part's mesh `mesh`. A node's entries stand together, two lines of their own: its step
    // and the number that tells whether its carried pose is current, read by every check, fill the
    // first, the carried pose the second.
    struct Hung {
        struct alignas(64) Entry {
            Pose step;
            Number of = 0;         // the number of the host's given `carried` went through; 0: none
            bool stepped = false;  // whether `step` is made
            Pose carried;          // the step carried through that given
        };
        MeshHandle mesh;
        std::vector<Entry> nodes;
    };

    // Each node's chain as visit_node_chain visits it, kept for chains of at most kKeptChain nodes:
    // node n's is `chains[chain_at[n].first]` on for `chain_at[n].second` entries, none when 0.
    static constexpr std::size_t kKeptChain = 16;
    // A mesh of more nodes is walked afresh each time: a damaged one costs no memo of its size in
    // every robot.
    static constexpr std::size_t kMostNodes = 256;
    struct Side {
        MeshHandle mesh;
        std::vector<Node> nodes;
        std::vector<Pose> own;     // each node's own pose, of its node's inputs
        std::vector<Own> before;   // each node's own pose before that
        std::vector<std::uint32_t> chains;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> chain_at;
        std::vector<formats::KeyArc> arcs;  // each node's keys' arc, of the turret side's samples
        // The round every entry's own pose was last checked in, and the count of the latest change
        // of any of them: a walk made at that count or later is current.
        Number synced = 0, latest = 0;
        // Whether the last check of a chassis side was of a robot without chassis devices, and the
        // bits of the walker's blend and the robot's steadiness it was of.
        bool blend_only = false;
        bool blended = false;  // blended_pose of the blend of `blend_bits`
        // A chassis side's animated nodes, when there are at most kFewAnimated: the only ones whose
        // inputs a move of the blend can change while it stays blended or not. kManyAnimated: more.
        static constexpr std::uint8_t kFewAnimated = 8, kManyAnimated = 0xFF;
        std::uint8_t animated_count = kManyAnimated;
        std::array<std::uint8_t, kFewAnimated> animated{};
        Inputs blend_bits{};
        // Per node of a chassis side: unanimated, so that the walker's blend poses it in one of two
        // ways (blended_pose). Made when a check first walks the nodes.
        std::vector<std::uint8_t> unanimated;
        // The latest number a node's given was given.
        Number given_latest = 0;
    };
    Side chassis, turret;
    std::vector<Hung> hung;  // by part
    // The last turret placement worked out, of the socket's pose and the turret's root pose
    // `placed_of`, numbered anew when its bits change, and the chassis round of the UnitPoses state
    // it was worked out in.
    Pose placement;
    std::array<Pose, 2> placed_of;
    Number placement_stamp = 0, placement_round = 0;
    Number count = 0;
    Number rounds = 0;  // round numbers handed out, each to one UnitPoses state
    std::vector<std::optional<float>> times;  // the turret nodes' rig times, kept for its storage
    // What the turret rig's node times were last worked out from, for the turret side's entries of
    // the mesh `mesh`: the same bits give every node the same time.
    struct RigKept {
        const MeshEntry* mesh = nullptr;
        std::vector<formats::Channel> channels;
        std::vector<float> values;
        std::optional<std::uint64_t> yaw;
        bool upright = false;
        float strafe = 0;
    };
    RigKept rig;
    // What the last placement was worked out of, when its chassis had no devices and no foot turned
    // its socket: then the socket's pose depends on the walker's blend and the robot's steadiness
    // (the bits of check_chassis's) alone, and most states find them as the last one left them.
    struct PlacedKey {
        bool made = false;
        Inputs blend{};
        MeshHandle chassis, turret;
        std::uint64_t socket = 0;
    };
    PlacedKey placed_key;
    // A part's world node poses as the last world_node_poses_kept made them: of a side's kept
    // nodes whose givens' highest number was `mark`, or of a part hung on the side's node `host`
    // numbered `mark`, its mesh `mesh`; all under the world pose `world`.
    //
    // Each pose is kept as its rotation and its translation turned by the world pose's rotation,
    // before the world's translation is added (the last step of compose_poses): one pose's worth of
    // bytes that serves the same world pose and one moved alone alike. What a check of the kept
    // poses reads comes first.
    //
    // A part whose poses are made anew time after time (a walker's chassis, stepping) would have
    // them stored twice for nothing: after kUnheldAfter makings in a row that none reused, only
    // what they were made of is kept, until a call finds it the same again and makes them once
    // more to be held.
    struct World {
        static constexpr std::uint8_t kUnheldAfter = 2;
        enum class Way : std::uint8_t { None, Chassis, Turret, HungChassis, HungTurret };
        Way way = Way::None;
        bool held = false;       // the poses are those of the rest
        std::uint8_t remade = 0;  // makings since the last reuse, up to kUnheldAfter
        Number mark = 0;
        // Of a side's way: the side's latest change and the number its givens were finished with
        // (the placement's, or 1 for a chassis no foot turns; 0: none), which give every given
        // again while they stay.
        Number latest = 0, finished = 0;
        std::uint64_t host = 0;
        MeshHandle mesh;
        Pose world;
        std::vector<formats::TurnedPose> poses;
        PartSphereBox box;
    };
    std::vector<World> world;  // by part
};

PoseMemo::PoseMemo() = default;
PoseMemo::PoseMemo(const PoseMemo&) {}
PoseMemo::PoseMemo(PoseMemo&&) noexcept = default;
PoseMemo& PoseMemo::operator=(const PoseMemo& other) {
    if (this != &other) data_.reset();
    return *this;
}
PoseMemo& PoseMemo::operator=(PoseMemo&&) noexcept = default;
PoseMemo::~PoseMemo() = default;

PoseMemo::Data& PoseMemo::data() const {
    if (!data_) data_ = std::make_unique<Data>();
    return *data_;
}

namespace {

using MemoData = PoseMemo::Data;

std::uint64_t bits_of(double v) { return std::bit_cast<std::uint64_t>(v); }
std::uint64_t bits_of(float v) { return std::bit_cast<std::uint32_t>(v); }

// The same bits give the same pose; -0 and 0, alike as numbers, might not.
bool same_bits(const Pose& a, const Pose& b) { return std::memcmp(&a, &b, sizeof(Pose)) == 0; }

// Word by word: the array's comparison calls the library's memcmp.
bool same_inputs(const MemoData::Inputs& a, const MemoData::Inputs& b) {
    return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | (a[3] ^ b[3])) == 0;
}

MemoData::Inputs turret_inputs(const std::optional<float>& t) { return {t ? 1u : 2u, t ? bits_of(*t) : 0u, 0, 0}; }

// Whether a node without animation is posed by the blend of its default key with itself: all the
// rest of blend_node_pose's ways sample that key alone.
bool blended_pose(const ChassisOwnInputs& in) {
    return !(in.weight >= 1) && in.weight > 0 && in.first_time >= 0 && in.second_time >= 0;
}

// An unanimated node's own pose is its default key, or that key blended with itself, which is the
// same at every weight: c + (c - c) * w for a finite c, slerp_rotation's near path for a rotation of
// near unit length. Whether it is blended is all of the times and the weight that it reads.
bool poses_unanimated(const formats::Mesh& mesh, std::size_t i) {
    const formats::MeshNode& node = mesh.nodes[i];
    if (node.animation_slot != formats::kNoIndex) return false;
    const Pose key = node.default_pose < mesh.key_poses.size() ? mesh.key_poses[node.default_pose].pose() : Pose{};
    const Quat& q = key.rotation;
    const glm::dvec3& t = key.translation;
    const bool finite = std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z) && std::isfinite(q.w) &&
                        std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
    return finite && q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z > 0.9995;
}

MemoData::Inputs chassis_inputs(const ChassisOwnInputs& in, bool unanimated) {
    if (in.channel) return {1, bits_of(*in.channel), 0, 0};
    if (unanimated) return {in.strip ? 5u : 4u, blended_pose(in) ? 1u : 0u, 0, 0};
    return {in.strip ? 3u : 2u, bits_of(in.first_time), bits_of(in.second_time), bits_of(in.weight)};
}

// The side's entries made afresh for `mesh`; out of line, as it runs once a mesh.
[[gnu::noinline]] void remake_side(MemoData::Side& side, const MeshHandle& mesh) {
    side.mesh = mesh;
    side.synced = side.latest = 0;
    side.blend_only = false;
    const formats::Mesh& m = mesh->mesh;
    side.nodes.assign(m.nodes.size(), MemoData::Node{});
    side.own.assign(m.nodes.size(), Pose{});
    side.before.assign(m.nodes.size(), MemoData::Own{});
    side.chains.clear();
    side.chain_at.assign(m.nodes.size(), {0, 0});
    side.arcs.assign(m.nodes.size(), formats::KeyArc{});
    side.unanimated.clear();
    side.animated_count = MemoData::Side::kManyAnimated;
    side.blended = false;
    for (std::size_t n = 0; n < m.nodes.size(); ++n) {
        const std::size_t begin = side.chains.size();
        std::size_t length = 0;
        visit_node_chain(m, n, [&](std::size_t i) {
            if (++length <= MemoData::kKeptChain) side.chains.push_back(static_cast<std::uint32_t>(i));
        });
        if (length > MemoData::kKeptChain) side.chains.resize(begin);
        else side.chain_at[n] = {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(length)};
    }
}

template <class T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Whether the rig is the one of the turret side's last check but for the bits of its values.
bool same_rig_but_values(const MemoData::RigKept& kept, const MemoData::Side& side, const sim::Rig& rig) {
    static_assert(sizeof(formats::Channel) == 9 * 4, "a channel compares as its bytes");
    return kept.mesh == side.mesh.get() && kept.yaw == rig.yaw && kept.upright == rig.upright &&
           bits_of(kept.strafe) == bits_of(rig.strafe) && kept.values.size() == rig.values.size() &&
           same_bytes(kept.channels, rig.channels);
}

void keep_rig(MemoData::RigKept& kept, const MemoData::Side& side, const sim::Rig& rig) {
    kept.mesh = side.mesh.get();
    kept.channels = rig.channels;
    kept.values = rig.values;
    kept.yaw = rig.yaw;
    kept.upright = rig.upright;
    kept.strafe = rig.strafe;
}

// The side's entries for `mesh`, made afresh for another mesh than the last.
MemoData::Side& memo_side(MemoData::Side& side, const MeshHandle& mesh) {
    if (side.mesh != mesh) remake_side(side, mesh);
    return side;
}

// The side's node i's own pose of the inputs `in` whose bits are `bits`, when these are not those
// of its pose: the one before it when its bits are those, else `make(in)`.
template <class In, class Make>
[[gnu::noinline]] void renew_own(MemoData& memo, MemoData::Side& side, std::size_t i, const In& in,
                                 const MemoData::Inputs& bits, Make&& make) {
    MemoData::Node& node = side.nodes[i];
    Pose& own = side.own[i];
    MemoData::Own& before = side.before[i];
    // A pose's bits are never all zero words first: an entry of no pose matches no inputs.
    if (same_inputs(before.inputs, bits)) {
        std::swap(node.inputs, before.inputs);
        std::swap(own, before.pose);
        if (!same_bits(own, before.pose)) node.changed = ++memo.count;
    } else {
        const Pose pose = make(in);
        const bool was_made = MemoData::made(node.inputs);
        before = {node.inputs, own};
        if (!was_made || !same_bits(pose, own)) node.changed = ++memo.count;
        node.inputs = bits;
        own = pose;
    }
}

// Entry i's own pose checked: `inputs(i)` gives its inputs and their bits, `make(i, in)` the pose
// made of them, asked only when the bits are neither those of the pose nor of the one before it.
template <class Inputs, class Make>
void sync_entry(MemoData& memo, MemoData::Side& side, std::size_t i, Inputs& inputs, Make& make) {
    const auto [in, bits] = inputs(i);
    if (same_inputs(side.nodes[i].inputs, bits)) return;
    renew_own(memo, side, i, in, bits, [&](const auto& v) { return make(i, v); });
    side.latest = std::max(side.latest, side.nodes[i].changed);
}

// Every entry's own pose checked in `round`, once a round.
template <class Inputs, class Make>
void sync_side(MemoData& memo, MemoData::Side& side, std::uint64_t round, Inputs&& inputs, Make&& make) {
    if (side.synced == round) return;
    for (std::size_t i = 0; i < side.nodes.size(); ++i) sync_entry(memo, side, i, inputs, make);
    side.synced = static_cast<MemoData::Number>(round);
}

// sync_side of the entries `nodes` alone, when every other entry is known to keep its inputs.
template <class Inputs, class Make>
void sync_nodes(MemoData& memo, MemoData::Side& side, std::uint64_t round, std::span<const std::uint8_t> nodes,
                Inputs&& inputs, Make&& make) {
    if (side.synced == round) return;
    for (const std::size_t i : nodes) sync_entry(memo, side, i, inputs, make);
    side.synced = static_cast<MemoData::Number>(round);
}

// memo_walk of a walk that may be stale; out of line, so that a current walk costs its callers a
// comparison.
[[gnu::noinline]] const Pose& check_walk(MemoData& memo, MemoData::Side& side, const formats::Mesh& mesh,
                                         std::size_t n) {
    MemoData::Node& entry = side.nodes[n];
    bool stale = entry.made == 0;
    const auto [begin, length] = side.chain_at[n];
    if (length != 0) {
        // The side's kept chain of node n, read in place: the walk chain_pose makes of it.
        const std::uint32_t* chain = side.chains.data() + begin;
        for (std::uint32_t k = 0; k < length; ++k) stale |= side.nodes[chain[k]].changed > entry.made;
        if (stale) {
            Pose pose = side.own[chain[0]];
            for (std::uint32_t k = 1; k < length; ++k) pose = formats::compose_poses(side.own[chain[k]], pose);
            entry.walk = pose;
            entry.made = memo.count;
        }
        return entry.walk;
    }
    const auto chain = [&](auto&& visit) { visit_node_chain(mesh, n, visit); };
    chain([&](std::size_t i) { stale |= side.nodes[i].changed > entry.made; });
    if (stale) {
        entry.walk = chain_pose(chain, [&](std::size_t i) { return side.own[i]; });
        entry.made = memo.count;
    }
    return entry.walk;
}

// The walk of node n over the side's own poses, made again only when one on its chain changed.
const Pose& memo_walk(MemoData& memo, MemoData::Side& side, const formats::Mesh& mesh, std::size_t n) {
    const MemoData::Node& entry = side.nodes[n];
    if (entry.made != 0 && entry.made >= side.latest) return entry.walk;
    return check_walk(memo, side, mesh, n);
}

// What UnitPoses gives for node n in `round`, of a side synced in it, worked out once a round:
// `finish` of the walk. With a placement number (not 0), the finish depends on the walk and that
// placement alone, and is kept while neither changes.
template <class Finish>
const Pose& given_pose(MemoData& memo, MemoData::Side& side, const formats::Mesh& mesh, std::size_t n, std::uint64_t round,
                std::uint64_t placement, Finish&& finish) {
    MemoData::Node& entry = side.nodes[n];
    if (entry.given_round == round) return entry.given;
    const Pose& walk = memo_walk(memo, side, mesh, n);
    if (placement == 0 || entry.given_walk != entry.made || entry.given_placement != placement) {
        const Pose given = finish(walk);
        if (entry.given_stamp == 0 || !same_bits(given, entry.given))
            side.given_latest = entry.given_stamp = ++memo.count;
        entry.given = given;
        entry.given_walk = placement == 0 ? 0 : entry.made;
        entry.given_placement = static_cast<MemoData::Number>(placement);
    }
    entry.given_round = static_cast<MemoData::Number>(round);
    return entry.given;
}

// compose_poses(given, Pose{}) of the side's node n, whose pose `given` is: kept with the node's
// given of `round` while that stays the same.
Pose plain_pose(MemoData::Side& side, const MeshHandle& mesh, std::size_t n, std::uint64_t round, const Pose& given) {
    if (!mesh || side.mesh != mesh || n >= side.nodes.size() || side.nodes[n].given_round != round)
        return formats::compose_poses(given, Pose{});
    MemoData::Node& entry = side.nodes[n];
    if (entry.plain_of != entry.given_stamp) {
        entry.plain = formats::compose_poses(given, Pose{});
        entry.plain_of = entry.given_stamp;
    }
    return entry.plain;
}

// The part's kept entries for its mesh, none when it keeps none for `node`.
MemoData::Hung* hung_kept(MemoData& memo, std::size_t part, const MeshHandle& mesh, std::size_t node) {
    if (part < memo.hung.size() && memo.hung[part].mesh == mesh && node < memo.hung[part].nodes.size())
        return &memo.hung[part];
    const std::size_t count = mesh ? mesh->mesh.nodes.size() : 0;
    if (node >= count || count > MemoData::kMostNodes) return nullptr;
    if (part >= memo.hung.size()) memo.hung.resize(part + 1);
    MemoData::Hung& kept = memo.hung[part];
    if (kept.mesh != mesh) {
        kept.mesh = mesh;
        kept.nodes.assign(count, MemoData::Hung::Entry{});
    }
    return &kept;
}

[[gnu::noinline]] void make_step(MemoData::Hung::Entry& entry, const MeshHandle& mesh, std::size_t node) {
    entry.step = formats::compose_poses(hung_node_pose(mesh.get(), node), Pose{});
    entry.stepped = true;
}

// The entry's step made, of its node of the part's mesh; made out of line, once.
const Pose& made_step(MemoData::Hung::Entry& entry, const MeshHandle& mesh, std::size_t node) {
    if (!entry.stepped) [[unlikely]]
        make_step(entry, mesh, node);
    return entry.step;
}

// compose_poses(hung_node_pose(mesh, node), Pose{}), kept for the part's mesh.
Pose hung_step(MemoData& memo, std::size_t part, const MeshHandle& mesh, std::size_t node) {
    MemoData::Hung* kept = hung_kept(memo, part, mesh, node);
    if (!kept) return formats::compose_poses(hung_node_pose(mesh.get(), node), Pose{});
    return made_step(kept->nodes[node], mesh, node);
}

// hung_carried of a node of the part's kept entries `kept`.
Pose kept_carried(MemoData::Hung& kept, const MeshHandle& mesh, std::size_t node, const Pose& given,
                  MemoData::Number stamp) {
    MemoData::Hung::Entry& entry = kept.nodes[node];
    const Pose& step = made_step(entry, mesh, node);
    if (stamp == 0) return formats::compose_poses(given, step);
    if (entry.of != stamp) {
        entry.carried = formats::compose_poses(given, step);
        entry.of = stamp;
    }
    return entry.carried;
}

// compose_poses(given, hung_step(...)) of a part hung on a chassis or turret node whose given is
// numbered `stamp` (0: not kept), kept while the number stays.
Pose hung_carried(MemoData& memo, std::size_t part, const MeshHandle& mesh, std::size_t node, const Pose& given,
                  MemoData::Number stamp) {
    MemoData::Hung* kept = hung_kept(memo, part, mesh, node);
    if (!kept) return formats::compose_poses(given, formats::compose_poses(hung_node_pose(mesh.get(), node), Pose{}));
    return kept_carried(*kept, mesh, node, given, stamp);
}

// The number of the given of the side's node n in `round`, 0 when the side does not keep it.
MemoData::Number given_stamp_of(const MemoData::Side& side, const MeshHandle& mesh, std::size_t n, std::uint64_t round) {
    if (!mesh || side.mesh != mesh || n >= side.nodes.size() || side.nodes[n].given_round != round) return 0;
    return side.nodes[n].given_stamp;
}

// The chassis side's entries checked in `round` for the walker's blend `blend`.
[[gnu::noinline]] void check_chassis(MemoData& memo, const Robot& robot, const formats::Mesh& mesh, std::uint64_t round,
                                     const std::array<float, 3>& blend) {
    const auto [first, second, weight] = blend;
    MemoData::Side& side = memo_side(memo.chassis, robot.chassis);
    if (side.synced == round) return;
    // Without chassis devices, a node's inputs are the blend's and the steadiness alone: the bits of
    // the last check give every entry's inputs again.
    const MemoData::Inputs blend_bits{bits_of(first), bits_of(second), bits_of(weight), robot.steady ? 1u : 0u};
    const bool blend_only = robot.chassis_devices.empty();
    if (blend_only && side.blend_only && same_inputs(side.blend_bits, blend_bits)) {
        side.synced = static_cast<MemoData::Number>(round);
        return;
    }
    if (side.unanimated.size() != mesh.nodes.size()) {
        side.unanimated.resize(mesh.nodes.size());
        std::size_t animated = 0;
        bool few = true;
        for (std::size_t n = 0; n < mesh.nodes.size(); ++n) {
            side.unanimated[n] = poses_unanimated(mesh, n) ? 1 : 0;
            if (side.unanimated[n]) continue;
            few = few && animated < side.animated.size() && n <= 0xFF;
            if (few) side.animated[animated++] = static_cast<std::uint8_t>(n);
        }
        side.animated_count = few ? static_cast<std::uint8_t>(animated) : MemoData::Side::kManyAnimated;
    }
    const auto make = [&](std::size_t i, const ChassisOwnInputs& in) { return chassis_own_pose(mesh, i, in); };
    const bool blended = blended_pose({std::nullopt, first, second, weight, false});
    if (blend_only && side.blend_only && side.blend_bits[3] == blend_bits[3] && side.blended == blended &&
        side.animated_count != MemoData::Side::kManyAnimated) {
        // A walking robot's blend moves every step, but an unanimated node reads of it whether it is
        // blended and the steadiness alone: those keep their inputs, and only the animated few can
        // change.
        sync_nodes(
            memo, side, round, std::span(side.animated).first(side.animated_count),
            [&](std::size_t i) {
                const ChassisOwnInputs in = chassis_own_inputs(robot, i, first, second, weight);
                return std::pair{in, chassis_inputs(in, false)};
            },
            make);
    } else {
        sync_side(
            memo, side, round,
            [&](std::size_t i) {
                const ChassisOwnInputs in = chassis_own_inputs(robot, i, first, second, weight);
                return std::pair{in, chassis_inputs(in, side.unanimated[i] != 0)};
            },
            make);
    }
    side.blend_only = blend_only;
    side.blend_bits = blend_bits;
    side.blended = blended;
}

// The turret side's entries, last checked for the kept rig, checked in `round` for a rig that
// differs from it in the bits of its values alone: a channel's value times its node alone, so only
// the nodes of the values that moved can have other inputs.
void check_moved_values(MemoData& memo, MemoData::Side& side, const formats::Mesh& mesh, std::uint64_t round,
                        const sim::Rig& rig) {
    std::vector<float>& kept = memo.rig.values;
    for (std::size_t c = 0; c < kept.size(); ++c) {
        if (bits_of(kept[c]) == bits_of(rig.values[c])) continue;
        kept[c] = rig.values[c];
        if (c >= rig.channels.size()) continue;
        const std::int32_t node = rig.channels[c].node;
        if (node < 0 || static_cast<std::size_t>(node) >= side.nodes.size()) continue;
        const std::size_t i = static_cast<std::size_t>(node);
        const std::optional<float> t = sim::rig_node_time(rig, node);
        const MemoData::Inputs bits = turret_inputs(t);
        if (same_inputs(side.nodes[i].inputs, bits)) continue;
        renew_own(memo, side, i, t, bits,
                  [&](const std::optional<float>& v) { return rig_node_pose(mesh, i, v, side.arcs[i]); });
        side.latest = std::max(side.latest, side.nodes[i].changed);
    }
    side.synced = static_cast<MemoData::Number>(round);
}

// The turret side's entries checked in `round` for the robot's rig.
[[gnu::noinline]] void check_turret(MemoData& memo, const Robot& robot, const formats::Mesh& mesh, std::uint64_t round) {
    MemoData::Side& side = memo_side(memo.turret, robot.turret);
    if (side.synced == round) return;
    if (side.synced != 0 && same_rig_but_values(memo.rig, side, robot.rig)) {
        // Half the checks find the rig as the last one left it, and most of the rest with a value or
        // two moved: an aim's trial nudge, or a step of the rig.
        check_moved_values(memo, side, mesh, round, robot.rig);
        return;
    }
    memo.times.resize(mesh.nodes.size());
    sim::rig_node_times(robot.rig, memo.times);
    sync_side(
        memo, side, round,
        [&](std::size_t i) {
            const std::optional<float> t = memo.times[i];
            return std::pair{t, turret_inputs(t)};
        },
        [&](std::size_t i, const std::optional<float>& t) { return rig_node_pose(mesh, i, t, side.arcs[i]); });
    keep_rig(memo.rig, side, robot.rig);
}

// The memo, emptied when its numbers near the end of their range.
MemoData& renumbered(MemoData& memo) {
    const bool high = memo.rounds >= MemoData::kHighRounds;
    const MemoData::Number end = high ? MemoData::kHighRounds + MemoData::kHalfRounds : MemoData::kHalfRounds;
    if (memo.rounds >= end || memo.count >= MemoData::kMostCount) {
        memo = MemoData{};
        memo.rounds = high ? 0 : MemoData::kHighRounds;
    }
    return memo;
}

}  // namespace

UnitPoses::UnitPoses(const Robot& robot)
    : robot_(robot), memo_(renumbered(robot.pose_memo.data())), chassis_round_(++memo_.rounds),
      turret_round_(++memo_.rounds) {}

Pose UnitPoses::chassis_pose(std::uint64_t node) {
    const formats::Mesh* mesh = mesh_of(robot_.chassis);
    if (!mesh) return {};
    const std::size_t count = mesh->nodes.size();
    if (node >= count) return placed_node_pose(robot_, node, Pose{});
    if (count > MemoData::kMostNodes) {
        if (!blend_) blend_ = sim::channel_values_at(robot_.walker, robot_.time_ms);
        const auto [first, second, weight] = *blend_;
        return placed_node_pose(robot_, node, chassis_node_pose_walk(*mesh, node, robot_, first, second, weight));
    }
    sync_chassis(*mesh);
    return chassis_given(*mesh, node);
}

// A side checked in this state's round already is left as it is, with no call.
void UnitPoses::sync_chassis(const formats::Mesh& mesh) {
    if (memo_.chassis.synced == chassis_round_ && memo_.chassis.mesh == robot_.chassis) return;
    if (!blend_) blend_ = sim::channel_values_at(robot_.walker, robot_.time_ms);
    check_chassis(memo_, robot_, mesh, chassis_round_, *blend_);
}

const Pose& UnitPoses::chassis_given(const formats::Mesh& mesh, std::uint64_t node) {
    // A node no foot turns is its walk: kept while the walk is, under a number no turned one has.
    constexpr std::uint64_t kUnturned = 1;
    const bool turned = std::ranges::any_of(robot_.walker.placed, [&](const sim::FootPlacement& p) { return p.node == node; });
    return given_pose(memo_, memo_.chassis, mesh, node, chassis_round_, turned ? 0 : kUnturned,
                      [&](const Pose& walk) { return placed_node_pose(robot_, node, walk); });
}

const Pose& UnitPoses::turret_placement() {
    if (!placement_) {
        if (!blend_) blend_ = sim::channel_values_at(robot_.walker, robot_.time_ms);
        const auto [first, second, weight] = *blend_;
        const MemoData::Inputs blend_bits{bits_of(first), bits_of(second), bits_of(weight), robot_.steady ? 1u : 0u};
        const bool keyed = robot_.chassis_devices.empty() && std::ranges::none_of(robot_.walker.placed, [&](const auto& p) {
            return p.node == robot_.socket;
        });
        MemoData::PlacedKey& key = memo_.placed_key;
        if (keyed && key.made && memo_.placement_stamp != 0 && same_inputs(key.blend, blend_bits) &&
            key.socket == robot_.socket && key.chassis == robot_.chassis && key.turret == robot_.turret) {
            placement_ = memo_.placement;
            memo_.placement_round = static_cast<MemoData::Number>(chassis_round_);
            return *placement_;
        }
        const Pose root = robot_.turret ? robot_.turret->root_pose : Pose{};
        const std::array<Pose, 2> of{chassis_pose(robot_.socket), root};
        const bool same_of = same_bits(memo_.placed_of[0], of[0]) && same_bits(memo_.placed_of[1], of[1]);
        if (memo_.placement_stamp == 0 || !same_of) {
            const Pose placement = formats::compose_poses(of[0], formats::invert_pose(root));
            if (memo_.placement_stamp == 0 || !same_bits(memo_.placement, placement)) {
                memo_.placement = placement;
                memo_.placement_stamp = ++memo_.count;
            }
            memo_.placed_of = of;
        }
        placement_ = memo_.placement;
        memo_.placement_round = static_cast<MemoData::Number>(chassis_round_);
        if (keyed) key = {true, blend_bits, robot_.chassis, robot_.turret, robot_.socket};
        else key.made = false;
    }
    return *placement_;
}

void UnitPoses::rig_changed() { turret_round_ = ++memo_.rounds; }

Pose UnitPoses::turret_pose(std::uint64_t node) {
    const Pose& placement = placement_ ? *placement_ : turret_placement();
    const formats::Mesh* mesh = mesh_of(robot_.turret);
    if (!mesh) return placement;
    const std::size_t count = mesh->nodes.size();
    if (node >= count) return formats::compose_poses(placement, Pose{});
    if (count > MemoData::kMostNodes)
        return formats::compose_poses(placement, turret_node_pose_walk(*mesh, node, robot_));
    sync_turret(*mesh);
    return turret_given(*mesh, node);
}

void UnitPoses::sync_turret(const formats::Mesh& mesh) {
    if (memo_.turret.synced == turret_round_ && memo_.turret.mesh == robot_.turret) return;
    check_turret(memo_, robot_, mesh, turret_round_);
}

const Pose& UnitPoses::turret_given(const formats::Mesh& mesh, std::uint64_t node) {
    const Pose& placement = *placement_;
    return given_pose(memo_, memo_.turret, mesh, node, turret_round_,
                      // Another state's placement worked out since this one's leaves the number unknown.
                      memo_.placement_round == chassis_round_ ? memo_.placement_stamp : 0,
                      [&](const Pose& walk) { return formats::compose_poses(placement, walk); });
}

std::optional<UnitPoses::TurretChain> UnitPoses::turret_chain(std::uint64_t node) {
    const formats::Mesh* mesh = mesh_of(robot_.turret);
    if (!mesh || node >= mesh->nodes.size() || mesh->nodes.size() > MemoData::kMostNodes) return std::nullopt;
    sync_turret(*mesh);
    const MemoData::Side& side = memo_.turret;
    const auto [begin, length] = side.chain_at[node];
    if (length == 0) return std::nullopt;
    return TurretChain{{side.chains.data() + begin, length}, side.own};
}

Pose UnitPoses::turret_own_at(std::uint64_t node, const std::optional<float>& t) {
    const formats::Mesh& mesh = robot_.turret->mesh;
    MemoData::Side& side = memo_.turret;
    if (side.mesh != robot_.turret || node >= side.arcs.size()) return rig_node_pose(mesh, node, t);
    return rig_node_pose(mesh, node, t, side.arcs[node]);
}

Pose UnitPoses::node_pose(std::uint64_t part, std::uint64_t node) {
    const Robot& robot = robot_;
    // Climbs from the part to the first host that is the chassis or the turret; every climb goes to
    // a lower index, so it ends.
    Pose inner;
    // The part and node of the first climb, when its step is inner: worked out only when a climb
    // goes on past a part that is neither, as hung_carried finds it kept.
    std::optional<NodeAt> hung;
    const auto inner_pose = [&] {
        return hung ? hung_step(memo_, hung->first, robot.parts[hung->first].mesh, hung->second) : inner;
    };
    for (bool first = true;; first = false) {
        if (part == robot.chassis_part) {
            const Pose given = chassis_pose(node);
            if (first) return plain_pose(memo_.chassis, robot.chassis, node, chassis_round_, given);
            if (hung)
                return hung_carried(memo_, hung->first, robot.parts[hung->first].mesh, hung->second, given,
                                    given_stamp_of(memo_.chassis, robot.chassis, node, chassis_round_));
            return formats::compose_poses(given, inner);
        }
        if (part == robot.turret_part) {
            const Pose given = turret_pose(node);
            if (first) return plain_pose(memo_.turret, robot.turret, node, turret_round_, given);
            if (hung)
                return hung_carried(memo_, hung->first, robot.parts[hung->first].mesh, hung->second, given,
                                    given_stamp_of(memo_.turret, robot.turret, node, turret_round_));
            return formats::compose_poses(given, inner);
        }
        if (part >= robot.parts.size()) return inner_pose();
        const RobotPart& p = robot.parts[part];
        if (p.host < 0 || p.node < 0 || static_cast<std::uint64_t>(p.host) >= part) {
            const Pose local = p.mesh && node < p.mesh->node_poses.size() ? p.mesh->node_poses[node] : Pose{};
            return formats::compose_poses(local, inner_pose());
        }
        if (first) {
            hung = NodeAt{part, node};
        } else {
            inner = formats::compose_poses(hung_node_pose(p.mesh.get(), node), inner_pose());
            hung.reset();
        }
        part = static_cast<std::uint64_t>(p.host);
        node = static_cast<std::uint64_t>(p.node);
    }
}

void UnitPoses::world_node_poses(std::uint64_t part, const Pose& world, std::span<Pose> out) {
    world_node_poses_kept(part, world, out);
}

namespace {

// The givens of the turret side's nodes below count in `round`, of a side synced in it: what
// given_pose gives each with the placement `placement` numbered `number` (0: unknown), the walks
// and the givens made two at a time.
void turret_givens(MemoData& memo, const formats::Mesh& mesh, std::size_t count, std::uint64_t round,
                   const Pose& placement, MemoData::Number number) {
    MemoData::Side& side = memo.turret;
    // The nodes whose walk is stale, then those whose given is to be finished.
    std::array<std::uint32_t, MemoData::kMostNodes> nodes;
    std::size_t stale = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const MemoData::Node& entry = side.nodes[k];
        if (entry.given_round == round || (entry.made != 0 && entry.made >= side.latest)) continue;
        const auto [begin, length] = side.chain_at[k];
        if (length == 0) {
            (void)check_walk(memo, side, mesh, k);
            continue;
        }
        bool moved = entry.made == 0;
        const std::uint32_t* chain = side.chains.data() + begin;
        for (std::uint32_t c = 0; c < length; ++c) moved |= side.nodes[chain[c]].changed > entry.made;
        if (moved) nodes[stale++] = static_cast<std::uint32_t>(k);
    }
    std::size_t s = 0;
    for (; s + 1 < stale; s += 2) {
        MemoData::Node& a = side.nodes[nodes[s]];
        MemoData::Node& b = side.nodes[nodes[s + 1]];
        const auto [begin_a, length_a] = side.chain_at[nodes[s]];
        const auto [begin_b, length_b] = side.chain_at[nodes[s + 1]];
        const std::uint32_t* chain_a = side.chains.data() + begin_a;
        const std::uint32_t* chain_b = side.chains.data() + begin_b;
        Pose walk_a = side.own[chain_a[0]], walk_b = side.own[chain_b[0]];
        formats::carry_through_two(side.own.data(), chain_a + 1, length_a - 1, walk_a, chain_b + 1, length_b - 1,
                                   walk_b);
        a.walk = walk_a;
        b.walk = walk_b;
        a.made = b.made = memo.count;
    }
    if (s < stale) (void)check_walk(memo, side, mesh, nodes[s]);

    std::size_t finish = 0;
    for (std::size_t k = 0; k < count; ++k) {
        MemoData::Node& entry = side.nodes[k];
        if (entry.given_round == round) continue;
        if (number == 0 || entry.given_walk != entry.made || entry.given_placement != number)
            nodes[finish++] = static_cast<std::uint32_t>(k);
        else
            entry.given_round = static_cast<MemoData::Number>(round);
    }
    const auto finished = [&](MemoData::Node& entry, const Pose& given) {
        if (entry.given_stamp == 0 || !same_bits(given, entry.given))
            side.given_latest = entry.given_stamp = ++memo.count;
        entry.given = given;
        entry.given_walk = number == 0 ? 0 : entry.made;
        entry.given_placement = number;
        entry.given_round = static_cast<MemoData::Number>(round);
    };
    s = 0;
    for (; s + 1 < finish; s += 2) {
        MemoData::Node& a = side.nodes[nodes[s]];
        MemoData::Node& b = side.nodes[nodes[s + 1]];
        Pose given_a, given_b;
        formats::compose_poses_two(placement, a.walk, placement, b.walk, given_a, given_b);
        finished(a, given_a);
        finished(b, given_b);
    }
    if (s < finish) {
        MemoData::Node& entry = side.nodes[nodes[s]];
        finished(entry, formats::compose_poses(placement, entry.walk));
    }
}

}  // namespace

PartSphereBox& UnitPoses::world_node_poses_kept(std::uint64_t part, const Pose& world, std::span<Pose> out) {
    const Robot& robot = robot_;
    // The side whose given node_pose starts from: the part's own, or the one it hangs on.
    const auto side_of = [&](std::uint64_t p) -> std::optional<bool> {  // whether the chassis
        if (p == robot.chassis_part) return true;
        if (p == robot.turret_part) return false;
        return std::nullopt;
    };
    std::optional<bool> chassis = side_of(part);
    const bool hung = !chassis && part < robot.parts.size() && robot.parts[part].host >= 0 &&
                      robot.parts[part].node >= 0 && static_cast<std::uint64_t>(robot.parts[part].host) < part;
    if (hung) chassis = side_of(static_cast<std::uint64_t>(robot.parts[part].host));
    if (part >= memo_.world.size()) memo_.world.resize(part + 1);
    MemoData::World& kept_world = memo_.world[part];
    using Way = MemoData::World::Way;
    // Whether the poses kept are of the way, mark, host and mesh given, as many as out holds.
    const auto kept_for = [&](Way way, MemoData::Number mark, std::uint64_t host, const MeshHandle& mesh) {
        const MemoData::World& w = kept_world;
        return w.way == way && w.mark == mark && w.host == host && w.poses.size() == out.size() && w.mesh == mesh;
    };
    // The kept poses into out, under a world pose that is the kept one or differs from it in its
    // translation alone; else none, and out is made anew by the caller, which keeps it with keep().
    // Under the kept world pose out mostly holds them already: a pose is stored only where its bits
    // differ, as a store of the same bits dirties a line all the same.
    const auto copy_kept = [&] {
        MemoData::World& w = kept_world;
        if (std::memcmp(&w.world.rotation, &world.rotation, sizeof(Quat)) != 0) return false;
        w.remade = 0;
        if (!w.held) return false;
        const glm::dvec3 t = world.translation;
        if (std::memcmp(&w.world.translation, &t, sizeof(t)) == 0) {
            for (std::size_t k = 0; k < out.size(); ++k) {
                const Pose pose{w.poses[k].turned + t, w.poses[k].rotation};
                if (!same_bits(out[k], pose)) out[k] = pose;
            }
            return true;
        }
        // compose_poses adds the world's translation last.
        for (std::size_t k = 0; k < out.size(); ++k) out[k] = {w.poses[k].turned + t, w.poses[k].rotation};
        w.world.translation = t;
        w.box.placed = false;
        return true;
    };
    // Out's poses made anew of `inner`, each kept turned beside them unless they go unheld.
    const auto holds = [&] { return kept_world.remade < MemoData::World::kUnheldAfter; };
    const auto compose_world = [&](auto&& inner, std::size_t count) {
        kept_world.poses.resize(out.size());
        if (holds()) formats::compose_poses_each_turned(world, inner, out.data(), kept_world.poses.data(), count);
        else formats::compose_poses_each(world, inner, out.data(), count);
    };
    // The poses kept by compose_world of every node of out.
    const auto keep = [&](Way way, MemoData::Number mark, std::uint64_t host, const MeshHandle& mesh,
                          MemoData::Number latest, MemoData::Number finished) {
        MemoData::World& w = kept_world;
        w.way = way;
        w.held = holds();  // as compose_world just found
        if (w.held) ++w.remade;
        w.mark = mark;
        w.host = host;
        if (w.mesh != mesh) w.mesh = mesh;
        w.world = world;
        w.box.placed = false;
        w.latest = latest;
        w.finished = finished;
    };
    const auto forget = [&] {
        kept_world.way = Way::None;
        kept_world.held = false;
        kept_world.box.placed = false;
    };
    if (!chassis) {
        for (std::size_t k = 0; k < out.size(); ++k) out[k] = formats::compose_poses(world, node_pose(part, k));
        forget();
        return kept_world.box;
    }
    MemoData::Side& side = *chassis ? memo_.chassis : memo_.turret;
    const MeshHandle& side_mesh = *chassis ? robot.chassis : robot.turret;
    const std::uint64_t round = *chassis ? chassis_round_ : turret_round_;
    const auto given_of = [&](std::uint64_t n) { return *chassis ? chassis_pose(n) : turret_pose(n); };
    const auto stamp_of = [&](std::uint64_t n) { return given_stamp_of(side, side_mesh, n, round); };
    if (hung) {
        const std::uint64_t host_node = static_cast<std::uint64_t>(robot.parts[part].node);
        const MeshHandle& mesh = robot.parts[part].mesh;
        // A host node given in this round already is its entry's given, and so is one of a side
        // synced in it whose given was finished from its current walk as this round finishes it.
        const auto finishing = [&]() -> MemoData::Number {  // the number the host's given is finished with
            if (!*chassis) return placement_ && memo_.placement_round == chassis_round_ ? memo_.placement_stamp : 0;
            return std::ranges::none_of(robot.walker.placed, [&](const auto& p) { return p.node == host_node; });
        };
        const MemoData::Node* host = nullptr;
        if (side.mesh == side_mesh && host_node < side.nodes.size()) {
            MemoData::Node& entry = side.nodes[host_node];
            if (entry.given_round != round && side.synced == round && entry.made != 0 && entry.made >= side.latest &&
                entry.given_walk == entry.made && entry.given_placement != 0 && entry.given_placement == finishing())
                entry.given_round = static_cast<MemoData::Number>(round);
            if (entry.given_round == round) host = &entry;
        }
        const Pose given = host ? host->given : given_of(host_node);
        const MemoData::Number stamp = host ? host->given_stamp : stamp_of(host_node);
        // The part's kept entries, found once for all its nodes that they hold.
        MemoData::Hung* kept = out.empty() ? nullptr : hung_kept(memo_, part, mesh, 0);
        const std::size_t held = kept ? kept->nodes.size() : 0;
        // Each node's step carried through the given is kept by the given's number: the same number
        // and world pose give the same poses.
        const bool keeps = stamp != 0 && held >= out.size();
        const Way way = *chassis ? Way::HungChassis : Way::HungTurret;
        if (keeps && kept_for(way, stamp, host_node, mesh) && copy_kept()) return kept_world.box;
        if (keeps) {
            // kept_carried of every node into out, the stale ones carried two at a time. A stale
            // node's carried pose is not kept: the world poses are kept instead, and a node_pose
            // of the node makes it again, once.
            std::size_t stale = 0;
            for (std::size_t k = 0; k < out.size(); ++k) {
                const MemoData::Hung::Entry& entry = kept->nodes[k];
                const Pose& step = made_step(kept->nodes[k], mesh, k);
                if (entry.of == stamp) {
                    out[k] = entry.carried;
                    continue;
                }
                if (stale == 0) {
                    stale = k + 1;
                    continue;
                }
                formats::compose_poses_two(given, kept->nodes[stale - 1].step, given, step, out[stale - 1], out[k]);
                stale = 0;
            }
            if (stale != 0) out[stale - 1] = formats::compose_poses(given, kept->nodes[stale - 1].step);
            compose_world([&](std::size_t k) -> const Pose& { return out[k]; }, out.size());
        } else {
            for (std::size_t k = 0; k < out.size(); ++k)
                out[k] = k < held ? kept_carried(*kept, mesh, k, given, stamp)
                                  : hung_carried(memo_, part, mesh, k, given, stamp);
            compose_world([&](std::size_t k) -> const Pose& { return out[k]; }, out.size());
        }
        if (keeps) keep(way, stamp, host_node, mesh, 0, 0);
        else forget();
        return kept_world.box;
    }
    // The side is checked once for every node it keeps; the rest take the one-node way.
    const formats::Mesh* mesh = mesh_of(side_mesh);
    const std::size_t count = mesh ? mesh->nodes.size() : 0;
    const std::size_t kept = count <= MemoData::kMostNodes ? std::min(count, out.size()) : 0;
    if (kept > 0) {
        if (*chassis) {
            sync_chassis(*mesh);
        } else {
            turret_placement();
            sync_turret(*mesh);
        }
    }
    const bool keeps = kept > 0 && kept == out.size();
    const Way way = *chassis ? Way::Chassis : Way::Turret;
    // What the givens are finished with: the placement's number, or 1 for a chassis no foot turns;
    // 0 when that is unknown.
    MemoData::Number finished = 0;
    if (keeps) {
        if (*chassis)
            finished = std::ranges::none_of(robot.walker.placed, [&](const auto& p) { return p.node < kept; });
        else if (memo_.placement_round == chassis_round_)
            finished = memo_.placement_stamp;
    }
    // No own pose of the side changed since the poses were kept, no given was made anew (by a
    // state that finished one otherwise), and the givens are finished as they were: each given,
    // and its plain pose, is the one kept.
    MemoData::Number mark = kept_world.mark;
    const bool settled = finished != 0 && kept_world.finished == finished && kept_world.latest == side.latest &&
                         side.given_latest == mark && kept_for(way, mark, 0, side_mesh);
    if (!settled) {
        // Numbers only grow: while the highest given number of the nodes is the one the poses were
        // kept with, no given changed since.
        mark = 0;
        if (*chassis) {
            for (std::size_t k = 0; k < kept; ++k) (void)chassis_given(*mesh, k);
        } else if (kept > 0) {
            // Another state's placement worked out since this one's leaves the number unknown.
            turret_givens(memo_, *mesh, kept, turret_round_, *placement_,
                          memo_.placement_round == chassis_round_ ? memo_.placement_stamp : 0);
        }
        // The nodes whose plain pose is stale, made two at a time once every given is known.
        std::array<std::uint32_t, MemoData::kMostNodes> stale;
        std::size_t stale_count = 0;
        for (std::size_t k = 0; k < kept; ++k) {
            MemoData::Node& entry = side.nodes[k];
            if (entry.plain_of != entry.given_stamp) {
                stale[stale_count++] = static_cast<std::uint32_t>(k);
                entry.plain_of = entry.given_stamp;
            }
            mark = std::max(mark, entry.given_stamp);
        }
        std::size_t s = 0;
        for (; s + 1 < stale_count; s += 2) {
            MemoData::Node& a = side.nodes[stale[s]];
            MemoData::Node& b = side.nodes[stale[s + 1]];
            formats::compose_poses_two(a.given, Pose{}, b.given, Pose{}, a.plain, b.plain);
        }
        if (s < stale_count) side.nodes[stale[s]].plain = formats::compose_poses(side.nodes[stale[s]].given, Pose{});
    }
    if (keeps && kept_for(way, mark, 0, side_mesh) && copy_kept()) {
        kept_world.latest = side.latest;
        kept_world.finished = finished;
        return kept_world.box;
    }
    compose_world([&](std::size_t k) -> const Pose& { return side.nodes[k].plain; }, kept);
    for (std::size_t k = kept; k < out.size(); ++k)
        out[k] = formats::compose_poses(world, plain_pose(side, side_mesh, k, round, given_of(k)));
    if (keeps) keep(way, mark, 0, side_mesh, side.latest, finished);
    else forget();
    return kept_world.box;
}

std::optional<WorldRay> mount_world_pose(const Robot& robot, std::uint64_t row, std::uint64_t column) {
    TurretFrame frame(robot);
    return mount_ray(robot, frame, row, column);
}

namespace {

// At the triangle's centroid, its forward axis along the triangle's normal; none when the
// triangle has no area.
std::optional<sim::Placement> triangle_placement(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    const glm::vec3 normal = glm::cross(b - a, c - a);
    const float length = glm::length(normal);
    if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
    return sim::placement_facing((a + b + c) / 3.0f, normal / length, 1.0f);
}

struct AnchorOf {
    const Robot& robot;
    std::uint64_t row;

    std::optional<sim::Placement> operator()(const GunEffect::Node& anchor) const {
        if (row >= robot.gun_parts.size() || !robot.gun_parts[row]) return std::nullopt;
        const std::uint64_t part = robot.gun_parts[row]->part;
        if (part >= robot.parts.size()) return std::nullopt;
        const formats::Mesh* mesh = mesh_of(robot.parts[part].mesh);
        if (!mesh || anchor.node >= mesh->nodes.size()) return std::nullopt;
        const Pose pose = unit_node_pose(robot, part, anchor.node);
        const WorldFrame frame = world_frame(robot);
        return sim::placement_facing(frame.point(pose.translation),
                                     frame.direction(rotate(pose.rotation, glm::dvec3(0, 1, 0))), 1.0f);
    }
    std::optional<sim::Placement> operator()(const GunEffect::Points& anchor) const {
        std::array<glm::vec3, 3> corners{};
        for (std::size_t k = 0; k < 3; ++k) {
            const auto ray = mount_world_pose(robot, row, anchor.points[k]);
            if (!ray) return std::nullopt;
            corners[k] = ray->position;
        }
        return triangle_placement(corners[0], corners[1], corners[2]);
    }
};

}  // namespace

std::optional<sim::Placement> anchor_pose(const Robot& robot, std::uint64_t row,
                                          const std::variant<GunEffect::Node, GunEffect::Points>& anchor) {
    return std::visit(AnchorOf{robot, row}, anchor);
}

WorldRay robot_forward_pose(const Robot& robot, std::uint64_t node) {
    const Pose pose = robot_node_pose(robot, node);
    const WorldFrame frame = world_frame(robot);
    return {frame.point(pose.translation), frame.direction(rotate(pose.rotation, glm::dvec3(0, 1, 0)))};
}

std::optional<NodeAt> camera_mount(const Robot& robot) {
    if (const formats::Component* c = first_component(robot.walker.controller, kTurretDrive); c && c->node >= 0)
        return NodeAt{robot.chassis_part, static_cast<std::uint64_t>(c->node)};
    const formats::Component* c = first_component(robot.turret_controller, kTurretDrive);
    if (!c || c->node < 0) return std::nullopt;
    if (robot.turret_part != robot.chassis_part && c->node == 0) {
        if (robot.turret_part >= robot.parts.size()) return std::nullopt;
        const RobotPart& turret = robot.parts[robot.turret_part];
        if (turret.host < 0 || turret.node < 0) return std::nullopt;
        return NodeAt{static_cast<std::uint64_t>(turret.host), static_cast<std::uint64_t>(turret.node)};
    }
    return NodeAt{robot.turret_part, static_cast<std::uint64_t>(c->node)};
}

std::optional<Eye> turret_camera_pose(const Robot& robot) {
    if (!robot.camera) return std::nullopt;
    const auto& [eye, aim] = *robot.camera;
    const WorldFrame frame = world_frame(robot);
    const Pose transform = robot_turret_transform(robot);
    const auto posed = [&](const formats::ControlPoint& point) {
        return robot_node_transform(robot, transform, static_cast<std::uint64_t>(std::max(point_node(point), 0)));
    };
    const Pose e = posed(eye), a = posed(aim);
    const WorldRay eye_ray = posed_point(frame, e, eye);
    const glm::vec3 aim_direction = frame.direction(rotate(a.rotation, glm::dvec3(aim.direction)));
    const sim::LookFrame look = sim::look_frame(aim_direction, eye_ray.direction, robot.rig.look);
    const auto& values = robot.rig.camera_values;
    Eye out;
    out.position = eye_ray.position + sim::shake_offset(robot.rig.shake, robot.time_ms / 1000.0);
    out.forward = look.forward;
    out.up = look.up;
    out.fov_x = robot.zoom.field ? robot.zoom.field->first : values[2];
    out.near = values[0];
    out.far = values[1];
    return out;
}

std::optional<float> device_value(const Robot& robot, std::uint64_t part, std::uint64_t node) {
    const auto on_node = [&](const formats::Channel& ch) { return ch.node >= 0 && static_cast<std::uint64_t>(ch.node) == node; };
    if (part == robot.chassis_part)
        if (const auto [channel, phase] = first_device_channel(robot.chassis_devices, on_node); channel) return phase;
    if (part != robot.turret_part) return std::nullopt;
    if (const auto [channel, phase] = first_device_channel(robot.turret_devices, on_node); channel) return phase;
    const auto& channels = robot.turret_controller.channels;
    for (std::size_t g = 0; g < robot.guns.size(); ++g) {
        if (g < robot.gun_parts.size() && robot.gun_parts[g]) continue;
        for (const sim::Barrel& barrel : robot.guns[g].barrels)
            if (barrel.channel < channels.size() && on_node(channels[barrel.channel]))
                return sim::ramp_value_at(barrel, robot.time_ms);
    }
    return std::nullopt;
}

bool robot_device_flagged(const Robot& robot, std::uint64_t part, std::uint64_t node) {
    const auto flagged = [&](const formats::Channel& ch) {
        return ch.node >= 0 && static_cast<std::uint64_t>(ch.node) == node && (ch.flags & kDrawnFlag);
    };
    if (part == robot.chassis_part && first_device_channel(robot.chassis_devices, flagged).first) return true;
    return part == robot.turret_part && first_device_channel(robot.turret_devices, flagged).first;
}

std::optional<CameraPoints> pick_camera_points(const std::vector<formats::ControlPoint>& points, std::int32_t eye,
                                               std::int32_t aim) {
    const auto within = [&](std::int32_t i) { return i >= 0 && static_cast<std::size_t>(i) < points.size(); };
    if (!within(eye) || !within(aim)) return std::nullopt;
    return CameraPoints{points[static_cast<std::size_t>(eye)], points[static_cast<std::size_t>(aim)]};
}

// ---- Aiming, gun rays and the clock

namespace {

// The yaw channel's origin point, when the rig and the robot have one.
const formats::ControlPoint* yaw_origin_point(const Robot& robot) {
    const sim::Rig& rig = robot.rig;
    if (!rig.yaw || *rig.yaw >= rig.channels.size()) return nullptr;
    const std::int32_t index = rig.channels[*rig.yaw].origin;
    if (index < 0 || static_cast<std::uint64_t>(index) >= robot.points.size()) return nullptr;
    return &robot.points[static_cast<std::uint64_t>(index)];
}

// channel_direction of the yaw channel's origin. The pose memo keeps the origin node's pose, so the
// robot's rig is checked against one kept copy alone, which the guns' sights check again just after.
std::optional<glm::vec3> yaw_origin_direction(const Robot& robot, TurretFrame& frame) {
    if (!yaw_origin_point(robot) || !robot.turret) return std::nullopt;
    const auto posed = channel_point(robot, frame, robot.rig.channels[*robot.rig.yaw].origin);
    if (!posed) return std::nullopt;
    return frame.world.q * posed->model_direction();
}

// The rotation of the barrel node's pose for one aim, walked from the rotations of its chain's own
// poses, which the memo keeps at the rig's values: a trial nudge changes its channel's node's own
// pose alone, where the pose memo would re-time and check every node for the nudge and again on the
// way back. Each is the rotation of what UnitPoses::turret_pose gives, bit for bit.
class BarrelWalk {
public:
    BarrelWalk(const Robot& robot, TurretFrame& frame, const UnitPoses::TurretChain& chain)
        : robot_(robot), frame_(frame), chain_(chain), placement_(frame.poses.turret_placement()) {}

    // A pose of the barrel node's pose's rotation.
    Pose rotation() const { return rotation_with(kNone, Quat{}); }
    // rotation() with the node of rig channel c at its own pose of the rig as it is now.
    Pose nudged_rotation(std::uint64_t c) const {
        const std::int32_t moved = robot_.rig.channels[c].node;
        // A node off the chain turns nothing of the barrel's: it is not sampled.
        if (moved < 0 || std::ranges::find(chain_.nodes, static_cast<std::uint32_t>(moved)) == chain_.nodes.end())
            return rotation();
        const auto m = static_cast<std::size_t>(moved);
        return rotation_with(m, frame_.poses.turret_own_at(m, rig_time(robot_, m)).rotation);
    }

private:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    // chain_pose's walk and the placement's composition, of the rotations alone, with node `moved`
    // at `moved_own`.
    Pose rotation_with(std::size_t moved, const Quat& moved_own) const {
        Quat q{};
        for (std::size_t k = 0; k < chain_.nodes.size(); ++k) {
            const std::size_t i = chain_.nodes[k];
            const Quat& own = i == moved ? moved_own : chain_.own[i].rotation;
            q = k == 0 ? own : formats::compose_rotations(own, q);
        }
        return {glm::dvec3(0.0), formats::compose_rotations(placement_.rotation, q)};
    }

    const Robot& robot_;
    TurretFrame& frame_;
    UnitPoses::TurretChain chain_;
    const Pose& placement_;
};

}  // namespace

std::optional<WorldRay> gun_fire_ray(const Robot& robot, std::uint64_t point) {
    TurretFrame frame(robot);
    return turret_ray(robot, frame, point);
}

void aim_turret_nodes(Robot& robot, glm::vec3 target) {
    sim::Rig& rig = robot.rig;
    TurretFrame frame(robot);
    // The origin's position needs its whole pose, which the memo keeps; the barrel's direction its
    // rotation alone.
    std::optional<BarrelWalk> walk;
    // The barrel's node is most often the origin's, whose pose has the walk's rotation already.
    std::optional<std::pair<std::uint64_t, Pose>> origin;
    const auto rays = aim_rays_of(
        robot, frame.world,
        [&](std::uint64_t node) {
            origin.emplace(node, frame.poses.turret_pose(node));
            return origin->second;
        },
        [&](std::uint64_t node) {
            if (const auto chain = frame.poses.turret_chain(node)) walk.emplace(robot, frame, *chain);
            if (origin && origin->first == node) return origin->second;
            return walk ? walk->rotation() : frame.poses.turret_pose(node);
        });
    if (!rays) return;
    const glm::vec3 d = target - rays->origin;
    rig.traced = d;
    rig.traced_x = target.x;
    const glm::vec3 d0 = rays->barrel;
    std::array<float, 2> w{rig.values[*rig.yaw], rig.values[*rig.pitch]};
    for (std::size_t slot = 0; slot < 2; ++slot) {
        const std::uint64_t c = slot == 0 ? *rig.yaw : *rig.pitch;
        const float u = rig.values[c];
        const float step = u > 0.99f ? -0.01f : 0.01f;
        rig.values[c] = u + step;
        // Whether a ray exists does not depend on the rig's values: only the barrel ray is new.
        std::optional<glm::vec3> nudged;
        if (walk) {
            const auto point = static_cast<std::uint64_t>(rig.channels[*rig.pitch].point);
            nudged = PosedPoint{frame.world, walk->nudged_rotation(c), robot.points[point]}.direction();
        } else {
            frame.poses.rig_changed();
            nudged = channel_direction(robot, frame, rig.channels[*rig.pitch].point);
        }
        rig.values[c] = u;
        if (!walk) frame.poses.rig_changed();
        const glm::vec3 d1 = nudged.value_or(d0);
        const auto angle = slot == 0 ? heading_of : elevation_of;
        const float a0 = angle(d0);
        const float r = wrap(angle(d1) - a0) / step;
        // A rate that is not a number (a damaged model) moves the channel no more than none does.
        if (!(std::fabs(r) >= 0.001f)) continue;
        float v = u + wrap(angle(d) - a0) / r;
        float used;
        if (rig.channels[c].flags & 0x1) {
            v = std::fmod(v, 1.0f);
            if (v < 0) v += 1;
            used = v;
        } else {
            used = std::clamp(v, 0.0f, 1.0f);
        }
        w[slot] = v;
        if (rig.upright) used = 1 - used;
        rig.aim[slot] = used;
    }
    rig.wanted = std::pair{w[0], w[1]};
}

std::optional<float> lowest_gun_elevation(Robot& robot) {
    sim::Rig& rig = robot.rig;
    if (!has_channel(rig, rig.pitch)) return std::nullopt;
    float& value = rig.values[*rig.pitch];
    const float saved = value;
    TurretFrame frame(robot);
    std::optional<float> lowest;
    for (const float setting : {0.0f, 1.0f}) {
        value = setting;
        frame.poses.rig_changed();
        if (const auto rays = aim_rays(robot, frame)) {
            const float e = elevation_of(rays->barrel);
            if (!std::isnan(e) && (!lowest || e < *lowest)) lowest = e;
        }
    }
    value = saved;
    return lowest;
}

sim::GunSight gun_sight(const Robot& robot, std::uint64_t gun) {
    TurretFrame frame(robot);
    return sight_of(robot, frame, gun);
}

std::vector<sim::GunSight> gun_aim_inputs(const Robot& robot) {
    TurretFrame frame(robot);
    return aim_inputs(robot, frame);
}

std::optional<float> falling_round_term(glm::vec3 d, float speed) {
    const float length2 = glm::dot(d, d);
    const float a = speed * speed - 10 * d.z;
    const float disc = a * a - 100 * length2;
    if (length2 <= 0 || disc <= 0) return std::nullopt;
    const float k = 0.02f * std::sqrt(disc);
    const float root = 0.02f * a >= k ? 0.02f * a - k : 0.02f * a + k;
    if (!(root > 0)) return std::nullopt;
    return root;
}

std::vector<GunShot> update_gun_aims(Robot& robot, double dt_ms) {
    sim::Rig& rig = robot.rig;
    TurretFrame frame(robot);
    for (const sim::Gun& gun : robot.guns) {
        if (!gun.falls) continue;
        if (const auto up = yaw_origin_direction(robot, frame)) rig.center_up = up->z;
        break;
    }
    sim::step_rig(rig, static_cast<float>(dt_ms / 1000.0), robot.guns);
    frame.poses.rig_changed();
    // Every sight is taken before any gun steps: a gun without a part of its own moves rig values
    // that the sights of the guns after it would see.
    for (std::size_t i = 0; i < robot.guns.size(); ++i) robot.guns[i].sight = sight_of(robot, frame, i);
    std::vector<GunShot> shots;
    for (std::size_t i = 0; i < robot.guns.size(); ++i) {
        sim::Gun& gun = robot.guns[i];
        const bool own_part = i < robot.gun_parts.size() && robot.gun_parts[i];
        if (own_part) gun.ready = !(rig.traced && gun.falls) || falling_round_term(*rig.traced, gun.round_speed).has_value();
        for (const sim::Shot& shot : sim::step_gun(gun, robot.time_ms)) shots.push_back({i, shot});
        if (own_part) continue;
        for (const sim::Barrel& barrel : gun.barrels)
            if (barrel.channel < rig.values.size()) rig.values[barrel.channel] = sim::ramp_value_at(barrel, robot.time_ms);
    }
    return shots;
}

void advance_robot_time(Robot& robot, double dt_ms, const sim::Ground& ground) {
    robot.time_ms += dt_ms;
    sim::Walker& walker = robot.walker;
    sim::MachineTimeline& machine = walker.machine;
    bool behind = false;
    for (int step = 0; !walker.controller.states.empty() && robot.time_ms >= machine.clock_ms; ++step) {
        if (step == kMaxRobotMachineSteps) {
            behind = true;
            break;
        }
        const double due = machine.clock_ms;
        sim::advance_machine(walker, due, ground);
        const float s = static_cast<float>(machine.step_ms / 1000.0);
        if (s > 0) {
            const glm::vec3 v = walker.travel / s;
            sim::shake_kick(robot.rig.shake, (robot.velocity - v) / s, machine.step_start_ms / 1000.0);
            robot.velocity = v;
        }
        // A machine that found no step to begin does not move its clock: nothing more is due of it.
        if (!(machine.clock_ms > due)) break;
    }
    if (behind) {
        // Still behind after a long pause: the running step is carried to the clock without
        // beginning the steps that wait.
        const float f = static_cast<float>(sim::step_fraction(walker, robot.time_ms));
        walker.body.position = walker.from.position + f * walker.travel;
        sim::keep_in_bounds(walker, robot.time_ms, ground);
    } else {
        sim::advance_machine(walker, robot.time_ms, ground);
    }
    robot.rig.strafe = sim::strafe_offset_at(walker, robot.time_ms);
    if (walker.body.turret_lock && !walker.body.turn_pending) {
        const float f = static_cast<float>(sim::step_fraction(walker, robot.time_ms));
        const float r = walker.body.lead - (1 - f) * walker.body.lead_step;
        robot.rig.aim[0] = r - std::floor(r);
    }
}

// ---- Engine output, devices and unit figures

namespace {

template <class Source>
void step_devices(std::vector<sim::Item>& devices, const formats::Controller& controller, const Source& source,
                  std::uint64_t part, double now_ms, const sim::DeviceInputs& inputs, sim::Rig* rig) {
    const sim::Life* life = part_life(source, part);
    for (sim::Item& device : devices) {
        // Devices are made from their controller's components; one that names none is skipped.
        if (device.component >= controller.components.size()) continue;
        const std::int32_t node = controller.components[device.component].node;
        const bool alive = !(node >= 0 && life && static_cast<std::size_t>(node) < life->nodes.size() &&
                             life->nodes[static_cast<std::size_t>(node)].destroyed);
        sim::update_device(device, now_ms, inputs, alive);
        if (!rig) continue;
        const std::size_t n = std::min(device.entries.size(), device.now.size());
        for (std::size_t k = 0; k < n; ++k)
            if (device.entries[k] < rig->values.size()) rig->values[device.entries[k]] = device.now[k];
    }
}

template <class Source>
void step_robot_devices_from(Robot& robot, const Source& source) {
    const sim::Walker& walker = robot.walker;
    sim::DeviceInputs inputs;
    inputs.spin = walker.body.spin;
    inputs.velocity = walker.body.velocity;
    const auto& reference = walker.controller.triples[2];
    inputs.reference = glm::vec3(reference[0], reference[1], reference[2]);
    step_devices(robot.chassis_devices, walker.controller, source, robot.chassis_part, robot.time_ms, inputs, nullptr);
    step_devices(robot.turret_devices, robot.turret_controller, source, robot.turret_part, robot.time_ms, inputs,
                 &robot.rig);
}

}  // namespace

void step_robot_devices(Robot& robot, std::span<const std::optional<sim::Life>> lives) {
    step_robot_devices_from(robot, lives);
}
void step_robot_devices(Robot& robot, const sim::Target& target) { step_robot_devices_from(robot, target); }

// ---- Assembly

namespace {

const formats::ObjectEntry* object_entry(const Assembly& assembly, std::string_view name) {
    return assembly.objects ? formats::find_object(*assembly.objects, name) : nullptr;
}

}  // namespace

platform::Result<std::vector<formats::ControlPoint>> own_control_points(Assembly& assembly, std::string_view object) {
    const formats::ObjectEntry* entry = object_entry(assembly, object);
    const formats::ResourceRef* resource = entry ? formats::object_resource_with_extension(*entry, "cpt") : nullptr;
    if (!resource) return std::vector<formats::ControlPoint>{};
    HV_TRY_ASSIGN(const std::vector<std::uint8_t> bytes, member_bytes(assembly, resource->library, resource->member));
    auto points = formats::read_control_points(bytes, resource->member);
    if (!points) return std::unexpected(points.error().to_error());
    return std::move(*points);
}

namespace {

bool has_component(const formats::Controller& controller, std::int32_t type_id) {
    return first_component(controller, type_id) != nullptr;
}

std::vector<sim::Item> device_states(const formats::Controller& controller) {
    std::vector<sim::Item> out;
    for (std::size_t j = 0; j < controller.components.size(); ++j) {
        const formats::Component& c = controller.components[j];
        const bool device = c.type_id == 3 || c.type_id == 8 || c.type_id == 26 || c.type_id == 29;
        if (!device || c.entries.empty()) continue;
        out.push_back(sim::new_device_state(j, c, controller.channels));
        if (c.type_id == 29) out.back().state = 1;
    }
    return out;
}

sim::Radar unit_radar(Assembly& assembly, std::string_view unit, std::string_view turret_name) {
    sim::Radar radar{.range = 1.0f, .period_ms = 750.0f, .sensitivity = glm::vec3(0.0f), .level = 1.0f,
                     .broken = false, .contacts = {}, .next_ms = -std::numeric_limits<double>::infinity()};
    bool taken = false;
    for (const std::string& name : read_unit_components(assembly, unit)) {
        const auto controller = part_controller(assembly, name);
        if (!controller || !*controller) continue;
        const formats::Component* c = first_component(**controller, kRadarComponent);
        if (!c || (taken && platform::ascii_iequals(name, turret_name))) continue;
        radar.sensitivity = glm::vec3(c->values[0], c->values[1], c->values[2]);
        radar.range = c->values[3];
        radar.period_ms = c->values[4];
        taken = true;
    }
    return radar;
}

std::optional<NodeAt> radar_node_of(const formats::Controller& turret, std::uint64_t turret_part,
                                    const formats::Controller& chassis, std::uint64_t chassis_part) {
    const formats::Component* c = first_component(turret, kRadarComponent);
    std::uint64_t part = turret_part;
    if (!c) {
        c = first_component(chassis, kRadarComponent);
        part = chassis_part;
    }
    if (!c || c->node < 0) return std::nullopt;
    return NodeAt{part, static_cast<std::uint64_t>(c->node)};
}

bool marked_object(const formats::MissionObject& object) {
    const formats::ObjectParam* param = formats::find_object_param(object, "Type");
    if (!param) return false;
    const formats::ParamValue& v = param->values[0];
    const std::uint32_t bits = v.is_integer ? v.bits : platform::saturate_cast<std::uint32_t>(v.as_float());
    return (bits & kMarkedBit) != 0;
}

bool flying_chassis(const Assembly& assembly, std::string_view chassis) {
    const formats::ObjectEntry* entry = object_entry(assembly, chassis);
    const formats::ResourceRef* var = entry ? formats::object_resource_with_extension(*entry, "var") : nullptr;
    return var && is_flying_chassis_var(var->member);
}

struct TurretChoice {
    std::size_t row = 0;
    std::shared_ptr<const formats::Controller> controller;
};

// The part on the first row whose controller carries a camera, else the first with a turret drive.
platform::Result<std::optional<TurretChoice>> choose_turret(Assembly& assembly, const std::vector<PartRow>& rows) {
    std::optional<TurretChoice> chosen;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].parent != 0) continue;
        HV_TRY_ASSIGN(auto controller, part_controller(assembly, rows[r].name));
        if (!controller) continue;
        if (has_component(*controller, kCameraComponent)) return std::optional<TurretChoice>{{r, controller}};
        if (!chosen && has_component(*controller, kTurretDrive)) chosen = TurretChoice{r, controller};
    }
    return chosen;
}

// One part per row whose mesh loads; a part's host is the part of its parent row, so that a
// dropped row shifts no numbering.
void place_parts(Assembly& assembly, const std::vector<PartRow>& rows, const PartRow& chassis_row,
                 const PartRow& turret_row, Robot& robot) {
    std::vector<std::int32_t> part_of_row(rows.size(), -1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const PartRow& row = rows[r];
        MeshHandle mesh = assembly_mesh(assembly, row.mesh);
        if (!mesh) continue;
        const bool hosted = row.parent >= 0 && static_cast<std::size_t>(row.parent) < r;
        const std::int32_t host = hosted ? part_of_row[static_cast<std::size_t>(row.parent)] : -1;
        part_of_row[r] = static_cast<std::int32_t>(robot.parts.size());
        robot.parts.push_back({row.name, std::move(mesh), host, row.node});
        const std::uint64_t index = robot.parts.size() - 1;
        if (row.parent == -1 && row.name == chassis_row.name) robot.chassis_part = index;
        if (row.name == turret_row.name && row.parent == turret_row.parent && row.node == turret_row.node)
            robot.turret_part = index;
    }
}

// The bounding shapes, and the walker's spheres when the parts have an agent sphere.
void set_shapes(const RobotKit& kit, bool marked, Robot& robot) {
    const std::optional<sim::Sphere>& agent = kit.agent;
    const sim::Sphere& aim = kit.aim;
    robot.collision = agent.value_or(sim::Sphere{});
    robot.bound = aim;
    robot.cylinder = kit.hull ? kit.hull->radius : 0.0f;
    if (agent) {
        const float r = agent->radius, a = aim.radius;
        robot.walker.centre = aim.centre;
        robot.walker.radius = r < 20 ? std::min(r, 7.5f) : r;
        robot.walker.sphere_radius = r;
        robot.walker.node_radius = marked && a < 20 ? std::min(a, 7.5f) : a;
    }
    // Unlike the node radius, the pair's is capped for a marked object however large it is.
    robot.pair = {aim.centre, marked ? std::min(aim.radius, 7.5f) : aim.radius};
}

}  // namespace

platform::Result<std::optional<RobotKit>> robot_kit(Assembly& assembly, std::uint32_t kind, std::string_view name) {
    const auto shared_rows = shared_parts(assembly, kind, name);
    const std::vector<PartRow>& rows = *shared_rows;
    const auto chassis_it = std::find_if(rows.begin(), rows.end(), [](const PartRow& r) { return r.parent == -1; });
    if (chassis_it == rows.end()) return std::optional<RobotKit>{};
    const PartRow& chassis_row = *chassis_it;
    const MeshHandle chassis_mesh = assembly_mesh(assembly, chassis_row.mesh);
    if (!chassis_mesh) return std::optional<RobotKit>{};

    HV_TRY_ASSIGN(std::shared_ptr<const formats::Controller> chassis_controller,
                  part_controller(assembly, chassis_row.name));
    if (!chassis_controller) {
        if (kind != kBuildingKind) return std::optional<RobotKit>{};
        formats::Controller plain;
        plain.states.emplace_back();
        plain.counts[0] = 1;
        chassis_controller = std::make_shared<const formats::Controller>(std::move(plain));
    }

    HV_TRY_ASSIGN(std::optional<TurretChoice> turret_choice, choose_turret(assembly, rows));
    if (!turret_choice) {
        if (!has_component(*chassis_controller, kTurretDrive)) return std::optional<RobotKit>{};
        turret_choice = TurretChoice{static_cast<std::size_t>(chassis_it - rows.begin()), chassis_controller};
    }
    const PartRow& turret_row = rows[turret_choice->row];
    const formats::Controller& turret_controller = *turret_choice->controller;

    RobotKit kit;
    Robot& robot = kit.robot;
    place_parts(assembly, rows, chassis_row, turret_row, robot);
    robot.turret = assembly_mesh(assembly, turret_row.mesh);
    if (!robot.turret) return platform::fail("the turret mesh does not load");
    robot.chassis = chassis_mesh;

    HV_TRY_ASSIGN(robot.points, own_control_points(assembly, turret_row.name));
    robot.rig = sim::new_turret_rig(turret_controller);
    if (robot.rig.camera && *robot.rig.camera < robot.rig.channels.size()) {
        const formats::Channel& camera = robot.rig.channels[*robot.rig.camera];
        robot.camera = pick_camera_points(robot.points, camera.origin, camera.point);
    }
    HV_TRY_ASSIGN(std::vector<formats::ControlPoint> chassis_points, own_control_points(assembly, chassis_row.name));

    robot.chassis_devices = device_states(*chassis_controller);
    robot.turret_devices = device_states(turret_controller);
    robot.walker = sim::build_walker(*chassis_controller, shared_mesh(chassis_mesh), std::move(chassis_points),
                                     glm::vec3(0.0f), 0.0f);
    robot.heft = build_heft(assembly, name, robot.parts, robot.chassis_part);
    if (kind != kBuildingKind) {
        const auto [power, margin] = heft_power(robot.heft);
        robot.walker.limits = sim::machine_speeds(*chassis_controller, power, margin, 1.0f);
    }

    robot.radar = unit_radar(assembly, name, turret_row.name);
    robot.radar_node = radar_node_of(turret_controller, robot.turret_part, *chassis_controller, robot.chassis_part);

    kit.agent = agent_sphere(assembly, rows);
    kit.aim = aim_sphere(assembly, rows);
    kit.hull = hull_cylinder(assembly, rows);

    if (kind == kRobotKind) robot.power = new_power(assembly, kRobotKind, name);
    robot.size_class = size_class_of(chassis_row.name);
    robot.flyer = flying_chassis(assembly, chassis_row.name);
    robot.socket = turret_row.node > 0 ? static_cast<std::uint64_t>(turret_row.node) : 0;
    robot.turret_controller = turret_controller;
    return std::optional<RobotKit>{std::move(kit)};
}

void place_robot(const RobotKit& kit, const formats::MissionObject& object, std::uint64_t id, Robot& robot) {
    robot.object = id;
    sim::place_walker(robot.walker, object.position, object.yaw);
    set_shapes(kit, marked_object(object), robot);
    robot.behaviour = sim::new_behaviour(static_cast<std::uint32_t>(id) * 2654435761u);
    // Another multiplier than the behaviour's, so that no two generators of a robot run alike.
    robot.wait_seed = (static_cast<std::uint32_t>(id) * 2246822519u) | 1u;
}

Robot placed_robot(const RobotKit& kit, const formats::MissionObject& object, std::uint64_t id) {
    Robot robot = kit.robot;
    place_robot(kit, object, id, robot);
    return robot;
}

platform::Result<std::optional<Robot>> assemble_robot(Assembly& assembly, const formats::MissionObject& object,
                                                      std::uint64_t id) {
    HV_TRY_ASSIGN(const std::optional<RobotKit> kit, robot_kit(assembly, object.kind, object.type_name));
    if (!kit) return std::optional<Robot>{};
    return std::optional<Robot>{placed_robot(*kit, object, id)};
}

// ---- Refit

namespace {

constexpr std::int32_t kGunComponent = 2;
constexpr std::uint32_t kStartReference = 10;
constexpr std::uint32_t kNodeEffectReference = 3;
constexpr std::uint32_t kPointsEffectReference = 4;
constexpr std::uint32_t kEffectNodeReference = 14;
// Arm commands a fresh gun leaves its cover with: swing out, or in, and keep driving it.
constexpr std::uint32_t kArmLoadedOut = 33;
constexpr std::uint32_t kArmIn = 34;
constexpr std::int32_t kLoadedFrameFlag = 0x4;

std::int32_t signed_value(const formats::Reference& r, std::size_t i) { return static_cast<std::int32_t>(r.values[i]); }

std::vector<formats::Reference> inactive_switch_references(std::vector<formats::Reference> references) {
    return formats::active_references(references, formats::Switches{});
}

// A node or points effect of a reference; none for other kinds, an unnamed resource or a
// negative node.
std::optional<GunEffect> reference_effect(const formats::Reference& r, std::span<const formats::ControlPoint> points) {
    const std::uint32_t type = r.values[3];
    if (r.resource.member.empty()) return std::nullopt;
    GunEffect effect{.name = r.resource.member, .on = GunEffect::Node{}, .id = signed_value(r, 7), .node = -1};
    if (type == kNodeEffectReference) {
        const std::int32_t node = signed_value(r, 4);
        if (node < 0) return std::nullopt;
        effect.on = GunEffect::Node{static_cast<std::uint64_t>(node)};
        effect.node = node;
        return effect;
    }
    if (type != kPointsEffectReference) return std::nullopt;
    GunEffect::Points on;
    for (std::size_t k = 0; k < 3; ++k)
        on.points[k] = static_cast<std::uint64_t>(std::max(signed_value(r, 4 + k), 0));
    effect.on = on;
    const std::int32_t point = signed_value(r, 4);
    if (point >= 0 && static_cast<std::size_t>(point) < points.size())
        effect.node = static_cast<std::int32_t>(points[static_cast<std::size_t>(point)].a[1]);
    return effect;
}

std::optional<std::int32_t> start_value(const formats::Reference& r) {
    const std::int32_t v = signed_value(r, 5);
    return v >= 0 ? std::optional<std::int32_t>{v} : std::nullopt;
}

// The effects and starts of a gun part: its controller's group slot 0, with every switch off.
void gun_part_effects(GunPart& part, const formats::Controller& controller) {
    const auto references = inactive_switch_references(formats::controller_slot_references(controller, 0));
    for (const formats::Reference& r : references) {
        if (r.values[3] == kStartReference) part.starts.emplace_back(r.values[4], start_value(r));
        else if (auto effect = reference_effect(r, part.points)) part.effects.push_back(std::move(*effect));
    }
    for (const formats::Reference& r : references) {
        if (r.values[3] != kEffectNodeReference) continue;
        const std::int32_t id = signed_value(r, 4);
        const auto it = std::find_if(part.effects.begin(), part.effects.end(),
                                     [&](const GunEffect& e) { return e.id == id; });
        if (it != part.effects.end()) it->node = signed_value(r, 5);
    }
}

std::vector<ShotAct> gun_shot_acts(const formats::Controller& controller, std::int32_t group,
                                   std::span<const formats::ControlPoint> points) {
    std::vector<ShotAct> acts;
    if (group < 0) return acts;
    for (const formats::Reference& r : inactive_switch_references(formats::group_references(controller, group))) {
        if (r.values[3] == kStartReference) acts.push_back(ShotStart{r.values[4], start_value(r)});
        else if (auto effect = reference_effect(r, points)) acts.push_back(ShotCreate{std::move(*effect)});
    }
    return acts;
}

// A gun with its round: what the round kind and the round object's controller say of it.
struct FittedGun {
    sim::Gun gun;
    std::optional<std::uint64_t> kind;
};

FittedGun fit_gun(Battle& battle, Assembly& assembly, std::uint64_t index, const formats::Component& component,
                  const std::vector<formats::Channel>& channels) {
    FittedGun fitted{sim::new_gun(index, component, channels), std::nullopt};
    sim::Gun& gun = fitted.gun;
    const std::string& round = component.resource.member;
    const RoundKindFound found = battle_round_kind(battle, assembly, round);
    if (found.found && (found.index >= battle.combat.kinds.size() || found.index >= battle.kinds.size()))
        platform::panic("a round kind outside the battle's lists");
    const sim::RoundKind* kind = found.found ? &battle.combat.kinds[found.index] : nullptr;
    gun.round_speed = kind ? kind->top_speed : 0.0f;
    const auto controller = part_controller(assembly, round);
    if (controller && *controller) {
        gun.round_flags = static_cast<std::uint32_t>((*controller)->mode);
        gun.falls = (*controller)->counts[4] != 0;
    } else {
        gun.round_flags = 0;
        gun.falls = false;
    }
    if (kind) {
        fitted.kind = found.index;
        gun.round_damage = kind->hit ? kind->hit->damage : 0.0f;
        gun.gate.range = kind->range > 0 ? kind->range : 0.0f;
        if (kind->seeker) {
            gun.gate.range = std::min(gun.gate.range, kind->seeker->reach);
            gun.gate.cone_cos = platform::math::cos(kind->seeker->cone);
            gun.gate.lock_s = kind->seeker->lock_ms * 0.001f;
        } else {
            gun.gate.cone_cos = -1;
            gun.gate.lock_s = -1;
        }
        gun.lock = gun.gate.lock_s;
    } else {
        gun.round_damage = 0;
    }
    return fitted;
}

std::optional<NodeAt> gun_node(std::uint64_t part, std::int32_t node) {
    return node >= 0 ? std::optional<NodeAt>{NodeAt{part, static_cast<std::uint64_t>(node)}} : std::nullopt;
}

}  // namespace

void refit_robot(Robot& robot, Battle& battle, Assembly& assembly) {
    robot.guns.clear();
    robot.rounds.clear();
    robot.gun_parts.clear();
    robot.gun_nodes.clear();

    const formats::Controller& turret = robot.turret_controller;
    for (std::size_t i = 0; i < turret.components.size(); ++i) {
        const formats::Component& component = turret.components[i];
        if (component.type_id != kGunComponent) continue;
        FittedGun fitted = fit_gun(battle, assembly, i, component, turret.channels);
        const std::size_t n = robot.guns.size();
        if (n < robot.rig.arms.size()) {
            const bool loaded = fitted.kind && (battle.kinds[*fitted.kind].frame_flags & kLoadedFrameFlag) != 0;
            robot.rig.arms[n].state = loaded ? kArmLoadedOut : kArmIn;
            robot.rig.arms[n].wait = 0;
        }
        robot.guns.push_back(std::move(fitted.gun));
        robot.rounds.push_back(fitted.kind);
        robot.gun_parts.emplace_back();
        robot.gun_nodes.push_back(gun_node(robot.turret_part, component.node));
    }

    for (std::uint64_t f = 0; f < robot.parts.size(); ++f) {
        if (f == robot.chassis_part || f == robot.turret_part) continue;
        const std::string& record = robot.parts[f].record;
        const auto controller = part_controller(assembly, record);
        if (!controller || !*controller) continue;
        const formats::Controller& own = **controller;
        auto points = own_control_points(assembly, record);
        GunPart part;
        part.part = f;
        part.channels = own.channels;
        if (points) part.points = std::move(*points);
        gun_part_effects(part, own);
        for (std::size_t i = 0; i < own.components.size(); ++i) {
            const formats::Component& component = own.components[i];
            if (component.type_id != kGunComponent) continue;
            FittedGun fitted = fit_gun(battle, assembly, i, component, own.channels);
            fitted.gun.selected = true;
            fitted.gun.ready = true;
            robot.guns.push_back(std::move(fitted.gun));
            robot.rounds.push_back(fitted.kind);
            GunPart carried = part;
            carried.shot = gun_shot_acts(own, component.group, carried.points);
            robot.gun_parts.push_back(std::move(carried));
            robot.gun_nodes.push_back(gun_node(f, component.node));
        }
    }
    robot.next_shot_ms.assign(robot.guns.size(), 0.0);
}

platform::Result<const RobotKit*> fitted_robot_kit(RobotKits& kits, Assembly& assembly, Battle& battle,
                                                   const formats::MissionObject& object) {
    std::pair<std::uint32_t, std::string> key(object.kind, object.type_name);
    auto it = kits.find(key);
    if (it == kits.end()) it = kits.emplace(std::move(key), robot_kit(assembly, object.kind, object.type_name)).first;
    if (!it->second) return std::unexpected(it->second.error());
    if (!*it->second) return nullptr;
    RobotKit& kit = **it->second;
    if (!kit.fitted) {
        refit_robot(kit.robot, battle, assembly);
        kit.fitted = true;
    }
    return &kit;
}

platform::Result<std::optional<Robot>> assemble_fitted_robot(RobotKits& kits, Assembly& assembly, Battle& battle,
                                                             const formats::MissionObject& object, std::uint64_t id) {
    HV_TRY_ASSIGN(const RobotKit* kit, fitted_robot_kit(kits, assembly, battle, object));
    if (!kit) return std::optional<Robot>{};
    return std::optional<Robot>{placed_robot(*kit, object, id)};
}

}  // namespace halvore::world
