#pragma once
// RsLi resource libraries (gamefont.rlb). Layout (little-endian):
//   0 "VQ", 3 version (1), 4 entry count (u16, below 0x8000), 6 the count again,
//   14 marker word (0xABBA or not), 16 header word, 20 seed, 32 directory.
//   The directory is 32 bytes per entry, scrambled by a two-register byte generator seeded from
//   the low 16 bits of the seed: name (12 bytes, NUL-ended unless full), method (low 16 bits:
//   0 stored, 0x40 LZSS, 0x100 raw DEFLATE) at 16, unpacked size at 20, file offset at 24 and
//   packed size at 28.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/reader.hpp"

namespace halvore::formats {

// The two shift distances of the directory generator: `first` moves L left, `second` moves H
// right, each below 8.
struct RsLiShifts {
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    bool operator==(const RsLiShifts&) const = default;
};

// The pair tried first when opening an archive; the others follow in order of (first, second).
inline constexpr RsLiShifts default_rsli_shifts{1, 2};

struct RsLiEntry {
    std::string name;
    std::uint32_t method = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    std::uint32_t packed_size = 0;
};

struct RsLi {
    std::vector<std::uint8_t> bytes;
    std::string file;
    std::vector<RsLiEntry> entries;
    std::uint32_t header_word = 0;
    std::uint32_t seed = 0;
    bool abba_flag = false;
    RsLiShifts shifts;  // the pair under which the directory read
};

// No member of a real archive comes near this; a larger declared size is refused before any
// unpacking starts.
inline constexpr std::uint32_t max_rsli_member_size = 256u << 20;
// The whole archive read from disk: two members at the member cap.
inline constexpr std::uint64_t kMaxRsliBytes = 512u << 20;

FormatResult<RsLi> open_rsli_archive(const std::filesystem::path& path);
// Tries every shift pair, the default first, and keeps the first under which the directory is
// sound: every name printable ASCII and every stored range inside the file; failing that (a file
// cut short), the first under which the names alone are printable.
FormatResult<RsLi> read_rsli_archive(std::vector<std::uint8_t> bytes, std::string file);
// Reads the directory under one given pair, without judging it.
FormatResult<RsLi> read_rsli_archive(std::vector<std::uint8_t> bytes, std::string file, RsLiShifts shifts);

// Plain directory bytes from scrambled ones (the generator is its own inverse).
std::vector<std::uint8_t> descramble_rsli_directory(Bytes scrambled, std::uint16_t seed, RsLiShifts shifts);

const RsLiEntry* find_rsli_entry(const RsLi& archive, std::string_view name);
FormatResult<std::vector<std::uint8_t>> rsli_member_by_name(const RsLi& archive, std::string_view name);
FormatResult<std::vector<std::uint8_t>> read_rsli_member(const RsLi& archive, const RsLiEntry& entry);
// At most `size` bytes; shorter when the input runs out.
std::vector<std::uint8_t> lzss_unpack(Bytes packed, std::uint32_t size);

}  // namespace halvore::formats
