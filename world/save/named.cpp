/*
 * Passes the Named record through its codec, in the order fields() lists.
 */
#include "world/save/named.hpp"

namespace halvore::world::save {

DecodeResult<Named> read_named_record(Decoder& d) { return read_value<Named>(d); }

EncodeStatus write_named_record(Encoder& e, const Named& named) { return Codec<Named>::write(e, named); }

}  // namespace halvore::world::save
