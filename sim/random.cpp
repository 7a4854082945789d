#include "sim/random.hpp"

#include <array>
#include <cstddef>

namespace halvore::sim {

Rng16 rng16_from(std::uint32_t word) {
    return {static_cast<std::uint16_t>(word & 0xFFFF), static_cast<std::uint16_t>(word >> 16)};
}

std::uint32_t rng16_word(Rng16 rng) { return std::uint32_t{rng.a} | (std::uint32_t{rng.b} << 16); }

namespace {

// The generator's step is linear over the 32 bits of its state (a in the low half), so 2^j steps
// take a state to the xor of what they take its set bits to: for each j, a table of that for each
// value of each of the state's eight nibbles.
struct SkipTables {
    std::array<std::array<std::array<std::uint32_t, 16>, 8>, 32> nibbles{};

    static std::uint32_t apply(const std::array<std::array<std::uint32_t, 16>, 8>& t, std::uint32_t w) {
        std::uint32_t out = 0;
        for (int k = 0; k < 8; ++k) out ^= t[static_cast<std::size_t>(k)][(w >> (4 * k)) & 15u];
        return out;
    }

    SkipTables() {
        std::array<std::uint32_t, 32> image{};  // of each bit, after 2^j steps
        for (int i = 0; i < 32; ++i) {
            Rng16 r = rng16_from(1u << i);
            rng16_step(r);
            image[static_cast<std::size_t>(i)] = rng16_word(r);
        }
        for (std::size_t j = 0; j < 32; ++j) {
            if (j > 0)
                for (auto& w : image) w = apply(nibbles[j - 1], w);  // 2^(j-1) steps more
            for (std::size_t k = 0; k < 8; ++k)
                for (std::uint32_t v = 0; v < 16; ++v) {
                    std::uint32_t x = 0;
                    for (std::uint32_t bit = 0; bit < 4; ++bit)
                        if (v & (1u << bit)) x ^= image[4 * k + bit];
                    nibbles[j][k][v] = x;
                }
        }
    }
};

}  // namespace

Rng16 rng16_skip(Rng16 rng, std::uint32_t steps) {
    static const SkipTables tables;
    std::uint32_t w = rng16_word(rng);
    for (std::size_t j = 0; steps != 0; ++j, steps >>= 1)
        if (steps & 1u) w = SkipTables::apply(tables.nibbles[j], w);
    return rng16_from(w);
}

}  // namespace halvore::sim
