#pragma once
// The two-word 16-bit shift-register generator that jitters the periodic damage clock. Its state
// lives in the combat record and is saved with it.
#include <cstdint>

namespace halvore::sim {

struct Jitter16 {
    std::uint16_t a = 0;
    std::uint16_t b = 0;
};

// One draw; a state of two zero words is seeded first (a the low, b the high half of 0x6d2b79f5).
std::uint16_t draw_jitter16(Jitter16& state);

}  // namespace halvore::sim
