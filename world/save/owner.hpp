#pragma once
// Saved forms of the owners of running effects and of the effect commands of round kinds.
//
// Layout: Owner World and Lightning by name; Turret and Chassis a one-entry map to an i32, Lode
// to a u64; Round [round: u64, effect: i32], Building [building: u64, point: i32], Gun [robot:
// u64, gun: u64, effect: i32], Shot [robot: u64, gun: u64], Shield [target: u64, slot: u64] as
// one-entry maps to arrays. EffectCommand Start [number: i32, level: u32], Switch [number: i32,
// on: bool], Delete a one-entry map to an i32. The owners' effect numbers are held as u32 and
// saved as the i32 of their bits.
#include "world/play/play_fx.hpp"
#include "world/save/saved_kinds.hpp"
#include "world/save/variants.hpp"

namespace halvore::world::save {

constexpr auto describe_enum(Of<Owner>) {
    namespace o = owner;
    using Bits = As<std::int32_t>;
    return enumeration(
        "Owner", unit<o::World>("World"),
        tuple_variant<o::Round>("Round", field("round", &o::Round::round), field_with<Bits>("part", &o::Round::part)),
        newtype<o::Turret>("Turret", &o::Turret::id), newtype<o::Chassis>("Chassis", &o::Chassis::id),
        tuple_variant<o::Building>("Building", field("object", &o::Building::object),
                                   field_with<Bits>("part", &o::Building::part)),
        tuple_variant<o::Gun>("Gun", field("object", &o::Gun::object), field("second", &o::Gun::second),
                              field_with<Bits>("third", &o::Gun::third)),
        tuple_variant<o::Shot>("Shot", field("object", &o::Shot::object), field("second", &o::Shot::second)),
        newtype<o::Lode>("Lode", &o::Lode::value),
        tuple_variant<o::Shield>("Shield", field("first", &o::Shield::first), field("second", &o::Shield::second)),
        unit<o::Lightning>("Lightning"));
}

constexpr auto describe_enum(Of<EffectCommand>) {
    namespace c = effect_command;
    return enumeration("EffectCommand",
                       tuple_variant<c::Start>("Start", field("number", &c::Start::number),
                                               field("level", &c::Start::level)),
                       tuple_variant<c::Switch>("Switch", field("number", &c::Switch::number),
                                                field("on", &c::Switch::on)),
                       newtype<c::Delete>("Delete", &c::Delete::number));
}

EncodeStatus write_owner(Encoder& e, const Owner& owner);
DecodeResult<Owner> read_owner(Decoder& d);
EncodeStatus write_effect_command(Encoder& e, const EffectCommand& command);
DecodeResult<EffectCommand> read_effect_command(Decoder& d);

}  // namespace halvore::world::save
