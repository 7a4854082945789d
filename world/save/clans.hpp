#pragma once
// Saved form of the mission's clans with their zones and relation entries; a loaded game takes
// its clans from the save, not from the mission's data.tma.
//
// Layout: Clan a map of 9 (name: text, parent: i32, base: [f32; 2], kind: u32, ai_script: text,
// zones: [Zone], behaviour: text, minds: u32, relations: [(text, u32)]); Zone a map of 4 (kind:
// u32, position: [f32; 3], inner, outer: f32).
#include "formats/mission.hpp"
#include "world/save/record.hpp"

namespace halvore::world::save {

constexpr auto describe_record(Of<formats::Zone>) {
    using Z = formats::Zone;
    return record("Zone", field("kind", &Z::kind), field_with<As<std::array<float, 3>>>("position", &Z::position),
                  field("inner", &Z::inner), field("outer", &Z::outer));
}

constexpr auto describe_record(Of<formats::Clan>) {
    using C = formats::Clan;
    return record("Clan", field("name", &C::name), field("parent", &C::parent),
                  field_with<As<std::array<float, 2>>>("base", &C::base), field("kind", &C::kind),
                  field("ai_script", &C::ai_script), field("zones", &C::zones), field("behaviour", &C::behaviour),
                  field("minds", &C::minds), field("relations", &C::relations));
}

EncodeStatus write_clan_record(Encoder& e, const formats::Clan& clan);
EncodeStatus write_zone_record(Encoder& e, const formats::Zone& zone);
DecodeResult<formats::Clan> read_clan_record(Decoder& d);
DecodeResult<formats::Zone> read_zone_record(Decoder& d);
// The field number of a key of a Clan map, 0 to 8; 9 for a key the record does not have.
std::size_t clan_field_index(std::string_view key);

}  // namespace halvore::world::save
