/*
 * Exercises the areal map reader and its point lookups on maps built in memory. Fixtures become
 * the bytes of one archive member or a whole archive, read_areal_map parses them, and the tests
 * compare the parsed fields or the exact error text. Offsets in the expected messages count from
 * the start of the member, so a change to the record layout shifts them. The point lookups take
 * the map's bounds as an argument, which is why areal_bounds runs before areal_at on a map that
 * was read.
 */
#include "formats/arealmap.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/support/arealmap_writer.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::formats {
namespace {

// Corners run from (x0, y0) along x first, so edge 1 (vertex 1 to 2) is the right side and edge 3
// the left one. The link values in sample_map rely on this order.
test::ArealFixture square(float x0, float y0, float size) {
    test::ArealFixture a;
    a.vertices = {{x0, y0, 5}, {x0 + size, y0, 5}, {x0 + size, y0 + size, 5}, {x0, y0 + size, 5}};
    a.centre = {x0 + size / 2, y0 + size / 2};
    return a;
}

// Two squares side by side, a third overlapping the first, on a 2 × 1 grid over (0, 0)-(20, 10).
test::ArealMapFixture sample_map() {
    test::ArealMapFixture m;
    m.areals = {square(0, 0, 10), square(10, 0, 10), square(0, 0, 5)};
    // The pair {1, 3} fits the geometry: edge 1 of the first square, (10, 0)-(10, 10), is also
    // edge 3 of areal 1.
    m.areals[0].links = {{-1, -1}, {1, 3}, {-1, -1}, {-1, -1}};
    m.areals[0].extra = 42;
    m.areals[0].walkable = 0;
    m.areals[0].extra_words = {1, 2, 3};
    // Blocks of unequal size, one of them empty, lie ahead of areal 2 and the grid, so a wrong
    // step over them garbles what is read next.
    m.areals[1].blocks = {2, 0};
    m.columns = 2;
    m.rows = 1;
    // Index 7 names no areal, as there are only three. Reading has to keep it; the lookup has to
    // pass over it.
    m.cells = {{7, 2, 0}, {1}};
    return m;
}

std::string error_of(const std::vector<std::uint8_t>& member, std::uint32_t areals) {
    // The number of areals travels in the archive entry, not in the member's bytes, so a test can
    // pair the same bytes with another count.
    const auto r = read_areal_map(test::write_vtar({{"areals", 12, member, areals}}), "Land.map");
    return r ? "<read>" : r.error().to_string();
}

TEST(ArealMap, ReadsAreasAndGrid) {
    const auto m = read_areal_map(test::write_land_map(sample_map()), "Land.map");
    ASSERT_TRUE(m) << m.error().to_string();
    ASSERT_EQ(m->areals.size(), 3u);
    const Areal& a = m->areals[0];
    EXPECT_EQ(a.vertices.size(), 4u);
    EXPECT_EQ(a.vertices[2], glm::vec3(10, 10, 5));
    EXPECT_EQ(a.links[1], (std::pair<std::int32_t, std::int32_t>{1, 3}));
    EXPECT_EQ(a.centre, glm::vec2(5, 5));
    EXPECT_EQ(a.extra, 42u);
    EXPECT_EQ(a.walkable, 0u);
    EXPECT_EQ(a.extra_words, (std::array<std::uint32_t, 3>{1, 2, 3}));
    EXPECT_EQ(m->areals[1].vertices[0], glm::vec3(10, 0, 5));  // read past the blocks of areal 1
    EXPECT_EQ(m->columns, 2u);
    EXPECT_EQ(m->rows, 1u);
    EXPECT_EQ(m->cells, (std::vector<std::vector<std::uint16_t>>{{7, 2, 0}, {1}}));
    EXPECT_EQ(areal_bounds(*m), (ArealBounds{0, 0, 20, 10}));
}

TEST(ArealMap, RecordSizeWithBlocks) {
    test::ArealMapFixture m;
    m.areals = {square(0, 0, 1)};
    m.areals[0].vertices.resize(3);
    m.areals[0].blocks = {2};
    // 56 bytes of fixed fields and 3 vertices of 12 bytes come first. After the record, 8 bytes
    // hold the two grid dimensions and 2 the index count of a single empty cell.
    const std::size_t record = 56 + 36 + 48 + 4 + 12 * 2;
    EXPECT_EQ(test::write_areal_member(m).size(), record + 8 + 2);
}

TEST(ArealMap, Errors) {
    const auto good = test::write_areal_member(sample_map());
    auto extra = good;
    extra.push_back(0);
    EXPECT_EQ(error_of(extra, 3), "Land.map: bytes after the cell grid");

    test::ArealMapFixture empty;
    empty.columns = 0;
    empty.rows = 5;
    EXPECT_EQ(error_of(test::write_areal_member(empty), 0), "Land.map: an empty cell grid");
    empty.columns = 5;
    empty.rows = 0;
    EXPECT_EQ(error_of(test::write_areal_member(empty), 0), "Land.map: an empty cell grid");

    // A grid over the cap that the bytes cannot hold fails where its reading does; one they hold
    // reads through and is refused by the cap.
    std::vector<std::uint8_t> grid_only = {0, 0, 1, 0, 0, 0, 1, 0};
    // Both dimensions are 65536, whose product is 2^32. In 32 bits that would wrap to 0 and look
    // like an empty grid, while the expected error shows the reader going on to the first cell at
    // offset 8.
    EXPECT_EQ(error_of(grid_only, 0), "Land.map: read past the end at offset 8");
    test::ArealMapFixture huge;
    // 4096 x 1025 is 4,198,400 cells, each backed by its own count in the bytes, so only the cap
    // can refuse this grid.
    huge.columns = 4096;
    huge.rows = 1025;
    const auto huge_bytes = test::write_areal_member(huge);
    EXPECT_EQ(error_of(huge_bytes, 0), "Land.map: a cell grid of 4096 x 1025 is too large");
    auto huge_extra = huge_bytes;
    huge_extra.push_back(0);
    // With both faults present the trailing byte is reported, which fixes the order: cells, then
    // leftover bytes, then the cap.
    EXPECT_EQ(error_of(huge_extra, 0), "Land.map: bytes after the cell grid");

    EXPECT_EQ(read_areal_map(test::write_vtar({{"x", 3, good, 3}}), "Land.map").error().to_string(),
              "Land.map: no ArealMap member");
    // Past the end at the word's own offset for the words after skipped bytes.
    std::vector<std::uint8_t> short_record(10, 0);
    EXPECT_EQ(error_of(short_record, 1), "Land.map: read past the end at offset 16");
    std::vector<std::uint8_t> to_walkable(30, 0);
    // 30 bytes hold the word at 16 that stopped the shorter record, and the next one that does not
    // fit whole starts at 32.
    EXPECT_EQ(error_of(to_walkable, 1), "Land.map: read past the end at offset 32");
    // A cell whose indices do not all fit fails at its first index.
    std::vector<std::uint8_t> cell = {1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 1, 0, 2};
    // The grid is 1 x 1 and its cell promises 3 indices, 6 bytes from offset 10, but only 3 bytes
    // remain. The first index would fit alone; the list is checked as a whole.
    EXPECT_EQ(error_of(cell, 0), "Land.map: read past the end at offset 10");
    // Huge vertex and block counts fail where the words run out.
    std::vector<std::uint8_t> counts(56, 0);
    counts[48 + 3] = 0x10;  // n = 0x10000000
    EXPECT_EQ(error_of(counts, 1), "Land.map: read past the end at offset 56");
    counts[48 + 3] = 0;
    counts[52 + 3] = 0x10;  // m = 0x10000000
    counts.resize(58, 0);
    // Two of the four bytes of the first block word are there, so the error still names that
    // word's start.
    EXPECT_EQ(error_of(counts, 1), "Land.map: read past the end at offset 56");
}

TEST(ArealMap, EveryTruncationFailsCleanly) {
    const auto member = test::write_areal_member(sample_map());
    // The loop stops short of the full length, the one size that reads.
    for (std::size_t n = 0; n < member.size(); ++n) {
        const std::vector<std::uint8_t> cut(member.begin(), member.begin() + n);
        EXPECT_NE(error_of(cut, 3), "<read>") << n;
    }
    const auto archive = test::write_land_map(sample_map());
    for (std::size_t n = 0; n < archive.size(); ++n) {
        const std::vector<std::uint8_t> cut(archive.begin(), archive.begin() + n);
        EXPECT_FALSE(read_areal_map(cut, "Land.map")) << n;
    }
}

TEST(ArealMap, CellUnderAPoint) {
    ArealMap m;
    m.columns = 4;
    m.rows = 2;
    m.cells.resize(8);
    // Each cell holds its own index, so the value found tells which cell was picked.
    for (std::uint16_t i = 0; i < 8; ++i) m.cells[i] = {i};
    const ArealBounds b{0, 0, 100, 50};
    struct Case {
        float x, y;
        int cell;  // -1: outside
    };
    const float nan = std::nanf("");
    // Cells are 25 x 25 and stored column by column: index = column * rows + row. Point (30, 30)
    // is in column 1, row 1, giving 1 * 2 + 1 = 3. The far corner (100, 50) still counts as inside
    // and falls in the last cell, 7.
    for (const auto& c : {Case{100, 50, 7}, {0, 0, 0}, {-0.001f, 10, -1}, {30, 30, 3}, {25, 24.9f, 2},
                          {50, 0, 4}, {nan, 10, -1}, {10, 50.01f, -1}}) {
        const auto* cell = areal_cell_at(m, b, c.x, c.y);
        if (c.cell < 0) {
            EXPECT_EQ(cell, nullptr) << c.x << "," << c.y;
        } else {
            ASSERT_NE(cell, nullptr) << c.x << "," << c.y;
            EXPECT_EQ((*cell)[0], c.cell) << c.x << "," << c.y;
        }
    }
    // Bounds without width contain no cell, even for a point at x = 5 exactly; a cell width of 0
    // would otherwise be a divisor.
    EXPECT_EQ(areal_cell_at(m, ArealBounds{5, 0, 5, 50}, 5, 10), nullptr);
}

TEST(ArealMap, ArealAtAPoint) {
    const auto m = read_areal_map(test::write_land_map(sample_map()), "Land.map").value();
    const auto b = areal_bounds(m);
    EXPECT_EQ(areal_at(m, b, 2, 2), 2u);   // cell lists 7 (skipped), 2, 0: the first that holds it
    // Areal 2 comes earlier in the cell's list but ends at x = 5, so the search goes on to areal
    // 0.
    EXPECT_EQ(areal_at(m, b, 7, 2), 0u);
    EXPECT_EQ(areal_at(m, b, 15, 5), 1u);
    EXPECT_EQ(areal_at(m, b, 25, 5), std::nullopt);
    // A point on a left edge is inside, on a right edge outside (strict comparisons).
    EXPECT_EQ(areal_at(m, b, 0, 7), 0u);

    ArealMap line;
    line.areals.resize(2);
    line.areals[0].vertices = {{0, 0, 0}, {10, 10, 0}};  // two edges that cancel
    line.areals[1].vertices = {{3, 3, 0}};
    line.cells = {{0, 1}};
    // At y = 5 the line passes x = 5, right of the point. A ray that way meets the edge out and
    // the edge back, an even count, hence outside. The single vertex of areal 1 only has an edge
    // to itself.
    EXPECT_EQ(areal_at(line, ArealBounds{0, 0, 10, 10}, 2, 5), std::nullopt);
    line.cells = {{}};
    EXPECT_EQ(areal_at(line, ArealBounds{0, 0, 10, 10}, 2, 5), std::nullopt);
}

TEST(ArealMap, BoundsSkipNaNAndDefaultWhenEmpty) {
    ArealMap m;
    constexpr float big = 3.4028235e38f;
    // Without vertices the starting limits come back inverted, minimum above maximum, and callers
    // can tell from this that nothing was measured.
    EXPECT_EQ(areal_bounds(m), (ArealBounds{big, big, -big, -big}));
    m.areals.resize(1);
    // NaN is skipped per coordinate, not per vertex: the first vertex has no usable x but still
    // supplies the largest y, 4.
    m.areals[0].vertices = {{std::nanf(""), 4, 0}, {1, std::nanf(""), 0}, {2, 3, 0}};
    EXPECT_EQ(areal_bounds(m), (ArealBounds{1, 3, 2, 4}));
}

TEST(ArealMap, OpensFromDisk) {
    test::TempDir dir;
    const auto path = dir.write("MAPS/Land.map", test::write_land_map(sample_map()));
    const auto m = open_areal_map(path);
    ASSERT_TRUE(m) << m.error().to_string();
    EXPECT_EQ(m->areals.size(), 3u);
    const auto missing = open_areal_map(dir.path() / "none.map");
    ASSERT_FALSE(missing);
    // A file that cannot be opened is an Io error, a different alternative from the parse errors
    // above.
    EXPECT_TRUE(std::holds_alternative<FormatError::Io>(missing.error().value()));
}

}  // namespace
}  // namespace halvore::formats
