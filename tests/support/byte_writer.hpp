#pragma once
// Little-endian byte building for the fixture writers.
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

namespace halvore::test {

class ByteWriter {
public:
    // Starting with room spares g++ 12 at -O2 a false "writing into a region of size 0" on the first
    // byte pushed after an empty insert.
    ByteWriter() { bytes_.reserve(64); }
    ByteWriter& u8(std::uint8_t v) { bytes_.push_back(v); return *this; }
    ByteWriter& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8)); }
    ByteWriter& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    ByteWriter& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16)); }
    ByteWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    ByteWriter& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
    ByteWriter& vec3(float x, float y, float z) { return f32(x).f32(y).f32(z); }
    // Raw bytes of the text as they stand (callers pass Latin-1 bytes where that matters).
    ByteWriter& raw(std::string_view text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    ByteWriter& raw(const std::vector<std::uint8_t>& bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    ByteWriter& zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); return *this; }
    ByteWriter& fill(std::size_t n, std::uint8_t v) { bytes_.insert(bytes_.end(), n, v); return *this; }
    // `text` cut or NUL-padded to exactly `width` bytes.
    ByteWriter& name(std::string_view text, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) u8(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
        return *this;
    }
    // Writes a u32 over four bytes already written.
    ByteWriter& patch_u32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        return *this;
    }

    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace halvore::test
