/*
 * Checks the reader of basement outlines, a plain run of rings with no count of rings in front.
 * Each ring has an 8-byte header, its points and a repeat of the first point, and may be followed
 * by traced corners. The ring header does not announce these corners; the reader tells them from
 * the next ring by the bytes that follow. The tests build sound bytes with the writer, then patch
 * words or cut the end to reach each error.
 */
#include "formats/basement.hpp"

#include <gtest/gtest.h>

#include "tests/support/script_writer.hpp"

namespace halvore::formats {
namespace {

const std::vector<std::array<float, 3>> kTriangle{{0, 0, 1}, {10, 0, 1}, {0, 10, 1}};

std::string error_of(const std::vector<std::uint8_t>& bytes) {
    const auto r = read_basement(bytes, "hq.bas");
    return r ? "<read>" : r.error().to_string();
}

// Stores v in little-endian order over four existing bytes; the caller must keep at + 4 within the
// buffer.
void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

TEST(Basement, RingsAndTracedCorners) {
    // No bytes at all is a valid file with no rings.
    EXPECT_TRUE(read_basement({}, "hq.bas").value().empty());
    const auto one = read_basement(test::write_basement({{kTriangle, {}}}), "hq.bas");
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ((*one)[0].points.size(), 3u);
    EXPECT_EQ((*one)[0].points[1], glm::vec3(10, 0, 1));
    EXPECT_TRUE((*one)[0].traced_corners.empty());

    const auto two =
        read_basement(test::write_basement({{kTriangle, {{1, 2}, {3, 4}, {5, 6}}}, {kTriangle, {}}}), "hq.bas");
    ASSERT_TRUE(two) << two.error().to_string();
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[0].traced_corners, (std::vector<std::pair<float, float>>{{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_TRUE((*two)[1].traced_corners.empty());

    // 256 points is the largest count accepted; the error cases below refuse 257 and, at the other
    // end, 2.
    std::vector<std::array<float, 3>> big(256, {1, 1, 0});
    EXPECT_TRUE(read_basement(test::write_basement({{big, {}}}), "hq.bas"));
}

TEST(Basement, Errors) {
    const auto good = test::write_basement({{kTriangle, {}}});
    for (const auto& [at, value] : {std::pair{4, 2u}, {4, 257u}, {0, 0u}, {0, 2u}}) {
        auto bad = good;
        put_u32(bad, at, value);
        EXPECT_EQ(error_of(bad), "hq.bas: bad ring header") << at << " " << value;
    }
    const auto cornered = test::write_basement({{kTriangle, {{1, 2}, {3, 4}, {5, 6}}}});
    // Up to 7 bytes after the corners are too few for the 8-byte header of a next ring.
    for (std::size_t extra = 1; extra < 8; ++extra) {
        auto tail = cornered;
        tail.resize(cornered.size() + extra, 1);
        EXPECT_EQ(error_of(tail), "hq.bas: no room for a ring header") << extra;
    }
    auto open = good;
    // The closing point follows the 8-byte header and three 12-byte points, so it starts at 44 and
    // its z is at 52.
    put_u32(open, 8 + 36 + 8, std::bit_cast<std::uint32_t>(2.0f));  // the closing point's z
    EXPECT_EQ(error_of(open), "hq.bas: a ring does not close");
    auto negative_zero = test::write_basement({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}}});
    // 0x80000000 is -0.0f, which equals 0.0f though the bits differ: closing is tested by float
    // value, not by bytes.
    put_u32(negative_zero, 8 + 36 + 8, 0x80000000u);
    EXPECT_EQ(error_of(negative_zero), "<read>");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The repeated point has the same NaN bits, but NaN equals nothing, itself included, so such a
    // ring cannot close.
    EXPECT_EQ(error_of(test::write_basement({{{{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}}})),
              "hq.bas: a ring does not close");

    auto corners = good;
    // The zeros cannot be a ring header, so they are taken as corners. Those of a triangle need 3
    // * 8 = 24 bytes, one more than there are.
    corners.resize(good.size() + 23, 0);
    EXPECT_EQ(error_of(corners), "hq.bas: no room for the traced corners");
    auto promise = good;
    // 200 passes the header check, but 200 points and the closing one need 8 + 201 * 12 = 2420
    // bytes, and the file has 56.
    put_u32(promise, 4, 200);
    EXPECT_EQ(error_of(promise), "hq.bas: a ring runs past the end");
}

TEST(Basement, EveryTruncationFailsCleanly) {
    const auto bytes = test::write_basement({{kTriangle, {{1, 2}, {3, 4}, {5, 6}}}, {kTriangle, {}}});
    // Cutting exactly after a ring is a sound shorter file; every other cut is refused.
    const std::size_t ring_with_corners = 20 + 12 * 3 + 8 * 3;
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + n);
        const bool whole = n == 0 || n == 20 + 12 * 3 || n == ring_with_corners;
        EXPECT_EQ(static_cast<bool>(read_basement(cut, "hq.bas")), whole) << n;
    }
}

}  // namespace
}  // namespace halvore::formats
