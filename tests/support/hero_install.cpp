/*
 * Builds on the robot install: the hero's own controller, node table and two objects go in as
 * extras, then the key table, an ini file and five unit definitions are written into the same
 * directory. The definitions reuse a few objects in different combinations, so each gives the
 * tests a hero with other parts present, absent or replaced.
 */
#include "tests/support/hero_install.hpp"

#include <string>
#include <vector>

#include "tests/support/lines_writer.hpp"
#include "tests/support/ndp_writer.hpp"
#include "tests/support/robot_install.hpp"
#include "tests/support/unitdef_writer.hpp"

namespace halvore::test {
namespace {

// Fills the fields the rows have in common; the helpers below each take such a row and change one
// field, so they can be nested around it.
ActionRow action(std::string key, std::string target, std::string command, std::string value = "1.0") {
    return {.device = "KEYBOARD", .key = std::move(key), .target = std::move(target), .command = std::move(command),
            .value = std::move(value), .ramp = "0", .ramp_time = "0"};
}
ActionRow with_state(ActionRow row, std::string state) {
    row.state = std::move(state);
    return row;
}
// A row with pressed "0" stands for the key's release, so a key that acts on both needs two rows.
ActionRow released(ActionRow row) {
    row.pressed = "0";
    return row;
}
ActionRow select(std::string key, std::string index) {
    ActionRow row = action(std::move(key), "CICLS_MULTIGUN", "MCMD_SELECT");
    row.index = std::move(index);
    return row;
}

std::string hero_table() {
    const ActionRow fire = with_state(action("SCAN_LMOUSE", "CICLS_MULTIGUN", "MCMD_STATE"), "CIS_SWITCHON");
    // One input may have several rows: SCAN_MOUSE_X feeds the turret and, at 0.75, the engine. The
    // release of SCAN_W repeats the forward command with 0.0, while the release of `fire` keeps
    // the same state as its press.
    return write_action_table({
        action("SCAN_W", "CICLS_ENGINE", "MCMD_FORWARD"),
        released(action("SCAN_W", "CICLS_ENGINE", "MCMD_FORWARD", "0.0")),
        action("SCAN_MOUSE_X", "CICLS_TURRET", "MCMD_ANGLE_X"),
        action("SCAN_MOUSE_X", "CICLS_ENGINE", "MCMD_ROTATE_Z", "0.75"),
        action("SCAN_MOUSE_Y", "CICLS_CAMERA", "MCMD_ANGLE_Y"),
        with_state(action("SCAN_MOUSE_Y", "CICLS_DETECTSHIELD", "MCMD_STATE"), "CIS_CHAMELEON_INV"),
        with_state(action("SCAN_MOUSE_Y", "CICLS_REPAIRSYS", "MCMD_STATE"), "CIS_SWITCH_INV"),
        with_state(action("SCAN_MOUSE_Y", "CICLS_CAMERA", "MCMD_STATE"), "CIS_INFRARED_INV"),
        fire,
        released(fire),
        select("SCAN_1", "1"),
        select("SCAN_2", "2"),
        select("SCAN_0", "-1"),
    });
}

// A chassis with children: LOST and the turret; the turret carries GUN.
std::vector<std::uint8_t> walker_unit(std::string chassis, std::string turret) {
    // The list is flat, with parents before their children: the chassis counts LOST and the
    // turret, and the turret's own count of 1 claims GUN behind it. A piece added here needs its
    // parent's count raised too.
    return write_unit_definition({{.name = "bots.rlb", .object = std::move(chassis), .class_ = 0, .children = 2},
                                  {.name = "bots.rlb", .object = "LOST", .parent_node = 2, .class_ = 4},
                                  {.name = "bots.rlb", .object = std::move(turret), .parent_node = 1, .class_ = 1,
                                   .children = 1},
                                  {.name = "bots.rlb", .object = "GUN", .parent_node = 2, .class_ = 4}});
}

}  // namespace

void write_hero_install(const TempDir& dir) {
    RobotInstallExtras extras;
    // The four node values differ, so a test can tell which record it got.
    extras.members = {
        {"hchm.ctl", 0, robot_chassis_controller({{.type_id = 27, .node = 0, .values = {9, kHeroArmourA, kHeroArmourB}}})},
        {"htur.ndp", 0, write_ndp_table({{.node_value = 10}, {.node_value = 20}, {.node_value = 30}, {.node_value = 40}})},
    };
    // The meshes and the tur files named here are not among the extra members, so they must come
    // from the robot install itself. Of these two objects only HCHM names hero.tbl.
    extras.objects = {
        {"HCHM", "EXTO", {{"bots.rlb", "chm.msh"}, {"bots.rlb", "hchm.ctl"}, {"bots.rlb", "hero.tbl"}}},
        {"HTUR", "EXTO", {{"bots.rlb", "tur.msh"}, {"bots.rlb", "tur.ctl"}, {"bots.rlb", "tur.cpt"},
                          {"bots.rlb", "htur.ndp"}}},
    };
    write_robot_install(dir, extras);
    // The key table is no extra member either; it is written as a loose file under the name HCHM
    // gives.
    dir.write("hero.tbl", hero_table());
    dir.write("Grey_3D.ini", "[CS]\r\nMOUSE_SENS=50\r\n");
    dir.write("UNITS/HERO/Hero.def", walker_unit("HCHM", "HTUR"));
    // With CHM and TUR in place of the hero's objects, this unit uses neither of the extra objects
    // above.
    dir.write("UNITS/HERO/NoKeys.def", walker_unit("CHM", "TUR"));
    // Differs from Hero.def in the turret object alone.
    dir.write("UNITS/HERO/Broken.def", walker_unit("HCHM", "BADTUR"));
    // Has the hero's chassis with DRIVE as its single child, so there is no turret and no GUN.
    dir.write("UNITS/HERO/Blind.def",
              write_unit_definition({{.name = "bots.rlb", .object = "HCHM", .class_ = 0, .children = 1},
                                     {.name = "bots.rlb", .object = "DRIVE", .parent_node = 1, .class_ = 1}}));
    // The chassis alone, with no child pieces.
    dir.write("UNITS/HERO/Plain.def", write_unit_definition({{.name = "bots.rlb", .object = "HCHM", .class_ = 0}}));
}

}  // namespace halvore::test
