/*
 * Checks the low-level helpers that format readers are built on. Most of it concerns the byte
 * cursor: little-endian reads, the position after a failure, and the bounds and offsets of cursors
 * cut from another one. The rest covers conversion of 16-bit units to floats, error texts, Latin-1
 * decoding, trimming and decimal parsing.
 */
#include "formats/reader.hpp"

#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "formats/unit_i16.hpp"

namespace halvore::formats {
namespace {

TEST(ByteCursor, ReadsLittleEndianAndStopsAtTheEnd) {
    const std::vector<std::uint8_t> bytes{1, 0, 0, 0, 0x34, 0x12, 9};
    ByteCursor c(bytes, "a.bin");
    EXPECT_EQ(c.read_u32().value(), 1u);
    EXPECT_EQ(c.read_u16().value(), 0x1234);
    // One byte is left where four are needed. The failed read leaves the position at 6, so the
    // byte can still be read afterwards.
    const auto r = c.read_u32();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "a.bin: read past the end at offset 6");
    EXPECT_EQ(c.pos(), 6u);
    EXPECT_EQ(c.read_u8().value(), 9);
}

TEST(ByteCursor, EmptyBytesAndVec3ReportTheFailingWord) {
    ByteCursor empty(Bytes{}, "e");
    EXPECT_EQ(empty.read_u32().error().to_string(), "e: read past the end at offset 0");
    const std::vector<std::uint8_t> six(6, 0);
    ByteCursor c(six, "v");
    // The first of the three words fits in six bytes. The error names offset 4, where the second
    // begins, not the start of the vector.
    EXPECT_EQ(c.read_vec3().error().to_string(), "v: read past the end at offset 4");
    EXPECT_FALSE(c.fits(~0ull, 4));
    // Adding 4 to an offset this close to 2^64 would wrap round to 2 and look as if it were
    // inside.
    EXPECT_FALSE(read_u32_at(six, "v", ~0ull - 1));
    // Offset 2 ends exactly at the sixth byte and is allowed; offset 3 would need a seventh.
    EXPECT_EQ(read_u32_at(six, "v", 2).value(), 0u);
    EXPECT_EQ(read_u32_at(six, "v", 3).error().to_string(), "v: read past the end at offset 3");
}

TEST(ByteCursor, RecordsAndMembersAreBounded) {
    const std::vector<std::uint8_t> bytes{1, 0, 2, 0, 3, 0, 4, 0, 5, 0};
    ByteCursor c(bytes, "f.bin", 2);
    // A record reads in the file's offsets and stops at its own end; the parent moves past it.
    ByteCursor r = c.record(4, "pair");
    EXPECT_EQ(r.read_u16().value(), 2);
    EXPECT_EQ(r.read_u16().value(), 3);
    const auto past = r.read_u16();
    EXPECT_EQ(past.error().to_string(), "f.bin: read past the end at offset 6");
    EXPECT_EQ(past.error().context(), "pair");
    EXPECT_EQ(c.pos(), 6u);
    EXPECT_EQ(c.read_u16().value(), 4);
    // A record longer than what is left ends where the bytes do.
    ByteCursor tail = c.record(100, "tail");
    // A record keeps the parent's offsets, so its size is the file offset where it ends, 10,
    // though it holds only two bytes.
    EXPECT_EQ(tail.size(), 10u);
    EXPECT_EQ(tail.read_u32().error().to_string(), "f.bin: read past the end at offset 8");
    // A member counts its offsets from its own start and names its own file.
    ByteCursor m = c.member(4, 4, "inner", "member");
    EXPECT_EQ(m.read_u16().value(), 3);
    EXPECT_EQ(m.read_u32().error().to_string(), "inner: read past the end at offset 2");
    // Here the size is 2, as a member counts from its own start. A length that is too large is cut
    // to what is left.
    EXPECT_EQ(c.member(8, 50, "inner", "member").size(), 2u);
    // A start beyond the end gives an empty cursor, and the huge offset must not wrap.
    EXPECT_EQ(c.member(~0ull, 4, "inner", "member").size(), 0u);
    // Messages carry the context too; the text stays the reader's own.
    const auto message = r.error("bad pair");
    EXPECT_EQ(message.to_string(), "f.bin: bad pair");
    EXPECT_EQ(message.context(), "pair");
}

TEST(ByteCursor, UnitI16IsTheFloatQuotientForEveryValue) {
    int differing = 0;
    for (int v = -32768; v <= 32767; ++v) {
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF)};
        const float expected = static_cast<float>(v) / 32767.0f;
        // Compares bits, not values, so that a difference in the last place or in the sign of zero
        // counts too.
        if (std::bit_cast<std::uint32_t>(load_i16_unit(bytes)) != std::bit_cast<std::uint32_t>(expected)) ++differing;
    }
    EXPECT_EQ(differing, 0);
}

TEST(FormatError, Texts) {
    EXPECT_EQ(FormatError::make("x.lib", "short header").to_string(), "x.lib: short header");
    EXPECT_EQ(FormatError::io("No such file or directory").to_string(), "No such file or directory");
}

TEST(Text, Latin1AndTrimming) {
    const std::vector<std::uint8_t> bytes{'a', 0xE9, 0};
    // The zero byte is kept as text, so the expected string needs its length given: one byte for
    // a, two for the accented letter, one for the zero.
    EXPECT_EQ(decode_latin1(bytes), std::string("a\xC3\xA9\0", 4));
    // Trims U+0085 and the control byte 1F as well as the blank. The literal is split because the
    // hex escape would otherwise take in the letters abc.
    EXPECT_EQ(trim_space(" \xC2\x85" "abc\x1F"), "abc");
    // The ideographic space U+3000 is left alone here, while trim_unicode removes it.
    EXPECT_EQ(trim_space("\xE3\x80\x80x\xE3\x80\x80"), "\xE3\x80\x80x\xE3\x80\x80");
    EXPECT_EQ(trim_unicode("\xE3\x80\x80x \xE3\x80\x80"), "x");
    EXPECT_EQ(trim_unicode_start("  x "), "x ");
    EXPECT_EQ(trim_unicode_end("  x "), "  x");
}

TEST(Text, ParseDecimal) {
    EXPECT_EQ(parse_decimal("-12"), -12);
    EXPECT_EQ(parse_decimal("007"), 7);
    EXPECT_EQ(parse_decimal("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(parse_decimal("-9223372036854775808"), INT64_MIN);
    // The whole text must be a number with at most a leading minus, and the last value is one more
    // than INT64_MAX.
    for (const char* bad : {"+12", "1 2", "", "-", "--1", "9223372036854775808"})
        EXPECT_FALSE(parse_decimal(bad)) << bad;
}

}  // namespace
}  // namespace halvore::formats
