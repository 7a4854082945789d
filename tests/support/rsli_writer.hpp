#pragma once
// Writes RsLi archives: header, directory scrambled under a chosen shift pair, then the members'
// stored bytes one after another. Members are packed by the writer (LZSS with a greedy matcher,
// raw DEFLATE through zlib) unless their stored bytes are given.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvore::test {

struct RsLiMemberFixture {
    std::string name;
    std::uint32_t method = 0;           // 0 stored, 0x40 LZSS, 0x100 DEFLATE (low 16 bits)
    std::vector<std::uint8_t> data;     // the unpacked bytes
    std::optional<std::vector<std::uint8_t>> stored;  // written as they are instead of packing
    std::optional<std::uint32_t> size;          // overrides the declared unpacked size
    std::optional<std::uint32_t> offset;        // overrides the stored offset
    std::optional<std::uint32_t> packed_size;   // overrides the stored length
};

struct RsLiFixture {
    std::vector<RsLiMemberFixture> members;
    std::uint32_t seed = 0x5A3C;
    std::uint8_t first_shift = 1;
    std::uint8_t second_shift = 2;
    std::uint8_t version = 1;
    std::uint32_t header_word = 0;
    bool abba = true;
    std::optional<std::uint16_t> count;        // overrides the entry count at 4
    std::optional<std::uint16_t> count_again;  // overrides the count at 6
};

std::vector<std::uint8_t> write_rsli(const RsLiFixture& spec);
// The game's LZSS: flag bytes read from bit 0, a set bit a plain byte, a clear bit a 12-bit ring
// position and a length of 3 to 18 in two bytes; the 4096-byte ring starts as spaces at 4078.
std::vector<std::uint8_t> lzss_pack(const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> deflate_raw(const std::vector<std::uint8_t>& data);
// A raw DEFLATE stream of one fixed-code block: a zero byte, then `matches` copies of 258 bytes
// at distance 1 (13 bits each, so about 160 bytes out per byte in), then the end of the block.
std::vector<std::uint8_t> deflate_zero_run(std::uint64_t matches);

}  // namespace halvore::test
