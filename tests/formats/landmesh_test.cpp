/*
 * Checks how a landscape is put together from the typed members of an archive. Most tests change a
 * LandFixture or its member list, pass it through read_members and look at the decoded arrays or
 * the error text. Those that need files go through read_landscape and a temporary folder instead.
 * The last test damages every member and directory entry in turn and asks only that the reader
 * comes back.
 */
#include "formats/landmesh.hpp"

#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/byte_writer.hpp"
#include "tests/support/landmesh_writer.hpp"
#include "tests/support/lines_writer.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::formats {
namespace {

using test::LandFixture;

// Goes through the real archive writer and reader, so a test can add, drop or resize members
// first. An archive error is returned as it is, before any landscape code runs.
FormatResult<Landscape> read_members(const std::vector<test::VtarMember>& members) {
    HV_TRY_ASSIGN(auto archive, read_vtar_archive(test::write_vtar(members), "Land.msh"));
    return read_landscape_archive(archive);
}
FormatResult<Landscape> read_fixture(const LandFixture& land) { return read_members(test::landmesh_members(land)); }
// Success becomes the plain word "read", so one string comparison covers both outcomes.
std::string error_of(const FormatResult<Landscape>& r) { return r ? std::string("read") : r.error().to_string(); }

TEST(Landscape, ReadsStreamsFromDiskWithTheWeaFiles) {
    test::TempDir dir;
    const auto path = dir.write("MAPS/M1/Land.msh", test::write_landmesh(test::flat_land(2, 1)));
    // Only the first WEA file is written. The missing second one must leave wea2_names empty and
    // not fail the read.
    dir.write("MAPS/M1/LAND1.WEA", test::write_wea({"grass", "rock"}, {"lm"}));
    const auto land = read_landscape(path).value();
    ASSERT_EQ(land.positions.size(), 6u);
    // Two cells by one need 3 x 2 vertices stored row by row, so index 5 is column 2, row 1: 2 *
    // 32 and 1 * 32.
    EXPECT_EQ(land.positions[5], glm::vec3(64, 32, 0));
    EXPECT_EQ(land.normals[0], glm::vec3(0, 0, 1));
    EXPECT_EQ(land.uv1[4], glm::vec2(1, 1));
    EXPECT_EQ(land.uv2[4], glm::vec2(0.25f, 0.25f));
    EXPECT_EQ(land.blend[3], 0.5f);
    ASSERT_EQ(land.triangles.size(), 4u);
    const auto& t = land.triangles[0];
    EXPECT_EQ(t.corners, (std::array<std::uint16_t, 3>{0, 1, 4}));
    // Edge 0-1 lies on the border and has no neighbour, 1-4 is shared with the next cell, and 4-0
    // with the other half of the same cell.
    EXPECT_EQ(t.links, (std::array<std::uint16_t, 3>{kNoLink, 3, 1}));
    EXPECT_EQ(t.normal, glm::vec3(0, 0, 1));
    EXPECT_EQ(t.layers[1], 255);
    EXPECT_EQ(land.grid_columns, 2u);
    EXPECT_EQ(land.grid_rows, 1u);
    EXPECT_EQ(land.wea1_names, (std::vector<std::string>{"grass", "rock"}));
    EXPECT_TRUE(land.wea2_names.empty());
    EXPECT_EQ(land_cell_size(land), glm::vec2(32, 32));
}

TEST(Landscape, DecodesElements) {
    LandFixture land;
    land.positions = {{1, 2, 3}, {4, 5, 6}};
    land.normals = {{127, -127, 0}, {-128, 0, 0}};
    land.uv1 = {{1024, 65535}, {0, 0}};
    land.uv2 = land.uv1;
    land.blend = {0.25f, -1};
    land.triangles = {{.flags = kWaterFace | 0x400, .layers = {3, 7}, .corners = {0, 1, 900}, .links = {5, 6, 7},
                       .normal = {32767, -32767, 0}, .spare = 42}};
    auto members = test::landmesh_members(land);
    members[1].data.push_back(0xAB);  // a 25-byte position member still holds two vertices
    const auto l = read_members(members).value();
    ASSERT_EQ(l.positions.size(), 2u);
    EXPECT_EQ(l.normals[0], glm::vec3(1, -1, 0));
    // Normal bytes are signed and divided by 127 with no clamping, so -128 comes out slightly
    // below -1.
    EXPECT_EQ(l.normals[1].x, -128.0f / 127.0f);
    // Texture coordinates are unsigned 16-bit values over 1024: 65535 gives 63.999, not a small
    // negative number.
    EXPECT_EQ(l.uv1[0], glm::vec2(1.0f, 63.9990234375f));
    EXPECT_EQ(l.blend[1], -1.0f);
    const auto& t = l.triangles[0];
    EXPECT_EQ(t.flags, kWaterFace | 0x400);
    EXPECT_EQ(t.layers, (std::array<std::uint8_t, 2>{3, 7}));
    // Corners are kept as stored, even past the vertices.
    EXPECT_EQ(t.corners[2], 900);
    EXPECT_EQ(t.normal, glm::vec3(1, -1, 0));
    EXPECT_EQ(t.spare, 42);
}

TEST(Landscape, StreamsMustBeSingleAndLongEnough) {
    auto land = test::flat_land(1, 1);
    auto members = test::landmesh_members(land);
    auto twice = members;
    // Streams are told apart by type, not name, so "uv1b" clashes with the type 5 stream already
    // there.
    twice.push_back({"uv1b", 5, {}});
    EXPECT_EQ(error_of(read_members(twice)), "Land.msh: expected one stream of type 5");
    auto no_levels = members;
    // The level member is the last one the fixture writes. Having none gives the same message as
    // having two.
    no_levels.pop_back();
    EXPECT_EQ(error_of(read_members(no_levels)), "Land.msh: expected one stream of type 2");

    // Four vertices: normals need 15 bytes, the others 16.
    for (auto [index, code] : {std::pair{2, 4}, {3, 5}, {4, 18}, {5, 14}}) {
        auto cut = members;
        // Normals lie four bytes apart but only three are read, so the last needs no padding: 3 *
        // 4 + 3 = 15. The other streams use all four bytes of each element.
        const std::size_t need = code == 4 ? 15 : 16;
        cut[index].data.resize(need);
        EXPECT_EQ(error_of(read_members(cut)), "read") << code;
        cut[index].data.resize(need - 1);
        EXPECT_EQ(error_of(read_members(cut)), fmt::format("Land.msh: stream of type {} holds {} bytes, its "
                                                           "vertices need {}",
                                                           code, need - 1, need));
    }
}

TEST(Landscape, LevelsAndTriangleRanges) {
    LandFixture land;
    land.triangles.resize(500);
    // The first word of a level is the triangle it starts at, so the second level splits the 500
    // triangles at 300.
    land.lods = {{0, 1}, {300, 2}};
    auto l = read_fixture(land).value();
    ASSERT_EQ(l.lods.size(), 2u);
    EXPECT_EQ(l.lods[1].second_word, 2);
    EXPECT_EQ(land_triangle_range(l, false).end, 300u);
    EXPECT_EQ(land_triangle_range(l, true).begin, 300u);
    EXPECT_EQ(land_triangle_range(l, true).end, 500u);
    // With a single level the near range runs to the last triangle and the other one is empty,
    // from 500 to 500.
    l.lods.resize(1);
    EXPECT_EQ(land_triangle_range(l, false).end, 500u);
    EXPECT_EQ(land_triangle_range(l, true).begin, 500u);
    // A level past the triangles is held to them.
    l.lods = {{0, 0}, {9000, 0}};
    EXPECT_EQ(land_triangle_range(l, false).end, 500u);

    // A level member of 96 bytes has no levels; 96 + 44 + 68 bytes gives one; 95 bytes none.
    auto members = test::landmesh_members(LandFixture{.lods = {{1, 2}}});
    for (auto [size, count] : {std::pair<std::size_t, std::size_t>{95, 0}, {96, 0}, {207, 0}, {208, 1}}) {
        // A level that is only partly there is dropped without an error, as the 207-byte case
        // shows.
        members.back().data.resize(size);
        EXPECT_EQ(read_members(members).value().lods.size(), count) << size;
    }
}

TEST(Landscape, GridWords) {
    struct Case {
        std::optional<std::array<std::uint32_t, 2>> grid;
        std::uint32_t columns, rows;
    };
    // The words are a cell count and a column count, and rows are their quotient rounded down: 7
    // cells in 2 columns give 3 rows. Zero columns must give an empty grid, not a division by
    // zero.
    for (const auto& c : std::vector<Case>{{{{1024, 32}}, 32, 32}, {{{1024, 0}}, 0, 0}, {std::nullopt, 0, 0}, {{{7, 2}}, 2, 3}}) {
        const auto l = read_fixture(LandFixture{.grid = c.grid}).value();
        EXPECT_EQ(l.grid_columns, c.columns);
        EXPECT_EQ(l.grid_rows, c.rows);
    }
    // Only the first type-1 entry counts.
    auto members = test::landmesh_members(LandFixture{.grid = {{64, 8}}});
    members.push_back({"grid2", 1, {}, 9, 3});
    EXPECT_EQ(read_members(members).value().grid_columns, 8u);
    // 0xFFFFFFFF / 0x10000 is 65535 rows. The product with 65536 columns is far beyond the limit
    // of 1048576 cells, so the grid is refused.
    EXPECT_EQ(error_of(read_fixture(LandFixture{.grid = {{0xFFFFFFFF, 0x10000}}})),
              "Land.msh: a grid of 65536 by 65535 cells is more than 1048576");
}

TEST(Landscape, CellSize) {
    Landscape l;
    l.grid_columns = 4;
    l.grid_rows = 0;
    // NaN is skipped for each coordinate on its own: the third vertex still supplies x = 8, and 8
    // over 4 columns is 2. Zero rows give a height of 0.
    l.positions = {{0, 5, 0}, {NAN, 1, 0}, {8, NAN, 0}, {2, 3, 0}};
    EXPECT_EQ(land_cell_size(l), glm::vec2(2, 0));
    l.positions.clear();
    // With nothing to measure the result is negative infinity, not zero, even though the grid
    // still has 4 columns.
    EXPECT_EQ(land_cell_size(l).x, -std::numeric_limits<float>::infinity());
}

TEST(Landscape, ErrorsFromDisk) {
    test::TempDir dir;
    EXPECT_TRUE(std::holds_alternative<FormatError::Io>(read_landscape(dir.path() / "Land.msh").error().value()));
    // Four bytes are enough for the signature but not the header. From disk the message starts
    // with the whole path, not just the file name.
    const auto path = dir.write("Land.msh", std::string("Vtar"));
    EXPECT_EQ(error_of(read_landscape(path)), path.string() + ": short header");
}

// Every member cut short, and every directory word set huge, gives an error or a landscape,
// never a wild read.
TEST(Landscape, DamagedArchives) {
    const auto members = test::landmesh_members(test::flat_land(2, 2));
    // The undamaged members must read first, or the cuts below would prove nothing.
    ASSERT_TRUE(read_members(members));
    for (std::size_t m = 0; m < members.size(); ++m)
        for (std::size_t n = 0; n < members[m].data.size(); ++n) {
            auto cut = members;
            cut[m].data.resize(n);
            (void)read_members(cut);
        }
    const auto bytes = test::write_vtar(members);
    for (std::size_t i = 0; i < members.size(); ++i)
        for (std::size_t field : {0u, 4u, 8u, 12u, 56u})
            for (std::uint32_t word : {0xFFFFFFFFu, 0x80000000u, 1u}) {
                // Patches one word of one directory entry per round, so each failure has a single
                // cause.
                test::ByteWriter w;
                w.raw(bytes).patch_u32(test::vtar_entry_at(bytes, members.size(), i) + field, word);
                // The archive has to open despite the damaged word, since value() needs a result;
                // the bad ranges are left for the landscape reader to catch.
                auto archive = read_vtar_archive(w.bytes(), "Land.msh").value();
                // A landscape that still reads is measured too, so land_cell_size must cope with
                // whatever grid counts came out.
                if (auto l = read_landscape_archive(archive)) (void)land_cell_size(*l);
            }
}

}  // namespace
}  // namespace halvore::formats
