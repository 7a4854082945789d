// Building mechanisms on the synthetic mission's HQ: a door opened by a robot at it, held while
// it stays and closed 5 s after it opened once it has gone; a pod that carries its occupant and
// reports the capture once; struck doors; the channel values; the pod's area.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/bases/mechanisms.hpp"
#include "world/play/play.hpp"

namespace halvore::world {
namespace {

constexpr std::uint32_t kDoorNode = 2;  // the HQ model's door

class Mechanisms : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        game_ = test::make_synthetic_install(dir_->path() / "game");
        mission_ = new formats::MissionData(
            *formats::read_mission_file(test::read_file_bytes(game_ / test::kSyntheticMission / "data.tma"), "data.tma"));
        auto play = play_from_mission(game_, *mission_, game_ / test::kSyntheticMission / "data.tma", {}, {});
        ASSERT_TRUE(play && *play);
        play_ = new Play(std::move(**play));
    }
    static void TearDownTestSuite() {
        delete play_;
        delete mission_;
        delete dir_;
    }

    void SetUp() override {
        for (std::uint64_t i = 0; i < play_->commander.paths.size(); ++i)
            if (play_->commander.paths[i].ends_with("hq.dat")) hq_ = i;
        ASSERT_LT(hq_, play_->battle.combat.targets.size());
        root_ = &play_->battle.combat.targets[hq_].parts.at(0);
        ASSERT_TRUE(root_->mesh);
        ASSERT_GT(root_->nodes.size(), kDoorNode);
        building_.target = hq_;
        auto controller = std::make_shared<formats::Controller>();
        controller->components.resize(2);
        controller->components[0].node = kDoorNode;
        controller->components[1].node = 1;
        building_.controller = controller;
        building_.doors = {Door{.item = device(0, kDoorNode), .nodes = {kDoorNode}}};
        building_.pod = Pod{.item = device(1, 1), .node = kDoorNode};
    }

    // A device of one channel on the node that opens in about a second.
    static sim::Item device(std::uint64_t component, std::int32_t node) {
        sim::Item item;
        item.component = component;
        item.gains = {1, 0};
        item.channels = {formats::Channel{.node = node, .rate = 1}};
        item.entries = {0};
        item.now = item.from = item.to = {0};
        return item;
    }
    // Where the door node's rest record sits in the world.
    glm::vec3 at_door() const {
        const auto r = sim::part_stage_node(*root_, kDoorNode);
        EXPECT_TRUE(r);
        const formats::MeshPart& rest = root_->mesh->parts.at(*r);
        return glm::vec3(formats::apply_pose(root_->nodes[kDoorNode], glm::dvec3(rest.centre * root_->scale)));
    }
    DoorStep run(double now, const std::vector<OccupantProbe>& probes) {
        return step_building_doors(building_, now, *root_, probes);
    }

    static inline test::TempDir* dir_ = nullptr;
    static inline formats::MissionData* mission_ = nullptr;
    static inline std::filesystem::path game_;
    static inline Play* play_ = nullptr;
    std::uint64_t hq_ = 0;
    const sim::Part* root_ = nullptr;
    Building building_;
};

// The scout at the door opens it; it stays open while he stays, starts closing as soon as he
// goes once 5 s have passed since it opened, and shuts.
TEST_F(Mechanisms, ARobotAtTheDoorOpensItAndItClosesAfterHeLeaves) {
    building_.pod.reset();
    const std::vector<OccupantProbe> robot{{pod_occupant::Robot{7}, at_door(), 1.0f}};
    const std::vector<OccupantProbe> far{{pod_occupant::Robot{7}, at_door() + glm::vec3(0, -200, 0), 1.0f}};
    Door& door = building_.doors[0];
    double t = 0;
    EXPECT_TRUE(run(t, far).capture == std::nullopt);
    EXPECT_EQ(door.phase, kShut);
    bool moved = false;
    for (; t < 3000 && door.phase != kOpen; t += kDoorHoldMs / 300) moved = run(t, robot).doors_changed || moved;
    ASSERT_EQ(door.phase, kOpen);
    EXPECT_TRUE(moved && door.held);
    const double opened = door.opened_ms;
    for (; t < opened + 6000; t += 50) run(t, robot);
    EXPECT_EQ(door.phase, kOpen);  // held well past 5 s
    run(t, {});
    EXPECT_EQ(door.phase, kClosing);  // at once: 5 s since it opened have passed
    EXPECT_FALSE(door.held);
    for (int i = 0; i < 100 && door.phase != kShut; ++i) run(t += 50, {});
    EXPECT_EQ(door.phase, kShut);
    EXPECT_FALSE(door_node_open(building_, kDoorNode));
}

// The pod takes the first probe in its area, reports the capture in the step it finishes
// opening, closes when he leaves and waits 5 s before the next.
TEST_F(Mechanisms, ThePodCarriesItsOccupantAndReportsTheCapture) {
    const glm::vec3 inside = at_door();
    ASSERT_TRUE(in_pod_area(building_, *root_, inside));
    EXPECT_FALSE(in_pod_area(building_, *root_, inside + glm::vec3(0, 0, 500)));
    const std::vector<OccupantProbe> two{{pod_occupant::Hero{}, inside + glm::vec3(0, 0, 500), 1.0f},
                                         {pod_occupant::Robot{4}, inside, 1.0f},
                                         {pod_occupant::Hero{}, inside, 1.0f}};
    Pod& pod = *building_.pod;
    double t = 0;
    run(t, two);
    ASSERT_EQ(pod.phase, kOpening);
    EXPECT_EQ(pod.occupant, PodOccupant{pod_occupant::Robot{4}});
    std::vector<Capture> captures;
    for (; t < 5000 && captures.size() < 2; t += 20)
        if (auto c = run(t, two).capture) captures.push_back(*c);
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(captures[0].who, PodOccupant{pod_occupant::Robot{4}});
    EXPECT_EQ(captures[0].building, hq_);
    EXPECT_TRUE(pod.fired);
    EXPECT_EQ(pod.phase, kOpen);

    run(t, {});
    EXPECT_EQ(pod.phase, kClosing);
    for (int i = 0; i < 200 && pod.phase != kShut; ++i) run(t += 20, {});
    ASSERT_EQ(pod.phase, kShut);
    EXPECT_FALSE(pod.occupant);
    const double closed = pod.closed_ms;
    run(closed + 4999, two);
    EXPECT_EQ(pod.phase, kShut);
    run(closed + 5000, two);
    EXPECT_EQ(pod.phase, kOpening);
    EXPECT_FALSE(pod.fired);
}

// A strike on the door's node starts it, once; a strike elsewhere, or another building's
// target without a blast, changes nothing.
TEST_F(Mechanisms, StruckDoorsOpenOnce) {
    std::vector<Building> list{building_};
    const auto& targets = play_->battle.combat.targets;
    EXPECT_TRUE(open_struck_doors(list, targets, {hq_, 0, 1}, {}, false, 0).empty());
    EXPECT_TRUE(open_struck_doors(list, targets, {hq_ + 1, 0, kDoorNode}, {}, false, 0).empty());
    EXPECT_EQ(open_struck_doors(list, targets, {hq_, 0, kDoorNode}, {}, false, 0), std::vector<std::uint64_t>{hq_});
    EXPECT_EQ(list[0].doors[0].phase, kOpening);
    list[0].doors[0].item.state = 0;
    EXPECT_TRUE(open_struck_doors(list, targets, {hq_, 0, kDoorNode}, {}, false, 0).empty());
    EXPECT_EQ(list[0].doors[0].item.state, 0u);  // not restarted
    // A blast reaches a building whose target lies within reach.
    list[0].doors[0].phase = kShut;
    const glm::vec3 centre = targets[hq_].centre;
    EXPECT_EQ(open_struck_doors(list, targets, {hq_ + 1, 0, kDoorNode}, centre, true, 1).size(), 1u);
}

TEST_F(Mechanisms, ChannelValuesAndThePodZone) {
    building_.doors[0].item.now = {0.25f};
    building_.pod->item.now = {0.75f};
    EXPECT_EQ(building_channel_value(building_, 0, kDoorNode), 0.25f);
    EXPECT_EQ(building_channel_value(building_, 0, 1), 0.75f);
    EXPECT_FALSE(building_channel_value(building_, 0, 0));
    EXPECT_FALSE(building_channel_value(building_, 3, kDoorNode));  // no fitted devices there
    EXPECT_TRUE(building_channel_output(building_, kDoorNode));
    ASSERT_TRUE(update_pod_zone(building_, *root_));
    EXPECT_EQ(building_.zone->centre, at_door());
    building_.pod->node = 999;
    EXPECT_FALSE(update_pod_zone(building_, *root_));
    EXPECT_FALSE(building_.zone);
    EXPECT_FALSE(part_floor_range(building_, *root_));
}

}  // namespace
}  // namespace halvore::world
