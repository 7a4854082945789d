/*
 * Packs objects into a Vtar archive, one member each, whose data is the object's references as
 * pairs of 32-byte names.
 */
#include "tests/support/objects_writer.hpp"

#include "tests/support/byte_writer.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::test {

std::vector<std::uint8_t> object_member_bytes(const ObjectFixture& object) {
    ByteWriter w;
    for (const auto& [library, member] : object.refs) w.name(library, 32).name(member, 32);
    // A number of extra bytes that is not a multiple of 64 leaves a partial reference at the end.
    w.fill(object.extra_bytes, 0x41);
    return w.take();
}

std::vector<std::uint8_t> write_objects_library(const std::vector<ObjectFixture>& objects) {
    std::vector<VtarMember> members;
    for (const auto& o : objects) members.push_back({.name = o.name, .type_code = vtar_code(o.type), .data = object_member_bytes(o)});
    return write_vtar(members);
}

}  // namespace halvore::test
