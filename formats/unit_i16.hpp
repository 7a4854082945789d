#pragma once
// Normals stored as three i16 over 32767, as the mesh and landscape triangles keep them.
#include <cstdint>

#include "formats/reader.hpp"

namespace halvore::formats {

// The i16 at p divided by 32767 in float. A double product with the reciprocal, rounded once to
// float, gives the quotient's float for every i16 (the tests check all of them) at the cost of a
// multiply rather than a division, and it vectorizes.
inline float load_i16_unit(const std::uint8_t* p) {
    return static_cast<float>(static_cast<double>(static_cast<std::int16_t>(load_u16(p))) * (1.0 / 32767.0));
}

}  // namespace halvore::formats
