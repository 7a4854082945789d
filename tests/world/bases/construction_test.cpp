#include "world/bases/building_creation.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "world/bases/building_machines.hpp"
#include "world/bases/sites.hpp"
#include "world/mission/mission_step.hpp"
#include "world/mission/script_host.hpp"
#include "world/bases/transport.hpp"
#include "world/play/capture.hpp"
#include "world/play/play_digest.hpp"
#include "world/play/walk.hpp"
#include "world/play/play_filters.hpp"
#include "world/play/play_fx.hpp"
#include "world/step/play_step.hpp"
#include "tests/world/synthetic_game_fixture.hpp"

namespace halvore::world {
namespace {

constexpr std::uint32_t kInstitute = 0x80000400;
const std::string kLab = "UNITS\\BUILDINGS\\lab.dat";
const std::string kHq = "UNITS\\BUILDINGS\\hq.dat";
constexpr glm::vec3 kSite{300, 150, 0};

class ConstructionTest : public test_game::SyntheticMission {
public:
    void SetUp() override { play_.emplace(fresh()); }
    // The institute is the lab, and the lab's next level the headquarters' hall.
    static Play fresh(std::vector<std::string> institute = {kLab, kHq}) {
        Play p = build_play();
        p.construction.schemes = std::vector<formats::BuildScheme>{{"Institute", std::move(institute)}};
        return p;
    }
    // The robot of the computer clan.
    static std::uint64_t raider(const Play& p) {
        for (const auto& [id, robot] : p.robots)
            if (p.units[id].clan == 1) return id;
        ADD_FAILURE() << "no raider";
        return 0;
    }
    static std::uint64_t unit_of(const Play& p, const std::string& path) {
        for (std::uint64_t id = 0; id < p.commander.paths.size(); ++id)
            if (p.commander.paths[id] == path) return id;
        return p.commander.paths.size();
    }
    static void arrive_to_build(Play& p, std::uint64_t builder) {
        find_robot(p, builder)->behaviour.tasks = {
            sim::task::Build{kInstitute, glm::vec4(kSite, 0.0f), sim::BuildState::Arrived}};
    }
    std::optional<Play> play_;
};

TEST_F(ConstructionTest, AComputerClansBuildingGoesThroughEveryPhase) {
    Play& p = *play_;
    const std::uint64_t builder = raider(p);
    p.economy.ore[builder] = OreStock{100, 0};
    const std::size_t units = p.units.size();
    arrive_to_build(p, builder);
    const double t = 1000;
    EXPECT_TRUE(create_building(p, t).empty());

    ASSERT_EQ(p.units.size(), units + 1);
    const std::uint64_t id = units;
    EXPECT_EQ(p.units[id].clan, 1);
    EXPECT_EQ(p.units[id].kind, 0u);
    EXPECT_EQ(p.units[id].logical_id, std::bit_cast<std::int32_t>(0x80000001u));
    EXPECT_EQ(p.commander.paths[id], kLab);
    EXPECT_TRUE(p.battle.combat.absent.contains(id));
    EXPECT_TRUE(p.construction.unplaced.contains(id));
    EXPECT_EQ(p.construction.placements.at(id).position, kSite);
    EXPECT_TRUE(std::holds_alternative<sim::task::Stop>(find_robot(p, builder)->behaviour.tasks.back()));
    ASSERT_EQ(p.construction.spheres.size(), 1u);

    // Phases of 5, 25, 5, 5 and 1 seconds, read at fixed times; one phase a step at most.
    const std::vector<std::pair<double, std::uint64_t>> reads = {
        {t + 4999, 0}, {t + 5000, 1}, {t + 29999, 1}, {t + 30000, 2}, {t + 35000, 3}, {t + 40000, 4}};
    for (const auto& [now, phase] : reads) {
        create_building(p, now);
        ASSERT_EQ(p.construction.spheres.size(), 1u) << now;
        EXPECT_EQ(p.construction.spheres[0].phase, phase) << now;
    }
    create_building(p, t + 40999);
    EXPECT_EQ(p.construction.spheres.size(), 1u);
    create_building(p, t + 41000);
    EXPECT_TRUE(p.construction.spheres.empty());
    // The lab's controller gives it a machine to place it; until that runs it stays unplaced.
    EXPECT_TRUE(p.construction.machines.contains(id));
    EXPECT_TRUE(construction_shows_unit(p, id));
}

TEST_F(ConstructionTest, TheSecondBuilderOnTheSameSiteFailsPaysAndStops) {
    Play& p = *play_;
    std::vector<std::uint64_t> builders;
    for (const auto& [id, robot] : p.robots) builders.push_back(id);
    ASSERT_GE(builders.size(), 2u);
    arrive_to_build(p, builders[0]);
    arrive_to_build(p, builders[1]);
    const std::size_t units = p.units.size();
    testing::internal::CaptureStderr();
    create_building(p, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(kCreateBuildingFailed), std::string::npos);
    EXPECT_EQ(p.units.size(), units + 1);
    for (const std::uint64_t b : {builders[0], builders[1]})
        EXPECT_TRUE(std::holds_alternative<sim::task::Stop>(find_robot(p, b)->behaviour.tasks.back()));
}

// A script's console calls and the world's own new objects draw from the same counters: an id
// promised to a script before its object stands is given neither to a building constructed nor to a
// robot finished meanwhile, nor drawn again after the step's refresh of the counters from the units.
TEST_F(ConstructionTest, AnIdPromisedToTheScriptsIsNeverGivenToAnotherObject) {
    Play p = build_started_play();
    p.construction.schemes = std::vector<formats::BuildScheme>{{"Institute", {kLab, kHq}}};
    ASSERT_TRUE(p.progression && p.progression->script);
    Progression& g = *p.progression;
    g.free_minds.assign(std::max<std::size_t>(g.free_minds.size(), 2), 8);
    g.console_lines = {{"script1", console_command::BCreate{300, 150, 0, 1, "lab.dat"}, kInstitute},
                       {"script2", console_command::Create{310, 160, 0, 1, "scout.dat"}, 0x01004000}};
    ScriptBudget budget;
    const auto promise = [&](std::string_view key) {
        ProgressHost host(g, std::nullopt, budget);
        const std::size_t before = g.console.size();
        run_console_line(host, key);
        if (g.console.size() != before + 1) {
            ADD_FAILURE() << key << " was not queued";
            return std::int32_t{0};
        }
        return static_cast<std::int32_t>(g.console.back().id);
    };
    const std::int32_t building = promise("script1");
    const std::int32_t robot = promise("script2");
    EXPECT_LT(building, -1);
    EXPECT_GE(robot, 0);

    // A builder finishes its site before the console call is carried out.
    const std::size_t units = p.units.size();
    const std::uint32_t filed = sim::filed_count(g.progress, 1, kInstitute);
    arrive_to_build(p, raider(p));
    create_building(p, p.hero.robot.time_ms);
    ASSERT_EQ(p.units.size(), units + 1);
    const std::int32_t constructed = p.units.back().logical_id;
    EXPECT_LT(constructed, -1);
    EXPECT_NE(constructed, building);
    // The scripts see it as the clan's building, filed under its kind (what a build limit counts).
    EXPECT_EQ(sim::filed_count(g.progress, 1, kInstitute), filed + 1);
    EXPECT_EQ(sim::listed_clan_of(g.progress, constructed), 1u);
    EXPECT_TRUE(std::none_of(g.progress.units.begin(), g.progress.units.end(),
                             [&](const auto& u) { return u.id == constructed; }));
    const std::optional<std::int32_t> finished = next_logical_id(p);
    ASSERT_TRUE(finished);
    EXPECT_NE(*finished, robot);

    // The step sets the counters from the units, which hold neither promised id yet.
    (void)mission_progress_step(p, p.hero.robot.time_ms);
    for (const std::int32_t id : {promise("script1"), promise("script2")}) {
        EXPECT_NE(id, building);
        EXPECT_NE(id, robot);
        EXPECT_NE(id, constructed);
    }
}

TEST_F(ConstructionTest, LogicalIdsOfConstructedBuildingsAndNextLevels) {
    Play& p = *play_;
    EXPECT_EQ(constructed_logical_id(p), std::bit_cast<std::int32_t>(0x80000001u));
    p.units[0].logical_id = std::bit_cast<std::int32_t>(0x80000005u);
    p.units[1].logical_id = -1;
    EXPECT_EQ(constructed_logical_id(p), std::bit_cast<std::int32_t>(0x80000006u));
    p.units[0].logical_id = std::bit_cast<std::int32_t>(0xFFFFFFFEu);
    EXPECT_FALSE(constructed_logical_id(p));  // never wrapped onto a live id

    const std::uint64_t lab = unit_of(p, kLab);
    EXPECT_EQ(build_entry_for_row(p, lab), kHq);
    p.commander.paths[lab] = "units\\buildings\\LAB.DAT";
    EXPECT_EQ(build_entry_for_row(p, lab), kHq);
    p.commander.paths[lab] = kHq;  // the last level
    EXPECT_FALSE(build_entry_for_row(p, lab));
}

TEST_F(ConstructionTest, AnUpgradeWaitsFiftySecondsThenTheNextLevelReplacesTheOld) {
    Play& p = *play_;
    const std::uint64_t lab = unit_of(p, kLab);
    const std::uint64_t builder = p.robots.front().first;
    ASSERT_EQ(p.units[builder].clan, p.units[lab].clan);
    find_robot(p, builder)->behaviour.tasks = {sim::task::Upgrade{p.units[lab].logical_id, sim::UpgradeState::Arrived, {}}};
    const double t = 2000;
    create_building(p, t);
    // Stopping the lab's research emptied its stock; what it holds when the next level comes moves over.
    p.economy.ore[lab] = OreStock{600, 0};
    ASSERT_EQ(p.construction.upgrades.size(), 1u);
    EXPECT_EQ(std::get<sim::task::Upgrade>(find_robot(p, builder)->behaviour.tasks.back()).state,
              sim::UpgradeState::Working);
    create_building(p, t + kUpgradeMs - 1);
    EXPECT_FALSE(p.construction.upgrades[0].made);
    const std::size_t units = p.units.size();
    create_building(p, t + kUpgradeMs);
    ASSERT_TRUE(p.construction.upgrades[0].made);
    const std::uint64_t made = *p.construction.upgrades[0].made;
    EXPECT_EQ(made, units);
    EXPECT_EQ(p.commander.paths[made], kHq);
    EXPECT_TRUE(p.deleted[lab]);
    EXPECT_EQ(p.killed, (std::vector<std::uint64_t>{p.battle.objects[lab]}));  // its placement key
    EXPECT_FALSE(p.construction.placements.contains(lab));
    EXPECT_EQ(p.economy.ore.at(made).amount, 600.0f);
    // The upgraded building's phases run out, and the builder stops.
    create_building(p, t + kUpgradeMs + 3000);
    create_building(p, t + kUpgradeMs + 4000);
    create_building(p, t + kUpgradeMs + 4001);
    EXPECT_TRUE(p.construction.upgrades.empty());
    EXPECT_TRUE(std::holds_alternative<sim::task::Stop>(find_robot(p, builder)->behaviour.tasks.back()));
}

TEST_F(ConstructionTest, AnUpgradeWhoseNextLevelCannotBeMadeKeepsTheOldBuilding) {
    Play p = fresh({kLab, "UNITS\\BUILDINGS\\none.dat"});
    const std::uint64_t lab = unit_of(p, kLab);
    const std::uint64_t builder = p.robots.front().first;
    find_robot(p, builder)->behaviour.tasks = {sim::task::Upgrade{p.units[lab].logical_id, sim::UpgradeState::Arrived, {}}};
    create_building(p, 0);
    ASSERT_EQ(p.construction.upgrades.size(), 1u);
    create_building(p, kUpgradeMs);
    EXPECT_TRUE(p.construction.upgrades.empty());
    EXPECT_FALSE(p.deleted[lab]);
    EXPECT_TRUE(p.battle.combat.targets[lab].alive);
    EXPECT_TRUE(p.construction.placements.contains(lab));
}

TEST_F(ConstructionTest, TheWorldStepBuildsButNotWhilePausedAndTwoRunsAgree) {
    const auto run = [](bool paused) {
        Play p = fresh();
        p.paused = paused;
        arrive_to_build(p, raider(p));
        std::vector<std::uint64_t> digests;
        for (int s = 0; s < 120; ++s) {
            (void)play_step(p, kStepMs, {});
            digests.push_back(digest_play(p));
        }
        return std::pair{digests, p.construction.spheres.size()};
    };
    const auto [first, spheres] = run(false);
    EXPECT_EQ(spheres, 1u);
    EXPECT_EQ(run(false).first, first);
    EXPECT_EQ(run(true).second, 0u);
}

// A controller of three states: 0 the start (never a destination), 1 (goal 1) hides and places,
// 2 (goal 2) shows.
formats::Controller machine_controller(float length = 100, std::uint32_t extra_mode = 0) {
    formats::Controller c;
    const auto state = [&](std::int32_t goal, std::int32_t group) {
        formats::State s;
        s.mode = (group > 0 ? 0x1u : 0u) | extra_mode;
        s.request = goal;
        s.uses = -1;
        s.actions = group;
        s.length = length;
        return s;
    };
    c.states = {state(-1, 0), state(1, 1), state(2, 2)};
    c.costs.assign(9, 1.0f);
    const auto component = [](std::int32_t group, std::uint32_t kind) {
        formats::Reference r;
        r.group = group;
        r.values[3] = kind;
        return r;
    };
    c.references = {component(1, kHideComponent), component(1, kPlaceComponent), component(2, kShowComponent)};
    c.groups.fill(-1);
    return c;
}

TEST(BuildingMachine, WalksTowardItsGoalWithLengthsKeptInBounds) {
    BuildingMachine m = share_controller(machine_controller(), 0, {});
    EXPECT_TRUE(route_through_controller(m, 0).empty());  // goal 0: no destination applies
    m.code = 1;
    const auto steps = route_through_controller(m, 250);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(m.current, 1u);
    EXPECT_EQ(steps[0].events, (std::vector<ComponentEvent>{{kHideComponent, 0, 0}, {kPlaceComponent, 0, 0}}));
    EXPECT_EQ(steps.size(), 3u);  // at 0, 100 and 200 the state runs again
    EXPECT_EQ(m.clock_ms, 300.0);

    BuildingMachine shortest = share_controller(machine_controller(3), 0, {});
    shortest.code = 2;
    route_through_controller(shortest, 0);
    EXPECT_EQ(shortest.clock_ms, 10.0);
    BuildingMachine longest = share_controller(machine_controller(60000), 0, {});
    longest.code = 2;
    route_through_controller(longest, 0);
    EXPECT_EQ(longest.clock_ms, 5000.0);

    // The jitter draws once: a = (2a xor b), b = a xor (b >> 1) from 0xF491 and 0x2545.
    BuildingMachine varied = share_controller(machine_controller(1000, 0x1000000), 0, {});
    varied.code = 1;
    route_through_controller(varied, 0);
    const std::uint16_t a = static_cast<std::uint16_t>((2u * 0xF491u) ^ 0x2545u);
    const std::uint16_t b = static_cast<std::uint16_t>(a ^ (0x2545u >> 1));
    EXPECT_DOUBLE_EQ(varied.clock_ms, 1000 + (b / 65536.0 - 0.5) * 62.5 * 1000 / 250);
}

TEST(BuildingMachine, StopsCatchingUpAfterItsStepLimit) {
    BuildingMachine m = share_controller(machine_controller(10), 0, {});
    m.code = 1;
    const auto steps = route_through_controller(m, 1e9);
    EXPECT_EQ(steps.size(), static_cast<std::size_t>(kMaxMachineSteps));
    EXPECT_EQ(m.clock_ms, 1e9);
}

TEST_F(ConstructionTest, AMachinePlacesItsBuildingAndHidesIt) {
    Play& p = *play_;
    arrive_to_build(p, raider(p));
    create_building(p, 0);
    const std::uint64_t id = p.units.size() - 1;
    BuildingMachine m = share_controller(machine_controller(), 0, {});
    p.construction.machines.insert_or_assign(id, m);
    p.construction.machines.at(id).code = 1;
    run_building_machine(p, id, 0);
    EXPECT_FALSE(construction_shows_unit(p, id));
    EXPECT_FALSE(p.construction.unplaced.contains(id));
    EXPECT_FALSE(p.battle.combat.absent.contains(id));
    p.construction.machines.at(id).code = 2;
    run_building_machine(p, id, 100);
    EXPECT_TRUE(construction_shows_unit(p, id));
}

// Through the world step: the upgrade runs its phases (the machine reaches goal 8), then finds no
// next level to make, and the old building is left as it stood.
TEST_F(ConstructionTest, AFailedUpgradeLeavesTheOldBuildingAsItWas) {
    Play p = fresh({kLab, "UNITS\\BUILDINGS\\none.dat"});
    const std::uint64_t lab = unit_of(p, kLab);
    const std::uint64_t builder = p.robots.front().first;
    p.construction.machines.emplace(lab, share_controller(machine_controller(), 0, {}));
    find_robot(p, builder)->behaviour.tasks = {sim::task::Upgrade{p.units[lab].logical_id, sim::UpgradeState::Arrived, {}}};
    // The raiders stand down: a builder under fire would leave the upgrade to be repaired.
    for (auto& [id, robot] : p.robots)
        if (p.units[id].clan != p.player_clan) robot.behaviour.tasks = {sim::task::Shutdown{}};
    bool started = false;
    bool goal_8 = false;
    int steps = 0;
    for (; steps < 400 && (!started || !p.construction.upgrades.empty()); ++steps) {
        (void)play_step(p, 250, {});
        started = started || !p.construction.upgrades.empty();
        goal_8 = goal_8 || p.construction.machines.at(lab).code == 8;
    }
    ASSERT_TRUE(started);
    ASSERT_LT(steps, 400);
    EXPECT_TRUE(goal_8);
    EXPECT_FALSE(p.deleted[lab]);
    EXPECT_TRUE(p.battle.combat.targets[lab].alive);
    EXPECT_TRUE(std::none_of(p.construction.spheres.begin(), p.construction.spheres.end(),
                             [&](const ConstructionSphere& s) { return s.target == lab; }));
    EXPECT_EQ(p.construction.machines.at(lab).code, 0);
    EXPECT_TRUE(std::holds_alternative<sim::task::Stop>(find_robot(p, builder)->behaviour.tasks.back()));
}


// A controller whose goal 1 leads to a state running `first` and goal 2 to one running `second`.
formats::Controller component_controller(const std::vector<ComponentEvent>& first,
                                         const std::vector<ComponentEvent>& second = {}) {
    formats::Controller c = machine_controller(5000);
    c.references.clear();
    for (const auto& [group, list] : {std::pair{1, &first}, std::pair{2, &second}})
        for (const ComponentEvent& e : *list) {
            formats::Reference r;
            r.group = group;
            r.values[3] = e.kind;
            r.values[4] = static_cast<std::uint32_t>(e.value);
            r.values[5] = static_cast<std::uint32_t>(e.second);
            c.references.push_back(r);
        }
    return c;
}

bool alive(const Play& p, std::uint64_t id) { return p.battle.combat.targets[id].alive; }

// Through the world step: a blast reaching over the whole map hits every robot and the hero on
// foot, but not the building itself, the other buildings, nor a robot at work inside an upgrade.
TEST_F(ConstructionTest, ABlastSparesItsBuildingBuildingsAndWorkersInsideAndHitsTheHeroOnFoot) {
    Play& p = *play_;
    const std::uint64_t lab = unit_of(p, kLab);
    ASSERT_TRUE(p.battle.combat.hero);
    ASSERT_GE(p.robots.size(), 2u);
    ASSERT_FALSE(hero_down(p));
    const std::uint64_t worker = p.robots.front().first;
    find_robot(p, worker)->behaviour.tasks = {sim::task::Upgrade{p.units[lab].logical_id, sim::UpgradeState::Working, {}}};
    BuildingMachine m = share_controller(component_controller({{kBlastComponent, 0, 0}}), 0,
                                         {p.battle.combat.hero->centre, 1e6f});
    m.code = 1;
    p.construction.machines.emplace(lab, m);
    const std::vector<sim::Event> events = play_step(p, kStepMs, {});

    for (const auto& [id, robot] : p.robots) {
        SCOPED_TRACE(id);
        EXPECT_EQ(alive(p, id), id == worker);
        const auto killed = std::count_if(events.begin(), events.end(), [&](const sim::Event& e) {
            const auto* k = std::get_if<sim::event::Killed>(&e);
            return k && k->target == id;
        });
        EXPECT_EQ(killed, id == worker ? 0 : 1);
    }
    for (std::uint64_t id = 0; id < p.units.size(); ++id)
        if (p.units[id].kind == 0) {
            EXPECT_TRUE(alive(p, id)) << id;
        }
    EXPECT_TRUE(hero_down(p));
}

// The player driving a robot is out of the blast's reach.
TEST_F(ConstructionTest, ABlastSparesTheHeroWhileThePlayerDrives) {
    Play& p = *play_;
    const std::uint64_t lab = unit_of(p, kLab);
    ASSERT_TRUE(p.battle.combat.hero);
    p.modes = {{ModeTag::OnFoot, 0}, {ModeTag::Driving, p.robots.front().first}};
    BuildingMachine m = share_controller(component_controller({{kBlastComponent, 0, 0}}), 0,
                                         {p.battle.combat.hero->centre, 1e6f});
    m.code = 1;
    p.construction.machines.emplace(lab, m);
    (void)run_building_machine(p, lab, 0);
    EXPECT_FALSE(hero_down(p));
    EXPECT_FALSE(alive(p, p.robots.back().first));
}

// Components 19 and 18 switch the building's effects of that number off and on, 10 starts them
// again now in the mode it names; effects of another number are left alone.
TEST_F(ConstructionTest, EffectComponentsSwitchAndRestartTheBuildingsOwnEffects) {
    Play& p = *play_;
    const std::uint64_t lab = unit_of(p, kLab);
    ASSERT_TRUE(spawn_effect(p.fx, owner::Building{lab, 3}, "fx_smoke", {}, 1, 0, false, 0));
    ASSERT_TRUE(spawn_effect(p.fx, owner::Building{lab, 4}, "fx_smoke", {}, 1, 0, false, 0));
    const std::size_t first = p.fx.instances.size() - 2;
    const auto effect = [&](std::size_t k) -> const sim::Instance& { return p.fx.instances[first + k].instance; };
    const double length = effect(0).end_ms - effect(0).start_ms;
    p.construction.machines.emplace(
        lab, share_controller(component_controller({{kEffectsOffComponent, 3, 0}},
                                                   {{kEffectsOnComponent, 3, 0}, {kRestartEffectsComponent, 3, 2}}),
                              0, {}));
    p.construction.machines.at(lab).code = 1;
    (void)run_building_machine(p, lab, 0);
    EXPECT_FALSE(effect(0).on);
    EXPECT_TRUE(effect(1).on);
    p.construction.machines.at(lab).code = 2;
    (void)run_building_machine(p, lab, 6000);
    EXPECT_TRUE(effect(0).on);
    EXPECT_EQ(effect(0).start_ms, 5000.0);  // the state ran when its time came
    EXPECT_EQ(effect(0).end_ms - effect(0).start_ms, length);
    EXPECT_EQ(effect(0).mode, 2u);
    EXPECT_EQ(effect(1).start_ms, 0.0);
}


// Through the world step: a carrier that finds its storage full waits near the mine's waiting
// place, at a spot that the route search reaches; with every areal about that place closed, or the
// walkable areal under it cut off from the rest, no spot is left and it drives back to the mine.
// Its draws leave the behaviour's generator alone.
TEST_F(ConstructionTest, AFullStorageSendsTheCarrierToASpotItCanReachNearTheMine) {
    enum class Land { Open, Closed, CutOff };
    for (const Land land : {Land::Open, Land::Closed, Land::CutOff}) {
        SCOPED_TRACE(static_cast<int>(land));
        const bool closed = land != Land::Open;
        Play p = fresh();
        const std::uint64_t mine = unit_of(p, "UNITS\\BUILDINGS\\mine.dat");
        const std::uint64_t store = unit_of(p, kHq);
        ASSERT_LT(mine, p.units.size());
        ASSERT_LT(store, p.units.size());
        ASSERT_TRUE(p.navigation && p.statics.land);
        const std::optional<glm::vec3> w0 = dock_point(p, mine, 1);
        ASSERT_TRUE(w0);
        const std::uint64_t carrier = p.robots.front().first;
        Robot& robot = *find_robot(p, carrier);
        robot.behaviour.tasks = {sim::task::Transport{}};
        const std::uint32_t behaviour_seed = robot.behaviour.seed;
        const std::uint32_t wait_seed = robot.wait_seed;
        p.economy.rounds[carrier] = OreRound{mine, store, CarrierLeg::Unloading};
        p.economy.ore[store] = OreStock{1000, 1000};
        p.economy.ore[carrier] = OreStock{50, 0};
        if (land == Land::Closed || land == Land::CutOff) {
            formats::ArealMap map = p.statics.land->map;
            if (land == Land::Closed) {
                for (formats::Areal& a : map.areals)
                    for (const glm::vec3& v : a.vertices)
                        if (std::abs(v.x - w0->x) <= 200 && std::abs(v.y - w0->y) <= 200) a.walkable = 0;
            } else {
                // Every spot the search may draw lies in the areal under the waiting place, which
                // stays walkable, the carrier outside it.
                const auto under = sim::areal_index_at(*p.navigation, w0->x, w0->y);
                ASSERT_TRUE(under);
                ASSERT_NE(sim::areal_index_at(*p.navigation, p.battle.combat.targets[carrier].position.x,
                                              p.battle.combat.targets[carrier].position.y),
                          under);
                for (std::size_t i = 0; i < map.areals.size(); ++i)
                    for (auto& link : map.areals[i].links)
                        if (i == *under || link.first == static_cast<std::int32_t>(*under)) link = {-1, -1};
            }
            p.statics.land = sim::build_navigation(std::move(map));
            p.navigation = outline_navigation(p.statics);
        }
        (void)play_step(p, kStepMs, {});
        const Robot& after = *find_robot(p, carrier);
        EXPECT_EQ(after.behaviour.seed, behaviour_seed);
        EXPECT_NE(after.wait_seed, wait_seed);
        const auto& task = std::get<sim::task::Transport>(after.behaviour.tasks.back());
        if (closed) {
            EXPECT_EQ(p.economy.rounds.at(carrier).leg, CarrierLeg::ToMine);
            continue;
        }
        EXPECT_EQ(p.economy.rounds.at(carrier).leg, CarrierLeg::Waiting);
        ASSERT_TRUE(task.goal);
        EXPECT_LE(std::abs(task.goal->x - w0->x), 30.0f);
        EXPECT_LE(std::abs(task.goal->y - w0->y), 30.0f);
        const auto route = planned_route_of(p, carrier, p.battle.combat.targets[carrier].position, *task.goal);
        ASSERT_TRUE(route);
        EXPECT_TRUE(route->places);
    }
}

}  // namespace
}  // namespace halvore::world
