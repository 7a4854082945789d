#include "formats/reader.hpp"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <limits>

#include <fmt/format.h>

namespace halvore::formats {

std::string FormatError::to_string() const {
    struct Visitor {
        std::string operator()(const Message& m) const { return fmt::format("{}: {}", m.file, m.message); }
        std::string operator()(const PastEnd& p) const {
            return fmt::format("{}: read past the end at offset {}", p.file, p.offset);
        }
        std::string operator()(const Io& io) const { return io.error; }
    };
    return std::visit(Visitor{}, value_);
}

bool ByteCursor::fits(std::uint64_t count, std::uint64_t item_size) const {
    std::uint64_t total;
    if (__builtin_mul_overflow(count, item_size, &total)) return false;
    return fits(total);
}

FormatResult<std::uint8_t> ByteCursor::read_u8() {
    if (!fits(1)) return std::unexpected(past_end());
    return bytes_[pos_++];
}

FormatResult<std::uint16_t> ByteCursor::read_u16() {
    if (!fits(2)) return std::unexpected(past_end());
    const auto v = load_u16(bytes_.data() + pos_);
    pos_ += 2;
    return v;
}

FormatResult<std::uint32_t> ByteCursor::read_u32() {
    if (!fits(4)) return std::unexpected(past_end());
    const auto v = load_u32(bytes_.data() + pos_);
    pos_ += 4;
    return v;
}

FormatResult<std::int32_t> ByteCursor::read_i32() {
    HV_TRY_ASSIGN(auto v, read_u32());
    return static_cast<std::int32_t>(v);
}

FormatResult<float> ByteCursor::read_f32() {
    HV_TRY_ASSIGN(auto v, read_u32());
    return std::bit_cast<float>(v);
}

FormatResult<glm::vec3> ByteCursor::read_vec3() {
    HV_TRY_ASSIGN(const float x, read_f32());
    HV_TRY_ASSIGN(const float y, read_f32());
    HV_TRY_ASSIGN(const float z, read_f32());
    return glm::vec3(x, y, z);
}

FormatResult<Bytes> ByteCursor::read_bytes(std::uint64_t n) {
    if (!fits(n)) return std::unexpected(past_end());
    auto out = bytes_.subspan(pos_, n);
    pos_ += n;
    return out;
}

FormatResult<void> ByteCursor::skip(std::uint64_t n) {
    if (!fits(n)) return std::unexpected(past_end());
    pos_ += n;
    return {};
}

FormatResult<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
    auto io_error = [](int code) {
        return std::unexpected(FormatError::io(std::error_code(code, std::generic_category()).message()));
    };
#ifdef _WIN32
    std::FILE* f = _wfopen(path.c_str(), L"rb");
#else
    std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
    if (!f) return io_error(errno);
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
        out.insert(out.end(), chunk, chunk + n);
        if (n < sizeof chunk) break;
    }
    const bool failed = std::ferror(f) != 0;
    const int code = errno;
    std::fclose(f);
    if (failed) return io_error(code ? code : EIO);
    return out;
}

FormatResult<std::uint16_t> read_u16_at(Bytes bytes, std::string_view file, std::uint64_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 2)
        return std::unexpected(FormatError::past_end(file, offset));
    return load_u16(bytes.data() + offset);
}

FormatResult<std::uint32_t> read_u32_at(Bytes bytes, std::string_view file, std::uint64_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return std::unexpected(FormatError::past_end(file, offset));
    return load_u32(bytes.data() + offset);
}

float load_f32(const std::uint8_t* p) { return std::bit_cast<float>(load_u32(p)); }

std::string decode_latin1(Bytes bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

std::string decode_latin1(std::string_view bytes) {
    return decode_latin1(Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

namespace {

// Decodes one UTF-8 character at s[i]; gives its code point and length (invalid bytes count as
// one byte of an unmatched code point).
char32_t code_point_at(std::string_view s, std::size_t i, std::size_t& len) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
    if (b0 < 0x80) { len = 1; return b0; }
    if ((b0 & 0xE0) == 0xC0 && cont(1)) { len = 2; return ((b0 & 0x1F) << 6) | (s[i + 1] & 0x3F); }
    if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        len = 3;
        return ((b0 & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
    }
    if ((b0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
        len = 4;
        return ((b0 & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
    }
    len = 1;
    return 0xFFFD;
}

}  // namespace

std::vector<std::uint8_t> encode_latin1_saturated(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0, len = 0; i < text.size(); i += len) {
        const char32_t c = code_point_at(text, i, len);
        out.push_back(c > 0xFF ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(c));
    }
    return out;
}

namespace {

bool is_game_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0;
}

bool is_unicode_space(char32_t c) {
    return is_game_space(c) || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

template <class Pred>
std::string_view trim_start_by(std::string_view s, Pred pred) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t len;
        if (!pred(code_point_at(s, i, len))) break;
        i += len;
    }
    return s.substr(i);
}

template <class Pred>
std::string_view trim_end_by(std::string_view s, Pred pred) {
    // Walk forwards, remembering where the last character that is not space ends.
    std::size_t i = 0, keep = 0;
    while (i < s.size()) {
        std::size_t len;
        const char32_t c = code_point_at(s, i, len);
        i += len;
        if (!pred(c)) keep = i;
    }
    return s.substr(0, keep);
}

}  // namespace

std::string_view trim_space(std::string_view text) {
    return trim_end_by(trim_start_by(text, is_game_space), is_game_space);
}
std::string_view trim_unicode(std::string_view text) {
    return trim_end_by(trim_start_by(text, is_unicode_space), is_unicode_space);
}
std::string_view trim_unicode_start(std::string_view text) { return trim_start_by(text, is_unicode_space); }
std::string_view trim_unicode_end(std::string_view text) { return trim_end_by(text, is_unicode_space); }

std::optional<std::int64_t> parse_decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulate negatively so that the minimum fits too.
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, c - '0', &value))
            return std::nullopt;
    }
    if (!negative) {
        if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
        value = -value;
    }
    return value;
}

}  // namespace halvore::formats

namespace halvore::formats {

std::string decode_fixed_name(Bytes field) {
    std::size_t n = 0;
    while (n < field.size() && field[n] != 0) ++n;
    return decode_latin1(field.first(n));
}

}  // namespace halvore::formats
