#include "formats/rsli.hpp"

#include <gtest/gtest.h>

#include "tests/support/rsli_writer.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::formats {
namespace {

using test::RsLiMemberFixture;
using test::RsLiFixture;
using test::write_rsli;
using Buf = std::vector<std::uint8_t>;

Buf text(std::string_view s) { return Buf(s.begin(), s.end()); }

std::string open_error(const Buf& bytes) {
    const auto r = read_rsli_archive(bytes, "g.rlb");
    return r ? "opened" : r.error().to_string();
}

std::string member_error(const RsLiMemberFixture& member) {
    // Read under the writer's pair: a member outside the file would fail the candidate search.
    const auto archive = read_rsli_archive(write_rsli({.members = {member}}), "g.rlb", default_rsli_shifts).value();
    const auto r = read_rsli_member(archive, archive.entries.at(0));
    return r ? "read" : r.error().to_string();
}

const Buf sample = text("ARIALTEX ARIALTEX ARIALTEX glyphs glyphs glyphs and the palette of the palette");

TEST(RsLi, MembersOfEveryMethodUnpackToTheirBytes) {
    const RsLiFixture spec{.members = {{.name = "PAL.PAL", .method = 0, .data = sample},
                                    {.name = "ARIALTEX.TFT", .method = 0x40, .data = sample},
                                    {.name = "z.bin", .method = 0x100, .data = sample},
                                    {.name = "wide.bin", .method = 0x10040, .data = sample}},
                        .header_word = 77};
    const auto bytes = write_rsli(spec);
    const auto archive = read_rsli_archive(bytes, "g.rlb").value();
    ASSERT_EQ(archive.entries.size(), 4u);
    EXPECT_EQ(archive.entries[1].name, "ARIALTEX.TFT");
    EXPECT_EQ(archive.header_word, 77u);
    EXPECT_EQ(archive.seed, spec.seed);
    EXPECT_TRUE(archive.abba_flag);
    EXPECT_LT(test::lzss_pack(sample).size(), sample.size());  // the packer really made references
    for (const auto& e : archive.entries) EXPECT_EQ(read_rsli_member(archive, e).value(), sample) << e.name;
    EXPECT_EQ(rsli_member_by_name(archive, "arialtex.tft").value(), sample);
    EXPECT_EQ(rsli_member_by_name(archive, "nope").error().to_string(), "g.rlb: no member named nope");

    // An LZSS member longer than the ring, with runs that copy over themselves.
    Buf long_data;
    for (int i = 0; i < 9000; ++i) long_data.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? i / 7 : 'a'));
    const auto big = read_rsli_archive(write_rsli({.members = {{.name = "L", .method = 0x40, .data = long_data}}}), "g");
    EXPECT_EQ(read_rsli_member(big.value(), big->entries[0]).value(), long_data);
}

TEST(RsLi, TheCandidateSearchFindsAnUnknownShiftPair) {
    RsLiFixture spec{.members = {{.name = "A.TFT", .data = sample}, {.name = "PAL.PAL", .data = text("p")}},
                  .seed = 0x1234ABCD, .first_shift = 5, .second_shift = 3};
    const auto archive = read_rsli_archive(write_rsli(spec), "g.rlb").value();
    EXPECT_EQ(archive.shifts, (RsLiShifts{5, 3}));
    EXPECT_EQ(archive.entries[1].name, "PAL.PAL");
    EXPECT_EQ(rsli_member_by_name(archive, "a.tft").value(), sample);
    // Read under a wrong pair the directory is noise.
    const auto wrong = read_rsli_archive(write_rsli(spec), "g.rlb", RsLiShifts{1, 2}).value();
    EXPECT_NE(wrong.entries[1].name, "PAL.PAL");

    // A file cut inside its last member keeps its names, and so its pair; that member fails alone.
    auto cut = write_rsli(spec);
    cut.pop_back();
    const auto cut_archive = read_rsli_archive(cut, "g.rlb").value();
    EXPECT_EQ(cut_archive.shifts, (RsLiShifts{5, 3}));
    EXPECT_EQ(rsli_member_by_name(cut_archive, "a.tft").value(), sample);
    EXPECT_EQ(rsli_member_by_name(cut_archive, "pal.pal").error().to_string(), "g.rlb: PAL.PAL is outside the file");

    // Bytes that no pair turns into a directory are refused.
    auto noise = write_rsli(spec);
    for (std::size_t i = 32; i < 96; ++i) noise[i] = static_cast<std::uint8_t>(i * 97 + 13);
    EXPECT_EQ(open_error(noise), "g.rlb: directory reads as noise under every descrambling");
}

TEST(RsLi, HeaderErrors) {
    EXPECT_EQ(read_rsli_archive(write_rsli({}), "g.rlb").value().entries.size(), 0u);
    const auto ok = write_rsli({});
    EXPECT_EQ(open_error(Buf(ok.begin(), ok.begin() + 31)), "g.rlb: not an RsLi archive");
    auto bad_magic = ok;
    bad_magic[1] = 'R';
    EXPECT_EQ(open_error(bad_magic), "g.rlb: not an RsLi archive");
    EXPECT_EQ(open_error(write_rsli({.version = 2})), "g.rlb: version 2, expected 1");
    EXPECT_EQ(open_error(write_rsli({.count = 3, .count_again = 4})), "g.rlb: entry count 3 / 4");
    EXPECT_EQ(open_error(write_rsli({.count = 0x8000})), "g.rlb: entry count 32768 / 32768");
    EXPECT_EQ(open_error(write_rsli({.count = 2})), "g.rlb: 2 entries do not fit");
}

TEST(RsLi, MemberErrors) {
    const Buf twelve = text("0123456789ab");
    EXPECT_EQ(member_error({.name = "s", .data = twelve, .packed_size = 10}),
              "g.rlb: s unpacked to 10 bytes, not the 12 it declares");
    EXPECT_EQ(member_error({.name = "s", .data = twelve, .size = 10}), "read");
    EXPECT_EQ(member_error({.name = "s", .data = twelve, .offset = 5000}), "g.rlb: s is outside the file");
    EXPECT_EQ(member_error({.name = "s", .data = twelve, .packed_size = 0}), "g.rlb: s is outside the file");
    EXPECT_EQ(member_error({.name = "m", .method = 0x20, .data = twelve}),
              "g.rlb: m uses storage 0x20, which is not implemented");
    EXPECT_EQ(member_error({.name = "z", .method = 0x100, .data = twelve, .stored = Buf{0xFF, 0xFF, 0xFF}})
                  .rfind("g.rlb: z does not inflate: ", 0),
              0u);
    // A cut DEFLATE stream does not inflate either.
    auto packed = test::deflate_raw(sample);
    packed.resize(packed.size() / 2);
    EXPECT_EQ(member_error({.name = "z", .method = 0x100, .data = sample, .stored = packed}).rfind("g.rlb: z does not inflate: ", 0), 0u);
    // DEFLATE output stops one byte beyond the declared size.
    EXPECT_EQ(member_error({.name = "z", .method = 0x100, .data = sample, .size = 5}),
              "g.rlb: z unpacked to more than 5 bytes, not the 5 it declares");
}

TEST(RsLi, DeclaredSizesAreCappedAndNeverReservedAhead) {
    // A member claiming 4 GiB that unpacks short of it gives the length error; nothing is
    // reserved from the declared size.
    for (std::uint32_t method : {0x0u, 0x40u, 0x100u})
        EXPECT_EQ(member_error({.name = "bomb", .method = method, .data = sample, .size = 0xFFFFFFFF}),
                  "g.rlb: bomb unpacked to " + std::to_string(sample.size()) + " bytes, not the 4294967295 it declares");
    // Just under the cap, a tiny stream unpacks only as far as it goes.
    for (std::uint32_t method : {0x40u, 0x100u})
        EXPECT_EQ(member_error({.name = "b", .method = method, .data = text("abc"), .size = max_rsli_member_size}),
                  "g.rlb: b unpacked to 3 bytes, not the 268435456 it declares");
    // 4 MB of stream that would unpack to 660 MB: unpacked only as far as the declared size, and
    // as far as the cap when the declared size is beyond it.
    const auto run = test::deflate_zero_run(2'580'000);
    EXPECT_EQ(member_error({.name = "z", .method = 0x100, .data = {}, .stored = run, .size = 16}),
              "g.rlb: z unpacked to more than 16 bytes, not the 16 it declares");
    EXPECT_EQ(member_error({.name = "z", .method = 0x100, .data = {}, .stored = run, .size = 0xFFFFFFFF}),
              "g.rlb: z declares 4294967295 bytes, more than the 268435456 a member may hold");
    // A real bomb: a megabyte of zeros in about a kilobyte, declared as 1000 bytes.
    EXPECT_EQ(member_error({.name = "z", .method = 0x100, .data = Buf(1 << 20, 0), .size = 1000}),
              "g.rlb: z unpacked to more than 1000 bytes, not the 1000 it declares");
    // A stream that ends exactly at its declared size is whole.
    EXPECT_EQ(member_error({.name = "z", .method = 0x100, .data = Buf(1 << 20, 0)}), "read");
}

TEST(Lzss, EdgeCases) {
    EXPECT_EQ(lzss_unpack(Buf{0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, 8), (Buf{1, 2, 3, 4, 5, 6, 7, 8}));
    // A reference before any plain byte reads the ring's initial spaces.
    EXPECT_EQ(lzss_unpack(Buf{0x00, 0xEE, 0xF0}, 3), text("   "));
    // A copy running past the size stops there; input running out gives a shorter result.
    EXPECT_EQ(lzss_unpack(Buf{0x00, 0xEE, 0xFF}, 4), text("    "));
    EXPECT_EQ(lzss_unpack(Buf{0x03, 'a'}, 5), text("a"));
    EXPECT_EQ(lzss_unpack(Buf{0x00, 0xEE}, 5), Buf{});
    // A reference may read what it writes: "ab" then copy 6 from where "a" went.
    EXPECT_EQ(lzss_unpack(Buf{0x03, 'a', 'b', 0xEE, 0xF3}, 8), text("abababab"));
}

TEST(RsLi, EveryTruncationIsAnErrorNeverACrash) {
    const auto bytes = write_rsli({.members = {{.name = "a", .method = 0x40, .data = sample},
                                               {.name = "b", .method = 0x100, .data = sample},
                                               {.name = "c", .data = sample}}});
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const auto archive = read_rsli_archive(Buf(bytes.begin(), bytes.begin() + n), "t");
        if (!archive) continue;
        bool all = true;
        for (const auto& e : archive->entries) all = all && read_rsli_member(*archive, e).has_value();
        EXPECT_FALSE(all) << n;
    }
}

TEST(RsLi, OpensFromDisk) {
    test::TempDir dir;
    const auto path = dir.write("gamefont.rlb", write_rsli({.members = {{.name = "PAL.PAL", .data = text("p")}}}));
    const auto archive = open_rsli_archive(path).value();
    EXPECT_EQ(archive.file, path.string());
    EXPECT_EQ(rsli_member_by_name(archive, "pal.pal").value(), text("p"));
    const auto missing = open_rsli_archive(dir.path() / "none.rlb");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(std::holds_alternative<FormatError::Io>(missing.error().value()));
}

}  // namespace
}  // namespace halvore::formats
