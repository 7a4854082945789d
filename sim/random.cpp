#include "sim/random.hpp"

namespace halvore::sim {

Rng16 rng16_from(std::uint32_t word) {
    return {static_cast<std::uint16_t>(word & 0xFFFF), static_cast<std::uint16_t>(word >> 16)};
}

std::uint32_t rng16_word(Rng16 rng) { return std::uint32_t{rng.a} | (std::uint32_t{rng.b} << 16); }

}  // namespace halvore::sim
