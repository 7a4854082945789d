/*
 * Mixes two state words by shifts and exclusive-ors; two zero words would map to themselves and
 * draw zero forever, so they are reseeded.
 */
#include "sim/jitter.hpp"

namespace halvore::sim {

std::uint16_t draw_jitter16(Jitter16& s) {
    if (s.a == 0 && s.b == 0) {
        constexpr std::uint32_t seed = 0x6d2b79f5;
        s.a = static_cast<std::uint16_t>(seed & 0xFFFF);
        s.b = static_cast<std::uint16_t>(seed >> 16);
    }
    const auto a = static_cast<std::uint16_t>((s.a << 1) ^ s.b);
    const auto b = static_cast<std::uint16_t>(a ^ (s.b >> 1));
    s.a = a;
    s.b = b;
    return b;
}

}  // namespace halvore::sim
