#include "formats/unitdef.hpp"

#include <fmt/format.h>

namespace halvore::formats {
namespace {

constexpr std::uint32_t magic = 0xF0F1;
constexpr std::size_t record_size = 112;

}  // namespace

FormatResult<UnitDefinition> parse_unit_definition(Bytes bytes, std::string_view name) {
    if (bytes.size() < 4 || load_u32(bytes.data()) != magic) return format_fail(name, "not a unit definition");
    if (bytes.size() < 8) return format_fail(name, "short unit definition");
    if ((bytes.size() - 8) % record_size != 0) return format_fail(name, "components do not divide the file");
    UnitDefinition def;
    def.header_word = load_u32(bytes.data() + 4);
    const std::size_t n = (bytes.size() - 8) / record_size;
    def.components.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Bytes r = bytes.subspan(8 + record_size * i, record_size);
        def.components.push_back({decode_fixed_name(r.subspan(0, 32)), decode_fixed_name(r.subspan(32, 32)),
                                  load_u32(r.data() + 64), static_cast<std::int32_t>(load_u32(r.data() + 68)),
                                  decode_fixed_name(r.subspan(72, 32)), load_u32(r.data() + 104),
                                  static_cast<std::int32_t>(load_u32(r.data() + 108))});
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
    std::vector<Open> stack;
    for (std::size_t i = 0; i < n; ++i) {
        if (!stack.empty()) {
            parents[i] = static_cast<std::int32_t>(stack.back().index);
            if (stack.back().owed == 1) stack.pop_back();
            else --stack.back().owed;
        } else if (i > 0) {
            return format_fail("unit", fmt::format("component {} has no parent", i));
        }
        if (definition.components[i].children > 0) stack.push_back({i, definition.components[i].children});
    }
    if (!stack.empty()) return format_fail("unit", "children still owed");
    return parents;
}

}  // namespace halvore::formats
