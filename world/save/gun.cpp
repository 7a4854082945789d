/*
 * Instantiates the generic write_value and read_value for guns, their parts, effects and shot
 * acts, with the layout taken from the descriptions in the header.
 */
#include "world/save/gun.hpp"

namespace halvore::world::save {

EncodeStatus write_effect_anchor(Encoder& e, const EffectAnchor& anchor) { return write_value(e, anchor); }
DecodeResult<EffectAnchor> read_effect_anchor(Decoder& d) { return read_value<EffectAnchor>(d); }
EncodeStatus write_gun_effect(Encoder& e, const GunEffect& effect) { return write_value(e, effect); }
DecodeResult<GunEffect> read_gun_effect(Decoder& d) { return read_value<GunEffect>(d); }
// A Start act keeps its bits, not its value: an effect number of 4294967295 is written as -1, and
// the read casts it back to 4294967295.
EncodeStatus write_shot_act(Encoder& e, const ShotAct& act) { return write_value(e, act); }
DecodeResult<ShotAct> read_shot_act(Decoder& d) { return read_value<ShotAct>(d); }
EncodeStatus write_gun(Encoder& e, const sim::Gun& gun) { return write_value(e, gun); }
DecodeResult<sim::Gun> read_gun(Decoder& d) { return read_value<sim::Gun>(d); }
EncodeStatus write_gun_part(Encoder& e, const GunPart& part) { return write_value(e, part); }
DecodeResult<GunPart> read_gun_part(Decoder& d) { return read_value<GunPart>(d); }

}  // namespace halvore::world::save
