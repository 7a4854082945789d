// Outlines that buildings and construction sites leave in the navigation, on the synthetic install.
#include "world/play/capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "sim/ground.hpp"
#include "world/play/hallways.hpp"
#include "world/play/play.hpp"

namespace halvore::world {
namespace {

constexpr std::uint64_t kHq = 3;

// The synthetic mission is loaded once and the same Play serves each test of the suite, so a test
// must undo what it changes; TearDown clears the construction spheres and nothing else.
class Outlines : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        const auto game = test::make_synthetic_install(dir_->path() / "game");
        const auto folder = game / test::kSyntheticMission;
        auto mission = formats::read_mission_file(test::read_file_bytes(folder / "data.tma"), "data.tma");
        ASSERT_TRUE(mission);
        auto play = play_from_mission(game, *mission, folder / "data.tma", {}, {});
        // Both the result and the pointer inside it are tested before the Play is moved out of
        // them.
        ASSERT_TRUE(play && *play);
        play_ = new Play(std::move(**play));
    }
    static void TearDownTestSuite() {
        delete play_;
        delete dir_;
        play_ = nullptr;
        dir_ = nullptr;
    }
    void TearDown() override { play_->construction.spheres.clear(); }

    static inline test::TempDir* dir_ = nullptr;
    static inline Play* play_ = nullptr;
};

// 0.9238795 is the cosine of 22.5 degrees, so dividing by it puts the octagon's sides, not its
// corners, at the radius; 20 is then added to the corner distance. A radius of 12 gives 12.99 + 20
// = 32.99. The points run from +x through +y, and the tests compare them in that order.
std::vector<glm::vec2> octagon(glm::vec3 centre, float radius) {
    const float r = radius / 0.9238795f + 20.0f;
    const float h = std::sqrt(0.5f);
    return {{centre.x + r, centre.y},     {centre.x + r * h, centre.y + r * h},  {centre.x, centre.y + r},
            {centre.x - r * h, centre.y + r * h}, {centre.x - r, centre.y}, {centre.x - r * h, centre.y - r * h},
            {centre.x, centre.y - r},     {centre.x + r * h, centre.y - r * h}};
}

// A site's latest decided phase, looking back from the current one, picks its outline.
TEST_F(Outlines, AConstructionSiteOutlineFollowsItsPhases) {
    Play& play = *play_;
    const std::vector<glm::vec2> placed = object_outline(play, kHq);
    // An empty placed outline could not be told from the cases that expect no points.
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(placed, play.statics.buildings.at(kHq).points);

    const glm::vec3 centre{150, 250, 3};
    const std::vector<glm::vec2> ring = octagon(centre, 12.0f);
    struct Case {
        PhaseList list;
        std::uint64_t phase;
        std::vector<glm::vec2> outline;
    };
    const std::vector<Case> cases = {
        {PhaseList::NewBuilding, 0, {}},    // stage 0
        {PhaseList::NewBuilding, 1, {}},    // undecided: back to phase 0
        {PhaseList::NewBuilding, 2, ring},  // stage 2
        {PhaseList::NewBuilding, 4, ring},  // back to phase 2
        {PhaseList::NewBuilding, 5, ring},  // every phase run
        {PhaseList::NewBuilding, 40, ring},
        {PhaseList::Upgrade, 0, placed},  // nothing decided: the placed outline
        {PhaseList::Upgrade, 1, ring},
        {PhaseList::Upgraded, 1, ring},
    };
    for (const Case& c : cases) {
        // One sphere over the HQ replaces the list in each round, so the cases do not affect each
        // other. The phase may lie past the end of the list, as 40 does, and then the whole list
        // counts as run.
        play.construction.spheres = {ConstructionSphere{.target = kHq, .centre = centre, .radius = 12.0f, .phases = c.list,
                                                        .phase = c.phase}};
        EXPECT_EQ(object_outline(play, kHq), c.outline) << static_cast<int>(c.list) << " " << c.phase;
    }
    EXPECT_EQ(ring.front(), glm::vec2(centre.x + 12.0f / 0.9238795f + 20.0f, centre.y));

    // A sphere over another building changes nothing here.
    play.construction.spheres = {ConstructionSphere{.target = kHq + 1, .centre = centre, .radius = 12.0f}};
    EXPECT_EQ(object_outline(play, kHq), placed);
}

TEST_F(Outlines, RefreshingTakesTheSitesStateAndRecutsTheNavigation) {
    Play& play = *play_;
    ASSERT_TRUE(play.navigation);
    const std::size_t cut = play.navigation->outlines.size();
    ASSERT_EQ(play.statics.buildings.at(kHq).state, 1u);

    play.construction.spheres = {ConstructionSphere{.target = kHq, .centre = {150, 250, 0}, .radius = 10.0f}};
    // This call writes the site's state and points into statics and cuts the navigation again. A
    // site at phase 0 has no points, so one outline fewer is cut; at phase 2 the octagon's 8
    // points bring the count back.
    refresh_object_outlines(play);
    EXPECT_EQ(play.statics.buildings.at(kHq).state, 0u);
    EXPECT_TRUE(play.statics.buildings.at(kHq).points.empty());
    EXPECT_EQ(play.navigation->outlines.size(), cut - 1);

    play.construction.spheres[0].phase = 2;
    refresh_object_outlines(play);
    EXPECT_EQ(play.statics.buildings.at(kHq).state, 2u);
    EXPECT_EQ(play.statics.buildings.at(kHq).points.size(), 8u);
    EXPECT_EQ(play.navigation->outlines.size(), cut);

    // Without the sphere the HQ counts as placed again. The refresh brings statics and navigation
    // back for the other tests on this Play, since TearDown does not run one.
    play.construction.spheres.clear();
    refresh_object_outlines(play);
    EXPECT_EQ(play.statics.buildings.at(kHq).state, 1u);
    EXPECT_EQ(play.statics.buildings.at(kHq).points, object_outline(play, kHq));
}

// The HQ's hallway has its capture point at its centre; the cached graph is left without one for a
// while.
TEST_F(Outlines, CaptureAreasGiveTheGroundedOutlineTheCapturePointAndWhetherFinished) {
    Play& play = *play_;
    const std::uint64_t hq[] = {kHq};
    auto& cache = play.construction.ways.hall_ways;
    const auto kept = hallway_of_object(play, kHq)->hallway;
    const auto entry = std::find_if(cache.begin(), cache.end(), [&](const auto& e) { return e.second == kept; });
    ASSERT_NE(entry, cache.end());
    // A copy, because kept points at the hallway in the cache: clearing the bit there would change
    // that one too, and nothing would be left to put back.
    auto unmarked = std::make_shared<formats::HallWay>(*kept);
    for (formats::Vertex& v : unmarked->vertices) v.flags &= ~0x40u;
    entry->second = unmarked;
    const auto plain = capture_areas(play, hq);
    // Put back before the first ASSERT on the result, because a failed ASSERT leaves the test and
    // the shared cache would stay unmarked.
    entry->second = kept;
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_FALSE(plain[0].capture_point);
    EXPECT_EQ(plain[0].logical_id, play.units[kHq].logical_id);
    EXPECT_TRUE(plain[0].finished);
    const std::vector<glm::vec2> outline = object_outline(play, kHq);
    // There may be fewer points than in the outline, since those kept are where the navigation is
    // open. Each has the height of the ground under it, or 0 where there is none.
    EXPECT_LE(plain[0].points.size(), outline.size());
    EXPECT_FALSE(plain[0].points.empty());
    for (const glm::vec3 p : plain[0].points) {
        EXPECT_TRUE(sim::areal_open_at(*play.navigation, p.x, p.y));
        const auto under = sim::ground_contact(play.ground, p.x, p.y, 100000.0f);
        EXPECT_FLOAT_EQ(p.z, under ? under->point.z : 0.0f);
    }

    ASSERT_TRUE(kept->vertices[2].flags & 0x40);
    play.construction.spheres = {ConstructionSphere{.target = kHq, .centre = {150, 250, 0}, .radius = 10.0f}};
    // The vertex with bit 0x40 gives the capture point, compared here with the vertices of the
    // HQ's own hallway. An unfinished site has one too, even while its outline is empty.
    const auto marked = capture_areas(play, hq);
    ASSERT_TRUE(marked[0].capture_point);
    EXPECT_EQ(*marked[0].capture_point, hallway_of_object(play, kHq)->vertices[2].point);
    EXPECT_FALSE(marked[0].finished);
    EXPECT_TRUE(marked[0].points.empty()) << "a site of state 0 leaves no outline";

    // A building that is neither a site nor placed: no area points, no hallway.
    const std::uint64_t robot[] = {play.robots.front().first};
    const auto none = capture_areas(play, robot);
    EXPECT_TRUE(none[0].points.empty());
    EXPECT_FALSE(none[0].capture_point);
}

TEST(NearestPointOnNode, OnlyPresentPointsOfTheNodeCountAndTiesKeepTheFirst) {
    // The third value is the node, so points 0, 2 and 3 belong to node 1. Poses are matched by
    // index and there are four of them, so point 4, the one on node 3, has no pose.
    const std::vector<PartPoint> points = {{{}, 0, 1}, {{}, 0, 2}, {{}, 0, 1}, {{}, 0, 1}, {{}, 0, 3}};
    const std::vector<PosedPoint> posed = {{true, {5, 0, 0}}, {true, {0, 0, 0}}, {true, {1, 0, 0}},
                                           {true, {-1, 0, 0}}};
    struct Case {
        std::uint32_t node;
        glm::vec3 at;
        std::optional<std::size_t> found;
    };
    const Case cases[] = {
        {1, {0, 0, 0}, 2},       // 2 and 3 tie: the first stays
        {1, {-0.9f, 0, 0}, 3},   // strictly nearer
        {1, {0, 0, 9}, 2},       // a tie above the points too
        {2, {9, 9, 9}, 1},
        {3, {0, 0, 0}, std::nullopt},  // beyond the posed points
        {7, {0, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(nearest_point_on_node(points, posed, c.node, c.at), c.found) << c.node;
    std::vector<PosedPoint> absent = posed;
    // With 2 and 3 absent, point 0 is taken although it lies 5 away and they lie 1 away.
    absent[2].present = absent[3].present = false;
    EXPECT_EQ(nearest_point_on_node(points, absent, 1, {0, 0, 0}), 0u) << "the one present point of the node";
}

}  // namespace
}  // namespace halvore::world
