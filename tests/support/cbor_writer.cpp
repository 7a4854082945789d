/*
 * Appends CBOR items to one byte vector in call order, with arguments and floats in big-endian
 * order. Array and map counts are not checked against the items that follow, so a test can also
 * spell broken input.
 */
#include "tests/support/cbor_writer.hpp"

#include <bit>

namespace halvore::test {

CborBytes& CborBytes::head(std::uint8_t major, std::uint64_t a) {
    if (a < 24) {
        b_.push_back(static_cast<std::uint8_t>((major << 5) | a));
        return *this;
    }
    // k is the exponent of the argument's byte count: 255 gives 0 (one byte), 256 gives 1 (two
    // bytes).
    const int k = a <= 0xFF ? 0 : a <= 0xFFFF ? 1 : a <= 0xFFFFFFFFull ? 2 : 3;
    return head_wide(major, a, k);
}

CborBytes& CborBytes::head_wide(std::uint8_t major, std::uint64_t a, int k) {
    // Low bits 24 to 27 announce 1, 2, 4 or 8 argument bytes: head_wide(0, 5, 1) gives 0x19 0x00
    // 0x05.
    b_.push_back(static_cast<std::uint8_t>((major << 5) | (24 + k)));
    const int n = 1 << k;
    for (int i = n - 1; i >= 0; --i) b_.push_back(static_cast<std::uint8_t>(a >> (8 * i)));
    return *this;
}

CborBytes& CborBytes::text(std::string_view s) {
    head(3, s.size());
    b_.insert(b_.end(), s.begin(), s.end());
    return *this;
}

CborBytes& CborBytes::bytes(std::initializer_list<std::uint8_t> b) {
    head(2, b.size());
    b_.insert(b_.end(), b.begin(), b.end());
    return *this;
}

CborBytes& CborBytes::bytes(const std::vector<std::uint8_t>& b) {
    head(2, b.size());
    b_.insert(b_.end(), b.begin(), b.end());
    return *this;
}

CborBytes& CborBytes::f64(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    b_.push_back(0xFB);
    for (int i = 7; i >= 0; --i) b_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return *this;
}

CborBytes& CborBytes::raw(std::initializer_list<std::uint8_t> b) {
    b_.insert(b_.end(), b.begin(), b.end());
    return *this;
}

CborBytes& CborBytes::raw(const std::vector<std::uint8_t>& b) {
    b_.insert(b_.end(), b.begin(), b.end());
    return *this;
}

}  // namespace halvore::test
