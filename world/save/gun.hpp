#pragma once
// Saved forms of a gun's effects and of what a shot does.
//
// Layout: EffectAnchor Points a one-entry map to [u64, u64, u64], Node a one-entry map to a u64.
// GunEffect a map of 4 (name: text, on: EffectAnchor, id: i32, node: i32). ShotAct Create a
// one-entry map to a GunEffect, Start a one-entry map to [i32, u32?]: the effect number and its
// mode, both held as the other signedness and saved by their bits.
#include "world/bases/buildings.hpp"
#include "world/units/assembly.hpp"
#include "world/save/variants.hpp"

namespace halvore::world::save {

constexpr auto describe_enum(Of<EffectAnchor>) {
    return enumeration("EffectAnchor", newtype<GunEffectPoints>("Points", &GunEffectPoints::points),
                       newtype<GunEffectNode>("Node", &GunEffectNode::node));
}

constexpr auto describe_record(Of<GunEffect>) {
    using G = GunEffect;
    return record("GunEffect", field("name", &G::name), field("on", &G::on), field("id", &G::id),
                  field("node", &G::node));
}

constexpr auto describe_enum(Of<ShotAct>) {
    return enumeration("ShotAct", newtype<ShotCreate>("Create", &ShotCreate::effect),
                       tuple_variant<ShotStart>("Start", field_with<As<std::int32_t>>("start", &ShotStart::start),
                                                field_with<As<std::optional<std::uint32_t>>>("value", &ShotStart::value)));
}

EncodeStatus write_effect_anchor(Encoder& e, const EffectAnchor& anchor);
DecodeResult<EffectAnchor> read_effect_anchor(Decoder& d);
EncodeStatus write_gun_effect(Encoder& e, const GunEffect& effect);
DecodeResult<GunEffect> read_gun_effect(Decoder& d);
EncodeStatus write_shot_act(Encoder& e, const ShotAct& act);
DecodeResult<ShotAct> read_shot_act(Decoder& d);

}  // namespace halvore::world::save
