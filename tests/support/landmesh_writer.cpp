/*
 * Builds a regular flat landscape in memory and turns a landscape fixture into archive bytes.
 * flat_land fills the per-vertex streams row by row and numbers the triangles so that their links
 * can be computed without a search. landmesh_members then packs each list into its own stream as
 * it stands, so lists of unequal length go through unchanged, and write_landmesh wraps the members
 * as one archive.
 */
#include "tests/support/landmesh_writer.hpp"

#include "tests/support/byte_writer.hpp"

namespace halvore::test {

LandFixture flat_land(std::uint32_t columns, std::uint32_t rows, float cell) {
    LandFixture land;
    // A row has one more vertex than quads, since neighbouring quads share vertices. Two columns
    // and one row give 3 x 2 = 6 vertices, and vertex(1, 1) is 1 * 3 + 1 = 4.
    const std::uint32_t across = columns + 1;
    for (std::uint32_t r = 0; r <= rows; ++r)
        for (std::uint32_t c = 0; c <= columns; ++c) {
            land.positions.push_back({static_cast<float>(c) * cell, static_cast<float>(r) * cell, 0.0f});
            land.normals.push_back({0, 0, 127});
            land.uv1.push_back({static_cast<std::uint16_t>(c * 1024), static_cast<std::uint16_t>(r * 1024)});
            land.uv2.push_back({static_cast<std::uint16_t>(c * 256), static_cast<std::uint16_t>(r * 256)});
            land.blend.push_back(0.5f);
        }
    auto vertex = [&](std::uint32_t c, std::uint32_t r) { return static_cast<std::uint16_t>(r * across + c); };
    // This number has to match the push order below: two triangles per quad, lower (k = 0) before
    // upper (k = 1). With two columns, tri(1, 0, 1) is 2 * 1 + 1 = 3. It must stay below 0xFFFF,
    // which marks an edge with no neighbour.
    auto tri = [&](std::uint32_t c, std::uint32_t r, std::uint32_t k) {
        return static_cast<std::uint16_t>(2 * (r * columns + c) + k);
    };
    constexpr std::uint16_t none = 0xFFFF;
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c) {
            // Lower right (bottom edge, right edge, diagonal), then upper left (diagonal, top edge,
            // left edge).
            LandTri lower{.corners = {vertex(c, r), vertex(c + 1, r), vertex(c + 1, r + 1)},
                          .links = {r > 0 ? tri(c, r - 1, 1) : none, c + 1 < columns ? tri(c + 1, r, 1) : none,
                                    tri(c, r, 1)}};
            LandTri upper{.corners = {vertex(c, r), vertex(c + 1, r + 1), vertex(c, r + 1)},
                          .links = {tri(c, r, 0), r + 1 < rows ? tri(c, r + 1, 0) : none,
                                    c > 0 ? tri(c - 1, r, 0) : none}};
            land.triangles.push_back(lower);
            land.triangles.push_back(upper);
        }
    // The quad count, then the quads per row: 4 columns by 2 rows give 8 and 4.
    land.grid = std::array<std::uint32_t, 2>{columns * rows, columns};
    return land;
}

std::vector<VtarMember> landmesh_members(const LandFixture& land) {
    ByteWriter pos, nrm, uv1, uv2, blend, tris, lods;
    for (const auto& p : land.positions) pos.vec3(p[0], p[1], p[2]);
    for (const auto& n : land.normals)
        nrm.u8(static_cast<std::uint8_t>(n[0])).u8(static_cast<std::uint8_t>(n[1])).u8(static_cast<std::uint8_t>(n[2])).u8(0);
    for (const auto& uv : land.uv1) uv1.u16(uv[0]).u16(uv[1]);
    for (const auto& uv : land.uv2) uv2.u16(uv[0]).u16(uv[1]);
    for (float b : land.blend) blend.f32(b);
    for (const auto& t : land.triangles) {
        tris.u32(t.flags).u8(t.layers[0]).u8(t.layers[1]).u16(0);
        for (auto c : t.corners) tris.u16(c);
        for (auto l : t.links) tris.u16(l);
        for (auto n : t.normal) tris.i16(n);
        tris.u16(t.spare);
    }
    // A blank header of 140 bytes comes before the level records, each being 4 bytes of values and
    // 64 of zeros.
    lods.zeros(96 + 44);
    for (const auto& l : land.lods) lods.u16(l[0]).u16(l[1]).zeros(64);
    std::vector<VtarMember> members;
    if (land.grid) members.push_back({"grid", 1, {}, (*land.grid)[0], (*land.grid)[1]});
    members.push_back({"positions", 3, pos.take()});
    members.push_back({"normals", 4, nrm.take()});
    members.push_back({"uv1", 5, uv1.take()});
    members.push_back({"uv2", 18, uv2.take()});
    members.push_back({"blend", 14, blend.take()});
    members.push_back({"triangles", 21, tris.take()});
    members.push_back({"levels", 2, lods.take()});
    return members;
}

std::vector<std::uint8_t> write_landmesh(const LandFixture& land) { return write_vtar(landmesh_members(land)); }

}  // namespace halvore::test
