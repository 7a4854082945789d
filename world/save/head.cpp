/*
 * Gives the loader its two entry points for the head, both through shared codec templates.
 */
#include "world/save/head.hpp"

namespace halvore::world::save {

DecodeResult<Head> read_save_head(Decoder& d) { return read_value<Head>(d); }

EncodeStatus write_save_head(Encoder& e, const Head& head) { return Codec<Head>::write(e, head); }

}  // namespace halvore::world::save
