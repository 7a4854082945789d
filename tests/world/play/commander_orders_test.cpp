/*
 * Checks how a pointer position turns into orders for the commander's robots. A ray or map point
 * goes through pick_under_cursor, which decides the kind of pick, and act_on_pick makes that a new
 * selection, a route point or an order. play.commander carries the selection, the drawn points,
 * the pick mode and the building ghost from one call to the next, so the calls come in the order a
 * player would cause them. Panel commands, rectangle selection, the pilot's target cycle and the
 * wingman positions are checked as well, and the ray functions get bare worlds built by hand.
 */
#include "world/play/commander_orders.hpp"

#include <cmath>
#include <limits>
#include <variant>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/commands.hpp"
#include "world/play/control.hpp"
#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"
#include "world/play/play_queries.hpp"
#include "world/play/selection.hpp"
#include "world/units/assembly.hpp"

namespace halvore::world {
namespace {

// A bare world of spheres: units of the given kinds, each target's sphere on the y axis.
Play spheres(std::initializer_list<std::pair<std::uint32_t, sim::Sphere>> objects) {
    // units, targets and deleted are indexed by the same id, so each object adds one entry to all
    // three. Logical ids count up from 1, so none of these small worlds reaches the hero's 99.
    Play play;
    play.hero_id = 99;
    std::int32_t logical = 1;
    for (const auto& [kind, sphere] : objects) {
        play.units.push_back(Unit{.clan = 0, .logical_id = logical++, .kind = kind});
        sim::Target target;
        target.agent_sphere = sphere;
        play.battle.combat.targets.push_back(target);
        play.deleted.push_back(false);
    }
    return play;
}

// The limits across the ray are 0.7 x 5 = 3.5 for a building and 5 for a robot, so a centre 4 off
// the ray misses the first and hits the second.
TEST(PickAlongRay, BuildingsWithinSevenTenthsRobotsWithinTheirRadiusNearestWins) {
    const glm::vec3 o(0.0f), up(0, 0, 1);
    const struct {
        const char* what;
        Play play;
        std::optional<std::uint64_t> picked;
    } cases[] = {
        {"a building and a robot at one distance: the building", spheres({{1, {{0, 0, 50}, 5}}, {0, {{0, 0, 50}, 5}}}), 1},
        {"a nearer robot beats a building", spheres({{0, {{0, 0, 50}, 5}}, {1, {{0, 0, 40}, 5}}}), 1},
        {"a building 0.8 r off the ray is missed", spheres({{0, {{4, 0, 50}, 5}}}), std::nullopt},
        {"a robot 0.8 r off the ray is picked", spheres({{1, {{4, 0, 50}, 5}}}), 0},
        {"a ray from inside a building's sphere", spheres({{0, {{0, 0, 2}, 5}}}), std::nullopt},
        {"behind the origin", spheres({{1, {{0, 0, -50}, 5}}}), std::nullopt},
        {"beyond the reach", spheres({{1, {{0, 0, 150}, 5}}}), std::nullopt},
        {"a scenery object is never picked", spheres({{2, {{0, 0, 50}, 5}}}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pick_nearest_along_ray(o, up, 100, c.play, 0, {}), c.picked) << c.what;

    // Four robots in a line: the three nearer ones are each ruled out for a different reason, so
    // the farthest, at 80, is the answer.
    Play dead = spheres({{1, {{0, 0, 50}, 5}}, {1, {{0, 0, 60}, 5}}, {1, {{0, 0, 70}, 5}}, {1, {{0, 0, 80}, 5}}});
    dead.battle.combat.targets[0].alive = false;
    dead.deleted[1] = true;
    dead.units[2].logical_id = dead.hero_id;
    EXPECT_EQ(pick_nearest_along_ray(o, up, 100, dead, 0, {}), 3u) << "dead, deleted and the hero's unit pass";
    // The last argument adds a candidate that is not in units: at 20 it is nearer than the robot
    // at 80, and its own id 7 comes back. With 2 as its last value it is ignored.
    EXPECT_EQ(pick_nearest_along_ray(o, up, 100, dead, 0, {7, {0, 0, 20}, 5, 0}), 7u) << "the hero's sphere";
    EXPECT_EQ(pick_nearest_along_ray(o, up, 100, dead, 0, {7, {0, 0, 20}, 5, 2}), 3u) << "no extra candidate";
}

// The robot at 50 lies on the axis, so the finite ray would hit it. NaN makes every ordered
// comparison false, so whether a range test lets it through depends on how the test is written.
TEST(PickAlongRay, ARayThatStartsOrEndsAtNaNOrInfinityPicksNothing) {
    const Play play = spheres({{1, {{0, 0, 50}, 5}}});
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(pick_nearest_along_ray({0, 0, nan}, {0, 0, 1}, 100, play, 0, {}), std::nullopt);
    EXPECT_EQ(pick_nearest_along_ray({0, 0, 0}, {0, nan, 1}, 100, play, 0, {}), std::nullopt);
    EXPECT_EQ(pick_nearest_along_ray({0, 0, -inf}, {0, 0, 1}, 100, play, 0, {}), std::nullopt);
    EXPECT_EQ(pick_nearest_along_ray({0, 0, 0}, {0, 0, 1}, inf, play, 0, {}), std::nullopt);
    EXPECT_EQ(pick_nearest_along_ray({0, 0, 0}, {0, 0, 1}, nan, play, 0, {}), std::nullopt);
    EXPECT_EQ(ray_ground_point(Play{}, {0, 0, nan}, {0, 0, -1}), std::nullopt);
}

TEST(CursorRay, ThroughTheMiddleOfTheViewAndNoneWithoutADirection) {
    const glm::vec3 eye(10, 20, 30);
    const glm::mat4 m = glm::perspective(1.0f, 4.0f / 3.0f, 1.0f, 500.0f) * glm::lookAt(eye, eye + glm::vec3(0, 1, 0), {0, 0, 1});
    const auto centre = cursor_ray(m, eye, 320, 240, 640, 480);
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->position, eye);
    EXPECT_NEAR(centre->direction.y, 1.0f, 1e-5f);
    // Looking along +y with z up, right is +x, so the leftmost column gives a negative x.
    const auto left = cursor_ray(m, eye, 0, 240, 640, 480);
    ASSERT_TRUE(left);
    EXPECT_LT(left->direction.x, -0.1f);
    // Row 0 is the top of the view, so the ray rises. Counting the height as 1 keeps 0 from being
    // a divisor.
    const auto flat = cursor_ray(m, eye, 320, 0, 640, 0);  // height 0 counts as 1
    ASSERT_TRUE(flat);
    EXPECT_GT(flat->direction.z, 0.0f);
    // A matrix of zeros has no inverse, so a point on the screen cannot be carried back into the
    // world.
    EXPECT_FALSE(cursor_ray(glm::mat4(0.0f), eye, 1, 1, 640, 480));
}

TEST(ProjectInView, InsideTheViewOnlyAndNeverBehindTheEye) {
    const glm::mat4 m = glm::perspective(1.0f, 1.0f, 1.0f, 500.0f) * glm::lookAt(glm::vec3(0), {0, 1, 0}, {0, 0, 1});
    const auto ahead = project_in_view(m, {0, 100, 0}, 0);
    ASSERT_TRUE(ahead);
    EXPECT_NEAR(ahead->x, 0.0f, 1e-5f);
    // For a point behind the eye, dividing by the negative w would still give x = 0 and y = 0, the
    // middle of the screen, so those two alone do not show that a point is in view.
    EXPECT_FALSE(project_in_view(m, {0, -100, 0}, 0));
    EXPECT_FALSE(project_in_view(m, {1000, 100, 0}, 0));
    // The centre at 600 is past the far plane at 500, but the sphere begins at 600 - 200 = 400.
    EXPECT_TRUE(project_in_view(m, {0, 600, 0}, 200)) << "a sphere reaching back over the far plane";
}

class CommanderOrders : public test_game::SyntheticMission {
protected:
    // Each test gets a Play of its own. The ids are indices into units, found here by logical id,
    // so the tests do not depend on the order in which the mission lists its objects.
    void SetUp() override {
        play_ = build_play();
        for (std::uint64_t id = 0; id < play_.units.size(); ++id) {
            const auto logical = play_.units[id].logical_id;
            if (logical == 2) scout_ = id;
            if (logical == 3) strider_ = id;
            if (logical == 4) goliath_ = id;
            if (logical == 10) hq_ = id;
        }
        // The mission's robots carry no type word; a unit of no type fits no selection mask.
        for (const std::uint64_t id : {scout_, strider_, goliath_}) play_.units[id].type_word = 0x01008000;
        // Spheres the pointer can find, each around its object.
        for (const std::uint64_t id : {scout_, strider_, goliath_, hq_}) {
            sim::Target& t = play_.battle.combat.targets[id];
            // The HQ's radius of 20 lets a ray pass up to 0.7 x 20 = 14 from its centre; a robot's
            // limit is its full 5.
            t.agent_sphere = {t.position + glm::vec3(0, 0, 3), id == hq_ ? 20.0f : 5.0f};
        }
    }
    // Straight down onto (x, y).
    CursorTarget above(float x, float y) const { return WorldRay{{x, y, 500}, {0, 0, -1}}; }
    CursorTarget above(std::uint64_t id) const {
        const glm::vec3 c = play_.battle.combat.targets[id].agent_sphere.centre;
        return above(c.x, c.y);
    }
    // The result is dereferenced at once, so the id must be a robot's; hq_ will not do.
    const Robot& robot(std::uint64_t id) const { return *find_robot(play_, id); }
    // The parts of a design researched by the player, so that it may be built.
    void research_design(std::string_view path) {
        const auto definition = read_unit_definition(play_.assembly, path);
        // A failing ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(definition);
        formats::Item item;
        for (const formats::UnitComponent& c : definition->components) item.parts.push_back(c.object);
        const auto slot = static_cast<std::size_t>(play_.player_clan);
        ASSERT_LT(slot, play_.research.trees.size());
        ASSERT_TRUE(play_.research.trees[slot]);
        // Taken before the push, so that states[index] belongs to the new item. The resize fills
        // new entries with 0, and the 6 then makes this item count as researched.
        item.index = play_.research.trees[slot]->tree.size();
        play_.research.trees[slot]->tree.push_back(item);
        play_.research.trees[slot]->state.states.resize(item.index + 1, 0);
        play_.research.trees[slot]->state.states[item.index] = 6;
    }

    Play play_;
    std::uint64_t scout_ = 0, strider_ = 0, goliath_ = 0, hq_ = 0;
};

TEST_F(CommanderOrders, PicksAUnitABuildingAndTheGroundAndOrdersTheSelection) {
    // Both ids start at 0, so equal values would mean that SetUp found neither robot.
    ASSERT_NE(scout_, strider_);
    PickResult pick = pick_under_cursor(play_, above(scout_));
    EXPECT_TRUE(pick.hit);
    EXPECT_EQ(pick.object, scout_);
    EXPECT_EQ(pick.kind, PickKind::SelectUnit);
    act_on_pick(play_, pick);
    EXPECT_EQ(play_.commander.units, std::vector<std::uint64_t>{scout_});

    pick = pick_under_cursor(play_, above(scout_));
    EXPECT_EQ(pick.kind, PickKind::ShowPage) << "the only selected unit";
    pick = pick_under_cursor(play_, above(hq_));
    EXPECT_EQ(pick.object, hq_);
    EXPECT_EQ(pick.kind, PickKind::OwnBuilding);
    act_on_pick(play_, pick);
    // The order names the HQ by its logical id 10, not by its index hq_.
    const sim::Order guard{4, 100, sim::order_target::LogicId{10}};
    EXPECT_EQ(robot(scout_).order, guard);
    pick = pick_under_cursor(play_, above(goliath_));
    EXPECT_EQ(pick.kind, PickKind::AttackUnit);

    pick = pick_under_cursor(play_, above(300.4f, 279.6f));
    EXPECT_FALSE(pick.hit);
    ASSERT_TRUE(pick.ground_valid);
    EXPECT_NEAR(pick.ground.x, 300.4f, 1e-3f);
    EXPECT_EQ(pick.kind, PickKind::Move);
    act_on_pick(play_, pick);
    // The move goes to the nearest whole units, 300.4 to 300 and 279.6 to 280, while z stays that
    // of the picked ground.
    const sim::Order move{2, 0, sim::order_target::Place{{300, 280, pick.ground.z}}};
    EXPECT_EQ(robot(scout_).order, move);

    EXPECT_EQ(pick_under_cursor(play_, CursorTarget{}).kind, PickKind::Nothing);
    EXPECT_FALSE(pick_under_cursor(play_, above(-50.0f, -50.0f)).ground_valid) << "off the map";
}

TEST_F(CommanderOrders, ASiteUnderConstructionAndAHeroFirstSelectionAreRefused) {
    play_.construction.spheres.push_back(ConstructionSphere{.target = hq_});
    PickResult pick = pick_under_cursor(play_, above(hq_));
    EXPECT_FALSE(pick.hit);
    EXPECT_EQ(pick.kind, PickKind::Refused);
    // With the hero's logical id on the first selected unit, even plain ground is refused.
    play_.units[scout_].logical_id = play_.hero_id;
    play_.commander.units = {scout_};
    EXPECT_EQ(pick_under_cursor(play_, above(300.0f, 280.0f)).kind, PickKind::Refused);
}

TEST_F(CommanderOrders, ARouteIsDrawnOnTheMapAndSentWithTheRightClick) {
    play_.commander.units = {scout_};
    EXPECT_TRUE(begin_commander_order(play_, 7));
    EXPECT_EQ(play_.commander.pick_mode, PickMode::Route);
    // One point is there before any click, so the two clicks on the map make three.
    EXPECT_EQ(play_.commander.points.at(scout_).size(), 1u);
    for (const glm::vec2 at : {glm::vec2(300, 280), glm::vec2(320, 300)}) {
        const PickResult pick = pick_under_cursor(play_, MapPoint{at.x, at.y});
        EXPECT_EQ(pick.kind, PickKind::RoutePoint);
        act_on_pick(play_, pick);
    }
    EXPECT_EQ(play_.commander.points.at(scout_).size(), 3u);
    // This click sends the drawn points as an order with code 2, the same code as a plain move,
    // then drops them and ends the route mode.
    EXPECT_EQ(commander_order_click(play_, 0, true), OrderClick{});
    EXPECT_EQ(play_.commander.pick_mode, PickMode::Free);
    EXPECT_TRUE(play_.commander.points.empty());
    const auto& order = robot(scout_).order;
    ASSERT_TRUE(order);
    EXPECT_EQ(order->code, 2);
    EXPECT_FALSE(begin_commander_order(play_, 5)) << "no waiting order for other buttons";
}

TEST_F(CommanderOrders, ABuildingGhostIsPlacedWhereTheSiteTestAcceptsIt) {
    constexpr std::uint32_t kStorage = 0x80000008;
    play_.construction.schemes = std::vector<formats::BuildScheme>{{"Storage", {"UNITS\\BUILDINGS\\mine.dat"}}};
    play_.construction.costs[kStorage] = 100.0f;
    play_.commander.units = {scout_};
    // The result is false although the call does start the placing, so the pick mode is what shows
    // it, not the return value.
    EXPECT_FALSE(begin_commander_order(play_, 9, kStorage));
    EXPECT_EQ(play_.commander.pick_mode, PickMode::PlaceFb);
    // While a ghost waits, the mode decides before the object under the pointer, so the scout is
    // not selected.
    EXPECT_EQ(pick_under_cursor(play_, above(scout_)).kind, PickKind::Placing);

    bool accept = false;
    // accept is captured by reference, so setting it to true later changes the answer of this same
    // function.
    const BuildingSiteCheck site = [&](Play&, std::uint64_t with_route, std::uint64_t builder, std::uint32_t type_word,
                                       glm::vec3, float) {
        EXPECT_EQ(with_route, 1u);
        EXPECT_EQ(builder, scout_);
        EXPECT_EQ(type_word, kStorage);
        return accept;
    };
    update_building_ghost(play_, above(300.0f, 280.0f), site);
    ASSERT_TRUE(play_.commander.ghost);
    EXPECT_TRUE(play_.commander.ghost->placed);
    EXPECT_FALSE(play_.commander.ghost->valid);
    EXPECT_FALSE(commit_building_ghost(play_)) << "refused by the site test";
    EXPECT_TRUE(play_.commander.pending);

    // The commit takes no site test; it goes by what the last update stored in the ghost. Changing
    // accept alone would not be enough, so the ghost is updated once more first.
    accept = true;
    update_building_ghost(play_, above(300.0f, 280.0f), site);
    EXPECT_TRUE(play_.commander.ghost->valid);
    EXPECT_TRUE(commit_building_ghost(play_));
    EXPECT_FALSE(play_.commander.ghost);
    EXPECT_EQ(play_.commander.pick_mode, PickMode::Free);
    const auto& order = robot(scout_).order;
    ASSERT_TRUE(order);
    EXPECT_EQ(order->code, 7);
    // The parameter is signed, so the type word with its top bit set is stored as -2147483640, the
    // same bits.
    EXPECT_EQ(order->parameter, static_cast<std::int32_t>(kStorage));

    EXPECT_FALSE(begin_commander_order(play_, 9, kStorage));
    EXPECT_EQ(commander_order_click(play_, 0, false), OrderClick{});
    EXPECT_FALSE(play_.commander.pending) << "a right click cancels the ghost";
}

TEST_F(CommanderOrders, ADragSelectsThePlayersRobotsAndThePanelOrdersThem) {
    // Looking straight down onto the player's robots from high above.
    const glm::vec3 eye(240, 220, 400);
    SelectionView view{0, 640, 480,
                       glm::perspective(1.2f, 640.0f / 480.0f, 1.0f, 1000.0f) * glm::lookAt(eye, {240, 220, 0}, {0, 1, 0})};
    select_in_rectangle(play_, 640, 480, 0, 0, view);
    EXPECT_EQ(play_.commander.units, (std::vector<std::uint64_t>{scout_, strider_})) << "the hero's unit and the foe stay out";
    select_in_rectangle(play_, 0, 0, 10, 10, view);
    EXPECT_TRUE(play_.commander.units.empty());
    SelectionView map{1, 0, 0, glm::mat4(1.0f)};
    const glm::vec3 s = play_.battle.combat.targets[scout_].position;
    // The NaN x is replaced by s.x, which leaves a rectangle of no width and 10 high; the scout's
    // position on that line still counts as inside.
    select_in_rectangle(play_, s.x, s.y - 5, std::numeric_limits<float>::quiet_NaN(), s.y + 5, map);
    EXPECT_EQ(play_.commander.units, std::vector<std::uint64_t>{scout_}) << "a NaN corner gives way to the other";

    select_in_rectangle(play_, 640, 480, 0, 0, view);
    const auto any = order_selected_units(play_, 3);
    const sim::Order capture_any{5, -1, sim::order_target::Any{}};
    EXPECT_EQ(any, capture_any);
    EXPECT_EQ(robot(scout_).order, capture_any);
    EXPECT_EQ(robot(strider_).order, capture_any);
    // Command 4 yields no order here, and the robots keep the one they had.
    EXPECT_FALSE(order_selected_units(play_, 4));
    EXPECT_EQ(robot(strider_).order, capture_any);
}

// The synthetic build lists name one level of each kind; the test gives the mine and the lab a next one.
TEST_F(CommanderOrders, TheUpgradeButtonsSendTheSelectionToTheNearestUpgradableBuilding) {
    play_.construction.schemes = std::vector<formats::BuildScheme>{
        {"Mine", {"UNITS\\BUILDINGS\\mine.dat", "UNITS\\BUILDINGS\\lab.dat"}},
        {"Hangar", {"UNITS\\BUILDINGS\\factory.dat", "UNITS\\BUILDINGS\\lab.dat"}}};
    std::uint64_t mine = 0, factory = 0;
    for (std::uint64_t id = 0; id < play_.units.size(); ++id) {
        if (play_.units[id].logical_id == 11) factory = id;
        if (play_.units[id].logical_id == 12) mine = id;
    }
    EXPECT_TRUE(available_units_of_type(play_, kBuildableKinds[0]).empty()) << "the lab's parts are not researched";
    // A building can be upgraded when its list has a following design whose parts the player has
    // researched, so the mine turns up after this call and not before.
    research_design("UNITS\\BUILDINGS\\lab.dat");
    ASSERT_EQ(available_units_of_type(play_, kBuildableKinds[0]), std::vector<std::uint64_t>{mine});
    EXPECT_EQ(nearest_unit_of_type(play_, kBuildableKinds[0], scout_), mine);
    EXPECT_FALSE(nearest_unit_of_type(play_, kBuildableKinds[0], 9999)) << "no target to measure from";
    play_.units[factory].type_word = 0x80000040;  // a hangar has no upgrades, whatever its list says
    EXPECT_TRUE(available_units_of_type(play_, 0x80000040).empty());
    EXPECT_TRUE(available_units_of_type(play_, kBuildableKinds[4]).empty()) << "the lab has no next level";
    EXPECT_EQ(commander_panel_state(play_)[9], 1);
    EXPECT_EQ(commander_panel_state(play_)[12], 0);

    play_.commander.units = {scout_, strider_};
    play_.commander.points[scout_] = {glm::vec3(1, 2, 3)};
    // The upgrade command gives each selected unit its order itself and answers with 10 and the
    // kind. Command 17 goes with kind 0 and 20 with kind 3.
    EXPECT_EQ(panel_command(play_, 17), PanelAnswer(PanelRequest{10, kBuildableKinds[0]}));
    const sim::Order upgrade{24, static_cast<std::int32_t>(kBuildableKinds[0]), sim::order_target::LogicId{12}};
    EXPECT_EQ(robot(scout_).order, upgrade);
    EXPECT_EQ(robot(strider_).order, upgrade);
    EXPECT_FALSE(play_.commander.points.contains(scout_)) << "its drawn route is dropped";
    EXPECT_FALSE(order_selected_units(play_, 17)) << "no one order for all";

    const std::optional<sim::Order> before = robot(scout_).order;
    // The request comes back even when no building fits, so the answer does not show that orders
    // were given.
    EXPECT_EQ(panel_command(play_, 20), PanelAnswer(PanelRequest{10, kBuildableKinds[3]}));
    EXPECT_EQ(robot(scout_).order, before) << "no hangar to upgrade";

    struct Case {
        std::uint8_t command;
        PanelAnswer answer;
    };
    // The 7 and 9 are the numbers that the route and ghost tests pass to begin_commander_order.
    // Commands 4, 5 and 24 give an empty answer, and none of the six changes an order.
    const Case cases[] = {{1, PanelRequest{7}}, {6, PanelRequest{8}}, {12, PanelRequest{9, kBuildableKinds[2]}},
                          {4, std::monostate{}}, {5, std::monostate{}}, {24, std::monostate{}}};
    for (const Case& c : cases) EXPECT_EQ(panel_command(play_, c.command), c.answer) << int(c.command);
    EXPECT_EQ(robot(scout_).order, before);
}

TEST_F(CommanderOrders, DesignLinesAreCachedOncePerUnitAndNoneForAnUnreadableDesign) {
    // Three ids, one repeated and one that no unit has, leave two entries; the unknown id is
    // stored too, with no lines.
    const std::uint64_t ids[] = {scout_, 9999, scout_};
    cache_design_lines(play_, ids);
    auto& lines = play_.commander.lines;
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_TRUE(lines.at(scout_));
    EXPECT_EQ(lines.at(scout_)->size(), 5u);
    EXPECT_FALSE(lines.at(9999)) << "no definition path: nothing under it";

    // Planted text that a second computation would overwrite.
    lines.at(scout_) = std::vector<std::string>{"kept"};
    const std::uint64_t again[] = {scout_, 9999};
    cache_design_lines(play_, again);
    EXPECT_EQ(lines.at(scout_), std::vector<std::string>{"kept"}) << "an entry is never computed again";
}

TEST_F(CommanderOrders, ThePilotCyclesHostileAndFriendlyTargetsInListOrderFromTheNearest) {
    // The scout is nearest but last in the list, so the next friend is found by wrapping to the
    // strider. From there the foe in between is passed over and the HQ follows.
    play_.targets.listed = {strider_, goliath_, hq_, scout_};
    const auto press = [&](std::string_view name) { return play_command(play_, name, PilotView{}); };
    const auto cycle = [&](std::string_view name) {
        press(name);
        return play_.targets.current;
    };
    // The hero stands nearer the scout than the strider, and nearer either than the HQ.
    EXPECT_EQ(cycle("CMD_PILOT_SELECT_FRIEND"), scout_) << "the nearest first";
    EXPECT_EQ(cycle("CMD_PILOT_SELECT_FRIEND"), strider_) << "then wrapping to the first listed";
    EXPECT_EQ(cycle("CMD_PILOT_SELECT_FRIEND"), hq_);
    EXPECT_EQ(cycle("CMD_PILOT_SELECT_ENEMY"), goliath_) << "from a friend: the nearest foe";
    const std::vector<TargetEntry> entries = target_candidates(play_);
    EXPECT_FALSE(next_target_in_cycle(play_.targets, pilot_position(play_), entries, CycleSide::Hostile))
        << "the only foe is already the target";
    EXPECT_EQ(play_.targets.current, goliath_);
    play_.targets.listed = {hq_};
    EXPECT_FALSE(next_target_in_cycle(play_.targets, pilot_position(play_), entries, CycleSide::Hostile));
    EXPECT_EQ(play_.targets.current, goliath_) << "no foe listed: nothing changes";
}

TEST(WingmanLists, ChosenPositionsPastTheListOrTheRobotsAreSkipped) {
    std::vector<std::pair<std::uint64_t, Robot>> robots(3);
    robots[0].first = 40;
    robots[1].first = 41;
    robots[2].first = 42;
    const std::vector<std::size_t> wingmen = {2, 0, 7};
    // These are positions in wingmen, which in turn holds indices into robots: 1 leads to index 0
    // and id 40, 3 is past the list, 0 leads to index 2 and id 42. Position 2 leads to index 7,
    // which the first function keeps and the second drops, as there are three robots.
    const std::vector<std::uint64_t> chosen = {1, 3, 0, 2};
    EXPECT_EQ(collect_listed_units(chosen, wingmen), (std::vector<std::size_t>{0, 2, 7}));
    EXPECT_EQ(collect_group_members(chosen, wingmen, robots), (std::vector<std::uint64_t>{40, 42}));
}

TEST_F(CommanderOrders, AWingmanWhoseTargetDiesDropsOutAndTheRadarMarksMoveUp) {
    play_.targets.listed = {hq_, scout_, goliath_, strider_};
    const auto wingmen = collect_player_robot_indices(play_);
    ASSERT_EQ(wingmen.size(), 2u) << "neither the HQ nor the foe is a wingman";
    // chosen holds positions among the live wingmen, not ids. When the scout dies the strider
    // moves from position 1 to 0, so the same choice marks nobody until it is changed to 0.
    play_.selector.chosen = {1};
    EXPECT_EQ(radar_marked_units(play_), std::vector<std::uint64_t>{strider_});
    play_.battle.combat.targets[scout_].alive = false;
    EXPECT_TRUE(radar_marked_units(play_).empty()) << "position 1 is past the list now";
    play_.selector.chosen = {0};
    EXPECT_EQ(radar_marked_units(play_), std::vector<std::uint64_t>{strider_});
}

}  // namespace
}  // namespace halvore::world
