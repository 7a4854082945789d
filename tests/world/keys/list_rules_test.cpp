// The key tables' list rules: the hold key a default binding gets, the records of a table text's
// lines, the program's own key rows and the help screen's key labels.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "world/keys/bindings.hpp"
#include "world/keys/machine_keys.hpp"
#include "world/keys/tables.hpp"

namespace halvore::world::keys {
namespace {

// The hold key depends on the command starting with the nine bytes OWN_PAGE_, compared with case.
// OWN_PAGE is one byte short, OWN_PAGEX has nine bytes but a different last one, and
// CMD_OWN_PAGE_UNITS carries the prefix only further in, so these three get SCAN_NULL, as the
// empty command does.
TEST(KeyListRules, OnlyThePagesOwnCommandsHoldAlt) {
    struct Case {
        const char* command;
        const char* hold;
    };
    for (const Case& c : {Case{"OWN_PAGE_UNITS", "SCAN_ALT"}, Case{"OWN_PAGE_", "SCAN_ALT"},  // nine bytes exactly
                          Case{"OWN_PAGE", "SCAN_NULL"}, Case{"OWN_PAGEX", "SCAN_NULL"}, Case{"own_page_units", "SCAN_NULL"},
                          Case{"CMD_OWN_PAGE_UNITS", "SCAN_NULL"}, Case{"", "SCAN_NULL"}})
        EXPECT_EQ(default_hold_key(c.command), c.hold) << c.command;
}

TEST(KeyListRules, TableLinesEndAtLineFeedsAndTheLastNeedsNone) {
    struct Case {
        const char* name;
        const char* text;
        std::map<std::string, std::string> want;
    };
    // The first case has two spaces after SCAN_A and more inside the description: the gap is
    // dropped, the inner spaces stay and the carriage return is gone. A name without a
    // description, an empty line and a line of blanks give no record, and parsing still goes on to
    // SCAN_B after them.
    const Case cases[] = {
        {"carriage returns before the feeds", "SCAN_A  The A key\r\nSCAN_B B\r\n", {{"SCAN_A", "The A key"}, {"SCAN_B", "B"}}},
        {"a last line without its feed", "SCAN_A A\nSCAN_B B", {{"SCAN_A", "A"}, {"SCAN_B", "B"}}},
        {"lines that do not parse are skipped", "SCAN_A\n\n   \nSCAN_B B\n", {{"SCAN_B", "B"}}},
        {"nothing after the last feed", "SCAN_A A\n", {{"SCAN_A", "A"}}},
        {"an empty text", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_dsc_table(c.text), c.want) << c.name;
}

TEST(KeyListRules, OwnKeyRowsCarryTheBindingAndTheGivenCommand) {
    struct Case {
        KeyBinding binding;
        const char* command;
    };
    const Case cases[] = {
        {{"OWN_PAGE_UNITS", "SCAN_ALT", "SCAN_W"}, "MCMD_DUMMY"},
        {{"OWN_WALK_STRAIGHT", "SCAN_NULL", "SCAN_G_5"}, "OWN_WALK_STRAIGHT"},
        {{"", "", ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binding.command);
        const formats::Action row = build_key_action(c.binding, c.command);
        const std::vector<std::string> texts{row.device, row.modifier, row.key, row.target, row.command, row.state, row.note};
        // The binding's own command ends up in the note, while the command field takes the second
        // argument. The first case therefore gives MCMD_DUMMY as command and OWN_PAGE_UNITS as
        // note. Empty strings pass through as they are, with no default put in their place.
        EXPECT_EQ(texts, (std::vector<std::string>{"KEY", c.binding.hold, c.binding.key, "CICLS_UNKNOWN", c.command, "0",
                                                   c.binding.command}));
        EXPECT_TRUE(row.pressed);
    }
}

TEST(KeyListRules, HelpKeyLabelsInCommandOrderWithoutTheUnbound) {
    KeyTexts texts;
    KeyBindings bindings = add_extra_defaults(built_in_bindings());
    bindings.user.push_back({"CMD_HELP", "SCAN_NULL", "SCAN_NULL"});  // takes the help key away
    using Labels = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        std::vector<std::string_view> commands;
        Labels want;
    };
    // Labels is a vector of pairs and not a map, so the comparison also covers order and repeats.
    // The user's SCAN_NULL row leaves CMD_HELP without a label, and an unknown command is passed
    // over in the same way, without an empty entry.
    const Case cases[] = {
        {"in the given order", {"OWN_PAGE_UNITS", "CMD_QUICK_SAVE"}, {{"OWN_PAGE_UNITS", "Alt+W"}, {"CMD_QUICK_SAVE", "F7"}}},
        {"unbound and unknown commands left out",
         {"CMD_HELP", "CMD_QUICK_SAVE", "NO_SUCH_COMMAND"},
         {{"CMD_QUICK_SAVE", "F7"}}},
        {"a command twice is listed twice", {"CMD_QUICK_SAVE", "CMD_QUICK_SAVE"}, {{"CMD_QUICK_SAVE", "F7"}, {"CMD_QUICK_SAVE", "F7"}}},
        {"no commands", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(collect_command_key_labels(texts, bindings, c.commands), c.want) << c.name;
}

}  // namespace
}  // namespace halvore::world::keys
