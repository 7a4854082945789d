// PE image, as far as the string tables:
//   0 "MZ"; 60 u32 J, the offset of "PE\0\0"; J+6 u16 section count; J+20 u16 optional-header
//   size; J+24 u16 magic (0x10B 32-bit, else 64-bit); the resource RVA at J+24+112 (32-bit) or
//   J+24+128; the section table after the optional header, 40 bytes each (virtual size 8,
//   virtual address 12, raw size 16, raw pointer 20).
//   Resource directories (offsets from the resource root R): u16 named count at 12, u16 id count
//   at 14, entries of (u32 id, u32 offset; high bit = subdirectory) from 16. Root id 6 → one
//   subdirectory per block id → one entry per language → data entry (u32 RVA, u32 size).
//   A block holds 16 strings, each a u16 unit count and that many UTF-16 units; block b holds
//   ids 16(b-1) to 16(b-1)+15.
// The image is only read as bytes; nothing in it is mapped, loaded or executed.
#include "formats/pe.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "platform/text.hpp"

namespace halvore::formats {

namespace {

struct Section {
    std::uint64_t address;
    std::uint64_t extent;
    std::uint64_t raw;
};

class PeReader {
public:
    PeReader(Bytes bytes, std::string_view file, std::optional<std::uint32_t> language)
        : bytes_(bytes), file_(file), language_(language) {}

    FormatResult<StringTable> read() {
        if (bytes_.size() < 2 || bytes_[0] != 'M' || bytes_[1] != 'Z')
            return format_fail(file_, "not a PE image: no MZ header");
        HV_TRY_ASSIGN(const std::uint64_t j, u32(60));
        if (j + 4 > bytes_.size() || bytes_[j] != 'P' || bytes_[j + 1] != 'E' || bytes_[j + 2] != 0 ||
            bytes_[j + 3] != 0)
            return format_fail(file_, "not a PE image: no PE signature");
        HV_TRY_ASSIGN(const std::uint16_t section_count, u16(j + 6));
        HV_TRY_ASSIGN(const std::uint16_t optional_size, u16(j + 20));
        HV_TRY_ASSIGN(const std::uint16_t magic, u16(j + 24));
        HV_TRY_ASSIGN(const std::uint32_t resource_rva, u32(j + 24 + (magic == 0x10B ? 112 : 128)));
        HV_TRY(read_sections(j + 24 + optional_size, section_count));
        if (resource_rva == 0) return StringTable{};
        HV_TRY_ASSIGN(root_, map_rva(resource_rva));
        HV_TRY(read_root());
        return std::move(strings_);
    }

private:
    FormatResult<std::uint16_t> u16(std::uint64_t offset) const { return read_u16_at(bytes_, file_, offset); }
    FormatResult<std::uint32_t> u32(std::uint64_t offset) const { return read_u32_at(bytes_, file_, offset); }

    FormatResult<void> read_sections(std::uint64_t table, std::uint16_t count) {
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t e = table + 40 * i;
            HV_TRY_ASSIGN(const std::uint32_t virtual_size, u32(e + 8));
            HV_TRY_ASSIGN(const std::uint32_t address, u32(e + 12));
            HV_TRY_ASSIGN(const std::uint32_t raw_size, u32(e + 16));
            HV_TRY_ASSIGN(const std::uint32_t raw, u32(e + 20));
            sections_.push_back(Section{address, std::max(virtual_size, raw_size), raw});
        }
        return {};
    }

    FormatResult<std::uint64_t> map_rva(std::uint32_t rva) const {
        for (const auto& s : sections_)
            if (s.address <= rva && rva < s.address + s.extent) return rva - s.address + s.raw;
        return format_fail(file_, fmt::format("RVA {:#x} is in no section", rva));
    }

    struct Entry {
        std::uint32_t id;
        std::uint32_t offset;
        bool directory() const { return (offset & 0x80000000u) != 0; }
        std::uint32_t target() const { return offset & 0x7FFFFFFFu; }
    };

    // Calls visit(entry) for every entry of the directory at R + dir, in order.
    template <class Visit>
    FormatResult<void> walk(std::uint64_t dir, Visit visit) {
        const std::uint64_t at = root_ + dir;
        HV_TRY_ASSIGN(const std::uint16_t named, u16(at + 12));
        HV_TRY_ASSIGN(const std::uint16_t ids, u16(at + 14));
        const std::uint64_t count = std::uint64_t{named} + ids;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (++entries_visited_ > kPeMaxDirectoryEntries) return format_fail(file_, "resource directory too large");
            HV_TRY_ASSIGN(const std::uint32_t id, u32(at + 16 + 8 * i));
            HV_TRY_ASSIGN(const std::uint32_t offset, u32(at + 20 + 8 * i));
            HV_TRY(visit(Entry{id, offset}));
        }
        return {};
    }

    FormatResult<void> read_root() {
        return walk(0, [&](Entry type) -> FormatResult<void> {
            if (type.id != 6 || !type.directory()) return {};
            return walk(type.target(), [&](Entry block) -> FormatResult<void> {
                if (!block.directory()) return {};
                return walk(block.target(), [&](Entry lang) -> FormatResult<void> {
                    if (language_ && lang.id != *language_) return {};
                    return read_block(block.id, root_ + lang.offset);
                });
            });
        });
    }

    FormatResult<void> read_block(std::uint32_t block_id, std::uint64_t data_entry) {
        HV_TRY_ASSIGN(const std::uint32_t rva, u32(data_entry));
        HV_TRY_ASSIGN(const std::uint32_t size, u32(data_entry + 4));
        HV_TRY_ASSIGN(std::uint64_t p, map_rva(rva));
        const std::uint64_t end = p + size;
        // Ids wrap in 32 bits, as the block id itself is a 32-bit word.
        const std::uint32_t first_id = 16u * (block_id - 1u);
        for (std::uint32_t k = 0; k < 16; ++k) {
            if (p + 2 > end) break;
            HV_TRY_ASSIGN(const std::uint16_t n, u16(p));
            p += 2;
            if (n == 0) continue;
            if (p > bytes_.size() || bytes_.size() - p < 2ull * n)
                return std::unexpected(FormatError::past_end(file_, p));
            units_decoded_ += n;
            if (units_decoded_ > kPeMaxStringUnits) return format_fail(file_, "string tables too large");
            HV_TRY_ASSIGN(std::string text, decode_utf16(p, n, k));
            strings_.insert_or_assign(first_id + k, std::move(text));
            p += 2ull * n;
        }
        return {};
    }

    FormatResult<std::string> decode_utf16(std::uint64_t p, std::uint16_t n, std::uint32_t k) const {
        std::string out;
        out.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t c = load_u16(bytes_.data() + p + 2 * i);
            if (c >= 0xDC00 && c <= 0xDFFF) return format_fail(file_, fmt::format("string {} is not UTF-16", k));
            if (c >= 0xD800 && c <= 0xDBFF) {
                const std::uint32_t low = i + 1 < n ? load_u16(bytes_.data() + p + 2 * (i + 1)) : 0;
                if (low < 0xDC00 || low > 0xDFFF)
                    return format_fail(file_, fmt::format("string {} is not UTF-16", k));
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
            platform::append_utf8(out, static_cast<char32_t>(c));
        }
        return out;
    }

    Bytes bytes_;
    std::string_view file_;
    std::optional<std::uint32_t> language_;
    std::vector<Section> sections_;
    std::uint64_t root_ = 0;
    std::uint64_t entries_visited_ = 0;
    std::uint64_t units_decoded_ = 0;
    StringTable strings_;
};

}  // namespace

FormatResult<StringTable> read_pe_image(Bytes bytes, std::string_view file, std::optional<std::uint32_t> language) {
    return PeReader(bytes, file, language).read();
}

}  // namespace halvore::formats
