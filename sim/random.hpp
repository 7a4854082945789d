#pragma once
// The simulation's small random generators. Their states live in the records that own them (an
// effect instance, a weather cloud, a machine, the world's walk state, the clans' attitudes); each
// call advances the state it is handed, so a run replays exactly from its saved records.
#include <cstdint>

namespace halvore::sim {

// The 16-bit shift generator of two words: a' = (a << 1) ^ b, b' = a' ^ (b >> 1); the value is
// b' / 65536. The machine keeps it packed in one u32 (a in the low half).
struct Rng16 {
    std::uint16_t a = 1;
    std::uint16_t b = 0;
    bool operator==(const Rng16&) const = default;
};
Rng16 rng16_from(std::uint32_t word);  // low half in a, high half in b
std::uint32_t rng16_word(Rng16 rng);    // the inverse of rng16_from
// The new b.
inline std::uint16_t rng16_step(Rng16& rng) {
    const auto a = static_cast<std::uint16_t>((rng.a << 1) ^ rng.b);
    const auto b = static_cast<std::uint16_t>(a ^ (rng.b >> 1));
    rng = {a, b};
    return b;
}
inline float rng16_value(Rng16& rng) { return static_cast<float>(rng16_step(rng)) / 65536.0f; }  // 0 <= value < 1
// The generator as `steps` calls of rng16_step would leave it, in a few table look-ups.
Rng16 rng16_skip(Rng16 rng, std::uint32_t steps);

// One xorshift32 step (shifts 13, 17, 5), and the value of a state: its top 24 bits times 2^-24.
inline std::uint32_t xorshift32(std::uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}
inline float xorshift_value(std::uint32_t x) { return static_cast<float>(x >> 8) * 0x1p-24f; }  // 0 <= value < 1

}  // namespace halvore::sim
