/*
 * Checks how action indices are picked by unit mask and capability bytes, how an action code
 * changes a machine's switches, and which key bindings apply while modifiers are held. The first
 * and last tests alter their capability bytes or controls between checks, so each expectation
 * depends on the lines before it.
 */
#include "sim/actions.hpp"

#include <gtest/gtest.h>

#include "sim/machine.hpp"

namespace halvore::sim {
namespace {

TEST(CommandActions, UnitMasksAndCapabilities) {
    // Results keep this table order, not index order, so 2 comes after 20.
    const std::vector<ActionEntry> table{{0x30, 1}, {0x30, 12}, {0x30, 20}, {0x01, 9}, {0x30, 2}, {0x30, 30}};
    std::vector<std::uint8_t> able(17, 0);
    able[1] = 1;
    able[4] = 1;   // index 12
    able[12] = 1;  // index 20
    able[16] = 2;  // index 2
    using V = std::vector<std::uint8_t>;
    // A mask fits when the entry has all its bits: 0x10, 0x20 and 0x30 lie within 0x30, while 0x70
    // adds 0x40 and matches nothing.
    for (const std::uint32_t m : {0x10u, 0x20u, 0x30u})
        EXPECT_EQ(matching_action_indices(table, std::vector{m}, able), (V{1, 12, 20, 2, 30})) << m;
    EXPECT_EQ(matching_action_indices(table, std::vector{0x70u}, able), V{});
    // The zero mask is passed over; if it fitted, index 1, which needs no capability, would
    // appear.
    EXPECT_EQ(matching_action_indices(table, std::vector{0u, 0x1u}, able), V{});  // 9 needs byte 0
    able[0] = 1;
    EXPECT_EQ(matching_action_indices(table, std::vector{0u, 0x1u}, able), V{9});
    // Only the first mask that fits decides, and the capability test alone keeps or drops.
    EXPECT_EQ(matching_action_indices(table, std::vector{0x40u, 0x10u}, able), (V{1, 12, 20, 2, 30}));
    // The value of byte 1 counts: 2 keeps 12 but drops 20, and 0 drops both.
    able[1] = 2;
    EXPECT_EQ(matching_action_indices(table, std::vector{0x10u}, able), (V{1, 12, 2, 30}));
    able[1] = 0;
    EXPECT_EQ(matching_action_indices(table, std::vector{0x10u}, able), (V{1, 2, 30}));
    EXPECT_EQ(matching_action_indices(table, std::vector{0x10u}, {}), (V{1, 30}));  // a short record reads 0
}

TEST(MachineSwitches, SwitchActionsByClassAndCode) {
    struct Case {
        std::int32_t cls;
        std::uint32_t code;
        ControlSwitches before, after;
    };
    // A code's meaning depends on the class: 8192 turns the first switch on for 15 but the second
    // off for 10. For 15, code 64 flips the first switch.
    const Case cases[] = {
        {15, 8192, {}, {true, false, false}}, {15, 0, {true}, {}},         {15, 64, {true}, {}},
        {15, 64, {}, {true}},                 {4, 32, {}, {}},             {4, 4096, {}, {false, false, true}},
        {4, 16384, {false, false, true}, {}}, {10, 4096, {}, {false, true, false}}, {10, 8192, {true, true, true}, {true, false, true}},
        {2, 4096, {}, {}},
    };
    for (const Case& c : cases) {
        ControlSwitches s = c.before;
        apply_switch_action(s, c.cls, c.code);
        EXPECT_EQ((std::array{s.repair, s.camouflage, s.infrared}),
                  (std::array{c.after.repair, c.after.camouflage, c.after.infrared}))
            << c.cls << " " << c.code;
    }
}

TEST(MachineSwitches, HeldKeyBindings) {
    const auto row = [](std::string key, std::string modifier, bool pressed, std::string command) {
        formats::Action a;
        a.key = std::move(key);
        a.modifier = std::move(modifier);
        a.pressed = pressed;
        a.command = std::move(command);
        return a;
    };
    MachineControls controls;
    controls.rows = {row("SCAN_A", "SCAN_NULL", true, "plain"), row("SCAN_A", "SCAN_B", true, "with b"),
                     row("SCAN_A", "SCAN_LSHIFT", true, "shifted"), row("SCAN_A", "SCAN_NULL", false, "up")};
    // Captures controls by reference, so each call sees the held keys and shift as last set.
    const auto commands = [&](bool pressed, bool precedence) {
        std::vector<std::string> out;
        for (const auto& a : held_key_bindings(controls.rows, "SCAN_A", pressed, precedence, controls)) out.push_back(a.command);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(commands(true, false), V{"plain"});
    controls.held = {"SCAN_B"};
    // With precedence, a row whose modifier is held displaces the plain one.
    EXPECT_EQ(commands(true, true), V{"with b"});
    EXPECT_EQ(bindings_for_key(controls, "SCAN_A", true).at(0).command, "with b");  // the flag from the held keys
    controls.shift = true;
    // Rows for both held modifiers are returned, in row order.
    EXPECT_EQ(commands(true, true), (V{"with b", "shifted"}));
    EXPECT_EQ(commands(false, false), V{"up"});  // a release takes the plain bindings whatever is held
    EXPECT_EQ(commands(true, false).front(), "plain");
}

}  // namespace
}  // namespace halvore::sim
