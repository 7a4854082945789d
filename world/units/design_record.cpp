/*
 * Writes a part tree as unit definition bytes: collect_design_parts flattens the tree, then a
 * header and one fixed-size record per part are appended.
 */
#include "world/units/design_record.hpp"

namespace halvore::world {
namespace {

// Low byte first, whatever the host's byte order: 0xF0F1 becomes F1 F0 00 00.
void push_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

std::vector<std::uint8_t> write_design_record(const DesignRater& rater, const DesignNode& root, std::uint32_t type_word) {
    std::vector<DesignComponent> parts;
    collect_design_parts(rater, root, parts);
    std::vector<std::uint8_t> out;
    // 112 is three 32-byte names plus four 4-byte words.
    out.reserve(8 + 112 * parts.size());
    push_u32(out, kUnitDefinitionMagic);
    push_u32(out, type_word);
    for (const DesignComponent& c : parts) {
        push_name32(out, c.library);
        push_name32(out, c.object);
        push_u32(out, c.count);
        push_u32(out, static_cast<std::uint32_t>(c.slot));
        push_name32(out, c.title);
        push_u32(out, static_cast<std::uint32_t>(c.kind));
        push_u32(out, c.children);
    }
    return out;
}

}  // namespace halvore::world
