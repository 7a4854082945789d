/*
 * Gives the write and the read of each machine part a plain function over the generic codec. Each
 * pair hands its value to write_value or read_value, so key names, field order and conversions
 * come from the header's record descriptions alone, and a failure status goes back to the caller
 * as it is.
 */
#include "world/save/machine.hpp"

namespace halvore::world::save {

EncodeStatus write_machine_controls(Encoder& e, const sim::MachineControls& controls) {
    return write_value(e, controls);
}
DecodeResult<sim::MachineControls> read_machine_controls(Decoder& d) { return read_value<sim::MachineControls>(d); }
EncodeStatus write_power(Encoder& e, const Power& power) { return write_value(e, power); }
DecodeResult<Power> read_power(Decoder& d) { return read_value<Power>(d); }
EncodeStatus write_heft(Encoder& e, const Heft& heft) { return write_value(e, heft); }
DecodeResult<Heft> read_heft(Decoder& d) { return read_value<Heft>(d); }
EncodeStatus write_behaviour_state(Encoder& e, const sim::Behaviour& behaviour) { return write_value(e, behaviour); }
DecodeResult<sim::Behaviour> read_behaviour_state(Decoder& d) { return read_value<sim::Behaviour>(d); }
EncodeStatus write_radar_state(Encoder& e, const sim::Radar& radar) { return write_value(e, radar); }
DecodeResult<sim::Radar> read_radar_state(Decoder& d) { return read_value<sim::Radar>(d); }

}  // namespace halvore::world::save
