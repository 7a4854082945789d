/*
 * Reads a unit's component records and rebuilds their tree from the child counts.
 * parse_unit_definition keeps the records in file order, which component_parents relies on to work
 * out who belongs to whom. Parsing does not check the counts, so a broken tree is reported only by
 * component_parents.
 */
#include "formats/unitdef.hpp"

#include <fmt/format.h>

namespace halvore::formats {
namespace {

constexpr std::uint32_t magic = 0xF0F1;
// 32 + 32 + 4 + 4 + 32 + 4 + 4 bytes.
constexpr std::size_t record_size = 112;

}  // namespace

FormatResult<UnitDefinition> parse_unit_definition(Bytes bytes, std::string_view name) {
    ByteCursor c(bytes, name, 0, "unit definition");
    const auto head = c.read_u32();
    if (!head || *head != magic) return c.fail("not a unit definition");
    const auto word = c.read_u32();
    if (!word) return c.fail("short unit definition");
    if (c.remaining() % record_size != 0) return c.fail("components do not divide the file");
    UnitDefinition def;
    def.header_word = *word;
    const std::size_t n = c.remaining() / record_size;
    def.components.reserve(n);
    // Whole records remain, so every read below fits.
    for (std::size_t i = 0; i < n; ++i) {
        ByteCursor r = c.record(record_size, "component");
        UnitComponent u;
        u.name = r.read_name(32).value();
        u.object = r.read_name(32).value();
        u.value_a = r.read_u32().value();
        u.parent_node = r.read_i32().value();
        u.second_name = r.read_name(32).value();
        u.class_ = r.read_u32().value();
        u.children = r.read_i32().value();
        def.components.push_back(std::move(u));
    }
    return def;
}

FormatResult<std::vector<std::int32_t>> component_parents(const UnitDefinition& definition) {
    const std::size_t n = definition.components.size();
    std::vector<std::int32_t> parents(n, -1);
    struct Open {
        std::size_t index;
        std::int32_t owed;
    };
    // Components still owed children, the innermost on top. Child counts 2, 1, 0, 0 give parents
    // -1, 0, 1, 0.
    std::vector<Open> stack;
    for (std::size_t i = 0; i < n; ++i) {
        if (!stack.empty()) {
            parents[i] = static_cast<std::int32_t>(stack.back().index);
            // Popped with its last child, before that child is pushed, so the top entry still owes
            // at least one.
            if (stack.back().owed == 1) stack.pop_back();
            else --stack.back().owed;
        } else if (i > 0) {
            return format_fail("unit", fmt::format("component {} has no parent", i));
        }
        // A zero or negative count makes a leaf.
        if (definition.components[i].children > 0) stack.push_back({i, definition.components[i].children});
    }
    // The counts promised more components than the file holds.
    if (!stack.empty()) return format_fail("unit", "children still owed");
    return parents;
}

}  // namespace halvore::formats
