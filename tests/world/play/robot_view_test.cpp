// What the world tells a robot: the fallen hero's view, its energy from the sites and the route costs
// of service offers, on the synthetic mission.
#include "world/play/robot_view.hpp"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sim/combat.hpp"
#include "sim/ground.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play.hpp"

namespace halvore::world {
namespace {

class RobotView : public test_game::SyntheticMission {
protected:
    void SetUp() override {
        play_ = build_play();
        for (std::uint64_t id = 0; id < play_.units.size(); ++id) {
            if (play_.units[id].logical_id == 2) scout_ = id;
            if (play_.units[id].logical_id == 10) hq_ = id;
        }
    }
    void place_hero(glm::vec3 at) {
        play_.hero.robot.walker.body.position = at;
        play_.hero.robot.walker.from.position = at;
        play_.hero.robot.walker.travel = glm::vec3(0.0f);
    }
    Play play_;
    std::uint64_t scout_ = 0, hq_ = 0;
};

TEST_F(RobotView, TheFallenHeroLooksFromAboveWhatLiesUnderHim) {
    const glm::vec3 open{300, 280, 0};
    place_hero(open);
    const Eye eye = point_above_ground(play_);
    const sim::RayHit down = sim::ray_hit_world(play_.battle.combat, play_.ground, std::nullopt, open + glm::vec3(0, 0, 10000),
                                                open - glm::vec3(0, 0, 10000), 0.0f);
    ASSERT_NE(down.kind, sim::kRayHitNothing);
    EXPECT_NEAR(eye.position.z, down.point.z + 16.0f, 0.01f);
    EXPECT_EQ(glm::vec2(eye.position), glm::vec2(open));
    EXPECT_EQ(eye.up, glm::vec3(0, 0, 1));
    EXPECT_FLOAT_EQ(eye.fov_x, 1.04f);
    EXPECT_FLOAT_EQ(eye.near, 3.0f);
    EXPECT_FLOAT_EQ(eye.far, 700.0f);
    EXPECT_NEAR(eye.forward.z, 0.0f, 1e-6f);

    // Over the HQ the ray meets its roof first.
    const glm::vec3 centre = play_.battle.combat.targets.at(hq_).position;
    place_hero({centre.x, centre.y, 0});
    EXPECT_GT(point_above_ground(play_).position.z, eye.position.z + 2.0f);

    // Far off the map nothing is under him: his own height stays.
    place_hero({-50000, -50000, 42});
    EXPECT_NEAR(point_above_ground(play_).position.z, 58.0f, 0.01f);
}

TEST_F(RobotView, ServiceOffersCarryTheRouteIntoTheirBuilding) {
    ServiceCandidate into_hq;
    into_hq.building = play_.units.at(hq_).logical_id;
    into_hq.position = play_.battle.combat.targets.at(hq_).position;
    ServiceCandidate nowhere = into_hq;
    nowhere.building = 777;
    const auto offers = resolve_building_targets(play_, scout_, {into_hq, nowhere});
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].route, 1u);
    EXPECT_GT(offers[0].cost, 0.0f);
    EXPECT_EQ(offers[1].route, 2u) << "no building of that id";

    // Without navigation an offer is reachable at its distance in the plane.
    play_.navigation.reset();
    const glm::vec3 at = find_robot(play_, scout_)->walker.body.position;
    const auto plain = resolve_building_targets(play_, scout_, {into_hq});
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].route, 1u);
    EXPECT_FLOAT_EQ(plain[0].cost, std::hypot(into_hq.position.x - at.x, into_hq.position.y - at.y));
    EXPECT_TRUE(resolve_building_targets(play_, 9999, {into_hq}).empty());
}

TEST(RobotCondition, TheFirstSitesTableAnswersAsTheSitesThemselves) {
    Play play;
    play.units.resize(4);
    for (const auto& [target, charge] : {std::pair<std::uint64_t, float>{2, 0.25f}, {1, 0.5f}, {2, 0.75f}}) {
        Site& site = play.economy.sites.emplace_back();
        site.target = target;
        site.battery.charge = charge;
    }
    const Robot plain;  // no power of its own: its site's charge, or full
    const auto energies = [&](const FirstSites* sites) {
        std::vector<float> out;
        for (std::uint64_t id = 0; id < 6; ++id) out.push_back(unit_life_and_energy(play, id, &plain, sites).energy);
        return out;
    };
    const std::vector<float> scanned = energies(nullptr);
    EXPECT_EQ(scanned, (std::vector<float>{1, 0.5f, 0.25f, 1, 1, 1}));
    const FirstSites table(play);
    EXPECT_EQ(energies(&table), scanned);
    EXPECT_EQ(table.of(play, 2), &play.economy.sites[0]);
    EXPECT_EQ(table.of(play, 3), nullptr);
    EXPECT_FALSE(table.of(play, 4)) << "beyond the objects";

    // Once the sites change it tells nothing, and a site beyond the objects leaves it unmade.
    play.economy.sites.emplace_back().target = 3;
    EXPECT_FALSE(table.of(play, 3));
    EXPECT_EQ(energies(&table), energies(nullptr));
    play.economy.sites.back().target = 9;
    EXPECT_FALSE(FirstSites(play).of(play, 1));
}

}  // namespace
}  // namespace halvore::world
