/*
 * Covers the line-based cfg text reader, the helpers that turn its values into numbers and flags,
 * and the briefing steps built on both. read_cfg_text splits text into named objects holding key
 * and value pairs, and read_briefing_entries turns each object into one step. Keywords ignore
 * case, while object names and keys do not. Values stay text until a helper converts them, and the
 * helpers answer bad input with 0 or false instead of an error.
 */
#include "formats/cfg.hpp"

#include <gtest/gtest.h>

#include "formats/briefing.hpp"
#include "formats/texttable.hpp"
#include "tests/support/cfg_writer.hpp"

namespace halvore::formats {
namespace {

// Returns distinct marker texts for a missing object and a missing key, so a failed comparison
// shows which lookup came up empty.
std::string value_of(const CfgText& cfg, std::string_view object, std::string_view key) {
    const CfgObject* o = find_cfg_object(cfg, object);
    if (!o) return "<no object>";
    const auto v = cfg_value(*o, key);
    return v ? std::string(*v) : "<no key>";
}

TEST(CfgText, ReopenedObjectsKeepBothKeys) {
    const auto cfg = read_cfg_text(
        "OBJECT Briefing\n  filename = brief.cfg\nEND\nobject Other\nx=1\nend\nobject Briefing\ncd_track = 3\n");
    // The second Briefing block adds to the first object instead of making a third one.
    ASSERT_EQ(cfg.objects.size(), 2u);
    EXPECT_EQ(cfg.objects[0].name, "Briefing");
    EXPECT_EQ(value_of(cfg, "Briefing", "filename"), "brief.cfg");
    EXPECT_EQ(value_of(cfg, "Briefing", "cd_track"), "3");
    EXPECT_EQ(find_cfg_object(cfg, "briefing"), nullptr);
    EXPECT_EQ(value_of(cfg, "Briefing", "Filename"), "<no key>");
}

TEST(CfgText, ValuesQuotesAndComments) {
    struct Case {
        const char* line;
        const char* key;
        const char* value;
    };
    // Comments are cut before quotes are stripped, so "#1" leaves a lone quote and then nothing.
    // Quotes go from both ends however many there are, spaces inside them stay, and only the first
    // = splits the line.
    const Case cases[] = {
        {"k = \"a b\"", "k", "a b"},
        {"k = \" a b \"", "k", " a b "},
        {"k = \"\"x\"\"", "k", "x"},
        {"k = \"", "k", ""},
        {"a=b=c", "a", "b=c"},
        {"= 5", "", "5"},
        {"k = \"#1\"", "k", ""},
        {"k=v # note", "k", "v"},
        {"k =", "k", ""},
    };
    for (const auto& c : cases) {
        const auto cfg = read_cfg_text(std::string("object o\n") + c.line + "\n");
        EXPECT_EQ(value_of(cfg, "o", c.key), c.value) << c.line;
    }
}

TEST(CfgText, EndAndObjectLines) {
    // "end # done" closes object a, so the key after it belongs to no object and is dropped.
    // "end;", "endx" and "objects foo" are no keywords and leave b open, which is how "kept" lands
    // there. A bare "object" opens one with an empty name, and a tab or the Latin-1 no-break space
    // separates keyword and name as a space does.
    const auto cfg = read_cfg_text(
        "stray = 1\n"
        "object a\n"
        "end # done\n"
        "after = 1\n"
        "object b\n"
        "end;\n"
        "endx\n"
        "objects foo\n"
        "kept = 1\n"
        "object\n"
        "empty = 1\n"
        "object  My Name \n"
        "named = 1\n"
        "object\tTab\n"
        "object\xA0Nbsp\n");
    ASSERT_EQ(cfg.objects.size(), 6u);
    EXPECT_TRUE(cfg.objects[0].values.empty());
    EXPECT_EQ(value_of(cfg, "b", "kept"), "1");
    EXPECT_EQ(cfg.objects[1].values.size(), 1u);
    EXPECT_EQ(value_of(cfg, "", "empty"), "1");
    EXPECT_EQ(value_of(cfg, "My Name", "named"), "1");
    EXPECT_NE(find_cfg_object(cfg, "Tab"), nullptr);
    EXPECT_NE(find_cfg_object(cfg, "Nbsp"), nullptr);
}

TEST(CfgText, RepeatedKeysAndLineEnds) {
    const auto cfg = read_cfg_text("object o\nk = 1\nj = 2\nk = 3\n");
    const auto& o = cfg.objects.at(0);
    // values holds one pair per key, with the last value at the key's first position; lines keeps
    // every assignment in file order.
    ASSERT_EQ(o.values.size(), 2u);
    EXPECT_EQ(o.values[0], (CfgPair{"k", "3"}));
    ASSERT_EQ(o.lines.size(), 3u);
    EXPECT_EQ(o.lines[0], (CfgPair{"k", "1"}));
    EXPECT_EQ(o.lines[2], (CfgPair{"k", "3"}));

    for (const char* end : {"\r", "\r\n", "\x85", "\n", "\x0B", "\x1E"}) {
        const std::string e = end;
        const auto split = read_cfg_text("object o" + e + "a = 1" + e + "b = \xE9" + e + "end");
        // The terminator is printed as a number because these characters would not show in the
        // failure text.
        EXPECT_EQ(value_of(split, "o", "a"), "1") << int(end[0]);
        EXPECT_EQ(value_of(split, "o", "b"), "\xC3\xA9") << int(end[0]);
    }
}

TEST(CfgText, WriterFixtureReadsBack) {
    // The writer is given the quotes as part of the value, so reading has to take them off.
    const auto text = test::write_cfg_text({{"mission", {{"name", "\"First Strike\""}, {"time", "600"}}},
                                            {"script", {{"file", "m01.scr"}}}});
    const auto cfg = read_cfg_text(text);
    EXPECT_EQ(value_of(cfg, "mission", "name"), "First Strike");
    EXPECT_EQ(value_of(cfg, "script", "file"), "m01.scr");
    // 0xE9 becomes two UTF-8 bytes: 0xC0 | 0xE9 >> 6 = 0xC3 and 0x80 | 0xE9 & 0x3F = 0xA9.
    EXPECT_EQ(latin1_text(Bytes(reinterpret_cast<const std::uint8_t*>("\xE9"), 1)), "\xC3\xA9");
}

TEST(CfgReadings, NumbersFlagsAndWholeNumbers) {
    EXPECT_EQ(cfg_number(" 2.5 "), 2.5);
    // A decimal comma spoils the whole number; the leading 2 is not kept.
    EXPECT_EQ(cfg_number("2,5"), 0.0);
    EXPECT_EQ(cfg_number("-1e3"), -1000.0);
    EXPECT_TRUE(cfg_flag("TRUE"));
    EXPECT_TRUE(cfg_flag(" true "));
    EXPECT_FALSE(cfg_flag("yes"));
    EXPECT_FALSE(cfg_flag("1"));
    struct Case {
        const char* text;
        std::int64_t value;
    };
    // Fractions are cut toward zero, text that is no number and NaN give 0, and values beyond 64
    // bits stop at the nearest limit, where a plain cast would be undefined.
    for (const Case c : {Case{"7", 7}, {"7.9", 7}, {"-7.9", -7}, {"x7", 0}, {"", 0}, {"nan", 0},
                         {"1e30", INT64_MAX}, {"-inf", INT64_MIN}})
        EXPECT_EQ(cfg_whole_number(c.text), c.value) << c.text;
}

TEST(Briefing, StepsWithDefaultsAndValues) {
    const auto cfg = read_cfg_text(test::write_cfg_text({
        {"step0", {}},
        {"step1",
         {{"CameraX", "10.5"}, {"camerax", "99"}, {"TargetZ", "-3"}, {"EdgeType", "\"linear\""},
          {"FadeTime", "2,5"}, {"ZoomTime", "1e1"}, {"WaitForClick", "TRUE"}, {"WaitForText", "yes"},
          {"TextResID", "brief_1"}, {"LoopIndex", "-3.7"}, {"NightVisionOn", "true"}}},
        {"step2", {{"LoopIndex", "abc"}, {"WaitForSound", "1"}}},
        {"step3", {{"LoopIndex", ""}}},
    }));
    const auto steps = read_briefing_entries(cfg);
    ASSERT_EQ(steps.size(), 4u);
    const auto& empty = steps[0];
    EXPECT_EQ(empty.name, "step0");
    EXPECT_EQ(empty.camera_x, 0.0);
    EXPECT_FALSE(empty.wait_for_click);
    EXPECT_TRUE(empty.edge_type.empty());
    // A missing LoopIndex gives -1, whereas one that is present but empty or unreadable gives 0,
    // as in steps 2 and 3.
    EXPECT_EQ(empty.loop_index, -1);
    const auto& s = steps[1];
    EXPECT_EQ(s.camera_x, 10.5);
    EXPECT_EQ(s.target_z, -3.0);
    EXPECT_EQ(s.edge_type, "linear");
    EXPECT_EQ(s.fade_time, 0.0);
    EXPECT_EQ(s.zoom_time, 10.0);
    EXPECT_TRUE(s.wait_for_click);
    EXPECT_FALSE(s.wait_for_text);
    EXPECT_TRUE(s.night_vision_on);
    EXPECT_EQ(s.text_res_id, "brief_1");
    EXPECT_EQ(s.loop_index, -3);
    EXPECT_EQ(steps[2].loop_index, 0);
    EXPECT_FALSE(steps[2].wait_for_sound);
    EXPECT_EQ(steps[3].loop_index, 0);
}

TEST(Briefing, ReopenedObjectKeepsItsFirstPosition) {
    // Steps follow the order in which names first appear, so the key added after b still goes to
    // step 0.
    const auto steps = read_briefing_entries(read_cfg_text("object a\nobject b\nobject a\nLoopIndex = 3\n"));
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].name, "a");
    EXPECT_EQ(steps[0].loop_index, 3);
}

}  // namespace
}  // namespace halvore::formats
