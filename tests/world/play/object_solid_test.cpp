// A standing object's solid built again from the world: the faces come from its target's parts,
// its mass and presence stay, and robots and ids without a target are left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play.hpp"
#include "world/play/play_solids.hpp"
#include "world/play/readings.hpp"

namespace halvore::world {
namespace {

constexpr std::string_view kTowerMission = test::kSyntheticTowerMission;
// Index of the building in ground.standing; rebuild_object_solid takes the same number as the
// object's id.
constexpr std::uint64_t kHq = 3;

class ObjectSolid : public test_game::SyntheticGame {
protected:
    // Reads the mission anew on each call, so a test may change its Play freely. The ASSERT macros
    // need a void function, hence EXPECT here; when no world comes back the caller gets an empty
    // Play, and its own ASSERT on the list sizes ends the test.
    static Play build() {
        const auto folder = game_ / kTowerMission;
        auto mission = formats::read_mission_file(test::read_file_bytes(folder / "data.tma"), "data.tma");
        EXPECT_TRUE(mission);
        auto play = play_from_mission(game_, *mission, folder / "data.tma", {}, {});
        EXPECT_TRUE(play && *play) << (play ? "" : play.error().report());
        return play && *play ? std::move(**play) : Play{};
    }
};

TEST_F(ObjectSolid, ABuildingIsRebuiltFromItsTargetAndKeepsItsMassAndPresence) {
    Play play = build();
    ASSERT_LT(kHq, play.ground.standing.size());
    // A copy, not a reference, so it still holds the mission's solid after the standing one is
    // emptied.
    const sim::Solid built = play.ground.standing[kHq];
    ASSERT_FALSE(built.faces.empty());
    sim::Solid& standing = play.ground.standing[kHq];
    standing.faces.clear();
    standing.nodes.clear();
    // Mass is overwritten and presence flipped, so a rebuild that took either from the world again
    // would fail the checks below.
    standing.mass = 123.5f;
    standing.present = !built.present;
    rebuild_object_solid(play, kHq);
    EXPECT_EQ(standing.faces.size(), built.faces.size());
    EXPECT_EQ(standing.nodes.size(), built.nodes.size());
    EXPECT_EQ(standing.ground, built.ground);
    EXPECT_EQ(standing.mass, 123.5f);
    EXPECT_EQ(standing.present, !built.present);
}

TEST_F(ObjectSolid, RobotsAndIdsWithoutATargetChangeNothing) {
    Play play = build();
    ASSERT_FALSE(play.robots.empty());
    const std::uint64_t robot = play.robots.front().first;
    ASSERT_LT(robot, play.ground.standing.size());
    play.ground.standing[robot].faces.clear();
    rebuild_object_solid(play, robot);
    EXPECT_TRUE(play.ground.standing[robot].faces.empty());
    const auto count = play.ground.standing.size();
    // targets.size() is the first id past the end; the largest 64-bit value would wrap to 0 in a
    // bound check written as id + 1.
    rebuild_object_solid(play, play.battle.combat.targets.size());
    rebuild_object_solid(play, ~std::uint64_t{0});
    EXPECT_EQ(play.ground.standing.size(), count);
}

TEST_F(ObjectSolid, TheRobotsIdsAnswerAsAWalkOverTheRobotsAppendedSinceToo) {
    Play play = build();
    ASSERT_FALSE(play.robots.empty());
    // Taken before the robots below are appended, so holds must also look at the rows play.robots
    // gains afterwards.
    const RobotIds ids(play);
    const auto walk = [&](std::uint64_t id) {
        return std::any_of(play.robots.begin(), play.robots.end(), [&](const auto& r) { return r.first == id; });
    };
    // Robots appended after the table: one with a building's id, one beyond the units.
    play.robots.emplace_back(kHq, play.robots.front().second);
    play.robots.emplace_back(play.units.size() + 5, play.robots.front().second);
    const std::uint64_t far = play.units.size() + 5;
    // Runs past units.size() + 5, so ids on both sides of the far robot are compared too.
    for (std::uint64_t id = 0; id < play.units.size() + 8; ++id) EXPECT_EQ(ids.holds(play, id), walk(id)) << id;
    EXPECT_TRUE(ids.holds(play, kHq));
    EXPECT_TRUE(ids.holds(play, far));
    EXPECT_FALSE(ids.holds(play, ~std::uint64_t{0}));
    // The building's id is now listed as a robot's, so the rebuild that works in the first test
    // must leave the emptied faces alone.
    play.ground.standing[kHq].faces.clear();
    rebuild_object_solid(play, kHq, ids);
    EXPECT_TRUE(play.ground.standing[kHq].faces.empty());
    // A list that shrank is walked whole.
    play.robots.erase(play.robots.begin() + 1, play.robots.end());
    // One robot is left, so ids that came only from erased rows must answer false again.
    for (std::uint64_t id = 0; id < play.units.size() + 8; ++id) EXPECT_EQ(ids.holds(play, id), walk(id)) << id;
}

}  // namespace
}  // namespace halvore::world
