/*
 * Flattens research items into tables and packs them as archive members. One pass over the items
 * fills the tables, so row i of the records, the categories and both count lists belongs to item
 * i, and the records point into NUL-ended text pools by byte offset. write_research goes straight
 * to an archive; a test that needs a changed one edits the member list first, through
 * research_member.
 */
#include "tests/support/research_writer.hpp"

#include <stdexcept>

#include "tests/support/byte_writer.hpp"

namespace halvore::test {

namespace {

// Appends the text with its NUL to the pool and gives its offset.
std::int32_t pool_add(ByteWriter& pool, const std::string& text) {
    // The offset is read before the text goes in: "AB" and then "C" give 0 and 3. Equal texts are
    // stored twice.
    const auto at = static_cast<std::int32_t>(pool.size());
    pool.raw(text).u8(0);
    return at;
}

}  // namespace

std::vector<std::uint8_t> i32_words(const std::vector<std::int32_t>& words) {
    ByteWriter w;
    for (auto v : words) w.i32(v);
    return w.take();
}

std::vector<VtarMember> research_members(const std::vector<ResearchFixtureItem>& items) {
    ByteWriter records, categories, codes, names, descriptions, templates, part_pool, part_entries;
    std::vector<std::int32_t> req_counts, req_values, unl_counts, unl_values;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        // A record takes 40 bytes: 16 of floats, 16 of pool offsets, 2 of part_index and 6 of
        // tail.
        for (float v : item.values) records.f32(v);
        records.i32(pool_add(codes, item.code)).i32(pool_add(names, item.name));
        records.i32(pool_add(descriptions, item.description)).i32(pool_add(templates, item.template_name));
        records.u16(item.part_index);
        for (auto b : item.tail) records.u8(b);
        categories.u8(item.category);
        // Values of all items run on without separators; the counts split them. Requirements {1,
        // 2}, {} and {5} give counts 2, 0, 1 and values 1, 2, 5.
        req_counts.push_back(static_cast<std::int32_t>(item.requirements.size()));
        req_values.insert(req_values.end(), item.requirements.begin(), item.requirements.end());
        unl_counts.push_back(static_cast<std::int32_t>(item.unlocks.size()));
        unl_values.insert(unl_values.end(), item.unlocks.begin(), item.unlocks.end());
        for (const auto& part : item.parts)
            part_entries.u16(static_cast<std::uint16_t>(pool_add(part_pool, part))).u16(static_cast<std::uint16_t>(i));
    }
    auto member = [](std::string code, std::vector<std::uint8_t> data) {
        return VtarMember{code, vtar_code(code), std::move(data)};
    };
    return {
        member("TRF0", records.take()),          member("TRF1", categories.take()),
        member("TRF2", i32_words(req_counts)),   member("TRF3", i32_words(req_values)),
        member("TRF4", i32_words(unl_counts)),   member("TRF5", i32_words(unl_values)),
        member("TRF6", part_pool.take()),        member("TRF7", codes.take()),
        member("TRF8", names.take()),            member("TRF9", descriptions.take()),
        member("TRFA", templates.take()),        member("TRFB", part_entries.take()),
    };
}

std::vector<std::uint8_t> write_research(const std::vector<ResearchFixtureItem>& items) {
    return write_vtar(research_members(items));
}

VtarMember& research_member(std::vector<VtarMember>& members, std::string_view code) {
    for (auto& m : members)
        if (m.type_code == vtar_code(code)) return m;
    // Reached when a test has already dropped the member. A reference returned above points into
    // the vector, so it ends with any erase or growth.
    throw std::invalid_argument("no research member of that code");
}

}  // namespace halvore::test
