#include "world/play/walk.hpp"

#include <variant>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play.hpp"

namespace halvore::world {
namespace {

class Walking : public test_game::SyntheticMission {
protected:
    void SetUp() override {
        play_ = build_play();
        for (std::size_t i = 0; i < play_.robots.size(); ++i)
            if (play_.robots[i].first < play_.units.size() && play_.units[play_.robots[i].first].logical_id == 2) scout_ = i;
        for (std::uint64_t id = 0; id < play_.units.size(); ++id)
            if (play_.units[id].logical_id == 10) hq_ = id;
    }
    Robot& scout() { return play_.robots[scout_].second; }
    Play play_;
    std::size_t scout_ = 0;
    std::uint64_t hq_ = 0;
};

TEST_F(Walking, ARobotOrderedToAPointGetsARouteThatEndsThere) {
    ASSERT_TRUE(play_.navigation);
    const glm::vec3 goal(300, 280, 0);
    walk_toward_goal(play_, scout_, sim::walk::To{goal, 1.0f});
    EXPECT_FALSE(scout().walk_refused);
    ASSERT_FALSE(scout().trail.places.empty());
    const glm::vec3 last = scout().trail.places.back().position;
    EXPECT_LT(glm::length(glm::vec2(last) - glm::vec2(goal)), 1.0f);
    EXPECT_GE(scout().trail.speed, 2.0f);
}

TEST_F(Walking, ARobotWalksIntoABuildingsInteriorAndOutAgain) {
    const auto context = walk_context(play_, scout());
    ASSERT_TRUE(context);
    const auto hq = std::find(context->buildings.begin(), context->buildings.end(), hq_);
    ASSERT_NE(hq, context->buildings.end()) << "the HQ's hallway is placed in the world";
    const auto& graph = context->hallways[static_cast<std::size_t>(hq - context->buildings.begin())];
    ASSERT_FALSE(graph.points.empty());
    const glm::vec3 inside = graph.points.back();

    walk_toward_goal(play_, scout_, sim::walk::Inside{10, inside, 1.0f});
    EXPECT_FALSE(scout().walk_refused);
    ASSERT_FALSE(scout().trail.places.empty());
    const auto& end = scout().trail.places.back();
    ASSERT_TRUE(end.on) << "the route ends on the HQ's hallway";
    EXPECT_EQ(end.on->first, hq_);

    // Standing inside at that point, it walks back out onto open ground.
    scout().walker.body.position = inside;
    scout().trail.on = end.on;
    walk_toward_goal(play_, scout_, sim::walk::To{{300, 280, 0}, 1.0f});
    EXPECT_FALSE(scout().walk_refused);
    ASSERT_FALSE(scout().trail.places.empty());
    EXPECT_FALSE(scout().trail.places.back().on);
}

TEST_F(Walking, AnInsideGoalNamingNoBuildingWalksStraightThereLevelled) {
    walk_toward_goal(play_, scout_, sim::walk::Inside{777, {250, 250, 5}, 1.0f});
    ASSERT_EQ(scout().trail.places.size(), 1u);
    EXPECT_TRUE(scout().trail.places.front().level);
}

TEST(PassableLinks, FirstEndsAlwaysSecondEndsOnlyForFlyers) {
    std::vector<formats::Link> links(3);
    links[0] = {1, 2, {0, -1, 0, 0, 0, 0, 0, 0}};
    links[1] = {3, 4, {0, 0, 0, 0, 0, 1, 0, 0}};
    links[2] = {5, 6, {}};
    using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    EXPECT_EQ(collect_passable_links(links, false), (Pairs{{1, 2}}));
    EXPECT_EQ(collect_passable_links(links, true), (Pairs{{1, 2}, {3, 4}}));
}

}  // namespace
}  // namespace halvore::world
