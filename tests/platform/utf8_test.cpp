#include <gtest/gtest.h>

#include "platform/text.hpp"

namespace halvore::platform {
namespace {

TEST(Utf8Lossy, ReplacesEachInvalidSequence) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"a\xFFz", "a\xEF\xBF\xBDz"},
        {"\xE2\x82z", "\xEF\xBF\xBDz"},                  // a cut-off sequence is one replacement
        {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},        // overlong: each byte
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"end\xE2", "end\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

TEST(WhiteSpace, TrimAndSplitByUnicodeWhiteSpace) {
    EXPECT_EQ(trim_white(" \t\xC2\xA0" "a b\xE3\x80\x80\r\n"), "a b");
    EXPECT_EQ(trim_white("\x1F" "a"), "\x1F" "a");  // the separators are not white space
    EXPECT_EQ(trim_white(" \xE2\x80\x8A "), "");
    EXPECT_EQ(split_white("  CMD_HELP\tSCAN_NULL\xE2\x80\x83SCAN_F1 "),
              (std::vector<std::string_view>{"CMD_HELP", "SCAN_NULL", "SCAN_F1"}));
    EXPECT_TRUE(split_white(" \n ").empty());
}

}  // namespace
}  // namespace halvore::platform
