#include "world/save/head.hpp"

namespace halvore::world::save {

DecodeResult<Head> read_save_head(Decoder& d) {
    Head head;
    if (auto s = Codec<Head>::read(d, head); !s) return decode_fail(std::move(s).error());
    return head;
}

EncodeStatus write_save_head(Encoder& e, const Head& head) { return Codec<Head>::write(e, head); }

}  // namespace halvore::world::save
