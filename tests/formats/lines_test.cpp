/*
 * Checks the readers of line-based text: build schemes, action tables and key maps, along with the
 * splitting and trimming of words. Sound tables come from the fixture writers and faulty ones are
 * written out by hand, because the error text with its line number is part of what is tested. The
 * last test feeds every prefix of each table to all three readers.
 */
#include "formats/lines.hpp"

#include <gtest/gtest.h>

#include "tests/support/lines_writer.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::formats {
namespace {

// Views the characters as unsigned bytes, so values such as 0xE9 arrive as they would from a file.
Bytes bytes(std::string_view s) { return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

// A template because the three readers return different result types.
template <class R>
std::string error_of(const R& r) {
    return r ? std::string("read") : r.error().to_string();
}

TEST(StandardSpace, SplitsAndTrims) {
    // U+00A0 and U+0085 separate words just as space and tab do, while the control character 0x1F
    // stays inside one. The literals are split because a hex escape would otherwise swallow the b,
    // c or d after it.
    EXPECT_EQ(split_standard_words(" a\t\xC2\xA0" "b\xC2\x85" "c\x1F" "d  "),
              (std::vector<std::string_view>{"a", "b", "c\x1F" "d"}));
    // Takes off a vertical tab in front and the three-byte space U+3000 behind.
    EXPECT_EQ(trim_standard_space("\x0B x \xE3\x80\x80"), "x");
    EXPECT_EQ(trim_standard_space("\x1Cx"), "\x1Cx");
    // Only the pair CR LF is changed, in one pass: a lone CR stays, and CR CR LF becomes CR LF
    // without being folded again.
    EXPECT_EQ(normalize_crlf("a\r\nb\rc\r\r\n"), "a\nb\rc\r\n");
}

TEST(BuildSchemes, ReadsSchemesAndMembers) {
    // The third scheme holds the odd forms: doubled quotes are stripped to x, a lone quote is an
    // empty path that still counts as a member, and a note after the closing quote is dropped.
    const auto text = test::write_build_dat({{"A", {"P\\one.rlb", "P\\two.rlb"}}, {"B", {"three"}}}) +
                      "C 3 // three paths\r\n\"\"x\"\"\r\n\"\r\n\"y\" // note \"z\"\r\n";
    const auto schemes = read_build_schemes(bytes(text), "BuildDat.lst").value();
    ASSERT_EQ(schemes.size(), 3u);
    EXPECT_EQ(schemes[0].name, "A");
    EXPECT_EQ(schemes[0].members, (std::vector<std::string>{"P\\one.rlb", "P\\two.rlb"}));
    EXPECT_EQ(schemes[1].members, (std::vector<std::string>{"three"}));
    EXPECT_EQ(schemes[2].members, (std::vector<std::string>{"x", "", "y"}));
    EXPECT_TRUE(read_build_schemes(bytes(""), "b").value().empty());
    // A plus sign before the count is accepted, and the last line needs no line end.
    EXPECT_EQ(read_build_schemes(bytes("A +2\n\"a\"\n\"b\""), "b").value()[0].members.size(), 2u);
}

TEST(BuildSchemes, Faults) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A 2\n\"a\"\nB 1\n\"b\"\n", "b: line 3: A declared 2, got 1"},
        {"A 2\n\"a\"\n", "b: line 3: A declared 2, got 1"},
        {"A 2\r\n\"a\"", "b: line 2: A declared 2, got 1"},
        {"\n\"a\"\n", "b: line 2: a path before any scheme"},
        {"A\t1\n", "b: line 1: no count"},
        {"A -1\n", "b: line 1: no count"},
        {"A 2x\n", "b: line 1: no count"},
        {"A 1 2\n", "b: line 1: no count"},
        {"A\n", "b: line 1: no count"},
        {"A 99999999999999999999\n", "b: line 1: no count"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(error_of(read_build_schemes(bytes(text), "b")), expected) << text;
}

TEST(ActionTable, ReadsColumnsAndNotes) {
    // The values sit at the edges of what is accepted: an exponent, the smallest 32-bit integer,
    // infinity and a leading plus.
    test::ActionRow lamp{.key = "SCAN_L", .command = "LAMP", .value = "-2.5e1", .index = "-2147483648",
                         .ramp = "inf", .ramp_time = "+7", .note = "toggles the lamp"};
    // The line with only a note and the blank line give no action, so three rows are expected from
    // five lines.
    const auto text = test::write_action_table({lamp, {.pressed = "0"}}) + "   // only a note\r\n\r\n" +
                      test::write_action_line({.pressed = "01"});
    const auto actions = parse_action_table(bytes(text), "m1.tbl").value();
    ASSERT_EQ(actions.size(), 3u);
    const auto& a = actions[0];
    EXPECT_EQ(a.device, "KEYBOARD");
    EXPECT_EQ(a.modifier, "SCAN_NULL");
    EXPECT_EQ(a.key, "SCAN_L");
    EXPECT_TRUE(a.pressed);
    EXPECT_EQ(a.target, "CHASSIS");
    EXPECT_EQ(a.command, "LAMP");
    EXPECT_EQ(a.value, -25.0f);
    EXPECT_EQ(a.index, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(a.state, "ON");
    EXPECT_EQ(a.ramp, std::numeric_limits<float>::infinity());
    EXPECT_EQ(a.ramp_time, 7);
    EXPECT_EQ(a.note, "toggles the lamp");
    EXPECT_FALSE(actions[1].pressed);
    EXPECT_EQ(actions[1].note, "");
    // "01" is not taken as pressed, so the field is not read as a number that is merely nonzero.
    EXPECT_FALSE(actions[2].pressed);
}

TEST(ActionTable, Faults) {
    auto line = [](test::ActionRow r) { return "\n" + test::write_action_line(r); };
    // A bad field is quoted with its quotes and backslashes escaped. If two fields are bad, the
    // value is reported before the index.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a b c d e f g h i j", "t: line 1: 10 fields, not 11"},
        {line({.value = "0,5"}), "t: line 2: \"0,5\" is not a number"},
        {line({.ramp = "x\"\\"}), "t: line 2: \"x\\\"\\\\\" is not a number"},
        {line({.index = "2147483648"}), "t: line 2: \"2147483648\" is not an integer"},
        {line({.ramp_time = "+-1"}), "t: line 2: \"+-1\" is not an integer"},
        {line({.ramp_time = "1.0"}), "t: line 2: \"1.0\" is not an integer"},
        {line({.value = "x", .index = "y"}), "t: line 2: \"x\" is not a number"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(error_of(parse_action_table(bytes(text), "t")), expected) << text;
}

TEST(ActionTable, ReadsFromDisk) {
    test::TempDir dir;
    const auto path = dir.write("hero.tbl", test::write_action_table({{}}));
    EXPECT_EQ(read_action_table(path).value().size(), 1u);
    const auto missing = read_action_table(dir.path() / "m2.tbl");
    EXPECT_TRUE(std::holds_alternative<FormatError::Io>(missing.error().value()));
}

TEST(KeyMap, ReadsThreeWordLines) {
    // Key maps have no notes: "//" is read as an ordinary command word. Blank lines are skipped.
    const auto text = test::write_key_map({{"CMD_QUICK_SAVE", "SCAN_NULL", "SCAN_F5"}, {"//", "SCAN_A", "SCAN_B"}}) + "\n  \n";
    const auto lines = read_key_map_lines(bytes(text), "ui_hero.man").value();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].command, "CMD_QUICK_SAVE");
    EXPECT_EQ(lines[0].hold_key, "SCAN_NULL");
    EXPECT_EQ(lines[0].key, "SCAN_F5");
    EXPECT_EQ(lines[1].command, "//");
    // For the same reason "// a b c" is four fields and an error, not a comment.
    EXPECT_EQ(error_of(read_key_map_lines(bytes("a b c\n// a b c"), "k")), "k: line 2: 4 fields, not 3");
}

}  // namespace
}  // namespace halvore::formats

namespace halvore::formats {
namespace {

// Every cut of a sound table reads or gives its line's error; none reads outside the text.
TEST(LineTables, EveryCutReadsOrFails) {
    // The lone bytes 0xE9 and 0xA0 are not valid UTF-8, so the readers must also cope with
    // single-byte text.
    const std::string build = test::write_build_dat({{"A", {"x\\y", "z"}}, {"B\xE9", {"\xE9"}}});
    const std::string actions = test::write_action_table({{.note = "n\xA0"}, {}});
    const std::string keys = test::write_key_map({{"A", "B", "C"}, {"D", "E", "F"}});
    // Each reader also gets the other two formats, and the upper bound takes in the whole text.
    for (const auto* text : {&build, &actions, &keys})
        for (std::size_t n = 0; n <= text->size(); ++n) {
            const auto cut = bytes(std::string_view(*text).substr(0, n));
            (void)read_build_schemes(cut, "t");
            (void)parse_action_table(cut, "t");
            (void)read_key_map_lines(cut, "t");
        }
    EXPECT_TRUE(read_build_schemes(bytes(build), "t"));
    // The byte 0xE9 comes out as the two UTF-8 bytes of the same letter. The 0xA0 in the note
    // below is trimmed as a space.
    EXPECT_EQ(read_build_schemes(bytes(build), "t").value()[1].name, "B\xC3\xA9");
    EXPECT_EQ(parse_action_table(bytes(actions), "t").value()[0].note, "n");
}

}  // namespace
}  // namespace halvore::formats
