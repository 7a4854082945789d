#pragma once
// ASCII-only case folding and comparison: names in game files, ini keys and options are matched
// this way, never by the locale.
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

}  // namespace halvore::platform
