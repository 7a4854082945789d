/*
 * Gives the saved forms of three small data records named entry points, each a direct call of
 * write_value or read_value.
 */
#include "world/save/resources.hpp"

namespace halvore::world::save {

EncodeStatus write_resource_ref(Encoder& e, const formats::ResourceRef& ref) { return write_value(e, ref); }
EncodeStatus write_build_scheme(Encoder& e, const formats::BuildScheme& scheme) { return write_value(e, scheme); }
EncodeStatus write_action(Encoder& e, const formats::Action& action) { return write_value(e, action); }
// The header's codec for this type spells its keys out as bytes, so a key renamed in
// describe_record must be renamed there too.
DecodeResult<formats::ResourceRef> read_resource_ref_record(Decoder& d) { return read_value<formats::ResourceRef>(d); }
DecodeResult<formats::BuildScheme> read_build_scheme_record(Decoder& d) { return read_value<formats::BuildScheme>(d); }
DecodeResult<formats::Action> read_action_record(Decoder& d) { return read_value<formats::Action>(d); }

}  // namespace halvore::world::save
