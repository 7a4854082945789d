/*
 * Provides the shared parts of binary file reading: error texts, bounds-checked cursor helpers,
 * and conversion between one-byte characters and UTF-8. Errors raised through a cursor carry its
 * file and context. Name fields pass from read_name through decode_fixed_name to decode_latin1, so
 * they come out as UTF-8, which is also what the trimming helpers step through. Trimming returns
 * views into the caller's text, which must outlive them.
 */
#include "formats/reader.hpp"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <limits>

#include <fmt/format.h>

#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"

namespace halvore::formats {

std::string FormatError::to_string() const {
    // std::visit needs an overload for each alternative of value_, so a new kind of error will not
    // compile until it has its text here.
    struct Visitor {
        std::string operator()(const Message& m) const { return fmt::format("{}: {}", m.file, m.message); }
        std::string operator()(const PastEnd& p) const {
            return fmt::format("{}: read past the end at offset {}", p.file, p.offset);
        }
        std::string operator()(const Io& io) const {
            return io.file.empty() ? io.error : fmt::format("cannot read {}: {}", io.file, io.error);
        }
    };
    return std::visit(Visitor{}, value_);
}

platform::Error FormatError::to_error() const {
    // An Io error that names its file keeps the cause as the error and adds the file as context;
    // the other kinds are flattened into a single message.
    if (const auto* io = std::get_if<Io>(&value_); io && !io->file.empty())
        return platform::Error(io->error).context("cannot read " + io->file);
    return platform::Error(to_string());
}

FormatResult<glm::vec3> ByteCursor::read_vec3_short() {
    // Separate statements fix the order x, y, z; as arguments of one call, the reads could be
    // evaluated in any order.
    HV_TRY_ASSIGN(const float x, read_f32());
    HV_TRY_ASSIGN(const float y, read_f32());
    HV_TRY_ASSIGN(const float z, read_f32());
    return glm::vec3(x, y, z);
}

FormatError ByteCursor::past_end() const { return past_end_at(pos_); }

FormatError ByteCursor::past_end_at(std::uint64_t offset) const {
    auto e = FormatError::past_end(file_, offset);
    e.in(context_);
    return e;
}

FormatError ByteCursor::error(std::string_view message) const {
    auto e = FormatError::make(file_, message);
    e.in(context_);
    return e;
}

ByteCursor ByteCursor::member(std::uint64_t offset, std::uint64_t length, std::string_view file,
                              std::string_view context) const {
    // Clamped, not refused: in 100 bytes, offset 90 with length 20 gives 10 bytes, and offset 200
    // gives an empty cursor. The start is clamped first so that the subtraction below cannot wrap.
    const std::uint64_t start = std::min<std::uint64_t>(offset, bytes_.size());
    const std::uint64_t n = std::min<std::uint64_t>(length, bytes_.size() - start);
    return ByteCursor(bytes_.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(n)), file, 0, context);
}

bool ByteCursor::tag_at(std::uint64_t offset, std::string_view tag) const {
    // The bounds test must come first, as it keeps the iterator arithmetic inside the data.
    return fits_at(offset, tag.size()) && std::equal(tag.begin(), tag.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
}

Bytes ByteCursor::read_rest() {
    if (at_end()) return {};
    // A view of the cursor's own bytes, not a copy; with the position moved to the end, a second
    // call gives nothing.
    const Bytes out = bytes_.subspan(static_cast<std::size_t>(pos_));
    pos_ = bytes_.size();
    return out;
}

FormatResult<std::string> ByteCursor::read_name(std::uint64_t width) {
    // The whole width is consumed even when the name ends early, so the next field starts where it
    // should.
    HV_TRY_ASSIGN(const Bytes field, read_bytes(width));
    return decode_fixed_name(field);
}

FormatResult<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path, std::uint64_t cap) {
    auto bytes = platform::read_file(path, cap);
    if (!bytes) return std::unexpected(FormatError::io(platform::path_display(path), bytes.error().one_line()));
    return std::move(*bytes);
}

FormatResult<std::uint16_t> read_u16_at(Bytes bytes, std::string_view file, std::uint64_t offset) {
    return ByteCursor(bytes, file).u16_at(offset);
}

FormatResult<std::uint32_t> read_u32_at(Bytes bytes, std::string_view file, std::uint64_t offset) {
    return ByteCursor(bytes, file).u32_at(offset);
}

std::string decode_latin1(Bytes bytes) {
    // Most texts are plain ASCII: runs below 0x80 are appended whole, a byte at a time only the rest.
    std::string out;
    // Only a lower estimate, since each byte from 0x80 up becomes two.
    out.reserve(bytes.size());
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const end = p + bytes.size();
    while (p != end) {
        const std::uint8_t* run = p;
        // Eight bytes at a time while none has its top bit set.
        for (std::uint64_t word; end - p >= 8; p += 8) {
            // memcpy reads the word without needing alignment. The mask tests the top bit of each
            // byte, so byte order does not matter; on a hit, the byte loop below finds the exact
            // place.
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080u) break;
        }
        while (p != end && *p < 0x80) ++p;
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        for (; p != end && *p >= 0x80; ++p) {
            // For 0xE9 this gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (*p >> 6));
            out += static_cast<char>(0x80 | (*p & 0x3F));
        }
    }
    return out;
}

std::string decode_latin1(std::string_view bytes) {
    return decode_latin1(Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> encode_latin1_saturated(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = platform::utf8_char_at(text, i);
        // Undoes decode_latin1 for characters up to U+00FF. Higher ones all become 0xFF, so they
        // cannot be told apart afterwards.
        out.push_back(c.code > 0xFF ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(c.code));
        i += c.size;
    }
    return out;
}

namespace {

bool is_game_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0;
}

bool is_unicode_space(char32_t c) {
    // Extends is_game_space, so whatever trim_space removes, the Unicode trims remove too.
    return is_game_space(c) || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

template <class Pred>
std::string_view trim_start_by(std::string_view s, Pred pred) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = platform::utf8_char_at(s, i);
        if (!pred(c.code)) break;
        i += c.size;
    }
    return s.substr(i);
}

template <class Pred>
std::string_view trim_end_by(std::string_view s, Pred pred) {
    // Walk forwards, remembering where the last character that is not space ends.
    std::size_t i = 0, keep = 0;
    // Character sizes are known only from the front, hence no backward walk. For "a b  " keep ends
    // at 3, as the inner space is passed over by the b; text of spaces alone leaves it at 0 and
    // gives an empty view.
    while (i < s.size()) {
        const auto c = platform::utf8_char_at(s, i);
        i += c.size;
        if (!pred(c.code)) keep = i;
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
    // The game's numbers take no '+'.
    if (text.starts_with('+')) return std::nullopt;
    // Spaces are not trimmed here, and a refusal by parse_i64 comes back as no value, without its
    // reason.
    const auto value = platform::parse_i64(text);
    return value ? std::optional(*value) : std::nullopt;
}

}  // namespace halvore::formats

namespace halvore::formats {

std::string decode_fixed_name(Bytes field) {
    // An empty span may hold a null pointer, which memchr must not be given.
    const void* nul = field.empty() ? nullptr : std::memchr(field.data(), 0, field.size());
    // Without a NUL the name fills the whole field; with one, whatever follows it is ignored.
    const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - field.data()) : field.size();
    return decode_latin1(field.first(n));
}

}  // namespace halvore::formats
