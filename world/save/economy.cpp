/*
 * Instantiates RecordCodec for Economy in this one place: the four Codec members forward to it,
 * and it takes the fields and their order from describe_record. The record functions below only
 * pass a whole Economy, or a single OreRound, to write_value and read_value.
 */
#include "world/save/economy.hpp"

namespace halvore::world::save {

std::string Codec<Economy>::description() { return RecordCodec<Economy>::description(); }
EncodeStatus Codec<Economy>::write(Encoder& e, const Economy& v) { return RecordCodec<Economy>::write(e, v); }
DecodeStatus Codec<Economy>::read(Decoder& d, Economy& out) { return RecordCodec<Economy>::read(d, out); }
void Codec<Economy>::dump(Dumper& out, const Economy& v) { RecordCodec<Economy>::dump(out, v); }

EncodeStatus write_economy_record(Encoder& e, const Economy& economy) { return write_value(e, economy); }
DecodeResult<Economy> read_economy_record(Decoder& d) { return read_value<Economy>(d); }
EncodeStatus write_carrier_round(Encoder& e, const OreRound& round) { return write_value(e, round); }
DecodeResult<OreRound> read_carrier_round(Decoder& d) { return read_value<OreRound>(d); }

}  // namespace halvore::world::save
