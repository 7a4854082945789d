#include "platform/numbers.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "platform/text.hpp"

namespace halvore::platform {

namespace {

// Digits after an optional '+', or '-' for a signed type; the magnitude is checked against the
// limit of its sign (the magnitude of the minimum for a '-').
template <class T>
Result<T> parse_integer(std::string_view text) {
    constexpr bool kSigned = std::numeric_limits<T>::is_signed;
    if (text.empty()) return fail(kIntEmpty);
    const bool negative = kSigned && text.front() == '-';
    if (text.front() == '+' || negative) text.remove_prefix(1);
    if (text.empty()) return fail(kIntInvalid);
    const std::uint64_t limit = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(std::numeric_limits<T>::min())
                                         : static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    std::uint64_t magnitude = 0;
    bool out_of_range = false;
    for (char c : text) {
        if (c < '0' || c > '9') return fail(kIntInvalid);
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (out_of_range || magnitude > (limit - digit) / 10) {
            out_of_range = true;  // keep scanning: a bad digit later still reports as invalid
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (out_of_range) return fail(negative ? kIntTooSmall : kIntTooLarge);
    // Modular: the magnitude of the minimum comes back as the minimum itself.
    return static_cast<T>(negative ? std::uint64_t{0} - magnitude : magnitude);
}

// Checks the grammar before handing the text to from_chars, which alone would accept forms such
// as "nan(1)" or hexadecimal and reject a leading '+'.
bool is_float_literal(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::string rest = ascii_lower(s.substr(i));
    if (rest == "inf" || rest == "infinity" || rest == "nan") return true;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == s.size();
}

// Whether a checked decimal literal (digits, optional point, optional exponent) is below 1 in
// magnitude: the power of ten of its first non-zero digit is negative.
bool below_one(std::string_view s) {
    const auto epos = s.find('e');
    const std::string_view mantissa = s.substr(0, epos);
    std::int64_t exponent = 0;
    if (epos != std::string_view::npos) {
        std::string_view e = s.substr(epos + 1);
        const bool minus = !e.empty() && e.front() == '-';
        if (!e.empty() && (e.front() == '-' || e.front() == '+')) e.remove_prefix(1);
        for (char c : e) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
        if (minus) exponent = -exponent;
    }
    const auto point = mantissa.find('.');
    const std::int64_t int_digits = static_cast<std::int64_t>(point == std::string_view::npos ? mantissa.size() : point);
    std::int64_t position = 0;  // index of the first non-zero digit among all the digits
    for (char c : mantissa) {
        if (c == '.') continue;
        if (c != '0') break;
        ++position;
    }
    return exponent + int_digits - 1 - position < 0;
}

template <class T>
Result<T> parse_float(std::string_view text) {
    if (text.empty()) return fail(kFloatEmpty);
    if (!is_float_literal(text)) return fail(kFloatInvalid);
    bool negative = false;
    std::string_view body = text;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    const std::string lower = ascii_lower(body);
    T value{};
    if (lower == "inf" || lower == "infinity") {
        value = std::numeric_limits<T>::infinity();
    } else if (lower == "nan") {
        value = std::numeric_limits<T>::quiet_NaN();
    } else {
        const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
        if (ec == std::errc::result_out_of_range) {
            // from_chars leaves the value alone on range errors; decimal parsing rounds instead.
            value = below_one(lower) ? T(0) : std::numeric_limits<T>::infinity();
        } else if (ec != std::errc() || end != body.data() + body.size()) {
            return fail(kFloatInvalid);
        }
    }
    return negative ? -value : value;
}

}  // namespace

Result<std::uint8_t> parse_u8(std::string_view text) { return parse_integer<std::uint8_t>(text); }
Result<std::uint16_t> parse_u16(std::string_view text) { return parse_integer<std::uint16_t>(text); }
Result<std::uint32_t> parse_u32(std::string_view text) { return parse_integer<std::uint32_t>(text); }
Result<std::uint64_t> parse_u64(std::string_view text) { return parse_integer<std::uint64_t>(text); }
Result<std::int32_t> parse_i32(std::string_view text) { return parse_integer<std::int32_t>(text); }
Result<std::int64_t> parse_i64(std::string_view text) { return parse_integer<std::int64_t>(text); }
Result<float> parse_f32(std::string_view text) { return parse_float<float>(text); }
Result<double> parse_f64(std::string_view text) { return parse_float<double>(text); }

}  // namespace halvore::platform
