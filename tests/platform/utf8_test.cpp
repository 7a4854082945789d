/*
 * Holds the text helpers to exact bytes: replacing invalid UTF-8, reading one character, appending
 * and cutting whole characters, and quoting. Reading and writing share U+FFFD, the bytes EF BF BD,
 * both for malformed input and for code points that UTF-8 cannot carry. Inputs with a zero byte
 * give their length, because a string_view made from a bare literal stops at the first zero.
 */
#include <gtest/gtest.h>

#include "platform/text.hpp"

namespace halvore::platform {
namespace {

TEST(Utf8Lossy, ReplacesEachInvalidSequence) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"a\xFFz", "a\xEF\xBF\xBDz"},
        {"\xE2\x82z", "\xEF\xBF\xBDz"},                  // a cut-off sequence is one replacement
        {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},        // overlong: each byte
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"end\xE2", "end\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
        // Lossy conversion must change a text exactly when it is invalid, so the validity check
        // and the replacement cannot drift apart.
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
        EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.in))) << c.in;
    }
}

// The reader under every helper: code point, length and validity at the start of each text.
TEST(Utf8Char, DecodesOneCharacter) {
    // For an invalid start, size is how many bytes one replacement covers. F0 9F 98 could still
    // begin a character, so all three go together; after E0 the second byte must be at least A0,
    // so E0 9F fails at once and only E0 is taken.
    const struct {
        std::string_view text;
        char32_t code;
        std::size_t size;
        bool valid;
    } cases[] = {
        {"A", 'A', 1, true},
        {std::string_view("\0", 1), 0, 1, true},
        {"\xC2\x85", 0x85, 2, true},
        {"\xE2\x80\x83x", 0x2003, 3, true},
        {"\xF0\x9F\x98\x80", 0x1F600, 4, true},  // four bytes read as one character
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
        {"\x80", 0xFFFD, 1, false},
        {"\xC1\xBF", 0xFFFD, 1, false},
        {"\xE0\x9F\x80", 0xFFFD, 1, false},
        {"\xED\xBF\xBF", 0xFFFD, 1, false},
        {"\xF0\x9F\x98", 0xFFFD, 3, false},
        {"\xF0\x9F\x98z", 0xFFFD, 3, false},
        {"\xF5\x80\x80\x80", 0xFFFD, 1, false},
    };
    for (const auto& c : cases) {
        const auto got = utf8_char_at(c.text, 0);
        EXPECT_EQ(got.code, c.code) << c.text;
        EXPECT_EQ(got.size, c.size) << c.text;
        EXPECT_EQ(got.valid, c.valid) << c.text;
    }
}

TEST(Utf8Write, AppendsAndCutsWholeCharacters) {
    const struct {
        char32_t code;
        std::string_view bytes;
    } codes[] = {
        {'a', "a"},
        {0xE9, "\xC3\xA9"},
        {0x20AC, "\xE2\x82\xAC"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0xD800, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& c : codes) {
        // The text already in the string must survive, so an append that overwrites it would show.
        std::string out = "<";
        append_utf8(out, c.code);
        EXPECT_EQ(out, "<" + std::string(c.bytes)) << static_cast<std::uint32_t>(c.code);
    }
    // The limit counts characters, not bytes: two characters of this text take three bytes, and
    // cutting at two bytes would split the second.
    EXPECT_EQ(utf8_prefix("h\xC3\xA9llo", 2), "h\xC3\xA9");
    EXPECT_EQ(utf8_prefix("\xF0\x9F\x98\x80!", 1), "\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8_prefix("\x80\x80z", 2), "\x80\x80");  // stray bytes count one each
    EXPECT_EQ(utf8_prefix("ab", 5), "ab");
    EXPECT_EQ(utf8_prefix("ab", 0), "");
}

TEST(QuoteText, EscapesQuotesBackslashesAndControls) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"", "\"\""},
        {"C:\\Games\\Z", "\"C:\\\\Games\\\\Z\""},
        {"say \"hi\"\t\r\n", "\"say \\\"hi\\\"\\t\\r\\n\""},
        {std::string_view("a\0b", 3), "\"a\\0b\""},
        {"\x1b\x7f", "\"\\u{1b}\\u{7f}\""},
        {"\xC2\x80\xC2\x9F\xC2\xA0", "\"\\u{80}\\u{9f}\xC2\xA0\""},  // C1 controls, then a printable no-break space
        {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
        {"a\xFF\xC3", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_text(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace halvore::platform
