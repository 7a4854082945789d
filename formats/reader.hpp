#pragma once
// What every game-file reader shares: the FormatError value, the bounded little-endian cursor and
// the text operations for the game's single-byte strings.
//
// A reader takes the bytes of one file or archive member and the name it is known by, and gives
// a record or a FormatError. Every read is checked against the bytes that remain before it is
// made (no wrap-around), and the first failure ends the read of the whole file.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/error.hpp"

namespace halvore::formats {

using Bytes = std::span<const std::uint8_t>;

class FormatError {
public:
    struct Message {
        std::string file;
        std::string message;
    };
    struct PastEnd {
        std::string file;
        std::uint64_t offset;
    };
    struct Io {
        std::string file;   // the path as displayed; empty when the maker knew none
        std::string error;  // the platform's own text
    };

    FormatError(Message m) : value_(std::move(m)) {}
    FormatError(PastEnd p) : value_(std::move(p)) {}
    FormatError(Io io) : value_(std::move(io)) {}

    static FormatError make(std::string_view file, std::string_view message) {
        return Message{std::string(file), std::string(message)};
    }
    static FormatError past_end(std::string_view file, std::uint64_t offset) {
        return PastEnd{std::string(file), offset};
    }
    static FormatError io(std::string error) { return Io{{}, std::move(error)}; }
    static FormatError io(std::string file, std::string error) { return Io{std::move(file), std::move(error)}; }

    const std::variant<Message, PastEnd, Io>& value() const { return value_; }
    // "{file}: {message}", "{file}: read past the end at offset {offset}", or "cannot read {file}: "
    // and the I/O text (the I/O text alone when no file is known).
    std::string to_string() const;
    // The same text as a platform::Error, for callers that add their context lines; an I/O error
    // is "cannot read {file}" over the system's text as its cause.
    platform::Error to_error() const;
    operator platform::Error() const { return to_error(); }

    // What was being read when the error was made ("section table", "string block"); empty when
    // the reader named nothing. It is for whoever looks closer (the fuzz harness, a debugger) and
    // never part of the text, which stays the reader's own words.
    const std::string& context() const { return context_; }
    FormatError& in(std::string_view context) {
        context_ = std::string(context);
        return *this;
    }

private:
    std::variant<Message, PastEnd, Io> value_;
    std::string context_;
};

template <class T>
using FormatResult = std::expected<T, FormatError>;

inline std::unexpected<FormatError> format_fail(std::string_view file, std::string_view message) {
    return std::unexpected(FormatError::make(file, message));
}

// Little-endian loads for the cursor's own use, from a place it has checked.
inline std::uint16_t load_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t load_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline float load_f32(const std::uint8_t* p) { return std::bit_cast<float>(load_u32(p)); }
inline glm::vec3 load_vec3(const std::uint8_t* p) { return {load_f32(p), load_f32(p + 4), load_f32(p + 8)}; }

// The one way the readers take anything out of a file's bytes. A cursor reads within its bytes
// (a whole file or member, or one record of it), from `pos` on; every read is checked first and
// a read that does not fit is PastEnd at the offset where it began, leaving `pos` unchanged.
//
// Child cursors bound the pieces of a file: `record` a record or table inside the bytes, read in
// the same offsets, so that its errors name places in the whole file; `member` a file embedded
// in another (an archive member), whose offsets count from its own start.
class ByteCursor {
public:
    ByteCursor(Bytes bytes, std::string_view file, std::uint64_t pos = 0, std::string_view context = {})
        : bytes_(bytes), file_(file), context_(context), pos_(pos) {}

    // The bytes this cursor may read: from the start of the file or member up to its limit.
    Bytes bytes() const { return bytes_; }
    std::string_view file() const { return file_; }
    std::string_view context() const { return context_; }
    std::uint64_t pos() const { return pos_; }
    void seek(std::uint64_t pos) { pos_ = pos; }
    // The offset at which this cursor's bytes end.
    std::uint64_t size() const { return bytes_.size(); }
    // Bytes left after pos (0 when pos lies beyond the end).
    std::uint64_t remaining() const { return pos_ < bytes_.size() ? bytes_.size() - pos_ : 0; }
    bool at_end() const { return pos_ >= bytes_.size(); }
    // Whether n bytes can be read at pos.
    bool fits(std::uint64_t n) const { return pos_ <= bytes_.size() && n <= bytes_.size() - pos_; }
    // Whether count items of item_size bytes each can still be read: the check to make before a
    // count read from the file sizes a container or a loop.
    bool fits(std::uint64_t count, std::uint64_t item_size) const {
        std::uint64_t total;
        return !__builtin_mul_overflow(count, item_size, &total) && fits(total);
    }
    // Whether n bytes can be read at offset.
    bool fits_at(std::uint64_t offset, std::uint64_t n) const {
        return offset <= bytes_.size() && n <= bytes_.size() - offset;
    }
    // Whether the bytes at offset are those of `tag` (false when they do not fit).
    bool tag_at(std::uint64_t offset, std::string_view tag) const;

    // The next `length` bytes as a cursor of their own (fewer when this cursor ends sooner, so a
    // read past it fails where it would fail here), in this cursor's offsets; this cursor moves
    // past them. `context` names what the record holds.
    ByteCursor record(std::uint64_t length, std::string_view context) {
        const std::uint64_t end = fits(length) ? pos_ + length : bytes_.size();
        ByteCursor out(bytes_.first(static_cast<std::size_t>(end)), file_, pos_, context);
        pos_ = std::max(pos_, end);
        return out;
    }
    // The `length` bytes at `offset` (only those inside this cursor) as a cursor whose offsets
    // count from 0 at `offset` and whose errors name `file`. Check fits_at first where a range
    // outside the bytes is an error of its own.
    ByteCursor member(std::uint64_t offset, std::uint64_t length, std::string_view file,
                      std::string_view context) const;

    FormatResult<std::uint8_t> read_u8() {
        if (!fits(1)) return std::unexpected(past_end());
        return bytes_[pos_++];
    }
    FormatResult<std::uint16_t> read_u16() {
        if (!fits(2)) return std::unexpected(past_end());
        const auto v = load_u16(bytes_.data() + pos_);
        pos_ += 2;
        return v;
    }
    FormatResult<std::int16_t> read_i16() {
        HV_TRY_ASSIGN(const std::uint16_t v, read_u16());
        return static_cast<std::int16_t>(v);
    }
    FormatResult<std::uint32_t> read_u32() {
        if (!fits(4)) return std::unexpected(past_end());
        const auto v = load_u32(bytes_.data() + pos_);
        pos_ += 4;
        return v;
    }
    FormatResult<std::int32_t> read_i32() {
        HV_TRY_ASSIGN(const std::uint32_t v, read_u32());
        return static_cast<std::int32_t>(v);
    }
    FormatResult<float> read_f32() {
        HV_TRY_ASSIGN(const std::uint32_t v, read_u32());
        return std::bit_cast<float>(v);
    }
    FormatResult<glm::vec3> read_vec3() {
        if (!fits(12)) return read_vec3_short();
        const std::uint8_t* p = bytes_.data() + pos_;
        pos_ += 12;
        return load_vec3(p);
    }
    // n raw bytes, borrowed.
    FormatResult<Bytes> read_bytes(std::uint64_t n) {
        if (!fits(n)) return std::unexpected(past_end());
        const Bytes out = bytes_.subspan(static_cast<std::size_t>(pos_), static_cast<std::size_t>(n));
        pos_ += n;
        return out;
    }
    // Everything from pos to the end (nothing when pos lies beyond it), borrowed.
    Bytes read_rest();
    // A fixed-width name field: the bytes up to the first NUL, as Latin-1.
    FormatResult<std::string> read_name(std::uint64_t width);
    // out.size() values stored back to back, for T made only of little-endian numbers with no
    // padding between them (u16, f32, glm::vec3, arrays of them): one check and one copy.
    template <class T, std::size_t N>
    FormatResult<void> read_array(std::span<T, N> out) {
        static_assert(std::is_trivially_copyable_v<T> && std::endian::native == std::endian::little);
        if (!fits(out.size(), sizeof(T))) return std::unexpected(past_end());
        if (!out.empty()) std::memcpy(out.data(), bytes_.data() + pos_, out.size_bytes());
        pos_ += out.size_bytes();
        return {};
    }
    FormatResult<void> skip(std::uint64_t n) {
        if (!fits(n)) return std::unexpected(past_end());
        pos_ += n;
        return {};
    }

    // Absolute reads that leave pos alone.
    FormatResult<std::uint16_t> u16_at(std::uint64_t offset) const {
        if (!fits_at(offset, 2)) return std::unexpected(past_end_at(offset));
        return load_u16(bytes_.data() + offset);
    }
    FormatResult<std::uint32_t> u32_at(std::uint64_t offset) const {
        if (!fits_at(offset, 4)) return std::unexpected(past_end_at(offset));
        return load_u32(bytes_.data() + offset);
    }
    // The byte at offset.
    FormatResult<std::uint8_t> u8_at(std::uint64_t offset) const {
        if (!fits_at(offset, 1)) return std::unexpected(past_end_at(offset));
        return bytes_[static_cast<std::size_t>(offset)];
    }

    // Out of line and cold: the reads above stay a compare and a load where they are inlined.
    [[gnu::cold]] FormatError past_end() const;
    [[gnu::cold]] FormatError past_end_at(std::uint64_t offset) const;
    [[gnu::cold]] FormatError error(std::string_view message) const;
    std::unexpected<FormatError> fail(std::string_view message) const { return std::unexpected(error(message)); }

private:
    // Component by component, so that the error names the first that does not fit.
    [[gnu::cold]] FormatResult<glm::vec3> read_vec3_short();

    Bytes bytes_;
    std::string_view file_;
    std::string_view context_;
    std::uint64_t pos_;
};

// The whole file, for the readers that open a file themselves, when it holds at most `cap` bytes
// (each format's own bound, so that a damaged or sparse file cannot take the memory). A failed
// read, a file over the cap included, is FormatError::Io naming the path as displayed; a folder,
// pipe or device in the file's place fails at once.
FormatResult<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path, std::uint64_t cap);
// The cap of the files a few kilobytes long that are read whole: key tables, cfg texts, mission
// descriptions, skies, unit definitions, game-folder notes.
inline constexpr std::uint64_t kMaxSmallFileBytes = 16u << 20;

// Absolute reads without a cursor.
FormatResult<std::uint16_t> read_u16_at(Bytes bytes, std::string_view file, std::uint64_t offset);
FormatResult<std::uint32_t> read_u32_at(Bytes bytes, std::string_view file, std::uint64_t offset);

// Each byte becomes the character of that code point, as UTF-8.
std::string decode_latin1(Bytes bytes);
std::string decode_latin1(std::string_view bytes);
// UTF-8 text as one byte per character, every code point above U+00FF becoming 0xFF.
std::vector<std::uint8_t> encode_latin1_saturated(std::string_view text);
// Trims the code points 0x09-0x0D, 0x1C-0x1F, 0x20, 0x85 and 0xA0 from both ends.
std::string_view trim_space(std::string_view text);
// Unicode white space: the set above plus 0x1680, 0x2000-0x200A, 0x2028, 0x2029, 0x202F, 0x205F
// and 0x3000.
std::string_view trim_unicode(std::string_view text);
std::string_view trim_unicode_start(std::string_view text);
std::string_view trim_unicode_end(std::string_view text);
// An optional '-' and one or more ASCII digits that fit in i64; anything else gives none.
std::optional<std::int64_t> parse_decimal(std::string_view text);

}  // namespace halvore::formats

namespace halvore::formats {

// A fixed-width name field: the bytes up to the first NUL (all of them when there is none),
// decoded as Latin-1.
std::string decode_fixed_name(Bytes field);

}  // namespace halvore::formats
