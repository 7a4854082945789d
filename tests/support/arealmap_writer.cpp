/*
 * Turns areal and hallway fixtures into the byte layouts of archive members, writing each value in
 * a fixed order. The areal bytes hold no areal count, and the hallway bytes no counts at all;
 * those travel in the member attributes, so bytes and attributes must come from the same fixture.
 */
#include "tests/support/arealmap_writer.hpp"

#include "tests/support/byte_writer.hpp"

namespace halvore::test {

std::vector<std::uint8_t> write_areal_member(const ArealMapFixture& map) {
    ByteWriter w;
    for (const auto& a : map.areals) {
        w.f32(a.centre[0]).f32(a.centre[1]).u32(0xDEAD).u32(0xBEEF).u32(a.extra).zeros(12).u32(a.walkable);
        for (auto word : a.extra_words) w.u32(word);
        w.u32(static_cast<std::uint32_t>(a.vertices.size())).u32(static_cast<std::uint32_t>(a.blocks.size()));
        for (const auto& v : a.vertices) w.vec3(v[0], v[1], v[2]);
        for (std::size_t k = 0; k < a.vertices.size(); ++k) {
            // The vertex count alone sets how many pairs are written, so surplus links are
            // ignored.
            const auto link = k < a.links.size() ? a.links[k] : std::pair<std::int32_t, std::int32_t>{-1, -1};
            w.i32(link.first).i32(link.second);
        }
        // Filler sized by the number of blocks, not their contents: two blocks give 6 pairs, or 12
        // integers.
        for (std::size_t k = 0; k < 3 * a.blocks.size(); ++k) w.i32(7).i32(8);
        for (auto count : a.blocks) {
            w.u32(count);
            for (std::uint32_t i = 0; i < count; ++i) w.vec3(1, 2, 3);
        }
    }
    w.u32(map.columns).u32(map.rows);
    // Widening before multiplying keeps a large grid from wrapping at 32 bits.
    for (std::size_t c = 0; c < std::size_t{map.columns} * map.rows; ++c) {
        const auto cell = c < map.cells.size() ? map.cells[c] : std::vector<std::uint16_t>{};
        // The 16-bit count limits a cell to 65535 indices.
        w.u16(static_cast<std::uint16_t>(cell.size()));
        for (auto index : cell) w.u16(index);
    }
    return w.take();
}

std::vector<std::uint8_t> write_land_map(const ArealMapFixture& map) {
    return write_vtar({{"lightmap", 3, bytes_of("texture")},
                       {"areals", 12, write_areal_member(map), static_cast<std::uint32_t>(map.areals.size())}});
}

VtarMember hallway_member(const std::vector<HallFixtureVertex>& vertices, const std::vector<HallFixtureLink>& links) {
    ByteWriter w;
    for (const auto& v : vertices) w.vec3(v.position[0], v.position[1], v.position[2]).u32(v.flags).u32(v.joint);
    for (const auto& l : links) {
        w.u32(l.start).u32(l.end);
        for (auto t : l.tail) w.i32(t);
    }
    return VtarMember{"hallway", 17, w.take(), static_cast<std::uint32_t>(vertices.size()),
                      static_cast<std::uint32_t>(links.size())};
}

}  // namespace halvore::test
