#pragma once
// Vtar, the game's main archive (.rlb, .lib, Land.msh, Land.map, meshes, research tables).
//
// Layout, all words u32 little-endian:
//   0   "Vtar"          magic
//   4   version         any value
//   8   entry count
//   12  file length     must equal the real length
//   16  member data     wherever the entries point
//   end - 64 * count    the directory, one 64-byte entry per member:
//       0 type code (a number or four ASCII letters, first letter lowest), 4 attr_a, 8 attr_b,
//       12 size, 20 name (32 bytes Latin-1, NUL-ended unless 32 long), 56 offset, 60 attr_c.
// Member ranges are checked only when a member's bytes are asked for, so one bad entry does not
// spoil the rest of the archive.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "formats/reader.hpp"

namespace halvore::formats {

struct VtarEntry {
    std::string name;
    std::uint32_t type_code = 0;
    std::uint32_t attr_a = 0;
    std::uint32_t attr_b = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    std::uint32_t attr_c = 0;
};

// The header and directory of an archive whose bytes someone else holds.
struct VtarDirectory {
    std::uint32_t version = 0;
    std::vector<VtarEntry> entries;
};

struct VtarArchive {
    std::vector<std::uint8_t> bytes;
    std::string file;
    std::uint32_t version = 0;
    std::vector<VtarEntry> entries;

    Bytes view() const { return bytes; }
};

// An archive read from disk holds at most this many bytes.
inline constexpr std::uint64_t kMaxVtarBytes = 512u << 20;

// Reads the whole file; a failed read (a file over kMaxVtarBytes included) is FormatError::Io.
// `file` becomes the path's display text. A header whose length differs from the file's size is
// refused before the rest is read.
FormatResult<VtarArchive> open_vtar_archive(const std::filesystem::path& path);
FormatResult<VtarArchive> read_vtar_archive(std::vector<std::uint8_t> bytes, std::string file);
// The header checks and directory of read_vtar_archive over borrowed bytes, for readers that hold
// a member of another archive or a buffer of their own.
FormatResult<VtarDirectory> read_vtar_directory(Bytes bytes, std::string_view file);

// The first entry whose name equals `name` with ASCII letters folded; nullptr when none.
const VtarEntry* find_vtar_entry(const std::vector<VtarEntry>& entries, std::string_view name);
const VtarEntry* find_vtar_entry(const VtarArchive& archive, std::string_view name);

FormatResult<Bytes> vtar_entry_data(Bytes bytes, std::string_view file, const VtarEntry& entry);
FormatResult<Bytes> vtar_entry_data(const VtarArchive& archive, const VtarEntry& entry);
FormatResult<Bytes> vtar_member_by_name(const VtarArchive& archive, std::string_view name);

// "MAT0" for printable codes (trimmed), otherwise "#" and the number.
std::string vtar_entry_type(const VtarEntry& entry);

}  // namespace halvore::formats
