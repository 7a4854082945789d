/*
 * Assembles a PE image in memory around a string-table resource section. resource_section runs
 * first because the headers need its size; it computes every directory offset before writing, then
 * emits the parts in exactly that order. write_pe_image then lays down the headers, patches in the
 * resource directory, writes the section table and appends the section at an aligned file offset.
 */
#include "tests/support/pe_writer.hpp"

#include <algorithm>
#include <map>

#include "tests/support/byte_writer.hpp"

namespace halvore::test {

namespace {

constexpr std::uint32_t kPeOffset = 64;
constexpr std::uint32_t kSubdirectory = 0x80000000u;

// Gives the 16-byte directory header; the named-entry count is 0, so all entries count as id
// entries.
void directory_header(ByteWriter& out, std::uint16_t id_count) {
    out.zeros(12).u16(0).u16(id_count);
}

// The resource section: directories first, then data entries, then the string blocks.
std::vector<std::uint8_t> resource_section(const PeFixture& pe) {
    std::vector<std::uint32_t> ids;                          // block ids in order of first use
    std::map<std::uint32_t, std::vector<std::size_t>> langs;  // block id → indices into blocks
    for (std::size_t i = 0; i < pe.blocks.size(); ++i) {
        auto& list = langs[pe.blocks[i].block_id];
        // An empty list means the id is new, so ids keeps the order of first use while the map
        // sorts by number.
        if (list.empty()) ids.push_back(pe.blocks[i].block_id);
        list.push_back(i);
    }
    const std::uint32_t root_size = 16 + 8;
    const std::uint32_t type_size = 16 + 8 * static_cast<std::uint32_t>(ids.size() + pe.shared_block_ids);
    // With one block and nothing shared, the type directory is at 24, the language directory at
    // 48, the data entry at 72 and the strings at 88.
    std::uint32_t next = root_size + type_size;
    std::map<std::uint32_t, std::uint32_t> lang_dir_at;
    for (auto id : ids) {
        lang_dir_at[id] = next;
        next += 16 + 8 * static_cast<std::uint32_t>(langs[id].size() + (id == ids.front() ? pe.shared_languages : 0));
    }
    const std::uint32_t data_entries_at = next;
    std::uint32_t strings_at = data_entries_at + 16 * static_cast<std::uint32_t>(pe.blocks.size());

    ByteWriter out;
    directory_header(out, 1);
    // The high bit marks an offset to another directory; offsets in the tree count from the start
    // of the section.
    out.u32(pe.root_type).u32(kSubdirectory | root_size);
    const std::size_t type_entries = ids.size() + pe.shared_block_ids;
    // Past 65,535 entries the named count takes the rest (the reader counts both alike).
    const std::size_t id_entries = std::min<std::size_t>(type_entries, 0xFFFF);
    // 70,000 entries are split into 4,465 named and 65,535 by id.
    out.zeros(12).u16(static_cast<std::uint16_t>(type_entries - id_entries)).u16(static_cast<std::uint16_t>(id_entries));
    for (auto id : ids) out.u32(id).u32(kSubdirectory | lang_dir_at[id]);
    // Shared ids and shared languages both borrow from the first block, so they need at least one
    // block.
    for (std::uint32_t i = 0; i < pe.shared_block_ids; ++i)
        out.u32(1000000 + i).u32(kSubdirectory | lang_dir_at[ids.front()]);
    for (auto id : ids) {
        const std::uint32_t shared = id == ids.front() ? pe.shared_languages : 0;
        directory_header(out, static_cast<std::uint16_t>(langs[id].size() + shared));
        // Without the high bit the offset leads to a data entry. Those lie in the order of
        // pe.blocks, not grouped by id, so the block's index locates its entry.
        for (auto index : langs[id])
            out.u32(pe.blocks[index].language).u32(data_entries_at + 16 * static_cast<std::uint32_t>(index));
        for (std::uint32_t i = 0; i < shared; ++i)
            out.u32(pe.blocks[langs[id].front()].language).u32(data_entries_at + 16 * static_cast<std::uint32_t>(langs[id].front()));
    }
    std::vector<ByteWriter> block_bytes(pe.blocks.size());
    for (std::size_t i = 0; i < pe.blocks.size(); ++i) {
        const auto& block = pe.blocks[i];
        // A block always holds 16 length-prefixed strings: a lone "ab" takes 6 bytes plus 15 empty
        // lengths, 36 in all. Strings past the sixteenth are dropped.
        for (std::size_t k = 0; k < 16; ++k) {
            const std::u16string s = k < block.strings.size() ? block.strings[k] : std::u16string();
            block_bytes[i].u16(static_cast<std::uint16_t>(s.size()));
            for (char16_t unit : s) block_bytes[i].u16(unit);
        }
        const auto size = static_cast<std::uint32_t>(block_bytes[i].size());
        // Data entries hold an address in the loaded image rather than a section offset, so the
        // section address is added: strings at 88 give 0x1058.
        out.u32(kPeSectionAddress + strings_at).u32(block.declared_size.value_or(size)).u32(0).u32(0);
        // Advances by the real size, so a false declared size does not shift later blocks.
        strings_at += size;
    }
    for (const auto& b : block_bytes) out.raw(b.bytes());
    return out.take();
}

}  // namespace

std::vector<std::uint8_t> write_pe_image(const PeFixture& pe) {
    const std::vector<std::uint8_t> section = resource_section(pe);
    const std::uint16_t optional_size = pe.pe32_plus ? 240 : 224;
    ByteWriter out;
    out.raw("MZ").zeros(kPeOffset - 6).u32(kPeOffset);  // e_lfanew at 60
    // The explicit length keeps the two zero bytes, which a view made from the bare literal would
    // lose.
    out.raw(std::string_view("PE\0\0", 4));
    const auto section_count = static_cast<std::uint16_t>(1 + pe.empty_sections);
    out.u16(pe.pe32_plus ? 0x8664 : 0x14C).u16(section_count).zeros(12).u16(optional_size).u16(0x2102);
    const std::size_t optional_at = out.size();
    out.u16(pe.pe32_plus ? 0x20B : 0x10B).zeros(optional_size - 2);
    // The resource entry is the third 8-byte data directory; the directories start at 96 in the
    // 32-bit layout and 112 in the 64-bit one.
    const std::size_t resource_dir = optional_at + (pe.pe32_plus ? 128 : 112);
    if (!pe.no_resources) {
        out.patch_u32(resource_dir, kPeSectionAddress);
        out.patch_u32(resource_dir + 4, static_cast<std::uint32_t>(section.size()));
    }
    const std::size_t table_end = out.size() + 40 * std::size_t{section_count};
    // Rounds the end of the section table up to 512 bytes, but never below kPeSectionRaw. In the
    // 32-bit layout, 17 empty sections end the table at 1032, so the data moves to 1536.
    const auto raw = static_cast<std::uint32_t>(std::max<std::size_t>(kPeSectionRaw, (table_end + 0x1FF) & ~std::size_t{0x1FF}));
    for (std::uint16_t i = 0; i < pe.empty_sections; ++i)
        out.raw(".empty").zeros(2).u32(0).u32(kPeSectionAddress + 0x1000000u + 0x10u * i).u32(0).u32(raw).zeros(16);
    const auto size = static_cast<std::uint32_t>(section.size());
    out.raw(".rsrc").zeros(3).u32(size).u32(kPeSectionAddress).u32(size).u32(raw).zeros(16);
    // The table is complete here, so raw is at least the current size and the subtraction cannot
    // wrap.
    out.zeros(raw - out.size());
    out.raw(section);
    return out.take();
}

}  // namespace halvore::test
