/*
 * Checks reading string tables out of PE images that a fixture writer builds in memory. A fixture
 * lists resource blocks by id and language; the image is written, sometimes patched byte by byte,
 * and read back as a map from string id to UTF-8 text. Some tests cover layouts, languages and
 * missing resources, others damaged headers and truncation. The last two build directories that
 * share their children, to check that the reader limits its work.
 */
#include "formats/pe.hpp"

#include <gtest/gtest.h>

#include "tests/support/pe_writer.hpp"

namespace halvore::formats {
namespace {

// Gives "<read>" when the image reads without error, so a test that expects an error shows a plain
// mismatch instead of failing on a missing error.
std::string error_of(const std::vector<std::uint8_t>& bytes) {
    const auto r = read_pe_image(bytes, "x.dll");
    return r ? "<read>" : r.error().to_string();
}

TEST(PeImage, BlocksGiveIdsInBothLayouts) {
    for (bool wide : {false, true}) {
        test::PeFixture pe;
        pe.pe32_plus = wide;
        // A block holds 16 strings, and a string's id is (block - 1) * 16 + its place: block 2
        // covers 16 to 31. Empty strings get no entry, so id 1 is absent. The last character of
        // string 2 is a surrogate pair in UTF-16 and four bytes in UTF-8.
        pe.blocks = {{1, 0x409, {u"zero", u"", u"two \u00e9\U0001F600"}, {}},
                       {2, 0x409, {u"sixteen", {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, u"31"}, {}}};
        const auto r = read_pe_image(test::write_pe_image(pe), "x.dll");
        ASSERT_TRUE(r) << r.error().to_string();
        const StringTable expected{{0, "zero"}, {2, "two \xC3\xA9\xF0\x9F\x98\x80"}, {16, "sixteen"}, {31, "31"}};
        EXPECT_EQ(*r, expected) << wide;
    }
}

TEST(PeImage, EmptyTables) {
    test::PeFixture none;
    none.no_resources = true;
    none.blocks = {{1, 0x409, {u"a"}, {}}};
    // An image without resources is a valid image with no strings, not an error.
    EXPECT_TRUE(read_pe_image(test::write_pe_image(none), "x.dll").value().empty());
    test::PeFixture icons = none;
    icons.no_resources = false;
    // Type 3 is icons and string tables are type 6, so the directory is there but has nothing to
    // read.
    icons.root_type = 3;
    EXPECT_TRUE(read_pe_image(test::write_pe_image(icons), "x.dll").value().empty());
}

TEST(PeImage, LanguagesAndShortBlocks) {
    test::PeFixture pe;
    // Both entries are block 1 in different languages. With no language asked for, the 0x407 texts
    // win where they exist, and the empty places keep b and d from 0x409.
    pe.blocks = {{1, 0x409, {u"a", u"b", u"c", u"d"}, {}}, {1, 0x407, {u"A", {}, u"C"}, {}}};
    const auto image = test::write_pe_image(pe);
    EXPECT_EQ(read_pe_image(image, "x.dll").value(), (StringTable{{0, "A"}, {1, "b"}, {2, "C"}, {3, "d"}}));
    EXPECT_EQ(read_pe_image(image, "x.dll", 0x409).value(), (StringTable{{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}}));
    // A language that no block has gives an empty table, not an error.
    EXPECT_TRUE(read_pe_image(image, "x.dll", 0x40C).value().empty());

    test::PeFixture short_block;
    // Each string is a two-byte length and one two-byte character, so 12 bytes end right after the
    // third. The fourth is left out without an error.
    short_block.blocks = {{1, 0x409, {u"a", u"b", u"c", u"d"}, 2 + 2 + 2 + 2 + 2 + 2}};
    EXPECT_EQ(read_pe_image(test::write_pe_image(short_block), "x.dll").value(),
              (StringTable{{0, "a"}, {1, "b"}, {2, "c"}}));
}

TEST(PeImage, Errors) {
    test::PeFixture pe;
    // A high surrogate followed by an ordinary letter instead of its low half.
    pe.blocks = {{1, 0x409, {u"a", u"b", u"c", u"d", std::u16string(1, char16_t(0xD800)) + u"x"}, {}}};
    const auto image = test::write_pe_image(pe);
    EXPECT_EQ(error_of(image), "x.dll: string 4 is not UTF-16");
    auto lone_low = image;
    pe.blocks[0].strings[4] = std::u16string(1, char16_t(0xDC00));
    EXPECT_EQ(error_of(test::write_pe_image(pe)), "x.dll: string 4 is not UTF-16");

    EXPECT_EQ(error_of({'M'}), "x.dll: not a PE image: no MZ header");
    EXPECT_EQ(error_of({'Z', 'M', 0, 0}), "x.dll: not a PE image: no MZ header");
    // The magic is accepted, then the offset of the PE header, stored at byte 60, cannot be read
    // from four bytes.
    EXPECT_EQ(error_of({'M', 'Z', 0, 0}), "x.dll: read past the end at offset 60");
    auto no_pe = image;
    no_pe[64] = 'Q';
    EXPECT_EQ(error_of(no_pe), "x.dll: not a PE image: no PE signature");
    auto far_pe = image;
    // The header offset becomes 0xFFF0, and the result is the message for a missing signature, not
    // a read past the end.
    far_pe[60] = 0xF0;
    far_pe[61] = 0xFF;
    EXPECT_EQ(error_of(far_pe), "x.dll: not a PE image: no PE signature");

    // The resource RVA outside the one section.
    auto stray = image;
    // The DOS part is 64 bytes, the signature and file header 24, and in a PE32 optional header
    // the third data directory, resources, starts at 96 + 2 * 8 = 112.
    const std::size_t rva_at = 64 + 24 + 112;
    stray[rva_at + 2] = 0x30;  // 0x301000
    EXPECT_EQ(error_of(stray), "x.dll: RVA 0x301000 is in no section");
}

TEST(PeImage, EveryTruncationFailsCleanly) {
    test::PeFixture pe;
    pe.blocks = {{1, 0x409, {u"first", u"", u"third"}, {}}, {7, 0x407, {u"x"}, {}}};
    const auto image = test::write_pe_image(pe);
    // The whole image has to read first, or the failures below would prove nothing about the cuts.
    ASSERT_TRUE(read_pe_image(image, "x.dll"));
    for (std::size_t n = 0; n < image.size(); ++n) {
        const std::vector<std::uint8_t> cut(image.begin(), image.begin() + n);
        EXPECT_FALSE(read_pe_image(cut, "x.dll")) << n;
    }
}

// Overwrites four bytes in little-endian order. It does not grow the vector, so at + 4 must not
// pass its end.
void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

TEST(PeImage, DirectoriesThatMultiplyWorkAreCapped) {
    // 600 block ids that all share one language directory of 600 entries that all name the same
    // data entry: 360,000 blocks from 10 KB of directories.
    test::PeFixture pe;
    pe.blocks = {{1, 0x409, {u"a"}, {}}};
    auto image = test::write_pe_image(pe);
    const std::size_t root = test::kPeSectionRaw;
    // Each of those three directories is a 16-byte header and one 8-byte entry, 24 bytes together.
    // Offsets inside the resources count from the section's start, not from the file's.
    const std::uint32_t data_entry = 72;  // after the root, type and language directories
    const std::uint32_t n = 600;
    const auto blocks_dir = static_cast<std::uint32_t>(image.size() - root);
    const std::uint32_t langs_dir = blocks_dir + 16 + 8 * n;
    image.resize(root + langs_dir + 16 + 8 * n, 0);
    for (std::uint32_t dir : {blocks_dir, langs_dir}) {
        // Bytes 14 and 15 of a directory header count the entries that go by id: 600 is 0x258,
        // stored as 58 02.
        image[root + dir + 14] = static_cast<std::uint8_t>(n);
        image[root + dir + 15] = static_cast<std::uint8_t>(n >> 8);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        put_u32(image, root + blocks_dir + 16 + 8 * i, i + 1);
        // The high bit marks an offset that leads to another directory; the language entries below
        // leave it clear because they lead to data.
        put_u32(image, root + blocks_dir + 20 + 8 * i, 0x80000000u | langs_dir);
        put_u32(image, root + langs_dir + 16 + 8 * i, 0x409);
        put_u32(image, root + langs_dir + 20 + 8 * i, data_entry);
    }
    // Points the root's only entry at the new block directory, which drops the original one from
    // the tree.
    put_u32(image, root + 20, 0x80000000u | blocks_dir);
    const std::size_t section = 64 + 24 + 224;
    const auto size = static_cast<std::uint32_t>(image.size() - root);
    // The section's virtual size and raw size must both cover the appended directories, or they
    // would lie outside the section.
    put_u32(image, section + 8, size);
    put_u32(image, section + 16, size);
    EXPECT_EQ(error_of(image), "x.dll: resource directory too large");
}

TEST(PeImage, ManySectionsAndSharedBlocks) {
    // 65,535 sections with the resource section last, and 512 block ids sharing a language
    // directory of 512 entries: each of 2^18 blocks looks its RVA up among all the sections,
    // until the directory cap refuses the image.
    test::PeFixture pe;
    pe.blocks = {{1, 0x409, {u"a"}, {}}};
    pe.empty_sections = 65534;
    pe.shared_block_ids = 511;
    pe.shared_languages = 511;
    EXPECT_EQ(error_of(test::write_pe_image(pe)), "x.dll: resource directory too large");
    // Fewer shared entries read, every block id with the one string.
    pe.shared_languages = 0;
    const auto strings = read_pe_image(test::write_pe_image(pe), "x.dll");
    ASSERT_TRUE(strings) << strings.error().to_string();
    EXPECT_EQ(strings->size(), 512u);
    // Block id 1,000,000 is among the shared ones, and its first string has id 16 * (1,000,000 -
    // 1).
    EXPECT_EQ(strings->at(16 * 999999), "a");
}

}  // namespace
}  // namespace halvore::formats
