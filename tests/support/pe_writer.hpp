#pragma once
// A minimal PE image whose only content is a resource section with string tables: the DOS stub
// header, the PE signature and file header, an optional header (32- or 64-bit layout), one
// section, and the resource directories root (type 6) → block id → language → data entry.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvore::test {

struct PeStringBlock {
    std::uint32_t block_id = 1;
    std::uint32_t language = 0x409;
    // Up to 16 strings in UTF-16; an empty one is written as absent (length 0).
    std::vector<std::u16string> strings;
    // The size the data entry declares, when it should differ from the block's bytes.
    std::optional<std::uint32_t> declared_size;
};

struct PeFixture {
    bool pe32_plus = false;
    std::vector<PeStringBlock> blocks;  // blocks of one id are grouped under it, languages in order
    bool no_resources = false;          // a resource RVA of 0
    std::uint32_t root_type = 6;        // the type id of the root directory's entry
    // Sections of no extent ahead of the resource section, which then comes last in the table.
    std::uint16_t empty_sections = 0;
    // Further block ids after the blocks' own, each one more entry of the type directory that
    // shares the language directory of the first block id (at most 131,070 ids in all).
    std::uint32_t shared_block_ids = 0;
    // Further entries of the first block id's language directory, each naming its first block's
    // data entry again (at most 65,535 entries in all).
    std::uint16_t shared_languages = 0;
};

inline constexpr std::uint32_t kPeSectionAddress = 0x1000;
inline constexpr std::uint32_t kPeSectionRaw = 0x400;  // unless the section table reaches it

std::vector<std::uint8_t> write_pe_image(const PeFixture& pe);

}  // namespace halvore::test
