#pragma once
// ASCII-only case folding and comparison: names in game files, ini keys and options are matched
// this way, never by the locale.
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

// Bytes read as UTF-8, each invalid sequence (its longest start of a valid one, at least one byte)
// replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The code point that starts at `i`, moving `i` past it; an invalid sequence reads as U+FFFD and
// is passed over as utf8_lossy passes it. `i` must be below the text's size.
char32_t next_code_point(std::string_view text, std::size_t& i);
void append_utf8(std::string& out, char32_t c);

// The characters of the Windows-1251 bytes 0x80 to 0xFF; 0x98, which names none, gives U+FFFD.
char32_t cp1251_high_char(std::uint8_t byte);

}  // namespace halvore::platform
