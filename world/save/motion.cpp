/*
 * Saves the wizard and the trail and reads them back through the generic codec, with the layout
 * taken wholly from the header's record descriptions.
 */
#include "world/save/motion.hpp"

namespace halvore::world::save {

EncodeStatus write_wizard(Encoder& e, const sim::Wizard& wizard) { return write_value(e, wizard); }
DecodeResult<sim::Wizard> read_wizard(Decoder& d) { return read_value<sim::Wizard>(d); }
EncodeStatus write_trail(Encoder& e, const sim::Trail& trail) { return write_value(e, trail); }
DecodeResult<sim::Trail> read_trail(Decoder& d) { return read_value<sim::Trail>(d); }

}  // namespace halvore::world::save
