/*
 * Compares sprite corners and texture coordinates with values worked out by hand for billboards,
 * beams and half spheres. Corners are matched by index, so a quad with the right outline but
 * another first corner or winding fails. A billboard whose matrix is singular is checked against a
 * beam, which ties the two functions together.
 */
#include <gtest/gtest.h>

#include "platform/sprite_geometry.hpp"

namespace halvore::platform {
namespace {

using M = std::array<std::array<float, 3>, 3>;
constexpr M kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

void expect_corners(const SpriteCorners& got, const SpriteCorners& want, const char* what) {
    for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[k][c], want[k][c], 1e-5) << what << " corner " << k;
}

TEST(SpriteGeometry, BillboardsFaceTheEyeWithTheirThirdAxisUp) {
    struct Case {
        const char* what;
        std::array<float, 3> eye;
        SpriteCorners want;
    };
    // For the eye at (3, -4, 0), 5 away, the sideways axis at right angles to the view and to z is
    // (0.8, 0.6, 0), and half of it gives the corners' 0.4 and 0.3. Straight above, the view runs
    // along z and fixes no sideways axis, so the quad lies flat along x and y.
    const Case cases[] = {
        {"in front", {0, -10, 0}, {{{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}}}},
        {"aside", {3, -4, 0}, {{{-0.4f, -0.3f, -0.5f}, {0.4f, 0.3f, -0.5f}, {0.4f, 0.3f, 0.5f}, {-0.4f, -0.3f, 0.5f}}}},
        {"straight above", {0, 0, 10}, {{{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}}}},
    };
    for (const Case& c : cases) expect_corners(billboard_quad({0, 0, 0}, kIdentity, c.eye), c.want, c.what);
}

TEST(SpriteGeometry, ASingularBillboardIsAnUprightBeamAndABeamRunsAlongItsSegment) {
    const M flat{{{0, 0, 0}, {2, 0, 0}, {0, 0, 3}}};
    expect_corners(billboard_quad({0, 0, 0}, flat, {0, -10, 0}), beam_quad({0, 0, 0}, {0, 0, 0}, 2, 3, {0, -10, 0}),
                   "singular");
    expect_corners(beam_quad({0, 0, 0}, {0, 0, 0}, 2, 3, {0, -10, 0}),
                   {{{-1, 0, -1.5f}, {1, 0, -1.5f}, {1, 0, 1.5f}, {-1, 0, 1.5f}}}, "point beam");
    // The segment is centred on the first point, so x runs from -0.5 to 0.5, and the width 2 lies
    // across it as z from -1 to 1.
    expect_corners(beam_quad({0, 0, 0}, {1, 0, 0}, 2, 0, {0, -10, 0}),
                   {{{-0.5f, 0, -1}, {-0.5f, 0, 1}, {0.5f, 0, 1}, {0.5f, 0, -1}}}, "segment");
}

TEST(SpriteGeometry, HalfSpheresGoFromPoleToRim) {
    // Two segments and no rings are too few for a dome, so the counts are raised.
    const auto few = sphere_quads({0, 0, 0}, kIdentity, 2, 0, 0);
    ASSERT_EQ(few.size(), 3u);  // three segments, one ring: caps only
    for (const auto& q : few) {
        EXPECT_EQ(q.corners[0], (std::array<float, 3>{0, 0, 1}));
        EXPECT_EQ(q.corners[2], q.corners[3]);  // a cap is a triangle
        EXPECT_NEAR(q.corners[1][2], 0.0f, 1e-6);  // one ring: straight down to the rim
        EXPECT_EQ(q.uvs[0], (std::array<float, 2>{0.5f, 0.99f}));
    }
    const auto planar = sphere_quads({10, 0, 0}, {{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}}, 8, 3, 1);
    ASSERT_EQ(planar.size(), 24u);
    EXPECT_EQ(planar[0].corners[0], (std::array<float, 3>{10, 0, 2}));
    EXPECT_EQ(planar[0].uvs[0], (std::array<float, 2>{0.5f, 0.5f}));  // the pole
    // The planar mapping divides the offset from the centre by the diameter 4 and adds a half: x =
    // 12 gives 1 and x = 8 gives 0.
    EXPECT_NEAR(planar[1].uvs[3][0], (planar[1].corners[3][0] - 10) / 4 + 0.5f, 1e-6);
    for (const auto& q : planar)
        for (const auto& c : q.corners) EXPECT_GE(c[2], -1e-5f);
}

}  // namespace
}  // namespace halvore::platform
