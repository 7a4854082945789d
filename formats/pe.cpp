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
#include <functional>
#include <optional>
#include <queue>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "platform/text.hpp"

namespace halvore::formats {

namespace {

using platform::append_utf8;

struct Section {
    std::uint64_t address;
    std::uint64_t extent;
    std::uint64_t raw;
};

// RVA to file offset through the first section, in table order, whose range holds the RVA. The
// ranges are swept once into disjoint pieces, each owned by the first section covering it, so a
// lookup is one binary search however many sections and blocks the image has.
class SectionIndex {
public:
    explicit SectionIndex(const std::vector<Section>& sections) : sections_(sections) {
        struct Edge {
            std::uint64_t at;
            std::size_t section;
            bool opens;
        };
        std::vector<Edge> edges;
        edges.reserve(2 * sections.size());
        for (std::size_t i = 0; i < sections.size(); ++i) {
            if (sections[i].extent == 0) continue;
            edges.push_back({sections[i].address, i, true});
            edges.push_back({sections[i].address + sections[i].extent, i, false});
        }
        std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });
        // Open sections by table order, lowest first; a closed one leaves the heap when it reaches the top.
        std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> open;
        std::vector<bool> closed(sections.size(), false);
        for (std::size_t e = 0; e < edges.size();) {
            const std::uint64_t at = edges[e].at;
            for (; e < edges.size() && edges[e].at == at; ++e) {
                if (edges[e].opens)
                    open.push(edges[e].section);
                else
                    closed[edges[e].section] = true;
            }
            while (!open.empty() && closed[open.top()]) open.pop();
            const std::size_t owner = open.empty() ? kNone : open.top();
            if (pieces_.empty() || pieces_.back().section != owner) pieces_.push_back({at, owner});
        }
    }

    std::optional<std::uint64_t> map(std::uint32_t rva) const {
        auto it = std::upper_bound(pieces_.begin(), pieces_.end(), std::uint64_t{rva},
                                   [](std::uint64_t v, const Piece& p) { return v < p.begin; });
        if (it == pieces_.begin()) return std::nullopt;
        const std::size_t owner = std::prev(it)->section;
        if (owner == kNone) return std::nullopt;
        return rva - sections_[owner].address + sections_[owner].raw;
    }

private:
    static constexpr std::size_t kNone = ~std::size_t{0};
    struct Piece {
        std::uint64_t begin;  // up to the next piece's begin
        std::size_t section;  // kNone where no section lies
    };
    const std::vector<Section>& sections_;
    std::vector<Piece> pieces_;
};

class PeReader {
public:
    PeReader(Bytes bytes, std::string_view file, std::optional<std::uint32_t> language)
        : image_(bytes, file, 0, "PE image"), language_(language) {}

    FormatResult<StringTable> read() {
        if (!image_.tag_at(0, "MZ")) return image_.fail("not a PE image: no MZ header");
        HV_TRY_ASSIGN(const std::uint64_t j, image_.u32_at(60));
        if (!image_.tag_at(j, std::string_view("PE\0\0", 4))) return image_.fail("not a PE image: no PE signature");
        HV_TRY_ASSIGN(const std::uint16_t section_count, image_.u16_at(j + 6));
        HV_TRY_ASSIGN(const std::uint16_t optional_size, image_.u16_at(j + 20));
        HV_TRY_ASSIGN(const std::uint16_t magic, image_.u16_at(j + 24));
        HV_TRY_ASSIGN(const std::uint32_t resource_rva, image_.u32_at(j + 24 + (magic == 0x10B ? 112 : 128)));
        HV_TRY(read_sections(j + 24 + optional_size, section_count));
        index_.emplace(sections_);
        if (resource_rva == 0) return StringTable{};
        HV_TRY_ASSIGN(root_, map_rva(resource_rva));
        HV_TRY(read_root());
        return std::move(strings_);
    }

private:
    FormatResult<void> read_sections(std::uint64_t table, std::uint16_t count) {
        sections_.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t e = table + 40 * i;
            HV_TRY_ASSIGN(const std::uint32_t virtual_size, image_.u32_at(e + 8));
            HV_TRY_ASSIGN(const std::uint32_t address, image_.u32_at(e + 12));
            HV_TRY_ASSIGN(const std::uint32_t raw_size, image_.u32_at(e + 16));
            HV_TRY_ASSIGN(const std::uint32_t raw, image_.u32_at(e + 20));
            sections_.push_back(Section{address, std::max(virtual_size, raw_size), raw});
        }
        return {};
    }

    FormatResult<std::uint64_t> map_rva(std::uint32_t rva) const {
        if (const auto offset = index_->map(rva)) return *offset;
        return image_.fail(fmt::format("RVA {:#x} is in no section", rva));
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
        HV_TRY_ASSIGN(const std::uint16_t named, image_.u16_at(at + 12));
        HV_TRY_ASSIGN(const std::uint16_t ids, image_.u16_at(at + 14));
        const std::uint64_t count = std::uint64_t{named} + ids;
        for (std::uint64_t i = 0; i < count; ++i) {
            HV_TRY_ASSIGN(const std::uint32_t id, image_.u32_at(at + 16 + 8 * i));
            HV_TRY_ASSIGN(const std::uint32_t offset, image_.u32_at(at + 20 + 8 * i));
            // Counted once the entry has read, so that a directory cut short still reads past its end.
            if (++entries_visited_ > kPeMaxDirectoryEntries) return image_.fail("resource directory too large");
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

    // A block's strings with their index k; decoded once per data entry, as damaged directories
    // may name one block many times over.
    struct BlockString {
        std::uint32_t k;
        std::uint16_t units;
        std::string text;
    };
    using Block = std::vector<BlockString>;

    FormatResult<void> read_block(std::uint32_t block_id, std::uint64_t data_entry) {
        auto found = blocks_.find(data_entry);
        if (found == blocks_.end()) {
            HV_TRY_ASSIGN(Block block, decode_block(data_entry));
            found = blocks_.emplace(data_entry, std::move(block)).first;
        }
        // Ids wrap in 32 bits, as the block id itself is a 32-bit word.
        const std::uint32_t first_id = 16u * (block_id - 1u);
        for (const auto& [k, units, text] : found->second) {
            // Counted as the strings are kept, once each has decoded, so that its own fault still shows.
            units_decoded_ += units;
            if (units_decoded_ > kPeMaxStringUnits) return image_.fail("string tables too large");
            strings_.insert_or_assign(first_id + k, text);
        }
        return {};
    }

    FormatResult<Block> decode_block(std::uint64_t data_entry) {
        HV_TRY_ASSIGN(const std::uint32_t rva, image_.u32_at(data_entry));
        HV_TRY_ASSIGN(const std::uint32_t size, image_.u32_at(data_entry + 4));
        HV_TRY_ASSIGN(std::uint64_t p, map_rva(rva));
        const std::uint64_t end = p + size;
        Block block;
        for (std::uint32_t k = 0; k < 16; ++k) {
            if (p + 2 > end) break;
            HV_TRY_ASSIGN(const std::uint16_t n, image_.u16_at(p));
            p += 2;
            if (n == 0) continue;
            if (!image_.fits_at(p, 2ull * n)) return std::unexpected(image_.past_end_at(p));
            image_.seek(p);
            ByteCursor units = image_.record(2ull * n, "string");
            HV_TRY_ASSIGN(std::string text, decode_utf16(units, n, k));
            block.push_back({k, n, std::move(text)});
            p += 2ull * n;
        }
        return block;
    }

    FormatResult<std::string> decode_utf16(ByteCursor& units, std::uint16_t n, std::uint32_t k) const {
        std::string out;
        out.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            HV_TRY_ASSIGN(std::uint32_t c, units.read_u16());
            if (c >= 0xDC00 && c <= 0xDFFF) return image_.fail(fmt::format("string {} is not UTF-16", k));
            if (c >= 0xD800 && c <= 0xDBFF) {
                std::uint32_t low = 0;
                if (i + 1 < n) {
                    HV_TRY_ASSIGN(low, units.read_u16());
                }
                if (low < 0xDC00 || low > 0xDFFF) return image_.fail(fmt::format("string {} is not UTF-16", k));
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
            append_utf8(out, c);
        }
        return out;
    }

    ByteCursor image_;
    std::optional<std::uint32_t> language_;
    std::vector<Section> sections_;
    std::optional<SectionIndex> index_;
    std::uint64_t root_ = 0;
    std::unordered_map<std::uint64_t, Block> blocks_;
    std::uint64_t entries_visited_ = 0;
    std::uint64_t units_decoded_ = 0;
    StringTable strings_;
};

}  // namespace

FormatResult<StringTable> read_pe_image(Bytes bytes, std::string_view file, std::optional<std::uint32_t> language) {
    return PeReader(bytes, file, language).read();
}

}  // namespace halvore::formats
