/*
 * Compares, folds, decodes and writes text byte by byte, without the locale. utf8_char_at is the
 * decoder behind utf8_lossy, utf8_prefix, quote_text and next_code_point: they advance by the size
 * it returns, so they agree on where an invalid piece ends. is_valid_utf8 repeats the same byte
 * ranges in a faster loop, so a change to one set of ranges belongs in both. append_utf8 is the
 * writer that matches them. The functions share no state, and utf8_prefix returns a view into its
 * argument.
 */
#include "platform/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace halvore::platform {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

// Folding does not change the length, so unequal sizes can be refused at once. Bytes from 128 are
// compared as they stand: letters outside ASCII that differ in case do not match.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

bool ascii_istarts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && ascii_iequals(text.substr(0, prefix.size()), prefix);
}

int byte_order_compare(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Plain char may be signed; without the cast a byte such as 0xC3 would be negative and
        // sort before the letter A.
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int case_free_compare(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The choice of upper case decides where the underscore sorts: a_b against ab compares
        // 0x5F with 0x42 and gives 1, while lower case would compare it with 0x62 and give -1.
        const auto x = static_cast<unsigned char>(ascii_upper(a[i])), y = static_cast<unsigned char>(ascii_upper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

Utf8Char utf8_char_at(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char b0 = b(0);
    if (b0 < 0x80) return {b0, 1, true};
    const Utf8Char invalid{kReplacementChar, 1, false};
    std::size_t len;
    char32_t code;
    // Narrowed below for four leads: after 0xE0 a byte under 0xA0, and after 0xF0 one under 0x90,
    // would be an overlong form; after 0xED a byte over 0x9F would be a surrogate; after 0xF4 one
    // over 0x8F would pass U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    // 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which fit in
    // one byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        code = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        code = b0 & 0x0Fu;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        code = b0 & 0x07u;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return invalid;
    }
    for (std::size_t k = 1; k < len; ++k) {
        // The k bytes before this one were good and form the piece: E2 82 at the end of the text
        // gives size 2. The test has to come before b(k), which reads without a bounds check.
        if (i + k >= s.size()) return {kReplacementChar, k, false};
        const unsigned char c = b(k);
        // The byte that fails is not counted, since it may start a character itself: E2 82 41
        // gives a piece of two bytes, and the next call reads the 41 as A.
        if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return {kReplacementChar, k, false};
        // Six more bits per byte: E2 82 AC runs through 0x2 and 0x82 to 0x20AC.
        code = (code << 6) | (c & 0x3Fu);
    }
    return {code, len, true};
}

bool is_valid_utf8(std::string_view text) {
    // Eight ASCII bytes at a time: saves and logs are mostly ASCII.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            std::uint64_t word;
            // memcpy allows any alignment, and the mask looks at the top bit of each byte, so the
            // byte order of the machine does not matter.
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else return false;
        // Has to precede the reads of the following bytes. i is below n here, so the subtraction
        // cannot wrap.
        if (n - i < len) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0u) != 0x80u) return false;
        i += len;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    // A first guess only: one stray byte becomes the three bytes of U+FFFD, so the result can
    // outgrow it.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = utf8_char_at(bytes, i);
        if (c.valid) out.append(bytes.substr(i, c.size));
        else append_utf8(out, kReplacementChar);
        // The size is at least 1 even for an invalid piece, so the loop always ends.
        i += c.size;
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    // Replaced before the length is chosen, so a bad value takes the three-byte branch as U+FFFD.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementChar;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The cut falls between characters, so valid text stays valid. A count past the end gives the
// whole text.
std::string_view utf8_prefix(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size() && seen < count; ++seen) i += utf8_char_at(text, i).size;
    return text.substr(0, i);
}

std::string quote_text(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();) {
        const auto c = utf8_char_at(text, i);
        switch (c.code) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case 0: out += "\\0"; break;
            default:
                // An invalid piece arrives here as U+FFFD and is written as that character.
                if (c.code < 0x20 || (c.code >= 0x7F && c.code < 0xA0))
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c.code));
                else
                    append_utf8(out, c.code);
        }
        i += c.size;
    }
    return out + "\"";
}

namespace {

// The characters of the Windows-1251 bytes 0x80 to 0xFF.
constexpr char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& i) {
    const Utf8Char c = utf8_char_at(text, i);
    i += c.size;
    return c.code;
}

// A byte below 0x80 gives 0, not itself, so ASCII is left to the caller; the test also keeps the
// table index from going negative.
char32_t cp1251_high_char(std::uint8_t byte) { return byte < 0x80 ? char32_t{0} : char32_t{kCp1251High[byte - 0x80]}; }

}  // namespace halvore::platform
