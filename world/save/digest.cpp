#include "world/save/digest.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "world/save/digest_avx2.hpp"

namespace halvore::world::save {

std::uint64_t hash_block(const std::uint8_t* data, std::size_t size, std::uint64_t seed) {
#if HALVORE_DIGEST_AVX2
    if (__builtin_cpu_supports("avx2")) return hash_block_avx2(data, size, seed);
#endif
    return XXH3_64bits_withSeed(data, size, seed);
}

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
    h_ = hash_block(block_.data(), used_, h_);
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
std::uint64_t BlockFold::value() const { return hash_block(block_.data(), used_, h_); }

void StreamFold::grow(std::size_t more) {
    // Always between two words or texts: the buffer holds a whole piece of the stream.
    if (hash_ && size() != 0) {
        hash_->add(*this);
        handed_ += size();
        at_ = data_.get();
        runs_used_ = 0;
        if (static_cast<std::size_t>(end_ - at_) >= more) return;
    }
    const std::size_t used = size();
    const std::size_t capacity = static_cast<std::size_t>(end_ - data_.get());
    const std::size_t wanted = std::max({used + more, 2 * capacity, std::size_t{1} << 16});
    auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(wanted);
    if (used != 0) std::memcpy(bigger.get(), data_.get(), used);
    data_ = std::move(bigger);
    at_ = data_.get() + used;
    end_ = data_.get() + wanted;
}

void StreamFold::more_runs() {
    const std::size_t room = std::max<std::size_t>(2 * runs_room_, 256);
    auto more = std::make_unique_for_overwrite<Run[]>(room);
    if (runs_used_ != 0) std::memcpy(more.get(), runs_.get(), runs_used_ * sizeof(Run));
    runs_ = std::move(more);
    runs_room_ = room;
}

std::uint8_t* StreamFold::raw(std::uint8_t* at, std::span<const std::uint8_t> data) {
    const auto begin = static_cast<std::size_t>(at - data_.get());
    add_run(begin, begin + data.size());
    std::memcpy(at, data.data(), data.size());
    return at + data.size();
}

// A block ends 4096 bytes after its start, or before the word that would cross that point: texts'
// bytes are cut anywhere, words never. Words lie back to back from the end of the last text (or
// the piece's start), so where one starts follows from the texts alone. A block is hashed only
// once something follows it: the stream's last block, full or not, is the value's.
void StreamHash::add(const StreamFold& piece) {
    const std::uint8_t* data = piece.data();
    const std::size_t size = piece.size();
    const std::span<const StreamFold::Run> runs = piece.runs();
    std::size_t run = 0;
    std::size_t words_from = 0;  // where the words after the last text before `at` began
    std::size_t at = 0;          // the piece's bytes before this are in a block
    while (true) {
        const std::size_t full = at + (kBlock - used_);  // where the block would be full
        if (full >= size) {
            if (size > at) std::memcpy(carry_.data() + used_, data + at, size - at);
            used_ += size - at;
            return;
        }
        while (run < runs.size() && runs[run].end <= full) words_from = runs[run++].end;
        std::size_t cut = full;
        const bool in_text = run < runs.size() && runs[run].begin < full;
        if (!in_text) cut -= (full - words_from) % 8;
        if (used_ == 0) {
            h_ = hash_block(data + at, cut - at, h_);
        } else {
            std::memcpy(carry_.data() + used_, data + at, cut - at);
            h_ = hash_block(carry_.data(), used_ + cut - at, h_);
            used_ = 0;
        }
        at = cut;
    }
}

}  // namespace halvore::world::save
