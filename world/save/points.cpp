/*
 * Binds the generic write_value and read_value templates to the control point, explosion and pose
 * records; the caller's encoder or decoder goes straight to the record's codec, and a read returns
 * either the whole value or the decoder's error.
 */
#include "world/save/points.hpp"

namespace halvore::world::save {

EncodeStatus write_control_point_record(Encoder& e, const formats::ControlPoint& point) { return write_value(e, point); }
EncodeStatus write_explosion_record(Encoder& e, const formats::Explosion& explosion) { return write_value(e, explosion); }
EncodeStatus write_pose_record(Encoder& e, const formats::Pose& pose) { return write_value(e, pose); }
DecodeResult<formats::ControlPoint> read_control_point_record(Decoder& d) { return read_value<formats::ControlPoint>(d); }
DecodeResult<formats::Explosion> read_explosion_record(Decoder& d) { return read_value<formats::Explosion>(d); }
DecodeResult<formats::Pose> read_pose_record(Decoder& d) { return read_value<formats::Pose>(d); }

}  // namespace halvore::world::save
