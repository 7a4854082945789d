/*
 * Packs members, lays out a 32-byte header, a directory of 32-byte entries and the packed bytes,
 * and scrambles the directory last. Packing comes first because the entries need the packed sizes
 * and offsets. Overrides in the fixture change just the declared numbers, not the layout, which
 * lets a test write an archive that contradicts itself. The compressors can also be called on
 * their own.
 */
#include "tests/support/rsli_writer.hpp"

#include <stdexcept>

#include <zlib.h>

#include "tests/support/byte_writer.hpp"

namespace halvore::test {
namespace {

void scramble(std::vector<std::uint8_t>& dir, std::uint32_t seed, unsigned s1, unsigned s2) {
    // The low two seed bytes start a running key that carries on across entries. Seed 0x5A3C with
    // shifts 1 and 2 gives l = 0x78 ^ 0x5A = 0x22, then h = 0x16 ^ 0x22 = 0x34, so the first byte
    // is XORed with 0x22 and the next with 0x70. h must use the new l. Running it twice restores
    // the input.
    auto l = static_cast<std::uint8_t>(seed & 0xFF), h = static_cast<std::uint8_t>((seed >> 8) & 0xFF);
    for (auto& b : dir) {
        l = static_cast<std::uint8_t>((l << s1) ^ h);
        h = static_cast<std::uint8_t>((h >> s2) ^ l);
        b ^= l;
    }
}

std::vector<std::uint8_t> pack(const RsLiMemberFixture& m) {
    if (m.stored) return *m.stored;
    switch (m.method & 0xFFFF) {
        case 0x40: return lzss_pack(m.data);
        case 0x100: return deflate_raw(m.data);
        // Other method numbers pass the data through, so a test can declare one that has no
        // packer.
        default: return m.data;
    }
}

}  // namespace

std::vector<std::uint8_t> lzss_pack(const std::vector<std::uint8_t>& data) {
    // Mirror the reader's ring so that references name ring positions.
    std::vector<std::uint8_t> ring(4096, 0x20);
    std::size_t write = 4078;
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    while (i < data.size()) {
        // The flag byte is reserved ahead of its eight items and filled as they come; an index
        // survives the vector's growth, a pointer would not.
        const std::size_t flag_at = out.size();
        out.push_back(0);
        for (int bit = 0; bit < 8 && i < data.size(); ++bit) {
            // Longest match starting at a ring position whose bytes (copied one at a time) equal
            // the data ahead.
            std::size_t best_len = 0, best_pos = 0;
            for (std::size_t pos = 0; pos < 4096; ++pos) {
                std::size_t len = 0;
                while (len < 18 && i + len < data.size()) {
                    // A copy may read bytes it has itself just written into the ring.
                    const std::size_t p = (pos + len) & 4095, ahead = (p - write) & 4095;
                    // `ahead` is how far p lies past the write position. Below len, the copy has
                    // already overwritten that ring byte with data[i + ahead]. So after one "a", a
                    // single reference can repeat it up to 18 times.
                    const std::uint8_t b = ahead < len ? data[i + ahead] : ring[p];
                    if (b != data[i + len]) break;
                    ++len;
                }
                if (len > best_len) best_len = len, best_pos = pos;
                if (best_len == 18) break;
            }
            std::size_t take = 1;
            // A reference costs two bytes, so shorter matches go out as plain bytes. Position
            // 0xFEE with length 5 becomes 0xEE, 0xF2: low position byte, then the high four bits
            // beside length - 3.
            if (best_len >= 3) {
                out.push_back(static_cast<std::uint8_t>(best_pos & 0xFF));
                out.push_back(static_cast<std::uint8_t>(((best_pos >> 4) & 0xF0) | (best_len - 3)));
                take = best_len;
            } else {
                out[flag_at] |= static_cast<std::uint8_t>(1u << bit);
                out.push_back(data[i]);
            }
            for (std::size_t k = 0; k < take; ++k) {
                ring[write] = data[i + k];
                write = (write + 1) & 4095;
            }
            i += take;
        }
    }
    return out;
}

std::vector<std::uint8_t> deflate_raw(const std::vector<std::uint8_t>& data) {
    z_stream z{};
    // Negative window bits make zlib leave out its header and checksum. With room for deflateBound
    // bytes, one Z_FINISH call is enough.
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
    std::vector<std::uint8_t> out(deflateBound(&z, data.size()));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<std::uint8_t> deflate_zero_run(std::uint64_t matches) {
    std::vector<std::uint8_t> out;
    std::uint64_t acc = 0;
    unsigned bits = 0;
    auto put = [&](std::uint32_t value, unsigned count) {  // least significant bit first
        acc |= std::uint64_t{value} << bits;
        bits += count;
        for (; bits >= 8; bits -= 8, acc >>= 8) out.push_back(static_cast<std::uint8_t>(acc));
    };
    auto code = [&](std::uint32_t value, unsigned count) {  // Huffman codes go most significant bit first
        std::uint32_t reversed = 0;
        // Reverses the code, since put sends the lowest bit first: 0xC5 goes in as 0xA3.
        for (unsigned i = 0; i < count; ++i) reversed |= ((value >> i) & 1u) << (count - 1 - i);
        put(reversed, count);
    };
    put(1, 1);              // the final block
    put(1, 2);              // fixed codes
    code(0x30, 8);          // literal 0
    for (std::uint64_t i = 0; i < matches; ++i) {
        code(0xC5, 8);      // length 258 (code 285)
        code(0, 5);         // distance 1
    }
    code(0, 7);             // end of block
    // The last partial byte is padded with zero bits. Two matches make 3 + 8 + 26 + 7 = 44 bits,
    // so 6 bytes that unpack to 517 zeros.
    if (bits > 0) out.push_back(static_cast<std::uint8_t>(acc));
    return out;
}

std::vector<std::uint8_t> write_rsli(const RsLiFixture& spec) {
    const auto count = static_cast<std::uint16_t>(spec.members.size());
    std::vector<std::vector<std::uint8_t>> packed;
    for (const auto& m : spec.members) packed.push_back(pack(m));

    ByteWriter w;
    // Overriding `count` alone changes both count fields; count_again is for making them differ.
    w.raw("VQ").u8(0).u8(spec.version).u16(spec.count.value_or(count)).u16(spec.count_again.value_or(spec.count.value_or(count)));
    w.zeros(6).u16(spec.abba ? 0xABBA : 0).u32(spec.header_word).u32(spec.seed).zeros(8);

    ByteWriter dir;
    // Uses the real member count, not the override: with two members the data starts at 96.
    std::uint32_t offset = 32 + 32u * count;
    for (std::size_t i = 0; i < spec.members.size(); ++i) {
        const auto& m = spec.members[i];
        dir.name(m.name, 12).u32(0).u32(m.method);
        dir.u32(m.size.value_or(static_cast<std::uint32_t>(m.data.size())));
        dir.u32(m.offset.value_or(offset));
        dir.u32(m.packed_size.value_or(static_cast<std::uint32_t>(packed[i].size())));
        offset += static_cast<std::uint32_t>(packed[i].size());
    }
    scramble(dir.bytes(), spec.seed, spec.first_shift, spec.second_shift);
    w.raw(dir.bytes());
    for (const auto& p : packed) w.raw(p);
    return w.take();
}

}  // namespace halvore::test
