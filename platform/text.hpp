#pragma once
// ASCII-only case folding and comparison: names in game files, ini keys and options are matched
// this way, never by the locale.
#include <string>
#include <string_view>
#include <vector>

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

// Unicode's White_Space property: U+0009-U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000 (not the separators U+001C-U+001F).
bool is_white_space(char32_t c);
// Over UTF-8 text: white space cut from both ends, and the words between runs of it.
std::string_view trim_white(std::string_view text);
std::vector<std::string_view> split_white(std::string_view text);

}  // namespace halvore::platform
