/*
 * Saves and loads clans and zones through the generic value codec, which works from the field
 * lists that describe_record gives in the header, so field order is settled there.
 */
#include "world/save/clans.hpp"

namespace halvore::world::save {

EncodeStatus write_clan_record(Encoder& e, const formats::Clan& clan) { return write_value(e, clan); }
EncodeStatus write_zone_record(Encoder& e, const formats::Zone& zone) { return write_value(e, zone); }
DecodeResult<formats::Clan> read_clan_record(Decoder& d) { return read_value<formats::Clan>(d); }
DecodeResult<formats::Zone> read_zone_record(Decoder& d) { return read_value<formats::Zone>(d); }
std::size_t clan_field_index(std::string_view key) { return field_index<formats::Clan>(key); }

}  // namespace halvore::world::save
