/*
 * Writes and reads effect owners and effect commands through the generic codec; the header's
 * variant descriptions decide each alternative's name and shape.
 */
#include "world/save/owner.hpp"

namespace halvore::world::save {

EncodeStatus write_owner(Encoder& e, const Owner& owner) { return write_value(e, owner); }
DecodeResult<Owner> read_owner(Decoder& d) { return read_value<Owner>(d); }
EncodeStatus write_effect_command(Encoder& e, const EffectCommand& command) { return write_value(e, command); }
DecodeResult<EffectCommand> read_effect_command(Decoder& d) { return read_value<EffectCommand>(d); }

}  // namespace halvore::world::save
