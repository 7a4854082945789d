/*
 * Loads Vtar archives, finds members by name and hands out their bytes. open_vtar_archive reads
 * the file and passes it to read_vtar_archive, which takes ownership of the buffer; the parsing
 * itself is in read_vtar_directory, which also works on borrowed bytes. Found entries point into
 * the entry list and member data is a view of the archive's bytes, so neither may be used after
 * the archive is gone.
 */
#include "formats/vtar.hpp"


#include <fmt/format.h>

#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"

namespace halvore::formats {

namespace {

constexpr std::uint64_t kHeaderSize = 16;
constexpr std::uint64_t kEntrySize = 64;
constexpr std::size_t kNameSize = 32;

// A whole 64-byte entry, so its reads cannot fail.
VtarEntry read_entry(ByteCursor r) {
    // The reads follow the entry layout in order: four words, a skipped word at 16, the name at
    // 20-51, a skipped word at 52, then offset and attr_c.
    VtarEntry e;
    e.type_code = r.read_u32().value();
    e.attr_a = r.read_u32().value();
    e.attr_b = r.read_u32().value();
    e.size = r.read_u32().value();
    (void)r.skip(4);
    e.name = r.read_name(kNameSize).value();
    (void)r.skip(4);
    e.offset = r.read_u32().value();
    e.attr_c = r.read_u32().value();
    return e;
}

}  // namespace

FormatResult<VtarDirectory> read_vtar_directory(Bytes bytes, std::string_view file) {
    ByteCursor c(bytes, file, 0, "Vtar header");
    if (!c.tag_at(0, "Vtar")) return c.fail("no Vtar magic");
    if (!c.fits(kHeaderSize)) return c.fail("short header");
    // The header's 16 bytes are there, so its reads cannot fail.
    const std::uint32_t length = c.u32_at(12).value();
    // The directory is located from the end of the buffer, so a cut or padded file would have its
    // entries read from the wrong place.
    if (length != bytes.size()) return c.fail(fmt::format("header declares {} bytes, file is {}", length, bytes.size()));
    const std::uint64_t count = c.u32_at(8).value();
    // count < 2^32, so the product cannot wrap in 64 bits.
    const std::uint64_t dir_size = kEntrySize * count;
    // The first test keeps the subtraction from wrapping, the second keeps the directory off the
    // header. In a 144-byte file 2 entries take 128 and leave exactly 16, which passes; 3 would
    // need 192.
    if (dir_size > bytes.size() || bytes.size() - dir_size < kHeaderSize)
        return c.fail(fmt::format("{} entries do not fit", count));
    VtarDirectory dir;
    dir.version = c.u32_at(4).value();
    // Reserved only now that the count is known to fit the file, so a damaged count cannot ask for
    // a huge allocation.
    dir.entries.reserve(count);
    c.seek(bytes.size() - dir_size);
    for (std::uint64_t i = 0; i < count; ++i) dir.entries.push_back(read_entry(c.record(kEntrySize, "directory entry")));
    return dir;
}

FormatResult<VtarArchive> read_vtar_archive(std::vector<std::uint8_t> bytes, std::string file) {
    // Parsing borrows both arguments, so they are moved into the archive only afterwards.
    HV_TRY_ASSIGN(auto dir, read_vtar_directory(bytes, file));
    VtarArchive archive;
    archive.bytes = std::move(bytes);
    archive.file = std::move(file);
    archive.version = dir.version;
    archive.entries = std::move(dir.entries);
    return archive;
}

FormatResult<VtarArchive> open_vtar_archive(const std::filesystem::path& path) {
    std::string file = platform::path_display(path);
    const auto head = platform::read_file_start(path, kHeaderSize);
    if (!head) return std::unexpected(FormatError::io(file, head.error().one_line()));
    const ByteCursor c(head->bytes, file, 0, "Vtar header");
    // A missing tag or short header is not reported here but falls through to the full read, where
    // read_vtar_directory refuses it.
    if (c.tag_at(0, "Vtar") && c.fits(kHeaderSize)) {
        const std::uint32_t length = c.u32_at(12).value();
        if (length != head->size) return c.fail(fmt::format("header declares {} bytes, file is {}", length, head->size));
    }
    HV_TRY_ASSIGN(auto bytes, read_whole_file(path, kMaxVtarBytes));
    return read_vtar_archive(std::move(bytes), std::move(file));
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
    const ByteCursor c(bytes, file);
    if (!c.fits_at(entry.offset, entry.size)) return c.fail(fmt::format("{} lies outside the file", entry.name));
    return c.member(entry.offset, entry.size, file, entry.name).bytes();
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
    // The lowest byte is the first letter: 0x3054414D gives "MAT0". One unprintable byte makes the
    // whole code a number, so 1 gives "#1".
    for (int i = 0; i < 4; ++i) {
        const auto b = static_cast<std::uint8_t>(entry.type_code >> (8 * i));
        if (b < 32 || b > 126) return fmt::format("#{}", entry.type_code);
        letters[i] = static_cast<char>(b);
    }
    return std::string(trim_unicode(std::string_view(letters, 4)));
}

}  // namespace halvore::formats
