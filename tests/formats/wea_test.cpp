/*
 * Checks the reader of text lists that put names into numbered slots, with a second list after the
 * word LIGHTMAPS. The reader returns no error: broken input leaves slots empty or drops entries,
 * so each case states the exact lists that come out.
 */
#include "formats/wea.hpp"

#include <gtest/gtest.h>

#include "tests/support/lines_writer.hpp"

namespace halvore::formats {
namespace {

WeaLists read(std::string_view s) { return read_wea(Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size())); }

using Names = std::vector<std::string>;

TEST(Wea, Cases) {
    struct Case {
        std::string text;
        Names names, lightmaps;
    };
    // The count fixes the number of slots and index-name pairs fill them, a later pair replacing
    // an earlier one. In 2 5 a -1 b 0 c the indices 5 and -1 fall outside, yet c still lands in
    // slot 0 and slot 1 stays empty. A repeated LIGHTMAPS list replaces the one before.
    const std::vector<Case> cases = {
        {"2 0 a 1 b LIGHTMAPS 1 0 lm", {"a", "b"}, {"lm"}},
        {"LIGHTMAPS 1 0 lm", {}, {"lm"}},
        {"lightMaps\r\n1\n0 lm", {}, {"lm"}},
        {"FOO LIGHTMAPS 1 0 lm", {}, {}},
        {"3 1 x", {"", "x", ""}, {}},
        {"2 5 a -1 b 0 c", {"c", ""}, {}},
        {"2 99999999999999999999 a 1 b", {"", "b"}, {}},
        {"0 0 a LIGHTMAPS 1 0 lm", {}, {"lm"}},
        {"1 0 a X 0 0 b LIGHTMAPS 1 0 lm", {"a"}, {}},
        {"1 0 a X -4 0 b LIGHTMAPS 1 0 lm", {"a"}, {}},
        {"1 0 a LIGHTMAPS 1 0 x LIGHTMAPS 1 0 y", {"a"}, {"y"}},
        {"1 0 a LIGHTMAPS 1 0 x FOO 1 0 z", {"a"}, {"x"}},
        {"1 0 Ab 0 cD", {"cD"}, {}},
        {"2 0 a b 1 c", {"a", ""}, {}},
        {"1 0", {""}, {}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        const auto lists = read(c.text);
        EXPECT_EQ(lists.names, c.names) << c.text;
        EXPECT_EQ(lists.lightmaps, c.lightmaps) << c.text;
    }
}

TEST(Wea, HugeCountsAreClamped) {
    // The far entry must neither lengthen the clamped list nor keep near from reaching slot 3.
    const auto lists = read("99999999999 70000 far 3 near");
    ASSERT_EQ(lists.names.size(), static_cast<std::size_t>(kMaxWeaSlots));
    EXPECT_EQ(lists.names[3], "near");
}

TEST(Wea, WriterRoundTrip) {
    const auto lists = read(test::write_wea({"land_a", "land_b"}, {"lm0"}));
    EXPECT_EQ(lists.names, (Names{"land_a", "land_b"}));
    EXPECT_EQ(lists.lightmaps, (Names{"lm0"}));
}

}  // namespace
}  // namespace halvore::formats
