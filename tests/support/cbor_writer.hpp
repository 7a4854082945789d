#pragma once
// Hand-made CBOR items for the saved-game tests: every head written as the test spells it, also in
// forms our own encoder never makes (long arguments, indefinite lengths, tags, byte strings).
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace halvore::test {

class CborBytes {
public:
    // A head with the argument in its shortest form.
    CborBytes& head(std::uint8_t major, std::uint64_t argument);
    // A head with the argument in 2^k bytes (k = 0..3), for over-long forms.
    CborBytes& head_wide(std::uint8_t major, std::uint64_t argument, int k);
    CborBytes& uint(std::uint64_t v) { return head(0, v); }
    CborBytes& neg(std::uint64_t argument) { return head(1, argument); }  // -1 - argument
    CborBytes& text(std::string_view s);
    CborBytes& bytes(std::initializer_list<std::uint8_t> b);
    CborBytes& bytes(const std::vector<std::uint8_t>& b);
    CborBytes& array(std::uint64_t n) { return head(4, n); }
    CborBytes& map(std::uint64_t n) { return head(5, n); }
    CborBytes& tag(std::uint64_t n) { return head(6, n); }
    CborBytes& indefinite(std::uint8_t major) { return raw({static_cast<std::uint8_t>((major << 5) | 31)}); }
    CborBytes& brk() { return raw({0xFF}); }
    CborBytes& null() { return raw({0xF6}); }
    CborBytes& undefined() { return raw({0xF7}); }
    CborBytes& boolean(bool v) { return raw({static_cast<std::uint8_t>(v ? 0xF5 : 0xF4)}); }
    CborBytes& f16(std::uint16_t bits) { return raw({0xF9, static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)}); }
    CborBytes& f64(double v);
    CborBytes& raw(std::initializer_list<std::uint8_t> b);
    CborBytes& raw(const std::vector<std::uint8_t>& b);

    const std::vector<std::uint8_t>& get() const { return b_; }
    operator const std::vector<std::uint8_t>&() const { return b_; }
    operator std::span<const std::uint8_t>() const { return b_; }

private:
    std::vector<std::uint8_t> b_;
};

}  // namespace halvore::test
