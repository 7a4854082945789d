#pragma once
// Saved forms of the walker that carries a machine: its strides, speed limits, body, step machine,
// feet, drive and ground contacts, and the walker record that holds them.
//
// Layout (maps keyed by field names in this order):
//   Stride a, b: [f32; 3] (a walker's travel over its two animation spans)
//   SpeedLimits acceleration, top_speed, turn: [f32; 3]
//   WalkerBody position, yaw, velocity, spin, command, pending, turn_pending, spin_set, turret_lock,
//     lead, lead_step, strafe, strafe_previous, strafe_change, fall_speed, ground_normal,
//     tilt [f32, f32]
//   StepMachine current: u64; queue [u64] front first; clock_ms, step_start_ms, step_ms: f64;
//     q, q_prev: f32; request: i32; seed: u32
//   Feet mesh: a mesh reference; points [ControlPoint]
//   Drive velocity [f32; 3]; heading: f32?; flags: u32
//   Hit face: u64?; solid: [u64, u64]?; point, normal [f32; 3]
//   Walker controller; costs [f32]; strides [Stride]; limits; body; machine; from [[f32; 3], f32];
//     travel; from_tilt [f32, f32]; from_heading; centre; radius, sphere_radius, node_radius, base;
//     ground: Hit?; footholds [Hit?]; slope_brakes; feet: Feet?; planting [[u8]]; planted [u8];
//     landed [u64]; placed [[u64, [f32; 4]]] (node, rotation x, y, z, w); drive: Drive?;
//     stride_scale: f32; advanced_ms: f64
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "sim/machine.hpp"
#include "world/save/controller.hpp"
#include "world/save/points.hpp"
#include "world/save/record.hpp"

namespace halvore::world::save {

// Foot flags are bytes in the save and booleans in memory: any byte but 0 stands.
template <>
struct SavedAs<std::vector<std::uint8_t>, std::vector<bool>> {
    static std::vector<std::uint8_t> to(const std::vector<bool>& v) { return {v.begin(), v.end()}; }
    static DecodeStatus from(const std::vector<std::uint8_t>& v, std::vector<bool>& out) {
        out.assign(v.size(), false);
        for (std::size_t i = 0; i < v.size(); ++i) out[i] = v[i] != 0;
        return {};
    }
};

// A pair of floats held as a glm vector: "a tuple of size 2" in the messages.
template <>
struct SavedAs<std::pair<float, float>, glm::vec2> {
    static std::pair<float, float> to(glm::vec2 v) { return {v.x, v.y}; }
    static DecodeStatus from(const std::pair<float, float>& v, glm::vec2& out) {
        out = {v.first, v.second};
        return {};
    }
};

template <>
struct SavedAs<std::pair<glm::vec3, float>, sim::WalkerFrom> {
    static std::pair<glm::vec3, float> to(const sim::WalkerFrom& v) { return {v.position, v.heading}; }
    static DecodeStatus from(const std::pair<glm::vec3, float>& v, sim::WalkerFrom& out) {
        out = {v.first, v.second};
        return {};
    }
};

// The rotation's scalar part last, as the placement is saved.
template <>
struct SavedAs<std::pair<std::uint64_t, std::array<float, 4>>, sim::FootPlacement> {
    static std::pair<std::uint64_t, std::array<float, 4>> to(const sim::FootPlacement& v) {
        return {v.node, {v.rotation.x, v.rotation.y, v.rotation.z, v.rotation.w}};
    }
    static DecodeStatus from(const std::pair<std::uint64_t, std::array<float, 4>>& v, sim::FootPlacement& out) {
        out.node = static_cast<std::size_t>(v.first);
        const auto& q = v.second;
        out.rotation = glm::quat(q[3], q[0], q[1], q[2]);
        return {};
    }
};

// The feet's mesh: a position in the save's mesh table, written for the table entry whose mesh it
// is; read back as that entry's mesh.
struct FeetMeshRef {
    static std::string description() { return "u32"; }
    // The position written, none where the write fails.
    static std::optional<std::uint32_t> index_of(const std::shared_ptr<const formats::Mesh>& mesh);
    static EncodeStatus write(Encoder& e, const std::shared_ptr<const formats::Mesh>& mesh);
    static DecodeStatus read(Decoder& d, std::shared_ptr<const formats::Mesh>& out);
    static void dump(Dumper& out, const std::shared_ptr<const formats::Mesh>& mesh);
};

constexpr auto describe_record(Of<sim::Stride>) {
    using S = sim::Stride;
    return record("Stride", field("a", &S::a), field("b", &S::b));
}

constexpr auto describe_record(Of<sim::MachineLimits>) {
    using L = sim::MachineLimits;
    return record("SpeedLimits", field("acceleration", &L::acceleration), field("top_speed", &L::top_speed),
                  field("turn", &L::turn));
}

constexpr auto describe_record(Of<sim::WalkerBody>) {
    using B = sim::WalkerBody;
    return record("WalkerBody", field("position", &B::position), field("yaw", &B::yaw),
                  field("velocity", &B::velocity), field("spin", &B::spin), field("command", &B::command),
                  field("pending", &B::pending), field("turn_pending", &B::turn_pending),
                  field("spin_set", &B::spin_set), field("turret_lock", &B::turret_lock), field("lead", &B::lead),
                  field("lead_step", &B::lead_step), field("strafe", &B::strafe),
                  field("strafe_previous", &B::strafe_previous), field("strafe_change", &B::strafe_change),
                  field("fall_speed", &B::fall_speed), field("ground_normal", &B::ground_normal),
                  field_with<As<std::pair<float, float>>>("tilt", &B::tilt));
}

constexpr auto describe_record(Of<sim::MachineTimeline>) {
    using M = sim::MachineTimeline;
    return record("StepMachine", field("current", &M::current), field("queue", &M::queue),
                  field("clock_ms", &M::clock_ms), field("step_start_ms", &M::step_start_ms),
                  field("step_ms", &M::step_ms), field("q", &M::q), field("q_prev", &M::q_prev),
                  field("request", &M::request), field("seed", &M::seed));
}

constexpr auto describe_record(Of<sim::WalkerFeet>) {
    using F = sim::WalkerFeet;
    return record("Feet", field_with<FeetMeshRef>("mesh", &F::mesh), field("points", &F::points));
}

constexpr auto describe_record(Of<sim::MachineDrive>) {
    using D = sim::MachineDrive;
    return record("Drive", field("velocity", &D::velocity), field("heading", &D::heading), field("flags", &D::flags));
}

constexpr auto describe_record(Of<sim::Hit>) {
    using H = sim::Hit;
    return record("Hit", field("face", &H::face), field("solid", &H::solid), field("point", &H::point),
                  field("normal", &H::normal));
}

constexpr auto describe_record(Of<sim::Walker>) {
    using W = sim::Walker;
    using Tilt = As<std::pair<float, float>>;
    return record(
        "Walker", field("controller", &W::controller), field("costs", &W::costs), field("strides", &W::strides),
        field("limits", &W::limits), field("body", &W::body), field("machine", &W::machine),
        field_with<As<std::pair<glm::vec3, float>>>("from", &W::from), field("travel", &W::travel),
        field_with<Tilt>("from_tilt", &W::from_tilt), field("from_heading", &W::from_heading),
        field("centre", &W::centre), field("radius", &W::radius), field("sphere_radius", &W::sphere_radius),
        field("node_radius", &W::node_radius), field("base", &W::base), field("ground", &W::ground),
        field("footholds", &W::footholds), field("slope_brakes", &W::slope_brakes), field("feet", &W::feet),
        field_with<As<std::vector<std::vector<std::uint8_t>>>>("planting", &W::planting),
        field_with<As<std::vector<std::uint8_t>>>("planted", &W::planted), field("landed", &W::landed),
        field_with<As<std::vector<std::pair<std::uint64_t, std::array<float, 4>>>>>("placed", &W::placed),
        field("drive", &W::drive), field("stride_scale", &W::stride_scale), field("advanced_ms", &W::advanced_ms));
}

// The rotation memo, the feet's chains and the planting memo are worked out again when first asked.
constexpr auto runtime_members(Of<sim::Walker>) {
    return std::tuple{&sim::Walker::rotation_memo, &sim::Walker::foot_chains, &sim::Walker::planting_memo};
}

EncodeStatus write_stride_record(Encoder& e, const sim::Stride& stride);
DecodeResult<sim::Stride> read_stride_record(Decoder& d);
EncodeStatus write_walker_state(Encoder& e, const sim::Walker& walker);
DecodeResult<sim::Walker> read_walker_state(Decoder& d);

}  // namespace halvore::world::save
