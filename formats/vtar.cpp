#include "formats/vtar.hpp"

#include <cstring>

#include <fmt/format.h>

#include "platform/text.hpp"

namespace halvore::formats {

namespace {

constexpr std::uint64_t kHeaderSize = 16;
constexpr std::uint64_t kEntrySize = 64;
constexpr std::size_t kNameSize = 32;

VtarEntry read_entry(const std::uint8_t* p) {
    VtarEntry e;
    e.type_code = load_u32(p);
    e.attr_a = load_u32(p + 4);
    e.attr_b = load_u32(p + 8);
    e.size = load_u32(p + 12);
    const auto* name = p + 20;
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(name, 0, kNameSize));
    e.name = decode_latin1(Bytes(name, nul ? static_cast<std::size_t>(nul - name) : kNameSize));
    e.offset = load_u32(p + 56);
    e.attr_c = load_u32(p + 60);
    return e;
}

}  // namespace

FormatResult<VtarDirectory> read_vtar_directory(Bytes bytes, std::string_view file) {
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "Vtar", 4) != 0) return format_fail(file, "no Vtar magic");
    if (bytes.size() < kHeaderSize) return format_fail(file, "short header");
    const std::uint32_t length = load_u32(bytes.data() + 12);
    if (length != bytes.size())
        return format_fail(file, fmt::format("header declares {} bytes, file is {}", length, bytes.size()));
    const std::uint64_t count = load_u32(bytes.data() + 8);
    // count < 2^32, so the product cannot wrap in 64 bits.
    const std::uint64_t dir_size = kEntrySize * count;
    if (dir_size > bytes.size() || bytes.size() - dir_size < kHeaderSize)
        return format_fail(file, fmt::format("{} entries do not fit", count));
    VtarDirectory dir;
    dir.version = load_u32(bytes.data() + 4);
    dir.entries.reserve(count);
    const auto* start = bytes.data() + (bytes.size() - dir_size);
    for (std::uint64_t i = 0; i < count; ++i) dir.entries.push_back(read_entry(start + kEntrySize * i));
    return dir;
}

FormatResult<VtarArchive> read_vtar_archive(std::vector<std::uint8_t> bytes, std::string file) {
    HV_TRY_ASSIGN(auto dir, read_vtar_directory(bytes, file));
    VtarArchive archive;
    archive.bytes = std::move(bytes);
    archive.file = std::move(file);
    archive.version = dir.version;
    archive.entries = std::move(dir.entries);
    return archive;
}

FormatResult<VtarArchive> open_vtar_archive(const std::filesystem::path& path) {
    HV_TRY_ASSIGN(auto bytes, read_whole_file(path));
    return read_vtar_archive(std::move(bytes), path.string());
}

const VtarEntry* find_vtar_entry(const std::vector<VtarEntry>& entries, std::string_view name) {
    for (const auto& e : entries)
        if (platform::ascii_iequals(e.name, name)) return &e;
    return nullptr;
}

const VtarEntry* find_vtar_entry(const VtarArchive& archive, std::string_view name) {
    return find_vtar_entry(archive.entries, name);
}

FormatResult<Bytes> vtar_entry_data(Bytes bytes, std::string_view file, const VtarEntry& entry) {
    const std::uint64_t end = std::uint64_t{entry.offset} + entry.size;
    if (end > bytes.size()) return format_fail(file, fmt::format("{} lies outside the file", entry.name));
    return bytes.subspan(entry.offset, entry.size);
}

FormatResult<Bytes> vtar_entry_data(const VtarArchive& archive, const VtarEntry& entry) {
    return vtar_entry_data(archive.view(), archive.file, entry);
}

FormatResult<Bytes> vtar_member_by_name(const VtarArchive& archive, std::string_view name) {
    const VtarEntry* e = find_vtar_entry(archive, name);
    if (!e) return format_fail(archive.file, fmt::format("no member named {}", name));
    return vtar_entry_data(archive, *e);
}

std::string vtar_entry_type(const VtarEntry& entry) {
    char letters[4];
    for (int i = 0; i < 4; ++i) {
        const auto b = static_cast<std::uint8_t>(entry.type_code >> (8 * i));
        if (b < 32 || b > 126) return fmt::format("#{}", entry.type_code);
        letters[i] = static_cast<char>(b);
    }
    return std::string(trim_unicode(std::string_view(letters, 4)));
}

}  // namespace halvore::formats
