#pragma once
// Saved forms of a gun's effects and of what a shot does.
//
// Layout: EffectAnchor Points a one-entry map to [u64, u64, u64], Node a one-entry map to a u64.
// GunEffect a map of 4 (name: text, on: EffectAnchor, id: i32, node: i32). ShotAct Create a
// one-entry map to a GunEffect, Start a one-entry map to [i32, u32?]: the effect number and its
// mode, both held as the other signedness and saved by their bits.
//   Barrel channel: u64; rate: f32; step: u8; from, to: f32; start_ms, end_ms: f64
//   GunGate range, cone_cos, lock_s: f32      GunSight unit, barrel [f32; 3]; target [f32; 3]?
//   Gun component: u64; barrels [Barrel]; current: u64; magazine, rounds: i32; capacitor, charge,
//     shot_energy, power, interval_ms: f32; salvo; state: i32; selected; ready; round_speed: f32;
//     falls; gate; sight; target: u64?; lock: f32; report, round_flags: i32; round_damage,
//     lock_share: f32; broken; stroked [u64]; last_wake_ms, start_ms, next_ms: f64; started
//   GunPart part: u64; channels [Channel]; points [ControlPoint]; effects [GunEffect];
//     starts [[i32, u32?]]; shot [ShotAct]; running
// The trigger state, report and round flags are words held unsigned and saved by their bits.
#include <bit>
#include <optional>
#include <utility>

#include "sim/guns.hpp"
#include "world/bases/buildings.hpp"
#include "world/units/assembly.hpp"
#include "world/save/controller.hpp"
#include "world/save/points.hpp"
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

// Start's one value is the pair of the effect number and its mode, each by its bits.
using SavedShotStart = std::pair<std::int32_t, std::optional<std::uint32_t>>;
template <>
struct SavedAs<SavedShotStart, ShotStart> {
    static SavedShotStart to(const ShotStart& v) {
        return {std::bit_cast<std::int32_t>(v.start),
                v.value ? std::optional(std::bit_cast<std::uint32_t>(*v.value)) : std::nullopt};
    }
    static DecodeStatus from(const SavedShotStart& v, ShotStart& out) {
        out.start = std::bit_cast<std::uint32_t>(v.first);
        out.value = v.second ? std::optional(std::bit_cast<std::int32_t>(*v.second)) : std::nullopt;
        return {};
    }
};

constexpr auto describe_enum(Of<ShotAct>) {
    return enumeration("ShotAct", newtype<ShotCreate>("Create", &ShotCreate::effect),
                       newtype_whole<SavedShotStart, ShotStart>("Start"));
}

constexpr auto describe_record(Of<sim::Barrel>) {
    using B = sim::Barrel;
    return record("Barrel", field("channel", &B::channel), field("rate", &B::rate), field("step", &B::step),
                  field("from", &B::from), field("to", &B::to), field("start_ms", &B::start_ms),
                  field("end_ms", &B::end_ms));
}

constexpr auto describe_record(Of<sim::GunGate>) {
    using G = sim::GunGate;
    return record("GunGate", field("range", &G::range), field("cone_cos", &G::cone_cos), field("lock_s", &G::lock_s));
}

constexpr auto describe_record(Of<sim::GunSight>) {
    using S = sim::GunSight;
    return record("GunSight", field("unit", &S::unit), field("barrel", &S::barrel), field("target", &S::target));
}

constexpr auto describe_record(Of<sim::Gun>) {
    using G = sim::Gun;
    using Word = As<std::int32_t>;
    return record(
        "Gun", field("component", &G::component), field("barrels", &G::barrels), field("current", &G::current),
        field("magazine", &G::magazine), field("rounds", &G::rounds), field("capacitor", &G::capacitor),
        field("charge", &G::charge), field("shot_energy", &G::shot_energy), field("power", &G::power),
        field("interval_ms", &G::interval_ms), field("salvo", &G::salvo), field_with<Word>("state", &G::state),
        field("selected", &G::selected), field("ready", &G::ready), field("round_speed", &G::round_speed),
        field("falls", &G::falls), field("gate", &G::gate), field("sight", &G::sight), field("target", &G::target),
        field("lock", &G::lock), field_with<Word>("report", &G::report),
        field_with<Word>("round_flags", &G::round_flags), field("round_damage", &G::round_damage),
        field("lock_share", &G::lock_share), field("broken", &G::broken), field("stroked", &G::stroked),
        field("last_wake_ms", &G::last_wake_ms), field("start_ms", &G::start_ms), field("next_ms", &G::next_ms),
        field("started", &G::started));
}

constexpr auto describe_record(Of<GunPart>) {
    using P = GunPart;
    using Starts = As<std::vector<std::pair<std::int32_t, std::optional<std::uint32_t>>>>;
    return record("GunPart", field("part", &P::part), field("channels", &P::channels), field("points", &P::points),
                  field("effects", &P::effects), field_with<Starts>("starts", &P::starts), field("shot", &P::shot),
                  field("running", &P::running));
}

EncodeStatus write_gun(Encoder& e, const sim::Gun& gun);
DecodeResult<sim::Gun> read_gun(Decoder& d);
EncodeStatus write_gun_part(Encoder& e, const GunPart& part);
DecodeResult<GunPart> read_gun_part(Decoder& d);
EncodeStatus write_effect_anchor(Encoder& e, const EffectAnchor& anchor);
DecodeResult<EffectAnchor> read_effect_anchor(Decoder& d);
EncodeStatus write_gun_effect(Encoder& e, const GunEffect& effect);
DecodeResult<GunEffect> read_gun_effect(Decoder& d);
EncodeStatus write_shot_act(Encoder& e, const ShotAct& act);
DecodeResult<ShotAct> read_shot_act(Decoder& d);

}  // namespace halvore::world::save
