/*
 * Checks the archive reader on bytes built in memory and on a file from disk. Opening verifies the
 * magic, the 16-byte header, the declared length and the room for 64-byte directory entries, while
 * a member's own range is checked when its data is asked for. Names become UTF-8 on reading and
 * are looked up with ASCII case folded.
 */
#include "formats/vtar.hpp"

#include <gtest/gtest.h>

#include "platform/desktop.hpp"
#include "tests/support/byte_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::formats {
namespace {

using test::bytes_of;
using test::VtarMember;
using test::write_vtar;

// Gives a fixed word on success, so that accepted and refused files can be compared in the same
// way.
std::string open_error(std::vector<std::uint8_t> bytes) {
    auto r = read_vtar_archive(std::move(bytes), "a.rlb");
    return r ? std::string("opened") : r.error().to_string();
}

TEST(Vtar, ReadsHeaderDirectoryAndMembers) {
    // Foo and FOO are the same name once case is folded, which the lookups below rely on. The
    // third name is 32 characters long and must come back whole.
    const auto bytes = write_vtar({{"Foo", 17, bytes_of("hello"), 4, 5, 6},
                                   {"FOO", test::vtar_code("MAT0"), bytes_of("second")},
                                   {std::string(32, 'n'), test::vtar_code("AB  "), {}}},
                                  {.version = 7});
    auto a = read_vtar_archive(bytes, "a.rlb").value();
    EXPECT_EQ(a.file, "a.rlb");
    EXPECT_EQ(a.version, 7u);
    ASSERT_EQ(a.entries.size(), 3u);
    const auto& e = a.entries[0];
    EXPECT_EQ(e.name, "Foo");
    EXPECT_EQ(e.type_code, 17u);
    EXPECT_EQ(e.attr_a, 4u);
    EXPECT_EQ(e.attr_b, 5u);
    EXPECT_EQ(e.attr_c, 6u);
    EXPECT_EQ(e.offset, 16u);
    EXPECT_EQ(e.size, 5u);
    EXPECT_EQ(a.entries[2].name, std::string(32, 'n'));

    // The first of two names that differ only in case wins.
    EXPECT_EQ(find_vtar_entry(a, "foo"), &a.entries[0]);
    // Getting hello and not second shows that reading by name picks the same entry as the lookup
    // above.
    auto member = vtar_member_by_name(a, "fOO").value();
    EXPECT_EQ(std::string(member.begin(), member.end()), "hello");
    EXPECT_EQ(vtar_member_by_name(a, "bar").error().to_string(), "a.rlb: no member named bar");

    // Code 17 does not spell text and is shown as a number, while AB loses the spaces that pad it
    // to four characters.
    EXPECT_EQ(vtar_entry_type(a.entries[0]), "#17");
    EXPECT_EQ(vtar_entry_type(a.entries[1]), "MAT0");
    EXPECT_EQ(vtar_entry_type(a.entries[2]), "AB");
}

TEST(Vtar, NamesCompareLatin1BytesExactly) {
    // "\xC9" is É: only ASCII letters fold, so é does not match it.
    auto a = read_vtar_archive(write_vtar({{"\xC9t\xE9", 1, {}}}), "x").value();
    EXPECT_EQ(a.entries[0].name, "\xC3\x89t\xC3\xA9");
    // The plain t matches T, and the accented letters match because their bytes are the same.
    EXPECT_NE(find_vtar_entry(a, "\xC3\x89T\xC3\xA9"), nullptr);
    EXPECT_EQ(find_vtar_entry(a, "\xC3\xA9t\xC3\xA9"), nullptr);
}

TEST(Vtar, HeaderFaults) {
    EXPECT_EQ(open_error(write_vtar({})), "opened");
    // The magic is judged before the length, so three bytes report a missing magic and not a short
    // header.
    EXPECT_EQ(open_error(bytes_of("Vta")), "a.rlb: no Vtar magic");
    EXPECT_EQ(open_error(bytes_of("Vtbr............")), "a.rlb: no Vtar magic");
    EXPECT_EQ(open_error(bytes_of("Vtar\1\0\0\0\0\0\0\0")), "a.rlb: short header");

    auto wrong_length = write_vtar({}, {.length_word = 100});
    wrong_length.resize(96);
    EXPECT_EQ(open_error(wrong_length), "a.rlb: header declares 100 bytes, file is 96");

    // One entry needs 16 + 64 bytes.
    for (std::size_t size : {79u, 80u}) {
        // The length word agrees with the resized file, so the room for the directory alone
        // decides: 80 bytes hold one entry, 79 lack a byte.
        auto bytes = write_vtar({}, {.length_word = static_cast<std::int64_t>(size), .count_word = 1});
        bytes.resize(size);
        EXPECT_EQ(open_error(bytes), size == 79 ? "a.rlb: 1 entries do not fit" : "opened");
    }
    // The count is taken as unsigned, and that many entries would need almost 2 to the 38 bytes.
    auto huge = write_vtar({{"a", 1, bytes_of("x")}}, {.count_word = 0xFFFFFFFF});
    EXPECT_EQ(open_error(huge), "a.rlb: 4294967295 entries do not fit");
}

TEST(Vtar, MemberRangesAreCheckedWhenAskedFor) {
    auto bytes = write_vtar({{"a", 1, bytes_of("abcd")}, {"b", 1, bytes_of("ef")}});
    // This is the position of entry 1 in a directory of 2; its offset field lies 56 bytes further
    // on.
    const auto at = test::vtar_entry_at(bytes, 2, 1);
    // Member b ends exactly at the end of the file.
    const std::uint32_t end_offset = static_cast<std::uint32_t>(bytes.size() - 2);
    test::ByteWriter patched;
    patched.raw(bytes).patch_u32(at + 56, end_offset);
    auto a = read_vtar_archive(patched.bytes(), "a.rlb").value();
    EXPECT_TRUE(vtar_member_by_name(a, "b"));
    // Offset plus size is now one more than the file size. The entry is changed after opening, so
    // the check has to run on the entry as it stands at the call.
    a.entries[1].size = 3;
    EXPECT_EQ(vtar_entry_data(a, a.entries[1]).error().to_string(), "a.rlb: b lies outside the file");
    // The sum of these two needs 33 bits, so the range check has to hold for values that do not
    // add up within 32.
    a.entries[1].offset = 0xFFFFFFFF;
    a.entries[1].size = 0xFFFFFFFF;
    EXPECT_EQ(vtar_entry_data(a, a.entries[1]).error().to_string(), "a.rlb: b lies outside the file");
    // The other member is still readable.
    EXPECT_TRUE(vtar_entry_data(a, a.entries[0]));
}

TEST(Vtar, EveryTruncationIsRefused) {
    const auto bytes = write_vtar({{"a", 3, bytes_of("abcdefgh")}, {"b", 4, bytes_of("xy")}});
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        // The length word still declares the full size, so a cut after the header disagrees with
        // it.
        EXPECT_FALSE(read_vtar_archive(cut, "a.rlb")) << n;
        // With the length word fixed up, the directory no longer lines up but nothing reads wild.
        if (n >= 16) {
            test::ByteWriter w;
            w.raw(cut).patch_u32(12, static_cast<std::uint32_t>(n));
            // Both outcomes are accepted here. Reading each listed member puts whatever offsets
            // and sizes the shifted bytes spell through the range check.
            if (auto a = read_vtar_archive(w.bytes(), "a.rlb"))
                for (const auto& e : a->entries) (void)vtar_entry_data(*a, e);
        }
    }
}

TEST(Vtar, OpensFromDisk) {
    test::TempDir dir;
    const auto path = dir.write("x/Land.msh", write_vtar({{"m", 1, bytes_of("z")}}));
    auto a = open_vtar_archive(path).value();
    // An archive opened from disk is named by its path.
    EXPECT_EQ(a.file, path.string());
    EXPECT_EQ(a.entries.size(), 1u);
    const auto missing = open_vtar_archive(dir.path() / "none.rlb");
    ASSERT_FALSE(missing);
    // The system's own reason follows the path (its text differs between systems).
    EXPECT_TRUE(missing.error().to_string().starts_with("cannot read " + platform::path_display(dir.path() / "none.rlb") + ": "))
        << missing.error().to_string();
    // The error keeps its kind beside its text, so a caller can tell a file that cannot be read
    // from a malformed one.
    EXPECT_TRUE(std::holds_alternative<FormatError::Io>(missing.error().value()));
}

}  // namespace
}  // namespace halvore::formats
