#pragma once
// Locale-independent number parsing with the exact error texts the command line and the text
// files report. Unsigned integers: digits after an optional '+'; signed ones: digits after an
// optional '+' or '-'. Floats: decimal notation with optional sign, fraction and exponent, or
// inf / infinity / nan in any case.
#include <cstdint>
#include <string_view>

#include "platform/error.hpp"

namespace halvore::platform {

inline constexpr const char* kIntEmpty = "cannot parse integer from empty string";
inline constexpr const char* kIntInvalid = "invalid digit found in string";
inline constexpr const char* kIntTooLarge = "number too large to fit in target type";
inline constexpr const char* kIntTooSmall = "number too small to fit in target type";
inline constexpr const char* kFloatEmpty = "cannot parse float from empty string";
inline constexpr const char* kFloatInvalid = "invalid float literal";

Result<std::uint8_t> parse_u8(std::string_view text);
Result<std::uint16_t> parse_u16(std::string_view text);
Result<std::uint32_t> parse_u32(std::string_view text);
Result<std::uint64_t> parse_u64(std::string_view text);
Result<std::int32_t> parse_i32(std::string_view text);
Result<std::int64_t> parse_i64(std::string_view text);
Result<float> parse_f32(std::string_view text);
Result<double> parse_f64(std::string_view text);

}  // namespace halvore::platform
