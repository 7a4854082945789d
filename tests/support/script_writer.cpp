/*
 * Writes three unrelated binary formats field by field, each function building its whole file in
 * one buffer. Lengths and counts come from the fixture's own lists, so they agree with what
 * follows them.
 */
#include "tests/support/script_writer.hpp"

#include "tests/support/byte_writer.hpp"

namespace halvore::test {

std::vector<std::uint8_t> write_var_file(const std::vector<VarFixtureParam>& params) {
    ByteWriter out;
    out.u32(static_cast<std::uint32_t>(params.size()));
    for (const auto& p : params) {
        out.u32(p.kind).u32(p.value_type).u32(0xA5A5A5A5u).u32(static_cast<std::uint32_t>(p.name.size()));
        out.raw(p.name).u32(0x5A5A5A5Au);
        for (auto bits : p.value_bits) out.u32(bits);
    }
    return out.take();
}

std::vector<std::uint8_t> write_compiled_script(const std::vector<ScrFixtureHandler>& handlers, std::int32_t magic) {
    ByteWriter out;
    out.i32(magic).i32(static_cast<std::int32_t>(handlers.size()));
    for (std::size_t j = 0; j < handlers.size(); ++j) {
        const auto& h = handlers[j];
        // The name's length leaves out the padding byte, which follows the text even when the name
        // is empty.
        out.u32(static_cast<std::uint32_t>(h.name.size())).raw(h.name).u8(h.padding);
        out.i32(h.index < 0 ? static_cast<std::int32_t>(j) : h.index).i32(static_cast<std::int32_t>(h.nodes.size()));
        for (const auto& n : h.nodes) {
            for (auto w : n.head) out.u32(w);
            out.u32(n.opcode).i32(static_cast<std::int32_t>(n.operands.size()));
            for (auto w : n.operands) out.u32(w);
            out.u32(n.trailer);
        }
    }
    return out.take();
}

std::vector<std::uint8_t> write_basement(const std::vector<BasFixtureRing>& rings) {
    ByteWriter out;
    for (const auto& ring : rings) {
        out.u32(1).u32(static_cast<std::uint32_t>(ring.points.size()));
        for (const auto& p : ring.points) out.f32(p[0]).f32(p[1]).f32(p[2]);
        // The closing point is not in the count: a ring of 4 points declares 4 and writes 5.
        if (!ring.points.empty()) out.f32(ring.points[0][0]).f32(ring.points[0][1]).f32(ring.points[0][2]);
        // Corners are split into two runs without a count: (1, 2), (3, 4) is written as 1, 3, 2,
        // 4.
        for (const auto& c : ring.corners) out.f32(c.first);
        for (const auto& c : ring.corners) out.f32(c.second);
    }
    return out.take();
}

}  // namespace halvore::test
