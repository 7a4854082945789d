/*
 * Gives a controller and each of its part types a plain, non-template function for writing and one
 * for reading. All of them pass straight to write_value and read_value, which work from the
 * describe_record overloads in the header, so a change to a record's fields or their order belongs
 * there, and writer and reader then follow it together.
 */
#include "world/save/controller.hpp"

namespace halvore::world::save {

EncodeStatus write_controller_record(Encoder& e, const formats::Controller& controller) {
    return write_value(e, controller);
}
EncodeStatus write_state_record(Encoder& e, const formats::State& state) { return write_value(e, state); }
EncodeStatus write_contact_record(Encoder& e, const formats::Contact& contact) { return write_value(e, contact); }
EncodeStatus write_channel_record(Encoder& e, const formats::Channel& channel) { return write_value(e, channel); }
EncodeStatus write_component_record(Encoder& e, const formats::Component& component) {
    return write_value(e, component);
}
EncodeStatus write_reference_record(Encoder& e, const formats::Reference& reference) {
    return write_value(e, reference);
}
// The type is spelled out here because a Decoder alone gives the template nothing to deduce it
// from.
DecodeResult<formats::Controller> read_controller_record(Decoder& d) { return read_value<formats::Controller>(d); }
DecodeResult<formats::State> read_state_record(Decoder& d) { return read_value<formats::State>(d); }
DecodeResult<formats::Contact> read_contact_record(Decoder& d) { return read_value<formats::Contact>(d); }
DecodeResult<formats::Channel> read_channel_record(Decoder& d) { return read_value<formats::Channel>(d); }
DecodeResult<formats::Component> read_component_record(Decoder& d) { return read_value<formats::Component>(d); }
DecodeResult<formats::Reference> read_reference_record(Decoder& d) { return read_value<formats::Reference>(d); }

}  // namespace halvore::world::save
