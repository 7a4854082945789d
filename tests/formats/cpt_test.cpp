/*
 * Writes control points with the test writer and checks that read_control_points returns the same
 * points, then gives the reader files whose length disagrees with the count at their start.
 */
#include "formats/cpt.hpp"

#include <gtest/gtest.h>

#include "tests/support/cpt_writer.hpp"

namespace halvore::formats {
namespace {

TEST(ControlPoints, ReadsPointsAndNames) {
    // Of a point's 68 bytes, a, position and direction take 36, so 32 characters fill the rest and
    // leave no room for a terminating zero.
    const std::string full(32, 'F');
    const auto bytes = test::write_control_points(
        {{.name = "foot_l", .a = {0, 5, 0}, .position = {1, 2, 3}, .direction = {0, 0, 1}}, {.name = full}});
    const auto points = read_control_points(bytes, "c.cpt").value();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].name, "foot_l");
    EXPECT_EQ(points[0].a[1], 5u);  // bit for bit: the node index, not a converted float
    EXPECT_EQ(points[0].position, glm::vec3(1, 2, 3));
    EXPECT_EQ(points[0].direction, glm::vec3(0, 0, 1));
    EXPECT_EQ(points[1].name, full);

    const auto one = test::write_control_points({{.name = "p"}});
    ASSERT_EQ(one.size(), 72u);
    EXPECT_EQ(read_control_points(one, "c").value()[0].name, "p");
}

TEST(ControlPoints, Errors) {
    const auto empty = test::write_control_points({});
    EXPECT_TRUE(read_control_points(empty, "c").value().empty());
    auto five = empty;
    five.push_back(0);
    EXPECT_EQ(read_control_points(five, "c").error().to_string(), "c: 0 control points implies 4 bytes, have 5");
    EXPECT_EQ(read_control_points(Bytes(empty).first(3), "c").error().to_string(), "c: no count");
    auto huge = empty;
    // The count becomes 4294967295, and 4 + 68 * 4294967295 = 292057776064 does not fit in 32
    // bits, so the length has to be worked out in 64.
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;
    EXPECT_EQ(read_control_points(huge, "c").error().to_string(),
              "c: 4294967295 control points implies 292057776064 bytes, have 4");
    const auto two = test::write_control_points({{.name = "a"}, {.name = "b"}});
    for (std::size_t n = 0; n < two.size(); ++n) EXPECT_FALSE(read_control_points(Bytes(two).first(n), "c")) << n;
}

}  // namespace
}  // namespace halvore::formats
