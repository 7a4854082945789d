// The world's answers to the footstep planner on the synthetic mission: foot heights over the
// terrain, a building's floor and for flying units; the passage of hallway links and their
// doors; claimed hallway points; placed hallway vertices; and a planned walk that takes them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "formats/mission.hpp"
#include "platform/text.hpp"
#include "sim/ground.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/play/hallways.hpp"
#include "world/play/play.hpp"
#include "world/step/walker_host.hpp"

namespace halvore::world {
namespace {

class WalkerHostTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        game_ = test::make_synthetic_install(dir_->path() / "game");
        mission_ = new formats::MissionData(
            *formats::read_mission_file(test::read_file_bytes(game_ / test::kSyntheticMission / "data.tma"), "data.tma"));
    }
    static void TearDownTestSuite() {
        delete mission_;
        delete dir_;
    }
    void SetUp() override {
        auto made = play_from_mission(game_, *mission_, game_ / test::kSyntheticMission / "data.tma", {}, {});
        ASSERT_TRUE(made && *made);
        play_ = std::make_unique<Play>(std::move(**made));
        hq_ = id_of("hq.dat");
        scout_ = id_of("scout.dat");
        strider_ = id_of("strider.dat");
    }
    std::uint64_t id_of(std::string_view type) const {
        for (std::uint64_t i = 0; i < play_->commander.paths.size(); ++i)
            if (play_->commander.paths[i].ends_with(type)) return i;
        ADD_FAILURE() << "no " << type;
        return 0;
    }
    static formats::Link link(std::uint32_t a, std::uint32_t b, std::array<std::int32_t, 2> first,
                              std::array<std::int32_t, 2> second) {
        return {a, b, {first[0], first[1], 0, 0, second[0], second[1], 0, 0}};
    }
    // The HQ's hallway replaced in the world's cache by one with the links of the test.
    void hallway_with(std::vector<formats::Link> links) {
        auto graph = std::make_shared<formats::HallWay>();
        graph->vertices.resize(4);
        graph->links = std::move(links);
        play_->construction.ways.hall_ways[platform::ascii_lower(play_->commander.paths[hq_])] = graph;
    }
    Building& hq_building() {
        Building b;
        b.target = hq_;
        b.doors = {Door{.nodes = {2}}};
        return play_->buildings.emplace_back(std::move(b));
    }

    static inline test::TempDir* dir_ = nullptr;
    static inline formats::MissionData* mission_ = nullptr;
    static inline std::filesystem::path game_;
    std::unique_ptr<Play> play_;
    std::uint64_t hq_ = 0, scout_ = 0, strider_ = 0;
};

TEST_F(WalkerHostTest, FootHeights) {
    PlayWalkerHost walker(*play_, scout_, false, false);
    const glm::vec3 open = find_robot(*play_, scout_)->walker.body.position;
    const auto terrain = sim::foot_height(play_->ground, open.x, open.y);
    ASSERT_TRUE(terrain);
    EXPECT_EQ(walker.foot_height(open), *terrain + 15.0f);

    // Over the HQ its floor counts, whatever the terrain below.
    const glm::vec3 centre = play_->battle.combat.targets[hq_].centre;
    const auto floor = floor_height_at(play_->ground.standing, play_->units, centre.x, centre.y);
    ASSERT_TRUE(floor);
    EXPECT_EQ(walker.foot_height(centre), *floor + 115.0f);
    // The ground's index asks only the solids near a point, and finds the floor that asking every
    // solid finds: over the HQ, at its edges, off the map, and where the point is not a number.
    const float r = play_->battle.combat.targets[hq_].radius;
    for (float dx = -1.2f; dx <= 1.21f; dx += 0.1f)
        for (float dy = -1.2f; dy <= 1.21f; dy += 0.3f) {
            const float x = centre.x + dx * r, y = centre.y + dy * r;
            const auto all = floor_height_at(std::span<const sim::Solid>(play_->ground.standing), play_->units, x, y);
            const auto near = floor_height_at(play_->ground, play_->units, x, y);
            ASSERT_EQ(all.has_value(), near.has_value()) << x << " " << y;
            if (all) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(*all), std::bit_cast<std::uint32_t>(*near));
            }
        }
    for (const glm::vec2 p : {glm::vec2(-1e6f, 3.0f), glm::vec2(NAN, centre.y), glm::vec2(centre.x, INFINITY)})
        EXPECT_EQ(floor_height_at(play_->ground, play_->units, p.x, p.y),
                  floor_height_at(std::span<const sim::Solid>(play_->ground.standing), play_->units, p.x, p.y));
    // Off the map nothing is found, even 0.1 away.
    EXPECT_EQ(walker.foot_height({-1e6f, -1e6f, 3}), 15.0f);

    PlayWalkerHost flyer(*play_, scout_, true, true);
    const auto contact = sim::ground_contact(play_->ground, open.x, open.y, 10000.0f);
    ASSERT_TRUE(contact);
    EXPECT_EQ(flyer.foot_height({open.x, open.y, -50}), contact->point.z + 15.0f);
    EXPECT_EQ(flyer.foot_height({open.x, open.y, 5000}), 5000.0f);
}

// Links of no kind are no link; a first end of no kind may be passed; a door end may be passed
// only while its door is open, and opening it never restarts a door already on its way.
TEST_F(WalkerHostTest, LinksAndTheirDoors) {
    Building& b = hq_building();
    hallway_with({link(0, 1, {-1, -1}, {-1, -1}), link(1, 2, {-1, -1}, {2, 1}), link(2, 3, {2, 1}, {-1, -1}),
                  link(3, 0, {5, 0}, {2, 1})});
    PlayWalkerHost walker(*play_, scout_, false, false), flyer(*play_, scout_, true, false);
    EXPECT_EQ(walker.link_passable(hq_, 0, 1).first, 2);
    EXPECT_EQ(walker.link_passable(hq_, 0, 2).first, 2);  // no such link
    EXPECT_EQ(walker.link_passable(hq_, 2, 1).first, 1);  // either way round
    EXPECT_EQ(walker.link_passable(hq_, 2, 3), (std::pair<std::uint8_t, std::uint32_t>{0, 0xFFFFFFFFu}));
    walker.open_link_doors(hq_, 2, 3);
    EXPECT_EQ(b.doors[0].phase, kOpening);
    EXPECT_EQ(b.doors[0].item.state, 1u);
    b.doors[0].item.state = 0;
    walker.open_link_doors(hq_, 3, 2);
    EXPECT_EQ(b.doors[0].item.state, 0u);
    EXPECT_EQ(walker.link_passable(hq_, 2, 3).first, 0);  // opening is not open
    b.doors[0].phase = kOpen;
    EXPECT_EQ(walker.passage_state(hq_, 2, 3), 1);
    // A one-sided first end: only a flyer passes, through the open door of the second end.
    EXPECT_EQ(walker.link_passable(hq_, 3, 0).first, 0);
    EXPECT_EQ(flyer.link_passable(hq_, 3, 0), (std::pair<std::uint8_t, std::uint32_t>{1, 2}));
    b.doors[0].phase = kClosing;
    EXPECT_EQ(flyer.link_passable(hq_, 3, 0).first, 0);
}

// Only a robot leaving a building asks for claims; then a living robot of its clan on the point
// holds it.
TEST_F(WalkerHostTest, ClaimedPointsAndPlacedVertices) {
    PlayWalkerHost host(*play_, scout_, false, false);
    Robot* other = find_robot(*play_, strider_);
    other->trail.on = sim::HallwaySpot{hq_, 1};
    EXPECT_FALSE(host.point_claimed(hq_, 1));
    find_robot(*play_, scout_)->behaviour.tasks.push_back(sim::task::Leave{});
    EXPECT_TRUE(host.point_claimed(hq_, 1));
    EXPECT_FALSE(host.point_claimed(hq_, 2));
    play_->battle.combat.targets[strider_].alive = false;
    EXPECT_FALSE(host.point_claimed(hq_, 1));

    // The HQ's own hallway: its vertex inside the door stands in the world near the building.
    const auto v = host.hallway_vertex(hq_, 1);
    ASSERT_TRUE(v);
    const glm::vec3 centre = play_->battle.combat.targets[hq_].centre;
    EXPECT_LT(glm::length(glm::vec2(*v - centre)), 30.0f);
    EXPECT_FALSE(host.hallway_vertex(hq_, 3));
    EXPECT_FALSE(host.hallway_vertex(scout_, 0));
}

// A walk planned from the open ground beside the HQ onto it takes the host's heights: the point
// halfway stands on the ground, the last on the building's floor.
TEST_F(WalkerHostTest, APlannedWalkClimbsOntoTheFloor) {
    PlayWalkerHost host = PlayWalkerHost::for_robot(*play_, scout_);
    const glm::vec3 to = play_->battle.combat.targets[hq_].centre;
    glm::vec3 from = to + glm::vec3(45, 0, 0);
    from.z = *sim::foot_height(play_->ground, from.x, from.y);
    sim::Trail trail;
    trail.speed = 5;
    trail.places = {sim::TrailPlace{.position = to}};
    sim::Wizard wizard;
    sim::WalkerUnit unit{.now_ms = 0, .position = from, .facing = {0, 1, 0}, .turn_rate = 1};
    sim::plan_walker_steps(trail, wizard, unit, true, true, host);
    ASSERT_FALSE(wizard.points.empty());
    float lowest = 1e9f, highest = -1e9f;
    for (const sim::Point& p : wizard.points) {
        if (p.position == from) continue;  // a turn on the spot
        EXPECT_EQ(p.position.z, host.foot_height(p.position));
        lowest = std::min(lowest, p.position.z);
        highest = std::max(highest, p.position.z);
    }
    EXPECT_EQ(highest, host.foot_height(to));
    EXPECT_GT(highest, lowest + 50.0f);  // the floor's answer stands 100 above the ground's
}

}  // namespace
}  // namespace halvore::world
