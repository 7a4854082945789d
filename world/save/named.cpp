#include "world/save/named.hpp"

namespace halvore::world::save {

DecodeResult<Named> read_named_record(Decoder& d) {
    Named named;
    if (auto s = Codec<Named>::read(d, named); !s) return decode_fail(std::move(s).error());
    return named;
}

EncodeStatus write_named_record(Encoder& e, const Named& named) { return Codec<Named>::write(e, named); }

}  // namespace halvore::world::save
