#pragma once
// Saved forms of three records that travel whole inside other saved records: a control point of
// a model, an explosion definition and a rigid pose.
//
// Layout: ControlPoint a map of 4 (name: text, a, position, direction: [f32; 3]); Explosion a map
// of 6 (kind: i32, damage, radius: f32, values: [f32; 2], placement: i32, slots: [ResourceRef]);
// Pose a map of 2 (translation: [f64; 3], rotation: [f64; 4], the scalar part first). `a` holds the
// point file's three words as it read them, saved as the f32 values of their bits.
#include "formats/cpt.hpp"
#include "formats/exp.hpp"
#include "formats/pose.hpp"
#include "world/save/resources.hpp"

namespace halvore::world::save {

template <>
struct SavedAs<std::array<double, 4>, formats::Quat> {
    static std::array<double, 4> to(const formats::Quat& q) { return {q.w, q.x, q.y, q.z}; }
    static DecodeStatus from(const std::array<double, 4>& v, formats::Quat& out) {
        out = {v[0], v[1], v[2], v[3]};
        return {};
    }
};

constexpr auto describe_record(Of<formats::ControlPoint>) {
    using P = formats::ControlPoint;
    using Floats = As<std::array<float, 3>>;
    return record("ControlPoint", field("name", &P::name), field_with<Floats>("a", &P::a),
                  field_with<Floats>("position", &P::position), field_with<Floats>("direction", &P::direction));
}

constexpr auto describe_record(Of<formats::Explosion>) {
    using X = formats::Explosion;
    return record("Explosion", field("kind", &X::kind), field("damage", &X::damage), field("radius", &X::radius),
                  field("values", &X::values), field("placement", &X::placement), field("slots", &X::slots));
}

constexpr auto describe_record(Of<formats::Pose>) {
    using P = formats::Pose;
    return record("Pose", field_with<As<std::array<double, 3>>>("translation", &P::translation),
                  field_with<As<std::array<double, 4>>>("rotation", &P::rotation));
}

EncodeStatus write_control_point_record(Encoder& e, const formats::ControlPoint& point);
EncodeStatus write_explosion_record(Encoder& e, const formats::Explosion& explosion);
EncodeStatus write_pose_record(Encoder& e, const formats::Pose& pose);
DecodeResult<formats::ControlPoint> read_control_point_record(Decoder& d);
DecodeResult<formats::Explosion> read_explosion_record(Decoder& d);
DecodeResult<formats::Pose> read_pose_record(Decoder& d);

}  // namespace halvore::world::save
