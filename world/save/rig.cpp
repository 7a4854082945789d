/*
 * Writes and reads a whole turret rig through the record described in the header.
 */
#include "world/save/rig.hpp"

namespace halvore::world::save {

EncodeStatus write_turret_rig(Encoder& e, const sim::Rig& rig) { return write_value(e, rig); }
DecodeResult<sim::Rig> read_turret_rig(Decoder& d) { return read_value<sim::Rig>(d); }

}  // namespace halvore::world::save
