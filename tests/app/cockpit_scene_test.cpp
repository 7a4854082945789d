// The mission result banner's layout in the 640 x 480 space.
#include "app/cockpit_scene.hpp"

#include <gtest/gtest.h>

#include "tests/support/bitmap_font_fixture.hpp"

namespace halvore {
namespace {

// Normalised device coordinates of a 640 x 480 window back to interface units.
std::array<float, 2> units(std::array<float, 2> ndc) { return {(ndc[0] + 1) * 320, (1 - ndc[1]) * 240}; }

TEST(ResultBanner, TheBoxReachesThirtyUnitsBeyondTheWidestText) {
    const auto font = test::synthetic_bitmap_font();
    const float title_width = platform::measure_text_width(font, "AAAA");
    const auto title_only = app::result_banner({"AAAA", {"", ""}, true}, font, font, 640, 480);
    EXPECT_TRUE(title_only.lines.empty());
    const float u = 320 - title_width / 2 - 30;
    EXPECT_NEAR(units(title_only.box.corner_a)[0], u, 1e-3);
    EXPECT_NEAR(units(title_only.box.corner_a)[1], 35, 1e-3);
    EXPECT_NEAR(units(title_only.box.corner_b)[0], 640 - u, 1e-3);
    EXPECT_NEAR(units(title_only.box.corner_b)[1], 90, 1e-3);
    EXPECT_EQ(title_only.title[0].colour[1], 1.0f);  // won: green

    // A title wider than 580 units spans the whole width; lines step by the line height + 1.
    const auto wide = app::result_banner({std::string(120, 'A'), {"A", "", "A"}, false}, font, font, 640, 480);
    EXPECT_EQ(units(wide.box.corner_a)[0], 0.0f);
    ASSERT_EQ(wide.lines.size(), 2u);
    EXPECT_NEAR(units(wide.box.corner_b)[1], 75 + 2 * 9 + 15, 1e-3);
    EXPECT_EQ(wide.title[0].colour[0], 1.0f);  // lost: red
}

}  // namespace
}  // namespace halvore
