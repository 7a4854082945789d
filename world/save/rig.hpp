#pragma once
// Saved form of a machine's turret and camera rig.
//
// Layout (maps keyed by field names in this order):
//   TurretRig channels [Channel]; values [f32]; yaw, pitch, camera: u64?; camera_values [f32; 16];
//     upright; hq; aim, look [f32; 3]; arms [Arm]; mounts [Mount]; center_up: f32;
//     traced [f32; 3]?; wanted [f32; 2]?; traced_x: f32?; shake: CameraShake; strafe: f32
//   CameraShake from, toward [f32; 3]; start: f64 (seconds); blending; ringing
//   Arm component: u64; channels [u64]; progress: f32; state: i32 (a word saved by its bits); wait: f32
//   Mount channel: u64; gun, arm: u64?
#include <array>
#include <optional>
#include <utility>

#include "sim/turret.hpp"
#include "world/save/controller.hpp"
#include "world/save/record.hpp"

namespace halvore::world::save {

template <>
struct SavedAs<std::array<float, 2>, std::pair<float, float>> {
    static std::array<float, 2> to(const std::pair<float, float>& v) { return {v.first, v.second}; }
    static DecodeStatus from(const std::array<float, 2>& v, std::pair<float, float>& out) {
        out = {v[0], v[1]};
        return {};
    }
};

constexpr auto describe_record(Of<sim::Shake>) {
    using S = sim::Shake;
    return record("CameraShake", field("from", &S::current), field("toward", &S::target), field("start", &S::since),
                  field("blending", &S::blending), field("ringing", &S::ringing));
}

constexpr auto describe_record(Of<sim::Arm>) {
    using A = sim::Arm;
    return record("Arm", field("component", &A::component), field("channels", &A::channels),
                  field("progress", &A::progress), field_with<As<std::int32_t>>("state", &A::state),
                  field("wait", &A::wait));
}

constexpr auto describe_record(Of<sim::Mount>) {
    using M = sim::Mount;
    return record("Mount", field("channel", &M::channel), field("gun", &M::gun), field("arm", &M::arm));
}

constexpr auto describe_record(Of<sim::Rig>) {
    using R = sim::Rig;
    return record("TurretRig", field("channels", &R::channels), field("values", &R::values), field("yaw", &R::yaw),
                  field("pitch", &R::pitch), field("camera", &R::camera), field("camera_values", &R::camera_values),
                  field("upright", &R::upright), field("hq", &R::hq), field("aim", &R::aim), field("look", &R::look),
                  field("arms", &R::arms), field("mounts", &R::mounts), field("center_up", &R::center_up),
                  field("traced", &R::traced),
                  field_with<As<std::optional<std::array<float, 2>>>>("wanted", &R::wanted),
                  field("traced_x", &R::traced_x), field("shake", &R::shake), field("strafe", &R::strafe));
}

EncodeStatus write_turret_rig(Encoder& e, const sim::Rig& rig);
DecodeResult<sim::Rig> read_turret_rig(Decoder& d);

}  // namespace halvore::world::save
