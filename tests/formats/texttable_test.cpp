/*
 * Follows config text on its way to objectives, messages and resource entries, and from a resource
 * entry to strings held in a PE image. For the last step, pairs of the entry map names to numeric
 * ids, and make_text_table joins them with the image so that lookup_text can resolve a name.
 * Numbers that cannot be read raise no error: they end as a default, an empty optional or an
 * absent id, depending on the function. Key matching differs too, since resource_value ignores
 * letter case and lookup_text does not.
 */
#include "formats/texttable.hpp"

#include <gtest/gtest.h>

#include "tests/support/cfg_writer.hpp"
#include "tests/support/pe_writer.hpp"

namespace halvore::formats {
namespace {

TEST(Objectives, PrimaryThenBonusWithRepeats) {
    // The bonus object is written first, so the expected order must come from objective_entries
    // and not from the file. The repeated key o1 must yield two entries.
    const auto cfg = read_cfg_text(test::write_cfg_text({
        {"bonus_objectives", {{"b1", "Keep the bridge"}}},
        {"primary_objectives", {{"o1", "Destroy the base"}, {"o2", "Escort"}, {"o1", "Again"}}},
    }));
    const auto entries = objective_entries(cfg);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].text, "Destroy the base");
    EXPECT_EQ(entries[2].text, "Again");
    EXPECT_FALSE(entries[2].bonus);
    EXPECT_EQ(entries[3].text, "Keep the bridge");
    EXPECT_TRUE(entries[3].bonus);
    // A config without a bonus section still gives its primary entries.
    EXPECT_EQ(objective_entries(read_cfg_text("object primary_objectives\na = x\n")).size(), 1u);
}

TEST(Messages, IndexTextsAndFlags) {
    struct Case {
        const char* index;  // nullptr: key missing
        std::int64_t expected;
    };
    // A missing key gives -1 but unreadable text gives 0, so the two can be told apart. Fractions
    // are cut towards zero, which turns -7.9 into -7 and not -8, and values beyond the 64-bit
    // range stop at its limit.
    const Case cases[] = {{nullptr, -1}, {"7", 7}, {"7.9", 7}, {"-7.9", -7}, {"x7", 0}, {"1e30", INT64_MAX}};
    std::vector<test::CfgFixtureObject> objects;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        test::CfgFixtureObject o{"m" + std::to_string(i), {}};
        if (cases[i].index) o.pairs.emplace_back("message_index", cases[i].index);
        objects.push_back(o);
    }
    // Object 0 has no index pair, so replacing its pairs loses nothing; object 1 must be appended
    // to, because it already carries its index of 7.
    objects[0].pairs = {{"text_resource", "txt_01"}, {"voice_resource", "v01.wav"}, {"info_system", "TRUE"}};
    objects[1].pairs.emplace_back("info_system", "yes");
    const auto entries = cfg_message_entries(read_cfg_text(test::write_cfg_text(objects)));
    ASSERT_EQ(entries.size(), std::size(cases));
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].message_index, cases[i].expected) << i;
    EXPECT_EQ(entries[0].name, "m0");
    EXPECT_EQ(entries[0].text_resource, "txt_01");
    EXPECT_EQ(entries[0].voice_resource, "v01.wav");
    EXPECT_TRUE(entries[0].info_system);
    EXPECT_FALSE(entries[1].info_system);
    EXPECT_TRUE(entries[1].text_resource.empty());
}

TEST(Resources, EntriesTypesAndPairs) {
    // An object counts as a resource when desc is exactly "resource" in lower case; a repeated
    // desc may supply it later, as in twice. That drops other_case and plain and leaves four
    // entries. The type accepts 12, but not +12, 0x10 or 12.0.
    const auto cfg = read_cfg_text(
        "object texts\n desc = resource\n type = 12\n library = grey3d.dll\n libtype = dll\n"
        " Library = other\n THEME = dark\n title = 5\n"
        "object other_case\n desc = Resource\n"
        "object twice\n desc = x\n desc = resource\n type = +12\n"
        "object plain\n type = 3\n"
        "object hex\n desc = resource\n type = 0x10\n"
        "object dec\n desc = resource\n type = 12.0\n");
    const auto entries = cfg_resources(cfg);
    ASSERT_EQ(entries.size(), 4u);
    const auto& e = entries[0];
    EXPECT_EQ(e.name, "texts");
    EXPECT_EQ(e.type, 12);
    EXPECT_EQ(e.library, "grey3d.dll");
    EXPECT_EQ(e.libtype, "dll");
    // The exact keys desc, type, library and libtype are taken out of the pairs. Library with a
    // capital is a different key, so it stays beside THEME and title.
    ASSERT_EQ(e.pairs.size(), 3u);
    EXPECT_EQ(e.pairs[0], (CfgPair{"Library", "other"}));
    EXPECT_EQ(entries[1].name, "twice");
    EXPECT_EQ(entries[1].type, std::nullopt);
    EXPECT_EQ(entries[2].type, std::nullopt);
    EXPECT_EQ(entries[3].type, std::nullopt);

    // Lookup searches the remaining pairs and not the entry's own fields, which is why desc and
    // libtype find nothing.
    EXPECT_EQ(resource_value(e, "Theme"), "dark");
    EXPECT_EQ(resource_value(e, "library"), "other");  // the pair Library, by lower-casing
    EXPECT_EQ(resource_value(e, "desc"), std::nullopt);
    EXPECT_EQ(resource_value(e, "libtype"), std::nullopt);
}

TEST(Resources, LowerCasingCoversLatin1LettersOnly) {
    ResourceEntry e;
    // The T also ends the hex escape before it; a letter from A to F in its place would be read as
    // part of the escape.
    e.pairs = {{"\xC3\x89T\xC3\x89", "summer"}, {"\xC3\x97", "times"}};
    EXPECT_EQ(resource_value(e, "\xC3\xA9t\xC3\xA9"), "summer");  // ÉTÉ = été
    // × is U+00D7 and ÷ is U+00F7, 0x20 apart like a capital and its small letter, so lower-casing
    // has to leave this code point out.
    EXPECT_EQ(resource_value(e, "\xC3\xB7"), std::nullopt);        // × is no letter of ÷
}

TEST(Resources, FindResourceValueTakesTheFirstEntry) {
    EXPECT_EQ(find_resource_value({}, "font"), std::nullopt);
    const auto entries = cfg_resources(read_cfg_text(
        "object a\ndesc = resource\nsize = 1\nobject b\ndesc = resource\nfont = b.tft\nobject c\ndesc = resource\nfont = c\n"));
    const auto found = find_resource_value(entries, "font");
    ASSERT_TRUE(found);
    // Entry a is a resource without a font and is passed over; b then wins over c by position.
    EXPECT_EQ(found->entry->name, "b");
    EXPECT_EQ(found->value, "b.tft");
}

// A text index entry and a program file with the strings in two languages.
struct TextFixture {
    ResourceEntry entry;
    std::vector<std::uint8_t> image;
};

TextFixture text_fixture() {
    const auto cfg = read_cfg_text(test::write_cfg_text({{"texts",
                                                          {{"desc", "resource"},
                                                           {"library", "grey3d.dll"},
                                                           {"MENU_START", "1"},
                                                           {"MENU_QUIT", "17"},
                                                           {"BRIEF_01", "18"},
                                                           {"TOO_LARGE", "4294967296"},
                                                           {"NEGATIVE", "-1"},
                                                           {"NOT_A_NUMBER", "x"}}}}));
    test::PeFixture pe;
    // A string block holds 16 ids, and id n sits in block n / 16 + 1 at slot n % 16. So id 1 is
    // block 1 slot 1, id 17 is block 2 slot 1 and id 18 is block 2 slot 2. The German block must
    // stay after the English one, since the unfiltered lookup expects the later language to win.
    pe.blocks = {
        {1, 0x409, {u"", u"Start"}, {}},
        {2, 0x409, {u"", u"Quit", u"Mission one"}, {}},
        {2, 0x407, {u"", u"Beenden"}, {}},
    };
    return {cfg_resources(cfg).at(0), test::write_pe_image(pe)};
}

TEST(TextTable, TextsByNameFromTheRightLanguage) {
    const auto fixture = text_fixture();
    auto german = read_pe_image(fixture.image, "grey3d.dll", 0x407);
    ASSERT_TRUE(german) << german.error().to_string();
    // The image is moved into the table, so german must not be used afterwards; the second table
    // below reads the image again.
    const auto de = make_text_table(fixture.entry, std::move(*german));
    EXPECT_EQ(lookup_text(de, "MENU_QUIT"), "Beenden");
    EXPECT_EQ(lookup_text(de, "MENU_START"), std::nullopt);  // block 1 exists only in English

    auto every = read_pe_image(fixture.image, "grey3d.dll");
    ASSERT_TRUE(every);
    const auto all = make_text_table(fixture.entry, std::move(*every));
    EXPECT_EQ(lookup_text(all, "MENU_START"), "Start");
    EXPECT_EQ(lookup_text(all, "MENU_QUIT"), "Beenden");  // the later language in directory order
    // Languages are merged string by string: the German block ends at slot 1, so slot 2 keeps its
    // English text.
    EXPECT_EQ(lookup_text(all, "BRIEF_01"), "Mission one");  // only English has it
    // 4294967296 is 2^32, one more than a 32-bit id can hold. It is a readable number and stays in
    // ids, but no string matches it, whereas NOT_A_NUMBER never enters the map.
    EXPECT_EQ(all.ids.count("TOO_LARGE"), 1u);
    EXPECT_EQ(lookup_text(all, "TOO_LARGE"), std::nullopt);
    EXPECT_EQ(lookup_text(all, "NEGATIVE"), std::nullopt);
    EXPECT_EQ(all.ids.count("NOT_A_NUMBER"), 0u);
    EXPECT_EQ(lookup_text(all, "menu_start"), std::nullopt);
    // The ids iterate in name order; in config order MENU_START would come first.
    EXPECT_EQ(all.ids.begin()->first, "BRIEF_01");
}

}  // namespace
}  // namespace halvore::formats
