#include "world/save/digest.hpp"

#include <algorithm>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace halvore::world::save {

// Eight bytes a word, little-endian, the last word padded with zeros; the length first, so two
// texts side by side cannot fold as one.
void DigestFold::bytes(std::span<const std::uint8_t> data) {
    word(data.size());
    std::size_t i = 0;
    for (; i + 8 <= data.size(); i += 8) {
        std::uint64_t w = 0;
        for (std::size_t k = 0; k < 8; ++k) w |= static_cast<std::uint64_t>(data[i + k]) << (8 * k);
        word(w);
    }
    if (i < data.size()) {
        std::uint64_t w = 0;
        for (std::size_t k = 0; i + k < data.size(); ++k) w |= static_cast<std::uint64_t>(data[i + k]) << (8 * k);
        word(w);
    }
}

// Each full block is hashed with the hash so far as its seed.
void BlockFold::flush() {
    h_ = XXH3_64bits_withSeed(block_.data(), used_, h_);
    used_ = 0;
}

void BlockFold::words(const std::uint64_t* w, std::size_t n) {
    while (n > 0) {
        if (used_ + 8 > kBlock) flush();
        const std::size_t k = std::min(n, (kBlock - used_) / 8);
        std::memcpy(block_.data() + used_, w, k * 8);
        used_ += k * 8;
        w += k;
        n -= k;
    }
}

// The same words and bytes as the short case, across as many blocks as they reach.
void BlockFold::bytes_across(std::span<const std::uint8_t> data) {
    word(data.size());
    while (!data.empty()) {
        if (used_ == kBlock) flush();
        const std::size_t n = std::min(data.size(), kBlock - used_);
        std::memcpy(block_.data() + used_, data.data(), n);
        used_ += n;
        data = data.subspan(n);
    }
}

// The last block, full or not (or empty), hashed the same way.
std::uint64_t BlockFold::value() const { return XXH3_64bits_withSeed(block_.data(), used_, h_); }

}  // namespace halvore::world::save
