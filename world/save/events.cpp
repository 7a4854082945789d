/*
 * Gives rounds and pending events their save and load calls, each a single pass to write_value or
 * read_value; the layout comes from the header's describe_record and describe_enum, so a field
 * changed there changes both directions together.
 */
#include "world/save/events.hpp"

namespace halvore::world::save {

EncodeStatus write_round_record(Encoder& e, const sim::Round& round) { return write_value(e, round); }
DecodeResult<sim::Round> read_round_record(Decoder& d) { return read_value<sim::Round>(d); }
EncodeStatus write_event(Encoder& e, const sim::Event& event) { return write_value(e, event); }
DecodeResult<sim::Event> read_event(Decoder& d) { return read_value<sim::Event>(d); }
EncodeStatus write_pending_events(Encoder& e, const std::vector<sim::Event>& events) { return write_value(e, events); }
DecodeResult<std::vector<sim::Event>> read_pending_events(Decoder& d) { return read_value<std::vector<sim::Event>>(d); }

}  // namespace halvore::world::save
