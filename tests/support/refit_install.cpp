/*
 * Extends the robot install with armed parts and the rounds they fire. Small helpers build guns
 * and effect references, the controller functions combine them into file bytes, and
 * write_refit_install registers those bytes as library members and ties them together by name
 * through object entries. The unit definition comes last and joins the objects into one unit.
 * Names are the only link between these layers, so a renamed member must be changed in each place
 * that uses it.
 */
#include "tests/support/refit_install.hpp"

#include <string>
#include <vector>

#include "tests/support/control_writer.hpp"
#include "tests/support/cpt_writer.hpp"
#include "tests/support/exp_writer.hpp"
#include "tests/support/ndp_writer.hpp"
#include "tests/support/robot_install.hpp"
#include "tests/support/unitdef_writer.hpp"

namespace halvore::test {
namespace {

constexpr std::int32_t kGun = 2;
constexpr std::int32_t kSeeker = 17;

// The round is given by object name, not by file: "SHELL" is looked up as an object, which in turn
// refers to shell.ctl. A group of -1 means no shot group.
CtlComponentFixture gun(std::string round, std::int32_t node, std::int32_t group = -1) {
    return {.type_id = kGun, .node = node, .group = group, .values = {4, 0, 0, 250}, .library = "bots.rlb",
            .member = std::move(round)};
}

std::uint32_t word(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// The kind is word 3 and the four given values are words 4 to 7, so reference(10, {3, -1, 0, 0})
// stores 3 in word 4 and 0xFFFFFFFF in word 5.
CtlReferenceFixture reference(std::uint32_t kind, std::array<std::int32_t, 4> v, std::string member = {}) {
    return {.values = {0, 0, 0, kind, word(v[0]), word(v[1]), word(v[2]), word(v[3]), 0}, .library = "fx.rlb",
            .member = std::move(member)};
}

std::vector<std::uint8_t> shell_controller() {
    ControllerFixture c;
    c.triples[2] = {0, kShellSpeed, 0};
    c.bounds = {800, 0};
    c.mode = 3;
    c.flags = 4;
    c.components = {{.type_id = kSeeker, .values = {0.5f, 600, 1500}}};
    c.groups = {{}};
    return write_controller(c);
}

// Leaves everything but the speed at the fixture's defaults, which makes this the plain
// counterpart to the shell.
std::vector<std::uint8_t> slug_controller() {
    ControllerFixture c;
    c.triples[2] = {0, kSlugSpeed, 0};
    return write_controller(c);
}

std::vector<std::uint8_t> part_gun_controller() {
    ControllerFixture c;
    c.channels = {{.node = 1, .first = 0, .last = 1, .rate = 2}};
    c.components = {gun("SLUG", 1, 1), gun("SHELL", -1)};
    // The last value of a kind 3 or kind 4 reference is the effect's id, and kind 14 names its
    // target by that id: {12, 5} moves "flash" to node 5. The nameless effect's id 14 has nothing
    // to do with reference kind 14.
    c.groups = {{reference(10, {3, -1, 0, 0}), reference(3, {1, 0, 0, 11}, "spark"),
                 reference(4, {0, -2, 1, 12}, "flash"), reference(4, {0, 0, 0, 14}),
                 reference(14, {12, 5, 0, 0})},
                {reference(10, {7, 2, 0, 0}), reference(4, {5, 0, 0, 13}, "trail"), reference(14, {13, 9, 0, 0})}};
    return write_controller(c);
}

}  // namespace

void write_refit_install(const TempDir& dir) {
    RobotInstallExtras extras;
    extras.members = {
        {"gtur.ctl", 0, robot_turret_controller({gun("SHELL", 2), gun("NOSUCH", -1), gun("SLUG", 3)})},
        {"shell.ctl", 0, shell_controller()},
        {"shell.ndp", 0, write_ndp_table({{.node_value = 5, .library = "bots.rlb", .member = "boom.exp"}})},
        {"boom.exp", 0, write_explosion({.damage = kShellDamage, .radius = 4})},
        {"slug.ctl", 0, slug_controller()},
        {"pgun.ctl", 0, part_gun_controller()},
        {"pgun.cpt", 0, write_control_points({{.name = "spout", .a = {0, 6, 0}}})},
    };
    extras.objects = {
        {"GTUR", "EXTO", {{"bots.rlb", "tur.msh"}, {"bots.rlb", "gtur.ctl"}, {"bots.rlb", "tur.cpt"}}},
        {"SHELL", "EXTO", {{"bots.rlb", "gun.msh"}, {"bots.rlb", "shell.ctl"}, {"bots.rlb", "shell.ndp"}}},
        {"SLUG", "EXTO", {{"bots.rlb", "slug.ctl"}}},
        {"PGUN", "EXTO", {{"bots.rlb", "gun.msh"}, {"bots.rlb", "pgun.ctl"}, {"bots.rlb", "pgun.cpt"}}},
    };
    // Takes the finished extras, so members and objects must be filled in before this call.
    write_robot_install(dir, extras);
    dir.write("UNITS/Gunner.def",
              write_unit_definition({{.name = "bots.rlb", .object = "CHM", .class_ = 0, .children = 1},
                                     {.name = "bots.rlb", .object = "GTUR", .parent_node = 1, .class_ = 1, .children = 1},
                                     {.name = "bots.rlb", .object = "PGUN", .parent_node = 2, .class_ = 4}}));
}

}  // namespace halvore::test
