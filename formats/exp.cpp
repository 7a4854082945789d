#include "formats/exp.hpp"

#include <bit>

#include <fmt/format.h>

namespace halvore::formats {

FormatResult<Explosion> read_explosion(Bytes bytes, std::string_view name) {
    if (bytes.size() != explosion_size)
        return format_fail(name, fmt::format("{} bytes, not the {} of an explosion", bytes.size(), explosion_size));
    const std::uint8_t* p = bytes.data();
    Explosion e;
    e.kind = static_cast<std::int32_t>(load_u32(p));
    e.damage = load_f32(p + 4);
    e.radius = load_f32(p + 8);
    e.values = {load_f32(p + 12), load_f32(p + 16)};
    e.placement = static_cast<std::int32_t>(load_u32(p + 20));
    e.slots.reserve(explosion_slot_count);
    for (std::size_t i = 0; i < explosion_slot_count; ++i)
        e.slots.push_back({decode_fixed_name(bytes.subspan(24 + 64 * i, 32)), decode_fixed_name(bytes.subspan(56 + 64 * i, 32))});
    return e;
}

}  // namespace halvore::formats
