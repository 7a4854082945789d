// The buildings' phases of the world step on the synthetic mission: a pod capture carried from the
// mechanisms through the owner change with its message and voice; the owner change's cases; a
// factory that builds a robot and sends it out; places that hand over ore and serve.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "formats/mesh.hpp"
#include "sim/walker.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play.hpp"
#include "world/mission/mission_start.hpp"
#include "world/play/play_digest.hpp"
#include "world/step/building_step.hpp"
#include "world/step/economy_phase.hpp"
#include "world/step/filters.hpp"
#include "world/bases/economy.hpp"
#include "world/step/places_step.hpp"
#include "world/step/play_step.hpp"

namespace halvore::world {
namespace {

constexpr std::uint32_t kDoorNode = 2;  // the synthetic buildings' door node
constexpr std::int64_t kRaiders = 1;

class BasePhases : public test_game::SyntheticMission {
protected:
    static std::uint64_t object_of(const Play& play, std::string_view path_end) {
        for (std::uint64_t i = 0; i < play.commander.paths.size(); ++i)
            if (play.commander.paths[i].ends_with(path_end)) return i;
        ADD_FAILURE() << "no " << path_end;
        return 0;
    }
    static std::uint64_t robot_of(const Play& play, std::string_view path_end) {
        const std::uint64_t id = object_of(play, path_end);
        EXPECT_TRUE(find_robot(play, id));
        return id;
    }
    // A pod on the building's door node, as the mechanisms' own tests make one; the building
    // stands unturned where its target is, as the synthetic HQ does.
    static Building pod_building(const Play& play, std::uint64_t target) {
        Building b;
        b.target = target;
        b.place = formats::Pose{glm::dvec3(play.battle.combat.targets[target].position), {}};
        auto controller = std::make_shared<formats::Controller>();
        controller->components.resize(1);
        controller->components[0].node = 1;
        b.controller = controller;
        sim::Item item;
        item.gains = {1, 0};
        item.channels = {formats::Channel{.node = 1, .rate = 1}};
        item.entries = {0};
        item.now = item.from = item.to = {0};
        b.pod = Pod{.item = item, .node = kDoorNode};
        return b;
    }
    static glm::vec3 door_point(const Play& play, std::uint64_t target) {
        const sim::Part& root = play.battle.combat.targets[target].parts.at(0);
        const auto r = sim::part_stage_node(root, kDoorNode);
        EXPECT_TRUE(r);
        return glm::vec3(formats::apply_pose(root.nodes[kDoorNode], glm::dvec3(root.mesh->parts.at(*r).centre * root.scale)));
    }
    // Sets the machine standing still at `at` on the building's solid.
    static void stand_in(Robot& machine, std::uint64_t building, glm::vec3 at) {
        machine.collision.centre = glm::vec3(0.0f);
        machine.walker.from.position = machine.walker.body.position = at;
        machine.walker.travel = glm::vec3(0.0f);
        machine.walker.body.velocity = glm::vec3(0.0f);
        machine.walker.ground = sim::Hit{.face = 0, .solid = std::pair<std::size_t, std::size_t>{building, 0}};
    }
    static std::vector<std::string> cue_values(const Play& play) {
        std::vector<std::string> out;
        for (const ResultCue& c : play.voice_cues) out.push_back(c.kind == 0 ? "text: " + c.text : c.value);
        return out;
    }
};

// The hero rides the Raiders' HQ pod through: phase 11 reports the capture, phase 13 gives the
// HQ to the player with the capture message and the enemy-building voice, and selects it.
TEST_F(BasePhases, TheHeroCapturesABuildingThroughItsPod) {
    Play play = build_started_play();
    const std::uint64_t hq = object_of(play, "hq.dat");
    play.units[hq].clan = kRaiders;
    play.buildings.push_back(pod_building(play, hq));
    stand_in(play.hero.robot, hq, door_point(play, hq));
    play.voice_cues.clear();

    BuildingStepLists lists;
    const auto probes = building_probes(play);
    ASSERT_FALSE(probes.empty());
    EXPECT_EQ(probes[0].first, hq);
    for (int s = 0; s < 600 && play.units[hq].clan == kRaiders; ++s) {
        play.hero.robot.time_ms += kStepMs;
        building_mechanisms_phase(play, lists);
        object_solids_phase(play, lists);
        owner_changes_phase(play, lists);
        EXPECT_TRUE(lists.captures.empty());
    }
    ASSERT_EQ(play.units[hq].clan, play.player_clan);
    EXPECT_EQ(cue_values(play), (std::vector<std::string>{"text: Building captured.", "SOUND/VOICES/v_ready.wav"}));
    EXPECT_EQ(play.reskinned, std::vector<std::uint64_t>{hq});
    EXPECT_EQ(play.selected, std::vector<std::uint64_t>{hq});
}

// The hero drives: he gives no probe, and no door opens for him.
TEST_F(BasePhases, TheHeroAtTheWheelGivesNoProbe) {
    Play play = build_play();
    const std::uint64_t hq = object_of(play, "hq.dat");
    stand_in(play.hero.robot, hq, door_point(play, hq));
    EXPECT_EQ(building_probes(play).size(), 1u);
    play.driving = Driving{.target = robot_of(play, "scout.dat"), .pilot = {}, .fire_held = false, .telepresence = true};
    EXPECT_TRUE(building_probes(play).empty());
}

struct OwnerCase {
    const char* name;
    std::optional<std::int64_t> before;
    bool by_hero;  // else the Raiders' goliath
    bool progression;
    std::optional<std::int64_t> after;
    std::vector<std::string> cues;
};

TEST_F(BasePhases, OwnerChangesTellWhatHappened) {
    const std::vector<OwnerCase> cases = {
        {"an enemy's building", kRaiders, true, true, 0, {"text: Building captured.", "SOUND/VOICES/v_ready.wav"}},
        {"a building of nobody", std::nullopt, true, true, 0, {"text: Building captured.", "SOUND/VOICES/v_welcome.wav"}},
        {"already the player's", 0, true, true, 0, {}},
        {"the player loses it", 0, false, true, kRaiders, {"SOUND/VOICES/v_enemy.wav"}},
        {"between others", std::nullopt, false, true, kRaiders, {}},
        {"without a progression", kRaiders, true, false, 0, {}},
    };
    for (const OwnerCase& c : cases) {
        Play play = build_started_play();
        const std::uint64_t mine = object_of(play, "mine.dat");
        const std::uint64_t goliath = robot_of(play, "goliath.dat");
        play.units[mine].clan = c.before;
        if (!c.progression) play.progression.reset();
        play.voice_cues.clear();
        const PodOccupant who = c.by_hero ? PodOccupant{pod_occupant::Hero{}} : PodOccupant{pod_occupant::Robot{goliath}};
        apply_capture(play, Capture{who, mine});
        EXPECT_EQ(play.units[mine].clan, c.after) << c.name;
        EXPECT_EQ(cue_values(play), c.cues) << c.name;
        EXPECT_EQ(play.reskinned.size(), c.before == c.after ? 0u : 1u) << c.name;
        if (c.by_hero) {
            EXPECT_EQ(play.selected, std::vector<std::uint64_t>{mine}) << c.name;
        }
    }
}

TEST_F(BasePhases, ACaptureByAUnitWithoutAClanChangesNothing) {
    Play play = build_play();
    const std::uint64_t mine = object_of(play, "mine.dat");
    const std::uint64_t scout = robot_of(play, "scout.dat");
    play.units[scout].clan.reset();
    const std::uint64_t before = digest_play(play);
    apply_capture(play, Capture{pod_occupant::Robot{scout}, mine});
    EXPECT_EQ(digest_play(play), before);
}

// Taking a factory stops what it built for its old owner: the build, the queue and the count
// reserved for that clan.
TEST_F(BasePhases, ACapturedFactoryStopsItsBuild) {
    Play play = build_play();
    const std::uint64_t plant = object_of(play, "factory.dat");
    ASSERT_FALSE(play.factories.empty());
    Factory& factory = play.factories.front();
    ASSERT_EQ(factory.target, plant);
    play.units[plant].clan = kRaiders;
    factory.build = FactoryBuild{};
    factory.queue.resize(2);
    play.reserved[kRaiders] = 1;
    apply_capture(play, Capture{pod_occupant::Hero{}, plant});
    EXPECT_FALSE(play.factories.front().build);
    EXPECT_TRUE(play.factories.front().queue.empty());
    EXPECT_EQ(play.reserved[kRaiders], 0u);
    ASSERT_FALSE(play.modes.empty());
    EXPECT_EQ(play.modes.back(), (Mode{ModeTag::Factory, plant}));
}

}  // namespace
}  // namespace halvore::world

namespace halvore::world {
namespace {

class FactoryPhase : public BasePhases {
protected:
    void SetUp() override {
        play_ = std::make_unique<Play>(build_started_play());
        Play& play = *play_;
        play.clans[0].minds = 10;
        scout_type_ = play.units[robot_of(play, "scout.dat")].type_word;
        ASSERT_FALSE(play.factories.empty());
        factory().size = 4;
        factory().free_bots = 3;
        economy_phase(play, now(), kStepS);  // the factory's site is made now
    }
    Factory& factory() { return play_->factories.front(); }
    double now() const { return play_->hero.robot.time_ms; }
    Project scout(std::uint8_t size = 1) const {
        return Project{.path = "UNITS\\UNITS\\AI\\scout.dat", .name = "Scout", .type_word = scout_type_, .chassis_size = size};
    }
    // The queue is read on the factory's takts only: at most 127 ms away.
    void step_until_built() {
        for (int i = 0; i < 10 && !factory().build; ++i) step(1);
    }
    void step(int n) {
        for (int i = 0; i < n; ++i) {
            play_->hero.robot.time_ms += kStepMs;
            economy_phase(*play_, now(), kStepS);
        }
    }
    static constexpr float kStepS = static_cast<float>(kStepMs / 1000.0);
    std::unique_ptr<Play> play_;
    std::uint32_t scout_type_ = 0;
};

// A queued scout is started, built in its ten seconds on the factory's takts, and walks out of
// the factory's exit told to leave; the player hears that it is ready.
TEST_F(FactoryPhase, AFactoryFinishesARobotAndSendsItOut) {
    Play& play = *play_;
    factory().queue = {scout()};
    const std::size_t robots = play.robots.size();
    play.voice_cues.clear();
    step_until_built();
    ASSERT_TRUE(factory().build);
    EXPECT_EQ(play.reserved[0], 1u);
    EXPECT_EQ(factory().build->construct.seconds, 10.0f);
    int steps = 1;
    for (; steps < 1200 && play.robots.size() == robots; ++steps) step(1);
    ASSERT_EQ(play.robots.size(), robots + 1) << "after " << steps << " steps";
    EXPECT_GT(steps, 590);  // ten seconds of takts, never sooner
    EXPECT_FALSE(factory().build);
    EXPECT_EQ(factory().free_bots, 2);
    EXPECT_EQ(play.reserved[0], 0u);
    const auto& [id, robot] = play.robots.back();
    EXPECT_EQ(play.units[id].clan, std::optional<std::int64_t>(0));
    ASSERT_TRUE(robot.order);
    EXPECT_EQ(robot.order->code, 20);
    EXPECT_EQ(robot.trail.on, (std::optional<sim::HallwaySpot>(sim::HallwaySpot{factory().target, 2})));
    EXPECT_EQ(cue_values(play), std::vector<std::string>{"SOUND/VOICES/v_ready.wav"});
}

// Orders the factory cannot build leave the queue without a build, in the same step.
TEST_F(FactoryPhase, OrdersThatCannotBeBuiltAreDropped) {
    factory().queue = {scout(0), scout(5), scout(2)};
    step(10);
    ASSERT_TRUE(factory().build);
    EXPECT_EQ(factory().build->project.chassis_size, 2);
    EXPECT_TRUE(factory().queue.empty());
    play_->clans[0].minds = 0;  // no robot slot left
    factory().build.reset();
    factory().queue = {scout()};
    step(10);
    EXPECT_FALSE(factory().build);
    EXPECT_TRUE(factory().queue.empty());
}

// While paused the economy's takts go on, but no build advances.
TEST_F(FactoryPhase, APausedWorldBuildsNothing) {
    factory().queue = {scout()};
    step_until_built();
    ASSERT_TRUE(factory().build);
    play_->paused = true;
    const double takt = play_->economy.sites.front().next_takt_ms;
    step(60);
    EXPECT_EQ(factory().build->construct.time, 0.0f);
    EXPECT_NE(play_->economy.sites.front().next_takt_ms, takt);
}

// The gauges: the stock fills from the ore offered, the rest of the offer going with it, asks for
// more meanwhile, and the build comes off once time, work and stock are complete.
TEST(FactoryGauge, TheStockFillsFromTheOreOffered) {
    Factory f;
    f.use_power = 2;
    f.free_bots = 1;
    f.build = FactoryBuild{};
    BuildCosts& c = f.build->construct;
    c.seconds = 1;
    c.power_cost = 1;
    c.ore_cost = 10;
    float ore = 100;
    EXPECT_FALSE(advance_gauge(f, 0.25f, ore));
    EXPECT_EQ(c.time, 0.25f);
    EXPECT_EQ(c.power, 0.5f);
    const float taken = 10 * 0.2f * 0.2f + 0.07f;  // the first fifth fills at the lowest rate
    EXPECT_FLOAT_EQ(c.ore, taken);
    EXPECT_EQ(ore, 0.0f);
    EXPECT_FLOAT_EQ(f.build->request, (10 - taken) * 0.2f * 0.2f + 0.07f);
    float none = 0;
    EXPECT_FALSE(advance_gauge(f, 0.25f, none));
    EXPECT_FLOAT_EQ(c.ore, taken);  // nothing offered, nothing stored
    std::optional<FactoryBuild> done;
    for (int i = 0; i < 200 && !done; ++i) {
        ore = 100;
        done = advance_gauge(f, 0.25f, ore);
        EXPECT_EQ(ore, 0.0f);
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(done->construct.ore, 10.0f);
    EXPECT_EQ(f.free_bots, 0);
    EXPECT_FALSE(f.build);
    float idle = 5;
    EXPECT_FALSE(advance_gauge(f, 0.25f, idle));
    EXPECT_EQ(idle, 5.0f);  // a factory without a build takes nothing
}

}  // namespace
}  // namespace halvore::world

namespace halvore::world {
namespace {

constexpr std::uint32_t kLoader = 0x1004000;

class PlacesPhase : public BasePhases {
protected:
    void SetUp() override {
        play_ = std::make_unique<Play>(build_play());
        Play& play = *play_;
        mine_ = object_of(play, "mine.dat");
        scout_ = robot_of(play, "scout.dat");
        strider_ = robot_of(play, "strider.dat");
        add_new_sites(play, now());
        for (Site& site : play.economy.sites)
            if (site.target == mine_) site.off_board = 50;
        play.economy.unit_rates[kLoader] = {100, 100};
        play.economy.ore[mine_] = {1000, 5000};
        play.places.clear();
        Places record;
        record.target = mine_;
        record.rand = static_cast<std::uint32_t>(mine_ + 1);
        record.places.push_back(Place{.index = 0, .vertex = {.position = {0, 0, 0}, .flags = 0, .joint = 0}});
        play.places.push_back(record);
    }
    double now() const { return play_->hero.robot.time_ms; }
    glm::vec3 place_point() const {
        return glm::vec3(play_->battle.combat.targets[mine_].parts.at(0).nodes.at(0).translation);
    }
    void stand(std::uint64_t id) {
        stand_in(*find_robot(*play_, id), mine_, place_point());
        play_->units[id].type_word = kLoader;
    }
    float held(std::uint64_t id) const {
        const auto it = play_->economy.ore.find(id);
        return it == play_->economy.ore.end() ? 0.0f : it->second.amount;
    }
    void step(int n) {
        for (int i = 0; i < n; ++i) {
            play_->hero.robot.time_ms += kStepMs;
            step_places(*play_);
        }
    }
    std::unique_ptr<Play> play_;
    std::uint64_t mine_ = 0, scout_ = 0, strider_ = 0;
};

// Carriers at the mine's pick-up place load its ore; two share the time of one.
TEST_F(PlacesPhase, CarriersLoadOreAndShareThePlace) {
    play_->places[0].places[0].vertex.flags = 0x8;
    stand(scout_);
    step(1);  // the first run: occupants found, no time elapsed yet
    EXPECT_EQ(held(scout_), 0.0f);
    EXPECT_EQ(play_->places[0].places[0].occupants, std::vector<std::uint64_t>{scout_});
    EXPECT_TRUE(play_->places[0].places[0].working);
    step(60);
    const float alone = held(scout_);
    EXPECT_GT(alone, 0.0f);
    EXPECT_FLOAT_EQ(held(mine_), 1000 - alone);

    stand(strider_);
    for (int i = 0; i < 40 && play_->places[0].places[0].occupants.size() < 2; ++i) step(1);
    ASSERT_EQ(play_->places[0].places[0].occupants.size(), 2u);
    const float before = held(scout_), strider_before = held(strider_);
    step(61);
    const float scout_got = held(scout_) - before, strider_got = held(strider_) - strider_before;
    EXPECT_GT(strider_got, 0.0f);
    EXPECT_NEAR(scout_got, strider_got, 1e-3f);
    EXPECT_NEAR(scout_got + strider_got, alone, 0.2f * alone);  // about one carrier's worth over the same time
}

// A service place rearms whoever stands there: a round even in the first run, with no time gone.
TEST_F(PlacesPhase, AServicePlaceRearms) {
    play_->places[0].places[0].vertex.flags = 0x200;
    stand(scout_);
    Robot& scout = *find_robot(*play_, scout_);
    ASSERT_FALSE(scout.guns.empty());
    sim::Gun& gun = scout.guns[0];
    ASSERT_GT(gun.magazine, 1);
    gun.rounds = 0;
    step(1);
    EXPECT_EQ(gun.rounds, 1);
}

// A record whose building part is gone still keeps its timer and generator going.
TEST_F(PlacesPhase, ARecordWithoutItsPartOnlyKeepsTime) {
    Places& record = play_->places[0];
    record.part = 99;
    record.places[0].vertex.flags = 0x8;
    stand(scout_);
    step(1);
    EXPECT_NE(record.rand, static_cast<std::uint32_t>(mine_ + 1));
    EXPECT_GE(record.due_ms, std::floor(now()) + 64);
    EXPECT_LE(record.due_ms, std::floor(now()) + 127);
    EXPECT_EQ(record.last_ms, now());
    EXPECT_TRUE(record.places[0].occupants.empty());
}

// A robot landed by one record is where the next record of the same step looks for occupants.
TEST_F(PlacesPhase, ALandingMovesTheRobotBeforeTheNextRecordLooks) {
    Play& play = *play_;
    const auto clan = play.units[mine_].clan;
    ASSERT_TRUE(clan);
    play.units[strider_].type_word = kTypeGenerator;
    play.units[strider_].clan = clan;
    stand(scout_);
    play.units[scout_].type_word = 0x1020000;  // a lander
    play.units[scout_].clan = clan;
    const formats::Vertex pad{.position = {40, 0, 0}, .flags = 0x200, .joint = 0};
    Places& first = play.places[0];
    first.places[0].vertex.flags = 0x8000;
    first.landing = pad;
    Places second = first;
    second.landing.reset();
    second.places[0].vertex = pad;
    play.places.push_back(second);
    step(1);
    EXPECT_EQ(play.places[0].places[0].occupants, std::vector<std::uint64_t>{scout_});
    EXPECT_NE(find_robot(play, scout_)->walker.body.position, place_point());
    EXPECT_EQ(play.places[1].places[0].occupants, std::vector<std::uint64_t>{scout_});
}

// A step of the whole world runs these phases, and two runs stay equal at every step.
TEST_F(PlacesPhase, TwoRunsWithPlacesStayEqual) {
    play_->places[0].places[0].vertex.flags = 0x8 | 0x200;
    stand(scout_);
    Play other = *play_;
    for (int s = 0; s < 240; ++s) {
        play_step(*play_, kStepMs, {});
        play_step(other, kStepMs, {});
        ASSERT_EQ(digest_play(*play_), digest_play(other)) << s;
    }
    EXPECT_TRUE(play_->places[0].last_ms);
}

}  // namespace
}  // namespace halvore::world

namespace halvore::world {
namespace {

// With a unit at the last logical id there is none left to give: no robot is made, and no id
// wraps onto a live one.
TEST_F(BasePhases, NoRobotIsMadePastTheLastLogicalId) {
    Play play = build_play();
    play.units[robot_of(play, "scout.dat")].logical_id = std::numeric_limits<std::int32_t>::max();
    EXPECT_FALSE(next_logical_id(play));
    const std::size_t robots = play.robots.size(), units = play.units.size();
    EXPECT_FALSE(spawn_unit(play, "UNITS\\UNITS\\AI\\scout.dat", std::nullopt, glm::vec3(240, 200, 0), 0, 0, 0, std::nullopt));
    EXPECT_EQ(play.robots.size(), robots);
    EXPECT_EQ(play.units.size(), units);
}

}  // namespace
}  // namespace halvore::world
