/*
 * Checks where a building may be placed, and the geometry behind that answer, on a synthetic
 * mission. The site rules run from a table: the play is built anew for a case, its setup may alter
 * it, and check_building_site must give the listed answer. The other tests read a type's base
 * outline and exits by its path, turn outlines into circles and set points on the ground. The
 * fixture's play_ is what the helpers search for the scout and the lab, or give a split
 * navigation.
 */
#include "world/bases/sites.hpp"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "formats/arealmap.hpp"
#include "sim/navigation.hpp"
#include "tests/support/arealmap_writer.hpp"
#include "tests/world/synthetic_game_fixture.hpp"

namespace halvore::world {
namespace {

constexpr std::uint32_t kMine = 0x80000004;
constexpr std::uint32_t kInstitute = 0x80000400;
constexpr std::uint32_t kHangar = 0x80000040;
const std::string kLab = "UNITS\\BUILDINGS\\lab.dat";

// Level open ground far from the hills, the lab and the edges.
constexpr glm::vec3 kOpen{300, 150, 0};

// The members are public because the table's lambdas reach them through a SiteTest&, which
// protected access would not allow from a test's derived class.
class SiteTest : public test_game::SyntheticMission {
public:
    void SetUp() override {
        play_.emplace(build_play());
        // The hangar's definition has no base: a tower.
        play_->construction.schemes = std::vector<formats::BuildScheme>{
            {"Institute", {kLab}}, {"Mine", {"UNITS\\BUILDINGS\\mine.dat"}}, {"Hangar", {"UNITS\\FORTIF\\tower.dat"}}};
    }
    std::uint64_t scout() const {
        for (const auto& [id, robot] : play_->robots)
            if (play_->commander.paths[id] == "UNITS\\UNITS\\AI\\scout.dat") return id;
        // ADD_FAILURE does not stop the test: the caller goes on with id 0, so later failures may
        // only follow from this one.
        ADD_FAILURE() << "no scout";
        return 0;
    }
    std::uint64_t lab() const {
        for (std::uint64_t id = 0; id < play_->commander.paths.size(); ++id)
            if (play_->commander.paths[id] == kLab) return id;
        ADD_FAILURE() << "no lab";
        return 0;
    }
    // Two walkable halves split at x = 280 with no link between them.
    void split_navigation() {
        test::ArealMapFixture map{.columns = 2, .rows = 1};
        // x0 = 0 gives the half from 0 to 280 with its centre at (140, 256), x0 = 280 the half
        // from 280 to 512 with its centre at (396, 256). kOpen, at x = 300, lies in the second.
        for (const float x0 : {0.0f, 280.0f}) {
            const float x1 = x0 == 0 ? 280.0f : 512.0f;
            map.areals.push_back({.vertices = {{x0, 0, 0}, {x1, 0, 0}, {x1, 512, 0}, {x0, 512, 0}},
                                  .links = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}},
                                  .centre = {(x0 + x1) / 2, 256},
                                  .walkable = 1});
        }
        map.cells = {{0, 1}, {0, 1}};
        const auto bytes = test::write_land_map(map);
        auto areal = formats::read_areal_map(bytes, "split");
        // A failed ASSERT leaves only this helper; the calling test would go on with the
        // navigation it had.
        ASSERT_TRUE(areal);
        play_->navigation = std::make_shared<const sim::Navigation>(sim::build_navigation(std::move(*areal)));
    }
    std::optional<Play> play_;
};

struct SiteCase {
    const char* name;
    std::uint32_t kind;
    glm::vec3 at;
    std::function<void(SiteTest&)> setup;
    bool with_route_passes;  // the answer with the route flag
};

TEST_F(SiteTest, EachRefusalAndAPass) {
    const auto none = [](SiteTest&) {};
    // Neighbouring cases fix the limits: a found lode 19.9 away passes, one at 20 does not. In the
    // first mine case the near lode is not found and the found one is about 206 away, so neither
    // serves. At (285, 120) it is the lab that refuses, since deleting it or marking it dead lets
    // the same spot pass.
    const std::vector<SiteCase> cases = {
        {"open ground", kInstitute, kOpen, none, true},
        {"mine without a found lode", kMine, kOpen,
         [](SiteTest& t) { t.play_->commander.lodes = {{kOpen + glm::vec3(5, 0, 0), false}, {{100, 100, 0}, true}}; },
         false},
        {"mine at 19.9 from a found lode", kMine, kOpen,
         [](SiteTest& t) { t.play_->commander.lodes = {{kOpen + glm::vec3(19.9f, 0, 0), true}}; }, true},
        {"mine at 20 from a found lode", kMine, kOpen,
         [](SiteTest& t) { t.play_->commander.lodes = {{kOpen + glm::vec3(20, 0, 0), true}}; }, false},
        {"slope of the hill", kInstitute, {400, 320, 0}, none, false},
        {"no base outline", kHangar, kOpen, none, false},
        {"no route for the builder", kInstitute, kOpen, [](SiteTest& t) { t.split_navigation(); }, false},
        {"another building", kInstitute, {285, 120, 0}, none, false},
        {"beside a deleted building", kInstitute, {285, 120, 0},
         [](SiteTest& t) { t.play_->deleted[t.lab()] = true; }, true},
        {"beside a dead building", kInstitute, {285, 120, 0},
         [](SiteTest& t) { t.play_->battle.combat.targets[t.lab()].alive = false; }, true},
        {"off the map", kInstitute, {300, 15, 0}, none, false},
        {"inside the map", kInstitute, {300, 30, 0}, none, true},
        {"kind without a build list entry", 0x80000010, kOpen, none, false},
    };
    for (const SiteCase& c : cases) {
        // Starts from a fresh play, since one case's lodes, deletions or split navigation would
        // otherwise carry into the next.
        SetUp();
        c.setup(*this);
        EXPECT_EQ(check_building_site(*play_, 1, scout(), c.kind, c.at, 0.0f), c.with_route_passes) << c.name;
    }
    // Without the route flag the split map no longer matters.
    SetUp();
    split_navigation();
    EXPECT_TRUE(check_building_site(*play_, 0, scout(), kInstitute, kOpen, 0.0f));
}

TEST_F(SiteTest, OutlinesAndExitsAreReadOncePerPathWhateverItsCase) {
    const PlanOutline outline = base_outline_for_type(*play_, kLab);
    ASSERT_EQ(outline.inner.size(), 4u);
    ASSERT_EQ(outline.outer.size(), 4u);
    EXPECT_EQ(outline.outer[0], glm::vec3(-10, -8, -1));
    const auto exits = building_exits(*play_, "units\\buildings\\LAB.dat");
    ASSERT_TRUE(exits);
    ASSERT_EQ(exits->size(), 1u);  // the door's outer point alone carries the exit flag
    EXPECT_NEAR((*exits)[0].y, -11.0f, 1e-4f);
    // One entry each, though the path was asked for in two spellings. Counted before the tower's
    // path is looked up.
    EXPECT_EQ(play_->construction.plans.size(), 1u);
    EXPECT_EQ(play_->construction.exits.size(), 1u);
    EXPECT_FALSE(building_exits(*play_, "UNITS\\FORTIF\\tower.dat"));  // no hallway
    EXPECT_TRUE(base_outline_for_type(*play_, "UNITS\\FORTIF\\tower.dat").inner.empty());

    const auto circle = placed_building_circle(*play_, lab());
    ASSERT_TRUE(circle);
    EXPECT_NEAR(circle->radius, std::sqrt(100.0f + 64.0f) + kPlacedMargin, 1e-4f);
    EXPECT_FALSE(placed_building_circle(*play_, scout()));
}

TEST(SiteGeometry, FootprintCircleTurnsItsCentreAndPointsLeaveOutHoles) {
    const PlanOutline outline{{}, {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}}};
    // The quarter turn takes the box centre (2, 1) to (-1, 2), and adding the place (10, 20) gives
    // (9, 22). A corner is sqrt(5) from that centre, so with the margin of 5 the radius is about
    // 7.24.
    const auto circle = footprint_circle(outline, {10, 20, 3}, 1.5707963f, 5);
    ASSERT_TRUE(circle);
    EXPECT_NEAR(circle->centre.x, 9.0f, 1e-5f);  // the box centre (2, 1) turned a quarter
    EXPECT_NEAR(circle->centre.y, 22.0f, 1e-5f);
    EXPECT_EQ(circle->centre.z, 3.0f);
    EXPECT_NEAR(circle->radius, std::sqrt(5.0f) + 5, 1e-5f);
    EXPECT_FALSE(footprint_circle({}, {0, 0, 0}, 0, 5));
}

TEST_F(SiteTest, PointsOverNoGroundAreLeftOut) {
    const std::vector<glm::vec3> points = {{0, 0, 0}, {5000, 0, 0}, {10, 0, 0}};
    // The points land at x = 300, 5300 and 310. The middle one is dropped and the others keep
    // their order, so index 1 holds the third point.
    const auto placed = place_points_on_ground(points, {300, 150}, 0.0f, play_->ground);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[1].x, 310.0f);
}

}  // namespace
}  // namespace halvore::world
