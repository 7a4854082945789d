#include "formats/rsli.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <zlib.h>

#include "platform/text.hpp"

namespace halvore::formats {
namespace {

constexpr std::size_t header_size = 32;
constexpr std::size_t entry_size = 32;

std::vector<RsLiEntry> parse_directory(Bytes plain) {
    std::vector<RsLiEntry> entries;
    entries.reserve(plain.size() / entry_size);
    for (std::size_t at = 0; at + entry_size <= plain.size(); at += entry_size) {
        const std::uint8_t* e = plain.data() + at;
        entries.push_back({decode_fixed_name(plain.subspan(at, 12)), load_u32(e + 16), load_u32(e + 20),
                           load_u32(e + 24), load_u32(e + 28)});
    }
    return entries;
}

// A directory read under the right pair names its members in printable ASCII and keeps every
// stored range inside the file; a wrong pair turns names and offsets into noise. A file cut short
// keeps its names but loses ranges, so names alone are the second test.
bool names_are_printable(Bytes plain) {
    bool any = false;
    for (std::size_t at = 0; at + entry_size <= plain.size(); at += entry_size) {
        const std::uint8_t* e = plain.data() + at;
        any = any || e[0] != 0;
        for (std::size_t i = 0; i < 12 && e[i] != 0; ++i)
            if (e[i] < 32 || e[i] > 126) return false;
    }
    return any || plain.empty();
}

bool ranges_are_inside(Bytes plain, std::uint64_t file_size) {
    for (std::size_t at = 0; at + entry_size <= plain.size(); at += entry_size) {
        const std::uint8_t* e = plain.data() + at;
        const std::uint64_t offset = load_u32(e + 24), packed = load_u32(e + 28);
        if (offset > file_size || packed > file_size - offset) return false;
    }
    return true;
}

struct Header {
    std::uint16_t count;
    bool abba;
    std::uint32_t header_word;
    std::uint32_t seed;
};

FormatResult<Header> read_header(Bytes bytes, std::string_view file) {
    if (bytes.size() < header_size || bytes[0] != 'V' || bytes[1] != 'Q') return format_fail(file, "not an RsLi archive");
    if (bytes[3] != 1) return format_fail(file, fmt::format("version {}, expected {}", bytes[3], 1));
    const std::uint16_t count = load_u16(bytes.data() + 4), again = load_u16(bytes.data() + 6);
    if (count >= 0x8000 || count != again) return format_fail(file, fmt::format("entry count {} / {}", count, again));
    if (std::uint64_t{entry_size} * count + header_size > bytes.size())
        return format_fail(file, fmt::format("{} entries do not fit", count));
    return Header{count, load_u16(bytes.data() + 14) == 0xABBA, load_u32(bytes.data() + 16), load_u32(bytes.data() + 20)};
}

RsLi make_archive(std::vector<std::uint8_t> bytes, std::string file, const Header& h, Bytes plain, RsLiShifts shifts) {
    RsLi out;
    out.entries = parse_directory(plain);
    out.bytes = std::move(bytes);
    out.file = std::move(file);
    out.header_word = h.header_word;
    out.seed = h.seed;
    out.abba_flag = h.abba;
    out.shifts = shifts;
    return out;
}

// Raw DEFLATE into at most `size` bytes. Output beyond that is counted, not kept, so that the
// length error can say how long the member really unpacks.
FormatResult<std::vector<std::uint8_t>> inflate_member(Bytes packed, std::uint32_t size, const RsLi& archive,
                                                       const RsLiEntry& entry) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return format_fail(archive.file, fmt::format("{} does not inflate: {}", entry.name, "no memory"));
    std::vector<std::uint8_t> out;
    out.reserve(std::min<std::size_t>(size, packed.size() * std::size_t{4} + 64));
    std::array<std::uint8_t, 65536> chunk;
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    std::uint64_t extra = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = chunk.data();
        z.avail_out = static_cast<uInt>(chunk.size());
        rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = chunk.size() - z.avail_out;
        const std::size_t keep = std::min<std::size_t>(produced, size - out.size());
        out.insert(out.end(), chunk.begin(), chunk.begin() + keep);
        extra += produced - keep;
        if (rc == Z_BUF_ERROR && z.avail_in == 0) rc = Z_DATA_ERROR;  // the stream ends unfinished
        else if (rc == Z_OK && produced == 0 && z.avail_in == 0) rc = Z_DATA_ERROR;
    }
    std::string message = z.msg ? z.msg : (rc == Z_DATA_ERROR ? "unexpected end of stream" : "");
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        return format_fail(archive.file, fmt::format("{} does not inflate: {}", entry.name,
                                                     message.empty() ? fmt::format("error {}", rc) : message));
    if (extra > 0)
        return format_fail(archive.file, fmt::format("{} unpacked to {} bytes, not the {} it declares", entry.name,
                                                     out.size() + extra, size));
    return out;
}

}  // namespace

std::vector<std::uint8_t> descramble_rsli_directory(Bytes scrambled, std::uint16_t seed, RsLiShifts shifts) {
    std::uint8_t l = static_cast<std::uint8_t>(seed & 0xFF), h = static_cast<std::uint8_t>(seed >> 8);
    const unsigned s1 = shifts.first & 7, s2 = shifts.second & 7;
    std::vector<std::uint8_t> out(scrambled.size());
    for (std::size_t i = 0; i < scrambled.size(); ++i) {
        l = static_cast<std::uint8_t>((l << s1) ^ h);
        h = static_cast<std::uint8_t>((h >> s2) ^ l);
        out[i] = scrambled[i] ^ l;
    }
    return out;
}

FormatResult<RsLi> open_rsli_archive(const std::filesystem::path& path) {
    HV_TRY_ASSIGN(auto bytes, read_whole_file(path));
    return read_rsli_archive(std::move(bytes), path.string());
}

FormatResult<RsLi> read_rsli_archive(std::vector<std::uint8_t> bytes, std::string file, RsLiShifts shifts) {
    HV_TRY_ASSIGN(const Header h, read_header(bytes, file));
    const auto plain =
        descramble_rsli_directory(Bytes(bytes).subspan(header_size, entry_size * h.count), h.seed & 0xFFFF, shifts);
    return make_archive(std::move(bytes), std::move(file), h, plain, shifts);
}

FormatResult<RsLi> read_rsli_archive(std::vector<std::uint8_t> bytes, std::string file) {
    HV_TRY_ASSIGN(const Header h, read_header(bytes, file));
    const Bytes scrambled = Bytes(bytes).subspan(header_size, entry_size * h.count);
    std::vector<RsLiShifts> order{default_rsli_shifts};
    for (std::uint8_t a = 0; a < 8; ++a)
        for (std::uint8_t b = 0; b < 8; ++b)
            if (RsLiShifts{a, b} != default_rsli_shifts) order.push_back({a, b});
    std::optional<RsLiShifts> names_only;
    for (const RsLiShifts shifts : order) {
        const auto plain = descramble_rsli_directory(scrambled, h.seed & 0xFFFF, shifts);
        if (!names_are_printable(plain)) continue;
        if (ranges_are_inside(plain, bytes.size()))
            return make_archive(std::move(bytes), std::move(file), h, plain, shifts);
        if (!names_only) names_only = shifts;
    }
    if (names_only) {
        const auto plain = descramble_rsli_directory(scrambled, h.seed & 0xFFFF, *names_only);
        return make_archive(std::move(bytes), std::move(file), h, plain, *names_only);
    }
    return format_fail(file, "directory reads as noise under every descrambling");
}

const RsLiEntry* find_rsli_entry(const RsLi& archive, std::string_view name) {
    for (const auto& e : archive.entries)
        if (platform::ascii_iequals(e.name, name)) return &e;
    return nullptr;
}

FormatResult<std::vector<std::uint8_t>> rsli_member_by_name(const RsLi& archive, std::string_view name) {
    const RsLiEntry* entry = find_rsli_entry(archive, name);
    if (!entry) return format_fail(archive.file, fmt::format("no member named {}", name));
    return read_rsli_member(archive, *entry);
}

FormatResult<std::vector<std::uint8_t>> read_rsli_member(const RsLi& archive, const RsLiEntry& entry) {
    const std::uint64_t length = archive.bytes.size();
    const std::uint64_t start = std::min<std::uint64_t>(entry.offset, length);
    const std::uint64_t end = std::min<std::uint64_t>(start + entry.packed_size, length);
    if (start == end) return format_fail(archive.file, fmt::format("{} is outside the file", entry.name));
    const Bytes range = Bytes(archive.bytes).subspan(start, end - start);
    const std::uint16_t method = entry.method & 0xFFFF;
    if (method != 0 && method != 0x40 && method != 0x100)
        return format_fail(archive.file,
                           fmt::format("{} uses storage {:#x}, which is not implemented", entry.name, method));
    if (entry.size > max_rsli_member_size)
        return format_fail(archive.file, fmt::format("{} declares {} bytes, more than the {} a member may hold",
                                                     entry.name, entry.size, max_rsli_member_size));
    std::vector<std::uint8_t> out;
    if (method == 0) {
        out.assign(range.begin(), range.begin() + std::min<std::uint64_t>(entry.size, range.size()));
    } else if (method == 0x40) {
        out = lzss_unpack(range, entry.size);
    } else {
        HV_TRY_ASSIGN(out, inflate_member(range, entry.size, archive, entry));
    }
    if (out.size() != entry.size)
        return format_fail(archive.file, fmt::format("{} unpacked to {} bytes, not the {} it declares", entry.name,
                                                     out.size(), entry.size));
    return out;
}

std::vector<std::uint8_t> lzss_unpack(Bytes packed, std::uint32_t size) {
    std::array<std::uint8_t, 4096> ring;
    ring.fill(0x20);
    std::size_t write = 4078;
    std::vector<std::uint8_t> out;
    // Each input byte yields at most 18 / 2 output bytes; reserve no more than the input can give.
    out.reserve(std::min<std::uint64_t>(size, packed.size() * std::uint64_t{9} + 18));
    std::size_t in = 0;
    unsigned flags = 0, flag_bits = 0;
    while (out.size() < size) {
        if (flag_bits == 0) {
            if (in >= packed.size()) break;
            flags = packed[in++];
            flag_bits = 8;
        }
        const bool plain = flags & 1;
        flags >>= 1;
        --flag_bits;
        if (plain) {
            if (in >= packed.size()) break;
            const std::uint8_t b = packed[in++];
            out.push_back(b);
            ring[write] = b;
            write = (write + 1) & 4095;
        } else {
            if (packed.size() - in < 2) break;
            const std::uint8_t b0 = packed[in], b1 = packed[in + 1];
            in += 2;
            std::size_t pos = b0 | ((b1 & 0xF0u) << 4);
            const unsigned length = (b1 & 0x0F) + 3;
            for (unsigned k = 0; k < length && out.size() < size; ++k) {
                const std::uint8_t b = ring[pos];
                ring[write] = b;
                out.push_back(b);
                pos = (pos + 1) & 4095;
                write = (write + 1) & 4095;
            }
        }
    }
    return out;
}

}  // namespace halvore::formats
