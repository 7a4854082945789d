/*
 * Tests how building bases are fitted to a landscape, from height lookups and outline draping up
 * to whole bases for a mission. Most grounds are flat or rise as z = x, so an expected height can
 * be read from a point's x. The later tests load outlines through a small install on disk, where a
 * unit definition names an object and the object names its mesh and basement. Several tests
 * compare two routes to one answer, such as grid against scan, or a base with its skirt against
 * one without.
 */
#include "world/bases/basement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <bit>
#include <functional>
#include <numbers>
#include <random>

#include <glm/geometric.hpp>

#include "tests/sim/ground_fixture.hpp"
#include "tests/support/mesh_writer.hpp"
#include "tests/support/objects_writer.hpp"
#include "tests/support/script_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unitdef_writer.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::world {
namespace {

using Ring = std::vector<glm::vec3>;

// A square field of `quads` cells a side starting at the origin, so 24 quads give 25 x 25 = 625
// vertices.
formats::Landscape land(int quads, float spacing, const std::function<float(float, float)>& height) {
    return test::heightfield(quads, spacing, height);
}

float slope(float x, float) { return x; }

// One right triangle stacked at heights 1, 3 and 9. The highest carries flag 2, so a lookup that
// ignored flags would answer 9 instead of 3.
formats::Landscape two_faces() {
    formats::Landscape l;
    l.positions = {{0, 0, 1}, {10, 0, 1}, {0, 10, 1}, {0, 0, 3}, {10, 0, 3}, {0, 10, 3}, {0, 0, 9}, {10, 0, 9}, {0, 10, 9}};
    l.triangles = {{.corners = {0, 1, 2}}, {.corners = {3, 4, 5}}, {.corners = {6, 7, 8}, .flags = 2}};
    return l;
}

TEST(BaseTerrain, HighestFaceUnderThePoint) {
    // The same answers must come with the grid and without it.
    for (bool grid : {false, true}) {
        const BaseTerrain t = base_terrain(two_faces(), grid);
        EXPECT_EQ(t.faces.size(), 2u);  // the face flagged 2 is never used
        EXPECT_EQ(terrain_height_at(t, 2, 2), 3.0f);
        EXPECT_EQ(terrain_height_at(t, 5, 5), 3.0f);                // on the hypotenuse
        EXPECT_NEAR(*terrain_height_at(t, 5.00004f, 5.00004f), 3.0f, 1e-6);  // just outside still counts
        EXPECT_EQ(terrain_height_at(t, 5.01f, 5.01f), std::nullopt);
        EXPECT_EQ(terrain_height_at(t, -1, 2), std::nullopt);
    }
}

// The plain scan serves as the reference for the grid. The seed is fixed so that the same faces
// and points come up on each run of a build.
TEST(BaseTerrain, GridAnswersAsTheScan) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-5, 5);
    formats::Landscape l = land(24, 8.0f, [&](float, float) { return noise(random); });
    // Overlapping, flagged, out-of-range and NaN faces, and one wider than the grid cares for.
    l.positions.push_back({NAN, 40, 7});
    // Taken after the push, so it names the NaN vertex, index 625.
    const auto nan_corner = static_cast<std::uint16_t>(l.positions.size() - 1);
    l.triangles.push_back({.corners = {0, 30, nan_corner}});
    l.triangles.push_back({.corners = {5, 60, 300}});
    l.triangles.push_back({.corners = {5, 60, 300}, .flags = 2});
    l.triangles.push_back({.corners = {5, 60, 9999}});
    // Corners 0, 24 and 624 span the whole field, so this face overlaps all the grid's cells in
    // its half.
    l.triangles.push_back({.corners = {0, 24, static_cast<std::uint16_t>(25 * 25 - 1)}});
    const BaseTerrain scan = base_terrain(l, false), grid = base_terrain(l, true);
    // With a single column the grid would hardly differ from the scan, and the comparison below
    // would prove little.
    ASSERT_GT(grid.columns, 1u);
    // The field covers 0 to 192 on both axes, so some points fall outside it on each side.
    std::uniform_real_distribution<float> x(-10, 210), y(-10, 210);
    for (int i = 0; i < 400; ++i) {
        const float px = x(random), py = y(random);
        const auto a = terrain_height_at(scan, px, py), b = terrain_height_at(grid, px, py);
        // Checked before the values, since a height is read below from both results.
        ASSERT_EQ(a.has_value(), b.has_value()) << px << " " << py;
        if (a) {
            // Compared as bits, so a difference in the last place or in the sign of zero fails
            // too.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(*a), std::bit_cast<std::uint32_t>(*b));
        }
    }
    // Draping must also agree, both in the points it adds and in their heights.
    const Ring ring{{3, 3, 0}, {150, 7, 0}, {180, 120, 0}, {20, 100, 0}};
    EXPECT_EQ(drape_outline(scan, ring, -1), drape_outline(grid, ring, -1));
}

// A clockwise ring is reversed as a whole, so its last point becomes the first. A ring of one
// point has no direction and stays as it is.
TEST(Bases, CounterClockwiseRing) {
    const Ring ccw{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    EXPECT_EQ(counter_clockwise_ring(ccw), ccw);
    EXPECT_EQ(counter_clockwise_ring({{0, 0, 0}, {1, 1, 0}, {1, 0, 0}}), (Ring{{1, 0, 0}, {1, 1, 0}, {0, 0, 0}}));
    EXPECT_EQ(counter_clockwise_ring({{4, 4, 4}}), (Ring{{4, 4, 4}}));
}

// Cells of 10 on a slope z = x: the square from (5, 5) to (15, 15) crosses the grid lines at 10;
// its corners lie on the diagonals, which adds nothing.
TEST(Bases, DrapeAddsCrossingsAtGroundLevel) {
    // The land covers 0 to 20 on both axes.
    const BaseTerrain t = base_terrain(land(2, 10.0f, slope));
    const Ring clockwise{{5, 5, 0}, {5, 15, 0}, {15, 15, 0}, {15, 5, 0}};
    // Reversed to counter-clockwise, the ring starts at its last point.
    const Ring want{{15, 5, 15}, {15, 10, 15}, {15, 15, 15}, {10, 15, 10},
                    {5, 15, 5},  {5, 10, 5},   {5, 5, 5},    {10, 5, 10}};
    EXPECT_EQ(drape_outline(t, clockwise, -7), want);
    // Off the terrain the fallback height holds; a ring whose end meets its start loses the end.
    EXPECT_EQ(drape_outline(t, {{30, 30, 0}, {31, 30, 0}, {31, 31, 0}, {30.0005f, 30, 0}}, -7),
              (Ring{{30, 30, -7}, {31, 30, -7}, {31, 31, -7}}));
    // An empty ring stays empty instead of taking a point at the fallback height.
    EXPECT_TRUE(drape_outline(t, {}, 0).empty());
}

// Both functions place the rings at a position and yaw before measuring. The foot spans x 15 to 25
// there, so on z = x its lowest ground height is 15.
TEST(Bases, HeightsAndSeatingOfAPlacedOutline) {
    const BaseTerrain t = base_terrain(land(4, 10.0f, slope));
    // Placed at z 2, the top lies at 1 + 2 = 3. The seating offset is the mean ground height under
    // the foot less that: 20 - 3 = 17.
    const Ring top{{-2, -2, 1}, {2, -2, 1}, {2, 2, 1}, {-2, 2, 1}};
    const Ring foot{{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}};
    EXPECT_NEAR(*lowest_outline_height(t, top, foot, {20, 20, 2}, 0), 15.0f, 1e-5);
    // A quarter turn about z: the rings stay squares about the position.
    EXPECT_NEAR(*lowest_outline_height(t, top, foot, {20, 20, 2}, std::numbers::pi_v<float> / 2), 15.0f, 1e-4);
    // The draped foot ring is (15,15) (20,15) (25,15) (25,20) (25,25) (20,25) (15,25) (15,20): mean x 20.
    EXPECT_NEAR(base_seating_offset(t, top, foot, {20, 20, 2}, 0), 20.0f - 3.0f, 1e-5);
    // Without a top or a foot ring there is nothing to measure: the height is empty and the offset
    // 0, which leaves the building where it was placed. A NaN position or an infinite yaw ends the
    // same way.
    EXPECT_EQ(lowest_outline_height(t, {}, foot, {20, 20, 2}, 0), std::nullopt);
    EXPECT_EQ(base_seating_offset(t, {}, foot, {20, 20, 2}, 0), 0.0f);
    EXPECT_EQ(lowest_outline_height(t, top, {}, {20, 20, 2}, 0), std::nullopt);
    EXPECT_EQ(base_seating_offset(t, top, {}, {20, 20, 2}, 0), 0.0f);
    EXPECT_EQ(lowest_outline_height(t, top, foot, {NAN, 20, 2}, 0), std::nullopt);
    EXPECT_EQ(base_seating_offset(t, top, foot, {20, 20, 2}, INFINITY), 0.0f);
}

// Follows one base from its draped outline through its top and skirt to the cut made from it. The
// rings are given in landscape coordinates, with no placement to apply.
TEST(Bases, GeometryOfABase) {
    const BaseTerrain t = base_terrain(land(2, 10.0f, slope));
    // A 4 x 4 square at height 12, centred in the 10 x 10 foot below.
    const Ring top{{8, 8, 12}, {12, 8, 12}, {12, 12, 12}, {8, 12, 12}};
    const Ring foot{{5, 5, 0}, {15, 5, 0}, {15, 15, 0}, {5, 15, 0}};
    const BuildingBase base = base_geometry(t, top, foot);
    // Four corners and one crossing on each side, where the side meets a grid line at 10. The
    // first side runs from (5, 5) to (15, 5), so its crossing (10, 5) comes second.
    ASSERT_EQ(base.outline.size(), 8u);
    EXPECT_EQ(base.outline[1], glm::vec2(10, 5));
    // The ring between the squares: 8 + 4 points, 12 triangles, area 100 - 16.
    ASSERT_EQ(base.top.size(), 12u);
    float area = 0;
    for (const BaseTriangle& tri : base.top) {
        const glm::vec3 a = tri.corners[0].position, b = tri.corners[1].position, c = tri.corners[2].position;
        // The area is signed, so a triangle wound clockwise would lower the sum and miss 84.
        area += ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
        EXPECT_EQ(tri.material, 0);
        EXPECT_EQ(tri.second_material, 255);
        // Normals point up and have unit length; the texture coordinates below come from the
        // position alone, at 0.066 a unit.
        EXPECT_GT(tri.corners[0].normal.z, 0);
        EXPECT_NEAR(glm::length(tri.corners[0].normal), 1.0f, 1e-6);
        EXPECT_EQ(tri.corners[1].uv, glm::vec2(b.x * 0.066f, b.y * 0.066f));
        EXPECT_EQ(tri.corners[2].factor, 1.0f);
    }
    EXPECT_NEAR(area, 84.0f, 1e-4);
    // Eight edges of 5 units, two pieces each: 16 skirt points, four triangles each.
    ASSERT_EQ(base.skirt.size(), 64u);
    // At the corner (5, 5) the apron point lies 2 out along the bisector, half a unit under the
    // lower of the ring point and the ground there.
    const float out = 5.0f - std::sqrt(2.0f);
    const glm::vec3 apron = base.skirt[0].corners[1].position;
    EXPECT_NEAR(apron.x, out, 1e-5);
    EXPECT_NEAR(apron.y, out, 1e-5);
    EXPECT_NEAR(apron.z, out - 0.5f, 1e-5);
    // The skirt starts on the draped ring itself, at ground height 5.
    EXPECT_EQ(base.skirt[0].corners[0].position, glm::vec3(5, 5, 5));
    // Halfway along the first 5-unit edge, cut in two; the height follows the slope.
    EXPECT_EQ(base.skirt[1].corners[2].position, glm::vec3(7.5f, 5, 7.5f));
    // The curtain hangs 1.5 under the apron's edge.
    EXPECT_EQ(base.skirt[3].corners[1].position, apron - glm::vec3(0, 0, 1.5f));
    // The same drop must hold at the other end of the piece.
    EXPECT_EQ(base.skirt[2].corners[1].position.z, base.skirt[2].corners[2].position.z - 1.5f);

    // The cut takes its points from the outline and its faces from the top, in order, and its
    // bounds are those of the foot square.
    const sim::Cut cut = base_cut(base);
    EXPECT_EQ(cut.points.size(), 8u);
    EXPECT_EQ(cut.faces.size(), 12u);
    EXPECT_EQ(cut.lo, glm::vec2(5, 5));
    EXPECT_EQ(cut.hi, glm::vec2(15, 15));
    EXPECT_EQ(cut.faces[0][1], base.top[0].corners[1].position);
}

// The lowest foot height a base's drape gives is the outline's lowest height: with the ground
// under the whole ring, with the ring partly off the land (the top ring's first height stands in
// there), and with a clockwise top ring, whose first height is not the sorted ring's.
TEST(Bases, ABasesLowestFootIsItsOutlinesLowestHeight) {
    // The land ends at x = 40, so the second foot ring, reaching 55, lies partly off it, and the
    // fourth, starting at 60, lies wholly off it.
    const BaseTerrain t = base_terrain(land(4, 10.0f, slope));
    // The first height is 30 as given, but 1 once the ring is reversed, as its last point then
    // leads. The two heights are far apart so that a mix-up shows.
    const Ring clockwise{{-2, -2, 30}, {-2, 2, 1}, {2, 2, 1}, {2, -2, 1}};
    // Already counter-clockwise. Its first height, -30, is below all the ground, so where it
    // stands in for missing land it becomes the lowest.
    const Ring counter{{-2, -2, -30}, {2, -2, 1}, {2, 2, 1}, {-2, 2, 1}};
    struct Case {
        Ring top;
        Ring foot;
    };
    const std::vector<Case> cases{
        {counter, {{15, 15, 0}, {25, 15, 0}, {25, 25, 0}, {15, 25, 0}}},
        {counter, {{30, 15, 0}, {55, 15, 0}, {55, 25, 0}, {30, 25, 0}}},
        {clockwise, {{-15, 15, 0}, {25, 15, 0}, {25, 25, 0}, {-15, 25, 0}}},
        {clockwise, {{60, 60, 0}, {70, 60, 0}, {70, 70, 0}}},
        {{}, {{15, 15, 0}, {25, 15, 0}, {25, 25, 0}}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        // Starts with a value that must be overwritten. In the last case, without a top ring, the
        // answer is empty, so a leftover -1 would fail.
        std::optional<float> lowest = -1.0f;
        base_geometry(t, cases[k].top, cases[k].foot, &lowest);
        // Position zero and no turn, so both functions work on the same rings.
        EXPECT_EQ(lowest, lowest_outline_height(t, cases[k].top, cases[k].foot, {0, 0, 0}, 0)) << "case " << k;
    }
}

// A base made for its cut alone leaves out the skirt and nothing else: the same outline, top,
// lowest foot and cut as the whole base.
TEST(Bases, ABaseWithoutItsSkirtKeepsItsOutlineAndTop) {
    // The cases take in a clockwise top with a foot partly off the land, a missing top, and a
    // one-point top without a foot.
    const BaseTerrain t = base_terrain(land(4, 10.0f, slope));
    const std::vector<std::pair<Ring, Ring>> cases{
        {{{8, 8, 12}, {12, 8, 12}, {12, 12, 12}, {8, 12, 12}}, {{5, 5, 0}, {15, 5, 0}, {15, 15, 0}, {5, 15, 0}}},
        {{{-2, -2, 30}, {-2, 2, 1}, {2, 2, 1}, {2, -2, 1}}, {{-15, 15, 0}, {25, 15, 0}, {25, 25, 0}, {-15, 25, 0}}},
        {{}, {{15, 15, 0}, {25, 15, 0}, {25, 25, 0}}},
        {{{1, 1, 0}}, {}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        std::optional<float> whole_lowest, cut_lowest;
        const BuildingBase whole = base_geometry(t, cases[k].first, cases[k].second, &whole_lowest);
        // The arguments match the call above except for the skirt, so any other difference between
        // the two bases comes from leaving it out.
        const BuildingBase bare =
            base_geometry(t, cases[k].first, cases[k].second, &cut_lowest, BaseSkirt::left_out);
        EXPECT_EQ(bare.outline, whole.outline) << "case " << k;
        EXPECT_EQ(bare.top, whole.top) << "case " << k;
        EXPECT_EQ(cut_lowest, whole_lowest) << "case " << k;
        EXPECT_TRUE(bare.skirt.empty()) << "case " << k;
        // The cuts are made separately from the two bases, which shows that the skirt has no part
        // in them.
        const sim::Cut a = base_cut(whole), b = base_cut(bare);
        EXPECT_EQ(a.points, b.points) << "case " << k;
        EXPECT_EQ(a.faces, b.faces) << "case " << k;
    }
}

TEST(Bases, EdgesAreCutIntoPiecesOfFourAtMost) {
    // One flat cell far larger than the squares tested first, so no grid line inside it adds
    // points and the counts depend on edge length alone.
    const BaseTerrain t = base_terrain(land(1, 1000.0f, [](float, float) { return 0.0f; }));
    // A 10-unit square: three pieces an edge. A zero-length edge still gives its start.
    EXPECT_EQ(base_geometry(t, {}, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}).skirt.size(), 4u * 12u);
    // One point makes one edge from itself to itself: one piece, four triangles.
    EXPECT_EQ(base_geometry(t, {}, {{1, 1, 0}}).skirt.size(), 4u);
    // A damaged outline of a hundred kilometres stays within the caps.
    const BuildingBase huge = base_geometry(t, {}, {{0, 0, 0}, {1e8f, 0, 0}, {1e8f, 1e8f, 0}, {0, 1e8f, 0}});
    // Four triangles a piece, with room for eight edges at the cap. The square has four sides, but
    // draping may split them.
    EXPECT_LE(huge.skirt.size(), 4 * 8 * kMaxEdgePieces);
    EXPECT_EQ(base_geometry(t, {}, {}).skirt.size(), 0u);
}

// An install with five building types that share a mesh and differ in their basement file. Each
// type has a definition of one component, whose object leads through the objects library to the
// files in bld.rlb.
struct Install {
    test::TempDir dir;
    Install() {
        auto member = [](std::string name, std::vector<std::uint8_t> data) { return test::VtarMember{std::move(name), 0, std::move(data)}; };
        const auto mesh = test::write_mesh(test::strip_mesh(1));
        // Rings are followed by their traced corners, which the bases do not use.
        const std::vector<std::pair<float, float>> three(3), four(4);
        // The top is 4 units wide at height 3 and the foot 8 wide at height 0; the tests below
        // count on these sizes.
        const test::BasFixtureRing top{{{-2, -2, 3}, {2, -2, 3}, {2, 2, 3}, {-2, 2, 3}}, four};
        const test::BasFixtureRing foot{{{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}}, four};
        // A ring beyond the two a base needs. It has three points, so a foot ring wrongly taken
        // from it would show by its count.
        const test::BasFixtureRing third{{{-9, -9, 0}, {9, -9, 0}, {9, 9, 0}}, three};
        // A single NaN coordinate is enough to rule out the whole outline.
        const test::BasFixtureRing bad{{{-4, -4, 0}, {NAN, -4, 0}, {4, 4, 0}}, three};
        // One usable basement and three that must be refused: no foot ring, a NaN in the foot, and
        // bytes that are no basement at all.
        dir.write("bld.rlb", test::write_vtar({member("a.msh", mesh), member("a.bas", test::write_basement({top, foot, third})),
                                               member("one.bas", test::write_basement({top})),
                                               member("nan.bas", test::write_basement({top, bad})),
                                               member("junk.bas", test::bytes_of("not a basement"))}));
        dir.write("objects.rlb", test::write_objects_library({
                                     {"BASED", "FORT", {{"bld.rlb", "a.msh"}, {"bld.rlb", "a.bas"}}},
                                     {"ONE", "FORT", {{"bld.rlb", "a.msh"}, {"bld.rlb", "one.bas"}}},
                                     {"NAN", "FORT", {{"bld.rlb", "a.msh"}, {"bld.rlb", "nan.bas"}}},
                                     {"JUNK", "FORT", {{"bld.rlb", "a.msh"}, {"bld.rlb", "junk.bas"}}},
                                     {"BARE", "FORT", {{"bld.rlb", "a.msh"}}},
                                 }));
        for (const char* name : {"BASED", "ONE", "NAN", "JUNK", "BARE"})
            dir.write(std::string("UNITS/") + name + ".def", test::write_unit_definition({{.object = name}}));
    }
    // Builds a new Assembly on each call, so tests share the files' contents but no loaded state.
    Assembly assembly() const {
        auto a = new_assembly(dir.path());
        EXPECT_TRUE(a) << a.error().report();
        return std::move(*a);
    }
};

TEST(Bases, OutlinesOfBuildingTypes) {
    const Install install;
    Assembly a = install.assembly();
    const auto outline = load_base_outline(a, "UNITS/BASED.def");
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->top_ring, (Ring{{-2, -2, 3}, {2, -2, 3}, {2, 2, 3}, {-2, 2, 3}}));
    // Four points: the second ring, not the three-point third.
    EXPECT_EQ(outline->foot_ring.size(), 4u);
    // Neither a damaged basement, a type without one, nor a missing definition gives an outline.
    for (const char* none : {"UNITS/ONE.def", "UNITS/NAN.def", "UNITS/JUNK.def", "UNITS/BARE.def", "UNITS/ABSENT.def"})
        EXPECT_FALSE(load_base_outline(a, none)) << none;
}

TEST(Bases, BasesOfAMission) {
    const Install install;
    Assembly a = install.assembly();
    // Flat ground at height 1 over 0 to 40, so draped outline points lie at 1.
    const BaseTerrain t = base_terrain(land(4, 10.0f, [](float, float) { return 1.0f; }));
    formats::MissionData mission;
    auto object = [](std::uint32_t kind, std::string type, glm::vec3 at) {
        formats::MissionObject o;
        o.kind = kind;
        o.type_name = std::move(type);
        o.position = at;
        return o;
    };
    // A mission without objects gives no bases.
    EXPECT_TRUE(building_bases(a, mission, t).empty());
    // Two of the five give a base, the third and the last. The first has no basement, the second
    // is not of kind 0, and the fourth has a NaN position. Results keep the mission's order.
    mission.objects = {object(0, "UNITS/BARE.def", {5, 5, 0}), object(1, "UNITS/BASED.def", {10, 10, 0}),
                       object(0, "UNITS/BASED.def", {20, 20, 2}), object(0, "UNITS/BASED.def", {NAN, 20, 2}),
                       object(0, "UNITS/BASED.def", {30, 10, 0})};
    const auto bases = building_bases(a, mission, t);
    ASSERT_EQ(bases.size(), 2u);
    // The foot's corner (-4, -4) moved to (20, 20) is (16, 16), and moved to (30, 10) it is (26,
    // 6). The first base's top ring lies at 3 + 2 = 5.
    EXPECT_EQ(bases[0].outline.front(), glm::vec2(16, 16));
    EXPECT_EQ(bases[1].outline.front(), glm::vec2(26, 6));
    // The top ring keeps its own height, raised by the placement.
    for (const BaseTriangle& tri : bases[0].top)
        for (const BaseVertex& v : tri.corners) EXPECT_TRUE(v.position.z == 1.0f || v.position.z == 5.0f);
}

// Each outline point moves 2 units out along its corner's bisector, then takes the lower of its
// own height and the ground there, less 0.5.
TEST(Bases, OutlineProbesPushCornersOutAndLowerThemToTheGround) {
    const float d = std::sqrt(2.0f);  // 2 units along a diagonal
    struct Case {
        const char* name;
        float ground;  // the landscape's one height over [0, 20] x [0, 20]
        Ring outline;
        Ring probes;
    };
    // The ground is read at the moved point, not at the outline's. In the third case (0, 0) is on
    // the land's edge but its probe is outside, so it keeps 5 - 0.5 = 4.5, while the probe of (10,
    // 10) stays on the land and gets 1 - 0.5. Of two coincident points, each is pushed out by the
    // one real edge it touches: the first 2 units left, the second 2 down.
    const std::vector<Case> cases{
        {"ground above: the outline's own heights",
         20.0f,
         {{5, 5, 5}, {15, 5, 6}, {15, 15, 7}, {5, 15, 8}},
         {{5 - d, 5 - d, 4.5f}, {15 + d, 5 - d, 5.5f}, {15 + d, 15 + d, 6.5f}, {5 - d, 15 + d, 7.5f}}},
        {"ground below: the ground's height",
         1.0f,
         {{5, 5, 5}, {15, 5, 5}, {15, 15, 5}, {5, 15, 5}},
         {{5 - d, 5 - d, 0.5f}, {15 + d, 5 - d, 0.5f}, {15 + d, 15 + d, 0.5f}, {5 - d, 15 + d, 0.5f}}},
        {"off the landscape: the point's own height",
         1.0f,
         {{0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}},
         {{-d, -d, 4.5f}, {10 + d, -d, 4.5f}, {10 + d, 10 + d, 0.5f}, {-d, 10 + d, 4.5f}}},
        {"coincident points: one edge of no length",
         20.0f,
         {{5, 5, 5}, {5, 5, 5}, {15, 5, 5}, {15, 15, 5}, {5, 15, 5}},
         {{3, 5, 4.5f}, {5, 3, 4.5f}, {15 + d, 5 - d, 4.5f}, {15 + d, 15 + d, 4.5f}, {5 - d, 15 + d, 4.5f}}},
        {"empty", 20.0f, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BaseTerrain t = base_terrain(land(2, 10.0f, [&](float, float) { return c.ground; }));
        const Ring probes = probe_base_outline(t, c.outline);
        // Stops here on a wrong count, so the loop can't index past the expected probes.
        ASSERT_EQ(probes.size(), c.probes.size());
        for (std::size_t i = 0; i < probes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(probes[i].x, c.probes[i].x, 1e-5);
            EXPECT_NEAR(probes[i].y, c.probes[i].y, 1e-5);
            EXPECT_NEAR(probes[i].z, c.probes[i].z, 1e-5);
        }
    }
}

}  // namespace
}  // namespace halvore::world
