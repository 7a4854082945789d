/*
 * Checks how research tables are put together from the members of a Vtar archive. The sample items
 * are written out as members; a test then usually alters one or two of them, writes the archive
 * again and reads it. Fixed-size item records point into text pools, while requirements and
 * unlocks each come from a pair of members, one with a count per item and one with all values in a
 * row. The tests separate damage that ends the read from damage that only leaves texts or lists
 * empty.
 */
#include "formats/research.hpp"

#include <gtest/gtest.h>

#include "tests/support/research_writer.hpp"

namespace halvore::formats {
namespace {

// The three items differ on purpose: requirement lists of two, none and one entries, and parts on
// the first and last only. The expected texts, counts and indexes in the tests below depend on
// this order.
std::vector<test::ResearchFixtureItem> sample_items() {
    test::ResearchFixtureItem laser;
    laser.name = "Laser";
    laser.code = "R_LASER";
    laser.description = "A beam \xE9";
    laser.template_name = "tpl_gun";
    laser.category = 3;
    laser.values = {1.5f, 2, 3, 4};
    laser.requirements = {7, 8};
    laser.unlocks = {1};
    laser.parts = {"gun_laser", "turret_laser"};
    laser.part_index = 12;
    laser.tail = {1, 2, 3, 4, 5, 6};
    test::ResearchFixtureItem armour;
    armour.name = "Armour";
    armour.code = "R_ARMOUR";
    armour.requirements = {};
    armour.unlocks = {0, 2};
    test::ResearchFixtureItem shield;
    shield.name = "Shield";
    shield.code = "R_SHIELD";
    shield.requirements = {9};
    shield.parts = {"Shield_Gen"};
    return {laser, armour, shield};
}

// Gives "<read>" when the tables read without error, so one comparison covers success and failure.
std::string error_of(const std::vector<test::VtarMember>& members) {
    const auto r = read_research_tables(test::write_vtar(members), "clan.res");
    return r ? "<read>" : r.error().to_string();
}

TEST(Research, ItemsListsAndParts) {
    const auto t = read_research_tables(test::write_research(sample_items()), "clan.res");
    ASSERT_TRUE(t) << t.error().to_string();
    ASSERT_EQ(t->items.size(), 3u);
    const Item& laser = t->items[0];
    EXPECT_EQ(laser.index, 0u);
    EXPECT_EQ(t->items[2].index, 2u);
    EXPECT_EQ(laser.name, "Laser");
    EXPECT_EQ(laser.code, "R_LASER");
    EXPECT_EQ(laser.description, "A beam \xC3\xA9");
    EXPECT_EQ(laser.template_name, "tpl_gun");
    EXPECT_EQ(laser.category, 3);
    EXPECT_EQ(laser.values, (std::array<float, 4>{1.5f, 2, 3, 4}));
    EXPECT_EQ(laser.part_index, 12);
    EXPECT_EQ(laser.tail, (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(laser.requirements, (std::vector<std::int32_t>{7, 8}));
    EXPECT_TRUE(t->items[1].requirements.empty());
    EXPECT_EQ(t->items[2].requirements, (std::vector<std::int32_t>{9}));
    EXPECT_EQ(t->items[1].unlocks, (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(laser.parts, (std::vector<std::string>{"gun_laser", "turret_laser"}));
    // The parts of all items follow each other in item order, and part_items gives the owner at
    // the same place: entries 0 and 1 belong to the laser, entry 2 to the shield.
    EXPECT_EQ(t->part_ids, (std::vector<std::string>{"gun_laser", "turret_laser", "Shield_Gen"}));
    EXPECT_EQ(t->part_items, (std::vector<std::uint64_t>{0, 0, 2}));

    // Part names match without regard to case, but only as a whole: one letter short finds
    // nothing.
    ASSERT_NE(item_for_part(*t, "shield_gen"), nullptr);
    EXPECT_EQ(item_for_part(*t, "shield_gen")->name, "Shield");
    EXPECT_EQ(item_for_part(*t, "shield_ge"), nullptr);
    auto broken = *t;
    // There are only three items, so an owner of 9 has to give null and not an access past the
    // list.
    broken.part_items[2] = 9;
    EXPECT_EQ(item_for_part(broken, "Shield_Gen"), nullptr);
}

TEST(Research, CountsAndValues) {
    struct Case {
        std::vector<std::int32_t> counts, values;
        std::vector<std::vector<std::int32_t>> expected;  // per item; empty: every list empty
    };
    // Counts are used up in item order. In the second case they add up to 3 - 1 + 0 = 2, which
    // agrees with the two values; item 0 then gets the two that exist, and the negative count
    // gives an empty list. In the last two cases one member of the pair is empty, which empties
    // the lists without an error.
    const Case cases[] = {
        {{2, 0, 1}, {7, 8, 9}, {{7, 8}, {}, {9}}},
        {{3, -1, 0}, {7, 8}, {{7, 8}, {}, {}}},
        {{2, 0, 1, 0}, {7, 8, 9}, {{7, 8}, {}, {9}}},  // a fourth list belongs to no item
        {{}, {7}, {}},
        {{1, 1, 1}, {}, {}},
    };
    for (const auto& c : cases) {
        auto members = test::research_members(sample_items());
        test::research_member(members, "TRF2").data = test::i32_words(c.counts);
        test::research_member(members, "TRF3").data = test::i32_words(c.values);
        const auto t = read_research_tables(test::write_vtar(members), "clan.res");
        ASSERT_TRUE(t) << t.error().to_string();
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(t->items[i].requirements, c.expected.empty() ? std::vector<std::int32_t>{} : c.expected[i]);
    }
    // A missing count or value member empties every list of its pair.
    for (const char* gone : {"TRF4", "TRF5"}) {
        auto members = test::research_members(sample_items());
        // Members are found by type code, so changing the code hides this one from the reader.
        test::research_member(members, gone).type_code = 99;
        const auto t = read_research_tables(test::write_vtar(members), "clan.res");
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->items[1].unlocks.empty());
        // The other pair is read on its own and keeps its values.
        EXPECT_EQ(t->items[0].requirements.size(), 2u);
    }
    // Bytes past the last whole word are ignored.
    auto members = test::research_members(sample_items());
    test::research_member(members, "TRF2").data.push_back(0xFF);
    EXPECT_EQ(error_of(members), "<read>");
}

TEST(Research, Errors) {
    // These four members are required. Those whose absence is tested elsewhere only leave lists or
    // texts empty.
    for (const char* code : {"TRF0", "TRF1", "TRF7", "TRF8"}) {
        auto members = test::research_members(sample_items());
        auto& m = test::research_member(members, code);
        m.type_code = test::vtar_code("XXXX");
        m.name = code;  // found by type code only, never by name
        EXPECT_EQ(error_of(members), std::string("clan.res: no ") + code);
    }
    auto members = test::research_members(sample_items());
    // Three records of 40 bytes make 120, so a single extra byte breaks the rule that the size is
    // a whole number of records.
    test::research_member(members, "TRF0").data.push_back(0);
    EXPECT_EQ(error_of(members), "clan.res: TRF0 is 121 bytes, not 3 x 40");

    struct Pair {
        const char* counts_code;
        const char* values_code;
        std::vector<std::int32_t> counts, values;
        std::string error;
    };
    // The first pair fails on its total, 2 counted against 3 values. In the second the total is
    // right, but two counts cannot cover three items.
    const Pair pairs[] = {
        {"TRF4", "TRF5", {1, 1}, {1, 2, 3}, "clan.res: TRF4 does not count TRF5"},
        {"TRF2", "TRF3", {1, 1}, {1, 2}, "clan.res: TRF2 holds 2 counts for 3 items"},
    };
    for (const auto& p : pairs) {
        auto m = test::research_members(sample_items());
        test::research_member(m, p.counts_code).data = test::i32_words(p.counts);
        test::research_member(m, p.values_code).data = test::i32_words(p.values);
        EXPECT_EQ(error_of(m), p.error);
    }
    auto half = test::research_members(sample_items());
    // Two bytes hold no whole count, yet the member is not empty, so this is an error and not the
    // case where all lists are empty.
    test::research_member(half, "TRF2").data = {1, 0};
    test::research_member(half, "TRF3").data = test::i32_words({5});
    EXPECT_EQ(error_of(half), "clan.res: TRF2 does not count TRF3");

    auto item_n = test::research_members(sample_items());
    // An entry is two 16-bit numbers, a pool offset and then an item. Items run from 0 to 2, so 3
    // is the first one refused.
    test::research_member(item_n, "TRFB").data = {0, 0, 3, 0};
    EXPECT_EQ(error_of(item_n), "clan.res: TRFB names item 3 at 0");
    auto pool_end = test::research_members(sample_items());
    // The offset is written into a single byte below, so the sample's part names must keep this
    // pool under 256 bytes.
    const auto pool_size = static_cast<std::uint8_t>(test::research_member(pool_end, "TRF6").data.size());
    // An offset equal to the pool's size is already outside, even though the item number is valid.
    test::research_member(pool_end, "TRFB").data = {pool_size, 0, 0, 0};
    EXPECT_EQ(error_of(pool_end), "clan.res: TRFB names item 0 at " + std::to_string(pool_size));

    auto outside = test::research_members(sample_items());
    auto bytes = test::write_vtar(outside);
    // The size starts at byte 12 of the entry, so byte 14 is its third byte and counts in steps of
    // 65,536.
    bytes[test::vtar_entry_at(bytes, outside.size(), 0) + 14] = 1;  // TRF0's size grows by 65536
    EXPECT_EQ(read_research_tables(bytes, "clan.res").error().to_string(), "clan.res: TRF0 lies outside the file");
    EXPECT_EQ(read_research_tables(std::vector<std::uint8_t>{1, 2}, "clan.res").error().to_string(),
              "clan.res: no Vtar magic");
}

TEST(Research, PoolOffsetsOutsideGiveEmptyTexts) {
    auto members = test::research_members(sample_items());
    auto& records = test::research_member(members, "TRF0").data;
    // Writes a 32-bit value in little-endian order over an item record. The cast to unsigned turns
    // -1 into four FF bytes.
    auto put = [&](std::size_t at, std::int32_t v) {
        for (int b = 0; b < 4; ++b) records[at + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * b));
    };
    // Records are 40 bytes long, with the name's pool offset at byte 20 and the description's at
    // 24; item n starts at 40 * n.
    put(24, -1);      // item 0's description
    put(40 + 24, 1000);  // item 1's description, past TRF9
    const auto name_pool = static_cast<std::int32_t>(test::research_member(members, "TRF8").data.size());
    // The offset just past the last byte of the pool is the smallest one outside it.
    put(80 + 20, name_pool);  // item 2's name at the pool's end
    // Hides the pool of template names. It is not a required member, so the read goes on and the
    // laser's template name comes out empty.
    test::research_member(members, "TRFA").type_code = 0;
    const auto t = read_research_tables(test::write_vtar(members), "clan.res");
    ASSERT_TRUE(t) << t.error().to_string();
    EXPECT_TRUE(t->items[0].description.empty());
    EXPECT_TRUE(t->items[1].description.empty());
    EXPECT_TRUE(t->items[2].name.empty());
    EXPECT_TRUE(t->items[0].template_name.empty());
}

}  // namespace
}  // namespace halvore::formats
