// The key tables' list rules: the hold key a default binding gets, and the records of a table
// text's lines.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "world/keys/bindings.hpp"
#include "world/keys/tables.hpp"

namespace halvore::world::keys {
namespace {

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
    const Case cases[] = {
        {"carriage returns before the feeds", "SCAN_A  The A key\r\nSCAN_B B\r\n", {{"SCAN_A", "The A key"}, {"SCAN_B", "B"}}},
        {"a last line without its feed", "SCAN_A A\nSCAN_B B", {{"SCAN_A", "A"}, {"SCAN_B", "B"}}},
        {"lines that do not parse are skipped", "SCAN_A\n\n   \nSCAN_B B\n", {{"SCAN_B", "B"}}},
        {"nothing after the last feed", "SCAN_A A\n", {{"SCAN_A", "A"}}},
        {"an empty text", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_dsc_table(c.text), c.want) << c.name;
}

}  // namespace
}  // namespace halvore::world::keys
