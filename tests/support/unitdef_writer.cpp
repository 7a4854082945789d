/*
 * Writes the magic and header word, then a record per component: three 32-byte names and four
 * 32-bit fields, 112 bytes in all. No component count is written.
 */
#include "tests/support/unitdef_writer.hpp"

#include "tests/support/byte_writer.hpp"

namespace halvore::test {

std::vector<std::uint8_t> write_unit_definition(const std::vector<UnitComponentFixture>& components,
                                                std::uint32_t header_word, std::uint32_t magic) {
    ByteWriter w;
    w.u32(magic).u32(header_word);
    for (const auto& c : components)
        w.name(c.name, 32).name(c.object, 32).u32(c.value_a).i32(c.parent_node).name(c.second_name, 32).u32(c.class_).i32(c.children);
    return w.take();
}

}  // namespace halvore::test
