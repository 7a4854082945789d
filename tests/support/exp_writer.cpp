/*
 * Writes the record in one pass: six 4-byte words make 24 bytes, twelve pairs of 32-byte names
 * 768, together 792.
 */
#include "tests/support/exp_writer.hpp"

#include "tests/support/byte_writer.hpp"

namespace halvore::test {

std::vector<std::uint8_t> write_explosion(const ExplosionFixture& spec) {
    ByteWriter w;
    w.i32(spec.kind).f32(spec.damage).f32(spec.radius).f32(spec.values[0]).f32(spec.values[1]).i32(spec.placement);
    for (const auto& [a, b] : spec.slots) w.name(a, 32).name(b, 32);
    return w.take();
}

}  // namespace halvore::test
