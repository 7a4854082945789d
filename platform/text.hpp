#pragma once
// Text helpers, one copy each for the whole program.
// ASCII-only case folding and comparison: names in game files, ini keys and options are matched
// this way, never by the locale. UTF-8 reading, checking, writing and quoting: every std::string
// inside the program is UTF-8, and bytes that are not become U+FFFD where they are read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace halvore::platform {

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);
bool ascii_istarts_with(std::string_view text, std::string_view prefix);

// Name orders for sorting. Byte order: unsigned bytes, a prefix first. Case-free order: byte order
// of the copies with a to z made upper case, so the six bytes 0x5B to 0x60 (the underscore among
// them) follow every letter, and bytes from 128 stay as they are. Both give -1, 0 or 1.
int byte_order_compare(std::string_view a, std::string_view b);
int case_free_compare(std::string_view a, std::string_view b);
inline bool byte_order_less(std::string_view a, std::string_view b) { return byte_order_compare(a, b) < 0; }
inline bool case_free_less(std::string_view a, std::string_view b) { return case_free_compare(a, b) < 0; }

inline constexpr char32_t kReplacementChar = 0xFFFD;

// One character of UTF-8 text. A valid sequence gives its code point and length; anything else
// gives U+FFFD, `valid` false, and the length of the longest start of a valid sequence found there
// (at least one byte): the piece that utf8_lossy replaces by one U+FFFD.
struct Utf8Char {
    char32_t code = 0;
    std::size_t size = 0;
    bool valid = false;
};
// The character that starts at text[at]; `at` must be inside the text. Strict: no overlong forms,
// no surrogates, nothing above U+10FFFF.
Utf8Char utf8_char_at(std::string_view text, std::size_t at);

// Bytes read as UTF-8, each invalid sequence (as utf8_char_at cuts it) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// Appends the code point as UTF-8; a surrogate or a value above U+10FFFF appends U+FFFD.
void append_utf8(std::string& out, char32_t code);
// The first `count` characters of the text (an invalid piece counts as one character).
std::string_view utf8_prefix(std::string_view text, std::size_t count);

// The text in double quotes with backslash escapes: \\ \" \t \r \n \0, and the other characters
// that cannot be printed (the C0 controls, DEL and the C1 controls) as \u{hex} in lower case.
// Invalid UTF-8 is written as U+FFFD, so the result is always valid UTF-8.
std::string quote_text(std::string_view text);

// The code point that starts at `i`, moving `i` past it; an invalid piece reads as U+FFFD and is
// passed over as utf8_lossy passes it. `i` must be below the text's size.
char32_t next_code_point(std::string_view text, std::size_t& i);

// The characters of the Windows-1251 bytes 0x80 to 0xFF; 0x98, which names none, gives U+FFFD.
char32_t cp1251_high_char(std::uint8_t byte);

}  // namespace halvore::platform
