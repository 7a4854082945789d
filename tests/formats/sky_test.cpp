/*
 * Checks the atmosphere reader against files built by write_sky. A sample with three kinds of
 * keyframe in two sections is read back in full, then damaged or oversized variants must give
 * exact error texts. Offsets in those texts follow from the layout: a 12-byte header, 72 bytes of
 * section head before its keyframes, and a 40-byte trailer at the end. head_section_seconds is
 * tested apart, on an Atmosphere filled by hand.
 */
#include "formats/sky.hpp"

#include <gtest/gtest.h>

#include "tests/support/sky_writer.hpp"

namespace halvore::formats {
namespace {

// Success gives "<read>", so a value at a limit and the one past it can be checked by the same
// comparison.
std::string error_of(const std::vector<std::uint8_t>& bytes) {
    const auto r = read_atmosphere(bytes, "sky.ske");
    return r ? "<read>" : r.error().to_string();
}

test::SkyFixture sample_sky() {
    test::SkyFixtureKeyframe dawn;
    dawn.kind = 1;
    dawn.hours = 5;
    dawn.minutes = 30;
    dawn.event = 2;
    dawn.head_words = {1, 2, 3, 4, 5, 6};
    // Only 20 slots are given for this kind 1 keyframe; the reader still yields slots 20 and 21.
    dawn.slots.resize(20, {9, 9, 9, 9});
    dawn.slots[19] = {100, 200, 255, 7};
    dawn.strings = {"dawn", "clouds.tex", "", std::string("a\0b", 3), "x", "\xE9"};
    dawn.values = {1, 2, 0.5f, 0.25f};
    test::SkyFixtureKeyframe noon;
    noon.kind = 2;
    test::SkyFixtureKeyframe storm;
    storm.kind = 3;
    storm.effects = {"rain", "thunder"};
    test::SkyFixture sky;
    sky.sections = {{1, 6, 15, {}, {dawn, noon}}, {1, 18, 0, {}, {storm}}};
    sky.sections[0].words[0] = 0x3F800000u;
    sky.sections[0].words[13] = 77;
    // Words 0, 3 and 4 come back as the start section, hours and minutes; the other five, 10 to
    // 14, land in trailer_words in order.
    sky.trailer = {1, 10, 11, 7, 45, 12, 13, 14};
    sky.trailer_values = {0.5f, -1.0f};
    return sky;
}

TEST(Atmosphere, SectionsKeyframesAndTrailer) {
    const auto bytes = test::write_sky(sample_sky());
    const auto a = read_atmosphere(bytes, "sky.ske");
    ASSERT_TRUE(a) << a.error().to_string();
    EXPECT_EQ(a->section_count, 2u);
    ASSERT_EQ(a->sections.size(), 2u);
    EXPECT_EQ(a->sections[1].index, 1u);
    EXPECT_EQ(a->sections[0].keyframe_count, 2u);
    EXPECT_EQ(a->sections[0].hours, 6u);
    EXPECT_EQ(a->sections[0].minutes, 15u);
    EXPECT_EQ(a->sections[0].section_words[0], 0x3F800000u);
    EXPECT_EQ(a->sections[0].section_words[13], 77u);
    ASSERT_EQ(a->keyframes.size(), 3u);
    const auto& dawn = a->keyframes[0];
    EXPECT_EQ(dawn.kind, 1u);
    EXPECT_EQ(dawn.section, 0u);
    EXPECT_EQ(dawn.hours, 5u);
    EXPECT_EQ(dawn.minutes, 30u);
    EXPECT_EQ(dawn.event, 2u);
    EXPECT_EQ(dawn.head_words, (std::array<std::uint32_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(dawn.name, "dawn");
    EXPECT_EQ(dawn.strings[3], std::string("a\0b", 3));
    // Strings are read as Latin-1 and handed out as UTF-8, so the single byte E9 becomes two.
    EXPECT_EQ(dawn.strings[5], "\xC3\xA9");
    EXPECT_EQ(dawn.slots[19], (std::array<std::uint8_t, 4>{100, 200, 255, 7}));
    // The expected bytes are three tenths of slot 19's first three: 100 gives 30, 200 gives 60,
    // and 255 gives 76.5, rounded to 77. The fourth byte is 0, not 7.
    EXPECT_EQ(dawn.slots[20], (std::array<std::uint8_t, 4>{30, 60, 77, 0}));
    EXPECT_EQ(dawn.slots[21], dawn.slots[20]);
    EXPECT_EQ(dawn.light_strength, 0.5f);
    EXPECT_EQ(dawn.precipitation, 0.25f);
    EXPECT_TRUE(dawn.effects.empty());
    // A kind 2 keyframe keeps the last slot stored in the file, with no derived value in its
    // place.
    EXPECT_EQ(a->keyframes[1].slots[21], (std::array<std::uint8_t, 4>{21, 22, 23, 24}));
    EXPECT_TRUE(a->keyframes[1].effects.empty());
    EXPECT_EQ(a->keyframes[2].section, 1u);
    EXPECT_EQ(a->keyframes[2].effects, (std::vector<std::string>{"rain", "thunder"}));
    EXPECT_EQ(a->start_section, 1u);
    EXPECT_EQ(a->start_hours, 7u);
    EXPECT_EQ(a->start_minutes, 45u);
    EXPECT_EQ(a->trailer_words, (std::array<std::uint32_t, 5>{10, 11, 12, 13, 14}));
    EXPECT_EQ(a->trailer_values[1], -1.0f);
    EXPECT_TRUE(a->strings.empty());
    // The kept head is the 12 header bytes and the first section's 72.
    EXPECT_EQ(a->head_bytes, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 84));
    EXPECT_EQ(head_section_seconds(*a), 6 * 3600.0 + 15 * 60.0);
}

TEST(Atmosphere, HeadSectionSeconds) {
    Atmosphere a;
    EXPECT_EQ(head_section_seconds(a), 0.0);
    // Hours are read at byte 64 and minutes at byte 68. With 70 bytes the minutes word is cut and
    // left out of the sum; with 84 it adds its 30 minutes.
    a.head_bytes.assign(70, 0);
    a.head_bytes[64] = 2;
    a.head_bytes[68] = 30;
    EXPECT_EQ(head_section_seconds(a), 7200.0);
    a.head_bytes.resize(84, 0);
    EXPECT_EQ(head_section_seconds(a), 7200.0 + 1800.0);
}

TEST(Atmosphere, HeaderErrors) {
    test::SkyFixture empty;
    auto header_only = test::write_sky(empty);
    header_only.resize(12);
    // The trailer is eight words and two floats, 32 + 8 = 40 bytes.
    EXPECT_EQ(error_of(header_only), "sky.ske: 0 bytes after the keyframes, expected 40");
    const auto plain = read_atmosphere(test::write_sky(empty), "sky.ske");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->sections.empty());
    // Without sections the whole file is only 12 + 40 = 52 bytes, fewer than the 84 kept from
    // larger files, and too short to hold a time.
    EXPECT_EQ(plain->head_bytes.size(), 52u);
    EXPECT_EQ(head_section_seconds(*plain), 0.0);

    EXPECT_EQ(error_of(std::vector<std::uint8_t>(11, 0xFF)), "sky.ske: too short to be an atmosphere file");
    test::SkyFixture old = empty;
    old.version = 4;
    EXPECT_EQ(error_of(test::write_sky(old)), "sky.ske: magic 0xffffffff, version 4");
    old.magic = 1;
    EXPECT_EQ(error_of(test::write_sky(old)), "sky.ske: magic 0x1, version 4");

    test::SkyFixture many;
    many.sections.resize(16);
    EXPECT_EQ(error_of(test::write_sky(many)), "<read>");
    many.sections.resize(17);
    EXPECT_EQ(error_of(test::write_sky(many)), "sky.ske: implausible section count 17");
    test::SkyFixture v2;
    v2.sections.resize(2);
    v2.sections[1].version = 2;
    // The second section starts at 12 + 72 = 84, as the first has no keyframes, and the reported
    // offset is eight bytes into it.
    EXPECT_EQ(error_of(test::write_sky(v2)), "sky.ske: section 1 version 2 at " + std::to_string(12 + 72 + 8));
}

TEST(Atmosphere, KeyframeErrors) {
    auto with = [](test::SkyFixtureKeyframe k) {
        test::SkyFixture sky;
        sky.sections = {{1, 6, 0, {}, {k}}};
        return test::write_sky(sky);
    };
    const std::size_t start = 12 + 72;
    test::SkyFixtureKeyframe k;
    k.kind = 4;
    EXPECT_EQ(error_of(with(k)), "sky.ske: keyframe version 4 at " + std::to_string(start));
    k.kind = 3;
    k.effects.resize(64);
    EXPECT_EQ(error_of(with(k)), "<read>");
    k.effects.resize(65);
    // Past the keyframe's 40-byte head come 22 slots of 4 bytes, six length words of empty
    // strings, four floats and the effect count. The sum is 256, the offset just after the count.
    const std::size_t after_count = start + 40 + 88 + 6 * 4 + 16 + 4;
    EXPECT_EQ(error_of(with(k)), "sky.ske: implausible effect count 65 at " + std::to_string(after_count));
    k.effects.clear();
    k.kind = 2;
    k.strings[0] = std::string(4096, 'a');
    EXPECT_EQ(error_of(with(k)), "<read>");
    k.strings[0] += 'a';
    EXPECT_EQ(error_of(with(k)), "sky.ske: implausible string length 4097 at " + std::to_string(start + 40 + 88 + 4));

    // The oversized string must go first, or its error would hide the one about the extra byte.
    k.strings[0].clear();
    auto extra = with(k);
    extra.push_back(0);
    EXPECT_EQ(error_of(extra), "sky.ske: 41 bytes after the keyframes, expected 40");

    // A section that promises a keyframe the file does not hold, and one whose slots are cut.
    test::SkyFixture promise;
    promise.sections = {{1, 6, 0, {}, {}}};
    auto bytes = test::write_sky(promise);
    // This is the low byte of the first section's keyframe count.
    bytes[12 + 4] = 1;
    // The trailer's 40 bytes would be just enough to pass for a keyframe head, so one byte is cut.
    bytes.resize(start + 39);
    EXPECT_EQ(error_of(bytes), "sky.ske: keyframe runs past the end at " + std::to_string(start));
    bytes.resize(start);
    // A whole 40-byte head of zeros, then 40 bytes where kind 2 needs 88 for its slots.
    bytes.insert(bytes.end(), 40 + 40, 0);
    bytes[start] = 2;
    EXPECT_EQ(error_of(bytes), "sky.ske: keyframe slots run past the end at " + std::to_string(start + 40));
}

TEST(Atmosphere, EveryTruncationFailsCleanly) {
    const auto bytes = test::write_sky(sample_sky());
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + n);
        EXPECT_FALSE(read_atmosphere(cut, "sky.ske")) << n;
    }
}

}  // namespace
}  // namespace halvore::formats
