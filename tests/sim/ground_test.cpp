#include "sim/ground.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <random>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/sim/ground_fixture.hpp"

namespace halvore::sim {
namespace {

using test::heightfield;

// z = 0.5 x over [0, 40] x [0, 40], four quads a side of 10.
Ground slope() {
    return build_ground(heightfield(4, 10.0f, [](float x, float) { return 0.5f * x; }));
}

Solid box_solid(glm::vec3 lo, glm::vec3 hi) {
    // The top face only, as two triangles, plus a wall facing -x for the sweep tests to come.
    Solid s;
    s.ground = s.present = true;
    s.centre = (lo + hi) * 0.5f;
    s.radius = glm::length(hi - lo) * 0.5f;
    auto face = [](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        SolidFace f;
        f.a = a;
        f.b = b;
        f.c = c;
        f.normal = glm::normalize(glm::cross(b - a, c - a));
        return f;
    };
    s.faces.push_back(face({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}));
    s.faces.push_back(face({lo.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}));
    s.faces[0].links = {kNoFaceLink, kNoFaceLink, 1};
    s.faces[1].links = {0, kNoFaceLink, kNoFaceLink};
    SolidNode node;
    node.centre = s.centre;
    node.radius = s.radius;
    node.faces = {0, 2};
    s.nodes.push_back(node);
    return s;
}

TEST(GroundModel, GridFromTheGridWordsAndDegenerateLandscapes) {
    const Ground g = slope();
    EXPECT_EQ(g.columns, 4u);
    EXPECT_EQ(g.rows, 4u);
    EXPECT_EQ(g.cell_size, glm::vec2(10.0f, 10.0f));
    EXPECT_EQ(cell_at(g, {15.0f, 25.0f}), 2u * 4 + 1);
    EXPECT_FALSE(cell_at(g, {40.0f, 5.0f}));  // the greatest x maps to column 4
    EXPECT_FALSE(cell_at(g, {-0.1f, 5.0f}));
    EXPECT_FALSE(cell_at(g, {NAN, 5.0f}));
    // A triangle whose rectangle ends on a cell boundary is listed in the next cell too.
    const auto& cell_1 = g.land_cells[1];
    EXPECT_NE(std::find(cell_1.begin(), cell_1.end(), 0u), cell_1.end());

    auto flat = heightfield(2, 5.0f, [](float, float) { return 3.0f; });
    flat.grid_columns = flat.grid_rows = 0;
    const Ground one = build_ground(flat);
    EXPECT_EQ(one.columns, 1u);
    EXPECT_EQ(one.cell_size, glm::vec2(10.0f, 10.0f));

    const Ground empty = build_ground(formats::Landscape{});
    EXPECT_EQ(empty.origin.x, std::numeric_limits<float>::max());
    EXPECT_EQ(empty.cell_size, glm::vec2(1.0f, 1.0f));
    EXPECT_FALSE(cell_at(empty, {0.0f, 0.0f}));
    EXPECT_FALSE(ground_contact(empty, 0, 0, 100));
}

TEST(GroundModel, WaterFacesAndBrokenTriangles) {
    auto land = heightfield(2, 10.0f, [](float, float) { return 1.0f; },
                            [](float x, float) { return x < 10 ? formats::kWaterFace : 0u; });
    land.triangles[7].corners[2] = 9999;  // beyond the positions: left out of the grids
    const Ground g = build_ground(land);
    for (const auto& cell : g.land_cells)
        for (auto t : cell) EXPECT_FALSE(g.landscape.triangles[t].flags & formats::kWaterFace);
    for (const auto& cell : g.water_cells)
        for (auto t : cell) EXPECT_TRUE(g.landscape.triangles[t].flags & formats::kWaterFace);
    for (const auto& cell : g.land_cells) EXPECT_EQ(std::count(cell.begin(), cell.end(), 7u), 0);
    EXPECT_EQ(first_water_level(g.landscape), 1.0f);
    EXPECT_EQ(first_water_level(slope().landscape), -1.0f);
}

TEST(GroundQueries, ContactOnTheSlopeIsTheHighestSurfaceBelow) {
    const Ground g = slope();
    const auto hit = ground_contact(g, 12.0f, 7.0f, 100.0f);
    ASSERT_TRUE(hit && hit->face);
    EXPECT_FLOAT_EQ(hit->point.z, 6.0f);
    EXPECT_NEAR(hit->normal.x, -0.4472136f, 1e-6f);
    EXPECT_FALSE(ground_contact(g, 12.0f, 7.0f, 5.9f));
    EXPECT_FLOAT_EQ(foot_height(g, 12.0f, 7.0f).value(), 6.0f);
    EXPECT_FLOAT_EQ(ground_levels_at(g, 12.0f, 7.0f).value(), 6.0f);
}

TEST(GroundQueries, CutFloorReplacesTheTerrainInsideTheOutline) {
    Ground g = slope();
    // A raised floor at z 30 over [10, 20] x [10, 20].
    add_cut(g, bounded_outline({{10, 10}, {20, 10}, {20, 20}, {10, 20}},
                               {{glm::vec3(10, 10, 30), glm::vec3(20, 10, 30), glm::vec3(20, 20, 30)},
                                {glm::vec3(10, 10, 30), glm::vec3(20, 20, 30), glm::vec3(10, 20, 30)}}));
    const auto inside = ground_contact(g, 15.0f, 15.0f, 100.0f);
    ASSERT_TRUE(inside);
    EXPECT_FALSE(inside->face);
    EXPECT_FALSE(inside->solid);
    EXPECT_EQ(inside->point.z, 30.0f);
    EXPECT_EQ(inside->normal, glm::vec3(0, 0, 1));
    // Below the floor the terrain does not answer inside the cut.
    EXPECT_FALSE(ground_contact(g, 15.0f, 15.0f, 20.0f));
    EXPECT_EQ(foot_height(g, 15.0f, 15.0f), 30.0f);
    // A ray from above meets the floor, not the slope beneath it.
    const auto ray = ray_hit_ground(g, {15, 15, 100}, {15, 15, -100});
    ASSERT_TRUE(ray);
    EXPECT_FALSE(ray->face);
    EXPECT_FLOAT_EQ(ray->point.z, 30.0f);
    EXPECT_FLOAT_EQ(ray->distance_sq, 70.0f * 70.0f);
    // Containment: the bounding rectangle is not enough, and an edge on the line counts once.
    const Cut tri = bounded_outline({{0, 0}, {10, 0}, {0, 10}}, {});
    EXPECT_TRUE(cut_contains(tri, {1, 1}));
    EXPECT_FALSE(cut_contains(tri, {9, 9}));
    EXPECT_FALSE(cut_contains(bounded_outline({}, {}), {0, 0}));
}

TEST(GroundQueries, StandingSolidWinsATieWithTheTerrain) {
    Ground g = build_ground(heightfield(2, 10.0f, [](float, float) { return 5.0f; }));
    add_standing(g, box_solid({4, 4, 0}, {8, 8, 5}));
    const auto tie = ground_contact(g, 6.0f, 6.0f, 10.0f);
    ASSERT_TRUE(tie && tie->solid);
    EXPECT_EQ(tie->solid->first, 0u);
    g.standing[0] = box_solid({4, 4, 0}, {8, 8, 7});
    refile_standing(g, 0);
    const auto top = ground_contact(g, 6.0f, 6.0f, 10.0f);
    ASSERT_TRUE(top && top->solid);
    EXPECT_EQ(top->point.z, 7.0f);
    // 0.4 beyond the top's edge still stands on it; 0.6 beyond does not.
    EXPECT_EQ(ground_contact(g, 8.4f, 6.0f, 10.0f)->point.z, 7.0f);
    EXPECT_EQ(ground_contact(g, 8.6f, 6.0f, 10.0f)->point.z, 5.0f);
    // A solid whose radius + 0.5 is negative reaches no point, not even its centre.
    g.standing[0].radius = -3.0f;
    refile_standing(g, 0);
    EXPECT_EQ(ground_contact(g, 6.0f, 6.0f, 10.0f)->point.z, 5.0f);
    g.standing[0].radius = 3.0f;
    refile_standing(g, 0);
    // Beyond the grid only the solids give levels; the same reach holds there.
    add_standing(g, box_solid({30, 4, 0}, {34, 8, 7}));
    EXPECT_EQ(ground_levels_at(g, 32.0f, 6.0f), 7.0f);
    g.standing[1].radius = -3.0f;
    refile_standing(g, 1);
    EXPECT_FALSE(ground_levels_at(g, 32.0f, 6.0f));
    remove_standing(g, 1);
    // An absent solid is passed over.
    g.standing[0].present = false;
    EXPECT_EQ(ground_contact(g, 6.0f, 6.0f, 10.0f)->point.z, 5.0f);
}

TEST(GroundQueries, WaterHeightAndLevels) {
    // Sea floor at -4 with a water surface at 0 over the left half.
    auto land = heightfield(2, 10.0f, [](float, float) { return -4.0f; });
    const std::size_t floor_count = land.triangles.size();
    auto water = heightfield(2, 10.0f, [](float, float) { return 0.0f; }, [](float, float) { return formats::kWaterFace; });
    const auto base = static_cast<std::uint16_t>(land.positions.size());
    land.positions.insert(land.positions.end(), water.positions.begin(), water.positions.end());
    for (auto t : water.triangles) {
        for (auto& c : t.corners) c = static_cast<std::uint16_t>(c + base);
        t.links = {formats::kNoLink, formats::kNoLink, formats::kNoLink};
        land.triangles.push_back(t);
    }
    const Ground g = build_ground(land);
    EXPECT_EQ(water_height_at(g, 5, 5, 3.0f), 0.0f);
    EXPECT_FALSE(water_height_at(g, 50, 5, 3.0f));
    // The floor is nearer the landscape's lowest point than the surface.
    EXPECT_EQ(ground_levels_at(g, 5, 5), -4.0f);
    EXPECT_EQ(first_water_level(g.landscape), 0.0f);
    EXPECT_GT(g.landscape.triangles.size(), floor_count);
}

TEST(GroundQueries, SettleContact) {
    const Ground flat = build_ground(heightfield(2, 10.0f, [](float, float) { return 2.0f; }));
    const auto s = settle_contact(flat, std::nullopt, {5, 5, 3}, 1.0f);
    ASSERT_TRUE(s.contact && s.support);
    EXPECT_EQ(s.contact->point.z, 2.0f);
    // With no climb the surface above is never the contact; with enough it is.
    Ground shelf = flat;
    shelf.standing.push_back(box_solid({4, 4, 0}, {8, 8, 5}));
    const auto stay = settle_contact(shelf, std::nullopt, {6, 6, 4}, 0.0f);
    ASSERT_TRUE(stay.contact);
    EXPECT_EQ(stay.contact->point.z, 2.0f);
    const auto climbed = settle_contact(shelf, std::nullopt, {6, 6, 4}, 1.5f);
    ASSERT_TRUE(climbed.contact && climbed.contact->solid);
    EXPECT_EQ(climbed.contact->point.z, 5.0f);
    // With nothing below, the surface above is taken whatever the climb.
    EXPECT_EQ(settle_contact(flat, std::nullopt, {5, 5, 1}, 0.0f).contact->point.z, 2.0f);

    // A face steeper than 80 degrees is the contact but not the support.
    const Ground wall = build_ground(heightfield(2, 10.0f, [](float x, float) { return 10.0f * x; }));
    const auto steep = settle_contact(wall, std::nullopt, {5, 5, 1000}, 0.0f);
    ASSERT_TRUE(steep.contact);
    EXPECT_FALSE(steep.support);
}

TEST(GroundQueries, WalkContactFollowsLinksForAtMostTwentyFourFaces) {
    const Ground g = build_ground(heightfield(20, 1.0f, [](float x, float y) { return 0.1f * x + 0.05f * y; }));
    const auto start = ground_contact(g, 0.3f, 0.2f, 100.0f);
    ASSERT_TRUE(start && start->face);
    const auto near = walk_contact(g, *start, {5.5f, 0.3f, 0});
    ASSERT_TRUE(near && near->face);
    EXPECT_NEAR(near->point.z, 0.55f + 0.015f, 1e-5f);
    EXPECT_EQ(near->face, ground_contact(g, 5.5f, 0.3f, 100.0f)->face);
    // Crossing about 38 faces needs more than the walk may visit.
    EXPECT_FALSE(walk_contact(g, *start, {19.5f, 0.3f, 0}));
    // settle_contact falls back to the nearest-surface queries.
    const auto settled = settle_contact(g, start, {19.5f, 0.3f, 10.0f}, 0.0f);
    ASSERT_TRUE(settled.contact);
    EXPECT_NEAR(settled.contact->point.z, 1.95f + 0.015f, 1e-5f);
    // A last contact whose face does not hold its own point gives nothing; so do broken links.
    Hit bogus = *start;
    bogus.face = 1u << 30;
    EXPECT_FALSE(walk_contact(g, bogus, {1, 1, 0}));
}

TEST(GroundQueries, RaysAcrossTheGrid) {
    const Ground g = slope();
    const auto hit = ray_hit_land(g, {0, 5, 100}, {40, 5, -100});
    ASSERT_TRUE(hit && hit->face);
    // 100 - 5x = 0.5x  =>  x = 100 / 5.5
    EXPECT_NEAR(hit->point.x, 100.0f / 5.5f, 1e-3f);
    EXPECT_NEAR(hit->point.z, 0.5f * hit->point.x, 1e-3f);
    EXPECT_FALSE(ray_hit_land(g, {5, 5, 10}, {5, 5, 10}));
    EXPECT_FALSE(ray_hit_land(g, {5, 5, -10}, {5, 5, 100}));  // from behind
    // Far and odd segments return at once.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(ray_hit_land(g, {-1e30f, 5, 1e29f}, {1e30f, 5, -1e29f}));
    EXPECT_FALSE(ray_hit_land(g, {5, 5, 50}, {1e30f, 1e30f, 50}));
    EXPECT_FALSE(ray_hit_land(g, {NAN, 5, 50}, {5, 5, -50}));
    EXPECT_FALSE(ray_hit_land(g, {-1e30f, -1e30f, 50}, {-1e29f, -1e30f, -50}));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST(GroundQueries, FacesInARectangleClampToTheBorder) {
    const Ground g = slope();
    const auto left = ground_faces_in_rect(g, {-100, 0}, {-50, 0});
    EXPECT_EQ(left, (std::vector<std::size_t>{0, 1}));
    const auto all = ground_faces_in_rect(g, {-1e30f, -1e30f}, {1e30f, 1e30f});
    EXPECT_EQ(all.size(), 32u);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
}

// A ground whose grid was never built (one cell, no lists) is asked like any other.
TEST(GroundQueries, AGroundWithoutCellListsAnswersNothing) {
    const Ground g;
    EXPECT_FALSE(ray_hit_ground(g, {0.5f, 0.5f, 10}, {0.5f, 0.5f, -10}));
    EXPECT_TRUE(ground_faces_in_rect(g, {0, 0}, {1, 1}).empty());
    EXPECT_FALSE(ground_contact(g, 0.5f, 0.5f, 10));
}

TEST(GroundQueries, HugeGridWordsAndCoordinatesStayBounded) {
    auto land = heightfield(2, 1e30f, [](float, float) { return 0.0f; });
    land.grid_columns = 1024;
    land.grid_rows = 1024;
    const Ground g = build_ground(land);
    EXPECT_LE(g.columns * g.rows, formats::kMaxGridCells);
    EXPECT_TRUE(ground_contact(g, 1e30f, 1e30f, 1.0f));
    EXPECT_FALSE(ground_contact(g, NAN, 0, 1.0f));
}

std::string describe(const std::optional<Hit>& h) {
    if (!h) return "none";
    return fmt::format("face {} solid {}:{} point {} {} {} normal {} {} {}", h->face ? static_cast<long long>(*h->face) : -1,
                       h->solid ? static_cast<long long>(h->solid->first) : -1,
                       h->solid ? static_cast<long long>(h->solid->second) : -1, h->point.x, h->point.y, h->point.z,
                       h->normal.x, h->normal.y, h->normal.z);
}

std::string describe(const std::optional<GroundRayHit>& h) {
    if (!h) return "none";
    return fmt::format("face {} point {} {} {} d {} normal {} {} {}", h->face ? static_cast<long long>(*h->face) : -1,
                       h->point.x, h->point.y, h->point.z, h->distance_sq, h->normal.x, h->normal.y, h->normal.z);
}

std::string describe(const std::optional<float>& v) { return v ? fmt::format("{}", *v) : "none"; }

float near_shift(std::mt19937& rng) { return std::uniform_real_distribution<float>(-30.0f, 30.0f)(rng); }

// A copy whose index covers nothing, so that every query scans the whole lists.
Ground scanning(const Ground& g) {
    Ground s = g;
    s.solid_index.filed.clear();
    s.cut_index.filed.clear();
    return s;
}

// Every query of the index against the plain scan, on one ground and many random points.
void expect_index_answers(const Ground& g, std::mt19937& rng, int queries) {
    const Ground scan = scanning(g);
    std::uniform_real_distribution<float> at(-60.0f, 460.0f), height(-20.0f, 60.0f), near(-3.0f, 3.0f);
    for (int q = 0; q < queries; ++q) {
        const glm::vec3 p(at(rng), at(rng), height(rng));
        SCOPED_TRACE(fmt::format("query {} at {} {} {}", q, p.x, p.y, p.z));
        ASSERT_EQ(inside_any_cut(g, p), inside_any_cut(scan, p));
        const auto contact = ground_contact(g, p.x, p.y, p.z);
        ASSERT_EQ(describe(contact), describe(ground_contact(scan, p.x, p.y, p.z)));
        for (const bool above : {false, true})
            ASSERT_EQ(describe(ground_contact_with_cuts(g, p, above)), describe(ground_contact_with_cuts(scan, p, above)));
        ASSERT_EQ(describe(ground_levels_at(g, p.x, p.y)), describe(ground_levels_at(scan, p.x, p.y)));
        ASSERT_EQ(describe(foot_height(g, p.x, p.y)), describe(foot_height(scan, p.x, p.y)));
        const glm::vec3 step = p + glm::vec3(near(rng), near(rng), 0.0f);
        const auto settled = settle_contact(g, contact, step, 2.0f), scanned = settle_contact(scan, contact, step, 2.0f);
        ASSERT_EQ(describe(settled.contact), describe(scanned.contact));
        ASSERT_EQ(describe(settled.support), describe(scanned.support));
        const glm::vec3 to = q % 4 == 0 ? glm::vec3(at(rng), at(rng), height(rng)) : p + glm::vec3(near(rng), near(rng), -40.0f);
        ASSERT_EQ(describe(ray_hit_ground(g, p, to)), describe(ray_hit_ground(scan, p, to)));
        ASSERT_EQ(describe(ray_hit_land(g, to, p)), describe(ray_hit_land(scan, to, p)));
    }
}

TEST(GroundQueries, SolidsInARectangleLeaveOutOnlyThoseKeptApart) {
    // Few solids are gathered by marks read whole, more by the marked words alone, past some
    // thousands by a sort.
    for (const auto& [solids, queries] : {std::pair{300, 2000}, std::pair{2500, 40}, std::pair{4200, 20}}) {
        SCOPED_TRACE(fmt::format("{} solids", solids));
        Ground g = build_ground(heightfield(40, 10.0f, [](float, float) { return 0.0f; }));
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> at(-50.0f, 450.0f), size(0.5f, 30.0f);
        for (int i = 0; i < solids; ++i) {
            const glm::vec3 lo(at(rng), at(rng), 0.0f);
            Solid s = box_solid(lo, lo + glm::vec3(size(rng), size(rng), 3.0f));
            if (i % 23 == 1) s.radius = 600.0f;
            if (i % 29 == 2) s.radius = -0.7f;
            if (i % 31 == 3) s.radius = -0.3f;
            if (i % 37 == 4) s.centre.x = NAN;
            if (i % 41 == 5) s.centre.y = -5e8f;
            add_standing(g, std::move(s));
        }
        std::vector<std::uint32_t> out;
        for (int q = 0; q < queries; ++q) {
            const glm::vec2 lo(at(rng), at(rng)), hi = lo + glm::vec2(size(rng), size(rng)) * 0.3f;
            ASSERT_TRUE(standing_in_rect(g, lo, hi, out));
            ASSERT_TRUE(std::is_sorted(out.begin(), out.end()));
            ASSERT_EQ(std::adjacent_find(out.begin(), out.end()), out.end());
            std::size_t listed = 0;
            for (std::size_t i = 0; i < g.standing.size(); ++i) {
                if (listed < out.size() && out[listed] == i) {
                    ++listed;
                    continue;
                }
                const Solid& s = g.standing[i];
                SCOPED_TRACE(fmt::format("query {} solid {}", q, i));
                ASSERT_TRUE(std::isfinite(s.centre.x) && std::isfinite(s.centre.y) && s.radius >= -0.5f);
                const float apart = (s.radius + 0.5f) * 1.002f + 0.001f;
                const bool on_x = s.centre.x + apart < lo.x || s.centre.x - apart > hi.x;
                const bool on_y = s.centre.y + apart < lo.y || s.centre.y - apart > hi.y;
                ASSERT_TRUE(on_x || on_y);
            }
            ASSERT_EQ(listed, out.size());
        }
        // A rectangle too wide for the cells, an empty one or an index that does not cover the list
        // keeps nothing apart.
        EXPECT_FALSE(standing_in_rect(g, {-100, -100}, {500, 500}, out));
        EXPECT_FALSE(standing_in_rect(g, {10, 10}, {5, 5}, out));
        EXPECT_FALSE(standing_in_rect(scanning(g), {10, 10}, {12, 12}, out));
        EXPECT_TRUE(out.empty());
    }
}

TEST(GroundQueries, IndexedAnswersEqualThoseOfTheScan) {
    // Hills of 40 x 40 quads of 10 with 300 solids and 200 cuts that overlap each other, lie
    // partly or wholly off the map, are as wide as the map, or have NaN or negative bounds.
    Ground g = build_ground(heightfield(40, 10.0f, [](float x, float y) { return 8.0f * std::sin(x * 0.05f) + 0.02f * y; }));
    std::mt19937 rng(20);
    std::uniform_real_distribution<float> at(-50.0f, 450.0f), size(1.0f, 25.0f), lift(-5.0f, 15.0f);
    for (int i = 0; i < 300; ++i) {
        const glm::vec3 lo(at(rng), at(rng), lift(rng));
        const float side = size(rng);
        Solid s = box_solid(lo, lo + glm::vec3(side, side * 0.7f, 4.0f));
        if (i % 37 == 5) s.radius = 400.0f;  // wider than the index's cells allow: listed apart
        if (i % 41 == 7) s.radius = -2.0f;
        if (i % 43 == 9) s.centre.x = NAN;
        if (i % 29 == 3) s.ground = false;
        add_standing(g, std::move(s));
    }
    for (int i = 0; i < 200; ++i) {
        const float x = at(rng), y = at(rng), w = size(rng) * 2, z = lift(rng) + 5;
        std::vector<glm::vec2> outline{{x, y}, {x + w, y}, {x + w * 0.5f, y + w}};
        if (i % 3 == 0) outline = {{x, y}, {x + w, y}, {x + w, y + w}, {x, y + w}};
        // Floor faces that reach beyond the outline: the rays meet them there too.
        const float o = i % 5 == 0 ? 10.0f : 0.0f;
        std::vector<std::array<glm::vec3, 3>> faces{
            {glm::vec3(x - o, y - o, z), glm::vec3(x + w + o, y - o, z), glm::vec3(x + w + o, y + w + o, z + 1)},
            {glm::vec3(x - o, y - o, z), glm::vec3(x + w + o, y + w + o, z + 1), glm::vec3(x - o, y + w + o, z)}};
        if (i % 53 == 1) outline = {{NAN, y}, {x + w, NAN}};
        add_cut(g, bounded_outline(std::move(outline), std::move(faces)));
    }
    expect_index_answers(g, rng, 3000);
    // Moved, replaced and removed entries keep the index right.
    for (int i = 0; i < 40; ++i) {
        const std::size_t k = rng() % g.standing.size();
        g.standing[k].centre += glm::vec3(near_shift(rng), near_shift(rng), 0.0f);
        refile_standing(g, k);
    }
    remove_standing(g, 17);
    remove_cut(g, 4);
    add_standing(g, box_solid({100, 100, 0}, {140, 120, 30}));
    g.cuts[9] = bounded_outline({{200, 200}, {260, 200}, {230, 260}}, g.cuts[9].faces);
    refile_cut(g, 9);
    expect_index_answers(g, rng, 2000);
    // Lists changed behind the index's back are scanned, not half-indexed.
    g.standing.push_back(box_solid({300, 300, 0}, {320, 320, 50}));
    const auto behind = ground_contact(g, 310.0f, 310.0f, 100.0f);
    ASSERT_TRUE(behind && behind->solid);
    EXPECT_EQ(behind->solid->first, g.standing.size() - 1);
    reindex_ground(g);
    expect_index_answers(g, rng, 500);
}

}  // namespace
}  // namespace halvore::sim
