// Orders to wingmen and factories on the synthetic mission, and the small machine readings.
#include <gtest/gtest.h>

#include <optional>

#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/commands.hpp"
#include "world/play/play.hpp"
#include "world/play/play_orders.hpp"
#include "world/play/readings.hpp"

namespace halvore::world {
namespace {

class Orders : public test_game::SyntheticGame {
protected:
    // A failed ASSERT in SetUp keeps gtest from running the test body, so play() is not called on
    // an empty optional there.
    void SetUp() override {
        const auto folder = game_ / test::kSyntheticMission;
        const auto bytes = test::read_file_bytes(folder / "data.tma");
        auto mission = formats::read_mission_file(bytes, "data.tma");
        ASSERT_TRUE(mission);
        auto built = play_from_mission(game_, *mission, folder / "data.tma", {}, {});
        ASSERT_TRUE(built && *built) << (built ? "no world" : built.error().report());
        play_.emplace(std::move(**built));
        // The mission's logical ids are turned into positions in units, which is what the orders
        // and targets below work with. An id that is not found leaves the position at 0.
        for (std::uint64_t i = 0; i < play().units.size(); ++i) {
            if (play().units[i].logical_id == 2) scout_ = i;
            if (play().units[i].logical_id == 11) factory_ = i;
        }
    }
    Play& play() { return *play_; }
    std::optional<Play> play_;
    std::uint64_t scout_ = 0, factory_ = 0;
};

TEST_F(Orders, AWingmanOrderReachesTheUnitsTask) {
    Play& p = play();
    // With one wingman listed, digit 1 means the scout and 9 lies beyond the list.
    p.targets.listed = {scout_};
    EXPECT_FALSE(order_wingmen(p, 1));  // the menu is off
    PilotView view;
    // Shift opens the menu for picking wingmen; without it, further down, the same command goes
    // straight to ordering.
    view.shift = true;
    ASSERT_TRUE(play_command(p, "CMD_PILOT_WINGMAN_MENU", view));
    EXPECT_EQ(p.selector.state, sim::SelectorState::Picking);
    // Picking the same wingman twice leaves nobody chosen; a digit beyond the list changes nothing.
    EXPECT_TRUE(order_wingmen(p, 1));
    EXPECT_TRUE(order_wingmen(p, 1));
    EXPECT_TRUE(order_wingmen(p, 9));
    EXPECT_TRUE(p.selector.chosen.empty());
    ASSERT_TRUE(play_command(p, "CMD_PILOT_WINGMAN_MENU", view));  // nothing chosen: closed
    EXPECT_EQ(p.selector.state, sim::SelectorState::Off);

    // Nobody has been picked this time, yet the scout is offered and takes the order.
    view.shift = false;
    ASSERT_TRUE(play_command(p, "CMD_PILOT_WINGMAN_MENU", view));
    ASSERT_EQ(p.selector.state, sim::SelectorState::Ordering);
    const auto menu = wingman_menu_view(p);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->entries.size(), 1u);
    EXPECT_EQ(menu->entries[0], (WingmanEntry{1, scout_, true}));
    EXPECT_EQ(menu->rows.size(), 7u);
    // Row 1: hold on; the order becomes the robot's and its current task.
    EXPECT_TRUE(order_wingmen(p, 1));
    // Looked up again by id, to see the order on the robot itself and not only in the menu.
    const Robot* scout = find_robot(p, scout_);
    ASSERT_TRUE(scout);
    ASSERT_TRUE(scout->order);
    EXPECT_EQ(scout->order->code, 21);
    EXPECT_FALSE(scout->behaviour.tasks.empty());
    EXPECT_EQ(p.selector.state, sim::SelectorState::Off);
    EXPECT_FALSE(wingman_menu_view(Play{}));
}

TEST_F(Orders, AFactoryOrderStartsABuildAndTheSameOrderStopsIt) {
    Play& p = play();
    // An iterator into p.factories, used through the whole test: the orders must change the
    // factory in place and not resize the list.
    auto factory = std::find_if(p.factories.begin(), p.factories.end(), [&](const Factory& f) { return f.target == factory_; });
    ASSERT_NE(factory, p.factories.end());
    factory->size = 4;
    Project project;
    project.chassis_size = 1;
    project.path = "UNITS\\UNITS\\AI\\scout.dat";
    factory->projects = {project};
    factory->free_bots = 1;
    p.clans.at(0).minds = 5;
    // The baseline is read before the order, so the test does not depend on how many robots the
    // mission gives the clan.
    const std::uint64_t slots = free_robot_slots(p, 0);

    factory_order(p, factory_, 3, 0);
    // selected is optional: 0 is the first project, while an empty value, as after order 4 below,
    // means no project.
    EXPECT_EQ(factory->selected, 0u);
    factory_order(p, factory_, 2, 0);  // a batch run
    ASSERT_TRUE(factory->build);
    // A running build holds one of the clan's robot slots, so the free slots drop by one until the
    // build ends or is stopped.
    EXPECT_EQ(p.reserved[0], 1u);
    EXPECT_EQ(free_robot_slots(p, 0), slots - 1);
    factory_order(p, factory_, 1, 0);  // a single run's order leaves the batch alone
    EXPECT_TRUE(factory->build);
    // Order 2 again stops the batch and must give the slot back; otherwise the clan would lose a
    // slot with each cancelled build.
    factory_order(p, factory_, 2, 0);
    EXPECT_FALSE(factory->build);
    EXPECT_EQ(p.reserved[0], 0u);
    factory_order(p, factory_, 4, 0);
    EXPECT_FALSE(factory->selected);
    factory_order(p, 99999, 2, 0);  // no such factory: nothing
}

TEST_F(Orders, AFactoryWithoutFreeRobotsAndWithoutTheResearchBuildsNothing) {
    Play& p = play();
    auto factory = std::find_if(p.factories.begin(), p.factories.end(), [&](const Factory& f) { return f.target == factory_; });
    ASSERT_NE(factory, p.factories.end());
    Project project;
    project.chassis_size = 1;
    project.path = "no such design";
    factory->projects = {project};
    factory->selected = 0;
    // Unlike in the test above, a project is selected but there is no free robot and the design is
    // unknown.
    factory->free_bots = 0;
    p.clans.at(0).minds = 5;
    // Takes the position in p.factories and not the target id, hence the subtraction of iterators.
    EXPECT_FALSE(start_factory_production(p, static_cast<std::size_t>(factory - p.factories.begin()), false));
    EXPECT_FALSE(factory->build);
    // count is used because operator[] would itself insert an entry; a refused build must not even
    // create one.
    EXPECT_EQ(p.reserved.count(0), 0u);
}

TEST(MachineReadings, BatteriesInfraredClansAndSelfDestruct) {
    Power power;
    EXPECT_EQ(battery_reading(power), 0.0f);
    power.batteries = {{Battery{.capacity = 2, .output = 0, .charge = 0.5f}, {}}, {Battery{.capacity = 6, .output = 0, .charge = 1}, {}}};
    // The charge is weighted by capacity: (2 * 0.5 + 6 * 1) / (2 + 6) = 7 / 8.
    EXPECT_FLOAT_EQ(battery_reading(power), 7.0f / 8.0f);
    // A negative capacity still enters the sum: 7 / (2 + 6 - 1) = 1.
    power.batteries.push_back({Battery{.capacity = -1, .output = 0, .charge = 0}, {}});
    EXPECT_EQ(battery_reading(power), 1.0f);
    // A total capacity of 0 reads as empty instead of dividing by zero.
    power.batteries = {{Battery{.capacity = 0, .output = 0, .charge = 1}, {}}};
    EXPECT_EQ(battery_reading(power), 0.0f);

    Play p;
    EXPECT_FALSE(battery_level(p, 0, 0));  // the hero without power
    // An emplacement's level comes from the economy site with the same target, so there is no
    // reading until that site is added.
    p.emplacements.push_back({4, Robot{}});
    EXPECT_FALSE(battery_level(p, 1, 4));
    Site site;
    site.target = 4;
    site.battery.charge = 0.25f;
    p.economy.sites.push_back(site);
    EXPECT_EQ(battery_level(p, 1, 4), 0.25f);

    // The driven machine's switch, not the second mode entry's robot.
    p.hero.pilot.switches.infrared = true;
    // The mode entry alone does not decide: until p.driving is set, the hero's own switch answers.
    p.modes = {Mode{}, Mode{ModeTag::Driving, 4}};
    EXPECT_TRUE(infrared_on(p));
    p.driving = Driving{};
    p.driving->target = 4;
    EXPECT_FALSE(infrared_on(p));

    const auto unit = [](std::optional<std::int64_t> clan, std::uint32_t kind) {
        Unit u;
        u.clan = clan;
        u.kind = kind;
        return u;
    };
    // Clan 2 counts for the unit of kind 1 but not for the one of kind 2. That one, the unit
    // without a clan and an index past the end fall back to clan 0.
    p.units = {unit(2, 1), unit(2, 2), unit(std::nullopt, 0)};
    EXPECT_EQ(unit_clan_index(p, 0), 2);
    EXPECT_EQ(unit_clan_index(p, 1), 0);
    EXPECT_EQ(unit_clan_index(p, 2), 0);
    EXPECT_EQ(unit_clan_index(p, 7), 0);

    p.hero.robot.time_ms = 100;
    EXPECT_TRUE(order_self_destruct(p, 3));
    // The second order for the same id is refused and leaves the first time, 100, in place, so
    // repeating it neither delays the explosion nor lists the unit twice.
    p.hero.robot.time_ms = 200;
    EXPECT_FALSE(order_self_destruct(p, 3));
    ASSERT_EQ(p.exploding.size(), 1u);
    EXPECT_EQ(p.exploding[0].second, 100);

    EXPECT_FALSE(stands_on_interior(p, 0, 0));  // on nothing
    p.added = {1};
    p.killed = {2};
    reset_transient_state(p);
    EXPECT_TRUE(p.added.empty());
    EXPECT_TRUE(p.killed.empty());
}

}  // namespace
}  // namespace halvore::world
