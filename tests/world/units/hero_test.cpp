/*
 * Tests how the player's robot is found in a mission, built from its unit file and driven by keys
 * and mouse. A hero is created from the first object whose path bears the hero mark, with its
 * lives and blasts kept by part index. Key presses change the hero's controls; a following step
 * applies them to guns, walker and rig, after bringing the broken flags in line with the nodes'
 * life. The weapon toggles and the help levels are also tested on plain robots, without a full
 * hero step.
 */
#include "world/units/hero.hpp"

#include <limits>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "formats/reader.hpp"
#include "tests/support/hero_install.hpp"
#include "tests/support/odd_files.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::world {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The position and the quarter turn are what the turret camera's expected values rest on; changing
// them here changes those as well.
formats::MissionObject object(std::string type, std::uint32_t kind = kRobotKind) {
    formats::MissionObject o;
    o.kind = kind;
    o.type_name = std::move(type);
    o.position = {10, 20, 0};
    o.yaw = kPi / 2;
    return o;
}

formats::MissionData mission_of(std::vector<formats::MissionObject> objects) {
    formats::MissionData m;
    m.objects = std::move(objects);
    return m;
}

// The folder is declared before the assembly because make() writes the install into it while the
// assembly is being initialised. Swapping the two would use the folder before it exists.
struct HeroHouse {
    test::TempDir dir;
    Assembly assembly;

    HeroHouse() : assembly(make()) {}
    Assembly make() {
        test::write_hero_install(dir);
        auto a = new_assembly(dir.path());
        EXPECT_TRUE(a) << a.error().report();
        return std::move(*a);
    }
    // A building stands first in the mission, so the hero has index 1 and a wrong index would
    // show. The result tells three outcomes apart: an error, no hero object, or a hero.
    platform::Result<std::optional<Hero>> create(std::string type) {
        return create_hero(assembly, mission_of({object("UNITS/Other.def", kBuildingKind), object(std::move(type))}));
    }
    // For tests that need a working hero; the reason is printed by EXPECT before the value is
    // taken out.
    Hero hero() {
        auto h = create("UNITS\\HERO\\Hero.def");
        EXPECT_TRUE(h && *h) << (h ? "no hero" : h.error().report());
        return std::move(**h);
    }
};

// The keys act on the hero's own walker controls and rig angles, as the tick applies them.
void press(Hero& hero, std::string_view key, bool down = true) {
    glm::vec3 aim(hero.robot.rig.aim[0], hero.robot.rig.aim[1], hero.robot.rig.aim[2]);
    glm::vec3 look(hero.robot.rig.look[0], hero.robot.rig.look[1], hero.robot.rig.look[2]);
    sim::apply_key(hero.pilot, key, down, {hero.robot.walker.body, aim, look});
    hero.robot.rig.aim = {aim.x, aim.y, aim.z};
    hero.robot.rig.look = {look.x, look.y, look.z};
}

// The look of a first mouse movement (10, 5) at sensitivity 50: x 0.006 * 0.95 * 10 * 0.5, and
// y 0.006 * 0.95 * 1.2 * 5 * 0.5, each times the binding's scale 1.
constexpr glm::vec2 kMouse{10, 5};
constexpr float kAimStep = 0.0285f;
constexpr float kLookStep = 0.0171f;

TEST(Hero, TheHeroObjectIsTheFirstWithTheMarkInAnyCase) {
    // The mark is the folder name between two backslashes, in any case. Forward slashes do not
    // count, nor does a longer name such as HEROES.
    EXPECT_TRUE(is_hero_path("UNITS\\HERO\\hero.def"));
    EXPECT_TRUE(is_hero_path("units\\hero\\x"));
    EXPECT_FALSE(is_hero_path("UNITS/HERO/hero.def"));
    EXPECT_FALSE(is_hero_path("UNITS\\HEROES\\x"));
    const auto mission = mission_of({object("UNITS\\X.def"), object("a\\Hero\\b"), object("c\\HERO\\d")});
    // Objects 1 and 2 both bear the mark; the first one wins.
    EXPECT_EQ(find_hero_object(mission), 1u);
    EXPECT_FALSE(find_hero_object(mission_of({object("UNITS\\X.def")})));

    HeroHouse house;
    const auto none = create_hero(house.assembly, mission_of({object("UNITS\\HERO.def")}));
    ASSERT_TRUE(none);
    // Here the path ends in HERO.def, without the closing backslash. A mission without a hero is a
    // success with an empty value, not an error.
    EXPECT_FALSE(*none);
}

TEST(Hero, TheHeroesRecord) {
    HeroHouse house;
    const Hero hero = house.create("units\\hero\\Hero.def").value().value();
    EXPECT_EQ(hero.robot.object, 1u);  // the object's index in the mission
    ASSERT_EQ(hero.robot.parts.size(), 3u);
    EXPECT_EQ(hero.robot.parts[1].record, "HTUR");
    // The setting is a percentage and the controls keep it as a fraction: 50 becomes 0.5.
    EXPECT_FLOAT_EQ(hero.pilot.sensitivity, test::kHeroMouseSensitivity / 100);
    EXPECT_EQ(hero.fire_held, 0);
    // LOST has no mesh and no entry; only the turret has node records.
    ASSERT_EQ(hero.lives.size(), 3u);
    ASSERT_EQ(hero.blasts.size(), 3u);
    EXPECT_FALSE(hero.lives[0]);
    EXPECT_FALSE(hero.lives[2]);
    ASSERT_TRUE(hero.lives[1]);
    const sim::Life& turret = *hero.lives[1];
    ASSERT_EQ(turret.nodes.size(), 4u);
    EXPECT_EQ(turret.nodes[0].life, 10);
    EXPECT_EQ(turret.nodes[3].max, 40);
    EXPECT_FALSE(turret.building);
    EXPECT_EQ(turret.armour, (std::array<float, 2>{test::kHeroArmourA, test::kHeroArmourB}));
    EXPECT_EQ(hero.blasts[0].size(), 0u);
    // One blast entry for each of the turret's four nodes.
    EXPECT_EQ(hero.blasts[1].size(), 4u);

    // The walker's turret camera, placed at (10, 20, 0) turned a quarter.
    const auto eye = hero_turret_camera(hero);
    ASSERT_TRUE(eye);
    EXPECT_NEAR(eye->position.x, 10, 1e-4);
    EXPECT_NEAR(eye->position.y, 20, 1e-4);
    EXPECT_NEAR(eye->position.z, 2.8f, 1e-4);
    // A quarter turn counter-clockwise takes +y to -x, so the camera looks along -x once the
    // object's yaw is applied.
    EXPECT_NEAR(eye->forward.x, -1, 1e-4);
    EXPECT_NEAR(eye->forward.y, 0, 1e-4);
    EXPECT_FLOAT_EQ(eye->fov_x, 1.2f);
    EXPECT_FLOAT_EQ(eye->far, 900);
}

TEST(Hero, WhatFailsTheHero) {
    HeroHouse house;
    // Each unit is paired with words its report must contain. Missing.def and Plain.def share one
    // fixed text, while a broken controller is reported by its file name.
    for (const auto& [unit, words] : {std::pair{"UNITS\\HERO\\Blind.def", "the hero's turret has no camera"},
                                      {"UNITS\\HERO\\Plain.def", "the hero has no chassis and turret"},
                                      {"UNITS\\HERO\\Missing.def", "the hero has no chassis and turret"},
                                      {"UNITS\\HERO\\NoKeys.def", "no input table"},
                                      {"UNITS\\HERO\\Broken.def", "bad.ctl"}}) {
        const auto hero = house.create(unit);
        ASSERT_FALSE(hero) << unit;
        EXPECT_NE(hero.error().report().find(words), std::string::npos) << hero.error().report();
    }
}

// The fixed text names no file: the hero's own unit file that did not read follows it as its cause.
TEST(Hero, AHeroFileThatDoesNotReadIsTheCause) {
    for (const auto kind : test::odd_files()) {
        SCOPED_TRACE(test::odd_file_name(kind));
        // Made anew for each kind, and before the odd file, because writing the install creates
        // the Hero.def that is then replaced.
        HeroHouse house;
        const auto path = house.dir.path() / "UNITS" / "HERO" / "Hero.def";
        test::make_odd_file(path, kind);
        // The expected cause is taken from reading the same path directly, since its wording
        // depends on the kind of odd file and on the system.
        const auto why = formats::read_whole_file(path, formats::kMaxSmallFileBytes).error().to_string();
        // Keeps whatever is printed during the failed creation out of the test log; the text
        // itself is thrown away.
        testing::internal::CaptureStderr();
        const auto hero = house.create("UNITS\\HERO\\Hero.def");
        (void)testing::internal::GetCapturedStderr();
        ASSERT_FALSE(hero);
        // Comparing the whole chain also shows that nothing stands between the fixed text and its
        // cause.
        EXPECT_EQ(hero.error().chain(), (std::vector<std::string>{"the hero has no chassis and turret", why}));
    }
    // A unit that reads but makes no body keeps the fixed text alone.
    HeroHouse house;
    EXPECT_EQ(house.create("UNITS\\HERO\\Plain.def").error().chain(),
              std::vector<std::string>{"the hero has no chassis and turret"});
}

// Three guns and two cover arms, none selected.
Robot armed_robot() {
    // The guns start with state 7 and the arms with wait 3, values the toggles do not write
    // themselves, so an untouched gun or arm can be told from a changed one.
    Robot robot;
    robot.guns.resize(3);
    for (sim::Gun& gun : robot.guns) {
        gun.started = true;
        gun.state = 7;
    }
    robot.rig.arms.resize(2);
    for (sim::Arm& arm : robot.rig.arms) arm.wait = 3;
    return robot;
}

TEST(Hero, WeaponToggles) {
    // One row gives the queue and fire button going in, the fire mode stored from before, and what
    // the three guns and two arms must hold afterwards. Queue numbers count from 1, and -1 stands
    // for all guns.
    struct Case {
        std::vector<std::int32_t> queue;
        bool fire;
        std::uint8_t store;
        std::array<bool, 3> selected;
        std::array<std::uint32_t, 3> state;
        std::array<bool, 3> started;
        std::array<std::uint32_t, 2> cover;
        std::array<float, 2> wait;
    };
    // In the first row, 2 selects the second gun, -1 selects all three, and the second 2 takes the
    // second gun out again, which leaves the first and third. Each toggle clears the gun's started
    // flag and its arm's wait.
    const std::vector<Case> cases = {
        // Select gun 2, select all, deselect gun 2 (its state cleared, its cover swung in).
        {{2, -1, 2}, false, 0, {true, false, true}, {7, 0, 7}, {false, false, false}, {kCoverAllOut, kCoverIn}, {0, 0}},
        // Nothing for 0 or for a gun that is not there.
        {{0, 4}, false, 0, {false, false, false}, {7, 7, 7}, {true, true, true}, {0, 0}, {3, 3}},
        // A gun without a cover arm still toggles.
        {{3}, false, 0, {false, false, true}, {7, 7, 7}, {true, true, false}, {0, 0}, {3, 3}},
        // The fire mode as it was: no state changes although a gun was just selected.
        {{1}, true, 1, {true, false, false}, {7, 7, 7}, {false, true, true}, {kCoverOut, 0}, {0, 3}},
        // A new fire mode reaches the selected guns only.
        {{1}, true, 0, {true, false, false}, {256, 7, 7}, {false, true, true}, {kCoverOut, 0}, {0, 3}},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const Case& k = cases[c];
        Robot robot = armed_robot();
        sim::MachineControls controls;
        controls.selects = k.queue;
        controls.fire = k.fire;
        // The stored fire mode decides whether states are written: with the button down and 1
        // stored, a selected gun keeps its 7; with 0 stored it goes to 256.
        std::uint8_t store = k.store;
        apply_weapon_toggles(robot, controls, store);
        EXPECT_TRUE(controls.selects.empty());
        EXPECT_EQ(store, k.fire ? 1 : 0) << c;
        for (std::size_t g = 0; g < 3; ++g) {
            EXPECT_EQ(robot.guns[g].selected, k.selected[g]) << c << " gun " << g;
            EXPECT_EQ(robot.guns[g].state, k.state[g]) << c << " gun " << g;
            EXPECT_EQ(robot.guns[g].started, k.started[g]) << c << " gun " << g;
        }
        // There are two arms for three guns, so the third gun has no cover to check.
        for (std::size_t a = 0; a < 2; ++a) {
            EXPECT_EQ(robot.rig.arms[a].state, k.cover[a]) << c << " arm " << a;
            EXPECT_EQ(robot.rig.arms[a].wait, k.wait[a]) << c << " arm " << a;
        }
    }
}

TEST(Hero, DrivenByKeys) {
    HeroHouse house;
    Hero hero = house.hero();
    Robot& robot = hero.robot;
    // Gun 0 sits on turret node 2, gun 1 on nothing, gun 2 on a part that is not there; gun 3 has
    // no entry and keeps its flag.
    robot.guns.resize(4);
    // The flags of guns 1 to 3 start as broken to show what the step does with them: it clears
    // those whose entry leads to no node and leaves gun 3, which lies past the end of the list.
    robot.guns[1].broken = true;
    robot.guns[2].broken = true;
    robot.guns[3].broken = true;
    robot.gun_nodes = {NodeAt{1, 2}, std::nullopt, NodeAt{7, 0}};
    ASSERT_EQ(robot.radar_node, (NodeAt{1, 3}));
    // Destroys the node under gun 0 before the step, which must then mark that gun as broken.
    sim::drain_node_fully(*hero.lives[1], 2);
    // Copies of the starting angles; the later checks are all measured from these.
    const std::array<float, 3> aim = robot.rig.aim;
    const std::array<float, 3> look = robot.rig.look;

    press(hero, "SCAN_W");
    press(hero, "SCAN_1");
    press(hero, "SCAN_LMOUSE");
    // The key only queues the gun's number. Selecting it, and emptying the queue, is left to the
    // step.
    EXPECT_EQ(hero.pilot.selects, (std::vector<std::int32_t>{1}));
    step_hero_robot(hero, 100, kMouse, sim::Ground{});
    EXPECT_TRUE(robot.guns[0].broken);
    EXPECT_FALSE(robot.guns[1].broken);
    EXPECT_FALSE(robot.guns[2].broken);
    EXPECT_TRUE(robot.guns[3].broken);
    EXPECT_FALSE(robot.radar.broken);
    EXPECT_TRUE(robot.guns[0].selected);
    EXPECT_EQ(robot.guns[0].state, 256u);
    // Gun 1 was not selected, so the fire button does not reach it.
    EXPECT_EQ(robot.guns[1].state, 0u);
    EXPECT_EQ(hero.fire_held, 1);
    EXPECT_TRUE(hero.pilot.selects.empty());
    EXPECT_EQ(robot.walker.body.command[1], 1);
    EXPECT_EQ(robot.walker.body.spin_set[2], test::kHeroTurnCommand);
    EXPECT_NEAR(robot.rig.aim[0], aim[0] + kAimStep, 1e-6);
    // Sideways movement goes to the aim's first angle and vertical movement to the look's second;
    // the others stay put.
    EXPECT_EQ(robot.rig.aim[1], aim[1]);
    EXPECT_NEAR(robot.rig.look[1], look[1] + kLookStep, 1e-6);
    EXPECT_TRUE(hero.pilot.switches.camouflage && hero.pilot.switches.repair && hero.pilot.switches.infrared);
    EXPECT_EQ(robot.time_ms, 100);

    // The button let go, the radar's node destroyed, the mouse still: the guns cease fire.
    press(hero, "SCAN_LMOUSE", false);
    press(hero, "SCAN_W", false);
    sim::drain_node_fully(*hero.lives[1], 3);
    step_hero_robot(hero, 100, {0, 0}, sim::Ground{});
    EXPECT_EQ(robot.guns[0].state, 0u);
    EXPECT_EQ(hero.fire_held, 0);
    EXPECT_TRUE(robot.radar.broken);
    EXPECT_EQ(robot.walker.body.command[1], 0);
    // With the mouse still, the aim keeps the one step it has and does not drift.
    EXPECT_NEAR(robot.rig.aim[0], aim[0] + kAimStep, 1e-6);
    EXPECT_EQ(robot.time_ms, 200);

    // A movement that is not a number moves nothing and leaves the filter clear.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    step_hero_robot(hero, 100, {nan, 1}, sim::Ground{});
    EXPECT_NEAR(robot.rig.aim[0], aim[0] + kAimStep, 1e-6);
    // Had the NaN stayed in the filter, it would have spoiled the movements that follow.
    EXPECT_EQ(hero.pilot.filter.previous, glm::vec2(0.0f));
    step_hero_robot(hero, 100, kMouse, sim::Ground{});
    // The filter is clear again, so the same movement counts as a first one and adds exactly one
    // more step.
    EXPECT_NEAR(robot.rig.aim[0], aim[0] + 2 * kAimStep, 1e-6);
}

TEST(Hero, HelpLevelsOfADrivenRobot) {
    HeroHouse house;
    const Hero hero = house.hero();
    // mode: body, aim, look, camouflage and the weapons, repair and infrared follow the controls.
    for (const auto& [mode, body, aim, look, weapons, switches] :
         {std::tuple{0, true, true, true, true, true}, {1, false, true, true, true, true},
          {2, false, false, true, false, true}, {3, false, false, false, false, false},
          {9, false, false, true, false, true}}) {
        // A fresh copy for each mode, so that angles and switches changed in one round do not
        // carry into the next.
        Robot robot = hero.robot;
        robot.guns.resize(1);
        sim::MachineControls controls = hero.pilot;
        controls.selects = {1};
        std::uint8_t store = 0;
        drive_robot_controls(robot, controls, store, 50, kMouse, sim::Ground{}, static_cast<std::uint8_t>(mode));
        // Each check compares whether something changed with whether the mode lets it change, so a
        // control that wrongly acts fails just like one that wrongly does not. Mode 9 behaves as
        // mode 2 does.
        EXPECT_EQ(robot.walker.body.spin_set[2] == test::kHeroTurnCommand, body) << mode;
        EXPECT_EQ(robot.rig.aim[0] != hero.robot.rig.aim[0], aim) << mode;
        EXPECT_EQ(robot.rig.look[1] != hero.robot.rig.look[1], look) << mode;
        EXPECT_EQ(robot.guns[0].selected, weapons) << mode;
        EXPECT_EQ(controls.switches.camouflage, weapons) << mode;
        EXPECT_EQ(controls.switches.repair, switches) << mode;
        EXPECT_EQ(controls.switches.infrared, switches) << mode;
        // The queue is emptied even in the modes that leave the weapons alone, so a selection made
        // there is dropped and does not act later.
        EXPECT_TRUE(controls.selects.empty()) << mode;
        EXPECT_EQ(robot.time_ms, 50) << mode;
    }
}

TEST(Hero, MouseSensitivity) {
    // The number comes back as written, still a percentage. A value that is not a number, a
    // missing key and a missing file each give 100.
    for (const auto& [ini, want] : {std::pair{"[CS]\r\nMOUSE_SENS=35\r\n", 35.0f}, {"[CS]\r\nMOUSE_SENS=fast\r\n", 100.0f},
                                    {"[CS]\r\nGAME_LEVEL=1\r\n", 100.0f}, {"", 100.0f}}) {
        test::TempDir dir;
        // When the row has no text, no file is written at all, which tests the missing file and
        // not an empty one.
        if (*ini) dir.write("Grey_3D.ini", ini);
        EXPECT_EQ(read_mouse_sensitivity(dir.path()), want) << ini;
    }
}

}  // namespace
}  // namespace halvore::world
