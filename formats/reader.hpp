#pragma once
// What every game-file reader shares: the FormatError value, the bounded little-endian cursor and
// the text operations for the game's single-byte strings.
//
// A reader takes the bytes of one file or archive member and the name it is known by, and gives
// a record or a FormatError. Every read is checked against the bytes that remain before it is
// made (no wrap-around), and the first failure ends the read of the whole file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
    static FormatError io(std::string error) { return Io{std::move(error)}; }

    const std::variant<Message, PastEnd, Io>& value() const { return value_; }
    // "{file}: {message}", "{file}: read past the end at offset {offset}", or the I/O text.
    std::string to_string() const;
    // The same text as a platform::Error, for callers that add their context lines.
    platform::Error to_error() const { return platform::Error(to_string()); }
    operator platform::Error() const { return to_error(); }

private:
    std::variant<Message, PastEnd, Io> value_;
};

template <class T>
using FormatResult = std::expected<T, FormatError>;

inline std::unexpected<FormatError> format_fail(std::string_view file, std::string_view message) {
    return std::unexpected(FormatError::make(file, message));
}

class ByteCursor {
public:
    ByteCursor(Bytes bytes, std::string_view file, std::uint64_t pos = 0)
        : bytes_(bytes), file_(file), pos_(pos) {}

    Bytes bytes() const { return bytes_; }
    std::string_view file() const { return file_; }
    std::uint64_t pos() const { return pos_; }
    void seek(std::uint64_t pos) { pos_ = pos; }
    std::uint64_t size() const { return bytes_.size(); }
    // Bytes left after pos (0 when pos lies beyond the end).
    std::uint64_t remaining() const { return pos_ < bytes_.size() ? bytes_.size() - pos_ : 0; }
    bool at_end() const { return pos_ >= bytes_.size(); }
    // Whether n bytes can be read at pos.
    bool fits(std::uint64_t n) const { return pos_ <= bytes_.size() && n <= bytes_.size() - pos_; }
    // Whether count items of item_size bytes each can still be read: the check to make before a
    // count read from the file sizes a container or a loop.
    bool fits(std::uint64_t count, std::uint64_t item_size) const;

    FormatResult<std::uint8_t> read_u8();
    FormatResult<std::uint16_t> read_u16();
    FormatResult<std::uint32_t> read_u32();
    FormatResult<std::int32_t> read_i32();
    FormatResult<float> read_f32();
    FormatResult<glm::vec3> read_vec3();
    // n raw bytes, borrowed.
    FormatResult<Bytes> read_bytes(std::uint64_t n);
    FormatResult<void> skip(std::uint64_t n);

    FormatError past_end() const { return FormatError::past_end(file_, pos_); }
    FormatError error(std::string_view message) const { return FormatError::make(file_, message); }

private:
    Bytes bytes_;
    std::string_view file_;
    std::uint64_t pos_;
};

// The whole file, for the readers that open a file themselves; a failed read is FormatError::Io
// with the platform's own text.
FormatResult<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);

// Absolute reads without a cursor.
FormatResult<std::uint16_t> read_u16_at(Bytes bytes, std::string_view file, std::uint64_t offset);
FormatResult<std::uint32_t> read_u32_at(Bytes bytes, std::string_view file, std::uint64_t offset);

// Little-endian loads from a place already checked to hold the bytes.
inline std::uint16_t load_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t load_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
float load_f32(const std::uint8_t* p);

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
