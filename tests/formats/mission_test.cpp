/*
 * Writes missions to bytes with write_mission, reads them back with read_mission_file, and checks
 * the data or the exact error text. The reader takes the sections strictly in order, so an error
 * names the offset of the first word that does not fit, and the file must end with its trailer.
 * Other tests cover the helpers that work on data already read: mission name, clan ids, object
 * scale, the relation table and ore lodes. Cut and altered files are tried as well.
 */
#include "formats/mission.hpp"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "tests/support/mission_writer.hpp"

namespace halvore::formats {
namespace {

using test::ByteWriter;
using test::TmaMission;

FormatResult<MissionData> read(const std::vector<std::uint8_t>& bytes) { return read_mission_file(bytes, "data.tma"); }
// Gives "read" for a success, so that a file wrongly accepted shows up as a text mismatch.
std::string error_of(const std::vector<std::uint8_t>& bytes) {
    auto r = read(bytes);
    return r ? std::string("read") : r.error().to_string();
}

TEST(Mission, ReadsEverySection) {
    const auto m = read(test::write_mission(test::sample_mission())).value();
    EXPECT_EQ(m.head_word, 5u);
    ASSERT_EQ(m.point_lists.size(), 1u);
    EXPECT_EQ(m.point_lists[0].tag, 7u);
    EXPECT_EQ(m.point_lists[0].points[1], glm::vec3(4, 5, 6));
    ASSERT_EQ(m.clans.size(), 2u);
    EXPECT_EQ(m.clans[0].name, "Player");
    EXPECT_EQ(m.clans[0].zones[0].position, glm::vec3(10, 20, 0));
    EXPECT_EQ(m.clans[0].zones[0].outer, 50.0f);
    EXPECT_EQ(m.clans[0].behaviour, "DATA\\RESEARCH\\r.rlb");
    EXPECT_EQ(m.clans[1].parent, 0);
    EXPECT_EQ(m.clan_word, 9u);
    ASSERT_EQ(m.objects.size(), 3u);
    EXPECT_EQ(m.objects[2].type_name, "BUILDINGS\\depot");
    EXPECT_EQ(m.objects[2].yaw, 1.5f);
    EXPECT_EQ(object_clan_id(m.objects[1]), 1);
    EXPECT_EQ(find_object_param(m.objects[2], "MaximumOre")->values[0].as_int(), 500);
    EXPECT_EQ(m.map_path, "MAPS\\TEST\\Land");
    EXPECT_EQ(mission_name(m), "TEST");
    EXPECT_EQ(m.second_text, "second");
    ASSERT_EQ(m.point_records.size(), 1u);
    EXPECT_EQ(m.point_records[0].words[3], 4u);
}

TEST(Mission, ShortFilesFailAtTheFirstMissingWord) {
    for (std::size_t n = 0; n < 16; ++n) {
        // The offset is where the word begins, not where the bytes run out: with 6 bytes the first
        // word is read and the second, at 4, fails.
        const std::size_t expected = n < 4 ? 0 : n < 8 ? 4 : n < 12 ? 8 : 12;
        EXPECT_EQ(error_of(std::vector<std::uint8_t>(n, 0)),
                  "data.tma: read past the end at offset " + std::to_string(expected))
            << n;
    }
}

TEST(Mission, CountedStrings) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string expected;
    };
    // The stated length is separate from the body, so a case can claim more bytes than it has.
    auto counted = [](std::uint32_t n, std::vector<std::uint8_t> body) {
        ByteWriter w;
        w.u32(n).raw(body);
        return w.take();
    };
    // In the first case the text stops at the zeros and the bytes after them are dropped, while a
    // lone zero between two letters stays. The byte 0xE9 comes out as two bytes of UTF-8. A length
    // of 4096 is the largest allowed, and one beyond the bytes that are left is refused with the
    // same message.
    const std::vector<Case> cases = {
        {counted(7, {'a', 'b', 'c', 0, 0, 0xCD, 'x'}), "abc"},
        {counted(3, {0, 0, 0}), ""},
        {counted(3, {'a', 0, 'b'}), std::string("a\0b", 3)},
        {counted(1, {0xE9}), "\xC3\xA9"},
        {counted(4096, std::vector<std::uint8_t>(4096, 'q')), std::string(4096, 'q')},
        {counted(4097, std::vector<std::uint8_t>(4097, 'q')), "s: implausible string length 4097 at 0"},
        {counted(5, {'a'}), "s: implausible string length 5 at 0"},
        {{1, 0}, "s: read past the end at offset 0"},
    };
    for (const auto& c : cases) {
        ByteCursor cursor(c.bytes, "s");
        auto r = read_counted_string(cursor);
        EXPECT_EQ(r ? *r : r.error().to_string(), c.expected);
        if (r) {
            // The cursor must pass the whole counted body even when the text ended sooner, or the
            // next field would be read from the leftovers.
            EXPECT_EQ(cursor.pos(), c.bytes.size());
        }
    }
}

TEST(Mission, ObjectMarkerAndTrailer) {
    TmaMission m;
    m.objects = {{.marker = 1}};
    // head, lists, skip, clans, clan word, objects, kind: the marker is at 28.
    EXPECT_EQ(error_of(test::write_mission(m)), "data.tma: expected the object marker at 28, found 0x00000001");
    // Nothing may follow the trailer, so a single extra byte is refused.
    auto bytes = test::write_mission(test::sample_mission());
    bytes.push_back(0);
    EXPECT_EQ(error_of(bytes), "data.tma: 1 bytes left after the trailer");
}

TEST(Mission, ParametersKeepOnePerExactName) {
    TmaMission m;
    // The first number of a parameter tells integers (1) from floats (0). 0x40000000 is the bit
    // pattern of 2.0f.
    m.objects = {{.kind = 2,
                  .scale = {3, 4, 5},
                  .params = {{1, {1, 2, 3}, "Type"}, {0, {0x40000000, 0, 0}, "TYPE"}, {1, {7, 8, 9}, "Type"}}}};
    const auto data = read(test::write_mission(m)).value();
    const auto& o = data.objects[0];
    ASSERT_EQ(o.params.size(), 2u);
    EXPECT_EQ(o.params[0].name, "Type");
    // The repeated "Type" keeps the first one's place but takes the last one's values, hence 9 and
    // not 3. "TYPE" differs in case and is a parameter of its own.
    EXPECT_EQ(o.params[0].values[2].as_int(), 9);
    EXPECT_FALSE(o.params[1].values[0].is_integer);
    EXPECT_EQ(o.params[1].values[0].as_float(), 2.0f);
    EXPECT_EQ(find_object_param(o, "type"), nullptr);
    // The scale is the first of the three stored numbers, and it counts for kind 2; the same
    // object as kind 1 gives 1.
    EXPECT_EQ(object_scale(o), 3.0f);
    MissionObject robot = o;
    robot.kind = 1;
    EXPECT_EQ(object_scale(robot), 1.0f);
}

TEST(Mission, ClanIdConversions) {
    auto with_clan = [](ParamValue v) {
        MissionObject o;
        o.params.push_back({v.is_integer ? 1u : 0u, {v, v, v}, "ClanID"});
        return object_clan_id(o);
    };
    auto f = [](float x) { return ParamValue{false, std::bit_cast<std::uint32_t>(x)}; };
    // Floats are cut towards zero, so 3.9 is 3 and -1.5 is -1. NaN and values beyond 64 bits need
    // handling before the cast, which C++ leaves undefined for them: NaN becomes 0 and the others
    // go to the nearest limit.
    EXPECT_EQ(with_clan(f(3.9f)), 3);
    EXPECT_EQ(with_clan(f(-1.5f)), -1);
    EXPECT_EQ(with_clan(f(NAN)), 0);
    EXPECT_EQ(with_clan(f(1e30f)), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(with_clan(f(-1e30f)), std::numeric_limits<std::int64_t>::min());
    // Integer values are signed: all bits set means -1.
    EXPECT_EQ(with_clan(ParamValue{true, 0xFFFFFFFF}), -1);
    // An object without the parameter has no clan id, which differs from clan 0.
    EXPECT_EQ(object_clan_id(MissionObject{}), std::nullopt);
}

TEST(Mission, MissionName) {
    MissionData m;
    // The name is the folder just above the last separator, and either slash counts. "a/b/" gives
    // "b" because the part after the last slash is empty, and a path without a separator has no
    // name.
    for (auto [path, name] : std::vector<std::pair<std::string, std::string>>{
             {"a/b\\c", "b"}, {"abc", ""}, {"a/b/", "b"}, {"", ""}, {"x\\y", "x"}}) {
        m.map_path = path;
        EXPECT_EQ(mission_name(m), name) << path;
    }
}

TEST(Mission, RelationTable) {
    std::vector<Clan> clans(3);
    clans[0].name = "Red";
    // Names are matched without regard to case here, so "bLuE" sets Blue to 5. "nobody" fits no
    // clan and is ignored, and the entry for the clan itself cannot change the 2 on the diagonal.
    clans[0].relations = {{"bLuE", 5}, {"nobody", 9}, {"red", 7}};
    clans[1].name = "Blue";
    clans[1].relations = {{"GREEN", 4}, {"Red", 6}};
    clans[2].name = "Green";
    // Blue asks for 4 towards Green, yet the table holds 1, because Green is of kind 3.
    clans[2].kind = 3;
    const auto t = clan_relation_matrix(clans);
    const std::uint32_t expected[3][3] = {{2, 5, 1}, {6, 2, 1}, {1, 1, 2}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(t.at(i, j), expected[i][j]) << i << j;
}

TEST(Mission, RelationsKeepOnePerExactName) {
    TmaMission m;
    // The last "B" overwrites the value of the first in place, giving 3. "b" stays separate, since
    // the reader compares exact names while the relation table ignores case.
    m.clans = {{.name = "A", .relations = {{"B", 1}, {"b", 2}, {"B", 3}}}};
    const auto data = read(test::write_mission(m)).value();
    using Pair = std::pair<std::string, std::uint32_t>;
    EXPECT_EQ(data.clans[0].relations, (std::vector<Pair>{{"B", 3}, {"b", 2}}));
}

TEST(Mission, ClanCountIsCapped) {
    // A file that really holds 1025 clans reads to its end and is refused by the cap.
    TmaMission m;
    m.clans.resize(1025);
    auto many = test::write_mission(m);
    // Offset 12 is the clan count, after the three words for head, lists and skip.
    EXPECT_EQ(error_of(many), "data.tma: 1025 clans at 12 are more than 1024");
    // Its own faults show first: one byte more after the trailer, or a count the bytes cannot hold.
    many.push_back(0);
    EXPECT_EQ(error_of(many), "data.tma: 1 bytes left after the trailer");
    ByteWriter w;
    // The count says 1025 but no clans follow, so the file must fail for running out of data. This
    // holds the cap check to its place after the whole file is read.
    w.raw(test::write_mission(TmaMission{})).patch_u32(12, 1025);
    EXPECT_EQ(error_of(w.bytes()).find("more than"), std::string::npos) << error_of(w.bytes());
}

// Every cut of a sound file is an error, and no word set huge makes the reader crash, hang or
// allocate without bound.
TEST(Mission, DamagedFilesGiveErrors) {
    const auto bytes = test::write_mission(test::sample_mission());
    // Without this check a broken sample would make every cut below fail for the wrong reason.
    ASSERT_TRUE(read(bytes));
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(read(cut)) << n;
    }
    // Moves on by one byte, not four, because strings of any length push later words off four-byte
    // boundaries.
    for (std::size_t at = 0; at + 4 <= bytes.size(); ++at)
        for (std::uint32_t word : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u}) {
            ByteWriter w;
            w.raw(bytes).patch_u32(at, word);
            (void)read(w.bytes());
        }
}

TEST(Mission, OreLodesAreThePointRecords) {
    TmaMission tma = test::sample_mission();
    const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    // The four words of a record are a flag, the bits of a float amount, a whole number and one
    // that the lode does not use. Any flag other than 0 counts as true, as the 7 shows. A negative
    // amount is kept, but NaN and infinity become 0.
    tma.point_records = {{{10, 20, 3}, {1, bits(2500.0f), 2, 9}},
                         {{40, 50, 0}, {0, bits(-1.5f), 0, 0}},
                         {{0, 0, 0}, {7, bits(std::nanf("")), 1, 0}},
                         {{0, 0, 0}, {0, bits(INFINITY), 0, 0}}};
    const auto m = read(test::write_mission(tma)).value();
    const std::vector<OreLode> expected = {{{10, 20, 3}, 2500.0f, 2, true},
                                           {{40, 50, 0}, -1.5f, 0, false},
                                           {{0, 0, 0}, 0.0f, 1, true},
                                           {{0, 0, 0}, 0.0f, 0, false}};
    EXPECT_EQ(mission_lodes(m), expected);
    EXPECT_TRUE(mission_lodes(MissionData{}).empty());

    // A lode cut short is the reader's error at the word that does not fit.
    auto bytes = test::write_mission(tma);
    bytes.resize(bytes.size() - 2);
    // Two bytes are gone, so the last word starts two bytes before the new end, and that is the
    // offset reported.
    EXPECT_EQ(error_of(bytes), "data.tma: read past the end at offset " + std::to_string(bytes.size() - 2));
}

}  // namespace
}  // namespace halvore::formats
