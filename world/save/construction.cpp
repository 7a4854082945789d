/*
 * Holds the bodies of the construction record's codec, which pass to RecordCodec, and the
 * functions that write and read the whole state. A building machine's null transition costs are
 * written as an empty list and load as null.
 */
#include "world/save/construction.hpp"

namespace halvore::world::save {

std::string Codec<Construction>::description() { return RecordCodec<Construction>::description(); }
EncodeStatus Codec<Construction>::write(Encoder& e, const Construction& v) { return RecordCodec<Construction>::write(e, v); }
DecodeStatus Codec<Construction>::read(Decoder& d, Construction& out) { return RecordCodec<Construction>::read(d, out); }
void Codec<Construction>::dump(Dumper& out, const Construction& v) { RecordCodec<Construction>::dump(out, v); }

EncodeStatus write_construction_record(Encoder& e, const Construction& construction) {
    return write_value(e, construction);
}
DecodeResult<Construction> read_construction_record(Decoder& d) { return read_value<Construction>(d); }

}  // namespace halvore::world::save
