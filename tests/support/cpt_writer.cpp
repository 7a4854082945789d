/*
 * Writes all records before all names, so the two match by index: with 2 points the records start
 * at 4 and 40, the names at 76 and 108.
 */
#include "tests/support/cpt_writer.hpp"

#include "tests/support/byte_writer.hpp"

namespace halvore::test {

std::vector<std::uint8_t> write_control_points(const std::vector<ControlPointFixture>& points) {
    ByteWriter w;
    w.u32(static_cast<std::uint32_t>(points.size()));
    for (const auto& p : points) {
        for (auto v : p.a) w.u32(v);
        for (auto v : p.position) w.f32(v);
        for (auto v : p.direction) w.f32(v);
    }
    for (const auto& p : points) w.name(p.name, 32);
    return w.take();
}

}  // namespace halvore::test
