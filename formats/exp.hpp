#pragma once
// Explosions: one 792-byte record (little-endian): kind (i32), damage (f32), radius (f32), two
// f32 values, placement (i32), then twelve slots of two 32-byte NUL-padded names.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "formats/reader.hpp"

namespace halvore::formats {

struct Explosion {
    std::int32_t kind = 0;
    float damage = 0.0f;
    float radius = 0.0f;
    std::array<float, 2> values{};
    std::int32_t placement = 0;
    std::array<std::pair<std::string, std::string>, 12> slots;
};

inline constexpr std::size_t explosion_size = 792;

FormatResult<Explosion> read_explosion(Bytes bytes, std::string_view name);

}  // namespace halvore::formats
