#pragma once
// Explosions: one 792-byte record (little-endian): kind (i32), damage (f32), radius (f32), two
// f32 values, placement (i32), then twelve slots of two 32-byte NUL-padded names.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/objects.hpp"
#include "formats/reader.hpp"

namespace halvore::formats {

struct Explosion {
    std::int32_t kind = 0;
    float damage = 0.0f;
    float radius = 0.0f;
    std::array<float, 2> values{};
    std::int32_t placement = 0;
    std::vector<ResourceRef> slots;  // explosion_slot_count from a file; a save keeps what it holds
};

inline constexpr std::size_t explosion_size = 792;
inline constexpr std::size_t explosion_slot_count = 12;

FormatResult<Explosion> read_explosion(Bytes bytes, std::string_view name);

}  // namespace halvore::formats
