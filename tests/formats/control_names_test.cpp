/*
 * Pins the tables that map control names to flags and indices, along with what each lookup returns
 * for a name it does not know.
 */
#include "formats/control_names.hpp"

#include <gtest/gtest.h>

namespace halvore::formats {
namespace {

TEST(ControlNames, Lookups) {
    EXPECT_EQ(control_state_flags("CIS_INFRARED_INV"), 16384u);
    // Two names share one flag, 1 << 14, so a flag cannot be turned back into a single name.
    EXPECT_EQ(control_state_flags("CIS_CHAMELEON_INV"), 16384u);
    EXPECT_EQ(control_state_flags("CIS_SWITCHON"), 32u);
    EXPECT_EQ(control_state_flags("MAN_NOTWRAP"), 1u);
    EXPECT_EQ(control_state_flags("cis_switchon"), 0u);
    EXPECT_EQ(machine_command_index("MCMD_DUMMY"), 0);
    EXPECT_EQ(machine_command_index("MCMD_UP"), 11);
    EXPECT_EQ(machine_command_index("MCMD_ANGLE_Z"), 16);
    EXPECT_EQ(machine_command_index("MCMD_LOCK"), 21);
    // Unknown commands give -1 because 0 is a real index, that of MCMD_DUMMY; the flag and class
    // lookups use 0 instead.
    EXPECT_EQ(machine_command_index(""), -1);
    EXPECT_EQ(machine_command_index("OWN_WALK_STRAIGHT"), -1);
    EXPECT_EQ(controller_class_index("CICLS_POWERSTOR"), 19);
    EXPECT_EQ(controller_class_index("CICLS_REPAIRSYS"), 15);
    EXPECT_EQ(controller_class_index(""), 0);
    // Names must match exactly: one trailing space is enough to miss.
    EXPECT_EQ(controller_class_index("CICLS_TURRET "), 0);
    const Action action{.target = "CICLS_ENGINE", .command = "MCMD_WALK_F", .state = "CIS_SWITCHON"};
    // The overloads taking an Action each read their own field: state, command, then target.
    EXPECT_EQ(control_state_flags(action), 32u);
    EXPECT_EQ(machine_command_index(action), 19);
    EXPECT_EQ(controller_class_index(action), 5);
    EXPECT_EQ(building_kind_flag("Hangar"), 0x80000040u);
    EXPECT_EQ(building_kind_flag("Tower_Large"), 0x80200000u);
    // The result is optional, so an unknown kind has no value instead of a zero flag.
    EXPECT_FALSE(building_kind_flag("hangar"));
    EXPECT_FALSE(building_kind_flag("Bunker"));
}

}  // namespace
}  // namespace halvore::formats
