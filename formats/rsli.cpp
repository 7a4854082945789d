#include "formats/rsli.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <zlib.h>

#include "platform/desktop.hpp"
#include "platform/text.hpp"

namespace halvore::formats {
namespace {

constexpr std::size_t header_size = 32;
constexpr std::size_t entry_size = 32;

std::vector<RsLiEntry> parse_directory(Bytes plain, std::string_view file) {
    ByteCursor c(plain, file, 0, "directory");
    std::vector<RsLiEntry> entries;
    entries.reserve(plain.size() / entry_size);
    while (c.fits(entry_size)) {
        ByteCursor e = c.record(entry_size, "directory entry");
        RsLiEntry entry;
        entry.name = e.read_name(12).value();
        e.seek(e.pos() + 4);
        // The record holds all 32 bytes, so these reads cannot fail.
        entry.method = e.read_u32().value();
        entry.size = e.read_u32().value();
        entry.offset = e.read_u32().value();
        entry.packed_size = e.read_u32().value();
        entries.push_back(std::move(entry));
    }
    return entries;
}

// A directory read under the right pair names its members in printable ASCII and keeps every
// stored range inside the file; a wrong pair turns names and offsets into noise. A file cut short
// keeps its names but loses ranges, so names alone are the second test.
bool names_are_printable(const std::vector<RsLiEntry>& entries) {
    bool any = false;
    for (const auto& e : entries) {
        any = any || !e.name.empty();
        for (const char ch : e.name)
            if (ch < 32 || ch > 126) return false;
    }
    return any || entries.empty();
}

bool ranges_are_inside(const std::vector<RsLiEntry>& entries, std::uint64_t file_size) {
    for (const auto& e : entries)
        if (e.offset > file_size || e.packed_size > file_size - e.offset) return false;
    return true;
}

struct Header {
    std::uint16_t count;
    bool abba;
    std::uint32_t header_word;
    std::uint32_t seed;
};

FormatResult<Header> read_header(Bytes bytes, std::string_view file) {
    const ByteCursor c(bytes, file, 0, "header");
    if (!c.fits_at(0, header_size) || !c.tag_at(0, "VQ")) return c.fail("not an RsLi archive");
    // The header's 32 bytes are there, so these reads cannot fail.
    const std::uint8_t version = c.u8_at(3).value();
    if (version != 1) return c.fail(fmt::format("version {}, expected {}", version, 1));
    const std::uint16_t count = c.u16_at(4).value(), again = c.u16_at(6).value();
    if (count >= 0x8000 || count != again) return c.fail(fmt::format("entry count {} / {}", count, again));
    if (std::uint64_t{entry_size} * count + header_size > bytes.size())
        return c.fail(fmt::format("{} entries do not fit", count));
    return Header{count, c.u16_at(14).value() == 0xABBA, c.u32_at(16).value(), c.u32_at(20).value()};
}

RsLi make_archive(std::vector<std::uint8_t> bytes, std::string file, const Header& h, std::vector<RsLiEntry> entries,
                  RsLiShifts shifts) {
    RsLi out;
    out.entries = std::move(entries);
    out.bytes = std::move(bytes);
    out.file = std::move(file);
    out.header_word = h.header_word;
    out.seed = h.seed;
    out.abba_flag = h.abba;
    out.shifts = shifts;
    return out;
}

std::unexpected<FormatError> unpacked_to(const RsLi& archive, const RsLiEntry& entry, std::uint64_t length) {
    return format_fail(archive.file, fmt::format("{} unpacked to {} bytes, not the {} it declares", entry.name, length,
                                                 entry.size));
}

// A member that would unpack to more than `bound` bytes: the cap's own text where the size it
// declares is over the cap, otherwise the length error with the bound in place of the length
// that was never counted to its end.
std::unexpected<FormatError> beyond(const RsLi& archive, const RsLiEntry& entry, std::uint64_t bound) {
    if (entry.size > max_rsli_member_size)
        return format_fail(archive.file, fmt::format("{} declares {} bytes, more than the {} a member may hold",
                                                     entry.name, entry.size, max_rsli_member_size));
    return format_fail(archive.file, fmt::format("{} unpacked to more than {} bytes, not the {} it declares",
                                                 entry.name, bound, entry.size));
}

std::unexpected<FormatError> beyond_cap(const RsLi& archive, const RsLiEntry& entry) {
    return beyond(archive, entry, max_rsli_member_size);
}

// Raw DEFLATE, keeping at most the declared size (or the member cap, when less). The stream stops
// as soon as it passes that size: a short stream that would unpack to hundreds of megabytes costs
// no more than the member it claims to be.
FormatResult<std::vector<std::uint8_t>> inflate_member(Bytes packed, const RsLi& archive, const RsLiEntry& entry) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return format_fail(archive.file, fmt::format("{} does not inflate: {}", entry.name, "no memory"));
    const std::uint64_t keep = std::min<std::uint64_t>(entry.size, max_rsli_member_size);
    std::vector<std::uint8_t> out;
    // Grown as the stream produces, never ahead of what the input can give.
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(keep, packed.size() * std::uint64_t{4} + 64)));
    std::uint8_t past_end = 0;  // one byte beyond the kept size tells that the stream goes on
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    std::uint64_t total = 0;
    int rc = Z_OK;
    while (rc == Z_OK && total <= keep) {
        std::uint8_t* window;
        std::size_t room;
        if (total < keep) {
            if (total == out.size()) out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(keep, 2 * out.size() + 65536)));
            window = out.data() + total;
            room = out.size() - static_cast<std::size_t>(total);
        } else {
            window = &past_end;
            room = 1;
        }
        z.next_out = window;
        z.avail_out = static_cast<uInt>(room);
        rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = room - z.avail_out;
        total += produced;
        if (rc == Z_BUF_ERROR && z.avail_in == 0) rc = Z_DATA_ERROR;  // the stream ends unfinished
        else if (rc == Z_OK && produced == 0 && z.avail_in == 0) rc = Z_DATA_ERROR;
    }
    std::string message = z.msg ? z.msg : (rc == Z_DATA_ERROR ? "unexpected end of stream" : "");
    inflateEnd(&z);
    if (total > keep) return beyond(archive, entry, keep);
    if (rc != Z_STREAM_END)
        return format_fail(archive.file, fmt::format("{} does not inflate: {}", entry.name,
                                                     message.empty() ? fmt::format("error {}", rc) : message));
    if (total != entry.size) return unpacked_to(archive, entry, total);
    out.resize(static_cast<std::size_t>(total));
    return out;
}

}  // namespace

std::vector<std::uint8_t> descramble_rsli_directory(Bytes scrambled, std::uint16_t seed, RsLiShifts shifts) {
    std::uint8_t l = static_cast<std::uint8_t>(seed & 0xFF), h = static_cast<std::uint8_t>(seed >> 8);
    const unsigned s1 = shifts.first & 7, s2 = shifts.second & 7;
    ByteCursor in(scrambled, "directory");
    std::vector<std::uint8_t> out(scrambled.size());
    for (auto& plain : out) {
        l = static_cast<std::uint8_t>((l << s1) ^ h);
        h = static_cast<std::uint8_t>((h >> s2) ^ l);
        plain = in.read_u8().value() ^ l;  // one read per byte of out, so it cannot fail
    }
    return out;
}

FormatResult<RsLi> open_rsli_archive(const std::filesystem::path& path) {
    HV_TRY_ASSIGN(auto bytes, read_whole_file(path, kMaxRsliBytes));
    return read_rsli_archive(std::move(bytes), platform::path_display(path));
}

FormatResult<RsLi> read_rsli_archive(std::vector<std::uint8_t> bytes, std::string file, RsLiShifts shifts) {
    HV_TRY_ASSIGN(const Header h, read_header(bytes, file));
    const ByteCursor c(bytes, file);
    const auto plain = descramble_rsli_directory(c.member(header_size, entry_size * h.count, file, "directory").bytes(),
                                                 h.seed & 0xFFFF, shifts);
    auto entries = parse_directory(plain, file);
    return make_archive(std::move(bytes), std::move(file), h, std::move(entries), shifts);
}

FormatResult<RsLi> read_rsli_archive(std::vector<std::uint8_t> bytes, std::string file) {
    HV_TRY_ASSIGN(const Header h, read_header(bytes, file));
    const Bytes scrambled = ByteCursor(bytes, file).member(header_size, entry_size * h.count, file, "directory").bytes();
    std::vector<RsLiShifts> order{default_rsli_shifts};
    for (std::uint8_t a = 0; a < 8; ++a)
        for (std::uint8_t b = 0; b < 8; ++b)
            if (RsLiShifts{a, b} != default_rsli_shifts) order.push_back({a, b});
    std::optional<RsLiShifts> names_only;
    for (const RsLiShifts shifts : order) {
        auto entries = parse_directory(descramble_rsli_directory(scrambled, h.seed & 0xFFFF, shifts), file);
        if (!names_are_printable(entries)) continue;
        if (ranges_are_inside(entries, bytes.size()))
            return make_archive(std::move(bytes), std::move(file), h, std::move(entries), shifts);
        if (!names_only) names_only = shifts;
    }
    if (names_only) {
        auto entries = parse_directory(descramble_rsli_directory(scrambled, h.seed & 0xFFFF, *names_only), file);
        return make_archive(std::move(bytes), std::move(file), h, std::move(entries), *names_only);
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
    const ByteCursor file(archive.bytes, archive.file);
    // The stored range, clamped to the file.
    const Bytes range = file.member(entry.offset, entry.packed_size, archive.file, entry.name).bytes();
    if (range.empty()) return format_fail(archive.file, fmt::format("{} is outside the file", entry.name));
    const std::uint16_t method = entry.method & 0xFFFF;
    if (method != 0 && method != 0x40 && method != 0x100)
        return format_fail(archive.file,
                           fmt::format("{} uses storage {:#x}, which is not implemented", entry.name, method));
    if (method == 0x100) return inflate_member(range, archive, entry);
    // One byte past the cap tells a member that unpacks beyond it; the length error shows first
    // for every member that unpacks short of its declared size within the cap.
    const std::uint32_t limit = std::min(entry.size, max_rsli_member_size + 1);
    std::vector<std::uint8_t> out;
    if (method == 0) {
        ByteCursor stored(range, archive.file);
        const Bytes kept = stored.read_bytes(std::min<std::uint64_t>(limit, range.size())).value();
        out.assign(kept.begin(), kept.end());
    } else {
        out = lzss_unpack(range, limit);
    }
    if (out.size() > max_rsli_member_size) return beyond_cap(archive, entry);
    if (out.size() != entry.size) return unpacked_to(archive, entry, out.size());
    return out;
}

std::vector<std::uint8_t> lzss_unpack(Bytes packed, std::uint32_t size) {
    std::array<std::uint8_t, 4096> ring;
    ring.fill(0x20);
    std::size_t write = 4078;
    std::vector<std::uint8_t> out;
    // Each input byte yields at most 18 / 2 output bytes; reserve no more than the input can give.
    out.reserve(std::min<std::uint64_t>(size, packed.size() * std::uint64_t{9} + 18));
    ByteCursor in(packed, "packed member");
    unsigned flags = 0, flag_bits = 0;
    while (out.size() < size) {
        if (flag_bits == 0) {
            const auto next = in.read_u8();
            if (!next) break;
            flags = *next;
            flag_bits = 8;
        }
        const bool plain = flags & 1;
        flags >>= 1;
        --flag_bits;
        if (plain) {
            const auto b = in.read_u8();
            if (!b) break;
            out.push_back(*b);
            ring[write] = *b;
            write = (write + 1) & 4095;
        } else {
            const auto reference = in.read_u16();
            if (!reference) break;
            // Little-endian: the first byte is the low one.
            const unsigned b0 = *reference & 0xFF, b1 = *reference >> 8;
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
