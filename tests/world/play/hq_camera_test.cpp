// The HQ camera in the synthetic mission: its keys move it, the zoom narrows it, it follows the
// command robot and stays over the map; it rests while the game menu is on top.
#include <gtest/gtest.h>

#include <optional>

#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/command_camera.hpp"
#include "world/play/commands.hpp"
#include "world/play/modes.hpp"
#include "world/play/play.hpp"
#include "world/play/views.hpp"

namespace halvore::world {
namespace {

class HqCamera : public test_game::SyntheticGame {
protected:
    void SetUp() override {
        const auto folder = game_ / test::kSyntheticTowerMission;
        auto mission = formats::read_mission_file(test::read_file_bytes(folder / "data.tma"), "data.tma");
        ASSERT_TRUE(mission);
        auto built = play_from_mission(game_, *mission, folder / "data.tma", {}, {});
        ASSERT_TRUE(built && *built) << (built ? "no world" : built.error().report());
        play_.emplace(std::move(**built));
        // The scout is made the player's command robot, big enough to sit in, beside the hero.
        for (std::uint64_t i = 0; i < play_->units.size(); ++i)
            if (play_->units[i].logical_id == 2) scout_ = i;
        Robot& scout = *find_robot(*play_, scout_);
        scout.size_class = 4;
        scout.rig.hq = true;
        const glm::vec3 hero = play_->hero.robot.walker.body.position;
        scout.walker.body.position = glm::vec3(hero.x + 6, hero.y, test::synthetic_ground_height(hero.x + 6, hero.y) + 3);
        ASSERT_TRUE(enter_robot(*play_, scout_));
        ASSERT_TRUE(enter_hq_mode(*play_, scout_));
    }

    // Frames of a 60 Hz window from `from` seconds.
    void frames(int n, double& now) {
        for (int i = 0; i < n; ++i, now += 1.0 / 60.0) update_command_camera(*play_, now, {});
    }

    std::optional<Play> play_;
    std::uint64_t scout_ = 0;
};

TEST_F(HqCamera, FollowsTheCommandRobotThenMovesAndZoomsWithItsKeysInsideTheMap) {
    Play& p = *play_;
    const float limit = command_camera_limit(p.ground);
    ASSERT_GT(limit, 0.0f);
    ASSERT_TRUE(p.command.follows);
    const glm::vec3 robot = p.battle.combat.targets[scout_].position;
    double now = 0;
    frames(300, now);
    // Five seconds on it has glided to look at the robot from its distance.
    const glm::vec3 followed = p.command.position;
    EXPECT_NEAR(followed.x, robot.x, 60.0f);
    EXPECT_NEAR(followed.y, robot.y - p.command.distance * std::sin(p.command.tilt), 60.0f);
    EXPECT_EQ(pilot_eye(p).position, p.command.position);

    // Let go of the robot and push sideways (along +x at yaw pi/2) until the map's edge stops it.
    p.command.follows.reset();
    ASSERT_TRUE(hq_camera_key(p, "CMD_PILOT_HQ_MOVE_RIGHT", true));
    frames(60, now);
    EXPECT_GT(p.command.position.x, followed.x + 50.0f);
    frames(1200, now);
    EXPECT_LT(p.command.position.x, limit);
    EXPECT_GT(p.command.position.x, limit - 80.0f);
    ASSERT_TRUE(hq_camera_key(p, "CMD_PILOT_HQ_MOVE_RIGHT", false));

    ASSERT_TRUE(hq_camera_key(p, "CMD_PILOT_ZOOM_MODE", true));
    frames(10, now);
    EXPECT_FLOAT_EQ(p.command.field, kCameraFieldZoomed);
    EXPECT_FLOAT_EQ(pilot_eye(p).fov_x, kCameraFieldZoomed);

    // Under the game menu the camera rests, though the view is still the HQ's.
    ASSERT_TRUE(toggle_game_menu(p));
    ASSERT_TRUE(hq_camera_key(p, "CMD_PILOT_HQ_MOVE_LEFT", true));
    const glm::vec3 before = p.command.position;
    frames(60, now);
    EXPECT_EQ(p.command.position, before);
    EXPECT_EQ(pilot_eye(p).position, before);
}

// The hero stands at a building's zone, keeping his heading; a building without a zone, or an
// object that is no building, is refused.
TEST_F(HqCamera, TheHeroIsPlacedAtABuildingsZone) {
    Play& p = *play_;
    ASSERT_FALSE(p.buildings.empty());
    Building& building = p.buildings.front();
    building.zone.reset();
    EXPECT_FALSE(place_hero_at_building(p, building.target));
    const glm::vec3 centre = p.battle.combat.targets[building.target].position + glm::vec3(0, -30, 0);
    building.zone = BuildingZone{{centre.x, centre.y, test::synthetic_ground_height(centre.x, centre.y)}, 3.0f};
    const float yaw = p.hero.robot.walker.body.yaw;
    ASSERT_TRUE(place_hero_at_building(p, building.target));
    const glm::vec3 at = p.hero.robot.walker.body.position;
    EXPECT_NEAR(at.x, centre.x, 1e-3f);
    EXPECT_NEAR(at.y, centre.y, 1e-3f);
    EXPECT_LT(at.z, building.zone->centre.z + 4.0f);  // settled on the ground from 4 above
    EXPECT_FLOAT_EQ(p.hero.robot.walker.body.yaw, yaw);
    EXPECT_FALSE(place_hero_at_building(p, scout_));
    EXPECT_FALSE(place_hero_at_building(p, p.units.size() + 5));
}

// A point in a building's hall is inside an object; one high above it, or in open ground, is not.
TEST_F(HqCamera, APointInsideAStandingObject) {
    const Play& p = *play_;
    ASSERT_FALSE(p.buildings.empty());
    const std::uint64_t hall = p.buildings.front().target;
    ASSERT_LT(hall, p.ground.standing.size());
    ASSERT_TRUE(p.ground.standing[hall].ground && p.ground.standing[hall].present);
    const glm::vec3 at = p.battle.combat.targets[hall].position;
    EXPECT_TRUE(point_inside_object(p, at + glm::vec3(0, 0, 2)));
    EXPECT_FALSE(point_inside_object(p, at + glm::vec3(0, 0, 300)));
    EXPECT_FALSE(point_inside_object(p, glm::vec3(5, 5, test::synthetic_ground_height(5, 5) + 1)));
}

}  // namespace
}  // namespace halvore::world
