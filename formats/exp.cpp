/*
 * Reads an explosion from a record of one fixed size: a single length check up front, then the
 * fields strictly in stored order, as each read moves the cursor on.
 */
#include "formats/exp.hpp"

#include <bit>

#include <fmt/format.h>

namespace halvore::formats {

FormatResult<Explosion> read_explosion(Bytes bytes, std::string_view name) {
    // 24 bytes of numbers and 12 slots of 64 bytes make 792; a longer input is refused as well as
    // a shorter one.
    if (bytes.size() != explosion_size)
        return format_fail(name, fmt::format("{} bytes, not the {} of an explosion", bytes.size(), explosion_size));
    // The length is exact, so every read below fits.
    ByteCursor c(bytes, name, 0, "explosion");
    Explosion e;
    e.kind = c.read_i32().value();
    e.damage = c.read_f32().value();
    e.radius = c.read_f32().value();
    const float first = c.read_f32().value(), second = c.read_f32().value();
    e.values = {first, second};
    e.placement = c.read_i32().value();
    e.slots.reserve(explosion_slot_count);
    for (std::size_t i = 0; i < explosion_slot_count; ++i) {
        std::string a = c.read_name(32).value();
        e.slots.push_back({std::move(a), c.read_name(32).value()});
    }
    return e;
}

}  // namespace halvore::formats
